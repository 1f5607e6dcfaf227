// The forward table set (cosine-series tables of every order), serial and by
// the command's parallel builder, and one seminaive Legendre analysis per
// order, by bandwidth.  All report the bytes of the table set, so the rate
// shows how fast tables are written or streamed.  bw = 16..512 (the builder:
// 512); SPHERCOEF_BENCH_1024=1 adds bw = 1024 (a 1.4 GB table set).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "cospmls.h"
#include "makeweights.h"
#include "seminaive.h"
#include "command/table_builder.hpp"

namespace {

bool with_1024()
{
    const char *big = std::getenv("SPHERCOEF_BENCH_1024");
    return big != nullptr && std::strcmp(big, "1") == 0;
}

void bandwidths(benchmark::internal::Benchmark *b)
{
    for (int bw = 16; bw <= 512; bw *= 2) b->Arg(bw);
    if (with_1024()) b->Arg(1024);
}

// bw 512 (and 1024) by 1, 2 and one thread per core (0).
void bandwidths_and_threads(benchmark::internal::Benchmark *b)
{
    for (int bw : {512, 1024}) {
        if (bw == 1024 && !with_1024()) continue;
        for (int threads : {1, 2, 0}) b->Args({bw, threads});
    }
}

// Doubles, and bytes, of the cosine-series tables of all orders.
int table_doubles(int bw) { return Reduced_SpharmonicTableSize(bw, bw); }
std::int64_t table_bytes(int bw)
{
    return static_cast<std::int64_t>(table_doubles(bw)) * static_cast<std::int64_t>(sizeof(double));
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
    fftw_destroy_plan(plan);
    std::free(static_cast<void *>(table));
}

BENCHMARK(BM_SemiNaiveTable)->Apply(bandwidths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParallelTableSet)->Apply(bandwidths_and_threads)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeminaiveAnalysisAllOrders)->Apply(bandwidths)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
