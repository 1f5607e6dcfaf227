// The distributed transforms against the single-process ones of the same
// options, to the bit, on every rank count the tests run under (1 to 4),
// and their collective errors.
#include <gtest/gtest.h>
#include <mpi.h>

#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "FST_semi_memo.h"
#include "mpi_world.hpp"
#include "reference.hpp"
#include <sphercoef/sphercoef_mpi.hpp>
#include <sphercoef/transforms.hpp>

namespace {

using sphercoef::Legendre;
using sphercoef::TransformOptions;
using sphercoef::mpi::Distribution;

// This rank's share of a whole grid.
std::vector<double> local_rows(const Distribution &d, const std::vector<double> &whole)
{
    const std::int64_t n = 2 * d.bandwidth();
    const auto first = whole.begin() + d.rings(d.rank()).first * n;
    return {first, first + d.samples(d.rank())};
}

// The coefficients of the rank's orders in the kit's layout `whole`, at the
// local indices, equal to the bit to the local arrays.
void expect_local_coefficients(const Distribution &d, const std::vector<double> &whole,
                               const std::vector<double> &local, const char *part)
{
    const int bw = d.bandwidth();
    for (int m : d.orders(d.rank()))
        for (int sign : {1, -1}) {
            if (m == 0 && sign < 0) continue;
            for (int l = m; l < bw; ++l)
                ASSERT_EQ(local[static_cast<std::size_t>(d.index(l, sign * m))],
                          whole[static_cast<std::size_t>(kordindex(sign * m, l, bw))])
                    << part << " of (l, m) = (" << l << ", " << sign * m << ")";
        }
}

using Complexes = std::vector<std::complex<double>>;

// values[i] = re[i] + i im[i].
Complexes interleaved(const std::vector<double> &re, const std::vector<double> &im)
{
    Complexes values(re.size());
    for (std::size_t i = 0; i < re.size(); ++i) values[i] = {re[i], im[i]};
    return values;
}

struct Case {
    int bw;
    int cutoff;
    Legendre legendre;
};

std::string case_name(const ::testing::TestParamInfo<Case> &info)
{
    const char *step = info.param.legendre == Legendre::tables       ? "tables"
                       : info.param.legendre == Legendre::on_the_fly ? "on_the_fly"
                                                                     : "automatic";
    return "bw" + std::to_string(info.param.bw) + "_cutoff" + std::to_string(info.param.cutoff) +
           "_" + step;
}

class DistributedTransforms : public ::testing::TestWithParam<Case> {
protected:
    TransformOptions options() const
    {
        return {.cutoff = GetParam().cutoff, .threads = 2, .legendre = GetParam().legendre};
    }
};

// Complex samples, split and interleaved, and real ones: the local
// coefficients and those gathered on rank 0 are the single-process ones to
// the bit.
TEST_P(DistributedTransforms, ForwardEqualsTheSingleProcessTransform)
{
    const int bw = GetParam().bw;
    const std::size_t grid = 4 * static_cast<std::size_t>(bw) * bw, cc = grid / 4;
    sphercoef::mpi::ForwardTransform distributed(MPI_COMM_WORLD, bw, options());
    sphercoef::ForwardTransform single(bw, options());
    EXPECT_EQ(distributed.legendre(), single.legendre());
    const Distribution &d = distributed.distribution();
    const std::vector<double> re = reference::random_values(grid, 1);
    const std::vector<double> im = reference::random_values(grid, 2);
    std::vector<double> refRe(cc), refIm(cc);
    const std::size_t local = static_cast<std::size_t>(d.coefficients(d.rank()));
    std::vector<double> coefRe(local), coefIm(local), wholeRe(cc), wholeIm(cc);

    single.transform(re, im, refRe, refIm);
    std::vector<double> localRe(static_cast<std::size_t>(d.samples(d.rank())));
    std::vector<double> localIm(localRe.size());
    sphercoef::mpi::scatter_grid(d, re, localRe);
    sphercoef::mpi::scatter_grid(d, im, localIm);
    distributed.transform(localRe, localIm, coefRe, coefIm);
    expect_local_coefficients(d, refRe, coefRe, "complex, re");
    expect_local_coefficients(d, refIm, coefIm, "complex, im");
    sphercoef::mpi::gather_coefficients(d, coefRe, wholeRe);
    sphercoef::mpi::gather_coefficients(d, coefIm, wholeIm);
    if (d.rank() == 0) {
        EXPECT_EQ(wholeRe, refRe);
        EXPECT_EQ(wholeIm, refIm);
    }

    std::vector<double> fromInterleavedRe(local), fromInterleavedIm(local);
    distributed.transform(interleaved(localRe, localIm), fromInterleavedRe, fromInterleavedIm);
    EXPECT_EQ(fromInterleavedRe, coefRe);
    EXPECT_EQ(fromInterleavedIm, coefIm);

    single.transform_real(re, refRe, refIm);
    distributed.transform_real(local_rows(d, re), coefRe, coefIm);
    expect_local_coefficients(d, refRe, coefRe, "real, re");
    expect_local_coefficients(d, refIm, coefIm, "real, im");
}

// Complex samples, split and interleaved, and real ones from coefficients
// scattered from rank 0: the local samples and those gathered on rank 0 are
// the single-process ones to the bit.
TEST_P(DistributedTransforms, InverseEqualsTheSingleProcessTransform)
{
    const int bw = GetParam().bw;
    const std::size_t grid = 4 * static_cast<std::size_t>(bw) * bw, cc = grid / 4;
    sphercoef::mpi::InverseTransform distributed(MPI_COMM_WORLD, bw, options());
    sphercoef::InverseTransform single(bw, options());
    EXPECT_EQ(distributed.legendre(), single.legendre());
    const Distribution &d = distributed.distribution();
    const std::vector<double> re = reference::random_values(cc, 3);
    const std::vector<double> im = reference::random_values(cc, 4);
    const std::size_t local = static_cast<std::size_t>(d.coefficients(d.rank()));
    std::vector<double> coefRe(local), coefIm(local);
    sphercoef::mpi::scatter_coefficients(d, re, coefRe);
    sphercoef::mpi::scatter_coefficients(d, im, coefIm);
    std::vector<double> refRe(grid), refIm(grid), wholeRe(grid), wholeIm(grid);
    std::vector<double> gridRe(static_cast<std::size_t>(d.samples(d.rank())));
    std::vector<double> gridIm(gridRe.size());

    single.transform(re, im, refRe, refIm);
    distributed.transform(coefRe, coefIm, gridRe, gridIm);
    EXPECT_EQ(gridRe, local_rows(d, refRe));
    EXPECT_EQ(gridIm, local_rows(d, refIm));
    sphercoef::mpi::gather_grid(d, gridRe, wholeRe);
    sphercoef::mpi::gather_grid(d, gridIm, wholeIm);
    if (d.rank() == 0) {
        EXPECT_EQ(wholeRe, refRe);
        EXPECT_EQ(wholeIm, refIm);
    }

    Complexes samples(gridRe.size());
    distributed.transform(coefRe, coefIm, samples);
    EXPECT_EQ(samples, interleaved(gridRe, gridIm));

    single.transform_real(re, im, refRe);
    distributed.transform_real(coefRe, coefIm, gridRe);
    EXPECT_EQ(gridRe, local_rows(d, refRe));
}

// Even and odd bandwidths, some with fewer ring blocks or order pairs than
// ranks (bw 1, 2, 3), some whose longitude step runs the rows of a block
// through one plan (bw up to 32; at 24 FFTW's plans for split and
// interleaved rows could round apart), one whose forward longitude step runs
// blocks of 32 rows that the ranks' rings cut (bw 260); both Legendre
// steps, cutoffs from 0 to bw.
INSTANTIATE_TEST_SUITE_P(
    Cases, DistributedTransforms,
    ::testing::Values(Case{1, 1, Legendre::tables}, Case{2, 0, Legendre::tables},
                      Case{3, 3, Legendre::on_the_fly}, Case{7, 3, Legendre::tables},
                      Case{8, 8, Legendre::automatic}, Case{16, 16, Legendre::tables},
                      Case{17, 5, Legendre::tables}, Case{17, 17, Legendre::on_the_fly},
                      Case{24, 24, Legendre::tables}, Case{32, 32, Legendre::automatic},
                      Case{33, 12, Legendre::tables}, Case{48, 48, Legendre::on_the_fly},
                      Case{64, 20, Legendre::tables},
                      Case{260, 260, Legendre::on_the_fly}),
    case_name);

// With more ranks than ring blocks and order pairs, some ranks hold nothing,
// and their transforms still take part.
TEST(DistributedTransforms, RanksWithNothingTakePart)
{
    sphercoef::mpi::ForwardTransform forward(MPI_COMM_WORLD, 1, TransformOptions{});
    const Distribution &d = forward.distribution();
    const bool holds = d.rank() == 0;
    EXPECT_EQ(d.rings(d.rank()).count, holds ? 2 : 0);
    EXPECT_EQ(d.coefficients(d.rank()), holds ? 1 : 0);
    std::vector<double> re(holds ? 4 : 0, 1.0), im(re.size(), 0.0);
    std::vector<double> coefRe(holds ? 1 : 0), coefIm(coefRe.size());
    forward.transform(re, im, coefRe, coefIm);
    if (holds) {
        EXPECT_NE(coefRe[0], 0.0);
    }
}

// A moved-to object transforms as the original did; the moved-from one
// reports zeros and refuses to transform.
TEST(DistributedTransforms, MoveTheirState)
{
    sphercoef::mpi::InverseTransform original(MPI_COMM_WORLD, 8, TransformOptions{});
    sphercoef::mpi::InverseTransform moved = std::move(original);
    EXPECT_EQ(moved.bandwidth(), 8);
    EXPECT_EQ(original.bandwidth(), 0);
    EXPECT_EQ(original.cutoff(), 0);
    EXPECT_EQ(original.threads(), 0);
    EXPECT_EQ(original.legendre(), sphercoef::Legendre::automatic);
    EXPECT_EQ(original.bytes(), 0u);
    EXPECT_EQ(moved.cutoff(), 8);
    EXPECT_EQ(moved.threads(), 1);
    EXPECT_NE(moved.legendre(), sphercoef::Legendre::automatic);
    EXPECT_THROW(original.distribution(), std::logic_error);
    std::vector<double> none;
    EXPECT_THROW(original.transform_real(none, none, none), std::logic_error);
    const Distribution &d = moved.distribution();
    std::vector<double> coef(static_cast<std::size_t>(d.coefficients(d.rank())), 0.25);
    std::vector<double> grid(static_cast<std::size_t>(d.samples(d.rank())), 1.0);
    moved.transform_real(coef, coef, grid);
    EXPECT_GT(moved.stage_times().legendre + moved.stage_times().dfts, 0.0);
}

// The rank that gets each error wrong, the last.
int bad_rank() { return world_size() - 1; }

// An error on rank `culprit` makes every rank throw std::invalid_argument
// with a message that names that rank and the argument.
void expect_everyone_throws(const std::function<void()> &call, const std::string &argument,
                            int culprit = bad_rank())
{
    const std::string rank = "rank " + std::to_string(culprit) + " of";
    try {
        call();
        ADD_FAILURE() << "no exception for a bad " << argument;
    } catch (const std::invalid_argument &e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(argument), std::string::npos) << what;
        EXPECT_NE(what.find(rank), std::string::npos) << what;
    }
}

TEST(DistributedErrors, BadOptionOnOneRankThrowsOnEveryRank)
{
    const bool bad = world_rank() == bad_rank();
    expect_everyone_throws(
        [&] {
            sphercoef::mpi::InverseTransform(MPI_COMM_WORLD, 8,
                                             {.threads = bad ? -1 : 1, .legendre = Legendre::tables});
        },
        "threads");
    expect_everyone_throws(
        [&] { sphercoef::mpi::ForwardTransform(MPI_COMM_WORLD, bad ? 0 : 8, TransformOptions{}); },
        "bw");
}

TEST(DistributedErrors, BandwidthOrCutoffDifferingBetweenRanksThrowsOnEveryRank)
{
    if (world_size() == 1) GTEST_SKIP() << "needs two ranks";
    const bool bad = world_rank() == bad_rank();
    EXPECT_THROW(sphercoef::mpi::ForwardTransform(MPI_COMM_WORLD, bad ? 9 : 8, TransformOptions{}),
                 std::invalid_argument);
    EXPECT_THROW(sphercoef::mpi::InverseTransform(MPI_COMM_WORLD, 8, {.cutoff = bad ? 4 : 8}),
                 std::invalid_argument);
}

// A span of the wrong size, or outputs that overlap, on one rank: every rank
// throws, and no output is written.
TEST(DistributedErrors, BadSpanOnOneRankThrowsOnEveryRankAndWritesNothing)
{
    const int bw = 8;
    sphercoef::mpi::ForwardTransform forward(MPI_COMM_WORLD, bw, TransformOptions{});
    sphercoef::mpi::InverseTransform inverse(MPI_COMM_WORLD, bw, TransformOptions{});
    const Distribution &d = forward.distribution();
    const bool bad = world_rank() == bad_rank();
    const std::size_t samples = static_cast<std::size_t>(d.samples(d.rank()));
    const std::size_t local = static_cast<std::size_t>(d.coefficients(d.rank()));
    std::vector<double> grid(samples, 0.5), coefRe(local + (bad ? 1 : 0), 7.0), coefIm(local, 7.0);
    expect_everyone_throws([&] { forward.transform_real(grid, coefRe, coefIm); }, "coefRe");
    EXPECT_EQ(coefRe, std::vector<double>(coefRe.size(), 7.0));
    std::vector<double> gridIm(samples + (bad ? 2 : 0), 3.0);
    expect_everyone_throws([&] { inverse.transform(coefIm, coefIm, grid, gridIm); }, "gridIm");
    EXPECT_EQ(grid, std::vector<double>(samples, 0.5));
    // The interleaved forms check their one sample span as the split ones do.
    const Complexes unchanged(samples + (bad ? 1 : 0), {0.5, -0.5});
    Complexes complexGrid = unchanged;
    expect_everyone_throws([&] { inverse.transform(coefIm, coefIm, complexGrid); }, "grid has");
    EXPECT_EQ(complexGrid, unchanged);
    std::vector<double> goodRe(local, 7.0);
    expect_everyone_throws([&] { forward.transform(complexGrid, goodRe, coefIm); }, "grid has");
    EXPECT_EQ(goodRe, std::vector<double>(local, 7.0));
    // Outputs that overlap on one rank.
    std::vector<double> goodIm(local, 7.0);
    expect_everyone_throws(
        [&] { forward.transform_real(grid, goodRe, bad ? std::span<double>(goodRe) : goodIm); },
        "coefRe and coefIm overlap");
    EXPECT_EQ(goodRe, std::vector<double>(local, 7.0));
    // The whole grid is read on rank 0 only.
    std::vector<double> whole(3);
    expect_everyone_throws([&] { sphercoef::mpi::scatter_grid(d, whole, grid); }, "whole", 0);
}

}  // namespace
