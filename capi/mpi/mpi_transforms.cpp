// The forward and inverse transforms of a distributed plan, in interleaved,
// split and real forms, and the helpers between rank 0 and the ranks'
// shares; each a call of the C++ MPI layer on every rank, field by field.
#include <cstddef>
#include <span>

#include "arguments.hpp"
#include "forms.hpp"
#include "mpi/collective.hpp"
#include "mpi_guard.hpp"
#include "mpi_plan.hpp"

namespace {

// The forms, their checks and the status of a call.
using namespace sphercoef::capi;
using sphercoef::mpi::Distribution;
using sphercoef::mpi::detail::Call;
using sphercoef::mpi::detail::collectively;
using sphercoef::mpi::detail::Operation;

// Collective: the sizes of one field of this rank's arrays, after the checks
// of every call on every rank (those of checked_call, and the same call and
// field count on all), with the staging of the interleaved coefficients
// grown to one field.
Sizes collectively_checked_call(sphercoef_mpi_plan &plan, const Call &call,
                                std::span<const Argument> arrays)
{
    const Distribution &d = plan.distribution();
    const Sizes n{static_cast<std::size_t>(d.samples(d.rank())),
                  static_cast<std::size_t>(d.coefficients(d.rank()))};
    collectively(
        d.communicator(),
        [&] {
            checked_call(call.where, call.fields, n, arrays);
            for (const Argument &a : arrays) {
                if (!a.staged()) continue;
                plan.staged.re(n.coefs);
                plan.staged.im(n.coefs);
            }
        },
        call);
    return n;
}

// Runs body(plan, sizes, f) for each field f of `call` after those checks,
// on every rank; the status of the call, the same on every rank but for a
// NULL plan.
template <class Body>
sphercoef_status run(const Call &call, sphercoef_mpi_plan *plan,
                     std::span<const Argument> arrays, Body body) noexcept
{
    const char *where = call.where;
    if (!plan) return guarded(where, [&] { fail(where, "plan is NULL"); });
    return collectively_guarded(plan->communicator(), where, [&] {
        const Sizes n = collectively_checked_call(*plan, call, arrays);
        for (std::size_t f = 0; f < static_cast<std::size_t>(call.fields); ++f) body(*plan, n, f);
    });
}

// Runs the form of `samples` and `coefs` on the plan, field by field, on
// every rank; the status of the call.
template <class S, class C>
sphercoef_status transform(const char *where, sphercoef_mpi_plan *plan, int fields, S samples,
                           C coefs) noexcept
{
    using sphercoef::mpi::detail::Samples;
    const Call call{.where = where,
                    .operation = C::written ? Operation::forward : Operation::inverse,
                    .samples = S::real ? Samples::real : Samples::complex,
                    .fields = fields};
    return run(call, plan, arguments(samples, coefs),
               [&](sphercoef_mpi_plan &p, Sizes n, std::size_t f) {
                   transform_stretch(p, samples, coefs, {f * n.samples, f * n.coefs}, n);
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
    const Call call{.where = where, .operation = operation, .fields = 1};
    const Argument arrays[] = {{"local", local, sizeof(double), part, false}};
    return run(call, plan, arrays, [&](sphercoef_mpi_plan &p, Sizes n, std::size_t) {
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

/* The transforms: from capi/forms.py (edit its tables and run it). */
sphercoef_status sphercoef_mpi_forward(sphercoef_mpi_plan *plan, int fields,
                                       const sphercoef_complex *grid, sphercoef_complex *coefs)
{
    return transform("sphercoef_mpi_forward", plan, fields, samples(grid), coefficients(coefs));
}

sphercoef_status sphercoef_mpi_forward_split(sphercoef_mpi_plan *plan, int fields,
                                             const double *gridRe, const double *gridIm,
                                             double *coefRe, double *coefIm)
{
    return transform("sphercoef_mpi_forward_split", plan, fields, sample_parts(gridRe, gridIm),
                     coefficient_parts(coefRe, coefIm));
}

sphercoef_status sphercoef_mpi_forward_real(sphercoef_mpi_plan *plan, int fields,
                                            const double *grid, sphercoef_complex *coefs)
{
    return transform("sphercoef_mpi_forward_real", plan, fields, samples(grid),
                     coefficients(coefs));
}

sphercoef_status sphercoef_mpi_forward_real_split(sphercoef_mpi_plan *plan, int fields,
                                                  const double *grid, double *coefRe,
                                                  double *coefIm)
{
    return transform("sphercoef_mpi_forward_real_split", plan, fields, samples(grid),
                     coefficient_parts(coefRe, coefIm));
}

sphercoef_status sphercoef_mpi_inverse(sphercoef_mpi_plan *plan, int fields,
                                       const sphercoef_complex *coefs, sphercoef_complex *grid)
{
    return transform("sphercoef_mpi_inverse", plan, fields, samples(grid), coefficients(coefs));
}

sphercoef_status sphercoef_mpi_inverse_split(sphercoef_mpi_plan *plan, int fields,
                                             const double *coefRe, const double *coefIm,
                                             double *gridRe, double *gridIm)
{
    return transform("sphercoef_mpi_inverse_split", plan, fields, sample_parts(gridRe, gridIm),
                     coefficient_parts(coefRe, coefIm));
}

sphercoef_status sphercoef_mpi_inverse_real(sphercoef_mpi_plan *plan, int fields,
                                            const sphercoef_complex *coefs, double *grid)
{
    return transform("sphercoef_mpi_inverse_real", plan, fields, samples(grid),
                     coefficients(coefs));
}

sphercoef_status sphercoef_mpi_inverse_real_split(sphercoef_mpi_plan *plan, int fields,
                                                  const double *coefRe, const double *coefIm,
                                                  double *grid)
{
    return transform("sphercoef_mpi_inverse_real_split", plan, fields, samples(grid),
                     coefficient_parts(coefRe, coefIm));
}
/* End of the transforms. */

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
