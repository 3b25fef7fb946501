#!/usr/bin/env bash
# Builds the Windows programs (the windows preset, cross-compiled with
# MinGW-w64) and runs the black-box cases, the four unit-test programs
# (unit_common, unit_quarn, unit_lister, unit_zsim) and the editor checks
# with every program under Wine: CTest starts the programs through
# CMAKE_CROSSCOMPILING_EMULATOR (also to list the unit tests when they are
# built) and tests/run_case.py through QUARN_CASE_EMULATOR. One Wine prefix
# serves the run, made first, and one wineserver is kept alive across the
# tests, so that a test costs a fraction of a second. Cases marked
# linux-only are skipped, with their reason; those marked windows-only run
# here alone. The unit tests about what Windows lacks (symbolic links,
# permission bits, /dev/full) skip themselves with their reason
# (tests/README.md lists them); tests/scripts/*.sh, bash scripts driving
# Linux tools, run on Linux only.
# Needs: g++-mingw-w64-x86-64, wine, wine64, googletest (Debian). Usage: scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in x86_64-w64-mingw32-g++ wine wineserver wineboot; do
  command -v "$tool" >/dev/null || { echo "test-windows: $tool is missing" >&2; exit 1; }
done
# A prefix of its own unless WINEPREFIX names one; removed at the end.
made=""
if [ -z "${WINEPREFIX:-}" ]; then
  made=$(mktemp -d /tmp/quarn-wine-XXXXXX)
  export WINEPREFIX=$made
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1
wineserver --persistent &
server=$!
finish() {
  wineserver --kill 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  [ -z "$made" ] || rm -rf "$made"
}
trap finish EXIT
cmake --preset windows -DQUARN_TESTS=ON -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
cmake --build --preset windows
cd build-windows
# Wine itself now and then fails a program at start-up or exit (seen: an
# assertion in its loader at exit, or a run that prints nothing), about one
# test in a thousand: a test that fails is run again, up to three times, so
# that a fault of the tool-chain still fails every time.
LC_ALL=C ctest --output-on-failure -j"$(nproc)" --repeat until-pass:3
