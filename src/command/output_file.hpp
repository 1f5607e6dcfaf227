// The coefficient file of the sphercoef command: where its text goes and how
// it is put in place.  Part of the command, not of the kit.
#ifndef SPHERCOEF_COMMAND_OUTPUT_FILE_HPP
#define SPHERCOEF_COMMAND_OUTPUT_FILE_HPP

#include <cstdio>
#include <string>

namespace sphercoef::command {

// The destination named by the output argument, opened before any work is
// done so that a name that cannot be written fails first.  Three kinds:
//
// - A name that leads (through symbolic links) to one of the process's open
//   descriptors (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N,
//   /proc/PID/fd/N of this process) is written through a duplicate of that
//   descriptor: at its current offset, appending if it appends, never
//   truncated.
// - A regular file, or a name that does not exist yet, is written as a hidden
//   temporary file in the target's directory that replaces the target only
//   once it is complete and on disk.  Symbolic links are followed and stay;
//   the new file gets the owner, group (where the process may set them) and
//   permissions of the file it replaces, or those "w" gives a new file.  A
//   terminating signal (INT, TERM, HUP, QUIT, XFSZ) removes the temporary
//   file before the process ends by it.
// - Anything else (pipes, devices, other names under /dev or /proc) is
//   opened with "w" and written in place.
class OutputFile {
public:
    explicit OutputFile(std::string name);
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    // Closes a stream not committed and removes its temporary file.
    ~OutputFile();

    // Opens the destination; false, with errno set, when it cannot be written.
    bool open();

    // The stream of the coefficient text (after a successful open()).
    std::FILE *stream() const { return stream_; }

    // Flushes and closes the stream and puts the file in place; false, with
    // errno set, when that failed (a temporary file is then removed).
    bool commit();

private:
    bool open_descriptor(int fd);
    bool open_in_place();
    bool open_replacement(const std::string &target);

    std::string name_;
    std::FILE *stream_ = nullptr;
    int directory_ = -1;      // the replaced file's directory (replacement only)
    std::string targetName_;  // its name in that directory
};

}  // namespace sphercoef::command

#endif
