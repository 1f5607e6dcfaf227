// The engine behind the transform objects: it names the thread it cannot
// start; its transforms equal the kit's transforms run with tables of the
// functions themselves (which leaves only the engine's own rounding between
// them), give the same bits on any number of threads, and come closer than
// the kit to an independent long-double evaluation.
#include "engine/engine.hpp"
#include "engine/engine_tables.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FST_semi_memo.h"
#include "engine_runs.hpp"
#include "kit_transforms.hpp"
#include "reference.hpp"

namespace {

using kit::Grid;
using kit::Pair;
using engine_runs::Form;
using engine_runs::kSteps;
using engine_runs::relative_diff;
using engine_runs::step_name;
using reference::max_abs;
using reference::max_abs_diff;
using sphercoef::detail::ForwardEngine;
using sphercoef::detail::InverseEngine;
using sphercoef::detail::LegendreStep;

Pair engine_forward(ForwardEngine &engine, const Grid &re, const Grid &im, bool real)
{
    return engine_runs::forward(engine, re, im, real ? Form::real : Form::complex);
}

Pair engine_inverse(InverseEngine &engine, const Pair &coef, bool real)
{
    return engine_runs::inverse(engine, coef, real ? Form::real : Form::complex);
}

// While it lives, threads are started with a stack too large to map, so
// that starting one fails (with the restored default once it is gone).
class UnstartableThreads {
public:
    UnstartableThreads()
    {
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 46);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    UnstartableThreads(const UnstartableThreads &) = delete;
    UnstartableThreads &operator=(const UnstartableThreads &) = delete;
    ~UnstartableThreads()
    {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }

private:
    pthread_attr_t saved_;
};

// Threads are started as the first job that needs them asks for them: a
// pool or an engine that needs none makes and runs its jobs when no thread
// can start, and the job that needs one fails before it runs an item,
// naming the thread, the count and the reason, and leaves the pool usable.
// (Threads that pools gone have left parked are held by another pool
// meanwhile, so that every thread asked for has to start.)
TEST(Engines, NameTheThreadThatCannotStart)
{
    const int parked = sphercoef::detail::ThreadPool::parked_limit();
    sphercoef::detail::ThreadPool holder(parked + 1);
    holder.for_each(parked + 1, parked + 1, [](int, int) {});
    std::error_code failure;
    std::string reason;
    auto expect_failure = [&](const std::function<void()> &run, const std::string &message) {
        try {
            run();
            ADD_FAILURE() << "no exception, expected " << message;
        } catch (const std::system_error &e) {
            EXPECT_EQ(e.code(), failure);
            EXPECT_EQ(std::string(e.what()), message + reason);
        }
    };
    sphercoef::detail::ThreadPool pool(4, "Pool");
    std::atomic<int> runs{0};
    auto job = [&] { pool.for_each(4, 4, [&](int, int) { runs.fetch_add(1); }); };
    {
        const UnstartableThreads unstartable;
        try {
            std::thread([] {}).join();
        } catch (const std::system_error &e) {
            failure = e.code();
        }
        if (!failure)
            GTEST_SKIP() << "a thread with a stack of 64 TiB started: cannot make a thread start fail";
        reason = ": " + failure.message();

        const Grid re(4 * 8 * 8, 0.5), im(4 * 8 * 8, -0.25);
        ForwardEngine forward(8, 8, 1000);
        InverseEngine inverse(8, 4, 1000);
        EXPECT_EQ(forward.threads(), 1000);
        engine_inverse(inverse, engine_forward(forward, re, im, false), false);

        const LegendreStep otf = LegendreStep::on_the_fly;
        expect_failure([&] { ForwardEngine(256, 256, 3, otf); },
                       "ForwardTransform: cannot start thread 2 of 3");
        expect_failure([&] { InverseEngine(256, 256, 1000, otf); },
                       "InverseTransform: cannot start thread 2 of 1000");
        expect_failure(job, "Pool: cannot start thread 2 of 4");
        EXPECT_EQ(runs.load(), 0);
    }
    job();
    EXPECT_EQ(runs.load(), 4);
    EXPECT_EQ(pool.started(), 3);
}

// A thread that no team has taken holds no workspace: engines of 1024
// threads whose jobs all stay on the caller's thread hold as many bytes as
// engines of one.
TEST(Engines, HoldNoWorkspaceForThreadsNoTeamTook)
{
    const int bw = 16;
    const Grid re(4 * bw * bw, 0.5), im(4 * bw * bw, -0.25);
    for (LegendreStep step : kSteps) {
        SCOPED_TRACE(step_name(step));
        ForwardEngine forward(bw, bw, 1024, step), forwardAlone(bw, bw, 1, step);
        InverseEngine inverse(bw, bw, 1024, step), inverseAlone(bw, bw, 1, step);
        engine_inverse(inverse, engine_forward(forward, re, im, false), false);
        EXPECT_EQ(forward.bytes(), forwardAlone.bytes());
        EXPECT_EQ(inverse.bytes(), inverseAlone.bytes());
    }
}

using kit::Case;
using kit::cases;
using kit::name;

// The engine and the kit with recurrence tables compute the same sums from
// the same tables (up to the kit's P_0^0, 6e-16 relative) and the same
// weights, in other orders and with cosine transforms of its own against
// FFTW's: their outputs differ by the rounding of sums of up
// to 2bw terms, a few times 1e-16 times log(bw) of the largest value.
const double kSameSumsTolerance = 1e-14;
// The kit's inverse transform also takes the sines of odd orders at its
// 15-digit angles, off from the grid's by up to pi - pi' = 3.2e-15: its rows
// by the poles, where an odd order's values are small, change by a few
// times (pi - pi') of the largest value.
const double kSameSumsInverseTolerance =
    kSameSumsTolerance + 8 * static_cast<double>(reference::kPi - reference::kPiSamples);

TEST(ForwardEngine, EqualsTheKitWithTheSameTables)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(name(c));
        const int nn = 4 * c.bw * c.bw;
        ForwardEngine engine(c.bw, c.cutoff, 2);
        const Grid re = reference::random_values(nn, 71), im = reference::random_values(nn, 72);
        const Grid zeros(nn);
        const Pair complexKit = kit::forward(c.bw, c.cutoff, re, im, 0, kit::Tables::recurrence);
        EXPECT_LE(relative_diff(engine_forward(engine, re, im, false), complexKit),
                  kSameSumsTolerance);
        const Pair realKit = kit::forward(c.bw, c.cutoff, re, zeros, 1, kit::Tables::recurrence);
        EXPECT_LE(relative_diff(engine_forward(engine, re, zeros, true), realKit),
                  kSameSumsTolerance);
    }
}

TEST(InverseEngine, EqualsTheKitWithTheSameTables)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(name(c));
        InverseEngine engine(c.bw, c.cutoff, 2);
        const Pair coef{reference::random_values(c.bw * c.bw, 81),
                        reference::random_values(c.bw * c.bw, 82)};
        const Pair complexKit = kit::inverse(c.bw, c.cutoff, coef, 0, kit::Tables::recurrence);
        EXPECT_LE(relative_diff(engine_inverse(engine, coef, false), complexKit),
                  kSameSumsInverseTolerance);
        const Pair realKit = kit::inverse(c.bw, c.cutoff, coef, 1, kit::Tables::recurrence);
        const Pair real = engine_inverse(engine, coef, true);
        EXPECT_LE(max_abs_diff(real.re, realKit.re) / max_abs(realKit.re),
                  kSameSumsInverseTolerance);
    }
}

TEST(Engines, GiveTheSameBitsOnAnyNumberOfThreads)
{
    for (LegendreStep step : kSteps)
        for (int bw : {16, 33, 130})
            for (int cutoff : {bw, bw / 3}) {
                const int nn = 4 * bw * bw;
                const Grid re = reference::random_values(nn, 91),
                           im = reference::random_values(nn, 92);
                const Pair coef{reference::random_values(bw * bw, 93),
                                reference::random_values(bw * bw, 94)};
                ForwardEngine forward1(bw, cutoff, 1, step);
                InverseEngine inverse1(bw, cutoff, 1, step);
                const Pair f = engine_forward(forward1, re, im, false);
                const Pair fr = engine_forward(forward1, re, im, true);
                const Pair g = engine_inverse(inverse1, coef, false);
                const Pair gr = engine_inverse(inverse1, coef, true);
                for (int threads : {2, 3, 8}) {
                    SCOPED_TRACE(step_name(step) + ", bw " + std::to_string(bw) + " cutoff " +
                                 std::to_string(cutoff) + ", " + std::to_string(threads) +
                                 " threads");
                    ForwardEngine forward(bw, cutoff, threads, step);
                    InverseEngine inverse(bw, cutoff, threads, step);
                    EXPECT_EQ(forward.threads(), threads);
                    const Pair ft = engine_forward(forward, re, im, false);
                    const Pair frt = engine_forward(forward, re, im, true);
                    const Pair gt = engine_inverse(inverse, coef, false);
                    const Pair grt = engine_inverse(inverse, coef, true);
                    EXPECT_TRUE(ft.re == f.re && ft.im == f.im);
                    EXPECT_TRUE(frt.re == fr.re && frt.im == fr.im);
                    EXPECT_TRUE(gt.re == g.re && gt.im == g.im);
                    EXPECT_EQ(grt.re, gr.re);
                }
            }
}

// Random coefficients and the samples of their function at the exact grid
// colatitudes (2j+1) pi/(4bw), in long double.
struct KnownFunction {
    Pair coef;
    Pair samples;

    KnownFunction(int bw, unsigned seed)
        : coef{reference::random_values(bw * bw, seed), reference::random_values(bw * bw, seed + 1)}
    {
        const int n = 2 * bw;
        samples = {Grid(n * n), Grid(n * n)};
        std::vector<std::complex<long double>> roots(n), rows(2 * bw - 1);
        for (int k = 0; k < n; ++k) roots[k] = std::polar(1.0L, 2 * reference::kPi * k / n);
        const long double norm = 1 / std::sqrt(2 * reference::kPi);
        for (int j = 0; j < n; ++j) {
            const long double theta = (2 * j + 1) * reference::kPi / (4 * bw);
            for (int m = 0; m < bw; ++m) {
                const std::vector<long double> p = reference::plm_column(m, bw - 1, theta);
                for (int sign : {1, -1}) {
                    if (sign < 0 && m == 0) break;
                    std::complex<long double> sum = 0;
                    for (int l = m; l < bw; ++l) {
                        const int i = kordindex(sign * m, l, bw);
                        sum += std::complex<long double>(coef.re[i], coef.im[i]) * p[l - m];
                    }
                    const long double s = sign < 0 && m % 2 == 1 ? -norm : norm;
                    rows[sign * m + bw - 1] = s * sum;
                }
            }
            for (int k = 0; k < n; ++k) {
                std::complex<long double> f = 0;
                for (int m = 1 - bw; m < bw; ++m) f += rows[m + bw - 1] * roots[(m * k % n + n) % n];
                samples.re[j * n + k] = static_cast<double>(f.real());
                samples.im[j * n + k] = static_cast<double>(f.imag());
            }
        }
    }
};

TEST(Engines, AreAtLeastAsAccurateAsTheKit)
{
    for (int bw : {16, 33, 64}) {
        const KnownFunction f(bw, 100 + bw);
        const double kitForward = relative_diff(
            kit::forward(bw, bw, f.samples.re, f.samples.im, 0), f.coef);
        const double kitInverse = relative_diff(kit::inverse(bw, bw, f.coef, 0), f.samples);
        for (LegendreStep step : kSteps) {
            SCOPED_TRACE(step_name(step) + ", bw " + std::to_string(bw));
            ForwardEngine forward(bw, bw, 1, step);
            const double engineForward =
                relative_diff(engine_forward(forward, f.samples.re, f.samples.im, false), f.coef);
            EXPECT_LT(engineForward, kitForward);
            EXPECT_LE(engineForward, 2e-14);

            InverseEngine inverse(bw, bw, 1, step);
            const double engineInverse =
                relative_diff(engine_inverse(inverse, f.coef, false), f.samples);
            EXPECT_LT(engineInverse, kitInverse);
            EXPECT_LE(engineInverse, 2e-14);
        }
    }
}

// --- Non-finite inputs ---

// A NaN or an infinity among the inputs of a transform: in sample (ring a,
// longitude b) of the forward transform or coefficient (degree a, order b)
// of the inverse, in its real or imaginary part, of real or complex samples.
struct NonFiniteCase {
    const char *where;
    int bw;
    bool forward;
    bool real;
    int a, b;
    bool imaginary;
    double value;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// At bw 200 the step on the fly skips the polar rings in the lowest degrees
// of the orders from about 64 on; at bw 16 it skips none, and the
// samples where cos(3 phi) vanishes (64 of 1024) do not depend on c(5, 3).
const NonFiniteCase kNonFiniteCases[] = {
    {"polar ring", 200, true, false, 3, 5, false, kNaN},
    {"polar ring", 200, true, true, 3, 5, false, kNaN},
    {"ring by the south pole", 200, true, false, 398, 0, true, kInf},
    {"ring by the south pole", 200, true, true, 399, 101, false, -kInf},
    {"ring by the equator", 16, true, false, 15, 8, true, kNaN},
    {"ring by the equator", 16, true, true, 16, 5, false, kNaN},
    {"order 120", 200, false, false, 150, 120, false, kNaN},
    {"order -120", 200, false, false, 199, -120, true, kInf},
    {"order 120", 200, false, true, 120, 120, true, kNaN},
    {"order 3", 16, false, true, 5, 3, false, kNaN},
    {"order 0", 16, false, true, 5, 0, false, kInf},
    {"order 0", 16, false, false, 0, 0, true, kNaN},
    {"order 0, imaginary part, never read", 200, false, true, 5, 0, true, kNaN},
    {"order -120, never read", 200, false, true, 150, -120, false, kNaN},
};

// Whether a term of order m at longitude k carries a value of its part
// `from` into part `to` (0 real, 1 imaginary): through e^(+-i m phi_k),
// phi_k = 2 pi k/(2bw), within a part by cos(m phi_k), across by
// sin(m phi_k), unless that is zero.
bool reaches(int bw, int m, int k, int from, int to)
{
    const long long mk = static_cast<long long>(std::abs(m)) * k;
    return from == to ? 2 * mk % (2 * bw) != bw : mk % bw != 0;
}

// What a case's outputs may and must be, one entry an output (coefficients:
// real parts, then imaginary ones, kit layout; samples: the same, j 2bw + k):
// `depends`, those whose value depends on the non-finite input (the
// functions lambda_l^m and the weights vanish at no ring), each of which
// must come out non-finite; `reached`, those it may reach at all: all
// coefficients but the imaginary parts of order 0 of real samples, which are
// zero; every sample, or none where the real inverse does not read it.
struct NonFiniteReach {
    std::vector<bool> depends, reached;

    explicit NonFiniteReach(const NonFiniteCase &c)
    {
        const int bw = c.bw, n = 2 * bw, from = c.imaginary ? 1 : 0;
        if (c.forward) {
            depends.resize(2 * bw * bw);
            reached.resize(2 * bw * bw);
            for (int part = 0; part < 2; ++part)
                for (int m = 1 - bw; m < bw; ++m)
                    for (int l = std::abs(m); l < bw; ++l) {
                        const int i = part * bw * bw + kordindex(m, l, bw);
                        depends[i] = reaches(bw, m, c.b, from, part);
                        reached[i] = !(c.real && m == 0 && part == 1);
                    }
            return;
        }
        const int m = c.b;
        const bool read = !c.real || m > 0 || (m == 0 && !c.imaginary);
        for (int part = 0; part < (c.real ? 1 : 2); ++part)
            for (int i = 0; i < n * n; ++i) {
                depends.push_back(read && reaches(bw, m, i % n, from, part));
                reached.push_back(read);
            }
    }
};

// Which values of re, then im, are NaN or infinite.
std::vector<bool> non_finite(const Pair &values)
{
    std::vector<bool> flags;
    for (const Grid *part : {&values.re, &values.im})
        for (double x : *part) flags.push_back(!std::isfinite(x));
    return flags;
}

// The outputs of a case's transform with one engine pair.
std::vector<bool> non_finite_outputs(const NonFiniteCase &c, ForwardEngine &forward,
                                     InverseEngine &inverse)
{
    const int bw = c.bw, n = 2 * bw;
    if (c.forward) {
        Grid re = reference::random_values(n * n, 61), im = reference::random_values(n * n, 62);
        (c.imaginary ? im : re)[c.a * n + c.b] = c.value;
        return non_finite(engine_forward(forward, re, im, c.real));
    }
    Pair coef{reference::random_values(bw * bw, 63), reference::random_values(bw * bw, 64)};
    (c.imaginary ? coef.im : coef.re)[kordindex(c.b, c.a, bw)] = c.value;
    return non_finite(engine_inverse(inverse, coef, c.real));
}

// The engines of every Legendre step at one bw: tables with every order
// seminaive and with the upper half naive, sampled, on the fly.
struct StepEngines {
    std::string name;
    ForwardEngine forward;
    InverseEngine inverse;

    StepEngines(std::string stepName, int bw, int cutoff, LegendreStep step)
        : name(std::move(stepName)), forward(bw, cutoff, 1, step), inverse(bw, cutoff, 1, step)
    {
    }
};

std::vector<std::unique_ptr<StepEngines>> every_step(int bw)
{
    std::vector<std::unique_ptr<StepEngines>> all;
    all.push_back(std::make_unique<StepEngines>("tables", bw, bw, LegendreStep::tables));
    all.push_back(
        std::make_unique<StepEngines>("tables, cutoff bw/2", bw, bw / 2, LegendreStep::tables));
    all.push_back(std::make_unique<StepEngines>("sampled", bw, bw, LegendreStep::sampled));
    all.push_back(std::make_unique<StepEngines>("on the fly", bw, bw, LegendreStep::on_the_fly));
    return all;
}

std::size_t count_where(const std::vector<bool> &a, const std::vector<bool> &b, bool valueA,
                        bool valueB)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) count += a[i] == valueA && b[i] == valueB;
    return count;
}

// A NaN or an infinity among the inputs makes the same outputs non-finite
// whichever step runs: every output that depends on it, and none that it
// cannot reach.
TEST(Engines, ANonFiniteInputReachesTheSameOutputsWithEveryStep)
{
    for (int bw : {16, 200}) {
        const auto steps = every_step(bw);
        for (const NonFiniteCase &c : kNonFiniteCases) {
            if (c.bw != bw) continue;
            const NonFiniteReach reach(c);
            std::vector<bool> first;
            for (const auto &step : steps) {
                SCOPED_TRACE(std::string(c.forward ? "forward" : "inverse") + ", " +
                             (c.real ? "real" : "complex") + ", bw " + std::to_string(bw) +
                             ", " + c.where + ", " + std::to_string(c.value) + ", " + step->name);
                const std::vector<bool> flags = non_finite_outputs(c, step->forward, step->inverse);
                EXPECT_EQ(count_where(reach.depends, flags, true, false), 0u)
                    << "outputs that depend on it left finite";
                EXPECT_EQ(count_where(reach.reached, flags, false, true), 0u)
                    << "outputs it cannot reach made non-finite";
                if (first.empty()) first = flags;
                EXPECT_EQ(count_where(first, flags, true, false) +
                              count_where(first, flags, false, true),
                          0u)
                    << "outputs other than with " << steps.front()->name;
            }
        }
    }
}

// A table set of some orders holds those orders' tables, the same to the bit
// as the whole set's, and no others: its bytes are theirs alone, and the
// sets of complementary orders add up to the whole set.
TEST(EngineTables, OfSomeOrdersHoldTheirTablesAlone)
{
    const int bw = 33, cutoff = 20;
    sphercoef::detail::ThreadPool pool(2);
    const sphercoef::detail::EngineTables whole(bw, cutoff, pool);
    const std::vector<int> even{0, 2, 4, 18, 20, 22, 32}, odd{1, 3, 5, 19, 21, 23, 31};
    std::vector<int> rest;
    for (int m = 0; m < bw; ++m)
        if (std::find(even.begin(), even.end(), m) == even.end() &&
            std::find(odd.begin(), odd.end(), m) == odd.end())
            rest.push_back(m);
    std::size_t bytes = 0;
    const std::vector<int> *const sets[] = {&even, &odd, &rest};
    for (const std::vector<int> *orders : sets) {
        const sphercoef::detail::EngineTables some(bw, cutoff, *orders, pool);
        bytes += some.bytes();
        for (int m = 0; m < bw; ++m) {
            const bool held = std::find(orders->begin(), orders->end(), m) != orders->end();
            if (!held) {
                EXPECT_EQ(some.table(m), nullptr) << "order " << m;
                continue;
            }
            const std::size_t doubles =
                m < cutoff ? static_cast<std::size_t>(TableSize(m, bw))
                           : static_cast<std::size_t>(bw - m) * 2 * bw;
            EXPECT_TRUE(std::equal(some.table(m), some.table(m) + doubles, whole.table(m)))
                << "order " << m;
        }
    }
    EXPECT_EQ(bytes, whole.bytes());
}

}  // namespace
