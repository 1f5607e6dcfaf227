#include "engine/inverse.hpp"

#include <algorithm>

#include "engine/job_costs.hpp"

namespace sphercoef::detail {

InverseEngine::InverseEngine(int bw, int cutoff, int threads, LegendreStep step)
    : bw_(bw), dfts_(bw, false), pool_(threads, "InverseTransform"),
      legendre_(step, bw, cutoff, pool_, dfts_), fourier_(8 * std::int64_t{bw} * bw),
      workspace_(workspaces(pool_.size(), std::max(legendre_.workspace_doubles(bw),
                                                   LongitudeDfts::workspace_doubles(bw))))
{
    // Every order writes whole rows, m and (complex samples) 2bw - m: only
    // row bw, of frequency bw, stays as it is made.
    const std::int64_t n = 2 * bw;
    for (double *plane : {fourier_.data.get(), fourier_.data.get() + n * n})
        std::fill_n(plane + bw * n, n, 0.0);
}

std::size_t InverseEngine::bytes() const noexcept
{
    const std::size_t doubles = 8 * static_cast<std::size_t>(bw_) * bw_;
    std::size_t workspaces = 0;
    for (const Buffer &w : workspace_) workspaces += static_cast<std::size_t>(w.size());
    return sizeof(double) * (doubles + workspaces) + legendre_.bytes();
}

void InverseEngine::transform(const double *coefRe, const double *coefIm, double *gridRe,
                              double *gridIm)
{
    synthesize(coefRe, coefIm, {SampleForm::split, gridRe, gridIm});
}

void InverseEngine::transform_real(const double *coefRe, const double *coefIm, double *grid)
{
    synthesize(coefRe, coefIm, {SampleForm::real, grid});
}

void InverseEngine::transform_interleaved(const double *coefRe, const double *coefIm,
                                          double *grid)
{
    synthesize(coefRe, coefIm, {SampleForm::interleaved, grid});
}

void InverseEngine::synthesize(const double *coefRe, const double *coefIm,
                               SampleGrid<double> grid)
{
    const int team = transform_team(pool_, bw_, cutoff(), grid.complex(), step());
    double *fourier = fourier_.data.get();
    pool_.for_each(bw_, team, [&](int m, int t) {
        const OrderVectors<const double> order(bw_, m, grid.complex(), fourier, coefRe, coefIm);
        legendre_.visit([&](const auto &step) { step.synthesize(m, order, workspace_[t].data()); });
    });
    pool_.for_each(dfts_.blocks(), team, [&](int b, int t) {
        dfts_.synthesize_block(b, fourier, grid, workspace_[t].data());
    });
}

}  // namespace sphercoef::detail
