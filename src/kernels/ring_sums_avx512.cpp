// ring_analysis and ring_synthesis for CPUs with AVX-512F; this file is
// compiled with -mavx512f -mfma and runs only when the CPU has AVX-512F.
#include <immintrin.h>

#include "kernels/ring_sums_impl.hpp"

namespace sphercoef::kernels {
namespace {

struct Avx512 {
    using V = __m512d;
    static constexpr int W = 8;
    static constexpr int kAnalysisVectors = 4;
    static constexpr int kSynthesisVectors = 2;
    static constexpr __mmask8 kAll = 0xFF;
    static V zero() { return _mm512_setzero_pd(); }
    static V set1(double d) { return _mm512_set1_pd(d); }
    static V load(const double *p) { return _mm512_loadu_pd(p); }
    static V load_reversed(const double *p)
    {
        return _mm512_maskz_permutexvar_pd(kAll, _mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7), load(p));
    }
    static void store(double *p, V v) { _mm512_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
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
    // The two halves added, then as for four lanes.
    static double sum(V a)
    {
        const __mmask8 all = 0xF;
        const __m256d quad = _mm256_add_pd(_mm512_maskz_extractf64x4_pd(all, a, 0),
                                           _mm512_maskz_extractf64x4_pd(all, a, 1));
        const __m128d pair =
            _mm_add_pd(_mm256_castpd256_pd128(quad), _mm256_extractf128_pd(quad, 1));
        return _mm_cvtsd_f64(_mm_add_sd(pair, _mm_unpackhi_pd(pair, pair)));
    }
};

}  // namespace

void ring_analysis_avx512(const RingAnalysisJob &job, double *workspace)
{
    run_ring_analysis<Avx512>(job, workspace);
}

void ring_synthesis_avx512(const RingSynthesisJob &job) { run_ring_synthesis<Avx512>(job); }

}  // namespace sphercoef::kernels
