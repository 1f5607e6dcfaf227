# Shared by the scripts: the packages the build needs and the build step.
BUILD_PACKAGES=(cmake make g++ pkg-config libfftw3-dev libgtest-dev
  pybind11-dev python3-dev python3-numpy python3-pytest)
# What the tests add (the command's runs under valgrind), and the fuzzer of CI.
TEST_PACKAGES=(valgrind libopenmpi-dev openmpi-bin)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=$(nproc 2>/dev/null || echo 2)

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir=$1
  shift
  cmake -S "$TOP" -B "$dir" "$@"
  cmake --build "$dir" -j "$JOBS"
}
