// Table geometry, cosine-series tables, table assembly and transposition.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cospmls.h"
#include "pmls.h"
#include "reference.hpp"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The kit's value of P_0^0, also the extra factor of cosine coefficient 0.
constexpr double kP00 = 0.707106781186547;

// ---------------------------------------------------------------- geometry

// One order of the bw = 4 geometry.
struct Bw4Order {
    int m;
    int tableSize;
    std::vector<int> rowSizes;        // RowSize(m, l), l = m..3
    std::vector<int> offsets;         // NewTableOffset(m, l), l = m..4
    std::vector<int> transposedRows;  // Transpose_RowSize(row, m, 4), row = 0..3
};

TEST(Geometry, Bw4Table)
{
    const std::vector<Bw4Order> table = {
        {0, 6, {1, 1, 2, 2}, {0, 1, 2, 4, 6}, {2, 2, 1, 1}},
        {1, 4, {1, 1, 2}, {0, 1, 2, 4}, {2, 1, 1, 0}},
        {2, 4, {2, 2}, {0, 2, 4}, {1, 1, 1, 1}},
        {3, 2, {2}, {0, 2}, {1, 0, 1, 0}},
    };
    const int bw = 4;
    for (const Bw4Order &c : table) {
        SCOPED_TRACE(testing::Message() << "m = " << c.m);
        EXPECT_EQ(TableSize(c.m, bw), c.tableSize);
        std::vector<int> rows, offsets, transposed;
        for (int l = c.m; l < bw; ++l) rows.push_back(RowSize(c.m, l));
        for (int l = c.m; l <= bw; ++l) offsets.push_back(NewTableOffset(c.m, l));
        for (int row = 0; row < bw; ++row) transposed.push_back(Transpose_RowSize(row, c.m, bw));
        EXPECT_EQ(rows, c.rowSizes);
        EXPECT_EQ(offsets, c.offsets);
        EXPECT_EQ(transposed, c.transposedRows);
    }
}

TEST(Geometry, BlockSizesBw4AndBw1)
{
    const std::vector<int> cosine = {0, 6, 10, 14, 16};
    const std::vector<int> sampled = {80, 48, 24, 8, 0};
    for (int cutoff = 0; cutoff <= 4; ++cutoff) {
        EXPECT_EQ(Reduced_SpharmonicTableSize(4, cutoff), cosine[cutoff]) << cutoff;
        EXPECT_EQ(Reduced_Naive_TableSize(4, cutoff), sampled[cutoff]) << cutoff;
    }
    EXPECT_EQ(Spharmonic_TableSize(4), 17);

    EXPECT_EQ(TableSize(0, 1), 1);
    EXPECT_EQ(Spharmonic_TableSize(1), 1);
    EXPECT_EQ(Reduced_Naive_TableSize(1, 0), 2);
    EXPECT_EQ(Reduced_SpharmonicTableSize(1, 1), 1);
}

// Number of cosine indices k = (l-p) mod 2, ..., l-p (step 2) that the row of
// degree l of order m holds, p = m mod 2, counted one by one.
int counted_row_size(int m, int l)
{
    if (l < m) return 0;
    const int top = l - m % 2;
    int count = 0;
    for (int k = top % 2; k <= top; k += 2) ++count;
    return count;
}

TEST(Geometry, SizesAndOffsetsAreTheSumsOfTheirRows)
{
    for (int bw = 1; bw <= 100; ++bw) {
        SCOPED_TRACE(testing::Message() << "bw = " << bw);
        ASSERT_EQ(TableSize(bw, bw), 0);
        int cosineBlock = 0;
        int sampledBlock = Reduced_Naive_TableSize(bw, 0);
        for (int m = 0; m < bw; ++m) {
            ASSERT_EQ(Reduced_SpharmonicTableSize(bw, m), cosineBlock) << "cutoff " << m;
            ASSERT_EQ(Reduced_Naive_TableSize(bw, m), sampledBlock) << "cutoff " << m;
            for (int l = 0; l < m; ++l) ASSERT_EQ(RowSize(m, l), 0) << m << ", " << l;
            int offset = 0;
            for (int l = m; l < bw; ++l) {
                ASSERT_EQ(NewTableOffset(m, l), offset) << m << ", " << l;
                ASSERT_EQ(RowSize(m, l), counted_row_size(m, l)) << m << ", " << l;
                offset += RowSize(m, l);
            }
            ASSERT_EQ(NewTableOffset(m, bw), offset) << m;
            ASSERT_EQ(TableSize(m, bw), offset) << m;
            int transposed = 0;
            for (int row = 0; row < bw; ++row) transposed += Transpose_RowSize(row, m, bw);
            ASSERT_EQ(transposed, offset) << m;
            cosineBlock += offset;
            sampledBlock -= 2 * bw * (bw - m);
        }
        EXPECT_EQ(Reduced_SpharmonicTableSize(bw, bw), cosineBlock);
        EXPECT_EQ(Reduced_Naive_TableSize(bw, bw), 0);
        EXPECT_EQ(sampledBlock, 0);
    }
}

// Entries of row `row` of the transposed table of order m: the degrees l with
// m <= l <= bw-1, l-p >= row and l-p = row (mod 2), from the lowest such l0.
int transposed_row_size_by_l0(int row, int m, int bw)
{
    const int p = m % 2;
    int l0 = std::max(m, row + p);
    if ((l0 - (row + p)) % 2 != 0) ++l0;
    return l0 <= bw - 1 ? (bw - 1 - l0) / 2 + 1 : 0;
}

TEST(Geometry, TransposedRowSizeClosedFormMatchesItsDefinition)
{
    for (int bw = 1; bw <= 200; ++bw)
        for (int m = 0; m < bw; ++m)
            for (int row = 0; row < bw; ++row)
                ASSERT_EQ(Transpose_RowSize(row, m, bw), transposed_row_size_by_l0(row, m, bw))
                    << "row " << row << ", m " << m << ", bw " << bw;
}

TEST(Geometry, SpharmonicTableSizeCoversTheExactTotal)
{
    // Exact total of all cosine-series tables, grown by one degree at a time:
    // degree l contributes one row to every order m <= l.
    long long exact = 0;
    for (int bw = 1; bw <= 600; ++bw) {
        const int l = bw - 1;
        for (int m = 0; m <= l; ++m) exact += counted_row_size(m, l);
        SCOPED_TRACE(testing::Message() << "bw = " << bw);
        ASSERT_EQ(Reduced_SpharmonicTableSize(bw, bw), exact);
        const long long excess = Spharmonic_TableSize(bw) - exact;
        if (bw <= 3 || bw > 512) {
            EXPECT_EQ(excess, 0);
        } else {
            EXPECT_TRUE(excess == bw / 3 || excess == bw / 3 - 1) << "excess " << excess;
        }
    }
}

// ------------------------------------------------------- cosine-series tables

// For the degrees l = m..bw-1, the cosine coefficients a_k (k < bw) of
// g_l(theta) = P_l^m(cos theta) / sin^p(theta), p = m mod 2: element
// [l-m][k].  A long-double DCT-II of reference values at the kit's bw
// Chebyshev angles (2i+1)*pi'/(2bw), exact for cosine polynomials of degree
// below bw.
std::vector<std::vector<long double>> cosine_coefficients(int bw, int m)
{
    std::vector<std::vector<long double>> a(bw - m, std::vector<long double>(bw, 0.0L));
    std::vector<long double> cosines(bw);
    for (int i = 0; i < bw; ++i) {
        const long double theta = (2 * i + 1) * reference::kPiSamples / (2 * bw);
        const std::vector<long double> p = reference::plm_column(m, bw - 1, theta);
        const long double divisor = m % 2 == 1 ? std::sin(theta) : 1.0L;
        for (int k = 0; k < bw; ++k) cosines[k] = std::cos(reference::kPi * (i + 0.5L) * k / bw);
        for (int l = m; l < bw; ++l)
            for (int k = 0; k < bw; ++k) a[l - m][k] += p[l - m] / divisor * cosines[k];
    }
    for (auto &row : a) {
        row[0] /= bw;
        for (int k = 1; k < bw; ++k) row[k] *= 2.0L / bw;
    }
    return a;
}

// The table entry of coefficient a_k in the kit's scaling.
long double scaled_entry(long double a, int k, int bw)
{
    const long double s = std::sqrt(static_cast<long double>(bw));
    return k == 0 ? 2 * kP00 * s * a : s * a;
}

class CosineSeriesTable : public testing::TestWithParam<int> {};

TEST_P(CosineSeriesTable, HoldsTheScaledCosineCoefficients)
{
    const int bw = GetParam();
    for (int m = 0; m < bw; ++m) {
        SCOPED_TRACE(testing::Message() << "m = " << m);
        const int p = m % 2;
        std::vector<double> table(TableSize(m, bw)), scratch(9 * bw, kNaN);
        CosPmlTableGen(bw, m, table.data(), scratch.data());
        const auto a = cosine_coefficients(bw, m);
        // Walk the layout: degree by degree, cosine indices of one parity.
        std::size_t position = 0;
        for (int l = m; l < bw; ++l) {
            const int top = l - p;
            // Relative to the row's largest entry; the rounding of the
            // recurrence grows with the degree.
            long double largest = 0;
            for (int k = 0; k < bw; ++k) largest = std::max(largest, std::fabs(a[l - m][k]));
            const double tolerance =
                (l + 4) * 1e-15 * std::sqrt(bw) * static_cast<double>(largest);
            for (int k = top % 2; k <= top; k += 2, ++position) {
                ASSERT_LT(position, table.size()) << "l " << l << ", k " << k;
                EXPECT_NEAR(table[position], static_cast<double>(scaled_entry(a[l - m][k], k, bw)),
                            tolerance)
                    << "l " << l << ", k " << k;
            }
        }
        EXPECT_EQ(position, table.size());
    }
}

TEST_P(CosineSeriesTable, WritesExactlyTableSizeDoubles)
{
    const int bw = GetParam();
    constexpr int kGuard = 16;
    constexpr double kGuardValue = -12345.0;
    for (int m = 0; m < bw; ++m) {
        const int size = TableSize(m, bw);
        std::vector<double> table(size + kGuard, kNaN), scratch(9 * bw);
        std::fill(table.begin() + size, table.end(), kGuardValue);
        CosPmlTableGen(bw, m, table.data(), scratch.data());
        for (int i = 0; i < size; ++i)
            ASSERT_TRUE(std::isfinite(table[i])) << "m " << m << ", " << i;
        for (int i = size; i < size + kGuard; ++i) ASSERT_EQ(table[i], kGuardValue) << "m " << m;
    }
}

// Sizes around small powers of two, odd ones on purpose.
INSTANTIATE_TEST_SUITE_P(Bandwidths, CosineSeriesTable,
                         testing::Values(1, 2, 3, 4, 5, 7, 8, 9, 16, 31, 33));

TEST(CosineSeriesTable, DegreeZeroEntryOfOrderZero)
{
    // Degree 0 is the constant P_0^0 = 0.707106781186547: its DCT-II is
    // 2bw * P_0^0, scaled by P_0^0 and by 1/sqrt(bw).
    for (int bw : {1, 2, 3, 8, 33}) {
        std::vector<double> table(TableSize(0, bw)), scratch(9 * bw);
        CosPmlTableGen(bw, 0, table.data(), scratch.data());
        const double expected = 2 * bw * kP00 * kP00 / std::sqrt(static_cast<double>(bw));
        EXPECT_NEAR(table[0], expected, 4e-16 * expected) << "bw " << bw;
    }
    // For bw = 1 each step is exact: 2 * P_0^0 * P_0^0, just below 1.
    std::vector<double> table(1), scratch(9);
    CosPmlTableGen(1, 0, table.data(), scratch.data());
    EXPECT_EQ(table[0], 2 * kP00 * kP00);
}

// ------------------------------------------- large bandwidths, one order at a time

// The values at the generator's bw points of the cosine series in row l of
// the table of order m: with X_k = T_k sqrt(bw) / s_k (zero at the other
// parity), g_l(theta_i) = (X_0 + 2 sum_k X_k cos(k theta_i)) / (2bw), one
// DCT-III.
std::vector<double> row_values(const std::vector<double> &table, int bw, int m, int l, const reference::Plan &dct3)
{
    std::vector<double> x(bw, 0.0), y(bw);
    const int top = l - m % 2;
    const double *row = table.data() + NewTableOffset(m, l);
    const double root = std::sqrt(static_cast<double>(bw));
    for (int k = top % 2; k <= top; k += 2) x[k] = *row++ * root / (k == 0 ? kP00 : 1.0);
    fftw_execute_r2r(dct3.get(), x.data(), y.data());
    for (double &v : y) v /= 2.0 * bw;
    return y;
}

// Orders near bw/e, whose starting values sin^m underflow at the rows where
// P_l^m grows to O(1), and the last orders, of the two largest bandwidths:
// every row, turned back into values, against the reference at the
// generator's double points, relative to max(1, |value|).
TEST(CosineSeriesTableAtLargeBandwidths, RowsGiveTheReferenceValuesPerOrder)
{
    struct Case {
        int bw, m;
    };
    for (const Case c : {Case{2048, 700}, Case{2048, 753}, Case{2048, 2044}, Case{2048, 2047}, Case{2343, 861},
                         Case{2343, 2339}, Case{2343, 2342}}) {
        SCOPED_TRACE(testing::Message() << "bw = " << c.bw << ", m = " << c.m);
        std::vector<double> table(TableSize(c.m, c.bw)), scratch(9 * c.bw);
        CosPmlTableGen(c.bw, c.m, table.data(), scratch.data());
        const reference::Plan dct3 = reference::dct_plan(c.bw, FFTW_REDFT01);
        const auto columns = reference::plm_columns_at_kit_points(c.m, c.bw - 1, c.bw);
        const std::vector<double> angles = reference::kit_angles(c.bw);
        double worst = 0;
        for (int l = c.m; l < c.bw; ++l) {
            const std::vector<double> values = row_values(table, c.bw, c.m, l, dct3);
            for (int i = 0; i < c.bw; ++i) {
                const long double divisor = c.m % 2 == 1 ? std::sin(angles[i]) : 1.0;
                const double want = static_cast<double>(columns[i][l - c.m] / divisor);
                const double error = std::fabs(values[i] - want) / std::fmax(1.0, std::fabs(want));
                worst = std::isnan(error) ? error : std::fmax(worst, error);
            }
        }
        EXPECT_LE(worst, 1e-10);
    }
}

// ------------------------------------------------------------------ assembly

// Scratch size of the assemblers: 9bw when every order is cosine-series,
// 16bw when any is sampled.
int assembly_scratch_size(int bw, int cutoff) { return cutoff == bw ? 9 * bw : 16 * bw; }

int block_size(int bw, int cutoff)
{
    return Reduced_SpharmonicTableSize(bw, cutoff) + Reduced_Naive_TableSize(bw, cutoff);
}

// Offsets of entries 0..count-1 of a PmlTable from the start of its block.
std::vector<long> entry_offsets(double *const *table, int count, const double *block)
{
    std::vector<long> offsets;
    for (int m = 0; m < count; ++m) offsets.push_back(table[m] - block);
    return offsets;
}

// Doubles of the table of order m in a set built for `cutoff`.
int order_table_size(int bw, int cutoff, int m)
{
    return m < cutoff ? TableSize(m, bw) : 2 * bw * (bw - m);
}

// The table of order m as its generator makes it on its own: cosine-series
// below the cutoff, sampled from it on.
std::vector<double> generated_table(int bw, int cutoff, int m)
{
    std::vector<double> table(order_table_size(bw, cutoff, m));
    if (m < cutoff) {
        std::vector<double> scratch(9 * bw);
        CosPmlTableGen(bw, m, table.data(), scratch.data());
    } else {
        std::vector<double> scratch(16 * bw);
        PmlTableGen(bw, m, table.data(), scratch.data());
    }
    return table;
}

std::vector<double> order_table(double *const *table, int bw, int cutoff, int m)
{
    return {table[m], table[m] + order_table_size(bw, cutoff, m)};
}

TEST(Assembly, Bw4OffsetsForEveryCutoff)
{
    struct Case {
        int cutoff;
        std::vector<long> entries;  // entries 0..3
        int blockSize;
    };
    const std::vector<Case> cases = {
        {0, {0, 32, 56, 72}, 80}, {1, {0, 6, 30, 46}, 54}, {2, {0, 6, 10, 26}, 34},
        {3, {0, 6, 10, 14}, 22},  {4, {0, 6, 10, 14}, 16},
    };
    const int bw = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "cutoff = " << c.cutoff);
        ASSERT_EQ(block_size(bw, c.cutoff), c.blockSize);
        std::vector<double> block(c.blockSize), scratch(assembly_scratch_size(bw, c.cutoff));
        reference::PmlTablePtr table(
            SemiNaive_Naive_Pml_Table(bw, c.cutoff, block.data(), scratch.data()));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(entry_offsets(table.get(), bw, block.data()), c.entries);
        // Entry bw is set only for cutoff = bw; otherwise it is unset memory.
        if (c.cutoff == bw) {
            EXPECT_EQ(table[bw] - block.data(), 16);
        }
    }
}

class AssemblyCase : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(AssemblyCase, EveryOrderHoldsItsGeneratorsTable)
{
    const auto [bw, cutoff] = GetParam();
    std::vector<double> block(block_size(bw, cutoff), kNaN);
    std::vector<double> scratch(assembly_scratch_size(bw, cutoff), kNaN);
    reference::PmlTablePtr table(
        SemiNaive_Naive_Pml_Table(bw, cutoff, block.data(), scratch.data()));
    ASSERT_NE(table, nullptr);
    long offset = 0;
    for (int m = 0; m < bw; ++m) {
        SCOPED_TRACE(testing::Message() << "m = " << m);
        EXPECT_EQ(table[m] - block.data(), offset);
        EXPECT_EQ(order_table(table.get(), bw, cutoff, m), generated_table(bw, cutoff, m));
        offset += order_table_size(bw, cutoff, m);
    }
    EXPECT_EQ(offset, static_cast<long>(block.size()));
    if (cutoff == bw) {
        EXPECT_EQ(table[bw], block.data() + block.size());
    }
}

// Every cutoff of a few bandwidths; cutoff 0 samples every order.
std::vector<std::pair<int, int>> every_cutoff(std::initializer_list<int> bandwidths)
{
    std::vector<std::pair<int, int>> cases;
    for (int bw : bandwidths)
        for (int cutoff = 0; cutoff <= bw; ++cutoff) cases.emplace_back(bw, cutoff);
    return cases;
}

std::string bw_cutoff_name(const testing::TestParamInfo<std::pair<int, int>> &info)
{
    return "bw" + std::to_string(info.param.first) + "_cutoff" + std::to_string(info.param.second);
}

INSTANTIATE_TEST_SUITE_P(BandwidthsAndCutoffs, AssemblyCase,
                         testing::ValuesIn(every_cutoff({1, 2, 4, 5, 7})), bw_cutoff_name);

TEST(Assembly, SpharmonicEqualsSemiNaiveWithCutoffBw)
{
    for (int bw : {1, 2, 5, 8}) {
        SCOPED_TRACE(testing::Message() << "bw = " << bw);
        const int size = Reduced_SpharmonicTableSize(bw, bw);
        std::vector<double> blockA(size), blockB(size), scratch(9 * bw);
        reference::PmlTablePtr a(Spharmonic_Pml_Table(bw, blockA.data(), scratch.data()));
        reference::PmlTablePtr b(SemiNaive_Naive_Pml_Table(bw, bw, blockB.data(), scratch.data()));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(entry_offsets(a.get(), bw, blockA.data()),
                  entry_offsets(b.get(), bw, blockB.data()));
        EXPECT_EQ(blockA, blockB);
    }
}

// ------------------------------------------------------------- transposition

// The forward table of order m filled with its own indices 0, 1, 2, ...
std::vector<double> index_table(int bw, int m)
{
    std::vector<double> table(TableSize(m, bw));
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<double>(i);
    return table;
}

std::vector<double> transposed(int bw, int m, const std::vector<double> &forward)
{
    std::vector<double> out(TableSize(m, bw), kNaN);
    Transpose_CosPmlTableGen(bw, m, forward.data(), out.data());
    return out;
}

TEST(Transposition, ExamplePermutations)
{
    struct Case {
        int bw, m;
        std::vector<double> forwardIndex;  // per position of the transposed table
    };
    const std::vector<Case> cases = {
        {4, 0, {0, 2, 1, 4, 3, 5}},
        {4, 1, {0, 2, 1, 3}},
        {4, 2, {0, 2, 1, 3}},
        {4, 3, {0, 1}},
        {5, 0, {0, 2, 6, 1, 4, 3, 7, 5, 8}},
        {5, 2, {0, 4, 2, 1, 5, 3, 6}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(transposed(c.bw, c.m, index_table(c.bw, c.m)), c.forwardIndex)
            << "bw " << c.bw << ", m " << c.m;
}

// Degree and cosine index of each entry of the forward table of order m, in
// the order of the layout.
std::vector<std::pair<int, int>> forward_entries(int bw, int m)
{
    std::vector<std::pair<int, int>> entries;
    for (int l = m; l < bw; ++l) {
        const int top = l - m % 2;
        for (int k = top % 2; k <= top; k += 2) entries.emplace_back(l, k);
    }
    return entries;
}

class TranspositionCase : public testing::TestWithParam<int> {};

TEST_P(TranspositionCase, IsAPermutationIntoRowsOfIncreasingDegree)
{
    const int bw = GetParam();
    for (int m = 0; m < bw; ++m) {
        SCOPED_TRACE(testing::Message() << "m = " << m);
        const std::vector<double> out = transposed(bw, m, index_table(bw, m));
        const auto entries = forward_entries(bw, m);
        ASSERT_EQ(out.size(), entries.size());
        std::vector<int> seen(out.size(), 0);
        std::size_t position = 0;
        for (int row = 0; row < bw; ++row) {
            const int n = Transpose_RowSize(row, m, bw);
            int previousDegree = -1;
            for (int j = 0; j < n; ++j, ++position) {
                ASSERT_LT(position, out.size());
                const double value = out[position];
                ASSERT_TRUE(value >= 0 && value < out.size()) << "position " << position;
                const auto index = static_cast<std::size_t>(value);
                ++seen[index];
                const auto [degree, cosine] = entries[index];
                EXPECT_EQ(cosine, row) << "position " << position;
                if (j > 0) {
                    EXPECT_EQ(degree, previousDegree + 2) << "position " << position;
                }
                previousDegree = degree;
            }
        }
        EXPECT_EQ(position, out.size());
        EXPECT_EQ(seen, std::vector<int>(out.size(), 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, TranspositionCase,
                         testing::Values(1, 2, 3, 4, 5, 7, 8, 16, 33));

TEST(Transposition, CutoffZeroReadsNoForwardTableAndSamplesEveryOrder)
{
    for (int bw : {1, 4, 7}) {
        SCOPED_TRACE(testing::Message() << "bw = " << bw);
        const int size = block_size(bw, 0);
        std::vector<double> forwardBlock(size), transBlock(size, kNaN), scratch(16 * bw);
        reference::PmlTablePtr forward(
            SemiNaive_Naive_Pml_Table(bw, 0, forwardBlock.data(), scratch.data()));
        std::vector<double *> nothing(bw + 1, nullptr);
        reference::PmlTablePtr trans(Transpose_SemiNaive_Naive_Pml_Table(
            nothing.data(), bw, 0, transBlock.data(), scratch.data()));
        ASSERT_NE(forward, nullptr);
        ASSERT_NE(trans, nullptr);
        EXPECT_EQ(entry_offsets(trans.get(), bw, transBlock.data()),
                  entry_offsets(forward.get(), bw, forwardBlock.data()));
        EXPECT_EQ(transBlock, forwardBlock);
    }
}

// A forward set of bw and cutoff, and its transposed set.
struct TransposedSet {
    TransposedSet(int bw, int cutoff)
        : forwardBlock(block_size(bw, cutoff)),
          transBlock(block_size(bw, cutoff), kNaN),
          scratch(assembly_scratch_size(bw, cutoff), kNaN),
          forward(SemiNaive_Naive_Pml_Table(bw, cutoff, forwardBlock.data(), scratch.data())),
          trans(Transpose_SemiNaive_Naive_Pml_Table(forward.get(), bw, cutoff, transBlock.data(),
                                                    scratch.data()))
    {
    }
    std::vector<double> forwardBlock, transBlock, scratch;
    reference::PmlTablePtr forward, trans;
};

class TransposedAssemblyCase : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(TransposedAssemblyCase, TransposesBelowTheCutoffAndSamplesFromIt)
{
    const auto [bw, cutoff] = GetParam();
    const TransposedSet set(bw, cutoff);
    ASSERT_NE(set.forward, nullptr);
    ASSERT_NE(set.trans, nullptr);
    EXPECT_EQ(entry_offsets(set.trans.get(), bw, set.transBlock.data()),
              entry_offsets(set.forward.get(), bw, set.forwardBlock.data()));
    for (int m = 0; m < bw; ++m) {
        SCOPED_TRACE(testing::Message() << "m = " << m);
        const std::vector<double> forward = order_table(set.forward.get(), bw, cutoff, m);
        const std::vector<double> expected = m < cutoff ? transposed(bw, m, forward) : forward;
        EXPECT_EQ(order_table(set.trans.get(), bw, cutoff, m), expected);
    }
    if (cutoff == bw) {
        EXPECT_EQ(set.trans[bw], set.transBlock.data() + set.transBlock.size());
    }
}

INSTANTIATE_TEST_SUITE_P(BandwidthsAndCutoffs, TransposedAssemblyCase,
                         testing::ValuesIn(every_cutoff({1, 4, 5, 7})), bw_cutoff_name);

TEST(Transposition, SpharmonicEqualsSemiNaiveWithCutoffBw)
{
    for (int bw : {1, 2, 5, 8}) {
        SCOPED_TRACE(testing::Message() << "bw = " << bw);
        const TransposedSet set(bw, bw);
        std::vector<double> block(Reduced_SpharmonicTableSize(bw, bw), kNaN);
        // The scratch argument is not used.
        reference::PmlTablePtr trans(
            Transpose_Spharmonic_Pml_Table(set.forward.get(), bw, block.data(), nullptr));
        ASSERT_NE(trans, nullptr);
        EXPECT_EQ(entry_offsets(trans.get(), bw, block.data()),
                  entry_offsets(set.trans.get(), bw, set.transBlock.data()));
        EXPECT_EQ(block, set.transBlock);
    }
}

}  // namespace
