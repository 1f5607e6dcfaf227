// The seminaive Legendre analysis and synthesis of all the vectors of one
// order that share its table (re/im parts of orders +m and -m), built on
// fused_dots.  Callers provide plans and workspace, so the kit's transforms
// and other callers with plans and threads of their own share them.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_KERNELS_LEGENDRE_ORDER_HPP
#define SPHERCOEF_KERNELS_LEGENDRE_ORDER_HPP

#include <fftw3.h>

#include "kernels/fused_dots.hpp"

namespace sphercoef::kernels {

// Analysis of nvec (2 or 4) rows of 2bw colatitude values of order m:
//   out[v][l-m] = sign[v] * sum_j W_j * (rowScale * rows[v][j]) * P_l^m(cos theta_j),
// l = m..bw-1, W the first half of weights for even m and the second for odd
// m.  Per row it is SemiNaiveReduced of rowScale * rows[v] (same weighting,
// DCT-II, normalization with p00 for the extra factor of coefficient 0),
// with the dot products of all rows fused.  sign[v] is +1 or -1.  The rows
// are only read and may lie anywhere but in the workspace.
struct OrderAnalysis {
    int bw;
    const double *weights;  // 4bw, as made by makeweights
    double rowScale;
    double p00;
    fftw_plan dctII;   // FFTW_REDFT10 of length 2bw, valid on weighted -> cosines
    double *weighted;  // 2bw
    double *cosines;   // 2bw
    double *split[kMaxVectors];  // bw each: the cosine coefficients of row v by parity

    void operator()(int m, const double *cosTable /* TableSize(m, bw) */, int nvec,
                    const double *const rows[] /* nvec x 2bw */, const double sign[],
                    double *const out[] /* nvec x (bw-m) */) const;
};

// Synthesis of nvec (2 or 4) coefficient vectors of order m:
//   rows[v][j] = sign[v] * rowScale * sum_{l=m}^{bw-1} coeffs[v][l-m] * P_l^m(cos theta_j),
// j < 2bw.  Per vector it is InvSemiNaiveReduced (same rescaling, DCT-III and
// sine factor for odd m) followed by the factor sign[v] * rowScale, with the
// dot products of all vectors fused.  The coefficients are only read.
struct OrderSynthesis {
    int bw;
    const double *sinValues;  // 2bw: sin(theta_j)
    double rowScale;
    fftw_plan dctIII;  // FFTW_REDFT01 of length 2bw, valid on cosines[v] -> rows[v]
    double *split[kMaxVectors];    // bw each: coefficients of vector v by parity
    double *cosines[kMaxVectors];  // 2bw each: the DCT-III inputs

    void operator()(int m, const double *transTable /* TableSize(m, bw) */, int nvec,
                    const double *const coeffs[] /* nvec x (bw-m) */, const double sign[],
                    double *const rows[] /* nvec x 2bw */) const;
};

// row[j] := (row[j] * sinValues[j]) * factor, or row[j] * factor when
// sinValues is null; j < n.  The last step of a synthesized row.
void finish_row(double *row, int n, const double *sinValues, double factor);

}  // namespace sphercoef::kernels

#endif
