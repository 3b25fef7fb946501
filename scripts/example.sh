#!/usr/bin/env bash
# The main job on a bundled example: builds the tools, then packs the
# example token stream into a TI-81 program file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
out=$(mktemp -d)
build/bin/packager examples/hello.tok -n HELLO -o "$out/hello.prg"
echo "wrote $out/hello.prg ($(wc -c < "$out/hello.prg") bytes)"
od -A x -t x1z "$out/hello.prg"
