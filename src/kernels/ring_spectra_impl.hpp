// The loop of spectra_from_columns, written once over a block mover M:
// M::kRings rings at a time, M::move(job, r, i) moving frequencies r and
// r + 1 of rings i..i+kRings-1; the rings and the frequency past the last
// block one value at a time.  Included only by the per-instruction-set
// sources, each with its own M; internal linkage.
// Internal to the kit; not installed.
#ifndef SPHERCOEF_KERNELS_RING_SPECTRA_IMPL_HPP
#define SPHERCOEF_KERNELS_RING_SPECTRA_IMPL_HPP

#include <cstdint>

#include "kernels/ring_spectra.hpp"

namespace sphercoef::kernels {
namespace {

// Frequency r of ring i.
inline void move_value(const SpectraFromColumns &job, int r, int i)
{
    double *to = job.spectra + i * job.spectraStride + 2 * r;
    to[0] = job.re[r * job.stride + i];
    to[1] = job.im[r * job.stride + i];
}

// The lines of frequency r's columns, where it is a frequency of the job.
inline void fetch_frequency(const SpectraFromColumns &job, int r)
{
    if (r >= job.frequencies) return;
    for (int i = 0; i < job.rings; i += 8) {
        __builtin_prefetch(job.re + r * job.stride + i, 0, 2);
        __builtin_prefetch(job.im + r * job.stride + i, 0, 2);
    }
}

template <class M>
void move_spectra(const SpectraFromColumns &job)
{
    for (int r = 0; r < job.frequencies; r += 2) {
        fetch_frequency(job, r + kFetchAhead);
        fetch_frequency(job, r + 1 + kFetchAhead);
        const bool both = r + 1 < job.frequencies;
        int i = 0;
        if (both)
            for (; i + M::kRings <= job.rings; i += M::kRings) M::move(job, r, i);
        for (; i < job.rings; ++i) {
            move_value(job, r, i);
            if (both) move_value(job, r + 1, i);
        }
    }
}

}  // namespace
}  // namespace sphercoef::kernels

#endif
