// Work shared among threads with small stacks, for the command's readers and
// table builder: a small stack keeps the address space the threads take (and
// the C library caches after them) small, so that the command's memory use
// under an address-space limit stays what its arrays need.  Internal; not
// installed.
#ifndef SPHERCOEF_SMALL_THREADS_HPP
#define SPHERCOEF_SMALL_THREADS_HPP

#include <pthread.h>
#include <sys/mman.h>

#include <cstddef>
#include <exception>
#include <vector>

namespace sphercoef::detail {

// Stack of one thread: enough for parsing and for FFTW's small transforms.
inline constexpr std::size_t kSmallThreadStack = std::size_t{512} << 10;

// One part of the work on a thread of its own.
template <class Work>
struct SmallThreadTask {
    const Work *work = nullptr;
    std::size_t part = 0;
    std::exception_ptr error;
    pthread_t thread{};
    bool started = false;

    void run()
    {
        try {
            (*work)(part);
        } catch (...) {
            error = std::current_exception();
        }
    }

    static void *start(void *task)
    {
        static_cast<SmallThreadTask *>(task)->run();
        return nullptr;
    }
};

// The largest n <= count, at least 1, for which the stacks of n - 1 threads
// and `margin` bytes more of address space could be mapped now: the parts
// that run_parts may start where the address space is limited, leaving
// `margin` for what they allocate.
inline std::size_t parts_with_room(std::size_t count, std::size_t margin)
{
    for (std::size_t n = count; n > 1; --n) {
        const std::size_t bytes = (n - 1) * kSmallThreadStack + margin;
        void *probe = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (probe == MAP_FAILED) continue;
        munmap(probe, bytes);
        return n;
    }
    return 1;
}

// Runs work(i) for i = 0..count-1, part 0 on the caller's thread and the
// others on threads of their own where they can be started (on the caller's
// thread otherwise); returns when all have returned and rethrows the first
// exception one of them threw.
template <class Work>
void run_parts(std::size_t count, const Work &work)
{
    std::vector<SmallThreadTask<Work>> tasks(count);
    pthread_attr_t attributes;
    const bool small = pthread_attr_init(&attributes) == 0 &&
                       pthread_attr_setstacksize(&attributes, kSmallThreadStack) == 0;
    for (std::size_t i = 0; i < count; ++i) {
        tasks[i].work = &work;
        tasks[i].part = i;
        tasks[i].started = i > 0 && small &&
                           pthread_create(&tasks[i].thread, &attributes,
                                          SmallThreadTask<Work>::start, &tasks[i]) == 0;
    }
    pthread_attr_destroy(&attributes);
    for (SmallThreadTask<Work> &task : tasks)
        if (!task.started) task.run();
    for (SmallThreadTask<Work> &task : tasks)
        if (task.started) pthread_join(task.thread, nullptr);
    for (const SmallThreadTask<Work> &task : tasks)
        if (task.error) std::rethrow_exception(task.error);
}

}  // namespace sphercoef::detail

#endif
