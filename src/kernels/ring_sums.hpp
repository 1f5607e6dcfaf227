// The sums over the rings of a grid of one order's Legendre functions,
// computed by their recurrence in the degree as the sums go: the inner loops
// of the engine's Legendre step on the fly.  Rings j and 2bw-1-j lie at x and
// -x, and P_l^m(-x) = (-1)^{l+m} P_l^m(x), so a ring pair shares one
// recurrence: the analysis sums the even and odd combinations of its two
// rings, the synthesis gives both rings from the sums over even and odd
// l + m.  The rings of a pair are the lanes of SIMD vectors, several vectors
// a block; up to kMaxBatchVectors vectors of samples or coefficients (the
// four of each of several fields) share a call, and each vector's result is
// the same to the bit whichever others share it.  The recurrence runs once
// for all of them (the analysis' of a call with a NaN or an infinity among
// its values: once for each field's).
//
// The recurrence runs on Q_l = P_l^m / sigma_l, scaled so that it needs no
// factor for its older term:
//   Q_m = P_m^m,  Q_{m+1} = A_m x Q_m,  Q_{l+1} = A_l x Q_l - Q_{l-1}.
// Where P_m^m = f_m sin^m(theta) lies below 2^kLiveFloor, a lane holds a
// mantissa and a binary exponent of its own, renormalised by exact powers of
// two; it joins the sums once its value reaches 2^kLiveFloor (before, it is
// far too small to change a sum of values of order one), and a block whose
// lanes are all still below that only runs the recurrence.
//
// Non-finite values: every output of a vector depends on each of its inputs
// (the functions vanish at no ring), and a NaN or an infinity among a
// vector's inputs makes all its outputs NaN or infinite, never another
// vector's.  Where the sums left a block out, a vector with such a value
// there (analysis) or anywhere among its coefficients (synthesis) gets a NaN
// in each output that came out finite; the checks look at the blocks that
// start below 2^kLiveFloor alone.
//
// Vectorised for AVX2 and AVX-512 with a portable fallback, chosen at run
// time among the instruction sets of the fused dots (fused_dots.hpp).  The
// instruction sets group the lanes differently and so add in other orders:
// their results agree to rounding, not to the bit.  Each call depends only
// on its arguments, never on what ran before.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_KERNELS_RING_SUMS_HPP
#define SPHERCOEF_KERNELS_RING_SUMS_HPP

#include <cstdint>

#include "kernels/fused_dots.hpp"

namespace sphercoef::kernels {

// The ring pairs of every job are padded with zeros to a multiple of this,
// a multiple of the block of every instruction set.
inline constexpr int kRingPadding = 32;

// A lane joins the sums once its value reaches 2^kLiveFloor: the functions
// reach values of order one, and the up to 2bw terms of a sum below that
// change it by less than 2^-113 of such a value up to bw 16384, 2^-60 of
// its rounding.  (Near the poles at large
// m, where the functions grow from far below to order one, this skips the
// degrees that cannot matter: 20-30% of the sums at bw 512 and 1024 against
// joining at the bottom of the double range.)
inline constexpr int kLiveFloor = -128;

// The degrees of one run of the analysis of one field's vectors over all
// blocks (its per-lane sums, kAnalysisRunDegrees x nvec x W doubles, held in
// the cache).  A multiple of the recurrence's checks for renormalising: a
// run that ends there renormalises where one that went on would, so results
// do not depend on the runs.  (Shorter runs, whose sums then stay in the
// first-level cache, measured no faster: the state of every block is loaded
// and stored once a run.)
inline constexpr int kAnalysisRunDegrees = 64;

// The analysis of more vectors records the values of a run of degrees (up
// to kAnalysisLongestPanelRun, per instruction set) at a panel of
// kAnalysisPanelRings ring pairs at a time, then multiplies them by every
// vector's terms: panel and run sized so that a run's values and the terms
// of a tile of vectors stay in the first-level cache (bench_speed --kernels'
// RingAnalysis).  The panel is a multiple of every instruction set's block.
inline constexpr int kAnalysisPanelRings = 384;
inline constexpr int kAnalysisLongestPanelRun = 24;

// Doubles between two degrees of a panel's recorded run for `rings` ring
// pairs: a cache line more than the panel's pairs (all of them in a panel
// of a small grid), so that the degrees of a tile fall in different sets of
// the cache.
inline int analysis_panel_stride(int rings)
{
    return (rings < kAnalysisPanelRings ? rings : kAnalysisPanelRings) + 8;
}

// The ring pairs of a grid, `count` of them (a multiple of kRingPadding;
// padding pairs have x = 0, log2 sin = 0): per pair the cosine x of the
// northern ring's colatitude and log2 of its sine, split in a double and the
// rest (hi + lo, to about 2^-100 of the value).
struct RingPoints {
    int count;
    const double *x;          // count
    const double *log2SinHi;  // count
    const double *log2SinLo;  // count
};

// The recurrence of order m up to degree m + degrees - 1: Q_m = pmmFactor
// sin^m(theta) (pmmFactor = P_m^m / sin^m, sign included), and
// factor[i] = A_{m+i}, i < degrees (the last one unused); the functions are
// P_{m+i}^m = scale[i] Q_{m+i}.
struct RingRecurrence {
    int m;
    int degrees;
    double pmmFactor;
    const double *factor;  // degrees
    const double *scale;   // degrees
};

// For the ring pairs j < rows (rows <= rings.count) of rows of samples
// `north` (north[v][j], ascending) and `south` (south[v][-j], descending
// from the last value of a row) weighted by the same (weights north[j] and
// south[-j]): with n_j and s_j the weighted values of the pair,
// out[v][i] = sign[v] times the sum over j of P_{m+i}^m(x_j) times n_j + s_j
// for even i and n_j - s_j for odd i, i < degrees, v < nvec.
struct RingAnalysisJob {
    RingPoints rings;
    RingRecurrence order;
    int nvec;  // even, 2 to kMaxBatchVectors
    int rows;
    const double *north[kMaxBatchVectors];
    const double *south[kMaxBatchVectors];
    const double *northWeight;
    const double *southWeight;
    double sign[kMaxBatchVectors];
    double *out[kMaxBatchVectors];  // degrees each
};

// For each ring pair j < rows (rows <= rings.count), with
//   E = sum over even i of coef[v][i] Q_{m+i}(x_j),  O = the same over odd i,
// north[v][j] = scale[v] (E + O) and south[v][-j] = scale[v] (E - O):
// south points at the last value of its row, which it fills backwards.
// With streamRows, the rows are written past the caches (where whole
// vectors of them start on their boundary): for a caller that writes far
// more rows than the caches hold before it reads them.
struct RingSynthesisJob {
    RingPoints rings;
    RingRecurrence order;
    int nvec;  // even, 2 to kMaxBatchVectors
    int rows;
    const double *coef[kMaxBatchVectors];  // degrees each
    double scale[kMaxBatchVectors];
    double *north[kMaxBatchVectors];  // rows each, ascending
    double *south[kMaxBatchVectors];  // rows each, descending from south[v][0]
    bool streamRows = false;
};

// Doubles of the workspace of ring_analysis for `rings` ring pairs and up to
// `nvec` vectors: the even and odd combinations of the vectors at the ring
// pairs, the state of the recurrence of every block between runs of
// degrees, the per-lane sums of one run and the recorded values of a run of
// a panel.
std::int64_t ring_analysis_workspace(int rings, int nvec);

// The instruction set the ring sums use: the widest supported one unless a
// test or benchmark selected another.
Isa ring_sums_isa();

// Makes the ring sums use `isa` (which must be supported) and returns the
// previous choice.  For tests and benchmarks; not to be called while a
// transform runs on another thread.
Isa select_ring_sums_isa(Isa isa);

// Runs the jobs with the selected instruction set (ring_sums_isa()).
void ring_analysis(const RingAnalysisJob &job, double *workspace);
void ring_synthesis(const RingSynthesisJob &job);

// The per-instruction-set implementations.
void ring_analysis_generic(const RingAnalysisJob &job, double *workspace);
void ring_analysis_avx2(const RingAnalysisJob &job, double *workspace);
void ring_analysis_avx512(const RingAnalysisJob &job, double *workspace);
void ring_synthesis_generic(const RingSynthesisJob &job);
void ring_synthesis_avx2(const RingSynthesisJob &job);
void ring_synthesis_avx512(const RingSynthesisJob &job);

}  // namespace sphercoef::kernels

#endif
