// fused_dots and fused_axpys in plain C++, for any CPU.
#include "kernels/fused_dots_impl.hpp"

namespace sphercoef::kernels {
namespace {

struct Scalar {
    using V = double;
    static constexpr int unroll = 2;
    static constexpr int W = 1;
    static void prefetch(const double *) {}
    static V set1(double x) { return x; }
    static void store(double *p, V v) { *p = v; }
    static void store_first(double *p, int n, V v)
    {
        if (n > 0) *p = v;
    }
    static V zero() { return 0.0; }
    static V load(const double *p) { return *p; }
    static V load_first(const double *p, int n) { return n > 0 ? *p : 0.0; }
    static V fma(V a, V b, V c) { return a * b + c; }
    static V add(V a, V b) { return a + b; }
    static double sum(V a) { return a; }
};

}  // namespace

void fused_dots_generic(const DotsJob &job) { run_fused_dots<Scalar>(job); }

void fused_axpys_generic(const AxpysJob &job) { run_fused_axpys<Scalar>(job); }

}  // namespace sphercoef::kernels
