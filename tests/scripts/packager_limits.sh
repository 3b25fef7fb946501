#!/bin/bash
# packager at the limit of the program length field (65535 data bytes) and
# with standard output on a full device. Past the limit nothing more is
# read, so only the length is reported. The inputs are too big to keep as
# case files, so they are made here; the expected record is built from the
# file layout (header, length, name tokens, data, 16-bit byte sum).
# Usage: packager_limits.sh BIN_DIR SOURCE_DIR
bin=$(cd "$1" && pwd) || exit 1
command -v python3 >/dev/null || exit 77
[ -w /dev/full ] || exit 77
. "$2/tests/scripts/lib/work.bash"

python3 - <<'EOF'
def tokens(n):
    # cycles through valid codes 10h..A1h
    return bytes(0x10 + i % 0x92 for i in range(n))
def record(data):
    name = b"\x56" * 8
    s = (sum(name) + sum(data)) & 0xFFFF
    n = len(data)
    return (b"**TI81**\x00\x6e" + bytes([n & 0xFF, n >> 8]) + name + data
            + bytes([s & 0xFF, s >> 8]))
open("max.tok", "wb").write(tokens(65535))
open("max.expected", "wb").write(record(tokens(65535)))
open("over.tok", "wb").write(tokens(65536))
bad = bytearray(tokens(65537)); bad[0x10] = 0xE5; bad[0x10000] = 0xE5
open("overbad.tok", "wb").write(bytes(bad))
open("small.tok", "wb").write(tokens(10))
EOF

# 65535 bytes: packed, length field FFFF, record byte for byte.
"$bin/packager" max.tok -o max.prg 2>err; status=$?
check "65535 bytes: status" 0 "$status"
check "65535 bytes: stderr" "" "$(cat err)"
check "65535 bytes: size" 65557 "$(stat -c %s max.prg 2>/dev/null)"
check "65535 bytes: length field" "ffff" "$(od -An -tx1 -j10 -N2 max.prg 2>/dev/null | tr -d ' \n')"
cmp -s max.prg max.expected || { echo "FAIL: 65535 bytes: record differs"; fail=1; }

# The same through standard input and output.
"$bin/packager" <max.tok >max-stdout.prg 2>err; status=$?
check "65535 bytes via stdin: status" 0 "$status"
cmp -s max-stdout.prg max.expected || { echo "FAIL: 65535 bytes via stdin: record differs"; fail=1; }

# 65536 bytes: refused, the output is not opened (an existing one is kept).
printf 'keep me\n' >old.prg
"$bin/packager" over.tok -o old.prg 2>err; status=$?
check "65536 bytes: status" 1 "$status"
check "65536 bytes: stderr" "over.tok: token stream too long (65536 bytes; a program holds at most 65535)" "$(cat err)"
check "65536 bytes: output untouched" "keep me" "$(cat old.prg)"
"$bin/packager" over.tok -o new.prg 2>/dev/null
[ -e new.prg ] && { echo "FAIL: 65536 bytes: output file created"; fail=1; }

"$bin/packager" - <over.tok >out 2>err; status=$?
check "65536 bytes via stdin: status" 1 "$status"
check "65536 bytes via stdin: stderr" "standard input: token stream too long (65536 bytes; a program holds at most 65535)" "$(cat err)"
check "65536 bytes via stdin: stdout" 0 "$(stat -c %s out)"

# Too long and holding invalid bytes before and after the limit: the
# stream is refused for its length alone.
"$bin/packager" overbad.tok -o bad.prg 2>err; status=$?
check "65537 bytes with bad bytes: status" 1 "$status"
check "65537 bytes with bad bytes: stderr" "overbad.tok: token stream too long (65537 bytes; a program holds at most 65535)" "$(cat err)"
[ -e bad.prg ] && { echo "FAIL: 65537 bytes with bad bytes: output file created"; fail=1; }

# A stream of valid codes that never ends is refused as soon as it passes
# the limit: the run ends by itself and keeps only about 64 KiB.
tr '\0' '\020' </dev/zero | timeout 20 "$bin/packager" -o endless.prg 2>err; status=${PIPESTATUS[1]}
check "endless valid stream: status" 1 "$status"
check "endless valid stream: stderr" "standard input: token stream too long (more than 65535 bytes; a program holds at most 65535)" "$(cat err)"
[ -e endless.prg ] && { echo "FAIL: endless valid stream: output file created"; fail=1; }
if [ -x /usr/bin/time ]; then
    tr '\0' '\020' </dev/zero | timeout 20 /usr/bin/time -f %M -o peak.txt "$bin/packager" >/dev/null 2>&1
    peak=$(tail -n 1 peak.txt)
    [ "${peak:-999999}" -lt 16384 ] || { echo "FAIL: endless valid stream: peak ${peak} KiB"; fail=1; }
fi

# A failed write to standard output is reported, not passed off as success.
"$bin/packager" small.tok >/dev/full 2>err; status=$?
check "stdout on full device: status" 1 "$status"
check "stdout on full device: stderr" "standard output: No space left on device" "$(cat err)"

exit $fail
