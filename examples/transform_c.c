/* The forward transform from C: the coefficients of
 *
 *     f(theta, phi) = cos(theta) + sin(theta) cos(phi)      (that is, z + x)
 *
 * sampled on the 2bw x 2bw grid.  With the kit's orthonormal harmonics
 * (which carry the phase (-1)^m), z = sqrt(4 pi / 3) Y_1^0 and
 * x = sqrt(2 pi / 3) (Y_1^-1 - Y_1^1), so c(1, 0) = sqrt(4 pi / 3),
 * c(1, -1) = -c(1, 1) = sqrt(2 pi / 3), and every other coefficient is 0.
 * The program prints the coefficients of degree below 3 and ends with
 * status 1 if one of them is off.
 *
 * Build against an installed sphercoef:
 *     cc -std=c99 transform_c.c $(pkg-config --cflags --libs sphercoef)
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <sphercoef/sphercoef.h>

enum { bw = 8, n = 2 * bw };

/* The value of f at grid row j (colatitude) and column k (longitude). */
static double sample(int j, int k)
{
    const double pi = acos(-1.0);
    const double theta = (2 * j + 1) * pi / (4 * bw);
    const double phi = 2 * pi * k / n;
    return cos(theta) + sin(theta) * cos(phi);
}

/* The exact coefficient c(l, m) of f. */
static double expected(int l, int m)
{
    const double pi = acos(-1.0);
    if (l != 1) return 0.0;
    if (m == 0) return sqrt(4 * pi / 3);
    return m < 0 ? sqrt(2 * pi / 3) : -sqrt(2 * pi / 3);
}

int main(void)
{
    /* Arrays at the sizes the transform states. */
    const int tableSize = Reduced_SpharmonicTableSize(bw, bw) + Reduced_Naive_TableSize(bw, bw);
    double *gridRe = malloc(sizeof(double) * n * n);
    double *gridIm = malloc(sizeof(double) * n * n);
    double *coefRe = malloc(sizeof(double) * bw * bw);
    double *coefIm = malloc(sizeof(double) * bw * bw);
    double *weights = malloc(sizeof(double) * 4 * bw);
    double *scratch = malloc(sizeof(double) * (8 * bw * bw + 7 * bw));
    double *tableBlock = malloc(sizeof(double) * (size_t)tableSize);
    double **table = NULL;
    fftw_plan dctIIPlan = NULL, fwdGridPlan = NULL;
    int j, k, l, m, status = 0;

    if (!gridRe || !gridIm || !coefRe || !coefIm || !weights || !scratch || !tableBlock) {
        fputs("out of memory\n", stderr);
        return 1;
    }

    /* Set-up, once per bandwidth: tables (cosine series for every order,
     * cutoff = bw; the generator borrows scratch), weights and the two plans.
     * The DCT runs on sub-arrays of scratch, hence FFTW_UNALIGNED. */
    table = SemiNaive_Naive_Pml_Table(bw, bw, tableBlock, scratch);
    makeweights(bw, weights);
    dctIIPlan = fftw_plan_r2r_1d(n, scratch, scratch + n, FFTW_REDFT10,
                                 FFTW_ESTIMATE | FFTW_UNALIGNED);
    fwdGridPlan = fwdGridPlan_create(bw, gridRe, gridIm, scratch, scratch + n * n, 0);
    if (!table || !dctIIPlan || !fwdGridPlan) {
        fputs("set-up failed\n", stderr);
        return 1;
    }

    /* The samples: sample (j, k) at j*2bw + k; f is real. */
    for (j = 0; j < n; ++j)
        for (k = 0; k < n; ++k) {
            gridRe[j * n + k] = sample(j, k);
            gridIm[j * n + k] = 0.0;
        }

    /* The transform; it may be called any number of times with this set-up. */
    FST_semi_memo(gridRe, gridIm, coefRe, coefIm, bw, table, scratch, 0, bw, &dctIIPlan,
                  &fwdGridPlan, weights);

    for (l = 0; l < bw; ++l)
        for (m = -l; m <= l; ++m) {
            const int i = kordindex(m, l, bw);
            const double error = fabs(coefRe[i] - expected(l, m)) + fabs(coefIm[i]);
            if (error > 1e-12) status = 1;
            if (l < 3) printf("c(%d, %2d) = %+.12f %+.12f i\n", l, m, coefRe[i], coefIm[i]);
        }
    puts(status == 0 ? "all coefficients as expected" : "WRONG coefficients");

    fftw_destroy_plan(fwdGridPlan);
    fftw_destroy_plan(dctIIPlan);
    free(table);
    free(tableBlock);
    free(scratch);
    free(weights);
    free(coefIm);
    free(coefRe);
    free(gridIm);
    free(gridRe);
    return status;
}
