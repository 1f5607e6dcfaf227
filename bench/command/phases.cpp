// The sphercoef command end to end, and split into its phases: reading the
// sample file, generating the tables, the forward transform, writing the
// coefficient file.  Reading is also timed with one fscanf("%lf") per number,
// the simple path the bulk reader replaces, and with the block reader on 1 to
// 15 threads.  Wall time; bw = 64, 256, 512,
// and 1024 when SPHERCOEF_BENCH_1024=1 (about 3 GB, and 7 s a table set).
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "FST_semi_memo.h"
#include "cospmls.h"
#include "makeweights.h"
#include "command/sample_text.hpp"

namespace fs = std::filesystem;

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

// Everything one run of bw needs, made once: the sample file (random values
// printed as "%.17g %.17g"), the arrays, the tables and both plans.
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
        std::mt19937_64 gen(b);
        std::uniform_real_distribution<double> unit(-1, 1);
        for (int i = 0; i < 4 * b * b; ++i) std::fprintf(f, "%.17g %.17g\n", unit(gen), unit(gen));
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
};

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
}

// The block reader on state.range(1) threads.
void BM_ReadSamplesInBlocks(benchmark::State &state)
{
    Run &run = run_of(static_cast<int>(state.range(0)));
    for (auto _ : state) run.read(static_cast<int>(state.range(1)));
    numbers_processed(state, 8LL * run.bw * run.bw);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(run.samples)));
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
}

void BM_Transform(benchmark::State &state)
{
    Run &run = run_of(static_cast<int>(state.range(0)));
    for (auto _ : state) run.transform();
    numbers_processed(state, 4LL * run.bw * run.bw);
}

void BM_WriteDegreeOrder(benchmark::State &state)
{
    Run &run = run_of(static_cast<int>(state.range(0)));
    for (auto _ : state) run.write(sphercoef::text::Order::degree);
    numbers_processed(state, std::int64_t{run.bw} * (run.bw + 1));
}

void BM_WriteArrayOrder(benchmark::State &state)
{
    Run &run = run_of(static_cast<int>(state.range(0)));
    for (auto _ : state) run.write(sphercoef::text::Order::array);
    numbers_processed(state, 2LL * run.bw * run.bw);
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
}

std::vector<int> bandwidths()
{
    const char *large = std::getenv("SPHERCOEF_BENCH_1024");
    if (large != nullptr && std::string(large) == "1") return {64, 256, 512, 1024};
    return {64, 256, 512};
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (const int bw : bandwidths()) b->Arg(bw);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ReadSamples)->Apply(sizes);
BENCHMARK(BM_ReadSamplesInBlocks)->Apply([](benchmark::internal::Benchmark *b) {
    b->ArgNames({"bw", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const int bw : bandwidths())
        for (const int threads : {1, 2, 8, 15}) b->Args({bw, threads});
});
BENCHMARK(BM_ReadSamplesFscanf)->Apply(sizes);
BENCHMARK(BM_Tables)->Apply(sizes);
BENCHMARK(BM_Transform)->Apply(sizes);
BENCHMARK(BM_WriteDegreeOrder)->Apply(sizes);
BENCHMARK(BM_WriteArrayOrder)->Apply(sizes);
BENCHMARK(BM_Command)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
