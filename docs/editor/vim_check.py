#!/usr/bin/env python3
"""Checks quarn.vim in Vim itself: the file loads without a message on a
table of lines and on every example, and the syntax group under each
column of the shared table of lines, every instruction and directive and
the first word of every line of the examples is the one expected.
Argument: the source directory. Exits 77 (skipped) where vim is missing."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_cases  # noqa: E402

GROUPS = {
    "label": "quarnLabel", "mnemonic": "quarnMnemonic", "directive": "quarnDirective",
    "register": "quarnRegister", "condition": "quarnCondition", "number": "quarnNumber",
    "counter": "quarnCounter", "join": "quarnJoin", "function": "quarnFunction", "string": "quarnString",
    "char": "quarnChar", "comment": "quarnComment", "none": "",
}

# Opens each file named in the probe list, sets the syntax, and writes one
# line per probe: the file, line, column and the syntax group found there;
# a message from loading the syntax is written as an ERROR line.
PROBE = r"""
let s:out = []
let s:probes = readfile(g:probe_list)
let s:current = ''
for s:probe in s:probes
  let [s:file, s:lnum, s:col] = split(s:probe, "\t")
  if s:file !=# s:current
    let s:current = s:file
    let v:errmsg = ''
    execute 'silent edit! ' . fnameescape(s:file)
    setlocal syntax=quarn
    if v:errmsg !=# '' || get(b:, 'current_syntax', '') !=# 'quarn'
      call add(s:out, "ERROR\t" . s:file . "\t" . v:errmsg)
    endif
  endif
  let s:name = synIDattr(synID(str2nr(s:lnum), str2nr(s:col), 1), 'name')
  call add(s:out, s:file . "\t" . s:lnum . "\t" . s:col . "\t" . s:name)
endfor
call writefile(s:out, g:probe_out)
qall!
"""


def main():
    source_dir = os.path.abspath(sys.argv[1])
    vim = shutil.which("vim")
    if not vim:
        print("vim not installed: skipped")
        return 77
    mnemonics, directives = editor_cases.table_names(source_dir)
    work = tempfile.mkdtemp()
    try:
        os.makedirs(os.path.join(work, "rtp/syntax"))
        shutil.copy(os.path.join(source_dir, "docs/editor/quarn.vim"),
                    os.path.join(work, "rtp/syntax/quarn.vim"))
        # (file, line number, column, kind)
        probes = []
        table = os.path.join(work, "table.asm")
        cases = editor_cases.TABLE + editor_cases.name_cases(mnemonics, directives)
        with open(table, "w", encoding="latin-1") as f:
            for lnum, (line, expected) in enumerate(cases, 1):
                f.write(line + "\n")
                probes += [(table, lnum, col, kind) for col, kind in expected]
        for path in editor_cases.example_files(source_dir):
            with open(path, encoding="latin-1") as f:
                for lnum, line in enumerate(f.read().splitlines(), 1):
                    kind = editor_cases.line_kind(line, mnemonics, directives)
                    if kind:
                        probes.append((path, lnum, kind[0], kind[1]))
        probe_list = os.path.join(work, "probes")
        with open(probe_list, "w") as f:
            f.writelines("%s\t%d\t%d\n" % p[:3] for p in probes)
        script = os.path.join(work, "probe.vim")
        with open(script, "w") as f:
            f.write(PROBE)
        out = os.path.join(work, "out")
        run = subprocess.run(
            [vim, "-N", "-u", "NONE", "-i", "NONE", "-n", "-es",
             "--cmd", "set rtp^=" + os.path.join(work, "rtp"),
             "--cmd", "let g:probe_list = '%s' | let g:probe_out = '%s'" % (probe_list, out),
             "-c", "syntax on", "-S", script],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        if not os.path.exists(out):
            print("vim wrote no results (status %d):\n%s%s" % (run.returncode, run.stdout, run.stderr))
            return 1
        with open(out, encoding="latin-1") as f:
            results = f.read().splitlines()
        failures = [r for r in results if r.startswith("ERROR\t")]
        got = [r.split("\t")[3] for r in results if not r.startswith("ERROR\t")]
        if len(got) != len(probes):
            failures.append("%d results for %d probes" % (len(got), len(probes)))
        else:
            for (path, lnum, col, kind), name in zip(probes, got):
                if name != GROUPS[kind]:
                    failures.append("%s:%d column %d: expected %s, got %r"
                                    % (os.path.basename(path), lnum, col, GROUPS[kind] or "nothing", name))
        for failure in failures:
            print(failure)
        print("%d probes, %d failures" % (len(probes), len(failures)))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
