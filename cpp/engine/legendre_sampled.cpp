#include "engine/legendre_sampled.hpp"

#include <algorithm>
#include <cmath>

#include "engine/job_costs.hpp"

namespace sphercoef::detail {

namespace {

// Doubles of the tables of orders 0..m-1 of bandwidth bw in the form of
// the analysis or the synthesis.
std::int64_t tables_before(int bw, int m, bool analysis)
{
    std::int64_t doubles = 0;
    for (int k = 0; k < m; ++k) doubles += kernels::sampled_order_doubles(bw - k, bw, analysis);
    return doubles;
}

}  // namespace

// The cosines of the northern rings and P_m^m there, order after order:
// P_m^m = (-1)^m sqrt(1/2) prod_{k<=m} sqrt((2k+1)/(2k)) sin^m, one product
// a value, in long double.
SampledTables::RingStarts SampledTables::ring_starts(int bw)
{
    RingStarts starts{std::vector<long double>(bw), std::vector<long double>(std::size_t(bw) * bw)};
    std::vector<long double> sines(bw);
    for (int j = 0; j < bw; ++j) {
        const long double theta = (2 * j + 1) * kPi / (4.0L * bw);
        starts.x[j] = std::cos(theta);
        sines[j] = std::sin(theta);
        starts.pmm[j] = std::sqrt(0.5L);
    }
    for (int m = 1; m < bw; ++m) {
        const long double factor = -std::sqrt((2.0L * m + 1.0L) / (2.0L * m));
        const long double *previous = starts.pmm.data() + std::size_t(m - 1) * bw;
        long double *next = starts.pmm.data() + std::size_t(m) * bw;
        for (int j = 0; j < bw; ++j) next[j] = previous[j] * factor * sines[j];
    }
    return starts;
}

SampledTables::SampledTables(int bw, bool analysis, ThreadPool &pool)
    : bw_(bw), analysis_(analysis), offset_(static_cast<std::size_t>(bw) + 1)
{
    offset_[0] = 0;
    for (int m = 0; m < bw; ++m)
        offset_[m + 1] = offset_[m] + kernels::sampled_order_doubles(bw - m, bw, analysis);
    table_ = RawArray(offset_[bw], pool.size());
    const RingStarts starts = ring_starts(bw);
    pool.for_each(bw, making_sampled_tables(bw),
                  [this, &starts](int m, int) { make_order(m, starts); });
}

std::size_t SampledTables::bytes(int bw, bool analysis)
{
    return sizeof(double) * static_cast<std::size_t>(tables_before(bw, bw, analysis));
}

kernels::SampledOrder SampledTables::order(int m) const noexcept
{
    return {bw_ - m, bw_, table_.data.get() + offset_[m]};
}

namespace {

// Zeroes the padding of the tiles of an order's table of `degrees` degrees
// on `rings` ring pairs in either form: the degrees past the last in the
// tiles of degrees (analysis), the ring pairs past the last in the tiles of
// ring pairs (synthesis).
void zero_padding(double *table, int degrees, int rings, bool analysis)
{
    const int t = kernels::kSampledTile;
    const int degreeEnd = analysis ? kernels::sampled_tiles(degrees) * t : degrees;
    const int ringEnd = analysis ? rings : kernels::sampled_tiles(rings) * t;
    for (int i = 0; i < degreeEnd; ++i)
        for (int j = i < degrees ? rings : 0; j < ringEnd; ++j)
            table[kernels::sampled_index(i, j, degrees, rings, analysis)] = 0.0;
}

}  // namespace

// P_{m+i}^m at the northern rings, i < bw - m, by
//   P_{l+1} = a_l x P_l - (a_l / a_{l-1}) P_{l-1},
//   a_l = sqrt((4(l+1)^2 - 1) / ((l+1)^2 - m^2)),
// from P_m^m, in long double, two rings at a time; the padding of the
// tiles zero.
void SampledTables::make_order(int m, const RingStarts &starts)
{
    const int bw = bw_;
    const int degrees = bw - m;
    double *table = table_.data.get() + offset_[m];
    zero_padding(table, degrees, bw, analysis_);
    // factor[i] = a_{m+i}, older[i] = a_{m+i} / a_{m+i-1} (0 for i = 0).
    std::vector<long double> factor(degrees), older(degrees);
    for (int i = 0; i < degrees; ++i) {
        const long double next = m + i + 1.0L;
        factor[i] = std::sqrt((4.0L * next * next - 1.0L) / ((next - m) * (next + m)));
        older[i] = i == 0 ? 0.0L : factor[i] / factor[i - 1];
    }
    const long double *pmm = starts.pmm.data() + std::size_t(m) * bw;
    for (int j = 0; j < bw; j += 2) {
        // Rings j and j + 1 (j itself again at the last odd one).
        const int k = std::min(j + 1, bw - 1);
        const long double x0 = starts.x[j], x1 = starts.x[k];
        long double p0 = pmm[j], p1 = pmm[k], old0 = 0.0L, old1 = 0.0L;
        for (int i = 0; i < degrees; ++i) {
            table[kernels::sampled_index(i, j, degrees, bw, analysis_)] = static_cast<double>(p0);
            table[kernels::sampled_index(i, k, degrees, bw, analysis_)] = static_cast<double>(p1);
            const long double next0 = factor[i] * x0 * p0 - older[i] * old0;
            const long double next1 = factor[i] * x1 * p1 - older[i] * old1;
            old0 = p0;
            old1 = p1;
            p0 = next0;
            p1 = next1;
        }
    }
}

// SampledAnalysis

SampledAnalysis::SampledAnalysis(int bw, int cutoff, ThreadPool &pool)
    : bw_(bw), cutoff_(cutoff), tables_(bw, true, pool)
{
}

std::int64_t SampledAnalysis::workspace_doubles(int bw, int)
{
    return kernels::sampled_analysis_workspace(bw);
}

void SampledAnalysis::analyse(int m, const OrderVectors<double> &order, const double *weights,
                              double *workspace) const
{
    const int n = 2 * bw_;
    const int perField = order.count / order.fields;
    for (int first = 0; first < order.count; first += perField) {
        kernels::SampledAnalysisJob job{tables_.order(m), perField, bw_, {}, {}, weights,
                                        weights + n - 1, {}, {}};
        for (int v = 0; v < perField; ++v) {
            job.north[v] = order.row[first + v];
            job.south[v] = order.row[first + v] + n - 1;
            job.sign[v] = order.sign[first + v];
            job.out[v] = order.block[first + v];
        }
        kernels::sampled_analysis(job, workspace);
    }
}

// SampledSynthesis

SampledSynthesis::SampledSynthesis(int bw, int cutoff, ThreadPool &pool)
    : bw_(bw), cutoff_(cutoff), tables_(bw, false, pool)
{
}

void SampledSynthesis::synthesize(int m, const OrderVectors<const double> &order,
                                  double *) const
{
    const int n = 2 * bw_;
    const int perField = order.count / order.fields;
    for (int first = 0; first < order.count; first += perField) {
        // Its vectors set one by one, not zeroed first (measured: zeroing the
        // job took some 4% of the one-thread inverse transform at bw 32).
        kernels::SampledSynthesisJob job;
        job.order = tables_.order(m);
        job.nvec = perField;
        job.rows = bw_;
        for (int v = 0; v < perField; ++v) {
            job.coef[v] = order.block[first + v];
            job.scale[v] = order.sign[first + v] * kExactInvSqrt2Pi;
            job.north[v] = order.row[first + v];
            job.south[v] = order.row[first + v] + n - 1;
        }
        kernels::sampled_synthesis(job);
    }
}

}  // namespace sphercoef::detail
