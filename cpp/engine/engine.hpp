// The engine behind ForwardTransform and InverseTransform: the transforms of
// the kit's grid and coefficient layout with plans, tables and threads of
// their own, one file per stage:
//   stages           the stage-level interface that the transforms below
//                    and the distributed transforms build on
//   layout           sample grids, the Fourier grid, the vectors of an order
//   longitude_dfts   samples <-> Fourier grid, along the rings
//   legendre_tables  Fourier rows <-> coefficients of one order, from tables
//   engine_tables    the table set of a (bw, cutoff), shared by its objects
//   legendre_on_the_fly  the same on the fly, by the recurrence at the rings
//   legendre_sampled the same from the functions sampled at the rings (small bw)
//   held_step        the one of the three an engine holds
//   job_costs        the estimated costs that size the teams
//   field_space      the Fourier grids and workspaces of a group of fields
//   forward, inverse the two transforms
// The threads, aligned arrays and interruptions they run with are the
// plumbing's (cpp/support/).
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_ENGINE_HPP
#define SPHERCOEF_CPP_ENGINE_ENGINE_HPP

#include "engine/forward.hpp"
#include "engine/inverse.hpp"

#endif
