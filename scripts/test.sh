#!/usr/bin/env bash
# Builds everything and runs the whole test suite (unit tests, black-box
# cases and cross-checks) with CTest. Usage: scripts/test.sh [build-dir [cmake args...]]
# The test suite is built even where the directory was configured without it.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
bash scripts/build.sh "$dir" -DQUARN_TESTS=ON "$@"
cd "$dir"
LC_ALL=C ctest --output-on-failure -j"$(nproc)"
