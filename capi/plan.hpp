// The plan behind the C interface: the forward and the inverse object of the
// C++ interface for one bandwidth and set of options, the split coefficient
// arrays through which the interleaved forms pass, and the lock by which
// calls on one plan take turns.  Internal to the library; not installed.
#ifndef SPHERCOEF_CAPI_PLAN_HPP
#define SPHERCOEF_CAPI_PLAN_HPP

#include <cstddef>
#include <mutex>

#include <sphercoef/sphercoef_plan.h>
#include "staging.hpp"
#include <sphercoef/transforms.hpp>

struct sphercoef_plan {
    sphercoef::ForwardTransform forward;
    sphercoef::InverseTransform inverse;
    // The coefficients of the interleaved forms.
    sphercoef::capi::SplitStaging staged;
    // Held by each call that computes with the objects or reads what they
    // grow (the many-field grids, the staging): one such call at a time.
    mutable std::mutex turn;

    // The bytes of both objects and of the staging, read in the plan's turn.
    std::size_t bytes() const
    {
        const std::lock_guard wait(turn);
        return forward.bytes() + inverse.bytes() + staged.bytes();
    }
};

#endif
