// ring_analysis and ring_synthesis, and the sums from a sampled table
// (sampled_sums.hpp), for CPUs with AVX2 and FMA; this file is
// compiled with -mavx2 -mfma and runs only when the CPU has both.
#include <immintrin.h>

#include "kernels/ring_sums_impl.hpp"
#include "kernels/sampled_sums_impl.hpp"
#include "kernels/simd_lanes.hpp"

namespace sphercoef::kernels {
namespace {

struct Avx2 : Avx2Lanes {
    static constexpr int kAnalysisVectors = 4;
    // The analysis of many vectors: tiles of 12 sums of AVX2's 16
    // registers beside three degrees' values and a vector's terms (a
    // quarter faster than tiles of 8), in runs of 24 degrees (four tiles of
    // each parity).
    static constexpr int kPanelRunDegrees = 24;
    static constexpr int kTileDegrees = 3;
    static constexpr int kTileVectors = 4;
    static constexpr int kSynthesisVectors = 2;
    static void stream(double *p, V v) { _mm256_stream_pd(p, v); }
    static V reversed(V v) { return _mm256_permute4x64_pd(v, 0x1B); }
    static void fence() { _mm_sfence(); }
    static V load_reversed(const double *p) { return reversed(load(p)); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V fms(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
    static V product_error(V a, V b, V p) { return _mm256_fmsub_pd(a, b, p); }
    static V round(V a) { return _mm256_round_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    // The low bits of k + 1.5 2^52 + 1023 are those of k + 1023, the biased
    // exponent of 2^k.
    static V pow2(V k)
    {
        const __m256i biased = _mm256_castpd_si256(_mm256_add_pd(k, _mm256_set1_pd(0x1.8p52 + 1023)));
        return _mm256_castsi256_pd(_mm256_slli_epi64(biased, 52));
    }
    static V select_ge(V a, V b, V t, V f) { return _mm256_blendv_pd(f, t, _mm256_cmp_pd(a, b, _CMP_GE_OQ)); }
    static bool any_at_least(V v, double bound)
    {
        const V magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
        return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(bound), _CMP_GE_OQ)) != 0;
    }
};

}  // namespace

void ring_analysis_avx2(const RingAnalysisJob &job, double *workspace)
{
    run_ring_analysis<Avx2>(job, workspace);
}

void ring_synthesis_avx2(const RingSynthesisJob &job) { run_ring_synthesis<Avx2>(job); }

void sampled_analysis_avx2(const SampledAnalysisJob &job, double *workspace)
{
    run_sampled_analysis<Avx2>(job, workspace);
}

void sampled_synthesis_avx2(const SampledSynthesisJob &job) { run_sampled_synthesis<Avx2>(job); }

}  // namespace sphercoef::kernels
