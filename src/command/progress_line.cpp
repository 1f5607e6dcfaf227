#include "progress_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace sphercoef::command {

namespace {

// Writes all of `text` to fd.  A terminal that stops taking text only loses
// the progress line, so a failed write is not reported: the command's own
// messages and results do not depend on it.
void write_all(int fd, const std::string &text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace

ProgressLine::ProgressLine(int fd, std::string label, std::int64_t total)
    : fd_(fd), label_(std::move(label)), total_(total)
{
    show(0);
}

ProgressLine::~ProgressLine()
{
    std::string blank(width_ + 2, ' ');
    blank.front() = blank.back() = '\r';
    write_all(fd_, blank);
}

void ProgressLine::advance(std::int64_t units)
{
    const std::int64_t done = done_.fetch_add(units, std::memory_order_relaxed) + units;
    show(static_cast<int>(done * 100 / total_));
}

void ProgressLine::show(int percent)
{
    const std::lock_guard lock(mutex_);
    if (percent <= shown_) return;
    shown_ = percent;
    std::string line(1, '\r');
    line.append(label_).append(": ").append(std::to_string(percent)).append(1, '%');
    width_ = std::max(width_, line.size() - 1);
    write_all(fd_, line);
}

}  // namespace sphercoef::command
