/* Coefficient layout and the transforms of a whole sample grid: forward,
 * inverse, zonal, and the convolution with a zonal filter.
 *
 * Grid: sample (j, k) at j*2bw + k, colatitude theta_j = (2j+1)*pi/(4bw),
 * longitude phi_k = 2*pi*k/(2bw); real and imaginary parts in separate arrays.
 * Harmonics: Y_l^m = P_l^m(cos theta) e^{i m phi} / sqrt(2 pi) for m >= 0 and
 * Y_l^{-m} = (-1)^m conj(Y_l^m).
 * Coefficients: bw*bw slots, (m, l) at kordindex(m, l, bw).
 *
 * The plans are executed with FFTW's new-array functions on the arrays named
 * below; make them as the *_create helpers do, or with FFTW_UNALIGNED.  FFTW
 * also asks that a split-complex plan run on arrays whose imaginary parts lie
 * at the same distance from their real parts as in the arrays it was made
 * on: make the grid plans on the arrays they will run on (as the command
 * does), or on arrays laid out the same way. */
#ifndef SPHERCOEF_FST_SEMI_MEMO_H
#define SPHERCOEF_FST_SEMI_MEMO_H

#include <fftw3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Slot of the coefficient of order m and degree l, 0 <= |m| <= l < bw: orders
 * 0..bw-1 first, then -(bw-1)..-1, each order's degrees contiguous and
 * increasing. */
int kordindex(int m, int l, int bw);

/* The forward grid plan: the DFT of each of the 2bw rows of (inRe, inIm) along
 * its 2bw longitudes, frequency k of row j written at k*2bw + j of
 * (outRe, outIm).  Made with FFTW_ESTIMATE | flags; arrays untouched. */
fftw_plan fwdGridPlan_create(int bw, double *inRe, double *inIm, double *outRe,
                             double *outIm, unsigned flags);

/* The inverse grid plan: for each column j of a 2bw x 2bw Fourier grid, the DFT
 * over the row index, output element k written at j*2bw + k.  Made with
 * FFTW_ESTIMATE | flags; arrays untouched. */
fftw_plan invGridPlan_create(int bw, double *inRe, double *inIm, double *outRe,
                             double *outIm, unsigned flags);

/* Forward spherical transform: the bw*bw coefficients of the samples.
 * bw >= 1, 0 <= cutoff <= bw.  Orders with |m| < cutoff use the seminaive
 * analysis, the others the naive one; PmlTable must be built for the same bw
 * and cutoff (cospmls.h), weights by makeweights(bw).
 * realData != 0 declares the samples real: negative orders are then filled
 * by c(l, -m) = (-1)^m conj(c(l, m)).  scratch must not overlap the other
 * arrays.  fwdGridPlan is executed on (gridRe, gridIm, scratch,
 * scratch + 4bw^2); dctIIPlan (FFTW_REDFT10, length 2bw) on scratch sub-arrays
 * at offsets 8bw^2 + 3bw and 8bw^2 + 5bw.  gridRe, gridIm, weights and the
 * tables are left unchanged. */
void FST_semi_memo(const double *gridRe /* (2bw)^2 */, const double *gridIm /* (2bw)^2 */,
                   double *coefRe /* bw^2 */, double *coefIm /* bw^2 */, int bw,
                   double **PmlTable, double *scratch /* 8bw^2 + 7bw */, int realData,
                   int cutoff, fftw_plan *dctIIPlan, fftw_plan *fwdGridPlan,
                   const double *weights /* 4bw */);

/* Inverse spherical transform: the samples of the band-limited function with
 * coefficients (coefRe, coefIm).  bw >= 1, 0 <= cutoff <= bw.  transPmlTable:
 * a transposed table set for the same bw and cutoff.  realData != 0: the samples are real, negative orders
 * are not read.  dctIIIPlan: FFTW_REDFT01 of length 2bw, executed between
 * scratch sub-arrays at even offsets; invGridPlan as made by
 * invGridPlan_create, executed on (scratch + 4bw^2, scratch, gridIm, gridRe). */
void InvFST_semi_memo(const double *coefRe /* bw^2 */, const double *coefIm /* bw^2 */,
                      double *gridRe /* (2bw)^2 */, double *gridIm /* (2bw)^2 */, int bw,
                      double **transPmlTable, double *scratch /* 8bw^2 + 10bw */,
                      int realData, int cutoff, fftw_plan *dctIIIPlan,
                      fftw_plan *invGridPlan);

/* Zonal transform: z_l = c(l, 0), l < bw, from row sums instead of a Fourier
 * transform.  cosTable: the cosine-series table of order 0 (entry 0 of a
 * forward table set with cutoff >= 1).  realData != 0: zonalIm is set to 0
 * and gridIm does not influence the result (it is still read).  dctIIPlan
 * as for FST_semi_memo; weights by makeweights(bw). */
void FZT_semi_memo(const double *gridRe /* (2bw)^2 */, const double *gridIm /* (2bw)^2 */,
                   double *zonalRe /* bw */, double *zonalIm /* bw */, int bw,
                   const double *cosTable, double *scratch /* 8bw */, int realData,
                   fftw_plan *dctIIPlan, const double *weights /* 4bw */);

/* prod(l, m) = sqrt(4 pi / (2l+1)) * z_l * c(l, m) for every slot.  The
 * products must not overlap the inputs. */
void TransMult(const double *coefRe /* bw^2 */, const double *coefIm /* bw^2 */,
               const double *zonalRe /* bw */, const double *zonalIm /* bw */,
               double *prodRe /* bw^2 */, double *prodIm /* bw^2 */, int bw);

/* Samples of the convolution of a real signal with a real zonal filter,
 * both given as samples; only filterRe influences the result.  Builds and
 * releases its own weights, table sets (inside scratch) and plans.  scratch:
 * 2T + 12bw^2 + 12bw doubles, T = Reduced_SpharmonicTableSize(bw, bw).  When an
 * allocation fails it returns without writing outRe and outIm. */
void Conv2Sphere_semi_memo(const double *signalRe /* (2bw)^2 */,
                           const double *signalIm /* (2bw)^2 */,
                           const double *filterRe /* (2bw)^2 */,
                           const double *filterIm /* (2bw)^2 */,
                           double *outRe /* (2bw)^2 */, double *outIm /* (2bw)^2 */, int bw,
                           double *scratch);

#ifdef __cplusplus
}
#endif

#endif
