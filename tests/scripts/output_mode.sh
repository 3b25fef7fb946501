#!/bin/bash
# The permission bits of a new output under a known umask: every output of
# every program (quarn's program file, typing text, listing, export file
# and raw image, lister's listing, packager's program file, kernelpack's
# packed kernel, zsim's screen picture) is made readable and writable by
# its owner, with the group and others as the umask allows.
# Usage: output_mode.sh BIN_DIR SOURCE_DIR [MODULE_JS]
# With MODULE_JS (the playground's module built for node with the real file
# system) the programs run as "node MODULE_JS NAME ...": a WebAssembly
# process inherits no umask, and takes 022, so there only 022 is checked.
bin=$(cd "$1" && pwd) || exit 1
module=${3:-}
[ -z "$module" ] || module=$(cd "$(dirname "$module")" && pwd)/$(basename "$module") || exit 1
. "$2/tests/scripts/lib/work.bash"

run() {  # run UMASK PROGRAM ARGUMENT...: in the working directory, its messages kept
    local mask=$1 program=$2 status
    shift 2
    if [ -n "$module" ]; then
        (umask "$mask" && exec node "$module" "$program" "$@") > log 2>&1
    else
        (umask "$mask" && exec "$bin/$program" "$@") > log 2>&1
    fi
    status=$?
    [ $status = 0 ] || { echo "FAIL: $program $* under umask $mask: status $status"; cat log; fail=1; }
    rm -f log
}

cat > m.asm <<'ASM'
        export start
        org 0E315h
start:  ld a,1
        ld (value),a
        ret
value:  db 0
ASM
printf '\x10\x11' > codes
head -c 64 /dev/zero > kernel.bin

# UMASK MODE: the mode every output must have under that umask.
if [ -n "$module" ]; then
    table="022 644"
else
    table="022 644
027 640
077 600
002 664
000 666"
fi
while read -r mask mode; do
    rm -rf out && mkdir out && cp m.asm codes kernel.bin out/ && cd out || exit 1
    run "$mask" quarn m.asm -v any -n MODE
    run "$mask" quarn m.asm -r -v 2.0V -o raw.bin -l raw.lst
    run "$mask" lister -o list.txt m.prg
    run "$mask" packager codes -o codes.prg
    run "$mask" kernelpack
    run "$mask" zsim m.asm -v 2.0V --screen screen.png
    for file in m.prg m.81 m.lst m.exp raw-2.0V.bin raw-2.0V.lst list.txt codes.prg \
                kpacked.bin screen.png; do
        if [ -e "$file" ]; then
            check "mode of $file under umask $mask" "$mode" "$(stat -c %a "$file")"
        else
            check "$file made under umask $mask" "made" "missing"
        fi
    done
    cd .. || exit 1
done <<< "$table"
exit $fail
