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
        # A pool no larger than the count is flipped whole, whatever the seed.
        self.assertEqual(check.choose(self.POOL, 4, 1), sorted(self.POOL))
        self.assertEqual(check.choose(self.POOL, 4, 7), sorted(self.POOL))


class Kinds(unittest.TestCase):
    BASE = {("00A06D", "M1X0", "12", "0"): ("1111AAAA", "2222BBBB"),
            ("00A0A4", "M1X0", "40", "1"): ("3333CCCC", "4444DDDD")}

    def test_a_pass_with_every_end_state_as_before_is_equivalent(self):
        kind, _, note = check.sort_run(0, "", [], self.BASE, dict(self.BASE))
        self.assertEqual(kind, check.EQUIVALENT)
        self.assertIn("2 runs", note)

    def test_a_pass_with_a_changed_end_state_is_missed_and_names_the_line(self):
        for changed in ({("00A0A4", "M1X0", "40", "1"): ("3333CCCC", "0000DDDD")},
                        {("00A0A4", "M1X0", "40", "1"): ("0333CCCC", "4444DDDD")}):
            states = dict(self.BASE)
            states.update(changed)
            kind, without, note = check.sort_run(0, "", [], self.BASE, states)
            self.assertEqual((kind, without), (check.MISSED, False))
            self.assertIn("$00A0A4 M1X0 line 40 seed 1", note)

    def test_a_run_that_lost_or_gained_a_case_line_is_missed(self):
        fewer = {k: v for k, v in self.BASE.items() if k[0] == "00A06D"}
        self.assertEqual(check.sort_run(0, "", [], self.BASE, fewer)[0], check.MISSED)
        more = dict(self.BASE)
        more[("00A0D9", "M1X0", "50", "0")] = ("0", "0")
        self.assertEqual(check.sort_run(0, "", [], self.BASE, more)[0], check.MISSED)

    def test_a_change_only_beyond_the_return_is_equivalent_and_says_so(self):
        # Full digests of both runs, then the two without what the return
        # leaves to the caller (registers, N V Z C, the free stack).
        base = {("01D354", "M1X0", "18", "0"): ("1111AAAA", "2222BBBB", "5555EEEE", "6666FFFF")}
        only_regs = {("01D354", "M1X0", "18", "0"): ("1011AAAA", "2022BBBB", "5555EEEE", "6666FFFF")}
        kind, _, note = check.sort_run(0, "", [], base, only_regs)
        self.assertEqual(kind, check.EQUIVALENT)
        self.assertIn("only the registers and flags at the return", note)
        self.assertIn("$01D354 M1X0 line 18 seed 0", note)
        # Memory changed too: missed; and a state without the second pair
        # (an older test program) never counts as changed only beyond it.
        beyond = {("01D354", "M1X0", "18", "0"): ("1011AAAA", "2022BBBB", "5555EEEE", "0666FFFF")}
        self.assertEqual(check.sort_run(0, "", [], base, beyond)[0], check.MISSED)
        self.assertEqual(check.sort_run(0, "", [], {k: v[:2] for k, v in base.items()},
                                        {k: v[:2] for k, v in only_regs.items()})[0], check.MISSED)

    def test_a_failed_test_is_caught_whatever_the_end_states(self):
        out = "[  FAILED  ] RangeA06D.InterruptEntry\n"
        kind, without, note = check.sort_run(1, out, [], self.BASE, {})
        self.assertEqual((kind, without), (check.CAUGHT, True))
        self.assertIn("RangeA06D.InterruptEntry", note)
        # Failures only in the --without suites: caught, but not without them.
        self.assertEqual(check.sort_run(1, out, ["RangeA06D"], self.BASE, {})[:2], (check.CAUGHT, False))
        # A crash before the summary is a failed test too.
        self.assertEqual(check.sort_run(-6, "", [], self.BASE, {})[0], check.CAUGHT)

    def test_other_flips_split_into_build_failures_and_time_outs(self):
        notes = [check.BUILD_NOTE + "the test program does not link",
                 check.TIME_LIMIT_NOTE + " 40 s", check.BUILD_NOTE + "gen.cpp does not compile"]
        self.assertEqual(check.other_causes(notes), (2, 1))
        self.assertEqual(check.other_causes([]), (0, 0))

    def test_end_states_are_read_for_the_range_alone(self):
        d = tempfile.mkdtemp(prefix="recomp_flip_states_")
        atexit.register(shutil.rmtree, d, True)
        path = os.path.join(d, "states.txt")
        with open(path, "w") as fh:
            fh.write("bank00_A06D_A7FC 00A06D M1X0 12 0 1111AAAA 2222BBBB\n"
                     "bank00_A06D_A7FC 00A0A4 M1X0 40 1 3333CCCC 4444DDDD 5555EEEE 6666FFFF\n"
                     "bank00_87A7_9762 0087A7 M1X0 3 0 0 0\n"
                     "truncated line\n")
        self.assertEqual(check.read_end_states(path, "bank00_A06D_A7FC"),
                         {("00A06D", "M1X0", "12", "0"): ("1111AAAA", "2222BBBB", None, None),
                          ("00A0A4", "M1X0", "40", "1"): ("3333CCCC", "4444DDDD", "5555EEEE", "6666FFFF")})
        self.assertEqual(check.read_end_states(os.path.join(d, "none.txt"), "bank00_A06D_A7FC"), {})


if __name__ == "__main__":
    unittest.main()


class Relink(unittest.TestCase):
    LINE = (": && /usr/bin/c++ -O1 main.o -o tests/t/prog lib/a.a -Wl,--push-state,--whole-archive "
            "gen/libgen.a -Wl,--pop-state rt/librt.a && :")

    def test_the_program_call_of_a_ninja_line(self):
        self.assertEqual(check.command_argv(": && ar qc gen/libgen.a 'a b.o' c.o && ranlib gen/libgen.a"),
                         ["ranlib", "gen/libgen.a"])
        self.assertEqual(check.command_argv("c++ -c x.cpp -o x.o")[:2], ["c++", "-c"])
        self.assertEqual(check.command_argv(": && :"), [])

    def test_the_library_gives_way_to_its_members_and_the_output_moves(self):
        argv = check.command_argv(self.LINE)
        got = check.relink_command(argv, "gen/libgen.a", ["gen/p0.o", "/ws/p1 x.o"], "tests/t/prog", "/ws/prog")
        self.assertEqual(got, ["/usr/bin/c++", "-O1", "main.o", "-o", "/ws/prog", "lib/a.a",
                               "-Wl,--push-state,--whole-archive", "gen/p0.o", "/ws/p1 x.o",
                               "-Wl,--pop-state", "rt/librt.a"])
        self.assertIn("gen/libgen.a", argv)  # the build's command stays as it was

    def test_a_command_without_the_library_or_output_once_is_refused(self):
        argv = check.command_argv(self.LINE)
        with self.assertRaises(ValueError):
            check.relink_command(argv, "gen/libother.a", [], "tests/t/prog", "/ws/prog")
        with self.assertRaises(ValueError):
            check.relink_command(argv + ["gen/libgen.a"], "gen/libgen.a", [], "tests/t/prog", "/ws/prog")
        with self.assertRaises(ValueError):
            check.relink_command(argv, "gen/libgen.a", [], "tests/t/other", "/ws/prog")


class Table(unittest.TestCase):
    """The outcome table: lines by range and address, the hand-written reasons
    beside it joined to the equivalent flips alone, and what it covers."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="recomp_flip_table_")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.table = os.path.join(self.dir, "immediate_flips.tsv")

    def rows(self):
        line = check.table_line
        return {("bank01_8800_8FFF", "$01:8891"): line("bank01_8800_8FFF", 0x018891, "REP #$20", "$20 -> $21",
                                                      "equivalent", "passed"),
                ("bank01_8800_8FFF", "$01:885D"): line("bank01_8800_8FFF", 0x01885D, "AND #$01", "$01 -> $00",
                                                      "caught", "failed: A.B"),
                ("bank00_E800_FFFF", "$00:E8FE"): line("bank00_E800_FFFF", 0x00E8FE, "REP #$21", "$21 -> $20",
                                                      "missed", "passed; the end state\tchanged")}

    def test_reasons_join_the_equivalent_flips_alone_and_the_table_reads_back(self):
        with open(check.reasons_path(self.table), "w") as fh:
            fh.write("# comment\n")
            fh.write("bank01_8800_8FFF\t$01:8891\t$20 -> $21\tcarry set again by the ASL\n")
            fh.write("bank01_8800_8FFF\t$01:885D\t$01 -> $00\ta caught flip takes no reason\n")
        check.write_table(self.table, self.rows())
        got = check.read_table(self.table)
        self.assertEqual(got[("bank01_8800_8FFF", "$01:8891")][6], "carry set again by the ASL")
        self.assertEqual(got[("bank00_E800_FFFF", "$00:E8FE")][4:], ["missed", "passed; the end state changed", ""])
        self.assertEqual(got[("bank01_8800_8FFF", "$01:885D")][4::2], ["caught", ""])
        # A tab in a note does not split its line.
        self.assertEqual(got[("bank00_E800_FFFF", "$00:E8FE")][5], "passed; the end state changed")
        with open(self.table) as fh:
            lines = [l for l in fh if not l.startswith("#")]
        self.assertEqual([l.split("\t")[1] for l in lines], ["$00:E8FE", "$01:885D", "$01:8891"])

    def test_a_missed_flip_with_a_reason_is_unstated_and_missed_again_without(self):
        reasons = check.reasons_path(self.table)
        with open(reasons, "w") as fh:
            fh.write("bank00_E800_FFFF\t$00:E8FE\t$21 -> $20\tthe description states no value of the table\n")
        got = check.write_table(self.table, self.rows())[("bank00_E800_FFFF", "$00:E8FE")]
        self.assertEqual((got[4], got[6]), ("unstated", "the description states no value of the table"))
        self.assertEqual(check.read_table(self.table)[("bank00_E800_FFFF", "$00:E8FE")][4], "unstated")
        os.unlink(reasons)
        got = check.write_table(self.table, check.read_table(self.table))[("bank00_E800_FFFF", "$00:E8FE")]
        self.assertEqual((got[4], got[6]), ("missed", ""))

    def test_a_reason_for_another_flip_of_the_address_is_not_taken(self):
        with open(check.reasons_path(self.table), "w") as fh:
            fh.write("bank01_8800_8FFF\t$01:8891\t$21 -> $20\tanother flip\n")
        self.assertEqual(check.write_table(self.table, self.rows())[("bank01_8800_8FFF", "$01:8891")][6], "")

    def test_malformed_lines_stop_the_run(self):
        for text in ("bank01_8800_8FFF\t$01:8891\tREP #$20\t$20 -> $21\tsurvived\tnote\t\n",
                     "bank01_8800_8FFF\t$01:8891\tREP #$20\n"):
            with self.subTest(text=text):
                with open(self.table, "w") as fh:
                    fh.write(text)
                with self.assertRaises(SystemExit):
                    check.read_table(self.table)
        with open(check.reasons_path(self.table), "w") as fh:
            fh.write("bank01_8800_8FFF\t$01:8891\t$20 -> $21\t \n")
        with self.assertRaises(SystemExit):
            check.read_reasons(check.reasons_path(self.table))

    def test_coverage_names_the_ranges_held_in_full(self):
        rows = check.with_reasons(self.rows(), {})
        pools = {"bank01_8800_8FFF": [(0x01885D, "AND #$01"), (0x018891, "REP #$20")],
                 "bank00_E800_FFFF": [(0x00E8FE, "REP #$21"), (0x00E900, "LDA #$0040")]}
        out = check.coverage(pools, rows)
        self.assertIn("bank01_8800_8FFF: 2 of 2 candidates in the table; caught 1, equivalent 1, missed 0, unstated 0, "
                      "other 0; equivalent without a reason 1", out)
        self.assertIn("bank00_E800_FFFF: 1 of 2 candidates in the table; caught 0, equivalent 0, missed 1, unstated 0, "
                      "other 0; equivalent without a reason 0", out)
        self.assertEqual(out[-2], "in full: 1 ranges, 2 candidates: bank01_8800_8FFF")
        self.assertEqual(out[-1], "not in full: 1 ranges, 2 candidates: bank00_E800_FFFF")
