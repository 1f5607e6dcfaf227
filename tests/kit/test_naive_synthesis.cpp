// Naive Legendre analysis and synthesis of one order: direct sums against a
// long-double computation, unit vectors both ways, the round trip, the skip
// of zero coefficients, and which half of the weights the analysis reads.
#include "naive_synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "makeweights.h"
#include "pmls.h"
#include "reference.hpp"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class NaiveTransforms : public ::testing::TestWithParam<int> {
protected:
    int bw = GetParam();
    int n = 2 * bw;
    std::vector<double> weights = weights_of(bw);

    static std::vector<double> weights_of(int bw)
    {
        std::vector<double> w(4 * bw);
        makeweights(bw, w.data());
        return w;
    }
    // The sampled table of order m, (bw-m) rows of 2bw.
    std::vector<double> table(int m) const
    {
        std::vector<double> t(static_cast<std::size_t>(bw - m) * n), scratch(16 * bw);
        PmlTableGen(bw, m, t.data(), scratch.data());
        return t;
    }
    std::vector<double> row(const std::vector<double> &t, int r) const
    {
        return std::vector<double>(t.begin() + r * n, t.begin() + (r + 1) * n);
    }
    // Both results start out non-zero, so that every entry is seen assigned.
    std::vector<double> analyze(const std::vector<double> &data, int m, const std::vector<double> &w,
                                const std::vector<double> &t) const
    {
        std::vector<double> result(bw - m, 7.0), scratch(n);
        Naive_AnalysisX(data.data(), bw, m, w.data(), result.data(), t.data(), scratch.data());
        return result;
    }
    std::vector<double> synthesize(const std::vector<double> &coeffs, int m, const std::vector<double> &t) const
    {
        std::vector<double> result(n, 7.0);
        Naive_SynthesizeX(coeffs.data(), bw, m, result.data(), t.data());
        return result;
    }
};

// With any table and weights the two functions are the weighted dot products
// and the series sums: checked against long double on random values.
TEST_P(NaiveTransforms, DirectSumsOverAnArbitraryTable)
{
    for (int m = 0; m < bw; ++m) {
        SCOPED_TRACE("m = " + std::to_string(m));
        const std::vector<double> t = reference::random_values((bw - m) * n, 3 * bw + m);
        const std::vector<double> data = reference::random_values(n, 5 * bw + m);
        std::vector<double> w = reference::random_values(4 * bw, 7 * bw + m);
        const std::vector<double> coeffs = reference::random_values(bw - m, 11 * bw + m);
        const std::vector<double> analysis = analyze(data, m, w, t);
        for (int i = 0; i < bw - m; ++i) {
            long double want = 0;
            for (int j = 0; j < n; ++j) want += (long double)w[j] * data[j] * t[i * n + j];
            EXPECT_NEAR(analysis[i], static_cast<double>(want), 1e-15 * n) << "analysis " << i;
        }
        const std::vector<double> synthesis = synthesize(coeffs, m, t);
        for (int j = 0; j < n; ++j) {
            long double want = 0;
            for (int i = 0; i < bw - m; ++i) want += (long double)coeffs[i] * t[i * n + j];
            EXPECT_NEAR(synthesis[j], static_cast<double>(want), 1e-15 * bw) << "synthesis " << j;
        }
    }
}

// Analysis of row i of the sampled table gives the unit vector e_i;
// synthesis of e_i gives row i exactly.
TEST_P(NaiveTransforms, SampledRowsAndUnitVectors)
{
    for (int m = 0; m < bw; ++m) {
        const std::vector<double> t = table(m);
        for (int i = 0; i < bw - m; ++i) {
            SCOPED_TRACE("m = " + std::to_string(m) + ", l = " + std::to_string(m + i));
            const std::vector<double> coeffs = analyze(row(t, i), m, weights, t);
            for (int k = 0; k < bw - m; ++k) EXPECT_NEAR(coeffs[k], k == i ? 1.0 : 0.0, 1e-14) << k;
            std::vector<double> unit(bw - m, 0.0);
            unit[i] = 1.0;
            EXPECT_EQ(synthesize(unit, m, t), row(t, i));
        }
    }
}

// The error grows with the number of degrees that each value sums.
TEST_P(NaiveTransforms, SynthesisThenAnalysisReturnsTheCoefficients)
{
    const double tolerance = 1e-14 * (1 + bw / 16.0);
    for (int m = 0; m < bw; ++m) {
        SCOPED_TRACE("m = " + std::to_string(m));
        const std::vector<double> t = table(m);
        const std::vector<double> coeffs = reference::random_values(bw - m, 13 * bw + m);
        const std::vector<double> back = analyze(synthesize(coeffs, m, t), m, weights, t);
        EXPECT_LE(reference::max_abs_diff(back, coeffs), tolerance);
    }
}

// The analysis reads weights[0..2bw-1] only, for odd orders too: NaN in the
// second half changes no bit of the result.
TEST_P(NaiveTransforms, AnalysisReadsOnlyTheFirstHalfOfTheWeights)
{
    std::vector<double> poisoned = weights;
    std::fill(poisoned.begin() + n, poisoned.end(), kNaN);
    for (int m = 0; m < bw; ++m) {
        SCOPED_TRACE("m = " + std::to_string(m));
        const std::vector<double> t = table(m);
        const std::vector<double> data = reference::random_values(n, 17 * bw + m);
        EXPECT_EQ(analyze(data, m, poisoned, t), analyze(data, m, weights, t));
    }
}

// Coefficients equal to zero, of either sign, skip their rows: those rows
// hold NaN here and the result stays clean.  A NaN coefficient is not
// skipped (its table is clean, so only the coefficient can spoil the result).
enum class Where { Nowhere, First, Last };

struct ZeroCase {
    const char *name;
    double zero;                // every coefficient but one is this zero...
    bool alternate_sign;        // ...or this zero and its negative in turn
    Where special;              // the one other coefficient
    double special_value;
};

const ZeroCase kZeroCases[] = {
    {"all +0", 0.0, false, Where::Nowhere, 0.0},
    {"all -0", -0.0, false, Where::Nowhere, 0.0},
    {"signed zeros and one coefficient first", 0.0, true, Where::First, -1.5},
    {"signed zeros and one coefficient last", -0.0, true, Where::Last, 2.25},
    {"NaN first among zeros", 0.0, false, Where::First, kNaN},
    {"NaN last among signed zeros", 0.0, true, Where::Last, kNaN},
};

TEST_P(NaiveTransforms, ZeroCoefficientsSkipTheirRowsNaNDoesNot)
{
    for (const ZeroCase &c : kZeroCases) {
        for (int m = 0; m < bw; ++m) {
            SCOPED_TRACE(std::string(c.name) + ", m = " + std::to_string(m));
            const int size = bw - m;
            std::vector<double> coeffs(size);
            for (int i = 0; i < size; ++i) coeffs[i] = (c.alternate_sign && i % 2) ? -c.zero : c.zero;
            const int special = c.special == Where::First ? 0 : c.special == Where::Last ? size - 1 : -1;
            if (special >= 0) coeffs[special] = c.special_value;

            const std::vector<double> clean = table(m);
            const bool nan_coefficient = special >= 0 && std::isnan(c.special_value);
            std::vector<double> t = clean;
            if (!nan_coefficient) {
                for (int i = 0; i < size; ++i) {
                    if (i != special) std::fill(t.begin() + i * n, t.begin() + (i + 1) * n, kNaN);
                }
            }
            const std::vector<double> result = synthesize(coeffs, m, t);
            for (int j = 0; j < n; ++j) {
                if (nan_coefficient)
                    EXPECT_TRUE(std::isnan(result[j])) << j;
                else if (special >= 0)
                    EXPECT_EQ(result[j], c.special_value * clean[special * n + j]) << j;
                else
                    EXPECT_EQ(result[j], 0.0) << j;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, NaiveTransforms, ::testing::Values(1, 2, 3, 4, 7, 16, 33), reference::bw_name);

}  // namespace
