// make_samples: writes a sample file for sphercoef, the samples on the
// 2bw x 2bw grid of a function band-limited to degrees below bw.
//
//     make_samples bw random SEED [coefficientFile]
//     make_samples bw harmonic L M [coefficientFile]
//
// "random": every coefficient c(l, m), |m| <= l < bw, real and imaginary part
// uniform in [-1, 1] from the seed; "harmonic": c(L, M) = 1, the others 0.
// The samples are the kit's inverse transform of these coefficients, written
// to standard output as "re im" per line in grid order (ring by ring, "%.17g",
// so every double reads back exactly).  With coefficientFile the coefficients
// are also written there, in the array order and format of
// `sphercoef samples out bw 0`, to compare with its output.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fftw3.h>

#include "FST_semi_memo.h"
#include "cospmls.h"
#include "command/sample_text.hpp"

namespace {

constexpr int kLargestBw = 1024;

const char *const kUsage =
    "Usage: make_samples bw random SEED [coefficientFile]\n"
    "       make_samples bw harmonic L M [coefficientFile]\n";

// The whole of `text` as a decimal integer within [low, high].
bool integer_argument(const char *text, long low, long high, long &value)
{
    char *end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && value >= low && value <= high;
}

// The samples (gridRe, gridIm: (2bw)^2 each) of the coefficients (bw^2 each).
void synthesize(int bw, const std::vector<double> &coefRe, const std::vector<double> &coefIm,
                std::vector<double> &gridRe, std::vector<double> &gridIm)
{
    const int tableSize = Reduced_SpharmonicTableSize(bw, bw);
    std::vector<double> forward(tableSize), transposed(tableSize);
    std::vector<double> scratch(8 * bw * bw + 10 * bw);
    double **table = SemiNaive_Naive_Pml_Table(bw, bw, forward.data(), scratch.data());
    double **transTable =
        Transpose_SemiNaive_Naive_Pml_Table(table, bw, bw, transposed.data(), scratch.data());
    if (table == nullptr || transTable == nullptr) {
        std::perror("make_samples");
        std::exit(1);
    }
    fftw_plan dctIIIPlan = fftw_plan_r2r_1d(2 * bw, gridRe.data(), gridIm.data(), FFTW_REDFT01,
                                            FFTW_ESTIMATE | FFTW_UNALIGNED);
    fftw_plan invGridPlan = invGridPlan_create(bw, scratch.data() + 4 * bw * bw, scratch.data(),
                                               gridIm.data(), gridRe.data(), 0);
    InvFST_semi_memo(coefRe.data(), coefIm.data(), gridRe.data(), gridIm.data(), bw, transTable,
                     scratch.data(), 0, bw, &dctIIIPlan, &invGridPlan);
    fftw_destroy_plan(invGridPlan);
    fftw_destroy_plan(dctIIIPlan);
    std::free(transTable);
    std::free(table);
}

// Writes the samples as "re im" lines; false when writing failed.
bool write_samples(std::FILE *out, const std::vector<double> &gridRe,
                   const std::vector<double> &gridIm)
{
    for (std::size_t i = 0; i < gridRe.size(); ++i)
        std::fprintf(out, "%.17g %.17g\n", gridRe[i], gridIm[i]);
    return std::fflush(out) == 0 && !std::ferror(out);
}

bool write_coefficient_file(const char *name, int bw, const std::vector<double> &coefRe,
                            const std::vector<double> &coefIm)
{
    std::FILE *out = std::fopen(name, "w");
    if (out == nullptr) return false;
    const bool written = sphercoef::text::write_coefficients(out, coefRe.data(), coefIm.data(),
                                                             bw, sphercoef::text::Order::array);
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char **argv)
{
    long bw = 0, a = 0, b = 0;
    const bool random = argc >= 4 && std::strcmp(argv[2], "random") == 0;
    const bool harmonic = argc >= 5 && std::strcmp(argv[2], "harmonic") == 0;
    const int extra = random ? 4 : 5;  // index of the optional coefficient file
    if (!(random || harmonic) || argc > extra + 1 || !integer_argument(argv[1], 1, kLargestBw, bw) ||
        (random && !integer_argument(argv[3], 0, LONG_MAX, a)) ||
        (harmonic && (!integer_argument(argv[3], 0, bw - 1, a) ||
                      !integer_argument(argv[4], -a, a, b)))) {
        std::fprintf(stderr, "%sbw: 1 to %d; SEED: 0 or more; 0 <= L < bw, -L <= M <= L\n", kUsage,
                     kLargestBw);
        return 1;
    }
    const int n = static_cast<int>(bw);
    std::vector<double> coefRe(n * n), coefIm(n * n);
    if (random) {
        std::mt19937_64 gen(static_cast<std::uint64_t>(a));
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        for (int i = 0; i < n * n; ++i) {
            coefRe[i] = unit(gen);
            coefIm[i] = unit(gen);
        }
    } else {
        coefRe[kordindex(static_cast<int>(b), static_cast<int>(a), n)] = 1.0;
    }
    std::vector<double> gridRe(4 * n * n), gridIm(4 * n * n);
    synthesize(n, coefRe, coefIm, gridRe, gridIm);

    if (!write_samples(stdout, gridRe, gridIm)) {
        std::perror("make_samples: standard output");
        return 1;
    }
    if (argc == extra + 1 && !write_coefficient_file(argv[extra], n, coefRe, coefIm)) {
        std::fprintf(stderr, "make_samples: %s: %s\n", argv[extra], std::strerror(errno));
        return 1;
    }
    return 0;
}
