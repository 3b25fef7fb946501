#!/bin/bash
# Outputs under faults that the case folders cannot make: a file-size limit
# (a full disk as far as a program can tell) while a listing, a typing
# text, lister's output or kpacked.bin is written; standard output opened
# by the shell on an input or on another output of the run; several runs
# writing the same outputs at once; and SIGINT, SIGTERM and SIGHUP in the
# middle of a run, also while another run writes through the same dangling
# link. In every case an
# output that was not written completely leaves the old file as it was, and
# no temporary file stays behind.
# Usage: output_faults.sh BIN_DIR SOURCE_DIR
bin=$(cd "$1" && pwd) || exit 1
command -v python3 >/dev/null || exit 77
. "$2/tests/scripts/lib/work.bash"

# no_temp_files WHAT: fails when a temporary file is left in the directory.
no_temp_files() {
    local left
    left=$(find . -name '.*.tmp' | sort)
    check "$1: temporary files left" "" "$left"
}
# unchanged WHAT FILE TEXT
unchanged() { check "$1: $2 kept" "$3" "$(cat "$2")"; }

# --- A listing cut short keeps the old listing and says so, and names it
# as left from an earlier run; the other outputs and the exit status are
# as without the listing.
python3 -c "print('\torg 8000h'); print('\tnop\n' * 5000)" >long.asm
echo old >long.lst
(ulimit -f 64; "$bin/quarn" long.asm -r -v any -l long.lst) 2>err; status=$?
check "listing over the limit: status" 0 "$status"
check "listing over the limit: messages" " * Assembling for version ANY...
long.lst: File too large
 * Assembled for version ANY in 2 passes (0 errors, 0 warnings)
 * Version ANY: 5000 bytes, 8000h to 9387h
$bin/quarn: note: long.lst is from an earlier run and was left as it was" "$(cat err)"
unchanged "listing over the limit" long.lst old
check "listing over the limit: image" 5000 "$(wc -c <long.bin)"
no_temp_files "listing over the limit"

# --- A typing text whose first block fails is not written at all, even when
# the later versions' blocks would fit.
python3 - <<'EOF'
with open("text.asm", "w") as f:
    f.write("\tifdef TI81_VER_1_1K\n\torg 0E7B9h\n")
    for i in range(86):
        f.write("\tdb " + ",".join(str((i * 10 + j) % 251) for j in range(10)) + "\n")
    f.write("\telse\n\torg 0EC2Dh\n\tdb TI81_VER_MINOR, 1, 2\n\tendif\n")
EOF
echo old >text.81
(ulimit -f 2; "$bin/quarn" text.asm -l /dev/null) 2>err; status=$?
check "typing text over the limit: status" 1 "$status"
check "typing text over the limit: message" "text.81: File too large
$bin/quarn: note: text.81 is from an earlier run and was left as it was" "$(grep -v '^ \*' err)"
unchanged "typing text over the limit" text.81 old
check "typing text over the limit: program files" \
    "text-1.1K.prg text-1.6K.prg text-1.8K.prg text-2.0V.prg" "$(echo text-*.prg)"
no_temp_files "typing text over the limit"

# --- lister and kernelpack keep their old output when it cannot be written
# completely.
python3 -c "import sys; sys.stdout.buffer.write(b'\\x41' * 60000)" | "$bin/packager" -o long.prg
echo old >long.txt
(ulimit -f 16; "$bin/lister" long.prg -f a -o long.txt) 2>err; status=$?
check "lister over the limit: status" 1 "$status"
check "lister over the limit: message" "long.txt: File too large" "$(cat err)"
unchanged "lister over the limit" long.txt old
head -c 40000 /dev/urandom >kernel.bin
echo old >kpacked.bin
(ulimit -f 64; "$bin/kernelpack") 2>err; status=$?
check "kernelpack over the limit: status" 1 "$status"
check "kernelpack over the limit: message" "kpacked.bin: File too large" "$(cat err)"
unchanged "kernelpack over the limit" kpacked.bin old
no_temp_files "lister and kernelpack over the limit"
rm kernel.bin kpacked.bin

# --- Standard output that the shell opened on an input is refused, and the
# input stays as it was.
printf '\torg 8000h\n\tnop\n' >s.asm
cp s.asm s.orig
"$bin/quarn" s.asm -r -v any -o - >>s.asm 2>err; status=$?
check "quarn -o - >>SOURCE: status" 1 "$status"
check "quarn -o - >>SOURCE: message" \
    "standard output: is an input of this run; raw image for ANY not written" "$(grep -v '^ \*' err)"
cmp -s s.asm s.orig || { echo "FAIL: quarn -o - >>SOURCE: source changed"; fail=1; }
"$bin/quarn" s.asm -r -v any -l - -o s.bin >>s.asm 2>err; status=$?
check "quarn -l - >>SOURCE: status" 1 "$status"
check "quarn -l - >>SOURCE: message" \
    "standard output: is an input of this run; listing for ANY not written" "$(grep -v '^ \*' err)"
cmp -s s.asm s.orig || { echo "FAIL: quarn -l - >>SOURCE: source changed"; fail=1; }
printf '\267\131\354' >ab.tok
cp ab.tok ab.tok.orig
"$bin/packager" ab.tok >>ab.tok 2>err; status=$?
check "packager >>INPUT: status" 1 "$status"
check "packager >>INPUT: message" "standard output: is an input of this run; not overwritten" "$(cat err)"
cmp -s ab.tok ab.tok.orig || { echo "FAIL: packager >>INPUT: input changed"; fail=1; }
"$bin/packager" ab.tok -o ab.prg
cp ab.prg ab.prg.orig
"$bin/lister" ab.prg >>ab.prg 2>err; status=$?
check "lister >>INPUT: status" 1 "$status"
check "lister >>INPUT: message" "standard output: is an input of this run; not overwritten" "$(cat err)"
cmp -s ab.prg ab.prg.orig || { echo "FAIL: lister >>INPUT: input changed"; fail=1; }

# --- Standard output that the shell opened on a file that another output
# of the run writes: the later of the two is refused, and the earlier one
# is written whole (the raw image on standard output would otherwise be
# lost when the listing is put in place over it).
printf '\torg 8000h\n\tjp later\nlater:\tnop\n' >m.asm
"$bin/quarn" m.asm -r -v any -l m.expected 2>/dev/null && rm -f m.bin
"$bin/quarn" m.asm -r -v any -o - >m.lst 2>err; status=$?
check "quarn -o - >LISTING: status" 1 "$status"
check "quarn -o - >LISTING: message" \
    "standard output: already holds the listing for ANY; raw image for ANY not written" \
    "$(grep -v '^ \*' err)"
check "quarn -o - >LISTING: listing" "$(cat m.expected)" "$(cat m.lst)"
"$bin/quarn" m.asm -r -v any -l - -o m.bin >m.bin 2>err; status=$?
check "quarn -l - -o FILE >FILE: status" 1 "$status"
check "quarn -l - -o FILE >FILE: message" \
    "m.bin: already holds the listing for ANY; raw image for ANY not written" \
    "$(grep -v '^ \*' err)"
check "quarn -l - -o FILE >FILE: listing" "$(cat m.expected)" "$(cat m.bin)"
ln m.bin hard.bin
"$bin/quarn" m.asm -r -v any -l - -o hard.bin >m.bin 2>err; status=$?
check "quarn -l - -o LINK >FILE: status" 1 "$status"
check "quarn -l - -o LINK >FILE: message" \
    "hard.bin: already holds the listing for ANY; raw image for ANY not written" \
    "$(grep -v '^ \*' err)"
rm -f hard.bin m.bin m.lst m.expected
"$bin/quarn" m.asm -r -v any -o - >m.out 2>err; status=$?
check "quarn -o - >OTHER: status" 0 "$status"
check "quarn -o - >OTHER: image" 4 "$(wc -c <m.out)"

# --- Four runs writing the same outputs at once never refuse each other,
# and every output ends whole.
mkdir same && cd same || exit 1
printf '\torg 0E7B9h\n\tdb TI81_VER_MINOR\n\tnop\n' >m.asm
"$bin/quarn" m.asm 2>expected.err || { echo "FAIL: concurrent runs: first run"; fail=1; }
mkdir expected && cp m.81 m-*.prg m-*.lst expected/
failures=0
for round in $(seq 100); do
    for k in 1 2 3 4; do "$bin/quarn" m.asm 2>"err$k" & done
    wait
    for k in 1 2 3 4; do cmp -s "err$k" expected.err || failures=$((failures + 1)); done
    for f in expected/*; do cmp -s "$f" "${f#expected/}" || failures=$((failures + 1)); done
done
check "concurrent runs: runs or outputs that differ" 0 "$failures"
no_temp_files "concurrent runs"
cd .. || exit 1

# --- A signal in the middle of a run removes its temporary files, changes
# no earlier output and ends the program with the signal. The programs read
# their input from a FIFO that is held open, so that they wait with their
# outputs begun.
set -m  # background jobs get the signals, as from a terminal
# wait_for_temp: waits until a temporary file exists (at most 10 s).
wait_for_temp() {
    for _ in $(seq 200); do
        [ -n "$(find . -maxdepth 1 -name '.*.tmp')" ] && return 0
        sleep 0.05
    done
    return 1
}
# interrupted SIGNAL NUMBER WHAT COMMAND...: runs COMMAND with the FIFO as
# standard input, signals it once its output is begun, and checks.
interrupted() {
    local signal=$1 number=$2 what=$3
    shift 3
    rm -f in.fifo
    mkfifo in.fifo
    "$@" <in.fifo 2>/dev/null &
    local pid=$!
    exec 3>in.fifo
    printf '\torg 8000h\n' >&3
    wait_for_temp || { echo "FAIL: $what: no temporary file seen"; fail=1; }
    kill "-$signal" "$pid"
    wait "$pid"
    local status=$?
    exec 3>&-
    check "$what: status" $((128 + number)) "$status"
    no_temp_files "$what"
}
# A run writing through a dangling link makes the file behind it; a second
# run that finishes first puts its output there, with a new file's mode.
# The first run, interrupted, leaves that output alone.
ln -s made.lst link.lst
rm -f in.fifo
mkfifo in.fifo
(umask 022 && exec "$bin/quarn" - -r -v any -l link.lst -o first.bin <in.fifo 2>/dev/null) &
pid=$!
exec 3>in.fifo
printf '\torg 8000h\n' >&3
for _ in $(seq 200); do
    [ -e made.lst ] && break
    sleep 0.05
done
(umask 022 && "$bin/quarn" m.asm -r -v any -l link.lst -o second.bin 2>/dev/null)
check "a second run through a dangling link: mode" 644 "$(stat -c %a made.lst)"
kill -INT "$pid"
wait "$pid"
check "the first run through the dangling link, on SIGINT: status" 130 "$?"
exec 3>&-
check "the second run's listing after the first run's SIGINT" "Source File: m.asm" \
    "$(sed -n 2p made.lst 2>&1)"
no_temp_files "two runs through a dangling link"
rm -f link.lst made.lst first.bin second.bin

for signal in INT:2 TERM:15 HUP:1; do
    name=${signal%:*} number=${signal#*:}
    echo old >old.lst
    echo old >old.bin
    interrupted "$name" "$number" "quarn on SIG$name" "$bin/quarn" - -r -v any -l old.lst -o old.bin
    unchanged "quarn on SIG$name" old.lst old
    unchanged "quarn on SIG$name" old.bin old
    echo old >old.txt
    interrupted "$name" "$number" "lister on SIG$name" "$bin/lister" - -o old.txt
    unchanged "lister on SIG$name" old.txt old
done
set +m

exit $fail
