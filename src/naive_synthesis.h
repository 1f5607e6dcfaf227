/* Naive Legendre analysis and synthesis of one order, as direct sums over the
 * sampled table of that order (pmls.h). */
#ifndef SPHERCOEF_NAIVE_SYNTHESIS_H
#define SPHERCOEF_NAIVE_SYNTHESIS_H

#ifdef __cplusplus
extern "C" {
#endif

/* result[l-m] = sum_j weights[j] * data[j] * P_l^m(cos theta_j), l = m..bw-1,
 * 0 <= m <= bw-1.  Reads only weights[0..2bw-1], for even and odd m alike. */
void Naive_AnalysisX(const double *data /* 2bw */, int bw, int m,
                     const double *weights /* 4bw */, double *result /* bw-m */,
                     const double *sampledTable /* (bw-m)*2bw */,
                     double *scratch /* 2bw */);

/* result[j] = sum_{l=m}^{bw-1} coeffs[l-m] * P_l^m(cos theta_j), j < 2bw,
 * 0 <= m <= bw-1.
 * A coefficient equal to zero (either sign) skips its row; a NaN does not. */
void Naive_SynthesizeX(const double *coeffs /* bw-m */, int bw, int m,
                       double *result /* 2bw */,
                       const double *sampledTable /* (bw-m)*2bw */);

#ifdef __cplusplus
}
#endif

#endif
