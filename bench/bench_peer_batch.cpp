// Many fields in one call: the engine's per-field time for k = 1, 2, 4 and 8
// fields a call, both Legendre steps, both directions, one thread and eight,
// beside libsharp's time for the same fields, interleaved in one process
// (medians of many rounds).  The libsharp installed here (1.0) takes one map
// a call (spin 0): its k fields are 2k calls, one per real map, so its time
// per field is that of one field whatever k.
//
// Bandwidths 256, 512 and 1024 (SPHERCOEF_BENCH_MAX_BW=512 stops at 512;
// 1024 needs about 4 GB).  Columns: per-field ms; "/k1": against the same
// step's single-field call in the same race (one field again and again, its
// samples, coefficients and tables left in the caches by the call before);
// "/1x8": against single-field calls over eight different fields in turn,
// as a caller without batches would make them; "/sharp": against
// libsharp's time for one field (two maps).  Then the forward's two steps
// apart, one thread, per field for one field a call and for eight: the
// longitude step (each field's DFTs into its Fourier grid) and the Legendre
// step (every order, the fields' vectors in one call), of either step.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/legendre_on_the_fly.hpp"
#include "engine/legendre_tables.hpp"
#include "peer/race.hpp"
#include "peer/sharp.hpp"

namespace {

using sphercoef::detail::ForwardEngine;
using sphercoef::detail::InverseEngine;
using sphercoef::detail::LegendreStep;

constexpr int kFieldCounts[] = {1, 2, 4, 8};
constexpr int kCounts = 4;
constexpr int kMostFields = kFieldCounts[kCounts - 1];
constexpr double kBudget = 6000.0;  // ms per race

std::vector<double> random_values(std::size_t n, unsigned seed)
{
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double &x : v) x = dist(gen);
    return v;
}

// Per-field medians (ms) of one direction at one bandwidth and thread count.
struct Row {
    int bw;
    int threads;
    double tables[kCounts], onTheFly[kCounts];
    double tablesInTurn, onTheFlyInTurn;  // single calls over kMostFields fields
    double sharp;                         // one complex field: two real maps
};

// The engines of both steps for each k and for single calls over the
// fields in turn, and libsharp, in one race; call(engine, first, k)
// transforms fields first..first+k-1.
template <class Engine, class Call>
Row race_direction(int bw, int threads, Call call, const std::function<void(bench::Sharp &)> &sharpRun)
{
    Engine tables(bw, bw, threads, LegendreStep::tables);
    Engine onTheFly(bw, bw, threads, LegendreStep::on_the_fly);
    bench::Sharp sharp(bw);
    sharp.mapRe = random_values(sharp.mapRe.size(), 3);
    sharp.mapIm = random_values(sharp.mapIm.size(), 4);
    bench::Race race;
    for (Engine *e : {&tables, &onTheFly}) {
        for (int k : kFieldCounts) race.add([e, k, &call] { call(*e, 0, k); });
        race.add([e, &call] {
            for (int f = 0; f < kMostFields; ++f) call(*e, f, 1);
        });
    }
    race.add(bench::on_omp_threads(threads, [&] { sharpRun(sharp); }));
    race.run(kBudget);
    const int perEngine = kCounts + 1;
    Row row{bw, threads, {}, {}, race.median_ms(kCounts) / kMostFields,
            race.median_ms(perEngine + kCounts) / kMostFields, race.median_ms(2 * perEngine)};
    for (int i = 0; i < kCounts; ++i) {
        row.tables[i] = race.median_ms(i) / kFieldCounts[i];
        row.onTheFly[i] = race.median_ms(perEngine + i) / kFieldCounts[i];
    }
    return row;
}

void print(const char *direction, const std::vector<Row> &rows)
{
    std::printf("\n%s: per-field ms; /k1 = against one field a call; /1x8 = against one "
                "field a call over eight fields in turn; /sharp = against libsharp's one field "
                "(two maps)\n",
                direction);
    std::printf("%5s %3s %3s | %9s %6s %6s %6s | %9s %6s %6s %6s | %9s %9s\n", "bw", "thr", "k",
                "tables", "/k1", "/1x8", "/sharp", "otf", "/k1", "/1x8", "/sharp", "sharp",
                "per map");
    for (const Row &r : rows)
        for (int i = 0; i < kCounts; ++i)
            std::printf(
                "%5d %3d %3d | %9.3f %6.2f %6.2f %6.2f | %9.3f %6.2f %6.2f %6.2f | %9.3f %9.3f\n",
                r.bw, r.threads, kFieldCounts[i], r.tables[i], r.tables[i] / r.tables[0],
                r.tables[i] / r.tablesInTurn, r.tables[i] / r.sharp, r.onTheFly[i],
                r.onTheFly[i] / r.onTheFly[0], r.onTheFly[i] / r.onTheFlyInTurn,
                r.onTheFly[i] / r.sharp, r.sharp, r.sharp / 2);
}

// The forward's longitude step and Legendre step of either kind for up to
// kMostFields fields, on one thread, apart: fields()'s samples to their
// Fourier grids, and those to coefficients.
class ForwardSteps {
public:
    ForwardSteps(int bw, const std::vector<double> &gridRe, const std::vector<double> &gridIm)
        : bw_(bw), pool_(1), dfts_(bw, true), weights_(4 * bw),
          tables_(bw, bw, pool_, dfts_), onTheFly_(bw, bw, pool_), gridRe_(gridRe), gridIm_(gridIm),
          coefRe_(std::size_t(kMostFields) * bw * bw), coefIm_(coefRe_.size())
    {
        dfts_.prepare(sphercoef::detail::SampleForm::split);
        sphercoef::detail::make_forward_weights(bw, pool_, weights_.data.get());
        const std::int64_t workspace = std::max(
            {TableAnalysis::workspace_doubles(bw, kMostFields),
             OnTheFlyAnalysis::workspace_doubles(bw, kMostFields), LongitudeDfts::workspace_doubles(bw)});
        workspace_.assign(static_cast<std::size_t>(workspace), 0.0);
        for (int f = 0; f < kMostFields; ++f) {
            fourier_.emplace_back(sphercoef::detail::fourier_doubles(bw));
            grids_.push_back(fourier_.back().data.get());
        }
        longitude(kMostFields);
    }

    // The longitude step of fields 0..fields-1.
    void longitude(int fields)
    {
        const std::int64_t nn = 4 * std::int64_t{bw_} * bw_;
        for (int f = 0; f < fields; ++f) {
            const sphercoef::detail::SampleGrid<const double> grid{
                sphercoef::detail::SampleForm::split, gridRe_.data() + f * nn, gridIm_.data() + f * nn};
            for (int b = 0; b < dfts_.blocks(); ++b)
                dfts_.analyse_block(b, grid, grids_[f], workspace_.data());
        }
    }

    // The Legendre step of every order for fields 0..fields-1, from tables or on the fly.
    void legendre(int fields, LegendreStep step)
    {
        for (int m = 0; m < bw_; ++m) {
            const OrderVectors order(bw_, m, true, fields, grids_.data(), coefRe_.data(), coefIm_.data());
            if (step == LegendreStep::tables)
                tables_.analyse(m, order, weights_.data.get(), workspace_.data());
            else
                onTheFly_.analyse(m, order, weights_.data.get(), workspace_.data());
        }
    }

private:
    using LongitudeDfts = sphercoef::detail::LongitudeDfts;
    using OnTheFlyAnalysis = sphercoef::detail::OnTheFlyAnalysis;
    using TableAnalysis = sphercoef::detail::TableAnalysis;
    using OrderVectors = sphercoef::detail::OrderVectors<double>;

    int bw_;
    sphercoef::detail::ThreadPool pool_;
    LongitudeDfts dfts_;
    sphercoef::detail::RawArray weights_;
    TableAnalysis tables_;
    OnTheFlyAnalysis onTheFly_;
    const std::vector<double> &gridRe_, &gridIm_;
    std::vector<double> coefRe_, coefIm_, workspace_;
    std::vector<sphercoef::detail::RawArray> fourier_;
    std::vector<double *> grids_;
};

// Per-field medians (ms) of the forward's steps at one bandwidth, one
// field a call and kMostFields.
struct StepsRow {
    int bw;
    double longitude[2], tables[2], onTheFly[2];
};

StepsRow race_steps(int bw, const std::vector<double> &gridRe, const std::vector<double> &gridIm)
{
    ForwardSteps steps(bw, gridRe, gridIm);
    bench::Race race;
    for (int k : {1, kMostFields}) race.add([&steps, k] { steps.longitude(k); });
    for (LegendreStep step : {LegendreStep::tables, LegendreStep::on_the_fly})
        for (int k : {1, kMostFields}) race.add([&steps, k, step] { steps.legendre(k, step); });
    race.run(kBudget);
    StepsRow row{bw, {}, {}, {}};
    double *const figures[] = {row.longitude, row.tables, row.onTheFly};
    for (int i = 0; i < 6; ++i) figures[i / 2][i % 2] = race.median_ms(i) / (i % 2 == 0 ? 1 : kMostFields);
    return row;
}

void print_steps(const std::vector<StepsRow> &rows)
{
    std::printf("\nForward steps apart, one thread: per-field ms, one field a call and %d; "
                "/k1 = %d against one\n",
                kMostFields, kMostFields);
    std::printf("%5s | %9s %9s %6s | %9s %9s %6s | %9s %9s %6s\n", "bw", "longitude", "", "/k1",
                "tables", "", "/k1", "otf", "", "/k1");
    for (const StepsRow &r : rows)
        std::printf("%5d | %9.3f %9.3f %6.2f | %9.3f %9.3f %6.2f | %9.3f %9.3f %6.2f\n", r.bw,
                    r.longitude[0], r.longitude[1], r.longitude[1] / r.longitude[0], r.tables[0],
                    r.tables[1], r.tables[1] / r.tables[0], r.onTheFly[0], r.onTheFly[1],
                    r.onTheFly[1] / r.onTheFly[0]);
}

int largest_bandwidth()
{
    const char *text = std::getenv("SPHERCOEF_BENCH_MAX_BW");
    return text != nullptr ? std::atoi(text) : 1024;
}

}  // namespace

int main()
{
    omp_set_num_threads(1);
    std::vector<Row> forward, inverse;
    std::vector<StepsRow> steps;
    for (int bw = 256; bw <= largest_bandwidth(); bw *= 2) {
        const std::size_t nn = 4 * std::size_t(bw) * bw, cc = std::size_t(bw) * bw;
        const std::size_t most = kMostFields;
        const std::vector<double> gridRe = random_values(most * nn, 1), gridIm = random_values(most * nn, 2);
        const std::vector<double> coefRe = random_values(most * cc, 5), coefIm = random_values(most * cc, 6);
        std::vector<double> outRe(most * nn), outIm(most * nn);
        for (int threads : {1, 8}) {
            forward.push_back(race_direction<ForwardEngine>(
                bw, threads,
                [&](ForwardEngine &e, int first, int k) {
                    e.transform(gridRe.data() + first * nn, gridIm.data() + first * nn,
                                outRe.data() + first * cc, outIm.data() + first * cc, k);
                },
                [](bench::Sharp &s) { s.analyse(); }));
            inverse.push_back(race_direction<InverseEngine>(
                bw, threads,
                [&](InverseEngine &e, int first, int k) {
                    e.transform(coefRe.data() + first * cc, coefIm.data() + first * cc,
                                outRe.data() + first * nn, outIm.data() + first * nn, k);
                },
                [](bench::Sharp &s) { s.synthesize(); }));
            std::fprintf(stderr, "bw %d, %d threads done\n", bw, threads);
        }
        steps.push_back(race_steps(bw, gridRe, gridIm));
    }
    print("Forward: samples -> coefficients", forward);
    print("Inverse: coefficients -> samples", inverse);
    print_steps(steps);
    return 0;
}
