#!/usr/bin/env bash
# The Windows programs on a console: their text shows as the UTF-8 it is
# (lister's glyphs and key names, file names beyond ASCII in messages), and
# each program gives the console back the code page it had. Wine gets a
# terminal from script(1), so that the programs have a console, and shows
# it there in the terminal's UTF-8. Wine leaves spaces out of what its
# console writes to a terminal (it moves the cursor instead), so texts are
# compared without their spaces.
# Arguments: the bin directory of the Windows build, console_code_page.exe
# (prints the console's output code page) and the emulator (wine). Exits 77
# when script(1) is missing.
set -u
usage="usage: console_utf8.sh BIN_DIR CONSOLE_CODE_PAGE EMULATOR"
bin=$(cd "${1:?$usage}" && pwd)
probe=$(cd "$(dirname "${2:?$usage}")" && pwd)/$(basename "$2")
emulator=${3:?$usage}
command -v script >/dev/null || { echo "SKIP: script(1) is missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0

# shown COMMAND: what the terminal shows while COMMAND runs in Wine's
# console, without control sequences, spaces and carriage returns.
shown() {
    LC_ALL=C.UTF-8 script -qec "$emulator $1" /dev/null </dev/null |
        python3 -c 'import re, sys
text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", sys.stdin.buffer.read())
sys.stdout.buffer.write(text.replace(b" ", b"").replace(b"\r", b""))'
}
# expect WHAT TEXT COMMAND: the console shows TEXT (spaces left out) while
# COMMAND runs.
expect() {
    local got
    got=$(shown "$3")
    if ! grep -qF -- "${2// /}" <<<"$got"; then
        echo "FAIL: $1: expected ${2// /} in:"
        printf '%s\n' "$got"
        fail=1
    fi
}

# A program of two tokens: IPart (keys MATH → 2) and pi.
printf '\x2d\x99' >keys.tok
"$emulator" "$bin/packager.exe" keys.tok -o keys.prg >/dev/null 2>&1 ||
    { echo "FAIL: packager did not make keys.prg"; exit 1; }
printf ' org 0E34Fh\n ret\n' >game.asm

expect "lister: a glyph" ":IPart π" "$bin/lister.exe keys.prg"
expect "lister: a key name" "[MATH] [→] [2]" "$bin/lister.exe keys.prg"
expect "lister: a file name" "é.prg: No such file or directory" "$bin/lister.exe é.prg"
expect "quarn: a file name" "nodir/é.prg: No such file or directory" \
    "$bin/quarn.exe game.asm -v any -o nodir/é.prg"
expect "packager: a file name" "é.tok: No such file or directory" \
    "$bin/packager.exe é.tok -o out.prg"
printf ' org 0C000h\n ld a,5\n ret\n' >é.asm
expect "zsim: a file name" "returned after 17 T-states" "$bin/zsim.exe é.asm"

# Each program gives the console back its code page, 850 here: the
# program's own text, then that code page, as console_code_page finds it.
windows() { printf '%s' "$1" | sed 's|/|\\\\|g'; }
while IFS='|' read -r run text; do
    got=$(shown "cmd /c \"chcp 850 >nul & $(windows "$bin")\\\\$run & $(windows "$probe")\"")
    if ! grep -qF -- "${text// /}" <<<"$got" ||
        ! grep -qF "codepage850" <<<"${got#*"${text// /}"}"; then
        echo "FAIL: ${run%% *}: its text ($text), then the code page 850, expected in:"
        printf '%s\n' "$got"
        fail=1
    fi
done <<'RUNS'
lister.exe keys.prg|:IPart π
quarn.exe game.asm -v any|Assembled for version ANY
packager.exe é.tok -o out.prg|é.tok: No such file or directory
kernelpack.exe|kernel.bin: No such file or directory
zsim.exe --help|Usage: zsim file
RUNS
[ "$fail" -eq 0 ] && echo "every program shows UTF-8 on the console and gives its code page back"
exit "$fail"
