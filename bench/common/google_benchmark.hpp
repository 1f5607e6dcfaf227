// What the Google Benchmark programs share: the verdict of a run as its
// label (the check of the timed call's result, after the timing), and the
// run of the benchmarks registered.
#ifndef SPHERCOEF_BENCH_COMMON_GOOGLE_BENCHMARK_HPP
#define SPHERCOEF_BENCH_COMMON_GOOGLE_BENCHMARK_HPP

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "arguments.hpp"
#include "verdict.hpp"

namespace bench {

// "[prefix ]OK err 1.2e-15" (or SUSPECT) for a result of bandwidth bw.
inline void label_verdict(benchmark::State &state, double error, int bw,
                          const std::string &prefix = "")
{
    state.SetLabel((prefix.empty() ? "" : prefix + " ") + verdict_text(error, bw));
}

// "[prefix ]OK" or "[prefix ]SUSPECT" for a check with no error figure.
inline void label_verdict(benchmark::State &state, bool passed, const std::string &prefix = "")
{
    state.SetLabel((prefix.empty() ? "" : prefix + " ") + passed_verdict(passed));
}

// Runs the benchmarks registered, with Google Benchmark's flags from the
// words of `args` not taken; the program's status (2 for a word it does
// not know either).
inline int run_benchmarks(Arguments &args)
{
    std::vector<char *> rest = args.argv_of_rest();
    int count = static_cast<int>(rest.size()) - 1;
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench

#endif
