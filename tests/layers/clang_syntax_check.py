#!/usr/bin/env python3
"""Every C++ source of a build also compiles with clang.

The build compiles with GCC; the fuzz preset builds the same layers with
clang 14, which refuses some code GCC takes (a lambda that captures a
structured binding, a header one compiler's library pulls in by itself).
This check hands the entries of the build's compilation database
(compile_commands.json) that the fuzz preset compiles too (the program's
libraries, the generated tree, the title and the fuzz targets' sources; with
--all also the test programs and the benchmarks, which only GCC builds) to
clang with the entry's own include paths, definitions, language and warning
options and -fsyntax-only -Werror: clang parses, checks and instantiates the
source as a build would and writes nothing, so it costs a fraction of a
second build.
CMake's precompiled headers are made again in clang's own format, once per
header and flag set, and used as the build uses its own. Flags of code
generation or of one compiler alone (optimisation and debug levels, the
sanitizers and their tuning, GCC's precompiled headers, the dependency
files) are left out.

Usage: clang_syntax_check.py BUILD_DIR [--clang clang++-14] [--jobs N] [--all]
       clang_syntax_check.py --self-test [--clang clang++-14]

Exit status: 0 when clang accepted every source, 1 when it refused one (its
messages are printed), 2 when the check could not run.
"""
import argparse
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

# Flags dropped with the argument that follows them.
DROP_WITH_ARG = {"-o", "-MF", "-MT", "-MQ", "--param"}
# Flags dropped alone, by their start.
DROP_PREFIXES = ("-O", "-g", "-fsanitize", "-fno-sanitize", "--param=", "-fno-tree-", "-ftree-",
                 "-fno-omit-frame-pointer", "-Winvalid-pch", "-fpch-", "-MD", "-MMD")
DROP_EXACT = {"-c", "-pipe"}
# Sources that must share a precompiled header before it is made for them.
MIN_PCH_USERS = 3


def clang_args(args):
    """The entry's arguments (compiler first) for a syntax-only run and the
    CMake precompiled header it includes (or None), or None for an entry
    that precompiles a header (no source of ours)."""
    out = []
    pch = None
    i = 1
    while i < len(args):
        a = args[i]
        nxt = args[i + 1] if i + 1 < len(args) else None
        if a in DROP_WITH_ARG:
            i += 2
            continue
        if a == "-x" and nxt == "c++-header":
            return None
        if a == "-include" and nxt is not None and os.path.basename(nxt).startswith("cmake_pch"):
            pch = nxt
            i += 2
            continue
        if a in DROP_EXACT or a.startswith(DROP_PREFIXES):
            i += 1
            continue
        out.append(a)
        i += 1
    return out, pch


def entry_args(entry):
    if "arguments" in entry:
        return clang_args(list(entry["arguments"]))
    return clang_args(shlex.split(entry["command"]))


class Job:
    def __init__(self, source, directory, flags, pch):
        self.source, self.directory, self.flags, self.pch = source, directory, flags, pch


def output_of(entry):
    """The object an entry writes, relative to the build folder."""
    if "output" in entry:
        return entry["output"]
    args = list(entry["arguments"]) if "arguments" in entry else shlex.split(entry["command"])
    return args[args.index("-o") + 1] if "-o" in args[:-1] else ""


def only_gcc_builds(entry):
    """A test program's or a benchmark's source: the build's tests/ and
    bench/ folders hold their objects, which the fuzz preset never makes."""
    out = os.path.normpath(output_of(entry))
    return out.startswith(("tests" + os.sep, "bench" + os.sep))


def jobs_of(db, everything=True):
    """One job per source and flag set; flags leave the source out."""
    jobs, seen = [], set()
    for entry in db:
        if not everything and only_gcc_builds(entry):
            continue
        parsed = entry_args(entry)
        if parsed is None:
            continue
        args, pch = parsed
        directory = entry["directory"]
        source = os.path.normpath(os.path.join(directory, entry["file"]))
        flags = [a for a in args if os.path.normpath(os.path.join(directory, a)) != source]
        key = (source, tuple(flags), pch)
        if key in seen:
            continue
        seen.add(key)
        jobs.append(Job(source, directory, flags, pch))
    return jobs


def check(db, clang, jobs_wanted, out=sys.stdout, everything=True):
    jobs = jobs_of(db, everything)
    base = [clang, "-Werror", "-Wno-unknown-warning-option"]

    def run(cmd, directory):
        r = subprocess.run(cmd, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return r.returncode, r.stdout

    with tempfile.TemporaryDirectory() as scratch, ThreadPoolExecutor(max_workers=max(1, jobs_wanted)) as pool:
        # The precompiled headers first: one per header, folder and flag set
        # that enough sources share to pay for making it (a source alone
        # reads its header as text, which costs as much).
        users = {}
        for job in jobs:
            if job.pch:
                key = (job.pch, job.directory, tuple(job.flags))
                users[key] = users.get(key, 0) + 1
        headers = {}
        for key, count in users.items():
            if count >= MIN_PCH_USERS:
                headers[key] = os.path.join(scratch, f"{len(headers)}.pch")

        def make_header(item):
            (header, directory, flags), made = item
            # CMake's header marks itself a system header, which clang
            # ignores with a warning in a header compiled as the main file.
            cmd = base + ["-Wno-pragma-system-header-outside-header", "-x", "c++-header"] + list(flags) + [
                header, "-o", made]
            return item, run(cmd, directory)

        usable = {}
        refused = 0
        for ((header, directory, flags), made), (code, text) in pool.map(make_header, headers.items()):
            if code == 0:
                usable[(header, directory, flags)] = made
            else:
                refused += 1
                print(f"clang_syntax_check: {os.path.basename(clang)} refuses the precompiled header {header}:",
                      file=out)
                out.write(text)

        # A header read as text is read from a copy: beside the original lies
        # GCC's precompiled form, which clang would try to take instead.
        copies = {}
        for job in jobs:
            if job.pch and (job.pch, job.directory, tuple(job.flags)) not in usable and job.pch not in copies:
                copies[job.pch] = os.path.join(scratch, f"text{len(copies)}_{os.path.basename(job.pch)}")
                shutil.copyfile(job.pch, copies[job.pch])

        def check_source(job):
            made = usable.get((job.pch, job.directory, tuple(job.flags))) if job.pch else None
            if made:
                pch = ["-include-pch", made]
            elif job.pch:
                pch = ["-include", copies[job.pch]]  # too few users, or refused above: read as text
            else:
                pch = []
            return job, run(base + ["-fsyntax-only"] + pch + job.flags + [job.source], job.directory)

        for job, (code, text) in pool.map(check_source, jobs):
            if code != 0:
                refused += 1
                print(f"clang_syntax_check: {os.path.basename(clang)} refuses {job.source}:", file=out)
                out.write(text)
    print(f"clang_syntax_check: {len(jobs)} sources, {len(headers)} precompiled headers, {refused} refused by "
          f"{os.path.basename(clang)}", file=out)
    return 1 if refused else 0


# The self-test: three sources clang takes through the precompiled header
# they share (which they need: they include nothing), one of them alone
# (its header read as text), one source it refuses although GCC takes it,
# one warning (a refusal too), the entry that precompiles the header for
# GCC, which is passed over (its output lies beside the header, as GCC's
# does), and a refused source of a test program, which only --all checks;
# the entries carry GCC-only flags the check must drop.
SELF_TEST_SOURCES = {
    "cmake_pch.hxx": "#pragma GCC system_header\n#include <utility>\n",
    "cmake_pch.hxx.gch": "GCC's precompiled header, which clang cannot read\n",
    "clean1.cpp": "int f1() { auto [a, b] = std::pair<int, int>(1, 2); return a + b; }\n",
    "clean2.cpp": "int f2() { return std::pair<int, int>(1, 2).first; }\n",
    "clean3.cpp": "int f3() { return std::pair<int, int>(1, 2).second; }\n",
    "binding.cpp": ("#include <utility>\n"
                    "int g() { auto [a, b] = std::pair<int, int>(1, 2); return [&] { return a + b; }(); }\n"),
    "warning.cpp": "int h() { int unused = 1; return 0; }\n",
}


def self_test(clang):
    with tempfile.TemporaryDirectory() as d:
        for name, text in SELF_TEST_SOURCES.items():
            with open(os.path.join(d, name), "w", encoding="utf-8") as f:
                f.write(text)
        gcc_only = "-O1 -g1 -fsanitize=address,undefined --param=asan-instrumentation-with-call-threshold=0 -Winvalid-pch"

        def entry(name, extra="", folder=""):
            return {"directory": d, "file": name,
                    "command": f"/usr/bin/c++ -std=c++20 -Wall {gcc_only} {extra} -o {folder}{name}.o -c {name}"}

        pch = f"-include {d}/cmake_pch.hxx"
        header = {"directory": d, "file": "cmake_pch.hxx",
                  "command": f"/usr/bin/c++ {gcc_only} -x c++-header -o cmake_pch.hxx.gch -c cmake_pch.hxx"}
        cases = [
            ([entry(f"clean{n}.cpp", pch) for n in (1, 2, 3)] + [header], False, 0,
             "3 sources, 1 precompiled headers, 0 refused"),
            ([entry("clean1.cpp", pch)], False, 0, "1 sources, 0 precompiled headers, 0 refused"),
            ([entry("binding.cpp")], False, 1, "refuses"),
            ([entry("warning.cpp")], False, 1, "unused"),
            # A test program's source: only --all checks it.
            ([entry("binding.cpp", folder="tests/x/")], False, 0, "0 sources"),
            ([entry("binding.cpp", folder="tests/x/")], True, 1, "refuses"),
        ]
        failed = 0
        for db, everything, want, text in cases:
            log = tempfile.TemporaryFile(mode="w+")
            got = check(db, clang, 1, out=log, everything=everything)
            log.seek(0)
            printed = log.read()
            if got != want or text not in printed:
                failed += 1
                print(f"self-test: {[e['file'] for e in db]}: exit {got} (want {want}), printed:\n{printed}")
        print("self-test:", "FAILED" if failed else "passed")
        return 1 if failed else 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build", nargs="?")
    p.add_argument("--clang", default="clang++-14")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    p.add_argument("--self-test", action="store_true")
    p.add_argument("--all", action="store_true", help="the test programs and benchmarks too")
    opts = p.parse_args()

    clang = shutil.which(opts.clang)
    if not clang:
        print(f"clang_syntax_check: {opts.clang} is not installed (Debian package clang-14)", file=sys.stderr)
        return 2
    if opts.self_test:
        return self_test(clang)
    if not opts.build:
        p.error("BUILD_DIR is needed")
    db_path = os.path.join(opts.build, "compile_commands.json")
    try:
        with open(db_path, encoding="utf-8") as f:
            db = json.load(f)
    except (OSError, ValueError) as e:
        print(f"clang_syntax_check: cannot read {db_path}: {e}", file=sys.stderr)
        return 2
    return check(db, clang, opts.jobs, everything=opts.all)


if __name__ == "__main__":
    sys.exit(main())
