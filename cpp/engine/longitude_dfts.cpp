#include "engine/longitude_dfts.hpp"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernels/ring_spectra.hpp"
#include "support/raw_array.hpp"

namespace sphercoef::detail {

namespace {

// Bytes of the smallest array that the step writes in streaming stores, a
// Fourier grid or a grid of samples: smaller ones stay in the caches for the
// step that reads them next, which finds them there faster than in memory
// (measured: streaming the Fourier grid slows the whole forward transform
// at bw 64 and 128, speeds it up from bw 256 on).
constexpr std::int64_t kStreamingBytes = std::int64_t{4} << 20;

// Whether an array of `bytes` is large enough for streaming stores.
bool streamed(std::int64_t bytes) { return bytes >= kStreamingBytes; }

// Bytes of the Fourier grid of n colatitudes.
std::int64_t fourier_bytes(int n) { return 2 * std::int64_t{n} * n * std::int64_t{sizeof(double)}; }

// Whether an array of `bytes` that starts at `to` is written in streaming
// stores: a large one, 16-byte aligned (its rows and columns then are too,
// their lengths even).
bool streams_to(const double *to, std::int64_t bytes)
{
    return streamed(bytes) && reinterpret_cast<std::uintptr_t>(to) % 16 == 0;
}

// The bw whose blocks of rows go through one FFTW plan a block, its loop
// over the rows in place of a call a row (measured, one process, against a
// call a row): real rows up to bw 16 (25-35% faster from warm caches, up to
// 27% from cold ones; at bw 32 10% slower from warm ones); interleaved rows
// up to bw 32 (10-53% faster from warm caches, level to 12% faster from
// cold ones).  From bw 48 on no faster.  Split rows go the interleaved rows'
// way, through their plans, so that both complex forms give the same bits
// (a plan of their own, in place, could round otherwise).
constexpr int kRealBlockPlanBw = 16;
constexpr int kComplexBlockPlanBw = 32;

// The DFTs of `rows` rows of n values at once, complex (interleaved) or
// real, between sample rows `samples` values apart and spectra
// `spectra` complex values apart; FFTW's plan for arrays of its own
// alignment.
fftw_plan many_rows_plan(int n, int rows, bool complex, int samples, int spectra, bool forward)
{
    RawArray x(2 * std::int64_t{rows} * samples), f(2 * std::int64_t{rows} * spectra);
    double *real = x.data.get();
    auto *values = reinterpret_cast<fftw_complex *>(real);
    auto *spectrum = reinterpret_cast<fftw_complex *>(f.data.get());
    if (complex && forward)
        return fftw_plan_many_dft(1, &n, rows, values, nullptr, 1, samples, spectrum, nullptr, 1,
                                  spectra, FFTW_FORWARD, FFTW_ESTIMATE);
    if (complex)
        return fftw_plan_many_dft(1, &n, rows, spectrum, nullptr, 1, spectra, values, nullptr, 1,
                                  samples, FFTW_BACKWARD, FFTW_ESTIMATE);
    if (forward)
        return fftw_plan_many_dft_r2c(1, &n, rows, real, nullptr, 1, samples, spectrum, nullptr, 1,
                                      spectra, FFTW_ESTIMATE);
    return fftw_plan_many_dft_c2r(1, &n, rows, spectrum, nullptr, 1, spectra, real, nullptr, 1,
                                  samples, FFTW_ESTIMATE);
}

}  // namespace

int LongitudeDfts::block_rows(int bw, bool forward)
{
    return forward && streamed(fourier_bytes(2 * bw)) ? 32 : 8;
}

std::int64_t LongitudeDfts::workspace_doubles(int bw)
{
    const int rows = block_rows(bw, true);
    return (rows + 1) * std::int64_t{spectrum_stride(2 * bw)} +
           (rows_together(bw, SampleForm::interleaved) ? 4 * std::int64_t{bw} * rows : 0);
}

LongitudeDfts::LongitudeDfts(int bw, bool forward)
    : bw_(bw), n_(2 * bw), rows_(block_rows(bw, forward)), forward_(forward)
{
}

const LongitudeDfts::FormPlans &LongitudeDfts::plans(bool complex) const
{
    FormPlans &plans = plans_[complex ? 1 : 0];
    std::call_once(plans.made, [&] {
        make_fftw_planner_thread_safe();
        RawArray in(2 * std::int64_t{n_}), out(2 * std::int64_t{n_});
        double *i = in.data.get();
        double *o = out.data.get();
        auto *ci = reinterpret_cast<fftw_complex *>(i);
        auto *co = reinterpret_cast<fftw_complex *>(o);
        if (complex)
            plans.row = Plan(fftw_plan_dft_1d(n_, ci, co, forward_ ? FFTW_FORWARD : FFTW_BACKWARD,
                                              FFTW_ESTIMATE));
        else
            plans.row = Plan(forward_ ? fftw_plan_dft_r2c_1d(n_, i, co, FFTW_ESTIMATE)
                                      : fftw_plan_dft_c2r_1d(n_, ci, o, FFTW_ESTIMATE));
        if (!rows_together(bw_, complex ? SampleForm::interleaved : SampleForm::real)) return;
        const int whole = std::min(rows_, n_), tail = n_ > rows_ ? n_ % rows_ : 0;
        const int spectra = spectrum_stride(n_) / 2;
        for (const auto &[plan, rows] : {std::pair{&plans.whole, whole}, {&plans.tail, tail}})
            if (rows > 0) *plan = Plan(many_rows_plan(n_, rows, complex, n_, spectra, forward_));
    });
    return plans;
}

bool LongitudeDfts::rows_together(int bw, SampleForm form)
{
    switch (form) {
    case SampleForm::real: return bw <= kRealBlockPlanBw;
    case SampleForm::split:
    case SampleForm::interleaved: return bw <= kComplexBlockPlanBw;
    }
    return false;
}

fftw_plan LongitudeDfts::block_plan(SampleForm form, int rows) const
{
    const FormPlans &p = plans(form != SampleForm::real);
    return rows == std::min(rows_, n_) ? p.whole.get() : p.tail.get();
}

void LongitudeDfts::transform_row(const double *in, double *out) const
{
    fftw_execute_dft(plans(true).row.get(),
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

// How the forward step writes the Fourier grid: through the caches, or in
// streaming stores that write whole lines to memory without reading them
// first (the grid is written once and read later, by rows).
enum class Stores { cached, streaming };

#if defined(__SSE2__)
void store_pair(double *to, __m128d pair, Stores stores)
{
    if (stores == Stores::streaming)
        _mm_stream_pd(to, pair);
    else
        _mm_storeu_pd(to, pair);
}
#endif

// The 2x2 transpose of the pairs (a0, a1) at `a` and (b0, b1) at `b` into
// (a0, b0) at `lo` and (a1, b1) at `hi` (16-byte aligned for streaming
// stores): a frequency of two workspace rows to its values in the two
// planes of the Fourier grid, and back; two complex samples to their real
// and imaginary parts.
void transpose_pairs(const double *a, const double *b, double *lo, double *hi, Stores stores)
{
#if defined(__SSE2__)
    const __m128d x = _mm_loadu_pd(a), y = _mm_loadu_pd(b);
    store_pair(lo, _mm_unpacklo_pd(x, y), stores);
    store_pair(hi, _mm_unpackhi_pd(x, y), stores);
#else
    (void)stores;
    const double a0 = a[0], a1 = a[1], b0 = b[0], b1 = b[1];
    lo[0] = a0;
    lo[1] = b0;
    hi[0] = a1;
    hi[1] = b1;
#endif
}

// Copies `count` (even) doubles from `from` to `to` (16-byte aligned for
// streaming stores).
void copy_pairs(const double *from, double *to, int count, Stores stores)
{
#if defined(__SSE2__)
    for (int k = 0; k < count; k += 2) store_pair(to + k, _mm_loadu_pd(from + k), stores);
#else
    (void)stores;
    std::copy_n(from, count, to);
#endif
}

// The `count` (even) complex values with real parts at `re` and imaginary
// parts at `im`, interleaved into `to`.
void interleave(const double *re, const double *im, std::int64_t count, double *to)
{
    for (std::int64_t k = 0; k < count; k += 2)
        transpose_pairs(re + k, im + k, to + 2 * k, to + 2 * k + 2, Stores::cached);
}

// The converse of interleave (`re` and `im` 16-byte aligned for streaming
// stores).
void deinterleave(const double *from, std::int64_t count, double *re, double *im, Stores stores)
{
    for (std::int64_t k = 0; k < count; k += 2)
        transpose_pairs(from + 2 * k, from + 2 * k + 2, re + k, im + k, stores);
}

// Makes the streaming stores so far seen by the threads that read their
// arrays next.
void finish_streaming(Stores stores)
{
#if defined(__SSE2__)
    if (stores == Stores::streaming) _mm_sfence();
#else
    (void)stores;
#endif
}

// Moves frequencies 0..frequencies-1 of `rows` (even) workspace rows
// (interleaved complex, spectrum_stride(n) doubles apart) to the columns
// that start at `columns`, frequency r at r * stride (real parts, imaginary
// parts n * stride doubles later), `rows` doubles at each frequency in each
// plane.
void rows_to_columns(const double *workspace, double *columns, std::int64_t stride, int n,
                     int rows, int frequencies)
{
    const int spectra = LongitudeDfts::spectrum_stride(n);
    const Stores stores = streams_to(columns, 2 * n * stride * std::int64_t{sizeof(double)})
                              ? Stores::streaming
                              : Stores::cached;
    double *re = columns;
    double *im = columns + n * stride;
    for (int r = 0; r < frequencies; ++r)
        for (int i = 0; i < rows; i += 2) {
            const double *first = workspace + i * spectra + 2 * r;
            transpose_pairs(first, first + spectra, re + r * stride + i, im + r * stride + i,
                            stores);
        }
    finish_streaming(stores);
}

// The converse of rows_to_columns: frequencies 0..frequencies-1 of the
// columns at `columns` to `rows` workspace rows (kernels/ring_spectra.hpp).
void columns_to_rows(const double *columns, std::int64_t stride, double *workspace, int n,
                     int rows, int frequencies)
{
    kernels::spectra_from_columns({columns, columns + n * stride, stride, rows, frequencies,
                                   workspace, LongitudeDfts::spectrum_stride(n)});
}

// The samples of `count` interleaved complex values at `from` to their real
// and imaginary parts (16-byte aligned for streaming stores).
void split_parts(const double *from, std::int64_t count, double *re, double *im, Stores stores)
{
    if (stores == Stores::streaming)
        deinterleave(from, count, re, im, stores);
    else
        kernels::split_samples(from, count, re, im);
}

}  // namespace

double *LongitudeDfts::staging(double *workspace) const
{
    return workspace + (rows_ + 1) * spectrum_stride(n_);
}

bool LongitudeDfts::analyse_together(int first, int rows, SampleGrid<const double> grid,
                                     double *workspace) const
{
    const fftw_plan block = block_plan(grid.form, rows);
    if (block == nullptr || !plan_aligned(workspace)) return false;
    auto *spectra = reinterpret_cast<fftw_complex *>(workspace);
    const std::int64_t values = std::int64_t{rows} * n_ * (grid.complex() ? 2 : 1);
    const double *samples;
    if (grid.form == SampleForm::split) {
        const std::int64_t row = std::int64_t{first} * n_;
        double *staged = staging(workspace);
        interleave(grid.re + row, grid.im + row, values / 2, staged);
        samples = staged;
    } else {
        samples = grid.re + values / rows * first;
        if (!plan_aligned(samples))
            samples = std::copy_n(samples, values, staging(workspace)) - values;
    }
    if (grid.complex())
        fftw_execute_dft(block, reinterpret_cast<fftw_complex *>(const_cast<double *>(samples)),
                         spectra);
    else
        fftw_execute_dft_r2c(block, const_cast<double *>(samples), spectra);
    return true;
}

bool LongitudeDfts::synthesize_together(int first, int rows, SampleGrid<double> grid,
                                        double *workspace) const
{
    const fftw_plan block = block_plan(grid.form, rows);
    if (block == nullptr || !plan_aligned(workspace)) return false;
    auto *spectra = reinterpret_cast<fftw_complex *>(workspace);
    const std::int64_t values = std::int64_t{rows} * n_ * (grid.complex() ? 2 : 1);
    const bool split = grid.form == SampleForm::split;
    double *samples = split ? nullptr : grid.re + values / rows * first;
    const bool direct = !split && plan_aligned(samples);
    double *out = direct ? samples : staging(workspace);
    if (grid.complex())
        fftw_execute_dft(block, spectra, reinterpret_cast<fftw_complex *>(out));
    else
        fftw_execute_dft_c2r(block, spectra, out);
    if (split) {
        const std::int64_t row = std::int64_t{first} * n_;
        split_parts(out, values / 2, grid.re + row, grid.im + row, Stores::cached);
    } else if (!direct) {
        std::copy_n(out, values, samples);
    }
    return true;
}

void LongitudeDfts::analyse_block(int b, SampleGrid<const double> grid, double *fourier,
                                  double *workspace) const
{
    const int first = b * rows_;
    analyse_rows(first, std::min(rows_, n_ - first), grid, fourier + first, n_, workspace);
}

void LongitudeDfts::synthesize_block(int b, const double *fourier, SampleGrid<double> grid,
                                     double *workspace) const
{
    const int first = b * rows_;
    synthesize_rows(first, std::min(rows_, n_ - first), fourier + first, n_, grid, workspace);
}

void LongitudeDfts::analyse_rows(int first, int rows, SampleGrid<const double> grid,
                                 double *columns, std::int64_t stride, double *workspace) const
{
    const int n = n_;
    double *spare = workspace + rows_ * spectrum_stride(n);
    const bool together = analyse_together(first, rows, grid, workspace);
    for (int i = 0; i < (together ? 0 : rows); ++i) {
        auto *row = reinterpret_cast<fftw_complex *>(workspace + i * spectrum_stride(n));
        const int j = first + i;
        switch (grid.form) {
        case SampleForm::real: {
            const double *samples = grid.re + j * n;
            if (!plan_aligned(samples)) samples = std::copy_n(samples, n, spare) - n;
            fftw_execute_dft_r2c(plans(false).row.get(), const_cast<double *>(samples), row);
            break;
        }
        case SampleForm::split:
            interleave(grid.re + j * n, grid.im + j * n, n, spare);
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
    rows_to_columns(workspace, columns, stride, n, rows, grid.complex() ? n : bw_ + 1);
}

void LongitudeDfts::synthesize_rows(int first, int rows, const double *columns,
                                    std::int64_t stride, SampleGrid<double> grid,
                                    double *workspace) const
{
    const int n = n_;
    columns_to_rows(columns, stride, workspace, n, rows, grid.complex() ? n : bw_ + 1);
    // A large grid of samples is written in streaming stores too, from the
    // spare row.
    const std::int64_t plane = std::int64_t{n} * n * std::int64_t{sizeof(double)};
    const bool streaming =
        grid.form == SampleForm::split
            ? streams_to(grid.re, 2 * plane) && streams_to(grid.im, 2 * plane)
            : streams_to(grid.re, grid.complex() ? 2 * plane : plane);
    const Stores stores = streaming ? Stores::streaming : Stores::cached;
    double *spare = workspace + rows_ * spectrum_stride(n);
    const bool together = !streaming && synthesize_together(first, rows, grid, workspace);
    for (int i = 0; i < (together ? 0 : rows); ++i) {
        double *row = workspace + i * spectrum_stride(n);
        const int j = first + i;
        switch (grid.form) {
        case SampleForm::real: {
            double *samples = grid.re + j * n;
            const bool direct = !streaming && plan_aligned(samples);
            fftw_execute_dft_c2r(plans(false).row.get(), reinterpret_cast<fftw_complex *>(row),
                                 direct ? samples : spare);
            if (!direct) copy_pairs(spare, samples, n, stores);
            break;
        }
        case SampleForm::split:
            transform_row(row, spare);
            split_parts(spare, n, grid.re + j * n, grid.im + j * n, stores);
            break;
        case SampleForm::interleaved: {
            double *samples = grid.re + j * 2 * n;
            const bool direct = !streaming && plan_aligned(samples);
            transform_row(row, direct ? samples : spare);
            if (!direct) copy_pairs(spare, samples, 2 * n, stores);
            break;
        }
        }
    }
    finish_streaming(stores);
}

}  // namespace sphercoef::detail
