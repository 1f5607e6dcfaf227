// A scalar model of the Legendre step on the fly: the kernels' arithmetic
// (kernels/ring_sums_impl.hpp) one ring pair at a time, with each source of
// rounding switchable between double and long double, and the remedies
// under study as further choices.  A variant gives the values Q_l = P_l^m /
// sigma_l at every ring pair and the scales sigma_l; the sums over degrees
// (synthesis) or ring pairs (analysis) then take them as a choice of
// summation says.
#ifndef SPHERCOEF_BENCH_ACCURACY_MODEL_HPP
#define SPHERCOEF_BENCH_ACCURACY_MODEL_HPP

#include <vector>

#include "library_step.hpp"
#include "reference.hpp"

namespace accuracy {

// Q_m at the rings: from the reference's P_m^m, or as the kernels compute it
// (the double P_m^m / sin^m times 2^(m log2 sin) by a polynomial).
enum class Start { exact, kernel };

// The recurrence Q_{l+1} = A_l x Q_l - Q_{l-1}:
//   long_double   in long double (inputs rounded or not, see Variant)
//   plain         in double as the kernels: t = A x rounded, fma(t, Q, -Q_{l-1})
//   x_split       plain plus the exact rest of A x (the rounding of t and of
//                 x): fma(fma(A, x_lo, fma(A, x, -t)), Q, plain)
//   xa_split      x_split with the rest of A as well: the rest
//                 fma(A_lo, x, fma(A, x_lo, fma(A, x, -t)))
//   x_rest        plain plus A x_lo Q alone (x's rounding, not t's)
//   d_form        where x > 1/2, A Q - (A d) Q - Q_{l-1} with d = 1 - x
//                 (= 2 sin^2(theta/2)) rounded once, plain elsewhere
//   double_double Q, A and x as pairs of doubles
enum class Recurrence { long_double, plain, x_split, xa_split, x_rest, d_form, double_double };

// The sums: in long double, or in double as the kernels (plain: fused
// multiply-adds in order, a lane of eight ring pairs each in the analysis),
// in blocks (16 terms summed apart, then added), or compensated (the
// products' and sums' errors carried in a second double).
enum class Sum { long_double, plain, blocks, compensated };

struct Variant {
    const char *name;
    Recurrence recurrence;
    Start start;
    bool roundX;        // long_double: x rounded to double
    bool roundFactors;  // long_double: A_l and sigma_l the engine's doubles
    Sum sum;
    int reseedEvery = 0;  // double recurrences: Q_l, Q_{l-1} reset from the reference every so many degrees
};

// The values of one variant at one order.
struct ModelValues {
    std::vector<Real> q;      // pairs x degrees
    std::vector<Real> sigma;  // degrees
    int degrees;
};

// Everything the model reads of an order m: the rings, the library's
// doubles and the reference (read only by the exact start and by reseeding;
// may be null for the others).
struct ModelOrder {
    const RingPairs &rings;
    const LibraryStep &library;
    int m;
    const OrderValues *reference;
};

ModelValues model_values(const ModelOrder &order, const Variant &variant);

// The rows (2 pairs, layout of exact_synthesis) of coefficients coef from
// the values, summed as `sum` says; the coefficients are scaled by sigma in
// double where the variant rounds the factors (or recurs in double).
std::vector<Real> model_synthesis(const ModelValues &values, const Variant &variant,
                                  const std::vector<double> &coef);
// The coefficients of rows `row` (layout above) with weights (2 pairs).
std::vector<Real> model_analysis(const ModelValues &values, const Variant &variant,
                                 const std::vector<double> &row, const std::vector<double> &weights);

}  // namespace accuracy

#endif
