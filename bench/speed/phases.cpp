// bench_speed --phases: the phases of the engine's one-thread transforms,
// forward and inverse, at each bandwidth of --bw (default 64..2048), in
// milliseconds, medians over interleaved rounds in one process:
//   step <form>   the longitude step of the whole grid (DFTs and the moves to
//                 or from the columns of the Fourier grid), each sample form;
//   DFTs <kind>   the row DFTs alone, the step's own FFTW plans (real or
//                 complex) between the sample rows and one spectrum row that
//                 stays in the cache: no transposes, no Fourier grid;
//   in place      1-D plans in place on the rows of a grid: the memory
//                 traffic of a step that needed no transposes;
//   ratio         the step over the DFTs alone of its kind;
//   cosines       the cosine-transform pairs of every order (complex samples);
//   dots / axpys  the fused kernels of every order with the tables;
//   whole         the whole transform, complex samples (split), table step,
//                 of the known function of bw, and its verdict: OK or
//                 SUSPECT against the error bw is expected to reach.
// Before each timed run the caches are filled with other data, as the
// tables' stream leaves them in a transform (--warm: not; at small bw a
// transform's data stay in the caches from one call to the next).
// The table columns are left out ("-") where the table set exceeds
// SPHERCOEF_BENCH_TABLE_GB gigabytes (default 4; bw 2048 takes 11.5).
// Flags: --budget-ms MS (per race, default 3000), --longitude (the
// longitude step and the DFTs alone only), --warm.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/engine_tables.hpp"
#include "engine/layout.hpp"
#include "engine/legendre_tables.hpp"
#include "engine/longitude_dfts.hpp"
#include "support/raw_array.hpp"
#include "support/thread_pool.hpp"
#include "kernels/fused_dots.hpp"
#include "options.hpp"
#include <sphercoef/owners.hpp>
#include "known_function.hpp"
#include "modes.hpp"
#include "race.hpp"
#include "verdict.hpp"
#include <sphercoef/transforms.hpp>

namespace bench {
namespace {

using sphercoef::Buffer;
using sphercoef::detail::LongitudeDfts;
using sphercoef::detail::OrderVectors;
using sphercoef::detail::RawArray;
using sphercoef::detail::SampleForm;
namespace kernels = sphercoef::kernels;

constexpr SampleForm kForms[] = {SampleForm::real, SampleForm::split, SampleForm::interleaved};

void fill(double *p, std::int64_t count, double step)
{
    for (std::int64_t i = 0; i < count; ++i) p[i] = std::sin(step * static_cast<double>(i));
}

// The samples of one form: (2bw)^2 values, twice that when complex.
struct Samples {
    SampleForm form;
    Buffer re, im;

    Samples(SampleForm sampleForm, int n)
        : form(sampleForm), re((form == SampleForm::interleaved ? 2 : 1) * n * n),
          im(form == SampleForm::split ? n * n : 0)
    {
        fill(re.data(), re.size(), 0.37);
        fill(im.data(), im.size(), 0.11);
    }
};

// The longitude step of the whole grid, block after block on one thread.
struct LongitudeStep {
    const LongitudeDfts &dfts;
    Samples samples;
    double *fourier;
    Buffer workspace;

    LongitudeStep(const LongitudeDfts &d, SampleForm form, int bw, double *fourierGrid)
        : dfts(d), samples(form, 2 * bw), fourier(fourierGrid),
          workspace(static_cast<int>(LongitudeDfts::workspace_doubles(bw)))
    {
    }

    void analyse()
    {
        for (int b = 0; b < dfts.blocks(); ++b)
            dfts.analyse_block(b, {samples.form, samples.re.data(), samples.im.data()}, fourier,
                               workspace.data());
    }

    void synthesize()
    {
        for (int b = 0; b < dfts.blocks(); ++b)
            dfts.synthesize_block(b, fourier, {samples.form, samples.re.data(), samples.im.data()},
                                  workspace.data());
    }
};

// The row DFTs alone, FFTW's 1-D plans made as the step makes them: out of
// place between the rows of a sample grid and one spectrum row that stays
// in the cache (no transposes, no Fourier grid at all), or in place on the
// rows of a grid (real rows padded to n + 2 doubles; the DFTs' own memory
// traffic, as a step that needed no transpose would have it).  The inverse
// real DFT destroys its input, so out of place each spectrum row goes to a
// spare row first.
class RowDftsAlone {
public:
    RowDftsAlone(int bw, bool real, bool forward, bool inPlace)
        : n_(2 * bw), real_(real), inPlace_(inPlace),
          samples_(n_ * (inPlace ? spectrum_doubles() : (real ? 1 : 2) * n_)),
          spectra_(inPlace ? 0 : spectrum_doubles()), spare_(spectrum_doubles())
    {
        fill(samples_.data(), samples_.size(), 0.37);
        fill(spectra_.data(), spectra_.size(), 0.23);
        double *s = samples_.data();
        auto *c = reinterpret_cast<fftw_complex *>(inPlace ? s : spectra_.data());
        if (!real)
            plan_ = sphercoef::Plan(fftw_plan_dft_1d(n_, reinterpret_cast<fftw_complex *>(s), c,
                                                     forward ? FFTW_FORWARD : FFTW_BACKWARD,
                                                     FFTW_ESTIMATE));
        else
            plan_ = sphercoef::Plan(forward ? fftw_plan_dft_r2c_1d(n_, s, c, FFTW_ESTIMATE)
                                            : fftw_plan_dft_c2r_1d(n_, c, s, FFTW_ESTIMATE));
    }

    void analyse()
    {
        for (int j = 0; j < n_; ++j) {
            auto *out = reinterpret_cast<fftw_complex *>(spectrum(j));
            if (real_)
                fftw_execute_dft_r2c(plan_.get(), sample_row(j), out);
            else
                fftw_execute_dft(plan_.get(), reinterpret_cast<fftw_complex *>(sample_row(j)), out);
        }
    }

    void synthesize()
    {
        for (int j = 0; j < n_; ++j) {
            if (real_) {
                double *in = spectrum(j);
                if (!inPlace_) {
                    std::copy_n(in, spectrum_doubles(), spare_.data());
                    in = spare_.data();
                }
                fftw_execute_dft_c2r(plan_.get(), reinterpret_cast<fftw_complex *>(in),
                                     sample_row(j));
            } else {
                fftw_execute_dft(plan_.get(), reinterpret_cast<fftw_complex *>(spectrum(j)),
                                 reinterpret_cast<fftw_complex *>(sample_row(j)));
            }
        }
    }

private:
    int spectrum_doubles() const { return real_ ? n_ + 2 : 2 * n_; }
    double *spectrum(int j) { return inPlace_ ? sample_row(j) : spectra_.data(); }
    double *sample_row(int j)
    {
        return samples_.data() + j * (inPlace_ ? spectrum_doubles() : (real_ ? 1 : 2) * n_);
    }

    int n_;
    bool real_;
    bool inPlace_;
    Buffer samples_, spectra_, spare_;
    sphercoef::Plan plan_;
};

// The Legendre step's pieces for every order, complex samples: the
// cosine-transform pairs and, where the tables fit, the fused kernels.
class OrderPhases {
public:
    OrderPhases(int bw, const LongitudeDfts &dfts, double *fourier,
                const sphercoef::detail::EngineTables *tables)
        : bw_(bw), fourier_(fourier), tables_(tables), cosines_(bw, dfts), weights_(4 * bw),
          coefRe_(bw * bw), coefIm_(bw * bw), split_(4 * sphercoef::detail::even(bw) + 8),
          workspace_(8 * bw)
    {
        fill(weights_.data(), weights_.size(), 0.05);
        fill(coefRe_.data(), coefRe_.size(), 0.13);
        fill(coefIm_.data(), coefIm_.size(), 0.17);
    }

    bool has_tables() const { return tables_ != nullptr; }

    void cosine_analyses()
    {
        for (int m = 0; m < bw_; ++m) {
            const OrderVectors<double> order = vectors(m);
            for (int v = 0; v < order.count; v += 2) {
                double *const even[2] = {even_part(v), even_part(v + 1)};
                double *const odd[2] = {odd_part(v), odd_part(v + 1)};
                cosines_.analyse_pair(order.row + v, weights_.data(), order.sign + v, even, odd,
                                      workspace_.data());
            }
        }
    }

    void cosine_syntheses()
    {
        for (int m = 0; m < bw_; ++m) {
            const OrderVectors<double> order = vectors(m);
            for (int v = 0; v < order.count; v += 2) {
                const double *const even[2] = {even_part(v), even_part(v + 1)};
                const double *const odd[2] = {odd_part(v), odd_part(v + 1)};
                cosines_.synthesize_pair(even, odd, bw_ - m % 2, order.row + v, workspace_.data());
            }
        }
    }

    void dots()
    {
        for (int m = 0; m < bw_; ++m) {
            const OrderVectors<double> order = vectors(m);
            kernels::DotsJob job{};
            job.bw = bw_;
            job.m = m;
            job.transposed = false;
            job.table = tables_->table(m);
            job.nvec = order.count;
            for (int v = 0; v < order.count; ++v) {
                job.even[v] = even_part(v);
                job.odd[v] = odd_part(v);
                job.out[v] = order.block[v];
            }
            kernels::fused_dots(job);
        }
    }

    void axpys()
    {
        for (int m = 0; m < bw_; ++m) {
            const OrderVectors<double> order = vectors(m);
            kernels::AxpysJob job{};
            job.bw = bw_;
            job.m = m;
            job.table = tables_->table(m);
            job.nvec = order.count;
            for (int v = 0; v < order.count; ++v) {
                job.in[v] = order.block[v];
                job.even[v] = even_part(v);
                job.odd[v] = odd_part(v);
            }
            kernels::fused_axpys(job);
        }
    }

private:
    OrderVectors<double> vectors(int m)
    {
        return {bw_, m, true, 1, &fourier_, coefRe_.data(), coefIm_.data()};
    }

    // The even and odd entries of parity-split vector v (bw values).
    double *even_part(int v) { return split_.data() + v * sphercoef::detail::even(bw_); }
    double *odd_part(int v) { return even_part(v) + (bw_ + 1) / 2; }

    int bw_;
    double *fourier_;
    const sphercoef::detail::EngineTables *tables_;
    sphercoef::detail::PairCosineTransforms cosines_;
    Buffer weights_, coefRe_, coefIm_, split_, workspace_;
};

// The whole one-thread transform of complex (split) samples, table step.
struct WholeTransforms {
    int bw;
    sphercoef::ForwardTransform forward;
    sphercoef::InverseTransform inverse;
    Buffer gridRe, gridIm, coefRe, coefIm;

    explicit WholeTransforms(int bandwidth)
        : bw(bandwidth), forward(bw, bw, 1), inverse(bw, bw, 1), gridRe(4 * bw * bw),
          gridIm(4 * bw * bw), coefRe(bw * bw), coefIm(bw * bw)
    {
        fill(gridRe.data(), gridRe.size(), 0.37);
        fill(gridIm.data(), gridIm.size(), 0.11);
    }

    void analyse()
    {
        forward.transform(std::span<const double>(gridRe.data(), gridRe.size()),
                          std::span<const double>(gridIm.data(), gridIm.size()),
                          std::span<double>(coefRe.data(), coefRe.size()),
                          std::span<double>(coefIm.data(), coefIm.size()));
    }

    void synthesize()
    {
        inverse.transform(std::span<const double>(coefRe.data(), coefRe.size()),
                          std::span<const double>(coefIm.data(), coefIm.size()),
                          std::span<double>(gridRe.data(), gridRe.size()),
                          std::span<double>(gridIm.data(), gridIm.size()));
    }

    // The known function's samples (forward) or coefficients (inverse) as
    // the input of one direction.
    void load(const KnownFunction &known, bool forward)
    {
        if (forward) {
            std::copy(known.gridRe.begin(), known.gridRe.end(), gridRe.data());
            std::copy(known.gridIm.begin(), known.gridIm.end(), gridIm.data());
        } else {
            std::copy(known.coefRe.begin(), known.coefRe.end(), coefRe.data());
            std::copy(known.coefIm.begin(), known.coefIm.end(), coefIm.data());
        }
    }

    // The error of the output of one direction against the known function.
    double error(const KnownFunction &known, bool forward) const
    {
        const auto vector = [](const Buffer &b) {
            return std::vector<double>(b.data(), b.data() + b.size());
        };
        if (forward)
            return coefficient_error(known, kit_layout(vector(coefRe), vector(coefIm), bw));
        return grid_error(known, vector(gridRe), vector(gridIm));
    }
};

// Candidates timed in rounds, each run once a round, unless `warm` after the
// caches were filled with other data (64 MB read and written: more than the
// last-level cache); medians over the rounds.
class ColdRace {
public:
    explicit ColdRace(bool warm) : other_(warm ? 0 : 8 << 20)
    {
        fill(other_.data(), other_.size(), 0.5);
    }

    void add(std::function<void()> run)
    {
        runs_.push_back(std::move(run));
        times_.emplace_back();
    }

    int size() const { return static_cast<int>(runs_.size()); }
    int rounds() const { return times_.empty() ? 0 : static_cast<int>(times_[0].size()); }
    double median_ms(int i) const { return i < size() ? bench::median(times_[i]) : -1; }

    // Rounds until about `budget` ms are timed, at least 5 and at most 101.
    void run(double budget)
    {
        for (int round = 0; round < 101; ++round) {
            double spent = 0;
            for (int i = 0; i < size(); ++i) {
                evict();
                times_[i].push_back(bench::time_ms(runs_[i]));
                spent += times_[i].back();
            }
            if (round + 1 >= 5 && spent * (round + 1) > budget) break;
        }
    }

private:
    void evict()
    {
        double *p = other_.data();
        for (std::int64_t i = 0; i < other_.size(); ++i) p[i] = p[i] * 0.5 + 0.25;
    }

    std::vector<std::function<void()>> runs_;
    std::vector<std::vector<double>> times_;
    Buffer other_;
};

double table_budget_bytes()
{
    const char *gb = std::getenv("SPHERCOEF_BENCH_TABLE_GB");
    return (gb != nullptr ? std::atof(gb) : 4.0) * 1e9;
}

std::string cell(double ms) { return ms < 0 ? "-" : std::to_string(ms).substr(0, 7); }

// The tables of bw (where they fit) and the whole transforms that hold them.
struct TableHolders {
    std::unique_ptr<WholeTransforms> whole;
    std::unique_ptr<sphercoef::detail::ThreadPool> pool;
    std::shared_ptr<const sphercoef::detail::EngineTables> tables;

    // No tables for bw 0.
    explicit TableHolders(int bw)
    {
        if (bw == 0 || static_cast<double>(sphercoef::detail::table_set_bytes(bw, bw)) >
                           table_budget_bytes())
            return;
        whole = std::make_unique<WholeTransforms>(bw);
        pool = std::make_unique<sphercoef::detail::ThreadPool>(1, "bench_phases");
        tables = sphercoef::detail::shared_tables(bw, bw, *pool);
    }
};

// The command line's choices.
struct RunOptions {
    double budgetMs = 3000;
    bool stepsOnly = false;  // --longitude
    bool warm = false;
};

// One row of the table of one direction at bw: every phase raced against
// the others.
void run_direction(int bw, bool forward, TableHolders &held, const RunOptions &options)
{
    const int n = 2 * bw;
    const LongitudeDfts dfts(bw, forward);
    RawArray fourier(2 * std::int64_t{n} * n);
    fill(fourier.data.get(), 2 * std::int64_t{n} * n, 0.29);
    std::vector<std::unique_ptr<LongitudeStep>> steps;
    for (SampleForm form : kForms)
        steps.push_back(std::make_unique<LongitudeStep>(dfts, form, bw, fourier.data.get()));
    RowDftsAlone realInPlace(bw, true, forward, true), complexInPlace(bw, false, forward, true);
    RowDftsAlone realInCache(bw, true, forward, false), complexInCache(bw, false, forward, false);
    OrderPhases orders(bw, dfts, fourier.data.get(), held.tables.get());

    ColdRace race(options.warm);
    for (auto &step : steps)
        race.add([&s = *step, forward] { forward ? s.analyse() : s.synthesize(); });
    for (RowDftsAlone *d : {&realInCache, &complexInCache, &realInPlace, &complexInPlace})
        race.add([d, forward] { forward ? d->analyse() : d->synthesize(); });
    if (!options.stepsOnly)
        race.add([&] { forward ? orders.cosine_analyses() : orders.cosine_syntheses(); });
    const bool whole = held.whole && !options.stepsOnly;
    if (whole) {
        race.add([&] { forward ? orders.dots() : orders.axpys(); });
        WholeTransforms &w = *held.whole;
        w.load(known_function(bw), forward);
        race.add([&w, forward] { forward ? w.analyse() : w.synthesize(); });
    }
    race.run(options.budgetMs);
    const char *checked =
        whole ? verdict(held.whole->error(known_function(bw), forward), bw) : "-";

    auto ms = [&](int i) { return race.median_ms(i); };
    const double dftsReal = ms(3), dftsComplex = ms(4);
    std::printf("%-8s %5d | %8s %8s %8s | %8s %8s | %8s %8s | %6.2f %6.2f %6.2f | %8s %8s %8s"
                " | %d | %s\n",
                forward ? "forward" : "inverse", bw, cell(ms(0)).c_str(), cell(ms(1)).c_str(),
                cell(ms(2)).c_str(), cell(dftsReal).c_str(), cell(dftsComplex).c_str(),
                cell(ms(5)).c_str(), cell(ms(6)).c_str(), ms(0) / dftsReal,
                ms(1) / dftsComplex, ms(2) / dftsComplex, cell(ms(7)).c_str(),
                cell(ms(8)).c_str(), cell(ms(9)).c_str(),
                race.rounds(), checked);
    std::fflush(stdout);
}

void print_load()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

}  // namespace

int run_phases(Arguments &args)
{
    RunOptions options;
    options.stepsOnly = args.flag("--longitude");
    options.warm = args.flag("--warm");
    options.budgetMs = args.real("--budget-ms", options.budgetMs);
    const std::vector<int> bws = args.bandwidths({64, 128, 256, 512, 1024, 2048});
    args.expect_no_more();
    print_load();
    std::printf("one thread, ms, medians from %s caches (ratio: step / DFTs alone of its kind)\n",
                options.warm ? "warm" : "cold");
    std::printf("%-8s %5s | %8s %8s %8s | %8s %8s | %8s %8s | %6s %6s %6s | %8s %8s %8s"
                " | rounds | verdict\n",
                "", "bw", "step re", "step spl", "step int", "DFTs re", "DFTs cx", "place re",
                "place cx", "re", "spl", "int", "cosines", "dots/axp", "whole");
    for (int bw : bws) {
        TableHolders held(options.stepsOnly ? 0 : bw);
        for (bool forward : {true, false}) run_direction(bw, forward, held, options);
    }
    print_load();
    return 0;
}

}  // namespace bench
