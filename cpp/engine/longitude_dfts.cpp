#include "engine/longitude_dfts.hpp"

#include <algorithm>

#include "engine/raw_array.hpp"

namespace sphercoef::detail {

LongitudeDfts::LongitudeDfts(int bw, bool forward) : bw_(bw), n_(2 * bw)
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

// Fourier rows ahead of the one being moved whose lines are fetched early:
// the rows lie n doubles apart, too far for the processor to foresee.
constexpr int kFetchAhead = 16;

// Moves frequencies 0..frequencies-1 of `rows` workspace rows (interleaved
// complex, spectrum_stride(n) doubles apart) to the columns of the Fourier
// grid that start at `columns` (real parts, imaginary parts n^2 doubles
// later), or back when not toGrid; each frequency is one line of kRows doubles
// in each plane.
template <bool toGrid>
void move_columns(double *workspace, double *columns, int n, int rows, int frequencies)
{
    double *re = columns;
    double *im = columns + n * n;
    for (int r = 0; r < frequencies; ++r) {
        if (r + kFetchAhead < frequencies) {
            __builtin_prefetch(re + (r + kFetchAhead) * n, toGrid, 2);
            __builtin_prefetch(im + (r + kFetchAhead) * n, toGrid, 2);
        }
        for (int i = 0; i < rows; ++i) {
            double *value = workspace + i * LongitudeDfts::spectrum_stride(n) + 2 * r;
            if constexpr (toGrid) {
                re[r * n + i] = value[0];
                im[r * n + i] = value[1];
            } else {
                value[0] = re[r * n + i];
                value[1] = im[r * n + i];
            }
        }
    }
}

}  // namespace

void LongitudeDfts::analyse_block(int b, SampleGrid<const double> grid, double *fourier,
                                  double *workspace) const
{
    const int n = n_;
    const int first = b * kRows;
    const int rows = std::min(kRows, n - first);
    double *spare = workspace + kRows * spectrum_stride(n);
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
    move_columns<true>(workspace, fourier + first, n, rows, grid.complex() ? n : bw_ + 1);
}

void LongitudeDfts::synthesize_block(int b, const double *fourier, SampleGrid<double> grid,
                                     double *workspace) const
{
    const int n = n_;
    const int first = b * kRows;
    const int rows = std::min(kRows, n - first);
    move_columns<false>(workspace, const_cast<double *>(fourier) + first, n, rows,
                        grid.complex() ? n : bw_ + 1);
    double *spare = workspace + kRows * spectrum_stride(n);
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
