// The sample-file reader and the coefficient writer of the command: numbers
// exactly as "%lf" (strtod) takes them, chunked reading equal to a plain
// whole-text reading, and text equal to what "%.15f\n%.15f\n" prints.
#include "command/sample_text.hpp"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reference.hpp"
#include "sample_text_reference.hpp"

namespace {

using sphercoef::text::format_coefficient;
using sphercoef::text::kCoefficientTextMax;
using sphercoef::text::memory_source;
using sphercoef::text::Order;
using sphercoef::text::parse_number;
using sphercoef::text::read_samples;
using sphercoef::text::ReadResult;
using Status = sphercoef::text::ReadResult::Status;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// head, then `zeros` zeros, then tail: numbers with long digit strings.
std::string with_zeros(const char *head, std::size_t zeros, const char *tail)
{
    std::string text(head);
    text.append(zeros, '0');
    return text += tail;
}

TEST(ParseNumber, TakesEverySpellingOfStrtod)
{
    // One followed by 400 zeros is 1e400 and the exponent takes it back to 1, so a parser that
    // overflows on the digits before applying the exponent fails here. The next token goes the
    // other way: 300 zeros after the point and a 1 make 1e-301, times 1e301.
    const std::string longOne = with_zeros("1", 400, "e-400");
    const std::string longTenth = with_zeros("0.", 300, "1e301");
    // Overflow and underflow count as accepted numbers, not as refusals: 1e400 gives infinity and
    // 1e-400 gives zero. Hex tokens scale by a power of two, so 0x1.8p1 is 1.5 * 2 = 3 and
    // -0x.8P+1 is -0.5 * 2 = -1.
    const std::vector<std::pair<std::string, double>> cases = {
        {"0", 0.0},
        {"-0", -0.0},
        {"+0", 0.0},
        {"42", 42.0},
        {"+42", 42.0},
        {"-42", -42.0},
        {"0042", 42.0},
        {"1.", 1.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"0.1", 0.1},
        {"1e3", 1000.0},
        {"1E+3", 1000.0},
        {"+25e-1", 2.5},
        {"1.5e-3", 0.0015},
        {"0x1p0", 1.0},
        {"0X1P0", 1.0},
        {"0x1.8p1", 3.0},
        {"-0x.8P+1", -1.0},
        {"0xA", 10.0},
        {"0xa.8", 10.5},
        {"0x1p-1074", std::numeric_limits<double>::denorm_min()},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
        {"0x1.fffffffffffffp1023", DBL_MAX},
        {"1.7976931348623157e308", DBL_MAX},
        {"1.7976931348623159e308", kInf},  // rounds past DBL_MAX
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"0x1p1024", kInf},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0x1p-1080", 0.0},
        {longOne, 1.0},
        {longTenth, 1.0},
        {"inf", kInf},
        {"INF", kInf},
        {"-Inf", -kInf},
        {"infinity", kInf},
        {"+InFiNiTy", kInf},
        {"nan", kNaN},
        {"NAN", kNaN},
        {"-nan", -kNaN},
        {"nan()", kNaN},
        {"nan(123)", kNaN},
        {"NaN(abc_XYZ_09)", kNaN},
    };
    for (const auto &[token, expected] : cases) {
        SCOPED_TRACE(token);
        // A start value that no case expects, so a parser that returns true without storing a
        // result is noticed.
        double value = 12345;
        ASSERT_TRUE(parse_number(token, value));
        // Plain == would fail on the NaN cases, because NaN is unequal to itself.
        EXPECT_TRUE(reference::same_value(value, expected)) << value;
    }
}

// What "%lf" would take only a part of, or nothing of, is not a number.
TEST(ParseNumber, RefusesWhatIsNotOneWholeNumber)
{
    // The last two tokens hold NUL bytes and need an explicit length, since a string built from
    // the bare literal would end at the NUL. "1" followed by NUL must be refused although its
    // first byte alone is a number.
    for (const std::string &token : std::vector<std::string>{"", "+", "-", ".", "+.", "e", "e5", ".e1", "1e", "1e+", "1E-", "1e5e5", "1.2.3", "1..",
          "0x", "0X", "0x.", "0xp1", "0x1p", "0x1p+", "0x1p+-3", "0X.8P+-3", "0x1p-+3", "0x1p--3", "0x.p1", "0xg", "0x-1", "0x+1", "0xinf",
          "0xnan", "00x1", "++1", "--1", "+-1", "-+1", "1-", "1+1", "1.5-2.5", "1.5abc", "1,5",
          "1_000", "inf1", "infin", "infinit", "infinityx", "nanx", "nan(", "nan(1", "nan(a-b)",
          "nan(a)b", "nan)", "in", "n", "i", "x1", "1f", "1d", "1L", std::string("1\0", 2),
          std::string("\0", 1)}) {
        SCOPED_TRACE(token);
        double value = 12345;
        EXPECT_FALSE(parse_number(token, value));
        // A refused token must leave the caller's variable as it was.
        EXPECT_EQ(value, 12345);
    }
}

// Random tokens over the characters of every number syntax, and random
// doubles in several printed forms, against strtod of the whole token.
TEST(ParseNumber, AgreesWithStrtodOnRandomTokens)
{
    // The fixed seed repeats the same tokens on each run with a given standard library, so a
    // failing token can be reproduced.
    std::mt19937_64 gen(20240611);
    // The letters cover exponents, hex digits, inf, infinity and nan, and the parentheses and
    // underscore cover nan(...). Tokens of 1 to 10 such characters are mostly near misses, with
    // valid numbers among them.
    const std::string alphabet = "0123456789+-.eEpPxXaAbBfFiInNtTyY()_";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(1, 10);
    std::vector<std::string> tokens;
    for (int i = 0; i < 200000; ++i) {
        std::string token;
        for (int n = length(gen); n > 0; --n) token += alphabet[pick(gen)];
        tokens.push_back(token);
    }
    // Without arguments the distribution spans all 64-bit values, so the doubles made from them
    // include both signs, subnormals, infinities and NaNs.
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 50000; ++i) {
        const std::uint64_t b = bits(gen);
        double x;
        std::memcpy(&x, &b, sizeof x);
        char text[64];
        // Four formats of 50000 doubles add 200000 tokens. Some of them round x, which does no
        // harm: the expected value comes from strtod on the printed text, never from x itself.
        for (const char *format : {"%.17g", "%a", "%+.3e", "%.6A"}) {
            std::snprintf(text, sizeof text, format, x);
            tokens.push_back(text);
        }
    }
    int accepted = 0;
    for (const std::string &token : tokens) {
        double expected = 0, value = 0;
        const bool strtodTakesAll = reference::strtod_number(token, expected);
        // Both directions count: taking a token that strtod refuses is as wrong as refusing one it
        // takes. ASSERT ends the test at the first mismatch, so one defect does not print
        // thousands of failures.
        ASSERT_EQ(parse_number(token, value), strtodTakesAll) << token;
        if (strtodTakesAll) {
            ++accepted;
            ASSERT_TRUE(reference::same_value(value, expected)) << token;
        }
    }
    // The 200000 printed doubles alone do not exceed this bound, so some random tokens must have
    // been accepted too; otherwise the random part would only have tested refusals.
    EXPECT_GT(accepted, 200000);  // the printed doubles, and a share of the random tokens
}

// Texts to read, with the count of numbers asked for: every separator, bad
// tokens, long tokens at and past the bound, text after the last number,
// and a long text of many numbers that spans many blocks.
std::vector<std::pair<std::string, std::int64_t>> reading_cases()
{
    // This is 0.15 * 10^-3000 * 10^3001 = 1.5, spelled with over 3000 characters, so it spans many
    // of the small chunks and blocks.
    const std::string longNumber = with_zeros("0.", 3000, "15e3001");
    std::string many;
    std::mt19937_64 gen(5);
    for (int i = 0; i < 3000; ++i) {
        char number[40];
        std::snprintf(number, sizeof number, i % 3 == 0 ? "%.17g" : "%a",
                      std::uniform_real_distribution<double>(-1e3, 1e3)(gen));
        many += number;
        // The test for 7 comes first, so i = 35 gets a plain newline. A separator follows the last
        // number as well, which makes the "x" appended in a later case a token of its own, after
        // 3000 good numbers.
        many += i % 7 == 0 ? "\n" : i % 5 == 0 ? "\t \r\n" : " ";
    }
    // For the bound cases, "0." and the final "1" add 3 bytes to the zeros: kTokenMax - 3 zeros
    // give a token of exactly kTokenMax bytes, and kTokenMax - 2 zeros give one byte more.
    return {
        {"1 2 3 4", 4},
        {"1 2 3 4", 2},
        {"  1\t2\n3\r\n4\v5\f6  \n\n 7 8", 8},
        {"1 2 3", 4},
        {"", 2},
        {" \n \n ", 2},
        {"1 2\n3 4\n5 1.5abc 7 8", 8},
        {"1\n\n\n0x1p3 -nan INF 1e 7", 6},
        {longNumber + " " + longNumber + "\n-" + longNumber + "x 1", 4},
        {"1 2 3 4 then text that is never looked at ((", 4},
        {"0x1.8p1\r\n+.5e1\r\n-0\r\nnan(x_1)\r\n", 4},
        {std::string("1 2 \0 4", 7), 4},
        {"1 2 " + std::string(100, 'z'), 4},
        // Tokens at the length bound and one byte past it.
        {"1 " + with_zeros("0.", sphercoef::text::kTokenMax - 3, "1") + " 2 3", 4},
        {"1 " + with_zeros("0.", sphercoef::text::kTokenMax - 2, "1") + " 2 3", 4},
        {"1\n2\n" + std::string(sphercoef::text::kTokenMax + 500, '\0'), 4},
        {many, 3000},
        {many, 2000},
        {many + "x", 3002},
        {many.substr(0, many.size() / 2) + " 1.5abc " + many, 3000},
    };
}

// The chunked reader with every small chunk and read size, against the
// plain whole-text reading.
TEST(ReadSamples, ChunkedReadingEqualsThePlainReading)
{
    for (const auto &[text, count] : reading_cases()) {
        const reference::PlainRead plain = reference::plain_read(text, count);
        // With chunks of 1 to 7 bytes nearly every longer token is cut somewhere, so the joining
        // of its pieces is tested at many positions. The read size varies separately, giving reads
        // both shorter and longer than a chunk.
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                  std::size_t{64}, sphercoef::text::kChunkBytes}) {
            for (std::size_t maxRead : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
                SCOPED_TRACE(testing::Message() << "text \"" << text.substr(0, 40) << "\", chunk "
                                                << chunk << ", reads of " << maxRead);
                // Fresh zeroed arrays for each combination, so that values left by an earlier
                // reading cannot hide a number that was not stored.
                std::vector<double> re(count / 2), im(count / 2);
                const ReadResult fast =
                    read_samples(memory_source(text, maxRead), re.data(), im.data(), count / 2, chunk);
                EXPECT_EQ(reference::read_difference(fast, re.data(), im.data(), plain), "");
            }
        }
    }
}

// The block reader with small and large blocks on one to eight threads,
// against the plain whole-text reading.  (Small blocks of a long text on
// several threads are left out: they start threads by the hundred.)
TEST(ReadSamples, BlockReadingEqualsThePlainReading)
{
    const std::vector<std::pair<std::size_t, int>> blocksAndThreads = {
        {1, 1}, {2, 2}, {3, 3}, {7, 1}, {64, 2}, {100, 8}, {4097, 4}, {sphercoef::text::kBlockBytes, 8}};
    for (const auto &[text, count] : reading_cases()) {
        const reference::PlainRead plain = reference::plain_read(text, count);
        for (const auto &[block, threads] : blocksAndThreads) {
            // The product estimates the number of threads started. With one thread it is 0 and
            // nothing is skipped; with blocks of 100 bytes on 8 threads, 28 blocks give 196 and
            // run, while 29 give 203 and are skipped.
            if (text.size() / block * static_cast<std::size_t>(threads - 1) > 200) continue;
            for (std::size_t maxRead : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
                SCOPED_TRACE(testing::Message() << "text \"" << text.substr(0, 40) << "\", blocks of "
                                                << block << ", " << threads << " threads, reads of " << maxRead);
                std::vector<double> re(count / 2), im(count / 2);
                const ReadResult r = sphercoef::text::read_samples_in_blocks(
                    memory_source(text, maxRead), re.data(), im.data(), count / 2, threads, block);
                EXPECT_EQ(reference::read_difference(r, re.data(), im.data(), plain), "");
            }
        }
    }
}

TEST(ReadSamples, ReportsTheLineAndTheNumbersRead)
{
    const std::string text = "1 2\n3 4\n\n5 x6 7 8";
    std::vector<double> re(4), im(4);
    const ReadResult r = read_samples(memory_source(text, 3), re.data(), im.data(), 4, 2);
    EXPECT_EQ(r.status, Status::bad_token);
    EXPECT_EQ(r.numbersRead, 5);
    EXPECT_EQ(r.line, 4);
    EXPECT_EQ(r.token, "x6");
    // Numbers alternate between the arrays: the fifth, 5, goes to re[2]. Its partner would have
    // been x6, so im[2] and everything after it keep the zeros the vectors started with.
    EXPECT_EQ(re, (std::vector<double>{1, 3, 5, 0}));
    EXPECT_EQ(im, (std::vector<double>{2, 4, 0, 0}));
}

// The two readers, for tests that hold both to the same behaviour.
using Reader = std::function<ReadResult(const sphercoef::text::ByteSource &, double *, double *,
                                        std::int64_t, std::size_t)>;
const std::vector<std::pair<const char *, Reader>> &readers()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold
    // references into it. The last argument of a Reader is the chunk size for one entry and the
    // block size for the other.
    static const std::vector<std::pair<const char *, Reader>> both = {
        {"chunked", [](const auto &source, double *re, double *im, std::int64_t n, std::size_t bytes) {
             return read_samples(source, re, im, n, bytes);
         }},
        {"blocks on 3 threads", [](const auto &source, double *re, double *im, std::int64_t n, std::size_t bytes) {
             return sphercoef::text::read_samples_in_blocks(source, re, im, n, 3, bytes);
         }},
    };
    return both;
}

// An endless token (a device of NULs, a huge file without a blank) ends the
// reading once it passes the bound, after at most one chunk (or block) more
// of input.
TEST(ReadSamples, StopsAnEndlessTokenWithinOneChunkOfTheBound)
{
    for (const auto &[name, reader] : readers()) {
        for (const std::size_t chunk : {std::size_t{64}, std::size_t{1} << 20}) {
        SCOPED_TRACE(testing::Message() << name << ", " << chunk << " bytes a read");
        const std::string head = "1 2\n3 ";
        std::size_t handedOut = 0;
        // This source fills every buffer completely and never reports an end, so only the token
        // bound can stop the reading. With 64 bytes asked for, the first call gives the 6 bytes of
        // head and 58 NULs, and later calls give NULs only.
        const sphercoef::text::ByteSource zeros = [&](char *buffer, std::size_t size) {
            const std::size_t fromHead = handedOut < head.size() ? std::min(size, head.size() - handedOut) : 0;
            std::copy_n(head.data() + handedOut, fromHead, buffer);
            std::fill_n(buffer + fromHead, size - fromHead, '\0');
            handedOut += size;
            return static_cast<std::ptrdiff_t>(size);
        };
        std::vector<double> re(4), im(4);
        const ReadResult r = reader(zeros, re.data(), im.data(), 4, chunk);
        EXPECT_EQ(r.status, Status::too_long);
        EXPECT_EQ(r.numbersRead, 3);
        EXPECT_EQ(r.line, 2);
        // NUL is an ordinary token byte here, not a separator. The reported text is cut to
        // kTokenShown bytes, and the length stops at the first byte past the bound, as the token
        // has no end to measure.
        EXPECT_EQ(r.token, std::string(sphercoef::text::kTokenShown, '\0'));
        EXPECT_EQ(r.tokenLength, sphercoef::text::kTokenMax + 1);
        // The most that may be consumed: the head, the token up to the byte that breaks the bound,
        // and one further chunk.
        EXPECT_LE(handedOut, head.size() + sphercoef::text::kTokenMax + 1 + chunk);
        }
    }
}

// A source that hands out `text` and then fails with EIO.
sphercoef::text::ByteSource failing_after(std::string text)
{
    // The state lives in the lambda, hence mutable, and each test call needs a new source. The
    // return type is spelled out because -1 and the byte count have different types. Text beyond
    // the first buffer is dropped, so the buffer must hold all of it; the tests use 64 bytes for
    // at most 8.
    return [text, done = false](char *buffer, std::size_t size) mutable -> std::ptrdiff_t {
        if (done) {
            errno = EIO;
            return -1;
        }
        done = true;
        const std::size_t n = std::min(size, text.size());
        std::copy_n(text.data(), n, buffer);
        return static_cast<std::ptrdiff_t>(n);
    };
}

TEST(ReadSamples, ReportsReadErrorsOnlyBeforeTheLastNumberNeeded)
{
    for (const auto &[name, reader] : readers()) {
        SCOPED_TRACE(name);
        std::vector<double> re(2), im(2);
        const ReadResult early = reader(failing_after("1 2 3"), re.data(), im.data(), 2, 64);
        EXPECT_EQ(early.status, Status::read_error);
        EXPECT_EQ(early.error, EIO);
        EXPECT_EQ(early.numbersRead, 2);  // "3" might have gone on

        // The blank after 4 completes the last number needed, so the failure that waits behind it
        // must not turn a finished reading into an error.
        const ReadResult late = reader(failing_after("1 2 3 4 "), re.data(), im.data(), 2, 64);
        EXPECT_EQ(late.status, Status::complete);
        EXPECT_EQ(re, (std::vector<double>{1, 3}));
        EXPECT_EQ(im, (std::vector<double>{2, 4}));
    }
}

std::string printf_coefficient(double re, double im)
{
    // snprintf needs one byte more for its terminating NUL. The longest pair is -DBL_MAX twice:
    // sign, 309 digits, point, 15 decimals and newline make 327 bytes a line, 654 in all.
    char text[kCoefficientTextMax + 1];
    const int n = std::snprintf(text, sizeof text, "%.15f\n%.15f\n", re, im);
    return std::string(text, static_cast<std::size_t>(n));
}

std::string formatted(double re, double im)
{
    // No room for a NUL: format_coefficient returns the length, and the string is built from that.
    // The call finishes before the constructor reads the buffer.
    char text[kCoefficientTextMax];
    return std::string(text, format_coefficient(re, im, text));
}

TEST(FormatCoefficient, EqualsPrintfOnEdgeValues)
{
    const double tiny = std::numeric_limits<double>::denorm_min();
    // Many values sit around 5e-16, half a unit of the last printed place: -4e-16 prints as zero
    // but keeps its minus sign, while -5.000000000000001e-16 rounds to a final digit of 1.
    const std::vector<double> values = {
        0.0, -0.0, tiny, -tiny, -1e-20, -4e-16, -5e-16, 5e-16, -5.000000000000001e-16, 1.5e-15,
        2.5e-15, -1e-15, 0.1, -0.1, 1.0 / 3, 3.544907701811032, 123456.789, 1e15, 1e16,
        9007199254740993.0, 1e22, 1e300, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, kInf, -kInf,
        kNaN, -kNaN, 0.5, 1.0000000000000005, 0.0000000000000005, 0.9999999999999995};
    for (const double re : values)
        for (const double im : {0.0, -0.0, -kNaN, re})
            ASSERT_EQ(formatted(re, im), printf_coefficient(re, im)) << re << " " << im;
}

TEST(FormatCoefficient, EqualsPrintfOnRandomValues)
{
    std::mt19937_64 gen(7);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (int i = 0; i < 400000; ++i) {
        double re, im;
        if (i % 4 == 0) {  // any bit pattern: every exponent, subnormals, inf, nan
            const std::uint64_t b = bits(gen);
            std::memcpy(&re, &b, sizeof re);
            im = -re;
        } else {  // the magnitudes coefficients have
            re = std::ldexp(unit(gen), exponent(gen));
            // At most ten units of the fifteenth decimal, so about one value in twenty rounds to
            // zero and both signs of a printed zero occur often.
            im = unit(gen) * 1e-14;
        }
        ASSERT_EQ(formatted(re, im), printf_coefficient(re, im)) << re << " " << im;
    }
}

// Writes bw = 3 in both orders and bw = 100 (more text than one buffer) in
// array order, and compares the file with printf's text for the slots.
TEST(WriteCoefficients, WritesTheSlotsOfEachOrderAsPrintf)
{
    const auto expected = [](const std::vector<double> &re, const std::vector<double> &im,
                             const std::vector<int> &slots) {
        std::string text;
        for (const int s : slots) text += printf_coefficient(re[s], im[s]);
        return text;
    };
    const auto written = [](const std::vector<double> &re, const std::vector<double> &im, int bw,
                            Order order) {
        std::FILE *f = std::tmpfile();
        // EXPECT, not ASSERT, because ASSERT returns without a value and this lambda must return a
        // string.
        EXPECT_TRUE(sphercoef::text::write_coefficients(f, re.data(), im.data(), bw, order));
        // The file began empty, so the position after writing is the length of the text. It must
        // be taken before the rewind, which also is what allows reading after writing on the same
        // stream.
        std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
        std::rewind(f);
        EXPECT_EQ(std::fread(text.data(), 1, text.size(), f), text.size());
        std::fclose(f);
        return text;
    };
    std::vector<double> re3 = reference::random_values(9, 1), im3 = reference::random_values(9, 2);
    // Negative values that print as zero must keep their sign in the written file too.
    re3[4] = -0.0;
    im3[2] = -1e-20;
    // Slots of bw = 3: (l, m) = (0,0) (1,0) (2,0) (1,1) (2,1) (2,2) (2,-2) (1,-1) (2,-1).
    EXPECT_EQ(written(re3, im3, 3, Order::array), expected(re3, im3, {0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Degree order goes l by l with m from 0 to l, which leaves out the slots of negative m: six
    // of the nine are written, and (1,1) in slot 3 comes before (2,0) in slot 2.
    EXPECT_EQ(written(re3, im3, 3, Order::degree), expected(re3, im3, {0, 1, 3, 2, 4, 5}));

    const std::vector<double> re = reference::random_values(10000, 3);
    const std::vector<double> im = reference::random_values(10000, 4);
    std::vector<int> all(10000);
    for (int s = 0; s < 10000; ++s) all[s] = s;
    EXPECT_EQ(written(re, im, 100, Order::array), expected(re, im, all));
}

TEST(WriteCoefficients, ReportsAFailedWrite)
{
    // On Linux this device opens normally and fails each write with ENOSPC. The 10000 pairs make
    // 360000 bytes, 18 a line.
    std::FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    const std::vector<double> re(10000, 1.0), im(10000, 2.0);
    // Cleared so that the ENOSPC checked below must come from the write.
    errno = 0;
    EXPECT_FALSE(sphercoef::text::write_coefficients(full, re.data(), im.data(), 100, Order::array));
    EXPECT_EQ(errno, ENOSPC);
    std::fclose(full);
}

}  // namespace
