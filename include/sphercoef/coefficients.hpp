/// @file
/// Array sizes and the coefficient layout of the C++ interface, and
/// `sphercoef::Coefficients`, an owner of one set of coefficients.
///
/// A function of bandwidth bw has one coefficient c(l, m) for every degree
/// 0 <= l < bw and order -l <= m <= l, bw^2 in all, with respect to the
/// orthonormal harmonics Y_l^m(theta, phi) = P_l^m(cos theta) e^{i m phi} /
/// sqrt(2 pi) (m >= 0, P_l^m with the (-1)^m phase) and
/// Y_l^{-m} = (-1)^m conj(Y_l^m).  Real and imaginary parts are held in two
/// arrays of bw^2 doubles; (l, m) sits at `coefficient_index(bw, l, m)`:
/// orders 0..bw-1 first, then -(bw-1)..-1, each order's degrees contiguous
/// and increasing.
///
/// A band limit (lmax, mmax), 0 <= mmax <= lmax, holds the c(l, m) of
/// degrees 0 <= l <= lmax and orders |m| <= min(l, mmax) in the same order:
/// orders 0..mmax, each with its degrees |m|..lmax, then -mmax..-1.  The
/// layout of bandwidth bw is the band limit lmax = mmax = bw - 1.
#ifndef SPHERCOEF_COEFFICIENTS_HPP
#define SPHERCOEF_COEFFICIENTS_HPP

#include <complex>
#include <span>
#include <vector>

namespace sphercoef {

/// Samples in one array of the 2bw x 2bw grid, (2bw)^2.  Throws
/// std::invalid_argument when bw < 1 or the count exceeds an int.
int grid_size(int bw);

/// Coefficients in one coefficient array, bw^2.  Throws
/// std::invalid_argument when bw < 1 or the count exceeds an int.
int coefficient_count(int bw);

/// Index of c(l, m) in a coefficient array of bandwidth bw (the kit's
/// kordindex(m, l, bw)).  Throws std::invalid_argument unless bw >= 1 and
/// 0 <= |m| <= l < bw.
int coefficient_index(int bw, int l, int m);

/// The degrees 0..lmax and orders |m| <= mmax of a set of coefficients
/// (see the layout above); 0 <= mmax <= lmax.
struct BandLimit {
    int lmax;  ///< The largest degree, at least 0.
    int mmax;  ///< The largest order, 0..lmax.

    /// The band limit of bandwidth bw: lmax = mmax = bw - 1.
    static constexpr BandLimit of_bandwidth(int bw) noexcept { return {bw - 1, bw - 1}; }
};

/// Coefficients in one coefficient array of band limit (lmax, mmax),
/// (lmax + 1)(2 mmax + 1) - mmax (mmax + 1); bw^2 for
/// BandLimit::of_bandwidth(bw).  Throws std::invalid_argument unless
/// 0 <= mmax <= lmax, or when the count exceeds an int.
int coefficient_count(BandLimit band);

/// Index of c(l, m) in a coefficient array of band limit (lmax, mmax); the
/// same as coefficient_index(bw, l, m) for BandLimit::of_bandwidth(bw).
/// Throws std::invalid_argument unless the band limit is valid (as for
/// coefficient_count), 0 <= l <= lmax and |m| <= min(l, mmax).
int coefficient_index(BandLimit band, int l, int m);

/// The bw^2 complex coefficients of one function of bandwidth bw, zero when
/// made; re() and im() give the two arrays in the layout above, ready for
/// the transforms.  A value type: copies are independent.
class Coefficients {
public:
    /// All bw^2 coefficients zero.  Throws std::invalid_argument when bw < 1
    /// or bw^2 exceeds an int, std::bad_alloc when memory runs out.
    explicit Coefficients(int bw);

    /// The bandwidth bw.
    int bandwidth() const noexcept { return bw_; }

    /// Real parts, bw^2 values at coefficient_index(bw, l, m).
    std::span<double> re() noexcept { return re_; }
    /// Real parts, read only.
    std::span<const double> re() const noexcept { return re_; }
    /// Imaginary parts, bw^2 values at coefficient_index(bw, l, m).
    std::span<double> im() noexcept { return im_; }
    /// Imaginary parts, read only.
    std::span<const double> im() const noexcept { return im_; }

    /// c(l, m).  Throws std::invalid_argument unless 0 <= |m| <= l < bw.
    std::complex<double> at(int l, int m) const;

    /// Sets c(l, m) to value.  Throws std::invalid_argument unless
    /// 0 <= |m| <= l < bw.
    void set(int l, int m, std::complex<double> value);

private:
    int bw_;
    std::vector<double> re_;
    std::vector<double> im_;
};

}  // namespace sphercoef

#endif
