// Grid: the rings each maker lays out, the exactness of each grid's
// quadrature up to the limit it states and not past it, the messages of the
// analysis check, the refusals of the makers and of from_rings, and today's
// grid against the weights and points the engine computes.
#include <sphercoef/grid.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/stages.hpp"
#include "expect_throw.hpp"
#include "makeweights.h"
#include "reference.hpp"

namespace {

using reference::kPi;
using reference::thrown_message;
using sphercoef::Grid;
using sphercoef::GridKind;

// Runs the call through thrown_message and looks for the expected text anywhere in the exception's
// message. A case can therefore give only a fragment and leave out a prefix or digits that it does
// not want to pin down.
void expect_invalid(const std::function<void()> &call, const std::string &message)
{
    const std::string what = thrown_message<std::invalid_argument>(call);
    EXPECT_NE(what.find(message), std::string::npos)
        << "got \"" << what << "\", expected \"" << message << "\"";
}

// The sizes a parity or alignment fault shows at.
const int kSizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 31, 32, 33};

// A named maker on about n rings (bw = n for today's grid), the colatitude
// of its ring j in long double where the rings are equally spaced (NaN for
// Gauss-Legendre), and the first ring that has a mirror across the equator
// (1 where the north pole has none).
struct Maker {
    const char *name;
    // Takes the size n, not a ring count: the Clenshaw-Curtis entry asks for n + 1 rings because
    // that rule needs at least 2 and the sizes start at 1, and today's grid makes 2n rings. Tests
    // must read the count back from grid.rings().
    std::function<Grid(int)> make;
    // Gets the ring count of the finished grid, so the same formula holds whatever make did with
    // n.
    std::function<long double(int j, int rings)> theta;
    int firstMirrored = 0;
};

// The list shared by the ring test and the quadrature test; a maker added here is checked by both.
// An entry whose angles have no closed form returns NaN from theta, which skips the angle
// comparison only.
const std::vector<Maker> &makers()
{
    static const std::vector<Maker> all = {
        {"equiangular", [](int n) { return Grid::equiangular(n); },
         [](int j, int rings) { return (2 * j + 1) * kPi / (2.0L * rings); }},
        {"equiangular_poles", [](int n) { return Grid::equiangular_poles(n); },
         [](int j, int rings) { return j * kPi / rings; }, 1},
        {"equiangular_poles_2n", [](int n) { return Grid::equiangular_poles_2n(n); },
         [](int j, int rings) { return j * kPi / rings; }, 1},
        {"fejer1", [](int n) { return Grid::fejer1(n, 2 * n + 1); },
         [](int j, int rings) { return (2 * j + 1) * kPi / (2.0L * rings); }},
        {"fejer2", [](int n) { return Grid::fejer2(n, 2 * n + 1); },
         [](int j, int rings) { return (j + 1) * kPi / (rings + 1.0L); }},
        {"clenshaw_curtis", [](int n) { return Grid::clenshaw_curtis(n + 1, 2 * n + 1); },
         [](int j, int rings) { return j * kPi / (rings - 1.0L); }},
        {"gauss_legendre", [](int n) { return Grid::gauss_legendre(n, 2 * n); },
         [](int, int) { return std::nanl(""); }},
    };
    return all;
}

// The largest |sum_j w_j P_l^m(x_j) P_l'^m(x_j) - delta_ll'| over
// m <= l, l' <= lmax: zero when the grid's rule integrates every product of
// degree up to 2 lmax.
double largest_gram_defect(const Grid &grid, int lmax)
{
    // With lmax = -1 no loop runs and the result is 0, which would look like a perfect rule.
    // Callers have to test for a negative limit before they read a small value as exactness.
    double worst = 0.0;
    for (int m = 0; m <= lmax; ++m) {
        std::vector<std::vector<long double>> columns;
        // One column per ring, rebuilt for each order m. Its entry 0 is degree m, hence the l - m
        // and k - m below.
        for (int j = 0; j < grid.rings(); ++j)
            columns.push_back(
                reference::plm_column_at(m, lmax, grid.cos_theta()[j], grid.sin_theta()[j]));
        for (int l = m; l <= lmax; ++l)
            for (int k = m; k <= l; ++k) {
                // Summed in long double so that the rounding of the sum stays well under the 1e-14
                // the caller allows. The product is symmetric in l and k, so k <= l covers each
                // pair.
                long double sum = 0;
                for (int j = 0; j < grid.rings(); ++j)
                    sum += grid.weights()[j] * columns[j][l - m] * columns[j][k - m];
                // The functions are normalised to unit integral of their square over x in [-1, 1],
                // so the target is 1 on the diagonal. A single wrong pair is enough to raise the
                // result, since it is a maximum and not a mean.
                worst = std::max(worst, static_cast<double>(std::fabs(sum - (l == k ? 1 : 0))));
            }
    }
    return worst;
}

TEST(GridMakers, RingsWhereEachRulePutsThem)
{
    for (const Maker &maker : makers())
        for (int n : kSizes) {
            SCOPED_TRACE(std::string(maker.name) + " " + std::to_string(n));
            const Grid grid = maker.make(n);
            const int rings = grid.rings();
            long double total = 0;
            for (int j = 0; j < rings; ++j) {
                const long double theta = maker.theta(j, rings);
                if (!std::isnan(theta)) {
                    // Exact equality: the stored angle must be the long double value rounded once
                    // to double. The cosine and sine get a tolerance of 2^-53, which is one unit
                    // in the last place for values between 0.5 and 1.
                    EXPECT_EQ(grid.theta()[j], static_cast<double>(theta));
                    EXPECT_NEAR(grid.cos_theta()[j], std::cos(theta), 0x1p-53);
                    EXPECT_NEAR(grid.sin_theta()[j], std::sin(theta), 0x1p-53);
                }
                if (j > 0) {
                    EXPECT_LT(grid.theta()[j - 1], grid.theta()[j]);
                }
                // A ring and its mirror: opposite cosines, equal sines and
                // weights, to the bit.
                const int mirror = rings - 1 - j + maker.firstMirrored;
                // Today's equiangular grid is exempt from mirror symmetry to the bit; its weights
                // and points are held to the kit's and the engine's values in
                // TodaysWeightsAndPointsToTheBit instead.
                if (j >= maker.firstMirrored && grid.kind() != GridKind::equiangular) {
                    EXPECT_EQ(grid.cos_theta()[j], -grid.cos_theta()[mirror]);
                    EXPECT_EQ(grid.sin_theta()[j], grid.sin_theta()[mirror]);
                    EXPECT_EQ(grid.weights()[j], grid.weights()[mirror]);
                }
                // Samples lie ring after ring without gaps, and these makers give each ring the
                // same count. For equiangular_poles_2n at n = 4 a ring has 8 samples, so ring 3
                // starts at 24.
                EXPECT_EQ(grid.ring_start()[j], std::int64_t{j} * grid.nphi()[0]);
                EXPECT_EQ(grid.nphi()[j], grid.nphi()[0]);
                EXPECT_EQ(grid.phi0()[j], 0.0);
                total += grid.weights()[j];
            }
            // The weights integrate over x = cos theta in [-1, 1], so the constant 1 must give 2.
            // A grid that states no limit (-1), such as equiangular_poles(1) with its single ring
            // on the pole, has no such rule to hold to.
            if (grid.analysis_lmax() >= 0) {
                EXPECT_NEAR(static_cast<double>(total), 2.0, 1e-14);
            }
            EXPECT_EQ(grid.samples(), rings * grid.nphi()[0]);
        }
}

TEST(GridMakers, ShapesAndStatedLimits)
{
    struct Case {
        Grid grid;
        GridKind kind;
        int rings, nphi, lmax, mmax;
    };
    // lmax is half the degree the rule integrates, rounded down: 16 Gauss-Legendre rings reach
    // degree 31 and so 15, 180 rings of Fejer's first rule reach 179 and so 89. mmax is the
    // largest m with 2m < nphi, so 360 longitudes give 179. It may exceed lmax, since it describes
    // the rings alone, but it drops to -1 when there is no lmax.
    const Case cases[] = {
        {Grid::equiangular(16), GridKind::equiangular, 32, 32, 15, 15},
        {Grid::equiangular_poles(32), GridKind::equiangular_poles, 32, 32, 15, 15},
        {Grid::equiangular_poles(33), GridKind::equiangular_poles, 33, 33, 15, 16},
        {Grid::equiangular_poles_2n(32), GridKind::equiangular_poles, 32, 64, 15, 31},
        {Grid::equiangular_poles(1), GridKind::equiangular_poles, 1, 1, -1, -1},
        {Grid::fejer1(180, 360, 0.5), GridKind::fejer1, 180, 360, 89, 179},
        {Grid::fejer2(31, 62), GridKind::fejer2, 31, 62, 15, 30},
        {Grid::fejer2(32, 63), GridKind::fejer2, 32, 63, 15, 31},
        {Grid::clenshaw_curtis(31, 61), GridKind::clenshaw_curtis, 31, 61, 15, 30},
        {Grid::clenshaw_curtis(2, 1), GridKind::clenshaw_curtis, 2, 1, 0, 0},
        {Grid::gauss_legendre(16, 31), GridKind::gauss_legendre, 16, 31, 15, 15},
        {Grid::gauss_legendre(1, 1), GridKind::gauss_legendre, 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grid.name());
        EXPECT_EQ(c.grid.kind(), c.kind);
        EXPECT_EQ(c.grid.rings(), c.rings);
        EXPECT_EQ(c.grid.nphi()[0], c.nphi);
        EXPECT_EQ(c.grid.analysis_lmax(), c.lmax);
        EXPECT_EQ(c.grid.analysis_mmax(), c.mmax);
    }
    // The last ring is read to see that the offset given to the maker reaches past ring 0.
    EXPECT_EQ(Grid::fejer1(180, 360, 0.5).phi0()[179], 0.5);
    EXPECT_EQ(Grid::gauss_legendre(64, 128).name(), "Gauss-Legendre grid of 64 x 128");
}

// Tests the limit from both sides, so a maker that states too little fails as well as one that
// states too much. On n Gauss-Legendre rings, P_n is zero at each node, so for l = l' = n and m =
// 0 the sum is about 0 where 1 is due.
TEST(GridQuadrature, ExactUpToTheStatedLimitAndNotPast)
{
    for (const Maker &maker : makers())
        for (int n : kSizes) {
            const Grid grid = maker.make(n);
            SCOPED_TRACE(grid.name());
            const int lmax = grid.analysis_lmax();
            if (lmax >= 0) {
                EXPECT_LT(largest_gram_defect(grid, lmax), 1e-14);
            }
            // Also run when the limit is -1: degree 0 must then fail, which shows that the grid
            // was right to state none.
            EXPECT_GT(largest_gram_defect(grid, lmax + 1), 1e-6);
        }
}

TEST(GridQuadrature, LongitudesKeepTheStatedOrdersApart)
{
    // (1/nphi) sum_k e^{i d phi_k} is 1 where nphi divides d, else 0: orders
    // m, m' <= mmax stay apart unless some |m - m'| <= 2 mmax is a multiple
    // of nphi.
    const auto apart = [](int nphi, int mmax) { return 2 * mmax < nphi; };
    for (int n : kSizes)
        for (const Grid &grid :
             {Grid::gauss_legendre(n, n), Grid::fejer2(n, n + 1), Grid::equiangular_poles(n)}) {
            const int mmax = grid.analysis_mmax();
            // A grid that states -1 has no order limit to test. For equiangular_poles(1) the
            // second expectation would even fail, because 2 * 0 < 1 still holds at mmax + 1 = 0.
            if (mmax < 0) continue;
            EXPECT_TRUE(apart(grid.nphi()[0], mmax)) << grid.name();
            EXPECT_FALSE(apart(grid.nphi()[0], mmax + 1)) << grid.name();
        }
    // A pole's single sample holds order 0 alone and limits no order; a ring
    // without weight limits nothing.
    const Grid gauss = Grid::gauss_legendre(4, 9);
    // Builds seven rings: the north pole, four Gauss rings of 9 samples, a ring at 3.0 with 2
    // samples, and the south pole. The colatitudes must stay increasing, and 3.0 lies between the
    // last Gauss ring and pi.
    std::vector<double> theta{0.0}, weights{0.0};
    std::vector<int> nphi{1};
    for (int j = 0; j < 4; ++j) {
        theta.push_back(gauss.theta()[j]);
        weights.push_back(gauss.weights()[j]);
        nphi.push_back(9);
    }
    theta.insert(theta.end(), {3.0, std::numbers::pi});
    weights.insert(weights.end(), {0.0, 0.0});
    nphi.insert(nphi.end(), {2, 1});
    EXPECT_EQ(Grid::from_rings(theta, weights, nphi, {}, 3).analysis_mmax(), 4);
    // 1e-300 is not zero, so the ring counts as weighted, yet it is far too small to upset the
    // check of the claimed lmax = 3. The south pole still limits nothing.
    weights.back() = 1e-300;
    EXPECT_EQ(Grid::from_rings(theta, weights, nphi, {}, 3).analysis_mmax(), 4);
    // Ring 5 is the one at 3.0. Once it has a weight its 2 samples count, and 2m < 2 leaves only m
    // = 0.
    weights[5] = 1e-300;
    EXPECT_EQ(Grid::from_rings(theta, weights, nphi, {}, 3).analysis_mmax(), 0);
}

TEST(GridAnalysisCheck, PassesWithinTheLimitsAndNamesThemPast)
{
    const Grid gauss = Grid::gauss_legendre(64, 101);
    // Plain calls: an exception here would fail the test. 50 is the last order allowed, as 2 * 50
    // < 101.
    gauss.check_analysis("T", 63, 50);
    gauss.check_analysis("T", 0, 0);
    expect_invalid([&] { gauss.check_analysis("T", 64, 50); },
                   "T: lmax = 64 is past what the Gauss-Legendre grid of 64 x 101 integrates: "
                   "analysis on this grid is exact up to lmax = 63");
    expect_invalid(
        [&] { gauss.check_analysis("T", 63, 51); },
        "T: mmax = 51 is past the orders that the rings of the Gauss-Legendre grid of 64 x 101 "
        "keep apart: analysis on this grid is exact up to mmax = 50");
    // 11 is well within the grid's own limit of 50, so this refusal comes from comparing mmax with
    // lmax, separately from the limits of the grid.
    expect_invalid([&] { gauss.check_analysis("T", 10, 11); },
                   "T: mmax must lie in 0..lmax = 0..10 (got 11)");
    expect_invalid([&] { gauss.check_analysis("T", -1, 0); },
                   "T: lmax must be at least 0 (got -1)");
    const std::vector<double> theta{0.5, 1.0};
    const std::vector<int> nphi{4, 4};
    const Grid bare = Grid::from_rings(theta, {}, nphi);
    expect_invalid([&] { bare.check_analysis("T", 0, 0); },
                   "T: the grid of 2 caller's rings has no quadrature weights: analysis on this "
                   "grid is exact for no lmax");
    expect_invalid([] { Grid::equiangular(8).check_analysis("T", 8, 0); },
                   "the equiangular grid of bw = 8 (16 x 16) integrates: analysis on this grid is "
                   "exact up to lmax = 7");
}

TEST(GridMakers, RefuseWhatNoGridCanBe)
{
    // The sizes 23171 and 46341 are the first past the int range: 46340 squared is 2147395600 and
    // still fits. For 1 << 30 even 2n leaves the int range, hence a message of its own, and 65536
    // x 65536 is 2^32, which a 32-bit product would wrap to 0.
    const struct {
        std::function<void()> make;
        const char *message;
    } cases[] = {
        {[] { Grid::equiangular(0); }, "Grid::equiangular: bw must be at least 1 (got 0)"},
        {[] { Grid::equiangular(23171); },
         "Grid::equiangular: bw = 23171 gives (2bw)^2 samples, more than an int counts"},
        {[] { Grid::equiangular_poles(0); },
         "Grid::equiangular_poles: n must be at least 1 (got 0)"},
        {[] { Grid::equiangular_poles(46341); },
         "Grid::equiangular_poles: 46341 x 46341 = 2147488281 samples exceed an int"},
        {[] { Grid::equiangular_poles_2n(32769); },
         "Grid::equiangular_poles_2n: 32769 x 65538 = 2147614722 samples exceed an int"},
        {[] { Grid::equiangular_poles_2n(1 << 30); },
         "Grid::equiangular_poles_2n: n = 1073741824 gives 2n^2 samples"},
        {[] { Grid::fejer1(4, 0); }, "Grid::fejer1: nlon must be at least 1 (got 0)"},
        {[] { Grid::fejer2(-3, 4); }, "Grid::fejer2: nlat must be at least 1 (got -3)"},
        {[] { Grid::clenshaw_curtis(1, 4); },
         "Grid::clenshaw_curtis: nlat must be at least 2 (got 1)"},
        {[] { Grid::gauss_legendre(4, 8, std::nan("")); },
         "Grid::gauss_legendre: phi0 must be finite (got nan)"},
        {[] { Grid::gauss_legendre(1 << 16, 1 << 16); },
         "Grid::gauss_legendre: 65536 x 65536 = 4294967296 samples exceed an int"},
    };
    for (const auto &c : cases) expect_invalid(c.make, c.message);
}

TEST(GridFromRings, KeepsTheCallersRingsAndChecksItsClaim)
{
    const Grid gauss = Grid::gauss_legendre(12, 25);
    const std::vector<double> theta(gauss.theta().begin(), gauss.theta().end());
    std::vector<double> weights(gauss.weights().begin(), gauss.weights().end());
    std::vector<int> nphi(12);
    std::vector<double> phi0(12);
    for (int j = 0; j < 12; ++j) {
        // Rings of 20, 22, ..., 42 samples, so that an offset or limit worked out from a single
        // common nphi would show.
        nphi[j] = 20 + 2 * j;
        phi0[j] = 0.1 * j;
    }
    // Twelve Gauss rings integrate up to degree 23. A claim of 11 needs 22 and holds; the claim of
    // 12 further down needs 24 and must be refused.
    const Grid rings = Grid::from_rings(theta, weights, nphi, phi0, 11);
    EXPECT_EQ(rings.kind(), GridKind::rings);
    EXPECT_EQ(rings.analysis_lmax(), 11);
    // The shortest weighted ring decides: 2 * 9 < 20, but 2 * 10 is not.
    EXPECT_EQ(rings.analysis_mmax(), 9);
    EXPECT_EQ(rings.samples(), 12 * 20 + 2 * 66);
    EXPECT_EQ(rings.ring_start()[3], 20 + 22 + 24);
    for (int j = 0; j < 12; ++j) {
        EXPECT_EQ(rings.theta()[j], theta[j]);
        EXPECT_EQ(rings.weights()[j], weights[j]);
        EXPECT_EQ(rings.phi0()[j], phi0[j]);
        EXPECT_NEAR(rings.cos_theta()[j], gauss.cos_theta()[j], 0x1p-53);
        EXPECT_NEAR(rings.sin_theta()[j], gauss.sin_theta()[j], 0x1p-53);
    }
    EXPECT_EQ(Grid::from_rings(theta, {}, nphi).analysis_lmax(), -1);
    // Weights alone do not allow analysis; without a claimed limit the grid keeps -1.
    EXPECT_EQ(Grid::from_rings(theta, weights, nphi).analysis_lmax(), -1);
    // A claim past the rule's degree, and weights normalised to 4 pi.
    expect_invalid(
        [&] { Grid::from_rings(theta, weights, nphi, phi0, 12); },
        "Grid::from_rings: the weights do not make analysis exact up to analysis_lmax = 12: "
        "sum_j w_j P_k(cos theta_j) is off by");
    // The weights now sum to 4 pi instead of 2, so even the smallest claim, lmax = 0, fails at the
    // constant function.
    for (double &w : weights) w *= 2 * std::numbers::pi;
    expect_invalid([&] { Grid::from_rings(theta, weights, nphi, phi0, 0); },
                   "at k = 0 (the integral");
    // The poles, as the caller may give them.
    const std::vector<double> poles{0.0, std::numbers::pi};
    // The sine of the double nearest pi is about 1.2e-16, not 0, so the exact values expected
    // below cannot come from calling sin and cos on the angle alone.
    const Grid both = Grid::from_rings(poles, {}, std::vector<int>{1, 1});
    EXPECT_EQ(both.cos_theta()[0], 1.0);
    EXPECT_EQ(both.sin_theta()[0], 0.0);
    EXPECT_EQ(both.cos_theta()[1], -1.0);
    EXPECT_EQ(both.sin_theta()[1], 0.0);
}

TEST(GridFromRings, RefusesWhatIsWrong)
{
    using V = std::vector<double>;
    using I = std::vector<int>;
    struct Case {
        V theta, weights;
        I nphi;
        V phi0;
        // -1 makes no claim, which keeps the quadrature check out of the cases about other
        // arguments.
        int lmax;
        const char *message;
    };
    const double nan = std::nan(""), pi = std::numbers::pi;
    // Each case is meant to break one rule. NaN is listed apart because it compares false with
    // both bounds of a range. Two rings of 2^30 samples each fit an int, but their sum 2^31 is one
    // too many. In the last case the weights sum to 2.5 where 2 is due, hence "off by 0.5" at k =
    // 0.
    const Case cases[] = {
        {{}, {}, {}, {}, -1, "theta must hold at least one ring"},
        {{0.5, 1.0}, {}, {4}, {}, -1, "nphi has 1 values for the 2 rings of theta"},
        {{0.5, 1.0}, {1.0}, {4, 4}, {}, -1, "weights has 1 values for the 2 rings of theta"},
        {{0.5, 1.0}, {}, {4, 4}, {0.0, 0.0, 0.0}, -1, "phi0 has 3 values for the 2 rings of theta"},
        {{-0.1, 1.0}, {}, {4, 4}, {}, -1, "theta[0] = -0.10000000000000001 lies outside [0, pi]"},
        {{0.5, 3.2}, {}, {4, 4}, {}, -1, "theta[1] = 3.2000000000000002 lies outside [0, pi]"},
        {{0.5, nan}, {}, {4, 4}, {}, -1, "theta[1] = nan lies outside [0, pi]"},
        {{1.0, 1.0},
         {},
         {4, 4},
         {},
         -1,
         "theta must increase from ring to ring (theta[0] = 1, theta[1] = 1)"},
        {{1.0, 0.5}, {}, {4, 4}, {}, -1, "theta must increase from ring to ring"},
        {{0.5, 1.0}, {}, {4, 0}, {}, -1, "nphi[1] = 0 must be at least 1"},
        {{0.5, 1.0}, {1.0, nan}, {4, 4}, {}, -1, "weights[1] = nan must be finite"},
        {{0.5, 1.0}, {}, {4, 4}, {0.0, HUGE_VAL}, -1, "phi0[1] = inf must be finite"},
        {{0.5, 1.0},
         {},
         {1 << 30, 1 << 30},
         {},
         -1,
         "the rings hold 2147483648 samples, more than an int counts"},
        {{0.5, 1.0},
         {1.0, 1.0},
         {4, 4},
         {},
         -2,
         "analysis_lmax must be -1 (none) or at least 0 (got -2)"},
        {{0.5, 1.0},
         {},
         {4, 4},
         {},
         0,
         "analysis_lmax = 0 claims exact analysis, but no weights were given"},
        {{0.0, pi},
         {1.0, 1.5},
         {4, 4},
         {},
         0,
         "the weights do not make analysis exact up to analysis_lmax = 0: sum_j w_j P_k(cos "
         "theta_j) is off by 0.5 at k = 0"},
    };
    for (const Case &c : cases)
        expect_invalid([&] { Grid::from_rings(c.theta, c.weights, c.nphi, c.phi0, c.lmax); },
                       std::string("Grid::from_rings: ") + c.message);
}

TEST(GridEquiangular, TodaysWeightsAndPointsToTheBit)
{
    for (int bw : {1, 2, 3, 7, 8, 33, 64, 100}) {
        SCOPED_TRACE(bw);
        const Grid grid = Grid::equiangular(bw);
        // Both buffers get 4bw doubles for the calls that fill them, but only the first 2bw, one
        // per ring, are compared.
        std::vector<double> kit(4 * bw), engine(4 * bw);
        makeweights(bw, kit.data());
        sphercoef::detail::ThreadPool pool(2);
        sphercoef::detail::make_forward_weights(bw, pool, engine.data());
        const long double scale = sphercoef::detail::fourier_scale(bw);
        for (int j = 0; j < 2 * bw; ++j) {
            EXPECT_EQ(grid.weights()[j], kit[j]);
            // The engine's weights carry the Fourier scale and the grid's do not. The product is
            // formed in long double and rounded once, as the comparison is exact.
            EXPECT_EQ(static_cast<double>(grid.weights()[j] * scale), engine[j]);
            // The cosines and sines the engine's Legendre steps take.
            const long double theta = (2 * j + 1) * sphercoef::detail::kPi / (4.0L * bw);
            // The angle stays in long double until after the cosine; rounding it to double first
            // could change the last bit and fail the equality. For bw = 1 the two angles are pi/4
            // and 3 pi/4.
            EXPECT_EQ(grid.cos_theta()[j], static_cast<double>(std::cos(theta)));
            EXPECT_EQ(grid.sin_theta()[j], static_cast<double>(std::sin(theta)));
        }
    }
}

}  // namespace
