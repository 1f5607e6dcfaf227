/*
 * Moves one order between grid samples and Legendre coefficients through a cosine transform of
 * length 2bw. Analysis weights the samples, transforms them, then takes dot products with table
 * rows; synthesis first sums the transposed table into a cosine series and transforms last.
 */
#include "seminaive.h"

#include <algorithm>
#include <cmath>

#include "constants.hpp"
#include "cospmls.h"

using sphercoef::detail::kP00;

extern "C" {

void SemiNaiveReduced(const double *data, int bw, int m, double *result, double *scratch,
                      const double *cosTable, const double *weights, fftw_plan *dctIIPlan)
{
    const int n = 2 * bw;
    const double *w = weights + (m % 2 == 1 ? n : 0);
    double *weighted = scratch;
    double *cosCoef = scratch + n;
    for (int j = 0; j < n; ++j) weighted[j] = data[j] * w[j];
    fftw_execute_r2r(*dctIIPlan, weighted, cosCoef);

    cosCoef[0] *= kP00;
    const double c = 1.0 / std::sqrt(2.0 * static_cast<double>(n));
    for (int k = 0; k < n; ++k) cosCoef[k] *= c;

    for (int l = m; l < bw; ++l) {
        const double *row = cosTable + NewTableOffset(m, l);
        // The parity of l - m selects the coefficients: l - m = 3 starts at cosCoef[1] and steps
        // by two.
        const double *d = cosCoef + (l - m) % 2;
        const int K = RowSize(m, l);
        double sum = 0.0;
        for (int k = 0; k < K; ++k) sum += row[k] * d[2 * k];
        result[l - m] = sum;
    }
}

void InvSemiNaiveReduced(const double *coeffs, int bw, int m, double *result,
                         const double *transTable, const double *sinValues, double *scratch,
                         fftw_plan *dctIIIPlan)
{
    const int n = 2 * bw;
    const int p = m % 2;
    // The sums fill at most bw entries, but the transform reads all 2bw.
    std::fill_n(scratch, n, 0.0);
    const int rows = p == 1 ? bw - 1 : bw;
    for (int i = 0; i < rows; ++i) {
        const int entries = Transpose_RowSize(i, m, bw);
        // First degree of matching parity: for m = 3, row 2 starts at coeffs[0], row 5 at
        // coeffs[3].
        const double *c = coeffs + (i <= m ? i % 2 : i - m + p);
        double sum = 0.0;
        for (int k = 0; k < entries; ++k) sum += transTable[k] * c[2 * k];
        scratch[i] = sum;
        transTable += entries;
    }

    // REDFT01 doubles every input except entry 0, hence its separate factor.
    const double q = 0.5 / std::sqrt(static_cast<double>(bw));
    for (int i = 1; i < n; ++i) scratch[i] *= q;
    scratch[0] /= std::sqrt(static_cast<double>(n));
    fftw_execute_r2r(*dctIIIPlan, scratch, result);
    if (p == 1)
        for (int j = 0; j < n; ++j) result[j] *= sinValues[j];
}

}  // extern "C"
