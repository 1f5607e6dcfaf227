// The lane operations that every vectorised kernel's SIMD trait shares, per
// instruction set: V (a vector of W doubles), zero(), set1(x), load(p),
// store(p, v) (unaligned), add, fma(a, b, c) = a*b + c and sum (of the
// lanes, in a fixed order).  A kernel's trait derives from one of these and
// adds what only it needs.  The AVX2 and AVX-512 ones exist only in sources
// compiled for those instruction sets; everything has internal linkage, so
// that code built for one instruction set is never linked into another's
// callers.  Internal to the kit; not installed.
#ifndef SPHERCOEF_KERNELS_SIMD_LANES_HPP
#define SPHERCOEF_KERNELS_SIMD_LANES_HPP

#if defined(__AVX2__) || defined(__AVX512F__)
#include <immintrin.h>
#endif

namespace sphercoef::kernels {
namespace {

struct ScalarLanes {
    using V = double;
    static constexpr int W = 1;
    static V zero() { return 0.0; }
    static V set1(double x) { return x; }
    static V load(const double *p) { return *p; }
    static void store(double *p, V v) { *p = v; }
    static V add(V a, V b) { return a + b; }
    static V fma(V a, V b, V c) { return a * b + c; }
    static double sum(V a) { return a; }
};

#if defined(__AVX2__) && defined(__FMA__)
struct Avx2Lanes {
    using V = __m256d;
    static constexpr int W = 4;
    static V zero() { return _mm256_setzero_pd(); }
    static V set1(double x) { return _mm256_set1_pd(x); }
    static V load(const double *p) { return _mm256_loadu_pd(p); }
    static void store(double *p, V v) { _mm256_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static double sum(V a)
    {
        const __m128d pair = _mm_add_pd(_mm256_castpd256_pd128(a), _mm256_extractf128_pd(a, 1));
        return _mm_cvtsd_f64(_mm_add_sd(pair, _mm_unpackhi_pd(pair, pair)));
    }
};

// Eight lanes in two 256-bit halves (lanes 0-3, then 4-7), each operation
// on both halves and the sum in the order of Avx512Lanes::sum (the halves
// added, then as for four lanes): the results of Avx512Lanes to the bit, on
// 256-bit instructions.
struct Avx2PairLanes {
    struct V {
        __m256d low, high;
    };
    static constexpr int W = 8;
    static V zero() { return {_mm256_setzero_pd(), _mm256_setzero_pd()}; }
    static V set1(double x) { return {_mm256_set1_pd(x), _mm256_set1_pd(x)}; }
    static V load(const double *p) { return {_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)}; }
    static void store(double *p, V v)
    {
        _mm256_storeu_pd(p, v.low);
        _mm256_storeu_pd(p + 4, v.high);
    }
    static V add(V a, V b) { return {_mm256_add_pd(a.low, b.low), _mm256_add_pd(a.high, b.high)}; }
    static V fma(V a, V b, V c)
    {
        return {_mm256_fmadd_pd(a.low, b.low, c.low), _mm256_fmadd_pd(a.high, b.high, c.high)};
    }
    static double sum(V a) { return Avx2Lanes::sum(_mm256_add_pd(a.low, a.high)); }
};
#endif

#if defined(__AVX512F__)
struct Avx512Lanes {
    using V = __m512d;
    static constexpr int W = 8;
    static V zero() { return _mm512_setzero_pd(); }
    static V set1(double x) { return _mm512_set1_pd(x); }
    static V load(const double *p) { return _mm512_loadu_pd(p); }
    static void store(double *p, V v) { _mm512_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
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
#endif

}  // namespace
}  // namespace sphercoef::kernels

#endif
