#!/usr/bin/env bash
# Cross-check: the generated benchmark programs (every workload: a mixed
# source, a macro-heavy one and one of labels) assemble to the same bytes
# with quarn, for each of the four default ROM versions, as with every
# other Z80 assembler installed here (pasmo, z80asm, GNU as, sdasz80). This
# is the record of the benchmark sources' images: their bytes cannot change
# without differing from the other assemblers'.
# Arguments: the bin directory and the source directory. Exits 77 (skipped)
# when no other assembler is installed or quarn cannot assemble yet; under
# CI that is a failure.
set -u
. "$(dirname "$0")/lib/skip.bash"
bin=$(cd "$1" 2>/dev/null && pwd) || skip "no bin directory $1"
src=$(cd "$2" && pwd) || exit 1
quarn=$bin/quarn

command -v python3 >/dev/null || skip "python3 missing"
[ -x "$quarn" ] || skip "quarn not built"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

# quarn must at least assemble one instruction
printf '\tnop\n' > probe.asm
if ! "$quarn" probe.asm -r -v 1.1K -o probe.bin >/dev/null 2>&1 ||
   [ "$(od -An -tx1 probe-1.1K.bin 2>/dev/null | tr -d ' \n')" != 00 ]; then
  skip "quarn cannot assemble yet"
fi

peers=()
command -v pasmo >/dev/null && peers+=(pasmo)
command -v z80asm >/dev/null && peers+=(z80asm)
command -v z80-unknown-coff-as >/dev/null && command -v z80-unknown-coff-objcopy >/dev/null && peers+=(gas)
command -v sdasz80 >/dev/null && command -v sdldz80 >/dev/null && command -v makebin >/dev/null && peers+=(sdas)
if [ ${#peers[@]} -eq 0 ]; then
  skip "no other Z80 assembler installed"
fi

fail=0
check() {   # check NAME FILE REFERENCE
  if [ ! -s "$2" ]; then
    echo "FAIL $1: no output"; fail=1
  elif cmp -s "$2" "$3"; then
    echo "ok   $1 ($(stat -c %s "$2") bytes)"
  else
    echo "FAIL $1: differs from quarn"; cmp "$2" "$3" | head -n 3; fail=1
  fi
}

for wl in mixed macro labels; do
  b=$wl
  python3 "$src/bench/gen.py" asm --lines 3000 --workload "$wl" --dialect all -o "$b" || exit 1
  # The four default versions give one image, written once (version ANY).
  if ! "$quarn" "$b.quarn.asm" -r -o "$b.q.bin" >"$b.q.log" 2>&1; then
    echo "FAIL quarn on the $wl source:"; head -n 10 "$b.q.log"; fail=1; continue
  fi
  "$quarn" "$b.quarn-concat.asm" -r -o "$b.qc.bin" >/dev/null 2>&1
  for image in "$b".q-*.bin "$b".qc-*.bin; do
    [ -e "$image" ] && { echo "FAIL $wl: the versions' images differ ($image)"; fail=1; }
  done
  ref=$b.q.bin
  cref=$b.qc.bin
  check "$wl: quarn, org and rorg chunks" "$cref" "$ref"
  for p in "${peers[@]}"; do
    case "$p" in
      pasmo) pasmo "$b.pasmo.asm" "$b.pasmo.bin" >/dev/null 2>&1
             check "$wl: pasmo" "$b.pasmo.bin" "$ref" ;;
      z80asm) z80asm -o "$b.z80asm.bin" "$b.z80asm.asm" >/dev/null 2>&1
              check "$wl: z80asm" "$b.z80asm.bin" "$cref" ;;
      gas) z80-unknown-coff-as -o "$b.gas.o" "$b.gas.s" >/dev/null 2>&1 &&
             z80-unknown-coff-objcopy -O binary "$b.gas.o" "$b.gas.bin"
           check "$wl: GNU as" "$b.gas.bin" "$cref" ;;
      sdas) sdasz80 -o "$b.sdas.rel" "$b.sdas.s" >/dev/null 2>&1 &&
              sdldz80 -n -i "$b.sdas.ihx" "$b.sdas.rel" </dev/null >/dev/null 2>&1 &&
              makebin -p -s 65536 "$b.sdas.ihx" "$b.sdas.bin"
            check "$wl: sdasz80" "$b.sdas.bin" "$ref" ;;
    esac
  done
done
exit $fail
