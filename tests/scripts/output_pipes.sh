#!/bin/bash
# A listing or export file on a pipe, a FIFO or a device is opened once and
# written once, with the text that a file would hold at the end: the pass
# that ended the assembly. Twenty runs of each, since a listing opened again
# for every pass wrote itself twice, ended the run with SIGPIPE or hung,
# depending on when the reader saw the end of the first pass. A reader that
# goes away fails that output alone ("Broken pipe"): the run writes its
# other outputs and ends with the status it would have had.
# Usage: output_pipes.sh BIN_DIR SOURCE_DIR
bin=$(cd "$1" && pwd) || exit 1
command -v timeout >/dev/null && command -v python3 >/dev/null || exit 77
. "$2/tests/scripts/lib/work.bash"

# Three passes, an exported symbol; and one whose first pass, before the
# final one, has an error and ends the assembly.
printf '\torg 8000h\n\tjp later\n\texport later\nlater:\tnop\n' >m.asm
printf '\torg 8000h\n\tjp later\n\tbogus\nlater:\tnop\n' >bad.asm
"$bin/quarn" m.asm -r -v any -l m.lst -x m.exp 2>/dev/null || exit 1
"$bin/quarn" bad.asm -r -v any -l bad.lst 2>/dev/null
[ -s bad.lst ] || exit 1

# runs WHAT EXPECTED_FILE EXPECTED_STATUS COMMAND...: runs COMMAND 20
# times (it writes to "got" and leaves its status in "status") and checks.
runs() {
    local what=$1 expected=$2 expected_status=$3 wrong=0
    shift 3
    for _ in $(seq 20); do
        rm -f got status
        "$@"
        if ! cmp -s got "$expected" || [ "$(cat status 2>/dev/null)" != "$expected_status" ]; then
            wrong=$((wrong + 1))
        fi
    done
    check "$what: runs of 20 with another listing or status" 0 "$wrong"
}
# to_pipe ARGS...: quarn with ARGS, /dev/stdout being a pipe to cat.
to_pipe() {
    timeout 10 "$bin/quarn" "$@" 2>/dev/null | cat >got
    echo "${PIPESTATUS[0]}" >status
}
# to_fifo ARGS...: quarn with ARGS naming the FIFO out.fifo, read by cat.
to_fifo() {
    rm -f out.fifo
    mkfifo out.fifo
    timeout 10 cat out.fifo >got &
    local reader=$!
    timeout 10 "$bin/quarn" "$@" 2>/dev/null
    echo $? >status
    wait "$reader"
}
runs "listing on /dev/stdout, a pipe" m.lst 0 to_pipe m.asm -r -v any -l /dev/stdout -o m.bin
runs "listing on a FIFO" m.lst 0 to_fifo m.asm -r -v any -l out.fifo -o m.bin
runs "export file on a FIFO" m.exp 0 to_fifo m.asm -r -v any -x out.fifo -o m.bin
runs "listing of a failed assembly on a pipe" bad.lst 1 to_pipe bad.asm -r -v any -l /dev/stdout
runs "listing of a failed assembly on a FIFO" bad.lst 1 to_fifo bad.asm -r -v any -l out.fifo
# On standard output only the final pass is listed.
"$bin/quarn" m.asm -r -v any -l - -o m.bin 2>/dev/null >got
cmp -s got m.lst || { echo "FAIL: listing on standard output differs"; fail=1; }
"$bin/quarn" bad.asm -r -v any -l - 2>/dev/null >got
check "listing of a failed assembly on standard output" 0 "$(wc -c <got)"

# --- A reader that stops early: the listing fails alone.
python3 -c "print('\torg 8000h'); print('\tnop\n' * 5000)" >long.asm
timeout 10 "$bin/quarn" long.asm -r -v any -l /dev/stdout -o long.bin 2>err | head -c 10 >/dev/null
status=${PIPESTATUS[0]}
check "listing on a pipe closed early: status" 0 "$status"
check "listing on a pipe closed early: messages" " * Assembling for version ANY...
/dev/stdout: Broken pipe
 * Assembled for version ANY in 2 passes (0 errors, 0 warnings)
 * Version ANY: 5000 bytes, 8000h to 9387h" "$(cat err)"
check "listing on a pipe closed early: image" 5000 "$(wc -c <long.bin)"

exit $fail
