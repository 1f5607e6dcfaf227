// The verdict of a Google Benchmark run, as its label: the check of the
// timed call's result, after the timing.
#ifndef SPHERCOEF_BENCH_SPEED_LABEL_HPP
#define SPHERCOEF_BENCH_SPEED_LABEL_HPP

#include <string>

#include <benchmark/benchmark.h>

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

}  // namespace bench

#endif
