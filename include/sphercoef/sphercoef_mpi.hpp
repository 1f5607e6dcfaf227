/// @file
/// The distributed transforms over MPI: `sphercoef::mpi::ForwardTransform`
/// and `sphercoef::mpi::InverseTransform`, made collectively by every rank of
/// a communicator, each rank holding a share of the samples and a share of
/// the coefficients; and the helpers that scatter a whole grid or set of
/// coefficients from rank 0 and gather them back.
///
/// Samples are spread by rings: each rank holds a contiguous block of rows
/// of the 2bw x 2bw grid, rows first..first+count-1 (Distribution::rings),
/// sample (j, k) of the grid at (j - first) 2bw + k of the rank's arrays.
/// The blocks are balanced to within 8 rows; a rank may hold none.
///
/// Coefficients are spread by orders: each rank holds every degree of a set
/// of orders +-m (Distribution::orders), the orders paired m with bw-1-m and
/// the pairs dealt out in turn, so that the work of each rank (about bw - m
/// per order) is the same to within a pair; a rank may hold none.  The local
/// arrays hold the rank's orders in increasing m, each order m as a block of
/// its bw - m degrees l = m..bw-1 for +m, then (m > 0) a block for -m:
/// c(l, +-m) at Distribution::index(l, +-m) of the arrays of the rank
/// Distribution::owner(m).
///
/// A transform runs the longitude DFTs of the rank's rings, exchanges the
/// Fourier rows between the ranks in one MPI_Alltoallv, and runs the
/// Legendre step of the rank's orders; the inverse runs the same backwards.
/// The per-order and per-ring computations are those of the single-process
/// sphercoef::ForwardTransform and InverseTransform of the same options, so
/// the coefficients and samples are theirs to the bit.  The table step holds
/// the tables of the rank's orders only.
///
/// Options are those of the single-process objects (transforms.hpp), per
/// rank: `threads` are the threads of each rank; `memory_budget` is weighed
/// against the whole table set, as there.  bw, the cutoff and `legendre`
/// must be the same on every rank; the threads and the budget may differ.
/// `automatic` is decided by the ranks together when an object is made:
/// the sampled step where every rank would take it by the single-process
/// rule (bw within the limit of the rank's threads, the sampled tables within
/// the rank's budget), the step on the fly otherwise; so every rank runs one
/// step, and legendre() names it on every rank.
///
/// Collective calls: the constructors, the destructors, transform,
/// transform_real and the helpers are collective over the communicator and
/// must be called by every rank in the same order.  A bad argument on any
/// rank (a span of the wrong size, a bad option) makes every rank throw
/// std::invalid_argument with the message of the lowest such rank, naming
/// that rank; a failure of memory or threads on one rank rethrows there and
/// throws std::runtime_error naming it on the others.  Before a call goes
/// on, the ranks agree, in the one collective of its argument checks, on
/// what they are about to do: the call (making an object, the forward or the
/// inverse transform, a helper), the kind of samples (complex or real; split
/// and interleaved complex samples are the same call), bw, the cutoff and the
/// Legendre step.  A rank whose call differs from rank 0's makes every rank
/// throw std::invalid_argument "<where>: <what> differs between ranks: rank
/// r <its>, rank 0 <rank 0's> (rank r of P)" for the lowest such rank r,
/// e.g. "... the call differs between ranks: rank 1 calls the inverse
/// transform, rank 0 calls the forward transform (rank 1 of 3)".  No call
/// hangs on a bad argument or a call that differs, except with a null
/// communicator, which a rank cannot tell the others about (that rank
/// throws std::invalid_argument).  A rank that leaves the sequence of
/// collective calls (returns after MPI_Finalize, catches an exception that
/// the others do not see and skips a call) leaves the others waiting in
/// their next one, as with any MPI collective.  The outputs are untouched
/// when a call throws.
///
/// Communicators: every object made over one communicator talks on one
/// duplicate of it, made with the first object and freed with the last
/// (left alone after MPI_Finalize; the caller's communicator may be freed in
/// between), so that the forward and inverse objects of one communicator
/// meet in the same checks.  Their
/// calls are then collectives on one communicator: on each rank, one at a
/// time.  Objects meant to run at once on different threads need different
/// communicators (MPI_Comm_dup of the caller's).
///
/// Exchange sizes: what a rank sends to one other rank, and to all of them,
/// must be counted in an int; at bw 32768 that takes 3 ranks or more (the
/// constructor throws std::invalid_argument otherwise).  The helpers' whole
/// arrays must be too (bw up to 23170).
#ifndef SPHERCOEF_MPI_HPP
#define SPHERCOEF_MPI_HPP

#include <mpi.h>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "transforms.hpp"

namespace sphercoef::mpi {

/// The rings (grid rows) of one rank: first..first+count-1.
struct Rings {
    int first = 0;  ///< The first ring (row) of the rank.
    int count = 0;  ///< The rings it holds; 0 for none.
};

/// The seconds one rank spent in the stages of its last transform: the
/// longitude DFTs of its rings, the exchange (its copies and the
/// MPI_Alltoallv, waiting for the other ranks included) and the Legendre
/// step of its orders.
struct StageTimes {
    double dfts = 0;      ///< The longitude DFTs of the rank's rings.
    double exchange = 0;  ///< The exchange, waiting for the other ranks included.
    double legendre = 0;  ///< The Legendre step of the rank's orders.
};

/// How the samples and coefficients of bandwidth bw are spread over a
/// communicator's ranks, and the communicator the transforms talk on (a
/// duplicate of the one given).
class Distribution {
public:
    /// The distribution of bandwidth bw >= 1 over `ranks` >= 1 ranks, with no
    /// communicator: for queries only.  Throws std::invalid_argument for a
    /// bw or ranks below 1.
    Distribution(int bw, int ranks);
    /// Collective: the distribution over the ranks of `comm`, on the
    /// duplicate of it that every object over comm shares (see above).
    /// Throws std::invalid_argument for a null communicator or a bw below 1
    /// or differing between ranks (on every rank, see above).
    Distribution(MPI_Comm comm, int bw);
    Distribution(const Distribution &) = delete;
    Distribution &operator=(const Distribution &) = delete;
    ~Distribution();

    /// The bandwidth bw.
    int bandwidth() const noexcept { return bw_; }
    /// The number of ranks the samples and coefficients are spread over.
    int ranks() const noexcept { return static_cast<int>(rings_.size()); }
    /// This process's rank; 0 without a communicator.
    int rank() const noexcept { return rank_; }
    /// The shared duplicate communicator; MPI_COMM_NULL without one.
    MPI_Comm communicator() const noexcept { return comm_; }

    /// The rings of rank r, 0 <= r < ranks().
    Rings rings(int r) const { return rings_.at(static_cast<std::size_t>(r)); }
    /// The orders m >= 0 of rank r, increasing.
    std::span<const int> orders(int r) const { return orders_.at(static_cast<std::size_t>(r)); }
    /// The rank that holds the orders +-m, |m| < bw.
    int owner(int m) const;
    /// The values of each local sample array of rank r: its rings times 2bw.
    std::int64_t samples(int r) const;
    /// The values of each local coefficient array of rank r.
    std::int64_t coefficients(int r) const;
    /// Where c(l, m), 0 <= |m| <= l < bw, sits in the local coefficient
    /// arrays of rank owner(m).  Throws std::invalid_argument out of range.
    std::int64_t index(int l, int m) const;

private:
    void split(int bw, int ranks);

    int bw_ = 0;
    int rank_ = 0;
    MPI_Comm comm_ = MPI_COMM_NULL;
    std::vector<Rings> rings_;
    std::vector<std::vector<int>> orders_;
    std::vector<int> owner_;         // bw: the rank of each order
    std::vector<std::int64_t> start_;  // bw: where order m's +m block begins on its rank
};

namespace detail {
struct RankState;
}

/// What the distributed forward and inverse transforms share: the
/// distribution, the settings this rank runs with and its queries
/// (TransformQueries: bandwidth, cutoff, this rank's threads, the step every
/// rank runs, and bytes(), this rank's tables, exchange buffers and
/// workspaces), and the rank's state.
class DistributedTransform : public TransformQueries {
public:
    /// Takes over other's state (not collective); other is left moved-from.
    DistributedTransform(DistributedTransform &&other) noexcept;
    /// Takes over other's state, releasing this one's (collectively, as
    /// the destructor does); other is left moved-from.
    DistributedTransform &operator=(DistributedTransform &&other) noexcept;
    DistributedTransform(const DistributedTransform &) = delete;
    DistributedTransform &operator=(const DistributedTransform &) = delete;

    /// How samples and coefficients are spread; throws std::logic_error on a
    /// moved-from object.
    const Distribution &distribution() const;
    /// The stages' times of this rank's last transform; zero before the
    /// first.
    StageTimes stage_times() const noexcept;

protected:
    /// Collective: the state of a forward (forward = true) or inverse
    /// transform over comm.
    DistributedTransform(MPI_Comm comm, int bw, const TransformOptions &options, bool forward);
    /// Collective: frees the rank's state (and, with the last object over
    /// the communicator, the shared duplicate).
    ~DistributedTransform();
    /// The rank's state; throws std::logic_error naming `where` on a
    /// moved-from object.
    detail::RankState &state(const char *where);

private:
    explicit DistributedTransform(std::unique_ptr<detail::RankState> state);
    std::size_t held_bytes() const noexcept override;

    std::unique_ptr<detail::RankState> state_;
};

/// The distributed forward transform of bandwidth bw.
class ForwardTransform : public DistributedTransform {
public:
    /// Collective over `comm`: a transform with the given options (per
    /// rank).  Throws as the header says.
    ForwardTransform(MPI_Comm comm, int bw, const TransformOptions &options);

    /// Collective: the coefficients of this rank's orders (coefficients(rank)
    /// values each) from the complex samples of its rings (samples(rank)
    /// values each).
    void transform(std::span<const double> gridRe, std::span<const double> gridIm,
                   std::span<double> coefRe, std::span<double> coefIm);
    /// Collective: the same from the complex samples of the rank's rings
    /// given as one array of samples(rank) std::complex<double> (real and
    /// imaginary parts interleaved); the same results as the split form.
    void transform(std::span<const std::complex<double>> grid, std::span<double> coefRe,
                   std::span<double> coefIm);
    /// Collective: the same from real samples; the negative orders by
    /// c(l, -m) = (-1)^m conj(c(l, m)).
    void transform_real(std::span<const double> grid, std::span<double> coefRe,
                        std::span<double> coefIm);
};

/// The distributed inverse transform of bandwidth bw.
class InverseTransform : public DistributedTransform {
public:
    /// Collective over `comm`, as ForwardTransform's.
    InverseTransform(MPI_Comm comm, int bw, const TransformOptions &options);

    /// Collective: the complex samples of this rank's rings from the
    /// coefficients of its orders.
    void transform(std::span<const double> coefRe, std::span<const double> coefIm,
                   std::span<double> gridRe, std::span<double> gridIm);
    /// Collective: the complex samples of this rank's rings into one array of
    /// samples(rank) std::complex<double> (real and imaginary parts
    /// interleaved); the same results as the split form.
    void transform(std::span<const double> coefRe, std::span<const double> coefIm,
                   std::span<std::complex<double>> grid);
    /// Collective: the samples of a real function on this rank's rings; the
    /// negative orders and the imaginary parts of order 0 are not read.
    void transform_real(std::span<const double> coefRe, std::span<const double> coefIm,
                        std::span<double> grid);
};

/// Collective: rank 0's whole grid `whole` ((2bw)^2 values, read on rank 0
/// only; any span elsewhere) into every rank's `local` (samples(rank)).
void scatter_grid(const Distribution &d, std::span<const double> whole, std::span<double> local);
/// Collective: every rank's `local` samples into rank 0's `whole` ((2bw)^2,
/// written on rank 0 only).
void gather_grid(const Distribution &d, std::span<const double> local, std::span<double> whole);
/// Collective: rank 0's coefficients in the kit's layout (bw^2 values, read
/// on rank 0 only) into every rank's local array (coefficients(rank)).
void scatter_coefficients(const Distribution &d, std::span<const double> whole,
                          std::span<double> local);
/// Collective: every rank's local coefficients into rank 0's array in the
/// kit's layout (bw^2, written on rank 0 only).
void gather_coefficients(const Distribution &d, std::span<const double> local,
                         std::span<double> whole);

}  // namespace sphercoef::mpi

#endif
