/** @file
 * Plans of sphercoef for C: a plan is made once for a bandwidth bw and
 * options, then runs any number of forward and inverse spherical transforms,
 * with the speed and accuracy of the C++ objects ForwardTransform and
 * InverseTransform (transforms.hpp), which it holds.  Compiles as C99 and as
 * C++; link with libsphercoef (pkg-config: sphercoef).
 *
 *     sphercoef_plan *plan = sphercoef_plan_create(bw, NULL);
 *     if (!plan) { fprintf(stderr, "%s\n", sphercoef_last_error()); ... }
 *     sphercoef_inverse(plan, 1, coefs, grid);    coefficients to samples
 *     sphercoef_forward(plan, 1, grid, coefs);    samples to coefficients
 *     sphercoef_plan_destroy(plan);
 *
 * Grid: the (2bw)^2 samples of the equiangular grid, sample (j, k) at index
 * j*2bw + k, colatitude theta_j = (2j+1) pi / (4bw), longitude
 * phi_k = 2 pi k / (2bw), j, k = 0..2bw-1.  A Fortran array grid(2bw, 2bw)
 * holds the same order: grid(k+1, j+1) is sample (j, k), the first index
 * running over longitude.
 *
 * Coefficients: bw^2 values c(l, m), 0 <= |m| <= l < bw, with respect to the
 * orthonormal harmonics with the phase (-1)^m; c(l, m) at index
 * sphercoef_coefficient_index(bw, l, m): orders 0..bw-1 first, then
 * -(bw-1)..-1, each order's degrees contiguous and increasing.
 *
 * Arrays: every transform comes in an interleaved form (sphercoef_complex,
 * real and imaginary parts next to each other, the layout of C's
 * double _Complex, C++'s std::complex<double> and FFTW's fftw_complex) and a
 * split form (real and imaginary parts in two arrays of doubles, the kit's
 * layout), and for real fields in a form that takes or gives real samples.
 *
 * Many fields: every transform takes a count `fields` >= 1 of fields that lie
 * one after another in every array, each in the layout of one field: field f's
 * samples at f (2bw)^2, its coefficients at f bw^2.  The results are those of
 * `fields` calls of one field, to the bit; a call of many fields is faster.
 * Outputs must not overlap each other or the inputs (inputs may overlap
 * each other): a call whose arrays do is refused with
 * SPHERCOEF_INVALID_ARGUMENT, the text naming both.
 *
 * Errors: every function that can fail returns a sphercoef_status (or, for
 * sphercoef_plan_create, NULL) and leaves the outputs untouched;
 * sphercoef_last_status() and sphercoef_last_error() then tell what failed.
 * No C++ exception leaves these functions.
 *
 * Threads: calls on one plan take turns: a plan may be called from several
 * threads at once, and each transform (and sphercoef_plan_bytes) waits for
 * the one in progress to end; the other queries read what never changes
 * and wait for nothing.  A plan must not be destroyed while another thread
 * uses it.  Distinct plans may be made, used and destroyed on different
 * threads at once and compute at the same time.  A plan may itself compute
 * on several threads (the `threads` option), with results that do not
 * depend on the count, to the bit. */
#ifndef SPHERCOEF_PLAN_H
#define SPHERCOEF_PLAN_H

#include <stddef.h>

#ifdef __cplusplus
#include <complex>
/** One complex value, real part first: std::complex<double> in C++,
 * double _Complex in C (the same layout, that of double[2]). */
typedef std::complex<double> sphercoef_complex;
extern "C" {
#else
/** One complex value, real part first: double _Complex in C,
 * std::complex<double> in C++ (the same layout, that of double[2]). */
typedef double _Complex sphercoef_complex;
#endif

/** What a call of this interface came to. */
typedef enum sphercoef_status {
    /** The call succeeded. */
    SPHERCOEF_OK = 0,
    /** An argument or option is out of range: a bandwidth below 1 or too
     * large, a NULL plan or array, a field count below 1, arrays that
     * overlap, an option outside its range, or tables larger than the memory
     * budget. */
    SPHERCOEF_INVALID_ARGUMENT = 1,
    /** Memory ran out. */
    SPHERCOEF_OUT_OF_MEMORY = 2,
    /** The system refused a resource, e.g. a thread could not be started. */
    SPHERCOEF_SYSTEM_ERROR = 3,
    /** Anything else; sphercoef_last_error() says what. */
    SPHERCOEF_INTERNAL_ERROR = 4
} sphercoef_status;

/** The Legendre step of a plan (the C++ sphercoef::Legendre). */
typedef enum sphercoef_legendre {
    /** The faster step for the bandwidth and thread count:
     * SPHERCOEF_LEGENDRE_SAMPLED up to a measured bandwidth where its tables
     * fit the memory budget, SPHERCOEF_LEGENDRE_ON_THE_FLY beyond. */
    SPHERCOEF_LEGENDRE_AUTOMATIC = 0,
    /** The functions' tables, made when the plan is made (some bw^3/6
     * doubles): the fastest steady state at most bandwidths. */
    SPHERCOEF_LEGENDRE_TABLES = 1,
    /** The functions computed by their recurrence as each transform runs:
     * no tables, little set-up. */
    SPHERCOEF_LEGENDRE_ON_THE_FLY = 2,
    /** The functions at the rings of every order, made when the plan is made
     * (about bw^3/2 doubles a direction) and summed without recurrence: for
     * small bandwidths, up to 1400. */
    SPHERCOEF_LEGENDRE_SAMPLED = 3
} sphercoef_legendre;

/** The options of a plan, the fields of the C++ sphercoef::TransformOptions.
 * Start from SPHERCOEF_OPTIONS_DEFAULT or sphercoef_options_default() and set
 * the fields wanted. */
typedef struct sphercoef_options {
    /* The fields: from capi/forms.py (edit its tables and run it). */
    /** Orders with |m| below the cutoff by the seminaive algorithm, the
     * others by the naive one; 0 <= cutoff <= bw, or -1 for bw
     * (the fastest).  Default -1. */
    int cutoff;
    /** Threads the transforms compute on (the caller's among them), 0 to
     * 1024; 0 means one per core.  Default 1. */
    int threads;
    /** The Legendre step.  Default SPHERCOEF_LEGENDRE_AUTOMATIC. */
    sphercoef_legendre legendre;
    /** The bytes the tables may take; 0 means a quarter of the physical
     * memory.  SPHERCOEF_LEGENDRE_AUTOMATIC takes the sampled tables only
     * when they fit; SPHERCOEF_LEGENDRE_TABLES and
     * SPHERCOEF_LEGENDRE_SAMPLED refuse a plan whose tables do not.
     * Default 0. */
    size_t memory_budget;
    /* End of the fields. */
} sphercoef_options;

/* The default options: from capi/forms.py (edit its tables and run it). */
/** The default options, as an initializer:
 * `sphercoef_options options = SPHERCOEF_OPTIONS_DEFAULT;`. */
#define SPHERCOEF_OPTIONS_DEFAULT {-1, 1, SPHERCOEF_LEGENDRE_AUTOMATIC, 0}
/* End of the default options. */

/** The default options, as a value: those of SPHERCOEF_OPTIONS_DEFAULT. */
sphercoef_options sphercoef_options_default(void);

/** A plan: the forward and the inverse transform of one bandwidth, both made
 * with the plan, with everything they need (tables, weights, FFTW plans,
 * scratch, threads). */
typedef struct sphercoef_plan sphercoef_plan;

/** A plan for bandwidth bw with the given options (NULL for the defaults).
 * Returns NULL when bw < 1, the arrays of bw exceed an int, an option is out
 * of range, memory runs out or a thread cannot be started; then
 * sphercoef_last_error() names the argument or the option's field. */
sphercoef_plan *sphercoef_plan_create(int bw, const sphercoef_options *options);

/** Releases the plan and everything it holds, its threads among them.  A
 * NULL plan is ignored; no other call may be using the plan. */
void sphercoef_plan_destroy(sphercoef_plan *plan);

/* The queries and the transforms: from capi/forms.py (edit its tables and run it). */
/** The bandwidth bw of the plan; 0 for a NULL plan. */
int sphercoef_plan_bandwidth(const sphercoef_plan *plan);

/** The cutoff the plan runs (bw for the option -1); 0 for a NULL plan. */
int sphercoef_plan_cutoff(const sphercoef_plan *plan);

/** The number of threads the plan computes on (one per core for the option
 * 0); 0 for a NULL plan. */
int sphercoef_plan_threads(const sphercoef_plan *plan);

/** The Legendre step the plan runs, SPHERCOEF_LEGENDRE_TABLES,
 * SPHERCOEF_LEGENDRE_ON_THE_FLY or SPHERCOEF_LEGENDRE_SAMPLED (for
 * SPHERCOEF_LEGENDRE_AUTOMATIC, the one it chose);
 * SPHERCOEF_LEGENDRE_AUTOMATIC for a NULL plan. */
sphercoef_legendre sphercoef_plan_legendre(const sphercoef_plan *plan);

/** The bytes the plan holds: those of its forward and its inverse transform
 * (a table set that the two share counted once for each, as the C++ bytes()
 * of each does) and the staging arrays of the interleaved coefficients; 0
 * for a NULL plan. */
size_t sphercoef_plan_bytes(const sphercoef_plan *plan);

/** Coefficients of complex samples: grid holds fields * (2bw)^2 samples,
 * coefs receives fields * bw^2 coefficients. */
sphercoef_status sphercoef_forward(sphercoef_plan *plan, int fields, const sphercoef_complex *grid,
                                   sphercoef_complex *coefs);

/** Coefficients of complex samples in split form: gridRe and gridIm hold
 * fields * (2bw)^2 values each, coefRe and coefIm receive fields * bw^2
 * values each. */
sphercoef_status sphercoef_forward_split(sphercoef_plan *plan, int fields, const double *gridRe,
                                         const double *gridIm, double *coefRe, double *coefIm);

/** Coefficients of real samples: grid holds fields * (2bw)^2 real samples,
 * coefs receives fields * bw^2 coefficients, the negative orders from
 * c(l, -m) = (-1)^m conj(c(l, m)). */
sphercoef_status sphercoef_forward_real(sphercoef_plan *plan, int fields, const double *grid,
                                        sphercoef_complex *coefs);

/** Coefficients of real samples in split form: grid holds fields * (2bw)^2
 * real samples, coefRe and coefIm receive fields * bw^2 values each, the
 * negative orders from c(l, -m) = (-1)^m conj(c(l, m)). */
sphercoef_status sphercoef_forward_real_split(sphercoef_plan *plan, int fields, const double *grid,
                                              double *coefRe, double *coefIm);

/** Complex samples of coefficients: coefs holds fields * bw^2 coefficients;
 * grid receives fields * (2bw)^2 samples. */
sphercoef_status sphercoef_inverse(sphercoef_plan *plan, int fields, const sphercoef_complex *coefs,
                                   sphercoef_complex *grid);

/** Complex samples of coefficients in split form: coefRe and coefIm hold
 * fields * bw^2 values each; gridRe and gridIm receive fields * (2bw)^2
 * values each. */
sphercoef_status sphercoef_inverse_split(sphercoef_plan *plan, int fields, const double *coefRe,
                                         const double *coefIm, double *gridRe, double *gridIm);

/** Real samples of the coefficients of real fields: coefs holds fields * bw^2
 * coefficients, of which the negative orders and the imaginary parts of
 * order 0 are not read (a real field's follow from the others); grid
 * receives fields * (2bw)^2 real samples. */
sphercoef_status sphercoef_inverse_real(sphercoef_plan *plan, int fields,
                                        const sphercoef_complex *coefs, double *grid);

/** Real samples of the coefficients of real fields in split form: coefRe and
 * coefIm hold fields * bw^2 values each, of which the negative orders and
 * the imaginary parts of order 0 are not read (a real field's follow from
 * the others); grid receives fields * (2bw)^2 real samples. */
sphercoef_status sphercoef_inverse_real_split(sphercoef_plan *plan, int fields,
                                              const double *coefRe, const double *coefIm,
                                              double *grid);
/* End of the queries and the transforms. */

/** The index of c(l, m) in a coefficient array of bandwidth bw (the kit's
 * kordindex(m, l, bw)); -1, with SPHERCOEF_INVALID_ARGUMENT as the last
 * status, unless bw >= 1 and 0 <= |m| <= l < bw. */
int sphercoef_coefficient_index(int bw, int l, int m);

/** The status of the last call on the calling thread of a function that
 * reports one: sphercoef_plan_create, the transforms and
 * sphercoef_coefficient_index; SPHERCOEF_OK before any. */
sphercoef_status sphercoef_last_status(void);

/** The text of the failure of that call, naming the function and the
 * argument, or "" when it succeeded.  Valid until the next such call on the
 * thread. */
const char *sphercoef_last_error(void);

#ifdef __cplusplus
}
#endif

#endif
