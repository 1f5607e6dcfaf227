/*
 * Plans and runs the all-to-all between the two layouts of a distributed transform. The
 * constructor lists, for each side, which runs of values go to or come from which rank; a transfer
 * then packs by one list, exchanges, and unpacks by the other. No indices are sent: sender and
 * receiver both walk the orders and then their vectors in the same sequence, so the values line up
 * by position alone. This rank's own share bypasses the buffers.
 */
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
    // Only the start of a block and its own length must fit, not their sum: two blocks of 1.5e9
    // values pass, with displacements 0 and 1.5e9, but a third would start at 3e9 and throws.
    if (values > INT_MAX || side.total > INT_MAX)
        throw std::invalid_argument("sphercoef::mpi: the exchange of bw " +
                                    std::to_string(d.bandwidth()) + " on " +
                                    std::to_string(d.ranks()) +
                                    " ranks exceeds the int counts of MPI; run it on more ranks");
    side.displacements.push_back(static_cast<int>(side.total));
    side.counts.push_back(static_cast<int>(values));
    side.total += values;
}

// Copies the segments from their `buffer` places in `from` to their `local`
// places in `to` (toLocal), or from `local` to `buffer`.
void copy(ThreadPool &pool, const std::vector<Segment> &segments, bool toLocal, const double *from,
          double *to)
{
    const int items = static_cast<int>((segments.size() + kSegmentsPerItem - 1) / kSegmentsPerItem);
    // for_each() needs at least one member, and the minimum below would be 0 here.
    if (items == 0) return;
    // Items can run at the same time because the segments of a list write to disjoint places.
    pool.for_each(items, std::min(items, pool.size()), [&](int item, int) {
        const std::size_t first = static_cast<std::size_t>(item) * kSegmentsPerItem;
        const std::size_t last = std::min(segments.size(), first + kSegmentsPerItem);
        for (std::size_t s = first; s < last; ++s) {
            const Segment &g = segments[s];
            const double *source = from + (toLocal ? g.buffer : g.local);
            std::copy_n(source, g.length, to + (toLocal ? g.local : g.buffer));
        }
    });
}

}  // namespace

std::int64_t order_side_doubles(const Distribution &d, int rank)
{
    std::int64_t vectors = 0;
    // Counts four vectors for a nonzero order even when the plan is for real samples, as OrderRows
    // does, so the offsets fit the size. At bw 4, orders 0 and 3 take 2 + 4 vectors of 8 values,
    // 48 doubles.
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
    // Ring side: for each rank, the vectors of its orders on this rank's
    // rings; this rank's own go straight to its order side (self_.buffer).
    for (int r = 0; r < d.ranks(); ++r) {
        std::int64_t at = 0;
        for (int m : d.orders(r))
            for (int v = 0; v < order_vectors(m, complex) && mine.count > 0; ++v) {
                // Vectors 2 and 3 belong to -m, stored at row n - m: at bw 4, order 3 uses rows 3
                // and 5. Row bw is in no segment, so the inverse leaves it unwritten.
                const std::int64_t plane = v % 2, frequency = v < 2 ? m : n - m;
                const std::int64_t local = (plane * n + frequency) * mine.count;
                if (r == me) {
                    // The order-side place stays 0 until the second loop fills it in. `at` does
                    // not advance, so this rank's count to itself is 0.
                    self_.push_back({local, 0, mine.count});
                    continue;
                }
                // The total is still the start of rank r's block here; count() moves it on only
                // after the block is complete.
                rings_.segments.push_back({rings_.total + at, local, mine.count});
                at += mine.count;
            }
        // Called even for an empty block, since MPI_Alltoallv reads an entry for every rank.
        count(rings_, at, d);
    }
    // Order side: for each rank, its rings of this rank's vectors, in the
    // same order (self_.local for this rank's own).
    const OrderRows rows(d, me);
    const std::span<const int> orders = d.orders(me);
    // Walks the entries in the order they were pushed: for r == me both loops visit the same
    // orders and vectors under the same conditions, so each entry is met once.
    auto self = self_.begin();
    for (int r = 0; r < d.ranks(); ++r) {
        const Rings theirs = d.rings(r);
        std::int64_t at = 0;
        for (std::size_t k = 0; k < orders.size(); ++k)
            for (int v = 0; v < order_vectors(orders[k], complex) && theirs.count > 0; ++v) {
                // A vector holds one value per ring of the whole grid, so a rank's rings start at
                // their global index.
                const std::int64_t local = rows.row(static_cast<int>(k), v) + theirs.first;
                if (r == me) {
                    (self++)->local = local;
                    continue;
                }
                orders_.segments.push_back({orders_.total + at, local, theirs.count});
                at += theirs.count;
            }
        count(orders_, at, d);
    }
}

// Either side can be the sending one, so this size suits both buffers in both directions.
std::int64_t ExchangePlan::buffer_doubles() const { return std::max(rings_.total, orders_.total); }

void ExchangePlan::rings_to_orders(MPI_Comm comm, ThreadPool &pool, const double *rings,
                                   double *send, double *receive, double *orders) const
{
    transfer(comm, pool, rings_, orders_, true, rings, send, receive, orders);
}

void ExchangePlan::orders_to_rings(MPI_Comm comm, ThreadPool &pool, const double *orders,
                                   double *send, double *receive, double *rings) const
{
    transfer(comm, pool, orders_, rings_, false, orders, send, receive, rings);
}

void ExchangePlan::transfer(MPI_Comm comm, ThreadPool &pool, const Side &sending,
                            const Side &receiving, bool ringsToOrders, const double *from,
                            double *send, double *receive, double *to) const
{
    copy(pool, sending.segments, false, from, send);
    // The counts match across ranks because both ends compute the vectors of the order holder
    // times the rings of the ring holder; this needs the same `complex` on all ranks.
    MPI_Alltoallv(send, sending.counts.data(), sending.displacements.data(), MPI_DOUBLE, receive,
                  receiving.counts.data(), receiving.displacements.data(), MPI_DOUBLE, comm);
    copy(pool, receiving.segments, true, receive, to);
    // In self_ the ring side takes the role of `buffer`, hence the direction flag where the copies
    // above have fixed ones.
    copy(pool, self_, ringsToOrders, from, to);
}

}  // namespace sphercoef::mpi::detail
