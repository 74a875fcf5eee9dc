#!/usr/bin/env python3
"""Checks that a range's tests pin the bytes of its reconstruction.

The differential runs compare two engines over the same image, so a wrong
byte in the image passes them. This check flips one bit of the immediate
operand of COUNT traced instructions of one range, chosen at random from
SEED, one flip at a time in the build's assembled guest image; rebuilds
the generated tree and the game-code tests from that image, runs the
range's tests and sorts each flip into one of five kinds. The bits flipped
of each instruction:

  REP, SEP    every flag bit but M and X (which change how the code after
              it decodes): C, Z, I, D, V and N (bits 0 to 3, 6 and 7);
  the rest    every bit of the operand's width: bits 0 to 7 of an 8-bit
              operand, 0 to 15 of a 16-bit one.

Every bit of the list is flipped, each a flip of its own, unless
--random-bit picks one of them per instruction from SEED, or --bit names
those to flip (re-checks). The kinds:

  caught      a test of the range failed (or its program died);
  equivalent  every test passed and the end state of every case line of
              the range (result, registers, flags, work RAM, save RAM,
              VRAM, CGRAM, OAM and the ordered register write log, both
              runs) is the unflipped image's: the flip changes nothing
              these cases can show; or it is the unflipped image's but for
              A, X, Y, the N, V, Z and C flags and the free stack (the
              128 bytes up to the final S): what the routine leaves for
              its caller to replace (the note says so, and the reason must
              show that every caller replaces them before any use);
  missed      every test passed although some case line ended otherwise:
              a changed result that no test checks;
  unstated    missed, but what changed is a value no description states
              (code the reconstruction wrote where its description gives
              only the kind of work, such as "loops of stores into the
              table"): only the game's own ROM could tell the bytes, so no
              test may pin them. Such a flip has its reason in the reasons
              file, written for the verdict "unstated"; without one (or
              with a reason written for "equivalent") it is missed;
  other       the build failed or the tests ran past the time limit;
              never counted as caught (a routine that no longer returns
              fails its test at the harness's cycle bound: caught). But a
              flipped image that the generator refuses (a traced jump
              without its target, an undecodable byte on a traced path, a
              listed group or outside item the code no longer reaches) is
              caught: the generator checks the image against the range's
              configuration in every build, so the project's build stops
              on it; a compile or link failure stays other.

The build directory is never altered: each flip runs in a private
workspace, where the generator writes the flipped image's tree, only the
generated files whose text changed are compiled (with the build's own
commands), and the test program is linked from the build's objects with
those in their place. The test program reads the flipped image through
KVL_GAMECODE_IMAGE. --jobs workspaces run flips side by side. The check
works on copies of the configuration (KVL_GAMECODE_CONFIG) and of the
objects the link reads, and takes its baseline from the unflipped image
built the same way, so the source and the build may change while it runs.

  immediate_mutation_check.py BUILD_DIR RANGE ... [--count N] [--seed S]
                              [--every] [--suite NAME ...] [--without NAME ...]
                              [--at ADDR ...] [--bit N ...] [--random-bit]
                              [--list] [--timeout SEC]
                              [--jobs N] [--table PATH] [--compare]
  immediate_mutation_check.py BUILD_DIR --table PATH --coverage

RANGE names a configuration (bank00_A06D_A7FC); several run one after the
other, and "all" names every configuration. --every flips every candidate
of each range (no sample). --random-bit flips one bit of each chosen
instruction, picked from its list by SEED (a check that the table's tests
do not lean on the bits the table flips); --bit N (repeatable) flips only
bit N of each chosen instruction that has it in its list.

--table PATH is the outcome table kept in the repository
(tools/recomp/immediate_flips.tsv): one tab-separated line per flip,
range, address, instruction, flip (the whole operand before and after,
"$000C -> $010C"), verdict, note (the tests that failed, or the case
lines whose end state changed) and, for an equivalent or unstated flip,
the reason no input the routine's description allows shows it, or why
the description leaves the value open. The reasons are written by hand
in the file beside it, immediate_flip_reasons.tsv (range, address, flip,
the verdict the reason was written for, "equivalent" or "unstated", and
the reason, a line), which every write of the table reads afresh, so
reasons can be added while a run goes on. A reason settles only a flip of
its own verdict: an equivalent flip takes an "equivalent" reason, a
missed one becomes unstated only by an "unstated" reason. A run writes
the line of every flip it finishes into the table as it goes (the others
stay; several runs may write one table at once: each takes a lock beside
it, PATH.lock, and merges its lines into the table as it stands). The run
fails, naming them at the end, for a missed flip, an equivalent one
without its reason, a reason of a flip the table holds under another
verdict (a caught flip's, or one written for the other verdict: a
survivor that is caught now had a reason that was not true), and a flip
whose verdict the run changed other than to caught (a caught flip that
survives lost its test; an equivalent one that shows now, or an unstated
one that no longer does, had the wrong reason). --compare reads the table
instead of writing it. --coverage runs nothing: it writes the table again
with the reasons as they stand and prints, per range, how many of its
flips the table holds and their verdicts, and the ranges it does not
cover in full, then the table's verdicts per kind of flip, then the
table's faults (as a run names them; exit status 1 when there is one).

--timeout is the time a flip's tests may take (default eight times the
unflipped image's run, at least 150 s); a flip past it is "other".

A range's tests are the range's
differential cases and the suites named Range<start> (Range<SSSS> in bank
00, Range<BBSSSS> elsewhere) and those --suite adds. --without names
suites (or test name prefixes) whose failures the run also leaves out of a
second count, to show what those tests add. --at flips exactly the traced
immediates at the ADDRs given (24-bit hex, such as 01A161 or $01:A161),
in place of a random choice, to re-check earlier survivors quickly; an
address that is no candidate of the range is an error. --missing leaves
out the flips the table already holds a line for, so that a range's
table can be completed without running its earlier flips again. --list prints the
chosen flips and runs nothing. The run prints one line per flip (in
address order), naming for a missed flip the case lines whose end state
changed, and the counts last ("RANGE: caught C, equivalent E, missed M,
unstated U, other O of N"), then, when some flips were other, a line that splits
them into build failures and runs past the time limit. It exits 0 when no
flip was missed or other, 1 otherwise.

Candidates are the instructions the range's entries trace, inside the
range's addresses, whose operand is immediate (LDA/LDX/LDY, CMP/CPX/CPY,
ADC/SBC, AND/ORA/EOR, BIT and REP/SEP), each address once however many
flag states reach it. The build is brought up to date (ninja, target
gamecode_tests) once before the first flip.

Sections, in file order:
  candidates: a range's traced immediates, --at addresses, the sample
  flips: the bits flipped per instruction, their kinds, the expansion
  the outcome table: immediate_flips.tsv, its reasons, faults, coverage
  sorting a flip: end states, verdicts, time-limit and build notes
  private builds: cache values, the relink recipe, workspaces
  running tests: the filter, one run of a flip's tests
  the command line: main
  runs side by side: the shared table, verdicts, one flip's check
"""


import argparse
import concurrent.futures
import fcntl
import os
import pathlib
import queue
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kvlrecomp.decode import asm_text, hx  # noqa: E402
from kvlrecomp.generate import Run, load_emittable_op_table  # noqa: E402
from kvlrecomp.load import Config, Image  # noqa: E402
from kvlrecomp.trace import Body, trace  # noqa: E402

# ---- candidates ----

IMMEDIATE_MODES = ("immm", "immx", "imm8")
_RANGE = re.compile(r"bank([0-9A-Fa-f]{2})_([0-9A-Fa-f]{4})_([0-9A-Fa-f]{4})")


def source_dir(build):
    cache = (build / "CMakeCache.txt").read_text()
    return pathlib.Path(re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache, re.M).group(1))


def candidates(image_bytes, config_dir, rng):
    """[(addr24, text)] of the range's traced immediates, by address."""
    m = _RANGE.fullmatch(rng)
    bank = int(m.group(1), 16)
    first, last = bank << 16 | int(m.group(2), 16), bank << 16 | int(m.group(3), 16)
    config = Config(str(config_dir))
    run = Run(Image(image_bytes), config, load_emittable_op_table())
    found = {}
    for e in sorted(config.entries.values(), key=lambda e: e.addr):
        if pathlib.Path(e.path).stem != rng:
            continue
        for v in e.variants:
            b = Body(run, e, v)
            trace(b)
            for (addr, _m, _x), ins in b.insts.items():
                if ins.mode in IMMEDIATE_MODES and first <= addr <= last:
                    found.setdefault(addr, asm_text(ins))
    if run.errors:
        raise SystemExit("the range does not trace: %s" % run.errors[0])
    return sorted(found.items())


def parse_address(text):
    """The 24-bit address of an --at argument: 01A161, $01A161 or $01:A161."""
    digits = text.strip().lstrip("$").replace(":", "")
    if not re.fullmatch(r"[0-9A-Fa-f]{6}", digits):
        raise ValueError("%r is no 24-bit hex address such as 01A161" % text)
    return int(digits, 16)


def choose(pool, count, seed, at=None):
    """The candidates to flip: those at the addresses AT, or COUNT chosen from
    SEED (every one where the range has no more than COUNT). Raises ValueError for an address that is no candidate, naming it."""
    if at:
        texts = dict(pool)
        missing = [a for a in at if a not in texts]
        if missing:
            raise ValueError("no traced immediate of the range at " + ", ".join(hx(a) for a in missing))
        return [(a, texts[a]) for a in sorted(set(at))]
    # A range with fewer candidates than COUNT flips all of them, so one
    # --count serves a sweep over every range.
    if len(pool) <= count:
        return sorted(pool)
    return sorted(random.Random(seed).sample(pool, count))


# ---- flips ----

# The bits flipped of each instruction: REP and SEP every flag but M and X
# (bits 5 and 4, which change the decoding of what follows), the others
# every bit of the operand's width (a middle bit moves a mask, a base or a
# bound as much as an end bit does).
REP_SEP_BITS = (0, 1, 2, 3, 6, 7)
BYTE_BITS, WORD_BITS = tuple(range(8)), tuple(range(16))
FLIP_KINDS = ("REP/SEP flag bits", "bit 0", "top bits", "bit 8", "middle bits")
_OPERAND = re.compile(r"^([A-Z]{3}) #\$([0-9A-F]{2}|[0-9A-F]{4})$")


def operand_of(text):
    """(mnemonic, value, bytes) of an immediate instruction's text ("LDA #$0C")."""
    m = _OPERAND.match(text)
    if not m:
        raise ValueError("%r is no immediate instruction" % text)
    return m.group(1), int(m.group(2), 16), len(m.group(2)) // 2


def flip_bits(text):
    """The bits of the operand the check flips, for the instruction's text."""
    mn, _, size = operand_of(text)
    if mn in ("REP", "SEP"):
        return REP_SEP_BITS
    return WORD_BITS if size == 2 else BYTE_BITS


def flip_text(text, bit):
    """The flip's name in the table: the operand before and after."""
    _, value, size = operand_of(text)
    return "$%0*X -> $%0*X" % (2 * size, value, 2 * size, value ^ 1 << bit)


def flip_bit(flip):
    """The bit a flip's name (flip_text) changes."""
    before, after = (int(v.strip().lstrip("$"), 16) for v in flip.split("->"))
    return (before ^ after).bit_length() - 1


def flip_kind(text, flip):
    """Which of FLIP_KINDS a flip of the table is."""
    if operand_of(text)[0] in ("REP", "SEP"):
        return FLIP_KINDS[0]
    bit = flip_bit(flip)
    if bit in (0, 8):
        return FLIP_KINDS[1] if bit == 0 else FLIP_KINDS[3]
    return FLIP_KINDS[2] if bit in (7, 15) else FLIP_KINDS[4]


def expand(chosen, rng, seed, random_bit=False, only=()):
    """[(addr, text, bit)]: the flips of the chosen instructions, every bit of
    each one's list (those in ONLY when given), or one of them picked by
    SEED for each with RANDOM_BIT (the same pick for a range, whatever else
    the run holds)."""
    pick = random.Random("%s %d" % (rng, seed))
    out = []
    for addr, text in chosen:
        bits = [b for b in flip_bits(text) if not only or b in only]
        if random_bit and bits:
            bits = [pick.choice(bits)]
        out.extend((addr, text, b) for b in bits)
    return out


def not_in_table(flips, rng, rows):
    """The FLIPS of range RNG that the table ROWS hold no line for."""
    return [f for f in flips if (rng, hx(f[0]), flip_text(f[1], f[2])) not in rows]


# ---- the outcome table ----

TABLE_HEAD = ("# Immediate flips of the reconstruction, written by "
              "tools/recomp/immediate_mutation_check.py --table (the reasons by hand).\n"
              "# range\taddress\tinstruction\tflip\tverdict\tnote\treason\n")
SURVIVORS = ("equivalent", "missed", "unstated")


def read_table(path):
    """{(range, address text, flip): [range, address, instruction, flip,
    verdict, note, reason]} of a table file (none when there is no file)."""
    rows = {}
    try:
        text = pathlib.Path(path).read_text()
    except FileNotFoundError:
        return rows
    for n, line in enumerate(text.splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        f = line.split("\t")
        if len(f) != 7 or f[4] not in KINDS or not _OPERAND.match(f[2]):
            raise SystemExit("%s:%d: not a line of the flip table" % (path, n))
        rows[(f[0], f[1], f[3])] = f
    return rows


def reasons_path(table):
    return pathlib.Path(table).with_name("immediate_flip_reasons.tsv")


REASON_VERDICTS = ("equivalent", "unstated")


def read_reasons(path):
    """{(range, address text, flip text): (verdict, reason)} of the
    hand-written file; the verdict is the one the reason was written for."""
    reasons = {}
    try:
        text = pathlib.Path(path).read_text()
    except FileNotFoundError:
        return reasons
    for n, line in enumerate(text.splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        f = line.split("\t")
        if len(f) != 5 or f[3] not in REASON_VERDICTS or not f[4].strip():
            raise SystemExit("%s:%d: not range, address, flip, verdict (equivalent or unstated) and reason"
                             % (path, n))
        key = (f[0], f[1], f[2])
        if key in reasons:
            raise SystemExit("%s:%d: a second reason for %s %s %s" % ((path, n) + key))
        reasons[key] = (f[3], f[4].strip())
    return reasons


def table_line(rng, addr, text, flip, kind, note):
    """The table's line of a finished flip (its reason filled in when written)."""
    return [rng, hx(addr), text, flip, kind, note.replace("\t", " "), ""]


def settled(kind, verdict):
    """A flip's verdict once the verdict its reason was written for is known
    ("" without one): a missed flip is unstated only by an "unstated"
    reason, an unstated one without it is missed again."""
    if kind in (MISSED, UNSTATED):
        return UNSTATED if verdict == UNSTATED else MISSED
    return kind


def with_reasons(rows, reasons):
    """The rows with each survivor's reason from REASONS where the reason was
    written for its verdict (none for the rest); a missed flip with an
    "unstated" reason is unstated, an unstated one without it missed again."""
    out = {}
    for key, r in rows.items():
        verdict, reason = reasons.get(key, ("", ""))
        kind = settled(r[4], verdict)
        out[key] = r[:4] + [kind, r[5], reason if verdict == kind else ""]
    return out


def table_faults(rows, reasons):
    """Lines naming what fails a table (ROWS as with_reasons leaves them): a
    missed flip, an equivalent one without its reason, and a reason of a
    flip the table holds under another verdict than the reason's."""
    out = []
    for key in sorted(rows):
        r = rows[key]
        verdict = reasons.get(key, ("", ""))[0]
        where = "%s %s %s %s" % (r[0], r[1], r[2], r[3])
        if r[4] == MISSED:
            out.append("%s: missed: a case line shows it and no test checks it%s"
                       % (where, " (its reason was written for equivalent)" if verdict else ""))
        elif r[4] == EQUIVALENT and verdict != EQUIVALENT:
            out.append("%s: equivalent, %s" % (where, "but its reason was written for unstated" if verdict
                                              else "without a reason in the reasons file"))
        elif r[4] in (CAUGHT, OTHER) and verdict:
            out.append("%s: %s, yet the reasons file gives it a reason (for %s): a test shows it"
                       % (where, r[4], verdict))
    return out


def verdict_changed(old, new):
    """Whether a run's verdict NEW of a flip the table held as OLD fails the
    run: any change of the verdict the tests give (unstated is missed with
    a reason) but one to caught (a survivor a new test catches; where it
    had a reason, that reason fails the table until it is taken out)."""
    raw = MISSED if old == UNSTATED else old
    now = MISSED if new == UNSTATED else new
    return raw != now and now != CAUGHT


def write_table(path, rows):
    """Writes the rows by range and address, each survivor with its reason,
    through a temporary file and a rename, so a stopped run leaves the
    table whole. Returns the rows as written."""
    rows = with_reasons(rows, read_reasons(reasons_path(path)))
    lines = [TABLE_HEAD]
    for key in sorted(rows, key=lambda k: (k[0], k[1], flip_bit(k[2]))):
        lines.append("\t".join(rows[key]) + "\n")
    tmp = str(path) + ".tmp"
    with open(tmp, "w") as fh:
        fh.writelines(lines)
    os.replace(tmp, path)
    return rows


def counts_text(counts):
    return ", ".join("%s %d" % (k, counts[k]) for k in KINDS)


def coverage(pools, rows):
    """Lines of the --coverage report: per range the flips the table holds
    (by verdict), the ranges it covers in full and the rest, then the
    verdicts of the table's flips of these ranges per kind of flip."""
    out, full, part = [], [], []
    by_kind = {k: dict.fromkeys(KINDS, 0) for k in FLIP_KINDS}
    sizes = {}
    for rng in sorted(pools):
        wanted = [(rng, hx(a), flip_text(t, b)) for a, t, b in expand(pools[rng], rng, 0)]
        sizes[rng] = len(wanted)
        held = [rows[k] for k in wanted if k in rows]
        counts = dict.fromkeys(KINDS, 0)
        for r in held:
            counts[r[4]] += 1
            by_kind[flip_kind(r[2], r[3])][r[4]] += 1
        unreasoned = sum(1 for r in held if r[4] == EQUIVALENT and not r[6])
        out.append("%s: %d of %d flips in the table; %s; equivalent without a reason %d"
                   % (rng, len(held), len(wanted), counts_text(counts), unreasoned))
        (full if len(held) == len(wanted) else part).append(rng)
    out.append("in full: %d ranges, %d flips: %s" % (len(full), sum(sizes[r] for r in full),
                                                    " ".join(full) or "none"))
    out.append("not in full: %d ranges, %d flips: %s" % (len(part), sum(sizes[r] for r in part),
                                                        " ".join(part) or "none"))
    for k in FLIP_KINDS:
        out.append("%s: %s of %d" % (k, counts_text(by_kind[k]), sum(by_kind[k].values())))
    return out


# ---- sorting a flip ----

def ninja(build, quiet=True):
    out = subprocess.DEVNULL if quiet else None
    return subprocess.run(["ninja", "-C", str(build), "-j", "4", "gamecode_tests"],
                          stdout=out, stderr=out).returncode


CAUGHT, EQUIVALENT, MISSED, OTHER = "caught", "equivalent", "missed", "other"
UNSTATED = "unstated"
KINDS = (CAUGHT, EQUIVALENT, MISSED, UNSTATED, OTHER)


def read_end_states(path, rng):
    """{(entry, variant, case line, seed): (interpreter, native, the two
    beyond the return)} of the range's differential runs, from the test
    program's end-state file (the last two None in a file without them)."""
    states = {}
    try:
        lines = pathlib.Path(path).read_text().splitlines()
    except OSError:
        return states
    for line in lines:
        f = line.split()
        if len(f) in (7, 9) and f[0] == rng:
            states[(f[1], f[2], f[3], f[4])] = tuple(f[5:9]) if len(f) == 9 else (f[5], f[6], None, None)
    return states


def four(state):
    """A state as its four digests (None for those it lacks)."""
    return (tuple(state) + (None,) * 4)[:4] if state else (None,) * 4


def changed_runs(baseline, states, part):
    """The runs whose digests PART (a slice of the state) differ."""
    return sorted(k for k in set(baseline) | set(states)
                  if four(baseline.get(k))[part] != four(states.get(k))[part])


def runs_text(keys):
    shown = ", ".join("$%s %s line %s seed %s" % k for k in keys[:4])
    return shown + (" and %d more" % (len(keys) - 4) if len(keys) > 4 else "")


def sort_run(returncode, stdout, without, baseline, states):
    """(kind, caught without the --without tests, note) of one finished run
    of the tests: its exit code and output, and the end states it wrote
    beside the unflipped image's (baseline None: this is that run)."""
    if returncode == 0:
        if baseline is None:
            return EQUIVALENT, False, "passed"
        changed = changed_runs(baseline, states, slice(0, 2))
        if not changed:
            return EQUIVALENT, False, "passed; every case line ends as before (%d runs)" % len(states)
        beyond = changed_runs(baseline, states, slice(2, 4))
        if not beyond and all(four(states.get(k))[2] for k in changed):
            # Only A, X, Y, N V Z C or the dead stack below S differ: a
            # survivor only with a reason that every caller replaces them.
            return EQUIVALENT, False, ("passed; only the registers and flags at the return or the free stack "
                                       "differ, on %s" % runs_text(changed))
        return MISSED, False, "passed; the end state changed on %s" % runs_text(changed)
    failed = sorted(set(re.findall(r"^\[  FAILED  \] ([\w/.]+)", stdout, re.M)))
    if not failed:
        # A crash ends the run before gtest's summary: a test failed.
        return CAUGHT, True, "the test program died (exit %d)" % returncode
    rest = [t for t in failed if not any(t.startswith(w + ".") or t.startswith(w) for w in without)]
    return CAUGHT, bool(rest), "failed: " + ", ".join(failed[:4])


MIN_TIMEOUT = 150
TIME_LIMIT_NOTE = "the tests did not finish in"
BUILD_NOTE = "the build failed: "
GENERATOR_NOTE = "the generator fails: "
REFUSED_NOTE = "the generator refuses the flipped image: "


def sort_build_failure(error):
    """(kind, caught without the --without tests, note) of a flip whose
    private build failed with ERROR: caught when the generator refused the
    image (the build of the project refuses it too), other for the rest."""
    if error.startswith(GENERATOR_NOTE):
        # The workspace's configuration copy by its file name alone, so
        # that the note reads the same on every run.
        why = re.sub(r"\S*/config/", "", error[len(GENERATOR_NOTE):])
        return CAUGHT, True, REFUSED_NOTE + why
    return OTHER, False, BUILD_NOTE + error


def other_causes(notes):
    """(build failures, runs past the time limit) among the notes of the
    flips sorted as other."""
    late = sum(1 for n in notes if n.startswith(TIME_LIMIT_NOTE))
    return len(notes) - late, late


# ---- private builds ----

def cache_value(build, key):
    cache = (build / "CMakeCache.txt").read_text()
    m = re.search(r"^%s:[A-Z]+=(.*)$" % re.escape(key), cache, re.M)
    if not m:
        raise SystemExit("the build has no %s: configure it again" % key)
    return m.group(1)


def command_argv(line):
    """The last program call of a ninja command line (": && c++ ... && :")."""
    calls = command_calls(line)
    return calls[-1] if calls else []


def command_calls(line):
    """The program calls of a ninja command line, in order."""
    words = shlex.split(line)
    parts, cur = [], []
    for w in words:
        if w == "&&":
            parts.append(cur)
            cur = []
        else:
            cur.append(w)
    parts.append(cur)
    return [p for p in parts if p and p != [":"]]


def relink_command(argv, library, members, program, out):
    """The test program's link ARGV with the objects MEMBERS in place of the
    generated LIBRARY (linked whole, so its members in its place link alike)
    and OUT in place of the output PROGRAM. Raises ValueError when ARGV names
    either other than once."""
    if argv.count(library) != 1 or "-o" not in argv or argv[argv.index("-o") + 1] != program:
        raise ValueError("the link command names %s or %s other than once" % (library, program))
    i = argv.index(library)
    cmd = argv[:i] + list(members) + argv[i + 1:]
    cmd[cmd.index("-o") + 1] = out
    return cmd


class Recipe:
    """How the build makes the test program from the generated tree: the
    compile command of each generated source, the members of the generated
    library (linked whole) and the test program's link command, as ninja
    runs them in the build directory. The objects and libraries the link
    reads from the build are copied into SNAPSHOT first, so that the build
    may change while the check runs."""

    def __init__(self, build, snapshot):
        self.build = build
        self.tree = pathlib.Path(cache_value(build, "KVL_GENERATED_TREE"))
        text = subprocess.run(["ninja", "-C", str(build), "-t", "commands", "gamecode_tests"],
                              capture_output=True, text=True, check=True).stdout
        self.compile = {}  # tree file name -> argv
        library, members, link = None, None, None
        for line in text.splitlines():
            argv = command_argv(line)
            if "-c" in argv:
                src = pathlib.Path(argv[argv.index("-c") + 1])
                if src.parent == self.tree:
                    self.compile[src.name] = argv
        for line in text.splitlines():
            for call in command_calls(line):
                # The archive step of the generated library: "ar qc LIB OBJ...".
                if len(call) > 3 and call[1] == "qc" and call[2].endswith(".a") and \
                        any(m.endswith("/%s.o" % n) for m in call[3:] for n in self.compile):
                    library, members = call[2], call[3:]
            argv = command_argv(line)
            if "-o" in argv and argv[argv.index("-o") + 1].endswith("gamecode_tests") and "-c" not in argv:
                link = argv
        if not self.compile or not library or not link or library not in link:
            raise SystemExit("cannot read how %s links gamecode_tests" % build)
        self.program_rel = link[link.index("-o") + 1]
        self.program = build / self.program_rel
        self.library = library

        def keep(path):
            # Objects and libraries of the build go into the snapshot.
            full = build / path
            if not path.endswith((".o", ".a")) or not full.is_file() or \
                    os.path.relpath(full.resolve(), build).startswith(".."):
                return path
            copy = pathlib.Path(snapshot) / os.path.relpath(full.resolve(), build)
            copy.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(full, copy)
            return str(copy)
        self.members = [keep(m) for m in members]
        self.member_names = dict(zip(self.members, members))
        self.link = [w if w == library else keep(w) for w in link]
        self.original = {n: (self.tree / n).read_bytes() for n in self.compile}

    def member_for(self, name):
        for m in self.members:
            if m.endswith("/" + name + ".o"):
                return m
        raise SystemExit("the generated library has no object of %s" % name)


class Workspace:
    """One private place to build and run a flipped image: its image, tree,
    objects and test program."""

    def __init__(self, recipe, root, source, config, expect_size):
        self.r = recipe
        self.root = pathlib.Path(root)
        self.tree = self.root / "tree"
        self.objs = self.root / "obj"
        self.image = self.root / "guest.sfc"
        self.program = self.root / "gamecode_tests"
        self.source = source
        self.config = config
        self.expect_size = expect_size
        self.tree.mkdir(parents=True)
        for name, text in recipe.original.items():
            (self.tree / name).write_bytes(text)
        self.objs.mkdir()

    def _run(self, argv, **kw):
        return subprocess.run(argv, cwd=self.r.build, capture_output=True, text=True, **kw)

    def build(self, image_bytes):
        """Writes the image and makes its test program; an error text or None."""
        self.image.write_bytes(image_bytes)
        gen = self._run([sys.executable, str(self.source / "tools" / "recomp" / "recomp.py"),
                         "--rom", str(self.image), "--config", str(self.config),
                         "--out", str(self.tree), "--quiet", "--expect-size", str(self.expect_size)])
        if gen.returncode != 0:
            return GENERATOR_NOTE + (gen.stderr.strip().splitlines() or ["?"])[0]
        members = list(self.r.members)
        for name, argv in self.r.compile.items():
            if (self.tree / name).read_bytes() == self.r.original[name]:
                continue
            obj = self.objs / (name + ".o")
            cmd = list(argv)
            for flag, value in (("-c", self.tree / name), ("-o", obj), ("-MF", str(obj) + ".d"), ("-MT", obj)):
                if flag in cmd:
                    cmd[cmd.index(flag) + 1] = str(value)
            done = self._run(cmd)
            if done.returncode != 0:
                # The compiler's first error, or how it ended (a compiler the
                # machine killed for its memory ends by a signal).
                errors = [l for l in done.stderr.splitlines() if "error" in l]
                why = errors[0].strip() if errors else "exit %d" % done.returncode
                return "%s does not compile: %s" % (name, why[:200])
            members[members.index(self.r.member_for(name))] = str(obj)
        try:
            link = relink_command(self.r.link, self.r.library, members, self.r.program_rel, str(self.program))
        except ValueError as err:
            return str(err)
        if self.program.exists():
            self.program.unlink()
        done = self._run(link)
        if done.returncode != 0 or not self.program.exists():
            return "the test program does not link"
        return None


# ---- running tests ----

def test_filter(rng, suites):
    return ":".join(["*DifferentialRange*/%s" % rng] + ["%s*.*" % s for s in suites])


def run_tests(program, image, config, cwd, rng, suites, timeout, without, baseline=None):
    """(kind, caught without the --without tests, note, end states) for the
    range's tests run by PROGRAM over IMAGE and the configuration copy CONFIG
    in the build's test directory CWD. With a baseline (the unflipped image's end states), a pass is
    sorted into equivalent or missed."""
    with tempfile.TemporaryDirectory(prefix="kvl_mutation_") as tmp:
        states_path = os.path.join(tmp, "end_states.txt")
        env = dict(os.environ, KVL_GAMECODE_END_STATES=states_path, KVL_GAMECODE_IMAGE=str(image),
                   KVL_GAMECODE_CONFIG=str(config))
        try:
            r = subprocess.run([str(program), "--gtest_filter=" + test_filter(rng, suites), "--gtest_brief=1"],
                               capture_output=True, text=True, cwd=cwd, timeout=timeout, env=env)
        except subprocess.TimeoutExpired:
            return OTHER, False, "%s %d s" % (TIME_LIMIT_NOTE, timeout), {}
        states = read_end_states(states_path, rng)
    return sort_run(r.returncode, r.stdout, without, baseline, states) + (states,)


# ---- the command line ----

def main(argv):
    ap = argparse.ArgumentParser(prog="immediate_mutation_check.py",
                                 description=__doc__.splitlines()[0])
    ap.add_argument("build")
    ap.add_argument("ranges", nargs="*", metavar="RANGE")
    ap.add_argument("--count", type=int, default=25)
    ap.add_argument("--every", action="store_true", help="flip every candidate of each range")
    ap.add_argument("--table", default=None, metavar="PATH", help="the flip table to write (or compare)")
    ap.add_argument("--compare", action="store_true", help="compare with the table instead of writing it")
    ap.add_argument("--coverage", action="store_true", help="what the table holds per range; runs nothing")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--suite", action="append", default=[])
    ap.add_argument("--without", action="append", default=[])
    ap.add_argument("--at", nargs="+", default=[], metavar="ADDR")
    ap.add_argument("--bit", type=int, action="append", default=[], metavar="N",
                    help="flip only bit N of each chosen instruction (repeatable)")
    ap.add_argument("--random-bit", action="store_true",
                    help="flip one bit of each chosen instruction, picked by --seed")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--missing", action="store_true",
                    help="only the chosen flips the table holds no line for")
    ap.add_argument("--timeout", type=int, default=None,
                    help="seconds a flip's tests may run (default: 8 times the unflipped run, at least 20)")
    ap.add_argument("--jobs", type=int, default=3, help="flips run side by side (default 3)")
    a = ap.parse_args(argv)
    build = pathlib.Path(a.build).resolve()
    if (a.compare or a.coverage or a.missing) and not a.table:
        ap.error("--compare, --coverage and --missing need --table")
    if not a.ranges and not a.coverage:
        ap.error("name a RANGE (or all)")
    for r in a.ranges:
        if r != "all" and not _RANGE.fullmatch(r):
            ap.error("RANGE must look like bank00_A06D_A7FC (or be all)")
    if a.count < 1:
        ap.error("--count must be 1 or more")
    if a.jobs < 1:
        ap.error("--jobs must be 1 or more")
    if any(not 0 <= b <= 15 for b in a.bit):
        ap.error("--bit is 0 to 15")
    try:
        at = [parse_address(t) for t in a.at]
    except ValueError as err:
        ap.error(str(err))
    try:
        source = source_dir(build)
    except (OSError, AttributeError):
        ap.error("%s is no configured build directory" % build)
    config_dir = source / "generated" / "config"
    every_range = sorted(p.stem for p in config_dir.glob("*.toml") if _RANGE.fullmatch(p.stem))
    ranges = []
    for r in (every_range if a.coverage else a.ranges):
        for name in (every_range if r == "all" else [r]):
            if name not in ranges:
                ranges.append(name)
    for r in ranges:
        if not (config_dir / (r + ".toml")).is_file():
            ap.error("no configuration %s.toml in %s" % (r, config_dir))
    if at and len(ranges) != 1:
        ap.error("--at takes one RANGE")
    image = build / "generated" / "guest.sfc"
    if a.coverage:
        if not image.is_file():
            raise SystemExit("no guest image %s: build the target kvl_guest_image first" % image)
        pools = {r: candidates(image.read_bytes(), config_dir, r) for r in ranges}
        # Under the lock the runs take, so a run's lines are not lost.
        with open(str(a.table) + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            rows = write_table(a.table, read_table(a.table))
        for line in coverage(pools, rows):
            print(line)
        return table_verdict(rows, [], read_reasons(reasons_path(a.table)))
    if not a.list and ninja(build) != 0:
        raise SystemExit("the build of gamecode_tests fails before any flip")
    if not image.is_file():
        raise SystemExit("no guest image %s: build the target kvl_guest_image first" % image)
    original = image.read_bytes()
    tmp = tempfile.mkdtemp(prefix="kvl_mutation_ws_")
    # A stop by signal cleans up as an exit does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        status = 0
        state = Shared(a, build, source, config_dir, original, tmp)
        for rng in ranges:
            status |= check(state, rng, at)
        if a.table and not a.list:
            status |= state.finish()
        return status
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


# ---- runs side by side ----

class Shared:
    """What the ranges of one run share: the configuration copy (so edits
    while it runs change nothing of it), the snapshot of the build's link
    inputs, the workspaces and the flip table."""

    def __init__(self, a, build, source, config_dir, original, tmp):
        self.a, self.build, self.source, self.original, self.tmp = a, build, source, original, tmp
        self.snapshot = pathlib.Path(tmp) / "config"
        shutil.copytree(config_dir, self.snapshot)
        self.recipe = None
        self.spaces = None
        self.table_path = pathlib.Path(a.table).resolve() if a.table else None
        self.old_rows = read_table(self.table_path) if self.table_path else {}
        self.rows = dict(self.old_rows)
        self.changed = []  # (key, old verdict, new verdict) where the table's verdict differs

    def workspaces(self):
        if self.spaces is None:
            self.recipe = Recipe(self.build, os.path.join(self.tmp, "build"))
            self.spaces = queue.Queue()
            for i in range(self.a.jobs):
                self.spaces.put(Workspace(self.recipe, os.path.join(self.tmp, str(i)), self.source,
                                          self.snapshot, len(self.original)))
        return self.recipe, self.spaces

    def note(self, rng, addr, text, flip, kind, note):
        """Files one finished flip into the table (written at once, unless
        --compare only reads it)."""
        key = (rng, hx(addr), flip)
        old = self.old_rows.get(key)
        line = table_line(rng, addr, text, flip, kind, note)
        if old and verdict_changed(old[4], kind):
            self.changed.append((key, old[4], kind))
        if self.a.compare:
            return
        self.rows[key] = line
        # Another run may be writing the same table: under a lock, read it
        # afresh and put in only the flip just finished, so that no run takes
        # back another's lines, nor a line written (or taken out) by hand or
        # by a later re-check of the same flip since this run filed it.
        with open(str(self.table_path) + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            rows = read_table(self.table_path)
            rows[key] = line
            self.rows = write_table(self.table_path, rows)

    def finish(self):
        """The table's verdict: 1 when the run changed a verdict the table
        held (verdict_changed), or the table has a fault (table_faults)."""
        return table_verdict(self.old_rows if self.a.compare else self.rows, self.changed,
                             read_reasons(reasons_path(self.table_path)))


def table_verdict(rows, changed, reasons):
    """0, or 1 after naming each changed verdict (key, was, now) and each
    fault of the table ROWS with REASONS."""
    for (rng, addr, flip), was, now in changed:
        print("%s %s %s: the table says %s, the run %s" % (rng, addr, flip, was, now))
    faults = table_faults(with_reasons(rows, reasons), reasons)
    for line in faults:
        print(line)
    return 1 if changed or faults else 0


def check(state, rng, at):
    """The flips of one range; 1 when one was missed or other."""
    a, build, original = state.a, state.build, state.original
    m = _RANGE.fullmatch(rng)
    snapshot = state.snapshot
    pool = candidates(original, snapshot, rng)
    try:
        chosen = choose(pool, len(pool) if a.every else a.count, a.seed, at)
    except ValueError as err:
        # Nothing was flipped yet: the image is as the build left it.
        raise SystemExit(str(err))
    chosen = expand(chosen, rng, a.seed, a.random_bit, a.bit)
    if a.missing:
        chosen = not_in_table(chosen, rng, state.old_rows)
    start = m.group(2).upper() if m.group(1) == "00" else (m.group(1) + m.group(2)).upper()
    suites = ["Range" + start] + a.suite
    how = "at the addresses given" if at else "(every one)" if a.every else "(seed %d)" % a.seed
    bits = ("one bit each (seed %d)" % a.seed if a.random_bit else
            "bits %s" % ", ".join(map(str, sorted(set(a.bit)))) if a.bit else "every bit of the list")
    print("%s: %d traced immediates, %d flips %s, %s; tests: differential, %s"
          % (rng, len(pool), len(chosen), how, bits, ", ".join(suites)), flush=True)
    if a.list:
        for addr, text, bit in chosen:
            print("  %s %-14s %s" % (hx(addr), text, flip_text(text, bit)))
        return 0
    if not chosen:
        return 0
    img = Image(original)
    counts = dict.fromkeys(KINDS, 0)
    caught_without = 0
    other_notes = []
    recipe, spaces = state.workspaces()
    cwd = recipe.program.parent
    # The unflipped image through the same steps: its end states are the
    # baseline, and its tests must pass.
    ws = spaces.get()
    error = ws.build(original)
    if error:
        raise SystemExit("the unflipped image does not build in a workspace: %s" % error)
    started = time.monotonic()
    kind, _, note, baseline = run_tests(ws.program, ws.image, snapshot, cwd, rng, suites,
                                        a.timeout or 600, a.without)
    # A flip that makes a routine spin fails its test at the harness's cycle
    # bound, which every run of that routine reaches in turn (a few seconds
    # each): the floor leaves room for those; a multiple of the unflipped
    # run covers long suites.
    timeout = a.timeout or max(MIN_TIMEOUT, int(8 * (time.monotonic() - started)))
    spaces.put(ws)
    if kind != EQUIVALENT:
        raise SystemExit("the range's tests do not pass on the unflipped image: %s" % note)
    if not baseline:
        raise SystemExit("the test program wrote no end states for %s" % rng)

    def one(item):
        addr, _text, bit = item
        mutated = bytearray(original)
        mutated[img.offset(addr + 1 + bit // 8)] ^= 1 << bit % 8
        ws = spaces.get()
        try:
            error = ws.build(bytes(mutated))
            if error:
                return mutated, sort_build_failure(error) + ({},)
            return mutated, run_tests(ws.program, ws.image, snapshot, cwd, rng, suites,
                                      timeout, a.without, baseline)
        finally:
            spaces.put(ws)

    # A missed flip whose changed values no description states has its
    # reason in the reasons file: unstated, not missed.
    reasons = read_reasons(reasons_path(state.table_path)) if state.table_path else {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=spaces.qsize()) as pool:
        for (addr, text, bit), (_, (kind, hit_without, note, _)) in zip(chosen, pool.map(one, chosen)):
            flip = flip_text(text, bit)
            if kind == MISSED:
                kind = settled(kind, reasons.get((rng, hx(addr), flip), ("", ""))[0])
            counts[kind] += 1
            caught_without += hit_without
            if kind == OTHER:
                other_notes.append(note)
            mark = kind.upper() if kind in (MISSED, OTHER) else kind
            if a.without and kind == CAUGHT and not hit_without:
                mark = "caught only by " + "/".join(a.without)
            print("  %s %-14s %s  %s  %s" % (hx(addr), text, flip, mark, note), flush=True)
            if state.table_path:
                state.note(rng, addr, text, flip, kind, note)
    print("%s: caught %d, equivalent %d, missed %d, unstated %d, other %d of %d (%.0f s)"
          % (rng, counts[CAUGHT], counts[EQUIVALENT], counts[MISSED], counts[UNSTATED], counts[OTHER],
             len(chosen), time.monotonic() - started), flush=True)
    if other_notes:
        print("%s: other: %d build failures, %d past the time limit" % ((rng,) + other_causes(other_notes)))
    if a.without:
        print("%s: without %s: caught %d of %d" % (rng, ", ".join(a.without), caught_without, len(chosen)))
    return 0 if counts[MISSED] == 0 and counts[OTHER] == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
