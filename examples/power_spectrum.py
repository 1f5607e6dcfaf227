#!/usr/bin/python3
"""The angular power spectrum of a band-limited function on the sphere.

Makes a random real function of bandwidth 64 whose coefficients have the
power spectrum C_l = 1 / (1 + l)^2 on average, samples it on the 2bw x 2bw
grid, transforms the samples and measures the spectrum
C_l = sum_m |c(l, m)|^2 / (2l + 1).  Prints a few degrees and plots the
spectrum into PLOT (default power_spectrum.png) when matplotlib is there.

    power_spectrum.py [PLOT]

Ends with status 1 when the measured spectrum is not that of the
coefficients the function was made from.
"""

import sys

import numpy as np

import sphercoef

BW = 64


def random_function(bw, rng):
    """The bw^2 coefficients of a random real function with the model
    spectrum: c(l, m) for m >= 0 Gaussian with variance C_l (real for
    m = 0), the negative orders c(l, -m) = (-1)^m conj(c(l, m)): the real
    field of the orders m >= 0 of random complex coefficients."""
    l, m = sphercoef.lm(bw)
    sigma = 1 / (1 + l)
    coefs = sigma * np.where(m == 0, rng.standard_normal(bw * bw) + 0j,
                             (rng.standard_normal(bw * bw)
                              + 1j * rng.standard_normal(bw * bw)) / np.sqrt(2))
    return sphercoef.from_triangular(sphercoef.to_triangular(coefs, real=False))


def power_spectrum(coefs, bw):
    """C_l = sum_{|m| <= l} |c(l, m)|^2 / (2l + 1)."""
    return sphercoef.spectrum(coefs) / (2 * np.arange(bw) + 1)


def plot(degrees, measured, model, path):
    """Saves a log-log plot of the spectra to path; False without matplotlib."""
    try:
        import matplotlib
    except ImportError:
        return False
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(figsize=(6, 4))
    axes.loglog(degrees[1:], measured[1:], "o", markersize=3, label="measured")
    axes.loglog(degrees[1:], model[1:], "-", label="model 1/(1+l)$^2$")
    axes.set_xlabel("degree l")
    axes.set_ylabel("$C_l$")
    axes.legend()
    figure.tight_layout()
    figure.savefig(path)
    return True


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "power_spectrum.png"
    rng = np.random.default_rng(7)
    transform = sphercoef.Transform(BW)  # tables and plans, made once

    made = random_function(BW, rng)
    samples = transform.inverse(made, real=True)  # shape (2bw, 2bw)
    theta, phi = sphercoef.grid(BW)
    print(f"a real function of bandwidth {BW} on {samples.shape[0]} x {samples.shape[1]} samples "
          f"(theta {theta[0]:.4f}..{theta[-1]:.4f}, phi {phi[0]:.4f}..{phi[-1]:.4f})")

    coefs = transform.forward(samples, real=True)
    measured = power_spectrum(coefs, BW)
    expected = power_spectrum(made, BW)
    degrees = np.arange(BW)
    model = 1 / (1 + degrees) ** 2

    print(" l   measured C_l   model C_l")
    for l in (0, 1, 2, 4, 8, 16, 32, BW - 1):
        print(f"{l:2d}   {measured[l]:.6e}   {model[l]:.6e}")
    error = np.max(np.abs(measured - expected) / expected)
    print(f"largest relative difference from the spectrum of the coefficients made: {error:.1e}")

    if plot(degrees, measured, model, path):
        print(f"plot written to {path}")
    else:
        print("matplotlib is not installed (Debian package python3-matplotlib): no plot")
    return 0 if error < 1e-10 else 1


if __name__ == "__main__":
    sys.exit(main())
