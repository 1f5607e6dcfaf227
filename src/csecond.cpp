/*
 * Subtracts a baseline, stored in buf0 by the first call, from the current times() tick counts.
 */
#include "csecond.h"

#include <sys/times.h>
#include <unistd.h>

namespace {

int firstcall = 1;
struct tms buf0;

clock_t total_ticks(const struct tms &t)
{
    return t.tms_utime + t.tms_stime + t.tms_cutime + t.tms_cstime;
}

}  // namespace

extern "C" double csecond(void)
{
    if (firstcall) {
        firstcall = 0;
        times(&buf0);
    }
    struct tms now;
    times(&now);
    const clock_t ticks = total_ticks(now) - total_ticks(buf0);
    // Both casts keep the fraction: 250 ticks at 100 per second give 2.5.
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
