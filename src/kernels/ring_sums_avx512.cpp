// ring_analysis and ring_synthesis, and the sums from a sampled table
// (sampled_sums.hpp), for CPUs with AVX-512F; this file is
// compiled with -mavx512f -mfma and runs only when the CPU has AVX-512F.
#include <immintrin.h>

#include "kernels/ring_sums_impl.hpp"
#include "kernels/sampled_sums_impl.hpp"
#include "kernels/simd_lanes.hpp"

namespace sphercoef::kernels {
namespace {

struct Avx512 : Avx512Lanes {
    static constexpr int kAnalysisVectors = 4;
    // The analysis of many vectors: tiles of 16 sums in registers beside
    // four degrees' values and a vector's terms, in runs of 16 degrees (7-9%
    // faster at bw 1024 than runs of 24, the same at bw 256).
    static constexpr int kPanelRunDegrees = 16;
    static constexpr int kTileDegrees = 4;
    static constexpr int kTileVectors = 4;
    static constexpr int kSynthesisVectors = 2;
    static void stream(double *p, V v) { _mm512_stream_pd(p, v); }
    static V reversed(V v) { return _mm512_maskz_permutexvar_pd(kAll, _mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7), v); }
    static void fence() { _mm_sfence(); }
    static constexpr __mmask8 kAll = 0xFF;
    static V load_reversed(const double *p) { return reversed(load(p)); }
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V fms(V a, V b, V c) { return _mm512_fmsub_pd(a, b, c); }
    static V product_error(V a, V b, V p) { return _mm512_fmsub_pd(a, b, p); }
    // The zero-masking forms, here and below, keep GCC 12 from warning about
    // the undefined lanes of the plain ones.
    static V round(V a)
    {
        return _mm512_maskz_roundscale_pd(kAll, a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    }
    static V pow2(V k) { return _mm512_maskz_scalef_pd(kAll, _mm512_set1_pd(1.0), k); }
    static V select_ge(V a, V b, V t, V f)
    {
        return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(a, b, _CMP_GE_OQ), f, t);
    }
    static bool any_at_least(V v, double bound)
    {
        return _mm512_cmp_pd_mask(_mm512_abs_pd(v), _mm512_set1_pd(bound), _CMP_GE_OQ) != 0;
    }
};

}  // namespace

void ring_analysis_avx512(const RingAnalysisJob &job, double *workspace)
{
    run_ring_analysis<Avx512>(job, workspace);
}

void ring_synthesis_avx512(const RingSynthesisJob &job) { run_ring_synthesis<Avx512>(job); }

void sampled_analysis_avx512(const SampledAnalysisJob &job, double *workspace)
{
    run_sampled_analysis<Avx512>(job, workspace);
}

void sampled_synthesis_avx512(const SampledSynthesisJob &job) { run_sampled_synthesis<Avx512>(job); }

}  // namespace sphercoef::kernels
