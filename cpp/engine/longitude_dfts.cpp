#include "engine/longitude_dfts.hpp"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/raw_array.hpp"

namespace sphercoef::detail {

namespace {

// Bytes of the smallest Fourier grid written in streaming stores: smaller
// ones stay in the caches for the Legendre step, which reads them there
// faster than from memory (measured: streaming slows the whole forward
// transform at bw 64 and 128, speeds it up from bw 256 on).
constexpr std::int64_t kStreamingGridBytes = std::int64_t{4} << 20;

// Whether the Fourier grid of n colatitudes is large enough for streaming
// stores.
bool streamed_grid(int n)
{
    return 2 * std::int64_t{n} * n * std::int64_t{sizeof(double)} >= kStreamingGridBytes;
}

// Whether the columns at `columns` of the Fourier grid of n colatitudes go
// to memory in streaming stores: a streamed grid whose columns are 16-byte
// aligned (n is even, so every frequency's are then).
bool streams_to(const double *columns, int n)
{
    return streamed_grid(n) && reinterpret_cast<std::uintptr_t>(columns) % 16 == 0;
}

}  // namespace

int LongitudeDfts::block_rows(int bw, bool forward)
{
    return forward && streamed_grid(2 * bw) ? 32 : 8;
}

std::int64_t LongitudeDfts::workspace_doubles(int bw)
{
    return (block_rows(bw, true) + 1) * std::int64_t{spectrum_stride(2 * bw)};
}

LongitudeDfts::LongitudeDfts(int bw, bool forward)
    : bw_(bw), n_(2 * bw), rows_(block_rows(bw, forward))
{
    make_fftw_planner_thread_safe();
    RawArray in(2 * std::int64_t{n_}), out(2 * std::int64_t{n_});
    double *i = in.data.get();
    double *o = out.data.get();
    auto *ci = reinterpret_cast<fftw_complex *>(i);
    auto *co = reinterpret_cast<fftw_complex *>(o);
    complex_ = Plan(fftw_plan_dft_1d(n_, ci, co, forward ? FFTW_FORWARD : FFTW_BACKWARD,
                                     FFTW_ESTIMATE));
    real_ = Plan(forward ? fftw_plan_dft_r2c_1d(n_, i, co, FFTW_ESTIMATE)
                         : fftw_plan_dft_c2r_1d(n_, ci, o, FFTW_ESTIMATE));
}

void LongitudeDfts::transform_row(const double *in, double *out) const
{
    fftw_execute_dft(complex_.get(),
                     reinterpret_cast<fftw_complex *>(const_cast<double *>(in)),
                     reinterpret_cast<fftw_complex *>(out));
}

namespace {

// Whether a row may go to the row plans as it lies: FFTW runs a plan on new
// arrays of the alignment it was made with.
bool plan_aligned(const double *row)
{
    return fftw_alignment_of(const_cast<double *>(row)) == 0;
}

// Fourier rows ahead of the one being read whose lines are fetched early:
// the rows lie n doubles apart, too far for the processor to foresee.
constexpr int kFetchAhead = 32;

// How the forward step writes the Fourier grid: through the caches, or in
// streaming stores that write whole lines to memory without reading them
// first (the grid is written once and read later, by rows).
enum class Stores { cached, streaming };

// The 2x2 transpose of the pairs (a0, a1) at `a` and (b0, b1) at `b` into
// (a0, b0) at `lo` and (a1, b1) at `hi` (16-byte aligned for streaming
// stores): a frequency of two workspace rows to its values in the two
// planes of the Fourier grid, and back.
void transpose_pairs(const double *a, const double *b, double *lo, double *hi, Stores stores)
{
#if defined(__SSE2__)
    const __m128d x = _mm_loadu_pd(a), y = _mm_loadu_pd(b);
    if (stores == Stores::streaming) {
        _mm_stream_pd(lo, _mm_unpacklo_pd(x, y));
        _mm_stream_pd(hi, _mm_unpackhi_pd(x, y));
        return;
    }
    _mm_storeu_pd(lo, _mm_unpacklo_pd(x, y));
    _mm_storeu_pd(hi, _mm_unpackhi_pd(x, y));
#else
    (void)stores;
    const double a0 = a[0], a1 = a[1], b0 = b[0], b1 = b[1];
    lo[0] = a0;
    lo[1] = b0;
    hi[0] = a1;
    hi[1] = b1;
#endif
}

// Moves frequencies 0..frequencies-1 of `rows` (even) workspace rows
// (interleaved complex, spectrum_stride(n) doubles apart) to the columns of
// the Fourier grid that start at `columns` (real parts, imaginary parts n^2
// doubles later), `rows` doubles at each frequency in each plane.
void rows_to_columns(const double *workspace, double *columns, int n, int rows, int frequencies)
{
    const int stride = LongitudeDfts::spectrum_stride(n);
    const Stores stores = streams_to(columns, n) ? Stores::streaming : Stores::cached;
    double *re = columns;
    double *im = columns + std::int64_t{n} * n;
    for (int r = 0; r < frequencies; ++r)
        for (int i = 0; i < rows; i += 2) {
            const double *first = workspace + i * stride + 2 * r;
            transpose_pairs(first, first + stride, re + r * n + i, im + r * n + i, stores);
        }
#if defined(__SSE2__)
    // The streaming stores are seen by the threads that read the grid next.
    if (stores == Stores::streaming) _mm_sfence();
#endif
}

// The converse of rows_to_columns: frequencies 0..frequencies-1 of the
// columns at `columns` to `rows` workspace rows, the lines of each column
// fetched kFetchAhead frequencies early.
void columns_to_rows(const double *columns, double *workspace, int n, int rows, int frequencies)
{
    const int stride = LongitudeDfts::spectrum_stride(n);
    const double *re = columns;
    const double *im = columns + std::int64_t{n} * n;
    for (int r = 0; r < frequencies; ++r) {
        if (r + kFetchAhead < frequencies)
            for (int i = 0; i < rows; i += 8) {
                __builtin_prefetch(re + (r + kFetchAhead) * n + i, 0, 2);
                __builtin_prefetch(im + (r + kFetchAhead) * n + i, 0, 2);
            }
        for (int i = 0; i < rows; i += 2) {
            double *first = workspace + i * stride + 2 * r;
            transpose_pairs(re + r * n + i, im + r * n + i, first, first + stride,
                            Stores::cached);
        }
    }
}

}  // namespace

void LongitudeDfts::analyse_block(int b, SampleGrid<const double> grid, double *fourier,
                                  double *workspace) const
{
    const int n = n_;
    const int first = b * rows_;
    const int rows = std::min(rows_, n - first);
    double *spare = workspace + rows_ * spectrum_stride(n);
    for (int i = 0; i < rows; ++i) {
        auto *row = reinterpret_cast<fftw_complex *>(workspace + i * spectrum_stride(n));
        const int j = first + i;
        switch (grid.form) {
        case SampleForm::real: {
            const double *samples = grid.re + j * n;
            if (!plan_aligned(samples)) samples = std::copy_n(samples, n, spare) - n;
            fftw_execute_dft_r2c(real_.get(), const_cast<double *>(samples), row);
            break;
        }
        case SampleForm::split:
            for (int k = 0; k < n; ++k) {
                spare[2 * k] = grid.re[j * n + k];
                spare[2 * k + 1] = grid.im[j * n + k];
            }
            transform_row(spare, workspace + i * spectrum_stride(n));
            break;
        case SampleForm::interleaved: {
            const double *samples = grid.re + j * 2 * n;
            if (!plan_aligned(samples)) samples = std::copy_n(samples, 2 * n, spare) - 2 * n;
            transform_row(samples, workspace + i * spectrum_stride(n));
            break;
        }
        }
    }
    rows_to_columns(workspace, fourier + first, n, rows, grid.complex() ? n : bw_ + 1);
}

void LongitudeDfts::synthesize_block(int b, const double *fourier, SampleGrid<double> grid,
                                     double *workspace) const
{
    const int n = n_;
    const int first = b * rows_;
    const int rows = std::min(rows_, n - first);
    columns_to_rows(fourier + first, workspace, n, rows, grid.complex() ? n : bw_ + 1);
    double *spare = workspace + rows_ * spectrum_stride(n);
    for (int i = 0; i < rows; ++i) {
        double *row = workspace + i * spectrum_stride(n);
        const int j = first + i;
        switch (grid.form) {
        case SampleForm::real: {
            double *samples = grid.re + j * n;
            const bool aligned = plan_aligned(samples);
            fftw_execute_dft_c2r(real_.get(), reinterpret_cast<fftw_complex *>(row),
                                 aligned ? samples : spare);
            if (!aligned) std::copy_n(spare, n, samples);
            break;
        }
        case SampleForm::split:
            transform_row(row, spare);
            for (int k = 0; k < n; ++k) {
                grid.re[j * n + k] = spare[2 * k];
                grid.im[j * n + k] = spare[2 * k + 1];
            }
            break;
        case SampleForm::interleaved: {
            double *samples = grid.re + j * 2 * n;
            const bool aligned = plan_aligned(samples);
            transform_row(row, aligned ? samples : spare);
            if (!aligned) std::copy_n(spare, 2 * n, samples);
            break;
        }
        }
    }
}

}  // namespace sphercoef::detail
