// bench_one_shot: one transform from nothing -- make the object, run one transform
// -- and the peak memory of doing so, for the engine's objects (default
// options, the table step, the on-the-fly step) beside libsharp (its
// geometry and coefficient layout made, then the two real analyses or
// syntheses of the real and imaginary parts, as bench_peers calls it).  Each
// run is a child process of its own, which prints the time measured in it
// (from before the object is made to after its transform); wait4 reports its
// peak resident memory.  The runs of one case are interleaved, round by
// round, and the program prints their medians, the ratio of the default
// options' time to libsharp's ("ok" where it is at most 1) and the row's
// verdict:
//   - (--fresh) in fresh processes, at bw 64, 96, 128 ... 2048 on one thread
//     (the sampled tables of the default options up to 96), 64 ... 1024 on
//     eight, and 64 and 256 on 1024 threads (libsharp on all cores there);
//   - (--running) in a running process, the default options and the
//     on-the-fly step:
//     the child first makes and runs objects of another bandwidth (a
//     forward and an inverse of bw 48, or libsharp's transforms of bw 48),
//     so that what a process pays once (FFTW's planner, the processor
//     probe, libsharp's and OpenMP's start) is not counted; those one-time
//     costs, the fresh median less this one, are shown beside it (with
//     --fresh);
//   - (--pages) with the engine's huge-page advice as measured (the
//     default), always and never, in fresh processes, from bw 256 on;
//   - (--pair) forward and inverse objects of one bandwidth in one process,
//     each with one transform.
// No section flag: all four.  kUsage below lists the flags; --help prints
// it.  A run that cannot be made (the on-the-fly step where this build has
// none, tables that do not fit the memory) shows as "-".
//
// The verdict: each child transforms a band-limited function of the degrees
// below 8 (LowDegreeFunction, summed directly before the timed part, so
// that the child meets FFTW first in its timed run) and, after its timed
// part, measures the error of its result against it (coefficients: every
// slot of the array; samples: every sample); the row says OK when every run
// of it is within what bw is expected to reach, SUSPECT otherwise.
// libsharp's inverse synthesises the zero coefficients it makes in its
// timed part, as before, and is not checked.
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

#include "arguments.hpp"
#include "known_function.hpp"
#include "sharp.hpp"
#include "support/raw_array.hpp"
#include "verdict.hpp"
#include <sphercoef/transforms.hpp>

namespace {

constexpr const char *kUsage = R"(Usage: bench_one_shot [--rounds N] [--bw LIST] [--fresh] [--running] [--pages] [--pair]

One transform from nothing and its peak memory, each run a fresh child
process, the candidates interleaved round by round, medians:
  --fresh    default options, the table step, the on-the-fly step and
             libsharp in fresh processes (bw 64, 96, 128 ... 2048 on one
             thread, 64 ... 1024 on eight, 64 and 256 on 1024)
  --running  the defaults, the step on the fly and libsharp in a running
             process (after objects of bw 48), with the one-time costs when
             --fresh runs too
  --pages    the defaults with huge-page advice measured, always and never,
             beside libsharp (bw 256 ... 2048, one and eight threads)
  --pair     forward and inverse objects in one process (bw 1024, 2048)
No section flag: all four.
  --rounds N  rounds per case (default 5; 3 at bw 2048)
  --bw LIST   only the cases of these bandwidths: comma-separated,
              FIRST..LAST for doublings ("64,96", "256..1024")
Each row ends in its verdict: OK when every run's error against the
band-limited function it transformed is within 16 eps bw^1.5, else SUSPECT.
)";

using bench::Complex;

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

// A band-limited function of the degrees l < kDegrees (every order) with
// fixed coefficients, on the grid of bw, and the errors of computed
// samples and coefficients against it.  Samples are summed directly, ring
// by ring (the modes of a ring, then one sum per sample), without FFTW.
class LowDegreeFunction {
public:
    static constexpr int kDegrees = 8;
    static constexpr int kOrders = 2 * kDegrees - 1;  // m = 1 - kDegrees .. kDegrees - 1

    explicit LowDegreeFunction(int bw)
        : bw_(bw), n_(2 * bw), degrees_(std::min(bw, kDegrees)), phases_(std::size_t(n_) * kOrders)
    {
        const double pi = std::acos(-1.0);
        for (int k = 0; k < n_; ++k)
            for (int m = 1 - kDegrees; m < kDegrees; ++m)
                phases_[k * kOrders + m + kDegrees - 1] = std::polar(1.0, 2 * pi * m * k / n_);
    }

    // c(l, m) for |m| <= l < kDegrees: fixed values of order 1.
    static Complex coefficient(int m, int l)
    {
        return {0.5 + 0.1 * l - 0.07 * m, 0.3 - 0.05 * l * l + 0.11 * m};
    }

    // The coefficient arrays (bw^2 each, kit's layout): zero for l >= kDegrees.
    void coefficients(std::vector<double> &re, std::vector<double> &im) const
    {
        for (int l = 0; l < degrees_; ++l)
            for (int m = -l; m <= l; ++m) {
                re[kordindex(m, l, bw_)] = coefficient(m, l).real();
                im[kordindex(m, l, bw_)] = coefficient(m, l).imag();
            }
    }

    // The samples ((2bw)^2 each, ring j at offset j*2bw).
    void samples(std::vector<double> &re, std::vector<double> &im) const
    {
        for_each_sample([&](std::size_t i, Complex value) {
            re[i] = value.real();
            im[i] = value.imag();
        });
    }

    // The largest error of the samples re + i im over the largest sample.
    double sample_error(const std::vector<double> &re, const std::vector<double> &im) const
    {
        double error = 0, largest = 0;
        for_each_sample([&](std::size_t i, Complex value) {
            error = std::max(error, std::abs(Complex(re[i], im[i]) - value));
            largest = std::max(largest, std::abs(value));
        });
        return error / largest;
    }

    // The largest error of the coefficients computed(m, l) (every |m| <= l <
    // bw) over the largest coefficient.
    template <class Computed>
    double coefficient_error(Computed computed) const
    {
        double error = 0, largest = 0;
        for (int m = 1 - bw_; m < bw_; ++m)
            for (int l = std::abs(m); l < bw_; ++l) {
                const Complex known = l < kDegrees ? coefficient(m, l) : Complex();
                error = std::max(error, std::abs(computed(m, l) - known));
                largest = std::max(largest, std::abs(known));
            }
        return error / largest;
    }

    // The same of the arrays re + i im (bw^2 each, kit's layout).
    double coefficient_error(const std::vector<double> &re, const std::vector<double> &im) const
    {
        return coefficient_error([&](int m, int l) {
            const int i = kordindex(m, l, bw_);
            return Complex(re[i], im[i]);
        });
    }

private:
    // visit(i, f at sample i) for every sample.
    template <class Visit>
    void for_each_sample(Visit visit) const
    {
        for (int j = 0; j < n_; ++j) {
            const std::array<Complex, kOrders> modes = ring_modes(j);
            for (int k = 0; k < n_; ++k) {
                Complex value;
                for (int r = 0; r < kOrders; ++r) value += modes[r] * phases_[k * kOrders + r];
                visit(std::size_t(j) * n_ + k, value);
            }
        }
    }

    // The Fourier modes of ring j: sum_l c(l, m) P_l^|m|(cos theta_j) /
    // sqrt(2 pi) (times (-1)^m for m < 0), at index m + kDegrees - 1.
    std::array<Complex, kOrders> ring_modes(int j) const
    {
        const long double pi = std::acos(-1.0L), theta = (2 * j + 1) * pi / (4 * bw_);
        const long double x = std::cos(theta), s = std::sin(theta);
        std::array<Complex, kOrders> modes{};
        long double p[kDegrees] = {}, pmm = std::sqrt(0.5L);
        for (int m = 0; m < degrees_; ++m) {
            if (m > 0) pmm = bench::next_diagonal(pmm, m, s);
            p[m] = pmm;
            if (m + 1 < degrees_) p[m + 1] = std::sqrt(2.0L * m + 3) * x * pmm;
            for (int l = m + 2; l < degrees_; ++l)
                p[l] = bench::recurrence_a(l, m) * x * p[l - 1] -
                       bench::recurrence_b(l, m) * p[l - 2];
            for (int sign : {1, -1}) {
                if (sign < 0 && m == 0) break;
                const double factor = (sign < 0 && m % 2 == 1 ? -1.0 : 1.0) / std::sqrt(2 * M_PI);
                Complex sum;
                for (int l = m; l < degrees_; ++l)
                    sum += coefficient(sign * m, l) * static_cast<double>(p[l]);
                modes[sign * m + kDegrees - 1] = factor * sum;
            }
        }
        return modes;
    }

    int bw_, n_, degrees_;
    std::vector<Complex> phases_;  // e^{i m phi_k} at k * kOrders + m + kDegrees - 1
};

// What a child's run measured: its ms, the step that ran and the error of
// its result (negative when not checked).
struct Measured {
    double ms = 0, error = -1;
    Legendre step = Legendre::automatic;
};

// One engine object of `runner` made and run once.
Measured engine_run(Runner runner, bool forward, int bw, int threads)
{
    const std::size_t nn = 4 * std::size_t(bw) * bw, cc = std::size_t(bw) * bw;
    const LowDegreeFunction f(bw);
    std::vector<double> gridRe(nn), gridIm(nn), coefRe(cc), coefIm(cc);
    if (forward)
        f.samples(gridRe, gridIm);
    else
        f.coefficients(coefRe, coefIm);
    Measured run;
    const auto start = std::chrono::steady_clock::now();
    if (forward) {
        sphercoef::ForwardTransform t(bw, options_of(runner, threads));
        t.transform(gridRe, gridIm, coefRe, coefIm);
        run.step = t.legendre();
    } else {
        sphercoef::InverseTransform t(bw, options_of(runner, threads));
        t.transform(coefRe, coefIm, gridRe, gridIm);
        run.step = t.legendre();
    }
    run.ms = ms_since(start);
    run.error = forward ? f.coefficient_error(coefRe, coefIm) : f.sample_error(gridRe, gridIm);
    return run;
}

// A forward and an inverse object of one bandwidth, alive together, each run
// once, the inverse on the forward's coefficients.
Measured pair_run(Runner runner, int bw, int threads)
{
    const std::size_t nn = 4 * std::size_t(bw) * bw, cc = std::size_t(bw) * bw;
    const LowDegreeFunction f(bw);
    std::vector<double> gridRe(nn), gridIm(nn), coefRe(cc), coefIm(cc);
    f.samples(gridRe, gridIm);
    Measured run;
    const auto start = std::chrono::steady_clock::now();
    sphercoef::ForwardTransform forward(bw, options_of(runner, threads));
    sphercoef::InverseTransform inverse(bw, options_of(runner, threads));
    forward.transform(gridRe, gridIm, coefRe, coefIm);
    inverse.transform(coefRe, coefIm, gridRe, gridIm);
    run.ms = ms_since(start);
    run.step = forward.legendre();
    run.error = std::max(f.coefficient_error(coefRe, coefIm), f.sample_error(gridRe, gridIm));
    return run;
}

// libsharp from nothing on the same grid: geometry, layout, two real maps
// (the real and imaginary parts) analysed or synthesised.
Measured libsharp_run(bool forward, int bw)
{
    const std::size_t nn = 4 * std::size_t(bw) * bw;
    const LowDegreeFunction f(bw);
    std::vector<double> mapRe(nn), mapIm(nn);
    f.samples(mapRe, mapIm);
    Measured run;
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
    run.ms = ms_since(start);
    if (forward)
        run.error = f.coefficient_error([&](int m, int l) {
            return sharp_reference::coefficient_from_sharp(layout, almRe.data(), almIm.data(), l, m);
        });
    sharp_destroy_alm_info(layout);
    sharp_destroy_geom_info(geometry);
    return run;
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
    for (bool forward : {true, false}) {
        if (runner == Runner::libsharp)
            libsharp_run(forward, kPreludeBw);
        else
            engine_run(runner, forward, kPreludeBw, threads);
    }
}

// The child's work, from its arguments:
// RUNNER forward|inverse|pair BW THREADS fresh|running PAGES; prints
// "<ms> <step> <error>".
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
        const Measured run = runner == Runner::libsharp ? libsharp_run(forward, bw)
                             : what == "pair"           ? pair_run(runner, bw, threads)
                                                        : engine_run(runner, forward, bw, threads);
        std::printf("%.3f %s %.3e\n", run.ms,
                    runner == Runner::libsharp ? "libsharp" : step_name(run.step), run.error);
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

// One run in a child process: the child's time, step and error (negative
// when not checked), and its peak resident memory; ok = false when it
// could not run.
struct Run {
    bool ok = false;
    double ms = 0, peakMB = 0, error = -1;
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
        const char *argv[] = {"bench_one_shot",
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
             std::sscanf(text, "%lf %31s %lf", &run.ms, step, &run.error) == 3;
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
    std::printf(" | verdict\n");
}

// The verdict of the checked runs that ran, of bandwidth bw.
const char *runs_verdict(const std::vector<std::vector<Run>> &runs, int bw)
{
    for (const std::vector<Run> &candidate : runs)
        for (const Run &r : candidate)
            if (r.ok && r.error >= 0 && std::strcmp(bench::verdict(r.error, bw), "OK") != 0)
                return "SUSPECT";
    return "OK";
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
        std::printf(" | %s\n", runs_verdict(runs, c.bw));
        std::fflush(stdout);
    }
    return medians;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 8 && std::strcmp(argv[1], "--child") == 0) return child_main(argv + 2);
    bench::Arguments args(argc, argv, kUsage);
    const int rounds = static_cast<int>(args.number("--rounds", 5));
    const std::vector<int> chosen = args.bandwidths({});
    bool doFresh = args.flag("--fresh"), doRunning = args.flag("--running");
    bool doPages = args.flag("--pages"), doPair = args.flag("--pair");
    args.expect_no_more();
    if (!(doFresh || doRunning || doPages || doPair)) doFresh = doRunning = doPages = doPair = true;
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
        Medians freshMedians;
        if (doFresh && !cases.empty())
            freshMedians = race(what, (name + ", fresh processes").c_str(), cases, rounds, fresh);
        const FreshRace freshRace{&fresh, &freshMedians};
        if (doRunning && !cases.empty())
            race(what, (name + ", in a running process").c_str(), cases, rounds, running,
                 doFresh ? &freshRace : nullptr);
        if (doPages && !largeCases.empty())
            race(what, (name + ", huge-page advice, fresh processes").c_str(), largeCases, rounds,
                 pages);
    }
    const std::vector<Case> pairCases = chosen_cases({{1024, 1}, {2048, 1}}, chosen);
    if (!doPair || pairCases.empty()) return 0;
    race("pair", "Forward and inverse objects in one process (one transform each)", pairCases,
         rounds,
         {{Runner::automatic, false, HugePages::measured, "automatic"},
          {Runner::tables, false, HugePages::measured, "tables"},
          {Runner::on_the_fly, false, HugePages::measured, "on_the_fly"}});
    return 0;
}
