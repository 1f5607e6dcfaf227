// fused_dots and fused_axpys for CPUs with AVX-512F; this file is compiled
// with -mavx512f -mfma and runs only when the CPU has AVX-512F.
#include <immintrin.h>

#include "kernels/fused_dots_impl.hpp"
#include "kernels/simd_lanes.hpp"

namespace sphercoef::kernels {
namespace {

struct Avx512 : Avx512Lanes {
    static constexpr int unroll = 2;
    static void prefetch(const double *p)
    {
        _mm_prefetch(reinterpret_cast<const char *>(p), _MM_HINT_T0);
    }
    static void store_first(double *p, int n, V v)
    {
        _mm512_mask_storeu_pd(p, static_cast<__mmask8>((1u << n) - 1u), v);
    }
    static V load_first(const double *p, int n)
    {
        return _mm512_maskz_loadu_pd(static_cast<__mmask8>((1u << n) - 1u), p);
    }
};

}  // namespace

void fused_dots_avx512(const DotsJob &job) { run_fused_dots<Avx512>(job); }

void fused_axpys_avx512(const AxpysJob &job) { run_fused_axpys<Avx512>(job); }

}  // namespace sphercoef::kernels
