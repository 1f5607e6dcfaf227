#include "options.hpp"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <string>

#include "kernels/fused_dots.hpp"
#include "support/checks.hpp"
#include "engine/stages.hpp"
#include "support/thread_pool.hpp"

namespace sphercoef::detail {

namespace {

// `automatic` never takes the cosine-series tables: against the step on the
// fly they lose within the first transform (bench_one_shot) and win in
// steady state only from bw 512 on one thread (bench_peers), at the price of
// their set-up and memory; they stay for callers who ask for them.

// The largest bandwidths at which `automatic` takes the table step in its
// sampled form (legendre_sampled.hpp), on one thread and on more: up to
// them it beat the step on the fly in steady state in both directions in
// nearly every run; beyond, its tables (4.0 MB a direction at bw 96, 8.5 MB
// at 128) come from the shared cache or from memory, with the other cores'
// data, and it wins or loses with the machine's load.  The races that set
// them (bench_peers --small, and bench_one_shot for the set-up that the
// sampled tables add) are on the guide's performance page.  Re-measure when
// either step changes.
constexpr int kSampledUpToBwOneThread = 96;
constexpr int kSampledUpToBwManyThreads = 64;

// The largest bandwidth of the sampled tables asked for: their long double
// recurrence holds P_m^m at every ring up to it (legendre_sampled.hpp).
constexpr int kLargestSampledBw = 1400;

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

void check_legendre(const char *where, Legendre legendre, const LegendreNames &names)
{
    if (legendre == Legendre::automatic || legendre == Legendre::tables ||
        legendre == Legendre::on_the_fly || legendre == Legendre::sampled)
        return;
    refuse_legendre(where, static_cast<int>(legendre), names);
}

// Tables of `bytes` fit `budget` (0: the default); std::invalid_argument
// naming memory_budget, the tables (`tables`, e.g. "the tables of bw = 64")
// and the step on the fly by its name in `names` otherwise.
void check_budget(const char *where, std::size_t bytes, std::size_t budget,
                  const std::string &tables, const LegendreNames &names)
{
    const std::size_t allowed = budget_or_default(budget);
    if (bytes > allowed)
        fail(where, "memory_budget of " + std::to_string(allowed) + " bytes" +
                        (budget == 0 ? " (the default, a quarter of the physical memory)" : "") +
                        " is too small for " + tables + " (" + std::to_string(bytes) +
                        " bytes); raise it or take " + names.on_the_fly);
}

// The table step's tables of (bw, cutoff) fit `budget` (0: the default) and
// the int counts of the kit; std::invalid_argument naming memory_budget or
// the table block otherwise.
void check_tables_fit(const char *where, int bw, int cutoff, std::size_t budget,
                      const LegendreNames &names)
{
    check_fits_int(where, bw, table_block_doubles(bw, cutoff), "the table block");
    check_budget(where, table_set_bytes(bw, cutoff), budget,
                 "the tables of bw = " + std::to_string(bw) + ", cutoff = " +
                     std::to_string(cutoff),
                 names);
}

// The sampled tables of bandwidth bw can be made and fit `budget` (0: the
// default); std::invalid_argument naming legendre or memory_budget
// otherwise.
void check_sampled_fit(const char *where, int bw, std::size_t budget, const LegendreNames &names)
{
    if (bw > kLargestSampledBw)
        fail(where, std::string("legendre = ") + names.sampled + " needs bw <= " +
                        std::to_string(kLargestSampledBw) + " (got " + std::to_string(bw) +
                        "); take " + names.on_the_fly);
    check_budget(where, sampled_set_bytes(bw), budget,
                 "the sampled tables of bw = " + std::to_string(bw), names);
}

// The engine's step of `automatic` for bandwidth bw on `threads` threads:
// the sampled tables up to the measured bandwidth, where those of either
// direction fit `budget` (0: the default), the step on the fly otherwise.
LegendreStep automatic_engine_step(int bw, int threads, std::size_t budget)
{
    const bool sampledPays =
        bw <= largest_sampled_bw(threads) && sampled_set_bytes(bw) <= budget_or_default(budget);
    return sampledPays ? LegendreStep::sampled : LegendreStep::on_the_fly;
}

static_assert(kMaxThreads == max_threads);
static_assert(kernels::kMaxFields == fields_at_once);

}  // namespace

// `tables` the cosine-series tables, whatever the bandwidth, as the
// positional constructors have always run them.
LegendreStep engine_step(Legendre legendre)
{
    switch (legendre) {
    case Legendre::tables: return LegendreStep::tables;
    case Legendre::sampled: return LegendreStep::sampled;
    default: return LegendreStep::on_the_fly;
    }
}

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

std::size_t sampled_set_bytes(int bw)
{
    return std::max(SampledTables::bytes(bw, true), SampledTables::bytes(bw, false));
}

int largest_sampled_bw(int threads)
{
    return threads == 1 ? kSampledUpToBwOneThread : kSampledUpToBwManyThreads;
}

Legendre automatic_step(int bw, int threads, std::size_t budget)
{
    return legendre_of(automatic_engine_step(bw, threads, budget));
}

void refuse_legendre(const char *where, int value, const LegendreNames &names)
{
    fail(where, std::string("legendre must be ") + names.automatic + ", " + names.tables + ", " +
                    names.on_the_fly + " or " + names.sampled + " (got " + std::to_string(value) +
                    ")");
}

TransformOptions resolved_options(const char *where, int bw, const TransformOptions &options,
                                  const LegendreNames &names)
{
    check_bandwidth(where, bw);
    check_options_cutoff(where, bw, options.cutoff);
    TransformOptions resolved = options;
    resolved.cutoff = options.cutoff == -1 ? bw : options.cutoff;
    check_transform_arrays(where, bw);
    resolved.threads = resolve_threads(where, options.threads);
    check_legendre(where, options.legendre, names);
    if (options.legendre == Legendre::automatic)
        resolved.legendre =
            legendre_of(automatic_engine_step(bw, resolved.threads, options.memory_budget));
    if (options.legendre == Legendre::tables)
        check_tables_fit(where, bw, resolved.cutoff, options.memory_budget, names);
    if (options.legendre == Legendre::sampled)
        check_sampled_fit(where, bw, options.memory_budget, names);
    return resolved;
}

TransformOptions table_step_options(const char *where, int bw, int cutoff, int threads)
{
    check_bandwidth(where, bw);
    check_cutoff(where, bw, cutoff);
    return {cutoff, threads, Legendre::tables, std::numeric_limits<std::size_t>::max()};
}

Legendre legendre_of(LegendreStep step)
{
    switch (step) {
    case LegendreStep::tables: return Legendre::tables;
    case LegendreStep::sampled: return Legendre::sampled;
    case LegendreStep::on_the_fly: break;
    }
    return Legendre::on_the_fly;
}

}  // namespace sphercoef::detail

namespace sphercoef {

TransformSettings::TransformSettings(int bw, const TransformOptions &options, const char *where,
                                     const LegendreNames &names)
    : bw_(bw), resolved_(detail::resolved_options(where, bw, options, names))
{
}

}  // namespace sphercoef
