#include <sphercoef/transforms.hpp>

#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "support/checks.hpp"
#include "engine/engine.hpp"
#include "sample_forms.hpp"
#include "options.hpp"

namespace sphercoef {

namespace {

using detail::checked_state;
using detail::check_grid_span;

// The number of fields k >= 1 of a call of many fields: every span argument
// holds k times the values of one field's array, k taken from the first; and
// no span that the call writes overlaps another (DisjointArrays).
class FieldCount {
public:
    FieldCount(const char *where, int bw) : where_(where), bw_(bw), arrays_(where) {}

    // The spans of k sample grids, (2bw)^2 samples each, of a call's form.
    template <class T>
    FieldCount &samples(const detail::CallSamples<T> &samples)
    {
        for (const detail::SpanArgument<T> &a : samples.arguments()) {
            count(a.name, a.size, detail::grid_doubles(bw_).as_int(), "(2bw)^2");
            if constexpr (std::is_const_v<T>) arrays_.input(a.name, a.data, a.bytes);
            else arrays_.output(a.name, a.data, a.bytes);
        }
        return *this;
    }
    // Span `name` of k coefficient arrays, bw^2 values each.
    template <class T>
    FieldCount &coefficients(const char *name, std::span<T> values)
    {
        count(name, values.size(), detail::coefficient_doubles(bw_).as_int(), "bw^2");
        arrays_.span(name, values);
        return *this;
    }

    int fields() const noexcept { return fields_; }

private:
    // Checks that `size` values are k >= 1 times `one` field's, k the first
    // span's.
    void count(const char *name, std::size_t size, int one, const char *formula)
    {
        const std::size_t per = static_cast<std::size_t>(one);
        const std::string expected = std::string(formula) + " = " + std::to_string(one);
        const std::string got = std::string(name) + " has " + std::to_string(size) + " values, ";
        if (size == 0 || size % per != 0)
            detail::fail(where_, got + "expected " + expected + " per field, for k >= 1 fields");
        const std::size_t k = size / per;
        if (k > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            detail::fail(where_, got + "more fields than an int counts");
        if (fields_ == 0) {
            fields_ = static_cast<int>(k);
            first_ = name;
        } else if (k != static_cast<std::size_t>(fields_)) {
            detail::fail(where_, got + "expected " + expected + " per field for the k = " +
                                     std::to_string(fields_) + " fields that " + first_ +
                                     " holds");
        }
    }

    const char *where_;
    int bw_;
    int fields_ = 0;
    const char *first_ = "";
    detail::DisjointArrays arrays_;
};

// A forward call on the object's state s: the samples of k fields in any
// form into their coefficients, every span checked first.
template <class State>
void analyse(const char *where, State &s, const detail::CallSamples<const double> &samples,
             std::span<double> coefRe, std::span<double> coefIm)
{
    const int fields = FieldCount(where, s.engine.bandwidth())
                           .samples(samples)
                           .coefficients("coefRe", coefRe)
                           .coefficients("coefIm", coefIm)
                           .fields();
    s.engine.analyse(samples.grid(), coefRe.data(), coefIm.data(), fields);
}

// An inverse call on the object's state s: the samples of k fields in any
// form from their coefficients, every span checked first.
template <class State>
void synthesize(const char *where, State &s, std::span<const double> coefRe,
                std::span<const double> coefIm, const detail::CallSamples<double> &samples)
{
    const int fields = FieldCount(where, s.engine.bandwidth())
                           .coefficients("coefRe", coefRe)
                           .coefficients("coefIm", coefIm)
                           .samples(samples)
                           .fields();
    s.engine.synthesize(coefRe.data(), coefIm.data(), samples.grid(), fields);
}

// What a forward or inverse object holds: its engine, made with the
// object's settings.
template <class Engine>
struct EngineState {
    Engine engine;

    explicit EngineState(const TransformSettings &settings)
        : engine(settings.bandwidth(), settings.cutoff(), settings.threads(),
                 detail::engine_step(settings.legendre()))
    {
    }
};

// The state of an object made with `settings`, FFTW's planner checked first
// (the engine makes its plans before its arrays).
template <class State>
std::unique_ptr<State> made_state(const TransformSettings &settings)
{
    detail::check_planner_headroom();
    return std::make_unique<State>(settings);
}

}  // namespace

// ForwardTransform

struct ForwardTransform::State : EngineState<detail::ForwardEngine> {
    using EngineState::EngineState;
};

ForwardTransform::ForwardTransform(const TransformSettings &settings)
    : TransformQueries(settings), state_(made_state<State>(settings))
{
}

ForwardTransform::ForwardTransform(int bw, const TransformOptions &options)
    : ForwardTransform(TransformSettings(bw, options, "ForwardTransform"))
{
}

ForwardTransform::ForwardTransform(int bw) : ForwardTransform(bw, bw) {}

ForwardTransform::ForwardTransform(int bw, int cutoff) : ForwardTransform(bw, cutoff, 1) {}

ForwardTransform::ForwardTransform(int bw, int cutoff, int threads)
    : ForwardTransform(bw, detail::table_step_options("ForwardTransform", bw, cutoff, threads))
{
}

ForwardTransform::ForwardTransform(ForwardTransform &&) noexcept = default;
ForwardTransform &ForwardTransform::operator=(ForwardTransform &&) noexcept = default;
ForwardTransform::~ForwardTransform() = default;

std::size_t ForwardTransform::held_bytes() const noexcept { return state_->engine.bytes(); }

ForwardTransform::State &ForwardTransform::state(const char *where) { return checked_state(state_, where); }

void ForwardTransform::transform(std::span<const double> gridRe, std::span<const double> gridIm,
                                 std::span<double> coefRe, std::span<double> coefIm)
{
    const char *where = "ForwardTransform::transform";
    analyse(where, state(where), detail::CallSamples<const double>::split(gridRe, gridIm), coefRe,
            coefIm);
}

void ForwardTransform::transform_real(std::span<const double> grid, std::span<double> coefRe,
                                      std::span<double> coefIm)
{
    const char *where = "ForwardTransform::transform_real";
    analyse(where, state(where), detail::CallSamples<const double>::real(grid), coefRe, coefIm);
}

void ForwardTransform::transform(std::span<const std::complex<double>> grid,
                                 std::span<double> coefRe, std::span<double> coefIm)
{
    const char *where = "ForwardTransform::transform";
    analyse(where, state(where), detail::CallSamples<const double>::interleaved(grid), coefRe,
            coefIm);
}

Coefficients ForwardTransform::transform(std::span<const double> gridRe,
                                         std::span<const double> gridIm)
{
    const char *where = "ForwardTransform::transform";
    const int bw = state(where).engine.bandwidth();
    check_grid_span(where, "gridRe", gridRe.size(), bw);
    check_grid_span(where, "gridIm", gridIm.size(), bw);
    Coefficients coef(bw);
    transform(gridRe, gridIm, coef.re(), coef.im());
    return coef;
}

Coefficients ForwardTransform::transform_real(std::span<const double> grid)
{
    const char *where = "ForwardTransform::transform_real";
    const int bw = state(where).engine.bandwidth();
    check_grid_span(where, "grid", grid.size(), bw);
    Coefficients coef(bw);
    transform_real(grid, coef.re(), coef.im());
    return coef;
}

// InverseTransform

struct InverseTransform::State : EngineState<detail::InverseEngine> {
    using EngineState::EngineState;
};

InverseTransform::InverseTransform(const TransformSettings &settings)
    : TransformQueries(settings), state_(made_state<State>(settings))
{
}

InverseTransform::InverseTransform(int bw, const TransformOptions &options)
    : InverseTransform(TransformSettings(bw, options, "InverseTransform"))
{
}

InverseTransform::InverseTransform(int bw) : InverseTransform(bw, bw) {}

InverseTransform::InverseTransform(int bw, int cutoff) : InverseTransform(bw, cutoff, 1) {}

InverseTransform::InverseTransform(int bw, int cutoff, int threads)
    : InverseTransform(bw, detail::table_step_options("InverseTransform", bw, cutoff, threads))
{
}

InverseTransform::InverseTransform(InverseTransform &&) noexcept = default;
InverseTransform &InverseTransform::operator=(InverseTransform &&) noexcept = default;
InverseTransform::~InverseTransform() = default;

std::size_t InverseTransform::held_bytes() const noexcept { return state_->engine.bytes(); }

InverseTransform::State &InverseTransform::state(const char *where) { return checked_state(state_, where); }

void InverseTransform::transform(std::span<const double> coefRe, std::span<const double> coefIm,
                                 std::span<double> gridRe, std::span<double> gridIm)
{
    const char *where = "InverseTransform::transform";
    synthesize(where, state(where), coefRe, coefIm,
               detail::CallSamples<double>::split(gridRe, gridIm));
}

void InverseTransform::transform(std::span<const double> coefRe, std::span<const double> coefIm,
                                 std::span<std::complex<double>> grid)
{
    const char *where = "InverseTransform::transform";
    synthesize(where, state(where), coefRe, coefIm,
               detail::CallSamples<double>::interleaved(grid));
}

void InverseTransform::transform_real(std::span<const double> coefRe,
                                      std::span<const double> coefIm, std::span<double> grid)
{
    const char *where = "InverseTransform::transform_real";
    synthesize(where, state(where), coefRe, coefIm, detail::CallSamples<double>::real(grid));
}

namespace {

void check_bandwidth_of(const char *where, const Coefficients &coef, int bw)
{
    if (coef.bandwidth() != bw)
        detail::fail(where, "coef has bandwidth " + std::to_string(coef.bandwidth()) +
                                ", expected bw = " + std::to_string(bw));
}

}  // namespace

void InverseTransform::transform(const Coefficients &coef, std::span<double> gridRe,
                                 std::span<double> gridIm)
{
    check_bandwidth_of("InverseTransform::transform", coef,
                       state("InverseTransform::transform").engine.bandwidth());
    transform(coef.re(), coef.im(), gridRe, gridIm);
}

void InverseTransform::transform_real(const Coefficients &coef, std::span<double> grid)
{
    check_bandwidth_of("InverseTransform::transform_real", coef,
                       state("InverseTransform::transform_real").engine.bandwidth());
    transform_real(coef.re(), coef.im(), grid);
}

}  // namespace sphercoef
