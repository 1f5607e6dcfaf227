// bench_peers --batch: many fields in one call: the engine's per-field time for k = 1, 2, 4 and 8
// fields a call, both Legendre steps, both directions, one thread and eight,
// beside libsharp's time for the same fields, interleaved in one process
// (medians of many rounds).  The libsharp installed here (1.0) takes one map
// a call (spin 0): its k fields are 2k calls, one per real map, so its time
// per field is that of one field whatever k.
//
// Bandwidths 256, 512 and 1024 by default (1024 needs about 4 GB).  Columns:
// per-field ms; "/k1": against the same step's single-field call in the
// same race; "/sharp": against libsharp's time for one field (two maps);
// the verdict of both steps' k-field calls: field i holds 2^i times the
// known function of bw, and each field's result is checked against 2^i
// times the known one after the race (OK when every error is within what
// bw is expected to reach, SUSPECT otherwise).
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.hpp"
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
double fields_error(const std::vector<double> &re, const std::vector<double> &im,
                    const std::vector<double> &knownRe, const std::vector<double> &knownIm, int k)
{
    const std::size_t n = knownRe.size();
    double error = 0;
    for (int f = 0; f < k; ++f)
        error = std::max(error, relative_error(
                                    static_cast<long>(n),
                                    [&](long i) { return Complex(re[f * n + i], im[f * n + i]); },
                                    [&](long i) {
                                        return Complex(std::ldexp(knownRe[i], f), std::ldexp(knownIm[i], f));
                                    }));
    return error;
}

// Per-field medians (ms) of one direction at one bandwidth and thread count,
// and the errors of each step's k-field call.
struct Row {
    int bw;
    int threads;
    double tables[kCounts], onTheFly[kCounts];
    double sharp;  // one complex field: two real maps
    double tablesError[kCounts], onTheFlyError[kCounts];
};

// The engines of both steps for each k, and libsharp, in one race; then
// each step's k-field call once more, its error by `error(k)`.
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
    for (Engine *e : {&tables, &onTheFly})
        for (int k : kFieldCounts) race.add([e, k, &call] { call(*e, k); });
    race.add(bench::on_omp_threads(threads, [&] { sharpRun(sharp); }));
    race.run(kBudget);
    Row row{bw, threads, {}, {}, race.median_ms(2 * kCounts), {}, {}};
    for (int i = 0; i < kCounts; ++i) {
        row.tables[i] = race.median_ms(i) / kFieldCounts[i];
        row.onTheFly[i] = race.median_ms(kCounts + i) / kFieldCounts[i];
        call(tables, kFieldCounts[i]);
        row.tablesError[i] = error(kFieldCounts[i]);
        call(onTheFly, kFieldCounts[i]);
        row.onTheFlyError[i] = error(kFieldCounts[i]);
    }
    return row;
}

void print(const char *direction, const std::vector<Row> &rows)
{
    std::printf("\n%s: per-field ms; /k1 = against one field a call; /sharp = against "
                "libsharp's one field (two maps)\n",
                direction);
    std::printf("%5s %3s %3s | %9s %6s %6s | %9s %6s %6s | %9s %9s | %9s %9s  %s\n", "bw", "thr",
                "k", "tables", "/k1", "/sharp", "otf", "/k1", "/sharp", "sharp", "per map",
                "err tab", "err otf", "verdict");
    for (const Row &r : rows)
        for (int i = 0; i < kCounts; ++i)
            std::printf("%5d %3d %3d | %9.3f %6.2f %6.2f | %9.3f %6.2f %6.2f | %9.3f %9.3f | "
                        "%9.2e %9.2e  %s\n",
                        r.bw, r.threads, kFieldCounts[i], r.tables[i], r.tables[i] / r.tables[0],
                        r.tables[i] / r.sharp, r.onTheFly[i], r.onTheFly[i] / r.onTheFly[0],
                        r.onTheFly[i] / r.sharp, r.sharp, r.sharp / 2, r.tablesError[i],
                        r.onTheFlyError[i], verdict({r.tablesError[i], r.onTheFlyError[i]}, r.bw));
}

}  // namespace

void race_batch(const std::vector<int> &bws)
{
    omp_set_num_threads(1);
    std::vector<Row> forward, inverse;
    for (int bw : bws) {
        const std::size_t nn = 4 * std::size_t(bw) * bw;
        const int most = kFieldCounts[kCounts - 1];
        const KnownFunction &known = known_function(bw);
        const std::vector<double> gridRe = scaled_fields(known.gridRe, most),
                                  gridIm = scaled_fields(known.gridIm, most);
        const std::vector<double> coefRe = scaled_fields(known.coefRe, most),
                                  coefIm = scaled_fields(known.coefIm, most);
        std::vector<double> outRe(most * nn), outIm(most * nn);
        const auto coefficientsError = [&](int k) {
            return fields_error(outRe, outIm, known.coefRe, known.coefIm, k);
        };
        const auto samplesError = [&](int k) {
            return fields_error(outRe, outIm, known.gridRe, known.gridIm, k);
        };
        for (int threads : {1, 8}) {
            forward.push_back(race_direction<ForwardEngine>(
                bw, threads,
                [&](ForwardEngine &e, int k) {
                    e.transform(gridRe.data(), gridIm.data(), outRe.data(), outIm.data(), k);
                },
                [](bench::Sharp &s) { s.analyse(); }, coefficientsError));
            inverse.push_back(race_direction<InverseEngine>(
                bw, threads,
                [&](InverseEngine &e, int k) {
                    e.transform(coefRe.data(), coefIm.data(), outRe.data(), outIm.data(), k);
                },
                [](bench::Sharp &s) { s.synthesize(); }, samplesError));
            std::fprintf(stderr, "bw %d, %d threads done\n", bw, threads);
        }
    }
    print("Forward: samples -> coefficients", forward);
    print("Inverse: coefficients -> samples", inverse);
}

}  // namespace bench
