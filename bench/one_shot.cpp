// one_shot: one transform from nothing -- make the object, run one transform
// -- and the peak memory of doing so, for the engine's objects (default
// options, the table step, the on-the-fly step) beside libsharp (its
// geometry and coefficient layout made, then the two real analyses or
// syntheses of the real and imaginary parts, as bench_peer calls it).  Each
// run is a child process of its own, which prints the time measured in it
// (from before the object is made to after its transform); wait4 reports its
// peak resident memory.  The runs of one case are interleaved, round by
// round, and the program prints their medians and the ratio of the default
// options' time to libsharp's ("ok" where it is at most 1):
//   - in fresh processes, at bw 64, 96, 128 ... 2048 on one thread
//     (the sampled tables of the default options up to 96), 64 ... 1024 on
//     eight, and 64 and 256 on 1024 threads (libsharp on all cores there);
//   - in a running process, the default options and the on-the-fly step:
//     the child first makes and runs objects of another bandwidth (a
//     forward and an inverse of bw 48, or libsharp's transforms of bw 48),
//     so that what a process pays once (FFTW's planner, the processor
//     probe, libsharp's and OpenMP's start) is not counted; those one-time
//     costs, the fresh median less this one, are shown beside it;
//   - with the engine's huge-page advice as measured (the default), always
//     and never, in fresh processes, from bw 256 on;
//   - forward and inverse objects of one bandwidth in one process, each
//     with one transform.
//
//     one_shot [ROUNDS [BW...]]
//
// 5 rounds by default (3 at bw 2048); with bandwidths, only the cases of
// those.  A run that cannot be made (the on-the-fly step where this build
// has none, tables that do not fit the memory) shows as "-".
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
#include <thread>
#include <vector>

#include <libsharp/sharp_almhelpers.h>
#include <libsharp/sharp_geomhelpers.h>

#include "engine/raw_array.hpp"
#include "transforms.hpp"

namespace {

using sphercoef::Legendre;
using sphercoef::TransformOptions;
using sphercoef::detail::HugePages;

// What a run makes and times.
enum class Runner { automatic, tables, on_the_fly, libsharp };
constexpr Runner kRunners[] = {Runner::automatic, Runner::tables, Runner::on_the_fly,
                               Runner::libsharp};
const char *const kRunnerNames[] = {"automatic", "tables", "on_the_fly", "libsharp"};
const char *const kPagesNames[] = {"measured", "always", "never"};

// The bandwidth of the objects a running process has made before the run.
constexpr int kPreludeBw = 48;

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
    switch (legendre) {
    case Legendre::tables: return "tables";
    case Legendre::sampled: return "sampled";
    default: return "on_the_fly";
    }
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

// One engine object of `runner` made and run once: its ms, and its step in
// `step`.
double engine_run(Runner runner, bool forward, int bw, int threads, Legendre &step)
{
    const std::size_t nn = 4 * std::size_t(bw) * bw, cc = std::size_t(bw) * bw;
    std::vector<double> gridRe = values(nn), gridIm = values(nn);
    std::vector<double> coefRe = values(cc), coefIm = values(cc);
    const auto start = std::chrono::steady_clock::now();
    if (forward) {
        sphercoef::ForwardTransform f(bw, options_of(runner, threads));
        f.transform(gridRe, gridIm, coefRe, coefIm);
        step = f.legendre();
    } else {
        sphercoef::InverseTransform f(bw, options_of(runner, threads));
        f.transform(coefRe, coefIm, gridRe, gridIm);
        step = f.legendre();
    }
    return ms_since(start);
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
// (the real and imaginary parts) analysed or synthesised; its ms.
double libsharp_run(bool forward, int bw)
{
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
    return ms_since(start);
}

// The threads libsharp runs on for `threads`: at most the cores (OpenMP
// would start them all).
int libsharp_threads(int threads)
{
    return std::min(threads, std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
}

// What a process does before the timed run in a running process: objects
// of kPreludeBw of the runner made and run in both directions.
void prelude(Runner runner, int threads)
{
    Legendre step;
    for (bool forward : {true, false}) {
        if (runner == Runner::libsharp)
            libsharp_run(forward, kPreludeBw);
        else
            engine_run(runner, forward, kPreludeBw, threads, step);
    }
}

// The child's work, from its arguments:
// RUNNER forward|inverse|pair BW THREADS fresh|running PAGES.
int child_main(char **argv)
{
    Runner runner = Runner::automatic;
    for (Runner r : kRunners)
        if (std::strcmp(argv[0], kRunnerNames[static_cast<int>(r)]) == 0) runner = r;
    const std::string what = argv[1];
    const int bw = std::atoi(argv[2]), threads = std::atoi(argv[3]);
    for (HugePages pages : {HugePages::measured, HugePages::always, HugePages::never})
        if (std::strcmp(argv[5], kPagesNames[static_cast<int>(pages)]) == 0)
            sphercoef::detail::set_huge_pages(pages);
    try {
        if (runner == Runner::libsharp) omp_set_num_threads(libsharp_threads(threads));
        if (std::strcmp(argv[4], "running") == 0) prelude(runner, threads);
        const bool forward = what == "forward";
        if (runner == Runner::libsharp) {
            std::printf("%.3f libsharp\n", libsharp_run(forward, bw));
        } else if (what == "pair") {
            pair_child(runner, bw, threads);
        } else {
            Legendre step;
            const double ms = engine_run(runner, forward, bw, threads, step);
            std::printf("%.3f %s\n", ms, step_name(step));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}

// A run: the runner, whether in a running process, and the huge-page
// advice; its label in the tables.
struct Candidate {
    Runner runner;
    bool running = false;
    HugePages pages = HugePages::measured;
    const char *label;
};

// One run in a child process: the child's time and step, and its peak
// resident memory; ok = false when it could not run.
struct Run {
    bool ok = false;
    double ms = 0, peakMB = 0;
    std::string step;
};

Run run_child(const Candidate &c, const char *what, int bw, int threads)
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
        const char *argv[] = {"one_shot",
                              "--child",
                              kRunnerNames[static_cast<int>(c.runner)],
                              what,
                              bwText.c_str(),
                              threadText.c_str(),
                              c.running ? "running" : "fresh",
                              kPagesNames[static_cast<int>(c.pages)],
                              nullptr};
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

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

double median(std::vector<double> v)
{
    if (v.empty()) return kNone;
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
    // Two decimals below 10 ms, where set-up costs of tenths of a ms show.
    const double time = median(ms);
    std::snprintf(text, sizeof text, time < 10 ? "%9.2f %8.0f  %s" : "%9.1f %8.0f  %s", time,
                  median(mb),
                  step == "libsharp" ? "" : step.c_str());
    return text;
}

// The median ms of the runs that ran.
double median_ms(const std::vector<Run> &runs)
{
    std::vector<double> ms;
    for (const Run &r : runs)
        if (r.ok) ms.push_back(r.ms);
    return median(ms);
}

struct Case {
    int bw, threads;
};

// The cases of the bandwidths in `chosen`; all of them when it is empty.
std::vector<Case> chosen_cases(const std::vector<Case> &cases, const std::vector<int> &chosen)
{
    if (chosen.empty()) return cases;
    std::vector<Case> kept;
    for (const Case &c : cases)
        if (std::find(chosen.begin(), chosen.end(), c.bw) != chosen.end()) kept.push_back(c);
    return kept;
}

// The medians of a race: by case, then by candidate.
using Medians = std::vector<std::vector<double>>;

// What a process pays once, beside a race in running processes: the fresh
// race's candidates and medians of the same cases.
struct FreshRace {
    const std::vector<Candidate> *candidates;
    const Medians *medians;
};

void print_header(const char *title, const std::vector<Candidate> &candidates,
                  const FreshRace *fresh)
{
    std::printf("\n%s: ms (median in the child) and peak RSS (MB) of one transform from "
                "nothing\n%5s %4s",
                title, "bw", "thr");
    for (const Candidate &c : candidates) std::printf(" | %-27s", c.label);
    if (candidates.back().runner == Runner::libsharp)
        std::printf(" | %s/%s", candidates.front().label, candidates.back().label);
    if (fresh != nullptr)
        for (const Candidate &c : candidates) std::printf(" | %s once", c.label);
    std::printf("\n");
}

// The median of `fresh` of the candidate with the runner of `c`, for case i.
double fresh_median(const FreshRace &fresh, const Candidate &c, std::size_t i)
{
    for (std::size_t k = 0; k < fresh.candidates->size(); ++k)
        if ((*fresh.candidates)[k].runner == c.runner) return (*fresh.medians)[i][k];
    return kNone;
}

// The candidates of each case on `what`, interleaved round by round; the
// last candidate, where it is libsharp, is the one the first is measured
// against.  Beside a race
// in running processes, `fresh` gives each candidate's one-time costs.
Medians race(const char *what, const char *title, const std::vector<Case> &cases, int rounds,
             const std::vector<Candidate> &candidates, const FreshRace *fresh = nullptr)
{
    print_header(title, candidates, fresh);
    Medians medians;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        std::vector<std::vector<Run>> runs(candidates.size());
        const int n = c.bw >= 2048 ? std::min(rounds, 3) : rounds;
        for (int round = 0; round < n; ++round)
            for (std::size_t r = 0; r < candidates.size(); ++r)
                runs[r].push_back(run_child(candidates[r], what, c.bw, c.threads));
        std::printf("%5d %4d", c.bw, c.threads);
        medians.emplace_back();
        for (const std::vector<Run> &r : runs) {
            std::printf(" | %-27s", summary(r).c_str());
            medians.back().push_back(median_ms(r));
        }
        const double ratio = medians.back().front() / medians.back().back();
        if (candidates.back().runner == Runner::libsharp)
            std::printf(" | %5.2f %s", ratio, ratio <= 1 ? "ok" : "  ");
        if (fresh != nullptr)
            for (std::size_t r = 0; r < candidates.size(); ++r)
                std::printf(" | %9.2f", fresh_median(*fresh, candidates[r], i) - medians.back()[r]);
        std::printf("\n");
        std::fflush(stdout);
    }
    return medians;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 8 && std::strcmp(argv[1], "--child") == 0) return child_main(argv + 2);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> chosen;
    for (int i = 2; i < argc; ++i) chosen.push_back(std::atoi(argv[i]));
    const std::vector<Case> cases =
        chosen_cases({{64, 1}, {96, 1}, {128, 1}, {256, 1}, {512, 1}, {1024, 1}, {2048, 1},
                      {64, 8}, {128, 8}, {256, 8}, {512, 8}, {1024, 8}, {64, 1024},
                      {256, 1024}},
                     chosen);
    const std::vector<Case> largeCases = chosen_cases(
        {{256, 1}, {512, 1}, {1024, 1}, {2048, 1}, {256, 8}, {512, 8}, {1024, 8}, {2048, 8}},
        chosen);
    const std::vector<Candidate> fresh = {{Runner::automatic, false, HugePages::measured, "automatic"},
                                          {Runner::tables, false, HugePages::measured, "tables"},
                                          {Runner::on_the_fly, false, HugePages::measured, "on_the_fly"},
                                          {Runner::libsharp, false, HugePages::measured, "libsharp"}};
    const std::vector<Candidate> running = {
        {Runner::automatic, true, HugePages::measured, "automatic"},
        {Runner::on_the_fly, true, HugePages::measured, "on_the_fly"},
        {Runner::libsharp, true, HugePages::measured, "libsharp"}};
    const std::vector<Candidate> pages = {
        {Runner::automatic, false, HugePages::measured, "huge pages measured"},
        {Runner::automatic, false, HugePages::always, "huge pages always"},
        {Runner::automatic, false, HugePages::never, "huge pages never"},
        {Runner::libsharp, false, HugePages::measured, "libsharp"}};
    for (const char *what : {"forward", "inverse"}) {
        const std::string name = std::string(what) == "forward" ? "Forward (construct + one forward)"
                                                                : "Inverse (construct + one inverse)";
        if (cases.empty()) continue;
        const Medians freshMedians = race(what, (name + ", fresh processes").c_str(), cases, rounds, fresh);
        const FreshRace freshRace{&fresh, &freshMedians};
        race(what, (name + ", in a running process").c_str(), cases, rounds, running, &freshRace);
        if (!largeCases.empty())
            race(what, (name + ", huge-page advice, fresh processes").c_str(), largeCases, rounds,
                 pages);
    }
    const std::vector<Case> pairCases = chosen_cases({{1024, 1}, {2048, 1}}, chosen);
    if (pairCases.empty()) return 0;
    race("pair", "Forward and inverse objects in one process (one transform each)", pairCases,
         rounds,
         {{Runner::automatic, false, HugePages::measured, "automatic"},
          {Runner::tables, false, HugePages::measured, "tables"},
          {Runner::on_the_fly, false, HugePages::measured, "on_the_fly"}});
    return 0;
}
