/* A round trip of distributed plans from C, run under mpirun with any number
 * of ranks: rank 0's coefficients are scattered to the ranks that hold their
 * orders, turned into samples of each rank's rings and back, in split and
 * in interleaved (double _Complex) form; then a bad argument on the last
 * rank alone is refused on every rank.  Compiles as C99 with every warning
 * an error.  Ends with status 1 when a check fails on any rank.
 *
 * Build against an installed sphercoef, and run (as root, Open MPI's mpirun
 * also needs --allow-run-as-root):
 *     mpicc -std=c99 -o round_trip_mpi_c round_trip_mpi_c.c \
 *         $(pkg-config --cflags --libs sphercoef_mpi) -lm
 *     mpirun -np 3 ./round_trip_mpi_c
 */
#include <complex.h>
#include <math.h>
#include <mpi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sphercoef/sphercoef_mpi_plan.h>

enum { bw = 8 };

static int rank = 0, ranks = 1;

static int check(int ok, const char *what)
{
    if (!ok)
        fprintf(stderr, "rank %d FAILED: %s (last error: \"%s\")\n", rank, what,
                sphercoef_last_error());
    return ok ? 0 : 1;
}

/* Rank 0's coefficients of a complex field, scattered: localRe and
 * localIm receive this rank's real and imaginary parts. */
static int scattered_coefficients(sphercoef_mpi_plan *plan, double *localRe, double *localIm)
{
    double whole[2][bw * bw];
    int part, i, failures = 0;
    for (part = 0; part < 2; ++part)
        for (i = 0; i < bw * bw; ++i) whole[part][i] = sin(1.0 + i + 0.5 * part);
    failures += check(sphercoef_mpi_scatter_coefficients(plan, whole[0], localRe) == SPHERCOEF_OK,
                      "scatter of the real parts");
    failures += check(sphercoef_mpi_scatter_coefficients(plan, whole[1], localIm) == SPHERCOEF_OK,
                      "scatter of the imaginary parts");
    return failures;
}

/* Coefficients to samples and back, split and interleaved. */
static int round_trips(sphercoef_mpi_plan *plan)
{
    const size_t nc = (size_t)sphercoef_mpi_plan_coefficients(plan, rank);
    const size_t ns = (size_t)sphercoef_mpi_plan_samples(plan, rank);
    double *re = malloc(nc * sizeof *re), *im = malloc(nc * sizeof *im);
    double *backRe = malloc(nc * sizeof *backRe), *backIm = malloc(nc * sizeof *backIm);
    double *gridRe = malloc(ns * sizeof *gridRe), *gridIm = malloc(ns * sizeof *gridIm);
    double _Complex *coefs = malloc(nc * sizeof *coefs), *back = malloc(nc * sizeof *back);
    double _Complex *grid = malloc(ns * sizeof *grid);
    double worst = 0;
    size_t i;
    int failures = scattered_coefficients(plan, re, im);

    failures += check(sphercoef_mpi_inverse_split(plan, 1, re, im, gridRe, gridIm) == SPHERCOEF_OK,
                      "inverse, split");
    failures += check(sphercoef_mpi_forward_split(plan, 1, gridRe, gridIm, backRe, backIm) ==
                          SPHERCOEF_OK,
                      "forward, split");
    for (i = 0; i < nc; ++i) coefs[i] = re[i] + I * im[i];
    failures += check(sphercoef_mpi_inverse(plan, 1, coefs, grid) == SPHERCOEF_OK,
                      "inverse, interleaved");
    failures += check(sphercoef_mpi_forward(plan, 1, grid, back) == SPHERCOEF_OK,
                      "forward, interleaved");
    for (i = 0; i < nc; ++i) {
        worst = fmax(worst, fmax(fabs(backRe[i] - re[i]), fabs(backIm[i] - im[i])));
        worst = fmax(worst, cabs(back[i] - coefs[i]));
    }
    for (i = 0; i < ns; ++i) failures += check(grid[i] == gridRe[i] + I * gridIm[i],
                                               "interleaved samples equal to the split ones");
    MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    if (rank == 0) printf("bw %d on %d ranks: largest round-trip error %.2e\n", bw, ranks, worst);
    failures += check(worst < 1e-12, "round trip");
    free(re), free(im), free(backRe), free(backIm), free(gridRe), free(gridIm);
    free(coefs), free(back), free(grid);
    return failures;
}

/* The last rank alone asks for 0 fields: every rank is refused, none hangs. */
static int refusal_on_one_rank(sphercoef_mpi_plan *plan)
{
    const int fields = rank == ranks - 1 ? 0 : 1;
    double re[bw * bw], im[bw * bw], grid[4 * bw * bw];
    char rankText[64];
    int failures = 0;
    memset(re, 0, sizeof re), memset(im, 0, sizeof im);
    failures += check(sphercoef_mpi_inverse_real_split(plan, fields, re, im, grid) ==
                          SPHERCOEF_INVALID_ARGUMENT,
                      "fields 0 on the last rank refused on every rank");
    sprintf(rankText, "(rank %d of %d)", ranks - 1, ranks);
    failures += check(strstr(sphercoef_last_error(), "sphercoef_mpi_inverse_real_split") != NULL &&
                          strstr(sphercoef_last_error(), rankText) != NULL,
                      "the refusal names the function and the rank");
    return failures;
}

int main(int argc, char **argv)
{
    sphercoef_mpi_plan *plan;
    int failures = 0;
    MPI_Init(&argc, &argv);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);

    plan = sphercoef_mpi_plan_create(MPI_COMM_WORLD, bw, NULL);
    failures += check(plan != NULL, "plan of bw 8");
    if (plan) {
        failures += round_trips(plan) + refusal_on_one_rank(plan);
        sphercoef_mpi_plan_destroy(plan);
    }

    MPI_Allreduce(MPI_IN_PLACE, &failures, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
    if (rank == 0) puts(failures == 0 ? "all checks passed" : "checks FAILED");
    MPI_Finalize();
    return failures == 0 ? 0 : 1;
}
