// The nodes and weights of the quadrature rules against computations of
// their own: Gauss-Legendre by Newton's method on the three-term recurrence
// in x in quadruple precision (all nodes at 8 and 100 rings, a sample at
// 10,000), and the weights of Fejer's rules and Clenshaw-Curtis by their
// cosine series summed in long double.
#include <sphercoef/grid.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

#ifdef __SIZEOF_FLOAT128__
using Quad = __float128;
#else
using Quad = long double;
#endif

const long double kPi = std::numbers::pi_v<long double>;

// P_n(x) and P_{n-1}(x) by (k+1) P_{k+1} = (2k+1) x P_k - k P_{k-1}.
struct Pair {
    Quad pn, pn1;
};

Pair legendre_in_x(int n, Quad x)
{
    Quad previous = 1, p = x;
    for (int k = 1; k < n; ++k) {
        const Quad next = ((2 * k + 1) * x * p - k * previous) / (k + 1);
        previous = p;
        p = next;
    }
    return {p, previous};
}

// The zero of P_n nearest x0 and its weight 2 (1 - x^2) / (n P_{n-1}(x))^2.
struct Node {
    Quad x, weight;
};

Node reference_node(int n, double x0)
{
    Quad x = x0;
    for (int step = 0; step < 4; ++step) {
        const Pair p = legendre_in_x(n, x);
        // P_n'(x) = n (P_{n-1} - x P_n) / (1 - x^2).
        x -= p.pn * (1 - x * x) / (n * (p.pn1 - x * p.pn));
    }
    const Quad pn1 = legendre_in_x(n, x).pn1;
    return {x, 2 * (1 - x * x) / (n * pn1 * n * pn1)};
}

// |a - b| in units of the last place of the double a.
double ulps(double a, Quad b)
{
    const double ulp = std::nextafter(std::fabs(a), HUGE_VAL) - std::fabs(a);
    return static_cast<double>(std::fabs(static_cast<long double>(a - b))) / ulp;
}

// The largest errors, in units of the last place, of a Gauss-Legendre
// grid's nodes (theta, cos theta, sin theta) and weights over the rings js.
struct Errors {
    double node = 0, weight = 0;
};

Errors gauss_legendre_errors(int n, const std::vector<int> &js)
{
    const sphercoef::Grid grid = sphercoef::Grid::gauss_legendre(n, 1);
    Errors worst;
    for (int j : js) {
        const Node node = reference_node(n, grid.cos_theta()[j]);
        // sin theta from 1 - x^2 in quadruple precision, one Newton step past
        // long double's square root.
        const Quad s2 = 1 - node.x * node.x;
        Quad s = std::sqrt(static_cast<long double>(s2));
        s = (s + s2 / s) / 2;
        // theta's error to first order from those of its cosine and sine.
        const long double theta = grid.theta()[j];
        const Quad dTheta = (std::sin(theta) - s) * static_cast<long double>(node.x) -
                            (std::cos(theta) - node.x) * static_cast<long double>(s);
        const double thetaUlps = static_cast<double>(std::fabs(static_cast<long double>(dTheta))) /
                                 (std::nextafter(grid.theta()[j], 4.0) - grid.theta()[j]);
        worst.node = std::max({worst.node, thetaUlps, ulps(grid.cos_theta()[j], node.x),
                               ulps(grid.sin_theta()[j], s)});
        worst.weight = std::max(worst.weight, ulps(grid.weights()[j], node.weight));
    }
    return worst;
}

std::vector<int> every_ring(int n)
{
    std::vector<int> js(n);
    for (int j = 0; j < n; ++j) js[j] = j;
    return js;
}

TEST(GaussLegendre, NodesAndWeightsToTheLastBits)
{
#ifndef __SIZEOF_FLOAT128__
    GTEST_SKIP() << "no quadruple precision on this compiler";
#endif
    // The first and last rings, where the nodes crowd, some between, and the
    // equator's neighbours.
    std::vector<int> sample;
    for (int j = 0; j < 12; ++j) sample.insert(sample.end(), {j, 9999 - j});
    for (int j = 100; j < 5000; j += 700) sample.push_back(j);
    sample.insert(sample.end(), {4998, 4999, 5000, 5001});
    const struct {
        int n;
        std::vector<int> js;
    } cases[] = {{8, every_ring(8)}, {9, every_ring(9)}, {100, every_ring(100)}, {10000, sample}};
    for (const auto &c : cases) {
        const Errors errors = gauss_legendre_errors(c.n, c.js);
        std::printf("Gauss-Legendre %5d rings: nodes within %.2f ulp, weights within %.2f ulp\n",
                    c.n, errors.node, errors.weight);
        EXPECT_LE(errors.node, 1.0) << c.n;
        EXPECT_LE(errors.weight, 2.0) << c.n;
    }
}

// The weights of an interpolatory rule on the nodes theta_j from the
// integrals of the Chebyshev polynomials: w_j = (2/N) sum'' c_k cos(k
// theta_j), summed in long double, for a rule whose cosine series is given.
using Series = long double (*)(int j, int n);

// Fejer's first rule: (2/n) (1 - 2 sum_{k=1}^{n/2} cos(2k theta_j) / (4k^2 - 1)).
long double fejer1_weight(int j, int n)
{
    const long double theta = (2 * j + 1) * kPi / (2.0L * n);
    long double sum = 1;
    for (int k = 1; k <= n / 2; ++k) sum -= 2 * std::cos(2 * k * theta) / (4.0L * k * k - 1);
    return 2 * sum / n;
}

// Fejer's second rule on N = n - 1 nodes:
// (4 sin theta_j / n) sum_{k=1}^{n/2} sin((2k - 1) theta_j) / (2k - 1), n = N + 1.
long double fejer2_weight(int j, int nodes)
{
    const int n = nodes + 1;
    const long double theta = (j + 1) * kPi / n;
    long double sum = 0;
    for (int k = 1; 2 * k - 1 < n; ++k) sum += std::sin((2 * k - 1) * theta) / (2 * k - 1);
    return 4 * std::sin(theta) * sum / n;
}

// Clenshaw-Curtis on N + 1 nodes: (e_j / N) (1 - sum_{k=1}^{N/2} b_k
// cos(2k theta_j) / (4k^2 - 1)), e_j = 1 on the poles and 2 elsewhere, b_k
// = 1 for 2k = N and 2 otherwise.
long double clenshaw_curtis_weight(int j, int nodes)
{
    const int n = nodes - 1;
    const long double theta = j * kPi / n;
    long double sum = 1;
    for (int k = 1; 2 * k <= n; ++k)
        sum -= (2 * k == n ? 1 : 2) * std::cos(2 * k * theta) / (4.0L * k * k - 1);
    return (j == 0 || j == n ? 1 : 2) * sum / n;
}

TEST(EquispacedRules, WeightsAgreeWithTheirCosineSeries)
{
    struct Rule {
        const char *name;
        sphercoef::Grid (*make)(int n);
        Series weight;
        int firstRing;  // the grid's ring of the series' node 0
    };
    const Rule rules[] = {
        {"fejer1", [](int n) { return sphercoef::Grid::fejer1(n, 1); }, fejer1_weight, 0},
        {"fejer2", [](int n) { return sphercoef::Grid::fejer2(n, 1); }, fejer2_weight, 0},
        {"clenshaw_curtis", [](int n) { return sphercoef::Grid::clenshaw_curtis(n + 1, 1); },
         [](int j, int n) { return clenshaw_curtis_weight(j, n + 1); }, 0},
        // Fejer's second rule on the n - 1 rings off the north pole.
        {"equiangular_poles", [](int n) { return sphercoef::Grid::equiangular_poles(n + 1); },
         fejer2_weight, 1},
    };
    for (const Rule &rule : rules)
        for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 16, 31, 32, 33, 100, 1001}) {
            const sphercoef::Grid grid = rule.make(n);
            double worst = 0;
            for (int j = 0; j + rule.firstRing < grid.rings(); ++j) {
                const long double expected = rule.weight(j, n);
                const double w = grid.weights()[j + rule.firstRing];
                worst = std::max(worst, static_cast<double>(std::fabs((w - expected) / expected)));
            }
            EXPECT_LT(worst, 4e-15) << rule.name << " " << n;
        }
}

}  // namespace
