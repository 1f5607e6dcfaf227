"""Arguments: wrong shapes, dtypes and values raise ValueError naming the
argument; arrays that are not C-contiguous give what their contiguous
copies give; inputs are left as they were."""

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

BAD_CALLS = [
    # samples: dtype
    (lambda: sphercoef.forward(REAL_GRID),
     "samples must have dtype complex128, got float64 (pass real=True"),
    (lambda: sphercoef.forward(COMPLEX_GRID, real=True),
     "samples must have dtype float64, got complex128"),
    (lambda: sphercoef.forward(np.ones((N, N), dtype=np.complex64)),
     "samples must have dtype complex128, got complex64"),
    (lambda: sphercoef.forward(np.ones((N, N), dtype=int), real=True),
     "samples must have dtype float64, got int64"),
    (lambda: sphercoef.forward("samples"), "samples must have dtype complex128, got <U7"),
    (lambda: sphercoef.forward([[1, 2], [3]], real=True),
     "samples must be a NumPy array of float64"),
    # samples: shape
    (lambda: sphercoef.forward(np.ones((N, N - 2), dtype=complex)),
     "samples must have shape (2bw, 2bw) with bw >= 1, got (8, 6)"),
    (lambda: sphercoef.forward(np.ones((7, 7)), real=True), "got (7, 7)"),
    (lambda: sphercoef.forward(np.ones((0, 0)), real=True), "got (0, 0)"),
    (lambda: sphercoef.forward(np.ones(N * N, dtype=complex)), "got (64,)"),
    (lambda: sphercoef.forward(np.ones((2, N, N)), real=True), "got (2, 8, 8)"),
    (lambda: sphercoef.forward(np.complex128(1)), "got ()"),
    (lambda: T.forward(np.ones((N + 2, N + 2), dtype=complex)),
     "samples has shape (10, 10), expected (2bw, 2bw) = (8, 8) for bw = 4"),
    (lambda: T.forward(np.ones((N - 2, N - 2)), real=True), "samples has shape (6, 6)"),
    (lambda: T.forward(REAL_GRID), "samples must have dtype complex128"),
    # coefs
    (lambda: sphercoef.inverse(np.ones(BW * BW)), "coefs must have dtype complex128, got float64"),
    (lambda: sphercoef.inverse(np.ones(BW * BW - 1, dtype=complex)),
     "coefs must have shape (bw^2,) with bw >= 1, got (15,)"),
    (lambda: sphercoef.inverse(np.ones(0, dtype=complex)), "got (0,)"),
    (lambda: sphercoef.inverse(np.ones((BW, BW), dtype=complex), real=True), "got (4, 4)"),
    (lambda: T.inverse(np.ones(25, dtype=complex)),
     "coefs has shape (25,), expected (bw^2,) = (16,) for bw = 4"),
    (lambda: T.inverse(np.ones(BW * BW, dtype=np.complex64), real=True),
     "coefs must have dtype complex128"),
    (lambda: sphercoef.degree_order(np.ones(10, dtype=complex)), "coefs must have shape (bw^2,)"),
    (lambda: sphercoef.degree_order(np.ones(BW * BW)), "coefs must have dtype complex128"),
    # zonal, convolve
    (lambda: sphercoef.zonal(REAL_GRID),
     "samples must have dtype complex128, got float64 (pass real=True"),
    (lambda: sphercoef.zonal(np.ones((N, 1)), real=True), "samples must have shape (2bw, 2bw)"),
    (lambda: sphercoef.convolve(COMPLEX_GRID, REAL_GRID),
     "signal must have dtype float64, got complex128"),
    (lambda: sphercoef.convolve(REAL_GRID, COMPLEX_GRID),
     "filter must have dtype float64, got complex128"),
    (lambda: sphercoef.convolve(np.ones((3, 3)), REAL_GRID), "signal must have shape (2bw, 2bw)"),
    (lambda: sphercoef.convolve(REAL_GRID, np.ones((6, 6))),
     "filter has shape (6, 6), expected (2bw, 2bw) = (8, 8)"),
    # threads, cutoff, bw, (l, m)
    *[(lambda t=t: sphercoef.forward(COMPLEX_GRID, threads=t),
       "threads must be an int from 0 to 2147483647, got " + text)
      for t, text in [(-1, "-1"), (1.5, "1.5"), ("2", "'2'"), (None, "None"), (True, "True"),
                      (2**31, "2147483648")]],
    (lambda: sphercoef.inverse(COEFS, threads=-2), "threads must be an int from 0"),
    (lambda: sphercoef.Transform(BW, threads=np.float64(2)), "threads must be an int from 0"),
    (lambda: sphercoef.Transform(BW, threads=10**9),
     "Transform: threads must be at most 1024 (got 1000000000)"),
    (lambda: sphercoef.forward(COMPLEX_GRID, threads=1025), "threads must be at most 1024 (got 1025)"),
    (lambda: sphercoef.forward(COMPLEX_GRID, cutoff=-1),
     "cutoff must be an int from 0 to 2147483647, got -1"),
    (lambda: sphercoef.forward(COMPLEX_GRID, cutoff=2.0), "cutoff must be an int from 0"),
    (lambda: sphercoef.inverse(COEFS, cutoff=BW + 1), "cutoff must lie in 0..bw = 0..4 (got 5)"),
    (lambda: sphercoef.Transform(BW, cutoff=9), "cutoff must lie in 0..bw = 0..4 (got 9)"),
    (lambda: sphercoef.Transform(0), "bw must be at least 1 (got 0)"),
    (lambda: sphercoef.Transform(5000), "bw = 5000 is too large"),
    (lambda: sphercoef.grid(0), "bw must be at least 1 (got 0)"),
    (lambda: sphercoef.index(4, 0, 4), "l = 4 must lie in 0..bw-1 = 0..3"),
    (lambda: sphercoef.index(2, -3, 4), "m = -3 must satisfy |m| <= l = 2"),
]


@pytest.mark.parametrize("call, message", BAD_CALLS)
def test_bad_arguments_raise_value_error_naming_them(call, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        call()


def test_numpy_integers_are_accepted_as_counts():
    expected = sphercoef.forward(COMPLEX_GRID)
    got = sphercoef.forward(COMPLEX_GRID, cutoff=np.int32(2), threads=np.int64(2))
    np.testing.assert_allclose(got, expected, rtol=0, atol=1e-13)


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
