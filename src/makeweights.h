/* Quadrature weights of the 2bw colatitudes of the sample grid. */
#ifndef SPHERCOEF_MAKEWEIGHTS_H
#define SPHERCOEF_MAKEWEIGHTS_H

#ifdef __cplusplus
extern "C" {
#endif

/* weights[j] = w_j, the weight of theta_j = (2j+1)*pi/(4bw), j < 2bw, then
 * weights[2bw+j] = w_j * sin(theta_j).  sum_j w_j g(theta_j) integrates
 * g(theta) sin(theta) over [0, pi] exactly for cosine polynomials g of degree
 * below 2bw.  Writes nothing for bw <= 0. */
void makeweights(int bw, double *weights /* 4bw */);

#ifdef __cplusplus
}
#endif

#endif
