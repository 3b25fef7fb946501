#!/usr/bin/env bash
# The case runner itself: --update writes back exactly the committed
# expected files of cases of every shape (out/ files, a changed in/ file,
# a status, variant/ streams and files, an opted-out case) after they are
# deleted; a wrong expected file fails the check and --update mends it;
# quarn's source argument is found as quarn finds it; malformed folders are
# refused with a message.
# Arguments: the bin directory and the source directory.
set -u
bin=$(cd "$1" && pwd) || exit 1
src=$(cd "$2" && pwd) || exit 1
command -v python3 >/dev/null || { echo "python3 missing: skipped"; exit 77; }
exec python3 - "$bin" "$src" <<'EOF'
import os
import shutil
import subprocess
import sys
import tempfile

bin_dir, src = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(src, "tests"))
import run_case  # noqa: E402

failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append(f"FAIL: {what}" + (f"\n  {detail}" if detail else ""))


def runner(*args):
    proc = subprocess.run([sys.executable, os.path.join(src, "tests", "run_case.py"),
                           "--bin-dir", bin_dir, *args], capture_output=True, text=True)
    return proc.returncode, proc.stdout


def tree(root):
    return run_case.snapshot(root) if os.path.isdir(root) else {}


# quarn's source argument: the last one that is no option and no option's value.
for argv, source in [
    (["quarn", "a.asm"], "a.asm"),
    (["quarn", "a.asm", "b.asm", "-r"], "b.asm"),
    (["quarn", "-o", "x.asm", "a.asm"], "a.asm"),
    (["quarn", "-ox.asm", "a.asm", "-l", "l.asm"], "a.asm"),
    (["quarn", "a.asm", "-v", "1.1K", "-I", "inc", "-D", "X=1", "-n", "N", "-x", "e"], "a.asm"),
    (["quarn", "-rfoo", "a.asm"], "a.asm"),
    (["quarn", "-", "-r"], "-"),
    (["quarn", "-r", "-v", "any"], None),
    (["quarn", "a.asm", "-o"], "a.asm"),
]:
    got = run_case.quarn_source(argv)
    check(f"source of {argv}", got == source, f"got {got!r}, expected {source!r}")

# One case of each shape, chosen by what its folder holds.
cases_dir = os.path.join(src, "tests", "cases")
folders = sorted(os.path.join(cases_dir, p, c) for p in os.listdir(cases_dir)
                 if os.path.isdir(os.path.join(cases_dir, p))
                 for c in os.listdir(os.path.join(cases_dir, p))
                 if os.path.exists(os.path.join(cases_dir, p, c, "cmd")))
shapes = {
    "out/": lambda c: os.path.isdir(os.path.join(c, "out")),
    "a changed in/ file": lambda c: any(rel in tree(os.path.join(c, "in"))
                                        for rel in tree(os.path.join(c, "out"))),
    "status": lambda c: os.path.exists(os.path.join(c, "status")),
    "stdout": lambda c: os.path.exists(os.path.join(c, "stdout")),
    "variant/out/": lambda c: os.path.isdir(os.path.join(c, "variant", "out")),
    "variant/stderr": lambda c: os.path.exists(os.path.join(c, "variant", "stderr")),
    "variant/status": lambda c: os.path.exists(os.path.join(c, "variant", "status")),
    "no-stdin": lambda c: os.path.exists(os.path.join(c, "no-stdin")),
    "setup": lambda c: os.path.exists(os.path.join(c, "setup")),
}
EXPECTED = ("stdout", "stderr", "status", "out", "variant")
with tempfile.TemporaryDirectory() as work:
    for shape, has in shapes.items():
        chosen = next((c for c in folders if has(c)), None)
        if chosen is None:
            check(f"a case with {shape}", False, "none found")
            continue
        name = os.path.basename(chosen)
        copy = os.path.join(work, shape.replace("/", "_").replace(" ", "_"), name)
        shutil.copytree(chosen, copy, symlinks=True)
        for entry in EXPECTED:
            path = os.path.join(copy, entry)
            if os.path.isdir(path):
                shutil.rmtree(path)
            elif os.path.exists(path):
                os.remove(path)
        status, out = runner("--update", copy)
        check(f"--update on {name} ({shape}) succeeds", status == 0, out)
        check(f"--update on {name} ({shape}) writes the committed files",
              tree(copy) == tree(chosen),
              f"differs in {sorted(set(tree(copy).items()) ^ set(tree(chosen).items()))[:3]}")
        status, out = runner("--update", copy)
        check(f"a second --update on {name} changes nothing", status == 0 and
              all(line.startswith(("update ", "ok ")) for line in out.splitlines()), out)

    # A wrong expected file fails the check, and --update mends it.
    chosen = next(c for c in folders if shapes["variant/stderr"](c))
    copy = os.path.join(work, "wrong", os.path.basename(chosen))
    shutil.copytree(chosen, copy, symlinks=True)
    with open(os.path.join(copy, "variant", "stderr"), "ab") as f:
        f.write(b"one line too many\n")
    status, out = runner(copy)
    check("a wrong variant/stderr fails", status == 1 and "stdin run: stderr differs" in out, out)
    status, out = runner("--update", copy)
    check("--update names the file it mends", "  changed " in out and "variant/stderr" in out
          and "-one line too many" in out, out)
    check("--update mends it", tree(copy) == tree(chosen))

    # Folders the runner refuses, each with its message.
    plain = next(c for c in folders if os.path.basename(os.path.dirname(c)) == "quarn"
                 and not os.path.exists(os.path.join(c, "no-stdin"))
                 and not os.path.isdir(os.path.join(c, "variant")))
    for what, change, message in [
        ("an old stdin-variant file", lambda c: open(os.path.join(c, "stdin-variant"), "w").close(),
         "stdin-variant is no longer read"),
        ("an empty no-stdin file", lambda c: open(os.path.join(c, "no-stdin"), "w").close(),
         "no-stdin must say why"),
        ("variant/ beside no-stdin", lambda c: (open(os.path.join(c, "no-stdin"), "w").write("x\n"),
                                                os.makedirs(os.path.join(c, "variant"))),
         "variant/ is given but the case has no run through standard input"),
    ]:
        copy = os.path.join(work, "refused-" + what.replace(" ", "-"), os.path.basename(plain))
        shutil.copytree(plain, copy, symlinks=True)
        change(copy)
        status, out = runner(copy)
        check(f"{what} is refused", status == 1 and message in out, out)

for failure in failures:
    print(failure)
print(f"run_case: {len(failures)} failures")
sys.exit(1 if failures else 0)
EOF
