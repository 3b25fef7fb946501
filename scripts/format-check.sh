#!/usr/bin/env bash
# Checks that every C++ file of the tree is laid out as .clang-format says:
# clang-format --dry-run --Werror over the tracked *.cpp, *.h and *.h.in
# files (outside a git work tree, over those the tree holds beside the
# build directories), each place that differs printed with the file and
# line. It needs clang-format alone (Debian's package clang-format); the
# command can be given as CLANG_FORMAT. Usage: scripts/format-check.sh.
# Exit status 0 when every file is laid out so, 1 when one is not, 2 when
# clang-format is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null 2>&1; then
  echo "format-check: $format is not installed (Debian's package clang-format)" >&2
  exit 2
fi
files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' file; do files+=("$file"); done \
    < <(git ls-files -z -- '*.cpp' '*.h' '*.h.in')
else
  while IFS= read -r -d '' file; do files+=("$file"); done \
    < <(find . -path './build*' -prune -o -type f \
          \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' \) -print0 | sort -z)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "format-check: no C++ files found" >&2
  exit 1
fi
if "$format" --dry-run --Werror "${files[@]}"; then
  echo "format-check: ${#files[@]} files laid out as .clang-format says"
else
  echo "format-check: the files above differ from .clang-format; run clang-format -i on them" >&2
  exit 1
fi
