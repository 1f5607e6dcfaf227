/*
 * Calls the library's ring kernels for a single order and hands back plain vectors. The
 * constructor fixes the ring points once; synthesis and analysis then fetch the order's constants
 * through order() and fill a job for two vectors. Both vectors get the same input, and only the
 * first result is returned.
 */
#include "library_step.hpp"

#include <cmath>

namespace accuracy {

namespace kernels = sphercoef::kernels;

LibraryStep::LibraryStep(const RingPairs &rings)
    : bw_(rings.bw), pairs_(rings.pairs()),
      pool_(std::make_unique<sphercoef::detail::ThreadPool>(1)),
      recurrences_(std::make_unique<sphercoef::detail::RingRecurrences>(rings.bw, *pool_))
{
    // Rounds up to a multiple of the padding: with a padding of 8, 130 pairs would give 136. The
    // entries past pairs_ stay zero.
    const int padded = (pairs_ + kernels::kRingPadding - 1) / kernels::kRingPadding * kernels::kRingPadding;
    x_.assign(padded, 0.0);
    hi_ = lo_ = xRest_ = x_;
    for (int j = 0; j < pairs_; ++j) {
        const Real x = std::cos(rings.theta[j]);
        x_[j] = static_cast<double>(x);
        // The subtraction is done in Real, so the rest holds what rounding x to double lost; lo_
        // does the same for hi_.
        xRest_[j] = static_cast<double>(x - x_[j]);
        hi_[j] = static_cast<double>(rings.log2Sin[j]);
        lo_[j] = static_cast<double>(rings.log2Sin[j] - hi_[j]);
    }
    // points_ keeps raw pointers into these vectors, so they may be changed in place, as below,
    // but not resized.
    points_ = {padded, x_.data(), hi_.data(), lo_.data()};
    if (rings.name == "equiangular") {
        // The engine's own rings, rounded from its long double colatitudes.
        const kernels::RingPoints own = recurrences_->rings();
        for (int j = 0; j < pairs_; ++j) {
            x_[j] = own.x[j];
            hi_[j] = own.log2SinHi[j];
            lo_[j] = own.log2SinLo[j];
            // Taken against the engine's double, so that x_ plus xRest_ still gives the long
            // double cosine.
            xRest_[j] = static_cast<double>(std::cos(rings.theta[j]) - x_[j]);
        }
    }
}

kernels::RingRecurrence LibraryStep::order(int m, std::vector<double> &workspace) const
{
    // The returned constants may lie in workspace, so the caller must keep it alive and unresized
    // while using them.
    workspace.resize(sphercoef::detail::RingRecurrences::workspace_doubles(bw_));
    return recurrences_->order(m, workspace.data());
}

std::vector<double> LibraryStep::synthesis(int m, const std::vector<double> &coef) const
{
    std::vector<double> workspace;
    const kernels::RingRecurrence rec = order(m, workspace);
    std::vector<double> scaled(coef.size());
    for (std::size_t i = 0; i < coef.size(); ++i) scaled[i] = rec.scale[i] * coef[i];
    const int n = 2 * pairs_;
    std::vector<double> rows(2 * static_cast<std::size_t>(n));
    kernels::RingSynthesisJob job{points_, rec, 2, pairs_, {}, {}, {}, {}};
    for (int v = 0; v < 2; ++v) {
        job.coef[v] = scaled.data();
        job.scale[v] = 1.0;
        job.north[v] = rows.data() + v * n;
        // The south pointer starts at the row's last entry, since pair j's southern value sits at
        // n - 1 - j. With 128 pairs, vector 1 has north at 256 and south at 511.
        job.south[v] = rows.data() + v * n + n - 1;
    }
    kernels::ring_synthesis(job);
    rows.resize(n);
    return rows;
}

std::vector<double> LibraryStep::analysis(int m, const std::vector<double> &row,
                                          const std::vector<double> &weights) const
{
    // Kept apart from the kernel's scratch workspace below, because rec may still point into it
    // during the call.
    std::vector<double> constants;
    const kernels::RingRecurrence rec = order(m, constants);
    const int n = 2 * pairs_;
    std::vector<double> out(2 * static_cast<std::size_t>(rec.degrees));
    std::vector<double> workspace(kernels::ring_analysis_workspace(points_.count, 2) + 8);
    kernels::RingAnalysisJob job{points_, rec, 2, pairs_, {}, {}, weights.data(),
                                 weights.data() + n - 1, {}, {}};
    for (int v = 0; v < 2; ++v) {
        job.north[v] = row.data();
        job.south[v] = row.data() + n - 1;
        job.sign[v] = 1.0;
        job.out[v] = out.data() + v * rec.degrees;
    }
    kernels::ring_analysis(job, workspace.data());
    // Drops the second vector's identical coefficients.
    out.resize(rec.degrees);
    return out;
}

}  // namespace accuracy
