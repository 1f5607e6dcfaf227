#include "engine/job_costs.hpp"

#include <algorithm>
#include <cmath>

#include "cospmls.h"

namespace sphercoef::detail {

namespace {

// The costs of the engine's jobs (JobCost), from which the pool sizes their
// teams; only their order of magnitude matters.  The times on one thread
// were fitted to the jobs with warm caches (bw 8 ... 256, within a factor
// 1.5 except at lengths FFTW plans less well), the times of moving data to
// the jobs on teams of 1, 2, 3 and 8 threads, on the machine the pool's
// start costs were measured on.  The longitude DFTs write (forward) or read
// (inverse) the Fourier grid by columns, a cache line in every row, each
// line one that another member's cache holds: 1.5 ns a byte.  The Legendre
// steps take it by rows, and the tables, and move their data at 0.2 ns a
// byte.  Only data that one thread would keep in the cache of its core
// moves at that cost; the rest comes from the shared cache or from memory
// whatever the team.  The step on the fly was fitted likewise (bw 64 ... 1024,
// AVX-512 ring sums): per order and per ring pair, degree and the
// vectors' sums plus the two operations of the recurrence.
constexpr double kNsPerDftRow = 50;
constexpr double kNsPerDftPoint = 0.43;       // per point of a row, per log2 of its length
constexpr double kRealDftShare = 0.6;         // a real row DFT against a complex one
constexpr double kNsPerOrder = 330;
constexpr double kNsPerCosinePoint = 0.23;    // per point and vector, per log2 of the length
constexpr double kNsPerDotEntry = 0.32;       // per cosine-series table entry and vector
constexpr double kNsPerNaiveEntry = 0.6;      // per sampled-table entry and vector
constexpr double kNsPerCosineTableEntry = 7;  // made by the recurrence
constexpr double kNsPerSampledTableEntry = 25;
constexpr double kNsPerRingTerm = 0.06;       // per ring pair, degree and vector (plus 2), on the fly
constexpr double kNsPerSampledTerm = 0.05;    // per sampled-table value and vector (bw 32 ... 256)
constexpr double kNsPerSampledValue = 5;      // made by the recurrence in long double
constexpr double kNsPerRecurrenceConstant = 20;  // per degree and order, in long double
constexpr double kNsPerWeightTerm = 9;           // a sine and a product (17 ms at bw 1024)
constexpr double kNsPerDftByte = 1.5;         // of the Fourier grid moved between cores
constexpr double kNsPerLegendreByte = 0.2;    // of the Fourier grid and the tables
constexpr double kCoreCacheBytes = 1 << 20;   // the cache of one core (L2)

double log2_of(int n) { return std::log2(static_cast<double>(n)); }

// Bytes of the Fourier grid that a transform fills: 2bw rows of 2bw complex
// values, bw rows for real samples.
double fourier_bytes(int bw, bool complex)
{
    const double n = 2.0 * bw;
    return (complex ? n : bw) * n * 2 * sizeof(double);
}

// The time of moving `bytes` between cores at `nsPerByte`, as far as they
// fit the cache of a core.
double moving_ns(double bytes, double nsPerByte)
{
    return nsPerByte * std::min(bytes, kCoreCacheBytes);
}

}  // namespace

JobCost dft_step(int bw, bool complex, int fields)
{
    const int n = 2 * bw;
    return {fields * n *
                (kNsPerDftRow + kNsPerDftPoint * n * log2_of(n) * (complex ? 1.0 : kRealDftShare)),
            moving_ns(fields * fourier_bytes(bw, complex), kNsPerDftByte)};
}

JobCost legendre_step(int bw, int cutoff, bool complex, int fields)
{
    const int vectors = (complex ? 4 : 2) * fields;
    const int n = 2 * bw;
    const double cosineEntries = Reduced_SpharmonicTableSize(bw, cutoff);
    const double sampledEntries = static_cast<double>(Reduced_Naive_TableSize(bw, cutoff));
    return {kNsPerOrder * bw + vectors * (kNsPerCosinePoint * cutoff * n * log2_of(n) / 2 +
                                          kNsPerDotEntry * cosineEntries +
                                          kNsPerNaiveEntry * sampledEntries),
            moving_ns(fields * fourier_bytes(bw, complex) +
                          (cosineEntries + sampledEntries) * sizeof(double),
                      kNsPerLegendreByte)};
}

JobCost on_the_fly_step(int bw, bool complex, int fields)
{
    const int vectors = (complex ? 4 : 2) * fields;
    const double terms = static_cast<double>(bw) * bw * (bw + 1) / 2;
    return {kNsPerOrder * bw + (vectors + 2) * kNsPerRingTerm * terms,
            moving_ns(fields * fourier_bytes(bw, complex), kNsPerLegendreByte)};
}

JobCost sampled_step(int bw, bool complex, int fields)
{
    const int vectors = (complex ? 4 : 2) * fields;
    const double terms = static_cast<double>(bw) * bw * (bw + 1) / 2;
    return {kNsPerOrder * bw + vectors * kNsPerSampledTerm * terms,
            moving_ns(fields * fourier_bytes(bw, complex) + terms * sizeof(double),
                      kNsPerLegendreByte)};
}

int transform_team(const ThreadPool &pool, int bw, int cutoff, bool complex, LegendreStep step,
                   int fields)
{
    const JobCost dfts = dft_step(bw, complex, fields);
    const JobCost orders = step == LegendreStep::tables ? legendre_step(bw, cutoff, complex, fields)
                           : step == LegendreStep::sampled ? sampled_step(bw, complex, fields)
                                                           : on_the_fly_step(bw, complex, fields);
    return pool.team_size(bw, {dfts.compute + orders.compute, dfts.moving + orders.moving});
}

JobCost making_tables(int bw, int cutoff)
{
    return {kNsPerCosineTableEntry * Reduced_SpharmonicTableSize(bw, cutoff) +
                kNsPerSampledTableEntry * static_cast<double>(Reduced_Naive_TableSize(bw, cutoff)),
            0};
}

JobCost making_sampled_tables(int bw)
{
    return {kNsPerSampledValue * bw * bw * (bw + 1.0) / 2, 0};
}

JobCost making_recurrences(int bw)
{
    return {kNsPerRecurrenceConstant * bw * (bw + 1.0) / 2, 0};
}

JobCost making_weights(int bw)
{
    return {kNsPerWeightTerm * 2.0 * bw * bw, 0};
}

}  // namespace sphercoef::detail
