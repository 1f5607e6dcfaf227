// The fused dots and axpys of one order on their own: every instruction set
// against plain per-row loops over the cosine-series table, for 2 to 32
// vectors a call and misaligned tables and vectors; and each vector's result
// the same to the bit whichever other vectors share its call, wherever it
// stands among them.
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cospmls.h"
#include "isa_scope.hpp"
#include "kernels/fused_dots.hpp"
#include "reference.hpp"

namespace {

namespace kernels = sphercoef::kernels;
using isa_scope::Isa;
using isa_scope::IsaScope;
using isa_scope::supported_isas;

// The cosine-series table of one order, forward and transposed.
struct OrderTable {
    std::vector<double> forward, transposed;

    OrderTable(int bw, int m) : forward(TableSize(m, bw)), transposed(forward.size())
    {
        std::vector<double> scratch(9 * bw);
        CosPmlTableGen(bw, m, forward.data(), scratch.data());
        Transpose_CosPmlTableGen(bw, m, forward.data(), transposed.data());
    }
};

// Entry i of the forward row of degree l (order m) belongs to cosine index
// s + 2i, s = (l - m) mod 2: the row's entries in a sum over all cosines.
int cosine_of(int m, int l, int i) { return (l - m) % 2 + 2 * i; }

// A sum of products and the sum of their absolute values.
struct Sum {
    double value = 0;
    double magnitude = 0;
    void add(double a, double b)
    {
        value += a * b;
        magnitude += std::fabs(a * b);
    }
};

// The forward dots by a plain loop per row: out[l-m] = sum_i row_l[i] D[s+2i].
std::vector<Sum> forward_dots_reference(int bw, int m, const std::vector<double> &table,
                                        const std::vector<double> &cosines)
{
    std::vector<Sum> out(bw - m);
    const double *row = table.data();
    for (int l = m; l < bw; ++l) {
        for (int i = 0; i < RowSize(m, l); ++i) out[l - m].add(row[i], cosines[cosine_of(m, l, i)]);
        row += RowSize(m, l);
    }
    return out;
}

// The synthesis by a plain loop over the forward rows: C[k] = sum over the
// degrees l whose row holds index k of row_l[(k-s)/2] c[l-m], k < bw - m%2.
std::vector<Sum> synthesis_reference(int bw, int m, const std::vector<double> &table,
                                     const std::vector<double> &coefficients)
{
    std::vector<Sum> out(bw - m % 2);
    const double *row = table.data();
    for (int l = m; l < bw; ++l) {
        for (int i = 0; i < RowSize(m, l); ++i)
            out[cosine_of(m, l, i)].add(row[i], coefficients[l - m]);
        row += RowSize(m, l);
    }
    return out;
}

// Values split by parity, even entries then odd ones, `offset` doubles into
// their storage (so that a nonzero offset misaligns them).
struct Split {
    std::vector<double> storage;
    int offset, halfEven;
    Split(const std::vector<double> &x, int shift)
        : storage(x.size() + 1 + shift), offset(shift), halfEven(static_cast<int>(x.size() + 1) / 2)
    {
        for (std::size_t i = 0; i < x.size(); ++i)
            storage[offset + (i % 2 == 0 ? i / 2 : halfEven + i / 2)] = x[i];
    }
    const double *even() const { return storage.data() + offset; }
    const double *odd() const { return even() + halfEven; }
};

// A copy of `values` starting `shift` doubles into its storage.
struct Shifted {
    std::vector<double> storage;
    int shift;
    Shifted(const std::vector<double> &values, int s) : storage(values.size() + s), shift(s)
    {
        std::copy(values.begin(), values.end(), storage.begin() + s);
    }
    const double *data() const { return storage.data() + shift; }
};

// One order's kernels on a set of vectors, each call taking the vectors
// listed in `which` (2 to 32 of them), the table and vectors shifted by
// `shift` doubles.
struct OrderKernels {
    int bw, m;
    std::vector<std::vector<double>> cosines, coefficients;  // per vector
    OrderTable table;

    OrderKernels(int bandwidth, int order, int nvec)
        : bw(bandwidth), m(order), table(bandwidth, order)
    {
        for (int v = 0; v < nvec; ++v) {
            cosines.push_back(reference::random_values(bw, 1000 * bw + 10 * m + v));
            coefficients.push_back(reference::random_values(bw - m, 2000 * bw + 10 * m + v));
        }
    }

    // fused_dots: out[j] is the result for vector which[j].
    std::vector<std::vector<double>> dots(bool transposed, const std::vector<int> &which,
                                          int shift) const
    {
        const Shifted t(transposed ? table.transposed : table.forward, shift);
        std::vector<Split> split;
        for (int v : which) split.emplace_back(transposed ? coefficients[v] : cosines[v], shift);
        const int nvec = static_cast<int>(which.size());
        kernels::DotsJob job{bw, m, transposed, t.data(), nvec, {}, {}, {}};
        std::vector<std::vector<double>> out(nvec, std::vector<double>(bw + 1, kGuard));
        for (int j = 0; j < nvec; ++j) {
            job.even[j] = split[j].even();
            job.odd[j] = split[j].odd();
            job.out[j] = out[j].data();
        }
        kernels::fused_dots(job);
        return trimmed(out, kernels::dots_rows(job));
    }

    // fused_axpys, the parity-split output joined: out[j][k] = C_k of
    // vector which[j].
    std::vector<std::vector<double>> axpys(const std::vector<int> &which, int shift) const
    {
        const Shifted t(table.forward, shift);
        std::vector<Shifted> in;
        for (int v : which) in.emplace_back(coefficients[v], shift);
        const int nvec = static_cast<int>(which.size());
        const int cosines = bw - m % 2;
        std::vector<std::vector<double>> even(nvec, std::vector<double>((cosines + 1) / 2 + 1, kGuard));
        std::vector<std::vector<double>> odd(nvec, std::vector<double>(cosines / 2 + 1, kGuard));
        kernels::AxpysJob job{bw, m, t.data(), nvec, {}, {}, {}};
        for (int j = 0; j < nvec; ++j) {
            job.in[j] = in[j].data();
            job.even[j] = even[j].data();
            job.odd[j] = odd[j].data();
        }
        kernels::fused_axpys(job);
        std::vector<std::vector<double>> out(nvec, std::vector<double>(cosines + 1));
        for (int j = 0; j < nvec; ++j) {
            for (int k = 0; k < cosines; ++k) out[j][k] = (k % 2 == 0 ? even : odd)[j][k / 2];
            out[j][cosines] = std::fmin(even[j].back(), odd[j].back());  // the guards
        }
        return trimmed(out, cosines);
    }

    // A value no kernel writes, after each output: it must survive.
    static constexpr double kGuard = -12345.0;

    static std::vector<std::vector<double>> trimmed(std::vector<std::vector<double>> out, int n)
    {
        for (std::vector<double> &o : out) {
            EXPECT_EQ(o[n], kGuard) << "written past the output's end";
            o.resize(n);
        }
        return out;
    }
};

// The vectors 0 .. n-1.
std::vector<int> first_vectors(int n)
{
    std::vector<int> which(n);
    for (int v = 0; v < n; ++v) which[v] = v;
    return which;
}

struct OrderCase {
    int bw, m;
};

std::ostream &operator<<(std::ostream &os, const OrderCase &c)
{
    return os << "bw " << c.bw << " m " << c.m;
}

// Small, odd and even bandwidths; orders 0, odd, even and near bw.
const OrderCase kOrders[] = {{1, 0},   {2, 1},   {3, 0},   {3, 2},   {5, 1},   {8, 0},
                             {8, 3},   {9, 4},   {17, 0},  {17, 15}, {32, 1},  {33, 16},
                             {64, 0},  {64, 63}, {65, 2},  {127, 7}, {200, 0}, {200, 101},
                             {255, 1}, {256, 0}, {256, 130}, {256, 254}};

std::string order_name(const ::testing::TestParamInfo<OrderCase> &info)
{
    return "bw" + std::to_string(info.param.bw) + "_m" + std::to_string(info.param.m);
}

class FusedOrderKernels : public ::testing::TestWithParam<OrderCase> {};

// Every instruction set, 2, 4, 8 and 32 vectors, aligned and misaligned
// table and vectors: the forward and transposed dots and the axpys equal
// plain per-row loops to the rounding of two summation orders.  The kernels
// add each sum in lanes and in another order than the loop, so the two may
// differ by up to 2 gamma_n sum |t x| (gamma_n = n u / (1 - n u), u = 2^-53,
// n <= bw products a sum): about 1e-15 of the sum of magnitudes at the
// bandwidths here, the bound asserted.
TEST_P(FusedOrderKernels, MatchPlainLoops)
{
    const auto [bw, m] = GetParam();
    const double u = std::numeric_limits<double>::epsilon() / 2;
    const double gamma = bw * u / (1 - bw * u);
    const OrderKernels k(bw, m, kernels::kMaxBatchVectors);
    const auto check = [&](const std::vector<std::vector<double>> &got,
                           const std::vector<int> &which, auto reference, const char *what) {
        for (std::size_t j = 0; j < which.size(); ++j) {
            const std::vector<Sum> expected = reference(which[j]);
            ASSERT_EQ(got[j].size(), expected.size()) << what;
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_LE(std::fabs(got[j][i] - expected[i].value),
                          2 * gamma * expected[i].magnitude * (1 + 4 * gamma))
                    << what << ": vector " << which[j] << " entry " << i;
        }
    };
    for (Isa isa : supported_isas()) {
        IsaScope scope(isa);
        for (int nvec : {2, 4, 8, kernels::kMaxBatchVectors})
            for (int shift : {0, 1, 3}) {
                SCOPED_TRACE(::testing::Message() << kernels::isa_name(isa) << " nvec " << nvec
                                                  << " shift " << shift);
                const std::vector<int> which = first_vectors(nvec);
                check(k.dots(false, which, shift), which,
                      [&](int v) { return forward_dots_reference(bw, m, k.table.forward, k.cosines[v]); },
                      "forward dots");
                check(k.axpys(which, shift), which,
                      [&](int v) { return synthesis_reference(bw, m, k.table.forward, k.coefficients[v]); },
                      "axpys");
                // The transposed rows give the sums of the synthesis.
                check(k.dots(true, which, shift), which,
                      [&](int v) {
                          std::vector<Sum> s =
                              synthesis_reference(bw, m, k.table.forward, k.coefficients[v]);
                          s.resize(m % 2 == 1 ? bw - 1 : bw);
                          return s;
                      },
                      "transposed dots");
            }
    }
}

// Bit pattern equality (a -0 differs from 0, a NaN equals itself).
bool same_bits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Every vector's result is the same to the bit in a call of all 32 vectors
// as in calls of 2, 4 and 8 that hold it at other positions and with other
// neighbours, and with the table and vectors elsewhere against the cache
// lines, on every instruction set: the dots of up to 4 vectors, one table
// row at a time (on 256-bit halves for AVX-512), give the sums of the passes
// of several rows that the others run.
TEST_P(FusedOrderKernels, VectorsIndependentOfTheirCall)
{
    const auto [bw, m] = GetParam();
    const int all = kernels::kMaxBatchVectors;
    const OrderKernels k(bw, m, all);
    for (Isa isa : supported_isas()) {
        SCOPED_TRACE(kernels::isa_name(isa));
        IsaScope scope(isa);
        const std::vector<int> everyVector = first_vectors(all);
        const auto forward = k.dots(false, everyVector, 0);
        const auto transposed = k.dots(true, everyVector, 0);
        const auto axpys = k.axpys(everyVector, 0);
        for (int nvec : {2, 4, 8})
            for (int start = 0; start < all; start += nvec) {
                // Vectors start .. start+nvec-1, in reverse, then rotated by
                // one: each at another position than in the call of all.
                std::vector<int> which;
                for (int j = nvec - 1; j >= 0; --j) which.push_back((start + j + 1) % all);
                const int shift = start / nvec % 4;  // doubles off the call of all
                const auto f = k.dots(false, which, shift);
                const auto t = k.dots(true, which, shift);
                const auto a = k.axpys(which, shift);
                for (int j = 0; j < nvec; ++j) {
                    const int v = which[j];
                    ASSERT_TRUE(same_bits(f[j], forward[v])) << "forward dots, vector " << v;
                    ASSERT_TRUE(same_bits(t[j], transposed[v])) << "transposed dots, vector " << v;
                    ASSERT_TRUE(same_bits(a[j], axpys[v])) << "axpys, vector " << v;
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, FusedOrderKernels, ::testing::ValuesIn(kOrders), order_name);

}  // namespace
