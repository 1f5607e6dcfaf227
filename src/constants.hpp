// The kit's fixed literals.  Every table and transform uses them exactly as
// written here; their last digits decide the last bits of the results.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_CONSTANTS_HPP
#define SPHERCOEF_CONSTANTS_HPP

namespace sphercoef::detail {

inline constexpr double kP00 = 0.707106781186547;          // P_0^0, and the DCT's s_0
inline constexpr double kPiSamples = 3.14159265358979;     // pi of the sample angles
inline constexpr double kPiWeights = 3.141592653589793;    // pi of the quadrature weights
inline constexpr double kSqrt2Pi = 2.5066282746310002;     // sqrt(2 pi)
inline constexpr double kInvSqrt2Pi = 0.3989422804014327;  // 1 / sqrt(2 pi)
inline constexpr double kFourPi = 12.566370614359172;      // 4 pi

}  // namespace sphercoef::detail

#endif
