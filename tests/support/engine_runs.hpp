// The engine's transforms run on test arrays in each form of samples
// (complex in two arrays, real, complex interleaved), with the Legendre step
// as a parameter, and the relative difference of two results.
#ifndef SPHERCOEF_TESTS_ENGINE_RUNS_HPP
#define SPHERCOEF_TESTS_ENGINE_RUNS_HPP

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "kit_transforms.hpp"
#include "reference.hpp"

namespace engine_runs {

using kit::Grid;
using kit::Pair;
using sphercoef::detail::LegendreStep;

inline constexpr LegendreStep kSteps[] = {LegendreStep::tables, LegendreStep::on_the_fly};

inline std::string step_name(LegendreStep step)
{
    return step == LegendreStep::tables ? "tables" : "on the fly";
}

enum class Form { complex, real, interleaved };

inline constexpr Form kForms[] = {Form::complex, Form::real, Form::interleaved};

inline std::string form_name(Form form)
{
    return form == Form::complex ? "complex" : form == Form::real ? "real" : "interleaved";
}

// Two Legendre steps that sum the same functions, from tables of exact
// values or by their recurrence at the rings, in other orders: their
// outputs differ by the rounding of sums of up to 2bw terms and of the
// recurrence, a few times 1e-16 times bw of the largest value (of random
// samples, whose coefficients are small beside them).
inline double steps_tolerance(int bw) { return 1e-14 + 2e-15 * bw; }

// The cutoffs the steps are compared at: none, one, half and every order
// seminaive, each once.
inline std::vector<int> cutoffs_of(int bw)
{
    std::vector<int> all;
    for (int cutoff : {0, 1, bw / 2, bw})
        if (std::find(all.begin(), all.end(), cutoff) == all.end() && cutoff <= bw)
            all.push_back(cutoff);
    return all;
}

// Largest difference over the largest value of b.
inline double relative_diff(const Pair &a, const Pair &b)
{
    const double scale = std::fmax(reference::max_abs(b.re), reference::max_abs(b.im));
    return std::fmax(reference::max_abs_diff(a.re, b.re), reference::max_abs_diff(a.im, b.im)) /
           scale;
}

// The coefficients of the samples re + i im (re alone for real samples).
inline Pair forward(sphercoef::detail::ForwardEngine &engine, const Grid &re, const Grid &im,
                    Form form)
{
    const int bw = engine.bandwidth();
    Pair c{std::vector<double>(bw * bw), std::vector<double>(bw * bw)};
    switch (form) {
    case Form::complex: engine.transform(re.data(), im.data(), c.re.data(), c.im.data()); break;
    case Form::real: engine.transform_real(re.data(), c.re.data(), c.im.data()); break;
    case Form::interleaved: {
        Grid both(2 * re.size());
        for (std::size_t i = 0; i < re.size(); ++i) {
            both[2 * i] = re[i];
            both[2 * i + 1] = im[i];
        }
        engine.transform_interleaved(both.data(), c.re.data(), c.im.data());
        break;
    }
    }
    return c;
}

// The samples of the coefficients coef, in two arrays (re alone for real
// samples).
inline Pair inverse(sphercoef::detail::InverseEngine &engine, const Pair &coef, Form form)
{
    const int bw = engine.bandwidth();
    const std::size_t nn = 4 * static_cast<std::size_t>(bw) * bw;
    Pair g{Grid(nn), form == Form::real ? Grid() : Grid(nn)};
    switch (form) {
    case Form::complex:
        engine.transform(coef.re.data(), coef.im.data(), g.re.data(), g.im.data());
        break;
    case Form::real: engine.transform_real(coef.re.data(), coef.im.data(), g.re.data()); break;
    case Form::interleaved: {
        Grid both(2 * nn);
        engine.transform_interleaved(coef.re.data(), coef.im.data(), both.data());
        for (std::size_t i = 0; i < nn; ++i) {
            g.re[i] = both[2 * i];
            g.im[i] = both[2 * i + 1];
        }
        break;
    }
    }
    return g;
}

}  // namespace engine_runs

#endif
