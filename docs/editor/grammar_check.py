#!/usr/bin/env python3
"""Checks quarn.tmLanguage.json: it is valid JSON of the shape editors read,
and, tokenized the way a TextMate editor does (at each place the earliest
match wins, the earlier rule on a tie), it scopes the shared table of lines,
every instruction and directive, and the first word of every line of the
examples as the assembler reads them.
Argument: the source directory."""
import json
import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_cases  # noqa: E402

SCOPES = {
    "label": "entity.name.label.quarn",
    "mnemonic": "keyword.mnemonic.quarn",
    "directive": "keyword.control.directive.quarn",
    "register": "variable.language.register.quarn",
    "condition": "variable.language.condition.quarn",
    "number": "constant.numeric.quarn",
    "counter": "variable.language.location-counter.quarn",
    "join": "keyword.operator.join.quarn",
    "function": "support.function.quarn",
    "string": "string.quoted.double.quarn",
    "char": "string.quoted.single.quarn",
    "comment": "comment.line.semicolon.quarn",
    "none": None,
}


def load(path):
    with open(path, encoding="utf-8") as f:
        grammar = json.load(f)
    for key in ("name", "scopeName", "fileTypes", "patterns"):
        if key not in grammar:
            raise SystemExit("%s: no %r" % (path, key))
    rules = []
    for rule in grammar["patterns"]:
        if set(rule) != {"name", "match"}:
            raise SystemExit("%s: a rule is not a plain match: %r" % (path, rule))
        rules.append((rule["name"], re.compile(rule["match"])))
    return rules


def scopes(rules, line):
    """The scope of every byte of the line (None where no rule matched)."""
    out = [None] * len(line)
    pos = 0
    while pos < len(line):
        best = None
        for name, regex in rules:
            m = regex.search(line, pos)
            if m and (best is None or m.start() < best[1].start()):
                best = (name, m)
        if best is None:
            break
        name, m = best
        for i in range(m.start(), m.end()):
            out[i] = name
        pos = max(m.end(), m.start() + 1)
    return out


def main():
    source_dir = sys.argv[1]
    rules = load(os.path.join(source_dir, "docs/editor/quarn.tmLanguage.json"))
    mnemonics, directives = editor_cases.table_names(source_dir)
    cases = editor_cases.TABLE + editor_cases.name_cases(mnemonics, directives)
    for path in editor_cases.example_files(source_dir):
        with open(path, encoding="latin-1") as f:
            for line in f.read().splitlines():
                kind = editor_cases.line_kind(line, mnemonics, directives)
                if kind:
                    cases.append((line, [kind]))
    failures = 0
    for line, expected in cases:
        got = scopes(rules, line)
        for column, kind in expected:
            if got[column - 1] != SCOPES[kind]:
                print("%r column %d: expected %s, got %s" % (line, column, kind, got[column - 1]))
                failures += 1
    print("%d lines checked, %d failures" % (len(cases), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
