"""The converters to and from the layouts of other tools, against harmonics
written out by hand from the textbooks, by round trips, and against
libsharp itself where it is installed (cross-check only)."""

import ctypes
import ctypes.util
import re

import numpy as np
import pytest

import harmonics
import sphercoef

BW = 4
THETA, PHI = sphercoef.grid(BW)
T, P = np.meshgrid(THETA, PHI, indexing="ij")
SIN, COS = np.sin(T), np.cos(T)

# The complex orthonormal harmonics with the Condon-Shortley phase, as the
# tables of quantum mechanics give them: (l, m, Y_l^m on the grid).
COMPLEX_HARMONICS = [
    (0, 0, np.full_like(T, 1 / np.sqrt(4 * np.pi)) + 0j),
    (1, 0, np.sqrt(3 / (4 * np.pi)) * COS + 0j),
    (1, 1, -np.sqrt(3 / (8 * np.pi)) * SIN * np.exp(1j * P)),
    (1, -1, np.sqrt(3 / (8 * np.pi)) * SIN * np.exp(-1j * P)),
    (2, 1, -np.sqrt(15 / (8 * np.pi)) * SIN * COS * np.exp(1j * P)),
    (2, 2, np.sqrt(15 / (32 * np.pi)) * SIN**2 * np.exp(2j * P)),
    (3, -3, np.sqrt(35 / (64 * np.pi)) * SIN**3 * np.exp(-3j * P)),
]

# The 4pi-normalized real harmonics of geodesy, without the Condon-Shortley
# phase: (cos or sin part, l, m, Pbar_lm(cos theta) cos(m phi) or sin(m phi)).
GEODESY_HARMONICS = [
    (0, 0, 0, np.ones_like(T)),
    (0, 1, 0, np.sqrt(3) * COS),
    (0, 1, 1, np.sqrt(3) * SIN * np.cos(P)),
    (1, 1, 1, np.sqrt(3) * SIN * np.sin(P)),
    (0, 2, 0, np.sqrt(5) * (3 * COS**2 - 1) / 2),
    (1, 2, 1, np.sqrt(15) * SIN * COS * np.sin(P)),
    (0, 2, 2, np.sqrt(15) / 2 * SIN**2 * np.cos(2 * P)),
    (1, 3, 3, np.sqrt(70) / 4 * SIN**3 * np.sin(3 * P)),
]

# (normalization, csphase): the factor of cilm[kind, l, m] for the geodesy
# harmonic of order m above, which is sqrt(4 pi) times the orthonormal one
# and (-1)^m times the one with the phase.
CONVENTIONS = [
    ("4pi", 1, lambda m: 1.0),
    ("4pi", -1, lambda m: (-1.0) ** m),
    ("ortho", 1, lambda m: np.sqrt(4 * np.pi)),
    ("ortho", -1, lambda m: (-1.0) ** m * np.sqrt(4 * np.pi)),
]


@pytest.mark.parametrize("l, m, y", COMPLEX_HARMONICS, ids=lambda v: str(v)[:3])
def test_the_coefficients_are_those_of_the_textbook_harmonics(l, m, y):
    unit = np.zeros(BW * BW, dtype=complex)
    unit[sphercoef.index(l, m, BW)] = 1
    np.testing.assert_allclose(sphercoef.forward(y), unit, rtol=0, atol=1e-14)
    np.testing.assert_allclose(sphercoef.inverse(unit), y, rtol=0, atol=1e-14)


@pytest.mark.parametrize("normalization, csphase, factor", CONVENTIONS,
                         ids=lambda v: str(v) if not callable(v) else "")
@pytest.mark.parametrize("kind, l, m, f", GEODESY_HARMONICS, ids=lambda v: str(v)[:3])
def test_cilm_of_the_textbook_real_harmonics(kind, l, m, f, normalization, csphase, factor):
    expected = np.zeros((2, BW, BW))
    expected[kind, l, m] = factor(m)
    options = {"normalization": normalization, "csphase": csphase}
    cilm = sphercoef.to_cilm(sphercoef.forward(f), **options)
    assert cilm.dtype == np.float64
    np.testing.assert_allclose(cilm, expected, rtol=0, atol=1e-13)
    samples = sphercoef.inverse(sphercoef.from_cilm(expected, **options), real=True)
    np.testing.assert_allclose(samples, f, rtol=0, atol=1e-13)


def test_the_default_cilm_convention_is_the_geodesists():
    f = GEODESY_HARMONICS[2][3]
    coefs = sphercoef.forward(f)
    assert np.array_equal(sphercoef.to_cilm(coefs),
                          sphercoef.to_cilm(coefs, normalization="4pi", csphase=1))


@pytest.mark.parametrize("normalization, csphase, factor", CONVENTIONS,
                         ids=lambda v: str(v) if not callable(v) else "")
def test_cilm_round_trips_and_ignores_what_it_does_not_read(normalization, csphase, factor,
                                                            rng):
    bw = 7
    c = np.stack([harmonics.real_function_coefficients(bw, rng) for _ in range(3)])
    options = {"normalization": normalization, "csphase": csphase}
    cilm = sphercoef.to_cilm(c, **options)
    assert cilm.shape == (3, 2, bw, bw)
    np.testing.assert_allclose(sphercoef.from_cilm(cilm, **options), c, rtol=0, atol=1e-14)
    # Above the diagonal and the S_l0: zero, and not read.
    upper = np.triu(np.ones((bw, bw), dtype=bool), 1)
    assert not cilm[..., upper].any() and not cilm[:, 1, :, 0].any()
    garbled = cilm.copy()
    garbled[..., upper] = 5.0
    garbled[:, 1, :, 0] = -3.0
    assert np.array_equal(sphercoef.from_cilm(garbled, **options),
                          sphercoef.from_cilm(cilm, **options))
    # Integer and bool arrays, as numbers.
    ones = np.tril(np.ones((2, bw, bw), dtype=int))
    assert np.array_equal(sphercoef.from_cilm(ones, **options),
                          sphercoef.from_cilm(ones.astype(float), **options))


def test_the_ortho_real_harmonics_are_orthonormal():
    # The square integral of each real harmonic: sum |c|^2 of its complex
    # coefficients (Parseval), 1 for "ortho" and 4 pi for "4pi".
    bw = 6
    for kind in (0, 1):
        for l in range(bw):
            for m in range(1 if kind else 0, l + 1):
                cilm = np.zeros((2, bw, bw))
                cilm[kind, l, m] = 1
                ortho = sphercoef.from_cilm(cilm, normalization="ortho")
                geodesy = sphercoef.from_cilm(cilm)
                assert np.isclose(np.sum(np.abs(ortho) ** 2), 1, rtol=1e-14)
                assert np.isclose(np.sum(np.abs(geodesy) ** 2), 4 * np.pi, rtol=1e-14)


@pytest.mark.parametrize("bw", [1, 2, 5])
def test_the_triangular_layout_is_m_major_and_round_trips(bw, rng):
    c = harmonics.real_function_coefficients(bw, rng)
    alm = sphercoef.to_triangular(c)
    lmax = bw - 1
    assert alm.shape == (bw * (bw + 1) // 2,) and alm.dtype == np.complex128
    for l in range(bw):
        for m in range(l + 1):
            assert alm[m * (2 * lmax + 1 - m) // 2 + l] == c[harmonics.slot(l, m, bw)]
    np.testing.assert_array_equal(sphercoef.from_triangular(alm), c)
    # Many fields; with real=False the imaginary parts of order 0 and the
    # negative orders are not read.
    garbled = c.copy()
    garbled[:bw] += 2j
    garbled[bw * (bw + 1) // 2:] = 9
    many = sphercoef.from_triangular(np.stack([sphercoef.to_triangular(garbled, real=False)] * 2))
    assert many.shape == (2, bw * bw)
    np.testing.assert_array_equal(many, np.stack([c, c]))


def departed(c, l, m, by):
    """c with c(l, m) moved by `by` times the largest |c|."""
    moved = c.copy()
    moved[..., harmonics.slot(l, m, BW)] += by * np.abs(c).max()
    return moved


REAL = harmonics.real_function_coefficients(BW, np.random.default_rng(5))
COMPLEX = harmonics.random_coefficients(BW, np.random.default_rng(6))


@pytest.mark.parametrize("coefs, message", [
    (COMPLEX, "c(0, 0) departs from it"),
    (departed(REAL, 3, 0, 1e-6j), "c(3, 0) departs from it by 1.0e-06 of the largest |c|"),
    (departed(REAL, 3, -2, 1e-9), "c(3, -2) departs from it by 1.0e-09 of the largest |c|, "
                                  "more than 1e-11; pass real=False"),
    (np.stack([REAL, REAL, COMPLEX]), "c(0, 0) of field (2,) departs"),
], ids=["complex", "imaginary order 0", "past the tolerance", "third field"])
def test_the_converters_refuse_a_complex_field_unless_asked_for_its_orders_m_ge_0(coefs,
                                                                                  message):
    half = BW * (BW + 1) // 2
    for where, convert in [("to_triangular", sphercoef.to_triangular),
                           ("to_cilm", sphercoef.to_cilm)]:
        with pytest.raises(ValueError, match=re.escape(f"{where}: coefs are not those of a "
                                                       f"real field") + ".*" + re.escape(message)):
            convert(coefs)
    # Asked for, the orders m >= 0 as they are: the real field that has them.
    alm = sphercoef.to_triangular(coefs, real=False)
    assert np.array_equal(alm, coefs[..., :half])
    assert np.array_equal(sphercoef.to_cilm(coefs, real=False),
                          sphercoef.to_cilm(sphercoef.from_triangular(alm)))


@pytest.mark.parametrize("legendre", ["tables", "on_the_fly", "sampled"])
def test_the_converters_take_a_real_field_to_rounding(legendre, rng):
    # The forward transform of real samples given as complex ones, at the bw
    # where the table step departs most from the symmetry in this suite; and
    # a departure well within the tolerance.
    bw = 64
    samples = rng.uniform(-1, 1, (2 * bw, 2 * bw)).astype(complex)
    coefs = sphercoef.Transform(bw, legendre=legendre, memory_budget=10**9).forward(samples)
    near = REAL.copy()
    near[harmonics.slot(2, -1, BW)] += 1e-13 * np.abs(REAL).max()
    for c in [coefs, near, REAL.astype(np.complex64)]:
        assert np.array_equal(sphercoef.to_triangular(c), sphercoef.to_triangular(c, real=False))
        assert np.array_equal(sphercoef.to_cilm(c), sphercoef.to_cilm(c, real=False))


def libsharp():
    """libsharp's shared library (libsharp0), or a skip."""
    path = ctypes.util.find_library("sharp")
    if path is None:
        pytest.skip("libsharp is not installed (Debian package libsharp0): no cross-check")
    return ctypes.CDLL(path)


class Sharp:
    """libsharp on the grid of bandwidth bw (its Fejer rings of 2bw points
    at phi = 2 pi k / (2bw)) with the triangular layout of lmax = bw - 1."""

    ALM2MAP, MAP2ALM, DOUBLE = 1, 0, 1 << 4

    def __init__(self, bw):
        self.lib, self.bw = libsharp(), bw
        self.geometry, self.layout = ctypes.c_void_p(), ctypes.c_void_p()
        self.lib.sharp_make_fejer1_geom_info(2 * bw, 2 * bw, ctypes.c_double(0), 1, 2 * bw,
                                             ctypes.byref(self.geometry))
        self.lib.sharp_make_triangular_alm_info(bw - 1, bw - 1, 1, ctypes.byref(self.layout))

    def __del__(self):
        self.lib.sharp_destroy_alm_info(self.layout)
        self.lib.sharp_destroy_geom_info(self.geometry)

    def run(self, job, alm, samples):
        alms = (ctypes.c_void_p * 1)(alm.ctypes.data)
        maps = (ctypes.c_void_p * 1)(samples.ctypes.data)
        self.lib.sharp_execute(job, 0, alms, maps, self.geometry, self.layout, self.DOUBLE,
                               None, None)

    def synthesis(self, alm):
        samples = np.zeros((2 * self.bw, 2 * self.bw))
        self.run(self.ALM2MAP, np.ascontiguousarray(alm, dtype=complex), samples)
        return samples

    def analysis(self, samples):
        alm = np.zeros(self.bw * (self.bw + 1) // 2, dtype=complex)
        self.run(self.MAP2ALM, alm, np.ascontiguousarray(samples, dtype=float))
        return alm


@pytest.mark.parametrize("bw", [2, 9, 32])
def test_the_triangular_layout_is_libsharps(bw, rng):
    sharp = Sharp(bw)
    c = harmonics.real_function_coefficients(bw, rng)
    samples = sphercoef.inverse(c, real=True)
    np.testing.assert_allclose(sharp.synthesis(sphercoef.to_triangular(c)), samples,
                               rtol=0, atol=1e-12)
    np.testing.assert_allclose(sphercoef.from_triangular(sharp.analysis(samples)), c,
                               rtol=0, atol=1e-12)
