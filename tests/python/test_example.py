"""The example examples/power_spectrum.py runs and checks itself,
with matplotlib (it saves the plot) and without (it says so)."""

import importlib.util
import pathlib
import subprocess
import sys

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "examples" / "power_spectrum.py"

# Runs the script as __main__ with matplotlib made unimportable.
WITHOUT_MATPLOTLIB = (
    "import runpy, sys; sys.modules['matplotlib'] = None; sys.argv = sys.argv[1:]; "
    "runpy.run_path(sys.argv[0], run_name='__main__')"
)


@pytest.mark.parametrize("matplotlib", [True, False])
def test_power_spectrum_example(matplotlib, tmp_path):
    if matplotlib and importlib.util.find_spec("matplotlib") is None:
        pytest.skip("matplotlib is not installed (Debian package python3-matplotlib)")
    plot = tmp_path / "spectrum.png"
    prefix = [sys.executable] if matplotlib else [sys.executable, "-c", WITHOUT_MATPLOTLIB]
    run = subprocess.run(prefix + [str(SCRIPT), str(plot)], capture_output=True, text=True,
                         cwd=tmp_path)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "largest relative difference" in run.stdout
    if matplotlib:
        assert f"plot written to {plot}" in run.stdout
        assert plot.read_bytes().startswith(b"\x89PNG")
    else:
        assert "no plot" in run.stdout
        assert not plot.exists()
