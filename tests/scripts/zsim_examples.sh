#!/usr/bin/env bash
# Runs the test file of every example (examples/tests/*_test.asm) with zsim
# and the check macros of the source tree: each must end with every test
# passed and exit status 0.
# Arguments: the bin directory and the source directory.
set -uo pipefail
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
failed=0
for test in "$src"/examples/tests/*_test.asm; do
  out=$(cd "$(dirname "$test")" && "$bin/zsim" "$(basename "$test")" -v any -I "$src/zsim" --test 2>&1)
  status=$?
  last=$(printf '%s\n' "$out" | tail -1)
  if [ $status -ne 0 ] || ! [[ $last =~ ^[1-9][0-9]*\ passed,\ 0\ failed$ ]]; then
    echo "FAIL: $(basename "$test") (exit status $status):"
    printf '%s\n' "$out"
    failed=1
  fi
done
exit $failed
