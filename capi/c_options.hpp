// The options and Legendre steps of the C interface in the terms of the C++
// interface, shared by the plans and the distributed plans.  Internal to the
// library; not installed.
#ifndef SPHERCOEF_CAPI_C_OPTIONS_HPP
#define SPHERCOEF_CAPI_C_OPTIONS_HPP

#include <sphercoef/transforms.hpp>
#include <sphercoef/sphercoef_plan.h>

namespace sphercoef::capi {

// The C++ options of a plan; the defaults for NULL.  Throws
// std::invalid_argument naming `where` for a legendre value outside the
// enum (a C caller may store any int in one).
TransformOptions cpp_options(const char *where, const sphercoef_options *options);

// The settings of a plan of bandwidth bw, checked and resolved once as the
// C++ objects check them but with the messages in the C interface's names
// (SPHERCOEF_LEGENDRE_ON_THE_FLY): std::invalid_argument naming `where` and
// the argument or the option's field.
TransformSettings checked_settings(const char *where, int bw, const sphercoef_options *options);

// The C++ options of a distributed plan of bandwidth bw, checked as
// checked_settings checks them and not resolved (the ranks resolve them
// together).
TransformOptions checked_cpp_options(const char *where, int bw, const sphercoef_options *options);

// The C name of a C++ step.
sphercoef_legendre c_legendre(Legendre step);

}  // namespace sphercoef::capi

#endif
