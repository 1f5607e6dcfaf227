// Tests of the coefficient layout and of the transforms of a whole grid.
// The forward and inverse transforms are held against a direct long-double
// sum of harmonics at the grid points; the zonal transform against the
// forward one; the filter product against its formula; the convolution
// against the sampled product of coefficients.
#include "FST_semi_memo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "cospmls.h"
#include "makeweights.h"
#include "reference.hpp"

namespace {

using cld = std::complex<long double>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kSqrt4Pi = static_cast<double>(std::sqrt(4 * reference::kPi));

// ---------------------------------------------------------------------------
// Coefficient layout

struct SlotTable {
    int bw;
    std::vector<int> m;  // order of each slot
    std::vector<int> l;  // degree of each slot
};

TEST(KordIndex, SlotTablesOfBandwidthsThreeAndFour)
{
    const std::vector<SlotTable> tables = {
        {3, {0, 0, 0, 1, 1, 2, -2, -1, -1}, {0, 1, 2, 1, 2, 2, 2, 1, 2}},
        {4,
         {0, 0, 0, 0, 1, 1, 1, 2, 2, 3, -3, -2, -2, -1, -1, -1},
         {0, 1, 2, 3, 1, 2, 3, 2, 3, 3, 3, 2, 3, 1, 2, 3}},
    };
    for (const SlotTable &t : tables)
        for (std::size_t slot = 0; slot < t.m.size(); ++slot)
            EXPECT_EQ(kordindex(t.m[slot], t.l[slot], t.bw), static_cast<int>(slot))
                << "bw " << t.bw << ", m " << t.m[slot] << ", l " << t.l[slot];
}

TEST(KordIndex, MapsThePairsOntoEverySlotOnce)
{
    std::vector<int> bandwidths;
    for (int bw = 1; bw <= 70; ++bw) bandwidths.push_back(bw);
    for (int bw : {127, 128, 129, 257, 1000}) bandwidths.push_back(bw);
    for (int bw : bandwidths) {
        std::vector<int> hits(static_cast<std::size_t>(bw) * bw, 0);
        for (int m = -(bw - 1); m < bw; ++m)
            for (int l = std::abs(m); l < bw; ++l) {
                const int slot = kordindex(m, l, bw);
                ASSERT_TRUE(slot >= 0 && slot < bw * bw)
                    << "bw " << bw << ", m " << m << ", l " << l;
                ++hits[slot];
            }
        EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), bw * bw) << "bw " << bw;
    }
}

TEST(KordIndex, OrdersAreContiguousBlocksInTwoRegions)
{
    for (int bw : {1, 2, 3, 10, 33, 64, 511}) {
        const int half = bw * (bw + 1) / 2;
        for (int m = -(bw - 1); m < bw; ++m) {
            const int k = std::abs(m);
            const int start =
                m >= 0 ? m * bw - m * (m - 1) / 2 : half + (bw - k) * (bw - k - 1) / 2;
            for (int l = k; l < bw; ++l)
                ASSERT_EQ(kordindex(m, l, bw), start + l - k)
                    << "bw " << bw << ", m " << m << ", l " << l;
        }
        EXPECT_EQ(kordindex(bw - 1, bw - 1, bw), half - 1) << "bw " << bw;
        EXPECT_EQ(kordindex(-1, bw - 1, bw), bw * bw - 1) << "bw " << bw;
        if (bw > 1) {
            EXPECT_EQ(kordindex(-(bw - 1), bw - 1, bw), half) << "bw " << bw;
        }
    }
    EXPECT_EQ(kordindex(9, 9, 10), 54);
    EXPECT_EQ(kordindex(-9, 9, 10), 55);
    EXPECT_EQ(kordindex(-1, 9, 10), 99);
}

// ---------------------------------------------------------------------------
// Support: split-complex arrays, independent samples, a table set

// n complex values as real and imaginary parts.
struct Split {
    std::vector<double> re, im;
    explicit Split(std::size_t n, double fill = 0.0) : re(n, fill), im(n, fill) {}
};

std::size_t grid_size(int bw)
{
    return static_cast<std::size_t>(4) * bw * bw;
}
std::size_t coef_size(int bw)
{
    return static_cast<std::size_t>(bw) * bw;
}

// Largest difference of real or imaginary parts, relative to the largest
// part of `want` (absolute when `want` is zero); NaN when either holds one.
double relative_error(const Split &got, const Split &want)
{
    const double diff = std::max(reference::max_abs_diff(got.re, want.re),
                                 reference::max_abs_diff(got.im, want.im));
    const double scale = std::max(reference::max_abs(want.re), reference::max_abs(want.im));
    if (std::isnan(diff) || std::isnan(scale)) return kNaN;
    return scale > 0 ? diff / scale : diff;
}

// Every pair (l, m) of bandwidth bw with its slot.
struct Harmonic {
    int l, m, slot;
};

std::vector<Harmonic> harmonics(int bw)
{
    std::vector<Harmonic> all;
    for (int m = -(bw - 1); m < bw; ++m)
        for (int l = std::abs(m); l < bw; ++l) all.push_back({l, m, kordindex(m, l, bw)});
    return all;
}

long double grid_phi(int k, int bw)
{
    return 2 * reference::kPi * k / (2 * bw);
}

// Samples of sum_{l, m} c(l, m) Y_l^m at the grid points, summed directly in
// long double; Y_l^m(theta_j, phi_k) = Y_l^m(theta_j, 0) e^{i m phi_k}.
Split sample_harmonic_sum(const Split &coefs, int bw)
{
    const int n = 2 * bw;
    const std::vector<Harmonic> all = harmonics(bw);
    std::vector<long double> atRow(all.size() * n);  // Y_l^m(theta_j, 0), real
    for (std::size_t h = 0; h < all.size(); ++h)
        for (int j = 0; j < n; ++j)
            atRow[h * n + j] =
                reference::ylm(all[h].l, all[h].m, reference::grid_theta(j, bw), 0).real();
    std::vector<cld> phase((2 * bw - 1) * n);  // e^{i m phi_k} at (m + bw - 1)*n + k
    for (int m = -(bw - 1); m < bw; ++m)
        for (int k = 0; k < n; ++k)
            phase[(m + bw - 1) * n + k] = std::polar(1.0L, m * grid_phi(k, bw));

    Split grid(grid_size(bw));
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            cld sum = 0;
            for (std::size_t h = 0; h < all.size(); ++h) {
                const cld c(coefs.re[all[h].slot], coefs.im[all[h].slot]);
                sum += c * atRow[h * n + j] * phase[(all[h].m + bw - 1) * n + k];
            }
            grid.re[j * n + k] = static_cast<double>(sum.real());
            grid.im[j * n + k] = static_cast<double>(sum.imag());
        }
    return grid;
}

// Random coefficients in [-1, 1]; with `real` set, those of a real function:
// c(l, -m) = (-1)^m conj(c(l, m)) and c(l, 0) real.
Split random_coefs(int bw, bool real, unsigned seed)
{
    Split c(coef_size(bw));
    c.re = reference::random_values(coef_size(bw), seed);
    c.im = reference::random_values(coef_size(bw), seed + 1);
    if (!real) return c;
    for (int l = 0; l < bw; ++l) {
        c.im[kordindex(0, l, bw)] = 0.0;
        for (int m = 1; m <= l; ++m) {
            const double sign = m % 2 ? -1.0 : 1.0;
            c.re[kordindex(-m, l, bw)] = sign * c.re[kordindex(m, l, bw)];
            c.im[kordindex(-m, l, bw)] = -sign * c.im[kordindex(m, l, bw)];
        }
    }
    return c;
}

// A band-limited function: its coefficients and its samples.  With `real`
// set the function is real and its imaginary samples are exactly zero.
struct BandLimited {
    Split coefs, grid;
    BandLimited(int bw, bool real, unsigned seed)
        : coefs(random_coefs(bw, real, seed)), grid(sample_harmonic_sum(coefs, bw))
    {
        if (real) std::fill(grid.im.begin(), grid.im.end(), 0.0);
    }
};

// `coefs` with every negative-order slot set to `value`.
Split with_negative_orders(Split coefs, int bw, double value)
{
    for (const Harmonic &h : harmonics(bw))
        if (h.m < 0) coefs.re[h.slot] = coefs.im[h.slot] = value;
    return coefs;
}

// 0, bw/2 and bw, without repeats.
std::vector<int> some_cutoffs(int bw)
{
    std::vector<int> c = {0, bw / 2, bw};
    c.erase(std::unique(c.begin(), c.end()), c.end());
    return c;
}

// Bit-for-bit copies of arrays that a call must only read.
class ReadOnly {
public:
    template <typename T>
    void add(std::string name, const T *data, std::size_t n)
    {
        const auto *bytes = reinterpret_cast<const unsigned char *>(data);
        entries_.push_back(
            {std::move(name), bytes, std::vector<unsigned char>(bytes, bytes + n * sizeof(T))});
    }
    void add(std::string name, const std::vector<double> &v)
    {
        add(std::move(name), v.data(), v.size());
    }
    void add(const std::string &name, const Split &s)
    {
        add(name + ".re", s.re);
        add(name + ".im", s.im);
    }

    void expect_unchanged() const
    {
        for (const Entry &e : entries_)
            EXPECT_EQ(std::memcmp(e.data, e.copy.data(), e.copy.size()), 0)
                << e.name << " was changed";
    }

private:
    struct Entry {
        std::string name;
        const unsigned char *data;
        std::vector<unsigned char> copy;
    };
    std::vector<Entry> entries_;
};

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using PointerTable = std::unique_ptr<double *[], FreeDeleter>;

// Everything the transforms of one bandwidth and cutoff read: the weights,
// the forward and the transposed table set, and the four plans (the DCTs may
// run on any arrays, the grid plans on arrays aligned as vectors are).  Each
// call allocates its outputs and scratch at exactly the stated sizes, fills
// them with NaN, and checks that it changed none of its inputs.
class TableSet {
public:
    TableSet(int bw, int cutoff)
        : bw_(bw),
          cutoff_(cutoff),
          weights_(4 * bw),
          block_(Reduced_SpharmonicTableSize(bw, cutoff) + Reduced_Naive_TableSize(bw, cutoff)),
          transBlock_(block_.size()),
          dctII_(reference::dct_plan(2 * bw, FFTW_REDFT10)),
          dctIII_(reference::dct_plan(2 * bw, FFTW_REDFT01))
    {
        makeweights(bw, weights_.data());
        std::vector<double> scratch(cutoff == bw ? 9 * bw : 16 * bw);
        table_.reset(SemiNaive_Naive_Pml_Table(bw, cutoff, block_.data(), scratch.data()));
        if (!table_) throw std::bad_alloc();
        transTable_.reset(Transpose_SemiNaive_Naive_Pml_Table(table_.get(), bw, cutoff,
                                                              transBlock_.data(), scratch.data()));
        if (!transTable_) throw std::bad_alloc();

        Split grid(grid_size(bw));
        std::vector<double> fourier(2 * grid_size(bw));
        double *fourierIm = fourier.data() + grid_size(bw);
        fwdGrid_.reset(
            fwdGridPlan_create(bw, grid.re.data(), grid.im.data(), fourier.data(), fourierIm, 0));
        invGrid_.reset(
            invGridPlan_create(bw, fourierIm, fourier.data(), grid.im.data(), grid.re.data(), 0));
        if (!dctII_ || !dctIII_ || !fwdGrid_ || !invGrid_) throw std::bad_alloc();
    }

    Split forward(const Split &grid, int realData) const
    {
        Split coefs(coef_size(bw_), kNaN);
        std::vector<double> scratch(8 * bw_ * bw_ + 7 * bw_, kNaN);
        fftw_plan dct = dctII_.get(), dft = fwdGrid_.get();
        reading_only("grid", grid, [&] {
            FST_semi_memo(grid.re.data(), grid.im.data(), coefs.re.data(), coefs.im.data(), bw_,
                          table_.get(), scratch.data(), realData, cutoff_, &dct, &dft,
                          weights_.data());
        });
        return coefs;
    }

    Split inverse(const Split &coefs, int realData) const
    {
        Split grid(grid_size(bw_), kNaN);
        std::vector<double> scratch(8 * bw_ * bw_ + 10 * bw_, kNaN);
        fftw_plan dct = dctIII_.get(), dft = invGrid_.get();
        reading_only("coefs", coefs, [&] {
            InvFST_semi_memo(coefs.re.data(), coefs.im.data(), grid.re.data(), grid.im.data(), bw_,
                             transTable_.get(), scratch.data(), realData, cutoff_, &dct, &dft);
        });
        return grid;
    }

    // The zonal transform; needs cutoff >= 1 (it reads entry 0 as a
    // cosine-series table).
    Split zonal(const Split &grid, int realData) const
    {
        Split z(bw_, kNaN);
        std::vector<double> scratch(8 * bw_, kNaN);
        fftw_plan dct = dctII_.get();
        reading_only("grid", grid, [&] {
            FZT_semi_memo(grid.re.data(), grid.im.data(), z.re.data(), z.im.data(), bw_, table_[0],
                          scratch.data(), realData, &dct, weights_.data());
        });
        return z;
    }

private:
    // Runs `call` and checks that it changed neither `input` nor the weights
    // and tables.
    template <typename Call>
    void reading_only(const char *name, const Split &input, Call call) const
    {
        ReadOnly r;
        r.add(name, input);
        r.add("weights", weights_);
        r.add("tableBlock", block_);
        r.add("transposed tableBlock", transBlock_);
        r.add("PmlTable", table_.get(), bw_);
        r.add("transPmlTable", transTable_.get(), bw_);
        call();
        r.expect_unchanged();
    }

    int bw_, cutoff_;
    std::vector<double> weights_, block_, transBlock_;
    PointerTable table_, transTable_;
    reference::Plan dctII_, dctIII_, fwdGrid_, invGrid_;
};

// ---------------------------------------------------------------------------
// Forward and inverse transforms against the direct sum of harmonics

class AgainstDirectSum : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// Forward: the coefficients of the sampled sum; inverse: the samples, and in
// real mode without reading a negative order (they hold NaN).
TEST_P(AgainstDirectSum, ForwardGivesTheCoefficientsInverseTheSamples)
{
    const auto [bw, real] = GetParam();
    const BandLimited f(bw, real, 100 + bw);
    const Split inverseInput = real ? with_negative_orders(f.coefs, bw, kNaN) : f.coefs;
    for (int cutoff : some_cutoffs(bw)) {
        SCOPED_TRACE("cutoff " + std::to_string(cutoff));
        const TableSet sets(bw, cutoff);
        EXPECT_LT(relative_error(sets.forward(f.grid, real), f.coefs), 1e-12);
        EXPECT_LT(relative_error(sets.inverse(inverseInput, real), f.grid), 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, AgainstDirectSum,
                         ::testing::Combine(::testing::Values(1, 2, 3, 5, 8, 16, 31),
                                            ::testing::Bool()));

class ForwardOfKnownSamples : public ::testing::TestWithParam<int> {};

TEST_P(ForwardOfKnownSamples, SingleHarmonicGivesOneAtItsSlot)
{
    const int bw = GetParam();
    const int n = 2 * bw;
    for (int cutoff : some_cutoffs(bw)) {
        const TableSet sets(bw, cutoff);
        for (const Harmonic &h : harmonics(bw)) {
            Split grid(grid_size(bw));
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) {
                    const cld y =
                        reference::ylm(h.l, h.m, reference::grid_theta(j, bw), grid_phi(k, bw));
                    grid.re[j * n + k] = static_cast<double>(y.real());
                    grid.im[j * n + k] = static_cast<double>(y.imag());
                }
            Split unit(coef_size(bw));
            unit.re[h.slot] = 1.0;
            EXPECT_LT(relative_error(sets.forward(grid, 0), unit), 1e-12)
                << "cutoff " << cutoff << ", l " << h.l << ", m " << h.m;
        }
    }
}

// Real samples, in complex and in real mode.
TEST_P(ForwardOfKnownSamples, ConstantAndRingAlternatingSamples)
{
    const int bw = GetParam();
    const int n = 2 * bw;
    Split constant(grid_size(bw), 0.0);
    std::fill(constant.re.begin(), constant.re.end(), 1.0);
    Split constantCoefs(coef_size(bw));
    constantCoefs.re[0] = kSqrt4Pi;

    // (-1)^k along every ring, with a random amplitude per ring: only the
    // never-read Fourier row bw carries it.
    Split alternating(grid_size(bw));
    const std::vector<double> amplitude = reference::random_values(n, 7);
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) alternating.re[j * n + k] = (k % 2 ? -1 : 1) * amplitude[j];
    const Split zeros(coef_size(bw));

    for (int cutoff : some_cutoffs(bw)) {
        const TableSet sets(bw, cutoff);
        for (int realData : {0, 1}) {
            SCOPED_TRACE("cutoff " + std::to_string(cutoff) + ", realData " +
                         std::to_string(realData));
            EXPECT_LT(relative_error(sets.forward(constant, realData), constantCoefs), 1e-13);
            EXPECT_LT(relative_error(sets.forward(alternating, realData), zeros), 1e-13);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, ForwardOfKnownSamples, ::testing::Values(1, 2, 3, 4, 7, 8));

// ---------------------------------------------------------------------------
// Round trips, every cutoff

class RoundTrip : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(RoundTrip, ForwardInverseAndInverseForwardAtEveryCutoff)
{
    const auto [bw, real] = GetParam();
    const BandLimited f(bw, real, 200 + bw);
    const Split coefs = random_coefs(bw, real, 300 + bw);
    for (int cutoff = 0; cutoff <= bw; ++cutoff) {
        SCOPED_TRACE("cutoff " + std::to_string(cutoff));
        const TableSet sets(bw, cutoff);
        EXPECT_LT(relative_error(sets.inverse(sets.forward(f.grid, real), real), f.grid), 1e-12);
        EXPECT_LT(relative_error(sets.forward(sets.inverse(coefs, real), real), coefs), 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, RoundTrip,
                         ::testing::Combine(::testing::Values(1, 2, 3, 6, 9), ::testing::Bool()));

// ---------------------------------------------------------------------------
// Inverse transform: closed forms

// Only c(l, -p) nonzero: the samples are (-1)^p c P_l^p(cos theta_j)
// e^{-i p phi_k} / sqrt(2 pi), the minus sign for odd p.
TEST(InvFST, NegativeOrderCarriesTheSignOfItsParity)
{
    const int bw = 6;
    const int n = 2 * bw;
    for (int cutoff : some_cutoffs(bw)) {
        const TableSet sets(bw, cutoff);
        for (int p = 1; p < bw; ++p)
            for (int l = p; l < bw; ++l) {
                const cld c(0.75L, -0.5L);
                Split coefs(coef_size(bw));
                coefs.re[kordindex(-p, l, bw)] = static_cast<double>(c.real());
                coefs.im[kordindex(-p, l, bw)] = static_cast<double>(c.imag());
                Split want(grid_size(bw));
                for (int j = 0; j < n; ++j)
                    for (int k = 0; k < n; ++k) {
                        const cld s = (p % 2 ? -1.0L : 1.0L) * c *
                                      reference::plm(l, p, reference::grid_theta(j, bw)) *
                                      std::polar(1.0L, -p * grid_phi(k, bw)) /
                                      std::sqrt(2 * reference::kPi);
                        want.re[j * n + k] = static_cast<double>(s.real());
                        want.im[j * n + k] = static_cast<double>(s.imag());
                    }
                EXPECT_LT(relative_error(sets.inverse(coefs, 0), want), 1e-13)
                    << "cutoff " << cutoff << ", l " << l << ", p " << p;
            }
    }
}

// Bandwidth 1: all four samples are c(0, 0) / sqrt(4 pi).
TEST(InvFST, BandwidthOneGivesAConstantGrid)
{
    for (int cutoff : {0, 1})
        for (int realData : {0, 1}) {
            const TableSet sets(1, cutoff);
            Split coefs(1);
            coefs.re[0] = 0.625;
            coefs.im[0] = realData ? 0.0 : -1.25;
            Split want(4);
            std::fill(want.re.begin(), want.re.end(), coefs.re[0] / kSqrt4Pi);
            std::fill(want.im.begin(), want.im.end(), coefs.im[0] / kSqrt4Pi);
            EXPECT_LT(relative_error(sets.inverse(coefs, realData), want), 1e-14)
                << "cutoff " << cutoff << ", realData " << realData;
        }
}

// ---------------------------------------------------------------------------
// Zonal transform

class ZonalTransform : public ::testing::TestWithParam<int> {};

// The order-0 block of a forward transform (the first bw slots).
Split order_zero(const Split &coefs, int bw)
{
    Split z(bw);
    std::copy_n(coefs.re.begin(), bw, z.re.begin());
    std::copy_n(coefs.im.begin(), bw, z.im.begin());
    return z;
}

TEST_P(ZonalTransform, EqualsTheOrderZeroCoefficients)
{
    const int bw = GetParam();
    Split grid(grid_size(bw));
    grid.re = reference::random_values(grid_size(bw), 11);
    grid.im = reference::random_values(grid_size(bw), 12);
    Split realGrid = grid;
    std::fill(realGrid.im.begin(), realGrid.im.end(), 0.0);
    Split poisonedIm = grid;
    std::fill(poisonedIm.im.begin(), poisonedIm.im.end(), kNaN);

    for (int cutoff : {1, bw}) {
        SCOPED_TRACE("cutoff " + std::to_string(cutoff));
        const TableSet sets(bw, cutoff);
        EXPECT_LT(relative_error(sets.zonal(grid, 0), order_zero(sets.forward(grid, 0), bw)),
                  1e-14);
        // Real mode ignores gridIm and writes exact zeros to zonalIm.
        const Split z = sets.zonal(poisonedIm, 1);
        EXPECT_LT(relative_error(z, order_zero(sets.forward(realGrid, 1), bw)), 1e-14);
        EXPECT_EQ(reference::max_abs(z.im), 0.0);
    }
}

TEST_P(ZonalTransform, ConstantAndLongitudeDependentSamples)
{
    const int bw = GetParam();
    const int n = 2 * bw;
    const TableSet sets(bw, bw);

    Split constant(grid_size(bw));
    std::fill(constant.re.begin(), constant.re.end(), 1.0);
    Split want(bw);
    want.re[0] = kSqrt4Pi;
    EXPECT_LT(relative_error(sets.zonal(constant, 0), want), 1e-14);

    // g(theta) e^{i m phi}: every ring sums to zero.
    const std::vector<double> g = reference::random_values(n, 13);
    for (int m = 1; m < n; ++m) {
        Split grid(grid_size(bw));
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                const long double phase = m * grid_phi(k, bw);
                grid.re[j * n + k] = static_cast<double>(g[j] * std::cos(phase));
                grid.im[j * n + k] = static_cast<double>(g[j] * std::sin(phase));
            }
        EXPECT_LT(relative_error(sets.zonal(grid, 0), Split(bw)), 1e-14) << "m " << m;
    }
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, ZonalTransform, ::testing::Values(1, 2, 3, 5, 8, 16));

// ---------------------------------------------------------------------------
// Filter product and convolution

// Zonal coefficients z_l = sqrt((2l+1)/(4 pi)): the filter that changes nothing.
Split identity_filter(int bw)
{
    Split z(bw);
    for (int l = 0; l < bw; ++l)
        z.re[l] = static_cast<double>(std::sqrt((2 * l + 1) / (4 * reference::kPi)));
    return z;
}

// sqrt(4 pi / (2l+1)) z_l c(l, m) for every slot, in long double.
Split filter_product(const Split &coefs, const Split &z, int bw)
{
    Split prod(coef_size(bw));
    for (const Harmonic &h : harmonics(bw)) {
        const cld p = std::sqrt(4 * reference::kPi / (2 * h.l + 1)) * cld(z.re[h.l], z.im[h.l]) *
                      cld(coefs.re[h.slot], coefs.im[h.slot]);
        prod.re[h.slot] = static_cast<double>(p.real());
        prod.im[h.slot] = static_cast<double>(p.imag());
    }
    return prod;
}

// Calls TransMult on exact-size outputs and checks that it only read its inputs.
Split trans_mult(const Split &coefs, const Split &z, int bw)
{
    Split prod(coef_size(bw), kNaN);
    ReadOnly inputs;
    inputs.add("coefs", coefs);
    inputs.add("zonal", z);
    TransMult(coefs.re.data(), coefs.im.data(), z.re.data(), z.im.data(), prod.re.data(),
              prod.im.data(), bw);
    inputs.expect_unchanged();
    return prod;
}

TEST(TransMult, ZeroIdentityAndComplexFilters)
{
    struct Case {
        const char *name;
        std::function<Split(int bw)> zonal;
        std::function<Split(const Split &coefs, const Split &z, int bw)> product;
    };
    const std::vector<Case> cases = {
        {"zero", [](int bw) { return Split(bw); },
         [](const Split &, const Split &, int bw) { return Split(coef_size(bw)); }},
        {"identity", identity_filter, [](const Split &coefs, const Split &, int) { return coefs; }},
        {"complex random",
         [](int bw) {
             Split z(bw);
             z.re = reference::random_values(bw, 19);
             z.im = reference::random_values(bw, 20);
             return z;
         },
         filter_product},
    };
    for (int bw : {1, 2, 3, 4, 5, 7, 8, 9, 16}) {
        const Split coefs = random_coefs(bw, false, 400 + bw);
        for (const Case &c : cases) {
            const Split z = c.zonal(bw);
            EXPECT_LT(relative_error(trans_mult(coefs, z, bw), c.product(coefs, z, bw)), 1e-15)
                << c.name << ", bw " << bw;
        }
    }
}

// Calls the convolution with exact-size arrays and a NaN-filled scratch, and
// checks that it only read the signal and the filter.
Split convolve(const Split &signal, const Split &filter, int bw)
{
    const std::size_t scratchSize =
        2 * static_cast<std::size_t>(Reduced_SpharmonicTableSize(bw, bw)) + 12 * coef_size(bw) +
        12 * bw;
    std::vector<double> scratch(scratchSize, kNaN);
    Split out(grid_size(bw), kNaN);
    ReadOnly inputs;
    inputs.add("signal", signal);
    inputs.add("filter", filter);
    Conv2Sphere_semi_memo(signal.re.data(), signal.im.data(), filter.re.data(), filter.im.data(),
                          out.re.data(), out.im.data(), bw, scratch.data());
    inputs.expect_unchanged();
    return out;
}

// Samples of the zonal function sum_l z_l Y_l^0, with NaN imaginary parts
// (the convolution must not read them).
Split zonal_samples(const Split &z, int bw)
{
    Split coefs(coef_size(bw));
    for (int l = 0; l < bw; ++l) coefs.re[kordindex(0, l, bw)] = z.re[l];
    Split grid = sample_harmonic_sum(coefs, bw);
    std::fill(grid.im.begin(), grid.im.end(), kNaN);
    return grid;
}

class Convolution : public ::testing::TestWithParam<int> {};

// A real band-limited signal (signalIm zero) and real zonal filters: the
// identity filter leaves the signal unchanged, the constant filter 1 gives
// sqrt(4 pi) c(0, 0) everywhere, and any filter gives the sampled sum of the
// filtered coefficients; outIm stays zero.
TEST_P(Convolution, IdentityConstantAndRandomFilters)
{
    struct Case {
        const char *name;
        std::function<Split(int bw)> filter;
        std::function<Split(const BandLimited &signal, int bw)> output;
    };
    const Split randomZonal = [] {
        Split z(64);
        z.re = reference::random_values(64, 17);
        return z;
    }();
    const std::vector<Case> cases = {
        {"identity", [](int bw) { return zonal_samples(identity_filter(bw), bw); },
         [](const BandLimited &signal, int) { return signal.grid; }},
        {"constant",
         [](int bw) {
             Split ones(grid_size(bw), kNaN);
             std::fill(ones.re.begin(), ones.re.end(), 1.0);
             return ones;
         },
         [](const BandLimited &signal, int bw) {
             Split integral(grid_size(bw));
             std::fill(integral.re.begin(), integral.re.end(), kSqrt4Pi * signal.coefs.re[0]);
             return integral;
         }},
        {"random", [&](int bw) { return zonal_samples(randomZonal, bw); },
         [&](const BandLimited &signal, int bw) {
             return sample_harmonic_sum(filter_product(signal.coefs, randomZonal, bw), bw);
         }},
    };
    const int bw = GetParam();
    const BandLimited signal(bw, true, 500 + bw);
    for (const Case &c : cases)
        EXPECT_LT(relative_error(convolve(signal.grid, c.filter(bw), bw), c.output(signal, bw)),
                  1e-12)
            << c.name;
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, Convolution, ::testing::Values(1, 2, 3, 5, 8, 16));

}  // namespace
