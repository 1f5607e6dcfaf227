// The Legendre step from tables, of both directions: per order, below the
// cutoff the cosine transforms of its vectors (two at a time through one
// complex DFT) and the fused dots with its cosine-series table
// (kernels/fused_dots.hpp), from the cutoff on the naive sums with its
// sampled table.  The cosine-series tables are those of the functions
// themselves (kernels/cos_tables.hpp) with P_0^0 the nearest double to
// 1/sqrt(2), and the synthesis' sines use the nearest double to pi, so the
// step carries none of the kit's 15-digit constants except in the sampled
// tables of the naive orders.  A vector's results depend on its own values
// alone, NaNs and infinities too: a pair of cosine transforms whose values
// hold one runs again a vector at a time.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_LEGENDRE_TABLES_HPP
#define SPHERCOEF_CPP_ENGINE_LEGENDRE_TABLES_HPP

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine_tables.hpp"
#include "engine/layout.hpp"
#include "engine/longitude_dfts.hpp"
#include "support/raw_array.hpp"
#include "support/thread_pool.hpp"

namespace sphercoef::detail {

// The cosine transforms of the Legendre steps, DCT-II (FFTW's REDFT10) and
// DCT-III (REDFT01) of length 2bw, two real vectors at a time through one
// complex DFT of length 2bw of the direction of `dfts` (forward for the
// DCT-II), on the vectors reordered (even entries ascending, odd ones
// descending), with twiddle factors exp(-+i pi k/(4bw)) rounded from long
// double.
class PairCosineTransforms {
public:
    PairCosineTransforms(int bw, const LongitudeDfts &dfts);

    // The bytes of the twiddle factors.
    std::size_t bytes() const noexcept
    {
        return 4 * sizeof(double) * static_cast<std::size_t>(bw_);
    }

    // The cosine coefficients D_0..D_{bw-1} of the seminaive analysis of two
    // rows (2bw values each) weighted by `weights` (2bw): DCT-II, D_0 times
    // P_0^0 (the nearest double to 1/sqrt(2)), all times sign[v]/sqrt(4bw),
    // into even[v][i] = D_{2i} and odd[v][i] = D_{2i+1}.  Workspace: 8bw.
    // A row with a NaN or an infinity has its results computed again alone
    // (and its partner's), so that neither vector's values reach the other.
    void analyse_pair(double *const rows[2], const double *weights, const double sign[2],
                      double *const even[2], double *const odd[2], double *workspace) const;
    // The rows (2bw values each) of two cosine series given by their first
    // `filled` (<= bw) coefficients C_v[k] of the seminaive synthesis, split
    // by parity (even[v][i] = C_v[2i], odd[v][i] = C_v[2i+1]): C_v[0] over
    // sqrt(2bw) and C_v[k] times 1/(2 sqrt(bw)), then DCT-III.
    // Workspace: 8bw.  Non-finite coefficients as in analyse_pair.
    void synthesize_pair(const double *const even[2], const double *const odd[2], int filled,
                         double *const rows[2], double *workspace) const;

private:
    // The transforms of the two vectors through one complex DFT; a vector
    // given as both halves (the same input and output twice) is transformed
    // alone.
    void analyse_together(double *const rows[2], const double *weights, const double sign[2],
                          double *const even[2], double *const odd[2], double *workspace) const;
    void synthesize_together(const double *const even[2], const double *const odd[2],
                             int filled, double *const rows[2], double *workspace) const;

    int bw_;
    const LongitudeDfts &dfts_;
    RawArray twiddles_;  // cos(pi k/(4bw)) for k < 2bw, then the sines
};

// The Legendre step from tables of the forward transform.
class TableAnalysis {
public:
    // Takes the tables of (bw, cutoff) that another object holds, or makes
    // them on the pool's threads (shared_tables): those of `orders` alone,
    // the only orders analyse() may then be called for, or of every order
    // when `orders` is null.  The cosine transforms run through the complex
    // row DFT of `dfts` (forward), which must outlive the object.
    TableAnalysis(int bw, int cutoff, ThreadPool &pool, const LongitudeDfts &dfts,
                  const std::vector<int> *orders = nullptr);

    int cutoff() const noexcept { return tables_->cutoff(); }
    // The bytes the step holds: its tables (in full, shared or not) and
    // twiddle factors.
    std::size_t bytes() const noexcept;

    // Doubles of the workspace of analyse() for up to `fields` fields: the
    // naive analysis' scratch (2bw), four parity-split vectors a field (bw
    // each, rounded up to even; the first holds the naive result), the
    // workspace of a pair of cosine transforms (8bw).
    static std::int64_t workspace_doubles(int bw, int fields);

    // The coefficient blocks of the vectors of order m, order.block[v] =
    // order.sign[v] times the bw - m Legendre coefficients of Fourier row
    // order.row[v] (2bw values, left unchanged), with the quadrature weights
    // times the Fourier scale (4bw: the weights, then the weights times
    // sin theta for the odd orders); the vectors of all of order.fields
    // fields.
    void analyse(int m, const OrderVectors<double> &order, const double *weights,
                 double *workspace) const;

private:
    int bw_;
    std::shared_ptr<const EngineTables> tables_;
    PairCosineTransforms cosines_;
};

// The Legendre step from tables of the inverse transform.
class TableSynthesis {
public:
    // Takes the tables of (bw, cutoff), the forward form that the analysis
    // reads too, of `orders` or of every order, as TableAnalysis does; the
    // cosine transforms run through the complex row DFT of `dfts`
    // (backward), which must outlive the object.
    TableSynthesis(int bw, int cutoff, ThreadPool &pool, const LongitudeDfts &dfts,
                   const std::vector<int> *orders = nullptr);

    int cutoff() const noexcept { return tables_->cutoff(); }
    // The bytes the step holds: its tables (in full, shared or not) and
    // twiddle factors, the sines.
    std::size_t bytes() const noexcept;

    // Doubles of the workspace of synthesize() for up to `fields` fields:
    // the parity-split cosine coefficients of four vectors a field (bw each,
    // rounded up to even), the workspace of a pair of cosine transforms (8bw).
    static std::int64_t workspace_doubles(int bw, int fields);

    // The Fourier rows of the vectors of order m, order.row[v] (2bw values)
    // = order.sign[v] / sqrt(2 pi) times the sum of the bw - m coefficients
    // of block order.block[v] with the functions of order m at the rings;
    // the vectors of all of order.fields fields.
    void synthesize(int m, const OrderVectors<const double> &order, double *workspace) const;

private:
    int bw_;
    std::shared_ptr<const EngineTables> tables_;
    PairCosineTransforms cosines_;
    RawArray sines_;  // 2bw: sin(theta_j)
};

}  // namespace sphercoef::detail

#endif
