#!/bin/bash
# quarn on sources too big to keep as case files, made here (every byte
# at a Z80 address, 0 to FFFFh): a million lines, a million symbols, lines of several megabytes (a comment, a data
# list, a label name), a binary file that gives fewer bytes than its size
# says, an endless stream included as a source, a loop of 100,000 turns
# written as a macro that calls itself (also on a native stack of 1 MiB),
# an endless recursion, bytes placed one below another below the rest, and
# thousands of fills of 64 KiB.
# Each run must end with the expected exit status and messages, and the raw
# image must hold exactly the expected bytes.
# Usage: robust_hostile.sh BIN_DIR SOURCE_DIR
bin="$1"
command -v python3 >/dev/null || exit 77
. "$2/tests/scripts/lib/work.bash"
# run NAME PASSES: assembles NAME.asm for ANY as a raw image; checks status
# 0, the two progress lines and one summary line of the image.
run() {
    "$bin/quarn" "$1.asm" -r -v any -l /dev/null 2>"$1.err"
    check "$1: exit status" 0 "$?"
    check "$1: messages" " * Assembling for version ANY...
 * Assembled for version ANY in $2 passes (0 errors, 0 warnings)" "$(grep -v '^ \* Version ANY: ' "$1.err")"
    check "$1: summary lines" 1 "$(grep -c '^ \* Version ANY: ' "$1.err")"
}

python3 - <<'EOF'
n = 1000000


# The image of lines that place bytes (org 8000h, nop, db 0AAh): from the
# lowest to the highest address written, FFh between.
def image_of(lines):
    memory, pc = {}, 0
    for line in lines:
        if line == "\torg 8000h\n":
            pc = 0x8000
        else:
            memory[pc] = 0xAA if line == "\tdb 0AAh\n" else 0
            pc += 1
    low, high = min(memory), max(memory)
    return bytes(memory.get(a, 0xFF) for a in range(low, high + 1))


# A million lines of a 64 KiB machine: each org starts the next 32767 nop
# lines over at 8000h.
lines = ["\torg 8000h\n" if i % 32768 == 0 else "\tnop\n" for i in range(n - 1)]
lines.append("\tdb 0AAh\n")
with open("lines.asm", "w") as f:
    f.write("".join(lines))
with open("lines.expect", "wb") as f:
    f.write(image_of(lines))

half = n // 2
with open("symbols.asm", "w") as f:
    f.write("\torg 8000h\n\tdw s12345, s499999 & 0FFFFh, l499999\n")
    f.write("".join("s%d\tequ %d\n" % (i, i) for i in range(half)))
    f.write("".join("l%d:\n" % i for i in range(half)))
with open("symbols.expect", "wb") as f:
    f.write(bytes([0x39, 0x30, 0x1F, 0xA1, 0x06, 0x80]))

big = 5 * 1024 * 1024
with open("comment.asm", "w") as f:
    f.write("\torg 8000h\n\tnop ;" + "x" * big + "\n\tdb 1\n")
with open("comment.expect", "wb") as f:
    f.write(b"\x00\x01")

# As many items as 8000h to FFFFh holds, each after 64 blanks: 2 MiB of text.
items = 32 * 1024
with open("list.asm", "w") as f:
    f.write("\torg 8000h\n\tdb " + ",".join(" " * 64 + str(i % 200) for i in range(items)) + "\n")
with open("list.expect", "wb") as f:
    f.write(bytes(i % 200 for i in range(items)))

name = "L" + "a" * (2 * 1024 * 1024)
with open("label.asm", "w") as f:
    f.write("\torg 8000h\n\tdw %s\n%s:\tdw %s\n" % (name, name, name))
with open("label.expect", "wb") as f:
    f.write(bytes([0x02, 0x80, 0x02, 0x80]))
EOF

run lines 2
check "a million lines: image" "$(cksum <lines.expect)" "$(cksum <lines.bin)"
run symbols 3
check "a million symbols: image" "$(cksum <symbols.expect)" "$(cksum <symbols.bin)"
run comment 2
check "a comment of 5 MiB: image" "$(cksum <comment.expect)" "$(cksum <comment.bin)"
run list 2
check "a list of 32768 items in 2 MiB: image" "$(cksum <list.expect)" "$(cksum <list.bin)"
run label 3
check "a label of 2 MiB: image" "$(cksum <label.expect)" "$(cksum <label.bin)"

# A file whose size is larger than what reading it gives, as a file that
# shrank after it was sized: a sysfs attribute reports one page and reads
# a few bytes. An incbin'd file is read once, to its end: the image holds
# exactly the bytes the reading gave. Skipped where there is none.
attr=/sys/kernel/mm/transparent_hugepage/enabled
if [ -r "$attr" ] && [ "$(wc -c <"$attr")" -lt 4096 ]; then
    printf '\torg 8000h\n\tincbin "%s"\n' "$attr" >short.asm
    cat "$attr" >short.expect
    run short 2
    check "shrunk incbin: image" "$(cksum <short.expect)" "$(cksum <short.bin)"
fi

# A loop as deep as 100,000 expansions: the turns and the sum of their
# numbers, then one more byte. The expansions are frames of the source
# stack, not native calls, so a stack of 1 MiB is enough.
printf '%s\n' '	org 8000h' 'n	.set 0' 's	.set 0' 'table	macro' '	if n < 100000' \
    's	.set s + n' 'n	.set n + 1' '	table' '	endif' '	endm' '	table' '	dl n, s' \
    '	db 0AAh' >loop.asm
python3 -c "
import struct, sys
sys.stdout.buffer.write(struct.pack('<II', 100000, sum(range(100000)) & 0xFFFFFFFF) + b'\xaa')" \
    >loop.expect
run loop 2
check "a loop of 100,000 turns: image" "$(cksum <loop.expect)" "$(cksum <loop.bin)"
rm -f loop.bin
(ulimit -s 1024 && "$bin/quarn" loop.asm -r -v any -l /dev/null 2>loop.err)
check "a loop of 100,000 turns on a stack of 1 MiB: exit status" 0 "$?"
check "a loop of 100,000 turns on a stack of 1 MiB: image" "$(cksum <loop.expect)" "$(cksum <loop.bin)"

# A macro that calls itself without end stops at the depth limit with one
# message, and nothing else is reported.
printf '%s\n' 'r	macro' '	if 1' '	r' '	endif' '	endm' '	r' >endless.asm
(ulimit -s 1024 && "$bin/quarn" endless.asm -r -v any -l /dev/null 2>endless.err)
check "endless recursion: exit status" 1 "$?"
check "endless recursion: messages" " * Assembling for version ANY...
endless.asm:6: error: Macro 'r' nested too deeply
 * Assembled for version ANY in 1 passes (1 errors, 0 warnings)" "$(cat endless.err)"

# Two bytes 16 KiB apart at the two ends of the Z80's upper half, then
# 16384 bytes placed one below another below the lower one: the image grows
# downward with room to spare.
printf '%s\n' '	org 0FFFFh' '	db 1' '	org 0C000h' '	db 2' 'a	.set 0' 'down	macro' \
    '	if a < 16384' 'a	.set a + 1' '	org 0C000h - a' '	db a & 0FFh' '	down' '	endif' '	endm' \
    '	down' >down.asm
python3 -c "
import sys
n = 16384
image = bytearray(b'\xff' * 0x8000)
image[n] = 2
image[0x7FFF] = 1
for a in range(1, n + 1):
    image[n - a] = a & 0xFF
sys.stdout.buffer.write(bytes(image))" >down.expect
run down 2
check "bytes placed one below another: image" "$(cksum <down.expect)" "$(cksum <down.bin)"

# Fills of 64 KiB each, on lines of a few bytes: their bytes count as text
# of the pass, which ends at its limit of 256 MiB (the 4095th fill) with
# one message, as a source of many lines does.
python3 -c "
import sys
sys.stdout.write('\torg 0\n' + '\tds 0FFFFh,0\n\torg 0\n' * 5000)" >fills.asm
"$bin/quarn" fills.asm -r -v any -l /dev/null 2>fills.err
check "fills of 64 KiB on 10,000 lines: exit status" 1 "$?"
check "fills of 64 KiB on 10,000 lines: messages" " * Assembling for version ANY...
fills.asm:8190: error: Maximum source size per pass exceeded (16777216 lines or 256 MiB of text)
 * Assembled for version ANY in 1 passes (1 errors, 0 warnings)" "$(cat fills.err)"

# An endless stream read as a source: its first line is never finished.
if [ -r /dev/zero ]; then
    printf '\tnop\n\tinclude "/dev/zero"\n' >zero.asm
    "$bin/quarn" zero.asm -r -v any -l /dev/null 2>zero.err
    check "endless source: exit status" 1 "$?"
    check "endless source: messages" " * Assembling for version ANY...
/dev/zero:1: error: Line too long (more than 256 MiB)
 * Assembled for version ANY in 1 passes (1 errors, 0 warnings)" "$(cat zero.err)"
fi

exit $fail
