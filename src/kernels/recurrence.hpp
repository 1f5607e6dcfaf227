// The three-term recurrence of P_l^m on the region layout that P_eval and the
// table generators share: consecutive regions R0..R6 of n doubles each,
//   R0 P_{l-1}^m, R1 P_l^m, R2 L2_cn*R0, R3 x*R1, R4 L2_an*R3, R5 P_{l+1}^m,
//   R6 the sample points x.
// A point whose starting value P_m^m lies below 2^kPlainFloor (sin^m theta
// near the poles for large m) is held in scaled form (scaled_double.hpp):
// there R0 and R1 hold mantissas, R2 the binary exponent they share, R4 the
// mantissa of P_{l+1}^m, and R5 its value rounded to a double, which is what
// the generators store.  The plain points form one run around the middle of
// the points, on which the vector kernels run as they always have; the
// points outside the run are stepped one by one with the same operations,
// and join the run when their values have grown into the plain range.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_RECURRENCE_HPP
#define SPHERCOEF_RECURRENCE_HPP

#include "constants.hpp"
#include "kernels/scaled_double.hpp"

namespace sphercoef::detail {

// Region r of the layout.
inline double *region(double *regions, int r, int n) { return regions + r * n; }

// The factor f of P_m^m(cos theta) = f * sin^m(theta), sign (-1)^m included,
// formed as Pmm_L2 forms it, with a binary exponent carried through the
// running product (which passes the double range from m = 2044).
double pmm_factor(int m);

// P_m^m(cos angle) = pow(sin(angle), m) * factor, factor = pmm_factor(m), in
// scaled form: exponent 0 and the plain product when that is at least
// 2^kPlainFloor, else a mantissa near 1 and its exponent.
ScaledDouble pmm_value(int m, double factor, double angle);

// The recurrence of one order m at n points, degree by degree, on `regions`
// (R0..R6, R6 filled with the points by the caller).
class Recurrence {
public:
    // Degree m: R0 := 0 and R1 := P_m^m at the n angles (the literal kP00
    // for m = 0, the angles then unread), divided by sin(angle) when
    // `overSine`.
    Recurrence(int m, const double *angles /* n */, double *regions, int n, bool overSine);

    // The values of the current degree (R1), rounded to doubles.
    void current_values(double *out /* n */) const;

    // R2..R5 from R0, R1 and R6: afterwards R5 holds the values of the next
    // degree.  With `sum`: sum[j] = c * P_{l+1}^m(x_j) + sum[j], where sum
    // carries the exponents of the points (see finish_sum).
    void step(double c = 0.0, double *sum = nullptr);

    // R0 := R1, R1 := the next degree: moves the recurrence one degree on.
    void advance();

    // sum[j] as doubles: a sum that began as c0 * R1 at degree m and was
    // carried by step() holds mantissas at the scaled points.
    void finish_sum(double *sum /* n */) const;

private:
    double *r(int k) const { return region(regions_, k, n_); }
    int exponent(int j) const { return static_cast<int>(r(2)[j]); }
    bool in_run(int j) const { return j >= runBegin_ && j < runEnd_; }
    void step_outside(int begin, int end, double an, double cn, double c, double *sum);
    void grow_run();

    int m_;
    int l_;
    int n_;
    double *regions_;
    int runBegin_;  // the plain run [runBegin_, runEnd_)
    int runEnd_;
};

}  // namespace sphercoef::detail

#endif
