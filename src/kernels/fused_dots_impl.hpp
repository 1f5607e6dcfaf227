// The row loop of fused_dots, written once over a SIMD trait S:
//   S::V, S::W (lanes), S::unroll (vectors of a row in flight), zero(),
//   load(p), load_first(p, n) (n < W lanes, the rest zero, nothing read past
//   p + n), fma(a, b, c) = a*b + c, add, sum (of the lanes), prefetch(p).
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

}  // namespace
}  // namespace sphercoef::kernels

#endif
