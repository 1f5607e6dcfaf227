#include "table_builder.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "cospmls_detail.hpp"
#include "pmls.h"
#include "small_threads.hpp"

namespace sphercoef::detail {

namespace {

constexpr std::uintptr_t kAlignmentPeriod = 64;  // bytes; FFTW's codelets look at less

// The worker count for a request of `threads` (0: one per core) at bw.
int worker_count(int bw, int threads)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned wanted = threads == 0 ? cores : static_cast<unsigned>(threads);
    return static_cast<int>(std::min(wanted, static_cast<unsigned>(bw)));
}

// Where in an allocation at `base` an array that should sit at the address
// of `like` modulo kAlignmentPeriod begins, in doubles from base.
std::size_t offset_like(const double *base, const double *like)
{
    if (like == nullptr) return 0;
    const auto gap = (reinterpret_cast<std::uintptr_t>(like) - reinterpret_cast<std::uintptr_t>(base)) %
                     kAlignmentPeriod;
    return gap / sizeof(double);
}

// FFTW aborts the process when one of its allocations fails: a plan is made,
// and the workers that run plans are started, only where this much more can
// be had (more than a plan of any accepted bw and its buffers take).
constexpr std::size_t kPlannerMargin = std::size_t{2} << 20;

bool planner_has_room()
{
    void *margin = fftw_malloc(kPlannerMargin);
    if (margin == nullptr) return false;
    fftw_free(margin);
    return true;
}

}  // namespace

TableBuilder::TableBuilder(int bw, int cutoff, int threads, const double *scratchLike)
    : bw_(bw), cutoff_(cutoff)
{
    if (bw < 1)
        throw std::invalid_argument("TableBuilder: bw must be at least 1 (got " + std::to_string(bw) + ")");
    if (cutoff < 0 || cutoff > bw)
        throw std::invalid_argument("TableBuilder: cutoff must be from 0 to bw = " + std::to_string(bw) +
                                    " (got " + std::to_string(cutoff) + ")");
    if (threads < 0)
        throw std::invalid_argument("TableBuilder: threads must not be negative (got " +
                                    std::to_string(threads) + ")");
    const std::size_t doubles = static_cast<std::size_t>(cutoff == bw ? 9 : 16) * bw;
    const int count = worker_count(bw, threads);
    workers_.reserve(count);
    // Where memory runs short, fewer workers: the first is needed.
    for (int i = 0; i < count; ++i) {
        Worker w;
        w.allocation.reset(static_cast<double *>(std::malloc(sizeof(double) * doubles + kAlignmentPeriod)));
        const bool planned = w.allocation != nullptr && (cutoff == 0 || planner_has_room());
        if (!planned && i == 0) throw std::bad_alloc();
        if (!planned) break;
        w.scratch = w.allocation.get() + offset_like(w.allocation.get(), scratchLike);
        if (cutoff > 0) {
            w.plan.reset(cos_table_plan(bw, w.scratch));
            if (w.plan == nullptr) throw std::bad_alloc();
        }
        workers_.push_back(std::move(w));
    }
}

void TableBuilder::generate(int m, double *table, const Worker &w) const
{
    if (m < cutoff_)
        cos_table_on_plan(bw_, m, table, w.scratch, w.plan.get());
    else
        PmlTableGen(bw_, m, table, w.scratch);
}

double **TableBuilder::build(double *tableBlock, const OrderDone &orderDone)
{
    double **table = table_pointers(bw_, cutoff_, bw_ + 1, tableBlock);
    if (table == nullptr) return nullptr;
    // Orders are taken in increasing m, the costly ones first.
    std::atomic<int> next{0};
    run_parts(parts_with_room(workers_.size(), kPlannerMargin), [&](std::size_t w) {
        for (int m; (m = next.fetch_add(1, std::memory_order_relaxed)) < bw_;) {
            generate(m, table[m], workers_[w]);
            if (orderDone) orderDone(m);
        }
    });
    return table;
}

}  // namespace sphercoef::detail
