#!/usr/bin/env python3
"""Checks that a range's tests pin the bytes of its reconstruction.

The differential runs compare two engines over the same image, so a wrong
byte in the image passes them. This check flips the low bit of the
immediate operand of COUNT traced instructions of one range, chosen at
random from SEED, one at a time in the build's assembled guest image;
rebuilds the generated tree and the game-code tests from that image, runs
the range's tests and sorts each flip into one of four kinds:

  caught      a test of the range failed (or its program died);
  equivalent  every test passed and the end state of every case line of
              the range (result, registers, flags, work RAM, save RAM,
              VRAM, CGRAM, OAM and the ordered register write log, both
              runs) is the unflipped image's: the flip changes nothing
              these cases can show;
  missed      every test passed although some case line ended otherwise:
              a changed result that no test checks;
  other       the build failed or the tests ran past the time limit;
              never counted as caught.

The image is put back and the build brought up to date again at the end,
also after a failure.

  immediate_mutation_check.py BUILD_DIR RANGE [--count N] [--seed S]
                              [--suite NAME ...] [--without NAME ...]
                              [--at ADDR ...] [--list] [--timeout SEC]

RANGE names a configuration (bank00_A06D_A7FC). Its tests are the range's
differential cases and the suites named Range<start> (Range<SSSS> in bank
00, Range<BBSSSS> elsewhere) and those --suite adds. --without names
suites (or test name prefixes) whose failures the run also leaves out of a
second count, to show what those tests add. --at flips exactly the traced
immediates at the ADDRs given (24-bit hex, such as 01A161 or $01:A161),
in place of a random choice, to re-check earlier survivors quickly; an
address that is no candidate of the range is an error. --list prints the
chosen instructions and runs nothing. The run prints one line per flip,
naming for a missed flip the case lines whose end state changed, and the
four counts last ("RANGE: caught C, equivalent E, missed M, other O of
N"); it exits 0 when no flip was missed or other, 1 otherwise.

Candidates are the instructions the range's entries trace, inside the
range's addresses, whose operand is immediate (LDA/LDX/LDY, CMP/CPX/CPY,
ADC/SBC, AND/ORA/EOR, BIT and REP/SEP), each address once however many
flag states reach it. The build runs with ninja, on demand only: a check
takes a rebuild per flip.
"""


import argparse
import os
import pathlib
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kvlrecomp.decode import asm_text, hx  # noqa: E402
from kvlrecomp.generate import Run, load_emittable_op_table  # noqa: E402
from kvlrecomp.load import Config, Image  # noqa: E402
from kvlrecomp.trace import Body, trace  # noqa: E402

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
    SEED. Raises ValueError for an address that is no candidate, naming it."""
    if at:
        texts = dict(pool)
        missing = [a for a in at if a not in texts]
        if missing:
            raise ValueError("no traced immediate of the range at " + ", ".join(hx(a) for a in missing))
        return [(a, texts[a]) for a in sorted(set(at))]
    if len(pool) < count:
        raise ValueError("the range traces %d immediates, fewer than %d" % (len(pool), count))
    return sorted(random.Random(seed).sample(pool, count))


def ninja(build, quiet=True):
    out = subprocess.DEVNULL if quiet else None
    return subprocess.run(["ninja", "-C", str(build), "-j", "4", "gamecode_tests"],
                          stdout=out, stderr=out).returncode


CAUGHT, EQUIVALENT, MISSED, OTHER = "caught", "equivalent", "missed", "other"
KINDS = (CAUGHT, EQUIVALENT, MISSED, OTHER)


def read_end_states(path, rng):
    """{(entry, variant, case line, seed): (interpreter, native)} of the
    range's differential runs, from the test program's end-state file."""
    states = {}
    try:
        lines = pathlib.Path(path).read_text().splitlines()
    except OSError:
        return states
    for line in lines:
        f = line.split()
        if len(f) == 7 and f[0] == rng:
            states[(f[1], f[2], f[3], f[4])] = (f[5], f[6])
    return states


def sort_run(returncode, stdout, without, baseline, states):
    """(kind, caught without the --without tests, note) of one finished run
    of the tests: its exit code and output, and the end states it wrote
    beside the unflipped image's (baseline None: this is that run)."""
    if returncode == 0:
        if baseline is None:
            return EQUIVALENT, False, "passed"
        changed = sorted(k for k in set(baseline) | set(states) if baseline.get(k) != states.get(k))
        if not changed:
            return EQUIVALENT, False, "passed; every case line ends as before (%d runs)" % len(states)
        shown = ", ".join("$%s %s line %s seed %s" % k for k in changed[:4])
        more = " and %d more" % (len(changed) - 4) if len(changed) > 4 else ""
        return MISSED, False, "passed; the end state changed on %s%s" % (shown, more)
    failed = sorted(set(re.findall(r"^\[  FAILED  \] ([\w/.]+)", stdout, re.M)))
    if not failed:
        # A crash ends the run before gtest's summary: a test failed.
        return CAUGHT, True, "the test program died (exit %d)" % returncode
    rest = [t for t in failed if not any(t.startswith(w + ".") or t.startswith(w) for w in without)]
    return CAUGHT, bool(rest), "failed: " + ", ".join(failed[:4])


def run_tests(build, rng, suites, timeout, without, baseline=None):
    """(kind, caught without the --without tests, note, end states) for the
    range's tests over the current build. With a baseline (the unflipped
    image's end states), a pass is sorted into equivalent or missed."""
    if ninja(build) != 0:
        return OTHER, False, "the build fails", {}
    test = build / "tests" / "gamecode" / "gamecode_tests"
    pattern = ":".join(["*DifferentialRange*/%s" % rng] + ["%s*.*" % s for s in suites])
    with tempfile.TemporaryDirectory(prefix="kvl_mutation_") as tmp:
        states_path = os.path.join(tmp, "end_states.txt")
        env = dict(os.environ, KVL_GAMECODE_END_STATES=states_path)
        try:
            r = subprocess.run([str(test), "--gtest_filter=" + pattern, "--gtest_brief=1"],
                               capture_output=True, text=True, cwd=test.parent, timeout=timeout, env=env)
        except subprocess.TimeoutExpired:
            return OTHER, False, "the tests did not finish in %d s" % timeout, {}
        states = read_end_states(states_path, rng)
    return sort_run(r.returncode, r.stdout, without, baseline, states) + (states,)


def main(argv):
    ap = argparse.ArgumentParser(prog="immediate_mutation_check.py",
                                 description=__doc__.splitlines()[0])
    ap.add_argument("build")
    ap.add_argument("range")
    ap.add_argument("--count", type=int, default=25)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--suite", action="append", default=[])
    ap.add_argument("--without", action="append", default=[])
    ap.add_argument("--at", nargs="+", default=[], metavar="ADDR")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--timeout", type=int, default=300)
    a = ap.parse_args(argv)
    build = pathlib.Path(a.build).resolve()
    m = _RANGE.fullmatch(a.range)
    if not m:
        ap.error("RANGE must look like bank00_A06D_A7FC")
    if a.count < 1:
        ap.error("--count must be 1 or more")
    try:
        at = [parse_address(t) for t in a.at]
    except ValueError as err:
        ap.error(str(err))
    try:
        source = source_dir(build)
    except (OSError, AttributeError):
        ap.error("%s is no configured build directory" % build)
    config_dir = source / "generated" / "config"
    if not (config_dir / (a.range + ".toml")).is_file():
        ap.error("no configuration %s.toml in %s" % (a.range, config_dir))
    image = build / "generated" / "guest.sfc"
    if not a.list and ninja(build) != 0:
        raise SystemExit("the build of gamecode_tests fails before any flip")
    if not image.is_file():
        raise SystemExit("no guest image %s: build the target kvl_guest_image first" % image)
    original = image.read_bytes()
    pool = candidates(original, config_dir, a.range)
    try:
        chosen = choose(pool, a.count, a.seed, at)
    except ValueError as err:
        # Nothing was flipped yet: the image is as the build left it.
        raise SystemExit(str(err))
    start = m.group(2).upper() if m.group(1) == "00" else (m.group(1) + m.group(2)).upper()
    suites = ["Range" + start] + a.suite
    how = "at the addresses given" if at else "(seed %d)" % a.seed
    print("%s: %d traced immediates, %d flipped %s; tests: differential, %s"
          % (a.range, len(pool), len(chosen), how, ", ".join(suites)))
    if a.list:
        for addr, text in chosen:
            print("  %s %s" % (hx(addr), text))
        return 0
    img = Image(original)
    counts = dict.fromkeys(KINDS, 0)
    caught_without = 0
    try:
        kind, _, note, baseline = run_tests(build, a.range, suites, a.timeout, a.without)
        if kind != EQUIVALENT:
            raise SystemExit("the range's tests do not pass on the unflipped image: %s" % note)
        if not baseline:
            raise SystemExit("the test program wrote no end states for %s" % a.range)
        for addr, text in chosen:
            off = img.offset(addr + 1)
            mutated = bytearray(original)
            mutated[off] ^= 1
            image.write_bytes(bytes(mutated))
            kind, hit_without, note, _ = run_tests(build, a.range, suites, a.timeout, a.without, baseline)
            counts[kind] += 1
            caught_without += hit_without
            mark = kind.upper() if kind in (MISSED, OTHER) else kind
            if a.without and kind == CAUGHT and not hit_without:
                mark = "caught only by " + "/".join(a.without)
            print("  %s %-14s low byte -> $%02X  %s  %s" % (hx(addr), text, mutated[off], mark, note),
                  flush=True)
    finally:
        image.write_bytes(original)
        ninja(build)
    print("%s: caught %d, equivalent %d, missed %d, other %d of %d"
          % (a.range, counts[CAUGHT], counts[EQUIVALENT], counts[MISSED], counts[OTHER], len(chosen)))
    if a.without:
        print("%s: without %s: caught %d of %d" % (a.range, ", ".join(a.without), caught_without, len(chosen)))
    return 0 if counts[MISSED] == 0 and counts[OTHER] == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
