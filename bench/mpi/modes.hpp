// The modes of bench_mpi; each runs on every rank and prints on rank 0.
#ifndef SPHERCOEF_BENCH_MPI_MODES_HPP
#define SPHERCOEF_BENCH_MPI_MODES_HPP

#include "arguments.hpp"

namespace bench {

// --scaling (scaling.cpp): the stages of the distributed transforms.
int run_scaling(Arguments &args);

// --large-check (large_check.cpp): a large transform against one process.
int run_large_check(Arguments &args);

}  // namespace bench

#endif
