#include <sphercoef/owners.hpp>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "FST_semi_memo.h"
#include "support/checks.hpp"
#include "cospmls.h"
#include "makeweights.h"

namespace sphercoef {

void make_fftw_planner_thread_safe()
{
    static std::once_flag once;
    std::call_once(once, [] { fftw_make_planner_thread_safe(); });
}

namespace {

// n doubles from fftw_malloc, uninitialized; n >= 1.
double *allocate(int n)
{
    auto *p = static_cast<double *>(fftw_malloc(sizeof(double) * static_cast<std::size_t>(n)));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// Arrays that a plan is made on and never executed on: FFTW_ESTIMATE leaves
// them untouched, so they are not initialized (and their pages not touched).
struct PlanningArrays {
    struct Free {
        void operator()(double *p) const noexcept { fftw_free(p); }
    };
    std::unique_ptr<double[], Free> in;
    std::unique_ptr<double[], Free> out;

    explicit PlanningArrays(int n) : in(allocate(n)), out(allocate(n)) {}
};

// 2bw, after checking bw on behalf of `where`.
int dct_length(const char *where, int bw)
{
    detail::check_bandwidth(where, bw);
    const detail::Count n = detail::Count(2) * bw;
    detail::check_fits_int(where, bw, n, "the DCT length");
    return n.as_int();
}

Plan make_dct(const char *where, int bw, fftw_r2r_kind kind)
{
    const int n = dct_length(where, bw);
    make_fftw_planner_thread_safe();
    PlanningArrays arrays(n);
    detail::check_planner_headroom();
    return Plan(fftw_plan_r2r_1d(n, arrays.in.get(), arrays.out.get(), kind,
                                 FFTW_ESTIMATE | FFTW_UNALIGNED));
}

// (2bw)^2, after checking bw on behalf of `where`.
int grid_doubles(const char *where, int bw)
{
    detail::check_bandwidth(where, bw);
    const detail::Count n = detail::grid_doubles(bw);
    // Both parts of a grid sit in one planning array.
    detail::check_fits_int(where, bw, detail::Count(2) * n, "a split grid");
    return n.as_int();
}

}  // namespace

Buffer::Buffer(int n) : size_(n)
{
    if (n < 0) detail::fail("Buffer", "n must not be negative (got " + std::to_string(n) + ")");
    if (n == 0) return;
    data_.reset(allocate(n));
    std::fill_n(data_.get(), n, 0.0);
}

Buffer::Buffer(Buffer &&other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0))
{
}

Buffer &Buffer::operator=(Buffer &&other) noexcept
{
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

Plan::Plan(fftw_plan plan) : plan_(plan)
{
    if (plan_ == nullptr) throw std::runtime_error("Plan: FFTW could not make the plan");
}

Plan::Plan(Plan &&other) noexcept : plan_(std::exchange(other.plan_, nullptr)) {}

Plan &Plan::operator=(Plan &&other) noexcept
{
    if (this != &other) {
        if (plan_ != nullptr) fftw_destroy_plan(plan_);
        plan_ = std::exchange(other.plan_, nullptr);
    }
    return *this;
}

Plan::~Plan()
{
    if (plan_ != nullptr) fftw_destroy_plan(plan_);
}

Plan Plan::dct_ii(int bw) { return make_dct("Plan::dct_ii", bw, FFTW_REDFT10); }

Plan Plan::dct_iii(int bw) { return make_dct("Plan::dct_iii", bw, FFTW_REDFT01); }

namespace {

// A grid plan from `create` (fwdGridPlan_create or invGridPlan_create), made
// on planning arrays whose real and imaginary parts lie (2bw)^2 apart, the
// imaginary ones first when `imaginaryFirst` (as InvFST_semi_memo executes it).
Plan grid_plan(const char *where, int bw,
               fftw_plan (*create)(int, double *, double *, double *, double *, unsigned),
               bool imaginaryFirst)
{
    const int n = grid_doubles(where, bw);
    make_fftw_planner_thread_safe();
    PlanningArrays arrays(2 * n);
    double *in = arrays.in.get();
    double *out = arrays.out.get();
    const int re = imaginaryFirst ? n : 0;
    const int im = n - re;
    detail::check_planner_headroom();
    return Plan(create(bw, in + re, in + im, out + re, out + im, FFTW_UNALIGNED));
}

}  // namespace

Plan Plan::forward_grid(int bw)
{
    return grid_plan("Plan::forward_grid", bw, fwdGridPlan_create, false);
}

Plan Plan::inverse_grid(int bw)
{
    return grid_plan("Plan::inverse_grid", bw, invGridPlan_create, true);
}

Weights::Weights(int bw) : bw_(bw)
{
    detail::check_bandwidth("Weights", bw);
    const detail::Count n = detail::Count(4) * bw;
    detail::check_fits_int("Weights", bw, n, "the weights");
    values_ = Buffer(n.as_int());
    makeweights(bw, values_.data());
}

void TableSet::Free::operator()(double **p) const noexcept { std::free(p); }

TableSet::TableSet(int bw, int cutoff, bool transposed, Buffer block, PointerArray table) noexcept
    : bw_(bw), cutoff_(cutoff), transposed_(transposed), block_(std::move(block)),
      table_(std::move(table))
{
}

namespace {

// The generators' scratch: 9bw doubles when every order is cosine-series,
// 16bw when some order is sampled.  For (bw, cutoff) that
// check_transform_sizes has let pass, as are those below.
Buffer generator_scratch(int bw, int cutoff)
{
    return Buffer((detail::Count(cutoff == bw ? 9 : 16) * bw).as_int());
}

// The block of a table set for (bw, cutoff), the size the kit computes
// (Reduced_SpharmonicTableSize + Reduced_Naive_TableSize).
Buffer table_block(int bw, int cutoff)
{
    return Buffer(detail::table_block_doubles(bw, cutoff).as_int());
}

}  // namespace

TableSet TableSet::forward(int bw, int cutoff)
{
    detail::check_transform_sizes("TableSet::forward", bw, cutoff);
    make_fftw_planner_thread_safe();  // CosPmlTableGen plans its DCTs
    Buffer block = table_block(bw, cutoff);
    Buffer scratch = generator_scratch(bw, cutoff);
    detail::check_planner_headroom();  // the generator plans its DCTs
    PointerArray table(SemiNaive_Naive_Pml_Table(bw, cutoff, block.data(), scratch.data()));
    if (!table) throw std::bad_alloc();
    return TableSet(bw, cutoff, false, std::move(block), std::move(table));
}

TableSet TableSet::transposed(const TableSet &forward)
{
    if (!forward.table_ || forward.transposed_)
        detail::fail("TableSet::transposed", "forward must be a forward table set");
    const int bw = forward.bw_;
    const int cutoff = forward.cutoff_;
    make_fftw_planner_thread_safe();
    Buffer block = table_block(bw, cutoff);
    Buffer scratch = generator_scratch(bw, cutoff);
    PointerArray table(Transpose_SemiNaive_Naive_Pml_Table(forward.table_.get(), bw, cutoff,
                                                           block.data(), scratch.data()));
    if (!table) throw std::bad_alloc();
    return TableSet(bw, cutoff, true, std::move(block), std::move(table));
}

}  // namespace sphercoef
