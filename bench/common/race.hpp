// Timing of candidates interleaved in one process: each round runs every
// candidate once, in turn; the figures are medians over the rounds.
#ifndef SPHERCOEF_BENCH_COMMON_RACE_HPP
#define SPHERCOEF_BENCH_COMMON_RACE_HPP

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include <omp.h>

namespace bench {

inline double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Milliseconds of one call.
template <class F>
double time_ms(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// A libsharp call on `threads` OpenMP threads (the process keeps one otherwise).
template <class F>
std::function<void()> on_omp_threads(int threads, F run)
{
    return [threads, run] {
        omp_set_num_threads(threads);
        run();
        omp_set_num_threads(1);
    };
}

struct Race {
    std::vector<std::function<void()>> runs;
    std::vector<std::vector<double>> times;

    void add(std::function<void()> run)
    {
        runs.push_back(std::move(run));
        times.emplace_back();
    }

    // Rounds until about `budget` ms are spent, at least minRounds and at most 101.
    void run(double budget, int minRounds = 5)
    {
        for (int round = 0; round < 101; ++round) {
            double spent = 0;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                times[i].push_back(time_ms(runs[i]));
                spent += times[i].back();
            }
            if (round + 1 >= minRounds && spent * (round + 1) > budget) break;
        }
    }

    double median_ms(int i) const { return median(times[i]); }
};

// The medians (ms) of `runs` raced for about `budget` ms.
inline std::vector<double> race_medians(std::vector<std::function<void()>> runs, double budget)
{
    Race r;
    for (auto &run : runs) r.add(std::move(run));
    r.run(budget);
    std::vector<double> medians;
    for (std::size_t i = 0; i < r.runs.size(); ++i) medians.push_back(r.median_ms(int(i)));
    return medians;
}

}  // namespace bench

#endif
