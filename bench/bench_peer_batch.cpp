// Many fields in one call: the engine's per-field time for k = 1, 2, 4 and 8
// fields a call, both Legendre steps, both directions, one thread and eight,
// beside libsharp's time for the same fields, interleaved in one process
// (medians of many rounds).  The libsharp installed here (1.0) takes one map
// a call (spin 0): its k fields are 2k calls, one per real map, so its time
// per field is that of one field whatever k.
//
// Bandwidths 256, 512 and 1024 (SPHERCOEF_BENCH_MAX_BW=512 stops at 512;
// 1024 needs about 4 GB).  Columns: per-field ms; "/k1": against the same
// step's single-field call in the same race; "/sharp": against libsharp's
// time for one field (two maps).
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "peer/race.hpp"
#include "peer/sharp.hpp"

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

// Per-field medians (ms) of one direction at one bandwidth and thread count.
struct Row {
    int bw;
    int threads;
    double tables[kCounts], onTheFly[kCounts];
    double sharp;  // one complex field: two real maps
};

// The engines of both steps for each k, and libsharp, in one race.
template <class Engine, class Call>
Row race_direction(int bw, int threads, Call call, const std::function<void(bench::Sharp &)> &sharpRun)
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
    Row row{bw, threads, {}, {}, race.median_ms(2 * kCounts)};
    for (int i = 0; i < kCounts; ++i) {
        row.tables[i] = race.median_ms(i) / kFieldCounts[i];
        row.onTheFly[i] = race.median_ms(kCounts + i) / kFieldCounts[i];
    }
    return row;
}

void print(const char *direction, const std::vector<Row> &rows)
{
    std::printf("\n%s: per-field ms; /k1 = against one field a call; /sharp = against "
                "libsharp's one field (two maps)\n",
                direction);
    std::printf("%5s %3s %3s | %9s %6s %6s | %9s %6s %6s | %9s %9s\n", "bw", "thr", "k",
                "tables", "/k1", "/sharp", "otf", "/k1", "/sharp", "sharp", "per map");
    for (const Row &r : rows)
        for (int i = 0; i < kCounts; ++i)
            std::printf("%5d %3d %3d | %9.3f %6.2f %6.2f | %9.3f %6.2f %6.2f | %9.3f %9.3f\n",
                        r.bw, r.threads, kFieldCounts[i], r.tables[i], r.tables[i] / r.tables[0],
                        r.tables[i] / r.sharp, r.onTheFly[i], r.onTheFly[i] / r.onTheFly[0],
                        r.onTheFly[i] / r.sharp, r.sharp, r.sharp / 2);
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
    for (int bw = 256; bw <= largest_bandwidth(); bw *= 2) {
        const std::size_t nn = 4 * std::size_t(bw) * bw, cc = std::size_t(bw) * bw;
        const std::size_t most = kFieldCounts[kCounts - 1];
        const std::vector<double> gridRe = random_values(most * nn, 1), gridIm = random_values(most * nn, 2);
        const std::vector<double> coefRe = random_values(most * cc, 5), coefIm = random_values(most * cc, 6);
        std::vector<double> outRe(most * nn), outIm(most * nn);
        for (int threads : {1, 8}) {
            forward.push_back(race_direction<ForwardEngine>(
                bw, threads,
                [&](ForwardEngine &e, int k) {
                    e.transform(gridRe.data(), gridIm.data(), outRe.data(), outIm.data(), k);
                },
                [](bench::Sharp &s) { s.analyse(); }));
            inverse.push_back(race_direction<InverseEngine>(
                bw, threads,
                [&](InverseEngine &e, int k) {
                    e.transform(coefRe.data(), coefIm.data(), outRe.data(), outIm.data(), k);
                },
                [](bench::Sharp &s) { s.synthesize(); }));
            std::fprintf(stderr, "bw %d, %d threads done\n", bw, threads);
        }
    }
    print("Forward: samples -> coefficients", forward);
    print("Inverse: coefficients -> samples", inverse);
    return 0;
}
