#!/usr/bin/env python3
"""Fills the working corpus of each fuzz target with seeds drawn from the
test cases and the examples, in the input format of each target.

Usage: make_corpus.py SOURCE_DIR CORPUS_DIR
Writes CORPUS_DIR/<target>/seed-<n>; existing files are kept, so a corpus
that earlier runs grew stays as it is.
"""
import glob
import hashlib
import os
import re
import sys

SEPARATOR = b"\n;;--include--\n"
VALID = set([0x07, 0xEC]) | set(range(0x10, 0xA2)) | set(range(0xA3, 0xE5))


def write_seeds(corpus, target, seeds):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    for data in seeds:
        name = "seed-" + hashlib.sha1(data).hexdigest()[:16]
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def assembler_sources(root):
    paths = sorted(glob.glob(os.path.join(root, "tests/cases/quarn/*/in/**/*.asm"), recursive=True))
    paths += sorted(glob.glob(os.path.join(root, "examples/*.asm")))
    return paths


def assemble_seeds(root):
    """A main source, and the first file it includes renamed to i.inc."""
    seeds = []
    for path in assembler_sources(root):
        text = read(path)
        folder = os.path.dirname(path)
        included = b""
        m = re.search(rb'(include|incbin)\s+["<]([^">]+)[">]', text, re.IGNORECASE)
        if m:
            target = os.path.join(folder, m.group(2).decode("latin-1"))
            if os.path.isfile(target):
                included = read(target)
                text = text[:m.start(2)] + b"i.inc" + text[m.end(2):]
        body = text + (SEPARATOR + included if included else b"")
        for options in (0x00, 0x03, 0x1A):
            seeds.append(bytes([options]) + body)
    return seeds


def expr_seeds(root, mnemonics):
    """Operand texts of the test sources, each with its mnemonic's index."""
    seeds = set()
    line_re = re.compile(rb"^[^\s;]*[:\s]\s*([A-Za-z.]+)\s+([^;\r\n]*)")
    for path in assembler_sources(root):
        for line in read(path).splitlines():
            m = line_re.match(line)
            if not m:
                continue
            word = m.group(1).lower().decode("latin-1")
            operand = m.group(2).rstrip()
            index = mnemonics.index(word) if word in mnemonics else 0
            seeds.add(bytes([0x03, index]) + operand)
            seeds.add(bytes([0x21, index]) + operand)
    return sorted(seeds)


def lister_seeds(root):
    return [read(p) for p in sorted(glob.glob(os.path.join(root, "tests/cases/**/*.prg"), recursive=True))]


def packager_seeds(root):
    seeds = []
    for p in sorted(glob.glob(os.path.join(root, "tests/cases/packager/*/in/*"))):
        if os.path.isfile(p):
            seeds.append(bytes([0]) + read(p))
            seeds.append(bytes([5]) + b"NAME@" + read(p))
    # The texts of the text cases, read with -t (a first byte of 0x80 or more).
    for p in sorted(glob.glob(os.path.join(root, "tests/cases/packager/text-*/in/*.txt"))):
        seeds.append(bytes([0x80]) + read(p))
    valid = bytes(sorted(VALID))
    for length in (0xFFFF, 0x10000):
        seeds.append(bytes([0]) + (valid * (length // len(valid) + 1))[:length])
    return seeds


def mnemonic_names(root):
    forms = read(os.path.join(root, "asm/z80/forms.cpp")).decode("latin-1")
    return re.findall(r'\{"([a-z0-9]+)", FORMS_', forms)


def main():
    root, corpus = sys.argv[1], sys.argv[2]
    write_seeds(corpus, "assemble_fuzz", assemble_seeds(root))
    write_seeds(corpus, "expr_fuzz", expr_seeds(root, mnemonic_names(root)))
    write_seeds(corpus, "lister_fuzz", lister_seeds(root))
    write_seeds(corpus, "packager_fuzz", packager_seeds(root))


if __name__ == "__main__":
    main()
