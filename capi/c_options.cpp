// The options of the C interface in the terms of the C++ interface.
#include "c_options.hpp"

#include <cstring>

#include "options.hpp"

namespace sphercoef::capi {

namespace {

// The steps of the two interfaces have the same values: each converts to
// the other by its value.
static_assert(static_cast<int>(Legendre::automatic) == SPHERCOEF_LEGENDRE_AUTOMATIC &&
              static_cast<int>(Legendre::tables) == SPHERCOEF_LEGENDRE_TABLES &&
              static_cast<int>(Legendre::on_the_fly) == SPHERCOEF_LEGENDRE_ON_THE_FLY &&
              static_cast<int>(Legendre::sampled) == SPHERCOEF_LEGENDRE_SAMPLED);

// The steps as a C caller knows them, for the messages of the checks.
constexpr LegendreNames kCLegendreNames = {
    "SPHERCOEF_LEGENDRE_AUTOMATIC", "SPHERCOEF_LEGENDRE_TABLES", "SPHERCOEF_LEGENDRE_ON_THE_FLY",
    "SPHERCOEF_LEGENDRE_SAMPLED"};

// The C++ step that a plan's `legendre` option names.  The option is read as
// the int it is stored in: a C caller may store any int in an enum.
Legendre cpp_legendre(const char *where, const sphercoef_options &options)
{
    int step = 0;
    static_assert(sizeof step == sizeof options.legendre);
    std::memcpy(&step, &options.legendre, sizeof step);
    if (step < SPHERCOEF_LEGENDRE_AUTOMATIC || step > SPHERCOEF_LEGENDRE_SAMPLED)
        detail::refuse_legendre(where, step, kCLegendreNames);
    return static_cast<Legendre>(step);
}

}  // namespace

sphercoef_legendre c_legendre(Legendre step) { return static_cast<sphercoef_legendre>(step); }

TransformOptions cpp_options(const char *where, const sphercoef_options *options)
{
    const sphercoef_options o = options ? *options : sphercoef_options_default();
    return {
        /* The options: from capi/forms.py (edit its tables and run it). */
        .cutoff = o.cutoff,
        .threads = o.threads,
        .legendre = cpp_legendre(where, o),
        .memory_budget = o.memory_budget,
        /* End of the options. */
    };
}

TransformSettings checked_settings(const char *where, int bw, const sphercoef_options *options)
{
    return TransformSettings(bw, cpp_options(where, options), where, kCLegendreNames);
}

TransformOptions checked_cpp_options(const char *where, int bw, const sphercoef_options *options)
{
    const TransformOptions o = cpp_options(where, options);
    // The distributed objects resolve the options together; the check runs
    // here first, so that a refusal speaks C.
    static_cast<void>(TransformSettings(bw, o, where, kCLegendreNames));
    return o;
}

}  // namespace sphercoef::capi
