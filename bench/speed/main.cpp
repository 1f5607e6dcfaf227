// bench_speed: the library's own transforms and the pieces they are made
// of, timed by Google Benchmark (all modes but --phases) and checked: each
// benchmark's label holds the verdict on the timed call's result (OK or
// SUSPECT, against the error its bandwidth is expected to reach, and that
// error).  kUsage below lists the modes and flags; --help prints it.
#include "google_benchmark.hpp"
#include "modes.hpp"

namespace {

constexpr const char *kUsage = R"(Usage: bench_speed MODE... [--bw LIST] [Google Benchmark flags]
       bench_speed --phases [--bw LIST] [--longitude] [--warm] [--budget-ms MS]

Modes (one or more; the benchmarks of each, Google Benchmark):
  --kit          the kit's FST_semi_memo, InvFST_semi_memo, Conv2Sphere_semi_memo
                 (default bw 16..512)
  --objects      the transform objects on 1 and 8 threads, and FST_semi_memo
                 on a grid plan made on its arrays (default bw 16..512)
  --threads      the objects on 1, 2, 8 and all cores, back to back and 1 ms
                 apart (default bw 16..256)
  --tables       the table set, serial and by the command's builder, and the
                 seminaive analysis of every order (default bw 16..512, the
                 builder 512)
  --plan-lock    a C plan's call beside its objects', with and without its
                 lock (default bw 16, 64)
  --thread-pool  the wake-up, start, job and exchange costs of the engine's
                 thread teams (no bandwidths)
  --kernels      table recurrence, fused dots and axpys on each instruction
                 set, from memory and cache beside a streaming read, grid
                 DFTs, the longitude step beside its row DFTs, the kit's
                 per-order reference transforms (default bw 16..512; rates
                 256, 512; longitude 64..1024)
The phases race (not Google Benchmark; one process, interleaved rounds):
  --phases       a one-thread transform's phases: the longitude step in each
                 sample form beside its row DFTs, the cosine pairs, the fused
                 dots or axpys, the whole (default bw 64..2048)
    --longitude    the longitude step and the DFTs alone only
    --warm         caches not flushed before each timed run
    --budget-ms MS time per race (default 3000)

  --bw LIST      bandwidths, comma-separated, FIRST..LAST for doublings:
                 "16..512", "80,96,112", "64..1024,2048"; in place of each
                 mode's defaults
Google Benchmark's flags pass through: --benchmark_filter=REGEX,
--benchmark_repetitions=N, --benchmark_format=json, ...

Every timed run is checked after its timing: the label ends in "OK err E"
when the result's largest error E (over its largest value) is within
16 eps bw^1.5, "SUSPECT err E" otherwise; checks without an error figure
(the thread pool's counts) say OK or SUSPECT alone; "-" where a run has no
result of its own to check (FFTW's DFTs, streaming reads).
)";

// A mode of Google Benchmark runs: its flag and what registers them.
struct Mode {
    const char *flag;
    void (*add)(const bench::Bandwidths &);
};

constexpr Mode kModes[] = {
    {"--kit", bench::add_kit},
    {"--objects", bench::add_objects},
    {"--threads", bench::add_threads},
    {"--tables", bench::add_tables},
    {"--plan-lock", bench::add_plan_lock},
    {"--thread-pool", bench::add_thread_pool},
    {"--kernels", bench::add_kernels},
};

}  // namespace

int main(int argc, char **argv)
{
    bench::Arguments args(argc, argv, kUsage);
    if (args.flag("--phases")) return bench::run_phases(args);
    const bench::Bandwidths bws = args.bandwidths();
    bool any = false;
    for (const Mode &mode : kModes)
        if (args.flag(mode.flag)) {
            mode.add(bws);
            any = true;
        }
    if (!any) args.fail("no mode given");
    return bench::run_benchmarks(args);
}
