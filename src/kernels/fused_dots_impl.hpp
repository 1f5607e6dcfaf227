// The row loops of fused_dots and fused_axpys, written once over a SIMD
// trait S with
//   for both: S::V, S::W (lanes), zero(), load(p), fma(a, b, c) = a*b + c;
//   for the dots: S::rows (table rows of one pass, even; a trait that only
//   runs passes of one row, run_fused_dots<S, 1>, needs none), S::group
//   (vectors of a pass), sum (of the lanes), prefetch_to_l2(p),
//   in_register(v) (v, kept in a register rather than reloaded at each
//   use), and masks M of the first lanes: mask_first(n) (the first n lanes,
//   none for n <= 0, all for n >= W) and load_masked(p, m) (zero outside m,
//   nothing read there);
//   for the axpys: S::unroll (vectors of an axpy row in flight),
//   S::axpy_rows (rows of one parity a pass adds, each chunk of the
//   coefficients loaded and stored once a pass), set1(x) (x in every lane),
//   load_first(p, n) (n < W lanes, the rest zero, nothing read past p + n),
//   store(p, v), store_first(p, n, v) (the first n < W lanes, nothing
//   written past p + n), prefetch(p) (into L1).
// Included only by the per-instruction-set sources, each with its own S;
// everything here has internal linkage so that code built for one
// instruction set is never linked into another's callers.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_KERNELS_FUSED_DOTS_IMPL_HPP
#define SPHERCOEF_KERNELS_FUSED_DOTS_IMPL_HPP

#include "cospmls.h"
#include "kernels/fused_dots.hpp"

namespace sphercoef::kernels {
namespace {

// The length of the row of degree l in the table of order m, RowSize(m, l).
inline int row_length(int m, int l) { return (l - m % 2) / 2 + 1; }

// The entries of one table row and where its partners start in the split
// vectors.
struct RowShape {
    int length;
    int parity;
    int offset;
};

RowShape row_shape(const DotsJob &job, int r)
{
    if (!job.transposed) return {row_length(job.m, job.m + r), r % 2, 0};
    const int p = job.m % 2;
    const int lowest = r <= job.m ? r % 2 : r - job.m + p;
    return {Transpose_RowSize(r, job.m, job.bw), lowest % 2, lowest / 2};
}

// The table is read once, from memory, and prefetched 8 KiB ahead (past
// the end of the rows being read), one cache line (8 doubles) at a time.
constexpr int kDoublesPerLine = 8;
constexpr int kPrefetchAhead = 1024;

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

// The rows of one pass of the dots and the vectors they meet: row r (of
// length[r] entries) pairs entry k with d[r][g][k] for the G vectors g of a
// group.  Rows r and r + Share meet the same entries (d[r + Share] = d[r]),
// so one load of a vector's entries serves R / Share rows.
template <int G, int R>
struct DotsPass {
    const double *rows[R];
    int length[R];
    const double *d[R][G];
    bool prefetch;  // whether this pass prefetches the table (the first group's does)
};

// acc[g][r] += rows[r][k..k+W) * d[r][g][k..k+W): one whole chunk of every
// row of the pass.  (Inlined: its accumulators must stay in registers.)
template <class S, int G, int R, int Share>
[[gnu::always_inline]] inline void dots_chunk(const DotsPass<G, R> &p, int k,
                                              typename S::V (&acc)[G][R])
{
    using V = typename S::V;
    V t[R];
    for (int r = 0; r < R; ++r) t[r] = S::in_register(S::load(p.rows[r] + k));
    for (int g = 0; g < G; ++g)
        for (int j = 0; j < Share; ++j) {
            const V x = S::in_register(S::load(p.d[j][g] + k));
            for (int r = j; r < R; r += Share) acc[g][r] = S::fma(t[r], x, acc[g][r]);
        }
}

// acc[g][r] += rows[r][k..k+W) * d[r][g][k..k+W) in the lanes where row r
// has entries, zero added in the others; nothing read past a row's or a
// vector's end.  Which chunks a row takes depends on the rows of its pass
// only, never on the vectors.
template <class S, int G, int R>
[[gnu::always_inline]] inline void dots_chunk_where_rows_end(const DotsPass<G, R> &p, int k,
                                                             typename S::V (&acc)[G][R])
{
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) {
        const typename S::M lanes = S::mask_first(p.length[r] - k);
        const typename S::V t = S::load_masked(p.rows[r] + k, lanes);
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g)
            acc[g][r] = S::fma(t, S::load_masked(p.d[r][g] + k, lanes), acc[g][r]);
    }
}

// sums[g][r] = sum_k rows[r][k] * d[r][g][k] over k < length[r].  Each
// (row, vector) pair has one accumulator whose lane j takes the products of
// k = j mod W in increasing k, and its lanes are summed by S::sum: every sum
// is the same to the bit whichever rows and vectors share the pass.
template <class S, int G, int R, int Share>
void dots_pass(const DotsPass<G, R> &p, double (&sums)[G][R])
{
    using V = typename S::V;
    constexpr int W = S::W;
    constexpr int line = W > kDoublesPerLine ? W : kDoublesPerLine;
    V acc[G][R];
    for (int g = 0; g < G; ++g)
        for (int r = 0; r < R; ++r) acc[g][r] = S::zero();
    int shortest = p.length[0];
    int longest = p.length[0];
    for (int r = 1; r < R; ++r) {
        shortest = p.length[r] < shortest ? p.length[r] : shortest;
        longest = p.length[r] > longest ? p.length[r] : longest;
    }
    int k = 0;
    // While the pass reads a line of each row, the R lines that follow
    // kPrefetchAhead doubles past its end are prefetched, in table order.
    const double *ahead = p.rows[R - 1] + p.length[R - 1] + kPrefetchAhead;
    for (; k + line <= shortest; k += line) {
        if (p.prefetch)
            for (int r = 0; r < R * line; r += kDoublesPerLine) S::prefetch_to_l2(ahead + r);
        ahead += R * line;
        for (int c = 0; c < line; c += W) dots_chunk<S, G, R, Share>(p, k + c, acc);
    }
    for (; k + W <= shortest; k += W) dots_chunk<S, G, R, Share>(p, k, acc);
    // Where the rows end (a chunk or two: the rows of a pass differ in
    // length by a few entries).
    for (; k < longest; k += W) dots_chunk_where_rows_end<S, G, R>(p, k, acc);
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g)
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) sums[g][r] = S::sum(acc[g][r]);
}

// The R consecutive rows from `first` of the job's table, whose entries
// start at `start`, for the vectors v0 .. v0+G-1: their dots into job.out.
template <class S, int G, int R, int Share>
void dots_rows_for_group(const DotsJob &job, int first, const double *start, int v0)
{
    DotsPass<G, R> p;
    for (int r = 0; r < R; ++r) {
        const RowShape shape = row_shape(job, first + r);
        const double *const *split = shape.parity == 0 ? job.even : job.odd;
        p.rows[r] = start;
        p.length[r] = shape.length;
        start += shape.length;
        for (int g = 0; g < G; ++g) p.d[r][g] = split[v0 + g] + shape.offset;
    }
    p.prefetch = v0 == 0;
    double sums[G][R];
    dots_pass<S, G, R, Share>(p, sums);
    for (int g = 0; g < G; ++g)
        for (int r = 0; r < R; ++r) job.out[v0 + g][first + r] = sums[g][r];
}

// The same rows for every vector of the job, S::group vectors at a time
// while the rows stay in cache, the last two vectors as a pair.
template <class S, int R, int Share>
void dots_rows_for_all(const DotsJob &job, int first, const double *start)
{
    constexpr int G = S::group;
    int v0 = 0;
    for (; v0 + G <= job.nvec; v0 += G) dots_rows_for_group<S, G, R, Share>(job, first, start, v0);
    for (; v0 < job.nvec; v0 += 2) dots_rows_for_group<S, 2, R, Share>(job, first, start, v0);
}

// R consecutive rows a pass (S::rows unless the caller asks for one),
// side by side in the table.  In the forward form rows of one parity meet
// the same vector entries, so with R even a vector's load serves every
// other row; in the transposed form each row has its own.  The last rows
// one at a time.  Whatever R, each (row, vector) sum is the same to the bit.
template <class S, int R = S::rows>
void run_fused_dots(const DotsJob &job)
{
    static_assert(R == 1 || R % 2 == 0, "a pass holds one row or rows of both parities");
    constexpr int forwardShare = R == 1 ? 1 : 2;
    const int rows = dots_rows(job);
    const double *t = job.table;
    int r = 0;
    for (; r + R <= rows; r += R) {
        if (job.transposed)
            dots_rows_for_all<S, R, R>(job, r, t);
        else
            dots_rows_for_all<S, R, forwardShare>(job, r, t);
        for (int i = 0; i < R; ++i) t += row_shape(job, r + i).length;
    }
    for (; r < rows; ++r) {
        dots_rows_for_all<S, 1, 1>(job, r, t);
        t += row_shape(job, r).length;
    }
}

// The rows of a pass are read side by side, R streams at once, and each is
// prefetched further ahead than the dots' rows: 64 KiB (measured
// best of 8 to 128 KiB at bw 256 and 512).
constexpr int kAxpyPrefetchAhead = 8 * kPrefetchAhead;

// acc[v][k..k+U*W) += c[v][2r] rows[r][k..k+U*W) over r < R, the rows
// `lanes` long from k on (lanes >= U*W: whole vectors, no checks); the
// accumulators stay in registers while the R rows pass, and the rows are
// prefetched kAxpyPrefetchAhead doubles ahead.  (Inlined: a call per chunk
// costs more than the chunk.)
template <class S, int NV, int R, bool whole>
[[gnu::always_inline]] inline void add_chunk(const double *const (&rows)[R], int shortest, int k,
                                             const double *const (&c)[NV],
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
// coefficient c[v][2r]: acc[v][k] += c[v][2r] rows[r][k] for the NV vectors.
// Whole chunks while every row fills them, then the chunks where rows end.
template <class S, int NV, int R>
void add_rows(const double *const (&rowsAt)[R], int shortest, const double *const *cAt,
              double *const *accAt)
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

// The same rows added for all nvec vectors, four at a time (the last two as
// a pair): the rows of a pass, read from memory by the first four, stay in
// cache for the others.
template <class S, int R>
void add_rows_to_all(const double *const (&rows)[R], int shortest, int nvec,
                     const double *const *c, double *const *acc)
{
    int v = 0;
    for (; v + kMaxVectors <= nvec; v += kMaxVectors)
        add_rows<S, kMaxVectors, R>(rows, shortest, c + v, acc + v);
    for (; v < nvec; v += 2) add_rows<S, 2, R>(rows, shortest, c + v, acc + v);
}

// fused_axpys: windows of 2R consecutive degrees, their R = S::axpy_rows
// rows of each parity a pass; the last degrees one at a time.  Each
// coefficient takes its rows in increasing degree whatever R is.
template <class S>
void run_fused_axpys(const AxpysJob &job)
{
    constexpr int R = S::axpy_rows;
    const int m = job.m;
    const int nvec = job.nvec;
    const int cosines = axpys_cosines(job);
    for (int v = 0; v < nvec; ++v) {
        for (int j = 0; 2 * j < cosines; ++j) job.even[v][j] = 0;
        for (int j = 0; 2 * j + 1 < cosines; ++j) job.odd[v][j] = 0;
    }
    const double *c[kMaxBatchVectors];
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
        for (int v = 0; v < nvec; ++v) c[v] = job.in[v] + (l - m);
        add_rows_to_all<S, R>(even, row_length(m, l), nvec, c, job.even);
        for (int v = 0; v < nvec; ++v) ++c[v];
        add_rows_to_all<S, R>(odd, row_length(m, l + 1), nvec, c, job.odd);
    }
    for (; l < job.bw; ++l) {
        const double *row[1] = {t};
        for (int v = 0; v < nvec; ++v) c[v] = job.in[v] + (l - m);
        add_rows_to_all<S, 1>(row, row_length(m, l), nvec, c, (l - m) % 2 == 0 ? job.even : job.odd);
        t += row_length(m, l);
    }
}

}  // namespace
}  // namespace sphercoef::kernels

#endif
