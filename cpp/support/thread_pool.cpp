#include "support/thread_pool.hpp"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/checks.hpp"

namespace sphercoef::detail {

namespace {

// How long a worker polls for its next job, and the caller for the end of
// its job, before they sleep: long enough for a team to stay awake through
// the jobs of one transform, and through transforms called back to back,
// when one of them runs on the caller alone.
constexpr auto kSpin = std::chrono::microseconds(150);

// Jobs come in a run when the last kRunLength gaps between jobs (the one
// before the job to come among them) were all shorter than kSpin: workers
// woken then stay awake for the next jobs, so their wake-up is paid once for
// many jobs, and a team is sized as if all were spinning.
constexpr int kRunLength = 2;

// The item field of ThreadPool::next_ once its job takes no more items.
constexpr std::uint64_t kClosed = 0xffffffffu;

using Clock = std::chrono::steady_clock;

// Polls `ready` for about kSpin; whether it became true.
template <class Ready>
bool spin_until(Ready ready)
{
    const auto end = Clock::now() + kSpin;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (Clock::now() >= end) return ready();
    }
}

// Sleeps while `word` holds `value` (or until a wake_one on it, or spuriously).
void sleep_while(const std::atomic<std::uint32_t> &word, std::uint32_t value)
{
    syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

// Wakes a thread that sleeps on `word`.
void wake_one(std::atomic<std::uint32_t> &word)
{
    syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// A thread that serves one pool after another: it runs a pool's worker loop
// (`work`) until that pool stops, tells the pool it has left (`left`) once
// it is parked, and waits for the next pool that needs a thread.  `calls`
// counts the loops it has been given (it sleeps on it).
struct Seat {
    std::atomic<std::uint32_t> calls{0};
    std::function<void()> work;
    std::function<void()> left;
};

// The threads of pools that are gone, parked until a new pool takes one, at
// most ThreadPool::parked_limit() of them (the others end): a pool made in
// a process that has made others wakes their threads, a futex call each,
// in place of starting its own (17-28 us each, BM_Start).  Never destroyed,
// so that pools that outlive static destruction still find it.
class ParkedThreads {
public:
    static ParkedThreads &instance()
    {
        static ParkedThreads &parked = *new ParkedThreads;
        return parked;
    }

    // Runs `work` and then `left` on a parked thread, or on a new one;
    // std::system_error when a new one cannot start.
    void run(std::function<void()> work, std::function<void()> left)
    {
        Seat *seat = nullptr;
        {
            const std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                seat = idle_.back();
                idle_.pop_back();
            }
        }
        if (seat != nullptr) {
            seat->work = std::move(work);
            seat->left = std::move(left);
            seat->calls.fetch_add(1, std::memory_order_release);
            wake_one(seat->calls);
            return;
        }
        auto made = std::make_unique<Seat>();
        made->work = std::move(work);
        made->left = std::move(left);
        std::thread([this, seat = made.get()] { serve(seat); }).detach();
        made.release();
    }

private:
    ParkedThreads()
    {
        // A forked child has none of the parent's threads (the mutex held
        // across the fork, so that the list is whole).
        pthread_atfork([] { instance().mutex_.lock(); }, [] { instance().mutex_.unlock(); },
                       [] {
                           instance().idle_.clear();
                           instance().mutex_.unlock();
                       });
    }

    void serve(Seat *seat)
    {
        for (;;) {
            seat->work();
            seat->work = nullptr;
            // Taken out first: once parked, the seat may be given to another pool.
            const std::function<void()> left = std::exchange(seat->left, nullptr);
            const std::uint32_t calls = seat->calls.load(std::memory_order_acquire);
            bool parked = false;
            {
                const std::lock_guard lock(mutex_);
                parked = static_cast<int>(idle_.size()) < ThreadPool::parked_limit();
                if (parked) idle_.push_back(seat);
            }
            left();
            if (!parked) break;
            while (seat->calls.load(std::memory_order_acquire) == calls)
                sleep_while(seat->calls, calls);
        }
        delete seat;
    }

    std::mutex mutex_;
    std::vector<Seat *> idle_;
};

}  // namespace

int ThreadPool::parked_limit() noexcept
{
    static const int limit =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
    return limit;
}

int resolve_threads(const char *where, int threads)
{
    if (threads < 0)
        fail(where, "threads must not be negative (got " + std::to_string(threads) + ")");
    if (threads > kMaxThreads)
        fail(where, "threads must be at most " + std::to_string(kMaxThreads) + " (got " +
                        std::to_string(threads) + ")");
    if (threads > 0) return threads;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMaxThreads);
}

// A worker: the number of the last job it was asked to join (it sleeps on
// that word), and whether it sleeps (then whoever asks it wakes it).  On a
// cache line of its own, as it is polled.
struct alignas(64) ThreadPool::Worker {
    std::atomic<std::uint32_t> job{0};
    std::atomic<bool> asleep{false};
};

ThreadPool::ThreadPool(int threads, const char *where)
    : size_(threads), where_(where), worker_(new Worker[threads - 1])
{
}

ThreadPool::~ThreadPool() { stop(); }

void ThreadPool::start_workers(int last, std::uint32_t job)
{
    for (; started_ < last; ++started_) {
        Worker &w = worker_[started_];
        w.job.store(job, std::memory_order_relaxed);
        try {
            ParkedThreads::instance().run([this, t = started_ + 1, job] { serve(t, job); },
                                          [this] {
                                              // The last the thread does with this pool.
                                              const std::lock_guard lock(mutex_);
                                              ++left_;
                                              finished_.notify_all();
                                          });
        } catch (const std::system_error &e) {
            throw std::system_error(e.code(), where_ + ": cannot start thread " +
                                                  std::to_string(started_ + 2) + " of " +
                                                  std::to_string(size_));
        }
    }
}

void ThreadPool::stop() noexcept
{
    stopping_.store(true);
    for (int t = 0; t < started_; ++t) {
        Worker &w = worker_[t];
        w.job.fetch_add(1);
        wake_one(w.job);
    }
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return left_ == started_; });
}

int ThreadPool::team_size(int count, JobCost cost) const noexcept
{
    const int limit = std::min(size(), count);
    const bool run = shortGaps_ >= kRunLength - 1 && Clock::now() - lastEnd_ < kSpin;
    // Data moves between the members' caches only while jobs follow each
    // other closely; after a pause it has to be fetched anyway.
    const double moving = run ? cost.moving : 0;
    int best = 1;
    double bestTime = cost.compute;
    double starts = 0;
    for (int t = 2; t <= limit; ++t) {
        if (t - 1 > started_)
            starts += kUnstartedStartNs;
        else if (run || !worker_[t - 2].asleep.load(std::memory_order_relaxed))
            starts += kSpinningStartNs;
        else
            starts += kSleepingStartNs;
        // Larger teams only add starts once these alone exceed the best time.
        if (starts >= bestTime) break;
        const double time = (cost.compute + moving * (1.0 - 1.0 / t)) / t + starts;
        if (time < bestTime) {
            best = t;
            bestTime = time;
        }
    }
    return best;
}

void ThreadPool::note_gap() noexcept
{
    const Clock::time_point now = Clock::now();
    shortGaps_ = now - lastEnd_ < kSpin ? std::min(shortGaps_ + 1, kRunLength) : 0;
}

void ThreadPool::for_each(int count, JobCost cost, const std::function<void(int, int)> &work)
{
    for_each(count, team_size(count, cost), work);
}

void ThreadPool::for_each(int count, int members, const std::function<void(int, int)> &work)
{
    note_gap();
    // The end of this job, however it ends.
    struct EndTime {
        Clock::time_point &end;
        ~EndTime() { end = Clock::now(); }
    } endTime{lastEnd_};
    const int team = std::clamp(members, 1, std::max(1, std::min(size(), count)));
    if (team == 1) {
        for (int item = 0; item < count; ++item) work(item, 0);
        return;
    }
    std::uint64_t job = next_.load(std::memory_order_relaxed) >> 32;
    start_workers(team - 1, static_cast<std::uint32_t>(job));
    // Close the last job first: a thread still looking at it may read the
    // new count, and must then find no item of the last job to claim.
    next_.store(job << 32 | kClosed, std::memory_order_relaxed);
    work_ = &work;
    team_.store(team, std::memory_order_relaxed);
    count_.store(count, std::memory_order_release);
    completed_.store(0, std::memory_order_relaxed);
    job = (job + 1) & kClosed;
    next_.store(job << 32, std::memory_order_release);
    // Spinning members start at once; sleeping ones are woken by the tree.
    for (int t = 1; t < team; ++t)
        worker_[t - 1].job.store(static_cast<std::uint32_t>(job), std::memory_order_release);
    take_items(job, 0);
    auto finished = [&] { return completed_.load(std::memory_order_acquire) == count; };
    if (!spin_until(finished)) {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, finished);
    }
    std::exception_ptr error;
    {
        std::lock_guard lock(mutex_);
        error = std::exchange(error_, nullptr);
    }
    if (error) std::rethrow_exception(error);
}

void ThreadPool::serve(int thread, std::uint32_t done)
{
    Worker &self = worker_[thread - 1];
    for (;;) {
        auto asked = [&] {
            return self.job.load(std::memory_order_acquire) != done || stopping_.load();
        };
        if (!spin_until(asked)) {
            // Sequentially consistent with the asker's store of the job and
            // load of `asleep`: either it sees this worker asleep and wakes
            // it, or this worker sees the job.
            self.asleep.store(true);
            while (self.job.load() == done) sleep_while(self.job, done);
            self.asleep.store(false, std::memory_order_relaxed);
        }
        if (stopping_.load()) return;
        done = self.job.load(std::memory_order_acquire);
        take_items(done, thread);
    }
}

void ThreadPool::wake_members_after(int thread, std::uint32_t job)
{
    const int team = team_.load(std::memory_order_relaxed);
    for (int t = 2 * thread + 1; t <= 2 * thread + 2 && t < team; ++t) {
        Worker &w = worker_[t - 1];
        // The caller has told it already; told again here, so that this
        // store and the load of `asleep` pair with the worker's store of
        // `asleep` and load of its job.
        w.job.store(job);
        if (w.asleep.load()) wake_one(w.job);
    }
}

void ThreadPool::take_items(std::uint64_t job, int thread)
{
    std::uint64_t state = next_.load(std::memory_order_acquire);
    bool first = true;
    for (;;) {
        // The job and the next item, claimed together: a thread that comes
        // late to a job never claims an item of the next one.
        if (state >> 32 != job) return;
        const std::uint64_t item = state & kClosed;
        const int count = count_.load(std::memory_order_acquire);
        if (item >= static_cast<std::uint64_t>(count)) return;
        if (!next_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel,
                                         std::memory_order_acquire))
            continue;
        // Holding an item, this thread keeps the job open: the members it
        // wakes are asked for this job and no later one.
        if (first) wake_members_after(thread, static_cast<std::uint32_t>(job));
        first = false;
        try {
            (*work_)(static_cast<int>(item), thread);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!error_) error_ = std::current_exception();
        }
        if (completed_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
            std::lock_guard lock(mutex_);
            finished_.notify_one();
        }
        state = next_.load(std::memory_order_acquire);
    }
}

}  // namespace sphercoef::detail
