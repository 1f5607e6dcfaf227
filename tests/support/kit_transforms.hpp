// The kit's forward and inverse transforms called directly, set up from
// scratch as the command and the convolution set them up, on arrays of
// exactly the stated sizes: with the kit's own table sets, or with
// cosine-series tables made by the recurrence (the functions themselves at
// the exact colatitudes, with the kit's P_0^0), which take the kit's
// 15-digit sample angles out of the results.
#ifndef SPHERCOEF_TESTS_KIT_TRANSFORMS_HPP
#define SPHERCOEF_TESTS_KIT_TRANSFORMS_HPP

#include <cstdlib>
#include <string>
#include <vector>

#include <fftw3.h>

#include "FST_semi_memo.h"
#include "cospmls.h"
#include "kernels/cos_tables.hpp"
#include "makeweights.h"
#include "pmls.h"
#include "reference.hpp"

namespace kit {

using Grid = std::vector<double>;

struct Pair {
    std::vector<double> re, im;
};

// The bandwidths and cutoffs the transforms are compared at: even and odd
// bw, every order naive, half, and every order seminaive.
struct Case {
    int bw;
    int cutoff;
};

inline std::vector<Case> cases()
{
    std::vector<Case> all;
    for (int bw : {1, 2, 3, 5, 8, 16, 33})
        for (int cutoff : {0, bw / 2, bw})
            if (all.empty() || all.back().bw != bw || all.back().cutoff != cutoff)
                all.push_back({bw, cutoff});
    return all;
}

inline std::string name(const Case &c)
{
    return "bw " + std::to_string(c.bw) + " cutoff " + std::to_string(c.cutoff);
}

enum class Tables { kit, recurrence };

// A forward table set for (bw, cutoff): its block and its PmlTable.
struct TableSet {
    std::vector<double> block;
    reference::PmlTablePtr table;
};

inline TableSet forward_tables(int bw, int cutoff, Tables tables)
{
    TableSet set{std::vector<double>(Reduced_SpharmonicTableSize(bw, cutoff) +
                                     Reduced_Naive_TableSize(bw, cutoff)),
                 nullptr};
    std::vector<double> scratch(16 * bw);
    if (tables == Tables::kit) {
        set.table.reset(SemiNaive_Naive_Pml_Table(bw, cutoff, set.block.data(), scratch.data()));
        return set;
    }
    set.table.reset(static_cast<double **>(std::malloc(sizeof(double *) * bw)));
    double *next = set.block.data();
    for (int m = 0; m < bw; ++m) {
        set.table[m] = next;
        next += m < cutoff ? TableSize(m, bw) : (bw - m) * 2 * bw;
    }
    sphercoef::kernels::cos_tables_by_recurrence(bw, 0, cutoff,
                                                 sphercoef::kernels::kKitTableConstants,
                                                 set.table.get());
    for (int m = cutoff; m < bw; ++m) PmlTableGen(bw, m, set.table[m], scratch.data());
    return set;
}

// FST_semi_memo of (gridRe, gridIm) with realData and the given tables.
inline Pair forward(int bw, int cutoff, const Grid &gridRe, const Grid &gridIm, int realData,
                    Tables tables = Tables::kit)
{
    const int n = 2 * bw;
    const TableSet set = forward_tables(bw, cutoff, tables);
    std::vector<double> scratch(8 * bw * bw + 7 * bw), weights(4 * bw);
    makeweights(bw, weights.data());
    reference::Plan dct = reference::dct_plan(n, FFTW_REDFT10);
    reference::Plan grid(fwdGridPlan_create(bw, const_cast<double *>(gridRe.data()),
                                            const_cast<double *>(gridIm.data()), scratch.data(),
                                            scratch.data() + n * n, 0));
    fftw_plan dctPlan = dct.get(), gridPlan = grid.get();
    Pair c{std::vector<double>(bw * bw), std::vector<double>(bw * bw)};
    FST_semi_memo(gridRe.data(), gridIm.data(), c.re.data(), c.im.data(), bw, set.table.get(),
                  scratch.data(), realData, cutoff, &dctPlan, &gridPlan, weights.data());
    return c;
}

// InvFST_semi_memo of coef with realData and the transposed form of the given tables.
inline Pair inverse(int bw, int cutoff, const Pair &coef, int realData,
                    Tables tables = Tables::kit)
{
    const int n = 2 * bw;
    const TableSet set = forward_tables(bw, cutoff, tables);
    std::vector<double> transBlock(set.block.size()), tableScratch(16 * bw);
    std::vector<double> scratch(8 * bw * bw + 10 * bw);
    reference::PmlTablePtr transTable(Transpose_SemiNaive_Naive_Pml_Table(
        set.table.get(), bw, cutoff, transBlock.data(), tableScratch.data()));
    Pair g{Grid(n * n), Grid(n * n)};
    reference::Plan dct = reference::dct_plan(n, FFTW_REDFT01);
    reference::Plan grid(invGridPlan_create(bw, scratch.data() + n * n, scratch.data(),
                                            g.im.data(), g.re.data(), 0));
    fftw_plan dctPlan = dct.get(), gridPlan = grid.get();
    InvFST_semi_memo(coef.re.data(), coef.im.data(), g.re.data(), g.im.data(), bw,
                     transTable.get(), scratch.data(), realData, cutoff, &dctPlan, &gridPlan);
    return g;
}

}  // namespace kit

#endif
