#!/usr/bin/env bash
# Builds the Windows programs (the windows preset, cross-compiled with
# MinGW-w64) and runs the black-box cases, the five unit-test programs
# (unit_common, unit_ti81, unit_quarn, unit_lister, unit_zsim) and the
# editor checks with every program under Wine: CTest starts the programs through
# CMAKE_CROSSCOMPILING_EMULATOR (also to list the unit tests when they are
# built) and tests/run_case.py through QUARN_CASE_EMULATOR. One Wine prefix
# serves the run, made first, and one wineserver, started before anything
# else of Wine and kept for the whole run, so that a test costs a fraction
# of a second. Cases marked linux-only are skipped, with their reason;
# those marked windows-only run here alone. The unit tests about what
# Windows lacks (symbolic links, permission bits, /dev/full) skip
# themselves with their reason (tests/README.md lists them);
# tests/scripts/*.sh, bash scripts driving Linux tools, run on Linux only.
# A test that failed a try and passed on a retry is named at the end as
# FLAKY (a warning: the exit status is that of the last tries).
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
# The server first, persistent: wineboot then starts the prefix's services
# under it with their output going nowhere, and every test's program joins
# them. A server started after wineboot would find wineboot's own still
# there and exit at once; that one ends a few seconds after the last
# program, and the services that a test's program then starts again keep
# the test's output open until they end, so that the test stalls. A server
# already running for a given prefix is ended first, to start a persistent
# one.
wineserver --kill 2>/dev/null && wineserver --wait 2>/dev/null || true
wineserver --persistent
finish() {
  wineserver --kill 2>/dev/null || true
  wineserver --wait 2>/dev/null || true
  [ -z "$made" ] || rm -rf "$made"
}
trap finish EXIT
wineboot --init >/dev/null 2>&1
cmake --preset windows -DQUARN_TESTS=ON -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
cmake --build --preset windows
cd build-windows
# Wine itself now and then fails a program at start-up or exit (seen: an
# assertion in its loader at exit, or a run that prints nothing), about one
# test in a thousand: a test that fails is run again, up to three times, so
# that a fault of the tool-chain still fails every time. A test that failed
# a try but passed a later one is named as FLAKY after CTest's summary, with
# the output of its failed try above; it warns and does not fail the run,
# since Wine's own faults would otherwise fail about every other run.
log=$(mktemp)
trap 'rm -f "$log"; finish' EXIT
set +e
LC_ALL=C ctest --output-on-failure -j"$(nproc)" --repeat until-pass:3 | tee "$log"
status=${PIPESTATUS[0]}
set -e
# The tests that failed a try, and those that failed all of them.
tried=$(awk '/Test +#[0-9]+: .*\*\*\*/ && !/\*\*\*(Skipped|Not Run)/ {
  sub(/^.*Test +#[0-9]+: /, ""); print $1 }' "$log" | sort -u)
failed=$(awk '/^The following tests FAILED:/ { on = 1; next } on && /^[[:space:]]+[0-9]+ - / {
  print $3 }' "$log" | sort -u)
flaky=$(comm -23 <(printf '%s\n' "$tried" | sed '/^$/d') <(printf '%s\n' "$failed" | sed '/^$/d'))
if [ -n "$flaky" ]; then
  while read -r name; do
    echo "FLAKY: $name failed a try and passed on a retry (its failed output is above)"
  done <<<"$flaky"
  echo "test-windows: $(wc -l <<<"$flaky") tests passed only on a retry"
fi
exit "$status"
