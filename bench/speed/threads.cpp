// bench_speed --threads: the transform objects on 1, 2 and 8 threads and
// on one per core (threads = 0), forward and inverse, at bw 16 ... 256 by
// default, called back to back and 1 ms apart (as a program that does other
// work between transforms: the objects' workers are asleep when a call
// comes).  Each call is timed on its own (manual time); the pause is not
// timed.  Run with repetitions and look at the medians, e.g.
//     bench_speed --threads --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Every run transforms the known function of bw and is checked against it.
// Only the public interface is used.
#include <chrono>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "known_function.hpp"
#include "google_benchmark.hpp"
#include "modes.hpp"
#include <sphercoef/transforms.hpp>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Times call() once per iteration, after a pause of `pauseMicroseconds`
// (not timed) when it is positive.
template <class Call>
void time_calls(benchmark::State &state, int pauseMicroseconds, Call call)
{
    for (auto _ : state) {
        if (pauseMicroseconds > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds));
        const Clock::time_point start = Clock::now();
        call();
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count());
    }
}

// Arguments: bw, threads, pause in microseconds.
void BM_Forward(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    sphercoef::ForwardTransform forward(bw, bw, static_cast<int>(state.range(1)));
    const KnownFunction &known = known_function(bw);
    std::vector<double> coefRe(bw * bw), coefIm(bw * bw);
    time_calls(state, static_cast<int>(state.range(2)), [&] {
        forward.transform(known.gridRe, known.gridIm, coefRe, coefIm);
        benchmark::DoNotOptimize(coefRe.data());
    });
    state.SetItemsProcessed(state.iterations() * 4 * bw * bw);
    label_verdict(state, coefficient_error(known, kit_layout(coefRe, coefIm, bw)), bw);
}

void BM_Inverse(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    sphercoef::InverseTransform inverse(bw, bw, static_cast<int>(state.range(1)));
    const KnownFunction &known = known_function(bw);
    std::vector<double> gridRe(4 * bw * bw), gridIm(4 * bw * bw);
    time_calls(state, static_cast<int>(state.range(2)), [&] {
        inverse.transform(known.coefRe, known.coefIm, gridRe, gridIm);
        benchmark::DoNotOptimize(gridRe.data());
    });
    state.SetItemsProcessed(state.iterations() * 4 * bw * bw);
    label_verdict(state, grid_error(known, gridRe, gridIm), bw);
}

// Iterations of a benchmark with pauses: about a third of a second of pauses
// (set by the pauses, not by the short calls timed).
constexpr int kPausedIterations = 300;

struct Direction {
    const char *name;
    void (*function)(benchmark::State &);
};
constexpr Direction kDirections[] = {{"BM_Forward", BM_Forward}, {"BM_Inverse", BM_Inverse}};

}  // namespace

void add_threads(const Bandwidths &bws)
{
    for (int bw : bws.value_or(std::vector<int>{16, 32, 64, 128, 256}))
        for (int threads : {1, 2, 8, 0})
            for (int pause : {0, 1000})
                for (const Direction &direction : kDirections) {
                    benchmark::internal::Benchmark *b =
                        benchmark::RegisterBenchmark(direction.name, direction.function)
                            ->ArgNames({"bw", "threads", "pause_us"})
                            ->Args({bw, threads, pause})
                            ->UseManualTime()
                            ->Unit(benchmark::kMicrosecond);
                    if (pause > 0) b->Iterations(kPausedIterations);
                }
}

}  // namespace bench
