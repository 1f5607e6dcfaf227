// The exact side of the accuracy study: the ring pairs of a grid known to
// far beyond double precision, the functions P_l^m of one order at them
// (computed in __float128, kept in long double), and the synthesis and
// analysis of one order from those values, summed in long double.
#ifndef SPHERCOEF_BENCH_ACCURACY_REFERENCE_HPP
#define SPHERCOEF_BENCH_ACCURACY_REFERENCE_HPP

#include <string>
#include <vector>

namespace accuracy {

using Real = long double;

// The ring pairs of a grid symmetric about the equator: pair j holds the
// northern ring at colatitude theta[j] and the southern one at pi - theta[j],
// both of weight weight[j] (the quadrature weight of dx on [-1, 1]); the
// weights integrate exactly the products P_l^m P_l'^m, l, l' < bw.
struct RingPairs {
    std::string name;
    int bw;
    std::vector<Real> theta;        // pairs
    std::vector<Real> weight;       // pairs
    std::vector<__float128> log2Sin;  // pairs: log2 sin theta, for the starting values
    int pairs() const { return static_cast<int>(theta.size()); }
};

// Today's grid: 2bw rings at (2j+1) pi / (4bw), bw pairs.
RingPairs equiangular_pairs(int bw);
// Gauss-Legendre rings for degrees below bw: bw rings (bw even), bw / 2 pairs.
RingPairs gauss_legendre_pairs(int bw);

// The functions of order m at the ring pairs: value(j, i) = P_{m+i}^m(cos
// theta_j), i < bw - m, orthonormal on [-1, 1] (P_0^0 = 1/sqrt(2)), the
// Condon-Shortley sign included.
class OrderValues {
public:
    OrderValues(const RingPairs &rings, int m, int threads);
    int m() const { return m_; }
    int degrees() const { return degrees_; }
    int pairs() const { return pairs_; }
    Real value(int j, int i) const { return values_[static_cast<std::size_t>(j) * degrees_ + i]; }
    const Real *at_pair(int j) const { return values_.data() + static_cast<std::size_t>(j) * degrees_; }

private:
    int m_, degrees_, pairs_;
    std::vector<Real> values_;  // pairs x degrees
};

// The rows of one order at the 2 pairs rings (northern ring j at [j], its
// southern partner at [2 pairs - 1 - j], the layout of the engine's Fourier
// rows): row = sum_i coef[i] P_{m+i}^m at each ring.
std::vector<Real> exact_synthesis(const OrderValues &p, const std::vector<double> &coef);
// The coefficients sum over rings of weight times row times P_{m+i}^m, from
// rows in the layout above, with the weights of `rings`.
std::vector<Real> exact_analysis(const OrderValues &p, const RingPairs &rings,
                                 const std::vector<double> &row);

}  // namespace accuracy

#endif
