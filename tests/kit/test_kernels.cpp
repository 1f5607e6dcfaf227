// The fused, vectorised Legendre kernels: FST_semi_memo and InvFST_semi_memo
// (which use them) against the straightforward per-order path, for every
// cutoff, both modes and every instruction set this CPU runs; the synthesis
// over the forward form against the transposed form's dots; and the
// recurrence table generator against CosPmlTableGen and a long-double
// computation.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "FST_semi_memo.h"
#include "FST_semi_memo_reference.hpp"
#include "cospmls.h"
#include "isa_scope.hpp"
#include "kernels/cos_tables.hpp"
#include "kernels/fused_dots.hpp"
#include "makeweights.h"
#include "reference.hpp"

namespace {

using isa_scope::Isa;
using isa_scope::IsaScope;
using isa_scope::supported_isas;

// The forward and the transposed table set of one bandwidth and cutoff.
struct TableSets {
    std::vector<double> forwardBlock;
    std::vector<double> transposedBlock;
    reference::PmlTablePtr forward;
    reference::PmlTablePtr transposed;

    TableSets(int bw, int cutoff)
        : forwardBlock(Reduced_SpharmonicTableSize(bw, cutoff) +
                       Reduced_Naive_TableSize(bw, cutoff)),
          transposedBlock(forwardBlock.size())
    {
        std::vector<double> scratch(16 * bw);
        forward.reset(SemiNaive_Naive_Pml_Table(bw, cutoff, forwardBlock.data(), scratch.data()));
        transposed.reset(Transpose_SemiNaive_Naive_Pml_Table(
            forward.get(), bw, cutoff, transposedBlock.data(), scratch.data()));
    }
};

// Arrays and plans of both transforms at one bandwidth, at the sizes of their
// contracts.  The scratch arrays are filled with NaN before every call, so a
// transform that reads workspace it has not written shows it.
struct Transforms {
    int bw;
    int n;
    std::vector<double> gridRe, gridIm, coefRe, coefIm, weights;
    std::vector<double> forwardScratch, inverseScratch;
    reference::Plan dctII, dctIII, fwdGrid, invGrid;

    explicit Transforms(int bandwidth)
        : bw(bandwidth), n(2 * bandwidth), gridRe(n * n), gridIm(n * n), coefRe(bw * bw),
          coefIm(bw * bw), weights(4 * bw), forwardScratch(8 * bw * bw + 7 * bw),
          inverseScratch(8 * bw * bw + 10 * bw), dctII(reference::dct_plan(n, FFTW_REDFT10)),
          dctIII(reference::dct_plan(n, FFTW_REDFT01))
    {
        makeweights(bw, weights.data());
        double *fs = forwardScratch.data();
        double *is = inverseScratch.data();
        fwdGrid.reset(fwdGridPlan_create(bw, gridRe.data(), gridIm.data(), fs, fs + n * n,
                                         FFTW_UNALIGNED));
        invGrid.reset(invGridPlan_create(bw, is + n * n, is, gridIm.data(), gridRe.data(),
                                         FFTW_UNALIGNED));
    }

    using Forward = void (*)(const double *, const double *, double *, double *, int,
                             double **, double *, int, int, fftw_plan *, fftw_plan *,
                             const double *);
    using Inverse = void (*)(const double *, const double *, double *, double *, int,
                             double **, double *, int, int, fftw_plan *, fftw_plan *);

    // Coefficients (re then im) of the current grid.
    std::vector<double> forward(Forward transform, TableSets &tables, int realData, int cutoff)
    {
        fill_nan(forwardScratch);
        fftw_plan dct = dctII.get();
        fftw_plan grid = fwdGrid.get();
        transform(gridRe.data(), gridIm.data(), coefRe.data(), coefIm.data(), bw,
                  tables.forward.get(), forwardScratch.data(), realData, cutoff, &dct, &grid,
                  weights.data());
        return joined(coefRe, coefIm);
    }

    // Samples (re then im) of the current coefficients.
    std::vector<double> inverse(Inverse transform, TableSets &tables, int realData, int cutoff)
    {
        fill_nan(inverseScratch);
        fftw_plan dct = dctIII.get();
        fftw_plan grid = invGrid.get();
        transform(coefRe.data(), coefIm.data(), gridRe.data(), gridIm.data(), bw,
                  tables.transposed.get(), inverseScratch.data(), realData, cutoff, &dct,
                  &grid);
        return joined(gridRe, gridIm);
    }

    static void fill_nan(std::vector<double> &v)
    {
        v.assign(v.size(), std::numeric_limits<double>::quiet_NaN());
    }

    static std::vector<double> joined(const std::vector<double> &a, const std::vector<double> &b)
    {
        std::vector<double> both(a);
        both.insert(both.end(), b.begin(), b.end());
        return both;
    }
};

// |actual - expected| <= tolerance * max|expected| everywhere; a NaN fails.
::testing::AssertionResult close_to(const std::vector<double> &actual,
                                    const std::vector<double> &expected, double tolerance)
{
    const double difference = reference::max_abs_diff(actual, expected);
    const double bound = tolerance * reference::max_abs(expected);
    if (actual.size() == expected.size() && difference <= bound)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "largest difference " << difference << " (sizes "
                                         << actual.size() << ", " << expected.size()
                                         << "), allowed " << bound;
}

class FusedTransforms : public ::testing::TestWithParam<int> {};

// Every cutoff (each with its own table sets), both modes, every instruction
// set: the fused transforms equal the per-order path to 1e-13 of the largest
// value, and leave their inputs, weights and tables unchanged.
TEST_P(FusedTransforms, MatchPerOrderPath)
{
    const int bw = GetParam();
    Transforms t(bw);
    const std::vector<double> weights = t.weights;
    for (int cutoff = 0; cutoff <= bw; ++cutoff) {
        TableSets tables(bw, cutoff);
        const std::vector<double> forwardBlock = tables.forwardBlock;
        const std::vector<double> transposedBlock = tables.transposedBlock;
        for (int realData : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "bw " << bw << " cutoff " << cutoff
                                              << " realData " << realData);
            const unsigned seed = 1000 * bw + 2 * cutoff + realData;
            const std::vector<double> sampleRe = reference::random_values(t.n * t.n, seed);
            const std::vector<double> sampleIm =
                realData ? std::vector<double>(t.n * t.n)
                         : reference::random_values(t.n * t.n, seed + 7);
            const std::vector<double> coeffs = reference::random_values(2 * bw * bw, seed + 13);

            t.gridRe = sampleRe;
            t.gridIm = sampleIm;
            const std::vector<double> coefExpected = t.forward(
                sphercoef::detail::FST_semi_memo_reference, tables, realData, cutoff);
            t.coefRe.assign(coeffs.begin(), coeffs.begin() + bw * bw);
            t.coefIm.assign(coeffs.begin() + bw * bw, coeffs.end());
            const std::vector<double> gridExpected = t.inverse(
                sphercoef::detail::InvFST_semi_memo_reference, tables, realData, cutoff);

            for (Isa isa : supported_isas()) {
                SCOPED_TRACE(sphercoef::kernels::isa_name(isa));
                IsaScope scope(isa);
                t.gridRe = sampleRe;
                t.gridIm = sampleIm;
                const std::vector<double> coef =
                    t.forward(FST_semi_memo, tables, realData, cutoff);
                EXPECT_TRUE(close_to(coef, coefExpected, 1e-13));
                EXPECT_EQ(t.gridRe, sampleRe);
                EXPECT_EQ(t.gridIm, sampleIm);

                t.coefRe.assign(coeffs.begin(), coeffs.begin() + bw * bw);
                t.coefIm.assign(coeffs.begin() + bw * bw, coeffs.end());
                const std::vector<double> grid =
                    t.inverse(InvFST_semi_memo, tables, realData, cutoff);
                EXPECT_TRUE(close_to(grid, gridExpected, 1e-13));
                EXPECT_EQ(Transforms::joined(t.coefRe, t.coefIm), coeffs);
            }
        }
        EXPECT_EQ(t.weights, weights);
        EXPECT_EQ(tables.forwardBlock, forwardBlock);
        EXPECT_EQ(tables.transposedBlock, transposedBlock);
    }
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, FusedTransforms,
                         ::testing::Values(1, 2, 3, 4, 5, 7, 8, 16, 31, 33, 64),
                         reference::bw_name);

// One order's vectors split by parity: even[v][j] = x_v[2j], odd[v][j] = x_v[2j+1].
struct SplitVectors {
    std::vector<std::vector<double>> even, odd;

    explicit SplitVectors(const std::vector<std::vector<double>> &x)
        : even(x.size()), odd(x.size())
    {
        for (std::size_t v = 0; v < x.size(); ++v)
            for (std::size_t i = 0; i < x[v].size(); ++i)
                (i % 2 == 0 ? even : odd)[v].push_back(x[v][i]);
    }
};

// The cosine coefficients of the transposed form's dots: x_v are the
// coefficients of order m (bw - m each), the table transposed.
std::vector<std::vector<double>> transposed_sums(int bw, int m, const double *table,
                                                 const std::vector<std::vector<double>> &x)
{
    const SplitVectors split(x);
    const int nvec = static_cast<int>(x.size());
    std::vector<std::vector<double>> out(nvec, std::vector<double>(bw));
    sphercoef::kernels::DotsJob job{bw, m, true, table, nvec, {}, {}, {}};
    for (int v = 0; v < nvec; ++v) {
        job.even[v] = split.even[v].data();
        job.odd[v] = split.odd[v].data();
        job.out[v] = out[v].data();
    }
    sphercoef::kernels::fused_dots(job);
    for (std::vector<double> &o : out) o.resize(sphercoef::kernels::dots_rows(job));
    return out;
}

// The cosine coefficients of fused_axpys on the forward table, joined from
// the parity-split outputs, which start as NaN and are followed by a guard
// that must stay NaN.
std::vector<std::vector<double>> axpy_sums(int bw, int m, const double *table,
                                           const std::vector<std::vector<double>> &x)
{
    const int nvec = static_cast<int>(x.size());
    const int cosines = bw - m % 2;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::vector<double>> even(nvec, std::vector<double>((cosines + 1) / 2 + 1, nan));
    std::vector<std::vector<double>> odd(nvec, std::vector<double>(cosines / 2 + 1, nan));
    sphercoef::kernels::AxpysJob job{bw, m, table, nvec, {}, {}, {}};
    for (int v = 0; v < nvec; ++v) {
        job.in[v] = x[v].data();
        job.even[v] = even[v].data();
        job.odd[v] = odd[v].data();
    }
    EXPECT_EQ(sphercoef::kernels::axpys_cosines(job), cosines);
    sphercoef::kernels::fused_axpys(job);
    std::vector<std::vector<double>> out(nvec);
    for (int v = 0; v < nvec; ++v) {
        EXPECT_TRUE(std::isnan(even[v].back()) && std::isnan(odd[v].back())) << "vector " << v;
        for (int k = 0; k < cosines; ++k) out[v].push_back((k % 2 == 0 ? even : odd)[v][k / 2]);
    }
    return out;
}

std::vector<double> absolute(std::vector<double> x)
{
    for (double &e : x) e = std::fabs(e);
    return x;
}

class FusedAxpys : public ::testing::TestWithParam<int> {};

// The synthesis over the forward form gives the sums of the transposed
// form's dots, for every order, two and four vectors and every instruction
// set, to the rounding either may make: two sums of the same n <= bw
// products differ by at most 2 gamma_n sum |t x| (gamma_n = n u / (1 - n u),
// u = 2^-53), the sums of absolute values taken from the transposed form
// of the absolute table.  Every output is written (they start as NaN) and
// nothing past them.
TEST_P(FusedAxpys, GiveTheTransposedFormsSums)
{
    const int bw = GetParam();
    const double u = std::numeric_limits<double>::epsilon() / 2;
    const double gamma = bw * u / (1 - bw * u);
    TableSets tables(bw, bw);
    for (int m = 0; m < bw; ++m) {
        const std::vector<double> forward(tables.forward[m], tables.forward[m] + TableSize(m, bw));
        std::vector<double> absoluteTransposed(forward.size());
        Transpose_CosPmlTableGen(bw, m, absolute(forward).data(), absoluteTransposed.data());
        for (int nvec : {2, 4}) {
            SCOPED_TRACE(::testing::Message() << "bw " << bw << " m " << m << " nvec " << nvec);
            std::vector<std::vector<double>> x, absoluteX;
            for (int v = 0; v < nvec; ++v) {
                x.push_back(reference::random_values(bw - m, 100 * m + v));
                absoluteX.push_back(absolute(x.back()));
            }
            const std::vector<std::vector<double>> expected =
                transposed_sums(bw, m, tables.transposed[m], x);
            const std::vector<std::vector<double>> bound =
                transposed_sums(bw, m, absoluteTransposed.data(), absoluteX);
            for (Isa isa : supported_isas()) {
                SCOPED_TRACE(sphercoef::kernels::isa_name(isa));
                IsaScope scope(isa);
                const std::vector<std::vector<double>> sums = axpy_sums(bw, m, forward.data(), x);
                for (int v = 0; v < nvec; ++v) {
                    ASSERT_EQ(sums[v].size(), expected[v].size());
                    for (std::size_t k = 0; k < sums[v].size(); ++k)
                        ASSERT_LE(std::fabs(sums[v][k] - expected[v][k]),
                                  2 * gamma * bound[v][k] * (1 + 4 * gamma))
                            << "vector " << v << " cosine " << k;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, FusedAxpys,
                         ::testing::Values(1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 33, 64),
                         reference::bw_name);

// The cosine-series tables of all orders of one bandwidth, each in a vector of
// exactly its size.
struct CosTables {
    std::vector<std::vector<double>> order;

    explicit CosTables(int bw) : order(bw)
    {
        for (int m = 0; m < bw; ++m) order[m].resize(TableSize(m, bw));
    }

    std::vector<double *> pointers()
    {
        std::vector<double *> p;
        for (std::vector<double> &t : order) p.push_back(t.data());
        return p;
    }
};

CosTables recurrence_tables(int bw, const sphercoef::kernels::TableConstants &constants)
{
    CosTables tables(bw);
    sphercoef::kernels::cos_tables_by_recurrence(bw, 0, bw, constants,
                                                 tables.pointers().data());
    return tables;
}

// The rows of the given degrees of the cosine-series table of order m in
// long double, straight from their definition with the exact pi: the DCT-II
// of P_l^m / sin^p at the bw angles (2i+1) pi / (2bw), as direct sums, with
// P_0^0 = p00 (the functions of order 0 scale with it) and p00 as the extra
// factor of coefficient 0.  The rows follow one another as in the table.
std::vector<long double> definition_rows(int bw, int m, long double p00,
                                         const std::vector<int> &degrees)
{
    const long double pi = reference::kPi;
    const int p = m % 2;
    // cos(k (2i+1) pi / (2bw)) = cosines[k (2i+1) mod 4bw].
    std::vector<long double> cosines(4 * bw);
    for (int j = 0; j < 4 * bw; ++j) cosines[j] = std::cos(j * pi / (2 * bw));
    std::vector<std::vector<long double>> samples(bw);  // [point][l - m]
    for (int i = 0; i < bw; ++i) {
        const long double theta = (2 * i + 1) * pi / (2 * bw);
        samples[i] = reference::plm_column(m, bw - 1, theta);
        for (long double &v : samples[i])
            v *= (m == 0 ? p00 * std::sqrt(2.0L) : 1.0L) / (p == 1 ? std::sin(theta) : 1.0L);
    }
    std::vector<long double> rows;
    for (int l : degrees)
        for (int k = (l - p) % 2; k <= l - p; k += 2) {
            long double sum = 0;
            for (int i = 0; i < bw; ++i) {
                const long long j = static_cast<long long>(k) * (2 * i + 1) % (4 * bw);
                sum += samples[i][l - m] * cosines[j];
            }
            sum *= 2 / std::sqrt(static_cast<long double>(bw));
            rows.push_back(k == 0 ? sum * p00 : sum);
        }
    return rows;
}

// Degrees from..bw-1.
std::vector<int> degrees_from(int from, int bw)
{
    std::vector<int> degrees;
    for (int l = from; l < bw; ++l) degrees.push_back(l);
    return degrees;
}

class RecurrenceTables : public ::testing::TestWithParam<int> {};

// With the exact constants the tables are those of the definition, to 1e-14
// of each order's largest entry; so they are with a P_0^0 far from 1/sqrt(2),
// which shows that both of its roles follow the constant.
TEST_P(RecurrenceTables, MatchLongDoubleDefinition)
{
    const int bw = GetParam();
    for (const sphercoef::kernels::TableConstants constants :
         {sphercoef::kernels::kExactTableConstants, sphercoef::kernels::TableConstants{0.6}}) {
        const CosTables tables = recurrence_tables(bw, constants);
        for (int m = 0; m < bw; ++m) {
            SCOPED_TRACE(::testing::Message()
                         << "bw " << bw << " m " << m << " p00 " << constants.p00);
            const std::vector<long double> exact =
                definition_rows(bw, m, constants.p00, degrees_from(m, bw));
            const std::vector<double> expected(exact.begin(), exact.end());
            EXPECT_TRUE(close_to(tables.order[m], expected, 1e-14));
        }
    }
}

// With the kit's constants they are CosPmlTableGen's, up to what the 15-digit
// pi of its sample angles moves: (2i+1) pi'/(2bw) in place of (2i+1) pi/(2bw)
// shifts a row of degree l by up to about l (pi - pi') of its size.
TEST_P(RecurrenceTables, MatchCosPmlTableGen)
{
    const int bw = GetParam();
    const CosTables tables = recurrence_tables(bw, sphercoef::kernels::kKitTableConstants);
    const double piShift = reference::kPi - reference::kPiSamples;
    std::vector<double> scratch(9 * bw);
    for (int m = 0; m < bw; ++m) {
        SCOPED_TRACE(::testing::Message() << "bw " << bw << " m " << m);
        std::vector<double> expected(TableSize(m, bw));
        CosPmlTableGen(bw, m, expected.data(), scratch.data());
        EXPECT_TRUE(close_to(tables.order[m], expected, 1e-14 + piShift * bw));
    }
}

// Orders are independent: a table does not depend on which other orders the
// same call writes (so that threads may split the orders any way).
TEST_P(RecurrenceTables, OrdersIndependentOfTheirCall)
{
    const int bw = GetParam();
    const CosTables whole = recurrence_tables(bw, sphercoef::kernels::kExactTableConstants);
    CosTables single(bw), split(bw);
    std::vector<double *> singlePointers = single.pointers();
    std::vector<double *> splitPointers = split.pointers();
    for (int m = 0; m < bw; ++m)
        sphercoef::kernels::cos_tables_by_recurrence(
            bw, m, m + 1, sphercoef::kernels::kExactTableConstants, singlePointers.data());
    const int middle = bw / 3;
    sphercoef::kernels::cos_tables_by_recurrence(
        bw, 0, middle, sphercoef::kernels::kExactTableConstants, splitPointers.data());
    sphercoef::kernels::cos_tables_by_recurrence(
        bw, middle, bw, sphercoef::kernels::kExactTableConstants, splitPointers.data());
    EXPECT_EQ(single.order, whole.order);
    EXPECT_EQ(split.order, whole.order);
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, RecurrenceTables,
                         ::testing::Values(1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 33, 64),
                         reference::bw_name);

// One order of a large bandwidth, where the rows' values span more than the
// range of a double.
struct LargeOrder {
    int bw;
    int m;
};

void PrintTo(const LargeOrder &order, std::ostream *out)
{
    *out << "bw " << order.bw << " m " << order.m;
}

class RecurrenceTablesLargeBandwidth : public ::testing::TestWithParam<LargeOrder> {};

// The table of one order is finite, and its rows of the first, a middle and
// the last degrees are those of the definition, to 4e-13 of each row's
// largest entry: the odd orders just above those computed in long double
// lose the most, up to 3e-13 at bw 2343 (the others stay within 1e-13).
TEST_P(RecurrenceTablesLargeBandwidth, RowsMatchLongDoubleDefinition)
{
    const auto [bw, m] = GetParam();
    const auto constants = sphercoef::kernels::kExactTableConstants;
    std::vector<double> table(TableSize(m, bw), std::numeric_limits<double>::quiet_NaN());
    std::vector<double *> pointers(bw);
    pointers[m] = table.data();
    sphercoef::kernels::cos_tables_by_recurrence(bw, m, m + 1, constants, pointers.data());
    const auto infinite = std::find_if(table.begin(), table.end(),
                                       [](double x) { return !std::isfinite(x); });
    EXPECT_EQ(infinite, table.end()) << "entry " << infinite - table.begin() << " of "
                                     << table.size() << " is " << *infinite;

    std::vector<int> degrees;
    for (int l : {m, m + 1, (m + bw) / 2, bw - 2, bw - 1})
        if (l >= m && l < bw && (degrees.empty() || l > degrees.back())) degrees.push_back(l);
    const std::vector<long double> exact = definition_rows(bw, m, constants.p00, degrees);
    std::size_t at = 0;
    for (int l : degrees) {
        SCOPED_TRACE(::testing::Message() << "bw " << bw << " m " << m << " l " << l);
        const std::size_t length = (l - m % 2) / 2 + 1;
        const std::vector<double> expected(exact.begin() + at, exact.begin() + at + length);
        const auto row = table.begin() + NewTableOffset(m, l);
        EXPECT_TRUE(close_to({row, row + length}, expected, 4e-13));
        at += length;
    }
}

// Small orders, the odd orders computed in long double (1, 15) and the first
// in double (17), orders near bw/e, and the last orders.
INSTANTIATE_TEST_SUITE_P(
    Orders, RecurrenceTablesLargeBandwidth,
    ::testing::Values(LargeOrder{2048, 0}, LargeOrder{2048, 1}, LargeOrder{2048, 15},
                      LargeOrder{2048, 17}, LargeOrder{2048, 125}, LargeOrder{2048, 753},
                      LargeOrder{2048, 2044}, LargeOrder{2048, 2047}, LargeOrder{2343, 0},
                      LargeOrder{2343, 15}, LargeOrder{2343, 19}, LargeOrder{2343, 861},
                      LargeOrder{2343, 2339}, LargeOrder{2343, 2342}),
    [](const auto &info) {
        return "bw" + std::to_string(info.param.bw) + "_m" + std::to_string(info.param.m);
    });

}  // namespace
