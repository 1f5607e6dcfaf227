// Doubles that carry a binary exponent of their own, for the values of the
// Legendre recurrence that lie below the range of a double (sin^m theta for
// large m, near the poles).  A value v is held as a normal double `mantissa`
// and an int `exponent`, v = mantissa * 2^exponent.  Products and sums of
// mantissas that share an exponent round exactly as the same operations on
// doubles of unbounded exponent range would, and a scaling by a power of two
// is exact, so a value held in this form is, to the bit, the one such doubles
// would give; it is rounded to an ordinary double only when it is stored.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_SCALED_DOUBLE_HPP
#define SPHERCOEF_SCALED_DOUBLE_HPP

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace sphercoef::detail {

struct ScaledDouble {
    double mantissa;
    int exponent;
};

// Magnitudes from 2^kPlainFloor up are held as plain doubles (exponent 0).
// The floor lies far enough above the subnormal range that no product the
// recurrence forms from such a value (by a point x, |x| > 2^-60, or by a
// coefficient) comes near it.
inline constexpr int kPlainFloor = -900;
inline constexpr double kPlainFloorValue = 0x1p-900;

// A scaled mantissa is renormalised once its magnitude reaches 2^64.
inline constexpr double kMantissaCeiling = 0x1p64;

// Exponents are kept above this bound; a value scaled by 2^kExponentBound
// is zero as a double and no recurrence of int degrees grows it back.
inline constexpr int kExponentBound = -(1 << 30);

// 2^e as a double, -1022 <= e <= 1023.
inline double power_of_two(int e) { return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52); }

// The double nearest to mantissa * 2^exponent (zero or subnormal below the
// normal range); exponent <= 0.  A product with a normal power of two is
// rounded once, as ldexp rounds.
inline double to_double(double mantissa, int exponent)
{
    if (exponent == 0) return mantissa;
    return exponent >= -1022 ? mantissa * power_of_two(exponent) : std::ldexp(mantissa, exponent);
}

// Below this exponent a mantissa under kMantissaCeiling holds less than a
// quarter of the least subnormal: its double is a zero of its sign.
inline constexpr int kNegligibleExponent = -1140;

// The power of two by which mantissas of the shared `exponent` (< 0) are
// divided once `mantissa`, the latest, reached kMantissaCeiling: so far that
// the exponent becomes 0 when the value is at least 2^kPlainFloor, else so
// far that the latest mantissa lies in [1, 2).
inline int renormalising_shift(double mantissa, int exponent)
{
    const int e = std::ilogb(mantissa);
    return exponent + e >= kPlainFloor ? -exponent : e;
}

// v * factor, renormalised to a mantissa in [1, 2); factor normal.
inline ScaledDouble scaled_product(ScaledDouble v, double factor)
{
    const double product = v.mantissa * factor;
    const int e = std::ilogb(product);
    const std::int64_t exponent = static_cast<std::int64_t>(v.exponent) + e;
    return {std::ldexp(product, -e), static_cast<int>(std::max<std::int64_t>(exponent, kExponentBound))};
}

// s^m in scaled form, mantissa in [1, 2) (negative for s < 0 and odd m);
// 0 < |s| <= 1, m >= 1.  Good to about an ulp per 2000 of m.
inline ScaledDouble scaled_power(double s, int m)
{
    // |s| = t * 2^e with t in [2^-1/2, 2^1/2), so that t^2000 is normal.
    int e;
    double t = std::frexp(std::fabs(s), &e);
    if (t < 0.7071067811865476) {
        t *= 2.0;
        --e;
    }
    constexpr int kChunk = 2000;
    ScaledDouble power{1.0, 0};
    for (int left = m; left > 0; left -= kChunk)
        power = scaled_product(power, std::pow(t, std::min(left, kChunk)));
    const std::int64_t exponent =
        static_cast<std::int64_t>(power.exponent) + static_cast<std::int64_t>(e) * m;
    power.exponent = static_cast<int>(std::max<std::int64_t>(exponent, kExponentBound));
    if (s < 0 && m % 2 == 1) power.mantissa = -power.mantissa;
    return power;
}

}  // namespace sphercoef::detail

#endif
