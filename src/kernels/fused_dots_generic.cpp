// fused_dots and fused_axpys in plain C++, for any CPU.
#include "kernels/fused_dots_impl.hpp"
#include "kernels/simd_lanes.hpp"

namespace sphercoef::kernels {
namespace {

struct Scalar : ScalarLanes {
    static constexpr int unroll = 2;
    static void prefetch(const double *) {}
    static void store_first(double *p, int n, V v)
    {
        if (n > 0) *p = v;
    }
    static V load_first(const double *p, int n) { return n > 0 ? *p : 0.0; }
};

}  // namespace

void fused_dots_generic(const DotsJob &job) { run_fused_dots<Scalar>(job); }

void fused_axpys_generic(const AxpysJob &job) { run_fused_axpys<Scalar>(job); }

}  // namespace sphercoef::kernels
