// The block reader of the sample text: the plain reader's result, the parsing
// shared among threads.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "sample_text.hpp"
#include "small_threads.hpp"

namespace sphercoef::text {

namespace {

using sphercoef::detail::run_parts;

// What filling a block from the source gave.
struct Filled {
    std::size_t bytes = 0;
    bool atEnd = false;  // the input ended, or a read failed (then error != 0)
    int error = 0;
};

// Fills `size` bytes of `buffer` from `source`, fewer at the end of the input.
Filled fill(const ByteSource &source, char *buffer, std::size_t size)
{
    Filled filled;
    while (filled.bytes < size) {
        const std::ptrdiff_t got = source(buffer + filled.bytes, size - filled.bytes);
        if (got <= 0) {
            filled.atEnd = true;
            filled.error = got < 0 ? (errno != 0 ? errno : EIO) : 0;
            break;
        }
        filled.bytes += static_cast<std::size_t>(got);
    }
    return filled;
}

// A part of a block's text that holds whole tokens only.
struct Part {
    const char *begin = nullptr;
    const char *end = nullptr;
    std::int64_t tokens = 0;    // its tokens
    std::int64_t newlines = 0;  // its line breaks
    std::int64_t first = 0;     // the number index of its first token
    // The first of its tokens that is too long or not a number, if any.
    const char *failed = nullptr;
    std::size_t failedLength = 0;
    std::int64_t failedIndex = 0;
};

// Counts the tokens and the line breaks of a part.
void count_tokens_and_lines(Part &part)
{
    bool inToken = false;
    for (const char *p = part.begin; p < part.end; ++p) {
        const bool space = is_space(*p);
        part.tokens += !space && !inToken;
        part.newlines += *p == '\n';
        inToken = !space;
    }
}

// Converts the tokens of a part whose number index is below `needed` into
// re (even indices) and im (odd ones); stops at the first that fails.
void convert(Part &part, double *re, double *im, std::int64_t needed)
{
    const char *p = part.begin;
    for (std::int64_t k = part.first; k < needed; ++k) {
        while (p < part.end && is_space(*p)) ++p;
        if (p == part.end) return;
        const char *stop = std::find_if(p, part.end, is_space);
        const std::size_t length = static_cast<std::size_t>(stop - p);
        double value = 0;
        if (length > kTokenMax || !parse_number(std::string_view(p, length), value)) {
            part.failed = p;
            part.failedLength = length;
            part.failedIndex = k;
            return;
        }
        if (k % 2 == 0)
            re[k / 2] = value;
        else
            im[k / 2] = value;
        p = stop;
    }
}

// Splits text[0, size) into `count` parts at white space.
std::vector<Part> split(const char *text, std::size_t size, std::size_t count)
{
    std::vector<Part> parts(count);
    const char *begin = text;
    for (std::size_t i = 0; i < count; ++i) {
        const char *end = i + 1 == count ? text + size : text + size * (i + 1) / count;
        end = std::max(end, begin);
        end = std::find_if(end, text + size, is_space);
        parts[i].begin = begin;
        parts[i].end = end;
        begin = end;
    }
    return parts;
}

// The length of the text of a block that holds whole tokens: up to its last
// white space, unless the input ended there (all of it) or the part after
// it is already too long for a number (taken as it is, to fail).
std::size_t whole_tokens(const char *text, std::size_t size, bool inputEnded)
{
    if (inputEnded) return size;
    std::size_t whole = size;
    while (whole > 0 && !is_space(text[whole - 1])) --whole;
    return size - whole > kTokenMax ? size : whole;
}

}  // namespace

ReadResult read_samples_in_blocks(const ByteSource &source, double *re, double *im,
                                  std::int64_t samples, int threads, std::size_t blockBytes)
{
    const std::int64_t needed = 2 * samples;
    const std::size_t partCount = static_cast<std::size_t>(std::max(threads, 1));
    blockBytes = std::max<std::size_t>(blockBytes, 1);
    // Not cleared: only the bytes the text fills are ever touched.
    const std::unique_ptr<char[]> text(new char[kTokenMax + 1 + blockBytes]);
    ReadResult result;
    std::size_t carried = 0;  // a partial token from the block before
    std::int64_t line = 1;
    while (result.numbersRead < needed) {
        const Filled filled = fill(source, text.get() + carried, blockBytes);
        const std::size_t size = carried + filled.bytes;
        // After a failed read the token at the end may be cut short: not taken.
        std::size_t whole = whole_tokens(text.get(), size, filled.atEnd && filled.error == 0);
        std::vector<Part> parts = split(text.get(), whole, partCount);
        run_parts(partCount, [&](std::size_t i) { count_tokens_and_lines(parts[i]); });
        std::int64_t first = result.numbersRead;
        for (Part &part : parts) {
            part.first = first;
            first += part.tokens;
        }
        run_parts(partCount, [&](std::size_t i) { convert(parts[i], re, im, needed); });

        const auto failed = std::find_if(parts.begin(), parts.end(),
                                         [](const Part &p) { return p.failed != nullptr; });
        if (failed != parts.end()) {
            const bool tooLong = failed->failedLength > kTokenMax;
            result.numbersRead = failed->failedIndex;
            result.status = tooLong ? ReadResult::Status::too_long : ReadResult::Status::bad_token;
            const char *const start = text.get();
            result.line = line + std::count(start, failed->failed, '\n');
            result.token.assign(failed->failed, std::min(failed->failedLength, kTokenShown));
            result.tokenLength = tooLong ? kTokenMax + 1 : failed->failedLength;
            return result;
        }
        result.numbersRead = std::min(first, needed);
        if (result.numbersRead == needed) break;
        if (filled.atEnd) {
            result.error = filled.error;
            result.status = filled.error != 0 ? ReadResult::Status::read_error
                                              : ReadResult::Status::too_few;
            break;
        }
        for (const Part &part : parts) line += part.newlines;
        carried = size - whole;
        std::memmove(text.get(), text.get() + whole, carried);
    }
    return result;
}

}  // namespace sphercoef::text
