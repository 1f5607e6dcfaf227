// The array arguments of the C handles' transforms: their names, addresses,
// the bytes of one of their values, what they hold and whether the call
// writes them; and the check that no array a call writes overlaps another.
// Shared by the plans and the distributed plans.  Internal to the library;
// not installed.
#ifndef SPHERCOEF_CAPI_ARGUMENTS_HPP
#define SPHERCOEF_CAPI_ARGUMENTS_HPP

#include <cstddef>
#include <initializer_list>
#include <type_traits>

#include "support/checks.hpp"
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

// The argument `name` of samples or of coefficients, written unless T is
// const.
template <class T>
Argument samples(const char *name, T *data)
{
    return {name, data, sizeof(T), Extent::samples, !std::is_const_v<T>};
}
template <class T>
Argument coefficients(const char *name, T *data)
{
    return {name, data, sizeof(T), Extent::coefficients, !std::is_const_v<T>};
}

// Throws std::invalid_argument "<where>: <a> and <b> overlap" when an array
// that the call writes meets another; values(extent) is the count of values
// of that extent in each array of the call (all its fields).
template <class Values>
void check_disjoint(const char *where, std::initializer_list<Argument> arrays, Values values)
{
    detail::DisjointArrays disjoint(where);
    for (const Argument &array : arrays) {
        const std::size_t bytes = values(array.extent) * array.valueBytes;
        if (array.written)
            disjoint.output(array.name, array.data, bytes);
        else
            disjoint.input(array.name, array.data, bytes);
    }
}

}  // namespace sphercoef::capi

#endif
