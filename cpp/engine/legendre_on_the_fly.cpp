#include "engine/legendre_on_the_fly.hpp"

#include <algorithm>
#include <cmath>

#include "engine/job_costs.hpp"

namespace sphercoef::detail {

namespace {

int padded_rings(int bw)
{
    return (bw + kernels::kRingPadding - 1) / kernels::kRingPadding * kernels::kRingPadding;
}

// Doubles of the factors and scales of orders 0..m-1: 2 (bw - m') each.
std::int64_t held_offset(int bw, int m)
{
    return 2 * (std::int64_t{m} * bw - std::int64_t{m} * (m - 1) / 2);
}

// The factors A_l and scales sigma_l of order m, l = m..bw-1 (index l - m),
// of the recurrence on Q_l = P_l^m / sigma_l.  With
//   a_l = sqrt((4(l+1)^2 - 1) / ((l+1)^2 - m^2)),
//   P_{l+1} = a_l x P_l - (a_l / a_{l-1}) P_{l-1},
// the scales sigma_m = sigma_{m+1} = 1, sigma_{l+1} = sigma_{l-1} a_l / a_{l-1}
// take the factor off the older term, and A_l = a_l sigma_l / sigma_{l+1}
// (the last one, of l = bw - 1, is never used).  In long double, each
// rounded once to double.
void order_constants(int bw, int m, double *factor /* bw - m */, double *scale /* bw - m */)
{
    const auto a = [m](int l) {
        const long double next = l + 1.0L;
        return std::sqrt((4.0L * next * next - 1.0L) / ((next - m) * (next + m)));
    };
    long double sigmaOld = 1.0L, sigma = 1.0L;  // sigma_{l-1} and sigma_l, from l = m + 1 on
    long double aOld = a(m);                    // a_{l-1}
    factor[0] = static_cast<double>(aOld);
    scale[0] = 1.0;
    for (int l = m + 1; l < bw; ++l) {
        const long double al = a(l);
        const long double sigmaNext = sigmaOld * (al / aOld);
        scale[l - m] = static_cast<double>(sigma);
        factor[l - m] = static_cast<double>(al * (sigma / sigmaNext));
        sigmaOld = sigma;
        sigma = sigmaNext;
        aOld = al;
    }
}

}  // namespace

RingRecurrences::RingRecurrences(int bw, ThreadPool &pool)
    : bw_(bw), rings_(padded_rings(bw)), points_(3 * std::int64_t{rings_}), pmm_(bw),
      heldDoubles_(bw <= kHeldBandwidth ? held_offset(bw, bw) : 0)
{
    double *x = points_.data.get();
    double *hi = x + rings_;
    double *lo = hi + rings_;
    for (int j = 0; j < rings_; ++j) {
        x[j] = hi[j] = lo[j] = 0.0;
        if (j >= bw) continue;
        const long double theta = (2 * j + 1) * kPi / (4.0L * bw);
        const long double log2Sin = std::log2(std::sin(theta));
        x[j] = static_cast<double>(std::cos(theta));
        hi[j] = static_cast<double>(log2Sin);
        lo[j] = static_cast<double>(log2Sin - hi[j]);
    }
    // P_m^m = (-1)^m sqrt(1/2) prod_{k=1}^m sqrt((2k+1)/(2k)) sin^m.
    long double pmm = std::sqrt(0.5L);
    for (int m = 0; m < bw; ++m) {
        if (m > 0) pmm *= -std::sqrt((2.0L * m + 1.0L) / (2.0L * m));
        pmm_.data[m] = static_cast<double>(pmm);
    }
    if (heldDoubles_ == 0) return;
    held_ = RawArray(heldDoubles_, pool.size());
    pool.for_each(bw, making_recurrences(bw), [&](int m, int) {
        double *factor = held_.data.get() + held_offset(bw, m);
        order_constants(bw, m, factor, factor + (bw - m));
    });
}

kernels::RingPoints RingRecurrences::rings() const noexcept
{
    const double *x = points_.data.get();
    return {rings_, x, x + rings_, x + 2 * rings_};
}

kernels::RingRecurrence RingRecurrences::order(int m, double *workspace) const
{
    double *factor = workspace;
    if (heldDoubles_ > 0)
        factor = held_.data.get() + held_offset(bw_, m);
    else
        order_constants(bw_, m, factor, factor + (bw_ - m));
    return {m, bw_ - m, pmm_.data[m], factor, factor + (bw_ - m)};
}

std::int64_t RingRecurrences::workspace_doubles(int bw) { return 2 * std::int64_t{bw}; }

std::size_t RingRecurrences::bytes() const noexcept
{
    return sizeof(double) * (3 * static_cast<std::size_t>(rings_) + static_cast<std::size_t>(bw_) +
                             static_cast<std::size_t>(heldDoubles_));
}

// OnTheFlyAnalysis

OnTheFlyAnalysis::OnTheFlyAnalysis(int bw, int cutoff, ThreadPool &pool)
    : bw_(bw), cutoff_(cutoff), recurrences_(bw, pool)
{
}

std::int64_t OnTheFlyAnalysis::workspace_doubles(int bw, int fields)
{
    return RingRecurrences::workspace_doubles(bw) +
           kernels::ring_analysis_workspace(padded_rings(bw), kernels::kMaxVectors * fields);
}

void OnTheFlyAnalysis::analyse(int m, const OrderVectors<double> &order, const double *weights,
                               double *workspace) const
{
    const int bw = bw_;
    const int n = 2 * bw;
    kernels::RingAnalysisJob job{recurrences_.rings(), recurrences_.order(m, workspace),
                                 order.count, bw, {}, {}, weights, weights + n - 1, {}, {}};
    for (int v = 0; v < order.count; ++v) {
        job.north[v] = order.row[v];
        job.south[v] = order.row[v] + n - 1;
        job.sign[v] = order.sign[v];
        job.out[v] = order.block[v];
    }
    kernels::ring_analysis(job, workspace + RingRecurrences::workspace_doubles(bw));
}

// OnTheFlySynthesis

OnTheFlySynthesis::OnTheFlySynthesis(int bw, int cutoff, ThreadPool &pool)
    : bw_(bw), cutoff_(cutoff), recurrences_(bw, pool)
{
}

namespace {

// The Fourier grids of a call beyond which its rows are written past the
// caches (4 MiB): the longitude step reads them only once every order is
// done, and rows that cannot stay in the caches till then would be read
// from memory to be written.  Eight fields a call at bw 64 (2 MiB) took
// 1.5x as long streamed, at bw 128 (8 MiB) 0.73x as long; one field at bw
// 512 and 1024 (16 and 64 MiB) 0.94x and 0.98x (bench_peers --batch).
constexpr std::int64_t kStreamedGridDoubles = std::int64_t{1} << 19;

// Doubles between the scaled coefficients of two vectors: bw and a cache
// line, so that the same degree of the vectors of a batch falls in
// different sets of the cache.
std::int64_t scaled_stride(int bw) { return std::int64_t{bw} + 8; }

}  // namespace

std::int64_t OnTheFlySynthesis::workspace_doubles(int bw, int fields)
{
    return kernels::kMaxVectors * std::int64_t{fields} * scaled_stride(bw) +
           RingRecurrences::workspace_doubles(bw);
}

void OnTheFlySynthesis::synthesize(int m, const OrderVectors<const double> &order,
                                   double *workspace) const
{
    const int bw = bw_;
    const int n = 2 * bw;
    // Its vectors set one by one, not zeroed first (as the sampled step's).
    kernels::RingSynthesisJob job;
    job.rings = recurrences_.rings();
    job.order = recurrences_.order(m, workspace);
    job.nvec = order.count;
    job.rows = bw;
    job.streamRows = order.fields * fourier_doubles(bw) > kStreamedGridDoubles;
    double *next = workspace + RingRecurrences::workspace_doubles(bw);
    for (int v = 0; v < order.count; ++v, next += scaled_stride(bw)) {
        for (int i = 0; i < bw - m; ++i) next[i] = job.order.scale[i] * order.block[v][i];
        job.coef[v] = next;
        job.scale[v] = order.sign[v] * kExactInvSqrt2Pi;
        job.north[v] = order.row[v];
        job.south[v] = order.row[v] + n - 1;
    }
    kernels::ring_synthesis(job);
}

}  // namespace sphercoef::detail
