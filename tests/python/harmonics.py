"""Independent values for the tests, in NumPy alone: the coefficient layout
from its closed formula, the normalized associated Legendre functions from
the textbook three-term recurrence, and band-limited functions summed
directly from their harmonics."""

import numpy as np


def slot(l, m, bw):
    """The index of c(l, m) among bw^2 coefficients: orders 0..bw-1, then
    -(bw-1)..-1, each order's degrees |m|..bw-1 in turn."""
    if m >= 0:
        return m * bw - m * (m - 1) // 2 + (l - m)
    k = -m
    return bw * (bw + 1) // 2 + (bw - k) * (bw - k - 1) // 2 + (l - k)


def grid_angles(bw):
    """Colatitudes (2j+1) pi / (4bw) and longitudes 2 pi k / (2bw), 2bw each."""
    n = 2 * bw
    return (2 * np.arange(n) + 1) * np.pi / (2 * n), 2 * np.pi * np.arange(n) / n


def legendre(bw, x):
    """p[l, m] = P_l^m(x) for 0 <= m <= l < bw at the points x (zero for
    m > l): unit square integral over [-1, 1], phase (-1)^m."""
    x = np.asarray(x, dtype=float)
    s = np.sqrt(1 - x * x)
    p = np.zeros((bw, bw) + x.shape)
    pmm = np.full(x.shape, np.sqrt(0.5))
    for m in range(bw):
        if m > 0:
            pmm = -np.sqrt((2 * m + 1) / (2 * m)) * s * pmm
        p[m, m] = pmm
        if m + 1 < bw:
            p[m + 1, m] = np.sqrt(2 * m + 3) * x * pmm
        for l in range(m + 2, bw):
            a = np.sqrt((4 * l * l - 1) / (l * l - m * m))
            b = np.sqrt((2 * l + 1) * (l - 1 - m) * (l - 1 + m) / ((2 * l - 3) * (l * l - m * m)))
            p[l, m] = a * x * p[l - 1, m] - b * p[l - 2, m]
    return p


def synthesis(coefs, bw):
    """The (2bw, 2bw) complex samples of sum c(l, m) Y_l^m on the grid,
    Y_l^m = P_l^m(cos theta) e^{i m phi} / sqrt(2 pi) for m >= 0 and
    Y_l^{-m} = (-1)^m conj(Y_l^m), summed term by term."""
    theta, phi = grid_angles(bw)
    p = legendre(bw, np.cos(theta))
    f = np.zeros((2 * bw, 2 * bw), dtype=complex)
    for l in range(bw):
        for m in range(-l, l + 1):
            k = abs(m)
            sign = (-1) ** k if m < 0 else 1
            y = sign * np.outer(p[l, k], np.exp(1j * m * phi)) / np.sqrt(2 * np.pi)
            f += coefs[slot(l, m, bw)] * y
    return f


def random_coefficients(bw, rng):
    """bw^2 complex coefficients, parts uniform in [-1, 1]."""
    return rng.uniform(-1, 1, bw * bw) + 1j * rng.uniform(-1, 1, bw * bw)


def real_function_coefficients(bw, rng):
    """Random coefficients of a real function: c(l, -m) = (-1)^m conj(c(l, m)),
    c(l, 0) real."""
    c = random_coefficients(bw, rng)
    for l in range(bw):
        c[slot(l, 0, bw)] = c[slot(l, 0, bw)].real
        for m in range(1, l + 1):
            c[slot(l, -m, bw)] = (-1) ** m * np.conj(c[slot(l, m, bw)])
    return c
