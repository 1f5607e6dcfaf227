// libsharp on the kit's grid: a complex function as two real maps (its real
// and imaginary parts), with their coefficients for m >= 0 in libsharp's
// triangular layout, converted to and from the kit's coefficients by the
// tests' mapping (tests/fixtures/sharp_reference.hpp).
#ifndef SPHERCOEF_BENCH_COMMON_SHARP_HPP
#define SPHERCOEF_BENCH_COMMON_SHARP_HPP

#include <complex>
#include <vector>

#include "sharp_reference.hpp"

namespace bench {

class Sharp {
public:
    using Complex = std::complex<double>;

    int bw;
    std::vector<double> mapRe, mapIm;  // (2bw)^2, ring j at offset j*2bw
    std::vector<Complex> almRe, almIm;

    explicit Sharp(int bandwidth)
        : bw(bandwidth), mapRe(std::size_t(4) * bw * bw), mapIm(mapRe.size())
    {
        // Rings theta = (j + 1/2) pi / (2bw) at offset j*2bw, pixels phi = 2 pi k/(2bw).
        sharp_make_fejer1_geom_info(2 * bw, 2 * bw, 0.0, 1, 2 * bw, &geometry_);
        sharp_make_triangular_alm_info(bw - 1, bw - 1, 1, &layout_);
        almRe.resize(sharp_alm_count(layout_));
        almIm.resize(almRe.size());
    }
    ~Sharp()
    {
        sharp_destroy_alm_info(layout_);
        sharp_destroy_geom_info(geometry_);
    }
    Sharp(const Sharp &) = delete;
    Sharp &operator=(const Sharp &) = delete;

    void analyse()
    {
        run(SHARP_MAP2ALM, almRe, mapRe);
        run(SHARP_MAP2ALM, almIm, mapIm);
    }

    void synthesize()
    {
        run(SHARP_ALM2MAP, almRe, mapRe);
        run(SHARP_ALM2MAP, almIm, mapIm);
    }


    // Our coefficient c(l, m) from the coefficients of the two real maps.
    Complex coefficient(int m, int l) const
    {
        return sharp_reference::coefficient_from_sharp(layout_, almRe.data(), almIm.data(), l, m);
    }

    // The coefficients of the real and imaginary parts of the function with
    // coefficients c(m, l).
    template <class Coefficient>
    void set_coefficients(Coefficient c)
    {
        sharp_reference::coefficients_to_sharp(
            layout_, sphercoef::BandLimit::of_bandwidth(bw), [&](int l, int m) { return c(m, l); },
            almRe.data(), almIm.data());
    }

private:
    void run(sharp_jobtype type, std::vector<Complex> &alm, std::vector<double> &map)
    {
        Complex *a = alm.data();
        double *m = map.data();
        sharp_execute(type, 0, &a, &m, geometry_, layout_, SHARP_DP, nullptr, nullptr);
    }

    sharp_geom_info *geometry_ = nullptr;
    sharp_alm_info *layout_ = nullptr;
};

}  // namespace bench

#endif
