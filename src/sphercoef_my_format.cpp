// sphercoef: reads the complex samples of a function on the 2bw x 2bw grid
// from a text file, computes its bw*bw spherical-harmonic coefficients with
// the forward transform of the kit, prints the CPU time of the transform and
// writes the coefficients to a text file.
//
//     sphercoef sampleFile outputFile bw [output_format]
//
// This unit handles the arguments, the files and the messages; every number
// is computed by the kit.
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "FST_semi_memo.h"
#include "command/output_file.hpp"
#include "command/progress_line.hpp"
#include "command/resources.hpp"
#include "cospmls.h"
#include "csecond.h"
#include "makeweights.h"
#include "command/sample_text.hpp"

namespace {

using sphercoef::command::OutputFile;
using sphercoef::command::ProgressLine;
using sphercoef::command::Resources;
using sphercoef::text::Order;
using sphercoef::text::ReadResult;

constexpr const char *kUsage = "Usage: sphercoef sampleFile outputFile bw [output_format]\n";

// Writes a progress message to standard output at once, so that it shows
// before the work it announces and in order with the coefficients when the
// output file is standard output.
void say(const char *message)
{
    std::fputs(message, stdout);
    std::fflush(stdout);
}

// strtol of `text` in base 10, taken as an int: a value outside the range of
// int gives INT_MIN or INT_MAX instead of wrapping.
int to_int(const char *text)
{
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// Whether every size the command and the kit form for bw, counted in doubles
// as ints, fits in an int: the grid (2bw)^2, the scratch 8bw^2 + 7bw and the
// table block of the cosine-series tables of all orders (about bw^3 / 6).
bool sizes_fit(std::int64_t bw)
{
    constexpr std::int64_t limit = INT_MAX;
    if (4 * bw * bw > limit || 8 * bw * bw + 7 * bw > limit) return false;
    std::int64_t tables = 0;
    for (int m = 0; m < bw; ++m) tables += TableSize(m, static_cast<int>(bw));
    return tables <= limit;
}

// The largest bw whose sizes fit (every size grows with bw).
int largest_bandwidth()
{
    int fits = 1;
    int tooLarge = 1 << 15;  // (2bw)^2 alone exceeds INT_MAX
    while (tooLarge - fits > 1) {
        const int mid = fits + (tooLarge - fits) / 2;
        (sizes_fit(mid) ? fits : tooLarge) = mid;
    }
    return fits;
}

// Whether bw (argument 3, converted from `text`) is accepted; otherwise
// writes the usage text and what is wrong with it.
bool accept_bandwidth(const char *text, int bw)
{
    const int largest = largest_bandwidth();
    if (bw >= 1 && bw <= largest) return true;
    std::fputs(kUsage, stdout);
    if (bw < 1)
        std::fprintf(stderr, "sphercoef: bw \"%s\" reads as %d, below 1; bw must be from 1 to %d\n",
                     text, bw, largest);
    else
        std::fprintf(stderr,
                     "sphercoef: bw \"%s\" is too large: its array sizes do not fit in a 32-bit "
                     "int; bw must be from 1 to %d\n",
                     text, largest);
    return false;
}

int memory_error()
{
    std::perror("Error in allocating memory");
    return 1;
}

using SampleFile = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// The sample file, open for reading; empty, with a message, when it cannot be opened.
SampleFile open_sample_file(const char *name)
{
    SampleFile file(std::fopen(name, "r"), &std::fclose);
    if (!file)
        std::fprintf(stderr, "sphercoef: cannot open sample file \"%s\": %s\n", name,
                     std::strerror(errno));
    return file;
}

// The bytes of a token fit for a message: printable ASCII as it stands, other
// bytes as \xNN, "..." where the token was cut short.
std::string shown(const std::string &token, std::size_t fullLength)
{
    std::string text;
    for (const unsigned char c : token) {
        if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            text += escape;
        }
    }
    if (fullLength > token.size()) text += "...";
    return text;
}

// The processors this process may run on.
int available_processors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(CPU_COUNT(&set), 1);
}

// From bw 256 on, with four processors or more, the sample text is parsed
// on every processor (two give no gain over the plain reader).
bool read_in_parallel(std::int64_t samples, int processors)
{
    return samples >= (std::int64_t{1} << 18) && processors >= 4;
}

// Reads the 2(2bw)^2 numbers of the sample file `in` into gridRe and gridIm;
// false, with a message, when the file cannot be read, holds too few numbers
// or a token that is not a number.
bool read_sample_file(std::FILE *in, const char *name, int bw, Resources &r)
{
    const std::int64_t samples = 4 * std::int64_t{bw} * bw;
    const sphercoef::text::ByteSource source = sphercoef::text::descriptor_source(fileno(in));
    const int processors = available_processors();
    const ReadResult result =
        read_in_parallel(samples, processors)
            ? sphercoef::text::read_samples_in_blocks(source, r.gridRe, r.gridIm, samples,
                                                      processors)
            : sphercoef::text::read_samples(source, r.gridRe, r.gridIm, samples);

    const long long read = result.numbersRead;
    const long long needed = 2 * samples;
    const long long line = result.line;
    switch (result.status) {
    case ReadResult::Status::complete:
        return true;
    case ReadResult::Status::read_error:
        std::fprintf(stderr, "sphercoef: cannot read sample file \"%s\": %s\n", name,
                     std::strerror(result.error));
        break;
    case ReadResult::Status::too_few:
        std::fprintf(stderr,
                     "sphercoef: sample file \"%s\" holds only %lld of the %lld numbers needed "
                     "for bw %d\n",
                     name, read, needed, bw);
        break;
    case ReadResult::Status::bad_token:
        std::fprintf(stderr,
                     "sphercoef: sample file \"%s\", line %lld: \"%s\" is not a number (%lld of "
                     "the %lld numbers needed were read)\n",
                     name, line, shown(result.token, result.tokenLength).c_str(), read, needed);
        break;
    case ReadResult::Status::too_long:
        std::fprintf(stderr,
                     "sphercoef: sample file \"%s\", line %lld: \"%s\" is not a number: it is "
                     "longer than %zu bytes (%lld of the %lld numbers needed were read)\n",
                     name, line, shown(result.token, result.tokenLength).c_str(),
                     sphercoef::text::kTokenMax, read, needed);
        break;
    }
    return false;
}

// The tables of every order into the table block; false when the pointer
// array cannot be allocated.  When standard error is a terminal, it shows
// their progress meanwhile, in degrees of the tables done (an order's table
// takes time in proportion to its bw - m degrees), and erases it after.
bool build_tables_showing_progress(Resources &r, int bw)
{
    if (!isatty(STDERR_FILENO)) return build_tables(r, {});
    ProgressLine line(STDERR_FILENO, "Generating tables", std::int64_t{bw} * (bw + 1) / 2);
    return build_tables(r, [&line, bw](int m) { line.advance(bw - m); });
}

// Writes the coefficients to the opened output in the order the arguments
// choose, with the messages around it; false, with a message, when the
// writing or the closing failed.
bool write_output(int argc, char **argv, int bw, const Resources &r, OutputFile &output)
{
    const Order order = argc == 5 && to_int(argv[4]) == 0 ? Order::array : Order::degree;
    if (order == Order::degree) say("dummy printing\n");
    if (!sphercoef::text::write_coefficients(output.stream(), r.coefRe, r.coefIm, bw, order) ||
        !output.commit()) {
        std::fprintf(stderr, "sphercoef: cannot write output file \"%s\": %s\n", argv[2],
                     std::strerror(errno));
        return false;
    }
    say("finished writing coefficients\n");
    return true;
}

// One run from the sample file to the coefficient file; the exit status.
// Every check comes before the work: the samples are read and the output is
// opened before the tables are built, the plans are made before the table
// block is allocated, then the tables are built into it.
int transform(int argc, char **argv, int bw)
{
    SampleFile samples = open_sample_file(argv[1]);
    if (!samples) return 1;
    Resources r;
    if (!allocate_grid(r, bw)) return memory_error();
    if (!read_sample_file(samples.get(), argv[1], bw, r)) return 1;
    samples.reset();

    OutputFile output(argv[2]);
    if (!output.open()) {
        std::fprintf(stderr, "sphercoef: cannot create output file \"%s\": %s\n", argv[2],
                     std::strerror(errno));
        return 1;
    }

    if (!allocate_work_arrays(r, bw)) return memory_error();
    // Plans, then the table block, then the tables.
    make_plans(r, bw, available_processors());
    if (!allocate_table_block(r, bw)) return memory_error();
    say("Generating seminaive_naive tables...\n");
    if (!build_tables_showing_progress(r, bw)) return memory_error();
    makeweights(bw, r.weights);

    const double t0 = csecond();
    FST_semi_memo(r.gridRe, r.gridIm, r.coefRe, r.coefIm, bw, r.PmlTable, r.scratch, 0, bw,
                  &r.dctIIPlan, &r.fwdGridPlan, r.weights);
    const double t1 = csecond();
    std::printf("forward time \t = %.4e\n", t1 - t0);
    say("about to write out coefficients\n");

    return write_output(argc, argv, bw, r, output) ? 0 : 1;
}

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the command opens takes the place of a standard stream (open
// returns the lowest free descriptor, the one closed); false when it cannot.
bool open_closed_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return false;
    }
    return true;
}

// Whether the process runs under a limit of its address space (ulimit -v).
bool address_space_limited()
{
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const int bw = to_int(argv[3]);
    if (!accept_bandwidth(argv[3], bw)) return 1;

    if (!open_closed_standard_descriptors()) {
        std::fprintf(stderr, "sphercoef: cannot open /dev/null for a closed standard stream: %s\n",
                     std::strerror(errno));
        return 1;
    }
    // A thread's first allocation gives it a memory arena of the C library,
    // which reserves 64 MB of address space for good; under an
    // address-space limit the table workers share one arena instead, so
    // that they take no more of it than their buffers.
    if (address_space_limited()) mallopt(M_ARENA_MAX, 1);
    // Every array of 128 KiB or more mapped on its own, 16 bytes into a
    // page, whatever was freed before it (the reader's buffers would
    // otherwise raise the threshold): the fused dots sum in an order that
    // follows the table's alignment, so the coefficients then do not depend
    // on the heap's history.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    try {
        return transform(argc, argv, bw);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return memory_error();
    }
}
