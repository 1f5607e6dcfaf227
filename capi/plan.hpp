// The plan behind the C interface: the forward and the inverse object of the
// C++ interface for one bandwidth and set of options, and the split
// coefficient arrays through which the interleaved forms pass.  Internal to
// the library; not installed.
#ifndef SPHERCOEF_CAPI_PLAN_HPP
#define SPHERCOEF_CAPI_PLAN_HPP

#include "sphercoef_plan.h"
#include "staging.hpp"
#include "transforms.hpp"

struct sphercoef_plan {
    sphercoef::ForwardTransform forward;
    sphercoef::InverseTransform inverse;
    // The coefficients of the interleaved forms.
    sphercoef::capi::SplitStaging staged;
};

#endif
