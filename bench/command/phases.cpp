// bench_command --phases: the sphercoef command end to end, and split into
// its phases: reading the sample file, generating the tables, the forward
// transform, writing the coefficient file.  Reading is also timed with one
// fscanf("%lf") per number, the simple path the bulk reader replaces, and
// with the block reader on 1 to 15 threads.  Wall time; bw = 64, 256, 512
// by default (1024: about 3 GB, and 7 s a table set).  The sample file
// holds the known function of bw ("%.17g %.17g", which reads back to the
// bit); the checks: the samples read against it, the transform's (and, for
// the tables, the transform on the tables just made) and the command's
// coefficients against the known ones, each written file against the
// coefficients written.
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "FST_semi_memo.h"
#include "command/sample_text.hpp"
#include "cospmls.h"
#include "known_function.hpp"
#include "google_benchmark.hpp"
#include "makeweights.h"
#include "modes.hpp"

namespace fs = std::filesystem;

namespace bench {
namespace {

// A directory for the benchmark's files, removed at exit.
const fs::path &work_dir()
{
    struct Dir {
        fs::path path = fs::temp_directory_path() / ("sphercoef-bench-" + std::to_string(getpid()));
        Dir() { fs::create_directories(path); }
        ~Dir() { fs::remove_all(path); }
    };
    static const Dir dir;
    return dir.path;
}

// Everything one run of bw needs, made once: the sample file (the known
// function's samples printed as "%.17g %.17g"), the arrays, the tables and
// both plans.
struct Run {
    int bw;
    fs::path samples, output;
    std::vector<double> gridRe, gridIm, coefRe, coefIm, weights, tableBlock, scratch;
    double **table = nullptr;
    fftw_plan dctIIPlan = nullptr, fwdGridPlan = nullptr;

    explicit Run(int b)
        : bw(b), samples(work_dir() / ("samples" + std::to_string(b) + ".txt")),
          output(work_dir() / "coefficients.txt"), gridRe(4 * b * b), gridIm(4 * b * b),
          coefRe(b * b), coefIm(b * b), weights(4 * b),
          tableBlock(Reduced_SpharmonicTableSize(b, b)), scratch(8 * b * b + 7 * b)
    {
        std::FILE *f = std::fopen(samples.c_str(), "w");
        const KnownFunction &known = known_function(b);
        for (int i = 0; i < 4 * b * b; ++i)
            std::fprintf(f, "%.17g %.17g\n", known.gridRe[i], known.gridIm[i]);
        std::fclose(f);
        table = SemiNaive_Naive_Pml_Table(b, b, tableBlock.data(), scratch.data());
        dctIIPlan = fftw_plan_r2r_1d(2 * b, weights.data(), gridRe.data(), FFTW_REDFT10,
                                     FFTW_ESTIMATE | FFTW_UNALIGNED);
        fwdGridPlan = fwdGridPlan_create(b, gridRe.data(), gridIm.data(), scratch.data(),
                                         scratch.data() + 4 * b * b, 0);
        makeweights(b, weights.data());
        read();
    }
    ~Run()
    {
        fftw_destroy_plan(fwdGridPlan);
        fftw_destroy_plan(dctIIPlan);
        std::free(table);
    }

    // Reads the samples one chunk at a time, or in blocks on `threads` threads.
    void read(int threads = 0)
    {
        std::FILE *in = std::fopen(samples.c_str(), "r");
        const sphercoef::text::ByteSource source = sphercoef::text::descriptor_source(fileno(in));
        if (threads == 0)
            sphercoef::text::read_samples(source, gridRe.data(), gridIm.data(), 4 * bw * bw);
        else
            sphercoef::text::read_samples_in_blocks(source, gridRe.data(), gridIm.data(),
                                                    4 * bw * bw, threads);
        std::fclose(in);
    }

    void transform()
    {
        FST_semi_memo(gridRe.data(), gridIm.data(), coefRe.data(), coefIm.data(), bw, table,
                      scratch.data(), 0, bw, &dctIIPlan, &fwdGridPlan, weights.data());
    }

    void write(sphercoef::text::Order order)
    {
        std::FILE *out = std::fopen(output.c_str(), "w");
        sphercoef::text::write_coefficients(out, coefRe.data(), coefIm.data(), bw, order);
        std::fclose(out);
    }

    // The error of the samples read against the known ones.
    double read_error() const { return grid_error(known_function(bw), gridRe, gridIm); }

    // The error of the coefficients against the known ones.
    double transform_error() const
    {
        return coefficient_error(known_function(bw), kit_layout(coefRe, coefIm, bw));
    }
};

// The slots of the coefficient file's lines in `order`: every slot (array
// order), or l = 0..bw-1, m = 0..l (degree order).
std::vector<int> file_slots(int bw, sphercoef::text::Order order)
{
    std::vector<int> slots;
    if (order == sphercoef::text::Order::array)
        for (int i = 0; i < bw * bw; ++i) slots.push_back(i);
    else
        for (int l = 0; l < bw; ++l)
            for (int m = 0; m <= l; ++m) slots.push_back(kordindex(m, l, bw));
    return slots;
}

// The largest error of the coefficient file at `path` (two numbers a
// coefficient, in `order`) against re + i im (bw^2 each, kit's layout), over
// the largest of those; infinity when it holds too few numbers or too many.
double file_error(const fs::path &path, const std::vector<double> &re,
                  const std::vector<double> &im, int bw, sphercoef::text::Order order)
{
    std::FILE *in = std::fopen(path.c_str(), "r");
    if (in == nullptr) return INFINITY;
    double error = 0, largest = 0, x = 0, y = 0;
    for (int slot : file_slots(bw, order)) {
        if (std::fscanf(in, "%lf %lf", &x, &y) != 2) error = INFINITY;
        error = std::max(error, std::abs(Complex(x, y) - Complex(re[slot], im[slot])));
        largest = std::max(largest, std::abs(Complex(re[slot], im[slot])));
    }
    if (std::fscanf(in, "%lf", &x) == 1) error = INFINITY;
    std::fclose(in);
    return error / largest;
}

Run &run_of(int bw)
{
    static std::map<int, std::unique_ptr<Run>> runs;
    auto &run = runs[bw];
    if (!run) run = std::make_unique<Run>(bw);
    return *run;
}

void numbers_processed(benchmark::State &state, std::int64_t numbers)
{
    state.SetItemsProcessed(state.iterations() * numbers);
}

void BM_ReadSamples(benchmark::State &state)
{
    Run &run = run_of(static_cast<int>(state.range(0)));
    for (auto _ : state) run.read();
    numbers_processed(state, 8LL * run.bw * run.bw);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(run.samples)));
    label_verdict(state, run.read_error(), run.bw);
}

// The block reader on state.range(1) threads.
void BM_ReadSamplesInBlocks(benchmark::State &state)
{
    Run &run = run_of(static_cast<int>(state.range(0)));
    for (auto _ : state) run.read(static_cast<int>(state.range(1)));
    numbers_processed(state, 8LL * run.bw * run.bw);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(run.samples)));
    label_verdict(state, run.read_error(), run.bw);
}

void BM_ReadSamplesFscanf(benchmark::State &state)
{
    Run &run = run_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::FILE *in = std::fopen(run.samples.c_str(), "r");
        for (int i = 0; i < 4 * run.bw * run.bw; ++i)
            if (std::fscanf(in, "%lf %lf", &run.gridRe[i], &run.gridIm[i]) != 2) state.SkipWithError("fscanf");
        std::fclose(in);
    }
    numbers_processed(state, 8LL * run.bw * run.bw);
    label_verdict(state, run.read_error(), run.bw);
}

void BM_Tables(benchmark::State &state)
{
    Run &run = run_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double **table = SemiNaive_Naive_Pml_Table(run.bw, run.bw, run.tableBlock.data(),
                                                   run.scratch.data());
        benchmark::DoNotOptimize(table);
        std::free(table);
    }
    numbers_processed(state, static_cast<std::int64_t>(run.tableBlock.size()));
    // The run's table points into the block just rewritten.
    run.transform();
    label_verdict(state, run.transform_error(), run.bw);
}

void BM_Transform(benchmark::State &state)
{
    Run &run = run_of(static_cast<int>(state.range(0)));
    for (auto _ : state) run.transform();
    numbers_processed(state, 4LL * run.bw * run.bw);
    label_verdict(state, run.transform_error(), run.bw);
}

void BM_WriteDegreeOrder(benchmark::State &state)
{
    Run &run = run_of(static_cast<int>(state.range(0)));
    for (auto _ : state) run.write(sphercoef::text::Order::degree);
    numbers_processed(state, std::int64_t{run.bw} * (run.bw + 1));
    const auto order = sphercoef::text::Order::degree;
    label_verdict(state, file_error(run.output, run.coefRe, run.coefIm, run.bw, order), run.bw);
}

void BM_WriteArrayOrder(benchmark::State &state)
{
    Run &run = run_of(static_cast<int>(state.range(0)));
    for (auto _ : state) run.write(sphercoef::text::Order::array);
    numbers_processed(state, 2LL * run.bw * run.bw);
    const auto order = sphercoef::text::Order::array;
    label_verdict(state, file_error(run.output, run.coefRe, run.coefIm, run.bw, order), run.bw);
}

// The real command, start to exit, standard output discarded.
void BM_Command(benchmark::State &state)
{
    Run &run = run_of(static_cast<int>(state.range(0)));
    const std::string bw = std::to_string(run.bw);
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl(SPHERCOEF_COMMAND, "sphercoef", run.samples.c_str(), run.output.c_str(),
                  bw.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("sphercoef failed");
    }
    const KnownFunction &known = known_function(run.bw);
    const auto order = sphercoef::text::Order::degree;
    label_verdict(state, file_error(run.output, known.coefRe, known.coefIm, run.bw, order), run.bw);
}

}  // namespace

void add_phases(const Bandwidths &bws)
{
    const std::vector<int> all = bws.value_or(std::vector<int>{64, 256, 512});
    using Function = void (*)(benchmark::State &);
    const auto each_bw = [&all](const char *name, Function function) {
        benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(name, function);
        for (int bw : all) b->Arg(bw);
        b->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    each_bw("BM_ReadSamples", BM_ReadSamples);
    benchmark::internal::Benchmark *blocks =
        benchmark::RegisterBenchmark("BM_ReadSamplesInBlocks", BM_ReadSamplesInBlocks);
    blocks->ArgNames({"bw", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int bw : all)
        for (int threads : {1, 2, 8, 15}) blocks->Args({bw, threads});
    each_bw("BM_ReadSamplesFscanf", BM_ReadSamplesFscanf);
    each_bw("BM_Tables", BM_Tables);
    each_bw("BM_Transform", BM_Transform);
    each_bw("BM_WriteDegreeOrder", BM_WriteDegreeOrder);
    each_bw("BM_WriteArrayOrder", BM_WriteArrayOrder);
    each_bw("BM_Command", BM_Command);
}

}  // namespace bench
