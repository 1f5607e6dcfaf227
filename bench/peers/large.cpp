// bench_peers --large: the engine's Legendre step on the fly at bandwidths
// where no table set
// fits in memory, against libsharp, both on all cores: random coefficients
// of a complex function, its samples by libsharp's synthesis (two real
// maps), then, interleaved in one process, the engine's inverse transform
// beside libsharp's synthesis and the engine's forward transform of
// libsharp's samples beside libsharp's analysis.  Prints medians, ratios to
// libsharp, and the errors (largest absolute error over the largest value):
// the engine's samples against libsharp's, the engine's coefficients
// against libsharp's analysis of the same samples and against the known
// ones, and libsharp's own round trip (its analysis against the known
// coefficients), and the row's verdict (OK when the four are within what
// bw is expected to reach, SUSPECT otherwise).
//
// Bandwidths 4096 and 8192 by default (8192 needs about 16 GB).
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FST_semi_memo.h"
#include "engine/engine.hpp"
#include "known_function.hpp"
#include "modes.hpp"
#include "race.hpp"
#include "sharp.hpp"
#include "verdict.hpp"

namespace bench {
namespace {

using Complex = std::complex<double>;
using sphercoef::detail::ForwardEngine;
using sphercoef::detail::InverseEngine;
using sphercoef::detail::LegendreStep;

constexpr double kBudget = 20000.0;  // ms per race
constexpr int kRounds = 3;

struct Coefficients {
    int bw;
    std::vector<double> re, im;  // bw^2, at kordindex(m, l, bw)

    explicit Coefficients(int bandwidth)
        : bw(bandwidth), re(std::size_t(bw) * bw), im(re.size()) {}

    Complex at(int m, int l) const
    {
        const int i = kordindex(m, l, bw);
        return {re[i], im[i]};
    }
};

Coefficients random_coefficients(int bw)
{
    Coefficients c(bw);
    std::mt19937_64 gen(7 + bw);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (std::size_t i = 0; i < c.re.size(); ++i) {
        c.re[i] = dist(gen);
        c.im[i] = dist(gen);
    }
    return c;
}

// Largest |a(m, l) - b(m, l)| over the largest |b(m, l)|, every order and degree.
template <class A, class B>
double coefficient_error(int bw, A a, B b)
{
    double error = 0, largest = 0;
    for (int m = 1 - bw; m < bw; ++m)
        for (int l = std::abs(m); l < bw; ++l) {
            error = std::max(error, std::abs(a(m, l) - b(m, l)));
            largest = std::max(largest, std::abs(b(m, l)));
        }
    return error / largest;
}

// Medians of `runs`, interleaved, a few rounds.
std::pair<double, double> race(std::function<void()> engine, std::function<void()> sharp)
{
    Race r;
    r.add(std::move(engine));
    r.add(std::move(sharp));
    r.run(kBudget, kRounds);
    return {r.median_ms(0), r.median_ms(1)};
}

void run_bandwidth(int bw, int cores)
{
    const Coefficients known = random_coefficients(bw);
    Sharp sharp(bw);
    sharp.set_coefficients([&](int m, int l) { return known.at(m, l); });
    sharp.synthesize();
    const auto sharpCoefficient = [&](int m, int l) { return sharp.coefficient(m, l); };
    const auto knownCoefficient = [&](int m, int l) { return known.at(m, l); };

    double inverseMs, inverseSharpMs, gridError;
    {
        InverseEngine inverse(bw, bw, cores, LegendreStep::on_the_fly);
        std::vector<double> re(sharp.mapRe.size()), im(re.size());
        std::tie(inverseMs, inverseSharpMs) = race(
            [&] { inverse.transform(known.re.data(), known.im.data(), re.data(), im.data()); },
            bench::on_omp_threads(cores, [&] { sharp.synthesize(); }));
        gridError = relative_error(
            static_cast<long>(re.size()), [&](long i) { return Complex(re[i], im[i]); },
            [&](long i) { return Complex(sharp.mapRe[i], sharp.mapIm[i]); });
    }
    ForwardEngine forward(bw, bw, cores, LegendreStep::on_the_fly);
    Coefficients ours(bw);
    const auto [forwardMs, forwardSharpMs] = race(
        [&] { forward.transform(sharp.mapRe.data(), sharp.mapIm.data(), ours.re.data(),
                                ours.im.data()); },
        bench::on_omp_threads(cores, [&] { sharp.analyse(); }));
    const auto ourCoefficient = [&](int m, int l) { return ours.at(m, l); };
    const double againstSharp = coefficient_error(bw, ourCoefficient, sharpCoefficient);
    const double againstKnown = coefficient_error(bw, ourCoefficient, knownCoefficient);
    const double sharpTrip = coefficient_error(bw, sharpCoefficient, knownCoefficient);
    std::printf("%5d %7d | %10.1f %10.1f %6.2f | %10.1f %10.1f %6.2f | %10.2e %10.2e %10.2e "
                "%10.2e  %s\n",
                bw, cores, forwardMs, forwardSharpMs, forwardMs / forwardSharpMs, inverseMs,
                inverseSharpMs, inverseMs / inverseSharpMs, againstSharp, againstKnown,
                sharpTrip, gridError, verdict({againstSharp, againstKnown, sharpTrip, gridError}, bw));
    std::fflush(stdout);
}

}  // namespace

void race_large(const std::vector<int> &bws)
{
    omp_set_num_threads(1);
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("The Legendre step on the fly against libsharp, all cores, medians in ms\n");
    std::printf("fwd err: the engine's coefficients against libsharp's analysis of the same "
                "samples (vs sharp) and against the known ones (vs known); sharp trip: "
                "libsharp's analysis against the known; inv err: the engine's samples against "
                "libsharp's synthesis\n");
    std::printf("%5s %7s | %10s %10s %6s | %10s %10s %6s | %10s %10s %10s %10s  %s\n", "bw",
                "threads", "fwd otf", "fwd sharp", "ratio", "inv otf", "inv sharp", "ratio",
                "vs sharp", "vs known", "sharp trip", "inv err", "verdict");
    for (int bw : bws) run_bandwidth(bw, cores);
}

}  // namespace bench
