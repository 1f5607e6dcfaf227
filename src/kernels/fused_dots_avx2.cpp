// fused_dots and fused_axpys for CPUs with AVX2 and FMA; this file is
// compiled with -mavx2 -mfma and runs only when the CPU has both.
#include <immintrin.h>

#include "kernels/fused_dots_impl.hpp"
#include "kernels/simd_lanes.hpp"

namespace sphercoef::kernels {
namespace {

struct Avx2 : Avx2Lanes {
    static constexpr int unroll = 2;
    static void prefetch(const double *p)
    {
        _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T0);
    }
    // By halves and single lanes: AMD's processors run the masked store
    // (vmaskmovpd) as a long microcoded sequence.
    static void store_first(double *p, int n, V v)
    {
        const __m128d low = _mm256_castpd256_pd128(v);
        if (n >= 2) {
            _mm_storeu_pd(p, low);
            if (n == 3) _mm_store_sd(p + 2, _mm256_extractf128_pd(v, 1));
        } else if (n == 1) {
            _mm_store_sd(p, low);
        }
    }
    static V load_first(const double *p, int n)
    {
        const __m256i lanes = _mm256_setr_epi64x(0, 1, 2, 3);
        return _mm256_maskload_pd(p, _mm256_cmpgt_epi64(_mm256_set1_epi64x(n), lanes));
    }
};

}  // namespace

void fused_dots_avx2(const DotsJob &job) { run_fused_dots<Avx2>(job); }

void fused_axpys_avx2(const AxpysJob &job) { run_fused_axpys<Avx2>(job); }

}  // namespace sphercoef::kernels
