/// @file
/// `sphercoef::Grid`, the rings a function is sampled on, and its makers.
///
/// A grid is a list of rings, ordered from the north pole southwards.  Ring
/// j lies at colatitude theta_j (0 <= theta_0 < theta_1 < ... <= pi) and
/// holds nphi_j samples at the longitudes phi0_j + 2 pi k / nphi_j,
/// k = 0..nphi_j - 1.  Its quadrature weight w_j is that of the colatitude
/// alone, normalised so that for a function f of the sphere that the grid
/// integrates exactly
///
///     sum_j w_j (2 pi / nphi_j) sum_k f(theta_j, phi_k)  =  integral of f dOmega,
///
/// that is, sum_j w_j g(cos theta_j) = integral of g(x) dx over [-1, 1] for
/// the polynomials g the rule integrates; the weights of every maker sum
/// to 2 (but those of equiangular_poles(1), whose one ring is the pole).
/// A grid holds O(rings) numbers: seven per ring.
///
/// Analysis (samples -> coefficients, weights applied) is exact on a grid up
/// to a band limit the grid states (`analysis_lmax`, `analysis_mmax`);
/// synthesis and the adjoint of analysis take any band limit on any grid.
#ifndef SPHERCOEF_GRID_HPP
#define SPHERCOEF_GRID_HPP

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sphercoef {

namespace detail {
struct RingRule;
}

/// Which maker made a grid.
enum class GridKind {
    equiangular,        ///< today's 2bw x 2bw grid, rings at (2j+1) pi / (4bw)
    equiangular_poles,  ///< rings at j pi / n, the north pole first
    fejer1,             ///< rings at (j + 1/2) pi / nlat, no poles
    fejer2,             ///< rings at (j + 1) pi / (nlat + 1), no poles
    clenshaw_curtis,    ///< rings at j pi / (nlat - 1), both poles
    gauss_legendre,     ///< rings at the zeros of P_nlat(cos theta)
    rings,              ///< the caller's rings
};

/// The rings of a sampling of the sphere: colatitudes, their cosines and
/// sines, quadrature weights, samples per ring and first longitudes.  A
/// value type: copies are independent and a grid never changes once made,
/// so that one grid may serve any number of threads.  The makers' sizes
/// are checked with std::invalid_argument naming the argument; memory that
/// runs out throws std::bad_alloc.
class Grid {
public:
    /// Today's grid of bandwidth bw: 2bw rings at theta_j = (2j+1) pi / (4bw),
    /// 2bw samples each, phi0 = 0; the weights are the first 2bw of the
    /// kit's makeweights, bit for bit.  Analysis is exact for lmax <= bw - 1.
    /// Throws std::invalid_argument when bw < 1 or (2bw)^2 exceeds an int.
    static Grid equiangular(int bw);

    /// The n x n equiangular grid that includes the north pole: rings at
    /// theta_j = j pi / n, j = 0..n-1, n samples each.  The weights are
    /// Fejer's second rule on the n - 1 rings off the pole (the pole weighs
    /// 0); analysis is exact for lmax <= n/2 - 1 (n even; (n-3)/2 for odd
    /// n), the longitudes ask mmax <= (n-1)/2.  Throws
    /// std::invalid_argument when n < 1 or n^2 exceeds an int.
    static Grid equiangular_poles(int n);

    /// The same rings as equiangular_poles(n), 2n samples each (the n x 2n
    /// grid).  Throws std::invalid_argument when n < 1 or 2n^2 exceeds an
    /// int.
    static Grid equiangular_poles_2n(int n);

    /// Fejer's first rule: nlat rings at theta_j = (j + 1/2) pi / nlat, no
    /// pole, nlon samples each (today's rings when nlat = 2bw, with weights
    /// from a sine transform instead of the kit's sums).  Exact for
    /// lmax <= (nlat - 1) / 2.  Throws std::invalid_argument when nlat < 1,
    /// nlon < 1 or nlat * nlon exceeds an int.
    static Grid fejer1(int nlat, int nlon, double phi0 = 0.0);

    /// Fejer's second rule: nlat rings at theta_j = (j + 1) pi / (nlat + 1),
    /// no pole, nlon samples each.  Exact for lmax <= (nlat - 1) / 2; an odd
    /// nlat = 2 lmax + 1 is the smallest for lmax.  Throws as fejer1.
    static Grid fejer2(int nlat, int nlon, double phi0 = 0.0);

    /// Clenshaw-Curtis: nlat >= 2 rings at theta_j = j pi / (nlat - 1), both
    /// poles, nlon samples each.  Exact for lmax <= (nlat - 1) / 2.  Throws
    /// std::invalid_argument when nlat < 2, nlon < 1 or nlat * nlon exceeds
    /// an int.
    static Grid clenshaw_curtis(int nlat, int nlon, double phi0 = 0.0);

    /// Gauss-Legendre: nlat rings at the zeros of P_nlat(cos theta), nlon
    /// samples each; theta_j, cos theta_j and sin theta_j correctly rounded
    /// and the weights within half a unit in the last place (as measured up
    /// to 10,000 rings), in O(nlat^2) time (0.2 s at 10,000).  Exact for
    /// lmax <= nlat - 1.  Throws as fejer1.
    static Grid gauss_legendre(int nlat, int nlon, double phi0 = 0.0);

    /// The caller's rings: theta (rings, strictly increasing in [0, pi]; a
    /// theta of pi is the south pole), weights (rings, finite; empty for all
    /// zero, a grid for synthesis and its adjoint only), nphi (rings, each
    /// >= 1, their sum within an int) and phi0 (rings, finite; empty for all
    /// zero).  analysis_lmax is the band limit up to which the caller's
    /// weights integrate exactly, -1 (none) refusing analysis; a claim >= 0
    /// is checked: the weights must integrate P_k(cos theta),
    /// k <= 2 analysis_lmax, to 1e-10.  The cosines and sines are those of
    /// theta in long double, rounded.  Throws std::invalid_argument naming
    /// the argument and entry that is wrong.
    static Grid from_rings(std::span<const double> theta, std::span<const double> weights,
                           std::span<const int> nphi, std::span<const double> phi0 = {},
                           int analysis_lmax = -1);

    /// The maker of this grid.
    GridKind kind() const noexcept { return kind_; }
    /// What the grid is, for messages ("Gauss-Legendre grid of 64 x 128").
    const std::string &name() const noexcept { return name_; }

    /// The number of rings.
    int rings() const noexcept { return static_cast<int>(theta_.size()); }
    /// The number of samples of all rings, sum of nphi_j (fits an int).
    int samples() const noexcept { return samples_; }

    /// Colatitudes theta_j, rings values, increasing.
    std::span<const double> theta() const noexcept { return theta_; }
    /// cos theta_j, rings values, rounded from a value in extended
    /// precision.  On the grids of the named makers but equiangular (whose
    /// rings carry the values today's transforms compute for each), a ring
    /// and its mirror across the equator have cosines of opposite sign and
    /// equal sines and weights, bit for bit.
    std::span<const double> cos_theta() const noexcept { return cos_; }
    /// sin theta_j, rings values, as cos_theta.
    std::span<const double> sin_theta() const noexcept { return sin_; }
    /// Quadrature weights w_j, rings values (normalisation above).
    std::span<const double> weights() const noexcept { return weights_; }
    /// Samples per ring nphi_j, rings values.
    std::span<const int> nphi() const noexcept { return nphi_; }
    /// First longitudes phi0_j, rings values.
    std::span<const double> phi0() const noexcept { return phi0_; }
    /// Index of ring j's first sample among samples() in ring order, rings
    /// values: the sum of nphi over the rings before j.
    std::span<const std::int64_t> ring_start() const noexcept { return start_; }

    /// The largest lmax for which analysis on this grid is exact, -1 when
    /// it is exact for none (no weights).
    int analysis_lmax() const noexcept { return lmaxExact_; }
    /// The largest mmax whose orders the longitudes of every weighted ring
    /// keep apart: (min nphi_j - 1) / 2 over the rings off the poles with
    /// w_j != 0 (a pole's samples hold order 0 alone); analysis_lmax() when
    /// every weighted ring is a pole, -1 when no ring is weighted.
    int analysis_mmax() const noexcept { return mmaxExact_; }
    /// Throws std::invalid_argument, with a message that names the grid and
    /// its limit ("... analysis on this grid is exact up to lmax = N"),
    /// unless analysis of band limit (lmax, mmax) is exact on this grid.
    /// where starts the message.
    void check_analysis(const char *where, int lmax, int mmax) const;

private:
    Grid() = default;
    // The grid of the rings of `rule` (colatitudes, cosines, sines and
    // weights) with nphi[j] samples from phi0[j] on ring j (rule.rings()
    // values each), exact for analysis up to lmaxExact.
    static Grid assemble(GridKind kind, std::string name, detail::RingRule rule,
                         std::vector<int> nphi, std::vector<double> phi0, int lmaxExact);
    // The same with nphi samples from phi0 on every ring.
    static Grid of_rule(GridKind kind, std::string name, detail::RingRule rule, int nphi,
                        double phi0, int lmaxExact);
    // Sets the fields that follow from the rings: samples, ring starts and
    // the order limit of the longitudes.
    void finish();

    GridKind kind_ = GridKind::rings;
    std::string name_;
    std::vector<double> theta_, cos_, sin_, weights_, phi0_;
    std::vector<int> nphi_;
    std::vector<std::int64_t> start_;
    int samples_ = 0;
    int lmaxExact_ = -1;
    int mmaxExact_ = -1;
};

}  // namespace sphercoef

#endif
