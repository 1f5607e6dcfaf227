// The adjoint transforms of the C++ objects: InverseTransform::adjoint is
// Y^H and ForwardTransform::adjoint is (Y^H W)^H = W Y by their defining
// identities, in every form, for k fields and on threads, with every
// Legendre step; bad arguments throw naming the call.
#include <sphercoef/transforms.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "expect_throw.hpp"
#include "reference.hpp"

namespace {

using reference::thrown_message;
using sphercoef::Coefficients;
using sphercoef::ForwardTransform;
using sphercoef::InverseTransform;
using sphercoef::Legendre;
using sphercoef::TransformOptions;
using Complex = std::complex<double>;
using Doubles = std::vector<double>;

enum class Form { split, interleaved, real };

// The samples of k fields in one form: re and im of the split form, the
// interleaved array, or re alone for real samples.
struct Samples {
    Form form;
    Doubles re, im;
    std::vector<Complex> both;

    Samples(Form f, std::size_t n) : form(f), re(n), im(f == Form::split ? n : 0),
                                     both(f == Form::interleaved ? n : 0) {}
    Samples(Form f, const Doubles &values) : Samples(f, values.size() / 2)
    {
        const std::size_t n = values.size() / 2;
        for (std::size_t i = 0; i < n; ++i) {
            if (f == Form::interleaved) both[i] = {values[i], values[n + i]};
            else re[i] = values[i];
            if (f == Form::split) im[i] = values[n + i];
        }
    }
    Complex at(std::size_t i) const
    {
        if (form == Form::interleaved) return both[i];
        return {re[i], form == Form::split ? im[i] : 0.0};
    }
    std::size_t size() const { return form == Form::interleaved ? both.size() : re.size(); }
};

struct Coefs {
    Doubles re, im;
    explicit Coefs(std::size_t n) : re(n), im(n) {}
    Coefs(const Doubles &values)
        : re(values.begin(), values.begin() + values.size() / 2),
          im(values.begin() + values.size() / 2, values.end()) {}
};

// Y, Y^H, A = Y^H W and A^H = W Y of the objects in a form.
void synthesis(InverseTransform &inverse, const Coefs &a, Samples &s)
{
    switch (s.form) {
    case Form::split: inverse.transform(a.re, a.im, s.re, s.im); break;
    case Form::interleaved: inverse.transform(a.re, a.im, s.both); break;
    case Form::real: inverse.transform_real(a.re, a.im, s.re); break;
    }
}
void adjoint_synthesis(InverseTransform &inverse, const Samples &s, Coefs &a)
{
    switch (s.form) {
    case Form::split: inverse.adjoint(s.re, s.im, a.re, a.im); break;
    case Form::interleaved: inverse.adjoint(s.both, a.re, a.im); break;
    case Form::real: inverse.adjoint_real(s.re, a.re, a.im); break;
    }
}
void analysis(ForwardTransform &forward, const Samples &s, Coefs &a)
{
    switch (s.form) {
    case Form::split: forward.transform(s.re, s.im, a.re, a.im); break;
    case Form::interleaved: forward.transform(s.both, a.re, a.im); break;
    case Form::real: forward.transform_real(s.re, a.re, a.im); break;
    }
}
void adjoint_analysis(ForwardTransform &forward, const Coefs &a, Samples &s)
{
    switch (s.form) {
    case Form::split: forward.adjoint(a.re, a.im, s.re, s.im); break;
    case Form::interleaved: forward.adjoint(a.re, a.im, s.both); break;
    case Form::real: forward.adjoint_real(a.re, a.im, s.re); break;
    }
}

// <s, t> over the samples of field f, (2bw)^2 each: sum conj(s) t.
Complex sample_dot(const Samples &s, const Samples &t, int bw, int f)
{
    const std::size_t n = sphercoef::grid_size(bw);
    Complex sum = 0;
    for (std::size_t i = f * n; i < (f + 1) * n; ++i) sum += std::conj(s.at(i)) * t.at(i);
    return sum;
}

// <a, b> over the coefficients of field f: every (l, m) for complex fields;
// for real ones sum_l Re(conj(a_l0) b_l0) + 2 sum_{m>0} Re(conj(a_lm) b_lm).
Complex coefficient_dot(const Coefs &a, const Coefs &b, int bw, int f, bool real)
{
    const std::size_t offset = static_cast<std::size_t>(f) * sphercoef::coefficient_count(bw);
    Complex sum = 0;
    for (int l = 0; l < bw; ++l)
        for (int m = real ? 0 : -l; m <= l; ++m) {
            const std::size_t i = offset + sphercoef::coefficient_index(bw, l, m);
            const Complex term = std::conj(Complex(a.re[i], a.im[i])) * Complex(b.re[i], b.im[i]);
            sum += real ? (m == 0 ? 1.0 : 2.0) * term.real() : term;
        }
    return sum;
}

// The norm sqrt(<x, x>) of a vector's inner product with itself.
double norm(Complex selfDot) { return std::sqrt(std::abs(selfDot)); }

struct StepCase {
    const char *name;
    Legendre legendre;
    bool halfCutoff;  // orders from bw/2 by the naive algorithm
};

const StepCase kSteps[] = {
    {"tables", Legendre::tables, false},
    {"tables_half_cutoff", Legendre::tables, true},
    {"sampled", Legendre::sampled, false},
    {"on_the_fly", Legendre::on_the_fly, false},
};

const Form kForms[] = {Form::split, Form::interleaved, Form::real};

TransformOptions options_of(const StepCase &step, int bw, int threads)
{
    return {.cutoff = step.halfCutoff ? bw / 2 : -1, .threads = threads, .legendre = step.legendre};
}

class Adjoints : public ::testing::TestWithParam<int> {};

// On random a and s (k = 3 fields, 3 threads): <Y a, s> = <a, Y^H s> and
// <A s, a> = <s, A^H a>, field by field, to 1e-13 of the Cauchy-Schwarz
// bound of the right side (|a| |Y^H s|, |s| |A^H a|); and every field's
// adjoint is that of a call of one field on one thread, to the bit.
TEST_P(Adjoints, DefiningIdentitiesHoldInEveryFormAndStep)
{
    const int bw = GetParam(), k = 3;
    const std::size_t nn = sphercoef::grid_size(bw), cc = sphercoef::coefficient_count(bw);
    for (const StepCase &step : kSteps)
        for (const Form form : kForms) {
            SCOPED_TRACE(std::string(step.name) + " form " + std::to_string(static_cast<int>(form)));
            const bool real = form == Form::real;
            ForwardTransform forward(bw, options_of(step, bw, 3)), forward1(bw, options_of(step, bw, 1));
            InverseTransform inverse(bw, options_of(step, bw, 3)), inverse1(bw, options_of(step, bw, 1));
            const Samples s(form, reference::random_values(2 * k * nn, 11 + bw));
            const Coefs a(reference::random_values(2 * k * cc, 12 + bw));
            Samples ya(form, k * nn), wya(form, k * nn);
            Coefs yhs(k * cc), as(k * cc);
            synthesis(inverse, a, ya);
            adjoint_synthesis(inverse, s, yhs);
            analysis(forward, s, as);
            adjoint_analysis(forward, a, wya);
            for (int f = 0; f < k; ++f) {
                const Complex left = sample_dot(ya, s, bw, f);
                const Complex right = coefficient_dot(a, yhs, bw, f, real);
                const double scale = norm(coefficient_dot(a, a, bw, f, real)) *
                                     norm(coefficient_dot(yhs, yhs, bw, f, real));
                EXPECT_LE(std::abs(left - right), 1e-13 * scale) << "Y^H, field " << f;
                const Complex leftA = coefficient_dot(as, a, bw, f, real);
                const Complex rightA = sample_dot(s, wya, bw, f);
                const double scaleA = norm(sample_dot(s, s, bw, f)) *
                                      norm(sample_dot(wya, wya, bw, f));
                EXPECT_LE(std::abs(leftA - rightA), 1e-13 * scaleA) << "A^H, field " << f;
            }
            // Field 1 alone, on one thread.
            const Samples s1(form, [&] {
                Doubles v(2 * nn);
                for (std::size_t i = 0; i < nn; ++i) {
                    v[i] = s.at(nn + i).real();
                    v[nn + i] = s.at(nn + i).imag();
                }
                return v;
            }());
            Coefs a1(cc), yhs1(cc);
            std::copy_n(a.re.begin() + cc, cc, a1.re.begin());
            std::copy_n(a.im.begin() + cc, cc, a1.im.begin());
            Samples wya1(form, nn);
            adjoint_synthesis(inverse1, s1, yhs1);
            adjoint_analysis(forward1, a1, wya1);
            EXPECT_TRUE(std::equal(yhs1.re.begin(), yhs1.re.end(), yhs.re.begin() + cc) &&
                        std::equal(yhs1.im.begin(), yhs1.im.end(), yhs.im.begin() + cc))
                << "Y^H of field 1 differs from its call alone";
            bool same = true;
            for (std::size_t i = 0; i < nn; ++i) same = same && wya1.at(i) == wya.at(nn + i);
            EXPECT_TRUE(same) << "W Y of field 1 differs from its call alone";
        }
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, Adjoints, ::testing::Values(1, 2, 7, 16, 33),
                         reference::bw_name);

// The adjoint of analysis is W Y: the synthesis with every sample of ring j
// scaled by one positive W_j, the W_j summing over the samples to 4 pi.
TEST(Adjoints, AnalysisAfterTheAdjointUnweighsTheRings)
{
    const int bw = 8;
    const std::size_t nn = sphercoef::grid_size(bw), cc = sphercoef::coefficient_count(bw);
    ForwardTransform forward(bw, TransformOptions{});
    InverseTransform inverse(bw, TransformOptions{});
    const Coefs a(reference::random_values(2 * cc, 5));
    Samples wya(Form::split, nn), ya(Form::split, nn);
    adjoint_analysis(forward, a, wya);
    synthesis(inverse, a, ya);
    // W_j = (W Y a) / (Y a) on every sample of ring j: one value per ring,
    // positive, summing over the (2bw)^2 samples to 4 pi.
    double total = 0;
    for (int j = 0; j < 2 * bw; ++j) {
        const double w = wya.re[j * 2 * bw] / ya.re[j * 2 * bw];
        EXPECT_GT(w, 0);
        for (int k = 0; k < 2 * bw; ++k) {
            const std::size_t i = j * 2 * bw + k;
            EXPECT_NEAR(wya.re[i], w * ya.re[i], 1e-13 * std::abs(ya.re[i]) + 1e-300);
            EXPECT_NEAR(wya.im[i], w * ya.im[i], 1e-13 * std::abs(ya.im[i]) + 1e-300);
        }
        total += 2 * bw * w;
    }
    EXPECT_NEAR(total, 4 * std::numbers::pi, 1e-13);
}

// An object makes its adjoint's parts at the first adjoint call and counts
// them from then on.
TEST(Adjoints, FirstAdjointCallGrowsBytes)
{
    const int bw = 6;
    const std::size_t nn = sphercoef::grid_size(bw), cc = sphercoef::coefficient_count(bw);
    ForwardTransform forward(bw, TransformOptions{});
    InverseTransform inverse(bw, TransformOptions{});
    const std::size_t forwardBefore = forward.bytes(), inverseBefore = inverse.bytes();
    Samples s(Form::real, nn);
    Coefs a(cc);
    adjoint_analysis(forward, a, s);
    adjoint_synthesis(inverse, s, a);
    EXPECT_GT(forward.bytes(), forwardBefore);
    EXPECT_GT(inverse.bytes(), inverseBefore);
    const std::size_t forwardAfter = forward.bytes();
    adjoint_analysis(forward, a, s);
    EXPECT_EQ(forward.bytes(), forwardAfter);
}

TEST(Adjoints, BadArgumentsThrowNamingTheCall)
{
    const int bw = 3, nn = 36, cc = 9;
    ForwardTransform forward(bw);
    InverseTransform inverse(bw);
    ForwardTransform movedForward(bw);
    InverseTransform movedInverse(bw);
    {
        ForwardTransform f(std::move(movedForward));
        InverseTransform i(std::move(movedInverse));
    }
    const Doubles grid(nn), shortGrid(nn - 1), coef(cc), shortCoef(cc - 1), coef2(2 * cc);
    Doubles out(nn), coefOut(cc), coefOut2(cc), longCoefOut(cc + 1);
    std::vector<Complex> complexOut(nn);
    const std::vector<Complex> complexGrid(nn - 2);
    const Coefficients otherBw(4);
    const reference::BadCall calls[] = {
        {[&] { inverse.adjoint(shortGrid, grid, coefOut, coefOut2); },
         "InverseTransform::adjoint: gridRe has 35 values, expected (2bw)^2 = 36"},
        {[&] { inverse.adjoint(complexGrid, coefOut, coefOut2); },
         "InverseTransform::adjoint: grid has 34 values"},
        {[&] { inverse.adjoint_real(grid, longCoefOut, coefOut2); },
         "InverseTransform::adjoint_real: coefRe has 10 values, expected bw^2 = 9"},
        {[&] { inverse.adjoint_real(grid, coefOut, coefOut); },
         "InverseTransform::adjoint_real: coefRe and coefIm overlap"},
        {[&] { inverse.adjoint_real(shortGrid); },
         "InverseTransform::adjoint_real: grid has 35 values"},
        {[&] { inverse.adjoint(grid, shortGrid); },
         "InverseTransform::adjoint: gridIm has 35 values"},
        {[&] { forward.adjoint(coef, shortCoef, out, out); },
         "ForwardTransform::adjoint: coefIm has 8 values"},
        {[&] { forward.adjoint(coef2, coef2, out, out); },
         "ForwardTransform::adjoint: gridRe has 36 values, expected (2bw)^2 = 36 per field for "
         "the k = 2 fields that coefRe holds"},
        {[&] { forward.adjoint(coef, coef, out, out); },
         "ForwardTransform::adjoint: gridRe and gridIm overlap"},
        {[&] { forward.adjoint(coef, coef, std::span<Complex>(complexOut).first(nn - 1)); },
         "ForwardTransform::adjoint: grid has 35 values"},
        {[&] { forward.adjoint_real(coef, coef, std::span<double>(out).first(nn - 1)); },
         "ForwardTransform::adjoint_real: grid has 35 values"},
        {[&] { forward.adjoint(otherBw, out, out); },
         "ForwardTransform::adjoint: coef has bandwidth 4, expected bw = 3"},
        {[&] { forward.adjoint_real(otherBw, out); },
         "ForwardTransform::adjoint_real: coef has bandwidth 4, expected bw = 3"},
    };
    reference::expect_invalid_arguments(calls);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double x) { return x == 0; }));
    EXPECT_TRUE(std::all_of(coefOut.begin(), coefOut.end(), [](double x) { return x == 0; }));
    EXPECT_TRUE(std::all_of(complexOut.begin(), complexOut.end(), [](Complex x) { return x == 0.0; }));
    EXPECT_THROW(movedForward.adjoint_real(coef, coef, out), std::logic_error);
    EXPECT_THROW(movedInverse.adjoint_real(grid), std::logic_error);
}

}  // namespace
