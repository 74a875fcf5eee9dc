#!/usr/bin/env python3
"""Static recompiler of the game's 65816 code into native C++ routines.

Reads a LoROM image and the per-range configuration files (see CONFIG.md),
traces every compiled variant with M/X tracking, cuts the code into blocks
and writes the generated tree on runtime/native_template.h. This file is the
command line; the stages are the modules of the kvlrecomp package beside it.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kvlrecomp.decode import OpTableError  # noqa: E402
from kvlrecomp.generate import ERROR_LIMIT, Run, generate, load_emittable_op_table  # noqa: E402
from kvlrecomp.load import Config, ConfigError, Image, load_image  # noqa: E402


def write_if_changed(path, text):
    try:
        with open(path, "r", encoding="utf-8") as fh:
            if fh.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as fh:
        fh.write(text)
    os.replace(tmp, path)


def progress(on, event, message, phase=None, pct=None):
    """One progress record on standard output (--json-progress): the rebuild
    host reads "event", "message", "phase" and "pct" from each line."""
    if not on:
        return
    rec = {"event": event, "message": message}
    if phase is not None:
        rec["phase"] = phase
    if pct is not None:
        rec["pct"] = pct
    # One line per record; ASCII only, so every character survives the reader.
    print(json.dumps(rec, ensure_ascii=True, separators=(",", ":")), flush=True)


# Errors printed one a line; the rest are counted in one more line.
ERRORS_SHOWN = 20


def outside_entries(config, image):
    """The configured entries whose address the image does not hold."""
    return [e for e in sorted(config.entries.values(), key=lambda e: e.addr) if image.offset(e.addr) is None]


def main(argv=None):
    ap = argparse.ArgumentParser(prog="recomp.py", description=__doc__.splitlines()[0])
    ap.add_argument("--rom", help="LoROM image to translate")
    ap.add_argument("--config", help="directory of range configuration files (*.toml)")
    ap.add_argument("--out", help="directory of the generated tree")
    ap.add_argument("--expect-size", type=lambda s: int(s, 0), help="required image size in bytes")
    ap.add_argument("--namespace", help="wrap the tree in a C++ namespace and register the "
                    "module under this id instead of \"main\" (test trees)")
    ap.add_argument("--stats", action="store_true", help="print rows per bank and variant sets, overall and per bank")
    ap.add_argument("--quiet", action="store_true")
    ap.add_argument("--json-progress", action="store_true",
                    help="print progress records (one JSON object a line) on standard output")
    a = ap.parse_args(argv)
    jp = a.json_progress

    def fail(message):
        print("recomp: error: %s" % message, file=sys.stderr)
        progress(jp, "error", "recomp: error: %s" % message)
        return 1
    if a.stats and not a.rom:
        if not a.out:
            ap.error("--stats needs --out (a generated tree) or --rom and --config")
        try:
            with open(os.path.join(a.out, "stats.txt"), encoding="utf-8") as fh:
                sys.stdout.write(fh.read())
        except OSError as e:
            return fail("no generated tree in %s (%s)" % (a.out, e.strerror))
        return 0
    if not a.rom or not a.config or (not a.out and not a.stats):
        ap.error("--rom, --config and --out are required")
    if a.namespace is not None and not a.namespace.isidentifier():
        ap.error("--namespace must be a C++ identifier")
    progress(jp, "phase", "Reading the image", "read", 0.05)
    data, message = load_image(a.rom, a.expect_size)
    if data is None:
        return fail(message)
    progress(jp, "phase", "Reading the configuration", "config", 0.1)
    try:
        config = Config(a.config)
        ops = load_emittable_op_table()
    except (ConfigError, OpTableError) as e:
        return fail(str(e))
    image = Image(data)
    # An image too small for the configured code is not the one the
    # configuration describes: refused in one line, before any tracing.
    outside = outside_entries(config, image)
    if outside:
        e = outside[-1]
        return fail("%s has %d bytes, too few for the configured code: entry %06X (%s) lies outside it"
                    " (%d entries do); the configuration describes another image"
                    % (a.rom, len(data), e.addr, e.path, len(outside)))
    progress(jp, "phase", "Translating %d entries" % len(config.entries), "translate", 0.2)
    run = Run(image, config, ops, a.namespace)
    out = generate(run)
    if out is None:
        for m in run.errors[:ERRORS_SHOWN]:
            fail(m)
        rest = len(run.errors) - ERRORS_SHOWN
        if run.untranslated:
            fail("%d more errors; the run stopped at %d errors (the limit is %d), %d entries untranslated"
                 % (max(rest, 0), len(run.errors), ERROR_LIMIT, run.untranslated))
        elif rest > 0:
            fail("%d more errors" % rest)
        return 1
    progress(jp, "phase", "Writing the generated tree", "write", 0.9)
    if a.out:
        os.makedirs(a.out, exist_ok=True)
        for name, text in out.items():
            write_if_changed(os.path.join(a.out, name), text)
        # stats.txt marks the run (the build's stamp); the sources keep their
        # times when unchanged, so only what changed recompiles.
        os.utime(os.path.join(a.out, "stats.txt"))
    if a.stats:
        sys.stdout.write(out["stats.txt"])
    elif not a.quiet and not jp:
        print("recomp: %d entries, image SHA-256 %s" % (len(config.entries), run.image.sha256.hex()))
    progress(jp, "phase", "Generated; image SHA-256 %s" % run.image.sha256.hex(), "done", 1.0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
