// The forward and inverse transforms of a distributed plan, in interleaved,
// split and real forms, and the helpers between rank 0 and the ranks'
// shares; each a call of the C++ MPI layer on every rank.
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>

#include "arguments.hpp"
#include "mpi/collective.hpp"
#include "mpi_guard.hpp"
#include "mpi_plan.hpp"

namespace {

using sphercoef::capi::Argument;
using sphercoef::capi::check_disjoint;
using sphercoef::capi::coefficients;
using sphercoef::capi::collectively_guarded;
using sphercoef::capi::Extent;
using sphercoef::capi::fail;
using sphercoef::capi::from_interleaved;
using sphercoef::capi::guarded;
using sphercoef::capi::into_interleaved;
using sphercoef::capi::samples;
using sphercoef::mpi::Distribution;
using sphercoef::mpi::detail::Call;
using sphercoef::mpi::detail::collectively;
using sphercoef::mpi::detail::Operation;
using sphercoef::mpi::detail::Samples;

// The values of one field of this rank's sample and coefficient arrays.
struct FieldSizes {
    std::size_t samples;
    std::size_t coefs;

    std::size_t of(Extent extent) const { return extent == Extent::samples ? samples : coefs; }
};

// The n values of field f of an array of fields of n values each.
template <class T>
std::span<T> field(T *values, std::size_t f, std::size_t n)
{
    return {values + f * n, n};
}

// Collective: the sizes of one field of this rank's arrays, after the checks
// of every call on every rank (fields >= 1, no array NULL that has values
// here, none that the call writes overlapping another, the same call and
// field count on all), with the staging of the interleaved coefficients
// grown to one field.
FieldSizes checked_call(sphercoef_mpi_plan &plan, const Call &call,
                        std::initializer_list<Argument> arrays)
{
    const char *where = call.where;
    const Distribution &d = plan.distribution();
    const FieldSizes n{static_cast<std::size_t>(d.samples(d.rank())),
                       static_cast<std::size_t>(d.coefficients(d.rank()))};
    collectively(
        d.communicator(),
        [&] {
            if (call.fields < 1)
                fail(where, "fields must be at least 1 (got " + std::to_string(call.fields) + ")");
            for (const Argument &a : arrays) {
                if (!a.data && n.of(a.extent) > 0) fail(where, std::string(a.name) + " is NULL");
                if (!a.staged()) continue;
                plan.stagedCoefficients.re(n.coefs);
                plan.stagedCoefficients.im(n.coefs);
            }
            const std::size_t fields = static_cast<std::size_t>(call.fields);
            check_disjoint(where, arrays, [&](Extent extent) { return fields * n.of(extent); });
        },
        call);
    return n;
}

// The call of `operation` on `samples` with `fields` fields, as the ranks
// compare it.
Call call_of(const char *where, Operation operation, Samples samples, int fields)
{
    return {.where = where, .operation = operation, .samples = samples, .fields = fields};
}

// Runs body(plan, sizes, f) for each field f of `call` after those checks,
// on every rank; the status of the call, the same on every rank but for a
// NULL plan.
template <class Body>
sphercoef_status run(const Call &call, sphercoef_mpi_plan *plan,
                     std::initializer_list<Argument> arrays, Body body) noexcept
{
    const char *where = call.where;
    if (!plan) return guarded(where, [&] { fail(where, "plan is NULL"); });
    return collectively_guarded(plan->communicator(), where, [&] {
        const FieldSizes n = checked_call(*plan, call, arrays);
        for (std::size_t f = 0; f < static_cast<std::size_t>(call.fields); ++f) body(*plan, n, f);
    });
}

// Runs helper(distribution, wholeValues, localValues) of a helper between
// rank 0's whole array (read or written there only) and this rank's share,
// after the checks on every rank; the status of the call.
template <class Helper>
sphercoef_status run_helper(const char *where, Operation operation, sphercoef_mpi_plan *plan,
                            Extent part, const void *whole, const void *local,
                            Helper helper) noexcept
{
    const Call call = call_of(where, operation, Samples::unnamed, 1);
    return run(call, plan, {{"local", local, sizeof(double), part, false}},
               [&](sphercoef_mpi_plan &p, FieldSizes n, std::size_t) {
                   const Distribution &d = p.distribution();
                   const std::size_t bw = static_cast<std::size_t>(d.bandwidth());
                   std::size_t wholeValues = 0;
                   collectively(
                       d.communicator(),
                       [&] {
                           if (d.rank() != 0) return;
                           if (!whole) fail(where, "whole is NULL");
                           wholeValues = part == Extent::samples ? 4 * bw * bw : bw * bw;
                       },
                       call);
                   helper(d, wholeValues, n.of(part));
               });
}

}  // namespace

extern "C" {

sphercoef_status sphercoef_mpi_forward(sphercoef_mpi_plan *plan, int fields,
                                       const sphercoef_complex *grid, sphercoef_complex *coefs)
{
    return run(call_of("sphercoef_mpi_forward", Operation::forward, Samples::complex, fields), plan,
               {samples("grid", grid), coefficients("coefs", coefs)},
               [&](sphercoef_mpi_plan &p, FieldSizes n, std::size_t f) {
                   into_interleaved(p.stagedCoefficients, n.coefs,
                                    field(coefs, f, n.coefs).data(), [&](auto re, auto im) {
                                        p.forward.transform(field(grid, f, n.samples), re, im);
                                    });
               });
}

sphercoef_status sphercoef_mpi_forward_split(sphercoef_mpi_plan *plan, int fields,
                                             const double *gridRe, const double *gridIm,
                                             double *coefRe, double *coefIm)
{
    return run(call_of("sphercoef_mpi_forward_split", Operation::forward, Samples::complex, fields),
               plan,
               {samples("gridRe", gridRe),
                samples("gridIm", gridIm),
                coefficients("coefRe", coefRe),
                coefficients("coefIm", coefIm)},
               [&](sphercoef_mpi_plan &p, FieldSizes n, std::size_t f) {
                   p.forward.transform(field(gridRe, f, n.samples), field(gridIm, f, n.samples),
                                       field(coefRe, f, n.coefs), field(coefIm, f, n.coefs));
               });
}

sphercoef_status sphercoef_mpi_forward_real(sphercoef_mpi_plan *plan, int fields,
                                            const double *grid, sphercoef_complex *coefs)
{
    return run(call_of("sphercoef_mpi_forward_real", Operation::forward, Samples::real, fields),
               plan, {samples("grid", grid), coefficients("coefs", coefs)},
               [&](sphercoef_mpi_plan &p, FieldSizes n, std::size_t f) {
                   into_interleaved(p.stagedCoefficients, n.coefs,
                                    field(coefs, f, n.coefs).data(), [&](auto re, auto im) {
                                        p.forward.transform_real(field(grid, f, n.samples), re,
                                                                 im);
                                    });
               });
}

sphercoef_status sphercoef_mpi_forward_real_split(sphercoef_mpi_plan *plan, int fields,
                                                  const double *grid, double *coefRe,
                                                  double *coefIm)
{
    return run(call_of("sphercoef_mpi_forward_real_split", Operation::forward, Samples::real,
                       fields),
               plan,
               {samples("grid", grid),
                coefficients("coefRe", coefRe),
                coefficients("coefIm", coefIm)},
               [&](sphercoef_mpi_plan &p, FieldSizes n, std::size_t f) {
                   p.forward.transform_real(field(grid, f, n.samples), field(coefRe, f, n.coefs),
                                            field(coefIm, f, n.coefs));
               });
}

sphercoef_status sphercoef_mpi_inverse(sphercoef_mpi_plan *plan, int fields,
                                       const sphercoef_complex *coefs, sphercoef_complex *grid)
{
    return run(call_of("sphercoef_mpi_inverse", Operation::inverse, Samples::complex, fields), plan,
               {coefficients("coefs", coefs), samples("grid", grid)},
               [&](sphercoef_mpi_plan &p, FieldSizes n, std::size_t f) {
                   from_interleaved(p.stagedCoefficients, n.coefs,
                                    field(coefs, f, n.coefs).data(), [&](auto re, auto im) {
                                        p.inverse.transform(re, im, field(grid, f, n.samples));
                                    });
               });
}

sphercoef_status sphercoef_mpi_inverse_split(sphercoef_mpi_plan *plan, int fields,
                                             const double *coefRe, const double *coefIm,
                                             double *gridRe, double *gridIm)
{
    return run(call_of("sphercoef_mpi_inverse_split", Operation::inverse, Samples::complex, fields),
               plan,
               {coefficients("coefRe", coefRe),
                coefficients("coefIm", coefIm),
                samples("gridRe", gridRe),
                samples("gridIm", gridIm)},
               [&](sphercoef_mpi_plan &p, FieldSizes n, std::size_t f) {
                   p.inverse.transform(field(coefRe, f, n.coefs), field(coefIm, f, n.coefs),
                                       field(gridRe, f, n.samples), field(gridIm, f, n.samples));
               });
}

sphercoef_status sphercoef_mpi_inverse_real(sphercoef_mpi_plan *plan, int fields,
                                            const sphercoef_complex *coefs, double *grid)
{
    return run(call_of("sphercoef_mpi_inverse_real", Operation::inverse, Samples::real, fields),
               plan, {coefficients("coefs", coefs), samples("grid", grid)},
               [&](sphercoef_mpi_plan &p, FieldSizes n, std::size_t f) {
                   from_interleaved(p.stagedCoefficients, n.coefs,
                                    field(coefs, f, n.coefs).data(), [&](auto re, auto im) {
                                        p.inverse.transform_real(re, im,
                                                                 field(grid, f, n.samples));
                                    });
               });
}

sphercoef_status sphercoef_mpi_inverse_real_split(sphercoef_mpi_plan *plan, int fields,
                                                  const double *coefRe, const double *coefIm,
                                                  double *grid)
{
    return run(call_of("sphercoef_mpi_inverse_real_split", Operation::inverse, Samples::real,
                       fields),
               plan,
               {coefficients("coefRe", coefRe),
                coefficients("coefIm", coefIm),
                samples("grid", grid)},
               [&](sphercoef_mpi_plan &p, FieldSizes n, std::size_t f) {
                   p.inverse.transform_real(field(coefRe, f, n.coefs), field(coefIm, f, n.coefs),
                                            field(grid, f, n.samples));
               });
}

sphercoef_status sphercoef_mpi_scatter_grid(sphercoef_mpi_plan *plan, const double *whole,
                                            double *local)
{
    return run_helper("sphercoef_mpi_scatter_grid", Operation::scatter_grid, plan, Extent::samples,
                      whole, local,
                      [&](const Distribution &d, std::size_t wholeValues, std::size_t n) {
                          sphercoef::mpi::scatter_grid(d, {whole, wholeValues}, {local, n});
                      });
}

sphercoef_status sphercoef_mpi_gather_grid(sphercoef_mpi_plan *plan, const double *local,
                                           double *whole)
{
    return run_helper("sphercoef_mpi_gather_grid", Operation::gather_grid, plan, Extent::samples,
                      whole, local,
                      [&](const Distribution &d, std::size_t wholeValues, std::size_t n) {
                          sphercoef::mpi::gather_grid(d, {local, n}, {whole, wholeValues});
                      });
}

sphercoef_status sphercoef_mpi_scatter_coefficients(sphercoef_mpi_plan *plan,
                                                    const double *whole, double *local)
{
    return run_helper("sphercoef_mpi_scatter_coefficients", Operation::scatter_coefficients, plan,
                      Extent::coefficients, whole, local,
                      [&](const Distribution &d, std::size_t wholeValues, std::size_t n) {
                          sphercoef::mpi::scatter_coefficients(d, {whole, wholeValues},
                                                               {local, n});
                      });
}

sphercoef_status sphercoef_mpi_gather_coefficients(sphercoef_mpi_plan *plan,
                                                   const double *local, double *whole)
{
    return run_helper("sphercoef_mpi_gather_coefficients", Operation::gather_coefficients, plan,
                      Extent::coefficients, whole, local,
                      [&](const Distribution &d, std::size_t wholeValues, std::size_t n) {
                          sphercoef::mpi::gather_coefficients(d, {local, n}, {whole, wholeValues});
                      });
}

}
