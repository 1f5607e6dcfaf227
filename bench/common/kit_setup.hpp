// The kit's arrays, both table sets (cutoff bw) and its plans at one
// bandwidth, made as the command makes the forward ones (and the convolution
// the inverse ones), for the benchmarks.
#ifndef SPHERCOEF_BENCH_KIT_SETUP_HPP
#define SPHERCOEF_BENCH_KIT_SETUP_HPP

#include <cstdlib>
#include <memory>
#include <vector>

#include <fftw3.h>

#include "FST_semi_memo.h"
#include "cospmls.h"
#include "makeweights.h"

namespace bench {

struct PlanDeleter {
    void operator()(fftw_plan p) const { fftw_destroy_plan(p); }
};
using Plan = std::unique_ptr<std::remove_pointer_t<fftw_plan>, PlanDeleter>;

struct FreeDeleter {
    void operator()(double **p) const { std::free(p); }
};
using PointerArray = std::unique_ptr<double *[], FreeDeleter>;

using ForwardTransform = decltype(&FST_semi_memo);
using InverseTransform = decltype(&InvFST_semi_memo);

struct KitSetup {
    int bw, n;
    std::vector<double> gridRe, gridIm, coefRe, coefIm, weights, scratch;
    std::vector<double> forwardBlock, transposedBlock;
    PointerArray forward, transposed;
    Plan dctII, dctIII, fwdGrid, invGrid;

    explicit KitSetup(int bandwidth)
        : bw(bandwidth), n(2 * bandwidth), gridRe(n * n), gridIm(n * n), coefRe(bw * bw),
          coefIm(bw * bw), weights(4 * bw), scratch(8 * bw * bw + 10 * bw),
          forwardBlock(Reduced_SpharmonicTableSize(bw, bw)), transposedBlock(forwardBlock.size())
    {
        forward.reset(SemiNaive_Naive_Pml_Table(bw, bw, forwardBlock.data(), scratch.data()));
        transposed.reset(Transpose_Spharmonic_Pml_Table(forward.get(), bw,
                                                        transposedBlock.data(), nullptr));
        const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
        dctII.reset(fftw_plan_r2r_1d(n, weights.data(), gridRe.data(), FFTW_REDFT10, flags));
        dctIII.reset(fftw_plan_r2r_1d(n, weights.data(), gridRe.data(), FFTW_REDFT01, flags));
        double *s = scratch.data();
        fwdGrid.reset(fwdGridPlan_create(bw, gridRe.data(), gridIm.data(), s, s + n * n, 0));
        invGrid.reset(invGridPlan_create(bw, s + n * n, s, gridIm.data(), gridRe.data(), 0));
        makeweights(bw, weights.data());
    }

    // Complex samples, cutoff bw: (gridRe, gridIm) -> (coefRe, coefIm).
    void analyse(ForwardTransform transform)
    {
        fftw_plan dct = dctII.get(), grid = fwdGrid.get();
        transform(gridRe.data(), gridIm.data(), coefRe.data(), coefIm.data(), bw, forward.get(),
                  scratch.data(), 0, bw, &dct, &grid, weights.data());
    }

    // (coefRe, coefIm) -> (gridRe, gridIm).
    void synthesize(InverseTransform transform)
    {
        fftw_plan dct = dctIII.get(), grid = invGrid.get();
        transform(coefRe.data(), coefIm.data(), gridRe.data(), gridIm.data(), bw,
                  transposed.get(), scratch.data(), 0, bw, &dct, &grid);
    }

    // The fixed grid DFTs of the two transforms on their own.
    void forward_grid_dft()
    {
        fftw_execute_split_dft(fwdGrid.get(), gridRe.data(), gridIm.data(), scratch.data(),
                               scratch.data() + n * n);
    }

    void inverse_grid_dft()
    {
        double *s = scratch.data();
        fftw_execute_split_dft(invGrid.get(), s + n * n, s, gridIm.data(), gridRe.data());
    }

    // Bytes of one cosine-series table set.
    double table_bytes() const { return 8.0 * static_cast<double>(forwardBlock.size()); }
};

}  // namespace bench

#endif
