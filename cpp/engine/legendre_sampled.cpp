#include "engine/legendre_sampled.hpp"

#include <algorithm>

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
    for (int m = 0; m <= bw; ++m) offset_[m] = tables_before(bw, m, analysis);
    table_ = RawArray(offset_[bw]);
    const RingRecurrences recurrences(bw, pool);
    pool.for_each(bw, making_sampled_tables(bw),
                  [this, &recurrences](int m, int) { make_order(m, recurrences); });
}

std::size_t SampledTables::bytes(int bw, bool analysis)
{
    return sizeof(double) * static_cast<std::size_t>(tables_before(bw, bw, analysis));
}

kernels::SampledOrder SampledTables::order(int m) const noexcept
{
    return {bw_ - m, bw_, table_.data.get() + offset_[m]};
}

// The values of order m from the recurrence of the step on the fly, in
// degree rows of the padded ring pairs, into the tiles; their padding zero.
void SampledTables::make_order(int m, const RingRecurrences &recurrences)
{
    const int bw = bw_;
    const int degrees = bw - m;
    const kernels::RingPoints rings = recurrences.rings();
    std::vector<double> workspace(RingRecurrences::workspace_doubles(bw));
    std::vector<double> rows(static_cast<std::size_t>(degrees) * rings.count);
    kernels::ring_values({rings, recurrences.order(m, workspace.data()), rows.data()});
    double *table = table_.data.get() + offset_[m];
    std::fill(table, table_.data.get() + offset_[m + 1], 0.0);
    for (int i = 0; i < degrees; ++i)
        for (int j = 0; j < bw; ++j)
            table[kernels::sampled_index(i, j, degrees, bw, analysis_)] =
                rows[static_cast<std::size_t>(i) * rings.count + j];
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
