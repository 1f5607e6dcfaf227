// The split arrays through which the interleaved forms of the C interface
// pass: the C++ objects take real and imaginary parts apart.  Internal to
// the library; not installed.
#ifndef SPHERCOEF_CAPI_STAGING_HPP
#define SPHERCOEF_CAPI_STAGING_HPP

#include <cstddef>
#include <span>
#include <vector>

#include <sphercoef/sphercoef_plan.h>

namespace sphercoef::capi {

// Real and imaginary parts of as many values as the largest call has
// needed.
class SplitStaging {
public:
    // The first n values of each part, grown to n when they are shorter.
    // Throws std::bad_alloc when memory runs out.
    std::span<double> re(std::size_t n) { return grown(re_, n); }
    std::span<double> im(std::size_t n) { return grown(im_, n); }
    // The bytes the two parts hold.
    std::size_t bytes() const noexcept
    {
        return sizeof(double) * (re_.capacity() + im_.capacity());
    }

private:
    static std::span<double> grown(std::vector<double> &values, std::size_t n)
    {
        if (values.size() < n) values.resize(n);
        return {values.data(), n};
    }

    std::vector<double> re_;
    std::vector<double> im_;
};

// values[i] = re[i] + i im[i] for every i.
inline void interleave(std::span<const double> re, std::span<const double> im,
                       sphercoef_complex *values)
{
    for (std::size_t i = 0; i < re.size(); ++i) values[i] = {re[i], im[i]};
}

// re[i] + i im[i] = values[i] for every i.
inline void deinterleave(const sphercoef_complex *values, std::span<double> re,
                         std::span<double> im)
{
    for (std::size_t i = 0; i < re.size(); ++i) {
        re[i] = values[i].real();
        im[i] = values[i].imag();
    }
}

// Runs transform(re, im), which writes n values into the staging's parts,
// then interleaves them into `values`.
template <class Transform>
void into_interleaved(SplitStaging &staging, std::size_t n, sphercoef_complex *values,
                      Transform transform)
{
    const std::span<double> re = staging.re(n), im = staging.im(n);
    transform(re, im);
    interleave(re, im, values);
}

// Splits the n values of `values` into the staging's parts, then runs
// transform(re, im), which reads them.
template <class Transform>
void from_interleaved(SplitStaging &staging, std::size_t n, const sphercoef_complex *values,
                      Transform transform)
{
    const std::span<double> re = staging.re(n), im = staging.im(n);
    deinterleave(values, re, im);
    transform(re, im);
}

}  // namespace sphercoef::capi

#endif
