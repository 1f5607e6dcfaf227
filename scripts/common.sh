# Shared by the scripts: the Debian packages each one needs (one a line),
# where it builds, and the build step.

# What the library, the command and make_samples need (run-example.sh).
BUILD_PACKAGES=(
  cmake
  g++
  libfftw3-dev
  make
  pkg-config
)
# What the whole build and its tests add (test.sh): GoogleTest, the Python
# module and its tests, the command's runs under valgrind, libsharp for the
# checks against that peer.
TEST_PACKAGES=(
  gfortran
  libgtest-dev
  libopenmpi-dev
  libsharp-dev
  openmpi-bin
  pybind11-dev
  python3-dev
  python3-numpy
  python3-matplotlib
  python3-mpi4py
  python3-pip
  python3-pytest
  python3-setuptools
  python3-venv
  python3-wheel
  valgrind
)
# The fuzzer of CI.
FUZZ_PACKAGES=(
  clang
  libclang-rt-14-dev
)
TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# use_build_dir DEFAULT: sets BUILD_DIR to the caller's BUILD_DIR or, when
# that is unset or empty, to DEFAULT in the checkout, and makes sure the
# folder can be written; otherwise says what to run instead and ends the
# script with status 1.
use_build_dir() {
  local chosen=${BUILD_DIR:-}
  BUILD_DIR=${chosen:-$TOP/$1}
  local probe
  if mkdir -p "$BUILD_DIR" 2>/dev/null &&
    probe=$(mktemp -p "$BUILD_DIR" .sphercoef-write-test.XXXXXX 2>/dev/null); then
    rm -f "$probe"
    BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
    return 0
  fi
  local rerun
  rerun="BUILD_DIR=${TMPDIR:-/tmp}/sphercoef-$1 bash $(printf '%q' "$0")"
  if [ -n "$chosen" ]; then
    echo "Cannot write to BUILD_DIR=$BUILD_DIR: set BUILD_DIR to a folder you can write." >&2
  elif [ -w "$TOP" ]; then
    echo "Cannot write to $BUILD_DIR: run $rerun" >&2
  else
    echo "This checkout is read-only: run $rerun" >&2
  fi
  exit 1
}

# configure_and_build DIR [cmake options...] [-- targets...]
configure_and_build() {
  local dir=$1
  shift
  local options=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  cmake -S "$TOP" -B "$dir" "${options[@]}"
  if [ $# -gt 0 ]; then
    cmake --build "$dir" -j "$JOBS" --target "$@"
  else
    cmake --build "$dir" -j "$JOBS"
  fi
}
