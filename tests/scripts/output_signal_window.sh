#!/bin/bash
# A signal that arrives while a program puts its outputs in place does not
# end it: the outputs are all put in place and the program ends with its
# own exit status. Before that point a signal ends the program with the
# signal and leaves every output as it was. First for each program with
# every rename slowed down under strace, the signal sent once the first
# output is in place; then quarn with eight outputs, signalled at random
# moments of many runs: each run either ends with the signal and changes
# nothing, or ends with status 0 and changes every output, and leaves no
# temporary file.
# Usage: output_signal_window.sh BIN_DIR SOURCE_DIR
bin=$(cd "$1" && pwd) || exit 1
. "$2/tests/scripts/lib/skip.bash"
command -v strace >/dev/null || skip "signals while outputs are put in place: no strace"
command -v python3 >/dev/null || skip "signals while outputs are put in place: no python3"
. "$2/tests/scripts/lib/work.bash"
set -m  # background jobs get the signals, as from a terminal

printf '\torg 0E7B9h\n\tdb TI81_VER_MINOR\n\tnop\n' >m.asm
printf '\267\131\354' >ab.tok
"$bin/packager" ab.tok -o ab.prg
printf '\001\002' >kernel.bin
echo old >old

# --- Each program, its renames held up for half a second each.
# slowed_commit WHAT COMMAND... -- OUTPUT...: runs COMMAND with every
# output at "old", sends SIGINT once the first output has changed, and
# checks the status and that every output changed.
slowed_commit() {
    local what=$1 command=() outputs=() output pid status left
    shift
    while [ "$1" != -- ]; do command+=("$1"); shift; done
    shift
    outputs=("$@")
    for output in "${outputs[@]}"; do cp old "$output"; done
    # (A sanitizer build's leak check cannot run under a tracer.)
    ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 \
        -e inject=rename,renameat,renameat2:delay_exit=500000 "${command[@]}" 2>/dev/null &
    pid=$!
    for _ in $(seq 500); do
        cmp -s old "${outputs[0]}" || break
        sleep 0.01
    done
    kill -INT "$(pgrep -P "$pid")"
    wait "$pid"
    status=$?
    check "$what, SIGINT while its outputs are put in place: status" 0 "$status"
    for output in "${outputs[@]}"; do
        cmp -s old "$output" && { echo "FAIL: $what: $output not put in place"; fail=1; }
    done
    left=$(find . -name '.*.tmp')
    check "$what: temporary files left" "" "$left"
}
slowed_commit quarn "$bin/quarn" m.asm -r -v 1.1K,2.0V -- \
    m-1.1K.lst m-1.1K.bin m-2.0V.lst m-2.0V.bin
slowed_commit lister "$bin/lister" ab.prg -o ab.txt -- ab.txt
slowed_commit packager "$bin/packager" ab.tok -o ab2.prg -- ab2.prg
slowed_commit kernelpack "$bin/kernelpack" -- kpacked.bin

# --- quarn with eight outputs (four listings, four images), SIGINT at a
# random moment of each run, from its start to past its usual end.
python3 - "$bin/quarn" <<'EOF' || fail=1
import glob, os, random, signal, subprocess, sys, time

command = [sys.argv[1], "m.asm", "-r", "-l", "w.lst", "-o", "w.bin"]
subprocess.run(command, stderr=subprocess.DEVNULL, check=True)
outputs = sorted(glob.glob("w-*.lst") + glob.glob("w-*.bin"))
assert len(outputs) == 8, outputs
new = {name: open(name, "rb").read() for name in outputs}

def start():
    return subprocess.Popen(command, stderr=subprocess.DEVNULL,
                            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))

began = time.monotonic()
for _ in range(5):
    start().wait()
usual = (time.monotonic() - began) / 5

random.seed(81)
outcomes = {}
wrong = 0
for trial in range(300):
    for name in outputs:
        with open(name, "wb") as f:
            f.write(b"old")
    run = start()
    time.sleep(0 if trial < 5 else random.uniform(0, 1.5 * usual))
    run.send_signal(signal.SIGINT)
    status = run.wait()
    changed = [open(name, "rb").read() == new[name] for name in outputs]
    state = "all new" if all(changed) else "none new" if not any(changed) else "some new"
    outcome = ("signal" if status == -signal.SIGINT else "status %d" % status, state)
    outcomes[outcome] = outcomes.get(outcome, 0) + 1
    if outcome not in (("signal", "none new"), ("status 0", "all new")):
        wrong += 1
    if glob.glob(".*.tmp"):
        print("FAIL: trial %d left %s" % (trial, glob.glob(".*.tmp")))
        sys.exit(1)
if wrong or ("signal", "none new") not in outcomes:
    print("FAIL: signals at random moments: %d runs of 300 ended otherwise: %s" % (wrong, outcomes))
    sys.exit(1)
EOF

exit $fail
