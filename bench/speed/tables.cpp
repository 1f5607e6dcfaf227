// bench_speed --tables: the forward table set (cosine-series tables of
// every order), serial and by the command's parallel builder, and one
// seminaive Legendre analysis per order, by bandwidth.  All report the bytes
// of the table set, so the rate shows how fast tables are written or
// streamed.  bw = 16..512 by default (the builder: 512, on 1, 2 and one
// thread per core); with --bw, every benchmark at those (1024: a 1.4 GB
// table set).  Checks: the serial set against the cosine-index recurrence,
// the builder's set against the serial one, each order's seminaive analysis
// against the naive sum over the sampled table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "command/table_builder.hpp"
#include "cospmls.h"
#include "kernels/cos_tables.hpp"
#include "known_function.hpp"
#include "google_benchmark.hpp"
#include "makeweights.h"
#include "modes.hpp"
#include "naive_synthesis.h"
#include "pmls.h"
#include "seminaive.h"

namespace bench {
namespace {

// Largest |a[i] - b[i]| over the largest |b[i]|.
double array_error(const double *a, const double *b, std::size_t n)
{
    return relative_error(static_cast<long>(n), [&](long i) { return a[i]; },
                          [&](long i) { return b[i]; });
}

// Doubles, and bytes, of the cosine-series tables of all orders.
int table_doubles(int bw) { return Reduced_SpharmonicTableSize(bw, bw); }
std::int64_t table_bytes(int bw)
{
    return static_cast<std::int64_t>(table_doubles(bw)) * static_cast<std::int64_t>(sizeof(double));
}

// The table set of bw by the recurrence in the cosine index.
std::vector<double> recurrence_tables(int bw)
{
    std::vector<double> block(table_doubles(bw));
    std::vector<double *> orders(bw);
    for (int m = 0, offset = 0; m < bw; offset += TableSize(m, bw), ++m)
        orders[m] = block.data() + offset;
    sphercoef::kernels::cos_tables_by_recurrence(bw, 0, bw, sphercoef::kernels::kExactTableConstants,
                                                 orders.data());
    return block;
}

void BM_SemiNaiveTable(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    std::vector<double> block(table_doubles(bw)), scratch(9 * bw);
    for (auto _ : state) {
        double **table = SemiNaive_Naive_Pml_Table(bw, bw, block.data(), scratch.data());
        benchmark::DoNotOptimize(table);
        benchmark::ClobberMemory();
        std::free(static_cast<void *>(table));
    }
    state.SetBytesProcessed(state.iterations() * table_bytes(bw));
    label_verdict(state, array_error(block.data(), recurrence_tables(bw).data(), block.size()), bw);
}

// The same table set by the command's builder, by wall time; its plans and
// scratch arrays are made once, before the timing.
void BM_ParallelTableSet(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    std::vector<double> block(table_doubles(bw));
    sphercoef::detail::TableBuilder builder(bw, bw, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        double **table = builder.build(block.data());
        benchmark::DoNotOptimize(table);
        benchmark::ClobberMemory();
        std::free(static_cast<void *>(table));
    }
    state.SetBytesProcessed(state.iterations() * table_bytes(bw));
    state.counters["workers"] = builder.workers();
    std::vector<double> serial(block.size()), scratch(9 * bw);
    std::free(SemiNaive_Naive_Pml_Table(bw, bw, serial.data(), scratch.data()));
    label_verdict(state, array_error(block.data(), serial.data(), block.size()), bw);
}

// The largest error of the seminaive analyses of `data`, every order (each
// by `analyse(m, result)`), against the naive sums over the sampled table,
// over the largest naive value.
template <class Analyse>
double analysis_error(int bw, const std::vector<double> &data, const std::vector<double> &weights,
                      Analyse analyse)
{
    std::vector<double> seminaive(bw), naive(bw), sampled(2 * std::size_t(bw) * bw),
        scratch(16 * bw);
    double error = 0, largest = 0;
    for (int m = 0; m < bw; ++m) {
        analyse(m, seminaive.data());
        PmlTableGen(bw, m, sampled.data(), scratch.data());
        Naive_AnalysisX(data.data(), bw, m, weights.data(), naive.data(), sampled.data(),
                        scratch.data());
        for (int l = 0; l < bw - m; ++l) {
            error = std::max(error, std::abs(seminaive[l] - naive[l]));
            largest = std::max(largest, std::abs(naive[l]));
        }
    }
    return error / largest;
}

void BM_SeminaiveAnalysisAllOrders(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    std::vector<double> block(table_doubles(bw)), weights(4 * bw), workspace(9 * bw);
    double **table = SemiNaive_Naive_Pml_Table(bw, bw, block.data(), workspace.data());
    if (table == nullptr) {
        state.SkipWithError("table allocation failed");
        return;
    }
    makeweights(bw, weights.data());
    std::mt19937_64 gen(1);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> data(2 * bw), result(bw), scratch(4 * bw);
    for (double &x : data) x = dist(gen);
    // Made on the arrays it runs on.
    fftw_plan plan = fftw_plan_r2r_1d(2 * bw, scratch.data(), scratch.data() + 2 * bw,
                                      FFTW_REDFT10, FFTW_ESTIMATE);

    for (auto _ : state) {
        for (int m = 0; m < bw; ++m)
            SemiNaiveReduced(data.data(), bw, m, result.data(), scratch.data(), table[m],
                             weights.data(), &plan);
        benchmark::DoNotOptimize(result.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * table_bytes(bw));
    label_verdict(state, analysis_error(bw, data, weights, [&](int m, double *out) {
                      SemiNaiveReduced(data.data(), bw, m, out, scratch.data(), table[m],
                                       weights.data(), &plan);
                  }), bw);
    fftw_destroy_plan(plan);
    std::free(static_cast<void *>(table));
}

}  // namespace

void add_tables(const Bandwidths &bws)
{
    const std::vector<int> serial = bws.value_or(std::vector<int>{16, 32, 64, 128, 256, 512});
    const std::vector<int> built = bws.value_or(std::vector<int>{512});
    benchmark::internal::Benchmark *b =
        benchmark::RegisterBenchmark("BM_SemiNaiveTable", BM_SemiNaiveTable);
    for (int bw : serial) b->Arg(bw);
    b->Unit(benchmark::kMillisecond);
    // By 1, 2 and one thread per core (0).
    b = benchmark::RegisterBenchmark("BM_ParallelTableSet", BM_ParallelTableSet);
    for (int bw : built)
        for (int threads : {1, 2, 0}) b->Args({bw, threads});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
    b = benchmark::RegisterBenchmark("BM_SeminaiveAnalysisAllOrders", BM_SeminaiveAnalysisAllOrders);
    for (int bw : serial) b->Arg(bw);
    b->Unit(benchmark::kMicrosecond);
}

}  // namespace bench
