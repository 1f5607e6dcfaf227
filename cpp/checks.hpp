// Argument checks of the C++ interface and the sizes, formed in 64 bits, of
// everything its objects allocate.  Every check throws std::invalid_argument
// with a message that starts with the caller's name (`where`) and names the
// argument.  Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_CHECKS_HPP
#define SPHERCOEF_CPP_CHECKS_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace sphercoef::detail {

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
void check_fits_int(const char *where, int bw, std::int64_t size, const char *what);

// A span argument `name` holds exactly `expected` values; `formula` says how
// that count follows from bw (e.g. "(2bw)^2").
void check_span_size(const char *where, const char *name, std::size_t size, int expected,
                     const char *formula);

// A span `name` of one sample grid array for bandwidth bw: (2bw)^2 values.
void check_grid_span(const char *where, const char *name, std::size_t size, int bw);

// A span `name` of one coefficient array for bandwidth bw: bw^2 values.
void check_coefficient_span(const char *where, const char *name, std::size_t size, int bw);

// Doubles of one sample grid array, (2bw)^2.
std::int64_t grid_doubles(int bw);

// Doubles of the table block of a table set for (bw, cutoff): the
// cosine-series tables of orders below cutoff and the sampled tables of the
// others.  For bw whose transform scratch fits an int (checked first by
// check_transform_sizes).
std::int64_t table_block_doubles(int bw, int cutoff);

// Scratch of the inverse transform, 8bw^2 + 10bw: the largest any transform
// of bandwidth bw needs (the forward one needs 8bw^2 + 7bw).
std::int64_t transform_scratch_doubles(int bw);

// Checks bw, cutoff and that every array of a transform object for
// (bw, cutoff) -- grids, scratch, table block -- can be counted in an int.
void check_transform_sizes(const char *where, int bw, int cutoff);

}  // namespace sphercoef::detail

#endif
