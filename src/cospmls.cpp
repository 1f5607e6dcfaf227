/*
 * Computes the sizes, offsets and contents of the per-order cosine-series tables, and lays them
 * out with the sampled tables in one block. The assemblers take a pointer array from
 * table_pointers and then fill each order in place. A cosine table comes from a recurrence over
 * the degree, whose samples pass through a DCT. The size functions must agree with the order in
 * which cos_table_on_plan writes, since the pointers and the transposition rest on them. Scratch
 * is reused from order to order.
 */
#include "cospmls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fftw3.h>

#include "cospmls_detail.hpp"
#include "pmls.h"
#include "primitive.h"
#include "kernels/recurrence.hpp"

namespace {

using sphercoef::detail::kP00;
using sphercoef::detail::region;
using sphercoef::detail::table_pointers;

// Scales one DCT-II output of length bw into the table's normalization.
void normalize_dct(double *out, int bw, double c)
{
    // FFTW's REDFT10 gives bw*a_k for k >= 1 but 2*bw*a_0 at k = 0. Entry 0 takes this factor and
    // then c = 1/sqrt(bw) as well, ending as 2*kP00*sqrt(bw)*a_0.
    out[0] *= kP00;
    for (int k = 0; k < bw; ++k) out[k] *= c;
}

}  // namespace

extern "C" {

int RowSize(int m, int l)
{
    if (l < m) return 0;
    return m % 2 == 1 ? (l - 1) / 2 + 1 : l / 2 + 1;
}

// Sums RowSize(m, l) over l = m..bw-1 in closed form; hh removes the rows below degree m. For m =
// 3, bw = 8: 16 - 2 = 14, from rows of 2, 2, 3, 3 and 4.
int TableSize(int m, int bw)
{
    const int h = m / 2;
    const int K = bw / 2;
    const int hh = h * (h + 1);
    const bool evenM = m % 2 == 0;
    const bool evenBw = bw % 2 == 0;
    if (evenM) return evenBw ? K * (K + 1) - hh : (K + 1) * (K + 1) - hh;
    return evenBw ? K * K - hh : K * (K + 1) - hh;
}

int NewTableOffset(int m, int l)
{
    const int p = m % 2;
    const int lp = l - p;
    const int e = lp / 2;
    const int c = (m - p) / 2;
    // For m = 2, l = 5: 6 - 2 + 3 = 7, the rows of degrees 2, 3 and 4 (2 + 2 + 3).
    return e * (e + 1) - c * (c + 1) + (lp % 2 == 1 ? e + 1 : 0);
}

// Counts the degrees whose row contains this cosine index, which are two apart. For m = 2, bw = 8,
// row 0 has degrees 2, 4, 6 and row 5 has 5, 7.
int Transpose_RowSize(int row, int m, int bw)
{
    const bool evenBw = bw % 2 == 0;
    if (m % 2 == 0) {
        if (row < m) return evenBw ? (bw - m) / 2 : (bw - m) / 2 + (row + 1) % 2;
        return evenBw ? (bw - row) / 2 + row % 2 : (bw - row) / 2 + (row + 1) % 2;
    }
    if (row < m - 1) return evenBw ? (bw - m + 1) / 2 - row % 2 : (bw - m + 1) / 2;
    return (bw - row) / 2;
}

int Spharmonic_TableSize(int bw)
{
    if (bw <= 512) return bw + ((4 * bw + 6) * bw * bw - 8 * bw) / 24;
    return Reduced_SpharmonicTableSize(bw, bw);
}

int Reduced_SpharmonicTableSize(int bw, int cutoff)
{
    int total = 0;
    for (int m = 0; m < cutoff; ++m) total += TableSize(m, bw);
    return total;
}

int Reduced_Naive_TableSize(int bw, int cutoff)
{
    if (cutoff >= bw) return 0;
    // Sum of 2*bw*(bw - m) over the sampled orders; bw = 4, cutoff = 2 gives 16 + 8 = 24.
    return bw * (bw - cutoff) * (bw - cutoff + 1);
}

void CosPmlTableGen(int bw, int m, double *cosTable, double *scratch)
{
    const fftw_plan plan = sphercoef::detail::cos_table_plan(bw, scratch);
    sphercoef::detail::cos_table_on_plan(bw, m, cosTable, scratch, plan);
    fftw_destroy_plan(plan);
}

double **SemiNaive_Naive_Pml_Table(int bw, int cutoff, double *tableBlock, double *scratch)
{
    double **table = table_pointers(bw, cutoff, bw + 1, tableBlock);
    if (table == nullptr) return nullptr;
    for (int m = 0; m < cutoff; ++m) CosPmlTableGen(bw, m, table[m], scratch);
    for (int m = cutoff; m < bw; ++m) PmlTableGen(bw, m, table[m], scratch);
    return table;
}

double **Spharmonic_Pml_Table(int bw, double *tableBlock, double *scratch)
{
    double **table = table_pointers(bw, bw, bw, tableBlock);
    if (table == nullptr) return nullptr;
    for (int m = 0; m < bw; ++m) CosPmlTableGen(bw, m, table[m], scratch);
    return table;
}

void Transpose_CosPmlTableGen(int bw, int m, const double *cosTable, double *transTable)
{
    // A single degree is left, so both layouts list the same entries in the same order.
    if (m == bw - 1) {
        std::copy_n(cosTable, TableSize(m, bw), transTable);
        return;
    }
    const int p = m % 2;
    const int rows = p == 1 ? bw - 1 : bw;
    for (int k = 0; k < rows; ++k) {
        // The lowest degree of row k and the distance to the entry two degrees on.
        int index;
        int stride;
        if (k <= m && k % 2 == 0) {
            index = k / 2;
            stride = m - p + 2;
        } else if (k <= m) {
            index = m / 2 + k / 2 + 1;
            stride = m - p + 3;
        } else {
            // Above m, index k first appears as the last entry of degree k + p, just before the
            // next row.
            index = NewTableOffset(m, k + p + 1) - 1;
            stride = k + 2;
        }
        const int n = Transpose_RowSize(k, m, bw);
        for (int j = 0; j < n; ++j) {
            *transTable++ = cosTable[index];
            // A jump of two degrees crosses two rows, each one entry longer the next time. For m =
            // 2, k = 0 the indices run 0, 4, 10.
            index += stride;
            stride += 2;
        }
    }
}

double **Transpose_Spharmonic_Pml_Table(double **PmlTable, int bw, double *tableBlock,
                                        double * /*scratch*/)
{
    double **table = table_pointers(bw, bw, bw, tableBlock);
    if (table == nullptr) return nullptr;
    for (int m = 0; m < bw; ++m) Transpose_CosPmlTableGen(bw, m, PmlTable[m], table[m]);
    return table;
}

double **Transpose_SemiNaive_Naive_Pml_Table(double **PmlTable, int bw, int cutoff,
                                             double *tableBlock, double *scratch)
{
    double **table = table_pointers(bw, cutoff, bw + 1, tableBlock);
    if (table == nullptr) return nullptr;
    for (int m = 0; m < cutoff; ++m) Transpose_CosPmlTableGen(bw, m, PmlTable[m], table[m]);
    // Sampled tables are not transposed, so PmlTable is not read from cutoff on.
    for (int m = cutoff; m < bw; ++m) PmlTableGen(bw, m, table[m], scratch);
    return table;
}

}  // extern "C"

namespace sphercoef::detail {

double **table_pointers(int bw, int cutoff, int entries, double *tableBlock)
{
    auto **table = static_cast<double **>(std::malloc(sizeof(double *) * entries));
    if (table == nullptr) return nullptr;
    table[0] = tableBlock;
    // The second condition leaves entry bw unset unless cutoff = bw.
    for (int m = 0; m + 1 < entries && (m < cutoff || m + 1 < bw); ++m) {
        const int size = m < cutoff ? TableSize(m, bw) : 2 * bw * (bw - m);
        table[m + 1] = table[m] + size;
    }
    return table;
}

fftw_plan cos_table_plan(int bw, double *scratch)
{
    return fftw_plan_r2r_1d(bw, region(scratch, 5, bw), region(scratch, 8, bw), FFTW_REDFT10,
                            FFTW_ESTIMATE);
}

void cos_table_on_plan(int bw, int m, double *cosTable, double *scratch, fftw_plan plan)
{
    const int n = bw;
    double *angles = region(scratch, 7, n);
    double *dctIn = region(scratch, 5, n);
    double *dctOut = region(scratch, 8, n);
    EvalPts(n, region(scratch, 6, n));
    ArcCosEvalPts(n, angles);
    const int p = m % 2;
    Recurrence recurrence(m, angles, scratch, n, p == 1);

    // Degree m keeps the coefficients of the parity of m - p.
    recurrence.current_values(dctIn);
    fftw_execute(plan);
    const double c = 1.0 / std::sqrt(static_cast<double>(bw));
    normalize_dct(dctOut, n, c);
    int written = 0;
    for (int k = 0; k <= m - p; k += 2) cosTable[written++] = dctOut[k];

    for (int i = 0; i < bw - m - 1; ++i) {
        recurrence.step();
        fftw_execute(plan);
        normalize_dct(dctOut, n, c);
        // Highest cosine index of degree m + i + 1; k keeps its parity. For m = 3, i = 0, t = 3
        // and k = 1, 3 are stored, as RowSize(3, 4) = 2 requires.
        const int t = m + i + 1 - p;
        for (int k = t % 2; k <= t; k += 2) cosTable[written++] = dctOut[k];
        recurrence.advance();
    }
}

}  // namespace sphercoef::detail
