"""sphercoef.mpi under mpirun, ranks that disagree: one rank in another call
than the others raises ValueError on every rank, naming it, instead of
hanging or aborting the job, and the transform then serves calls that
agree; options that differ between ranks are refused or, for `automatic`,
give every rank the same step."""

import numpy as np
import pytest
from mpi4py import MPI

import sphercoef
import sphercoef.mpi

COMM = MPI.COMM_WORLD
ODD = COMM.Get_size() - 1                 # the rank that differs in each case
RANK_TEXT = rf"\(rank {ODD} of {COMM.Get_size()}\)"

pytestmark = pytest.mark.skipif(COMM.Get_size() == 1, reason="needs two ranks")


def random_grid(shape, seed):
    rng = np.random.default_rng(seed)
    return rng.standard_normal(shape) + 1j * rng.standard_normal(shape)


@pytest.mark.parametrize("odd_call, text", [
    (lambda t, samples, coefs: t.inverse(coefs),
     f"the call differs between ranks: rank {ODD} calls the inverse transform"),
    (lambda t, samples, coefs: t.scatter_grid(None),
     f"the call differs between ranks: rank {ODD} calls scatter_grid"),
    (lambda t, samples, coefs: t.gather_grid(samples),
     f"the call differs between ranks: rank {ODD} calls gather_grid"),
    (lambda t, samples, coefs: t.forward(samples.real), "the kind of samples differs between ranks"),
])
def test_another_call_on_one_rank_raises_on_every_rank(odd_call, text):
    t = sphercoef.mpi.Transform(COMM, 8)
    samples = random_grid((t.rings(t.rank)[1], 16), t.rank)
    coefs = t.forward(samples)
    with pytest.raises(ValueError, match=text + ".*" + RANK_TEXT):
        if t.rank == ODD:
            odd_call(t, samples, coefs)
        else:
            t.forward(samples)
    assert np.array_equal(t.forward(samples), coefs)


def test_a_legendre_option_differing_between_ranks_raises_on_every_rank():
    legendre = "on_the_fly" if COMM.rank == ODD else "automatic"
    with pytest.raises(ValueError, match="legendre differs between ranks.*" + RANK_TEXT):
        sphercoef.mpi.Transform(COMM, 8, legendre=legendre)


def test_automatic_runs_the_step_every_rank_can_take():
    budget = 1 if COMM.rank == ODD else None   # too small for the sampled tables on one rank
    t = sphercoef.mpi.Transform(COMM, 8, memory_budget=budget)
    assert t.legendre == "on_the_fly"
    samples = random_grid((16, 16), 3)          # the same on every rank
    first, count = t.rings(t.rank)
    gathered = t.gather_coefficients(t.forward(samples[first:first + count]))
    if t.rank == 0:
        single = sphercoef.Transform(8, legendre="on_the_fly")
        assert np.array_equal(gathered, single.forward(samples))
