/*
 * Deals the 2bw rings and the orders below bw out to the ranks and tells where a coefficient lies
 * in its owner's array. Both constructors end in split(), which fills the tables from bw and the
 * number of ranks alone, so ranks that agree on these two compute equal tables without exchanging
 * them. The constructor with a communicator first makes sure of that agreement, on a shared
 * duplicate it holds until destruction. The queries then only read the tables.
 */
#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/stages.hpp"
#include "mpi/collective.hpp"
#include "mpi/shared_duplicate.hpp"
#include <sphercoef/sphercoef_mpi.hpp>

namespace sphercoef::mpi {

namespace {

constexpr const char *kWhere = "sphercoef::mpi::Distribution";

void check_at_least_one(const char *name, int value)
{
    if (value < 1)
        throw std::invalid_argument(std::string(kWhere) + ": " + name + " is " +
                                    std::to_string(value) + ", expected at least 1");
}

// The rows of the unit the rings are dealt out in: the longitude step's
// blocks of the bandwidths whose blocks go through one FFTW plan, so that
// every rank transforms the blocks the single-process engine does.
int ring_unit(int bw) { return sphercoef::detail::LongitudeDfts::block_rows(bw, false); }

}  // namespace

Distribution::Distribution(int bw, int ranks)
{
    // Both checks come before split(), which divides by ranks.
    check_at_least_one("bw", bw);
    check_at_least_one("ranks", ranks);
    split(bw, ranks);
}

Distribution::Distribution(MPI_Comm comm, int bw)
{
    if (comm == MPI_COMM_NULL)
        throw std::invalid_argument(std::string(kWhere) + ": the communicator is MPI_COMM_NULL");
    // Taken before bw is checked, because the check itself communicates over it.
    comm_ = detail::acquire_shared_duplicate(comm);
    try {
        detail::collectively(
            comm_, [bw] { check_at_least_one("bw", bw); },
            {.where = kWhere, .operation = detail::Operation::make_distribution, .bw = bw});
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the duplicate
        // must be given back here.
        detail::release_shared_duplicate(comm_);
        throw;
    }
    int ranks = 1;
    MPI_Comm_size(comm_, &ranks);
    MPI_Comm_rank(comm_, &rank_);
    split(bw, ranks);
}

Distribution::~Distribution() { detail::release_shared_duplicate(comm_); }

// Appends to rings_ and orders_, so it must run once, on a fresh object.
void Distribution::split(int bw, int ranks)
{
    bw_ = bw;
    const int n = 2 * bw;
    const int unit = ring_unit(bw);
    const std::int64_t units = (n + unit - 1) / unit;
    // Rank r from unit ceil(r units / ranks) on: the first ranks hold rings
    // when there are fewer units than ranks.
    const auto first_unit = [&](std::int64_t r) { return (r * units + ranks - 1) / ranks; };
    for (std::int64_t r = 0; r < ranks; ++r) {
        // The last unit may be partly filled, hence the cut at n. For 20 rings in units of 8 there
        // are 3 units; two ranks start at units 0 and 2 and get 16 and 4 rings. A rank without
        // units gets a count of 0.
        const int first = static_cast<int>(std::min<std::int64_t>(n, first_unit(r) * unit));
        const int last = static_cast<int>(std::min<std::int64_t>(n, first_unit(r + 1) * unit));
        rings_.push_back({first, last - first});
    }
    // Orders m and bw-1-m together, pair k to rank k mod ranks.
    orders_.resize(static_cast<std::size_t>(ranks));
    owner_.resize(static_cast<std::size_t>(bw));
    // Order k has bw - k degrees and its partner k + 1, so each full pair has bw + 1. For bw 5 and
    // 2 ranks, rank 0 gets orders 0, 2 and 4, rank 1 gets 1 and 3; the middle order 2 is its own
    // partner.
    for (int k = 0; k <= bw - 1 - k; ++k)
        for (int m : {k, bw - 1 - k}) owner_[static_cast<std::size_t>(m)] = k % ranks;
    // owner() reads bw_ and owner_, so both are set by now. Going up in m leaves each rank's
    // orders ascending.
    for (int m = 0; m < bw; ++m) orders_[static_cast<std::size_t>(owner(m))].push_back(m);
    start_.resize(static_cast<std::size_t>(bw));
    for (const std::vector<int> &held : orders_) {
        std::int64_t at = 0;
        for (int m : held) {
            start_[static_cast<std::size_t>(m)] = at;
            // A nonzero order takes two blocks, +m and then -m. For bw 5, orders 0, 2 and 4 on one
            // rank start at 0, 5 and 11.
            at += std::int64_t{bw - m} * (m > 0 ? 2 : 1);
        }
    }
}

int Distribution::owner(int m) const
{
    const int order = m < 0 ? -m : m;
    if (order >= bw_)
        throw std::invalid_argument(std::string(kWhere) + "::owner: order " + std::to_string(m) +
                                    " out of range for bw " + std::to_string(bw_));
    return owner_[static_cast<std::size_t>(order)];
}

std::int64_t Distribution::samples(int r) const { return std::int64_t{rings(r).count} * 2 * bw_; }

// Must count as split() does for start_, or the array size and the offsets from index() would
// disagree.
std::int64_t Distribution::coefficients(int r) const
{
    std::int64_t count = 0;
    for (int m : orders(r)) count += std::int64_t{bw_ - m} * (m > 0 ? 2 : 1);
    return count;
}

// The position is in the array of owner(m), whichever rank asks. For bw 5 and 2 ranks, (3, -2)
// gives 5 + 3 + 1 = 9.
std::int64_t Distribution::index(int l, int m) const
{
    const int order = m < 0 ? -m : m;
    // Together the two tests also bound the order below bw, so start_ is read within its size.
    if (l < order || l >= bw_)
        throw std::invalid_argument(std::string(kWhere) + "::index: (l, m) = (" +
                                    std::to_string(l) + ", " + std::to_string(m) +
                                    ") out of range for bw " + std::to_string(bw_));
    const std::int64_t start = start_[static_cast<std::size_t>(order)];
    return start + (m < 0 ? bw_ - order : 0) + (l - order);
}

}  // namespace sphercoef::mpi
