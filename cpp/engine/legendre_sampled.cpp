#include "engine/legendre_sampled.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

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

SampledTables::SampledTables(int bw, bool analysis, ThreadPool &pool)
    : bw_(bw), analysis_(analysis), offset_(static_cast<std::size_t>(bw) + 1)
{
    if (bw < 1 || bw > kLargestBandwidth)
        throw std::invalid_argument("the sampled tables need 1 <= bw <= " +
                                    std::to_string(kLargestBandwidth) + " (got " +
                                    std::to_string(bw) + ")");
    for (int m = 0; m <= bw; ++m) offset_[m] = tables_before(bw, m, analysis);
    table_ = RawArray(offset_[bw]);
    pool.for_each(bw, making_sampled_tables(bw), [this](int m, int) { make_order(m); });
}

std::size_t SampledTables::bytes(int bw, bool analysis)
{
    return sizeof(double) * static_cast<std::size_t>(tables_before(bw, bw, analysis));
}

kernels::SampledOrder SampledTables::order(int m) const noexcept
{
    return {bw_ - m, bw_, table_.data.get() + offset_[m]};
}

// P_{m+i}^m at the northern rings, i < bw - m, by
//   P_{l+1} = a_l x P_l - (a_l / a_{l-1}) P_{l-1},
//   a_l = sqrt((4(l+1)^2 - 1) / ((l+1)^2 - m^2)),
// from P_m^m, in long double; the padding of the tiles zero.
void SampledTables::make_order(int m)
{
    const int bw = bw_;
    const int degrees = bw - m;
    double *table = table_.data.get() + offset_[m];
    std::fill(table, table_.data.get() + offset_[m + 1], 0.0);
    std::vector<long double> x(bw), p(bw), pOld(bw, 0.0L);
    long double pmm = std::sqrt(0.5L);
    for (int k = 1; k <= m; ++k) pmm *= -std::sqrt((2.0L * k + 1.0L) / (2.0L * k));
    for (int j = 0; j < bw; ++j) {
        const long double theta = (2 * j + 1) * kPi / (4.0L * bw);
        x[j] = std::cos(theta);
        p[j] = pmm * std::pow(std::sin(theta), static_cast<long double>(m));
    }
    const auto a = [m](int l) {
        const long double next = l + 1.0L;
        return std::sqrt((4.0L * next * next - 1.0L) / ((next - m) * (next + m)));
    };
    long double aOld = 0.0L;
    for (int i = 0; i < degrees; ++i) {
        for (int j = 0; j < bw; ++j)
            table[kernels::sampled_index(i, j, degrees, bw, analysis_)] = static_cast<double>(p[j]);
        const long double al = a(m + i);
        const long double older = i == 0 ? 0.0L : al / aOld;
        for (int j = 0; j < bw; ++j) {
            const long double next = al * x[j] * p[j] - older * pOld[j];
            pOld[j] = p[j];
            p[j] = next;
        }
        aOld = al;
    }
}

// SampledAnalysis

SampledAnalysis::SampledAnalysis(int bw, int cutoff, ThreadPool &pool)
    : bw_(bw), cutoff_(cutoff), tables_(bw, true, pool)
{
}

std::int64_t SampledAnalysis::workspace_doubles(int bw)
{
    return kernels::sampled_analysis_workspace(bw);
}

void SampledAnalysis::analyse(int m, const OrderVectors<double> &order, const double *weights,
                              double *workspace) const
{
    const int n = 2 * bw_;
    kernels::SampledAnalysisJob job{tables_.order(m), order.count, bw_, {}, {}, weights,
                                    weights + n - 1, {}, {}};
    for (int v = 0; v < order.count; ++v) {
        job.north[v] = order.row[v];
        job.south[v] = order.row[v] + n - 1;
        job.sign[v] = order.sign[v];
        job.out[v] = order.block[v];
    }
    kernels::sampled_analysis(job, workspace);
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
    kernels::SampledSynthesisJob job{tables_.order(m), order.count, bw_, {}, {}, {}, {}};
    for (int v = 0; v < order.count; ++v) {
        job.coef[v] = order.block[v];
        job.scale[v] = order.sign[v] * kExactInvSqrt2Pi;
        job.north[v] = order.row[v];
        job.south[v] = order.row[v] + n - 1;
    }
    kernels::sampled_synthesis(job);
}

}  // namespace sphercoef::detail
