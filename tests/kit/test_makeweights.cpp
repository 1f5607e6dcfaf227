// Quadrature weights: the bw = 1 values, the long-double closed form, sum,
// symmetry, the second half, and exactness of the quadrature on cosine
// polynomials and on products of sampled Legendre functions.
#include "makeweights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "reference.hpp"

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kPiWeights = 3.141592653589793;  // the weights' pi

std::vector<double> weights_of(int bw)
{
    std::vector<double> w(4 * bw);
    makeweights(bw, w.data());
    return w;
}

// w_j = (2/bw) sin(theta_j) sum_{k<bw} sin((2k+1) theta_j)/(2k+1) in long
// double, theta_j = (2j+1) pi / (4bw) with the weights' pi.
long double closed_form_weight(int j, int bw)
{
    const long double theta = (2.0L * j + 1) * kPiWeights / (4.0L * bw);
    long double sum = 0;
    for (int k = 0; k < bw; ++k) sum += std::sin((2.0L * k + 1) * theta) / (2 * k + 1);
    return 2.0L / bw * std::sin(theta) * sum;
}

TEST(Makeweights, BandwidthOne)
{
    const std::vector<double> w = weights_of(1);
    EXPECT_DOUBLE_EQ(w[0], 1.0);
    EXPECT_DOUBLE_EQ(w[1], 1.0);
    EXPECT_DOUBLE_EQ(w[2], std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(w[3], std::sqrt(0.5));
}

TEST(Makeweights, NonPositiveBandwidthWritesNothing)
{
    constexpr double kGuard = -12345.5;
    for (int bw : {0, -1, -4}) {
        double guard[4] = {kGuard, kGuard, kGuard, kGuard};
        makeweights(bw, guard);
        for (double g : guard) EXPECT_EQ(g, kGuard) << "bw = " << bw;
    }
}

class Weights : public ::testing::TestWithParam<int> {
protected:
    int bw = GetParam();
    int n = 2 * bw;
    std::vector<double> w = weights_of(bw);
};

// Each term sin(p h) carries the rounding of p h, an absolute error growing
// with p, so a weight is good to about bw ulps: still far finer than the
// change that pi' = 3.14159265358979 in place of the weights' pi would make.
TEST_P(Weights, MatchLongDoubleClosedForm)
{
    for (int j = 0; j < n; ++j) {
        const long double want = closed_form_weight(j, bw);
        EXPECT_LE(std::fabs(w[j] - want), 4 * bw * kEps * want) << "j = " << j;
    }
}

// The first half sums to 2, the integral of sin over [0, pi]; both halves are
// symmetric about the equator; the second half is the first times
// sin(theta_j), theta_j from the same h = pi/(4bw).
TEST_P(Weights, SumSymmetryAndSecondHalf)
{
    double sum = 0;
    for (int j = 0; j < n; ++j) sum += w[j];
    EXPECT_NEAR(sum, 2.0, 1e-14);
    const double h = kPiWeights / (4 * bw);
    for (int j = 0; j < n; ++j) {
        SCOPED_TRACE("j = " + std::to_string(j));
        EXPECT_NEAR(w[j], w[n - 1 - j], 4 * kEps);
        EXPECT_NEAR(w[n + j], w[n + n - 1 - j], 4 * kEps);
        EXPECT_EQ(w[n + j], w[j] * std::sin((2 * j + 1) * h));
    }
}

// sum_j w_j cos(k theta_j) = integral of cos(k theta) sin(theta) over [0, pi]
// = 2/(1-k^2) for even k, 0 for odd k, for every degree k < 2bw.
TEST_P(Weights, ExactOnCosinePolynomialsBelowDegreeTwoBw)
{
    for (int k = 0; k < n; ++k) {
        long double sum = 0;
        for (int j = 0; j < n; ++j) sum += w[j] * std::cos(k * (2.0L * j + 1) * kPiWeights / (4.0L * bw));
        const double want = k % 2 ? 0.0 : 2.0 / (1.0 - double(k) * k);
        EXPECT_NEAR(static_cast<double>(sum), want, 1e-14) << "k = " << k;
    }
}

// sum_j w_j P_l^m(cos theta_j) P_k^m(cos theta_j) is the identity over
// l, k = m..bw-1 for every order, with P_l^m sampled at the grid colatitudes.
TEST_P(Weights, SampledLegendreFunctionsAreOrthonormal)
{
    for (int m = 0; m < bw; ++m) {
        const std::vector<double> table = reference::sampled_table(bw, m);
        for (int l = 0; l < bw - m; ++l) {
            for (int k = 0; k <= l; ++k) {
                double sum = 0;
                for (int j = 0; j < n; ++j) sum += w[j] * table[l * n + j] * table[k * n + j];
                EXPECT_NEAR(sum, l == k ? 1.0 : 0.0, 1e-14)
                    << "m = " << m << ", degrees " << m + l << ", " << m + k;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, Weights, ::testing::Values(1, 2, 3, 4, 5, 7, 8, 9, 16, 31, 32, 33, 64),
                         reference::bw_name);

}  // namespace
