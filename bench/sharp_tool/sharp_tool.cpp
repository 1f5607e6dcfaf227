// sharp_tool: the plain tool the sphercoef command is measured against.  The
// same files as the command: fscanf("%lf") of the samples, libsharp's
// analyses of their real and imaginary parts on the same grid (OpenMP, all
// cores the process may use), fprintf("%.15f\n") of the coefficients in the
// command's order.  No checks beyond what a quick tool makes.
//
//     sharp_tool sampleFile outputFile bw [output_format]
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <libsharp/sharp_almhelpers.h>
#include <libsharp/sharp_geomhelpers.h>


namespace {

using Complex = std::complex<double>;

// The coefficients of a complex function on the 2bw x 2bw grid from those of
// its real part (re) and imaginary part (im), m >= 0 in libsharp's layout:
// a real map has a(l, -m) = (-1)^m conj(a(l, m)).
Complex coefficient(const sharp_alm_info *layout, const std::vector<Complex> &re,
                    const std::vector<Complex> &im, int l, int m)
{
    const int am = std::abs(m);
    const Complex r = re[sharp_alm_index(layout, l, am)], i = im[sharp_alm_index(layout, l, am)];
    if (m >= 0) return r + Complex(0, 1) * i;
    return (am % 2 == 1 ? -1.0 : 1.0) * (std::conj(r) + Complex(0, 1) * std::conj(i));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fputs("Usage: sharp_tool sampleFile outputFile bw [output_format]\n", stderr);
        return 2;
    }
    const int bw = std::atoi(argv[3]);
    const bool arrayOrder = argc == 5 && std::atoi(argv[4]) == 0;
    const int n = 2 * bw;

    std::vector<double> mapRe(std::size_t(n) * n), mapIm(mapRe.size());
    std::FILE *in = std::fopen(argv[1], "r");
    if (in == nullptr) return 1;
    for (std::size_t i = 0; i < mapRe.size(); ++i)
        if (std::fscanf(in, "%lf %lf", &mapRe[i], &mapIm[i]) != 2) return 1;
    std::fclose(in);

    // Rings theta_j = (2j+1) pi/(4bw) at offset j*2bw, pixels phi_k = 2 pi k/(2bw).
    sharp_geom_info *geometry = nullptr;
    sharp_alm_info *layout = nullptr;
    sharp_make_fejer1_geom_info(n, n, 0.0, 1, n, &geometry);
    sharp_make_triangular_alm_info(bw - 1, bw - 1, 1, &layout);
    std::vector<Complex> almRe(sharp_alm_count(layout)), almIm(almRe.size());
    for (auto [alm, map] : {std::pair{almRe.data(), mapRe.data()}, std::pair{almIm.data(), mapIm.data()}})
        sharp_execute(SHARP_MAP2ALM, 0, &alm, &map, geometry, layout, SHARP_DP, nullptr, nullptr);

    std::FILE *out = std::fopen(argv[2], "w");
    if (out == nullptr) return 1;
    const auto put = [&](int l, int m) {
        const Complex c = coefficient(layout, almRe, almIm, l, m);
        std::fprintf(out, "%.15f\n%.15f\n", c.real(), c.imag());
    };
    if (arrayOrder) {
        for (int m = 0; m < bw; ++m)
            for (int l = m; l < bw; ++l) put(l, m);
        for (int m = -(bw - 1); m < 0; ++m)
            for (int l = -m; l < bw; ++l) put(l, m);
    } else {
        for (int l = 0; l < bw; ++l)
            for (int m = 0; m <= l; ++m) put(l, m);
    }
    const bool written = std::fclose(out) == 0;
    sharp_destroy_alm_info(layout);
    sharp_destroy_geom_info(geometry);
    return written ? 0 : 1;
}
