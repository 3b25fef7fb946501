#!/usr/bin/env python3
"""Benchmark of the "did you mean" notes on sources of long names.

A note after a message about an unknown name offers the closest known name;
these sources make that search as costly as names can: every name is long
and of one length, so neither the length nor the set of letters tells two
names apart.

  macros  500 macros with 500-letter names, then 200 lines that call
          unknown 500-letter instructions (about 359 KB)
  labels  200 labels of 2,000 letters, then 50 references to unknown
          2,000-letter labels (about 500 KB)
  prefix  2,000 macros whose 500-letter names share their first 490
          letters, and 200 unknown instructions with the same first 490
          letters: every comparison runs through the whole name
  slips   500 macros with 500-letter names, then 200 calls of them with
          one letter changed: each is offered the macro meant (the first
          50 of an assembly are)

  long_names.py [--quarn PATH] [--runs N] [--work DIR] [--only NAME,...]

assembles each source (with build-release/bin/quarn, else build/bin/quarn) for one version (quarn SRC -v 1.1K, outputs to a
scratch directory) N times (default 5) and prints the median wall time, the
exit status and the number of notes on standard error. The sources are
made with a fixed seed: the same run always assembles the same text.
Standard library only.
"""

import argparse
import os
import random
import statistics
import string
import subprocess
import sys
import time

LETTERS = string.ascii_lowercase


def word(rng, length):
    return "".join(rng.choice(LETTERS) for _ in range(length))


def macros_source(rng):
    lines = []
    for i in range(500):
        lines.append(f"{word(rng, 500)} macro")
        lines.append("        nop")
        lines.append("        endm")
    for i in range(200):
        lines.append(f"        {word(rng, 500)}")
    return lines


def labels_source(rng):
    lines = ["        org 0"]
    for i in range(200):
        lines.append(f"{word(rng, 2000)}: nop")
    for i in range(50):
        lines.append(f"        dw {word(rng, 2000)}")
    return lines


def prefix_source(rng):
    common = word(rng, 490)
    lines = []
    for i in range(2000):
        lines.append(f"{common}{word(rng, 10)} macro")
        lines.append("        nop")
        lines.append("        endm")
    for i in range(200):
        lines.append(f"        {common}{word(rng, 10)}")
    return lines


def slips_source(rng):
    names = [word(rng, 500) for _ in range(500)]
    lines = []
    for name in names:
        lines.append(f"{name} macro")
        lines.append("        nop")
        lines.append("        endm")
    for i in range(200):
        name = list(names[rng.randrange(len(names))])
        at = rng.randrange(len(name))
        name[at] = "_" if name[at] != "_" else "x"
        lines.append(f"        {''.join(name)}")
    return lines


SOURCES = {"macros": macros_source, "labels": labels_source, "prefix": prefix_source,
           "slips": slips_source}


def write_source(work, name):
    rng = random.Random(f"long-names-{name}")
    path = os.path.join(work, f"{name}.asm")
    with open(path, "w", newline="\n") as out:
        out.write("\n".join(SOURCES[name](rng)) + "\n")
    return path


def run_once(quarn, path, work):
    start = time.perf_counter()
    done = subprocess.run([quarn, path, "-v", "1.1K", "-o", os.path.join(work, "out")],
                          cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    notes = done.stderr.count(b": note: did you mean")
    return elapsed, done.returncode, notes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    release = os.path.join(here, "..", "build-release", "bin", "quarn")
    plain = os.path.join(here, "..", "build", "bin", "quarn")
    parser.add_argument("--quarn", default=release if os.path.exists(release) else plain)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", default="/tmp/quarn-bench-names")
    parser.add_argument("--only", default=",".join(SOURCES))
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    print("| source | bytes | runs | median s | status | notes |")
    print("|---|---:|---:|---:|---:|---:|")
    for name in args.only.split(","):
        path = write_source(args.work, name)
        times = []
        status = notes = None
        for _ in range(args.runs):
            elapsed, status, notes = run_once(args.quarn, path, args.work)
            times.append(elapsed)
        print(f"| {name} | {os.path.getsize(path)} | {args.runs} | "
              f"{statistics.median(times):.3f} | {status} | {notes} |")
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
