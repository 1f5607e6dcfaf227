// Ranks that disagree on a collective call of the distributed objects: one
// rank in another call than the others is refused on every rank, naming it
// and what differs, instead of waiting for the others or aborting in the
// exchange, and the objects then serve calls that agree; and objects made
// with `automatic` run one step on every rank whatever each rank's threads
// and budget.  Run under mpirun with 2 to 4 ranks, with a timeout (a
// disagreement that is not caught hangs).
#include <gtest/gtest.h>
#include <mpi.h>

#include <functional>
#include <string>
#include <vector>

#include "mpi_world.hpp"
#include "reference.hpp"
#include <sphercoef/sphercoef_mpi.hpp>
#include <sphercoef/transforms.hpp>

namespace {

using sphercoef::Legendre;
using sphercoef::TransformOptions;
using sphercoef::mpi::Distribution;
using sphercoef::mpi::ForwardTransform;
using sphercoef::mpi::InverseTransform;

// The rank that differs from the others in each case: the last.
int odd_rank() { return world_size() - 1; }
bool is_odd_rank() { return world_rank() == odd_rank(); }

// Every rank throws std::invalid_argument from call(), its text holding
// `text` and naming the odd rank.
void expect_refused_everywhere(const std::function<void()> &call, const std::string &text)
{
    const std::string rank =
        "(rank " + std::to_string(odd_rank()) + " of " + std::to_string(world_size()) + ")";
    try {
        call();
        ADD_FAILURE() << "not refused: " << text;
    } catch (const std::invalid_argument &e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(text), std::string::npos) << what;
        EXPECT_NE(what.find(rank), std::string::npos) << what;
    }
}

// A rank's arrays of one object, filled with values that show whether a
// refused call wrote them.
struct Arrays {
    explicit Arrays(const Distribution &d)
        : gridRe(static_cast<std::size_t>(d.samples(d.rank())), 0.5),
          gridIm(gridRe.size(), -0.5),
          coefRe(static_cast<std::size_t>(d.coefficients(d.rank())), 7.0),
          coefIm(coefRe.size(), 7.0)
    {
    }
    bool operator==(const Arrays &) const = default;

    std::vector<double> gridRe, gridIm, coefRe, coefIm;
};

class Disagreement : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (world_size() == 1) GTEST_SKIP() << "needs two ranks";
    }

    ForwardTransform forward{MPI_COMM_WORLD, 8, TransformOptions{}};
    InverseTransform inverse{MPI_COMM_WORLD, 8, TransformOptions{}};
    ForwardTransform wider{MPI_COMM_WORLD, 16, TransformOptions{}};
    Arrays a{forward.distribution()};
    Arrays w{wider.distribution()};
};

// The odd rank makes another call than the forward transform the others
// make: every rank is refused, nothing is written, and a forward transform
// of all then runs.
TEST_F(Disagreement, AnotherCallOnOneRankIsRefusedOnEveryRank)
{
    struct Case {
        const char *what;    // what differs
        const char *theirs;  // the odd rank's call, then rank 0's
        std::function<void()> oddCall;
    };
    std::vector<double> whole(64);
    const std::vector<Case> cases = {
        {"the call", "calls the inverse transform, rank 0 calls the forward transform",
         [&] { inverse.transform(a.coefRe, a.coefIm, a.gridRe, a.gridIm); }},
        {"the kind of samples", "transforms real samples, rank 0 transforms complex samples",
         [&] { forward.transform_real(a.gridRe, a.coefRe, a.coefIm); }},
        {"bw", "has 16, rank 0 has 8",
         [&] { wider.transform(w.gridRe, w.gridIm, w.coefRe, w.coefIm); }},
        {"the call", "calls gather_coefficients, rank 0 calls the forward transform",
         [&] { sphercoef::mpi::gather_coefficients(forward.distribution(), a.coefRe, whole); }},
        {"the call", "makes a Distribution, rank 0 calls the forward transform",
         [&] { InverseTransform(MPI_COMM_WORLD, 8, TransformOptions{}); }},
    };
    for (const Case &c : cases) {
        const std::string text = std::string(c.what) + " differs between ranks: rank " +
                                 std::to_string(odd_rank()) + " " + c.theirs;
        const Arrays before = a, wideBefore = w;
        expect_refused_everywhere(
            [&] {
                if (is_odd_rank()) c.oddCall();
                else forward.transform(a.gridRe, a.gridIm, a.coefRe, a.coefIm);
            },
            text);
        EXPECT_TRUE(a == before && w == wideBefore) << text;
        EXPECT_NO_THROW(forward.transform(a.gridRe, a.gridIm, a.coefRe, a.coefIm)) << text;
    }
}

// A Legendre option differing between ranks is refused when the objects are
// made.
TEST(DisagreementWhenMade, LegendreDifferingBetweenRanksIsRefused)
{
    if (world_size() == 1) GTEST_SKIP() << "needs two ranks";
    const Legendre asked = is_odd_rank() ? Legendre::on_the_fly : Legendre::automatic;
    expect_refused_everywhere(
        [&] { ForwardTransform(MPI_COMM_WORLD, 8, {.legendre = asked}); },
        "legendre differs between ranks: rank " + std::to_string(odd_rank()) +
            " asks for the step on the fly, rank 0 asks for the automatic step");
}

// `automatic` with threads or budgets that differ between ranks: every rank
// runs the step that every rank can take, and the gathered coefficients are
// those of one process running that step, to the bit.
TEST(AutomaticWhenMade, EveryRankRunsTheStepEveryRankCanTake)
{
    struct Case {
        const char *name;
        int bw;
        TransformOptions odd;  // the odd rank's options; the others' automatic on one thread
        Legendre step;
    };
    const std::vector<Case> cases = {
        {"a budget too small for the sampled tables", 8, {.memory_budget = 1},
         Legendre::on_the_fly},
        {"more threads, for which bw 80 is beyond the sampled step", 80, {.threads = 2},
         Legendre::on_the_fly},
        {"a budget that differs but fits", 80, {.memory_budget = std::size_t{1} << 30},
         Legendre::sampled},
    };
    for (const Case &c : cases) {
        const TransformOptions options = is_odd_rank() ? c.odd : TransformOptions{};
        ForwardTransform forward(MPI_COMM_WORLD, c.bw, options);
        InverseTransform inverse(MPI_COMM_WORLD, c.bw, options);
        EXPECT_EQ(forward.legendre(), c.step) << c.name;
        EXPECT_EQ(inverse.legendre(), c.step) << c.name;

        const std::size_t grid = 4 * static_cast<std::size_t>(c.bw) * c.bw, cc = grid / 4;
        const Distribution &d = forward.distribution();
        const std::vector<double> re = reference::random_values(grid, 5);
        const std::vector<double> im = reference::random_values(grid, 6);
        std::vector<double> localRe(static_cast<std::size_t>(d.samples(d.rank())));
        std::vector<double> localIm(localRe.size());
        sphercoef::mpi::scatter_grid(d, re, localRe);
        sphercoef::mpi::scatter_grid(d, im, localIm);
        std::vector<double> coefRe(static_cast<std::size_t>(d.coefficients(d.rank())));
        std::vector<double> coefIm(coefRe.size()), wholeRe(cc), wholeIm(cc);
        forward.transform(localRe, localIm, coefRe, coefIm);
        sphercoef::mpi::gather_coefficients(d, coefRe, wholeRe);
        sphercoef::mpi::gather_coefficients(d, coefIm, wholeIm);
        if (world_rank() != 0) continue;
        std::vector<double> refRe(cc), refIm(cc);
        sphercoef::ForwardTransform(c.bw, {.legendre = c.step}).transform(re, im, refRe, refIm);
        EXPECT_EQ(wholeRe, refRe) << c.name;
        EXPECT_EQ(wholeIm, refIm) << c.name;
    }
}

}  // namespace
