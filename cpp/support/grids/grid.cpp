/*
 * Builds sampling grids on the sphere as rings of constant colatitude and decides up to which
 * degree and order analysis on them is exact. Each maker checks its arguments first, because the
 * int casts and allocations that follow rely on those bounds, then obtains a RingRule and hands it
 * to assemble, directly or through of_rule. There the arrays move into the Grid and finish derives
 * the ring offsets, the sample count and the order limit. The caller's own rings take the same
 * path after extra checks on their entries and on the exactness claimed for their weights. The
 * limits stored along the way are what check_analysis later compares a request with.
 */
#include <sphercoef/grid.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <concepts>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>

#include "support/grids/ring_rules.hpp"
#include "support/checks.hpp"

namespace sphercoef {

using detail::fail;
using detail::RingRule;

namespace {

std::string str(std::integral auto value)
{
    return std::to_string(value);
}
std::string str(std::floating_point auto value)
{
    // Seventeen significant digits tell any two doubles apart, so a message shows the very value
    // that failed. The longest text, with sign, point and an exponent such as e-308, is 24
    // characters and fits.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// "name[j] = value", for messages about an entry of an array argument.
std::string entry(const char *name, std::size_t j, auto value)
{
    std::string text(name);
    text += '[';
    text += str(j);
    text += "] = ";
    text += str(value);
    return text;
}

// value >= least for the argument `name`.
void check_at_least(const char *where, const char *name, int value, int least)
{
    if (value < least)
        fail(where,
             std::string(name) + " must be at least " + str(least) + " (got " + str(value) + ")");
}

// The arguments of a maker of nlat rings (the argument `ringsName`) of nlon
// samples each.
void check_maker(const char *where, const char *ringsName, int nlat, int leastRings, int nlon,
                 double phi0)
{
    check_at_least(where, ringsName, nlat, leastRings);
    check_at_least(where, "nlon", nlon, 1);
    // Both factors are at least 1 by now. The product is formed in 64 bits, so 50000 x 50000 is
    // reported as 2500000000 instead of overflowing an int.
    const std::int64_t samples = std::int64_t{nlat} * nlon;
    if (samples > INT_MAX)
        fail(where,
             str(nlat) + " x " + str(nlon) + " = " + str(samples) + " samples exceed an int");
    if (!std::isfinite(phi0)) fail(where, "phi0 must be finite (got " + str(phi0) + ")");
}

std::string grid_name(const char *what, int nlat, int nlon)
{
    return std::string(what) + " grid of " + str(nlat) + " x " + str(nlon);
}

// The rule of the caller's colatitudes: cosines and sines from theta in long
// double, theta >= pi(double) taken for the south pole.
RingRule caller_rule(std::span<const double> theta, std::span<const double> weights)
{
    const int n = static_cast<int>(theta.size());
    RingRule rule(n);
    for (int j = 0; j < n; ++j) {
        // The double nearest pi lies just below pi, so its sine would come out near 1.2e-16.
        // finish recognises a pole by a sine of exactly 0, hence the fixed values here; theta = 0
        // gives 0 by itself.
        const bool southPole = theta[j] >= std::numbers::pi;
        rule.theta[j] = theta[j];
        rule.cos[j] =
            southPole ? -1.0 : static_cast<double>(std::cos(static_cast<long double>(theta[j])));
        rule.sin[j] =
            southPole ? 0.0 : static_cast<double>(std::sin(static_cast<long double>(theta[j])));
        // Absent weights become zeros, which finish reads as a grid without quadrature.
        rule.weights[j] = weights.empty() ? 0.0 : weights[j];
    }
    return rule;
}

// The k <= degree at which sum_j w_j P_k(x_j) is farthest from the integral
// of P_k over [-1, 1] (2 for k = 0, else 0), and how far.
struct Defect {
    int degree;
    double error;
};

// Runs the three-term recurrence (k + 1) P_{k+1} = (2k + 1) x P_k - k P_{k-1} once per ring and
// adds each weighted value to its degree's sum. At x = 0 it yields 1, 0, -0.5 for k = 0, 1, 2. The
// degree must not be negative, since sums[0] is always used.
Defect quadrature_defect(std::span<const double> x, std::span<const double> w, int degree)
{
    std::vector<double> sums(static_cast<std::size_t>(degree) + 1, 0.0);
    for (std::size_t j = 0; j < x.size(); ++j) {
        double previous = 0.0, p = 1.0;
        for (int k = 0; k <= degree; ++k) {
            sums[k] += w[j] * p;
            const double next = ((2 * k + 1) * x[j] * p - k * previous) / (k + 1);
            previous = p;
            p = next;
        }
    }
    // After this every entry is a deviation from its integral, so one loop can compare them all.
    // The strict comparison there keeps the lowest degree among equal errors.
    sums[0] -= 2.0;
    Defect worst{0, 0.0};
    for (int k = 0; k <= degree; ++k)
        if (std::fabs(sums[k]) > worst.error) worst = {k, std::fabs(sums[k])};
    return worst;
}

}  // namespace

Grid Grid::of_rule(GridKind kind, std::string name, RingRule rule, int nphi, double phi0,
                   int lmaxExact)
{
    // Read before the call, because arguments are evaluated in no fixed order and the move could
    // empty the rule first.
    const int rings = rule.rings();
    return assemble(kind, std::move(name), std::move(rule), std::vector<int>(rings, nphi),
                    std::vector<double>(rings, phi0), lmaxExact);
}

Grid Grid::assemble(GridKind kind, std::string name, RingRule rule, std::vector<int> nphi,
                    std::vector<double> phi0, int lmaxExact)
{
    Grid grid;
    grid.kind_ = kind;
    grid.name_ = std::move(name);
    grid.theta_ = std::move(rule.theta);
    grid.cos_ = std::move(rule.cos);
    grid.sin_ = std::move(rule.sin);
    grid.weights_ = std::move(rule.weights);
    grid.nphi_ = std::move(nphi);
    grid.phi0_ = std::move(phi0);
    grid.lmaxExact_ = lmaxExact;
    // Must come after all the moves: it reads the sample counts, weights, sines and lmaxExact_ of
    // the grid.
    grid.finish();
    return grid;
}

// Lays the rings one after another in the sample array: rings of 4, 8 and 4 samples start at 0, 4
// and 12, and samples_ is 16. The makers have already bounded the total, so the cast to int below
// loses nothing.
void Grid::finish()
{
    const int rings = this->rings();
    start_.resize(rings);
    std::int64_t total = 0;
    int fewest = INT_MAX;
    bool weighted = false;
    for (int j = 0; j < rings; ++j) {
        start_[j] = total;
        total += nphi_[j];
        // A ring of weight zero adds nothing to a quadrature sum, so its sample count must not
        // lower the order limit.
        if (weights_[j] == 0.0) continue;
        weighted = true;
        // A pole's samples hold order 0 alone, whatever their number.
        if (sin_[j] != 0.0) fewest = std::min(fewest, nphi_[j]);
    }
    samples_ = static_cast<int>(total);
    // Orders -M..M stay distinct on a ring only while 2M < nphi: 8 samples give M = 3, as orders 4
    // and -4 coincide there. If poles alone carry weight, no ring limits the order and lmaxExact_
    // stands in.
    mmaxExact_ = !weighted ? -1 : fewest == INT_MAX ? lmaxExact_ : (fewest - 1) / 2;
}

Grid Grid::equiangular(int bw)
{
    constexpr const char *where = "Grid::equiangular";
    check_at_least(where, "bw", bw, 1);
    // The first test keeps 2 * bw from overflowing in the second. The largest bw accepted is
    // 23170, whose 46340^2 samples still fit an int.
    if (bw > INT_MAX / 4 || std::int64_t{2 * bw} * (2 * bw) > INT_MAX)
        fail(where, "bw = " + str(bw) + " gives (2bw)^2 samples, more than an int counts");
    return of_rule(GridKind::equiangular,
                   "equiangular grid of bw = " + str(bw) + " (" + str(2 * bw) + " x " +
                       str(2 * bw) + ")",
                   detail::equiangular_rule(bw), 2 * bw, 0.0, bw - 1);
}

namespace {

// lmax of the grid with the north pole on n rings: Fejer's second rule on
// the n - 1 others.
int poles_lmax(int n)
{
    // Analysis integrates products of two functions of degree lmax, so the rule must be exact to 2
    // lmax. On n - 1 rings it reaches degree n - 2, which gives 3 for n = 8. For n = 1 only the
    // weightless pole is left, hence -1.
    return n < 2 ? -1 : (n - 2) / 2;
}

}  // namespace

Grid Grid::equiangular_poles(int n)
{
    check_maker("Grid::equiangular_poles", "n", n, 1, n, 0.0);
    return of_rule(GridKind::equiangular_poles, grid_name("pole-including equiangular", n, n),
                   detail::equiangular_poles_rule(n), n, 0.0, poles_lmax(n));
}

Grid Grid::equiangular_poles_2n(int n)
{
    const char *where = "Grid::equiangular_poles_2n";
    check_at_least(where, "n", n, 1);
    // Comes before check_maker because 2 * n is computed in int for its argument.
    if (n > INT_MAX / 2)
        fail(where, "n = " + str(n) + " gives 2n^2 samples, more than an int counts");
    check_maker(where, "n", n, 1, 2 * n, 0.0);
    return of_rule(GridKind::equiangular_poles, grid_name("pole-including equiangular", n, 2 * n),
                   detail::equiangular_poles_rule(n), 2 * n, 0.0, poles_lmax(n));
}

Grid Grid::fejer1(int nlat, int nlon, double phi0)
{
    check_maker("Grid::fejer1", "nlat", nlat, 1, nlon, phi0);
    // An interpolating rule on nlat rings is exact to degree nlat - 1, and analysis needs 2 lmax:
    // 5 rings give lmax = 2.
    return of_rule(GridKind::fejer1, grid_name("Fejer-1", nlat, nlon), detail::fejer1_rule(nlat),
                   nlon, phi0, (nlat - 1) / 2);
}

Grid Grid::fejer2(int nlat, int nlon, double phi0)
{
    check_maker("Grid::fejer2", "nlat", nlat, 1, nlon, phi0);
    return of_rule(GridKind::fejer2, grid_name("Fejer-2", nlat, nlon), detail::fejer2_rule(nlat),
                   nlon, phi0, (nlat - 1) / 2);
}

Grid Grid::clenshaw_curtis(int nlat, int nlon, double phi0)
{
    // Two rings at least, since the spacing pi / (nlat - 1) has no meaning for one.
    check_maker("Grid::clenshaw_curtis", "nlat", nlat, 2, nlon, phi0);
    return of_rule(GridKind::clenshaw_curtis, grid_name("Clenshaw-Curtis", nlat, nlon),
                   detail::clenshaw_curtis_rule(nlat), nlon, phi0, (nlat - 1) / 2);
}

Grid Grid::gauss_legendre(int nlat, int nlon, double phi0)
{
    check_maker("Grid::gauss_legendre", "nlat", nlat, 1, nlon, phi0);
    // Gauss-Legendre is exact to degree 2 nlat - 1, about twice the other rules: 4 rings reach
    // degree 7, enough for the 6 that lmax = 3 needs.
    return of_rule(GridKind::gauss_legendre, grid_name("Gauss-Legendre", nlat, nlon),
                   detail::gauss_legendre_rule(nlat), nlon, phi0, nlat - 1);
}

namespace {

// The caller's rings for from_rings: the arrays' sizes and entries, and the
// number of samples.
void check_rings(const char *where, std::span<const double> theta, std::span<const double> weights,
                 std::span<const int> nphi, std::span<const double> phi0)
{
    const std::size_t n = theta.size();
    if (n == 0) fail(where, "theta must hold at least one ring");
    if (n > INT_MAX) fail(where, "theta holds " + str(n) + " rings, more than an int counts");
    const std::string rings = " for the " + str(n) + " rings of theta";
    // The sizes are settled before the loop, which indexes all the arrays by the rings of theta.
    if (nphi.size() != n) fail(where, "nphi has " + str(nphi.size()) + " values" + rings);
    if (!weights.empty() && weights.size() != n)
        fail(where, "weights has " + str(weights.size()) + " values" + rings +
                        " (or none, for a grid without weights)");
    if (!phi0.empty() && phi0.size() != n)
        fail(where,
             "phi0 has " + str(phi0.size()) + " values" + rings + " (or none, for phi0 = 0)");
    std::int64_t total = 0;
    for (std::size_t j = 0; j < n; ++j) {
        // Written as a negated range so that a NaN, for which every comparison is false, is
        // refused too.
        if (!(theta[j] >= 0.0 && theta[j] <= std::numbers::pi))
            fail(where, entry("theta", j, theta[j]) + " lies outside [0, pi]");
        // Strict increase also rules out two rings at the same colatitude.
        if (j > 0 && !(theta[j] > theta[j - 1]))
            fail(where, "theta must increase from ring to ring (" +
                            entry("theta", j - 1, theta[j - 1]) + ", " +
                            entry("theta", j, theta[j]) + ")");
        if (nphi[j] < 1) fail(where, entry("nphi", j, nphi[j]) + " must be at least 1");
        if (!weights.empty() && !std::isfinite(weights[j]))
            fail(where, entry("weights", j, weights[j]) + " must be finite");
        if (!phi0.empty() && !std::isfinite(phi0[j]))
            fail(where, entry("phi0", j, phi0[j]) + " must be finite");
        total += nphi[j];
    }
    if (total > INT_MAX)
        fail(where, "the rings hold " + str(total) + " samples, more than an int counts");
}

// The caller's statement that its weights make analysis exact up to lmax
// (-1: no statement), checked on the rule's cosines and weights.
void check_claim(const char *where, const RingRule &rule, bool weighted, int lmax)
{
    if (lmax < -1)
        fail(where, "analysis_lmax must be -1 (none) or at least 0 (got " + str(lmax) + ")");
    if (lmax < 0) return;
    if (!weighted)
        fail(where,
             "analysis_lmax = " + str(lmax) + " claims exact analysis, but no weights were given");
    constexpr double kTolerance = 1e-10;
    // Degree 2 lmax, because analysis multiplies two functions of degree lmax. One equatorial ring
    // of weight 2 passes for lmax = 0, but for lmax = 1 its sum at k = 2 is -1 instead of 0 and
    // the claim is refused.
    const Defect defect = quadrature_defect(rule.cos, rule.weights, 2 * lmax);
    if (defect.error > kTolerance)
        fail(where, "the weights do not make analysis exact up to analysis_lmax = " + str(lmax) +
                        ": sum_j w_j P_k(cos theta_j) is off by " + str(defect.error) +
                        " at k = " + str(defect.degree) +
                        " (the integral over cos theta in [-1, 1]: 2 for k = 0, 0 for k > 0)");
}

}  // namespace

Grid Grid::from_rings(std::span<const double> theta, std::span<const double> weights,
                      std::span<const int> nphi, std::span<const double> phi0, int analysis_lmax)
{
    constexpr const char *where = "Grid::from_rings";
    check_rings(where, theta, weights, nphi, phi0);
    RingRule rule = caller_rule(theta, weights);
    // Needs the finished rule, since the claim is tested on the cosines that the grid will store.
    check_claim(where, rule, !weights.empty(), analysis_lmax);
    const std::size_t n = theta.size();
    return assemble(GridKind::rings, "grid of " + str(n) + " caller's rings", std::move(rule),
                    std::vector<int>(nphi.begin(), nphi.end()),
                    phi0.empty() ? std::vector<double>(n, 0.0)
                                 : std::vector<double>(phi0.begin(), phi0.end()),
                    analysis_lmax);
}

// Degree and order have separate limits: a Gauss-Legendre grid of 8 x 8 is exact to lmax = 7 but
// only to mmax = 3, so lmax = 7 passes with mmax = 3 and fails with mmax = 4.
void Grid::check_analysis(const char *where, int lmax, int mmax) const
{
    if (lmax < 0) fail(where, "lmax must be at least 0 (got " + str(lmax) + ")");
    if (mmax < 0 || mmax > lmax)
        fail(where, "mmax must lie in 0..lmax = 0.." + str(lmax) + " (got " + str(mmax) + ")");
    if (lmaxExact_ < 0)
        fail(where, "the " + name_ + " has no quadrature weights: analysis on this grid is exact " +
                        "for no lmax (synthesis and its adjoint take any)");
    if (lmax > lmaxExact_)
        fail(where,
             "lmax = " + str(lmax) + " is past what the " + name_ +
                 " integrates: analysis on this grid is exact up to lmax = " + str(lmaxExact_));
    if (mmax > mmaxExact_)
        fail(where,
             "mmax = " + str(mmax) + " is past the orders that the rings of the " + name_ +
                 " keep apart: analysis on this grid is exact up to mmax = " + str(mmaxExact_) +
                 " (a weighted ring of nphi samples keeps orders up to (nphi - 1) / 2 apart)");
}

}  // namespace sphercoef
