#include "mpi/exchange.hpp"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

namespace sphercoef::mpi::detail {

namespace {

// Segments of one copy item.
constexpr std::size_t kSegmentsPerItem = 16;

// Appends the count and displacement of the `values` for the next rank to
// the side, both checked to fit an int.
void count(Side &side, std::int64_t values, const Distribution &d)
{
    if (values > INT_MAX || side.total > INT_MAX)
        throw std::invalid_argument("sphercoef::mpi: the exchange of bw " +
                                    std::to_string(d.bandwidth()) + " on " +
                                    std::to_string(d.ranks()) +
                                    " ranks exceeds the int counts of MPI; run it on more ranks");
    side.displacements.push_back(static_cast<int>(side.total));
    side.counts.push_back(static_cast<int>(values));
    side.total += values;
}

// Copies the side's segments from the buffer into the side's array
// (toSide) or back.
void copy(ThreadPool &pool, const Side &side, bool toSide, const double *from, double *to)
{
    const int items =
        static_cast<int>((side.segments.size() + kSegmentsPerItem - 1) / kSegmentsPerItem);
    if (items == 0) return;
    pool.for_each(items, std::min(items, pool.size()), [&](int item, int) {
        const std::size_t first = static_cast<std::size_t>(item) * kSegmentsPerItem;
        const std::size_t last = std::min(side.segments.size(), first + kSegmentsPerItem);
        for (std::size_t s = first; s < last; ++s) {
            const Segment &g = side.segments[s];
            const double *source = from + (toSide ? g.buffer : g.local);
            std::copy_n(source, g.length, to + (toSide ? g.local : g.buffer));
        }
    });
}

void exchange(MPI_Comm comm, const double *send, const Side &sending, double *receive,
              const Side &receiving)
{
    MPI_Alltoallv(send, sending.counts.data(), sending.displacements.data(), MPI_DOUBLE, receive,
                  receiving.counts.data(), receiving.displacements.data(), MPI_DOUBLE, comm);
}

}  // namespace

std::int64_t order_side_doubles(const Distribution &d, int rank)
{
    std::int64_t vectors = 0;
    for (int m : d.orders(rank)) vectors += order_vectors(m, true);
    return vectors * 2 * d.bandwidth();
}

std::int64_t ring_side_doubles(const Distribution &d, int rank)
{
    return 2 * std::int64_t{2 * d.bandwidth()} * d.rings(rank).count;
}

OrderRows::OrderRows(const Distribution &d, int rank) : n_(2 * d.bandwidth())
{
    std::int64_t vectors = 0;
    for (int m : d.orders(rank)) {
        first_.push_back(vectors);
        vectors += order_vectors(m, true);
    }
}

ExchangePlan::ExchangePlan(const Distribution &d, bool complex)
{
    const int n = 2 * d.bandwidth(), me = d.rank();
    const Rings mine = d.rings(me);
    // Ring side: for each rank, the vectors of its orders on this rank's rings.
    std::vector<std::int64_t> values;
    for (int r = 0; r < d.ranks(); ++r) {
        std::int64_t at = 0;
        for (int m : d.orders(r))
            for (int v = 0; v < order_vectors(m, complex); ++v, at += mine.count) {
                const std::int64_t plane = v % 2, frequency = v < 2 ? m : n - m;
                if (mine.count > 0)
                    rings_.segments.push_back({rings_.total + at,
                                               (plane * n + frequency) * mine.count, mine.count});
            }
        count(rings_, at, d);
    }
    // Order side: for each rank, its rings of this rank's vectors.
    const OrderRows rows(d, me);
    for (int r = 0; r < d.ranks(); ++r) {
        const Rings theirs = d.rings(r);
        std::int64_t at = 0;
        const std::span<const int> orders = d.orders(me);
        for (std::size_t k = 0; k < orders.size(); ++k)
            for (int v = 0; v < order_vectors(orders[k], complex); ++v, at += theirs.count)
                if (theirs.count > 0)
                    orders_.segments.push_back(
                        {orders_.total + at, rows.row(static_cast<int>(k), v) + theirs.first,
                         theirs.count});
        count(orders_, at, d);
    }
}

std::int64_t ExchangePlan::buffer_doubles() const { return std::max(rings_.total, orders_.total); }

void ExchangePlan::rings_to_orders(MPI_Comm comm, ThreadPool &pool, const double *rings,
                                   double *send, double *receive, double *orders) const
{
    copy(pool, rings_, false, rings, send);
    exchange(comm, send, rings_, receive, orders_);
    copy(pool, orders_, true, receive, orders);
}

void ExchangePlan::orders_to_rings(MPI_Comm comm, ThreadPool &pool, const double *orders,
                                   double *send, double *receive, double *rings) const
{
    copy(pool, orders_, false, orders, send);
    exchange(comm, send, orders_, receive, rings_);
    copy(pool, rings_, true, receive, rings);
}

}  // namespace sphercoef::mpi::detail
