// The first stage of the engine's transforms and the last of its inverse
// ones: the DFTs along the rings of the grid, between the samples and the
// Fourier grid.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_LONGITUDE_DFTS_HPP
#define SPHERCOEF_CPP_ENGINE_LONGITUDE_DFTS_HPP

#include <cstdint>
#include <mutex>

#include "engine/layout.hpp"
#include <sphercoef/owners.hpp>

namespace sphercoef::detail {

// The longitude DFTs of both directions on a block of block_rows grid rows,
// each row's spectrum interleaved complex in a workspace of one row more
// than the block's, rows of spectrum_stride(2bw) doubles (the last row a
// spare, the DFTs run out of place); the spectra move to (or come from) the
// columns of the Fourier grid, the block's values at each frequency side by
// side.  A large Fourier grid (forward) or grid of samples (inverse) is
// written in streaming stores, past the caches.
// The Fourier grid holds real parts and, n^2 doubles later, imaginary parts;
// its row r holds frequency r (order r for r < bw, r - 2bw for r > bw) of the
// n = 2bw colatitudes.
class LongitudeDfts {
public:
    // Grid rows of a block: 8, one line of each frequency's column; 32, four
    // lines, for the forward step where it writes the Fourier grid in
    // streaming stores (a grid of 4 MiB or more, bw 256 on).
    static int block_rows(int bw, bool forward);

    // Whether the rows of a block of samples of `form` go through one FFTW
    // plan (at small bw), where they lie on its alignment or are staged
    // there (split rows: interleaved there, through the plan of interleaved
    // rows, so that both complex forms give the same bits); else one row at
    // a time.  The plan may split each DFT differently from the row plan,
    // and so differ from it in the last bits.
    static bool rows_together(int bw, SampleForm form);

    // The step of the forward (forward = true) or backward direction.  Its
    // FFTW plans are made by the first call that needs those of its form
    // (real samples, or complex ones), or by prepare(); the planner's time
    // for each is on the guide's performance page.
    LongitudeDfts(int bw, bool forward);
    LongitudeDfts(const LongitudeDfts &) = delete;
    LongitudeDfts &operator=(const LongitudeDfts &) = delete;

    // Makes the plans of samples of `form` unless they are made; to be
    // called before a job, so that its members do not wait for the planner.
    // Thread-safe.
    void prepare(SampleForm form) const { plans(form != SampleForm::real); }

    // The DFT `out` of one row `in` of 2bw complex values (interleaved, 4bw
    // doubles each); in is left unchanged.
    void transform_row(const double *in, double *out) const;

    // Doubles between two rows of the workspace: 2n and a cache line, so that
    // the lines of one frequency in the rows of a block fall in different
    // sets of the cache.
    static int spectrum_stride(int n) { return 2 * n + 8; }

    // Doubles of the workspace of analyse_block and synthesize_block: a row
    // more than the larger block of bw, and where the rows of a block may go
    // through one plan, 4bw doubles a block row to stage them in.
    static std::int64_t workspace_doubles(int bw);

    // Number of row blocks of the grid.
    int blocks() const noexcept { return (n_ + rows_ - 1) / rows_; }

    // Fourier rows 0..2bw-1 (real samples: 0..bw, the rows above left as
    // they are), columns of block b, from the samples of its rows.
    void analyse_block(int b, SampleGrid<const double> grid, double *fourier,
                       double *workspace) const;
    // The sample rows of block b from the columns of the Fourier grid (real
    // samples: from Fourier rows 0..bw); the Fourier grid is left unchanged.
    void synthesize_block(int b, const double *fourier, SampleGrid<double> grid,
                          double *workspace) const;

    // The same for rows first..first+rows-1 of `grid` (first and rows even,
    // rows at most a block's; where a block's rows go through one plan,
    // those of one block of a whole grid, a whole one or the short last
    // one), their spectra in (or from) the columns at `columns`: frequency r
    // of row first + i at columns[r * stride + i], its imaginary part
    // n * stride doubles later.  A block of a grid: columns = fourier +
    // first, stride n.
    void analyse_rows(int first, int rows, SampleGrid<const double> grid, double *columns,
                      std::int64_t stride, double *workspace) const;
    void synthesize_rows(int first, int rows, const double *columns, std::int64_t stride,
                         SampleGrid<double> grid, double *workspace) const;

private:
    // The plans of real rows or of complex (interleaved) ones: a row, and at
    // small bw the rows of a whole block and of the short last one (2bw no
    // multiple of the block rows), in one plan each.
    struct FormPlans {
        std::once_flag made;
        Plan row;
        Plan whole;
        Plan tail;
    };
    // The plans of complex or real rows, made on the first call.
    const FormPlans &plans(bool complex) const;
    // The plan of the DFTs of all `rows` rows of a block of samples of
    // `form` at once; null where the rows go one at a time.
    fftw_plan block_plan(SampleForm form, int rows) const;
    // Where samples are staged in `workspace` (real and interleaved ones off
    // the plans' alignment, split ones interleaved): after its spare row,
    // block_rows(bw, true) rows of 4bw doubles.
    double *staging(double *workspace) const;
    // The DFTs of sample rows first..first+rows-1 into the workspace rows
    // (synthesize: back) through the block's plan, real and interleaved
    // samples staged where they lie off the plan's alignment, split ones
    // always; false, and nothing done, where there is no plan.
    bool analyse_together(int first, int rows, SampleGrid<const double> grid,
                          double *workspace) const;
    bool synthesize_together(int first, int rows, SampleGrid<double> grid, double *workspace) const;

    int bw_;
    int n_;
    int rows_;  // of a block
    bool forward_;
    mutable FormPlans plans_[2];  // real rows, complex ones; split rows take the complex ones
};

}  // namespace sphercoef::detail

#endif
