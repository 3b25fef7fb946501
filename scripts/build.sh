#!/usr/bin/env bash
# Configures and builds into build/ (or the directory given as $1, with any
# further arguments passed to CMake). With -DQUARN_TESTS=OFF among the
# arguments, or in a directory already configured so, only the programs are
# built and GoogleTest is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
# Whether the test suite is wanted: the last -DQUARN_TESTS given, else the
# directory's cached value, else CMake's default (on).
off='^(OFF|0|FALSE|NO|N)$'
tests=ON
cached=$(sed -n 's/^QUARN_TESTS:[A-Z]*=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
[[ ${cached^^} =~ $off ]] && tests=OFF
for arg in "$@"; do
  if [[ $arg =~ ^-DQUARN_TESTS(:BOOL)?=(.*)$ ]]; then
    tests=ON
    [[ ${BASH_REMATCH[2]^^} =~ $off ]] && tests=OFF
  fi
done
if [ "$tests" = OFF ]; then
  bash scripts/setup.sh tools
else
  bash scripts/setup.sh
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
