// The loops of ring_analysis and ring_synthesis, written once over a SIMD
// trait S:
//   S::V, S::W (lanes), S::kAnalysisVectors and S::kSynthesisVectors (the
//   vectors of a block of ring pairs, W times either dividing kRingPadding),
//   S::kPanelRunDegrees, S::kTileDegrees and S::kTileVectors (the run of
//   degrees and the tiles of the analysis of many vectors),
//   zero(), set1(d), load(p), load_reversed(p) (lane i = p[W-1-i]),
//   reversed(v), stream(p, v) and fence() (those of ring_pairs_impl.hpp),
//   store(p, v), add, sub, mul, fma(a, b, c) =
//   a*b + c, fms(a, b, c) = a*b - c (fused or not), product_error(a, b, p) =
//   a*b - p exactly for p = a*b rounded, round(v) (to nearest), pow2(k) (2^k for
//   integer k in [-1022, 1023]), select_ge(a, b, t, f) (t where a >= b, else
//   f), any_at_least(v, bound) (some |lane| >= bound), sum (of the lanes).
// Included only by the per-instruction-set sources, each with its own S;
// everything here has internal linkage so that code built for one
// instruction set is never linked into another's callers.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_KERNELS_RING_SUMS_IMPL_HPP
#define SPHERCOEF_KERNELS_RING_SUMS_IMPL_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "kernels/ring_pairs_impl.hpp"
#include "kernels/ring_sums.hpp"
#include "kernels/scaled_double.hpp"

namespace sphercoef::kernels {
namespace {

// A scaled lane's mantissa is renormalised once it reaches 2^kCeiling,
// looked at every kCheckEvery degrees; in between it grows by less than
// (2 sqrt(2m + 3))^kCheckEvery, far from the largest double.
constexpr int kCeilingExponent = 600;
constexpr double kCeiling = 0x1p600;
constexpr int kCheckEvery = 8;

// The degrees of one recorded run of a block of the synthesis: those of a
// run of the analysis (ring_sums.hpp).
constexpr int kChunk = kAnalysisRunDegrees;
static_assert(kChunk % kCheckEvery == 0, "a run ends where a renormalisation is due");

// 2^f for |f| <= 1/2 (and a little more): the Taylor series of exp(f ln 2)
// to the term of degree 13, whose remainder is below 4e-18 relative; the
// coefficients (ln 2)^k / k! rounded from long double.
constexpr int kExp2Terms = 14;
struct Exp2Coefficients {
    double c[kExp2Terms];
    constexpr Exp2Coefficients() : c{}
    {
        long double term = 1.0L;
        for (int k = 0; k < kExp2Terms; ++k) {
            c[k] = static_cast<double>(term);
            term = term * 0.693147180559945309417232121458176568L / (k + 1);
        }
    }
};
constexpr Exp2Coefficients kExp2{};

template <class S>
typename S::V exp2_near_zero(typename S::V f)
{
    typename S::V r = S::set1(kExp2.c[kExp2Terms - 1]);
    for (int k = kExp2Terms - 2; k >= 0; --k) r = S::fma(r, f, S::set1(kExp2.c[k]));
    return r;
}

// The state of the recurrence at consecutive lanes: the latest value q,
// the one before qOld, and their binary exponent (0 where the lane is live,
// negative where it holds a mantissa of a value below 2^kLiveFloor).
struct LaneState {
    double *q;
    double *qOld;
    double *exponent;

    LaneState from(int lane) const { return {q + lane, qOld + lane, exponent + lane}; }
};

// Q_m = P_m^m at the W ring pairs from `first`, into the first W lanes of
// state: f_m 2^(m log2 sin) with m log2 sin = k + f, k an integer, as a
// plain value where k >= kLiveFloor, else as the mantissa f_m 2^(f + s)
// with exponent k - s, s >= 0 such that the mantissa reaches 2^kCeiling
// when the value reaches 2^kLiveFloor (as renormalise leaves it).
template <class S>
void start_lanes(const RingPoints &rings, const RingRecurrence &order, int first,
                 const LaneState &state)
{
    using V = typename S::V;
    const V m = S::set1(order.m);
    const V hi = S::load(rings.log2SinHi + first);
    const V lo = S::load(rings.log2SinLo + first);
    const V p = S::mul(m, hi);
    const V k = S::round(p);
    const V f = S::add(S::sub(p, k), S::add(S::product_error(m, hi, p), S::mul(m, lo)));
    const V mantissa = S::mul(S::set1(order.pmmFactor), exp2_near_zero<S>(f));
    const V floor = S::set1(kLiveFloor);
    const V rise = S::add(k, S::set1(kCeilingExponent - kLiveFloor));
    const V deadShift = S::select_ge(rise, S::zero(), rise, S::zero());
    const V shift = S::select_ge(k, floor, k, deadShift);
    S::store(state.q, S::mul(mantissa, S::pow2(shift)));
    S::store(state.qOld, S::zero());
    S::store(state.exponent, S::select_ge(k, floor, S::zero(), S::sub(k, shift)));
}

// The lanes of state below `count` whose mantissa reached 2^kCeiling:
// those whose value reached 2^kLiveFloor become plain values (exponent 0);
// the others get a mantissa that reaches 2^kCeiling again when their value
// reaches 2^kLiveFloor, or is near 1 when that is further off.  Exact
// scalings by powers of two (up to the rounding of qOld where it falls
// below the normal range, far below q).
void renormalise(const LaneState &state, int count)
{
    for (int j = 0; j < count; ++j) {
        const double q = state.q[j];
        if (!(std::fabs(q) >= kCeiling)) continue;
        const int e = static_cast<int>(state.exponent[j]);
        const int k = std::ilogb(q);
        int shift = e;
        if (e + k < kLiveFloor) {
            const int target = std::max(0, kCeilingExponent - (kLiveFloor - (e + k)));
            shift = target - k;
        }
        // shift <= 0: as std::ldexp scales, without its call (some 3% of the
        // inverse transform at bw 256).
        state.q[j] = detail::to_double(q, shift);
        state.qOld[j] = detail::to_double(state.qOld[j], shift);
        state.exponent[j] = e - shift;
    }
}

// What a block of lanes does in its next degrees: only the recurrence
// (every lane still below 2^kLiveFloor), the recurrence and the sums of its
// live lanes, or the sums of all.  A lane once live stays live, so a block
// never returns to phase dead: the degrees it skips are its lowest ones.
enum class Phase { dead, mixed, live };

Phase phase_of(const double *exponent, int count)
{
    int live = 0;
    for (int j = 0; j < count; ++j) live += exponent[j] == 0.0 ? 1 : 0;
    return live == 0 ? Phase::dead : live == count ? Phase::live : Phase::mixed;
}

// Whether p[0..count) holds a NaN or an infinity: x 0 is zero for every
// finite x, NaN for the others.  Four sums, so that the multiply-adds need
// not wait for each other.
template <class S>
bool any_non_finite(const double *p, int count)
{
    constexpr int W = S::W;
    typename S::V lanes[4] = {S::zero(), S::zero(), S::zero(), S::zero()};
    int i = 0;
    for (; i + 4 * W <= count; i += 4 * W)
        for (int k = 0; k < 4; ++k) lanes[k] = S::fma(S::load(p + i + k * W), S::zero(), lanes[k]);
    for (; i + W <= count; i += W) lanes[0] = S::fma(S::load(p + i), S::zero(), lanes[0]);
    double sum = S::sum(S::add(S::add(lanes[0], lanes[1]), S::add(lanes[2], lanes[3])));
    for (; i < count; ++i) sum += p[i] * 0.0;
    return !std::isfinite(sum);
}

// A NaN in place of x where x is finite.  The sums of a block in phase dead
// leave out its lanes, whose values (far below 2^kLiveFloor, but not zero)
// would carry a NaN or an infinity of theirs into every sum: outputs that
// depend on such a value get a NaN this way instead.
void spoil(double &x)
{
    if (std::isfinite(x)) x = std::numeric_limits<double>::quiet_NaN();
}

// The lanes of a block and its recurrence, in registers for a run of
// degrees: x, Q of the latest degree and the one before, and the mask (1 or
// 0) of the live lanes; from the ring pairs from `first` and the block's
// state.
template <class S, int K>
struct BlockLanes {
    using V = typename S::V;
    V x[K], q[K], qOld[K], live[K];

    BlockLanes(const RingPoints &rings, int first, const LaneState &state)
    {
        for (int k = 0; k < K; ++k) {
            const int at = k * S::W;
            x[k] = S::load(rings.x + first + at);
            q[k] = S::load(state.q + at);
            qOld[k] = S::load(state.qOld + at);
            live[k] = S::select_ge(S::load(state.exponent + at), S::zero(), S::set1(1.0),
                                   S::zero());
        }
    }

    void store(const LaneState &state) const
    {
        for (int k = 0; k < K; ++k) {
            S::store(state.q + k * S::W, q[k]);
            S::store(state.qOld + k * S::W, qOld[k]);
        }
    }

    // Whether a scaled mantissa needs renormalising.
    bool at_ceiling() const
    {
        bool any = false;
        for (int k = 0; k < K; ++k) any = any || S::any_at_least(q[k], kCeiling);
        return any;
    }

    // The values the sums take in phase P: the lanes below 2^kLiveFloor as 0.
    template <Phase P>
    void summed(const V (&values)[K], V (&out)[K]) const
    {
        for (int k = 0; k < K; ++k) out[k] = P == Phase::mixed ? S::mul(values[k], live[k]) : values[k];
    }
};

// One degree of the recurrence: next := A x latest - next (which held the
// value before latest).
template <class S, int K>
void recur(double factor, const typename S::V (&x)[K], const typename S::V (&latest)[K],
           typename S::V (&next)[K])
{
    const typename S::V a = S::set1(factor);
    for (int k = 0; k < K; ++k) next[k] = S::fms(S::mul(a, x[k]), latest[k], next[k]);
}

template <Phase P>
using PhaseTag = std::integral_constant<Phase, P>;
template <int Parity>
using ParityTag = std::integral_constant<int, Parity>;

// Degrees from i (even) on, to end or, before phase live, to the first
// check at which a mantissa needs renormalising, of the block of ring pairs
// from `first` in phase P; add(PhaseTag<P>, ParityTag<d % 2>, lanes, Q_d, d)
// takes the values of each degree d.  Returns where it stopped.
template <class S, int K, Phase P, class Add>
int run_phase(const RingPoints &rings, const RingRecurrence &order, int first,
              const LaneState &block, int i, int end, Add &add)
{
    BlockLanes<S, K> lanes(rings, first, block);
    const double *factor = order.factor;
    // lanes.q holds Q_i and lanes.qOld Q_{i-1} at the top of the loop.
    for (; i < end; i += 2) {
        if (P != Phase::live && i % kCheckEvery == 0 && lanes.at_ceiling()) break;
        add(PhaseTag<P>{}, ParityTag<0>{}, lanes, lanes.q, i);
        recur<S, K>(factor[i], lanes.x, lanes.q, lanes.qOld);
        if (i + 1 == end) {
            i = end;
            break;
        }
        add(PhaseTag<P>{}, ParityTag<1>{}, lanes, lanes.qOld, i + 1);
        recur<S, K>(factor[i + 1], lanes.x, lanes.qOld, lanes.q);
    }
    lanes.store(block);
    return i;
}

// Degrees [i, end) (i even) of the block of K vectors of ring pairs from
// `first`, whose recurrence state is `block`: runs of the phase its lanes
// are in, renormalised between runs (the phase changes there alone).
// Returns the phase of degree i.
template <class S, int K, class Add>
Phase run_degrees(const RingPoints &rings, const RingRecurrence &order, int first,
                  const LaneState &block, int i, int end, Add &&add)
{
    constexpr int lanes = K * S::W;
    const Phase start = phase_of(block.exponent, lanes);
    Phase phase = start;
    while (i < end) {
        switch (phase) {
        case Phase::dead: i = run_phase<S, K, Phase::dead>(rings, order, first, block, i, end, add); break;
        case Phase::mixed:
            i = run_phase<S, K, Phase::mixed>(rings, order, first, block, i, end, add);
            break;
        case Phase::live: i = run_phase<S, K, Phase::live>(rings, order, first, block, i, end, add); break;
        }
        if (i < end) {
            renormalise(block, lanes);
            phase = phase_of(block.exponent, lanes);
        }
    }
    return start;
}

// sums[v] += the sum over k of values[k] terms[v][k], v < G: vector v's
// lane sums at slot + v W.  The one accumulation of every vector, whichever
// others share its call.
template <class S, int K, int G>
void add_products(const typename S::V (&values)[K], const typename S::V (&terms)[G][K],
                  double *slot)
{
    for (int v = 0; v < G; ++v) {
        typename S::V sum = S::load(slot + v * S::W);
        for (int k = 0; k < K; ++k) sum = S::fma(values[k], terms[v][k], sum);
        S::store(slot + v * S::W, sum);
    }
}

// A run of degrees of one block of lanes, recorded once for many vectors:
// each degree's values as the sums take them, or none where the block was
// in phase dead (its sums skip those degrees).
template <class S, int K>
struct RecordedDegrees {
    typename S::V values[kChunk][K];
    bool summed[kChunk];

    // The callback of run_degrees that records degree i of a run from `begin`.
    auto recorder(int begin)
    {
        return [this, begin](auto phase, auto, const BlockLanes<S, K> &lanes,
                             const typename S::V(&q)[K], int i) {
            summed[i - begin] = phase() != Phase::dead;
            if constexpr (phase() != Phase::dead) lanes.template summed<phase()>(q, values[i - begin]);
        };
    }

    // add(i, ParityTag<(i - begin) % 2>, values of i) for the summed degrees
    // i of the run [begin, end), begin even: the parity a constant, so that
    // the sums it picks stay in registers.
    template <class Add>
    void for_each_summed(int begin, int end, Add &&add) const
    {
        for (int i = begin; i < end; i += 2) {
            if (summed[i - begin]) add(i, ParityTag<0>{}, values[i - begin]);
            if (i + 1 < end && summed[i + 1 - begin]) add(i + 1, ParityTag<1>{}, values[i + 1 - begin]);
        }
    }
};

// The vectors of a call with more than kMaxVectors of them, in groups of
// kMaxVectors (nvec is even; the last group may hold two): f(group's first
// vector, integral_constant of its size).
template <class F>
void for_vector_groups(int nvec, F &&f)
{
    for (int first = 0; first < nvec; first += kMaxVectors) {
        if (nvec - first >= kMaxVectors)
            f(first, std::integral_constant<int, kMaxVectors>{});
        else
            f(first, std::integral_constant<int, 2>{});
    }
}

constexpr std::uintptr_t kLineBytes = 64;

// The first address at or after p on a cache line (64 bytes): the
// workspace's vectors of lanes are loaded and stored whole, and one that
// straddles two lines costs two.
inline double *first_line(double *p)
{
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    return p + (kLineBytes - at % kLineBytes) % kLineBytes / sizeof(double);
}

// ring_analysis: one field's vectors (up to kMaxVectors) with their terms
// in registers as the recurrence goes, the sums of each degree in the
// workspace from block to block; more vectors (two fields or more) on one
// run of the recurrence, recorded a run of degrees of a panel of blocks at
// a time and multiplied by every vector's terms in tiles of degrees and
// vectors whose sums stay in registers across the panel.  Either way, each
// vector's sum of a degree takes the same products in the same order, over
// the ring pairs in turn.  A tile multiplies the degrees a block skips (its
// lowest, below 2^kLiveFloor) by zero where the tile reaches past them,
// which changes no sum of finite terms (a sum is never -0); a call with a
// NaN or an infinity among its terms runs field by field instead.
template <class S>
class Analysis {
public:
    using V = typename S::V;
    static constexpr int W = S::W;
    static constexpr int K = S::kAnalysisVectors;
    static constexpr int B = K * W;
    // The shared run: its degrees, and its tiles of degrees of one parity
    // and of vectors.
    static constexpr int kPanelRun = S::kPanelRunDegrees;
    static constexpr int kTileDegrees = S::kTileDegrees;
    static constexpr int kTileVectors = S::kTileVectors;
    static_assert(kPanelRun <= kAnalysisLongestPanelRun && kPanelRun % kCheckEvery == 0,
                  "a panel's run fits the workspace and ends where a renormalisation is due");
    static constexpr int kPanelBlocks = kAnalysisPanelRings / B;
    static_assert(kPanelBlocks * B == kAnalysisPanelRings, "a panel holds whole blocks");

    Analysis(const RingAnalysisJob &job, double *workspace)
        : job_(job), nvec_(job.nvec), rings_(job.rings.count), termStride_(rings_ + kLineDoubles),
          recordedStride_(analysis_panel_stride(rings_)),
          terms_(first_line(workspace)), state_{after_terms(), after_terms() + rings_,
                                                after_terms() + 2 * rings_},
          sums_(after_terms() + 3 * rings_), recorded_(sums_ + kAnalysisRunDegrees * nvec_ * W)
    {
    }

    void run()
    {
        combine_rows();
        if (nvec_ > kMaxVectors && all_terms_finite()) {
            sum_vectors(0, nvec_, kPanelRun, [this](int begin, int end) { multiply_panels(begin, end); });
        } else {
            for_vector_groups(nvec_, [&](int v0, auto size) {
                sum_vectors(v0, size(), kAnalysisRunDegrees, [&](int begin, int end) {
                    std::fill_n(sums_, (end - begin) * size() * W, 0.0);
                    for (int first = 0; first < rings_; first += B)
                        run_block_in_registers<size()>({first, begin, end, v0, size()});
                });
            });
        }
        for (int v = 0; v < nvec_; ++v)
            if (hidden_[v]) std::for_each(job_.out[v], job_.out[v] + job_.order.degrees, spoil);
    }

private:
    static constexpr int kLineDoubles = kLineBytes / sizeof(double);

    double *after_terms() const { return terms_ + 2 * nvec_ * termStride_; }

    // The results of vectors [v0, v0 + count): sum_run(begin, end) leaves
    // the lane sums of the degrees [begin, end) of a run (runDegrees long,
    // the last maybe shorter) in the workspace, count x W doubles a
    // degree; then each degree's sum of its lanes.
    template <class SumRun>
    void sum_vectors(int v0, int count, int runDegrees, SumRun &&sum_run)
    {
        for (int first = 0; first < rings_; first += W)
            start_lanes<S>(job_.rings, job_.order, first, state_.from(first));
        const int degrees = job_.order.degrees;
        for (int begin = 0; begin < degrees; begin += runDegrees) {
            const int end = std::min(degrees, begin + runDegrees);
            sum_run(begin, end);
            write_results(v0, count, begin, end);
        }
    }

    // The results of degrees [begin, end) of vectors [v0, v0 + count) from
    // their lane sums: vector by vector, each writing its results in order
    // (the vectors' blocks lie a field's coefficients apart, and stores to
    // them by turns ran six times as slow).
    void write_results(int v0, int count, int begin, int end) const
    {
        const double *scale = job_.order.scale;
        for (int v = 0; v < count; ++v) {
            double *out = job_.out[v0 + v];
            const double sign = job_.sign[v0 + v];
            const double *sums = slot(begin, count, begin, v);
            for (int i = begin; i < end; ++i, sums += count * W)
                out[i] = sign * (scale[i] * S::sum(S::load(sums)));
        }
    }

    // Degrees [begin, end) at the block of ring pairs from `first`, for the
    // `count` vectors from v0.
    struct Run {
        int first, begin, end, v0, count;
    };

    // The terms of vectors [v0, v0 + G) at the block from `first`.
    template <int G>
    void load_terms(int first, int v0, V (&terms)[2][G][K]) const
    {
        for (int parity = 0; parity < 2; ++parity)
            for (int v = 0; v < G; ++v) {
                const double *block = combination(parity, v0 + v, first);
                for (int k = 0; k < K; ++k) terms[parity][v][k] = S::load(block + k * W);
            }
    }

    // The lane sums of degree i, vector v of `count` from the run's `begin`.
    double *slot(int begin, int count, int i, int v) const
    {
        return sums_ + ((i - begin) * count + v) * W;
    }

    // Where the run's block was in phase dead at the first degree, `start`,
    // the sums skip it in its lowest degrees: hidden_[v] becomes true where
    // the run's vector v's combinations there hold a NaN or an infinity.
    // Every coefficient depends on every ring pair, so such a vector's
    // coefficients are all to come out non-finite.
    void note_hidden_values(const Run &run, Phase start)
    {
        if (run.begin > 0 || start != Phase::dead) return;
        for (int v = run.v0; v < run.v0 + run.count; ++v)
            hidden_[v] = hidden_[v] || any_non_finite<S>(combination(0, v, run.first), B) ||
                         any_non_finite<S>(combination(1, v, run.first), B);
    }

    // The lane sums of each degree += its values times the even or odd
    // terms of the run's NV vectors, held in registers, as the recurrence
    // at the run's block goes.
    template <int NV>
    void run_block_in_registers(const Run &run)
    {
        V terms[2][NV][K];
        load_terms<NV>(run.first, run.v0, terms);
        const Phase start = run_degrees<S, K>(
            job_.rings, job_.order, run.first, state_.from(run.first), run.begin, run.end,
            [&](auto phase, auto parity, const BlockLanes<S, K> &lanes, const V(&values)[K], int i) {
                if constexpr (phase() != Phase::dead) {
                    V summed[K];
                    lanes.template summed<phase()>(values, summed);
                    add_products<S, K, NV>(summed, terms[parity()], slot(run.begin, NV, i, 0));
                }
            });
        note_hidden_values(run, start);
    }

    // The lane sums of the run's degrees [begin, end) for every vector,
    // panel by panel of ring pairs: the panel's values recorded, then
    // multiplied by the terms of each parity.
    void multiply_panels(int begin, int end)
    {
        for (int first = 0; first < rings_; first += kAnalysisPanelRings) {
            const int blocks = std::min(kAnalysisPanelRings, rings_ - first) / B;
            record_panel(first, blocks, begin, end);
            for (int parity = 0; parity < 2; ++parity) multiply_panel(first, blocks, begin, end, parity);
        }
    }

    // Degree i (from the run's `begin`) at block b of the panel: K vectors
    // of W lanes, the values as the sums take them.
    double *recorded(int b, int i) const { return recorded_ + i * recordedStride_ + b * B; }

    // The recurrence over the run's degrees at the panel's blocks from
    // `first`: their values recorded, and firstSummed_[b], the first degree
    // (from `begin`) whose sums take block b (end - begin where the block
    // stays in phase dead); the degrees below it that a tile reaches are
    // recorded as zero.
    void record_panel(int first, int blocks, int begin, int end)
    {
        for (int b = 0; b < blocks; ++b) {
            const int at = first + b * B;
            int summedFrom = end - begin;
            run_degrees<S, K>(job_.rings, job_.order, at, state_.from(at), begin, end,
                              [&](auto phase, auto, const BlockLanes<S, K> &lanes,
                                  const V(&values)[K], int i) {
                                  if constexpr (phase() != Phase::dead) {
                                      V summed[K];
                                      lanes.template summed<phase()>(values, summed);
                                      double *to = recorded(b, i - begin);
                                      for (int k = 0; k < K; ++k) S::store(to + k * W, summed[k]);
                                      summedFrom = std::min(summedFrom, i - begin);
                                  }
                              });
            for (int i = std::max(0, summedFrom - 2 * (kTileDegrees - 1)); i < summedFrom; ++i)
                std::fill_n(recorded(b, i), B, 0.0);
            firstSummed_[b] = summedFrom;
        }
    }

    // The products of the panel's recorded degrees of one parity with the
    // terms of that parity, kTileVectors vectors at a time (the last two as
    // a pair).
    void multiply_panel(int first, int blocks, int begin, int end, int parity)
    {
        const int whole = nvec_ / kTileVectors * kTileVectors;
        for (int v0 = 0; v0 < whole; v0 += kTileVectors)
            multiply_degrees<kTileVectors>(first, blocks, begin, end, parity, v0);
        for (int v0 = whole; v0 < nvec_; v0 += 2) multiply_degrees<2>(first, blocks, begin, end, parity, v0);
    }

    // The same for the NR vectors from v0: tiles of kTileDegrees degrees
    // of the parity, the last degrees one at a time.
    template <int NR>
    void multiply_degrees(int first, int blocks, int begin, int end, int parity, int v0)
    {
        int i = begin + parity;
        for (; i + 2 * (kTileDegrees - 1) < end; i += 2 * kTileDegrees)
            multiply_tile<kTileDegrees, NR>(first, blocks, begin, i, v0);
        for (; i < end; i += 2) multiply_tile<1, NR>(first, blocks, begin, i, v0);
    }

    // The lane sums of degrees i, i + 2, ..., i + 2 (MR - 1) and vectors
    // [v0, v0 + NR) += the values of those degrees at the panel from
    // `first` times the terms of their parity, block by block in order
    // (from zero at the first panel); the blocks still in phase dead at
    // every degree of the tile are left out, as the sums of one field leave
    // them.
    template <int MR, int NR>
    void multiply_tile(int first, int blocks, int begin, int i, int v0)
    {
        V acc[MR][NR];
        for (int r = 0; r < MR; ++r)
            for (int c = 0; c < NR; ++c)
                acc[r][c] = first == 0 ? S::zero() : S::load(slot(begin, nvec_, i + 2 * r, v0 + c));
        const int last = i + 2 * (MR - 1) - begin;
        const double *values = recorded(0, i - begin);
        const double *terms = combination(i % 2, v0, first);
        for (int b = 0; b < blocks; ++b, values += B, terms += B) {
            if (last < firstSummed_[b]) continue;
            for (int k = 0; k < K; ++k) {
                V p[MR];
                for (int r = 0; r < MR; ++r) p[r] = S::load(values + 2 * r * recordedStride_ + k * W);
                for (int c = 0; c < NR; ++c) {
                    const V t = S::load(terms + c * termStride_ + k * W);
                    for (int r = 0; r < MR; ++r) acc[r][c] = S::fma(p[r], t, acc[r][c]);
                }
            }
        }
        for (int r = 0; r < MR; ++r)
            for (int c = 0; c < NR; ++c) S::store(slot(begin, nvec_, i + 2 * r, v0 + c), acc[r][c]);
    }

    // The even (parity 0) or odd combination of vector v's rows at ring
    // pair j and those after it.  Each vector's pairs lie in order, the
    // vectors a cache line more than their pairs apart, so that the same
    // pairs of the vectors of a tile fall in different sets of the cache.
    double *combination(int parity, int v, int j) const
    {
        return terms_ + (parity * nvec_ + v) * termStride_ + j;
    }

    // Whether every combination of every vector is finite.
    bool all_terms_finite() const
    {
        for (int v = 0; v < nvec_; ++v)
            for (int parity = 0; parity < 2; ++parity)
                if (any_non_finite<S>(combination(parity, v, 0), rings_)) return false;
        return true;
    }

    // The combinations of every vector, zero beyond job_.rows.
    void combine_rows() const
    {
        combine_ring_pairs<S>(nvec_, job_.rows, rings_, job_.north, job_.south,
                              job_.northWeight, job_.southWeight,
                              [this](int parity, int v, int j) { return combination(parity, v, j); });
    }

    const RingAnalysisJob &job_;
    int nvec_;
    int rings_;
    int termStride_;
    int recordedStride_;  // between two degrees of recorded_
    double *terms_;       // the combinations, 2 nvec termStride_
    LaneState state_;
    double *sums_;
    double *recorded_;  // a panel's run, kAnalysisLongestPanelRun x recordedStride_
    int firstSummed_[kPanelBlocks];    // see record_panel
    bool hidden_[kMaxBatchVectors]{};  // see note_hidden_values
};

// ring_synthesis: up to kMaxVectors vectors keep their sums in registers as
// the recurrence goes; more record each run of degrees of a block once and
// add it to the vectors group by group, the same products in the same order.
template <class S>
class Synthesis {
public:
    using V = typename S::V;
    static constexpr int W = S::W;
    static constexpr int K = S::kSynthesisVectors;
    static constexpr int B = K * W;

    explicit Synthesis(const RingSynthesisJob &job) : job_(job) {}

    void run()
    {
        for (int first = 0; first < job_.rows; first += B) {
            if (job_.nvec == 2)
                run_block_in_registers<2>(first);
            else if (job_.nvec == kMaxVectors)
                run_block_in_registers<kMaxVectors>(first);
            else
                run_block_recorded(first);
        }
        if (job_.streamRows) S::fence();
    }

private:
    // Q_m at the block of ring pairs from `first`, into `state` (B lanes).
    void start_block(int first, const LaneState &state) const
    {
        for (int k = 0; k < K; ++k)
            start_lanes<S>(job_.rings, job_.order, first + k * W, state.from(k * W));
    }

    // The block of ring pairs from `first` started in phase dead, so its
    // sums left out its lowest degrees: the block's rows of a vector with a
    // NaN or an infinity among its coefficients, every value of which
    // depends on each coefficient, become NaN where they came out finite.
    // Looks at the coefficients once a call, at the first such block.
    void reveal_skipped_values(int first)
    {
        if (!checked_) {
            for (int v = 0; v < job_.nvec; ++v)
                nonFinite_[v] = any_non_finite<S>(job_.coef[v], job_.order.degrees);
            checked_ = true;
        }
        const int last = std::min(first + B, job_.rows);
        for (int v = 0; v < job_.nvec; ++v) {
            if (!nonFinite_[v]) continue;
            for (int j = first; j < last; ++j) {
                spoil(job_.north[v][j]);
                spoil(job_.south[v][-j]);
            }
        }
    }

    // sums[parity][v] += coef[v0 + v][i] times the values of degree i.
    template <int G>
    void add_degree(int v0, int i, const V (&values)[K], V (&sums)[G][K]) const
    {
        for (int v = 0; v < G; ++v) {
            const V c = S::set1(job_.coef[v0 + v][i]);
            for (int k = 0; k < K; ++k) sums[v][k] = S::fma(c, values[k], sums[v][k]);
        }
    }

    // Every degree at the block of ring pairs from `first`, summed over even
    // and odd degrees, then its rows.
    template <int NV>
    void run_block_in_registers(int first)
    {
        alignas(kLineBytes) double q[B], qOld[B], exponent[B];
        const LaneState state{q, qOld, exponent};
        start_block(first, state);
        V sums[2][NV][K];
        for (int v = 0; v < NV; ++v)
            for (int k = 0; k < K; ++k) sums[0][v][k] = sums[1][v][k] = S::zero();
        const Phase start = run_degrees<S, K>(
            job_.rings, job_.order, first, state, 0, job_.order.degrees,
            [&](auto phase, auto parity, const BlockLanes<S, K> &lanes, const V(&values)[K], int i) {
                if constexpr (phase() != Phase::dead) {
                    V summed[K];
                    lanes.template summed<phase()>(values, summed);
                    add_degree<NV>(0, i, summed, sums[parity()]);
                }
            });
        for (int v = 0; v < NV; ++v) store_rows(first, v, sums[0][v], sums[1][v]);
        if (start == Phase::dead) reveal_skipped_values(first);
    }

    void run_block_recorded(int first)
    {
        alignas(kLineBytes) double q[B], qOld[B], exponent[B];
        const LaneState state{q, qOld, exponent};
        start_block(first, state);
        V sums[2][kMaxBatchVectors][K];
        for (int v = 0; v < job_.nvec; ++v)
            for (int k = 0; k < K; ++k) sums[0][v][k] = sums[1][v][k] = S::zero();
        RecordedDegrees<S, K> run;
        bool startsDead = false;
        for (int begin = 0; begin < job_.order.degrees; begin += kChunk) {
            const int end = std::min(job_.order.degrees, begin + kChunk);
            const Phase phase = run_degrees<S, K>(job_.rings, job_.order, first, state, begin,
                                                  end, run.recorder(begin));
            startsDead = startsDead || (begin == 0 && phase == Phase::dead);
            for_vector_groups(job_.nvec, [&](int v0, auto size) {
                constexpr int G = decltype(size)::value;
                V group[2][G][K];
                for (int parity = 0; parity < 2; ++parity)
                    std::copy_n(&sums[parity][v0][0], G * K, &group[parity][0][0]);
                run.for_each_summed(begin, end, [&](int i, auto parity, const V(&values)[K]) {
                    add_degree<G>(v0, i, values, group[parity()]);
                });
                for (int parity = 0; parity < 2; ++parity)
                    std::copy_n(&group[parity][0][0], G * K, &sums[parity][v0][0]);
            });
        }
        for (int v = 0; v < job_.nvec; ++v) store_rows(first, v, sums[0][v], sums[1][v]);
        if (startsDead) reveal_skipped_values(first);
    }

    // Vector v's rows at the block's ring pairs below job_.rows.
    void store_rows(int first, int v, const V (&even)[K], const V (&odd)[K]) const
    {
        if (job_.streamRows)
            stream_ring_pairs<S, K>(first, job_.rows, job_.scale[v], job_.north[v],
                                    job_.south[v], even, odd);
        else
            store_ring_pairs<S, K>(first, job_.rows, job_.scale[v], job_.north[v], job_.south[v],
                                   even, odd);
    }

    const RingSynthesisJob &job_;
    bool checked_ = false;                // nonFinite_ is known
    bool nonFinite_[kMaxBatchVectors]{};  // vector v has a non-finite coefficient
};

template <class S>
void run_ring_analysis(const RingAnalysisJob &job, double *workspace)
{
    Analysis<S>(job, workspace).run();
}

template <class S>
void run_ring_synthesis(const RingSynthesisJob &job)
{
    Synthesis<S>(job).run();
}

}  // namespace
}  // namespace sphercoef::kernels

#endif
