"""The build of the Python package sphercoef (pyproject.toml): its modules
from python/sphercoef, its compiled part sphercoef._core built by the
project's CMake build for the interpreter that runs pip.

Nothing is written into the source tree: setuptools and CMake work in
$SPHERCOEF_BUILD_DIR when it is set (kept, so that a later build only
rebuilds what changed), else in a temporary folder removed at the end.
CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default: one per core).
"""

import atexit
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

TOP = Path(__file__).resolve().parent


def project_version():
    """The version of project(sphercoef VERSION ...) in CMakeLists.txt."""
    text = (TOP / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*sphercoef\s+VERSION\s+([0-9][0-9.]*)", text)
    if not found:
        sys.exit("sphercoef: no project(sphercoef VERSION ...) in CMakeLists.txt")
    return found.group(1)


def require(condition, message):
    """Stops the build with the message unless condition holds."""
    if not condition:
        sys.exit(f"sphercoef: {message}")


def numpy_found():
    try:
        import numpy  # noqa: F401
    except ImportError:
        return False
    return True


def work_directory():
    """Where setuptools and CMake build: $SPHERCOEF_BUILD_DIR, else a
    temporary folder."""
    given = os.environ.get("SPHERCOEF_BUILD_DIR")
    if given:
        return Path(given).resolve()
    made = Path(tempfile.mkdtemp(prefix="sphercoef-build-"))
    atexit.register(shutil.rmtree, made, ignore_errors=True)
    return made


class CMakeBuild(build_ext):
    """Builds sphercoef._core with CMake (the target sphercoef_python and
    the library it links) and puts it where setuptools packs it."""

    def build_extension(self, ext):
        build = WORK / "cmake"
        parallel = [] if "CMAKE_BUILD_PARALLEL_LEVEL" in os.environ else [
            "--parallel", str(os.cpu_count() or 1)]
        subprocess.run(["cmake", "-S", str(TOP), "-B", str(build),
                        "-DCMAKE_BUILD_TYPE=Release", "-DSPHERCOEF_BUILD_TESTS=OFF",
                        "-DSPHERCOEF_BUILD_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"],
                       check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "sphercoef_python",
                        *parallel], check=True)
        built = build / "python" / "sphercoef" / ("_core" + sysconfig.get_config_var("EXT_SUFFIX"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(built, target)


require(numpy_found(), f"NumPy is not importable by {sys.executable}: install it (Debian "
        "package python3-numpy) and run pip in a virtual environment made with "
        "/usr/bin/python3 -m venv --system-site-packages")
require(shutil.which("cmake"), "the build needs cmake, a C++ compiler, FFTW and pybind11 "
        "(Debian packages cmake g++ libfftw3-dev pybind11-dev python3-dev)")
WORK = work_directory()
setup(
    version=project_version(),
    ext_modules=[Extension("sphercoef._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(WORK / "setuptools")},
             "egg_info": {"egg_base": str(WORK)}},
)
