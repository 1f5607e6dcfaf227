// The split of the samples by rings and of the coefficients by orders, for
// many bandwidths and rank counts (no communicator needed).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include <sphercoef/sphercoef_mpi.hpp>

namespace {

using sphercoef::mpi::Distribution;

struct Split {
    int bw;
    int ranks;
};

class DistributionSplit : public ::testing::TestWithParam<Split> {};

// The ranks' rings are contiguous blocks that cover the grid in rank order,
// those that hold rings starting on a multiple of 8 rows, their counts
// within 8 of each other.
TEST_P(DistributionSplit, RingsCoverTheGridInBalancedBlocks)
{
    const auto [bw, ranks] = GetParam();
    const Distribution d(bw, ranks);
    int next = 0, least = 2 * bw, most = 0;
    for (int r = 0; r < ranks; ++r) {
        const sphercoef::mpi::Rings rings = d.rings(r);
        EXPECT_EQ(rings.first, next) << "rank " << r;
        EXPECT_TRUE(rings.count == 0 || rings.first % 8 == 0) << "rank " << r;
        EXPECT_EQ(d.samples(r), std::int64_t{rings.count} * 2 * bw);
        next = rings.first + rings.count;
        least = std::min(least, rings.count);
        most = std::max(most, rings.count);
    }
    EXPECT_EQ(next, 2 * bw);
    EXPECT_LE(most - least, 8);
}

// Every order is held by exactly one rank, listed there in increasing
// order, owner() agrees, and the work (bw - m per order) of any two ranks
// differs by at most that of one pair of orders.
TEST_P(DistributionSplit, OrdersArePartitionedWithBalancedWork)
{
    const auto [bw, ranks] = GetParam();
    const Distribution d(bw, ranks);
    std::vector<int> seen(static_cast<std::size_t>(bw), 0);
    long least = -1, most = 0;
    for (int r = 0; r < ranks; ++r) {
        const auto orders = d.orders(r);
        EXPECT_TRUE(std::is_sorted(orders.begin(), orders.end())) << "rank " << r;
        long work = 0;
        for (int m : orders) {
            ++seen[static_cast<std::size_t>(m)];
            EXPECT_EQ(d.owner(m), r);
            EXPECT_EQ(d.owner(-m), r);
            work += bw - m;
        }
        least = least < 0 ? work : std::min(least, work);
        most = std::max(most, work);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), bw);
    EXPECT_LE(most - least, bw + 1);
}

// The local indices of a rank's coefficients are 0..coefficients(r)-1, each
// once, each order's +m block then its -m block, in increasing degree.
TEST_P(DistributionSplit, LocalIndicesFillTheLocalArrays)
{
    const auto [bw, ranks] = GetParam();
    const Distribution d(bw, ranks);
    for (int r = 0; r < ranks; ++r) {
        std::int64_t expected = 0;
        for (int m : d.orders(r))
            for (int sign : {1, -1}) {
                if (m == 0 && sign < 0) continue;
                for (int l = m; l < bw; ++l) EXPECT_EQ(d.index(l, sign * m), expected++);
            }
        EXPECT_EQ(d.coefficients(r), expected) << "rank " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(
    BandwidthsAndRanks, DistributionSplit,
    ::testing::Values(Split{1, 1}, Split{1, 4}, Split{2, 3}, Split{3, 2}, Split{7, 3},
                      Split{8, 4}, Split{17, 5}, Split{64, 15}, Split{100, 7}, Split{1024, 15}),
    [](const auto &info) {
        return "bw" + std::to_string(info.param.bw) + "_ranks" + std::to_string(info.param.ranks);
    });

TEST(Distribution, RefusesBadArguments)
{
    EXPECT_THROW(Distribution(0, 1), std::invalid_argument);
    EXPECT_THROW(Distribution(4, 0), std::invalid_argument);
    const Distribution d(4, 2);
    EXPECT_THROW(d.index(2, 3), std::invalid_argument);
    EXPECT_THROW(d.index(4, 0), std::invalid_argument);
    EXPECT_THROW(d.owner(4), std::invalid_argument);
    EXPECT_THROW(d.rings(2), std::out_of_range);
}

}  // namespace
