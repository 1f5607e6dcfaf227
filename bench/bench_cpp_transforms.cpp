// The forward transform through the C++ object against the kit called
// directly with a grid plan made on the very (aligned) arrays it runs on: the
// price of the object's FFTW_UNALIGNED plans and argument checks.  Set-up is
// outside the timed loop; items are samples.
#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include "FST_semi_memo.h"
#include "cospmls.h"
#include "makeweights.h"
#include "owners.hpp"
#include "transforms.hpp"

namespace {

std::vector<double> samples(int n)
{
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) v[i] = (i % 7) * 0.25 - 0.75;
    return v;
}

void BM_ForwardObject(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    sphercoef::ForwardTransform forward(bw);
    const std::vector<double> re = samples(4 * bw * bw), im = samples(4 * bw * bw);
    std::vector<double> coefRe(bw * bw), coefIm(bw * bw);
    for (auto _ : state) {
        forward.transform(re, im, coefRe, coefIm);
        benchmark::DoNotOptimize(coefRe.data());
    }
    state.SetItemsProcessed(state.iterations() * 4 * bw * bw);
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
    state.SetItemsProcessed(state.iterations() * n * n);
}

}  // namespace

BENCHMARK(BM_ForwardObject)->Arg(32)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForwardKitAlignedPlan)->Arg(32)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
