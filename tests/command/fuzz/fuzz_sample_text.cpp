// Fuzz target of the sample parser.  Input: one byte choosing the number of
// samples (1..16), one byte choosing the chunk and read sizes of the readers,
// then the text.  Aborts when the chunked reader or the block reader (blocks
// of 8 to 120 bytes on one thread, or of 4 kB on three) and the plain
// whole-text reading differ, or when the coefficient text of a number read
// differs from snprintf's; the sanitizers catch any access outside the
// arrays, which have exactly the size of the samples asked for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command/sample_text.hpp"
#include "sample_text_reference.hpp"

namespace {

void fail(const std::string &what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void check_format(double re, double im)
{
    char fast[sphercoef::text::kCoefficientTextMax];
    char printed[sphercoef::text::kCoefficientTextMax + 1];
    const std::size_t n = sphercoef::text::format_coefficient(re, im, fast);
    const int m = std::snprintf(printed, sizeof printed, "%.15f\n%.15f\n", re, im);
    if (std::string_view(fast, n) != std::string_view(printed, static_cast<std::size_t>(m)))
        fail("coefficient text differs from snprintf: " + std::string(printed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2) return 0;
    const std::int64_t samples = 1 + data[0] % 16;
    const std::size_t chunk = (data[1] & 15) == 15 ? sphercoef::text::kChunkBytes : 1 + (data[1] & 15);
    const std::size_t maxRead = 1 + (data[1] >> 4);
    const std::string_view text(reinterpret_cast<const char *>(data + 2), size - 2);

    std::vector<double> re(static_cast<std::size_t>(samples)), im(static_cast<std::size_t>(samples));
    const reference::PlainRead plain = reference::plain_read(text, 2 * samples);
    const bool large = chunk == sphercoef::text::kChunkBytes;
    const sphercoef::text::ReadResult blocks = sphercoef::text::read_samples_in_blocks(
        sphercoef::text::memory_source(text, maxRead), re.data(), im.data(), samples,
        large ? 3 : 1, large ? 4096 : 8 * chunk);
    const std::string blockDifference = reference::read_difference(blocks, re.data(), im.data(), plain);
    if (!blockDifference.empty()) fail("block reader: " + blockDifference);

    const sphercoef::text::ReadResult fast = sphercoef::text::read_samples(
        sphercoef::text::memory_source(text, maxRead), re.data(), im.data(), samples, chunk);
    const std::string difference = reference::read_difference(fast, re.data(), im.data(), plain);
    if (!difference.empty()) fail(difference);

    for (std::int64_t k = 0; k < fast.numbersRead; ++k) {
        const std::size_t i = static_cast<std::size_t>(k / 2);
        const double v = k % 2 == 0 ? re[i] : im[i];
        check_format(v, -v);
    }
    return 0;
}
