#include "engine.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <utility>

#include "FST_semi_memo.h"
#include "checks.hpp"
#include "cospmls.h"
#include "kernels/cos_tables.hpp"
#include "kernels/fused_dots.hpp"
#include "kernels/legendre_order.hpp"
#include "makeweights.h"
#include "naive_synthesis.h"
#include "pmls.h"

namespace sphercoef::detail {

RawArray::RawArray(std::int64_t n)
{
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(n);
    const std::size_t alignment = bytes >= kHugePage ? kHugePage : 64;
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    data.reset(static_cast<double *>(std::aligned_alloc(alignment, rounded)));
    if (!data) throw std::bad_alloc();
    if (alignment == kHugePage) madvise(data.get(), rounded, MADV_HUGEPAGE);
}

namespace {

// The nearest doubles to pi, 1/sqrt(2 pi), and the Fourier scale
// sqrt(2 pi)/(2bw) of the forward transform.
const long double kPi = std::acos(-1.0L);
const double kExactInvSqrt2Pi = static_cast<double>(1.0L / std::sqrt(2.0L * kPi));

long double fourier_scale(int bw) { return std::sqrt(2.0L * kPi) / (2.0L * bw); }

// Orders of one table-generation item: two groups of eight orders of one
// parity, the lanes of the recurrence.
constexpr int kOrdersPerItem = 16;

// The cosine-series tables of orders begin..end-1, in place, into transposed form.
void transpose_tables(int bw, int begin, int end, double *const *tables)
{
    std::vector<double> forward(TableSize(begin, bw));
    for (int m = begin; m < end; ++m) {
        std::copy_n(tables[m], TableSize(m, bw), forward.begin());
        Transpose_CosPmlTableGen(bw, m, forward.data(), tables[m]);
    }
}

// bw rounded up to even, so that the arrays after it stay aligned.
int even(int bw) { return bw + bw % 2; }

// The per-thread workspaces of an engine, `doubles` each.
std::vector<Buffer> workspaces(int threads, std::int64_t doubles)
{
    std::vector<Buffer> all;
    for (int t = 0; t < threads; ++t) all.emplace_back(static_cast<int>(doubles));
    return all;
}

// The vectors of order m that share its table, in the order re(+m), im(+m),
// re(-m), im(-m): their rows of the Fourier grid, their coefficient blocks
// and their signs ((-1)^m for -m).  Only the first two when !bothSigns or m = 0.
template <class Coefficient>
struct OrderVectors {
    int count;
    double *row[kernels::kMaxVectors];
    Coefficient *block[kernels::kMaxVectors];
    double sign[kernels::kMaxVectors];

    OrderVectors(int bw, int m, bool bothSigns, double *fourier, Coefficient *coefRe,
                 Coefficient *coefIm)
    {
        const int n = 2 * bw;
        double *fourierRe = fourier;
        double *fourierIm = fourier + n * n;
        const double s = m % 2 == 1 ? -1.0 : 1.0;
        count = bothSigns && m > 0 ? 4 : 2;
        double *const rows[] = {fourierRe + m * n, fourierIm + m * n, fourierRe + (n - m) * n,
                                fourierIm + (n - m) * n};
        const int plus = kordindex(m, m, bw);
        const int minus = m > 0 ? kordindex(-m, m, bw) : plus;
        Coefficient *const blocks[] = {coefRe + plus, coefIm + plus, coefRe + minus,
                                       coefIm + minus};
        const double signs[] = {1.0, 1.0, s, s};
        for (int v = 0; v < count; ++v) {
            row[v] = rows[v];
            block[v] = blocks[v];
            sign[v] = signs[v];
        }
    }
};

// The costs of the engine's jobs (JobCost), from which the pool sizes their
// teams; only their order of magnitude matters.  The times on one thread
// were fitted to the jobs with warm caches (bw 8 ... 256, within a factor
// 1.5 except at lengths FFTW plans less well), the times of moving data to
// the jobs on teams of 1, 2, 3 and 8 threads, on the machine the pool's
// start costs were measured on.  The longitude DFTs write (forward) or read
// (inverse) the Fourier grid by columns, a cache line in every row, each
// line one that another member's cache holds: 1.5 ns a byte.  The Legendre
// steps take it by rows, and the tables, and move their data at 0.2 ns a
// byte.  Only data that one thread would keep in the cache of its core
// moves at that cost; the rest comes from the shared cache or from memory
// whatever the team.
constexpr double kNsPerDftRow = 50;
constexpr double kNsPerDftPoint = 0.43;       // per point of a row, per log2 of its length
constexpr double kRealDftShare = 0.6;         // a real row DFT against a complex one
constexpr double kNsPerOrder = 330;
constexpr double kNsPerCosinePoint = 0.23;    // per point and vector, per log2 of the length
constexpr double kNsPerDotEntry = 0.32;       // per cosine-series table entry and vector
constexpr double kNsPerNaiveEntry = 0.6;      // per sampled-table entry and vector
constexpr double kNsPerCosineTableEntry = 7;  // made by the recurrence
constexpr double kNsPerSampledTableEntry = 25;
constexpr double kNsPerDftByte = 1.5;         // of the Fourier grid moved between cores
constexpr double kNsPerLegendreByte = 0.2;    // of the Fourier grid and the tables
constexpr double kCoreCacheBytes = 1 << 20;   // the cache of one core (L2)

double log2_of(int n) { return std::log2(static_cast<double>(n)); }

// Bytes of the Fourier grid that a transform fills: 2bw rows of 2bw complex
// values, bw rows for real samples.
double fourier_bytes(int bw, bool complex)
{
    const double n = 2.0 * bw;
    return (complex ? n : bw) * n * 2 * sizeof(double);
}

// The time of moving `bytes` between cores at `nsPerByte`, as far as they
// fit the cache of a core.
double moving_ns(double bytes, double nsPerByte)
{
    return nsPerByte * std::min(bytes, kCoreCacheBytes);
}

// The longitude DFTs of the 2bw rows of a grid.
JobCost dft_step(int bw, bool complex)
{
    const int n = 2 * bw;
    return {n * (kNsPerDftRow + kNsPerDftPoint * n * log2_of(n) * (complex ? 1.0 : kRealDftShare)),
            moving_ns(fourier_bytes(bw, complex), kNsPerDftByte)};
}

// The Legendre steps of all orders, four vectors per order for complex
// samples and two for real ones: cosine transforms and fused dots below the
// cutoff, naive sums from it on.
JobCost legendre_step(int bw, int cutoff, bool complex)
{
    const int vectors = complex ? 4 : 2;
    const int n = 2 * bw;
    const double cosineEntries = Reduced_SpharmonicTableSize(bw, cutoff);
    const double sampledEntries = static_cast<double>(Reduced_Naive_TableSize(bw, cutoff));
    return {kNsPerOrder * bw + vectors * (kNsPerCosinePoint * cutoff * n * log2_of(n) / 2 +
                                          kNsPerDotEntry * cosineEntries +
                                          kNsPerNaiveEntry * sampledEntries),
            moving_ns(fourier_bytes(bw, complex) +
                          (cosineEntries + sampledEntries) * sizeof(double),
                      kNsPerLegendreByte)};
}

// The team of both steps of a transform: its Legendre step reads the
// Fourier grid that its DFTs write, or the other way round, so the two run
// on one team (data spread by one team over its cores moves less than data
// gathered on one core).
int transform_team(const ThreadPool &pool, int bw, int cutoff, bool complex)
{
    const JobCost dfts = dft_step(bw, complex);
    const JobCost orders = legendre_step(bw, cutoff, complex);
    return pool.team_size(bw, {dfts.compute + orders.compute, dfts.moving + orders.moving});
}

// The tables of an engine, each made where it stays.
JobCost making_tables(int bw, int cutoff)
{
    return {kNsPerCosineTableEntry * Reduced_SpharmonicTableSize(bw, cutoff) +
                kNsPerSampledTableEntry * static_cast<double>(Reduced_Naive_TableSize(bw, cutoff)),
            0};
}

}  // namespace

// EngineTables

EngineTables::EngineTables(int bw, int cutoff, bool transposed, ThreadPool &pool)
    : cutoff_(cutoff),
      block_(std::int64_t{Reduced_SpharmonicTableSize(bw, cutoff)} +
             Reduced_Naive_TableSize(bw, cutoff)),
      tables_(bw)
{
    std::int64_t offset = 0;
    for (int m = 0; m < bw; ++m) {
        tables_[m] = block_.data.get() + offset;
        offset += m < cutoff ? TableSize(m, bw) : std::int64_t{bw - m} * 2 * bw;
    }
    const int cosineItems = (cutoff + kOrdersPerItem - 1) / kOrdersPerItem;
    pool.for_each(cosineItems + bw - cutoff, making_tables(bw, cutoff), [&](int item, int) {
        if (item >= cosineItems) {
            const int m = cutoff + item - cosineItems;
            std::vector<double> scratch(16 * static_cast<std::size_t>(bw));
            PmlTableGen(bw, m, tables_[m], scratch.data());
            return;
        }
        const int begin = item * kOrdersPerItem;
        const int end = std::min(cutoff, begin + kOrdersPerItem);
        kernels::cos_tables_by_recurrence(bw, begin, end, kernels::kExactTableConstants,
                                          tables_.data());
        if (transposed) transpose_tables(bw, begin, end, tables_.data());
    });
}

// LongitudeDfts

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

// PairCosineTransforms

PairCosineTransforms::PairCosineTransforms(int bw, const LongitudeDfts &dfts)
    : bw_(bw), dfts_(dfts), twiddles_(4 * std::int64_t{bw})
{
    const int n = 2 * bw;
    for (int k = 0; k < n; ++k) {
        const long double angle = kPi * k / (2.0L * n);
        twiddles_.data[k] = static_cast<double>(std::cos(angle));
        twiddles_.data[n + k] = static_cast<double>(std::sin(angle));
    }
}

void PairCosineTransforms::analyse_pair(double *const rows[2], const double *weights,
                                        const double sign[2], double *const even[2],
                                        double *const odd[2], double *workspace) const
{
    const int bw = bw_;
    const int n = 2 * bw;
    double *in = workspace;
    double *z = workspace + 2 * n;
    // Values 0, 2, 4, ... ascending, then 1, 3, 5, ... descending.
    for (int j = 0; j < bw; ++j) {
        in[2 * j] = rows[0][2 * j] * weights[2 * j];
        in[2 * j + 1] = rows[1][2 * j] * weights[2 * j];
        in[2 * (n - 1 - j)] = rows[0][2 * j + 1] * weights[2 * j + 1];
        in[2 * (n - 1 - j) + 1] = rows[1][2 * j + 1] * weights[2 * j + 1];
    }
    dfts_.transform_row(in, z);
    const double *cosk = twiddles_.data.get();
    const double *sink = cosk + n;
    const double c = 1.0 / std::sqrt(2.0 * static_cast<double>(n));
    const double factor[2] = {sign[0] * c, sign[1] * c};
    double *const out[2][2] = {{even[0], odd[0]}, {even[1], odd[1]}};
    for (int k = 0; k < bw; ++k) {
        const int mirror = k == 0 ? 0 : n - k;
        const double zr = z[2 * k], zi = z[2 * k + 1];
        const double mr = z[2 * mirror], mi = z[2 * mirror + 1];
        double a = cosk[k] * (zr + mr) + sink[k] * (zi - mi);
        double b = cosk[k] * (zi + mi) + sink[k] * (mr - zr);
        if (k == 0) {
            a *= kernels::kExactTableConstants.p00;
            b *= kernels::kExactTableConstants.p00;
        }
        out[0][k % 2][k / 2] = a * factor[0];
        out[1][k % 2][k / 2] = b * factor[1];
    }
}

void PairCosineTransforms::synthesize_pair(const double *const in[2], int filled,
                                           double *const rows[2], double *workspace) const
{
    const int bw = bw_;
    const int n = 2 * bw;
    double *z = workspace;
    double *out = workspace + 2 * n;
    const double *cosk = twiddles_.data.get();
    const double *sink = cosk + n;
    const double q = 0.5 / std::sqrt(static_cast<double>(bw));
    const double q0 = 1.0 / std::sqrt(static_cast<double>(n));
    std::fill_n(z, 2 * n, 0.0);
    for (int k = 0; k < filled; ++k) {
        const double p = k == 0 ? in[0][0] * q0 : in[0][k] * q;
        const double r = k == 0 ? in[1][0] * q0 : in[1][k] * q;
        z[2 * k] = cosk[k] * p - sink[k] * r;
        z[2 * k + 1] = sink[k] * p + cosk[k] * r;
        if (k == 0) continue;
        // Index n - k carries -i e^{i pi (n-k)/(2n)} times the input k.
        const int mirror = n - k;
        z[2 * mirror] = sink[mirror] * p + cosk[mirror] * r;
        z[2 * mirror + 1] = -cosk[mirror] * p + sink[mirror] * r;
    }
    dfts_.transform_row(z, out);
    for (int j = 0; j < bw; ++j) {
        rows[0][2 * j] = out[2 * j];
        rows[1][2 * j] = out[2 * j + 1];
        rows[0][2 * j + 1] = out[2 * (n - 1 - j)];
        rows[1][2 * j + 1] = out[2 * (n - 1 - j) + 1];
    }
}

// ForwardEngine.  Workspace of a thread: the naive analysis' scratch (2bw),
// four parity-split vectors and the naive result (bw each, rounded up to
// even), then the DFT rows (the workspace of a pair of cosine transforms in
// the Legendre step).

namespace {

std::int64_t dft_rows_offset(int bw) { return 2 * std::int64_t{bw} + 5 * even(bw); }

std::int64_t forward_workspace(int bw)
{
    return dft_rows_offset(bw) + (LongitudeDfts::kRows + 1) * 4 * std::int64_t{bw};
}

}  // namespace

ForwardEngine::ForwardEngine(int bw, int cutoff, int threads)
    : bw_(bw), dfts_(bw, true), pool_(threads, "ForwardTransform"),
      tables_(bw, cutoff, false, pool_),
      cosines_(bw, dfts_), weights_(4 * bw), fourier_(8 * std::int64_t{bw} * bw),
      workspace_(workspaces(pool_.size(), forward_workspace(bw)))
{
    double *w = weights_.data.get();
    makeweights(bw, w);
    const long double q = fourier_scale(bw);
    for (int i = 0; i < 4 * bw; ++i) w[i] = static_cast<double>(w[i] * q);
}

void ForwardEngine::transform(const double *gridRe, const double *gridIm, double *coefRe,
                              double *coefIm)
{
    analyse({SampleForm::split, gridRe, gridIm}, coefRe, coefIm);
}

void ForwardEngine::transform_real(const double *grid, double *coefRe, double *coefIm)
{
    analyse({SampleForm::real, grid}, coefRe, coefIm);
}

void ForwardEngine::transform_interleaved(const double *grid, double *coefRe, double *coefIm)
{
    analyse({SampleForm::interleaved, grid}, coefRe, coefIm);
}

void ForwardEngine::analyse(SampleGrid<const double> grid, double *coefRe, double *coefIm)
{
    double *fourier = fourier_.data.get();
    const int team = transform_team(pool_, bw_, cutoff(), grid.complex());
    pool_.for_each(dfts_.blocks(), team, [&](int b, int t) {
        dfts_.analyse_block(b, grid, fourier, workspace_[t].data() + dft_rows_offset(bw_));
    });
    pool_.for_each(bw_, team, [&](int m, int t) {
        analyse_order(m, grid.complex(), coefRe, coefIm, workspace_[t].data());
    });
}

void ForwardEngine::analyse_order(int m, bool bothSigns, double *coefRe, double *coefIm,
                                  double *workspace)
{
    const int bw = bw_;
    const int n = 2 * bw;
    const OrderVectors<double> order(bw, m, bothSigns, fourier_.data.get(), coefRe, coefIm);
    const double *weights = weights_.data.get();
    double *split = workspace + n;
    if (m < cutoff()) {
        const int e = even(bw);
        const double *w = weights + (m % 2 == 1 ? n : 0);
        kernels::DotsJob job{bw, m, false, tables_.table(m), order.count, {}, {}, {}};
        double *even[kernels::kMaxVectors];
        double *odd[kernels::kMaxVectors];
        for (int v = 0; v < order.count; ++v) {
            even[v] = split + v * e;
            odd[v] = even[v] + (bw + 1) / 2;
            job.even[v] = even[v];
            job.odd[v] = odd[v];
            job.out[v] = order.block[v];
        }
        for (int v = 0; v < order.count; v += 2)
            cosines_.analyse_pair(order.row + v, w, order.sign + v, even + v, odd + v,
                                  workspace + dft_rows_offset(bw));
        kernels::fused_dots(job);
    } else {
        double *result = split + 4 * even(bw);
        for (int v = 0; v < order.count; ++v) {
            Naive_AnalysisX(order.row[v], bw, m, weights, result, tables_.table(m), workspace);
            for (int i = 0; i < bw - m; ++i) order.block[v][i] = order.sign[v] * result[i];
        }
    }
    if (bothSigns || m == 0) return;
    // c(l, -m) = (-1)^m conj(c(l, m)).
    const double s = m % 2 == 1 ? -1.0 : 1.0;
    double *minusRe = coefRe + kordindex(-m, m, bw);
    double *minusIm = coefIm + kordindex(-m, m, bw);
    for (int i = 0; i < bw - m; ++i) {
        minusRe[i] = s * order.block[0][i];
        minusIm[i] = -s * order.block[1][i];
    }
}

// InverseEngine.  Workspace of a thread: four parity-split vectors (bw each,
// rounded up to even), four DCT inputs (2bw each), then the DFT rows.

namespace {

std::int64_t inverse_cosines_offset(int bw) { return 4 * std::int64_t{even(bw)}; }

std::int64_t inverse_dft_rows_offset(int bw)
{
    return inverse_cosines_offset(bw) + 8 * std::int64_t{bw};
}

std::int64_t inverse_workspace(int bw)
{
    return inverse_dft_rows_offset(bw) + (LongitudeDfts::kRows + 1) * 4 * std::int64_t{bw};
}

}  // namespace

InverseEngine::InverseEngine(int bw, int cutoff, int threads)
    : bw_(bw), dfts_(bw, false), pool_(threads, "InverseTransform"),
      tables_(bw, cutoff, true, pool_),
      cosines_(bw, dfts_), sines_(2 * bw), fourier_(8 * std::int64_t{bw} * bw),
      workspace_(workspaces(pool_.size(), inverse_workspace(bw)))
{
    std::fill_n(fourier_.data.get(), 8 * std::int64_t{bw} * bw, 0.0);
    for (int j = 0; j < 2 * bw; ++j)
        sines_.data[j] = static_cast<double>(std::sin((2 * j + 1) * kPi / (4.0L * bw)));
}

void InverseEngine::transform(const double *coefRe, const double *coefIm, double *gridRe,
                              double *gridIm)
{
    synthesize(coefRe, coefIm, {SampleForm::split, gridRe, gridIm});
}

void InverseEngine::transform_real(const double *coefRe, const double *coefIm, double *grid)
{
    synthesize(coefRe, coefIm, {SampleForm::real, grid});
}

void InverseEngine::transform_interleaved(const double *coefRe, const double *coefIm,
                                          double *grid)
{
    synthesize(coefRe, coefIm, {SampleForm::interleaved, grid});
}

void InverseEngine::synthesize(const double *coefRe, const double *coefIm,
                               SampleGrid<double> grid)
{
    const int team = transform_team(pool_, bw_, cutoff(), grid.complex());
    pool_.for_each(bw_, team, [&](int m, int t) {
        synthesize_order(m, grid.complex(), coefRe, coefIm, workspace_[t].data());
    });
    const double *fourier = fourier_.data.get();
    pool_.for_each(dfts_.blocks(), team, [&](int b, int t) {
        dfts_.synthesize_block(b, fourier, grid,
                               workspace_[t].data() + inverse_dft_rows_offset(bw_));
    });
}

void InverseEngine::synthesize_order(int m, bool bothSigns, const double *coefRe,
                                     const double *coefIm, double *workspace)
{
    const int bw = bw_;
    const int n = 2 * bw;
    const OrderVectors<const double> order(bw, m, bothSigns, fourier_.data.get(), coefRe, coefIm);
    if (m >= cutoff()) {
        for (int v = 0; v < order.count; ++v) {
            Naive_SynthesizeX(order.block[v], bw, m, order.row[v], tables_.table(m));
            kernels::finish_row(order.row[v], n, nullptr, order.sign[v] * kExactInvSqrt2Pi);
        }
        return;
    }
    const int e = even(bw);
    double *cosines = workspace + inverse_cosines_offset(bw);
    kernels::DotsJob job{bw, m, true, tables_.table(m), order.count, {}, {}, {}};
    for (int v = 0; v < order.count; ++v) {
        const int count = bw - m;
        double *even = workspace + v * e;
        double *odd = even + (count + 1) / 2;
        for (int i = 0; 2 * i < count; ++i) even[i] = order.block[v][2 * i];
        for (int i = 0; 2 * i + 1 < count; ++i) odd[i] = order.block[v][2 * i + 1];
        job.even[v] = even;
        job.odd[v] = odd;
        job.out[v] = cosines + v * n;
    }
    kernels::fused_dots(job);
    const int filled = kernels::dots_rows(job);
    double *pairRow = workspace + inverse_dft_rows_offset(bw);
    const double *sines = m % 2 == 1 ? sines_.data.get() : nullptr;
    for (int v = 0; v < order.count; v += 2) {
        const double *in[2] = {job.out[v], job.out[v + 1]};
        cosines_.synthesize_pair(in, filled, order.row + v, pairRow);
        for (int u = v; u < v + 2; ++u)
            kernels::finish_row(order.row[u], n, sines, order.sign[u] * kExactInvSqrt2Pi);
    }
}

}  // namespace sphercoef::detail
