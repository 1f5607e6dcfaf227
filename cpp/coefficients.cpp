#include <sphercoef/coefficients.hpp>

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
    if (m < -l || m > l)
        detail::fail(where, "m = " + std::to_string(m) + " must satisfy |m| <= l = " +
                                std::to_string(l));
    return kordindex(m, l, bw);
}

}  // namespace

int coefficient_count(int bw) { return checked_count("coefficient_count", bw); }

int coefficient_index(int bw, int l, int m)
{
    checked_count("coefficient_index", bw);
    return checked_index("coefficient_index", bw, l, m);
}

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
    const int i = checked_index("Coefficients::set", bw_, l, m);
    re_[i] = value.real();
    im_[i] = value.imag();
}

}  // namespace sphercoef
