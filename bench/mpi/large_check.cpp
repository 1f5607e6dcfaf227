// bench_mpi --large-check: a large distributed transform against the
// single-process one: the real
// samples of bandwidth bw (a fixed function of the sample's row and column,
// made by each rank for its own rings) through sphercoef::mpi's forward
// transform on the ranks mpirun starts, the coefficients gathered on rank 0;
// then, with the distributed objects gone, rank 0 alone transforms the
// whole grid with sphercoef::ForwardTransform of the same options and
// counts the coefficients that differ (to the bit).  Real samples: half the
// memory of complex ones, so that bw 8192 fits this 24 GB machine.
//
//   mpirun -np <ranks> bench_mpi --large-check <bw> <threads per rank> [threads on rank 0]
//
// Prints, on rank 0, both times, "<count> of <bw^2> coefficients differ"
// and the verdict: OK when none does, SUSPECT otherwise.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "arguments.hpp"
#include "modes.hpp"
#include "verdict.hpp"
#include <sphercoef/sphercoef_mpi.hpp>

namespace bench {
namespace {

// Sample (j, k) of the grid of bandwidth bw.
double sample(int j, int k)
{
    return std::sin(0.37 * j + 1.1) * std::cos(0.21 * k) + 1e-3 * ((j * 7919 + k * 104729) % 1000);
}

void fill_rows(int bw, int first, int count, std::vector<double> &grid)
{
    const int n = 2 * bw;
    grid.resize(static_cast<std::size_t>(count) * n);
    for (int j = 0; j < count; ++j)
        for (int k = 0; k < n; ++k) grid[static_cast<std::size_t>(j) * n + k] = sample(first + j, k);
}

}  // namespace

int run_large_check(Arguments &args)
{
    const std::vector<std::string> &words = args.rest();
    if (words.size() < 2 || words.size() > 3)
        args.fail("--large-check needs <bw> <threads per rank> [threads on rank 0]");
    const int bw = std::atoi(words[0].c_str());
    const sphercoef::TransformOptions options{.threads = std::atoi(words[1].c_str())};
    int rank = 0, ranks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    const std::size_t cc = static_cast<std::size_t>(bw) * bw;
    std::vector<double> wholeRe(rank == 0 ? cc : 0), wholeIm(wholeRe.size());
    double distributed = 0;
    {
        sphercoef::mpi::ForwardTransform forward(MPI_COMM_WORLD, bw, options);
        const sphercoef::mpi::Distribution &d = forward.distribution();
        std::vector<double> grid;
        fill_rows(bw, d.rings(rank).first, d.rings(rank).count, grid);
        std::vector<double> coefRe(static_cast<std::size_t>(d.coefficients(rank)));
        std::vector<double> coefIm(coefRe.size());
        MPI_Barrier(MPI_COMM_WORLD);
        const double start = MPI_Wtime();
        forward.transform_real(grid, coefRe, coefIm);
        MPI_Barrier(MPI_COMM_WORLD);
        distributed = MPI_Wtime() - start;
        sphercoef::mpi::gather_coefficients(d, coefRe, wholeRe);
        sphercoef::mpi::gather_coefficients(d, coefIm, wholeIm);
    }
    if (rank == 0) {
        sphercoef::TransformOptions single = options;
        single.threads = words.size() > 2 ? std::atoi(words[2].c_str()) : options.threads;
        std::vector<double> grid;
        fill_rows(bw, 0, 2 * bw, grid);
        sphercoef::ForwardTransform forward(bw, single);
        std::vector<double> re(cc), im(cc);
        const double start = MPI_Wtime();
        forward.transform_real(grid, re, im);
        const double alone = MPI_Wtime() - start;
        std::size_t differ = 0;
        for (std::size_t i = 0; i < cc; ++i) differ += re[i] != wholeRe[i] || im[i] != wholeIm[i];
        std::printf("bw %d: %d ranks x %d threads %.2f s, one process x %d threads %.2f s; "
                    "%zu of %zu coefficients differ  %s\n",
                    bw, ranks, options.threads, distributed, single.threads, alone, differ, cc,
                    passed_verdict(differ == 0));
    }
    return 0;
}

}  // namespace bench
