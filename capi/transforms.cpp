// The forward and inverse transforms of a plan, in interleaved, split and
// real forms, each a call of the plan's C++ objects on all the call's
// fields at once.
#include <cstddef>
#include <mutex>

#include "arguments.hpp"
#include "forms.hpp"
#include "plan.hpp"
#include "status.hpp"

namespace {

// The forms, their checks and the status of a call.
using namespace sphercoef::capi;

// Runs the form of `samples` and `coefs` on the plan for all `fields` fields
// after the checks of every call, the plan's turn taken for it; the status
// of the call.
template <class S, class C>
sphercoef_status transform(const char *where, sphercoef_plan *plan, int fields, S samples,
                           C coefs) noexcept
{
    return guarded(where, [&] {
        if (!plan) fail(where, "plan is NULL");
        const std::size_t bw = static_cast<std::size_t>(plan->forward.bandwidth());
        const Sizes n = checked_call(where, fields, {4 * bw * bw, bw * bw},
                                     arguments(samples, coefs));
        const std::lock_guard turn(plan->turn);
        transform_stretch(*plan, samples, coefs, {0, 0}, n);
    });
}

}  // namespace

extern "C" {

/* The transforms: from capi/forms.py (edit its tables and run it). */
sphercoef_status sphercoef_forward(sphercoef_plan *plan, int fields, const sphercoef_complex *grid,
                                   sphercoef_complex *coefs)
{
    return transform("sphercoef_forward", plan, fields, samples(grid), coefficients(coefs));
}

sphercoef_status sphercoef_forward_split(sphercoef_plan *plan, int fields, const double *gridRe,
                                         const double *gridIm, double *coefRe, double *coefIm)
{
    return transform("sphercoef_forward_split", plan, fields, sample_parts(gridRe, gridIm),
                     coefficient_parts(coefRe, coefIm));
}

sphercoef_status sphercoef_forward_real(sphercoef_plan *plan, int fields, const double *grid,
                                        sphercoef_complex *coefs)
{
    return transform("sphercoef_forward_real", plan, fields, samples(grid), coefficients(coefs));
}

sphercoef_status sphercoef_forward_real_split(sphercoef_plan *plan, int fields, const double *grid,
                                              double *coefRe, double *coefIm)
{
    return transform("sphercoef_forward_real_split", plan, fields, samples(grid),
                     coefficient_parts(coefRe, coefIm));
}

sphercoef_status sphercoef_inverse(sphercoef_plan *plan, int fields, const sphercoef_complex *coefs,
                                   sphercoef_complex *grid)
{
    return transform("sphercoef_inverse", plan, fields, samples(grid), coefficients(coefs));
}

sphercoef_status sphercoef_inverse_split(sphercoef_plan *plan, int fields, const double *coefRe,
                                         const double *coefIm, double *gridRe, double *gridIm)
{
    return transform("sphercoef_inverse_split", plan, fields, sample_parts(gridRe, gridIm),
                     coefficient_parts(coefRe, coefIm));
}

sphercoef_status sphercoef_inverse_real(sphercoef_plan *plan, int fields,
                                        const sphercoef_complex *coefs, double *grid)
{
    return transform("sphercoef_inverse_real", plan, fields, samples(grid), coefficients(coefs));
}

sphercoef_status sphercoef_inverse_real_split(sphercoef_plan *plan, int fields,
                                              const double *coefRe, const double *coefIm,
                                              double *grid)
{
    return transform("sphercoef_inverse_real_split", plan, fields, samples(grid),
                     coefficient_parts(coefRe, coefIm));
}
/* End of the transforms. */

}
