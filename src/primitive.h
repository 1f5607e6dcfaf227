/* Sample points, recurrence coefficients, vector kernels and series evaluation
 * for the normalized associated Legendre functions P_l^m.
 *
 * P_l^m (0 <= m <= l) has unit square integral over -1 <= x <= 1 and carries
 * the sign factor (-1)^m.  Sample angles use pi' = 3.14159265358979. */
#ifndef SPHERCOEF_PRIMITIVE_H
#define SPHERCOEF_PRIMITIVE_H

#ifdef __cplusplus
extern "C" {
#endif

/* result[i] = a[i] + b[i], i < n.  result may be a or b. */
void vec_add(const double *a, const double *b, double *result /* n */, int n);

/* result[i] = scalar * source[i], i < n.  result may be source. */
void vec_mul(double scalar, const double *source, double *result /* n */, int n);

/* result[i] = a[i] * b[i], i < n.  result may be a or b. */
void vec_pt_mul(const double *a, const double *b, double *result /* n */, int n);

/* angles[i] = (2i+1)*pi'/(2n), i < n: the n Chebyshev angles. */
void ArcCosEvalPts(int n, double *angles /* n */);

/* points[i] = cos((2i+1)*pi'/(2n)), i < n, decreasing from near 1 to near -1. */
void EvalPts(int n, double *points /* n */);

/* Coefficient of x*P_l^m in P_{l+1}^m = an*x*P_l^m + cn*P_{l-1}^m; 0 <= m <= l. */
double L2_an(int m, int l);

/* Coefficient of P_{l-1}^m in the same recurrence; 0 for l = 0, -0.0 for l = m > 0. */
double L2_cn(int m, int l);

/* 1 / L2_cn(m, l), for l > m (not finite for l = m). */
double L2_cn_inv(int m, int l);

/* L2_an(m, l-1), computed from sqrt((4m^2-1)/(l^2-m^2) + 4); for l > m. */
double L2_ancn(int m, int l);

/* values[j] = P_m^m(cos angles[j]), j < n; m >= 0.  Reads angles, not cosines.
 * Right at every m: the factor of sin^m is formed with a binary exponent of
 * its own, and a value below the range of a double reads as its nearest
 * double (zero or subnormal). */
void Pmm_L2(int m, const double *angles /* n */, int n, double *values /* n */);

/* result[j] = sum_{l=m}^{bw-1} coeffs[l-m] * P_l^m(cos theta_j) at the 2bw grid
 * colatitudes theta_j = (2j+1)*pi'/(4bw); 0 <= m <= bw-1.  angles must hold
 * ArcCosEvalPts(2bw) and is read only for m > 0.  Where P_m^m lies below the
 * range of a double, the recurrence carries a binary exponent until its
 * values have grown into it. */
void P_eval(int m, const double *coeffs /* bw-m */, const double *angles /* 2bw */,
            double *result /* 2bw */, double *scratch /* 14bw */, int bw);

#ifdef __cplusplus
}
#endif

#endif
