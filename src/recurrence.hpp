// The three-term recurrence of P_l^m on the region layout that P_eval and the
// table generators share: consecutive regions R0..R6 of n doubles each,
//   R0 P_{l-1}^m, R1 P_l^m, R2 L2_cn*R0, R3 x*R1, R4 L2_an*R3, R5 P_{l+1}^m,
//   R6 the sample points x.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_RECURRENCE_HPP
#define SPHERCOEF_RECURRENCE_HPP

#include "constants.hpp"

namespace sphercoef::detail {

// Region r of the layout.
inline double *region(double *regions, int r, int n) { return regions + r * n; }

// R0 := 0 and R1 := P_m^m at the n angles (the literal kP00 for m = 0).
void recurrence_start(int m, const double *angles /* n */, double *regions, int n);

// R2..R5 from R0, R1 and R6; afterwards R5 holds P_{l+1}^m.
void recurrence_step(int m, int l, double *regions, int n);

// R0 := R1, then R1 := R5: moves the recurrence one degree on.
void recurrence_advance(double *regions, int n);

}  // namespace sphercoef::detail

#endif
