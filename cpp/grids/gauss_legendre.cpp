// Gauss-Legendre nodes and weights: Newton's method in the colatitude from
// Tricomi's asymptotic start, on P_n evaluated in long double by the
// recurrence of the differences P_k - P_{k-1} in t = 1 - cos theta, which
// keeps its accuracy near the poles where cos theta alone would lose it.
#include "grids/ring_rules.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace sphercoef::detail {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

// The factors of the recurrence of D_k = P_k - P_{k-1} in t = 1 - x,
// k D_k = (k-1) D_{k-1} - (2k-1) t P_{k-1}: (k-1)/k and (2k-1)/k at k - 2,
// k = 2..n, in the type T the recurrence runs in.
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

// Nodes refined together: one pass of the recurrence serves them all.
constexpr int kBatch = 2;

// P_n and P_{n-1} at x = 1 - t[i], i < kBatch, into pn and pn1, in T.
template <class T>
void legendre_pairs(const Recurrence<T> &r, const T *t, T *pn, T *pn1)
{
    T p[kBatch], previous[kBatch], difference[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        previous[i] = 1;
        p[i] = 1 - t[i];
        difference[i] = -t[i];
    }
    const std::size_t steps = r.previous.size();
    for (std::size_t k = 0; k < steps; ++k)
        for (int i = 0; i < kBatch; ++i) {
            difference[i] = r.previous[k] * difference[i] - r.current[k] * (t[i] * p[i]);
            previous[i] = p[i];
            p[i] += difference[i];
        }
    for (int i = 0; i < kBatch; ++i) {
        pn[i] = p[i];
        pn1[i] = previous[i];
    }
}

// One Newton step in theta, with P_n evaluated in T, towards the nodes of
// P_n nearest theta[i] (0 < theta[i] <= pi/2), i < kBatch; weights[i]
// becomes 2 / (dP_n/dtheta)^2 at the new theta[i], the slope carried there
// from the old one by the Legendre equation.  True when every step was at
// most tolerance times its theta.
template <class T>
bool newton_step(const Recurrence<T> &r, int n, long double *theta, long double *weights,
                 long double tolerance)
{
    T t[kBatch], pn[kBatch], pn1[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        const long double half = std::sin(theta[i] / 2);
        t[i] = static_cast<T>(2 * half * half);
    }
    legendre_pairs(r, t, pn, pn1);
    bool converged = true;
    for (int i = 0; i < kBatch; ++i) {
        // dP_n/dtheta = -n (P_{n-1} - x P_n) / sin theta, and at a step c
        // from a point where P_n = p, by P'' = -cot(theta) P' - n(n+1) P,
        // P' grows by the factor 1 + c cot(theta) + n(n+1) c^2.
        const long double sine = std::sin(theta[i]), x = 1 - static_cast<long double>(t[i]);
        const long double slope = -n * (pn1[i] - x * pn[i]) / sine;
        const long double change = pn[i] / slope;
        const long double carried = slope * (1 + change * x / sine + n * (n + 1.0L) * change * change);
        theta[i] -= change;
        weights[i] = 2 / (carried * carried);
        converged = converged && std::fabs(change) <= tolerance * theta[i];
    }
    return converged;
}

// The nodes of P_n nearest theta[i] (0 < theta[i] <= pi/2), i < kBatch, into
// theta, and their weights into weights: Newton's method in double until
// the steps are below 1e-14 theta, then one step in long double.
void newton_nodes(const Recurrence<double> &coarse, const Recurrence<long double> &fine, int n,
                  long double *theta, long double *weights)
{
    constexpr int kMaxSteps = 32;
    int step = 0;
    while (!newton_step(coarse, n, theta, weights, 1e-14L))
        if (++step == kMaxSteps) throw std::logic_error("gauss_legendre_rule: Newton's method did not converge");
    newton_step(fine, n, theta, weights, 0.0L);
}

// Tricomi's start for the k-th node from the north, k = 1..n.
long double tricomi_start(int n, int k)
{
    const long double nn = n, phi = (4.0L * k - 1) * kPi / (4.0L * nn + 2);
    return std::acos((1 - 1 / (8 * nn * nn) + 1 / (8 * nn * nn * nn)) * std::cos(phi));
}

}  // namespace

RingRule gauss_legendre_rule(int nlat)
{
    RingRule rule(nlat);
    const Recurrence<double> coarse(nlat);
    const Recurrence<long double> fine(nlat);
    const int north = nlat / 2;
    for (int first = 0; first < north; first += kBatch) {
        // Past the last northern node, the batch refines copies of it.
        long double theta[kBatch], weights[kBatch];
        for (int i = 0; i < kBatch; ++i) theta[i] = tricomi_start(nlat, std::min(first + i, north - 1) + 1);
        newton_nodes(coarse, fine, nlat, theta, weights);
        for (int i = 0; i < kBatch && first + i < north; ++i) {
            const int j = first + i, mirror = nlat - 1 - j;
            rule.theta[j] = static_cast<double>(theta[i]);
            rule.theta[mirror] = static_cast<double>(kPi - theta[i]);
            rule.cos[j] = static_cast<double>(std::cos(theta[i]));
            rule.cos[mirror] = -rule.cos[j];
            rule.sin[j] = rule.sin[mirror] = static_cast<double>(std::sin(theta[i]));
            rule.weights[j] = rule.weights[mirror] = static_cast<double>(weights[i]);
        }
    }
    if (nlat % 2 == 1) {
        // The equator: P_n(0) = 0 for odd n, and dP_n/dtheta = n P_{n-1}(0).
        long double t[kBatch], pn[kBatch], pn1[kBatch];
        std::fill_n(t, kBatch, 1.0L);
        legendre_pairs(fine, t, pn, pn1);
        const long double slope = nlat * pn1[0];
        const int j = nlat / 2;
        rule.theta[j] = static_cast<double>(kPi / 2);
        rule.cos[j] = 0.0;
        rule.sin[j] = 1.0;
        rule.weights[j] = static_cast<double>(2 / (slope * slope));
    }
    return rule;
}

}  // namespace sphercoef::detail
