// The options of a forward or inverse object (TransformOptions), checked and
// resolved into what its engine is made with: the cutoff, the thread count
// and the Legendre step, `automatic` decided by the rule of automatic_step.
// resolved_options is the one place the checks run; TransformSettings
// (transforms.hpp) is its public face, the one the objects and the bindings
// are made from.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_OPTIONS_HPP
#define SPHERCOEF_CPP_OPTIONS_HPP

#include <cstddef>

#include "engine/stages.hpp"
#include <sphercoef/transforms.hpp>

namespace sphercoef::detail {

// The budget that memory_budget = 0 stands for: a quarter of the physical
// memory (sysconf), or 1 GiB where the system does not tell.
std::size_t default_memory_budget();

// The bytes of the table set of (bw, cutoff), 0 <= cutoff <= bw: the
// cosine-series tables of the orders below the cutoff and the sampled
// tables of the others.  The largest size_t when the set's doubles cannot be
// counted in an int (the table step cannot run there).
std::size_t table_set_bytes(int bw, int cutoff);

// The bytes of the larger of the two sampled table sets of bandwidth bw
// (those of the forward and of the inverse transform, legendre_sampled.hpp).
std::size_t sampled_set_bytes(int bw);

// The largest bandwidth at which `automatic` takes the sampled form of the
// table step on `threads` threads (where its tables fit the budget).
int largest_sampled_bw(int threads);

// The step `automatic` takes for an object of bandwidth bw on `threads`
// threads with `budget` bytes for the tables (0: the default budget):
// sampled (up to a measured bandwidth, where its tables fit) or on_the_fly.
Legendre automatic_step(int bw, int threads, std::size_t budget);

// The names of the steps in messages, and those of the C++ interface
// (transforms.hpp).
using sphercoef::LegendreNames;
inline constexpr LegendreNames kCppLegendreNames = cpp_legendre_names;

// Throws std::invalid_argument("<where>: legendre must be <automatic>,
// <tables>, <on_the_fly> or <sampled> (got <value>)"), the steps called by
// `names`: the refusal of a legendre value outside the enum.
[[noreturn]] void refuse_legendre(const char *where, int value, const LegendreNames &names);

// The options of an object of bandwidth bw made with `options`, every field
// checked (std::invalid_argument "<where>: <field> ...", also for the sizes
// of bw, the steps called by `names`) and resolved: the cutoff 0..bw, the
// threads 1..max_threads, the step tables, on_the_fly or sampled (automatic
// decided), the memory budget as asked.
TransformOptions resolved_options(const char *where, int bw, const TransformOptions &options,
                                  const LegendreNames &names = kCppLegendreNames);

// The options that the positional constructors (bw, cutoff, threads) stand
// for, the table step with no memory budget, after the checks of bw and the
// cutoff that they have always made (a cutoff of -1 is refused there).
TransformOptions table_step_options(const char *where, int bw, int cutoff, int threads);

// The public name of an engine's step, one for each.
Legendre legendre_of(LegendreStep step);

// The engine's step of a resolved setting (tables, on_the_fly or sampled).
LegendreStep engine_step(Legendre legendre);

}  // namespace sphercoef::detail

#endif
