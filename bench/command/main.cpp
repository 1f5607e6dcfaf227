// bench_command: the sphercoef command, its phases by Google Benchmark
// (--phases, the default) and end to end against sharp_tool, the plain
// libsharp tool (--against-sharp), each with a verdict on its result.
// kUsage below lists the modes and flags; --help prints it.
#include "google_benchmark.hpp"
#include "modes.hpp"

namespace {

constexpr const char *kUsage = R"(Usage: bench_command [--phases] [--bw LIST] [Google Benchmark flags]
       bench_command --against-sharp SAMPLES BW [--rounds N] [--command PATH]

  --phases         (the default) reading the sample file (the bulk reader, the
                   block reader on 1, 2, 8 and 15 threads, one fscanf a
                   number), the tables, the transform, writing either order,
                   and the command start to exit (default bw 64, 256, 512)
    --bw LIST      bandwidths, comma-separated, FIRST..LAST for doublings
                   ("64..1024")
  --against-sharp  the command and sharp_tool end to end on SAMPLES at BW,
                   in alternation: medians of wall and CPU time, page faults,
                   peak memory, the ratio of the wall times and the largest
                   difference of their coefficients (built with libsharp)
    --rounds N     rounds (default 5)
    --command PATH another build of sphercoef in place of this one
Samples, e.g.: build/examples/make_samples 1024 random 1 > s1024.txt.

Verdicts: each --phases label ends in "OK err E" when the result's error E
(the samples read, the coefficients, the written file, over the largest
value) is within 16 eps bw^1.5, "SUSPECT err E" otherwise; --against-sharp
gives one for the largest difference over the largest coefficient.
)";

}  // namespace

int main(int argc, char **argv)
{
    bench::Arguments args(argc, argv, kUsage);
    if (args.flag("--against-sharp")) return bench::race_against_sharp(args);
    args.flag("--phases");
    bench::add_phases(args.bandwidths());
    return bench::run_benchmarks(args);
}
