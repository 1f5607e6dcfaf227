// The modes of bench_speed, one file each.  Each add_* registers its Google
// Benchmark runs at the bandwidths given, or at its own defaults.
#ifndef SPHERCOEF_BENCH_SPEED_MODES_HPP
#define SPHERCOEF_BENCH_SPEED_MODES_HPP

#include "arguments.hpp"

namespace bench {

void add_kit(const Bandwidths &bws);          // kit.cpp
void add_objects(const Bandwidths &bws);      // objects.cpp
void add_threads(const Bandwidths &bws);      // threads.cpp
void add_tables(const Bandwidths &bws);       // tables.cpp
void add_plan_lock(const Bandwidths &bws);    // plan_lock.cpp
void add_thread_pool(const Bandwidths &bws);  // thread_pool.cpp (no bandwidths)
void add_kernels(const Bandwidths &bws);      // kernels.cpp

// The phases race (phases.cpp), which is not Google Benchmark: its own
// flags from `args`; the program's status.
int run_phases(Arguments &args);

}  // namespace bench

#endif
