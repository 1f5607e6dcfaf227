// Sampled Legendre tables: every row of every order against the long-double
// reference, the starting rows, equatorial symmetry and orthonormality under
// the quadrature weights.
#include "pmls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "makeweights.h"
#include "primitive.h"
#include "plain_recurrence.hpp"
#include "reference.hpp"

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kP00 = 0.707106781186547;         // the kit's P_0^0
constexpr double kPiSamples = 3.14159265358979;    // the kit's pi of sample angles

class SampledTable : public ::testing::TestWithParam<int> {
protected:
    int bw = GetParam();
    int n = 2 * bw;

    // The table of order m, (bw-m) rows of 2bw.
    std::vector<double> table(int m) const
    {
        std::vector<double> t(static_cast<std::size_t>(bw - m) * n), scratch(16 * bw);
        PmlTableGen(bw, m, t.data(), scratch.data());
        return t;
    }
    const double *row(const std::vector<double> &t, int r) const { return t.data() + r * n; }
};

// Near the poles P_l^m is sensitive to the rounding of cos(theta_j) and the
// recurrence gathers rounding errors like l^2 ulps there, so the tolerance
// grows with the degree; the literal P_0^0 is 3.3 ulps from sqrt(1/2).
TEST_P(SampledTable, RowsMatchReferenceAtGridColatitudes)
{
    for (int m = 0; m < bw; ++m) {
        const std::vector<double> t = table(m);
        const std::vector<double> want = reference::sampled_table(bw, m);
        for (int r = 0; r < bw - m; ++r) {
            const int l = m + r;
            for (int j = 0; j < n; ++j) {
                const double expected = want[r * n + j];
                const double tolerance = (2 * (l + 1.0) * (l + 1.0) + 4) * kEps * std::fmax(1.0, std::fabs(expected));
                EXPECT_NEAR(row(t, r)[j], expected, tolerance)
                    << "m = " << m << ", l = " << l << ", j = " << j;
            }
        }
    }
}

// Row 0 is the literal P_0^0 for m = 0 and Pmm_L2 for m > 0; for m = bw-1 it
// is the only row (the table is allocated at one row).  Row 1 of order 0 is
// L2_an(0, 0) x_j P_0^0 with L2_an(0, 0) = sqrt(3).
TEST_P(SampledTable, StartingRows)
{
    std::vector<double> angles(n), points(n);
    ArcCosEvalPts(n, angles.data());
    EvalPts(n, points.data());
    for (int m = 0; m < bw; ++m) {
        SCOPED_TRACE("m = " + std::to_string(m));
        const std::vector<double> t = table(m);
        std::vector<double> start(n, kP00);
        if (m > 0) Pmm_L2(m, angles.data(), n, start.data());
        for (int j = 0; j < n; ++j) EXPECT_EQ(row(t, 0)[j], start[j]) << j;
        if (m == 0 && bw > 1) {
            for (int j = 0; j < n; ++j) EXPECT_EQ(row(t, 1)[j], std::sqrt(3.0) * (kP00 * points[j])) << j;
        }
    }
}

// Entry 2bw-1-j of the row of degree l is (-1)^(l+m) times entry j.  The
// sample angles use pi' = pi - 3.2e-15, so the grid is symmetric about pi'/2
// and a mirrored value moves by up to about (l+1)^2 (pi - pi') / 3.
TEST_P(SampledTable, RowsAreSymmetricAboutTheEquator)
{
    for (int m = 0; m < bw; ++m) {
        const std::vector<double> t = table(m);
        for (int r = 0; r < bw - m; ++r) {
            const double sign = (r % 2) ? -1.0 : 1.0;  // (-1)^(l+m) = (-1)^r
            const double tolerance = (m + r + 1.0) * (m + r + 1.0) * (M_PI - kPiSamples);
            for (int j = 0; j < bw; ++j) {
                EXPECT_NEAR(row(t, r)[n - 1 - j], sign * row(t, r)[j], tolerance)
                    << "m = " << m << ", l = " << m + r << ", j = " << j;
            }
        }
    }
}

// With the quadrature weights, sum_j w_j row(l)[j] row(l')[j] = delta(l, l').
TEST_P(SampledTable, RowsAreOrthonormalUnderTheWeights)
{
    std::vector<double> weights(4 * bw);
    makeweights(bw, weights.data());
    for (int m = 0; m < bw; ++m) {
        const std::vector<double> t = table(m);
        for (int r = 0; r < bw - m; ++r) {
            for (int s = 0; s <= r; ++s) {
                double sum = 0;
                for (int j = 0; j < n; ++j) sum += weights[j] * row(t, r)[j] * row(t, s)[j];
                EXPECT_NEAR(sum, r == s ? 1.0 : 0.0, 1e-14)
                    << "m = " << m << ", degrees " << m + r << ", " << m + s;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, SampledTable, ::testing::Values(1, 2, 3, 4, 7, 16, 33), reference::bw_name);

// ---- large bandwidths, one order at a time ----------------------------------

// Orders near bw/e, whose starting values sin^m underflow at the rows where
// P_l^m grows to O(1), and the last orders, of the two largest bandwidths:
// every row against the reference at the kit's double points.
TEST(SampledTableAtLargeBandwidths, RowsMatchReferencePerOrder)
{
    struct Case {
        int bw, m;
    };
    for (const Case c : {Case{2048, 700}, Case{2048, 753}, Case{2048, 2044}, Case{2048, 2047}, Case{2343, 861},
                         Case{2343, 2339}, Case{2343, 2342}}) {
        SCOPED_TRACE("bw = " + std::to_string(c.bw) + ", m = " + std::to_string(c.m));
        const int n = 2 * c.bw;
        std::vector<double> t(static_cast<std::size_t>(c.bw - c.m) * n), scratch(16 * c.bw);
        PmlTableGen(c.bw, c.m, t.data(), scratch.data());
        const auto columns = reference::plm_columns_at_kit_points(c.m, c.bw - 1, n);
        double worst = 0;
        for (int r = 0; r < c.bw - c.m; ++r) {
            for (int j = 0; j < n; ++j) {
                const double want = static_cast<double>(columns[j][r]);
                const double got = t[static_cast<std::size_t>(r) * n + j];
                const double error = std::fabs(got - want) / std::fmax(1.0, std::fabs(want));
                worst = std::isnan(error) ? error : std::fmax(worst, error);
            }
        }
        EXPECT_LE(worst, 1e-11);
    }
}

// Where plain doubles never leave the normal range on the way, the table
// holds exactly their values; bw 512 has points whose starting values lie
// just above the subnormal range at these orders, and points below it.
TEST(SampledTableAtLargeBandwidths, EqualsPlainDoublesWhereTheyStayNormal)
{
    constexpr int bw = 512, n = 2 * bw;
    for (int m : {140, 300, 511}) {
        SCOPED_TRACE("m = " + std::to_string(m));
        std::vector<double> t(static_cast<std::size_t>(bw - m) * n), scratch(16 * bw);
        PmlTableGen(bw, m, t.data(), scratch.data());
        const auto columns = plain::grid_columns(m, bw, std::vector<double>(bw - m, 0.0));
        int nearUnderflow = 0;
        for (int j = 0; j < n; ++j) {
            if (!columns[j].normal) continue;
            for (int r = 0; r < bw - m; ++r)
                ASSERT_EQ(t[static_cast<std::size_t>(r) * n + j], columns[j].values[r])
                    << "j = " << j << ", l = " << m + r;
            nearUnderflow += plain::starts_near_underflow(columns[j]);
        }
        EXPECT_GT(nearUnderflow, 0);
    }
}

}  // namespace
