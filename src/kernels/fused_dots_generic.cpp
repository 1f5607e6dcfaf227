// fused_dots and fused_axpys in plain C++, for any CPU.
#include "kernels/fused_dots_impl.hpp"
#include "kernels/simd_lanes.hpp"

namespace sphercoef::kernels {
namespace {

// The one-lane trait: a mask is a single bool, and prefetches do nothing.
struct Scalar : ScalarLanes {
    static constexpr int rows = 4;
    static constexpr int group = 2;
    static constexpr int unroll = 2;
    static constexpr int axpy_rows = 8;
    static void prefetch(const double *) {}
    static void prefetch_to_l2(const double *) {}
    static V in_register(V v) { return v; }
    static void store_first(double *p, int n, V v)
    {
        if (n > 0) *p = v;
    }
    using M = bool;
    // For a row of 5 entries at k = 5, n is 0 and the mask false.
    static M mask_first(int n) { return n > 0; }
    // The pointer is read only under a true mask, since a pass runs to its longest row and shorter
    // ones are asked for entries past their end.
    static V load_masked(const double *p, M m) { return m ? *p : 0.0; }
    static V load_first(const double *p, int n) { return load_masked(p, mask_first(n)); }
};

}  // namespace

void fused_dots_generic(const DotsJob &job) { run_fused_dots<Scalar>(job); }

void fused_axpys_generic(const AxpysJob &job) { run_fused_axpys<Scalar>(job); }

}  // namespace sphercoef::kernels
