// sphercoef.mpi: the distributed transforms of the C++ MPI layer for Python,
// made over an mpi4py communicator, each rank passing and getting NumPy
// arrays of its own share of the samples (a block of rings) and of the
// coefficients (a set of orders).
#include <mpi.h>
#include <mpi4py/mpi4py.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mpi/collective.hpp"
#include "sphercoef_mpi.hpp"

namespace py = pybind11;

namespace {

namespace smpi = sphercoef::mpi;
using smpi::detail::check_same;
using smpi::detail::collectively;
using Complex = std::complex<double>;

template <class T>
using CArray = py::array_t<T, py::array::c_style | py::array::forcecast>;

// The split parts of complex values, or the values and no imaginary parts.
struct Parts {
    std::vector<double> re;
    std::vector<double> im;
};

// The MPI communicator of an mpi4py.MPI.Comm.
MPI_Comm communicator(py::handle comm)
{
    if (!PyObject_TypeCheck(comm.ptr(), &PyMPIComm_Type))
        throw py::type_error("comm must be an mpi4py.MPI.Comm, got " +
                             std::string(py::str(py::type::handle_of(comm).attr("__name__"))));
    return *PyMPIComm_Get(comm.ptr());
}

// An argument of the constructor as a T (None for nullopt where T is
// optional); std::invalid_argument naming it otherwise.
template <class T>
T argument(const char *name, py::handle value)
{
    try {
        return py::cast<T>(value);
    } catch (const py::cast_error &) {
        throw std::invalid_argument(std::string("sphercoef.mpi.Transform: ") + name +
                                    " must be an int, got " + std::string(py::repr(value)));
    }
}

// The options of a transform, from the keywords of the constructor.  Throws
// std::invalid_argument for an argument that is not an int or a legendre
// that is not one of its names.
sphercoef::TransformOptions options_of(py::handle cutoff, py::handle threads, py::handle legendre,
                                       py::handle memoryBudget)
{
    using sphercoef::Legendre;
    const std::string name =
        py::isinstance<py::str>(legendre) ? py::cast<std::string>(legendre) : std::string();
    Legendre step = Legendre::automatic;
    if (name == "tables")
        step = Legendre::tables;
    else if (name == "on_the_fly")
        step = Legendre::on_the_fly;
    else if (name == "sampled")
        step = Legendre::sampled;
    else if (name != "automatic")
        throw std::invalid_argument(
            "sphercoef.mpi.Transform: legendre must be 'automatic', 'tables', 'on_the_fly' or "
            "'sampled', got " + std::string(py::repr(legendre)));
    return {.cutoff = argument<std::optional<int>>("cutoff", cutoff).value_or(-1),
            .threads = argument<int>("threads", threads),
            .legendre = step,
            .memory_budget = argument<std::optional<std::size_t>>("memory_budget", memoryBudget)
                                 .value_or(0)};
}

// "(a, b, ...)", a shape.
std::string shape_text(const std::vector<py::ssize_t> &shape)
{
    std::string text = "(";
    for (std::size_t d = 0; d < shape.size(); ++d)
        text += (d ? ", " : "") + std::to_string(shape[d]);
    return text + (shape.size() == 1 ? ",)" : ")");
}

// The values of an array of the given shape.
std::size_t values_of(const std::vector<py::ssize_t> &shape)
{
    std::size_t n = 1;
    for (py::ssize_t extent : shape) n *= static_cast<std::size_t>(extent);
    return n;
}

// `value` as an array of numbers of the given shape; throws
// std::invalid_argument "<where>: <name> ..." otherwise.
py::array numbers(const char *where, const char *name, py::handle value,
                  const std::vector<py::ssize_t> &shape)
{
    const std::string what = std::string(where) + ": " + name;
    const py::array a = py::array::ensure(value);
    const char kind = a ? a.dtype().kind() : 'O';
    if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f' && kind != 'c')
        throw std::invalid_argument(what + " must be an array of numbers");
    const std::vector<py::ssize_t> got(a.shape(), a.shape() + a.ndim());
    if (got != shape)
        throw std::invalid_argument(what + " must have shape " + shape_text(shape) + ", got " +
                                    shape_text(got));
    return a;
}

bool is_complex(const py::array &a) { return a.dtype().kind() == 'c'; }

// The real and imaginary parts of a complex array's values.
Parts split(const py::array &a)
{
    const CArray<Complex> z = CArray<Complex>::ensure(a);
    Parts p{std::vector<double>(static_cast<std::size_t>(z.size())),
            std::vector<double>(static_cast<std::size_t>(z.size()))};
    for (std::size_t i = 0; i < p.re.size(); ++i) {
        p.re[i] = z.data()[i].real();
        p.im[i] = z.data()[i].imag();
    }
    return p;
}

// The values of a real array as doubles.
std::vector<double> doubles(const py::array &a)
{
    const CArray<double> x = CArray<double>::ensure(a);
    return {x.data(), x.data() + x.size()};
}

// A complex array of the given shape from split parts.
py::array joined(const Parts &p, const std::vector<py::ssize_t> &shape)
{
    py::array_t<Complex> z(shape);
    for (std::size_t i = 0; i < p.re.size(); ++i) z.mutable_data()[i] = {p.re[i], p.im[i]};
    return z;
}

// A float64 array of the given shape from values.
py::array real_array(const std::vector<double> &values, const std::vector<py::ssize_t> &shape)
{
    py::array_t<double> x(shape);
    std::copy(values.begin(), values.end(), x.mutable_data());
    return x;
}

// This rank's part of the forward and the inverse transform of bandwidth bw
// over a communicator.
class Transform {
public:
    Transform(MPI_Comm comm, int bw, const sphercoef::TransformOptions &options)
        : forward_(comm, bw, options), inverse_(comm, bw, options)
    {
    }

    const smpi::Distribution &distribution() const { return forward_.distribution(); }
    int bandwidth() const { return forward_.bandwidth(); }
    int cutoff() const { return forward_.cutoff(); }
    int threads() const { return forward_.threads(); }
    std::string legendre() const
    {
        switch (forward_.legendre()) {
        case sphercoef::Legendre::tables: return "tables";
        case sphercoef::Legendre::sampled: return "sampled";
        default: return "on_the_fly";
        }
    }
    std::size_t bytes() const { return forward_.bytes() + inverse_.bytes(); }

    // The shapes of this rank's samples, (rings, 2bw), and coefficients.
    std::vector<py::ssize_t> grid_shape() const
    {
        const smpi::Distribution &d = distribution();
        return {d.rings(d.rank()).count, 2 * d.bandwidth()};
    }
    std::vector<py::ssize_t> coefficient_shape() const
    {
        const smpi::Distribution &d = distribution();
        return {static_cast<py::ssize_t>(d.coefficients(d.rank()))};
    }

    // Collective: the coefficients of this rank's orders from real or
    // complex samples of its rings.
    py::array forward(py::handle samples)
    {
        const char *where = "sphercoef.mpi.Transform.forward";
        const py::array a = agreed("samples", samples, grid_shape(), where);
        Parts c{std::vector<double>(static_cast<std::size_t>(coefficient_shape()[0])), {}};
        c.im.resize(c.re.size());
        if (is_complex(a)) {
            const CArray<Complex> g = CArray<Complex>::ensure(a);
            forward_.transform(std::span<const Complex>(g.data(), static_cast<std::size_t>(g.size())),
                               c.re, c.im);
        } else {
            forward_.transform_real(doubles(a), c.re, c.im);
        }
        return joined(c, coefficient_shape());
    }

    // Collective: the samples of this rank's rings from the coefficients of
    // its orders, real ones when `real`.
    py::array inverse(py::handle coefs, py::handle isReal)
    {
        const char *where = "sphercoef.mpi.Transform.inverse";
        const py::array a = agreed("coefs", coefs, coefficient_shape(), where);
        bool real = false;
        collectively(comm(), [&] {
            if (!py::isinstance<py::bool_>(isReal))
                throw std::invalid_argument(std::string(where) + ": real must be a bool, got " +
                                            std::string(py::repr(isReal)));
            real = py::cast<bool>(isReal);
        });
        check_same(comm(), where, "real", real);
        const Parts c = split(a);
        const std::size_t n = values_of(grid_shape());
        if (real) {
            std::vector<double> grid(n);
            inverse_.transform_real(c.re, c.im, grid);
            return real_array(grid, grid_shape());
        }
        py::array_t<Complex> grid(grid_shape());
        inverse_.transform(c.re, c.im, std::span<Complex>(grid.mutable_data(), n));
        return grid;
    }

    // Collective: rank 0's whole grid, (2bw, 2bw) real or complex (read on
    // rank 0 only), scattered into this rank's share.
    py::array scatter_grid(py::handle whole)
    {
        const int n = 2 * bandwidth();
        const std::optional<py::array> a =
            at_rank_0("whole", whole, {n, n}, "sphercoef.mpi.Transform.scatter_grid");
        return scattered(a, grid_shape(),
                         [&](std::span<const double> from, std::span<double> to) {
                             smpi::scatter_grid(distribution(), from, to);
                         });
    }

    // Collective: rank 0's bw^2 coefficients (read on rank 0 only) scattered
    // into this rank's share.
    py::array scatter_coefficients(py::handle whole)
    {
        const py::ssize_t n = py::ssize_t{bandwidth()} * bandwidth();
        std::optional<py::array> a =
            at_rank_0("whole", whole, {n}, "sphercoef.mpi.Transform.scatter_coefficients");
        if (a) a = joined(split(*a), {n});  // complex, whatever was given
        return scattered(a, coefficient_shape(),
                         [&](std::span<const double> from, std::span<double> to) {
                             smpi::scatter_coefficients(distribution(), from, to);
                         });
    }

    // Collective: every rank's share of a real or complex grid gathered on
    // rank 0; None on the other ranks.
    py::object gather_grid(py::handle local)
    {
        const int n = 2 * bandwidth();
        const py::array a =
            agreed("local", local, grid_shape(), "sphercoef.mpi.Transform.gather_grid");
        return gathered(a, {n, n}, [&](std::span<const double> from, std::span<double> to) {
            smpi::gather_grid(distribution(), from, to);
        });
    }

    // Collective: every rank's coefficients gathered on rank 0 in the
    // package's layout; None on the other ranks.
    py::object gather_coefficients(py::handle local)
    {
        const py::ssize_t n = py::ssize_t{bandwidth()} * bandwidth();
        py::array a = agreed("local", local, coefficient_shape(),
                             "sphercoef.mpi.Transform.gather_coefficients");
        if (!is_complex(a)) a = joined(split(a), coefficient_shape());
        return gathered(a, {n}, [&](std::span<const double> from, std::span<double> to) {
            smpi::gather_coefficients(distribution(), from, to);
        });
    }

private:
    MPI_Comm comm() const { return distribution().communicator(); }

    // Collective: `value` as this rank's array of the given shape, real or
    // complex alike on every rank; std::invalid_argument on every rank when
    // any rank's is not.
    py::array agreed(const char *name, py::handle value, const std::vector<py::ssize_t> &shape,
                     const char *where)
    {
        py::array a;
        collectively(comm(), [&] { a = numbers(where, name, value, shape); });
        check_same(comm(), where, (std::string(name) + " is complex").c_str(), is_complex(a));
        return a;
    }

    // Collective: rank 0's array of the given shape (nothing elsewhere),
    // std::invalid_argument on every rank when it is not one.
    std::optional<py::array> at_rank_0(const char *name, py::handle value,
                                       const std::vector<py::ssize_t> &shape, const char *where)
    {
        std::optional<py::array> a;
        collectively(comm(), [&] {
            if (distribution().rank() == 0) a = numbers(where, name, value, shape);
        });
        return a;
    }

    // Collective: scatters rank 0's array `whole` (its real and, when
    // complex, imaginary parts, one helper call each) into this rank's
    // share of the given shape.
    template <class Helper>
    py::array scattered(const std::optional<py::array> &whole,
                        const std::vector<py::ssize_t> &shape, Helper helper)
    {
        int complex = whole && is_complex(*whole);
        MPI_Bcast(&complex, 1, MPI_INT, 0, comm());
        Parts from;
        if (whole) from = complex ? split(*whole) : Parts{doubles(*whole), {}};
        const std::size_t n = values_of(shape);
        Parts to{std::vector<double>(n), std::vector<double>(complex ? n : 0)};
        helper(from.re, to.re);
        if (complex) helper(from.im, to.im);
        return complex ? joined(to, shape) : real_array(to.re, shape);
    }

    // Collective: gathers this rank's share `local` (real and, when
    // complex, imaginary parts) into an array of the given shape on rank 0.
    template <class Helper>
    py::object gathered(const py::array &local, const std::vector<py::ssize_t> &shape,
                        Helper helper)
    {
        const bool complex = is_complex(local);
        const Parts from = complex ? split(local) : Parts{doubles(local), {}};
        const std::size_t n = values_of(shape);
        const bool root = distribution().rank() == 0;
        Parts to{std::vector<double>(root ? n : 0), std::vector<double>(root && complex ? n : 0)};
        helper(from.re, to.re);
        if (complex) helper(from.im, to.im);
        if (!root) return py::none();
        return complex ? joined(to, shape) : real_array(to.re, shape);
    }

    smpi::ForwardTransform forward_;
    smpi::InverseTransform inverse_;
};

// Collective: a transform over `comm`, the arguments checked on every rank
// (a rank whose argument is not even of its type among them).
Transform *made_transform(py::handle comm, py::handle bw, py::handle cutoff, py::handle threads,
                          py::handle legendre, py::handle memoryBudget)
{
    const MPI_Comm c = communicator(comm);
    sphercoef::TransformOptions options;
    int bandwidth = 0;
    collectively(c, [&] {
        bandwidth = argument<int>("bw", bw);
        options = options_of(cutoff, threads, legendre, memoryBudget);
    });
    return new Transform(c, bandwidth, options);
}

}  // namespace

PYBIND11_MODULE(mpi, m)
{
    if (import_mpi4py() < 0) throw py::error_already_set();
    m.doc() = R"(The distributed transforms over MPI, on mpi4py's communicators.

A `Transform` is made by every rank of a communicator at once; each rank
holds a share of the samples, a block of rings (grid rows) of the
(2bw, 2bw) grid, and a share of the coefficients, every degree of a set of
orders +-m.  Its transforms are collective: every rank calls them in the
same order, each with its own share.  The results equal those of
sphercoef.Transform of the same options, to the bit.  A bad argument on any
rank raises ValueError on every rank, naming the rank; nothing hangs.

Examples
--------
Run under mpirun, e.g. ``mpirun -np 3 python3 script.py``:

>>> from mpi4py import MPI
>>> import numpy as np
>>> import sphercoef.mpi
>>> t = sphercoef.mpi.Transform(MPI.COMM_WORLD, 8)
>>> whole = np.ones((16, 16)) if t.rank == 0 else None     # read on rank 0 only
>>> coefs = t.forward(t.scatter_grid(whole))               # this rank's orders
>>> c = t.gather_coefficients(coefs)                       # on rank 0; None elsewhere
>>> t.rank != 0 or bool(np.isclose(c[0], np.sqrt(4 * np.pi)))
True
)";
    py::class_<Transform>(m, "Transform", R"(This rank's part of the forward and inverse transforms
of bandwidth bw over the ranks of comm, made collectively.

Parameters
----------
comm : mpi4py.MPI.Comm
    The communicator; the transform talks on a duplicate of it.
bw : int
    The bandwidth, the same on every rank.
cutoff, threads, legendre, memory_budget
    As for sphercoef.Transform; threads are this rank's, memory_budget is
    weighed against the whole table set, as there.

Attributes
----------
bw, cutoff, threads, legendre, bytes
    As for sphercoef.Transform, of this rank.
rank, ranks : int
    This process's rank and the number of ranks.

Raises
------
ValueError
    On every rank, when an option is out of range on any rank, or bw or the
    cutoff differ between ranks.
)")
        .def(py::init(&made_transform), py::arg("comm"), py::arg("bw"), py::kw_only(),
             py::arg("cutoff") = py::none(), py::arg("threads") = 1,
             py::arg("legendre") = "automatic", py::arg("memory_budget") = py::none())
        .def_property_readonly("bw", &Transform::bandwidth)
        .def_property_readonly("cutoff", &Transform::cutoff)
        .def_property_readonly("threads", &Transform::threads)
        .def_property_readonly("legendre", &Transform::legendre)
        .def_property_readonly("bytes", &Transform::bytes)
        .def_property_readonly("rank", [](const Transform &t) { return t.distribution().rank(); })
        .def_property_readonly("ranks",
                               [](const Transform &t) { return t.distribution().ranks(); })
        .def(
            "rings",
            [](const Transform &t, int rank) {
                const smpi::Rings r = t.distribution().rings(rank);
                return std::pair(r.first, r.count);
            },
            py::arg("rank"),
            "(first, count): the rings (grid rows) first..first+count-1 of a rank; its samples\n"
            "have shape (count, 2bw).")
        .def(
            "orders",
            [](const Transform &t, int rank) {
                const std::span<const int> o = t.distribution().orders(rank);
                return std::vector<int>(o.begin(), o.end());
            },
            py::arg("rank"), "The orders m >= 0 of a rank, increasing.")
        .def(
            "owner", [](const Transform &t, int m) { return t.distribution().owner(m); },
            py::arg("m"), "The rank that holds the coefficients of the orders +-m.")
        .def(
            "index", [](const Transform &t, int l, int m) { return t.distribution().index(l, m); },
            py::arg("l"), py::arg("m"),
            "Where c(l, m) sits in the coefficients of its owner, rank owner(m): each of the\n"
            "owner's orders in turn, the degrees l = m..bw-1 of +m, then those of -m.")
        .def("forward", &Transform::forward, py::arg("samples"),
             "Collective: the coefficients of this rank's orders, complex, from real or complex\n"
             "samples of its rings, shape (count, 2bw) (real on every rank, or complex on all).")
        .def("inverse", &Transform::inverse, py::arg("coefs"), py::kw_only(),
             py::arg("real") = false,
             "Collective: the samples of this rank's rings, shape (count, 2bw), from the\n"
             "coefficients of its orders; float64 with real=True (the same on every rank), the\n"
             "negative orders then not read.")
        .def("scatter_grid", &Transform::scatter_grid, py::arg("whole"),
             "Collective: rank 0's whole grid (2bw, 2bw), real or complex (read on rank 0 only),\n"
             "as this rank's share.")
        .def("gather_grid", &Transform::gather_grid, py::arg("local"),
             "Collective: the ranks' shares of a grid as the whole grid on rank 0; None elsewhere.")
        .def("scatter_coefficients", &Transform::scatter_coefficients, py::arg("whole"),
             "Collective: rank 0's bw^2 coefficients (read on rank 0 only) as this rank's share.")
        .def("gather_coefficients", &Transform::gather_coefficients, py::arg("local"),
             "Collective: the ranks' coefficients as the bw^2 of the package's layout on rank 0;\n"
             "None elsewhere.");
}
