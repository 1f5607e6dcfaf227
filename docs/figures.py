#!/usr/bin/env python3
"""Draws the user guide's figures from sphercoef's own output.

    figures.py [OUTDIR]     (default: the folder figures/ beside this script)

writes grid.png (the sample grid on the sphere and as an array),
grids.png (the rings of each grid maker for one band limit), layout.png
(where each coefficient c(l, m) sits in the array order and in the degree
order), band_layout.png (the array order of a band limit mmax < lmax: the
triangle and its order blocks), field.png (a random band-limited real field
made by the inverse transform) and spectrum.png (that field's power per degree from the
forward transform, beside the spectrum it was drawn from).  Needs the
sphercoef module on the path (PYTHONPATH=<build>/python) and matplotlib.
"""

import pathlib
import sys

import matplotlib
import matplotlib.patches

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import sphercoef  # noqa: E402

# Without a version string in the files, the same figures give the same bytes.
PNG_METADATA = {"Software": None}
DPI = 100


def save(figure, path):
    """Writes the figure as a PNG and closes it."""
    figure.savefig(path, dpi=DPI, metadata=PNG_METADATA)
    plt.close(figure)
    print(f"wrote {path}")


def sphere_points(theta, phi):
    """The unit vectors of colatitudes theta and longitudes phi (arrays of one
    shape): x, y, z of that shape."""
    return np.sin(theta) * np.cos(phi), np.sin(theta) * np.sin(phi), np.cos(theta)


def draw_grid_on_sphere(axes, bw, view):
    """The 2bw x 2bw samples on the unit sphere seen from the unit vector view,
    the rings j = 0 and j = 2bw - 1 in red; the far side faint."""
    theta, phi = sphercoef.grid(bw)
    rings, columns = np.meshgrid(theta, phi, indexing="ij")
    x, y, z = sphere_points(rings, columns)
    facing = x * view[0] + y * view[1] + z * view[2] >= 0
    u = np.linspace(0, 2 * np.pi, 73)
    for lat in np.linspace(0, np.pi, 7)[1:-1]:
        axes.plot(*sphere_points(np.full_like(u, lat), u), color="0.85", lw=0.6)
    for lon in np.linspace(0, np.pi, 7)[:-1]:
        axes.plot(*sphere_points(u, np.full_like(u, lon)), color="0.85", lw=0.6)
    axes.scatter(x[~facing], y[~facing], z[~facing], s=4, color="0.75", depthshade=False)
    inner = facing.copy()
    inner[[0, -1]] = False
    axes.scatter(x[inner], y[inner], z[inner], s=9, c=rings[inner], cmap="viridis",
                 vmin=0, vmax=np.pi, depthshade=False)
    for j in (0, 2 * bw - 1):
        axes.plot(*sphere_points(np.full_like(u, theta[j]), u), color="crimson", lw=1.2)
        seen = facing[j]
        axes.scatter(x[j][seen], y[j][seen], z[j][seen], s=14, color="crimson", depthshade=False)
    axes.set_box_aspect((1, 1, 1), zoom=1.5)
    axes.set_axis_off()
    axes.view_init(elev=np.degrees(np.arcsin(view[2])), azim=np.degrees(np.arctan2(view[1], view[0])))
    axes.set_title(f"bw = {bw}: {2 * bw} rings of {2 * bw} samples (red: j = 0, j = {2 * bw - 1})")


def draw_grid_as_array(axes, bw):
    """Sample (j, k) at row j, column k, labelled with its index j*2bw + k in
    the grid array; rows by colatitude theta_j, columns by longitude phi_k."""
    theta, phi = sphercoef.grid(bw)
    n = 2 * bw
    axes.imshow(np.repeat(theta[:, None], n, axis=1), cmap="viridis", vmin=0, vmax=np.pi,
                extent=(-0.5, n - 0.5, n - 0.5, -0.5), alpha=0.35)
    for j in range(n):
        for k in range(n):
            axes.text(k, j, str(j * n + k), ha="center", va="center", fontsize=7)
    axes.set_xticks(range(n), [f"{k}" for k in range(n)])
    axes.set_yticks(range(n), [f"{j}" for j in range(n)])
    axes.set_xlabel(r"column k: longitude $\varphi_k = 2\pi k/(2bw)$")
    axes.set_ylabel(r"row j: colatitude $\theta_j = (2j+1)\pi/(4bw)$")
    axes.set_title(f"bw = {bw}: the grid array, index j·{n} + k")


def grid_figure(path):
    """The sample grid on the sphere (bw 8) and the grid array (bw 2)."""
    figure = plt.figure(figsize=(10, 4.6))
    view = np.array([np.cos(0.4) * np.cos(0.5), np.cos(0.4) * np.sin(0.5), np.sin(0.4)])
    draw_grid_on_sphere(figure.add_subplot(1, 2, 1, projection="3d"), 8, view)
    draw_grid_as_array(figure.add_subplot(1, 2, 2), 2)
    figure.tight_layout()
    save(figure, path)


def fejer_weights(theta, n, first_kind):
    """The weights of Fejer's first rule on n rings (first_kind) or of his
    second on n - 1 rings, at their colatitudes theta: sin theta times the
    rule's sine series."""
    k = np.arange(1, n + 1, 2)
    terms = np.sin(np.outer(theta, k)) / k
    if first_kind and n % 2 == 1:
        terms[:, -1] /= 2
    return 4 * np.sin(theta) * terms.sum(axis=1) / n


def grid_rings(lmax):
    """(title, colatitudes, weights) of each maker's grid for band limit lmax:
    the fewest rings on which its analysis is exact."""
    bw, n = lmax + 1, 2 * lmax + 1
    today = (2 * np.arange(2 * bw) + 1) * np.pi / (4 * bw)
    poles = np.arange(2 * bw) * np.pi / (2 * bw)
    fejer2 = np.arange(1, n + 1) * np.pi / (n + 1)
    cc = np.arange(n) * np.pi / (n - 1)
    cc_weights = np.concatenate(([0.0], fejer_weights(cc[1:-1], n - 1, False), [0.0]))
    cc_weights += 2 * (-1.0) ** np.arange(n) / ((n - 1) ** 2 - 1)
    cc_weights[[0, -1]] /= 2
    fejer1 = (2 * np.arange(n) + 1) * np.pi / (2 * n)
    x, gauss_weights = np.polynomial.legendre.leggauss(bw)
    return [
        (f"equiangular(bw = {bw})", today, fejer_weights(today, 2 * bw, True)),
        (f"equiangular_poles({2 * bw})", poles,
         np.concatenate(([0.0], fejer_weights(poles[1:], 2 * bw, False)))),
        (f"fejer1({n})", fejer1, fejer_weights(fejer1, n, True)),
        (f"fejer2({n})", fejer2, fejer_weights(fejer2, n + 1, False)),
        (f"clenshaw_curtis({n})", cc, cc_weights),
        (f"gauss_legendre({bw})", np.arccos(-x), gauss_weights),
    ]


def grids_figure(path):
    """The rings of each grid for lmax 7 on a meridian, each ring's dot sized
    by its weight (the pole of equiangular_poles weighs 0: the least dot)."""
    rings = grid_rings(7)
    figure, axes = plt.subplots(1, len(rings), figsize=(14, 4.4))
    arc = np.linspace(0, np.pi, 200)
    for ax, (title, theta, weights) in zip(axes, rings):
        ax.plot(np.sin(arc), np.cos(arc), color="0.6", linewidth=1)
        ax.plot([0, 0], [-1, 1], color="0.8", linewidth=0.8)
        colours = plt.cm.viridis(theta / np.pi)
        for t, c in zip(theta, colours):
            ax.plot([0, np.sin(t)], [np.cos(t), np.cos(t)], color=c, linewidth=0.8)
        ax.scatter(np.sin(theta), np.cos(theta), s=2000 * weights + 4, c=colours,
                   edgecolors="black", linewidths=0.5, zorder=3)
        ax.set_title(title, fontsize=9)
        ax.set_aspect("equal")
        ax.set_xlim(-0.15, 1.25)
        ax.set_ylim(-1.15, 1.15)
        ax.axis("off")
    figure.suptitle("the rings of each grid for lmax = 7 on a meridian, dots sized by weight")
    figure.tight_layout()
    save(figure, path)


def draw_triangle(axes, bw, position, title):
    """The (m, l) triangle of bandwidth bw, each coefficient's cell coloured and
    labelled by position(l, m), None where the order holds no such cell."""
    values = np.full((bw, 2 * bw - 1), np.nan)
    for l in range(bw):
        for m in range(-l, l + 1):
            where = position(l, m)
            if where is not None:
                values[l, m + bw - 1] = where
                axes.text(m, l, str(where), ha="center", va="center", fontsize=8)
    axes.imshow(values, cmap="viridis", alpha=0.6,
                extent=(-bw + 0.5, bw - 0.5, bw - 0.5, -0.5))
    axes.set_xticks(range(-bw + 1, bw))
    axes.set_yticks(range(bw))
    axes.set_xlabel("order m")
    axes.set_ylabel("degree l")
    axes.set_title(title)


def layout_figure(path):
    """Where c(l, m) sits in the bw^2 coefficients (array order) and among the
    bw(bw+1)/2 of degree order, for bw 5."""
    bw = 5
    array_order = lambda l, m: sphercoef.index(l, m, bw)  # noqa: E731
    probe = np.zeros(bw * bw, dtype=complex)
    for l in range(bw):
        for m in range(l + 1):
            probe[sphercoef.index(l, m, bw)] = l * bw + m
    degree_position = {int(round(v.real)): n for n, v in enumerate(sphercoef.degree_order(probe))}
    degree_order = lambda l, m: degree_position[l * bw + m] if m >= 0 else None  # noqa: E731
    figure, (left, right) = plt.subplots(1, 2, figsize=(10, 3.6))
    draw_triangle(left, bw, array_order, "array order: index(l, m, bw)")
    draw_triangle(right, bw, degree_order, "degree order: m ≥ 0, as the command writes it")
    figure.tight_layout()
    save(figure, path)


def band_index(l, m, lmax, mmax):
    """The index of c(l, m) among the coefficients of band limit (lmax, mmax):
    orders 0..mmax, each with its degrees |m|..lmax, then -mmax..-1 (as
    sphercoef::coefficient_index(BandLimit, l, m) places it)."""
    def before(order):  # the coefficients of the orders 0..order-1
        return order * (lmax + 1) - order * (order - 1) // 2
    if m >= 0:
        return before(m) + l - m
    return 2 * before(mmax + 1) - before(1 - m) + l + m


def check_band_index():
    """Exits unless band_index is sphercoef.index for lmax = mmax = bw - 1."""
    for bw in (1, 2, 3, 5, 8):
        for l in range(bw):
            for m in range(-l, l + 1):
                if band_index(l, m, bw - 1, bw - 1) != sphercoef.index(l, m, bw):
                    sys.exit(f"figures.py: band_index({l}, {m}) differs from sphercoef.index")


def draw_order_blocks(axes, lmax, mmax):
    """The coefficients of band limit (lmax, mmax) in array order, one row per
    order's block of degrees |m|..lmax, each cell at its index and labelled
    with its degree."""
    orders = list(range(mmax + 1)) + list(range(-mmax, 0))
    count = 2 * sum(lmax + 1 - m for m in range(mmax + 1)) - (lmax + 1)
    values = np.full((len(orders), count), np.nan)
    for row, m in enumerate(orders):
        for l in range(abs(m), lmax + 1):
            where = band_index(l, m, lmax, mmax)
            values[row, where] = m
            axes.text(where, row, str(l), ha="center", va="center", fontsize=8)
    axes.imshow(values, cmap="coolwarm", vmin=-mmax - 0.5, vmax=mmax + 0.5, alpha=0.6,
                aspect="auto", extent=(-0.5, count - 0.5, len(orders) - 0.5, -0.5))
    axes.set_xticks(range(0, count, 5))
    axes.set_yticks(range(len(orders)), [f"m = {m}" for m in orders])
    axes.set_xlabel("index in the coefficient array (cells labelled with the degree l)")
    axes.set_title(f"lmax = {lmax}, mmax = {mmax}: {count} coefficients, one block per order")


def band_layout_figure(path):
    """Where c(l, m) sits for the band limit lmax = 6, mmax = 2: the (m, l)
    triangle labelled with the indices (hatched: the orders past mmax, not
    held), and the order blocks along the array."""
    lmax, mmax = 6, 2
    check_band_index()
    figure, (left, right) = plt.subplots(1, 2, figsize=(12, 4), width_ratios=(1, 1.5))
    draw_triangle(left, lmax + 1,
                  lambda l, m: band_index(l, m, lmax, mmax) if abs(m) <= mmax else None,
                  f"index(l, m) for lmax = {lmax}, mmax = {mmax}")
    for l in range(lmax + 1):
        for m in range(mmax + 1, l + 1):
            for order in (m, -m):
                left.add_patch(matplotlib.patches.Rectangle(
                    (order - 0.5, l - 0.5), 1, 1, facecolor="0.92", edgecolor="0.75", hatch="//"))
    draw_order_blocks(right, lmax, mmax)
    figure.tight_layout()
    save(figure, path)


def random_real_coefficients(bw, rng, spectrum):
    """The bw^2 coefficients of a random real field whose power in degree l has
    the expectation spectrum[l]: c(l, m), m >= 0, Gaussian, the negative
    orders c(l, -m) = (-1)^m conj(c(l, m))."""
    coefs = np.zeros(bw * bw, dtype=complex)
    for l in range(bw):
        scale = np.sqrt(spectrum[l])
        coefs[sphercoef.index(l, 0, bw)] = scale * rng.normal()
        for m in range(1, l + 1):
            z = scale * (rng.normal() + 1j * rng.normal()) / np.sqrt(2)
            coefs[sphercoef.index(l, m, bw)] = z
            coefs[sphercoef.index(l, -m, bw)] = (-1) ** m * np.conj(z)
    return coefs


def power_per_degree(coefs, bw):
    """C_l = sum over |m| <= l of |c(l, m)|^2 / (2l + 1), l < bw (bw values)."""
    return sphercoef.spectrum(coefs) / (2 * np.arange(bw) + 1)


def field_and_spectrum(bw):
    """A random real field of bandwidth bw with expected power 1/(1+l)^2 by the
    inverse transform, and the power per degree of its forward transform:
    (samples (2bw, 2bw), expected power (bw), drawn power (bw), measured
    power (bw))."""
    expected = 1.0 / (1.0 + np.arange(bw)) ** 2
    coefs = random_real_coefficients(bw, np.random.default_rng(7), expected)
    transform = sphercoef.Transform(bw)
    samples = transform.inverse(coefs, real=True)
    measured = power_per_degree(transform.forward(samples, real=True), bw)
    drawn = power_per_degree(coefs, bw)
    if not np.allclose(measured, drawn, rtol=1e-9, atol=0):
        sys.exit("figures.py: the forward transform does not give back the field's spectrum")
    return samples, expected, drawn, measured


def field_figure(path, samples):
    """The samples on a Mollweide map: longitude phi - pi, latitude pi/2 - theta."""
    bw = samples.shape[0] // 2
    theta, phi = sphercoef.grid(bw)
    figure = plt.figure(figsize=(8, 4.4))
    axes = figure.add_subplot(projection="mollweide")
    mesh = axes.pcolormesh(phi - np.pi, np.pi / 2 - theta, samples, cmap="RdBu_r",
                           shading="nearest")
    axes.set_xticklabels([])
    axes.grid(color="0.5", lw=0.4)
    figure.colorbar(mesh, orientation="horizontal", shrink=0.6, pad=0.05)
    axes.set_title(f"a random real field of bw {bw}: its {2 * bw} × {2 * bw} samples", pad=18)
    save(figure, path)


def spectrum_figure(path, expected, drawn, measured):
    """The power per degree of the field against the degree l >= 1, log-log."""
    degrees = np.arange(1, len(expected))
    figure, axes = plt.subplots(figsize=(6.4, 4))
    axes.loglog(degrees, expected[1:], color="0.6", lw=2, label="expected: 1/(1+l)²")
    axes.loglog(degrees, drawn[1:], "o", ms=4, mfc="none", color="tab:blue",
                label="the coefficients drawn")
    axes.loglog(degrees, measured[1:], ".", ms=3, color="tab:red",
                label="forward(samples, real=True)")
    axes.set_xlabel("degree l")
    axes.set_ylabel(r"$C_l = \sum_m |c(l, m)|^2 / (2l+1)$")
    axes.set_title("power per degree of the field")
    axes.legend()
    figure.tight_layout()
    save(figure, path)


def main(argv):
    if len(argv) > 2:
        sys.exit("usage: figures.py [OUTDIR]")
    folder = pathlib.Path(argv[1]) if len(argv) == 2 else pathlib.Path(__file__).parent / "figures"
    folder.mkdir(parents=True, exist_ok=True)
    grid_figure(folder / "grid.png")
    grids_figure(folder / "grids.png")
    layout_figure(folder / "layout.png")
    band_layout_figure(folder / "band_layout.png")
    samples, expected, drawn, measured = field_and_spectrum(64)
    field_figure(folder / "field.png", samples)
    spectrum_figure(folder / "spectrum.png", expected, drawn, measured)


if __name__ == "__main__":
    main(sys.argv)
