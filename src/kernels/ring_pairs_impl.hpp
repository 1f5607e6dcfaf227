// The ends of every sum over the ring pairs of a grid, written once over a
// SIMD trait S (the lane operations of simd_lanes.hpp plus sub, mul and
// load_reversed): the weighted even and odd combinations n_j + s_j and
// n_j - s_j of a pair's two rings that an analysis sums, and the two rings
// E + O and E - O that a synthesis gives from its sums over even and odd
// degrees.  Included by the per-instruction-set sources of the ring sums,
// on the fly (ring_sums_impl.hpp) and from a sampled table
// (sampled_sums_impl.hpp); internal linkage, as there.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_KERNELS_RING_PAIRS_IMPL_HPP
#define SPHERCOEF_KERNELS_RING_PAIRS_IMPL_HPP

#include <algorithm>

namespace sphercoef::kernels {
namespace {

// For v < nvec and the ring pairs j < rows of rows `north` (north[v][j],
// ascending) and `south` (south[v][-j], descending from the last value of a
// row) weighted by northWeight[j] and southWeight[-j]: the even combination
// into terms[(2v) count + j] and the odd one into terms[(2v + 1) count + j],
// zero for rows <= j < count.
template <class S>
void combine_ring_pairs(int nvec, int rows, int count, const double *const *north,
                        const double *const *south, const double *northWeight,
                        const double *southWeight, double *terms)
{
    constexpr int W = S::W;
    const int whole = rows / W * W;
    for (int v = 0; v < nvec; ++v) {
        double *even = terms + 2 * v * count;
        double *odd = even + count;
        for (int j = 0; j < whole; j += W) {
            const auto n = S::mul(S::load(north[v] + j), S::load(northWeight + j));
            const auto s = S::mul(S::load_reversed(south[v] - j - (W - 1)),
                                  S::load_reversed(southWeight - j - (W - 1)));
            S::store(even + j, S::add(n, s));
            S::store(odd + j, S::sub(n, s));
        }
        for (int j = whole; j < rows; ++j) {
            const double n = north[v][j] * northWeight[j];
            const double s = south[v][-j] * southWeight[-j];
            even[j] = n + s;
            odd[j] = n - s;
        }
        std::fill(even + rows, even + count, 0.0);
        std::fill(odd + rows, odd + count, 0.0);
    }
}

// For v < NV, the ring pairs first + j, j < min(K W, rows - first), of the
// sums `even` and `odd` (K vectors of W pairs each):
// north[v][first + j] = scale[v] (E + O), south[v][-(first + j)] =
// scale[v] (E - O).
template <class S, int NV, int K>
void store_ring_pairs(int first, int rows, const double *scale, double *const *north,
                      double *const *south, const typename S::V (&even)[NV][K],
                      const typename S::V (&odd)[NV][K])
{
    constexpr int B = K * S::W;
    const int count = std::min(B, rows - first);
    for (int v = 0; v < NV; ++v) {
        const auto s = S::set1(scale[v]);
        double n[B], r[B];
        for (int k = 0; k < K; ++k) {
            S::store(n + k * S::W, S::mul(s, S::add(even[v][k], odd[v][k])));
            S::store(r + k * S::W, S::mul(s, S::sub(even[v][k], odd[v][k])));
        }
        std::copy_n(n, count, north[v] + first);
        for (int j = 0; j < count; ++j) south[v][-(first + j)] = r[j];
    }
}

}  // namespace
}  // namespace sphercoef::kernels

#endif
