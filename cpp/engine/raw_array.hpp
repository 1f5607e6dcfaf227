// The engine's arrays of doubles, uninitialised and aligned.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_RAW_ARRAY_HPP
#define SPHERCOEF_CPP_ENGINE_RAW_ARRAY_HPP

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace sphercoef::detail {

// Which arrays of 1 MiB or more the engine asks to live on huge pages
// (madvise MADV_HUGEPAGE): those that first touch makes faster (measured),
// all of them, or none.  The advice changes no result, and the transforms
// on arrays already touched by about 1%; it is all in the first touch.
enum class HugePages { measured, always, never };

// The advice for the arrays made from now on, process-wide (measured unless
// set); for benchmarks that compare them.
void set_huge_pages(HugePages advice) noexcept;

// Whether an array of `bytes` that `writers` threads first write side by
// side is asked to live on huge pages.
bool advises_huge_pages(std::size_t bytes, int writers) noexcept;

// Makes the pages of an array of `bytes` at `data` from RawArray now, on the
// calling thread, where the kernel can (MADV_POPULATE_WRITE, Linux 5.14 on;
// elsewhere its first writes fault them in as before).  Faster than the page
// faults of a first touch (1 MiB: 0.25 ms against 0.45 ms), and it spares
// the threads that would first write the array side by side the contention
// of their faults on the same page tables (1 MiB written by columns on 8
// threads: 1.6-2.1 ms).
void populate(double *data, std::size_t bytes) noexcept;

// How a team first writes an array: its members each a part of their own,
// or every member all over it (by columns).
enum class FirstWrite { in_parts, all_over };

// Whether the pages of an array of `bytes` that `writers` threads first
// write side by side as `first` says are made when it is made (populate):
// those of an array of 64 KiB or more written all over, unless they are
// huge pages that several writers fault in side by side; and the huge page
// of an array that fits one, however it is written.  Pages made at once come
// faster than by the faults of writes by columns (bw 2048 on one thread,
// made + one forward: 730-800 ms against 740-885; bw 128 the same either
// way), and a team that writes its own parts faults them in side by side.
// Writers that fault in one huge page side by side each wait for a huge page
// of their own, all but one of which are dropped (bw 128 on 8 threads, made
// + one forward in a running process: 3.3 ms on average, against 0.9 with
// the page made at once).
bool populates(std::size_t bytes, int writers, FirstWrite first) noexcept;

// An array of doubles, not initialized, aligned to 64 bytes; an array of
// 2 MiB or more, or one that advises_huge_pages names, is aligned to 2 MiB,
// and the latter is rounded up to whole huge pages and asked to live on them
// (fewer page faults when it is first written, fewer TLB misses when it is
// streamed).
struct RawArray {
    struct Free {
        void operator()(double *p) const noexcept { std::free(p); }
    };
    std::unique_ptr<double[], Free> data;

    RawArray() = default;
    // n >= 1 doubles, first written by up to `writers` threads side by side
    // (the team of the job that writes it first) as `first` says, its pages
    // made at once where populates() says so; std::bad_alloc when memory
    // runs out.
    explicit RawArray(std::int64_t n, int writers = 1, FirstWrite first = FirstWrite::in_parts);
};

}  // namespace sphercoef::detail

#endif
