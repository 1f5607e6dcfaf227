// What the turn lock of a C plan costs a call that finds it free: one
// split-form transform through the plan (checks, lock, objects), the same
// call of the plan's C++ objects directly, and that direct call under the
// plan's lock, at bandwidths where a call is short (16) and not so short
// (64), forward and inverse, on one thread.  The lock's cost is the locked
// direct call minus the plain one; the C layer's whole cost is the plan's
// call minus the plain one.  Run with random interleaving and repetitions,
// e.g.
//   bench_plan_lock --benchmark_enable_random_interleaving=true
//     --benchmark_repetitions=20 --benchmark_report_aggregates_only=true
// and compare the medians.  Items are samples.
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

#include "plan.hpp"
#include <sphercoef/sphercoef_plan.h>

namespace {

// A plan of bandwidth bw with the default options (one thread) and split
// arrays for one field.
struct PlanAndArrays {
    sphercoef_plan *plan;
    std::vector<double> gridRe, gridIm, coefRe, coefIm;

    explicit PlanAndArrays(int bw)
        : plan(sphercoef_plan_create(bw, nullptr)), gridRe(4 * bw * bw, 0.5),
          gridIm(4 * bw * bw, -0.25), coefRe(bw * bw, 0.125), coefIm(bw * bw, 0.75)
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

BENCHMARK(BM_Transform<true, Path::plan>)->Name("Forward/plan")->Arg(16)->Arg(64);
BENCHMARK(BM_Transform<true, Path::objects>)->Name("Forward/objects")->Arg(16)->Arg(64);
BENCHMARK(BM_Transform<true, Path::objectsLocked>)->Name("Forward/objects_locked")->Arg(16)->Arg(64);
BENCHMARK(BM_Transform<false, Path::plan>)->Name("Inverse/plan")->Arg(16)->Arg(64);
BENCHMARK(BM_Transform<false, Path::objects>)->Name("Inverse/objects")->Arg(16)->Arg(64);
BENCHMARK(BM_Transform<false, Path::objectsLocked>)->Name("Inverse/objects_locked")->Arg(16)->Arg(64);
BENCHMARK(BM_FreeMutex);

BENCHMARK_MAIN();
