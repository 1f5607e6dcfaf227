// The forms of the C handles' transforms, by the arrays they take: samples
// as one array (complex values interleaved, or real values) or as the real
// and imaginary parts of complex ones, coefficients as one array of complex
// values or as their parts.  Arrays of const values are read, the others
// written, so that a form's arrays say which way it goes.  From them come
// the arguments of the checks, in the order of the C function's signature,
// and the call of a plan's C++ objects on a stretch of their values.  Shared
// by the plans and the distributed plans, whose C functions (one a form)
// capi/forms.py writes.  Internal to the library; not installed.
#ifndef SPHERCOEF_CAPI_FORMS_HPP
#define SPHERCOEF_CAPI_FORMS_HPP

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <type_traits>

#include "arguments.hpp"
#include "staging.hpp"
#include <sphercoef/sphercoef_plan.h>

namespace sphercoef::capi {

// The real and imaginary parts of a stretch of complex values.
template <class T>
struct Parts {
    std::span<T> re;
    std::span<T> im;
};

// The names of the arrays of an extent in the C functions: the one array,
// then the real and imaginary parts.
constexpr std::array<const char *, 3> names(Extent extent)
{
    if (extent == Extent::samples) return {"grid", "gridRe", "gridIm"};
    return {"coefs", "coefRe", "coefIm"};
}

// The argument of an array of values of type T named `name`, written unless
// T is const.
template <class T>
Argument argument(const char *name, Extent extent, T *data)
{
    return {name, data, sizeof(T), extent, !std::is_const_v<T>};
}

// One array of values of an extent: complex values, or the doubles of real
// fields.
template <Extent E, class T>
struct Values {
    static constexpr bool written = !std::is_const_v<T>;
    static constexpr bool real = std::is_same_v<std::remove_const_t<T>, double>;
    T *values;

    std::array<Argument, 1> arguments() const { return {argument(names(E)[0], E, values)}; }
    std::span<T> at(std::size_t first, std::size_t n) const { return {values + first, n}; }
};

// The real and imaginary parts of complex values of an extent.
template <Extent E, class T>
struct PartValues {
    static constexpr bool written = !std::is_const_v<T>;
    static constexpr bool real = false;
    T *re;
    T *im;

    std::array<Argument, 2> arguments() const
    {
        return {argument(names(E)[1], E, re), argument(names(E)[2], E, im)};
    }
    Parts<T> at(std::size_t first, std::size_t n) const
    {
        return {{re + first, n}, {im + first, n}};
    }
};

// The arrays of the C functions' forms: the samples `grid` (complex values
// or those of real fields) or their parts gridRe and gridIm; the
// coefficients `coefs` or their parts coefRe and coefIm.
template <class T>
Values<Extent::samples, T> samples(T *grid)
{
    return {grid};
}
template <class T>
PartValues<Extent::samples, T> sample_parts(T *gridRe, T *gridIm)
{
    return {gridRe, gridIm};
}
template <class T>
Values<Extent::coefficients, T> coefficients(T *coefs)
{
    return {coefs};
}
template <class T>
PartValues<Extent::coefficients, T> coefficient_parts(T *coefRe, T *coefIm)
{
    return {coefRe, coefIm};
}

// The arguments of a call's arrays, in the order of its C function: the
// samples first for a forward transform (which writes the coefficients),
// the coefficients first for an inverse one.
template <class S, class C>
auto arguments(S samples, C coefs)
{
    const auto s = samples.arguments();
    const auto c = coefs.arguments();
    constexpr std::size_t count = std::tuple_size_v<decltype(s)> + std::tuple_size_v<decltype(c)>;
    std::array<Argument, count> all{};
    if constexpr (C::written)
        std::copy(c.begin(), c.end(), std::copy(s.begin(), s.end(), all.begin()));
    else
        std::copy(s.begin(), s.end(), std::copy(c.begin(), c.end(), all.begin()));
    return all;
}

// The forward object's transform of a stretch of samples (interleaved
// complex values, their parts, or real values) into the coefficients' parts.
template <class Forward>
void run_forward(Forward &f, std::span<const sphercoef_complex> grid, Parts<double> c)
{
    f.transform(grid, c.re, c.im);
}
template <class Forward>
void run_forward(Forward &f, Parts<const double> grid, Parts<double> c)
{
    f.transform(grid.re, grid.im, c.re, c.im);
}
template <class Forward>
void run_forward(Forward &f, std::span<const double> grid, Parts<double> c)
{
    f.transform_real(grid, c.re, c.im);
}

// The inverse object's transform of the coefficients' parts into a stretch
// of samples, as run_forward() takes them.
template <class Inverse>
void run_inverse(Inverse &g, Parts<const double> c, std::span<sphercoef_complex> grid)
{
    g.transform(c.re, c.im, grid);
}
template <class Inverse>
void run_inverse(Inverse &g, Parts<const double> c, Parts<double> grid)
{
    g.transform(c.re, c.im, grid.re, grid.im);
}
template <class Inverse>
void run_inverse(Inverse &g, Parts<const double> c, std::span<double> grid)
{
    g.transform_real(c.re, c.im, grid);
}

// Runs work(parts) on the parts of a stretch of coefficients: split ones
// themselves; interleaved ones through the staging, split into it before
// work reads them or interleaved from it after work writes them.
template <class T, class Work>
void on_parts(SplitStaging &, Parts<T> coefs, Work work)
{
    work(coefs);
}
template <class Work>
void on_parts(SplitStaging &staging, std::span<sphercoef_complex> coefs, Work work)
{
    into_interleaved(staging, coefs.size(), coefs.data(),
                     [&](std::span<double> re, std::span<double> im) {
                         work(Parts<double>{re, im});
                     });
}
template <class Work>
void on_parts(SplitStaging &staging, std::span<const sphercoef_complex> coefs, Work work)
{
    from_interleaved(staging, coefs.size(), coefs.data(),
                     [&](std::span<double> re, std::span<double> im) {
                         work(Parts<const double>{re, im});
                     });
}

// Runs the plan's objects on the stretch of the call's arrays that starts at
// `first` and holds `n` values of each extent: the forward object from the
// samples into the coefficients, or the inverse one back.
template <class Plan, class S, class C>
void transform_stretch(Plan &plan, S samples, C coefs, Sizes first, Sizes n)
{
    const auto grid = samples.at(first.samples, n.samples);
    on_parts(plan.staged, coefs.at(first.coefs, n.coefs), [&](auto parts) {
        if constexpr (C::written)
            run_forward(plan.forward, grid, parts);
        else
            run_inverse(plan.inverse, parts, grid);
    });
}

}  // namespace sphercoef::capi

#endif
