#!/usr/bin/env python3
"""Writes the lister's black-box case folders beside this script.

Inputs are program files built here from token codes; every expected output
is written out by hand below, piece by piece, as the listing must read (no
listing code is modelled here). Run it again after changing a case:
    python3 tests/cases/lister/make_cases.py [DIR]
DIR (by default the folder of this script) receives the case folders;
tests/scripts/lister_make_cases.sh writes them to a scratch directory and
checks that they are exactly the committed ones.
"""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def record(name_codes, tokens, checksum=None, signature=b"**TI81**\x00\x6e"):
    """One program-file record: header, 8 name codes, tokens, checksum."""
    name = bytes(name_codes) + bytes([0x56] * (8 - len(name_codes)))
    data = bytes(tokens)
    if checksum is None:
        checksum = sum(name + data) & 0xFFFF
    return (signature + bytes([len(data) & 0xFF, len(data) >> 8]) + name + data
            + bytes([checksum & 0xFF, checksum >> 8]))


def name(text):
    """Name codes of capitals and digits."""
    return [ord(c) + 0x18 if c.isalpha() else ord(c) - 0x20 for c in text]


def letters(text):
    return [ord(c) + 0x18 for c in text]


def digits(text):
    return [ord(c) - 0x20 for c in text]


ENTER = 0xEC
DISP = 0xB7
QUOTE = 0x2C
SPACE = 0x56
PRGM = 0x07
PLUS = 0x26
EQUAL = 0x20
THETA = 0x73
INPUT = 0xB8

CASES = {}


def case(case_name, cmd, files=None, stdout=b"", stderr=b"", status=0,
         stdin=None, out=None, setup=None, linux_only=None):
    CASES[case_name] = dict(cmd=cmd, files=files or {}, stdout=stdout, stderr=stderr,
                            status=status, stdin=stdin, out=out or {}, setup=setup,
                            linux_only=linux_only)


def utf8(text):
    return text.encode("utf-8")


def pad(cells, width=20):
    """Spaces that fill a program column of `cells` cells up to 20."""
    return b" " * (width - cells)


# The example program: AB holding Disp, A, end of line, from ab.prg.
AB = record(name("AB"), [DISP, 0x59, ENTER])
AB_HEADING = b"Program: AB      \r\n\r\n"

AB_ASCII81P = (b"\\START81\\\r\n" b"\\NAME=AB      " b"\r\n\\FILE=ab.prg\r\n"
               b"Disp A" b"\r\n" b"\r\n\\STOP81\\\r\n")
AB_UNWRAPPED = (AB_HEADING + b":" + utf8("\u2009Disp \u2009A") + b"\r\n:" + b"\r\n\r\n")
AB_WRAPPED = AB_HEADING + b":Disp A\r\n" + b":\r\n" + b"\r\n"
AB_TWO_COLUMN = (AB_HEADING
                 + b":Disp A" + b" " * 13 + b"\t" + utf8("[PRGM] [\u2192] [1]; [ALPHA] [MATH]; [ENTER]") + b"\r\n"
                 + b":" + b" " * 19 + b"\t" + b"\r\n"
                 + b"\r\n")
AB_HTML = utf8(
    '<table class="prgm-listing">\n'
    '<tr><th colspan="2">Program: AB      </th></tr>\n'
    '<tr>\n<td class="prgm-wrapped"><tt class="cbol">:</tt>'
    '<tt class="co">D</tt><tt class="co">i</tt><tt class="co">s</tt><tt class="co">p</tt>'
    '<tt class="co">&nbsp;</tt><tt class="ce">A</tt></td>'
    '\n<td class="prgm-keystrokes"><span class="ko">PRGM</span> <span class="ko">\u2192</span> '
    '<span class="ko">1</span>; <span class="ke">ALPHA</span> <span class="ke">MATH</span>; '
    '<span class="keol">ENTER</span></td></tr>\n'
    '<tr>\n<td class="prgm-wrapped"><tt class="cbol">:</tt></td>'
    '\n<td class="prgm-keystrokes"></td></tr>\n'
    '</table>\n')

case("example-ascii81p", "lister -f a ab.prg", {"ab.prg": AB}, AB_ASCII81P)
case("example-unwrapped", "lister -f unwrapped ab.prg", {"ab.prg": AB}, AB_UNWRAPPED)
case("example-wrapped", "lister -fw ab.prg", {"ab.prg": AB}, AB_WRAPPED)
case("example-two-column", "lister ab.prg", {"ab.prg": AB}, AB_TWO_COLUMN)
case("example-html", "lister -f h ab.prg", {"ab.prg": AB}, AB_HTML)

# Long layout names ignore case; -f and -o take attached or separate values.
case("layout-names-ignore-case", "lister -f HTML ab.prg -fTwo-Column", {"ab.prg": AB}, AB_TWO_COLUMN)
case("layout-name-upper-wrapped", "lister -fWRAPPED ab.prg", {"ab.prg": AB}, AB_WRAPPED)
case("output-file", "lister -o list.txt -f u ab.prg", {"ab.prg": AB}, out={"list.txt": AB_UNWRAPPED})
case("output-attached-last-wins", "lister -ofirst.txt ab.prg -o second.txt -f a",
     {"ab.prg": AB}, out={"second.txt": AB_ASCII81P})
case("output-dash-is-stdout", "lister -o out.txt -o - -f w ab.prg", {"ab.prg": AB}, AB_WRAPPED)

# Fifteen one-cell tokens fill the first row; the ENTER gets a row of its own.
FIFTEEN = record(name("N15"), digits("123456789012345") + [ENTER])
case("fifteen-cells-wrapped", "lister -f w n15.prg", {"n15.prg": FIFTEEN},
     b"Program: N15     \r\n\r\n" b":123456789012345\r\n" b"\r\n" b":\r\n" b"\r\n")
case("fifteen-cells-two-column", "lister -f 2 n15.prg", {"n15.prg": FIFTEEN},
     b"Program: N15     \r\n\r\n"
     b":123456789012345" + pad(16) + b"\t"
     b"[1]; [2]; [3]; [4]; [5]; [6]; [7]; [8]; [9]; [0]; [1]; [2]; [3]; [4]; [5]\r\n"
     + b" " * 20 + b"\t[ENTER]\r\n"
     + b":" + b" " * 19 + b"\t\r\n"
     + b"\r\n")

# Disp "HELLO WORLD": the string wraps after WOR.
HELLO = record(name("HELLO"), [DISP, QUOTE] + letters("HELLO") + [SPACE] + letters("WORLD") + [QUOTE, ENTER])
case("hello-world-two-column", "lister hello.prg", {"hello.prg": HELLO},
     b"Program: HELLO   \r\n\r\n"
     + utf8(':Disp "HELLO\u2423WOR') + pad(16) + b"\t"
     + utf8("[PRGM] [\u2192] [1]; [2nd] [ALPHA] [+]; [^]; [SIN]; [)]; [)]; [7]; [0]; [-]; [7]; [\u00d7]") + b"\r\n"
     + b'LD"' + pad(3) + b"\t" + utf8("[)]; [x\u207b\u00b9]; [+]; [ENTER]") + b"\r\n"
     + b":" + b" " * 19 + b"\t\r\n"
     + b"\r\n")
case("hello-world-wrapped", "lister -f w hello.prg", {"hello.prg": HELLO},
     b"Program: HELLO   \r\n\r\n" + utf8(':Disp "HELLO\u2423WOR\r\n') + b'LD"\r\n' + b":\r\n" + b"\r\n")


def cells(cls, texts):
    return "".join(f'<tt class="{cls}">{t}</tt>' for t in texts)


def groups(cls, keys):
    return " ".join(f'<span class="{cls}">{k}</span>' for k in keys.split(" "))


HELLO_HTML = utf8(
    '<table class="prgm-listing">\n'
    '<tr><th colspan="2">Program: HELLO   </th></tr>\n'
    '<tr>\n<td class="prgm-wrapped"><tt class="cbol">:</tt>'
    + cells("co", ["D", "i", "s", "p", "&nbsp;"]) + cells("ce", ["&quot;"])
    + cells("co", ["H"]) + cells("ce", ["E"]) + cells("co", ["L"]) + cells("ce", ["L"])
    + cells("co", ["O"]) + cells("ce", ["&nbsp;"]) + cells("co", ["W"]) + cells("ce", ["O"])
    + cells("co", ["R"]) + '</td>'
    '\n<td class="prgm-keystrokes">'
    + groups("ko", "PRGM \u2192 1") + "; " + groups("ke", "2nd ALPHA +") + "; "
    + groups("ko", "^") + "; " + groups("ke", "SIN") + "; " + groups("ko", ")") + "; "
    + groups("ke", ")") + "; " + groups("ko", "7") + "; " + groups("ke", "0") + "; "
    + groups("ko", "-") + "; " + groups("ke", "7") + "; " + groups("ko", "\u00d7")
    + '</td></tr>\n'
    '<tr>\n<td class="prgm-wrapped">'
    + cells("ce", ["L"]) + cells("co", ["D"]) + cells("ce", ["&quot;"]) + '</td>'
    '\n<td class="prgm-keystrokes">'
    + groups("ke", ")") + "; " + groups("ko", "x\u207b\u00b9") + "; " + groups("ke", "+") + "; "
    + groups("keol", "ENTER") + '</td></tr>\n'
    '<tr>\n<td class="prgm-wrapped"><tt class="cbol">:</tt></td>'
    '\n<td class="prgm-keystrokes"></td></tr>\n'
    '</table>\n')
case("hello-world-html", "lister -f html hello.prg", {"hello.prg": HELLO}, HELLO_HTML)

# Numbered rows (-n): in the two-column layout a number in three columns and
# a space before every screen row, continuation rows included; in html a
# cell of its own before the screen cell and a heading over three columns.
# The other layouts stay as they are.
case("rows-numbered-two-column", "lister -n hello.prg ab.prg", {"hello.prg": HELLO, "ab.prg": AB},
     b"Program: HELLO   \r\n\r\n"
     + b"  1 " + utf8(':Disp "HELLO\u2423WOR') + pad(16) + b"\t"
     + utf8("[PRGM] [\u2192] [1]; [2nd] [ALPHA] [+]; [^]; [SIN]; [)]; [)]; [7]; [0]; [-]; [7]; [\u00d7]") + b"\r\n"
     + b'  2 LD"' + pad(3) + b"\t" + utf8("[)]; [x\u207b\u00b9]; [+]; [ENTER]") + b"\r\n"
     + b"  3 :" + b" " * 19 + b"\t\r\n"
     + b"\r\n"
     + AB_HEADING
     + b"  1 :Disp A" + b" " * 13 + b"\t" + utf8("[PRGM] [\u2192] [1]; [ALPHA] [MATH]; [ENTER]") + b"\r\n"
     + b"  2 :" + b" " * 19 + b"\t" + b"\r\n"
     + b"\r\n")
AB_HTML_NUMBERED = (AB_HTML.replace(b'colspan="2"', b'colspan="3"')
                    .replace(b'<tr>\n<td class="prgm-wrapped"><tt class="cbol">:</tt><tt',
                             b'<tr>\n<td class="prgm-row">1</td>\n<td class="prgm-wrapped"><tt class="cbol">:</tt><tt')
                    .replace(b'<tr>\n<td class="prgm-wrapped"><tt class="cbol">:</tt></td>',
                             b'<tr>\n<td class="prgm-row">2</td>\n<td class="prgm-wrapped"><tt class="cbol">:</tt></td>'))
assert AB_HTML_NUMBERED.count(b"prgm-row") == 2
case("rows-numbered-html", "lister -f h ab.prg -n", {"ab.prg": AB}, AB_HTML_NUMBERED)
# Twelve rows: the numbers grow to two digits in the same three columns.
TWELVE = record(name("E"), [ENTER] * 11)
case("rows-numbered-past-nine", "lister -nx e.prg", {"e.prg": TWELVE},
     b"Program: E       \r\n\r\n"
     + b"".join(b"%3d :" % n + b" " * 19 + (b"\t[ENTER]\r\n" if n < 12 else b"\t\r\n")
                for n in range(1, 13))
     + b"\r\n")
case("rows-numbered-other-layouts-unchanged", "lister -n -f w ab.prg -f a ab.prg -fu ab.prg",
     {"ab.prg": AB}, AB_UNWRAPPED * 3)

# A complete page (-p): the doctype, a title of the program names (pad
# spaces left out), the stylesheet inlined, the tables, the page's end.
with open(os.path.join(HERE, "..", "..", "..", "docs", "lister.css"), "rb") as f:
    CSS = f.read()


def page(title, tables):
    return (b'<!DOCTYPE html>\n<html><head><meta charset="utf-8">\n<title>' + title
            + b"</title>\n<style>\n" + CSS + b"</style>\n</head><body>\n" + tables
            + b"</body></html>\n")


case("page-html", "lister -p -f h ab.prg - -o page.html", {"ab.prg": AB}, stdin=HELLO,
     out={"page.html": page(b"AB, HELLO", AB_HTML + HELLO_HTML)})
case("page-numbered-rows", "lister -f h -n -p ab.prg", {"ab.prg": AB},
     page(b"AB", AB_HTML_NUMBERED))
case("page-without-programs", "lister -f h -p none.prg", {"none.prg": b""},
     page(b"TI-81 programs", b""))
# The name's theta is written as text; a program cut short is still listed
# in the page, whose end is written all the same.
case("page-theta-and-failed-input", "lister -p -fh t.prg missing.prg",
     {"t.prg": record(name("T") + [THETA], [DISP, 0x59, ENTER])},
     page(utf8("T\u03b8"), AB_HTML.replace(b"AB      ", utf8("T\u03b8      "))),
     b"missing.prg: No such file or directory\n", 1)
case("page-other-layouts-unchanged", "lister -p ab.prg -f 2", {"ab.prg": AB}, AB_TWO_COLUMN)


# Alpha lock: three letters or more lock; "+" needs ALPHA again, "=" (a 2nd
# key) and ENTER do not; two letters are typed with ALPHA each; the lock
# runs on across a row break and ends silently at the end of the program.
ALPHA = record(name("ALPHA"),
               letters("ABC") + [PLUS, 0x11, ENTER]
               + letters("XYZ") + [EQUAL, 0x11, ENTER]
               + letters("AB") + [PLUS, ENTER]
               + letters("ABCDEFGHIJKLMNOPQ") + [ENTER]
               + letters("XYZ"))
case("alpha-lock", "lister alpha.prg", {"alpha.prg": ALPHA},
     b"Program: ALPHA   \r\n\r\n"
     + b":ABC+1" + pad(6) + b"\t" + b"[2nd] [ALPHA] [MATH]; [MATRX]; [PRGM] [ALPHA]; [+]; [1]; [ENTER]\r\n"
     + b":XYZ=1" + pad(6) + b"\t" + utf8("[2nd] [ALPHA] [STO\u25b8]; [1]; [2]; [2nd] [MATH] [1]; [1]; [ENTER]") + b"\r\n"
     + b":AB+" + pad(4) + b"\t" + b"[ALPHA] [MATH]; [ALPHA] [MATRX]; [+]; [ENTER]\r\n"
     + b":ABCDEFGHIJKLMNO" + pad(16) + b"\t"
     + utf8("[2nd] [ALPHA] [MATH]; [MATRX]; [PRGM]; [x\u207b\u00b9]; [SIN]; [COS]; [TAN]; [^]; "
            "[x\u00b2]; [EE]; [(]; [)]; [\u00f7]; [LOG]; [7]") + b"\r\n"
     + b"PQ" + pad(2) + b"\t" + b"[8]; [9]; [ENTER]\r\n"
     + b":XYZ" + pad(4) + b"\t" + utf8("[2nd] [ALPHA] [STO\u25b8]; [1]; [2]") + b"\r\n"
     + b"\r\n")

# Prgm before a program name takes PRGM and the left arrow only.
PRGMS = record(name("P"), [PRGM, 0x59, ENTER, PRGM, 0x11, ENTER, PRGM, PLUS, ENTER,
                           PRGM, THETA, ENTER, PRGM])
case("prgm-names", "lister p.prg", {"p.prg": PRGMS},
     b"Program: P       \r\n\r\n"
     + b":PrgmA" + pad(6) + b"\t" + utf8("[PRGM] [\u2190] [ALPHA] [MATH]; [ENTER]") + b"\r\n"
     + b":Prgm1" + pad(6) + b"\t" + utf8("[PRGM] [\u2190] [1]; [ENTER]") + b"\r\n"
     + b":Prgm+" + pad(6) + b"\t" + utf8("[PRGM] [\u2190] [1] [\u2190] [DEL]; [+]; [ENTER]") + b"\r\n"
     + utf8(":Prgm\u03b8") + pad(6) + b"\t" + utf8("[PRGM] [\u2190] [ALPHA] [3]; [ENTER]") + b"\r\n"
     + b":Prgm" + pad(5) + b"\t" + utf8("[PRGM] [\u2190] [1] [\u2190] [DEL]") + b"\r\n"
     + b"\r\n")

# Codes without entry: six-cell fallback text split across rows like any
# text, INVALID keys, the classes ci and ki, exit status 1 without message.
BAD = record(name("BAD"), [DISP, 0xA2, 0xFF, ENTER])
case("invalid-codes-two-column", "lister bad.prg", {"bad.prg": BAD},
     b"Program: BAD     \r\n\r\n"
     + b":Disp  #A2#  #FF" + pad(16) + b"\t" + utf8("[PRGM] [\u2192] [1]; [INVALID]; [INVALID]") + b"\r\n"
     + b"# " + pad(2) + b"\t[ENTER]\r\n"
     + b":" + pad(1) + b"\t\r\n"
     + b"\r\n", status=1)
case("invalid-codes-html", "lister -f h bad.prg", {"bad.prg": BAD}, utf8(
    '<table class="prgm-listing">\n'
    '<tr><th colspan="2">Program: BAD     </th></tr>\n'
    '<tr>\n<td class="prgm-wrapped"><tt class="cbol">:</tt>'
    + cells("co", ["D", "i", "s", "p", "&nbsp;"])
    + cells("ci", ["&nbsp;", "#", "A", "2", "#", "&nbsp;"])
    + cells("ci", ["&nbsp;", "#", "F", "F"]) + '</td>'
    '\n<td class="prgm-keystrokes">'
    + groups("ko", "PRGM \u2192 1") + "; " + groups("ki", "INVALID") + "; " + groups("ki", "INVALID")
    + '</td></tr>\n'
    '<tr>\n<td class="prgm-wrapped">' + cells("ci", ["#", "&nbsp;"]) + '</td>'
    '\n<td class="prgm-keystrokes">' + groups("keol", "ENTER") + '</td></tr>\n'
    '<tr>\n<td class="prgm-wrapped"><tt class="cbol">:</tt></td>'
    '\n<td class="prgm-keystrokes"></td></tr>\n'
    '</table>\n'), status=1)
case("invalid-codes-ascii81p", "lister -f a bad.prg", {"bad.prg": BAD},
     b"\\START81\\\r\n\\NAME=BAD     \r\n\\FILE=bad.prg\r\n"
     b"Disp  #A2#  #FF# \r\n" b"\r\n\\STOP81\\\r\n", status=1)

# Glyphs: screen, text and html renderings; the name with theta.
GLYPHS = [0x39, 0x37, 0xCC, 0x22, QUOTE, SPACE, 0x1B]
GLYPH = record([THETA, 0x11], GLYPHS)
case("glyphs-unwrapped", "lister -f u g.prg", {"g.prg": GLYPH}, utf8(
    "Program: \u03b81      \r\n\r\n:"
    "\u2009sin\u207b\u00b9 \u2009\u2081\u2080^\u2009Y\u2081-On\u2009<\u2009\"\u2009\u2423\u2009\u03b5"
    "\r\n\r\n"))
case("glyphs-wrapped", "lister -f w g.prg", {"g.prg": GLYPH}, utf8(
    "Program: \u03b81      \r\n\r\n"
    ":sin\u00b9 \u23e8^Y\u2081-On<\"\u2423\r\n"
    "\u03b5\r\n"
    "\r\n"))
case("glyphs-ascii81p", "lister -f a g.prg", {"g.prg": GLYPH},
     b"\\START81\\\r\n\\NAME=\\Theta\\1      \r\n\\FILE=g.prg\r\n"
     b"sin^-1 \\10^\\Y1-On<\" e" b"\r\n\\STOP81\\\r\n")
case("glyphs-html", "lister -f h g.prg", {"g.prg": GLYPH}, utf8(
    '<table class="prgm-listing">\n'
    '<tr><th colspan="2">Program: \u03b81      </th></tr>\n'
    '<tr>\n<td class="prgm-wrapped"><tt class="cbol">:</tt>'
    + cells("co", ["s", "i", "n", "<sup>-1</sup>", "&nbsp;"])
    + cells("ce", ["<small>10</small>", "^"])
    + cells("co", ["Y", "<sub>1</sub>", "\u2212", "O", "n"])
    + cells("ce", ["&lt;"]) + cells("co", ["&quot;"]) + cells("ce", ["&nbsp;"]) + '</td>'
    '\n<td class="prgm-keystrokes">'
    + groups("ko", "2nd SIN") + "; " + groups("ke", "2nd LOG") + "; "
    + groups("ko", "2nd VARS \u2192 2") + "; " + groups("ke", "2nd MATH 5") + "; "
    + groups("ko", "ALPHA +") + "; " + groups("ke", "ALPHA 0")
    + '</td></tr>\n'
    '<tr>\n<td class="prgm-wrapped">' + cells("co", ["<small>E</small>"]) + '</td>'
    '\n<td class="prgm-keystrokes">' + groups("ko", "EE") + '</td></tr>\n'
    '</table>\n'))

# Titles: written unescaped, for every program of the next file only.
TITLE_HTML = utf8(
    '<table class="prgm-listing">\n'
    '<tr><th colspan="2"><b>Mine</b> & "co"</th></tr>\n'
    '<tr>\n<td class="prgm-wrapped"><tt class="cbol">:</tt>'
    '<tt class="co">D</tt><tt class="co">i</tt><tt class="co">s</tt><tt class="co">p</tt>'
    '<tt class="co">&nbsp;</tt><tt class="ce">A</tt></td>'
    '\n<td class="prgm-keystrokes"><span class="ko">PRGM</span> <span class="ko">\u2192</span> '
    '<span class="ko">1</span>; <span class="ke">ALPHA</span> <span class="ke">MATH</span>; '
    '<span class="keol">ENTER</span></td></tr>\n'
    '<tr>\n<td class="prgm-wrapped"><tt class="cbol">:</tt></td>'
    '\n<td class="prgm-keystrokes"></td></tr>\n'
    '</table>\n')
case("title-html-unescaped", "lister -f h -t '<b>Mine</b> & \"co\"' ab.prg", {"ab.prg": AB}, TITLE_HTML)
case("title-unwrapped", "lister -f u '-tMy list' ab.prg", {"ab.prg": AB},
     b"My list\r\n\r\n:" + utf8("\u2009Disp \u2009A") + b"\r\n:" + b"\r\n\r\n")
case("title-two-column", "lister -t Mine ab.prg", {"ab.prg": AB},
     b"Mine\r\n\r\n" + AB_TWO_COLUMN[len(AB_HEADING):])

# Several programs in one file, all under that file's title; the next file
# gets its default heading; a title after the last file is never used and
# gets a warning that names it, with the exit status unchanged.
EMPTY = record(name("E"), [])
THREE = AB + EMPTY + record(name("C"), [0x11, ENTER, 0x12])
EMPTY_WRAPPED = b":\r\n" b"\r\n"
case("three-programs-titled", "lister -f w -t T three.prg ab.prg -t unused", {"three.prg": THREE, "ab.prg": AB},
     b"T\r\n\r\n" + AB_WRAPPED[len(AB_HEADING):]
     + b"T\r\n\r\n" + EMPTY_WRAPPED
     + b"T\r\n\r\n" + b":1\r\n" b":2\r\n" b"\r\n"
     + AB_WRAPPED, b'lister: warning: title "unused" has no file after it; not used\n')
case("title-after-last-file", "lister -f w ab.prg -t 'My title' -o list.txt -t 'and another'",
     {"ab.prg": AB}, out={"list.txt": AB_WRAPPED},
     stderr=b'lister: warning: title "My title" has no file after it; not used\n'
     b'lister: warning: title "and another" has no file after it; not used\n')
case("empty-program-two-column", "lister e.prg", {"e.prg": EMPTY},
     b"Program: E       \r\n\r\n" b":" + b" " * 19 + b"\t\r\n" b"\r\n")
case("empty-program-ascii81p", "lister -f a e.prg", {"e.prg": EMPTY},
     b"\\START81\\\r\n\\NAME=E       \r\n\\FILE=e.prg\r\n" b"\r\n\\STOP81\\\r\n")

# ascii81p: a line of exactly 70 characters has no continuation; one of 71
# gets it before its last character; a line of 150 gets it before the 71st
# and the 141st; the count starts again after every line end.
C = b"\\#\\\x00F"
LONG = record(name("LONG"), [DISP] * 14 + [ENTER] + [DISP] * 14 + [0x59, ENTER]
              + [INPUT] * 25 + [ENTER] + letters("ABC"))
LINE150 = b"Input " * 25
case("ascii81p-continuation", "lister -f ascii81p -t 'My title' long.prg", {"long.prg": LONG},
     b"My title\r\n\\START81\\\r\n\\NAME=LONG    \r\n\\FILE=long.prg\r\n"
     + b"Disp " * 14 + b"\r\n"
     + b"Disp " * 14 + C + b"A" + b"\r\n"
     + LINE150[:70] + C + LINE150[70:140] + C + LINE150[140:] + b"\r\n"
     + b"ABC" + b"\r\n\\STOP81\\\r\n")

# The exact layout: the ascii81p frame with its own start line, and the
# names and lines in the spelling that packager -t reads back: a break
# "\\" after a token whose text would run into the next ones, an escape
# "\xHH\" for a code that has no text of its own in a line.
case("glyphs-exact", "lister -f exact g.prg", {"g.prg": GLYPH},
     b"\\EXACT81\\\r\n\\NAME=\\Theta\\1      \r\n\\FILE=g.prg\r\n"
     b"sin^-1 \\10^\\Y1-On<\" e" b"\r\n\\STOP81\\\r\n")
RUN_TOGETHER = record([0x71, 0x11, ENTER, 0x00],
                      [0x71, 0x11, ENTER, 0xC1, 0x49, ENTER, 0x22, EQUAL, ENTER,
                       0x1F, 0x27, 0x1D, ENTER, 0x61, 0x6B, 0x24, 0x1F, 0xA2])
case("exact-breaks-and-escapes", "lister -f x e.prg", {"e.prg": RUN_TOGETHER},
     b"\\EXACT81\\\r\n\\NAME=Y\\\\1\\xEC\\\\x00\\    \r\n\\FILE=e.prg\r\n"
     b"Y\\\\1\r\nY1\\\\t\r\n<\\\\=\r\n(\\\\-)\r\nI\\\\S>(\\xA2\\"
     b"\r\n\\STOP81\\\r\n", status=1)
# A break counts as two characters of the line, and the continuation may
# stand inside it like inside any text.
BREAK_AT_CONTINUATION = record(name("LONG"), letters("A" * 68) + [0x71, 0x11])
case("exact-continuation", "lister -f x long.prg", {"long.prg": BREAK_AT_CONTINUATION},
     b"\\EXACT81\\\r\n\\NAME=LONG    \r\n\\FILE=long.prg\r\n"
     + b"A" * 68 + b"Y\\" + C + b"\\1" + b"\r\n\\STOP81\\\r\n")

# Reading. The signature (bytes 0 to 9 of a record) is not examined: a
# record whose signature is damaged is read like any other. It only explains
# a failure: an input that ends before the record its first bytes describe
# is cut short, and when those bytes do not begin with the signature a note
# says that it is no program file (a source, a few bytes), or no program
# after the ones before; an empty file holds no program.
NOT_PROGRAM_FILE = b': note: not a TI-81 program file (it does not begin with "**TI81**")\n'
case("not-a-program-file", "lister -f w game.asm short.prg none.prg ab.prg",
     {"game.asm": b"\torg 0E315h\n\tld a,1\n\tret\n", "short.prg": b"\x00" * 19,
      "none.prg": b"", "ab.prg": AB},
     AB_WRAPPED,
     b"game.asm: I/O error\n"
     b"game.asm: note: program 1 is cut short: the file ends after 25 of its 2686 bytes\n"
     + b"game.asm" + NOT_PROGRAM_FILE
     + b"short.prg: I/O error\n"
     b"short.prg: note: program 1 is cut short: the file ends 19 bytes into its 20-byte header\n"
     + b"short.prg" + NOT_PROGRAM_FILE, 1)
case("damaged-signature-read", "lister -f w other.prg zeros.prg two.prg",
     {"other.prg": record(name("AB"), [DISP, 0x59, ENTER], signature=b"**TI82**\x00\x6e"),
      "zeros.prg": record(name("AB"), [DISP, 0x59, ENTER], signature=bytes(10)),
      "two.prg": AB + record(name("AB"), [DISP, 0x59, ENTER], signature=b"garbage!\xff\xff")},
     AB_WRAPPED * 4)
case("bytes-after-program-not-a-program", "lister -f w ab.prg", {"ab.prg": AB + b"garbage!" * 4},
     AB_WRAPPED,
     b"ab.prg: I/O error\n"
     b"ab.prg: note: program 2 is cut short: the file ends after 32 of its 25224 bytes\n"
     b'ab.prg: note: the bytes after program 1 are no TI-81 program (they do not begin with "**TI81**")\n', 1)
# A piece shorter than a fixed part after the last program, that does not
# begin like one (the padding some transfer tools add), is ignored.
case("padding-after-program-ignored", "lister -f w ab.prg", {"ab.prg": AB + b"\x1a" * 19},
     AB_WRAPPED)
case("fragment-cut-short", "lister -f w ab.prg",
     {"ab.prg": AB + b"**TI81**\x00\x6e\x03\x00AB     "}, AB_WRAPPED,
     b"ab.prg: I/O error\n"
     b"ab.prg: note: program 2 is cut short: the file ends 19 bytes into its 20-byte header\n", 1)
case("second-program-cut-short", "lister -f w cut.prg ab.prg",
     {"cut.prg": AB + record(name("X"), digits("1234567890"))[:25], "ab.prg": AB},
     AB_WRAPPED + AB_WRAPPED,
     b"cut.prg: I/O error\n"
     b"cut.prg: note: program 2 is cut short: the file ends after 25 of its 32 bytes\n", 1)
case("checksum-warning", "lister -f a bad.prg",
     {"bad.prg": record(name("AB"), [DISP, 0x59, ENTER], checksum=0x1234)},
     AB_ASCII81P.replace(b"ab.prg", b"bad.prg"), b"bad.prg: warning: checksum incorrect\n")
case("checksum-high-byte-only", "lister -f w ab.prg",
     {"ab.prg": record(name("AB"), [DISP, 0x59, ENTER], checksum=(sum(record(name("AB"), [DISP, 0x59, ENTER])[12:23]) & 0xFF) | 0x4200)},
     AB_WRAPPED, b"ab.prg: warning: checksum incorrect\n")
# The checksum is the low 16 bits of the sum: 281 line ends and the name
# add up to more than 0xFFFF.
ENDS = record(name("E"), [ENTER] * 281)
assert sum(bytes(name("E")) + bytes([SPACE] * 7) + bytes([ENTER] * 281)) > 0xFFFF
case("checksum-sum-past-ffff", "lister -f w e.prg", {"e.prg": ENDS},
     b"Program: E       \r\n\r\n" + b":\r\n" * 282 + b"\r\n")
# Of the fixed part only the signature and the length are examined.
case("fixed-part-after-signature-not-examined", "lister -f w ab.prg",
     {"ab.prg": record(name("AB"), [DISP, 0x59, ENTER], signature=b"**TI81**\xff\xff")}, AB_WRAPPED)
case("stdin-read-twice", "lister -f a - -", stdin=AB,
     stdout=AB_ASCII81P.replace(b"ab.prg", b"-"))
case("output-created-empty", "lister -o list.txt none.prg", {"none.prg": b""},
     out={"list.txt": b""})
case("missing-input-drops-title", "lister -f w -t T missing.prg ab.prg", {"ab.prg": AB},
     AB_WRAPPED, b"missing.prg: No such file or directory\n", 1)
case("directory-input", "lister -f w dir ab.prg", {"ab.prg": AB}, AB_WRAPPED,
     b"dir: I/O error\n", 1, setup="mkdir dir\n",
     linux_only="Windows reports a directory opened as a file as 'Permission denied', not 'Is a directory' or an I/O error")

# Command-line errors: nothing is opened.
USAGE = b"Usage: lister [[-t title] prgfile]... [-f format] [-o outfile] [-n] [-p]\n"
case("unknown-option", "lister -o list.txt ab.prg -x", {"ab.prg": AB},
     stderr=b"lister: unknown option -x\n" + USAGE, status=1)
# Without a prgfile there is nothing to list: the usage, and nothing is
# read (standard input is read only when named) or opened.
case("no-arguments", "lister", stdin=AB, stderr=USAGE, status=1)
case("only-options", "lister -f h -o list.txt -t x", stderr=USAGE, status=1)
# An unknown option close to a known one, short or long, gets the known one.
case("unknown-option-did-you-mean", "lister -F h ab.prg", {"ab.prg": AB},
     stderr=b"lister: unknown option -F\nlister: note: did you mean '-f'?\n" + USAGE, status=1)
case("unknown-option-whole-argument", "lister -quiet", stderr=b"lister: unknown option -quiet\n" + USAGE, status=1)
# The two long options answer on standard output and nothing else is done:
# no input is read, no output opened, whatever else the line holds.
HELP = USAGE + (b"Options:\n"
                b"  -t TITLE:   heading of the next prgfile\n"
                b"  -f FORMAT:  ascii81p (a), unwrapped (u), wrapped (w), two-column (2, the default),\n"
                b"              html (h) or exact (x: the text that packager -t reads back)\n"
                b"  -o FILE:    write the listing to FILE (- or none: standard output)\n"
                b"  -n:         number the screen rows (two-column and html layouts)\n"
                b"  -p:         make the html layout a complete page\n"
                b"  --help:     print this text\n"
                b"  --version:  print lister's version\n")
case("long-option-help", "lister -o list.txt ab.prg --help -x", {"ab.prg": AB}, HELP)
case("long-option-version", "lister missing.prg --version --help", stdout=b"lister @VERSION@\n")
case("long-option-as-value", "lister -t --help ab.prg -f w", {"ab.prg": AB},
     b"--help\r\n\r\n" + AB_WRAPPED[len(AB_HEADING):])
case("long-option-unknown", "lister --versions",
     stderr=b"lister: unknown option --versions\nlister: note: did you mean '--version'?\n"
     + USAGE, status=1)
# An unknown format: the formats, and the one it is close to (a short name
# differs in case only).
FORMATS = (b"lister: note: the formats are: ascii81p (a), unwrapped (u), wrapped (w), "
           b"two-column (2), html (h), exact (x)\n")
case("unknown-format-short-capital", "lister -o list.txt -f H ab.prg", {"ab.prg": AB},
     stderr=b"lister: unknown format H\n" + FORMATS + b"lister: note: did you mean 'h'?\n",
     status=1)
case("unknown-format-a-capital", "lister -fA",
     stderr=b"lister: unknown format A\n" + FORMATS + b"lister: note: did you mean 'a'?\n",
     status=1)
case("unknown-format-did-you-mean", "lister -f htm ab.prg", {"ab.prg": AB},
     stderr=b"lister: unknown format htm\n" + FORMATS + b"lister: note: did you mean 'html'?\n",
     status=1)
case("unknown-format-none-close", "lister -f pdf ab.prg", {"ab.prg": AB},
     stderr=b"lister: unknown format pdf\n" + FORMATS, status=1)
case("missing-output-value", "lister ab.prg -o", {"ab.prg": AB}, stderr=b"lister: -o: requires argument\n", status=1)
case("missing-title-value", "lister -o list.txt ab.prg -t", {"ab.prg": AB},
     stderr=b"lister: -t: requires argument\n", status=1)
case("missing-format-value", "lister -o list.txt -f", stderr=b"lister: -f: requires argument\n", status=1)
case("separate-values-not-inputs", "lister -o -x -f w -t -y ab.prg", {"ab.prg": AB},
     out={"-x": b"-y\r\n\r\n" + AB_WRAPPED[len(AB_HEADING):]})
case("output-cannot-open", "lister -o nodir/list.txt ab.prg", {"ab.prg": AB},
     stderr=b"nodir/list.txt: No such file or directory\n", status=1)

# A listing that does not reach its output fails the run.
case("output-full-device", "lister -o full.txt ab.prg", {"ab.prg": AB},
     stderr=b"full.txt: No space left on device\n", status=1, setup="ln -s /dev/full full.txt\n",
     linux_only="symbolic links made by ln -s (POSIX); /dev paths (Linux devices)")

# No run writes a file it reads: an output that is one of the inputs (by
# name, through a symbolic or a hard link) is refused before anything is
# written, so the input stays as it was and no other file is listed.
IS_INPUT = b": is an input of this run; not overwritten\n"
case("output-is-input-refused", "lister keep.prg -o keep.prg", {"keep.prg": AB},
     stderr=b"keep.prg" + IS_INPUT, status=1)
case("output-link-to-input-refused", "lister -f w keep.prg -o link.prg", {"keep.prg": AB},
     stderr=b"link.prg" + IS_INPUT, status=1, setup="ln -s keep.prg link.prg\n",
     linux_only="symbolic links made by ln -s (POSIX)")
case("output-hard-link-to-input-refused", "lister -f a keep.prg -o same.prg", {"keep.prg": AB},
     stderr=b"same.prg" + IS_INPUT, status=1, setup="ln keep.prg same.prg\n")
case("output-is-later-input-refused", "lister a.prg b.prg -o b.prg", {"a.prg": AB, "b.prg": HELLO},
     stderr=b"b.prg" + IS_INPUT, status=1)
# An input is read no further than 16 MiB: a longer file is refused before it
# is listed, an endless stream where it passes the limit.
case("input-over-limit-refused", "lister big.prg -o out.txt", out={"out.txt": b""},
     stderr=b"big.prg: input too long (16777217 bytes; lister reads at most 16777216)\n", status=1,
     setup="truncate -s 16777217 big.prg\n")
# The endless stream repeats one program of 65535 tokens (its checksum is
# 0257h) through a FIFO.
case("endless-input-refused", "lister -f a endless.prg -o /dev/null",
     stderr=b"endless.prg: input too long (more than 16777216 bytes; lister reads at most 16777216)\n",
     status=1,
     setup="printf '**TI81**\\000n\\377\\377VVVVVVVV' > big.prg\n"
           "head -c 65535 /dev/zero | tr '\\000' Y >> big.prg\n"
           "printf '\\127\\002' >> big.prg\n"
           "mkfifo endless.prg\n"
           "timeout 60 sh -c 'while cat big.prg; do :; done > endless.prg' 2>/dev/null &\n",
     linux_only="FIFOs made by mkfifo (POSIX); /dev paths (Linux devices)")
# A device of zeros gives empty programs (their checksum is 0) until the
# limit ends it.
case("device-of-zeros-read-to-the-limit", "lister /dev/zero -o /dev/null",
     stderr=b"/dev/zero: input too long (more than 16777216 bytes; lister reads at most 16777216)\n",
     status=1, linux_only="/dev paths (Linux devices)")
# "-o -" is standard output, never the file named "-" that is listed.
case("output-dash-not-the-file-named-dash", "lister -f w ./- -o -", {"-": AB}, AB_WRAPPED)
# Devices are written as they are, also when they are read as well.
case("device-input-and-output", "lister /dev/null -o /dev/null ab.prg", {"ab.prg": AB},
     linux_only="/dev paths (Linux devices)")


def write_cases(root=HERE):
    for case_name, c in CASES.items():
        folder = os.path.join(root, case_name)
        if os.path.isdir(folder):
            shutil.rmtree(folder)
        os.makedirs(folder)

        def put(rel, data):
            path = os.path.join(folder, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

        put("cmd", c["cmd"].encode() + b"\n")
        for rel, data in c["files"].items():
            put(os.path.join("in", rel), data)
        if c["stdout"]:
            put("stdout", c["stdout"])
        if c["stderr"]:
            put("stderr", c["stderr"])
        if c["status"]:
            put("status", b"%d\n" % c["status"])
        if c["stdin"] is not None:
            put("stdin", c["stdin"])
        if c["setup"]:
            put("setup", c["setup"].encode())
        if c["linux_only"]:
            put("linux-only", c["linux_only"].encode() + b"\n")
        for rel, data in c["out"].items():
            put(os.path.join("out", rel), data)


if __name__ == "__main__":
    write_cases(sys.argv[1] if len(sys.argv) > 1 else HERE)
