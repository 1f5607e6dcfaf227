// The forward and inverse transforms of a plan, in interleaved, split and
// real forms, each a call of the plan's C++ objects.
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>

#include "arguments.hpp"
#include "plan.hpp"
#include "status.hpp"

namespace {

using sphercoef::capi::Argument;
using sphercoef::capi::check_disjoint;
using sphercoef::capi::coefficients;
using sphercoef::capi::Extent;
using sphercoef::capi::fail;
using sphercoef::capi::from_interleaved;
using sphercoef::capi::guarded;
using sphercoef::capi::into_interleaved;
using sphercoef::capi::samples;

// The values of one field in an array of `extent` for bandwidth bw.
std::size_t per_field(Extent extent, std::size_t bw)
{
    return extent == Extent::samples ? 4 * bw * bw : bw * bw;
}

// The values of all fields of a call in one grid array, (2bw)^2 each, and in
// one coefficient array, bw^2 each.
struct CallSizes {
    std::size_t grid;
    std::size_t coefs;
};

// fields * perField, refused when it does not fit a size_t.
std::size_t all_fields(const char *where, int fields, std::size_t perField)
{
    std::size_t n = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(fields), perField, &n))
        fail(where, "fields = " + std::to_string(fields) + " exceeds the address space");
    return n;
}

// The sizes of a call of `fields` fields after the checks every call makes:
// a plan, fields >= 1, no array NULL, and no array that the call writes
// overlapping another.
CallSizes checked_call(const char *where, const sphercoef_plan *plan, int fields,
                       std::initializer_list<Argument> arrays)
{
    if (!plan) fail(where, "plan is NULL");
    if (fields < 1) fail(where, "fields must be at least 1 (got " + std::to_string(fields) + ")");
    for (const Argument &array : arrays)
        if (!array.data) fail(where, std::string(array.name) + " is NULL");
    const std::size_t bw = static_cast<std::size_t>(plan->forward.bandwidth());
    const CallSizes sizes{all_fields(where, fields, per_field(Extent::samples, bw)),
                          all_fields(where, fields, per_field(Extent::coefficients, bw))};
    check_disjoint(where, arrays, [&](Extent extent) {
        return extent == Extent::samples ? sizes.grid : sizes.coefs;
    });
    return sizes;
}

// Runs body(plan, sizes) after those checks, the plan's turn taken for it;
// the status of the call.
template <class Body>
sphercoef_status run(const char *where, sphercoef_plan *plan, int fields,
                     std::initializer_list<Argument> arrays, Body body) noexcept
{
    return guarded(where, [&] {
        const CallSizes sizes = checked_call(where, plan, fields, arrays);
        const std::lock_guard turn(plan->turn);
        body(*plan, sizes);
    });
}

}  // namespace

extern "C" {

sphercoef_status sphercoef_forward(sphercoef_plan *plan, int fields,
                                   const sphercoef_complex *grid, sphercoef_complex *coefs)
{
    return run("sphercoef_forward", plan, fields,
               {samples("grid", grid), coefficients("coefs", coefs)},
               [&](sphercoef_plan &p, CallSizes n) {
                   into_interleaved(p.staged, n.coefs, coefs, [&](auto re, auto im) {
                       p.forward.transform(std::span(grid, n.grid), re, im);
                   });
               });
}

sphercoef_status sphercoef_forward_split(sphercoef_plan *plan, int fields, const double *gridRe,
                                         const double *gridIm, double *coefRe, double *coefIm)
{
    return run("sphercoef_forward_split", plan, fields,
               {samples("gridRe", gridRe), samples("gridIm", gridIm),
                coefficients("coefRe", coefRe), coefficients("coefIm", coefIm)},
               [&](sphercoef_plan &p, CallSizes n) {
                   p.forward.transform(std::span(gridRe, n.grid), std::span(gridIm, n.grid),
                                       std::span(coefRe, n.coefs), std::span(coefIm, n.coefs));
               });
}

sphercoef_status sphercoef_forward_real(sphercoef_plan *plan, int fields, const double *grid,
                                        sphercoef_complex *coefs)
{
    return run("sphercoef_forward_real", plan, fields,
               {samples("grid", grid), coefficients("coefs", coefs)},
               [&](sphercoef_plan &p, CallSizes n) {
                   into_interleaved(p.staged, n.coefs, coefs, [&](auto re, auto im) {
                       p.forward.transform_real(std::span(grid, n.grid), re, im);
                   });
               });
}

sphercoef_status sphercoef_forward_real_split(sphercoef_plan *plan, int fields,
                                              const double *grid, double *coefRe,
                                              double *coefIm)
{
    return run("sphercoef_forward_real_split", plan, fields,
               {samples("grid", grid), coefficients("coefRe", coefRe),
                coefficients("coefIm", coefIm)},
               [&](sphercoef_plan &p, CallSizes n) {
                   p.forward.transform_real(std::span(grid, n.grid), std::span(coefRe, n.coefs),
                                            std::span(coefIm, n.coefs));
               });
}

sphercoef_status sphercoef_inverse(sphercoef_plan *plan, int fields,
                                   const sphercoef_complex *coefs, sphercoef_complex *grid)
{
    return run("sphercoef_inverse", plan, fields,
               {coefficients("coefs", coefs), samples("grid", grid)},
               [&](sphercoef_plan &p, CallSizes n) {
                   from_interleaved(p.staged, n.coefs, coefs, [&](auto re, auto im) {
                       p.inverse.transform(re, im, std::span(grid, n.grid));
                   });
               });
}

sphercoef_status sphercoef_inverse_split(sphercoef_plan *plan, int fields, const double *coefRe,
                                         const double *coefIm, double *gridRe, double *gridIm)
{
    return run("sphercoef_inverse_split", plan, fields,
               {coefficients("coefRe", coefRe), coefficients("coefIm", coefIm),
                samples("gridRe", gridRe), samples("gridIm", gridIm)},
               [&](sphercoef_plan &p, CallSizes n) {
                   p.inverse.transform(std::span(coefRe, n.coefs), std::span(coefIm, n.coefs),
                                       std::span(gridRe, n.grid), std::span(gridIm, n.grid));
               });
}

sphercoef_status sphercoef_inverse_real(sphercoef_plan *plan, int fields,
                                        const sphercoef_complex *coefs, double *grid)
{
    return run("sphercoef_inverse_real", plan, fields,
               {coefficients("coefs", coefs), samples("grid", grid)},
               [&](sphercoef_plan &p, CallSizes n) {
                   from_interleaved(p.staged, n.coefs, coefs, [&](auto re, auto im) {
                       p.inverse.transform_real(re, im, std::span(grid, n.grid));
                   });
               });
}

sphercoef_status sphercoef_inverse_real_split(sphercoef_plan *plan, int fields,
                                              const double *coefRe, const double *coefIm,
                                              double *grid)
{
    return run("sphercoef_inverse_real_split", plan, fields,
               {coefficients("coefRe", coefRe), coefficients("coefIm", coefIm),
                samples("grid", grid)},
               [&](sphercoef_plan &p, CallSizes n) {
                   p.inverse.transform_real(std::span(coefRe, n.coefs), std::span(coefIm, n.coefs),
                                            std::span(grid, n.grid));
               });
}

}
