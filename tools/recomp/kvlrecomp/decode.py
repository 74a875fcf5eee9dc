"""Decoding: the 65816's opcode facts and one instruction at a time.

The facts (mnemonic, addressing mode, base cycles and what native mode and
16-bit M and X add to them, length per mode) come from
snes/op816_table.def, the one table the interpreter's tests and the test
emitter read too; it is parsed strictly so a broken line stops the run with
its file and line instead of a wrong translation.
"""

import os
import re

# The table beside the interpreter: tools/recomp/../../snes/op816_table.def.
OP_TABLE_PATH = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                              "..", "..", "..", "snes", "op816_table.def"))

# Every addressing mode the generator knows how to address, format and charge.
MODES = ("imp", "acc", "sig", "imm8", "immm", "immx", "dp", "dpx", "dpy", "dpi", "dpxi",
         "dpiy", "dpl", "dply", "sr", "sriy", "rel", "abs", "absx", "absy", "absi", "absxi",
         "absl", "rell", "pea", "blk", "long", "longx")
DP_MODES = {"dp", "dpx", "dpy", "dpi", "dpxi", "dpiy", "dpl", "dply"}
# Bytes that stop a trace unless their address is listed as unresolved.
UNDECODABLE = {"BRK", "COP", "WDM", "STP", "WAI", "MVP"}
RETURNS = ("RTS", "RTL", "RTI")
BRANCH_MNEMONICS = ("BPL", "BMI", "BVC", "BVS", "BCC", "BCS", "BNE", "BEQ")  # conditional


class OpTableError(Exception):
    pass


class OpTable:
    """The parsed table: opcode -> (mnemonic, mode), base cycles, what native
    mode, a clear M and a clear X add to them, mode lengths, and the text they
    came from."""
    __slots__ = ("opcodes", "cycles", "cycle_extra", "mode_len", "text")

    def __init__(self, opcodes, cycles, cycle_extra, mode_len, text):
        self.opcodes, self.cycles, self.cycle_extra = opcodes, cycles, cycle_extra
        self.mode_len, self.text = mode_len, text


_OP_LINE = re.compile(r"KVL_OP816\(0x([0-9A-Fa-f]{2}), ([A-Z]{3}), ([a-z0-9]+), ([0-9]+), ([0-2]), ([0-2]), ([0-2])\)")
_MODE_LINE = re.compile(r"KVL_MODE816\(([a-z0-9]+), ([0-9]+)\)")


def parse_op_table(text, path):
    """OpTable of the table text; OpTableError names the file and line of a fault."""
    opcodes, cycles, extra, mode_len, mode_line = {}, {}, {}, {}, {}
    for n, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("//"):
            continue
        where = "%s:%d" % (path, n)
        m = _OP_LINE.fullmatch(line)
        if m:
            op = int(m.group(1), 16)
            if op in opcodes:
                raise OpTableError("%s: opcode 0x%02X is listed twice" % (where, op))
            if m.group(3) not in MODES:
                raise OpTableError("%s: unknown addressing mode '%s'" % (where, m.group(3)))
            opcodes[op] = (m.group(2), m.group(3))
            cycles[op] = int(m.group(4))
            extra[op] = (int(m.group(5)), int(m.group(6)), int(m.group(7)))
            mode_line.setdefault(m.group(3), where)
            continue
        m = _MODE_LINE.fullmatch(line)
        if m:
            mode, length = m.group(1), int(m.group(2))
            if mode not in MODES:
                raise OpTableError("%s: unknown addressing mode '%s'" % (where, mode))
            if not 1 <= length <= 4:
                raise OpTableError("%s: mode '%s' has length %d, not 1 to 4" % (where, mode, length))
            if mode_len.get(mode, length) != length:
                raise OpTableError("%s: mode '%s' is given two lengths" % (where, mode))
            mode_len[mode] = length
            continue
        raise OpTableError("%s: neither a KVL_OP816 nor a KVL_MODE816 line: %s" % (where, line))
    missing = [op for op in range(256) if op not in opcodes]
    if missing:
        raise OpTableError("%s: %d opcodes are missing, the first 0x%02X"
                           % (path, len(missing), missing[0]))
    for mode, where in sorted(mode_line.items()):
        if mode not in mode_len:
            raise OpTableError("%s: mode '%s' has no KVL_MODE816 length" % (where, mode))
    return OpTable(opcodes, [cycles[op] for op in range(256)], [extra[op] for op in range(256)],
                   mode_len, text)


def load_op_table(path=OP_TABLE_PATH):
    try:
        with open(path, encoding="utf-8") as fh:
            text = fh.read()
    except OSError as e:
        raise OpTableError("cannot read the opcode table %s: %s" % (path, e.strerror))
    except UnicodeDecodeError as e:
        raise OpTableError("%s: %s" % (path, e))
    return parse_op_table(text, path)


class Inst:
    """One decoded instruction under the tracked flags m, x and PHP stack php."""
    __slots__ = ("addr", "op", "mn", "mode", "length", "operand", "m", "x", "php")

    def __init__(self, addr, op, mn, mode, length, operand, m, x, php):
        self.addr, self.op, self.mn, self.mode = addr, op, mn, mode
        self.length, self.operand, self.m, self.x, self.php = length, operand, m, x, php


def next_addr(a, n):
    """a + n inside a's bank: the program counter wraps at 16 bits."""
    return (a & 0xFF0000) | ((a + n) & 0xFFFF)


def inst_len(ops, mode, m, x):
    # The table gives an immediate's 8-bit length; a 16-bit register adds a byte.
    if mode == "immm":
        return ops.mode_len[mode] + (0 if m else 1)
    if mode == "immx":
        return ops.mode_len[mode] + (0 if x else 1)
    return ops.mode_len[mode]


def inst_cycles(ops, ins):
    """The instruction's cycles under its tracked flags (no run-time additions)."""
    native, wide_m, wide_x = ops.cycle_extra[ins.op]
    # Native code runs in native mode; the table's base is the emulation count.
    return ops.cycles[ins.op] + native + (0 if ins.m else wide_m) + (0 if ins.x else wide_x)


def decode(ops, image, addr, m, x, php, unresolved=False):
    """(Inst, None) or (None, message): the instruction at addr under m, x.
    An unresolved site is decoded whatever its byte: its block ends there."""
    op = image.byte(addr)
    if op is None:
        return None, "code at %s lies outside the image's ROM" % hx(addr)
    mn, mode = ops.opcodes[op]
    if mn in UNDECODABLE and not unresolved:
        return None, "undecodable byte $%02X (%s) at %s" % (op, mn, hx(addr))
    n = inst_len(ops, mode, m, x)
    raw = image.bytes(addr, n)
    if raw is None:
        return None, "instruction at %s runs past the image" % hx(addr)
    operand = 0
    for i, b in enumerate(raw[1:]):
        operand |= b << (8 * i)
    return Inst(addr, op, mn, mode, n, operand, m, x, php), None


def branch_target(ins):
    """Destination of a relative branch (rel, rell) or of PER, in ins's bank."""
    if ins.mode == "rel":
        rel = ins.operand - 256 if ins.operand & 0x80 else ins.operand
    else:
        rel = ins.operand - 65536 if ins.operand & 0x8000 else ins.operand
    return next_addr(ins.addr, ins.length + rel)


def flags_after(ins):
    """(m, x) after a REP or SEP; the tracked flags unchanged for anything else."""
    m, x = ins.m, ins.x
    if ins.mn == "REP":
        m = 0 if ins.operand & 0x20 else m
        x = 0 if ins.operand & 0x10 else x
    elif ins.mn == "SEP":
        m = 1 if ins.operand & 0x20 else m
        x = 1 if ins.operand & 0x10 else x
    return m, x


def hx(a):
    return "$%02X:%04X" % ((a >> 16) & 0xFF, a & 0xFFFF)


_OPERAND_FORMAT = {
    "dp": "$%02X", "dpx": "$%02X,X", "dpy": "$%02X,Y", "dpi": "($%02X)", "dpxi": "($%02X,X)",
    "dpiy": "($%02X),Y", "dpl": "[$%02X]", "dply": "[$%02X],Y", "sr": "$%02X,S",
    "sriy": "($%02X,S),Y", "sig": "#$%02X", "imm8": "#$%02X", "abs": "$%04X", "absx": "$%04X,X",
    "absy": "$%04X,Y", "absi": "($%04X)", "absxi": "($%04X,X)", "absl": "[$%04X]",
    "pea": "$%04X", "long": "$%06X", "longx": "$%06X,X",
}


def asm_text(ins):
    """The instruction as an assembler writes it, e.g. "LDA $12", "BNE $8003"."""
    md, o = ins.mode, ins.operand
    if md == "imp":
        return ins.mn
    if md == "acc":
        return ins.mn + " A"
    if md in ("immm", "immx"):
        return "%s #$%0*X" % (ins.mn, 2 * (ins.length - 1), o)
    if md in ("rel", "rell"):
        return "%s $%04X" % (ins.mn, branch_target(ins) & 0xFFFF)
    if md == "blk":
        return "%s $%02X,$%02X" % (ins.mn, o >> 8, o & 0xFF)  # source bank, destination bank
    return "%s %s" % (ins.mn, _OPERAND_FORMAT[md] % o)


def inst_comment(ins):
    """The comment that marks an instruction in the generated code."""
    return "// %02X:%04X %s" % (ins.addr >> 16, ins.addr & 0xFFFF, asm_text(ins))
