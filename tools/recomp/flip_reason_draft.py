#!/usr/bin/env python3
"""Drafts the reason a surviving immediate flip cannot show, or says it cannot.

For a flip of the flip table (tools/recomp/immediate_flips.tsv) that the
tests do not catch, the reason file wants the instruction that replaces
what the flip changes before anything reads it, on every path. This tool
walks the traced code from the flipped instruction and looks for one.

What the flip changes (the "taint") is a set of bits: a flag bit of REP
or SEP changes that flag (C, Z, V or N; a flip of I or D is refused, the
walk does not follow them); a bit of another immediate changes that bit
and the Z flag, and N where it is the register's top bit (LDA, LDX, LDY,
AND, ORA, EOR), Z alone (BIT), C, Z and N (CMP, CPX, CPY), or all of A
and C, V, N, Z (ADC, SBC); a bit past the operand (the high byte of an
operand read 8 bits wide) is refused. The walk follows every path from there over
the instructions the recompiler's trace decoded (every entry and shared
tail of every configuration, under the widths it traced): both ways at a
conditional branch, into the callee at a JSR or JSL and back at its
return, through every case of a jump table the configuration lists (as
many cases as it names), and at a return of the flipped routine itself to
the return point of every traced call of it. An instruction start the
trace reached under other widths (the code after a call whose callee
changed them) is decoded afresh under the widths the path has. A P byte
pushed with tainted flags is followed through the stack: the PLP that
pulls it back brings them back, any other pull of it refuses. Each
instruction replaces bits (a load, a compare, CLC, a shift, PLP ...),
moves them (TAX, XBA, shifts, arithmetic spreads them) or reads them. A path is proven when no bit is left; it is
refused when a tainted bit is read where the walk does not follow the
value on (a branch on a tainted flag, a store or push of a tainted
register, a tainted index, TCS, TXS, ...) or when the walk cannot follow
the path: an indirect jump or call, a jump table it does not list,
an unresolved site, RTI, BRK, code the trace does not hold, a return whose
stack depth the walk does not know, a routine whose callers the traced
code may not show in full (an interrupt entry, or one whose address occurs
in the image more often than the traced calls give it). When in doubt it
refuses: a draft is "cannot prove: WHY" unless every path is proven.

  flip_reason_draft.py BUILD_DIR --table tools/recomp/immediate_flips.tsv
                       [--range R] [--at ADDR ...] [--reasoned]

BUILD_DIR is a build with the assembled guest image
(BUILD_DIR/generated/guest.sfc); the configurations are those of the
build's source tree (generated/config). The tool prints one line per
equivalent flip of the table without a reason in immediate_flip_reasons.tsv
(of range R, or at the addresses ADDR, 24-bit hex such as 01A161 or
$01:A161, where a missed flip is drafted too), in that file's format: range, address, flip, the verdict
(equivalent, or unstated for a missed flip) and the drafted reason (or "cannot prove: WHY"),
tab-separated. --reasoned drafts the
flips that have a reason too (to check a reason against the code). A draft
is a draft: read the code before writing it into the reason file. Exit
status 0, or 2 on a bad command line or input.

Sections, in file order:
  limits and tables: state and call limits, addressing and stack tables
  taint: the bits a flip changes (Taint, flip_taint)
  steps: how each instruction replaces, moves or reads tainted bits
  the traced code: Code over the configuration's traced instructions
  the walk: describe, walk, draft
  table and reasons: the flip table and the reason file
  the command line: flip_bit, parse_address, main
"""

import argparse
import os
import pathlib
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kvlrecomp.decode import asm_text, branch_target, decode, flags_after, hx, next_addr  # noqa: E402
from kvlrecomp.generate import Run, load_emittable_op_table  # noqa: E402
from kvlrecomp.load import Config, Image  # noqa: E402
from kvlrecomp.trace import Body, reread_flags, trace  # noqa: E402

# ---- limits and tables ----

# A path that has not ended after this many steps, or calls nested this
# deep, is refused (a loop that keeps a tainted bit ends by the seen set).
MAX_STATES = 200000
MAX_CALLS = 24

X_MODES = ("dpx", "absx", "longx", "dpxi", "absxi")
Y_MODES = ("dpy", "absy", "dpiy", "dply", "sriy")
FLAG_NAMES = {"C": "the carry", "Z": "the Z flag", "N": "the N flag", "V": "the V flag"}
BRANCH_FLAG = {"BCC": "C", "BCS": "C", "BEQ": "Z", "BNE": "Z", "BMI": "N", "BPL": "N",
               "BVC": "V", "BVS": "V"}
PUSH_BYTES = {"PHB": 1, "PHK": 1, "PHP": 1, "PHD": 2, "PEA": 2, "PEI": 2, "PER": 2}
PULL_BYTES = {"PLB": 1, "PLP": 1, "PLD": 2}


# ---- taint ----

class Refused(Exception):
    """The walk cannot prove the flip invisible; the text says why."""


class Taint:
    """The bits a flip may change: masks of A, X, Y, a set of flags, and
    the P bytes pushed with tainted flags that are still on the stack, as
    (call level, stack depth after the push, flags)."""
    __slots__ = ("a", "x", "y", "flags", "pushed")

    def __init__(self, a=0, x=0, y=0, flags=frozenset(), pushed=frozenset()):
        self.a, self.x, self.y, self.flags = a, x, y, frozenset(flags)
        self.pushed = frozenset(pushed)

    def key(self):
        return (self.a, self.x, self.y, self.flags, self.pushed)

    def empty(self):
        # A pushed P byte with no tainted flag only tells a PLP the widths.
        return not (self.a or self.x or self.y or self.flags or any(e[2] for e in self.pushed))

    def parts(self):
        """The tainted things by name, for the record of what replaced them."""
        out = set(self.flags)
        for e in self.pushed:
            out |= e[2]
        for reg in ("a", "x", "y"):
            if getattr(self, reg):
                out.add(reg.upper())
        return out


def width(flag):
    return 0xFF if flag else 0xFFFF


def top_bit(flag):
    return 0x80 if flag else 0x8000


REP_SEP_FLAGS = {0: "C", 1: "Z", 6: "V", 7: "N"}


def flip_taint(ins, bit=0):
    """What flipping bit BIT of ins's immediate may change."""
    mn = ins.mn
    if mn in ("REP", "SEP"):
        if bit not in REP_SEP_FLAGS:
            raise Refused("the flip changes the %s flag, which the walk does not follow"
                          % {2: "I", 3: "D", 4: "X", 5: "M"}.get(bit, "?"))
        return Taint(flags={REP_SEP_FLAGS[bit]})
    if bit >= 8 * (ins.length - 1):
        raise Refused("%s at %s is read with an 8-bit operand here: the flipped byte is the next "
                      "instruction's" % (asm_text(ins), hx(ins.addr)))
    mask = 1 << bit
    flags = {"Z", "N"} if bit in (7, 15) and bit == 8 * (ins.length - 1) - 1 else {"Z"}
    if mn in ("LDA", "AND", "ORA", "EOR"):
        return Taint(a=mask, flags=flags)
    if mn == "LDX":
        return Taint(x=mask, flags=flags)
    if mn == "LDY":
        return Taint(y=mask, flags=flags)
    if mn == "BIT":
        return Taint(flags={"Z"})
    if mn in ("CMP", "CPX", "CPY"):
        return Taint(flags={"C", "Z", "N"})
    if mn in ("ADC", "SBC"):
        return Taint(a=width(ins.m), flags={"C", "Z", "N", "V"})
    raise Refused("%s at %s has no immediate the check flips" % (asm_text(ins), hx(ins.addr)))


# ---- steps ----

def nz(mask, flag, flags):
    """Flags after a result whose tainted bits are mask (width by flag): Z
    follows any tainted bit, N the top one."""
    flags = set(flags) - {"Z", "N"}
    if mask & width(flag):
        flags.add("Z")
    if mask & top_bit(flag):
        flags.add("N")
    return flags


def step(ins, t):
    """The taint after ins runs (its successors aside); Refused where a
    tainted bit is read in a way the walk does not follow."""
    mn, mode, m, x = ins.mn, ins.mode, ins.m, ins.x
    a, xr, yr, flags = t.a, t.x, t.y, set(t.flags)
    wa, wx = width(m), width(x)
    where = "%s at %s" % (asm_text(ins), hx(ins.addr))

    def read(what):
        raise Refused("%s is read by the %s" % (what, where))

    if mode in X_MODES and xr & wx:
        read("X, an index")
    if mode in Y_MODES and yr & wx:
        read("Y, an index")
    imm = mode in ("immm", "immx", "imm8")
    # A load or a pull replaces the register and its N and Z.
    if mn in ("LDA", "PLA"):
        a &= ~wa
        flags -= {"Z", "N"}
    elif mn in ("LDX", "PLX"):
        xr = 0
        flags -= {"Z", "N"}
    elif mn in ("LDY", "PLY"):
        yr = 0
        flags -= {"Z", "N"}
    elif mn in ("STA", "STX", "STY"):
        reg = {"STA": (a, wa, "A"), "STX": (xr, wx, "X"), "STY": (yr, wx, "Y")}[mn]
        if reg[0] & reg[1]:
            read(reg[2])
    elif mn == "STZ":
        pass
    elif mn in ("ADC", "SBC"):
        if a & wa or "C" in flags:
            a |= wa
            flags |= {"C", "Z", "N", "V"}
        else:
            flags -= {"C", "Z", "N", "V"}
    elif mn in ("AND", "ORA", "EOR"):
        if imm and mn == "AND":
            a &= ~(wa & ~ins.operand)
        elif imm and mn == "ORA":
            a &= ~(wa & ins.operand)
        flags = nz(a, m, flags)
    elif mn == "BIT":
        flags -= {"Z"}
        if (a & wa & ins.operand) if imm else (a & wa):
            flags.add("Z")
        if not imm:
            flags -= {"N", "V"}
    elif mn in ("CMP", "CPX", "CPY"):
        reg, w = {"CMP": (a, wa), "CPX": (xr, wx), "CPY": (yr, wx)}[mn]
        flags -= {"C", "Z", "N"}
        if reg & w:
            flags |= {"C", "Z", "N"}
    elif mn in ("INC", "DEC") and mode == "acc":
        if a & wa:
            a |= wa
        flags = nz(a, m, flags)
    elif mn in ("INX", "DEX", "INY", "DEY"):
        if mn in ("INX", "DEX"):
            xr = xr | wx if xr & wx else xr
            flags = nz(xr, x, flags)
        else:
            yr = yr | wx if yr & wx else yr
            flags = nz(yr, x, flags)
    elif mn in ("INC", "DEC"):
        flags -= {"Z", "N"}
    elif mn in ("ASL", "LSR", "ROL", "ROR") and mode == "acc":
        lo, hi = a & wa, a & ~wa & 0xFFFF
        cin = "C" in flags
        flags -= {"C"}
        if mn in ("ASL", "ROL"):
            if lo & top_bit(m):
                flags.add("C")
            lo = (lo << 1) & wa | (1 if mn == "ROL" and cin else 0)
        else:
            if lo & 1:
                flags.add("C")
            lo = lo >> 1 | (top_bit(m) if mn == "ROR" and cin else 0)
        a = hi | lo
        flags = nz(a, m, flags)
    elif mn in ("ASL", "LSR"):
        flags -= {"C", "Z", "N"}
    elif mn in ("ROL", "ROR"):
        if "C" in flags:
            read("the carry")
        flags -= {"C", "Z", "N"}
    elif mn in ("TSB", "TRB"):
        if a & wa:
            read("A")
        flags -= {"Z"}
    elif mn in ("TAX", "TAY"):
        v = a & wx
        if mn == "TAX":
            xr = v
        else:
            yr = v
        flags = nz(v, x, flags)
    elif mn in ("TXA", "TYA"):
        v = xr if mn == "TXA" else yr
        a = (a & ~wa & 0xFFFF) | (v & wa)
        flags = nz(a, m, flags)
    elif mn == "TXY":
        yr = xr
        flags = nz(yr, x, flags)
    elif mn == "TYX":
        xr = yr
        flags = nz(xr, x, flags)
    elif mn == "TSX":
        xr = 0
        flags -= {"Z", "N"}
    elif mn == "TXS":
        if xr:
            read("X")
    elif mn in ("TCS", "TCD"):
        if a:
            read("A")
    elif mn in ("TSC", "TDC"):
        a = 0
        flags -= {"Z", "N"}
    elif mn == "XBA":
        a = (a >> 8 | a << 8) & 0xFFFF
        flags = nz(a & 0xFF, 1, flags)
    elif mn in ("PHA", "PHX", "PHY"):
        reg, w = {"PHA": (a, wa), "PHX": (xr, wx), "PHY": (yr, wx)}[mn]
        if reg & w:
            read(mn[-1])
    elif mn == "PHP":
        if flags:
            read(" and ".join(FLAG_NAMES[f] for f in sorted(flags)))
    elif mn in ("PLB", "PLD"):
        flags -= {"Z", "N"}
    elif mn == "PLP":
        flags = set()
    elif mn in ("PHB", "PHK", "PHD", "PEA", "PEI", "PER"):
        pass
    elif mn in ("CLC", "SEC"):
        flags -= {"C"}
    elif mn == "CLV":
        flags -= {"V"}
    elif mn in ("SEI", "CLI", "SED", "CLD", "NOP", "WDM"):
        pass
    elif mn in ("REP", "SEP"):
        for bit, f in ((0x01, "C"), (0x02, "Z"), (0x40, "V"), (0x80, "N")):
            if ins.operand & bit:
                flags.discard(f)
    elif mn in BRANCH_FLAG:
        if BRANCH_FLAG[mn] in flags:
            read(FLAG_NAMES[BRANCH_FLAG[mn]])
    elif mn in ("BRA", "BRL", "JMP", "JML", "JSR", "JSL", "RTS", "RTL"):
        pass
    elif mn == "MVN" or mn == "MVP":
        if a or xr & wx or yr & wx:
            read("a register")
    else:
        raise Refused("the walk does not follow the %s" % where)
    if mn == "SEP" and ins.operand & 0x10:
        # 8-bit index registers: their high bytes are zero, whatever the flip.
        xr &= 0xFF
        yr &= 0xFF
    return Taint(a & 0xFFFF, xr & 0xFFFF, yr & 0xFFFF, flags, t.pushed)


# ---- the traced code ----

class Code:
    """Every traced instruction of the configurations over one image: the
    states (address, m, x) with their decoded instruction, the bodies that
    hold each state, the traced calls of each routine and the unresolved
    sites."""

    def __init__(self, image_bytes, config_dir):
        self.image = Image(image_bytes)
        self.config = Config(str(config_dir))
        self.run = Run(self.image, self.config, load_emittable_op_table())
        self.insts = {}      # (addr, m, x) -> Inst
        self.php = {}        # (addr, m, x) -> set of PHP stacks the trace reached it with
        self.bodies = []
        self.holders = {}    # (addr, m, x) -> [body index]
        self.calls = {}      # callee address -> set of (site address, "JSR" or "JSL")
        self.unresolved = set()
        self.tables = {}     # JMP (T,X) site -> the number of its cases
        items = [(e, v) for e in self.config.entries.values() for v in e.variants]
        items += [(t, t.variant) for t in self.config.shared_tails.values()]
        for e, v in items:
            b = Body(self.run, e, v)
            trace(b)
            i = len(self.bodies)
            self.bodies.append(b)
            self.unresolved |= e.unresolved
            for site, n in e.jump_tables.items():
                self.tables[site] = max(n, self.tables.get(site, n))
            for key, ins in b.insts.items():
                self.insts.setdefault(key, ins)
                self.php.setdefault(key, set()).add(ins.php)
                self.holders.setdefault(key, []).append(i)
                if ins.mn == "JSR" and ins.mode == "abs":
                    self.calls.setdefault((ins.addr & 0xFF0000) | ins.operand, set()).add((ins.addr, "JSR"))
                elif ins.mn == "JSL" and ins.mode == "long":
                    self.calls.setdefault(ins.operand, set()).add((ins.addr, "JSL"))
        if self.run.errors:
            raise SystemExit("the configurations do not trace: %s" % self.run.errors[0])
        self._depths = {}
        self.starts = {k[0] for k in self.insts}

    def inst(self, key):
        """The instruction of state key: the trace's, or, at an instruction
        start the trace reached with other widths (a return with the widths
        the callee left), the decoder's reading under these widths."""
        ins = self.insts.get(key)
        if ins is None and key[0] in self.starts:
            ins, _ = decode(self.run.ops, self.image, key[0], key[1], key[2], ())
        return ins

    def successors(self, ins, pushed_p):
        """[(addr, m, x)] that follow ins inside its routine (not calls nor
        returns), with pushed_p the (m, x) a PLP pulls (None: unknown)."""
        a, mn = ins.addr, ins.mn
        nxt = next_addr(a, ins.length)
        m, x = flags_after(ins)
        if mn == "PLP":
            if pushed_p is None:
                raise Refused("the PLP at %s pulls flags the walk does not know" % hx(a))
            m, x = pushed_p
        if mn in BRANCH_FLAG:
            return [(branch_target(ins), m, x), (nxt, m, x)]
        if mn in ("BRA", "BRL"):
            return [(branch_target(ins), m, x)]
        if mn == "JMP" and ins.mode == "abs":
            return [((a & 0xFF0000) | ins.operand, m, x)]
        if mn == "JML" and ins.mode == "long":
            return [(ins.operand, m, x)]
        return [(nxt, m, x)]

    def trace_php(self, key):
        """The (m, x) a PLP at key pulls by the trace's PHP stack, or None."""
        stacks = self.php.get(key, set())
        if len(stacks) != 1:
            return None
        (stack,) = stacks
        return stack[-1] if stack else None

    def depths(self, i):
        """{state: bytes the body's routine holds above its return address}
        for body i, None where the walk cannot tell (TCS, TXS, a pull
        below the return address, two depths at a join)."""
        if i in self._depths:
            return self._depths[i]
        b = self.bodies[i]
        start = (b.entry.addr, b.m, b.x)
        out = {start: 0}
        work = [start]
        while work:
            key = work.pop()
            d = out[key]
            ins = b.insts.get(key)
            if ins is None or d is None:
                continue
            mn = ins.mn
            if mn in ("RTS", "RTL", "RTI") or ins.addr in b.entry.unresolved:
                continue
            if mn in ("TCS", "TXS"):
                nd = None
            elif mn in ("PHA",):
                nd = d + (1 if ins.m else 2)
            elif mn in ("PHX", "PHY"):
                nd = d + (1 if ins.x else 2)
            elif mn in PUSH_BYTES:
                nd = d + PUSH_BYTES[mn]
            elif mn == "PLA":
                nd = d - (1 if ins.m else 2)
            elif mn in ("PLX", "PLY"):
                nd = d - (1 if ins.x else 2)
            elif mn in PULL_BYTES:
                nd = d - PULL_BYTES[mn]
            else:
                nd = d
            if nd is not None and nd < 0:
                nd = None
            if mn in ("JSR", "JSL"):
                m, x = self.config.flags_after_call(
                    ins.operand if mn == "JSL" else (ins.addr & 0xFF0000) | ins.operand, ins.m, ins.x)
                nexts = [(next_addr(ins.addr, ins.length), m, x)]
                other = reread_flags(b, ins)
                if other is not None:
                    nexts.append((next_addr(ins.addr, ins.length),) + other)
            elif mn in ("JMP", "JML") and ins.mode not in ("abs", "long") or \
                    (mn == "JSR" and ins.mode == "absxi"):
                continue
            elif mn == "PLP" and not ins.php:
                continue
            else:
                nexts = self.successors(ins, ins.php[-1] if mn == "PLP" else None)
            for n in nexts:
                if n not in b.insts:
                    continue
                if n not in out:
                    out[n] = nd
                    work.append(n)
                elif out[n] != nd and out[n] is not None:
                    out[n] = None
                    work.append(n)
        self._depths[i] = out
        return out

    def callers(self, entry, kind):
        """[(site, body index, depth at the site)] of the traced calls of
        entry (kind "RTS": JSR, "RTL": JSL), or Refused when its callers
        may not all be traced."""
        if entry.interrupt:
            raise Refused("%s is an interrupt entry: its return goes back to interrupted code"
                          % hx(entry.addr))
        call = "JSR" if kind == "RTS" else "JSL"
        sites = sorted(s for s, k in self.calls.get(entry.addr, ()) if k == call)
        if not sites:
            raise Refused("the traced code holds no %s to %s, whose %s the walk follows"
                          % (call, hx(entry.addr), kind))
        # Every occurrence of the routine's address in the image must be the
        # operand of one of those calls: any other may be a table, a tail
        # jump or a call the trace does not hold.
        lo, hi, bank = entry.addr & 0xFF, entry.addr >> 8 & 0xFF, entry.addr >> 16
        data = self.image.data
        if call == "JSR":
            base = self.image.offset((bank << 16) | 0x8000)
            region = data[base:base + 0x8000]
            pattern = bytes([lo, hi])
        else:
            base, region = 0, data
            pattern = bytes([lo, hi, bank])
        found, i = 0, region.find(pattern)
        while i >= 0:
            found += 1
            i = region.find(pattern, i + 1)
        if found != len(sites):
            raise Refused("%s's address occurs %d times in the image but the traced code calls it "
                          "from %d sites: some caller may not be traced" % (hx(entry.addr), found, len(sites)))
        out = []
        for s in sites:
            for m in (0, 1):
                for x in (0, 1):
                    key = (s, m, x)
                    for bi in self.holders.get(key, ()):
                        ins = self.insts[key]
                        if ins.mn == call:
                            out.append((s, bi, self.depths(bi).get(key)))
        return out


# ---- the walk ----

def describe(taint0, ins=None, bit=0):
    what = []
    if len(taint0.parts()) == 1 and ins is not None and ins.mn in ("REP", "SEP"):
        # The flip adds the flag's bit to the operand or takes it away.
        name = {"C": "the carry", "Z": "the Z flag", "V": "the V flag", "N": "the N flag"}[REP_SEP_FLAGS[bit]]
        adds = not ins.operand >> bit & 1
        return {("REP", True): "%s it clears", ("SEP", True): "%s it sets",
                ("REP", False): "%s the REP no longer clears",
                ("SEP", False): "%s the SEP no longer sets"}[(ins.mn, adds)] % name
    if "C" in taint0.flags and len(taint0.parts()) == 1:
        return "the carry it changes"
    if taint0.a:
        what.append("A")
    if taint0.x:
        what.append("X")
    if taint0.y:
        what.append("Y")
    for f in ("C", "Z", "N", "V"):
        if f in taint0.flags:
            what.append(FLAG_NAMES[f])
    return "what it changes (%s)" % ", ".join(what)


PART_NAMES = {"A": "A", "X": "X", "Y": "Y", "C": "the carry", "Z": "Z", "N": "N", "V": "V"}


def walk(code, addr, bit=0):
    """The drafted reason for the flip of bit BIT at addr, or Refused."""
    starts = sorted(k for k in code.insts if k[0] == addr)
    if not starts:
        raise Refused("the trace holds no instruction at %s" % hx(addr))
    kills = {}  # part -> {(addr, text)}
    carried = set()  # (PHP address, PLP address) of tainted flags that went through the stack
    seen = set()
    work = []
    for key in starts:
        ins = code.insts[key]
        t0 = flip_taint(ins, bit)
        for bi in code.holders[key]:
            d = code.depths(bi).get(key)
            # frame: (body index of the flipped routine or its caller, depth
            # above its return address, or None); calls: the return points
            # the walk entered callees from: ((addr, kind, depth), ...).
            nexts = code.successors(ins, code.trace_php(key) if ins.mn == "PLP" else None)
            for n in nexts:
                work.append((n, t0, (bi, d), ()))
    desc = describe(flip_taint(code.insts[starts[0]], bit), code.insts[starts[0]], bit)
    while work:
        if len(seen) > MAX_STATES:
            raise Refused("more than %d states on the paths" % MAX_STATES)
        key, t, frame, calls = work.pop()
        state = (key, t.key(), frame, calls)
        if state in seen:
            continue
        seen.add(state)
        ins = code.inst(key)
        if ins is None:
            raise Refused("the trace holds no code at %s (m=%d, x=%d) that a path reaches"
                          % (hx(key[0]), key[1], key[2]))
        where = "%s at %s" % (asm_text(ins), hx(ins.addr))
        if ins.addr in code.unresolved:
            raise Refused("a path reaches the unresolved site %s" % where)
        mn = ins.mn
        fb, fd = frame
        top_depth = calls[-1][2] if calls else fd
        level = len(calls)
        before = t.parts()
        if mn == "PHP" and (t.flags or top_depth is not None):
            # The tainted flags go onto the stack with the P byte; the PLP
            # that pulls that byte back brings them back (and the widths
            # the PHP ran with).
            if top_depth is None:
                raise Refused("the %s pushes %s at a stack depth the walk does not know" % (where, desc))
            t2 = Taint(t.a, t.x, t.y, t.flags,
                       t.pushed | {(level, top_depth + 1, t.flags, ins.addr, ins.m, ins.x)})
        else:
            t2 = step(ins, t)
        pulled = {"PLA": 1 if ins.m else 2, "PLX": 1 if ins.x else 2, "PLY": 1 if ins.x else 2,
                  "PLB": 1, "PLD": 2, "PLP": 1, "RTS": 2, "RTL": 3, "RTI": 4}.get(mn, 0)
        restored = None
        mine = [e for e in t2.pushed if e[0] == level]
        if mine and (top_depth is None or mn in ("TCS", "TXS")):
            raise Refused("the %s moves the stack over a pushed P byte" % where)
        for e in mine:
            if pulled and top_depth - pulled < e[1] <= top_depth:
                if mn == "PLP" and e[1] == top_depth:
                    t2 = Taint(t2.a, t2.x, t2.y, e[2], t2.pushed - {e})
                    if e[2]:
                        carried.add((e[3], ins.addr))
                    restored = (e[4], e[5])
                elif e[2]:
                    raise Refused("the %s pulls the P byte the PHP at %s pushed" % (where, hx(e[3])))
                else:
                    t2 = Taint(t2.a, t2.x, t2.y, t2.flags, t2.pushed - {e})
        for p in before - t2.parts():
            kills.setdefault(p, set()).add((ins.addr, asm_text(ins)))
        if t2.empty():
            continue
        # Stack depth of the current frame after ins.

        def moved(n):
            return None if top_depth is None else top_depth + n

        delta = 0
        if mn == "PHA":
            delta = 1 if ins.m else 2
        elif mn in ("PHX", "PHY"):
            delta = 1 if ins.x else 2
        elif mn in PUSH_BYTES:
            delta = PUSH_BYTES[mn]
        elif mn == "PLA":
            delta = -(1 if ins.m else 2)
        elif mn in ("PLX", "PLY"):
            delta = -(1 if ins.x else 2)
        elif mn in PULL_BYTES:
            delta = -PULL_BYTES[mn]
        nd = moved(delta)
        if nd is not None and nd < 0:
            raise Refused("the %s pulls below its routine's return address" % where)
        if mn in ("TCS", "TXS"):
            nd = None

        def with_depth(d):
            if calls:
                return frame, calls[:-1] + ((calls[-1][0], calls[-1][1], d),)
            return (fb, d), calls

        if mn in ("RTI", "BRK", "COP", "STP", "WAI"):
            raise Refused("a path ends in the %s with %s still live" % (where, desc))
        if mn == "JMP" and ins.mode == "absxi" and ins.addr in code.tables:
            # A listed table: X (untainted, or step refused) picks one of
            # its cases, every one of which is followed.
            fr, cl = with_depth(nd)
            for i in range(code.tables[ins.addr]):
                word = code.image.bytes((ins.addr & 0xFF0000) | ((ins.operand + 2 * i) & 0xFFFF), 2)
                if word is None:
                    raise Refused("the table of the %s lies outside the image" % where)
                work.append((((ins.addr & 0xFF0000) | word[0] | word[1] << 8, ins.m, ins.x), t2, fr, cl))
            continue
        if (mn in ("JMP", "JML") and ins.mode not in ("abs", "long")) or \
                (mn == "JSR" and ins.mode != "abs"):
            raise Refused("the %s has no target the walk can follow" % where)
        if mn in ("JSR", "JSL"):
            if len(calls) >= MAX_CALLS:
                raise Refused("calls nest deeper than %d at %s" % (MAX_CALLS, where))
            target = ins.operand if mn == "JSL" else (ins.addr & 0xFF0000) | ins.operand
            fr, cl = with_depth(nd)
            cl = cl + ((next_addr(ins.addr, ins.length), "RTS" if mn == "JSR" else "RTL", 0),)
            work.append(((target, ins.m, ins.x), t2, fr, cl))
            continue
        if mn in ("RTS", "RTL"):
            if nd is None or nd != 0:
                raise Refused("the %s returns at a stack depth the walk does not know" % where)
            if calls:
                ret, kind, _ = calls[-1]
                if kind != mn:
                    raise Refused("the %s ends a routine entered by the other kind of call" % where)
                work.append(((ret, ins.m, ins.x), t2, frame, calls[:-1]))
                continue
            entry = code.bodies[fb].entry
            for site, bi, d in code.callers(entry, mn):
                ret = next_addr(site, 3 if mn == "RTS" else 4)
                work.append(((ret, ins.m, ins.x), t2, (bi, d), ()))
            continue
        pushed = None
        if mn == "PLP":
            pushed = restored or code.trace_php(key)
        fr, cl = with_depth(nd)
        for n in code.successors(ins, pushed):
            work.append((n, t2, fr, cl))
    names = []
    for p in ("C", "Z", "N", "V", "A", "X", "Y"):
        if p in kills:
            by = sorted(kills[p])
            names.append("%s by %s" % (PART_NAMES[p], " or ".join("the %s at %s" % (txt, hx(a)) for a, txt in by)))
    through = ""
    if carried:
        through = " (the flags the PHP %s pushes come back with the PLP %s)" % (
            " or ".join("at %s" % hx(a) for a in sorted({c[0] for c in carried})),
            " or ".join("at %s" % hx(b) for b in sorted({c[1] for c in carried})))
    return "%s is replaced before any use, on every path%s: %s" % (desc, through, "; ".join(names))


def draft(code, addr, bit=0):
    try:
        return walk(code, addr, bit)
    except Refused as why:
        return "cannot prove: %s" % why


# ---- table and reasons ----

def read_rows(table):
    rows = []
    for n, line in enumerate(pathlib.Path(table).read_text().splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        f = line.split("\t")
        if len(f) != 7:
            raise SystemExit("%s:%d: not a line of the flip table" % (table, n))
        rows.append(f)
    return rows


def read_reasons(path):
    out = set()
    try:
        text = pathlib.Path(path).read_text()
    except FileNotFoundError:
        return out
    for line in text.splitlines():
        if line.strip() and not line.startswith("#"):
            f = line.split("\t")
            if len(f) == 5:
                out.add((f[0], f[1], f[2]))
    return out


# ---- the command line ----

def flip_bit(flip):
    """The bit a flip of the table ("$000C -> $010C") changes."""
    before, after = (int(v.strip().lstrip("$"), 16) for v in flip.split("->"))
    return (before ^ after).bit_length() - 1


def parse_address(text):
    digits = text.strip().lstrip("$").replace(":", "")
    if not re.fullmatch(r"[0-9A-Fa-f]{6}", digits):
        raise argparse.ArgumentTypeError("%r is no 24-bit hex address such as 01A161" % text)
    return int(digits, 16)


def main(argv):
    p = argparse.ArgumentParser(description="Drafts reasons for the flip table's survivors.")
    p.add_argument("build")
    p.add_argument("--table", required=True)
    p.add_argument("--range")
    p.add_argument("--at", nargs="+", type=parse_address, default=[])
    p.add_argument("--reasoned", action="store_true")
    a = p.parse_args(argv)
    build = pathlib.Path(a.build)
    image = build / "generated" / "guest.sfc"
    try:
        cache = (build / "CMakeCache.txt").read_text()
    except OSError:
        p.error("%s is no configured build directory" % build)
    m = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache, re.M)
    if not m or not image.is_file():
        p.error("%s has no guest image (build the target kvl_guest_image)" % build)
    try:
        rows = read_rows(a.table)
    except OSError as e:
        p.error("cannot read %s: %s" % (a.table, e.strerror))
    reasons = read_reasons(pathlib.Path(a.table).with_name("immediate_flip_reasons.tsv"))
    chosen = []
    at = {hx(x) for x in a.at}
    for r in rows:
        if r[4] not in (("equivalent", "missed", "unstated") if at else ("equivalent",)) or \
                (a.range and r[0] != a.range) or (at and r[1] not in at):
            continue
        if not a.reasoned and not at and (r[0], r[1], r[3]) in reasons:
            continue
        chosen.append(r)
    code = Code(image.read_bytes(), pathlib.Path(m.group(1)) / "generated" / "config")
    for r in chosen:
        verdict = "unstated" if r[4] in ("missed", "unstated") else "equivalent"
        print("\t".join([r[0], r[1], r[3], verdict, draft(code, parse_address(r[1]), flip_bit(r[3]))]),
              flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
