// How the engine's data lie, shared by its stages: the sample grids it reads
// and writes, the Fourier grid between the longitude DFTs and the Legendre
// step, the vectors of one order (their Fourier rows and coefficient
// blocks), and the exact constants the engine computes with.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_LAYOUT_HPP
#define SPHERCOEF_CPP_ENGINE_LAYOUT_HPP

#include <cmath>
#include <cstdint>
#include <vector>

#include "FST_semi_memo.h"
#include "kernels/fused_dots.hpp"
#include <sphercoef/owners.hpp>

namespace sphercoef::detail {

// The nearest doubles to pi and 1/sqrt(2 pi), and the Fourier scale
// sqrt(2 pi)/(2bw) of the forward transform.
inline const long double kPi = std::acos(-1.0L);
inline const double kExactInvSqrt2Pi = static_cast<double>(1.0L / std::sqrt(2.0L * kPi));

inline long double fourier_scale(int bw) { return std::sqrt(2.0L * kPi) / (2.0L * bw); }

// bw rounded up to even, so that the arrays after it stay aligned.
inline int even(int bw) { return bw + bw % 2; }

// The per-thread workspaces of an engine, `doubles` each.
inline std::vector<Buffer> workspaces(int threads, std::int64_t doubles)
{
    std::vector<Buffer> all;
    for (int t = 0; t < threads; ++t) all.emplace_back(static_cast<int>(doubles));
    return all;
}

// The Legendre steps an engine can run: from tables made at construction
// (legendre_tables.hpp), the cosine-series tables or (sampled, the form for
// small bandwidths, legendre_sampled.hpp) the functions sampled at the
// rings, or on the fly, the functions computed by their recurrence as the
// transform goes.
enum class LegendreStep { tables, sampled, on_the_fly };

// How the samples of a grid lie in memory.
enum class SampleForm {
    real,         // (2bw)^2 real samples in `re`
    split,        // real parts in `re`, imaginary parts in `im`, (2bw)^2 each
    interleaved,  // 2 (2bw)^2 doubles in `re`, real and imaginary parts alternating
};

// The form's name, for messages and benchmark labels.
inline const char *sample_form_name(SampleForm form)
{
    switch (form) {
    case SampleForm::real: return "real";
    case SampleForm::split: return "split";
    case SampleForm::interleaved: return "interleaved";
    }
    return "";
}

// The samples of a grid that the engine reads (T = const double) or writes
// (T = double).
template <class T>
struct SampleGrid {
    SampleForm form;
    T *re;
    T *im = nullptr;  // split form only

    bool complex() const noexcept { return form != SampleForm::real; }

    // The grid of field f of fields that follow each other, (2bw)^2 samples
    // apart in each array.
    SampleGrid field(int f, int bw) const noexcept
    {
        const std::int64_t n = 2 * bw;
        const std::int64_t offset = f * n * n * (form == SampleForm::interleaved ? 2 : 1);
        return {form, re + offset, im == nullptr ? nullptr : im + offset};
    }
};

// Doubles of the Fourier grid of one field: real parts, then imaginary
// parts, (2bw)^2 each.
inline std::int64_t fourier_doubles(int bw) { return 8 * std::int64_t{bw} * bw; }

// The vectors of order m that share its Legendre functions, field after
// field (up to kernels::kMaxFields), each field's in the order re(+m),
// im(+m), re(-m), im(-m): their rows of the field's Fourier grid (real
// parts, then n^2 = (2bw)^2 doubles later the imaginary parts; row r holds
// frequency r, order r for r < bw and r - 2bw for r > bw), their coefficient
// blocks (bw - m values each, kit layout) and their signs ((-1)^m for -m).
// Only the first two of a field when !bothSigns or m = 0.
template <class Coefficient>
struct OrderVectors {
    int count = 0;   // vectors
    int fields = 0;
    double *row[kernels::kMaxBatchVectors];
    Coefficient *block[kernels::kMaxBatchVectors];
    double sign[kernels::kMaxBatchVectors];

    // Vectors that the caller sets one by one.
    OrderVectors() = default;

    // The vectors of `count` fields: field f's Fourier grid fourier[f], its
    // coefficients bw^2 after field f - 1's.
    OrderVectors(int bw, int m, bool bothSigns, int count, double *const *fourier,
                 Coefficient *coefRe, Coefficient *coefIm)
    {
        const std::int64_t cc = std::int64_t{bw} * bw;
        for (int f = 0; f < count; ++f)
            add_field(bw, m, bothSigns, fourier[f], coefRe + f * cc, coefIm + f * cc);
    }

    // Appends the vectors of one more field.
    void add_field(int bw, int m, bool bothSigns, double *fourier, Coefficient *coefRe,
                   Coefficient *coefIm)
    {
        const int n = 2 * bw;
        double *fourierRe = fourier;
        double *fourierIm = fourier + n * n;
        double *const rows[] = {fourierRe + m * n, fourierIm + m * n, fourierRe + (n - m) * n,
                                fourierIm + (n - m) * n};
        const int plus = kordindex(m, m, bw);
        const int minus = m > 0 ? kordindex(-m, m, bw) : plus;
        Coefficient *const blocks[] = {coefRe + plus, coefIm + plus, coefRe + minus,
                                       coefIm + minus};
        add_vectors(m, bothSigns, rows, blocks);
    }

    // Appends the vectors of one more field from their rows and blocks
    // wherever they lie: re(+m), im(+m), re(-m), im(-m) (the last two read
    // only when bothSigns and m > 0).
    void add_vectors(int m, bool bothSigns, double *const rows[4], Coefficient *const blocks[4])
    {
        const double s = m % 2 == 1 ? -1.0 : 1.0;
        const int vectors = bothSigns && m > 0 ? 4 : 2;
        const double signs[] = {1.0, 1.0, s, s};
        for (int v = 0; v < vectors; ++v, ++count) {
            row[count] = rows[v];
            block[count] = blocks[v];
            sign[count] = signs[v];
        }
        ++fields;
    }
};

}  // namespace sphercoef::detail

#endif
