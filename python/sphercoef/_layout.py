"""The coefficient layout: the (l, m) of every entry, the index of c(l, m),
degree order, the grid's angles and the power per degree."""

from __future__ import annotations

import numpy as np
from numpy.typing import ArrayLike, NDArray

from . import _arguments, _core


def first_of_order(m, bw: int):
    """The index of c(|m|, m), where the degrees of order m start; m an int
    or an int array."""
    k = np.abs(m)
    return np.where(m >= 0, m * bw - m * (m - 1) // 2,
                    bw * (bw + 1) // 2 + (bw - k) * (bw - k - 1) // 2)


def order_slice(m: int, bw: int) -> slice:
    """The entries of order m among bw^2 coefficients: degrees |m|..bw-1."""
    first = int(first_of_order(m, bw))
    return slice(first, first + bw - abs(m))


def orders(bw: int) -> list[int]:
    """The orders in the order of the layout: 0..bw-1, then -(bw-1)..-1."""
    return [*range(bw), *range(1 - bw, 0)]


def lm(bw: int) -> tuple[NDArray[np.int64], NDArray[np.int64]]:
    """The degree l and order m of every entry of bw^2 coefficients.

    Parameters
    ----------
    bw : int
        The bandwidth, from 1 up.

    Returns
    -------
    l, m : numpy.ndarray of int64, shape (bw^2,)
        ``c[i]`` is c(l[i], m[i]): orders m = 0..bw-1, then -(bw-1)..-1, each
        order's degrees |m|..bw-1 in turn.

    Raises
    ------
    ValueError
        A bw that is not an int from 1 up, or whose arrays exceed the int
        range.

    Examples
    --------
    >>> import sphercoef
    >>> l, m = sphercoef.lm(3)
    >>> l
    array([0, 1, 2, 1, 2, 2, 2, 1, 2])
    >>> m
    array([ 0,  0,  0,  1,  1,  2, -2, -1, -1])
    >>> coefs = 1.0 / (1 + l)            # c(l, m) = 1 / (1 + l), filled at once
    >>> bool((sphercoef.index(l, m, 3) == range(9)).all())
    True
    """
    bw = _arguments.bandwidth("lm", bw)
    order = np.array(orders(bw), dtype=np.int64)
    counts = bw - np.abs(order)
    m = np.repeat(order, counts)
    starts = np.repeat(np.cumsum(counts) - counts, counts)
    l = np.abs(m) + np.arange(bw * bw, dtype=np.int64) - starts
    return l, m


def index(l: ArrayLike, m: ArrayLike, bw: int):
    """The index of c(l, m) among bw^2 coefficients.

    Parameters
    ----------
    l, m : int or array_like of ints
        Degrees and orders, 0 <= |m| <= l < bw; arrays are broadcast
        against each other.
    bw : int
        The bandwidth, from 1 up.

    Returns
    -------
    int or numpy.ndarray of int64
        An int for two scalars, else an array of the broadcast shape.

    Raises
    ------
    ValueError
        An l or m that is not an int (a bool or a float is not) or an array
        of ints, or out of range; a bw that is not an int from 1 up.

    Examples
    --------
    >>> import numpy as np
    >>> import sphercoef
    >>> sphercoef.index(1, -1, 2)
    3
    >>> sphercoef.index(np.arange(3), 0, 8)
    array([0, 1, 2])
    """
    bw = _arguments.bandwidth("index", bw)
    l, l_scalar = _arguments.integers("index", "l", l)
    m, m_scalar = _arguments.integers("index", "m", m)
    try:
        l, m = np.broadcast_arrays(l, m)
    except ValueError:
        raise ValueError(f"index: l and m do not broadcast together: shapes {l.shape} and "
                         f"{m.shape}") from None
    outside = (l < 0) | (l >= bw)
    if outside.any():
        raise ValueError(f"index: l = {l[outside].flat[0]} must lie in 0..bw-1 = 0..{bw - 1}")
    too_large = np.abs(m) > l
    if too_large.any():
        raise ValueError(f"index: m = {m[too_large].flat[0]} must satisfy "
                         f"|m| <= l = {l[too_large].flat[0]}")
    slots = first_of_order(m, bw) + l - np.abs(m)
    return int(slots) if l_scalar and m_scalar else slots


def degree_order(coefs: ArrayLike) -> NDArray[np.complex128]:
    """The coefficients of orders m >= 0 in degree order, as the sphercoef
    command writes them.

    Parameters
    ----------
    coefs : array_like, shape (bw^2,)
        Coefficients in the layout of `index`, of any numeric dtype.

    Returns
    -------
    numpy.ndarray of complex128, shape (bw (bw + 1) / 2,)
        c(l, m) for l = 0..bw-1, m = 0..l.

    Raises
    ------
    ValueError
        Coefficients that are not numbers or not of shape (bw^2,), a bw too
        large for the arrays.

    Examples
    --------
    >>> import numpy as np
    >>> import sphercoef
    >>> sphercoef.degree_order(np.arange(9)).real    # bw = 3
    array([0., 1., 3., 2., 4., 5.])
    """
    return _core.degree_order(coefs)


def grid(bw: int) -> tuple[NDArray[np.float64], NDArray[np.float64]]:
    """The angles of the sample grid of bandwidth bw.

    Parameters
    ----------
    bw : int
        The bandwidth, from 1 up.

    Returns
    -------
    theta : numpy.ndarray of float64, shape (2bw,)
        The colatitudes of the rows, (2j+1) pi / (4bw).
    phi : numpy.ndarray of float64, shape (2bw,)
        The longitudes of the columns, 2 pi k / (2bw).

    Raises
    ------
    ValueError
        A bw that is not an int from 1 up, or too large for a grid.

    Examples
    --------
    >>> import numpy as np
    >>> import sphercoef
    >>> theta, phi = sphercoef.grid(2)
    >>> np.round(theta, 4), np.round(phi, 4)
    (array([0.3927, 1.1781, 1.9635, 2.7489]), array([0.    , 1.5708, 3.1416, 4.7124]))
    """
    return _core.grid(bw)


def spectrum(coefs: ArrayLike) -> NDArray[np.float64]:
    """The power per degree, S_l = sum over |m| <= l of |c(l, m)|^2.

    For the orthonormal harmonics of the coefficients, the integral of
    |f|^2 over the sphere is the sum of S_l, the mean of |f|^2 that sum
    over 4 pi, and the angular power spectrum C_l = S_l / (2l + 1).

    Parameters
    ----------
    coefs : array_like, shape (..., bw^2)
        Coefficients in the layout of `index`, of any numeric dtype, with
        any leading axes (e.g. k fields).

    Returns
    -------
    numpy.ndarray of float64, shape (..., bw)
        S_l for l = 0..bw-1.

    Raises
    ------
    ValueError
        Coefficients that are not numbers or whose last axis is not bw^2
        long.

    Examples
    --------
    >>> import numpy as np
    >>> import sphercoef
    >>> s = sphercoef.spectrum(sphercoef.forward(np.ones((8, 8))))
    >>> np.round(s / (4 * np.pi), 12)      # the constant 1: all power in l = 0
    array([1., 0., 0., 0.])
    """
    c = _core.checked_numbers("spectrum", "coefs", coefs)
    bw = _arguments.last_axis_bandwidth("spectrum", "coefs", c)
    c = c.astype(np.complex128, copy=False)
    power = c.real**2 + c.imag**2
    per_degree = np.zeros(c.shape[:-1] + (bw,))
    for m in orders(bw):
        per_degree[..., abs(m):] += power[..., order_slice(m, bw)]
    return per_degree
