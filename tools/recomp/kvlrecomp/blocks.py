"""Block cutting: a traced body as straight-line blocks in emission order.

A block runs from one of the trace's block starts up to a transfer (branch,
jump, call, return, unresolved site), up to the next block start, or up to
code the body does not hold. Each block is charged once, at its start, the
sum of its instructions' cycles under the tracked flags unless the entry
names a cycle exception for it.
"""

from .decode import BRANCH_MNEMONICS, RETURNS, flags_after, inst_cycles, next_addr

# Mnemonics that always end a block (with the conditional branches).
_BLOCK_ENDS = RETURNS + ("BRA", "BRL", "JMP", "JML", "JSR", "JSL")


class Block:
    __slots__ = ("addr", "m", "x", "insts", "cycles")

    def __init__(self, key, insts, cycles):
        self.addr, self.m, self.x = key
        self.insts, self.cycles = insts, cycles


def label(addr, m, x):
    return "L_%02X_%04X_m%dx%d" % (addr >> 16, addr & 0xFFFF, m, x)


def ends_block(body, ins):
    if ins.addr in body.entry.unresolved:
        return True
    return ins.mn in _BLOCK_ENDS or ins.mn in BRANCH_MNEMONICS


def fall_state(body, ins):
    """(address, m, x) of what runs after ins falls through (or returns from
    its call), or None when the flags come from the caller."""
    nxt = next_addr(ins.addr, ins.length)
    m, x = flags_after(ins)
    if ins.mn == "PLP":
        if not ins.php:
            if ins.addr not in body.entry.untracked_plp:
                return None
        else:
            m, x = ins.php[-1]
    elif ins.mn in ("JSR", "JSL") and ins.mode in ("abs", "long"):
        target = ins.operand if ins.mn == "JSL" else (ins.addr & 0xFF0000) | ins.operand
        m, x = body.run.config.flags_after_call(target, m, x)
    return nxt, m, x


def next_key(body, ins):
    """The traced state that runs after ins falls through; None when the body
    does not hold it (an outside address, a shared tail, flags pulled from
    the caller)."""
    k = fall_state(body, ins)
    if k is None or k[0] in body.entry.outside:
        return None
    return k if k in body.insts else None


def cut_blocks(body):
    """The body's blocks: the entry's first, then by address and flags."""
    order = sorted(body.block_starts)
    entry_key = (body.entry.addr, body.m, body.x)
    order.remove(entry_key)
    order.insert(0, entry_key)
    blocks = [cut_block(body, key) for key in order if key in body.insts]
    for blk in body.entry.cycles:
        if any(k[0] == blk for k in body.block_starts):
            body.run.used.add(("cycles", body.entry.addr, blk))
    return blocks


def cut_block(body, key):
    insts, cur = [], key
    while True:
        ins = body.insts.get(cur)
        if ins is None:
            break
        insts.append(ins)
        if ends_block(body, ins):
            break
        cur = next_key(body, ins)
        if cur is None or cur in body.block_starts:
            break
    n = sum(inst_cycles(body.run.ops, i) for i in insts)
    return Block(key, insts, body.entry.cycles.get(key[0], n))
