"""Small purpose-written images and configurations for the stage tests."""

import atexit
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.environ.get("KVL_RECOMP_SCRIPT",
                        os.path.join(HERE, "..", "..", "tools", "recomp", "recomp.py"))
sys.path.insert(0, os.path.dirname(SCRIPT))

from kvlrecomp.generate import Run, load_emittable_op_table  # noqa: E402
from kvlrecomp.load import Config, Image  # noqa: E402

OPS = load_emittable_op_table()
RANGE = 'bank = 0x00\nstart = 0x8000\nend = 0xFFFF\n'


def rom(code, size=0x8000):
    """LoROM image bytes: code maps a 24-bit address to the bytes placed
    there (everything else BRK)."""
    data = bytearray(size)
    for addr, bs in code.items():
        off = (addr >> 16) * 0x8000 + (addr & 0xFFFF) - 0x8000
        data[off:off + len(bs)] = bytes(bs)
    return bytes(data)


def routine(addr, variants=("M1X0",), extra=""):
    """One [[entry]] table of a range file."""
    vs = ", ".join('"%s"' % v for v in variants)
    return '[[entry]]\naddr = 0x%06X\nprefix = "fn"\nvariants = [%s]\n%s\n' % (addr, vs, extra)


def config(files):
    """Config of range files given by name and text, in a fresh directory."""
    d = tempfile.mkdtemp(prefix="recomp_stage_")
    atexit.register(shutil.rmtree, d, True)
    for name, text in files.items():
        with open(os.path.join(d, name), "w") as fh:
            fh.write(text)
    return Config(d)


def make_run(code, toml, size=0x8000):
    """A generator run over one bank-00 range file."""
    return Run(Image(rom(code, size)), config({"a.toml": RANGE + toml}), OPS)
