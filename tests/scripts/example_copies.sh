#!/bin/bash
# The black-box cases that assemble an example program (example-NAME, and
# dir-example-versions; zsim's example-NAME, which run one) keep their own copy of the source in in/, so that
# their expected files are the example's record; this check keeps every
# copy the same as the example.
# $1: bin directory (unused), $2: source directory.
src="$2"
status=0
copies=("$src"/tests/cases/quarn/example-*/in/*.asm "$src/tests/cases/quarn/dir-example-versions/in/versions.asm"
        "$src"/tests/cases/zsim/example-*/in/*.asm)
for copy in "${copies[@]}"; do
    example=$src/examples/$(basename "$copy")
    if [ ! -f "$example" ]; then
        echo "${copy#"$src"/} is a copy of no example"
        status=1
    elif ! cmp -s "$example" "$copy"; then
        echo "${copy#"$src"/} differs from ${example#"$src"/}: copy the example into the case again"
        status=1
    fi
done
exit $status
