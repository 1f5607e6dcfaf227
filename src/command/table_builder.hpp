// The forward table set of SemiNaive_Naive_Pml_Table built on several
// threads: every order's table at its own offset in the same block, to the
// same bits, each worker with its own scratch array and DCT plan.  For the
// command; internal, not installed.
#ifndef SPHERCOEF_TABLE_BUILDER_HPP
#define SPHERCOEF_TABLE_BUILDER_HPP

#include <cstdlib>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include <fftw3.h>

namespace sphercoef::detail {

class TableBuilder {
public:
    // Makes everything a build needs but the pointer array: a scratch array
    // (9bw doubles for cutoff = bw, else 16bw) and a DCT plan per worker,
    // for `threads` workers (0: one per core; never more than bw; fewer
    // where memory runs short).  Each
    // scratch array sits at the address of `scratchLike` modulo 64 bytes (at
    // malloc's own when it is null), so that the plans are those that
    // SemiNaive_Naive_Pml_Table makes on that scratch.  Plans are made here
    // and destroyed by the destructor, on the calling thread.
    // Throws std::invalid_argument for bw < 1, cutoff outside 0..bw or
    // threads < 0, std::bad_alloc when an array or a plan cannot be made.
    TableBuilder(int bw, int cutoff, int threads = 0, const double *scratchLike = nullptr);

    // Called with m once the table of order m is complete, on the worker
    // that made it: from several threads at once.
    using OrderDone = std::function<void(int m)>;

    // Fills tableBlock (Reduced_SpharmonicTableSize(bw, cutoff) +
    // Reduced_Naive_TableSize(bw, cutoff) doubles) as
    // SemiNaive_Naive_Pml_Table(bw, cutoff, tableBlock, scratch) does and
    // returns the same PmlTable (bw+1 entries, malloc'd, freed by the caller
    // with free); nullptr, with the block untouched, when malloc fails.  Runs
    // the workers on threads of their own (small stacks, small_threads.hpp)
    // and the calling one; a thread that cannot be started leaves its share
    // to the others.  orderDone, when set, hears of every order as it is
    // done.
    double **build(double *tableBlock, const OrderDone &orderDone = {});

    // The number of workers.
    int workers() const { return static_cast<int>(workers_.size()); }

private:
    struct Free {
        void operator()(double *p) const noexcept { std::free(p); }
    };
    struct DestroyPlan {
        void operator()(fftw_plan p) const noexcept { fftw_destroy_plan(p); }
    };
    struct Worker {
        std::unique_ptr<double, Free> allocation;
        double *scratch;
        std::unique_ptr<std::remove_pointer_t<fftw_plan>, DestroyPlan> plan;  // null for cutoff 0
    };

    // The table of order m into its place, with worker w's scratch and plan.
    void generate(int m, double *table, const Worker &w) const;

    int bw_;
    int cutoff_;
    std::vector<Worker> workers_;
};

}  // namespace sphercoef::detail

#endif
