#!/usr/bin/env python3
"""Runs black-box case folders and compares every output byte for byte.

The case format is described in tests/README.md.

    run_case.py [--bin-dir DIR] CASE...           check the cases
    run_case.py [--bin-dir DIR] --update CASE...  rewrite their expected files
    run_case.py --tidy CASE...                    write their folders the current way
"""
import argparse
import difflib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = {"quarn", "lister", "packager", "kernelpack", "zsim"}
# quarn's options that take a value, attached or as the next argument.
QUARN_VALUE_OPTIONS = set("olxnvID")
# The options that name an output file, and the extension of each kind of
# output named after the source (a listing and an export file are text).
QUARN_NAMING_OPTIONS = "olx"
QUARN_TEXT_KINDS = {"l": "lst", "x": "exp"}
EXPECTED_STREAMS = ("stdout", "stderr")
STDIO_NAME = "-"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# QUARN_CASE_EMULATOR runs the programs of another system through a command
# (for the Windows build: "wine", with the programs named NAME.exe). The
# cases that hold a linux-only file (saying why) are skipped then, and those
# that hold a windows-only file run only then. The text outputs of such a
# run may have CRLF line ends where the expected file has LF.
EMULATOR = shlex.split(os.environ.get("QUARN_CASE_EMULATOR", ""))
SKIPPED = 77

# The tool-chain's version is matched, not stored: an expected file holds
# VERSION_MARK where the programs print the version (a listing's first
# line, the line of --version), and the runner puts the version of the
# build in (QUARN_CASE_VERSION, which CTest sets from the project version;
# else the project version in CMakeLists.txt). A version number there, as
# older folders hold it, is read as the mark.
VERSION_MARK = b"@VERSION@"
VERSION_TEXT = rb"(?:@VERSION@|[0-9][0-9A-Za-z.+-]*)"
# The first line of a listing, in any output.
LISTING_VERSION_LINE = re.compile(rb"(?m)^(Quarn version )(" + VERSION_TEXT + rb")(?=\r?$)")


def about_version_line(program):
    """The line of --version on standard output: the program's name and the
    version."""
    return re.compile(rb"(?m)^(" + re.escape(program.encode()) + rb" )(" + VERSION_TEXT +
                      rb")(?=\r?$)")


def toolchain_version():
    version = os.environ.get("QUARN_CASE_VERSION")
    if version:
        return version.encode()
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"^project\([^)]*\bVERSION\s+([^\s)]+)", f.read(), re.M)
    if not found:
        raise SystemExit("run_case.py: no project version in CMakeLists.txt")
    return found.group(1).encode()


VERSION = toolchain_version()


def version_lines(stream, program):
    patterns = [LISTING_VERSION_LINE]
    if stream == "stdout":
        patterns.append(about_version_line(program))
    return patterns


def with_version(data, stream=None, program=""):
    """An expected file's bytes as the current build must give them: the
    current version in every version line, for the mark or for the number
    that an older folder holds there."""
    for pattern in version_lines(stream, program):
        data = pattern.sub(lambda m: m.group(1) + VERSION, data)
    return data


def version_marked(data, stream=None, program=""):
    """A run's output as an expected file holds it: the current version in
    a version line replaced by the mark."""
    for pattern in version_lines(stream, program):
        data = pattern.sub(lambda m: m.group(1) + (VERSION_MARK if m.group(2) == VERSION
                                                   else m.group(2)), data)
    return data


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


def load_expected(base, program, fallback=None):
    """The expected files of base, with the current version put in; with a
    fallback, base holds only what differs from it (a variant/ folder), and
    out/ replaces the fallback's out/ as a whole."""
    expected = Expected()
    status_path = os.path.join(base, "status")
    if os.path.exists(status_path):
        expected.status = int(read_optional(status_path).strip() or b"0")
    elif fallback:
        expected.status = fallback.status
    for name in EXPECTED_STREAMS:
        path = os.path.join(base, name)
        if os.path.exists(path) or not fallback:
            expected.streams[name] = with_version(read_optional(path), name, program)
        else:
            expected.streams[name] = fallback.streams[name]
    out_dir = os.path.join(base, "out")
    if os.path.isdir(out_dir):
        expected.out = {rel: (kind, with_version(data) if kind == "file" else data)
                        for rel, (kind, data) in snapshot(out_dir).items()}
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


# What quarn's command line says about its outputs.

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


def quarn_values(argv):
    """The value of each of quarn's options that takes one (the last one
    given), by its letter."""
    values, i = {}, 1
    while i < len(argv):
        arg = argv[i]
        if arg.startswith("-") and len(arg) > 1 and arg[1] in QUARN_VALUE_OPTIONS:
            if len(arg) > 2:
                values[arg[1]] = arg[2:]
            elif i + 1 < len(argv):
                i += 1
                values[arg[1]] = argv[i]
        i += 1
    return values


def extension_dot(path):
    """Where a name's extension begins: the last '.' of its last component,
    not one that begins it (-1 when it has none), as quarn names outputs."""
    start = max(path.rfind("/"), path.rfind("\\") if EMULATOR else -1) + 1
    dot = path.rfind(".", start)
    return dot if dot > start else -1


def output_base(path):
    """A name up to its extension (the whole name without one)."""
    dot = extension_dot(path)
    return path[:dot] if dot >= 0 else path


def source_base(source):
    """The base of the outputs named after the source: "output" for
    standard input."""
    return "output" if source in (None, STDIO_NAME) else os.path.normpath(output_base(source))


def named_after(rel, base, extension):
    """Whether rel is base with a version suffix or none and extension."""
    return rel == f"{base}.{extension}" or (rel.startswith(base + "-") and
                                             rel.endswith("." + extension))


def named_by_option(rel, path):
    """Whether the file rel of the run's directory is one that quarn names
    from an option's path: the path itself when it has no '.', else its
    base, a version suffix or none, and its own extension."""
    dot = extension_dot(path)
    if dot < 0:
        return rel == os.path.normpath(path)
    return named_after(rel, os.path.normpath(path[:dot]), path[dot + 1:])


def quarn_text_output(argv, rel):
    """Whether a file that quarn's run wrote is a listing or an export file:
    a text file, with the system's line ends."""
    values = quarn_values(argv)
    for letter, extension in QUARN_TEXT_KINDS.items():
        path = values.get(letter)
        if path is None:
            if named_after(rel, source_base(quarn_source(argv)), extension):
                return True
        elif path != STDIO_NAME and named_by_option(rel, path):
            return True
    return False


def text_outputs(argv):
    """The outputs of a run that are text, whose line ends are the system's:
    standard error always; standard output and files as each program writes
    them (quarn's listing and export files; every other output is bytes)."""
    if argv[0] != "quarn":
        return {"stderr"}, lambda rel: False
    values = quarn_values(argv)
    streams = {"stderr"}
    if STDIO_NAME in (values.get("l"), values.get("x")):
        streams.add("stdout")
    return streams, lambda rel: quarn_text_output(argv, rel)


# The run through standard input, derived from the first run.

def prg_name_tokens(name):
    """A program file's name field for a name (the mapping prg_write uses)."""
    def token(c):
        if "0" <= c <= "9":
            return ord(c) - 0x20
        if "A" <= c <= "Z":
            return ord(c) + 0x18
        if "a" <= c <= "z":
            return ord(c) - 8
        return 0x73 if c == "@" else 0x1A
    tokens = [token(c) for c in name[:8]]
    return bytes(tokens + [0x56] * (8 - len(tokens)))


PRG_HEAD = b"**TI81**\x00\x6e"
PRG_NAME = slice(12, 20)
# The program name of a program file whose source is standard input.
STDIN_PROGRAM_TOKENS = prg_name_tokens("ASM.PRGM")


def renamed_program(data, tokens):
    """A program file of one record with another name, its checksum mended;
    anything else unchanged."""
    if len(data) < 22 or not data.startswith(PRG_HEAD):
        return data
    length = data[10] | data[11] << 8
    if len(data) != 22 + length:
        return data
    end = 20 + length
    checksum = ((data[end] | data[end + 1] << 8) - sum(data[PRG_NAME]) + sum(tokens)) & 0xFFFF
    return data[:12] + tokens + data[20:end] + bytes([checksum & 0xFF, checksum >> 8])


def stdin_output_name(rel, source, values):
    """The name that a file of the first run gets in the run through
    standard input: a file named after the source is named after "output"
    instead; a file named by -o, -l or -x keeps its name."""
    for letter in QUARN_NAMING_OPTIONS:
        path = values.get(letter)
        if path and path != STDIO_NAME and named_by_option(rel, path):
            return rel
    base = source_base(source)
    if base.startswith(".") or not (rel.startswith(base + "-") or rel.startswith(base + ".")):
        return rel
    return source_base(STDIO_NAME) + rel[len(base):]


def stdin_expected(expected, argv, source):
    """What the run through standard input gives where it gives what the
    first run gives: the source named "-" in messages and in a listing's
    header, the outputs named after the source named after "output", and a
    program file without -n named ASM.PRGM."""
    values = quarn_values(argv)
    source_name = re.compile(rb"(?m)(^|\*\*\* |Source File: )" + re.escape(source.encode()) +
                             rb"(?=:| <|\r?$)")

    def texts(data):
        return source_name.sub(rb"\1-", data)

    out = {}
    for rel, (kind, data) in expected.out.items():
        if kind == "file":
            data = texts(data)
            if "n" not in values:
                data = renamed_program(data, STDIN_PROGRAM_TOKENS)
        out[stdin_output_name(rel, source, values)] = (kind, data)
    streams = {name: texts(data) for name, data in expected.streams.items()}
    return Expected(expected.status, streams, out)


# Comparing a run with what is expected.

def same(got, want, text):
    """Byte for byte; a text output under an emulator also with every LF
    written as CRLF (a text output of Windows)."""
    if got == want or not EMULATOR or not text or not isinstance(got, bytes):
        return got == want
    return b"\r\n" in got and got == want.replace(b"\n", b"\r\n")


def compare(run, expected, label, argv):
    failures = []
    text_streams, text_file = text_outputs(argv)
    if run.status != expected.status:
        failures.append(f"{label}: exit status {run.status}, expected {expected.status}")
    for name in EXPECTED_STREAMS:
        got, want = run.streams[name], expected.streams[name]
        if not same(got, want, name in text_streams):
            failures.append(f"{label}: {name} differs\n  got:      {show(got)}\n  expected: {show(want)}")
    files = dict(run.before)
    files.update(expected.out)
    for rel in sorted(set(files) | set(run.after)):
        if rel not in run.after:
            failures.append(f"{label}: file {rel} missing")
        elif rel not in files:
            failures.append(f"{label}: unexpected file {rel}: {show(run.after[rel][1], 400)}")
        elif run.after[rel][0] != files[rel][0] or not same(run.after[rel][1], files[rel][1],
                                                              text_file(rel)):
            failures.append(f"{label}: file {rel} differs\n  got:      {show(run.after[rel][1])}\n"
                            f"  expected: {show(files[rel][1])}")
    return failures


class CaseError(Exception):
    """A case folder that cannot be run as it stands."""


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
    if source == STDIO_NAME:
        if has_variant:
            raise CaseError("variant/ is given but the case reads standard input already")
        return None
    if source is None:
        raise CaseError("the command line names no source; a case whose source cannot be given "
                        "on standard input opts out with no-stdin")
    return [a if a != source else STDIO_NAME for a in argv], source


def load_case(case):
    with open(os.path.join(case, "cmd"), encoding="utf-8") as f:
        argv = shlex.split(f.read())
    if not argv or argv[0] not in PROGRAMS:
        raise CaseError(f"unknown program {argv[0] if argv else ''!r} in cmd")
    return argv, read_optional(os.path.join(case, "stdin"))


def check_case(case, bin_dir):
    argv, stdin_data = load_case(case)
    expected = load_expected(case, argv[0])
    failures = compare(run_program(case, bin_dir, argv, stdin_data), expected, "run", argv)
    variant = stdin_run(case, argv)
    if variant:
        derived = stdin_expected(expected, argv, variant[1])
        variant_expected = load_expected(os.path.join(case, "variant"), argv[0], derived)
        run = run_program(case, bin_dir, variant[0], b"", stdin_file=variant[1])
        failures += compare(run, variant_expected, "stdin run", variant[0])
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


def run_files(run, old_out, label):
    """The out/ files of a run: what it wrote or changed, and an old out/
    file that repeats an unchanged file of in/ (left alone)."""
    files = {rel: value for rel, value in old_out.items() if run.after.get(rel) == value}
    files.update(written_files(run, label))
    return files


def put_out(base, files, shown):
    """Makes base/out/ hold files (the current version marked)."""
    out_dir = os.path.join(base, "out")
    old = snapshot(out_dir) if os.path.isdir(out_dir) else {}
    for rel in sorted(set(old) | set(files)):
        entry = files.get(rel)
        if entry and entry[0] == "file":
            entry = ("file", version_marked(entry[1]))
        put(os.path.join(out_dir, rel), entry, f"{shown}/out/{rel}")
    remove_empty_dirs(out_dir)


def remove_empty_dirs(top):
    if not os.path.isdir(top) or os.path.islink(top):
        return
    for dirpath, _, _ in sorted(os.walk(top), key=lambda entry: -len(entry[0])):
        if not os.listdir(dirpath):
            os.rmdir(dirpath)


def status_entry(status, omit_zero):
    return None if status == 0 and omit_zero else ("file", f"{status}\n".encode())


def put_expected(base, shown, program, got, fallback):
    """Writes the expected files of base for what a run gave (got: an
    Expected). Without a fallback every file is written (a missing stream
    means empty, a missing status 0); with one (a variant/ folder) only what
    differs from it, out/ as a whole."""
    if fallback:
        status = None if got.status == fallback.status else status_entry(got.status, False)
    else:
        status = status_entry(got.status, True)
    put(os.path.join(base, "status"), status, f"{shown}/status")
    for stream in EXPECTED_STREAMS:
        data = got.streams[stream]
        wanted = data != fallback.streams[stream] if fallback else data
        entry = ("file", version_marked(data, stream, program)) if wanted else None
        put(os.path.join(base, stream), entry, f"{shown}/{stream}")
    put_out(base, {} if fallback and got.out == fallback.out else got.out, shown)


def update_case(case, bin_dir):
    argv, stdin_data = load_case(case)
    name = os.path.relpath(case)
    run = run_program(case, bin_dir, argv, stdin_data)
    main = Expected(run.status, run.streams, run_files(run, load_expected(case, argv[0]).out, "run"))
    put_expected(case, name, argv[0], main, None)

    variant = stdin_run(case, argv)
    if not variant:
        return
    derived = stdin_expected(main, argv, variant[1])
    vbase = os.path.join(case, "variant")
    vrun = run_program(case, bin_dir, variant[0], b"", stdin_file=variant[1])
    vold = load_expected(vbase, argv[0], derived)
    got = Expected(vrun.status, vrun.streams, run_files(vrun, vold.out, "stdin run"))
    put_expected(vbase, f"{name}/variant", argv[0], got, derived)
    remove_empty_dirs(vbase)


def tidy_case(case):
    """Writes a case folder the current way without running anything: the
    version marked in version lines, and variant/ files that say what the
    derivation says removed."""
    argv, _ = load_case(case)
    name = os.path.relpath(case)
    expected = load_expected(case, argv[0])
    put_expected(case, name, argv[0], expected, None)
    variant = stdin_run(case, argv)
    vbase = os.path.join(case, "variant")
    if variant and os.path.isdir(vbase):
        derived = stdin_expected(expected, argv, variant[1])
        put_expected(vbase, f"{name}/variant", argv[0],
                     load_expected(vbase, argv[0], derived), derived)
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
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--update", action="store_true",
                      help="rewrite the expected files of the cases from a real run")
    mode.add_argument("--tidy", action="store_true",
                      help="write the case folders the current way, running nothing: the version "
                           "marked, variant/ files that the derivation gives removed")
    parser.add_argument("cases", nargs="+", metavar="CASE")
    args = parser.parse_args()
    bin_dir = os.path.abspath(args.bin_dir)

    failed = False
    skipped = ran = 0
    for case in args.cases:
        case = os.path.abspath(case)
        shown = os.path.relpath(case)
        if args.tidy:
            print(f"tidy {shown}")
            try:
                tidy_case(case)
            except CaseError as error:
                print(f"FAIL {shown}\n{error}")
                failed = True
            continue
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
