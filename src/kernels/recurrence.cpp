#include "kernels/recurrence.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "primitive.h"

namespace sphercoef::detail {

namespace {

// The running product of pmm_factor reaches 2^kProductCeiling only from
// m = 1916 on; it is then divided by 2^kProductShift, exactly.
constexpr double kProductCeiling = 0x1p960;
constexpr int kProductShift = 512;

// next = an * (x * last) + cn * before at `length` points, by the vector
// kernels in the order the generators have always used; the three products
// go to cnProduct, xProduct and anProduct (anProduct may be xProduct, and
// next may be cnProduct).
void kernel_step(double an, double cn, const double *before, const double *last, const double *x,
                 double *cnProduct, double *xProduct, double *anProduct, double *next, int length)
{
    vec_mul(cn, before, cnProduct, length);
    vec_pt_mul(last, x, xProduct, length);
    vec_mul(an, xProduct, anProduct, length);
    vec_add(anProduct, cnProduct, next, length);
}

}  // namespace

double pmm_factor(int m)
{
    double factor = std::sqrt(m + 0.5);
    if (m == 0) return factor;
    int exponent = 0;  // the running product is factor * 2^exponent
    for (double i = 0.0; i < m; i += 1.0) {
        factor *= std::sqrt((-0.5 * i + m) / (m - i));
        if (factor >= kProductCeiling) {
            factor = std::ldexp(factor, -kProductShift);
            exponent += kProductShift;
        }
    }
    // 2^(-m/2) is normal up to m = 2044; beyond, the exponent joins it.
    const double halfPower = std::pow(2.0, -0.5 * m);
    factor *= halfPower >= DBL_MIN ? std::ldexp(halfPower, exponent) : std::pow(2.0, exponent - 0.5 * m);
    return m % 2 == 1 ? -factor : factor;
}

ScaledDouble pmm_value(int m, double factor, double angle)
{
    const double s = std::sin(angle);
    const double power = std::pow(s, m);
    if (!(std::fabs(power) < DBL_MIN)) {  // normal (or not finite): the plain product
        const double value = power * factor;
        if (!(std::fabs(value) < kPlainFloorValue)) return {value, 0};
        const int e = std::ilogb(power);
        return {std::ldexp(power, -e) * factor, e};
    }
    if (s == 0.0) return {0.0, 0};
    const ScaledDouble p = scaled_power(s, m);
    return {p.mantissa * factor, p.exponent};
}

Recurrence::Recurrence(int m, const double *angles, double *regions, int n, bool overSine)
    : m_(m), l_(m), n_(n), regions_(regions), runBegin_(0), runEnd_(n)
{
    std::fill_n(r(0), n, 0.0);
    double *start = r(1);
    if (m == 0) {
        std::fill_n(start, n, kP00);
        return;
    }
    const double factor = pmm_factor(m);
    for (int j = 0; j < n; ++j) {
        const ScaledDouble v = pmm_value(m, factor, angles[j]);
        start[j] = v.mantissa;
        r(2)[j] = v.exponent;
    }
    if (overSine)
        for (int j = 0; j < n; ++j) start[j] /= std::sin(angles[j]);
    // The run: the plain points between the last scaled one of the first
    // half and the first scaled one of the second.
    const int middle = n / 2;
    for (int j = 0; j < middle; ++j)
        if (exponent(j) < 0) runBegin_ = j + 1;
    for (int j = n - 1; j >= middle; --j)
        if (exponent(j) < 0) runEnd_ = j;
}

void Recurrence::current_values(double *out) const
{
    const double *values = r(1);
    for (int j = 0; j < n_; ++j) out[j] = in_run(j) ? values[j] : to_double(values[j], exponent(j));
}

void Recurrence::step(double c, double *sum)
{
    const double an = L2_an(m_, l_);
    const double cn = L2_cn(m_, l_);
    const int b = runBegin_;
    kernel_step(an, cn, r(0) + b, r(1) + b, r(6) + b, r(2) + b, r(3) + b, r(4) + b, r(5) + b,
                runEnd_ - runBegin_);
    if (sum != nullptr) {
        const double *next = r(5);
        for (int j = runBegin_; j < runEnd_; ++j) sum[j] = c * next[j] + sum[j];
    }
    if (runBegin_ > 0) step_outside(0, runBegin_, an, cn, c, sum);
    if (runEnd_ < n_) step_outside(runEnd_, n_, an, cn, c, sum);
}

// The points [begin, end) outside the run: the same operations on their
// mantissas, with the products in R4 and R5 so that R2 keeps the exponents;
// then a renormalisation where the latest mantissa has grown large, and its
// value rounded to a double into R5.
void Recurrence::step_outside(int begin, int end, double an, double cn, double c, double *sum)
{
    double *last = r(1);
    double *exponents = r(2);
    double *nextMantissa = r(4);
    double *next = r(5);
    kernel_step(an, cn, r(0) + begin, last + begin, r(6) + begin, next + begin, nextMantissa + begin,
                nextMantissa + begin, next + begin, end - begin);
    for (int j = begin; j < end; ++j) {
        double mantissa = next[j];
        if (sum != nullptr) sum[j] = c * mantissa + sum[j];
        int e = static_cast<int>(exponents[j]);
        if (e < 0 && std::fabs(mantissa) >= kMantissaCeiling) {
            const int k = renormalising_shift(mantissa, e);
            mantissa = std::ldexp(mantissa, -k);
            last[j] = std::ldexp(last[j], -k);
            if (sum != nullptr) sum[j] = std::ldexp(sum[j], -k);
            e += k;
            exponents[j] = e;
        }
        nextMantissa[j] = mantissa;
        next[j] = e < kNegligibleExponent ? mantissa * 0.0 : to_double(mantissa, e);
    }
}

void Recurrence::advance()
{
    std::copy_n(r(1), n_, r(0));
    std::copy_n(r(5) + runBegin_, runEnd_ - runBegin_, r(1) + runBegin_);
    std::copy_n(r(4), runBegin_, r(1));
    std::copy_n(r(4) + runEnd_, n_ - runEnd_, r(1) + runEnd_);
    ++l_;
    grow_run();
}

// Points next to the run whose exponent has come to 0 join it.
void Recurrence::grow_run()
{
    while (runBegin_ > 0 && exponent(runBegin_ - 1) == 0) --runBegin_;
    while (runEnd_ < n_ && exponent(runEnd_) == 0) ++runEnd_;
}

void Recurrence::finish_sum(double *sum) const
{
    for (int j = 0; j < runBegin_; ++j) sum[j] = to_double(sum[j], exponent(j));
    for (int j = runEnd_; j < n_; ++j) sum[j] = to_double(sum[j], exponent(j));
}

}  // namespace sphercoef::detail
