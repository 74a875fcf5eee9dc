#!/usr/bin/env python3
"""Static recompiler of the game's 65816 code into native C++ routines.

Reads a LoROM image and the per-range configuration files (see CONFIG.md),
traces every compiled variant with M/X tracking, cuts the code into blocks
and writes the generated tree on runtime/native_template.h.
"""

import argparse
import hashlib
import json
import os
import re
import sys
import tomllib

VARIANTS = ("M0X0", "M0X1", "M1X0", "M1X1")  # index (M << 1) | X
TREE_BANKS = (0x00, 0x01, 0x08, 0x0D, 0x0E)


class ConfigError(Exception):
    pass


# ---------------------------------------------------------------------------
# Instruction set: mnemonic and addressing mode per opcode.

_OPS = """
00 BRK sig  01 ORA dpxi 02 COP sig  03 ORA sr   04 TSB dp   05 ORA dp   06 ASL dp   07 ORA dpl
08 PHP imp  09 ORA immm 0A ASL acc  0B PHD imp  0C TSB abs  0D ORA abs  0E ASL abs  0F ORA long
10 BPL rel  11 ORA dpiy 12 ORA dpi  13 ORA sriy 14 TRB dp   15 ORA dpx  16 ASL dpx  17 ORA dply
18 CLC imp  19 ORA absy 1A INC acc  1B TCS imp  1C TRB abs  1D ORA absx 1E ASL absx 1F ORA longx
20 JSR abs  21 AND dpxi 22 JSL long 23 AND sr   24 BIT dp   25 AND dp   26 ROL dp   27 AND dpl
28 PLP imp  29 AND immm 2A ROL acc  2B PLD imp  2C BIT abs  2D AND abs  2E ROL abs  2F AND long
30 BMI rel  31 AND dpiy 32 AND dpi  33 AND sriy 34 BIT dpx  35 AND dpx  36 ROL dpx  37 AND dply
38 SEC imp  39 AND absy 3A DEC acc  3B TSC imp  3C BIT absx 3D AND absx 3E ROL absx 3F AND longx
40 RTI imp  41 EOR dpxi 42 WDM sig  43 EOR sr   44 MVP blk  45 EOR dp   46 LSR dp   47 EOR dpl
48 PHA imp  49 EOR immm 4A LSR acc  4B PHK imp  4C JMP abs  4D EOR abs  4E LSR abs  4F EOR long
50 BVC rel  51 EOR dpiy 52 EOR dpi  53 EOR sriy 54 MVN blk  55 EOR dpx  56 LSR dpx  57 EOR dply
58 CLI imp  59 EOR absy 5A PHY imp  5B TCD imp  5C JML long 5D EOR absx 5E LSR absx 5F EOR longx
60 RTS imp  61 ADC dpxi 62 PER rell 63 ADC sr   64 STZ dp   65 ADC dp   66 ROR dp   67 ADC dpl
68 PLA imp  69 ADC immm 6A ROR acc  6B RTL imp  6C JMP absi 6D ADC abs  6E ROR abs  6F ADC long
70 BVS rel  71 ADC dpiy 72 ADC dpi  73 ADC sriy 74 STZ dpx  75 ADC dpx  76 ROR dpx  77 ADC dply
78 SEI imp  79 ADC absy 7A PLY imp  7B TDC imp  7C JMP absxi 7D ADC absx 7E ROR absx 7F ADC longx
80 BRA rel  81 STA dpxi 82 BRL rell 83 STA sr   84 STY dp   85 STA dp   86 STX dp   87 STA dpl
88 DEY imp  89 BIT immm 8A TXA imp  8B PHB imp  8C STY abs  8D STA abs  8E STX abs  8F STA long
90 BCC rel  91 STA dpiy 92 STA dpi  93 STA sriy 94 STY dpx  95 STA dpx  96 STX dpy  97 STA dply
98 TYA imp  99 STA absy 9A TXS imp  9B TXY imp  9C STZ abs  9D STA absx 9E STZ absx 9F STA longx
A0 LDY immx A1 LDA dpxi A2 LDX immx A3 LDA sr   A4 LDY dp   A5 LDA dp   A6 LDX dp   A7 LDA dpl
A8 TAY imp  A9 LDA immm AA TAX imp  AB PLB imp  AC LDY abs  AD LDA abs  AE LDX abs  AF LDA long
B0 BCS rel  B1 LDA dpiy B2 LDA dpi  B3 LDA sriy B4 LDY dpx  B5 LDA dpx  B6 LDX dpy  B7 LDA dply
B8 CLV imp  B9 LDA absy BA TSX imp  BB TYX imp  BC LDY absx BD LDA absx BE LDX absy BF LDA longx
C0 CPY immx C1 CMP dpxi C2 REP imm8 C3 CMP sr   C4 CPY dp   C5 CMP dp   C6 DEC dp   C7 CMP dpl
C8 INY imp  C9 CMP immm CA DEX imp  CB WAI imp  CC CPY abs  CD CMP abs  CE DEC abs  CF CMP long
D0 BNE rel  D1 CMP dpiy D2 CMP dpi  D3 CMP sriy D4 PEI dp   D5 CMP dpx  D6 DEC dpx  D7 CMP dply
D8 CLD imp  D9 CMP absy DA PHX imp  DB STP imp  DC JML absl DD CMP absx DE DEC absx DF CMP longx
E0 CPX immx E1 SBC dpxi E2 SEP imm8 E3 SBC sr   E4 CPX dp   E5 SBC dp   E6 INC dp   E7 SBC dpl
E8 INX imp  E9 SBC immm EA NOP imp  EB XBA imp  EC CPX abs  ED SBC abs  EE INC abs  EF SBC long
F0 BEQ rel  F1 SBC dpiy F2 SBC dpi  F3 SBC sriy F4 PEA pea  F5 SBC dpx  F6 INC dpx  F7 SBC dply
F8 SED imp  F9 SBC absy FA PLX imp  FB XCE imp  FC JSR absxi FD SBC absx FE INC absx FF SBC longx
"""

OPCODES = {}
_tok = _OPS.split()
for _i in range(0, len(_tok), 3):
    OPCODES[int(_tok[_i], 16)] = (_tok[_i + 1], _tok[_i + 2])
assert len(OPCODES) == 256

# Published base cycles of the 65C816 with 8-bit registers, D low byte zero,
# no page crossing; RTI is charged its native-mode 7 below.
BASE_CYCLES = [
    7, 6, 7, 4, 5, 3, 5, 6, 3, 2, 2, 4, 6, 4, 6, 5,
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 2, 2, 6, 4, 7, 5,
    6, 6, 8, 4, 3, 3, 5, 6, 4, 2, 2, 5, 4, 4, 6, 5,
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 2, 2, 4, 4, 7, 5,
    6, 6, 2, 4, 7, 3, 5, 6, 3, 2, 2, 3, 3, 4, 6, 5,
    2, 5, 5, 7, 7, 4, 6, 6, 2, 4, 3, 2, 4, 4, 7, 5,
    6, 6, 6, 4, 3, 3, 5, 6, 4, 2, 2, 6, 5, 4, 6, 5,
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 4, 2, 6, 4, 7, 5,
    3, 6, 4, 4, 3, 3, 3, 6, 2, 2, 2, 3, 4, 4, 4, 5,
    2, 6, 5, 7, 4, 4, 4, 6, 2, 5, 2, 2, 4, 5, 5, 5,
    2, 6, 2, 4, 3, 3, 3, 6, 2, 2, 2, 4, 4, 4, 4, 5,
    2, 5, 5, 7, 4, 4, 4, 6, 2, 4, 2, 2, 4, 4, 4, 5,
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,
    2, 5, 5, 7, 6, 4, 6, 6, 2, 4, 3, 3, 6, 4, 7, 5,
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 4, 2, 8, 4, 7, 5,
]

MODE_LEN = {"imp": 1, "acc": 1, "sig": 2, "imm8": 2, "dp": 2, "dpx": 2, "dpy": 2, "dpi": 2,
            "dpxi": 2, "dpiy": 2, "dpl": 2, "dply": 2, "sr": 2, "sriy": 2, "rel": 2,
            "abs": 3, "absx": 3, "absy": 3, "absi": 3, "absxi": 3, "absl": 3, "rell": 3,
            "pea": 3, "blk": 3, "long": 4, "longx": 4}
DP_MODES = {"dp", "dpx", "dpy", "dpi", "dpxi", "dpiy", "dpl", "dply"}
ACC_OPS = {"ORA", "AND", "EOR", "ADC", "SBC", "CMP", "BIT", "LDA", "STA", "STZ"}
RMW_OPS = {"ASL", "LSR", "ROL", "ROR", "INC", "DEC", "TSB", "TRB"}
INDEX_OPS = {"LDX", "LDY", "STX", "STY", "CPX", "CPY"}
INDEXED_READ_MODES = {"absx", "absy", "dpiy"}
READ_OPS = {"ORA", "AND", "EOR", "ADC", "SBC", "CMP", "LDA", "BIT", "LDX", "LDY"}
BRANCH_COND = {"BPL": "!cpu->n_flag", "BMI": "cpu->n_flag", "BVC": "!cpu->v_flag",
               "BVS": "cpu->v_flag", "BCC": "!cpu->c_flag", "BCS": "cpu->c_flag",
               "BNE": "!cpu->z_flag", "BEQ": "cpu->z_flag"}
UNDECODABLE = {"BRK", "COP", "WDM", "STP", "WAI", "MVP"}


def inst_len(mode, m, x):
    if mode == "immm":
        return 2 if m else 3
    if mode == "immx":
        return 2 if x else 3
    return MODE_LEN[mode]


def inst_cycles(op, mn, mode, m, x):
    n = BASE_CYCLES[op]
    if mn == "RTI":
        n = 7
    if not m:
        if mn in ACC_OPS or mn in ("PHA", "PLA"):
            n += 1
        elif mn in RMW_OPS and mode != "acc":
            n += 2
    if not x and (mn in INDEX_OPS or mn in ("PHX", "PHY", "PLX", "PLY")):
        n += 1
    # A 16-bit index costs reads through abs,X / abs,Y / (dp),Y one more cycle.
    if not x and mode in INDEXED_READ_MODES and mn in READ_OPS:
        n += 1
    return n


# ---------------------------------------------------------------------------
# Image.

class Image:
    def __init__(self, data):
        self.data = data
        self.sha256 = hashlib.sha256(data).digest()

    def offset(self, addr24):
        bank, addr = (addr24 >> 16) & 0xFF, addr24 & 0xFFFF
        if addr < 0x8000 or (bank & 0x7F) >= 0x7E:
            return None
        off = (bank & 0x7F) * 0x8000 + (addr - 0x8000)
        return off if off < len(self.data) else None

    def byte(self, addr24):
        off = self.offset(addr24)
        return None if off is None else self.data[off]

    def bytes(self, addr24, n):
        out = []
        for i in range(n):
            b = self.byte((addr24 & 0xFF0000) | ((addr24 + i) & 0xFFFF))
            if b is None:
                return None
            out.append(b)
        return out


# ---------------------------------------------------------------------------
# Configuration.

def hx(a):
    return "$%02X:%04X" % ((a >> 16) & 0xFF, a & 0xFFFF)


class Entry:
    def __init__(self, d, path):
        def req(key, kind):
            if key not in d:
                raise ConfigError("%s: entry without '%s'" % (path, key))
            if not isinstance(d[key], kind):
                raise ConfigError("%s: entry key '%s' has the wrong type" % (path, key))
            return d[key]
        known = {"addr", "prefix", "variants", "shared", "inline", "sched_yield", "interrupt",
                 "alias", "follow", "outside", "unresolved", "jump_table", "cycles",
                 "untracked_plp"}
        for k in d:
            if k not in known:
                raise ConfigError("%s: unknown entry key '%s'" % (path, k))
        self.path = path
        self.addr = req("addr", int)
        if not 0 <= self.addr <= 0xFFFFFF:
            raise ConfigError("%s: entry address out of range" % path)
        self.bank = self.addr >> 16
        where = "%s: entry %s" % (path, hx(self.addr))
        self.prefix = req("prefix", str)
        if self.prefix not in ("fn", "bank"):
            raise ConfigError("%s: prefix must be \"fn\" or \"bank\"" % where)
        self.variants = req("variants", list)
        for v in self.variants:
            if v not in VARIANTS:
                raise ConfigError("%s: unknown variant '%s'" % (where, v))
        if len(set(self.variants)) != len(self.variants):
            raise ConfigError("%s: a variant is listed twice" % where)
        for key in ("shared", "inline", "jump_table", "cycles"):
            if not isinstance(d.get(key, []), list):
                raise ConfigError("%s: '%s' must be a list" % (where, key))
        for key in ("sched_yield", "interrupt", "alias"):
            if key in d and not isinstance(d[key], bool):
                raise ConfigError("%s: '%s' must be true or false" % (where, key))
        self.shared = d.get("shared", [])
        seen = set()
        for g in self.shared:
            if not isinstance(g, list) or len(g) < 2:
                raise ConfigError("%s: a shared group needs two or more variants" % where)
            for v in g:
                if not isinstance(v, str) or v not in self.variants:
                    raise ConfigError("%s: shared variant '%s' is not compiled" % (where, v))
                if v in seen:
                    raise ConfigError("%s: variant '%s' is in two shared groups" % (where, v))
                seen.add(v)
        self.inline = d.get("inline", [])
        for v in self.inline:
            if v not in VARIANTS:
                raise ConfigError("%s: unknown inline variant '%s'" % (where, v))
        for v in self.inline:
            if v not in self.variants:
                raise ConfigError("%s: inline variant '%s' is not compiled" % (where, v))
        for v in self.inline:
            if v in seen:
                raise ConfigError("%s: variant '%s' is inline and shared" % (where, v))
        self.sched_yield = bool(d.get("sched_yield", False))
        self.interrupt = bool(d.get("interrupt", False))
        self.alias = bool(d.get("alias", True))
        if not self.alias and self.variants:
            raise ConfigError("%s: only an interpreter-only entry may go without alias" % where)
        self.follow = set(self._addrs(d, "follow", where))
        self.outside = set(self._addrs(d, "outside", where))
        self.unresolved = set(self._addrs(d, "unresolved", where))
        self.untracked_plp = set(self._addrs(d, "untracked_plp", where))
        self.jump_tables = {}
        for t in d.get("jump_table", []):
            if not isinstance(t, dict) or set(t) != {"site", "count"} or \
                    not all(isinstance(t[k], int) for k in t):
                raise ConfigError("%s: a jump table needs exactly 'site' and 'count'" % where)
            if not 1 <= t["count"] <= 0x8000:
                raise ConfigError("%s: jump table count out of range" % where)
            self.jump_tables[t["site"]] = t["count"]
        self.cycles = {}
        for c in d.get("cycles", []):
            if not isinstance(c, dict) or set(c) != {"block", "n"} or \
                    not all(isinstance(c[k], int) for k in c):
                raise ConfigError("%s: a cycles item needs exactly 'block' and 'n'" % where)
            if not 0 <= c["n"] <= 100000:
                raise ConfigError("%s: cycles out of range" % where)
            self.cycles[c["block"]] = c["n"]

    @staticmethod
    def _addrs(d, key, where):
        v = d.get(key, [])
        if not isinstance(v, list) or not all(isinstance(a, int) and 0 <= a <= 0xFFFFFF for a in v):
            raise ConfigError("%s: '%s' must be a list of 24-bit addresses" % (where, key))
        return v

    def base(self):
        return "%s_%02X_%04X" % (self.prefix, self.bank, self.addr & 0xFFFF)

    def wrapper(self, v):
        return "%s_%s" % (self.base(), v)

    def body_groups(self):
        """Lists of variants that run one body (first member traced)."""
        groups, done = [], set()
        for v in self.variants:
            if v in done:
                continue
            g = next((g for g in self.shared if v in g), [v])
            g = [u for u in self.variants if u in g]
            groups.append(g)
            done.update(g)
        return groups


class Config:
    def __init__(self, directory):
        self.entries = {}
        self.external = {}
        self.files = []
        self.named = []  # (path, addr)
        self.texts = []
        if not os.path.isdir(directory):
            raise ConfigError("configuration directory %s does not exist" % directory)
        for name in sorted(os.listdir(directory)):
            if not name.endswith(".toml"):
                continue
            path = os.path.join(directory, name)
            with open(path, "rb") as fh:
                raw = fh.read()
            self.texts.append(raw)
            try:
                d = tomllib.loads(raw.decode("utf-8"))
            except (tomllib.TOMLDecodeError, UnicodeDecodeError) as e:
                raise ConfigError("%s: %s" % (path, e))
            self._load(d, path)
        # A range lists the entries of ranges not configured yet as external;
        # once such a range is configured its entry wins, so ranges can be
        # added in any order without editing the files that call into them.
        for a in [a for a in self.external if a in self.entries]:
            del self.external[a]

    def _load(self, d, path):
        for k in d:
            if k not in ("bank", "start", "end", "named", "external", "entry"):
                raise ConfigError("%s: unknown key '%s'" % (path, k))
        for k in ("bank", "start", "end"):
            if not isinstance(d.get(k), int):
                raise ConfigError("%s: '%s' is required" % (path, k))
        bank, start, end = d["bank"], d["start"], d["end"]
        if bank not in TREE_BANKS:
            raise ConfigError("%s: bank $%02X is not a bank of the tree" % (path, bank))
        if not 0x8000 <= start <= end <= 0xFFFF:
            raise ConfigError("%s: range $%04X-$%04X is not inside ROM" % (path, start, end))
        names = set()
        for ed in d.get("entry", []):
            e = Entry(ed, path)
            if e.bank != bank or not start <= (e.addr & 0xFFFF) <= end:
                raise ConfigError("%s: entry %s lies outside the range" % (path, hx(e.addr)))
            if e.addr in self.entries:
                raise ConfigError("%s: entry %s is configured twice" % (path, hx(e.addr)))
            self.entries[e.addr] = e
        for a in Entry._addrs(d, "external", path):
            self.external[a] = path
        for a in Entry._addrs(d, "named", path):
            self.named.append((path, a))
        self.files.append(path)
        del names


# ---------------------------------------------------------------------------
# Tracing and translation of one body.

class Inst:
    __slots__ = ("addr", "op", "mn", "mode", "length", "operand", "m", "x", "php")

    def __init__(self, addr, op, mn, mode, length, operand, m, x, php):
        self.addr, self.op, self.mn, self.mode = addr, op, mn, mode
        self.length, self.operand, self.m, self.x, self.php = length, operand, m, x, php


def label(addr, m, x):
    return "L_%02X_%04X_m%dx%d" % (addr >> 16, addr & 0xFFFF, m, x)


def next_addr(a, n):
    return (a & 0xFF0000) | ((a + n) & 0xFFFF)


class Body:
    """The traced code of one variant of an entry."""

    def __init__(self, gen, entry, variant):
        self.gen, self.entry, self.variant = gen, entry, variant
        self.m = 1 if variant[1] == "1" else 0
        self.x = 1 if variant[3] == "1" else 0
        self.insts = {}        # (addr, m, x) -> Inst
        self.block_starts = set()
        self.errors = gen.errors
        self.used = gen.used
        self.externs = set()   # wrapper names referenced
        self.refs = set()      # entry addresses whose variant tables are referenced
        self.ok = True

    def err(self, msg):
        self.errors.append("%s (%s, %s): %s" % (self.entry.path, self.entry.wrapper(self.variant),
                                                hx(self.entry.addr), msg))
        self.ok = False

    # Where a transfer to addr24 goes: "body" (traced here), "tail" (an
    # entry's variant or the interpreter), "outside" (balanced dispatch).
    def classify(self, target):
        e = self.entry
        if target in e.outside:
            self.used.add(("outside", e.addr, target))
            return "outside"
        if target == e.addr:
            return "body"
        if target in self.gen.config.entries or target in self.gen.config.external:
            if target in e.follow:
                self.used.add(("follow", e.addr, target))
                return "body"
            if target in self.gen.config.external:
                self.used.add(("external", target))
            return "tail"
        return "body"

    def trace(self):
        work = [(self.entry.addr, self.m, self.x, ())]
        self.block_starts.add((self.entry.addr, self.m, self.x))
        seen = {}
        while work:
            addr, m, x, php = work.pop()
            key = (addr, m, x)
            if key in seen:
                if seen[key] != php:
                    self.err("%s is reached with two different PHP/PLP states" % hx(addr))
                continue
            seen[key] = php
            ins = self.decode(addr, m, x, php)
            if ins is None:
                continue
            self.insts[key] = ins
            for succ in self.successors(ins):
                work.append(succ)

    def decode(self, addr, m, x, php):
        img = self.gen.image
        op = img.byte(addr)
        if op is None:
            self.err("code at %s lies outside the image's ROM" % hx(addr))
            return None
        mn, mode = OPCODES[op]
        if addr in self.entry.unresolved:
            self.used.add(("unresolved", self.entry.addr, addr))
        elif mn in UNDECODABLE:
            self.err("undecodable byte $%02X (%s) at %s" % (op, mn, hx(addr)))
            return None
        n = inst_len(mode, m, x)
        raw = img.bytes(addr, n)
        if raw is None:
            self.err("instruction at %s runs past the image" % hx(addr))
            return None
        operand = 0
        for i, b in enumerate(raw[1:]):
            operand |= b << (8 * i)
        return Inst(addr, op, mn, mode, n, operand, m, x, php)

    def branch_target(self, ins):
        if ins.mode == "rel":
            rel = ins.operand - 256 if ins.operand & 0x80 else ins.operand
        else:
            rel = ins.operand - 65536 if ins.operand & 0x8000 else ins.operand
        return next_addr(ins.addr, ins.length + rel)

    def successors(self, ins):
        """Next (addr, m, x, php) states; marks block starts."""
        mn, a = ins.mn, ins.addr
        m, x, php = ins.m, ins.x, ins.php
        nxt = next_addr(a, ins.length)
        if a in self.entry.unresolved:
            return []
        if mn in ("RTS", "RTL", "RTI"):
            return []
        if mn == "REP":
            m = 0 if ins.operand & 0x20 else m
            x = 0 if ins.operand & 0x10 else x
        elif mn == "SEP":
            m = 1 if ins.operand & 0x20 else m
            x = 1 if ins.operand & 0x10 else x
        elif mn == "PHP":
            php = php + ((m, x),)
        elif mn == "PLP":
            if not php:
                # Flags pushed by the entry's caller: allowed only where a
                # return follows, whose decoding does not depend on them.
                if a in self.entry.untracked_plp and \
                        OPCODES[self.gen.image.byte(next_addr(a, 1)) or 0][0] in ("RTS", "RTL", "RTI"):
                    self.used.add(("untracked_plp", self.entry.addr, a))
                else:
                    self.err("PLP at %s pulls flags that cannot be tracked" % hx(a))
                    return []
            else:
                m, x = php[-1]
                php = php[:-1]
        out = []

        def go(target, tm, tx):
            kind = self.classify(target)
            if kind == "body":
                self.block_starts.add((target, tm, tx))
                out.append((target, tm, tx, php))

        if mn in BRANCH_COND:
            go(self.branch_target(ins), m, x)
            self.block_starts.add((nxt, m, x))
            self.fallthrough(nxt, m, x, php, out)
            return out
        if mn in ("BRA", "BRL"):
            go(self.branch_target(ins), m, x)
            return out
        if mn == "JMP" and ins.mode == "abs":
            go((a & 0xFF0000) | ins.operand, m, x)
            return out
        if mn == "JML" and ins.mode == "long":
            go(ins.operand, m, x)
            return out
        if mn in ("JMP", "JML") or (mn == "JSR" and ins.mode == "absxi"):
            if mn == "JMP" and ins.mode == "absxi" and a in self.entry.jump_tables:
                self.used.add(("jump_table", self.entry.addr, a))
                return out
            self.err("%s at %s has no known target: list it as a jump table or unresolved"
                     % (mn, hx(a)))
            return out
        if mn in ("JSR", "JSL"):
            target = ins.operand if mn == "JSL" else (a & 0xFF0000) | ins.operand
            if target not in self.gen.config.entries and target not in self.gen.config.external:
                self.err("%s at %s calls %s, which is neither an entry nor external"
                         % (mn, hx(a), hx(target)))
            elif target in self.gen.config.external:
                self.used.add(("external", target))
            self.block_starts.add((nxt, m, x))
            out.append((nxt, m, x, php))
            return out
        self.fallthrough(nxt, m, x, php, out)
        return out

    def fallthrough(self, nxt, m, x, php, out):
        # Running on into another entry's code keeps it in this body.
        if nxt in self.entry.outside:
            self.used.add(("outside", self.entry.addr, nxt))
            return
        out.append((nxt, m, x, php))

    # ---- emission ----

    def variants_ref(self, target):
        e = self.gen.config.entries.get(target)
        if e is None or not e.variants:
            return "nullptr"
        self.refs.add(target)
        for v in e.variants:
            self.externs.add(e.wrapper(v))
        return "kv_%02X_%04X" % (target >> 16, target & 0xFFFF)

    def tail(self, target, m, x, block24, pb_expr=None):
        """C statements of a tail transfer to target under tracked flags m, x."""
        kind = self.classify(target)
        if kind == "outside":
            return ["return native_goto_balanced(cpu, &f, 0x%06X);" % target]
        e = self.gen.config.entries.get(target)
        v = "M%dX%d" % (m, x)
        t24 = pb_expr if pb_expr else "0x%06X" % target
        if e is not None and v in e.variants:
            self.externs.add(e.wrapper(v))
            return ["return native_tail_call_to(cpu, &f, %s, %s, 0x%06X);" % (e.wrapper(v), t24, block24)]
        return ["return native_tail_dispatch(cpu, &f, %s, 0x%06X);" % (t24, block24)]

    def jump(self, target, m, x, block24, pb_expr=None):
        kind = self.classify(target)
        if kind == "body":
            return ["goto %s;" % label(target, m, x)]
        return self.tail(target, m, x, block24, pb_expr)

    def emit(self):
        """Body text (statements only, indented 2)."""
        if not self.ok:
            return None
        lines = []
        order = sorted(self.block_starts, key=lambda k: (k[0], k[1], k[2]))
        entry_key = (self.entry.addr, self.m, self.x)
        order.remove(entry_key)
        order.insert(0, entry_key)
        for key in order:
            if key not in self.insts:
                continue
            self.emit_block(key, lines)
        for (addr, m, x) in self.block_starts:
            if (addr, m, x) not in self.insts:
                self.err("block %s has no decoded code" % hx(addr))
        used = set(re.findall(r"goto (L_\w+);", "\n".join(lines)))
        lines = [l for l in lines if not (l.endswith(":") and l[:-1] not in used)]
        for blk in self.entry.cycles:
            if any(k[0] == blk for k in self.block_starts):
                self.used.add(("cycles", self.entry.addr, blk))
        return lines

    def emit_block(self, key, lines):
        addr, m, x = key
        insts, cur = [], key
        while True:
            ins = self.insts.get(cur)
            if ins is None:
                break
            insts.append(ins)
            if self.ends_block(ins):
                break
            nxt_key = self.next_key(ins)
            if nxt_key is None or nxt_key in self.block_starts:
                break
            cur = nxt_key
        n = sum(inst_cycles(i.op, i.mn, i.mode, i.m, i.x) for i in insts)
        if addr in self.entry.cycles:
            n = self.entry.cycles[addr]
        lines.append("%s:" % label(addr, m, x))
        lines.append("  KVL_BLOCK(0x%04X, %d);" % (addr & 0xFFFF, n))
        for ins in insts:
            for s in self.translate(ins, addr):
                lines.append("  " + s)
        last = insts[-1]
        if not self.ends_block(last):
            nk = self.next_key(last)
            if nk is None:
                nxt = next_addr(last.addr, last.length)
                lines.append("  return native_goto_balanced(cpu, &f, 0x%06X);" % nxt)
            else:
                lines.append("  goto %s;" % label(*nk))

    def next_key(self, ins):
        nxt = next_addr(ins.addr, ins.length)
        m, x = ins.m, ins.x
        if ins.mn == "REP":
            m = 0 if ins.operand & 0x20 else m
            x = 0 if ins.operand & 0x10 else x
        elif ins.mn == "SEP":
            m = 1 if ins.operand & 0x20 else m
            x = 1 if ins.operand & 0x10 else x
        elif ins.mn == "PLP":
            if not ins.php:
                if ins.addr not in self.entry.untracked_plp:
                    return None
            else:
                m, x = ins.php[-1]
        if nxt in self.entry.outside:
            return None
        k = (nxt, m, x)
        return k if k in self.insts else None

    def ends_block(self, ins):
        if ins.addr in self.entry.unresolved:
            return True
        return ins.mn in ("RTS", "RTL", "RTI", "BRA", "BRL", "JMP", "JML", "JSR", "JSL") or \
            ins.mn in BRANCH_COND

    # Effective address of a memory operand, as a C expression.
    def ea(self, ins):
        o, md = ins.operand, ins.mode
        if md == "dp":
            return "native_ea_dp(cpu, 0x%02X, 0)" % o
        if md == "dpx":
            return "native_ea_dp(cpu, 0x%02X, cpu->X)" % o
        if md == "dpy":
            return "native_ea_dp(cpu, 0x%02X, cpu->Y)" % o
        if md == "dpi":
            return "native_ea_dp_ind(cpu, (uint16_t)native_ea_dp(cpu, 0x%02X, 0), 0)" % o
        if md == "dpxi":
            return "native_ea_dp_ind(cpu, (uint16_t)native_ea_dp(cpu, 0x%02X, cpu->X), 0)" % o
        if md == "dpiy":
            return "native_ea_dp_ind(cpu, (uint16_t)native_ea_dp(cpu, 0x%02X, 0), cpu->Y)" % o
        if md == "dpl":
            return "native_ea_dp_long(cpu, (uint16_t)native_ea_dp(cpu, 0x%02X, 0), 0)" % o
        if md == "dply":
            return "native_ea_dp_long(cpu, (uint16_t)native_ea_dp(cpu, 0x%02X, 0), cpu->Y)" % o
        if md == "sr":
            return "native_ea_sr(cpu, 0x%02X)" % o
        if md == "sriy":
            return "native_ea_dp_ind(cpu, (uint16_t)native_ea_sr(cpu, 0x%02X), cpu->Y)" % o
        if md == "abs":
            return "native_ea_abs(cpu, 0x%04X, 0)" % o
        if md == "absx":
            return "native_ea_abs(cpu, 0x%04X, cpu->X)" % o
        if md == "absy":
            return "native_ea_abs(cpu, 0x%04X, cpu->Y)" % o
        if md == "long":
            return "0x%06Xu" % o
        if md == "longx":
            return "native_ea_long(0x%06Xu, cpu->X)" % o
        raise AssertionError(md)

    def operand_value(self, ins, wide):
        """(setup statements, C expression) of a read operand."""
        if ins.mode in ("immm", "immx"):
            return [], ("0x%04X" % ins.operand) if wide else ("0x%02X" % ins.operand)
        rd = "native_rd16" if wide else "native_rd8"
        return [], "%s(cpu, %s)" % (rd, self.ea(ins))

    def translate(self, ins, block_addr):
        s = self._translate(ins, block_addr)
        if ins.mode in DP_MODES or ins.mn == "PEI":
            s.append("native_dp_penalty(cpu);")
        return s

    def _translate(self, ins, block_addr):
        mn, md, o, m, x = ins.mn, ins.mode, ins.operand, ins.m, ins.x
        site = ins.addr
        bank = site & 0xFF0000
        block24 = block_addr
        w = not m   # 16-bit accumulator
        xw = not x  # 16-bit index
        t8, t16 = "uint8_t", "uint16_t"
        if site in self.entry.unresolved:
            return ["return native_unresolved(cpu, &f, 0x%06X);" % block24]

        def val(wide):
            return self.operand_value(ins, wide)[1]

        nz = ("native_nz16" if w else "native_nz8")
        nzx = ("native_nz16" if xw else "native_nz8")
        ta = t16 if w else t8
        tx = t16 if xw else t8
        if mn == "LDA":
            return ["{ %s v = %s; native_set_a(cpu, v); %s_p(cpu, v); }" % (ta, val(w), nz)]
        if mn in ("LDX", "LDY"):
            r = mn[2].lower()
            return ["{ %s v = %s; native_set_%s(cpu, v); %s_p(cpu, v); }" % (tx, val(xw), r, nzx)]
        if mn in ("STA", "STX", "STY", "STZ"):
            wide = xw if mn in ("STX", "STY") else w
            src = {"STA": "cpu->A", "STX": "cpu->X", "STY": "cpu->Y", "STZ": "0"}[mn]
            if wide:
                return ["native_wr16(cpu, %s, %s);" % (self.ea(ins), src)]
            return ["native_wr8(cpu, %s, (uint8_t)%s);" % (self.ea(ins), src)]
        if mn in ("ORA", "AND", "EOR"):
            opc = {"ORA": "|", "AND": "&", "EOR": "^"}[mn]
            if w:
                return ["{ uint16_t v = (uint16_t)(cpu->A %s %s); native_set_a(cpu, v); native_nz16(cpu, v); }"
                        % (opc, val(True))]
            return ["{ uint8_t v = (uint8_t)(cpu->A %s %s); native_set_a(cpu, v); native_nz8(cpu, v); }"
                    % (opc, val(False))]
        if mn in ("ADC", "SBC"):
            return ["native_%s%d(cpu, %s);" % (mn.lower(), 16 if w else 8, val(w))]
        if mn in ("CMP", "CPX", "CPY"):
            reg = {"CMP": "cpu->A", "CPX": "cpu->X", "CPY": "cpu->Y"}[mn]
            wide = w if mn == "CMP" else xw
            return ["native_cmp%d(cpu, (%s)%s, %s);" % (16 if wide else 8, t16 if wide else t8,
                                                        reg, val(wide))]
        if mn == "BIT":
            return ["native_bit%d(cpu, %s, %s);" % (16 if w else 8, val(w),
                                                    "true" if md == "immm" else "false")]
        if mn in RMW_OPS:
            if md == "acc":
                if mn in ("INC", "DEC"):
                    d = "+ 1" if mn == "INC" else "- 1"
                    return ["{ %s v = (%s)(cpu->A %s); native_set_a(cpu, v); %s(cpu, v); }"
                            % (ta, ta, d, nz)]
                return ["native_set_a(cpu, native_%s%d(cpu, (%s)cpu->A));"
                        % (mn.lower(), 16 if w else 8, ta)]
            rd, wr = ("native_rd16", "native_wr16") if w else ("native_rd8", "native_wr8")
            head = "{ uint32_t ea = %s; %s v = %s(cpu, ea); " % (self.ea(ins), ta, rd)
            if mn in ("INC", "DEC"):
                d = "+ 1" if mn == "INC" else "- 1"
                return [head + "v = (%s)(v %s); %s(cpu, v); %s(cpu, ea, v); }" % (ta, d, nz, wr)]
            if mn in ("TSB", "TRB"):
                a = "(%s)cpu->A" % ta
                nv = "(%s)(v | %s)" % (ta, a) if mn == "TSB" else "(%s)(v & ~%s)" % (ta, a)
                return [head + "cpu->z_flag = (v & %s) == 0; %s(cpu, ea, %s); }" % (a, wr, nv)]
            return [head + "v = native_%s%d(cpu, v); %s(cpu, ea, v); }"
                    % (mn.lower(), 16 if w else 8, wr)]
        if mn in ("INX", "INY", "DEX", "DEY"):
            r = "cpu->" + mn[2]
            d = "+ 1" if mn[0] == "I" else "- 1"
            return ["{ %s v = (%s)(%s %s); native_set_%s(cpu, v); %s(cpu, v); }"
                    % (tx, tx, r, d, mn[2].lower(), nzx)]
        if mn in ("TAX", "TAY", "TXY", "TYX", "TSX"):
            src = {"TAX": "cpu->A", "TAY": "cpu->A", "TXY": "cpu->X", "TYX": "cpu->Y",
                   "TSX": "cpu->S"}[mn]
            dst = mn[2].lower()
            return ["{ %s v = (%s)%s; native_set_%s(cpu, v); %s_p(cpu, v); }"
                    % (tx, tx, src, dst, nzx)]
        if mn in ("TXA", "TYA"):
            src = "cpu->" + mn[1]
            return ["{ %s v = (%s)%s; native_set_a(cpu, v); %s_p(cpu, v); }" % (ta, ta, src, nz)]
        if mn == "TCD":
            return ["cpu->D = cpu->A; native_nz16_p(cpu, cpu->D);"]
        if mn == "TDC":
            return ["cpu->A = cpu->D; native_nz16_p(cpu, cpu->A);"]
        if mn == "TSC":
            return ["cpu->A = cpu->S; native_nz16_p(cpu, cpu->A);"]
        if mn == "TCS":
            return ["cpu->S = cpu->A;"]
        if mn == "TXS":
            return ["cpu->S = cpu->X;"]
        if mn == "XBA":
            return ["cpu->A = (uint16_t)(cpu->A << 8 | cpu->A >> 8); native_nz8_p(cpu, (uint8_t)cpu->A);"]
        if mn == "PHA":
            return ["native_push16(cpu, cpu->A);" if w else "native_push8(cpu, (uint8_t)cpu->A);"]
        if mn in ("PHX", "PHY"):
            r = "cpu->" + mn[2]
            return ["native_push16(cpu, %s);" % r if xw else "native_push8(cpu, (uint8_t)%s);" % r]
        if mn == "PHB":
            return ["native_push8(cpu, cpu->DB);"]
        if mn == "PHK":
            return ["native_push8(cpu, cpu->PB);"]
        if mn == "PHD":
            return ["native_push16(cpu, cpu->D);"]
        if mn == "PHP":
            return ["cpu_mirrors_to_p(cpu); native_push8(cpu, cpu->P);"]
        if mn == "PLA":
            if w:
                return ["{ uint16_t v = native_pull16(cpu); native_set_a(cpu, v); native_nz16_p(cpu, v); }"]
            return ["{ uint8_t v = native_pull8(cpu); native_set_a(cpu, v); native_nz8_p(cpu, v); }"]
        if mn in ("PLX", "PLY"):
            r = mn[2].lower()
            if xw:
                return ["{ uint16_t v = native_pull16(cpu); native_set_%s(cpu, v); native_nz16_p(cpu, v); }" % r]
            return ["{ uint8_t v = native_pull8(cpu); native_set_%s(cpu, v); native_nz8_p(cpu, v); }" % r]
        if mn == "PLB":
            return ["cpu->DB = native_pull8(cpu); native_nz8_p(cpu, cpu->DB);"]
        if mn == "PLD":
            return ["cpu->D = native_pull16(cpu); native_nz16_p(cpu, cpu->D);"]
        if mn == "PLP":
            return ["cpu->P = native_pull8(cpu); cpu_p_to_mirrors(cpu); native_narrow_index(cpu);"]
        if mn == "PEA":
            return ["native_push16(cpu, 0x%04X);" % o]
        if mn == "PEI":
            return ["native_push16(cpu, cpu_read16(cpu, 0, (uint16_t)native_ea_dp(cpu, 0x%02X, 0)));" % o]
        if mn == "PER":
            return ["native_push16(cpu, 0x%04X);" % (self.branch_target(ins) & 0xFFFF)]
        if mn in ("CLC", "SEC", "CLI", "SEI", "CLD", "SED", "CLV"):
            flag = {"C": "c", "I": "i", "D": "d", "V": "v"}[mn[2]]
            return ["cpu->%s_flag = %d;" % (flag, 1 if mn[0] == "S" else 0)]
        if mn == "REP":
            return ["native_rep(cpu, 0x%02X);" % o]
        if mn == "SEP":
            return ["native_sep(cpu, 0x%02X);" % o]
        if mn == "XCE":
            return ["{ uint8_t t = cpu->c_flag; cpu->c_flag = cpu->e_flag; cpu->e_flag = t; }"]
        if mn == "NOP":
            return []
        if mn == "MVN":
            dst, src = o & 0xFF, o >> 8
            return ["KVL_MVN(0x%02X, 0x%02X, 0x%04X);" % (dst, src, site & 0xFFFF)]
        if mn in BRANCH_COND:
            t = self.branch_target(ins)
            return ["if (%s) {" % BRANCH_COND[mn], "  native_branch_taken(cpu);"] + \
                ["  " + s for s in self.jump(t, m, x, block24, "(uint32_t)cpu->PB << 16 | 0x%04X"
                                             % (t & 0xFFFF))] + ["}"] + \
                self.after_branch(ins)
        if mn in ("BRA", "BRL"):
            t = self.branch_target(ins)
            return self.jump(t, m, x, block24, "(uint32_t)cpu->PB << 16 | 0x%04X" % (t & 0xFFFF))
        if mn == "JMP" and md == "abs":
            t = bank | o
            return self.jump(t, m, x, block24, "(uint32_t)cpu->PB << 16 | 0x%04X" % o)
        if mn == "JML" and md == "long":
            if self.classify(o) == "body":
                return ["cpu->PB = 0x%02X;" % (o >> 16)] + self.jump(o, m, x, block24)
            t = self.tail(o, m, x, block24)
            # Only the native tail call enters the target with PB set here.
            if t[0].startswith("return native_tail_call_to"):
                return ["cpu->PB = 0x%02X;" % (o >> 16)] + t
            return t
        if mn == "JMP" and md == "absxi":
            return self.jump_table(ins)
        if mn == "JSR":
            t = bank | o
            return ["KVL_CALL(native_jsr(cpu, 0x%06X, 0x%04X, %s));" % (site, o, self.variants_ref(t))] + \
                self.goto_next(ins)
        if mn == "JSL":
            return ["KVL_CALL(native_jsl(cpu, 0x%06X, 0x%06X, %s));" % (site, o, self.variants_ref(o))] + \
                self.goto_next(ins)
        if mn == "RTS":
            return ["return native_rts(cpu, &f, 0x%06X);" % site]
        if mn == "RTL":
            return ["return native_rtl(cpu, &f, 0x%06X);" % site]
        if mn == "RTI":
            return ["return native_rti(cpu);"]
        raise AssertionError("untranslated %s" % mn)

    def goto_next(self, ins):
        k = self.next_key(ins)
        if k is None:
            return ["return native_goto_balanced(cpu, &f, 0x%06X);" % next_addr(ins.addr, ins.length)]
        return ["goto %s;" % label(*k)]

    def after_branch(self, ins):
        return self.goto_next(ins)

    def jump_table(self, ins):
        site, t, n = ins.addr, ins.operand, self.entry.jump_tables[ins.addr]
        bank = site & 0xFF0000
        words = self.gen.image.bytes(bank | t, 2 * n)
        if words is None:
            self.err("jump table at %s runs past the image" % hx(bank | t))
            return ["return native_jump_table_read(cpu, &f, 0x%04X, 0x%06X);" % (t, site)]
        cases = {}
        for i in range(n):
            target = words[2 * i] | words[2 * i + 1] << 8
            cases.setdefault(target, []).append(i)
        out = ["if (cpu->X > 0x%04X || (cpu->X & 1))" % (2 * n - 1),
               "  return native_jump_table_read(cpu, &f, 0x%04X, 0x%06X);" % (t, site),
               "switch (cpu->X >> 1) {"]
        for target in sorted(cases, key=lambda k: cases[k][0]):
            t24 = bank | target
            e = self.gen.config.entries.get(t24)
            ext = t24 in self.gen.config.external
            if ext:
                self.used.add(("external", t24))
            labels = " ".join("case %d:" % i for i in cases[target])
            if e is not None or ext:
                kv = self.variants_ref(t24)
                out.append("  %s return native_jump_table_case(cpu, &f, 0x%04X, 0x%06X, %s);"
                           % (labels, target, site, kv))
        out.append("  default: return native_jump_table_read(cpu, &f, 0x%04X, 0x%06X);" % (t, site))
        out.append("}")
        return out


# ---------------------------------------------------------------------------
# The generator: bodies, files, tables.

def file_of(addr24):
    bank, a = addr24 >> 16, addr24 & 0xFFFF
    if bank in (0x00, 0x01):
        return "bank%02x_part%02x_v2" % (bank, (a - 0x8000) // 0x800)
    return "bank%02x_v2" % bank


def tree_files():
    names = []
    for bank in (0x00, 0x01):
        for p in range(16):
            names.append("bank%02x_part%02x_v2" % (bank, p))
    names += ["bank08_v2", "bank0d_v2", "bank0e_v2"]
    return names


HEADER_NOTE = "// Generated by tools/recomp/recomp.py from the image and generated/config; do not edit.\n"


class Generator:
    def __init__(self, image, config, namespace=None):
        self.image, self.config = image, config
        self.namespace = namespace
        self.errors = []
        self.used = set()

    def check_named(self, bodies):
        starts = {}
        for b in bodies:
            for (addr, m, x), ins in b.insts.items():
                starts.setdefault(addr, ins)
        covered = {}
        for a, ins in starts.items():
            for i in range(1, ins.length):
                covered[next_addr(a, i)] = a
        for path, a in self.config.named:
            if a in starts:
                continue
            if a in covered:
                self.errors.append("%s: named address %s lies inside the instruction at %s"
                                   % (path, hx(a), hx(covered[a])))
            else:
                self.errors.append("%s: named address %s is not the start of a traced instruction"
                                   % (path, hx(a)))

    def check_used(self):
        for e in self.config.entries.values():
            for kind, items in (("follow", e.follow), ("outside", e.outside),
                                ("unresolved", e.unresolved), ("jump_table", e.jump_tables),
                                ("cycles", e.cycles), ("untracked_plp", e.untracked_plp)):
                if not e.variants and items:
                    self.errors.append("%s: entry %s has no variant, so its '%s' is never reached"
                                       % (e.path, hx(e.addr), kind))
                    continue
                for a in items:
                    if (kind, e.addr, a) not in self.used:
                        self.errors.append("%s: entry %s: %s item %s is reached by no code"
                                           % (e.path, hx(e.addr), kind, hx(a)))
        for a, path in self.config.external.items():
            if ("external", a) not in self.used:
                self.errors.append("%s: external %s is reached by no code" % (path, hx(a)))

    def run(self):
        entries = sorted(self.config.entries.values(), key=lambda e: e.addr)
        names = {}
        for e in entries:
            for n in [e.base()] + [e.wrapper(v) for v in e.variants]:
                if n in names:
                    self.errors.append("%s: name %s is used twice" % (e.path, n))
                names[n] = e
        per_file = {n: [] for n in tree_files()}
        all_bodies = []
        for e in entries:
            groups = []
            for g in e.body_groups():
                texts = []
                for v in g:
                    b = Body(self, e, v)
                    b.trace()
                    lines = b.emit()
                    all_bodies.append(b)
                    texts.append((v, b, lines))
                first = texts[0]
                for v, b, lines in texts[1:]:
                    if lines is not None and first[2] is not None and lines != first[2]:
                        self.errors.append("%s: entry %s: shared variants %s and %s translate differently"
                                           % (e.path, hx(e.addr), first[0], v))
                groups.append((g, first[1], first[2]))
            per_file[file_of(e.addr)].append((e, groups))
        self.check_named(all_bodies)
        self.check_used()
        if self.errors:
            return None
        out = {}
        for name, items in per_file.items():
            out[name + ".cpp"] = self.code_file(name, items)
        out["dispatch_v2.cpp"] = self.dispatch_file(entries)
        out["unresolved_stubs_v2.cpp"] = self.stubs_file()
        prog = hashlib.sha256()
        for k in sorted(out):
            prog.update(k.encode() + b"\0" + out[k].encode())
        gen = hashlib.sha256()
        with open(os.path.abspath(__file__), "rb") as fh:
            gen.update(fh.read())
        for t in self.config.texts:
            gen.update(t)
        gen.update(self.image.sha256)
        out["module_v2.cpp"] = self.module_file(prog.hexdigest(), gen.hexdigest())
        out["stats.txt"] = stats_text(entries)
        return out

    def ns_open(self):
        return "namespace %s {\n\n" % self.namespace if self.namespace else ""

    def ns_close(self):
        return "\n}  // namespace %s\n" % self.namespace if self.namespace else ""

    def code_file(self, name, items):
        if not items:
            return HEADER_NOTE + "// No entry of this range is configured yet.\n"
        body_text = []
        externs, refs = set(), set()
        own = set()
        for e, groups in items:
            for v in e.variants:
                own.add(e.wrapper(v))
        for e, groups in items:
            body_text.append("// %s %s\n" % (e.base(), " ".join(e.variants) or "interpreter only"))
            for g, b, lines in groups:
                externs |= b.externs
                refs |= b.refs
                inline = [v for v in g if v in e.inline]
                if inline:
                    v = g[0]
                    body_text.append(self.inline_wrapper(e, v, lines))
                    continue
                bname = "body_%02X_%04X_%s" % (e.bank, e.addr & 0xFFFF, g[0])
                body_text.append("static uint32_t %s(CpuState *cpu) {\n" % bname)
                body_text.append("  NativeFrame f;\n  native_prologue(cpu, &f);\n")
                body_text.append("".join(l + "\n" for l in lines))
                body_text.append("}\n")
                for v in g:
                    mac = "KVL_NATIVE_WRAPPER_SCHED_YIELD" if e.sched_yield else "KVL_NATIVE_WRAPPER"
                    body_text.append("%s(%s, 0x%04X, %s)\n" % (mac, e.wrapper(v), e.addr & 0xFFFF, bname))
            if e.variants:
                refs.add(e.addr)
            if e.alias:
                kv = ("kv_%02X_%04X" % (e.bank, e.addr & 0xFFFF)) if e.variants else "nullptr"
                fnc = "native_void_alias_interrupt" if e.interrupt else "native_void_alias"
                # A scheduler-yield entry's alias makes its test through the wrapper.
                body_text.append("void %s(CpuState *cpu) { %s(cpu, \"%s\", 0x%06X, %s); }\n"
                                 % (e.base(), fnc, e.base(), e.addr, kv))
            body_text.append("\n")
        head = [HEADER_NOTE, "#include \"runtime/native_template.h\"\n",
                "#include \"runtime/native_ops.h\"\n\n"]
        head.append(self.ns_open())
        decl = set(externs) | set(own)
        for r in refs:
            e = self.config.entries[r]
            for v in e.variants:
                decl.add(e.wrapper(v))
        for n in sorted(decl):
            head.append("uint32_t %s(CpuState *cpu);\n" % n)
        for e, _ in items:
            if e.alias:
                head.append("void %s(CpuState *cpu);\n" % e.base())
        if decl:
            head.append("\n")
        for r in sorted(refs):
            e = self.config.entries[r]
            ptrs = ", ".join(e.wrapper(v) if v in e.variants else "nullptr" for v in VARIANTS)
            head.append("[[maybe_unused]] static const RecompFn kv_%02X_%04X[4] = {%s};\n"
                        % (r >> 16, r & 0xFFFF, ptrs))
        if refs:
            head.append("\n")
        return "".join(head) + "".join(body_text) + self.ns_close()

    def inline_wrapper(self, e, v, lines):
        out = ["uint32_t %s(CpuState *cpu) {\n" % e.wrapper(v),
               "  NativeFrame f;\n",
               "  {\n    uint32_t kvl_yield_;\n",
               "    if (!native_wrapper_enter(cpu, \"%s\", 0x%04X, %s, &kvl_yield_)) return kvl_yield_;\n"
               % (e.wrapper(v), e.addr & 0xFFFF, "true" if e.sched_yield else "false"),
               "  }\n  native_prologue(cpu, &f);\n"]
        out += [l + "\n" for l in lines]
        out.append("}\n")
        return "".join(out)

    def dispatch_file(self, entries):
        rows = []
        decls = []
        for e in entries:
            ptrs = []
            for v in VARIANTS:
                if v in e.variants:
                    ptrs.append(e.wrapper(v))
                    decls.append("uint32_t %s(CpuState *cpu);\n" % e.wrapper(v))
                else:
                    ptrs.append("nullptr")
            rows.append("    {0x%06Xu, 0, {%s}, 0},\n" % (e.addr, ", ".join(ptrs)))
        ext = "extern " if self.namespace else ""
        t = [HEADER_NOTE, "#include \"runtime/cpu_state.h\"\n#include \"runtime/dispatch.h\"\n\n",
             self.ns_open()]
        t += decls
        if decls:
            t.append("\n")
        t.append("%sconst DispatchEntry g_dispatch_table[];\n" % ext if self.namespace else "")
        t.append("%sconst uint32_t g_dispatch_table_count;\n" % ext if self.namespace else "")
        t.append("%sconst RamRoutineGuard g_ram_routine_guards[];\n" % ext if self.namespace else "")
        t.append("%sconst uint32_t g_ram_routine_guard_count;\n\n" % ext if self.namespace else "")
        t.append("// Sorted by entry address.\n")
        t.append("const DispatchEntry g_dispatch_table[%d] = {\n" % max(1, len(rows)))
        t += rows
        t.append("};\n")
        t.append("const uint32_t g_dispatch_table_count = %d;\n\n" % len(rows))
        t.append("// No routine is compiled from code that runs in work RAM: the sentinel only.\n")
        t.append("const RamRoutineGuard g_ram_routine_guards[1] = {{0xFFFFFFFFu, 0, 0}};\n")
        t.append("const uint32_t g_ram_routine_guard_count = 1;\n")
        t.append(self.ns_close())
        return "".join(t)

    def stubs_file(self):
        return HEADER_NOTE + "// Every call target resolves to an entry or to the interpreter: no stubs.\n"

    def module_file(self, prog_hex, gen_hex):
        dig = ", ".join("0x%02X" % b for b in self.image.sha256)
        mid = self.namespace or "main"
        t = [HEADER_NOTE,
             "#include \"runtime/dispatch.h\"\n#include \"runtime/program_module.h\"\n\n",
             "// SHA-256 of the image: %s\n\n" % self.image.sha256.hex(),
             self.ns_open()]
        if self.namespace:
            t.append("extern const DispatchEntry g_dispatch_table[];\n")
            t.append("extern const uint32_t g_dispatch_table_count;\n")
            t.append("extern const RamRoutineGuard g_ram_routine_guards[];\n")
            t.append("extern const uint32_t g_ram_routine_guard_count;\n\n")
        t.append("static SnesProgramModule g_program_module = {\n")
        t.append("    \"%s\", \"\", g_dispatch_table, 0, g_ram_routine_guards, 0, 0x%X,\n"
                 % (mid, len(self.image.data)))
        t.append("    {%s},\n" % dig)
        t.append("    \"%s\",\n    \"%s\",\n};\n\n" % (prog_hex, gen_hex))
        t.append("__attribute__((constructor)) static void snes_program_module_register_generated() {\n")
        if not self.namespace:
            t.append("  cpu_set_builtin_program(g_dispatch_table, g_dispatch_table_count, "
                     "g_ram_routine_guards,\n                          g_ram_routine_guard_count);\n")
        t.append("  g_program_module.dispatch_count = g_dispatch_table_count;\n")
        t.append("  g_program_module.guard_count = g_ram_routine_guard_count;\n")
        t.append("  snes_program_module_register(&g_program_module);\n}\n")
        t.append(self.ns_close())
        return "".join(t)


def variant_set(variants):
    return "+".join(v for v in VARIANTS if v in variants) or "none"


def stats_text(entries):
    lines = []
    for bank in TREE_BANKS:
        n = sum(1 for e in entries if e.bank == bank)
        lines.append("bank %02X: %d rows" % (bank, n))
    sets = {}
    for e in entries:
        k = variant_set(e.variants)
        sets[k] = sets.get(k, 0) + 1
    for k in sorted(sets, key=lambda s: (-sets[s], s)):
        lines.append("%s: %d" % (k, sets[k]))
    lines.append("total: %d rows" % len(entries))
    return "\n".join(lines) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, "r", encoding="utf-8") as fh:
            if fh.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as fh:
        fh.write(text)
    os.replace(tmp, path)


def progress(on, event, message, phase=None, pct=None):
    """One progress record on standard output (--json-progress): the rebuild
    host reads "event", "message", "phase" and "pct" from each line."""
    if not on:
        return
    rec = {"event": event, "message": message}
    if phase is not None:
        rec["phase"] = phase
    if pct is not None:
        rec["pct"] = pct
    # One line per record; ASCII only, so every character survives the reader.
    print(json.dumps(rec, ensure_ascii=True, separators=(",", ":")), flush=True)


def main(argv=None):
    ap = argparse.ArgumentParser(prog="recomp.py", description=__doc__.splitlines()[0])
    ap.add_argument("--rom", help="LoROM image to translate")
    ap.add_argument("--config", help="directory of range configuration files (*.toml)")
    ap.add_argument("--out", help="directory of the generated tree")
    ap.add_argument("--expect-size", type=lambda s: int(s, 0), help="required image size in bytes")
    ap.add_argument("--namespace", help="wrap the tree in a C++ namespace and register the "
                    "module under this id instead of \"main\" (test trees)")
    ap.add_argument("--stats", action="store_true", help="print rows per bank and variant sets")
    ap.add_argument("--quiet", action="store_true")
    ap.add_argument("--json-progress", action="store_true",
                    help="print progress records (one JSON object a line) on standard output")
    a = ap.parse_args(argv)
    jp = a.json_progress

    def fail(message):
        print("recomp: error: %s" % message, file=sys.stderr)
        progress(jp, "error", "recomp: error: %s" % message)
        return 1
    if a.stats and not a.rom:
        if not a.out:
            ap.error("--stats needs --out (a generated tree) or --rom and --config")
        try:
            with open(os.path.join(a.out, "stats.txt"), encoding="utf-8") as fh:
                sys.stdout.write(fh.read())
        except OSError as e:
            return fail("no generated tree in %s (%s)" % (a.out, e.strerror))
        return 0
    if not a.rom or not a.config or (not a.out and not a.stats):
        ap.error("--rom, --config and --out are required")
    if a.namespace is not None and not a.namespace.isidentifier():
        ap.error("--namespace must be a C++ identifier")
    progress(jp, "phase", "Reading the image", "read", 0.05)
    try:
        with open(a.rom, "rb") as fh:
            data = fh.read()
    except OSError as e:
        return fail("cannot read %s: %s" % (a.rom, e.strerror))
    if len(data) % 0x8000 == 0x200:
        return fail("%s has a copier header; give the bare image" % a.rom)
    if len(data) == 0 or len(data) % 0x8000 != 0 or len(data) > 0x400000:
        return fail("%s is no LoROM image (size %d)" % (a.rom, len(data)))
    if a.expect_size is not None and len(data) != a.expect_size:
        return fail("%s has %d bytes, expected %d" % (a.rom, len(data), a.expect_size))
    progress(jp, "phase", "Reading the configuration", "config", 0.1)
    try:
        config = Config(a.config)
    except ConfigError as e:
        return fail(str(e))
    progress(jp, "phase", "Translating %d entries" % len(config.entries), "translate", 0.2)
    gen = Generator(Image(data), config, a.namespace)
    out = gen.run()
    if out is None:
        for m in gen.errors:
            fail(m)
        return 1
    progress(jp, "phase", "Writing the generated tree", "write", 0.9)
    if a.out:
        os.makedirs(a.out, exist_ok=True)
        for name, text in out.items():
            write_if_changed(os.path.join(a.out, name), text)
        # stats.txt marks the run (the build's stamp); the sources keep their
        # times when unchanged, so only what changed recompiles.
        os.utime(os.path.join(a.out, "stats.txt"))
    if a.stats:
        sys.stdout.write(out["stats.txt"])
    elif not a.quiet and not jp:
        print("recomp: %d entries, image SHA-256 %s" % (len(config.entries), gen.image.sha256.hex()))
    progress(jp, "phase", "Generated; image SHA-256 %s" % gen.image.sha256.hex(), "done", 1.0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
