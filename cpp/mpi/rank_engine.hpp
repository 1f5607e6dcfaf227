// The engine of one rank of a distributed transform: the single-process
// engine's stages on the rank's share (the longitude step on its rings, the
// Legendre step on its orders) and the exchange between them.
// Internal to the MPI layer; not installed.
#ifndef SPHERCOEF_CPP_MPI_RANK_ENGINE_HPP
#define SPHERCOEF_CPP_MPI_RANK_ENGINE_HPP

#include <cstddef>
#include <type_traits>
#include <vector>

#include "engine/stages.hpp"
#include "mpi/exchange.hpp"
#include <sphercoef/sphercoef_mpi.hpp>
#include "options.hpp"

namespace sphercoef::mpi::detail {

namespace engine = sphercoef::detail;

using engine::AnalysisStep;
using engine::SynthesisStep;

// What the engines of both directions tell (the settings they run are the
// object's, TransformSettings).
class RankEngineBase {
public:
    virtual ~RankEngineBase() = default;
    virtual std::size_t bytes() const noexcept = 0;
    const StageTimes &times() const noexcept { return times_; }

protected:
    StageTimes times_;
};

// Step: AnalysisStep (a forward engine, which has analyse()) or
// SynthesisStep (an inverse one, which has synthesize()).
template <class Step>
class RankEngine final : public RankEngineBase {
public:
    // The engine of this rank of d with the settings every rank agreed on;
    // `where` names the object in the threads' errors.
    RankEngine(const Distribution &d, const TransformSettings &settings, const char *where);

    std::size_t bytes() const noexcept override;

    // Forward: the local coefficients (d.coefficients(rank) each) of the
    // samples of the rank's rings (d.samples(rank)).  Collective.
    void analyse(engine::SampleGrid<const double> grid, double *coefRe, double *coefIm);
    // Inverse: the samples of the rank's rings from its local coefficients.
    // Collective.
    void synthesize(const double *coefRe, const double *coefIm, engine::SampleGrid<double> grid);

private:
    static constexpr bool kForward = std::is_same_v<Step, AnalysisStep>;

    const ExchangePlan &plan(bool complex) const { return complex ? complex_ : real_; }
    int team(bool complex) const;
    // The longitude step on the rank's rings, in blocks of the step's rows.
    template <class Block>
    void for_each_ring_block(int team, const Block &block);
    // The Legendre step's vectors of the k-th order of the rank.
    template <class Coefficient>
    engine::OrderVectors<Coefficient> order_vectors(int k, bool complex, Coefficient *coefRe,
                                                    Coefficient *coefIm);

    const Distribution &d_;
    int bw_;
    Rings rings_;
    std::vector<int> orders_;
    engine::LongitudeDfts dfts_;
    engine::ThreadPool pool_;
    Step legendre_;
    engine::RawArray weights_;  // forward: 4bw, the quadrature weights times the Fourier scale
    ExchangePlan complex_;
    ExchangePlan real_;
    OrderRows rows_;
    // The spectra of the rank's rings and the Fourier rows of its orders,
    // each also where the values sent to it arrive first (their doubles).
    std::int64_t ringDoubles_;
    std::int64_t orderDoubles_;
    engine::RawArray ringSide_;
    engine::RawArray orderSide_;
    engine::RawArray send_;
    std::vector<Buffer> workspace_;  // one per thread
    std::size_t arrayBytes_;
};

}  // namespace sphercoef::mpi::detail

#endif
