/*
 * Turns coefficients into grid samples in two parallel passes: one job per order fills that
 * order's Fourier rows, then one job per block of longitude DFTs and field turns them into
 * samples. Every public entry wraps its arrays in a SampleGrid and ends in synthesize_scaled,
 * which prepares shared state and walks the fields in groups. The Fourier grids and per-thread
 * workspaces in space_ are reused by each group, so groups run one after another.
 */
#include "engine/inverse.hpp"

#include <algorithm>

#include "support/interruption.hpp"
#include "engine/job_costs.hpp"

namespace sphercoef::detail {

// The initialisers depend on member order: legendre_ is built with pool_ and dfts_, and
// workspace_doubles(1) asks legendre_ for its size, so space_ must stay declared last.
InverseEngine::InverseEngine(int bw, int cutoff, int threads, LegendreStep step)
    : bw_(bw), dfts_(bw, false), pool_(threads, "InverseTransform"),
      legendre_(step, bw, cutoff, pool_, dfts_),
      // Every order writes whole rows, m and (complex samples) 2bw - m: only
      // row bw, of frequency bw, stays as it is made.
      space_(bw, pool_.size(), workspace_doubles(1), true)
{
}

std::int64_t InverseEngine::workspace_doubles(int fields) const
{
    // A thread's workspace serves an order in the first pass and a DFT block in the second, never
    // both at once, so the larger need suffices.
    return std::max(legendre_.workspace_doubles(bw_, fields), LongitudeDfts::workspace_doubles(bw_));
}

std::size_t InverseEngine::bytes() const noexcept { return space_.bytes() + legendre_.bytes(); }

void InverseEngine::transform(const double *coefRe, const double *coefIm, double *gridRe,
                              double *gridIm, int fields)
{
    synthesize(coefRe, coefIm, {SampleForm::split, gridRe, gridIm}, fields);
}

void InverseEngine::transform_real(const double *coefRe, const double *coefIm, double *grid,
                                   int fields)
{
    synthesize(coefRe, coefIm, {SampleForm::real, grid}, fields);
}

void InverseEngine::transform_interleaved(const double *coefRe, const double *coefIm,
                                          double *grid, int fields)
{
    synthesize(coefRe, coefIm, {SampleForm::interleaved, grid}, fields);
}

void InverseEngine::synthesize(const double *coefRe, const double *coefIm,
                               SampleGrid<double> grid, int fields)
{
    synthesize_scaled(coefRe, coefIm, grid, fields, nullptr);
}

void InverseEngine::adjoint_of_analysis(const double *coefRe, const double *coefIm,
                                        SampleGrid<double> grid, int fields,
                                        const double *ringScale)
{
    synthesize_scaled(coefRe, coefIm, grid, fields, ringScale);
}

void InverseEngine::synthesize_scaled(const double *coefRe, const double *coefIm,
                                      SampleGrid<double> grid, int fields,
                                      const double *ringScale)
{
    const int group = std::min(fields, kernels::kMaxFields);
    // Sized for the largest group, which comes first: 2 kMaxFields + 1 fields run as two full
    // groups and one of a single field, all in this space.
    space_.hold(group, workspace_doubles(group));
    dfts_.prepare(grid.form);
    // One team for every group: its threads and workspaces are made before
    // any output is written.
    const int team = transform_team(pool_, bw_, cutoff(), grid.complex(), step(), group);
    space_.hold_workspaces(team);
    const std::int64_t cc = std::int64_t{bw_} * bw_;
    for (int first = 0; first < fields; first += group)
        synthesize_group(coefRe + first * cc, coefIm + first * cc, grid.field(first, bw_),
                         std::min(group, fields - first), team, ringScale);
}

namespace {

// Scales the Fourier rows of an order's vectors (2bw values each, one per
// ring) by ringScale (2bw).
void scale_rings(const OrderVectors<const double> &order, int rings, const double *ringScale)
{
    for (int v = 0; v < order.count; ++v)
        for (int j = 0; j < rings; ++j) order.row[v][j] *= ringScale[j];
}

}  // namespace

void InverseEngine::synthesize_group(const double *coefRe, const double *coefIm,
                                     SampleGrid<double> grid, int fields, int team,
                                     const double *ringScale)
{
    double *const *fourier = space_.grids();
    const int blocks = dfts_.blocks();
    Interruption *const interruption = InterruptionScope::active();
    pool_.for_each(bw_, team, [&](int m, int t) {
        if (interrupted(interruption)) return;
        // Real samples take row m alone, complex ones also row 2bw - m: for bw = 4, m = 1, rows 1
        // and 7. No two orders share a row, so the jobs need no locking.
        const OrderVectors<const double> order(bw_, m, grid.complex(), fields, fourier, coefRe,
                                               coefIm);
        legendre_.visit([&](const auto &step) { step.synthesize(m, order, space_.workspace(t)); });
        // Must follow the step, which writes these rows afresh, and precede the DFTs, which read
        // them.
        if (ringScale != nullptr) scale_rings(order, 2 * bw_, ringScale);
    });
    // Items count blocks within a field first: with 5 blocks, item 13 is block 3 of field 2.
    pool_.for_each(blocks * fields, team, [&](int item, int t) {
        if (interrupted(interruption)) return;
        const int f = item / blocks;
        dfts_.synthesize_block(item % blocks, fourier[f], grid.field(f, bw_), space_.workspace(t));
    });
    // An interruption makes the remaining jobs return at once, leaving the output partly written;
    // it is acted on only here, after both passes.
    stop_if_interrupted(interruption);
}

}  // namespace sphercoef::detail
