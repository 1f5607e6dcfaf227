// The engine's arrays of doubles, uninitialised and aligned.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_RAW_ARRAY_HPP
#define SPHERCOEF_CPP_ENGINE_RAW_ARRAY_HPP

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace sphercoef::detail {

// An array of doubles, not initialized, aligned to 64 bytes; an array of
// 2 MiB or more is aligned to 2 MiB and asked to live on huge pages (fewer
// page faults when it is first written, fewer TLB misses when it is streamed).
struct RawArray {
    struct Free {
        void operator()(double *p) const noexcept { std::free(p); }
    };
    std::unique_ptr<double[], Free> data;

    RawArray() = default;
    // n >= 1 doubles; std::bad_alloc when memory runs out.
    explicit RawArray(std::int64_t n);
};

}  // namespace sphercoef::detail

#endif
