// Independent values for the tests: the normalized associated Legendre
// functions and spherical harmonics evaluated in long double by the textbook
// recurrence (not the kit's coefficients), plus small owners and generators.
#ifndef SPHERCOEF_TESTS_REFERENCE_HPP
#define SPHERCOEF_TESTS_REFERENCE_HPP

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fftw3.h>

namespace reference {

inline const long double kPi = std::acos(-1.0L);
// The pi of the kit's sample angles.
inline constexpr long double kPiSamples = 3.14159265358979L;

// Colatitude of grid row j for bandwidth bw, with the kit's pi.
inline long double grid_theta(int j, int bw) { return (2 * j + 1) * kPiSamples / (4 * bw); }

// The textbook recurrence of order m up to degree lmax, independent of the
// point: P_m^m = sqrt(1/2) * prod_{k=1..m} (-start[k-1] * s), and
// P_l^m = a[l-m-1] * x * P_{l-1}^m - b[l-m-1] * P_{l-2}^m for l = m+1..lmax.
struct PlmRecurrence {
    std::vector<long double> start, a, b;
};

inline PlmRecurrence plm_recurrence(int m, int lmax)
{
    PlmRecurrence r;
    for (int k = 1; k <= m; ++k) r.start.push_back(std::sqrt((2.0L * k + 1) / (2.0L * k)));
    for (int l = m + 1; l <= lmax; ++l) {
        const long double ll = l, mm = m;
        if (l == m + 1) {
            r.a.push_back(std::sqrt(2.0L * m + 3));
            r.b.push_back(0);
            continue;
        }
        r.a.push_back(std::sqrt((4 * ll * ll - 1) / (ll * ll - mm * mm)));
        r.b.push_back(std::sqrt((2 * ll + 1) * (ll - 1 - mm) * (ll - 1 + mm) /
                                ((2 * ll - 3) * (ll * ll - mm * mm))));
    }
    return r;
}

// P_l^m for l = m..lmax (index l - m) at the point with cosine x and sine s,
// taken as given (a test may pass the double-rounded cosine and sine that the
// kit works with): unit square integral over [-1, 1], sign (-1)^m.  The
// recurrence runs on mantissas with a binary exponent of their own, so that a
// start sin^m far below the range of long double (large m near the poles)
// still gives the values it grows into; a value below that range reads 0.
inline std::vector<long double> plm_column_at(int m, int lmax, long double x, long double s,
                                              const PlmRecurrence &r)
{
    std::vector<long double> p;
    if (lmax < m) return p;
    int exponent = 0;  // of the two latest values, which share it
    long double pmm = std::sqrt(0.5L);
    for (int k = 1; k <= m; ++k) {
        pmm = pmm * -r.start[k - 1] * s;
        if (std::fabs(pmm) < 0x1p-8000L) {
            int e;
            pmm = std::frexp(pmm, &e);
            exponent += e;
        }
    }
    long double scale = std::ldexp(1.0L, exponent);  // 2^exponent (0 far below the range)
    long double before = 0, last = pmm;
    p.push_back(last * scale);
    for (int l = m + 1; l <= lmax; ++l) {
        const long double next = r.a[l - m - 1] * x * last - r.b[l - m - 1] * before;
        before = last;
        last = next;
        if (exponent < 0 && std::fabs(last) >= 1) {
            int e;
            std::frexp(last, &e);
            const int shift = std::min(e, -exponent);
            last = std::ldexp(last, -shift);
            before = std::ldexp(before, -shift);
            exponent += shift;
            scale = std::ldexp(1.0L, exponent);
        }
        p.push_back(last * scale);
    }
    return p;
}

inline std::vector<long double> plm_column_at(int m, int lmax, long double x, long double s)
{
    return plm_column_at(m, lmax, x, s, plm_recurrence(m, lmax));
}

// The n angles (2i+1)*pi'/(2n) rounded as the kit rounds them (the product
// before the division), i < n.
inline std::vector<double> kit_angles(int n)
{
    std::vector<double> angles(n);
    for (int i = 0; i < n; ++i)
        angles[i] = (2.0 * i + 1.0) * static_cast<double>(kPiSamples) / static_cast<double>(2 * n);
    return angles;
}

// P_l^m for l = m..lmax at each of the n kit angles, taken at the double
// cosines and sines the kit works with: element [i][l - m].
inline std::vector<std::vector<long double>> plm_columns_at_kit_points(int m, int lmax, int n)
{
    const PlmRecurrence r = plm_recurrence(m, lmax);
    std::vector<std::vector<long double>> columns;
    for (double angle : kit_angles(n))
        columns.push_back(plm_column_at(m, lmax, std::cos(angle), std::sin(angle), r));
    return columns;
}

// P_l^m(cos theta) for l = m..lmax (index l - m).
inline std::vector<long double> plm_column(int m, int lmax, long double theta)
{
    return plm_column_at(m, lmax, std::cos(theta), std::sin(theta));
}

inline long double plm(int l, int m, long double theta) { return plm_column(m, l, theta).back(); }

// The sampled table of order m at the 2bw grid colatitudes, rounded to double:
// row r (degree m + r, r < bw - m) holds P_{m+r}^m(cos theta_j) at r*2bw + j.
inline std::vector<double> sampled_table(int bw, int m)
{
    const int n = 2 * bw;
    std::vector<double> table(static_cast<std::size_t>(bw - m) * n);
    for (int j = 0; j < n; ++j) {
        const std::vector<long double> column = plm_column(m, bw - 1, grid_theta(j, bw));
        for (int r = 0; r < bw - m; ++r) table[static_cast<std::size_t>(r) * n + j] = static_cast<double>(column[r]);
    }
    return table;
}

// Y_l^m(theta, phi) = P_l^|m|(cos theta) e^{i m phi} / sqrt(2 pi) for m >= 0,
// Y_l^{-m} = (-1)^m conj(Y_l^m).
inline std::complex<long double> ylm(int l, int m, long double theta, long double phi)
{
    const int am = m < 0 ? -m : m;
    const long double p = plm(l, am, theta) / std::sqrt(2 * kPi);
    std::complex<long double> y = std::polar(p, am * phi);
    if (m < 0) y = std::conj(y) * static_cast<long double>(am % 2 ? -1 : 1);
    return y;
}

// Owner of an FFTW plan.
struct PlanDeleter {
    void operator()(fftw_plan p) const { fftw_destroy_plan(p); }
};
using Plan = std::unique_ptr<std::remove_pointer_t<fftw_plan>, PlanDeleter>;

// Owner of a pointer array that a kit assembler allocated with malloc (a
// PmlTable); the table block it points into stays the caller's.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using PmlTablePtr = std::unique_ptr<double *[], FreeDeleter>;

// A DCT of length n (FFTW_REDFT10 or FFTW_REDFT01) that may run on any arrays.
inline Plan dct_plan(int n, fftw_r2r_kind kind)
{
    std::vector<double> in(n), out(n);
    return Plan(fftw_plan_r2r_1d(n, in.data(), out.data(), kind, FFTW_ESTIMATE | FFTW_UNALIGNED));
}

// Uniform random doubles in [-1, 1] from a fixed seed.
inline std::vector<double> random_values(std::size_t n, unsigned seed)
{
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double &x : v) x = dist(gen);
    return v;
}

// Largest |a[i] - b[i]|; NaN when any difference is NaN, so that a NaN
// never passes a "less than" check.
inline double max_abs_diff(const std::vector<double> &a, const std::vector<double> &b)
{
    double d = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const double e = std::fabs(a[i] - b[i]);
        if (std::isnan(e)) return e;
        d = std::fmax(d, e);
    }
    return d;
}

// Largest |a[i]|; NaN when any entry is NaN.
inline double max_abs(const std::vector<double> &a)
{
    double d = 0;
    for (double x : a) {
        if (std::isnan(x)) return x;
        d = std::fmax(d, std::fabs(x));
    }
    return d;
}

// Names the cases of a test parametrised by bandwidth "bw<value>".
inline constexpr auto bw_name = [](const auto &info) { return "bw" + std::to_string(info.param); };

}  // namespace reference

#endif
