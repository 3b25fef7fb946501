#!/usr/bin/env python3
"""Runs black-box case folders and compares every output byte for byte.

The case format is described in tests/README.md.

    run_case.py [--bin-dir DIR] CASE...           check the cases
    run_case.py [--bin-dir DIR] --update CASE...  rewrite their expected files
"""
import argparse
import difflib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = {"quarn", "lister", "packager", "kernelpack", "zsim"}
# quarn's options that take a value, attached or as the next argument.
QUARN_VALUE_OPTIONS = set("olxnvID")
EXPECTED_STREAMS = ("stdout", "stderr")
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# QUARN_CASE_EMULATOR runs the programs of another system through a command
# (for the Windows build: "wine", with the programs named NAME.exe). The
# cases that hold a linux-only file (saying why) are skipped then, and those
# that hold a windows-only file run only then. Text outputs of such a run
# may have CRLF line ends where the expected file has LF.
EMULATOR = shlex.split(os.environ.get("QUARN_CASE_EMULATOR", ""))
SKIPPED = 77


def read_optional(path, default=b""):
    if os.path.exists(path):
        with open(path, "rb") as f:
            return f.read()
    return default


def snapshot(root):
    files = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in filenames + [d for d in dirnames if os.path.islink(os.path.join(dirpath, d))]:
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root)
            if os.path.islink(full):
                files[rel] = ("link", os.readlink(full))
            elif os.path.isfile(full):
                with open(full, "rb") as f:
                    files[rel] = ("file", f.read())
    return files


def show(data, limit=2000):
    text = repr(data)
    return text if len(text) <= limit else text[:limit] + "..."


class Expected:
    """What one run must give: exit status, the two streams, out/ files."""

    def __init__(self, status=0, streams=None, out=None):
        self.status = status
        self.streams = streams or {name: b"" for name in EXPECTED_STREAMS}
        self.out = out or {}


def load_expected(base, fallback=None):
    """The expected files of base; with a fallback, base holds only what
    differs from it (a variant/ folder), and out/ replaces the fallback's
    out/ as a whole."""
    expected = Expected()
    status_path = os.path.join(base, "status")
    if os.path.exists(status_path):
        expected.status = int(read_optional(status_path).strip() or b"0")
    elif fallback:
        expected.status = fallback.status
    for name in EXPECTED_STREAMS:
        path = os.path.join(base, name)
        if os.path.exists(path) or not fallback:
            expected.streams[name] = read_optional(path)
        else:
            expected.streams[name] = fallback.streams[name]
    out_dir = os.path.join(base, "out")
    if os.path.isdir(out_dir):
        expected.out = snapshot(out_dir)
    elif fallback:
        expected.out = dict(fallback.out)
    return expected


class Run:
    """One run of the program in a fresh directory: what it printed and the
    directory's files before and after."""

    def __init__(self, status, streams, before, after):
        self.status = status
        self.streams = streams
        self.before = before
        self.after = after


def run_program(case, bin_dir, argv, stdin_data, stdin_file=None):
    """Runs argv in a temp directory prepared from in/ and setup. With
    stdin_file, standard input is that file of the prepared directory."""
    with tempfile.TemporaryDirectory(prefix="case-") as work:
        in_dir = os.path.join(case, "in")
        if os.path.isdir(in_dir):
            shutil.copytree(in_dir, work, dirs_exist_ok=True, symlinks=True)
        setup = os.path.join(case, "setup")
        if os.path.exists(setup):
            subprocess.run(["sh", setup], cwd=work, check=True)
        before = snapshot(work)
        if stdin_file is not None:
            entry = before.get(os.path.normpath(stdin_file))
            if not entry or entry[0] != "file":
                raise CaseError(f"the source {stdin_file!r} is no file of in/ to give on standard "
                                "input; a case whose source cannot be given so opts out with no-stdin")
            stdin_data = entry[1]
        env = dict(os.environ, LC_ALL="C")
        executable = os.path.join(bin_dir, argv[0])
        if EMULATOR:
            argv = EMULATOR + [executable + ".exe"] + argv[1:]
            executable = shutil.which(EMULATOR[0])
        # stdin-from names a file of the prepared directory that is standard
        # input itself: a regular file, not a pipe.
        stdin_from = read_optional(os.path.join(case, "stdin-from")).decode().strip()
        if stdin_from and stdin_file is None:
            with open(os.path.join(work, stdin_from), "rb") as feed:
                proc = subprocess.run(argv, executable=executable, cwd=work,
                                      stdin=feed, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      env=env, timeout=120)
        else:
            proc = subprocess.run(argv, executable=executable, cwd=work,
                                  input=stdin_data, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  env=env, timeout=120)
        after = snapshot(work)
    return Run(proc.returncode, {"stdout": proc.stdout, "stderr": proc.stderr}, before, after)


def same(got, want):
    """Byte for byte; under an emulator also with every LF written as CRLF
    (a text output of Windows)."""
    if got == want or not EMULATOR or not isinstance(got, bytes):
        return got == want
    return b"\r\n" in got and got == want.replace(b"\n", b"\r\n")


def compare(run, expected, label):
    failures = []
    if run.status != expected.status:
        failures.append(f"{label}: exit status {run.status}, expected {expected.status}")
    for name in EXPECTED_STREAMS:
        got, want = run.streams[name], expected.streams[name]
        if not same(got, want):
            failures.append(f"{label}: {name} differs\n  got:      {show(got)}\n  expected: {show(want)}")
    files = dict(run.before)
    files.update(expected.out)
    for rel in sorted(set(files) | set(run.after)):
        if rel not in run.after:
            failures.append(f"{label}: file {rel} missing")
        elif rel not in files:
            failures.append(f"{label}: unexpected file {rel}: {show(run.after[rel][1], 400)}")
        elif run.after[rel][0] != files[rel][0] or not same(run.after[rel][1], files[rel][1]):
            failures.append(f"{label}: file {rel} differs\n  got:      {show(run.after[rel][1])}\n"
                            f"  expected: {show(files[rel][1])}")
    return failures


class CaseError(Exception):
    """A case folder that cannot be run as it stands."""


def quarn_source(argv):
    """The source argument of a quarn command line: the last argument that
    is neither an option nor an option's value, as quarn takes it."""
    source, i = None, 1
    while i < len(argv):
        arg = argv[i]
        if arg.startswith("-") and len(arg) > 1:
            if arg[1] in QUARN_VALUE_OPTIONS and len(arg) == 2:
                i += 1
        else:
            source = arg
        i += 1
    return source


def stdin_run(case, argv):
    """For a quarn case, the command line of its run through standard input
    and the source file whose text is fed, or None when the case has none."""
    if os.path.exists(os.path.join(case, "stdin-variant")):
        raise CaseError("stdin-variant is no longer read: every quarn case runs through standard "
                        "input; remove the file")
    opt_out = os.path.join(case, "no-stdin")
    has_variant = os.path.isdir(os.path.join(case, "variant"))
    if argv[0] != "quarn" or os.path.exists(opt_out):
        if os.path.exists(opt_out) and not read_optional(opt_out).strip():
            raise CaseError("no-stdin must say why standard input cannot stand in for the source")
        if has_variant:
            raise CaseError("variant/ is given but the case has no run through standard input")
        return None
    source = quarn_source(argv)
    if source == "-":
        if has_variant:
            raise CaseError("variant/ is given but the case reads standard input already")
        return None
    if source is None:
        raise CaseError("the command line names no source; a case whose source cannot be given "
                        "on standard input opts out with no-stdin")
    return [a if a != source else "-" for a in argv], source


def load_case(case):
    with open(os.path.join(case, "cmd"), encoding="utf-8") as f:
        argv = shlex.split(f.read())
    if not argv or argv[0] not in PROGRAMS:
        raise CaseError(f"unknown program {argv[0] if argv else ''!r} in cmd")
    return argv, read_optional(os.path.join(case, "stdin"))


def check_case(case, bin_dir):
    argv, stdin_data = load_case(case)
    expected = load_expected(case)
    failures = compare(run_program(case, bin_dir, argv, stdin_data), expected, "run")
    variant = stdin_run(case, argv)
    if variant:
        variant_expected = load_expected(os.path.join(case, "variant"), expected)
        run = run_program(case, bin_dir, variant[0], b"", stdin_file=variant[1])
        failures += compare(run, variant_expected, "stdin run")
    return failures


# --update: the expected files rewritten from a real run.

def is_text(data):
    return b"\0" not in data and all(b >= 32 or b in b"\t\r\n" for b in data)


def describe(path, old, new):
    """Prints what changed in one expected file (None: no such file)."""
    if old is None:
        print(f"  new {path}")
    elif new is None:
        print(f"  removed {path}")
    else:
        print(f"  changed {path}")
    old_kind, old_data = old if old else ("file", b"")
    new_kind, new_data = new if new else ("file", b"")
    if old_kind == new_kind == "file" and is_text(old_data) and is_text(new_data):
        diff = list(difflib.unified_diff(old_data.decode("latin-1").splitlines(),
                                         new_data.decode("latin-1").splitlines(), lineterm="", n=1))
        for line in diff[2:42]:
            print(f"    {line}")
        if len(diff) > 42:
            print(f"    ... {len(diff) - 42} more diff lines")
    elif old_kind == new_kind == "file":
        print(f"    binary, {len(old_data)} -> {len(new_data)} bytes")
    else:
        print(f"    {show(old_data if old else None, 200)} -> {show(new_data if new else None, 200)}")


def current(path):
    if os.path.islink(path):
        return ("link", os.readlink(path))
    if os.path.isfile(path):
        return ("file", read_optional(path))
    return None


def put(path, entry, shown):
    """Makes path hold entry (None: no file), printing the change."""
    old = current(path)
    if old == entry:
        return
    describe(shown, old, entry)
    if old is not None:
        os.remove(path)
    if entry is not None:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if entry[0] == "link":
            os.symlink(entry[1], path)
        else:
            with open(path, "wb") as f:
                f.write(entry[1])


def written_files(run, label):
    """The files a run wrote or changed, as out/ holds them."""
    gone = sorted(set(run.before) - set(run.after))
    if gone:
        raise CaseError(f"{label}: the program removes {', '.join(gone)}, which out/ cannot express")
    return {rel: value for rel, value in run.after.items() if run.before.get(rel) != value}


def put_out(base, files, shown):
    out_dir = os.path.join(base, "out")
    old = snapshot(out_dir) if os.path.isdir(out_dir) else {}
    for rel in sorted(set(old) | set(files)):
        put(os.path.join(out_dir, rel), files.get(rel), f"{shown}/out/{rel}")
    remove_empty_dirs(out_dir)


def remove_empty_dirs(top):
    if not os.path.isdir(top) or os.path.islink(top):
        return
    for dirpath, _, _ in sorted(os.walk(top), key=lambda entry: -len(entry[0])):
        if not os.listdir(dirpath):
            os.rmdir(dirpath)


def status_entry(status, omit_zero):
    return None if status == 0 and omit_zero else ("file", f"{status}\n".encode())


def update_case(case, bin_dir):
    argv, stdin_data = load_case(case)
    name = os.path.relpath(case)
    run = run_program(case, bin_dir, argv, stdin_data)
    old = load_expected(case)
    # An expected file that already holds the right bytes is left alone,
    # also an out/ file that repeats an unchanged file of in/.
    files = {rel: value for rel, value in old.out.items() if run.after.get(rel) == value}
    files.update(written_files(run, "run"))
    if run.status != old.status:
        put(os.path.join(case, "status"), status_entry(run.status, True), f"{name}/status")
    for stream in EXPECTED_STREAMS:
        if run.streams[stream] != old.streams[stream]:
            data = run.streams[stream]
            put(os.path.join(case, stream), ("file", data) if data else None, f"{name}/{stream}")
    put_out(case, files, name)

    variant = stdin_run(case, argv)
    if not variant:
        return
    main = Expected(run.status, run.streams, files)
    vrun = run_program(case, bin_dir, variant[0], b"", stdin_file=variant[1])
    vbase = os.path.join(case, "variant")
    vshown = f"{name}/variant"
    put(os.path.join(vbase, "status"),
        None if vrun.status == main.status else status_entry(vrun.status, False), f"{vshown}/status")
    for stream in EXPECTED_STREAMS:
        data = vrun.streams[stream]
        put(os.path.join(vbase, stream), None if data == main.streams[stream] else ("file", data),
            f"{vshown}/{stream}")
    vold = load_expected(vbase, main)
    vfiles = {rel: value for rel, value in vold.out.items() if vrun.after.get(rel) == value}
    vfiles.update(written_files(vrun, "stdin run"))
    put_out(vbase, {} if vfiles == main.out else vfiles, vshown)
    remove_empty_dirs(vbase)


def skip_reason(case):
    """Why the case does not run on this system, or None."""
    only = "linux-only" if EMULATOR else "windows-only"
    path = os.path.join(case, only)
    if not os.path.exists(path):
        return None
    reason = read_optional(path).decode().strip()
    if not reason:
        raise SystemExit(f"{os.path.relpath(case)}: {only} must say why the case runs only there")
    return f"{only}: {reason}"


def main():
    parser = argparse.ArgumentParser(description="Runs black-box case folders (tests/README.md).")
    parser.add_argument("--bin-dir", default=os.path.join(ROOT, "build", "bin"),
                        help="where the programs are (default: build/bin)")
    parser.add_argument("--update", action="store_true",
                        help="rewrite the expected files of the cases from a real run")
    parser.add_argument("cases", nargs="+", metavar="CASE")
    args = parser.parse_args()
    bin_dir = os.path.abspath(args.bin_dir)

    failed = False
    skipped = ran = 0
    for case in args.cases:
        case = os.path.abspath(case)
        shown = os.path.relpath(case)
        reason = skip_reason(case)
        if reason:
            print(f"skip {shown}: {reason}")
            skipped += 1
            continue
        ran += 1
        try:
            if args.update:
                print(f"update {shown}")
                update_case(case, bin_dir)
            failures = check_case(case, bin_dir)
        except CaseError as error:
            failures = [str(error)]
        if failures:
            failed = True
            print(f"FAIL {shown}")
            for failure in failures:
                print(failure)
        else:
            print(f"ok {shown}")
    sys.exit(1 if failed else SKIPPED if skipped and not ran else 0)


if __name__ == "__main__":
    main()
