// Seminaive Legendre analysis and synthesis of one order.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "cospmls.h"
#include "makeweights.h"
#include "naive_synthesis.h"
#include "pmls.h"
#include "reference.hpp"
#include "seminaive.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Everything the transforms of one bandwidth read: weights, forward and
// transposed cosine-series tables of every order, sampled tables of every
// order, the sines of the grid colatitudes and the two DCT plans (made to
// run on any arrays).
class Bandwidth {
public:
    explicit Bandwidth(int bandwidth)
        : bw(bandwidth),
          weights(4 * bw),
          sinValues(2 * bw),
          cosBlock_(Reduced_SpharmonicTableSize(bw, bw)),
          transBlock_(Reduced_SpharmonicTableSize(bw, bw)),
          sampledBlock_(Reduced_Naive_TableSize(bw, 0)),
          dctII_(reference::dct_plan(2 * bw, FFTW_REDFT10)),
          dctIII_(reference::dct_plan(2 * bw, FFTW_REDFT01))
    {
        makeweights(bw, weights.data());
        for (int j = 0; j < 2 * bw; ++j)
            sinValues[j] = static_cast<double>(std::sin(reference::grid_theta(j, bw)));
        std::vector<double> cosScratch(9 * bw), sampledScratch(16 * bw);
        cos_.reset(SemiNaive_Naive_Pml_Table(bw, bw, cosBlock_.data(), cosScratch.data()));
        trans_.reset(Transpose_Spharmonic_Pml_Table(cos_.get(), bw, transBlock_.data(), nullptr));
        sampled_.reset(
            SemiNaive_Naive_Pml_Table(bw, 0, sampledBlock_.data(), sampledScratch.data()));
    }

    const double *cosTable(int m) const { return cos_[m]; }
    const double *transTable(int m) const { return trans_[m]; }
    const double *sampledTable(int m) const { return sampled_[m]; }
    fftw_plan *dctII() { return &plan_[0]; }
    fftw_plan *dctIII() { return &plan_[1]; }

    // Seminaive analysis of order m with the given weights: bw-m coefficients.
    std::vector<double> analyse(const std::vector<double> &data, int m,
                                const std::vector<double> &w, const double *table)
    {
        std::vector<double> result(bw - m), scratch(4 * bw);
        SemiNaiveReduced(data.data(), bw, m, result.data(), scratch.data(), table, w.data(),
                         dctII());
        return result;
    }
    std::vector<double> analyse(const std::vector<double> &data, int m)
    {
        return analyse(data, m, weights, cosTable(m));
    }

    std::vector<double> naive_analyse(const std::vector<double> &data, int m) const
    {
        std::vector<double> result(bw - m), scratch(2 * bw);
        Naive_AnalysisX(data.data(), bw, m, weights.data(), result.data(), sampledTable(m),
                        scratch.data());
        return result;
    }

    // Seminaive synthesis of order m: 2bw values.  `scratch` (2bw) is left
    // holding the DCT-III input.
    std::vector<double> synthesize(const std::vector<double> &coeffs, int m, const double *table,
                                   std::vector<double> &scratch)
    {
        std::vector<double> result(2 * bw);
        InvSemiNaiveReduced(coeffs.data(), bw, m, result.data(), table, sinValues.data(),
                            scratch.data(), dctIII());
        return result;
    }
    std::vector<double> synthesize(const std::vector<double> &coeffs, int m)
    {
        std::vector<double> scratch(2 * bw);
        return synthesize(coeffs, m, transTable(m), scratch);
    }

    std::vector<double> naive_synthesize(const std::vector<double> &coeffs, int m) const
    {
        std::vector<double> result(2 * bw);
        Naive_SynthesizeX(coeffs.data(), bw, m, result.data(), sampledTable(m));
        return result;
    }

    const int bw;
    std::vector<double> weights, sinValues;

private:
    std::vector<double> cosBlock_, transBlock_, sampledBlock_;
    reference::PmlTablePtr cos_, trans_, sampled_;
    reference::Plan dctII_, dctIII_;
    fftw_plan plan_[2] = {dctII_.get(), dctIII_.get()};
};

// Largest |a - b| relative to `scale` (at least 1).
double relative_error(const std::vector<double> &a, const std::vector<double> &b, double scale)
{
    return reference::max_abs_diff(a, b) / std::max(1.0, scale);
}

// Largest |a - b| relative to the largest |b| (at least 1).
double relative_error(const std::vector<double> &a, const std::vector<double> &b)
{
    return relative_error(a, b, reference::max_abs(b));
}

// Accepted relative error: the rounding of the tables grows about linearly
// with the degree.
double tolerance(int bw) { return 1e-14 + 3e-15 * bw; }

// P_l^m at the 2bw grid colatitudes, from the long-double reference.
std::vector<double> sampled_plm(int l, int m, int bw)
{
    std::vector<double> values(2 * bw);
    for (int j = 0; j < 2 * bw; ++j)
        values[j] = static_cast<double>(reference::plm(l, m, reference::grid_theta(j, bw)));
    return values;
}

class Seminaive : public testing::TestWithParam<int> {};

TEST_P(Seminaive, AnalysisOfOneFunctionGivesItsUnitVector)
{
    Bandwidth b(GetParam());
    for (int m = 0; m < b.bw; ++m)
        for (int l = m; l < b.bw; ++l) {
            std::vector<double> unit(b.bw - m, 0.0);
            unit[l - m] = 1.0;
            EXPECT_LT(reference::max_abs_diff(b.analyse(sampled_plm(l, m, b.bw), m), unit),
                      tolerance(b.bw))
                << "m " << m << ", l " << l;
        }
}

TEST_P(Seminaive, AnalysisAgreesWithNaiveAnalysis)
{
    Bandwidth b(GetParam());
    for (int m = 0; m < b.bw; ++m) {
        const std::vector<double> data = reference::random_values(2 * b.bw, 100 + m);
        EXPECT_LT(relative_error(b.analyse(data, m), b.naive_analyse(data, m)), tolerance(b.bw))
            << "m " << m;
    }
}

TEST_P(Seminaive, SynthesisAgreesWithNaiveSynthesis)
{
    Bandwidth b(GetParam());
    for (int m = 0; m < b.bw; ++m) {
        const std::vector<double> coeffs = reference::random_values(b.bw - m, 200 + m);
        EXPECT_LT(relative_error(b.synthesize(coeffs, m), b.naive_synthesize(coeffs, m)),
                  tolerance(b.bw))
            << "m " << m;
    }
}

TEST_P(Seminaive, AnalysisAfterSynthesisReturnsTheCoefficients)
{
    Bandwidth b(GetParam());
    for (int m = 0; m < b.bw; ++m) {
        const std::vector<double> coeffs = reference::random_values(b.bw - m, 300 + m);
        // Relative to the size of the function between the two transforms.
        const std::vector<double> samples = b.synthesize(coeffs, m);
        EXPECT_LT(relative_error(b.analyse(samples, m), coeffs, reference::max_abs(samples)),
                  tolerance(b.bw))
            << "m " << m;
    }
}

// Each half of the weights, the words after each table and, for odd orders,
// the last transposed row are read only where they belong: poison what must
// not be read with NaN and the results stay those of the naive transforms.
TEST_P(Seminaive, ReadsOnlyItsHalfOfTheWeightsAndItsOwnTables)
{
    Bandwidth b(GetParam());
    const int bw = b.bw;
    for (int m = 0; m < bw; ++m) {
        SCOPED_TRACE(testing::Message() << "m = " << m);
        const bool odd = m % 2 == 1;
        std::vector<double> weights = b.weights;
        std::fill_n(weights.begin() + (odd ? 0 : 2 * bw), 2 * bw, kNaN);
        // Each table followed by NaN.
        const int size = TableSize(m, bw);
        std::vector<double> cosTable(size + 2 * bw, kNaN), transTable(size + 2 * bw, kNaN);
        std::copy_n(b.cosTable(m), size, cosTable.begin());
        std::copy_n(b.transTable(m), size, transTable.begin());

        const std::vector<double> data = reference::random_values(2 * bw, 400 + m);
        EXPECT_LT(relative_error(b.analyse(data, m, weights, cosTable.data()),
                                 b.naive_analyse(data, m)),
                  tolerance(bw));

        const std::vector<double> coeffs = reference::random_values(bw - m, 500 + m);
        std::vector<double> scratch(2 * bw, kNaN);
        EXPECT_LT(relative_error(b.synthesize(coeffs, m, transTable.data(), scratch),
                                 b.naive_synthesize(coeffs, m)),
                  tolerance(bw));
        // The series has no cosine of index bw-1 for odd m, none above bw-1 for even m.
        for (int i = odd ? bw - 1 : bw; i < 2 * bw; ++i) EXPECT_EQ(scratch[i], 0.0) << "i " << i;
    }
}

// Sizes around small powers of two, odd ones on purpose.
INSTANTIATE_TEST_SUITE_P(Bandwidths, Seminaive, testing::Values(1, 2, 3, 4, 7, 16, 33));

TEST(Seminaive, SynthesisOfBandwidthOne)
{
    Bandwidth b(1);
    const double t = b.transTable(0)[0];
    for (double c : {1.0, -0.375, 3.5e7}) {
        const std::vector<double> result = b.synthesize({c}, 0);
        EXPECT_DOUBLE_EQ(result[0], t * c / std::sqrt(2.0)) << c;
        EXPECT_DOUBLE_EQ(result[1], t * c / std::sqrt(2.0)) << c;
    }
}

// The transforms on sub-arrays at odd offsets of one exact-size scratch, as
// the forward spherical transform places them (8bw^2 + 7bw doubles, the
// analysis workspace at 8bw^2 + 3bw): misaligned for odd bw.
TEST(Seminaive, RunsOnSubArraysAtOddOffsets)
{
    for (int bw : {3, 7, 33}) {
        SCOPED_TRACE(testing::Message() << "bw = " << bw);
        Bandwidth b(bw);
        std::vector<double> scratch(8 * bw * bw + 7 * bw);
        double *coeffs = scratch.data() + bw;             // bw - m
        double *samples = scratch.data() + 2 * bw + 1;    // 2bw
        double *dctIn = scratch.data() + 4 * bw + 1;      // 2bw
        double *result = scratch.data() + 8 * bw * bw;    // bw - m
        double *workspace = result + 3 * bw;              // 4bw, up to the end
        for (int m = 0; m < bw; ++m) {
            const std::vector<double> expected = reference::random_values(bw - m, 600 + m);
            std::copy(expected.begin(), expected.end(), coeffs);
            InvSemiNaiveReduced(coeffs, bw, m, samples, b.transTable(m), b.sinValues.data(),
                                dctIn, b.dctIII());
            SemiNaiveReduced(samples, bw, m, result, workspace, b.cosTable(m), b.weights.data(),
                             b.dctII());
            const double size = reference::max_abs({samples, samples + 2 * bw});
            EXPECT_LT(relative_error({result, result + bw - m}, expected, size), tolerance(bw))
                << "m " << m;
        }
    }
}


}  // namespace
