// The arrays and plans of one run of the sphercoef command, and the memory
// they take.  Part of the command, not of the kit.
#ifndef SPHERCOEF_COMMAND_RESOURCES_HPP
#define SPHERCOEF_COMMAND_RESOURCES_HPP

#include <memory>

#include <fftw3.h>

#include "table_builder.hpp"

namespace sphercoef::command {

// The arrays and plans of one run; released on destruction, plans first.
// Every array leaves FFTW a headroom of address space: FFTW, which plans
// the transforms, runs the table generator's plans and takes buffers while it
// executes, ends the process when one of its allocations fails, so an array
// is refused unless that headroom remains beside it.
struct Resources {
    double *gridRe = nullptr;      // (2bw)^2
    double *gridIm = nullptr;      // (2bw)^2
    double *coefRe = nullptr;      // bw^2, layout of kordindex
    double *coefIm = nullptr;      // bw^2
    double *weights = nullptr;     // 4bw
    double *tableBlock = nullptr;  // the cosine-series tables of all orders
    double *scratch = nullptr;     // 8bw^2 + 7bw
    double **PmlTable = nullptr;   // bw entries into tableBlock
    fftw_plan dctIIPlan = nullptr;
    fftw_plan fwdGridPlan = nullptr;
    // The workers' scratch and plans of the table generation.
    std::unique_ptr<sphercoef::detail::TableBuilder> tableBuilder;

    Resources() = default;
    Resources(const Resources &) = delete;
    Resources &operator=(const Resources &) = delete;
    ~Resources();
};

// The sample grid, gridRe and gridIm; false, with errno set, when it does not fit.
bool allocate_grid(Resources &r, int bw);

// The arrays of the transform besides the grid and the tables: coefRe,
// coefIm, weights, scratch; false, with errno set, when they do not fit.
bool allocate_work_arrays(Resources &r, int bw);

// Both plans of the transform, made on the arrays they will run on
// (allocated before), and the table builder of `threads` workers with
// their plans; std::bad_alloc when the builder cannot be made.
void make_plans(Resources &r, int bw, int threads);

// The table block; false, with errno set, when it does not fit.
bool allocate_table_block(Resources &r, int bw);

// The tables of every order into the table block (cutoff bw), the same to
// the bit as SemiNaive_Naive_Pml_Table with scratch as its workspace, made
// by the table builder's workers, which tell orderDone (when set) of each
// order done; false when the pointer array cannot be allocated.
bool build_tables(Resources &r, const sphercoef::detail::TableBuilder::OrderDone &orderDone);

}  // namespace sphercoef::command

#endif
