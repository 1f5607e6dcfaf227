/*
 * Turns samples of one order into Legendre coefficients and back, with a cosine transform on one
 * side and fused table dots on the other. Analysis weights and transforms each row, splits its
 * cosine coefficients by parity, then runs the dots for all vectors at once. Synthesis runs the
 * dots first, then rescales, transforms and finishes each row. Both overwrite the caller's
 * workspace, so concurrent calls need separate buffers.
 */
#include "kernels/legendre_order.hpp"

#include <algorithm>
#include <cmath>

namespace sphercoef::kernels {
namespace {

// even[i] = values[2i] * factor for i < (n+1)/2, then odd[i] = values[2i+1] * factor.
void split_by_parity(const double *values, int n, double factor, double *even)
{
    // For n = 5, even takes 3 slots and odd starts at even + 3 with 2; set_vector must be given
    // the same n to find it.
    double *odd = even + (n + 1) / 2;
    for (int i = 0; 2 * i < n; ++i) even[i] = values[2 * i] * factor;
    for (int i = 0; 2 * i + 1 < n; ++i) odd[i] = values[2 * i + 1] * factor;
}

void set_vector(DotsJob &job, int v, double *split, int n, double *out)
{
    job.even[v] = split;
    job.odd[v] = split + (n + 1) / 2;
    job.out[v] = out;
}

}  // namespace

void OrderAnalysis::operator()(int m, const double *cosTable, int nvec,
                               const double *const rows[], const double sign[],
                               double *const out[]) const
{
    const int n = 2 * bw;
    const double *w = weights + (m % 2 == 1 ? n : 0);
    // FFTW's transforms are unnormalised; for bw = 4 this factor is 1/4.
    const double c = 1.0 / std::sqrt(2.0 * static_cast<double>(n));
    DotsJob job{bw, m, false, cosTable, nvec, {}, {}, {}};
    for (int v = 0; v < nvec; ++v) {
        for (int j = 0; j < n; ++j) weighted[j] = (rows[v][j] * rowScale) * w[j];
        fftw_execute_r2r(dctII, weighted, cosines);
        // Must precede the split, which copies the coefficients out before the next vector reuses
        // the buffer.
        cosines[0] *= p00;
        // Only D_0..D_{bw-1} meet a table entry.
        split_by_parity(cosines, bw, sign[v] * c, split[v]);
        set_vector(job, v, split[v], bw, out[v]);
    }
    fused_dots(job);
}

void OrderSynthesis::operator()(int m, const double *transTable, int nvec,
                                const double *const coeffs[], const double sign[],
                                double *const rows[]) const
{
    const int n = 2 * bw;
    const int count = bw - m;
    DotsJob job{bw, m, true, transTable, nvec, {}, {}, {}};
    for (int v = 0; v < nvec; ++v) {
        split_by_parity(coeffs[v], count, 1.0, split[v]);
        set_vector(job, v, split[v], count, cosines[v]);
    }
    fused_dots(job);

    const int filled = dots_rows(job);
    const double q = 0.5 / std::sqrt(static_cast<double>(bw));
    const double *sines = m % 2 == 1 ? sinValues : nullptr;
    for (int v = 0; v < nvec; ++v) {
        double *in = cosines[v];
        // The dots write only the first `filled` entries, but the transform reads all n, so
        // leftovers of earlier calls must be cleared.
        std::fill(in + filled, in + n, 0.0);
        for (int i = 1; i < filled; ++i) in[i] *= q;
        // Entry 0 has its own scale: for bw = 4 it is divided by sqrt(8), while the others are
        // multiplied by 1/4.
        in[0] /= std::sqrt(static_cast<double>(n));
        fftw_execute_r2r(dctIII, in, rows[v]);
        finish_row(rows[v], n, sines, sign[v] * rowScale);
    }
}

void finish_row(double *row, int n, const double *sinValues, double factor)
{
    if (sinValues != nullptr)
        for (int j = 0; j < n; ++j) row[j] = (row[j] * sinValues[j]) * factor;
    else
        for (int j = 0; j < n; ++j) row[j] *= factor;
}

}  // namespace sphercoef::kernels
