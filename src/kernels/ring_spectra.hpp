// The moves of the inverse longitude step: the rings' spectra, interleaved
// complex as the DFTs along the rings take them, from the columns of a
// Fourier grid (each frequency's values at the rings side by side, real and
// imaginary parts apart), and interleaved complex samples split into their
// real and imaginary parts.  Pure copies: the same values whichever
// instruction set moves them.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_KERNELS_RING_SPECTRA_HPP
#define SPHERCOEF_KERNELS_RING_SPECTRA_HPP

#include <cstdint>

namespace sphercoef::kernels {

// Frequencies r < frequencies of rings i < rings: spectra[i * spectraStride
// + 2r] = re[r * stride + i] and spectra[i * spectraStride + 2r + 1] =
// im[r * stride + i].  The lines of each column are fetched kFetchAhead
// frequencies early (columns a whole grid's row apart lie too far for the
// processor to foresee).
struct SpectraFromColumns {
    const double *re;      // frequencies rows of `stride` doubles, rings each
    const double *im;      // the same
    std::int64_t stride;
    int rings;
    int frequencies;
    double *spectra;       // rings rows of spectraStride doubles, 2 frequencies each
    std::int64_t spectraStride;
};

inline constexpr int kFetchAhead = 32;

// Runs the move with the instruction set of the ring sums (generic: one
// value at a time; AVX2 and AVX-512: four rings and two frequencies a step).
void spectra_from_columns(const SpectraFromColumns &job);

// re[k] = from[2k], im[k] = from[2k + 1] for k < count; with the same
// instruction set.
void split_samples(const double *from, std::int64_t count, double *re, double *im);

// The per-instruction-set implementations.
void spectra_from_columns_generic(const SpectraFromColumns &job);
void spectra_from_columns_avx2(const SpectraFromColumns &job);
void split_samples_generic(const double *from, std::int64_t count, double *re, double *im);
void split_samples_avx2(const double *from, std::int64_t count, double *re, double *im);

}  // namespace sphercoef::kernels

#endif
