// Owners of plans, weights, scratch and table sets: each holds what the kit
// would build when called directly, plans have the shapes the transforms
// execute, and moves leave the source empty.
#include <sphercoef/owners.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cospmls.h"
#include "expect_throw.hpp"
#include "makeweights.h"
#include "reference.hpp"

namespace {

using reference::thrown_message;
using sphercoef::Buffer;
using sphercoef::Plan;
using sphercoef::TableSet;
using sphercoef::Weights;

// Tests match a distinctive piece of a message rather than all of it. An empty `part` is found at
// position 0 and would match any string.
bool contains(const std::string &s, const std::string &part) { return s.find(part) != s.npos; }

// Covers the smallest bandwidth, powers of two with their neighbours (7, 8, 9 and 31, 32, 33) and
// other odd sizes. At bw 1 the derived cutoff bw / 2 is 0.
const int kSizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 31, 32, 33};

TEST(Buffer, HoldsZerosAndMovesOut)
{
    Buffer b(7);
    ASSERT_EQ(b.size(), 7);
    ASSERT_NE(b.data(), nullptr);
    EXPECT_TRUE(std::all_of(b.values().begin(), b.values().end(), [](double x) { return x == 0; }));
    // Marks the last element, so that the check after the move shows the contents came along and
    // not just the size.
    b.data()[6] = 3.0;

    Buffer moved(std::move(b));
    EXPECT_EQ(moved.size(), 7);
    EXPECT_EQ(moved.data()[6], 3.0);
    // Reading `b` after the move is deliberate: a moved-from Buffer has the defined state of size
    // 0 and null data.
    EXPECT_EQ(b.size(), 0);
    EXPECT_EQ(b.data(), nullptr);

    // Move assignment onto a buffer that already holds storage: the old size of 2 must give way to
    // 7.
    Buffer other(2);
    other = std::move(moved);
    EXPECT_EQ(other.size(), 7);
    EXPECT_EQ(moved.size(), 0);

    // Zero is a valid size and yields a null pointer; only negative sizes throw.
    EXPECT_EQ(Buffer(0).data(), nullptr);
    EXPECT_TRUE(contains(thrown_message<std::invalid_argument>([] { Buffer(-1); }), "n must not"));
}

// Largest |a - b| over n values.
double max_diff(const double *a, const double *b, int n)
{
    double d = 0;
    for (int i = 0; i < n; ++i) d = std::fmax(d, std::fabs(a[i] - b[i]));
    return d;
}

TEST(Plan, DctsMatchPlansMadeOnTheirArrays)
{
    for (int bw : kSizes) {
        // A DCT of bandwidth bw has length 2bw; the vectors passed to the plan under test get one
        // element more, to make room for the offset of 1.
        const int n = 2 * bw;
        // Executed at an odd offset, as the kit executes them inside scratch.
        std::vector<double> in = reference::random_values(n + 1, bw);
        std::vector<double> out(n + 1), expected(n);
        for (fftw_r2r_kind kind : {FFTW_REDFT10, FFTW_REDFT01}) {
            const Plan plan = kind == FFTW_REDFT10 ? Plan::dct_ii(bw) : Plan::dct_iii(bw);
            std::vector<double> copy(in.begin() + 1, in.end());
            // FFTW_ESTIMATE plans without touching the arrays, so `copy` can be filled before the
            // plan is made. With a measuring flag the planner would overwrite it.
            reference::Plan direct(fftw_plan_r2r_1d(n, copy.data(), expected.data(), kind,
                                                    FFTW_ESTIMATE));
            fftw_execute(direct.get());
            // FFTW's new-array execution needs arrays aligned like those planned on, unless the
            // plan was made for unaligned data. One double past the start of a vector breaks
            // 16-byte alignment, so this passes only with plans that don't rely on it.
            fftw_execute_r2r(plan.get(), in.data() + 1, out.data() + 1);
            EXPECT_LE(max_diff(out.data() + 1, expected.data(), n), 1e-13) << "bw " << bw;
        }
    }
}

// sum_t x_t e^{-2 pi i k t / n} in long double.
std::complex<long double> dft(const std::vector<std::complex<long double>> &x, int k)
{
    const int n = static_cast<int>(x.size());
    std::complex<long double> sum = 0;
    // Reducing k * t modulo n keeps the angle within one turn, so no precision is lost on large
    // multiples of pi. For n = 6, k = 5, t = 4 the product 20 becomes 2, the same root of unity.
    // The cast to long comes before the multiplication to avoid int overflow.
    for (int t = 0; t < n; ++t)
        sum += x[t] * std::polar(1.0L, -2 * reference::kPi * ((static_cast<long>(k) * t) % n) / n);
    return sum;
}

// Largest error of a grid plan that, for each line j of a 2bw x 2bw grid,
// transforms the values at in(j, t), t < 2bw, and writes frequency k at
// out(j, k); checked against the long-double DFT on random samples.
template <class In, class Out>
double grid_plan_error(const Plan &plan, int bw, In in, Out out)
{
    const int n = 2 * bw;
    const std::vector<double> re = reference::random_values(n * n, 1), im = reference::random_values(n * n, 2);
    std::vector<double> outRe(n * n), outIm(n * n);
    // FFTW's interface takes non-const inputs, hence the casts. The plan must still leave them
    // intact, as the reference below reads `re` and `im` after this call. Split plans carry no
    // sign argument and use the negative exponent, which is why forward and inverse grids are both
    // compared with the same dft().
    fftw_execute_split_dft(plan.get(), const_cast<double *>(re.data()),
                           const_cast<double *>(im.data()), outRe.data(), outIm.data());
    double err = 0;
    for (int j = 0; j < n; ++j) {
        std::vector<std::complex<long double>> line(n);
        for (int t = 0; t < n; ++t) line[t] = {re[in(j, t)], im[in(j, t)]};
        for (int k = 0; k < n; ++k) {
            const std::complex<long double> got(outRe[out(j, k)], outIm[out(j, k)]);
            err = std::fmax(err, static_cast<double>(std::abs(dft(line, k) - got)));
        }
    }
    return err;
}

TEST(Plan, GridPlansTransformRowsAndColumns)
{
    for (int bw : {1, 2, 3, 5, 8}) {
        const int n = 2 * bw;
        // Forward: row j along its longitudes, frequency k at k*2bw + j.
        EXPECT_LE(grid_plan_error(Plan::forward_grid(bw), bw,
                                  [n](int j, int t) { return j * n + t; },
                                  [n](int j, int k) { return k * n + j; }),
                  1e-13)
            << "forward, bw " << bw;
        // Inverse: column j over the row index, frequency k at j*2bw + k.
        EXPECT_LE(grid_plan_error(Plan::inverse_grid(bw), bw,
                                  [n](int j, int r) { return r * n + j; },
                                  [n](int j, int k) { return j * n + k; }),
                  1e-13)
            << "inverse, bw " << bw;
    }
}

TEST(Plan, MovesAndBadBandwidths)
{
    Plan a = Plan::dct_ii(4);
    // The raw handle is kept to show that a move hands over the same FFTW plan instead of making a
    // new one, and leaves null behind so that the plan has a single owner.
    const fftw_plan p = a.get();
    Plan b(std::move(a));
    EXPECT_EQ(b.get(), p);
    EXPECT_EQ(a.get(), nullptr);
    b = Plan::dct_iii(4);         // destroys the first plan
    EXPECT_NE(b.get(), nullptr);

    EXPECT_TRUE(contains(thrown_message<std::invalid_argument>([] { Plan::dct_ii(0); }),
                         "Plan::dct_ii: bw must be at least 1"));
    EXPECT_TRUE(contains(thrown_message<std::invalid_argument>([] { Plan::inverse_grid(-2); }),
                         "Plan::inverse_grid: bw must be at least 1"));
    // The grid would have (2 * 20000)^2 = 1.6e9 points, which still fits an int, so the accepted
    // limit is tighter than that.
    EXPECT_TRUE(contains(thrown_message<std::invalid_argument>([] { Plan::forward_grid(20000); }),
                         "Plan::forward_grid: bw = 20000 is too large"));
    // Sizes whose 64-bit products wrapped.
    EXPECT_TRUE(contains(thrown_message<std::invalid_argument>([] { Plan::inverse_grid(INT_MAX); }),
                         "Plan::inverse_grid: bw = 2147483647 is too large: a split grid"));
    // The length 2 * INT_MAX = 4294967294 does not fit the int that FFTW takes.
    EXPECT_TRUE(contains(thrown_message<std::invalid_argument>([] { Plan::dct_iii(INT_MAX); }),
                         "Plan::dct_iii: bw = 2147483647 is too large: the DCT length"));
    // FFTW planners return null on failure, so the constructor reports that as a runtime error,
    // unlike the bad arguments above.
    EXPECT_TRUE(contains(thrown_message<std::runtime_error>([] { Plan(nullptr); }),
                         "could not make the plan"));
}

TEST(Weights, AreTheKitsWeights)
{
    for (int bw : kSizes) {
        const Weights w(bw);
        std::vector<double> expected(4 * bw);
        makeweights(bw, expected.data());
        // Must hold before the comparison below, which walks `expected` and would read past the
        // end of shorter weights. Equality is exact because both sides should come from the same
        // computation.
        ASSERT_EQ(w.values().size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), w.values().begin()));
        // sum_j w_j integrates sin(theta) over [0, pi].
        double sum = 0;
        // Only the first 2bw of the 4bw stored values enter the sum: for bw 4, the first 8 of 16.
        // The integral they should reproduce is 2.
        for (int j = 0; j < 2 * bw; ++j) sum += w.data()[j];
        EXPECT_NEAR(sum, 2.0, 1e-13);
    }
    EXPECT_TRUE(contains(thrown_message<std::invalid_argument>([] { Weights(0); }),
                         "Weights: bw must be at least 1"));
    EXPECT_TRUE(contains(thrown_message<std::invalid_argument>([] { Weights(INT_MAX); }),
                         "Weights: bw = 2147483647 is too large: the weights"));
}

// Offsets of the entries 0..bw-1 of a PmlTable from its block.
std::vector<long> offsets(double **table, const double *block, int bw)
{
    // Tables built in different blocks hold different addresses, so only distances from the
    // block's start can be compared. Each entry must point into `block` for the subtraction to be
    // defined.
    std::vector<long> o(bw);
    for (int m = 0; m < bw; ++m) o[m] = table[m] - block;
    return o;
}

TEST(TableSet, HoldsWhatTheKitsAssemblersBuild)
{
    for (int bw : kSizes)
        for (int cutoff : {0, 1, bw / 2, bw}) {
            SCOPED_TRACE("bw " + std::to_string(bw) + " cutoff " + std::to_string(cutoff));
            // One block holds both the seminaive and the naive part, so its size is the sum of the
            // two.
            const int size = Reduced_SpharmonicTableSize(bw, cutoff) + Reduced_Naive_TableSize(bw, cutoff);
            std::vector<double> block(size), transBlock(size), scratch(16 * bw);
            // The transposed table is built from this one, so this call comes first; both can use
            // the same scratch in turn.
            double **table = SemiNaive_Naive_Pml_Table(bw, cutoff, block.data(), scratch.data());
            double **transTable = Transpose_SemiNaive_Naive_Pml_Table(
                table, bw, cutoff, transBlock.data(), scratch.data());
            ASSERT_TRUE(table && transTable);

            const TableSet forward = TableSet::forward(bw, cutoff);
            const TableSet transposed = TableSet::transposed(forward);
            EXPECT_FALSE(forward.is_transposed());
            EXPECT_TRUE(transposed.is_transposed());
            for (const TableSet *set : {&forward, &transposed}) {
                EXPECT_EQ(set->bandwidth(), bw);
                EXPECT_EQ(set->cutoff(), cutoff);
                // Guards the std::equal calls below, which take their length from the directly
                // built blocks.
                ASSERT_EQ(set->block().size(), static_cast<std::size_t>(size));
            }
            EXPECT_TRUE(std::equal(block.begin(), block.end(), forward.block().begin()));
            EXPECT_TRUE(std::equal(transBlock.begin(), transBlock.end(), transposed.block().begin()));
            EXPECT_EQ(offsets(forward.table(), forward.block().data(), bw),
                      offsets(table, block.data(), bw));
            EXPECT_EQ(offsets(transposed.table(), transposed.block().data(), bw),
                      offsets(transTable, transBlock.data(), bw));
            // Only the pointer arrays are freed here; the values they point to belong to the
            // vectors `block` and `transBlock`.
            std::free(transTable);
            std::free(table);
        }
}

TEST(TableSet, RejectsBadArgumentsAndMovesOut)
{
    EXPECT_TRUE(contains(thrown_message<std::invalid_argument>([] { TableSet::forward(0, 0); }),
                         "TableSet::forward: bw must be at least 1"));
    // The cutoff range includes bw itself, so 5 is the first value refused for bw 4.
    EXPECT_TRUE(contains(thrown_message<std::invalid_argument>([] { TableSet::forward(4, 5); }),
                         "TableSet::forward: cutoff must lie in 0..bw"));
    EXPECT_TRUE(contains(thrown_message<std::invalid_argument>([] { TableSet::forward(1290, 0); }),
                         "TableSet::forward: bw = 1290 is too large"));
    // A cutoff equal to bw is in range, so the message has to come from the size check.
    EXPECT_TRUE(contains(
        thrown_message<std::invalid_argument>([] { TableSet::forward(INT_MAX, INT_MAX); }),
        "TableSet::forward: bw = 2147483647 is too large"));

    TableSet forward = TableSet::forward(5, 3);
    const TableSet transposed = TableSet::transposed(forward);
    // Transposing works in one direction only: a set that is already transposed is refused.
    EXPECT_TRUE(contains(
        thrown_message<std::invalid_argument>([&] { TableSet::transposed(transposed); }),
        "forward must be a forward table set"));

    TableSet moved(std::move(forward));
    EXPECT_NE(moved.table(), nullptr);
    EXPECT_EQ(forward.table(), nullptr);
    EXPECT_TRUE(forward.block().empty());
    // An emptied set is refused with the same message as a transposed one, so a moved-from source
    // cannot be transposed by mistake.
    EXPECT_TRUE(contains(thrown_message<std::invalid_argument>([&] { TableSet::transposed(forward); }),
                         "forward must be a forward table set"));
}

}  // namespace
