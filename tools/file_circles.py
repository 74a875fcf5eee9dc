#!/usr/bin/env python3
"""Circles of files: units of the program's layers that reach each other,
through includes and calls, round a loop.

A unit is a file's stem: `x.h` and `x.cpp` are one unit (a header with no
source of its own is a unit too); with --split-modules a source without a
header of its own that includes a header whose stem begins its own
(`x_job.cpp` including `x.h`, a part of a split module) joins that header's
unit. Unit A reaches unit B when a file of A
includes a header of B (quoted includes, from the source tree's root), or
when A's object calls or reads a symbol B's object defines (`nm` over the
build tree's layer objects). A circle is a strongly connected set of two or
more units; each is printed with its units, and the last line is the count.

    file_circles.py SOURCE_DIR BUILD_DIR [--layer DIR]... [--split-modules] [--quiet]

Layers default to the program's (platform snes runtime services mods
launcher host title); `generated/` is left out (its code is translated).
"""

import argparse
import os
import re
import subprocess
import sys
from collections import defaultdict

LAYERS = ("platform", "snes", "runtime", "services", "mods", "launcher", "host", "title")
SOURCES = (".c", ".cpp", ".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit_of(path):
    return os.path.splitext(path)[0]


def include_edges(source_dir, layers, split_modules=False):
    files = []
    for layer in layers:
        for root, dirs, names in os.walk(os.path.join(source_dir, layer)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("build"))
            for name in sorted(names):
                if name.endswith(SOURCES):
                    files.append(os.path.relpath(os.path.join(root, name), source_dir))
    headers = {unit_of(f) for f in files if f.endswith((".h", ".hpp"))}
    includes = {}
    for f in files:
        with open(os.path.join(source_dir, f), encoding="utf-8", errors="replace") as fh:
            includes[f] = [unit_of(os.path.normpath(i)) for i in INCLUDE.findall(fh.read())]
    owner = {}
    for f in files:
        stem = unit_of(f)
        owner[stem] = stem
        if stem in headers or not split_modules:
            continue
        parts = [i for i in includes[f] if i in headers and stem.startswith(i + "_")]
        if parts:
            owner[stem] = max(parts, key=len)
    units = set(owner.values())
    edges = defaultdict(set)
    for f in files:
        a = owner[unit_of(f)]
        for inc in includes[f]:
            b = owner.get(inc)
            if b and b != a:
                edges[a].add(b)
    return units, edges, owner


def call_edges(build_dir, layers, owner):
    """Edges from the layer objects' undefined symbols to their definers."""
    objects = {}
    for layer in layers:
        for root, dirs, names in os.walk(os.path.join(build_dir, layer)):
            for name in names:
                if not name.endswith(".o") or "CMakeFiles" not in root or "_links_alone" in root:
                    continue
                path = os.path.join(root, name)
                # <build>/<layer>/CMakeFiles/<target>.dir/<rel>.cpp.o
                rel = path.split(".dir" + os.sep, 1)[-1][:-2]
                unit = owner.get(unit_of(os.path.join(layer, rel)))
                if unit:
                    objects[path] = unit
    defined, wanted = {}, defaultdict(set)
    for path, unit in sorted(objects.items()):
        out = subprocess.run(["nm", "-P", path], capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) < 2:
                continue
            sym, kind = parts[0], parts[1]
            if kind == "U":
                wanted[unit].add(sym)
            elif kind in "TDBRVWu" and kind not in "w":
                defined.setdefault(sym, unit)
    edges = defaultdict(set)
    for unit, syms in wanted.items():
        for s in syms:
            d = defined.get(s)
            if d and d != unit:
                edges[unit].add(d)
    return edges, len(objects)


def circles(units, edges):
    """Strongly connected sets of two or more units (Tarjan, iterative)."""
    index, low, on, stack, out, counter = {}, {}, set(), [], [], [0]
    for start in sorted(units):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on.add(start)
        while work:
            v, it = work[-1]
            advanced = False
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(sorted(edges.get(w, ())))))
                    advanced = True
                    break
                if w in on:
                    low[v] = min(low[v], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                comp = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    comp.append(w)
                    if w == v:
                        break
                if len(comp) > 1:
                    out.append(sorted(comp))
    return sorted(out)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("source_dir")
    parser.add_argument("build_dir")
    parser.add_argument("--layer", action="append")
    parser.add_argument("--split-modules", action="store_true")
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args(argv)
    layers = args.layer or LAYERS
    units, edges, owner = include_edges(args.source_dir, layers, args.split_modules)
    calls, n_objects = call_edges(args.build_dir, layers, owner)
    if n_objects == 0:
        sys.stderr.write("file_circles: no layer objects under %s\n" % args.build_dir)
        return 2
    for u, targets in calls.items():
        edges[u] |= targets
    found = circles(units, edges)
    if not args.quiet:
        for c in found:
            print("circle of %d: %s" % (len(c), ", ".join(c)))
    print("%d circles of files over %d units" % (len(found), len(units)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
