// fused_dots and fused_axpys for CPUs with AVX2 and FMA; this file is
// compiled with -mavx2 -mfma and runs only when the CPU has both.
#include <immintrin.h>

#include "kernels/fused_dots_impl.hpp"
#include "kernels/simd_lanes.hpp"

namespace sphercoef::kernels {
namespace {

struct Avx2 : Avx2Lanes {
    static constexpr int rows = 4;
    static constexpr int group = 2;
    static constexpr int unroll = 2;
    // 8: with two vectors of each row in flight, 16 rows ran faster from
    // cache but a fifth slower from memory.
    static constexpr int axpy_rows = 8;
    static void prefetch(const double *p)
    {
        _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T0);
    }
    // The dots' table streams from memory faster so than into L1.
    static void prefetch_to_l2(const double *p)
    {
        _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T1);
    }
    // v, held in a register: GCC would otherwise fold each of its uses into
    // an FMA as a load of its own, and loads are what the dots run short of.
    static V in_register(V v)
    {
        __asm__("" : "+x"(v));
        return v;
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
    using M = __m256i;
    static M mask_first(int n)
    {
        return _mm256_cmpgt_epi64(_mm256_set1_epi64x(n), _mm256_setr_epi64x(0, 1, 2, 3));
    }
    static V load_masked(const double *p, M m) { return _mm256_maskload_pd(p, m); }
    static V load_first(const double *p, int n) { return load_masked(p, mask_first(n)); }
};

}  // namespace

void fused_dots_avx2(const DotsJob &job) { run_fused_dots<Avx2>(job); }

void fused_row_dots_avx2(const DotsJob &job) { run_fused_dots<Avx2, 1>(job); }

void fused_axpys_avx2(const AxpysJob &job) { run_fused_axpys<Avx2>(job); }

}  // namespace sphercoef::kernels
