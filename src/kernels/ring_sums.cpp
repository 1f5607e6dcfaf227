#include "kernels/ring_sums.hpp"

namespace sphercoef::kernels {

std::int64_t ring_analysis_workspace(int rings)
{
    // The state (three values a lane) and the sums of a run of degrees of
    // the widest instruction set (8 lanes, 4 vectors).
    constexpr int kWidestSums = 64 * kMaxVectors * 8;
    return 3 * std::int64_t{rings} + kWidestSums;
}

void ring_analysis(const RingAnalysisJob &job, double *workspace)
{
#if SPHERCOEF_X86_KERNELS
    switch (active_isa()) {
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
    switch (active_isa()) {
    case Isa::avx512: ring_synthesis_avx512(job); return;
    case Isa::avx2: ring_synthesis_avx2(job); return;
    default: break;
    }
#endif
    ring_synthesis_generic(job);
}

}  // namespace sphercoef::kernels
