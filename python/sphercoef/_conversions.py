"""Converters between the coefficients of the transforms and the layouts of
other tools: the orders m >= 0 of a real field in m-major order, and the
real-harmonic arrays cilm[2, l, m] of the geodesy tools.

The coefficients c(l, m) of a real field f, with respect to the orthonormal
complex harmonics Y_l^m of the transforms (Condon-Shortley phase included),
give its real form

    f = sum_l [ c(l, 0) Y_l^0
                + sum_{m > 0} 2 Re(c(l, m) Y_l^m) ]
      = sum_l sum_{m >= 0} [C_lm cos(m phi) + S_lm sin(m phi)] Pbar_lm(cos theta)

with Pbar_lm = sqrt((2 - delta_m0) (2l+1) (l-m)! / (l+m)!) P_lm (the "4pi"
normalization: each real harmonic has mean square 1) or that over
sqrt(4 pi) ("ortho": unit square integral), P_lm the associated Legendre
function without the Condon-Shortley phase (csphase=1) or with it
(csphase=-1).  Then, for m > 0,

    C_lm = sqrt(2) s_m Re c(l, m) / n,   S_lm = -sqrt(2) s_m Im c(l, m) / n,

and C_l0 = Re c(l, 0) / n, with s_m = (-1)^m without the phase and 1 with
it, and n = sqrt(4 pi) for "4pi", 1 for "ortho"."""

from __future__ import annotations

import math

import numpy as np
from numpy.typing import ArrayLike, NDArray

from . import _arguments, _core
from ._layout import lm, order_slice

NORMALIZATIONS = ("4pi", "ortho")

# How far the coefficients that to_triangular and to_cilm take as a real
# field's may depart from c(l, -m) = (-1)^m conj(c(l, m)) (c(l, 0) real),
# relative to the largest |c(l, m)| of the field.  The forward transform of
# real samples given as complex ones (real=False) departs from it by
# rounding: up to 1.6e-13 at bw 1024 with the table step, 5e-16 with the
# others; of real samples (real=True), by nothing.
REAL_FIELD_TOLERANCE = 1e-11


def real_field_coefficients(nonnegative: np.ndarray, bw: int) -> NDArray[np.complex128]:
    """All bw^2 coefficients of the real field whose orders m >= 0 (the first
    bw (bw + 1) / 2 entries of the layout, (..., bw (bw + 1) / 2)) are given:
    c(l, 0) real and c(l, -m) = (-1)^m conj(c(l, m))."""
    half = bw * (bw + 1) // 2
    coefs = np.zeros(nonnegative.shape[:-1] + (bw * bw,), dtype=np.complex128)
    coefs[..., :half] = nonnegative
    coefs[..., :bw] = coefs[..., :bw].real
    for m in range(1, bw):
        coefs[..., order_slice(-m, bw)] = (-1) ** m * np.conj(coefs[..., order_slice(m, bw)])
    return coefs


def check_real_field(where: str, c: np.ndarray, bw: int) -> None:
    """Refuses coefficients c (..., bw^2) that are not those of real fields,
    c(l, -m) = (-1)^m conj(c(l, m)), to REAL_FIELD_TOLERANCE of each field's
    largest |c(l, m)|, naming the first (l, m) that departs.  Non-finite
    values pass."""
    c = c.astype(np.complex128, copy=False)
    departure = np.abs(c - real_field_coefficients(c[..., : bw * (bw + 1) // 2], bw))
    largest = np.abs(c).max(axis=-1, keepdims=True)
    beyond = departure > REAL_FIELD_TOLERANCE * largest
    if beyond.any():
        at = tuple(np.argwhere(beyond)[0])
        l, m = (int(a[at[-1]]) for a in lm(bw))
        field = f" of field {at[:-1]}" if c.ndim > 1 else ""
        raise ValueError(
            f"{where}: coefs are not those of a real field, c(l, -m) = (-1)^m conj(c(l, m)): "
            f"c({l}, {m}){field} departs from it by {departure[at] / largest[at[:-1]][0]:.1e} "
            f"of the largest |c|, more than {REAL_FIELD_TOLERANCE:g}; pass real=False to take "
            f"the orders m >= 0 of any field")


def to_triangular(coefs: ArrayLike, *, real: bool = True) -> NDArray[np.complex128]:
    """The orders m >= 0 of a real field's coefficients, m-major.

    The layout of the real-field libraries (libsharp's and healpy's
    triangular layout with mmax = lmax = bw - 1): c(l, m) for m = 0..bw-1,
    l = m..bw-1, at ``m * (2 * lmax + 1 - m) // 2 + l``.  Their coefficients
    are those of the same orthonormal harmonics with the Condon-Shortley
    phase, so the values are the same; the layout is that of the first
    bw (bw + 1) / 2 entries of the transforms' coefficients.

    Parameters
    ----------
    coefs : array_like, shape (..., bw^2)
        The coefficients of a real field (of k fields along leading axes),
        of any numeric dtype.
    real : bool, optional
        True (the default): the coefficients must be those of a real field,
        c(l, -m) = (-1)^m conj(c(l, m)) and c(l, 0) real, to 1e-11 of the
        field's largest |c(l, m)| (``REAL_FIELD_TOLERANCE``: the forward
        transform of real samples meets it with a wide margin, even given as
        complex ones); the orders m < 0 then follow from the others.  False:
        the orders m >= 0 of any field, as they are; the others are not
        read.

    Returns
    -------
    numpy.ndarray of complex128, shape (..., bw (bw + 1) / 2)
        A new array.

    Raises
    ------
    ValueError
        Coefficients that are not numbers or whose last axis is not bw^2
        long; with ``real=True``, coefficients that are not a real field's
        (a complex field's would lose its negative orders), naming the
        first (l, m) that departs; a real that is not True or False.

    Examples
    --------
    >>> import numpy as np
    >>> import sphercoef
    >>> alm = sphercoef.to_triangular(sphercoef.forward(np.ones((8, 8))))
    >>> alm.shape, round(float(alm[0].real), 6)
    ((10,), 3.544908)
    >>> field = np.zeros(4, dtype=complex)
    >>> field[sphercoef.index(1, 1, 2)] = 1             # Y_1^1 alone: no real field
    >>> sphercoef.to_triangular(field, real=False)
    array([0.+0.j, 0.+0.j, 1.+0.j])
    """
    where = "to_triangular"
    c = _core.checked_numbers(where, "coefs", coefs)
    bw = _arguments.last_axis_bandwidth(where, "coefs", c)
    if _core.checked_bool(where, "real", real):
        check_real_field(where, c, bw)
    return np.array(c[..., : bw * (bw + 1) // 2], dtype=np.complex128)


def from_triangular(alm: ArrayLike) -> NDArray[np.complex128]:
    """The coefficients of a real field from its orders m >= 0, m-major.

    The inverse of `to_triangular`: the negative orders follow from
    c(l, -m) = (-1)^m conj(c(l, m)).

    Parameters
    ----------
    alm : array_like, shape (..., bw (bw + 1) / 2)
        c(l, m) for m = 0..bw-1, l = m..bw-1, of any numeric dtype; the
        imaginary parts of order 0, zero for a real field, are not read.

    Returns
    -------
    numpy.ndarray of complex128, shape (..., bw^2)
        All the coefficients, for `inverse` (with ``real=True`` or not).

    Raises
    ------
    ValueError
        An alm that is not numbers or whose last axis is not bw (bw + 1) / 2
        long.

    Examples
    --------
    >>> import numpy as np
    >>> import sphercoef
    >>> alm = np.zeros(3, dtype=complex)             # bw = 2: (0,0), (1,0), (1,1)
    >>> alm[2] = 1 + 2j
    >>> sphercoef.from_triangular(alm)
    array([ 0.+0.j,  0.+0.j,  1.+2.j, -1.+2.j])
    """
    a = _core.checked_numbers("from_triangular", "alm", alm)
    bw = _arguments.triangular_bandwidth("from_triangular", "alm", a)
    return real_field_coefficients(a, bw)


def real_harmonic_factors(where: str, bw: int, normalization: object,
                          csphase: object) -> NDArray[np.float64]:
    """f[m], m < bw: C_lm = f[m] Re c(l, m) and S_lm = -f[m] Im c(l, m)
    (module docstring)."""
    if not isinstance(normalization, str) or normalization not in NORMALIZATIONS:
        raise ValueError(f"{where}: normalization must be '4pi' or 'ortho', "
                         f"got {normalization!r}")
    phase = _core.checked_int(where, "csphase", csphase, -1, 1)
    if phase == 0:
        raise ValueError(f"{where}: csphase must be 1 (without the Condon-Shortley phase) or "
                         f"-1 (with it), got 0")
    m = np.arange(bw)
    factors = np.where(m == 0, 1.0, math.sqrt(2))
    if phase == 1:
        factors = factors * (-1.0) ** m
    return factors / (math.sqrt(4 * math.pi) if normalization == "4pi" else 1.0)


def to_cilm(coefs: ArrayLike, *, normalization: str = "4pi", csphase: int = 1,
            real: bool = True) -> NDArray[np.float64]:
    """A real field's coefficients as real-harmonic coefficients cilm[2, l, m].

    ``cilm[0, l, m]`` is C_lm, the coefficient of cos(m phi) Pbar_lm(cos theta),
    ``cilm[1, l, m]`` is S_lm, that of sin(m phi) Pbar_lm(cos theta), for
    0 <= m <= l < bw; the other entries are zero.  The relations are in the
    module docstring of ``sphercoef._conversions``.

    Parameters
    ----------
    coefs : array_like, shape (..., bw^2)
        The coefficients of a real field (of k fields along leading axes),
        of any numeric dtype.
    normalization : {"4pi", "ortho"}, optional
        "4pi" (the geodesists'): every real harmonic has mean square 1 over
        the sphere; "ortho": unit square integral.
    csphase : {1, -1}, optional
        1 (the geodesists'): Pbar_lm without the Condon-Shortley phase
        (-1)^m; -1: with it.
    real : bool, optional
        As for `to_triangular`: True (the default) refuses coefficients that
        are not a real field's; False takes the orders m >= 0 of any field
        as they are (the real field that has them).

    Returns
    -------
    numpy.ndarray of float64, shape (..., 2, bw, bw)
        A new array.

    Raises
    ------
    ValueError
        Coefficients that are not numbers or whose last axis is not bw^2
        long; with ``real=True``, coefficients that are not a real field's;
        a normalization, csphase or real that is not one of its values.

    Examples
    --------
    >>> import numpy as np
    >>> import sphercoef
    >>> theta, phi = sphercoef.grid(4)
    >>> samples = np.sqrt(3) * np.outer(np.sin(theta), np.cos(phi))   # Pbar_11 cos(phi)
    >>> cilm = sphercoef.to_cilm(sphercoef.forward(samples))
    >>> round(float(cilm[0, 1, 1]), 12), round(float(abs(cilm).sum() - cilm[0, 1, 1]), 12)
    (1.0, 0.0)
    """
    where = "to_cilm"
    c = _core.checked_numbers(where, "coefs", coefs)
    bw = _arguments.last_axis_bandwidth(where, "coefs", c)
    factors = real_harmonic_factors(where, bw, normalization, csphase)
    if _core.checked_bool(where, "real", real):
        check_real_field(where, c, bw)
    cilm = np.zeros(c.shape[:-1] + (2, bw, bw))
    for m in range(bw):
        block = c[..., order_slice(m, bw)].astype(np.complex128, copy=False)
        cilm[..., 0, m:, m] = factors[m] * block.real
        if m > 0:
            cilm[..., 1, m:, m] = -factors[m] * block.imag
    return cilm


def from_cilm(cilm: ArrayLike, *, normalization: str = "4pi",
              csphase: int = 1) -> NDArray[np.complex128]:
    """The coefficients of the real field of real-harmonic coefficients.

    The inverse of `to_cilm`.

    Parameters
    ----------
    cilm : array_like, shape (..., 2, bw, bw)
        C_lm in ``cilm[..., 0, l, m]``, S_lm in ``cilm[..., 1, l, m]``, of a
        bool, integer or float dtype; the entries with m > l and the S_l0
        (whose sin(0 phi) is zero) are not read.
    normalization : {"4pi", "ortho"}, optional
        As for `to_cilm`.
    csphase : {1, -1}, optional
        As for `to_cilm`.

    Returns
    -------
    numpy.ndarray of complex128, shape (..., bw^2)
        All the coefficients, for `inverse` (with ``real=True`` or not).

    Raises
    ------
    ValueError
        A cilm that is not real numbers or not of shape (..., 2, bw, bw), a
        normalization or csphase that is not one of its values.

    Examples
    --------
    >>> import numpy as np
    >>> import sphercoef
    >>> cilm = np.zeros((2, 4, 4))
    >>> cilm[0, 0, 0] = 1.0                          # the constant 1 ("4pi")
    >>> samples = sphercoef.inverse(sphercoef.from_cilm(cilm), real=True)
    >>> bool(np.allclose(samples, 1))
    True
    """
    where = "from_cilm"
    a = _core.checked_numbers(where, "cilm", cilm, real=True)
    if a.ndim < 3 or a.shape[-3] != 2 or a.shape[-2] != a.shape[-1] or a.shape[-1] < 1:
        raise ValueError(f"{where}: cilm must have shape (..., 2, bw, bw) with bw >= 1, got "
                         f"{a.shape}")
    bw = a.shape[-1]
    factors = real_harmonic_factors(where, bw, normalization, csphase)
    nonnegative = np.zeros(a.shape[:-3] + (bw * (bw + 1) // 2,), dtype=np.complex128)
    for m in range(bw):
        block = order_slice(m, bw)
        sines = a[..., 1, m:, m] if m > 0 else 0.0
        nonnegative[..., block] = (a[..., 0, m:, m] - 1j * sines) / factors[m]
    return real_field_coefficients(nonnegative, bw)
