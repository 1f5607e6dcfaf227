// bench_peers: the races of the kit and the engine against libsharp on the
// kit's grid, in one process: candidates interleaved round by round
// (common/race.hpp), medians, ratios to libsharp measured in the same race,
// each result's error against the known band-limited function and a
// verdict per row.  kUsage below lists the modes and flags; --help prints
// it.
#include <cstdio>

#include "arguments.hpp"
#include "modes.hpp"

namespace {

constexpr const char *kUsage = R"(Usage: bench_peers MODE... [--bw LIST]

Modes (one or more, run in this order):
  --kit     the kit's FST_semi_memo and InvFST_semi_memo (the command's plans),
            the same by the per-order path they had before their fused
            kernels, the share of the fixed grid DFT, and libsharp, one
            thread (default bw 16..512; the kit's rows stop at 1024)
  --engine  the engine's table and on-the-fly steps and libsharp on 1 and 8
            threads, and the time to make the engine's tables (default bw
            16..512; 1024 needs about 5 GB, 2048 about 14 GB)
  --small   the phases of a transform and each Legendre step (cosine-series
            tables, sampled tables, on the fly) raced with libsharp alone on
            1 and 8 threads, with the step `automatic` takes (default bw
            16..256)
  --large   the step on the fly and libsharp on all cores, with the errors
            against libsharp's analysis and libsharp's own round trip
            (default bw 4096,8192; 8192 needs about 16 GB)
  --batch   k = 1, 2, 4, 8 fields a call, both steps and directions, 1 and 8
            threads, per field beside libsharp's one field (default bw
            256..1024; 1024 needs about 4 GB)
  --kit --engine together are the whole of the former single peer race.

  --bw LIST  bandwidths, comma-separated, FIRST..LAST for doublings:
             "16..512", "80,96,112", "4096"; in place of each mode's defaults

Each row ends in its verdict: OK when every error in it (largest absolute
error over the largest value, against the known function or libsharp) is
within 16 eps bw^1.5, SUSPECT otherwise.  Progress goes to standard error.
)";

}  // namespace

int main(int argc, char **argv)
{
    bench::Arguments args(argc, argv, kUsage);
    const bool kit = args.flag("--kit"), engine = args.flag("--engine");
    const bool small = args.flag("--small"), large = args.flag("--large");
    const bool batch = args.flag("--batch");
    const bench::Bandwidths bws = args.bandwidths();
    args.expect_no_more();
    if (!(kit || engine || small || large || batch)) args.fail("no mode given");
    if (kit || engine)
        bench::race_kit_and_engine(kit, engine,
                                   bws.value_or(std::vector<int>{16, 32, 64, 128, 256, 512}));
    if (small) bench::race_small(bws.value_or(std::vector<int>{16, 32, 64, 128, 256}));
    if (large) bench::race_large(bws.value_or(std::vector<int>{4096, 8192}));
    if (batch) bench::race_batch(bws.value_or(std::vector<int>{256, 512, 1024}));
    return 0;
}
