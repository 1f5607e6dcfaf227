// sphercoef._core, the compiled part of the Python package: the transforms
// of the C++ interface over NumPy arrays.  Inputs of any numeric dtype are
// cast once, with the copy into C order where one is needed, to doubles or
// complex doubles.  NumPy holds complex values interleaved, the C++ objects
// in two arrays of parts: complex inputs are split once into arrays that a
// Transform keeps, complex outputs interleaved once into the new NumPy
// array; real grids go to the objects as they are.  The GIL is released
// while the C++ objects work.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "binding.hpp"
#include "support/checks.hpp"
#include "support/interruption.hpp"
#include <sphercoef/sphercoef.hpp>

namespace py = pybind11;

namespace {

namespace python = sphercoef::python;
using python::c_order;
using python::CArray;
using python::Complex;
using python::fail;
using python::numeric_array;
using sphercoef::Buffer;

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

// --- Signals during a transform ---

// The signals that arrive while the C++ objects compute, Ctrl-C above all:
// Python runs their handlers between bytecodes, so a call that computes for
// seconds would hold them back until it returns.  The thread that called
// (it computes as a member of the objects' thread pool) looks at the clock
// at its row blocks and orders of the transform (support/interruption.hpp),
// and every kInterval takes the GIL and runs the handlers; when one raises
// (KeyboardInterrupt for Ctrl-C), the transform is told to stop and the
// exception is raised as the call returns.  A call shorter than kInterval
// never takes the GIL.  Signals that Python does not handle on the calling
// thread (it handles them on the main thread only) wait for the call to
// end, as before.
class SignalWatch final : public sphercoef::detail::Interruption {
public:
    static constexpr std::chrono::milliseconds kInterval{50};

    // The watch of a transform of bandwidth bw.  Its row blocks and orders
    // take from a fraction of a microsecond (bw 16), where a clock read at
    // each would show (some 25 ns), to tens of milliseconds (the lowest
    // orders at bw 2048, 8 fields): below bw 256 the clock is read at every
    // 8th, from bw 256 on at each.
    explicit SignalWatch(int bw) : caller_(std::this_thread::get_id()), stride_(bw < 256 ? 8 : 1)
    {
    }
    SignalWatch(const SignalWatch &) = delete;
    SignalWatch &operator=(const SignalWatch &) = delete;

    bool requested() noexcept override
    {
        if (raised_.load(std::memory_order_acquire)) return true;
        if (std::this_thread::get_id() != caller_ || ++asked_ % stride_ != 0) return false;
        const Clock::time_point now = Clock::now();
        if (last_ == Clock::time_point{}) last_ = now;
        if (now - last_ < kInterval) return false;
        last_ = now;
        return handlers_raise();
    }

    // Runs the pending signals' handlers now, on the calling thread, without
    // the GIL: whether one raised.
    bool handlers_raise() noexcept
    {
        const py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() == 0) return false;
        PyErr_Fetch(&type_, &value_, &traceback_);
        raised_.store(true, std::memory_order_release);
        return true;
    }

    // With the GIL: raises what a handler raised, if one did.
    void raise_if_raised()
    {
        if (!raised_.load(std::memory_order_acquire)) return;
        raised_.store(false);
        PyErr_Restore(type_, value_, traceback_);
        throw py::error_already_set();
    }

private:
    using Clock = std::chrono::steady_clock;

    std::thread::id caller_;
    unsigned stride_;  // questions per clock read
    // On the calling thread: its questions, and when it last ran the handlers
    // (or first read the clock).
    unsigned asked_ = 0;
    Clock::time_point last_{};
    std::atomic<bool> raised_{false};
    // What a handler raised.
    PyObject *type_ = nullptr, *value_ = nullptr, *traceback_ = nullptr;
};

// --- Transform ---

// A transform of bandwidth bw and its options: the C++ forward and inverse
// objects, each made when first used and kept, and the arrays of parts that
// carry complex coefficients between NumPy and them (complex samples go to
// the objects as NumPy holds them, interleaved).  The Legendre step is
// decided when the Transform is made (the one `automatic` takes), so that
// both objects run the one reported and share its tables.  One call at a
// time computes; calls from other Python threads wait, and both the call
// and the wait end early when a signal handler raises (SignalWatch).  Every
// option and size is checked when it is made, before anything is
// allocated, and named in the words of `where`, the function the caller
// called.
class Transform {
public:
    Transform(const char *where, int bw, const python::OptionArguments &options)
        : settings_(python::transform_options(where, bw, options).settings)
    {
    }

    int bw() const { return settings_.bandwidth(); }
    int cutoff() const { return settings_.cutoff(); }
    int threads() const { return settings_.threads(); }
    sphercoef::Legendre legendre() const { return settings_.legendre(); }

    // The bytes that the C++ objects made so far hold, a table set they
    // share counted in full for each.
    std::size_t bytes()
    {
        std::size_t total = 0;
        compute([&] { total = held_bytes(); });
        return total;
    }

    // bytes() of an object that no other thread can reach.
    std::size_t held_bytes() const
    {
        return (forward_ ? forward_->bytes() : 0) + (inverse_ ? inverse_->bytes() : 0);
    }

    // Coefficients (bw^2, complex) of samples (2bw, 2bw) of any numeric
    // dtype: of a real field or a complex one as real_samples says; (k, bw^2)
    // of k fields (k, 2bw, 2bw).
    py::array forward(py::handle samples, py::handle real)
    {
        const char *where = "Transform.forward";
        const py::array grid = numeric_array(where, "samples", samples);
        python::expect_grid_bandwidth(where, "samples", grid, bw(), true);
        return forward_field(where, grid, real);
    }

    // forward() of samples whose shape has been checked, for the caller's
    // function `where`.
    py::array forward_field(const char *where, const py::array &samples, py::handle real)
    {
        return python::real_samples(where, real, samples)
                   ? forward_of<double>(python::real_parts(samples))
                   : forward_of<Complex>(samples);
    }

    // Samples (2bw, 2bw) of coefficients (bw^2, complex): complex, or real
    // when `real` (then the negative orders are not read); (k, 2bw, 2bw) of
    // k fields (k, bw^2).
    py::array inverse(py::handle coefs, py::handle real)
    {
        const char *where = "Transform.inverse";
        const bool realSamples = python::real_inverse(where, real);
        const py::array c = numeric_array(where, "coefs", coefs);
        python::expect_coefficient_bandwidth(where, "coefs", c, bw(), true);
        return inverse_field(c, realSamples);
    }

    // inverse() of coefficients whose shape has been checked.
    py::array inverse_field(const py::array &coefs, bool realSamples)
    {
        return realSamples ? inverse_of<double>(coefs) : inverse_of<Complex>(coefs);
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
                python::forward_form(forward, group, coefRe, coefIm);
                python::interleave(coefRe.data(), coefIm.data(), count * coefficients(),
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
        const py::ssize_t n = 2 * py::ssize_t{bw()};
        py::array_t<T> samples = many ? new_array<T>({coefficientArray.shape(0), n, n})
                                      : new_array<T>({n, n});
        const Complex *in = coefs.data();
        T *out = samples.mutable_data();
        compute([&] {
            sphercoef::InverseTransform &inverse = inverse_object();
            for_field_groups(fields, [&](std::size_t first, std::size_t count) {
                const auto [coefRe, coefIm] = parts(coefRe_, coefIm_, count * coefficients());
                python::split(in + first * coefficients(), count * coefficients(),
                              coefRe.data(), coefIm.data());
                const std::span<T> group(out + first * grid_size(), count * grid_size());
                python::inverse_form<T>(inverse, coefRe, coefIm, group);
            });
        });
        return samples;
    }

private:
    // work(first, count) for the fields of a call in groups of at most
    // python::kFieldsAtOnce, the fields that the transforms take at once: the
    // coefficient parts then hold a group, whatever the number of fields.
    template <class Work>
    static void for_field_groups(std::size_t fields, Work &&work)
    {
        constexpr std::size_t group = python::kFieldsAtOnce;
        for (std::size_t first = 0; first < fields; first += group)
            work(first, std::min(group, fields - first));
    }

    std::size_t grid_size() const
    {
        return static_cast<std::size_t>(sphercoef::detail::grid_doubles(bw()).value());
    }
    std::size_t coefficients() const
    {
        return static_cast<std::size_t>(sphercoef::detail::coefficient_doubles(bw()).value());
    }

    // Runs work without the GIL, one call at a time, under a SignalWatch:
    // a signal handler that raises while the call waits for another's end
    // or computes ends it, and what it raised is raised.  A handler that
    // calls this object again while it computes is refused (RuntimeError),
    // where it would wait for itself.
    template <class Work>
    void compute(Work &&work)
    {
        if (computing_.load(std::memory_order_relaxed) == std::this_thread::get_id())
            throw std::runtime_error("Transform: called again while it computes, from a signal "
                                     "handler; the object takes one call at a time");
        SignalWatch watch(bw());
        std::exception_ptr failure;
        {
            const py::gil_scoped_release release;
            try {
                const std::unique_lock lock = turn(watch);
                const ComputingThread computing(computing_);
                const sphercoef::detail::InterruptionScope scope(watch);
                work();
            } catch (const sphercoef::detail::Interrupted &) {
            } catch (...) {
                failure = std::current_exception();
            }
        }
        watch.raise_if_raised();
        if (failure) std::rethrow_exception(failure);
    }

    // Without the GIL: mutex_, once the call that holds it ends; throws
    // Interrupted when a signal handler raises meanwhile.
    std::unique_lock<std::timed_mutex> turn(SignalWatch &watch)
    {
        std::unique_lock lock(mutex_, std::defer_lock);
        while (!lock.try_lock_for(SignalWatch::kInterval))
            if (watch.handlers_raise()) throw sphercoef::detail::Interrupted();
        return lock;
    }

    // Names the calling thread in `computing` while it lives.
    struct ComputingThread {
        explicit ComputingThread(std::atomic<std::thread::id> &slot) : computing(slot)
        {
            computing.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        ~ComputingThread() { computing.store({}, std::memory_order_relaxed); }
        ComputingThread(const ComputingThread &) = delete;
        ComputingThread &operator=(const ComputingThread &) = delete;

        std::atomic<std::thread::id> &computing;
    };

    sphercoef::ForwardTransform &forward_object()
    {
        if (!forward_) python::make_object(forward_, settings_);
        return *forward_;
    }

    sphercoef::InverseTransform &inverse_object()
    {
        if (!inverse_) python::make_object(inverse_, settings_);
        return *inverse_;
    }

    python::Settings settings_;  // both objects are made from these
    std::timed_mutex mutex_;
    std::atomic<std::thread::id> computing_;  // the thread that holds mutex_ and computes
    std::optional<sphercoef::ForwardTransform> forward_;
    std::optional<sphercoef::InverseTransform> inverse_;
    Buffer coefRe_, coefIm_;
};

// The names of Transform in its messages.
constexpr python::BoundClass kTransform{"Transform", "Transform(bw, ...)"};

// A member function of Transform bound with the check of `self`.
template <class Method>
auto checked(Method method)
{
    return python::checked(kTransform, method);
}

// Transform.__init__.
void initialise(py::handle self, py::handle bw, py::handle cutoff, py::handle threads,
                py::handle legendre, py::handle memoryBudget)
{
    const char *where = kTransform.name;
    python::construct_once<Transform>(kTransform, self, [&] {
        return std::make_unique<Transform>(where, python::bandwidth_argument(where, bw),
                                           python::OptionArguments{cutoff, threads, legendre,
                                                                   memoryBudget});
    });
}

// --- Grid ---

// The grid that make() returns; the makers' std::invalid_argument, whose
// text begins with the C++ name ("Grid::fejer2: ..."), raised with the name
// Python calls it by ("Grid.fejer2: ...").
template <class Make>
sphercoef::Grid made_grid(Make &&make)
{
    try {
        return make();
    } catch (const std::invalid_argument &error) {
        std::string text = error.what();
        if (text.starts_with("Grid::")) text.replace(4, 2, ".");
        throw std::invalid_argument(text);
    }
}

// The argument `name`, an array of real numbers of one dimension (one value
// a ring).
py::array ring_array(const char *where, const char *name, py::handle value)
{
    const py::array a = numeric_array(where, name, value, true);
    if (a.ndim() != 1)
        fail(where, std::string(name) + " must have shape (rings,), got " +
                        python::shape_text(a));
    return a;
}

// ring_array() as doubles; None gives none (for the arguments that take
// None).
std::vector<double> ring_doubles(const char *where, const char *name, py::handle value)
{
    if (value.is_none()) return {};
    const CArray<double> values = c_order<double>(ring_array(where, name, value));
    return {values.data(), values.data() + values.size()};
}

// The values of an array of integers of dtype T, each within an int.
template <class T>
std::vector<int> ints_of(const char *where, const char *name, const py::array &a)
{
    const CArray<T> values = c_order<T>(a);
    std::vector<int> ints(values.data(), values.data() + values.size());
    for (std::size_t j = 0; j < ints.size(); ++j)
        if (std::cmp_not_equal(ints[j], values.data()[j]))
            fail(where, std::string(name) + "[" + std::to_string(j) + "] = " +
                            std::to_string(values.data()[j]) + " does not fit an int");
    return ints;
}

// ring_array() as ints: its dtype must be an integer one.
std::vector<int> ring_ints(const char *where, const char *name, py::handle value)
{
    const py::array a = ring_array(where, name, value);
    const char kind = a.dtype().kind();
    if (a.size() > 0 && kind != 'i' && kind != 'u')
        fail(where, std::string(name) + " must hold ints, got dtype " +
                        std::string(py::str(a.dtype())));
    return kind == 'u' ? ints_of<std::uint64_t>(where, name, a)
                       : ints_of<std::int64_t>(where, name, a);
}

// A grid of nlat rings of nlon samples from phi0 by the C++ maker `make`,
// its arguments read for the Python maker `where`.
sphercoef::Grid ring_grid(const char *where, sphercoef::Grid (*make)(int, int, double),
                          py::handle nlat, py::handle nlon, py::handle phi0)
{
    const int rings = python::int_argument(where, "nlat", nlat);
    const int samples = python::int_argument(where, "nlon", nlon);
    const double first = python::real_argument(where, "phi0", phi0);
    return made_grid([&] { return make(rings, samples, first); });
}

// A grid of one int argument `name` by the C++ maker `make`.
sphercoef::Grid sized_grid(const char *where, const char *name, sphercoef::Grid (*make)(int),
                           py::handle size)
{
    const int n = python::int_argument(where, name, size);
    return made_grid([&] { return make(n); });
}

sphercoef::Grid rings_grid(py::handle theta, py::handle weights, py::handle nphi, py::handle phi0,
                           py::handle analysisLmax)
{
    const char *where = "Grid.from_rings";
    const std::vector<double> colatitudes = ring_doubles(where, "theta", theta);
    const std::vector<double> w = ring_doubles(where, "weights", weights);
    const std::vector<int> samples = ring_ints(where, "nphi", nphi);
    const std::vector<double> first = ring_doubles(where, "phi0", phi0);
    const int lmax = python::int_argument(where, "analysis_lmax", analysisLmax);
    return made_grid([&] {
        return sphercoef::Grid::from_rings(colatitudes, w, samples, first, lmax);
    });
}

// A new NumPy array of T holding `values`.
template <class T, class U>
py::array_t<T> array_copy(std::span<const U> values)
{
    py::array_t<T> copy = new_array<T>({static_cast<py::ssize_t>(values.size())});
    std::copy(values.begin(), values.end(), copy.mutable_data());
    return copy;
}

// A query of the grid's rings (a member returning a span) as a property
// that returns a new NumPy array of T.
template <class T, class U>
auto ring_values(std::span<const U> (sphercoef::Grid::*query)() const noexcept)
{
    return [query](const sphercoef::Grid &grid) { return array_copy<T>((grid.*query)()); };
}

constexpr const char *kGridDoc = R"(The rings a function on the sphere is sampled on.

A grid is a list of rings from the north pole southwards: ring j lies at
colatitude theta[j] (increasing, in [0, pi]) and holds nphi[j] samples at
the longitudes phi0[j] + 2 pi k / nphi[j], k = 0..nphi[j] - 1.  Its
quadrature weight weights[j] is that of the colatitude alone, normalised so
that sum_j weights[j] g(cos theta[j]) is the integral of g over [-1, 1] for
the polynomials g the rule integrates (the weights sum to 2).  Analysis is
exact up to the band limit analysis_lmax, analysis_mmax.  Made by its
static makers, never by Grid(); it never changes once made.  Its
properties (name, rings, theta, cos_theta, sin_theta, weights, nphi, phi0,
analysis_lmax, analysis_mmax) return new values at each read: the arrays
are copies, one value a ring.

Raises
------
TypeError
    Grid() called: a grid is made by its makers.

Examples
--------
>>> import sphercoef
>>> g = sphercoef.Grid.gauss_legendre(4, 8)
>>> g.rings, g.analysis_lmax, g.analysis_mmax
(4, 3, 3)
>>> g
<sphercoef.Grid: Gauss-Legendre grid of 4 x 8, analysis_lmax=3, analysis_mmax=3>
)";

// The docstring of a maker of nlat x nlon rings: `what` says the rings and
// their limit, `example` its doctest.
std::string ring_maker_doc(const std::string &what, const std::string &least,
                           const std::string &example)
{
    return what + R"(

Parameters
----------
nlat : int
    The rings, from )" + least + R"( up.
nlon : int
    The samples of each ring, from 1 up.
phi0 : float, optional
    The longitude of each ring's first sample.

Returns
-------
Grid
    The grid of nlat x nlon samples.

Raises
------
ValueError
    nlat or nlon too small, nlat * nlon past an int, a phi0 that is not
    finite.

Examples
--------
>>> import sphercoef
)" + example;
}

// The docstring of a maker of one size argument.
std::string sized_maker_doc(const std::string &what, const std::string &parameter,
                            const std::string &example)
{
    return what + R"(

Parameters
----------
)" + parameter + R"(

Returns
-------
Grid
    The grid.

Raises
------
ValueError
    A size below 1 or one whose samples exceed an int.

Examples
--------
>>> import sphercoef
)" + example;
}

constexpr const char *kFromRingsDoc = R"(The grid of the caller's rings.

Parameters
----------
theta : array_like of float, shape (rings,)
    The colatitudes, strictly increasing in [0, pi], at least one.
weights : array_like of float, shape (rings,), or None
    The quadrature weights (finite); None or an empty array for a grid
    without weights, for synthesis and its adjoint only.
nphi : array_like of int, shape (rings,)
    The samples of each ring, each from 1 up, their sum within an int.
phi0 : array_like of float, shape (rings,), or None, optional
    The longitude of each ring's first sample; None for 0 on every ring.
analysis_lmax : int, optional
    The band limit up to which the weights integrate exactly, -1 (the
    default) for none.  A claim from 0 up is checked: the weights must
    integrate P_k(cos theta), k <= 2 analysis_lmax, over [-1, 1] to 1e-10.

Returns
-------
Grid
    The grid of those rings.

Raises
------
ValueError
    An argument of another shape or dtype, sizes that differ, a theta
    that does not increase or leaves [0, pi], an nphi below 1, weights or
    phi0 that are not finite, an analysis_lmax the weights do not bear out.

Examples
--------
>>> import numpy as np
>>> import sphercoef
>>> g = sphercoef.Grid.from_rings([0.5, 1.5, 2.5], None, [4, 6, 4])
>>> g.rings, g.analysis_lmax, g.nphi.tolist()
(3, -1, [4, 6, 4])
)";

// Binds the class Grid, its makers and its queries, in `mod`.
void bind_grid(py::module_ &mod)
{
    using sphercoef::Grid;
    py::class_<Grid> grid(mod, "Grid", kGridDoc);
    // Named as the package exports it, so that its methods are too.
    grid.attr("__module__") = "sphercoef";

    const auto ringMaker = [&](const char *name, Grid (*make)(int, int, double),
                               const std::string &doc) {
        const std::string where = std::string("Grid.") + name;
        grid.def_static(
            name,
            [where, make](py::handle nlat, py::handle nlon, py::handle phi0) {
                return ring_grid(where.c_str(), make, nlat, nlon, phi0);
            },
            py::arg("nlat"), py::arg("nlon"), py::kw_only(), py::arg("phi0") = 0.0, doc.c_str());
    };
    const auto sizedMaker = [&](const char *name, const char *parameter, Grid (*make)(int),
                                const std::string &doc) {
        const std::string where = std::string("Grid.") + name;
        grid.def_static(
            name,
            [where, parameter, make](py::handle size) {
                return sized_grid(where.c_str(), parameter, make, size);
            },
            py::arg(parameter), doc.c_str());
    };

    sizedMaker("equiangular", "bw", &Grid::equiangular, sized_maker_doc(
        "Today's grid of bandwidth bw: 2bw rings at theta_j = (2j+1) pi / (4bw),\n"
        "2bw samples each, the transforms' grid; analysis exact for lmax <= bw - 1.",
        "bw : int\n    The bandwidth, from 1 up.",
        ">>> sphercoef.Grid.equiangular(8).rings\n16\n"));
    sizedMaker("equiangular_poles", "n", &Grid::equiangular_poles, sized_maker_doc(
        "The n x n equiangular grid that includes the north pole: rings at\n"
        "theta_j = j pi / n, n samples each; analysis exact for lmax <= n/2 - 1\n"
        "(n even; (n-3)/2 for odd n).",
        "n : int\n    The rings and the samples of each, from 1 up.",
        ">>> float(sphercoef.Grid.equiangular_poles(8).theta[0])\n0.0\n"));
    sizedMaker("equiangular_poles_2n", "n", &Grid::equiangular_poles_2n, sized_maker_doc(
        "The rings of equiangular_poles(n) with 2n samples each (the n x 2n grid).",
        "n : int\n    The rings, from 1 up.",
        ">>> sphercoef.Grid.equiangular_poles_2n(8).nphi[0]\n16\n"));
    ringMaker("fejer1", &Grid::fejer1, ring_maker_doc(
        "Fejer's first rule: nlat rings at theta_j = (j + 1/2) pi / nlat, no pole;\n"
        "analysis exact for lmax <= (nlat - 1) / 2.", "1",
        ">>> sphercoef.Grid.fejer1(9, 18).analysis_lmax\n4\n"));
    ringMaker("fejer2", &Grid::fejer2, ring_maker_doc(
        "Fejer's second rule: nlat rings at theta_j = (j + 1) pi / (nlat + 1), no\n"
        "pole; analysis exact for lmax <= (nlat - 1) / 2.", "1",
        ">>> sphercoef.Grid.fejer2(9, 18).analysis_lmax\n4\n"));
    ringMaker("clenshaw_curtis", &Grid::clenshaw_curtis, ring_maker_doc(
        "Clenshaw-Curtis: nlat rings at theta_j = j pi / (nlat - 1), both poles;\n"
        "analysis exact for lmax <= (nlat - 1) / 2.", "2",
        ">>> import math\n>>> g = sphercoef.Grid.clenshaw_curtis(9, 18)\n"
        ">>> float(g.theta[0]), float(g.theta[-1]) == math.pi, g.analysis_lmax\n"
        "(0.0, True, 4)\n"));
    ringMaker("gauss_legendre", &Grid::gauss_legendre, ring_maker_doc(
        "Gauss-Legendre: nlat rings at the zeros of P_nlat(cos theta), their\n"
        "colatitudes, cosines and sines correctly rounded; analysis exact for\n"
        "lmax <= nlat - 1.", "1",
        ">>> g = sphercoef.Grid.gauss_legendre(64, 128)\n"
        ">>> g.analysis_lmax, round(float(g.weights.sum()), 12)\n(63, 2.0)\n"));
    grid.def_static("from_rings", &rings_grid, py::arg("theta"), py::arg("weights"),
                    py::arg("nphi"), py::kw_only(), py::arg("phi0") = py::none(),
                    py::arg("analysis_lmax") = -1, kFromRingsDoc);

    grid.def_property_readonly("name", &Grid::name,
                               "str: what the grid is (\"Gauss-Legendre grid of 64 x 128\").")
        .def_property_readonly("rings", &Grid::rings, "int: the number of rings.")
        .def_property_readonly("theta", ring_values<double>(&Grid::theta),
                               "ndarray of float64, (rings,): the colatitudes, increasing.")
        .def_property_readonly("cos_theta", ring_values<double>(&Grid::cos_theta),
                               "ndarray of float64, (rings,): cos theta of each ring.")
        .def_property_readonly("sin_theta", ring_values<double>(&Grid::sin_theta),
                               "ndarray of float64, (rings,): sin theta of each ring.")
        .def_property_readonly("weights", ring_values<double>(&Grid::weights),
                               "ndarray of float64, (rings,): the quadrature weights.")
        .def_property_readonly("nphi", ring_values<std::int64_t>(&Grid::nphi),
                               "ndarray of int64, (rings,): the samples of each ring.")
        .def_property_readonly("phi0", ring_values<double>(&Grid::phi0),
                               "ndarray of float64, (rings,): each ring's first longitude.")
        .def_property_readonly("analysis_lmax", &Grid::analysis_lmax,
                               "int: the largest lmax of exact analysis, -1 for none.")
        .def_property_readonly("analysis_mmax", &Grid::analysis_mmax,
                               "int: the largest mmax of exact analysis, -1 for none.")
        .def("__repr__", [](const Grid &g) {
            return "<sphercoef.Grid: " + g.name() + ", analysis_lmax=" +
                   std::to_string(g.analysis_lmax()) +
                   ", analysis_mmax=" + std::to_string(g.analysis_mmax()) + ">";
        });
}

// --- Module functions ---

// The step of the one-call functions: automatic's choice, so that their
// results are a Transform's to the bit (at small bw that is the sampled
// tables).
const py::str kOneCallLegendre("automatic");

// The Transform of the last one-call function called, kept for the next
// call of the same bw, cutoff and threads where it computes on one thread
// and holds at most kKeptBytes: at small bw making the objects is most of a
// call (bw 64, one thread: forward() took 0.43 ms made for the call, 0.044 ms
// with the objects made; bw 16: 0.023 and 0.004 ms).  A call takes it out
// while it computes, so that calls from other Python threads meanwhile make
// their own and do not wait for it; taken and given back with the GIL held,
// which guards it.  Objects of more threads are not kept: their threads
// would stay, and a forked child would find a pool without them.  Never
// destroyed, so that no object is torn down at exit.
class KeptTransform {
public:
    static KeptTransform &instance()
    {
        static KeptTransform &kept = *new KeptTransform;
        return kept;
    }

    // The kept Transform if it is one of `made`'s bw and options, else
    // `made`.
    std::unique_ptr<Transform> take(std::unique_ptr<Transform> made)
    {
        if (kept_ && same_transform(*kept_, *made)) return std::move(kept_);
        return made;
    }

    // Keeps `used` in place of the one kept, where it may be kept.
    void give_back(std::unique_ptr<Transform> used)
    {
        if (used->threads() == 1 && used->held_bytes() <= kKeptBytes) kept_ = std::move(used);
    }

    // The kept Transform, or null.
    const Transform *kept() const { return kept_.get(); }

private:
    static constexpr std::size_t kKeptBytes = std::size_t{16} << 20;

    static bool same_transform(const Transform &a, const Transform &b)
    {
        return a.bw() == b.bw() && a.cutoff() == b.cutoff() && a.threads() == b.threads() &&
               a.legendre() == b.legendre();
    }

    std::unique_ptr<Transform> kept_;
};

// The Transform for one call of the function `where` (bw, cutoff and
// threads from the caller, checked): the kept one where it serves.
std::unique_ptr<Transform> one_call_transform(const char *where, int bw, py::handle cutoff,
                                              py::handle threads)
{
    return KeptTransform::instance().take(
        std::make_unique<Transform>(where, bw, python::OptionArguments{cutoff, threads,
                                                                       kOneCallLegendre,
                                                                       py::none()}));
}

py::array forward(py::handle samples, py::handle real, py::handle cutoff, py::handle threads)
{
    const char *where = "forward";
    const py::array grid = numeric_array(where, "samples", samples);
    const int bw = python::grid_bandwidth(where, "samples", grid, true);
    std::unique_ptr<Transform> transform = one_call_transform(where, bw, cutoff, threads);
    py::array coefs = transform->forward_field(where, grid, real);
    KeptTransform::instance().give_back(std::move(transform));
    return coefs;
}

py::array inverse(py::handle coefs, py::handle real, py::handle cutoff, py::handle threads)
{
    const char *where = "inverse";
    const bool realSamples = python::real_inverse(where, real);
    const py::array c = numeric_array(where, "coefs", coefs);
    const int bw = python::coefficient_bandwidth(where, "coefs", c, true);
    std::unique_ptr<Transform> transform = one_call_transform(where, bw, cutoff, threads);
    py::array samples = transform->inverse_field(c, realSamples);
    KeptTransform::instance().give_back(std::move(transform));
    return samples;
}

// The kept Transform's (bw, cutoff, threads), or None: for the tests.
py::object kept_transform()
{
    const Transform *kept = KeptTransform::instance().kept();
    if (kept == nullptr) return py::none();
    return py::make_tuple(kept->bw(), kept->cutoff(), kept->threads());
}

// The zonal coefficients z_l = c(l, 0), l < bw, of samples (2bw, 2bw).
template <class T>
py::array zonal_of(const char *where, const py::array &samples)
{
    const int bw = python::grid_bandwidth(where, "samples", samples);
    sphercoef::detail::check_zonal_sizes(where, bw);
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
            python::split(in, n, re.data(), im.data());
            transform.transform(re, im, zRe, zIm);
        }
        python::interleave(zRe.data(), zIm.data(), zRe.size(), out);
    }
    return zonal;
}

py::array zonal(py::handle samples, py::handle real)
{
    const char *where = "zonal";
    const py::array grid = numeric_array(where, "samples", samples);
    return python::real_samples(where, real, grid)
               ? zonal_of<double>(where, python::real_parts(grid))
               : zonal_of<Complex>(where, grid);
}

py::array convolve(py::handle signal, py::handle filter)
{
    const char *where = "convolve";
    const py::array s = numeric_array(where, "signal", signal, true);
    const int bw = python::grid_bandwidth(where, "signal", s);
    const py::array f = numeric_array(where, "filter", filter, true);
    python::expect_grid_bandwidth(where, "filter", f, bw);
    sphercoef::detail::check_convolution_sizes(where, bw);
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
    const char *where = "degree_order";
    const py::array array = numeric_array(where, "coefs", coefs);
    const int bw = python::coefficient_bandwidth(where, "coefs", array);
    sphercoef::detail::check_fits_int(where, bw,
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
    const char *where = "grid";
    const int bw = python::bandwidth_argument(where, bwArgument);
    sphercoef::detail::check_fits_int(where, bw, sphercoef::detail::grid_doubles(bw), "the grid");
    const int n = 2 * bw;
    py::array_t<double> theta = new_array<double>({n}), phi = new_array<double>({n});
    ArcCosEvalPts(n, theta.mutable_data());
    double *p = phi.mutable_data();
    for (int k = 0; k < n; ++k) p[k] = 2 * std::numbers::pi * k / n;
    return py::make_tuple(theta, phi);
}

// The value of an int argument `name` of the Python helper `where`, checked
// as the transforms check theirs: least and most default to the int range.
int checked_int(const char *where, const char *name, py::handle value, py::handle least,
                py::handle most)
{
    return python::int_argument(
        where, name, value,
        least.is_none() ? std::numeric_limits<int>::min() : py::cast<int>(least),
        most.is_none() ? std::numeric_limits<int>::max() : py::cast<int>(most));
}

// The value of a bool argument `name` of the Python helper `where`.
bool checked_bool(const char *where, const char *name, py::handle value)
{
    return python::bool_argument(where, name, value);
}

// The argument `name` of the Python helper `where` as an array of numbers,
// as the transforms read theirs; real ones only with `real`.
py::array checked_numbers(const char *where, const char *name, py::handle value, bool real)
{
    return numeric_array(where, name, value, real);
}

}  // namespace


// The compiled part of the package: the public names, their documentation
// and their signatures are those of the Python modules beside it, which call
// these with the same arguments.
PYBIND11_MODULE(_core, mod)
{
    mod.doc() = "The compiled part of sphercoef: the transforms over NumPy arrays.";
    mod.attr("__version__") = SPHERCOEF_VERSION;

    py::class_<Transform> transform(mod, "Transform",
                                    "Forward and inverse transforms of one bandwidth.");
    python::bind_transform_init(transform, &initialise, py::arg("bw"));
    python::bind_settings(transform, kTransform,
                          R"(int: the bytes the transforms made so far hold (0 before the
first call), the tables that forward and inverse share counted for each.)");
    transform
        .def("forward", checked(&Transform::forward), py::arg("samples"),
             py::kw_only(), py::arg("real") = py::none())
        .def("inverse", checked(&Transform::inverse), py::arg("coefs"),
             py::kw_only(), py::arg("real") = false)
        .def("__repr__", [](py::handle self) {
            const Transform &t = python::initialised<Transform>(kTransform, self);
            return "Transform(" + std::to_string(t.bw()) + ", " + python::settings_text(t) + ")";
        });

    bind_grid(mod);

    mod.def("forward", &forward, py::arg("samples"), py::kw_only(), py::arg("real") = py::none(),
            py::arg("cutoff") = py::none(), py::arg("threads") = 1);
    mod.def("inverse", &inverse, py::arg("coefs"), py::kw_only(), py::arg("real") = false,
            py::arg("cutoff") = py::none(), py::arg("threads") = 1);
    mod.def("_kept_transform", &kept_transform);
    mod.def("zonal", &zonal, py::arg("samples"), py::kw_only(), py::arg("real") = py::none());
    mod.def("convolve", &convolve, py::arg("signal"), py::arg("filter"));
    mod.def("degree_order", &degree_order, py::arg("coefs"));
    mod.def("grid", &grid, py::arg("bw"));
    mod.def("checked_int", &checked_int, py::arg("where"), py::arg("name"), py::arg("value"),
            py::arg("least") = py::none(), py::arg("most") = py::none());
    mod.def("checked_bool", &checked_bool, py::arg("where"), py::arg("name"), py::arg("value"));
    mod.def("checked_numbers", &checked_numbers, py::arg("where"), py::arg("name"),
            py::arg("value"), py::kw_only(), py::arg("real") = false);
}
