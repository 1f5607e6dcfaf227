// The command's parallel table builder: the same pointer array and the same
// block, bit for bit, as SemiNaive_Naive_Pml_Table, for even and odd bw,
// every kind of cutoff and several thread counts; the orders it tells of as
// they are done; and its argument checks.
#include "command/table_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cospmls.h"
#include "expect_throw.hpp"
#include "reference.hpp"

namespace {

using sphercoef::detail::TableBuilder;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

int block_size(int bw, int cutoff)
{
    return Reduced_SpharmonicTableSize(bw, cutoff) + Reduced_Naive_TableSize(bw, cutoff);
}

// Offsets from the block of the entries a table set defines: 0..bw-1, and
// bw when cutoff = bw.
std::vector<long> entry_offsets(double *const *table, int bw, int cutoff, const double *block)
{
    std::vector<long> offsets;
    for (int m = 0; m < bw + (cutoff == bw ? 1 : 0); ++m) offsets.push_back(table[m] - block);
    return offsets;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The serial table set of (bw, cutoff), built on a scratch array that starts
// `shift` doubles into its vector.
struct SerialSet {
    SerialSet(int bw, int cutoff, int shift)
        : block(block_size(bw, cutoff), kNaN),
          scratchArray((cutoff == bw ? 9 : 16) * bw + shift),
          scratch(scratchArray.data() + shift),
          table(SemiNaive_Naive_Pml_Table(bw, cutoff, block.data(), scratch))
    {
    }
    std::vector<double> block, scratchArray;
    double *scratch;
    reference::PmlTablePtr table;
};

struct Case {
    int bw, cutoff;
};

// Odd and even bw, below and at powers of two; cutoffs 0, 1, half and bw;
// bw 200 has orders whose starting values underflow, sampled and
// cosine-series.
std::vector<Case> cases()
{
    std::vector<Case> all;
    for (int bw : {1, 2, 3, 5, 8, 17, 32, 33})
        for (int cutoff : {0, 1, bw / 2, bw})
            if (all.empty() || all.back().bw != bw || all.back().cutoff != cutoff) all.push_back({bw, cutoff});
    all.push_back({200, 100});
    all.push_back({200, 200});
    return all;
}

TEST(TableBuilder, BuildsTheSerialTableSetBitForBit)
{
    for (const Case c : cases()) {
        const SerialSet serial(c.bw, c.cutoff, c.bw % 2);
        ASSERT_NE(serial.table, nullptr);
        for (int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE("bw " + std::to_string(c.bw) + ", cutoff " + std::to_string(c.cutoff) + ", threads " +
                         std::to_string(threads));
            TableBuilder builder(c.bw, c.cutoff, threads, serial.scratch);
            EXPECT_EQ(builder.workers(), std::min(threads, c.bw));
            std::vector<double> block(block_size(c.bw, c.cutoff), kNaN);
            const reference::PmlTablePtr table(builder.build(block.data()));
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(entry_offsets(table.get(), c.bw, c.cutoff, block.data()),
                      entry_offsets(serial.table.get(), c.bw, c.cutoff, serial.block.data()));
            EXPECT_TRUE(same_bits(block, serial.block));
        }
    }
}

// One builder serves several blocks; its default worker count is one per
// core, at most bw.
TEST(TableBuilder, BuildsAgainAndDefaultsToOneWorkerPerCore)
{
    constexpr int bw = 24;
    const SerialSet serial(bw, bw, 0);
    TableBuilder builder(bw, bw);
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(builder.workers(), std::min(cores, bw));
    for (int round = 0; round < 2; ++round) {
        std::vector<double> block(block_size(bw, bw), kNaN);
        const reference::PmlTablePtr table(builder.build(block.data()));
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(same_bits(block, serial.block)) << "round " << round;
    }
}

// Every order is told of once, when its table already holds its final
// values, on whatever worker made it; telling does not change the tables.
TEST(TableBuilder, TellsOfEveryOrderOnceItsTableIsDone)
{
    constexpr int bw = 33;
    for (const int cutoff : {0, bw / 2, bw}) {
        const SerialSet serial(bw, cutoff, 0);
        for (const int threads : {1, 4}) {
            SCOPED_TRACE("cutoff " + std::to_string(cutoff) + ", threads " + std::to_string(threads));
            TableBuilder builder(bw, cutoff, threads, serial.scratch);
            std::vector<double> block(block_size(bw, cutoff), kNaN);
            std::mutex mutex;
            std::vector<int> told, unfinished;
            const double *const start = block.data();
            const auto orderDone = [&](int m) {
                const double *const from = serial.table.get()[m];
                const double *const to = m + 1 < bw ? serial.table.get()[m + 1] : serial.block.data() + block.size();
                const bool finished = std::memcmp(start + (from - serial.block.data()), from,
                                                  sizeof(double) * static_cast<std::size_t>(to - from)) == 0;
                const std::lock_guard lock(mutex);
                told.push_back(m);
                if (!finished) unfinished.push_back(m);
            };
            const reference::PmlTablePtr table(builder.build(block.data(), orderDone));
            ASSERT_NE(table, nullptr);
            std::sort(told.begin(), told.end());
            std::vector<int> orders(bw);
            std::iota(orders.begin(), orders.end(), 0);
            EXPECT_EQ(told, orders);
            EXPECT_EQ(unfinished, std::vector<int>{});
            EXPECT_TRUE(same_bits(block, serial.block));
        }
    }
}

TEST(TableBuilder, RefusesBadArgumentsNamingThem)
{
    struct Bad {
        int bw, cutoff, threads;
        const char *named;
    };
    for (const Bad b : {Bad{0, 0, 1, "bw"}, Bad{-3, 0, 1, "bw"}, Bad{8, -1, 1, "cutoff"}, Bad{8, 9, 1, "cutoff"},
                        Bad{8, 8, -1, "threads"}}) {
        SCOPED_TRACE(std::string(b.named) + ": bw " + std::to_string(b.bw) + ", cutoff " + std::to_string(b.cutoff) +
                     ", threads " + std::to_string(b.threads));
        const std::string message = reference::thrown_message<std::invalid_argument>(
            [&] { TableBuilder builder(b.bw, b.cutoff, b.threads); });
        EXPECT_NE(message.find(b.named), std::string::npos) << message;
    }
}

}  // namespace
