#include "support/raw_array.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

namespace sphercoef::detail {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The smallest array asked to live on a huge page, rounded up to a whole
// one: the first write of 1.3 MB (the sampled tables of bw 64) took 0.055 ms
// on a huge page against 0.47 ms on small pages (medians of 200 fresh
// processes; means 0.16 and 0.48 ms, the huge page's with one run in fifty
// that waited 4-6 ms for one).  Below 1 MiB the page would more than double
// the array's memory.
constexpr std::size_t kSmallestHuge = std::size_t{1} << 20;

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14
#endif

// The bytes of huge pages that one thread first touches faster than small
// ones.  On this kind of machine (a KVM guest, transparent huge pages on
// madvise, defrag on madvise) a huge page costs its first touch 0.06 ms a
// MiB when the guest has one at hand and up to 2 ms a MiB when it has not
// (then it is found, or the host backs it, as the page fault waits): the
// first touch of 512 MiB took 30-1100 ms in fresh processes, against a
// steady 210 ms with small pages (0.42 ms a MiB; 100 ms on 2 threads, 32 ms
// on 8).  Arrays of some tens of MiB find huge pages at hand, arrays of
// hundreds do not; threads that touch one side by side share the wait.
// The guide's performance page gives the measured set-up times with the
// advice and without (bench_one_shot), from which this value was set.
constexpr std::size_t kHugeBytesPerWriter = std::size_t{64} << 20;

std::atomic<HugePages> hugePages{HugePages::measured};

// The threads that run side by side: those asked for, at most the cores.
int side_by_side(int writers)
{
    static const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return std::clamp(writers, 1, cores);
}

}  // namespace

void set_huge_pages(HugePages advice) noexcept { hugePages.store(advice); }

bool advises_huge_pages(std::size_t bytes, int writers) noexcept
{
    if (bytes < kSmallestHuge) return false;
    switch (hugePages.load()) {
    case HugePages::always: return true;
    case HugePages::never: return false;
    case HugePages::measured: break;
    }
    return bytes <= kHugeBytesPerWriter * static_cast<std::size_t>(side_by_side(writers));
}

void populate(double *data, std::size_t bytes) noexcept
{
    // The pages that lie in the array whole (madvise takes whole pages).
    constexpr std::uintptr_t kPage = 4096;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) / kPage * kPage;
    const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
}

bool populates(std::size_t bytes, int writers, FirstWrite first) noexcept
{
    constexpr std::size_t kSmallestPopulated = std::size_t{64} << 10;
    const bool huge = advises_huge_pages(bytes, writers);
    // One huge page: the writers of a team that faulted it in side by side
    // would each wait for a huge page of their own, only one of which is kept.
    if (huge && bytes <= kHugePage) return true;
    return first == FirstWrite::all_over && bytes >= kSmallestPopulated &&
           !(side_by_side(writers) > 1 && huge);
}

RawArray::RawArray(std::int64_t n, int writers, FirstWrite first)
{
    const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(n);
    const bool huge = advises_huge_pages(bytes, writers);
    const std::size_t alignment = huge || bytes >= kHugePage ? kHugePage : 64;
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    data.reset(static_cast<double *>(std::aligned_alloc(alignment, rounded)));
    if (!data) throw std::bad_alloc();
    if (huge) madvise(data.get(), rounded, MADV_HUGEPAGE);
    if (populates(rounded, writers, first)) populate(data.get(), bytes);
}

}  // namespace sphercoef::detail
