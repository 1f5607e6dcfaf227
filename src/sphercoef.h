/* The whole sphercoef kit in one header: sample points and recurrence
 * kernels, quadrature weights, Legendre tables, the Legendre transforms of
 * one order, the coefficient layout and the transforms of a whole grid, and
 * the process CPU clock.  Compiles as C99 and as C++; link with libsphercoef
 * and FFTW 3 (pkg-config: sphercoef).
 *
 * Threads: apart from csecond the kit keeps no state, so calls on distinct
 * arrays may run on different threads at once, but FFTW's planner is not
 * thread-safe, and CosPmlTableGen (hence the table assemblers) and
 * Conv2Sphere_semi_memo make plans of their own.  A program that builds tables
 * or plans on several threads calls fftw_make_planner_thread_safe() (from
 * libfftw3_threads) once before; the C++ interface does so itself. */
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
