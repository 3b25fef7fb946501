#!/bin/bash
# The black-box case that assembles an example program keeps its own copy of
# the source in in/; this check keeps that copy the same as the example.
# $1: bin directory (unused), $2: source directory.
src="$2"
status=0
for pair in "examples/versions.asm tests/cases/quarn/dir-example-versions/in/versions.asm"; do
    set -- $pair
    if ! cmp -s "$src/$1" "$src/$2"; then
        echo "$2 differs from $1: copy the example into the case again"
        status=1
    fi
done
exit $status
