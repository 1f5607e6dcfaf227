"""The module's forward transform gives the numbers that the sphercoef
command writes for the shipped example, in both of its orders."""

import os
import pathlib
import subprocess

import numpy as np
import pytest

import sphercoef

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "samples_bw8.txt"
BW = 8


def read_samples(path, bw):
    """The (2bw, 2bw) complex samples of a sample file: real and imaginary
    part of each sample in grid order."""
    numbers = np.array(path.read_text().split(), dtype=float)[: 2 * (2 * bw) ** 2]
    return (numbers[0::2] + 1j * numbers[1::2]).reshape(2 * bw, 2 * bw)


def command_output(tmp_path, *arguments):
    """The coefficients that the command writes for the shipped example."""
    command = os.environ.get("SPHERCOEF_COMMAND")
    if not command:
        pytest.skip("SPHERCOEF_COMMAND (the path of the sphercoef binary) is not set")
    out = tmp_path / "coefficients.txt"
    subprocess.run([command, str(EXAMPLE), str(out), str(BW), *arguments], check=True,
                   stdout=subprocess.DEVNULL)
    lines = out.read_text().split("\n")
    assert lines[-1] == ""
    numbers = np.array(lines[:-1], dtype=float)
    return numbers[0::2] + 1j * numbers[1::2]


def test_forward_equals_the_command_in_array_order(tmp_path):
    expected = command_output(tmp_path, "0")
    assert expected.shape == (BW * BW,)
    got = sphercoef.forward(read_samples(EXAMPLE, BW))
    np.testing.assert_allclose(got, expected, rtol=0, atol=1e-12)


def test_degree_order_equals_the_command_in_degree_order(tmp_path):
    expected = command_output(tmp_path)
    assert expected.shape == (BW * (BW + 1) // 2,)
    got = sphercoef.degree_order(sphercoef.Transform(BW).forward(read_samples(EXAMPLE, BW)))
    np.testing.assert_allclose(got, expected, rtol=0, atol=1e-12)
