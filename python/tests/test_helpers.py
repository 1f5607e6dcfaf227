"""The helpers: the coefficient index, degree order and the grid angles."""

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
