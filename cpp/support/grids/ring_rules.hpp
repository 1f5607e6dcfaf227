// The colatitudes and quadrature weights of the named grids, as Grid's
// makers (grid.hpp) take them.  Every rule orders its rings from the north
// pole, and a ring and its mirror across the equator get cosines of opposite
// sign and equal sines, bit for bit.  Internal to the library; not
// installed.
#ifndef SPHERCOEF_CPP_SUPPORT_GRIDS_RING_RULES_HPP
#define SPHERCOEF_CPP_SUPPORT_GRIDS_RING_RULES_HPP

#include <vector>

namespace sphercoef::detail {

// The rings of a quadrature rule in colatitude: theta_j, cos theta_j,
// sin theta_j and the weight w_j (sum w_j g(cos theta_j) = integral of g
// over [-1, 1]), rings values each.
struct RingRule {
    std::vector<double> theta, cos, sin, weights;

    explicit RingRule(int rings) : theta(rings), cos(rings), sin(rings), weights(rings) {}
    int rings() const noexcept { return static_cast<int>(theta.size()); }
};

// Rings at theta_j = pi p_j / q, p_j = offset + stride j, q = denominator,
// j = 0..rings-1, all within [0, pi]; the weights are zero.  The angles are
// formed in long double as (p_j * pi) / q, the form the engine uses for
// today's grid; the cosines and sines are those of each ring's own angle,
// or, `mirrored`, those of its northern mirror's for a southern ring (and 0
// and 1 on the equator).
RingRule rational_rings(int rings, int offset, int stride, int denominator, bool mirrored);

// Today's rings for bandwidth bw with the kit's weights (makeweights), 2bw;
// each ring's cosine and sine as the engine computes them.
RingRule equiangular_rule(int bw);

// Fejer's first rule on nlat rings at (j + 1/2) pi / nlat.
RingRule fejer1_rule(int nlat);

// Fejer's second rule on nlat rings at (j + 1) pi / (nlat + 1).
RingRule fejer2_rule(int nlat);

// Clenshaw-Curtis on nlat >= 2 rings at j pi / (nlat - 1).
RingRule clenshaw_curtis_rule(int nlat);

// The n rings at j pi / n, the pole's weight zero and Fejer's second rule on
// the others.
RingRule equiangular_poles_rule(int n);

// Gauss-Legendre on nlat rings: the zeros of P_nlat(cos theta) and their
// weights, by Newton's method in long double.
RingRule gauss_legendre_rule(int nlat);

}  // namespace sphercoef::detail

#endif
