// What the tests under mpirun ask of MPI_COMM_WORLD, and the random values
// they transform.
#ifndef SPHERCOEF_TESTS_SUPPORT_MPI_WORLD_HPP
#define SPHERCOEF_TESTS_SUPPORT_MPI_WORLD_HPP

#include <mpi.h>

#include <cstddef>
#include <random>
#include <vector>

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

// count values in [-1, 1) from `seed`, the same on every rank.
inline std::vector<double> values(std::size_t count, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> v(count);
    for (double &x : v) x = uniform(random);
    return v;
}

#endif
