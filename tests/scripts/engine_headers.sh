#!/bin/bash
# Checks that the engine's own header stays the engine's: asm/engine/
# internal.h (the context, the frames, the symbol and macro entries) is
# included by the engine's files, by the instruction encoder in asm/z80
# (which reads the context for expressions and is part of the engine), and
# by the white-box tests of the two, and by nothing else; the front end,
# zsim, lister, the tools, the editor files and every other test have
# asm/engine/engine.h, which includes nothing of the engine's own. The
# source's files are listed by git when it is a work tree, else found.
# Arguments: the bin directory (not used) and the source directory.
set -u
src=$(cd "$2" && pwd) || exit 1
cd "$src" || exit 1

internal=asm/engine/internal.h
public=asm/engine/engine.h
for header in "$internal" "$public"; do
  if [ ! -f "$header" ]; then
    echo "missing $header"
    exit 1
  fi
done

# Where the engine's own header may be included.
allowed() {
  case "$1" in
    asm/engine/*|asm/z80/*) return 0 ;;
    # White-box tests of the engine and the encoder, and their helpers.
    tests/unit/quarn/engine_*_test.cpp|tests/unit/quarn/z80_*_test.cpp) return 0 ;;
    tests/unit/quarn/fast_paths_test.cpp|tests/unit/quarn/robust_limits_test.cpp) return 0 ;;
    tests/unit/quarn/tstates_oracle.cpp) return 0 ;;
    tests/unit/quarn/z80_support.h|tests/unit/quarn/source_lines.h) return 0 ;;
    fuzz/expr_fuzz.cpp) return 0 ;;
  esac
  return 1
}

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.inc')
else
  files=$(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) \
    -type f -print | sed 's|^\./||')
fi

status=0
count=0
for f in $files; do
  grep -q '#include[[:space:]]*"asm/engine/internal.h"' "$f" || continue
  count=$((count + 1))
  if ! allowed "$f"; then
    echo "$f includes $internal: outside the engine, include $public"
    status=1
  fi
done
# The engine's modules themselves have it: a check that found none would
# look at the wrong tree.
if [ "$count" -eq 0 ]; then
  echo "no file includes $internal"
  exit 1
fi
if grep -q '#include[[:space:]]*"asm/engine/internal.h"' "$public"; then
  echo "$public includes $internal"
  status=1
fi
if [ "$status" -eq 0 ]; then
  echo "$count files include $internal, all of the engine, the encoder or their white-box tests"
fi
exit "$status"
