// The transform objects: each computes what the kit computes when called
// directly, the right harmonics, any number of times; bad arguments throw
// with a message naming them; moved-from objects are safe; and distinct
// objects on two threads at once give what they give one after the other.
#include <sphercoef/transforms.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <memory>
#include <new>
#include <numbers>
#include <stdexcept>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FST_semi_memo.h"
#include "support/checks.hpp"
#include "cospmls.h"
#include "engine/engine_tables.hpp"
#include "engine/legendre_sampled.hpp"
#include "expect_throw.hpp"
#include "kit_transforms.hpp"
#include "makeweights.h"
#include "options.hpp"
#include <sphercoef/owners.hpp>
#include "reference.hpp"
#include <sphercoef/zonal.hpp>

namespace {

using reference::max_abs_diff;
using reference::thrown_message;
using sphercoef::Coefficients;
using sphercoef::Convolution;
using sphercoef::ForwardTransform;
using sphercoef::InverseTransform;
using sphercoef::Legendre;
using sphercoef::TransformOptions;
using kit::Grid;

using kit::Pair;

// Samples of sum c(l, m) Y_l^m in long double, from the reference harmonics.
Pair reference_samples(int bw, const std::vector<std::pair<int, int>> &lm)
{
    const int n = 2 * bw;
    Pair g{Grid(n * n), Grid(n * n)};
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            std::complex<long double> sum = 0;
            for (auto [l, m] : lm)
                sum += reference::ylm(l, m, reference::grid_theta(j, bw), 2 * reference::kPi * k / n);
            g.re[j * n + k] = static_cast<double>(sum.real());
            g.im[j * n + k] = static_cast<double>(sum.imag());
        }
    return g;
}

// Random coefficients of a real function: c(l, -m) = (-1)^m conj(c(l, m)), c(l, 0) real.
Pair random_real_coefficients(int bw, unsigned seed)
{
    Pair c{reference::random_values(bw * bw, seed), reference::random_values(bw * bw, seed + 1)};
    for (int l = 0; l < bw; ++l) {
        c.im[kordindex(0, l, bw)] = 0;
        for (int m = 1; m <= l; ++m) {
            const double s = m % 2 ? -1 : 1;
            c.re[kordindex(-m, l, bw)] = s * c.re[kordindex(m, l, bw)];
            c.im[kordindex(-m, l, bw)] = -s * c.im[kordindex(m, l, bw)];
        }
    }
    return c;
}

using kit::Case;
using kit::cases;
using kit::name;

const double kTolerance = 1e-13;

// With cutoff bw the objects read cosine-series tables of the functions
// themselves, the kit's tables are those of the functions sampled at its
// 15-digit angles (2i+1) pi'/(2bw), i.e. of the functions dilated by pi'/pi.
// A cosine polynomial g of degree l changes under that dilation by at most
// (pi - pi') l max|g| (Bernstein's inequality for theta g'(theta), theta <= pi),
// and so do the sums the transforms form from the tables: the objects and the
// kit differ by up to about (pi - pi') bw of the largest value, to which
// kTolerance adds the rounding.
double kit_tolerance(const Case &c, double largest)
{
    if (c.cutoff == 0) return kTolerance;
    return kTolerance + 2 * static_cast<double>(reference::kPi - reference::kPiSamples) * c.bw *
                            largest;
}

// The largest absolute value of an output pair.
double largest(const Pair &p) { return std::fmax(reference::max_abs(p.re), reference::max_abs(p.im)); }

TEST(ForwardTransform, EqualsTheKitCalledDirectly)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(name(c));
        const int nn = 4 * c.bw * c.bw;
        ForwardTransform forward(c.bw, c.cutoff);
        EXPECT_EQ(forward.bandwidth(), c.bw);
        EXPECT_EQ(forward.cutoff(), c.cutoff);
        const Grid re = reference::random_values(nn, 11), im = reference::random_values(nn, 12);
        const Grid zeros(nn);

        std::vector<double> coefRe(c.bw * c.bw), coefIm(c.bw * c.bw);
        forward.transform(re, im, coefRe, coefIm);
        const Pair complexKit = kit::forward(c.bw, c.cutoff, re, im, 0);
        const double tolerance = kit_tolerance(c, largest(complexKit));
        EXPECT_LE(max_abs_diff(coefRe, complexKit.re), tolerance);
        EXPECT_LE(max_abs_diff(coefIm, complexKit.im), tolerance);

        forward.transform_real(re, coefRe, coefIm);
        const Pair realKit = kit::forward(c.bw, c.cutoff, re, zeros, 1);
        EXPECT_LE(max_abs_diff(coefRe, realKit.re), tolerance);
        EXPECT_LE(max_abs_diff(coefIm, realKit.im), tolerance);

        // The Coefficients forms give the same values.
        const Coefficients viaObject = forward.transform(re, im);
        EXPECT_LE(max_abs_diff({viaObject.re().begin(), viaObject.re().end()}, complexKit.re), tolerance);
        EXPECT_LE(max_abs_diff({viaObject.im().begin(), viaObject.im().end()}, complexKit.im), tolerance);
        const Coefficients viaReal = forward.transform_real(re);
        EXPECT_LE(max_abs_diff({viaReal.re().begin(), viaReal.re().end()}, realKit.re), tolerance);
    }
}

TEST(ForwardTransform, OneHarmonicGivesOneCoefficient)
{
    const int bw = 9;
    for (int cutoff : {0, bw})
        for (auto [l, m] : {std::pair{0, 0}, {1, -1}, {4, 3}, {5, -5}, {8, 8}, {8, -7}}) {
            SCOPED_TRACE("cutoff " + std::to_string(cutoff) + " Y(" + std::to_string(l) + ", " +
                         std::to_string(m) + ")");
            const Pair y = reference_samples(bw, {{l, m}});
            ForwardTransform forward(bw, cutoff);
            const Coefficients c = forward.transform(y.re, y.im);
            double err = 0;
            for (int ll = 0; ll < bw; ++ll)
                for (int mm = -ll; mm <= ll; ++mm)
                    err = std::fmax(err, std::abs(c.at(ll, mm) - (ll == l && mm == m ? 1.0 : 0.0)));
            EXPECT_LE(err, 1e-12);
        }
}

TEST(InverseTransform, EqualsTheKitCalledDirectly)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(name(c));
        const int nn = 4 * c.bw * c.bw;
        InverseTransform inverse(c.bw, c.cutoff);
        EXPECT_EQ(inverse.bandwidth(), c.bw);
        EXPECT_EQ(inverse.cutoff(), c.cutoff);
        const Pair coef{reference::random_values(c.bw * c.bw, 21),
                        reference::random_values(c.bw * c.bw, 22)};

        Grid re(nn), im(nn);
        inverse.transform(coef.re, coef.im, re, im);
        const Pair complexKit = kit::inverse(c.bw, c.cutoff, coef, 0);
        const double tolerance = kit_tolerance(c, largest(complexKit));
        EXPECT_LE(max_abs_diff(re, complexKit.re), tolerance);
        EXPECT_LE(max_abs_diff(im, complexKit.im), tolerance);

        Grid real(nn);
        inverse.transform_real(coef.re, coef.im, real);
        EXPECT_LE(max_abs_diff(real, kit::inverse(c.bw, c.cutoff, coef, 1).re), tolerance);

        Coefficients object(c.bw);
        std::copy(coef.re.begin(), coef.re.end(), object.re().begin());
        std::copy(coef.im.begin(), coef.im.end(), object.im().begin());
        Grid viaRe(nn), viaIm(nn);
        inverse.transform(object, viaRe, viaIm);
        EXPECT_EQ(viaRe, re);
        EXPECT_EQ(viaIm, im);
        inverse.transform_real(object, viaRe);
        EXPECT_EQ(viaRe, real);
    }
}

TEST(InverseTransform, OneCoefficientGivesOneHarmonic)
{
    const int bw = 9;
    for (int cutoff : {0, bw})
        for (auto [l, m] : {std::pair{0, 0}, {2, -1}, {3, 3}, {6, -5}, {8, 0}, {8, -8}}) {
            SCOPED_TRACE("cutoff " + std::to_string(cutoff) + " c(" + std::to_string(l) + ", " +
                         std::to_string(m) + ") = 1");
            Coefficients c(bw);
            c.set(l, m, 1);
            Grid re(4 * bw * bw), im(4 * bw * bw);
            InverseTransform(bw, cutoff).transform(c, re, im);
            const Pair y = reference_samples(bw, {{l, m}});
            EXPECT_LE(max_abs_diff(re, y.re), 1e-13);
            EXPECT_LE(max_abs_diff(im, y.im), 1e-13);
        }
}

TEST(Convolution, EqualsTheKitCalledDirectly)
{
    for (int bw : {1, 2, 3, 5, 8, 16, 33}) {
        SCOPED_TRACE("bw " + std::to_string(bw));
        const int nn = 4 * bw * bw;
        Convolution convolution(bw);
        EXPECT_EQ(convolution.bandwidth(), bw);
        const Grid signal = reference::random_values(nn, 31), filter = reference::random_values(nn, 32);
        Grid out(nn);
        convolution.convolve(signal, filter, out);

        const int T = Reduced_SpharmonicTableSize(bw, bw);
        std::vector<double> scratch(2 * T + 12 * bw * bw + 12 * bw);
        Grid zeros(nn), kitRe(nn), kitIm(nn);
        Conv2Sphere_semi_memo(signal.data(), zeros.data(), filter.data(), zeros.data(), kitRe.data(),
                              kitIm.data(), bw, scratch.data());
        EXPECT_LE(max_abs_diff(out, kitRe), kTolerance);
    }
}

TEST(Convolution, IdentityFilterKeepsABandLimitedSignal)
{
    // z_l = sqrt((2l+1)/(4 pi)) for every l: the filter sum_l sqrt((2l+1)/(4 pi)) Y_l^0.
    const int bw = 12, nn = 4 * bw * bw;
    const Pair coef = random_real_coefficients(bw, 41);
    Grid signal(nn);
    InverseTransform(bw).transform_real(coef.re, coef.im, signal);
    std::vector<std::pair<int, int>> zonal;
    Grid filter(nn, 0.0);
    for (int l = 0; l < bw; ++l) {
        const Pair y = reference_samples(bw, {{l, 0}});
        const double z = std::sqrt((2 * l + 1) / (4 * std::numbers::pi));
        for (int i = 0; i < nn; ++i) filter[i] += z * y.re[i];
    }
    Grid out(nn);
    Convolution(bw).convolve(signal, filter, out);
    EXPECT_LE(max_abs_diff(out, signal), 1e-12);
}

TEST(TransformObjects, ServeAnyNumberOfTransforms)
{
    const int bw = 7, nn = 4 * bw * bw;
    ForwardTransform forward(bw, 3);
    InverseTransform inverse(bw, 3);
    Convolution convolution(bw);
    const Grid a = reference::random_values(nn, 51), b = reference::random_values(nn, 52);
    const Coefficients fa = ForwardTransform(bw, 3).transform(a, b);
    const Coefficients fb = ForwardTransform(bw, 3).transform_real(b);
    Grid ia(nn), ib(nn), ca(nn), cb(nn);
    InverseTransform(bw, 3).transform_real(fb, ia);
    Convolution(bw).convolve(a, b, ca);
    for (int round = 0; round < 3; ++round) {
        const Coefficients ga = forward.transform(a, b);
        const Coefficients gb = forward.transform_real(b);
        EXPECT_TRUE(std::equal(ga.re().begin(), ga.re().end(), fa.re().begin()));
        EXPECT_TRUE(std::equal(gb.im().begin(), gb.im().end(), fb.im().begin()));
        inverse.transform_real(gb, ib);
        EXPECT_EQ(ib, ia);
        convolution.convolve(a, b, cb);
        EXPECT_EQ(cb, ca);
        convolution.convolve(b, a, cb);  // another input in between
    }
}

TEST(TransformObjects, ComputeOnTheThreadsAskedFor)
{
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    EXPECT_EQ(ForwardTransform(5).threads(), 1);
    EXPECT_EQ(ForwardTransform(5, 2).threads(), 1);
    EXPECT_EQ(ForwardTransform(5, 5, 3).threads(), 3);
    EXPECT_EQ(ForwardTransform(5, 0, 0).threads(), cores);
    EXPECT_EQ(InverseTransform(5).threads(), 1);
    EXPECT_EQ(InverseTransform(5, 1, 2).threads(), 2);
    EXPECT_EQ(InverseTransform(5, 5, 0).threads(), cores);
    ForwardTransform forward(5, 5, 2);
    ForwardTransform moved(std::move(forward));
    EXPECT_EQ(forward.threads(), 0);
    EXPECT_EQ(moved.threads(), 2);
}

// Every field of TransformOptions is checked, for both objects, with a
// message that names it; the positional constructors keep their own checks.
TEST(TransformOptions, BadFieldsThrowNamingThem)
{
    const std::size_t tables = sphercoef::detail::table_set_bytes(8, 8);
    struct BadOptions {
        int bw;
        TransformOptions options;
        std::string message;
    };
    const BadOptions cases[] = {
        {0, {}, "bw must be at least 1 (got 0)"},
        {4, {.cutoff = -2}, "cutoff must be -1 (for bw) or lie in 0..bw = 0..4 (got -2)"},
        {4, {.cutoff = 5}, "cutoff must be -1 (for bw) or lie in 0..bw = 0..4 (got 5)"},
        {4, {.threads = -1}, "threads must not be negative (got -1)"},
        {4, {.threads = 1025}, "threads must be at most 1024 (got 1025)"},
        {4, {.legendre = static_cast<Legendre>(4)},
         "legendre must be Legendre::automatic, Legendre::tables, Legendre::on_the_fly or "
         "Legendre::sampled (got 4)"},
        {8, {.legendre = Legendre::tables, .memory_budget = tables - 1},
         "memory_budget of " + std::to_string(tables - 1) +
             " bytes is too small for the tables of bw = 8, cutoff = 8 (" +
             std::to_string(tables) + " bytes); raise it or take Legendre::on_the_fly"},
        {2400, {.legendre = Legendre::tables, .memory_budget = SIZE_MAX},
         "bw = 2400 is too large: the table block"},
        {16384, {}, "bw = 16384 is too large: the scratch"},
    };
    for (const BadOptions &bad : cases) {
        const std::string forward = thrown_message<std::invalid_argument>(
            [&] { ForwardTransform(bad.bw, bad.options); });
        const std::string inverse = thrown_message<std::invalid_argument>(
            [&] { InverseTransform(bad.bw, bad.options); });
        // The message, or its start where it goes on with the sizes.
        EXPECT_EQ(forward.substr(0, 18 + bad.message.size()), "ForwardTransform: " + bad.message);
        EXPECT_EQ(inverse.substr(0, 18 + bad.message.size()), "InverseTransform: " + bad.message);
    }
    // The default budget is named as such when it is the one too small
    // (refused before anything is allocated).
    if (sphercoef::detail::table_set_bytes(2340, 2340) >
        sphercoef::detail::default_memory_budget()) {
        EXPECT_NE(thrown_message<std::invalid_argument>([] {
                      ForwardTransform(2340, {.legendre = Legendre::tables});
                  }).find("(the default, a quarter of the physical memory) is too small"),
                  std::string::npos);
    }
}

// The options reach the objects: the cutoff (-1 for bw), the threads (0 for
// one per core), the step (the tables fit to the byte); the positional
// constructors run the tables with no budget, to the bit as the options
// that say so; every object reports the step it runs and the bytes it holds,
// the shared tables in full for each.
TEST(TransformOptions, ReachTheObjectsAndTheirQueries)
{
    const int bw = 12, nn = 4 * bw * bw;
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const std::size_t tables = sphercoef::detail::table_set_bytes(bw, bw);
    ForwardTransform positional(bw, bw, 2);
    ForwardTransform optioned(bw, {.threads = 0, .legendre = Legendre::tables,
                                   .memory_budget = tables});
    InverseTransform inverse(bw, TransformOptions{.cutoff = 5});
    EXPECT_EQ(positional.legendre(), Legendre::tables);
    EXPECT_EQ(optioned.legendre(), Legendre::tables);
    EXPECT_NE(inverse.legendre(), Legendre::automatic);
    EXPECT_EQ(optioned.cutoff(), bw);
    EXPECT_EQ(optioned.threads(), cores);
    EXPECT_EQ(inverse.cutoff(), 5);
    EXPECT_EQ(inverse.threads(), 1);
    // Tables, the Fourier grid (2 (2bw)^2 doubles) and more.
    for (std::size_t bytes : {positional.bytes(), optioned.bytes()})
        EXPECT_GT(bytes, tables + 8 * sizeof(double) * bw * bw);
    EXPECT_GT(inverse.bytes(), sphercoef::detail::table_set_bytes(bw, 5));
    const Grid a = reference::random_values(nn, 61), b = reference::random_values(nn, 62);
    const Coefficients p = positional.transform(a, b), o = optioned.transform(a, b);
    EXPECT_TRUE(std::equal(p.re().begin(), p.re().end(), o.re().begin()));
    EXPECT_TRUE(std::equal(p.im().begin(), p.im().end(), o.im().begin()));
    const ForwardTransform moved(std::move(optioned));
    EXPECT_EQ(optioned.legendre(), Legendre::automatic);
    EXPECT_EQ(optioned.bytes(), 0u);
    EXPECT_EQ(moved.legendre(), Legendre::tables);
}

// automatic never takes the cosine-series tables: the sampled tables up to
// their measured bandwidth where they fit the budget (the default one when
// it is 0), the step on the fly beyond or where they do not fit; `tables`
// and `sampled` asked for run theirs at every bandwidth they can.
TEST(TransformOptions, AutomaticTakesTheSampledTablesUpToTheirBandwidth)
{
    using sphercoef::detail::automatic_step;
    using sphercoef::detail::sampled_set_bytes;
    const auto step = [](int bw, int threads, Legendre legendre, std::size_t budget) {
        return sphercoef::TransformSettings(bw, {-1, threads, legendre, budget}).legendre();
    };
    for (int threads : {1, 8}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const int largest = sphercoef::detail::largest_sampled_bw(threads);
        ASSERT_GE(largest, 1);
        for (int bw : {1, largest}) {
            EXPECT_EQ(step(bw, threads, Legendre::automatic, 0), Legendre::sampled) << bw;
            EXPECT_EQ(automatic_step(bw, threads, 0), Legendre::sampled);
            EXPECT_EQ(step(bw, threads, Legendre::automatic, sampled_set_bytes(bw)),
                      Legendre::sampled);
            EXPECT_EQ(step(bw, threads, Legendre::automatic, sampled_set_bytes(bw) - 1),
                      Legendre::on_the_fly);
            EXPECT_EQ(step(bw, threads, Legendre::tables, 0), Legendre::tables);
            EXPECT_EQ(step(bw, threads, Legendre::sampled, 0), Legendre::sampled);
        }
        for (int bw : {largest + 1, 256, 2048, 2340}) {
            EXPECT_EQ(automatic_step(bw, threads, SIZE_MAX), Legendre::on_the_fly) << bw;
            EXPECT_EQ(step(bw, threads, Legendre::automatic, SIZE_MAX), Legendre::on_the_fly);
        }
        EXPECT_EQ(step(256, threads, Legendre::sampled, SIZE_MAX), Legendre::sampled);
    }
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    EXPECT_EQ(sphercoef::detail::default_memory_budget(),
              static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageSize));
}

// `sampled` asked for is refused where its long double recurrence cannot
// start or its tables do not fit the budget, naming the option.
TEST(TransformOptions, SampledAskedForIsRefusedWhereItCannotRun)
{
    const auto message = [](int bw, std::size_t budget) {
        return thrown_message<std::invalid_argument>([&] {
            ForwardTransform(bw, {.legendre = Legendre::sampled, .memory_budget = budget});
        });
    };
    EXPECT_NE(message(1401, SIZE_MAX).find("legendre = Legendre::sampled needs bw <= 1400"),
              std::string::npos);
    const std::size_t bytes = sphercoef::detail::sampled_set_bytes(32);
    EXPECT_NE(message(32, bytes - 1).find("memory_budget of " + std::to_string(bytes - 1) +
                                          " bytes is too small for the sampled tables of bw = 32"),
              std::string::npos);
}

// Objects of automatic up to that bandwidth report the sampled step, hold
// the sampled tables and give the results of the step asked for by name, to
// the bit, and those of the step on the fly (another sum of the same
// functions) to rounding.
TEST(TransformOptions, SampledObjectsReportTheirStep)
{
    const int bw = std::min(32, sphercoef::detail::largest_sampled_bw(1)), nn = 4 * bw * bw;
    ForwardTransform automatic(bw, TransformOptions{});
    ForwardTransform asked(bw, {.legendre = Legendre::sampled});
    ForwardTransform fly(bw, {.legendre = Legendre::on_the_fly});
    EXPECT_EQ(automatic.legendre(), Legendre::sampled);
    EXPECT_EQ(asked.legendre(), Legendre::sampled);
    EXPECT_EQ(InverseTransform(bw, TransformOptions{}).legendre(), Legendre::sampled);
    EXPECT_GE(automatic.bytes(), sphercoef::detail::SampledTables::bytes(bw, true));
    const Grid a = reference::random_values(nn, 73), b = reference::random_values(nn, 74);
    const Coefficients x = automatic.transform(a, b), y = fly.transform(a, b);
    const Coefficients z = asked.transform(a, b);
    EXPECT_TRUE(std::equal(x.re().begin(), x.re().end(), z.re().begin()));
    EXPECT_TRUE(std::equal(x.im().begin(), x.im().end(), z.im().begin()));
    const auto values = [](std::span<const double> v) { return Grid(v.begin(), v.end()); };
    EXPECT_LE(max_abs_diff(values(x.re()), values(y.re())), kTolerance);
    EXPECT_LE(max_abs_diff(values(x.im()), values(y.im())), kTolerance);
}

// Objects of the on-the-fly step, asked for or taken by automatic where the
// tables do not fit, report it, hold less than the table set alone and give
// the table step's results.
TEST(TransformOptions, OnTheFlyObjectsReportTheirStep)
{
    const int bw = 64, nn = 4 * bw * bw;
    const std::size_t tables = sphercoef::detail::table_set_bytes(bw, bw);
    ForwardTransform asked(bw, {.legendre = Legendre::on_the_fly});
    InverseTransform taken(bw, {.memory_budget = 1});
    for (auto [legendre, bytes] : {std::pair{asked.legendre(), asked.bytes()},
                                   std::pair{taken.legendre(), taken.bytes()}}) {
        EXPECT_EQ(legendre, Legendre::on_the_fly);
        EXPECT_LT(bytes, tables);
    }
    const Grid a = reference::random_values(nn, 71), b = reference::random_values(nn, 72);
    const Coefficients fly = asked.transform(a, b), table = ForwardTransform(bw).transform(a, b);
    const auto values = [](std::span<const double> x) { return Grid(x.begin(), x.end()); };
    EXPECT_LE(max_abs_diff(values(fly.re()), values(table.re())), kTolerance);
    EXPECT_LE(max_abs_diff(values(fly.im()), values(table.im())), kTolerance);
}

// A TransformSettings is the options checked and resolved once (the cutoff
// -1 made bw, the threads 0 made the cores, automatic decided): the objects
// of both directions made from it answer those settings and give the
// results of the objects made from the options, to the bit; its refusals
// speak the words of the caller that made it, in every field.
TEST(TransformSettings, ResolvedOnceForBothDirections)
{
    using sphercoef::TransformQueries;
    using sphercoef::TransformSettings;
    const int bw = 16, nn = 4 * bw * bw;
    const int cores = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                 sphercoef::max_threads);
    for (const Legendre asked : {Legendre::automatic, Legendre::tables, Legendre::on_the_fly}) {
        const TransformOptions options{.threads = 0, .legendre = asked, .memory_budget = 1 << 30};
        const TransformSettings settings(bw, options);
        EXPECT_EQ(settings.bandwidth(), bw);
        EXPECT_EQ(settings.cutoff(), bw);
        EXPECT_EQ(settings.threads(), cores);
        EXPECT_NE(settings.legendre(), Legendre::automatic);
        const TransformOptions resolved = settings.options();
        EXPECT_EQ(resolved.cutoff, bw);
        EXPECT_EQ(resolved.threads, cores);
        EXPECT_EQ(resolved.legendre, settings.legendre());
        EXPECT_EQ(resolved.memory_budget, std::size_t{1} << 30);
        ForwardTransform forward(settings);
        InverseTransform inverse(settings);
        const TransformQueries &forwardQueries = forward, &inverseQueries = inverse;
        for (const TransformQueries *object : {&forwardQueries, &inverseQueries}) {
            EXPECT_EQ(object->bandwidth(), bw);
            EXPECT_EQ(object->cutoff(), bw);
            EXPECT_EQ(object->threads(), cores);
            EXPECT_EQ(object->legendre(), settings.legendre());
            EXPECT_GT(object->bytes(), 0u);
        }
        const Grid a = reference::random_values(nn, 81), b = reference::random_values(nn, 82);
        const Coefficients once = forward.transform(a, b);
        const Coefficients each = ForwardTransform(bw, options).transform(a, b);
        EXPECT_TRUE(std::equal(once.re().begin(), once.re().end(), each.re().begin()));
        EXPECT_TRUE(std::equal(once.im().begin(), once.im().end(), each.im().begin()));
        Grid re(nn), im(nn), re2(nn), im2(nn);
        inverse.transform(once, re, im);
        InverseTransform(bw, options).transform(once, re2, im2);
        EXPECT_EQ(re, re2);
        EXPECT_EQ(im, im2);
    }
    const sphercoef::LegendreNames names = {"A", "T", "F", "S"};
    const auto refusal = [&](int bwAsked, const TransformOptions &options) {
        return thrown_message<std::invalid_argument>(
            [&] { TransformSettings(bwAsked, options, "Binding.make", names); });
    };
    EXPECT_EQ(refusal(0, {}), "Binding.make: bw must be at least 1 (got 0)");
    EXPECT_EQ(refusal(4, {.cutoff = 5}),
              "Binding.make: cutoff must be -1 (for bw) or lie in 0..bw = 0..4 (got 5)");
    EXPECT_EQ(refusal(4, {.threads = sphercoef::max_threads + 1}),
              "Binding.make: threads must be at most 1024 (got 1025)");
    EXPECT_EQ(refusal(4, {.legendre = static_cast<Legendre>(9)}),
              "Binding.make: legendre must be A, T, F or S (got 9)");
    EXPECT_NE(refusal(1401, {.legendre = Legendre::sampled, .memory_budget = SIZE_MAX})
                  .find("Binding.make: legendre = S needs bw <= 1400 (got 1401); take F"),
              std::string::npos);
}

// The forward and inverse objects of one (bw, cutoff) hold one table set
// between them, whatever made it, and it goes with its last owner; another
// cutoff has a set of its own; a set too large for the kit's ints is refused.
TEST(SharedTables, OneSetPerBandwidthAndCutoffFreedWithItsLastOwner)
{
    using sphercoef::detail::shared_tables;
    sphercoef::detail::ThreadPool pool(2);
    const int bw = 24;
    std::weak_ptr<const sphercoef::detail::EngineTables> set;
    {
        const ForwardTransform forward(bw, 10);
        const InverseTransform inverse(
            bw, TransformOptions{.cutoff = 10, .threads = 3, .legendre = Legendre::tables});
        const std::shared_ptr<const sphercoef::detail::EngineTables> held =
            shared_tables(bw, 10, pool);
        EXPECT_EQ(held.use_count(), 3);  // the two objects and this test
        EXPECT_EQ(held->cutoff(), 10);
        EXPECT_EQ(held->bandwidth(), bw);
        EXPECT_NE(shared_tables(bw, 11, pool), held);
        EXPECT_EQ(held->bytes(), sphercoef::detail::table_set_bytes(bw, 10));
        set = held;
    }
    EXPECT_TRUE(set.expired());
    // A set whose doubles an int cannot count is refused before it is made.
    EXPECT_EQ(thrown_message<std::invalid_argument>([&] { shared_tables(2400, 2400, pool); })
                  .substr(0, 48),
              "EngineTables: bw = 2400 is too large: the table ");
}

// Objects of one bandwidth made on several threads at once share a set or
// make their own, and all give the results of one made alone, to the bit
// (the thread sanitizer build checks the cache for races).
TEST(SharedTables, ObjectsMadeOnSeveralThreadsAtOnceGiveOneResult)
{
    const int bw = 20, nn = 4 * bw * bw;
    const Grid a = reference::random_values(nn, 81), b = reference::random_values(nn, 82);
    const Coefficients alone = ForwardTransform(bw).transform(a, b);
    Grid aloneSamples(nn), aloneIm(nn);
    InverseTransform(bw).transform(alone, aloneSamples, aloneIm);
    constexpr int kThreads = 4;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    std::vector<int> same(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            ForwardTransform forward(bw, TransformOptions{.legendre = Legendre::tables});
            InverseTransform inverse(bw, TransformOptions{.legendre = Legendre::tables});
            const Coefficients c = forward.transform(a, b);
            Grid re(nn), im(nn);
            inverse.transform(c, re, im);
            same[t] = std::equal(c.re().begin(), c.re().end(), alone.re().begin()) &&
                      std::equal(c.im().begin(), c.im().end(), alone.im().begin()) &&
                      re == aloneSamples && im == aloneIm;
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(same, std::vector<int>(kThreads, 1));
}

// Every argument check of the objects, with the message it must give.
TEST(TransformObjects, BadArgumentsThrowNamingThem)
{
    const int bw = 3, nn = 36, cc = 9;
    ForwardTransform forward(bw);
    InverseTransform inverse(bw);
    Convolution convolution(bw);
    const Grid grid(nn), shortGrid(nn - 1), longGrid(nn + 1);
    Grid out(nn), shortOut(nn - 1);
    const std::vector<double> coef(cc), shortCoef(cc - 1);
    std::vector<double> coefOut(cc), longCoefOut(cc + 1), emptyOut;
    const Coefficients otherBw(4), oneField(bw);
    const std::vector<std::complex<double>> complexGrid(nn);
    std::vector<std::complex<double>> complexOut(nn);
    // Two fields.
    const Grid grid2(2 * nn);
    Grid out2(2 * nn);
    const std::vector<double> coef2(2 * cc);
    std::vector<double> coef2Out(2 * cc);
    std::vector<std::complex<double>> complexOut2(2 * nn);

    const reference::BadCall calls[] = {
        {[] { ForwardTransform(0); }, "ForwardTransform: bw must be at least 1 (got 0)"},
        {[] { ForwardTransform(-5, 0); }, "ForwardTransform: bw must be at least 1 (got -5)"},
        {[] { ForwardTransform(4, -1); }, "ForwardTransform: cutoff must lie in 0..bw = 0..4 (got -1)"},
        {[] { ForwardTransform(4, 5); }, "ForwardTransform: cutoff must lie in 0..bw = 0..4 (got 5)"},
        {[] { ForwardTransform(1290, 0); }, "ForwardTransform: bw = 1290 is too large: the table block"},
        {[] { ForwardTransform(16384); }, "ForwardTransform: bw = 16384 is too large: the scratch"},
        {[] { ForwardTransform(4, 4, -1); }, "ForwardTransform: threads must not be negative (got -1)"},
        {[] { ForwardTransform(64, 64, 100000); }, "ForwardTransform: threads must be at most 1024 (got 100000)"},
        {[] { InverseTransform(0); }, "InverseTransform: bw must be at least 1 (got 0)"},
        {[] { InverseTransform(4, 2, -3); }, "InverseTransform: threads must not be negative (got -3)"},
        {[] { InverseTransform(4, 2, 1025); }, "InverseTransform: threads must be at most 1024 (got 1025)"},
        {[] { InverseTransform(2, 3); }, "InverseTransform: cutoff must lie in 0..bw = 0..2 (got 3)"},
        {[] { InverseTransform(2400); }, "InverseTransform: bw = 2400 is too large: the table block"},
        {[] { Convolution(-1); }, "Convolution: bw must be at least 1 (got -1)"},
        {[] { Convolution(3000); }, "Convolution: bw = 3000 is too large"},

        {[&] { forward.transform(shortGrid, grid, coefOut, coefOut); },
         "ForwardTransform::transform: gridRe has 35 values, expected (2bw)^2 = 36"},
        {[&] { forward.transform(grid, longGrid, coefOut, coefOut); },
         "ForwardTransform::transform: gridIm has 37 values, expected (2bw)^2 = 36"},
        {[&] { forward.transform(grid, grid, emptyOut, coefOut); },
         "ForwardTransform::transform: coefRe has 0 values, expected bw^2 = 9"},
        {[&] { forward.transform(grid, grid, coefOut, longCoefOut); },
         "ForwardTransform::transform: coefIm has 10 values, expected bw^2 = 9"},
        {[&] { (void)forward.transform(grid, shortGrid); },
         "ForwardTransform::transform: gridIm has 35 values"},
        {[&] { forward.transform_real(longGrid, coefOut, coefOut); },
         "ForwardTransform::transform_real: grid has 37 values, expected (2bw)^2 = 36"},
        {[&] { forward.transform_real(grid, longCoefOut, coefOut); },
         "ForwardTransform::transform_real: coefRe has 10 values"},
        {[&] { forward.transform_real(grid, coefOut, emptyOut); },
         "ForwardTransform::transform_real: coefIm has 0 values"},
        {[&] { (void)forward.transform_real(shortGrid); },
         "ForwardTransform::transform_real: grid has 35 values"},

        {[&] { forward.transform(std::span<const std::complex<double>>(complexGrid).first(nn - 1),
                                 coefOut, coefOut); },
         "ForwardTransform::transform: grid has 35 values, expected (2bw)^2 = 36"},
        {[&] { forward.transform(complexGrid, coefOut, longCoefOut); },
         "ForwardTransform::transform: coefIm has 10 values"},
        {[&] { inverse.transform(coef, coef, std::span(complexOut).first(nn - 1)); },
         "InverseTransform::transform: grid has 35 values, expected (2bw)^2 = 36"},
        {[&] { inverse.transform(shortCoef, coef, complexOut); },
         "InverseTransform::transform: coefRe has 8 values"},
        {[&] { inverse.transform(shortCoef, coef, out, out); },
         "InverseTransform::transform: coefRe has 8 values, expected bw^2 = 9"},
        {[&] { inverse.transform(coef, shortCoef, out, out); },
         "InverseTransform::transform: coefIm has 8 values"},
        {[&] { inverse.transform(coef, coef, shortOut, out); },
         "InverseTransform::transform: gridRe has 35 values, expected (2bw)^2 = 36"},
        {[&] { inverse.transform(coef, coef, out, shortOut); },
         "InverseTransform::transform: gridIm has 35 values"},
        {[&] { inverse.transform_real(shortCoef, coef, out); },
         "InverseTransform::transform_real: coefRe has 8 values"},
        {[&] { inverse.transform_real(coef, shortCoef, out); },
         "InverseTransform::transform_real: coefIm has 8 values"},
        {[&] { inverse.transform_real(coef, coef, shortOut); },
         "InverseTransform::transform_real: grid has 35 values"},
        {[&] { inverse.transform(otherBw, out, out); },
         "InverseTransform::transform: coef has bandwidth 4, expected bw = 3"},
        {[&] { inverse.transform_real(otherBw, out); },
         "InverseTransform::transform_real: coef has bandwidth 4, expected bw = 3"},

        {[&] { forward.transform(grid2, grid2, coefOut, coef2Out); },
         "ForwardTransform::transform: coefRe has 9 values, expected bw^2 = 9 per field for "
         "the k = 2 fields that gridRe holds"},
        {[&] { forward.transform(grid2, grid, coef2Out, coef2Out); },
         "ForwardTransform::transform: gridIm has 36 values, expected (2bw)^2 = 36 per field "
         "for the k = 2 fields that gridRe holds"},
        {[&] { forward.transform(grid2, std::span(grid2).first(nn + 1), coef2Out, coef2Out); },
         "ForwardTransform::transform: gridIm has 37 values, expected (2bw)^2 = 36 per field, "
         "for k >= 1 fields"},
        {[&] { forward.transform_real(grid2, coef2Out, coefOut); },
         "ForwardTransform::transform_real: coefIm has 9 values, expected bw^2 = 9 per field "
         "for the k = 2 fields"},
        {[&] { forward.transform(std::span<const std::complex<double>>(complexOut2), coefOut,
                                 coefOut); },
         "ForwardTransform::transform: coefRe has 9 values, expected bw^2 = 9 per field for "
         "the k = 2 fields that grid holds"},
        {[&] { (void)forward.transform(grid2, grid2); },
         "ForwardTransform::transform: gridRe has 72 values, expected (2bw)^2 = 36"},
        {[&] { (void)forward.transform_real(grid2); },
         "ForwardTransform::transform_real: grid has 72 values, expected (2bw)^2 = 36"},
        {[&] { inverse.transform(coef2, coef2, out, out2); },
         "InverseTransform::transform: gridRe has 36 values, expected (2bw)^2 = 36 per field "
         "for the k = 2 fields that coefRe holds"},
        {[&] { inverse.transform(coef, coef2, out, out); },
         "InverseTransform::transform: coefIm has 18 values, expected bw^2 = 9 per field for "
         "the k = 1 fields that coefRe holds"},
        {[&] { inverse.transform_real(coef2, coef2, out); },
         "InverseTransform::transform_real: grid has 36 values, expected (2bw)^2 = 36 per field "
         "for the k = 2 fields"},
        {[&] { inverse.transform(coef2, coef2, std::span(complexOut2).first(nn)); },
         "InverseTransform::transform: grid has 36 values, expected (2bw)^2 = 36 per field for "
         "the k = 2 fields"},
        {[&] { inverse.transform(oneField, out2, out2); },
         "InverseTransform::transform: gridRe has 72 values, expected (2bw)^2 = 36 per field "
         "for the k = 1 fields that coefRe holds"},

        {[&] { forward.transform(grid, grid, coefOut, coefOut); },
         "ForwardTransform::transform: coefRe and coefIm overlap"},
        {[&] { forward.transform(std::span<const double>(out), grid, std::span(out).first(cc),
                                 coefOut); },
         "ForwardTransform::transform: gridRe and coefRe overlap"},
        {[&] { forward.transform_real(out, coefOut, std::span(out).last(cc)); },
         "ForwardTransform::transform_real: grid and coefIm overlap"},
        {[&] { forward.transform(std::span<const std::complex<double>>(complexOut), coefOut,
                                 std::span(reinterpret_cast<double *>(complexOut.data()) + nn, cc)); },
         "ForwardTransform::transform: grid and coefIm overlap"},
        {[&] { inverse.transform(std::span<const double>(out).first(cc), coef, out,
                                 std::span(out2).first(nn)); },
         "InverseTransform::transform: coefRe and gridRe overlap"},
        {[&] { inverse.transform(coef, coef, out, out); },
         "InverseTransform::transform: gridRe and gridIm overlap"},
        {[&] { inverse.transform(coef,
                                 std::span(reinterpret_cast<const double *>(complexOut.data()) +
                                               2 * nn - cc, cc),
                                 complexOut); },
         "InverseTransform::transform: coefIm and grid overlap"},
        {[&] { inverse.transform_real(coef, std::span<const double>(out).last(cc), out); },
         "InverseTransform::transform_real: coefIm and grid overlap"},
        {[&] { inverse.transform(oneField, out, out); },
         "InverseTransform::transform: gridRe and gridIm overlap"},
        {[&] { convolution.convolve(out, grid, out); },
         "Convolution::convolve: signal and out overlap"},
        {[&] { convolution.convolve(grid, out, out); },
         "Convolution::convolve: filter and out overlap"},

        {[&] { convolution.convolve(shortGrid, grid, out); },
         "Convolution::convolve: signal has 35 values, expected (2bw)^2 = 36"},
        {[&] { convolution.convolve(grid, longGrid, out); },
         "Convolution::convolve: filter has 37 values"},
        {[&] { convolution.convolve(grid, grid, shortOut); },
         "Convolution::convolve: out has 35 values"},
    };
    reference::expect_invalid_arguments(calls);
    // Nothing was written by the calls that threw.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double x) { return x == 0; }));
    EXPECT_TRUE(std::all_of(coefOut.begin(), coefOut.end(), [](double x) { return x == 0; }));
    EXPECT_TRUE(std::all_of(complexOut.begin(), complexOut.end(),
                            [](std::complex<double> x) { return x == 0.0; }));
    EXPECT_TRUE(std::all_of(out2.begin(), out2.end(), [](double x) { return x == 0; }));
    EXPECT_TRUE(std::all_of(coef2Out.begin(), coef2Out.end(), [](double x) { return x == 0; }));
    EXPECT_TRUE(std::all_of(complexOut2.begin(), complexOut2.end(),
                            [](std::complex<double> x) { return x == 0.0; }));
}

// Outputs side by side in one array, and one array passed for two inputs,
// are not an overlap: they give the results of separate arrays to the bit.
TEST(TransformObjects, OutputsSideBySideAndSharedInputsAreTaken)
{
    const int bw = 5, nn = 4 * bw * bw, cc = bw * bw;
    ForwardTransform forward(bw);
    InverseTransform inverse(bw);
    auto joined = [](std::vector<double> a, const std::vector<double> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<double> grid = reference::random_values(nn, 11);
    const std::vector<double> coef = reference::random_values(cc, 12);
    std::vector<double> re(cc), im(cc), sideBySide(2 * cc);
    forward.transform(grid, grid, re, im);
    forward.transform(grid, grid, std::span(sideBySide).first(cc), std::span(sideBySide).last(cc));
    EXPECT_EQ(sideBySide, joined(re, im));

    std::vector<double> gridRe(nn), gridIm(nn), grids(2 * nn);
    inverse.transform(coef, coef, gridRe, gridIm);
    inverse.transform(coef, coef, std::span(grids).first(nn), std::span(grids).last(nn));
    EXPECT_EQ(grids, joined(gridRe, gridIm));
}

// Complex samples interleaved in one array (as NumPy holds them) give the
// results of the split form to the bit, whether or not the array has the
// alignment of the engine's plans (an array of std::complex<double> one
// double past an aligned address has not), at bandwidths whose rows go
// through one plan a block (up to 32; FFTW's in-place and out-of-place plans
// round differently at 18 and 24) and one whose rows go one at a time.
TEST(TransformObjects, InterleavedSamplesGiveTheSplitResultsToTheBit)
{
    for (int bw : {1, 2, 5, 16, 18, 24, 33})
        for (int threads : {1, 3})
            for (int shift : {0, 1}) {
                SCOPED_TRACE("bw " + std::to_string(bw) + ", threads " + std::to_string(threads) +
                             ", shift " + std::to_string(shift));
                const int nn = 4 * bw * bw;
                ForwardTransform forward(bw, bw, threads);
                InverseTransform inverse(bw, bw, threads);
                const Pair g{reference::random_values(nn, 61), reference::random_values(nn, 62)};
                std::vector<double> storage(2 * nn + 1);
                const std::span<std::complex<double>> grid(
                    reinterpret_cast<std::complex<double> *>(storage.data() + shift), nn);
                for (int i = 0; i < nn; ++i) grid[i] = {g.re[i], g.im[i]};

                const Coefficients split = forward.transform(g.re, g.im);
                Coefficients interleaved(bw);
                forward.transform(std::span<const std::complex<double>>(grid), interleaved.re(),
                                  interleaved.im());
                EXPECT_TRUE(std::ranges::equal(interleaved.re(), split.re()));
                EXPECT_TRUE(std::ranges::equal(interleaved.im(), split.im()));

                Pair back{Grid(nn), Grid(nn)};
                inverse.transform(split, back.re, back.im);
                inverse.transform(split.re(), split.im(), grid);
                for (int i = 0; i < nn; ++i) {
                    ASSERT_EQ(grid[i].real(), back.re[i]) << "sample " << i;
                    ASSERT_EQ(grid[i].imag(), back.im[i]) << "sample " << i;
                }
            }
}

// The calls of many fields: the sample forms, and one call of a form on
// fields that follow each other in every array (k (2bw)^2 samples, k bw^2
// coefficients).
enum class Form { split, real, interleaved };

Pair forward_call(ForwardTransform &forward, Form form, std::span<const double> re,
                  std::span<const double> im)
{
    const int bw = forward.bandwidth();
    const std::size_t fields = re.size() / (4 * bw * bw);
    Pair c{Grid(fields * bw * bw), Grid(fields * bw * bw)};
    switch (form) {
    case Form::split: forward.transform(re, im, c.re, c.im); break;
    case Form::real: forward.transform_real(re, c.re, c.im); break;
    case Form::interleaved: {
        std::vector<std::complex<double>> both(re.size());
        for (std::size_t i = 0; i < re.size(); ++i) both[i] = {re[i], im[i]};
        forward.transform(std::span<const std::complex<double>>(both), c.re, c.im);
        break;
    }
    }
    return c;
}

Pair inverse_call(InverseTransform &inverse, Form form, std::span<const double> re,
                  std::span<const double> im)
{
    const int bw = inverse.bandwidth();
    const std::size_t samples = re.size() / (bw * bw) * 4 * bw * bw;
    Pair g{Grid(samples), Grid(form == Form::real ? 0 : samples)};
    switch (form) {
    case Form::split: inverse.transform(re, im, g.re, g.im); break;
    case Form::real: inverse.transform_real(re, im, g.re); break;
    case Form::interleaved: {
        std::vector<std::complex<double>> both(samples);
        inverse.transform(re, im, std::span<std::complex<double>>(both));
        for (std::size_t i = 0; i < samples; ++i) {
            g.re[i] = both[i].real();
            g.im[i] = both[i].imag();
        }
        break;
    }
    }
    return g;
}

// call(re, im) on each field's part of the arrays (`per` values a field),
// the results one after another.
template <class Call>
Pair field_by_field(Call call, const Pair &in, std::size_t per)
{
    Pair out;
    for (std::size_t first = 0; first < in.re.size(); first += per) {
        const Pair one = call(std::span(in.re).subspan(first, per),
                              std::span(in.im).subspan(first, per));
        out.re.insert(out.re.end(), one.re.begin(), one.re.end());
        out.im.insert(out.im.end(), one.im.begin(), one.im.end());
    }
    return out;
}

// Whether a and b hold the same doubles, bit for bit.
bool same_bits(const Pair &a, const Pair &b)
{
    const auto same = [](const Grid &x, const Grid &y) {
        return std::ranges::equal(x, y, [](double u, double v) {
            return std::bit_cast<std::uint64_t>(u) == std::bit_cast<std::uint64_t>(v);
        });
    };
    return same(a.re, b.re) && same(a.im, b.im);
}

const char *legendre_name(Legendre legendre)
{
    switch (legendre) {
    case Legendre::automatic: return "automatic";
    case Legendre::tables: return "tables";
    case Legendre::on_the_fly: return "on the fly";
    case Legendre::sampled: return "sampled";
    }
    return "";
}

// k fields in one call give, field by field, the results of one call per
// field, to the bit: every sample form, both steps and directions, cutoffs
// that leave naive orders, odd and even bw (40 has blocks of rings whose
// functions start far below the double range; automatic takes the sampled
// tables there), 1, 3 and 8 threads, and k
// up to 9 (two groups of fields).  The batch object serves growing and
// shrinking k in turn; the single calls run on an object that never batched.
TEST(TransformObjects, ManyFieldsInOneCallGiveTheSingleCallsToTheBit)
{
    struct Case {
        int bw;
        int cutoff;
        Legendre legendre;
    };
    const Case cases[] = {
        {7, 7, Legendre::tables},  {7, 3, Legendre::tables},  {7, 7, Legendre::on_the_fly},
        {40, 40, Legendre::tables}, {40, 9, Legendre::tables}, {40, 40, Legendre::on_the_fly},
        {40, 9, Legendre::automatic},  // the sampled form of the table step
    };
    const Form forms[] = {Form::split, Form::real, Form::interleaved};
    for (const Case &c : cases)
        for (int threads : {1, 3, 8}) {
            const TransformOptions options{.cutoff = c.cutoff, .threads = threads, .legendre = c.legendre};
            ForwardTransform forward(c.bw, options), singleForward(c.bw, options);
            InverseTransform inverse(c.bw, options), singleInverse(c.bw, options);
            const std::size_t nn = 4 * c.bw * c.bw, cc = c.bw * c.bw;
            for (int k : {1, 2, 9, 3, 8, 1})
                for (Form form : forms) {
                    SCOPED_TRACE("bw " + std::to_string(c.bw) + ", cutoff " +
                                 std::to_string(c.cutoff) + ", " +
                                 legendre_name(c.legendre) +
                                 ", threads " + std::to_string(threads) + ", k " +
                                 std::to_string(k) + ", form " + std::to_string(int(form)));
                    const Pair samples{reference::random_values(k * nn, 70 + k),
                                       reference::random_values(k * nn, 80 + k)};
                    const Pair coef = forward_call(forward, form, samples.re, samples.im);
                    EXPECT_TRUE(same_bits(coef, field_by_field(
                                                    [&](auto re, auto im) {
                                                        return forward_call(singleForward, form,
                                                                            re, im);
                                                    },
                                                    samples, nn)));
                    const Pair back = inverse_call(inverse, form, coef.re, coef.im);
                    EXPECT_TRUE(same_bits(back, field_by_field(
                                                    [&](auto re, auto im) {
                                                        return inverse_call(singleInverse, form,
                                                                            re, im);
                                                    },
                                                    coef, cc)));
                }
        }
}

// The Fourier grids of a group of fields are made by the first call that
// needs them, kept, and counted in bytes(): 16 (2bw)^2 bytes a field beyond
// the first, up to a group of 8 (with workspaces that grow by less).
TEST(TransformObjects, TheGridsOfManyFieldsAreMadeWhenFirstNeededAndCounted)
{
    const int bw = 12, nn = 4 * bw * bw, cc = bw * bw;
    const std::size_t grid = 16 * static_cast<std::size_t>(nn);
    ForwardTransform forward(bw);
    InverseTransform inverse(bw, TransformOptions{.legendre = Legendre::on_the_fly});
    const std::size_t forwardOne = forward.bytes(), inverseOne = inverse.bytes();
    std::size_t held = 1;
    for (int k : {1, 3, 2, 12, 1}) {
        SCOPED_TRACE("k " + std::to_string(k));
        const Grid samples(k * nn, 1.0);
        std::vector<double> re(k * cc), im(k * cc);
        Grid out(k * nn);
        forward.transform_real(samples, re, im);
        inverse.transform_real(re, im, out);
        held = std::max(held, std::min<std::size_t>(k, 8));
        for (const auto &[bytes, one] : {std::pair{forward.bytes(), forwardOne},
                                         std::pair{inverse.bytes(), inverseOne}}) {
            EXPECT_GE(bytes, one + (held - 1) * grid);
            EXPECT_LT(bytes, one + held * grid);
        }
    }
}

// Moves leave the source empty: it reports bandwidth 0, refuses to
// transform, and is destroyed (and assigned to) safely.
template <class T, class Use>
void check_moves(const char *where, T make(), Use use)
{
    SCOPED_TRACE(where);
    T source = make();
    T target(std::move(source));
    EXPECT_EQ(source.bandwidth(), 0);
    if constexpr (std::is_base_of_v<sphercoef::TransformQueries, T>) {
        EXPECT_EQ(source.cutoff(), 0);
        EXPECT_EQ(source.threads(), 0);
        EXPECT_EQ(source.legendre(), Legendre::automatic);
        EXPECT_EQ(source.bytes(), 0u);
    }
    EXPECT_EQ(target.bandwidth(), 4);
    const std::string what = thrown_message<std::logic_error>([&] { use(source); });
    EXPECT_NE(what.find(std::string(where) + ": the object has been moved from"), std::string::npos)
        << what;
    EXPECT_NO_THROW(use(target));
    source = std::move(target);  // assigning to a moved-from object revives it
    EXPECT_EQ(source.bandwidth(), 4);
    EXPECT_NO_THROW(use(source));
    T other = make();
    other = std::move(source);  // releases other's own state
    EXPECT_NO_THROW(use(other));
}

TEST(TransformObjects, MovedFromObjectsAreSafe)
{
    const int nn = 64, cc = 16;
    Grid grid(nn), out(nn);
    std::vector<double> coef(cc), coefIm(cc);
    check_moves<ForwardTransform>(
        "ForwardTransform::transform", [] { return ForwardTransform(4); },
        [&](ForwardTransform &t) { t.transform(grid, grid, coef, coefIm); });
    check_moves<ForwardTransform>(
        "ForwardTransform::transform_real", [] { return ForwardTransform(4, 2); },
        [&](ForwardTransform &t) { (void)t.transform_real(grid); });
    check_moves<InverseTransform>(
        "InverseTransform::transform", [] { return InverseTransform(4); },
        [&](InverseTransform &t) { t.transform(coef, coefIm, out, grid); });
    check_moves<InverseTransform>(
        "InverseTransform::transform_real", [] { return InverseTransform(4, 0); },
        [&](InverseTransform &t) { t.transform_real(Coefficients(4), out); });
    check_moves<Convolution>(
        "Convolution::convolve", [] { return Convolution(4); },
        [&](Convolution &t) { t.convolve(grid, grid, out); });
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizers = true;
#else
constexpr bool kSanitizers = false;
#endif

// Lowers the soft limit of the address space to what the process uses now
// plus `extra` bytes, for its lifetime.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(long long extra)
    {
        getrlimit(RLIMIT_AS, &saved_);
        long pages = 0;
        if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(pages) * 4096 + static_cast<rlim_t>(extra);
        active_ = pages > 0 && setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }
    bool active() const { return active_; }

private:
    rlimit saved_{};
    bool active_ = false;
};

TEST(TransformObjects, FailedAllocationsThrowBadAlloc)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#else
    // The largest bw whose sizes fit the kit's ints: its objects need some
    // 17 GB.
    ASSERT_NO_THROW(sphercoef::detail::check_transform_sizes("test", 2343, 2343));
    AddressSpaceLimit limit(1LL << 30);
    ASSERT_TRUE(limit.active());
    EXPECT_THROW(ForwardTransform(2343), std::bad_alloc);
    EXPECT_THROW(InverseTransform(2343), std::bad_alloc);
    EXPECT_THROW(Convolution(2343), std::bad_alloc);
    EXPECT_THROW(Coefficients(40000), std::bad_alloc);
#endif
}

// Bandwidths whose sizes do not fit an int, the huge ones whose 64-bit sizes
// wrapped among them, are refused before anything is allocated: under an
// address space that holds none of their arrays every object throws
// invalid_argument naming bw, not bad_alloc.  (Coefficients of bw 2344 fit.)
TEST(TransformObjects, OversizeBandwidthsAreRefusedBeforeAllocating)
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    AddressSpaceLimit limit(256LL << 20);
    ASSERT_TRUE(limit.active());
#endif
    for (int bw : {1 << 30, 1500000000, INT_MAX, 46341, 2344}) {
        SCOPED_TRACE("bw " + std::to_string(bw));
        std::vector<std::function<void()>> makers = {
            [bw] { ForwardTransform t(bw); }, [bw] { ForwardTransform t(bw, 0, 1); },
            [bw] { InverseTransform t(bw, bw, 1); }, [bw] { Convolution t(bw); }};
        if (bw != 2344) makers.push_back([bw] { Coefficients c(bw); });
        for (const std::function<void()> &make : makers) {
            const std::string what = thrown_message<std::invalid_argument>(make);
            EXPECT_NE(what.find("bw = " + std::to_string(bw) + " is too large"), std::string::npos)
                << what;
        }
    }
}

// How a child process that calls make() under an address space of what it
// uses now plus `extra` bytes ends: 0 when make() returns, 1 on
// std::bad_alloc, 2 on another exception, 3 when the limit cannot be set,
// -n on signal n.
int outcome_under_limit(long long extra, const std::function<void()> &make)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const AddressSpaceLimit limit(extra);
        if (!limit.active()) _exit(3);
        try {
            make();
        } catch (const std::bad_alloc &) {
            _exit(1);
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return 3;
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// Under address-space limits from nothing to enough in steps of 32 KiB,
// making an object ends in std::bad_alloc or succeeds, never by a signal:
// FFTW's planner aborts the process when one of its allocations fails, so
// every object plans before its large arrays and with a margin.  A fresh
// process (ctest runs every test in its own) shows the planner's first
// plan, the largest; one that ran other tests may hold enough freed memory
// to make the objects with nothing to spare, and shows nothing.
TEST(TransformObjects, MemoryShortfallsThrowBadAllocAndNeverAbort)
{
    if (kSanitizers) GTEST_SKIP() << "the sanitizers reserve address space of their own";
    const int bw = 64;
    const std::pair<const char *, std::function<void()>> makers[] = {
        {"ForwardTransform", [] { ForwardTransform t(bw, bw, 1); }},
        {"InverseTransform", [] { InverseTransform t(bw, bw / 2, 1); }},
        {"Convolution", [] { Convolution t(bw); }},
        {"ZonalTransform", [] { sphercoef::ZonalTransform t(bw); }},
        {"TableSet", [] { const sphercoef::TableSet t = sphercoef::TableSet::forward(bw, bw); }},
        {"Plan", [] { const sphercoef::Plan p = sphercoef::Plan::inverse_grid(bw); }},
    };
    int shortfalls = 0;
    for (const auto &[name, make] : makers) {
        for (long long extra = 0;; extra += 32 << 10) {
            ASSERT_LT(extra, 64LL << 20) << name << " needs more than 64 MiB";
            const int outcome = outcome_under_limit(extra, make);
            ASSERT_TRUE(outcome == 0 || outcome == 1)
                << name << " with " << extra << " bytes to spare ended with " << outcome;
            if (outcome == 0) break;
            ++shortfalls;
        }
    }
    if (shortfalls == 0) GTEST_SKIP() << "this process had room for every object: run alone";
}

// What one thread computes with its own objects: it makes them (planning and
// building tables as it goes) and runs each transform.
std::vector<Grid> work(int bw, unsigned seed)
{
    const int nn = 4 * bw * bw;
    ForwardTransform forward(bw, bw / 2);
    InverseTransform inverse(bw, bw / 2);
    Convolution convolution(bw);
    const Grid a = reference::random_values(nn, seed), b = reference::random_values(nn, seed + 1);
    const Coefficients c = forward.transform(a, b);
    Grid re(nn), im(nn), conv(nn);
    inverse.transform(c, re, im);
    convolution.convolve(a, b, conv);
    return {{c.re().begin(), c.re().end()}, {c.im().begin(), c.im().end()}, re, im, conv};
}

TEST(TransformObjects, TwoThreadsAtOnceGiveTheSequentialResults)
{
    const int bws[2] = {24, 31};
    std::vector<Grid> sequential[2];
    for (int t = 0; t < 2; ++t) sequential[t] = work(bws[t], 60 + t);

    for (int round = 0; round < 4; ++round) {
        std::vector<Grid> concurrent[2];
        std::latch start(2);
        std::thread threads[2];
        for (int t = 0; t < 2; ++t)
            threads[t] = std::thread([&, t] {
                start.arrive_and_wait();
                concurrent[t] = work(bws[t], 60 + t);
            });
        for (std::thread &thread : threads) thread.join();
        for (int t = 0; t < 2; ++t) EXPECT_EQ(concurrent[t], sequential[t]) << "thread " << t;
    }
}

}  // namespace
