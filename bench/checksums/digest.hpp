// A 64-bit FNV-1a digest of arrays of doubles, their bytes as they lie in
// memory, so that two digests agree only when every bit of every value does.
#ifndef SPHERCOEF_CHECKSUMS_DIGEST_HPP
#define SPHERCOEF_CHECKSUMS_DIGEST_HPP

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace checksums {

class Digest {
public:
    template <class T>
    Digest &add(std::span<const T> values)
    {
        const auto *bytes = reinterpret_cast<const unsigned char *>(values.data());
        for (std::size_t i = 0; i < values.size_bytes(); ++i) {
            state_ = (state_ ^ bytes[i]) * 0x100000001b3ull;
        }
        return *this;
    }
    template <class T>
    Digest &add(const std::vector<T> &values)
    {
        return add(std::span<const T>(values));
    }
    std::uint64_t value() const { return state_; }

private:
    std::uint64_t state_ = 0xcbf29ce484222325ull;
};

// One line "name digest" on standard output.
inline void print(const std::string &name, const Digest &digest)
{
    std::printf("%s %016llx\n", name.c_str(), static_cast<unsigned long long>(digest.value()));
}

// n values uniform in [-1, 1) from a seed, the same on every machine.
inline std::vector<double> random_values(std::size_t n, unsigned seed)
{
    std::mt19937_64 engine(seed);
    std::vector<double> values(n);
    for (double &v : values) {
        v = static_cast<double>(engine() >> 11) * 0x1.0p-52 - 1.0;
    }
    return values;
}

}  // namespace checksums

#endif
