/* Process CPU clock. */
#ifndef SPHERCOEF_CSECOND_H
#define SPHERCOEF_CSECOND_H

#ifdef __cplusplus
extern "C" {
#endif

/* CPU seconds (user + system, of the process and its waited-for children)
 * since the first call in the process, in whole clock ticks.  The first call
 * fixes the reference point and normally returns 0.  Not thread-safe: the
 * reference point is process-wide. */
double csecond(void);

#ifdef __cplusplus
}
#endif

#endif
