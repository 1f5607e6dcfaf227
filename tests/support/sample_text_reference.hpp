// The plain reading of a sample text, to hold the fast reader to: split the
// whole text at white space (isspace), refuse a token longer than kTokenMax,
// convert each other token with strtod, and take it as a number only when
// strtod consumes all of it.
#ifndef SPHERCOEF_TESTS_SAMPLE_TEXT_REFERENCE_HPP
#define SPHERCOEF_TESTS_SAMPLE_TEXT_REFERENCE_HPP

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sample_text.hpp"

namespace reference {

// strtod of the whole token; false when strtod stops before its end.
inline bool strtod_number(std::string_view token, double &value)
{
    if (token.empty() || std::isspace(static_cast<unsigned char>(token[0]))) return false;
    const std::string text(token);
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

struct PlainRead {
    sphercoef::text::ReadResult result;
    std::vector<double> numbers;  // in file order: re, im, re, im, ...
};

// Reads up to `count` numbers from `text` token by token.
inline PlainRead plain_read(std::string_view text, std::int64_t count)
{
    using Status = sphercoef::text::ReadResult::Status;
    PlainRead read;
    std::int64_t line = 1;
    std::size_t i = 0;
    while (static_cast<std::int64_t>(read.numbers.size()) < count) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            line += text[i++] == '\n';
        if (i == text.size()) {
            read.result.status = Status::too_few;
            break;
        }
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const std::string_view token = text.substr(start, i - start);
        const bool tooLong = token.size() > sphercoef::text::kTokenMax;
        double value = 0;
        if (tooLong || !strtod_number(token, value)) {
            read.result.status = tooLong ? Status::too_long : Status::bad_token;
            read.result.line = line;
            read.result.token = std::string(token.substr(0, sphercoef::text::kTokenShown));
            read.result.tokenLength =
                tooLong ? sphercoef::text::kTokenMax + 1 : token.size();
            break;
        }
        read.numbers.push_back(value);
    }
    read.result.numbersRead = static_cast<std::int64_t>(read.numbers.size());
    return read;
}

// Equal values, NaNs of the same sign counting as equal (their payloads
// never show in the coefficient file).
inline bool same_value(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// "" when the fast reader's result (samples in re and im) matches the plain
// reading, else what differs.
inline std::string read_difference(const sphercoef::text::ReadResult &fast, const double *re,
                                   const double *im, const PlainRead &plain)
{
    const auto &p = plain.result;
    if (fast.status != p.status) return "status differs";
    if (fast.numbersRead != p.numbersRead) return "count differs";
    if (fast.line != p.line || fast.token != p.token || fast.tokenLength != p.tokenLength)
        return "bad-token report differs: line " + std::to_string(fast.line) + " \"" + fast.token +
               "\" against line " + std::to_string(p.line) + " \"" + p.token + "\"";
    for (std::int64_t k = 0; k < fast.numbersRead; ++k) {
        const double v = k % 2 == 0 ? re[k / 2] : im[k / 2];
        if (!same_value(v, plain.numbers[static_cast<std::size_t>(k)]))
            return "number " + std::to_string(k) + " differs";
    }
    return "";
}

}  // namespace reference

#endif
