// The kit and its engine against a peer, libsharp, on the kit's own grid:
// for each bandwidth one random band-limited complex function with known
// coefficients, its samples computed independently (Legendre sums in long
// double, longitudes by FFTW), then, interleaved in one process, the kit's
// forward transform (FST_semi_memo, complex, cutoff bw, the command's plans),
// the same through the per-order path it had before its fused kernels, the
// engine of the C++ interface (ForwardTransform, cutoff bw) on one thread, and
// libsharp's two real analyses of the real and imaginary parts on the same
// grid on one thread; then the engine and libsharp on eight threads each
// (libsharp through OpenMP); likewise the inverse transforms.  Prints medians
// of many calls, their ratios, the share of the fixed grid DFT in the kit's
// time, each result's error against the known values (largest absolute error
// over the largest value), and the time the engine takes to make its tables.
//
// Bandwidths 16 ... 512, and 1024 when SPHERCOEF_BENCH_1024=1 (it needs about
// 5 GB).
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <fftw3.h>
#include <libsharp/sharp_almhelpers.h>
#include <libsharp/sharp_geomhelpers.h>
#include <omp.h>

#include "FST_semi_memo.h"
#include "FST_semi_memo_reference.hpp"
#include "engine/engine.hpp"
#include "kit_setup.hpp"
#include "transforms.hpp"

namespace {

using Complex = std::complex<double>;
using Clock = std::chrono::steady_clock;

// A random band-limited function: coefficients c(l, m) in the kit's layout
// and its samples on the grid theta_j = (2j+1) pi/(4bw), phi_k = 2 pi k/(2bw).
struct KnownFunction {
    int bw;
    std::vector<double> coefRe, coefIm;  // bw^2, at kordindex(m, l, bw)
    std::vector<double> gridRe, gridIm;  // (2bw)^2

    KnownFunction(int bandwidth, unsigned seed)
        : bw(bandwidth), coefRe(bw * bw), coefIm(bw * bw), gridRe(4 * bw * bw),
          gridIm(4 * bw * bw)
    {
        std::mt19937_64 gen(seed);
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        for (int i = 0; i < bw * bw; ++i) {
            coefRe[i] = dist(gen);
            coefIm[i] = dist(gen);
        }
        synthesize();
    }

    Complex coefficient(int m, int l) const
    {
        const int i = kordindex(m, l, bw);
        return {coefRe[i], coefIm[i]};
    }

private:
    // Per ring pair (j, 2bw-1-j), the Fourier rows G_r(theta) = sum_l of
    // c(l, m) P_l^|m| / sqrt(2 pi) (times (-1)^m for m < 0), in long double,
    // then one backward DFT per ring.
    void synthesize()
    {
        const int n = 2 * bw;
        const long double pi = std::acos(-1.0L);
        const long double norm = 1.0L / std::sqrt(2.0L * pi);
        std::vector<Complex> north(n), south(n), out(n);
        fftw_plan dft = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex *>(north.data()),
                                         reinterpret_cast<fftw_complex *>(out.data()),
                                         FFTW_BACKWARD, FFTW_ESTIMATE | FFTW_UNALIGNED);
        std::vector<long double> p(bw);
        for (int j = 0; j < bw; ++j) {
            const long double theta = (2 * j + 1) * pi / (4 * bw);
            const long double x = std::cos(theta), s = std::sin(theta);
            std::fill(north.begin(), north.end(), Complex{});
            std::fill(south.begin(), south.end(), Complex{});
            long double pmm = std::sqrt(0.5L);
            for (int m = 0; m < bw; ++m) {
                if (m > 0) pmm *= -std::sqrt((2.0L * m + 1) / (2.0L * m)) * s;
                legendre_column(m, x, pmm, p);
                add_order(m, p, norm, north, south);
            }
            store_ring(dft, north, out, j);
            store_ring(dft, south, out, n - 1 - j);
        }
        fftw_destroy_plan(dft);
    }

    // p[l] = P_l^m(x) for l = m..bw-1, from P_m^m = pmm.
    void legendre_column(int m, long double x, long double pmm, std::vector<long double> &p) const
    {
        p[m] = pmm;
        if (m + 1 < bw) p[m + 1] = std::sqrt(2.0L * m + 3) * x * pmm;
        for (int l = m + 2; l < bw; ++l) {
            const long double ll = l, mm = m;
            const long double a = std::sqrt((4 * ll * ll - 1) / (ll * ll - mm * mm));
            const long double b = std::sqrt((2 * ll + 1) * (ll - 1 - mm) * (ll - 1 + mm) /
                                            ((2 * ll - 3) * (ll * ll - mm * mm)));
            p[l] = a * x * p[l - 1] - b * p[l - 2];
        }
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

    void store_ring(fftw_plan dft, std::vector<Complex> &rows, std::vector<Complex> &out, int j)
    {
        const int n = 2 * bw;
        fftw_execute_dft(dft, reinterpret_cast<fftw_complex *>(rows.data()),
                         reinterpret_cast<fftw_complex *>(out.data()));
        for (int k = 0; k < n; ++k) {
            gridRe[j * n + k] = out[k].real();
            gridIm[j * n + k] = out[k].imag();
        }
    }
};

// libsharp on the same grid: two real maps (the real and imaginary parts)
// with their coefficients for m >= 0 in its triangular layout.
struct Sharp {
    int bw;
    sharp_geom_info *geometry = nullptr;
    sharp_alm_info *layout = nullptr;
    std::vector<double> mapRe, mapIm;
    std::vector<Complex> almRe, almIm;

    explicit Sharp(int bandwidth) : bw(bandwidth), mapRe(4 * bw * bw), mapIm(4 * bw * bw)
    {
        // Rings theta = (j + 1/2) pi / (2bw) at offset j*2bw, pixels phi = 2 pi k/(2bw).
        sharp_make_fejer1_geom_info(2 * bw, 2 * bw, 0.0, 1, 2 * bw, &geometry);
        sharp_make_triangular_alm_info(bw - 1, bw - 1, 1, &layout);
        almRe.resize(sharp_alm_count(layout));
        almIm.resize(almRe.size());
    }
    ~Sharp()
    {
        sharp_destroy_alm_info(layout);
        sharp_destroy_geom_info(geometry);
    }
    Sharp(const Sharp &) = delete;
    Sharp &operator=(const Sharp &) = delete;

    void run(sharp_jobtype type, std::vector<Complex> &alm, std::vector<double> &map)
    {
        Complex *a = alm.data();
        double *m = map.data();
        sharp_execute(type, 0, &a, &m, geometry, layout, SHARP_DP, nullptr, nullptr);
    }

    void analyse()
    {
        run(SHARP_MAP2ALM, almRe, mapRe);
        run(SHARP_MAP2ALM, almIm, mapIm);
    }

    void synthesize()
    {
        run(SHARP_ALM2MAP, almRe, mapRe);
        run(SHARP_ALM2MAP, almIm, mapIm);
    }

    Complex alm(const std::vector<Complex> &a, int l, int m) const
    {
        return a[sharp_alm_index(layout, l, m)];
    }

    // Our coefficient c(l, m) from the coefficients of the two real maps:
    // a real map has a(l, -m) = (-1)^m conj(a(l, m)).
    Complex coefficient(int m, int l) const
    {
        const int am = std::abs(m);
        const Complex re = alm(almRe, l, am), im = alm(almIm, l, am);
        if (m >= 0) return re + Complex(0, 1) * im;
        const double sign = am % 2 == 1 ? -1.0 : 1.0;
        return sign * (std::conj(re) + Complex(0, 1) * std::conj(im));
    }

    // The coefficients of the real and imaginary parts of the function with
    // coefficients c: (c(l, m) +- (-1)^m conj(c(l, -m))) / 2 (and / i).
    void set_coefficients(const KnownFunction &f)
    {
        for (int m = 0; m < bw; ++m)
            for (int l = m; l < bw; ++l) {
                const Complex c = f.coefficient(m, l);
                const Complex d = (m % 2 == 1 ? -1.0 : 1.0) * std::conj(f.coefficient(-m, l));
                almRe[sharp_alm_index(layout, l, m)] = (c + d) / 2.0;
                almIm[sharp_alm_index(layout, l, m)] = (c - d) / Complex(0, 2);
            }
    }
};

// Largest |computed - known| over the largest |known|, complex values.
template <class Computed, class Known>
double relative_error(int count, Computed computed, Known known)
{
    double error = 0, largest = 0;
    for (int i = 0; i < count; ++i) {
        error = std::max(error, std::abs(computed(i) - known(i)));
        largest = std::max(largest, std::abs(known(i)));
    }
    return error / largest;
}

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Milliseconds of one call.
template <class F>
double time_ms(F &&f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The timed candidates of one direction, run in turn round after round.
struct Race {
    std::vector<std::function<void()>> runs;
    std::vector<std::vector<double>> times;

    void add(std::function<void()> run)
    {
        runs.push_back(std::move(run));
        times.emplace_back();
    }

    // Rounds until about `budget` ms are spent, at least 5 and at most 101.
    void run(double budget)
    {
        for (int round = 0; round < 101; ++round) {
            double spent = 0;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                times[i].push_back(time_ms(runs[i]));
                spent += times[i].back();
            }
            if (round >= 4 && spent * (round + 1) > budget) break;
        }
    }

    double median_ms(int i) const { return median(times[i]); }
};

double coefficient_error(const KnownFunction &f, int bw,
                         const std::function<Complex(int, int)> &computed)
{
    std::vector<std::pair<int, int>> slots;
    for (int m = 1 - bw; m < bw; ++m)
        for (int l = std::abs(m); l < bw; ++l) slots.emplace_back(m, l);
    return relative_error(
        static_cast<int>(slots.size()),
        [&](int i) { return computed(slots[i].first, slots[i].second); },
        [&](int i) { return f.coefficient(slots[i].first, slots[i].second); });
}

double grid_error(const KnownFunction &f, const std::vector<double> &re,
                  const std::vector<double> &im)
{
    return relative_error(
        static_cast<int>(re.size()), [&](int i) { return Complex(re[i], im[i]); },
        [&](int i) { return Complex(f.gridRe[i], f.gridIm[i]); });
}

// Medians (ms) and errors of one direction at one bandwidth.
struct Result {
    int bw;
    double before, after, dft, sharp1, engine1, sharp8, engine8;
    double kitError, engineError, sharpError;
};

void print_kit_header(const char *direction)
{
    std::printf("\n%s: the kit, one thread, medians in ms\n", direction);
    std::printf("%5s %11s %11s %11s %8s %12s %11s %11s\n", "bw", "kit before", "kit after",
                "libsharp", "ratio", "grid DFT", "kit error", "sharp error");
}

void print_kit_row(const Result &r)
{
    std::printf("%5d %11.3f %11.3f %11.3f %8.2f %7.3f %3.0f%% %11.2e %11.2e\n", r.bw, r.before,
                r.after, r.sharp1, r.after / r.sharp1, r.dft, 100.0 * r.dft / r.after, r.kitError,
                r.sharpError);
}

void print_engine_header(const char *direction)
{
    std::printf("\n%s: the engine, medians in ms; speed-up = libsharp / engine\n", direction);
    std::printf("%5s %10s %10s %8s %10s %10s %8s %11s %11s\n", "bw", "engine 1", "sharp 1",
                "speed-up", "engine 8", "sharp 8", "speed-up", "eng. error", "sharp error");
}

void print_engine_row(const Result &r)
{
    std::printf("%5d %10.3f %10.3f %8.2f %10.3f %10.3f %8.2f %11.2e %11.2e\n", r.bw, r.engine1,
                r.sharp1, r.sharp1 / r.engine1, r.engine8, r.sharp8, r.sharp8 / r.engine8,
                r.engineError, r.sharpError);
}

// libsharp's run on `threads` threads.
template <class F>
auto on_threads(int threads, F run)
{
    return [threads, run] {
        omp_set_num_threads(threads);
        run();
        omp_set_num_threads(1);
    };
}

// Milliseconds to make the engine's forward tables on `threads` threads: the
// median of a few.
double table_ms(int bw, int threads)
{
    sphercoef::detail::ThreadPool pool(threads);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        times.push_back(time_ms([&] { sphercoef::detail::EngineTables(bw, bw, false, pool); }));
    return median(times);
}

constexpr double kBudget = 3000.0;  // ms per race

Complex coefficient_of(const std::vector<double> &re, const std::vector<double> &im, int m,
                       int l, int bw)
{
    const int i = kordindex(m, l, bw);
    return {re[i], im[i]};
}

// The one-thread medians of r: the kit before and after its fused kernels,
// its grid DFT, libsharp and the engine, interleaved.
void race_one_thread(Result &r, std::function<void()> before, std::function<void()> after,
                     std::function<void()> dft, std::function<void()> sharp,
                     std::function<void()> engine)
{
    Race race;
    for (auto *run : {&before, &after, &dft, &sharp, &engine}) race.add(std::move(*run));
    race.run(kBudget);
    r.before = race.median_ms(0);
    r.after = race.median_ms(1);
    r.dft = race.median_ms(2);
    r.sharp1 = race.median_ms(3);
    r.engine1 = race.median_ms(4);
}

// The eight-thread medians of r: libsharp and the engine, interleaved.
void race_eight_threads(Result &r, std::function<void()> sharp, std::function<void()> engine)
{
    Race race;
    race.add(on_threads(8, std::move(sharp)));
    race.add(std::move(engine));
    race.run(kBudget);
    r.sharp8 = race.median_ms(0);
    r.engine8 = race.median_ms(1);
}

// The forward transforms of f on one and eight threads.
Result forward_result(const KnownFunction &f)
{
    const int bw = f.bw;
    Result r{};
    r.bw = bw;
    std::vector<double> coefRe(bw * bw), coefIm(bw * bw);
    {
        bench::KitSetup kit(bw);
        Sharp sharp(bw);
        sphercoef::ForwardTransform engine(bw, bw, 1);
        kit.gridRe = sharp.mapRe = f.gridRe;
        kit.gridIm = sharp.mapIm = f.gridIm;
        race_one_thread(
            r, [&] { kit.analyse(sphercoef::detail::FST_semi_memo_reference); },
            [&] { kit.analyse(FST_semi_memo); }, [&] { kit.forward_grid_dft(); },
            [&] { sharp.analyse(); },
            [&] { engine.transform(f.gridRe, f.gridIm, coefRe, coefIm); });
        kit.analyse(FST_semi_memo);
        r.kitError = coefficient_error(
            f, bw, [&](int m, int l) { return coefficient_of(kit.coefRe, kit.coefIm, m, l, bw); });
        r.engineError = coefficient_error(
            f, bw, [&](int m, int l) { return coefficient_of(coefRe, coefIm, m, l, bw); });
        r.sharpError = coefficient_error(f, bw,
                                         [&](int m, int l) { return sharp.coefficient(m, l); });
    }
    Sharp sharp(bw);
    sphercoef::ForwardTransform engine(bw, bw, 8);
    sharp.mapRe = f.gridRe;
    sharp.mapIm = f.gridIm;
    race_eight_threads(r, [&] { sharp.analyse(); },
                       [&] { engine.transform(f.gridRe, f.gridIm, coefRe, coefIm); });
    return r;
}

// The inverse transforms of f's coefficients on one and eight threads.
Result inverse_result(const KnownFunction &f)
{
    const int bw = f.bw;
    const int nn = 4 * bw * bw;
    Result r{};
    r.bw = bw;
    std::vector<double> gridRe(nn), gridIm(nn);
    {
        bench::KitSetup kit(bw);
        Sharp sharp(bw);
        sphercoef::InverseTransform engine(bw, bw, 1);
        kit.coefRe = f.coefRe;
        kit.coefIm = f.coefIm;
        sharp.set_coefficients(f);
        race_one_thread(
            r, [&] { kit.synthesize(sphercoef::detail::InvFST_semi_memo_reference); },
            [&] { kit.synthesize(InvFST_semi_memo); }, [&] { kit.inverse_grid_dft(); },
            [&] { sharp.synthesize(); },
            [&] { engine.transform(f.coefRe, f.coefIm, gridRe, gridIm); });
        kit.synthesize(InvFST_semi_memo);
        sharp.synthesize();
        r.kitError = grid_error(f, kit.gridRe, kit.gridIm);
        r.engineError = grid_error(f, gridRe, gridIm);
        r.sharpError = grid_error(f, sharp.mapRe, sharp.mapIm);
    }
    Sharp sharp(bw);
    sphercoef::InverseTransform engine(bw, bw, 8);
    sharp.set_coefficients(f);
    race_eight_threads(r, [&] { sharp.synthesize(); },
                       [&] { engine.transform(f.coefRe, f.coefIm, gridRe, gridIm); });
    return r;
}

}  // namespace

int main()
{
    omp_set_num_threads(1);
    std::vector<int> bandwidths = {16, 32, 64, 128, 256, 512};
    const char *big = std::getenv("SPHERCOEF_BENCH_1024");
    if (big != nullptr && std::strcmp(big, "1") == 0) bandwidths.push_back(1024);
    std::printf("ratio = kit after / libsharp; grid DFT: the fixed longitude DFT plan alone "
                "and its share of kit after\n");

    std::vector<Result> forward, inverse;
    std::vector<std::array<double, 2>> tables;
    for (int bw : bandwidths) {
        const KnownFunction f(bw, 7 + bw);
        forward.push_back(forward_result(f));
        inverse.push_back(inverse_result(f));
        tables.push_back({table_ms(bw, 1), table_ms(bw, 8)});
        std::fprintf(stderr, "bw %d done\n", bw);
    }
    const char *forwardName = "Forward: samples -> coefficients (libsharp: two real analyses)";
    const char *inverseName = "Inverse: coefficients -> samples (libsharp: two real syntheses)";
    print_kit_header(forwardName);
    for (const Result &r : forward) print_kit_row(r);
    print_kit_header(inverseName);
    for (const Result &r : inverse) print_kit_row(r);
    print_engine_header(forwardName);
    for (const Result &r : forward) print_engine_row(r);
    print_engine_header(inverseName);
    for (const Result &r : inverse) print_engine_row(r);
    std::printf("\nThe engine's forward tables, medians in ms\n%5s %10s %10s\n", "bw", "1 thread",
                "8 threads");
    for (std::size_t i = 0; i < bandwidths.size(); ++i)
        std::printf("%5d %10.2f %10.2f\n", bandwidths[i], tables[i][0], tables[i][1]);
    return 0;
}
