// What a distributed transform object holds, made collectively: the
// distribution, the settings every rank agreed on and the rank's engine.
// Internal to the MPI layer; not installed.
#ifndef SPHERCOEF_CPP_MPI_RANK_STATE_HPP
#define SPHERCOEF_CPP_MPI_RANK_STATE_HPP

#include <memory>

#include "mpi/collective.hpp"
#include "mpi/rank_engine.hpp"
#include "options.hpp"

namespace sphercoef::mpi::detail {

struct RankState {
    // Collective over comm; throws on every rank as sphercoef_mpi.hpp says.
    RankState(MPI_Comm comm, int bw, const TransformOptions &options, const char *where,
              bool forward);

    // The engine of the direction Step.
    template <class Step>
    RankEngine<Step> &engine_of()
    {
        return static_cast<RankEngine<Step> &>(*engine);
    }

    Distribution distribution;
    TransformSettings settings;
    std::unique_ptr<RankEngineBase> engine;
};

}  // namespace sphercoef::mpi::detail

#endif
