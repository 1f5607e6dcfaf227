// The forms of the samples a transform call takes or gives, described once
// for the C++ objects and the distributed ones: split (gridRe and gridIm),
// interleaved (grid, std::complex<double>) and real (grid); each with the
// spans its caller names and the engine's SampleGrid of them.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_SAMPLE_FORMS_HPP
#define SPHERCOEF_CPP_SAMPLE_FORMS_HPP

#include <cstddef>
#include <span>

#include "engine/stages.hpp"

namespace sphercoef::detail {

// A span argument of a call: its name, its values (size() of the span's own
// elements, a std::complex<double> one sample) and their bytes, as doubles
// T (const double: read by the call; double: written).
template <class T>
struct SpanArgument {
    const char *name = nullptr;
    T *data = nullptr;
    std::size_t size = 0;
    std::size_t bytes = 0;

    template <class U>
    static SpanArgument of(const char *name, std::span<U> values)
    {
        return {name, reinterpret_cast<T *>(values.data()), values.size(), values.size_bytes()};
    }
};

// The samples of a call in one of the three forms: one or two spans of
// samples, in the order the call takes them.
template <class T>
struct CallSamples {
    SampleForm form;
    SpanArgument<T> spans[2];
    int count;

    static CallSamples split(std::span<T> gridRe, std::span<T> gridIm)
    {
        return {SampleForm::split,
                {SpanArgument<T>::of("gridRe", gridRe), SpanArgument<T>::of("gridIm", gridIm)},
                2};
    }
    template <class Complex>
    static CallSamples interleaved(std::span<Complex> grid)
    {
        return {SampleForm::interleaved, {SpanArgument<T>::of("grid", grid)}, 1};
    }
    static CallSamples real(std::span<T> grid)
    {
        return {SampleForm::real, {SpanArgument<T>::of("grid", grid)}, 1};
    }

    std::span<const SpanArgument<T>> arguments() const noexcept
    {
        return {spans, static_cast<std::size_t>(count)};
    }
    // The samples as the engine reads or writes them.
    SampleGrid<T> grid() const noexcept { return {form, spans[0].data, spans[1].data}; }
};

}  // namespace sphercoef::detail

#endif
