// bench_accuracy: where the round-trip error of the Legendre step on the fly
// comes from, and what the remedies under study would reach.  Modes (all by
// default):
//   --whole      the whole transforms' round trip per bandwidth: the engine
//                on the fly and from tables, libsharp on today's grid and
//                on Gauss-Legendre rings
//   --all-orders the step alone (the kernels on one order's rows, no
//                longitude step) over every order, on today's grid and on
//                Gauss-Legendre rings: the round trip's largest error and
//                the order where it lies
//   --remedies   the same for the model's remedies (orders 0-3 and every
//                bw/128-th)
//   --orders     at a few orders: each direction of the kernels against a
//                reference computed in __float128, the error split by source
//                (a scalar model of the kernels with one rounding at a time)
//                and the remedies' errors
//   --fourier    FFTW's error on the rows, alone
//   --weights    the engine's quadrature weights against long double
//   --samples    the inverse transform's samples of an order-0 function by
//                the table step and on the fly against the reference, by
//                the poles and elsewhere
//   --cost       the remedies' time per value in simple vector loops
//   --time       (not by default) the engine on the fly and libsharp timed,
//                one complex field, for a build with a remedy against one
//                without
// --bw LIST (default 256..2048 for --whole and --all-orders, 512..4096 for
// --orders), --threads N (default 4).  Errors are the largest error over the
// largest value; in coefficient space unless the table says samples.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "arguments.hpp"
#include "weights_rows.hpp"
#include "cost.hpp"
#include "library_step.hpp"
#include "model.hpp"
#include "reference.hpp"
#include "whole.hpp"

namespace accuracy {
namespace {

const char *const kUsage =
    "usage: bench_accuracy [--whole] [--all-orders] [--remedies] [--orders] [--fourier] [--weights] [--samples] [--cost]\n"
    "                      [--time]\n"
    "                      [--bw LIST] [--threads N]\n"
    "Where the round-trip error of the Legendre step on the fly comes from (see the\n"
    "head of bench/accuracy/main.cpp); all modes when none is named.\n";

std::vector<double> random_coefficients(int count, unsigned seed)
{
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> c(count);
    for (double &v : c) v = dist(gen);
    return c;
}

// Largest |a - b| over the largest |b|, over [first, last) (all by default).
template <class A, class B>
double relative_error(const A &a, const B &b, std::size_t first = 0, std::size_t last = ~std::size_t{0})
{
    last = std::min(last, b.size());
    long double error = 0, largest = 0;
    for (std::size_t i = first; i < last; ++i) {
        error = std::max(error, std::fabs(static_cast<long double>(a[i]) - static_cast<long double>(b[i])));
        largest = std::max(largest, std::fabs(static_cast<long double>(b[i])));
    }
    return largest > 0 ? static_cast<double>(error / largest) : 0.0;
}

std::vector<double> rounded(const std::vector<Real> &v) { return {v.begin(), v.end()}; }

// The weights of the rows' layout (2 pairs): pair j's at j and 2 pairs - 1 - j.
std::vector<double> row_weights(const RingPairs &rings)
{
    const int pairs = rings.pairs();
    std::vector<double> w(2 * static_cast<std::size_t>(pairs));
    for (int j = 0; j < pairs; ++j) w[j] = w[2 * pairs - 1 - j] = static_cast<double>(rings.weight[j]);
    return w;
}

RingPairs grid(const std::string &name, int bw)
{
    return name == "equiangular" ? equiangular_pairs(bw) : gauss_legendre_pairs(bw);
}

const char *const kGrids[] = {"equiangular", "Gauss-Legendre"};

void run_whole(const std::vector<int> &bws, int threads)
{
    std::printf("\nWhole round trip (random complex coefficients -> synthesis -> analysis), %d threads\n"
                "   bw   on-the-fly   tables   | libsharp equiangular  libsharp Gauss-Legendre | on-the-fly / libsharp\n",
                threads);
    for (int bw : bws) {
        const WholeRoundTrips r = whole_round_trips(bw, threads, 1024);
        char tables[32] = "       -";
        if (r.tables >= 0) std::snprintf(tables, sizeof tables, "%9.2e", r.tables);
        std::printf("%5d  %9.2e  %s |      %9.2e              %9.2e          |   %5.2f\n", bw, r.onTheFly,
                    tables, r.sharpEquiangular, r.sharpGaussLegendre, r.onTheFly / r.sharpEquiangular);
        std::fflush(stdout);
    }
}

void run_time(const std::vector<int> &bws, int threads)
{
    std::printf("\nThe engine on the fly and libsharp, medians in ms, %d thread(s), interleaved\n"
                "   bw    inverse   synthesis  ratio |  forward   analysis  ratio\n", threads);
    for (int bw : bws) {
        const StepTimes t = step_times(bw, threads);
        std::printf("%5d  %9.2f  %9.2f  %5.3f | %9.2f  %9.2f  %5.3f\n", bw, t.inverse, t.sharpSynthesis,
                    t.inverse / t.sharpSynthesis, t.forward, t.sharpAnalysis, t.forward / t.sharpAnalysis);
        std::fflush(stdout);
    }
}

// The synthesis in samples of the whole transform, order 0 alone, by the
// table step and on the fly, against the reference: by the poles and
// elsewhere.
void run_samples(const std::vector<int> &bws, int threads)
{
    std::printf("\nThe inverse transform's samples of an order-0 function against the reference, by the\n"
                "poles (the 1/16 of rings nearest each) and elsewhere, over the largest sample\n"
                "   bw   tables polar   tables rest | on-the-fly polar   on-the-fly rest\n");
    for (int bw : bws) {
        const RingPairs rings = equiangular_pairs(bw);
        const OrderValues reference(rings, 0, threads);
        const std::vector<double> coef = random_coefficients(bw, 1000);
        std::vector<Real> exact = exact_synthesis(reference, coef);
        const Real scale = 1.0L / std::sqrt(2.0L * std::acos(-1.0L));
        for (Real &v : exact) v *= scale;
        const int polar = std::max(1, bw / 16);
        std::printf("%5d", bw);
        for (bool tables : {true, false}) {
            if (tables && bw > 1024) {
                std::printf("          -              -     |");
                continue;
            }
            const std::vector<double> samples = engine_order0_samples(coef, tables);
            double polarError = 0, restError = 0, largest = 0;
            for (std::size_t j = 0; j < samples.size(); ++j) {
                const double e = static_cast<double>(std::fabs(samples[j] - exact[j]));
                const bool byPole = j < std::size_t(polar) || j >= samples.size() - polar;
                double &worst = byPole ? polarError : restError;
                worst = std::max(worst, e);
                largest = std::max(largest, static_cast<double>(std::fabs(exact[j])));
            }
            std::printf("    %9.2e      %9.2e   %s", polarError / largest, restError / largest, tables ? "|" : "");
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}

// The engine's quadrature weights of today's grid (made in double, as the
// kit makes them) against the weights in long double: their largest
// relative error, and what they change in the analysis of orders 0 and 1
// (exact rows and values, sums in long double) against the exact weights.
void run_weights(const std::vector<int> &bws, int threads)
{
    std::printf("\nThe engine's quadrature weights of today's grid against long double, and the analysis\n"
                "of exact rows of orders 0 and 1 with them (everything else exact) against the exact one\n"
                "   bw   largest relative error   analysis m = 0   m = 1\n");
    const Variant exact{"exact", Recurrence::long_double, Start::exact, false, false, Sum::long_double};
    for (int bw : bws) {
        const RingPairs rings = equiangular_pairs(bw);
        const LibraryStep library(rings);
        std::vector<double> w(4 * static_cast<std::size_t>(bw));
        sphercoef::detail::make_weights_rows(bw, 0, 2 * bw, w.data());
        w.resize(2 * static_cast<std::size_t>(bw));
        long double largest = 0;
        for (int j = 0; j < 2 * bw; ++j) {
            const Real e = rings.weight[j < bw ? j : 2 * bw - 1 - j];
            largest = std::max(largest, std::fabs((w[j] - e) / e));
        }
        std::printf("%5d          %9.2e            ", bw, static_cast<double>(largest));
        for (int m : {0, 1}) {
            const OrderValues reference(rings, m, threads);
            const std::vector<double> row = rounded(exact_synthesis(reference, random_coefficients(bw - m, 1000 + m)));
            const ModelValues values = model_values({rings, library, m, &reference}, exact);
            std::printf(" %9.2e", relative_error(model_analysis(values, exact, row, w),
                                                  exact_analysis(reference, rings, row)));
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}

void run_fourier(const std::vector<int> &bws)
{
    std::printf("\nFFTW on rows of 2bw complex values (FFTW_ESTIMATE, as the engine plans them)\n"
                "   bw   forward vs long double   forward+backward\n");
    for (int bw : bws) {
        const FourierErrors e = fourier_errors(bw);
        std::printf("%5d        %9.2e            %9.2e\n", bw, e.forward, e.roundTrip);
    }
}

// The bands of orders the tables of every order report: m / bw in
// [0, 1/32), [1/32, 1/16), [1/16, 1/8), [1/8, 1/4), [1/4, 1).
const int kBandEnds[] = {32, 16, 8, 4, 1};  // bw / this

// The largest of error[m] in each band.
std::vector<double> band_maxima(const std::vector<double> &error, int bw)
{
    std::vector<double> out;
    int first = 0;
    for (int end : kBandEnds) {
        const int last = bw / end;
        double largest = 0;
        for (int m = first; m < last; ++m) largest = std::max(largest, error[m]);
        out.push_back(largest);
        first = last;
    }
    return out;
}

// The round trip of one order by the step's kernels, or by the model's
// variant where `variant` is given (its synthesis, then its analysis).
double order_round_trip(const RingPairs &rings, const LibraryStep &library,
                        const std::vector<double> &weights, int m, const Variant *variant)
{
    const std::vector<double> coef = random_coefficients(rings.bw - m, 1000 + m);
    if (variant == nullptr) return relative_error(library.analysis(m, library.synthesis(m, coef), weights), coef);
    const ModelValues values = model_values({rings, library, m, nullptr}, *variant);
    const std::vector<double> row = rounded(model_synthesis(values, *variant, coef));
    return relative_error(model_analysis(values, *variant, row, weights), coef);
}

// The step alone over the orders `orders` of each bandwidth: the round trip
// of each (kernels, or the model's variant), the largest and where it lies,
// and the largest in each band of orders.
void run_orders_round_trip(const std::vector<int> &bws, int threads, const Variant *variant,
                           bool everyOrder)
{
    std::printf("\nThe step alone (synthesis -> analysis of one order's rows, no longitude step), %s, %s, %d threads\n"
                "   grid            bw   round trip   at order |  m/bw < 1/32   1/32-1/16   1/16-1/8   1/8-1/4    1/4-1\n",
                variant == nullptr ? "the library's kernels" : variant->name,
                everyOrder ? "every order" : "orders 0-3 and every bw/128-th", threads);
    for (const char *name : kGrids)
        for (int bw : bws) {
            const RingPairs rings = grid(name, bw);
            const LibraryStep library(rings);
            const std::vector<double> weights = row_weights(rings);
            std::vector<int> orders;
            for (int m = 0; m < bw; ++m)
                if (everyOrder || m < 4 || m % std::max(1, bw / 128) == 0) orders.push_back(m);
            std::vector<double> error(bw, 0.0);
            std::vector<std::thread> team;
            for (int t = 0; t < threads; ++t)
                team.emplace_back([&, t] {
                    for (std::size_t k = t; k < orders.size(); k += threads)
                        error[orders[k]] = order_round_trip(rings, library, weights, orders[k], variant);
                });
            for (std::thread &t : team) t.join();
            const auto worst = std::max_element(error.begin(), error.end());
            std::printf("   %-14s %5d   %9.2e   %6d   |", name, bw, *worst, static_cast<int>(worst - error.begin()));
            for (double e : band_maxima(error, bw)) std::printf("  %9.2e", e);
            std::printf("\n");
            std::fflush(stdout);
        }
}

// The variants of the model: the kernels' arithmetic, then one source of
// rounding alone (everything else exact), then the remedies (all in double).
std::vector<Variant> variants()
{
    using R = Recurrence;
    return {
        {"model as the kernels", R::plain, Start::kernel, true, true, Sum::plain},
        {"src: x rounded", R::long_double, Start::exact, true, false, Sum::long_double},
        {"src: A, sigma rounded", R::long_double, Start::exact, false, true, Sum::long_double},
        {"src: start as kernels", R::long_double, Start::kernel, false, false, Sum::long_double},
        {"src: all inputs double", R::long_double, Start::kernel, true, true, Sum::long_double},
        {"src: + rec. in double", R::plain, Start::kernel, true, true, Sum::long_double},
        {"src: sums in double", R::long_double, Start::exact, false, false, Sum::plain},
        {"src: weights rounded", R::long_double, Start::exact, false, false, Sum::long_double},
        {"fix: exact start", R::plain, Start::exact, true, true, Sum::plain},
        {"fix: x split (fma)", R::x_split, Start::kernel, true, true, Sum::plain},
        {"fix: x, A split (fma)", R::xa_split, Start::kernel, true, true, Sum::plain},
        {"fix: x rest only", R::x_rest, Start::kernel, true, true, Sum::plain},
        {"fix: d form x>1/2", R::d_form, Start::kernel, true, true, Sum::plain},
        {"fix: block sums", R::plain, Start::kernel, true, true, Sum::blocks},
        {"fix: compensated sums", R::plain, Start::kernel, true, true, Sum::compensated},
        {"fix: x split + blocks", R::x_split, Start::kernel, true, true, Sum::blocks},
        {"fix: x split + comp.", R::x_split, Start::kernel, true, true, Sum::compensated},
        {"fix: double-double rec", R::double_double, Start::kernel, true, true, Sum::plain},
        {"fix: dd rec + comp.", R::double_double, Start::kernel, true, true, Sum::compensated},
        {"fix: reseed every 64", R::plain, Start::kernel, true, true, Sum::plain, 64},
        {"fix: reseed every 256", R::plain, Start::kernel, true, true, Sum::plain, 256},
    };
}

// The remedies checked over many orders: those of the study that reach the
// goal at its orders.
std::vector<Variant> remedies()
{
    std::vector<Variant> out;
    for (const Variant &v : variants())
        for (const char *name : {"fix: x split (fma)", "fix: x, A split (fma)", "fix: d form x>1/2"})
            if (v.name == std::string(name)) out.push_back(v);
    return out;
}

// One table of the per-order study: a row per label, a column per order.
struct Table {
    std::string title;
    std::vector<std::string> labels;
    std::vector<std::vector<double>> cells;  // [row][order]

    void set(const std::string &label, std::size_t column, double value)
    {
        auto at = std::find(labels.begin(), labels.end(), label);
        if (at == labels.end()) {
            labels.push_back(label);
            cells.emplace_back();
            at = labels.end() - 1;
        }
        std::vector<double> &row = cells[at - labels.begin()];
        row.resize(std::max(row.size(), column + 1), 0.0);
        row[column] = value;
    }

    void print(const std::vector<int> &orders) const
    {
        std::printf("  %s\n  %-24s", title.c_str(), "m =");
        for (int m : orders) std::printf(" %9d", m);
        std::printf("   largest\n");
        for (std::size_t r = 0; r < labels.size(); ++r) {
            std::printf("  %-24s", labels[r].c_str());
            for (double v : cells[r]) std::printf(" %9.2e", v);
            std::printf("  %9.2e\n", *std::max_element(cells[r].begin(), cells[r].end()));
        }
    }
};

void run_orders(const std::vector<int> &bws, int threads)
{
    for (const char *name : kGrids)
        for (int bw : bws) {
            const RingPairs rings = grid(name, bw);
            const LibraryStep library(rings);
            const std::vector<double> weights = row_weights(rings);
            const std::vector<int> orders = {0, 1, bw / 16, bw / 4, bw / 2, 3 * bw / 4, 7 * bw / 8, bw - 8};
            const int pairs = rings.pairs(), polar = std::max(1, pairs / 16);
            Table synthesis{"synthesis: its rows analysed exactly, against the coefficients", {}, {}};
            Table analysis{"analysis of the exact rows (rounded), against their exact analysis", {}, {}};
            Table trip{"round trip: synthesis then analysis, against the coefficients", {}, {}};
            Table samples{"synthesis in samples: rows against the exact rows (polar: the 1/16 of pairs by the poles)", {}, {}};
            for (std::size_t c = 0; c < orders.size(); ++c) {
                const int m = orders[c];
                const OrderValues reference(rings, m, threads);
                const std::vector<double> coef = random_coefficients(bw - m, 1000 + m);
                const std::vector<Real> exactRow = exact_synthesis(reference, coef);
                const std::vector<double> exactRowD = rounded(exactRow);
                const std::vector<Real> exactOfExact = exact_analysis(reference, rings, exactRowD);
                const auto sample_errors = [&](const std::string &label, const auto &row) {
                    const std::size_t n = row.size();
                    double polarError = 0, restError = 0;
                    const auto part = [&](std::size_t first, std::size_t last) {
                        double e = 0, largest = 0;
                        for (std::size_t i = first; i < last; ++i)
                            for (std::size_t k : {i, n - 1 - i}) {
                                e = std::max(e, static_cast<double>(std::fabs(row[k] - exactRow[k])));
                                largest = std::max(largest, static_cast<double>(std::fabs(exactRow[k])));
                            }
                        return std::pair{e, largest};
                    };
                    const auto [pe, pl] = part(0, polar);
                    const auto [re, rl] = part(polar, n / 2);
                    const double largest = std::max(pl, rl);
                    polarError = pe / largest;
                    restError = re / largest;
                    samples.set(label + " polar", c, polarError);
                    samples.set(label + " rest", c, restError);
                };
                // The library's kernels.
                const std::vector<double> libRow = library.synthesis(m, coef);
                synthesis.set("kernels (library)", c, relative_error(exact_analysis(reference, rings, libRow), coef));
                analysis.set("kernels (library)", c,
                             relative_error(library.analysis(m, exactRowD, weights), exactOfExact));
                trip.set("kernels (library)", c, relative_error(library.analysis(m, libRow, weights), coef));
                sample_errors("kernels", libRow);
                for (const Variant &v : variants()) {
                    const ModelValues values = model_values({rings, library, m, &reference}, v);
                    const std::vector<Real> row = model_synthesis(values, v, coef);
                    const std::vector<double> rowD = rounded(row);
                    synthesis.set(v.name, c, relative_error(exact_analysis(reference, rings, rowD), coef));
                    analysis.set(v.name, c, relative_error(model_analysis(values, v, exactRowD, weights), exactOfExact));
                    trip.set(v.name, c, relative_error(model_analysis(values, v, rowD, weights), coef));
                    if (v.name == std::string("model as the kernels")) {
                        sample_errors("model", row);
                        samples.set("model vs kernels (all)", c, relative_error(rowD, libRow));
                    }
                }
            }
            std::printf("\nPer order, %s grid, bw %d (%d ring pairs)\n", name, bw, pairs);
            for (const Table *t : {&synthesis, &analysis, &trip, &samples}) t->print(orders);
            std::fflush(stdout);
        }
}

void run_cost(int threads)
{
    (void)threads;
    using R = Recurrence;
    struct Case {
        const char *name;
        Recurrence recurrence;
        Sum sum;
    };
    const Case cases[] = {{"plain (the kernels' arithmetic)", R::plain, Sum::plain},
                          {"x split (fma)", R::x_split, Sum::plain},
                          {"x, A split (fma)", R::xa_split, Sum::plain},
                          {"x rest only", R::x_rest, Sum::plain},
                          {"d form", R::d_form, Sum::plain},
                          {"block sums", R::plain, Sum::blocks},
                          {"compensated sums", R::plain, Sum::compensated},
                          {"x split + block sums", R::x_split, Sum::blocks},
                          {"double-double recurrence", R::double_double, Sum::plain}};
    constexpr int kBw = 1024;
    std::printf("\nCost of the remedies: ns per ring pair and degree, a simple loop (16 pairs side by\n"
                "side, AVX2 and FMA, order 0, bw %d), relative to the plain loop of the same vectors\n"
                "  %-32s   2 vectors         4 vectors\n", kBw, "");
    double base[2] = {0, 0};
    for (const Case &k : cases) {
        std::printf("  %-32s", k.name);
        for (int i = 0; i < 2; ++i) {
            const double t = time_per_value(kBw, k.recurrence, k.sum, 2 + 2 * i);
            if (k.recurrence == R::plain && k.sum == Sum::plain) base[i] = t;
            std::printf("   %5.2f ns %5.2fx", t, t / base[i]);
        }
        std::printf("\n");
    }
}

}  // namespace
}  // namespace accuracy

int main(int argc, char **argv)
{
    bench::Arguments args(argc, argv, accuracy::kUsage);
    const bool whole = args.flag("--whole"), all = args.flag("--all-orders"), orders = args.flag("--orders"),
               fourier = args.flag("--fourier"), cost = args.flag("--cost"),
               remedy = args.flag("--remedies"), time = args.flag("--time"),
               samples = args.flag("--samples"), weights = args.flag("--weights");
    const bool every = !(whole || all || orders || fourier || cost || remedy || time || samples || weights);
    const bench::Bandwidths bws = args.bandwidths();
    const int threads = static_cast<int>(args.number("--threads", 4));
    args.expect_no_more();
    const std::vector<int> small = bws.value_or(std::vector<int>{256, 512, 1024, 2048});
    if (every || whole) accuracy::run_whole(small, threads);
    if (every || fourier) accuracy::run_fourier(small);
    if (every || samples) accuracy::run_samples(small, threads);
    if (every || weights) accuracy::run_weights(small, threads);
    if (every || all) accuracy::run_orders_round_trip(small, threads, nullptr, true);
    if (every || remedy) {
        for (const accuracy::Variant &v : accuracy::remedies())
            accuracy::run_orders_round_trip(small, threads, &v, false);
    }
    if (every || orders) accuracy::run_orders(bws.value_or(std::vector<int>{512, 1024, 2048, 4096}), threads);
    if (every || cost) accuracy::run_cost(threads);
    if (time) accuracy::run_time(small, threads);
    return 0;
}
