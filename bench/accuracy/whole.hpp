// The whole transforms' round trip (random coefficients -> synthesis ->
// analysis, the largest error over the largest coefficient) and the times:
// the engine's
// on the fly and from tables on today's grid, libsharp's on today's grid
// and on Gauss-Legendre rings; and the longitude step's error alone (FFTW
// against a DFT in long double).
#ifndef SPHERCOEF_BENCH_ACCURACY_WHOLE_HPP
#define SPHERCOEF_BENCH_ACCURACY_WHOLE_HPP

#include <vector>

namespace accuracy {

struct WholeRoundTrips {
    double onTheFly, tables, sharpEquiangular, sharpGaussLegendre;  // tables: < 0 where not run
};

// At bandwidth bw on `threads` threads; the tables only up to tablesUpTo.
WholeRoundTrips whole_round_trips(int bw, int threads, int tablesUpTo);

// The medians (ms) of the engine's inverse and forward transforms on the
// fly (one complex field) and of libsharp's synthesis and analysis of the
// same function on today's grid, raced in one process on `threads` threads:
// the figures against which a remedy's cost is read (a build of the engine
// with the remedy against one without, each over libsharp in its process).
struct StepTimes {
    double inverse, forward, sharpSynthesis, sharpAnalysis;
};
StepTimes step_times(int bw, int threads);

// The engine's samples of one order-0 function (coefficients coef, bw of
// them), by the step `tables` or on the fly: their column of longitude 0,
// 2bw values, ring j at j.
std::vector<double> engine_order0_samples(const std::vector<double> &coef, bool tables);

// FFTW's error on rows of 2bw complex values as the engine plans them: the
// forward DFT against long double, and the round trip (forward, backward,
// divided by 2bw), the largest error over the largest value.
struct FourierErrors {
    double forward, roundTrip;
};
FourierErrors fourier_errors(int bw);

}  // namespace accuracy

#endif
