// The quadrature weights of some colatitudes of the grid, the same values
// as makeweights (makeweights.h) gives them, for callers that share the rows
// among threads.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_WEIGHTS_ROWS_HPP
#define SPHERCOEF_WEIGHTS_ROWS_HPP

namespace sphercoef::detail {

// weights[j] and weights[2bw + j] as makeweights writes them, for
// first <= j < last (0 <= first <= last <= 2bw); weights holds 4bw doubles.
void make_weights_rows(int bw, int first, int last, double *weights);

}  // namespace sphercoef::detail

#endif
