/*
 * Works out how many doubles the arrays for a bandwidth and cutoff take, and refuses through fail
 * whatever an int cannot count. check_transform_sizes runs the single checks in order; the span
 * checks expect a bw that has passed it and compare lengths only.
 */
#include "checks.hpp"

#include <climits>
#include <stdexcept>

#include "cospmls.h"

namespace sphercoef::detail {

void fail(const char *where, const std::string &what)
{
    throw std::invalid_argument(std::string(where) + ": " + what);
}

void check_bandwidth(const char *where, int bw)
{
    if (bw < 1) fail(where, "bw must be at least 1 (got " + std::to_string(bw) + ")");
}

void check_cutoff(const char *where, int bw, int cutoff)
{
    if (cutoff < 0 || cutoff > bw)
        fail(where, "cutoff must lie in 0..bw = 0.." + std::to_string(bw) + " (got " +
                        std::to_string(cutoff) + ")");
}

void check_fits_int(const char *where, int bw, std::int64_t size, const char *what)
{
    if (size > INT_MAX)
        fail(where, "bw = " + std::to_string(bw) + " is too large: " + what + " of " +
                        std::to_string(size) + " doubles exceeds the int range of the kit");
}

void check_span_size(const char *where, const char *name, std::size_t size, int expected,
                     const char *formula)
{
    if (size != static_cast<std::size_t>(expected))
        fail(where, std::string(name) + " has " + std::to_string(size) + " values, expected " +
                        formula + " = " + std::to_string(expected));
}

void check_grid_span(const char *where, const char *name, std::size_t size, int bw)
{
    // The narrowing needs a bw that passed check_transform_sizes: the grid's 4bw^2 is less than
    // the scratch checked there.
    check_span_size(where, name, size, static_cast<int>(grid_doubles(bw)), "(2bw)^2");
}

void check_coefficient_span(const char *where, const char *name, std::size_t size, int bw)
{
    check_span_size(where, name, size, bw * bw, "bw^2");
}

std::int64_t grid_doubles(int bw)
{
    const std::int64_t n = 2 * std::int64_t{bw};
    return n * n;
}

std::int64_t table_block_doubles(int bw, int cutoff)
{
    // Each TableSize(m, bw) is below bw^2 and fits an int wherever the grid does.
    std::int64_t cosine = 0;
    for (int m = 0; m < cutoff; ++m) cosine += TableSize(m, bw);
    const std::int64_t sampledOrders = bw - cutoff;
    // Closed form of the sum of 2bw(bw - m) over the orders m = cutoff..bw-1. For bw = 8 and
    // cutoff = 5: 16 * (3 + 2 + 1) = 96 = 8 * 3 * 4.
    return cosine + std::int64_t{bw} * sampledOrders * (sampledOrders + 1);
}

std::int64_t transform_scratch_doubles(int bw)
{
    const std::int64_t b = bw;
    return 8 * b * b + 10 * b;
}

void check_transform_sizes(const char *where, int bw, int cutoff)
{
    check_bandwidth(where, bw);
    check_cutoff(where, bw, cutoff);
    // Must precede the table block: it refuses bw from 16384, where 8bw^2 alone is 2^31, and so
    // bounds the loop and products of table_block_doubles.
    check_fits_int(where, bw, transform_scratch_doubles(bw), "the scratch");
    check_fits_int(where, bw, table_block_doubles(bw, cutoff), "the table block");
}

}  // namespace sphercoef::detail
