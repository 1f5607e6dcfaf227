#!/usr/bin/env bash
# Installs what the build needs, builds everything with warnings as errors,
# and runs the whole test suite.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$TOP/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build "$TOP/build" -DCMAKE_BUILD_TYPE=Release -DSPHERCOEF_WERROR=ON
ctest --test-dir "$TOP/build" --output-on-failure -j "$JOBS"
