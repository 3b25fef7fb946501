#!/bin/bash
# An output that is the regular file behind standard input is an input of
# the run too: lister (reading "-") and packager refuse it and leave the
# file as it was; when lister does not read standard input, the same file
# is its output like any other. The case folders cannot redirect standard
# input from a file of their own, so these runs are made here.
# Usage: output_over_stdin.sh BIN_DIR SOURCE_DIR
bin=$(cd "$1" && pwd) || exit 1
. "$2/tests/scripts/lib/work.bash"

printf '\267\131\354' >ab.tok  # Disp A, end of line
cp ab.tok tok.orig
"$bin/packager" ab.tok -n AB -o ab.prg || exit 1
cp ab.prg ab.orig

"$bin/lister" -f w - -o ab.prg <ab.prg 2>err; status=$?
check "lister - -o FILE <FILE: status" 1 "$status"
check "lister - -o FILE <FILE: stderr" "ab.prg: is an input of this run; not overwritten" "$(cat err)"
cmp -s ab.prg ab.orig || { echo "FAIL: lister - -o FILE <FILE: input changed"; fail=1; }

ln -s ab.prg link.prg
"$bin/lister" ab.orig - -o link.prg <ab.prg 2>err; status=$?
check "lister FILE - -o LINK <INPUT: status" 1 "$status"
check "lister FILE - -o LINK <INPUT: stderr" "link.prg: is an input of this run; not overwritten" "$(cat err)"
cmp -s ab.prg ab.orig || { echo "FAIL: lister FILE - -o LINK <INPUT: input changed"; fail=1; }

# Standard input that is not read is no input of the run.
"$bin/lister" -f w ab.orig -o ab.prg <ab.prg 2>err; status=$?
check "lister FILE -o OTHER <OTHER: status" 0 "$status"
check "lister FILE -o OTHER <OTHER: stderr" "" "$(cat err)"
printf 'Program: AB      \r\n\r\n:Disp A\r\n:\r\n\r\n' >expected
cmp -s ab.prg expected || { echo "FAIL: lister FILE -o OTHER <OTHER: listing differs"; fail=1; }

"$bin/packager" -o ab.tok <ab.tok 2>err; status=$?
check "packager -o FILE <FILE: status" 1 "$status"
check "packager -o FILE <FILE: stderr" "ab.tok: is an input of this run; not overwritten" "$(cat err)"
cmp -s ab.tok tok.orig || { echo "FAIL: packager -o FILE <FILE: input changed"; fail=1; }

exit $fail
