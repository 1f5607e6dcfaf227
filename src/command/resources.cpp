#include "resources.hpp"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "FST_semi_memo.h"
#include "cospmls.h"

namespace sphercoef::command {

namespace {

// Address space left free beside every array, in bytes: what FFTW takes for
// the plans of bw and its buffers (about 1.5 kB per unit of bw, 3.5 MB at
// bw 2343), with a margin.
std::size_t fftw_headroom(int bw) { return (std::size_t{2} << 20) + std::size_t{2048} * bw; }

// Whether `bytes` of address space could be mapped now.
bool address_space_free(std::size_t bytes)
{
    void *probe = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) return false;
    munmap(probe, bytes);
    return true;
}

// malloc of `doubles` doubles that leaves FFTW its headroom; nullptr, with
// errno ENOMEM, when either does not fit.
double *allocate(std::int64_t doubles, int bw)
{
    void *array = std::malloc(sizeof(double) * static_cast<std::size_t>(doubles));
    if (array != nullptr && !address_space_free(fftw_headroom(bw))) {
        std::free(array);
        errno = ENOMEM;
        return nullptr;
    }
    return static_cast<double *>(array);
}

}  // namespace

Resources::~Resources()
{
    if (fwdGridPlan) fftw_destroy_plan(fwdGridPlan);
    if (dctIIPlan) fftw_destroy_plan(dctIIPlan);
    std::free(scratch);
    std::free(PmlTable);
    std::free(tableBlock);
    std::free(weights);
    std::free(coefIm);
    std::free(coefRe);
    std::free(gridIm);
    std::free(gridRe);
}

bool allocate_grid(Resources &r, int bw)
{
    const std::int64_t b = bw;
    r.gridRe = allocate(4 * b * b, bw);
    r.gridIm = allocate(4 * b * b, bw);
    return r.gridRe && r.gridIm;
}

bool allocate_work_arrays(Resources &r, int bw)
{
    const std::int64_t b = bw;
    r.coefRe = allocate(b * b, bw);
    r.coefIm = allocate(b * b, bw);
    r.weights = allocate(4 * b, bw);
    r.scratch = allocate(8 * b * b + 7 * b, bw);
    return r.coefRe && r.coefIm && r.weights && r.scratch;
}

void make_plans(Resources &r, int bw, int threads)
{
    // The seminaive analysis runs this plan on scratch sub-arrays of any alignment.
    r.dctIIPlan = fftw_plan_r2r_1d(2 * bw, r.weights, r.gridRe, FFTW_REDFT10,
                                   FFTW_ESTIMATE | FFTW_UNALIGNED);
    r.fwdGridPlan =
        fwdGridPlan_create(bw, r.gridRe, r.gridIm, r.scratch, r.scratch + 4 * bw * bw, 0);
    // The workers' scratch sits at the scratch's alignment, so that their
    // plans are those the serial generator would make on it.
    r.tableBuilder = std::make_unique<sphercoef::detail::TableBuilder>(bw, bw, threads, r.scratch);
}

bool allocate_table_block(Resources &r, int bw)
{
    r.tableBlock = allocate(std::int64_t{Reduced_Naive_TableSize(bw, bw)} +
                                Reduced_SpharmonicTableSize(bw, bw),
                            bw);
    return r.tableBlock != nullptr;
}

bool build_tables(Resources &r, const sphercoef::detail::TableBuilder::OrderDone &orderDone)
{
    r.PmlTable = r.tableBuilder->build(r.tableBlock, orderDone);
    r.tableBuilder.reset();
    return r.PmlTable != nullptr;
}

}  // namespace sphercoef::command
