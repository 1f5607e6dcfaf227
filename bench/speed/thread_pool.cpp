// bench_speed --thread-pool: the costs that size the engine's teams
// (thread_pool.hpp), measured on the pool itself:
//   BM_Wake: a job of `team` items on a team of as many threads, after a
//     pause of 1 ms (the workers asleep) or none (the workers spinning).  The
//     time is that until the whole team runs at once, from the call; the
//     counter waker_us is the time the call spent before the caller's own
//     item (its wake-up calls).
//   BM_Start: the same for the first job of a new pool, whose workers'
//     threads it takes from those that the last pool left parked.
//   BM_Job: a job of 64 equal items of busy waiting, `work_us` in all on one
//     thread, on a team of `team` threads (forced) or as the pool sizes it
//     (team 0, on a pool of one thread per core), after a pause or none:
//     where a larger team starts to pay shows the grain.
//   BM_Exchange: two jobs that pass an n x n array between the members, as
//     the steps of a transform pass the Fourier grid: what moving data
//     between cores costs a team.
// Every call is timed on its own (manual time); pauses are not timed.  The
// team sizes, work and array sizes are fixed (no bandwidths).  Checks, after
// the timing: one more job of each kind runs every item once (and, for
// BM_Wake and BM_Start, each on a member of its own); BM_Exchange's row
// sums.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "google_benchmark.hpp"
#include "modes.hpp"
#include "support/thread_pool.hpp"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using sphercoef::detail::JobCost;
using sphercoef::detail::ThreadPool;

// A cost that gives a job every thread of the pool.
constexpr JobCost kWholePool{1e15, 0};

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void pause_for(int microseconds)
{
    if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// Counts of the runs of each item, and of the items each member ran.
struct RunCounts {
    std::vector<std::atomic<int>> items, members;

    RunCounts(int itemCount, int memberCount) : items(itemCount), members(memberCount) {}

    void add(int item, int member)
    {
        ++items[item];
        ++members[member];
    }

    // Whether every item ran once, and, with `memberEach`, every member ran
    // one.
    bool all_ran_once(bool memberEach) const
    {
        const auto once = [](const std::vector<std::atomic<int>> &v) {
            return std::all_of(v.begin(), v.end(), [](const std::atomic<int> &c) { return c == 1; });
        };
        return once(items) && (!memberEach || once(members));
    }
};

// The time from the call until a job of `team` items runs on the whole team
// of `pool` at once; adds the time the call spent before the caller's own
// item to `waker`, and its items and members to `counts` where given.
double whole_team_seconds(ThreadPool &pool, int team, double &waker, RunCounts *counts = nullptr)
{
    std::atomic<int> started{0};
    Clock::time_point callerStart, teamStart;
    const Clock::time_point start = Clock::now();
    pool.for_each(team, kWholePool, [&](int item, int thread) {
        // Every member holds its item until all run at once, each on a
        // core of its own.
        if (thread == 0) callerStart = Clock::now();
        if (counts != nullptr) counts->add(item, thread);
        if (started.fetch_add(1) + 1 == team) teamStart = Clock::now();
        while (started.load() < team) {
        }
    });
    waker += std::chrono::duration<double, std::micro>(callerStart - start).count();
    return std::chrono::duration<double>(teamStart - start).count();
}

// The label of a whole-team job of `pool` run once more, counted.
void label_whole_team(benchmark::State &state, ThreadPool &pool, int team)
{
    double waker = 0;
    RunCounts counts(team, team);
    whole_team_seconds(pool, team, waker, &counts);
    label_verdict(state, counts.all_ran_once(true));
}

// Arguments: team, pause in microseconds.
void BM_Wake(benchmark::State &state)
{
    const int team = static_cast<int>(state.range(0));
    const int pause = static_cast<int>(state.range(1));
    ThreadPool pool(team);
    double waker = 0;
    for (auto _ : state) {
        pause_for(pause);
        state.SetIterationTime(whole_team_seconds(pool, team, waker));
    }
    state.counters["waker_us"] =
        benchmark::Counter(waker / static_cast<double>(state.iterations()));
    label_whole_team(state, pool, team);
}

// Arguments: team.
void BM_Start(benchmark::State &state)
{
    const int team = static_cast<int>(state.range(0));
    double waker = 0;
    for (auto _ : state) {
        ThreadPool pool(team);
        state.SetIterationTime(whole_team_seconds(pool, team, waker));
    }
    state.counters["waker_us"] =
        benchmark::Counter(waker / static_cast<double>(state.iterations()));
    ThreadPool pool(team);
    label_whole_team(state, pool, team);
}

// Busy waiting for `microseconds`.
void busy(double microseconds)
{
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double, std::micro>(microseconds));
    while (Clock::now() < end) {
    }
}

// Arguments: work in microseconds, team (0: sized by the pool), pause in
// microseconds.
void BM_Job(benchmark::State &state)
{
    constexpr int kItems = 64;
    const double work = static_cast<double>(state.range(0));
    const int team = static_cast<int>(state.range(1));
    const int pause = static_cast<int>(state.range(2));
    const int cores = std::max(1u, std::thread::hardware_concurrency());
    ThreadPool pool(team > 0 ? team : cores);
    const JobCost cost = team > 0 ? kWholePool : JobCost{work * 1e3, 0};
    for (auto _ : state) {
        pause_for(pause);
        const Clock::time_point start = Clock::now();
        pool.for_each(kItems, cost, [&](int, int) { busy(work / kItems); });
        state.SetIterationTime(seconds_since(start));
    }
    RunCounts counts(kItems, pool.size());
    pool.for_each(kItems, cost, [&](int item, int thread) {
        busy(work / kItems);
        counts.add(item, thread);
    });
    label_verdict(state, counts.all_ran_once(false));
}

// Arguments: n, team, pause in microseconds.  The data flow of a transform
// on a team: a job writes an n x n array by columns of eight (each item
// reads eight rows of an input and writes them transposed), the next reads
// it by rows (each item sums a row into an output).  Every row of the second
// job was written by all members of the first, so its time shows what moving
// data between cores costs a team against one thread.
void BM_Exchange(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const int team = static_cast<int>(state.range(1));
    const int pause = static_cast<int>(state.range(2));
    ThreadPool pool(team);
    std::vector<double> input(static_cast<std::size_t>(n) * n, 0.5), array(input.size()), sums(n);
    for (auto _ : state) {
        pause_for(pause);
        const Clock::time_point start = Clock::now();
        pool.for_each(n / 8, kWholePool, [&](int block, int) {
            for (int r = 8 * block; r < 8 * block + 8; ++r)
                for (int c = 0; c < n; ++c) array[c * n + r] = input[r * n + c] * 1.5;
        });
        pool.for_each(n, kWholePool, [&](int row, int) {
            double sum = 0;
            for (int c = 0; c < n; ++c) sum += array[row * n + c];
            sums[row] = sum;
        });
        state.SetIterationTime(seconds_since(start));
        benchmark::DoNotOptimize(sums.data());
    }
    // Every input value times 1.5, n to a row: exact.
    label_verdict(state, std::all_of(sums.begin(), sums.end(), [n](double s) { return s == 0.75 * n; }));
}

// Registers function(state) under `name` with the arguments `args` named
// `names`, the last of them the pause: timed by hand, and with a fixed
// number of iterations when there is a pause (the calls are short, the
// pauses not timed).
void add(const char *name, void (*function)(benchmark::State &),
         const std::vector<std::string> &names, const std::vector<std::int64_t> &args)
{
    benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(name, function)
                                            ->ArgNames(names)
                                            ->Args(args)
                                            ->UseManualTime()
                                            ->Unit(benchmark::kMicrosecond);
    if (args.back() > 0) b->Iterations(300);
}

}  // namespace

void add_thread_pool(const Bandwidths &)
{
    // A new pool a call, not timed: a fixed number of iterations.
    for (int team : {2, 4, 8, 15})
        benchmark::RegisterBenchmark("BM_Start", BM_Start)
            ->ArgNames({"team"})
            ->Arg(team)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(300);
    for (int pause : {0, 1000}) {
        for (int team : {2, 4, 8, 15}) add("BM_Wake", BM_Wake, {"team", "pause_us"}, {team, pause});
        for (int work : {4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048})
            for (int team : {1, 2, 4, 8, 15, 0})
                add("BM_Job", BM_Job, {"work_us", "team", "pause_us"}, {work, team, pause});
        for (int n : {64, 128, 256, 512})
            for (int team : {1, 2, 3, 4, 8, 15})
                add("BM_Exchange", BM_Exchange, {"n", "team", "pause_us"}, {n, team, pause});
    }
}

}  // namespace bench
