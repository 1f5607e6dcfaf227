// The zonal transform object: it gives the order-0 coefficients that the
// forward transform gives, the right ones for an independently sampled
// zonal function, any number of times; bad arguments throw with a message
// naming them; a moved-from object is safe.
#include <sphercoef/zonal.hpp>

#include <climits>
#include <complex>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "expect_throw.hpp"
#include "reference.hpp"
#include <sphercoef/transforms.hpp>

namespace {

using reference::max_abs_diff;
using reference::thrown_message;
using sphercoef::Coefficients;
using sphercoef::ForwardTransform;
using sphercoef::ZonalTransform;
using Values = std::vector<double>;

// The order-0 part of coefficients: c(l, 0), l < bw, real or imaginary parts.
Values order_zero(std::span<const double> part, int bw)
{
    // Takes the first bw entries as c(0, 0) to c(bw - 1, 0), which relies on the coefficient
    // layout putting order 0 first, by rising degree. The span must hold at least bw values.
    return {part.begin(), part.begin() + bw};
}

class ZonalTransformSizes : public ::testing::TestWithParam<int> {};

TEST_P(ZonalTransformSizes, EqualsOrderZeroOfTheForwardTransform)
{
    // The grid has 2bw rings of 2bw longitudes, so bw = 3 needs 36 samples.
    const int bw = GetParam(), nn = 4 * bw * bw;
    ZonalTransform zonal(bw);
    EXPECT_EQ(zonal.bandwidth(), bw);
    ForwardTransform forward(bw);
    // Different seeds give the two parts different samples, so that swapped or mixed parts show up
    // as differences.
    const Values re = reference::random_values(nn, 71), im = reference::random_values(nn, 72);
    const Coefficients complexCoef = forward.transform(re, im);
    const Coefficients realCoef = forward.transform_real(re);

    // The second round runs the same object on the same input with fresh outputs: state spoilt by
    // the first round would show here.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Values zRe(bw), zIm(bw);
        zonal.transform(re, im, zRe, zIm);
        EXPECT_LE(max_abs_diff(zRe, order_zero(complexCoef.re(), bw)), 1e-13);
        EXPECT_LE(max_abs_diff(zIm, order_zero(complexCoef.im(), bw)), 1e-13);

        Values realRe(bw), realIm(bw, 1.0);  // the imaginary parts must be set to zero
        zonal.transform_real(re, realRe, realIm);
        EXPECT_LE(max_abs_diff(realRe, order_zero(realCoef.re(), bw)), 1e-13);
        // Compared exactly, without a tolerance: the zeros have to be written, not come out of a
        // sum that nearly cancels.
        EXPECT_EQ(realIm, Values(bw, 0.0));
    }
}

// From the smallest valid bandwidth, a 2 by 2 grid with one coefficient, through odd sizes and
// powers of two to 33, one past a power of two.
INSTANTIATE_TEST_SUITE_P(Bandwidths, ZonalTransformSizes, ::testing::Values(1, 2, 3, 5, 8, 16, 33),
                         reference::bw_name);

// Samples of a zonal function sum_l z_l Y_l^0 plus two harmonics of other
// orders, which add nothing to the zonal coefficients: the transform gives
// back z_l.
TEST(ZonalTransform, GivesTheCoefficientsOfAZonalFunction)
{
    const int bw = 9, n = 2 * bw;
    std::vector<std::complex<long double>> z(bw);
    // The two parts follow different patterns: z_0 = 1 - i, z_1 = 0.5, z_2 = 1/3 + i, z_3 = 0.25 -
    // i.
    for (int l = 0; l < bw; ++l) z[l] = {1.0L / (l + 1), (l % 3) - 1.0L};
    Values re(n * n), im(n * n);
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            const long double theta = reference::grid_theta(j, bw);
            const long double phi = 2 * reference::kPi * k / n;
            // Orders 2 and -8 sum to zero around each ring, since neither is a multiple of its 18
            // longitudes. Degree 8 is the highest that bw = 9 holds.
            std::complex<long double> f =
                reference::ylm(3, 2, theta, phi) - 2.0L * reference::ylm(8, -8, theta, phi);
            // The sum stays in long double and is rounded to double once, when stored, which keeps
            // the samples' own error well below the 1e-13 allowed.
            for (int l = 0; l < bw; ++l) f += z[l] * reference::ylm(l, 0, theta, phi);
            re[j * n + k] = static_cast<double>(f.real());
            im[j * n + k] = static_cast<double>(f.imag());
        }
    Values zRe(bw), zIm(bw);
    ZonalTransform(bw).transform(re, im, zRe, zIm);
    for (int l = 0; l < bw; ++l) {
        EXPECT_NEAR(zRe[l], static_cast<double>(z[l].real()), 1e-13) << "l = " << l;
        EXPECT_NEAR(zIm[l], static_cast<double>(z[l].imag()), 1e-13) << "l = " << l;
    }
}

TEST(ZonalTransform, BadArgumentsThrowNamingThem)
{
    const int bw = 3, nn = 36;
    ZonalTransform zonal(bw);
    const Values grid(nn), shortGrid(nn - 1), longGrid(nn + 1);
    Values out(bw), shortOut(bw - 1), longOut(bw + 1), writable(nn, 5.0);

    // The bandwidths sit around limits: 23171 is the first whose sample count, 46342^2 =
    // 2147580964, exceeds INT_MAX; 2^30 gives 2^62 samples, and INT_MAX gives more than 2^63. The
    // calls with a grid of the wrong size pass out twice, so they also require sizes to be checked
    // before overlap.
    const reference::BadCall calls[] = {
        {[] { ZonalTransform(0); }, "ZonalTransform: bw must be at least 1 (got 0)"},
        {[] { ZonalTransform(-2); }, "ZonalTransform: bw must be at least 1 (got -2)"},
        {[] { ZonalTransform(23171); }, "ZonalTransform: bw = 23171 is too large: a sample grid"},
        {[] { ZonalTransform(1 << 30); }, "ZonalTransform: bw = 1073741824 is too large"},
        {[] { ZonalTransform(INT_MAX); },
         "ZonalTransform: bw = 2147483647 is too large: a sample grid of 2^63 or more doubles"},
        {[&] { zonal.transform(shortGrid, grid, out, out); },
         "ZonalTransform::transform: gridRe has 35 values, expected (2bw)^2 = 36"},
        {[&] { zonal.transform(grid, longGrid, out, out); },
         "ZonalTransform::transform: gridIm has 37 values, expected (2bw)^2 = 36"},
        {[&] { zonal.transform(grid, grid, shortOut, out); },
         "ZonalTransform::transform: zonalRe has 2 values, expected bw = 3"},
        {[&] { zonal.transform(grid, grid, out, longOut); },
         "ZonalTransform::transform: zonalIm has 4 values, expected bw = 3"},
        {[&] { zonal.transform_real(longGrid, out, out); },
         "ZonalTransform::transform_real: grid has 37 values, expected (2bw)^2 = 36"},
        {[&] { zonal.transform_real(grid, longOut, out); },
         "ZonalTransform::transform_real: zonalRe has 4 values"},
        {[&] { zonal.transform_real(grid, out, shortOut); },
         "ZonalTransform::transform_real: zonalIm has 2 values"},
        {[&] { zonal.transform(grid, grid, out, out); },
         "ZonalTransform::transform: zonalRe and zonalIm overlap"},
        {[&] { zonal.transform(grid, std::span<const double>(writable), out,
                               std::span(writable).last(bw)); },
         "ZonalTransform::transform: gridIm and zonalIm overlap"},
        {[&] { zonal.transform_real(writable, std::span(writable).first(bw), out); },
         "ZonalTransform::transform_real: grid and zonalRe overlap"},
    };
    // The lambdas hold out by reference and have not run yet, so they see these values. A nonzero
    // fill lets a stray zeroing show, and the size stays bw, as the calls expect.
    out.assign(bw, 5.0);
    reference::expect_invalid_arguments(calls);
    // Nothing was written by the calls that threw.
    EXPECT_EQ(out, Values(bw, 5.0));
    // This vector served as input grid and, through its first or last three values, as output.
    EXPECT_EQ(writable, Values(nn, 5.0));
}

TEST(ZonalTransform, MovedFromObjectIsSafe)
{
    const int bw = 4, nn = 64;
    const Values grid = reference::random_values(nn, 81);
    Values expected(bw), expectedIm(bw), zRe(bw), zIm(bw);
    // The reference result comes from a separate object, before any move.
    ZonalTransform(bw).transform_real(grid, expected, expectedIm);

    ZonalTransform source(bw);
    ZonalTransform target(std::move(source));
    EXPECT_EQ(source.bandwidth(), 0);
    EXPECT_EQ(target.bandwidth(), bw);
    // The arguments fit the bandwidth the source had before the move. std::invalid_argument is
    // itself a std::logic_error, so the exception type alone would not tell a bad argument from a
    // moved-from object; the text does.
    const std::string what =
        thrown_message<std::logic_error>([&] { source.transform(grid, grid, zRe, zIm); });
    EXPECT_NE(what.find("ZonalTransform::transform: the object has been moved from"),
              std::string::npos)
        << what;
    EXPECT_NE(thrown_message<std::logic_error>([&] { source.transform_real(grid, zRe, zIm); })
                  .find("ZonalTransform::transform_real: the object has been moved from"),
              std::string::npos);
    source = std::move(target);  // assigning to a moved-from object revives it
    source.transform_real(grid, zRe, zIm);
    // Exact equality: the state has been moved twice by now and must still compute what a fresh
    // object does.
    EXPECT_EQ(zRe, expected);
    ZonalTransform other(2);
    other = std::move(source);  // releases other's own state
    // The bandwidth changes from 2 to 4, so the assignment has to replace state of another size.
    EXPECT_EQ(other.bandwidth(), bw);
}

}  // namespace
