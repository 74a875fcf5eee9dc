"""The survivor reason drafter: it names the instruction that replaces what
a flip changes where every path shows one, and refuses where a path reads
it, leaves the traced code or returns to callers it cannot list."""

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

import flip_reason_draft as draft  # noqa: E402

HEAD = "bank = 0x00\nstart = 0x8000\nend = 0xFFFF\n"


def entry(addr, variants=("M1X0",), extra=""):
    vs = ", ".join('"%s"' % v for v in variants)
    return '[[entry]]\naddr = 0x%06X\nprefix = "fn"\nvariants = [%s]\n%s\n' % (addr, vs, extra)


def tempdir():
    d = tempfile.mkdtemp(prefix="recomp_draft_")
    atexit.register(shutil.rmtree, d, True)
    return d


def code(parts, entries):
    d = tempdir()
    with open(os.path.join(d, "bank00_8000_FFFF.toml"), "w") as fh:
        fh.write(HEAD + "".join(entries))
    return draft.Code(rom(parts), d)


# $8100 JSR $8000 / LSR A / STA $12 / RTS, the only caller of $8000;
# $8200 JSR $8100 / RTS.
CALLER = {0x8100: [0x20, 0x00, 0x80, 0x4A, 0x85, 0x12, 0x60],
          0x8200: [0x20, 0x00, 0x81, 0x60]}
CALLER_ENTRIES = [entry(0x8100), entry(0x8200)]


class Bits(unittest.TestCase):
    """Flips of other bits than bit 0: a REP or SEP flag, a top bit, bit 8."""

    def test_a_flag_bit_of_sep_is_that_flag_and_i_and_d_are_refused(self):
        # $8000 SEP #$20 / LDA $10 / STA $12 / RTS: the LDA replaces N and Z.
        c = code({0x8000: [0xE2, 0x20, 0xA5, 0x10, 0x85, 0x12, 0x60], **CALLER},
                 [entry(0x8000)] + CALLER_ENTRIES)
        self.assertEqual(draft.draft(c, 0x8000, 7),
                         "the N flag it sets is replaced before any use, on every path: "
                         "N by the LDA $10 at $00:8002")
        for bit, flag in ((2, "I"), (3, "D")):
            with self.subTest(bit=bit):
                self.assertEqual(draft.draft(c, 0x8000, bit),
                                 "cannot prove: the flip changes the %s flag, which the walk does not follow" % flag)

    def test_a_top_bit_taints_n_and_a_high_byte_read_8_bits_wide_is_refused(self):
        # $8000 LDA #$80 / STA $10 / RTS with 8-bit A: bit 7 reaches the store.
        c = code({0x8000: [0xA9, 0x80, 0x85, 0x10, 0x60], **CALLER}, [entry(0x8000)] + CALLER_ENTRIES)
        self.assertEqual(draft.draft(c, 0x8000, 7), "cannot prove: A is read by the STA $10 at $00:8002")
        self.assertRegex(draft.draft(c, 0x8000, 8), r"^cannot prove: LDA #\$80 at \$00:8000 is read with an "
                                                    r"8-bit operand here")
        self.assertEqual(draft.flip_bit("$000C -> $010C"), 8)


class Proven(unittest.TestCase):
    def test_the_carry_replaced_by_a_clc_before_the_add(self):
        # $8000 SEP #$20 / CLC / ADC #$01 / STA $10 / RTS
        c = code({0x8000: [0xE2, 0x20, 0x18, 0x69, 0x01, 0x85, 0x10, 0x60], **CALLER},
                 [entry(0x8000)] + CALLER_ENTRIES)
        self.assertEqual(draft.draft(c, 0x8000),
                         "the carry it sets is replaced before any use, on every path: "
                         "the carry by the CLC at $00:8002")

    def test_both_ways_of_a_branch_each_replacing_it(self):
        # $8000 SEP #$20 / LDA $10 / BEQ $8009 / CLC / STA $12 / RTS;
        # $8009 SEC / RTS... reached by the branch: SEC replaces the carry.
        c = code({0x8000: [0xE2, 0x20, 0xA5, 0x10, 0xF0, 0x03, 0x18, 0x85, 0x12, 0x38, 0x60],
                  **CALLER}, [entry(0x8000)] + CALLER_ENTRIES)
        self.assertEqual(draft.draft(c, 0x8000),
                         "the carry it sets is replaced before any use, on every path: "
                         "the carry by the CLC at $00:8006 or the SEC at $00:8009")

    def test_through_the_return_to_the_traced_caller(self):
        # $8000 SEP #$20 / RTS: the caller's LSR A at $8103 replaces the carry.
        c = code({0x8000: [0xE2, 0x20, 0x60], **CALLER}, [entry(0x8000)] + CALLER_ENTRIES)
        self.assertIn("the carry by the LSR A at $00:8103", draft.draft(c, 0x8000))

    def test_a_register_moved_then_replaced(self):
        # $8000 LDA #$01 / TAX / LDA $10 / LDX $12 / STX $14 / STA $16 / RTS
        c = code({0x8000: [0xA9, 0x01, 0xAA, 0xA5, 0x10, 0xA6, 0x12, 0x86, 0x14, 0x85, 0x16, 0x60],
                  **CALLER}, [entry(0x8000)] + CALLER_ENTRIES)
        got = draft.draft(c, 0x8000)
        self.assertIn("A by the LDA $10 at $00:8003", got)
        self.assertIn("X by the LDX $12 at $00:8005", got)
        self.assertIn("Z by the LDA $10 at $00:8003", got)

    def test_code_after_a_call_read_with_the_widths_the_callee_left(self):
        # $8000 SEP #$20 / JSR $8300 / LSR A / RTS; $8300 SEP #$10 / RTS. The
        # trace reads $8005 with 16-bit index registers only; the walk goes
        # on there with the callee's 8-bit ones, decoding it afresh.
        c = code({0x8000: [0xE2, 0x20, 0x20, 0x00, 0x83, 0x4A, 0x60],
                  0x8300: [0xE2, 0x10, 0x60], **CALLER}, [entry(0x8000), entry(0x8300)] + CALLER_ENTRIES)
        self.assertEqual(draft.draft(c, 0x8000),
                         "the carry it sets is replaced before any use, on every path: "
                         "the carry by the LSR A at $00:8005")

    def test_a_return_into_no_traced_instruction_start_refuses(self):
        # As above with LDY #$0005 after the call: under the callee's 8-bit
        # index registers it is two bytes long, and $8007 starts no traced
        # instruction.
        c = code({0x8000: [0xE2, 0x20, 0x20, 0x00, 0x83, 0xA0, 0x05, 0x00, 0x4A, 0x60],
                  0x8300: [0xE2, 0x10, 0x60], **CALLER}, [entry(0x8000), entry(0x8300)] + CALLER_ENTRIES)
        self.assertEqual(draft.draft(c, 0x8000),
                         "cannot prove: the trace holds no code at $00:8007 (m=1, x=1) that a path reaches")

    def test_every_case_of_a_listed_jump_table(self):
        # $8000 SEP #$20 / LDX $10 / JMP ($9000,X); the table's cases $8300
        # (CLC / RTS) and $8310 (LSR A / RTS) both replace the carry.
        parts = {0x8000: [0xE2, 0x20, 0xA6, 0x10, 0x7C, 0x00, 0x90], 0x9000: [0x00, 0x83, 0x10, 0x83],
                 0x8300: [0x18, 0x60], 0x8310: [0x4A, 0x60], **CALLER}
        table = "[[entry.jump_table]]\nsite = 0x008004\ncount = 2\n"
        c = code(parts, [entry(0x8000, extra=table), entry(0x8300), entry(0x8310)] + CALLER_ENTRIES)
        self.assertEqual(draft.draft(c, 0x8000),
                         "the carry it sets is replaced before any use, on every path: "
                         "the carry by the CLC at $00:8300 or the LSR A at $00:8310")


class Refused(unittest.TestCase):
    def test_a_read_on_one_path_refuses(self):
        # As the branch case above, but the branch's side reads the carry:
        # $8009 BCC $800C / RTS.
        c = code({0x8000: [0xE2, 0x20, 0xA5, 0x10, 0xF0, 0x03, 0x18, 0x85, 0x12, 0x90, 0x01, 0x60,
                           0x60], **CALLER}, [entry(0x8000)] + CALLER_ENTRIES)
        self.assertEqual(draft.draft(c, 0x8000),
                         "cannot prove: the carry is read by the BCC $800C at $00:8009")

    def test_a_stored_register_refuses(self):
        # $8000 LDA #$01 / STA $10 / RTS
        c = code({0x8000: [0xA9, 0x01, 0x85, 0x10, 0x60], **CALLER}, [entry(0x8000)] + CALLER_ENTRIES)
        self.assertEqual(draft.draft(c, 0x8000), "cannot prove: A is read by the STA $10 at $00:8002")

    def test_a_caller_the_trace_may_not_hold_refuses(self):
        # $8000 SEP #$20 / RTS, and its address once more as data at $9000.
        c = code({0x8000: [0xE2, 0x20, 0x60], 0x9000: [0x00, 0x80], **CALLER},
                 [entry(0x8000)] + CALLER_ENTRIES)
        self.assertRegex(draft.draft(c, 0x8000), r"^cannot prove: \$00:8000's address occurs 2 times")

    def test_a_routine_no_traced_code_calls_refuses(self):
        c = code({0x8000: [0xE2, 0x20, 0x60]}, [entry(0x8000)])
        self.assertRegex(draft.draft(c, 0x8000), r"^cannot prove: the traced code holds no JSR to \$00:8000")

    def test_a_return_after_pulling_the_return_address_refuses(self):
        # $8000 SEP #$20 / PLA / PLA / RTS: the RTS goes to the caller's caller.
        c = code({0x8000: [0xE2, 0x20, 0x68, 0x68, 0x60], **CALLER}, [entry(0x8000)] + CALLER_ENTRIES)
        self.assertRegex(draft.draft(c, 0x8000), r"^cannot prove: the PLA at \$00:8002 pulls below")

    def test_an_unlisted_indirect_jump_refuses(self):
        # $8000 SEP #$20 / JMP ($0010), listed as unresolved.
        c = code({0x8000: [0xE2, 0x20, 0x6C, 0x10, 0x00]},
                 [entry(0x8000, extra="unresolved = [0x008002]\n")])
        self.assertRegex(draft.draft(c, 0x8000), r"^cannot prove: a path reaches the unresolved site")

    def test_a_tainted_index_refuses(self):
        # $8000 LDX #$0004 (x 16-bit) / LDA $10,X
        c = code({0x8000: [0xA2, 0x04, 0x00, 0xB5, 0x10, 0x60], **CALLER}, [entry(0x8000)] + CALLER_ENTRIES)
        self.assertEqual(draft.draft(c, 0x8000), "cannot prove: X, an index is read by the LDA $10,X at $00:8003")

    def test_pushed_flags_come_back_with_the_plp(self):
        # $8000 SEP #$20 / PHP / CLC / PLP / BCC $8006 / RTS: the CLC does not
        # replace the carry the PLP pulls back, which the BCC reads.
        c = code({0x8000: [0xE2, 0x20, 0x08, 0x18, 0x28, 0x90, 0x00, 0x60], **CALLER},
                 [entry(0x8000)] + CALLER_ENTRIES)
        self.assertEqual(draft.draft(c, 0x8000), "cannot prove: the carry is read by the BCC $8007 at $00:8005")
        # With LSR A after the PLP instead: proven, through the stack.
        c = code({0x8000: [0xE2, 0x20, 0x08, 0x18, 0x28, 0x4A, 0x60], **CALLER},
                 [entry(0x8000)] + CALLER_ENTRIES)
        self.assertEqual(draft.draft(c, 0x8000),
                         "the carry it sets is replaced before any use, on every path (the flags the PHP "
                         "at $00:8002 pushes come back with the PLP at $00:8004): the carry by the LSR A at $00:8005")

    def test_pushed_flags_pulled_as_data_refuse(self):
        # $8000 CMP #$05 / PHP / PLA / STA $10 / RTS
        c = code({0x8000: [0xC9, 0x05, 0x08, 0x68, 0x85, 0x10, 0x60], **CALLER}, [entry(0x8000)] + CALLER_ENTRIES)
        self.assertEqual(draft.draft(c, 0x8000), "cannot prove: the PLA at $00:8003 pulls the P byte the PHP "
                                                 "at $00:8002 pushed")


class CommandLine(unittest.TestCase):
    def test_one_line_per_unreasoned_survivor_in_the_reason_files_format(self):
        root = tempdir()
        build, src = os.path.join(root, "build"), os.path.join(root, "src")
        os.makedirs(os.path.join(build, "generated"))
        os.makedirs(os.path.join(src, "generated", "config"))
        with open(os.path.join(build, "CMakeCache.txt"), "w") as fh:
            fh.write("CMAKE_HOME_DIRECTORY:INTERNAL=%s\n" % src)
        with open(os.path.join(build, "generated", "guest.sfc"), "wb") as fh:
            fh.write(rom({0x8000: [0xE2, 0x20, 0x60], 0x8010: [0xE2, 0x20, 0x18, 0x60], **CALLER}))
        with open(os.path.join(src, "generated", "config", "bank00_8000_FFFF.toml"), "w") as fh:
            fh.write(HEAD + "".join([entry(0x8000), entry(0x8010)] + CALLER_ENTRIES))
        tools = os.path.join(root, "tools")
        os.makedirs(tools)
        table = os.path.join(tools, "immediate_flips.tsv")
        rng = "bank00_8000_FFFF"
        with open(table, "w") as fh:
            for addr in ("$00:8000", "$00:8010"):
                fh.write("\t".join([rng, addr, "SEP #$20", "$20 -> $21", "equivalent", "passed", ""]) + "\n")
            fh.write("\t".join([rng, "$00:8100", "LSR A", "$20 -> $21", "caught", "failed", ""]) + "\n")
        with open(os.path.join(tools, "immediate_flip_reasons.tsv"), "w") as fh:
            fh.write("\t".join([rng, "$00:8010", "$20 -> $21", "equivalent", "by hand"]) + "\n")
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            self.assertEqual(draft.main([build, "--table", table]), 0)
        self.assertEqual(out.getvalue().splitlines(),
                         ["%s\t$00:8000\t$20 -> $21\tequivalent\tthe carry it sets is replaced before any use, "
                          "on every path: the carry by the LSR A at $00:8103" % rng])
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            self.assertEqual(draft.main([build, "--table", table, "--at", "$00:8010"]), 0)
        self.assertEqual(out.getvalue().splitlines(),
                         ["%s\t$00:8010\t$20 -> $21\tequivalent\tthe carry it sets is replaced before any use, "
                          "on every path: the carry by the CLC at $00:8012" % rng])


if __name__ == "__main__":
    unittest.main()
