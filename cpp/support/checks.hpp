// Argument checks of the C++ interface and the sizes, formed with checked
// 64-bit arithmetic, of everything its objects allocate.  Every check throws
// std::invalid_argument with a message that starts with the caller's name
// (`where`) and names the argument.  Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_SUPPORT_CHECKS_HPP
#define SPHERCOEF_CPP_SUPPORT_CHECKS_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace sphercoef::detail {

// A count of doubles formed with checked arithmetic: a sum or a product past
// the 64-bit range gives Count::overflow(), and so does any sum or product
// with an overflowed count, which every size check refuses.  Counts are not
// negative.
class Count {
public:
    constexpr Count(std::int64_t n) noexcept : n_(n) {}
    static constexpr Count overflow() noexcept { return Count(kOverflow); }

    constexpr bool overflowed() const noexcept { return n_ == kOverflow; }
    constexpr std::int64_t value() const noexcept { return n_; }
    // The count as an int, for a count that check_fits_int has let pass.
    constexpr int as_int() const noexcept { return static_cast<int>(n_); }

    friend constexpr Count operator+(Count a, Count b) noexcept
    {
        std::int64_t sum = 0;
        if (a.overflowed() || b.overflowed() || __builtin_add_overflow(a.n_, b.n_, &sum))
            return overflow();
        return Count(sum);
    }
    friend constexpr Count operator*(Count a, Count b) noexcept
    {
        std::int64_t product = 0;
        if (a.overflowed() || b.overflowed() || __builtin_mul_overflow(a.n_, b.n_, &product))
            return overflow();
        return Count(product);
    }

private:
    static constexpr std::int64_t kOverflow = std::numeric_limits<std::int64_t>::max();
    std::int64_t n_;
};

// Throws std::invalid_argument("<where>: <what>").
[[noreturn]] void fail(const char *where, const std::string &what);

// The state of a transform object, or std::logic_error when the object has
// been moved from.
template <class State>
State &checked_state(const std::unique_ptr<State> &state, const char *where)
{
    if (!state) throw std::logic_error(std::string(where) + ": the object has been moved from");
    return *state;
}

// bw >= 1.
void check_bandwidth(const char *where, int bw);

// 0 <= cutoff <= bw.
void check_cutoff(const char *where, int bw, int cutoff);

// size (a count of doubles that the object of bandwidth bw forms, described
// by `what`) fits the int counts of the kit.
void check_fits_int(const char *where, int bw, Count size, const char *what);

// A span argument `name` holds exactly `expected` values; `formula` says how
// that count follows from bw (e.g. "(2bw)^2").
void check_span_size(const char *where, const char *name, std::size_t size, int expected,
                     const char *formula);

// The array arguments of one call, named as in its signature, refused when
// the bytes of one it writes meet those of another argument: an output
// against every input and every other output (inputs may share bytes).
// Exactly equal arrays overlap; adjacent ones, and empty ones, do not.  E.g.
//   DisjointArrays(where).span("gridRe", gridRe).span("coefRe", coefRe);
class DisjointArrays {
public:
    explicit DisjointArrays(const char *where) noexcept : where_(where) {}

    // The `bytes` bytes from `data` of the argument `name`, read by the
    // call (input) or written (output).  Throws std::invalid_argument
    // "<where>: <earlier> and <name> overlap" when they meet those of an
    // argument named before, either of the two written.
    DisjointArrays &input(const char *name, const void *data, std::size_t bytes)
    {
        return take(name, data, bytes, false);
    }
    DisjointArrays &output(const char *name, const void *data, std::size_t bytes)
    {
        return take(name, data, bytes, true);
    }
    // A span argument: an input when its values are const, an output
    // otherwise.
    template <class T>
    DisjointArrays &span(const char *name, std::span<T> values)
    {
        return take(name, values.data(), values.size_bytes(), !std::is_const_v<T>);
    }

private:
    struct Range {
        const char *name;
        std::uintptr_t first;
        std::size_t bytes;
        bool written;
    };

    DisjointArrays &take(const char *name, const void *data, std::size_t bytes, bool written);

    // The most array arguments that a call of the interface takes.
    static constexpr std::size_t kMostArrays = 4;
    const char *where_;
    std::array<Range, kMostArrays> ranges_{};
    std::size_t count_ = 0;
};

// A span `name` of one sample grid array for bandwidth bw: (2bw)^2 values.
void check_grid_span(const char *where, const char *name, std::size_t size, int bw);

// A span `name` of one coefficient array for bandwidth bw: bw^2 values.
void check_coefficient_span(const char *where, const char *name, std::size_t size, int bw);

// Doubles of one sample grid array, (2bw)^2.
Count grid_doubles(int bw);

// Doubles of one coefficient array, bw^2.
Count coefficient_doubles(int bw);

// Doubles of the cosine-series table of order m for bandwidth bw,
// TableSize(m, bw); 0 <= m < bw.
Count cosine_table_doubles(int m, int bw);

// Doubles of the table block of a table set for (bw, cutoff): the
// cosine-series tables of orders below cutoff and the sampled tables of the
// others.  O(cutoff) operations: check_transform_sizes checks the scratch,
// which bounds bw, first.
Count table_block_doubles(int bw, int cutoff);

// Scratch of the inverse transform, 8bw^2 + 10bw: the largest any transform
// of bandwidth bw needs (the forward one needs 8bw^2 + 7bw).
Count transform_scratch_doubles(int bw);

// The coefficient arrays of a convolution: signal and product, bw^2 real and
// bw^2 imaginary parts each, and 2bw zonal values; 4bw^2 + 2bw.
Count convolution_coefficient_doubles(int bw);

// Throws std::bad_alloc unless a margin of memory for FFTW's planner (2 MiB)
// can be allocated now.  The planner aborts the process when one of its own
// allocations fails (its first plan alone takes some 300 KB), so every plan
// is made right after this check: the margin, released at once, is there
// for the planner.
void check_planner_headroom();

// Checks that the grids and scratch of a transform object of bandwidth bw
// can be counted in an int: all its arrays but the table block.
void check_transform_arrays(const char *where, int bw);

// Checks bw, cutoff and that every array of a transform object for
// (bw, cutoff) -- grids, scratch, table block -- can be counted in an int.
// Takes microseconds for any bw.
void check_transform_sizes(const char *where, int bw, int cutoff);

// Checks bw and that every array of a convolution of bandwidth bw -- those
// of its transforms (cutoff bw) and its coefficient arrays -- can be
// counted in an int.
void check_convolution_sizes(const char *where, int bw);

// Checks bw and that every array of a zonal transform of bandwidth bw can
// be counted in an int: grids and the table of order 0 (its scratch, 9bw
// doubles, fits wherever a grid does).
void check_zonal_sizes(const char *where, int bw);

}  // namespace sphercoef::detail

#endif
