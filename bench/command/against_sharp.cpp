// bench_command --against-sharp: the sphercoef command end to end against
// sharp_tool, the plain libsharp tool, on one sample file.  Several rounds,
// each running both (which one goes first alternates), coefficients in
// degree order; for each run the wall time, and from wait4 the CPU time,
// page faults and peak memory.  Prints the medians, the ratio of the wall
// times, the largest difference between the two coefficient files and its
// verdict (OK when, over the largest coefficient, it is within what bw is
// expected to reach, SUSPECT otherwise).
//
//     bench_command --against-sharp SAMPLES BW [--rounds N] [--command PATH]
//
// 5 rounds by default; --command, another build of sphercoef to measure in
// place of this one (e.g. an earlier checkout's, for a before and after).
// Samples, e.g.: build/examples/make_samples 1024 random 1 > s1024.txt.  On
// two cores: taskset -c 0,1 bench_command --against-sharp ... (the children
// inherit the mask; OpenMP takes its thread count from it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modes.hpp"
#include "verdict.hpp"

namespace fs = std::filesystem;

namespace bench {
namespace {

// What one run of a program cost.
struct Cost {
    double wall = 0, cpu = 0;  // seconds
    double minorFaults = 0, majorFaults = 0;
    double peakMB = 0;
};

// Runs `program` with `args`, standard output discarded; its cost, or
// exits when it fails.
Cost run(const char *program, const std::vector<std::string> &args)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char *> argv{const_cast<char *>(program)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Cost cost;
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", program, status);
        std::exit(1);
    }
    const auto seconds = [](timeval t) { return t.tv_sec + 1e-6 * t.tv_usec; };
    cost.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    cost.minorFaults = static_cast<double>(usage.ru_minflt);
    cost.majorFaults = static_cast<double>(usage.ru_majflt);
    cost.peakMB = usage.ru_maxrss / 1024.0;
    return cost;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The medians of each part of `costs`.
Cost medians(const std::vector<Cost> &costs)
{
    const auto of = [&](double Cost::*part) {
        std::vector<double> v;
        for (const Cost &c : costs) v.push_back(c.*part);
        return median(v);
    };
    return {of(&Cost::wall), of(&Cost::cpu), of(&Cost::minorFaults), of(&Cost::majorFaults),
            of(&Cost::peakMB)};
}

// The largest difference between the numbers on the lines of two files
// (infinity when their line counts differ), and the largest number of the
// first.
struct Difference {
    double largest, largestValue;
};

Difference largest_difference(const fs::path &a, const fs::path &b)
{
    std::ifstream fa(a), fb(b);
    Difference d{0, 0};
    double x = 0, y = 0;
    while (fa >> x) {
        if (!(fb >> y)) return {INFINITY, d.largestValue};
        d.largest = std::max(d.largest, std::abs(x - y));
        d.largestValue = std::max(d.largestValue, std::abs(x));
    }
    if (fb >> y) d.largest = INFINITY;
    return d;
}

void print(const char *name, const Cost &c)
{
    std::printf("%-12s %9.3f %9.3f %12.0f %8.0f %9.0f\n", name, c.wall, c.cpu, c.minorFaults,
                c.majorFaults, c.peakMB);
}

}  // namespace

int race_against_sharp(Arguments &args)
{
    const int rounds = static_cast<int>(args.number("--rounds", 5));
    const std::string sphercoef = args.value("--command").value_or(SPHERCOEF_COMMAND);
    if (std::string(SHARP_TOOL).empty()) args.fail("sharp_tool was not built (no libsharp found)");
    if (args.rest().size() != 2) args.fail("--against-sharp needs SAMPLES and BW");
    const std::string samples = args.rest()[0], bw = args.rest()[1];
    const int bandwidth = std::atoi(bw.c_str());
    if (bandwidth < 1) args.fail("not a bandwidth: " + bw);
    const fs::path dir = fs::temp_directory_path() / ("command-vs-sharp-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path commandOut = dir / "command.txt", sharpOut = dir / "sharp.txt";

    std::vector<Cost> command, sharp;
    for (int round = 0; round < rounds; ++round) {
        const auto run_command = [&] {
            command.push_back(run(sphercoef.c_str(), {samples, commandOut, bw}));
        };
        const auto run_sharp = [&] { sharp.push_back(run(SHARP_TOOL, {samples, sharpOut, bw})); };
        if (round % 2 == 0) {
            run_command();
            run_sharp();
        } else {
            run_sharp();
            run_command();
        }
    }
    const Cost c = medians(command), s = medians(sharp);
    std::printf("bw %s, %d rounds, medians; sphercoef is %s\n", bw.c_str(), rounds, sphercoef.c_str());
    std::printf("%-12s %9s %9s %12s %8s %9s\n", "", "wall s", "CPU s", "minor faults", "major", "peak MB");
    print("sphercoef", c);
    print("sharp_tool", s);
    std::printf("wall time sphercoef / sharp_tool: %.2f\n", c.wall / s.wall);
    const Difference d = largest_difference(commandOut, sharpOut);
    std::printf("largest difference of the coefficients: %.3g  %s\n", d.largest,
                verdict(d.largest / d.largestValue, bandwidth));
    fs::remove_all(dir);
    return 0;
}

}  // namespace bench
