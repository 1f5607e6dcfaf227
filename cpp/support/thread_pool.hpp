// The threads of the engine: the thread count a transform object asks for,
// and the pool that runs a job's items on a team sized by the job's work.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_SUPPORT_THREAD_POOL_HPP
#define SPHERCOEF_CPP_SUPPORT_THREAD_POOL_HPP

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sphercoef::detail {

// The largest thread count a transform object takes.  No job of the engine
// has more than bw items, and threads beyond the cores only wait for one;
// the bound keeps a mistyped count (100000, 10**9) from starting threads by
// the thousand, while it stays far above the cores of the machines the
// engine runs on (every thread holds a stack and a workspace of some 40bw
// doubles, 0.7 MB at bw 2048).
inline constexpr int kMaxThreads = 1024;

// The thread count that the argument `threads` of a transform object asks
// for: `threads` itself, or all cores (std::thread::hardware_concurrency(),
// at least 1 and at most kMaxThreads) for 0.  Throws std::invalid_argument
// naming "threads" when it is negative or above kMaxThreads.
int resolve_threads(const char *where, int threads);

// What a job costs, in nanoseconds: its time on one thread, and the time
// that moving its data between cores adds when all of it has to move (when
// jobs follow each other closely, the rows and orders a member takes were
// written or last read by the others; on a team of t members a share
// 1 - 1/t of them moves, and the members move it side by side).
struct JobCost {
    double compute = 0;
    double moving = 0;
};

// The caller's thread and size() - 1 workers, which spin for a while after a
// job and then sleep.  A job runs on a team: the caller and workers 1, 2, ...
// as many as make it fastest (team_size).  A worker's thread is started by
// the caller of the first job whose team it is in, so that a pool of many
// threads whose jobs are small starts few; it is one that a pool gone
// before has left parked, where there is one (parked_limit).  The caller tells every member,
// and spinning ones start at once; each member that starts wakes the next
// two if they sleep (member t wakes 2t + 1 and 2t + 2), so that the
// wake-ups of sleeping workers, a system call each, run side by side.
class ThreadPool {
public:
    // threads >= 1; starts no thread.  `where` names the pool in the message
    // of a thread that cannot start.
    explicit ThreadPool(int threads, const char *where = "ThreadPool");
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;
    ~ThreadPool();

    int size() const noexcept { return size_; }
    // The workers whose threads have been started: 1..started().
    int started() const noexcept { return started_; }

    // The most threads that pools gone leave parked for the pools to come,
    // the cores (std::thread::hardware_concurrency(), at least 1); the
    // threads beyond end.
    static int parked_limit() noexcept;

    // What each member beyond the caller adds to a job's time, measured on
    // the machine the engine was tuned on (a KVM guest on AMD EPYC, 15 cores)
    // by bench_speed --thread-pool.  A spinning worker sees its job in 0.2-0.5 us
    // (BM_Wake: a team of 8 runs at once 3.4 us after the call), and the job
    // ends only when the last item of every member has: 2-3 us a member in
    // all (BM_Job: 64 us of work in 64 items takes 19.7 us on 8 threads,
    // 256 us takes 39.6 us).  A sleeping worker costs its waker a system call
    // of about 10 us, and the scheduler starts it on the waker's core: it
    // runs beside the caller only once it has been moved to a core of its
    // own, 0.5 ms after the call for one worker and 0.8-1.1 ms for 3-7
    // (BM_Wake after a pause).  Meanwhile it takes items on the caller's
    // core, so that a team woken from sleep takes 60-300 us a member longer
    // than its work divided among the members (BM_Job after a pause: 1 ms of
    // work on 2 threads 571 us, on 4 623 us; 2 ms on 8 713 us).
    // A worker whose thread no job has started yet costs the caller the
    // start of the thread, 17-28 us (a system call and the new thread's
    // stack), and the scheduler runs a new thread on an idle core of its own
    // at once: the first job of a new pool in a fresh process runs on the
    // whole team 30 us after the call for 2 threads, 76 us for 4 and 215 us
    // for 8 (BM_Start before threads were parked, medians, load 2-3).  A
    // parked thread costs a wake-up, as a sleeping one.
    static constexpr double kSpinningStartNs = 2500;
    static constexpr double kSleepingStartNs = 150000;
    static constexpr double kUnstartedStartNs = 30000;

    // The size of the team that runs a job of `count` items fastest, at least
    // 1 and at most min(size(), count): on t members the job takes
    // (compute + moving (1 - 1/t)) / t plus the start of each member beyond
    // the caller, that of a spinning worker for the workers still awake
    // after the last job, that of a sleeping one for the others, that of an
    // unstarted one for those whose threads no job has started.  When jobs
    // come back to back, all count as spinning (woken once, they stay awake
    // for the next jobs); after a pause, moving counts as nothing (the data
    // has to be fetched anyway).  For the next job: to be called just before
    // it.
    int team_size(int count, JobCost cost) const noexcept;

    // Calls work(item, thread) for every item 0..count-1 on a team of
    // `members` threads (at least 1, at most min(size(), count)), handing
    // the items out in increasing order to whichever member is free (the
    // caller's first: members join as they come, and none has to); `thread`
    // (0 for the caller, 0..size()-1) names the member, for its workspace.
    // Returns when every call has returned, rethrowing the first exception
    // that one threw.  When the thread of a member cannot be started, throws
    // std::system_error with the code of the failure and "<where>: cannot
    // start thread t of <size()>" before any item runs (the threads started
    // stay, and later jobs try again).  One job at a time: not to be called from two threads
    // at once.  Jobs that pass data from one to the next (the steps of a
    // transform) run best on one team, sized by their costs together.
    void for_each(int count, int members, const std::function<void(int item, int thread)> &work);
    // The same on the team of team_size(count, cost).
    void for_each(int count, JobCost cost, const std::function<void(int item, int thread)> &work);

private:
    struct Worker;

    // Counts the gap since the last job's end into shortGaps_.
    void note_gap() noexcept;
    // Starts the threads of workers started()+1..last, which have seen jobs
    // up to `job`.
    void start_workers(int last, std::uint32_t job);
    void serve(int thread, std::uint32_t done);
    void take_items(std::uint64_t job, int thread);
    void wake_members_after(int thread, std::uint32_t job);
    void stop() noexcept;

    int size_;
    std::string where_;  // names the pool in its errors
    int started_ = 0;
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
    std::mutex mutex_;  // guards error_, left_ and the waits on finished_
    std::condition_variable finished_;  // a job's end, a worker's leaving
    std::exception_ptr error_;
    int left_ = 0;  // workers that have left the pool once it stops
};

}  // namespace sphercoef::detail

#endif
