#include <sphercoef/coefficients.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FST_semi_memo.h"
#include "support/checks.hpp"

namespace sphercoef {

int grid_size(int bw)
{
    detail::check_bandwidth("grid_size", bw);
    const detail::Count n = detail::grid_doubles(bw);
    detail::check_fits_int("grid_size", bw, n, "the grid");
    return n.as_int();
}

namespace {

// bw^2, after checking bw on behalf of `where`.
int checked_count(const char *where, int bw)
{
    detail::check_bandwidth(where, bw);
    const detail::Count n = detail::coefficient_doubles(bw);
    detail::check_fits_int(where, bw, n, "the coefficient array");
    return n.as_int();
}

// The index of (l, m), after checking 0 <= |m| <= l < bw on behalf of `where`.
int checked_index(const char *where, int bw, int l, int m)
{
    if (l < 0 || l >= bw)
        detail::fail(where, "l = " + std::to_string(l) + " must lie in 0..bw-1 = 0.." +
                                std::to_string(bw - 1));
    // Two comparisons avoid taking the absolute value of INT_MIN; l is known to be nonnegative
    // here, so -l cannot overflow.
    if (m < -l || m > l)
        detail::fail(where, "m = " + std::to_string(m) + " must satisfy |m| <= l = " +
                                std::to_string(l));
    return kordindex(m, l, bw);
}

// The coefficients of the orders 0..m-1 of a band limit of largest degree
// lmax: where order m starts, 0 <= m <= lmax + 1.
std::int64_t orders_before(std::int64_t lmax, std::int64_t m)
{
    return m * (lmax + 1) - m * (m - 1) / 2;
}

// The coefficients of the orders 0..mmax of `band`.
std::int64_t positive_orders(BandLimit band)
{
    return orders_before(band.lmax, band.mmax + std::int64_t{1});
}

// Where order m of `band` starts, |m| <= mmax: orders 0..mmax first, then
// -mmax..-1, so that order -|m| follows the positive orders and the orders
// -mmax..-(|m| + 1), which hold as many as the orders |m| + 1..mmax.
std::int64_t order_start(BandLimit band, std::int64_t m)
{
    if (m >= 0) return orders_before(band.lmax, m);
    return 2 * positive_orders(band) - orders_before(band.lmax, 1 - m);
}

// The coefficient count of `band`, after checking 0 <= mmax <= lmax and that
// it fits an int on behalf of `where`.
int checked_count(const char *where, BandLimit band)
{
    if (band.lmax < 0)
        detail::fail(where, "lmax must be at least 0 (got " + std::to_string(band.lmax) + ")");
    if (band.mmax < 0 || band.mmax > band.lmax)
        detail::fail(where, "mmax = " + std::to_string(band.mmax) + " must lie in 0..lmax = 0.." +
                                std::to_string(band.lmax));
    const std::int64_t n = 2 * positive_orders(band) - (band.lmax + std::int64_t{1});
    if (n > INT_MAX)
        detail::fail(where, "lmax = " + std::to_string(band.lmax) +
                                ", mmax = " + std::to_string(band.mmax) +
                                " is too large: the coefficient array of " + std::to_string(n) +
                                " doubles exceeds the int range");
    return static_cast<int>(n);
}

}  // namespace

int coefficient_count(int bw) { return checked_count("coefficient_count", bw); }

int coefficient_count(BandLimit band) { return checked_count("coefficient_count", band); }

int coefficient_index(BandLimit band, int l, int m)
{
    const char *where = "coefficient_index";
    checked_count(where, band);
    if (l < 0 || l > band.lmax)
        detail::fail(where, "l = " + std::to_string(l) + " must lie in 0..lmax = 0.." +
                                std::to_string(band.lmax));
    const std::int64_t order = m < 0 ? -std::int64_t{m} : m;
    const int largest = std::min(l, band.mmax);
    if (order > largest)
        detail::fail(where, "m = " + std::to_string(m) + " must satisfy |m| <= min(l, mmax) = " +
                                std::to_string(largest));
    return static_cast<int>(order_start(band, m) + l - order);
}

int coefficient_index(int bw, int l, int m)
{
    // Called only for its exceptions. With bw = 3, (l, m) = (1, -1) then maps to 7, after six
    // values of orders 0..2 and one of order -2.
    checked_count("coefficient_index", bw);
    return checked_index("coefficient_index", bw, l, m);
}

// bw is checked before re_ allocates; im_ copies the size of re_, so re_ must stay declared first.
Coefficients::Coefficients(int bw)
    : bw_(bw), re_(static_cast<std::size_t>(checked_count("Coefficients", bw))), im_(re_.size())
{
}

std::complex<double> Coefficients::at(int l, int m) const
{
    const int i = checked_index("Coefficients::at", bw_, l, m);
    return {re_[i], im_[i]};
}

void Coefficients::set(int l, int m, std::complex<double> value)
{
    // Runs before either write, so a rejected (l, m) leaves both arrays unchanged.
    const int i = checked_index("Coefficients::set", bw_, l, m);
    re_[i] = value.real();
    im_[i] = value.imag();
}

}  // namespace sphercoef
