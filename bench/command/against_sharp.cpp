// command_vs_sharp: the sphercoef command end to end against sharp_tool, the
// plain libsharp tool, on one sample file.  Several rounds, each running both
// (which one goes first alternates), coefficients in degree order; for each
// run the wall time, and from wait4 the CPU time, page faults and peak
// memory.  Prints the medians, the ratio of the wall times, and the largest
// difference between the two coefficient files.
//
//     command_vs_sharp SAMPLES BW [ROUNDS [COMMAND]]
//
// 5 rounds by default; COMMAND, another build of sphercoef to measure in
// place of this one (e.g. an earlier checkout's, for a before and after).
// Samples, e.g.: build/examples/make_samples 1024 random 1 > s1024.txt.  On
// two cores: taskset -c 0,1 command_vs_sharp ... (the children inherit the
// mask; OpenMP takes its thread count from it).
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

namespace fs = std::filesystem;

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
// (infinity when their line counts differ).
double largest_difference(const fs::path &a, const fs::path &b)
{
    std::ifstream fa(a), fb(b);
    double largest = 0, x = 0, y = 0;
    while (fa >> x) {
        if (!(fb >> y)) return INFINITY;
        largest = std::max(largest, std::abs(x - y));
    }
    return fb >> y ? INFINITY : largest;
}

void print(const char *name, const Cost &c)
{
    std::printf("%-12s %9.3f %9.3f %12.0f %8.0f %9.0f\n", name, c.wall, c.cpu, c.minorFaults,
                c.majorFaults, c.peakMB);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("Usage: command_vs_sharp SAMPLES BW [ROUNDS [COMMAND]]\n", stderr);
        return 2;
    }
    const std::string samples = argv[1], bw = argv[2];
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    const char *sphercoef = argc > 4 ? argv[4] : SPHERCOEF_COMMAND;
    const fs::path dir = fs::temp_directory_path() / ("command-vs-sharp-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path commandOut = dir / "command.txt", sharpOut = dir / "sharp.txt";

    std::vector<Cost> command, sharp;
    for (int round = 0; round < rounds; ++round) {
        const auto run_command = [&] { command.push_back(run(sphercoef, {samples, commandOut, bw})); };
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
    std::printf("bw %s, %d rounds, medians; sphercoef is %s\n", bw.c_str(), rounds, sphercoef);
    std::printf("%-12s %9s %9s %12s %8s %9s\n", "", "wall s", "CPU s", "minor faults", "major", "peak MB");
    print("sphercoef", c);
    print("sharp_tool", s);
    std::printf("wall time sphercoef / sharp_tool: %.2f\n", c.wall / s.wall);
    std::printf("largest difference of the coefficients: %.3g\n", largest_difference(commandOut, sharpOut));
    fs::remove_all(dir);
    return 0;
}
