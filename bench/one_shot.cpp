// one_shot: one transform from nothing -- make the object, run one transform
// -- and the peak memory of doing so, each in a fresh process, for the
// engine's objects (default options, the table step, the on-the-fly step)
// beside libsharp (its geometry and coefficient layout made, then the two
// real analyses or syntheses of the real and imaginary parts, as bench_peer
// calls it), at bw 64 ... 2048 on one thread and 256 ... 1024 on eight.  The
// runs of one bandwidth are interleaved, round by round; the program prints
// the medians of the time measured in the child (from before the object is
// made to after its transform) and of the peak resident memory that wait4
// reports for it.  Last, forward and inverse objects of one
// bandwidth in one process, each with one transform.
//
//     one_shot [ROUNDS]
//
// 5 rounds by default (3 at bw 2048).  A run that cannot be made (the
// on-the-fly step where this build has none, tables that do not fit the
// memory) shows as "-".
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include <libsharp/sharp_almhelpers.h>
#include <libsharp/sharp_geomhelpers.h>

#include "transforms.hpp"

namespace {

using sphercoef::Legendre;
using sphercoef::TransformOptions;

// What a run makes and times.
enum class Runner { automatic, tables, on_the_fly, libsharp };
constexpr Runner kRunners[] = {Runner::automatic, Runner::tables, Runner::on_the_fly,
                               Runner::libsharp};
const char *const kRunnerNames[] = {"automatic", "tables", "on_the_fly", "libsharp"};

// The options of an engine runner: default ones, or a step with no memory
// budget (the tables wherever memory holds them).
TransformOptions options_of(Runner runner, int threads)
{
    if (runner == Runner::automatic) return {.threads = threads};
    return {.threads = threads,
            .legendre = runner == Runner::tables ? Legendre::tables : Legendre::on_the_fly,
            .memory_budget = std::numeric_limits<std::size_t>::max()};
}

const char *step_name(Legendre legendre)
{
    return legendre == Legendre::tables ? "tables" : "on_the_fly";
}

double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// A grid or coefficient array with some values in it (not timed).
std::vector<double> values(std::size_t n)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i % 7) * 0.25 - 0.75;
    return v;
}

// One engine object made and run once; prints "<ms> <step>" for the object.
void engine_child(Runner runner, bool forward, int bw, int threads)
{
    const std::size_t nn = 4 * std::size_t(bw) * bw, cc = std::size_t(bw) * bw;
    std::vector<double> gridRe = values(nn), gridIm = values(nn);
    std::vector<double> coefRe = values(cc), coefIm = values(cc);
    const auto start = std::chrono::steady_clock::now();
    Legendre step;
    if (forward) {
        sphercoef::ForwardTransform f(bw, options_of(runner, threads));
        f.transform(gridRe, gridIm, coefRe, coefIm);
        step = f.legendre();
    } else {
        sphercoef::InverseTransform f(bw, options_of(runner, threads));
        f.transform(coefRe, coefIm, gridRe, gridIm);
        step = f.legendre();
    }
    std::printf("%.3f %s\n", ms_since(start), step_name(step));
}

// A forward and an inverse object of one bandwidth, alive together, each run
// once; prints "<ms> <step>".
void pair_child(Runner runner, int bw, int threads)
{
    const std::size_t nn = 4 * std::size_t(bw) * bw, cc = std::size_t(bw) * bw;
    std::vector<double> gridRe = values(nn), gridIm = values(nn);
    std::vector<double> coefRe(cc), coefIm(cc);
    const auto start = std::chrono::steady_clock::now();
    sphercoef::ForwardTransform forward(bw, options_of(runner, threads));
    sphercoef::InverseTransform inverse(bw, options_of(runner, threads));
    forward.transform(gridRe, gridIm, coefRe, coefIm);
    inverse.transform(coefRe, coefIm, gridRe, gridIm);
    std::printf("%.3f %s\n", ms_since(start), step_name(forward.legendre()));
}

// libsharp from nothing on the same grid: geometry, layout, two real maps
// (the real and imaginary parts) analysed or synthesised; prints "<ms>".
void libsharp_child(bool forward, int bw, int threads)
{
    omp_set_num_threads(threads);
    const std::size_t nn = 4 * std::size_t(bw) * bw;
    std::vector<double> mapRe = values(nn), mapIm = values(nn);
    const auto start = std::chrono::steady_clock::now();
    sharp_geom_info *geometry = nullptr;
    sharp_alm_info *layout = nullptr;
    // Rings theta = (j + 1/2) pi / (2bw) at offset j*2bw, pixels phi = 2 pi k/(2bw).
    sharp_make_fejer1_geom_info(2 * bw, 2 * bw, 0.0, 1, 2 * bw, &geometry);
    sharp_make_triangular_alm_info(bw - 1, bw - 1, 1, &layout);
    std::vector<std::complex<double>> almRe(sharp_alm_count(layout)), almIm(almRe.size());
    const sharp_jobtype type = forward ? SHARP_MAP2ALM : SHARP_ALM2MAP;
    for (auto [alm, map] : {std::pair{almRe.data(), mapRe.data()},
                            std::pair{almIm.data(), mapIm.data()}})
        sharp_execute(type, 0, &alm, &map, geometry, layout, SHARP_DP, nullptr, nullptr);
    sharp_destroy_alm_info(layout);
    sharp_destroy_geom_info(geometry);
    std::printf("%.3f libsharp\n", ms_since(start));
}

// The child's work, from its arguments: RUNNER forward|inverse|pair BW THREADS.
int child_main(char **argv)
{
    Runner runner = Runner::automatic;
    for (Runner r : kRunners)
        if (std::strcmp(argv[0], kRunnerNames[static_cast<int>(r)]) == 0) runner = r;
    const std::string what = argv[1];
    const int bw = std::atoi(argv[2]), threads = std::atoi(argv[3]);
    try {
        if (runner == Runner::libsharp)
            libsharp_child(what == "forward", bw, threads);
        else if (what == "pair")
            pair_child(runner, bw, threads);
        else
            engine_child(runner, what == "forward", bw, threads);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}

// One run in a fresh process: the child's time and step, and its peak
// resident memory; ok = false when it could not run.
struct Run {
    bool ok = false;
    double ms = 0, peakMB = 0;
    std::string step;
};

Run run_child(Runner runner, const char *what, int bw, int threads)
{
    int out[2];
    if (pipe(out) != 0) std::exit(1);
    const std::string bwText = std::to_string(bw), threadText = std::to_string(threads);
    const pid_t pid = fork();
    if (pid == 0) {
        // The time on standard output; a refusal's message is not shown.
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        const char *argv[] = {"one_shot", "--child", kRunnerNames[static_cast<int>(runner)],
                              what, bwText.c_str(), threadText.c_str(), nullptr};
        execv("/proc/self/exe", const_cast<char **>(argv));
        _exit(127);
    }
    close(out[1]);
    char text[128] = {};
    const ssize_t got = read(out[0], text, sizeof text - 1);
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    char step[32] = {};
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got > 0 &&
             std::sscanf(text, "%lf %31s", &run.ms, step) == 2;
    run.step = step;
    run.peakMB = usage.ru_maxrss / 1024.0;
    return run;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The medians of the runs that ran ("-" when none did), as "ms MB step".
std::string summary(const std::vector<Run> &runs)
{
    std::vector<double> ms, mb;
    std::string step = "-";
    for (const Run &r : runs)
        if (r.ok) {
            ms.push_back(r.ms);
            mb.push_back(r.peakMB);
            step = r.step;
        }
    if (ms.empty()) return "        -        -  -";
    char text[96];
    std::snprintf(text, sizeof text, "%9.1f %8.0f  %s", median(ms), median(mb),
                  step == "libsharp" ? "" : step.c_str());
    return text;
}

struct Case {
    int bw, threads;
};

void print_header(const char *title)
{
    std::printf("\n%s: ms (median in the child) and peak RSS (MB) of one transform from "
                "nothing\n%5s %3s",
                title, "bw", "thr");
    for (const char *name : kRunnerNames) std::printf(" | %-27s", name);
    std::printf("\n");
}

// The runners of each case on `what`, interleaved round by round.
void race(const char *what, const char *title, const std::vector<Case> &cases, int rounds,
          const std::vector<Runner> &runners)
{
    print_header(title);
    for (const Case &c : cases) {
        std::vector<std::vector<Run>> runs(runners.size());
        const int n = c.bw >= 2048 ? std::min(rounds, 3) : rounds;
        for (int round = 0; round < n; ++round)
            for (std::size_t r = 0; r < runners.size(); ++r)
                runs[r].push_back(run_child(runners[r], what, c.bw, c.threads));
        std::printf("%5d %3d", c.bw, c.threads);
        std::size_t r = 0;
        for (Runner runner : kRunners) {
            const bool raced = r < runners.size() && runners[r] == runner;
            std::printf(" | %-27s", raced ? summary(runs[r++]).c_str() : "");
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--child") == 0) return child_main(argv + 2);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::vector<Case> cases = {{64, 1},  {128, 1},  {256, 1},  {512, 1}, {1024, 1},
                                     {2048, 1}, {256, 8}, {512, 8}, {1024, 8}};
    const std::vector<Runner> all(std::begin(kRunners), std::end(kRunners));
    race("forward", "Forward (construct + one forward)", cases, rounds, all);
    race("inverse", "Inverse (construct + one inverse)", cases, rounds, all);
    race("pair", "Forward and inverse objects in one process (one transform each)",
         {{1024, 1}, {2048, 1}}, rounds,
         {Runner::automatic, Runner::tables, Runner::on_the_fly});
    return 0;
}
