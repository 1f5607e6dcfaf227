// The sums over the rings of a grid of one order's Legendre functions read
// from a table of their values at the ring pairs: the inner loops of the
// engine's table step at small bandwidths.  The same sums as the ring sums
// on the fly (ring_sums.hpp), a ring pair's even and odd combinations
// (analysis) or its two rings from the sums over even and odd l + m
// (synthesis), without the recurrence: P_{m+i}^m(x_j) is read from the
// order's table.  Up to four vectors of samples or coefficients share
// each value read.
//
// Vectorised with the instruction set of the ring sums (ring_sums_isa());
// the instruction sets group the lanes differently and so add in other
// orders: their results agree to rounding, not to the bit.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_KERNELS_SAMPLED_SUMS_HPP
#define SPHERCOEF_KERNELS_SAMPLED_SUMS_HPP

#include <cstdint>

#include "kernels/fused_dots.hpp"

namespace sphercoef::kernels {

// The table of an order is cut into tiles of kSampledTile degrees or ring
// pairs, each read from one place, so that a pass over a tile streams it:
// - the analysis form: tile t covers degrees 16t..16t+15 and holds, for
//   each ring pair j < rings in turn, the tile's 8 even degrees (i = 16t,
//   16t + 2, ...) then its 8 odd ones, P_{m+i}^m(x_j) each (0 for i >=
//   degrees);
// - the synthesis form: tile t covers ring pairs 16t..16t+15 and holds, for
//   each degree i < degrees in turn, P_{m+i}^m at its 16 ring pairs (0 for
//   pairs j >= rings).
inline constexpr int kSampledTile = 16;

// Tiles of `count` degrees or ring pairs.
inline int sampled_tiles(int count) { return (count + kSampledTile - 1) / kSampledTile; }

// Doubles of the table of an order of `degrees` degrees on `rings` ring
// pairs, in either form.
inline std::int64_t sampled_order_doubles(int degrees, int rings, bool analysis)
{
    return std::int64_t{kSampledTile} *
           (analysis ? std::int64_t{sampled_tiles(degrees)} * rings
                     : std::int64_t{sampled_tiles(rings)} * degrees);
}

// Where P_{m+i}^m(x_j) lies in an order's table of either form.
inline std::int64_t sampled_index(int i, int j, int degrees, int rings, bool analysis)
{
    const int t = kSampledTile;
    if (analysis)
        return std::int64_t{i / t} * t * rings + std::int64_t{j} * t + (i % 2) * (t / 2) +
               (i % t) / 2;
    return std::int64_t{j / t} * t * degrees + std::int64_t{i} * t + j % t;
}

// The table of order m in one form, P_{m+i}^m at ring pairs j < rings for
// i < degrees.
struct SampledOrder {
    int degrees;
    int rings;
    const double *table;  // sampled_order_doubles(degrees, rings, form)
};

// As RingAnalysisJob, with the functions from the table of the analysis
// form: for the ring pairs j < rows (rows <= order.rings) and n_j, s_j the weighted values of a pair,
// out[v][i] = sign[v] times the sum over j of P_{m+i}^m(x_j) times n_j + s_j
// for even i and n_j - s_j for odd i, i < degrees, v < nvec.
struct SampledAnalysisJob {
    SampledOrder order;
    int nvec;  // 2 or 4
    int rows;
    const double *north[kMaxVectors];
    const double *south[kMaxVectors];
    const double *northWeight;
    const double *southWeight;
    double sign[kMaxVectors];
    double *out[kMaxVectors];  // degrees each
};

// As RingSynthesisJob, with the functions from the table of the synthesis
// form: for each ring pair j < rows (rows <= order.rings), with E = sum over even i of coef[v][i] P_{m+i}^m(x_j) and O
// the same over odd i, north[v][j] = scale[v] (E + O) and south[v][-j] =
// scale[v] (E - O).
struct SampledSynthesisJob {
    SampledOrder order;
    int nvec;  // 2 or 4
    int rows;
    const double *coef[kMaxVectors];  // degrees each
    double scale[kMaxVectors];
    double *north[kMaxVectors];  // rows each, ascending
    double *south[kMaxVectors];  // rows each, descending from south[v][0]
};

// Doubles of the workspace of sampled_analysis for tables of `rings` ring
// pairs: the even and odd combinations of the vectors.
inline std::int64_t sampled_analysis_workspace(int rings)
{
    return 2 * kMaxVectors * std::int64_t{rings};
}

// Runs the jobs with the instruction set of the ring sums.
void sampled_analysis(const SampledAnalysisJob &job, double *workspace);
void sampled_synthesis(const SampledSynthesisJob &job);

// The per-instruction-set implementations.
void sampled_analysis_generic(const SampledAnalysisJob &job, double *workspace);
void sampled_analysis_avx2(const SampledAnalysisJob &job, double *workspace);
void sampled_analysis_avx512(const SampledAnalysisJob &job, double *workspace);
void sampled_synthesis_generic(const SampledSynthesisJob &job);
void sampled_synthesis_avx2(const SampledSynthesisJob &job);
void sampled_synthesis_avx512(const SampledSynthesisJob &job);

}  // namespace sphercoef::kernels

#endif
