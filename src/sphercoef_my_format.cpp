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
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fftw3.h>

#include "FST_semi_memo.h"
#include "cospmls.h"
#include "csecond.h"
#include "makeweights.h"
#include "sample_text.hpp"

namespace {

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

// The arrays and plans of one run.
struct Resources {
    double *gridRe = nullptr;
    double *gridIm = nullptr;
    double *coefRe = nullptr;
    double *coefIm = nullptr;
    double *weights = nullptr;
    double *tableBlock = nullptr;
    double *scratch = nullptr;
    double **PmlTable = nullptr;
    fftw_plan dctIIPlan = nullptr;
    fftw_plan fwdGridPlan = nullptr;
};

double *allocate(std::int64_t doubles)
{
    return static_cast<double *>(std::malloc(sizeof(double) * static_cast<std::size_t>(doubles)));
}

// Allocates the seven arrays in order; true when all of them were allocated.
bool allocate_arrays(Resources &r, int bw)
{
    const std::int64_t b = bw;
    r.gridRe = allocate(4 * b * b);
    r.gridIm = allocate(4 * b * b);
    r.coefRe = allocate(b * b);
    r.coefIm = allocate(b * b);
    r.weights = allocate(4 * b);
    r.tableBlock = allocate(std::int64_t{Reduced_Naive_TableSize(bw, bw)} +
                            Reduced_SpharmonicTableSize(bw, bw));
    r.scratch = allocate(8 * b * b + 7 * b);
    return r.gridRe && r.gridIm && r.coefRe && r.coefIm && r.weights && r.tableBlock &&
           r.scratch;
}

// Destroys the plans and frees the arrays, in this order.
void release(Resources &r)
{
    if (r.fwdGridPlan) fftw_destroy_plan(r.fwdGridPlan);
    if (r.dctIIPlan) fftw_destroy_plan(r.dctIIPlan);
    std::free(r.scratch);
    std::free(r.PmlTable);
    std::free(r.tableBlock);
    std::free(r.weights);
    std::free(r.coefIm);
    std::free(r.coefRe);
    std::free(r.gridIm);
    std::free(r.gridRe);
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

// Reads the 2(2bw)^2 numbers of the sample file into gridRe and gridIm;
// false, with a message, when the file cannot be opened or read or holds
// too few numbers or a token that is not a number.
bool read_sample_file(const char *name, int bw, Resources &r)
{
    std::FILE *in = std::fopen(name, "r");
    if (in == nullptr) {
        std::fprintf(stderr, "sphercoef: cannot open sample file \"%s\": %s\n", name,
                     std::strerror(errno));
        return false;
    }
    const std::int64_t samples = 4 * std::int64_t{bw} * bw;
    const ReadResult result = sphercoef::text::read_samples(
        sphercoef::text::descriptor_source(fileno(in)), r.gridRe, r.gridIm, samples);
    std::fclose(in);

    const long long read = result.numbersRead;
    const long long needed = 2 * samples;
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
                     name, static_cast<long long>(result.line),
                     shown(result.token, result.tokenLength).c_str(), read, needed);
        break;
    }
    return false;
}

// Whether `path` lies under /dev or /proc, whose names (the standard streams,
// open descriptors, devices) are opened in place and whose links are not
// followed.
bool is_system_name(const std::string &path)
{
    return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

// The directory part of `path` with its trailing slash ("" for a bare name).
std::string directory_of(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name that `path` leads to once symbolic links in its last component are
// followed (at most 40 of them), stopping at the first name under /dev or
// /proc.  A relative link target is taken from the link's directory.
std::string follow_links(std::string path)
{
    for (int hop = 0; hop < 40 && !is_system_name(path); ++hop) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) break;
        const std::string next(target, static_cast<std::size_t>(length));
        path = next[0] == '/' ? next : directory_of(path) + next;
    }
    return path;
}

// The coefficient file.  A regular file, or one that does not exist yet, is
// written as a temporary file in its directory that replaces it only once it
// is complete and closed: a failed run creates no file and leaves an existing
// one unchanged.  A symbolic link is followed and stays; the new file gets the
// permissions of the file it replaces, or those "w" gives (0666 less the
// umask).  Anything else (a pipe, a device, /dev/stdout, a name that cannot
// be a file) is opened with "w" and written in place.
class OutputFile {
public:
    explicit OutputFile(const char *name) : name_(name) {}
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    ~OutputFile()
    {
        if (stream_) std::fclose(stream_);
        if (!temporary_.empty()) unlink(temporary_.c_str());
    }

    // The stream to write the coefficients to; nullptr, with errno set, when
    // it cannot be created.
    std::FILE *open()
    {
        const std::string target = follow_links(name_);
        struct stat st;
        const bool exists = stat(target.c_str(), &st) == 0;
        if (!exists && errno != ENOENT) return nullptr;
        // A file that "w" could not open for writing is not replaced either.
        if (exists && S_ISREG(st.st_mode) && access(target.c_str(), W_OK) != 0) return nullptr;
        if (target.empty() || target.back() == '/' || is_system_name(target) ||
            (exists && !S_ISREG(st.st_mode))) {
            stream_ = std::fopen(name_.c_str(), "w");
            return stream_;
        }
        const int fd = create_temporary(target);
        if (fd < 0) return nullptr;
        if ((exists && fchmod(fd, st.st_mode & 07777) != 0) ||
            (stream_ = fdopen(fd, "w")) == nullptr) {
            const int error = errno;
            close(fd);
            errno = error;
            return nullptr;
        }
        target_ = target;
        return stream_;
    }

    // Closes the stream and puts the file in place; false, with errno set,
    // when that failed (the temporary file is then removed).
    bool commit()
    {
        std::FILE *stream = stream_;
        stream_ = nullptr;
        if (std::fclose(stream) != 0) return false;
        if (temporary_.empty()) return true;
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
        temporary_.clear();
        return true;
    }

private:
    // Creates a new, empty, hidden file beside `target`; its descriptor, or
    // -1 with errno set.
    int create_temporary(const std::string &target)
    {
        const std::string stem = directory_of(target) + "." +
                                 target.substr(directory_of(target).size()) + ".sphercoef-" +
                                 std::to_string(getpid()) + "-";
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = stem + std::to_string(attempt);
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                temporary_ = name;
                return fd;
            }
            if (errno != EEXIST) return -1;
        }
        return -1;
    }

    std::string name_;
    std::string target_;
    std::string temporary_;
    std::FILE *stream_ = nullptr;
};

// Writes the coefficients to outputFile in the order the arguments choose,
// with the messages around it; false, with a message, when the file cannot
// be created or written.
bool write_output(int argc, char **argv, int bw, const Resources &r)
{
    const Order order = argc == 5 && to_int(argv[4]) == 0 ? Order::array : Order::degree;
    const char *name = argv[2];
    OutputFile output(name);
    std::FILE *out = output.open();
    if (out == nullptr) {
        std::fprintf(stderr, "sphercoef: cannot create output file \"%s\": %s\n", name,
                     std::strerror(errno));
        return false;
    }
    if (order == Order::degree) say("dummy printing\n");
    if (!sphercoef::text::write_coefficients(out, r.coefRe, r.coefIm, bw, order) ||
        !output.commit()) {
        std::fprintf(stderr, "sphercoef: cannot write output file \"%s\": %s\n", name,
                     std::strerror(errno));
        return false;
    }
    say("finished writing coefficients\n");
    return true;
}

// One run from the allocations to the coefficient file; the exit status.
int transform(int argc, char **argv, int bw, Resources &r)
{
    if (!allocate_arrays(r, bw)) {
        std::perror("Error in allocating memory");
        return 1;
    }
    say("Generating seminaive_naive tables...\n");
    r.PmlTable = SemiNaive_Naive_Pml_Table(bw, bw, r.tableBlock, r.scratch);
    if (r.PmlTable == nullptr) {
        std::perror("Error in allocating memory");
        return 1;
    }
    // The seminaive analysis runs this plan on scratch sub-arrays of any alignment.
    r.dctIIPlan = fftw_plan_r2r_1d(2 * bw, r.weights, r.gridRe, FFTW_REDFT10,
                                   FFTW_ESTIMATE | FFTW_UNALIGNED);
    r.fwdGridPlan = fwdGridPlan_create(bw, r.gridRe, r.gridIm, r.scratch, r.scratch + 4 * bw * bw, 0);
    makeweights(bw, r.weights);

    if (!read_sample_file(argv[1], bw, r)) return 1;

    const double t0 = csecond();
    FST_semi_memo(r.gridRe, r.gridIm, r.coefRe, r.coefIm, bw, r.PmlTable, r.scratch, 0, bw,
                  &r.dctIIPlan, &r.fwdGridPlan, r.weights);
    const double t1 = csecond();
    std::printf("forward time \t = %.4e\n", t1 - t0);
    say("about to write out coefficients\n");

    return write_output(argc, argv, bw, r) ? 0 : 1;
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

    Resources resources;
    const int status = transform(argc, argv, bw, resources);
    release(resources);
    return status;
}
