// The table set of the Legendre step from tables, one per (bw, cutoff) in
// the process: made by the first object that needs it, on that object's
// threads, shared by every forward and inverse object of the same bw and
// cutoff that lives at the same time, freed when the last of them goes.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_ENGINE_TABLES_HPP
#define SPHERCOEF_CPP_ENGINE_ENGINE_TABLES_HPP

#include <cstddef>
#include <memory>
#include <vector>

#include "support/raw_array.hpp"
#include "support/thread_pool.hpp"

namespace sphercoef::detail {

// The tables of an engine for (bw, cutoff): orders below the cutoff have the
// cosine-series table of the functions themselves in forward form (one row
// per degree), made by the recurrence with kExactTableConstants; the others
// the kit's sampled table (PmlTableGen).  Each order is written only by the
// pool thread that makes it, into memory that nothing touched before (first
// touch on that thread, no zeroing).  A set may hold the tables of some
// orders only (those of one rank of a distributed transform).
class EngineTables {
public:
    // The tables of every order.
    EngineTables(int bw, int cutoff, ThreadPool &pool);
    // The tables of `orders` (distinct, 0 <= m < bw); table(m) is null for
    // the others.
    EngineTables(int bw, int cutoff, const std::vector<int> &orders, ThreadPool &pool);

    int bandwidth() const noexcept { return static_cast<int>(tables_.size()); }
    int cutoff() const noexcept { return cutoff_; }
    // The table of order m, 0 <= m < bw (null for an order the set does not
    // hold).
    const double *table(int m) const noexcept { return tables_[m]; }
    // The bytes of the table block.
    std::size_t bytes() const noexcept { return bytes_; }

private:
    int cutoff_;
    std::size_t bytes_;
    RawArray block_;
    std::vector<double *> tables_;
};

// The table set of (bw, cutoff): the one another object holds now, or a new
// one made on the pool's threads.  Thread-safe; two threads that ask for a
// new set at once may each make one (the first kept is then shared from the
// next call on), and no set outlives its last owner.
std::shared_ptr<const EngineTables> shared_tables(int bw, int cutoff, ThreadPool &pool);

// The same for the tables of `orders` alone (distinct, 0 <= m < bw), or of
// every order when `orders` is null; sets of other orders are not shared.
std::shared_ptr<const EngineTables> shared_tables(int bw, int cutoff, const std::vector<int> *orders,
                                                  ThreadPool &pool);

}  // namespace sphercoef::detail

#endif
