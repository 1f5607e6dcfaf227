/*
 * Times a three-term recurrence and its coefficient sums over blocks of 16 ring pairs, with the
 * arithmetic chosen at compile time. time_per_value prepares factors and coefficients and repeats
 * run_once, which turns the runtime choices into template arguments through run_sum and
 * run_vectors, so the loops in run hold no branch on the kind. For each block, run fills a Block,
 * then at each degree adds the current values to Sums before recur moves them on. The totals flow
 * back as a checksum, whose use keeps the compiler from dropping the timed work.
 */
#include "cost.hpp"

#include <chrono>
#include <immintrin.h>
#include <cmath>
#include <cstdio>
#include <vector>

namespace accuracy {

namespace {

using V = __m256d;
constexpr int kVectors = 4;  // a block of ring pairs: four AVX2 vectors of four pairs
constexpr int kLanes = 4 * kVectors;

V fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
// When c is the rounded product of a and b, this yields that product's rounding error exactly,
// barring underflow, because a fused operation rounds only once.
V fms(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
V mul(V a, V b) { return _mm256_mul_pd(a, b); }
V add(V a, V b) { return _mm256_add_pd(a, b); }
V sub(V a, V b) { return _mm256_sub_pd(a, b); }

// The state of a block: per vector of pairs x, its rest, d = 1 - x, and the
// recurrence's last two values (with their second doubles).
struct Block {
    V x[kVectors], xLo[kVectors], d[kVectors], q[kVectors], qLo[kVectors], qOld[kVectors], qOldLo[kVectors];
};

// One degree of the recurrence of kind R at every pair of the block.
template <Recurrence R>
inline void recur(Block &b, double factor, double factorLo)
{
    const V a = _mm256_set1_pd(factor), aLo = _mm256_set1_pd(factorLo);
    for (int k = 0; k < kVectors; ++k) {
        // Each kind computes factor * x * q - qOld; they differ in which rounding errors they
        // carry along.
        const V t = mul(a, b.x[k]);
        V next, nextLo = _mm256_setzero_pd();
        if constexpr (R == Recurrence::x_split) {
            // The inner terms gather what t misses of a * (x + xLo): the product's rounding error
            // plus a * xLo. The outer fma adds that, times q, to t * q - qOld.
            next = fma(fma(a, b.xLo[k], fms(a, b.x[k], t)), b.q[k], fms(t, b.q[k], b.qOld[k]));
        } else if constexpr (R == Recurrence::xa_split) {
            const V rest = fma(aLo, b.x[k], fma(a, b.xLo[k], fms(a, b.x[k], t)));
            next = fma(rest, b.q[k], fms(t, b.q[k], b.qOld[k]));
        } else if constexpr (R == Recurrence::x_rest) {
            next = fma(mul(a, b.xLo[k]), b.q[k], fms(t, b.q[k], b.qOld[k]));
        } else if constexpr (R == Recurrence::d_form) {
            // With x = 1 - d, a * x * q becomes a * q - a * d * q, and fnmsub supplies -(a * d) *
            // q - qOld. Near the pole d is tiny and keeps digits that x, close to 1, has rounded
            // away.
            next = fma(a, b.q[k], _mm256_fnmsub_pd(mul(a, b.d[k]), b.q[k], b.qOld[k]));
        } else if constexpr (R == Recurrence::double_double) {
            const V tLo = add(fms(a, b.x[k], t), fma(a, b.xLo[k], mul(aLo, b.x[k])));
            const V ph = mul(t, b.q[k]);
            const V pl = add(fms(t, b.q[k], ph), fma(t, b.qLo[k], mul(tLo, b.q[k])));
            // Two-sum of ph and -qOld: bb is the part of -qOld that reached s, and e collects what
            // the subtraction rounded away plus the low parts. The operations must run as written,
            // since reassociation could cancel the error to zero.
            const V s = sub(ph, b.qOld[k]), bb = sub(s, ph);
            const V e = add(add(sub(ph, sub(s, bb)), sub(_mm256_setzero_pd(), add(b.qOld[k], bb))),
                            sub(pl, b.qOldLo[k]));
            // Renormalises the pair: nextLo keeps what s + e drops, exactly so while s is at least
            // as large as e in magnitude.
            next = add(s, e);
            nextLo = sub(e, sub(next, s));
        } else {
            next = fms(t, b.q[k], b.qOld[k]);
        }
        // The old values must be saved before q and qLo are overwritten.
        b.qOld[k] = b.q[k];
        b.qOldLo[k] = b.qLo[k];
        b.q[k] = next;
        b.qLo[k] = nextLo;
    }
}

// The sums of NV vectors at the block, kind S.
template <Sum S, int NV>
struct Sums {
    V sum[NV][kVectors], rest[NV][kVectors], block[NV][kVectors];

    Sums()
    {
        for (int v = 0; v < NV; ++v)
            for (int k = 0; k < kVectors; ++k) sum[v][k] = rest[v][k] = block[v][k] = _mm256_setzero_pd();
    }

    inline void add_degree(const double *coef, int stride, const V (&q)[kVectors], int degree)
    {
        for (int v = 0; v < NV; ++v) {
            const V c = _mm256_set1_pd(coef[v * stride]);
            for (int k = 0; k < kVectors; ++k) {
                if constexpr (S == Sum::compensated) {
                    const V p = mul(c, q[k]);
                    const V s = add(sum[v][k], p), bb = sub(s, sum[v][k]);
                    // Gathers the rounding errors of the addition and of the product. It reads the
                    // old sum, so sum may be replaced only afterwards.
                    rest[v][k] = add(rest[v][k], add(add(sub(sum[v][k], sub(s, bb)), sub(p, bb)), fms(c, q[k], p)));
                    sum[v][k] = s;
                } else if constexpr (S == Sum::blocks) {
                    block[v][k] = fma(c, q[k], block[v][k]);
                } else {
                    sum[v][k] = fma(c, q[k], sum[v][k]);
                }
            }
        }
        // Partial sums move into sum after degrees 15, 31 and so on. Degrees past the last full 16
        // stay in block until total() adds them: with 20 degrees, 16 to 19 wait there.
        if constexpr (S == Sum::blocks)
            if (degree % 16 == 15)
                for (int v = 0; v < NV; ++v)
                    for (int k = 0; k < kVectors; ++k) {
                        sum[v][k] = add(sum[v][k], block[v][k]);
                        block[v][k] = _mm256_setzero_pd();
                    }
    }
    double total() const
    {
        V t = _mm256_setzero_pd();
        // rest and block stay zero for the kinds that do not use them, so one formula serves all.
        for (int v = 0; v < NV; ++v)
            for (int k = 0; k < kVectors; ++k) t = add(t, add(sum[v][k], add(rest[v][k], block[v][k])));
        alignas(32) double lanes[4];
        _mm256_store_pd(lanes, t);
        return lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
};

template <Recurrence R, Sum S, int NV>
double run(int bw, const std::vector<double> &a, const std::vector<double> &aLo,
           const std::vector<double> &coef, int pairs)
{
    double checksum = 0;
    for (int first = 0; first < pairs; first += kLanes) {
        Block b;
        for (int k = 0; k < kVectors; ++k) {
            alignas(32) double x[4], d[4];
            for (int i = 0; i < 4; ++i) {
                // For bw 1024 the first angle is 0.5 * pi / 2048, about 0.00077, and the last of
                // 1024 pairs lies just under pi / 2.
                const double theta = (first + 4 * k + i + 0.5) * 3.14159265358979 / (2 * bw);
                x[i] = std::cos(theta);
                // Equals 1 - cos(theta) without the cancellation of subtracting a cosine near 1.
                d[i] = 2 * std::sin(theta / 2) * std::sin(theta / 2);
            }
            b.x[k] = _mm256_load_pd(x);
            b.d[k] = _mm256_load_pd(d);
            // Nonzero, yet less than half a unit in the last place of x, so x + xLo still rounds
            // to x.
            b.xLo[k] = mul(b.x[k], _mm256_set1_pd(1e-17));
            b.q[k] = _mm256_set1_pd(0.7071);
            b.qLo[k] = b.qOld[k] = b.qOldLo[k] = _mm256_setzero_pd();
        }
        Sums<S, NV> sums;
        for (int i = 0; i < bw; ++i) {
            // Vector v's coefficient of degree i lies at v * bw + i. The sum comes first because q
            // holds degree i until recur uses a[i] to make degree i + 1.
            sums.add_degree(coef.data() + i, bw, b.q, i);
            recur<R>(b, a[i], aLo[i]);
        }
        checksum += sums.total();
    }
    return checksum;
}

template <Recurrence R, Sum S>
double run_vectors(int vectors, int bw, const std::vector<double> &a, const std::vector<double> &aLo,
                   const std::vector<double> &coef, int pairs)
{
    // Any count other than 2 runs with four vectors.
    return vectors == 2 ? run<R, S, 2>(bw, a, aLo, coef, pairs) : run<R, S, 4>(bw, a, aLo, coef, pairs);
}

template <Recurrence R>
double run_sum(Sum sum, int vectors, int bw, const std::vector<double> &a, const std::vector<double> &aLo,
               const std::vector<double> &coef, int pairs)
{
    switch (sum) {
    case Sum::blocks: return run_vectors<R, Sum::blocks>(vectors, bw, a, aLo, coef, pairs);
    case Sum::compensated: return run_vectors<R, Sum::compensated>(vectors, bw, a, aLo, coef, pairs);
    default: return run_vectors<R, Sum::plain>(vectors, bw, a, aLo, coef, pairs);
    }
}

double run_once(Recurrence recurrence, Sum sum, int vectors, int bw, const std::vector<double> &a,
                const std::vector<double> &aLo, const std::vector<double> &coef, int pairs)
{
    using R = Recurrence;
    switch (recurrence) {
    case R::x_split: return run_sum<R::x_split>(sum, vectors, bw, a, aLo, coef, pairs);
    case R::xa_split: return run_sum<R::xa_split>(sum, vectors, bw, a, aLo, coef, pairs);
    case R::x_rest: return run_sum<R::x_rest>(sum, vectors, bw, a, aLo, coef, pairs);
    case R::d_form: return run_sum<R::d_form>(sum, vectors, bw, a, aLo, coef, pairs);
    case R::double_double: return run_sum<R::double_double>(sum, vectors, bw, a, aLo, coef, pairs);
    // A kind without a case above, such as long_double, is timed as plain.
    default: return run_sum<R::plain>(sum, vectors, bw, a, aLo, coef, pairs);
    }
}

}  // namespace

double time_per_value(int bw, Recurrence recurrence, Sum sum, int vectors)
{
    // Only whole blocks are run: bw 100 gives 96 pairs.
    const int pairs = bw / kLanes * kLanes;
    // Factors of order 0 and small coefficients: the values stay of order one.
    std::vector<double> a(bw), aLo(bw, 1e-17), coef(static_cast<std::size_t>(bw) * 4, 0.5);
    for (int l = 0; l < bw; ++l) a[l] = std::sqrt((4.0 * (l + 1) * (l + 1) - 1) / ((l + 1.0) * (l + 1.0)));
    double best = 1e30, checksum = 0;
    for (int round = 0; round < 5; ++round) {
        const auto begin = std::chrono::steady_clock::now();
        int repeats = 0;
        do {
            checksum += run_once(recurrence, sum, vectors, bw, a, aLo, coef, pairs);
            ++repeats;
        } while (std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(100));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // The fastest round counts, as interruptions only add time. The divisor leaves out the
        // vector count, so four vectors cost more per value than two.
        best = std::min(best, s * 1e9 / (static_cast<double>(repeats) * pairs * bw));
    }
    if (!std::isfinite(checksum)) std::puts("(non-finite checksum)");
    return best;
}

}  // namespace accuracy
