// What the compiled modules of the Python package, sphercoef._core and
// sphercoef.mpi, share: their arguments, read alike by both (ints, Python's
// or NumPy's but never a bool; bools, Python's or NumPy's; None where an
// option has a default; the names of the Legendre steps; arrays of
// numbers), and the __init__ of their classes, which makes an object once.
// A bad argument throws std::invalid_argument, which Python sees as
// ValueError, "<where>: <name> ...", where `where` is the function the
// caller called (e.g. "forward", "Transform.inverse",
// "sphercoef.mpi.Transform").
#ifndef SPHERCOEF_PYTHON_BINDING_HPP
#define SPHERCOEF_PYTHON_BINDING_HPP

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <climits>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/checks.hpp"
#include "support/thread_pool.hpp"
#include "options.hpp"
#include <sphercoef/transforms.hpp>

namespace sphercoef::python {

namespace py = pybind11;

using detail::fail;

// The Python names of the Legendre steps, in the order of sphercoef::Legendre.
inline constexpr std::array<const char *, 4> kLegendreNames = {"automatic", "tables",
                                                               "on_the_fly", "sampled"};

// The steps as the checks of the C++ options name them to a Python caller.
inline constexpr detail::LegendreNames kLegendreWords = {"'automatic'", "'tables'",
                                                         "'on_the_fly'", "'sampled'"};

// The value as Python shows it, repr(value).
inline std::string shown(py::handle value) { return py::repr(value); }

// "(a, b, ...)", a shape as NumPy prints it.
inline std::string shape_text(const std::vector<py::ssize_t> &shape)
{
    std::string text = "(";
    for (std::size_t d = 0; d < shape.size(); ++d)
        text += (d ? ", " : "") + std::to_string(shape[d]);
    return text + (shape.size() == 1 ? ",)" : ")");
}

inline std::vector<py::ssize_t> shape_of(const py::array &a)
{
    return {a.shape(), a.shape() + a.ndim()};
}

inline std::string shape_text(const py::array &a) { return shape_text(shape_of(a)); }

// Whether value is a bool: Python's or NumPy's.
inline bool is_bool(py::handle value)
{
    return py::isinstance<py::bool_>(value) ||
           py::isinstance(value, py::module_::import("numpy").attr("bool_"));
}

// The value of an int argument (a Python int or a NumPy integer, not a bool)
// that must lie in [least, most].
inline int int_argument(const char *where, const char *name, py::handle value,
                        int least = INT_MIN, int most = INT_MAX)
{
    const std::string refusal = std::string(name) + " must be an int from " +
                                std::to_string(least) + " to " + std::to_string(most) +
                                ", got " + shown(value);
    if (is_bool(value) || !PyIndex_Check(value.ptr())) fail(where, refusal);
    const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!number) throw py::error_already_set();
    const long long n = PyLong_AsLongLong(number.ptr());
    if (n == -1 && PyErr_Occurred()) PyErr_Clear();
    else if (n >= least && n <= most) return static_cast<int>(n);
    fail(where, refusal);
}

// The value of a bool argument (Python's or NumPy's).
inline bool bool_argument(const char *where, const char *name, py::handle value)
{
    if (!is_bool(value))
        fail(where, std::string(name) + " must be True or False, got " + shown(value));
    return PyObject_IsTrue(value.ptr()) == 1;
}

// The bandwidth argument `bw`, an int from 1 up.
inline int bandwidth_argument(const char *where, py::handle bw)
{
    return int_argument(where, "bw", bw, 1);
}

// Whether samples are those of a real field: `real` when it is True or
// False; for None, whether their dtype is not complex.
inline bool real_samples(const char *where, py::handle real, const py::array &samples)
{
    if (real.is_none()) return samples.dtype().kind() != 'c';
    if (!is_bool(real))
        fail(where, "real must be None (from the dtype), True or False, got " + shown(real));
    return PyObject_IsTrue(real.ptr()) == 1;
}

// Whether an inverse transform makes the real samples of a real field:
// `real` when it is True or False; None, as False, makes complex samples
// (coefficients are complex for real fields too: their dtype cannot tell).
inline bool real_inverse(const char *where, py::handle real)
{
    if (real.is_none()) return false;
    if (!is_bool(real))
        fail(where, "real must be None or False (complex samples) or True, got " + shown(real));
    return PyObject_IsTrue(real.ptr()) == 1;
}

// The Legendre step named by the keyword `legendre`: one of kLegendreNames.
inline Legendre legendre_argument(const char *where, py::handle value)
{
    if (py::isinstance<py::str>(value)) {
        const std::string name = py::cast<std::string>(value);
        for (std::size_t i = 0; i < kLegendreNames.size(); ++i)
            if (name == kLegendreNames[i]) return static_cast<Legendre>(i);
    }
    fail(where, std::string("legendre must be ") + kLegendreWords.automatic + ", " +
                    kLegendreWords.tables + ", " + kLegendreWords.on_the_fly + " or " +
                    kLegendreWords.sampled + ", got " + shown(value));
}

inline const char *legendre_name(Legendre legendre)
{
    return kLegendreNames.at(static_cast<std::size_t>(legendre));
}

// The bytes the tables may take: 0 (the default budget) for None, else a
// positive int that fits 64 bits.
inline std::size_t memory_budget_argument(const char *where, py::handle value)
{
    if (value.is_none()) return 0;
    const std::string refusal =
        "memory_budget must be None or an int from 1 to 2**64 - 1 (bytes), got " + shown(value);
    if (is_bool(value) || !PyIndex_Check(value.ptr())) fail(where, refusal);
    const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!number) throw py::error_already_set();
    const unsigned long long n = PyLong_AsUnsignedLongLong(number.ptr());
    if (n == static_cast<unsigned long long>(-1) && PyErr_Occurred()) PyErr_Clear();
    else if (n >= 1) return static_cast<std::size_t>(n);
    fail(where, refusal);
}

// The options of a transform as its caller asked for them, and what the
// objects of one process make of them.
struct CheckedOptions {
    TransformOptions asked;
    detail::EngineSettings settings;
};

// The options of a transform of bandwidth bw from its keywords, each checked
// in turn: cutoff None (for bw) or an int in 0..bw, threads an int in
// 0..1024 (0: one per core), legendre one of its names, memory_budget None
// or a positive int; then the checks of the C++ objects, with the steps
// named as Python names them, for the sizes of bw and for tables that must
// fit the budget.
inline CheckedOptions transform_options(const char *where, int bw, py::handle cutoff,
                                        py::handle threads, py::handle legendre,
                                        py::handle memoryBudget)
{
    TransformOptions asked;
    asked.cutoff = cutoff.is_none() ? bw : int_argument(where, "cutoff", cutoff, 0);
    asked.threads = int_argument(where, "threads", threads, 0, detail::kMaxThreads);
    asked.legendre = legendre_argument(where, legendre);
    asked.memory_budget = memory_budget_argument(where, memoryBudget);
    detail::check_cutoff(where, bw, asked.cutoff);
    return {asked, detail::engine_settings(where, bw, asked, kLegendreWords)};
}

// `value` as an array of numbers, as it lies (an object that is not an array
// is turned into one as numpy.asarray does): a dtype that is not bool,
// integer, float or complex, or an object that NumPy does not turn into an
// array, is refused, naming the argument.  Shapes and sizes are checked on
// this array, before anything is copied.
inline py::array numeric_array(const char *where, const char *name, py::handle value)
{
    const py::array any = py::array::ensure(value);
    if (!any)
        fail(where, std::string(name) +
                        " must be an array of numbers (or what numpy.asarray makes one of)");
    const char kind = any.dtype().kind();
    if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f' && kind != 'c')
        fail(where, std::string(name) + " must have a bool, integer, float or complex dtype, got " +
                        std::string(py::str(any.dtype())));
    return any;
}

// Whether an array holds complex numbers.
inline bool is_complex(const py::array &array) { return array.dtype().kind() == 'c'; }

// The real parts of an array: the array itself unless it is complex.
inline py::array real_parts(const py::array &array)
{
    return is_complex(array) ? py::array::ensure(array.attr("real")) : array;
}

// --- Objects ---

// Where `self`, an object of the bound class C (called `name`), holds its
// C++ object; TypeError for anything that is not one.
template <class C>
py::detail::value_and_holder held_object(const char *name, py::handle self)
{
    if (!py::isinstance<C>(self))
        throw py::type_error(std::string(name) + " method called on " + shown(self));
    auto *instance = reinterpret_cast<py::detail::instance *>(self.ptr());
    return instance->get_value_and_holder(py::detail::get_type_info(typeid(C)));
}

// The __init__ of a bound class C (called `name`): makes the C++ object of
// `self` with make(), a std::unique_ptr<C>, once.  On an object that is made
// it raises TypeError and leaves the object as it is, where pybind11's own
// constructors return None and keep it silently; so it is bound as a plain
// function under another name than __init__ (bind_init).
template <class C, class Make>
void construct_once(const char *name, py::handle self, Make &&make)
{
    py::detail::value_and_holder held = held_object<C>(name, self);
    if (held.holder_constructed())
        throw py::type_error(std::string(name) + ".__init__: the object is already made, " +
                             shown(self) + "; make a new one for other settings");
    py::detail::initimpl::construct<py::class_<C>>(held, std::forward<Make>(make)(), false);
}

// Binds init(self, ...) (which calls construct_once) as the __init__ of
// `cls`, with the argument annotations `extra`.
template <class C, class Init, class... Extra>
void bind_init(py::class_<C> &cls, Init &&init, const Extra &...extra)
{
    cls.attr("__init__") = py::cpp_function(std::forward<Init>(init), py::name("_init"),
                                            py::is_method(cls), extra...);
}

}  // namespace sphercoef::python

#endif
