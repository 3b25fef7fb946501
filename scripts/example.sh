#!/usr/bin/env bash
# The main job on a bundled example: builds the tools, assembles
# examples/minimal.asm for every ROM version (they merge into one "ANY"
# program), and prints the program file's screen rows with the keystrokes
# that type them. The outputs are left in build/example/. A new build/ gets
# the programs only (no GoogleTest, no tests); one already configured with
# the test suite keeps it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -e build/CMakeCache.txt ]; then
  bash scripts/build.sh build >/dev/null
else
  bash scripts/build.sh build -DQUARN_TESTS=OFF >/dev/null
fi
out=build/example
rm -rf "$out" && mkdir -p "$out"
cp examples/minimal.asm "$out/"
cd "$out"
../bin/quarn minimal.asm -n MINIMAL
echo
../bin/lister -f two-column minimal.prg
echo
echo "Outputs in $(pwd):"
ls
