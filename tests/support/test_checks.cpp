// The argument checks and the checked 64-bit sizes of the C++ interface.
#include "support/checks.hpp"

#include <climits>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cospmls.h"
#include "expect_throw.hpp"

namespace {

using namespace sphercoef::detail;
using reference::thrown_message;

bool contains(const std::string &s, const std::string &part) { return s.find(part) != s.npos; }

// The table block for (bw, cutoff) counted from the layout alone: the
// cosine-series row of degree l of order m (p = m mod 2) holds the cosine
// indices (l-p) mod 2, ..., l-p in steps of 2, and a sampled table of order m
// holds 2bw values per degree.
std::int64_t counted_table_block(int bw, int cutoff)
{
    std::int64_t total = 0;
    for (int m = 0; m < bw; ++m)
        for (int l = m; l < bw; ++l) total += m < cutoff ? (l - m % 2) / 2 + 1 : 2 * bw;
    return total;
}

TEST(Checks, TableBlockMatchesTheLayoutAndTheKit)
{
    // Block sizes for bw = 4 and cutoffs 0..4, from the layout of the table sets.
    const std::int64_t bw4[] = {80, 54, 34, 22, 16};
    for (int cutoff = 0; cutoff <= 4; ++cutoff)
        EXPECT_EQ(table_block_doubles(4, cutoff).value(), bw4[cutoff]);

    for (int bw : {1, 2, 3, 5, 7, 8, 9, 16, 31, 32, 33, 64})
        for (int cutoff : {0, 1, bw / 2, bw - 1, bw}) {
            SCOPED_TRACE("bw " + std::to_string(bw) + " cutoff " + std::to_string(cutoff));
            EXPECT_EQ(table_block_doubles(bw, cutoff).value(), counted_table_block(bw, cutoff));
            EXPECT_EQ(table_block_doubles(bw, cutoff).value(),
                      Reduced_SpharmonicTableSize(bw, cutoff) + Reduced_Naive_TableSize(bw, cutoff));
        }
}

TEST(Checks, TransformSizesStopWhereTheTableBlockLeavesTheIntRange)
{
    for (int cutoffFromTop : {0, 1}) {
        // The largest bw whose block (cutoff bw, or cutoff 0 at the other
        // end) still fits, found from the counted layout, starting a little
        // below it.
        auto cutoff = [&](int bw) { return cutoffFromTop ? bw : 0; };
        int bw = cutoffFromTop ? 2340 : 1285;
        ASSERT_LE(counted_table_block(bw, cutoff(bw)), INT_MAX);
        while (counted_table_block(bw + 1, cutoff(bw + 1)) <= INT_MAX) ++bw;
        SCOPED_TRACE("largest bw " + std::to_string(bw));
        EXPECT_NO_THROW(check_transform_sizes("T", bw, cutoff(bw)));
        const std::string message = thrown_message<std::invalid_argument>(
            [&] { check_transform_sizes("T", bw + 1, cutoff(bw + 1)); });
        EXPECT_TRUE(contains(message, "T: bw = " + std::to_string(bw + 1) + " is too large"))
            << message;
        EXPECT_TRUE(contains(message, "table block")) << message;
    }
}

// Sums and products past the 64-bit range saturate, and stay saturated
// through later operations, where 64-bit arithmetic would wrap.
TEST(Checks, CountsSaturateInsteadOfWrapping)
{
    const std::int64_t big = std::int64_t{1} << 62;
    EXPECT_EQ((Count(big) + Count(big - 2)).value(), INT64_MAX - 1);
    EXPECT_TRUE((Count(big) + Count(big)).overflowed());
    EXPECT_TRUE((Count(big) * 2).overflowed());
    EXPECT_TRUE((Count(big) * 2 * 0).overflowed());
    EXPECT_TRUE((Count(big) * 4 + Count(-big)).overflowed());
    EXPECT_EQ((Count(3) * 5 + 7).value(), 22);

    // The sizes of the bandwidths whose 64-bit formulas wrapped.
    EXPECT_TRUE(grid_doubles(INT_MAX).overflowed());
    EXPECT_TRUE(transform_scratch_doubles(1 << 30).overflowed());
    EXPECT_TRUE(transform_scratch_doubles(1500000000).overflowed());
    EXPECT_TRUE(table_block_doubles(INT_MAX, 0).overflowed());
    EXPECT_EQ(grid_doubles(1 << 30).value(), std::int64_t{1} << 62);
    EXPECT_EQ(coefficient_doubles(INT_MAX).value(), std::int64_t{INT_MAX} * INT_MAX);
}

// Every bandwidth whose arrays do not fit an int is refused with a message
// naming it, the huge ones whose 64-bit sizes wrapped included.
TEST(Checks, OversizeBandwidthsAreRefused)
{
    struct Case {
        int bw;
        int cutoff;
        std::string what;
    };
    const std::string wrapped = "the scratch of 2^63 or more doubles";
    const Case cases[] = {
        {1 << 30, 1 << 30, wrapped},
        {INT_MAX, INT_MAX, wrapped},
        {INT_MAX, 0, wrapped},
        {1500000000, 1500000000, wrapped},
        {46341, 46341, "the scratch of " + std::to_string(8 * 46341LL * 46341 + 10 * 46341)},
        {2344, 2344, "the table block of " + std::to_string(counted_table_block(2344, 2344))},
    };
    for (const Case &c : cases) {
        const std::string message = thrown_message<std::invalid_argument>(
            [&] { check_transform_sizes("T", c.bw, c.cutoff); });
        const std::string expected =
            "T: bw = " + std::to_string(c.bw) + " is too large: " + c.what;
        EXPECT_TRUE(contains(message, expected)) << message << "\nexpected " << expected;
    }

    // The zonal transform's largest arrays are its grids.
    for (int bw : {23171, 1 << 30, 1500000000, INT_MAX}) {
        const std::string message =
            thrown_message<std::invalid_argument>([&] { check_zonal_sizes("Z", bw); });
        EXPECT_TRUE(contains(message, "Z: bw = " + std::to_string(bw) +
                                          " is too large: a sample grid"))
            << message;
    }
    EXPECT_NO_THROW(check_zonal_sizes("Z", 23170));
    EXPECT_TRUE(contains(thrown_message<std::invalid_argument>([] { check_zonal_sizes("Z", 0); }),
                         "Z: bw must be at least 1 (got 0)"));
}

// Arrays overlap when their byte ranges [data, data + bytes) meet, and are
// refused when one of the two is written, named in the order given; arrays
// that only touch, empty ones, or two inputs, are taken.
TEST(Checks, DisjointArraysRefuseAWrittenArrayThatMeetsAnother)
{
    // An argument: its name, first double and doubles in `values`, written.
    struct Arg {
        const char *name;
        int first;
        int count;
        bool written;
    };
    struct Case {
        const char *what;
        std::vector<Arg> args;
        const char *overlap;  // "a and b", or nullptr when taken
    };
    const Case cases[] = {
        {"the same", {{"in", 0, 4, false}, {"out", 0, 4, true}}, "in and out"},
        {"inside", {{"in", 0, 8, false}, {"out", 3, 2, true}}, "in and out"},
        {"around", {{"in", 3, 2, false}, {"out", 0, 8, true}}, "in and out"},
        {"by one value", {{"in", 0, 4, false}, {"out", 3, 4, true}}, "in and out"},
        {"an input after", {{"out", 4, 4, true}, {"in", 0, 5, false}}, "out and in"},
        {"two outputs",
         {{"in", 0, 4, false}, {"re", 4, 4, true}, {"im", 7, 4, true}}, "re and im"},
        {"touching",
         {{"in", 4, 4, false}, {"re", 0, 4, true}, {"im", 8, 4, true}, {"more", 12, 4, true}},
         nullptr},
        {"two inputs", {{"re", 0, 4, false}, {"im", 0, 6, false}, {"out", 6, 2, true}}, nullptr},
        // A rank of the distributed transforms may hold no values.
        {"an empty one inside", {{"in", 0, 8, false}, {"out", 3, 0, true}}, nullptr},
    };
    double values[16] = {};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto add = [&] {
            DisjointArrays arrays("F");
            for (const Arg &a : c.args) {
                const std::size_t bytes = sizeof(double) * a.count;
                if (a.written)
                    arrays.output(a.name, values + a.first, bytes);
                else
                    arrays.input(a.name, values + a.first, bytes);
            }
        };
        if (c.overlap)
            EXPECT_EQ(thrown_message<std::invalid_argument>(add),
                      std::string("F: ") + c.overlap + " overlap");
        else
            EXPECT_NO_THROW(add());
    }

    // One byte in common is an overlap; a span is an input when its values
    // are const.
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(values);
    EXPECT_EQ(thrown_message<std::invalid_argument>([&] {
                  DisjointArrays("F").input("in", bytes + 8, 8).output("out", bytes + 1, 8);
              }),
              "F: in and out overlap");
    EXPECT_NO_THROW(DisjointArrays("F").input("in", bytes + 8, 8).output("out", bytes, 8));
    const std::span<const double> readOnly(values);
    const std::span<double> writable(values);
    EXPECT_NO_THROW(DisjointArrays("F").span("a", readOnly).span("b", readOnly));
    EXPECT_EQ(thrown_message<std::invalid_argument>(
                  [&] { DisjointArrays("F").span("a", readOnly).span("b", writable.last(1)); }),
              "F: a and b overlap");
    // More arguments than any call takes are a fault of the caller's code.
    EXPECT_THROW(DisjointArrays("F").span("a", readOnly).span("b", readOnly).span("c", readOnly)
                     .span("d", readOnly).span("e", readOnly),
                 std::logic_error);
}

TEST(Checks, MessagesNameTheArgument)
{
    struct Case {
        std::function<void()> call;
        const char *message;
    };
    const Case cases[] = {
        {[] { check_bandwidth("F", 0); }, "F: bw must be at least 1 (got 0)"},
        {[] { check_bandwidth("F", -7); }, "F: bw must be at least 1 (got -7)"},
        {[] { check_cutoff("F", 4, -1); }, "F: cutoff must lie in 0..bw = 0..4 (got -1)"},
        {[] { check_cutoff("F", 4, 5); }, "F: cutoff must lie in 0..bw = 0..4 (got 5)"},
        {[] { check_grid_span("F", "gridIm", 15, 2); },
         "F: gridIm has 15 values, expected (2bw)^2 = 16"},
        {[] { check_coefficient_span("F", "coefRe", 0, 3); },
         "F: coefRe has 0 values, expected bw^2 = 9"},
        {[] { check_fits_int("F", 16384, transform_scratch_doubles(16384), "the scratch"); },
         "F: bw = 16384 is too large: the scratch of 2147647488 doubles exceeds the int range"},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(contains(thrown_message<std::invalid_argument>(c.call), c.message)) << c.message;

    EXPECT_NO_THROW(check_bandwidth("F", 1));
    EXPECT_NO_THROW(check_cutoff("F", 4, 0));
    EXPECT_NO_THROW(check_cutoff("F", 4, 4));
    EXPECT_NO_THROW(check_grid_span("F", "grid", 16, 2));
    EXPECT_NO_THROW(check_fits_int("F", 16383, transform_scratch_doubles(16383), "the scratch"));
}

}  // namespace
