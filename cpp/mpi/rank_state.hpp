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

template <class Step>
struct RankState {
    // Collective over comm; throws on every rank as sphercoef_mpi.hpp says.
    RankState(MPI_Comm comm, int bw, const TransformOptions &options, const char *where)
        : distribution(comm, bw)
    {
        MPI_Comm own = distribution.communicator();
        collectively(own, [&] { settings = engine::engine_settings(where, bw, options); });
        check_same(own, where, "cutoff", settings.cutoff);
        collectively(own, [&] {
            engine = std::make_unique<RankEngine<Step>>(distribution, settings, where);
        });
    }

    Distribution distribution;
    engine::EngineSettings settings{};
    std::unique_ptr<RankEngine<Step>> engine;
};

// Throws std::invalid_argument "<where>: <name> has <size> values, expected
// <expected> (this rank's <what>)" unless size == expected.
void check_local_size(const char *where, const char *name, std::size_t size,
                      std::int64_t expected, const char *what);

}  // namespace sphercoef::mpi::detail

#endif
