// The array arguments of the C handles' transforms: their names, addresses,
// the bytes of one of their values, what they hold and whether the call
// writes them; and the checks that every call of both handles makes of
// them.  Shared by the plans and the distributed plans.  Internal to the
// library; not installed.
#ifndef SPHERCOEF_CAPI_ARGUMENTS_HPP
#define SPHERCOEF_CAPI_ARGUMENTS_HPP

#include <cstddef>
#include <span>

#include <sphercoef/sphercoef_plan.h>

namespace sphercoef::capi {

// What an array argument holds: samples or coefficients, of some number of
// fields.
enum class Extent { samples, coefficients };

// An array argument of a call.
struct Argument {
    const char *name;
    const void *data;
    std::size_t valueBytes;
    Extent extent;
    bool written;

    // Whether it holds interleaved coefficients, which pass through a plan's
    // staging (the C++ objects take them split).
    bool staged() const noexcept
    {
        return extent == Extent::coefficients && valueBytes == sizeof(sphercoef_complex);
    }
};

// The values of one array of samples and of one array of coefficients of a
// call.
struct Sizes {
    std::size_t samples;
    std::size_t coefs;

    std::size_t of(Extent extent) const noexcept
    {
        return extent == Extent::samples ? samples : coefs;
    }
};

// The sizes of the arrays of a call of `fields` fields, `perField` values of
// each extent a field, after the checks every call makes: fields >= 1, no
// array NULL that holds values, the sizes within the address space, and no
// array that the call writes overlapping another (inputs may overlap).
// Throws std::invalid_argument "<where>: ..." naming the argument, or both
// arrays that overlap in the order of `arrays`.
Sizes checked_call(const char *where, int fields, Sizes perField,
                   std::span<const Argument> arrays);

}  // namespace sphercoef::capi

#endif
