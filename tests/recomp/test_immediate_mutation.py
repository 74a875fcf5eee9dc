"""The immediate-flip check's choice of instructions: the immediates that a
range's own entries trace inside the range's addresses, each address once,
and the addresses --at names in place of a random choice."""

import atexit
import contextlib
import io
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


class At(unittest.TestCase):
    POOL = [(0x01A161, "LDA #$0C"), (0x01A247, "LDX #$0200"), (0x01A8F5, "SEP #$20")]

    def test_the_addresses_given_in_any_spelling_each_once(self):
        at = [check.parse_address(t) for t in ("01A8F5", "$01:A161", "$01a8f5")]
        self.assertEqual(check.choose(self.POOL, 25, 1, at),
                         [(0x01A161, "LDA #$0C"), (0x01A8F5, "SEP #$20")])

    def test_an_address_that_is_no_candidate_is_named(self):
        with self.assertRaisesRegex(ValueError, r"01:A162"):
            check.choose(self.POOL, 25, 1, [0x01A161, 0x01A162])

    def test_malformed_addresses_are_refused(self):
        for text in ("A161", "1A161", "01A1610", "01:A16G", ""):
            with self.subTest(text=text), self.assertRaises(ValueError):
                check.parse_address(text)

    def test_a_malformed_address_stops_the_run_before_any_build(self):
        with self.assertRaises(SystemExit) as err, contextlib.redirect_stderr(io.StringIO()):
            check.main([tempfile.gettempdir(), "bank01_A000_AFFF", "--at", "A161"])
        self.assertEqual(err.exception.code, 2)

    def test_without_at_the_seed_chooses_count(self):
        got = check.choose(self.POOL, 2, 1)
        self.assertEqual(got, sorted(got))
        self.assertEqual(len(got), 2)
        self.assertEqual(got, check.choose(self.POOL, 2, 1))
        with self.assertRaises(ValueError):
            check.choose(self.POOL, 4, 1)


if __name__ == "__main__":
    unittest.main()
