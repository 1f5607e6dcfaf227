// The engine's arrays: aligned, and asked to live on huge pages only where
// the advice says so: from 1 MiB on, never for an array too large for the
// threads that first write it under the measured advice, always or never
// when that is set.
#include "engine/raw_array.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using sphercoef::detail::advises_huge_pages;
using sphercoef::detail::HugePages;
using sphercoef::detail::RawArray;
using sphercoef::detail::set_huge_pages;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Whether the mapping that holds `p` is advised huge pages: its VmFlags in
// /proc/self/smaps name "hg".
bool advised_huge(const void *p)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= address && address < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return (line + " ").find(" hg ") != std::string::npos;
        }
    }
    return false;
}

// Whether this kernel takes the advice `advice` (MADV_HUGEPAGE where it has
// transparent huge pages, MADV_POPULATE_WRITE from Linux 5.14 on).
bool kernel_takes(int advice)
{
    void *p = mmap(nullptr, 2 * kMiB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    const bool taken = madvise(p, 2 * kMiB, advice) == 0;
    munmap(p, 2 * kMiB);
    return taken;
}

constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE, where the headers lack it

// Sets the advice while it lives, and the measured one back after.
struct AdviceScope {
    explicit AdviceScope(HugePages advice) { set_huge_pages(advice); }
    AdviceScope(const AdviceScope &) = delete;
    AdviceScope &operator=(const AdviceScope &) = delete;
    ~AdviceScope() { set_huge_pages(HugePages::measured); }
};

TEST(RawArray, AsksForHugePagesWhereTheAdviceSays)
{
    struct Case {
        HugePages advice;
        std::size_t bytes;
        int writers;
        bool huge;
    };
    // Arrays of up to some tens of MiB a writer, whatever the cores.
    const Case cases[] = {
        {HugePages::measured, kMiB / 2, 1, false},
        {HugePages::measured, kMiB, 1, true},
        {HugePages::measured, kMiB + kMiB / 4, 8, true},
        {HugePages::measured, 2 * kMiB, 1, true},
        {HugePages::measured, 64 * kMiB, 1, true},
        {HugePages::measured, 64 * kMiB, 1024, true},
        {HugePages::measured, 256 * kMiB, 1, false},
        {HugePages::always, kMiB / 2, 1, false},
        {HugePages::always, 256 * kMiB, 1, true},
        {HugePages::never, 2 * kMiB, 8, false},
    };
    const bool takes = kernel_takes(MADV_HUGEPAGE);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes / 1024) + " KiB, " + std::to_string(c.writers) +
                     " writers, advice " + std::to_string(static_cast<int>(c.advice)));
        const AdviceScope scope(c.advice);
        EXPECT_EQ(advises_huge_pages(c.bytes, c.writers), c.huge);
        // Made: the mapping shows the advice whether or not its pages are.
        const RawArray array(static_cast<std::int64_t>(c.bytes / sizeof(double)), c.writers);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.data.get()) % (c.huge ? 2 * kMiB : 64), 0u);
        if (takes) {
            EXPECT_EQ(advised_huge(array.data.get()), c.huge);
        }
    }
}

// More writers never withdraw the measured advice, and a larger array never
// gains it.
TEST(RawArray, MeasuredAdviceGrowsWithTheWritersAndShrinksWithTheSize)
{
    for (std::size_t bytes = 2 * kMiB; bytes <= 4096 * kMiB; bytes *= 2)
        for (int writers = 1; writers <= 1024; writers *= 2) {
            const bool huge = advises_huge_pages(bytes, writers);
            EXPECT_LE(huge, advises_huge_pages(bytes, 2 * writers)) << bytes << " " << writers;
            EXPECT_GE(huge, advises_huge_pages(2 * bytes, writers)) << bytes << " " << writers;
        }
}

// The pages of an array that populate made, there before any write; none
// of them before (an array larger than any that the allocator keeps, on
// small pages).
TEST(RawArray, PopulateMakesTheArraysPagesAtOnce)
{
    if (!kernel_takes(kPopulateWrite)) GTEST_SKIP() << "the kernel does not populate";
    const AdviceScope scope(HugePages::never);
    const std::size_t page = 4096, bytes = 40 * kMiB;
    const RawArray array(static_cast<std::int64_t>(bytes / sizeof(double)));
    // From the second whole page on: an allocator may write the first bytes.
    auto *first = reinterpret_cast<unsigned char *>(
        (reinterpret_cast<std::uintptr_t>(array.data.get()) + 2 * page - 1) / page * page);
    const std::size_t pages = bytes / page - 2;
    auto resident = [&] {
        std::vector<unsigned char> in(pages);
        EXPECT_EQ(mincore(first, pages * page, in.data()), 0);
        std::size_t count = 0;
        for (unsigned char p : in) count += p & 1;
        return count;
    };
    EXPECT_EQ(resident(), 0u);
    sphercoef::detail::populate(array.data.get(), bytes);
    EXPECT_EQ(resident(), pages);
}

// The pages of an array written all over are made with it, unless the
// array is small or they are huge pages that a team faults in; those of an
// array written in parts are not, unless it lies on one huge page.  (The
// machines the engine runs on have two cores at least.)
TEST(RawArray, PopulatesWhatIsWrittenAllOver)
{
    using sphercoef::detail::FirstWrite;
    using sphercoef::detail::populates;
    struct Case {
        HugePages advice;
        std::size_t bytes;
        int writers;
        FirstWrite first;
        bool populated;
    };
    const Case cases[] = {
        {HugePages::measured, kMiB, 8, FirstWrite::all_over, true},
        {HugePages::measured, kMiB, 1, FirstWrite::all_over, true},
        {HugePages::measured, 4 * kMiB, 1, FirstWrite::all_over, true},
        {HugePages::measured, kMiB / 2, 8, FirstWrite::in_parts, false},
        {HugePages::measured, kMiB, 8, FirstWrite::in_parts, true},
        {HugePages::measured, 2 * kMiB, 8, FirstWrite::in_parts, true},
        {HugePages::measured, 4 * kMiB, 8, FirstWrite::in_parts, false},
        {HugePages::never, kMiB, 8, FirstWrite::in_parts, false},
        {HugePages::measured, 32 * 1024, 8, FirstWrite::all_over, false},
        {HugePages::measured, 4 * kMiB, 8, FirstWrite::all_over, false},
        {HugePages::never, 4 * kMiB, 8, FirstWrite::all_over, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes / 1024) + " KiB, " + std::to_string(c.writers) +
                     " writers");
        const AdviceScope scope(c.advice);
        EXPECT_EQ(populates(c.bytes, c.writers, c.first), c.populated);
    }
}

}  // namespace
