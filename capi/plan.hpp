// The plan behind the C interface: the forward and the inverse object of the
// C++ interface for one bandwidth and set of options, and the split
// coefficient arrays through which the interleaved forms pass.  Internal to
// the library; not installed.
#ifndef SPHERCOEF_CAPI_PLAN_HPP
#define SPHERCOEF_CAPI_PLAN_HPP

#include <cstddef>
#include <span>
#include <vector>

#include "sphercoef_plan.h"
#include "transforms.hpp"

struct sphercoef_plan {
    sphercoef::ForwardTransform forward;
    sphercoef::InverseTransform inverse;
    // Real and imaginary parts of the coefficients of the interleaved forms,
    // as many values as the largest call has needed.
    std::vector<double> stagedRe;
    std::vector<double> stagedIm;

    // The staging arrays' first n values each, grown to n when they are
    // shorter.  Throws std::bad_alloc when memory runs out.
    std::span<double> staged_re(std::size_t n) { return grown(stagedRe, n); }
    std::span<double> staged_im(std::size_t n) { return grown(stagedIm, n); }

private:
    static std::span<double> grown(std::vector<double> &values, std::size_t n)
    {
        if (values.size() < n) values.resize(n);
        return {values.data(), n};
    }
};

#endif
