// The exchange of a distributed transform between the ring side of a rank
// (its Fourier columns: the spectra of its rings, every frequency, laid out
// as the longitude step writes them, 2 planes of 2bw frequency rows of
// `count` columns) and its order side (the Fourier rows of its orders: the
// vectors of each order, 2bw values each, one after another; see
// order_row), through one MPI_Alltoallv.  The same plan serves both
// directions: the forward transform sends from the ring side and receives
// on the order side, the inverse the other way round.
// Internal to the MPI layer; not installed.
#ifndef SPHERCOEF_CPP_MPI_EXCHANGE_HPP
#define SPHERCOEF_CPP_MPI_EXCHANGE_HPP

#include <mpi.h>

#include <cstdint>
#include <vector>

#include "support/thread_pool.hpp"
#include <sphercoef/sphercoef_mpi.hpp>

namespace sphercoef::mpi::detail {

using sphercoef::detail::ThreadPool;

// The vectors of order m: re(+m), im(+m), then for complex samples and
// m > 0 re(-m), im(-m).
inline int order_vectors(int m, bool complex) { return complex && m > 0 ? 4 : 2; }

// A run of `length` values at `buffer` of the exchange buffer and `local` of
// a rank's side.
struct Segment {
    std::int64_t buffer;
    std::int64_t local;
    int length;
};

// One side of the exchange on this rank: the values to or from each rank
// (counts, displacements) and where they lie in the side's array.
struct Side {
    std::vector<int> counts;
    std::vector<int> displacements;
    std::vector<Segment> segments;
    std::int64_t total = 0;
};

// The doubles of the order side of rank `rank`: 4 vectors a nonzero order,
// 2 for order 0, 2bw values each.
std::int64_t order_side_doubles(const Distribution &d, int rank);

// Doubles of the ring side of rank `rank`: 2 planes of 2bw rows of its rings.
std::int64_t ring_side_doubles(const Distribution &d, int rank);

// Where vector v of the k-th order of `rank` begins on its order side.
class OrderRows {
public:
    OrderRows(const Distribution &d, int rank);
    std::int64_t row(int k, int v) const { return (first_[static_cast<std::size_t>(k)] + v) * n_; }

private:
    std::int64_t n_;
    std::vector<std::int64_t> first_;  // the first vector of each order
};

class ExchangePlan {
public:
    // The plan of this rank of d, for complex or real samples.  Throws
    // std::invalid_argument when a count or displacement exceeds an int.
    ExchangePlan(const Distribution &d, bool complex);

    // The size of the send buffer: the larger of the two sides' values to
    // other ranks.
    std::int64_t send_doubles() const;
    // The values this rank receives from the others in the forward
    // (ringsToOrders) or the inverse direction.
    std::int64_t received_doubles(bool ringsToOrders) const;

    // Ring side to the send buffer, the exchange, to the order side
    // (forward), or the other way round (inverse); the copies on the pool's
    // threads.  The sending side's array, read first, then receives the
    // values of the other ranks (it must hold received_doubles()), which
    // move on from there: it is left changed.
    void rings_to_orders(MPI_Comm comm, ThreadPool &pool, double *rings, double *send,
                         double *orders) const;
    void orders_to_rings(MPI_Comm comm, ThreadPool &pool, double *orders, double *send,
                         double *rings) const;

private:
    // Sending side to the send buffer and this rank's own vectors straight
    // to `to`, the exchange into `from`, and from there to `to`.
    void transfer(MPI_Comm comm, ThreadPool &pool, const Side &sending, const Side &receiving,
                  bool ringsToOrders, double *from, double *send, double *to) const;

    Side rings_;
    Side orders_;
    // This rank's own vectors on its own rings, copied between the sides
    // directly: at `buffer` of the ring side, `local` of the order side.
    std::vector<Segment> self_;
};

}  // namespace sphercoef::mpi::detail

#endif
