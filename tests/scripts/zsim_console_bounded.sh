#!/usr/bin/env bash
# zsim writes a CP/M program's console output as it comes, never keeping it
# in memory: a program that prints 64 KiB texts in a loop (BDOS function 9
# with no '$' in memory) runs to its T-state limit in a process whose
# address space is held to 256 MiB, while it prints far more than that.
# Arguments: the bin directory and the source directory. Exits 77 (skipped)
# for a build with the address sanitizer, which needs more address space
# than the limit leaves.
set -u
bin=$(cd "${1:?usage: zsim_console_bounded.sh BIN_DIR SOURCE_DIR}" && pwd)
if grep -q __asan_init "$bin/zsim"; then
    echo "SKIP: zsim is built with the address sanitizer"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cat > flood.asm <<'SOURCE'
        org 100h
        ld sp,0F000h
again:  ld de,text
        ld c,9
        call 5
        jr again
text:   db "no end"             ; no '$' anywhere: each call prints 64 KiB
SOURCE
"$bin/quarn" flood.asm -v any -r -o flood.com >/dev/null 2>&1 || { echo "FAIL: flood.asm did not assemble"; exit 1; }
# About 10,000 calls of 64 KiB: some 700 MB of console text.
out=$( (ulimit -v 262144; "$bin/zsim" flood.com -r 100h --cpm --limit 600000 | wc -c) 2>&1)
bytes=$(printf '%s\n' "$out" | tail -1)
if ! [[ $bytes =~ ^[0-9]+$ ]] || [ "$bytes" -lt 300000000 ]; then
    echo "FAIL: the console output was not written as it came:"
    printf '%s\n' "$out"
    exit 1
fi
if ! printf '%s\n' "$out" | grep -q "T-state limit of 600000 reached"; then
    echo "FAIL: the run did not end at its limit:"
    printf '%s\n' "$out" | tail -3
    exit 1
fi
echo "$bytes bytes of console output in 256 MiB"
