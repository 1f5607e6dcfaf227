#include "kernels/fused_dots.hpp"

#include <algorithm>
#include <atomic>

namespace sphercoef::kernels {
namespace {

// The kernels of one instruction set: the dots of many vectors and of one
// field's (the plain C++ ones have a single form).
struct Implementation {
    void (*dots)(const DotsJob &);
    void (*fieldDots)(const DotsJob &);
    void (*axpys)(const AxpysJob &);
};

Implementation implementation_of(Isa isa)
{
#if SPHERCOEF_X86_KERNELS
    if (isa == Isa::avx512) return {fused_dots_avx512, fused_row_dots_avx512, fused_axpys_avx512};
    if (isa == Isa::avx2) return {fused_dots_avx2, fused_row_dots_avx2, fused_axpys_avx2};
#endif
    (void)isa;
    return {fused_dots_generic, fused_dots_generic, fused_axpys_generic};
}

// The widest supported set.  (On Zen 4 the 512-bit kernels, with their six
// rows and four vectors a pass, also stream a table from memory faster than
// the 256-bit ones: bench_speed --kernels' DotsFromMemory and AxpysFromMemory.)
Isa best_supported_isa()
{
    if (isa_supported(Isa::avx512)) return Isa::avx512;
    if (isa_supported(Isa::avx2)) return Isa::avx2;
    return Isa::generic;
}

// The selected instruction set; probed on first use.
std::atomic<Isa> &selected_isa()
{
    static std::atomic<Isa> isa{best_supported_isa()};
    return isa;
}

// Up to this many fields' vectors (kMaxVectors each) take the table one
// row at a time, a sweep over it for each field: from memory, two fields'
// sweeps ran in 0.7-0.9 of the time of their passes of several rows,
// four fields' in 0.8 to 1.1 (bench_speed --kernels' DotsFromMemory at bw 256 and
// 512 with 8 and 16 vectors), and from the cache the passes win.
constexpr int kFieldSweeps = 2;

// The vectors [v0, v0 + count) of `job` with its table.
DotsJob vectors_of(const DotsJob &job, int v0, int count)
{
    DotsJob part{job.bw, job.m, job.transposed, job.table, count, {}, {}, {}};
    for (int v = 0; v < count; ++v) {
        part.even[v] = job.even[v0 + v];
        part.odd[v] = job.odd[v0 + v];
        part.out[v] = job.out[v0 + v];
    }
    return part;
}

}  // namespace

int dots_rows(const DotsJob &job)
{
    if (!job.transposed) return job.bw - job.m;
    return job.m % 2 == 1 ? job.bw - 1 : job.bw;
}

bool isa_supported(Isa isa)
{
    switch (isa) {
    case Isa::generic: return true;
#if SPHERCOEF_X86_KERNELS
    case Isa::avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case Isa::avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma");
#endif
    default: return false;
    }
}

Isa active_isa() { return selected_isa().load(std::memory_order_relaxed); }

Isa select_isa(Isa isa) { return selected_isa().exchange(isa); }

const char *isa_name(Isa isa)
{
    switch (isa) {
    case Isa::avx2: return "avx2";
    case Isa::avx512: return "avx512";
    default: return "generic";
    }
}

int axpys_cosines(const AxpysJob &job) { return job.bw - job.m % 2; }

void fused_dots(const DotsJob &job)
{
    const Implementation kernels = implementation_of(active_isa());
    if (job.nvec > kFieldSweeps * kMaxVectors) return kernels.dots(job);
    for (int v0 = 0; v0 < job.nvec; v0 += kMaxVectors)
        kernels.fieldDots(vectors_of(job, v0, std::min(kMaxVectors, job.nvec - v0)));
}

void fused_dots_in_passes(const DotsJob &job) { implementation_of(active_isa()).dots(job); }

void fused_axpys(const AxpysJob &job) { implementation_of(active_isa()).axpys(job); }

}  // namespace sphercoef::kernels
