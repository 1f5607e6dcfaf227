// The tests' reference to libsharp (sharp_reference): on today's grid it
// agrees with the engine (the transforms and their adjoints), on any rings its synthesis gives the textbook
// harmonics, its adjoint jobs satisfy <Y a, s> = <a, Yt s> with the inner
// products it defines, and libsharp's grid makers read back as the rings
// their rules describe.
#include "sharp_reference.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expect_throw.hpp"
#include "reference.hpp"
#include <sphercoef/transforms.hpp>

namespace {

using sharp_reference::BandLimit;
using sharp_reference::Complex;
using sharp_reference::Job;
using sharp_reference::Reference;
using sharp_reference::Rings;
using sharp_reference::SharpGrid;

std::vector<Complex> random_complex(std::size_t n, unsigned seed)
{
    const std::vector<double> v = reference::random_values(2 * n, seed);
    std::vector<Complex> c(n);
    for (std::size_t i = 0; i < n; ++i) c[i] = {v[2 * i], v[2 * i + 1]};
    return c;
}

std::vector<double> real_parts(const std::vector<Complex> &c)
{
    std::vector<double> r(c.size());
    std::transform(c.begin(), c.end(), r.begin(), [](Complex z) { return z.real(); });
    return r;
}

std::vector<double> imaginary_parts(const std::vector<Complex> &c)
{
    std::vector<double> r(c.size());
    std::transform(c.begin(), c.end(), r.begin(), [](Complex z) { return z.imag(); });
    return r;
}

std::vector<Complex> joined(const std::vector<double> &re, const std::vector<double> &im)
{
    std::vector<Complex> c(re.size());
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = {re[i], im[i]};
    return c;
}

// max |a - b| / max |b|.
double relative_difference(const std::vector<Complex> &a, const std::vector<Complex> &b)
{
    double difference = 0, largest = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        difference = std::max(difference, std::abs(a.at(i) - b[i]));
        largest = std::max(largest, std::abs(b[i]));
    }
    return difference / largest;
}

double relative_difference(const std::vector<double> &a, const std::vector<double> &b)
{
    return relative_difference(joined(a, std::vector<double>(a.size())),
                               joined(b, std::vector<double>(b.size())));
}

// Rings of another kind than the makers': both poles, an equator, rings
// without a partner across it, samples per ring from 1 to 19 and first
// longitudes of their own.
Rings irregular_rings()
{
    constexpr double pi = std::numbers::pi;
    const double theta[] = {0.0, 0.21, 0.5, 0.93, pi / 2, 2.21, 2.63, pi - 0.5, pi};
    const double weight[] = {0.01, 0.1, 0.2, 0.3, 0.4, 0.3, 0.2, 0.1, 0.05};
    const int nphi[] = {1, 7, 12, 19, 16, 17, 13, 12, 3};
    const double phi0[] = {0.0, 0.3, -0.1, 1.7, 0.0, 0.05, 2.9, -0.1, 0.4};
    return sharp_reference::rings_from(theta, weight, nphi, phi0);
}

// The longitude of sample k of ring j.
double longitude(const Rings &rings, std::size_t j, int k)
{
    return rings.phi0[j] + 2 * std::numbers::pi * k / rings.nphi[j];
}

class TodaysGrid : public ::testing::TestWithParam<int> {};

// The objects' calls beside libsharp's jobs on today's rings: the forward
// transform is the analysis with the rings' weights (random samples, not
// band-limited, so that the weights count), the inverse the synthesis,
// InverseTransform::adjoint its Yt and ForwardTransform::adjoint its WY;
// complex and real fields.
TEST_P(TodaysGrid, EngineAgreesWithLibsharp)
{
    const int bw = GetParam();
    const BandLimit band = BandLimit::of_bandwidth(bw);
    const Reference sharp(sharp_reference::equiangular_rings(bw), band);
    const std::size_t nsamples = sphercoef::grid_size(bw);
    const std::size_t ncoefs = sphercoef::coefficient_count(bw);
    sphercoef::ForwardTransform forward(bw, sphercoef::TransformOptions{});
    sphercoef::InverseTransform inverse(bw, sphercoef::TransformOptions{});
    using Values = std::vector<double>;
    using SpanIn = std::span<const double>;
    using SpanOut = std::span<double>;

    // Samples to coefficients: the call of complex and of real samples.
    struct ToCoefficients {
        const char *name;
        Job job;
        std::function<void(SpanIn, SpanIn, SpanOut, SpanOut)> complex;
        std::function<void(SpanIn, SpanOut, SpanOut)> real;
    };
    const ToCoefficients toCoefficients[] = {
        {"analysis", Job::analysis,
         [&](SpanIn gr, SpanIn gi, SpanOut re, SpanOut im) { forward.transform(gr, gi, re, im); },
         [&](SpanIn g, SpanOut re, SpanOut im) { forward.transform_real(g, re, im); }},
        {"adjoint synthesis", Job::adjoint_synthesis,
         [&](SpanIn gr, SpanIn gi, SpanOut re, SpanOut im) { inverse.adjoint(gr, gi, re, im); },
         [&](SpanIn g, SpanOut re, SpanOut im) { inverse.adjoint_real(g, re, im); }},
    };
    const std::vector<Complex> samples = random_complex(nsamples, 1);
    const Values real_samples = real_parts(samples);
    for (const ToCoefficients &c : toCoefficients) {
        Values re(ncoefs), im(ncoefs);
        c.complex(real_samples, imaginary_parts(samples), re, im);
        EXPECT_LT(relative_difference(joined(re, im), sharp.coefficients(c.job, samples)), 1e-12)
            << "complex " << c.name;
        c.real(real_samples, re, im);
        EXPECT_LT(relative_difference(joined(re, im), sharp.coefficients(c.job, real_samples)),
                  1e-12)
            << "real " << c.name;
    }

    // Coefficients to samples: the call of complex and of real samples.
    struct ToSamples {
        const char *name;
        Job job;
        std::function<void(SpanIn, SpanIn, SpanOut, SpanOut)> complex;
        std::function<void(SpanIn, SpanIn, SpanOut)> real;
    };
    const ToSamples toSamples[] = {
        {"synthesis", Job::synthesis,
         [&](SpanIn re, SpanIn im, SpanOut gr, SpanOut gi) { inverse.transform(re, im, gr, gi); },
         [&](SpanIn re, SpanIn im, SpanOut g) { inverse.transform_real(re, im, g); }},
        {"adjoint analysis", Job::adjoint_analysis,
         [&](SpanIn re, SpanIn im, SpanOut gr, SpanOut gi) { forward.adjoint(re, im, gr, gi); },
         [&](SpanIn re, SpanIn im, SpanOut g) { forward.adjoint_real(re, im, g); }},
    };
    const std::vector<Complex> coefs = random_complex(ncoefs, 2);
    for (const ToSamples &c : toSamples) {
        Values gridRe(nsamples), gridIm(nsamples);
        c.complex(real_parts(coefs), imaginary_parts(coefs), gridRe, gridIm);
        EXPECT_LT(relative_difference(joined(gridRe, gridIm), sharp.samples(c.job, coefs)), 1e-12)
            << "complex " << c.name;
        c.real(real_parts(coefs), imaginary_parts(coefs), gridRe);
        EXPECT_LT(relative_difference(gridRe, sharp.real_samples(c.job, coefs)), 1e-12)
            << "real " << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, TodaysGrid, ::testing::Values(1, 2, 3, 8, 9, 16, 33, 64),
                         reference::bw_name);

// A single harmonic c(l, m) = 1 synthesised on rings of every kind is
// Y_l^m from its textbook definition, for both signs of m (as a complex
// field) and 2 Re Y_l^m (m > 0) or Y_l^0 as a real one: libsharp's ring
// order, longitudes and phases, mapped by the reference, are ours.
TEST(SharpReference, SynthesisOfOneHarmonicIsTheTextbookHarmonic)
{
    struct Case {
        const char *name;
        Rings rings;
        BandLimit band;
    };
    const Case cases[] = {
        {"irregular", irregular_rings(), {6, 3}},
        {"gauss", sharp_reference::sharp_rings(SharpGrid::gauss_legendre, 7, 15, 0.4), {6, 6}},
        {"cc", sharp_reference::sharp_rings(SharpGrid::clenshaw_curtis, 9, 8), {5, 2}},
    };
    for (const Case &c : cases) {
        const Reference sharp(c.rings, c.band);
        const std::size_t ncoefs = sphercoef::coefficient_count(c.band);
        for (const auto &[l, m] :
             {std::pair{0, 0}, {3, 0}, {4, 1}, {4, -1}, {5, 2}, {5, -2}, {3, 3}, {6, -3}}) {
            if (l > c.band.lmax || std::abs(m) > c.band.mmax) continue;
            std::vector<Complex> a(ncoefs);
            a[sphercoef::coefficient_index(c.band, l, m)] = 1;
            const std::vector<Complex> complex = sharp.samples(Job::synthesis, a);
            const std::vector<double> real = sharp.real_samples(Job::synthesis, a);
            std::size_t i = 0;
            for (std::size_t j = 0; j < c.rings.theta.size(); ++j)
                for (int k = 0; k < c.rings.nphi[j]; ++k, ++i) {
                    const auto y = reference::ylm(l, m, c.rings.theta[j], longitude(c.rings, j, k));
                    const Complex expected(static_cast<double>(y.real()),
                                           static_cast<double>(y.imag()));
                    ASSERT_NEAR(std::abs(complex[i] - expected), 0, 1e-13)
                        << c.name << " l " << l << " m " << m << " ring " << j << " k " << k;
                    if (m < 0) continue;
                    ASSERT_NEAR(real[i], (m == 0 ? 1 : 2) * expected.real(), 1e-13)
                        << c.name << " real, l " << l << " m " << m << " ring " << j << " k " << k;
                }
        }
    }
}

struct AdjointCase {
    const char *name;
    Rings rings;
    BandLimit band;
};

std::vector<AdjointCase> adjoint_cases()
{
    using sharp_reference::sharp_rings;
    return {
        {"today_bw8", sharp_reference::equiangular_rings(8), {7, 7}},
        {"gauss_9x19", sharp_rings(SharpGrid::gauss_legendre, 9, 19), {8, 8}},
        {"gauss_10x16_mmax3", sharp_rings(SharpGrid::gauss_legendre, 10, 16, 0.7), {9, 3}},
        {"cc_17x17", sharp_rings(SharpGrid::clenshaw_curtis, 17, 17), {8, 8}},
        {"fejer1_8x15_mmax0", sharp_rings(SharpGrid::fejer1, 8, 15), {7, 0}},
        {"fejer2_11x24", sharp_rings(SharpGrid::fejer2, 11, 24, 1.1), {10, 6}},
        {"irregular_lmax12", irregular_rings(), {12, 5}},
    };
}

// The samples v, each times its weight w.
template <class T> std::vector<T> weighted(const std::vector<double> &w, const std::vector<T> &v)
{
    std::vector<T> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = w.at(i) * v[i];
    return out;
}

// A relative difference of two inner products.
double relative(double a, double b) { return std::abs(a - b) / std::max(std::abs(a), std::abs(b)); }
double relative(Complex a, Complex b)
{
    return std::abs(a - b) / std::max(std::abs(a), std::abs(b));
}

// <Y a, s> = <a, Yt s> and <WY a, s> = <a, YtW s> on random a and s, for
// complex fields and for real ones (a random in every slot, negative
// orders and Im c(l, 0) included: the real field reads only what it
// defines, and the inner product weighs as it does); YtW = Yt W and
// WY = W Y.
TEST(SharpReference, AdjointJobsAreAdjoint)
{
    for (const AdjointCase &c : adjoint_cases()) {
        SCOPED_TRACE(c.name);
        const Reference sharp(c.rings, c.band);
        const std::size_t nsamples = c.rings.samples();
        const std::vector<double> w = c.rings.sample_weights();
        const std::vector<Complex> a = random_complex(sphercoef::coefficient_count(c.band), 3);
        const std::vector<Complex> s = random_complex(nsamples, 4);
        const std::vector<double> sr = real_parts(s);
        using sharp_reference::dot;
        using sharp_reference::real_coefficient_dot;

        const std::vector<Complex> ya = sharp.samples(Job::synthesis, a);
        const std::vector<Complex> wya = sharp.samples(Job::adjoint_analysis, a);
        EXPECT_LT(relative(dot(ya, s), dot(a, sharp.coefficients(Job::adjoint_synthesis, s))),
                  1e-13);
        EXPECT_LT(relative(dot(wya, s), dot(a, sharp.coefficients(Job::analysis, s))), 1e-13);
        EXPECT_LT(relative_difference(sharp.coefficients(Job::analysis, s),
                                      sharp.coefficients(Job::adjoint_synthesis, weighted(w, s))),
                  1e-13);
        EXPECT_LT(relative_difference(wya, weighted(w, ya)), 1e-13);

        const std::vector<double> ya_real = sharp.real_samples(Job::synthesis, a);
        const std::vector<double> wya_real = sharp.real_samples(Job::adjoint_analysis, a);
        EXPECT_LT(relative(dot(ya_real, sr),
                           real_coefficient_dot(c.band, a,
                                                sharp.coefficients(Job::adjoint_synthesis, sr))),
                  1e-13);
        EXPECT_LT(relative(dot(wya_real, sr),
                           real_coefficient_dot(c.band, a, sharp.coefficients(Job::analysis, sr))),
                  1e-13);
        EXPECT_LT(relative_difference(sharp.coefficients(Job::analysis, sr),
                                      sharp.coefficients(Job::adjoint_synthesis, weighted(w, sr))),
                  1e-13);
    }
}

// A real field is the complex field of zero imaginary part: its
// coefficients (both signs of m) and samples are those of the complex jobs,
// and on two real fields the real inner product is the complex one.
TEST(SharpReference, RealFieldsAreComplexFieldsOfZeroImaginaryPart)
{
    for (const AdjointCase &c : adjoint_cases()) {
        SCOPED_TRACE(c.name);
        const Reference sharp(c.rings, c.band);
        const std::vector<double> s = reference::random_values(c.rings.samples(), 5);
        const std::vector<Complex> s_complex = joined(s, std::vector<double>(s.size()));
        for (Job job : {Job::analysis, Job::adjoint_synthesis})
            EXPECT_LT(
                relative_difference(sharp.coefficients(job, s), sharp.coefficients(job, s_complex)),
                1e-14);

        // The coefficients of a real field, and a second one.
        const std::vector<Complex> a = sharp.coefficients(Job::analysis, s);
        const std::vector<Complex> b =
            sharp.coefficients(Job::adjoint_synthesis, reference::random_values(s.size(), 6));
        for (Job job : {Job::synthesis, Job::adjoint_analysis}) {
            const std::vector<Complex> complex = sharp.samples(job, a);
            EXPECT_LT(relative_difference(sharp.real_samples(job, a), real_parts(complex)), 1e-14);
            EXPECT_LT(reference::max_abs(imaginary_parts(complex)),
                      1e-14 * reference::max_abs(real_parts(complex)));
        }
        const Complex ab = sharp_reference::dot(a, b);
        const double scale =
            std::sqrt(sharp_reference::dot(a, a).real() * sharp_reference::dot(b, b).real());
        EXPECT_NEAR(sharp_reference::real_coefficient_dot(c.band, a, b), ab.real(), 1e-14 * scale);
        EXPECT_NEAR(ab.imag(), 0, 1e-14 * scale);
    }
}

// libsharp's makers read back as their rules: rings north to south, the
// samples and first longitude asked, colatitudes as the rule places them,
// and weights in our normalisation that integrate the Legendre polynomials
// exactly up to the rule's degree (sum_j w_j P_l(cos theta_j) = sqrt 2 for
// l = 0, 0 above, the P_l of unit square integral).
TEST(SharpReference, GridMakersReadBackAsTheirRules)
{
    struct Case {
        SharpGrid grid;
        const char *name;
        int nlat;
        int exact_degree;                  // the largest polynomial degree the rule integrates
        std::function<double(int)> theta;  // of ring j, or nullptr
    };
    const double pi = std::numbers::pi;
    const Case cases[] = {
        {SharpGrid::gauss_legendre, "gauss", 12, 23, nullptr},
        {SharpGrid::gauss_legendre, "gauss", 7, 13, nullptr},
        {SharpGrid::clenshaw_curtis, "cc", 13, 12, [&](int j) { return j * pi / 12; }},
        {SharpGrid::fejer1, "fejer1", 10, 9, [&](int j) { return (j + 0.5) * pi / 10; }},
        {SharpGrid::fejer2, "fejer2", 11, 10, [&](int j) { return (j + 1) * pi / 12; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.nlat));
        const Rings rings = sharp_reference::sharp_rings(c.grid, c.nlat, 2 * c.nlat + 1, 0.25);
        ASSERT_EQ(rings.theta.size(), static_cast<std::size_t>(c.nlat));
        EXPECT_TRUE(std::is_sorted(rings.theta.begin(), rings.theta.end()));
        EXPECT_EQ(rings.samples(), static_cast<std::size_t>(c.nlat * (2 * c.nlat + 1)));
        for (int j = 0; j < c.nlat; ++j) {
            EXPECT_EQ(rings.nphi[j], 2 * c.nlat + 1);
            EXPECT_EQ(rings.phi0[j], 0.25);
            if (c.theta) {
                EXPECT_NEAR(rings.theta[j], c.theta(j), 2e-15) << "ring " << j;
            }
        }
        auto integral = [&](int l) {
            long double sum = 0;
            for (int j = 0; j < c.nlat; ++j)
                sum += rings.weight[j] * reference::plm(l, 0, rings.theta[j]);
            return static_cast<double>(sum);
        };
        for (int l = 0; l <= c.exact_degree; ++l)
            EXPECT_NEAR(integral(l), l == 0 ? std::sqrt(2.0) : 0.0, 1e-14) << "degree " << l;
        // Odd degrees integrate to 0 by symmetry: the rule fails at the
        // first even degree past its own.
        const int beyond = c.exact_degree + 1 + (c.exact_degree + 1) % 2;
        EXPECT_GT(std::abs(integral(beyond)), 1e-6) << "degree " << beyond;
    }
}

// Rings for synthesis only (no weights, no first longitudes): their
// analysis is 0, their synthesis that of the same rings with weights.
TEST(SharpReference, RingsWithoutWeights)
{
    const Rings weighted = irregular_rings();
    const Rings bare = sharp_reference::rings_from(weighted.theta, {}, weighted.nphi);
    ASSERT_EQ(bare.weight, std::vector<double>(weighted.theta.size()));
    ASSERT_EQ(bare.phi0, std::vector<double>(weighted.theta.size()));
    Rings with_weights = bare;
    with_weights.weight = weighted.weight;
    const BandLimit band{6, 4};
    const std::vector<Complex> a = random_complex(sphercoef::coefficient_count(band), 7);
    const Reference sharp_bare(bare, band), sharp_weighted(with_weights, band);
    EXPECT_EQ(sharp_bare.samples(Job::synthesis, a), sharp_weighted.samples(Job::synthesis, a));
    const std::vector<Complex> s = random_complex(bare.samples(), 8);
    EXPECT_EQ(reference::max_abs(real_parts(sharp_bare.coefficients(Job::analysis, s))), 0);
    EXPECT_GT(reference::max_abs(real_parts(sharp_weighted.coefficients(Job::analysis, s))), 0.01);
}

// call() throws std::invalid_argument with `message` in its what().
void expect_refused(const std::function<void()> &call, const std::string &message)
{
    const std::string what = reference::thrown_message<std::invalid_argument>(call);
    EXPECT_NE(what.find(message), std::string::npos) << "got \"" << what << "\"";
}

TEST(SharpReference, RefusesWhatItCannotRun)
{
    Rings uneven = irregular_rings();
    uneven.phi0.pop_back();
    expect_refused([&] { Reference(uneven, {3, 3}); }, "differ in length");
    Rings empty_ring = irregular_rings();
    empty_ring.nphi[2] = 0;
    expect_refused([&] { Reference(empty_ring, {3, 3}); }, "a ring without samples");
    expect_refused([] { Reference(irregular_rings(), {3, 4}); }, "mmax = 4 must lie in");

    const Reference sharp(irregular_rings(), {4, 2});
    const std::vector<Complex> s(irregular_rings().samples());
    const std::vector<Complex> a(sphercoef::coefficient_count(BandLimit{4, 2}));
    expect_refused([&] { sharp.coefficients(Job::synthesis, s); },
                   "coefficients are made by analysis or adjoint_synthesis");
    expect_refused([&] { sharp.real_samples(Job::analysis, a); },
                   "samples are made by synthesis or adjoint_analysis");
    expect_refused([&] { sharp.samples(Job::synthesis, std::span(a).first(a.size() - 1)); },
                   "the coefficients hold 18 values, not 19");
    expect_refused([&] { sharp.coefficients(Job::analysis, a); },
                   "the samples hold 19 values, not 100");
}

}  // namespace
