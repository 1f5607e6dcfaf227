// The C plans over MPI against the C++ distributed objects of the same
// options, to the bit, in every form, on every rank count the tests run
// under (1 to 3); through the helpers against the single-process plan; their
// queries; and the refusals that a bad argument on one rank brings to all.
#include <gtest/gtest.h>
#include <mpi.h>

#include <complex>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mpi_world.hpp"
#include "reference.hpp"
#include <sphercoef/sphercoef_mpi.hpp>
#include <sphercoef/sphercoef_mpi_plan.h>
#include <sphercoef/sphercoef_plan.h>

namespace {

using sphercoef::mpi::Distribution;
using Complexes = std::vector<std::complex<double>>;

// A distributed plan over MPI_COMM_WORLD, destroyed (collectively) with the
// owner.
using MpiPlan = std::unique_ptr<sphercoef_mpi_plan, decltype(&sphercoef_mpi_plan_destroy)>;

// Creation is collective: every rank must reach this call, in the same order among its other
// collective calls. A refused plan comes back as an empty pointer, for which unique_ptr skips the
// deleter, so the tests check the result before using it.
MpiPlan made_plan(int bw, const sphercoef_options &options)
{
    return {sphercoef_mpi_plan_create(MPI_COMM_WORLD, bw, &options), &sphercoef_mpi_plan_destroy};
}

// Values that differ between the ranks.
std::vector<double> rank_values(std::size_t count, unsigned seed)
{
    // The tests pass seeds from 1 to 4, far below the step of 100, so no two ranks share a
    // sequence: seed 3 becomes 203 on rank 2. Equal data on every rank could hide values sent to
    // the wrong one.
    return reference::random_values(count, seed + 100 * static_cast<unsigned>(world_rank()));
}

// Both parts must have the same length, since im is indexed up to the size of re. Fields laid one
// after another stay so: field f of n values starts at complex value f * n.
Complexes interleaved(const std::vector<double> &re, const std::vector<double> &im)
{
    Complexes z(re.size());
    for (std::size_t i = 0; i < z.size(); ++i) z[i] = {re[i], im[i]};
    return z;
}

// Field f of an array of fields of n values each.
template <class T>
std::span<T> field(std::vector<T> &all, std::size_t f, std::size_t n)
{
    // With n = 5, field 1 is the values 5 to 9. For n = 0, a rank that holds nothing, both offset
    // and length are 0 and the span is empty.
    return std::span(all).subspan(f * n, n);
}

// Chosen for the const inputs, which yield read-only spans; the overload above gives the writable
// ones for outputs.
template <class T>
std::span<const T> field(const std::vector<T> &all, std::size_t f, std::size_t n)
{
    return std::span(all).subspan(f * n, n);
}

// More than one field, so that a plan that takes the wrong distance between fields, or transforms
// only the first, differs from the reference.
constexpr std::size_t kFields = 2;

// One combination to test. A negative cutoff stands for the bandwidth itself, which is also how
// case_name spells it.
struct Case {
    int bw;
    int cutoff;
    sphercoef_legendre legendre;
};

// GoogleTest accepts only letters, digits and underscores in these names, so a negative cutoff
// cannot be printed as a number. Bandwidth 8 with cutoff -1 and the automatic step becomes
// bw8_cutoffbw_automatic, and bandwidth 7 with cutoff 3 on the fly bw7_cutoff3_on_the_fly.
std::string case_name(const ::testing::TestParamInfo<Case> &info)
{
    const char *step = info.param.legendre == SPHERCOEF_LEGENDRE_TABLES       ? "tables"
                       : info.param.legendre == SPHERCOEF_LEGENDRE_ON_THE_FLY ? "on_the_fly"
                       : info.param.legendre == SPHERCOEF_LEGENDRE_SAMPLED    ? "sampled"
                                                                               : "automatic";
    return "bw" + std::to_string(info.param.bw) + "_cutoff" +
           (info.param.cutoff < 0 ? std::string("bw") : std::to_string(info.param.cutoff)) + "_" +
           step;
}

class MpiPlans : public ::testing::TestWithParam<Case> {
protected:
    // Must ask for the same cutoff, threads and step as cpp_options(): the results are compared to
    // the bit, so a change to one belongs in the other too. Options not set here keep their
    // defaults.
    sphercoef_options c_options() const
    {
        sphercoef_options o = SPHERCOEF_OPTIONS_DEFAULT;
        o.cutoff = GetParam().cutoff;
        o.threads = 2;
        o.legendre = GetParam().legendre;
        return o;
    }

    sphercoef::TransformOptions cpp_options() const
    {
        // The C steps are numbered as the C++ ones.
        const auto step = static_cast<sphercoef::Legendre>(GetParam().legendre);
        return {.cutoff = GetParam().cutoff, .threads = 2, .legendre = step};
    }
};

// This rank's values of one field: samples and coefficients.
struct LocalSizes {
    // Both counts are for a single field; the tests multiply them by kFields for their arrays.
    // Either may be 0 on a rank without rings or orders.
    std::size_t samples;
    std::size_t coefs;
};

LocalSizes local_sizes(const Distribution &d)
{
    return {static_cast<std::size_t>(d.samples(d.rank())),
            static_cast<std::size_t>(d.coefficients(d.rank()))};
}

// Two fields of complex and of real samples of this rank's rings: every
// form's coefficients are those of the C++ object, field by field, to the
// bit.
TEST_P(MpiPlans, ForwardFormsEqualTheDistributedObject)
{
    const int bw = GetParam().bw;
    // The plan and the C++ object are both made collectively, so every rank makes them in this
    // order.
    const MpiPlan plan = made_plan(bw, c_options());
    ASSERT_TRUE(plan) << sphercoef_last_error();
    sphercoef::mpi::ForwardTransform object(MPI_COMM_WORLD, bw, cpp_options());
    // The automatic choice is settled when the plan is made: the query reports the step that runs,
    // which must be the one the C++ object settled on, and no longer the request.
    EXPECT_EQ(sphercoef_mpi_plan_legendre(plan.get()),
              static_cast<sphercoef_legendre>(object.legendre()));
    EXPECT_NE(sphercoef_mpi_plan_legendre(plan.get()), SPHERCOEF_LEGENDRE_AUTOMATIC);
    const LocalSizes n = local_sizes(object.distribution());
    const std::vector<double> re = rank_values(kFields * n.samples, 1);
    const std::vector<double> im = rank_values(kFields * n.samples, 2);
    std::vector<double> refRe(kFields * n.coefs), refIm(refRe.size());
    std::vector<double> realRe(refRe.size()), realIm(refRe.size());
    for (std::size_t f = 0; f < kFields; ++f) {
        // The reference takes one field per call, while the plan below takes both in one call from
        // the same consecutive layout. Equality therefore covers both the arithmetic and the
        // placing of the fields.
        object.transform(field(re, f, n.samples), field(im, f, n.samples), field(refRe, f, n.coefs),
                         field(refIm, f, n.coefs));
        object.transform_real(field(re, f, n.samples), field(realRe, f, n.coefs),
                              field(realIm, f, n.coefs));
    }

    std::vector<double> outRe(refRe.size()), outIm(refRe.size());
    ASSERT_EQ(sphercoef_mpi_forward_split(plan.get(), kFields, re.data(), im.data(), outRe.data(),
                                          outIm.data()),
              SPHERCOEF_OK)
        << sphercoef_last_error();
    EXPECT_EQ(outRe, refRe);
    EXPECT_EQ(outIm, refIm);
    // The output arrays still hold the complex transform's results here, and the real form has to
    // overwrite them. Its reference is separate because the imaginary samples take no part in it.
    ASSERT_EQ(sphercoef_mpi_forward_real_split(plan.get(), kFields, re.data(), outRe.data(),
                                               outIm.data()),
              SPHERCOEF_OK)
        << sphercoef_last_error();
    EXPECT_EQ(outRe, realRe);
    EXPECT_EQ(outIm, realIm);

    // Interleaving the very values used for the split forms lets the same references serve again,
    // once they are interleaved in the same way.
    const Complexes grid = interleaved(re, im);
    Complexes coefs(refRe.size());
    ASSERT_EQ(sphercoef_mpi_forward(plan.get(), kFields, grid.data(), coefs.data()), SPHERCOEF_OK)
        << sphercoef_last_error();
    EXPECT_EQ(coefs, interleaved(refRe, refIm));
    ASSERT_EQ(sphercoef_mpi_forward_real(plan.get(), kFields, re.data(), coefs.data()),
              SPHERCOEF_OK)
        << sphercoef_last_error();
    EXPECT_EQ(coefs, interleaved(realRe, realIm));
}

// Two fields of coefficients of this rank's orders: every form's samples
// are those of the C++ object, field by field, to the bit.
TEST_P(MpiPlans, InverseFormsEqualTheDistributedObject)
{
    const int bw = GetParam().bw;
    const MpiPlan plan = made_plan(bw, c_options());
    ASSERT_TRUE(plan) << sphercoef_last_error();
    sphercoef::mpi::InverseTransform object(MPI_COMM_WORLD, bw, cpp_options());
    const LocalSizes n = local_sizes(object.distribution());
    const std::vector<double> re = rank_values(kFields * n.coefs, 3);
    const std::vector<double> im = rank_values(kFields * n.coefs, 4);
    std::vector<double> refRe(kFields * n.samples), refIm(refRe.size()), real(refRe.size());
    for (std::size_t f = 0; f < kFields; ++f) {
        object.transform(field(re, f, n.coefs), field(im, f, n.coefs), field(refRe, f, n.samples),
                         field(refIm, f, n.samples));
        // Random coefficients lack the symmetry between orders m and -m that a real function's
        // have. That does not matter here, as both layers receive the same ones and only their
        // agreement is tested.
        object.transform_real(field(re, f, n.coefs), field(im, f, n.coefs),
                              field(real, f, n.samples));
    }

    std::vector<double> outRe(refRe.size()), outIm(refRe.size());
    ASSERT_EQ(sphercoef_mpi_inverse_split(plan.get(), kFields, re.data(), im.data(), outRe.data(),
                                          outIm.data()),
              SPHERCOEF_OK)
        << sphercoef_last_error();
    EXPECT_EQ(outRe, refRe);
    EXPECT_EQ(outIm, refIm);
    ASSERT_EQ(sphercoef_mpi_inverse_real_split(plan.get(), kFields, re.data(), im.data(),
                                               outRe.data()),
              SPHERCOEF_OK)
        << sphercoef_last_error();
    EXPECT_EQ(outRe, real);

    // The same two fields once more, now as complex values: the complex form is held against both
    // reference parts, the real form against the one real array.
    const Complexes coefs = interleaved(re, im);
    Complexes grid(refRe.size());
    ASSERT_EQ(sphercoef_mpi_inverse(plan.get(), kFields, coefs.data(), grid.data()), SPHERCOEF_OK)
        << sphercoef_last_error();
    EXPECT_EQ(grid, interleaved(refRe, refIm));
    ASSERT_EQ(sphercoef_mpi_inverse_real(plan.get(), kFields, coefs.data(), outRe.data()),
              SPHERCOEF_OK)
        << sphercoef_last_error();
    EXPECT_EQ(outRe, real);
}

// Runs call(part) for part 0 (the real parts) and 1 (the imaginary ones),
// each expected to succeed.
void expect_both_parts(const std::function<sphercoef_status(int part)> &call, const char *what)
{
    // The helpers move one real array per call, so a complex field takes two. They are collective,
    // and the fixed order of the parts keeps the ranks' calls matched. ASSERT_EQ needs a function
    // returning void and leaves only this one, so part 1 is not tried after part 0 has failed.
    for (int part = 0; part < 2; ++part)
        ASSERT_EQ(call(part), SPHERCOEF_OK) << what << ": " << sphercoef_last_error();
}

// Rank 0's whole grid scattered by the helpers, transformed and gathered
// gives the single-process plan's coefficients to the bit; and those
// coefficients scattered, transformed back and gathered its samples.
TEST_P(MpiPlans, ThroughTheHelpersEqualTheSingleProcessPlan)
{
    const int bw = GetParam().bw;
    // One set of options makes both plans, since agreement to the bit rests on both running the
    // same cutoff and Legendre step.
    const sphercoef_options o = c_options();
    const MpiPlan plan = made_plan(bw, o);
    ASSERT_TRUE(plan) << sphercoef_last_error();
    const std::unique_ptr<sphercoef_plan, decltype(&sphercoef_plan_destroy)> single(
        sphercoef_plan_create(bw, &o), &sphercoef_plan_destroy);
    ASSERT_TRUE(single) << sphercoef_last_error();
    // A grid has 2bw rings of 2bw samples and bw * bw coefficients: 196 and 49 for bandwidth 7.
    // The cast comes first so that the product is formed in std::size_t rather than int.
    const std::size_t grid = 4 * static_cast<std::size_t>(bw) * bw, cc = grid / 4;
    const int rank = world_rank();
    const std::size_t ns = static_cast<std::size_t>(sphercoef_mpi_plan_samples(plan.get(), rank));
    const std::size_t nc =
        static_cast<std::size_t>(sphercoef_mpi_plan_coefficients(plan.get(), rank));
    // These seeds do not depend on the rank, unlike those of rank_values(): every rank holds the
    // same whole grid and can compute the single-process reference on its own, without
    // communication.
    const std::vector<double> samples[2] = {reference::random_values(grid, 5),
                                            reference::random_values(grid, 6)};
    std::vector<double> ref[2] = {std::vector<double>(cc), std::vector<double>(cc)};
    ASSERT_EQ(sphercoef_forward_split(single.get(), 1, samples[0].data(), samples[1].data(),
                                      ref[0].data(), ref[1].data()),
              SPHERCOEF_OK);

    std::vector<double> local[2] = {std::vector<double>(ns), std::vector<double>(ns)};
    std::vector<double> coefs[2] = {std::vector<double>(nc), std::vector<double>(nc)};
    std::vector<double> whole[2] = {std::vector<double>(cc), std::vector<double>(cc)};
    expect_both_parts([&](int p) { return sphercoef_mpi_scatter_grid(plan.get(), samples[p].data(),
                                                                     local[p].data()); },
                      "scatter_grid");
    ASSERT_EQ(sphercoef_mpi_forward_split(plan.get(), 1, local[0].data(), local[1].data(),
                                          coefs[0].data(), coefs[1].data()),
              SPHERCOEF_OK);
    expect_both_parts([&](int p) { return sphercoef_mpi_gather_coefficients(
                                       plan.get(), coefs[p].data(), whole[p].data()); },
                      "gather_coefficients");
    // The gathered array is rank 0's, so the comparison is made there alone.
    if (rank == 0) {
        EXPECT_EQ(whole[0], ref[0]);
        EXPECT_EQ(whole[1], ref[1]);
    }

    std::vector<double> back[2] = {std::vector<double>(grid), std::vector<double>(grid)};
    ASSERT_EQ(sphercoef_inverse_split(single.get(), 1, ref[0].data(), ref[1].data(),
                                      back[0].data(), back[1].data()),
              SPHERCOEF_OK);
    // The way back starts from the single-process coefficients and not from the gathered ones, so
    // that a difference in the forward transform cannot show up again as one in the inverse. The
    // local arrays of the first half are reused and overwritten.
    expect_both_parts([&](int p) { return sphercoef_mpi_scatter_coefficients(
                                       plan.get(), ref[p].data(), coefs[p].data()); },
                      "scatter_coefficients");
    ASSERT_EQ(sphercoef_mpi_inverse_split(plan.get(), 1, coefs[0].data(), coefs[1].data(),
                                          local[0].data(), local[1].data()),
              SPHERCOEF_OK);
    std::vector<double> gathered[2] = {std::vector<double>(grid), std::vector<double>(grid)};
    expect_both_parts([&](int p) { return sphercoef_mpi_gather_grid(plan.get(), local[p].data(),
                                                                    gathered[p].data()); },
                      "gather_grid");
    if (rank == 0) {
        EXPECT_EQ(gathered[0], back[0]);
        EXPECT_EQ(gathered[1], back[1]);
    }
}

// Even and odd bandwidths, both Legendre steps, cutoffs from 0 to bw; bw 1
// and 2 leave ranks with no orders or no rings, whose arrays are empty (and
// their pointers possibly NULL).
INSTANTIATE_TEST_SUITE_P(
    Cases, MpiPlans,
    ::testing::Values(Case{1, -1, SPHERCOEF_LEGENDRE_TABLES}, Case{2, 0, SPHERCOEF_LEGENDRE_TABLES},
                      Case{7, 3, SPHERCOEF_LEGENDRE_ON_THE_FLY},
                      Case{8, -1, SPHERCOEF_LEGENDRE_AUTOMATIC},
                      Case{17, 5, SPHERCOEF_LEGENDRE_TABLES},
                      Case{9, 4, SPHERCOEF_LEGENDRE_SAMPLED},
                      Case{18, -1, SPHERCOEF_LEGENDRE_ON_THE_FLY}),
    case_name);

// The queries tell the distribution of the C++ layer for every rank, and
// what the plan runs.
TEST(MpiPlanQueries, TellTheDistribution)
{
    // Bandwidth 7 has 14 rings. Ranks start on multiples of 8, so two ranks hold 8 and 6 of them,
    // and a query that answers for the wrong rank is noticed.
    const int bw = 7;
    const MpiPlan plan = made_plan(bw, SPHERCOEF_OPTIONS_DEFAULT);
    ASSERT_TRUE(plan) << sphercoef_last_error();
    // Built from the bandwidth and the number of ranks alone, without a communicator, and so
    // independent of the plan it is compared with.
    const Distribution d(bw, world_size());
    const sphercoef_mpi_plan *p = plan.get();
    EXPECT_EQ(sphercoef_mpi_plan_ranks(p), world_size());
    EXPECT_EQ(sphercoef_mpi_plan_rank(p), world_rank());
    EXPECT_EQ(sphercoef_mpi_plan_bandwidth(p), bw);
    // The default options leave the cutoff to the library; the query gives the resolved value,
    // here the bandwidth.
    EXPECT_EQ(sphercoef_mpi_plan_cutoff(p), bw);
    EXPECT_EQ(sphercoef_mpi_plan_threads(p), 1);
    EXPECT_NE(sphercoef_mpi_plan_legendre(p), SPHERCOEF_LEGENDRE_AUTOMATIC);
    EXPECT_GT(sphercoef_mpi_plan_bytes(p), 0u);
    for (int r = 0; r < world_size(); ++r) {
        EXPECT_EQ(sphercoef_mpi_plan_first_ring(p, r), d.rings(r).first) << "rank " << r;
        EXPECT_EQ(sphercoef_mpi_plan_ring_count(p, r), d.rings(r).count) << "rank " << r;
        EXPECT_EQ(sphercoef_mpi_plan_samples(p, r), d.samples(r)) << "rank " << r;
        EXPECT_EQ(sphercoef_mpi_plan_coefficients(p, r), d.coefficients(r)) << "rank " << r;
        // Asserted before the copy below, because the plan writes that many orders into an array
        // sized from the C++ distribution; a larger count would run past its end.
        ASSERT_EQ(sphercoef_mpi_plan_order_count(p, r), static_cast<int>(d.orders(r).size()));
        std::vector<int> orders(d.orders(r).size());
        ASSERT_EQ(sphercoef_mpi_plan_orders(p, r, orders.data()), SPHERCOEF_OK);
        EXPECT_EQ(orders, std::vector<int>(d.orders(r).begin(), d.orders(r).end()));
    }
    // Covers all 49 pairs of degree and order on every rank, including coefficients that other
    // ranks hold: an index is a position in the owner's local array, and any rank can ask for it.
    for (int l = 0; l < bw; ++l)
        for (int m = -l; m <= l; ++m) {
            EXPECT_EQ(sphercoef_mpi_plan_owner(p, m), d.owner(m)) << "m = " << m;
            EXPECT_EQ(sphercoef_mpi_plan_coefficient_index(p, l, m), d.index(l, m))
                << "(l, m) = (" << l << ", " << m << ")";
        }
}

// A rank or (l, m) out of range, or a NULL plan: -1 (or the status), the
// invalid argument as the last status, the text naming the function and
// the argument.
TEST(MpiPlanQueries, RefuseArgumentsOutOfRange)
{
    const int bw = 5;
    const MpiPlan plan = made_plan(bw, SPHERCOEF_OPTIONS_DEFAULT);
    ASSERT_TRUE(plan) << sphercoef_last_error();
    const sphercoef_mpi_plan *p = plan.get();
    const int ranks = world_size();
    // A valid destination, so that the refusal of an out-of-range rank below cannot be owed to the
    // pointer.
    int order = 0;
    // The queries return integers of different widths; long long holds them all and keeps -1 as
    // -1, so one table serves for every query.
    struct Refusal {
        const char *text;
        std::function<long long()> call;
    };
    const Refusal refusals[] = {
        {"sphercoef_mpi_plan_first_ring: rank must be in 0..",
         [&] { return sphercoef_mpi_plan_first_ring(p, -1); }},
        {"sphercoef_mpi_plan_ring_count: rank must be in 0..",
         [&] { return sphercoef_mpi_plan_ring_count(p, ranks); }},
        {"sphercoef_mpi_plan_order_count: plan is NULL",
         [&] { return sphercoef_mpi_plan_order_count(nullptr, 0); }},
        {"sphercoef_mpi_plan_samples: rank must be in 0..",
         [&] { return sphercoef_mpi_plan_samples(p, ranks); }},
        {"sphercoef_mpi_plan_coefficients: rank must be in 0..",
         [&] { return sphercoef_mpi_plan_coefficients(p, -2); }},
        {"sphercoef_mpi_plan_owner: order -5",
         [&] { return sphercoef_mpi_plan_owner(p, -bw); }},
        {"sphercoef_mpi_plan_coefficient_index: (l, m) = (2, 3)",
         [&] { return sphercoef_mpi_plan_coefficient_index(p, 2, 3); }},
        {"sphercoef_mpi_plan_coefficient_index: (l, m) = (5, 0)",
         [&] { return sphercoef_mpi_plan_coefficient_index(p, bw, 0); }},
    };
    for (const Refusal &r : refusals) {
        // The call has to come before the two checks that follow, which read the status and text
        // it leaves behind.
        EXPECT_EQ(r.call(), -1) << r.text;
        EXPECT_EQ(sphercoef_last_status(), SPHERCOEF_INVALID_ARGUMENT) << r.text;
        // rfind with position 0 tests for a prefix, so the message must begin with the function's
        // name. The texts on ranks stop at "0.." because the upper bound depends on how many ranks
        // run.
        EXPECT_EQ(std::string(sphercoef_last_error()).rfind(r.text, 0), 0u)
            << sphercoef_last_error();
    }
    EXPECT_EQ(sphercoef_mpi_plan_orders(p, ranks, &order), SPHERCOEF_INVALID_ARGUMENT);
    EXPECT_EQ(sphercoef_mpi_plan_orders(p, 0, nullptr), SPHERCOEF_INVALID_ARGUMENT);
    // Reads the text of the call just above, the one with a valid rank and no array; another call
    // in between could replace it.
    EXPECT_STREQ(sphercoef_last_error(), "sphercoef_mpi_plan_orders: orders is NULL");
    // Without a plan the sizes are 0, but the rank is -1 because 0 is a real rank, and the step is
    // the automatic one, which the tests above never accept from a plan that was made.
    EXPECT_EQ(sphercoef_mpi_plan_bandwidth(nullptr), 0);
    EXPECT_EQ(sphercoef_mpi_plan_ranks(nullptr), 0);
    EXPECT_EQ(sphercoef_mpi_plan_rank(nullptr), -1);
    EXPECT_EQ(sphercoef_mpi_plan_bytes(nullptr), 0u);
    EXPECT_EQ(sphercoef_mpi_plan_legendre(nullptr), SPHERCOEF_LEGENDRE_AUTOMATIC);
}

// The rank that gets each argument wrong: the last.
bool is_bad_rank() { return world_rank() == world_size() - 1; }

// The last call failed with an invalid argument, its text naming the
// function and `text`, and (when `culprit` >= 0) that rank.
void expect_refused(const char *where, const std::string &text, int culprit)
{
    const std::string error = sphercoef_last_error();
    EXPECT_EQ(sphercoef_last_status(), SPHERCOEF_INVALID_ARGUMENT) << error;
    EXPECT_EQ(error.rfind(std::string(where) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(text), std::string::npos) << error;
    // A culprit of -1 means that no single rank is at fault, and the rank check is skipped.
    // Otherwise the text must hold, for example, "(rank 2 of 3)".
    if (culprit >= 0) {
        const std::string rank = "(rank " + std::to_string(culprit) + " of " +
                                 std::to_string(world_size()) + ")";
        EXPECT_NE(error.find(rank), std::string::npos) << error;
    }
}

// A bad option or bandwidth on the last rank alone: every rank gets NULL
// and the invalid argument, the text naming the argument (and the rank that
// told it, but for differing bandwidths, which no one rank has wrong).
TEST(MpiPlanErrors, BadCreationOnOneRankFailsOnEveryRank)
{
    // On a single rank the last rank is rank 0 itself, and the cases become plain refusals of a
    // bad argument.
    const bool bad = is_bad_rank();
    const int last = world_size() - 1;
    struct Creation {
        const char *text;
        int bw;
        sphercoef_options options;
        int culprit;
    };
    // The first and fourth cases also make the bandwidths differ, 1401 or 0 against 8, yet the
    // expected text is about the bad value: an argument wrong by itself is reported ahead of a
    // disagreement. A vector, because one more case may be appended.
    std::vector<Creation> creations = {
        {"needs bw <= 1400 (got 1401); take SPHERCOEF_LEGENDRE_ON_THE_FLY", bad ? 1401 : 8,
         {-1, 1, SPHERCOEF_LEGENDRE_SAMPLED, 0}, last},
        {"threads must be at most 1024 (got 2000)", 8,
         {-1, bad ? 2000 : 1, SPHERCOEF_LEGENDRE_AUTOMATIC, 0}, last},
        {"legendre must be", 8,
         {-1, 1, bad ? static_cast<sphercoef_legendre>(7) : SPHERCOEF_LEGENDRE_TABLES, 0}, last},
        {"bw must be at least 1 (got 0)", bad ? 0 : 8, SPHERCOEF_OPTIONS_DEFAULT, last},
        {"cutoff", 8, {bad ? 9 : -1, 1, SPHERCOEF_LEGENDRE_AUTOMATIC, 0}, last},
    };
    // Both 9 and 8 are valid alone, so only the comparison between ranks can refuse them, and that
    // takes at least two ranks.
    if (world_size() > 1)
        creations.push_back(
            {"bw differs between ranks", bad ? 9 : 8, SPHERCOEF_OPTIONS_DEFAULT, -1});
    for (const Creation &c : creations) {
        sphercoef_mpi_plan *plan = sphercoef_mpi_plan_create(MPI_COMM_WORLD, c.bw, &c.options);
        EXPECT_EQ(plan, nullptr) << c.text;
        // Releases a plan that was made against expectation. In the expected case it receives
        // NULL, and must then leave the last status and text as they were, since expect_refused
        // reads them next.
        sphercoef_mpi_plan_destroy(plan);
        expect_refused("sphercoef_mpi_plan_create", c.text, c.culprit);
    }
    // A null communicator has no ranks to report to or to name, hence the -1 below.
    EXPECT_EQ(sphercoef_mpi_plan_create(MPI_COMM_NULL, 8, nullptr), nullptr);
    expect_refused("sphercoef_mpi_plan_create", "comm is MPI_COMM_NULL", -1);
}

// A NULL array, a field count below 1 or field counts differing on one rank
// alone: every rank gets the invalid argument, and no output is written.
TEST(MpiPlanErrors, BadCallOnOneRankFailsOnEveryRankAndWritesNothing)
{
    const int bw = 8;  // every rank of up to 4 holds orders
    const MpiPlan plan = made_plan(bw, SPHERCOEF_OPTIONS_DEFAULT);
    ASSERT_TRUE(plan) << sphercoef_last_error();
    sphercoef_mpi_plan *p = plan.get();
    const bool bad = is_bad_rank();
    const int last = world_size() - 1;
    const std::size_t ns = static_cast<std::size_t>(sphercoef_mpi_plan_samples(p, world_rank()));
    const std::size_t nc =
        static_cast<std::size_t>(sphercoef_mpi_plan_coefficients(p, world_rank()));
    // Room for two fields, because one case below has the last rank ask for two. The outputs start
    // at 7.0, so that any write by a refused call shows.
    const std::vector<double> grid(2 * ns, 0.5);
    std::vector<double> coefRe(2 * nc, 7.0), coefIm(2 * nc, 7.0), local(nc, 7.0);
    struct Call {
        const char *where;
        const char *text;
        std::function<sphercoef_status()> call;
        // The last rank where it alone passes the bad argument. It is 0 for the scatter, where
        // every rank passes NULL but only rank 0's whole array is the source, and -1 where the
        // ranks merely disagree.
        int culprit;
    };
    std::vector<Call> calls = {
        {"sphercoef_mpi_forward_split", "coefIm is NULL",
         [&] {
             return sphercoef_mpi_forward_split(p, 1, grid.data(), grid.data(), coefRe.data(),
                                                bad ? nullptr : coefIm.data());
         },
         last},
        {"sphercoef_mpi_forward_real", "fields must be at least 1 (got 0)",
         [&] {
             // One field of nc complex coefficients takes 2 * nc doubles, exactly the size of
             // coefRe.
             return sphercoef_mpi_forward_real(
                 p, bad ? 0 : 1, grid.data(), reinterpret_cast<sphercoef_complex *>(coefRe.data()));
         },
         last},
        {"sphercoef_mpi_forward_real_split", "coefRe and coefIm overlap",
         [&] {
             // Shifted by one, the two outputs share nc - 1 values. A rank with any order holds at
             // least two coefficients, as order 7 does with +7 and -7, so they do overlap, and the
             // shifted range still ends inside the array.
             return sphercoef_mpi_forward_real_split(p, 1, grid.data(), coefRe.data(),
                                                     bad ? coefRe.data() + 1 : coefIm.data());
         },
         last},
        {"sphercoef_mpi_scatter_coefficients", "whole is NULL",
         [&] { return sphercoef_mpi_scatter_coefficients(p, nullptr, local.data()); }, 0},
    };
    if (world_size() > 1)
        calls.push_back({"sphercoef_mpi_forward_real_split", "fields differs between ranks",
                         [&] {
                             // One and two fields are both valid counts, so the refusal can come
                             // only from comparing the ranks.
                             return sphercoef_mpi_forward_real_split(p, bad ? 2 : 1, grid.data(),
                                                                     coefRe.data(), coefIm.data());
                         },
                         -1});
    for (const Call &c : calls) {
        EXPECT_EQ(c.call(), SPHERCOEF_INVALID_ARGUMENT) << c.where;
        expect_refused(c.where, c.text, c.culprit);
        // Checked on every rank, since those with good arguments must not have started writing
        // either. The arrays are not refilled between cases, so a stray write also fails the cases
        // after it.
        EXPECT_EQ(coefRe, std::vector<double>(2 * nc, 7.0)) << c.where;
        EXPECT_EQ(coefIm, std::vector<double>(2 * nc, 7.0)) << c.where;
        EXPECT_EQ(local, std::vector<double>(nc, 7.0)) << c.where;
    }
    // The arrays are NULL as well, but the plan is the argument reported. Without it there is no
    // communicator to agree over, so no rank is named.
    EXPECT_EQ(sphercoef_mpi_inverse(nullptr, 1, nullptr, nullptr), SPHERCOEF_INVALID_ARGUMENT);
    expect_refused("sphercoef_mpi_inverse", "plan is NULL", -1);
}

}  // namespace
