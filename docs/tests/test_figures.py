"""The guide's figure script (SPHERCOEF_FIGURE_SCRIPT) run into a fresh folder:
it draws every figure, and each is a picture, not a blank."""

import os
import pathlib
import subprocess
import sys

import matplotlib.image
import numpy as np
import pytest

SCRIPT = os.environ["SPHERCOEF_FIGURE_SCRIPT"]
FIGURES = ("grid.png", "grids.png", "layout.png", "band_layout.png", "field.png", "spectrum.png")


def run_script(*args):
    return subprocess.run([sys.executable, SCRIPT, *map(str, args)], capture_output=True,
                          text=True, timeout=300)


@pytest.fixture(scope="module")
def drawn(tmp_path_factory):
    folder = tmp_path_factory.mktemp("figures") / "new"
    result = run_script(folder)
    assert result.returncode == 0, result.stderr
    return folder, result.stdout


def test_draws_every_figure_and_nothing_else(drawn):
    folder, stdout = drawn
    assert sorted(p.name for p in folder.iterdir()) == sorted(FIGURES)
    assert stdout.splitlines() == [f"wrote {folder / name}" for name in FIGURES]


@pytest.mark.parametrize("name", FIGURES)
def test_figure_is_a_picture(drawn, name):
    folder, _ = drawn
    pixels = matplotlib.image.imread(folder / name)
    assert pixels.shape[0] >= 300 and pixels.shape[1] >= 600 and pixels.shape[2] == 4
    rgba = np.ascontiguousarray((pixels * 255).round().astype(np.uint8)).view(np.uint32)
    colours = len(np.unique(rgba))
    assert colours > 50, f"{name} holds only {colours} colours"


def test_checked_in_figures_are_the_ones_drawn():
    checked_in = pathlib.Path(SCRIPT).parent / "figures"
    assert sorted(p.name for p in checked_in.glob("*.png")) == sorted(FIGURES)


def test_more_than_one_folder_is_a_usage_error(tmp_path):
    result = run_script(tmp_path / "a", tmp_path / "b")
    assert result.returncode != 0
    assert "usage: figures.py [OUTDIR]" in result.stderr
    assert not any(tmp_path.iterdir())
