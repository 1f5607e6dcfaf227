"""The zonal transform and the convolution against direct sums of the
harmonics and the forward transform."""

import numpy as np
import pytest

import harmonics
import sphercoef


@pytest.mark.parametrize("bw", [1, 2, 5, 16])
def test_zonal_gives_order_zero_of_the_forward_transform(bw, rng):
    f = rng.uniform(-1, 1, (2 * bw, 2 * bw)) + 1j * rng.uniform(-1, 1, (2 * bw, 2 * bw))
    z = sphercoef.zonal(f)
    assert z.dtype == np.complex128 and z.shape == (bw,)
    np.testing.assert_allclose(z, sphercoef.forward(f)[:bw], rtol=0, atol=1e-13)
    zr = sphercoef.zonal(f.real, real=True)
    np.testing.assert_allclose(zr, sphercoef.forward(f.real, real=True)[:bw], rtol=0, atol=1e-13)
    assert np.all(zr.imag == 0)


def test_zonal_gives_the_coefficients_of_a_zonal_function(rng):
    # Harmonics of other orders add nothing.
    bw = 9
    c = harmonics.random_coefficients(bw, rng)
    f = harmonics.synthesis(c, bw)
    np.testing.assert_allclose(sphercoef.zonal(f), c[:bw], rtol=0, atol=1e-12)


@pytest.mark.parametrize("bw", [1, 4, 11])
def test_convolution_multiplies_by_the_filter_coefficients(bw, rng):
    c = harmonics.real_function_coefficients(bw, rng)
    z = np.zeros(bw * bw, dtype=complex)
    z[:bw] = rng.uniform(-1, 1, bw)
    signal = harmonics.synthesis(c, bw).real
    zonal_filter = harmonics.synthesis(z, bw).real
    l = np.array([l for m in list(range(bw)) + list(range(-bw + 1, 0))
                  for l in range(abs(m), bw)])
    expected = harmonics.synthesis(np.sqrt(4 * np.pi / (2 * l + 1)) * z[l].real * c, bw).real
    out = sphercoef.convolve(signal, zonal_filter)
    assert out.dtype == np.float64 and out.shape == (2 * bw, 2 * bw)
    np.testing.assert_allclose(out, expected, rtol=0, atol=1e-11)
