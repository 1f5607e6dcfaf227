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

// Whether a row of interleaved complex values may go to the row plans as it
// lies: FFTW runs a plan on new arrays of the alignment it was made with.
bool plan_aligned(const double *row)
{
    return fftw_alignment_of(const_cast<double *>(row)) == 0;
}

}  // namespace

void LongitudeDfts::analyse_block(int b, SampleGrid<const double> grid, double *fourier,
                                  double *workspace) const
{
    const int n = n_;
    const int first = b * kRows;
    const int rows = std::min(kRows, n - first);
    double *spare = workspace + kRows * 2 * n;
    for (int i = 0; i < rows; ++i) {
        double *row = workspace + i * 2 * n;
        const int j = first + i;
        switch (grid.form) {
        case SampleForm::real:
            std::copy_n(grid.re + j * n, n, spare);
            fftw_execute_dft_r2c(real_.get(), spare, reinterpret_cast<fftw_complex *>(row));
            break;
        case SampleForm::split:
            for (int k = 0; k < n; ++k) {
                spare[2 * k] = grid.re[j * n + k];
                spare[2 * k + 1] = grid.im[j * n + k];
            }
            transform_row(spare, row);
            break;
        case SampleForm::interleaved: {
            const double *samples = grid.re + j * 2 * n;
            if (!plan_aligned(samples)) {
                std::copy_n(samples, 2 * n, spare);
                samples = spare;
            }
            transform_row(samples, row);
            break;
        }
        }
    }
    double *fourierRe = fourier + first;
    double *fourierIm = fourierRe + n * n;
    const int frequencies = grid.complex() ? n : bw_;
    for (int r = 0; r < frequencies; ++r)
        for (int i = 0; i < rows; ++i) {
            fourierRe[r * n + i] = workspace[i * 2 * n + 2 * r];
            fourierIm[r * n + i] = workspace[i * 2 * n + 2 * r + 1];
        }
}

void LongitudeDfts::synthesize_block(int b, const double *fourier, SampleGrid<double> grid,
                                     double *workspace) const
{
    const int n = n_;
    const int first = b * kRows;
    const int rows = std::min(kRows, n - first);
    const double *fourierRe = fourier + first;
    const double *fourierIm = fourierRe + n * n;
    const int frequencies = grid.complex() ? n : bw_ + 1;
    for (int r = 0; r < frequencies; ++r)
        for (int i = 0; i < rows; ++i) {
            workspace[i * 2 * n + 2 * r] = fourierRe[r * n + i];
            workspace[i * 2 * n + 2 * r + 1] = fourierIm[r * n + i];
        }
    double *spare = workspace + kRows * 2 * n;
    for (int i = 0; i < rows; ++i) {
        double *row = workspace + i * 2 * n;
        const int j = first + i;
        switch (grid.form) {
        case SampleForm::real:
            fftw_execute_dft_c2r(real_.get(), reinterpret_cast<fftw_complex *>(row), spare);
            std::copy_n(spare, n, grid.re + j * n);
            break;
        case SampleForm::split:
            transform_row(row, spare);
            for (int k = 0; k < n; ++k) {
                grid.re[j * n + k] = spare[2 * k];
                grid.im[j * n + k] = spare[2 * k + 1];
            }
            break;
        case SampleForm::interleaved: {
            double *samples = grid.re + j * 2 * n;
            if (plan_aligned(samples)) {
                transform_row(row, samples);
            } else {
                transform_row(row, spare);
                std::copy_n(spare, 2 * n, samples);
            }
            break;
        }
        }
    }
}

}  // namespace sphercoef::detail
