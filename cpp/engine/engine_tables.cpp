#include "engine/engine_tables.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "checks.hpp"
#include "cospmls.h"
#include "engine/job_costs.hpp"
#include "kernels/cos_tables.hpp"
#include "pmls.h"

namespace sphercoef::detail {

namespace {

// Orders of one table-generation item: two groups of eight orders of one
// parity, the lanes of the recurrence.
constexpr int kOrdersPerItem = 16;

// The table sets alive in the process, by (bw, cutoff).
class TableCache {
public:
    // The live set of key, or none.
    std::shared_ptr<const EngineTables> find(std::pair<int, int> key)
    {
        const std::lock_guard lock(mutex_);
        prune();
        const auto found = sets_.find(key);
        return found == sets_.end() ? nullptr : found->second.lock();
    }

    // The live set of key if another thread kept one since find(), else
    // `made`, which is kept.
    std::shared_ptr<const EngineTables> keep(std::pair<int, int> key,
                                             std::shared_ptr<const EngineTables> made)
    {
        const std::lock_guard lock(mutex_);
        std::weak_ptr<const EngineTables> &entry = sets_[key];
        if (std::shared_ptr<const EngineTables> kept = entry.lock()) return kept;
        entry = made;
        return made;
    }

private:
    // Drops the entries of freed sets.
    void prune()
    {
        std::erase_if(sets_, [](const auto &entry) { return entry.second.expired(); });
    }

    std::mutex mutex_;
    std::map<std::pair<int, int>, std::weak_ptr<const EngineTables>> sets_;
};

// Never destroyed, so that objects that outlive static destruction (a
// static transform object among them) still find it.
TableCache &table_cache()
{
    static TableCache &cache = *new TableCache;
    return cache;
}

// The bytes of the table block of (bw, cutoff); std::invalid_argument when
// its doubles cannot be counted in the kit's ints.
std::size_t block_bytes(int bw, int cutoff)
{
    const Count doubles = table_block_doubles(bw, cutoff);
    check_fits_int("EngineTables", bw, doubles, "the table block");
    return sizeof(double) * static_cast<std::size_t>(doubles.value());
}

}  // namespace

EngineTables::EngineTables(int bw, int cutoff, ThreadPool &pool)
    : cutoff_(cutoff), bytes_(block_bytes(bw, cutoff)),
      block_(static_cast<std::int64_t>(bytes_ / sizeof(double))),
      tables_(bw)
{
    std::int64_t offset = 0;
    for (int m = 0; m < bw; ++m) {
        tables_[m] = block_.data.get() + offset;
        offset += m < cutoff ? TableSize(m, bw) : std::int64_t{bw - m} * 2 * bw;
    }
    const int cosineItems = (cutoff + kOrdersPerItem - 1) / kOrdersPerItem;
    pool.for_each(cosineItems + bw - cutoff, making_tables(bw, cutoff), [&](int item, int) {
        if (item >= cosineItems) {
            const int m = cutoff + item - cosineItems;
            std::vector<double> scratch(16 * static_cast<std::size_t>(bw));
            PmlTableGen(bw, m, tables_[m], scratch.data());
            return;
        }
        const int begin = item * kOrdersPerItem;
        const int end = std::min(cutoff, begin + kOrdersPerItem);
        kernels::cos_tables_by_recurrence(bw, begin, end, kernels::kExactTableConstants,
                                          tables_.data());
    });
}

std::shared_ptr<const EngineTables> shared_tables(int bw, int cutoff, ThreadPool &pool)
{
    const std::pair key{bw, cutoff};
    TableCache &cache = table_cache();
    if (std::shared_ptr<const EngineTables> live = cache.find(key)) return live;
    // Made outside the lock: objects of other bandwidths are not held up.
    return cache.keep(key, std::make_shared<const EngineTables>(bw, cutoff, pool));
}

}  // namespace sphercoef::detail
