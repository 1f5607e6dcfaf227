/*
 * Turns a count of doubles into an aligned, rounded-up heap block that the array's unique_ptr owns
 * and frees.
 */
#include "engine/raw_array.hpp"

#include <sys/mman.h>

#include <new>

namespace sphercoef::detail {

RawArray::RawArray(std::int64_t n)
{
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(n);
    const std::size_t alignment = bytes >= kHugePage ? kHugePage : 64;
    // aligned_alloc expects a multiple of the alignment: 100 doubles, 800 bytes, become 832.
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    data.reset(static_cast<double *>(std::aligned_alloc(alignment, rounded)));
    if (!data) throw std::bad_alloc();
    // Only advice, its result ignored: if refused, the array still works on ordinary pages.
    if (alignment == kHugePage) madvise(data.get(), rounded, MADV_HUGEPAGE);
}

}  // namespace sphercoef::detail
