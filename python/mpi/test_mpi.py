"""sphercoef.mpi under mpirun: the distributed transforms equal the
single-process ones to the bit, through the helpers and share by share;
a bad argument on one rank raises ValueError on every rank."""

import doctest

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


@pytest.mark.parametrize("call, text", [
    (lambda: sphercoef.mpi.Transform(COMM, 8, legendre="fast" if COMM.rank == LAST else "tables"),
     "legendre must be"),
    (lambda: sphercoef.mpi.Transform(COMM, 8, threads=-1 if COMM.rank == LAST else 1),
     "threads"),
    (lambda: sphercoef.mpi.Transform(COMM, 8, threads="two" if COMM.rank == LAST else 1),
     "threads must be an int, got 'two'"),
])
def test_a_bad_option_on_one_rank_raises_on_every_rank(call, text):
    with pytest.raises(ValueError, match=text) as error:
        call()
    assert f"(rank {LAST} of {COMM.Get_size()})" in str(error.value)


def test_a_bad_share_on_one_rank_raises_on_every_rank():
    t = sphercoef.mpi.Transform(COMM, 8)
    count = t.rings(t.rank)[1]
    shape = (count + 1, 16) if t.rank == LAST else (count, 16)
    with pytest.raises(ValueError, match=r"samples must have shape .*\(rank \d+ of \d+\)"):
        t.forward(np.zeros(shape))
    with pytest.raises(TypeError, match="mpi4py"):
        sphercoef.mpi.Transform(0, 8)


@pytest.mark.skipif(COMM.Get_size() == 1, reason="needs two ranks")
def test_real_differing_between_ranks_raises_on_every_rank():
    t = sphercoef.mpi.Transform(COMM, 8)
    coefs = t.forward(np.zeros((t.rings(t.rank)[1], 16)))   # this rank's share
    with pytest.raises(ValueError, match="real differs between ranks"):
        t.inverse(coefs, real=t.rank == LAST)


def test_the_module_example_runs():
    failures, tried = doctest.testmod(sphercoef.mpi, verbose=False)
    assert tried > 0 and failures == 0
