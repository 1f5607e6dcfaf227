// The threads of the engine: the thread count a transform object asks for,
// and the pool that runs a job's items on a team sized by the job's work.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_THREAD_POOL_HPP
#define SPHERCOEF_CPP_THREAD_POOL_HPP

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace sphercoef::detail {

// The largest thread count a transform object takes.  No job of the engine
// has more than 2bw items, so more threads than cores only add wake-ups; the
// bound keeps a mistyped count (100000, 10**9) from starting threads by the
// thousand, while it stays far above the cores of any machine the engine
// runs on (every thread holds a stack and a workspace of some 40bw doubles).
inline constexpr int kMaxThreads = 1024;

// The thread count that the argument `threads` of a transform object asks
// for: `threads` itself, or all cores (std::thread::hardware_concurrency(),
// at least 1 and at most kMaxThreads) for 0.  Throws std::invalid_argument
// naming "threads" when it is negative or above kMaxThreads.
int resolve_threads(const char *where, int threads);

// The caller's thread and size() - 1 workers, which spin for a while after a
// job and then sleep.  A job runs on a team: the caller and workers 1, 2, ...
// as many as its estimated time justifies (team_size); each member wakes the
// next two (member t wakes 2t + 1 and 2t + 2), so that the wake-ups of
// sleeping workers, a system call each, run side by side.
class ThreadPool {
public:
    // threads >= 1.  When a thread cannot be started, throws std::system_error
    // with the code of the failure and "<where>: cannot start thread t of
    // <threads>".
    explicit ThreadPool(int threads, const char *where = "ThreadPool");
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;
    ~ThreadPool();

    int size() const noexcept { return workers_ + 1; }

    // The grains, in nanoseconds of work per member, measured on the machine
    // the engine was tuned on (a KVM guest on AMD EPYC, 15 cores) by
    // bench_thread_pool and by the engine's jobs on teams of a given size.
    // A member is worth its start only when its share of the work is larger
    // than what it costs the team.  A spinning worker sees its job in
    // 0.2-0.5 us (BM_Wake), but the rows and orders it takes were written or
    // last read by the other members, and moving them between cores costs
    // about as much as computing them: a job that writes an array by columns
    // and the next that reads it by rows take 3-8 times longer on 2 threads
    // than on one, and less time only on 8 (BM_Exchange).  The engine's jobs
    // on spinning teams break even at about 8 us of work a member (a 30 us
    // job on 3 or 8 threads as on one, a 55 us job 1.5 times faster on 6 or
    // 8).  A sleeping worker costs its waker a system call of about 10 us,
    // and the scheduler starts it on the waker's core: it runs beside the
    // caller only once it has been moved to a core of its own, 0.5 ms after
    // the call for one worker (BM_Wake after a pause); teams woken from sleep
    // gain from about 250 us a member (BM_Job after a pause: 4 members gain
    // on 1 ms of work, 2 lose on 0.5 ms; the engine's jobs after a pause
    // lose on any team up to 100 us of work).
    static constexpr double kSpinningGrainNs = 8000;
    static constexpr double kSleepingGrainNs = 250000;

    // The number of threads a job of `count` items that takes about
    // `nanoseconds` on one thread runs on: every member gets at least a grain
    // of work, the small grain of a spinning worker for the workers still
    // awake after the last job and for all when jobs come back to back, the
    // large grain of a sleeping one (its wake-up) for the others; at least
    // 1, at most min(size(), count).
    int team_size(int count, double nanoseconds) const noexcept;

    // Calls work(item, thread) for every item 0..count-1 on the team of
    // team_size(count, nanoseconds), handing the items out in increasing
    // order to whichever member is free (the caller's first: members join as
    // they come, and none has to); `thread` (0 for the caller, 0..size()-1)
    // names the member, for its workspace.  Returns when every call has
    // returned, rethrowing the first exception that one threw.  One job at a
    // time: not to be called from two threads at once.
    void for_each(int count, double nanoseconds,
                  const std::function<void(int item, int thread)> &work);

private:
    struct Worker;

    // Counts the gap since the last job's end into shortGaps_.
    void note_gap() noexcept;
    void serve(int thread);
    void take_items(std::uint64_t job, int thread);
    void wake_members_after(int thread, std::uint32_t job);
    void stop() noexcept;

    int workers_ = 0;  // workers started, size() - 1 once the constructor returns
    std::unique_ptr<Worker[]> worker_;  // worker t at worker_[t - 1]
    std::atomic<bool> stopping_{false};
    // The caller's side: when the last job ended, and how many of the last
    // gaps between jobs were short (at most the length of a run).
    std::chrono::steady_clock::time_point lastEnd_;
    int shortGaps_ = 0;

    const std::function<void(int, int)> *work_ = nullptr;
    std::atomic<int> team_{1};
    // The number of the current job (high 32 bits) and its next item.
    std::atomic<std::uint64_t> next_{0};
    std::atomic<int> count_{0};
    std::atomic<int> completed_{0};
    std::mutex mutex_;  // guards error_ and the caller's sleep on finished_
    std::condition_variable finished_;
    std::exception_ptr error_;
};

}  // namespace sphercoef::detail

#endif
