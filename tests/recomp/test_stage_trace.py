"""Tracing stage: M/X followed through REP, SEP and PHP/PLP, the states and
block starts a variant reaches, and where transfers go."""

import unittest

from recomp_fixture import make_run, routine
from kvlrecomp.trace import Body, classify, trace


def traced(code, toml, variant="M1X0", entry=0x008000):
    run = make_run(code, toml)
    body = Body(run, run.config.entries[entry], variant)
    trace(body)
    return run, body


class FlagTracking(unittest.TestCase):
    def test_rep_sep_and_php_plp_set_the_widths_of_what_follows(self):
        # $8000 PHP / REP #$30 / LDA #$1234 / LDX #$5678 / PLP / LDA #$12 / RTS
        code = [0x08, 0xC2, 0x30, 0xA9, 0x34, 0x12, 0xA2, 0x78, 0x56, 0x28, 0xA9, 0x12, 0x60]
        run, body = traced({0x8000: code}, routine(0x8000))
        self.assertEqual(run.errors, [])
        states = sorted((a & 0xFFFF, m, x, ins.mn, ins.length) for (a, m, x), ins in body.insts.items())
        self.assertEqual(states, [(0x8000, 1, 0, "PHP", 1), (0x8001, 1, 0, "REP", 2),
                                  (0x8003, 0, 0, "LDA", 3), (0x8006, 0, 0, "LDX", 3),
                                  (0x8009, 0, 0, "PLP", 1), (0x800A, 1, 0, "LDA", 2),
                                  (0x800C, 1, 0, "RTS", 1)])

    def test_one_address_reached_with_two_flag_states_is_traced_twice(self):
        # $8000 BCC $8004 / REP #$20 / $8004 LDA #imm / RTS
        # ($8006 is the RTS after the 8-bit LDA, $8007 the one after the 16-bit one)
        code = [0x90, 0x02, 0xC2, 0x20, 0xA9, 0x60, 0x60, 0x60]
        run, body = traced({0x8000: code}, routine(0x8000))
        self.assertEqual(run.errors, [])
        self.assertEqual(body.insts[(0x8004, 1, 0)].length, 2)
        self.assertEqual(body.insts[(0x8004, 0, 0)].length, 3)
        self.assertEqual(sorted(a for a, _, _ in body.insts), [0x8000, 0x8002, 0x8004, 0x8004, 0x8006, 0x8007])
        # The fall-through after REP is no block start; the branch target is.
        self.assertEqual(sorted(body.block_starts), [(0x8000, 1, 0), (0x8002, 1, 0), (0x8004, 1, 0)])

    def test_untrackable_flags_are_errors(self):
        cases = [
            ("PLP without PHP", [0x28, 0x60], "", "PLP at $00:8000 pulls flags that cannot be tracked"),
            # $8000 BCC $8003 / PHP / $8003 RTS: $8003 reached with and without the push
            ("two PHP states", [0x90, 0x01, 0x08, 0x60], "", "$00:8003 is reached with two different PHP/PLP states"),
        ]
        for name, code, extra, message in cases:
            with self.subTest(name):
                run, body = traced({0x8000: code}, routine(0x8000, extra=extra))
                self.assertFalse(body.ok)
                self.assertEqual(len(run.errors), 1)
                self.assertTrue(run.errors[0].endswith(message), run.errors[0])
                self.assertTrue(run.errors[0].startswith(body.entry.path))

    def test_an_untracked_plp_before_a_return_is_allowed_and_used(self):
        run, body = traced({0x8000: [0x28, 0x6B]}, routine(0x8000, extra="untracked_plp = [0x008000]"))
        self.assertEqual(run.errors, [])
        self.assertIn(("untracked_plp", 0x8000, 0x8000), run.used)


class Transfers(unittest.TestCase):
    def test_where_a_transfer_goes(self):
        toml = (routine(0x8000, extra="follow = [0x008020]\noutside = [0x008030]") +
                routine(0x8010) + routine(0x8020))
        run, body = traced({0x8000: [0x60], 0x8010: [0x60], 0x8020: [0x60]},
                           "external = [0x008040]\n" + toml)
        cases = [(0x8000, "body"),      # the entry itself
                 (0x8010, "tail"),      # another entry
                 (0x8020, "body"),      # an entry the body follows
                 (0x8030, "outside"),   # listed outside
                 (0x8040, "tail"),      # external
                 (0x8050, "body")]      # no entry: traced into the body
        for target, kind in cases:
            with self.subTest(target="%04X" % target):
                self.assertEqual(classify(body, target), kind)
        self.assertTrue({("follow", 0x8000, 0x8020), ("outside", 0x8000, 0x8030),
                         ("external", 0x8040)} <= run.used)

    def test_block_starts_and_what_the_trace_does_not_enter(self):
        # $8000 JSR $8010 / $8003 BEQ $8008 / $8005 JMP $8010 / $8008 JML $008020
        code = [0x20, 0x10, 0x80, 0xF0, 0x03, 0x4C, 0x10, 0x80, 0x5C, 0x20, 0x80, 0x00]
        run, body = traced({0x8000: code, 0x8010: [0x60], 0x8020: [0x60]},
                           routine(0x8000) + routine(0x8010) + routine(0x8020))
        self.assertEqual(run.errors, [])
        self.assertEqual(sorted(a for a, _, _ in body.block_starts), [0x8000, 0x8003, 0x8005, 0x8008])
        self.assertEqual(sorted(a for a, _, _ in body.insts), [0x8000, 0x8003, 0x8005, 0x8008])

    def test_calls_and_indirect_jumps_need_configuration(self):
        cases = [([0x20, 0x00, 0x90], "", "JSR at $00:8000 calls $00:9000, which is neither an entry nor external"),
                 ([0x6C, 0x00, 0x90], "", "JMP at $00:8000 has no known target"),
                 ([0x7C, 0x00, 0x90], "[[entry.jump_table]]\nsite = 0x008000\ncount = 2", None),
                 ([0x6C, 0x00, 0x90], "unresolved = [0x008000]", None)]
        for code, extra, message in cases:
            with self.subTest(code=code, extra=extra):
                run, body = traced({0x8000: code}, routine(0x8000, extra=extra))
                if message is None:
                    self.assertEqual(run.errors, [])
                else:
                    self.assertIn(message, run.errors[0])


class ExitFlags(unittest.TestCase):
    # $8000 JSR $9000 / $8003 LDA #imm / RTS: the callee returns with 16-bit A.
    CODE = [0x20, 0x00, 0x90, 0xA9, 0x34, 0x12, 0x60]

    def test_the_return_point_takes_the_callees_exit_widths(self):
        toml = "external = [0x009000]\nexit_flags = [{ addr = 0x009000, m = 0 }]\n" + routine(0x8000)
        run, body = traced({0x8000: self.CODE}, toml)
        self.assertEqual(run.errors, [])
        self.assertEqual(body.insts[(0x8003, 0, 0)].length, 3)
        self.assertIn((0x8003, 0, 0), body.block_starts)
        self.assertNotIn((0x8003, 1, 0), body.insts)
        self.assertIn(("exit_flags", 0x9000), run.used)

    def test_without_an_item_the_call_keeps_the_callers_widths(self):
        run, body = traced({0x8000: self.CODE}, "external = [0x009000]\n" + routine(0x8000))
        self.assertEqual(body.insts[(0x8003, 1, 0)].length, 2)

    def test_malformed_or_conflicting_items_are_refused(self):
        from recomp_fixture import RANGE, config
        from kvlrecomp.load import ConfigError
        for items in ("[{ addr = 0x009000 }]", "[{ addr = 0x009000, m = 2 }]",
                      "[{ addr = 0x009000, m = 0, y = 1 }]", "[0x009000]"):
            with self.subTest(items):
                with self.assertRaises(ConfigError):
                    config({"a.toml": RANGE + "exit_flags = %s\n" % items})
        with self.assertRaisesRegex(ConfigError, "differ"):
            config({"a.toml": RANGE + "exit_flags = [{ addr = 0x009000, m = 0 }]\n",
                    "b.toml": RANGE.replace("0x8000", "0x8000") + "exit_flags = [{ addr = 0x009000, m = 1 }]\n"})


class Reread(unittest.TestCase):
    # $8000 REP #$20 / JSR $9000 / $8005 LDA #imm / RTS: a 16-bit immediate,
    # or, read with an 8-bit accumulator, LDA #$34 / $8007 ASL A / RTS.
    CODE = [0xC2, 0x20, 0x20, 0x00, 0x90, 0xA9, 0x34, 0x0A, 0x60]
    ITEM = 'reread = [{ call = 0x009000, m = 1, x = 0 }]\n'

    def test_the_code_after_the_call_is_read_with_both_widths(self):
        run, body = traced({0x8000: self.CODE}, "external = [0x009000]\n" + routine(0x8000, extra=self.ITEM))
        self.assertEqual(run.errors, [])
        self.assertEqual(body.insts[(0x8005, 0, 0)].length, 3)
        self.assertEqual(body.insts[(0x8005, 1, 0)].length, 2)
        self.assertEqual(body.insts[(0x8007, 1, 0)].mn, "ASL")
        self.assertIn((0x8005, 1, 0), body.block_starts)
        self.assertIn(("reread", 0x8000, 0x9000), run.used)

    def test_a_call_already_made_with_those_widths_reads_once(self):
        code = [0x20, 0x00, 0x90, 0x60]
        run, body = traced({0x8000: code}, "external = [0x009000]\n" + routine(0x8000, extra=self.ITEM))
        self.assertEqual(sorted(k for k in body.insts if k[0] == 0x8003), [(0x8003, 1, 0)])
        self.assertNotIn(("reread", 0x8000, 0x9000), run.used)

    def test_malformed_items_are_refused(self):
        from recomp_fixture import RANGE, config
        from kvlrecomp.load import ConfigError
        for item in ("[{ call = 0x009000 }]", "[{ call = 0x009000, m = 2, x = 0 }]", "[0x009000]",
                     "[{ call = 0x009000, m = 1, x = 0, y = 1 }]"):
            with self.subTest(item):
                with self.assertRaises(ConfigError):
                    config({"a.toml": RANGE + routine(0x8000, extra="reread = %s\n" % item)})


if __name__ == "__main__":
    unittest.main()
