// The modes of bench_command.
#ifndef SPHERCOEF_BENCH_COMMAND_MODES_HPP
#define SPHERCOEF_BENCH_COMMAND_MODES_HPP

#include "arguments.hpp"

namespace bench {

// --phases (phases.cpp): registers the Google Benchmark runs of the
// command's phases and of the command itself.
void add_phases(const Bandwidths &bws);

// --against-sharp (against_sharp.cpp): the command against sharp_tool on
// one sample file, its arguments from `args`; the program's status.
int race_against_sharp(Arguments &args);

}  // namespace bench

#endif
