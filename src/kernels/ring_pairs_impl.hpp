// The ends of every sum over the ring pairs of a grid, written once over a
// SIMD trait S (the lane operations of simd_lanes.hpp plus sub, mul,
// load_reversed, reversed(v) (the lanes in reverse order), and for
// stream_ring_pairs stream(p, v) (a store past the caches, p on a W-double
// boundary) and fence() (which orders those stores before later ones)): the weighted even and odd combinations n_j + s_j and
// n_j - s_j of a pair's two rings that an analysis sums, and the two rings
// E + O and E - O that a synthesis gives from its sums over even and odd
// degrees.  Included by the per-instruction-set sources of the ring sums,
// on the fly (ring_sums_impl.hpp) and from a sampled table
// (sampled_sums_impl.hpp); internal linkage, as there.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_KERNELS_RING_PAIRS_IMPL_HPP
#define SPHERCOEF_KERNELS_RING_PAIRS_IMPL_HPP

#include <algorithm>
#include <cstdint>

namespace sphercoef::kernels {
namespace {

// For v < nvec and the ring pairs j < rows of rows `north` (north[v][j],
// ascending) and `south` (south[v][-j], descending from the last value of a
// row) weighted by northWeight[j] and southWeight[-j]: the even combination
// into *where(0, v, j) and the odd one into *where(1, v, j), zero for
// rows <= j < count; where(parity, v, j) points at pair j of a combination,
// and the W pairs from a multiple of W lie side by side.
template <class S, class Where>
void combine_ring_pairs(int nvec, int rows, int count, const double *const *north,
                        const double *const *south, const double *northWeight,
                        const double *southWeight, Where where)
{
    constexpr int W = S::W;
    const int whole = rows / W * W;
    for (int v = 0; v < nvec; ++v) {
        for (int j = 0; j < whole; j += W) {
            const auto n = S::mul(S::load(north[v] + j), S::load(northWeight + j));
            const auto s = S::mul(S::load_reversed(south[v] - j - (W - 1)),
                                  S::load_reversed(southWeight - j - (W - 1)));
            S::store(where(0, v, j), S::add(n, s));
            S::store(where(1, v, j), S::sub(n, s));
        }
        for (int j = whole; j < rows; ++j) {
            const double n = north[v][j] * northWeight[j];
            const double s = south[v][-j] * southWeight[-j];
            *where(0, v, j) = n + s;
            *where(1, v, j) = n - s;
        }
        for (int j = rows; j < count; ++j) *where(0, v, j) = *where(1, v, j) = 0.0;
    }
}

// The whole block of ring pairs first + j, j < K W (first + K W <= rows),
// of one vector's sums `even` and `odd` (K vectors of W pairs each), each
// vector of values written by put(p, v) (p the lowest of its W doubles):
// north[first + j] = scale (E + O), south[-(first + j)] = scale (E - O).
template <class S, int K, class Put>
void put_ring_pair_block(int first, double scale, double *north, double *south,
                         const typename S::V (&even)[K], const typename S::V (&odd)[K], Put put)
{
    constexpr int B = K * S::W;
    double *northAt = north + first;
    double *southAt = south - first - (B - 1);  // the block's southern values, ascending
    const auto s = S::set1(scale);
    for (int k = 0; k < K; ++k) {
        put(northAt + k * S::W, S::mul(s, S::add(even[k], odd[k])));
        put(southAt + (K - 1 - k) * S::W, S::reversed(S::mul(s, S::sub(even[k], odd[k]))));
    }
}

// store_ring_pairs of a short last block, count = rows - first < K W
// pairs: through a copy on the stack.
template <class S, int K>
void store_short_ring_pairs(int first, int count, double scale, double *north, double *south,
                            const typename S::V (&even)[K], const typename S::V (&odd)[K])
{
    constexpr int B = K * S::W;
    const auto s = S::set1(scale);
    double n[B], r[B];
    for (int k = 0; k < K; ++k) {
        S::store(n + k * S::W, S::mul(s, S::add(even[k], odd[k])));
        S::store(r + k * S::W, S::mul(s, S::sub(even[k], odd[k])));
    }
    std::copy_n(n, count, north + first);
    for (int j = 0; j < count; ++j) south[-(first + j)] = r[j];
}

// The ring pairs first + j, j < min(K W, rows - first), of one vector's
// sums `even` and `odd` (K vectors of W pairs each): north[first + j] =
// scale (E + O), south[-(first + j)] = scale (E - O).  A whole block is
// written in vectors as it is made (inlined, so that the sums stay in
// registers); a short last one through a copy.
template <class S, int K>
[[gnu::always_inline]] inline void store_ring_pairs(int first, int rows, double scale, double *north, double *south,
                      const typename S::V (&even)[K], const typename S::V (&odd)[K])
{
    if (rows - first < K * S::W)
        return store_short_ring_pairs<S, K>(first, rows - first, scale, north, south, even, odd);
    put_ring_pair_block<S, K>(first, scale, north, south, even, odd,
                              [](double *p, typename S::V v) { S::store(p, v); });
}

// store_ring_pairs with stores that bypass the caches where the whole block
// (K W pairs) of both rows starts on a vector's boundary, as store_ring_pairs
// elsewhere: for rows that are read only after many more have been written.
// The same values; S::fence() must follow the last before another thread
// reads them.
template <class S, int K>
void stream_ring_pairs(int first, int rows, double scale, double *north, double *south,
                       const typename S::V (&even)[K], const typename S::V (&odd)[K])
{
    constexpr int B = K * S::W;
    constexpr std::uintptr_t vectorBytes = sizeof(double) * S::W;
    if (rows - first < B) return store_ring_pairs<S, K>(first, rows, scale, north, south, even, odd);
    const auto at = reinterpret_cast<std::uintptr_t>(north + first) |
                    reinterpret_cast<std::uintptr_t>(south - first - (B - 1));
    if (at % vectorBytes != 0) return store_ring_pairs<S, K>(first, rows, scale, north, south, even, odd);
    put_ring_pair_block<S, K>(first, scale, north, south, even, odd,
                              [](double *p, typename S::V v) { S::stream(p, v); });
}

}  // namespace
}  // namespace sphercoef::kernels

#endif
