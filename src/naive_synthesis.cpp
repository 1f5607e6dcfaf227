/*
 * Works straight from the table's bw-m rows of 2bw samples: analysis weights the data once into
 * scratch and takes a dot product with each row, synthesis adds up the rows scaled by their
 * coefficients.
 */
#include "naive_synthesis.h"

#include <algorithm>

extern "C" {

void Naive_AnalysisX(const double *data, int bw, int m, const double *weights,
                     double *result, const double *sampledTable, double *scratch)
{
    const int n = 2 * bw;
    for (int j = 0; j < n; ++j) scratch[j] = data[j] * weights[j];
    for (int i = 0; i < bw - m; ++i) {
        const double *row = sampledTable + i * n;
        double sum = 0.0;
        for (int j = 0; j < n; ++j) sum += scratch[j] * row[j];
        result[i] = sum;
    }
}

void Naive_SynthesizeX(const double *coeffs, int bw, int m, double *result,
                       const double *sampledTable)
{
    const int n = 2 * bw;
    // Cleared before any coefficient is read, so result must not overlap coeffs.
    std::fill_n(result, n, 0.0);
    for (int i = 0; i < bw - m; ++i) {
        const double c = coeffs[i];
        if (c == 0.0) continue;
        const double *row = sampledTable + i * n;
        for (int j = 0; j < n; ++j) result[j] = c * row[j] + result[j];
    }
}

}  // extern "C"
