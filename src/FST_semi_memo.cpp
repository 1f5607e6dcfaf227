#include "FST_semi_memo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "FST_semi_memo_reference.hpp"
#include "constants.hpp"
#include "cospmls.h"
#include "makeweights.h"
#include "naive_synthesis.h"
#include "primitive.h"
#include "kernels/legendre_order.hpp"
#include "seminaive.h"

namespace {

using namespace sphercoef::detail;
namespace kernels = sphercoef::kernels;

// A split-complex plan of 2bw DFTs of length 2bw: `transform` strides inside
// one DFT, `batch` strides from one DFT to the next.
fftw_plan grid_plan(fftw_iodim transform, fftw_iodim batch, double *inRe, double *inIm,
                    double *outRe, double *outIm, unsigned flags)
{
    return fftw_plan_guru_split_dft(1, &transform, 1, &batch, inRe, inIm, outRe, outIm,
                                    FFTW_ESTIMATE | flags);
}

// The Fourier grid factor sqrt(2 pi) / (2bw): the reciprocal first, then the product.
double fourier_scale(int bw) { return (1.0 / static_cast<double>(2 * bw)) * kSqrt2Pi; }

void scale(double *values, int n, double factor)
{
    for (int i = 0; i < n; ++i) values[i] *= factor;
}

// Copies n values, negated when `negate` is set.
void copy_signed(const double *from, int n, double *to, bool negate)
{
    if (negate)
        for (int i = 0; i < n; ++i) to[i] = -from[i];
    else
        std::copy_n(from, n, to);
}

// The Legendre analysis of one Fourier row of order `order` into `out`
// (bw - order values), through the result buffer and workspace of scratch.
struct RowAnalysis {
    int bw;
    int cutoff;
    double **table;
    const double *weights;
    fftw_plan *dctIIPlan;
    double *result;     // bw doubles
    double *workspace;  // 4bw doubles

    void operator()(const double *row, int order, double *out, bool negate) const
    {
        if (order < cutoff)
            SemiNaiveReduced(row, bw, order, result, workspace, table[order], weights,
                             dctIIPlan);
        else
            Naive_AnalysisX(row, bw, order, weights, result, table[order], workspace);
        copy_signed(result, bw - order, out, negate);
    }
};

// The Legendre synthesis of one order's coefficients into a row of 2bw values.
struct RowSynthesis {
    int bw;
    int cutoff;
    double **table;
    const double *sinValues;
    double *workspace;  // 2bw doubles
    fftw_plan *dctIIIPlan;

    void operator()(const double *coeffs, int order, double *row) const
    {
        if (order < cutoff)
            InvSemiNaiveReduced(coeffs, bw, order, row, table[order], sinValues, workspace,
                                dctIIIPlan);
        else
            Naive_SynthesizeX(coeffs, bw, order, row, table[order]);
    }
};

// sin(theta_j) for the n colatitudes of ArcCosEvalPts(n), which are left in `angles`.
const double *sine_values(int n, double *sines, double *angles)
{
    ArcCosEvalPts(n, angles);
    for (int j = 0; j < n; ++j) sines[j] = std::sin(angles[j]);
    return sines;
}

// Fourier row bw carries no e^{i bw phi} component.
void zero_row_bw(double *fourierRe, double *fourierIm, int bw)
{
    std::fill_n(fourierRe + bw * 2 * bw, 2 * bw, 0.0);
    std::fill_n(fourierIm + bw * 2 * bw, 2 * bw, 0.0);
}

// The backward DFT of the Fourier grid into the samples: exchanging real and
// imaginary parts turns the forward DFT into the backward one.
void inverse_grid_dft(fftw_plan *invGridPlan, double *fourierRe, double *fourierIm,
                      double *gridRe, double *gridIm)
{
    fftw_execute_split_dft(*invGridPlan, fourierIm, fourierRe, gridIm, gridRe);
}

// c(l, -m) = (-1)^m conj(c(l, m)) for every m = 1..bw-1 and l = m..bw-1.
void fill_negative_orders(double *coefRe, double *coefIm, int bw)
{
    double s = 1.0;
    for (int m = 1; m < bw; ++m) {
        s = -s;
        for (int l = m; l < bw; ++l) {
            const int from = kordindex(m, l, bw);
            const int to = kordindex(-m, l, bw);
            coefRe[to] = s * coefRe[from];
            coefIm[to] = -s * coefIm[from];
        }
    }
}

// Fourier rows r = bw+1..2bw-1 := the complex conjugates of rows 2bw-r (real samples).
void mirror_conjugate_rows(double *fourierRe, double *fourierIm, int bw)
{
    const int n = 2 * bw;
    for (int r = bw + 1; r < n; ++r) {
        copy_signed(fourierRe + (n - r) * n, n, fourierRe + r * n, false);
        copy_signed(fourierIm + (n - r) * n, n, fourierIm + r * n, true);
    }
}

// The vectors of order m that share its table, in the order re(+m), im(+m),
// re(-m), im(-m): their Fourier rows, their coefficient blocks and their
// signs ((-1)^m for -m).  Only the first two exist for real samples or m = 0.
struct OrderVectors {
    int count;
    double *row[kernels::kMaxVectors];
    double sign[kernels::kMaxVectors];
    int slot[kernels::kMaxVectors];

    OrderVectors(double *fourierRe, double *fourierIm, int bw, int m, bool bothSigns)
    {
        const int n = 2 * bw;
        const double s = m % 2 == 1 ? -1.0 : 1.0;
        count = bothSigns && m > 0 ? 4 : 2;
        double *rows[] = {fourierRe + m * n, fourierIm + m * n, fourierRe + (n - m) * n,
                          fourierIm + (n - m) * n};
        const double signs[] = {1.0, 1.0, s, s};
        const int slots[] = {kordindex(m, m, bw), kordindex(m, m, bw), kordindex(-m, m, bw),
                             kordindex(-m, m, bw)};
        for (int v = 0; v < count; ++v) {
            row[v] = rows[v];
            sign[v] = signs[v];
            slot[v] = slots[v];
        }
    }

    // Coefficient block of vector v inside (coefRe, coefIm).
    template <class T>
    T *block(T *coefRe, T *coefIm, int v) const
    {
        return (v % 2 == 0 ? coefRe : coefIm) + slot[v];
    }
};

}  // namespace

extern "C" {

int kordindex(int m, int l, int bw)
{
    if (m >= 0) return m * bw - (m - 1) * m / 2 + (l - m);
    return (bw - 1 + m) * (bw + m) / 2 + (bw + 2) * (bw - 1) / 2 + l + m + 1;
}

fftw_plan fwdGridPlan_create(int bw, double *inRe, double *inIm, double *outRe,
                             double *outIm, unsigned flags)
{
    const int n = 2 * bw;
    return grid_plan(fftw_iodim{n, 1, n}, fftw_iodim{n, n, 1}, inRe, inIm, outRe, outIm, flags);
}

fftw_plan invGridPlan_create(int bw, double *inRe, double *inIm, double *outRe,
                             double *outIm, unsigned flags)
{
    const int n = 2 * bw;
    return grid_plan(fftw_iodim{n, n, 1}, fftw_iodim{n, 1, n}, inRe, inIm, outRe, outIm, flags);
}

}  // extern "C"

namespace sphercoef::detail {

void FST_semi_memo_reference(const double *gridRe, const double *gridIm, double *coefRe,
                             double *coefIm, int bw, double **PmlTable, double *scratch,
                             int realData, int cutoff, fftw_plan *dctIIPlan,
                             fftw_plan *fwdGridPlan, const double *weights)
{
    const int n = 2 * bw;
    double *fourierRe = scratch;
    double *fourierIm = scratch + n * n;
    // An out-of-place DFT leaves its input unchanged.
    fftw_execute_split_dft(*fwdGridPlan, const_cast<double *>(gridRe),
                           const_cast<double *>(gridIm), fourierRe, fourierIm);
    scale(scratch, 2 * n * n, fourier_scale(bw));

    const RowAnalysis analyse{bw,      cutoff,       PmlTable,
                              weights, dctIIPlan,    scratch + 2 * n * n,
                              scratch + 2 * n * n + 3 * bw};
    int pos = 0;
    for (int m = 0; m < bw; ++m) {
        analyse(fourierRe + m * n, m, coefRe + pos, false);
        analyse(fourierIm + m * n, m, coefIm + pos, false);
        pos += bw - m;
    }

    if (realData) {
        fill_negative_orders(coefRe, coefIm, bw);
        return;
    }

    for (int m = bw - 1; m > 0; --m) {
        const bool odd = m % 2 == 1;
        analyse(fourierRe + (n - m) * n, m, coefRe + pos, odd);
        analyse(fourierIm + (n - m) * n, m, coefIm + pos, odd);
        pos += bw - m;
    }
}

void InvFST_semi_memo_reference(const double *coefRe, const double *coefIm, double *gridRe,
                                double *gridIm, int bw, double **transPmlTable,
                                double *scratch, int realData, int cutoff,
                                fftw_plan *dctIIIPlan, fftw_plan *invGridPlan)
{
    const int n = 2 * bw;
    double *fourierRe = scratch;
    double *fourierIm = scratch + n * n;
    double *rowRe = scratch + 2 * n * n;
    double *rowIm = rowRe + n;
    const double *sinValues = sine_values(n, rowRe + 2 * n, rowRe + 3 * n);

    const RowSynthesis synthesize{bw, cutoff, transPmlTable, sinValues, rowRe + 4 * n,
                                  dctIIIPlan};
    const double *pRe = coefRe;
    const double *pIm = coefIm;
    // Synthesizes the block at (pRe, pIm) as order `order` into Fourier row r.
    auto synthesize_row = [&](int order, int r, bool negate) {
        synthesize(pRe, order, rowRe);
        synthesize(pIm, order, rowIm);
        copy_signed(rowRe, n, fourierRe + r * n, negate);
        copy_signed(rowIm, n, fourierIm + r * n, negate);
        pRe += bw - order;
        pIm += bw - order;
    };

    for (int m = 0; m < bw; ++m) synthesize_row(m, m, false);
    zero_row_bw(fourierRe, fourierIm, bw);
    if (realData)
        mirror_conjugate_rows(fourierRe, fourierIm, bw);
    else
        for (int r = bw + 1; r < n; ++r) synthesize_row(n - r, r, (n - r) % 2 == 1);

    scale(scratch, 2 * n * n, kInvSqrt2Pi);
    inverse_grid_dft(invGridPlan, fourierRe, fourierIm, gridRe, gridIm);
}

}  // namespace sphercoef::detail

extern "C" {

void FST_semi_memo(const double *gridRe, const double *gridIm, double *coefRe,
                   double *coefIm, int bw, double **PmlTable, double *scratch, int realData,
                   int cutoff, fftw_plan *dctIIPlan, fftw_plan *fwdGridPlan,
                   const double *weights)
{
    const int n = 2 * bw;
    double *fourierRe = scratch;
    double *fourierIm = scratch + n * n;
    fftw_execute_split_dft(*fwdGridPlan, const_cast<double *>(gridRe),
                           const_cast<double *>(gridIm), fourierRe, fourierIm);
    // The Fourier scale is applied as the rows are read, not in a pass of its own.
    const double q = fourier_scale(bw);
    double *tail = scratch + 2 * n * n;
    // Fourier row bw is never read: it holds the parity-split cosine coefficients.
    double *spareRe = fourierRe + bw * n;
    double *spareIm = fourierIm + bw * n;
    const kernels::OrderAnalysis seminaive{
        bw,  weights,    q, kP00, *dctIIPlan, tail + 3 * bw, tail + 5 * bw,
        {spareRe, spareRe + bw, spareIm, spareIm + bw}};
    const RowAnalysis naive{bw, cutoff, PmlTable, weights, dctIIPlan, tail, tail + 3 * bw};

    for (int m = 0; m < bw; ++m) {
        const OrderVectors order(fourierRe, fourierIm, bw, m, realData == 0);
        double *out[kernels::kMaxVectors];
        for (int v = 0; v < order.count; ++v) out[v] = order.block(coefRe, coefIm, v);
        if (m < cutoff) {
            seminaive(m, PmlTable[m], order.count, order.row, order.sign, out);
            continue;
        }
        for (int v = 0; v < order.count; ++v) {
            scale(order.row[v], n, q);
            naive(order.row[v], m, out[v], order.sign[v] < 0.0);
        }
    }
    if (realData) fill_negative_orders(coefRe, coefIm, bw);
}

void InvFST_semi_memo(const double *coefRe, const double *coefIm, double *gridRe,
                      double *gridIm, int bw, double **transPmlTable, double *scratch,
                      int realData, int cutoff, fftw_plan *dctIIIPlan, fftw_plan *invGridPlan)
{
    const int n = 2 * bw;
    double *fourierRe = scratch;
    double *fourierIm = scratch + n * n;
    double *tail = scratch + 2 * n * n;
    const double *sinValues = sine_values(n, tail + 2 * n, tail + 3 * n);
    // Fourier row bw holds the parity-split coefficients until it is zeroed;
    // the angles are not needed once the sines are known.
    double *spareRe = fourierRe + bw * n;
    double *spareIm = fourierIm + bw * n;
    const kernels::OrderSynthesis seminaive{bw,
                                            sinValues,
                                            kInvSqrt2Pi,
                                            *dctIIIPlan,
                                            {spareRe, spareRe + bw, spareIm, spareIm + bw},
                                            {tail, tail + n, tail + 3 * n, tail + 4 * n}};

    for (int m = 0; m < bw; ++m) {
        const OrderVectors order(fourierRe, fourierIm, bw, m, realData == 0);
        const double *coeffs[kernels::kMaxVectors];
        for (int v = 0; v < order.count; ++v) coeffs[v] = order.block(coefRe, coefIm, v);
        if (m < cutoff) {
            seminaive(m, transPmlTable[m], order.count, coeffs, order.sign, order.row);
            continue;
        }
        for (int v = 0; v < order.count; ++v) {
            Naive_SynthesizeX(coeffs[v], bw, m, order.row[v], transPmlTable[m]);
            kernels::finish_row(order.row[v], n, nullptr, order.sign[v] * kInvSqrt2Pi);
        }
    }
    zero_row_bw(fourierRe, fourierIm, bw);
    if (realData) mirror_conjugate_rows(fourierRe, fourierIm, bw);
    inverse_grid_dft(invGridPlan, fourierRe, fourierIm, gridRe, gridIm);
}

void FZT_semi_memo(const double *gridRe, const double *gridIm, double *zonalRe,
                   double *zonalIm, int bw, const double *cosTable, double *scratch,
                   int realData, fftw_plan *dctIIPlan, const double *weights)
{
    const int n = 2 * bw;
    const double q = fourier_scale(bw);
    for (int j = 0; j < n; ++j) {
        double sumRe = 0.0;
        double sumIm = 0.0;
        for (int k = 0; k < n; ++k) {
            sumRe += gridRe[j * n + k];
            sumIm += gridIm[j * n + k];
        }
        scratch[j] = q * sumRe;
        scratch[n + j] = q * sumIm;
    }
    SemiNaiveReduced(scratch, bw, 0, zonalRe, scratch + 2 * n, cosTable, weights, dctIIPlan);
    if (realData) {
        std::fill_n(zonalIm, bw, 0.0);
        return;
    }
    SemiNaiveReduced(scratch + n, bw, 0, zonalIm, scratch + 2 * n, cosTable, weights,
                     dctIIPlan);
}

void TransMult(const double *coefRe, const double *coefIm, const double *zonalRe,
               const double *zonalIm, double *prodRe, double *prodIm, int bw)
{
    int t = 0;
    // Orders 0..bw-1, then -(bw-1)..-1: |m| runs 0..bw-1, then bw-1..1.
    auto multiply_order = [&](int absM) {
        for (int l = absM; l < bw; ++l, ++t) {
            const double a = zonalRe[l] * coefRe[t] - zonalIm[l] * coefIm[t];
            const double b = zonalRe[l] * coefIm[t] + zonalIm[l] * coefRe[t];
            const double g = std::sqrt(kFourPi / static_cast<double>(2 * l + 1));
            prodRe[t] = g * a;
            prodIm[t] = g * b;
        }
    };
    for (int m = 0; m < bw; ++m) multiply_order(m);
    for (int m = bw - 1; m > 0; --m) multiply_order(m);
}

void Conv2Sphere_semi_memo(const double *signalRe, const double *signalIm,
                           const double *filterRe, const double *filterIm, double *outRe,
                           double *outIm, int bw, double *scratch)
{
    const int n = 2 * bw;
    const int T = Reduced_SpharmonicTableSize(bw, bw);
    const int bw2 = bw * bw;
    double *coefRe = scratch + 2 * T;
    double *coefIm = coefRe + bw2;
    double *prodRe = coefIm + bw2;
    double *prodIm = prodRe + bw2;
    double *zonalRe = prodIm + bw2;
    double *zonalIm = zonalRe + bw;
    double *work = zonalIm + bw;

    auto *weights = static_cast<double *>(std::malloc(sizeof(double) * 4 * bw));
    if (weights == nullptr) return;
    makeweights(bw, weights);

    // The DCTs run on sub-arrays of `work` whose alignment varies with bw; the
    // grid plans are made on the very arrays they run on.
    auto *in = const_cast<double *>(signalRe);
    fftw_plan dctIIPlan =
        fftw_plan_r2r_1d(n, weights, in, FFTW_REDFT10, FFTW_ESTIMATE | FFTW_UNALIGNED);
    fftw_plan dctIIIPlan =
        fftw_plan_r2r_1d(n, weights, in, FFTW_REDFT01, FFTW_ESTIMATE | FFTW_UNALIGNED);
    fftw_plan fwdGridPlan = fwdGridPlan_create(bw, in, const_cast<double *>(signalIm), work,
                                               work + n * n, 0);
    fftw_plan invGridPlan = invGridPlan_create(bw, work + n * n, work, outIm, outRe, 0);

    double **table = Spharmonic_Pml_Table(bw, scratch, work);
    double **transTable =
        table ? Transpose_Spharmonic_Pml_Table(table, bw, scratch + T, work) : nullptr;
    const bool planned = dctIIPlan && dctIIIPlan && fwdGridPlan && invGridPlan;
    if (planned && transTable != nullptr) {
        FST_semi_memo(signalRe, signalIm, coefRe, coefIm, bw, table, work, 1, bw, &dctIIPlan,
                      &fwdGridPlan, weights);
        FZT_semi_memo(filterRe, filterIm, zonalRe, zonalIm, bw, table[0], work, 1, &dctIIPlan,
                      weights);
        TransMult(coefRe, coefIm, zonalRe, zonalIm, prodRe, prodIm, bw);
        InvFST_semi_memo(prodRe, prodIm, outRe, outIm, bw, transTable, work, 1, bw,
                         &dctIIIPlan, &invGridPlan);
    }

    std::free(weights);
    std::free(table);
    std::free(transTable);
    fftw_destroy_plan(invGridPlan);
    fftw_destroy_plan(fwdGridPlan);
    fftw_destroy_plan(dctIIIPlan);
    fftw_destroy_plan(dctIIPlan);
}

}  // extern "C"
