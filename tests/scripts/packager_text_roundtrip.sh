#!/usr/bin/env bash
# Round trip of packager's text input: every program file of the tests and
# of the examples (as quarn writes them) that holds one program, with the
# usual signature and nothing after it, and that lister reads cleanly (no
# code without entry, a right checksum), is listed in the ascii81p layout and packed again from that text,
# with -n giving the program's name and without it (the name from the
# text): both must give the file back byte for byte.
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
checked=0
while IFS= read -r -d '' prg; do
  # packager writes the usual signature only.
  [ "$(head -c 10 "$prg" | od -An -tx1 | tr -d ' \n')" = 2a2a544938312a2a006e ] || continue
  # One record and nothing after it: its header, its tokens, its checksum.
  length=$(od -An -v -tu1 -j 10 -N 2 "$prg" | awk '{ print $1 + 256 * $2 }')
  [ "$(wc -c <"$prg")" = $((22 + length)) ] || continue
  "$bin/lister" -f a "$prg" >text.txt 2>err.txt || continue
  [ -s err.txt ] && continue
  [ "$(grep -c '^\\START81\\' text.txt)" = 1 ] || continue
  name=$(sed -n 's/^\\NAME=//p' text.txt | tr -d '\r' | sed 's/ *$//; s/\\Theta\\/@/g')
  for with_name in yes no; do
    if [ $with_name = yes ]; then
      "$bin/packager" -t -n "$name" <text.txt >again.prg 2>err.txt
    else
      "$bin/packager" -t <text.txt >again.prg 2>err.txt
    fi
    if ! cmp -s "$prg" again.prg; then
      echo "FAIL: ${prg#"$src"/} (name given: $with_name) does not come back byte for byte:"
      cat err.txt
      cmp "$prg" again.prg
      fail=1
    fi
  done
  checked=$((checked + 1))
done < <(find "$src/tests/cases" "$work/examples" -name '*.prg' -type f -print0 | sort -z)
echo "$checked program files came back byte for byte"
[ "$checked" -ge 20 ] || { echo "FAIL: only $checked program files were checked"; fail=1; }
exit $fail
