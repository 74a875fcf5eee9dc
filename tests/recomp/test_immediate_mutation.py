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

    def test_a_flipped_image_the_generator_refuses_is_caught_other_build_failures_are_not(self):
        refused = "recomp: error: /tmp/ws_1/config/r.toml: entry $00:DD98: outside item $00:DDBE is reached by no code"
        kind, without, note = check.sort_build_failure(check.GENERATOR_NOTE + refused)
        self.assertEqual((kind, without), (check.CAUGHT, True))
        self.assertEqual(note, check.REFUSED_NOTE + "recomp: error: r.toml: entry $00:DD98: outside item $00:DDBE "
                         "is reached by no code")
        for error in ("gen.cpp does not compile: error: x", "the test program does not link"):
            self.assertEqual(check.sort_build_failure(error), (check.OTHER, False, check.BUILD_NOTE + error))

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


class Flips(unittest.TestCase):
    """The bits flipped of each instruction and their names in the table."""

    def test_rep_and_sep_flip_every_flag_but_m_and_x_the_rest_every_bit_of_the_width(self):
        self.assertEqual(check.flip_bits("REP #$20"), (0, 1, 2, 3, 6, 7))
        self.assertEqual(check.flip_bits("SEP #$30"), (0, 1, 2, 3, 6, 7))
        self.assertEqual(check.flip_bits("AND #$03"), tuple(range(8)))
        self.assertEqual(check.flip_bits("CPX #$000C"), tuple(range(16)))
        with self.assertRaises(ValueError):
            check.flip_bits("LDA $12")

    def test_a_flip_is_named_by_the_whole_operand_and_gives_back_its_bit_and_kind(self):
        for text, bit, name, kind in (("REP #$20", 3, "$20 -> $28", "REP/SEP flag bits"),
                                      ("SEP #$20", 0, "$20 -> $21", "REP/SEP flag bits"),
                                      ("AND #$03", 7, "$03 -> $83", "top bits"),
                                      ("LDA #$12", 0, "$12 -> $13", "bit 0"),
                                      ("CPX #$000C", 8, "$000C -> $010C", "bit 8"),
                                      ("CPX #$000C", 15, "$000C -> $800C", "top bits"),
                                      ("LDX #$0001", 0, "$0001 -> $0000", "bit 0"),
                                      ("AND #$7F", 4, "$7F -> $6F", "middle bits"),
                                      ("ORA #$00FF", 14, "$00FF -> $40FF", "middle bits"),
                                      ("ADC #$BAD7", 3, "$BAD7 -> $BADF", "middle bits")):
            with self.subTest(text=text, bit=bit):
                self.assertEqual(check.flip_text(text, bit), name)
                self.assertEqual(check.flip_bit(name), bit)
                self.assertEqual(check.flip_kind(text, name), kind)

    def test_every_bit_or_one_picked_by_the_seed_or_those_named(self):
        chosen = [(0x018C14, "REP #$20"), (0x00ADC9, "CPX #$000C"), (0x0EF40D, "AND #$03")]
        every = check.expand(chosen, "bank01_8800_8FFF", 1)
        self.assertEqual(len(every), 6 + 16 + 8)
        self.assertIn((0x00ADC9, "CPX #$000C", 8), every)
        one = check.expand(chosen, "bank01_8800_8FFF", 5, random_bit=True)
        self.assertEqual([f[0] for f in one], [a for a, _ in chosen])
        self.assertTrue(all(f[2] in check.flip_bits(f[1]) for f in one))
        self.assertEqual(one, check.expand(chosen, "bank01_8800_8FFF", 5, random_bit=True))
        # Some seed picks another bit than bit 0 for each instruction.
        picks = {check.expand(chosen, "bank01_8800_8FFF", s, random_bit=True)[1][2] for s in range(200)}
        self.assertEqual(picks, set(range(16)))
        self.assertEqual(check.expand(chosen, "bank01_8800_8FFF", 1, only=[8]), [(0x00ADC9, "CPX #$000C", 8)])

    def test_missing_leaves_out_the_flips_the_table_holds(self):
        chosen = [(0x018C14, "REP #$20"), (0x00ADC9, "CPX #$000C")]
        every = check.expand(chosen, "bank01_8800_8FFF", 1)
        held = {("bank01_8800_8FFF", "$01:8C14", "$20 -> $21"): "x",
                ("bank01_8800_8FFF", "$00:ADC9", "$000C -> $010C"): "x",
                # The same flip in another range is not this range's line.
                ("bank00_A80B_AFA8", "$00:ADC9", "$000C -> $000D"): "x"}
        left = check.not_in_table(every, "bank01_8800_8FFF", held)
        self.assertEqual(len(left), len(every) - 2)
        self.assertNotIn((0x018C14, "REP #$20", 0), left)
        self.assertNotIn((0x00ADC9, "CPX #$000C", 8), left)
        self.assertIn((0x00ADC9, "CPX #$000C", 0), left)


class Table(unittest.TestCase):
    """The outcome table: lines by range, address and flip, the hand-written
    reasons beside it joined to the flips of their own verdict alone, what
    fails a table, and what it covers."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="recomp_flip_table_")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.table = os.path.join(self.dir, "immediate_flips.tsv")

    CARRY = ("bank01_8800_8FFF", "$01:8891", "$20 -> $21")
    DECIMAL = ("bank01_8800_8FFF", "$01:8891", "$20 -> $28")
    CAUGHT = ("bank01_8800_8FFF", "$01:885D", "$01 -> $00")
    MISSED = ("bank00_E800_FFFF", "$00:E8FE", "$21 -> $20")

    def rows(self):
        line = check.table_line
        return {self.CARRY: line(self.CARRY[0], 0x018891, "REP #$20", self.CARRY[2], "equivalent", "passed"),
                self.DECIMAL: line(self.DECIMAL[0], 0x018891, "REP #$20", self.DECIMAL[2], "caught", "failed: A.B"),
                self.CAUGHT: line(self.CAUGHT[0], 0x01885D, "AND #$01", self.CAUGHT[2], "caught", "failed: A.B"),
                self.MISSED: line(self.MISSED[0], 0x00E8FE, "REP #$21", self.MISSED[2], "missed",
                                  "passed; the end state\tchanged")}

    def reasons(self, *lines):
        with open(check.reasons_path(self.table), "w") as fh:
            fh.write("# comment\n")
            for key, verdict, reason in lines:
                fh.write("\t".join(key + (verdict, reason)) + "\n")

    def faults(self):
        reasons = check.read_reasons(check.reasons_path(self.table))
        return check.table_faults(check.with_reasons(check.read_table(self.table), reasons), reasons)

    def test_reasons_join_the_flips_of_their_verdict_alone_and_the_table_reads_back(self):
        self.reasons((self.CARRY, "equivalent", "carry set again by the ASL"),
                     (self.CAUGHT, "equivalent", "a caught flip takes no reason"))
        check.write_table(self.table, self.rows())
        got = check.read_table(self.table)
        self.assertEqual(got[self.CARRY][6], "carry set again by the ASL")
        # Another flip of the same address takes none.
        self.assertEqual(got[self.DECIMAL][4::2], ["caught", ""])
        self.assertEqual(got[self.MISSED][4:], ["missed", "passed; the end state changed", ""])
        self.assertEqual(got[self.CAUGHT][4::2], ["caught", ""])
        with open(self.table) as fh:
            lines = [l for l in fh if not l.startswith("#")]
        # By range, address and bit; a tab in a note does not split its line.
        self.assertEqual([tuple(l.split("\t")[i] for i in (1, 3)) for l in lines],
                         [("$00:E8FE", "$21 -> $20"), ("$01:885D", "$01 -> $00"),
                          ("$01:8891", "$20 -> $21"), ("$01:8891", "$20 -> $28")])

    def test_only_an_unstated_reason_settles_a_miss(self):
        for verdict, kind in (("unstated", "unstated"), ("equivalent", "missed")):
            with self.subTest(verdict=verdict):
                self.reasons((self.MISSED, verdict, "the description states no value of the table"))
                got = check.write_table(self.table, self.rows())[self.MISSED]
                self.assertEqual(got[4], kind)
                self.assertEqual(got[6], "the description states no value of the table" if kind == "unstated"
                                 else "")
                self.assertEqual(check.read_table(self.table)[self.MISSED][4], kind)
                self.assertEqual(check.settled("missed", verdict), kind)
        # An unstated flip whose reason is gone is missed again.
        os.unlink(check.reasons_path(self.table))
        self.assertEqual(check.write_table(self.table, check.read_table(self.table))[self.MISSED][4], "missed")

    def test_a_miss_settled_by_an_equivalent_reason_fails_the_table(self):
        self.reasons((self.CARRY, "equivalent", "carry set again by the ASL"),
                     (self.MISSED, "equivalent", "written when the flip passed unchanged"))
        check.write_table(self.table, self.rows())
        faults = self.faults()
        self.assertEqual(len(faults), 1)
        self.assertIn("$00:E8FE REP #$21 $21 -> $20: missed", faults[0])
        with contextlib.redirect_stdout(io.StringIO()):
            self.assertEqual(check.table_verdict(check.read_table(self.table), [],
                                                 check.read_reasons(check.reasons_path(self.table))), 1)

    def test_reasons_of_the_wrong_verdict_and_of_caught_flips_fail_the_table(self):
        self.reasons((self.CARRY, "unstated", "the carry is not stated"),
                     (self.CAUGHT, "equivalent", "no test can show it"),
                     (self.MISSED, "unstated", "the description states no value of the table"))
        check.write_table(self.table, self.rows())
        faults = self.faults()
        self.assertEqual(len(faults), 2)
        self.assertIn("$01:885D AND #$01 $01 -> $00: caught, yet the reasons file gives it a reason", faults[0])
        self.assertIn("$01:8891 REP #$20 $20 -> $21: equivalent, but its reason was written for unstated",
                      faults[1])
        self.reasons((self.CARRY, "equivalent", "carry set again by the ASL"),
                     (self.MISSED, "unstated", "the description states no value of the table"))
        self.assertEqual(self.faults(), [])

    def test_a_run_that_changes_a_verdict_fails_unless_it_catches_a_miss(self):
        # A survivor that a test catches now is no failing change; where it
        # had a reason, that reason fails the table (above).
        for old, new, fails in (("caught", "equivalent", True), ("equivalent", "missed", True),
                                ("equivalent", "caught", False), ("unstated", "caught", False),
                                ("unstated", "equivalent", True), ("caught", "other", True),
                                ("missed", "caught", False), ("other", "caught", False),
                                ("missed", "unstated", False), ("unstated", "missed", False),
                                ("equivalent", "equivalent", False)):
            with self.subTest(old=old, new=new):
                self.assertEqual(check.verdict_changed(old, new), fails)
        rows = check.with_reasons(self.rows(), {})
        rows = {k: r for k, r in rows.items() if r[4] == "caught"}
        with contextlib.redirect_stdout(io.StringIO()) as out:
            self.assertEqual(check.table_verdict(rows, [], {}), 0)
            self.assertEqual(check.table_verdict(rows, [(self.CAUGHT, "caught", "equivalent")], {}), 1)
        self.assertIn("$01:885D $01 -> $00: the table says caught, the run equivalent", out.getvalue())

    def test_malformed_lines_stop_the_run(self):
        for text in ("bank01_8800_8FFF\t$01:8891\tREP #$20\t$20 -> $21\tsurvived\tnote\t\n",
                     "bank01_8800_8FFF\t$01:8891\tREP #$20\n",
                     "bank01_8800_8FFF\t$01:8891\tREP $20\t$20 -> $21\tcaught\tnote\t\n"):
            with self.subTest(text=text):
                with open(self.table, "w") as fh:
                    fh.write(text)
                with self.assertRaises(SystemExit):
                    check.read_table(self.table)
        key = "bank01_8800_8FFF\t$01:8891\t$20 -> $21\t"
        for text in (key + "equivalent\t \n", key + "carry set again\n", key + "caught\tcarry set again\n",
                     key + "equivalent\tone\n" + key + "unstated\ttwo\n"):
            with self.subTest(text=text):
                with open(check.reasons_path(self.table), "w") as fh:
                    fh.write(text)
                with self.assertRaises(SystemExit):
                    check.read_reasons(check.reasons_path(self.table))

    def test_a_run_files_each_flip_alone_and_keeps_what_others_wrote_since(self):
        # Two runs share the table; between a run's flips another run (a
        # re-check) refiles its first flip and a hand takes another line out.
        check.write_table(self.table, self.rows())
        run = object.__new__(check.Shared)
        run.a = type("A", (), {"compare": False})()
        run.table_path = self.table
        run.old_rows = check.read_table(self.table)
        run.rows, run.changed = dict(run.old_rows), []
        run.note("bank01_8800_8FFF", 0x01885D, "AND #$01", "$01 -> $81", "caught", "failed: A.B")
        rows = check.read_table(self.table)
        key = ("bank01_8800_8FFF", "$01:885D", "$01 -> $81")
        rows[key] = check.table_line(*key[:1], 0x01885D, "AND #$01", key[2], "caught", "failed: C.D")
        del rows[self.CAUGHT]
        check.write_table(self.table, rows)
        run.note("bank01_8800_8FFF", 0x018891, "REP #$20", "$20 -> $22", "equivalent", "passed")
        after = check.read_table(self.table)
        self.assertIn(("bank01_8800_8FFF", "$01:8891", "$20 -> $22"), after)
        self.assertNotIn(self.CAUGHT, after)
        self.assertEqual(after[key][5], "failed: C.D")

    def test_coverage_names_the_ranges_held_in_full_and_the_verdicts_per_kind(self):
        rows = check.with_reasons(self.rows(), {})
        pools = {"bank01_8800_8FFF": [(0x01885D, "AND #$01")],
                 "bank00_E800_FFFF": [(0x00E8FE, "REP #$21"), (0x00E900, "LDA #$0040")]}
        out = check.coverage(pools, rows)
        self.assertIn("bank01_8800_8FFF: 1 of 8 flips in the table; caught 1, equivalent 0, missed 0, "
                      "unstated 0, other 0; equivalent without a reason 0", out)
        self.assertIn("bank00_E800_FFFF: 1 of 22 flips in the table; caught 0, equivalent 0, missed 1, "
                      "unstated 0, other 0; equivalent without a reason 0", out)
        # A range is held in full only with every bit of every operand.
        for bit in range(1, 7):
            flip = check.flip_text("AND #$01", bit)
            rows[("bank01_8800_8FFF", "$01:885D", flip)] = check.table_line(
                "bank01_8800_8FFF", 0x01885D, "AND #$01", flip, "caught", "failed: A.B")
        self.assertIn("not in full: 2 ranges, 30 flips: bank00_E800_FFFF bank01_8800_8FFF",
                      check.coverage(pools, rows))
        rows[("bank01_8800_8FFF", "$01:885D", "$01 -> $81")] = check.table_line(
            "bank01_8800_8FFF", 0x01885D, "AND #$01", "$01 -> $81", "caught", "failed: A.B")
        out = check.coverage(pools, rows)
        self.assertIn("in full: 1 ranges, 8 flips: bank01_8800_8FFF", out)
        self.assertIn("not in full: 1 ranges, 22 flips: bank00_E800_FFFF", out)
        self.assertEqual(out[-5:], ["REP/SEP flag bits: caught 0, equivalent 0, missed 1, unstated 0, other 0 of 1",
                                    "bit 0: caught 1, equivalent 0, missed 0, unstated 0, other 0 of 1",
                                    "top bits: caught 1, equivalent 0, missed 0, unstated 0, other 0 of 1",
                                    "bit 8: caught 0, equivalent 0, missed 0, unstated 0, other 0 of 0",
                                    "middle bits: caught 6, equivalent 0, missed 0, unstated 0, other 0 of 6"])


class RepositoryTable(unittest.TestCase):
    """The flip table kept beside the check (tools/recomp/immediate_flips.tsv):
    no missed flip, every survivor with the reason of its verdict, every bit
    of every operand flipped in the ranges held in full, and the flips of the
    values the routines' descriptions state caught."""

    TABLE = os.path.join(os.path.dirname(SCRIPT), "immediate_flips.tsv")
    # Ranges whose every traced immediate has each bit of its list flipped
    # in the table.
    IN_FULL = ("bank08_C533_C685", "bank08_CE78_CF79", "bank08_BDBF_BEE9", "bank08_D08C_D4AF",
               "bank0E_8000_FFFF", "bank00_D050_D7FD", "bank00_C000_CFFF", "bank01_D802_DFFF",
               "bank01_C000_CFFF")
    # Stated values: the delay masks, a table base, a load of a table base,
    # a record index mask, a request mask, the negative-offset fill, the row
    # mask of the menu, a button mask; and the table loops' counts whose
    # flips store outside the table.
    CAUGHT = (("bank08_C533_C685", "$08:C5BC", "$7F -> $6F"),
              ("bank08_CE78_CF79", "$08:CE87", "$BAD7 -> $BADF"),
              ("bank08_D08C_D4AF", "$08:D496", "$A8F4 -> $A8FC"),
              ("bank0E_8000_FFFF", "$0E:F40D", "$03 -> $13"),
              ("bank08_BDBF_BEE9", "$08:BEDA", "$7F -> $77"),
              ("bank00_D050_D7FD", "$00:D6DF", "$7F -> $3F"),
              ("bank00_C000_CFFF", "$00:CBE0", "$00FF -> $40FF"),
              ("bank01_C000_CFFF", "$01:C1D6", "$FC -> $EC"),
              ("bank01_D802_DFFF", "$01:D93F", "$7F -> $5F"),
              ("bank00_87A7_9762", "$00:9550", "$000E -> $010E"),
              ("bank00_87A7_9762", "$00:9550", "$000E -> $800E"),
              ("bank00_87A7_9762", "$00:955F", "$000F -> $010F"),
              ("bank00_87A7_9762", "$00:955F", "$000F -> $800F"),
              ("bank00_87A7_9762", "$00:956A", "$0007 -> $0107"),
              ("bank00_87A7_9762", "$00:956A", "$0007 -> $8007"))

    def setUp(self):
        self.reasons = check.read_reasons(check.reasons_path(self.TABLE))
        self.rows = check.with_reasons(check.read_table(self.TABLE), self.reasons)

    def test_the_table_has_no_fault(self):
        self.assertEqual(check.table_faults(self.rows, self.reasons), [])

    def test_the_ranges_held_in_full_flip_every_bit_of_every_operand(self):
        for rng in self.IN_FULL:
            texts = {r[1]: r[2] for r in self.rows.values() if r[0] == rng}
            self.assertTrue(texts, rng)
            for addr, text in sorted(texts.items()):
                for bit in check.flip_bits(text):
                    with self.subTest(range=rng, address=addr, bit=bit):
                        self.assertIn((rng, addr, check.flip_text(text, bit)), self.rows)

    def test_the_stated_values_are_caught(self):
        for key in self.CAUGHT:
            with self.subTest(flip=key):
                self.assertIn(key, self.rows)
                self.assertEqual(self.rows[key][4], check.CAUGHT)
