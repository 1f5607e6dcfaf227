// Ranks that disagree on a call of the C plans over MPI: one rank in
// another call than the others gets the same invalid argument as every
// other rank, naming it and what differs, instead of waiting for them or
// aborting in the exchange; split and interleaved arrays, which transform
// the same, may mix.  Run under mpirun with 2 and 3 ranks, with a timeout
// (a disagreement that is not caught hangs).
#include <gtest/gtest.h>
#include <mpi.h>

#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mpi_world.hpp"
#include "reference.hpp"
#include <sphercoef/sphercoef_mpi_plan.h>

namespace {

using Complexes = std::vector<std::complex<double>>;
using MpiPlan = std::unique_ptr<sphercoef_mpi_plan, decltype(&sphercoef_mpi_plan_destroy)>;

MpiPlan made_plan(const sphercoef_options &options)
{
    return {sphercoef_mpi_plan_create(MPI_COMM_WORLD, 8, &options), &sphercoef_mpi_plan_destroy};
}

// The rank that differs from the others in each case: the last.
int odd_rank() { return world_size() - 1; }
bool is_odd_rank() { return world_rank() == odd_rank(); }

// The last call of this rank, `where`, failed with an invalid argument whose
// text holds `text` and names the odd rank.
void expect_refused(const char *where, const std::string &text)
{
    const std::string error = sphercoef_last_error();
    EXPECT_EQ(sphercoef_last_status(), SPHERCOEF_INVALID_ARGUMENT) << error;
    EXPECT_EQ(error.rfind(std::string(where) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(text), std::string::npos) << error;
    const std::string rank =
        "(rank " + std::to_string(odd_rank()) + " of " + std::to_string(world_size()) + ")";
    EXPECT_NE(error.find(rank), std::string::npos) << error;
}

class PlanDisagreement : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (world_size() == 1) GTEST_SKIP() << "needs two ranks";
        ASSERT_TRUE(plan) << sphercoef_last_error();
    }

    // The others' call: the forward transform of interleaved samples.
    sphercoef_status forward()
    {
        return sphercoef_mpi_forward(p, 1, as_c(grid), as_c(coefs));
    }
    static sphercoef_complex *as_c(Complexes &z)
    {
        return reinterpret_cast<sphercoef_complex *>(z.data());
    }

    MpiPlan plan = made_plan(SPHERCOEF_OPTIONS_DEFAULT);
    sphercoef_mpi_plan *p = plan.get();
    std::size_t ns = static_cast<std::size_t>(sphercoef_mpi_plan_samples(p, world_rank()));
    std::size_t nc = static_cast<std::size_t>(sphercoef_mpi_plan_coefficients(p, world_rank()));
    Complexes grid = Complexes(ns, {0.5, -0.25});
    Complexes coefs = Complexes(nc, {7.0, 7.0});
    std::vector<double> real = std::vector<double>(ns, 0.5);
};

// The odd rank calls another function than the others' forward transform:
// every rank is refused, nothing is written, and a forward transform of all
// then runs.
TEST_F(PlanDisagreement, AnotherCallOnOneRankIsRefusedOnEveryRank)
{
    struct Case {
        const char *where;   // the odd rank's function
        const char *what;    // what differs
        const char *theirs;  // the odd rank's call, then rank 0's
        std::function<sphercoef_status()> oddCall;
    };
    std::vector<double> whole(64);
    const std::vector<Case> cases = {
        {"sphercoef_mpi_inverse", "the call",
         "calls the inverse transform, rank 0 calls the forward transform",
         [&] { return sphercoef_mpi_inverse(p, 1, as_c(coefs), as_c(grid)); }},
        {"sphercoef_mpi_forward_real", "the kind of samples",
         "transforms real samples, rank 0 transforms complex samples",
         [&] { return sphercoef_mpi_forward_real(p, 1, real.data(), as_c(coefs)); }},
        {"sphercoef_mpi_gather_coefficients", "the call",
         "calls gather_coefficients, rank 0 calls the forward transform",
         [&] {
             return sphercoef_mpi_gather_coefficients(
                 p, reinterpret_cast<const double *>(coefs.data()), whole.data());
         }},
    };
    for (const Case &c : cases) {
        const std::string text = std::string(c.what) + " differs between ranks: rank " +
                                 std::to_string(odd_rank()) + " " + c.theirs;
        const Complexes gridBefore = grid, coefsBefore = coefs;
        const sphercoef_status status = is_odd_rank() ? c.oddCall() : forward();
        EXPECT_EQ(status, SPHERCOEF_INVALID_ARGUMENT) << text;
        expect_refused(is_odd_rank() ? c.where : "sphercoef_mpi_forward", text);
        EXPECT_EQ(grid, gridBefore) << text;
        EXPECT_EQ(coefs, coefsBefore) << text;
        EXPECT_EQ(forward(), SPHERCOEF_OK) << sphercoef_last_error();
    }
}

// Split samples on the odd rank, interleaved on the others: the same call,
// with the coefficients of interleaved samples on every rank.
TEST_F(PlanDisagreement, SplitAndInterleavedArraysMix)
{
    const std::vector<double> values = reference::random_values(ns, 1 + static_cast<unsigned>(world_rank()));
    for (std::size_t i = 0; i < ns; ++i) grid[i] = {values[i], 0.125};
    ASSERT_EQ(forward(), SPHERCOEF_OK) << sphercoef_last_error();
    const Complexes interleaved = coefs;
    std::vector<double> re(ns), im(ns), coefRe(nc), coefIm(nc);
    for (std::size_t i = 0; i < ns; ++i) re[i] = grid[i].real(), im[i] = grid[i].imag();
    const sphercoef_status status =
        is_odd_rank()
            ? sphercoef_mpi_forward_split(p, 1, re.data(), im.data(), coefRe.data(), coefIm.data())
            : forward();
    ASSERT_EQ(status, SPHERCOEF_OK) << sphercoef_last_error();
    if (!is_odd_rank()) return;
    for (std::size_t i = 0; i < nc; ++i)
        EXPECT_EQ(std::complex<double>(coefRe[i], coefIm[i]), interleaved[i]) << i;
}

// Plans made with options that differ between ranks: a Legendre option is
// refused on every rank; `automatic` with a budget too small for the
// sampled tables on one rank runs the step on the fly on all.
TEST(PlanDisagreementWhenMade, OptionsDifferingBetweenRanks)
{
    if (world_size() == 1) GTEST_SKIP() << "needs two ranks";
    sphercoef_options options = SPHERCOEF_OPTIONS_DEFAULT;
    if (is_odd_rank()) options.legendre = SPHERCOEF_LEGENDRE_ON_THE_FLY;
    EXPECT_FALSE(made_plan(options));
    expect_refused("sphercoef_mpi_plan_create",
                   "legendre differs between ranks: rank " + std::to_string(odd_rank()) +
                       " asks for the step on the fly, rank 0 asks for the automatic step");

    options = SPHERCOEF_OPTIONS_DEFAULT;
    if (is_odd_rank()) options.memory_budget = 1;
    const MpiPlan plan = made_plan(options);
    ASSERT_TRUE(plan) << sphercoef_last_error();
    EXPECT_EQ(sphercoef_mpi_plan_legendre(plan.get()), SPHERCOEF_LEGENDRE_ON_THE_FLY);
}

}  // namespace
