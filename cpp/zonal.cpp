#include <sphercoef/zonal.hpp>

#include "FST_semi_memo.h"
#include "support/checks.hpp"
#include "cospmls.h"
#include <sphercoef/owners.hpp>

namespace sphercoef {

namespace {

// The cosine-series table of order 0 for bandwidth bw, TableSize(0, bw)
// doubles, as entry 0 of a forward table set holds it.
Buffer order_zero_table(int bw)
{
    make_fftw_planner_thread_safe();  // CosPmlTableGen plans its DCT
    Buffer table(detail::cosine_table_doubles(0, bw).as_int());
    Buffer scratch((detail::Count(9) * bw).as_int());
    detail::check_planner_headroom();
    CosPmlTableGen(bw, 0, table.data(), scratch.data());
    return table;
}

}  // namespace

struct ZonalTransform::State {
    int bw;
    Plan dctII;  // first: FFTW aborts when an allocation of its planner fails
    Buffer table;
    Weights weights;
    Buffer scratch;

    explicit State(int bw)
        : bw(bw), dctII(Plan::dct_ii(bw)), table(order_zero_table(bw)), weights(bw),
          scratch((detail::Count(8) * bw).as_int())
    {
    }

    // FZT_semi_memo.
    void transform(const double *gridRe, const double *gridIm, double *zonalRe, double *zonalIm,
                   bool realData)
    {
        FZT_semi_memo(gridRe, gridIm, zonalRe, zonalIm, bw, table.data(), scratch.data(),
                      realData ? 1 : 0, dctII.handle(), weights.data());
    }
};

ZonalTransform::ZonalTransform(int bw)
{
    detail::check_zonal_sizes("ZonalTransform", bw);
    state_ = std::make_unique<State>(bw);
}

ZonalTransform::ZonalTransform(ZonalTransform &&) noexcept = default;
ZonalTransform &ZonalTransform::operator=(ZonalTransform &&) noexcept = default;
ZonalTransform::~ZonalTransform() = default;

int ZonalTransform::bandwidth() const noexcept { return state_ ? state_->bw : 0; }

ZonalTransform::State &ZonalTransform::state(const char *where)
{
    return detail::checked_state(state_, where);
}

namespace {

// The checks of the two outputs, bw values each, and that they overlap
// neither each other nor the inputs already in `arrays`.
void check_zonal_spans(const char *where, detail::DisjointArrays &arrays,
                       std::span<double> zonalRe, std::span<double> zonalIm, int bw)
{
    detail::check_span_size(where, "zonalRe", zonalRe.size(), bw, "bw");
    detail::check_span_size(where, "zonalIm", zonalIm.size(), bw, "bw");
    arrays.span("zonalRe", zonalRe).span("zonalIm", zonalIm);
}

}  // namespace

void ZonalTransform::transform(std::span<const double> gridRe, std::span<const double> gridIm,
                               std::span<double> zonalRe, std::span<double> zonalIm)
{
    const char *where = "ZonalTransform::transform";
    State &s = state(where);
    detail::check_grid_span(where, "gridRe", gridRe.size(), s.bw);
    detail::check_grid_span(where, "gridIm", gridIm.size(), s.bw);
    detail::DisjointArrays arrays(where);
    arrays.span("gridRe", gridRe).span("gridIm", gridIm);
    check_zonal_spans(where, arrays, zonalRe, zonalIm, s.bw);
    s.transform(gridRe.data(), gridIm.data(), zonalRe.data(), zonalIm.data(), false);
}

void ZonalTransform::transform_real(std::span<const double> grid, std::span<double> zonalRe,
                                    std::span<double> zonalIm)
{
    const char *where = "ZonalTransform::transform_real";
    State &s = state(where);
    detail::check_grid_span(where, "grid", grid.size(), s.bw);
    detail::DisjointArrays arrays(where);
    arrays.span("grid", grid);
    check_zonal_spans(where, arrays, zonalRe, zonalIm, s.bw);
    // With real data the kit reads the imaginary parts but they do not
    // influence the result, so the real ones stand in for them.
    s.transform(grid.data(), grid.data(), zonalRe.data(), zonalIm.data(), true);
}

}  // namespace sphercoef
