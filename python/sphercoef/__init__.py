"""Spherical-harmonic transforms on the 2bw x 2bw equiangular grid.

Grids are arrays of shape (2bw, 2bw): row j is the colatitude
theta_j = (2j+1) pi / (4bw), column k the longitude phi_k = 2 pi k / (2bw)
(see `grid`).  Coefficients are complex arrays of bw^2 values c(l, m),
0 <= |m| <= l < bw, at ``index(l, m, bw)``: orders m = 0..bw-1, then
-(bw-1)..-1, each order's degrees in increasing order (`lm` gives the l and
m of every entry).  They are taken with respect to the orthonormal
harmonics with the Condon-Shortley phase,
Y_l^m = lambda_l^m(cos theta) e^{i m phi} / sqrt(2 pi) for m >= 0, where
lambda_l^m is (-1)^m times the associated Legendre function P_l^m scaled to
unit square integral over [-1, 1], and
Y_l^{-m} = (-1)^m conj(Y_l^m); the constant 1 has c(0, 0) = sqrt(4 pi).

Transforms: `forward` (samples to coefficients), `inverse` (back),
`zonal`, `convolve`, and `Transform`, which keeps what its transforms need
for any number of calls.  `forward` and `inverse` also take many fields at
once along a leading axis: samples (k, 2bw, 2bw) to coefficients (k, bw^2)
and back.  Inputs may be anything `numpy.asarray` turns into an array of
bools, integers, floats or complex numbers; they are computed in double
precision, and the results are float64 or complex128.

Other grids: `Grid` holds the rings of a sampling of the sphere, their
colatitudes, quadrature weights and samples, from its makers
(`Grid.gauss_legendre(nlat, nlon)`, `Grid.clenshaw_curtis`, `Grid.fejer1`,
`Grid.fejer2`, the pole-including `Grid.equiangular_poles` and
`Grid.equiangular_poles_2n`, today's `Grid.equiangular(bw)`) or the
caller's own (`Grid.from_rings`); the transforms above sample today's
grid.

Layouts: `lm`, `index`, `degree_order`, `spectrum`, and the converters to
and from the layouts of other tools: `to_triangular` / `from_triangular`
(the orders m >= 0 of a real field, m-major) and `to_cilm` / `from_cilm`
(real harmonics, cilm[2, l, m]).

A bad argument raises ValueError naming the function called and the
argument; a method of a `Transform` that was never initialised, or its
__init__ called again, raises TypeError; exhausted memory MemoryError.
Ctrl-C (KeyboardInterrupt) stops a transform within a fraction of a second.

Examples
--------
>>> import numpy as np
>>> import sphercoef
>>> samples = np.ones((16, 16))                 # bw = 8, the constant 1
>>> coefs = sphercoef.forward(samples)
>>> bool(np.isclose(coefs[0], np.sqrt(4 * np.pi)))
True
>>> np.allclose(sphercoef.inverse(coefs, real=True), samples)
True
"""

try:
    import numpy  # noqa: F401  (the compiled part works on NumPy arrays)
except ImportError as error:
    import sys

    raise ImportError(
        f"sphercoef needs NumPy, which {sys.executable} cannot import: install it "
        "(Debian package python3-numpy) and use /usr/bin/python3, or a virtual "
        "environment made with /usr/bin/python3 -m venv --system-site-packages") from error
del numpy

from ._core import Grid, __version__
from ._conversions import from_cilm, from_triangular, to_cilm, to_triangular
from ._layout import degree_order, grid, index, lm, spectrum
from ._transforms import Transform, convolve, forward, inverse, zonal

__all__ = [
    "Grid",
    "Transform",
    "__version__",
    "convolve",
    "degree_order",
    "forward",
    "from_cilm",
    "from_triangular",
    "grid",
    "index",
    "inverse",
    "lm",
    "spectrum",
    "to_cilm",
    "to_triangular",
    "zonal",
]
