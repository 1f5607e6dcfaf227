// Stopping a transform before it ends: under a scope the engine asks at
// every row block and order, changes no bit while it is not told to stop,
// stops at once when it is (nothing more written), and the engine then
// gives the right results on its next call.
#include "support/interruption.hpp"

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.hpp"

namespace {

using sphercoef::detail::ForwardEngine;
using sphercoef::detail::Interrupted;
using sphercoef::detail::Interruption;
using sphercoef::detail::InterruptionScope;
using sphercoef::detail::InverseEngine;
using sphercoef::detail::LegendreStep;

// Tells the transform to stop from its `stopAt`-th question on (never for
// 0), and counts the questions.
class StopAt final : public Interruption {
public:
    explicit StopAt(long stopAt) : stopAt_(stopAt) {}

    bool requested() noexcept override
    {
        const long asked = ++asked_;
        return stopAt_ != 0 && asked >= stopAt_;
    }
    long asked() const { return asked_.load(); }

private:
    long stopAt_;
    std::atomic<long> asked_{0};
};

struct Case {
    LegendreStep step;
    bool forward;
    int fields;
    int threads;
};

std::string case_name(const testing::TestParamInfo<Case> &info)
{
    const Case &c = info.param;
    const char *step = c.step == LegendreStep::tables       ? "tables"
                       : c.step == LegendreStep::sampled    ? "sampled"
                                                             : "on_the_fly";
    return std::string(step) + (c.forward ? "_forward_" : "_inverse_") +
           std::to_string(c.fields) + "_fields_" + std::to_string(c.threads) + "_threads";
}

constexpr int kBw = 24;
constexpr double kUnwritten = std::numeric_limits<double>::quiet_NaN();

// The engines of a case and its inputs: complex samples (forward) or
// coefficients (inverse) of `fields` fields, random.
class Engines {
public:
    explicit Engines(const Case &c)
        : c_(c), forward_(kBw, kBw / 2, c.threads, c.step),
          inverse_(kBw, kBw / 2, c.threads, c.step)
    {
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> uniform(-1, 1);
        for (std::vector<double> *v : {&inRe_, &inIm_}) {
            v->resize(static_cast<std::size_t>(c.fields) * in_size());
            for (double &x : *v) x = uniform(random);
        }
    }

    // The outputs of one call (real parts, then imaginary parts), from
    // outputs that hold kUnwritten.
    std::vector<double> call()
    {
        const std::size_t n = static_cast<std::size_t>(c_.fields) * out_size();
        std::vector<double> out(2 * n, kUnwritten);
        if (c_.forward)
            forward_.transform(inRe_.data(), inIm_.data(), out.data(), out.data() + n, c_.fields);
        else
            inverse_.transform(inRe_.data(), inIm_.data(), out.data(), out.data() + n, c_.fields);
        return out;
    }

    // The questions an uninterrupted call asks at least: one per row block
    // and order of each group of up to 8 fields, and one after each group.
    long items() const
    {
        const long groups = (c_.fields + 7) / 8;
        const long blocks = (2 * kBw + 7) / 8;
        return c_.fields * blocks + groups * (kBw + 1);
    }

private:
    std::size_t grid_size() const { return 4 * std::size_t{kBw} * kBw; }
    std::size_t coefficient_size() const { return std::size_t{kBw} * kBw; }
    std::size_t in_size() const { return c_.forward ? grid_size() : coefficient_size(); }
    std::size_t out_size() const { return c_.forward ? coefficient_size() : grid_size(); }

    Case c_;
    ForwardEngine forward_;
    InverseEngine inverse_;
    std::vector<double> inRe_, inIm_;
};

bool all_unwritten(const std::vector<double> &values)
{
    for (double v : values)
        if (!std::isnan(v)) return false;
    return true;
}

class Interruptions : public testing::TestWithParam<Case> {};

TEST_P(Interruptions, AreAskedAtEveryItemAndChangeNoBitUntilTheyStop)
{
    Engines run(GetParam());
    const std::vector<double> plain = run.call();
    StopAt never(0);
    {
        const InterruptionScope scope(never);
        EXPECT_EQ(run.call(), plain);
    }
    EXPECT_GE(never.asked(), run.items());
    // Out of the scope nothing is asked.
    const long asked = never.asked();
    EXPECT_EQ(run.call(), plain);
    EXPECT_EQ(never.asked(), asked);
}

TEST_P(Interruptions, StopTheCallAndLeaveTheEngineUsable)
{
    Engines run(GetParam());
    const std::vector<double> plain = run.call();
    for (long stopAt : {1L, 2L, run.items() / 2}) {
        StopAt stop(stopAt);
        {
            const InterruptionScope scope(stop);
            EXPECT_THROW(run.call(), Interrupted) << stopAt;
        }
        EXPECT_EQ(run.call(), plain) << "after a stop at question " << stopAt;
    }
}

TEST(Interruptions, WriteNothingWhenToldToStopAtTheFirstQuestion)
{
    for (bool forward : {true, false}) {
        const int n = forward ? kBw * kBw : 4 * kBw * kBw;
        std::vector<double> in(4 * kBw * kBw, 1.0), re(n, kUnwritten), im(n, kUnwritten);
        ForwardEngine f(kBw, kBw, 2, LegendreStep::on_the_fly);
        InverseEngine i(kBw, kBw, 2, LegendreStep::on_the_fly);
        StopAt first(1);
        const InterruptionScope scope(first);
        if (forward)
            EXPECT_THROW(f.transform(in.data(), in.data(), re.data(), im.data()), Interrupted);
        else
            EXPECT_THROW(i.transform(in.data(), in.data(), re.data(), im.data()), Interrupted);
        EXPECT_TRUE(all_unwritten(re) && all_unwritten(im)) << forward;
    }
}

TEST(Interruptions, ScopesNestAndEnd)
{
    StopAt outer(0), inner(0);
    EXPECT_EQ(InterruptionScope::active(), nullptr);
    {
        const InterruptionScope a(outer);
        {
            const InterruptionScope b(inner);
            EXPECT_EQ(InterruptionScope::active(), &inner);
        }
        EXPECT_EQ(InterruptionScope::active(), &outer);
    }
    EXPECT_EQ(InterruptionScope::active(), nullptr);
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (LegendreStep step :
         {LegendreStep::tables, LegendreStep::on_the_fly, LegendreStep::sampled})
        for (bool forward : {true, false}) {
            all.push_back({step, forward, 1, 1});
            all.push_back({step, forward, 9, 3});
        }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Steps, Interruptions, testing::ValuesIn(cases()), case_name);

}  // namespace
