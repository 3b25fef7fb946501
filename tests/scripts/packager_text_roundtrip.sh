#!/usr/bin/env bash
# Round trip of packager's text input. Every program file of the tests and
# of the examples (as quarn writes them) that holds one program, with the
# usual signature and nothing after it, and that lister reads cleanly (no
# code without entry, a right checksum), is listed in the exact layout and
# packed again from that text, with -n giving the program's name and
# without it (the name from the text): both must give the file back byte
# for byte. The same files listed in the ascii81p layout, which spells some
# programs alike, must come back byte for byte or be refused, never packed
# into another program.
#
# Then a program that holds every token next to every other token that can
# follow it (the line end included: one walk through all 214 x 214 pairs),
# and programs whose names hold every byte, must come back from the exact
# layout; from the ascii81p layout the all-pairs program
# is refused with its two readings.
set -uo pipefail
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
cd "$work"
mkdir examples
cp "$src"/examples/*.asm examples/
(cd examples && for f in minimal tables mathlib usemath versions; do
   "$bin/quarn" "$f.asm" -v any >/dev/null 2>&1
   "$bin/quarn" "$f.asm" >/dev/null 2>&1
 done)

# round_trip PRG LABEL: the exact layout must give PRG back, with and
# without -n (the name's words as -n writes them: each name code's ascii81p
# text or escape between backslashes).
round_trip() {
  local prg=$1 label=$2 name
  "$bin/lister" -f x "$prg" >text.txt 2>err.txt || { echo "FAIL: lister -f x $label"; cat err.txt; fail=1; return; }
  name=$(od -An -v -tx1 -j 12 -N 8 "$prg" | tr -s ' ' '\n' | sed '/^$/d' | sed 's/.*/\\x&\\/' | tr -d '\n')
  for with_name in yes no; do
    if [ $with_name = yes ]; then
      "$bin/packager" -t -n "$name" <text.txt >again.prg 2>err.txt
    else
      "$bin/packager" -t <text.txt >again.prg 2>err.txt
    fi
    if ! cmp -s "$prg" again.prg; then
      echo "FAIL: $label (exact layout, name given: $with_name) does not come back byte for byte:"
      cat err.txt
      cmp "$prg" again.prg
      fail=1
    fi
  done
}

# ascii81p PRG LABEL EXPECT: the ascii81p layout gives PRG back or is
# refused (a line end in a name breaks its frame); EXPECT "refused" demands
# the refusal, with the two readings named.
ascii81p() {
  local prg=$1 label=$2 expect=$3 status
  "$bin/lister" -f a "$prg" >text.txt 2>err.txt
  "$bin/packager" -t <text.txt >again.prg 2>err.txt
  status=$?
  if [ $status = 0 ]; then
    if ! cmp -s "$prg" again.prg; then
      echo "FAIL: $label (ascii81p layout) was packed into another program"; fail=1
    elif [ "$expect" = refused ]; then
      echo "FAIL: $label (ascii81p layout) was not refused"; fail=1
    fi
  elif [ "$expect" = refused ] && ! grep -q '" reads as ' err.txt; then
    echo "FAIL: $label (ascii81p layout) was refused without its two readings:"; cat err.txt; fail=1
  fi
}

checked=0
while IFS= read -r -d '' prg; do
  # packager writes the usual signature only.
  [ "$(head -c 10 "$prg" | od -An -tx1 | tr -d ' \n')" = 2a2a544938312a2a006e ] || continue
  # One record and nothing after it: its header, its tokens, its checksum.
  length=$(od -An -v -tu1 -j 10 -N 2 "$prg" | awk '{ print $1 + 256 * $2 }')
  [ "$(wc -c <"$prg")" = $((22 + length)) ] || continue
  "$bin/lister" -f a "$prg" >/dev/null 2>err.txt || continue
  [ -s err.txt ] && continue
  round_trip "$prg" "${prg#"$src"/}"
  ascii81p "$prg" "${prg#"$src"/}" either
  checked=$((checked + 1))
done < <(find "$src/tests/cases" "$work/examples" -name '*.prg' -type f -print0 | sort -z)
echo "$checked program files were checked"
[ "$checked" -ge 20 ] || { echo "FAIL: only $checked program files were checked"; fail=1; }

# Every pair of tokens: an Euler circuit through the 214 x 214 ordered
# pairs of the valid codes (one walk that takes every pair once).
python3 - <<'PY'
import sys
valid = [0x07] + list(range(0x10, 0xA2)) + list(range(0xA3, 0xE5)) + [0xEC]
# Hierholzer's walk over the complete graph with loops.
left = {c: list(reversed(valid)) for c in valid}
stack, walk = [valid[0]], []
while stack:
    c = stack[-1]
    if left[c]:
        stack.append(left[c].pop())
    else:
        walk.append(stack.pop())
walk.reverse()
assert len(walk) == len(valid) ** 2 + 1
pairs = {(a, b) for a, b in zip(walk, walk[1:])}
assert len(pairs) == len(valid) ** 2
open("pairs.tok", "wb").write(bytes(walk))
# Names holding every byte: 32 names of eight bytes in a row and 32 of
# bytes far apart, each record written as it is stored, with a right
# checksum, around a short program.
body = bytes([0xB7, 0x59])
for i in range(64):
    name = bytes((8 * i + k) % 256 if i < 32 else (37 * i + 101 * k) % 256 for k in range(8))
    total = (sum(name) + sum(body)) & 0xFFFF
    open(f"named-{i}.prg", "wb").write(b"**TI81**\x00\x6e" + len(body).to_bytes(2, "little")
                                       + name + body + total.to_bytes(2, "little"))
PY
"$bin/packager" pairs.tok -n PAIRS -o pairs.prg || { echo "FAIL: packager pairs.tok"; fail=1; }
round_trip pairs.prg "the program of every pair of tokens"
ascii81p pairs.prg "the program of every pair of tokens" refused
breaks=$("$bin/lister" -f x pairs.prg | grep -a -o '\\\\' | wc -l)
echo "the program of every pair of tokens ($(wc -c <pairs.tok) tokens, $breaks breaks) was checked"

for named in named-*.prg; do
  round_trip "$named" "the name $(od -An -tx1 -j 12 -N 8 "$named")"
done
echo "64 names holding every byte were checked"
exit $fail
