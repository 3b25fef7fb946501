#!/bin/bash
# Installs the build into a scratch prefix, stripped as the README's
# install command does, and checks that the programs arrive without symbols
# or debugging information, that the user documentation, the examples and
# the editor files arrive byte for byte where the pages say, and that every
# page naming the language reference, the tutorial or the examples also
# names their installed place.
# Arguments: the bin directory (inside the build directory) and the source
# directory. Exits 77 where cmake is not on the path.
set -u
build_dir=$(cd "$1/.." && pwd)
source_dir=$(cd "$2" && pwd)
command -v cmake >/dev/null || { echo "cmake not installed: skipped"; exit 77; }
command -v readelf >/dev/null || { echo "readelf not installed: skipped"; exit 77; }
. "$source_dir/tests/scripts/lib/work.bash"

if ! cmake --install "$build_dir" --strip --prefix "$work/prefix" > install.log 2>&1; then
    cat install.log
    exit 1
fi
installed() {  # installed SOURCE-FILE INSTALLED-PATH
    if ! cmp -s "$source_dir/$1" "$work/prefix/$2"; then
        echo "FAIL: $1 is not installed as $2"
        fail=1
    fi
}
for program in quarn lister packager kernelpack; do
    if ! readelf -S --wide "$work/prefix/bin/$program" > sections.txt 2>&1; then
        echo "FAIL: bin/$program is not installed as a program"
        fail=1
    elif grep -q ' \.symtab \| \.debug_' sections.txt; then
        echo "FAIL: bin/$program is installed with symbols or debugging information:"
        grep ' \.symtab \| \.debug_' sections.txt
        fail=1
    fi
done
installed docs/language.md share/doc/quarn/language.md
installed docs/tutorial.md share/doc/quarn/tutorial.md
while IFS= read -r example; do
    installed "$example" "share/doc/quarn/$example"
done < <(cd "$source_dir" && find examples -type f | sort)
installed zsim/check.inc share/doc/quarn/check.inc
# The installed zsim runs an installed test file as its header comment
# says, with nothing on its include path.
if ! out=$(cd "$work/prefix/share/doc/quarn/examples/tests" &&
           "$work/prefix/bin/zsim" mathlib_test.asm -v any --test 2>&1) ||
   ! [[ $(printf '%s\n' "$out" | tail -1) =~ ^[1-9][0-9]*\ passed,\ 0\ failed$ ]]; then
    echo "FAIL: the installed zsim does not run the installed mathlib_test.asm:"
    printf '%s\n' "$out"
    fail=1
fi
installed docs/lister.css share/quarn/lister.css
installed docs/editor/quarn.vim share/quarn/vim/syntax/quarn.vim
installed docs/editor/quarn.tmLanguage.json share/quarn/quarn.tmLanguage.json
for page in "$source_dir"/README.md "$source_dir"/docs/*.1 "$source_dir"/docs/*.md; do
    page=${page#"$source_dir"/}
    case $page in docs/ARCHITECTURE.md|docs/benchmarks.md) continue;; esac
    if grep -q 'language\.md\|tutorial\.md\|examples/' "$source_dir/$page" &&
       ! grep -q 'share/doc/quarn' "$source_dir/$page"; then
        echo "FAIL: $page names the documentation but not where it is installed"
        fail=1
    fi
done
exit $fail
