#!/bin/bash
# The tools-only build (-DQUARN_TESTS=OFF, as scripts/build.sh and
# scripts/example.sh use it) configures where neither GoogleTest nor Python
# can be found, and its build system holds the four programs and no test
# program. Only configures, in a scratch directory; nothing is compiled.
# Arguments: the bin directory (unused) and the source directory. Exits 77
# where cmake is not on the path.
set -u
source_dir=$(cd "$2" && pwd)
command -v cmake >/dev/null || { echo "cmake not installed: skipped"; exit 77; }
. "$source_dir/tests/scripts/lib/work.bash"

if ! cmake -G "Unix Makefiles" -S "$source_dir" -B tools -DQUARN_TESTS=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON \
        > configure.log 2>&1; then
    echo "FAIL: the tools-only build does not configure without GoogleTest and Python:"
    cat configure.log
    exit 1
fi
cmake --build tools --target help > targets.txt 2>&1
for program in quarn lister packager kernelpack; do
    grep -q "^\.\.\. $program\$" targets.txt || { echo "FAIL: no target $program"; fail=1; }
done
check "test programs in the tools-only build" "" "$(grep -E '^\.\.\. (unit_|editor_gen)' targets.txt)"
check "tests registered in the tools-only build" "" "$(cd tools && ctest -N 2>/dev/null | grep 'Test *#')"
exit $fail
