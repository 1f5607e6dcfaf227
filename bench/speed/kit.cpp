// bench_speed --kit: time per call of the kit's forward and inverse
// spherical transforms (FST_semi_memo, InvFST_semi_memo: complex samples,
// every order seminaive) and of the convolution (Conv2Sphere_semi_memo).
// Tables, plans and weights are made before the timed loop, as the command
// makes them; the convolution builds its own on every call, so its figure
// includes them.  Bytes processed count the table doubles the transforms
// read per call, so the rate shows how fast the tables stream.  The
// transforms run on the known function of bw and their results are checked
// against it; the convolution filters its real part with the identity
// filter, which must give it back.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FST_semi_memo.h"
#include "cospmls.h"
#include "known_function.hpp"
#include "google_benchmark.hpp"
#include "makeweights.h"
#include "modes.hpp"

namespace bench {
namespace {

// Table doubles a complex forward or inverse transform with cutoff bw reads:
// order 0 twice (real and imaginary row), every other order four times (its
// positive and its negative frequency).
std::int64_t complex_transform_table_reads(int bw)
{
    return 4 * static_cast<std::int64_t>(Reduced_SpharmonicTableSize(bw, bw)) -
           2 * TableSize(0, bw);
}

// What the command holds for one bandwidth, plus the inverse's transposed
// tables and plans: tables for cutoff bw, weights, the four plans, the
// known function's samples and coefficients, one scratch large enough for
// both transforms.
struct Transforms {
    int bw;
    const KnownFunction &known;
    std::vector<double> gridRe, gridIm, coefRe, coefIm, weights, block, transBlock, scratch;
    double **table = nullptr;
    double **transTable = nullptr;
    fftw_plan dctII = nullptr, dctIII = nullptr, fwdGrid = nullptr, invGrid = nullptr;

    explicit Transforms(int bw_)
        : bw(bw_),
          known(known_function(bw)),
          gridRe(known.gridRe),
          gridIm(known.gridIm),
          coefRe(known.coefRe),
          coefIm(known.coefIm),
          weights(4 * bw),
          block(Reduced_SpharmonicTableSize(bw, bw)),
          transBlock(block.size()),
          scratch(8 * bw * bw + 10 * bw)
    {
        const int n = 2 * bw;
        table = SemiNaive_Naive_Pml_Table(bw, bw, block.data(), scratch.data());
        transTable =
            table ? Transpose_Spharmonic_Pml_Table(table, bw, transBlock.data(), scratch.data())
                  : nullptr;
        // The DCTs run inside scratch at offsets whose alignment depends on bw.
        dctII = fftw_plan_r2r_1d(n, weights.data(), gridRe.data(), FFTW_REDFT10,
                                 FFTW_ESTIMATE | FFTW_UNALIGNED);
        dctIII = fftw_plan_r2r_1d(n, weights.data(), gridRe.data(), FFTW_REDFT01,
                                  FFTW_ESTIMATE | FFTW_UNALIGNED);
        fwdGrid = fwdGridPlan_create(bw, gridRe.data(), gridIm.data(), scratch.data(),
                                     scratch.data() + n * n, 0);
        invGrid = invGridPlan_create(bw, scratch.data() + n * n, scratch.data(), gridIm.data(),
                                     gridRe.data(), 0);
        makeweights(bw, weights.data());
    }
    Transforms(const Transforms &) = delete;
    Transforms &operator=(const Transforms &) = delete;
    ~Transforms()
    {
        for (fftw_plan p : {invGrid, fwdGrid, dctIII, dctII})
            if (p != nullptr) fftw_destroy_plan(p);
        std::free(transTable);
        std::free(table);
    }
    bool ready() const { return table && transTable && dctII && dctIII && fwdGrid && invGrid; }
};

void BM_FST_semi_memo(benchmark::State &state)
{
    Transforms t(static_cast<int>(state.range(0)));
    if (!t.ready()) return state.SkipWithError("set-up failed");
    for (auto _ : state) {
        FST_semi_memo(t.gridRe.data(), t.gridIm.data(), t.coefRe.data(), t.coefIm.data(), t.bw,
                      t.table, t.scratch.data(), 0, t.bw, &t.dctII, &t.fwdGrid, t.weights.data());
        benchmark::DoNotOptimize(t.coefRe.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * complex_transform_table_reads(t.bw) *
                            static_cast<std::int64_t>(sizeof(double)));
    label_verdict(state, coefficient_error(t.known, kit_layout(t.coefRe, t.coefIm, t.bw)), t.bw);
}

void BM_InvFST_semi_memo(benchmark::State &state)
{
    Transforms t(static_cast<int>(state.range(0)));
    if (!t.ready()) return state.SkipWithError("set-up failed");
    for (auto _ : state) {
        InvFST_semi_memo(t.coefRe.data(), t.coefIm.data(), t.gridRe.data(), t.gridIm.data(), t.bw,
                         t.transTable, t.scratch.data(), 0, t.bw, &t.dctIII, &t.invGrid);
        benchmark::DoNotOptimize(t.gridRe.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * complex_transform_table_reads(t.bw) *
                            static_cast<std::int64_t>(sizeof(double)));
    label_verdict(state, grid_error(t.known, t.gridRe, t.gridIm), t.bw);
}

// The samples of the identity filter sum_l sqrt((2l+1)/(4 pi)) Y_l^0, which
// the convolution leaves every signal unchanged by.
std::vector<double> identity_filter(int bw)
{
    std::vector<double> re(std::size_t(bw) * bw), im(re.size());
    for (int l = 0; l < bw; ++l) re[kordindex(0, l, bw)] = std::sqrt((2 * l + 1) / (4 * M_PI));
    return KnownFunction(bw, std::move(re), std::move(im)).gridRe;
}

// The whole convolution, table generation and planning included.  Bytes
// processed: the table doubles its three transforms read (real mode: the
// forward and the inverse read each order twice, the zonal transform order 0
// once).
void BM_Conv2Sphere_semi_memo(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    const std::size_t gridSize = 4 * static_cast<std::size_t>(bw) * bw;
    const std::int64_t T = Reduced_SpharmonicTableSize(bw, bw);
    const KnownFunction &known = known_function(bw);
    const std::vector<double> &signalRe = known.gridRe, signalIm(gridSize, 0.0);
    const std::vector<double> filterRe = identity_filter(bw), filterIm(gridSize, 0.0);
    std::vector<double> outRe(gridSize), outIm(gridSize);
    std::vector<double> scratch(2 * T + 12 * static_cast<std::int64_t>(bw) * bw + 12 * bw);
    for (auto _ : state) {
        Conv2Sphere_semi_memo(signalRe.data(), signalIm.data(), filterRe.data(), filterIm.data(),
                              outRe.data(), outIm.data(), bw, scratch.data());
        benchmark::DoNotOptimize(outRe.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (4 * T + TableSize(0, bw)) *
                            static_cast<std::int64_t>(sizeof(double)));
    const double error = relative_error(
        static_cast<long>(gridSize), [&](long i) { return Complex(outRe[i], outIm[i]); },
        [&](long i) { return Complex(signalRe[i], 0); });
    label_verdict(state, error, bw);
}

}  // namespace

// bw = 16, 32, ..., 512 by default (1024: table sets of about 1.4 GB each).
void add_kit(const Bandwidths &bws)
{
    const std::vector<int> all = bws.value_or(std::vector<int>{16, 32, 64, 128, 256, 512});
    using Function = void (*)(benchmark::State &);
    for (auto [name, function] : {std::pair<const char *, Function>{"BM_FST_semi_memo", BM_FST_semi_memo},
                                  {"BM_InvFST_semi_memo", BM_InvFST_semi_memo},
                                  {"BM_Conv2Sphere_semi_memo", BM_Conv2Sphere_semi_memo}}) {
        benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(name, function);
        for (int bw : all) b->Arg(bw);
        b->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace bench
