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

#include "engine/held_step.hpp"
#include "engine/layout.hpp"
#include "engine/legendre_on_the_fly.hpp"
#include "engine/legendre_sampled.hpp"
#include "engine/legendre_tables.hpp"
#include "engine/longitude_dfts.hpp"
#include "engine/raw_array.hpp"
#include "engine/thread_pool.hpp"
#include "owners.hpp"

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

    // Complex samples gridRe + i gridIm ((2bw)^2 each) to coefRe, coefIm
    // (bw^2 each).
    void transform(const double *gridRe, const double *gridIm, double *coefRe, double *coefIm);
    // Real samples grid ((2bw)^2); the negative orders by symmetry.
    void transform_real(const double *grid, double *coefRe, double *coefIm);
    // Complex samples grid, interleaved (2 (2bw)^2 doubles), to coefRe, coefIm.
    void transform_interleaved(const double *grid, double *coefRe, double *coefIm);

private:
    // weights_: the quadrature weights times the Fourier scale, made on the pool.
    void make_weights();
    void analyse(SampleGrid<const double> grid, double *coefRe, double *coefIm);
    void analyse_order(int m, bool bothSigns, double *coefRe, double *coefIm, double *workspace);

    int bw_;
    LongitudeDfts dfts_;  // first: FFTW aborts when an allocation of its planner fails
    ThreadPool pool_;
    HeldStep<TableAnalysis, SampledAnalysis, OnTheFlyAnalysis> legendre_;
    RawArray weights_;  // 4bw: the quadrature weights times the Fourier scale
    RawArray fourier_;               // 2 (2bw)^2
    std::vector<Buffer> workspace_;  // one per thread, for either step
};

}  // namespace sphercoef::detail

#endif
