/// @file
/// The zonal transform of the C++ interface: `sphercoef::ZonalTransform`,
/// the order-0 coefficients z_l = c(l, 0), l < bw, of a function from its
/// samples, without a Fourier transform of the grid.
///
/// Grids are the (2bw)^2 samples of the equiangular grid, as in
/// transforms.hpp: sample (j, k) at j*2bw + k, colatitude
/// theta_j = (2j+1) pi / (4bw), longitude phi_k = 2 pi k / (2bw).  The result
/// is bw values, z_l at index l; real and imaginary parts sit in separate
/// arrays, which must not overlap each other or the inputs (the call throws
/// std::invalid_argument naming both).
///
/// Errors: a bad bandwidth, a span of the wrong size, spans that overlap, or
/// a size that exceeds an int throws std::invalid_argument naming the
/// argument; a failed
/// allocation throws std::bad_alloc; calling a transform on a moved-from
/// object throws std::logic_error.  The outputs are untouched when a call
/// throws.
///
/// Threads: as for the objects of transforms.hpp, one caller at a time on
/// one object; distinct objects may be used on different threads at once.
#ifndef SPHERCOEF_ZONAL_HPP
#define SPHERCOEF_ZONAL_HPP

#include <memory>
#include <span>

namespace sphercoef {

/// The zonal transform of bandwidth bw: the coefficients c(l, 0) that
/// ForwardTransform would give for the same samples, from the row sums of
/// the grid and one order-0 Legendre analysis.  For a function of
/// colatitude alone they are all its coefficients.  The object owns the
/// cosine-series table of order 0, the weights, the DCT plan and its scratch.
/// One caller at a time: calls from two threads at once on one object are
/// not allowed.
class ZonalTransform {
public:
    /// Throws std::invalid_argument when bw < 1 or (2bw)^2 exceeds an int,
    /// std::bad_alloc when memory runs out.
    explicit ZonalTransform(int bw);
    /// Takes the other's state; the other may then only be destroyed or
    /// assigned to.
    ZonalTransform(ZonalTransform &&other) noexcept;
    /// Releases this state and takes the other's.
    ZonalTransform &operator=(ZonalTransform &&other) noexcept;
    ZonalTransform(const ZonalTransform &) = delete;
    ZonalTransform &operator=(const ZonalTransform &) = delete;
    ~ZonalTransform();

    /// The bandwidth bw; 0 for a moved-from object.
    int bandwidth() const noexcept;

    /// Zonal coefficients zonalRe, zonalIm (bw each) of complex samples
    /// gridRe + i gridIm ((2bw)^2 each), as FZT_semi_memo with realData = 0.
    void transform(std::span<const double> gridRe, std::span<const double> gridIm,
                   std::span<double> zonalRe, std::span<double> zonalIm);
    /// Zonal coefficients of real samples grid ((2bw)^2): zonalRe (bw) as
    /// FZT_semi_memo with realData != 0, zonalIm (bw) set to zero.
    void transform_real(std::span<const double> grid, std::span<double> zonalRe,
                        std::span<double> zonalIm);

private:
    struct State;
    State &state(const char *where);
    std::unique_ptr<State> state_;
};

}  // namespace sphercoef

#endif
