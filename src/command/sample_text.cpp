#include "sample_text.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <vector>

#include <unistd.h>

#include "FST_semi_memo.h"

namespace sphercoef::text {

namespace {

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool starts_hex_prefix(const char *p, const char *end)
{
    return end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}

// Whether the binary exponent of a hexadecimal number (digits after "0x"),
// if it has one, is 'p' or 'P', at most one sign and a digit: from_chars in
// libstdc++ 12 takes "p+-3" as the exponent -3.
bool sound_binary_exponent(const char *digits, const char *end)
{
    const char *p = std::find_if(digits, end, [](char c) { return c == 'p' || c == 'P'; });
    if (p == end) return true;
    if (++p != end && (*p == '+' || *p == '-')) ++p;
    return p != end && *p >= '0' && *p <= '9';
}

// strtod of an unsigned number whose syntax is already known to be valid.
double strtod_of(const char *begin, const char *end)
{
    const std::string text(begin, end);
    return std::strtod(text.c_str(), nullptr);
}

// The white-space separated tokens of a byte source, read a chunk at a time.
// A token that runs past the end of a chunk is moved to the front of the
// buffer and completed from the next read; the buffer grows past one chunk
// only by that part of a token, at most kTokenMax + 1 bytes.
class Tokens {
public:
    Tokens(const ByteSource &source, std::size_t chunkBytes)
        : source_(source), chunk_(std::max<std::size_t>(chunkBytes, 1)), buffer_(chunk_)
    {
    }

    // How a call of next() ended.
    enum class Got { token, too_long, end };

    // The next token, or its first kTokenMax + 1 bytes when it is longer; end
    // at the end of the input or after a failed read (error() is then non-zero).
    Got next(std::string_view &token)
    {
        if (!skip_space()) return Got::end;
        std::size_t stop = begin_;
        for (;;) {
            const std::size_t limit = std::min(end_, begin_ + kTokenMax + 1);
            while (stop < limit && !is_space(buffer_[stop])) ++stop;
            if (stop < end_ || atEnd_) break;
            stop -= begin_;
            move_to_front();
            if (!fill() && error_ != 0) return Got::end;
        }
        token = std::string_view(buffer_.data() + begin_, stop - begin_);
        begin_ = stop;
        return token.size() > kTokenMax ? Got::too_long : Got::token;
    }

    std::int64_t line() const { return line_; }
    int error() const { return error_; }

private:
    // Skips white space, counting lines; false when the input ended first.
    bool skip_space()
    {
        for (;;) {
            for (; begin_ < end_ && is_space(buffer_[begin_]); ++begin_)
                if (buffer_[begin_] == '\n') ++line_;
            if (begin_ < end_) return true;
            begin_ = end_ = 0;
            if (!fill()) return false;
        }
    }

    void move_to_front()
    {
        if (begin_ == 0) return;
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
        end_ -= begin_;
        begin_ = 0;
    }

    // Appends up to one chunk after end_; false at the end of the input or
    // when the read failed.
    bool fill()
    {
        if (atEnd_) return false;
        if (buffer_.size() - end_ < chunk_) buffer_.resize(end_ + chunk_);
        const std::ptrdiff_t got = source_(buffer_.data() + end_, chunk_);
        if (got < 0) {
            error_ = errno != 0 ? errno : EIO;
            atEnd_ = true;
            return false;
        }
        if (got == 0) {
            atEnd_ = true;
            return false;
        }
        end_ += static_cast<std::size_t>(got);
        return true;
    }

    const ByteSource &source_;
    std::size_t chunk_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // first unread byte
    std::size_t end_ = 0;    // end of the bytes read
    bool atEnd_ = false;
    int error_ = 0;
    std::int64_t line_ = 1;
};

}  // namespace

bool parse_number(std::string_view token, double &value)
{
    const char *p = token.data();
    const char *const end = p + token.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes no '+' and no "0x", and would take a second sign.
    if (p == end || *p == '+' || *p == '-') return false;
    const char *digits = p;
    std::chars_format format = std::chars_format::general;
    if (starts_hex_prefix(p, end)) {
        digits = p + 2;
        if (digits == end || !(is_hex_digit(*digits) || *digits == '.')) return false;
        format = std::chars_format::hex;
    }
    double magnitude = 0;
    const auto [stop, ec] = std::from_chars(digits, end, magnitude, format);
    if (stop != end) return false;
    if (format == std::chars_format::hex && !sound_binary_exponent(digits, end)) return false;
    if (ec == std::errc::result_out_of_range)
        magnitude = strtod_of(p, end);  // overflow and underflow as strtod rounds them
    else if (ec != std::errc{})
        return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

ByteSource descriptor_source(int fd)
{
    return [fd](char *buffer, std::size_t size) -> std::ptrdiff_t {
        for (;;) {
            const ssize_t got = ::read(fd, buffer, size);
            if (got >= 0 || errno != EINTR) return got;
        }
    };
}

ByteSource memory_source(std::string_view text, std::size_t maxRead)
{
    return [text, maxRead, pos = std::size_t{0}](char *buffer,
                                                  std::size_t size) mutable -> std::ptrdiff_t {
        const std::size_t n = std::min({size, maxRead, text.size() - pos});
        std::copy_n(text.data() + pos, n, buffer);
        pos += n;
        return static_cast<std::ptrdiff_t>(n);
    };
}

namespace {

// Converts the next token into `value`; false, with the status in `result`,
// when the input ended, a read failed or the token is too long or not a number.
bool next_number(Tokens &tokens, double &value, ReadResult &result)
{
    std::string_view token;
    const Tokens::Got got = tokens.next(token);
    if (got == Tokens::Got::end) {
        result.error = tokens.error();
        result.status =
            result.error != 0 ? ReadResult::Status::read_error : ReadResult::Status::too_few;
        return false;
    }
    if (got == Tokens::Got::token && parse_number(token, value)) return true;
    result.status = got == Tokens::Got::too_long ? ReadResult::Status::too_long
                                                 : ReadResult::Status::bad_token;
    result.line = tokens.line();
    result.token = std::string(token.substr(0, kTokenShown));
    result.tokenLength = token.size();
    return false;
}

}  // namespace

ReadResult read_samples(const ByteSource &source, double *re, double *im, std::int64_t samples,
                        std::size_t chunkBytes)
{
    ReadResult result;
    Tokens tokens(source, chunkBytes);
    for (std::int64_t i = 0; i < samples; ++i) {
        for (double *part : {re + i, im + i}) {
            if (!next_number(tokens, *part, result)) return result;
            ++result.numbersRead;
        }
    }
    return result;
}

std::size_t format_coefficient(double re, double im, char *out)
{
    char *p = out;
    for (const double value : {re, im}) {
        p = std::to_chars(p, out + kCoefficientTextMax, value, std::chars_format::fixed, 15).ptr;
        *p++ = '\n';
    }
    return static_cast<std::size_t>(p - out);
}

bool write_coefficients(std::FILE *out, const double *coefRe, const double *coefIm, int bw,
                        Order order)
{
    std::vector<char> buffer(std::size_t{64} << 10);
    std::size_t used = 0;
    bool ok = true;
    const auto flush = [&] {
        if (ok && used > 0 && std::fwrite(buffer.data(), 1, used, out) != used) ok = false;
        used = 0;
    };
    const auto put = [&](int slot) {
        if (buffer.size() - used < kCoefficientTextMax) flush();
        used += format_coefficient(coefRe[slot], coefIm[slot], buffer.data() + used);
    };
    if (order == Order::array) {
        for (int slot = 0; slot < bw * bw; ++slot) put(slot);
    } else {
        for (int l = 0; l < bw; ++l)
            for (int m = 0; m <= l; ++m) put(kordindex(m, l, bw));
    }
    flush();
    return ok;
}

}  // namespace sphercoef::text
