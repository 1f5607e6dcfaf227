// Gauss-Legendre nodes and weights: Newton's method from Tricomi's
// asymptotic start, in double and then one step in long double, in the
// angle of each node from the nearer of the pole and the equator: the
// colatitude theta near a pole, where P_n runs on t = 1 - cos theta, and the
// latitude psi = pi/2 - theta near the equator, where it runs on
// x = sin psi.  Both keep the node's cosine and sine to their last bits
// where cos theta alone would lose them.
#include "support/grids/ring_rules.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace sphercoef::detail {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

// The factors (k-1)/k and (2k-1)/k of the three-term recurrence
// k P_k = (2k-1) x P_{k-1} - (k-1) P_{k-2} at index k - 2, k = 2..n, in the
// type T the recurrence runs in.
template <class T>
struct Recurrence {
    std::vector<T> previous, current;

    explicit Recurrence(int n)
    {
        for (int k = 2; k <= n; ++k) {
            previous.push_back(static_cast<T>(static_cast<long double>(k - 1) / k));
            current.push_back(static_cast<T>(static_cast<long double>(2 * k - 1) / k));
        }
    }
};

// Nodes refined together: one pass of the recurrence serves them all (two
// keep the x87 registers busy without spilling them).
constexpr int kBatch = 2;

// P_n and P_{n-1} at the points u[i], i < kBatch, into pn and pn1, in T.
// Polar: u = t = 1 - x, by the differences D_k = P_k - P_{k-1},
// k D_k = (k-1) D_{k-1} - (2k-1) t P_{k-1}; otherwise u = x, by the
// recurrence itself.
template <bool kPolar, class T>
void legendre_pairs(const Recurrence<T> &r, const T *u, T *pn, T *pn1)
{
    T p[kBatch], before[kBatch], difference[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        before[i] = 1;
        p[i] = kPolar ? 1 - u[i] : u[i];
        difference[i] = -u[i];  // D_1, of the polar form alone
    }
    const std::size_t steps = r.previous.size();
    for (std::size_t k = 0; k < steps; ++k)
        for (int i = 0; i < kBatch; ++i) {
            const T last = p[i];
            if constexpr (kPolar) {
                difference[i] = r.previous[k] * difference[i] - r.current[k] * (u[i] * last);
                p[i] = last + difference[i];
            } else {
                p[i] = r.current[k] * (u[i] * last) - r.previous[k] * before[i];
            }
            before[i] = last;
        }
    for (int i = 0; i < kBatch; ++i) {
        pn[i] = p[i];
        pn1[i] = before[i];
    }
}

// The cosine x and sine s of the colatitude of a node at the angle a: the
// colatitude itself (polar) or the latitude.
struct Place {
    long double x, s;
};

template <bool kPolar>
Place place_of(long double a)
{
    if constexpr (kPolar) return {std::cos(a), std::sin(a)};
    return {std::sin(a), std::cos(a)};
}

// One Newton step, with P_n evaluated in T, towards the nodes of P_n nearest
// the angles a[i] (colatitudes, polar, or latitudes), i < kBatch;
// weights[i] becomes 2 / (dP_n/dtheta)^2 at the new a[i], the slope carried
// there from the old point by the Legendre equation.  True when every step
// was at most tolerance times its angle.
template <bool kPolar, class T>
bool newton_step(const Recurrence<T> &r, int n, long double *a, long double *weights,
                 long double tolerance)
{
    T u[kBatch], pn[kBatch], pn1[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        const long double half = std::sin(a[i] / 2);
        u[i] = static_cast<T>(kPolar ? 2 * half * half : std::sin(a[i]));
    }
    legendre_pairs<kPolar>(r, u, pn, pn1);
    bool converged = true;
    for (int i = 0; i < kBatch; ++i) {
        // dP_n/dtheta = -n (P_{n-1} - x P_n) / sin theta, the latitude's
        // slope its negative; by P'' = -cot(theta) P' - n(n+1) P, a step c
        // from a point where P_n = p changes P' by the factor
        // 1 + c cot(theta) + n(n+1) c^2 (c in theta).
        const long double sign = kPolar ? 1 : -1;
        const long double x = kPolar ? 1 - static_cast<long double>(u[i]) : u[i];
        const long double s = place_of<kPolar>(a[i]).s;
        const long double slope = -n * (pn1[i] - x * pn[i]) / s;
        const long double change = pn[i] / (sign * slope);
        const long double carried =
            slope * (1 + sign * change * x / s + n * (n + 1.0L) * change * change);
        a[i] -= change;
        weights[i] = 2 / (carried * carried);
        converged = converged && std::fabs(change) <= tolerance * a[i];
    }
    return converged;
}

// The nodes of P_n nearest the angles a[i], i < kBatch, into a, and their
// weights into weights: Newton's method in double until the steps are below
// 1e-14 of the angles, then one step in long double.
template <bool kPolar>
void newton_nodes(const Recurrence<double> &coarse, const Recurrence<long double> &fine, int n,
                  long double *a, long double *weights)
{
    constexpr int kMaxSteps = 32;
    int step = 0;
    while (!newton_step<kPolar>(coarse, n, a, weights, 1e-14L))
        if (++step == kMaxSteps)
            throw std::logic_error("gauss_legendre_rule: Newton's method did not converge");
    newton_step<kPolar>(fine, n, a, weights, 0.0L);
}

// Tricomi's start for the colatitude of the k-th node from the north,
// k = 1..n.
long double tricomi_start(int n, int k)
{
    const long double nn = n, phi = (4.0L * k - 1) * kPi / (4.0L * nn + 2);
    return std::acos((1 - 1 / (8 * nn * nn) + 1 / (8 * nn * nn * nn)) * std::cos(phi));
}

// The rings j of first <= j < last in the north, from their angles (polar:
// colatitudes, or latitudes), with their mirrors in the south.
template <bool kPolar>
void northern_nodes(const Recurrence<double> &coarse, const Recurrence<long double> &fine,
                    int first, int last, RingRule &rule)
{
    const int n = rule.rings();
    for (int batch = first; batch < last; batch += kBatch) {
        // Past the last node of the range, the batch refines copies of it.
        long double a[kBatch], weights[kBatch];
        for (int i = 0; i < kBatch; ++i) {
            const long double theta = tricomi_start(n, std::min(batch + i, last - 1) + 1);
            a[i] = kPolar ? theta : kPi / 2 - theta;
        }
        newton_nodes<kPolar>(coarse, fine, n, a, weights);
        for (int i = 0; i < kBatch && batch + i < last; ++i) {
            const int j = batch + i, mirror = n - 1 - j;
            const long double theta = kPolar ? a[i] : kPi / 2 - a[i];
            const Place place = place_of<kPolar>(a[i]);
            rule.theta[j] = static_cast<double>(theta);
            rule.theta[mirror] = static_cast<double>(kPi - theta);
            rule.cos[j] = static_cast<double>(place.x);
            rule.cos[mirror] = -rule.cos[j];
            rule.sin[j] = rule.sin[mirror] = static_cast<double>(place.s);
            rule.weights[j] = rule.weights[mirror] = static_cast<double>(weights[i]);
        }
    }
}

}  // namespace

RingRule gauss_legendre_rule(int nlat)
{
    RingRule rule(nlat);
    const Recurrence<double> coarse(nlat);
    const Recurrence<long double> fine(nlat);
    const int north = nlat / 2;
    // The nodes within pi/4 of the north pole, then those nearer the equator.
    int polar = 0;
    while (polar < north && tricomi_start(nlat, polar + 1) <= kPi / 4) ++polar;
    northern_nodes<true>(coarse, fine, 0, polar, rule);
    northern_nodes<false>(coarse, fine, polar, north, rule);
    if (nlat % 2 == 1) {
        // The equator: P_n(0) = 0 for odd n, and dP_n/dtheta = n P_{n-1}(0).
        const long double zero[kBatch] = {};
        long double pn[kBatch], pn1[kBatch];
        legendre_pairs<false>(fine, zero, pn, pn1);
        const long double slope = nlat * pn1[0];
        rule.theta[north] = static_cast<double>(kPi / 2);
        rule.cos[north] = 0.0;
        rule.sin[north] = 1.0;
        rule.weights[north] = static_cast<double>(2 / (slope * slope));
    }
    return rule;
}

}  // namespace sphercoef::detail
