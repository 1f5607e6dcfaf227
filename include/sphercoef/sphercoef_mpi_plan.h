/** @file
 * Distributed plans of sphercoef for C: the forward and inverse spherical
 * transforms of bandwidth bw over the ranks of an MPI communicator, each
 * rank holding a share of the samples and a share of the coefficients; the
 * C++ objects sphercoef::mpi::ForwardTransform and InverseTransform
 * (sphercoef_mpi.hpp) behind a handle like that of sphercoef_plan.h, with
 * the same options, forms, status codes and last error.  Compiles as C99
 * and as C++; link with libsphercoef_mpi, libsphercoef and MPI.
 *
 *     sphercoef_mpi_plan *plan = sphercoef_mpi_plan_create(MPI_COMM_WORLD, bw, NULL);
 *     if (!plan) { fprintf(stderr, "%s\n", sphercoef_last_error()); ... }
 *     sphercoef_mpi_inverse(plan, 1, coefs, grid);   this rank's coefficients to its samples
 *     sphercoef_mpi_forward(plan, 1, grid, coefs);   and back
 *     sphercoef_mpi_plan_destroy(plan);
 *
 * Samples are spread by rings: rank r holds the rows j = first..first+count-1
 * of the 2bw x 2bw grid (sphercoef_mpi_plan_first_ring and _ring_count),
 * sample (j, k) at (j - first) 2bw + k of its arrays,
 * sphercoef_mpi_plan_samples(plan, r) values in all.
 *
 * Coefficients are spread by orders: rank r holds every degree of the
 * orders +-m of its list (sphercoef_mpi_plan_order_count and _orders,
 * increasing m), balanced in work; its arrays hold, for each of its orders
 * in turn, the degrees l = m..bw-1 of +m, then (m > 0) those of -m,
 * sphercoef_mpi_plan_coefficients(plan, r) values in all.  c(l, m) sits at
 * sphercoef_mpi_plan_coefficient_index(plan, l, m) of the arrays of rank
 * sphercoef_mpi_plan_owner(plan, m).  A rank may hold no rings or no orders
 * (more ranks than work); its arrays of no values may be NULL.
 *
 * The results are those of the single-process plan (sphercoef_plan.h) of
 * the same options, to the bit, whatever the number of ranks.  Many fields
 * lie one after another in every array, each in the layout of one field:
 * field f's samples at f sphercoef_mpi_plan_samples(plan, rank), its
 * coefficients at f sphercoef_mpi_plan_coefficients(plan, rank).  The
 * options are those of sphercoef_plan.h, per rank (threads are a rank's);
 * bw, the cutoff and legendre must be the same on every rank, the threads
 * and the memory budget may differ: SPHERCOEF_LEGENDRE_AUTOMATIC takes the
 * sampled step only where every rank would, so that all run one step.
 *
 * Collective calls: sphercoef_mpi_plan_create, sphercoef_mpi_plan_destroy,
 * the transforms and the scatter and gather helpers must be called by every
 * rank of the communicator, in the same order, with the same bw and fields;
 * every rank calls the same function, but for the split and interleaved
 * forms of one transform, which may mix.  The queries are local.  The plans
 * over one communicator talk on one shared duplicate of it: on each rank,
 * their calls go one at a time.
 *
 * Errors: a collective call that fails on one rank (a NULL array, a bad
 * option, fields or bw differing between ranks, memory running out) or
 * that differs from rank 0's (another transform or helper, real against
 * complex samples, another plan's bw or step) fails on every rank, never
 * hangs: every rank returns the same code (NULL from
 * sphercoef_mpi_plan_create), the outputs untouched, and
 * sphercoef_last_error() says what failed and on which rank, e.g.
 * "sphercoef_mpi_forward: coefs is NULL (rank 1 of 3)" or
 * "sphercoef_mpi_forward: the call differs between ranks: rank 1 calls the
 * inverse transform, rank 0 calls the forward transform (rank 1 of 3)".
 * Only a NULL communicator or a NULL plan, which a rank cannot tell the
 * others about, fails on that rank alone; a rank that skips a collective
 * call leaves the others waiting, as with any MPI collective.  No C++
 * exception leaves these functions. */
#ifndef SPHERCOEF_MPI_PLAN_H
#define SPHERCOEF_MPI_PLAN_H

#include <mpi.h>
#include <stddef.h>
#include <stdint.h>

#include "sphercoef_plan.h"

#ifdef __cplusplus
extern "C" {
#endif

/** A distributed plan: this rank's part of the forward and the inverse
 * transform of one bandwidth over one communicator. */
typedef struct sphercoef_mpi_plan sphercoef_mpi_plan;

/** Collective over comm: a plan for bandwidth bw with the given options
 * (NULL for the defaults), on the duplicate of comm that the plans over comm
 * share (comm may be freed while the plan lives).  Returns NULL on every
 * rank when bw < 1 or bw, the cutoff or legendre differs between ranks, an
 * option is out of range on any rank, or memory or threads fail on any
 * rank; then sphercoef_last_error() names the argument and the rank. */
sphercoef_mpi_plan *sphercoef_mpi_plan_create(MPI_Comm comm, int bw,
                                              const sphercoef_options *options);

/** Collective: releases the plan, its threads among the rest (and the
 * shared duplicate of its communicator with the last plan or object over
 * that).  A NULL plan is ignored. */
void sphercoef_mpi_plan_destroy(sphercoef_mpi_plan *plan);

/* The queries of the plan: from capi/forms.py (edit its tables and run it). */
/** The bandwidth bw of the plan; 0 for a NULL plan. */
int sphercoef_mpi_plan_bandwidth(const sphercoef_mpi_plan *plan);

/** The cutoff the plan runs (bw for the option -1); 0 for a NULL plan. */
int sphercoef_mpi_plan_cutoff(const sphercoef_mpi_plan *plan);

/** The number of threads this rank's part of the plan computes on (one per
 * core for the option 0); 0 for a NULL plan. */
int sphercoef_mpi_plan_threads(const sphercoef_mpi_plan *plan);

/** The Legendre step every rank runs, SPHERCOEF_LEGENDRE_TABLES,
 * SPHERCOEF_LEGENDRE_ON_THE_FLY or SPHERCOEF_LEGENDRE_SAMPLED (for
 * SPHERCOEF_LEGENDRE_AUTOMATIC, the one the ranks chose together);
 * SPHERCOEF_LEGENDRE_AUTOMATIC for a NULL plan. */
sphercoef_legendre sphercoef_mpi_plan_legendre(const sphercoef_mpi_plan *plan);

/** The bytes this rank's part of the plan holds: those of its forward and its
 * inverse transform (tables of its orders, exchange buffers, workspaces) and
 * the staging arrays of the interleaved coefficients; 0 for a NULL plan. */
size_t sphercoef_mpi_plan_bytes(const sphercoef_mpi_plan *plan);
/* End of the queries of the plan. */

/** The number of ranks of the plan's communicator; 0 for a NULL plan. */
int sphercoef_mpi_plan_ranks(const sphercoef_mpi_plan *plan);

/** This process's rank in the plan's communicator; -1 for a NULL plan. */
int sphercoef_mpi_plan_rank(const sphercoef_mpi_plan *plan);

/* The queries below take any rank 0 <= rank < sphercoef_mpi_plan_ranks;
 * they return -1 (or, for sphercoef_mpi_plan_orders, a status) with
 * SPHERCOEF_INVALID_ARGUMENT as the last status for a NULL plan or an
 * argument out of range. */

/** The first ring (grid row) of the rank. */
int sphercoef_mpi_plan_first_ring(const sphercoef_mpi_plan *plan, int rank);

/** The number of rings of the rank, possibly 0. */
int sphercoef_mpi_plan_ring_count(const sphercoef_mpi_plan *plan, int rank);

/** The number of orders m >= 0 of the rank, possibly 0. */
int sphercoef_mpi_plan_order_count(const sphercoef_mpi_plan *plan, int rank);

/** Writes the orders m >= 0 of the rank, increasing, into orders
 * (sphercoef_mpi_plan_order_count values; NULL allowed when there are
 * none). */
sphercoef_status sphercoef_mpi_plan_orders(const sphercoef_mpi_plan *plan, int rank, int *orders);

/** The rank that holds the coefficients of the orders +-m, |m| < bw. */
int sphercoef_mpi_plan_owner(const sphercoef_mpi_plan *plan, int m);

/** The values of each of the rank's sample arrays (per field): its rings
 * times 2bw. */
int64_t sphercoef_mpi_plan_samples(const sphercoef_mpi_plan *plan, int rank);

/** The values of each of the rank's coefficient arrays (per field). */
int64_t sphercoef_mpi_plan_coefficients(const sphercoef_mpi_plan *plan, int rank);

/** The index of c(l, m), 0 <= |m| <= l < bw, in the coefficient arrays of
 * its owner, rank sphercoef_mpi_plan_owner(plan, m). */
int64_t sphercoef_mpi_plan_coefficient_index(const sphercoef_mpi_plan *plan, int l, int m);

/* The transforms: from capi/forms.py (edit its tables and run it). */
/** Collective: the coefficients of this rank's orders from the complex
 * samples of its rings: grid holds fields * samples values, coefs receives
 * fields * coefficients values (this rank's counts). */
sphercoef_status sphercoef_mpi_forward(sphercoef_mpi_plan *plan, int fields,
                                       const sphercoef_complex *grid, sphercoef_complex *coefs);

/** Collective: the coefficients of this rank's orders from the complex
 * samples of its rings in split form: gridRe and gridIm hold
 * fields * samples values each, coefRe and coefIm receive
 * fields * coefficients values each (this rank's counts). */
sphercoef_status sphercoef_mpi_forward_split(sphercoef_mpi_plan *plan, int fields,
                                             const double *gridRe, const double *gridIm,
                                             double *coefRe, double *coefIm);

/** Collective: the coefficients of this rank's orders from the real samples
 * of its rings: grid holds fields * samples values, coefs receives
 * fields * coefficients values, the negative orders from
 * c(l, -m) = (-1)^m conj(c(l, m)) (this rank's counts). */
sphercoef_status sphercoef_mpi_forward_real(sphercoef_mpi_plan *plan, int fields,
                                            const double *grid, sphercoef_complex *coefs);

/** Collective: the coefficients of this rank's orders from the real samples
 * of its rings in split form: grid holds fields * samples values, coefRe and
 * coefIm receive fields * coefficients values each, the negative orders from
 * c(l, -m) = (-1)^m conj(c(l, m)) (this rank's counts). */
sphercoef_status sphercoef_mpi_forward_real_split(sphercoef_mpi_plan *plan, int fields,
                                                  const double *grid, double *coefRe,
                                                  double *coefIm);

/** Collective: the complex samples of this rank's rings from the coefficients
 * of its orders: coefs holds fields * coefficients values; grid receives
 * fields * samples values (this rank's counts). */
sphercoef_status sphercoef_mpi_inverse(sphercoef_mpi_plan *plan, int fields,
                                       const sphercoef_complex *coefs, sphercoef_complex *grid);

/** Collective: the complex samples of this rank's rings from the coefficients
 * of its orders in split form: coefRe and coefIm hold fields * coefficients
 * values each; gridRe and gridIm receive fields * samples values each
 * (this rank's counts). */
sphercoef_status sphercoef_mpi_inverse_split(sphercoef_mpi_plan *plan, int fields,
                                             const double *coefRe, const double *coefIm,
                                             double *gridRe, double *gridIm);

/** Collective: the real samples of this rank's rings from the coefficients of
 * its orders, of real fields: coefs holds fields * coefficients values, of
 * which the negative orders and the imaginary parts of order 0 are not read
 * (a real field's follow from the others); grid receives fields * samples
 * values (this rank's counts). */
sphercoef_status sphercoef_mpi_inverse_real(sphercoef_mpi_plan *plan, int fields,
                                            const sphercoef_complex *coefs, double *grid);

/** Collective: the real samples of this rank's rings from the coefficients of
 * its orders, of real fields in split form: coefRe and coefIm hold
 * fields * coefficients values each, of which the negative orders and the
 * imaginary parts of order 0 are not read (a real field's follow from the
 * others); grid receives fields * samples values (this rank's counts). */
sphercoef_status sphercoef_mpi_inverse_real_split(sphercoef_mpi_plan *plan, int fields,
                                                  const double *coefRe, const double *coefIm,
                                                  double *grid);
/* End of the transforms. */

/* The helpers below move one array of doubles of one field (a grid, or the
 * real or imaginary parts of samples or coefficients) between rank 0 and
 * the ranks' shares, for small runs and tests: `whole` is read or written
 * on rank 0 only (any pointer, NULL too, elsewhere). */

/** Collective: rank 0's whole grid, (2bw)^2 values, into every rank's
 * `local` (sphercoef_mpi_plan_samples of the rank). */
sphercoef_status sphercoef_mpi_scatter_grid(sphercoef_mpi_plan *plan, const double *whole,
                                            double *local);

/** Collective: every rank's `local` samples into rank 0's whole grid. */
sphercoef_status sphercoef_mpi_gather_grid(sphercoef_mpi_plan *plan, const double *local,
                                           double *whole);

/** Collective: rank 0's bw^2 coefficients in the layout of
 * sphercoef_coefficient_index into every rank's `local`
 * (sphercoef_mpi_plan_coefficients of the rank). */
sphercoef_status sphercoef_mpi_scatter_coefficients(sphercoef_mpi_plan *plan,
                                                    const double *whole, double *local);

/** Collective: every rank's `local` coefficients into rank 0's bw^2 in the
 * layout of sphercoef_coefficient_index. */
sphercoef_status sphercoef_mpi_gather_coefficients(sphercoef_mpi_plan *plan,
                                                   const double *local, double *whole);

#ifdef __cplusplus
}
#endif

#endif
