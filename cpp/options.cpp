#include "options.hpp"

#include <unistd.h>

#include <climits>
#include <limits>
#include <string>

#include "checks.hpp"
#include "engine/thread_pool.hpp"

namespace sphercoef::detail {

namespace {

// The bandwidths from which `automatic` takes the on-the-fly step, on one
// thread and on more: below them the tables' set-up pays for itself within
// the first transform (made + one transform is no slower with the tables
// than on the fly), from them on it does not.  Set them to the first bw at
// which one_shot's on-the-fly column is below its tables column, for one
// thread and for eight; INT_MAX takes the tables wherever they fit the
// budget.  The table step as one_shot measured it (fresh processes, medians
// of 5, one forward; 15-core AMD EPYC guest at load 3 to 12), libsharp from
// nothing beside it:
//   bw, threads      64,1  128,1  256,1  512,1    1024,1   2048,1  512,8  1024,8
//   tables, ms       1.7   4.8    20-25  140-185  1.2-1.9k 10.8k   36-45  190-230
//   libsharp, ms     0.6   2.4    10-14  59-64    295-300  1.7k    16     58-64
//   peak RSS, MB     7     12     37     214      1518     11515   215    1521
// (libsharp's peak: 5, 6, 11, 28, 96, 357 MB); in steady state a forward
// with the tables takes 0.17, 0.8, 6, 31-46 and 200-470 ms at bw 64 ... 1024
// on one thread (bench_cpp_transforms).
constexpr int kOnTheFlyFromBwOneThread = INT_MAX;
constexpr int kOnTheFlyFromBwManyThreads = INT_MAX;

// The part of the physical memory that the default budget allows the tables.
constexpr std::size_t kDefaultBudgetShare = 4;

std::size_t budget_or_default(std::size_t budget)
{
    return budget == 0 ? default_memory_budget() : budget;
}

void check_options_cutoff(const char *where, int bw, int cutoff)
{
    if (cutoff == -1) return;
    if (cutoff < 0 || cutoff > bw)
        fail(where, "cutoff must be -1 (for bw) or lie in 0..bw = 0.." + std::to_string(bw) +
                        " (got " + std::to_string(cutoff) + ")");
}

void check_legendre(const char *where, Legendre legendre)
{
    if (legendre == Legendre::automatic || legendre == Legendre::tables ||
        legendre == Legendre::on_the_fly)
        return;
    fail(where, "legendre must be Legendre::automatic, Legendre::tables or "
                "Legendre::on_the_fly (got " +
                    std::to_string(static_cast<int>(legendre)) + ")");
}

// The table step's tables of (bw, cutoff) fit `budget` (0: the default) and
// the int counts of the kit; std::invalid_argument naming memory_budget or
// the table block otherwise.
void check_tables_fit(const char *where, int bw, int cutoff, std::size_t budget)
{
    check_fits_int(where, bw, table_block_doubles(bw, cutoff), "the table block");
    const std::size_t bytes = table_set_bytes(bw, cutoff);
    const std::size_t allowed = budget_or_default(budget);
    if (bytes > allowed)
        fail(where, "memory_budget of " + std::to_string(allowed) + " bytes" +
                        (budget == 0 ? " (the default, a quarter of the physical memory)" : "") +
                        " is too small for the tables of bw = " + std::to_string(bw) +
                        ", cutoff = " + std::to_string(cutoff) + " (" + std::to_string(bytes) +
                        " bytes); raise it or take Legendre::on_the_fly");
}

LegendreStep engine_step(Legendre legendre)
{
    return legendre == Legendre::tables ? LegendreStep::tables : LegendreStep::on_the_fly;
}

}  // namespace

std::size_t default_memory_budget()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::size_t{1} << 30;
    return static_cast<std::size_t>(pages) / kDefaultBudgetShare *
           static_cast<std::size_t>(pageSize);
}

std::size_t table_set_bytes(int bw, int cutoff)
{
    const Count doubles = table_block_doubles(bw, cutoff);
    if (doubles.value() > INT_MAX) return std::numeric_limits<std::size_t>::max();
    return sizeof(double) * static_cast<std::size_t>(doubles.value());
}

Legendre automatic_step(int bw, int cutoff, int threads, std::size_t budget)
{
    const int onTheFlyFrom = threads == 1 ? kOnTheFlyFromBwOneThread : kOnTheFlyFromBwManyThreads;
    const bool tablesPay = bw < onTheFlyFrom;
    const std::size_t bytes = table_set_bytes(bw, cutoff);
    const bool tablesFit =
        bytes != std::numeric_limits<std::size_t>::max() && bytes <= budget_or_default(budget);
    return tablesPay && tablesFit ? Legendre::tables : Legendre::on_the_fly;
}

EngineSettings engine_settings(const char *where, int bw, const TransformOptions &options)
{
    check_bandwidth(where, bw);
    check_options_cutoff(where, bw, options.cutoff);
    const int cutoff = options.cutoff == -1 ? bw : options.cutoff;
    check_transform_arrays(where, bw);
    const int threads = resolve_threads(where, options.threads);
    check_legendre(where, options.legendre);
    const Legendre legendre =
        options.legendre == Legendre::automatic
            ? automatic_step(bw, cutoff, threads, options.memory_budget)
            : options.legendre;
    if (legendre == Legendre::tables) check_tables_fit(where, bw, cutoff, options.memory_budget);
    return {cutoff, threads, engine_step(legendre)};
}

TransformOptions table_step_options(const char *where, int bw, int cutoff, int threads)
{
    check_bandwidth(where, bw);
    check_cutoff(where, bw, cutoff);
    return {cutoff, threads, Legendre::tables, std::numeric_limits<std::size_t>::max()};
}

Legendre legendre_of(LegendreStep step)
{
    return step == LegendreStep::tables ? Legendre::tables : Legendre::on_the_fly;
}

}  // namespace sphercoef::detail
