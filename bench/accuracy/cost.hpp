// The cost of the remedies: a simple version of the kernels' synthesis loop
// (a block of 16 ring pairs side by side in four AVX2 vectors, the recurrence and the
// sums of a few coefficient vectors, no scaling) with each remedy, built
// for AVX2 and FMA, timed against the same loop without it.
#ifndef SPHERCOEF_BENCH_ACCURACY_COST_HPP
#define SPHERCOEF_BENCH_ACCURACY_COST_HPP

#include "model.hpp"

namespace accuracy {

// Nanoseconds per ring pair and degree at order 0 of bandwidth bw, with
// `vectors` (2 or 4) coefficient vectors; the recurrence one of plain,
// x_split, xa_split, x_rest, d_form, double_double, the sum plain, blocks or
// compensated.
double time_per_value(int bw, Recurrence recurrence, Sum sum, int vectors);

}  // namespace accuracy

#endif
