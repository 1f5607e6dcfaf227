// A line of progress on a terminal, "label: N%", rewritten in place as the
// work advances and erased when it ends, so that the terminal shows
// afterwards what it would have shown without it.  Part of the command, not
// of the kit.
#ifndef SPHERCOEF_COMMAND_PROGRESS_LINE_HPP
#define SPHERCOEF_COMMAND_PROGRESS_LINE_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace sphercoef::command {

class ProgressLine {
public:
    // Shows "label: 0%" on the descriptor fd, for work of `total` units
    // (at least 1).
    ProgressLine(int fd, std::string label, std::int64_t total);
    // Erases the line: blanks over it, the cursor back at its start.
    ~ProgressLine();
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // Counts `units` more as done and rewrites the line when the whole
    // percent done has grown, so at most 101 times in all.  May be called
    // from several threads at once.
    void advance(std::int64_t units);

private:
    // Rewrites the line with `percent` unless a larger one is shown already.
    void show(int percent);

    const int fd_;
    const std::string label_;
    const std::int64_t total_;
    std::atomic<std::int64_t> done_{0};
    std::mutex mutex_;
    int shown_ = -1;          // the percent on the line
    std::size_t width_ = 0;   // the length of the longest line written
};

}  // namespace sphercoef::command

#endif
