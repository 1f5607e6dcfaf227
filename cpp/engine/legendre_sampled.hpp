// The table step's form for small bandwidths, of both directions: per order,
// the functions P_l^m at the ring pairs held in a sampled table, made once
// with the engine, and the sums over the ring pairs (analysis) or over the
// degrees (synthesis) read from it (kernels/sampled_sums.hpp): the sums of
// the step on the fly without its recurrence, and no cosine transforms.
// The table holds about bw^3 / 2 doubles (8.5 MB at bw 128, 67 MB at 256),
// so the form pays only where it stays small: `automatic` takes it there,
// within the memory budget (options.cpp); `tables` asked for runs the
// cosine-series tables.
//
// The values are those of the functions at the grid's exact colatitudes:
// the cosines and sines of (2j+1) pi/(4bw) with the nearest long double to
// pi, P_m^m = (-1)^m sqrt(1/2) prod_{k<=m} sqrt((2k+1)/(2k)) sin^m and the
// three-term recurrence in the degree, all in long double (whose range holds
// P_m^m at every ring up to bw 1400, tables of 11 GB a direction), each
// value rounded once to double: the sums carry no recurrence error (the
// inverse transform's results lie some 4e-16 of the largest value from the
// exact ones at bw 16-256, against 2e-14 at bw 64 and 2e-13 at 256 on the
// fly, 1.5e-15 and 8e-15 with the cosine-series tables).  As the step on the fly, the
// form serves every cutoff alike.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_LEGENDRE_SAMPLED_HPP
#define SPHERCOEF_CPP_ENGINE_LEGENDRE_SAMPLED_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/layout.hpp"
#include "support/raw_array.hpp"
#include "support/thread_pool.hpp"
#include "kernels/sampled_sums.hpp"

namespace sphercoef::detail {

// The sampled tables of every order of a grid, in the form of the analysis
// or of the synthesis (kernels/sampled_sums.hpp).
class SampledTables {
public:
    // Made on the pool's threads, bw >= 1.
    SampledTables(int bw, bool analysis, ThreadPool &pool);

    // The table of order m, 0 <= m < bw.
    kernels::SampledOrder order(int m) const noexcept;

    // The bytes of the tables of bandwidth bw in either form.
    static std::size_t bytes(int bw, bool analysis);

private:
    // The cosines of the northern rings and P_m^m there, (m, j) at m bw + j.
    struct RingStarts {
        std::vector<long double> x;    // bw
        std::vector<long double> pmm;  // bw^2
    };
    static RingStarts ring_starts(int bw);
    void make_order(int m, const RingStarts &starts);

    int bw_;
    bool analysis_;
    std::vector<std::int64_t> offset_;  // bw + 1: where each order's table begins
    RawArray table_;
};

// The sampled form of the table step of the forward transform.
class SampledAnalysis {
public:
    // Any cutoff 0 <= cutoff <= bw (reported by cutoff(); see above).
    SampledAnalysis(int bw, int cutoff, ThreadPool &pool);

    int cutoff() const noexcept { return cutoff_; }
    std::size_t bytes() const noexcept { return SampledTables::bytes(bw_, true); }

    // Doubles of the workspace of analyse(), whatever the fields: the
    // combinations of one field's vectors.
    static std::int64_t workspace_doubles(int bw, int fields);

    // As OnTheFlyAnalysis::analyse: order.block[v] = order.sign[v] times the
    // bw - m Legendre coefficients of Fourier row order.row[v], with the
    // quadrature weights times the Fourier scale (the first 2bw of `weights`);
    // the fields one after another, each as in a call of one field.
    void analyse(int m, const OrderVectors<double> &order, const double *weights,
                 double *workspace) const;

private:
    int bw_;
    int cutoff_;
    SampledTables tables_;
};

// The sampled form of the table step of the inverse transform.
class SampledSynthesis {
public:
    // Any cutoff 0 <= cutoff <= bw, as SampledAnalysis.
    SampledSynthesis(int bw, int cutoff, ThreadPool &pool);

    int cutoff() const noexcept { return cutoff_; }
    std::size_t bytes() const noexcept { return SampledTables::bytes(bw_, false); }

    // Doubles of the workspace of synthesize(): none.
    static std::int64_t workspace_doubles(int, int) { return 0; }

    // As OnTheFlySynthesis::synthesize: order.row[v] (2bw values) =
    // order.sign[v] / sqrt(2 pi) times the sum of the bw - m coefficients of
    // block order.block[v] with the functions of order m at the rings; the
    // fields one after another, each as in a call of one field.
    void synthesize(int m, const OrderVectors<const double> &order, double *workspace) const;

private:
    int bw_;
    int cutoff_;
    SampledTables tables_;
};

}  // namespace sphercoef::detail

#endif
