// The parts of the cosine-series generator and of the assemblers that the
// parallel table builder shares with them.  Internal to the kit; not
// installed.
#ifndef SPHERCOEF_COSPMLS_DETAIL_HPP
#define SPHERCOEF_COSPMLS_DETAIL_HPP

#include <fftw3.h>

namespace sphercoef::detail {

// The DCT plan of CosPmlTableGen: FFTW_REDFT10 of length bw from region R5
// to region R8 of `scratch` (9bw doubles), FFTW_ESTIMATE.  Not thread-safe
// (FFTW's planner).
fftw_plan cos_table_plan(int bw, double *scratch /* 9bw */);

// CosPmlTableGen's work on a plan that cos_table_plan made on this scratch:
// the cosine-series table of order m, executing the plan on the arrays it
// was made on.  Plans of different scratch arrays may run on different
// threads at once.
void cos_table_on_plan(int bw, int m, double *cosTable /* TableSize(m, bw) */,
                       double *scratch /* 9bw */, fftw_plan plan);

// Pointer array of `entries` (bw or bw+1) tables over tableBlock: entry m+1
// follows the table of order m, cosine-series below `cutoff`, sampled from it
// on.  Entry bw, when there is one, is set only for cutoff = bw (the end of
// the block).  malloc'd; NULL when malloc fails.
double **table_pointers(int bw, int cutoff, int entries, double *tableBlock);

}  // namespace sphercoef::detail

#endif
