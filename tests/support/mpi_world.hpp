// What the tests under mpirun ask of MPI_COMM_WORLD.
#ifndef SPHERCOEF_TESTS_SUPPORT_MPI_WORLD_HPP
#define SPHERCOEF_TESTS_SUPPORT_MPI_WORLD_HPP

#include <mpi.h>

inline int world_rank()
{
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    return rank;
}

inline int world_size()
{
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    return size;
}

#endif
