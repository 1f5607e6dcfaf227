/// @file
/// Owners of what the kit's transforms read: FFTW plans, table sets,
/// quadrature weights and scratch arrays.  Each releases what it holds in its
/// destructor; all are movable and not copyable.  A moved-from owner holds
/// nothing and may only be destroyed or assigned to.
///
/// Thread safety: FFTW's planner is not thread-safe, and the kit plans inside
/// CosPmlTableGen and Conv2Sphere_semi_memo as well.  Before it makes its
/// first plan or table set, the C++ interface calls
/// `fftw_make_planner_thread_safe()` once for the process (from
/// libfftw3_threads), which puts one lock around every planner call and plan
/// destruction, those of the kit and of the caller included.  Distinct
/// objects may then be made, used and destroyed on different threads at once.
#ifndef SPHERCOEF_OWNERS_HPP
#define SPHERCOEF_OWNERS_HPP

#include <memory>
#include <span>

#include <fftw3.h>

namespace sphercoef {

/// Makes FFTW's planner thread-safe for the whole process, once
/// (fftw_make_planner_thread_safe()); later calls do nothing.  Every owner
/// below that plans calls it first; call it yourself before planning with
/// FFTW on other threads while sphercoef objects are being made.
void make_fftw_planner_thread_safe();

/// An array of doubles from fftw_malloc (SIMD-aligned), zero when made.
class Buffer {
public:
    /// An empty buffer.
    Buffer() noexcept = default;
    /// n >= 0 doubles, all zero.  Throws std::bad_alloc when memory runs out.
    explicit Buffer(int n);
    /// Takes the other's array; the other is left empty.
    Buffer(Buffer &&other) noexcept;
    /// Releases this array and takes the other's; the other is left empty.
    Buffer &operator=(Buffer &&other) noexcept;
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    ~Buffer() = default;

    /// The first double; null when empty.
    double *data() noexcept { return data_.get(); }
    /// The first double, read only; null when empty.
    const double *data() const noexcept { return data_.get(); }
    /// Number of doubles.
    int size() const noexcept { return size_; }
    /// The whole array.
    std::span<double> values() noexcept { return {data_.get(), static_cast<std::size_t>(size_)}; }
    /// The whole array, read only.
    std::span<const double> values() const noexcept
    {
        return {data_.get(), static_cast<std::size_t>(size_)};
    }

private:
    struct Free {
        void operator()(double *p) const noexcept { fftw_free(p); }
    };
    std::unique_ptr<double[], Free> data_;
    int size_ = 0;
};

/// An FFTW plan, destroyed with fftw_destroy_plan.  The factories make the
/// plans of the shapes the kit's transforms execute, with FFTW_ESTIMATE and
/// FFTW_UNALIGNED, so that they run on any arrays of those shapes.  FFTW
/// aborts the process when an allocation of its planner fails; the
/// factories (and TableSet::forward, whose generator plans) first check that
/// a margin of memory is free, so that a shortfall throws std::bad_alloc.
class Plan {
public:
    /// No plan.
    Plan() noexcept = default;
    /// Takes ownership of plan; throws std::runtime_error when it is null
    /// (FFTW could not make it).
    explicit Plan(fftw_plan plan);
    /// Takes the other's plan; the other is left without one.
    Plan(Plan &&other) noexcept;
    /// Destroys this plan and takes the other's; the other is left without one.
    Plan &operator=(Plan &&other) noexcept;
    Plan(const Plan &) = delete;
    Plan &operator=(const Plan &) = delete;
    ~Plan();

    /// DCT-II (FFTW_REDFT10) of length 2bw, the seminaive analysis' dctIIPlan.
    /// Throws std::invalid_argument when bw < 1 or 2bw exceeds an int,
    /// std::bad_alloc when memory runs out.
    static Plan dct_ii(int bw);
    /// DCT-III (FFTW_REDFT01) of length 2bw, the seminaive synthesis'
    /// dctIIIPlan.  Throws as dct_ii.
    static Plan dct_iii(int bw);
    /// The forward transform's fwdGridPlan (fwdGridPlan_create): the DFT of
    /// each row of a 2bw x 2bw grid, output transposed.  Throws
    /// std::invalid_argument when bw < 1 or (2bw)^2 exceeds an int,
    /// std::bad_alloc when memory runs out.
    static Plan forward_grid(int bw);
    /// The inverse transform's invGridPlan (invGridPlan_create), made for the
    /// separation of real and imaginary parts that InvFST_semi_memo uses.
    /// Throws as forward_grid.
    static Plan inverse_grid(int bw);

    /// The plan; null when there is none.
    fftw_plan get() const noexcept { return plan_; }
    /// The address of the plan handle, as the kit's functions take it.
    fftw_plan *handle() noexcept { return &plan_; }

private:
    fftw_plan plan_ = nullptr;
};

/// The 4bw quadrature weights of makeweights: w_j for the 2bw colatitudes,
/// then w_j sin(theta_j).
class Weights {
public:
    /// Computes the weights.  Throws std::invalid_argument when bw < 1 or 4bw
    /// exceeds an int, std::bad_alloc when memory runs out.
    explicit Weights(int bw);

    /// The bandwidth bw.
    int bandwidth() const noexcept { return bw_; }
    /// The first weight.
    const double *data() const noexcept { return values_.data(); }
    /// All 4bw weights.
    std::span<const double> values() const noexcept { return values_.values(); }

private:
    int bw_;
    Buffer values_;
};

/// A table set: one tableBlock and the PmlTable of per-order pointers into
/// it.  Below the cutoff an order has a cosine-series table (forward form for
/// the analyses, transposed form for the syntheses), from the cutoff on a
/// sampled table.  A set serves only transforms with its bw and cutoff.
class TableSet {
public:
    /// The forward set for (bw, cutoff), as SemiNaive_Naive_Pml_Table builds
    /// it; it serves FST_semi_memo (and FZT_semi_memo when cutoff >= 1).
    /// Throws std::invalid_argument unless bw >= 1, 0 <= cutoff <= bw and the
    /// block and transform sizes fit an int; std::bad_alloc when memory runs
    /// out.
    static TableSet forward(int bw, int cutoff);
    /// The transposed set derived from a forward set, as
    /// Transpose_SemiNaive_Naive_Pml_Table builds it, for InvFST_semi_memo
    /// with the same bw and cutoff.  Throws std::invalid_argument when
    /// `forward` is itself transposed or empty, std::bad_alloc when memory
    /// runs out.
    static TableSet transposed(const TableSet &forward);

    /// Takes the other's tables; the other is left empty.
    TableSet(TableSet &&other) noexcept = default;
    /// Releases these tables and takes the other's.
    TableSet &operator=(TableSet &&other) noexcept = default;
    TableSet(const TableSet &) = delete;
    TableSet &operator=(const TableSet &) = delete;
    ~TableSet() = default;

    /// The bandwidth bw.
    int bandwidth() const noexcept { return bw_; }
    /// The cutoff the set was built for.
    int cutoff() const noexcept { return cutoff_; }
    /// Whether the cosine-series tables are in transposed form.
    bool is_transposed() const noexcept { return transposed_; }
    /// The PmlTable: entry m (0 <= m < bw) points at the table of order m.
    /// The kit's transforms only read through it.  Null when empty.
    double **table() const noexcept { return table_.get(); }
    /// The whole tableBlock.
    std::span<const double> block() const noexcept { return block_.values(); }

private:
    struct Free {
        void operator()(double **p) const noexcept;
    };
    using PointerArray = std::unique_ptr<double *[], Free>;

    TableSet(int bw, int cutoff, bool transposed, Buffer block, PointerArray table) noexcept;

    int bw_;
    int cutoff_;
    bool transposed_;
    Buffer block_;
    PointerArray table_;
};

}  // namespace sphercoef

#endif
