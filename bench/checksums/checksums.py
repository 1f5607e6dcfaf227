"""Digests of what the Python package computes for fixed random inputs: one
line "case digest" each, to compare two builds' results bit for bit.  Run
with the package importable; `--mpi` under mpirun prints the distributed
transforms' digests on rank 0."""

import hashlib
import sys

import numpy as np

import sphercoef


def digest(*arrays):
    h = hashlib.sha256()
    for a in arrays:
        h.update(np.ascontiguousarray(a).tobytes())
    return h.hexdigest()[:16]


def values(shape, seed, complex_values=False):
    rng = np.random.default_rng(seed)
    v = rng.uniform(-1, 1, shape)
    return v + 1j * rng.uniform(-1, 1, shape) if complex_values else v


def single_process():
    for bw in (1, 2, 3, 8, 17, 64, 128):
        n = 2 * bw
        real_grid = values((n, n), 1)
        complex_grid = values((n, n), 2, True)
        coefs = values(bw * bw, 3, True)
        batch = values((3, n, n), 4, True)
        print(f"forward real bw {bw}", digest(sphercoef.forward(real_grid)))
        print(f"forward complex bw {bw}", digest(sphercoef.forward(complex_grid)))
        print(f"forward cutoff bw {bw}", digest(sphercoef.forward(complex_grid, cutoff=bw // 2)))
        print(f"forward batch bw {bw}", digest(sphercoef.forward(batch)))
        print(f"inverse bw {bw}", digest(sphercoef.inverse(coefs)))
        print(f"inverse real bw {bw}", digest(sphercoef.inverse(coefs, real=True)))
        print(f"zonal bw {bw}", digest(sphercoef.zonal(complex_grid)))
        print(f"convolve bw {bw}", digest(sphercoef.convolve(real_grid, values((n, n), 5))))
        real_coefs = sphercoef.forward(real_grid)
        print(f"cilm bw {bw}", digest(sphercoef.to_cilm(real_coefs),
                                      sphercoef.to_triangular(real_coefs)))
        print(f"spectrum bw {bw}", digest(sphercoef.spectrum(real_coefs),
                                          sphercoef.degree_order(real_coefs)))
        for legendre in ("tables", "on_the_fly", "automatic"):
            t = sphercoef.Transform(bw, threads=3, legendre=legendre)
            print(f"Transform {legendre} bw {bw}",
                  digest(t.forward(batch), t.forward(real_grid),
                         t.inverse(coefs), t.inverse(coefs, real=True)))


def distributed():
    from mpi4py import MPI
    import sphercoef.mpi

    comm = MPI.COMM_WORLD
    for bw in (1, 7, 16, 64):
        n = 2 * bw
        for legendre in ("tables", "on_the_fly"):
            t = sphercoef.mpi.Transform(comm, bw, threads=2, legendre=legendre)
            grid = values((n, n), 6, True)
            coefs = values(bw * bw, 7, True)
            local = t.scatter_grid(grid if t.rank == 0 else None)
            forward = t.gather_coefficients(t.forward(local))
            back = t.gather_grid(t.inverse(t.scatter_coefficients(coefs if t.rank == 0 else None)))
            real = t.gather_coefficients(t.forward(local.real.copy()))
            if t.rank == 0:
                print(f"mpi {legendre} bw {bw}", digest(forward, back, real))


if __name__ == "__main__":
    distributed() if "--mpi" in sys.argv else single_process()
