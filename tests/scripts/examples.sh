#!/usr/bin/env bash
# Assembles every program in examples/ the way its header comment says, and
# checks what comes out: the files written, the bytes of the minimal
# program (worked out by hand, and compared with pasmo where it is
# installed), the exported symbols, and that lister lists every program
# file cleanly.
set -euo pipefail
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$src"/examples/*.asm .
fail() { echo "FAIL: $*"; exit 1; }

run() {   # run quietly, fail with its messages when it does not succeed
  local out
  if ! out=$("$@" 2>&1); then echo "$out"; fail "$* exited non-zero"; fi
  case "$out" in *": error: "*|*": warning: "*|*WARNING:*|*ERROR:*|*"Error: "*) echo "$out"; fail "$* printed a diagnostic";; esac
}

run "$bin/quarn" minimal.asm -n MINIMAL
run "$bin/quarn" tables.asm -v any -n TABLES
run "$bin/quarn" mathlib.asm -v any -n MATHLIB
run "$bin/quarn" usemath.asm -v any -n USEMATH
run "$bin/quarn" versions.asm

expected="mathlib.81 mathlib.asm mathlib.exp mathlib.lst mathlib.prg
minimal-1.1K.lst minimal-1.6K.lst minimal-1.8K.lst minimal-2.0V.lst minimal.81 minimal.asm minimal.prg
tables.81 tables.asm tables.lst tables.prg
usemath.81 usemath.asm usemath.lst usemath.prg
versions-1.1K.lst versions-1.1K.prg versions-1.6K.lst versions-1.6K.prg
versions-1.8K.lst versions-1.8K.prg versions-2.0V.lst versions-2.0V.prg versions.81 versions.asm"
[ "$(ls | tr '\n' ' ')" = "$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ')" ] || fail "files written: $(ls | tr '\n' ' ')"

# minimal.asm, by hand: ld a,(E327h); ld b,8; ld c,0; rla; jr nc,+1; inc c;
# djnz -6; ld a,c; ld (E328h),a; ret; then the data byte A5h.
printf '\x3a\x27\xe3\x06\x08\x0e\x00\x17\x30\x01\x0c\x10\xfa\x79\x32\x28\xe3\xc9\xa5' > minimal.expected
run "$bin/quarn" minimal.asm -r -v 1.1K -o minimal.bin
cmp minimal-1.1K.bin minimal.expected || fail "minimal.asm bytes"
if command -v pasmo >/dev/null 2>&1; then
  # pasmo also writes the reserved byte at the end, which is no part of the image.
  pasmo --bin minimal.asm minimal.pasmo >/dev/null
  head -c 19 minimal.pasmo | cmp - minimal.expected || fail "pasmo disagrees on minimal.asm"
fi

printf 'mul8                     .equ 0EC44h\nmul8_size                .equ 0Ch\n' > mathlib.expected
cmp mathlib.exp mathlib.expected || fail "mathlib.exp"
grep -q '^0000EC44  mul8$' usemath.lst || fail "usemath.lst does not show mul8 from the export file"

for prg in *.prg; do
  out=$("$bin/lister" -f2 "$prg" 2>&1) || fail "lister $prg: $out"
  case "$out" in *warning*|*INVALID*|*error*) echo "$out"; fail "lister $prg";; esac
done
echo "examples ok"
