#include "output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace sphercoef::command {

namespace {

// Links the system follows in one name before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// Whether `path` lies under /dev or /proc, whose names (the standard streams,
// open descriptors, devices) are opened as given.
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

std::string last_component(const std::string &path)
{
    return path.substr(directory_of(path).size());
}

// The target of the symbolic link `path`, a relative one taken from the
// link's directory; false when `path` is not a link.
bool read_link(const std::string &path, std::string &target)
{
    char text[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), text, sizeof text);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof text) return false;
    target.assign(text, static_cast<std::size_t>(length));
    if (target[0] != '/') target = directory_of(path) + target;
    return true;
}

// The descriptor that `path` names when it is an entry N of this process's
// descriptor directory (/proc/PID/fd, reached as /proc/self/fd, /dev/fd, ...);
// -1 for any other name.
int own_descriptor(const std::string &path)
{
    const std::string number = last_component(path);
    if (number.empty() || number.size() > 9 || (number[0] == '0' && number.size() > 1) ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const std::string directory = directory_of(path);
    const std::unique_ptr<char, decltype(&std::free)> real(
        realpath(directory.empty() ? "." : directory.c_str(), nullptr), &std::free);
    if (!real) return -1;
    const std::string pid = std::to_string(getpid());
    const std::string where = real.get();
    if (where != "/proc/" + pid + "/fd" && where != "/proc/" + pid + "/task/" + pid + "/fd")
        return -1;
    return std::stoi(number);
}

// What an output name leads to.
struct Destination {
    enum class Kind { descriptor, in_place, replacement };
    Kind kind = Kind::in_place;
    int descriptor = -1;  // descriptor: the process's descriptor
    std::string target;   // replacement: the regular file to replace or create
};

// The destination of a name reached after following links: a regular file
// or a name not taken yet is replaced, anything else written in place.
Destination destination_of(const std::string &path)
{
    struct stat st;
    if (path.empty() || path.back() == '/' ||
        (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
        return {Destination::Kind::in_place, -1, {}};
    return {Destination::Kind::replacement, -1, path};
}

// Follows the symbolic links of the name's last component to what it
// leads to.  Under /dev and /proc a link is followed only to another such
// name (/dev/stdout to /proc/self/fd/1), never through /proc's links to
// open files.  False, with errno ELOOP, past the system's count of links.
bool resolve(std::string path, Destination &destination)
{
    for (int links = 0;; ++links) {
        const int fd = own_descriptor(path);
        if (fd >= 0) {
            destination = {Destination::Kind::descriptor, fd, {}};
            return true;
        }
        std::string next;
        const bool isLink = read_link(path, next);
        if (is_system_name(path) && !(isLink && is_system_name(next))) {
            destination = {Destination::Kind::in_place, -1, {}};
            return true;
        }
        if (!isLink) {
            destination = destination_of(path);
            return true;
        }
        if (links == kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        path = next;
    }
}

// The hidden temporary file of a replacement, and the signals that end the
// process, after which it is removed.  One per process; a handler that only
// unlinks it and lets the signal take its default course.
namespace temporary {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};

int directory = -1;
char name[64];
volatile std::sig_atomic_t exists = 0;
struct sigaction previous[std::size(kEndingSignals)];

extern "C" void remove_and_end(int signal)
{
    if (exists) unlinkat(directory, name, 0);
    // The handler was reset to the default action on entry (SA_RESETHAND):
    // the signal, blocked while the handler runs, ends the process on return.
    std::raise(signal);
}

// Blocks the ending signals for its lifetime, so that the file and the
// handlers change together.
class SignalsBlocked {
public:
    SignalsBlocked()
    {
        sigset_t endings;
        sigemptyset(&endings);
        for (const int s : kEndingSignals) sigaddset(&endings, s);
        sigprocmask(SIG_BLOCK, &endings, &saved_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsBlocked(const SignalsBlocked &) = delete;
    SignalsBlocked &operator=(const SignalsBlocked &) = delete;

private:
    sigset_t saved_;
};

// Installs the handler for every ending signal the process does not ignore.
void install_handlers()
{
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int s : kEndingSignals) sigaddset(&action.sa_mask, s);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        sigaction(kEndingSignals[i], nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
    }
}

void restore_handlers()
{
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        sigaction(kEndingSignals[i], &previous[i], nullptr);
}

// Creates the empty file .sphercoef-PID-N in `dir` (a name that fits beside
// any other); its descriptor, or -1 with errno set.
int create(int dir)
{
    const SignalsBlocked blocked;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::snprintf(name, sizeof name, ".sphercoef-%ld-%d", static_cast<long>(getpid()), attempt);
        const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            directory = dir;
            exists = 1;
            install_handlers();
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Renames the file to `target` in its directory, or removes it when `target`
// is null; false, with errno set, when the rename failed (the file is then
// removed).
bool finish(const char *target)
{
    const SignalsBlocked blocked;
    const bool renamed = target != nullptr && renameat(directory, name, directory, target) == 0;
    const int error = errno;
    if (!renamed) unlinkat(directory, name, 0);
    exists = 0;
    restore_handlers();
    errno = error;
    return renamed;
}

}  // namespace temporary

// Gives the new file `fd` the owner and group of the file it replaces, as far
// as the process may: the owner only by privilege, the group also when the
// process belongs to it.
void keep_owner(int fd, const struct stat &replaced)
{
    if (fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
        (void)!fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
}

}  // namespace

OutputFile::OutputFile(std::string name) : name_(std::move(name)) {}

OutputFile::~OutputFile()
{
    if (stream_) std::fclose(stream_);
    if (temporary::exists) temporary::finish(nullptr);
    if (directory_ >= 0) close(directory_);
}

bool OutputFile::open()
{
    // The system's verdict on the name as a whole comes first: too long, a
    // loop of links, a directory that is missing or may not be searched.
    struct stat st;
    if (stat(name_.c_str(), &st) != 0 && errno != ENOENT) return false;
    Destination destination;
    if (!resolve(name_, destination)) return false;
    switch (destination.kind) {
    case Destination::Kind::descriptor:
        return open_descriptor(destination.descriptor);
    case Destination::Kind::in_place:
        return open_in_place();
    case Destination::Kind::replacement:
        return open_replacement(destination.target);
    }
    return false;
}

bool OutputFile::open_descriptor(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    if ((flags & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return false;
    }
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return false;
    stream_ = fdopen(copy, "w");
    if (stream_ == nullptr) {
        const int error = errno;
        close(copy);
        errno = error;
    }
    return stream_ != nullptr;
}

bool OutputFile::open_in_place()
{
    stream_ = std::fopen(name_.c_str(), "w");
    return stream_ != nullptr;
}

bool OutputFile::open_replacement(const std::string &target)
{
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    // A file that "w" could not open for writing is not replaced either.
    if (exists && access(target.c_str(), W_OK) != 0) return false;
    const std::string directory = directory_of(target);
    directory_ = ::open(directory.empty() ? "." : directory.c_str(),
                        O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0) return false;
    targetName_ = last_component(target);
    const int fd = temporary::create(directory_);
    if (fd < 0) return false;
    if (exists) keep_owner(fd, st);
    if ((exists && fchmod(fd, st.st_mode & 07777) != 0) ||
        (stream_ = fdopen(fd, "w")) == nullptr) {
        const int error = errno;
        close(fd);
        temporary::finish(nullptr);
        errno = error;
        return false;
    }
    return true;
}

bool OutputFile::commit()
{
    std::FILE *stream = stream_;
    stream_ = nullptr;
    if (directory_ < 0) return std::fclose(stream) == 0;
    // On disk before it takes the place of the old file.
    const bool flushed = std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(stream) == 0;
    if (!flushed || !closed) {
        const int error = flushed ? errno : flushError;
        temporary::finish(nullptr);
        errno = error;
        return false;
    }
    return temporary::finish(targetName_.c_str());
}

}  // namespace sphercoef::command
