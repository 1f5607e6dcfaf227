// The guard of the collective calls of the C interface over MPI.  Internal
// to the library; not installed.
#ifndef SPHERCOEF_CAPI_MPI_GUARD_HPP
#define SPHERCOEF_CAPI_MPI_GUARD_HPP

#include <mpi.h>

#include "status.hpp"

namespace sphercoef::capi {

// Runs body() on every rank of comm and records its outcome as guarded()
// does; body must fail on every rank when it fails on one (the rule of the
// C++ MPI layer, whose collective checks throw everywhere).  Every rank then
// reports the lowest status of all: an invalid argument is one everywhere,
// and a rank that only hears of another's failure (an internal error, the
// highest code) takes that rank's status.
template <class Body>
sphercoef_status collectively_guarded(MPI_Comm comm, const char *where, Body &&body) noexcept
{
    const sphercoef_status status = guarded(where, body);
    if (status == SPHERCOEF_OK) return status;
    int lowest = status;
    MPI_Allreduce(MPI_IN_PLACE, &lowest, 1, MPI_INT, MPI_MIN, comm);
    record_status(static_cast<sphercoef_status>(lowest));
    return static_cast<sphercoef_status>(lowest);
}

}  // namespace sphercoef::capi

#endif
