/*
 * Lets ranks agree on errors by small collective calls, so that each leaves a call the same way. A
 * failure travels in three steps: a reduction picks the rank that speaks, then two broadcasts
 * carry its kind and length and then its text. The size check talks to no other rank; callers that
 * need a joint outcome run it inside collectively().
 */
#include "mpi/collective.hpp"

#include <stdexcept>
#include <string>

namespace sphercoef::mpi::detail {

namespace {

// What a failure is, as told between ranks.
enum Kind : int { kNone = 0, kArgument = 1, kOther = 2 };

Kind kind_of(std::exception_ptr failure, std::string &message)
{
    if (!failure) return kNone;
    try {
        std::rethrow_exception(failure);
    } catch (const std::invalid_argument &e) {
        message = e.what();
        return kArgument;
    } catch (const std::exception &e) {
        message = e.what();
    } catch (...) {
        message = "unknown exception";
    }
    return kOther;
}

}  // namespace

void agree(MPI_Comm comm, std::exception_ptr failure)
{
    int rank = 0, ranks = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &ranks);
    std::string message;
    int kind = kind_of(failure, message);
    // A rank without failure offers `ranks`, one above the highest rank, so the minimum equals it
    // only when nobody failed. With failures on ranks 1 and 3 of 4, the offers 4, 1, 4, 3 give 1.
    int first = kind == kNone ? ranks : rank;
    MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_INT, MPI_MIN, comm);
    if (first == ranks) return;
    int length = static_cast<int>(message.size());
    // The length goes ahead of the text because receivers must size their string first.
    int told[2] = {kind, length};
    MPI_Bcast(told, 2, MPI_INT, first, comm);
    message.resize(static_cast<std::size_t>(told[1]));
    MPI_Bcast(message.data(), told[1], MPI_CHAR, first, comm);
    const std::string of = std::to_string(first) + " of " + std::to_string(ranks) + ")";
    // Branches on the broadcast kind, not the local one, which may differ when several ranks
    // failed.
    if (told[0] == kArgument) throw std::invalid_argument(message + " (rank " + of);
    if (rank == first) std::rethrow_exception(failure);
    throw std::runtime_error(message + " (on rank " + of);
}

void check_same(MPI_Comm comm, const char *where, const char *name, int value)
{
    // One maximum yields both ends: values 3 and 5 reduce to {-3, 5}, so the smallest is 3.
    // Widening first keeps the negation of INT_MIN representable.
    long long range[2] = {-static_cast<long long>(value), value};
    MPI_Allreduce(MPI_IN_PLACE, range, 2, MPI_LONG_LONG, MPI_MAX, comm);
    if (-range[0] == range[1]) return;
    throw std::invalid_argument(std::string(where) + ": " + name + " differs between ranks (from " +
                                std::to_string(-range[0]) + " to " + std::to_string(range[1]) +
                                ")");
}

void check_local_size(const char *where, const char *name, std::size_t size,
                      std::int64_t expected, const char *what)
{
    if (size == static_cast<std::size_t>(expected)) return;
    throw std::invalid_argument(std::string(where) + ": " + name + " has " + std::to_string(size) +
                                " values, expected " + std::to_string(expected) + " (this rank's " +
                                what + ")");
}

}  // namespace sphercoef::mpi::detail
