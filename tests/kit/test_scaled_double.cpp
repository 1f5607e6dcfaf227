// The scaling of a mantissa by a power of two (kernels/scaled_double.hpp's
// to_double, which the ring sums' renormalisation uses in place of
// std::ldexp): the bits of std::ldexp for every exponent <= 0, where the
// result stays normal, where it falls among the subnormals and rounds
// (ties to even among them) or to zero, past the normal powers of two, and
// for zeros, infinities and NaNs.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "kernels/scaled_double.hpp"

namespace {

using sphercoef::detail::to_double;

void expect_ldexp_bits(double mantissa, int exponent)
{
    EXPECT_EQ(std::bit_cast<std::uint64_t>(to_double(mantissa, exponent)),
              std::bit_cast<std::uint64_t>(std::ldexp(mantissa, exponent)))
        << std::hexfloat << mantissa << " 2^" << exponent;
}

TEST(ScaledDouble, ToDoubleGivesTheBitsOfLdexp)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double values[] = {1.0,     -1.5,    0x1.fffffffffffffp0, 0x1.0000000000001p0,
                             0x1.8p0, 0x1p600, -0x1.3p650,          0x1.0000000000001p-10,
                             0.0,     -0.0,    inf,                 -inf,
                             std::numeric_limits<double>::quiet_NaN()};
    const int exponents[] = {0,     -1,    -600,  -700,  -1000, -1020, -1021, -1022,
                             -1023, -1030, -1074, -1075, -1100, -1140, -1700, -5000};
    for (double value : values)
        for (int exponent : exponents) expect_ldexp_bits(value, exponent);
    // Random mantissas whose products land anywhere from the normal range
    // down past the least subnormal, most of them rounded there.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> fraction(-2.0, 2.0);
    std::uniform_int_distribution<int> scale(-80, 700), exponent(-1100, 0);
    for (int k = 0; k < 20000; ++k)
        expect_ldexp_bits(std::ldexp(fraction(random), scale(random)), exponent(random));
}

}  // namespace
