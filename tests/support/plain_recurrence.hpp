// The recurrence of P_l^m in plain doubles, operation for operation as the
// kit's generators and P_eval run it, from the kit's own starting value: the
// simple path that the kit must reproduce bit for bit at every point where
// these doubles never leave the normal range.
#ifndef SPHERCOEF_TESTS_PLAIN_RECURRENCE_HPP
#define SPHERCOEF_TESTS_PLAIN_RECURRENCE_HPP

#include <cfloat>
#include <cmath>
#include <vector>

#include "primitive.h"

namespace plain {

struct Column {
    std::vector<double> values;  // degrees m..bw-1
    double sum;                  // sum of coeffs[l - m] * values[l - m], P_eval's order
    bool normal;                 // no value, product or partial sum fell below DBL_MIN
};

// Normal, or an exact zero (a product with the zero below the first degree).
inline bool is_normal(double v) { return v == 0.0 || std::fabs(v) >= DBL_MIN; }

// Degrees m..bw-1 at the point with cosine x, from the starting value
// `start` (P_m^m there, which must be a normal double for the column to
// count as normal); coeffs: bw-m doubles.
inline Column column(int m, int bw, double x, double start, const std::vector<double> &coeffs)
{
    Column c{{start}, coeffs[0] * start, start != 0.0 && is_normal(start)};
    c.normal = c.normal && is_normal(c.sum);
    double before = 0.0;
    for (int l = m; l < bw - 1; ++l) {
        const double r2 = L2_cn(m, l) * before;
        const double r3 = c.values.back() * x;
        const double r4 = L2_an(m, l) * r3;
        const double next = r4 + r2;
        c.sum = coeffs[l + 1 - m] * next + c.sum;
        c.normal = c.normal && is_normal(r2) && is_normal(r3) && is_normal(r4) && is_normal(next) &&
                   is_normal(c.sum);
        before = c.values.back();
        c.values.push_back(next);
    }
    return c;
}

// The columns at the 2bw grid points of bw, each from the kit's P_m^m there.
inline std::vector<Column> grid_columns(int m, int bw, const std::vector<double> &coeffs)
{
    const int n = 2 * bw;
    std::vector<double> angles(n), points(n), start(n);
    ArcCosEvalPts(n, angles.data());
    EvalPts(n, points.data());
    Pmm_L2(m, angles.data(), n, start.data());
    std::vector<Column> columns;
    for (int j = 0; j < n; ++j) columns.push_back(column(m, bw, points[j], start[j], coeffs));
    return columns;
}

// Whether a column starts close to the subnormal range (below 1e-280).
inline bool starts_near_underflow(const Column &c) { return std::fabs(c.values[0]) < 1e-280; }

}  // namespace plain

#endif
