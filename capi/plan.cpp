// Making, destroying and asking a plan; the default options and the
// coefficient index.
#include "plan.hpp"

#include <cstring>
#include <string>

#include "coefficients.hpp"
#include "status.hpp"

namespace {

using sphercoef::Legendre;
using sphercoef::capi::fail;
using sphercoef::capi::guarded;

// The C++ step that a plan's `legendre` option names.  The option is read as
// the int it is stored in: a C caller may store any int in an enum.
Legendre cpp_legendre(const char *where, const sphercoef_options &options)
{
    int step = 0;
    static_assert(sizeof step == sizeof options.legendre);
    std::memcpy(&step, &options.legendre, sizeof step);
    switch (step) {
    case SPHERCOEF_LEGENDRE_AUTOMATIC: return Legendre::automatic;
    case SPHERCOEF_LEGENDRE_TABLES: return Legendre::tables;
    case SPHERCOEF_LEGENDRE_ON_THE_FLY: return Legendre::on_the_fly;
    }
    fail(where, "legendre must be SPHERCOEF_LEGENDRE_AUTOMATIC, SPHERCOEF_LEGENDRE_TABLES or "
                "SPHERCOEF_LEGENDRE_ON_THE_FLY (got " + std::to_string(step) + ")");
}

// The C name of a C++ step.
sphercoef_legendre c_legendre(Legendre step)
{
    switch (step) {
    case Legendre::tables: return SPHERCOEF_LEGENDRE_TABLES;
    case Legendre::on_the_fly: return SPHERCOEF_LEGENDRE_ON_THE_FLY;
    case Legendre::automatic: break;
    }
    return SPHERCOEF_LEGENDRE_AUTOMATIC;
}

// The C++ options of a plan; the defaults for NULL.
sphercoef::TransformOptions cpp_options(const char *where, const sphercoef_options *options)
{
    const sphercoef_options o = options ? *options : sphercoef_options_default();
    return {o.cutoff, o.threads, cpp_legendre(where, o), o.memory_budget};
}

}  // namespace

extern "C" {

sphercoef_options sphercoef_options_default(void)
{
    const sphercoef_options defaults = SPHERCOEF_OPTIONS_DEFAULT;
    return defaults;
}

sphercoef_plan *sphercoef_plan_create(int bw, const sphercoef_options *options)
{
    const char *where = "sphercoef_plan_create";
    sphercoef_plan *plan = nullptr;
    guarded(where, [&] {
        const sphercoef::TransformOptions o = cpp_options(where, options);
        plan = new sphercoef_plan{sphercoef::ForwardTransform(bw, o),
                                  sphercoef::InverseTransform(bw, o), {}, {}};
    });
    return plan;
}

void sphercoef_plan_destroy(sphercoef_plan *plan) { delete plan; }

int sphercoef_plan_bandwidth(const sphercoef_plan *plan)
{
    return plan ? plan->forward.bandwidth() : 0;
}

int sphercoef_plan_cutoff(const sphercoef_plan *plan) { return plan ? plan->forward.cutoff() : 0; }

int sphercoef_plan_threads(const sphercoef_plan *plan)
{
    return plan ? plan->forward.threads() : 0;
}

sphercoef_legendre sphercoef_plan_legendre(const sphercoef_plan *plan)
{
    return c_legendre(plan ? plan->forward.legendre() : Legendre::automatic);
}

size_t sphercoef_plan_bytes(const sphercoef_plan *plan)
{
    if (!plan) return 0;
    const std::size_t staged = plan->stagedRe.capacity() + plan->stagedIm.capacity();
    return plan->forward.bytes() + plan->inverse.bytes() + sizeof(double) * staged;
}

int sphercoef_coefficient_index(int bw, int l, int m)
{
    int index = -1;
    guarded("sphercoef_coefficient_index",
            [&] { index = sphercoef::coefficient_index(bw, l, m); });
    return index;
}

}
