/*
 * Refuses bad arguments and sizes before the library allocates or computes with them. The size
 * formulas build each number of doubles as a Count, whose overflow sticks, and check_fits_int
 * turns one beyond the int range into an exception. The composite checks at the end run these
 * pieces in a fixed order, since the later formulas rely on what the earlier checks have
 * established. Overlaps between arrays are found separately, by comparing each new argument's byte
 * range with those recorded before it.
 */
#include "support/checks.hpp"

#include <climits>
#include <new>
#include <stdexcept>

#include <fftw3.h>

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

void check_fits_int(const char *where, int bw, Count size, const char *what)
{
    // An overflowed Count holds the largest 64-bit value, so it fails this comparison too and
    // needs no test of its own.
    if (size.value() <= INT_MAX) return;
    const std::string count =
        size.overflowed() ? "2^63 or more" : std::to_string(size.value());
    fail(where, "bw = " + std::to_string(bw) + " is too large: " + what + " of " + count +
                    " doubles exceeds the int range of the kit");
}

void check_span_size(const char *where, const char *name, std::size_t size, int expected,
                     const char *formula)
{
    if (size != static_cast<std::size_t>(expected))
        fail(where, std::string(name) + " has " + std::to_string(size) + " values, expected " +
                        formula + " = " + std::to_string(expected));
}

DisjointArrays &DisjointArrays::take(const char *name, const void *data, std::size_t bytes,
                                     bool written)
{
    // A logic_error, because the number of arguments is fixed by the calling code, not by its
    // user; it also keeps the write to ranges_ below in bounds.
    if (count_ == kMostArrays)
        throw std::logic_error(std::string(where_) + ": more array arguments than " +
                               std::to_string(kMostArrays) + " to check for overlaps");
    const Range range{name, reinterpret_cast<std::uintptr_t>(data), bytes, written};
    for (std::size_t i = 0; i < count_ && bytes > 0; ++i) {
        const Range &earlier = ranges_[i];
        // Half-open ranges with strict comparisons: bytes 0..31 and a range starting at 32 do not
        // meet, as 32 < 32 is false.
        const bool meet = earlier.first < range.first + range.bytes &&
                          range.first < earlier.first + earlier.bytes;
        if (meet && (earlier.written || written))
            fail(where_, std::string(earlier.name) + " and " + name + " overlap");
    }
    ranges_[count_++] = range;
    return *this;
}

void check_grid_span(const char *where, const char *name, std::size_t size, int bw)
{
    // as_int narrows without a test, so bw must already have passed a size check.
    check_span_size(where, name, size, grid_doubles(bw).as_int(), "(2bw)^2");
}

void check_coefficient_span(const char *where, const char *name, std::size_t size, int bw)
{
    check_span_size(where, name, size, coefficient_doubles(bw).as_int(), "bw^2");
}

Count grid_doubles(int bw)
{
    const Count n = Count(2) * bw;
    return n * n;
}

Count coefficient_doubles(int bw) { return Count(bw) * bw; }

Count cosine_table_doubles(int m, int bw)
{
    // Row l = m + k (k < n = bw - m) holds (l - p)/2 + 1 = (m - p)/2 + 1 + k/2
    // values, p = m mod 2; the k/2 add up to (n - 1)^2 / 4, rounded down.
    const std::int64_t n = bw - m;
    // For bw = 4, m = 1: n = 3 gives 3 * 1 + 4 / 4 = 4, the sum of rows of 1, 1 and 2 values.
    return Count(n) * ((m - m % 2) / 2 + 1) + (n - 1) * (n - 1) / 4;
}

Count table_block_doubles(int bw, int cutoff)
{
    Count cosine = 0;
    for (int m = 0; m < cutoff; ++m) cosine = cosine + cosine_table_doubles(m, bw);
    // Order m >= cutoff samples bw - m degrees at 2bw points.
    const std::int64_t sampledOrders = bw - cutoff;
    // With s sampled orders the degrees add up to s(s + 1)/2, times 2bw points. For bw = 4, cutoff
    // = 2 that is 3 * 8 = 24 = 4 * 2 * 3.
    return cosine + Count(bw) * sampledOrders * (sampledOrders + 1);
}

Count transform_scratch_doubles(int bw) { return Count(8) * bw * bw + Count(10) * bw; }

Count convolution_coefficient_doubles(int bw) { return Count(4) * bw * bw + Count(2) * bw; }

void check_planner_headroom()
{
    constexpr std::size_t kMargin = std::size_t{2} << 20;
    void *margin = fftw_malloc(kMargin);
    if (margin == nullptr) throw std::bad_alloc();
    fftw_free(margin);
}

void check_transform_arrays(const char *where, int bw)
{
    check_fits_int(where, bw, transform_scratch_doubles(bw), "the scratch");
}

void check_transform_sizes(const char *where, int bw, int cutoff)
{
    check_bandwidth(where, bw);
    check_cutoff(where, bw, cutoff);
    // Before the table block, whose size takes a loop over the orders: the scratch limit stops bw
    // at 16383 and so bounds that loop.
    check_transform_arrays(where, bw);
    check_fits_int(where, bw, table_block_doubles(bw, cutoff), "the table block");
}

void check_convolution_sizes(const char *where, int bw)
{
    check_transform_sizes(where, bw, bw);
    check_fits_int(where, bw, convolution_coefficient_doubles(bw), "the coefficient arrays");
}

void check_zonal_sizes(const char *where, int bw)
{
    check_bandwidth(where, bw);
    // No scratch of 8bw^2 is counted here, so bw may reach 23170, where 4bw^2 still fits an int.
    check_fits_int(where, bw, grid_doubles(bw), "a sample grid");
    check_fits_int(where, bw, cosine_table_doubles(0, bw), "the table of order 0");
}

}  // namespace sphercoef::detail
