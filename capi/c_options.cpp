// The options of the C interface in the terms of the C++ interface.
#include "c_options.hpp"

#include <cstring>

#include "options.hpp"

namespace sphercoef::capi {

namespace {

// The steps as a C caller knows them, for the messages of the checks.
constexpr detail::LegendreNames kCLegendreNames = {
    "SPHERCOEF_LEGENDRE_AUTOMATIC", "SPHERCOEF_LEGENDRE_TABLES", "SPHERCOEF_LEGENDRE_ON_THE_FLY",
    "SPHERCOEF_LEGENDRE_SAMPLED"};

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
    case SPHERCOEF_LEGENDRE_SAMPLED: return Legendre::sampled;
    }
    detail::refuse_legendre(where, step, kCLegendreNames);
}

}  // namespace

sphercoef_legendre c_legendre(Legendre step)
{
    switch (step) {
    case Legendre::tables: return SPHERCOEF_LEGENDRE_TABLES;
    case Legendre::on_the_fly: return SPHERCOEF_LEGENDRE_ON_THE_FLY;
    case Legendre::sampled: return SPHERCOEF_LEGENDRE_SAMPLED;
    case Legendre::automatic: break;
    }
    return SPHERCOEF_LEGENDRE_AUTOMATIC;
}

TransformOptions cpp_options(const char *where, const sphercoef_options *options)
{
    const sphercoef_options o = options ? *options : sphercoef_options_default();
    return {o.cutoff, o.threads, cpp_legendre(where, o), o.memory_budget};
}

TransformOptions checked_cpp_options(const char *where, int bw, const sphercoef_options *options)
{
    const TransformOptions o = cpp_options(where, options);
    // The objects settle the same settings again; this runs the checks
    // first, so that a refusal speaks C.
    detail::engine_settings(where, bw, o, kCLegendreNames);
    return o;
}

}  // namespace sphercoef::capi
