#!/usr/bin/env bash
# The summary line's typing counts agree with lister: for every example
# program (and each version set of the one that depends on the ROM), the
# keystrokes quarn counts are the key groups of lister's html keystroke
# column for the program file quarn wrote, and the characters are its
# tokens other than line ends.
set -euo pipefail
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$src"/examples/*.asm .
fail() { echo "FAIL: $*"; exit 1; }
checked=0
for source in *.asm; do
  base=${source%.asm}
  "$bin/quarn" "$source" -I . 2>summary.txt >/dev/null || true
  while IFS= read -r line; do
    case "$line" in *"; typing: "*) ;; *) continue ;; esac
    names=$(printf '%s\n' "$line" | sed -E 's/^ \* Versions? ([^:]*): .*/\1/')
    suffix=$( [ "$names" = ANY ] && echo "" || echo "-$(printf '%s' "$names" | sed 's/, /+/g')" )
    prg=$base$suffix.prg
    [ -f "$prg" ] || fail "$source: no $prg for the line: $line"
    keys=$(printf '%s\n' "$line" | sed -E 's/.*, ([0-9]+) keystrokes?$/\1/')
    characters=$(printf '%s\n' "$line" | sed -E 's/.*typing: ([0-9]+) characters?, .*/\1/')
    listed=$("$bin/lister" -f h "$prg" | sed -n 's/^<td class="prgm-keystrokes">//p' |
      grep -o '<span ' | wc -l)
    [ "$keys" = "$listed" ] || fail "$prg: summary says $keys keystrokes, lister lists $listed"
    # The body of the record: after the 10-byte signature, 2 length bytes and
    # 8 name codes, up to the 2 checksum bytes.
    tokens=$(od -An -v -tx1 -j 20 "$prg" | tr -s ' \n' '\n\n' | grep -v '^$' | head -n -2 |
      grep -vc '^ec$')
    [ "$characters" = "$tokens" ] || fail "$prg: summary says $characters characters, the file has $tokens"
    checked=$((checked + 1))
  done < summary.txt
done
[ "$checked" -ge 6 ] || fail "only $checked summary lines were checked"
echo "summary counts agree with lister for $checked program files"
