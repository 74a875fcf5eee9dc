"""The immediate-flip check's choice of instructions: the immediates that a
range's own entries trace inside the range's addresses, each address once."""

import atexit
import os
import shutil
import sys
import tempfile
import unittest

from recomp_fixture import SCRIPT, rom

sys.path.insert(0, os.path.dirname(SCRIPT))

import immediate_mutation_check as check  # noqa: E402


def config_dir(files):
    d = tempfile.mkdtemp(prefix="recomp_flip_")
    atexit.register(shutil.rmtree, d, True)
    for name, text in files.items():
        with open(os.path.join(d, name), "w") as fh:
            fh.write(text)
    return d


def entry(addr, variants):
    vs = ", ".join('"%s"' % v for v in variants)
    return '[[entry]]\naddr = 0x%06X\nprefix = "fn"\nvariants = [%s]\n' % (addr, vs)


class Candidates(unittest.TestCase):
    def test_the_ranges_own_immediates_each_address_once(self):
        # $8000 LDA #$12 / CMP #$34 / JMP $9000; $9000 LDX #$0100 / RTS
        # (outside the range, reached from it); $8100 SEP #$20 / LDA $12 /
        # RTS, traced with 16-bit and 8-bit A; $8200 LDY #$0056 / RTS, the
        # other range's entry.
        code = {0x8000: [0xA9, 0x12, 0xC9, 0x34, 0x4C, 0x00, 0x90],
                0x9000: [0xA2, 0x00, 0x01, 0x60],
                0x8100: [0xE2, 0x20, 0xA5, 0x12, 0x60],
                0x8200: [0xA0, 0x56, 0x00, 0x60]}
        d = config_dir({
            "bank00_8000_81FF.toml": "bank = 0x00\nstart = 0x8000\nend = 0x81FF\n"
                                     + entry(0x8000, ["M1X0"]) + entry(0x8100, ["M0X0", "M1X0"]),
            "bank00_8200_82FF.toml": "bank = 0x00\nstart = 0x8200\nend = 0x82FF\n"
                                     + entry(0x8200, ["M1X0"]),
        })
        got = check.candidates(rom(code), d, "bank00_8000_81FF")
        # Two flag states reach $8100: one candidate.
        self.assertEqual(got, [(0x8000, "LDA #$12"), (0x8002, "CMP #$34"), (0x8100, "SEP #$20")])
        self.assertEqual([a for a, _ in check.candidates(rom(code), d, "bank00_8200_82FF")], [0x8200])

    def test_a_range_that_does_not_trace_stops_the_check(self):
        d = config_dir({"bank00_8000_80FF.toml": "bank = 0x00\nstart = 0x8000\nend = 0x80FF\n"
                                                 + entry(0x8000, ["M1X0"])})
        with self.assertRaises(SystemExit):
            check.candidates(rom({0x8000: [0x00]}), d, "bank00_8000_80FF")  # BRK: undecodable


if __name__ == "__main__":
    unittest.main()
