/*
 * Computes the sample points, recurrence coefficients and starting values of the normalized
 * Legendre functions, and sums a series of them. Both point routines take their angle from one
 * helper, so cosines and angles belong to the same grid. The series sum fills the sample points
 * first, then hands each coefficient and the result to the recurrence as it raises the degree.
 */
#include "primitive.h"

#include <algorithm>
#include <cmath>

#include "kernels/recurrence.hpp"

namespace {

using sphercoef::detail::kPiSamples;

// Sample angle i of n points: (2i+1)*pi' divided by 2n, in this order.
double sample_angle(int i, int n)
{
    return (2.0 * static_cast<double>(i) + 1.0) * kPiSamples / static_cast<double>(2 * n);
}

double quotient(int numerator, int denominator)
{
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

}  // namespace

extern "C" {

void vec_add(const double *a, const double *b, double *result, int n)
{
    for (int i = 0; i < n; ++i) result[i] = a[i] + b[i];
}

void vec_mul(double scalar, const double *source, double *result, int n)
{
    for (int i = 0; i < n; ++i) result[i] = scalar * source[i];
}

void vec_pt_mul(const double *a, const double *b, double *result, int n)
{
    for (int i = 0; i < n; ++i) result[i] = a[i] * b[i];
}

void ArcCosEvalPts(int n, double *angles)
{
    for (int i = 0; i < n; ++i) angles[i] = sample_angle(i, n);
}

void EvalPts(int n, double *points)
{
    for (int i = 0; i < n; ++i) points[i] = std::cos(sample_angle(i, n));
}

double L2_an(int m, int l)
{
    return std::sqrt(quotient(2 * l + 3, 2 * l + 1) * quotient(l - m + 1, l + m + 1)) *
           quotient(2 * l + 1, l - m + 1);
}

double L2_cn(int m, int l)
{
    // For l = 0, and so m = 0, the factor (l - m) / (l + m) below would be 0 / 0 and give NaN.
    if (l == 0) return 0.0;
    const double magnitude =
        std::sqrt(quotient(2 * l + 3, 2 * l - 1) * quotient(l - m + 1, l + m + 1) *
                  quotient(l - m, l + m)) *
        quotient(l + m, l - m + 1);
    return -magnitude;
}

double L2_cn_inv(int m, int l)
{
    const double dm = m;
    const double dl = l;
    // The two polynomials factor as (l + m)(l + m + 1) and (l - m)(l - m + 1); the second is zero
    // at l = m. For m = 0, l = 1 the result is -2 / sqrt(5), about -0.894.
    const double ratio = (dm * dm + 2.0 * dl * dm + dl * dl + dl + dm) /
                         (dm * dm - 2.0 * dl * dm + dl * dl + dl - dm);
    return -(1.0 + (1.0 - 2.0 * dm) / (dl + dm)) *
           std::sqrt(((2.0 * dl - 1.0) / (2.0 * dl + 3.0)) * ratio);
}

double L2_ancn(int m, int l)
{
    const double dm = m;
    const double dl = l;
    return std::sqrt((4.0 * dm * dm - 1.0) / (dl * dl - dm * dm) + 4.0);
}

void Pmm_L2(int m, const double *angles, int n, double *values)
{
    using namespace sphercoef::detail;
    const double factor = pmm_factor(m);
    for (int j = 0; j < n; ++j) {
        const ScaledDouble v = pmm_value(m, factor, angles[j]);
        values[j] = to_double(v.mantissa, v.exponent);
    }
}

void P_eval(int m, const double *coeffs, const double *angles, double *result,
            double *scratch, int bw)
{
    using namespace sphercoef::detail;
    const int n = 2 * bw;
    EvalPts(n, region(scratch, 6, n));
    Recurrence recurrence(m, angles, scratch, n, false);
    const double *curr = region(scratch, 1, n);
    for (int j = 0; j < n; ++j) result[j] = coeffs[0] * curr[j];
    // Degree l + 1 takes coeffs[l + 1 - m]; for m = bw - 1 the loop does not run and coeffs[0]
    // gives the only term.
    for (int l = m; l < bw - 1; ++l) {
        recurrence.step(coeffs[l + 1 - m], result);
        recurrence.advance();
    }
    recurrence.finish_sum(result);
}

}  // extern "C"
