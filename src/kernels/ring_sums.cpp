#include "kernels/ring_sums.hpp"

#include <atomic>

namespace sphercoef::kernels {
namespace {

// The widest supported set, on every CPU: the recurrence keeps its state
// and sums in registers, and AVX-512's 32 of them hold a block of 16 ring
// pairs and four vectors where AVX2's 16 spill (on Zen 4, whose 512-bit
// operations take two 256-bit ones, the synthesis is still 15-25% faster).
Isa widest_supported_isa()
{
    if (isa_supported(Isa::avx512)) return Isa::avx512;
    if (isa_supported(Isa::avx2)) return Isa::avx2;
    return Isa::generic;
}

// The selected instruction set; probed on first use.
std::atomic<Isa> &selected_ring_sums_isa()
{
    static std::atomic<Isa> isa{widest_supported_isa()};
    return isa;
}

}  // namespace

std::int64_t ring_analysis_workspace(int rings, int nvec)
{
    // The combinations (two a vector, each a cache line more than the ring
    // pairs), the state (three values a pair), the sums of a run of the
    // widest instruction set (8 lanes) and, for more than one field's
    // vectors, a panel's recorded run (each degree a cache line more than
    // the panel's pairs), from the first cache line (8 doubles) of the
    // workspace.
    const std::int64_t combinations = 2 * std::int64_t{nvec} * (rings + 8);
    const std::int64_t widestSums = kAnalysisRunDegrees * std::int64_t{nvec} * 8;
    const std::int64_t panel =
        nvec > kMaxVectors ? kAnalysisLongestPanelRun * std::int64_t{analysis_panel_stride(rings)} : 0;
    return combinations + 3 * std::int64_t{rings} + widestSums + panel + 8;
}

Isa ring_sums_isa() { return selected_ring_sums_isa().load(std::memory_order_relaxed); }

Isa select_ring_sums_isa(Isa isa) { return selected_ring_sums_isa().exchange(isa); }

void ring_analysis(const RingAnalysisJob &job, double *workspace)
{
#if SPHERCOEF_X86_KERNELS
    switch (ring_sums_isa()) {
    case Isa::avx512: ring_analysis_avx512(job, workspace); return;
    case Isa::avx2: ring_analysis_avx2(job, workspace); return;
    default: break;
    }
#endif
    ring_analysis_generic(job, workspace);
}

void ring_synthesis(const RingSynthesisJob &job)
{
#if SPHERCOEF_X86_KERNELS
    switch (ring_sums_isa()) {
    case Isa::avx512: ring_synthesis_avx512(job); return;
    case Isa::avx2: ring_synthesis_avx2(job); return;
    default: break;
    }
#endif
    ring_synthesis_generic(job);
}

}  // namespace sphercoef::kernels
