"""Tables and statistics: the dispatch and RAM-routine guard tables, the
program-module record, the stubs file and the stats text."""

from .emit import HEADER_NOTE, ns_close, ns_open
from .load import TREE_BANKS, VARIANTS


def file_of(addr24):
    """The tree file an entry's routine lives in: every bank in parts of $800
    bytes, so that no file grows past what one compiler run handles quickly
    (a whole bank of routines in one file took over a minute)."""
    bank, a = addr24 >> 16, addr24 & 0xFFFF
    return "bank%02x_part%02x_v2" % (bank, (a - 0x8000) // 0x800)


def tree_files():
    names = []
    for bank in TREE_BANKS:
        for p in range(16):
            names.append("bank%02x_part%02x_v2" % (bank, p))
    return names


def dispatch_file(run, entries):
    """g_dispatch_table (sorted by address, wrappers by (M << 1) | X, the
    interrupt-time flag of the rows in run.interrupt_rows) and the
    sentinel-only g_ram_routine_guards."""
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
        flags = "kDispatchInterruptTime" if e.addr in run.interrupt_rows else "0"
        rows.append("    {0x%06Xu, %s, {%s}, 0},\n" % (e.addr, flags, ", ".join(ptrs)))
    ns = run.namespace
    ext = "extern " if ns else ""
    t = [HEADER_NOTE, "#include \"runtime/cpu_state.h\"\n#include \"runtime/dispatch.h\"\n\n",
         ns_open(ns)]
    t += decls
    if decls:
        t.append("\n")
    t.append("%sconst DispatchEntry g_dispatch_table[];\n" % ext if ns else "")
    t.append("%sconst uint32_t g_dispatch_table_count;\n" % ext if ns else "")
    t.append("%sconst RamRoutineGuard g_ram_routine_guards[];\n" % ext if ns else "")
    t.append("%sconst uint32_t g_ram_routine_guard_count;\n\n" % ext if ns else "")
    t.append("// Sorted by entry address.\n")
    t.append("const DispatchEntry g_dispatch_table[%d] = {\n" % max(1, len(rows)))
    t += rows
    t.append("};\n")
    t.append("const uint32_t g_dispatch_table_count = %d;\n\n" % len(rows))
    t.append("// No routine is compiled from code that runs in work RAM: the sentinel only.\n")
    t.append("const RamRoutineGuard g_ram_routine_guards[1] = {{0xFFFFFFFFu, 0, 0}};\n")
    t.append("const uint32_t g_ram_routine_guard_count = 1;\n")
    t.append(ns_close(ns))
    return "".join(t)


def stubs_file():
    return HEADER_NOTE + "// Every call target resolves to an entry or to the interpreter: no stubs.\n"


def module_file(run, prog_hex, gen_hex):
    """g_program_module and the constructor that registers it."""
    ns = run.namespace
    dig = ", ".join("0x%02X" % b for b in run.image.sha256)
    mid = ns or "main"
    t = [HEADER_NOTE,
         "#include \"runtime/dispatch.h\"\n#include \"runtime/program_module.h\"\n\n",
         "// SHA-256 of the image: %s\n\n" % run.image.sha256.hex(),
         ns_open(ns)]
    if ns:
        t.append("extern const DispatchEntry g_dispatch_table[];\n")
        t.append("extern const uint32_t g_dispatch_table_count;\n")
        t.append("extern const RamRoutineGuard g_ram_routine_guards[];\n")
        t.append("extern const uint32_t g_ram_routine_guard_count;\n\n")
    t.append("static SnesProgramModule g_program_module = {\n")
    t.append("    \"%s\", \"\", g_dispatch_table, 0, g_ram_routine_guards, 0, 0x%X,\n"
             % (mid, len(run.image.data)))
    t.append("    {%s},\n" % dig)
    t.append("    \"%s\",\n    \"%s\",\n};\n\n" % (prog_hex, gen_hex))
    t.append("__attribute__((constructor)) static void snes_program_module_register_generated() {\n")
    if not ns:
        t.append("  cpu_set_builtin_program(g_dispatch_table, g_dispatch_table_count, "
                 "g_ram_routine_guards,\n                          g_ram_routine_guard_count);\n")
    t.append("  g_program_module.dispatch_count = g_dispatch_table_count;\n")
    t.append("  g_program_module.guard_count = g_ram_routine_guard_count;\n")
    t.append("  snes_program_module_register(&g_program_module);\n}\n")
    t.append(ns_close(ns))
    return "".join(t)


def variant_set(variants):
    return "+".join(v for v in VARIANTS if v in variants) or "none"


def _set_lines(entries, prefix):
    """One line per variant set of the entries, most rows first."""
    sets = {}
    for e in entries:
        k = variant_set(e.variants)
        sets[k] = sets.get(k, 0) + 1
    return ["%s%s: %d" % (prefix, k, sets[k]) for k in sorted(sets, key=lambda s: (-sets[s], s))]


def stats_text(entries):
    """Rows per bank, rows per variant set (most first), the same sets per
    bank that has rows, the total."""
    lines = []
    for bank in TREE_BANKS:
        n = sum(1 for e in entries if e.bank == bank)
        lines.append("bank %02X: %d rows" % (bank, n))
    lines += _set_lines(entries, "")
    for bank in TREE_BANKS:
        lines += _set_lines([e for e in entries if e.bank == bank], "bank %02X " % bank)
    lines.append("total: %d rows" % len(entries))
    return "\n".join(lines) + "\n"
