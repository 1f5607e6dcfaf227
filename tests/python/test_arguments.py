"""Arguments: wrong shapes, dtypes that are not numbers and wrong values
raise ValueError naming the function called and the argument, sizes that
do not fit before anything is copied; a Transform that was never
initialised, or is initialised again, raises TypeError; arrays that are not
C-contiguous give what their contiguous copies give; inputs are left as
they were."""

import re

import numpy as np
import pytest

import harmonics
import sphercoef

BW = 4
N = 2 * BW
COMPLEX_GRID = np.ones((N, N), dtype=complex)
REAL_GRID = np.ones((N, N))
COEFS = np.ones(BW * BW, dtype=complex)
T = sphercoef.Transform(BW)

# Each message begins with the function the caller called and names the
# caller's argument.
BAD_CALLS = [
    # samples: dtypes that are not numbers, objects that are no arrays
    (lambda: sphercoef.forward("samples"),
     "forward: samples must have a bool, integer, float or complex dtype, got <U7"),
    (lambda: sphercoef.forward(np.full((N, N), None)),
     "forward: samples must have a bool, integer, float or complex dtype, got object"),
    (lambda: T.forward(np.zeros((N, N), dtype="datetime64[s]")),
     "Transform.forward: samples must have a bool, integer, float or complex dtype, "
     "got datetime64[s]"),
    (lambda: sphercoef.forward([[1, 2], [3]], real=True),
     "forward: samples must be an array of numbers (or what numpy.asarray makes one of)"),
    # samples: shape
    (lambda: sphercoef.forward(np.ones((N, N - 2), dtype=complex)),
     "forward: samples must have shape (2bw, 2bw) or (k, 2bw, 2bw) with bw >= 1 and k >= 1, "
     "got (8, 6)"),
    (lambda: sphercoef.forward(np.ones((7, 7)), real=True), "got (7, 7)"),
    (lambda: sphercoef.forward(np.ones((0, 0)), real=True), "got (0, 0)"),
    (lambda: sphercoef.forward(np.ones(N * N, dtype=complex)), "got (64,)"),
    (lambda: sphercoef.forward(np.ones((2, 2, N, N)), real=True), "got (2, 2, 8, 8)"),
    (lambda: sphercoef.forward(np.ones((0, N, N), dtype=complex)), "got (0, 8, 8)"),
    (lambda: sphercoef.forward(np.ones((2, N, N - 2), dtype=complex)), "got (2, 8, 6)"),
    (lambda: sphercoef.forward(np.complex128(1)), "got ()"),
    (lambda: T.forward(np.ones((N + 2, N + 2), dtype=complex)),
     "Transform.forward: samples has shape (10, 10), expected (2bw, 2bw) = (8, 8) for bw = 4"),
    (lambda: T.forward(np.ones((N - 2, N - 2)), real=True), "samples has shape (6, 6)"),
    (lambda: T.forward(np.ones((3, N + 2, N + 2), dtype=complex)),
     "Transform.forward: samples has shape (3, 10, 10), expected (k, 2bw, 2bw) = (3, 8, 8) "
     "for bw = 4"),
    # coefs
    (lambda: sphercoef.inverse(np.array(["1"] * BW * BW)),
     "inverse: coefs must have a bool, integer, float or complex dtype, got <U1"),
    (lambda: sphercoef.inverse(np.ones(BW * BW - 1, dtype=complex)),
     "inverse: coefs must have shape (bw^2,) or (k, bw^2) with bw >= 1 and k >= 1, got (15,)"),
    (lambda: sphercoef.inverse(np.ones(0, dtype=complex)), "got (0,)"),
    (lambda: sphercoef.inverse(np.ones((BW, BW - 1), dtype=complex), real=True), "got (4, 3)"),
    (lambda: sphercoef.inverse(np.ones((0, BW * BW), dtype=complex)), "got (0, 16)"),
    (lambda: sphercoef.inverse(np.ones((2, 2, BW * BW), dtype=complex)), "got (2, 2, 16)"),
    (lambda: T.inverse(np.ones((2, 25), dtype=complex)),
     "Transform.inverse: coefs has shape (2, 25), expected (k, bw^2) = (2, 16) for bw = 4"),
    (lambda: T.inverse(np.ones(25, dtype=complex)),
     "Transform.inverse: coefs has shape (25,), expected (bw^2,) = (16,) for bw = 4"),
    (lambda: T.inverse(np.full(BW * BW, None), real=True),
     "Transform.inverse: coefs must have a bool, integer, float or complex dtype, got object"),
    (lambda: sphercoef.degree_order(np.ones(10, dtype=complex)),
     "degree_order: coefs must have shape (bw^2,)"),
    (lambda: sphercoef.degree_order(np.full(BW * BW, "x")),
     "degree_order: coefs must have a bool, integer"),
    # zonal, convolve
    (lambda: sphercoef.zonal(np.full((N, N), None)), "zonal: samples must have a bool, integer"),
    (lambda: sphercoef.zonal(np.ones((N, 1)), real=True),
     "zonal: samples must have shape (2bw, 2bw)"),
    (lambda: sphercoef.zonal(np.ones((2, N, N)), real=True),
     "zonal: samples must have shape (2bw, 2bw) with bw >= 1, got (2, 8, 8)"),
    (lambda: sphercoef.convolve(COMPLEX_GRID, REAL_GRID),
     "convolve: signal must be real (a bool, integer or float dtype), got complex128"),
    (lambda: sphercoef.convolve(REAL_GRID, COMPLEX_GRID.astype(np.complex64)),
     "convolve: filter must be real (a bool, integer or float dtype), got complex64"),
    (lambda: sphercoef.convolve(REAL_GRID, "filter"), "convolve: filter must have a bool, integer"),
    (lambda: sphercoef.convolve(np.ones((3, 3)), REAL_GRID),
     "convolve: signal must have shape (2bw, 2bw)"),
    (lambda: sphercoef.convolve(REAL_GRID, np.ones((6, 6))),
     "convolve: filter has shape (6, 6), expected (2bw, 2bw) = (8, 8)"),
    # threads, cutoff, bw, (l, m)
    *[(lambda t=t: sphercoef.forward(COMPLEX_GRID, threads=t),
       "forward: threads must be an int from 0 to 1024, got " + text)
      for t, text in [(-1, "-1"), (1.5, "1.5"), ("2", "'2'"), (None, "None"), (True, "True"),
                      (2**31, "2147483648")]],
    (lambda: sphercoef.inverse(COEFS, threads=-2), "inverse: threads must be an int from 0"),
    (lambda: sphercoef.Transform(BW, threads=np.float64(2)),
     "Transform: threads must be an int from 0"),
    (lambda: sphercoef.Transform(BW, threads=10**9),
     "Transform: threads must be an int from 0 to 1024, got 1000000000"),
    (lambda: sphercoef.forward(COMPLEX_GRID, threads=1025),
     "forward: threads must be an int from 0 to 1024, got 1025"),
    (lambda: sphercoef.forward(COMPLEX_GRID, cutoff=-1),
     "forward: cutoff must be an int from 0 to 2147483647, got -1"),
    (lambda: sphercoef.forward(COMPLEX_GRID, cutoff=2.0), "forward: cutoff must be an int from 0"),
    (lambda: sphercoef.forward(COMPLEX_GRID, cutoff=17),
     "forward: cutoff must lie in 0..bw = 0..4 (got 17)"),
    (lambda: sphercoef.inverse(COEFS, cutoff=BW + 1),
     "inverse: cutoff must lie in 0..bw = 0..4 (got 5)"),
    (lambda: sphercoef.Transform(BW, cutoff=9),
     "Transform: cutoff must lie in 0..bw = 0..4 (got 9)"),
    (lambda: sphercoef.forward(COMPLEX_GRID, cutoff=np.True_),
     "forward: cutoff must be an int from 0"),
    (lambda: sphercoef.Transform(BW, threads=np.False_),
     "Transform: threads must be an int from 0"),
    # legendre, memory_budget
    *[(lambda v=value: sphercoef.Transform(BW, legendre=v),
       "Transform: legendre must be 'automatic', 'tables', 'on_the_fly' or 'sampled', got "
       + text)
      for value, text in [("fast", "'fast'"), (None, "None"), (1, "1"), ("Tables", "'Tables'")]],
    *[(lambda v=value: sphercoef.Transform(BW, memory_budget=v),
       "Transform: memory_budget must be None or an int from 1 to 2**64 - 1 (bytes), got "
       + text)
      for value, text in [(0, "0"), (-1, "-1"), (2**64, str(2**64)), (1e9, "1000000000.0"),
                          (True, "True")]],
    # the checks of the C++ objects, in the package's words
    (lambda: sphercoef.Transform(64, legendre="tables", memory_budget=1000),
     "Transform: memory_budget of 1000 bytes is too small for the tables of bw = 64, "
     "cutoff = 64"),
    (lambda: sphercoef.Transform(64, legendre="sampled", memory_budget=1000),
     "bytes); raise it or take 'on_the_fly'"),
    (lambda: sphercoef.Transform(1401, legendre="sampled"),
     "Transform: legendre = 'sampled' needs bw <= 1400 (got 1401); take 'on_the_fly'"),
    *[(lambda bw=bw: sphercoef.Transform(bw),
       "Transform: bw must be an int from 1 to 2147483647, got " + text)
      for bw, text in [(0, "0"), (-3, "-3"), (True, "True"), (np.True_, "True"), (8.0, "8.0"),
                       (np.float64(4), "4.0"), ("4", "'4'"), (None, "None"),
                       (2**31, "2147483648")]],
    (lambda: sphercoef.grid(0), "grid: bw must be an int from 1 to 2147483647, got 0"),
    (lambda: sphercoef.grid(True), "grid: bw must be an int from 1"),
    (lambda: sphercoef.index(1, 0, 4.0), "index: bw must be an int from 1"),
    (lambda: sphercoef.index(True, 0, 4), "index: l must be an int from -2147483648 to 2147483647"),
    (lambda: sphercoef.index(1, 2**31, 4),
     "index: m must be an int from -2147483648 to 2147483647"),
    (lambda: sphercoef.index(4, 0, 4), "index: l = 4 must lie in 0..bw-1 = 0..3"),
    (lambda: sphercoef.index(2, -3, 4), "index: m = -3 must satisfy |m| <= l = 2"),
    # index and the layout helpers on arrays
    (lambda: sphercoef.index(np.array([1.0]), 0, 4),
     "index: l must be an int or an array of ints, got an array of float64"),
    (lambda: sphercoef.index(1, np.array([0, 1], dtype=bool), 4),
     "index: m must be an int or an array of ints, got an array of bool"),
    (lambda: sphercoef.index(np.arange(5), 0, 4), "index: l = 4 must lie in 0..bw-1 = 0..3"),
    (lambda: sphercoef.index([[1], [2]], [-3, 0, 3], 4), "index: m = -3 must satisfy |m| <= l = 1"),
    (lambda: sphercoef.index([1, 2], [0, 0, 0], 4),
     "index: l and m do not broadcast together: shapes (2,) and (3,)"),
    (lambda: sphercoef.lm(0), "lm: bw must be an int from 1 to 2147483647, got 0"),
    (lambda: sphercoef.lm(2.0), "lm: bw must be an int from 1"),
    (lambda: sphercoef.lm(46341), "lm: bw = 46341 is too large"),
    (lambda: sphercoef.spectrum(np.ones(15)),
     "spectrum: coefs must have shape (..., bw^2) with bw >= 1, got (15,)"),
    (lambda: sphercoef.spectrum(np.ones((2, 0))), "got (2, 0)"),
    (lambda: sphercoef.spectrum(np.float64(1)), "got ()"),
    (lambda: sphercoef.spectrum("x"),
     "spectrum: coefs must have a bool, integer, float or complex"),
    (lambda: sphercoef.to_triangular(np.ones(8)),
     "to_triangular: coefs must have shape (..., bw^2)"),
    (lambda: sphercoef.from_triangular(np.ones(4)),
     "from_triangular: alm must have shape (..., bw (bw + 1) / 2) with bw >= 1, got (4,)"),
    (lambda: sphercoef.from_triangular(np.ones(0)), "got (0,)"),
    (lambda: sphercoef.from_triangular([[1, 2], [3]]),
     "from_triangular: alm must be an array of numbers"),
    (lambda: sphercoef.to_cilm(COEFS, normalization="schmidt"),
     "to_cilm: normalization must be '4pi' or 'ortho', got 'schmidt'"),
    (lambda: sphercoef.from_cilm(np.zeros((2, 4, 4)), normalization=None),
     "from_cilm: normalization must be '4pi' or 'ortho', got None"),
    *[(lambda v=value: sphercoef.to_cilm(COEFS, csphase=v, real=False), message)
      for value, message in [
          (0, "to_cilm: csphase must be 1 (without the Condon-Shortley phase) or -1"),
          (2, "to_cilm: csphase must be an int from -1 to 1, got 2"),
          (True, "to_cilm: csphase must be an int from -1 to 1, got True"),
          (-1.0, "to_cilm: csphase must be an int from -1 to 1, got -1.0")]],
    (lambda: sphercoef.from_cilm(np.zeros((2, 4, 3))),
     "from_cilm: cilm must have shape (..., 2, bw, bw) with bw >= 1, got (2, 4, 3)"),
    (lambda: sphercoef.from_cilm(np.zeros((3, 4, 4))), "got (3, 4, 4)"),
    (lambda: sphercoef.from_cilm(np.zeros((4, 4))), "got (4, 4)"),
    (lambda: sphercoef.from_cilm(np.zeros((2, 0, 0))), "got (2, 0, 0)"),
    (lambda: sphercoef.from_cilm(np.zeros((2, 4, 4), dtype=complex)),
     "from_cilm: cilm must be real (a bool, integer or float dtype), got complex128"),
    # real: None (from the dtype), True or False where the dtype tells;
    # None (complex samples), True or False for the inverse transforms,
    # where it cannot; True or False for the converters
    *[(call, prefix + "real must be None (from the dtype), True or False, got " + text)
      for value, text in [(1, "1"), ("yes", "'yes'"), (np.float64(0), "0.0")]
      for prefix, call in [("forward: ", lambda v=value: sphercoef.forward(REAL_GRID, real=v)),
                           ("Transform.forward: ", lambda v=value: T.forward(REAL_GRID, real=v)),
                           ("zonal: ", lambda v=value: sphercoef.zonal(REAL_GRID, real=v))]],
    *[(call, prefix + "real must be None or False (complex samples) or True, got " + text)
      for value, text in [(1, "1"), (0, "0"), ("yes", "'yes'")]
      for prefix, call in [("inverse: ", lambda v=value: sphercoef.inverse(COEFS, real=v)),
                           ("Transform.inverse: ", lambda v=value: T.inverse(COEFS, real=v))]],
    *[(call, prefix + "real must be True or False, got " + text)
      for value, text in [(1, "1"), (None, "None")]
      for prefix, call in [
          ("to_triangular: ", lambda v=value: sphercoef.to_triangular(COEFS, real=v)),
          ("to_cilm: ", lambda v=value: sphercoef.to_cilm(COEFS, real=v))]],
    # bandwidths whose arrays do not fit, the huge ones among them; the
    # tables stop fitting first
    *[(lambda bw=bw: sphercoef.Transform(bw), f"Transform: bw = {bw} is too large: the scratch")
      for bw in [16384, 1500000000, 2**30, 2**31 - 1]],
    *[(lambda bw=bw: sphercoef.Transform(bw, legendre="tables", memory_budget=2**63),
       f"Transform: bw = {bw} is too large: the table block") for bw in [2344, 5000]],
    (lambda: sphercoef.grid(2**30), "grid: bw = 1073741824 is too large"),
]


# Read-only views of one value: arrays of any shape that hold no memory of
# their own, so that a check made after a copy would allocate gigabytes.
def huge(shape, dtype=float):
    return np.broadcast_to(np.zeros((), dtype=dtype), shape)


@pytest.mark.parametrize("call, message", [
    (lambda: sphercoef.forward(huge((60000, 60000), complex)),
     "forward: bw = 30000 is too large"),
    (lambda: sphercoef.forward(huge((60000, 60000)), real=True),
     "forward: bw = 30000 is too large"),
    # shapes are checked before another dtype is cast
    (lambda: sphercoef.forward(huge((60000, 60000), np.float32)), "bw = 30000 is too large"),
    (lambda: sphercoef.forward(huge((60000, 60000), np.complex64), real=True),
     "bw = 30000 is too large"),
    (lambda: sphercoef.inverse(huge((30000**2,), np.int8)), "inverse: bw = 30000 is too large"),
    (lambda: sphercoef.inverse(huge((30000**2,), complex)), "bw = 30000 is too large"),
    (lambda: sphercoef.zonal(huge((60000, 60000)), real=True),
     "zonal: bw = 30000 is too large: a sample grid"),
    (lambda: sphercoef.convolve(huge((60000, 60000)), huge((60000, 60000))),
     "convolve: bw = 30000 is too large"),
    (lambda: sphercoef.degree_order(huge((50000**2,), complex)),
     "degree_order: bw = 50000 is too large"),
])
def test_sizes_that_do_not_fit_are_refused_before_copying(call, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        call()


def test_a_transform_never_initialised_raises_type_error():
    t = sphercoef.Transform.__new__(sphercoef.Transform)
    calls = [lambda: t.bw, lambda: t.cutoff, lambda: t.threads, lambda: t.legendre,
             lambda: t.bytes, lambda: repr(t),
             lambda: t.forward(COMPLEX_GRID), lambda: t.inverse(COEFS, real=True)]
    for call in calls:
        with pytest.raises(TypeError, match="Transform: the object was never initialised"):
            call()
    with pytest.raises(TypeError, match="Transform method called on 3"):
        sphercoef.Transform.forward(3, COMPLEX_GRID)


@pytest.mark.parametrize("cls", [sphercoef.Transform, sphercoef._core.Transform])
def test_a_transform_is_initialised_once(cls):
    t = cls(16, cutoff=8)
    samples = np.ones((32, 32))
    before = t.forward(samples)
    for again in [lambda: t.__init__(8), lambda: cls.__init__(t, 16, cutoff=8),
                  lambda: t.__init__("bad")]:
        with pytest.raises(TypeError, match=re.escape(
                "Transform.__init__: the object is already made, Transform(16, cutoff=8, "
                "threads=1, legendre='sampled'); make a new one for other settings")):
            again()
    assert (t.bw, t.cutoff) == (16, 8)
    assert np.array_equal(t.forward(samples), before)


@pytest.mark.parametrize("call, message", BAD_CALLS)
def test_bad_arguments_raise_value_error_naming_them(call, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        call()


class Unreadable:
    """An object whose conversion to an array raises `error`."""

    def __init__(self, error):
        self.error = error

    def __array__(self, dtype=None):
        raise self.error


@pytest.mark.parametrize("call", [
    lambda a: sphercoef.forward(a), lambda a: T.inverse(a), lambda a: sphercoef.zonal(a),
    lambda a: sphercoef.convolve(REAL_GRID, a), lambda a: sphercoef.spectrum(a),
    lambda a: sphercoef.to_cilm(a), lambda a: sphercoef.from_cilm(a)])
def test_arrays_are_read_alike_by_the_compiled_part_and_the_helpers(call):
    # What numpy.asarray refuses with ValueError is "not an array of
    # numbers"; any other error (memory above all) is the caller's to see.
    with pytest.raises(ValueError, match="must be an array of numbers"):
        call(Unreadable(ValueError("no")))
    for error in [MemoryError(), KeyError("mine")]:
        with pytest.raises(type(error)):
            call(Unreadable(error))


def test_numpy_integers_and_bools_are_accepted():
    expected = sphercoef.forward(COMPLEX_GRID)
    got = sphercoef.forward(COMPLEX_GRID, cutoff=np.int32(2), threads=np.int64(2))
    np.testing.assert_allclose(got, expected, rtol=0, atol=1e-13)
    assert sphercoef.Transform(np.uint16(BW)).bw == BW
    assert sphercoef.index(np.int8(1), np.int64(-1), np.int32(BW)) == sphercoef.index(1, -1, BW)
    assert np.array_equal(sphercoef.forward(REAL_GRID, real=np.True_),
                          sphercoef.forward(REAL_GRID, real=True))


@pytest.mark.parametrize("inverse", [sphercoef.inverse, T.inverse], ids=["inverse", "Transform"])
def test_inverse_takes_none_and_numpy_bools_for_real(inverse):
    # real=None, as forward's default, means complex samples: coefficients
    # cannot tell a real field by their dtype.
    complex_samples = inverse(COEFS)
    assert complex_samples.dtype == np.complex128
    for value, expected in [(None, complex_samples), (False, complex_samples),
                            (np.False_, complex_samples), (np.True_, inverse(COEFS, real=True))]:
        assert np.array_equal(inverse(COEFS, real=value), expected)


def views(a):
    """Views of the data of a that are not C-contiguous, each with a's shape
    and values: reversed rows and columns, Fortran order, every other entry
    of a larger array."""
    if a.ndim == 1:
        wide = np.zeros(2 * a.size, dtype=a.dtype)
        wide[::2] = a
        return [a[::-1].copy()[::-1], wide[::2]]
    wide = np.zeros((a.shape[0], 2 * a.shape[1]), dtype=a.dtype)
    wide[:, ::2] = a
    return [a[::-1, ::-1].copy()[::-1, ::-1], np.asfortranarray(a), wide[:, ::2]]


def test_arrays_that_are_not_contiguous_give_the_contiguous_results(rng):
    bw = 5
    f = rng.uniform(-1, 1, (2 * bw, 2 * bw)) + 1j * rng.uniform(-1, 1, (2 * bw, 2 * bw))
    g = rng.uniform(-1, 1, (2 * bw, 2 * bw))
    c = harmonics.random_coefficients(bw, rng)
    t = sphercoef.Transform(bw)
    calls = [
        (sphercoef.forward, f, {}),
        (sphercoef.forward, g, {"real": True}),
        (t.forward, f, {}),
        (t.forward, g, {"real": True}),
        (sphercoef.inverse, c, {}),
        (t.inverse, c, {"real": True}),
        (sphercoef.zonal, f, {}),
        (sphercoef.zonal, g, {"real": True}),
        (sphercoef.degree_order, c, {}),
        (lambda s: sphercoef.convolve(s, s), g, {}),
    ]
    for call, a, options in calls:
        expected = call(a, **options)
        for view in views(a):
            assert not view.flags.c_contiguous
            assert np.array_equal(view, a)
            assert np.array_equal(call(view, **options), expected)


def test_inputs_are_not_changed(rng):
    bw = 4
    f = rng.uniform(-1, 1, (2 * bw, 2 * bw)) + 1j * rng.uniform(-1, 1, (2 * bw, 2 * bw))
    c = harmonics.random_coefficients(bw, rng)
    f0, c0 = f.copy(), c.copy()
    sphercoef.forward(f)
    sphercoef.forward(f.real, real=True)
    sphercoef.inverse(c)
    sphercoef.inverse(c, real=True)
    sphercoef.convolve(f.real, f.imag)
    sphercoef.zonal(f)
    assert np.array_equal(f, f0) and np.array_equal(c, c0)
