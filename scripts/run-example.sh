#!/usr/bin/env bash
# Installs what the command needs, builds it (no tests, no Python module) in
# BUILD_DIR (default: build-example/ in the checkout), runs it on the
# shipped example (bw = 8), writing the coefficients into BUILD_DIR, and
# shows its messages and the first coefficients.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

use_build_dir build-example
bash "$TOP/scripts/deps.sh" "${BUILD_PACKAGES[@]}"
configure_and_build "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release \
  -DSPHERCOEF_BUILD_TESTS=OFF -DSPHERCOEF_BUILD_PYTHON=OFF -- sphercoef_command make_samples

# Paths as the user would type them from the checkout's top.
shown() { echo "${1#"$TOP/"}"; }
samples="$TOP/examples/samples_bw8.txt"
coefficients="$BUILD_DIR/coefficients_bw8.txt"
echo
echo "\$ sphercoef $(shown "$samples") $(shown "$coefficients") 8"
"$BUILD_DIR/src/sphercoef" "$samples" "$coefficients" 8
echo
echo "First coefficients, degree order: (l, m) = (0, 0), (1, 0), (1, 1), real part then imaginary part:"
head -n 6 "$coefficients"
echo "... $(wc -l < "$coefficients") lines in $(shown "$coefficients")"
echo
echo "More input: $(shown "$BUILD_DIR")/examples/make_samples BW random SEED > samples.txt"
