"""The helpers: the coefficient index (of scalars and of arrays), the l and m
of the layout, degree order, the grid angles and the power per degree."""

import numpy as np
import pytest

import harmonics
import sphercoef

# (l, m) of each index for bw = 3 and bw = 4.
LAYOUTS = {
    3: [(0, 0), (1, 0), (2, 0), (1, 1), (2, 1), (2, 2), (2, -2), (1, -1), (2, -1)],
    4: [(0, 0), (1, 0), (2, 0), (3, 0), (1, 1), (2, 1), (3, 1), (2, 2), (3, 2), (3, 3),
        (3, -3), (2, -2), (3, -2), (1, -1), (2, -1), (3, -1)],
}


@pytest.mark.parametrize("bw", LAYOUTS)
def test_index_follows_the_layout(bw):
    assert [sphercoef.index(l, m, bw) for l, m in LAYOUTS[bw]] == list(range(bw * bw))


def test_index_numbers_every_coefficient_once():
    for bw in (1, 2, 7, 10):
        slots = [sphercoef.index(l, m, bw) for l in range(bw) for m in range(-l, l + 1)]
        assert sorted(slots) == list(range(bw * bw))
        assert slots == [harmonics.slot(l, m, bw) for l in range(bw) for m in range(-l, l + 1)]
    # Where the two regions meet, and the last index.
    assert [sphercoef.index(9, m, 10) for m in (9, -9, -1)] == [54, 55, 99]


@pytest.mark.parametrize("bw", [1, 2, 7, 10])
def test_lm_gives_the_degree_and_order_of_every_index(bw):
    l, m = sphercoef.lm(bw)
    assert l.dtype == m.dtype == np.int64 and l.shape == m.shape == (bw * bw,)
    assert [harmonics.slot(a, b, bw) for a, b in zip(l, m)] == list(range(bw * bw))
    if bw in LAYOUTS:
        assert list(zip(l, m)) == LAYOUTS[bw]
    np.testing.assert_array_equal(sphercoef.index(l, m, bw), np.arange(bw * bw))


def test_index_of_arrays_broadcasts_and_of_scalars_gives_ints():
    bw = 8
    got = sphercoef.index(np.arange(3), 0, bw)
    assert got.dtype == np.int64
    np.testing.assert_array_equal(got, [0, 1, 2])
    table = sphercoef.index(np.arange(2, bw)[:, None], np.arange(-2, 3), bw)
    assert table.shape == (bw - 2, 5)
    assert table.tolist() == [[harmonics.slot(a, b, bw) for b in range(-2, 3)]
                              for a in range(2, bw)]
    for l_value, m_value in [(3, -2), (np.int16(3), np.int64(-2)), (np.array(3), -2)]:
        index = sphercoef.index(l_value, m_value, bw)
        assert type(index) is int and index == harmonics.slot(3, -2, bw)
    assert sphercoef.index([2, 3], np.uint8(1), bw).tolist() == [
        harmonics.slot(2, 1, bw), harmonics.slot(3, 1, bw)]


@pytest.mark.parametrize("bw", [1, 3, 6])
def test_degree_order_lists_the_non_negative_orders_by_degree(bw):
    c = np.arange(bw * bw) * (1 - 2j)
    expected = [c[harmonics.slot(l, m, bw)] for l in range(bw) for m in range(l + 1)]
    got = sphercoef.degree_order(c)
    assert got.dtype == np.complex128 and got.shape == (bw * (bw + 1) // 2,)
    assert list(got) == expected
    if bw == 3:
        assert list(got.real.astype(int)) == [0, 1, 3, 2, 4, 5]


@pytest.mark.parametrize("bw", [1, 2, 5, 64])
def test_grid_gives_the_sample_angles(bw):
    theta, phi = sphercoef.grid(bw)
    expected_theta, expected_phi = harmonics.grid_angles(bw)
    assert theta.shape == phi.shape == (2 * bw,)
    np.testing.assert_allclose(theta, expected_theta, rtol=0, atol=1e-14)
    np.testing.assert_allclose(phi, expected_phi, rtol=0, atol=1e-14)


def test_spectrum_sums_the_power_of_each_degree(rng):
    bw = 6
    c = rng.uniform(-1, 1, (2, 3, bw * bw)) + 1j * rng.uniform(-1, 1, (2, 3, bw * bw))
    expected = np.array([[[sum(abs(field[harmonics.slot(l, m, bw)]) ** 2
                               for m in range(-l, l + 1)) for l in range(bw)]
                          for field in row] for row in c])
    got = sphercoef.spectrum(c)
    assert got.shape == (2, 3, bw) and got.dtype == np.float64
    np.testing.assert_allclose(got, expected, rtol=1e-14, atol=0)
    np.testing.assert_allclose(sphercoef.spectrum(c[1, 2]), expected[1, 2], rtol=1e-14)


def test_spectrum_holds_the_square_integral_of_the_field(rng):
    # Parseval: the sum of S_l is the integral of |f|^2 over the sphere,
    # here by Gauss-Legendre quadrature in cos(theta), exact for the
    # band-limited |f|^2.
    bw = 8
    c = harmonics.random_coefficients(bw, rng)
    x, w = np.polynomial.legendre.leggauss(2 * bw)
    phi = 2 * np.pi * np.arange(2 * bw) / (2 * bw)
    p = harmonics.legendre(bw, x)
    f = np.zeros((2 * bw, 2 * bw), dtype=complex)
    for l in range(bw):
        for m in range(-l, l + 1):
            y = p[l, abs(m)] * (-1) ** abs(m) if m < 0 else p[l, m]
            f += c[harmonics.slot(l, m, bw)] * np.outer(y, np.exp(1j * m * phi)) / np.sqrt(2 * np.pi)
    integral = np.sum(w[:, None] * np.abs(f) ** 2) * 2 * np.pi / (2 * bw)
    assert np.isclose(sphercoef.spectrum(c).sum(), integral, rtol=1e-13)
