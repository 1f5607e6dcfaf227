/* The whole sphercoef kit in one header: sample points and recurrence
 * kernels, quadrature weights, Legendre tables, the Legendre transforms of
 * one order, the coefficient layout and the transforms of a whole grid, and
 * the process CPU clock.  Compiles as C99 and as C++; link with libsphercoef
 * and FFTW 3 (pkg-config: sphercoef). */
#ifndef SPHERCOEF_H
#define SPHERCOEF_H

#include "primitive.h"
#include "makeweights.h"
#include "pmls.h"
#include "cospmls.h"
#include "seminaive.h"
#include "naive_synthesis.h"
#include "FST_semi_memo.h"
#include "csecond.h"

#endif
