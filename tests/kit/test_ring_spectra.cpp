// The moves of the inverse longitude step (kernels/ring_spectra.hpp): on
// every instruction set this CPU runs, each value lands where the
// definition puts it, to the bit, and nothing else is written; sizes across
// the vectorised blocks (four rings, two frequencies) and their tails.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "isa_scope.hpp"
#include "kernels/ring_spectra.hpp"
#include "reference.hpp"

namespace {

using isa_scope::Isa;
using isa_scope::IsaScope;
using isa_scope::supported_isas;
using sphercoef::kernels::isa_name;

// A value that no move writes.
constexpr double kUntouched = 7.25;

struct SpectraCase {
    int rings, frequencies, stride;
};

// Rings 1..9 around the blocks of four, frequencies odd and even (the real
// samples' bw + 1 and the complex ones' 2bw), columns a whole grid's row
// apart or further (a block of a grid) and 64 frequencies, past the fetch
// distance.
constexpr SpectraCase kSpectraCases[] = {
    {1, 1, 1}, {2, 3, 2},  {3, 2, 5},   {4, 1, 4},   {4, 2, 4},   {5, 5, 7},
    {6, 9, 6}, {7, 4, 10}, {8, 16, 16}, {8, 33, 64}, {9, 8, 12},  {8, 64, 128},
};

TEST(RingSpectra, SpectraFromColumnsPutEachValueWhereItBelongs)
{
    for (Isa isa : supported_isas())
        for (const SpectraCase &c : kSpectraCases) {
            SCOPED_TRACE(std::string(isa_name(isa)) + " rings " + std::to_string(c.rings) +
                         " frequencies " + std::to_string(c.frequencies) + " stride " +
                         std::to_string(c.stride));
            IsaScope scope(isa);
            const std::int64_t plane = std::int64_t{c.frequencies} * c.stride;
            const std::vector<double> columns = reference::random_values(2 * plane, c.rings);
            // Rows two frequencies longer than the moved ones, and one row more.
            const std::int64_t spectraStride = 2 * c.frequencies + 4;
            std::vector<double> spectra((c.rings + 1) * spectraStride, kUntouched);
            sphercoef::kernels::spectra_from_columns({columns.data(), columns.data() + plane,
                                                     c.stride, c.rings, c.frequencies,
                                                     spectra.data(), spectraStride});
            for (int i = 0; i <= c.rings; ++i)
                for (int k = 0; k < spectraStride; ++k) {
                    const int r = k / 2;
                    const bool moved = i < c.rings && r < c.frequencies;
                    const double expected =
                        moved ? columns[(k % 2) * plane + std::int64_t{r} * c.stride + i]
                              : kUntouched;
                    ASSERT_EQ(spectra[i * spectraStride + k], expected) << "ring " << i << " at " << k;
                }
        }
}

TEST(RingSpectra, SplitSamplesTakeTheRealAndImaginaryParts)
{
    for (Isa isa : supported_isas())
        for (int count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 17}) {
            SCOPED_TRACE(std::string(isa_name(isa)) + " count " + std::to_string(count));
            IsaScope scope(isa);
            const std::vector<double> from = reference::random_values(2 * count, count + 3);
            std::vector<double> re(count + 1, kUntouched), im(count + 1, kUntouched);
            sphercoef::kernels::split_samples(from.data(), count, re.data(), im.data());
            for (int k = 0; k < count; ++k) {
                EXPECT_EQ(re[k], from[2 * k]) << k;
                EXPECT_EQ(im[k], from[2 * k + 1]) << k;
            }
            EXPECT_EQ(re[count], kUntouched);
            EXPECT_EQ(im[count], kUntouched);
        }
}

}  // namespace
