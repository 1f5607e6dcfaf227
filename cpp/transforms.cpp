#include "transforms.hpp"

#include <utility>

#include "FST_semi_memo.h"
#include "checks.hpp"
#include "engine.hpp"
#include "owners.hpp"

namespace sphercoef {

namespace {

using detail::check_coefficient_span;
using detail::checked_state;
using detail::check_grid_span;

// What the forward and the zonal transform read besides samples and scratch.
struct Analysis {
    TableSet tables;
    Weights weights;
    Plan dctII;
    Plan grid;

    Analysis(int bw, int cutoff)
        : tables(TableSet::forward(bw, cutoff)), weights(bw), dctII(Plan::dct_ii(bw)),
          grid(Plan::forward_grid(bw))
    {
    }

    int bw() const { return tables.bandwidth(); }

    // FST_semi_memo; scratch of 8bw^2 + 7bw doubles.
    void forward(const double *gridRe, const double *gridIm, double *coefRe, double *coefIm,
                 double *scratch, bool realData)
    {
        FST_semi_memo(gridRe, gridIm, coefRe, coefIm, bw(), tables.table(), scratch,
                      realData ? 1 : 0, tables.cutoff(), dctII.handle(), grid.handle(),
                      weights.data());
    }

    // FZT_semi_memo of real samples (gridIm is read, not used); cutoff >= 1,
    // scratch of 8bw doubles.
    void zonal(const double *gridRe, const double *gridIm, double *zonalRe, double *zonalIm,
               double *scratch)
    {
        FZT_semi_memo(gridRe, gridIm, zonalRe, zonalIm, bw(), tables.table()[0], scratch, 1,
                      dctII.handle(), weights.data());
    }
};

// What the inverse transform reads besides coefficients and scratch.
struct Synthesis {
    TableSet tables;
    Plan dctIII;
    Plan grid;

    explicit Synthesis(const TableSet &forward)
        : tables(TableSet::transposed(forward)), dctIII(Plan::dct_iii(forward.bandwidth())),
          grid(Plan::inverse_grid(forward.bandwidth()))
    {
    }

    int bw() const { return tables.bandwidth(); }

    // InvFST_semi_memo; scratch of 8bw^2 + 10bw doubles.
    void inverse(const double *coefRe, const double *coefIm, double *gridRe, double *gridIm,
                 double *scratch, bool realData)
    {
        InvFST_semi_memo(coefRe, coefIm, gridRe, gridIm, bw(), tables.table(), scratch,
                         realData ? 1 : 0, tables.cutoff(), dctIII.handle(), grid.handle());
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

// ForwardTransform

struct ForwardTransform::State {
    detail::ForwardEngine engine;

    State(int bw, int cutoff, int threads) : engine(bw, cutoff, threads) {}
};

ForwardTransform::ForwardTransform(int bw) : ForwardTransform(bw, bw) {}

ForwardTransform::ForwardTransform(int bw, int cutoff) : ForwardTransform(bw, cutoff, 1) {}

ForwardTransform::ForwardTransform(int bw, int cutoff, int threads)
{
    detail::check_transform_sizes("ForwardTransform", bw, cutoff);
    const int count = detail::resolve_threads("ForwardTransform", threads);
    state_ = std::make_unique<State>(bw, cutoff, count);
}

ForwardTransform::ForwardTransform(ForwardTransform &&) noexcept = default;
ForwardTransform &ForwardTransform::operator=(ForwardTransform &&) noexcept = default;
ForwardTransform::~ForwardTransform() = default;

int ForwardTransform::bandwidth() const noexcept { return state_ ? state_->engine.bandwidth() : 0; }

int ForwardTransform::cutoff() const noexcept { return state_ ? state_->engine.cutoff() : 0; }

int ForwardTransform::threads() const noexcept { return state_ ? state_->engine.threads() : 0; }

ForwardTransform::State &ForwardTransform::state(const char *where) { return checked_state(state_, where); }

void ForwardTransform::transform(std::span<const double> gridRe, std::span<const double> gridIm,
                                 std::span<double> coefRe, std::span<double> coefIm)
{
    const char *where = "ForwardTransform::transform";
    State &s = state(where);
    const int bw = s.engine.bandwidth();
    check_grid_span(where, "gridRe", gridRe.size(), bw);
    check_grid_span(where, "gridIm", gridIm.size(), bw);
    check_coefficient_span(where, "coefRe", coefRe.size(), bw);
    check_coefficient_span(where, "coefIm", coefIm.size(), bw);
    s.engine.transform(gridRe.data(), gridIm.data(), coefRe.data(), coefIm.data());
}

void ForwardTransform::transform_real(std::span<const double> grid, std::span<double> coefRe,
                                      std::span<double> coefIm)
{
    const char *where = "ForwardTransform::transform_real";
    State &s = state(where);
    const int bw = s.engine.bandwidth();
    check_grid_span(where, "grid", grid.size(), bw);
    check_coefficient_span(where, "coefRe", coefRe.size(), bw);
    check_coefficient_span(where, "coefIm", coefIm.size(), bw);
    s.engine.transform_real(grid.data(), coefRe.data(), coefIm.data());
}

void ForwardTransform::transform(std::span<const std::complex<double>> grid,
                                 std::span<double> coefRe, std::span<double> coefIm)
{
    const char *where = "ForwardTransform::transform";
    State &s = state(where);
    const int bw = s.engine.bandwidth();
    check_grid_span(where, "grid", grid.size(), bw);
    check_coefficient_span(where, "coefRe", coefRe.size(), bw);
    check_coefficient_span(where, "coefIm", coefIm.size(), bw);
    s.engine.transform_interleaved(reinterpret_cast<const double *>(grid.data()), coefRe.data(),
                                   coefIm.data());
}

Coefficients ForwardTransform::transform(std::span<const double> gridRe,
                                         std::span<const double> gridIm)
{
    Coefficients coef(state("ForwardTransform::transform").engine.bandwidth());
    transform(gridRe, gridIm, coef.re(), coef.im());
    return coef;
}

Coefficients ForwardTransform::transform_real(std::span<const double> grid)
{
    Coefficients coef(state("ForwardTransform::transform_real").engine.bandwidth());
    transform_real(grid, coef.re(), coef.im());
    return coef;
}

// InverseTransform

struct InverseTransform::State {
    detail::InverseEngine engine;

    State(int bw, int cutoff, int threads) : engine(bw, cutoff, threads) {}
};

InverseTransform::InverseTransform(int bw) : InverseTransform(bw, bw) {}

InverseTransform::InverseTransform(int bw, int cutoff) : InverseTransform(bw, cutoff, 1) {}

InverseTransform::InverseTransform(int bw, int cutoff, int threads)
{
    detail::check_transform_sizes("InverseTransform", bw, cutoff);
    const int count = detail::resolve_threads("InverseTransform", threads);
    state_ = std::make_unique<State>(bw, cutoff, count);
}

InverseTransform::InverseTransform(InverseTransform &&) noexcept = default;
InverseTransform &InverseTransform::operator=(InverseTransform &&) noexcept = default;
InverseTransform::~InverseTransform() = default;

int InverseTransform::bandwidth() const noexcept { return state_ ? state_->engine.bandwidth() : 0; }

int InverseTransform::cutoff() const noexcept { return state_ ? state_->engine.cutoff() : 0; }

int InverseTransform::threads() const noexcept { return state_ ? state_->engine.threads() : 0; }

InverseTransform::State &InverseTransform::state(const char *where) { return checked_state(state_, where); }

void InverseTransform::transform(std::span<const double> coefRe, std::span<const double> coefIm,
                                 std::span<double> gridRe, std::span<double> gridIm)
{
    const char *where = "InverseTransform::transform";
    State &s = state(where);
    const int bw = s.engine.bandwidth();
    check_coefficient_span(where, "coefRe", coefRe.size(), bw);
    check_coefficient_span(where, "coefIm", coefIm.size(), bw);
    check_grid_span(where, "gridRe", gridRe.size(), bw);
    check_grid_span(where, "gridIm", gridIm.size(), bw);
    s.engine.transform(coefRe.data(), coefIm.data(), gridRe.data(), gridIm.data());
}

void InverseTransform::transform(std::span<const double> coefRe, std::span<const double> coefIm,
                                 std::span<std::complex<double>> grid)
{
    const char *where = "InverseTransform::transform";
    State &s = state(where);
    const int bw = s.engine.bandwidth();
    check_coefficient_span(where, "coefRe", coefRe.size(), bw);
    check_coefficient_span(where, "coefIm", coefIm.size(), bw);
    check_grid_span(where, "grid", grid.size(), bw);
    s.engine.transform_interleaved(coefRe.data(), coefIm.data(),
                                   reinterpret_cast<double *>(grid.data()));
}

void InverseTransform::transform_real(std::span<const double> coefRe,
                                      std::span<const double> coefIm, std::span<double> grid)
{
    const char *where = "InverseTransform::transform_real";
    State &s = state(where);
    const int bw = s.engine.bandwidth();
    check_coefficient_span(where, "coefRe", coefRe.size(), bw);
    check_coefficient_span(where, "coefIm", coefIm.size(), bw);
    check_grid_span(where, "grid", grid.size(), bw);
    s.engine.transform_real(coefRe.data(), coefIm.data(), grid.data());
}

namespace {

void check_bandwidth_of(const char *where, const Coefficients &coef, int bw)
{
    if (coef.bandwidth() != bw)
        detail::fail(where, "coef has bandwidth " + std::to_string(coef.bandwidth()) +
                                ", expected bw = " + std::to_string(bw));
}

}  // namespace

void InverseTransform::transform(const Coefficients &coef, std::span<double> gridRe,
                                 std::span<double> gridIm)
{
    check_bandwidth_of("InverseTransform::transform", coef,
                       state("InverseTransform::transform").engine.bandwidth());
    transform(coef.re(), coef.im(), gridRe, gridIm);
}

void InverseTransform::transform_real(const Coefficients &coef, std::span<double> grid)
{
    check_bandwidth_of("InverseTransform::transform_real", coef,
                       state("InverseTransform::transform_real").engine.bandwidth());
    transform_real(coef.re(), coef.im(), grid);
}

// Convolution

struct Convolution::State {
    Analysis analysis;
    Synthesis synthesis;
    Buffer work;          // the scratch of each transform in turn
    Buffer coefficients;  // signal, products: bw^2 real and bw^2 imaginary each; zonal: 2bw
    Buffer zeros;         // imaginary parts of the signal and the filter
    Buffer discardedIm;   // imaginary parts of the output

    explicit State(int bw)
        : analysis(bw, bw), synthesis(analysis.tables), work(transform_scratch(bw)),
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

int Convolution::bandwidth() const noexcept { return state_ ? state_->analysis.bw() : 0; }

Convolution::State &Convolution::state(const char *where) { return checked_state(state_, where); }

void Convolution::convolve(std::span<const double> signal, std::span<const double> filter,
                           std::span<double> out)
{
    const char *where = "Convolution::convolve";
    State &s = state(where);
    const int bw = s.analysis.bw();
    check_grid_span(where, "signal", signal.size(), bw);
    check_grid_span(where, "filter", filter.size(), bw);
    check_grid_span(where, "out", out.size(), bw);

    const double *zeros = grid_when_needed(s.zeros, bw);
    const int cc = detail::coefficient_doubles(bw).as_int();
    double *signalRe = s.coefficients.data();
    double *signalIm = signalRe + cc;
    double *productRe = signalIm + cc;
    double *productIm = productRe + cc;
    double *zonalRe = productIm + cc;
    double *zonalIm = zonalRe + bw;
    s.analysis.forward(signal.data(), zeros, signalRe, signalIm, s.work.data(), true);
    s.analysis.zonal(filter.data(), zeros, zonalRe, zonalIm, s.work.data());
    TransMult(signalRe, signalIm, zonalRe, zonalIm, productRe, productIm, bw);
    s.synthesis.inverse(productRe, productIm, out.data(), grid_when_needed(s.discardedIm, bw),
                        s.work.data(), true);
}

}  // namespace sphercoef
