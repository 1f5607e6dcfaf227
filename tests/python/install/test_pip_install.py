"""pip installs the source tree into a new virtual environment made with
--system-site-packages, offline and without build isolation; the installed
package then works from another folder, shows its signatures, carries its
version, stub and py.typed, and passes its doctests; the source tree is left
as it was.

The folders come from the environment (python/CMakeLists.txt):
SPHERCOEF_SOURCE_DIR, the tree to install, and SPHERCOEF_INSTALL_TEST_DIR,
where the environment and the package's build (kept between runs) go;
SPHERCOEF_VERSION is the project's version."""

import os
import pathlib
import shutil
import subprocess
import sys
import textwrap

import pytest

SOURCE = os.environ.get("SPHERCOEF_SOURCE_DIR")
WORK = os.environ.get("SPHERCOEF_INSTALL_TEST_DIR")
pytestmark = pytest.mark.skipif(not SOURCE or not WORK,
                                reason="SPHERCOEF_SOURCE_DIR and SPHERCOEF_INSTALL_TEST_DIR "
                                       "are set by ctest")


def source_status():
    """What git sees in the source tree, ignored files included; None
    outside a git checkout."""
    if shutil.which("git") is None or not (pathlib.Path(SOURCE) / ".git").exists():
        return None
    return subprocess.run(["git", "-C", SOURCE, "status", "--porcelain", "--ignored"],
                          capture_output=True, text=True, check=True).stdout


@pytest.fixture(scope="module")
def installed():
    """(the environment's interpreter, the source tree's status before and
    after the installation)."""
    work = pathlib.Path(WORK)
    venv = work / "venv"
    shutil.rmtree(venv, ignore_errors=True)
    work.mkdir(parents=True, exist_ok=True)
    before = source_status()
    made = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                          capture_output=True, text=True)
    assert made.returncode == 0, "python3 -m venv (Debian package python3-venv): " + \
        made.stdout + made.stderr
    python = str(venv / "bin" / "python")
    environment = dict(os.environ, SPHERCOEF_BUILD_DIR=str(work / "build"), PIP_NO_INDEX="1",
                       PIP_NO_CACHE_DIR="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    pip = subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", SOURCE],
                         capture_output=True, text=True, cwd=work, env=environment)
    assert pip.returncode == 0, pip.stdout[-5000:] + pip.stderr[-5000:]
    return python, before, source_status()


def run_installed(python, code, folder):
    """Runs code with the environment's interpreter in folder (away from the
    source and build trees); its standard output."""
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    child = subprocess.run([python, "-c", textwrap.dedent(code)], capture_output=True,
                           text=True, cwd=folder, env=environment)
    assert child.returncode == 0, child.stdout + child.stderr
    return child.stdout


def test_the_source_tree_is_left_as_it_was(installed):
    _, before, after = installed
    if before is None:
        pytest.skip("the source tree is not a git checkout")
    assert after == before


def test_a_round_trip_at_bw_256_from_another_folder(installed, tmp_path):
    python = installed[0]
    out = run_installed(python, """
        import pathlib, sys
        import numpy as np
        import sphercoef
        assert pathlib.Path(sphercoef.__file__).is_relative_to(sys.prefix), sphercoef.__file__
        bw = 256
        rng = np.random.default_rng(3)
        coefs = rng.uniform(-1, 1, bw * bw) + 1j * rng.uniform(-1, 1, bw * bw)
        t = sphercoef.Transform(bw, threads=2)
        complex_error = np.max(np.abs(t.forward(t.inverse(coefs)) - coefs))
        real = sphercoef.from_triangular(sphercoef.to_triangular(coefs, real=False))
        samples = sphercoef.inverse(real, real=True)
        real_error = np.max(np.abs(sphercoef.forward(samples) - real))
        print(samples.dtype, complex_error < 1e-10, real_error < 1e-10)
    """, tmp_path)
    assert out.split() == ["float64", "True", "True"]


def test_help_and_signatures_show_the_parameters(installed, tmp_path):
    out = run_installed(installed[0], """
        import inspect
        import sphercoef
        help(sphercoef.forward)
        print(inspect.signature(sphercoef.Transform))
        print(inspect.signature(sphercoef.Transform.inverse))
    """, tmp_path)
    assert ("forward(samples: 'ArrayLike', *, real: 'bool | None' = None, "
            "cutoff: 'int | None' = None, threads: 'int' = 1)") in out
    for section in ["Parameters", "Returns", "Raises", "Examples"]:
        assert section in out
    assert "(bw: 'int', *, cutoff: 'int | None' = None, threads: 'int' = 1, " in out
    assert "(self, coefs: 'ArrayLike', *, real: 'bool | None' = False)" in out


def test_the_version_the_stub_and_the_typing_marker_are_installed(installed, tmp_path):
    out = run_installed(installed[0], """
        import pathlib
        import sphercoef
        package = pathlib.Path(sphercoef.__file__).parent
        print(sphercoef.__version__, (package / "py.typed").is_file(),
              (package / "_core.pyi").is_file())
    """, tmp_path)
    assert out.split() == [os.environ["SPHERCOEF_VERSION"], "True", "True"]


def test_the_installed_doctests_pass(installed, tmp_path):
    out = run_installed(installed[0], """
        import doctest
        import sphercoef
        from sphercoef import _conversions, _layout, _transforms
        results = [doctest.testmod(module) for module in
                   (sphercoef, _conversions, _layout, _transforms)]
        print("doctests:", sum(r.failed for r in results), sum(r.attempted for r in results))
    """, tmp_path)
    failed, attempted = map(int, out.split("doctests:")[-1].split())
    assert failed == 0 and attempted > 0, out
