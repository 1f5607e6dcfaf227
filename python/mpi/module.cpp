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
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "binding.hpp"
#include "mpi/collective.hpp"
#include <sphercoef/sphercoef_mpi.hpp>

namespace py = pybind11;

namespace {

namespace smpi = sphercoef::mpi;
namespace python = sphercoef::python;
using smpi::detail::Call;
using smpi::detail::check_same;
using smpi::detail::collectively;
using smpi::detail::Operation;
using smpi::detail::Samples;
using python::fail;
using python::Complex;
using python::Fields;
using python::values_of;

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

// The real and imaginary parts of a complex array's values.
Parts split(const py::array &a)
{
    const python::CArray<Complex> z = python::c_order<Complex>(a);
    const auto n = static_cast<std::size_t>(z.size());
    Parts p{std::vector<double>(n), std::vector<double>(n)};
    python::split(z.data(), n, p.re.data(), p.im.data());
    return p;
}

// The values of a real array as doubles.
std::vector<double> doubles(const py::array &a)
{
    const python::CArray<double> x = python::c_order<double>(a);
    return {x.data(), x.data() + x.size()};
}

// A complex array of the given shape from split parts.
py::array joined(const Parts &p, const std::vector<py::ssize_t> &shape)
{
    py::array_t<Complex> z(shape);
    python::interleave(p.re.data(), p.im.data(), p.re.size(), z.mutable_data());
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
    int bw() const { return forward_.bandwidth(); }
    int cutoff() const { return forward_.cutoff(); }
    int threads() const { return forward_.threads(); }
    sphercoef::Legendre legendre() const { return forward_.legendre(); }
    std::size_t bytes() const { return forward_.bytes() + inverse_.bytes(); }

    int rank() const { return distribution().rank(); }
    int ranks() const { return distribution().ranks(); }
    // (first, count): the rings of a rank.
    std::pair<int, int> rings(int rank) const
    {
        const smpi::Rings r = distribution().rings(rank);
        return {r.first, r.count};
    }
    std::vector<int> orders(int rank) const
    {
        const std::span<const int> o = distribution().orders(rank);
        return {o.begin(), o.end()};
    }
    int owner(int m) const { return distribution().owner(m); }
    int index(int l, int m) const { return distribution().index(l, m); }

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

    // Collective: the coefficients of this rank's orders, (count,) complex,
    // from the samples of its rings, (rings, 2bw), of a real field or a
    // complex one as python::real_samples says; (k, count) of k fields
    // (k, rings, 2bw).
    py::array forward(py::handle samples, py::handle real)
    {
        const char *where = "sphercoef.mpi.Transform.forward";
        Fields in;
        bool realSamples = false;
        Call call{.where = where, .operation = Operation::forward};
        collectively(
            comm(),
            [&] {
                in = python::fields_of_shape(where, "samples", samples, grid_shape());
                realSamples = python::real_samples(where, real, in.array);
                describe(call, in, realSamples);
            },
            call);
        return realSamples ? forward_fields<double>(python::real_parts(in.array), in)
                           : forward_fields<Complex>(in.array, in);
    }

    // Collective: the samples of this rank's rings, (rings, 2bw), from the
    // coefficients of its orders, (count,): complex, or real when `real`;
    // (k, rings, 2bw) of k fields (k, count).
    py::array inverse(py::handle coefs, py::handle real)
    {
        const char *where = "sphercoef.mpi.Transform.inverse";
        Fields in;
        bool realSamples = false;
        Call call{.where = where, .operation = Operation::inverse};
        collectively(
            comm(),
            [&] {
                realSamples = python::real_inverse(where, real);
                in = python::fields_of_shape(where, "coefs", coefs, coefficient_shape());
                describe(call, in, realSamples);
            },
            call);
        const Parts c = split(in.array);
        return realSamples ? inverse_fields<double>(c, in) : inverse_fields<Complex>(c, in);
    }

    // Collective: rank 0's whole grid, (2bw, 2bw) real or complex (read on
    // rank 0 only), scattered into this rank's share.
    py::array scatter_grid(py::handle whole)
    {
        const int n = 2 * bw();
        bool complex = false;
        const std::optional<py::array> a =
            at_rank_0("whole", whole, {n, n},
                      {"sphercoef.mpi.Transform.scatter_grid", Operation::scatter_grid}, complex);
        return scattered(a, complex, grid_shape(),
                         [&](std::span<const double> from, std::span<double> to) {
                             smpi::scatter_grid(distribution(), from, to);
                         });
    }

    // Collective: rank 0's bw^2 coefficients (read on rank 0 only) scattered
    // into this rank's share.
    py::array scatter_coefficients(py::handle whole)
    {
        const py::ssize_t n = py::ssize_t{bw()} * bw();
        bool complex = false;
        std::optional<py::array> a = at_rank_0(
            "whole", whole, {n},
            {"sphercoef.mpi.Transform.scatter_coefficients", Operation::scatter_coefficients},
            complex);
        if (a) a = joined(split(*a), {n});  // complex, whatever was given
        return scattered(a, true, coefficient_shape(),
                         [&](std::span<const double> from, std::span<double> to) {
                             smpi::scatter_coefficients(distribution(), from, to);
                         });
    }

    // Collective: every rank's share of a real or complex grid gathered on
    // rank 0; None on the other ranks.
    py::object gather_grid(py::handle local)
    {
        const int n = 2 * bw();
        const py::array a = agreed("local", local, grid_shape(),
                                   {"sphercoef.mpi.Transform.gather_grid", Operation::gather_grid});
        return gathered(a, {n, n}, [&](std::span<const double> from, std::span<double> to) {
            smpi::gather_grid(distribution(), from, to);
        });
    }

    // Collective: every rank's coefficients gathered on rank 0 in the
    // package's layout; None on the other ranks.
    py::object gather_coefficients(py::handle local)
    {
        const py::ssize_t n = py::ssize_t{bw()} * bw();
        py::array a = agreed("local", local, coefficient_shape(),
                             {"sphercoef.mpi.Transform.gather_coefficients",
                              Operation::gather_coefficients});
        if (!python::is_complex(a)) a = joined(split(a), coefficient_shape());
        return gathered(a, {n}, [&](std::span<const double> from, std::span<double> to) {
            smpi::gather_coefficients(distribution(), from, to);
        });
    }

private:
    MPI_Comm comm() const { return distribution().communicator(); }

    // The fields and the kind of samples of a transform of `in`, as the
    // ranks compare them, so that every rank runs as many transforms of the
    // same form or every rank throws std::invalid_argument.
    static void describe(Call &call, const Fields &in, bool realSamples)
    {
        call.samples = realSamples ? Samples::real : Samples::complex;
        call.fields = static_cast<int>(in.count());
    }

    // Collective: the forward transforms of the fields of `samples`, real or
    // complex values (T) of the shape of `in`.
    template <class T>
    py::array forward_fields(const py::array &samples, const Fields &in)
    {
        const python::CArray<T> grid = python::c_order<T>(samples);
        const std::size_t n = values_of(grid_shape()), cc = values_of(coefficient_shape());
        py::array_t<Complex> coefs(in.shape(coefficient_shape()));
        Parts c{std::vector<double>(cc), std::vector<double>(cc)};
        for (std::size_t f = 0; f < in.count(); ++f) {
            const std::span<const T> field(grid.data() + f * n, n);
            python::forward_form<T>(forward_, field, c.re, c.im);
            python::interleave(c.re.data(), c.im.data(), cc, coefs.mutable_data() + f * cc);
        }
        return coefs;
    }

    // Collective: the samples, real or complex (T), of the fields of the
    // coefficients `c` of the shape of `in`.
    template <class T>
    py::array inverse_fields(const Parts &c, const Fields &in)
    {
        const std::size_t n = values_of(grid_shape()), cc = values_of(coefficient_shape());
        py::array_t<T> grid(in.shape(grid_shape()));
        for (std::size_t f = 0; f < in.count(); ++f) {
            const std::span<const double> re(c.re.data() + f * cc, cc);
            const std::span<const double> im(c.im.data() + f * cc, cc);
            const std::span<T> field(grid.mutable_data() + f * n, n);
            python::inverse_form<T>(inverse_, re, im, field);
        }
        return grid;
    }

    // Collective, in the helper call `call`: `value` as this rank's array of
    // the given shape, real or complex alike on every rank;
    // std::invalid_argument on every rank when any rank's is not, or when
    // the ranks are in different calls.
    py::array agreed(const char *name, py::handle value, const std::vector<py::ssize_t> &shape,
                     Call call)
    {
        py::array a;
        collectively(
            comm(),
            [&] {
                a = python::array_of_shape(call.where, name, value, shape);
                call.samples = python::is_complex(a) ? Samples::complex : Samples::real;
            },
            call);
        return a;
    }

    // Collective, in the helper call `call`: rank 0's array of the given
    // shape (nothing elsewhere), and on every rank whether it is complex;
    // std::invalid_argument on every rank when it is not one, or when the
    // ranks are in different calls.
    std::optional<py::array> at_rank_0(const char *name, py::handle value,
                                       const std::vector<py::ssize_t> &shape, Call call,
                                       bool &complex)
    {
        std::optional<py::array> a;
        // The least over the ranks: 0 where rank 0's array is complex.
        call.least = 1;
        const long long realOnRank0 = collectively(
            comm(),
            [&] {
                if (distribution().rank() != 0) return;
                a = python::array_of_shape(call.where, name, value, shape);
                call.least = python::is_complex(*a) ? 0 : 1;
            },
            call);
        complex = realOnRank0 == 0;
        return a;
    }

    // Collective: scatters rank 0's array `whole` (its real and, when
    // `complex`, imaginary parts, one helper call each) into this rank's
    // share of the given shape.
    template <class Helper>
    py::array scattered(const std::optional<py::array> &whole, bool complex,
                        const std::vector<py::ssize_t> &shape, Helper helper)
    {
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
        const bool complex = python::is_complex(local);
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
// (a rank whose argument is not even of its type among them), bw and the
// cutoff the same on all.  The ranks decide `automatic` together when the
// objects are made, so these are made with the options as asked.
std::unique_ptr<Transform> made_transform(const char *where, py::handle comm, py::handle bw,
                                          const python::OptionArguments &given)
{
    const MPI_Comm c = communicator(comm);
    sphercoef::TransformOptions options;
    int bandwidth = 0;
    collectively(c, [&] {
        bandwidth = python::bandwidth_argument(where, bw);
        options = python::transform_options(where, bandwidth, given).asked;
    });
    check_same(c, where, "bw", bandwidth);
    check_same(c, where, "cutoff", options.cutoff);
    return std::make_unique<Transform>(c, bandwidth, options);
}

// The names of Transform in its messages.
constexpr python::BoundClass kTransform{"sphercoef.mpi.Transform",
                                        "sphercoef.mpi.Transform(comm, bw, ...)"};

// Transform.__init__.
void initialise(py::handle self, py::handle comm, py::handle bw, py::handle cutoff,
                py::handle threads, py::handle legendre, py::handle memoryBudget)
{
    python::construct_once<Transform>(kTransform, self, [&] {
        return made_transform(kTransform.name, comm, bw,
                              {cutoff, threads, legendre, memoryBudget});
    });
}

// A member function of Transform bound with the check of `self`.
template <class Method>
auto checked(Method method)
{
    return python::checked(kTransform, method);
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
    py::class_<Transform> transform(m, "Transform", R"(This rank's part of the forward and
inverse transforms of bandwidth bw over the ranks of comm, made collectively.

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
TypeError
    When comm is not a communicator; __init__ on an object already made; a
    method of an object made by __new__ alone.
)");
    python::bind_transform_init(transform, &initialise, py::arg("comm"), py::arg("bw"));
    python::bind_settings(transform, kTransform,
                          "int: the bytes this rank's forward and inverse objects hold.");
    transform
        .def_property_readonly("rank", checked(&Transform::rank), "int: this process's rank.")
        .def_property_readonly("ranks", checked(&Transform::ranks), "int: the number of ranks.")
        .def("rings", checked(&Transform::rings), py::arg("rank"),
             "(first, count): the rings (grid rows) first..first+count-1 of a rank; its samples\n"
             "have shape (count, 2bw).")
        .def("orders", checked(&Transform::orders), py::arg("rank"),
             "The orders m >= 0 of a rank, increasing.")
        .def("owner", checked(&Transform::owner), py::arg("m"),
             "The rank that holds the coefficients of the orders +-m.")
        .def("index", checked(&Transform::index), py::arg("l"), py::arg("m"),
             "Where c(l, m) sits in the coefficients of its owner, rank owner(m): each of the\n"
             "owner's orders in turn, the degrees l = m..bw-1 of +m, then those of -m.")
        .def("forward", checked(&Transform::forward), py::arg("samples"), py::kw_only(),
             py::arg("real") = py::none(),
             "Collective: the coefficients of this rank's orders, complex, from the samples of\n"
             "its rings, shape (count, 2bw), or (k, count, 2bw) of k fields: those of a real\n"
             "field or a complex one, as real says (None: from the dtype) and as for\n"
             "sphercoef.Transform.forward; the same form and k on every rank.")
        .def("inverse", checked(&Transform::inverse), py::arg("coefs"), py::kw_only(),
             py::arg("real") = false,
             "Collective: the samples of this rank's rings, shape (count, 2bw), or\n"
             "(k, count, 2bw), from the coefficients of its orders, or of k fields; float64 with\n"
             "real=True, the negative orders then not read; complex with real=False or None;\n"
             "the same form and k on every rank.")
        .def("scatter_grid", checked(&Transform::scatter_grid), py::arg("whole"),
             "Collective: rank 0's whole grid (2bw, 2bw), real or complex (read on rank 0 only),\n"
             "as this rank's share.")
        .def("gather_grid", checked(&Transform::gather_grid), py::arg("local"),
             "Collective: the ranks' shares of a grid as the whole grid on rank 0; None elsewhere.")
        .def("scatter_coefficients", checked(&Transform::scatter_coefficients), py::arg("whole"),
             "Collective: rank 0's bw^2 coefficients (read on rank 0 only) as this rank's share.")
        .def("gather_coefficients", checked(&Transform::gather_coefficients), py::arg("local"),
             "Collective: the ranks' coefficients as the bw^2 of the package's layout on rank 0;\n"
             "None elsewhere.")
        .def("__repr__", [](py::handle self) {
            const Transform &t = python::initialised<Transform>(kTransform, self);
            return "<sphercoef.mpi.Transform of rank " + std::to_string(t.rank()) + " of " +
                   std::to_string(t.ranks()) + ": bw " + std::to_string(t.bw()) + ", " +
                   python::settings_text(t) + ">";
        });
}
