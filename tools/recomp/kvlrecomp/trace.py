"""M/X tracing: every instruction one compiled variant reaches from its entry.

The trace follows the M and X flags from the variant's name through REP, SEP
and PHP/PLP pairs, so every instruction is decoded with the widths it runs
with; a state is (address, m, x) and one address reached with two flag states
is traced twice. It also marks where blocks start (the entry, branch and jump
targets inside the body, the instruction after a conditional branch, the
return point after a JSR or JSL) and records each configuration item it uses.
"""

from .decode import BRANCH_MNEMONICS, RETURNS, branch_target, decode, flags_after, hx, next_addr


class Body:
    """The traced code of one variant of an entry."""
    __slots__ = ("run", "entry", "variant", "m", "x", "insts", "block_starts", "externs",
                 "refs", "tails", "exits", "ok")

    def __init__(self, run, entry, variant):
        self.run, self.entry, self.variant = run, entry, variant
        self.m = 1 if variant[1] == "1" else 0
        self.x = 1 if variant[3] == "1" else 0
        self.insts = {}          # (addr, m, x) -> Inst
        self.block_starts = set()
        self.externs = set()     # wrapper names referenced
        self.refs = set()        # entry addresses whose variant tables are referenced
        self.tails = set()       # shared tails called
        # How the body's paths leave it: ("rti",), ("tail", entry) for a
        # native tail transfer, ("shared", tail) into a shared tail,
        # ("table",) for a jump table's run-time read, ("interp",) for a
        # tail transfer the interpreter runs, ("other",) for a return, a
        # balanced or unresolved transfer.
        self.exits = set()
        self.ok = True


def body_error(body, msg):
    body.run.errors.append("%s (%s, %s): %s" % (body.entry.path, body.entry.wrapper(body.variant),
                                                hx(body.entry.addr), msg))
    body.ok = False


def shared_tail(body, target, m, x):
    """The shared tail a transfer to target under (m, x) calls, or None."""
    t = body.run.config.shared_tails.get(target)
    if t is None or t is body.entry or (m, x) != (t.m, t.x) or target in body.entry.outside:
        return None
    return t


def classify(body, target, m=None, x=None):
    """Where a transfer to target goes: "body" (traced here), "tail" (an
    entry's variant or the interpreter), "outside" (balanced dispatch),
    "shared" (a shared tail for the widths m, x)."""
    e, config, used = body.entry, body.run.config, body.run.used
    if target in e.outside:
        used.add(("outside", e.addr, target))
        return "outside"
    if target == e.addr:
        return "body"
    if shared_tail(body, target, m, x) is not None:
        used.add(("shared_tail", target))
        return "shared"
    if target in config.entries or target in config.external:
        # An external reached counts as used, also where the body follows it.
        if target in config.external:
            used.add(("external", target))
        if target in e.follow:
            used.add(("follow", e.addr, target))
            return "body"
        return "tail"
    return "body"


def branch_through_jump(body, target, m, x):
    """The entry a conditional branch to target reaches when target is a
    `through` item of the entry holding a JMP abs or BRA into an entry whose
    variant matches m, x (the branch then goes straight to that tail call),
    else None."""
    run = body.run
    if target not in body.entry.through:
        return None
    op, lo, hi = run.image.byte(target), run.image.byte(target + 1), run.image.byte(target + 2)
    if classify(body, target, m, x) != "body" or op not in (0x4C, 0x80) or lo is None or hi is None:
        body_error(body, "through item %s is no JMP abs or BRA in the body" % hx(target))
        return None
    if op == 0x4C:
        dest = (target & 0xFF0000) | hi << 8 | lo
    else:
        dest = (target & 0xFF0000) | ((target + 2 + (lo - 256 if lo & 0x80 else lo)) & 0xFFFF)
    e = run.config.entries.get(dest)
    if e is None or "M%dX%d" % (m, x) not in e.variants or classify(body, dest, m, x) != "tail":
        body_error(body, "through item %s jumps to %s, no entry of these widths" % (hx(target), hx(dest)))
        return None
    run.used.add(("through", body.entry.addr, target))
    return dest


def trace(body):
    """Decode every reachable state into body.insts; faults go to the run's errors."""
    work = [(body.entry.addr, body.m, body.x, ())]
    body.block_starts.add((body.entry.addr, body.m, body.x))
    seen = {}
    while work:
        addr, m, x, php = work.pop()
        key = (addr, m, x)
        if key in seen:
            if seen[key] != php:
                body_error(body, "%s is reached with two different PHP/PLP states" % hx(addr))
            continue
        seen[key] = php
        unresolved = addr in body.entry.unresolved
        if unresolved and body.run.image.byte(addr) is not None:
            body.run.used.add(("unresolved", body.entry.addr, addr))
        ins, msg = decode(body.run.ops, body.run.image, addr, m, x, php, unresolved)
        if ins is None:
            body_error(body, msg)
            continue
        body.insts[key] = ins
        work.extend(successors(body, ins))
    # Group starts the routine tables name where two paths join: a block
    # starts there under every flag state the trace reached it with.
    for key in body.insts:
        only = body.entry.starts.get(key[0], False)
        if only is None or (only and body.variant in only):
            body.block_starts.add(key)
            body.run.used.add(("starts", body.entry.addr, key[0]))


def successors(body, ins):
    """Next (addr, m, x, php) states of ins; marks block starts."""
    e, config, used = body.entry, body.run.config, body.run.used
    mn, a = ins.mn, ins.addr
    php = ins.php
    nxt = next_addr(a, ins.length)
    if a in e.unresolved or mn in RETURNS:
        return []
    m, x = flags_after(ins)
    if mn == "PHP":
        php = php + ((m, x),)
    elif mn == "PLP":
        if not php:
            # Flags pushed by the entry's caller: allowed only where a
            # return follows, whose decoding does not depend on them.
            following = body.run.image.byte(next_addr(a, 1)) or 0
            if a in e.untracked_plp and body.run.ops.opcodes[following][0] in RETURNS:
                used.add(("untracked_plp", e.addr, a))
            else:
                body_error(body, "PLP at %s pulls flags that cannot be tracked" % hx(a))
                return []
        else:
            m, x = php[-1]
            php = php[:-1]
    out = []

    def go(target):
        kind = classify(body, target, m, x)
        if kind == "shared" and php:
            body_error(body, "%s reaches the shared tail %s with a pending PHP" % (hx(a), hx(target)))
        if kind == "body":
            body.block_starts.add((target, m, x))
            out.append((target, m, x, php))

    if mn in BRANCH_MNEMONICS:
        if branch_through_jump(body, branch_target(ins), m, x) is None:
            go(branch_target(ins))
        if shared_tail(body, nxt, m, x) is None:
            body.block_starts.add((nxt, m, x))
        fallthrough(body, nxt, m, x, php, out)
        return out
    if mn in ("BRA", "BRL"):
        go(branch_target(ins))
        return out
    if mn == "JMP" and ins.mode == "abs":
        go((a & 0xFF0000) | ins.operand)
        return out
    if mn == "JML" and ins.mode == "long":
        go(ins.operand)
        return out
    if mn in ("JMP", "JML") or (mn == "JSR" and ins.mode == "absxi"):
        if mn == "JMP" and ins.mode == "absxi" and a in e.jump_tables:
            used.add(("jump_table", e.addr, a))
            return out
        body_error(body, "%s at %s has no known target: list it as a jump table or unresolved"
                   % (mn, hx(a)))
        return out
    if mn in ("JSR", "JSL"):
        target = ins.operand if mn == "JSL" else (a & 0xFF0000) | ins.operand
        if target not in config.entries and target not in config.external:
            body_error(body, "%s at %s calls %s, which is neither an entry nor external"
                       % (mn, hx(a), hx(target)))
        elif target in config.external:
            used.add(("external", target))
        # A callee listed in exit_flags returns with its own widths.
        if target in config.exit_flags:
            used.add(("exit_flags", target))
        m, x = config.flags_after_call(target, m, x)
        body.block_starts.add((nxt, m, x))
        out.append((nxt, m, x, php))
        # A callee that may come back with other widths: the code after
        # the call is also read with the widths the entry names for it.
        other = reread_flags(body, ins)
        if other is not None:
            used.add(("reread", e.addr, target))
            body.block_starts.add((nxt,) + other)
            out.append((nxt,) + other + (php,))
        return out
    fallthrough(body, nxt, m, x, php, out)
    return out


def reread_flags(body, ins):
    """(m, x) of the second reading after the call ins, or None: the entry
    lists the callee under reread and the call runs with other widths."""
    if ins.mn not in ("JSR", "JSL") or ins.mode not in ("abs", "long"):
        return None
    target = ins.operand if ins.mn == "JSL" else (ins.addr & 0xFF0000) | ins.operand
    flags = body.entry.reread.get(target)
    if flags is None or flags == body.run.config.flags_after_call(target, *flags_after(ins)):
        return None
    return flags


def fallthrough(body, nxt, m, x, php, out):
    # Running on into another entry's code keeps it in this body.
    if nxt in body.entry.outside:
        body.run.used.add(("outside", body.entry.addr, nxt))
        return
    if shared_tail(body, nxt, m, x) is not None:
        body.run.used.add(("shared_tail", nxt))
        if php:
            body_error(body, "the code before %s runs on into the shared tail with a pending PHP"
                       % hx(nxt))
        return
    out.append((nxt, m, x, php))
