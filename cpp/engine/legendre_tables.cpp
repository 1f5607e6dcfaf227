/*
 * Runs the Legendre step from precomputed tables, in both directions. Orders below the cutoff go
 * through cosine space: the analysis turns weighted Fourier rows into cosine coefficients, split
 * by the parity of their index, and sums them against the order's table, while the synthesis
 * builds such coefficients from the table and transforms them back into rows. Orders from the
 * cutoff up take direct sums, one vector at a time. The cosine transforms handle two real rows at
 * once, packed as the real and imaginary parts of one complex row of length 2bw. Scratch space
 * lies in the caller's workspace.
 */
#include "engine/legendre_tables.hpp"

#include <algorithm>
#include <cmath>

#include "kernels/cos_tables.hpp"
#include "kernels/fused_dots.hpp"
#include "kernels/legendre_order.hpp"
#include "naive_synthesis.h"

namespace sphercoef::detail {

PairCosineTransforms::PairCosineTransforms(int bw, const LongitudeDfts &dfts)
    : bw_(bw), dfts_(dfts), twiddles_(4 * std::int64_t{bw})
{
    const int n = 2 * bw;
    // With n = 2bw, the cosine of pi k / (2n) lies at k and the sine at n + k, hence 4bw doubles.
    // The synthesis reads up to index n - 1 through its mirrored terms, so the full n of each are
    // needed although coefficients stop below bw.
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
    // The rows are only read here, so the retry below can start again from them and overwrite even
    // and odd.
    analyse_together(rows, weights, sign, even, odd, workspace);
    // D_0 is the plain sum of a row's values: non-finite where the row has
    // a NaN or an infinity, which the shared DFT then carries into both
    // vectors' results.  Each vector alone then, as both halves of a pair.
    if (std::isfinite(even[0][0]) && std::isfinite(even[1][0])) return;
    for (int v = 0; v < 2; ++v) {
        double *const row[2] = {rows[v], rows[v]};
        const double signs[2] = {sign[v], sign[v]};
        double *const evenAlone[2] = {even[v], even[v]};
        double *const oddAlone[2] = {odd[v], odd[v]};
        analyse_together(row, weights, signs, evenAlone, oddAlone, workspace);
    }
}

void PairCosineTransforms::analyse_together(double *const rows[2], const double *weights,
                                            const double sign[2], double *const even[2],
                                            double *const odd[2], double *workspace) const
{
    const int bw = bw_;
    const int n = 2 * bw;
    // The input and the output of the DFT take n complex values each: 4n = 8bw doubles, the amount
    // both workspace_doubles() functions add for a pair.
    double *in = workspace;
    double *z = workspace + 2 * n;
    // Values 0, 2, 4, ... ascending, then 1, 3, 5, ... descending.
    for (int j = 0; j < bw; ++j) {
        // At bw = 2 the four slots take values 0, 2, 3, 1. In this order a cosine transform of
        // length n becomes a DFT of the same length followed by a rotation through pi k / (2n).
        in[2 * j] = rows[0][2 * j] * weights[2 * j];
        in[2 * j + 1] = rows[1][2 * j] * weights[2 * j];
        in[2 * (n - 1 - j)] = rows[0][2 * j + 1] * weights[2 * j + 1];
        in[2 * (n - 1 - j) + 1] = rows[1][2 * j + 1] * weights[2 * j + 1];
    }
    dfts_.transform_row(in, z);
    const double *cosk = twiddles_.data.get();
    const double *sink = cosk + n;
    // The a and b below are twice the cosine sums, so 1/sqrt(2n) leaves the orthonormal scale
    // sqrt(2/n), which is 0.5 at n = 8.
    const double c = 1.0 / std::sqrt(2.0 * static_cast<double>(n));
    const double factor[2] = {sign[0] * c, sign[1] * c};
    double *const out[2][2] = {{even[0], odd[0]}, {even[1], odd[1]}};
    for (int k = 0; k < bw; ++k) {
        // Index 0 is its own mirror; n - 0 would read past the end of z.
        const int mirror = k == 0 ? 0 : n - k;
        const double zr = z[2 * k], zi = z[2 * k + 1];
        const double mr = z[2 * mirror], mi = z[2 * mirror + 1];
        // Z_k plus the conjugate of Z_{n-k} is twice the spectrum of row 0, and their difference
        // holds that of row 1. The rotation then keeps just the real part of each.
        double a = cosk[k] * (zr + mr) + sink[k] * (zi - mi);
        double b = cosk[k] * (zi + mi) + sink[k] * (mr - zr);
        if (k == 0) {
            a *= kernels::kExactTableConstants.p00;
            b *= kernels::kExactTableConstants.p00;
        }
        // Coefficient 4 goes to even[2] and coefficient 5 to odd[2].
        out[0][k % 2][k / 2] = a * factor[0];
        out[1][k % 2][k / 2] = b * factor[1];
    }
}

void PairCosineTransforms::synthesize_pair(const double *const even[2],
                                           const double *const odd[2], int filled,
                                           double *const rows[2], double *workspace) const
{
    synthesize_together(even, odd, filled, rows, workspace);
    // A row's first value sums every cosine coefficient of its vector, as
    // in the analysis.
    if (std::isfinite(rows[0][0]) && std::isfinite(rows[1][0])) return;
    for (int v = 0; v < 2; ++v) {
        const double *const evenAlone[2] = {even[v], even[v]};
        const double *const oddAlone[2] = {odd[v], odd[v]};
        double *const row[2] = {rows[v], rows[v]};
        synthesize_together(evenAlone, oddAlone, filled, row, workspace);
    }
}

void PairCosineTransforms::synthesize_together(const double *const even[2],
                                               const double *const odd[2], int filled,
                                               double *const rows[2], double *workspace) const
{
    const int bw = bw_;
    const int n = 2 * bw;
    double *z = workspace;
    double *out = workspace + 2 * n;
    const double *cosk = twiddles_.data.get();
    const double *sink = cosk + n;
    // A coefficient k > 0 enters z twice, at k and at n - k, so each entry carries half of
    // sqrt(2/n); coefficient 0 enters once with 1/sqrt(n). At bw = 4 that is 0.25 twice against
    // about 0.354 once.
    const double q = 0.5 / std::sqrt(static_cast<double>(bw));
    const double q0 = 1.0 / std::sqrt(static_cast<double>(n));
    // The slots from filled to n - filled get no coefficient below, and the workspace may still
    // hold values of an earlier call.
    std::fill_n(z, 2 * n, 0.0);
    // The entries are assigned, not added, so filled must not exceed bw: k and n - k then never
    // meet.
    for (int k = 0; k < filled; ++k) {
        const double scale = k == 0 ? q0 : q;
        const double p = (k % 2 == 0 ? even : odd)[0][k / 2] * scale;
        const double r = (k % 2 == 0 ? even : odd)[1][k / 2] * scale;
        z[2 * k] = cosk[k] * p - sink[k] * r;
        z[2 * k + 1] = sink[k] * p + cosk[k] * r;
        if (k == 0) continue;
        // Index n - k carries -i e^{i pi (n-k)/(2n)} times the input k.
        const int mirror = n - k;
        z[2 * mirror] = sink[mirror] * p + cosk[mirror] * r;
        z[2 * mirror + 1] = -cosk[mirror] * p + sink[mirror] * r;
    }
    dfts_.transform_row(z, out);
    // Undoes the reordering of the analysis: even positions come from the front, odd ones from the
    // back.
    for (int j = 0; j < bw; ++j) {
        rows[0][2 * j] = out[2 * j];
        rows[1][2 * j] = out[2 * j + 1];
        rows[0][2 * j + 1] = out[2 * (n - 1 - j)];
        rows[1][2 * j + 1] = out[2 * (n - 1 - j) + 1];
    }
}

// TableAnalysis

namespace {

// Where the workspace of a pair of cosine transforms begins in that of
// analyse() for up to `fields` fields.
std::int64_t analysis_pair_offset(int bw, int fields)
{
    // The first 2bw doubles are scratch for the direct sums; after them comes one block of
    // even(bw) doubles a vector for the split coefficients.
    return 2 * std::int64_t{bw} + kernels::kMaxVectors * std::int64_t{fields} * even(bw);
}

// Where the pair's workspace begins in that of synthesize().
std::int64_t synthesis_pair_offset(int bw, int fields)
{
    return kernels::kMaxVectors * std::int64_t{fields} * even(bw);
}

}  // namespace

TableAnalysis::TableAnalysis(int bw, int cutoff, ThreadPool &pool, const LongitudeDfts &dfts,
                             const std::vector<int> *orders)
    : bw_(bw), tables_(shared_tables(bw, cutoff, orders, pool)), cosines_(bw, dfts)
{
}

std::size_t TableAnalysis::bytes() const noexcept { return tables_->bytes() + cosines_.bytes(); }

std::int64_t TableAnalysis::workspace_doubles(int bw, int fields)
{
    return analysis_pair_offset(bw, fields) + 8 * std::int64_t{bw};
}

void TableAnalysis::analyse(int m, const OrderVectors<double> &order, const double *weights,
                            double *workspace) const
{
    const int bw = bw_;
    const int n = 2 * bw;
    double *split = workspace + n;
    // The direct sums give unsigned coefficients in split, and the sign is applied while copying
    // to the block. Below the cutoff the sign enters with the cosine transform instead.
    if (m >= cutoff()) {
        double *result = split;
        for (int v = 0; v < order.count; ++v) {
            Naive_AnalysisX(order.row[v], bw, m, weights, result, tables_->table(m), workspace);
            for (int i = 0; i < bw - m; ++i) order.block[v][i] = order.sign[v] * result[i];
        }
        return;
    }
    // Taken before the local array named even is declared, which hides the function from there on.
    const int e = even(bw);
    // The weights hold two runs of 2bw values, and odd orders use the second. The direct sums
    // above are handed the start of the first for every order.
    const double *w = weights + (m % 2 == 1 ? n : 0);
    // One call for the vectors of every field of the group (at most
    // kMaxBatchVectors): the table is read once for all of them.
    kernels::DotsJob job{bw, m, false, tables_->table(m), order.count, {}, {}, {}};
    double *even[kernels::kMaxBatchVectors];
    double *odd[kernels::kMaxBatchVectors];
    for (int v = 0; v < order.count; ++v) {
        even[v] = split + v * e;
        // The even half has (bw + 1) / 2 values and the odd half bw / 2: at bw = 5, three and two.
        odd[v] = even[v] + (bw + 1) / 2;
        job.even[v] = even[v];
        job.odd[v] = odd[v];
        job.out[v] = order.block[v];
    }
    // Vectors are taken as v and v + 1, so order.count must be even on this path. The offset
    // follows order.fields, so a smaller group than the workspace was sized for still fits.
    for (int v = 0; v < order.count; v += 2)
        cosines_.analyse_pair(order.row + v, w, order.sign + v, even + v, odd + v,
                              workspace + analysis_pair_offset(bw, order.fields));
    // Must come after all the pairs, since the job points at the split coefficients they fill.
    kernels::fused_dots(job);
}

// TableSynthesis

TableSynthesis::TableSynthesis(int bw, int cutoff, ThreadPool &pool, const LongitudeDfts &dfts,
                               const std::vector<int> *orders)
    : bw_(bw), tables_(shared_tables(bw, cutoff, orders, pool)), cosines_(bw, dfts), sines_(2 * bw)
{
    for (int j = 0; j < 2 * bw; ++j)
        sines_.data[j] = static_cast<double>(std::sin((2 * j + 1) * kPi / (4.0L * bw)));
}

std::size_t TableSynthesis::bytes() const noexcept
{
    // The last term is the 2bw sines, one for each ring of a row.
    return tables_->bytes() + cosines_.bytes() + 2 * sizeof(double) * static_cast<std::size_t>(bw_);
}

std::int64_t TableSynthesis::workspace_doubles(int bw, int fields)
{
    return synthesis_pair_offset(bw, fields) + 8 * std::int64_t{bw};
}

void TableSynthesis::synthesize(int m, const OrderVectors<const double> &order,
                                double *workspace) const
{
    const int bw = bw_;
    const int n = 2 * bw;
    if (m >= cutoff()) {
        for (int v = 0; v < order.count; ++v) {
            Naive_SynthesizeX(order.block[v], bw, m, order.row[v], tables_->table(m));
            // No sines are passed here, even for odd orders, unlike on the path through cosines
            // below.
            kernels::finish_row(order.row[v], n, nullptr, order.sign[v] * kExactInvSqrt2Pi);
        }
        return;
    }
    const int e = even(bw);
    // One call for the vectors of every field of the group, as in the
    // analysis.
    kernels::AxpysJob job{bw, m, tables_->table(m), order.count, {}, {}, {}};
    for (int v = 0; v < order.count; ++v) {
        job.in[v] = order.block[v];
        job.even[v] = workspace + v * e;
        job.odd[v] = job.even[v] + (bw + 1) / 2;
    }
    // Fills the even and odd halves in the workspace, which the transforms below then read.
    kernels::fused_axpys(job);
    const int filled = kernels::axpys_cosines(job);
    double *pairRow = workspace + synthesis_pair_offset(bw, order.fields);
    const double *sines = m % 2 == 1 ? sines_.data.get() : nullptr;
    // As in the analysis, this needs an even order.count. Each row is finished only after its pair
    // is transformed, because a retry in synthesize_pair() rewrites both rows.
    for (int v = 0; v < order.count; v += 2) {
        cosines_.synthesize_pair(job.even + v, job.odd + v, filled, order.row + v, pairRow);
        for (int u = v; u < v + 2; ++u)
            kernels::finish_row(order.row[u], n, sines, order.sign[u] * kExactInvSqrt2Pi);
    }
}

}  // namespace sphercoef::detail
