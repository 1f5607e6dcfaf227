// fused_dots and fused_axpys for CPUs with AVX-512F; this file is compiled
// with -mavx512f -mfma and runs only when the CPU has AVX-512F.
#include <immintrin.h>

#include "kernels/fused_dots_impl.hpp"

namespace sphercoef::kernels {
namespace {

struct Avx512 {
    using V = __m512d;
    static constexpr int unroll = 2;
    static constexpr int W = 8;
    static void prefetch(const double *p)
    {
        _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T0);
    }
    static V set1(double x) { return _mm512_set1_pd(x); }
    static void store(double *p, V v) { _mm512_storeu_pd(p, v); }
    static void store_first(double *p, int n, V v)
    {
        _mm512_mask_storeu_pd(p, static_cast<__mmask8>((1u << n) - 1u), v);
    }
    static V zero() { return _mm512_setzero_pd(); }
    static V load(const double *p) { return _mm512_loadu_pd(p); }
    static V load_first(const double *p, int n)
    {
        return _mm512_maskz_loadu_pd(static_cast<__mmask8>((1u << n) - 1u), p);
    }
    static V fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    // The two halves added, then as for four lanes.  (The zero-masking forms
    // keep GCC 12 from warning about the undefined lanes of the plain ones.)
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

void fused_dots_avx512(const DotsJob &job) { run_fused_dots<Avx512>(job); }

void fused_axpys_avx512(const AxpysJob &job) { run_fused_axpys<Avx512>(job); }

}  // namespace sphercoef::kernels
