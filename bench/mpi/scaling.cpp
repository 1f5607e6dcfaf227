// bench_mpi [--scaling]: strong scaling of the distributed transforms on one
// machine: for one bw,
// one thread count per rank and the ranks mpirun starts, the medians over a
// number of transforms of the forward and the inverse transform's wall time
// and of its stages (longitude DFTs, exchange, Legendre step), each the
// slowest rank's (and the fastest rank's Legendre step, which shows how well
// the work is balanced), and the bytes of the largest rank.  Complex samples.
//
//   mpirun -np <ranks> bench_mpi [--scaling] <bw> <threads per rank>
//          [transforms = 5] [legendre = automatic | tables | on_the_fly]
//
// Prints one line a direction on rank 0:
//   direction bw ranks threads step total dfts exchange legendre (seconds) MB/rank
// a line "agree" with the median time of the agreement that every transform
// makes before it goes on (the one collective of its argument checks,
// repeated alone), and on one rank also the single-process objects' total
// time (lines "forward1", "inverse1"), against which the distributed runs
// scale; then a line "check" with the round trip's error (the forward
// transform of the inverse's samples against the coefficients the inverse
// was given, largest error over the largest, all ranks) and its verdict.
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "modes.hpp"
#include "mpi/collective.hpp"
#include "verdict.hpp"
#include <sphercoef/sphercoef_mpi.hpp>

namespace bench {
namespace {

using sphercoef::Legendre;
using sphercoef::mpi::StageTimes;

struct Times {
    std::vector<double> total, dfts, exchange, legendre, fastestLegendre;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double slowest(double seconds)
{
    MPI_Allreduce(MPI_IN_PLACE, &seconds, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    return seconds;
}

double fastest(double seconds)
{
    MPI_Allreduce(MPI_IN_PLACE, &seconds, 1, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
    return seconds;
}

// Runs `transform` `count` times after one warm-up run, timing each.
template <class Transform, class Call>
Times time_runs(const Transform &object, int count, const Call &transform)
{
    Times times;
    transform();
    for (int run = 0; run < count; ++run) {
        MPI_Barrier(MPI_COMM_WORLD);
        const double start = MPI_Wtime();
        transform();
        times.total.push_back(slowest(MPI_Wtime() - start));
        const StageTimes stages = object.stage_times();
        times.dfts.push_back(slowest(stages.dfts));
        times.exchange.push_back(slowest(stages.exchange));
        times.legendre.push_back(slowest(stages.legendre));
        times.fastestLegendre.push_back(fastest(stages.legendre));
    }
    return times;
}

// The median time of `count` calls after one warm-up call.
template <class Call>
double median_time(int count, const Call &call)
{
    std::vector<double> seconds;
    call();
    for (int run = 0; run < count; ++run) {
        const double start = MPI_Wtime();
        call();
        seconds.push_back(MPI_Wtime() - start);
    }
    return median(seconds);
}

// The single-process objects of the same options on the same samples.
void time_single_process(int bw, const sphercoef::TransformOptions &options, int count,
                         std::vector<double> &re, std::vector<double> &im)
{
    std::vector<double> coefRe(static_cast<std::size_t>(bw) * bw), coefIm(coefRe.size());
    {
        sphercoef::ForwardTransform forward(bw, options);
        const double t = median_time(count, [&] { forward.transform(re, im, coefRe, coefIm); });
        std::printf("forward1 bw %5d   1 x %2d  total %8.4f\n", bw, forward.threads(), t);
    }
    sphercoef::InverseTransform inverse(bw, options);
    const double t = median_time(count, [&] { inverse.transform(coefRe, coefIm, re, im); });
    std::printf("inverse1 bw %5d   1 x %2d  total %8.4f\n", bw, inverse.threads(), t);
}

// The slowest rank's median time of the agreement of a forward transform
// of `d`, repeated alone 1000 times.
void time_agreement(const sphercoef::mpi::Distribution &d, int threads)
{
    namespace detail = sphercoef::mpi::detail;
    const detail::Call call{.operation = detail::Operation::forward,
                            .samples = detail::Samples::complex,
                            .bw = d.bandwidth(),
                            .cutoff = d.bandwidth()};
    const double t = slowest(
        median_time(1000, [&] { detail::agree(d.communicator(), nullptr, call); }));
    if (d.rank() == 0)
        std::printf("agree   bw %5d  %2d x %2d  median %10.7f\n", d.bandwidth(), d.ranks(),
                    threads, t);
}

Legendre legendre_named(const std::string &name)
{
    if (name == "tables") return Legendre::tables;
    if (name == "on_the_fly") return Legendre::on_the_fly;
    return Legendre::automatic;
}

void print(const char *direction, int bw, int ranks, int threads, Legendre step, const Times &t,
           std::size_t bytes)
{
    double megabytes = static_cast<double>(bytes) / 1e6;
    MPI_Allreduce(MPI_IN_PLACE, &megabytes, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    if (rank != 0) return;
    std::printf("%-7s bw %5d  %2d x %2d  %-10s total %8.4f  dfts %8.4f  exchange %8.4f  "
                "legendre %8.4f (fastest rank %8.4f)  %9.1f MB/rank\n",
                direction, bw, ranks, threads, step == Legendre::tables ? "tables" : "on_the_fly",
                median(t.total), median(t.dfts), median(t.exchange), median(t.legendre),
                median(t.fastestLegendre), megabytes);
}

// The round trip of the inverse's samples re + i im through a new forward
// transform, against the coefficients coefRe + i coefIm the inverse was
// given: the largest error over the largest coefficient, of all ranks.
double round_trip_error(int bw, const sphercoef::TransformOptions &options,
                        const std::vector<double> &re, const std::vector<double> &im,
                        const std::vector<double> &coefRe, const std::vector<double> &coefIm)
{
    sphercoef::mpi::ForwardTransform forward(MPI_COMM_WORLD, bw, options);
    std::vector<double> backRe(coefRe.size()), backIm(coefIm.size());
    forward.transform(re, im, backRe, backIm);
    double local[2] = {0, 0};  // error, largest
    for (std::size_t i = 0; i < coefRe.size(); ++i) {
        local[0] = std::max(local[0], std::hypot(backRe[i] - coefRe[i], backIm[i] - coefIm[i]));
        local[1] = std::max(local[1], std::hypot(coefRe[i], coefIm[i]));
    }
    MPI_Allreduce(MPI_IN_PLACE, local, 2, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    return local[0] / local[1];
}

}  // namespace

int run_scaling(Arguments &args)
{
    const std::vector<std::string> &words = args.rest();
    if (words.size() < 2 || words.size() > 4)
        args.fail("--scaling needs <bw> <threads per rank> [transforms] [legendre]");
    const int bw = std::atoi(words[0].c_str());
    const int threads = std::atoi(words[1].c_str());
    const int count = words.size() > 2 ? std::atoi(words[2].c_str()) : 5;
    const Legendre legendre = legendre_named(words.size() > 3 ? words[3] : "automatic");
    int ranks = 1, rank = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    const sphercoef::TransformOptions options{.threads = threads, .legendre = legendre};
    const sphercoef::mpi::Distribution d(bw, ranks);
    std::vector<double> re(static_cast<std::size_t>(d.samples(rank))), im(re.size());
    std::mt19937_64 random(static_cast<unsigned>(rank));
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (double &x : re) x = uniform(random);
    for (double &x : im) x = uniform(random);
    std::vector<double> coefRe(static_cast<std::size_t>(d.coefficients(rank))), coefIm(coefRe.size());
    {
        sphercoef::mpi::ForwardTransform forward(MPI_COMM_WORLD, bw, options);
        const Times t =
            time_runs(forward, count, [&] { forward.transform(re, im, coefRe, coefIm); });
        print("forward", bw, ranks, threads, forward.legendre(), t, forward.bytes());
        time_agreement(forward.distribution(), threads);
    }
    {
        sphercoef::mpi::InverseTransform inverse(MPI_COMM_WORLD, bw, options);
        const Times t =
            time_runs(inverse, count, [&] { inverse.transform(coefRe, coefIm, re, im); });
        print("inverse", bw, ranks, threads, inverse.legendre(), t, inverse.bytes());
    }
    const double error = round_trip_error(bw, options, re, im, coefRe, coefIm);
    if (rank == 0)
        std::printf("check   bw %5d  %2d x %2d  round trip error %.2e  %s\n", bw, ranks, threads,
                    error, verdict(error, bw));
    if (ranks == 1) time_single_process(bw, options, count, re, im);
    return 0;
}

}  // namespace bench
