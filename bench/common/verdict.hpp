// The verdict printed beside a benchmark's times: the largest error of the
// timed run's result, relative to the largest value it should have, against
// what a transform of that bandwidth reaches in double precision.
#ifndef SPHERCOEF_BENCH_COMMON_VERDICT_HPP
#define SPHERCOEF_BENCH_COMMON_VERDICT_HPP

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace bench {

// The error a transform of bandwidth bw is expected to stay within:
// 16 eps bw^1.5.  Rounding grows about as bw^1.5 along the Legendre sums
// (the on-the-fly step reaches 4e-12 at bw 1024, half this bound's eps
// bw^1.5); a fault (a wrong order, a wrong field, an unset value) gives
// errors of 1e-3 and more, far above it at every bandwidth.
inline double expected_error(int bw)
{
    return 16 * DBL_EPSILON * std::pow(static_cast<double>(bw), 1.5);
}

// "OK" when every one of `errors` is within what bw is expected to reach.
inline const char *verdict(std::initializer_list<double> errors, int bw)
{
    for (double error : errors)
        if (!(error <= expected_error(bw))) return "SUSPECT";
    return "OK";
}

// "OK" when `error` is within what bw is expected to reach, else "SUSPECT"
// (a NaN error too).
inline const char *verdict(double error, int bw)
{
    return verdict({error}, bw);
}

// "OK" or "SUSPECT" for a check with no error figure (a count, an equality).
inline const char *passed_verdict(bool passed) { return passed ? "OK" : "SUSPECT"; }

// "<verdict> err <error>", as the Google Benchmark programs label a run.
inline std::string verdict_text(double error, int bw)
{
    char text[48];
    std::snprintf(text, sizeof text, "%s err %.1e", verdict(error, bw), error);
    return text;
}

}  // namespace bench

#endif
