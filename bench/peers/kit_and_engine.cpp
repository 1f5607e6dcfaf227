// bench_peers --kit, --engine: the kit and its engine against a peer,
// libsharp, on the kit's own grid:
// for each bandwidth one random band-limited complex function with known
// coefficients, its samples computed independently (peer/known_function.hpp),
// then, interleaved in one process:
// - (--kit) the kit's forward and inverse transforms (FST_semi_memo and
//   InvFST_semi_memo, complex, cutoff bw, the command's plans), the same
//   through the per-order path they had before their fused kernels, the
//   share of the fixed grid DFT, and libsharp on one thread;
// - (--engine) the engine (cutoff bw) with either Legendre step, from tables and on the
//   fly, and libsharp, on one thread and on eight (libsharp through OpenMP);
//   libsharp runs two real transforms for the real and imaginary parts.
// Prints medians of many calls, ratios to libsharp measured in the same
// race, each result's error against the known values (largest absolute
// error over the largest value) and the row's verdict (OK when every error
// of the row is within what bw is expected to reach, SUSPECT otherwise),
// and (--engine) the time the engine takes to make its tables.
//
// Bandwidths 16..512 by default (1024 needs about 5 GB, 2048 about 14 GB);
// the kit's rows stop at 1024.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fftw3.h>

#include "FST_semi_memo.h"
#include "FST_semi_memo_reference.hpp"
#include "engine/engine.hpp"
#include "kit_setup.hpp"
#include "known_function.hpp"
#include "modes.hpp"
#include "race.hpp"
#include "sharp.hpp"
#include "verdict.hpp"

namespace bench {
namespace {

using sphercoef::detail::ForwardEngine;
using sphercoef::detail::InverseEngine;
using sphercoef::detail::LegendreStep;

constexpr double kBudget = 3000.0;  // ms per race
constexpr int kKitLargestBw = 1024;

// The kit's medians (ms) and errors of one direction at one bandwidth.
struct KitResult {
    int bw;
    double before, after, dft, sharp;
    double kitError, sharpError;
};

// The engine's medians (ms) and errors of one direction at one bandwidth:
// [0] one thread, [1] eight threads.
struct EngineResult {
    int bw;
    std::array<double, 2> tables, onTheFly, sharp;
    double tablesError, onTheFlyError, sharpError;
};

void print_kit_table(const char *direction, const std::vector<KitResult> &results)
{
    std::printf("\n%s: the kit, one thread, medians in ms; ratio = kit after / libsharp; grid "
                "DFT: the fixed longitude DFT plan alone and its share of kit after; own: kit "
                "after less the grid DFT, and its ratio to libsharp\n",
                direction);
    std::printf("%5s %11s %11s %11s %8s %12s %9s %6s %11s %11s  %s\n", "bw", "kit before",
                "kit after", "libsharp", "ratio", "grid DFT", "own", "ratio", "kit error",
                "sharp error", "verdict");
    for (const KitResult &r : results)
        std::printf("%5d %11.3f %11.3f %11.3f %8.2f %7.3f %3.0f%% %9.3f %6.2f %11.2e %11.2e  %s\n",
                    r.bw, r.before, r.after, r.sharp, r.after / r.sharp, r.dft,
                    100.0 * r.dft / r.after, r.after - r.dft, (r.after - r.dft) / r.sharp,
                    r.kitError, r.sharpError, verdict({r.kitError, r.sharpError}, r.bw));
}

void print_engine_table(const char *direction, const std::vector<EngineResult> &results)
{
    std::printf("\n%s: the engine's two Legendre steps and libsharp, medians in ms; "
                "ratio = time / libsharp's in the same race\n",
                direction);
    std::printf("%5s | %9s %6s %9s %6s %9s | %9s %6s %9s %6s %9s | %10s %10s %10s  %s\n",
                "bw", "tables 1", "ratio", "otf 1", "ratio", "sharp 1", "tables 8", "ratio",
                "otf 8", "ratio", "sharp 8", "err tables", "err otf", "err sharp", "verdict");
    for (const EngineResult &r : results) {
        std::printf("%5d", r.bw);
        for (int t = 0; t < 2; ++t)
            std::printf(" | %9.3f %6.2f %9.3f %6.2f %9.3f", r.tables[t], r.tables[t] / r.sharp[t],
                        r.onTheFly[t], r.onTheFly[t] / r.sharp[t], r.sharp[t]);
        std::printf(" | %10.2e %10.2e %10.2e  %s\n", r.tablesError, r.onTheFlyError,
                    r.sharpError, verdict({r.tablesError, r.onTheFlyError, r.sharpError}, r.bw));
    }
}

// Medians of `runs`, interleaved.
std::vector<double> race(std::vector<std::function<void()>> runs)
{
    return bench::race_medians(std::move(runs), kBudget);
}

KitResult kit_forward(const KnownFunction &f)
{
    const int bw = f.bw;
    bench::KitSetup kit(bw);
    Sharp sharp(bw);
    kit.gridRe = sharp.mapRe = f.gridRe;
    kit.gridIm = sharp.mapIm = f.gridIm;
    const std::vector<double> t =
        race({[&] { kit.analyse(sphercoef::detail::FST_semi_memo_reference); },
              [&] { kit.analyse(FST_semi_memo); }, [&] { kit.forward_grid_dft(); },
              [&] { sharp.analyse(); }});
    kit.analyse(FST_semi_memo);
    return {bw,
            t[0],
            t[1],
            t[2],
            t[3],
            coefficient_error(f, kit_layout(kit.coefRe, kit.coefIm, bw)),
            coefficient_error(f, [&](int m, int l) { return sharp.coefficient(m, l); })};
}

KitResult kit_inverse(const KnownFunction &f)
{
    const int bw = f.bw;
    bench::KitSetup kit(bw);
    Sharp sharp(bw);
    kit.coefRe = f.coefRe;
    kit.coefIm = f.coefIm;
    sharp.set_coefficients([&](int m, int l) { return f.coefficient(m, l); });
    const std::vector<double> t =
        race({[&] { kit.synthesize(sphercoef::detail::InvFST_semi_memo_reference); },
              [&] { kit.synthesize(InvFST_semi_memo); }, [&] { kit.inverse_grid_dft(); },
              [&] { sharp.synthesize(); }});
    kit.synthesize(InvFST_semi_memo);
    sharp.synthesize();
    return {bw,
            t[0],
            t[1],
            t[2],
            t[3],
            grid_error(f, kit.gridRe, kit.gridIm),
            grid_error(f, sharp.mapRe, sharp.mapIm)};
}

// The forward engines of both steps and libsharp on 1 and 8 threads; the
// errors from the one-thread runs.
EngineResult engine_forward(const KnownFunction &f)
{
    const int bw = f.bw;
    EngineResult r{};
    r.bw = bw;
    std::vector<double> re(std::size_t(bw) * bw), im(re.size());
    for (int t = 0; t < 2; ++t) {
        const int threads = t == 0 ? 1 : 8;
        Sharp sharp(bw);
        sharp.mapRe = f.gridRe;
        sharp.mapIm = f.gridIm;
        ForwardEngine tables(bw, bw, threads, LegendreStep::tables);
        ForwardEngine onTheFly(bw, bw, threads, LegendreStep::on_the_fly);
        const auto run = [&](ForwardEngine &e) {
            return [&] { e.transform(f.gridRe.data(), f.gridIm.data(), re.data(), im.data()); };
        };
        const std::vector<double> m = race(
            {run(tables), run(onTheFly), bench::on_omp_threads(threads, [&] { sharp.analyse(); })});
        r.tables[t] = m[0];
        r.onTheFly[t] = m[1];
        r.sharp[t] = m[2];
        if (t > 0) continue;
        run(tables)();
        r.tablesError = coefficient_error(f, kit_layout(re, im, bw));
        run(onTheFly)();
        r.onTheFlyError = coefficient_error(f, kit_layout(re, im, bw));
        sharp.analyse();
        r.sharpError = coefficient_error(f, [&](int m, int l) { return sharp.coefficient(m, l); });
    }
    return r;
}

// The inverse engines of both steps and libsharp on 1 and 8 threads.
EngineResult engine_inverse(const KnownFunction &f)
{
    const int bw = f.bw;
    EngineResult r{};
    r.bw = bw;
    std::vector<double> re(std::size_t(4) * bw * bw), im(re.size());
    for (int t = 0; t < 2; ++t) {
        const int threads = t == 0 ? 1 : 8;
        Sharp sharp(bw);
        sharp.set_coefficients([&](int m, int l) { return f.coefficient(m, l); });
        InverseEngine tables(bw, bw, threads, LegendreStep::tables);
        InverseEngine onTheFly(bw, bw, threads, LegendreStep::on_the_fly);
        const auto run = [&](InverseEngine &e) {
            return [&] { e.transform(f.coefRe.data(), f.coefIm.data(), re.data(), im.data()); };
        };
        const std::vector<double> m = race({run(tables), run(onTheFly),
                                            bench::on_omp_threads(threads, [&] { sharp.synthesize(); })});
        r.tables[t] = m[0];
        r.onTheFly[t] = m[1];
        r.sharp[t] = m[2];
        if (t > 0) continue;
        run(tables)();
        r.tablesError = grid_error(f, re, im);
        run(onTheFly)();
        r.onTheFlyError = grid_error(f, re, im);
        sharp.synthesize();
        r.sharpError = grid_error(f, sharp.mapRe, sharp.mapIm);
    }
    return r;
}

// Milliseconds to make the engine's forward tables on `threads` threads: the
// median of a few.
double table_ms(int bw, int threads)
{
    sphercoef::detail::ThreadPool pool(threads);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        times.push_back(
            bench::time_ms([&] { sphercoef::detail::EngineTables(bw, bw, pool); }));
    return bench::median(times);
}

}  // namespace

void race_kit_and_engine(bool kit, bool engine, const std::vector<int> &bws)
{
    omp_set_num_threads(1);
    std::vector<KitResult> kitForward, kitInverse;
    std::vector<EngineResult> engineForward, engineInverse;
    std::vector<std::array<double, 3>> tables;
    for (int bw : bws) {
        const KnownFunction &f = known_function(bw);
        if (kit && bw <= kKitLargestBw) {
            kitForward.push_back(kit_forward(f));
            kitInverse.push_back(kit_inverse(f));
        }
        if (engine) {
            engineForward.push_back(engine_forward(f));
            engineInverse.push_back(engine_inverse(f));
            tables.push_back({double(bw), table_ms(bw, 1), table_ms(bw, 8)});
        }
        std::fprintf(stderr, "bw %d done\n", bw);
    }
    const char *forwardName = "Forward: samples -> coefficients (libsharp: two real analyses)";
    const char *inverseName = "Inverse: coefficients -> samples (libsharp: two real syntheses)";
    if (kit) {
        print_kit_table(forwardName, kitForward);
        print_kit_table(inverseName, kitInverse);
    }
    if (!engine) return;
    print_engine_table(forwardName, engineForward);
    print_engine_table(inverseName, engineInverse);
    std::printf("\nThe engine's forward tables, medians in ms\n%5s %10s %10s\n", "bw", "1 thread",
                "8 threads");
    for (const auto &row : tables)
        std::printf("%5d %10.2f %10.2f\n", int(row[0]), row[1], row[2]);
}

}  // namespace bench
