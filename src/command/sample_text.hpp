// Text of the command's files: the sample file (numbers in the syntax of
// "%lf", separated by white space) and the coefficient file (each coefficient
// as "%.15f\n%.15f\n" prints it).  Part of the command, not of the kit.
#ifndef SPHERCOEF_SAMPLE_TEXT_HPP
#define SPHERCOEF_SAMPLE_TEXT_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace sphercoef::text {

// White space between numbers: what isspace takes in the C locale.
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Parses `token` (no white space in it) as one number in the syntax that
// "%lf" and strtod accept: an optional sign, then a decimal number with
// optional exponent, a hexadecimal number 0x... with optional binary
// exponent p..., inf, infinity, nan or nan(chars), letters in any case.
// True only when the whole token is such a number; `value` is then the value
// strtod gives (an overflow gives +-inf, an underflow +-0 or a subnormal).
bool parse_number(std::string_view token, double &value);

// Fills up to `size` bytes of `buffer`; returns the count, 0 at the end of
// the input, or -1 with errno set when reading failed.
using ByteSource = std::function<std::ptrdiff_t(char *buffer, std::size_t size)>;

// A source reading the file descriptor `fd` (retries reads cut short by a signal).
ByteSource descriptor_source(int fd);

// A source over `text`, handing out at most `maxRead` bytes per call.
ByteSource memory_source(std::string_view text, std::size_t maxRead);

// How a read of samples ended.  too_long: a token of more than kTokenMax
// bytes, which no sensible spelling of a number needs.
struct ReadResult {
    enum class Status { complete, too_few, bad_token, too_long, read_error };
    Status status = Status::complete;
    std::int64_t numbersRead = 0;  // numbers stored before reading stopped
    std::int64_t line = 0;         // bad_token, too_long: line of the token, from 1
    std::string token;             // bad_token, too_long: its first kTokenShown bytes
    std::size_t tokenLength = 0;   // bad_token: its whole length; too_long: kTokenMax + 1
    int error = 0;                 // read_error: the errno of the failed read
};

// Bytes of a bad token that a ReadResult keeps.
inline constexpr std::size_t kTokenShown = 40;

// Longest token the reader takes (a decimal number may carry hundreds of
// digits; none needs more).  A longer one ends the reading as too_long, so
// the reader holds at most one chunk and one token on any input.
inline constexpr std::size_t kTokenMax = 4096;

// Bytes the reader asks its source for at a time.
inline constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// Reads `samples` complex samples from white-space separated text: the real
// part of sample i into re[i], then its imaginary part into im[i]
// (re and im: `samples` doubles each).  Stops at the first token that is not
// a number, at the first token longer than kTokenMax or at the end of the
// input; text after the last number needed is never examined (the source may
// have been asked for up to one chunk more).
ReadResult read_samples(const ByteSource &source, double *re, double *im, std::int64_t samples,
                        std::size_t chunkBytes = kChunkBytes);

// Bytes of text the block reader holds at a time, besides one partial token.
inline constexpr std::size_t kBlockBytes = std::size_t{8} << 20;

// Reads as read_samples does, with the same result for every input, the text
// taken a block of `blockBytes` at a time and each block split at white space
// among up to `threads` threads (the caller's among them; a thread that
// cannot be started leaves its part to the caller).  It may store numbers
// past the first token it cannot read: re and im past numbersRead are
// undefined after a failure.
ReadResult read_samples_in_blocks(const ByteSource &source, double *re, double *im,
                                  std::int64_t samples, int threads,
                                  std::size_t blockBytes = kBlockBytes);

// Longest text of one coefficient: two lines of "%.15f" of +-DBL_MAX.
inline constexpr std::size_t kCoefficientTextMax = 2 * (1 + 309 + 1 + 15 + 1);

// Writes what "%.15f\n%.15f\n" prints for (re, im) into `out` (at least
// kCoefficientTextMax bytes, not terminated); returns the length.
std::size_t format_coefficient(double re, double im, char *out);

// The two orders of the coefficient file.
enum class Order {
    array,   // all bw*bw slots of the coefficient arrays, slot 0 first
    degree,  // l = 0..bw-1, m = 0..l: the slot kordindex(m, l, bw)
};

// Writes coefRe/coefIm (bw*bw doubles each, layout of kordindex) to `out` in
// `order`, one coefficient per format_coefficient.  False, with errno set,
// when a write failed; the caller still closes `out` and checks the close.
bool write_coefficients(std::FILE *out, const double *coefRe, const double *coefIm, int bw,
                        Order order);

}  // namespace sphercoef::text

#endif
