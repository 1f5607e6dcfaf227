"""NumPy conventions: inputs of any bool, integer, float or complex dtype,
and whatever numpy.asarray turns into one, are computed in double precision
with float64 and complex128 results; the field is real or complex as the
dtype says, real= overriding it."""

import numpy as np
import pytest

import sphercoef

BW = 5
N = 2 * BW
T = sphercoef.Transform(BW)

# The values 0 and 1 are exact in every dtype, bool among them.
REAL_DTYPES = [np.float64, np.float32, np.float16, np.longdouble, np.int64, np.int32,
               np.uint8, np.bool_, "list"]
COMPLEX_DTYPES = [np.complex128, np.complex64, np.clongdouble, "list"]


def as_given(values, dtype):
    return values.tolist() if dtype == "list" else values.astype(dtype)


@pytest.mark.parametrize("dtype", REAL_DTYPES, ids=str)
def test_real_dtypes_are_real_fields(dtype, rng):
    base = rng.integers(0, 2, (N, N)).astype(np.float64)
    samples = as_given(base, dtype)
    expected = sphercoef.forward(base, real=True)
    for got in [sphercoef.forward(samples), T.forward(samples),
                sphercoef.forward(samples, real=True)]:
        assert got.dtype == np.complex128
        np.testing.assert_array_equal(got, expected)
    np.testing.assert_array_equal(sphercoef.zonal(samples), sphercoef.zonal(base, real=True))
    np.testing.assert_array_equal(sphercoef.convolve(samples, samples),
                                  sphercoef.convolve(base, base))
    # real=False: a complex field with zero imaginary parts.
    complex_field = sphercoef.forward(samples, real=False)
    np.testing.assert_array_equal(complex_field, sphercoef.forward(base + 0j))
    np.testing.assert_array_equal(T.forward(samples, real=False), complex_field)
    np.testing.assert_allclose(complex_field, expected, rtol=0, atol=1e-13)


@pytest.mark.parametrize("dtype", COMPLEX_DTYPES, ids=str)
def test_complex_dtypes_are_complex_fields_and_real_true_reads_the_real_parts(dtype, rng):
    base = rng.integers(0, 2, (N, N)) + 1j * rng.integers(0, 2, (N, N))
    samples = as_given(base, dtype)
    expected = sphercoef.forward(base)
    for got in [sphercoef.forward(samples), T.forward(samples),
                sphercoef.forward(samples, real=False)]:
        np.testing.assert_array_equal(got, expected)
    np.testing.assert_array_equal(sphercoef.zonal(samples), sphercoef.zonal(base))
    real_parts = sphercoef.forward(base.real)
    np.testing.assert_array_equal(sphercoef.forward(samples, real=True), real_parts)
    np.testing.assert_array_equal(T.forward(samples, real=True), real_parts)
    np.testing.assert_array_equal(sphercoef.zonal(samples, real=True), sphercoef.zonal(base.real))


@pytest.mark.parametrize("dtype", REAL_DTYPES + COMPLEX_DTYPES[1:], ids=str)
def test_coefficients_of_any_dtype_are_computed_as_complex128(dtype, rng):
    base = rng.integers(0, 2, BW * BW) + (1j * rng.integers(0, 2, BW * BW)
                                          if dtype in COMPLEX_DTYPES else 0j)
    coefs = as_given(base if dtype in COMPLEX_DTYPES else base.real, dtype)
    for real, result in [(False, np.complex128), (True, np.float64)]:
        expected = sphercoef.inverse(base, real=real)
        for got in [sphercoef.inverse(coefs, real=real), T.inverse(coefs, real=real)]:
            assert got.dtype == result
            np.testing.assert_array_equal(got, expected)
    np.testing.assert_array_equal(sphercoef.degree_order(coefs), sphercoef.degree_order(base))
    np.testing.assert_array_equal(sphercoef.spectrum(coefs), sphercoef.spectrum(base))
    # Random coefficients, of no real field: their orders m >= 0 as they are.
    np.testing.assert_array_equal(sphercoef.to_triangular(coefs, real=False),
                                  sphercoef.to_triangular(base, real=False))
    np.testing.assert_array_equal(sphercoef.to_cilm(coefs, real=False),
                                  sphercoef.to_cilm(base, real=False))


def test_many_fields_of_another_dtype(rng):
    band_limited = T.inverse(rng.uniform(-1, 1, (3, BW * BW)), real=True)
    samples = band_limited.astype(np.float32)
    coefs = T.forward(samples)
    assert coefs.shape == (3, BW * BW)
    np.testing.assert_array_equal(coefs, sphercoef.forward(samples.astype(np.float64)))
    back = T.inverse(coefs.astype(np.complex64), real=True)
    assert back.shape == (3, N, N) and back.dtype == np.float64
    np.testing.assert_allclose(back, samples, rtol=0, atol=1e-5)
