// The engine's stages, as the transform objects (forward.hpp, inverse.hpp)
// and the distributed transforms build on them.  Data flow one way:
// samples -> longitude step -> Fourier grid -> Legendre step per order ->
// coefficients, and back.
//   layout            the sample grids (SampleGrid, SampleForm), the Fourier
//                     grid (fourier_doubles) and the vectors of one order
//                     (OrderVectors): its Fourier rows and coefficient blocks
//   longitude_dfts    the longitude step: the DFTs of a block of rings,
//                     samples <-> the columns of the Fourier grid
//                     (LongitudeDfts::analyse_rows, synthesize_rows)
//   held_step         the Legendre step an engine holds, chosen by
//                     LegendreStep: AnalysisStep (forward) or SynthesisStep
//                     (inverse), called per order for the orders it was made
//                     for, on the Fourier rows of any set of rings
//   legendre_tables, legendre_sampled, legendre_on_the_fly
//                     the three forms of the Legendre step
//   job_costs         the estimated costs that size a transform's team
//   weights           make_forward_weights below: the quadrature weights the
//                     forward step applies on the rings
// A layer above the engine includes this header (or engine.hpp, the whole
// transforms) and no other of cpp/engine/.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_STAGES_HPP
#define SPHERCOEF_CPP_ENGINE_STAGES_HPP

#include "engine/held_step.hpp"
#include "engine/job_costs.hpp"
#include "engine/layout.hpp"
#include "engine/legendre_on_the_fly.hpp"
#include "engine/legendre_sampled.hpp"
#include "engine/legendre_tables.hpp"
#include "engine/longitude_dfts.hpp"
#include "support/raw_array.hpp"
#include "support/thread_pool.hpp"

namespace sphercoef::detail {

// The Legendre step of the forward transform (analysis of the Fourier rows
// into coefficients) and of the inverse one (synthesis), in any of its forms.
using AnalysisStep = HeldStep<TableAnalysis, SampledAnalysis, OnTheFlyAnalysis>;
using SynthesisStep = HeldStep<TableSynthesis, SampledSynthesis, OnTheFlySynthesis>;

// The quadrature weights of the 2bw colatitudes times the Fourier scale
// into weights (4bw: the weights, then the weights times sin theta), made on
// the pool.
void make_forward_weights(int bw, ThreadPool &pool, double *weights);

// The coefficients of order -m of a real function from those of order m
// (bw - m values each): c(l, -m) = (-1)^m conj(c(l, m)).
void mirror_real_order(int bw, int m, const double *plusRe, const double *plusIm, double *minusRe,
                       double *minusIm);

}  // namespace sphercoef::detail

#endif
