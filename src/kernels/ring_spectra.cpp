/*
 * Moves ring spectra and splits interleaved samples, choosing at each call between plain loops and
 * the AVX2 versions by the instruction set selected for the ring sums.
 */
#include "kernels/ring_spectra.hpp"

#include "kernels/ring_spectra_impl.hpp"
#include "kernels/ring_sums.hpp"

namespace sphercoef::kernels {
namespace {

// One ring at a time.
struct ValueMover {
    static constexpr int kRings = 1;
    // Called only when r + 1 is a frequency too: of 5 frequencies, r = 4 goes through
    // move_spectra's own move_value calls.
    static void move(const SpectraFromColumns &job, int r, int i)
    {
        move_value(job, r, i);
        move_value(job, r + 1, i);
    }
};

}  // namespace

void spectra_from_columns_generic(const SpectraFromColumns &job) { move_spectra<ValueMover>(job); }

// Also finishes the AVX2 version's last count % 4 samples; a count of 0 writes nothing.
void split_samples_generic(const double *from, std::int64_t count, double *re, double *im)
{
    for (std::int64_t k = 0; k < count; ++k) {
        re[k] = from[2 * k];
        im[k] = from[2 * k + 1];
    }
}

void spectra_from_columns(const SpectraFromColumns &job)
{
#if SPHERCOEF_X86_KERNELS
    // Tests for generic, not avx2, so that an AVX-512 selection takes the AVX2 mover too.
    if (ring_sums_isa() != Isa::generic) return spectra_from_columns_avx2(job);
#endif
    spectra_from_columns_generic(job);
}

void split_samples(const double *from, std::int64_t count, double *re, double *im)
{
#if SPHERCOEF_X86_KERNELS
    if (ring_sums_isa() != Isa::generic) return split_samples_avx2(from, count, re, im);
#endif
    split_samples_generic(from, count, re, im);
}

}  // namespace sphercoef::kernels
