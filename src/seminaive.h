/* Seminaive Legendre analysis and synthesis of one order.
 *
 * The DCT plans are executed with fftw_execute_r2r on arrays inside the
 * caller's scratch; make them with FFTW_UNALIGNED (or on arrays of the same
 * alignment as those passed here). */
#ifndef SPHERCOEF_SEMINAIVE_H
#define SPHERCOEF_SEMINAIVE_H

#include <fftw3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Legendre analysis of order m:
 *   result[l-m] = sum_j w_j * data[j] * P_l^m(cos theta_j),  l = m..bw-1,
 * through one DCT-II of the weighted data and dot products with the
 * cosine-series table of order m.  dctIIPlan: FFTW_REDFT10 of length 2bw,
 * executed from scratch[0..2bw-1] to scratch[2bw..4bw-1].  Reads one half of
 * weights (the first for even m, the second for odd m); 0 <= m <= bw-1. */
void SemiNaiveReduced(const double *data /* 2bw */, int bw, int m,
                      double *result /* bw-m */, double *scratch /* 4bw */,
                      const double *cosTable /* TableSize(m, bw) */,
                      const double *weights /* 4bw */, fftw_plan *dctIIPlan);

/* Legendre synthesis of order m:
 *   result[j] = sum_{l=m}^{bw-1} coeffs[l-m] * P_l^m(cos theta_j),  j < 2bw,
 * from the transposed cosine-series table of order m and one DCT-III.
 * dctIIIPlan: FFTW_REDFT01 of length 2bw, executed from scratch to result
 * (distinct arrays).  sinValues[j] = sin(theta_j), read for odd m only. */
void InvSemiNaiveReduced(const double *coeffs /* bw-m */, int bw, int m,
                         double *result /* 2bw */,
                         const double *transTable /* TableSize(m, bw) */,
                         const double *sinValues /* 2bw */, double *scratch /* 2bw */,
                         fftw_plan *dctIIIPlan);

#ifdef __cplusplus
}
#endif

#endif
