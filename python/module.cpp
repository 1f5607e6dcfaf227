// The Python module `sphercoef`: the transforms of the C++ interface over
// NumPy arrays.  NumPy holds complex values interleaved, the C++ objects in
// two arrays of parts: complex inputs are split once into arrays that a
// Transform keeps, complex outputs interleaved once into the new NumPy
// array; real grids go to the objects as they are.  The GIL is released
// while the C++ objects work.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "checks.hpp"
#include "options.hpp"
#include "primitive.h"
#include "sphercoef.hpp"
#include "engine/thread_pool.hpp"
#include "kernels/fused_dots.hpp"

namespace py = pybind11;

namespace {

using Complex = std::complex<double>;
using sphercoef::Buffer;

// --- Arguments ---

// A NumPy array of T in C order whose data may be read as T values.
constexpr int kCOrderAligned = static_cast<int>(py::array::c_style) |
                               static_cast<int>(py::detail::npy_api::NPY_ARRAY_ALIGNED_);
template <class T>
using CArray = py::array_t<T, kCOrderAligned>;

template <class T>
std::string dtype_name()
{
    return py::str(py::dtype::of<T>());
}

// `value` as an array of dtype T, as it lies (an object that is not an
// array is turned into one by NumPy): another dtype, or an object that
// NumPy does not turn into an array of T as it stands, raises ValueError
// naming the argument.  Shapes and sizes are checked on this array, before
// c_order copies anything.
template <class T>
py::array typed_array(const char *name, py::handle value, const char *hint = "")
{
    const py::array any = py::array::ensure(value);
    if (!any)
        throw py::value_error(std::string(name) + " must be a NumPy array of " + dtype_name<T>() +
                              hint);
    if (!py::isinstance<py::array_t<T>>(any))
        throw py::value_error(std::string(name) + " must have dtype " + dtype_name<T>() +
                              ", got " + std::string(py::str(any.dtype())) + hint);
    return any;
}

// An array of dtype T (from typed_array) in C order: copied once when it is
// not C-contiguous.
template <class T>
CArray<T> c_order(const py::array &array)
{
    return CArray<T>::ensure(array);
}

// "(a, b, ...)", the shape of an array.
std::string shape_text(const py::array &a)
{
    std::string text = "(";
    for (py::ssize_t d = 0; d < a.ndim(); ++d)
        text += (d ? ", " : "") + std::to_string(a.shape(d));
    return text + (a.ndim() == 1 ? ",)" : ")");
}

// The bandwidth of a grid argument: its shape must be (2bw, 2bw), bw >= 1,
// or, where many fields are taken, (k, 2bw, 2bw) with k >= 1 as well.
int grid_bandwidth(const char *name, const py::array &grid, bool manyFields = false)
{
    const py::ssize_t d = grid.ndim();
    const bool shapeFits = d == 2 || (manyFields && d == 3 && grid.shape(0) >= 1);
    const py::ssize_t rows = shapeFits ? grid.shape(d - 2) : 0;
    if (!shapeFits || rows != grid.shape(d - 1) || rows < 2 || rows % 2 != 0 ||
        rows / 2 > std::numeric_limits<int>::max())
        throw py::value_error(std::string(name) + " must have shape (2bw, 2bw)" +
                              (manyFields ? " or (k, 2bw, 2bw) with bw >= 1 and k >= 1"
                                          : " with bw >= 1") +
                              ", got " + shape_text(grid));
    return static_cast<int>(rows / 2);
}

// The bandwidth of a coefficient argument: one dimension of bw^2 entries,
// bw >= 1, or, where many fields are taken, (k, bw^2) with k >= 1 as well.
int coefficient_bandwidth(const char *name, const py::array &coefs, bool manyFields = false)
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
    throw py::value_error(std::string(name) + " must have shape (bw^2,)" +
                          (manyFields ? " or (k, bw^2) with bw >= 1 and k >= 1" : " with bw >= 1") +
                          ", got " + shape_text(coefs));
}

// The samples argument, of dtype T: complex128, or float64 for real samples.
template <class T>
py::array samples_argument(py::handle value)
{
    return typed_array<T>("samples", value,
                          std::is_same_v<T, Complex> ? " (pass real=True for real samples)" : "");
}

// "(k, " for an argument of k fields along its first axis, else "(".
std::string leading_axis(const py::array &array, py::ssize_t fieldDimensions)
{
    return array.ndim() > fieldDimensions ? "(" + std::to_string(array.shape(0)) + ", " : "(";
}

// Raises ValueError unless the grid argument `name` has bandwidth bw; with
// manyFields it may hold k fields along a first axis.
void expect_grid_bandwidth(const char *name, const py::array &grid, int bw, bool manyFields = false)
{
    if (grid_bandwidth(name, grid, manyFields) != bw) {
        const std::string k = leading_axis(grid, 2);
        throw py::value_error(std::string(name) + " has shape " + shape_text(grid) +
                              ", expected " + (k == "(" ? "(" : "(k, ") + "2bw, 2bw) = " + k +
                              std::to_string(2 * bw) + ", " + std::to_string(2 * bw) +
                              ") for bw = " + std::to_string(bw));
    }
}

// Raises ValueError unless the coefficient argument `name` has bandwidth
// bw; with manyFields it may hold k fields along a first axis.
void expect_coefficient_bandwidth(const char *name, const py::array &coefs, int bw,
                                  bool manyFields = false)
{
    if (coefficient_bandwidth(name, coefs, manyFields) != bw) {
        const std::string k = leading_axis(coefs, 1);
        throw py::value_error(std::string(name) + " has shape " + shape_text(coefs) +
                              ", expected " + (k == "(" ? "(bw^2,)" : "(k, bw^2)") + " = " + k +
                              std::to_string(bw * bw) + (k == "(" ? ",)" : ")") + " for bw = " +
                              std::to_string(bw));
    }
}

// Whether value is a bool: Python's or NumPy's.
bool is_bool(py::handle value)
{
    return py::isinstance<py::bool_>(value) ||
           py::isinstance(value, py::module_::import("numpy").attr("bool_"));
}

// The value of an int argument (a Python int or a NumPy integer, not a bool)
// that must lie in [least, most] (by default any int); ValueError naming it
// otherwise.
int int_argument(const char *name, py::handle value,
                 int least = std::numeric_limits<int>::min(),
                 int most = std::numeric_limits<int>::max())
{
    const std::string range = " must be an int from " + std::to_string(least) + " to " +
                              std::to_string(most);
    if (is_bool(value) || !PyIndex_Check(value.ptr()))
        throw py::value_error(std::string(name) + range + ", got " +
                              std::string(py::repr(value)));
    const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!number) throw py::error_already_set();
    const long long n = PyLong_AsLongLong(number.ptr());
    if (n == -1 && PyErr_Occurred()) PyErr_Clear();
    else if (n >= least && n <= most) return static_cast<int>(n);
    throw py::value_error(std::string(name) + range + ", got " + std::string(py::repr(value)));
}

// The value of a bool argument (Python's or NumPy's); ValueError naming it
// otherwise.
bool bool_argument(const char *name, py::handle value)
{
    if (!is_bool(value))
        throw py::value_error(std::string(name) + " must be True or False, got " +
                              std::string(py::repr(value)));
    return PyObject_IsTrue(value.ptr()) == 1;
}

// The bandwidth argument `bw`.
int bandwidth_argument(py::handle bw) { return int_argument("bw", bw, 1); }

// The thread count: 0 for all cores, else the number of threads.
int thread_count(py::handle threads)
{
    return int_argument("threads", threads, 0, sphercoef::detail::kMaxThreads);
}

// The cutoff: bw for None.
int cutoff_for(py::handle cutoff, int bw)
{
    return cutoff.is_none() ? bw : int_argument("cutoff", cutoff, 0);
}

// The Legendre step named by the keyword `legendre`: "automatic", "tables"
// or "on_the_fly".
sphercoef::Legendre legendre_argument(py::handle value)
{
    using sphercoef::Legendre;
    if (py::isinstance<py::str>(value)) {
        const std::string name = py::cast<std::string>(value);
        if (name == "automatic") return Legendre::automatic;
        if (name == "tables") return Legendre::tables;
        if (name == "on_the_fly") return Legendre::on_the_fly;
    }
    throw py::value_error("legendre must be 'automatic', 'tables' or 'on_the_fly', got " +
                          std::string(py::repr(value)));
}

const char *legendre_name(sphercoef::Legendre legendre)
{
    return legendre == sphercoef::Legendre::tables ? "tables" : "on_the_fly";
}

// The bytes the tables may take: 0 (the default budget) for None, else a
// positive int that fits 64 bits.
std::size_t memory_budget_argument(py::handle value)
{
    if (value.is_none()) return 0;
    const char *range = "memory_budget must be None or an int from 1 to 2**64 - 1 (bytes), got ";
    if (is_bool(value) || !PyIndex_Check(value.ptr()))
        throw py::value_error(range + std::string(py::repr(value)));
    const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!number) throw py::error_already_set();
    const unsigned long long n = PyLong_AsUnsignedLongLong(number.ptr());
    if (n == static_cast<unsigned long long>(-1) && PyErr_Occurred()) PyErr_Clear();
    else if (n >= 1) return static_cast<std::size_t>(n);
    throw py::value_error(range + std::string(py::repr(value)));
}

// --- Complex values ---

// re[i] + i im[i] = values[i], i < n.
void split(const Complex *values, std::size_t n, double *re, double *im)
{
    const double *pairs = reinterpret_cast<const double *>(values);
    for (std::size_t i = 0; i < n; ++i) {
        re[i] = pairs[2 * i];
        im[i] = pairs[2 * i + 1];
    }
}

// values[i] = re[i] + i im[i], i < n.
void interleave(const double *re, const double *im, std::size_t n, Complex *values)
{
    double *pairs = reinterpret_cast<double *>(values);
    for (std::size_t i = 0; i < n; ++i) {
        pairs[2 * i] = re[i];
        pairs[2 * i + 1] = im[i];
    }
}

// The first n doubles of each of two buffers, made (zero) when first
// needed, or larger when n is (n fits an int).
std::pair<std::span<double>, std::span<double>> parts(Buffer &re, Buffer &im, std::size_t n)
{
    for (Buffer *b : {&re, &im})
        if (static_cast<std::size_t>(b->size()) < n) *b = Buffer(static_cast<int>(n));
    return {re.values().first(n), im.values().first(n)};
}

// A new C-order NumPy array of T with the given shape.
template <class T>
py::array_t<T> new_array(std::vector<py::ssize_t> shape)
{
    return py::array_t<T>(std::move(shape));
}

// --- Transform ---

// A transform of bandwidth bw and its options: the C++ forward and inverse
// objects, each made when first used and kept, and the arrays of parts that
// carry complex coefficients between NumPy and them (complex samples go to
// the objects as NumPy holds them, interleaved).  The Legendre step is
// decided when the Transform is made (the one `automatic` takes), so that
// both objects run the one reported and share its tables.  One call at a
// time computes; calls from other Python threads wait.  Every option and
// size is checked when it is made, before anything is allocated.
class Transform {
public:
    Transform(int bw, py::handle cutoff, py::handle threads, py::handle legendre,
              py::handle memoryBudget)
        : bw_(bw)
    {
        options_.cutoff = cutoff_for(cutoff, bw);
        options_.threads = thread_count(threads);
        options_.legendre = legendre_argument(legendre);
        options_.memory_budget = memory_budget_argument(memoryBudget);
        sphercoef::detail::check_cutoff("Transform", bw_, options_.cutoff);
        const sphercoef::detail::EngineSettings settings =
            sphercoef::detail::engine_settings("Transform", bw_, options_);
        legendre_ = sphercoef::detail::legendre_of(settings.step);
        // The sampled form of the table step is automatic's alone: the
        // objects are made with automatic there, which takes it again.
        if (settings.step != sphercoef::detail::LegendreStep::sampled) options_.legendre = legendre_;
    }

    int bw() const { return bw_; }
    int cutoff() const { return options_.cutoff; }
    int threads() const { return options_.threads; }
    std::string legendre() const { return legendre_name(legendre_); }

    // The bytes that the C++ objects made so far hold, a table set they
    // share counted in full for each.
    std::size_t bytes()
    {
        std::size_t total = 0;
        compute([&] {
            if (forward_) total += forward_->bytes();
            if (inverse_) total += inverse_->bytes();
        });
        return total;
    }

    // Coefficients (bw^2, complex) of samples (2bw, 2bw): complex, or real
    // when `real`; (k, bw^2) of k fields (k, 2bw, 2bw).
    py::array forward(py::handle samples, py::handle real)
    {
        return bool_argument("real", real)
                   ? forward_of<double>(checked_samples<double>(samples))
                   : forward_of<Complex>(checked_samples<Complex>(samples));
    }

    // Samples (2bw, 2bw) of coefficients (bw^2, complex): complex, or real
    // when `real` (then the negative orders are not read); (k, 2bw, 2bw) of
    // k fields (k, bw^2).
    py::array inverse(py::handle coefs, py::handle real)
    {
        const bool realSamples = bool_argument("real", real);
        const py::array c = typed_array<Complex>("coefs", coefs);
        expect_coefficient_bandwidth("coefs", c, bw_, true);
        return realSamples ? inverse_of<double>(c) : inverse_of<Complex>(c);
    }

    // The coefficients of samples of bandwidth bw, complex or real (T): of
    // one field (2bw, 2bw), or of k fields (k, 2bw, 2bw) in one call.
    template <class T>
    py::array forward_of(const py::array &samples)
    {
        const bool many = samples.ndim() == 3;
        const std::size_t fields = many ? static_cast<std::size_t>(samples.shape(0)) : 1;
        const CArray<T> grid = c_order<T>(samples);
        const auto cc = static_cast<py::ssize_t>(coefficients());
        py::array_t<Complex> coefs = many ? new_array<Complex>({samples.shape(0), cc})
                                          : new_array<Complex>({cc});
        const T *in = grid.data();
        Complex *out = coefs.mutable_data();
        compute([&] {
            sphercoef::ForwardTransform &forward = forward_object();
            for_field_groups(fields, [&](std::size_t first, std::size_t count) {
                const auto [coefRe, coefIm] = parts(coefRe_, coefIm_, count * coefficients());
                const std::span<const T> group(in + first * grid_size(), count * grid_size());
                if constexpr (std::is_same_v<T, double>)
                    forward.transform_real(group, coefRe, coefIm);
                else
                    forward.transform(group, coefRe, coefIm);
                interleave(coefRe.data(), coefIm.data(), count * coefficients(),
                           out + first * coefficients());
            });
        });
        return coefs;
    }

    // The samples, complex or real (T), of coefficients of bandwidth bw: of
    // one field (bw^2,), or of k fields (k, bw^2) in one call.
    template <class T>
    py::array inverse_of(const py::array &coefficientArray)
    {
        const bool many = coefficientArray.ndim() == 2;
        const std::size_t fields = many ? static_cast<std::size_t>(coefficientArray.shape(0)) : 1;
        const CArray<Complex> coefs = c_order<Complex>(coefficientArray);
        const py::ssize_t n = 2 * py::ssize_t{bw_};
        py::array_t<T> samples = many ? new_array<T>({coefficientArray.shape(0), n, n})
                                      : new_array<T>({n, n});
        const Complex *in = coefs.data();
        T *out = samples.mutable_data();
        compute([&] {
            sphercoef::InverseTransform &inverse = inverse_object();
            for_field_groups(fields, [&](std::size_t first, std::size_t count) {
                const auto [coefRe, coefIm] = parts(coefRe_, coefIm_, count * coefficients());
                split(in + first * coefficients(), count * coefficients(), coefRe.data(),
                      coefIm.data());
                const std::span<T> group(out + first * grid_size(), count * grid_size());
                if constexpr (std::is_same_v<T, double>)
                    inverse.transform_real(coefRe, coefIm, group);
                else
                    inverse.transform(coefRe, coefIm, group);
            });
        });
        return samples;
    }

private:
    // The samples argument, of bandwidth bw.
    template <class T>
    py::array checked_samples(py::handle value) const
    {
        const py::array samples = samples_argument<T>(value);
        expect_grid_bandwidth("samples", samples, bw_, true);
        return samples;
    }

    // work(first, count) for the fields of a call in groups of at most
    // kernels::kMaxFields, the fields that the transforms take at once: the
    // coefficient parts then hold a group, whatever the number of fields.
    template <class Work>
    static void for_field_groups(std::size_t fields, Work &&work)
    {
        const auto group = static_cast<std::size_t>(sphercoef::kernels::kMaxFields);
        for (std::size_t first = 0; first < fields; first += group)
            work(first, std::min(group, fields - first));
    }

    std::size_t grid_size() const
    {
        return static_cast<std::size_t>(sphercoef::detail::grid_doubles(bw_).value());
    }
    std::size_t coefficients() const
    {
        return static_cast<std::size_t>(sphercoef::detail::coefficient_doubles(bw_).value());
    }

    // Runs work without the GIL, one call at a time.
    template <class Work>
    void compute(Work &&work)
    {
        py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        work();
    }

    sphercoef::ForwardTransform &forward_object()
    {
        if (!forward_) forward_.emplace(bw_, options_);
        return *forward_;
    }

    sphercoef::InverseTransform &inverse_object()
    {
        if (!inverse_) inverse_.emplace(bw_, options_);
        return *inverse_;
    }

    int bw_;
    sphercoef::TransformOptions options_;  // cutoff 0..bw, legendre resolved (see the constructor)
    sphercoef::Legendre legendre_;         // the step reported: tables or on_the_fly
    std::mutex mutex_;
    std::optional<sphercoef::ForwardTransform> forward_;
    std::optional<sphercoef::InverseTransform> inverse_;
    Buffer coefRe_, coefIm_;
};

// The Transform that `self` holds.  pybind11 hands a method an object made
// by Transform.__new__ alone, whose __init__ never ran, as uninitialised
// memory: such an object (and anything that is not a Transform) raises
// TypeError instead.
Transform &initialised(py::handle self)
{
    if (!py::isinstance<Transform>(self))
        throw py::type_error("Transform method called on " + std::string(py::repr(self)));
    auto *instance = reinterpret_cast<py::detail::instance *>(self.ptr());
    py::detail::value_and_holder held =
        instance->get_value_and_holder(py::detail::get_type_info(typeid(Transform)));
    if (!held.holder_constructed())
        throw py::type_error(
            "Transform: the object was never initialised; make it with Transform(bw, ...)");
    return *held.value_ptr<Transform>();
}

// A method of Transform bound with a check of `self` (see initialised).
template <class R, class... Args>
auto checked(R (Transform::*method)(Args...))
{
    return [method](py::handle self, Args... args) { return (initialised(self).*method)(args...); };
}

template <class R>
auto checked(R (Transform::*method)() const)
{
    return [method](py::handle self) { return (initialised(self).*method)(); };
}

// --- Module functions ---

// The step of the one-call functions, which make a Transform for a single
// call: automatic's choice, so that their results are a Transform's to the
// bit (at small bw that is the sampled tables, made for the one call).
const py::str kOneCallLegendre("automatic");

// A Transform for one call: bw, cutoff and threads from the caller.
Transform one_call_transform(int bw, py::handle cutoff, py::handle threads)
{
    return Transform(bw, cutoff, threads, kOneCallLegendre, py::none());
}

template <class T>
py::array forward_once(py::handle samples, py::handle cutoff, py::handle threads)
{
    const py::array grid = samples_argument<T>(samples);
    return one_call_transform(grid_bandwidth("samples", grid, true), cutoff, threads)
        .forward_of<T>(grid);
}

py::array forward(py::handle samples, py::handle real, py::handle cutoff, py::handle threads)
{
    return bool_argument("real", real) ? forward_once<double>(samples, cutoff, threads)
                                       : forward_once<Complex>(samples, cutoff, threads);
}

py::array inverse(py::handle coefs, py::handle real, py::handle cutoff, py::handle threads)
{
    const bool realSamples = bool_argument("real", real);
    const py::array c = typed_array<Complex>("coefs", coefs);
    Transform transform =
        one_call_transform(coefficient_bandwidth("coefs", c, true), cutoff, threads);
    return realSamples ? transform.inverse_of<double>(c) : transform.inverse_of<Complex>(c);
}

// The zonal coefficients z_l = c(l, 0), l < bw, of samples (2bw, 2bw).
template <class T>
py::array zonal_of(const py::array &samples)
{
    const int bw = grid_bandwidth("samples", samples);
    sphercoef::detail::check_zonal_sizes("zonal", bw);
    const CArray<T> grid = c_order<T>(samples);
    const std::size_t n = static_cast<std::size_t>(sphercoef::detail::grid_doubles(bw).value());
    py::array_t<Complex> zonal = new_array<Complex>({bw});
    const T *in = grid.data();
    Complex *out = zonal.mutable_data();
    {
        py::gil_scoped_release release;
        sphercoef::ZonalTransform transform(bw);
        std::vector<double> zRe(bw), zIm(bw);
        if constexpr (std::is_same_v<T, double>) {
            transform.transform_real({in, n}, zRe, zIm);
        } else {
            std::vector<double> re(n), im(n);
            split(in, n, re.data(), im.data());
            transform.transform(re, im, zRe, zIm);
        }
        interleave(zRe.data(), zIm.data(), zRe.size(), out);
    }
    return zonal;
}

py::array zonal(py::handle samples, py::handle real)
{
    return bool_argument("real", real) ? zonal_of<double>(samples_argument<double>(samples))
                                       : zonal_of<Complex>(samples_argument<Complex>(samples));
}

py::array convolve(py::handle signal, py::handle filter)
{
    const py::array s = typed_array<double>("signal", signal);
    const int bw = grid_bandwidth("signal", s);
    const py::array f = typed_array<double>("filter", filter);
    expect_grid_bandwidth("filter", f, bw);
    sphercoef::detail::check_convolution_sizes("convolve", bw);
    const CArray<double> signalGrid = c_order<double>(s), filterGrid = c_order<double>(f);
    py::array_t<double> out = new_array<double>({2 * py::ssize_t{bw}, 2 * py::ssize_t{bw}});
    const std::size_t n = static_cast<std::size_t>(sphercoef::detail::grid_doubles(bw).value());
    const std::span<const double> in{signalGrid.data(), n}, filterIn{filterGrid.data(), n};
    const std::span<double> result{out.mutable_data(), n};
    {
        py::gil_scoped_release release;
        sphercoef::Convolution(bw).convolve(in, filterIn, result);
    }
    return out;
}

// The non-negative orders of coefs (bw^2) in degree order: c(l, m) for
// l = 0..bw-1, m = 0..l, bw(bw+1)/2 values.
py::array degree_order(py::handle coefs)
{
    const py::array array = typed_array<Complex>("coefs", coefs);
    const int bw = coefficient_bandwidth("coefs", array);
    sphercoef::detail::check_fits_int("degree_order", bw,
                                      sphercoef::detail::coefficient_doubles(bw),
                                      "the coefficient array");
    const CArray<Complex> c = c_order<Complex>(array);
    py::array_t<Complex> out = new_array<Complex>({py::ssize_t{bw} * (bw + 1) / 2});
    const Complex *in = c.data();
    Complex *o = out.mutable_data();
    for (int l = 0; l < bw; ++l)
        for (int m = 0; m <= l; ++m) *o++ = in[sphercoef::coefficient_index(bw, l, m)];
    return out;
}

// The colatitudes theta_j (the kit's sample angles) and longitudes phi_k of
// the grid of bandwidth bw, 2bw each.
py::tuple grid(py::handle bwArgument)
{
    const int bw = bandwidth_argument(bwArgument);
    static_cast<void>(sphercoef::grid_size(bw));  // (2bw)^2 fits an int
    const int n = 2 * bw;
    py::array_t<double> theta = new_array<double>({n}), phi = new_array<double>({n});
    ArcCosEvalPts(n, theta.mutable_data());
    double *p = phi.mutable_data();
    for (int k = 0; k < n; ++k) p[k] = 2 * std::numbers::pi * k / n;
    return py::make_tuple(theta, phi);
}

// The index of c(l, m) among the bw^2 coefficients.
int index_of(py::handle l, py::handle m, py::handle bw)
{
    return sphercoef::coefficient_index(bandwidth_argument(bw), int_argument("l", l),
                                        int_argument("m", m));
}

}  // namespace

PYBIND11_MODULE(sphercoef, mod)
{
    mod.doc() = R"(Spherical-harmonic transforms on the 2bw x 2bw equiangular grid.

Grids are NumPy arrays of shape (2bw, 2bw): row j is the colatitude
theta_j = (2j+1) pi / (4bw), column k the longitude phi_k = 2 pi k / (2bw)
(see grid(bw)).  forward() and inverse() also take many fields at once
along a leading axis: samples (k, 2bw, 2bw) to coefficients (k, bw^2) and
back.  Coefficients are complex arrays of bw^2 values c(l, m),
0 <= |m| <= l < bw, at index(l, m, bw): orders m = 0..bw-1, then
-(bw-1)..-1, each order's degrees in increasing order.  They are taken with
respect to the orthonormal harmonics Y_l^m = P_l^m(cos theta) e^{i m phi} /
sqrt(2 pi) (m >= 0, P_l^m with the phase (-1)^m), Y_l^{-m} = (-1)^m
conj(Y_l^m); the constant 1 has c(0, 0) = sqrt(4 pi).

A bad argument raises ValueError naming it: an array of the wrong shape or
dtype, an int argument (bw, cutoff, threads, l, m, memory_budget) that is not a
Python int or NumPy integer in its range (a bool or a float is not), a
legendre= that is not one of its names, a real= that is not True or False,
a bw too large for the transforms' arrays.  A method of a
Transform that was never initialised raises TypeError; exhausted memory
MemoryError.  Arrays that are not C-contiguous are copied once, after their
checks.  The transforms release the GIL.  forward() and inverse() build
what they need on every call, with the Legendre step that Transform's
legendre="automatic" takes; a Transform builds it once for any number of
calls.)";

    py::class_<Transform>(mod, "Transform", R"(Forward and inverse transforms of one bandwidth.

Transform(bw, *, cutoff=None, threads=1, legendre="automatic",
memory_budget=None) keeps what its transforms need, made at their first
call, for any number of calls.  Orders below the cutoff (None: bw, the
fastest) use the seminaive algorithm, the others the naive one; the results
agree.  threads: an int from 0 to 1024, 0 for all cores.  legendre: the
Legendre step, "tables" (tables of some bw^3/6 doubles made once, shared by
the forward and inverse transforms; the fastest steady state), "on_the_fly"
(the functions computed as each transform runs; little set-up and memory)
or "automatic" (the faster one for bw and threads, the tables only where
they fit memory_budget), decided when the Transform is made.
memory_budget: the bytes the tables may take, an int from 1 up; None for a
quarter of the physical memory.  One call of an object computes at a time;
calls from other threads wait.)")
        .def(py::init([](py::handle bw, py::handle cutoff, py::handle threads,
                         py::handle legendre, py::handle memoryBudget) {
                 return std::make_unique<Transform>(bandwidth_argument(bw), cutoff, threads,
                                                    legendre, memoryBudget);
             }),
             py::arg("bw"), py::kw_only(), py::arg("cutoff") = py::none(),
             py::arg("threads") = 1, py::arg("legendre") = "automatic",
             py::arg("memory_budget") = py::none())
        .def_property_readonly("bw", checked(&Transform::bw), "The bandwidth.")
        .def_property_readonly("cutoff", checked(&Transform::cutoff), "The cutoff.")
        .def_property_readonly("threads", checked(&Transform::threads),
                               "The thread count (0: all cores).")
        .def_property_readonly("legendre", checked(&Transform::legendre),
                               R"(The Legendre step the transforms run: "tables" or "on_the_fly".)")
        .def_property_readonly("bytes", checked(&Transform::bytes),
                               R"(The bytes the transforms made so far hold (0 before the first
call), the tables that forward and inverse share counted for each.)")
        .def("forward", checked(&Transform::forward), py::arg("samples"), py::kw_only(),
             py::arg("real") = false,
             R"(The bw^2 complex coefficients of samples of shape (2bw, 2bw):
complex128, or float64 with real=True.  Samples of shape (k, 2bw, 2bw), k
fields, give coefficients of shape (k, bw^2) in one call (the same values
as k calls, computed together).)")
        .def("inverse", checked(&Transform::inverse), py::arg("coefs"), py::kw_only(),
             py::arg("real") = false,
             R"(The samples, shape (2bw, 2bw), of the bw^2 complex128 coefficients coefs:
complex128, or float64 with real=True (the function is taken real: the
negative orders and the imaginary parts of order 0 are not read).
Coefficients of shape (k, bw^2), k fields, give samples of shape
(k, 2bw, 2bw) in one call (the same values as k calls, computed together).)")
        .def("__repr__", [](py::handle self) {
            const Transform &t = initialised(self);
            return "Transform(" + std::to_string(t.bw()) + ", cutoff=" +
                   std::to_string(t.cutoff()) + ", threads=" + std::to_string(t.threads()) +
                   ", legendre='" + t.legendre() + "')";
        });

    mod.def("forward", &forward, py::arg("samples"), py::kw_only(), py::arg("real") = false,
          py::arg("cutoff") = py::none(), py::arg("threads") = 1,
          R"(The bw^2 complex coefficients of samples of shape (2bw, 2bw): complex128,
or float64 with real=True; of shape (k, bw^2) for k fields of samples
(k, 2bw, 2bw).  cutoff and threads as for Transform.)");
    mod.def("inverse", &inverse, py::arg("coefs"), py::kw_only(), py::arg("real") = false,
          py::arg("cutoff") = py::none(), py::arg("threads") = 1,
          R"(The samples, shape (2bw, 2bw), of bw^2 complex128 coefficients: complex128,
or float64 with real=True (the negative orders and the imaginary parts of
order 0 are then not read); of shape (k, 2bw, 2bw) for k fields of
coefficients (k, bw^2).  cutoff and threads as for Transform.)");
    mod.def("zonal", &zonal, py::arg("samples"), py::kw_only(), py::arg("real") = false,
          R"(The bw complex zonal coefficients z_l = c(l, 0) of samples of shape
(2bw, 2bw), complex128 or float64 with real=True, from the row sums of the
grid: for a function of colatitude alone, all its coefficients.)");
    mod.def("convolve", &convolve, py::arg("signal"), py::arg("filter"),
          R"(The samples (2bw, 2bw), float64, of the convolution of the real signal with
the real zonal filter (both float64 samples of shape (2bw, 2bw)): the
function with coefficients sqrt(4 pi / (2l+1)) z_l c(l, m), c those of the
signal and z_l the zonal coefficients of the filter.)");
    mod.def("index", &index_of, py::arg("l"), py::arg("m"), py::arg("bw"),
            "The index of c(l, m) in the bw^2 coefficients, 0 <= |m| <= l < bw.");
    mod.def("degree_order", &degree_order, py::arg("coefs"),
          R"(The non-negative orders of bw^2 coefficients in degree order, as the
sphercoef command writes them: c(l, m) for l = 0..bw-1, m = 0..l,
bw(bw+1)/2 values.)");
    mod.def("grid", &grid, py::arg("bw"),
          R"((theta, phi): the 2bw colatitudes (2j+1) pi / (4bw) of the grid rows and
the 2bw longitudes 2 pi k / (2bw) of its columns.)");
}
