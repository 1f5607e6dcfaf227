#include "primitive.h"

#include <algorithm>
#include <cmath>

#include "recurrence.hpp"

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
    double factor = std::sqrt(m + 0.5);
    if (m > 0) {
        for (double i = 0.0; i < m; i += 1.0) factor *= std::sqrt((-0.5 * i + m) / (m - i));
        factor *= std::pow(2.0, -0.5 * m);
        if (m % 2 == 1) factor = -factor;
    }
    for (int j = 0; j < n; ++j) values[j] = std::pow(std::sin(angles[j]), m) * factor;
}

void P_eval(int m, const double *coeffs, const double *angles, double *result,
            double *scratch, int bw)
{
    using namespace sphercoef::detail;
    const int n = 2 * bw;
    EvalPts(n, region(scratch, 6, n));
    recurrence_start(m, angles, scratch, n);
    const double *curr = region(scratch, 1, n);
    const double *next = region(scratch, 5, n);
    for (int j = 0; j < n; ++j) result[j] = coeffs[0] * curr[j];
    for (int l = m; l < bw - 1; ++l) {
        recurrence_step(m, l, scratch, n);
        const double c = coeffs[l + 1 - m];
        for (int j = 0; j < n; ++j) result[j] = c * next[j] + result[j];
        recurrence_advance(scratch, n);
    }
}

}  // extern "C"

namespace sphercoef::detail {

void recurrence_start(int m, const double *angles, double *regions, int n)
{
    std::fill_n(region(regions, 0, n), n, 0.0);
    if (m == 0)
        std::fill_n(region(regions, 1, n), n, kP00);
    else
        Pmm_L2(m, angles, n, region(regions, 1, n));
}

void recurrence_step(int m, int l, double *regions, int n)
{
    double *r[6];
    for (int i = 0; i < 6; ++i) r[i] = region(regions, i, n);
    const double *points = region(regions, 6, n);
    vec_mul(L2_cn(m, l), r[0], r[2], n);
    vec_pt_mul(r[1], points, r[3], n);
    vec_mul(L2_an(m, l), r[3], r[4], n);
    vec_add(r[4], r[2], r[5], n);
}

void recurrence_advance(double *regions, int n)
{
    std::copy_n(region(regions, 1, n), n, region(regions, 0, n));
    std::copy_n(region(regions, 5, n), n, region(regions, 1, n));
}

}  // namespace sphercoef::detail
