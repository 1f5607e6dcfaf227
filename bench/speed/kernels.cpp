// bench_speed --kernels: the kernels behind the fused transforms and the
// engine: table generation
// by the recurrence in the cosine index, the fused dot products of one
// field's four vectors as they run and in passes of several rows (beside a
// plain streaming read of the same table bytes) and the fused axpys of the
// synthesis over the forward form on each instruction set, the fixed grid
// DFTs, the engine's longitude step beside the row DFTs
// alone (bw 64 ... 1024), and the kit's transforms by the per-order path
// they had before the fused kernels (--tables and --kit measure
// CosPmlTableGen's table set and the transforms as they are), at bw 16 ...
// 512 by default (1024: a forward and a transposed table set take 2.9 GB).  Bytes processed are the
// bytes of the cosine-series tables written or read, so the rates show how
// far from the memory limit each figure is.  The kernels' rates from memory
// and from cache, for the vectors of one, two, four and eight fields (4, 8,
// 16, 32), stand
// beside a plain read of the same bytes at bw 256, 512 by default:
// StreamingReadFrom*, DotsFrom*, AxpysFrom*; the longitude step at 64 ...
// 1024.  The engine's analysis on the fly of single orders for the vectors
// of one, two and eight fields, from cache, counts its products
// (RingAnalysis, at bw 256 and 1024 by default: a core's multiply-adds of
// 512-bit vectors at 4 GHz would make 64 G/s).  With --bw, every benchmark at those bandwidths.  Checks: the
// recurrence's tables against the kit's, each instruction set's kernels
// against the generic ones on the same vectors, the streaming sums against
// a sum in long double, the reference transforms against the known
// function, RingAnalysis on each instruction set against the generic one;
// the DFTs (FFTW's own) are not checked.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "FST_semi_memo_reference.hpp"
#include "cospmls.h"
#include "engine/legendre_on_the_fly.hpp"
#include "engine/longitude_dfts.hpp"
#include "support/raw_array.hpp"
#include "kernels/cos_tables.hpp"
#include "kernels/fused_dots.hpp"
#include "kernels/ring_sums.hpp"
#include "kit_setup.hpp"
#include "known_function.hpp"
#include "google_benchmark.hpp"
#include "modes.hpp"

namespace bench {
namespace {

namespace kernels = sphercoef::kernels;

using bench::KitSetup;

// The setup of bw, kept until another bandwidth is asked for (one
// bandwidth's tables in memory at a time).
KitSetup &setup(int bw)
{
    static std::unique_ptr<KitSetup> current;
    if (!current || current->bw != bw) {
        current.reset();
        current = std::make_unique<KitSetup>(bw);
        KitSetup &s = *current;
        const KnownFunction &known = known_function(bw);
        s.gridRe = known.gridRe;
        s.gridIm = known.gridIm;
        s.coefRe = known.coefRe;
        s.coefIm = known.coefIm;
    }
    return *current;
}

// Largest |a[i] - b[i]| over the largest |b[i]|, i < n.
double array_error(const double *a, const double *b, std::size_t n)
{
    return relative_error(static_cast<long>(n), [&](long i) { return a[i]; },
                          [&](long i) { return b[i]; });
}

// Values in [-1, 1] for the kernels' vectors: v[0..n).
void fill_values(double *v, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(0.37 * static_cast<double>(i) + 0.1);
}

// The error of out[0..n) after `run()` on instruction set `isa` (of the
// kernels that `select` chooses) against out[0..n) after the same run on
// the generic one, over the largest generic value.
template <class Run>
double error_against_generic(kernels::Isa isa, const double *out, std::size_t n, Run run,
                             kernels::Isa (*select)(kernels::Isa) = kernels::select_isa)
{
    const kernels::Isa previous = select(kernels::Isa::generic);
    run();
    const std::vector<double> generic(out, out + n);
    select(isa);
    run();
    select(previous);
    return array_error(out, generic.data(), n);
}


// Whether this CPU runs `isa`; the benchmark is skipped where it does not.
bool runs_here(benchmark::State &state, kernels::Isa isa)
{
    if (kernels::isa_supported(isa)) return true;
    state.SkipWithError("instruction set not supported here");
    return false;
}

void set_table_rate(benchmark::State &state, double bytesPerIteration)
{
    state.SetBytesProcessed(static_cast<int64_t>(bytesPerIteration) * state.iterations());
}

// Pointers to the tables of every order inside one block.
std::vector<double *> order_pointers(int bw, std::vector<double> &block)
{
    std::vector<double *> p(bw);
    double *t = block.data();
    for (int m = 0; m < bw; ++m) {
        p[m] = t;
        t += TableSize(m, bw);
    }
    return p;
}

// The cosine-series table set by the recurrence in the cosine index, exact
// constants.
void BM_TablesRecurrence(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    std::vector<double> block(Reduced_SpharmonicTableSize(bw, bw));
    const std::vector<double *> tables = order_pointers(bw, block);
    for (auto _ : state)
        kernels::cos_tables_by_recurrence(bw, 0, bw, kernels::kExactTableConstants,
                                          tables.data());
    benchmark::DoNotOptimize(block.data());
    set_table_rate(state, 8.0 * static_cast<double>(block.size()));
    label_verdict(state, array_error(block.data(), setup(bw).forwardBlock.data(), block.size()),
                  bw);
}

// Runs `sweep(s)` (one pass over every order of the table set s, writing
// `out`) as the benchmark's loop on the instruction set of range 1 (0
// generic, 1 AVX2, 2 AVX-512), at the table rate of the forward set; checks
// `out` against the generic sweep's.
template <class Sweep>
void time_sweeps_on_isa(benchmark::State &state, const std::vector<double> &out, Sweep sweep)
{
    const int bw = static_cast<int>(state.range(0));
    const auto isa = static_cast<kernels::Isa>(state.range(1));
    if (!runs_here(state, isa)) return;
    const kernels::Isa previous = kernels::select_isa(isa);
    KitSetup &s = setup(bw);
    for (auto _ : state) sweep(s);
    kernels::select_isa(previous);
    set_table_rate(state, s.table_bytes());
    label_verdict(state, error_against_generic(isa, out.data(), out.size(), [&] { sweep(s); }), bw,
                  kernels::isa_name(isa));
}

// The fused dot products of every order, forward or transposed, four vectors
// per order as the kit's transforms of complex samples call them: as
// fused_dots runs them (one table row at a time), or in the passes of
// several rows that it runs for more vectors.
void BM_FusedDots(benchmark::State &state, bool transposed, bool passes)
{
    const int bw = static_cast<int>(state.range(0));
    const auto dots = passes ? kernels::fused_dots_in_passes : kernels::fused_dots;
    std::vector<double> split(8 * bw), out(4 * bw);
    fill_values(split.data(), split.size());
    time_sweeps_on_isa(state, out, [&](KitSetup &s) {
        double **tables = transposed ? s.transposed.get() : s.forward.get();
        for (int m = 0; m < bw; ++m) {
            kernels::DotsJob job{bw, m, transposed, tables[m], 4, {}, {}, {}};
            for (int v = 0; v < 4; ++v) {
                job.even[v] = split.data() + 2 * v * bw;
                job.odd[v] = split.data() + (2 * v + 1) * bw;
                job.out[v] = out.data() + v * bw;
            }
            dots(job);
        }
        benchmark::DoNotOptimize(out.data());
    });
}

// The synthesis over the forward form of every order, four vectors per
// order: what the engine's inverse runs in place of the transposed form's
// dots.
void BM_FusedAxpys(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    // Each vector's outputs, padded so that the four do not share cache sets.
    const int stride = bw + 24;
    std::vector<double> in(4 * bw), out(4 * stride);
    fill_values(in.data(), in.size());
    time_sweeps_on_isa(state, out, [&](KitSetup &s) {
        for (int m = 0; m < bw; ++m) {
            kernels::AxpysJob job{bw, m, s.forward.get()[m], 4, {}, {}, {}};
            for (int v = 0; v < 4; ++v) {
                job.in[v] = in.data() + v * bw;
                job.even[v] = out.data() + v * stride;
                job.odd[v] = job.even[v] + (bw + 1) / 2;
            }
            kernels::fused_axpys(job);
        }
        benchmark::DoNotOptimize(out.data());
    });
}

// The sum of p[0..n), eight independent sums, so that only the memory (or
// the cache holding p) limits the rate.
double streamed_sum(const double *p, std::size_t n)
{
    const std::size_t whole = n / 8 * 8;
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
    for (std::size_t i = 0; i < whole; i += 8) {
        s0 += p[i];
        s1 += p[i + 1];
        s2 += p[i + 2];
        s3 += p[i + 3];
        s4 += p[i + 4];
        s5 += p[i + 5];
        s6 += p[i + 6];
        s7 += p[i + 7];
    }
    for (std::size_t i = whole; i < n; ++i) s0 += p[i];
    return ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7));
}

// Whether streamed_sum(p, n) is within the rounding of eight sums of n/8
// terms, (n/8 + 1) eps of the sum of |p[i]|, of a sum in long double.
bool streamed_sum_holds(const double *p, std::size_t n)
{
    long double exact = 0, magnitude = 0;
    for (std::size_t i = 0; i < n; ++i) {
        exact += p[i];
        magnitude += std::abs(p[i]);
    }
    return std::abs(streamed_sum(p, n) - exact) <= (n / 8 + 1) * DBL_EPSILON * magnitude;
}

// A plain read of the forward table set, the bytes the fused dots stream;
// the fused dots' rate beside it shows how far from that limit they run.
void BM_StreamingRead(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    const std::vector<double> &block = setup(bw).forwardBlock;
    for (auto _ : state) benchmark::DoNotOptimize(streamed_sum(block.data(), block.size()));
    set_table_rate(state, 8.0 * static_cast<double>(block.size()));
    label_verdict(state, streamed_sum_holds(block.data(), block.size()));
}

// Forward table sets of one bandwidth for the kernels' rates, copied until
// the copies fill 256 MiB (several times the last-level cache, so that a
// sweep over all of them reads every table byte from memory), and the
// vectors of up to kMostVectors.  The cache runs
// repeat one order whose table (about 130 KiB) stays in L2: order
// bw - min(bw, 256).
constexpr int kMostVectors = 32;  // eight complex fields' vectors

struct StreamedTables {
    int bw;
    int stride;  // doubles per vector, padded so that vectors do not share cache sets
    std::vector<double> block;
    std::vector<std::vector<double *>> tables;  // per copy, per order
    // On cache lines, as the engine's are: the kernels' loads of a vector
    // that straddle two lines cost them about a third of their rate.
    sphercoef::detail::RawArray vectors, out;

    explicit StreamedTables(int bandwidth)
        : bw(bandwidth), stride(bw + 24), vectors(kMostVectors * stride), out(kMostVectors * stride)
    {
        fill_values(vectors.data.get(), kMostVectors * stride);
        std::fill_n(out.data.get(), kMostVectors * stride, 0.0);
        const std::size_t set = Reduced_SpharmonicTableSize(bw, bw);
        const std::size_t wanted = std::size_t{256} << 20;
        const std::size_t copies = std::max<std::size_t>(1, (wanted / 8 + set - 1) / set);
        block.resize(copies * set);
        for (std::size_t c = 0; c < copies; ++c) {
            std::vector<double *> orders(bw);
            double *t = block.data() + c * set;
            for (int m = 0; m < bw; ++m) {
                orders[m] = t;
                t += TableSize(m, bw);
            }
            kernels::cos_tables_by_recurrence(bw, 0, bw, kernels::kExactTableConstants,
                                              orders.data());
            tables.push_back(std::move(orders));
        }
    }

    int cached_order() const { return bw - std::min(bw, 256); }
    std::size_t cached_doubles() const { return TableSize(cached_order(), bw); }
};

// The StreamedTables of bw, kept until another bandwidth is asked for.
StreamedTables &streamed_tables(int bw)
{
    static std::unique_ptr<StreamedTables> current;
    if (!current || current->bw != bw) {
        current.reset();
        current = std::make_unique<StreamedTables>(bw);
    }
    return *current;
}

// The fused dots (forward form) of order m for nvec vectors, in calls of
// up to kMaxBatchVectors vectors.
void dots_of_order(StreamedTables &s, int m, const double *table, int nvec)
{
    for (int v0 = 0; v0 < nvec; v0 += kernels::kMaxBatchVectors) {
        const int n = std::min(nvec - v0, kernels::kMaxBatchVectors);
        kernels::DotsJob job{s.bw, m, false, table, n, {}, {}, {}};
        for (int j = 0; j < n; ++j) {
            job.even[j] = s.vectors.data.get() + (v0 + j) * s.stride;
            job.odd[j] = job.even[j] + (s.bw + 1) / 2;
            job.out[j] = s.out.data.get() + (v0 + j) * s.stride;
        }
        kernels::fused_dots(job);
    }
}

// The fused axpys of order m for nvec vectors, likewise.
void axpys_of_order(StreamedTables &s, int m, const double *table, int nvec)
{
    for (int v0 = 0; v0 < nvec; v0 += kernels::kMaxBatchVectors) {
        const int n = std::min(nvec - v0, kernels::kMaxBatchVectors);
        kernels::AxpysJob job{s.bw, m, table, n, {}, {}, {}};
        for (int j = 0; j < n; ++j) {
            job.in[j] = s.vectors.data.get() + (v0 + j) * s.stride;
            job.even[j] = s.out.data.get() + (v0 + j) * s.stride;
            job.odd[j] = job.even[j] + (s.bw + 1) / 2;
        }
        kernels::fused_axpys(job);
    }
}

using OrderKernel = void (*)(StreamedTables &, int, const double *, int);

// A kernel's rate in table bytes per second on range 0 bw, range 1 nvec
// (vectors of one call set: 4 for one complex field, 32 for eight) and
// range 2 the instruction set: from memory, every order of every copy per
// iteration; from cache, the cached order again and again.
void BM_KernelRate(benchmark::State &state, OrderKernel kernel, bool fromMemory)
{
    const int bw = static_cast<int>(state.range(0));
    const int nvec = static_cast<int>(state.range(1));
    const auto isa = static_cast<kernels::Isa>(state.range(2));
    if (!runs_here(state, isa)) return;
    StreamedTables &s = streamed_tables(bw);
    const kernels::Isa previous = kernels::select_isa(isa);
    const int mc = s.cached_order();
    for (auto _ : state) {
        if (fromMemory) {
            for (const std::vector<double *> &copy : s.tables)
                for (int m = 0; m < bw; ++m) kernel(s, m, copy[m], nvec);
        } else {
            kernel(s, mc, s.tables[0][mc], nvec);
        }
        benchmark::DoNotOptimize(s.out.data.get());
    }
    kernels::select_isa(previous);
    const double doubles = fromMemory ? static_cast<double>(s.block.size())
                                      : static_cast<double>(s.cached_doubles());
    set_table_rate(state, 8.0 * doubles);
    label_verdict(state,
                  error_against_generic(isa, s.out.data.get(), kMostVectors * s.stride,
                                        [&] { kernel(s, mc, s.tables[0][mc], nvec); }),
                  bw, kernels::isa_name(isa));
}

// The plain read of the same bytes as BM_KernelRate's, from memory or cache.
void BM_StreamingReadOf(benchmark::State &state, bool fromMemory)
{
    StreamedTables &s = streamed_tables(static_cast<int>(state.range(0)));
    const double *p = fromMemory ? s.block.data() : s.tables[0][s.cached_order()];
    const std::size_t n = fromMemory ? s.block.size() : s.cached_doubles();
    for (auto _ : state) benchmark::DoNotOptimize(streamed_sum(p, n));
    set_table_rate(state, 8.0 * static_cast<double>(n));
    label_verdict(state, streamed_sum_holds(p, n));
}

// The engine's analysis on the fly of one order (range 1: m) at bw (range
// 0) for nvec vectors (range 2: 4 a complex field, up to 32 for eight) on
// one instruction set (range 3), their rows in the cache: items are the
// products of the sums, a degree times a ring pair times a vector, so that
// the rate stands beside the multiply-adds a core can do.
void BM_RingAnalysis(benchmark::State &state)
{
    const int bw = static_cast<int>(state.range(0));
    const int m = static_cast<int>(state.range(1));
    const int nvec = static_cast<int>(state.range(2));
    const auto isa = static_cast<kernels::Isa>(state.range(3));
    if (!runs_here(state, isa)) return;
    const kernels::Isa previous = kernels::select_ring_sums_isa(isa);
    sphercoef::detail::ThreadPool pool(1);
    const sphercoef::detail::OnTheFlyAnalysis analysis(bw, bw, pool);
    const int n = 2 * bw, fields = nvec / kernels::kMaxVectors;
    std::vector<double> rows(std::size_t(nvec) * n), out(std::size_t(nvec) * bw), weights(2 * n);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = std::sin(0.37 * static_cast<double>(i));
    for (int j = 0; j < 2 * n; ++j) weights[j] = 1.0 / (1 + j);
    std::vector<double> workspace(sphercoef::detail::OnTheFlyAnalysis::workspace_doubles(bw, fields));
    sphercoef::detail::OrderVectors<double> order;
    for (int f = 0; f < fields; ++f) {
        double *const r[4] = {&rows[(4 * f) * n], &rows[(4 * f + 1) * n], &rows[(4 * f + 2) * n],
                              &rows[(4 * f + 3) * n]};
        double *const b[4] = {&out[(4 * f) * bw], &out[(4 * f + 1) * bw], &out[(4 * f + 2) * bw],
                              &out[(4 * f + 3) * bw]};
        order.add_vectors(m, true, r, b);
    }
    for (auto _ : state) analysis.analyse(m, order, weights.data(), workspace.data());
    benchmark::DoNotOptimize(out.data());
    kernels::select_ring_sums_isa(previous);
    state.SetItemsProcessed(static_cast<int64_t>(bw - m) * bw * nvec * state.iterations());
    const auto run = [&] { analysis.analyse(m, order, weights.data(), workspace.data()); };
    label_verdict(state,
                  error_against_generic(isa, out.data(), out.size(), run,
                                        kernels::select_ring_sums_isa),
                  bw, kernels::isa_name(isa));
}

// The kit's transform by the per-order path, forward or inverse, as the
// command calls FST_semi_memo (complex samples, cutoff bw), on the known
// function.
void BM_Reference(benchmark::State &state, bool forward)
{
    KitSetup &s = setup(static_cast<int>(state.range(0)));
    const KnownFunction &known = known_function(s.bw);
    // Each direction's input afresh: the inverse grid DFT writes the samples.
    s.gridRe = known.gridRe;
    s.gridIm = known.gridIm;
    s.coefRe = known.coefRe;
    s.coefIm = known.coefIm;
    for (auto _ : state)
        forward ? s.analyse(sphercoef::detail::FST_semi_memo_reference)
                : s.synthesize(sphercoef::detail::InvFST_semi_memo_reference);
    set_table_rate(state, s.table_bytes());
    label_verdict(state,
                  forward ? coefficient_error(known, kit_layout(s.coefRe, s.coefIm, s.bw))
                          : grid_error(known, s.gridRe, s.gridIm),
                  s.bw);
}

// The fixed grid DFT of FST_semi_memo, or of InvFST_semi_memo, on its own.
void BM_GridDft(benchmark::State &state, bool inverse)
{
    KitSetup &s = setup(static_cast<int>(state.range(0)));
    for (auto _ : state) inverse ? s.inverse_grid_dft() : s.forward_grid_dft();
}

using sphercoef::detail::SampleForm;
using sphercoef::detail::sample_form_name;

// A grid of samples of one form (range 1: 0 real, 1 split, 2 interleaved)
// and the Fourier grid (8 bw^2 doubles), the engine's longitude step between
// them on one thread, block after block.
struct LongitudeGrids {
    int bw, n;
    SampleForm form;
    sphercoef::Buffer re, im;
    sphercoef::detail::RawArray fourier;
    sphercoef::detail::LongitudeDfts dfts;
    std::vector<double> workspace;

    LongitudeGrids(int bandwidth, SampleForm sampleForm, bool forward)
        : bw(bandwidth), n(2 * bandwidth), form(sampleForm),
          re((form == SampleForm::interleaved ? 2 : 1) * n * n),
          im(form == SampleForm::split ? n * n : 0), fourier(2 * std::int64_t{n} * n),
          dfts(bw, forward), workspace(sphercoef::detail::LongitudeDfts::workspace_doubles(bw))
    {
        for (int i = 0; i < re.size(); ++i) re.data()[i] = std::sin(0.37 * i);
        for (int i = 0; i < im.size(); ++i) im.data()[i] = std::cos(0.11 * i);
        std::fill_n(fourier.data.get(), 2 * std::int64_t{n} * n, 0.25);
    }

    void analyse()
    {
        for (int b = 0; b < dfts.blocks(); ++b)
            dfts.analyse_block(b, {form, re.data(), im.data()}, fourier.data.get(),
                               workspace.data());
    }

    void synthesize()
    {
        for (int b = 0; b < dfts.blocks(); ++b)
            dfts.synthesize_block(b, fourier.data.get(), {form, re.data(), im.data()},
                                  workspace.data());
    }
};

// Bytes of samples that a longitude step of the whole grid reads or writes.
double sample_bytes(int bw, SampleForm form)
{
    const double n = 2.0 * bw;
    return (form == SampleForm::real ? 1 : 2) * n * n * sizeof(double);
}

// The longitude step of a whole grid: samples to Fourier grid (forward) or
// back; range 0 bw, range 1 the sample form.
void BM_LongitudeStep(benchmark::State &state, bool forward)
{
    const int bw = static_cast<int>(state.range(0));
    const auto form = static_cast<SampleForm>(state.range(1));
    LongitudeGrids grids(bw, form, forward);
    for (auto _ : state) forward ? grids.analyse() : grids.synthesize();
    benchmark::DoNotOptimize(grids.fourier.data.get());
    benchmark::DoNotOptimize(grids.re.data());
    state.SetBytesProcessed(static_cast<int64_t>(sample_bytes(bw, form)) * state.iterations());
    state.SetLabel(sample_form_name(form));
}

// The DFTs alone that the longitude step does: FFTW's 1-D plan on each row of
// a grid, in place (complex rows of 2bw values; real rows padded to
// 2bw + 2 doubles, r2c forward and c2r backward); range 1 as above, the
// split form timed as the interleaved one.
void BM_RowDftsAlone(benchmark::State &state, bool forward)
{
    const int bw = static_cast<int>(state.range(0));
    const int n = 2 * bw;
    const auto form = static_cast<SampleForm>(state.range(1));
    const bool real = form == SampleForm::real;
    const int rowDoubles = real ? n + 2 : 2 * n;
    sphercoef::Buffer grid(n * rowDoubles);
    for (int i = 0; i < grid.size(); ++i) grid.data()[i] = std::sin(0.37 * i);
    double *row = grid.data();
    auto *complexRow = reinterpret_cast<fftw_complex *>(row);
    const sphercoef::Plan plan(
        real ? (forward ? fftw_plan_dft_r2c_1d(n, row, complexRow, FFTW_ESTIMATE)
                        : fftw_plan_dft_c2r_1d(n, complexRow, row, FFTW_ESTIMATE))
             : fftw_plan_dft_1d(n, complexRow, complexRow, forward ? FFTW_FORWARD : FFTW_BACKWARD,
                                FFTW_ESTIMATE));
    for (auto _ : state)
        for (int j = 0; j < n; ++j) {
            double *r = grid.data() + j * rowDoubles;
            auto *c = reinterpret_cast<fftw_complex *>(r);
            if (!real)
                fftw_execute_dft(plan.get(), c, c);
            else if (forward)
                fftw_execute_dft_r2c(plan.get(), r, c);
            else
                fftw_execute_dft_c2r(plan.get(), c, r);
        }
    benchmark::DoNotOptimize(grid.data());
    state.SetBytesProcessed(static_cast<int64_t>(sample_bytes(bw, form)) * state.iterations());
    state.SetLabel(sample_form_name(form));
}

}  // namespace

void add_kernels(const Bandwidths &bws)
{
    const auto list = [&bws](std::vector<int> fallback) {
        const std::vector<int> all = bws.value_or(std::move(fallback));
        return std::vector<int64_t>(all.begin(), all.end());
    };
    const std::vector<int64_t> bandwidths = list({16, 32, 64, 128, 256, 512});
    const std::vector<int64_t> rateBws = list({256, 512});
    const std::vector<int64_t> longitudeBws = list({64, 128, 256, 512, 1024});
    auto each_bw = [&](benchmark::internal::Benchmark *b) {
        for (int64_t bw : bandwidths) b->Arg(bw);
        b->Unit(benchmark::kMillisecond);
    };
    each_bw(benchmark::RegisterBenchmark("TablesRecurrence", BM_TablesRecurrence));
    for (bool transposed : {false, true})
        for (bool passes : {false, true}) {
            const std::string name = std::string(transposed ? "FusedDotsTransposed" : "FusedDots") +
                                     (passes ? "InPasses" : "");
            auto *b = benchmark::RegisterBenchmark(name.c_str(), BM_FusedDots, transposed, passes);
            for (int64_t bw : bandwidths)
                for (int isa = 0; isa < 3; ++isa) b->Args({bw, isa});
            b->Unit(benchmark::kMillisecond);
        }
    each_bw(benchmark::RegisterBenchmark("StreamingRead", BM_StreamingRead));
    for (bool fromMemory : {true, false}) {
        const char *where = fromMemory ? "FromMemory" : "FromCache";
        auto *read = benchmark::RegisterBenchmark((std::string("StreamingRead") + where).c_str(),
                                                  BM_StreamingReadOf, fromMemory);
        for (int64_t bw : rateBws) read->Arg(bw);
        read->Unit(benchmark::kMillisecond);
        for (auto [name, kernel] : {std::pair<const char *, OrderKernel>{"Dots", dots_of_order},
                                    std::pair<const char *, OrderKernel>{"Axpys", axpys_of_order}}) {
            auto *b = benchmark::RegisterBenchmark((std::string(name) + where).c_str(), BM_KernelRate,
                                                   kernel, fromMemory);
            for (int64_t bw : rateBws)
                for (int64_t nvec : {4, 8, 16, 32})
                    for (int64_t isa : {1, 2}) b->Args({bw, nvec, isa});
            b->Unit(benchmark::kMillisecond);
        }
    }
    auto *axpys = benchmark::RegisterBenchmark("FusedAxpys", BM_FusedAxpys);
    for (int64_t bw : bandwidths)
        for (int isa = 0; isa < 3; ++isa) axpys->Args({bw, isa});
    axpys->Unit(benchmark::kMillisecond);
    each_bw(benchmark::RegisterBenchmark("ForwardGridDft", BM_GridDft, false));
    each_bw(benchmark::RegisterBenchmark("InverseGridDft", BM_GridDft, true));
    for (bool forward : {true, false}) {
        auto *step = benchmark::RegisterBenchmark(
            forward ? "LongitudeStepForward" : "LongitudeStepInverse", BM_LongitudeStep, forward);
        auto *alone = benchmark::RegisterBenchmark(
            forward ? "RowDftsAloneForward" : "RowDftsAloneInverse", BM_RowDftsAlone, forward);
        for (auto *b : {step, alone}) {
            for (int64_t bw : longitudeBws)
                for (SampleForm form :
                     {SampleForm::real, SampleForm::split, SampleForm::interleaved})
                    b->Args({bw, static_cast<int64_t>(form)});
            b->Unit(benchmark::kMillisecond);
        }
    }
    auto *ring = benchmark::RegisterBenchmark("RingAnalysis", BM_RingAnalysis);
    for (int64_t bw : list({256, 1024}))
        for (int64_t m : {bw / 8, bw / 2})
            for (int64_t nvec : {4, 8, 32})
                for (int64_t isa : {1, 2}) ring->Args({bw, m, nvec, isa});
    ring->Unit(benchmark::kMicrosecond);
    each_bw(benchmark::RegisterBenchmark("FST_semi_memo_reference", BM_Reference, true));
    each_bw(benchmark::RegisterBenchmark("InvFST_semi_memo_reference", BM_Reference, false));
}

}  // namespace bench
