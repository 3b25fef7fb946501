#!/usr/bin/env bash
# The case runner itself: --update writes back exactly the committed
# expected files of cases of every shape (out/ files, a changed in/ file,
# a status, variant/ streams and files, an opted-out case) after they are
# deleted; a wrong expected file fails the check and --update mends it;
# quarn's source argument is found as quarn finds it; malformed folders are
# refused with a message. A folder written the old way (the run through
# standard input stored whole in variant/, a version number in the version
# lines) is accepted, and --update and --tidy write it the current way; the
# version is matched, not ignored; under an emulator only the text outputs
# may have CRLF line ends.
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

    # A folder written the old way: both runs' files as quarn writes them,
    # a version number in every version line. It passes, and --update and
    # --tidy both write it the current way: no variant/ (the run through
    # standard input gives what is derived from the first run), the
    # version marked.
    quarn = os.path.join(bin_dir, "quarn")
    source = b"        org 0E000h\nstart:  ld a,10\n        warning \"check this\"\n        ret\n"

    def quarn_run(args, stdin=b""):
        with tempfile.TemporaryDirectory() as run_dir:
            with open(os.path.join(run_dir, "p.asm"), "wb") as f:
                f.write(source)
            proc = subprocess.run([quarn, *args], cwd=run_dir, input=stdin, capture_output=True,
                                  env=dict(os.environ, LC_ALL="C"))
            files = {rel: data for rel, (_, data) in tree(run_dir).items() if rel != "p.asm"}
        return proc, files

    def write_files(base, proc, files):
        os.makedirs(base, exist_ok=True)
        for name, data in [("stderr", proc.stderr)] + [("out/" + rel, data) for rel, data in files.items()]:
            os.makedirs(os.path.dirname(os.path.join(base, name)), exist_ok=True)
            with open(os.path.join(base, name), "wb") as f:
                f.write(data.replace(b"Quarn version " + run_case.VERSION + b"\n", b"Quarn version 0.9\n"))

    old_way = os.path.join(work, "old-way", "old-way")
    os.makedirs(os.path.join(old_way, "in"))
    with open(os.path.join(old_way, "in", "p.asm"), "wb") as f:
        f.write(source)
    with open(os.path.join(old_way, "cmd"), "w") as f:
        f.write("quarn p.asm -v 1.1K,2.0V\n")
    first, first_files = quarn_run(["p.asm", "-v", "1.1K,2.0V"])
    second, second_files = quarn_run(["-", "-v", "1.1K,2.0V"], source)
    check("the old-way case's runs write a listing and a program file",
          {"p-1.1K+2.0V.prg", "p-1.1K.lst", "output-1.1K+2.0V.prg", "output-1.1K.lst"} <=
          set(first_files) | set(second_files) and b"p.asm:3: warning" in first.stderr,
          f"{sorted(first_files)} {sorted(second_files)} {first.stderr!r}")
    write_files(old_way, first, first_files)
    write_files(os.path.join(old_way, "variant"), second, second_files)
    status, out = runner(old_way)
    check("an old-way folder passes", status == 0, out)
    tidy = os.path.join(work, "old-way-tidy", "old-way")
    shutil.copytree(old_way, tidy)
    for args, folder in [(["--update"], old_way), (["--tidy"], tidy)]:
        status, out = runner(*args, folder)
        check(f"{args[0]} on an old-way folder succeeds", status == 0, out)
        check(f"{args[0]} removes the variant/ that the derivation gives",
              not os.path.exists(os.path.join(folder, "variant")), out)
        listing = tree(folder).get("out/p-1.1K.lst", ("", b""))[1]
        check(f"{args[0]} marks the version", listing.startswith(b"Quarn version @VERSION@\n"),
              listing[:40])
        status, out = runner(folder)
        check(f"the folder that {args[0]} wrote passes", status == 0, out)
    check("--update and --tidy write the same folder", tree(old_way) == tree(tidy))

    # The version is matched, not ignored: a build of another version fails
    # the listing and the --version line.
    for case in ("quarn/opt-long-version", "quarn/example-minimal"):
        proc = subprocess.run([sys.executable, os.path.join(src, "tests", "run_case.py"),
                               "--bin-dir", bin_dir, os.path.join(cases_dir, case)],
                              capture_output=True, text=True,
                              env=dict(os.environ, QUARN_CASE_VERSION="9.9"))
        check(f"{case} fails when the build is not of the version expected",
              proc.returncode == 1 and "differs" in proc.stdout, proc.stdout)

# Under an emulator (the Windows run) a text output may end its lines with
# CR LF: standard error, and quarn's listings and export files (on standard
# output too); every other output is compared byte for byte.
run_case.EMULATOR = ["wine"]
for argv, output, text in [
    (["quarn", "a.asm", "-r"], "a-1.1K.bin", False),
    (["quarn", "a.asm", "-r"], "a-1.1K.lst", True),
    (["quarn", "a.asm"], "a.81", False),
    (["quarn", "a.asm"], "a-1.1K+2.0V.prg", False),
    (["quarn", "a.asm", "-x", "sym.txt"], "sym-1.1K.txt", True),
    (["quarn", "a.asm", "-x", "sym.txt"], "a.exp", False),
    (["quarn", "a.asm", "-lnames"], "names", True),
    (["quarn", "-", "-v", "any"], "output.lst", True),
    (["quarn", "-", "-v", "any"], "output.prg", False),
    (["quarn", "src/a.asm"], "src/a-2.0V.exp", True),
    (["quarn", "a.asm", "-o", "-"], "stdout", False),
    (["quarn", "a.asm", "-l", "-"], "stdout", True),
    (["quarn", "a.asm", "-x-"], "stdout", True),
    (["quarn", "a.asm"], "stderr", True),
    (["lister", "a.prg"], "stdout", False),
    (["lister", "a.prg", "-o", "a.txt"], "a.txt", False),
    (["packager", "a.bin"], "stderr", True),
]:
    streams, text_file = run_case.text_outputs(argv)
    got = output in streams if output in run_case.EXPECTED_STREAMS else text_file(output)
    check(f"{output} of {argv} is {'text' if text else 'bytes'}", got == text)
    check(f"CR LF in {output} of {argv} is {'accepted' if text else 'a difference'}",
          run_case.same(b"a\r\nb\r\n", b"a\nb\n", got) == text)
check("bytes are compared as they are", not run_case.same(b"a\r\n", b"a\n", False) and
      run_case.same(b"a\r\n", b"a\r\n", False))

for failure in failures:
    print(failure)
print(f"run_case: {len(failures)} failures")
sys.exit(1 if failures else 0)
EOF
