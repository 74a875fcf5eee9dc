#!/usr/bin/env python3
"""The map and the index: two rules a reader relies on, checked by the build.

  - every table cell of ARCHITECTURE.md holds at most 600 characters (a
    longer one is a file's opening comment written into the map: the detail
    belongs in more rows or in the file);
  - a source file of more than 700 lines opens with an index of its
    sections: its opening comment (the comment lines before its first line
    of code; a Python file's docstring) has a line "Sections, in file
    order: ...", or any line that starts its list with "Sections" and a
    colon.

    check_map_and_index.py SOURCE_DIR [--stamp FILE]
        the check of the tree: ARCHITECTURE.md and every source under the
        project's folders (build trees left out)
    check_map_and_index.py --map FILE [--max-cell N]
    check_map_and_index.py --index FILE... [--max-lines N]
        the check of the files given (the fixtures' test)

Exit codes: 0 nothing to say, 1 a cell or a file breaks its rule (each one
named on standard error), 2 a usage error.
"""

import argparse
import os
import re
import sys

MAX_CELL = 600
MAX_LINES = 700
FOLDERS = ("platform", "snes", "runtime", "generated", "services", "mods", "launcher", "host", "title",
           "tests", "tools", "bench", "cmake")
SOURCE_ENDINGS = (".c", ".cpp", ".cc", ".h", ".hpp", ".inc", ".def", ".s", ".py", ".sh", ".cmake")
INDEX = re.compile(r"\bSections\b[^:\n]*:")


def table_cells(line):
    """The cells of one Markdown table row; a bar inside a code span is text."""
    cells, cell, in_code = [], [], False
    body = line.strip()
    if body.startswith("|"):
        body = body[1:]
    if body.endswith("|") and not body.endswith("\\|"):
        body = body[:-1]
    i = 0
    while i < len(body):
        ch = body[i]
        if ch == "\\" and i + 1 < len(body) and body[i + 1] == "|":
            cell.append("|")
            i += 2
            continue
        if ch == "`":
            in_code = not in_code
        if ch == "|" and not in_code:
            cells.append("".join(cell).strip())
            cell = []
        else:
            cell.append(ch)
        i += 1
    cells.append("".join(cell).strip())
    return cells


def map_faults(path, max_cell=MAX_CELL):
    faults = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.lstrip().startswith("|"):
                continue
            for column, cell in enumerate(table_cells(line), 1):
                if len(cell) > max_cell:
                    faults.append("%s:%d: cell %d holds %d characters, more than %d (\"%s...\")"
                                  % (path, number, column, len(cell), max_cell, cell[:50]))
    return faults


def opening_comment(lines, ending):
    """The comment lines a file opens with, as text."""
    out = []
    i = 0
    if lines and lines[0].startswith("#!"):
        i = 1
    if ending == ".py":
        while i < len(lines) and not lines[i].strip():
            i += 1
        if i < len(lines) and lines[i].lstrip()[:3] in ('"""', "'''"):
            quote = lines[i].lstrip()[:3]
            first = lines[i].lstrip()[3:]
            out.append(first)
            if quote in first:
                return "\n".join(out)
            i += 1
            while i < len(lines):
                out.append(lines[i])
                if quote in lines[i]:
                    break
                i += 1
            return "\n".join(out)
    marks = {".py": ("#",), ".sh": ("#",), ".cmake": ("#",), ".s": (";",)}.get(ending, ("//",))
    in_block = False
    while i < len(lines):
        text = lines[i].strip()
        i += 1
        if in_block:
            out.append(text)
            if "*/" in text:
                in_block = False
            continue
        if not text:
            continue
        if text.startswith(marks):
            out.append(text)
        elif ending not in (".py", ".sh", ".cmake", ".s") and text.startswith("/*"):
            out.append(text)
            in_block = "*/" not in text
        else:
            break
    return "\n".join(out)


def index_fault(path, max_lines=MAX_LINES, shown=None):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
    except OSError as e:
        return "%s: cannot be read (%s)" % (shown or path, e.strerror)
    count = len(lines) - 1 if lines and lines[-1] == "" else len(lines)
    if count <= max_lines:
        return None
    ending = os.path.splitext(path)[1]
    if INDEX.search(opening_comment(lines, ending)):
        return None
    return ("%s: %d lines, more than %d, and its opening comment has no index of sections "
            "(\"Sections, in file order: ...\")" % (shown or path, count, max_lines))


def tree_sources(source_dir):
    for folder in FOLDERS:
        top = os.path.join(source_dir, folder)
        for root, dirs, files in os.walk(top):
            dirs[:] = sorted(d for d in dirs if not d.startswith("build") and d != "__pycache__")
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.join(root, name)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("source_dir", nargs="?")
    parser.add_argument("--stamp")
    parser.add_argument("--map")
    parser.add_argument("--index", nargs="+")
    parser.add_argument("--max-cell", type=int, default=MAX_CELL)
    parser.add_argument("--max-lines", type=int, default=MAX_LINES)
    args = parser.parse_args(argv)
    faults = []
    if args.source_dir:
        faults += map_faults(os.path.join(args.source_dir, "ARCHITECTURE.md"), args.max_cell)
        for path in tree_sources(args.source_dir):
            fault = index_fault(path, args.max_lines, os.path.relpath(path, args.source_dir))
            if fault:
                faults.append(fault)
    elif args.map or args.index:
        if args.map:
            faults += map_faults(args.map, args.max_cell)
        for path in args.index or []:
            fault = index_fault(path, args.max_lines)
            if fault:
                faults.append(fault)
    else:
        parser.print_usage(sys.stderr)
        return 2
    if faults:
        sys.stderr.write("The map's cells and the long files' indexes:\n  " + "\n  ".join(faults) + "\n")
        return 1
    if args.stamp:
        with open(args.stamp, "w"):
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
