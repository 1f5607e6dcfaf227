// The table step's sampled form: whole transforms against the step on the
// fly and against the kit (every cutoff, both directions, every form of
// samples, odd and even bw, every instruction set this CPU runs, 1 and 3
// threads), and its tables against the long-double reference at single
// orders of a larger bw, where the functions start far below the range of
// a double.
#include "engine/legendre_sampled.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "engine_runs.hpp"
#include "isa_scope.hpp"
#include "kit_transforms.hpp"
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
using sphercoef::detail::SampledTables;
using sphercoef::detail::ThreadPool;
using sphercoef::kernels::isa_name;

// The sampled form and the step on the fly sum the same functions, from
// values rounded once from long double or by their recurrence in double, in
// other orders (steps_tolerance): not to the bit, since the recurrence's
// values differ from the rounded exact ones in their last bits.

struct Inputs {
    Grid re, im;
    Pair coef;

    explicit Inputs(int bw)
        : re(reference::random_values(4 * bw * bw, 11 + bw)),
          im(reference::random_values(4 * bw * bw, 12)),
          coef{reference::random_values(bw * bw, 13), reference::random_values(bw * bw, 14)}
    {
    }
};

// Both directions of the sampled form against the step on the fly, in
// every form of samples, with the kernels of the current instruction set.
void expect_agrees_with_the_step_on_the_fly(int bw, int cutoff, int threads)
{
    const Inputs in(bw);
    ForwardEngine forward(bw, cutoff, threads, LegendreStep::sampled);
    ForwardEngine forwardFly(bw, cutoff, 1, LegendreStep::on_the_fly);
    InverseEngine inverse(bw, cutoff, threads, LegendreStep::sampled);
    InverseEngine inverseFly(bw, cutoff, 1, LegendreStep::on_the_fly);
    EXPECT_EQ(forward.step(), LegendreStep::sampled);
    EXPECT_EQ(inverse.step(), LegendreStep::sampled);
    EXPECT_EQ(forward.cutoff(), cutoff);
    EXPECT_EQ(inverse.cutoff(), cutoff);
    for (Form form : kForms) {
        SCOPED_TRACE(form_name(form));
        EXPECT_LE(relative_diff(engine_runs::forward(forward, in.re, in.im, form),
                                engine_runs::forward(forwardFly, in.re, in.im, form)),
                  steps_tolerance(bw));
        EXPECT_LE(relative_diff(engine_runs::inverse(inverse, in.coef, form),
                                engine_runs::inverse(inverseFly, in.coef, form)),
                  steps_tolerance(bw));
    }
}

TEST(SampledStep, AgreesWithTheStepOnTheFlyAtEveryCutoffAndInstructionSet)
{
    for (const auto isa : supported_isas()) {
        const IsaScope scope(isa);
        for (int bw : {1, 2, 3, 7, 8, 16, 17, 33, 64, 65})
            for (int cutoff : cutoffs_of(bw)) {
                SCOPED_TRACE(std::string(isa_name(isa)) + ", bw " + std::to_string(bw) +
                             " cutoff " + std::to_string(cutoff));
                expect_agrees_with_the_step_on_the_fly(bw, cutoff, 1);
            }
    }
}

TEST(SampledStep, AgreesWithTheStepOnTheFlyAtALargerBandwidthOnThreeThreads)
{
    expect_agrees_with_the_step_on_the_fly(256, 256, 3);
}

// The kit with tables of the functions at the exact colatitudes: the same
// sums up to rounding (the kit's inverse also takes its 15-digit angles in
// the sines of odd orders, as test_engine states).
TEST(SampledStep, AgreesWithTheKit)
{
    const double inverseExtra = 8 * static_cast<double>(reference::kPi - reference::kPiSamples);
    for (const kit::Case &c : kit::cases()) {
        SCOPED_TRACE(kit::name(c));
        const Inputs in(c.bw);
        ForwardEngine forward(c.bw, c.cutoff, 1, LegendreStep::sampled);
        InverseEngine inverse(c.bw, c.cutoff, 1, LegendreStep::sampled);
        EXPECT_LE(relative_diff(engine_runs::forward(forward, in.re, in.im, Form::complex),
                                kit::forward(c.bw, c.cutoff, in.re, in.im, 0,
                                             kit::Tables::recurrence)),
                  steps_tolerance(c.bw));
        EXPECT_LE(relative_diff(engine_runs::inverse(inverse, in.coef, Form::complex),
                                kit::inverse(c.bw, c.cutoff, in.coef, 0, kit::Tables::recurrence)),
                  steps_tolerance(c.bw) + inverseExtra);
    }
}

TEST(SampledStep, GivesTheSameBitsOnAnyNumberOfThreads)
{
    for (int bw : {33, 64}) {
        SCOPED_TRACE("bw " + std::to_string(bw));
        const Inputs in(bw);
        ForwardEngine one(bw, bw, 1, LegendreStep::sampled), three(bw, bw, 3, LegendreStep::sampled);
        InverseEngine inverseOne(bw, bw, 1, LegendreStep::sampled);
        InverseEngine inverseThree(bw, bw, 3, LegendreStep::sampled);
        const Pair a = engine_runs::forward(one, in.re, in.im, Form::complex);
        const Pair b = engine_runs::forward(three, in.re, in.im, Form::complex);
        EXPECT_EQ(a.re, b.re);
        EXPECT_EQ(a.im, b.im);
        const Pair c = engine_runs::inverse(inverseOne, in.coef, Form::complex);
        const Pair d = engine_runs::inverse(inverseThree, in.coef, Form::complex);
        EXPECT_EQ(c.re, d.re);
        EXPECT_EQ(c.im, d.im);
    }
}

// --- The tables at single orders ---

long double colatitude(int j, int bw) { return (2 * j + 1) * sphercoef::detail::kPi / (4.0L * bw); }

// Orders of bw 256 whose P_m^m lies far below the range of a double at the
// first rings (m log2 sin theta_0 = -2090 at m = 250), and small ones.
constexpr int kTableBw = 256;
constexpr int kTableOrders[] = {0, 1, 2, 17, 128, 250, 255};

// The table of order m of bandwidth bw in one form against the reference.
void expect_order_holds_the_functions(const sphercoef::kernels::SampledOrder &order, int m, int bw,
                                      bool analysis)
{
    ASSERT_EQ(order.degrees, bw - m);
    ASSERT_EQ(order.rings, bw);
    double worst = 0, largest = 1;
    for (int j = 0; j < bw; ++j) {
        const long double theta = colatitude(j, bw);
        const std::vector<long double> p =
            reference::plm_column_at(m, bw - 1, std::cos(theta), std::sin(theta));
        for (int i = 0; i < bw - m; ++i) {
            const double value =
                order.table[sphercoef::kernels::sampled_index(i, j, bw - m, bw, analysis)];
            worst = std::max(worst, static_cast<double>(std::fabs(value - p[i])));
            largest = std::max(largest, static_cast<double>(std::fabs(p[i])));
        }
    }
    EXPECT_LE(worst, 1e-14 * largest);
}

// Every value of the orders' tables in both forms against the long-double
// reference: rounded once from the long-double recurrence, whose own error
// lies far below a double's rounding here.
TEST(SampledTablesOfOrders, HoldTheFunctionsAtTheRingsInBothForms)
{
    ThreadPool pool(2);
    const int bw = kTableBw;
    for (bool analysis : {true, false}) {
        const SampledTables tables(bw, analysis, pool);
        for (int m : kTableOrders) {
            SCOPED_TRACE(std::string(analysis ? "analysis" : "synthesis") + " form, m " +
                         std::to_string(m));
            expect_order_holds_the_functions(tables.order(m), m, bw, analysis);
        }
    }
}

// The padding of the tiles is zero: the sums read it.
TEST(SampledTablesOfOrders, PadTheirTilesWithZeros)
{
    ThreadPool pool(1);
    for (int bw : {5, 17, 40}) {
        for (bool analysis : {true, false}) {
            const SampledTables tables(bw, analysis, pool);
            for (int m = 0; m < bw; ++m) {
                const sphercoef::kernels::SampledOrder order = tables.order(m);
                const std::int64_t doubles =
                    sphercoef::kernels::sampled_order_doubles(order.degrees, bw, analysis);
                std::vector<bool> used(static_cast<std::size_t>(doubles), false);
                for (int i = 0; i < order.degrees; ++i)
                    for (int j = 0; j < bw; ++j)
                        used[sphercoef::kernels::sampled_index(i, j, order.degrees, bw,
                                                               analysis)] = true;
                int nonzeroPadding = 0;
                for (std::int64_t k = 0; k < doubles; ++k)
                    nonzeroPadding += !used[k] && order.table[k] != 0.0 ? 1 : 0;
                EXPECT_EQ(nonzeroPadding, 0) << "bw " << bw << " m " << m;
            }
        }
    }
}

// About bw^3 / 2 doubles, the padding of the tiles beside.
TEST(SampledTablesOfOrders, HoldAboutHalfTheCubeOfTheBandwidth)
{
    for (int bw : {16, 64, 100, 256})
        for (bool analysis : {true, false}) {
            const double doubles = static_cast<double>(SampledTables::bytes(bw, analysis)) / 8;
            const double half = bw * (bw + 1.0) * bw / 2;
            EXPECT_GE(doubles, half) << bw;
            EXPECT_LE(doubles, half + 16.0 * bw * bw) << bw;
        }
    ForwardEngine engine(64, 64, 1, LegendreStep::sampled);
    EXPECT_GE(engine.bytes(), SampledTables::bytes(64, true));
}

}  // namespace
