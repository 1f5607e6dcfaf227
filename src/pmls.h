/* Sampled Legendre tables. */
#ifndef SPHERCOEF_PMLS_H
#define SPHERCOEF_PMLS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The sampled table of order m: row r (degree l = m+r, r < bw-m) holds
 * P_l^m(cos theta_j) at index r*2bw + j for the 2bw grid colatitudes
 * theta_j = (2j+1)*pi'/(4bw).  1 <= bw, 0 <= m <= bw-1. */
void PmlTableGen(int bw, int m, double *sampledTable /* (bw-m)*2bw */,
                 double *scratch /* 16bw */);

#ifdef __cplusplus
}
#endif

#endif
