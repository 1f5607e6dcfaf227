// The engine's threads: the thread count a transform object takes, and a
// pool that runs every item once, passes exceptions on, keeps a job whose
// work does not pay for more threads on the caller's, starts only the
// threads its teams need, and brings the whole team of a large job
// together, from spinning and from sleeping workers.
#include "support/thread_pool.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <csignal>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "expect_throw.hpp"

namespace {

using sphercoef::detail::JobCost;
using sphercoef::detail::kMaxThreads;
using sphercoef::detail::resolve_threads;
using sphercoef::detail::ThreadPool;

// A cost that gives a job every thread of the pool.
constexpr JobCost kWholeTeam{1e15, 0};

TEST(ResolveThreads, TakesCountsUpToTheMaximumAndZeroForAllCores)
{
    const int cores = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                 kMaxThreads);
    EXPECT_EQ(resolve_threads("T", 0), cores);
    for (int threads : {1, 2, 15, kMaxThreads}) EXPECT_EQ(resolve_threads("T", threads), threads);

    struct Bad {
        int threads;
        std::string message;
    };
    const Bad bad[] = {
        {-1, "ForwardTransform: threads must not be negative (got -1)"},
        {kMaxThreads + 1, "ForwardTransform: threads must be at most 1024 (got 1025)"},
        {100000, "ForwardTransform: threads must be at most 1024 (got 100000)"},
        {INT_MAX, "ForwardTransform: threads must be at most 1024 (got 2147483647)"},
    };
    for (const Bad &b : bad)
        EXPECT_EQ(reference::thrown_message<std::invalid_argument>(
                      [&] { resolve_threads("ForwardTransform", b.threads); }),
                  b.message);
}

TEST(ThreadPool, RunsEveryItemOnceAndNamesItsThreads)
{
    for (int threads : {1, 2, 3, 8}) {
        ThreadPool pool(threads);
        EXPECT_EQ(pool.size(), threads);
        for (JobCost cost : {JobCost{}, kWholeTeam})
            for (int count : {0, 1, 5, 1000}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) +
                             " items, cost " + std::to_string(cost.compute));
                std::vector<std::atomic<int>> runs(count);
                std::atomic<bool> threadInRange{true};
                pool.for_each(count, cost, [&](int item, int thread) {
                    runs[item].fetch_add(1);
                    if (thread < 0 || thread >= threads) threadInRange = false;
                });
                for (int item = 0; item < count; ++item) EXPECT_EQ(runs[item].load(), 1) << item;
                EXPECT_TRUE(threadInRange);
            }
    }
}

TEST(ThreadPool, PassesTheFirstExceptionOnAndStaysUsable)
{
    for (int threads : {1, 3}) {
        ThreadPool pool(threads);
        EXPECT_THROW(pool.for_each(100, kWholeTeam,
                                   [](int item, int) {
                                       if (item == 7) throw std::runtime_error("item 7");
                                   }),
                     std::runtime_error);
        std::atomic<int> total{0};
        pool.for_each(100, kWholeTeam, [&](int item, int) { total += item; });
        EXPECT_EQ(total.load(), 4950);
    }
}

// Whatever the workers are doing: a team has at least one member and no
// more than threads or items; a job too small to pay for the start of a
// spinning worker stays on the caller's thread; a job large enough to pay
// for every thread asleep gets them all.  With the workers asleep (a state
// that lasts), more work never means fewer members.
TEST(ThreadPool, SizesATeamByItsWork)
{
    const double spinning = ThreadPool::kSpinningStartNs;
    const double sleeping = ThreadPool::kSleepingStartNs;
    for (int threads : {1, 2, 8}) {
        ThreadPool pool(threads);
        for (bool awake : {true, false}) {
            if (awake) pool.for_each(threads, kWholeTeam, [](int, int) {});
            for (int count : {1, 3, 100}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) +
                             " items, " + (awake ? "awake" : "asleep"));
                const int limit = std::min(threads, count);
                EXPECT_EQ(pool.team_size(count, {spinning, 0}), 1);
                EXPECT_EQ(pool.team_size(count, {1e4 * threads * threads * sleeping, 0}), limit);
                if (awake) continue;
                int last = 1;
                for (double compute = spinning; compute < 1e3 * sleeping; compute *= 1.5) {
                    const int team = pool.team_size(count, {compute, compute});
                    EXPECT_GE(team, last) << compute << " ns";
                    EXPECT_LE(team, limit) << compute << " ns";
                    last = team;
                }
            }
            // Long enough for every worker to fall asleep.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

// A job whose data costs more to move than all the threads could save
// (moving > threads x compute) stays on the caller's thread when jobs come
// back to back, and gets a team after a pause, when its data has to be
// fetched anyway.  (Back to back means within a fraction of a millisecond:
// tried until a try is not interrupted that long.)
TEST(ThreadPool, CountsMovingDataOnlyForJobsBackToBack)
{
    const int threads = 8;
    const JobCost cost{1e6, 1e6 * threads};
    ThreadPool pool(threads);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(pool.team_size(100, cost), 1);
    bool alone = false;
    for (int attempt = 0; attempt < 100 && !alone; ++attempt) {
        for (int job = 0; job < 3; ++job) pool.for_each(threads, kWholeTeam, [](int, int) {});
        alone = pool.team_size(100, cost) == 1;
    }
    EXPECT_TRUE(alone);
}

// The threads of this process, from /proc/self/task.
int process_threads()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

// A pool of the largest size starts no thread when made, and then those of
// the largest team a job has had so far, whether the caller or the pool
// sized it, taking the threads that pools gone before have left parked
// first: the process never has more threads than its teams took.  When it
// is gone, a new pool's teams take its parked threads.
TEST(ThreadPool, StartsTheThreadsOfItsTeamsAsTheyNeedThem)
{
    const int before = process_threads();
    int most = before;
    {
        ThreadPool pool(kMaxThreads);
        EXPECT_EQ(process_threads(), before);
        struct Job {
            int count, members;
            JobCost cost;  // when members is 0
            int started;   // workers started after it
        };
        const Job jobs[] = {
            {100, 1, {}, 0},
            {100, 0, {ThreadPool::kSpinningStartNs, 0}, 0},
            {100, 5, {}, 4},
            {100, 3, {}, 4},
            {2, kMaxThreads, {}, 4},
            {16, kMaxThreads, {}, 15},
            {100, 0, {4 * ThreadPool::kUnstartedStartNs, 0}, 15},
        };
        for (const Job &job : jobs) {
            SCOPED_TRACE(std::to_string(job.count) + " items, " + std::to_string(job.members) +
                         " members");
            std::atomic<int> runs{0};
            auto work = [&](int, int) { runs.fetch_add(1); };
            if (job.members > 0)
                pool.for_each(job.count, job.members, work);
            else
                pool.for_each(job.count, job.cost, work);
            EXPECT_EQ(runs.load(), job.count);
            EXPECT_EQ(pool.started(), job.started);
            most = std::max(most, process_threads());
            EXPECT_LE(most, before + job.started);
        }
    }
    ThreadPool next(kMaxThreads);
    next.for_each(16, kMaxThreads, [](int, int) {});
    EXPECT_EQ(next.started(), 15);
    // Threads beyond the parked limit end as the pool goes, and may still be
    // ending: a second at most.
    for (int wait = 0; wait < 1000 && process_threads() > most; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_LE(process_threads(), most);
}

// A child forked while threads are parked has none of them: its pools start
// threads of their own, and end.  (ThreadSanitizer does not start threads
// in a forked child.)
TEST(ThreadPool, AForkedChildStartsThreadsOfItsOwn)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "no threads after fork under ThreadSanitizer";
#endif
    {
        ThreadPool parent(3);
        parent.for_each(3, 3, [](int, int) {});
    }
    const pid_t child = fork();
    if (child == 0) {
        std::atomic<int> runs{0};
        {
            ThreadPool pool(3);
            pool.for_each(3, 3, [&](int, int) { runs.fetch_add(1); });
        }
        _exit(runs.load() == 3 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    pid_t done = 0;
    for (int wait = 0; wait < 10000 && done == 0; ++wait) {
        done = waitpid(child, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the child's pool did not end within 10 s";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The thread of every item of a job of `count` items that costs `cost`.
std::vector<int> threads_of_items(ThreadPool &pool, int count, JobCost cost)
{
    std::vector<int> thread(count, -1);
    pool.for_each(count, cost, [&](int item, int t) { thread[item] = t; });
    return thread;
}

TEST(ThreadPool, KeepsASmallJobOnTheCallersThread)
{
    ThreadPool pool(8);
    for (int round = 0; round < 3; ++round) {
        threads_of_items(pool, 64, kWholeTeam);  // workers awake
        const std::vector<int> thread =
            threads_of_items(pool, 64, {2 * ThreadPool::kSpinningStartNs, 0});
        EXPECT_EQ(std::count(thread.begin(), thread.end(), 0), 64) << "round " << round;
    }
}

// Runs a job of `team` items on a pool of `team` threads where every item
// waits until all have begun, so that every member takes one; the threads
// that took them, sorted.  Gives up waiting after a minute (a member that
// is never woken), when the items' threads show who is missing.
std::vector<int> whole_team_threads(ThreadPool &pool, int team)
{
    std::atomic<int> begun{0};
    std::vector<int> threads(team, -1);
    pool.for_each(team, kWholeTeam, [&](int item, int thread) {
        threads[item] = thread;
        begun.fetch_add(1);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (begun.load() < team && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
    });
    std::sort(threads.begin(), threads.end());
    return threads;
}

TEST(ThreadPool, BringsTheWholeTeamOfALargeJobTogether)
{
    for (int team : {2, 3, 7, 15}) {
        ThreadPool pool(team);
        std::vector<int> all(team);
        for (int t = 0; t < team; ++t) all[t] = t;
        EXPECT_EQ(whole_team_threads(pool, team), all) << team << " spinning";
        // Long enough for every worker to fall asleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(whole_team_threads(pool, team), all) << team << " sleeping";
    }
}

}  // namespace
