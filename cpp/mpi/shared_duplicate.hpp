// The duplicate of a caller's communicator that every distribution made
// over it talks on, so that the forward and inverse objects (and any others)
// over one communicator meet in the same collectives and can tell each other
// which call they are in.  It is kept as an attribute of the caller's
// communicator, made by the first distribution over it and freed with the
// last.  Internal to the MPI layer; not installed.
#ifndef SPHERCOEF_CPP_MPI_SHARED_DUPLICATE_HPP
#define SPHERCOEF_CPP_MPI_SHARED_DUPLICATE_HPP

#include <mpi.h>

namespace sphercoef::mpi::detail {

// Collective when no distribution over `comm` lives (MPI_Comm_dup), local
// otherwise: the duplicate of comm, one more user of it counted.
MPI_Comm acquire_shared_duplicate(MPI_Comm comm);

// Collective for the last user (MPI_Comm_free): one user of `duplicate`
// (acquire_shared_duplicate()'s) fewer.  After MPI_Finalize, or for
// MPI_COMM_NULL, it does nothing.
void release_shared_duplicate(MPI_Comm duplicate) noexcept;

}  // namespace sphercoef::mpi::detail

#endif
