#!/usr/bin/env python3
"""Benchmark source generator.

Builds one deterministic model of a large, realistic Z80 program (routines
with loops, forward and backward jumps and calls, indexed and memory
operands, `equ` constants, data tables, macros and conditionals) and writes
it in the spelling of one or more assemblers, so that every tool assembles
the same program and must produce the same bytes:

  quarn         quarn, one `org 0` per chunk (chunks overlay one another)
  quarn-concat  quarn, one `rorg 0` per chunk (chunks follow one another)
  pasmo         pasmo, `org 0` per chunk (overlay)
  z80asm        z80asm, `org 0` per chunk (z80asm's org leaves the output
                position alone, so the chunks follow one another; its `seek`
                misplaces forward references and is not used)
  gas           GNU as for Z80, chunk-relative label arithmetic (concatenated)
  sdas          sdasz80, absolute area with `.org 0` per chunk (overlay)

A chunk keeps its addresses below 64 KiB, so a program of any length fits
the 16-bit address space of every tool (with --origin every chunk starts at
that address instead of 0 and ends below 0FFFEh, so that a program of a
real calculator's size lies in its RAM): the overlay dialects give the image
of the longest chunk overwritten by the later ones, the concatenated ones
give all chunks one after another (compare quarn-concat with gas and
z80asm).

Workloads: mixed (the general program), macro (most lines come from macro
expansions), labels (nearly every line defines a label).

  gen.py asm --lines 100000 --workload mixed --dialect quarn,pasmo -o out/w1
     writes out/w1.quarn.asm, out/w1.pasmo.asm, ...
  gen.py prg --programs 2000 -o many.prg
     writes a file of TI-81 program records for the lister benchmark.

Standard library only; the same arguments always give the same files.
"""

import argparse
import bisect
import random
import sys

DIALECTS = ["quarn", "quarn-concat", "pasmo", "z80asm", "gas", "sdas"]
EXT = {"quarn": "asm", "quarn-concat": "asm", "pasmo": "asm",
       "z80asm": "asm", "gas": "s", "sdas": "s"}

R8 = ["a", "b", "c", "d", "e", "h", "l"]
ALU_A = ["add", "adc", "sbc"]          # written with "a," first
ALU_1 = ["sub", "and", "xor", "or", "cp"]
CC4 = ["nz", "z", "nc", "c"]
CC8 = ["nz", "z", "nc", "c", "po", "pe", "p", "m"]
ROT = ["rlc", "rrc", "rl", "rr", "sla", "sra", "srl"]
NOARG1 = ["nop", "exx", "scf", "ccf", "cpl", "daa", "di", "ei",
          "rlca", "rrca", "rla", "rra"]
NOARG2 = ["neg", "ldir", "lddr", "ldi", "ldd", "cpir", "cpdr", "cpi", "cpd",
          "ini", "inir", "ind", "indr", "outi", "otir", "outd", "otdr",
          "rld", "rrd", "reti", "retn"]
WORDS = ["draw", "scan", "copy", "fill", "read", "send", "wait", "test",
         "move", "clear", "init", "update", "print", "key", "row", "col",
         "sprite", "buffer", "table", "byte", "word", "loop", "next", "done",
         "skip", "check", "parse", "store", "load", "menu", "timer", "port"]
TEXTS = ["HELLO WORLD", "PRESS ENTER", "GAME OVER", "SCORE", "LEVEL",
         "TI81 KERNEL", "READY", "ERROR 12", "DONE", "PAUSE", "HIGH SCORE",
         "LOADING", "TRY AGAIN", "PLAYER 1", "PLAYER 2", "BONUS"]
COMMENTS = ["save the counter", "next row", "wrap around", "clear carry",
            "point at the table", "loop until zero", "fetch the flags",
            "restore registers", "advance pointer", "check the limit",
            "scale by two", "low byte first", "set up the frame",
            "select the port", "test the bit", "return to caller"]

CHUNK_BUDGET = 40000   # bytes per chunk, well below 64 KiB


# ---------------------------------------------------------------------------
# Expressions: ('n', value, fmt) number, ('s', name) constant,
# ('l', ref) label address (ref is a one-element list filled in when the
# label is placed), ('b', op, left, right) binary operation.

def n_(v, rng):
    fmts = ["dec", "dec", "hexh", "dollar", "0x", "bin"] if v < 256 else \
           ["dec", "hexh", "hexh", "dollar", "0x"]
    return ("n", v, rng.choice(fmts))


def fmt_num(v, fmt, dialect):
    if dialect == "sdas":
        fmt = {"hexh": "0x", "dollar": "0x"}.get(fmt, fmt)
    if fmt == "dec":
        return str(v)
    if fmt == "hexh":
        return "0%Xh" % v
    if fmt == "dollar":
        return "$%X" % v
    if fmt == "0x":
        return "0x%X" % v
    if fmt == "bin":
        return ("0b" if dialect == "sdas" else "%") + format(v, "b")
    raise ValueError(fmt)


class Model:
    """The program: a list of statements plus the chunk bookkeeping."""

    def __init__(self, seed, workload):
        self.rng = random.Random(seed)
        self.workload = workload
        self.stmts = []
        self.lines = 0
        self.label_count = 0
        self.consts8 = []      # (name, value) small constants 0..255
        self.consts_small = []  # values 0..63 (macro arguments, offsets)
        self.consts16 = []     # RAM addresses
        self.cvalue = {}
        self.macros = []       # (name, body size in bytes)
        self.chunk = -1
        self.name_seq = 0
        self.bytes_total = 0
        self.chunk_sizes = []
        self.next_label = None

    # -- names ------------------------------------------------------------
    def new_label_name(self):
        self.name_seq += 1
        r = self.rng
        return "%s_%s%d" % (r.choice(WORDS), r.choice(WORDS), self.name_seq)

    def new_const_name(self, kind):
        self.name_seq += 1
        return "%s_%s%d" % (kind, self.rng.choice(WORDS).upper(), self.name_seq)

    # -- statements -------------------------------------------------------
    # Statement lists: [kind, label, comment, payload...]
    def add(self, st, lines=1):
        self.stmts.append(st)
        self.lines += lines

    def equ(self, kind, value, expr=None):
        name = self.new_const_name(kind)
        if expr is None:
            expr = n_(value, self.rng)
        self.add(["equ", None, None, name, expr])
        self.cvalue[name] = value
        return name

    # -- chunk handling ---------------------------------------------------
    def start_chunk(self):
        self.chunk += 1
        self.addr = 0
        self.labels = []        # label addresses placed in this chunk
        self.label_refs = []    # parallel: ref cells of those labels
        self.routines = []      # ref cells of routine entry labels
        self.pending_rel = []   # (deadline, cell)
        self.pending_abs = []   # cells
        self.add(["chunk", None, None, self.chunk])
        self.chunk_sizes.append(0)

    def end_chunk(self):
        if self.pending_rel or self.pending_abs:
            self.place_label(standalone=True)
        self.chunk_sizes[-1] = self.addr
        self.bytes_total += self.addr

    def place_label(self, standalone=False, name=None):
        """Defines a new label at the current address; resolves pending
        forward references. Returns its cell. A label still waiting for its
        statement is reused rather than lost."""
        if self.next_label is not None and not standalone:
            cell = self.label_refs[-1]
            self.resolve(cell)
            return cell
        cell = [name or self.new_label_name()]
        self.label_count += 1
        self.labels.append(self.addr)
        self.label_refs.append(cell)
        self.resolve(cell)
        if standalone:
            self.add(["label", cell[0], None])
            return cell
        self.next_label = cell[0]
        return cell

    def resolve(self, cell):
        for _, c in self.pending_rel:
            c[0] = cell[0]
        self.pending_rel = []
        for c in self.pending_abs:
            c[0] = cell[0]
        self.pending_abs = []

    def emit(self, st, size, lines=1):
        """Adds an instruction-like statement of `size` bytes, first placing
        a label if a pending relative jump would otherwise go out of range."""
        if self.pending_rel and self.addr + size > min(d for d, _ in self.pending_rel):
            self.place_label()
        if self.next_label is not None:
            st[1] = self.next_label
            self.next_label = None
        if st[2] is None and self.rng.random() < 0.18 and st[0] == "ins" \
                and ("r", "af'") not in st[4]:
            st[2] = self.rng.choice(COMMENTS)
        self.add(st, lines)
        self.addr += size

    # -- label targets ----------------------------------------------------
    def rel_target(self, size=2):
        """A jr/djnz target within range of an instruction at self.addr."""
        r = self.rng
        base = self.addr + size
        if self.labels and r.random() < 0.55:
            lo = bisect.bisect_left(self.labels, base - 128)
            if lo < len(self.labels):
                i = r.randrange(max(lo, len(self.labels) - 6), len(self.labels))
                if self.labels[i] >= base - 128:
                    return self.label_refs[i]
        cell = [None]
        self.pending_rel.append((base + 127, cell))
        return cell

    def abs_target(self, routine=False):
        r = self.rng
        pool = self.routines if routine and self.routines else self.label_refs
        if pool and r.random() < 0.6:
            return r.choice(pool)
        cell = [None]
        self.pending_abs.append(cell)
        return cell


# ---------------------------------------------------------------------------
# Operand construction. Operands: ('r', text) literal text (registers,
# conditions, "(hl)", "(c)" ...), ('imm', e) immediate, ('mem', e) memory or
# port "(e)", ('idx', reg, e or None) indexed, ('abs', e) jump/call address
# (no immediate mark), ('rel', cell) relative target, ('k', n) literal small
# number (bit, im, rst).

class Gen:
    def __init__(self, m):
        self.m = m
        self.r = m.rng

    # expressions ----------------------------------------------------------
    def e8(self):
        """An expression of value 0..255."""
        m, r = self.m, self.r
        x = r.random()
        if x < 0.40 or not m.consts8:
            return n_(r.randrange(256), r)
        name, v = r.choice(m.consts8)
        if x < 0.65:
            return ("s", name)
        if x < 0.75:
            k = r.randrange(0, 256 - v)
            return ("b", "+", ("s", name), n_(k, r))
        if x < 0.82:
            k = r.randrange(0, v + 1)
            return ("b", "-", ("s", name), n_(k, r))
        if x < 0.88:
            return ("b", "&", ("s", name), n_(r.choice([0x0F, 0xF0, 0x7F, 0x3C]), r))
        if x < 0.92:
            return ("b", "|", ("s", name), n_(r.choice([1, 2, 0x80, 0x40]), r))
        if x < 0.95:
            return ("b", ">>", ("s", name), n_(r.randrange(1, 4), r))
        if x < 0.97:
            name2, v2 = r.choice(m.consts8)
            return ("b", "^", ("s", name), ("s", name2))
        # a byte of a label address
        cell = m.abs_target()
        if r.random() < 0.5:
            return ("b", "&", ("l", cell), n_(255, r))
        return ("b", ">>", ("l", cell), n_(8, r))

    def e16(self):
        """A 16-bit data value: a constant, an address or an expression."""
        m, r = self.m, self.r
        x = r.random()
        if x < 0.30 or not m.consts16:
            return n_(r.randrange(65536), r)
        if x < 0.55:
            return ("s", r.choice(m.consts16)[0])
        if x < 0.70:
            name, v = r.choice(m.consts16)
            return ("b", "+", ("s", name), n_(r.randrange(0, min(512, 65536 - v)), r))
        if x < 0.80 and m.consts8:
            name, v = r.choice(m.consts8)
            return ("b", "*", ("s", name), n_(r.randrange(1, 200), r))
        if x < 0.88 and m.consts8:
            name, v = r.choice(m.consts8)
            sh = r.randrange(0, 8)
            top = 65536 - (v << sh)
            return ("b", "+", n_(r.randrange(0, top // 256) * 256, r),
                    ("b", "<<", ("s", name), n_(sh, r)))
        return ("l", m.abs_target())

    def mem16(self):
        m, r = self.m, self.r
        if m.consts16 and r.random() < 0.75:
            name, v = r.choice(m.consts16)
            if r.random() < 0.4:
                return ("b", "+", ("s", name), n_(r.randrange(0, 64), r))
            return ("s", name)
        return ("l", m.abs_target())

    def disp(self):
        m, r = self.m, self.r
        x = r.random()
        if x < 0.08:
            return None
        if x < 0.30 and m.consts_small:
            return ("s", r.choice(m.consts_small)[0])
        return ("n", r.randrange(-128, 128), "dec")

    def ix(self):
        return self.r.choice(["ix", "iy"])

    # instructions ---------------------------------------------------------
    def ins(self, mnem, ops, size):
        self.m.emit(["ins", None, None, mnem, ops], size)

    def one(self):
        """Emits one random instruction (weights follow typical code)."""
        m, r = self.m, self.r
        x = r.random() * 100
        if x < 12:
            a, b = r.choice(R8), r.choice(R8)
            self.ins("ld", [("r", a), ("r", b)], 1)
        elif x < 19:
            self.ins("ld", [("r", r.choice(R8)), ("imm", self.e8())], 2)
        elif x < 23:
            if r.random() < 0.5:
                self.ins("ld", [("r", r.choice(R8)), ("r", "(hl)")], 1)
            elif r.random() < 0.8:
                self.ins("ld", [("r", "(hl)"), ("r", r.choice(R8))], 1)
            else:
                self.ins("ld", [("r", "(hl)"), ("imm", self.e8())], 2)
        elif x < 28:
            y = r.random()
            if y < 0.45:
                self.ins("ld", [("r", r.choice(R8)), ("idx", self.ix(), self.disp())], 3)
            elif y < 0.85:
                self.ins("ld", [("idx", self.ix(), self.disp()), ("r", r.choice(R8))], 3)
            else:
                self.ins("ld", [("idx", self.ix(), self.disp()), ("imm", self.e8())], 4)
        elif x < 34:
            y = r.random()
            if y < 0.8:
                self.ins("ld", [("r", r.choice(["bc", "de", "hl", "sp"])), ("imm", self.e16())], 3)
            else:
                self.ins("ld", [("r", self.ix()), ("imm", self.e16())], 4)
        elif x < 38:
            y = r.randrange(8)
            e = self.mem16()
            if y == 0:
                self.ins("ld", [("r", "a"), ("mem", e)], 3)
            elif y == 1:
                self.ins("ld", [("mem", e), ("r", "a")], 3)
            elif y == 2:
                self.ins("ld", [("r", "hl"), ("mem", e)], 3)
            elif y == 3:
                self.ins("ld", [("mem", e), ("r", "hl")], 3)
            elif y == 4:
                self.ins("ld", [("r", r.choice(["bc", "de", "sp"])), ("mem", e)], 4)
            elif y == 5:
                self.ins("ld", [("mem", e), ("r", r.choice(["bc", "de", "sp"]))], 4)
            elif y == 6:
                self.ins("ld", [("r", self.ix()), ("mem", e)], 4)
            else:
                self.ins("ld", [("mem", e), ("r", self.ix())], 4)
        elif x < 39.5:
            y = r.randrange(9)
            if y < 2:
                self.ins("ld", [("r", "a"), ("r", r.choice(["(bc)", "(de)"]))], 1)
            elif y < 4:
                self.ins("ld", [("r", r.choice(["(bc)", "(de)"])), ("r", "a")], 1)
            elif y == 4:
                self.ins("ld", [("r", "sp"), ("r", "hl")], 1)
            elif y == 5:
                self.ins("ld", [("r", "sp"), ("r", self.ix())], 2)
            else:
                a, b = r.choice([("a", "i"), ("a", "r"), ("i", "a"), ("r", "a")])
                self.ins("ld", [("r", a), ("r", b)], 2)
        elif x < 52:
            op = r.choice(ALU_A + ALU_1)
            pre = [("r", "a")] if op in ALU_A else []
            y = r.random()
            if y < 0.45:
                self.ins(op, pre + [("r", r.choice(R8))], 1)
            elif y < 0.75:
                self.ins(op, pre + [("imm", self.e8())], 2)
            elif y < 0.88:
                self.ins(op, pre + [("r", "(hl)")], 1)
            else:
                self.ins(op, pre + [("idx", self.ix(), self.disp())], 3)
        elif x < 59:
            op = r.choice(["inc", "dec"])
            y = r.random()
            if y < 0.45:
                self.ins(op, [("r", r.choice(R8))], 1)
            elif y < 0.80:
                self.ins(op, [("r", r.choice(["bc", "de", "hl", "sp"]))], 1)
            elif y < 0.88:
                self.ins(op, [("r", "(hl)")], 1)
            elif y < 0.95:
                self.ins(op, [("idx", self.ix(), self.disp())], 3)
            else:
                self.ins(op, [("r", self.ix())], 2)
        elif x < 61:
            y = r.random()
            if y < 0.5:
                self.ins("add", [("r", "hl"), ("r", r.choice(["bc", "de", "hl", "sp"]))], 1)
            elif y < 0.8:
                self.ins(r.choice(["adc", "sbc"]), [("r", "hl"), ("r", r.choice(["bc", "de", "hl", "sp"]))], 2)
            else:
                self.ins("add", [("r", self.ix()), ("r", r.choice(["bc", "de", "sp"]))], 2)
        elif x < 66:
            op = r.choice(["push", "pop"])
            if r.random() < 0.85:
                self.ins(op, [("r", r.choice(["bc", "de", "hl", "af"]))], 1)
            else:
                self.ins(op, [("r", self.ix())], 2)
        elif x < 73:
            y = r.random()
            if y < 0.35:
                self.ins("jr", [("rel", m.rel_target())], 2)
            elif y < 0.8:
                self.ins("jr", [("r", r.choice(CC4)), ("rel", m.rel_target())], 2)
            else:
                self.ins("djnz", [("rel", m.rel_target())], 2)
        elif x < 77:
            y = r.random()
            if y < 0.4:
                self.ins("jp", [("abs", ("l", m.abs_target()))], 3)
            elif y < 0.9:
                self.ins("jp", [("r", r.choice(CC8)), ("abs", ("l", m.abs_target()))], 3)
            elif y < 0.95:
                self.ins("jp", [("r", "(hl)")], 1)
            else:
                self.ins("jp", [("r", "(%s)" % self.ix())], 2)
        elif x < 83:
            y = r.random()
            if y < 0.45:
                self.ins("call", [("abs", ("l", m.abs_target(routine=True)))], 3)
            elif y < 0.6:
                self.ins("call", [("r", r.choice(CC8)), ("abs", ("l", m.abs_target(routine=True)))], 3)
            elif y < 0.8:
                self.ins("ret", [], 1)
            else:
                self.ins("ret", [("r", r.choice(CC8))], 1)
        elif x < 86:
            op = r.choice(ROT)
            y = r.random()
            if y < 0.6:
                self.ins(op, [("r", r.choice(R8))], 2)
            elif y < 0.8:
                self.ins(op, [("r", "(hl)")], 2)
            else:
                self.ins(op, [("idx", self.ix(), self.disp())], 4)
        elif x < 90:
            op = r.choice(["bit", "set", "res"])
            b = ("k", r.randrange(8))
            y = r.random()
            if y < 0.6:
                self.ins(op, [b, ("r", r.choice(R8))], 2)
            elif y < 0.8:
                self.ins(op, [b, ("r", "(hl)")], 2)
            else:
                self.ins(op, [b, ("idx", self.ix(), self.disp())], 4)
        elif x < 93:
            self.ins(r.choice(NOARG1), [], 1)
        elif x < 94.5:
            y = r.randrange(5)
            if y == 0:
                self.ins("ex", [("r", "de"), ("r", "hl")], 1)
            elif y == 1:
                self.ins("ex", [("r", "(sp)"), ("r", "hl")], 1)
            elif y == 2:
                self.ins("ex", [("r", "(sp)"), ("r", self.ix())], 2)
            else:
                self.ins("ex", [("r", "af"), ("r", "af'")], 1)
        elif x < 96.5:
            y = r.random()
            if y < 0.8:
                self.ins(r.choice(NOARG2), [], 2)
            else:
                self.ins("im", [("k", r.randrange(3))], 2)
        elif x < 98.5:
            y = r.randrange(4)
            if y == 0:
                self.ins("in", [("r", "a"), ("mem", n_(r.randrange(256), r))], 2)
            elif y == 1:
                self.ins("out", [("mem", n_(r.randrange(256), r)), ("r", "a")], 2)
            elif y == 2:
                self.ins("in", [("r", r.choice(R8)), ("r", "(c)")], 2)
            else:
                self.ins("out", [("r", "(c)"), ("r", r.choice(R8))], 2)
        elif x < 99:
            self.ins("rst", [("k", r.choice([0, 8, 16, 24, 32, 40, 48, 56]))], 1)
        else:
            self.ins("halt", [], 1)

    # data -------------------------------------------------------------------
    def data_table(self):
        m, r = self.m, self.r
        m.place_label()
        for _ in range(r.randrange(1, 5)):
            y = r.random()
            if y < 0.45:
                items = [self.e8() if r.random() < 0.3 else n_(r.randrange(256), r)
                         for _ in range(r.randrange(3, 13))]
                m.emit(["db", None, None, items], len(items))
            elif y < 0.7:
                t = r.choice(TEXTS)
                z = r.random() < 0.7
                m.emit(["str", None, None, t, z], len(t) + z)
            else:
                items = [self.e16() for _ in range(r.randrange(2, 7))]
                m.emit(["dw", None, None, items], 2 * len(items))

    def equ_block(self):
        m, r = self.m, self.r
        m.add(["comment", None, "constants"])
        for _ in range(r.randrange(2, 8)):
            y = r.random()
            if y < 0.45 or not m.consts8:
                v = r.randrange(256)
                name = m.equ("K", v)
                m.consts8.append((name, v))
                if v < 64:
                    m.consts_small.append((name, v))
            elif y < 0.6:
                base, bv = r.choice(m.consts8)
                k = r.randrange(0, 256 - bv)
                name = m.equ("K", bv + k, ("b", "+", ("s", base), n_(k, r)))
                m.consts8.append((name, bv + k))
                if bv + k < 64:
                    m.consts_small.append((name, bv + k))
            else:
                v = 0xC000 + r.randrange(0, 0x3F00)
                if m.consts16 and r.random() < 0.4:
                    base, bv = r.choice(m.consts16)
                    k = r.randrange(1, 256)
                    if bv + k < 65536:
                        name = m.equ("RAM", bv + k, ("b", "+", ("s", base), n_(k, r)))
                        m.consts16.append((name, bv + k))
                        continue
                name = m.equ("RAM", v)
                m.consts16.append((name, v))

    def conditional(self):
        """An if/else block on constants; both branches hold plain code."""
        m, r = self.m, self.r
        name, v = r.choice(m.consts8)
        mask = r.choice([1, 2, 4, 8, 16, 32, 64, 128])
        cond = ("b", "&", ("s", name), n_(mask, r))
        taken = (v & mask) != 0
        branches = []
        sizes = []
        for _ in range(2):
            body = []
            size = 0
            for _ in range(r.randrange(1, 4)):
                a = r.choice(R8)
                if r.random() < 0.5:
                    body.append(["ins", None, None, "ld", [("r", a), ("imm", n_(r.randrange(256), r))]])
                    size += 2
                else:
                    body.append(["ins", None, None, r.choice(["inc", "dec"]), [("r", a)]])
                    size += 1
            branches.append(body)
            sizes.append(size)
        has_else = r.random() < 0.6
        if not has_else:
            branches[1] = []
            sizes[1] = 0
        size = sizes[0] if taken else sizes[1]
        lines = 2 + len(branches[0]) + (1 + len(branches[1]) if has_else else 0)
        m.emit(["if", None, None, cond, branches[0], branches[1] if has_else else None],
               size, lines)

    def macro_defs(self, count):
        """Defines `count` one-parameter macros (no labels or jumps inside)."""
        m, r = self.m, self.r
        bodies = [
            [("ld", [("r", "a"), ("imm", ("p",))], 2),
             ("ld", [("idx", "ix", ("p",)), ("r", "a")], 3),
             ("inc", [("r", "hl")], 1)],
            [("ld", [("r", "b"), ("imm", ("pb", "+", 1))], 2),
             ("ld", [("r", "a"), ("r", "(hl)")], 1),
             ("add", [("r", "a"), ("imm", ("pb", "*", 2))], 2),
             ("ld", [("r", "(hl)"), ("r", "a")], 1),
             ("inc", [("r", "hl")], 1)],
            [("push", [("r", "hl")], 1),
             ("ld", [("r", "hl"), ("imm", ("pb", "*", 256))], 3),
             ("add", [("r", "hl"), ("r", "de")], 1),
             ("ld", [("r", "a"), ("idx", "iy", ("p",))], 3),
             ("xor", [("imm", ("pb", "&", 15))], 2),
             ("pop", [("r", "hl")], 1)],
            [("ld", [("r", "c"), ("imm", ("p",))], 2),
             ("ld", [("r", "a"), ("r", "c")], 1),
             ("and", [("imm", ("pb", "|", 128))], 2),
             ("out", [("r", "(c)"), ("r", "a")], 2)],
            [("ld", [("r", "de"), ("imm", ("pb", "+", 0xC000))], 3),
             ("ld", [("r", "a"), ("r", "(de)")], 1),
             ("cp", [("imm", ("p",))], 2),
             ("sbc", [("r", "a"), ("r", "a")], 1),
             ("ld", [("idx", "ix", ("pb", "+", 1)), ("r", "a")], 3),
             ("ld", [("idx", "iy", ("p",)), ("imm", ("n", 0x5A, "hexh"))], 4),
             ("ld", [("r", "a"), ("imm", ("pb", ">>", 1))], 2),
             ("srl", [("r", "a")], 2)],
            [("ld", [("r", "a"), ("imm", ("pb", "<<", 2))], 2),
             ("ld", [("mem", ("pb", "+", 0xC100)), ("r", "a")], 3),
             ("bit", [("k", 0), ("r", "a")], 2),
             ("set", [("k", 7), ("idx", "ix", ("p",))], 4)],
            [("ld", [("r", "b"), ("imm", ("p",))], 2),
             ("ld", [("r", "a"), ("idx", "ix", ("p",))], 3),
             ("sub", [("r", "b")], 1),
             ("ld", [("idx", "ix", ("pb", "+", 2)), ("r", "a")], 3),
             ("rla", [], 1),
             ("rl", [("r", "c")], 2),
             ("exx", [], 1),
             ("ld", [("r", "hl"), ("mem", ("pb", "+", 0xC200))], 3),
             ("exx", [], 1)],
            [("inc", [("idx", "ix", ("p",))], 3),
             ("dec", [("idx", "iy", ("p",))], 3),
             ("ld", [("r", "bc"), ("imm", ("pb", "*", 3))], 3)],
        ]
        for i in range(count):
            body = bodies[i % len(bodies)]
            name = "m%s%d" % (r.choice(WORDS), i)
            size = sum(s for _, _, s in body)
            m.macros.append((name, size))
            m.add(["macro", name, None, body], len(body) + 2)

    def macro_call(self):
        m, r = self.m, self.r
        name, size = r.choice(m.macros)
        if m.consts_small and r.random() < 0.4:
            arg = ("s", r.choice(m.consts_small)[0])
        else:
            arg = n_(r.randrange(64), r)
        m.emit(["call", None, None, name, arg], size)

    # routines -----------------------------------------------------------------
    def routine(self):
        m, r = self.m, self.r
        wl = m.workload
        if r.random() < 0.5:
            m.add(["comment", None, "routine %d" % m.name_seq])
        cell = m.place_label(standalone=r.random() < 0.5)
        m.routines.append(cell)
        n = r.randrange(6, 60)
        for _ in range(n):
            if m.next_label is None and (wl == "labels" or r.random() < 0.12):
                m.place_label()
            y = r.random()
            if wl == "macro" and y < 0.85:
                self.macro_call()
            elif y < 0.02 and m.macros:
                self.macro_call()
            elif y < 0.025 and m.consts8:
                self.conditional()
            elif y < 0.035:
                m.add(["blank", None, None])
            else:
                self.one()
        self.ins("ret", [], 1)
        if r.random() < 0.25 and wl != "macro":
            self.data_table()
        if r.random() < 0.1:
            m.add(["blank", None, None])


def chunk_budget(origin):
    """Bytes a chunk may grow to before the next one starts: a routine and
    its table (well under 2 KiB) added after the budget is reached must still
    end below 0FFFEh, the last address a calculator program may use."""
    return min(CHUNK_BUDGET, 0xFFFE - origin - 2048)


def build(lines, seed, workload, target_labels=None, origin=0):
    m = Model(seed, workload)
    budget = chunk_budget(origin)
    g = Gen(m)
    m.add(["comment", None, "benchmark program, %s workload, seed %d" % (workload, seed)])
    g.equ_block()
    g.equ_block()
    g.macro_defs(16 if workload == "macro" else 6)
    m.next_label = None
    m.start_chunk()
    while True:
        if target_labels is not None:
            if m.label_count >= target_labels:
                break
        elif m.lines >= lines:
            break
        if m.addr > budget:
            m.end_chunk()
            if m.rng.random() < 0.7:
                g.equ_block()
            m.start_chunk()
        if m.rng.random() < 0.03:
            g.equ_block()
        g.routine()
    m.end_chunk()
    return m


# ---------------------------------------------------------------------------
# Rendering

class Renderer:
    def __init__(self, dialect, origin=0):
        self.d = dialect
        self.chunk = 0
        self.origin = origin

    def binop(self, op):
        d = self.d
        if d == "pasmo":
            return " XOR " if op == "^" else " %s " % op
        return op

    def expr(self, e, top=True):
        k = e[0]
        d = self.d
        if k == "n":
            return fmt_num(e[1], e[2], d)
        if k == "s":
            return e[1]
        if k == "l":
            name = e[1][0]
            if d == "gas":
                s = "%s-C%d" % (name, self.chunk)
                if self.origin:
                    s += "+" + fmt_num(self.origin, "0x", d)
                return s if top else "(" + s + ")"
            return name
        if k == "b":
            op = e[1]
            if d == "sdas" and e[2][0] == "l" and e[3][0] == "n" and \
                    (op, e[3][1]) in (("&", 255), (">>", 8)):
                # the assembler's own low-byte and high-byte operators
                return ("<" if op == "&" else ">") + e[2][1][0]
            left = self.expr(e[2], op in "+-" and e[2][0] == "b" and e[2][1] in "+-")
            right = self.expr(e[3], False)
            s = left + self.binop(op) + right
            if top:
                if s.startswith("("):
                    s = "0+" + s
                return s
            return "(" + s + ")"
        raise ValueError(e)

    def top(self, e):
        s = self.expr(e, True)
        if s.startswith("("):
            s = "0+" + s
        return s

    def operand(self, o):
        k = o[0]
        d = self.d
        if k == "r":
            return o[1]
        if k == "imm":
            s = self.top(o[1])
            return "#" + s if d == "sdas" else s
        if k == "mem":
            return "(" + self.top(o[1]) + ")"
        if k == "idx":
            reg, e = o[1], o[2]
            if d == "sdas":
                if e is None:
                    return "0(%s)" % reg
                return "%s(%s)" % (self.expr(e, False) if e[0] == "b" else self.expr(e), reg)
            if e is None:
                # z80asm mis-assembles a bare (ix): give it the zero explicitly
                return "(%s+0)" % reg if d == "z80asm" else "(%s)" % reg
            if e[0] == "n":
                v = e[1]
                return "(%s%s%d)" % (reg, "-" if v < 0 else "+", abs(v))
            return "(%s+%s)" % (reg, self.expr(e, False))
        if k == "abs":
            return self.top(o[1])
        if k == "rel":
            return o[1][0]
        if k == "k":
            return str(o[1])
        raise ValueError(o)

    # macro bodies refer to the parameter as ("p",) or ("pb", op, n)
    def mexpr(self, e):
        p = "\\pv" if self.d == "gas" else "pv"
        if e[0] == "p":
            return p
        op, n = e[1], e[2]
        num = fmt_num(n, "0x" if n > 255 else "dec", self.d)
        return p + self.binop(op) + num

    def moperand(self, o):
        k = o[0]
        if k == "imm" and isinstance(o[1], tuple) and o[1][0] in ("p", "pb"):
            s = self.mexpr(o[1])
            return "#" + s if self.d == "sdas" else s
        if k == "mem" and o[1][0] in ("p", "pb"):
            return "(" + self.mexpr(o[1]) + ")"
        if k == "idx" and o[2] is not None and o[2][0] in ("p", "pb"):
            if self.d == "sdas":
                return "%s(%s)" % (self.mexpr(o[2]), o[1])
            return "(%s+%s)" % (o[1], self.mexpr(o[2]))
        return self.operand(o)

    def label_prefix(self, label):
        if label is None:
            return "\t"
        return label + ":\t"

    def ins_text(self, mnem, ops, mac=False):
        f = self.moperand if mac else self.operand
        if ops:
            return mnem + " " + ",".join(f(o) for o in ops)
        return mnem

    def directive(self, name):
        if self.d in ("gas", "sdas"):
            return "." + name
        return name

    def render(self, m, out):
        d = self.d
        w = out.write
        if d == "sdas":
            w("\t.area BENCH (ABS)\n")
        for st in m.stmts:
            kind, label, comment = st[0], st[1], st[2]
            if kind == "ins":
                line = self.label_prefix(label) + self.ins_text(st[3], st[4])
            elif kind == "label":
                w(label + ":\n")
                continue
            elif kind == "comment":
                w("; " + comment + "\n")
                continue
            elif kind == "blank":
                w("\n")
                continue
            elif kind == "equ":
                name, e = st[3], st[4]
                if d == "gas":
                    w("\t.equ %s, %s\n" % (name, self.top(e)))
                elif d == "sdas":
                    w("%s = %s\n" % (name, self.top(e)))
                elif d == "z80asm":
                    w("%s:\tequ %s\n" % (name, self.top(e)))
                else:
                    w("%s\tequ %s\n" % (name, self.top(e)))
                continue
            elif kind == "chunk":
                self.chunk = st[3]
                org = fmt_num(self.origin, "0x" if d == "sdas" else "hexh", d) \
                    if self.origin else "0"
                if d == "quarn-concat":
                    w("\trorg %s\n" % org)
                elif d == "gas":
                    w("C%d:\n" % self.chunk)
                elif d == "sdas":
                    w("\t.org %s\n" % org)
                else:
                    w("\torg %s\n" % org)
                continue
            elif kind == "db":
                line = self.label_prefix(label) + self.directive("db") + " " + \
                    ",".join(self.top(e) for e in st[3])
            elif kind == "dw":
                line = self.label_prefix(label) + self.directive("dw") + " " + \
                    ",".join(self.top(e) for e in st[3])
            elif kind == "str":
                text, z = st[3], st[4]
                if d == "sdas":
                    line = self.label_prefix(label) + (".asciz" if z else ".ascii") + ' "%s"' % text
                else:
                    line = self.label_prefix(label) + self.directive("db") + ' "%s"' % text + (",0" if z else "")
            elif kind == "macro":
                name, body = label, st[3]
                if d == "gas":
                    w("\t.macro %s pv\n" % name)
                elif d == "sdas":
                    w("\t.macro %s pv\n" % name)
                elif d == "z80asm":
                    w("%s:\tmacro pv\n" % name)
                else:
                    w("%s\tmacro pv\n" % name)
                for mnem, ops, _ in body:
                    w("\t" + self.ins_text(mnem, ops, mac=True) + "\n")
                w("\t" + self.directive("endm") + "\n")
                continue
            elif kind == "call":
                line = self.label_prefix(label) + st[3] + " " + self.top(st[4])
            elif kind == "if":
                cond, yes, no = st[3], st[4], st[5]
                if label is not None:
                    w(label + ":\n")
                w("\t%s %s\n" % (self.directive("if"), self.top(cond)))
                for s in yes:
                    w("\t" + self.ins_text(s[3], s[4]) + "\n")
                if no is not None:
                    w("\t" + self.directive("else") + "\n")
                    for s in no:
                        w("\t" + self.ins_text(s[3], s[4]) + "\n")
                w("\t" + self.directive("endif") + "\n")
                continue
            else:
                raise ValueError(kind)
            if comment is not None:
                line += "\t; " + comment
            w(line + "\n")


# ---------------------------------------------------------------------------
# Program files for the lister benchmark

VALID_TOKENS = [0x07] + list(range(0x10, 0xA2)) + list(range(0xA3, 0xE5))
TYPED_TOKENS = list(range(0x59, 0x74)) + [0x2C, 0x99, 0x56, 0x1E, 0x45]


def prg_name(text):
    out = []
    for ch in text[:8]:
        c = ord(ch)
        if 0x30 <= c <= 0x39:
            out.append(c - 0x20)
        elif 0x41 <= c <= 0x5A:
            out.append(c + 0x18)
        elif 0x61 <= c <= 0x7A:
            out.append(c - 8)
        elif ch == "@":
            out.append(0x73)
        else:
            out.append(0x1A)
    return bytes(out + [0x56] * (8 - len(out)))


def prg_record(name, data):
    header = b"**TI81**\x00\x6e" + bytes([len(data) & 0xFF, len(data) >> 8])
    nm = prg_name(name)
    s = (sum(nm) + sum(data)) & 0xFFFF
    return header + nm + bytes(data) + bytes([s & 0xFF, s >> 8])


def gen_prg(count, seed, out):
    """Half the programs look like assembler output (Pause, "++" and the
    typed alphabet), half like ordinary calculator programs."""
    r = random.Random(seed)
    total = 0
    for i in range(count):
        if i % 2 == 0:
            data = [0xB9, 0xEC, 0x26, 0x26]
            data += [r.choice(TYPED_TOKENS) for _ in range(r.randrange(200, 2300))]
        else:
            data = []
            for _ in range(r.randrange(20, 150)):
                data += [r.choice(VALID_TOKENS) for _ in range(r.randrange(1, 17))]
                data.append(0xEC)
        name = "P%d%s" % (i, r.choice(WORDS).upper())
        rec = prg_record(name, data)
        out.write(rec)
        total += len(rec)
    return total


# ---------------------------------------------------------------------------

def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    a = sub.add_parser("asm", help="generate assembler sources")
    a.add_argument("--lines", type=int, default=10000, help="approximate number of lines")
    a.add_argument("--labels", type=int, default=None,
                   help="stop after this many labels instead of a line count")
    a.add_argument("--workload", choices=["mixed", "macro", "labels"], default="mixed")
    a.add_argument("--dialect", default="quarn",
                   help="comma-separated list of: %s, or all" % ", ".join(DIALECTS))
    a.add_argument("--seed", type=int, default=81)
    a.add_argument("--origin", type=lambda t: int(t, 0), default=0,
                   help="address every chunk starts at, e.g. 0xC000 (default 0)")
    a.add_argument("-o", "--output", required=True,
                   help="output prefix: PREFIX.DIALECT.EXT per dialect ('-' = stdout, one dialect)")
    a.add_argument("--stats", action="store_true", help="print counts to stderr")
    p = sub.add_parser("prg", help="generate a file of TI-81 program records")
    p.add_argument("--programs", type=int, default=1000)
    p.add_argument("--seed", type=int, default=81)
    p.add_argument("-o", "--output", required=True)
    args = ap.parse_args(argv)

    if args.cmd == "prg":
        with open(args.output, "wb") as f:
            n = gen_prg(args.programs, args.seed, f)
        print("%d programs, %d bytes" % (args.programs, n), file=sys.stderr)
        return 0

    dialects = DIALECTS if args.dialect == "all" else args.dialect.split(",")
    for d in dialects:
        if d not in DIALECTS:
            ap.error("unknown dialect %s" % d)
    if not 0 <= args.origin <= 0xFFFE - 4096:
        ap.error("--origin must leave at least 4 KiB below 0FFFEh")
    m = build(args.lines, args.seed, args.workload, args.labels, args.origin)
    for d in dialects:
        if args.output == "-":
            Renderer(d, args.origin).render(m, sys.stdout)
        else:
            with open("%s.%s.%s" % (args.output, d, EXT[d]), "w") as f:
                Renderer(d, args.origin).render(m, f)
    if args.stats:
        print("lines %d labels %d chunks %d bytes %d longest-chunk %d" % (
            m.lines, m.label_count, m.chunk + 1, m.bytes_total, max(m.chunk_sizes)),
            file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
