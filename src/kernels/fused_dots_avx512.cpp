// fused_dots and fused_axpys for CPUs with AVX-512F; this file is compiled
// with -mavx512f -mavx2 -mfma and runs only when the CPU has AVX-512F.
#include <immintrin.h>

#include "kernels/fused_dots_impl.hpp"
#include "kernels/simd_lanes.hpp"

namespace sphercoef::kernels {
namespace {

struct Avx512 : Avx512Lanes {
    static constexpr int rows = 6;
    static constexpr int group = 4;
    static constexpr int unroll = 1;
    // 16 rather than 8: half the coefficients' loads and stores, 5-10%
    // faster from cache for 4 and 32 vectors, the same from memory; 24 or
    // 32 rows, as many streams read side by side, lose up to a half from
    // memory (bench_speed --kernels' Axpys* at bw 512 and 1024).
    static constexpr int axpy_rows = 16;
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
        __asm__("" : "+v"(v));
        return v;
    }
    static void store_first(double *p, int n, V v)
    {
        _mm512_mask_storeu_pd(p, static_cast<__mmask8>((1u << n) - 1u), v);
    }
    using M = __mmask8;
    static M mask_first(int n)
    {
        const int lanes = n < 0 ? 0 : n > W ? W : n;
        return static_cast<__mmask8>((1u << lanes) - 1u);
    }
    static V load_masked(const double *p, M m) { return _mm512_maskz_loadu_pd(m, p); }
    static V load_first(const double *p, int n) { return load_masked(p, mask_first(n)); }
};

// The dots of AVX-512's eight lanes on 256-bit instructions, for passes of
// one row: from memory, one field's table streams in 0.55-0.6 of the time
// of the 512-bit passes on the AMD EPYC (family 1Ah) these were tuned on,
// where single rows read by 512-bit loads, aligned or not, took 0.8-1.0 of
// it (bench_speed --kernels' FusedDots and FusedDotsInPasses at bw 512).
struct Avx512OnHalves : Avx2PairLanes {
    static constexpr int group = 4;
    static void prefetch_to_l2(const double *p)
    {
        _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T1);
    }
    static V in_register(V v)
    {
        __asm__("" : "+x"(v.low), "+x"(v.high));
        return v;
    }
    struct M {
        __m256i low, high;
    };
    static M mask_first(int n)
    {
        const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
        return {_mm256_cmpgt_epi64(_mm256_set1_epi64x(n), lane),
                _mm256_cmpgt_epi64(_mm256_set1_epi64x(n - 4), lane)};
    }
    static V load_masked(const double *p, M m)
    {
        return {_mm256_maskload_pd(p, m.low), _mm256_maskload_pd(p + 4, m.high)};
    }
};

}  // namespace

void fused_dots_avx512(const DotsJob &job) { run_fused_dots<Avx512>(job); }

void fused_row_dots_avx512(const DotsJob &job) { run_fused_dots<Avx512OnHalves, 1>(job); }

void fused_axpys_avx512(const AxpysJob &job) { run_fused_axpys<Avx512>(job); }

}  // namespace sphercoef::kernels
