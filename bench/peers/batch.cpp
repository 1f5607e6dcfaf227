// bench_peers --batch: many fields in one call: the engine's per-field time for k = 1, 2, 4 and 8
// fields a call, both Legendre steps, both directions, one thread and eight,
// beside libsharp's time for the same fields, interleaved in one process
// (medians of many rounds).  The libsharp installed here (1.0) takes one map
// a call (spin 0): its k fields are 2k calls, one per real map, so its time
// per field is that of one field whatever k.
//
// Bandwidths 256, 512 and 1024 by default (1024 needs about 4 GB).  Columns: per-field ms; "/k1": against the same
// step's single-field call in the same race (one field again and again, its
// samples, coefficients and tables left in the caches by the call before);
// "/1x8": against single-field calls over eight different fields in turn,
// as a caller without batches would make them; "/sharp": against
// libsharp's time for one field (two maps).  Then the forward's two steps
// apart, one thread, per field for one field a call and for eight: the
// longitude step (each field's DFTs into its Fourier grid) and the Legendre
// step (every order, the fields' vectors in one call), of either step.
// Field i holds 2^i times the known function of bw; after each race every
// k-field call (and the forward's two steps of eight fields) runs once more
// and each field's result is checked against 2^i times the known one: the
// rows end in their errors and verdict (OK when every error is within what
// bw is expected to reach, SUSPECT otherwise).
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
#include "known_function.hpp"
#include "modes.hpp"
#include "race.hpp"
#include "sharp.hpp"
#include "verdict.hpp"

namespace bench {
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

// Field i of `count` fields, one after another: 2^i times `one`.
std::vector<double> scaled_fields(const std::vector<double> &one, int count)
{
    std::vector<double> fields(count * one.size());
    for (int i = 0; i < count; ++i)
        for (std::size_t j = 0; j < one.size(); ++j) fields[i * one.size() + j] = std::ldexp(one[j], i);
    return fields;
}

// The largest error of fields 0..k-1 of re + i im against 2^i times
// knownRe + i knownIm, each over the largest of its own field.
double fields_error(const double *re, const double *im, const std::vector<double> &knownRe,
                    const std::vector<double> &knownIm, int k)
{
    const std::size_t n = knownRe.size();
    double error = 0;
    for (int f = 0; f < k; ++f)
        error = std::max(error, relative_error(
                                    static_cast<long>(n),
                                    [&](long i) { return Complex(re[f * n + i], im[f * n + i]); },
                                    [&](long i) {
                                        return Complex(std::ldexp(knownRe[i], f),
                                                       std::ldexp(knownIm[i], f));
                                    }));
    return error;
}

// Per-field medians (ms) of one direction at one bandwidth and thread count,
// and the errors of each step's k-field call.
struct Row {
    int bw;
    int threads;
    double tables[kCounts], onTheFly[kCounts];
    double tablesInTurn, onTheFlyInTurn;  // single calls over kMostFields fields
    double sharp;                         // one complex field: two real maps
    double tablesError[kCounts], onTheFlyError[kCounts];
};

// The engines of both steps for each k and for single calls over the
// fields in turn, and libsharp, in one race; call(engine, first, k)
// transforms fields first..first+k-1.  Then each step's k-field call once
// more, its error by `error(k)`.
template <class Engine, class Call, class Error>
Row race_direction(int bw, int threads, Call call, const std::function<void(bench::Sharp &)> &sharpRun,
                   Error error)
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
            race.median_ms(perEngine + kCounts) / kMostFields, race.median_ms(2 * perEngine), {}, {}};
    for (int i = 0; i < kCounts; ++i) {
        row.tables[i] = race.median_ms(i) / kFieldCounts[i];
        row.onTheFly[i] = race.median_ms(perEngine + i) / kFieldCounts[i];
        call(tables, 0, kFieldCounts[i]);
        row.tablesError[i] = error(kFieldCounts[i]);
        call(onTheFly, 0, kFieldCounts[i]);
        row.onTheFlyError[i] = error(kFieldCounts[i]);
    }
    return row;
}

void print(const char *direction, const std::vector<Row> &rows)
{
    std::printf("\n%s: per-field ms; /k1 = against one field a call; /1x8 = against one "
                "field a call over eight fields in turn; /sharp = against libsharp's one field "
                "(two maps)\n",
                direction);
    std::printf("%5s %3s %3s | %9s %6s %6s %6s | %9s %6s %6s %6s | %9s %9s | %9s %9s  %s\n", "bw",
                "thr", "k", "tables", "/k1", "/1x8", "/sharp", "otf", "/k1", "/1x8", "/sharp",
                "sharp", "per map", "err tab", "err otf", "verdict");
    for (const Row &r : rows)
        for (int i = 0; i < kCounts; ++i)
            std::printf("%5d %3d %3d | %9.3f %6.2f %6.2f %6.2f | %9.3f %6.2f %6.2f %6.2f | %9.3f "
                        "%9.3f | %9.2e %9.2e  %s\n",
                        r.bw, r.threads, kFieldCounts[i], r.tables[i], r.tables[i] / r.tables[0],
                        r.tables[i] / r.tablesInTurn, r.tables[i] / r.sharp, r.onTheFly[i],
                        r.onTheFly[i] / r.onTheFly[0], r.onTheFly[i] / r.onTheFlyInTurn,
                        r.onTheFly[i] / r.sharp, r.sharp, r.sharp / 2, r.tablesError[i],
                        r.onTheFlyError[i], verdict({r.tablesError[i], r.onTheFlyError[i]}, r.bw));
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

    // The coefficients the Legendre step wrote: field f at f bw^2.
    const std::vector<double> &coefRe() const { return coefRe_; }
    const std::vector<double> &coefIm() const { return coefIm_; }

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
// field a call and kMostFields, and the errors of both Legendre steps of
// kMostFields fields after their longitude step.
struct StepsRow {
    int bw;
    double longitude[2], tables[2], onTheFly[2];
    double tablesError, onTheFlyError;
};

StepsRow race_steps(int bw, const std::vector<double> &gridRe, const std::vector<double> &gridIm,
                    const KnownFunction &known)
{
    ForwardSteps steps(bw, gridRe, gridIm);
    bench::Race race;
    for (int k : {1, kMostFields}) race.add([&steps, k] { steps.longitude(k); });
    for (LegendreStep step : {LegendreStep::tables, LegendreStep::on_the_fly})
        for (int k : {1, kMostFields}) race.add([&steps, k, step] { steps.legendre(k, step); });
    race.run(kBudget);
    StepsRow row{bw, {}, {}, {}, 0, 0};
    double *const figures[] = {row.longitude, row.tables, row.onTheFly};
    for (int i = 0; i < 6; ++i) figures[i / 2][i % 2] = race.median_ms(i) / (i % 2 == 0 ? 1 : kMostFields);
    double *const errors[] = {&row.tablesError, &row.onTheFlyError};
    for (LegendreStep step : {LegendreStep::tables, LegendreStep::on_the_fly}) {
        steps.longitude(kMostFields);
        steps.legendre(kMostFields, step);
        *errors[step == LegendreStep::tables ? 0 : 1] =
            fields_error(steps.coefRe().data(), steps.coefIm().data(), known.coefRe, known.coefIm,
                         kMostFields);
    }
    return row;
}

void print_steps(const std::vector<StepsRow> &rows)
{
    std::printf("\nForward steps apart, one thread: per-field ms, one field a call and %d; "
                "/k1 = %d against one\n",
                kMostFields, kMostFields);
    std::printf("%5s | %9s %9s %6s | %9s %9s %6s | %9s %9s %6s | %9s %9s  %s\n", "bw",
                "longitude", "", "/k1", "tables", "", "/k1", "otf", "", "/k1", "err tab", "err otf",
                "verdict");
    for (const StepsRow &r : rows)
        std::printf("%5d | %9.3f %9.3f %6.2f | %9.3f %9.3f %6.2f | %9.3f %9.3f %6.2f | %9.2e %9.2e"
                    "  %s\n",
                    r.bw, r.longitude[0], r.longitude[1], r.longitude[1] / r.longitude[0],
                    r.tables[0], r.tables[1], r.tables[1] / r.tables[0], r.onTheFly[0],
                    r.onTheFly[1], r.onTheFly[1] / r.onTheFly[0], r.tablesError, r.onTheFlyError,
                    verdict({r.tablesError, r.onTheFlyError}, r.bw));
}

}  // namespace

void race_batch(const std::vector<int> &bws)
{
    omp_set_num_threads(1);
    std::vector<Row> forward, inverse;
    std::vector<StepsRow> steps;
    for (int bw : bws) {
        const std::size_t nn = 4 * std::size_t(bw) * bw, cc = std::size_t(bw) * bw;
        const KnownFunction &known = known_function(bw);
        const std::vector<double> gridRe = scaled_fields(known.gridRe, kMostFields),
                                  gridIm = scaled_fields(known.gridIm, kMostFields);
        const std::vector<double> coefRe = scaled_fields(known.coefRe, kMostFields),
                                  coefIm = scaled_fields(known.coefIm, kMostFields);
        std::vector<double> outRe(kMostFields * nn), outIm(kMostFields * nn);
        const auto coefficientsError = [&](int k) {
            return fields_error(outRe.data(), outIm.data(), known.coefRe, known.coefIm, k);
        };
        const auto samplesError = [&](int k) {
            return fields_error(outRe.data(), outIm.data(), known.gridRe, known.gridIm, k);
        };
        for (int threads : {1, 8}) {
            forward.push_back(race_direction<ForwardEngine>(
                bw, threads,
                [&](ForwardEngine &e, int first, int k) {
                    e.transform(gridRe.data() + first * nn, gridIm.data() + first * nn,
                                outRe.data() + first * cc, outIm.data() + first * cc, k);
                },
                [](bench::Sharp &s) { s.analyse(); }, coefficientsError));
            inverse.push_back(race_direction<InverseEngine>(
                bw, threads,
                [&](InverseEngine &e, int first, int k) {
                    e.transform(coefRe.data() + first * cc, coefIm.data() + first * cc,
                                outRe.data() + first * nn, outIm.data() + first * nn, k);
                },
                [](bench::Sharp &s) { s.synthesize(); }, samplesError));
            std::fprintf(stderr, "bw %d, %d threads done\n", bw, threads);
        }
        steps.push_back(race_steps(bw, gridRe, gridIm, known));
    }
    print("Forward: samples -> coefficients", forward);
    print("Inverse: coefficients -> samples", inverse);
    print_steps(steps);
}

}  // namespace bench
