"""The pipeline: trace, cut and emit every compiled variant, check the
configuration against what the traces used, and assemble the tree's files."""

import hashlib
import os
import re

from . import decode
from .decode import UNDECODABLE, hx, next_addr
from .emit import CLASS_OF, code_file, emit_body, render_body
from .tables import dispatch_file, file_of, module_file, stats_text, stubs_file, tree_files
from .trace import Body, trace

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))
_SCRIPT = os.path.join(os.path.dirname(_PACKAGE_DIR), "recomp.py")


# A run with this many errors stops before the next entry: the first ones
# say what is wrong (another image, a broken configuration), and the rest
# would only repeat them.
ERROR_LIMIT = 200


class Run:
    """One generator run: its inputs, the errors found and the configuration
    items the traces used (("follow", entry, addr), ("external", addr) ...)."""
    __slots__ = ("image", "config", "ops", "namespace", "errors", "used", "untranslated",
                 "interrupt_rows")

    def __init__(self, image, config, ops, namespace=None):
        self.image, self.config, self.ops = image, config, ops
        self.namespace = namespace
        self.errors = []
        self.used = set()
        self.untranslated = 0  # entries left when the run stopped at ERROR_LIMIT
        self.interrupt_rows = set()  # entries of interrupt-time code (interrupt_time_rows)


def load_emittable_op_table(path=decode.OP_TABLE_PATH):
    """The opcode table, checked to hold only mnemonics the emitters know."""
    ops = decode.load_op_table(path)
    for op, (mn, mode) in sorted(ops.opcodes.items()):
        if mn not in CLASS_OF and mn not in UNDECODABLE:
            raise decode.OpTableError("%s: opcode 0x%02X: no emitter for mnemonic %s" % (path, op, mn))
    return ops


def check_named(run, bodies):
    starts = {}
    for b in bodies:
        for (addr, m, x), ins in b.insts.items():
            starts.setdefault(addr, ins)
    covered = {}
    for a, ins in starts.items():
        for i in range(1, ins.length):
            covered[next_addr(a, i)] = a
    for path, a in run.config.named:
        if a in starts:
            continue
        if a in covered:
            run.errors.append("%s: named address %s lies inside the instruction at %s"
                              % (path, hx(a), hx(covered[a])))
        else:
            run.errors.append("%s: named address %s is not the start of a traced instruction"
                              % (path, hx(a)))


def check_overlaps(run, bodies):
    """Two traced instructions may not share bytes: an instruction read with
    some widths that starts inside another read with the same widths (an
    entry or a branch target in an operand) means one reading is wrong,
    unless an entry whose code reaches the inner start lists it under
    overlap. The same bytes read with other widths (the variants of one
    routine, an immediate operand of either size) are no overlap."""
    spans = {}      # (start, m, x) -> (length, entry)
    declared = {}   # inner start -> entries whose code reaches it and declare it
    for b in bodies:
        for key, ins in b.insts.items():
            if key not in spans or ins.length > spans[key][0]:
                spans[key] = (ins.length, b.entry)
            if key[0] in b.entry.overlap:
                declared.setdefault(key[0], set()).add(b.entry)
    found = set()
    for (a, m, x) in sorted(spans):
        length, outer = spans[(a, m, x)]
        for i in range(1, length):
            inner = next_addr(a, i)
            if (inner, m, x) not in spans or (a, inner) in found:
                continue
            found.add((a, inner))
            if inner in declared:
                for e in declared[inner]:
                    run.used.add(("overlap", e.addr, inner))
                continue
            run.errors.append("%s: the instruction at %s (entry %s) overlaps the one at %s (entry %s);"
                              " list %s under overlap of the entry if the code means it"
                              % (outer.path, hx(a), hx(outer.addr), hx(inner),
                                 hx(spans[(inner, m, x)][1].addr), hx(inner)))


def check_used(run):
    for a, t in run.config.shared_tails.items():
        if ("shared_tail", a) not in run.used:
            run.errors.append("%s: shared tail %s is reached by no body" % (t.path, hx(a)))
    for e in list(run.config.entries.values()) + list(run.config.shared_tails.values()):
        for kind, items in (("follow", e.follow), ("outside", e.outside),
                            ("unresolved", e.unresolved), ("jump_table", e.jump_tables),
                            ("cycles", e.cycles), ("untracked_plp", e.untracked_plp),
                            ("reread", e.reread), ("starts", e.starts),
                            ("overlap", e.overlap), ("through", e.through)):
            if not e.variants and items:
                run.errors.append("%s: entry %s has no variant, so its '%s' is never reached"
                                  % (e.path, hx(e.addr), kind))
                continue
            for a in items:
                if (kind, e.addr, a) not in run.used:
                    run.errors.append("%s: entry %s: %s item %s is reached by no code"
                                      % (e.path, hx(e.addr), kind, hx(a)))
        if e.groups is not None and not e.variants:
            run.errors.append("%s: entry %s has no variant, so its 'groups' are never cut"
                              % (e.path, hx(e.addr)))
    for a, (_, _, path) in run.config.exit_flags.items():
        if ("exit_flags", a) not in run.used:
            run.errors.append("%s: exit flags of %s: no call reaches them" % (path, hx(a)))
    for a, path in run.config.external.items():
        if ("external", a) not in run.used:
            run.errors.append("%s: external %s is reached by no code" % (path, hx(a)))


def check_groups(run, e, body):
    """An entry that lists its groups has its blocks start there and nowhere
    else, under any tracked flags."""
    if e.groups is None:
        return
    starts = {k[0] for k in body.block_starts if k in body.insts}
    for a in sorted(e.groups - starts):
        run.errors.append("%s: entry %s: group %s is no block start of its %s body"
                          % (e.path, hx(e.addr), hx(a), body.variant))
    for a in sorted(starts - e.groups):
        run.errors.append("%s: entry %s: its %s body starts a block at %s, which is no listed group"
                          % (e.path, hx(e.addr), body.variant, hx(a)))
    # Path by path: a listed group starts a block wherever the body reaches
    # it with the widths it is listed for (all widths for a plain address),
    # so a deadline can fire there, and nowhere else.
    for a, m, x in sorted(k for k in body.insts if k[0] in e.groups):
        want = e.group_flags.get(a)
        stated = want is None or (want[0] == m and want[1] in (None, x))
        if stated and (a, m, x) not in body.block_starts:
            run.errors.append("%s: entry %s: group %s is no block start of its %s body where it is reached "
                              "with M=%d X=%d" % (e.path, hx(e.addr), hx(a), body.variant, m, x))
        elif not stated and (a, m, x) in body.block_starts:
            run.errors.append("%s: entry %s: its %s body starts a block at %s with M=%d X=%d, which is no "
                              "listed group" % (e.path, hx(e.addr), body.variant, hx(a), m, x))


def interrupt_time_rows(run, bodies):
    """The entries whose every path ends in the interrupt return: each
    compiled body leaves only by RTI, by a native tail transfer to another
    such entry or a shared tail of the same kind, or by a jump table's
    run-time read (an index past the cases; inside an interrupt the
    interpreter runs on to the RTI). A call inside returns as anywhere. The
    runtime may enter these rows where the interpreter would run
    interrupt-time code: at an interrupt vector and at a jump inside an
    interrupt run. Returns, balanced and unresolved transfers and tail
    transfers into code without a native variant keep a row out. The
    largest such set: tail transfers in a cycle do not keep each other out."""
    exits = {}
    for b in bodies:
        key = ("shared", b.entry.addr) if b.entry.addr in run.config.shared_tails and \
            b.entry is run.config.shared_tails[b.entry.addr] else ("tail", b.entry.addr)
        if not b.ok:
            exits[key] = {("other",)}
            continue
        exits.setdefault(key, set()).update(b.exits)
    kept = {k for k, ex in exits.items() if ("other",) not in ex and ("interp",) not in ex}
    changed = True
    while changed:
        changed = False
        for k in sorted(kept):
            if any(x[0] in ("tail", "shared") and x not in kept for x in exits[k]):
                kept.discard(k)
                changed = True
    return {k[1] for k in kept if k[0] == "tail" and run.config.entries[k[1]].variants}


def generator_digest(run):
    """Identifies the run: the generator's sources, the opcode table, the
    configuration files and the image."""
    gen = hashlib.sha256()
    sources = [_SCRIPT] + sorted(os.path.join(_PACKAGE_DIR, n) for n in os.listdir(_PACKAGE_DIR)
                                 if n.endswith(".py"))
    for path in sources:
        with open(path, "rb") as fh:
            gen.update(fh.read())
    gen.update(run.ops.text.encode())
    for t in run.config.texts:
        gen.update(t)
    gen.update(run.image.sha256)
    return gen.hexdigest()


_LABEL = re.compile(r"\bL_\w+")


def comparable_text(lines):
    """A body's plain text with its labels numbered in order of first
    appearance: labels carry the flags each block was traced with, so two
    variants whose code is the same (bytes that no index or accumulator
    width changes) compare equal although their labels differ."""
    names = {}
    return [_LABEL.sub(lambda m: names.setdefault(m.group(0), "L%d" % len(names)), l) for l in lines]


def translate_entry(run, e, all_bodies):
    """[(group, first body, lines)] of an entry; shared variants must agree."""
    groups = []
    for g in e.body_groups():
        texts = []
        for v in g:
            b = Body(run, e, v)
            trace(b)
            check_groups(run, e, b)
            items = emit_body(b)
            all_bodies.append(b)
            texts.append((v, b, items))
        first_v, first_b, first_items = texts[0]
        if first_items is not None:
            plain = comparable_text(render_body(first_items, annotate=False))
            for v, b, items in texts[1:]:
                if items is not None and comparable_text(render_body(items, annotate=False)) != plain:
                    run.errors.append("%s: entry %s: shared variants %s and %s translate differently"
                                      % (e.path, hx(e.addr), first_v, v))
        lines = None if first_items is None else render_body(first_items)
        groups.append((g, first_b, lines))
    return groups


def generate(run):
    """The tree's files by name, or None with run.errors filled."""
    entries = sorted(run.config.entries.values(), key=lambda e: e.addr)
    names = {}
    for e in entries:
        for n in [e.base()] + [e.wrapper(v) for v in e.variants]:
            if n in names:
                run.errors.append("%s: name %s is used twice" % (e.path, n))
            names[n] = e
    per_file = {n: [] for n in tree_files()}
    all_bodies = []
    for i, e in enumerate(entries):
        if len(run.errors) >= ERROR_LIMIT:
            run.untranslated = len(entries) - i
            return None
        per_file[file_of(e.addr)].append((e, translate_entry(run, e, all_bodies)))
    tails_of = {n: [] for n in tree_files()}
    for a in sorted(run.config.shared_tails):
        t = run.config.shared_tails[a]
        b = Body(run, t, t.variant)
        trace(b)
        items = emit_body(b)
        all_bodies.append(b)
        if items is not None:
            tails_of[file_of(a)].append((t, b, render_body(items)))
    check_named(run, all_bodies)
    check_overlaps(run, all_bodies)
    check_used(run)
    if run.errors:
        return None
    run.interrupt_rows = interrupt_time_rows(run, all_bodies)
    out = {}
    for name, items in per_file.items():
        out[name + ".cpp"] = code_file(run, items, tails_of[name])
    out["dispatch_v2.cpp"] = dispatch_file(run, entries)
    out["unresolved_stubs_v2.cpp"] = stubs_file()
    prog = hashlib.sha256()
    for k in sorted(out):
        prog.update(k.encode() + b"\0" + out[k].encode())
    out["module_v2.cpp"] = module_file(run, prog.hexdigest(), generator_digest(run))
    out["stats.txt"] = stats_text(entries)
    return out
