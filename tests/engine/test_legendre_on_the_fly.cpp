// The engine's Legendre step on the fly: whole transforms against the step
// from tables (every cutoff, both directions, every form of samples, odd and
// even bw, every instruction set this CPU runs), and single orders at large
// bw, where the functions start far below the range of a double, against
// the long-double reference at chosen rings; and the vectors of several
// fields in one call against each field's call alone, to the bit (rows
// written past the caches or not).
#include "engine/legendre_on_the_fly.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "engine_runs.hpp"
#include "isa_scope.hpp"
#include "reference.hpp"

namespace {

using engine_runs::cutoffs_of;
using engine_runs::Form;
using engine_runs::form_name;
using engine_runs::kForms;
using engine_runs::relative_diff;
using engine_runs::steps_tolerance;
using isa_scope::IsaScope;
using isa_scope::supported_isas;
using kit::Grid;
using kit::Pair;
using sphercoef::detail::ForwardEngine;
using sphercoef::detail::InverseEngine;
using sphercoef::detail::LegendreStep;
using sphercoef::detail::OnTheFlyAnalysis;
using sphercoef::detail::OnTheFlySynthesis;
using sphercoef::detail::OrderVectors;
using sphercoef::detail::ThreadPool;
using sphercoef::kernels::isa_name;

// Both directions of the two steps on the same random samples and
// coefficients, in every form, with the kernels of the current instruction
// set.
void expect_steps_agree(int bw, int cutoff)
{
    const int nn = 4 * bw * bw;
    const Grid re = reference::random_values(nn, 11 + bw), im = reference::random_values(nn, 12);
    const Pair coef{reference::random_values(bw * bw, 13), reference::random_values(bw * bw, 14)};
    ForwardEngine forwardTables(bw, cutoff, 1), forward(bw, cutoff, 1, LegendreStep::on_the_fly);
    InverseEngine inverseTables(bw, cutoff, 1), inverse(bw, cutoff, 1, LegendreStep::on_the_fly);
    EXPECT_EQ(forward.step(), LegendreStep::on_the_fly);
    EXPECT_EQ(inverse.step(), LegendreStep::on_the_fly);
    EXPECT_EQ(forward.cutoff(), cutoff);
    EXPECT_EQ(inverse.cutoff(), cutoff);
    for (Form form : kForms) {
        SCOPED_TRACE(form_name(form));
        EXPECT_LE(relative_diff(engine_runs::forward(forward, re, im, form),
                                engine_runs::forward(forwardTables, re, im, form)),
                  steps_tolerance(bw));
        const Pair samples = engine_runs::inverse(inverse, coef, form);
        const Pair tableSamples = engine_runs::inverse(inverseTables, coef, form);
        EXPECT_LE(relative_diff(samples, tableSamples), steps_tolerance(bw));
    }
}

TEST(OnTheFlyStep, AgreesWithTheTablesAtEveryCutoffAndInstructionSet)
{
    for (const auto isa : supported_isas()) {
        const IsaScope scope(isa);
        for (int bw : {1, 2, 3, 7, 8, 16, 33, 64, 65})
            for (int cutoff : cutoffs_of(bw)) {
                SCOPED_TRACE(std::string(isa_name(isa)) + ", bw " + std::to_string(bw) +
                             " cutoff " + std::to_string(cutoff));
                expect_steps_agree(bw, cutoff);
            }
    }
}

TEST(OnTheFlyStep, AgreesWithTheTablesAtALargerBandwidth) { expect_steps_agree(256, 256); }

TEST(OnTheFlyStep, HoldsNoTables)
{
    ThreadPool pool(1);
    // Up to the held bandwidth: the recurrence of every order, bw (bw + 1)
    // doubles, beside the rings' O(bw); beyond it O(bw) alone.
    const int held = sphercoef::detail::RingRecurrences::kHeldBandwidth;
    const std::size_t heldBytes = OnTheFlyAnalysis(held, held, pool).bytes();
    EXPECT_GE(heldBytes, sizeof(double) * held * (held + 1.0));
    EXPECT_LE(heldBytes, sizeof(double) * held * (held + 8.0));
    EXPECT_LE(OnTheFlySynthesis(8192, 8192, pool).bytes(), sizeof(double) * 8 * 8192);
    ForwardEngine tables(64, 64, 1), onTheFly(64, 64, 1, LegendreStep::on_the_fly);
    EXPECT_LT(onTheFly.bytes(), tables.bytes());
}

// --- Single orders at large bw ---

long double colatitude(int j, int bw) { return (2 * j + 1) * sphercoef::detail::kPi / (4.0L * bw); }

// The first ring j < bw where m log2 sin(theta_j) (the binary exponent of
// P_m^m there, near enough) reaches `exponent`.
int ring_where_start_reaches(int bw, int m, double exponent)
{
    int j = 0;
    while (j < bw - 1 && m * std::log2(std::sin(colatitude(j, bw))) < exponent) ++j;
    return j;
}

// Rings from where P_m^m lies far below the range of a double (its values
// stay negligible up to bw), across the bottom of that range and the point
// where the step's values join its sums, to where they start near one.
std::vector<int> rings_across_the_scaled_range(int bw, int m)
{
    std::vector<int> rings;
    for (double exponent : {-20000.0, -1100.0, -1000.0, -200.0, -135.0, -120.0, -10.0}) {
        const int j = ring_where_start_reaches(bw, m, exponent);
        if (std::find(rings.begin(), rings.end(), j) == rings.end()) rings.push_back(j);
    }
    return rings;
}

// P_l^m at ring j (north), l = m..bw-1, from the long-double reference at
// the ring's cosine rounded to double, as the step takes it.  (Near the
// poles, at large m, the functions change fast enough with x for that
// rounding alone to move them by some 1e-11 of their largest value at bw
// 8192; the sine the step takes in long double.)
std::vector<long double> reference_column(int bw, int m, int j)
{
    const long double theta = colatitude(j, bw);
    const double x = static_cast<double>(std::cos(theta));
    return reference::plm_column_at(m, bw - 1, x, std::sin(theta));
}

long double largest(const std::vector<long double> &values)
{
    long double most = 0;
    for (long double v : values) most = std::max(most, std::fabs(v));
    return most;
}

// The rings of rings_across_the_scaled_range and the reference's functions
// there.
struct ReferenceRings {
    std::vector<int> rings;
    std::vector<std::vector<long double>> columns;

    ReferenceRings(int bw, int m) : rings(rings_across_the_scaled_range(bw, m))
    {
        for (int j : rings) columns.push_back(reference_column(bw, m, j));
    }
};

// The recurrence loses about one rounding of the largest value per degree.
double recurrence_tolerance(int bw) { return 2e-16 * bw; }

struct LargeOrder {
    int bw;
    int m;
};
constexpr LargeOrder kLargeOrders[] = {{4096, 1500}, {4096, 4000}, {8192, 5000}, {8192, 7000}};

// The analysis of Fourier rows that are 1 at one ring and 0 elsewhere, with
// unit weights, gives the functions at that ring: a north and a south ring
// of each pair, four vectors a call.
TEST(OnTheFlyStep, AnalysesSingleOrdersRightFarBelowTheDoubleRange)
{
    ThreadPool pool(1);
    bool sawScaledStartGrowIntoRange = false;
    for (const LargeOrder &c : kLargeOrders) {
        const int bw = c.bw, m = c.m, n = 2 * bw, degrees = bw - m;
        const OnTheFlyAnalysis step(bw, bw, pool);
        std::vector<double> weights(2 * n, 1.0), workspace(OnTheFlyAnalysis::workspace_doubles(bw, 1));
        std::vector<double> rows(4 * n), blocks(4 * degrees);
        const ReferenceRings reference(bw, m);
        const std::size_t count = reference.rings.size();
        for (const auto isa : supported_isas()) {
            const IsaScope scope(isa);
            for (std::size_t first = 0; first < count; first += 2) {
                const std::size_t pair[2] = {first, std::min(first + 1, count - 1)};
                OrderVectors<double> order;
                order.count = 4;
                order.fields = 1;
                std::fill(rows.begin(), rows.end(), 0.0);
                for (int v = 0; v < 4; ++v) {
                    order.row[v] = rows.data() + v * n;
                    order.block[v] = blocks.data() + v * degrees;
                    order.sign[v] = 1.0;
                    const int j = reference.rings[pair[v / 2]];
                    order.row[v][v % 2 == 0 ? j : n - 1 - j] = 1.0;
                }
                step.analyse(m, order, weights.data(), workspace.data());
                for (int v = 0; v < 4; ++v) {
                    const int j = reference.rings[pair[v / 2]];
                    SCOPED_TRACE(std::string(isa_name(isa)) + ", bw " + std::to_string(bw) +
                                 " m " + std::to_string(m) + " ring " + std::to_string(j) +
                                 (v % 2 == 0 ? " north" : " south"));
                    const std::vector<long double> &p = reference.columns[pair[v / 2]];
                    const long double most = largest(p);
                    if (m * std::log2(std::sin(colatitude(j, bw))) < -1022 && most > 0.1)
                        sawScaledStartGrowIntoRange = true;
                    double worst = 0;
                    for (int i = 0; i < degrees; ++i) {
                        const long double expected = (v % 2 == 1 && i % 2 == 1) ? -p[i] : p[i];
                        worst = std::max(worst, static_cast<double>(std::fabs(order.block[v][i] -
                                                                              expected)));
                    }
                    EXPECT_LE(worst, recurrence_tolerance(bw) * std::max(1.0L, most));
                }
            }
        }
    }
    EXPECT_TRUE(sawScaledStartGrowIntoRange);
}

// The synthesis of random coefficients at the same rings, north and south,
// against the sums of the reference's functions.
TEST(OnTheFlyStep, SynthesizesSingleOrdersRightFarBelowTheDoubleRange)
{
    ThreadPool pool(1);
    for (const LargeOrder &c : kLargeOrders) {
        const int bw = c.bw, m = c.m, n = 2 * bw, degrees = bw - m;
        const OnTheFlySynthesis step(bw, bw, pool);
        std::vector<double> workspace(OnTheFlySynthesis::workspace_doubles(bw, 1)), rows(2 * n);
        const std::vector<double> coef = reference::random_values(2 * degrees, 21);
        OrderVectors<const double> order;
        order.count = 2;
        order.fields = 1;
        for (int v = 0; v < 2; ++v) {
            order.row[v] = rows.data() + v * n;
            order.block[v] = coef.data() + v * degrees;
            order.sign[v] = v == 0 ? 1.0 : -1.0;
        }
        const ReferenceRings reference(bw, m);
        for (const auto isa : supported_isas()) {
            const IsaScope scope(isa);
            step.synthesize(m, order, workspace.data());
            for (std::size_t r = 0; r < reference.rings.size(); ++r)
                for (int v = 0; v < 2; ++v) {
                    const int j = reference.rings[r];
                    SCOPED_TRACE(std::string(isa_name(isa)) + ", bw " + std::to_string(bw) +
                                 " m " + std::to_string(m) + " ring " + std::to_string(j));
                    const std::vector<long double> &p = reference.columns[r];
                    long double north = 0, south = 0;
                    for (int i = 0; i < degrees; ++i) {
                        const long double term = order.block[v][i] * p[i];
                        north += term;
                        south += i % 2 == 0 ? term : -term;
                    }
                    const long double scale = order.sign[v] / std::sqrt(2 * sphercoef::detail::kPi);
                    const double tolerance =
                        recurrence_tolerance(bw) * std::max(1.0L, largest(p)) * std::sqrt(degrees);
                    EXPECT_LE(std::fabs(order.row[v][j] - scale * north), tolerance);
                    EXPECT_LE(std::fabs(order.row[v][n - 1 - j] - scale * south), tolerance);
                }
        }
    }
}

// The vectors of `fields` fields of order m, `per` (2 or 4) a field, their
// rows at rows + v 2bw and their blocks at blocks + v (bw - m), from vector
// `first` on.
template <class Coefficient>
OrderVectors<Coefficient> order_of_fields(int bw, int m, int fields, int per, int first,
                                          double *rows, Coefficient *blocks)
{
    OrderVectors<Coefficient> order;
    order.count = fields * per;
    order.fields = fields;
    for (int v = 0; v < order.count; ++v) {
        order.row[v] = rows + (first + v) * 2 * bw;
        order.block[v] = blocks + (first + v) * (bw - m);
        order.sign[v] = (first + v) % 4 < 2 ? 1.0 : -1.0;
    }
    return order;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b)
{
    return std::ranges::equal(a, b, [](double u, double v) {
        return std::bit_cast<std::uint64_t>(u) == std::bit_cast<std::uint64_t>(v);
    });
}

// Rows of 2bw doubles for `vectors` vectors, side by side from `shift`
// doubles past a cache line: the synthesis writes whole blocks of aligned
// rows past the caches when a call's grids are large, the others as usual.
class Rows {
public:
    Rows(int vectors, int n, int shift) : storage_(std::size_t(vectors) * n + 16, 0.0)
    {
        const auto at = reinterpret_cast<std::uintptr_t>(storage_.data());
        first_ = storage_.data() + (64 - at % 64) % 64 / sizeof(double) + shift;
        values_ = vectors * n;
    }
    double *data() { return first_; }
    std::vector<double> values() const { return {first_, first_ + values_}; }

private:
    std::vector<double> storage_;
    double *first_;
    int values_;
};

// Up to kMaxBatchVectors vectors in one call (the fields of a batch) give
// each vector what a call of its field's vectors alone gives, to the bit,
// with every instruction set, whether the recurrence runs once for all of
// them (the synthesis, the analysis of two fields or more) or once a
// field, and whether the rows are written past the caches (at bw 100 eight
// fields' grids are large enough and one field's are not; at bw 500 both
// are) or not (rows off the cache lines).  Orders of several blocks of
// ring pairs, some starting far below the double range (m = 450 at bw 500),
// the last block of pairs partly filled at bw 100; two or four vectors a
// field, one to eight fields.
TEST(OnTheFlyStep, FieldsInOneCallGiveTheirSingleCallsToTheBit)
{
    struct Case {
        int bw;
        std::vector<int> orders;
    };
    const Case cases[] = {{100, {0, 3, 60}}, {500, {0, 7, 450}}};
    ThreadPool pool(1);
    const int maxFields = sphercoef::kernels::kMaxFields;
    for (const Case &c : cases) {
        const int bw = c.bw, n = 2 * bw;
        const OnTheFlyAnalysis analysis(bw, bw, pool);
        const OnTheFlySynthesis synthesis(bw, bw, pool);
        std::vector<double> workspace(std::max(OnTheFlyAnalysis::workspace_doubles(bw, maxFields),
                                               OnTheFlySynthesis::workspace_doubles(bw, maxFields)));
        const std::vector<double> weights = reference::random_values(2 * n, 31);
        for (const auto isa : supported_isas()) {
            const IsaScope scope(isa);
            for (int m : c.orders)
                for (int per : {2, 4})
                    for (int fields : {2, 3, maxFields}) {
                        SCOPED_TRACE(std::string(isa_name(isa)) + ", bw " + std::to_string(bw) +
                                     ", m " + std::to_string(m) + ", " + std::to_string(per) +
                                     " vectors a field, " + std::to_string(fields) + " fields");
                        const int vectors = fields * per, degrees = bw - m;
                        std::vector<double> rows = reference::random_values(vectors * n, 32 + m);
                        const std::vector<double> coef = reference::random_values(vectors * degrees, 33);
                        std::vector<double> together(vectors * degrees), alone(together.size());
                        analysis.analyse(m, order_of_fields(bw, m, fields, per, 0, rows.data(), together.data()),
                                         weights.data(), workspace.data());
                        for (int f = 0; f < fields; ++f)
                            analysis.analyse(m, order_of_fields(bw, m, 1, per, f * per, rows.data(), alone.data()),
                                             weights.data(), workspace.data());
                        EXPECT_TRUE(same_bits(together, alone)) << "analysis";

                        for (int shift : {0, 1}) {
                            Rows rowsTogether(vectors, n, shift), rowsAlone(vectors, n, shift);
                            synthesis.synthesize(
                                m, order_of_fields(bw, m, fields, per, 0, rowsTogether.data(), coef.data()),
                                workspace.data());
                            for (int f = 0; f < fields; ++f)
                                synthesis.synthesize(
                                    m, order_of_fields(bw, m, 1, per, f * per, rowsAlone.data(), coef.data()),
                                    workspace.data());
                            EXPECT_TRUE(same_bits(rowsTogether.values(), rowsAlone.values()))
                                << "synthesis, rows " << shift << " doubles past a cache line";
                        }
                    }
        }
    }
}

// --- Non-finite values ---

// A NaN or an infinity at position `at` (a ring of a Fourier row for the
// analysis, a degree of a coefficient block for the synthesis) of a vector.
struct BadValue {
    int vector;
    int at;
    double value;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The vectors of `values` (`stride` apart) with the bad values of the first
// `vectors` in place, and which vectors hold one.
struct WithBadValues {
    std::vector<double> values;
    std::vector<bool> bad;

    WithBadValues(std::vector<double> clean, int vectors, int stride,
                  std::span<const BadValue> table)
        : values(std::move(clean)), bad(vectors, false)
    {
        for (const BadValue &b : table)
            if (b.vector < vectors) {
                values[b.vector * stride + b.at] = b.value;
                bad[b.vector] = true;
            }
    }
};

// Each vector's `count` outputs of `out`: all non-finite for a bad vector,
// the bits of `clean` for the others.
void expect_bad_vectors_alone(const std::vector<double> &out, const std::vector<double> &clean,
                              int count, const std::vector<bool> &bad, const char *step)
{
    for (std::size_t v = 0; v < bad.size(); ++v) {
        const auto first = out.begin() + v * count, last = first + count;
        const auto cleanFirst = clean.begin() + v * count;
        if (bad[v])
            EXPECT_TRUE(std::all_of(first, last, [](double x) { return !std::isfinite(x); }))
                << step << ", vector " << v;
        else
            EXPECT_TRUE(same_bits({first, last}, {cleanFirst, cleanFirst + count}))
                << step << ", vector " << v;
    }
}

// Every coefficient of an order depends on each ring's value, and every
// ring on each coefficient: a vector with a NaN or an infinity has every
// output non-finite, with every instruction set, also where the step skips
// the rings by the poles in the lowest degrees (m 120 at bw 200, where the
// first ring starts near 2^-960); the other vectors of the call give the
// bits of a call without it.  Four vectors in registers, and eight, whose
// runs are recorded.
TEST(OnTheFlyStep, ANonFiniteValueReachesAllOfItsVectorAndNoOther)
{
    const int bw = 200, m = 120, n = 2 * bw, degrees = bw - m;
    // The northern polar ring, the southern ring of pair 1, a mid-latitude
    // one; the lowest degrees and the highest.
    const BadValue inRows[] = {{0, 0, kNaN}, {1, n - 2, kInf}, {5, bw / 2, -kInf}};
    const BadValue inCoefficients[] = {{0, 0, kNaN}, {1, 1, kInf}, {5, degrees - 1, kNaN}};
    ThreadPool pool(1);
    const OnTheFlyAnalysis analysis(bw, bw, pool);
    const OnTheFlySynthesis synthesis(bw, bw, pool);
    std::vector<double> workspace(std::max(OnTheFlyAnalysis::workspace_doubles(bw, 2),
                                           OnTheFlySynthesis::workspace_doubles(bw, 2)));
    const std::vector<double> weights = reference::random_values(2 * n, 41);
    for (const auto isa : supported_isas()) {
        const IsaScope scope(isa);
        for (int fields : {1, 2}) {
            SCOPED_TRACE(std::string(isa_name(isa)) + ", " + std::to_string(fields) + " fields");
            const int vectors = 4 * fields;
            const std::vector<double> rows = reference::random_values(vectors * n, 42);
            const std::vector<double> coef = reference::random_values(vectors * degrees, 43);
            WithBadValues badRows(rows, vectors, n, inRows);
            const WithBadValues badCoef(coef, vectors, degrees, inCoefficients);

            // The vectors of `fields` fields, four a field, from rows and blocks.
            const auto vectors_of = [&](double *rowsAt, auto *blocksAt) {
                return order_of_fields(bw, m, fields, 4, 0, rowsAt, blocksAt);
            };
            std::vector<double> clean(vectors * degrees), out(clean.size()), rowsCopy = rows;
            analysis.analyse(m, vectors_of(rowsCopy.data(), clean.data()), weights.data(),
                             workspace.data());
            analysis.analyse(m, vectors_of(badRows.values.data(), out.data()), weights.data(),
                             workspace.data());
            expect_bad_vectors_alone(out, clean, degrees, badRows.bad, "analysis");

            std::vector<double> cleanRows(vectors * n), outRows(vectors * n);
            synthesis.synthesize(m, vectors_of(cleanRows.data(), coef.data()), workspace.data());
            synthesis.synthesize(m, vectors_of(outRows.data(), badCoef.values.data()),
                                 workspace.data());
            expect_bad_vectors_alone(outRows, cleanRows, n, badCoef.bad, "synthesis");
        }
    }
}

}  // namespace
