// The convolution object, on the kit's transforms (the steps of the kit's
// Conv2Sphere_semi_memo): the forward transform of the signal, the zonal
// one of the filter, their product and the inverse, with the kit's tables
// and plans.  It stays on the kit, as the zonal transform does (zonal.cpp),
// because the engine's results differ from the kit's in the last bits (the
// engine's constants are the nearest doubles to pi and 1/sqrt(2)).
#include <sphercoef/transforms.hpp>

#include "FST_semi_memo.h"
#include "support/checks.hpp"
#include <sphercoef/owners.hpp>

namespace sphercoef {

namespace {

using detail::checked_state;
using detail::check_grid_span;

// What the convolution's transforms read besides samples and scratch: the
// plans, made first (FFTW aborts when an allocation of its planner fails, so
// they come before the large arrays), then the forward table set, its
// transposed form and the weights.
struct KitTransforms {
    Plan dctII;
    Plan forwardGrid;
    Plan dctIII;
    Plan inverseGrid;
    TableSet forwardTables;
    TableSet inverseTables;
    Weights weights;

    explicit KitTransforms(int bw)
        : dctII(Plan::dct_ii(bw)), forwardGrid(Plan::forward_grid(bw)),
          dctIII(Plan::dct_iii(bw)), inverseGrid(Plan::inverse_grid(bw)),
          forwardTables(TableSet::forward(bw, bw)),
          inverseTables(TableSet::transposed(forwardTables)), weights(bw)
    {
    }

    int bw() const { return forwardTables.bandwidth(); }

    // FST_semi_memo; scratch of 8bw^2 + 7bw doubles.
    void forward(const double *gridRe, const double *gridIm, double *coefRe, double *coefIm,
                 double *scratch, bool realData)
    {
        FST_semi_memo(gridRe, gridIm, coefRe, coefIm, bw(), forwardTables.table(), scratch,
                      realData ? 1 : 0, forwardTables.cutoff(), dctII.handle(),
                      forwardGrid.handle(), weights.data());
    }

    // FZT_semi_memo of real samples (gridIm is read, not used); scratch of
    // 8bw doubles.
    void zonal(const double *gridRe, const double *gridIm, double *zonalRe, double *zonalIm,
               double *scratch)
    {
        FZT_semi_memo(gridRe, gridIm, zonalRe, zonalIm, bw(), forwardTables.table()[0], scratch,
                      1, dctII.handle(), weights.data());
    }

    // InvFST_semi_memo; scratch of 8bw^2 + 10bw doubles.
    void inverse(const double *coefRe, const double *coefIm, double *gridRe, double *gridIm,
                 double *scratch, bool realData)
    {
        InvFST_semi_memo(coefRe, coefIm, gridRe, gridIm, bw(), inverseTables.table(), scratch,
                         realData ? 1 : 0, inverseTables.cutoff(), dctIII.handle(),
                         inverseGrid.handle());
    }
};

// The scratch of a transform of bandwidth bw.
Buffer transform_scratch(int bw) { return Buffer(detail::transform_scratch_doubles(bw).as_int()); }

// A grid array that is made when first needed: the zero imaginary parts that
// the kit reads for real samples, or the imaginary parts it writes when only
// the real ones are wanted.
double *grid_when_needed(Buffer &buffer, int bw)
{
    if (buffer.size() == 0) buffer = Buffer(detail::grid_doubles(bw).as_int());
    return buffer.data();
}

}  // namespace

// Convolution

struct Convolution::State {
    KitTransforms kit;
    Buffer work;          // the scratch of each transform in turn
    Buffer coefficients;  // signal, products: bw^2 real and bw^2 imaginary each; zonal: 2bw
    Buffer zeros;         // imaginary parts of the signal and the filter
    Buffer discardedIm;   // imaginary parts of the output

    explicit State(int bw)
        : kit(bw), work(transform_scratch(bw)),
          coefficients(detail::convolution_coefficient_doubles(bw).as_int())
    {
    }
};

Convolution::Convolution(int bw)
{
    detail::check_convolution_sizes("Convolution", bw);
    state_ = std::make_unique<State>(bw);
}

Convolution::Convolution(Convolution &&) noexcept = default;
Convolution &Convolution::operator=(Convolution &&) noexcept = default;
Convolution::~Convolution() = default;

int Convolution::bandwidth() const noexcept { return state_ ? state_->kit.bw() : 0; }

Convolution::State &Convolution::state(const char *where) { return checked_state(state_, where); }

void Convolution::convolve(std::span<const double> signal, std::span<const double> filter,
                           std::span<double> out)
{
    const char *where = "Convolution::convolve";
    State &s = state(where);
    const int bw = s.kit.bw();
    check_grid_span(where, "signal", signal.size(), bw);
    check_grid_span(where, "filter", filter.size(), bw);
    check_grid_span(where, "out", out.size(), bw);
    detail::DisjointArrays(where).span("signal", signal).span("filter", filter).span("out", out);

    const double *zeros = grid_when_needed(s.zeros, bw);
    const int cc = detail::coefficient_doubles(bw).as_int();
    double *signalRe = s.coefficients.data();
    double *signalIm = signalRe + cc;
    double *productRe = signalIm + cc;
    double *productIm = productRe + cc;
    double *zonalRe = productIm + cc;
    double *zonalIm = zonalRe + bw;
    s.kit.forward(signal.data(), zeros, signalRe, signalIm, s.work.data(), true);
    s.kit.zonal(filter.data(), zeros, zonalRe, zonalIm, s.work.data());
    TransMult(signalRe, signalIm, zonalRe, zonalIm, productRe, productIm, bw);
    s.kit.inverse(productRe, productIm, out.data(), grid_when_needed(s.discardedIm, bw),
                  s.work.data(), true);
}

}  // namespace sphercoef
