#!/bin/bash
# Holds the README's figures that describe the tree itself to what the tree
# holds: the number of example programs, the fuzzing time per target that
# fuzz/run takes by default, the range of the real-size benchmark's
# ratios, which must be the lowest and highest ratio of the table in
# docs/benchmarks.md, and the summary line it shows, which must be the one
# its example command prints. (The program sizes are checked by
# readme_sizes.sh, the tutorial's outputs by tutorial.sh, the limits the
# messages name by the black-box cases.)
# Arguments: the bin directory and the source directory.
set -u
exec python3 - "$(cd "$1" && pwd)" "$(cd "$2" && pwd)" <<'EOF'
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

bin_dir, source_dir = sys.argv[1], sys.argv[2]
failures = 0


def read(name):
    with open(os.path.join(source_dir, name), encoding="utf-8") as f:
        return f.read()


def check(what, stated, actual):
    global failures
    if stated != actual:
        failures += 1
        print("FAIL: %s: the README says %s, the tree has %s" % (what, stated, actual))


def find(pattern, text, what):
    found = re.search(pattern, text)
    if not found:
        print("FAIL: the README no longer says %s (change this check with it)" % what)
        sys.exit(1)
    return found


readme = re.sub(r"\s+", " ", read("README.md"))
WORDS = "zero one two three four five six seven eight nine ten eleven twelve".split()

stated = find(r"holds (\w+) small programs", readme, "how many example programs there are")
examples = len(glob.glob(os.path.join(source_dir, "examples", "*.asm")))
check("example programs", stated.group(1),
      WORDS[examples] if examples < len(WORDS) else str(examples))

stated = find(r"(\d+) s each by default", readme, "how long fuzz/run fuzzes each target")
default = find(r"seconds=\$\{1:-(\d+)\}", read("fuzz/run"), "fuzz/run's default")
check("fuzzing seconds per target", stated.group(1), default.group(1))

stated = find(r"quarn takes ([\d.]+) to ([\d.]+) of the faster peer's time", readme,
              "the range of the real-size benchmark's ratios")
section = read("docs/benchmarks.md").split("## Real-size programs (W6)", 1)[-1]
lines = section.splitlines()
start = next((i for i, line in enumerate(lines) if line.startswith("| program |")), len(lines))
table = []
for line in lines[start:]:
    if not line.startswith("|"):
        break
    table.append(line)
if len(table) < 3:
    print("FAIL: docs/benchmarks.md has no W6 table")
    sys.exit(1)
header = [cell.strip() for cell in table[0].strip("|").split("|")]
columns = [i for i, cell in enumerate(header) if cell == "ratio"]
ratios = [float(row.strip("|").split("|")[i]) for row in table[2:] for i in columns]
if len(columns) != 2 or not ratios:
    print("FAIL: docs/benchmarks.md has no W6 table with two ratio columns")
    sys.exit(1)
check("W6 ratios", "%s to %s" % stated.groups(), "%.2f to %.2f" % (min(ratios), max(ratios)))

# The summary line: what scripts/example.sh's quarn command prints for
# the example it copies.
raw = read("README.md")
stated = find(r"\n {4}( \* Version [^\n]*)\n", raw, "the summary line of its example")
script = read("scripts/example.sh")
example = find(r"cp (examples/\S+) ", script, "which example scripts/example.sh assembles")
command = find(r"\.\./bin/(quarn [^\n]*)\n", script, "the command scripts/example.sh runs")
work = tempfile.mkdtemp()
try:
    shutil.copy(os.path.join(source_dir, example.group(1)), work)
    words = command.group(1).split()
    run = subprocess.run([os.path.join(bin_dir, words[0])] + words[1:], cwd=work,
                         capture_output=True, env=dict(os.environ, LC_ALL="C"))
finally:
    shutil.rmtree(work)
printed = [line for line in run.stderr.decode().splitlines() if line.startswith(" * Version")]
check("summary line of scripts/example.sh", repr(stated.group(1)), repr("\n".join(printed)))

sys.exit(1 if failures else 0)
EOF
