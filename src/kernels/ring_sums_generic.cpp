// ring_analysis and ring_synthesis, and the sums from a sampled table
// (sampled_sums.hpp), in plain C++, for any CPU.
#include <cmath>

#include "kernels/ring_sums_impl.hpp"
#include "kernels/sampled_sums_impl.hpp"
#include "kernels/simd_lanes.hpp"

namespace sphercoef::kernels {
namespace {

// One lane per vector: the operations that the loops of ring_sums_impl.hpp ask of their trait, on
// plain doubles, so reversing lanes changes nothing.
struct Scalar : ScalarLanes {
    static constexpr int kAnalysisVectors = 4;
    // 16 degrees hold 8 of each parity, which multiply_degrees takes as four tiles of kTileDegrees
    // = 2.
    static constexpr int kPanelRunDegrees = 16;
    static constexpr int kTileDegrees = 2;
    static constexpr int kTileVectors = 4;
    static constexpr int kSynthesisVectors = 4;
    static void stream(double *p, V v) { *p = v; }
    static V reversed(V v) { return v; }
    // Nothing to order, as stream is an ordinary store here.
    static void fence() {}
    static V load_reversed(const double *p) { return reversed(load(p)); }
    static V sub(V a, V b) { return a - b; }
    static V mul(V a, V b) { return a * b; }
    static V fms(V a, V b, V c) { return a * b - c; }
    // The single rounding of std::fma keeps what rounding a * b to p lost; start_lanes adds it
    // back to the fraction of m log2 sin.
    static V product_error(V a, V b, V p) { return std::fma(a, b, -p); }
    static V round(V a) { return std::nearbyint(a); }
    static V pow2(V k) { return std::ldexp(1.0, static_cast<int>(k)); }
    static V select_ge(V a, V b, V t, V f) { return a >= b ? t : f; }
    // False for a NaN, so a NaN mantissa never stops a run for renormalising.
    static bool any_at_least(V v, double bound) { return std::fabs(v) >= bound; }
};

}  // namespace

void ring_analysis_generic(const RingAnalysisJob &job, double *workspace)
{
    run_ring_analysis<Scalar>(job, workspace);
}

// Takes no workspace: each block's recurrence state lives in local arrays.
void ring_synthesis_generic(const RingSynthesisJob &job) { run_ring_synthesis<Scalar>(job); }

void sampled_analysis_generic(const SampledAnalysisJob &job, double *workspace)
{
    run_sampled_analysis<Scalar>(job, workspace);
}

void sampled_synthesis_generic(const SampledSynthesisJob &job) { run_sampled_synthesis<Scalar>(job); }

}  // namespace sphercoef::kernels
