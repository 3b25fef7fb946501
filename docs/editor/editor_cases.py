"""Lines of source and what an editor should colour in them, shared by the
Vim and TextMate checks. Each case is (line, [(column, kind), ...]) with
1-based byte columns; a kind is one of KINDS. The mnemonic and directive
names are read from the assembler's tables in its sources, so a check fails
when a table gains a word that the highlighting does not know."""
import os
import re

KINDS = ("label", "mnemonic", "directive", "register", "condition", "number",
         "counter", "join", "function", "string", "char", "comment", "none")

# Traps and spellings worth colouring right: a word in the first column is a
# label whatever it spells, `set` is the instruction and `.set` the
# directive, and the apostrophe of af' at the end of an operand opens no
# quote, while any other apostrophe opens one that may swallow the rest of
# the line.
TABLE = [
    ("ret", [(1, "label")]),
    ("\tret", [(2, "mnemonic")]),
    ("ld b,6", [(1, "label"), (4, "register"), (6, "number")]),
    ("\tset 3,a", [(2, "mnemonic"), (6, "number"), (8, "register")]),
    ("x\t.set 5", [(1, "label"), (3, "directive"), (6, "directive"), (8, "number")]),
    ("x\tset 5", [(1, "label"), (3, "mnemonic")]),
    ("\tex af,af' ; swap", [(2, "mnemonic"), (5, "register"), (8, "register"),
                            (10, "register"), (11, "none"), (12, "comment"), (17, "comment")]),
    ("\tex af,af'", [(8, "register"), (10, "register")]),
    ("\tEX AF,AF ';x", [(8, "register"), (11, "register"), (12, "comment")]),
    ("\tpush af ; x", [(7, "register"), (10, "comment")]),
    ("\tld a,'x' ; y", [(7, "char"), (9, "char"), (11, "comment")]),
    ("\tdb 'af' ; y", [(5, "char"), (6, "char"), (8, "char"), (10, "comment")]),
    ("\tdb 'a;b', 'c ; y", [(5, "char"), (7, "char"), (12, "char"), (16, "char")]),
    ("\tld a,0FFh ; load", [(2, "mnemonic"), (5, "register"), (7, "number"),
                            (11, "none"), (12, "comment"), (17, "comment")]),
    ("start:\tld hl,(ix+5)", [(1, "label"), (6, "none"), (8, "mnemonic"), (11, "register"),
                              (15, "register"), (18, "number")]),
    ("\tDB \"a;b\", 'c'", [(2, "directive"), (5, "string"), (7, "string"), (9, "string"),
                          (10, "none"), (12, "char"), (14, "char")]),
    ("\tdb \"a\\\"b\" ; c", [(5, "string"), (6, "string"), (9, "string"), (10, "string"), (12, "comment")]),
    ("\t.DC.B 1", [(2, "directive"), (6, "directive"), (8, "number")]),
    ("\tldx 1", [(2, "none")]),
    ("\tdb.x 1", [(2, "none")]),
    ("\tx.db 1", [(2, "none"), (4, "none")]),
    ("\tjr nz,$+2", [(2, "mnemonic"), (5, "condition"), (8, "counter"), (10, "number")]),
    ("\tld hl,$$", [(8, "counter"), (9, "counter")]),
    ("\tdw $1F, 10h, 0x1b, %101, 101b, 17o, 12d, 010",
     [(5, "number"), (10, "number"), (15, "number"), (21, "number"), (27, "number"),
      (33, "number"), (38, "number"), (43, "number")]),
    ("\tdw FFh, 12b, 7 % 2", [(5, "none"), (10, "none"), (15, "number"), (17, "none"), (19, "number")]),
    ("lab ## el:", [(1, "label"), (5, "join"), (6, "join"), (8, "none")]),
    ("\tadd ix,hl", [(2, "mnemonic"), (6, "register"), (9, "register")]),
    ("\tSL1 A", [(2, "mnemonic"), (6, "register")]),
    ("\tLD A,(IX-1)", [(2, "mnemonic"), (5, "register"), (8, "register")]),
    ("copy\tmacro from, to...", [(1, "label"), (6, "directive"), (12, "none")]),
    ("\tinclude \"lib.inc\"", [(2, "directive"), (10, "string")]),
    ("; the whole line", [(1, "comment"), (10, "comment")]),
    ("\tcall pe,func", [(2, "mnemonic"), (7, "condition"), (10, "none")]),
    (".loop:\tnop", [(1, "label"), (5, "label"), (8, "mnemonic")]),
    ("@loop:\tdjnz @loop", [(1, "label"), (8, "mnemonic"), (13, "none")]),
    # high and low are functions only where '(' follows; \@ builds names.
    ("\tld a,high(x)+LOW (y)", [(7, "function"), (10, "function"), (11, "none"),
                               (15, "function"), (17, "function"), (19, "none")]),
    ("\tdb high, low+1", [(5, "none"), (11, "none")]),
    ("wait\\@:\tdjnz wait\\@", [(1, "label"), (4, "label"), (5, "join"), (9, "mnemonic"),
                                (18, "join"), (19, "join")]),
    ("\trept 4, n", [(2, "directive"), (7, "number"), (10, "none")]),
    # The spellings that other assemblers use.
    ("\tadd ix,ix", [(2, "mnemonic"), (6, "register"), (9, "register")]),
    ("\tds 16,0FFh", [(2, "directive"), (5, "number"), (8, "number")]),
    ("\tincbin \"font.bin\",32,64", [(2, "directive"), (9, "string"), (20, "number"),
                                   (23, "number")]),
    # dec(...) in a print list is coloured as the instruction of that name.
    ("\tprint \"size: \", dec(end - start)", [(2, "directive"), (8, "string"),
                                             (19, "mnemonic"), (23, "none")]),
    ("\t.echo \"x\"", [(2, "directive"), (3, "directive"), (8, "string")]),
    ("\tdisplay $", [(2, "directive"), (10, "counter")]),
]


def table_names(source_dir):
    """The mnemonics and directives named in the assembler's two tables."""
    def block(path, start):
        with open(os.path.join(source_dir, path)) as f:
            text = f.read()
        begin = text.index(start)
        return re.findall(r'\{"([^"]+)",', text[begin:text.index("};", begin)])
    mnemonics = block("asm/z80/forms.cpp", "MnemonicEntry MNEMONICS[] = {")
    directives = block("asm/engine/directive.cpp", "DirectiveEntry DIRECTIVES[] = {")
    if len(mnemonics) < 60 or len(directives) < 30:
        raise SystemExit("could not read the instruction and directive tables")
    return mnemonics, directives


def name_cases(mnemonics, directives):
    """Every instruction and directive, in both letter cases; a directive
    with its '.' always, and bare where no instruction has its name."""
    cases = []
    for name in mnemonics:
        for spelling in (name, name.upper()):
            cases.append(("\t%s 1" % spelling, [(2, "mnemonic"), (len(name) + 1, "mnemonic")]))
    for name in directives:
        for spelling in (name, name.upper()):
            cases.append(("\t.%s 1" % spelling, [(2, "directive"), (len(name) + 2, "directive")]))
            kind = "mnemonic" if name in mnemonics else "directive"
            cases.append(("\t%s 1" % spelling, [(2, kind), (len(name) + 1, kind)]))
        cases.append(("%s\tnop" % name, [(1, "label"), (len(name), "label")]))
    return cases


def line_kind(line, mnemonics, directives):
    """What the first word of a line of a real source is: (column, kind),
    or None for a blank line or one beginning with something else."""
    if not line.strip():
        return None
    if line[0] == ";":
        return (1, "comment")
    if re.match(r"[A-Za-z_@.]", line):
        return (1, "label")
    match = re.match(r"([ \t]+)([^ \t;]+)", line)
    if not match:
        return None
    word = match.group(2).lower()
    column = len(match.group(1)) + 1
    if word in mnemonics:
        return (column, "mnemonic")
    if word.lstrip(".") in directives and (word.startswith(".") or word not in mnemonics):
        return (column, "directive")
    return (column, "none")


def example_files(source_dir):
    folder = os.path.join(source_dir, "examples")
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".asm"))
