/*
 * Produces the reference values that rounded computations can be measured against. A grid function
 * first gives colatitudes, weights and log2 sines; OrderValues then runs the recurrence at each
 * pair in __float128 and keeps the results in long double. exact_synthesis and exact_analysis sum
 * over that table, using the parity in x to handle both rings of a pair at once.
 */
#include "reference.hpp"

#include <cmath>
#include <cstdint>
#include <thread>

#include <quadmath.h>

namespace accuracy {

namespace {

const Real kPiLong = std::acos(-1.0L);

// log2 sin theta in __float128 for each colatitude.
std::vector<__float128> log2_sines(const std::vector<Real> &theta)
{
    std::vector<__float128> out;
    // The stored long double angle is widened before the sine is taken, so the logarithm belongs
    // to the very angle used later for the cosine.
    for (Real t : theta) out.push_back(log2q(sinq(static_cast<__float128>(t))));
    return out;
}

// Runs f(first, last) on `threads` threads over [0, count).
template <class F>
void split(int count, int threads, F &&f)
{
    std::vector<std::thread> team;
    for (int t = 0; t < threads; ++t) {
        // The ranges meet without gap or overlap: 10 items on 4 threads give [0,2), [2,5), [5,7),
        // [7,10). With no threads nothing would run, so at least one is needed.
        const int first = count * t / threads, last = count * (t + 1) / threads;
        team.emplace_back([&f, first, last] { f(first, last); });
    }
    // The workers hold f by reference, so they must finish before this returns.
    for (std::thread &t : team) t.join();
}

}  // namespace

RingPairs equiangular_pairs(int bw)
{
    RingPairs rings{"equiangular", bw, {}, {}, {}};
    for (int j = 0; j < bw; ++j) {
        // theta_j = (2j+1) pi/(4bw); sin((2k+1) theta_j) reduced exactly
        // modulo 2 pi, which is 8bw steps of pi/(4bw).
        const Real step = kPiLong / (4.0L * bw);
        Real sum = 0.0L;
        for (int k = 0; k < bw; ++k) {
            // For bw = 4 and j = k = 3, 7 * 7 = 49 becomes 17 of the 32 steps in a full turn.
            // Reducing in integers keeps the sine's argument small; the 64-bit product leaves room
            // for large bw.
            const std::int64_t p = std::int64_t{2 * j + 1} * (2 * k + 1) % (8 * std::int64_t{bw});
            sum += std::sin(static_cast<Real>(p) * step) / (2 * k + 1);
        }
        const Real theta = (2 * j + 1) * step;
        rings.theta.push_back(theta);
        // For bw = 1, theta = pi/4 and the weight is 2 * 0.7071 * 0.7071 = 1, so the two rings add
        // up to 2, the length of [-1, 1].
        rings.weight.push_back(2.0L / bw * std::sin(theta) * sum);
    }
    rings.log2Sin = log2_sines(rings.theta);
    return rings;
}

RingPairs gauss_legendre_pairs(int bw)
{
    const int n = bw;  // rings
    RingPairs rings{"Gauss-Legendre", bw, {}, {}, {}};
    // P_n and P_n' at x by the three-term recurrence (unnormalised).
    const auto legendre = [n](Real x, Real &derivative) {
        Real p0 = 1.0L, p1 = x;
        for (int k = 2; k <= n; ++k) {
            const Real p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
            p0 = p1;
            p1 = p2;
        }
        // After the loop p1 is P_n and p0 is P_{n-1}, which is all the derivative needs. The
        // division requires x other than 1 or -1; the roots lie strictly between.
        derivative = n * (x * p1 - p0) / (x * x - 1.0L);
        return p1;
    };
    for (int k = 0; k < n / 2; ++k) {
        // A close first guess for the k-th root from the north: for n = 2 it gives 0.588, and the
        // root is 0.577. Newton's steps do the rest, with a cap of 100 in case the tolerance is
        // not met.
        Real x = std::cos(kPiLong * (k + 0.75L) / (n + 0.5L));
        Real d = 0.0L;
        for (int it = 0; it < 100; ++it) {
            const Real dx = legendre(x, d) / d;
            x -= dx;
            if (std::fabs(dx) <= 1e-21L * std::fabs(x)) break;
        }
        // d still belongs to the x before the last step, so it is evaluated again for the weight.
        // For n = 2, x^2 = 1/3 and d^2 = 3 give a weight of 1.
        legendre(x, d);
        rings.theta.push_back(std::acos(x));
        rings.weight.push_back(2.0L / ((1.0L - x * x) * d * d));
    }
    rings.log2Sin = log2_sines(rings.theta);
    return rings;
}

OrderValues::OrderValues(const RingPairs &rings, int m, int threads)
    : m_(m), degrees_(rings.bw - m), pairs_(rings.pairs()),
      values_(static_cast<std::size_t>(pairs_) * degrees_)
{
    // a_l = sqrt((4(l+1)^2 - 1) / ((l+1)^2 - m^2)); P_{l+1} = a_l x P_l -
    // (a_l / a_{l-1}) P_{l-1}; P_m^m = (-1)^m sqrt(1/2) prod sqrt((2k+1)/(2k)) sin^m.
    std::vector<__float128> a(degrees_), b(degrees_);
    for (int i = 0; i < degrees_; ++i) {
        const __float128 next = m + i + 1;
        a[i] = sqrtq((4 * next * next - 1) / ((next - m) * (next + m)));
        b[i] = i == 0 ? 0 : a[i] / a[i - 1];
    }
    // The logarithm of sqrt(1/2). Working in logarithms avoids underflow of sin^m at high order
    // near the poles.
    __float128 log2Pmm = static_cast<__float128>(-0.5);
    for (int k = 1; k <= m; ++k) log2Pmm += log2q(static_cast<__float128>(2 * k + 1) / (2 * k)) / 2;
    const __float128 sign = m % 2 == 1 ? -1 : 1;
    // Each thread writes the table rows of its own pairs and reads the shared constants, so no
    // lock is needed.
    split(pairs_, threads, [&](int first, int last) {
        for (int j = first; j < last; ++j) {
            const __float128 x = cosq(static_cast<__float128>(rings.theta[j]));
            const __float128 log2Start = log2Pmm + m * rings.log2Sin[j];
            // q 2^e, renormalised by exact powers of two.
            int e = static_cast<int>(floorq(log2Start));
            // The floor leaves q between 1 and 2 in magnitude: a log2Start of -1500.25 gives e =
            // -1501 and q = 2^0.75 = 1.68.
            __float128 q = sign * exp2q(log2Start - e), qOld = 0;
            Real *out = values_.data() + static_cast<std::size_t>(j) * degrees_;
            for (int i = 0; i < degrees_; ++i) {
                out[i] = static_cast<Real>(ldexpq(q, e));
                const __float128 next = a[i] * x * q - b[i] * qOld;
                qOld = q;
                q = next;
                // q and qOld move together, since the recurrence is linear and a common factor
                // leaves it valid. e may end above zero, which ldexpq undoes when the value is
                // stored.
                if (e < 0 && fabsq(q) > static_cast<__float128>(0x1p1000)) {
                    q = ldexpq(q, -1000);
                    qOld = ldexpq(qOld, -1000);
                    e += 1000;
                }
            }
        }
    });
}

std::vector<Real> exact_synthesis(const OrderValues &p, const std::vector<double> &coef)
{
    const int pairs = p.pairs();
    std::vector<Real> row(2 * static_cast<std::size_t>(pairs));
    for (int j = 0; j < pairs; ++j) {
        const Real *values = p.at_pair(j);
        Real even = 0.0L, odd = 0.0L;
        for (int i = 0; i < p.degrees(); i += 2) even += coef[i] * values[i];
        for (int i = 1; i < p.degrees(); i += 2) odd += coef[i] * values[i];
        row[j] = even + odd;
        row[2 * pairs - 1 - j] = even - odd;
    }
    return row;
}

std::vector<Real> exact_analysis(const OrderValues &p, const RingPairs &rings,
                                 const std::vector<double> &row)
{
    const int pairs = p.pairs();
    std::vector<Real> coef(p.degrees(), 0.0L);
    for (int j = 0; j < pairs; ++j) {
        const Real *values = p.at_pair(j);
        const Real n = rings.weight[j] * row[j], s = rings.weight[j] * row[2 * pairs - 1 - j];
        // Indexed by the parity of i: the sum of the rings for even functions, their difference
        // for odd ones.
        const Real combination[2] = {n + s, n - s};
        for (int i = 0; i < p.degrees(); ++i) coef[i] += combination[i % 2] * values[i];
    }
    return coef;
}

}  // namespace accuracy
