#!/usr/bin/env bash
# Installs what the whole build and its tests need, builds everything with
# warnings as errors in BUILD_DIR (default: build/ in the checkout), and
# runs the whole test suite.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

use_build_dir build
bash "$TOP/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DSPHERCOEF_WERROR=ON
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
