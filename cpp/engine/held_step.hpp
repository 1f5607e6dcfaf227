// The Legendre step an engine holds, from tables (the cosine-series tables,
// or the sampled ones of small bandwidths) or on the fly, chosen when the
// engine is made: one of three classes of the same interface (cutoff(),
// bytes(), static workspace_doubles(bw, fields), and analyse() or
// synthesize() of the vectors of up to `fields` fields), called per order
// through std::visit.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_HELD_STEP_HPP
#define SPHERCOEF_CPP_ENGINE_HELD_STEP_HPP

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/layout.hpp"
#include "engine/longitude_dfts.hpp"
#include "support/thread_pool.hpp"

namespace sphercoef::detail {

template <class Tables, class Sampled, class OnTheFly>
class HeldStep {
public:
    // Tables(bw, cutoff, pool, dfts, orders), Sampled(bw, cutoff, pool) or
    // OnTheFly(bw, cutoff, pool): the tables of `orders` alone (those a
    // step is then called for) or, when null, of every order.
    HeldStep(LegendreStep step, int bw, int cutoff, ThreadPool &pool, const LongitudeDfts &dfts,
             const std::vector<int> *orders = nullptr)
        : step_(make(step, bw, cutoff, pool, dfts, orders))
    {
    }

    LegendreStep step() const noexcept
    {
        if (std::holds_alternative<Tables>(step_)) return LegendreStep::tables;
        return std::holds_alternative<Sampled>(step_) ? LegendreStep::sampled
                                                      : LegendreStep::on_the_fly;
    }
    int cutoff() const noexcept
    {
        return std::visit([](const auto &s) { return s.cutoff(); }, step_);
    }
    std::size_t bytes() const noexcept
    {
        return std::visit([](const auto &s) { return s.bytes(); }, step_);
    }
    // Doubles of the workspace of one order of up to `fields` fields.
    std::int64_t workspace_doubles(int bw, int fields) const
    {
        return std::visit(
            [bw, fields](const auto &s) {
                return std::decay_t<decltype(s)>::workspace_doubles(bw, fields);
            },
            step_);
    }

    // work(step) with the step held.
    template <class Work>
    void visit(Work &&work) const
    {
        std::visit(std::forward<Work>(work), step_);
    }

private:
    using Held = std::variant<Tables, Sampled, OnTheFly>;

    static Held make(LegendreStep step, int bw, int cutoff, ThreadPool &pool,
                     const LongitudeDfts &dfts, const std::vector<int> *orders)
    {
        switch (step) {
        case LegendreStep::on_the_fly: return Held(std::in_place_type<OnTheFly>, bw, cutoff, pool);
        case LegendreStep::sampled: return Held(std::in_place_type<Sampled>, bw, cutoff, pool);
        case LegendreStep::tables: break;
        }
        return Held(std::in_place_type<Tables>, bw, cutoff, pool, dfts, orders);
    }

    Held step_;
};

}  // namespace sphercoef::detail

#endif
