// The sphercoef command, run as a separate process: arguments, messages and
// their streams, both coefficient orders with the values of known functions,
// the sample-file syntax, and every failure with its status, its message and
// the output file left absent or unchanged.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "reference.hpp"

namespace fs = std::filesystem;

namespace {

const std::string kUsage = "Usage: sphercoef sampleFile outputFile bw [output_format]\n";
const std::string kTables = "Generating seminaive_naive tables...\n";
const std::string kAbout = "about to write out coefficients\n";
const std::string kDummy = "dummy printing\n";
const std::string kFinished = "finished writing coefficients\n";

// What the child process may be given besides its arguments.
struct Limits {
    std::optional<rlim_t> addressSpace;  // RLIMIT_AS, bytes
    std::optional<int> cpus;             // the command sees CPUs 0..cpus-1 only
    std::optional<rlim_t> fileSize;      // RLIMIT_FSIZE, bytes (SIGXFSZ ignored)
    std::optional<mode_t> umask;
    std::optional<uid_t> user;        // run as this user and group (when run by root)
    std::optional<gid_t> extraGroup;  // with user: a supplementary group
    std::vector<std::pair<int, int>> descriptors;  // (n, fd): fd installed as descriptor n
    std::vector<int> closed;                       // descriptors closed before the command starts
    std::vector<int> ignored;                      // signals the command starts ignoring
};

// Whether `user` (with no other group) may run the command where this build
// put it: a build tree inside a directory that only its owner may enter
// cannot be run by another user.
bool command_runnable_by(uid_t user)
{
    const pid_t child = fork();
    if (child == 0) {
        const gid_t groups[] = {user};
        const bool reached = setgroups(1, groups) == 0 && setgid(user) == 0 && setuid(user) == 0 &&
                             access(SPHERCOEF_COMMAND, X_OK) == 0;
        _exit(reached ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// In the child: `fd` installed as descriptor `n`, open across the exec.  A
// descriptor that already is n keeps its close-on-exec flag through dup2, so
// that flag is cleared instead: open() may return n itself, depending on
// the descriptors the test inherited.
void install_descriptor(int fd, int n)
{
    if (fd == n)
        fcntl(n, F_SETFD, fcntl(n, F_GETFD) & ~FD_CLOEXEC);
    else
        dup2(fd, n);
}

// In the child: the limits, descriptors and user of `limits`, then the
// command with `args`, in which "%PID%" reads as the command's process id.
[[noreturn]] void exec_command(const std::vector<std::string> &args, const Limits &limits)
{
    if (limits.cpus) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0; cpu < *limits.cpus; ++cpu) CPU_SET(cpu, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
    }
    if (limits.addressSpace) {
        const rlimit r{*limits.addressSpace, *limits.addressSpace};
        setrlimit(RLIMIT_AS, &r);
    }
    if (limits.fileSize) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{*limits.fileSize, *limits.fileSize};
        setrlimit(RLIMIT_FSIZE, &r);
    }
    if (limits.umask) umask(*limits.umask);
    if (limits.user) {
        const gid_t groups[] = {limits.extraGroup.value_or(*limits.user)};
        if (setgroups(1, groups) != 0 || setgid(*limits.user) != 0 || setuid(*limits.user) != 0)
            _exit(126);
    }
    for (const auto &[n, fd] : limits.descriptors) install_descriptor(fd, n);
    for (const int fd : limits.closed) close(fd);
    for (const int s : limits.ignored) std::signal(s, SIG_IGN);
    std::vector<std::string> texts = args;
    for (std::string &t : texts)
        for (std::size_t at; (at = t.find("%PID%")) != std::string::npos;)
            t.replace(at, 5, std::to_string(getpid()));
    std::vector<char *> argv{const_cast<char *>(SPHERCOEF_COMMAND)};
    for (std::string &a : texts) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(SPHERCOEF_COMMAND, argv.data());
    _exit(127);
}

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// A limit of the address space to `bytes`, except in the sanitizer build,
// whose allocator does not run under one: there the test runs unlimited.
Limits address_space_unless_sanitized(rlim_t bytes)
{
    Limits limits;
#ifndef SPHERCOEF_SANITIZED
    limits.addressSpace = bytes;
#else
    (void)bytes;
#endif
    return limits;
}

// What the command's standard error is: a pipe, or a pseudo-terminal.
enum class ErrorStream { pipe, terminal };

// A pipe, or a pseudo-terminal whose master side is read as a pipe's read
// end would be (it reports the end once the command is gone): the read end
// in [0], the write end in [1], both closed on exec.
void open_error_stream(ErrorStream kind, int ends[2])
{
    if (kind == ErrorStream::pipe) {
        if (pipe2(ends, O_CLOEXEC) != 0) std::abort();
        return;
    }
    if (openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr) != 0) std::abort();
    for (int i = 0; i < 2; ++i) fcntl(ends[i], F_SETFD, FD_CLOEXEC);
}

// Runs the command with `args` after the program name; standard output is a
// pipe, standard error the stream `errorStream` names, both read to the end.
Outcome run(const std::vector<std::string> &args, const Limits &limits = {},
            ErrorStream errorStream = ErrorStream::pipe)
{
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) std::abort();
    open_error_stream(errorStream, errPipe);
    const pid_t pid = fork();
    if (pid == 0) {
        install_descriptor(outPipe[1], 1);
        install_descriptor(errPipe[1], 2);
        exec_command(args, limits);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    Outcome outcome;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *texts[2] = {&outcome.out, &outcome.err};
    int open = 2;
    while (open > 0) {
        poll(fds, 2, -1);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// Reads the descriptor `fd` until its end.
std::string read_to_end(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

mode_t mode_of(const fs::path &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

std::set<std::string> listing(const fs::path &dir)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

bool all_digits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// What "%.4e" prints for a non-negative number: d.dddde+dd or d.dddde-dd.
bool is_4e(std::string_view s)
{
    return s.size() == 10 && all_digits(s.substr(0, 1)) && s[1] == '.' && all_digits(s.substr(2, 4)) &&
           s[6] == 'e' && (s[7] == '+' || s[7] == '-') && all_digits(s.substr(8, 2));
}

// What "%.15f" prints for a finite number.
bool is_fixed15(std::string_view s)
{
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    const std::size_t dot = s.find('.');
    return dot != std::string_view::npos && all_digits(s.substr(0, dot)) &&
           s.size() - dot - 1 == 15 && all_digits(s.substr(dot + 1));
}

// Standard output with a well-formed timing line "forward time \t = %.4e\n"
// replaced by "T\n"; unchanged when there is no such line.
std::string messages_with_time_masked(const std::string &out)
{
    const std::string prefix = "forward time \t = ";
    const std::size_t start = out.find(prefix);
    if (start == std::string::npos) return out;
    const std::size_t end = out.find('\n', start);
    if (end == std::string::npos) return out;
    const std::size_t value = start + prefix.size();
    if (!is_4e(std::string_view(out).substr(value, end - value))) return out;
    return out.substr(0, start) + "T" + out.substr(end);
}

std::string complete_run_messages(bool degreeOrder)
{
    return kTables + "T\n" + kAbout + (degreeOrder ? kDummy : "") + kFinished;
}

using LM = std::pair<int, int>;  // (l, m)

// The pairs in the order of the coefficient arrays: orders 0..bw-1, then
// -(bw-1)..-1, degrees increasing within each order.
std::vector<LM> array_order(int bw)
{
    std::vector<LM> pairs;
    for (int m = 0; m < bw; ++m)
        for (int l = m; l < bw; ++l) pairs.emplace_back(l, m);
    for (int m = -(bw - 1); m < 0; ++m)
        for (int l = -m; l < bw; ++l) pairs.emplace_back(l, m);
    return pairs;
}

// The pairs of degree order: l = 0..bw-1, m = 0..l.
std::vector<LM> degree_order(int bw)
{
    std::vector<LM> pairs;
    for (int l = 0; l < bw; ++l)
        for (int m = 0; m <= l; ++m) pairs.emplace_back(l, m);
    return pairs;
}

// A coefficient different for every pair, so that the value on a line names
// the pair it belongs to.
std::complex<double> known_coefficient(int l, int m) { return {1.0 + l + 0.5 * m, 0.25 * l - m}; }

// Samples of sum c(l, m) Y_l^m over l < bw, evaluated in long double at the
// grid points, one "re im" line per sample in grid order.
std::string function_samples(int bw, const std::function<std::complex<double>(int, int)> &c)
{
    std::string text;
    const int n = 2 * bw;
    for (int j = 0; j < n; ++j) {
        const long double theta = reference::grid_theta(j, bw);
        for (int k = 0; k < n; ++k) {
            const long double phi = 2 * reference::kPi * k / n;
            std::complex<long double> f = 0;
            for (int l = 0; l < bw; ++l)
                for (int m = -l; m <= l; ++m) {
                    const std::complex<double> cl = c(l, m);
                    if (cl != 0.0)
                        f += std::complex<long double>(cl.real(), cl.imag()) *
                             reference::ylm(l, m, theta, phi);
                }
            char line[80];
            std::snprintf(line, sizeof line, "%.17g %.17g\n", static_cast<double>(f.real()),
                          static_cast<double>(f.imag()));
            text += line;
        }
    }
    return text;
}

// The lines of a coefficient file, each checked to be "%.15f" output.
std::vector<double> coefficient_values(const std::string &text)
{
    std::vector<double> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(is_fixed15(line)) << "line \"" << line << "\"";
        values.push_back(std::strtod(line.c_str(), nullptr));
    }
    return values;
}

// Expects the file to hold c(l, m) for exactly the pairs of `order`, in turn.
void expect_coefficients(const std::string &text, const std::vector<LM> &order,
                         const std::function<std::complex<double>(int, int)> &c)
{
    const std::vector<double> values = coefficient_values(text);
    ASSERT_EQ(values.size(), 2 * order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto [l, m] = order[i];
        EXPECT_NEAR(values[2 * i], c(l, m).real(), 1e-11) << "line " << 2 * i + 1 << ", (l, m) = (" << l << ", " << m << ")";
        EXPECT_NEAR(values[2 * i + 1], c(l, m).imag(), 1e-11) << "line " << 2 * i + 2 << ", (l, m) = (" << l << ", " << m << ")";
    }
}

// Table-block doubles of bw counted from the table shapes: order m, degree l
// holds the cosines k = (l-p) mod 2, ..., l-p in steps of 2, p = m mod 2.
std::int64_t table_doubles(std::int64_t bw)
{
    std::int64_t total = 0;
    for (std::int64_t m = 0; m < bw; ++m)
        for (std::int64_t l = m; l < bw; ++l) total += (l - m % 2) / 2 + 1;
    return total;
}

// The largest bw whose grid, scratch and table block all fit in an int.
int largest_bandwidth()
{
    const auto fits = [](std::int64_t bw) {
        return 4 * bw * bw <= INT_MAX && 8 * bw * bw + 7 * bw <= INT_MAX &&
               table_doubles(bw) <= INT_MAX;
    };
    std::int64_t ok = 1, bad = 16384;
    while (bad - ok > 1) {
        const std::int64_t mid = (ok + bad) / 2;
        (fits(mid) ? ok : bad) = mid;
    }
    return static_cast<int>(ok);
}

class Command : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "sphercoef-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // A sample file of bw with the samples of the known function.
    fs::path known_samples(int bw)
    {
        const fs::path path = dir / ("known" + std::to_string(bw) + ".txt");
        write_file(path, function_samples(bw, known_coefficient));
        return path;
    }

    // A sample file of bw with every sample 1 (its values do not matter).
    fs::path constant_samples(int bw)
    {
        const fs::path path = dir / ("constant" + std::to_string(bw) + ".txt");
        std::string text;
        for (int i = 0; i < 4 * bw * bw; ++i) text += "1 0\n";
        write_file(path, text);
        return path;
    }

    // Runs a failing command twice, once without the output file and once
    // with an existing one, and expects the status, both streams, and the
    // output absent or unchanged with no file left behind.
    void expect_failure(const std::vector<std::string> &args, const fs::path &output,
                        const std::string &out, const std::string &err,
                        const Limits &limits = {})
    {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(existing ? "existing output file" : "no output file");
            fs::remove(output);
            if (existing) {
                write_file(output, "old content\n");
                chmod(output.c_str(), 0640);
            }
            const std::set<std::string> before = listing(output.parent_path());
            const Outcome r = run(args, limits);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(messages_with_time_masked(r.out), out);
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(listing(output.parent_path()), before);
            if (existing) {
                EXPECT_EQ(read_file(output), "old content\n");
                EXPECT_EQ(mode_of(output), 0640u);
            }
        }
    }

    fs::path dir;
};

TEST_F(Command, TooFewArgumentsPrintOnlyTheUsage)
{
    const std::string output = (dir / "out.txt").string();
    for (const auto &args : std::vector<std::vector<std::string>>{{}, {"samples.txt"}, {"samples.txt", output}}) {
        SCOPED_TRACE(args.size());
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kUsage);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(listing(dir).empty());
    }
}

// One run: the bw argument, the arguments after it, the order expected.
struct OrderCase {
    std::string bwText;
    int bw;
    std::vector<std::string> after;
    bool degreeOrder;
};

void PrintTo(const OrderCase &c, std::ostream *os)
{
    *os << "bw \"" << c.bwText << "\"";
    for (const std::string &a : c.after) *os << " \"" << a << "\"";
}

class CommandOrder : public Command, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(CommandOrder, WritesTheKnownCoefficientsInTheOrderChosen)
{
    const OrderCase &c = GetParam();
    const fs::path output = dir / "coefficients.txt";
    std::vector<std::string> args{known_samples(c.bw).string(), output.string(), c.bwText};
    args.insert(args.end(), c.after.begin(), c.after.end());
    const Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(messages_with_time_masked(r.out), complete_run_messages(c.degreeOrder)) << r.out;
    expect_coefficients(read_file(output), c.degreeOrder ? degree_order(c.bw) : array_order(c.bw),
                        known_coefficient);
}

INSTANTIATE_TEST_SUITE_P(
    ArgumentsAndSizes, CommandOrder,
    ::testing::Values(
        OrderCase{"1", 1, {}, true}, OrderCase{"1", 1, {"0"}, false},
        OrderCase{"2", 2, {}, true}, OrderCase{"2", 2, {"0"}, false},
        OrderCase{"3", 3, {}, true}, OrderCase{"3", 3, {"0"}, false},
        OrderCase{"3", 3, {"1"}, true}, OrderCase{"3", 3, {"7"}, true},
        OrderCase{"3", 3, {"-1"}, true}, OrderCase{"3", 3, {"abc"}, false},
        OrderCase{"3", 3, {" -0"}, false}, OrderCase{"3", 3, {"0x1"}, false},
        OrderCase{"3", 3, {"4294967296"}, true}, OrderCase{"3", 3, {"0", "0"}, true},
        OrderCase{"3", 3, {"0", "0", "extra"}, true}, OrderCase{" +3", 3, {"0"}, false},
        OrderCase{"3abc", 3, {}, true}, OrderCase{"4", 4, {"0"}, false},
        OrderCase{"5", 5, {}, true}, OrderCase{"5", 5, {"0"}, false},
        OrderCase{"8", 8, {"0"}, false}));

// The orders given in the command's documentation, written out.
TEST(CommandOrderTables, MatchTheDocumentedSequences)
{
    EXPECT_EQ(array_order(1), (std::vector<LM>{{0, 0}}));
    EXPECT_EQ(array_order(2), (std::vector<LM>{{0, 0}, {1, 0}, {1, 1}, {1, -1}}));
    EXPECT_EQ(degree_order(2), (std::vector<LM>{{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(array_order(3), (std::vector<LM>{{0, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 1}, {2, 2},
                                               {2, -2}, {1, -1}, {2, -1}}));
    EXPECT_EQ(degree_order(3),
              (std::vector<LM>{{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 2}}));
}

// The pieces of a terminal's text between carriage returns (the text before
// the first one included).
std::vector<std::string> between_returns(const std::string &text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\r', start)) != std::string::npos; start = end + 1)
        pieces.push_back(text.substr(start, end - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

// On a terminal, standard error shows the tables' progress, from 0% up to
// 100% on one line rewritten in place, then blanks over it and the cursor at
// its start again; standard output and the coefficients are those of a run
// with a pipe, which sees nothing on standard error.
TEST_F(Command, ShowsTheTablesProgressOnATerminalAndErasesIt)
{
    const std::string prefix = "Generating tables: ";
    for (const int bw : {1, 8, 40}) {
        SCOPED_TRACE("bw " + std::to_string(bw));
        const fs::path samples = constant_samples(bw);
        const fs::path onPipe = dir / "pipe.txt", onTerminal = dir / "terminal.txt";
        const Outcome piped = run({samples.string(), onPipe.string(), std::to_string(bw)});
        const Outcome shown = run({samples.string(), onTerminal.string(), std::to_string(bw)}, {},
                                  ErrorStream::terminal);
        ASSERT_EQ(piped.status, 0) << piped.err;
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(messages_with_time_masked(shown.out), complete_run_messages(true));
        EXPECT_EQ(read_file(onTerminal), read_file(onPipe));

        const std::vector<std::string> pieces = between_returns(shown.err);
        ASSERT_GE(pieces.size(), 5u) << shown.err;
        EXPECT_EQ(pieces.front(), "");
        EXPECT_EQ(pieces.back(), "");
        const std::string &blanks = pieces[pieces.size() - 2];
        EXPECT_EQ(blanks, std::string(prefix.size() + 4, ' '));
        int last = -1;
        for (std::size_t i = 1; i + 2 < pieces.size(); ++i) {
            const std::string &line = pieces[i];
            ASSERT_EQ(line.substr(0, prefix.size()), prefix) << line;
            ASSERT_EQ(line.back(), '%') << line;
            const std::string digits = line.substr(prefix.size(), line.size() - prefix.size() - 1);
            ASSERT_TRUE(all_digits(digits)) << line;
            const int percent = std::stoi(digits);
            EXPECT_GT(percent, last) << line;
            last = percent;
        }
        EXPECT_EQ(pieces[1], prefix + "0%");
        EXPECT_EQ(last, 100);
    }
}

TEST_F(Command, ConstantOneGivesTheRootOfFourPiFirst)
{
    const long double root = std::sqrt(4 * reference::kPi);
    for (const int bw : {1, 2, 5}) {
        SCOPED_TRACE(bw);
        const fs::path samples = dir / "one.txt";
        std::string text;
        for (int i = 0; i < 4 * bw * bw; ++i) text += "1 0\n";
        write_file(samples, text);
        const fs::path output = dir / "one-coefficients.txt";
        ASSERT_EQ(run({samples.string(), output.string(), std::to_string(bw), "0"}).status, 0);
        const std::vector<double> values = coefficient_values(read_file(output));
        ASSERT_EQ(values.size(), 2u * bw * bw);
        EXPECT_NEAR(values[0], static_cast<double>(root), 1e-13);
        for (std::size_t i = 1; i < values.size(); ++i) EXPECT_NEAR(values[i], 0.0, 1e-13) << i;
    }
}

// Every spelling "%lf" takes for a number, any white space between numbers,
// and text after the last number needed (never read), give the same
// coefficients as the plainest spelling of the same values.
TEST_F(Command, ReadsEverySpellingOfANumber)
{
    const int bw = 2;
    const std::vector<std::pair<std::string, double>> spellings = {
        {"1", 1},       {"+1", 1},        {"1.0", 1},         {"1e0", 1},      {"+1E+0", 1},
        {"10e-1", 1},   {".1e1", 1},      {"1.", 1},          {"0x1p0", 1},    {"0X1P+0", 1},
        {"+0x.8p1", 1}, {"0x10p-4", 1},   {"0001", 1},        {"-2.5", -2.5},  {"-0x1.4p1", -2.5},
        {"0", 0},       {"+0.0", 0},      {"0e5", 0},         {"0x0", 0},      {".0", 0},
        {"3.25", 3.25}, {"325e-2", 3.25}, {"0x1.Ap1", 3.25},  {"0.75", 0.75},  {"7.5E-1", 0.75},
        {"-0", -0.0},   {"-0x0p0", -0.0}, {"1e-400", 0},      {"-.5", -0.5},   {"-0x.8", -0.5},
        {"2", 2},       {"0x2", 2}};
    const std::vector<std::string> separators = {" ", "\t", "\n", "\r\n", "\v", "\f", "  \n \t\n"};
    std::string fancy, plain;
    for (int i = 0; i < 8 * bw * bw; ++i) {
        const auto &[text, value] = spellings[i % spellings.size()];
        fancy += separators[i % separators.size()] + text;
        char number[40];
        std::snprintf(number, sizeof number, "%.17g\n", value);
        plain += number;
    }
    fancy += "\n1.5abc text after the last number ) nan(";
    write_file(dir / "fancy.txt", fancy);
    write_file(dir / "plain.txt", plain);
    for (const char *name : {"fancy", "plain"}) {
        const Outcome r = run({(dir / (std::string(name) + ".txt")).string(),
                               (dir / (std::string(name) + ".out")).string(), "2", "0"});
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    }
    EXPECT_EQ(read_file(dir / "fancy.out"), read_file(dir / "plain.out"));
    EXPECT_EQ(coefficient_values(read_file(dir / "plain.out")).size(), 8u);
}

TEST_F(Command, NonFiniteSamplesAreTakenAsGiven)
{
    std::string text = "NaN 0 ";
    for (int i = 1; i < 4; ++i) text += "-Infinity 0x0 ";
    write_file(dir / "nonfinite.txt", text);
    const Outcome r = run({(dir / "nonfinite.txt").string(), (dir / "out.txt").string(), "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string first = read_file(dir / "out.txt").substr(0, 4);
    EXPECT_TRUE(first == "nan\n" || first == "-nan") << first;
}

// bw below 1 or too large for 32-bit sizes: the usage text, a line saying
// what is wrong and the accepted range, status 1; nothing allocated, no file.
TEST_F(Command, RejectsBandwidthsOutOfRange)
{
    const int largest = largest_bandwidth();
    const std::string range = "; bw must be from 1 to " + std::to_string(largest) + "\n";
    const fs::path samples = known_samples(1);
    const fs::path output = dir / "out.txt";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "reads as 0, below 1"},
        {"-3", "reads as -3, below 1"},
        {"abc", "reads as 0, below 1"},
        {"", "reads as 0, below 1"},
        {"-4294967295", "reads as -2147483648, below 1"},
        {"4294967297", "too large"},
        {"2147483647", "too large"},
        {"99999999999999999999999", "too large"},
        {std::to_string(largest + 1), "too large"},
    };
    for (const auto &[text, problem] : cases) {
        SCOPED_TRACE(text);
        const std::string what = problem == "too large"
                                     ? "is too large: its array sizes do not fit in a 32-bit int"
                                     : problem;
        expect_failure({samples.string(), output.string(), text}, output, kUsage,
                       "sphercoef: bw \"" + text + "\" " + what + range);
    }
}

TEST_F(Command, LargestBandwidthIsWhereTheTableBlockStopsFittingAnInt)
{
    const int largest = largest_bandwidth();
    EXPECT_LE(table_doubles(largest), INT_MAX);
    EXPECT_GT(table_doubles(largest + 1), INT_MAX);
    // About bw^3 / 6 doubles: the table block binds long before (2bw)^2.
    EXPECT_NEAR(largest, std::cbrt(6.0 * INT_MAX), 5);
}

// Sample files that cannot be used: the message names the file and what is
// wrong, before any table work (nothing on standard output); status 1,
// output absent or unchanged.
TEST_F(Command, RejectsUnusableSampleFiles)
{
    const fs::path output = dir / "out.txt";
    const std::string needed = " of the 32 numbers needed";
    const std::string thirtyOne = [] {
        std::string t;
        for (int i = 0; i < 31; ++i) t += "0.5\n";
        return t;
    }();
    struct Case {
        std::string name;
        std::optional<std::string> text;  // nullopt: not created
        std::string message;               // after "sphercoef: "
    };
    const std::string longToken(60, '7');
    const std::vector<Case> cases = {
        {"missing.txt", std::nullopt, "cannot open sample file \"%\": No such file or directory"},
        {"empty.txt", "", "sample file \"%\" holds only 0" + needed + " for bw 2"},
        {"short.txt", thirtyOne, "sample file \"%\" holds only 31" + needed + " for bw 2"},
        {"partial.txt", "1 2\n3 4\n5 1.5abc 7",
         "sample file \"%\", line 3: \"1.5abc\" is not a number (5" + needed + " were read)"},
        {"glued.txt", "1.5-2.5", "sample file \"%\", line 1: \"1.5-2.5\" is not a number (0" + needed + " were read)"},
        {"exponent.txt", "\n\n\n\n 1e", "sample file \"%\", line 5: \"1e\" is not a number (0" + needed + " were read)"},
        {"hex.txt", "0x 1", "sample file \"%\", line 1: \"0x\" is not a number (0" + needed + " were read)"},
        {"comma.txt", "1\r\n1,5", "sample file \"%\", line 2: \"1,5\" is not a number (1" + needed + " were read)"},
        {"nan.txt", "nan(1 2)", "sample file \"%\", line 1: \"nan(1\" is not a number (0" + needed + " were read)"},
        {"binary.txt", std::string("1 \x01\xff", 4),
         "sample file \"%\", line 1: \"\\x01\\xff\" is not a number (1" + needed + " were read)"},
        {"long.txt", "1 2 -" + longToken + "x",
         "sample file \"%\", line 1: \"-" + longToken.substr(0, 39) + "...\" is not a number (2" + needed + " were read)"},
        {"endless.txt", "1\n2\n" + std::string(5000, '7') + " 3",
         "sample file \"%\", line 3: \"" + std::string(40, '7') + "...\" is not a number: it is longer than 4096 bytes (2" + needed + " were read)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path samples = dir / c.name;
        if (c.text) write_file(samples, *c.text);
        std::string message = "sphercoef: " + c.message + "\n";
        message.replace(message.find('%'), 1, samples.string());
        expect_failure({samples.string(), output.string(), "2"}, output, "", message);
    }
    expect_failure({dir.string(), output.string(), "2"}, output, "",
                   "sphercoef: cannot read sample file \"" + dir.string() + "\": Is a directory\n");
}

// A large file (read on every processor where there are four or more) names
// its bad token and line as a small one does.
TEST_F(Command, NamesTheBadTokenOfALargeSampleFile)
{
    const fs::path samples = constant_samples(256);
    std::string text = read_file(samples);
    const std::size_t line = 100000;
    text.replace(4 * (line - 1), 4, "1 0x\n");
    write_file(samples, text);
    const fs::path output = dir / "out.txt";
    expect_failure({samples.string(), output.string(), "256"}, output, "",
                   "sphercoef: sample file \"" + samples.string() + "\", line 100000: \"0x\" is not a "
                   "number (199999 of the 524288 numbers needed were read)\n");
}

// A token without end (a device of NULs) is refused once it passes the
// bound, in bounded memory: under a limit of 256 MB the reader would
// otherwise run out of memory long before the device ends.
TEST_F(Command, RefusesAnEndlessToken)
{
    const Limits limits = address_space_unless_sanitized(rlim_t{256} << 20);
    const fs::path output = dir / "out.txt";
    std::string nuls;
    for (int i = 0; i < 40; ++i) nuls += "\\x00";
    expect_failure({"/dev/zero", output.string(), "8"}, output, "",
                   "sphercoef: sample file \"/dev/zero\", line 1: \"" + nuls +
                       "...\" is not a number: it is longer than 4096 bytes (0 of the 512 numbers "
                       "needed were read)\n",
                   limits);
}

TEST_F(Command, ReportsOutputFilesThatCannotBeCreated)
{
    const fs::path samples = known_samples(2);
    fs::create_directory(dir / "a-directory");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {(dir / "no-such-dir" / "out.txt").string(), "No such file or directory"},
        {(dir / "a-directory").string(), "Is a directory"},
        {(dir / "a-directory").string() + "/", "Is a directory"},
        {(dir / "new-directory").string() + "/", "Is a directory"},
        {"", "No such file or directory"},
    };
    for (const auto &[output, reason] : cases) {
        SCOPED_TRACE(output);
        const Outcome r = run({samples.string(), output, "2"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "sphercoef: cannot create output file \"" + output + "\": " + reason + "\n");
        EXPECT_EQ(listing(dir), (std::set<std::string>{"a-directory", "known2.txt"}));
        EXPECT_TRUE(fs::is_empty(dir / "a-directory"));
    }
}

// The files are checked before any table work: a missing sample file at the
// largest bw, and an output that cannot be created at bw 512, are reported
// at once (nothing on standard output), within an address-space limit far
// below what the tables of that bw need.
TEST_F(Command, ChecksBothFilesBeforeTheTables)
{
    const Limits limits = address_space_unless_sanitized(rlim_t{128} << 20);
    const fs::path missing = dir / "missing.txt";
    const Outcome r = run({missing.string(), (dir / "out.txt").string(), std::to_string(largest_bandwidth())}, limits);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "sphercoef: cannot open sample file \"" + missing.string() + "\": No such file or directory\n");

    const std::string output = (dir / "no-such-dir" / "out.txt").string();
    const Outcome w = run({constant_samples(512).string(), output, "512"}, limits);
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(w.out, "");
    EXPECT_EQ(w.err, "sphercoef: cannot create output file \"" + output + "\": No such file or directory\n");
}

// Fills the pipe whose write end is `fd`, so that the next write to it blocks.
void fill_pipe(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {}
    fcntl(fd, F_SETFL, flags);
}

// A signal that ends the command while its temporary file exists removes
// that file, and the command still ends by the signal; a signal the command
// was started ignoring stays ignored.  Standard output is a full pipe, so
// the command waits at its first message with the temporary file made.
TEST_F(Command, RemovesItsTemporaryFileWhenASignalEndsIt)
{
    const fs::path samples = constant_samples(8);
    const fs::path output = dir / "out.txt";
    struct Case {
        int signal;
        bool ignored;
    };
    for (const Case c : {Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGHUP, false},
                         Case{SIGQUIT, false}, Case{SIGXFSZ, false}, Case{SIGHUP, true}}) {
        SCOPED_TRACE(testing::Message() << strsignal(c.signal) << (c.ignored ? ", ignored" : ""));
        write_file(output, "old content\n");
        const std::set<std::string> files = listing(dir);
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        fill_pipe(out[1]);
        Limits limits;
        if (c.ignored) limits.ignored = {c.signal};
        const pid_t pid = fork();
        if (pid == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            install_descriptor(out[1], 1);
            exec_command({samples.string(), output.string(), "8", "0"}, limits);
        }
        close(out[1]);
        bool made = false;
        for (int wait = 0; wait < 5000 && !made; ++wait) {
            made = listing(dir).size() > files.size();
            if (!made) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(made) << "no temporary file while the command waits";
        kill(pid, c.signal);
        if (c.ignored) read_to_end(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        close(out[0]);
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_NE(read_file(output), "old content\n");
            EXPECT_EQ(listing(dir), files);
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_EQ(listing(dir), files);
        EXPECT_EQ(read_file(output), "old content\n");
    }
}

// A replaced file keeps its owner and group as far as the process may set
// them: run by root, both; run by a user, the group it belongs to.
TEST_F(Command, KeepsTheOwnerAndGroupOfAReplacedFile)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can give the output file to another user";
    const fs::path samples = constant_samples(2);
    const fs::path output = dir / "out.txt";
    chmod(dir.c_str(), 0777);
    constexpr uid_t kNobody = 65534;
    if (!command_runnable_by(kNobody))
        GTEST_SKIP() << "user 65534 cannot reach the command in this build tree";
    struct Case {
        uid_t owner;
        gid_t group;
        std::optional<uid_t> user;  // the command's user, with the supplementary group
        gid_t expectedOwner;
        gid_t expectedGroup;
    };
    for (const Case &c : {Case{kNobody, kNobody, std::nullopt, kNobody, kNobody},
                          Case{0, 100, kNobody, kNobody, 100}}) {
        SCOPED_TRACE(testing::Message() << "file of " << c.owner << ":" << c.group << ", run by "
                                        << c.user.value_or(0));
        write_file(output, "old content\n");
        ASSERT_EQ(chown(output.c_str(), c.owner, c.group), 0);
        chmod(output.c_str(), 0664);
        Limits limits;
        limits.user = c.user;
        limits.extraGroup = c.group;
        const Outcome r = run({samples.string(), output.string(), "2"}, limits);
        EXPECT_EQ(r.status, 0) << r.err;
        struct stat st;
        ASSERT_EQ(stat(output.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.expectedOwner);
        EXPECT_EQ(st.st_gid, c.expectedGroup);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_NE(read_file(output), "old content\n");
    }
}

TEST_F(Command, ReportsWritesThatFail)
{
    const fs::path samples = known_samples(8);
    const Outcome full = run({samples.string(), "/dev/full", "8"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(messages_with_time_masked(full.out), kTables + "T\n" + kAbout + kDummy);
    EXPECT_EQ(full.err, "sphercoef: cannot write output file \"/dev/full\": No space left on device\n");

    // A file-size limit below the size of the coefficients: the write fails
    // part way, and the old file (or its absence) stays.
    const fs::path output = dir / "out.txt";
    Limits limits;
    limits.fileSize = 1000;
    expect_failure({samples.string(), output.string(), "8", "0"}, output,
                   kTables + "T\n" + kAbout,
                   "sphercoef: cannot write output file \"" + output.string() + "\": File too large\n",
                   limits);
}

// Under every address-space limit from the least that lets the command run
// down to where it cannot start, the command ends with status 0, or with
// status 1 and the system's "Cannot allocate memory" (after "Error in
// allocating memory" for the arrays), never by a signal; a failed run leaves
// the existing output file as it was and no file behind.  bw 64 in steps of
// 32 kB over 4 MB; bw 256 (whose samples are parsed on several threads
// where there are four processors) in steps of 1 MB over 16 MB.
TEST_F(Command, ReportsEveryMemoryShortfallAsAnError)
{
#ifdef SPHERCOEF_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator does not run under an address-space limit";
#else
    // The command starts a thread per core; with eight, their stacks once
    // took the room FFTW needs, so that it aborted (status 134).
    struct Sweep {
        int bw;
        rlim_t step, span;
        std::optional<int> cpus;
    };
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::vector<Sweep> sweeps = {{64, 32 << 10, 4 << 20, {}}, {256, 1 << 20, 16 << 20, {}}};
    if (cores > 8) sweeps.push_back({64, 32 << 10, 4 << 20, 8});
    for (const Sweep &sweep : sweeps) {
        SCOPED_TRACE(testing::Message() << "bw " << sweep.bw << ", cpus " << sweep.cpus.value_or(cores));
        const fs::path samples = constant_samples(sweep.bw);
        const fs::path output = dir / "out.txt";
        write_file(output, "old content\n");
        const std::set<std::string> files = listing(dir);
        const auto run_under = [&](rlim_t bytes) {
            Limits limits;
            limits.addressSpace = bytes;
            limits.cpus = sweep.cpus;
            const Outcome r = run({samples.string(), output.string(), std::to_string(sweep.bw), "0"}, limits);
            if (r.status == 0) write_file(output, "old content\n");
            return r;
        };
        rlim_t fails = rlim_t{1} << 20, runs = rlim_t{1} << 30;
        ASSERT_EQ(run_under(runs).status, 0);
        while (runs - fails > sweep.step) {
            const rlim_t mid = fails + (runs - fails) / 2;
            (run_under(mid).status == 0 ? runs : fails) = mid;
        }
        int failures = 0;
        for (rlim_t limit = runs; limit > runs - sweep.span; limit -= sweep.step) {
            const Outcome r = run_under(limit);
            if (r.status == 127) break;  // the loader could not map the libraries
            SCOPED_TRACE(testing::Message() << "limit " << limit << ": " << r.err);
            ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status;
            if (r.status == 0) continue;
            ++failures;
            const std::string reason = ": Cannot allocate memory\n";
            EXPECT_TRUE(r.err.size() > reason.size() &&
                        r.err.compare(r.err.size() - reason.size(), reason.size(), reason) == 0);
            EXPECT_EQ(read_file(output), "old content\n");
            EXPECT_EQ(listing(dir), files);
        }
        EXPECT_GT(failures, 10);
    }
#endif
}

// The expected text of a complete run of known_samples(bw) in array order.
class CommandOutputKinds : public Command {
protected:
    std::string coefficients_of_plain_run(const fs::path &samples, const std::string &bw)
    {
        const fs::path plain = dir / "plain-run.txt";
        EXPECT_EQ(run({samples.string(), plain.string(), bw, "0"}).status, 0);
        const std::string text = read_file(plain);
        fs::remove(plain);
        return text;
    }
};

TEST_F(CommandOutputKinds, FollowsSymbolicLinksAndKeepsThem)
{
    const fs::path samples = known_samples(3);
    const std::string expected = coefficients_of_plain_run(samples, "3");
    fs::create_directory(dir / "sub");
    write_file(dir / "sub" / "real.txt", "old\n");
    chmod((dir / "sub" / "real.txt").c_str(), 0604);
    fs::create_symlink("real.txt", dir / "sub" / "second-link");
    fs::create_symlink("sub/second-link", dir / "link");
    fs::create_symlink(dir / "sub" / "new.txt", dir / "dangling");

    for (const char *link : {"link", "dangling"}) {
        SCOPED_TRACE(link);
        const Outcome r = run({samples.string(), (dir / link).string(), "3", "0"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(dir / link));
    }
    EXPECT_EQ(fs::read_symlink(dir / "link"), "sub/second-link");
    EXPECT_TRUE(fs::is_symlink(dir / "sub" / "second-link"));
    EXPECT_EQ(read_file(dir / "sub" / "real.txt"), expected);
    EXPECT_EQ(mode_of(dir / "sub" / "real.txt"), 0604u);
    EXPECT_EQ(read_file(dir / "sub" / "new.txt"), expected);
    EXPECT_EQ(listing(dir / "sub"), (std::set<std::string>{"real.txt", "second-link", "new.txt"}));
}

TEST_F(CommandOutputKinds, GivesNewFilesTheModeOfWAndKeepsTheModeOfReplacedOnes)
{
    const fs::path samples = known_samples(2);
    const fs::path output = dir / "out.txt";
    for (const auto &[mask, mode] : std::vector<std::pair<mode_t, mode_t>>{{022, 0644}, {077, 0600}, {0, 0666}}) {
        fs::remove(output);
        Limits limits;
        limits.umask = mask;
        ASSERT_EQ(run({samples.string(), output.string(), "2"}, limits).status, 0);
        EXPECT_EQ(mode_of(output), mode) << "umask " << mask;
    }
    chmod(output.c_str(), 0751);
    Limits limits;
    limits.umask = 077;
    ASSERT_EQ(run({samples.string(), output.string(), "2"}, limits).status, 0);
    EXPECT_EQ(mode_of(output), 0751u);
}

// A file that "w" could not open is not replaced through its directory.
TEST_F(Command, LeavesAFileItCannotWrite)
{
    const fs::path samples = known_samples(2);
    const fs::path output = dir / "read-only.txt";
    write_file(output, "old content\n");
    chmod(output.c_str(), 0444);
    Limits limits;
    if (geteuid() == 0) {  // root writes anything: run as an ordinary user
        if (!command_runnable_by(65534))
            GTEST_SKIP() << "user 65534 cannot reach the command in this build tree";
        limits.user = 65534;
        chmod(dir.c_str(), 0777);
    }
    const Outcome r = run({samples.string(), output.string(), "2"}, limits);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sphercoef: cannot create output file \"" + output.string() + "\": Permission denied\n");
    EXPECT_EQ(read_file(output), "old content\n");
    EXPECT_EQ(listing(dir), (std::set<std::string>{"known2.txt", "read-only.txt"}));
}

TEST_F(CommandOutputKinds, WritesPipesAndStandardOutputInPlace)
{
    const fs::path samples = known_samples(3);
    const std::string expected = coefficients_of_plain_run(samples, "3");

    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_file(fifo); });
    const Outcome r = run({samples.string(), fifo.string(), "3", "0"});
    // Should the command never have opened the pipe, this frees the reader.
    const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) close(unblock);
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, expected);
    EXPECT_EQ(listing(dir), (std::set<std::string>{"fifo", "known3.txt"}));

    // Standard output (a pipe here) carries the messages and, between
    // "dummy printing" and the last message, the coefficients.
    const Outcome s = run({samples.string(), "/dev/stdout", "3", "1"});
    EXPECT_EQ(s.status, 0) << s.err;
    const std::string head = kTables + "T\n" + kAbout + kDummy;
    const std::string out = messages_with_time_masked(s.out);
    ASSERT_GE(out.size(), head.size() + kFinished.size());
    EXPECT_EQ(out.substr(0, head.size()), head);
    EXPECT_EQ(out.substr(out.size() - kFinished.size()), kFinished);
    expect_coefficients(out.substr(head.size(), out.size() - head.size() - kFinished.size()),
                        degree_order(3), known_coefficient);
}

// A name that leads to one of the command's open descriptors is written
// through that descriptor: at its current offset, appending where it appends,
// never truncated; on standard output the messages and the coefficients come
// in order, whatever number the descriptor has (the one the file was opened
// on among them).  A descriptor open only for reading is refused, and the
// file behind it left alone.
TEST_F(CommandOutputKinds, WritesThroughTheProcessDescriptors)
{
    const fs::path samples = known_samples(3);
    const std::string coefficients = coefficients_of_plain_run(samples, "3");
    const std::string earlier = "earlier log\n";
    fs::create_symlink("/dev/stdout", dir / "to-stdout");
    constexpr int kAsOpened = -1;  // the descriptor open() returned, as it is
    struct Case {
        std::string name;  // "%FD%" reads as the descriptor's number
        int fd;            // the descriptor the name leads to, or kAsOpened
        bool append;       // opened with O_APPEND (else at the end, without it)
    };
    const std::vector<Case> cases = {
        {"/dev/stdout", 1, true},          {"/dev/stdout", 1, false},
        {"/proc/self/fd/1", 1, true},      {(dir / "to-stdout").string(), 1, false},
        {"/dev/stderr", 2, true},          {"/dev/fd/5", 5, true},
        {"/dev/fd/5", 5, false},           {"/proc/%PID%/fd/5", 5, true},
        {"/proc/self/fd/5", 5, false},     {"/dev/fd/%FD%", kAsOpened, true},
        {"/proc/self/fd/%FD%", kAsOpened, false},
    };
    const fs::path log = dir / "log.txt";
    for (const Case &c : cases) {
        write_file(log, earlier);
        const int fd = open(log.c_str(), O_WRONLY | O_CLOEXEC | (c.append ? O_APPEND : 0));
        ASSERT_GE(fd, 0);
        const int target = c.fd == kAsOpened ? fd : c.fd;
        std::string name = c.name;
        if (const std::size_t at = name.find("%FD%"); at != std::string::npos)
            name.replace(at, 4, std::to_string(target));
        SCOPED_TRACE(testing::Message() << name << " on descriptor " << target << (c.append ? ", appending" : ""));
        ASSERT_EQ(lseek(fd, 0, SEEK_END), static_cast<off_t>(earlier.size()));
        Limits limits;
        limits.descriptors = {{target, fd}};
        const Outcome r = run({samples.string(), name, "3", "0"}, limits);
        close(fd);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string messages = complete_run_messages(false);
        if (target == 1) {
            EXPECT_EQ(r.out, "");
            const std::string head = kTables + "T\n" + kAbout;
            EXPECT_EQ(messages_with_time_masked(read_file(log)), earlier + head + coefficients + kFinished);
        } else {
            EXPECT_EQ(messages_with_time_masked(r.out), messages);
            EXPECT_EQ(read_file(log), earlier + coefficients);
        }
        EXPECT_EQ(listing(dir), (std::set<std::string>{"known3.txt", "log.txt", "to-stdout"}));
    }

    const std::string sampleText = read_file(samples);
    Limits readOnly;
    const int in = open(samples.c_str(), O_RDONLY | O_CLOEXEC);
    readOnly.descriptors = {{0, in}};
    const Outcome r = run({samples.string(), "/dev/stdin", "3", "0"}, readOnly);
    close(in);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sphercoef: cannot create output file \"/dev/stdin\": Bad file descriptor\n");
    EXPECT_EQ(read_file(samples), sampleText);
}

// A standard descriptor closed at the start is opened on /dev/null, so that
// no file of the command takes its number: the coefficient file holds the
// coefficients alone.
TEST_F(CommandOutputKinds, KeepsClosedStandardStreamsOutOfTheCoefficientFile)
{
    const fs::path samples = known_samples(3);
    const fs::path plain = dir / "plain.txt";
    ASSERT_EQ(run({samples.string(), plain.string(), "3"}).status, 0);
    const std::string expected = read_file(plain);
    const fs::path output = dir / "out.txt";
    for (const std::vector<int> &closed : std::vector<std::vector<int>>{{0}, {1}, {2}, {0, 1, 2}}) {
        SCOPED_TRACE(testing::Message() << "closed " << closed.size() << " from " << closed[0]);
        Limits limits;
        limits.closed = closed;
        const Outcome r = run({samples.string(), output.string(), "3"}, limits);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_file(output), expected);
    }
}

// Past the system's 40 links the name is refused with its "Too many levels
// of symbolic links", and nothing is replaced; 40 links are followed.
TEST_F(CommandOutputKinds, RefusesALinkChainPastTheSystemLimit)
{
    const fs::path samples = known_samples(2);
    const std::string expected = coefficients_of_plain_run(samples, "2");
    write_file(dir / "target.txt", "old\n");
    std::string previous = "target.txt";
    for (int i = 1; i <= 41; ++i) {
        const std::string link = "link" + std::to_string(i);
        fs::create_symlink(previous, dir / link);
        previous = link;
    }
    const std::set<std::string> files = listing(dir);
    const Outcome refused = run({samples.string(), (dir / "link41").string(), "2", "0"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "sphercoef: cannot create output file \"" + (dir / "link41").string() +
                               "\": Too many levels of symbolic links\n");
    EXPECT_EQ(read_file(dir / "target.txt"), "old\n");
    EXPECT_EQ(listing(dir), files);
    for (int i = 1; i <= 41; ++i) EXPECT_TRUE(fs::is_symlink(dir / ("link" + std::to_string(i)))) << i;

    const Outcome followed = run({samples.string(), (dir / "link40").string(), "2", "0"});
    EXPECT_EQ(followed.status, 0) << followed.err;
    EXPECT_EQ(read_file(dir / "target.txt"), expected);
    EXPECT_EQ(listing(dir), files);
}

// Every name the system takes is taken, up to 255 bytes: the temporary file
// has a short name of its own.
TEST_F(CommandOutputKinds, TakesNamesUpToTheSystemLimit)
{
    const fs::path samples = known_samples(2);
    const std::string expected = coefficients_of_plain_run(samples, "2");
    for (const std::size_t length : {std::size_t{238}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const fs::path output = dir / std::string(length, 'c');
        write_file(output, "old\n");
        const Outcome r = run({samples.string(), output.string(), "2", "0"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(output), expected);
        fs::remove(output);
    }
    const std::string tooLong = (dir / std::string(256, 'c')).string();
    const Outcome r = run({samples.string(), tooLong, "2", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sphercoef: cannot create output file \"" + tooLong + "\": File name too long\n");
    EXPECT_EQ(listing(dir), (std::set<std::string>{"known2.txt"}));
}

}  // namespace
