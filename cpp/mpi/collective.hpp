// Errors of collective calls: what fails on one rank is reported on every
// rank of the communicator, so that no rank waits for another that threw;
// and the agreement of the ranks on the call they are about to make, so that
// no rank goes on into an exchange that another rank does not make.
// Internal to the MPI layer; not installed.
#ifndef SPHERCOEF_CPP_MPI_COLLECTIVE_HPP
#define SPHERCOEF_CPP_MPI_COLLECTIVE_HPP

#include <mpi.h>

#include <cstddef>
#include <cstdint>
#include <exception>

namespace sphercoef::mpi::detail {

// The collective calls of the layer, as the ranks compare them; `unnamed`
// for a check that does not say which call it belongs to.
enum class Operation : int {
    unnamed,
    make_distribution,
    make_forward,
    make_inverse,
    forward,
    inverse,
    scatter_grid,
    gather_grid,
    scatter_coefficients,
    gather_coefficients,
};

// The samples a transform reads or writes; `unnamed` where a call has none.
enum class Samples : int { unnamed, complex, real };

// What a rank is about to do, as every rank tells the others before a
// collective call goes on.  The members but `where`, `valueName` and `least`
// must be the same on every rank (a member left at its default on every rank
// compares equal); `where` and `valueName` name the call and `value` in
// messages, and `least` is not compared but taken at its smallest over the
// ranks (agree()'s result).
struct Call {
    const char *where = "sphercoef::mpi";
    Operation operation = Operation::unnamed;
    Samples samples = Samples::unnamed;
    int fields = 0;
    int bw = 0;
    int cutoff = 0;
    int legendre = -1;  // the Legendre option asked for, or -1
    int step = -1;      // the engine's LegendreStep, or -1
    const char *valueName = "value";
    long long value = 0;
    long long least = 0;
};

// Collective, in one MPI_Allreduce of a few values: returns the least `least`
// of all ranks when `failure` is null on every rank and `call` is the same on
// every rank.  Else, when a failure is set, the lowest rank whose failure is
// set tells its message to all, and every rank throws:
// std::invalid_argument "<message> (rank r of P)" when that failure is one,
// else the failing rank rethrows its own and the others throw
// std::runtime_error "<message> (on rank r of P)".  Else every rank throws
// std::invalid_argument "<where>: <what> differs between ranks: rank r
// <its>, rank 0 <rank 0's> (rank r of P)", r the lowest rank whose call
// differs from rank 0's and <what> the first member that differs.  Every
// check of the layer before an exchange is one such call, so that ranks in
// different calls meet in the same collective and are refused.
long long agree(MPI_Comm comm, std::exception_ptr failure, const Call &call = {});

// Collective: runs work() on every rank, then agree() on what it threw and
// on `call`; agree()'s result.
template <class Work>
long long collectively(MPI_Comm comm, Work &&work, const Call &call = {})
{
    std::exception_ptr failure;
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
    }
    return agree(comm, failure, call);
}

// Collective: throws std::invalid_argument "<where>: <name> differs between
// ranks: ..." (as agree()) on every rank unless `value` is the same on all.
void check_same(MPI_Comm comm, const char *where, const char *name, long long value);

// Throws std::invalid_argument "<where>: <name> has <size> values, expected
// <expected> (this rank's <what>)" unless size == expected.
void check_local_size(const char *where, const char *name, std::size_t size,
                      std::int64_t expected, const char *what);

}  // namespace sphercoef::mpi::detail

#endif
