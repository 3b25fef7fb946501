#!/bin/bash
# Sources that cannot be read twice assemble like the same text in a regular
# file, for every version: a pipe behind /dev/stdin, a process substitution,
# and a main source and an include that are FIFOs fed once by a writer. Each
# run writes the same images and listings as the regular-file run (the
# include is bracketed: a quoted one would be looked for beside /dev/stdin).
# Usage: stream_sources.sh BIN_DIR SOURCE_DIR
bin="$1"
. "$2/tests/scripts/lib/work.bash"

printf '%s\n' '	org 0E34Fh' 'start:	jp later' '	include <part.inc>' \
    'later:	db TI81_VER_MAJOR, TI81_VER_MINOR' '	ret' >v.asm
printf '%s\n' 'table:	dw start, later' >part.inc

# same NAME: the images and listings of run NAME are those of the file run.
same() {
    for version in 1.1K 1.6K 1.8K 2.0V; do
        check "$1: image of $version" "$(cksum <file-$version.bin)" "$(cksum <"$1-$version.bin" 2>&1)"
        check "$1: listing of $version" "$(tail -n +3 file-$version.lst)" "$(tail -n +3 "$1-$version.lst" 2>&1)"
    done
}

"$bin/quarn" v.asm -r -o file.bin -l file.lst 2>/dev/null
check "regular file: exit status" 0 "$?"

cat v.asm | "$bin/quarn" /dev/stdin -r -o pipe.bin -l pipe.lst 2>/dev/null
check "pipe: exit status" 0 "$?"
same pipe

"$bin/quarn" <(cat v.asm) -r -o subst.bin -l subst.lst 2>/dev/null
check "process substitution: exit status" 0 "$?"
same subst

mkdir fifo
cp part.inc fifo/part.text
mkfifo fifo/v.asm fifo/part.inc
timeout 60 sh -c 'cat v.asm >fifo/v.asm' &
timeout 60 sh -c 'cat fifo/part.text >fifo/part.inc' &
timeout 60 "$bin/quarn" fifo/v.asm -I fifo -r -o fifo.bin -l fifo.lst 2>/dev/null
check "FIFO source and include: exit status" 0 "$?"
same fifo
wait

exit $fail
