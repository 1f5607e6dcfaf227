// The engine behind ForwardTransform and InverseTransform: the transforms of
// the kit's grid and coefficient layout with plans, tables and threads of its
// own.  Longitude DFTs run row by row on interleaved complex (real-to-complex
// for real samples) into a Fourier grid written by cache-blocked transposes;
// the Legendre step of each order runs its cosine transforms two vectors at a
// time through one complex DFT and then the kit's fused dot products
// (kernels/fused_dots.hpp) below the cutoff, the kit's naive sums from it
// on.  Orders below the cutoff read cosine-series tables of the functions
// themselves (kernels/cos_tables.hpp) with P_0^0 the nearest double to
// 1/sqrt(2), and the synthesis' sines use the nearest double to pi, so the
// engine carries none of the kit's 15-digit constants except in the sampled
// tables of the naive orders.
//
// Threads: a pool of `threads` threads (the caller's among them) takes rows
// in the DFT steps and orders in the Legendre steps, both steps of a
// transform on one team sized by their estimated costs (thread_pool.hpp);
// every row and every order is computed by the same code whichever thread
// takes it, so results do not depend on the thread count.  Plans are made in the constructor,
// under the planner's lock (make_fftw_planner_thread_safe).
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_HPP
#define SPHERCOEF_CPP_ENGINE_HPP

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "owners.hpp"
#include "thread_pool.hpp"

namespace sphercoef::detail {

// An array of doubles, not initialized, aligned to 64 bytes; an array of
// 2 MiB or more is aligned to 2 MiB and asked to live on huge pages (fewer
// page faults when it is first written, fewer TLB misses when it is streamed).
struct RawArray {
    struct Free {
        void operator()(double *p) const noexcept { std::free(p); }
    };
    std::unique_ptr<double[], Free> data;

    RawArray() = default;
    // n >= 1 doubles; std::bad_alloc when memory runs out.
    explicit RawArray(std::int64_t n);
};

// The tables of an engine for (bw, cutoff): orders below the cutoff have the
// cosine-series table of the functions themselves, made by the recurrence
// with kExactTableConstants, in forward form or transposed; the others the
// kit's sampled table (PmlTableGen).  Orders are made on the pool's threads.
class EngineTables {
public:
    EngineTables(int bw, int cutoff, bool transposed, ThreadPool &pool);

    int cutoff() const noexcept { return cutoff_; }
    // The table of order m, 0 <= m < bw.
    const double *table(int m) const noexcept { return tables_[m]; }

private:
    int cutoff_;
    RawArray block_;
    std::vector<double *> tables_;
};

// How the samples of a grid lie in memory.
enum class SampleForm {
    real,         // (2bw)^2 real samples in `re`
    split,        // real parts in `re`, imaginary parts in `im`, (2bw)^2 each
    interleaved,  // 2 (2bw)^2 doubles in `re`, real and imaginary parts alternating
};

// The samples of a grid that the engine reads (T = const double) or writes
// (T = double).
template <class T>
struct SampleGrid {
    SampleForm form;
    T *re;
    T *im = nullptr;  // split form only

    bool complex() const noexcept { return form != SampleForm::real; }
};

// The longitude DFTs of both directions on a block of at most kRows grid
// rows, each row interleaved complex in a workspace of (kRows + 1) x 4bw
// doubles (the last row a spare, the DFTs run out of place).
// The Fourier grid holds real parts and, n^2 doubles later, imaginary parts;
// its row r holds frequency r (order r for r < bw, r - 2bw for r > bw) of the
// n = 2bw colatitudes.
class LongitudeDfts {
public:
    static constexpr int kRows = 8;

    // Plans for the forward (forward = true) or backward direction.
    LongitudeDfts(int bw, bool forward);

    // The DFT `out` of one row `in` of 2bw complex values (interleaved, 4bw
    // doubles each); in is left unchanged.
    void transform_row(const double *in, double *out) const;

    // Number of row blocks of the grid.
    int blocks() const noexcept { return (n_ + kRows - 1) / kRows; }

    // Fourier rows 0..2bw-1 (real samples: 0..bw-1), columns of block b, from
    // the samples of its rows.
    void analyse_block(int b, SampleGrid<const double> grid, double *fourier,
                       double *workspace) const;
    // The sample rows of block b from the columns of the Fourier grid (real
    // samples: from Fourier rows 0..bw).
    void synthesize_block(int b, const double *fourier, SampleGrid<double> grid,
                          double *workspace) const;

private:
    int bw_;
    int n_;
    Plan complex_;
    Plan real_;
};

// The cosine transforms of the Legendre steps, DCT-II (FFTW's REDFT10) and
// DCT-III (REDFT01) of length 2bw, two real vectors at a time through one
// complex DFT of length 2bw of the direction of `dfts` (forward for the
// DCT-II), on the vectors reordered (even entries ascending, odd ones
// descending), with twiddle factors exp(-+i pi k/(4bw)) rounded from long
// double.
class PairCosineTransforms {
public:
    PairCosineTransforms(int bw, const LongitudeDfts &dfts);

    // The cosine coefficients D_0..D_{bw-1} of the seminaive analysis of two
    // rows (2bw values each) weighted by `weights` (2bw): DCT-II, D_0 times
    // P_0^0 (the nearest double to 1/sqrt(2)), all times sign[v]/sqrt(4bw),
    // into even[v][i] = D_{2i} and odd[v][i] = D_{2i+1}.  Workspace: 8bw.
    void analyse_pair(double *const rows[2], const double *weights, const double sign[2],
                      double *const even[2], double *const odd[2], double *workspace) const;
    // The rows (2bw values each) of two cosine series given by the first
    // `filled` (<= bw) coefficients in[v] of the seminaive synthesis: in[v][0]
    // over sqrt(2bw) and in[v][i] times 1/(2 sqrt(bw)), then DCT-III.
    // Workspace: 8bw.
    void synthesize_pair(const double *const in[2], int filled, double *const rows[2],
                         double *workspace) const;

private:
    int bw_;
    const LongitudeDfts &dfts_;
    RawArray twiddles_;  // cos(pi k/(4bw)) for k < 2bw, then the sines
};

// The forward transform: coefficients in the kit's layout from samples on
// the grid, the same results as FST_semi_memo with the same cutoff, to
// floating-point error.
class ForwardEngine {
public:
    ForwardEngine(int bw, int cutoff, int threads);

    int bandwidth() const noexcept { return bw_; }
    int cutoff() const noexcept { return tables_.cutoff(); }
    int threads() const noexcept { return pool_.size(); }

    // Complex samples gridRe + i gridIm ((2bw)^2 each) to coefRe, coefIm
    // (bw^2 each).
    void transform(const double *gridRe, const double *gridIm, double *coefRe, double *coefIm);
    // Real samples grid ((2bw)^2); the negative orders by symmetry.
    void transform_real(const double *grid, double *coefRe, double *coefIm);
    // Complex samples grid, interleaved (2 (2bw)^2 doubles), to coefRe, coefIm.
    void transform_interleaved(const double *grid, double *coefRe, double *coefIm);

private:
    void analyse(SampleGrid<const double> grid, double *coefRe, double *coefIm);
    void analyse_order(int m, bool bothSigns, double *coefRe, double *coefIm, double *workspace);

    int bw_;
    LongitudeDfts dfts_;  // first: FFTW aborts when an allocation of its planner fails
    ThreadPool pool_;
    EngineTables tables_;
    PairCosineTransforms cosines_;
    RawArray weights_;  // 4bw: the quadrature weights times the Fourier scale
    RawArray fourier_;               // 2 (2bw)^2
    std::vector<Buffer> workspace_;  // one per thread
};

// The inverse transform: samples on the grid from coefficients in the kit's
// layout, the same results as InvFST_semi_memo with the same cutoff, to
// floating-point error.
class InverseEngine {
public:
    InverseEngine(int bw, int cutoff, int threads);

    int bandwidth() const noexcept { return bw_; }
    int cutoff() const noexcept { return tables_.cutoff(); }
    int threads() const noexcept { return pool_.size(); }

    // Complex samples gridRe, gridIm ((2bw)^2 each) from coefRe, coefIm (bw^2 each).
    void transform(const double *coefRe, const double *coefIm, double *gridRe, double *gridIm);
    // The samples grid ((2bw)^2) of a real function from the coefficients of
    // orders m >= 0 (the imaginary parts of order 0 are not read).
    void transform_real(const double *coefRe, const double *coefIm, double *grid);
    // Complex samples grid, interleaved (2 (2bw)^2 doubles), from coefRe, coefIm.
    void transform_interleaved(const double *coefRe, const double *coefIm, double *grid);

private:
    void synthesize(const double *coefRe, const double *coefIm, SampleGrid<double> grid);
    void synthesize_order(int m, bool bothSigns, const double *coefRe, const double *coefIm,
                          double *workspace);

    int bw_;
    LongitudeDfts dfts_;  // first: FFTW aborts when an allocation of its planner fails
    ThreadPool pool_;
    EngineTables tables_;
    PairCosineTransforms cosines_;
    RawArray sines_;  // 2bw: sin(theta_j)
    RawArray fourier_;               // 2 (2bw)^2; row bw stays zero
    std::vector<Buffer> workspace_;  // one per thread
};

}  // namespace sphercoef::detail

#endif
