/*
 * Builds the sampled table of one order row by row: row 0 comes from the recurrence's starting
 * values, and each later row is copied from region 5 between a step and its advance.
 */
#include "pmls.h"

#include <algorithm>

#include "primitive.h"
#include "kernels/recurrence.hpp"

extern "C" void PmlTableGen(int bw, int m, double *sampledTable, double *scratch)
{
    using namespace sphercoef::detail;
    const int n = 2 * bw;
    double *angles = region(scratch, 7, n);
    EvalPts(n, region(scratch, 6, n));
    ArcCosEvalPts(n, angles);
    Recurrence recurrence(m, angles, scratch, n, false);
    recurrence.current_values(sampledTable);
    for (int i = 0; i < bw - m - 1; ++i) {
        recurrence.step();
        std::copy_n(region(scratch, 5, n), n, sampledTable + (i + 1) * n);
        recurrence.advance();
    }
}
