/* A round trip through a plan: coefficients of a band-limited function,
 * their samples on the 2bw x 2bw grid (inverse transform), and the
 * coefficients again from the samples (forward transform).  Prints the
 * largest error and ends with status 1 if it is above 1e-11 or a call
 * fails.
 *
 * Build against an installed sphercoef:
 *     cc -std=c99 round_trip_c.c $(pkg-config --cflags --libs sphercoef) -lm
 */
#include <complex.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <sphercoef/sphercoef_plan.h>

enum { bw = 64 };

/* Prints what the last call of the plan interface refused; status 1. */
static int failed(void)
{
    fprintf(stderr, "error: %s\n", sphercoef_last_error());
    return 1;
}

int main(void)
{
    const size_t samples = (size_t)(2 * bw) * (2 * bw), count = (size_t)bw * bw;
    sphercoef_complex *coefs = malloc(sizeof *coefs * count);
    sphercoef_complex *back = malloc(sizeof *back * count);
    sphercoef_complex *grid = malloc(sizeof *grid * samples);
    sphercoef_options options = SPHERCOEF_OPTIONS_DEFAULT;
    sphercoef_plan *plan;
    double error = 0.0;
    size_t i;
    int l, m;

    if (!coefs || !back || !grid) {
        fputs("error: out of memory\n", stderr);
        return 1;
    }
    /* Made once for bw, then used for any number of transforms. */
    options.threads = 2;
    plan = sphercoef_plan_create(bw, &options);
    if (!plan) return failed();

    /* c(l, m) = (cos(l + m/2) + i sin(l - m)) / (l + 1) */
    for (l = 0; l < bw; ++l)
        for (m = -l; m <= l; ++m)
            coefs[sphercoef_coefficient_index(bw, l, m)] =
                (cos(l + 0.5 * m) + I * sin(l - m)) / (l + 1);

    if (sphercoef_inverse(plan, 1, coefs, grid) != SPHERCOEF_OK) return failed();
    if (sphercoef_forward(plan, 1, grid, back) != SPHERCOEF_OK) return failed();

    for (i = 0; i < count; ++i) error = fmax(error, cabs(back[i] - coefs[i]));
    l = 3, m = -2;
    i = (size_t)sphercoef_coefficient_index(bw, l, m);
    printf("c(%d, %d) = %+.12f %+.12f i, after the round trip %+.12f %+.12f i\n", l, m,
           creal(coefs[i]), cimag(coefs[i]), creal(back[i]), cimag(back[i]));
    printf("bw = %d, %d threads: largest coefficient error %.2e\n", sphercoef_plan_bandwidth(plan),
           sphercoef_plan_threads(plan), error);

    sphercoef_plan_destroy(plan);
    free(grid);
    free(back);
    free(coefs);
    return error < 1e-11 ? 0 : 1;
}
