#!/usr/bin/env python3
"""Runs one black-box case folder and compares every output byte for byte.

A case folder holds:
  cmd           the command line: the program name (quarn, lister, packager,
                kernelpack) and its arguments, split like a POSIX shell
                (shlex); the program runs with that bare name as argv[0]
  stdin         optional: bytes fed to standard input (else it is empty)
  stdin-from    optional: the name of a file of the temp directory (after
                in/ and setup) that is standard input itself, a regular
                file rather than a pipe (instead of stdin)
  in/           optional: files copied into the empty temp directory first
  setup         optional: shell commands run in the temp directory before
                the program (to make links, directories, unreadable files)
  stdout        expected standard output (missing means: must be empty)
  stderr        expected standard error (missing means: must be empty)
  status        expected exit status as a decimal number (missing means 0)
  out/          every file the directory must hold afterwards beyond the
                unchanged files of in/: a file of in/ that the program
                changes must appear in out/ with its new contents, and no
                other file may appear
  stdin-variant optional, for quarn: run the case a second time with the
                source given as "-" and its text on standard input; the
                file holds "SOURCE" (the source argument to replace) and the
                variant's expected files live in variant/ with the same
                names as above (variant/stdout, variant/out/ ...); a missing
                variant file means the same as the first run's
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = {"quarn", "lister", "packager", "kernelpack"}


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


def run_once(case, bin_dir, argv, stdin_data, expect_dir, label):
    failures = []
    with tempfile.TemporaryDirectory(prefix="case-") as work:
        in_dir = os.path.join(case, "in")
        if os.path.isdir(in_dir):
            shutil.copytree(in_dir, work, dirs_exist_ok=True, symlinks=True)
        setup = os.path.join(case, "setup")
        if os.path.exists(setup):
            subprocess.run(["sh", setup], cwd=work, check=True)
        before = snapshot(work)
        program = argv[0]
        if program not in PROGRAMS:
            return [f"{label}: unknown program {program!r} in cmd"]
        env = dict(os.environ, LC_ALL="C")
        stdin_from = read_optional(os.path.join(case, "stdin-from")).decode().strip()
        feed = {"stdin": open(os.path.join(work, stdin_from), "rb")} if stdin_from else {"input": stdin_data}
        try:
            proc = subprocess.run(argv, executable=os.path.join(bin_dir, program), cwd=work,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  env=env, timeout=120, **feed)
        finally:
            if stdin_from:
                feed["stdin"].close()
        after = snapshot(work)

        expected_status = int(read_optional(os.path.join(expect_dir, "status"), b"0").strip() or b"0")
        if proc.returncode != expected_status:
            failures.append(f"{label}: exit status {proc.returncode}, expected {expected_status}")
        for stream, got in (("stdout", proc.stdout), ("stderr", proc.stderr)):
            want = read_optional(os.path.join(expect_dir, stream))
            if got != want:
                failures.append(f"{label}: {stream} differs\n  got:      {show(got)}\n  expected: {show(want)}")

        expected = dict(before)
        out_dir = os.path.join(expect_dir, "out")
        if os.path.isdir(out_dir):
            for rel, value in snapshot(out_dir).items():
                expected[rel] = value
        for rel in sorted(set(expected) | set(after)):
            if rel not in after:
                failures.append(f"{label}: file {rel} missing")
            elif rel not in expected:
                failures.append(f"{label}: unexpected file {rel}: {show(after[rel][1], 400)}")
            elif after[rel] != expected[rel]:
                failures.append(f"{label}: file {rel} differs\n  got:      {show(after[rel][1])}\n"
                                f"  expected: {show(expected[rel][1])}")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("case")
    args = parser.parse_args()
    case = os.path.abspath(args.case)
    args.bin_dir = os.path.abspath(args.bin_dir)

    with open(os.path.join(case, "cmd"), encoding="utf-8") as f:
        argv = shlex.split(f.read())
    stdin_data = read_optional(os.path.join(case, "stdin"))
    failures = run_once(case, args.bin_dir, argv, stdin_data, case, "run")

    variant = os.path.join(case, "stdin-variant")
    if os.path.exists(variant):
        source = read_optional(variant).decode().strip()
        if source not in argv[1:]:
            failures.append(f"stdin variant: source {source!r} is not in cmd")
        else:
            with open(os.path.join(case, "in", source), "rb") as f:
                text = f.read()
            variant_argv = [a if a != source else "-" for a in argv]
            with tempfile.TemporaryDirectory(prefix="expect-") as merged:
                for name in ("stdout", "stderr", "status"):
                    for base in (os.path.join(case, "variant"), case):
                        if os.path.exists(os.path.join(base, name)):
                            shutil.copy(os.path.join(base, name), os.path.join(merged, name))
                            break
                vout = os.path.join(case, "variant", "out")
                src = vout if os.path.isdir(vout) else os.path.join(case, "out")
                if os.path.isdir(src):
                    shutil.copytree(src, os.path.join(merged, "out"), symlinks=True)
                failures += run_once(case, args.bin_dir, variant_argv, text, merged, "stdin variant")

    if failures:
        print(f"FAIL {os.path.relpath(case)}")
        for failure in failures:
            print(failure)
        sys.exit(1)
    print(f"ok {os.path.relpath(case)}")


if __name__ == "__main__":
    main()
