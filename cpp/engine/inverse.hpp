// The engine's inverse transform: samples on the grid from coefficients in
// the kit's layout.  The Legendre step of every order, from tables
// (legendre_tables.hpp) or on the fly (legendre_on_the_fly.hpp), into the
// Fourier grid, then the longitude DFTs (longitude_dfts.hpp), on
// one team of the object's thread pool, as the forward transform
// (forward.hpp); results do not depend on the thread count.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_INVERSE_HPP
#define SPHERCOEF_CPP_ENGINE_INVERSE_HPP

#include <vector>

#include "engine/field_space.hpp"
#include "engine/held_step.hpp"
#include "engine/layout.hpp"
#include "engine/legendre_on_the_fly.hpp"
#include "engine/legendre_sampled.hpp"
#include "engine/legendre_tables.hpp"
#include "engine/longitude_dfts.hpp"
#include "support/raw_array.hpp"
#include "support/thread_pool.hpp"
#include <sphercoef/owners.hpp>

namespace sphercoef::detail {

// The inverse transform, the same results as InvFST_semi_memo with the same
// cutoff, to floating-point error.
class InverseEngine {
public:
    // An engine of the Legendre step `step`.
    InverseEngine(int bw, int cutoff, int threads, LegendreStep step = LegendreStep::tables);

    int bandwidth() const noexcept { return bw_; }
    int cutoff() const noexcept { return legendre_.cutoff(); }
    int threads() const noexcept { return pool_.size(); }
    LegendreStep step() const noexcept { return legendre_.step(); }
    // The bytes the engine holds: its arrays, workspaces and Legendre step.
    std::size_t bytes() const noexcept;

    // The transforms of `fields` >= 1 fields at once, as
    // ForwardEngine::transform: results the same to the bit as one call per
    // field.
    // Complex samples gridRe, gridIm ((2bw)^2 each) from coefRe, coefIm (bw^2 each).
    void transform(const double *coefRe, const double *coefIm, double *gridRe, double *gridIm,
                   int fields = 1);
    // The samples grid ((2bw)^2) of a real function from the coefficients of
    // orders m >= 0 (the imaginary parts of order 0 are not read).
    void transform_real(const double *coefRe, const double *coefIm, double *grid, int fields = 1);
    // Complex samples grid, interleaved (2 (2bw)^2 doubles), from coefRe, coefIm.
    void transform_interleaved(const double *coefRe, const double *coefIm, double *grid,
                               int fields = 1);

    // Samples of any form (SampleGrid) from coefRe, coefIm.
    void synthesize(const double *coefRe, const double *coefIm, SampleGrid<double> grid,
                    int fields);
    // The adjoint of analysis, W Y: the samples of any form of the
    // coefficients, each ring j scaled by ringScale[j] (2bw, the forward
    // engine's sample weights) before its longitude DFT.
    void adjoint_of_analysis(const double *coefRe, const double *coefIm, SampleGrid<double> grid,
                             int fields, const double *ringScale);

private:
    std::int64_t workspace_doubles(int fields) const;
    // One group of at most kernels::kMaxFields fields on a team of `team`.
    // The synthesis, its rings scaled by ringScale (2bw) unless null.
    void synthesize_scaled(const double *coefRe, const double *coefIm, SampleGrid<double> grid,
                           int fields, const double *ringScale);
    void synthesize_group(const double *coefRe, const double *coefIm, SampleGrid<double> grid,
                          int fields, int team, const double *ringScale);

    int bw_;
    LongitudeDfts dfts_;  // planned for a sample form by the first transform of that form
    ThreadPool pool_;
    HeldStep<TableSynthesis, SampledSynthesis, OnTheFlySynthesis> legendre_;
    // The Fourier grids, row bw zero, the others written by every transform;
    // the workspaces of either step.
    FieldSpace space_;
};

}  // namespace sphercoef::detail

#endif
