#include "engine/engine_tables.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <numeric>
#include <tuple>
#include <utility>

#include "support/checks.hpp"
#include "cospmls.h"
#include "engine/job_costs.hpp"
#include "kernels/cos_tables.hpp"
#include "pmls.h"

namespace sphercoef::detail {

namespace {

// Orders of one table-generation item: two groups of eight orders of one
// parity, the lanes of the recurrence.
constexpr int kOrdersPerItem = 16;

// What tells table sets apart: bw, cutoff and the orders held.
using TableKey = std::tuple<int, int, std::vector<int>>;

// Orders 0..bw-1.
std::vector<int> every_order(int bw)
{
    std::vector<int> orders(static_cast<std::size_t>(bw));
    std::iota(orders.begin(), orders.end(), 0);
    return orders;
}

// The doubles of the table of order m: a cosine-series table below the
// cutoff, a sampled one from it on.
std::int64_t order_table_doubles(int bw, int cutoff, int m)
{
    return m < cutoff ? TableSize(m, bw) : std::int64_t{bw - m} * 2 * bw;
}

// The table sets alive in the process, by (bw, cutoff, orders held).
class TableCache {
public:
    // The live set of key, or none.
    std::shared_ptr<const EngineTables> find(const TableKey &key)
    {
        const std::lock_guard lock(mutex_);
        prune();
        const auto found = sets_.find(key);
        return found == sets_.end() ? nullptr : found->second.lock();
    }

    // The live set of key if another thread kept one since find(), else
    // `made`, which is kept.
    std::shared_ptr<const EngineTables> keep(const TableKey &key,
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
    std::map<TableKey, std::weak_ptr<const EngineTables>> sets_;
};

// Never destroyed, so that objects that outlive static destruction (a
// static transform object among them) still find it.
TableCache &table_cache()
{
    static TableCache &cache = *new TableCache;
    return cache;
}

// The bytes of the tables of `orders` of (bw, cutoff); std::invalid_argument
// when the doubles of the whole set cannot be counted in the kit's ints.
std::size_t block_bytes(int bw, int cutoff, const std::vector<int> &orders)
{
    check_fits_int("EngineTables", bw, table_block_doubles(bw, cutoff), "the table block");
    std::int64_t doubles = 0;
    for (int m : orders) doubles += order_table_doubles(bw, cutoff, m);
    return sizeof(double) * static_cast<std::size_t>(doubles);
}

}  // namespace

EngineTables::EngineTables(int bw, int cutoff, ThreadPool &pool)
    : EngineTables(bw, cutoff, every_order(bw), pool)
{
}

EngineTables::EngineTables(int bw, int cutoff, const std::vector<int> &orders, ThreadPool &pool)
    : cutoff_(cutoff), bytes_(block_bytes(bw, cutoff, orders)),
      block_(static_cast<std::int64_t>(bytes_ / sizeof(double)), pool.size()),
      tables_(bw, nullptr)
{
    std::vector<int> cosine, sampled;
    std::int64_t offset = 0;
    for (int m : orders) {
        tables_[m] = block_.data.get() + offset;
        offset += order_table_doubles(bw, cutoff, m);
        (m < cutoff ? cosine : sampled).push_back(m);
    }
    const int cosineCount = static_cast<int>(cosine.size());
    const int cosineItems = (cosineCount + kOrdersPerItem - 1) / kOrdersPerItem;
    const int items = cosineItems + static_cast<int>(sampled.size());
    pool.for_each(items, making_tables(bw, cutoff), [&](int item, int) {
        if (item >= cosineItems) {
            const int m = sampled[static_cast<std::size_t>(item - cosineItems)];
            std::vector<double> scratch(16 * static_cast<std::size_t>(bw));
            PmlTableGen(bw, m, tables_[m], scratch.data());
            return;
        }
        const int begin = item * kOrdersPerItem;
        const int count = std::min(cosineCount - begin, kOrdersPerItem);
        kernels::cos_tables_of_orders(bw, cosine.data() + begin, count,
                                      kernels::kExactTableConstants, tables_.data());
    });
}

std::shared_ptr<const EngineTables> shared_tables(int bw, int cutoff, ThreadPool &pool)
{
    return shared_tables(bw, cutoff, nullptr, pool);
}

std::shared_ptr<const EngineTables> shared_tables(int bw, int cutoff, const std::vector<int> *orders,
                                                  ThreadPool &pool)
{
    const TableKey key{bw, cutoff, orders == nullptr ? every_order(bw) : *orders};
    TableCache &cache = table_cache();
    if (std::shared_ptr<const EngineTables> live = cache.find(key)) return live;
    // Made outside the lock: objects of other bandwidths are not held up.
    return cache.keep(key, std::make_shared<const EngineTables>(bw, cutoff, std::get<2>(key), pool));
}

}  // namespace sphercoef::detail
