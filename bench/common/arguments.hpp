// The command line of a benchmark program: its flags and their values, the
// bandwidth list, the words left for the program (or for Google
// Benchmark), and --help, which prints the program's usage.
#ifndef SPHERCOEF_BENCH_COMMON_ARGUMENTS_HPP
#define SPHERCOEF_BENCH_COMMON_ARGUMENTS_HPP

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Bandwidths given on the command line, if any.
using Bandwidths = std::optional<std::vector<int>>;

class Arguments {
public:
    // Prints `usage` and exits with status 0 on -h or --help.
    Arguments(int argc, char **argv, const char *usage)
        : program_(argv[0]), words_(argv + 1, argv + argc)
    {
        for (const std::string &w : words_)
            if (w == "-h" || w == "--help") {
                std::fputs(usage, stdout);
                std::exit(0);
            }
    }

    // Whether `name` is given; takes it off the line.
    bool flag(const std::string &name)
    {
        for (auto w = words_.begin(); w != words_.end(); ++w)
            if (*w == name) {
                words_.erase(w);
                return true;
            }
        return false;
    }

    // The value of "name VALUE" or "name=VALUE", if given; takes both off.
    std::optional<std::string> value(const std::string &name)
    {
        for (auto w = words_.begin(); w != words_.end(); ++w) {
            if (w->rfind(name + "=", 0) == 0) {
                std::string v = w->substr(name.size() + 1);
                words_.erase(w);
                return v;
            }
            if (*w == name) {
                if (w + 1 == words_.end()) fail(name + " needs a value");
                std::string v = *(w + 1);
                words_.erase(w, w + 2);
                return v;
            }
        }
        return std::nullopt;
    }

    // The whole number of `name`, or `fallback`; fails unless it is at
    // least `least`.
    long number(const std::string &name, long fallback, long least = 1)
    {
        const std::optional<std::string> text = value(name);
        return text ? whole_number(*text, name, least) : fallback;
    }

    double real(const std::string &name, double fallback)
    {
        const std::optional<std::string> text = value(name);
        if (!text) return fallback;
        char *end = nullptr;
        const double x = std::strtod(text->c_str(), &end);
        if (end == text->c_str() || *end != '\0' || !(x > 0))
            fail(name + ": not a positive number: " + *text);
        return x;
    }

    // The bandwidths of --bw LIST, if given: LIST is a comma-separated list
    // of bandwidths and ranges FIRST..LAST (FIRST, 2 FIRST, 4 FIRST, ... up
    // to LAST), e.g. "16..512", "80,96,112", "64..1024,2048".
    Bandwidths bandwidths()
    {
        const std::optional<std::string> list = value("--bw");
        if (!list) return std::nullopt;
        std::vector<int> all;
        std::size_t start = 0;
        while (start <= list->size()) {
            const std::size_t comma = std::min(list->find(',', start), list->size());
            const std::string item = list->substr(start, comma - start);
            const std::size_t dots = item.find("..");
            if (dots == std::string::npos) {
                all.push_back(static_cast<int>(whole_number(item, "--bw", 1)));
            } else {
                const long first = whole_number(item.substr(0, dots), "--bw", 1);
                const long last = whole_number(item.substr(dots + 2), "--bw", first);
                for (long bw = first; bw <= last; bw *= 2) all.push_back(static_cast<int>(bw));
            }
            start = comma + 1;
        }
        return all;
    }

    // The bandwidths of --bw, or `fallback`.
    std::vector<int> bandwidths(std::vector<int> fallback)
    {
        return bandwidths().value_or(std::move(fallback));
    }

    // The words not taken, in order.
    const std::vector<std::string> &rest() const { return words_; }

    // Fails unless every word was taken.
    void expect_no_more() const
    {
        if (!words_.empty()) fail("unknown argument: " + words_.front());
    }

    // The program's name and the words not taken, as main's argc and argv
    // (for Google Benchmark, whose flags pass through).
    std::vector<char *> argv_of_rest()
    {
        std::vector<char *> argv{program_};
        for (std::string &w : words_) argv.push_back(w.data());
        argv.push_back(nullptr);
        return argv;
    }

    // Prints "program: message" and a pointer to --help; exits with status 2.
    [[noreturn]] void fail(const std::string &message) const
    {
        std::fprintf(stderr, "%s: %s (see %s --help)\n", program_, message.c_str(), program_);
        std::exit(2);
    }

private:
    long whole_number(const std::string &text, const std::string &name, long least) const
    {
        char *end = nullptr;
        const long n = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || n < least || n > (1L << 30))
            fail(name + ": not a whole number of at least " + std::to_string(least) + ": \"" +
                 text + "\"");
        return n;
    }

    char *program_;
    std::vector<std::string> words_;
};

}  // namespace bench

#endif
