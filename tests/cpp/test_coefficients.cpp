// Array sizes, the coefficient layout and Coefficients; and the table of
// conventions of the guide's normalisation page, checked against harmonics
// evaluated from their textbook definitions.
#include <sphercoef/coefficients.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "expect_throw.hpp"
#include "reference.hpp"
#include <sphercoef/transforms.hpp>

namespace {

using reference::thrown_message;
using sphercoef::Coefficients;

// An empty part is found in every string, so an expected message must hold some text to check
// anything.
bool contains(const std::string &s, const std::string &part) { return s.find(part) != s.npos; }

// Matching is by substring, so a case may quote only the telling piece of a message, such as the
// argument and its range, or the whole text when the name of the call matters too. A mismatch is
// an EXPECT failure, so the cases after it still run.
void expect_invalid(const std::function<void()> &call, const std::string &message)
{
    const std::string what = thrown_message<std::invalid_argument>(call);
    EXPECT_TRUE(contains(what, message)) << "got \"" << what << "\", expected \"" << message << "\"";
}

// Each limit is tested from both sides: the largest bandwidth whose size still fits an int, then
// the next one up.
TEST(Layout, SizesAndTheirLimits)
{
    EXPECT_EQ(sphercoef::grid_size(1), 4);
    EXPECT_EQ(sphercoef::grid_size(33), 66 * 66);
    // A grid has (2bw)^2 samples: bw = 23170 gives 46340^2 = 2147395600, just under INT_MAX =
    // 2147483647, while bw = 23171 would give 46342^2, which is above it.
    EXPECT_EQ(sphercoef::grid_size(23170), 46340 * 46340);
    EXPECT_EQ(sphercoef::coefficient_count(33), 33 * 33);
    // Without the factor 2 the limit is twice as high: 46340^2 fits an int and 46341^2 =
    // 2147488281 does not.
    EXPECT_EQ(sphercoef::coefficient_count(46340), 46340 * 46340);
    expect_invalid([] { sphercoef::grid_size(0); }, "grid_size: bw must be at least 1 (got 0)");
    expect_invalid([] { sphercoef::grid_size(23171); }, "grid_size: bw = 23171 is too large");
    expect_invalid([] { sphercoef::coefficient_count(-1); }, "coefficient_count: bw must be at least 1");
    expect_invalid([] { sphercoef::coefficient_count(46341); },
                   "coefficient_count: bw = 46341 is too large");
}

TEST(Layout, IndexFollowsTheLayout)
{
    // bw = 4: orders 0..3, then -3..-1, each order's degrees increasing.
    const int ms[] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3, -3, -2, -2, -1, -1, -1};
    // Read together with ms, one column per slot: slot 8 holds (l, m) = (3, 2), slot 10 holds (3,
    // -3) and slot 11 holds (2, -2). An order m has only the degrees from |m| up, so the runs
    // shorten towards the middle.
    const int ls[] = {0, 1, 2, 3, 1, 2, 3, 2, 3, 3, 3, 2, 3, 1, 2, 3};
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ(sphercoef::coefficient_index(4, ls[slot], ms[slot]), slot);

    // There are bw^2 pairs (l, m) and bw^2 counters, so every counter ending at 1 proves the index
    // is one-to-one with no gaps. An index outside the array makes seen.at throw instead of
    // writing past the end.
    for (int bw : {1, 2, 3, 7, 8, 9, 32, 33}) {
        std::vector<int> seen(bw * bw, 0);
        for (int l = 0; l < bw; ++l)
            for (int m = -l; m <= l; ++m) ++seen.at(sphercoef::coefficient_index(bw, l, m));
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), bw * bw) << "bw " << bw;
    }

    expect_invalid([] { sphercoef::coefficient_index(4, 4, 0); },
                   "coefficient_index: l = 4 must lie in 0..bw-1 = 0..3");
    expect_invalid([] { sphercoef::coefficient_index(4, -1, 0); }, "l = -1 must lie in");
    expect_invalid([] { sphercoef::coefficient_index(4, 2, 3); },
                   "coefficient_index: m = 3 must satisfy |m| <= l = 2");
    expect_invalid([] { sphercoef::coefficient_index(4, 2, -3); }, "m = -3 must satisfy");
    // With bw = 0 no degree is valid either, so the expected text also fixes that bw is checked
    // before l.
    expect_invalid([] { sphercoef::coefficient_index(0, 0, 0); },
                   "coefficient_index: bw must be at least 1");
}

TEST(BandLimitLayout, BandwidthIsTheSquareCase)
{
    for (int bw : {1, 2, 3, 4, 7, 8, 9, 16, 31, 32, 33}) {
        // A bandwidth bw means lmax = mmax = bw - 1, for which the count bw (2bw - 1) - (bw - 1)
        // bw reduces to bw^2.
        const auto band = sphercoef::BandLimit::of_bandwidth(bw);
        EXPECT_EQ(sphercoef::coefficient_count(band), bw * bw) << "bw " << bw;
        for (int l = 0; l < bw; ++l)
            for (int m = -l; m <= l; ++m)
                ASSERT_EQ(sphercoef::coefficient_index(band, l, m),
                          sphercoef::coefficient_index(bw, l, m))
                    << "bw " << bw << " l " << l << " m " << m;
    }
    EXPECT_EQ(sphercoef::coefficient_count(sphercoef::BandLimit::of_bandwidth(46340)),
              46340 * 46340);
}

TEST(BandLimitLayout, OrdersUpToMmaxEachWithDegreesUpToLmax)
{
    // lmax 3, mmax 1: orders 0, 1, -1; degrees m..3 each.
    const int ms[] = {0, 0, 0, 0, 1, 1, 1, -1, -1, -1};
    const int ls[] = {0, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    const sphercoef::BandLimit small{3, 1};
    // 4 degrees for order 0 and 3 each for orders 1 and -1 make 10. This is an ASSERT because the
    // loop below relies on that number of slots.
    ASSERT_EQ(sphercoef::coefficient_count(small), 10);
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_EQ(sphercoef::coefficient_index(small, ls[slot], ms[slot]), slot);

    // Every slot once, each order's degrees contiguous and increasing.
    const sphercoef::BandLimit bands[] = {{0, 0}, {5, 0}, {5, 2},  {8, 7},
                                          {9, 4}, {33, 16}, {64, 1}};
    for (const auto band : bands) {
        const int n = sphercoef::coefficient_count(band);
        // A full rectangle has lmax + 1 degrees for each of 2 mmax + 1 orders; order m lacks the
        // |m| degrees below it, and these add up to mmax (mmax + 1) over both signs. For {5, 2}
        // that is 6 * 5 - 6 = 24 = 6 + 2 * (5 + 4).
        EXPECT_EQ(n, (band.lmax + 1) * (2 * band.mmax + 1) - band.mmax * (band.mmax + 1));
        std::vector<int> seen(n, 0);
        // The slot expected next, carried across the calls of walk, so the orders must be walked
        // in exactly the order in which they are stored.
        int next = 0;
        auto walk = [&](int m) {
            for (int l = std::abs(m); l <= band.lmax; ++l) {
                const int i = sphercoef::coefficient_index(band, l, m);
                EXPECT_EQ(i, next++)
                    << "lmax " << band.lmax << " mmax " << band.mmax << " l " << l << " m " << m;
                ++seen.at(i);
            }
        };
        for (int m = 0; m <= band.mmax; ++m) walk(m);
        // Negative orders start from -mmax, not from -1; with mmax = 0 the loop does not run.
        for (int m = -band.mmax; m < 0; ++m) walk(m);
        EXPECT_EQ(next, n);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n);
    }
}

TEST(BandLimitLayout, RefusesWhatTheBandLimitDoesNotHold)
{
    using sphercoef::BandLimit;
    expect_invalid([] { sphercoef::coefficient_count({-1, 0}); },
                   "coefficient_count: lmax must be at least 0 (got -1)");
    expect_invalid([] { sphercoef::coefficient_count({3, 4}); },
                   "coefficient_count: mmax = 4 must lie in 0..lmax = 0..3");
    expect_invalid([] { sphercoef::coefficient_count({3, -1}); }, "mmax = -1 must lie in");
    expect_invalid([] { sphercoef::coefficient_count(BandLimit::of_bandwidth(46341)); },
                   "coefficient_count: lmax = 46340, mmax = 46340 is too large");
    // Here lmax + 1 alone exceeds the range of int, so a size check made in int arithmetic would
    // overflow before it could refuse.
    expect_invalid([] { sphercoef::coefficient_count({INT_MAX, INT_MAX}); }, "is too large");
    expect_invalid([] { sphercoef::coefficient_index({5, 2}, 6, 0); },
                   "coefficient_index: l = 6 must lie in 0..lmax = 0..5");
    expect_invalid([] { sphercoef::coefficient_index({5, 2}, -1, 0); }, "l = -1 must lie in");
    expect_invalid([] { sphercoef::coefficient_index({5, 2}, 4, 3); },
                   "coefficient_index: m = 3 must satisfy |m| <= min(l, mmax) = 2");
    // Here the degree is the tighter bound, min(1, 2) = 1; in the case before it was mmax, min(4,
    // 2) = 2.
    expect_invalid([] { sphercoef::coefficient_index({5, 2}, 1, -2); },
                   "m = -2 must satisfy |m| <= min(l, mmax) = 1");
    // INT_MIN has no positive counterpart in int, so a plain abs(m) in the range check would be
    // undefined for it.
    expect_invalid([] { sphercoef::coefficient_index({5, 2}, 5, INT_MIN); }, "must satisfy");
    // The degree and order asked for would be fine; it is the band limit itself that is invalid
    // and must be refused.
    expect_invalid([] { sphercoef::coefficient_index({2, 3}, 1, 0); },
                   "coefficient_index: mmax = 3 must lie in 0..lmax = 0..2");
}

TEST(Coefficients, AccessByDegreeAndOrder)
{
    Coefficients c(5);
    EXPECT_EQ(c.bandwidth(), 5);
    ASSERT_EQ(c.re().size(), 25u);
    ASSERT_EQ(c.im().size(), 25u);
    EXPECT_EQ(c.at(4, -3), std::complex<double>(0, 0));

    c.set(4, -3, {1.5, -2.5});
    c.set(2, 2, {0.25, 4});
    // The arrays of both parts follow the layout of coefficient_index, so one index serves re and
    // im.
    const int i = sphercoef::coefficient_index(5, 4, -3);
    EXPECT_EQ(c.re()[i], 1.5);
    EXPECT_EQ(c.im()[i], -2.5);
    // Writing through re() must show up in at(), so re() has to expose the object's own storage
    // and not a copy.
    c.re()[sphercoef::coefficient_index(5, 0, 0)] = 7;
    EXPECT_EQ(c.at(0, 0), std::complex<double>(7, 0));
    EXPECT_EQ(c.at(2, 2), std::complex<double>(0.25, 4));

    // The copy must own its values: clearing the coefficient in c afterwards must leave it
    // unchanged here.
    const Coefficients copy = c;
    c.set(4, -3, 0);
    EXPECT_EQ(copy.at(4, -3), std::complex<double>(1.5, -2.5));

    expect_invalid([] { Coefficients(0); }, "Coefficients: bw must be at least 1 (got 0)");
    // The message must name the member called, Coefficients::at or Coefficients::set, and not the
    // free function coefficient_index.
    expect_invalid([&] { (void)c.at(5, 0); }, "Coefficients::at: l = 5 must lie in 0..bw-1 = 0..4");
    expect_invalid([&] { (void)c.at(1, -2); }, "Coefficients::at: m = -2 must satisfy |m| <= l = 1");
    expect_invalid([&] { c.set(-1, 0, 1); }, "Coefficients::set: l = -1 must lie in");
    expect_invalid([&] { c.set(3, 4, 1); }, "Coefficients::set: m = 4 must satisfy");
}

// The associated Legendre function P_l^m(x) without normalization and
// without the (-1)^m phase, (1 - x^2)^{m/2} d^m/dx^m P_l(x), from the explicit
// polynomial P_l(x) = 2^-l sum_k (-1)^k C(l, k) C(2l-2k, l) x^{l-2k}.
long double legendre(int l, int m, long double x)
{
    // Multiplying before dividing keeps each step a whole number, since after step i the value is
    // C(n-k+i, i). For C(4, 2): 1 * 3 / 1 = 3, then 3 * 4 / 2 = 6.
    auto choose = [](int n, int k) {
        long double r = 1;
        for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
        return r;
    };
    long double sum = 0;
    for (int k = 0; 2 * k <= l; ++k) {
        const int power = l - 2 * k;
        // The m-th derivative of a lower power is zero; skipping it also keeps a negative exponent
        // out of std::pow, which matters at x = 0.
        if (power < m) continue;
        long double derivative = 1;  // d^m/dx^m x^power = power!/(power-m)! x^(power-m)
        for (int i = 0; i < m; ++i) derivative *= power - i;
        sum += (k % 2 ? -1 : 1) * choose(l, k) * choose(2 * l - 2 * k, l) * derivative *
               std::pow(x, power - m);
    }
    // The divisor 2.0L keeps the half power for odd m, which integer division would drop. For l =
    // m = 1 the sum is 1 * 2 * 1 = 2, and halving it leaves sqrt(1 - x^2).
    return std::pow(1 - x * x, m / 2.0L) * sum / std::pow(2.0L, l);
}

// (l-m)!/(l+m)!
long double factorial_ratio(int l, int m)
{
    long double r = 1;
    // Only the 2m factors that do not cancel are divided out, so no large factorial is formed: l =
    // 2, m = 1 gives 1 / (2 * 3) = 1/6. For m = 0 the loop is empty and the ratio is 1.
    for (int i = l - m + 1; i <= l + m; ++i) r /= i;
    return r;
}

// A real convention: f = sum_l sum_{m>=0} (C_lm cos(m phi) + S_lm sin(m phi)) N_lm P_l^m(cos theta)
// with P_l^m as in `legendre`, and the normalisation page's conversion from this kit's
// c(l, m): C_lm = (-1)^m s_m k_l Re c(l, m), S_lm = -(-1)^m s_m k_l Im c(l, m),
// s_0 = 1, s_m = sqrt(2) for m > 0.
struct Convention {
    const char *name;
    // Used only to build the samples, while k is used only to convert the result, so the test sets
    // the two descriptions of a convention against each other.
    std::function<long double(int l, int m)> norm;  // N_lm
    std::function<double(int l)> k;                 // k_l of the guide's normalisation page
};

// Makes up for cos^2(m phi) and sin^2(m phi) averaging 1/2 over a circle when m > 0, where the
// constant of m = 0 averages 1.
long double two_minus_delta(int m) { return m == 0 ? 1 : 2; }

// In each entry k_l is the orthonormal N_lm divided by the entry's own N_lm, which leaves no
// dependence on m. A new convention must keep the two functions in that relation.
const Convention kConventions[] = {
    {"real orthonormal",
     [](int l, int m) {
         return std::sqrt(two_minus_delta(m) * (2 * l + 1) / (4 * reference::kPi) * factorial_ratio(l, m));
     },
     [](int) { return 1.0; }},
    {"4pi-normalized",
     [](int l, int m) { return std::sqrt(two_minus_delta(m) * (2 * l + 1) * factorial_ratio(l, m)); },
     [](int) { return 1 / std::sqrt(4 * std::numbers::pi); }},
    {"Schmidt semi-normalized",
     [](int l, int m) { return std::sqrt(two_minus_delta(m) * factorial_ratio(l, m)); },
     [](int l) { return std::sqrt((2 * l + 1) / (4 * std::numbers::pi)); }},
};

TEST(Conventions, GuideTableConvertsCoefficients)
{
    const int bw = 8, n = 2 * bw;
    sphercoef::ForwardTransform forward(bw);
    for (const Convention &convention : kConventions)
        for (auto [l, m] : {std::pair{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 0}, {5, 5}, {7, 3}})
            for (bool sine : {false, true}) {
                // sin(0) vanishes everywhere, so there is no S harmonic of order 0 to sample.
                if (sine && m == 0) continue;
                SCOPED_TRACE(std::string(convention.name) + (sine ? " S(" : " C(") +
                             std::to_string(l) + ", " + std::to_string(m) + ") = 1");
                // Samples of the one harmonic of the convention.
                std::vector<double> grid(n * n);
                for (int j = 0; j < n; ++j) {
                    const long double theta = reference::grid_theta(j, bw);
                    // The colatitude factor is the same along a ring, so it is computed once per j
                    // and only the longitude factor changes with k.
                    const long double p = convention.norm(l, m) * legendre(l, m, std::cos(theta));
                    for (int k = 0; k < n; ++k) {
                        const long double phi = 2 * reference::kPi * k / n;
                        grid[j * n + k] = static_cast<double>(
                            p * (sine ? std::sin(m * phi) : std::cos(m * phi)));
                    }
                }
                const Coefficients c = forward.transform_real(grid);
                // Through the table, every C and S must be 0 but the one set.
                double err = 0;
                // Orders m >= 0 suffice, because for a real field the negative orders are fixed by
                // the positive ones.
                for (int ll = 0; ll < bw; ++ll)
                    for (int mm = 0; mm <= ll; ++mm) {
                        // For the orthonormal convention and (1, 1) the factor is -sqrt(2), so C =
                        // 1 needs Re c(1, 1) = -1/sqrt(2), and S = 1 needs Im c(1, 1) =
                        // +1/sqrt(2).
                        const double factor = (mm % 2 ? -1 : 1) * (mm ? std::sqrt(2.0) : 1.0) *
                                              convention.k(ll);
                        const double C = factor * c.at(ll, mm).real();
                        const double S = -factor * c.at(ll, mm).imag();
                        const bool here = ll == l && mm == m;
                        err = std::fmax(err, std::fabs(C - (here && !sine ? 1 : 0)));
                        // S is compared only for mm > 0, as the conventions have no sine term of
                        // order 0.
                        if (mm > 0) err = std::fmax(err, std::fabs(S - (here && sine ? 1 : 0)));
                    }
                // The bound is on the largest deviation over all coefficients, so leakage into
                // another degree or order fails as much as a wrong scale or sign of the one set.
                EXPECT_LE(err, 1e-12);
            }
}

}  // namespace
