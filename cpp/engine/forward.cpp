#include "engine/forward.hpp"

#include <algorithm>

#include "FST_semi_memo.h"
#include "engine/job_costs.hpp"
#include "weights_rows.hpp"

namespace sphercoef::detail {

ForwardEngine::ForwardEngine(int bw, int cutoff, int threads, LegendreStep step)
    : bw_(bw), dfts_(bw, true), pool_(threads, "ForwardTransform"),
      legendre_(step, bw, cutoff, pool_, dfts_), weights_(4 * bw),
      fourier_(8 * std::int64_t{bw} * bw),
      workspace_(workspaces(pool_.size(), std::max(legendre_.workspace_doubles(bw),
                                                   LongitudeDfts::workspace_doubles(bw))))
{
    make_weights();
}

void ForwardEngine::make_weights()
{
    constexpr int kRowsPerItem = 16;
    const int rows = 2 * bw_;
    const int items = (rows + kRowsPerItem - 1) / kRowsPerItem;
    double *w = weights_.data.get();
    const long double q = fourier_scale(bw_);
    pool_.for_each(items, making_weights(bw_), [&](int item, int) {
        const int first = item * kRowsPerItem, last = std::min(rows, first + kRowsPerItem);
        make_weights_rows(bw_, first, last, w);
        for (int j = first; j < last; ++j) {
            w[j] = static_cast<double>(w[j] * q);
            w[rows + j] = static_cast<double>(w[rows + j] * q);
        }
    });
}

std::size_t ForwardEngine::bytes() const noexcept
{
    const std::size_t doubles =
        4 * static_cast<std::size_t>(bw_) + 8 * static_cast<std::size_t>(bw_) * bw_;
    std::size_t workspaces = 0;
    for (const Buffer &w : workspace_) workspaces += static_cast<std::size_t>(w.size());
    return sizeof(double) * (doubles + workspaces) + legendre_.bytes();
}

void ForwardEngine::transform(const double *gridRe, const double *gridIm, double *coefRe,
                              double *coefIm)
{
    analyse({SampleForm::split, gridRe, gridIm}, coefRe, coefIm);
}

void ForwardEngine::transform_real(const double *grid, double *coefRe, double *coefIm)
{
    analyse({SampleForm::real, grid}, coefRe, coefIm);
}

void ForwardEngine::transform_interleaved(const double *grid, double *coefRe, double *coefIm)
{
    analyse({SampleForm::interleaved, grid}, coefRe, coefIm);
}

void ForwardEngine::analyse(SampleGrid<const double> grid, double *coefRe, double *coefIm)
{
    double *fourier = fourier_.data.get();
    const int team = transform_team(pool_, bw_, cutoff(), grid.complex(), step());
    pool_.for_each(dfts_.blocks(), team, [&](int b, int t) {
        dfts_.analyse_block(b, grid, fourier, workspace_[t].data());
    });
    pool_.for_each(bw_, team, [&](int m, int t) {
        analyse_order(m, grid.complex(), coefRe, coefIm, workspace_[t].data());
    });
}

void ForwardEngine::analyse_order(int m, bool bothSigns, double *coefRe, double *coefIm,
                                  double *workspace)
{
    const int bw = bw_;
    const OrderVectors<double> order(bw, m, bothSigns, fourier_.data.get(), coefRe, coefIm);
    legendre_.visit([&](const auto &step) { step.analyse(m, order, weights_.data.get(), workspace); });
    if (bothSigns || m == 0) return;
    // c(l, -m) = (-1)^m conj(c(l, m)).
    const double s = m % 2 == 1 ? -1.0 : 1.0;
    double *minusRe = coefRe + kordindex(-m, m, bw);
    double *minusIm = coefIm + kordindex(-m, m, bw);
    for (int i = 0; i < bw - m; ++i) {
        minusRe[i] = s * order.block[0][i];
        minusIm[i] = -s * order.block[1][i];
    }
}

}  // namespace sphercoef::detail
