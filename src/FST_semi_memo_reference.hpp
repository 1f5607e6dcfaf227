// The straightforward path of the forward and inverse spherical transforms:
// every Fourier row analysed or synthesized on its own by the per-order
// functions (SemiNaiveReduced, InvSemiNaiveReduced, Naive_AnalysisX,
// Naive_SynthesizeX).  FST_semi_memo and InvFST_semi_memo compute the same
// with the fused kernels of kernels/legendre_order.hpp; this path is their
// reference.  Same arguments, plans and scratch sizes as those two.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_FST_SEMI_MEMO_REFERENCE_HPP
#define SPHERCOEF_FST_SEMI_MEMO_REFERENCE_HPP

#include <fftw3.h>

namespace sphercoef::detail {

void FST_semi_memo_reference(const double *gridRe, const double *gridIm, double *coefRe,
                             double *coefIm, int bw, double **PmlTable, double *scratch,
                             int realData, int cutoff, fftw_plan *dctIIPlan,
                             fftw_plan *fwdGridPlan, const double *weights);

void InvFST_semi_memo_reference(const double *coefRe, const double *coefIm, double *gridRe,
                                double *gridIm, int bw, double **transPmlTable,
                                double *scratch, int realData, int cutoff,
                                fftw_plan *dctIIIPlan, fftw_plan *invGridPlan);

}  // namespace sphercoef::detail

#endif
