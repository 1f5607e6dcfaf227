"""The forward and inverse transforms against direct sums of the harmonics,
round trips, repeated and concurrent use of a Transform, and thread counts
(0: one per core, reported as such)."""

import os
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import harmonics
import sphercoef

SMALL = [1, 2, 3, 5, 8]


def test_reference_harmonics_are_orthonormal_with_the_phase():
    # The truth of the other tests, checked on its own: Gauss-Legendre
    # quadrature of P_l^m P_l'^m, and P_1^1 = -sqrt(3)/2 sin(theta).
    bw = 12
    x, w = np.polynomial.legendre.leggauss(bw + 1)
    p = harmonics.legendre(bw, x)
    for m in range(bw):
        gram = (p[m:, m] * w) @ p[m:, m].T
        np.testing.assert_allclose(gram, np.eye(bw - m), atol=1e-13)
    np.testing.assert_allclose(p[1, 1], -np.sqrt(3) / 2 * np.sqrt(1 - x * x), atol=1e-15)


@pytest.mark.parametrize("bw", SMALL)
@pytest.mark.parametrize("cutoff", [None, 0, "half"])
def test_transforms_agree_with_the_direct_sum(bw, cutoff, rng):
    cutoff = bw // 2 if cutoff == "half" else cutoff
    c = harmonics.random_coefficients(bw, rng)
    f = harmonics.synthesis(c, bw)
    np.testing.assert_allclose(sphercoef.forward(f, cutoff=cutoff), c, rtol=0, atol=1e-12)
    np.testing.assert_allclose(sphercoef.inverse(c, cutoff=cutoff), f, rtol=0, atol=1e-12)
    t = sphercoef.Transform(bw, cutoff=cutoff)
    np.testing.assert_allclose(t.forward(f), c, rtol=0, atol=1e-12)
    np.testing.assert_allclose(t.inverse(c), f, rtol=0, atol=1e-12)


@pytest.mark.parametrize("bw", SMALL)
def test_real_transforms_agree_with_the_direct_sum(bw, rng):
    c = harmonics.real_function_coefficients(bw, rng)
    f = harmonics.synthesis(c, bw)
    assert np.max(np.abs(f.imag)) < 1e-12
    coefs = sphercoef.forward(f.real, real=True)
    assert coefs.dtype == np.complex128 and coefs.shape == (bw * bw,)
    np.testing.assert_allclose(coefs, c, rtol=0, atol=1e-12)

    # The negative orders and the imaginary parts of order 0 are not read.
    garbled = c.copy()
    for l in range(bw):
        garbled[harmonics.slot(l, 0, bw)] += 5j
        for m in range(1, l + 1):
            garbled[harmonics.slot(l, -m, bw)] = 7 - 3j
    samples = sphercoef.inverse(garbled, real=True)
    assert samples.dtype == np.float64 and samples.shape == (2 * bw, 2 * bw)
    np.testing.assert_allclose(samples, f.real, rtol=0, atol=1e-12)


@pytest.mark.parametrize("bw", [16, 33])
def test_round_trips(bw, rng):
    t = sphercoef.Transform(bw)
    c = harmonics.random_coefficients(bw, rng)
    np.testing.assert_allclose(t.forward(t.inverse(c)), c, rtol=0, atol=1e-11)
    r = harmonics.real_function_coefficients(bw, rng)
    np.testing.assert_allclose(t.forward(t.inverse(r, real=True), real=True), r, rtol=0, atol=1e-11)
    # Band-limited samples come back from their coefficients.
    f = sphercoef.inverse(c)
    np.testing.assert_allclose(sphercoef.inverse(sphercoef.forward(f)), f, rtol=0, atol=1e-11)


def test_a_transform_serves_any_sequence_of_calls(rng):
    # The object keeps its arrays of parts between calls: no call may see
    # what another one left there.
    bw = 7
    t = sphercoef.Transform(bw, cutoff=3)
    a = rng.uniform(-1, 1, (2 * bw, 2 * bw)) + 1j * rng.uniform(-1, 1, (2 * bw, 2 * bw))
    b = rng.uniform(-1, 1, (2 * bw, 2 * bw))
    c = harmonics.random_coefficients(bw, rng)
    calls = [
        (lambda: t.forward(a), sphercoef.forward(a, cutoff=3)),
        (lambda: t.inverse(c), sphercoef.inverse(c, cutoff=3)),
        (lambda: t.forward(b, real=True), sphercoef.forward(b, real=True, cutoff=3)),
        (lambda: t.inverse(c, real=True), sphercoef.inverse(c, real=True, cutoff=3)),
    ]
    for _ in range(2):
        for call, expected in calls + calls[::-1]:
            assert np.array_equal(call(), expected)
    assert (t.bw, t.cutoff, t.threads) == (7, 3, 1)
    assert sphercoef.Transform(5).cutoff == 5


def test_the_one_call_functions_keep_their_last_small_one_thread_objects(rng):
    # The next call of the same bw, cutoff and threads takes the objects the
    # last one made, with the bits of objects made for it; objects of more
    # threads or of more than 16 MiB are not kept, and leave the kept ones.
    def grid(bw):
        return rng.uniform(-1, 1, (2 * bw, 2 * bw)) + 1j * rng.uniform(-1, 1, (2 * bw, 2 * bw))

    f16, f8, f512 = grid(16), grid(8), grid(512).real
    c16 = harmonics.random_coefficients(16, rng)
    calls = [
        (lambda: sphercoef.forward(f16), sphercoef.Transform(16).forward(f16), (16, 16, 1)),
        (lambda: sphercoef.inverse(c16), sphercoef.Transform(16).inverse(c16), (16, 16, 1)),
        (lambda: sphercoef.forward(f16, cutoff=4),
         sphercoef.Transform(16, cutoff=4).forward(f16), (16, 4, 1)),
        (lambda: sphercoef.forward(f8), sphercoef.Transform(8).forward(f8), (8, 8, 1)),
        (lambda: sphercoef.forward(f16, threads=2), sphercoef.Transform(16).forward(f16),
         (8, 8, 1)),
        (lambda: sphercoef.inverse(c16, real=True),
         sphercoef.Transform(16).inverse(c16, real=True), (16, 16, 1)),
        (lambda: sphercoef.forward(f512), sphercoef.Transform(512).forward(f512), (16, 16, 1)),
        (lambda: sphercoef.forward(f16), sphercoef.Transform(16).forward(f16), (16, 16, 1)),
    ]
    for call, expected, kept in calls:
        assert np.array_equal(call(), expected)
        assert sphercoef._core._kept_transform() == kept


def test_the_options_reach_the_transform_and_its_queries(rng):
    # The step is decided when the Transform is made and reported as run;
    # bytes count the objects made so far, the shared tables for each.
    bw = 16
    tables = sphercoef.Transform(bw, legendre="tables", memory_budget=10**9)
    automatic = sphercoef.Transform(bw)
    assert tables.legendre == "tables"
    assert automatic.legendre == "sampled"
    assert sphercoef.Transform(256).legendre == "on_the_fly"
    assert sphercoef.Transform(bw, legendre="sampled").legendre == "sampled"
    assert repr(tables) == f"Transform({bw}, cutoff={bw}, threads=1, legendre='tables')"
    assert tables.bytes == 0
    f = rng.uniform(-1, 1, (2 * bw, 2 * bw)) + 0j
    c = tables.forward(f)
    forward_only = tables.bytes
    assert forward_only > 8 * bw**3 // 6
    tables.inverse(c)
    assert tables.bytes > 2 * 8 * bw**3 // 6
    assert tables.bytes > forward_only
    np.testing.assert_allclose(automatic.forward(f), c, rtol=0, atol=1e-13)
    np.testing.assert_allclose(sphercoef.forward(f), c, rtol=0, atol=1e-13)


def test_python_threads_at_once_give_the_sequential_results(rng):
    # One shared Transform (its calls take turns) and one object per call.
    bw = 24
    shared = sphercoef.Transform(bw)
    grids = [rng.uniform(-1, 1, (2 * bw, 2 * bw)) + 0j for _ in range(6)]
    operations = [
        shared.forward,
        sphercoef.forward,
        lambda g: shared.inverse(shared.forward(g), real=True),
    ]
    with ThreadPoolExecutor(max_workers=3) as pool:
        for operation in operations:
            sequential = [operation(g) for g in grids]
            for got, expected in zip(pool.map(operation, grids), sequential):
                assert np.array_equal(got, expected)


@pytest.mark.parametrize("threads", [0, 2, 3, 8])
def test_thread_counts_give_the_same_results(threads, rng):
    # Every row and every order is computed by the same code whichever thread
    # takes it: the results do not depend on the thread count, to the bit.
    bw = 24
    f = rng.uniform(-1, 1, (2 * bw, 2 * bw)) + 1j * rng.uniform(-1, 1, (2 * bw, 2 * bw))
    c = harmonics.random_coefficients(bw, rng)
    for cutoff in (None, bw // 3):
        one = sphercoef.Transform(bw, cutoff=cutoff, threads=1)
        many = sphercoef.Transform(bw, cutoff=cutoff, threads=threads)
        assert many.threads == (threads or min(os.cpu_count(), 1024))
        pairs = [
            (one.forward(f), many.forward(f)),
            (one.forward(f.real, real=True), many.forward(f.real, real=True)),
            (one.inverse(c), many.inverse(c)),
            (one.inverse(c, real=True), many.inverse(c, real=True)),
            (one.forward(f), sphercoef.forward(f, cutoff=cutoff, threads=threads)),
            (one.inverse(c), sphercoef.inverse(c, cutoff=cutoff, threads=threads)),
        ]
        for expected, got in pairs:
            np.testing.assert_array_equal(got, expected)


@pytest.mark.parametrize("legendre", ["tables", "on_the_fly", "sampled"])
@pytest.mark.parametrize("bw", [5, 16])
def test_many_fields_in_one_call_equal_one_call_per_field(bw, legendre, rng):
    # k fields along a leading axis: shapes (k, 2bw, 2bw) <-> (k, bw^2), the
    # values exactly those of one call per field; k = 9 runs two groups of
    # fields, and a view that is not contiguous is copied first.
    n = 2 * bw
    t = sphercoef.Transform(bw, cutoff=bw // 2, threads=3, legendre=legendre)
    for k in [1, 2, 9]:
        f = rng.uniform(-1, 1, (k, n, n)) + 1j * rng.uniform(-1, 1, (k, n, n))
        g = rng.uniform(-1, 1, (k, n, n))
        c = np.stack([harmonics.random_coefficients(bw, rng) for _ in range(k)])
        for samples, real in [(f, False), (g, True), (f[:, ::-1, :], False)]:
            coefs = t.forward(samples, real=real)
            assert coefs.shape == (k, bw * bw) and coefs.dtype == np.complex128
            assert np.array_equal(coefs, np.stack([t.forward(s, real=real) for s in samples]))
            assert np.array_equal(sphercoef.forward(samples, real=real),
                                  np.stack([sphercoef.forward(s, real=real) for s in samples]))
        for real in [False, True]:
            back = t.inverse(c, real=real)
            assert back.shape == (k, n, n)
            assert back.dtype == (np.float64 if real else np.complex128)
            assert np.array_equal(back, np.stack([t.inverse(one, real=real) for one in c]))
            assert np.array_equal(sphercoef.inverse(c, real=real),
                                  np.stack([sphercoef.inverse(one, real=real) for one in c]))

