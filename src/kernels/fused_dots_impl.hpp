// The row loops of fused_dots and fused_axpys, written once over a SIMD
// trait S:
//   S::V, S::W (lanes), S::unroll (vectors of a row in flight), zero(),
//   set1(x) (x in every lane), load(p), load_first(p, n) (n < W lanes, the
//   rest zero, nothing read past p + n), store(p, v), store_first(p, n, v)
//   (the first n < W lanes, nothing written past p + n), fma(a, b, c) = a*b + c,
//   add, sum (of the lanes), prefetch(p).
// Included only by the per-instruction-set sources, each with its own S;
// everything here has internal linkage so that code built for one
// instruction set is never linked into another's callers.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_KERNELS_FUSED_DOTS_IMPL_HPP
#define SPHERCOEF_KERNELS_FUSED_DOTS_IMPL_HPP

#include <cstdint>

#include "cospmls.h"
#include "kernels/fused_dots.hpp"

namespace sphercoef::kernels {
namespace {

// The entries of one table row and where its partners start in the split
// vectors.
struct RowShape {
    int length;
    int parity;
    int offset;
};

RowShape row_shape(const DotsJob &job, int r)
{
    if (!job.transposed) return {RowSize(job.m, job.m + r), r % 2, 0};
    const int p = job.m % 2;
    const int lowest = r <= job.m ? r % 2 : r - job.m + p;
    return {Transpose_RowSize(r, job.m, job.bw), lowest % 2, lowest / 2};
}

// The table is read once, from memory: it is prefetched 8 KiB ahead, one
// cache line (8 doubles) at a time.
constexpr int kDoublesPerLine = 8;
constexpr int kPrefetchAhead = 1024;

// Elements of t before the first address aligned to W doubles, at most n.
template <int W>
int lanes_to_alignment(const double *t, int n)
{
    const auto element = reinterpret_cast<std::uintptr_t>(t) / sizeof(double);
    const int lanes = static_cast<int>((W - element % W) % W);
    return lanes < n ? lanes : n;
}

// sums[v] = sum_{k<n} t[k] * d[v][k], each entry of t loaded once.
template <class S, int NV>
void fused_row(const double *t, int n, const double *const (&d)[NV], double (&sums)[NV])
{
    using V = typename S::V;
    constexpr int W = S::W;
    constexpr int U = S::unroll;
    V acc[NV][U];
    for (int v = 0; v < NV; ++v)
        for (int u = 0; u < U; ++u) acc[v][u] = S::zero();
    // A short first chunk aligns the table reads to the vector width: from
    // memory, aligned wide loads stream faster.
    int k = lanes_to_alignment<W>(t, n);
    if (k > 0) {
        const V t0 = S::load_first(t, k);
        for (int v = 0; v < NV; ++v) acc[v][0] = S::fma(t0, S::load_first(d[v], k), acc[v][0]);
    }
    for (; k + U * W <= n; k += U * W) {
        for (int line = 0; line < U * W; line += kDoublesPerLine)
            S::prefetch(t + k + kPrefetchAhead + line);
        for (int u = 0; u < U; ++u) {
            const V tu = S::load(t + k + u * W);
            for (int v = 0; v < NV; ++v)
                acc[v][u] = S::fma(tu, S::load(d[v] + k + u * W), acc[v][u]);
        }
    }
    for (; k + W <= n; k += W) {
        const V t0 = S::load(t + k);
        for (int v = 0; v < NV; ++v) acc[v][0] = S::fma(t0, S::load(d[v] + k), acc[v][0]);
    }
    if (k < n) {
        const V t0 = S::load_first(t + k, n - k);
        for (int v = 0; v < NV; ++v)
            acc[v][U - 1] = S::fma(t0, S::load_first(d[v] + k, n - k), acc[v][U - 1]);
    }
    for (int v = 0; v < NV; ++v) {
        V total = acc[v][0];
        for (int u = 1; u < U; ++u) total = S::add(total, acc[v][u]);
        sums[v] = S::sum(total);
    }
}

template <class S, int NV>
void fused_rows(const DotsJob &job)
{
    const double *t = job.table;
    const int rows = dots_rows(job);
    for (int r = 0; r < rows; ++r) {
        const RowShape shape = row_shape(job, r);
        const double *const *split = shape.parity == 0 ? job.even : job.odd;
        const double *d[NV];
        for (int v = 0; v < NV; ++v) d[v] = split[v] + shape.offset;
        double sums[NV];
        fused_row<S, NV>(t, shape.length, d, sums);
        for (int v = 0; v < NV; ++v) job.out[v][r] = sums[v];
        t += shape.length;
    }
}

template <class S>
void run_fused_dots(const DotsJob &job)
{
    if (job.nvec == 4)
        fused_rows<S, 4>(job);
    else
        fused_rows<S, 2>(job);
}

// The first `lanes` values at p (all W when lanes >= W, none when lanes <= 0;
// the rest zero), and their store.
template <class S>
typename S::V load_lanes(const double *p, int lanes)
{
    if (lanes >= S::W) return S::load(p);
    return lanes > 0 ? S::load_first(p, lanes) : S::zero();
}

template <class S>
void store_lanes(double *p, int lanes, typename S::V v)
{
    if (lanes >= S::W)
        S::store(p, v);
    else if (lanes > 0)
        S::store_first(p, lanes, v);
}

// The rows of a pass are read side by side, R streams at once, and each is
// prefetched further ahead than fused_row's single stream: 64 KiB (measured
// best of 8 to 128 KiB at bw 256 and 512).
constexpr int kAxpyPrefetchAhead = 8 * kPrefetchAhead;

// acc[v][k..k+U*W) += c[v][2r] rows[r][k..k+U*W) over r < R, the rows
// `lanes` long from k on (lanes >= U*W: whole vectors, no checks); the
// accumulators stay in registers while the R rows pass, and the rows are
// prefetched kAxpyPrefetchAhead doubles ahead.
template <class S, int NV, int R, bool whole>
void add_chunk(const double *const (&rows)[R], int shortest, int k, const double *const (&c)[NV],
               double *const (&acc)[NV])
{
    using V = typename S::V;
    constexpr int W = S::W;
    constexpr int U = S::unroll;
    const int longest = shortest + R - 1;
    V a[NV][U];
    for (int v = 0; v < NV; ++v)
        for (int u = 0; u < U; ++u)
            a[v][u] = whole ? S::load(acc[v] + k + u * W)
                            : load_lanes<S>(acc[v] + k + u * W, longest - k - u * W);
    for (int r = 0; r < R; ++r) {
        const int length = shortest + r;
        if (!whole && length <= k) continue;
        V t[U];
        for (int u = 0; u < U; ++u) {
            if (whole) {
                if (u * W % kDoublesPerLine == 0)
                    S::prefetch(rows[r] + k + kAxpyPrefetchAhead + u * W);
                t[u] = S::load(rows[r] + k + u * W);
            } else {
                t[u] = load_lanes<S>(rows[r] + k + u * W, length - k - u * W);
            }
        }
        for (int v = 0; v < NV; ++v) {
            const V cv = S::set1(c[v][2 * r]);
            for (int u = 0; u < U; ++u) a[v][u] = S::fma(t[u], cv, a[v][u]);
        }
    }
    for (int v = 0; v < NV; ++v)
        for (int u = 0; u < U; ++u) {
            if (whole)
                S::store(acc[v] + k + u * W, a[v][u]);
            else
                store_lanes<S>(acc[v] + k + u * W, longest - k - u * W, a[v][u]);
        }
}

// Adds R rows of one parity to acc: row r, of length shortest + r, times
// coefficient c[v][2r]: acc[v][k] += c[v][2r] rows[r][k].  Whole chunks
// while every row fills them, then the chunks where rows end.
template <class S, int NV, int R>
void add_rows(const double *const (&rowsAt)[R], int shortest, const double *const (&cAt)[NV],
              double *const (&accAt)[NV])
{
    constexpr int chunk = S::unroll * S::W;
    // Local copies, which the stores through acc cannot change: the
    // pointers stay in registers.
    const double *rows[R];
    const double *c[NV];
    double *acc[NV];
    for (int r = 0; r < R; ++r) rows[r] = rowsAt[r];
    for (int v = 0; v < NV; ++v) {
        c[v] = cAt[v];
        acc[v] = accAt[v];
    }
    int k = 0;
    for (; k + chunk <= shortest; k += chunk) add_chunk<S, NV, R, true>(rows, shortest, k, c, acc);
    for (; k < shortest + R - 1; k += chunk) add_chunk<S, NV, R, false>(rows, shortest, k, c, acc);
}

// The length of the row of degree l in the table of order m, RowSize(m, l).
inline int row_length(int m, int l) { return (l - m % 2) / 2 + 1; }

// Rows of one parity that one pass adds.
constexpr int kRowsPerPass = 8;

// fused_axpys: windows of 2R consecutive degrees, their R rows of each
// parity a pass; the last degrees one at a time.
template <class S, int NV>
void fused_axpy_rows(const AxpysJob &job)
{
    constexpr int R = kRowsPerPass;
    const int m = job.m;
    const int cosines = axpys_cosines(job);
    for (int v = 0; v < NV; ++v) {
        for (int j = 0; 2 * j < cosines; ++j) job.even[v][j] = 0;
        for (int j = 0; 2 * j + 1 < cosines; ++j) job.odd[v][j] = 0;
    }
    double *evenAcc[NV];
    double *oddAcc[NV];
    for (int v = 0; v < NV; ++v) {
        evenAcc[v] = job.even[v];
        oddAcc[v] = job.odd[v];
    }
    const double *t = job.table;
    int l = m;
    for (; l + 2 * R <= job.bw; l += 2 * R) {
        const double *even[R];
        const double *odd[R];
        for (int r = 0; r < R; ++r) {
            even[r] = t;
            t += row_length(m, l + 2 * r);
            odd[r] = t;
            t += row_length(m, l + 2 * r + 1);
        }
        const double *c[NV];
        for (int v = 0; v < NV; ++v) c[v] = job.in[v] + (l - m);
        add_rows<S, NV, R>(even, row_length(m, l), c, evenAcc);
        for (int v = 0; v < NV; ++v) ++c[v];
        add_rows<S, NV, R>(odd, row_length(m, l + 1), c, oddAcc);
    }
    for (; l < job.bw; ++l) {
        const double *row[1] = {t};
        const double *c[NV];
        for (int v = 0; v < NV; ++v) c[v] = job.in[v] + (l - m);
        add_rows<S, NV, 1>(row, row_length(m, l), c, (l - m) % 2 == 0 ? evenAcc : oddAcc);
        t += row_length(m, l);
    }
}

template <class S>
void run_fused_axpys(const AxpysJob &job)
{
    if (job.nvec == 4)
        fused_axpy_rows<S, 4>(job);
    else
        fused_axpy_rows<S, 2>(job);
}

}  // namespace
}  // namespace sphercoef::kernels

#endif
