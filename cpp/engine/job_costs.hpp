// The estimated costs of the engine's jobs, from which the thread pool
// sizes their teams (JobCost, thread_pool.hpp).
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_JOB_COSTS_HPP
#define SPHERCOEF_CPP_ENGINE_JOB_COSTS_HPP

#include "engine/layout.hpp"
#include "support/thread_pool.hpp"

namespace sphercoef::detail {

// The longitude DFTs of the 2bw rows of the grids of `fields` fields.
JobCost dft_step(int bw, bool complex, int fields);

// The Legendre steps from tables of all orders of `fields` fields, four
// vectors per order and field for complex samples and two for real ones:
// cosine transforms and fused dots below the cutoff, naive sums from it on.
JobCost legendre_step(int bw, int cutoff, bool complex, int fields);

// The Legendre steps on the fly of all orders of `fields` fields, four
// vectors per order and field for complex samples and two for real ones:
// the recurrence (once for all fields) and the sums of every degree at every
// ring pair.
JobCost on_the_fly_step(int bw, bool complex, int fields);

// The Legendre steps from sampled tables of all orders for `fields` fields:
// the sums of every degree at every ring pair, read from the table.
JobCost sampled_step(int bw, bool complex, int fields);

// The team of both steps of a transform of `fields` fields at once with the
// Legendre step `step`: its Legendre step reads the Fourier grids that its
// DFTs write, or the other way round, so the two run on one team (data
// spread by one team over its cores moves less than data gathered on one
// core).
int transform_team(const ThreadPool &pool, int bw, int cutoff, bool complex, LegendreStep step,
                   int fields);

// The tables of an engine, each made where it stays.
JobCost making_tables(int bw, int cutoff);

// The sampled tables of an engine (legendre_sampled.hpp).
JobCost making_sampled_tables(int bw);

// The quadrature weights of the 2bw colatitudes, bw terms each.
JobCost making_weights(int bw);

// The recurrence factors and scales of every order of the step on the fly.
JobCost making_recurrences(int bw);

}  // namespace sphercoef::detail

#endif
