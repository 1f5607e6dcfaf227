/*
 * Runs one rank's share of a distributed spherical transform in three timed stages. Forward, the
 * rank's rings are Fourier transformed into ringSide_, the exchange turns them into the Fourier
 * rows of its orders in orderSide_, and the Legendre step makes coefficients of those; the inverse
 * takes the same path backwards. The arrays, plans and thread workspaces are made once in the
 * constructor and reused by each call, so calls on one engine must not overlap. Threads work
 * inside a stage, while the exchange between them is collective over the distribution's
 * communicator.
 */
#include "mpi/rank_engine.hpp"

#include <algorithm>
#include <type_traits>

#include "engine/stages.hpp"

namespace sphercoef::mpi::detail {

namespace {

// An array of n >= 0 doubles (one at least, as RawArray needs).
engine::RawArray array_of(std::int64_t n) { return engine::RawArray(std::max<std::int64_t>(n, 1)); }

// The doubles of a thread's workspace: those of the longitude step or of the
// Legendre step `step` for one field, whichever is larger.
template <class Step>
std::int64_t workspace_doubles(int bw, const Step &step)
{
    // One workspace serves both steps because a call runs them one after the other, never at once
    // on a thread.
    return std::max(step.workspace_doubles(bw, 1), engine::LongitudeDfts::workspace_doubles(bw));
}

}  // namespace

// The members are initialised in the order the class declares them, and later ones use earlier
// ones: the Legendre step takes pool_, dfts_ and orders_, and the arrays take the sizes computed
// just before them. Sizes come from the complex plan, since real calls share the same arrays. The
// engine keeps a reference to d, which must outlive it; RankState declares its distribution before
// its engine for that.
template <class Step>
RankEngine<Step>::RankEngine(const Distribution &d, const TransformSettings &settings,
                             const char *where)
    : d_(d), bw_(d.bandwidth()), rings_(d.rings(d.rank())),
      orders_(d.orders(d.rank()).begin(), d.orders(d.rank()).end()), dfts_(bw_, kForward),
      pool_(settings.threads(), where),
      legendre_(engine::engine_step(settings.legendre()), bw_, settings.cutoff(), pool_, dfts_,
                &orders_),
      weights_(array_of(kForward ? 4 * bw_ : 0)), complex_(d, true), real_(d, false),
      rows_(d, d.rank()),
      ringDoubles_(std::max(ring_side_doubles(d, d.rank()),
                            kForward ? complex_.received_doubles(true) : 0)),
      orderDoubles_(std::max(order_side_doubles(d, d.rank()),
                             kForward ? 0 : complex_.received_doubles(false))),
      ringSide_(array_of(ringDoubles_)), orderSide_(array_of(orderDoubles_)),
      send_(array_of(complex_.send_doubles())),
      workspace_(engine::workspaces(pool_.size(), workspace_doubles(bw_, legendre_))),
      arrayBytes_(sizeof(double) *
                  static_cast<std::size_t>((kForward ? 4 * bw_ : 0) + ringDoubles_ +
                                           orderDoubles_ + complex_.send_doubles() +
                                           pool_.size() * workspace_doubles(bw_, legendre_)))
{
    // The zero fill is done once here and not per call, so the inverse relies on those values
    // staying untouched between calls.
    if constexpr (kForward) engine::make_forward_weights(bw_, pool_, weights_.data.get());
    // Frequency bw, which no order writes, is zero for the inverse step.
    else std::fill_n(ringSide_.data.get(), ringDoubles_, 0.0);
}

// The arrays' share was summed in the constructor; only the Legendre step is asked anew.
template <class Step>
std::size_t RankEngine<Step>::bytes() const noexcept
{
    return arrayBytes_ + legendre_.bytes();
}

// This is an upper bound on the threads: the loops cap it again by their number of blocks or
// orders.
template <class Step>
int RankEngine<Step>::team(bool complex) const
{
    return engine::transform_team(pool_, bw_, legendre_.cutoff(), complex, legendre_.step(), 1);
}

// Rounds the number of blocks up and shortens the last one: 10 rings in blocks of 4 rows give (10
// + 3) / 4 = 3 blocks, starting at 0, 4 and 8, the last with 2 rows. Each block gets the workspace
// of the thread t that runs it.
template <class Step>
template <class Block>
void RankEngine<Step>::for_each_ring_block(int team, const Block &block)
{
    const int rows = engine::LongitudeDfts::block_rows(bw_, kForward);
    const int blocks = (rings_.count + rows - 1) / rows;
    // A rank without rings has nothing to do, and the team below would otherwise be 0.
    if (blocks == 0) return;
    pool_.for_each(blocks, std::min(team, blocks), [&](int b, int t) {
        const int first = b * rows;
        block(first, std::min(rows, rings_.count - first), workspace_[t].data());
    });
}

template <class Step>
template <class Coefficient>
engine::OrderVectors<Coefficient> RankEngine<Step>::order_vectors(int k, bool complex,
                                                                  Coefficient *coefRe,
                                                                  Coefficient *coefIm)
{
    const int m = orders_[static_cast<std::size_t>(k)];
    // Qualified, because the member of the same name hides the free function here.
    const int vectors = mpi::detail::order_vectors(m, complex);
    double *rows[4];
    // Entries past the last vector repeat it, so all four pointers name an existing row: with 2
    // vectors, v = 0, 1, 2, 3 takes rows 0, 1, 1, 1.
    for (int v = 0; v < 4; ++v)
        rows[v] = orderSide_.data.get() + rows_.row(k, std::min(v, vectors - 1));
    // Order 0 has a single block, so its minus offset falls back to the plus one.
    const std::int64_t plus = d_.index(m, m), minus = m > 0 ? d_.index(m, -m) : plus;
    Coefficient *const blocks[4] = {coefRe + plus, coefIm + plus, coefRe + minus, coefIm + minus};
    engine::OrderVectors<Coefficient> order;
    order.add_vectors(m, complex, rows, blocks);
    return order;
}

template <class Step>
void RankEngine<Step>::analyse(engine::SampleGrid<const double> grid, double *coefRe,
                               double *coefIm)
{
    const bool complex = grid.complex();
    const int team = this->team(complex);
    const double start = MPI_Wtime();
    for_each_ring_block(team, [&](int first, int rows, double *workspace) {
        dfts_.analyse_rows(first, rows, grid, ringSide_.data.get() + first, rings_.count,
                           workspace);
    });
    const double dfts = MPI_Wtime();
    // Reached also by a rank with no rings or no orders, since the other ranks' exchange needs it.
    // Every rank must pick the same plan, which check_call ensures by comparing the form of the
    // samples beforehand.
    plan(complex).rings_to_orders(d_.communicator(), pool_, ringSide_.data.get(),
                                  send_.data.get(), orderSide_.data.get());
    const double exchanged = MPI_Wtime();
    const int orders = static_cast<int>(orders_.size());
    if (orders > 0)
        pool_.for_each(orders, std::min(team, orders), [&](int k, int t) {
            const engine::OrderVectors<double> order = order_vectors(k, complex, coefRe, coefIm);
            const int m = orders_[static_cast<std::size_t>(k)];
            legendre_.visit([&](const auto &step) {
                step.analyse(m, order, weights_.data.get(), workspace_[t].data());
            });
            // Real samples leave the block of -m to be derived from that of +m, so this must
            // follow the Legendre step that fills the latter. Order 0 has no partner.
            if (!complex && m > 0)
                engine::mirror_real_order(bw_, m, order.block[0], order.block[1],
                                          coefRe + d_.index(m, -m), coefIm + d_.index(m, -m));
        });
    times_ = {dfts - start, exchanged - dfts, MPI_Wtime() - exchanged};
}

template <class Step>
void RankEngine<Step>::synthesize(const double *coefRe, const double *coefIm,
                                  engine::SampleGrid<double> grid)
{
    const bool complex = grid.complex();
    const int team = this->team(complex);
    const double start = MPI_Wtime();
    const int orders = static_cast<int>(orders_.size());
    if (orders > 0)
        pool_.for_each(orders, std::min(team, orders), [&](int k, int t) {
            const engine::OrderVectors<const double> order =
                order_vectors(k, complex, coefRe, coefIm);
            const int m = orders_[static_cast<std::size_t>(k)];
            legendre_.visit([&](const auto &step) { step.synthesize(m, order, workspace_[t].data()); });
        });
    const double legendre = MPI_Wtime();
    plan(complex).orders_to_rings(d_.communicator(), pool_, orderSide_.data.get(),
                                  send_.data.get(), ringSide_.data.get());
    const double exchanged = MPI_Wtime();
    for_each_ring_block(team, [&](int first, int rows, double *workspace) {
        dfts_.synthesize_rows(first, rows, ringSide_.data.get() + first, rings_.count, grid,
                              workspace);
    });
    // The stages ran in reverse, but the times keep the forward order: longitude step, exchange,
    // Legendre step.
    times_ = {MPI_Wtime() - exchanged, exchanged - legendre, legendre - start};
}

// Members are instantiated one by one because each direction has only its own transform;
// instantiating the whole class would also compile analyse() for the inverse step. A further
// member defined here and called from another source file needs its own line.
template RankEngine<AnalysisStep>::RankEngine(const Distribution &,
                                              const TransformSettings &, const char *);
template std::size_t RankEngine<AnalysisStep>::bytes() const noexcept;
template void RankEngine<AnalysisStep>::analyse(engine::SampleGrid<const double>, double *,
                                                double *);
template RankEngine<SynthesisStep>::RankEngine(const Distribution &,
                                               const TransformSettings &, const char *);
template std::size_t RankEngine<SynthesisStep>::bytes() const noexcept;
template void RankEngine<SynthesisStep>::synthesize(const double *, const double *,
                                                    engine::SampleGrid<double>);

}  // namespace sphercoef::mpi::detail
