// The distributed plan behind the C interface: this rank's forward and
// inverse objects of the C++ MPI layer, and the split arrays through which
// the interleaved coefficients pass.  Internal to the library; not installed.
#ifndef SPHERCOEF_CAPI_MPI_MPI_PLAN_HPP
#define SPHERCOEF_CAPI_MPI_MPI_PLAN_HPP

#include <mpi.h>

#include <cstddef>

#include <sphercoef/sphercoef_mpi.hpp>
#include <sphercoef/sphercoef_mpi_plan.h>
#include "staging.hpp"

struct sphercoef_mpi_plan {
    sphercoef::mpi::ForwardTransform forward;
    sphercoef::mpi::InverseTransform inverse;
    // One field of this rank's coefficients of the interleaved forms (the
    // samples go to the objects as they are).
    sphercoef::capi::SplitStaging staged;

    const sphercoef::mpi::Distribution &distribution() const { return forward.distribution(); }
    // The communicator the plan's collective calls run on.
    MPI_Comm communicator() const { return distribution().communicator(); }
    // The bytes of both objects and of the staging.
    std::size_t bytes() const { return forward.bytes() + inverse.bytes() + staged.bytes(); }
};

#endif
