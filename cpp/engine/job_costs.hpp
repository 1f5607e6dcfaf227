// The estimated costs of the engine's jobs, from which the thread pool
// sizes their teams (JobCost, thread_pool.hpp).
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_JOB_COSTS_HPP
#define SPHERCOEF_CPP_ENGINE_JOB_COSTS_HPP

#include "engine/thread_pool.hpp"

namespace sphercoef::detail {

// The longitude DFTs of the 2bw rows of a grid.
JobCost dft_step(int bw, bool complex);

// The Legendre steps from tables of all orders, four vectors per order for
// complex samples and two for real ones: cosine transforms and fused dots
// below the cutoff, naive sums from it on.
JobCost legendre_step(int bw, int cutoff, bool complex);

// The team of both steps of a transform: its Legendre step reads the
// Fourier grid that its DFTs write, or the other way round, so the two run
// on one team (data spread by one team over its cores moves less than data
// gathered on one core).
int transform_team(const ThreadPool &pool, int bw, int cutoff, bool complex);

// The tables of an engine, each made where it stays.
JobCost making_tables(int bw, int cutoff);

}  // namespace sphercoef::detail

#endif
