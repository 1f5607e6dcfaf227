/*
 * Turns grid samples into coefficients in two threaded steps: longitude DFTs fill a Fourier grid
 * per field, then a Legendre step per order reads it and writes the coefficients. The public
 * transforms only wrap their samples in a SampleGrid; all of them, and the adjoint of the
 * synthesis, meet in analyse_weighted, which differs between them only in the weights it is given.
 * Fields go through in groups that reuse the same grids and workspaces, so calls on one engine
 * must not overlap.
 */
#include "engine/forward.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "FST_semi_memo.h"
#include "support/interruption.hpp"
#include "engine/job_costs.hpp"
#include "constants.hpp"
#include "weights_rows.hpp"

namespace sphercoef::detail {

// The initializer of space_ calls workspace_doubles, which reads legendre_ and bw_, so space_ has
// to be declared after them and after pool_.
ForwardEngine::ForwardEngine(int bw, int cutoff, int threads, LegendreStep step)
    : bw_(bw), dfts_(bw, true), pool_(threads, "ForwardTransform"),
      legendre_(step, bw, cutoff, pool_, dfts_), weights_(4 * bw),
      space_(bw, pool_.size(), workspace_doubles(1), false)
{
    make_forward_weights(bw, pool_, weights_.data.get());
}

std::int64_t ForwardEngine::workspace_doubles(int fields) const
{
    // A thread uses its one workspace for both steps in turn, so the larger need is enough.
    return std::max(legendre_.workspace_doubles(bw_, fields), LongitudeDfts::workspace_doubles(bw_));
}

void make_forward_weights(int bw, ThreadPool &pool, double *w)
{
    constexpr int kRowsPerItem = 16;
    const int rows = 2 * bw;
    const int items = (rows + kRowsPerItem - 1) / kRowsPerItem;
    const long double q = fourier_scale(bw);
    // For bw = 20 there are 40 rows and 3 items, the last one taking rows 32 to 39. Each item
    // scales its rows in both halves of w right after computing them, with the product formed in
    // long double and rounded when stored.
    pool.for_each(items, making_weights(bw), [&](int item, int) {
        const int first = item * kRowsPerItem, last = std::min(rows, first + kRowsPerItem);
        make_weights_rows(bw, first, last, w);
        for (int j = first; j < last; ++j) {
            w[j] = static_cast<double>(w[j] * q);
            w[rows + j] = static_cast<double>(w[rows + j] * q);
        }
    });
}

std::size_t ForwardEngine::bytes() const noexcept
{
    const std::size_t rings = 2 * static_cast<std::size_t>(bw_);
    // weights_ and unitWeights_ hold 4bw doubles each and sampleWeights_ 2bw; the last two count
    // only once a call has made them.
    const std::size_t held = 2 * rings + (unitWeights_.data ? 2 * rings : 0) +
                             (sampleWeights_.data ? rings : 0);
    return sizeof(double) * held + space_.bytes() + legendre_.bytes();
}

namespace {

// The step's weights for unit sample weights into w (4bw, as
// make_forward_weights): 1/sqrt(2 pi) on every ring, then times sin theta_j.
void make_unit_weights(int bw, double *w)
{
    const int rings = 2 * bw;
    // Ring j lies at the angle (2j + 1) h, so for bw = 2 the four rings are at 1, 3, 5 and 7 times
    // h.
    const double h = kPiWeights / static_cast<double>(4 * bw);
    for (int j = 0; j < rings; ++j) {
        w[j] = kExactInvSqrt2Pi;
        w[rings + j] = kExactInvSqrt2Pi * std::sin(static_cast<double>(2 * j + 1) * h);
    }
}

// The array `held` of n doubles, written by fill(data) when it is made, at
// the first call.
template <class Fill>
const double *made_once(RawArray &held, std::int64_t n, Fill fill)
{
    // The array is moved into `held` only after it is filled, so an exception on the way leaves it
    // empty and the next call starts again.
    if (!held.data) {
        RawArray made(n);
        fill(made.data.get());
        held = std::move(made);
    }
    return held.data.get();
}

}  // namespace

void ForwardEngine::adjoint_of_synthesis(SampleGrid<const double> grid, double *coefRe,
                                         double *coefIm, int fields)
{
    const double *unit = made_once(unitWeights_, 4 * std::int64_t{bw_},
                                   [&](double *w) { make_unit_weights(bw_, w); });
    analyse_weighted(grid, coefRe, coefIm, fields, unit);
}

const double *ForwardEngine::sample_weights()
{
    return made_once(sampleWeights_, 2 * std::int64_t{bw_}, [&](double *w) {
        // Dividing by the factor that a unit sample weight carries in make_unit_weights leaves the
        // weight of the sample itself; only the first half of weights_ is needed.
        for (int j = 0; j < 2 * bw_; ++j) w[j] = weights_.data[j] / kExactInvSqrt2Pi;
    });
}

void ForwardEngine::transform(const double *gridRe, const double *gridIm, double *coefRe,
                              double *coefIm, int fields)
{
    analyse({SampleForm::split, gridRe, gridIm}, coefRe, coefIm, fields);
}

void ForwardEngine::transform_real(const double *grid, double *coefRe, double *coefIm, int fields)
{
    analyse({SampleForm::real, grid}, coefRe, coefIm, fields);
}

void ForwardEngine::transform_interleaved(const double *grid, double *coefRe, double *coefIm,
                                          int fields)
{
    analyse({SampleForm::interleaved, grid}, coefRe, coefIm, fields);
}

void ForwardEngine::analyse(SampleGrid<const double> grid, double *coefRe, double *coefIm,
                            int fields)
{
    analyse_weighted(grid, coefRe, coefIm, fields, weights_.data.get());
}

void ForwardEngine::analyse_weighted(SampleGrid<const double> grid, double *coefRe,
                                     double *coefIm, int fields, const double *weights)
{
    // If kMaxFields were 8, 20 fields would run as groups of 8, 8 and 4, with the space sized for
    // the first and largest.
    const int group = std::min(fields, kernels::kMaxFields);
    space_.hold(group, workspace_doubles(group));
    dfts_.prepare(grid.form);
    // One team for every group: its threads and workspaces are made before
    // any output is written.
    const int team = transform_team(pool_, bw_, cutoff(), grid.complex(), step(), group);
    space_.hold_workspaces(team);
    // Widened before multiplying, since bw * bw no longer fits a 32-bit int from bw = 46341 on.
    const std::int64_t cc = std::int64_t{bw_} * bw_;
    for (int first = 0; first < fields; first += group)
        analyse_group(grid.field(first, bw_), coefRe + first * cc, coefIm + first * cc,
                      std::min(group, fields - first), team, weights);
}

void ForwardEngine::analyse_group(SampleGrid<const double> grid, double *coefRe, double *coefIm,
                                  int fields, int team, const double *weights)
{
    double *const *fourier = space_.grids();
    const int blocks = dfts_.blocks();
    Interruption *const interruption = InterruptionScope::active();
    // Items run through the blocks of field 0, then those of field 1, and so on: with 4 blocks per
    // field, item 6 is block 2 of field 1.
    pool_.for_each(blocks * fields, team, [&](int item, int t) {
        if (interrupted(interruption)) return;
        const int f = item / blocks;
        dfts_.analyse_block(item % blocks, grid.field(f, bw_), fourier[f], space_.workspace(t));
    });
    // An order reads whole Fourier rows, to which every block contributes columns, so this loop
    // must not start before the one above is complete.
    pool_.for_each(bw_, team, [&](int m, int t) {
        if (interrupted(interruption)) return;
        analyse_order(m, grid.complex(), coefRe, coefIm, fields, weights, space_.workspace(t));
    });
    // Interrupted items return without working, so the coefficients may be incomplete here and
    // must not pass for a finished result.
    stop_if_interrupted(interruption);
}

void ForwardEngine::analyse_order(int m, bool bothSigns, double *coefRe, double *coefIm,
                                  int fields, const double *weights, double *workspace)
{
    const int bw = bw_;
    const OrderVectors<double> order(bw, m, bothSigns, fields, space_.grids(), coefRe, coefIm);
    legendre_.visit([&](const auto &step) { step.analyse(m, order, weights, workspace); });
    // With complex samples the step has handled order -m as well, and order 0 has no negative
    // partner.
    if (bothSigns || m == 0) return;
    const std::int64_t cc = std::int64_t{bw} * bw;
    for (int f = 0; f < fields; ++f)
        mirror_real_order(bw, m, order.block[2 * f], order.block[2 * f + 1],
                          coefRe + f * cc + kordindex(-m, m, bw),
                          coefIm + f * cc + kordindex(-m, m, bw));
}

// Applies the symmetry of real functions, in which order -m is (-1)^m times the conjugate of order
// m: 2 + 3i becomes -2 + 3i for m = 1 and 2 - 3i for m = 2. m must not be negative, because m % 2
// would then be -1 for odd orders and the sign would be lost.
void mirror_real_order(int bw, int m, const double *plusRe, const double *plusIm, double *minusRe,
                       double *minusIm)
{
    const double s = m % 2 == 1 ? -1.0 : 1.0;
    for (int i = 0; i < bw - m; ++i) {
        minusRe[i] = s * plusRe[i];
        minusIm[i] = -s * plusIm[i];
    }
}

}  // namespace sphercoef::detail
