// The engine's forward transform: coefficients in the kit's layout from
// samples on the grid.  Longitude DFTs (longitude_dfts.hpp) into the
// Fourier grid, then the Legendre step of every order, from tables
// (legendre_tables.hpp) or on the fly (legendre_on_the_fly.hpp).
// Both run on the object's thread pool (thread_pool.hpp), on one team sized
// by their estimated costs (job_costs.hpp); every row and every order is
// computed by the same code whichever thread takes it, so results do not
// depend on the thread count.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_FORWARD_HPP
#define SPHERCOEF_CPP_ENGINE_FORWARD_HPP

#include <vector>

#include "engine/field_space.hpp"
#include "engine/held_step.hpp"
#include "engine/layout.hpp"
#include "engine/legendre_on_the_fly.hpp"
#include "engine/legendre_sampled.hpp"
#include "engine/legendre_tables.hpp"
#include "engine/longitude_dfts.hpp"
#include "engine/stages.hpp"
#include "support/raw_array.hpp"
#include "support/thread_pool.hpp"
#include <sphercoef/owners.hpp>

namespace sphercoef::detail {

// The forward transform, the same results as FST_semi_memo with the same
// cutoff, to floating-point error.
class ForwardEngine {
public:
    // An engine of the Legendre step `step`.
    ForwardEngine(int bw, int cutoff, int threads, LegendreStep step = LegendreStep::tables);

    int bandwidth() const noexcept { return bw_; }
    int cutoff() const noexcept { return legendre_.cutoff(); }
    int threads() const noexcept { return pool_.size(); }
    LegendreStep step() const noexcept { return legendre_.step(); }
    // The bytes the engine holds: its arrays, workspaces and Legendre step.
    std::size_t bytes() const noexcept;

    // The transforms of `fields` >= 1 fields at once, one after another in
    // every array ((2bw)^2 samples and bw^2 coefficients each): results the
    // same to the bit as one call per field.  Groups of up to
    // kernels::kMaxFields fields share each step; the first call of a larger
    // group than before makes the group's Fourier grids and workspaces (and
    // keeps them).
    // Complex samples gridRe + i gridIm ((2bw)^2 each) to coefRe, coefIm
    // (bw^2 each).
    void transform(const double *gridRe, const double *gridIm, double *coefRe, double *coefIm,
                   int fields = 1);
    // Real samples grid ((2bw)^2); the negative orders by symmetry.
    void transform_real(const double *grid, double *coefRe, double *coefIm, int fields = 1);
    // Complex samples grid, interleaved (2 (2bw)^2 doubles), to coefRe, coefIm.
    void transform_interleaved(const double *grid, double *coefRe, double *coefIm,
                               int fields = 1);
    // Samples of any form (SampleGrid) to coefRe, coefIm.
    void analyse(SampleGrid<const double> grid, double *coefRe, double *coefIm, int fields);

    // The adjoints.  The analysis is A = Y^H W: the adjoint Y^H of the
    // inverse engine's synthesis Y after W, each ring j scaled by its sample
    // weight W_j (the quadrature weight times 2 pi / 2bw), so that both are
    // this engine's steps with other per-ring weights.
    // The adjoint of synthesis: Y^H of the samples of any form to coefRe,
    // coefIm, the analysis with unit sample weights (made at the first call
    // and counted in bytes() from then on).
    void adjoint_of_synthesis(SampleGrid<const double> grid, double *coefRe, double *coefIm,
                              int fields);
    // The sample weights W_j of the 2bw rings, made at the first call and
    // counted in bytes() from then on.
    const double *sample_weights();

private:
    std::int64_t workspace_doubles(int fields) const;
    // One group of at most kernels::kMaxFields fields on a team of `team`.
    // The analysis of `fields` fields with the step's weights `weights`
    // (4bw, as weights_).
    void analyse_weighted(SampleGrid<const double> grid, double *coefRe, double *coefIm,
                          int fields, const double *weights);
    void analyse_group(SampleGrid<const double> grid, double *coefRe, double *coefIm, int fields,
                       int team, const double *weights);
    void analyse_order(int m, bool bothSigns, double *coefRe, double *coefIm, int fields,
                       const double *weights, double *workspace);

    int bw_;
    LongitudeDfts dfts_;  // planned for a sample form by the first transform of that form
    ThreadPool pool_;
    HeldStep<TableAnalysis, SampledAnalysis, OnTheFlyAnalysis> legendre_;
    RawArray weights_;  // 4bw: the quadrature weights times the Fourier scale
    RawArray unitWeights_;    // 4bw as weights_, of unit sample weights; made by the adjoint
    RawArray sampleWeights_;  // 2bw: W_j; made by sample_weights()
    FieldSpace space_;  // the Fourier grids and the workspaces of either step
};

}  // namespace sphercoef::detail

#endif
