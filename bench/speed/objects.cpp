// bench_speed --objects: the transform objects' engine, forward and
// inverse, on one and eight threads, against the kit's FST_semi_memo called
// directly with a grid plan made on the very (aligned) arrays it runs on.
// Set-up is outside the timed loop; items are samples, and bytes are those
// of the cosine-series table set that each transform streams once, so that
// the rate shows how close a transform comes to the memory bandwidth.
// Bandwidths 16 ... 512 by default (1024: some 3 GB).  Every run transforms
// the known function of bw and is checked against it.
#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include "FST_semi_memo.h"
#include "cospmls.h"
#include "known_function.hpp"
#include "google_benchmark.hpp"
#include "makeweights.h"
#include "modes.hpp"
#include <sphercoef/owners.hpp>
#include <sphercoef/transforms.hpp>

namespace bench {
namespace {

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
    const KnownFunction &known = known_function(bw);
    const std::vector<double> &re = known.gridRe, &im = known.gridIm;
    std::vector<double> coefRe(bw * bw), coefIm(bw * bw);
    for (auto _ : state) {
        forward.transform(re, im, coefRe, coefIm);
        benchmark::DoNotOptimize(coefRe.data());
    }
    set_counters(state, bw);
    label_verdict(state, coefficient_error(known, kit_layout(coefRe, coefIm, bw)), bw);
}

void BM_EngineInverse(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    sphercoef::InverseTransform inverse(bw, bw, static_cast<int>(state.range(1)));
    const KnownFunction &known = known_function(bw);
    const std::vector<double> &re = known.coefRe, &im = known.coefIm;
    std::vector<double> gridRe(4 * bw * bw), gridIm(4 * bw * bw);
    for (auto _ : state) {
        inverse.transform(re, im, gridRe, gridIm);
        benchmark::DoNotOptimize(gridRe.data());
    }
    set_counters(state, bw);
    label_verdict(state, grid_error(known, gridRe, gridIm), bw);
}

void BM_ForwardKitAlignedPlan(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    const int n = 2 * bw;
    sphercoef::Buffer re(n * n), im(n * n), scratch(8 * bw * bw + 7 * bw), coefRe(bw * bw),
        coefIm(bw * bw);
    const KnownFunction &known = known_function(bw);
    std::copy(known.gridRe.begin(), known.gridRe.end(), re.data());
    std::copy(known.gridIm.begin(), known.gridIm.end(), im.data());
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
    const std::vector<double> outRe(coefRe.data(), coefRe.data() + bw * bw),
        outIm(coefIm.data(), coefIm.data() + bw * bw);
    label_verdict(state, coefficient_error(known, kit_layout(outRe, outIm, bw)), bw);
}

}  // namespace

void add_objects(const Bandwidths &bws)
{
    for (int bw : bws.value_or(std::vector<int>{16, 32, 64, 128, 256, 512})) {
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
}

}  // namespace bench
