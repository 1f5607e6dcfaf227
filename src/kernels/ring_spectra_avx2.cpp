// spectra_from_columns and split_samples for CPUs with AVX2 (AVX-512 ones
// among them: a move gains nothing from wider vectors here); this file is
// compiled with -mavx2 and runs only when the CPU has it.
#include <immintrin.h>

#include "kernels/ring_spectra_impl.hpp"

namespace sphercoef::kernels {
namespace {

// Frequencies r and r + 1 of four rings: four vectors of columns in, a
// 4x4 transpose, a vector of each ring's spectrum out.
struct Avx2Mover {
    static constexpr int kRings = 4;
    static void move(const SpectraFromColumns &job, int r, int i)
    {
        const double *re = job.re + r * job.stride + i;
        const double *im = job.im + r * job.stride + i;
        const __m256d re0 = _mm256_loadu_pd(re), im0 = _mm256_loadu_pd(im);
        const __m256d re1 = _mm256_loadu_pd(re + job.stride), im1 = _mm256_loadu_pd(im + job.stride);
        // Rings 0 and 2, rings 1 and 3, of each frequency.
        const __m256d even0 = _mm256_unpacklo_pd(re0, im0), odd0 = _mm256_unpackhi_pd(re0, im0);
        const __m256d even1 = _mm256_unpacklo_pd(re1, im1), odd1 = _mm256_unpackhi_pd(re1, im1);
        double *to = job.spectra + i * job.spectraStride + 2 * r;
        const std::int64_t s = job.spectraStride;
        _mm256_storeu_pd(to, _mm256_permute2f128_pd(even0, even1, 0x20));
        _mm256_storeu_pd(to + s, _mm256_permute2f128_pd(odd0, odd1, 0x20));
        _mm256_storeu_pd(to + 2 * s, _mm256_permute2f128_pd(even0, even1, 0x31));
        _mm256_storeu_pd(to + 3 * s, _mm256_permute2f128_pd(odd0, odd1, 0x31));
    }
};

}  // namespace

void spectra_from_columns_avx2(const SpectraFromColumns &job) { move_spectra<Avx2Mover>(job); }

void split_samples_avx2(const double *from, std::int64_t count, double *re, double *im)
{
    std::int64_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m256d low = _mm256_loadu_pd(from + 2 * k), high = _mm256_loadu_pd(from + 2 * k + 4);
        // Lanes 0, 2, 1, 3 of each part, put in order.
        _mm256_storeu_pd(re + k, _mm256_permute4x64_pd(_mm256_unpacklo_pd(low, high), 0xD8));
        _mm256_storeu_pd(im + k, _mm256_permute4x64_pd(_mm256_unpackhi_pd(low, high), 0xD8));
    }
    split_samples_generic(from + 2 * k, count - k, re + k, im + k);
}

}  // namespace sphercoef::kernels
