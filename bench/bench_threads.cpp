// The transform objects on 1, 2 and 8 threads and on one per core
// (threads = 0), forward and inverse, at bw 16 ... 256, called back to back
// and 1 ms apart (as a program that does other work between transforms: the
// objects' workers are asleep when a call comes).  Each call is timed on its
// own (manual time); the pause is not timed.  Run with repetitions and look
// at the medians, e.g.
//     bench_threads --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Only the public interface is used, so the program also builds against an
// older library.
#include <chrono>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <sphercoef/transforms.hpp>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<double> values(int n)
{
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) v[i] = (i % 7) * 0.25 - 0.75;
    return v;
}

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
    const std::vector<double> re = values(4 * bw * bw), im = values(4 * bw * bw);
    std::vector<double> coefRe(bw * bw), coefIm(bw * bw);
    time_calls(state, static_cast<int>(state.range(2)), [&] {
        forward.transform(re, im, coefRe, coefIm);
        benchmark::DoNotOptimize(coefRe.data());
    });
    state.SetItemsProcessed(state.iterations() * 4 * bw * bw);
}

void BM_Inverse(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    sphercoef::InverseTransform inverse(bw, bw, static_cast<int>(state.range(1)));
    const std::vector<double> re = values(bw * bw), im = values(bw * bw);
    std::vector<double> gridRe(4 * bw * bw), gridIm(4 * bw * bw);
    time_calls(state, static_cast<int>(state.range(2)), [&] {
        inverse.transform(re, im, gridRe, gridIm);
        benchmark::DoNotOptimize(gridRe.data());
    });
    state.SetItemsProcessed(state.iterations() * 4 * bw * bw);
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

int main(int argc, char **argv)
{
    for (int bw : {16, 32, 64, 128, 256})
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
