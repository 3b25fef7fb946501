#!/usr/bin/env bash
# Sources that assembled cleanly keep their outputs: every quarn case source
# (tests/cases/quarn/*/in/*.asm, assembled in a copy of its folder), every
# example and the generated benchmark sources are assembled for the four
# default versions, and a digest of what each run gives (exit status,
# standard output, the messages on standard error, every file the run wrote
# or changed) is compared with the digests recorded in compat_outputs.sums.
# The progress and summary lines (" * ...") are not messages and are left
# out, and so are the files of the folder that the run left as they were.
# The record holds only runs that had no error, so a language addition may
# change what a faulty source is told but nothing of a source that was
# correct.
#
#   compat_outputs.sh BIN_DIR SOURCE_DIR           compare with the record
#   COMPAT_WRITE=1 compat_outputs.sh BIN_DIR SRC   write the record from BIN_DIR's quarn
#   COMPAT_LIST=FILE ...                           also write every digest (name, clean, digest)
set -u
bin=$(cd "${1:?usage: compat_outputs.sh BIN_DIR SOURCE_DIR}" && pwd)
src=$(cd "${2:?usage: compat_outputs.sh BIN_DIR SOURCE_DIR}" && pwd)
record=$src/tests/scripts/compat_outputs.sums
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# digest NAME DIR SOURCE: assembles SOURCE in a fresh copy of DIR and prints
# "NAME CLEAN DIGEST" (CLEAN is 1 when the assembly reported no error; a
# refused output, such as a failed RAM check, still counts as clean).
digest() {
    local name=$1 dir=$2 source=$3 run=$work/run status clean=1
    rm -rf "$run" && mkdir "$run" && cp -R "$dir"/. "$run"/
    (cd "$run" && find . -type f | LC_ALL=C sort | xargs -d '\n' sha256sum) >"$work/before"
    (cd "$run" && "$bin/quarn" "$source" >"$work/stdout" 2>"$work/stderr")
    status=$?
    if grep -q -e ': error: ' -e 'Error: ' -e ' [1-9][0-9]* errors' "$work/stderr"; then
        clean=0
    fi
    {
        echo "status $status"
        sha256sum <"$work/stdout"
        grep -v '^ \* ' "$work/stderr" | sha256sum
        (cd "$run" && find . -type f | LC_ALL=C sort | xargs -d '\n' sha256sum) |
            grep -vxF -f "$work/before"
    } | sha256sum | cut -d' ' -f1 | sed "s|^|$name $clean |"
}

list=$work/digests
: >"$list"
for dir in "$src"/tests/cases/quarn/*/in; do
    case_name=$(basename "$(dirname "$dir")")
    for source in "$dir"/*.asm; do
        [ -f "$source" ] || continue
        digest "case/$case_name/$(basename "$source")" "$dir" "$(basename "$source")" >>"$list"
    done
done
for source in "$src"/examples/*.asm; do
    digest "example/$(basename "$source")" "$src/examples" "$(basename "$source")" >>"$list"
done
mkdir "$work/bench"
for workload in mixed macro labels; do
    python3 "$src/bench/gen.py" asm --lines 3000 --workload "$workload" \
        --dialect quarn,quarn-concat -o "$work/bench/$workload" >/dev/null || exit 1
done
for source in "$work"/bench/*.asm; do
    digest "bench/$(basename "$source")" "$work/bench" "$(basename "$source")" >>"$list"
done
[ -n "${COMPAT_LIST:-}" ] && cp "$list" "$COMPAT_LIST"

if [ -n "${COMPAT_WRITE:-}" ]; then
    awk '$2 == 1 { print $1, $3 }' "$list" >"$record"
    echo "recorded $(wc -l <"$record") clean runs in $record"
    exit 0
fi

failed=0
while read -r name sum; do
    now=$(awk -v n="$name" '$1 == n { print $3 }' "$list")
    if [ -z "$now" ]; then
        echo "FAIL: $name: the source is gone (record it anew when that is meant)"
        failed=1
    elif [ "$now" != "$sum" ]; then
        echo "FAIL: $name: its outputs differ from the recorded ones"
        failed=1
    fi
done <"$record"
[ "$failed" -eq 0 ] && echo "$(wc -l <"$record") clean runs give their recorded outputs"
exit "$failed"
