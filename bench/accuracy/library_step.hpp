// The library's Legendre step on the fly for one order, on the ring pairs of
// any grid: its kernels (kernels/ring_sums.hpp) called as the engine calls
// them, with the recurrence constants the engine holds, and the cosines and
// log2 sines of the rings rounded as the engine rounds them.
#ifndef SPHERCOEF_BENCH_ACCURACY_LIBRARY_STEP_HPP
#define SPHERCOEF_BENCH_ACCURACY_LIBRARY_STEP_HPP

#include <memory>
#include <vector>

#include "engine/legendre_on_the_fly.hpp"
#include "reference.hpp"

namespace accuracy {

class LibraryStep {
public:
    // The recurrences of bandwidth rings.bw, on the rings' pairs.
    explicit LibraryStep(const RingPairs &rings);

    const sphercoef::kernels::RingPoints &points() const { return points_; }
    // The cosine of each pair's northern ring to about 2^-64 beyond its
    // double: long double cos theta minus points().x.
    const std::vector<double> &x_rest() const { return xRest_; }

    // The constants of order m (workspace: 2 bw doubles, used beyond the
    // bandwidths whose constants the engine holds).
    sphercoef::kernels::RingRecurrence order(int m, std::vector<double> &workspace) const;

    // The rows (2 pairs, layout of exact_synthesis) of coefficients coef
    // (bw - m), scale 1.
    std::vector<double> synthesis(int m, const std::vector<double> &coef) const;
    // The bw - m coefficients of rows `row` with weights `weights` (2
    // pairs, the rows' layout).
    std::vector<double> analysis(int m, const std::vector<double> &row,
                                 const std::vector<double> &weights) const;

private:
    int bw_;
    int pairs_;
    std::unique_ptr<sphercoef::detail::ThreadPool> pool_;
    std::unique_ptr<sphercoef::detail::RingRecurrences> recurrences_;
    std::vector<double> x_, hi_, lo_, xRest_;  // padded to kernels::kRingPadding
    sphercoef::kernels::RingPoints points_;
};

}  // namespace accuracy

#endif
