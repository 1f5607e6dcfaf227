// Sample points, recurrence coefficients, starting values, vector kernels and
// the series evaluator, checked against closed forms and the long-double
// reference of tests/fixtures.
#include "primitive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plain_recurrence.hpp"
#include "reference.hpp"

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kP00 = 0.707106781186547;         // the kit's P_0^0
constexpr double kPiSamples = 3.14159265358979;    // the kit's pi of sample angles

// |got - want| relative to |want| (absolute below 1).
long double relative_error(long double got, long double want)
{
    return std::fabs(got - want) / std::fmax(1.0L, std::fabs(want));
}

// ---- vector kernels ----------------------------------------------------

constexpr double kScalar = -2.75;

struct Kernel {
    const char *name;
    // Runs the kernel on inputs a (and b where it has a second input).
    void (*run)(const double *a, const double *b, double *result, int n);
    double (*formula)(double a, double b);
    bool has_second_input;
};

const Kernel kKernels[] = {
    {"vec_add", [](const double *a, const double *b, double *r, int n) { vec_add(a, b, r, n); },
     [](double a, double b) { return a + b; }, true},
    {"vec_mul", [](const double *a, const double *, double *r, int n) { vec_mul(kScalar, a, r, n); },
     [](double a, double) { return kScalar * a; }, false},
    {"vec_pt_mul", [](const double *a, const double *b, double *r, int n) { vec_pt_mul(a, b, r, n); },
     [](double a, double b) { return a * b; }, true},
};

enum class Alias { None, ResultIsA, ResultIsB };

TEST(VectorKernels, ElementwiseFormulaAlsoWhenResultAliasesAnInput)
{
    for (const Kernel &kernel : kKernels) {
        for (Alias alias : {Alias::None, Alias::ResultIsA, Alias::ResultIsB}) {
            if (alias == Alias::ResultIsB && !kernel.has_second_input) continue;
            for (int n : {1, 2, 7, 64}) {
                SCOPED_TRACE(std::string(kernel.name) + " alias " + std::to_string(int(alias)) +
                             " n " + std::to_string(n));
                std::vector<double> a = reference::random_values(n, 11 + n);
                std::vector<double> b = reference::random_values(n, 23 + n);
                std::vector<double> want(n);
                for (int i = 0; i < n; ++i) want[i] = kernel.formula(a[i], b[i]);
                std::vector<double> separate(n);
                double *result = alias == Alias::ResultIsA   ? a.data()
                                 : alias == Alias::ResultIsB ? b.data()
                                                             : separate.data();
                kernel.run(a.data(), b.data(), result, n);
                for (int i = 0; i < n; ++i) EXPECT_EQ(result[i], want[i]) << "i = " << i;
            }
        }
    }
}

// Every array function of the unit writes nothing for n <= 0.
TEST(ArrayFunctions, WriteNothingForNonPositiveLength)
{
    constexpr double kGuard = -12345.5;
    const double in_a[1] = {1.25}, in_b[1] = {0.5};
    struct Case {
        const char *name;
        void (*run)(const double *a, const double *b, double *out, int n);
    };
    const Case cases[] = {
        {"vec_add", [](const double *a, const double *b, double *o, int n) { vec_add(a, b, o, n); }},
        {"vec_mul", [](const double *a, const double *, double *o, int n) { vec_mul(3.0, a, o, n); }},
        {"vec_pt_mul", [](const double *a, const double *b, double *o, int n) { vec_pt_mul(a, b, o, n); }},
        {"ArcCosEvalPts", [](const double *, const double *, double *o, int n) { ArcCosEvalPts(n, o); }},
        {"EvalPts", [](const double *, const double *, double *o, int n) { EvalPts(n, o); }},
        {"Pmm_L2 m=0", [](const double *a, const double *, double *o, int n) { Pmm_L2(0, a, n, o); }},
        {"Pmm_L2 m=3", [](const double *a, const double *, double *o, int n) { Pmm_L2(3, a, n, o); }},
    };
    for (const Case &c : cases) {
        for (int n : {0, -1}) {
            SCOPED_TRACE(std::string(c.name) + " n " + std::to_string(n));
            double out[1] = {kGuard};
            c.run(in_a, in_b, out, n);
            EXPECT_EQ(out[0], kGuard);
        }
    }
}

// ---- sample angles and points --------------------------------------------

class SamplePoints : public ::testing::TestWithParam<int> {};

TEST_P(SamplePoints, AnglesUseTheKitsPiAndPointsAreTheirCosines)
{
    const int n = GetParam();
    std::vector<double> angles(n), points(n);
    ArcCosEvalPts(n, angles.data());
    EvalPts(n, points.data());
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("i = " + std::to_string(i));
        // The order of operations is part of the contract: (2i+1)*pi' first,
        // then the division by 2n.
        const double exact_order = (2.0 * i + 1.0) * kPiSamples / static_cast<double>(2 * n);
        EXPECT_EQ(angles[i], exact_order);
        // Independently: within half an ulp or so of (2i+1) pi'/(2n), which
        // is several ulps away from the angle with the true pi.
        const long double want = (2.0L * i + 1) * reference::kPiSamples / (2.0L * n);
        EXPECT_LE(std::fabs(angles[i] - want), 0.75L * kEps * want);
        EXPECT_EQ(points[i], std::cos(angles[i]));
        EXPECT_NEAR(points[i], static_cast<double>(std::cos(want)), 2 * kEps);
        if (i > 0) {
            EXPECT_LT(points[i], points[i - 1]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, SamplePoints, ::testing::Values(1, 2, 4, 8, 33, 64),
                         [](const ::testing::TestParamInfo<int> &info) { return "length" + std::to_string(info.param); });

TEST(SamplePoints, FourAnglesAreOddEighthsOfPiPrime)
{
    double angles[4], points[4];
    ArcCosEvalPts(4, angles);
    EvalPts(4, points);
    for (int i = 0; i < 4; ++i) {
        const long double want = (2 * i + 1) * reference::kPiSamples / 8;
        EXPECT_NEAR(angles[i], static_cast<double>(want), 4.5e-16) << i;
        EXPECT_NEAR(points[i], static_cast<double>(std::cos(want)), 2.5e-16) << i;
    }
    // pi' differs from pi by 3.2e-15: the last angle shows it.
    EXPECT_GT(std::fabs(angles[3] - 7 * M_PI / 8), 2e-15);
}

// ---- recurrence coefficients ---------------------------------------------

TEST(RecurrenceCoefficients, SpecialValues)
{
    EXPECT_EQ(L2_cn(0, 0), 0.0);
    EXPECT_FALSE(std::signbit(L2_cn(0, 0)));
    for (int m = 1; m <= 20; ++m) {
        SCOPED_TRACE("m = " + std::to_string(m));
        EXPECT_EQ(L2_cn(m, m), 0.0);
        EXPECT_TRUE(std::signbit(L2_cn(m, m)));
    }
    EXPECT_EQ(L2_an(0, 0), std::sqrt(3.0));
    for (int m = 0; m <= 10; ++m) EXPECT_FALSE(std::isfinite(L2_cn_inv(m, m))) << "m = " << m;
}

// Closed forms of the normalized recurrence
//   P_{l+1}^m = an x P_l^m + cn P_{l-1}^m,
//   an = sqrt((2l+1)(2l+3) / ((l+1-m)(l+1+m))),
//   cn = -sqrt((2l+3)(l-m)(l+m) / ((2l-1)(l+1-m)(l+1+m))),
// and the identities 1/cn = L2_cn_inv, an(m, l-1) = L2_ancn(m, l).
TEST(RecurrenceCoefficients, MatchClosedFormsAndIdentities)
{
    for (int m = 0; m <= 40; ++m) {
        for (int l = m; l <= m + 60; ++l) {
            SCOPED_TRACE("m = " + std::to_string(m) + ", l = " + std::to_string(l));
            const long double L = l, M = m;
            const long double an = std::sqrt((2 * L + 1) * (2 * L + 3) / ((L + 1 - M) * (L + 1 + M)));
            EXPECT_LE(relative_error(L2_an(m, l), an), 4 * kEps);
            if (l == 0) continue;
            const long double cn =
                -std::sqrt((2 * L + 3) * (L - M) * (L + M) / ((2 * L - 1) * (L + 1 - M) * (L + 1 + M)));
            EXPECT_LE(relative_error(L2_cn(m, l), cn), 4 * kEps);
            if (l == m) continue;
            EXPECT_NEAR(L2_cn_inv(m, l) * L2_cn(m, l), 1.0, 16 * kEps);
            EXPECT_LE(relative_error(L2_ancn(m, l), L2_an(m, l - 1)), 8 * kEps);
        }
    }
}

// ---- starting values ----------------------------------------------------

// Angles of a few grids plus some off-grid ones, all in (0, pi).
std::vector<double> test_angles()
{
    std::vector<double> angles = {1e-3, 0.3, 1.0, M_PI / 2, 2.9, M_PI - 1e-3};
    for (int n : {8, 66}) {
        std::vector<double> grid(n);
        ArcCosEvalPts(n, grid.data());
        angles.insert(angles.end(), grid.begin(), grid.end());
    }
    return angles;
}

// (-1)^m sqrt((2m+1)/2 (2m)!) / (2^m m!), the factor of sin^m in P_m^m.
long double pmm_factor(int m)
{
    long double f = std::sqrt((2.0L * m + 1) / 2);
    for (int k = 1; k <= m; ++k) f *= std::sqrt((2.0L * k - 1) * (2.0L * k)) / (2.0L * k);
    return m % 2 ? -f : f;
}

TEST(StartingValues, OrderZeroIsSqrtHalfAtFullPrecision)
{
    const std::vector<double> angles = test_angles();
    std::vector<double> values(angles.size());
    Pmm_L2(0, angles.data(), static_cast<int>(angles.size()), values.data());
    for (double v : values) {
        EXPECT_EQ(v, std::sqrt(0.5));
        EXPECT_NE(v, kP00);
    }
}

TEST(StartingValues, LowOrdersMatchTheirClosedForms)
{
    struct Case {
        int m;
        long double (*closed_form)(long double s);
    };
    const Case cases[] = {
        {1, [](long double s) { return -std::sqrt(3.0L) / 2 * s; }},
        {2, [](long double s) { return std::sqrt(15.0L) / 4 * s * s; }},
        {3, [](long double s) { return -std::sqrt(70.0L) / 8 * s * s * s; }},
    };
    const std::vector<double> angles = test_angles();
    const int n = static_cast<int>(angles.size());
    for (const Case &c : cases) {
        std::vector<double> values(n);
        Pmm_L2(c.m, angles.data(), n, values.data());
        for (int j = 0; j < n; ++j) {
            SCOPED_TRACE("m = " + std::to_string(c.m) + ", theta = " + std::to_string(angles[j]));
            EXPECT_LE(relative_error(values[j], c.closed_form(std::sin((long double)angles[j]))), 8 * kEps);
        }
    }
}

// The general closed form and the long-double reference (a product of
// per-degree factors) agree with Pmm_L2 up to a few ulps per order.
TEST(StartingValues, MatchesClosedFormAndReferenceUpToHighOrders)
{
    const std::vector<double> angles = test_angles();
    const int n = static_cast<int>(angles.size());
    for (int m = 0; m <= 80; ++m) {
        std::vector<double> values(n);
        Pmm_L2(m, angles.data(), n, values.data());
        const long double tolerance = (8 + 2 * m) * kEps;
        for (int j = 0; j < n; ++j) {
            SCOPED_TRACE("m = " + std::to_string(m) + ", theta = " + std::to_string(angles[j]));
            const long double s = std::sin((long double)angles[j]);
            const long double closed = pmm_factor(m) * std::pow(s, m);
            const long double ref = reference::plm(m, m, angles[j]);
            const long double scale = std::fmax(std::fabs(closed), std::numeric_limits<double>::min());
            EXPECT_LE(std::fabs(values[j] - closed) / scale, tolerance);
            EXPECT_LE(std::fabs(values[j] - ref) / scale, tolerance);
            if (m % 2 == 1) {
                EXPECT_LT(values[j], 0.0);
            }
        }
    }
}

// Past m = 2044, where the running product of the factor of sin^m passes the
// double range, and past the largest bandwidth served: P_m^m is finite, right
// where it is a normal double, and the nearest double (zero or subnormal, up
// to rounding) where it lies below.  The angles are the grid colatitudes of
// bw 2343 and pi/2.
TEST(StartingValues, RightPastTheRangeOfTheRunningProduct)
{
    std::vector<double> angles = reference::kit_angles(2 * 2343);
    angles.push_back(M_PI / 2);
    const int n = static_cast<int>(angles.size());
    for (int m : {1500, 2043, 2044, 2047, 2339, 2342, 3000}) {
        std::vector<double> values(n);
        Pmm_L2(m, angles.data(), n, values.data());
        const long double tolerance = (8 + 2 * m) * kEps;
        const long double factor = pmm_factor(m);
        for (int j = 0; j < n; ++j) {
            SCOPED_TRACE("m = " + std::to_string(m) + ", theta = " + std::to_string(angles[j]));
            ASSERT_TRUE(std::isfinite(values[j]));
            const long double want = factor * std::pow(static_cast<long double>(std::sin(angles[j])), m);
            const long double error = std::fabs(values[j] - want);
            if (std::fabs(want) >= std::numeric_limits<double>::min())
                EXPECT_LE(error / std::fabs(want), tolerance);
            else
                EXPECT_LE(error, tolerance * std::fabs(want) + std::numeric_limits<double>::denorm_min());
        }
    }
}

// ---- the recurrence -----------------------------------------------------

// Runs the three-term recurrence with the kit's coefficients from
// P_m^m = Pmm_L2 and P_{m-1}^m = 0 at the 2bw grid angles of bw = 64, and
// compares every degree with the long-double reference evaluated at the same
// double cosines and sines (near the poles P_l^m is too sensitive to the
// rounding of x for a comparison at the exact angle to see the recurrence).
// Near x = +-1 the rounding errors of the recurrence add up like l^2 ulps.
TEST(Recurrence, ReproducesReferenceLegendreFunctions)
{
    constexpr int bw = 64, n = 2 * bw;
    std::vector<double> angles(n), points(n);
    ArcCosEvalPts(n, angles.data());
    EvalPts(n, points.data());
    for (int m = 0; m < bw; ++m) {
        std::vector<double> prev(n, 0.0), curr(n);
        Pmm_L2(m, angles.data(), n, curr.data());
        std::vector<std::vector<long double>> want(n);
        for (int j = 0; j < n; ++j) want[j] = reference::plm_column_at(m, bw - 1, points[j], std::sin(angles[j]));
        for (int l = m;; ++l) {
            SCOPED_TRACE("m = " + std::to_string(m) + ", l = " + std::to_string(l));
            for (int j = 0; j < n; ++j) EXPECT_LE(relative_error(curr[j], want[j][l - m]), (l + 1.0) * (l + 1.0) * kEps) << j;
            if (l == bw - 1) break;
            std::vector<double> next(n);
            for (int j = 0; j < n; ++j) next[j] = L2_an(m, l) * points[j] * curr[j] + L2_cn(m, l) * prev[j];
            prev.swap(curr);
            curr.swap(next);
        }
        if (m + 1 < bw) {
            // The first step is P_{m+1}^m = sqrt(2m+3) x P_m^m.
            EXPECT_LE(relative_error(L2_an(m, m), std::sqrt(2.0L * m + 3)), 4 * kEps);
        }
    }
}

// ---- series evaluation ----------------------------------------------------

class SeriesEvaluation : public ::testing::TestWithParam<int> {
protected:
    int bw = GetParam();
    int n = 2 * bw;
    std::vector<double> angles = grid_angles();
    std::vector<double> scratch = std::vector<double>(14 * bw);

    std::vector<double> grid_angles() const
    {
        std::vector<double> a(n);
        ArcCosEvalPts(n, a.data());
        return a;
    }
    std::vector<double> evaluate(int m, const std::vector<double> &coeffs, const std::vector<double> &at)
    {
        std::vector<double> result(n);
        P_eval(m, coeffs.data(), at.data(), result.data(), scratch.data(), bw);
        return result;
    }
    std::vector<double> pmm(int m) const
    {
        std::vector<double> values(n);
        Pmm_L2(m, angles.data(), n, values.data());
        return values;
    }
};

// coeffs = (1, 0, ..., 0) gives P_m^m: the literal P_0^0 for m = 0 (which
// reads no angle: they are NaN here), Pmm_L2 for m > 0.
TEST_P(SeriesEvaluation, UnitCoefficientGivesPmm)
{
    for (int m = 0; m < bw; ++m) {
        SCOPED_TRACE("m = " + std::to_string(m));
        std::vector<double> unit(bw - m, 0.0);
        unit[0] = 1.0;
        if (m == 0) {
            const std::vector<double> poisoned(n, kNaN);
            for (double v : evaluate(0, unit, poisoned)) EXPECT_EQ(v, kP00);
            continue;
        }
        const std::vector<double> result = evaluate(m, unit, angles);
        const std::vector<double> want = pmm(m);
        for (int j = 0; j < n; ++j) {
            EXPECT_EQ(result[j], want[j]) << j;
            EXPECT_LE(relative_error(result[j], reference::plm(m, m, reference::grid_theta(j, bw))), 1e-13);
        }
    }
}

TEST_P(SeriesEvaluation, RandomSeriesMatchesLongDoubleDirectSum)
{
    for (int m = 0; m < bw; ++m) {
        SCOPED_TRACE("m = " + std::to_string(m));
        const std::vector<double> coeffs = reference::random_values(bw - m, 100 * bw + m);
        const std::vector<double> result = evaluate(m, coeffs, angles);
        for (int j = 0; j < n; ++j) {
            const std::vector<long double> p = reference::plm_column(m, bw - 1, reference::grid_theta(j, bw));
            long double want = 0;
            for (int i = 0; i < bw - m; ++i) want += coeffs[i] * p[i];
            EXPECT_LE(relative_error(result[j], want), 1e-13) << j;
        }
    }
}

// For the last order the series has one term.
TEST_P(SeriesEvaluation, LastOrderIsScaledPmm)
{
    const int m = bw - 1;
    const std::vector<double> coeffs = {-1.625};
    const std::vector<double> result = evaluate(m, coeffs, angles);
    const std::vector<double> start = m == 0 ? std::vector<double>(n, kP00) : pmm(m);
    for (int j = 0; j < n; ++j) EXPECT_EQ(result[j], coeffs[0] * start[j]) << j;
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, SeriesEvaluation, ::testing::Values(1, 2, 3, 4, 7, 16, 33), reference::bw_name);

// At the largest bandwidth, an order whose starting values sin^m underflow
// at the rows where the functions grow to O(1) (near bw/e) and one of the
// last orders: against the long-double sum at the grid points.
TEST(SeriesEvaluationAtLargeBandwidths, MatchesLongDoubleSumPerOrder)
{
    struct Case {
        int bw, m;
    };
    for (const Case c : {Case{2343, 861}, Case{2343, 2339}}) {
        SCOPED_TRACE("bw = " + std::to_string(c.bw) + ", m = " + std::to_string(c.m));
        const int n = 2 * c.bw;
        const std::vector<double> angles = reference::kit_angles(n);
        const std::vector<double> coeffs = reference::random_values(c.bw - c.m, c.bw + c.m);
        std::vector<double> result(n), scratch(14 * c.bw);
        P_eval(c.m, coeffs.data(), angles.data(), result.data(), scratch.data(), c.bw);
        const auto columns = reference::plm_columns_at_kit_points(c.m, c.bw - 1, n);
        for (int j = 0; j < n; ++j) {
            long double want = 0;
            for (int i = 0; i < c.bw - c.m; ++i) want += coeffs[i] * columns[j][i];
            EXPECT_LE(relative_error(result[j], want), 1e-11) << j;
        }
    }
}

// Where plain doubles never leave the normal range on the way, P_eval gives
// exactly their result; bw 512 has points whose starting values lie just
// above the subnormal range at these orders, and points below it.
TEST(SeriesEvaluationAtLargeBandwidths, EqualsPlainDoublesWhereTheyStayNormal)
{
    constexpr int bw = 512, n = 2 * bw;
    const std::vector<double> angles = reference::kit_angles(n);
    for (int m : {140, 300, 511}) {
        SCOPED_TRACE("m = " + std::to_string(m));
        const std::vector<double> coeffs = reference::random_values(bw - m, m);
        std::vector<double> result(n), scratch(14 * bw);
        P_eval(m, coeffs.data(), angles.data(), result.data(), scratch.data(), bw);
        const auto columns = plain::grid_columns(m, bw, coeffs);
        int nearUnderflow = 0;
        for (int j = 0; j < n; ++j) {
            if (!columns[j].normal) continue;
            EXPECT_EQ(result[j], columns[j].sum) << j;
            nearUnderflow += plain::starts_near_underflow(columns[j]);
        }
        EXPECT_GT(nearUnderflow, 0);
    }
}

}  // namespace
