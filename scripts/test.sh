#!/usr/bin/env bash
# Builds everything and runs the whole test suite (unit tests, black-box
# cases and cross-checks) with CTest. Usage: scripts/test.sh [build-dir [cmake args...]]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
bash scripts/build.sh "$@"
cd "$dir"
LC_ALL=C ctest --output-on-failure -j"$(nproc)"
