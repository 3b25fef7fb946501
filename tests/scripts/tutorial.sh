#!/bin/bash
# Follows docs/tutorial.md in a fresh directory, step by step, with the
# built programs: the source it shows, the edits its text describes, and
# every command it shows, and compares each shown output (messages, exit
# status, directory listing, listing lines, typing text, lister layouts)
# with what the programs really write, byte for byte apart from CR LF and
# the version number in a listing's first line (the tutorial shows a
# listing of some version; the programs print their own).
# Arguments: the bin directory and the source directory.
set -u
exec python3 - "$(cd "$1" && pwd)" "$(cd "$2" && pwd)" <<'EOF'
import os
import re
import subprocess
import sys
import tempfile

bin_dir, source_dir = sys.argv[1], sys.argv[2]


def versionless(text):
    return re.sub(r"(?m)^Quarn version \S+$", "Quarn version (the version)", text)


with open(os.path.join(source_dir, "docs/tutorial.md"), encoding="utf-8") as f:
    blocks = [versionless(block) for block in re.findall(r"```[a-z]*\n(.*?)```", f.read(), re.S)]
work = tempfile.mkdtemp()
env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
failures = 0


def check(what, expected, got):
    global failures
    if expected != got:
        failures += 1
        print("FAIL: %s\n--- tutorial\n%s--- programs\n%s" % (what, expected, got))


def shell(command):
    run = subprocess.run(command, shell=True, cwd=work, env=env, capture_output=True)
    return run.returncode, versionless((run.stdout + run.stderr).decode("utf-8")
                                       .replace("\r\n", "\n"))


def session(block):
    """Runs the '$ ' lines of a block and compares what follows each."""
    parts = re.split(r"^\$ (.*)\n", block, flags=re.M)
    status = 0
    for command, shown in zip(parts[1::2], parts[2::2]):
        if command == "ls":
            check("ls", sorted(shown.split()), sorted(os.listdir(work)))
        elif command == "echo $?":
            check("exit status", shown, "%d\n" % status)
        else:
            status, out = shell(command)
            check(command, shown, out)


def read(name):
    with open(os.path.join(work, name), encoding="utf-8", newline="") as f:
        return versionless(f.read().replace("\r\n", "\n"))


def source(old, new):
    text = read("checker.asm")
    if old not in text:
        raise SystemExit("tutorial.sh: the source holds no %r" % old)
    with open(os.path.join(work, "checker.asm"), "w") as f:
        f.write(text.replace(old, new, 1))


# 1 and 2: the program, its assembly, listing, symbols and typing text.
with open(os.path.join(work, "checker.asm"), "w") as f:
    f.write(blocks[0])
session(blocks[1])
listing = read("checker-1.1K.lst")
check("listing", blocks[2], listing[:len(blocks[2])])
symbols = listing[len(blocks[2]):].strip().splitlines()
check("symbol table", sorted(blocks[3].splitlines()), sorted(symbols))
check("checker.81", blocks[4], read("checker.81"))
# 3: the version-dependent address.
first = read("checker.asm")
source("plotSScreen equ 0E7C3h          ; the graph screen buffer, 768 bytes\n", blocks[5])
third = read("checker.asm")
session(blocks[6])
check("listing line", True, blocks[7] in read("checker-1.1K.lst"))
check("checker.81 of two blocks", blocks[8], read("checker.81"))
# 4: versions chosen on the command line.
session(blocks[9])
session(blocks[10])
session(blocks[11])
# 5: mistakes, one set at a time, each on the source of section 3.
source("ld b,12 ", "ld b,300")
source("djnz .cell", "djnz .cel")
session(blocks[12])
check("listing with messages", True, blocks[13] in read("checker-2.0V.lst"))
for old, new, block, command in [
        ("ld c,64", "ld c 64", blocks[14], "quarn checker.asm -v 2.0V"),
        ("org 0E315h", "org 8000h", blocks[15], "quarn checker.asm -v 2.0V"),
        ("        ret\n", "        ret\n        db " + ",".join(["0"] * 31) + "\n", blocks[16],
         "quarn checker.asm -v 1.1K"),
        ("org 0E315h", "org 0E334h", blocks[17], "quarn checker.asm -v 1.1K"),
        ("        ret\n", "        ret\npattern: ds 32\n", blocks[18], "quarn checker.asm -v 1.1K")]:
    with open(os.path.join(work, "checker.asm"), "w") as f:
        f.write(third)
    source(old, new)
    check(command + " after " + new.strip(), block, shell(command)[1])
# 6 and 7: back to the source of section 3, then lister's layouts.
with open(os.path.join(work, "checker.asm"), "w") as f:
    f.write(third)
session(blocks[19])
for block in blocks[20:24]:
    session(block)
status, out = shell("lister -f html -t 'checker for ROM 1.6K, 1.8K and 2.0V' "
                    "checker-1.6K+1.8K+2.0V.prg")
shown = blocks[24].split("...\n")
check("html beginning", shown[0], out[:len(shown[0])])
check("html end", shown[1], out[-len(shown[1]):])
# 8: the inner loop unrolled with rept, on the source of section 3.
source(".row:   ld b,12                 ; of 12 bytes (96 pixels)\n"
       ".cell:  ld (hl),a\n        inc hl\n        djnz .cell\n", blocks[26])
session(blocks[27])
check("rept listing", True, blocks[28] in read("checker-2.0V.lst"))
# 9: zsim on the library routine and its test file.
for name in ("examples/mathlib.asm",):
    with open(os.path.join(source_dir, name), encoding="utf-8") as f:
        text = f.read()
    with open(os.path.join(work, os.path.basename(name)), "w") as f:
        f.write(text)
session(blocks[29])
with open(os.path.join(work, "mathlib_test.asm"), "w") as f:
    f.write(blocks[30])
session(blocks[31])
print("%d failures" % failures)
sys.exit(1 if failures else 0)
EOF
