// The process CPU clock: its reference point, its resolution of whole clock
// ticks, and the CPU time of waited-for children, each checked against the
// process's own CPU clocks.
#include "csecond.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

double seconds(const timeval &t) { return t.tv_sec + 1e-6 * t.tv_usec; }

// CPU seconds used by this process so far, from the kernel's precise clock.
double own_cpu_seconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

// CPU seconds of the terminated, waited-for children so far.
double children_cpu_seconds()
{
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Spins until this process has used `duration` more CPU seconds.
void burn_cpu(double duration)
{
    const double end = own_cpu_seconds() + duration;
    volatile double sink = 0;
    while (own_cpu_seconds() < end) {
        for (int i = 0; i < 10000; ++i) sink = sink + i;
    }
}

double ticks_per_second() { return static_cast<double>(sysconf(_SC_CLK_TCK)); }

// True when t is a whole number of clock ticks.
bool whole_ticks(double t)
{
    const double ticks = t * ticks_per_second();
    return std::fabs(ticks - std::round(ticks)) < 1e-6;
}

// times() truncates user and system time to ticks separately, so a reading
// lags the precise clocks by up to two ticks; a difference of two readings
// is off by at most that much either way.
double tolerance() { return 2.5 / ticks_per_second(); }

// The first call in a process returns about 0 even after CPU work: it fixes
// the reference point.  Checked in a fresh process (a re-executed copy of
// this binary), where no earlier call has fixed it yet.
TEST(Csecond, FirstCallFixesTheReferencePoint)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            burn_cpu(0.1);
            const double first = csecond();
            const bool ok = first >= 0 && first <= 1 / ticks_per_second() && whole_ticks(first);
            if (!ok) std::fprintf(stderr, "first call returned %g\n", first);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Readings never decrease, are whole ticks, and advance by the CPU time that
// the process used in between.
TEST(Csecond, AdvancesWithCpuTimeInWholeTicks)
{
    const double t0 = csecond();
    const double cpu0 = own_cpu_seconds();
    std::vector<double> readings = {t0};
    for (int i = 0; i < 20; ++i) {
        burn_cpu(0.01);
        readings.push_back(csecond());
    }
    const double elapsed = own_cpu_seconds() - cpu0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        EXPECT_TRUE(whole_ticks(readings[i])) << readings[i];
        if (i > 0) {
            EXPECT_GE(readings[i], readings[i - 1]) << i;
        }
    }
    EXPECT_NEAR(readings.back() - t0, elapsed, tolerance());
}

// Time spent asleep is not CPU time.
TEST(Csecond, SleepingDoesNotAdvanceIt)
{
    const double t0 = csecond();
    const double cpu0 = own_cpu_seconds();
    const timespec nap = {0, 100000000};  // 0.1 s
    nanosleep(&nap, nullptr);
    EXPECT_NEAR(csecond() - t0, own_cpu_seconds() - cpu0, tolerance());
}

// CPU time of a child that the process waited for is counted; the parent
// itself hardly runs meanwhile.
TEST(Csecond, CountsWaitedForChildren)
{
    constexpr double kChildWork = 0.15;
    const double t0 = csecond();
    const double own0 = own_cpu_seconds(), children0 = children_cpu_seconds();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        burn_cpu(kChildWork);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const double t1 = csecond();
    const double used = (own_cpu_seconds() - own0) + (children_cpu_seconds() - children0);
    EXPECT_GE(t1 - t0, kChildWork - tolerance());
    EXPECT_NEAR(t1 - t0, used, tolerance());
    EXPECT_TRUE(whole_ticks(t1));
}

}  // namespace
