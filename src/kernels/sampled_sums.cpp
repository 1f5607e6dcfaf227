/*
 * Sends each sampled-table job to the kernel for the instruction set that ring_sums_isa() reports,
 * asked anew on every call.
 */
#include "kernels/sampled_sums.hpp"

#include "kernels/ring_sums.hpp"

namespace sphercoef::kernels {

void sampled_analysis(const SampledAnalysisJob &job, double *workspace)
{
#if SPHERCOEF_X86_KERNELS
    switch (ring_sums_isa()) {
    case Isa::avx512: sampled_analysis_avx512(job, workspace); return;
    case Isa::avx2: sampled_analysis_avx2(job, workspace); return;
    // Any other Isa value leaves the switch for the generic kernel, the only path when
    // SPHERCOEF_X86_KERNELS is 0.
    default: break;
    }
#endif
    sampled_analysis_generic(job, workspace);
}

void sampled_synthesis(const SampledSynthesisJob &job)
{
#if SPHERCOEF_X86_KERNELS
    switch (ring_sums_isa()) {
    case Isa::avx512: sampled_synthesis_avx512(job); return;
    case Isa::avx2: sampled_synthesis_avx2(job); return;
    default: break;
    }
#endif
    sampled_synthesis_generic(job);
}

}  // namespace sphercoef::kernels
