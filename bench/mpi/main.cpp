// bench_mpi: the distributed transforms under mpirun, each mode with a
// verdict on its result.  kUsage below lists the modes and their
// arguments; --help prints it.
#include <mpi.h>

#include <cstdlib>

#include "arguments.hpp"
#include "modes.hpp"

namespace {

constexpr const char *kUsage = R"(Usage: mpirun -np RANKS bench_mpi [--scaling] BW THREADS [TRANSFORMS [LEGENDRE]]
       mpirun -np RANKS bench_mpi --large-check BW THREADS [THREADS_ON_RANK_0]

  --scaling      (the default) the medians over TRANSFORMS (default 5) of the
                 forward and inverse transforms' wall time and stages
                 (longitude DFTs, exchange, Legendre step), the slowest
                 rank's, on THREADS threads a rank, LEGENDRE automatic,
                 tables or on_the_fly; the agreement's time; on one rank the
                 single-process objects; a line "check" with the round
                 trip's error and its verdict
  --large-check  the forward transform of real samples at BW on the ranks
                 against one process on rank 0 (THREADS_ON_RANK_0 threads,
                 default THREADS): both times, the coefficients that differ
                 to the bit, and the verdict (OK when none does)
Verdicts: OK when the round trip's error is within 16 eps bw^1.5, SUSPECT
otherwise.
)";

// Finalizes MPI at exit where it is not yet, so that --help and a bad
// argument, which exit from the argument checks, end the run cleanly.
void finalize_at_exit()
{
    int finalized = 0;
    MPI_Finalized(&finalized);
    if (!finalized) MPI_Finalize();
}

}  // namespace

int main(int argc, char **argv)
{
    MPI_Init(&argc, &argv);
    std::atexit(finalize_at_exit);
    bench::Arguments args(argc, argv, kUsage);
    const bool largeCheck = args.flag("--large-check");
    if (!largeCheck) args.flag("--scaling");
    return largeCheck ? bench::run_large_check(args) : bench::run_scaling(args);
}
