// The loops of sampled_analysis and sampled_synthesis, written once over a
// SIMD trait S (that of the ring sums, ring_sums_impl.hpp).  Both run over
// the tiles of the order's table (sampled_sums.hpp) and keep, per tile, a
// block of sums of every vector and parity in registers (at most
// kAccumulators vectors, half of those the instruction set has) while they
// go over the other index, so that no sum is ever reduced across lanes:
// the analysis' lanes are degrees (its sums run over the ring pairs), the
// synthesis' lanes are ring pairs (its sums run over the degrees).
// Included only by the per-instruction-set sources, each with its own S;
// internal linkage, as the ring sums.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_KERNELS_SAMPLED_SUMS_IMPL_HPP
#define SPHERCOEF_KERNELS_SAMPLED_SUMS_IMPL_HPP

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "kernels/ring_pairs_impl.hpp"
#include "kernels/sampled_sums.hpp"

namespace sphercoef::kernels {
namespace {

template <class S>
constexpr int kAccumulators = S::W == 8 ? 16 : 8;

// The vectors of lanes of a block: as many as the accumulators of NV
// vectors and two parities allow, within `lanes`.
template <class S, int NV>
constexpr int block_vectors(int lanes)
{
    return std::max(1, std::min(lanes / S::W, kAccumulators<S> / (2 * NV)));
}

// sampled_analysis for NV vectors: per tile of degrees, blocks of K vectors
// of its even degrees and the same of its odd ones.
template <class S, int NV>
class SampledAnalysis {
public:
    using V = typename S::V;
    static constexpr int W = S::W;
    static constexpr int kHalf = kSampledTile / 2;
    static constexpr int K = block_vectors<S, NV>(kHalf);
    static_assert(kHalf % (K * W) == 0);

    SampledAnalysis(const SampledAnalysisJob &job, double *workspace)
        : job_(job), terms_(workspace)
    {
    }

    void run()
    {
        const SampledOrder &order = job_.order;
        const int rows = job_.rows;
        double *terms = terms_;
        combine_ring_pairs<S>(NV, rows, rows, job_.north, job_.south, job_.northWeight,
                              job_.southWeight, [terms, rows](int parity, int v, int j) {
                                  return terms + (2 * v + parity) * rows + j;
                              });
        const std::int64_t tileDoubles = std::int64_t{kSampledTile} * order.rings;
        for (int t = 0; t < sampled_tiles(order.degrees); ++t)
            for (int first = 0; first < kHalf; first += K * W)
                run_block(t, first, order.table + t * tileDoubles);
    }

private:
    // Lanes first.. of the even and odd halves of tile t (`tile`): the sums
    // over the ring pairs, into out.
    void run_block(int t, int first, const double *tile) const
    {
        const int rows = job_.rows;
        V sums[2][NV][K];
        for (int parity = 0; parity < 2; ++parity)
            for (int v = 0; v < NV; ++v)
                for (int k = 0; k < K; ++k) sums[parity][v][k] = S::zero();
        for (int j = 0; j < rows; ++j) {
            const double *at = tile + std::int64_t{j} * kSampledTile + first;
            for (int parity = 0; parity < 2; ++parity) {
                V p[K];
                for (int k = 0; k < K; ++k) p[k] = S::load(at + parity * kHalf + k * W);
                for (int v = 0; v < NV; ++v) {
                    const V c = S::set1(terms_[(2 * v + parity) * rows + j]);
                    for (int k = 0; k < K; ++k)
                        sums[parity][v][k] = S::fma(p[k], c, sums[parity][v][k]);
                }
            }
        }
        store_degrees(t * kSampledTile + 2 * first, sums);
    }

    // out[v][i] = sign[v] times the sums of degrees i = lowest + 2k + parity
    // (k < K W) below order.degrees.
    void store_degrees(int lowest, const V (&sums)[2][NV][K]) const
    {
        constexpr int B = K * W;
        const int count = std::min(2 * B, job_.order.degrees - lowest);
        for (int v = 0; v < NV; ++v) {
            double lanes[2][B];
            for (int parity = 0; parity < 2; ++parity)
                for (int k = 0; k < K; ++k) S::store(lanes[parity] + k * W, sums[parity][v][k]);
            for (int i = 0; i < count; ++i)
                job_.out[v][lowest + i] = job_.sign[v] * lanes[i % 2][i / 2];
        }
    }

    const SampledAnalysisJob &job_;
    double *terms_;  // the combinations, 2 NV rows
};

// sampled_synthesis for NV vectors: per tile of ring pairs, blocks of K
// vectors of them.
template <class S, int NV>
class SampledSynthesis {
public:
    using V = typename S::V;
    static constexpr int W = S::W;
    static constexpr int K = block_vectors<S, NV>(kSampledTile);
    static_assert(kSampledTile % (K * W) == 0);

    explicit SampledSynthesis(const SampledSynthesisJob &job) : job_(job) {}

    void run()
    {
        const SampledOrder &order = job_.order;
        const std::int64_t tileDoubles = std::int64_t{kSampledTile} * order.degrees;
        for (int t = 0; t < sampled_tiles(job_.rows); ++t)
            for (int first = 0; first < kSampledTile; first += K * W) {
                const int pair = t * kSampledTile + first;
                if (pair < job_.rows) run_block(pair, order.table + t * tileDoubles + first);
            }
    }

private:
    // Every degree at the block of ring pairs from `pair` (its values in the
    // tile from `at`), summed over even and odd degrees, then its rows.
    void run_block(int pair, const double *at) const
    {
        V sums[2][NV][K];
        for (int parity = 0; parity < 2; ++parity)
            for (int v = 0; v < NV; ++v)
                for (int k = 0; k < K; ++k) sums[parity][v][k] = S::zero();
        const auto add = [&](auto parity, int i) {
            const double *row = at + std::int64_t{i} * kSampledTile;
            V p[K];
            for (int k = 0; k < K; ++k) p[k] = S::load(row + k * W);
            for (int v = 0; v < NV; ++v) {
                const V c = S::set1(job_.coef[v][i]);
                for (int k = 0; k < K; ++k)
                    sums[parity()][v][k] = S::fma(c, p[k], sums[parity()][v][k]);
            }
        };
        const int degrees = job_.order.degrees;
        int i = 0;
        for (; i + 1 < degrees; i += 2) {
            add(std::integral_constant<int, 0>{}, i);
            add(std::integral_constant<int, 1>{}, i + 1);
        }
        if (i < degrees) add(std::integral_constant<int, 0>{}, i);
        for (int v = 0; v < NV; ++v)
            store_ring_pairs<S, K>(pair, job_.rows, job_.scale[v], job_.north[v], job_.south[v],
                                   sums[0][v], sums[1][v]);
    }

    const SampledSynthesisJob &job_;
};

template <class S>
void run_sampled_analysis(const SampledAnalysisJob &job, double *workspace)
{
    if (job.nvec == 4)
        SampledAnalysis<S, 4>(job, workspace).run();
    else
        SampledAnalysis<S, 2>(job, workspace).run();
}

template <class S>
void run_sampled_synthesis(const SampledSynthesisJob &job)
{
    if (job.nvec == 4)
        SampledSynthesis<S, 4>(job).run();
    else
        SampledSynthesis<S, 2>(job).run();
}

}  // namespace
}  // namespace sphercoef::kernels

#endif
