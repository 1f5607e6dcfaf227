// Making, destroying and asking a plan; the default options and the
// coefficient index.
#include "plan.hpp"

#include "c_options.hpp"
#include <sphercoef/coefficients.hpp>
#include "status.hpp"

namespace {

using sphercoef::capi::c_legendre;
using sphercoef::capi::checked_settings;
using sphercoef::capi::guarded;

}  // namespace

extern "C" {

sphercoef_options sphercoef_options_default(void)
{
    // Returned by value, so a caller can change single fields of its copy without affecting later
    // calls.
    const sphercoef_options defaults = SPHERCOEF_OPTIONS_DEFAULT;
    return defaults;
}

sphercoef_plan *sphercoef_plan_create(int bw, const sphercoef_options *options)
{
    const char *where = "sphercoef_plan_create";
    sphercoef_plan *plan = nullptr;
    guarded(where, [&] {
        // Both objects are built from this one resolved set, so the queries below can ask the
        // forward object and speak for the inverse one too.
        const sphercoef::TransformSettings settings = checked_settings(where, bw, options);
        // The last two initializers are the empty staging and the unlocked mutex. The mutex makes
        // the plan impossible to copy or move, so it is built in place on the heap. If a
        // constructor throws, plan stays NULL.
        plan = new sphercoef_plan{sphercoef::ForwardTransform(settings),
                                  sphercoef::InverseTransform(settings), {}, {}};
    });
    return plan;
}

// Does not wait for the plan's turn, so no other call may still be using the plan.
void sphercoef_plan_destroy(sphercoef_plan *plan) { delete plan; }

/* The queries: from capi/forms.py (edit its tables and run it). */
int sphercoef_plan_bandwidth(const sphercoef_plan *plan)
{
    return plan ? plan->forward.bandwidth() : 0;
}

int sphercoef_plan_cutoff(const sphercoef_plan *plan)
{
    return plan ? plan->forward.cutoff() : 0;
}

int sphercoef_plan_threads(const sphercoef_plan *plan)
{
    return plan ? plan->forward.threads() : 0;
}

sphercoef_legendre sphercoef_plan_legendre(const sphercoef_plan *plan)
{
    return plan ? c_legendre(plan->forward.legendre()) : SPHERCOEF_LEGENDRE_AUTOMATIC;
}

size_t sphercoef_plan_bytes(const sphercoef_plan *plan)
{
    // bytes() takes the plan's lock, so this query can wait for a running call, while the ones
    // above read the forward object without locking.
    return plan ? plan->bytes() : 0;
}
/* End of the queries. */

int sphercoef_coefficient_index(int bw, int l, int m)
{
    // Stays -1 if coefficient_index() throws, with the failure recorded by guarded().
    int index = -1;
    guarded("sphercoef_coefficient_index",
            [&] { index = sphercoef::coefficient_index(bw, l, m); });
    return index;
}

}
