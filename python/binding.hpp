// What the compiled modules of the Python package, sphercoef._core and
// sphercoef.mpi, share, so that both read their arguments alike and say the
// same things about them: ints (Python's or NumPy's, never a bool), bools
// (Python's or NumPy's), None where an option has a default, the names of
// the Legendre steps, arrays of numbers and their shapes; the options of a
// transform, checked and resolved once; complex values between NumPy's
// layout and the C++ objects'; and the making and the queries of their
// Transform classes.  A bad argument throws std::invalid_argument, which
// Python sees as ValueError, "<where>: <name> ...", where `where` is the
// function the caller called (e.g. "forward", "Transform.inverse",
// "sphercoef.mpi.Transform").
#ifndef SPHERCOEF_PYTHON_BINDING_HPP
#define SPHERCOEF_PYTHON_BINDING_HPP

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/checks.hpp"
#include <sphercoef/transforms.hpp>

namespace sphercoef::python {

namespace py = pybind11;

using detail::fail;
using Complex = std::complex<double>;

// --- What the C++ core tells the bindings ---
// The package's only uses of the core's internals (its options and thread
// limit): everything else in both modules goes through these.

// The most threads a transform may ask for.
inline constexpr int kMostThreads = max_threads;

// The fields that the C++ objects take at once: a call's fields are handed
// over in groups of at most this many.
inline constexpr std::size_t kFieldsAtOnce = fields_at_once;

// The Python names of the Legendre steps, in the order of sphercoef::Legendre.
inline constexpr std::array<const char *, 4> kLegendreNames = {"automatic", "tables",
                                                               "on_the_fly", "sampled"};

// The steps as the messages name them to a Python caller: 'on_the_fly'.
inline const std::array<std::string, 4> &quoted_legendre_names()
{
    static const std::array<std::string, 4> quoted = [] {
        std::array<std::string, 4> names;
        for (std::size_t i = 0; i < names.size(); ++i)
            names[i] = "'" + std::string(kLegendreNames[i]) + "'";
        return names;
    }();
    return quoted;
}

// What the forward and inverse objects of one process are made from.
using Settings = TransformSettings;

// Makes `object` (a ForwardTransform or InverseTransform) from `settings`.
template <class Object>
void make_object(std::optional<Object> &object, const Settings &settings)
{
    object.emplace(settings);
}

// The settings of `asked` at bandwidth bw: every field checked as the C++
// objects check it (the steps named as Python names them, the sizes of bw,
// tables that must fit the budget), then resolved.
inline Settings resolved_settings(const char *where, int bw, const TransformOptions &asked)
{
    const std::array<std::string, 4> &q = quoted_legendre_names();
    return Settings(bw, asked, where, {q[0].c_str(), q[1].c_str(), q[2].c_str(), q[3].c_str()});
}

// --- Values ---

// The value as Python shows it, repr(value).
inline std::string shown(py::handle value) { return py::repr(value); }

// Whether value is a bool: Python's or NumPy's.
inline bool is_bool(py::handle value)
{
    return py::isinstance<py::bool_>(value) ||
           py::isinstance(value, py::module_::import("numpy").attr("bool_"));
}

// The value of an integer (a Python int or a NumPy integer, not a bool) that
// lies in [least, most]; nothing for any other value.
template <class T>
std::optional<T> integer_within(py::handle value, T least, T most)
{
    if (is_bool(value) || !PyIndex_Check(value.ptr())) return std::nullopt;
    const auto number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!number) throw py::error_already_set();
    if (number < py::int_(least) || number > py::int_(most)) return std::nullopt;
    return number.cast<T>();
}

// The value of an int argument that must lie in [least, most].
inline int int_argument(const char *where, const char *name, py::handle value,
                        int least = std::numeric_limits<int>::min(),
                        int most = std::numeric_limits<int>::max())
{
    if (const std::optional<int> n = integer_within(value, least, most)) return *n;
    fail(where, std::string(name) + " must be an int from " + std::to_string(least) + " to " +
                    std::to_string(most) + ", got " + shown(value));
}

// The value of a bool argument (Python's or NumPy's).
inline bool bool_argument(const char *where, const char *name, py::handle value)
{
    if (!is_bool(value))
        fail(where, std::string(name) + " must be True or False, got " + shown(value));
    return PyObject_IsTrue(value.ptr()) == 1;
}

// The value of a real argument: a Python or NumPy int or float, not a bool.
inline double real_argument(const char *where, const char *name, py::handle value)
{
    const bool number = PyFloat_Check(value.ptr()) || PyIndex_Check(value.ptr()) ||
                        py::isinstance(value, py::module_::import("numpy").attr("floating"));
    if (number && !is_bool(value)) {
        const double x = PyFloat_AsDouble(value.ptr());
        if (!(x == -1.0 && PyErr_Occurred())) return x;
        PyErr_Clear();
    }
    fail(where, std::string(name) + " must be a real number (an int or a float), got " +
                    shown(value));
}

// The bandwidth argument `bw`, an int from 1 up.
inline int bandwidth_argument(const char *where, py::handle bw)
{
    return int_argument(where, "bw", bw, 1);
}

// The Legendre step named by the keyword `legendre`: one of kLegendreNames.
inline Legendre legendre_argument(const char *where, py::handle value)
{
    if (py::isinstance<py::str>(value)) {
        const std::string name = py::cast<std::string>(value);
        for (std::size_t i = 0; i < kLegendreNames.size(); ++i)
            if (name == kLegendreNames[i]) return static_cast<Legendre>(i);
    }
    const std::array<std::string, 4> &q = quoted_legendre_names();
    fail(where, "legendre must be " + q[0] + ", " + q[1] + ", " + q[2] + " or " + q[3] +
                    ", got " + shown(value));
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
    const auto most = std::numeric_limits<std::size_t>::max();
    if (const std::optional<std::size_t> n = integer_within<std::size_t>(value, 1, most))
        return *n;
    fail(where, "memory_budget must be None or an int from 1 to 2**64 - 1 (bytes), got " +
                    shown(value));
}

// --- Options ---

// The options of a transform as its caller asked for them, and the settings
// that the objects of one process are made from.
struct CheckedOptions {
    TransformOptions asked;
    Settings settings;
};

// The keywords of a transform's options as the caller passed them, one
// member each (their names and defaults in option_keywords).
struct OptionArguments {
    py::handle cutoff, threads, legendre, memoryBudget;
};

// The options of a transform of bandwidth bw from its keywords, each read in
// turn, then checked together once: cutoff None (for bw) or an int in
// 0..bw, threads an int in 0..kMostThreads (0: one per core), legendre one
// of its names, memory_budget None or a positive int.
inline CheckedOptions transform_options(const char *where, int bw, const OptionArguments &given)
{
    TransformOptions asked;
    asked.cutoff = given.cutoff.is_none() ? bw : int_argument(where, "cutoff", given.cutoff, 0);
    asked.threads = int_argument(where, "threads", given.threads, 0, kMostThreads);
    asked.legendre = legendre_argument(where, given.legendre);
    asked.memory_budget = memory_budget_argument(where, given.memoryBudget);
    detail::check_cutoff(where, bw, asked.cutoff);
    return {asked, resolved_settings(where, bw, asked)};
}

// --- Arrays ---

// Whether an array holds complex numbers.
inline bool is_complex(const py::array &array) { return array.dtype().kind() == 'c'; }

// `value` as an array of numbers, as it lies (an object that is not an array
// is turned into one as numpy.asarray does): a dtype that is not bool,
// integer, float or complex, or an object that numpy.asarray refuses with
// ValueError, is refused, naming the argument; other errors (MemoryError
// above all) pass as they are.  With `real`, a complex dtype is refused too.
// Shapes and sizes are checked on this array, before anything is copied.
inline py::array numeric_array(const char *where, const char *name, py::handle value,
                               bool real = false)
{
    PyObject *made = py::detail::npy_api::get().PyArray_FromAny_(
        value.ptr(), nullptr, 0, 0, py::detail::npy_api::NPY_ARRAY_ENSUREARRAY_, nullptr);
    if (made == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_ValueError)) throw py::error_already_set();
        PyErr_Clear();
        fail(where, std::string(name) +
                        " must be an array of numbers (or what numpy.asarray makes one of)");
    }
    const auto any = py::reinterpret_steal<py::array>(made);
    const char kind = any.dtype().kind();
    if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f' && kind != 'c')
        fail(where, std::string(name) + " must have a bool, integer, float or complex dtype, got " +
                        std::string(py::str(any.dtype())));
    if (real && kind == 'c')
        fail(where, std::string(name) + " must be real (a bool, integer or float dtype), got " +
                        std::string(py::str(any.dtype())));
    return any;
}

// The real parts of an array: the array itself unless it is complex.
inline py::array real_parts(const py::array &array)
{
    return is_complex(array) ? py::array::ensure(array.attr("real")) : array;
}

// Whether samples are those of a real field: `real` when it is True or
// False; for None, whether their dtype is not complex.
inline bool real_samples(const char *where, py::handle real, const py::array &samples)
{
    if (real.is_none()) return !is_complex(samples);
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

// A NumPy array of T in C order whose data may be read as T values, made
// from an array of another numeric dtype by a cast.
inline constexpr int kCOrderAligned = static_cast<int>(py::array::c_style) |
                                      static_cast<int>(py::array::forcecast) |
                                      static_cast<int>(py::detail::npy_api::NPY_ARRAY_ALIGNED_);
template <class T>
using CArray = py::array_t<T, kCOrderAligned>;

// A numeric array (from numeric_array) as doubles or complex doubles (T), in
// C order: copied once when it has another dtype or is not C-contiguous.
template <class T>
CArray<T> c_order(const py::array &array)
{
    CArray<T> converted = CArray<T>::ensure(array);
    if (!converted) throw std::bad_alloc();
    return converted;
}

// re[i] + i im[i] = values[i], i < n.
inline void split(const Complex *values, std::size_t n, double *re, double *im)
{
    const double *pairs = reinterpret_cast<const double *>(values);
    for (std::size_t i = 0; i < n; ++i) {
        re[i] = pairs[2 * i];
        im[i] = pairs[2 * i + 1];
    }
}

// values[i] = re[i] + i im[i], i < n.
inline void interleave(const double *re, const double *im, std::size_t n, Complex *values)
{
    double *pairs = reinterpret_cast<double *>(values);
    for (std::size_t i = 0; i < n; ++i) {
        pairs[2 * i] = re[i];
        pairs[2 * i + 1] = im[i];
    }
}

// --- Forms ---

// Coefficients coefRe, coefIm of `samples` by a forward object (of one
// process or of a rank): of a real field for T = double, of a complex one,
// interleaved, for T = Complex; as many fields as the spans hold.
template <class T, class Forward>
void forward_form(Forward &forward, std::span<const T> samples, std::span<double> coefRe,
                  std::span<double> coefIm)
{
    if constexpr (std::is_same_v<T, double>)
        forward.transform_real(samples, coefRe, coefIm);
    else
        forward.transform(samples, coefRe, coefIm);
}

// Samples of coefRe, coefIm by an inverse object: those of a real field for
// T = double (the negative orders not read), complex ones, interleaved, for
// T = Complex; as many fields as the spans hold.
template <class T, class Inverse>
void inverse_form(Inverse &inverse, std::span<const double> coefRe,
                  std::span<const double> coefIm, std::span<T> samples)
{
    if constexpr (std::is_same_v<T, double>)
        inverse.transform_real(coefRe, coefIm, samples);
    else
        inverse.transform(coefRe, coefIm, samples);
}

// --- Shapes ---

inline std::vector<py::ssize_t> shape_of(const py::array &a)
{
    return {a.shape(), a.shape() + a.ndim()};
}

// "(a, b, ...)", a shape as NumPy prints it.
inline std::string shape_text(const std::vector<py::ssize_t> &shape)
{
    std::string text = "(";
    for (std::size_t d = 0; d < shape.size(); ++d)
        text += (d ? ", " : "") + std::to_string(shape[d]);
    return text + (shape.size() == 1 ? ",)" : ")");
}

inline std::string shape_text(const py::array &a) { return shape_text(shape_of(a)); }

// `shape` with k fields along a first axis in front.
inline std::vector<py::ssize_t> of_fields(py::ssize_t k, std::vector<py::ssize_t> shape)
{
    shape.insert(shape.begin(), k);
    return shape;
}

// The values of an array of the given shape.
inline std::size_t values_of(const std::vector<py::ssize_t> &shape)
{
    std::size_t n = 1;
    for (py::ssize_t extent : shape) n *= static_cast<std::size_t>(extent);
    return n;
}

// An argument of one field or of k >= 1 of them along a first axis, and k
// (0 for one field without that axis).
struct Fields {
    py::array array;
    py::ssize_t k = 0;

    std::size_t count() const { return k == 0 ? 1 : static_cast<std::size_t>(k); }
    // The shape of the result of each field's `shape`, with the fields' axis
    // where the argument has one.
    std::vector<py::ssize_t> shape(const std::vector<py::ssize_t> &one) const
    {
        return k == 0 ? one : of_fields(k, one);
    }
};

// The fields of `array`, each of `dimensions` dimensions, where it has that
// many or one more (the fields' axis, k >= 1); nothing otherwise.
inline std::optional<Fields> fields_along_first_axis(const py::array &array,
                                                     py::ssize_t dimensions)
{
    if (array.ndim() == dimensions) return Fields{array, 0};
    if (array.ndim() == dimensions + 1 && array.shape(0) >= 1)
        return Fields{array, array.shape(0)};
    return std::nullopt;
}

// The argument `name`, an array of numbers, as one field of shape `one` or
// k >= 1 of them along a first axis.
inline Fields fields_of_shape(const char *where, const char *name, py::handle value,
                              const std::vector<py::ssize_t> &one)
{
    const py::array a = numeric_array(where, name, value);
    const auto fields = fields_along_first_axis(a, static_cast<py::ssize_t>(one.size()));
    if (fields && shape_of(a) == fields->shape(one)) return *fields;
    fail(where, std::string(name) + " must have shape " + shape_text(one) + " or (k, " +
                    shape_text(one).substr(1) + " with k >= 1, got " + shape_text(a));
}

// The argument `name`, an array of numbers of the given shape.
inline py::array array_of_shape(const char *where, const char *name, py::handle value,
                                const std::vector<py::ssize_t> &shape)
{
    const py::array a = numeric_array(where, name, value);
    if (shape_of(a) != shape)
        fail(where, std::string(name) + " must have shape " + shape_text(shape) + ", got " +
                        shape_text(a));
    return a;
}

// The bandwidth of a grid argument: its shape must be (2bw, 2bw), bw >= 1,
// or, where many fields are taken, (k, 2bw, 2bw) with k >= 1 as well.
inline int grid_bandwidth(const char *where, const char *name, const py::array &grid,
                          bool manyFields = false)
{
    const py::ssize_t d = grid.ndim();
    const bool shapeFits = d == 2 || (manyFields && d == 3 && grid.shape(0) >= 1);
    const py::ssize_t rows = shapeFits ? grid.shape(d - 2) : 0;
    if (!shapeFits || rows != grid.shape(d - 1) || rows < 2 || rows % 2 != 0 ||
        rows / 2 > std::numeric_limits<int>::max())
        fail(where, std::string(name) + " must have shape (2bw, 2bw)" +
                        (manyFields ? " or (k, 2bw, 2bw) with bw >= 1 and k >= 1"
                                    : " with bw >= 1") +
                        ", got " + shape_text(grid));
    return static_cast<int>(rows / 2);
}

// The bandwidth of a coefficient argument: one dimension of bw^2 entries,
// bw >= 1, or, where many fields are taken, (k, bw^2) with k >= 1 as well.
inline int coefficient_bandwidth(const char *where, const char *name, const py::array &coefs,
                                 bool manyFields = false)
{
    constexpr std::int64_t kLargest = std::numeric_limits<int>::max();
    const py::ssize_t d = coefs.ndim();
    const bool shapeFits = d == 1 || (manyFields && d == 2 && coefs.shape(0) >= 1);
    const std::int64_t n = shapeFits ? coefs.shape(d - 1) : 0;
    if (n >= 1 && n <= kLargest * kLargest) {
        auto bw = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
        while (bw * bw > n) --bw;
        while ((bw + 1) * (bw + 1) <= n) ++bw;
        if (bw * bw == n) return static_cast<int>(bw);
    }
    fail(where, std::string(name) + " must have shape (bw^2,)" +
                    (manyFields ? " or (k, bw^2) with bw >= 1 and k >= 1" : " with bw >= 1") +
                    ", got " + shape_text(coefs));
}

// "(k, " for an argument of k fields along its first axis, else "(".
inline std::string leading_axis(const py::array &array, py::ssize_t fieldDimensions)
{
    return array.ndim() > fieldDimensions ? "(" + std::to_string(array.shape(0)) + ", " : "(";
}

// Refuses the grid argument `name` unless it has bandwidth bw; with
// manyFields it may hold k fields along a first axis.
inline void expect_grid_bandwidth(const char *where, const char *name, const py::array &grid,
                                  int bw, bool manyFields = false)
{
    if (grid_bandwidth(where, name, grid, manyFields) != bw) {
        const std::string k = leading_axis(grid, 2);
        fail(where, std::string(name) + " has shape " + shape_text(grid) + ", expected " +
                        (k == "(" ? "(" : "(k, ") + "2bw, 2bw) = " + k + std::to_string(2 * bw) +
                        ", " + std::to_string(2 * bw) + ") for bw = " + std::to_string(bw));
    }
}

// Refuses the coefficient argument `name` unless it has bandwidth bw; with
// manyFields it may hold k fields along a first axis.
inline void expect_coefficient_bandwidth(const char *where, const char *name,
                                         const py::array &coefs, int bw, bool manyFields = false)
{
    if (coefficient_bandwidth(where, name, coefs, manyFields) != bw) {
        const std::string k = leading_axis(coefs, 1);
        fail(where, std::string(name) + " has shape " + shape_text(coefs) + ", expected " +
                        (k == "(" ? "(bw^2,)" : "(k, bw^2)") + " = " + k +
                        std::to_string(bw * bw) + (k == "(" ? ",)" : ")") + " for bw = " +
                        std::to_string(bw));
    }
}

// --- Objects ---

// The names by which a bound transform class is known in its messages:
// "Transform", and how one is made, "Transform(bw, ...)".
struct BoundClass {
    const char *name;
    const char *maker;
};

// Where `self`, an object of the bound class C, holds its C++ object;
// TypeError for anything that is not one.
template <class C>
py::detail::value_and_holder held_object(const BoundClass &cls, py::handle self)
{
    if (!py::isinstance<C>(self))
        throw py::type_error(std::string(cls.name) + " method called on " + shown(self));
    auto *instance = reinterpret_cast<py::detail::instance *>(self.ptr());
    return instance->get_value_and_holder(py::detail::get_type_info(typeid(C)));
}

// The C++ object that `self` holds.  pybind11 hands a method an object made
// by __new__ alone, whose __init__ never ran, as uninitialised memory: such
// an object (and anything that is not one of C) raises TypeError instead.
template <class C>
C &initialised(const BoundClass &cls, py::handle self)
{
    py::detail::value_and_holder held = held_object<C>(cls, self);
    if (!held.holder_constructed())
        throw py::type_error(std::string(cls.name) + ": the object was never initialised; " +
                             "make it with " + cls.maker);
    return *held.value_ptr<C>();
}

// A member function of C bound with the check of `self` (initialised).
template <class C, class R, class... Args>
auto checked(const BoundClass &cls, R (C::*method)(Args...))
{
    return [cls, method](py::handle self, Args... args) {
        return (initialised<C>(cls, self).*method)(args...);
    };
}

template <class C, class R, class... Args>
auto checked(const BoundClass &cls, R (C::*method)(Args...) const)
{
    return [cls, method](py::handle self, Args... args) {
        return (initialised<C>(cls, self).*method)(args...);
    };
}

// The __init__ of a bound class C: makes the C++ object of `self` with
// make(), a std::unique_ptr<C>, once.  On an object that is made it raises
// TypeError and leaves the object as it is, where pybind11's own
// constructors return None and keep it silently (bind_transform_init).
template <class C, class Make>
void construct_once(const BoundClass &cls, py::handle self, Make &&make)
{
    py::detail::value_and_holder held = held_object<C>(cls, self);
    if (held.holder_constructed())
        throw py::type_error(std::string(cls.name) + ".__init__: the object is already made, " +
                             shown(self) + "; make a new one for other settings");
    py::detail::initimpl::construct<py::class_<C>>(held, std::forward<Make>(make)(), false);
}

// The keywords of a transform's options with their defaults, in the order
// of OptionArguments.
inline auto option_keywords()
{
    return std::make_tuple(py::arg("cutoff") = py::none(), py::arg("threads") = 1,
                           py::arg("legendre") = "automatic",
                           py::arg("memory_budget") = py::none());
}

// Binds init(self, ..., options) (which calls construct_once) as the
// __init__ of `cls`: the positional arguments `leading`, then the keywords of
// the options.  A plain function under another name than __init__, so that
// pybind11 does not make it a constructor of its own.
template <class C, class Init, class... Leading>
void bind_transform_init(py::class_<C> &cls, Init &&init, const Leading &...leading)
{
    std::apply(
        [&](const auto &...options) {
            cls.attr("__init__") =
                py::cpp_function(std::forward<Init>(init), py::name("_init"), py::is_method(cls),
                                 leading..., py::kw_only(), options...);
        },
        option_keywords());
}

// Binds the settings of a transform class C as read-only properties: bw,
// cutoff, threads, legendre (the step it runs, by its Python name) and bytes
// (documented by `bytesDoc`), each of C's member of that name.
template <class C>
void bind_settings(py::class_<C> &bound, const BoundClass &cls, const char *bytesDoc)
{
    bound.def_property_readonly("bw", checked(cls, &C::bw), "int: the bandwidth.")
        .def_property_readonly("cutoff", checked(cls, &C::cutoff),
                               "int: the cutoff; orders below it run the seminaive algorithm.")
        .def_property_readonly("threads", checked(cls, &C::threads),
                               "int: the threads the transforms compute on (for threads=0, "
                               "one per core).")
        .def_property_readonly(
            "legendre",
            [cls](py::handle self) { return legendre_name(initialised<C>(cls, self).legendre()); },
            R"(str: the Legendre step the transforms run, "tables", "on_the_fly" or "sampled".)")
        .def_property_readonly("bytes", checked(cls, &C::bytes), bytesDoc);
}

// "cutoff=8, threads=1, legendre='sampled'": the options of a transform as
// its repr shows them.
template <class C>
std::string settings_text(const C &transform)
{
    return "cutoff=" + std::to_string(transform.cutoff()) +
           ", threads=" + std::to_string(transform.threads()) + ", legendre='" +
           legendre_name(transform.legendre()) + "'";
}

}  // namespace sphercoef::python

#endif
