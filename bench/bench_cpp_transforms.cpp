// The transform objects' engine, forward and inverse, on one and eight
// threads, against the kit's FST_semi_memo called directly with a grid plan
// made on the very (aligned) arrays it runs on.  Set-up is outside the timed
// loop; items are samples, and bytes are those of the cosine-series table
// set that each transform streams once, so that the rate shows how close a
// transform comes to the memory bandwidth.  Bandwidths 16 ... 512, and 1024
// when SPHERCOEF_BENCH_1024=1 (some 3 GB).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "FST_semi_memo.h"
#include "cospmls.h"
#include "makeweights.h"
#include <sphercoef/owners.hpp>
#include <sphercoef/transforms.hpp>

namespace {

std::vector<double> samples(int n)
{
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) v[i] = (i % 7) * 0.25 - 0.75;
    return v;
}

void set_counters(benchmark::State &state, int bw)
{
    state.SetItemsProcessed(state.iterations() * 4 * bw * bw);
    state.SetBytesProcessed(state.iterations() * 8 *
                            static_cast<std::int64_t>(Reduced_SpharmonicTableSize(bw, bw)));
}

void BM_EngineForward(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    sphercoef::ForwardTransform forward(bw, bw, static_cast<int>(state.range(1)));
    const std::vector<double> re = samples(4 * bw * bw), im = samples(4 * bw * bw);
    std::vector<double> coefRe(bw * bw), coefIm(bw * bw);
    for (auto _ : state) {
        forward.transform(re, im, coefRe, coefIm);
        benchmark::DoNotOptimize(coefRe.data());
    }
    set_counters(state, bw);
}

void BM_EngineInverse(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    sphercoef::InverseTransform inverse(bw, bw, static_cast<int>(state.range(1)));
    const std::vector<double> re = samples(bw * bw), im = samples(bw * bw);
    std::vector<double> gridRe(4 * bw * bw), gridIm(4 * bw * bw);
    for (auto _ : state) {
        inverse.transform(re, im, gridRe, gridIm);
        benchmark::DoNotOptimize(gridRe.data());
    }
    set_counters(state, bw);
}

void BM_ForwardKitAlignedPlan(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    const int n = 2 * bw;
    sphercoef::Buffer re(n * n), im(n * n), scratch(8 * bw * bw + 7 * bw), coefRe(bw * bw),
        coefIm(bw * bw);
    const std::vector<double> values = samples(n * n);
    std::copy(values.begin(), values.end(), re.data());
    std::copy(values.begin(), values.end(), im.data());
    const sphercoef::TableSet tables = sphercoef::TableSet::forward(bw, bw);
    const sphercoef::Weights weights(bw);
    sphercoef::Plan dct = sphercoef::Plan::dct_ii(bw);
    sphercoef::Plan grid(fwdGridPlan_create(bw, re.data(), im.data(), scratch.data(),
                                            scratch.data() + n * n, 0));
    for (auto _ : state) {
        FST_semi_memo(re.data(), im.data(), coefRe.data(), coefIm.data(), bw, tables.table(),
                      scratch.data(), 0, bw, dct.handle(), grid.handle(), weights.data());
        benchmark::DoNotOptimize(coefRe.data());
    }
    set_counters(state, bw);
}

std::vector<int> bandwidths()
{
    std::vector<int> all = {16, 32, 64, 128, 256, 512};
    const char *big = std::getenv("SPHERCOEF_BENCH_1024");
    if (big != nullptr && std::strcmp(big, "1") == 0) all.push_back(1024);
    return all;
}

}  // namespace

int main(int argc, char **argv)
{
    for (int bw : bandwidths()) {
        for (int threads : {1, 8}) {
            benchmark::RegisterBenchmark("BM_EngineForward", BM_EngineForward)
                ->Args({bw, threads})
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark("BM_EngineInverse", BM_EngineInverse)
                ->Args({bw, threads})
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark("BM_ForwardKitAlignedPlan", BM_ForwardKitAlignedPlan)
            ->Arg(bw)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
