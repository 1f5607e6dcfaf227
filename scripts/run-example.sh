#!/usr/bin/env bash
# Installs what the build needs, builds sphercoef, runs it on the shipped
# example (bw = 8) and shows its messages and the first coefficients.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$TOP/scripts/deps.sh" "${BUILD_PACKAGES[@]}"
cmake -S "$TOP" -B "$TOP/build-example" -DCMAKE_BUILD_TYPE=Release -DSPHERCOEF_BUILD_TESTS=OFF
cmake --build "$TOP/build-example" -j "$JOBS" --target sphercoef_command make_samples

mkdir -p "$TOP/out"
samples="$TOP/examples/samples_bw8.txt"
coefficients="$TOP/out/coefficients_bw8.txt"
echo
echo "\$ sphercoef examples/samples_bw8.txt out/coefficients_bw8.txt 8"
"$TOP/build-example/src/sphercoef" "$samples" "$coefficients" 8
echo
echo "First coefficients, degree order: (l, m) = (0, 0), (1, 0), (1, 1), real part then imaginary part:"
head -n 6 "$coefficients"
echo "... $(wc -l < "$coefficients") lines in out/coefficients_bw8.txt"
echo
echo "More input: build-example/examples/make_samples BW random SEED > samples.txt"
