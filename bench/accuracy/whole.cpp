/*
 * Measures whole transforms from end to end. Random coefficients go through synthesis and
 * analysis, in the engine or in libsharp, and the largest deviation is divided by the largest
 * coefficient. Separate functions time the two libraries side by side, sample a function of order
 * zero, and compare FFTW with a direct sum in long double. Seeds depend on the bandwidth alone, so
 * the accuracy and timing runs at one bandwidth use the same coefficients.
 */
#include "whole.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include <fftw3.h>
#include <omp.h>

#include "FST_semi_memo.h"
#include "engine/engine.hpp"
#include "race.hpp"
#include "sharp.hpp"

namespace accuracy {

namespace {

using Complex = std::complex<double>;
using sphercoef::detail::ForwardEngine;
using sphercoef::detail::InverseEngine;
using sphercoef::detail::LegendreStep;

struct Coefficients {
    int bw;
    // Both arrays use the engine's index order, so they can be passed to its transforms as they
    // are.
    std::vector<double> re, im;  // bw^2, at kordindex(m, l, bw)

    Complex at(int m, int l) const
    {
        const int i = kordindex(m, l, bw);
        return {re[i], im[i]};
    }
};

Coefficients random_coefficients(int bw)
{
    Coefficients c{bw, std::vector<double>(std::size_t(bw) * bw), {}};
    // Gives the imaginary parts their size; the values are overwritten below.
    c.im = c.re;
    std::mt19937_64 gen(11 + bw);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (std::size_t i = 0; i < c.re.size(); ++i) {
        c.re[i] = dist(gen);
        c.im[i] = dist(gen);
    }
    return c;
}

// Largest |a(m, l) - known(m, l)| over the largest |known(m, l)|.
template <class A>
double error_against(const Coefficients &known, A a)
{
    double error = 0, largest = 0;
    // Visits each pair |m| <= l < bw once, negative orders included. For bw = 2 that is (-1,1),
    // (0,0), (0,1), (1,1), or bw^2 = 4 coefficients.
    for (int m = 1 - known.bw; m < known.bw; ++m)
        for (int l = std::abs(m); l < known.bw; ++l) {
            error = std::max(error, std::abs(a(m, l) - known.at(m, l)));
            largest = std::max(largest, std::abs(known.at(m, l)));
        }
    // Relative to the largest coefficient and not to each one, so a tiny coefficient cannot
    // inflate the result.
    return error / largest;
}

double engine_round_trip(const Coefficients &known, int threads, LegendreStep step)
{
    const int bw = known.bw;
    // A grid of 2bw rings with 2bw samples each.
    const std::size_t samples = std::size_t(4) * bw * bw;
    std::vector<double> re(samples), im(samples);
    {
        // The inner scope destroys the inverse engine before the forward one is built, so their
        // working storage is not held at the same time.
        InverseEngine inverse(bw, bw, threads, step);
        inverse.transform(known.re.data(), known.im.data(), re.data(), im.data());
    }
    Coefficients back{bw, std::vector<double>(known.re.size()), std::vector<double>(known.re.size())};
    ForwardEngine forward(bw, bw, threads, step);
    forward.transform(re.data(), im.data(), back.re.data(), back.im.data());
    return error_against(known, [&](int m, int l) { return back.at(m, l); });
}

// libsharp's round trip on a geometry of its own: a complex function as its
// two real maps.
double sharp_round_trip(const Coefficients &known, sharp_geom_info *geometry, std::size_t pixels)
{
    const int bw = known.bw;
    sharp_alm_info *layout = nullptr;
    // Both limits are inclusive in libsharp, so a bandwidth bw means degrees and orders up to bw -
    // 1.
    sharp_make_triangular_alm_info(bw - 1, bw - 1, 1, &layout);
    // libsharp transforms real maps and stores orders m >= 0, so the complex function is split
    // into two coefficient sets, one for its real part and one for its imaginary part.
    std::vector<Complex> almRe(sharp_alm_count(layout)), almIm(almRe.size());
    sharp_reference::coefficients_to_sharp(
        layout, sphercoef::BandLimit::of_bandwidth(bw), [&](int l, int m) { return known.at(m, l); },
        almRe.data(), almIm.data());
    std::vector<double> mapRe(pixels), mapIm(pixels);
    const auto run = [&](sharp_jobtype type, std::vector<Complex> &alm, std::vector<double> &map) {
        // sharp_execute takes arrays of pointers, one entry per map; with a single map the address
        // of a local pointer is enough.
        Complex *a = alm.data();
        double *m = map.data();
        sharp_execute(type, 0, &a, &m, geometry, layout, SHARP_DP, nullptr, nullptr);
    };
    run(SHARP_ALM2MAP, almRe, mapRe);
    run(SHARP_ALM2MAP, almIm, mapIm);
    // The analysis overwrites the coefficients it was synthesized from. That loses nothing,
    // because the comparison below reads the untouched values in known.
    run(SHARP_MAP2ALM, almRe, mapRe);
    run(SHARP_MAP2ALM, almIm, mapIm);
    // Both coefficient sets are needed to rebuild one complex coefficient, so this waits until
    // both analyses are done.
    const double error = error_against(known, [&](int m, int l) {
        return sharp_reference::coefficient_from_sharp(layout, almRe.data(), almIm.data(), l, m);
    });
    sharp_destroy_alm_info(layout);
    return error;
}

}  // namespace

WholeRoundTrips whole_round_trips(int bw, int threads, int tablesUpTo)
{
    const Coefficients known = random_coefficients(bw);
    WholeRoundTrips out{};
    out.onTheFly = engine_round_trip(known, threads, LegendreStep::on_the_fly);
    // A negative error cannot occur, so -1 marks a bandwidth above tablesUpTo where the tables
    // were not run.
    out.tables = bw <= tablesUpTo ? engine_round_trip(known, threads, LegendreStep::tables) : -1;
    // The engine receives its thread count as an argument, while libsharp takes it from the OpenMP
    // setting.
    omp_set_num_threads(threads);
    sharp_geom_info *geometry = nullptr;
    // Rings (j + 1/2) pi/(2bw), today's grid; then bw Gauss-Legendre rings.
    sharp_make_fejer1_geom_info(2 * bw, 2 * bw, 0.0, 1, 2 * bw, &geometry);
    // The pixel count must match the geometry just made: 2bw rings of 2bw points here, and bw
    // rings of 2bw points for the Gauss grid below, which has half as many.
    out.sharpEquiangular = sharp_round_trip(known, geometry, std::size_t(4) * bw * bw);
    sharp_destroy_geom_info(geometry);
    sharp_make_gauss_geom_info(bw, 2 * bw, 0.0, 1, 2 * bw, &geometry);
    out.sharpGaussLegendre = sharp_round_trip(known, geometry, std::size_t(2) * bw * bw);
    sharp_destroy_geom_info(geometry);
    return out;
}

StepTimes step_times(int bw, int threads)
{
    const Coefficients known = random_coefficients(bw);
    const std::size_t samples = std::size_t(4) * bw * bw;
    std::vector<double> re(samples), im(samples), coefRe(known.re.size()), coefIm(known.re.size());
    // Engines, buffers and the libsharp set-up are made before the race, so the timed functions
    // contain the transforms alone.
    InverseEngine inverse(bw, bw, threads, LegendreStep::on_the_fly);
    ForwardEngine forward(bw, bw, threads, LegendreStep::on_the_fly);
    bench::Sharp sharp(bw);
    sharp.set_coefficients([&](int m, int l) { return known.at(m, l); });
    omp_set_num_threads(1);
    // The results are read by position: engine synthesis, engine analysis, then libsharp synthesis
    // and analysis. Reordering the list means reordering the return value.
    const std::vector<double> ms = bench::race_medians(
        {[&] { inverse.transform(known.re.data(), known.im.data(), re.data(), im.data()); },
         [&] { forward.transform(re.data(), im.data(), coefRe.data(), coefIm.data()); },
         bench::on_omp_threads(threads, [&] { sharp.synthesize(); }),
         bench::on_omp_threads(threads, [&] { sharp.analyse(); })},
        bw >= 2048 ? 20000.0 : 8000.0);
    return {ms[0], ms[1], ms[2], ms[3]};
}

std::vector<double> engine_order0_samples(const std::vector<double> &coef, bool tables)
{
    // The bandwidth is the number of coefficients, one for each degree from 0 to bw - 1. Orders
    // other than zero stay zero.
    const int bw = static_cast<int>(coef.size());
    std::vector<double> re(std::size_t(bw) * bw, 0.0), im(re.size(), 0.0);
    for (int l = 0; l < bw; ++l) re[kordindex(0, l, bw)] = coef[l];
    std::vector<double> grid(std::size_t(4) * bw * bw);
    InverseEngine inverse(bw, bw, 4, tables ? LegendreStep::tables : LegendreStep::on_the_fly);
    inverse.transform_real(re.data(), im.data(), grid.data());
    std::vector<double> column(2 * bw);
    // A function of order zero does not vary along a ring, so the first of the 2bw samples on each
    // ring stands for all of them.
    for (int j = 0; j < 2 * bw; ++j) column[j] = grid[std::size_t(j) * 2 * bw];
    return column;
}

FourierErrors fourier_errors(int bw)
{
    const int n = 2 * bw;
    constexpr int kRows = 4;
    std::vector<Complex> in(n), out(n), back(n);
    // The plans are tied to the addresses of these three buffers, so the vectors are refilled in
    // place and must not be resized while the plans live.
    fftw_plan forward = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex *>(in.data()),
                                         reinterpret_cast<fftw_complex *>(out.data()), FFTW_FORWARD,
                                         FFTW_ESTIMATE);
    fftw_plan backward = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex *>(out.data()),
                                          reinterpret_cast<fftw_complex *>(back.data()), FFTW_BACKWARD,
                                          FFTW_ESTIMATE);
    std::mt19937_64 gen(5 + bw);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    const long double pi = std::acos(-1.0L);
    FourierErrors e{0, 0};
    for (int r = 0; r < kRows; ++r) {
        for (Complex &v : in) v = {dist(gen), dist(gen)};
        fftw_execute(forward);
        // An out-of-place complex transform leaves its input intact by default, so out still holds
        // the forward result for the comparison below.
        fftw_execute(backward);
        double error = 0, largest = 0, tripError = 0, tripLargest = 0;
        for (int k = 0; k < n; ++k) {
            std::complex<long double> exact = 0;
            for (int j = 0; j < n; ++j) {
                // Reducing j k modulo n keeps the angle within one turn: for n = 8, j = 7 and k =
                // 5, 35 becomes 3. Without it, large angles would cost the reference precision.
                // The direct sum takes n^2 terms per row.
                const long double angle = -2.0L * pi * static_cast<long double>((std::int64_t{j} * k) % n) / n;
                exact += std::complex<long double>(in[j].real(), in[j].imag()) *
                         std::complex<long double>(std::cos(angle), std::sin(angle));
            }
            error = std::max(error, static_cast<double>(std::abs(std::complex<long double>(out[k].real(), out[k].imag()) - exact)));
            largest = std::max(largest, static_cast<double>(std::abs(exact)));
            // FFTW's backward transform is unnormalised, so a round trip returns n times the
            // input.
            tripError = std::max(tripError, std::abs(back[k] / static_cast<double>(n) - in[k]));
            tripLargest = std::max(tripLargest, std::abs(in[k]));
        }
        // Each row is scaled by its own largest value, and the worst of the rows is kept.
        e.forward = std::max(e.forward, error / largest);
        e.roundTrip = std::max(e.roundTrip, tripError / tripLargest);
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    return e;
}

}  // namespace accuracy
