#!/bin/bash
# quarn on sources too big to keep as case files, made here: a million
# lines, a million symbols, lines of several megabytes (a comment, a data
# list, a label name), a binary file that gives fewer bytes than its size
# says, and an endless stream included as a source. Each run must end with the expected exit status and messages,
# and the raw image must hold exactly the expected bytes.
# Usage: robust_hostile.sh BIN_DIR SOURCE_DIR
bin="$1"
command -v python3 >/dev/null || exit 77
. "$2/tests/scripts/lib/work.bash"
# run NAME PASSES: assembles NAME.asm for ANY as a raw image; checks status
# 0 and the two summary lines.
run() {
    "$bin/quarn" "$1.asm" -r -v any -l /dev/null 2>"$1.err"
    check "$1: exit status" 0 "$?"
    check "$1: messages" " * Assembling for version ANY...
 * Assembled for version ANY in $2 passes (0 errors, 0 warnings)" "$(cat "$1.err")"
}

python3 - <<'EOF'
n = 1000000
with open("lines.asm", "w") as f:
    f.write("\torg 8000h\n" + "\tnop\n" * (n - 2) + "\tdb 0AAh\n")
with open("lines.expect", "wb") as f:
    f.write(bytes(n - 2) + b"\xaa")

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

items = 2 * 1024 * 1024
with open("list.asm", "w") as f:
    f.write("\torg 8000h\n\tdb " + ",".join(str(i % 200) for i in range(items)) + "\n")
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
check "a list of two million items: image" "$(cksum <list.expect)" "$(cksum <list.bin)"
run label 3
check "a label of 2 MiB: image" "$(cksum <label.expect)" "$(cksum <label.bin)"

# A file whose size is larger than what reading it gives, as a file that
# shrank after it was sized: a sysfs attribute reports one page and reads
# a few bytes. Skipped where there is none.
attr=/sys/kernel/mm/transparent_hugepage/enabled
if [ -r "$attr" ] && [ "$(wc -c <"$attr")" -lt 4096 ]; then
    printf '\torg 8000h\n\tincbin "%s"\n' "$attr" >short.asm
    "$bin/quarn" short.asm -r -v any -l /dev/null 2>short.err
    check "shrunk incbin: exit status" 1 "$?"
    check "shrunk incbin: messages" " * Assembling for version ANY...
short.asm:2: error: Cannot read file '$attr'
 * Assembled for version ANY in 2 passes (1 errors, 0 warnings)" "$(cat short.err)"
    check "shrunk incbin: no image" "" "$(ls short.bin 2>/dev/null)"
fi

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
