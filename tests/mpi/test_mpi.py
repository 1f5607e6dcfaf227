"""sphercoef.mpi under mpirun: the distributed transforms equal the
single-process ones to the bit, through the helpers and share by share, of
one field or of k; the package and sphercoef.mpi read their arguments
alike; a bad argument on one rank raises ValueError on every rank."""

import doctest
import re

import numpy as np
import pytest
from mpi4py import MPI

import sphercoef
import sphercoef.mpi

COMM = MPI.COMM_WORLD
LAST = COMM.Get_size() - 1


def random_field(shape, seed, complex_values):
    rng = np.random.default_rng(seed)
    values = rng.standard_normal(shape)
    return values + 1j * rng.standard_normal(shape) if complex_values else values


@pytest.mark.parametrize("bw, legendre", [(1, "tables"), (7, "on_the_fly"), (8, "tables")])
@pytest.mark.parametrize("complex_values", [False, True])
def test_transforms_equal_the_single_process_ones(bw, legendre, complex_values):
    t = sphercoef.mpi.Transform(COMM, bw, threads=2, legendre=legendre)
    single = sphercoef.Transform(bw, threads=2, legendre=legendre)
    samples = random_field((2 * bw, 2 * bw), 1, complex_values)   # the same on every rank
    reference = single.forward(samples)

    first, count = t.rings(t.rank)
    local = t.scatter_grid(samples if t.rank == 0 else None)
    assert np.array_equal(local, samples[first:first + count])
    coefs = t.forward(local)
    for m in t.orders(t.rank):
        for l in range(m, bw):
            for order in {m, -m}:
                assert coefs[t.index(l, order)] == reference[sphercoef.index(l, order, bw)]
    gathered = t.gather_coefficients(coefs)
    if t.rank == 0:
        assert np.array_equal(gathered, reference)
    else:
        assert gathered is None

    real = not complex_values
    back = t.inverse(t.scatter_coefficients(reference if t.rank == 0 else None), real=real)
    whole = t.gather_grid(back)
    if t.rank == 0:
        assert np.array_equal(whole, single.inverse(reference, real=real))


def test_the_shares_and_the_options():
    t = sphercoef.mpi.Transform(COMM, 9, cutoff=4)
    assert (t.bw, t.cutoff, t.threads, t.ranks) == (9, 4, 1, COMM.Get_size())
    assert t.legendre == "sampled" and t.bytes > 0
    assert sum(t.rings(r)[1] for r in range(t.ranks)) == 18
    assert sorted(m for r in range(t.ranks) for m in t.orders(r)) == list(range(9))
    assert all(t.owner(m) == r for r in range(t.ranks) for m in t.orders(r))


# One table of argument cases for the package's Transform and for
# sphercoef.mpi's: each is made by both with the same settings, or refused
# by both with the same message after the function's name (and the rank).
OPTION_CASES = [
    {},
    *[{"bw": v} for v in [np.int64(8), np.uint16(8), True, np.True_, 8.0, None, "8", 0, 2**31]],
    *[{"cutoff": v} for v in [4, np.int32(4), 0, True, np.False_, 4.0, "4", 9, -1]],
    *[{"threads": v} for v in [2, np.uint8(2), 0, True, 2.0, None, "two", -1, 1025]],
    *[{"legendre": v} for v in ["tables", "on_the_fly", "sampled", None, 1, True, "Tables"]],
    *[{"memory_budget": v} for v in [10**9, np.int64(10**9), True, 1e9, "1", 0, -1, 2**64]],
    {"legendre": "sampled", "memory_budget": 1000},
    {"legendre": "tables", "memory_budget": 10},
]
REAL_CASES = [None, True, False, np.True_, np.False_, 1, 0, "yes", np.float64(1)]


def outcome(call, where):
    """("made", what the call returns), or the error's type and its message
    without the function's name and the rank."""
    try:
        return "made", call()
    except (ValueError, TypeError) as error:
        text = str(error)
        assert text.startswith(where + ": "), text
        return type(error).__name__, re.sub(r" \(rank \d+ of \d+\)$", "", text[len(where) + 2:])


def assert_same(distributed, single):
    """The outcomes agree: the same refusal, or arrays equal to the bit on
    rank 0, where distributed ones are gathered."""
    assert distributed[0] == single[0], (distributed, single)
    if single[0] != "made":
        assert distributed == single
    elif COMM.rank == 0:
        assert np.array_equal(distributed[1], single[1])


@pytest.mark.parametrize("options", OPTION_CASES, ids=str)
def test_the_package_and_sphercoef_mpi_read_options_alike(options):
    options = {"bw": 8, **options}
    bw = options.pop("bw")
    settings = lambda t: (t.bw, t.cutoff, t.threads, t.legendre)   # noqa: E731
    single = outcome(lambda: settings(sphercoef.Transform(bw, **options)), "Transform")
    distributed = outcome(lambda: settings(sphercoef.mpi.Transform(COMM, bw, **options)),
                          "sphercoef.mpi.Transform")
    assert distributed == single


@pytest.mark.parametrize("real", REAL_CASES, ids=repr)
@pytest.mark.parametrize("complex_values", [False, True])
def test_the_package_and_sphercoef_mpi_read_real_alike(real, complex_values):
    bw = 8
    t = sphercoef.mpi.Transform(COMM, bw)
    single = sphercoef.Transform(bw)
    samples = random_field((2 * bw, 2 * bw), 4, complex_values)
    coefs = single.forward(samples)
    first, count = t.rings(t.rank)
    assert_same(
        outcome(lambda: t.gather_coefficients(t.forward(samples[first:first + count], real=real)),
                "sphercoef.mpi.Transform.forward"),
        outcome(lambda: single.forward(samples, real=real), "Transform.forward"))
    local = t.scatter_coefficients(coefs if t.rank == 0 else None)
    assert_same(outcome(lambda: t.gather_grid(t.inverse(local, real=real)),
                        "sphercoef.mpi.Transform.inverse"),
                outcome(lambda: single.inverse(coefs, real=real), "Transform.inverse"))


@pytest.mark.parametrize("call, text", [
    (lambda: sphercoef.mpi.Transform(COMM, 8, legendre="fast" if COMM.rank == LAST else "tables"),
     "legendre must be"),
    (lambda: sphercoef.mpi.Transform(COMM, 8, threads=-1 if COMM.rank == LAST else 1),
     "threads"),
    (lambda: sphercoef.mpi.Transform(COMM, 8, threads="two" if COMM.rank == LAST else 1),
     "sphercoef.mpi.Transform: threads must be an int from 0 to 1024, got 'two'"),
    (lambda: sphercoef.mpi.Transform(COMM, 1401 if COMM.rank == LAST else 8, legendre="sampled"),
     "sphercoef.mpi.Transform: legendre = 'sampled' needs bw <= 1400 (got 1401); take "
     "'on_the_fly'"),
])
def test_a_bad_option_on_one_rank_raises_on_every_rank(call, text):
    with pytest.raises(ValueError, match=re.escape(text)) as error:
        call()
    assert f"(rank {LAST} of {COMM.Get_size()})" in str(error.value)


@pytest.mark.skipif(COMM.Get_size() == 1, reason="needs two ranks")
@pytest.mark.parametrize("options, text", [
    ({"bw": 9 if COMM.rank == LAST else 8}, f"bw differs between ranks: rank {LAST} has 9, rank 0 has 8"),
    ({"bw": 8, "cutoff": 3 if COMM.rank == LAST else None}, "cutoff differs between ranks"),
])
def test_settings_differing_between_ranks_raise_on_every_rank(options, text):
    with pytest.raises(ValueError, match=re.escape("sphercoef.mpi.Transform: " + text)):
        sphercoef.mpi.Transform(COMM, **options)


def test_a_bad_share_on_one_rank_raises_on_every_rank():
    t = sphercoef.mpi.Transform(COMM, 8)
    count = t.rings(t.rank)[1]
    shape = (count + 1, 16) if t.rank == LAST else (count, 16)
    with pytest.raises(ValueError, match=r"samples must have shape .*\(rank \d+ of \d+\)"):
        t.forward(np.zeros(shape))
    with pytest.raises(ValueError, match=r"must have shape \(\d+, 16\) or \(k, \d+, 16\) with "
                                         r"k >= 1, got \(0, \d+, 16\) \(rank 0 of"):
        t.forward(np.zeros((0, count, 16)))
    if COMM.Get_size() > 1:
        with pytest.raises(ValueError, match="fields differs between ranks"):
            t.forward(np.zeros((3 if t.rank == LAST else 2, count, 16)))
    with pytest.raises(TypeError, match="mpi4py"):
        sphercoef.mpi.Transform(0, 8)


@pytest.mark.parametrize("k", [1, 3, 9])
@pytest.mark.parametrize("complex_values", [False, True])
def test_k_fields_in_one_call_equal_the_single_process_ones(k, complex_values):
    # k fields along a first axis: (k, rings, 2bw) <-> (k, count), each the
    # package's field to the bit; k = 9 is more than one group of fields.
    bw = 8
    t = sphercoef.mpi.Transform(COMM, bw, threads=2)
    single = sphercoef.Transform(bw, threads=2)
    fields = random_field((k, 2 * bw, 2 * bw), 3, complex_values)
    first, count = t.rings(t.rank)
    coefs = t.forward(fields[:, first:first + count])
    held = sum((bw - m) * (2 if m else 1) for m in t.orders(t.rank))   # this rank's c(l, +-m)
    assert coefs.shape == (k, held)
    reference = single.forward(fields)
    for f in range(k):
        gathered = t.gather_coefficients(coefs[f])
        assert t.rank != 0 or np.array_equal(gathered, reference[f])
    real = not complex_values
    back = t.inverse(coefs, real=real)
    assert back.shape == (k, count, 2 * bw)
    assert back.dtype == (np.float64 if real else np.complex128)
    assert np.array_equal(back, single.inverse(reference, real=real)[:, first:first + count])


@pytest.mark.skipif(COMM.Get_size() == 1, reason="needs two ranks")
def test_real_differing_between_ranks_raises_on_every_rank():
    t = sphercoef.mpi.Transform(COMM, 8)
    coefs = t.forward(np.zeros((t.rings(t.rank)[1], 16)))   # this rank's share
    with pytest.raises(ValueError, match="the kind of samples differs between ranks"):
        t.inverse(coefs, real=t.rank == LAST)


def test_a_transform_never_initialised_or_initialised_again_raises_type_error():
    # Made by __new__ alone, its C++ object does not exist: every query and
    # method refuses it, as the package's Transform does.
    t = sphercoef.mpi.Transform.__new__(sphercoef.mpi.Transform)
    calls = [lambda: t.bw, lambda: t.cutoff, lambda: t.threads, lambda: t.legendre,
             lambda: t.bytes, lambda: t.rank, lambda: t.ranks, lambda: t.rings(0),
             lambda: t.orders(0), lambda: t.owner(0), lambda: t.index(0, 0), lambda: repr(t),
             lambda: t.forward(np.zeros((1, 16))), lambda: t.inverse(np.zeros(1)),
             lambda: t.scatter_grid(None), lambda: t.gather_grid(np.zeros((1, 16))),
             lambda: t.scatter_coefficients(None), lambda: t.gather_coefficients(np.zeros(1))]
    for call in calls:
        with pytest.raises(TypeError, match=re.escape(
                "sphercoef.mpi.Transform: the object was never initialised; make it with "
                "sphercoef.mpi.Transform(comm, bw, ...)")):
            call()
    with pytest.raises(TypeError, match="sphercoef.mpi.Transform method called on 3"):
        sphercoef.mpi.Transform.forward(3, np.zeros((1, 16)))
    made = sphercoef.mpi.Transform(COMM, 8, cutoff=4)
    shown = (f"<sphercoef.mpi.Transform of rank {COMM.rank} of {COMM.Get_size()}: bw 8, "
             f"cutoff=4, threads=1, legendre='sampled'>")
    assert repr(made) == shown
    with pytest.raises(TypeError, match=re.escape(
            f"sphercoef.mpi.Transform.__init__: the object is already made, {shown}")):
        made.__init__(COMM, 4)
    assert (made.bw, made.cutoff) == (8, 4)


def test_the_module_example_runs():
    failures, tried = doctest.testmod(sphercoef.mpi, verbose=False)
    assert tried > 0 and failures == 0
