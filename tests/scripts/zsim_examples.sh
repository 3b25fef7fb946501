#!/usr/bin/env bash
# Runs the test file of every example (examples/tests/*_test.asm) with zsim,
# each command exactly as its header comment shows it, in the test file's
# directory (the check macros are zsim's own): each run must end with every
# test passed and status 0.
# Arguments: the bin directory and the source directory.
set -uo pipefail
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
failed=0
for test in "$src"/examples/tests/*_test.asm; do
  commands=$(sed -n 's/^;[[:space:]]*zsim \(.*\)$/\1/p' "$test")
  if [ -z "$commands" ]; then
    echo "FAIL: $(basename "$test") shows no zsim command"
    failed=1
  fi
  while IFS= read -r arguments; do
    [ -n "$arguments" ] || continue
    # shellcheck disable=SC2086
    out=$(cd "$(dirname "$test")" && "$bin/zsim" $arguments 2>&1)
    status=$?
    last=$(printf '%s\n' "$out" | tail -1)
    if [ $status -ne 0 ] || ! [[ $last =~ ^[1-9][0-9]*\ passed,\ 0\ failed$ ]]; then
      echo "FAIL: zsim $arguments (exit status $status):"
      printf '%s\n' "$out"
      failed=1
    fi
  done <<< "$commands"
done
exit $failed
