#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FST_semi_memo.h"
#include "mpi/exchange.hpp"
#include "mpi/collective.hpp"
#include <sphercoef/sphercoef_mpi.hpp>

namespace sphercoef::mpi {

namespace {

using detail::check_local_size;
using detail::collectively;
using detail::Operation;
using detail::Segment;

// Where the ranks' local arrays lie in one array on rank 0: one after
// another in rank order.
struct RankParts {
    std::vector<int> counts;
    std::vector<int> displacements;
    int mine = 0;  // this rank's count
};

// Collective: agrees on the helper `operation` and checks its spans, `whole`
// on rank 0 and `local` on every rank, of samples (grid) or coefficients,
// and returns the parts of the ranks' arrays; std::invalid_argument when
// their counts exceed an int.
RankParts checked_parts(const Distribution &d, const char *where, Operation operation,
                        std::size_t whole, std::size_t local, bool grid)
{
    if (d.communicator() == MPI_COMM_NULL)
        throw std::invalid_argument(std::string(where) + ": the distribution has no communicator");
    const std::int64_t bw = d.bandwidth();
    const auto values = [&](int r) { return grid ? d.samples(r) : d.coefficients(r); };
    collectively(d.communicator(),
                 [&] {
                     if (d.rank() == 0)
                         check_local_size(where, "whole", whole, grid ? 4 * bw * bw : bw * bw,
                                          "whole array");
                     check_local_size(where, "local", local, values(d.rank()),
                                      grid ? "samples" : "coefficients");
                 },
                 {.where = where, .operation = operation, .bw = d.bandwidth()});
    RankParts parts;
    std::int64_t total = 0;
    for (int r = 0; r < d.ranks(); ++r) {
        const std::int64_t count = values(r);
        if (count > INT_MAX || total > INT_MAX)
            throw std::invalid_argument(std::string(where) + ": the array of bw " +
                                        std::to_string(bw) + " exceeds the int counts of MPI");
        parts.counts.push_back(static_cast<int>(count));
        parts.displacements.push_back(static_cast<int>(total));
        total += count;
    }
    parts.mine = parts.counts[static_cast<std::size_t>(d.rank())];
    return parts;
}

// The blocks of every order of every rank: at `buffer` of the ranks' local
// arrays one after another (rank order), at `local` of the kit's layout.
std::vector<Segment> kit_blocks(const Distribution &d, const std::vector<int> &displacements)
{
    const int bw = d.bandwidth();
    std::vector<Segment> blocks;
    for (int r = 0; r < d.ranks(); ++r)
        for (int m : d.orders(r))
            for (int sign : {1, -1}) {
                if (m == 0 && sign < 0) continue;
                blocks.push_back({displacements[static_cast<std::size_t>(r)] + d.index(m, sign * m),
                                  kordindex(sign * m, m, bw), bw - m});
            }
    return blocks;
}

// Copies each block from the ranks' arrays to the kit's layout (toKit) or
// back.
void copy_blocks(const std::vector<Segment> &blocks, bool toKit, const double *from, double *to)
{
    for (const Segment &b : blocks)
        std::copy_n(from + (toKit ? b.buffer : b.local), b.length, to + (toKit ? b.local : b.buffer));
}

}  // namespace

void scatter_grid(const Distribution &d, std::span<const double> whole, std::span<double> local)
{
    const RankParts p = checked_parts(d, "sphercoef::mpi::scatter_grid", Operation::scatter_grid,
                                      whole.size(), local.size(), true);
    MPI_Scatterv(whole.data(), p.counts.data(), p.displacements.data(), MPI_DOUBLE, local.data(),
                 p.mine, MPI_DOUBLE, 0, d.communicator());
}

void gather_grid(const Distribution &d, std::span<const double> local, std::span<double> whole)
{
    const RankParts p = checked_parts(d, "sphercoef::mpi::gather_grid", Operation::gather_grid,
                                      whole.size(), local.size(), true);
    MPI_Gatherv(local.data(), p.mine, MPI_DOUBLE, whole.data(), p.counts.data(),
                p.displacements.data(), MPI_DOUBLE, 0, d.communicator());
}

void scatter_coefficients(const Distribution &d, std::span<const double> whole,
                          std::span<double> local)
{
    const RankParts p =
        checked_parts(d, "sphercoef::mpi::scatter_coefficients", Operation::scatter_coefficients,
                      whole.size(), local.size(), false);
    std::vector<double> ranks;
    if (d.rank() == 0) {
        ranks.resize(whole.size());
        copy_blocks(kit_blocks(d, p.displacements), false, whole.data(), ranks.data());
    }
    MPI_Scatterv(ranks.data(), p.counts.data(), p.displacements.data(), MPI_DOUBLE, local.data(),
                 p.mine, MPI_DOUBLE, 0, d.communicator());
}

void gather_coefficients(const Distribution &d, std::span<const double> local,
                         std::span<double> whole)
{
    const RankParts p =
        checked_parts(d, "sphercoef::mpi::gather_coefficients", Operation::gather_coefficients,
                      whole.size(), local.size(), false);
    std::vector<double> ranks(d.rank() == 0 ? whole.size() : 0);
    MPI_Gatherv(local.data(), p.mine, MPI_DOUBLE, ranks.data(), p.counts.data(),
                p.displacements.data(), MPI_DOUBLE, 0, d.communicator());
    if (d.rank() == 0) copy_blocks(kit_blocks(d, p.displacements), true, ranks.data(), whole.data());
}

}  // namespace sphercoef::mpi
