"""The checks of arguments that only the pure-Python helpers take (ints that
may be arrays of ints, arrays with leading axes), in the words of the
compiled part, which reads every other argument (_core.checked_int,
checked_bool, checked_numbers): each raises ValueError "<where>: <name> ...",
`where` the function the caller called."""

from __future__ import annotations

import math

import numpy as np

from . import _core

# The largest count of values that an array of the project may hold: sizes
# are ints.
LARGEST_COUNT = 2**31 - 1


def bandwidth(where: str, bw: object) -> int:
    """bw, an int from 1 up whose arrays of bw^2 values fit an int count."""
    value = _core.checked_int(where, "bw", bw, 1)
    if value * value > LARGEST_COUNT:
        raise ValueError(f"{where}: bw = {value} is too large: arrays of bw^2 values exceed "
                         f"the int range")
    return value


def integers(where: str, name: str, value: object) -> tuple[np.ndarray, bool]:
    """An int argument that may also be an array of ints: (the values as an
    int64 array, whether it was a scalar)."""
    if np.ndim(value) == 0 and not isinstance(value, np.ndarray):
        return np.int64(_core.checked_int(where, name, value)), True
    array = np.asarray(value)
    if array.dtype.kind not in "iu":
        raise ValueError(f"{where}: {name} must be an int or an array of ints, got an array of "
                         f"{array.dtype}")
    return array.astype(np.int64, copy=False), array.ndim == 0


def last_axis_bandwidth(where: str, name: str, array: np.ndarray) -> int:
    """The bw of an array of coefficients along its last axis, bw^2 values."""
    n = array.shape[-1] if array.ndim else 0
    bw = math.isqrt(n)
    if n < 1 or bw * bw != n:
        raise ValueError(f"{where}: {name} must have shape (..., bw^2) with bw >= 1, got "
                         f"{array.shape}")
    return bw


def triangular_bandwidth(where: str, name: str, array: np.ndarray) -> int:
    """The bw of an array of the orders m >= 0 along its last axis,
    bw (bw + 1) / 2 values."""
    n = array.shape[-1] if array.ndim else 0
    bw = (math.isqrt(8 * n + 1) - 1) // 2
    if n < 1 or bw * (bw + 1) // 2 != n:
        raise ValueError(f"{where}: {name} must have shape (..., bw (bw + 1) / 2) with bw >= 1, "
                         f"got {array.shape}")
    return bw
