#!/bin/bash
# Checks the README's table of program sizes against the programs of the
# build under test: each program is copied and stripped as
# "cmake --install --strip" strips it, and its size must be within the
# tolerance the README states of the figure in the column of the build's
# link mode (static or dynamic). The figures are for the release preset;
# an optimised build (Release or RelWithDebInfo) comes out within the
# tolerance of them. Builds the figures do not describe (sanitizers, fuzzing,
# Debug, MinSizeRel, QUARN_LINK=runtime) are skipped (77). The figures are
# for the compiler and system the README names; elsewhere the script skips
# itself, and under CI it fails, so that a new compiler gets new figures.
# Arguments: the bin directory (inside the build directory) and the source
# directory.
set -u
bin=$(cd "$1" && pwd) || exit 1
src=$(cd "$2" && pwd) || exit 1
exec python3 - "$bin" "$src" <<'EOF'
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

bin_dir, source_dir = sys.argv[1], sys.argv[2]
build_dir = os.path.dirname(bin_dir)
PROGRAMS = ["quarn", "lister", "packager", "kernelpack"]


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def skip(text, required_under_ci=False):
    if required_under_ci and os.environ.get("CI") == "true":
        fail(text + " (required under CI)")
    print(text + ": skipped")
    sys.exit(77)


with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
    cache = dict(re.findall(r"^([A-Za-z_]+):[A-Z]+=(.*)$", f.read(), re.M))
compiler = {}
for path in glob.glob(os.path.join(build_dir, "CMakeFiles", "*", "CMakeCXXCompiler.cmake")):
    with open(path) as f:
        compiler.update(re.findall(r'^set\((CMAKE_CXX_COMPILER_\w+) "(.*)"\)$', f.read(), re.M))

with open(os.path.join(source_dir, "README.md"), encoding="utf-8") as f:
    readme = f.read()
rows = dict((name, (int(static.replace(",", "")), int(dynamic.replace(",", ""))))
            for name, static, dynamic in re.findall(
                r"^\| `(\w+)` \| ([\d,]+) kB \| ([\d,]+) kB \|$", readme, re.M))
if sorted(rows) != sorted(PROGRAMS):
    fail("the README's size table names %s, not the four programs" % sorted(rows))
measured_with = re.search(r"Sizes measured with (g\+\+|clang\+\+) (\d+) on Debian (\d+)", readme)
tolerance = re.search(r"within (\d+)% of this table", readme)
if not measured_with or not tolerance:
    fail("the README does not say with which compiler the sizes were measured, "
         "and within how many per cent they hold")
tolerance = int(tolerance.group(1))

for option in ("QUARN_SANITIZE", "QUARN_FUZZ"):
    if cache.get(option, "OFF").upper() in ("ON", "1", "TRUE", "YES", "Y"):
        skip("%s build: the README's sizes are for an optimised build" % option)
build_type = cache.get("CMAKE_BUILD_TYPE", "")
if build_type not in ("Release", "RelWithDebInfo"):
    skip("%s build: the README's sizes are for an optimised build" % (build_type or "untyped"))
link = cache.get("QUARN_LINK", "static")
if link not in ("static", "dynamic"):
    skip("QUARN_LINK=%s: the README gives sizes for static and dynamic links" % link)

want_compiler = {"g++": "GNU", "clang++": "Clang"}[measured_with.group(1)]
got = "%s %s" % (compiler.get("CMAKE_CXX_COMPILER_ID", "?"),
                 compiler.get("CMAKE_CXX_COMPILER_VERSION", "?"))
try:
    with open("/etc/debian_version") as f:
        debian = f.read().strip()
except OSError:
    debian = "none"
if (compiler.get("CMAKE_CXX_COMPILER_ID") != want_compiler
        or compiler.get("CMAKE_CXX_COMPILER_VERSION", "").split(".")[0] != measured_with.group(2)
        or debian.split(".")[0] != measured_with.group(3)):
    skip("the README's sizes are for %s %s on Debian %s, this build is %s on Debian %s"
         % (measured_with.group(1), measured_with.group(2), measured_with.group(3), got, debian),
         required_under_ci=True)

strip = cache.get("CMAKE_STRIP") or shutil.which("strip")
if not strip or not os.path.exists(strip):
    skip("no strip program", required_under_ci=True)
work = tempfile.mkdtemp()
failures = 0
column = 0 if link == "static" else 1
for name in PROGRAMS:
    copy = os.path.join(work, name)
    shutil.copyfile(os.path.join(bin_dir, name), copy)
    subprocess.run([strip, copy], check=True)
    size = os.path.getsize(copy)
    stated = rows[name][column] * 1000
    ok = abs(size - stated) * 100 <= tolerance * stated
    print("%-10s %s, stripped: %d bytes; the README says %d kB%s"
          % (name, link, size, rows[name][column], "" if ok else "  <-- FAIL"))
    failures += not ok
shutil.rmtree(work)
if failures:
    print("FAIL: %d sizes are not within %d%% of the README's table: measure again "
          "(the README says how) and correct the table" % (failures, tolerance))
sys.exit(1 if failures else 0)
EOF
