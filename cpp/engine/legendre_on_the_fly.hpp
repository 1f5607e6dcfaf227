// The Legendre step on the fly, of both directions: per order, the
// functions P_l^m at the rings computed by their three-term recurrence in
// the degree while the sums over the rings (analysis) or over the degrees
// (synthesis) go (kernels/ring_sums.hpp), the two rings of a pair sharing
// one recurrence.  It holds no tables: what it keeps are the rings' cosines
// and log2 sines and P_m^m / sin^m of every order (O(bw) doubles) and, up to
// kHeldBandwidth, the recurrence factors and scales of every order
// (bw (bw + 1) doubles, 34 MB at bw 2048: made per order they would cost
// about 30 ns a degree, as much as the order's sums at bw 64); beyond, they
// are made per order as the transform goes, a few per cent of an order's
// work there.
//
// The constants are those of the functions themselves at the grid's exact
// colatitudes: the cosines and log2 sines of (2j+1) pi/(4bw) with the
// nearest long double to pi, the recurrence factors and scales and
// P_m^m / sin^m computed in long double and rounded once, P_0^0 the
// nearest double to 1/sqrt(2).  The step serves every cutoff alike: it needs
// no sampled tables, so the cutoff changes nothing in its arithmetic.
//
// A NaN or an infinity in a vector's row (analysis) or block (synthesis)
// makes every value of its block or row non-finite, as in the other steps,
// though the sums leave out the rings by the poles in the lowest degrees of
// the high orders (kernels/ring_sums.hpp); the other vectors keep their bits.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_LEGENDRE_ON_THE_FLY_HPP
#define SPHERCOEF_CPP_ENGINE_LEGENDRE_ON_THE_FLY_HPP

#include <cstdint>

#include "engine/layout.hpp"
#include "support/raw_array.hpp"
#include "support/thread_pool.hpp"
#include "kernels/ring_sums.hpp"

namespace sphercoef::detail {

// The ring pairs of a grid and the recurrences of its orders, shared by the
// step's analysis and synthesis.
class RingRecurrences {
public:
    // Up to this bandwidth the factors and scales of every order are held,
    // made on the pool's threads.
    static constexpr int kHeldBandwidth = 2048;

    RingRecurrences(int bw, ThreadPool &pool);

    int bandwidth() const noexcept { return bw_; }
    // The ring pairs j < bw (northern rings), padded to kernels::kRingPadding.
    kernels::RingPoints rings() const noexcept;

    // The recurrence of order m (0 <= m < bw) with its factors and scales:
    // held ones, or made in `workspace` (workspace_doubles(bw)).
    kernels::RingRecurrence order(int m, double *workspace) const;

    // Doubles of the workspace of order().
    static std::int64_t workspace_doubles(int bw);

    // The bytes held: ring pairs, P_m^m / sin^m, factors and scales.
    std::size_t bytes() const noexcept;

private:
    int bw_;
    int rings_;           // ring pairs, padded
    RawArray points_;     // 3 rings_: x, then log2 sin hi, then lo
    RawArray pmm_;        // bw: P_m^m / sin^m
    RawArray held_;       // every order's factors, then its scales; or none
    std::int64_t heldDoubles_;
};

// The Legendre step on the fly of the forward transform.
class OnTheFlyAnalysis {
public:
    // Any cutoff 0 <= cutoff <= bw (reported by cutoff(); see above).
    OnTheFlyAnalysis(int bw, int cutoff, ThreadPool &pool);

    int cutoff() const noexcept { return cutoff_; }
    std::size_t bytes() const noexcept { return recurrences_.bytes(); }

    // Doubles of the workspace of analyse() for up to `fields` fields: the
    // recurrence's constants and the kernel's workspace.
    static std::int64_t workspace_doubles(int bw, int fields);

    // The coefficient blocks of the vectors of order m, order.block[v] =
    // order.sign[v] times the bw - m Legendre coefficients of Fourier row
    // order.row[v] (2bw values, left unchanged), with the quadrature weights
    // times the Fourier scale (the first 2bw of `weights`); the recurrence
    // runs once for the vectors of all of order.fields fields
    // (kernels/ring_sums.hpp).
    void analyse(int m, const OrderVectors<double> &order, const double *weights,
                 double *workspace) const;

private:
    int bw_;
    int cutoff_;
    RingRecurrences recurrences_;
};

// The Legendre step on the fly of the inverse transform.
class OnTheFlySynthesis {
public:
    // Any cutoff 0 <= cutoff <= bw, as OnTheFlyAnalysis.
    OnTheFlySynthesis(int bw, int cutoff, ThreadPool &pool);

    int cutoff() const noexcept { return cutoff_; }
    std::size_t bytes() const noexcept { return recurrences_.bytes(); }

    // Doubles of the workspace of synthesize() for up to `fields` fields:
    // four vectors of scaled coefficients (bw each, a cache line apart) a
    // field and the recurrence's constants.
    static std::int64_t workspace_doubles(int bw, int fields);

    // The Fourier rows of the vectors of order m, order.row[v] (2bw values)
    // = order.sign[v] / sqrt(2 pi) times the sum of the bw - m coefficients
    // of block order.block[v] with the functions of order m at the rings;
    // the recurrence runs once for the vectors of all of order.fields fields.
    void synthesize(int m, const OrderVectors<const double> &order, double *workspace) const;

private:
    int bw_;
    int cutoff_;
    RingRecurrences recurrences_;
};

}  // namespace sphercoef::detail

#endif
