// bench_peers --small: the engine at small bandwidths (16..256 by default)
// against libsharp, in one process, interleaved, medians:
// - where the time of a transform goes, on one thread and on eight: the
//   longitude step alone, the cosine-pair DFTs alone and the Legendre step
//   alone of each form (cosine-series tables, sampled tables, on the fly),
//   on the engine's own pieces;
// - the whole transforms of each Legendre step (cosine-series tables,
//   sampled tables, on the fly), each raced with libsharp alone, on one
//   thread and on eight, ratios to libsharp's time in the same race, and
//   the step `automatic` takes there, each step's error against the known
//   values (common/known_function.hpp) and the row's verdict (OK when the
//   three are within what bw is expected to reach, SUSPECT otherwise).
// The phases time pieces on random data, which have no result to check.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/job_costs.hpp"
#include "kernels/fused_dots.hpp"
#include "known_function.hpp"
#include "modes.hpp"
#include "options.hpp"
#include "race.hpp"
#include "sharp.hpp"
#include "verdict.hpp"

namespace bench {
namespace {

using namespace sphercoef::detail;

constexpr double kBudget = 2000.0;  // ms per race
constexpr LegendreStep kSteps[] = {LegendreStep::tables, LegendreStep::sampled,
                                   LegendreStep::on_the_fly};

std::vector<double> race(std::vector<std::function<void()>> runs)
{
    return bench::race_medians(std::move(runs), kBudget);
}

// The Fourier grid, weights and coefficients of one bandwidth, random, and
// per thread a workspace big enough for every step and for the longitude
// step's blocks.
struct Pieces {
    int bw;
    std::vector<double> fourier, weights, re, im;
    std::vector<sphercoef::Buffer> workspace;

    Pieces(int b, int threads)
        : bw(b), fourier(8 * std::size_t(b) * b), weights(4 * b), re(std::size_t(b) * b),
          im(re.size()),
          workspace(workspaces(threads, std::max(64 * std::int64_t{b} + 4096,
                                                 LongitudeDfts::workspace_doubles(b))))
    {
        std::mt19937_64 random(b);
        std::uniform_real_distribution<double> u(-1, 1);
        for (std::vector<double> *v : {&fourier, &weights, &re, &im})
            for (double &x : *v) x = u(random);
    }
};

// The three Legendre steps of one direction.
template <class Tables, class Sampled, class OnTheFly>
struct StepSet {
    Tables tables;
    Sampled sampled;
    OnTheFly onTheFly;

    StepSet(int bw, ThreadPool &pool, const LongitudeDfts &dfts)
        : tables(bw, bw, pool, dfts), sampled(bw, bw, pool), onTheFly(bw, bw, pool)
    {
    }
};

// Order m of `step` of either direction on the pieces' arrays, with the
// workspace of `thread`.
template <class Step>
void run_order(const Step &step, int m, int thread, Pieces &p)
{
    double *ws = p.workspace[thread].data();
    double *fourier = p.fourier.data();
    if constexpr (requires { step.analyse(m, OrderVectors<double>(), p.weights.data(), ws); }) {
        const OrderVectors<double> order(p.bw, m, true, 1, &fourier, p.re.data(), p.im.data());
        step.analyse(m, order, p.weights.data(), ws);
    } else {
        const OrderVectors<const double> order(p.bw, m, true, 1, &fourier, p.re.data(),
                                               p.im.data());
        step.synthesize(m, order, ws);
    }
}

// Every order of each step of `steps` on all of the pool's threads, one run
// each.
template <class Set>
void add_step_runs(const Set &steps, Pieces &p, ThreadPool &pool,
                   std::vector<std::function<void()>> &runs)
{
    const auto all_orders = [&p, &pool](const auto &step) {
        return [&p, &pool, &step] {
            pool.for_each(p.bw, pool.size(),
                          [&](int m, int thread) { run_order(step, m, thread, p); });
        };
    };
    runs.push_back(all_orders(steps.tables));
    runs.push_back(all_orders(steps.sampled));
    runs.push_back(all_orders(steps.onTheFly));
}

void print_phase_row(int bw, int threads, bool forward, const std::vector<double> &t)
{
    std::printf("%5d %2d %-8s %10.4f %10.4f %10.4f %10.4f %10.4f\n", bw, threads,
                forward ? "forward" : "inverse", t[0], t[1], t[2], t[3], t[4]);
}

// The phases of one direction on `threads` threads (every member of the
// pool takes items): longitude step, cosine pairs, Legendre steps.
void print_phases(int bw, int threads, bool forward)
{
    Pieces p(bw, threads);
    ThreadPool pool(threads);
    const LongitudeDfts dfts(bw, forward);
    const KnownFunction &f = known_function(bw);
    std::vector<double> gridRe(f.gridRe), gridIm(f.gridIm);
    std::vector<std::function<void()>> runs;
    runs.push_back([&] {
        pool.for_each(dfts.blocks(), threads, [&](int b, int thread) {
            double *ws = p.workspace[thread].data();
            if (forward)
                dfts.analyse_block(b, {SampleForm::split, gridRe.data(), gridIm.data()},
                                   p.fourier.data(), ws);
            else
                dfts.synthesize_block(b, p.fourier.data(),
                                      {SampleForm::split, gridRe.data(), gridIm.data()}, ws);
        });
    });
    const PairCosineTransforms cosines(bw, dfts);
    runs.push_back([&] {
        pool.for_each(bw, threads, [&](int m, int thread) {
            double *ws = p.workspace[thread].data();
            double *fourier = p.fourier.data();
            OrderVectors<double> order(bw, m, true, 1, &fourier, p.re.data(), p.im.data());
            double *even[4], *odd[4];
            for (int v = 0; v < order.count; ++v) {
                even[v] = ws + 8 * bw + v * sphercoef::detail::even(bw);
                odd[v] = even[v] + (bw + 1) / 2;
            }
            for (int v = 0; v < order.count; v += 2) {
                if (forward)
                    cosines.analyse_pair(order.row + v, p.weights.data(), order.sign + v,
                                         even + v, odd + v, ws);
                else
                    cosines.synthesize_pair(even + v, odd + v, bw, order.row + v, ws);
            }
        });
    });
    if (forward) {
        const StepSet<TableAnalysis, SampledAnalysis, OnTheFlyAnalysis> steps(bw, pool, dfts);
        add_step_runs(steps, p, pool, runs);
        print_phase_row(bw, threads, forward, race(runs));
    } else {
        const StepSet<TableSynthesis, SampledSynthesis, OnTheFlySynthesis> steps(bw, pool, dfts);
        add_step_runs(steps, p, pool, runs);
        print_phase_row(bw, threads, forward, race(runs));
    }
}

const char *step_name(LegendreStep s)
{
    return s == LegendreStep::tables ? "cosine" : s == LegendreStep::sampled ? "sampled" : "otf";
}

// The whole transforms of every step on `threads` threads, each in a race
// of its own with libsharp (so that each runs in the steady state of one
// object: its tables stay in the caches as far as they fit beside
// libsharp's data).
void print_transforms(const KnownFunction &f, int threads, bool forward)
{
    const int bw = f.bw;
    Sharp sharp(bw);
    sharp.mapRe = f.gridRe;
    sharp.mapIm = f.gridIm;
    sharp.set_coefficients([&](int m, int l) { return f.coefficient(m, l); });
    std::vector<double> re(4 * std::size_t(bw) * bw), im(re.size());
    const std::function<void()> peer = bench::on_omp_threads(threads, [&] {
        if (forward)
            sharp.analyse();
        else
            sharp.synthesize();
    });
    std::printf("%5d %2d %-8s", bw, threads, forward ? "forward" : "inverse");
    double sharpMs = 0;
    std::vector<double> errors;
    for (LegendreStep s : kSteps) {
        std::vector<double> t;
        if (forward) {
            ForwardEngine e(bw, bw, threads, s);
            const auto run = [&] {
                e.transform(f.gridRe.data(), f.gridIm.data(), re.data(), im.data());
            };
            t = race({run, peer});
            run();
            errors.push_back(bench::coefficient_error(f, bench::kit_layout(re, im, bw)));
        } else {
            InverseEngine e(bw, bw, threads, s);
            const auto run = [&] {
                e.transform(f.coefRe.data(), f.coefIm.data(), re.data(), im.data());
            };
            t = race({run, peer});
            run();
            errors.push_back(bench::grid_error(f, re, im));
        }
        std::printf(" %9.4f %5.2f", t[0], t[0] / t[1]);
        sharpMs += t[1] / 3;
    }
    const LegendreStep automatic =
        engine_step(sphercoef::TransformSettings(bw, {bw, threads, sphercoef::Legendre::automatic, 0})
                        .legendre());
    std::printf(" %9.4f  %-9s", sharpMs, step_name(automatic));
    for (double e : errors) std::printf(" %9.2e", e);
    std::printf("  %s\n", verdict({errors[0], errors[1], errors[2]}, bw));
    std::fflush(stdout);
}

}  // namespace

void race_small(const std::vector<int> &bws)
{
    omp_set_num_threads(1);
    std::printf("Phases of one transform, medians in ms: the longitude step, the cosine-pair "
                "DFTs alone, the Legendre step of each form (cosine: the cosine pairs and the "
                "fused dots), each on all of the threads\n");
    std::printf("%5s %2s %-8s %10s %10s %10s %10s %10s\n", "bw", "th", "", "longitude",
                "cos pairs", "cosine", "sampled", "otf");
    for (int bw : bws)
        for (int threads : {1, 8})
            for (bool forward : {true, false}) print_phases(bw, threads, forward);
    std::printf("\nWhole transforms, medians in ms, each step in a race of its own with "
                "libsharp; ratio = time / libsharp's in that race; libsharp: the mean of its "
                "three medians; err: each step's largest error against the known values over "
                "the largest of them\n");
    std::printf("%5s %2s %-8s %9s %5s %9s %5s %9s %5s %9s  %-9s %9s %9s %9s  %s\n", "bw", "th",
                "", "cosine", "ratio", "sampled", "ratio", "otf", "ratio", "libsharp",
                "automatic", "err cos", "err samp", "err otf", "verdict");
    for (int bw : bws) {
        const KnownFunction &f = known_function(bw);
        for (int threads : {1, 8})
            for (bool forward : {true, false}) print_transforms(f, threads, forward);
    }
}

}  // namespace bench
