#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FST_semi_memo.h"
#include "mpi/exchange.hpp"
#include "mpi/collective.hpp"
#include "mpi/sphercoef_mpi.hpp"

namespace sphercoef::mpi {

namespace {

using detail::check_local_size;
using detail::collectively;
using detail::Segment;

// The counts and displacements of the ranks' local arrays in one array on
// rank 0, `values(r)` for rank r; std::invalid_argument when they exceed an
// int.
template <class Values>
std::pair<std::vector<int>, std::vector<int>> rank_parts(const Distribution &d, const char *where,
                                                         const Values &values)
{
    std::vector<int> counts, displacements;
    std::int64_t total = 0;
    for (int r = 0; r < d.ranks(); ++r) {
        const std::int64_t count = values(r);
        if (count > INT_MAX || total > INT_MAX)
            throw std::invalid_argument(std::string(where) + ": the array of bw " +
                                        std::to_string(d.bandwidth()) +
                                        " exceeds the int counts of MPI");
        counts.push_back(static_cast<int>(count));
        displacements.push_back(static_cast<int>(total));
        total += count;
    }
    return {counts, displacements};
}

// Collective: the sizes of a helper's spans, `whole` on rank 0 and `local`
// on every rank.
void check_spans(const Distribution &d, const char *where, std::size_t whole,
                 std::int64_t wholeExpected, std::size_t local, std::int64_t localExpected,
                 const char *what)
{
    if (d.communicator() == MPI_COMM_NULL)
        throw std::invalid_argument(std::string(where) + ": the distribution has no communicator");
    collectively(d.communicator(), [&] {
        if (d.rank() == 0) check_local_size(where, "whole", whole, wholeExpected, "whole array");
        check_local_size(where, "local", local, localExpected, what);
    });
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
    constexpr const char *where = "sphercoef::mpi::scatter_grid";
    const std::int64_t n = 2 * d.bandwidth();
    check_spans(d, where, whole.size(), n * n, local.size(), d.samples(d.rank()), "samples");
    const auto [counts, displacements] =
        rank_parts(d, where, [&](int r) { return d.samples(r); });
    MPI_Scatterv(whole.data(), counts.data(), displacements.data(), MPI_DOUBLE, local.data(),
                 counts[static_cast<std::size_t>(d.rank())], MPI_DOUBLE, 0, d.communicator());
}

void gather_grid(const Distribution &d, std::span<const double> local, std::span<double> whole)
{
    constexpr const char *where = "sphercoef::mpi::gather_grid";
    const std::int64_t n = 2 * d.bandwidth();
    check_spans(d, where, whole.size(), n * n, local.size(), d.samples(d.rank()), "samples");
    const auto [counts, displacements] =
        rank_parts(d, where, [&](int r) { return d.samples(r); });
    MPI_Gatherv(local.data(), counts[static_cast<std::size_t>(d.rank())], MPI_DOUBLE,
                whole.data(), counts.data(), displacements.data(), MPI_DOUBLE, 0,
                d.communicator());
}

void scatter_coefficients(const Distribution &d, std::span<const double> whole,
                          std::span<double> local)
{
    constexpr const char *where = "sphercoef::mpi::scatter_coefficients";
    const std::int64_t cc = std::int64_t{d.bandwidth()} * d.bandwidth();
    check_spans(d, where, whole.size(), cc, local.size(), d.coefficients(d.rank()),
                "coefficients");
    const auto [counts, displacements] =
        rank_parts(d, where, [&](int r) { return d.coefficients(r); });
    std::vector<double> ranks;
    if (d.rank() == 0) {
        ranks.resize(static_cast<std::size_t>(cc));
        copy_blocks(kit_blocks(d, displacements), false, whole.data(), ranks.data());
    }
    MPI_Scatterv(ranks.data(), counts.data(), displacements.data(), MPI_DOUBLE, local.data(),
                 counts[static_cast<std::size_t>(d.rank())], MPI_DOUBLE, 0, d.communicator());
}

void gather_coefficients(const Distribution &d, std::span<const double> local,
                         std::span<double> whole)
{
    constexpr const char *where = "sphercoef::mpi::gather_coefficients";
    const std::int64_t cc = std::int64_t{d.bandwidth()} * d.bandwidth();
    check_spans(d, where, whole.size(), cc, local.size(), d.coefficients(d.rank()),
                "coefficients");
    const auto [counts, displacements] =
        rank_parts(d, where, [&](int r) { return d.coefficients(r); });
    std::vector<double> ranks(d.rank() == 0 ? static_cast<std::size_t>(cc) : 0);
    MPI_Gatherv(local.data(), counts[static_cast<std::size_t>(d.rank())], MPI_DOUBLE,
                ranks.data(), counts.data(), displacements.data(), MPI_DOUBLE, 0,
                d.communicator());
    if (d.rank() == 0) copy_blocks(kit_blocks(d, displacements), true, ranks.data(), whole.data());
}

}  // namespace sphercoef::mpi
