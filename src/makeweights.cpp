/*
 * Sums bw odd sine harmonics for each row; a row depends on j alone, so separate calls on pieces
 * of [0, 2bw) write the same values as the single full range makeweights asks for.
 */
#include "makeweights.h"

#include <cmath>
#include <cstdint>

#include "constants.hpp"
#include "weights_rows.hpp"

void sphercoef::detail::make_weights_rows(int bw, int first, int last, double *weights)
{
    const double h = kPiWeights / static_cast<double>(4 * bw);
    const double scale = 2.0 / bw;
    for (int j = first; j < last; ++j) {
        double sum = 0.0;
        for (int k = 0; k < bw; ++k) {
            // (2j+1)(2k+1) reaches (4bw-1)(2bw-1): formed in 64 bits.
            const std::int64_t p = std::int64_t{2 * j + 1} * std::int64_t{2 * k + 1};
            sum += std::sin(static_cast<double>(p) * h) * (1.0 / (2 * k + 1));
        }
        const double s = std::sin(static_cast<double>(2 * j + 1) * h);
        const double w = (sum * s) * scale;
        // For bw = 1, sum and s are both about 0.7071 and scale is 2, so each of the two weights
        // comes to about 1.
        weights[j] = w;
        weights[2 * bw + j] = w * s;
    }
}

extern "C" void makeweights(int bw, double *weights)
{
    if (bw > 0) sphercoef::detail::make_weights_rows(bw, 0, 2 * bw, weights);
}
