// The row loop of fused_dots, written once over a SIMD trait S:
//   S::V, S::W (lanes), zero(), load(p), load_first(p, n) (n < W lanes, the
//   rest zero, nothing read past p + n), fma(a, b, c) = a*b + c, add, sum.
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

// sums[v] = sum_{k<n} t[k] * d[v][k], each entry of t loaded once.
template <class S, int NV>
void fused_row(const double *t, int n, const double *const (&d)[NV], double (&sums)[NV])
{
    using V = typename S::V;
    constexpr int W = S::W;
    V acc[NV][2];
    for (int v = 0; v < NV; ++v) acc[v][0] = acc[v][1] = S::zero();
    int k = 0;
    for (; k + 2 * W <= n; k += 2 * W) {
        const V t0 = S::load(t + k);
        const V t1 = S::load(t + k + W);
        for (int v = 0; v < NV; ++v) {
            acc[v][0] = S::fma(t0, S::load(d[v] + k), acc[v][0]);
            acc[v][1] = S::fma(t1, S::load(d[v] + k + W), acc[v][1]);
        }
    }
    if (k + W <= n) {
        const V t0 = S::load(t + k);
        for (int v = 0; v < NV; ++v) acc[v][0] = S::fma(t0, S::load(d[v] + k), acc[v][0]);
        k += W;
    }
    if (k < n) {
        const V t0 = S::load_first(t + k, n - k);
        for (int v = 0; v < NV; ++v)
            acc[v][1] = S::fma(t0, S::load_first(d[v] + k, n - k), acc[v][1]);
    }
    for (int v = 0; v < NV; ++v) sums[v] = S::sum(S::add(acc[v][0], acc[v][1]));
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
