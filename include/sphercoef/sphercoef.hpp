/// @file
/// The C++ interface of sphercoef: the kit's C functions (sphercoef.h),
/// owners of plans, tables, weights and scratch (owners.hpp), the
/// coefficient layout (coefficients.hpp), the grids (grid.hpp), the
/// transform objects
/// (transforms.hpp) and the zonal transform (zonal.hpp).  Link with
/// libsphercoef (CMake: sphercoef::sphercoef, pkg-config: sphercoef).
#ifndef SPHERCOEF_HPP
#define SPHERCOEF_HPP

#include "sphercoef.h"

#include "coefficients.hpp"
#include "grid.hpp"
#include "owners.hpp"
#include "transforms.hpp"
#include "zonal.hpp"

#endif
