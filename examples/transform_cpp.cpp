// The C++ interface: a round trip and a smoothing.
//
// 1. Coefficients of a band-limited function are set by (l, m), the
//    InverseTransform turns them into samples on the 2bw x 2bw grid, and the
//    ForwardTransform gets the same coefficients back.
// 2. A Convolution with a zonal filter whose coefficients are
//    z_l = sqrt((2l+1)/(4 pi)) g_l multiplies every coefficient of degree l by
//    g_l; here g_l = exp(-l(l+1) s^2 / 2), a Gaussian-like smoothing.
//
// The program prints the largest errors and ends with status 1 if one is
// above 1e-11.  Build against an installed sphercoef with CMake:
//     find_package(sphercoef CONFIG REQUIRED)
//     target_link_libraries(app PRIVATE sphercoef::sphercoef)
#include <cmath>
#include <complex>
#include <cstdio>
#include <exception>
#include <numbers>
#include <vector>

#include <sphercoef/sphercoef.hpp>

namespace {

// A band-limited real function: c(l, -m) = (-1)^m conj(c(l, m)).
sphercoef::Coefficients real_function(int bw)
{
    sphercoef::Coefficients c(bw);
    for (int l = 0; l < bw; ++l) {
        c.set(l, 0, 1.0 / (l + 1));
        for (int m = 1; m <= l; ++m) {
            const std::complex<double> value(std::cos(l + 0.5 * m), std::sin(l - m));
            c.set(l, m, value);
            c.set(l, -m, (m % 2 ? -1.0 : 1.0) * std::conj(value));
        }
    }
    return c;
}

// Largest |a(l, m) - g_l b(l, m)| over all coefficients.
template <class Gain>
double max_error(const sphercoef::Coefficients &a, const sphercoef::Coefficients &b, Gain gain)
{
    double error = 0.0;
    for (int l = 0; l < a.bandwidth(); ++l)
        for (int m = -l; m <= l; ++m)
            error = std::fmax(error, std::abs(a.at(l, m) - gain(l) * b.at(l, m)));
    return error;
}

}  // namespace

int main()
try {
    const int bw = 16;
    const std::size_t samples = static_cast<std::size_t>(sphercoef::grid_size(bw));

    // Made once, used for any number of transforms.
    sphercoef::ForwardTransform forward(bw);
    sphercoef::InverseTransform inverse(bw);
    sphercoef::Convolution convolution(bw);

    // 1. Round trip.
    const sphercoef::Coefficients c = real_function(bw);
    std::vector<double> grid(samples);
    inverse.transform_real(c, grid);
    const sphercoef::Coefficients back = forward.transform_real(grid);
    const double roundTrip = max_error(back, c, [](int) { return 1.0; });
    std::printf("c(3, -2) = %+.12f %+.12f i, after the round trip %+.12f %+.12f i\n",
                c.at(3, -2).real(), c.at(3, -2).imag(), back.at(3, -2).real(),
                back.at(3, -2).imag());
    std::printf("round trip: largest coefficient error %.2e\n", roundTrip);

    // 2. Smoothing: the filter's samples come from its zonal coefficients.
    const double s = 0.2;
    auto gain = [s](int l) { return std::exp(-l * (l + 1) * s * s / 2); };
    sphercoef::Coefficients z(bw);
    for (int l = 0; l < bw; ++l)
        z.set(l, 0, std::sqrt((2 * l + 1) / (4 * std::numbers::pi)) * gain(l));
    std::vector<double> filter(samples), smooth(samples);
    inverse.transform_real(z, filter);
    convolution.convolve(grid, filter, smooth);
    const double smoothing = max_error(forward.transform_real(smooth), c, gain);
    std::printf("smoothing: largest coefficient error %.2e\n", smoothing);

    const bool ok = roundTrip < 1e-11 && smoothing < 1e-11;
    std::puts(ok ? "all results as expected" : "WRONG results");
    return ok ? 0 : 1;
} catch (const std::exception &e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
}
