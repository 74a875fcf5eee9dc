#!/usr/bin/env python3
"""Checks that the differential test sees a fault in generated code.

Plants one fault in one routine of a build's generated tree, rebuilds the
game-code tests, runs the differential test of the routine's range and puts
the tree back. The fault is found when the test fails; the script prints the
test's report and exits 0 then, 1 when the test passed all the same.

  mutation_check.py BUILD_DIR KIND ROUTINE GUEST_ADDR

KIND is one of
  cycles  the cycle charge of the block holding GUEST_ADDR, one more
  store   the store of the instruction at GUEST_ADDR, left out
  branch  the condition of the branch at GUEST_ADDR, inverted
ROUTINE names the body as the tree does (body_00_C053_M1X0); GUEST_ADDR is
the instruction's address as its comment gives it (00:C056).
"""

import pathlib
import re
import subprocess
import sys


def find_body(lines, routine):
    start = next((i for i, l in enumerate(lines) if re.match(r"static uint32_t %s\(" % re.escape(routine), l)), None)
    if start is None:
        return None
    end = next(i for i in range(start, len(lines)) if lines[i] == "}")
    return start, end


def instruction_line(lines, start, end, addr):
    for i in range(start, end):
        if "// %s " % addr in lines[i]:
            return i
    return None


def mutate(lines, kind, routine, addr):
    body = find_body(lines, routine)
    if not body:
        raise SystemExit("no routine %s in the tree" % routine)
    start, end = body
    at = instruction_line(lines, start, end, addr)
    if at is None:
        raise SystemExit("no instruction %s in %s" % (addr, routine))
    if kind == "cycles":
        for i in range(at, start, -1):
            m = re.match(r"(\s*KVL_BLOCK\(0x[0-9A-F]+, )(\d+)\);", lines[i])
            if m:
                lines[i] = "%s%d);" % (m.group(1), int(m.group(2)) + 1)
                return i
        raise SystemExit("no block charge before %s" % addr)
    if kind == "store":
        # The store may stand on the line before its comment (a penalty
        # follows it on the commented line).
        for i in (at, at - 1):
            m = re.match(r"(\s*)native_wr(8|16)\(cpu, [^;]*\);(.*)", lines[i])
            if m:
                lines[i] = m.group(1) + "/* store left out */" + m.group(3)
                return i
        raise SystemExit("no store at %s" % addr)
    if kind == "branch":
        for i in range(at, start, -1):
            m = re.match(r"(\s*)if \((.*)\) \{$", lines[i])
            if m:
                lines[i] = "%sif (!(%s)) {" % (m.group(1), m.group(2))
                return i
        raise SystemExit("no branch condition for %s" % addr)
    raise SystemExit("unknown kind %s" % kind)


def main(argv):
    if len(argv) != 5:
        print(__doc__.strip())
        return 2
    build, kind, routine, addr = pathlib.Path(argv[1]).resolve(), argv[2], argv[3], argv[4]
    tree = build / "generated" / "tree"
    files = [p for p in sorted(tree.glob("*.cpp")) if ("static uint32_t %s(" % routine) in p.read_text()]
    if not files:
        raise SystemExit("no routine %s in %s" % (routine, tree))
    path = files[0]
    original = path.read_text()
    lines = original.split("\n")
    where = mutate(lines, kind, routine, addr)
    print("%s:%d: %s" % (path.name, where + 1, lines[where].strip()))
    bank = routine.split("_")[1].upper()
    guest = int(bank + addr.split(":")[1], 16)
    cache = (build / "CMakeCache.txt").read_text()
    source = pathlib.Path(re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache, re.M).group(1))
    ranges = [p.stem for p in (source / "generated" / "config").glob("bank*.toml")]
    rng = next((r for r in ranges
                if int(r[4:6] + r[7:11], 16) <= guest <= int(r[4:6] + r[12:16], 16)), "outside_named_ranges")
    test = build / "tests" / "gamecode" / "gamecode_tests"
    try:
        path.write_text("\n".join(lines))
        subprocess.run(["ninja", "-C", str(build), "gamecode_tests"], check=True, stdout=subprocess.DEVNULL)
        try:
            run = subprocess.run([str(test), "--gtest_filter=*DifferentialRange*/%s" % rng],
                                 capture_output=True, text=True, cwd=test.parent, timeout=300)
        except subprocess.TimeoutExpired:
            # A fault that loops forever fails the test by its time limit.
            print("the differential test of %s did not finish: it fails by its time limit" % rng)
            return 0
    finally:
        path.write_text(original)
        subprocess.run(["ninja", "-C", str(build), "gamecode_tests"], check=True, stdout=subprocess.DEVNULL)
    report = [l for l in run.stdout.split("\n") if l.startswith("$") or l.startswith("  ")]
    print("\n".join(report[:12]))
    if run.returncode == 0:
        print("the differential test of %s passed with the fault in place" % rng)
        return 1
    print("the differential test of %s failed, as it must" % rng)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
