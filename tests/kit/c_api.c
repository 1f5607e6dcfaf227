/* A C caller of the kit: every header compiles as C99, and a forward
 * transform of the constant 1 at bw = 2 gives sqrt(4 pi) in slot 0. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "FST_semi_memo.h"
#include "cospmls.h"
#include "csecond.h"
#include "makeweights.h"
#include "naive_synthesis.h"
#include "pmls.h"
#include "primitive.h"
#include "seminaive.h"

/* Runs one forward transform from plain C; the exit status is 0 when every check holds and 1 on a
   mismatch or a missing table. */
int main(void)
{
    /* Enum constants keep the array sizes constant expressions; a const int would make them
       variable-length arrays in C99. */
    enum { bw = 2, n = 2 * bw };
    double gridRe[n * n], gridIm[n * n], coefRe[bw * bw], coefIm[bw * bw], weights[4 * bw];
    double scratch[8 * bw * bw + 7 * bw];
    const int tableSize = Reduced_SpharmonicTableSize(bw, bw) + Reduced_Naive_TableSize(bw, bw);
    double *tableBlock = malloc(sizeof(double) * (size_t)tableSize);
    double **table;
    fftw_plan dctIIPlan, fwdGridPlan;
    int i, status = 0;

    for (i = 0; i < n * n; ++i) {
        gridRe[i] = 1.0;
        gridIm[i] = 0.0;
    }
    table = SemiNaive_Naive_Pml_Table(bw, bw, tableBlock, scratch);
    if (tableBlock == NULL || table == NULL) return 1;
    /* FFTW_ESTIMATE plans without overwriting the arrays, so the ones in gridRe survive;
       FFTW_UNALIGNED lets the plan run on arrays of other alignment. */
    dctIIPlan = fftw_plan_r2r_1d(n, weights, gridRe, FFTW_REDFT10, FFTW_ESTIMATE | FFTW_UNALIGNED);
    fwdGridPlan = fwdGridPlan_create(bw, gridRe, gridIm, scratch, scratch + n * n, 0);
    makeweights(bw, weights);
    (void)csecond();
    FST_semi_memo(gridRe, gridIm, coefRe, coefIm, bw, table, scratch, 0, bw, &dctIIPlan,
                  &fwdGridPlan, weights);
    if (fabs(coefRe[0] - sqrt(4.0 * 3.141592653589793)) > 1e-12) status = 1;
    for (i = 1; i < bw * bw; ++i)
        if (fabs(coefRe[i]) > 1e-12 || fabs(coefIm[i]) > 1e-12) status = 1;
    /* At bw = 2 the slots hold (m, l) = (0, 0), (0, 1), (1, 1), (-1, 1), so order -1 comes last. */
    if (kordindex(-1, 1, bw) != 3) status = 1;
    printf("c(0,0) = %.15f\n", coefRe[0]);

    fftw_destroy_plan(fwdGridPlan);
    fftw_destroy_plan(dctIIPlan);
    /* The table builder allocates the pointer array itself, so it is freed apart from the caller's
       block. */
    free(table);
    free(tableBlock);
    return status;
}
