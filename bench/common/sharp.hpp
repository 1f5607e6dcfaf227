// libsharp on the kit's grid: a complex function as two real maps (its real
// and imaginary parts), with their coefficients for m >= 0 in libsharp's
// triangular layout, converted to and from the kit's coefficients.
#ifndef SPHERCOEF_BENCH_COMMON_SHARP_HPP
#define SPHERCOEF_BENCH_COMMON_SHARP_HPP

#include <complex>
#include <cstdlib>
#include <vector>

#include <libsharp/sharp_almhelpers.h>
#include <libsharp/sharp_geomhelpers.h>

namespace bench {

// Our coefficient c(l, m) from the coefficients almRe, almIm (libsharp's
// `layout`) of the real and imaginary parts of a function: a real map has
// a(l, -m) = (-1)^m conj(a(l, m)).
inline std::complex<double> sharp_coefficient(const sharp_alm_info *layout,
                                              const std::complex<double> *almRe,
                                              const std::complex<double> *almIm, int m, int l)
{
    using Complex = std::complex<double>;
    const int am = std::abs(m);
    const Complex re = almRe[sharp_alm_index(layout, l, am)];
    const Complex im = almIm[sharp_alm_index(layout, l, am)];
    if (m >= 0) return re + Complex(0, 1) * im;
    const double sign = am % 2 == 1 ? -1.0 : 1.0;
    return sign * (std::conj(re) + Complex(0, 1) * std::conj(im));
}

// The coefficients almRe, almIm of the real and imaginary parts of the
// function with coefficients c(m, l), l < bw: (c(l, m) +- (-1)^m
// conj(c(l, -m))) / 2 (and / i).
template <class Coefficient>
void set_sharp_coefficients(const sharp_alm_info *layout, int bw, Coefficient c,
                            std::complex<double> *almRe, std::complex<double> *almIm)
{
    using Complex = std::complex<double>;
    for (int m = 0; m < bw; ++m)
        for (int l = m; l < bw; ++l) {
            const Complex plus = c(m, l);
            const Complex minus = (m % 2 == 1 ? -1.0 : 1.0) * std::conj(c(-m, l));
            almRe[sharp_alm_index(layout, l, m)] = (plus + minus) / 2.0;
            almIm[sharp_alm_index(layout, l, m)] = (plus - minus) / Complex(0, 2);
        }
}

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
        return sharp_coefficient(layout_, almRe.data(), almIm.data(), m, l);
    }

    // The coefficients of the real and imaginary parts of the function with
    // coefficients c(m, l).
    template <class Coefficient>
    void set_coefficients(Coefficient c)
    {
        set_sharp_coefficients(layout_, bw, c, almRe.data(), almIm.data());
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
