// Errors of collective calls: what fails on one rank is reported on every
// rank of the communicator, so that no rank waits for another that threw.
// Internal to the MPI layer; not installed.
#ifndef SPHERCOEF_CPP_MPI_COLLECTIVE_HPP
#define SPHERCOEF_CPP_MPI_COLLECTIVE_HPP

#include <mpi.h>

#include <cstddef>
#include <cstdint>
#include <exception>

namespace sphercoef::mpi::detail {

// Collective: returns on every rank when `failure` is null on every rank;
// else the lowest rank whose failure is set tells its message to all, and
// every rank throws: std::invalid_argument "<message> (rank r of P)" when
// that failure is one, else the failing rank rethrows its own and the others
// throw std::runtime_error "<message> (on rank r of P)".
void agree(MPI_Comm comm, std::exception_ptr failure);

// Collective: runs work() on every rank, then agree() on what it threw.
template <class Work>
void collectively(MPI_Comm comm, Work &&work)
{
    std::exception_ptr failure;
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
    }
    agree(comm, failure);
}

// Collective: throws std::invalid_argument "<where>: <name> differs between
// ranks (from a to b)" on every rank unless `value` is the same on all.
void check_same(MPI_Comm comm, const char *where, const char *name, int value);

// Throws std::invalid_argument "<where>: <name> has <size> values, expected
// <expected> (this rank's <what>)" unless size == expected.
void check_local_size(const char *where, const char *name, std::size_t size,
                      std::int64_t expected, const char *what);

}  // namespace sphercoef::mpi::detail

#endif
