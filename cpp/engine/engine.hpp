// The engine behind ForwardTransform and InverseTransform: the transforms of
// the kit's grid and coefficient layout with plans, tables and threads of
// their own, one file per stage:
//   thread_pool      the threads and the teams of a job
//   job_costs        the estimated costs that size the teams
//   raw_array        uninitialised aligned arrays
//   layout           sample grids, the Fourier grid, the vectors of an order
//   field_space      the Fourier grids and workspaces of a group of fields
//   longitude_dfts   samples <-> Fourier grid, along the rings
//   legendre_tables  Fourier rows <-> coefficients of one order, from tables
//   legendre_on_the_fly  the same on the fly, by the recurrence at the rings
//   legendre_sampled the same from the functions sampled at the rings (small bw)
//   held_step        the one of the three an engine holds
//   forward, inverse the two transforms
//   stages           the stage-level interface that these and the
//                    distributed transforms build on
//   interruption     a caller's request to stop a transform before it ends
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_ENGINE_HPP
#define SPHERCOEF_CPP_ENGINE_ENGINE_HPP

#include "engine/forward.hpp"
#include "engine/inverse.hpp"

#endif
