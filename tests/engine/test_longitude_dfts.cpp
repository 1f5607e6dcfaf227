// The engine's longitude step: every block of a grid against a direct DFT in
// long double, for each sample form, both directions and odd and even bw;
// what a step reads is left as it was and what it may not write is kept;
// arrays that lie off FFTW's alignment give the same bits as aligned ones;
// the blocked step, on one thread or several and in any block order, gives
// the bits of the plain path it folds (each row's DFT by the same FFTW plan,
// then a plain transpose), with the Fourier grid and the samples written
// through the caches or in streaming stores, and at small bw with the rows
// of a block in one plan (from the grid or staged off its alignment).
#include "engine/longitude_dfts.hpp"

#include "support/thread_pool.hpp"

#include <cfloat>
#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "reference.hpp"

namespace {

using sphercoef::detail::LongitudeDfts;
using sphercoef::detail::SampleForm;
using sphercoef::detail::sample_form_name;
using sphercoef::detail::SampleGrid;
using sphercoef::detail::ThreadPool;
using Complex = std::complex<long double>;

constexpr SampleForm kForms[] = {SampleForm::real, SampleForm::split, SampleForm::interleaved};
constexpr int kBandwidths[] = {1, 2, 3, 7, 8, 33, 64};
// A value that no step writes, in what a step must leave alone.
constexpr double kUntouched = 7.25;

// A grid of 2bw x 2bw samples of one form, its arrays starting `offset`
// doubles past an FFTW-aligned address (offset 1: an alignment that no plan
// was made with).
class FormGrid {
public:
    FormGrid(SampleForm form, int bw, int offset)
        : form_(form), n_(2 * bw), offset_(offset),
          re_(offset + (form == SampleForm::interleaved ? 2 : 1) * n_ * n_),
          im_(offset + (form == SampleForm::split ? n_ * n_ : 0))
    {
    }

    // Random values in [-1, 1] (imaginary parts 0 for real samples).
    void fill(unsigned seed)
    {
        const std::vector<double> re = reference::random_values(n_ * n_, seed);
        const std::vector<double> im = reference::random_values(n_ * n_, seed + 1);
        for (int p = 0; p < n_ * n_; ++p) set(p / n_, p % n_, {re[p], im[p]});
    }

    Complex at(int j, int k) const
    {
        const double *re = re_.data() + offset_;
        switch (form_) {
        case SampleForm::real: return re[j * n_ + k];
        case SampleForm::split: return {re[j * n_ + k], im_.data()[offset_ + j * n_ + k]};
        case SampleForm::interleaved: break;
        }
        return {re[2 * (j * n_ + k)], re[2 * (j * n_ + k) + 1]};
    }

    void set(int j, int k, Complex v)
    {
        double *re = re_.data() + offset_;
        switch (form_) {
        case SampleForm::real: re[j * n_ + k] = static_cast<double>(v.real()); return;
        case SampleForm::split:
            re[j * n_ + k] = static_cast<double>(v.real());
            im_.data()[offset_ + j * n_ + k] = static_cast<double>(v.imag());
            return;
        case SampleForm::interleaved:
            re[2 * (j * n_ + k)] = static_cast<double>(v.real());
            re[2 * (j * n_ + k) + 1] = static_cast<double>(v.imag());
            return;
        }
    }

    SampleGrid<double> grid() { return {form_, re_.data() + offset_, im_.data() + offset_}; }
    SampleGrid<const double> grid() const
    {
        return {form_, re_.data() + offset_, im_.data() + offset_};
    }

    // All samples, real parts then imaginary parts, for comparing grids.
    std::vector<double> values() const
    {
        std::vector<double> all;
        for (int part = 0; part < 2; ++part)
            for (int p = 0; p < n_ * n_; ++p) {
                const Complex v = at(p / n_, p % n_);
                all.push_back(static_cast<double>(part == 0 ? v.real() : v.imag()));
            }
        return all;
    }

private:
    SampleForm form_;
    int n_;
    int offset_;
    sphercoef::Buffer re_;
    sphercoef::Buffer im_;
};

// The n roots e^(2 pi i q / n), q < n, in long double.
std::vector<Complex> unit_roots(int n)
{
    std::vector<Complex> roots(n);
    for (int q = 0; q < n; ++q) {
        const long double angle = 2 * reference::kPi * q / n;
        roots[q] = {std::cos(angle), std::sin(angle)};
    }
    return roots;
}

// Frequency r of grid row j, sum_k x_jk e^(-2 pi i r k / n).
Complex direct_dft(const FormGrid &samples, const std::vector<Complex> &roots, int j, int r)
{
    const int n = static_cast<int>(roots.size());
    Complex sum = 0;
    for (int k = 0; k < n; ++k) sum += samples.at(j, k) * std::conj(roots[r * k % n]);
    return sum;
}

// Sample k of row j from Fourier grid column j: sum_r F_rj e^(2 pi i r k / n);
// for real samples the sum of the real spectrum F_0 ... F_bw, the others
// taken as conj(F_(n - r)) and the imaginary parts of F_0 and F_bw as 0.
Complex direct_synthesis(const std::vector<double> &fourier, const std::vector<Complex> &roots,
                         int j, int k, bool real)
{
    const int n = static_cast<int>(roots.size());
    auto value = [&](int r) { return Complex(fourier[r * n + j], fourier[n * n + r * n + j]); };
    Complex sum = 0;
    if (!real) {
        for (int r = 0; r < n; ++r) sum += value(r) * roots[r * k % n];
        return sum;
    }
    const int bw = n / 2;
    sum = value(0).real() + value(bw).real() * (k % 2 == 0 ? 1 : -1);
    for (int r = 1; r < bw; ++r) sum += 2 * (value(r) * roots[r * k % n]).real();
    return sum;
}

// The tolerance of a DFT of n values of magnitude at most 1.
double tolerance(int n) { return 8.0 * n * DBL_EPSILON; }

// Fourier rows that the samples of `form` fill or take.
int frequencies(SampleForm form, int bw) { return form == SampleForm::real ? bw + 1 : 2 * bw; }

std::vector<double> analysed(const LongitudeDfts &dfts, const FormGrid &samples, int bw)
{
    const int n = 2 * bw;
    std::vector<double> fourier(2 * n * n, kUntouched);
    std::vector<double> workspace(LongitudeDfts::workspace_doubles(bw));
    for (int b = dfts.blocks() - 1; b >= 0; --b)
        dfts.analyse_block(b, samples.grid(), fourier.data(), workspace.data());
    return fourier;
}

void synthesize(const LongitudeDfts &dfts, const std::vector<double> &fourier,
                FormGrid &samples, int bw)
{
    std::vector<double> workspace(LongitudeDfts::workspace_doubles(bw));
    for (int b = dfts.blocks() - 1; b >= 0; --b)
        dfts.synthesize_block(b, fourier.data(), samples.grid(), workspace.data());
}

TEST(LongitudeDfts, AnalysisEqualsTheDirectDft)
{
    for (SampleForm form : kForms)
        for (int bw : kBandwidths) {
            SCOPED_TRACE(std::string(sample_form_name(form)) + " bw " + std::to_string(bw));
            const int n = 2 * bw;
            FormGrid samples(form, bw, 0);
            samples.fill(static_cast<unsigned>(bw));
            const std::vector<double> before = samples.values();
            const LongitudeDfts dfts(bw, true);
            const std::vector<double> fourier = analysed(dfts, samples, bw);
            const std::vector<Complex> roots = unit_roots(n);
            double worst = 0;
            for (int r = 0; r < frequencies(form, bw); ++r)
                for (int j = 0; j < n; ++j) {
                    const Complex d = direct_dft(samples, roots, j, r) -
                                      Complex(fourier[r * n + j], fourier[n * n + r * n + j]);
                    worst = std::max(worst, static_cast<double>(std::abs(d)));
                }
            EXPECT_LE(worst, tolerance(n));
            for (int p = frequencies(form, bw) * n; p < n * n; ++p) {
                ASSERT_EQ(fourier[p], kUntouched) << "real part " << p;
                ASSERT_EQ(fourier[n * n + p], kUntouched) << "imaginary part " << p;
            }
            EXPECT_EQ(samples.values(), before);
        }
}

TEST(LongitudeDfts, SynthesisEqualsTheDirectSum)
{
    for (SampleForm form : kForms)
        for (int bw : kBandwidths) {
            SCOPED_TRACE(std::string(sample_form_name(form)) + " bw " + std::to_string(bw));
            const int n = 2 * bw;
            const bool real = form == SampleForm::real;
            // Real samples: the rows above bw hold values that must not be read.
            std::vector<double> fourier = reference::random_values(2 * n * n, 3 * bw);
            const std::vector<double> before = fourier;
            FormGrid samples(form, bw, 0);
            synthesize(LongitudeDfts(bw, false), fourier, samples, bw);
            const std::vector<Complex> roots = unit_roots(n);
            double worst = 0;
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k)
                    worst = std::max(worst, static_cast<double>(std::abs(
                                                direct_synthesis(fourier, roots, j, k, real) -
                                                samples.at(j, k))));
            EXPECT_LE(worst, tolerance(n));
            EXPECT_EQ(fourier, before);
        }
}

TEST(LongitudeDfts, ArraysOffFftwAlignmentGiveTheSameBits)
{
    for (SampleForm form : kForms)
        for (int bw : {3, 8, 16, 32}) {
            SCOPED_TRACE(std::string(sample_form_name(form)) + " bw " + std::to_string(bw));
            const int n = 2 * bw;
            FormGrid aligned(form, bw, 0), offAligned(form, bw, 1);
            aligned.fill(11);
            offAligned.fill(11);
            const LongitudeDfts forward(bw, true);
            EXPECT_EQ(analysed(forward, offAligned, bw), analysed(forward, aligned, bw));

            const std::vector<double> fourier = reference::random_values(2 * n * n, 5);
            const LongitudeDfts backward(bw, false);
            synthesize(backward, fourier, aligned, bw);
            synthesize(backward, fourier, offAligned, bw);
            EXPECT_EQ(offAligned.values(), aligned.values());
        }
}

// The plain path of the forward step: each row's spectrum by the row DFT
// (complex rows through transform_row, real rows through FFTW's r2c plan of
// 2bw values, as the step makes it), written into column j of the Fourier
// grid one value at a time; rows above bw left untouched for real samples.
std::vector<double> plain_analysis(const LongitudeDfts &dfts, const FormGrid &samples,
                                   SampleForm form, int bw)
{
    const int n = 2 * bw;
    std::vector<double> fourier(2 * n * n, kUntouched);
    sphercoef::Buffer in(2 * n), out(2 * n);
    const sphercoef::Plan r2c(fftw_plan_dft_r2c_1d(
        n, in.data(), reinterpret_cast<fftw_complex *>(out.data()), FFTW_ESTIMATE));
    for (int j = 0; j < n; ++j) {
        for (int k = 0; k < n; ++k) {
            const Complex v = samples.at(j, k);
            if (form == SampleForm::real) {
                in.data()[k] = static_cast<double>(v.real());
            } else {
                in.data()[2 * k] = static_cast<double>(v.real());
                in.data()[2 * k + 1] = static_cast<double>(v.imag());
            }
        }
        if (form == SampleForm::real)
            fftw_execute_dft_r2c(r2c.get(), in.data(),
                                 reinterpret_cast<fftw_complex *>(out.data()));
        else
            dfts.transform_row(in.data(), out.data());
        for (int r = 0; r < frequencies(form, bw); ++r) {
            fourier[r * n + j] = out.data()[2 * r];
            fourier[n * n + r * n + j] = out.data()[2 * r + 1];
        }
    }
    return fourier;
}

// The plain path of the inverse step: column j of the Fourier grid gathered
// into a row (real samples: frequencies 0..bw), the row DFT of it (complex
// rows through transform_row, real ones through FFTW's c2r plan), into the
// samples of row j.
void plain_synthesis(const LongitudeDfts &dfts, const std::vector<double> &fourier,
                     FormGrid &samples, SampleForm form, int bw)
{
    const int n = 2 * bw;
    sphercoef::Buffer in(2 * n), out(2 * n);
    const sphercoef::Plan c2r(fftw_plan_dft_c2r_1d(
        n, reinterpret_cast<fftw_complex *>(in.data()), out.data(), FFTW_ESTIMATE));
    for (int j = 0; j < n; ++j) {
        for (int r = 0; r < frequencies(form, bw); ++r) {
            in.data()[2 * r] = fourier[r * n + j];
            in.data()[2 * r + 1] = fourier[n * n + r * n + j];
        }
        if (form == SampleForm::real) {
            fftw_execute_dft_c2r(c2r.get(), reinterpret_cast<fftw_complex *>(in.data()),
                                 out.data());
            for (int k = 0; k < n; ++k) samples.set(j, k, out.data()[k]);
        } else {
            dfts.transform_row(in.data(), out.data());
            for (int k = 0; k < n; ++k)
                samples.set(j, k, {out.data()[2 * k], out.data()[2 * k + 1]});
        }
    }
}

// A Fourier grid (2 (2bw)^2 doubles) that starts `offset` doubles into its
// storage: offset 1 puts it off the 16-byte alignment of streaming stores.
class FourierGrid {
public:
    FourierGrid(int bw, int offset, double value)
        : size_(8 * bw * bw), offset_(offset), storage_(size_ + offset)
    {
        std::fill_n(data(), size_, value);
    }
    FourierGrid(const std::vector<double> &values, int offset)
        : size_(static_cast<int>(values.size())), offset_(offset), storage_(size_ + offset)
    {
        std::copy(values.begin(), values.end(), data());
    }

    double *data() { return storage_.data() + offset_; }
    std::vector<double> values() { return {data(), data() + size_}; }

private:
    int size_;
    int offset_;
    sphercoef::Buffer storage_;
};

// Runs work(b, workspace) for every block of `dfts`: on the caller alone,
// last block first, or on a pool of `threads` threads, each with its own
// workspace, the blocks going to whichever thread is free.
template <class Work>
void each_block(const LongitudeDfts &dfts, int bw, int threads, Work work)
{
    const auto doubles = static_cast<std::size_t>(LongitudeDfts::workspace_doubles(bw));
    if (threads == 1) {
        std::vector<double> workspace(doubles);
        for (int b = dfts.blocks() - 1; b >= 0; --b) work(b, workspace.data());
        return;
    }
    ThreadPool pool(threads);
    std::vector<std::vector<double>> workspaces(threads, std::vector<double>(doubles));
    pool.for_each(dfts.blocks(), threads,
                  [&](int b, int t) { work(b, workspaces[t].data()); });
}

struct StepCase {
    int bw;
    int threads;
    int fourierOffset;
    int sampleOffset;
};

// Odd and even bw, blocks that are whole, cut short (2bw not a multiple of
// the block rows) or a single short one, their rows in one plan (real
// rows up to bw 16, split ones from 16 to 32, interleaved ones up to 32) or
// a row at a time; one thread and several; the
// Fourier grid and the samples on and off the alignment of streaming
// stores, and large enough for them (arrays of 4 MiB: the Fourier grid and
// complex samples from bw 256 on, real samples from bw 363 on).
constexpr StepCase kStepCases[] = {
    {1, 1, 0, 0},   {3, 1, 1, 1},   {8, 3, 0, 0},   {13, 2, 0, 1},  {16, 1, 1, 1},
    {20, 1, 0, 1},  {20, 3, 1, 0},  {25, 2, 1, 0},  {32, 2, 0, 1},  {32, 1, 0, 0},
    {33, 1, 1, 0},  {33, 4, 0, 1},  {64, 3, 0, 0},  {257, 3, 0, 0}, {256, 1, 1, 1},
    {363, 2, 0, 0}};

std::string step_case_name(SampleForm form, const StepCase &c)
{
    return std::string(sample_form_name(form)) + " bw " + std::to_string(c.bw) + ", " +
           std::to_string(c.threads) + " threads, Fourier offset " +
           std::to_string(c.fourierOffset) + ", sample offset " + std::to_string(c.sampleOffset);
}

// The step's values against those of its plain path: the same bits where
// the rows of a block go one at a time; where they go through one plan,
// which may split each DFT differently from the row plan, within 1e-15 of
// the largest value.
void expect_plain_path_values(const std::vector<double> &step, const std::vector<double> &plain,
                              int bw, SampleForm form)
{
    if (!LongitudeDfts::rows_together(bw, form)) {
        EXPECT_EQ(step, plain);
        return;
    }
    ASSERT_EQ(step.size(), plain.size());
    double largest = 0, worst = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        largest = std::max(largest, std::abs(plain[i]));
        worst = std::max(worst, std::abs(step[i] - plain[i]));
    }
    EXPECT_LE(worst, 1e-15 * largest);
}

TEST(LongitudeDfts, BlockedAnalysisGivesTheBitsOfThePlainPath)
{
    for (SampleForm form : kForms)
        for (const StepCase &c : kStepCases) {
            SCOPED_TRACE(step_case_name(form, c));
            FormGrid filled(form, c.bw, c.sampleOffset);
            filled.fill(static_cast<unsigned>(7 * c.bw));
            const FormGrid &samples = filled;
            const LongitudeDfts dfts(c.bw, true);
            FourierGrid fourier(c.bw, c.fourierOffset, kUntouched);
            each_block(dfts, c.bw, c.threads, [&](int b, double *workspace) {
                dfts.analyse_block(b, samples.grid(), fourier.data(), workspace);
            });
            expect_plain_path_values(fourier.values(), plain_analysis(dfts, samples, form, c.bw),
                                     c.bw, form);
        }
}

TEST(LongitudeDfts, BlockedSynthesisGivesTheBitsOfThePlainPath)
{
    for (SampleForm form : kForms)
        for (const StepCase &c : kStepCases) {
            SCOPED_TRACE(step_case_name(form, c));
            const int n = 2 * c.bw;
            FourierGrid fourier(reference::random_values(2 * n * n, 5 * c.bw), c.fourierOffset);
            const LongitudeDfts dfts(c.bw, false);
            FormGrid blocked(form, c.bw, c.sampleOffset), plain(form, c.bw, 0);
            each_block(dfts, c.bw, c.threads, [&](int b, double *workspace) {
                dfts.synthesize_block(b, fourier.data(), blocked.grid(), workspace);
            });
            plain_synthesis(dfts, fourier.values(), plain, form, c.bw);
            expect_plain_path_values(blocked.values(), plain.values(), c.bw, form);
        }
}

}  // namespace
