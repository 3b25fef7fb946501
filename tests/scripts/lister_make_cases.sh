#!/bin/bash
# The lister's case folders are written by tests/cases/lister/make_cases.py:
# writing them again into a scratch directory must give exactly the folders
# that are committed, file for file and byte for byte, so that a case edited
# by hand or a generator changed without rerunning it is caught.
# Usage: lister_make_cases.sh BIN_DIR SOURCE_DIR
command -v python3 >/dev/null || exit 77
cases=$(cd "$2/tests/cases/lister" && pwd) || exit 1
. "$2/tests/scripts/lib/work.bash"

mkdir fresh
python3 "$cases/make_cases.py" fresh || { echo "FAIL: make_cases.py failed"; exit 1; }
[ -n "$(ls fresh)" ] || { echo "FAIL: make_cases.py wrote no case"; exit 1; }
diff -r --exclude=make_cases.py --exclude=__pycache__ fresh "$cases" >diff.txt
check "regenerated lister cases equal the committed ones" "" "$(cat diff.txt)"
exit $fail
