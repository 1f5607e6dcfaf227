// bench_speed --plan-lock: what the turn lock of a C plan costs a call that
// finds it free: one
// split-form transform through the plan (checks, lock, objects), the same
// call of the plan's C++ objects directly, and that direct call under the
// plan's lock, at bandwidths where a call is short (16) and not so short
// (64) by default, forward and inverse, on one thread.  The lock's cost is the locked
// direct call minus the plain one; the C layer's whole cost is the plan's
// call minus the plain one.  Run with random interleaving and repetitions,
// e.g.
//   bench_speed --plan-lock --benchmark_enable_random_interleaving=true
//     --benchmark_repetitions=20 --benchmark_report_aggregates_only=true
// and compare the medians.  Items are samples.  Every run transforms the
// known function of bw and is checked against it.
//
// On this kind of machine (15-core AMD EPYC, load 3 to 4; medians of 30,
// two runs), in ns:
//   bw                 16 fwd      16 inv      64 fwd        64 inv
//   objects            2751/2751   2581/2563   44685/44866   44691/45001
//   objects, locked    2783/2755   2563/2602   44625/44578   44674/44754
//   plan               2790/2800   2676/2622   44339/45148   44811/44553
// and a free std::mutex taken and released in 2.9 ns: the lock does not
// show beside the run-to-run spread (about 1%) even at bw 16.
#include <mutex>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "known_function.hpp"
#include "google_benchmark.hpp"
#include "modes.hpp"
#include "plan.hpp"
#include <sphercoef/sphercoef_plan.h>

namespace bench {
namespace {

// A plan of bandwidth bw with the default options (one thread) and split
// arrays for one field, holding the known function's samples and
// coefficients.
struct PlanAndArrays {
    sphercoef_plan *plan;
    const KnownFunction &known;
    std::vector<double> gridRe, gridIm, coefRe, coefIm;

    explicit PlanAndArrays(int bw)
        : plan(sphercoef_plan_create(bw, nullptr)), known(known_function(bw)),
          gridRe(known.gridRe), gridIm(known.gridIm), coefRe(known.coefRe), coefIm(known.coefIm)
    {
    }
    ~PlanAndArrays() { sphercoef_plan_destroy(plan); }
    PlanAndArrays(const PlanAndArrays &) = delete;
    PlanAndArrays &operator=(const PlanAndArrays &) = delete;

    void forward_objects()
    {
        plan->forward.transform(std::span<const double>(gridRe), std::span<const double>(gridIm),
                                coefRe, coefIm);
    }
    void inverse_objects()
    {
        plan->inverse.transform(std::span<const double>(coefRe), std::span<const double>(coefIm),
                                gridRe, gridIm);
    }
};

// How a benchmark reaches the transform.
enum class Path { plan, objects, objectsLocked };

template <bool Forward, Path path>
void BM_Transform(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    PlanAndArrays p(bw);
    if (!p.plan) {
        state.SkipWithError(sphercoef_last_error());
        return;
    }
    for (auto _ : state) {
        if constexpr (path == Path::plan) {
            if constexpr (Forward)
                sphercoef_forward_split(p.plan, 1, p.gridRe.data(), p.gridIm.data(),
                                        p.coefRe.data(), p.coefIm.data());
            else
                sphercoef_inverse_split(p.plan, 1, p.coefRe.data(), p.coefIm.data(),
                                        p.gridRe.data(), p.gridIm.data());
        } else {
            std::unique_lock<std::mutex> turn(p.plan->turn, std::defer_lock);
            if constexpr (path == Path::objectsLocked) turn.lock();
            if constexpr (Forward)
                p.forward_objects();
            else
                p.inverse_objects();
        }
        benchmark::DoNotOptimize(p.coefRe.data());
        benchmark::DoNotOptimize(p.gridRe.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 4 * bw * bw);
    label_verdict(state,
                  Forward ? coefficient_error(p.known, kit_layout(p.coefRe, p.coefIm, bw))
                          : grid_error(p.known, p.gridRe, p.gridIm),
                  bw);
}

// A free std::mutex taken and released, for scale.
void BM_FreeMutex(benchmark::State &state)
{
    std::mutex lock;
    for (auto _ : state) {
        const std::lock_guard taken(lock);
        benchmark::ClobberMemory();
    }
}

}  // namespace

void add_plan_lock(const Bandwidths &bws)
{
    const std::vector<int> all = bws.value_or(std::vector<int>{16, 64});
    using Function = void (*)(benchmark::State &);
    for (auto [name, function] :
         {std::pair<const char *, Function>{"Forward/plan", BM_Transform<true, Path::plan>},
          {"Forward/objects", BM_Transform<true, Path::objects>},
          {"Forward/objects_locked", BM_Transform<true, Path::objectsLocked>},
          {"Inverse/plan", BM_Transform<false, Path::plan>},
          {"Inverse/objects", BM_Transform<false, Path::objects>},
          {"Inverse/objects_locked", BM_Transform<false, Path::objectsLocked>}}) {
        benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(name, function);
        for (int bw : all) b->Arg(bw);
    }
    benchmark::RegisterBenchmark("BM_FreeMutex", BM_FreeMutex);
}

}  // namespace bench
