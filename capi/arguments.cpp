/*
 * Scales per-field sizes to the whole call, then to byte ranges, both through one overflow-checked
 * multiplication, and registers each range with DisjointArrays as read or written.
 */
#include "arguments.hpp"

#include <string>

#include "status.hpp"
#include "support/checks.hpp"

namespace sphercoef::capi {

namespace {

// a * b, a count of the values or bytes of `fields` fields; refused when it
// does not fit a size_t.
std::size_t product(const char *where, int fields, std::size_t a, std::size_t b)
{
    std::size_t n = 0;
    if (__builtin_mul_overflow(a, b, &n))
        fail(where, "fields = " + std::to_string(fields) + " exceeds the address space");
    return n;
}

}  // namespace

Sizes checked_call(const char *where, int fields, Sizes perField,
                   std::span<const Argument> arrays)
{
    if (fields < 1) fail(where, "fields must be at least 1 (got " + std::to_string(fields) + ")");
    // A null array passes when its extent holds no values per field.
    for (const Argument &array : arrays)
        if (!array.data && perField.of(array.extent) > 0)
            fail(where, std::string(array.name) + " is NULL");
    // With fields at least 1, the cast cannot wrap a negative number into a huge count.
    const std::size_t count = static_cast<std::size_t>(fields);
    const Sizes all{product(where, fields, count, perField.samples),
                    product(where, fields, count, perField.coefs)};
    detail::DisjointArrays disjoint(where);
    for (const Argument &array : arrays) {
        // Bytes can overflow though the value count fitted; 3 fields of 1024 eight-byte samples
        // give 3072 values, then 24576 bytes.
        const std::size_t bytes = product(where, fields, all.of(array.extent), array.valueBytes);
        if (array.written)
            disjoint.output(array.name, array.data, bytes);
        else
            disjoint.input(array.name, array.data, bytes);
    }
    return all;
}

}  // namespace sphercoef::capi
