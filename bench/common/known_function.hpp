// A band-limited complex function with known coefficients c(l, m) in the
// kit's layout (random ones, or given), and its samples on the grid
// theta_j = (2j+1) pi/(4bw), phi_k = 2 pi k/(2bw) computed independently of
// the engine: Legendre sums in long double per ring pair, longitudes by
// FFTW, rings on all cores; and the errors of computed coefficients and
// samples against it.
#ifndef SPHERCOEF_BENCH_COMMON_KNOWN_FUNCTION_HPP
#define SPHERCOEF_BENCH_COMMON_KNOWN_FUNCTION_HPP

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <fftw3.h>

#include "FST_semi_memo.h"

namespace bench {

using Complex = std::complex<double>;

// Largest |computed(i) - known(i)| over the largest |known(i)|, i < count.
template <class Computed, class Known>
double relative_error(long count, Computed computed, Known known)
{
    double error = 0, largest = 0;
    for (long i = 0; i < count; ++i) {
        error = std::max(error, std::abs(computed(i) - known(i)));
        largest = std::max(largest, std::abs(known(i)));
    }
    return error / largest;
}

// The functions P_l^m(x), x = cos theta, of the known functions: orthonormal
// on [-1, 1] with the factor (-1)^m, so that c(l, m) P_l^|m|(cos theta)
// e^{i m phi} / sqrt(2 pi) (times (-1)^m for m < 0) is the term of c(l, m).
// P_0^0 = sqrt(1/2); P_m^m from P_{m-1}^{m-1} (s = sin theta); P_{m+1}^m =
// sqrt(2m + 3) x P_m^m; then P_l^m = a x P_{l-1}^m - b P_{l-2}^m.
inline long double next_diagonal(long double previous, int m, long double s)
{
    return previous * (-std::sqrt((2.0L * m + 1) / (2.0L * m)) * s);
}

inline long double recurrence_a(int l, int m)
{
    const long double ll = l, mm = m;
    return std::sqrt((4 * ll * ll - 1) / (ll * ll - mm * mm));
}

inline long double recurrence_b(int l, int m)
{
    const long double ll = l, mm = m;
    return std::sqrt((2 * ll + 1) * (ll - 1 - mm) * (ll - 1 + mm) /
                     ((2 * ll - 3) * (ll * ll - mm * mm)));
}

class KnownFunction {
public:
    int bw;
    std::vector<double> coefRe, coefIm;  // bw^2, at kordindex(m, l, bw)
    std::vector<double> gridRe, gridIm;  // (2bw)^2

    // Coefficients uniform in [-1, 1] (real and imaginary parts) from `seed`.
    KnownFunction(int bandwidth, unsigned seed)
        : KnownFunction(bandwidth, random_values(std::size_t(bandwidth) * bandwidth, seed))
    {
    }

    // The coefficients re (bw^2) and im (bw^2), kit's layout.
    KnownFunction(int bandwidth, std::vector<double> re, std::vector<double> im)
        : bw(bandwidth), coefRe(std::move(re)), coefIm(std::move(im)),
          gridRe(std::size_t(4) * bw * bw), gridIm(gridRe.size())
    {
        make_recurrence();
        synthesize();
        a_ = {};
        b_ = {};
    }

    Complex coefficient(int m, int l) const
    {
        const int i = kordindex(m, l, bw);
        return {coefRe[i], coefIm[i]};
    }

private:
    // Real and imaginary parts, interleaved from one generator.
    KnownFunction(int bandwidth, std::pair<std::vector<double>, std::vector<double>> parts)
        : KnownFunction(bandwidth, std::move(parts.first), std::move(parts.second))
    {
    }

    static std::pair<std::vector<double>, std::vector<double>> random_values(std::size_t n,
                                                                             unsigned seed)
    {
        std::mt19937_64 gen(seed);
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        std::vector<double> re(n), im(n);
        for (std::size_t i = 0; i < n; ++i) {
            re[i] = dist(gen);
            im[i] = dist(gen);
        }
        return {std::move(re), std::move(im)};
    }

    // a_[m][l], b_[m][l] of the recurrence, l >= m + 2.
    void make_recurrence()
    {
        a_.assign(bw, std::vector<long double>(bw));
        b_.assign(bw, std::vector<long double>(bw));
        for (int m = 0; m < bw; ++m)
            for (int l = m + 2; l < bw; ++l) {
                a_[m][l] = recurrence_a(l, m);
                b_[m][l] = recurrence_b(l, m);
            }
    }

    // Ring pairs (j, 2bw-1-j) shared among all cores.
    void synthesize()
    {
        const int n = 2 * bw;
        std::vector<Complex> in(n), out(n);
        plan_ = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex *>(in.data()),
                                 reinterpret_cast<fftw_complex *>(out.data()), FFTW_BACKWARD,
                                 FFTW_ESTIMATE | FFTW_UNALIGNED);
        std::atomic<int> next{0};
        std::vector<std::thread> team;
        const int cores = std::max(1u, std::thread::hardware_concurrency());
        for (int t = 0; t < cores; ++t)
            team.emplace_back([&] {
                for (int j = next++; j < bw; j = next++) synthesize_ring_pair(j);
            });
        for (std::thread &thread : team) thread.join();
        fftw_destroy_plan(plan_);
    }

    // The Fourier rows G_r(theta) = sum_l c(l, m) P_l^|m| / sqrt(2 pi) (times
    // (-1)^m for m < 0) of rings j and 2bw-1-j, then a backward DFT of each.
    void synthesize_ring_pair(int j)
    {
        const int n = 2 * bw;
        const long double pi = std::acos(-1.0L);
        const long double norm = 1.0L / std::sqrt(2.0L * pi);
        const long double theta = (2 * j + 1) * pi / (4 * bw);
        const long double x = std::cos(theta), s = std::sin(theta);
        std::vector<Complex> north(n), south(n), out(n);
        std::vector<long double> p(bw);
        long double pmm = std::sqrt(0.5L);
        for (int m = 0; m < bw; ++m) {
            if (m > 0) pmm = next_diagonal(pmm, m, s);
            legendre_column(m, x, pmm, p);
            add_order(m, p, norm, north, south);
        }
        store_ring(north, out, j);
        store_ring(south, out, n - 1 - j);
    }

    // p[l] = P_l^m(x) for l = m..bw-1, from P_m^m = pmm.
    void legendre_column(int m, long double x, long double pmm, std::vector<long double> &p) const
    {
        p[m] = pmm;
        if (m + 1 < bw) p[m + 1] = std::sqrt(2.0L * m + 3) * x * pmm;
        for (int l = m + 2; l < bw; ++l) p[l] = a_[m][l] * x * p[l - 1] - b_[m][l] * p[l - 2];
    }

    // Adds order +-m to the Fourier rows of the ring at x (north) and at -x
    // (south), where P_l^m(-x) = (-1)^{l+m} P_l^m(x).
    void add_order(int m, const std::vector<long double> &p, long double norm,
                   std::vector<Complex> &north, std::vector<Complex> &south) const
    {
        const int n = 2 * bw;
        for (int sign : {1, -1}) {
            if (sign < 0 && m == 0) break;
            const int order = sign * m;
            const long double parity = sign < 0 && m % 2 == 1 ? -1.0L : 1.0L;
            std::complex<long double> even, odd;
            for (int l = m; l < bw; ++l) {
                const Complex c = coefficient(order, l);
                const std::complex<long double> term(c.real() * p[l], c.imag() * p[l]);
                ((l + m) % 2 == 0 ? even : odd) += term;
            }
            const int r = order >= 0 ? order : n + order;
            const long double f = parity * norm;
            north[r] = Complex(static_cast<double>(f * (even + odd).real()),
                               static_cast<double>(f * (even + odd).imag()));
            south[r] = Complex(static_cast<double>(f * (even - odd).real()),
                               static_cast<double>(f * (even - odd).imag()));
        }
    }

    void store_ring(std::vector<Complex> &rows, std::vector<Complex> &out, int j)
    {
        const std::size_t n = 2 * bw;
        fftw_execute_dft(plan_, reinterpret_cast<fftw_complex *>(rows.data()),
                         reinterpret_cast<fftw_complex *>(out.data()));
        for (std::size_t k = 0; k < n; ++k) {
            gridRe[j * n + k] = out[k].real();
            gridIm[j * n + k] = out[k].imag();
        }
    }

    std::vector<std::vector<long double>> a_, b_;
    fftw_plan plan_ = nullptr;
};

// The random function of bandwidth bw that every benchmark uses (seed 7 +
// bw), made on first use and kept.
inline const KnownFunction &known_function(int bw)
{
    static std::map<int, std::unique_ptr<KnownFunction>> made;
    std::unique_ptr<KnownFunction> &f = made[bw];
    if (!f) f = std::make_unique<KnownFunction>(bw, 7 + bw);
    return *f;
}

// The largest error of `computed` (m, l -> c(l, m)) over the largest of f's
// coefficients.
inline double coefficient_error(const KnownFunction &f,
                                const std::function<Complex(int, int)> &computed)
{
    std::vector<std::pair<int, int>> slots;
    for (int m = 1 - f.bw; m < f.bw; ++m)
        for (int l = std::abs(m); l < f.bw; ++l) slots.emplace_back(m, l);
    return relative_error(
        static_cast<long>(slots.size()),
        [&](long i) { return computed(slots[i].first, slots[i].second); },
        [&](long i) { return f.coefficient(slots[i].first, slots[i].second); });
}

// The coefficients re + i im (bw^2 each, the kit's layout) as c(l, m).
inline std::function<Complex(int, int)> kit_layout(const std::vector<double> &re,
                                                   const std::vector<double> &im, int bw)
{
    return [&re, &im, bw](int m, int l) {
        const int i = kordindex(m, l, bw);
        return Complex(re[i], im[i]);
    };
}

// The largest error of the samples re + i im over the largest of f's.
inline double grid_error(const KnownFunction &f, const std::vector<double> &re,
                         const std::vector<double> &im)
{
    return relative_error(
        static_cast<long>(re.size()), [&](long i) { return Complex(re[i], im[i]); },
        [&](long i) { return Complex(f.gridRe[i], f.gridIm[i]); });
}

}  // namespace bench

#endif
