// The rules on rings equally spaced in colatitude: today's grid with the
// kit's weights, Fejer's two rules, Clenshaw-Curtis and the grid that
// includes the north pole, their weights from a discrete sine transform of
// the moments of the Chebyshev polynomials of the second kind.
#include "support/grids/ring_rules.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fftw3.h>

#include <sphercoef/owners.hpp>
#include "support/checks.hpp"
#include "weights_rows.hpp"

namespace sphercoef::detail {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

// FFTW's transform of kind `kind` of x (x.size() values), out of place.
std::vector<double> real_to_real(std::vector<double> x, fftw_r2r_kind kind)
{
    std::vector<double> y(x.size());
    make_fftw_planner_thread_safe();
    check_planner_headroom();
    const Plan plan(
        fftw_plan_r2r_1d(static_cast<int>(x.size()), x.data(), y.data(), kind, FFTW_ESTIMATE));
    fftw_execute(plan.get());
    return y;
}

// Gives each ring south of the equator the weight of its northern mirror.
void mirror_weights(RingRule &rule)
{
    const int n = rule.rings();
    for (int j = 0; j < n / 2; ++j) rule.weights[n - 1 - j] = rule.weights[j];
}

// The sums S_j = sum over odd k <= n of (4/k) sin(k theta_j) at theta_j =
// (j + 1/2) pi / n (DST-III, fejer1 true) or (j + 1) pi / (n + 1) (DST-I),
// j = 0..n-1, the last term halved in the first case.
std::vector<double> odd_sine_sums(int n, bool fejer1)
{
    std::vector<double> moments(n, 0.0);
    for (int k = 1; k <= n; k += 2) moments[k - 1] = 2.0 / k;
    return real_to_real(std::move(moments), fejer1 ? FFTW_RODFT01 : FFTW_RODFT00);
}

}  // namespace

RingRule rational_rings(int rings, int offset, int stride, int denominator, bool mirrored)
{
    RingRule rule(rings);
    const long double q = denominator;
    const auto angle = [&](long long p) { return static_cast<long double>(p) * kPi / q; };
    for (int j = 0; j < rings; ++j) {
        const long long p = offset + static_cast<long long>(stride) * j;
        rule.theta[j] = static_cast<double>(angle(p));
        const bool south = mirrored && 2 * p > denominator,
                   equator = mirrored && 2 * p == denominator;
        // The cosine and sine of the ring's angle, or of its northern mirror's.
        const long double own = angle(south ? denominator - p : p);
        const double c = equator ? 0.0 : static_cast<double>(std::cos(own));
        rule.cos[j] = south ? -c : c;
        rule.sin[j] = equator ? 1.0 : static_cast<double>(std::sin(own));
    }
    return rule;
}

RingRule equiangular_rule(int bw)
{
    RingRule rule = rational_rings(2 * bw, 1, 2, 4 * bw, false);
    std::vector<double> weights(4 * static_cast<std::size_t>(bw));
    make_weights_rows(bw, 0, 2 * bw, weights.data());
    std::copy_n(weights.begin(), 2 * bw, rule.weights.begin());
    return rule;
}

// w_j = sin(theta_j) S_j / nlat: the interpolating polynomial's integral,
// sin theta times a sine series, which keeps the weights' relative accuracy
// near the poles.
RingRule fejer1_rule(int nlat)
{
    RingRule rule = rational_rings(nlat, 1, 2, 2 * nlat, true);
    const std::vector<double> sums = odd_sine_sums(nlat, true);
    for (int j = 0; j < nlat; ++j) rule.weights[j] = rule.sin[j] * sums[j] / nlat;
    mirror_weights(rule);
    return rule;
}

// w_j = sin(theta_j) S_j / (nlat + 1).
RingRule fejer2_rule(int nlat)
{
    RingRule rule = rational_rings(nlat, 1, 1, nlat + 1, true);
    if (nlat == 0) return rule;
    const std::vector<double> sums = odd_sine_sums(nlat, false);
    for (int j = 0; j < nlat; ++j) rule.weights[j] = rule.sin[j] * sums[j] / (nlat + 1);
    mirror_weights(rule);
    return rule;
}

// With N = nlat - 1, the weights of Fejer's second rule on the N - 1 inner
// rings plus c_j, half c_j on the poles: c_j = 2 (-1)^j / (N^2 - 1) for
// even N, 2 (-1)^j cos(theta_j) / N^2 for odd N (the degree-N terms the
// two rules' polynomials differ by).
RingRule clenshaw_curtis_rule(int nlat)
{
    const int n = nlat - 1;
    RingRule rule = rational_rings(nlat, 0, 1, n, true);
    const RingRule inner = fejer2_rule(n - 1);
    for (int j = 0; j < nlat; ++j) {
        const double sign = j % 2 == 0 ? 2.0 : -2.0;
        const double c =
            n % 2 == 0 ? sign / (double(n) * n - 1) : sign * rule.cos[j] / (double(n) * n);
        const bool pole = j == 0 || j == n;
        rule.weights[j] = pole ? 0.5 * c : inner.weights[j - 1] + c;
    }
    mirror_weights(rule);
    return rule;
}

RingRule equiangular_poles_rule(int n)
{
    RingRule rule = rational_rings(n, 0, 1, n, true);
    const RingRule off = fejer2_rule(n - 1);
    std::copy(off.weights.begin(), off.weights.end(), rule.weights.begin() + 1);
    return rule;
}

}  // namespace sphercoef::detail
