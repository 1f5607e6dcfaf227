"""sphercoef.Grid: each maker's rings, weights and samples, the caller's
rings made again from a grid's own, and the arguments refused, each with
a message that names the maker called."""

import math

import numpy as np
import pytest
from numpy.polynomial import legendre

import sphercoef

Grid = sphercoef.Grid
PI = math.pi

# (grid, its colatitudes or None, samples per ring, first longitude,
# analysis_lmax).
MAKERS = {
    "equiangular": (lambda: Grid.equiangular(8), (2 * np.arange(16) + 1) * PI / 32, 16, 0.0, 7),
    "equiangular_poles": (lambda: Grid.equiangular_poles(10), np.arange(10) * PI / 10, 10, 0.0,
                          4),
    "equiangular_poles_odd": (lambda: Grid.equiangular_poles(9), np.arange(9) * PI / 9, 9, 0.0,
                              3),
    "equiangular_poles_2n": (lambda: Grid.equiangular_poles_2n(10), np.arange(10) * PI / 10, 20,
                             0.0, 4),
    "fejer1": (lambda: Grid.fejer1(9, 20, phi0=0.25), (np.arange(9) + 0.5) * PI / 9, 20, 0.25, 4),
    "fejer2": (lambda: Grid.fejer2(9, 20), (np.arange(9) + 1) * PI / 10, 20, 0.0, 4),
    "clenshaw_curtis": (lambda: Grid.clenshaw_curtis(9, 16), np.arange(9) * PI / 8, 16, 0.0, 4),
    "gauss_legendre": (lambda: Grid.gauss_legendre(12, 24, phi0=np.float64(-0.5)), None, 24,
                       -0.5, 11),
}


def integrals_of_legendre_polynomials(grid, degrees):
    """sum_j w_j P_k(cos theta_j) for k < degrees: 2 for k = 0, else 0 where
    the grid's rule integrates P_k exactly."""
    return np.array([legendre.legval(grid.cos_theta, np.eye(degrees)[k]) @ grid.weights
                     for k in range(degrees)])


@pytest.mark.parametrize("case", MAKERS, ids=str)
def test_each_maker_gives_its_rings_weights_and_limits(case):
    make, theta, nphi, phi0, lmax = MAKERS[case]
    grid = make()
    rings = grid.rings
    if theta is not None:
        np.testing.assert_allclose(grid.theta, theta, rtol=0, atol=2e-16 * PI)
    assert np.all(np.diff(grid.theta) > 0) and 0 <= grid.theta[0] and grid.theta[-1] <= PI
    np.testing.assert_allclose(grid.cos_theta, np.cos(grid.theta), rtol=0, atol=4e-16)
    np.testing.assert_allclose(grid.sin_theta, np.sin(grid.theta), rtol=0, atol=4e-16)
    for values, dtype in [(grid.theta, np.float64), (grid.cos_theta, np.float64),
                          (grid.sin_theta, np.float64), (grid.weights, np.float64),
                          (grid.nphi, np.int64), (grid.phi0, np.float64)]:
        assert values.dtype == dtype and values.shape == (rings,)
    assert grid.nphi.tolist() == [nphi] * rings and grid.phi0.tolist() == [phi0] * rings
    assert (grid.analysis_lmax, grid.analysis_mmax) == (lmax, (nphi - 1) // 2)
    expected = np.zeros(2 * lmax + 1)
    expected[0] = 2
    np.testing.assert_allclose(integrals_of_legendre_polynomials(grid, 2 * lmax + 1), expected,
                               rtol=0, atol=1e-14)
    assert repr(grid) == (f"<sphercoef.Grid: {grid.name}, analysis_lmax={lmax}, "
                          f"analysis_mmax={(nphi - 1) // 2}>")


@pytest.mark.parametrize("nlat", [1, 2, 7, 64, 201])
def test_gauss_legendre_nodes_and_weights_are_numpys(nlat):
    grid = Grid.gauss_legendre(nlat, 2 * nlat)
    nodes, weights = legendre.leggauss(nlat)
    np.testing.assert_allclose(grid.cos_theta, nodes[::-1], rtol=0, atol=1e-14)
    np.testing.assert_allclose(grid.weights, weights[::-1], rtol=0, atol=1e-14)
    np.testing.assert_array_equal(grid.cos_theta, -grid.cos_theta[::-1])


def test_the_properties_are_copies_and_the_grid_cannot_be_made_directly():
    grid = Grid.clenshaw_curtis(5, 8)
    grid.weights[:] = 0
    grid.theta[0] = 1
    assert grid.weights.sum() == pytest.approx(2) and grid.theta[0] == 0
    with pytest.raises(TypeError):
        Grid()


def test_from_rings_gives_back_the_rings_it_is_given():
    made = Grid.gauss_legendre(10, 20)
    again = Grid.from_rings(made.theta, made.weights, made.nphi, phi0=made.phi0,
                            analysis_lmax=made.analysis_lmax)
    for name in ["theta", "weights", "nphi", "phi0"]:
        np.testing.assert_array_equal(getattr(again, name), getattr(made, name))
    np.testing.assert_allclose(again.cos_theta, made.cos_theta, rtol=0, atol=2e-16)
    assert (again.rings, again.analysis_lmax, again.analysis_mmax) == (10, 9, 9)

    # Rings of their own sizes and longitudes, from lists and int32 arrays;
    # no weights: no analysis.
    own = Grid.from_rings([0.0, 1.0, PI], None, np.array([1, 5, 1], dtype=np.int32),
                          phi0=[0.0, 0.5, 0.0])
    assert own.nphi.tolist() == [1, 5, 1] and own.phi0.tolist() == [0.0, 0.5, 0.0]
    assert own.weights.tolist() == [0.0, 0.0, 0.0]
    assert (own.analysis_lmax, own.analysis_mmax) == (-1, -1)
    assert own.name in repr(own)


THETA, WEIGHTS, NPHI = [0.5, 1.5, 2.5], [0.6, 0.8, 0.6], [4, 4, 4]

# (maker, its arguments, what the message holds after "Grid.<maker>: ").
REFUSALS = [
    ("gauss_legendre", (0, 8), {}, "nlat must be at least 1"),
    ("clenshaw_curtis", (1, 8), {}, "nlat must be at least 2"),
    ("fejer1", (4, 0), {}, "nlon must be at least 1"),
    ("fejer2", (True, 8), {}, "nlat must be an int"),
    ("fejer2", (4.0, 8), {}, "nlat must be an int"),
    ("gauss_legendre", (2**31, 8), {}, "nlat must be an int"),
    ("gauss_legendre", (50000, 50000), {}, "samples exceed an int"),
    ("fejer1", (4, 8), {"phi0": math.inf}, "phi0 must be finite"),
    ("fejer1", (4, 8), {"phi0": "0"}, "phi0 must be a real number"),
    ("fejer1", (4, 8), {"phi0": 1j}, "phi0 must be a real number"),
    ("equiangular", (0,), {}, "bw must be at least 1"),
    ("equiangular_poles", (-1,), {}, "n must be at least 1"),
    ("equiangular_poles_2n", (None,), {}, "n must be an int"),
    ("from_rings", ([], None, []), {}, "theta must hold at least one ring"),
    ("from_rings", ([THETA], None, NPHI), {}, "theta must have shape (rings,), got (1, 3)"),
    ("from_rings", (np.array(THETA) + 0j, None, NPHI), {}, "theta must be real"),
    ("from_rings", (["a", "b", "c"], None, NPHI), {}, "theta must have a bool, integer, float"),
    ("from_rings", ([1.5, 0.5, 2.5], None, NPHI), {}, "theta must increase"),
    ("from_rings", ([0.5, 1.5, 3.5], None, NPHI), {}, "theta[2] = 3.5 lies outside [0, pi]"),
    ("from_rings", (THETA, None, [4.0, 4.0, 4.0]), {}, "nphi must hold ints, got dtype float64"),
    ("from_rings", (THETA, None, [4, 4]), {}, "nphi has 2 values for the 3 rings of theta"),
    ("from_rings", (THETA, None, [4, 0, 4]), {}, "nphi[1] = 0 must be at least 1"),
    ("from_rings", (THETA, None, [4, 2**40, 4]), {}, "nphi[1] = 1099511627776 does not fit"),
    ("from_rings", (THETA, None, [4, 2**31 - 1, 4]), {}, "samples, more than an int counts"),
    ("from_rings", (THETA, [0.6, 0.8], NPHI), {}, "weights has 2 values"),
    ("from_rings", (THETA, [0.6, math.nan, 0.6], NPHI), {}, "weights[1] = nan must be finite"),
    ("from_rings", (THETA, None, NPHI), {"phi0": [0.0]}, "phi0 has 1 values"),
    ("from_rings", (THETA, None, NPHI), {"analysis_lmax": 1}, "no weights were given"),
    ("from_rings", (THETA, WEIGHTS, NPHI), {"analysis_lmax": 2}, "do not make analysis exact"),
    ("from_rings", (THETA, WEIGHTS, NPHI), {"analysis_lmax": -2}, "analysis_lmax must be -1"),
    ("from_rings", (THETA, WEIGHTS, NPHI), {"analysis_lmax": 1.0}, "analysis_lmax must be an int"),
]


@pytest.mark.parametrize("maker, args, kwargs, message", REFUSALS,
                         ids=[f"{r[0]}-{r[3][:24]}" for r in REFUSALS])
def test_bad_arguments_are_refused_naming_the_maker(maker, args, kwargs, message):
    with pytest.raises(ValueError) as refused:
        getattr(Grid, maker)(*args, **kwargs)
    assert str(refused.value).startswith(f"Grid.{maker}: ")
    assert message in str(refused.value)
