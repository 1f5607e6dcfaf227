"""The transforms: forward, inverse, zonal, convolve and Transform, over the
compiled part, which checks every argument and computes."""

from __future__ import annotations

import numpy as np
from numpy.typing import ArrayLike, NDArray

from . import _core


def forward(samples: ArrayLike, *, real: bool | None = None, cutoff: int | None = None,
            threads: int = 1) -> NDArray[np.complex128]:
    """The spherical-harmonic coefficients of a function from its samples.

    Parameters
    ----------
    samples : array_like, shape (2bw, 2bw) or (k, 2bw, 2bw)
        The samples on the grid (rows: colatitudes, columns: longitudes), or
        k fields of them.  Any bool, integer, float or complex dtype; the
        transform computes in double precision.
    real : bool or None, optional
        Whether the function is real.  None (the default) follows the dtype:
        a complex array is a complex function, any other a real one.  True
        takes the real parts of complex samples (their imaginary parts are
        not read); False transforms real samples as a complex function with
        zero imaginary part (the same coefficients to rounding).
    cutoff : int or None, optional
        Orders below it are analysed by the seminaive algorithm, the others
        by the naive one; None means bw (the fastest).  The results agree.
    threads : int, optional
        The threads to compute on, 0 to 1024; 0 means one per core.  The
        results do not depend on it.

    Returns
    -------
    numpy.ndarray of complex128, shape (bw^2,) or (k, bw^2)
        The coefficients c(l, m) at ``index(l, m, bw)``.  A real function
        gets all orders, c(l, -m) = (-1)^m conj(c(l, m)).

    Raises
    ------
    ValueError
        Samples that are not numbers or not of shape (2bw, 2bw) or
        (k, 2bw, 2bw), a real that is not None, True or False, a cutoff or
        threads out of range, a bw too large for the transforms' arrays.
    MemoryError
        When memory runs out.

    See Also
    --------
    Transform : the same transform, made once for many calls.
    inverse : the samples of coefficients.

    Notes
    -----
    `forward` and `inverse` keep the objects of their last call, where
    these compute on one thread and hold at most 16 MiB, for the next call
    of the same bw, cutoff and threads: calls of one shape make them once.

    Examples
    --------
    >>> import numpy as np
    >>> import sphercoef
    >>> theta, phi = sphercoef.grid(4)
    >>> samples = np.cos(theta)[:, None] * np.ones(8)    # cos(theta): l = 1, m = 0
    >>> coefs = sphercoef.forward(samples)
    >>> coefs.shape, coefs.dtype
    ((16,), dtype('complex128'))
    >>> round(float(abs(coefs[sphercoef.index(1, 0, 4)])), 6), round(float(np.sqrt(4 * np.pi / 3)), 6)
    (2.046653, 2.046653)
    """
    return _core.forward(samples, real=real, cutoff=cutoff, threads=threads)


def inverse(coefs: ArrayLike, *, real: bool | None = False, cutoff: int | None = None,
            threads: int = 1) -> NDArray[np.complex128] | NDArray[np.float64]:
    """The samples of a function from its spherical-harmonic coefficients.

    Parameters
    ----------
    coefs : array_like, shape (bw^2,) or (k, bw^2)
        The coefficients c(l, m) at ``index(l, m, bw)``, or k fields of
        them; any bool, integer, float or complex dtype, computed as
        complex128.
    real : bool or None, optional
        False (the default) or None: the samples of the complex function.
        True: the function is taken real and only its real samples are made;
        the negative orders and the imaginary parts of order 0, which follow
        from the others for a real function, are not read.  Coefficients
        are complex for real functions too, so their dtype cannot tell, and
        None means complex samples.
    cutoff : int or None, optional
        As for `forward`.
    threads : int, optional
        As for `forward`.

    Returns
    -------
    numpy.ndarray, shape (2bw, 2bw) or (k, 2bw, 2bw)
        complex128 samples, or float64 with ``real=True``.

    Raises
    ------
    ValueError
        Coefficients that are not numbers or not of shape (bw^2,) or
        (k, bw^2), a real that is not None, True or False, a cutoff or
        threads out of range, a bw too large for the transforms' arrays.
    MemoryError
        When memory runs out.

    Notes
    -----
    As for `forward`: the objects of the last call serve the next one of
    the same shape.

    Examples
    --------
    >>> import numpy as np
    >>> import sphercoef
    >>> coefs = np.zeros(16, dtype=complex)
    >>> coefs[sphercoef.index(0, 0, 4)] = np.sqrt(4 * np.pi)     # the constant 1
    >>> samples = sphercoef.inverse(coefs, real=True)
    >>> samples.shape, samples.dtype, bool(np.allclose(samples, 1))
    ((8, 8), dtype('float64'), True)
    """
    return _core.inverse(coefs, real=real, cutoff=cutoff, threads=threads)


def zonal(samples: ArrayLike, *, real: bool | None = None) -> NDArray[np.complex128]:
    """The zonal coefficients z_l = c(l, 0), l < bw, from the row sums.

    For a function of colatitude alone these are all its coefficients.

    Parameters
    ----------
    samples : array_like, shape (2bw, 2bw)
        The samples, of any bool, integer, float or complex dtype.
    real : bool or None, optional
        As for `forward`: None follows the dtype.

    Returns
    -------
    numpy.ndarray of complex128, shape (bw,)
        z_l for l = 0..bw-1.

    Raises
    ------
    ValueError
        Samples that are not numbers or not of shape (2bw, 2bw), a real that
        is not None, True or False, a bw too large for the arrays.

    Examples
    --------
    >>> import numpy as np
    >>> import sphercoef
    >>> z = sphercoef.zonal(np.ones((8, 8)))
    >>> np.round(abs(z), 6)
    array([3.544908, 0.      , 0.      , 0.      ])
    """
    return _core.zonal(samples, real=real)


def convolve(signal: ArrayLike, filter: ArrayLike) -> NDArray[np.float64]:
    """The convolution of a real function with a real zonal filter.

    The result has the coefficients sqrt(4 pi / (2l+1)) z_l c(l, m), c those
    of the signal and z_l the zonal coefficients of the filter (only the
    mean of the filter over each ring matters).

    Parameters
    ----------
    signal : array_like, shape (2bw, 2bw)
        The samples of the function: a bool, integer or float dtype.
    filter : array_like, shape (2bw, 2bw)
        The samples of the filter, of the same bandwidth and kinds of dtype.

    Returns
    -------
    numpy.ndarray of float64, shape (2bw, 2bw)
        The samples of the convolution.

    Raises
    ------
    ValueError
        An argument that is not real numbers or not of shape (2bw, 2bw), a
        filter of another bandwidth, a bw too large for the arrays.

    Examples
    --------
    >>> import numpy as np
    >>> import sphercoef
    >>> theta, phi = sphercoef.grid(4)
    >>> signal = np.cos(theta)[:, None] * np.ones(8)      # l = 1
    >>> out = sphercoef.convolve(signal, np.ones((8, 8)))  # z_0 only: l = 1 is removed
    >>> bool(np.allclose(out, 0))
    True
    """
    return _core.convolve(signal, filter)


class Transform(_core.Transform):
    """Forward and inverse transforms of one bandwidth, made once.

    Keeps what its transforms need (tables, plans, workspaces), made at
    their first call, for any number of calls.  One call of an object
    computes at a time; calls from other threads wait (the transforms
    release the GIL, so Python threads with a Transform each run at once).
    Ctrl-C during a call, or during its wait, raises KeyboardInterrupt
    within a fraction of a second (the main thread runs the signal
    handlers every 50 ms of its work); the object then serves the next call
    as before.

    Parameters
    ----------
    bw : int
        The bandwidth, from 1 up: samples (2bw, 2bw), bw^2 coefficients.
    cutoff : int or None, optional
        Orders below it by the seminaive algorithm, the others by the naive
        one, 0 <= cutoff <= bw; None means bw (the fastest).
    threads : int, optional
        The threads to compute on, 0 to 1024; 0 means one per core.
    legendre : {"automatic", "tables", "on_the_fly", "sampled"}, optional
        The Legendre step: "tables" (tables of some bw^3/6 doubles made
        once, shared by the forward and inverse transforms), "on_the_fly"
        (computed as each transform runs; little set-up and memory),
        "sampled" (the functions at the rings, some bw^3/2 doubles a
        direction, for bw up to 1400) or "automatic" ("sampled" up to a
        measured bw where its tables fit memory_budget, "on_the_fly"
        beyond), decided when the object is made.
    memory_budget : int or None, optional
        The bytes the tables may take, from 1 up; None means a quarter of
        the physical memory.

    Attributes
    ----------
    bw : int
        The bandwidth.
    cutoff : int
        The cutoff (bw for None).
    threads : int
        The threads the transforms compute on (one per core for 0).
    legendre : str
        The step the transforms run, "tables", "on_the_fly" or "sampled".
    bytes : int
        The bytes the transforms made so far hold.

    Raises
    ------
    ValueError
        An option out of range, a legendre that is not one of its names,
        tables that do not fit memory_budget with legendre="tables" or
        "sampled", a bw too large for the transforms' arrays.
    TypeError
        __init__ called again on an object that is made.

    Examples
    --------
    >>> import numpy as np
    >>> import sphercoef
    >>> t = sphercoef.Transform(16, threads=2)
    >>> t.bw, t.cutoff, t.threads
    (16, 16, 2)
    >>> rng = np.random.default_rng(1)
    >>> samples = t.inverse(rng.standard_normal(256), real=True)   # a real field
    >>> coefs = t.forward(samples)
    >>> bool(np.allclose(t.inverse(coefs, real=True), samples))
    True
    """

    def __init__(self, bw: int, *, cutoff: int | None = None, threads: int = 1,
                 legendre: str = "automatic", memory_budget: int | None = None) -> None:
        _core.Transform.__init__(self, bw, cutoff=cutoff, threads=threads, legendre=legendre,
                                 memory_budget=memory_budget)

    def forward(self, samples: ArrayLike, *,
                real: bool | None = None) -> NDArray[np.complex128]:
        """The coefficients of samples of the object's bandwidth.

        Parameters
        ----------
        samples : array_like, shape (2bw, 2bw) or (k, 2bw, 2bw)
            As for `sphercoef.forward`; k fields are computed together.
        real : bool or None, optional
            As for `sphercoef.forward`: None follows the dtype.

        Returns
        -------
        numpy.ndarray of complex128, shape (bw^2,) or (k, bw^2)
            The coefficients, the same values as k calls of one field.

        Raises
        ------
        ValueError
            Samples that are not numbers or not of the object's shape, a
            real that is not None, True or False.
        TypeError
            On an object that was never initialised.

        Examples
        --------
        >>> import numpy as np
        >>> import sphercoef
        >>> t = sphercoef.Transform(4)
        >>> t.forward(np.zeros((3, 8, 8), dtype=np.float32)).shape
        (3, 16)
        """
        return _core.Transform.forward(self, samples, real=real)

    def inverse(self, coefs: ArrayLike, *,
                real: bool | None = False) -> NDArray[np.complex128] | NDArray[np.float64]:
        """The samples of coefficients of the object's bandwidth.

        Parameters
        ----------
        coefs : array_like, shape (bw^2,) or (k, bw^2)
            As for `sphercoef.inverse`; k fields are computed together.
        real : bool or None, optional
            As for `sphercoef.inverse`: True for the real samples of a real
            function, False or None for complex samples.

        Returns
        -------
        numpy.ndarray, shape (2bw, 2bw) or (k, 2bw, 2bw)
            complex128 samples, or float64 with ``real=True``.

        Raises
        ------
        ValueError
            Coefficients that are not numbers or not of the object's shape, a
            real that is not None, True or False.
        TypeError
            On an object that was never initialised.

        Examples
        --------
        >>> import numpy as np
        >>> import sphercoef
        >>> t = sphercoef.Transform(4)
        >>> t.inverse(np.zeros(16)).dtype, t.inverse(np.zeros(16), real=True).dtype
        (dtype('complex128'), dtype('float64'))
        """
        return _core.Transform.inverse(self, coefs, real=real)
