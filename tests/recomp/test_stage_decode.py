"""Decoding stage: the shared opcode table, read strictly, and instructions
decoded with the widths the tracked flags give."""

import os
import tempfile
import unittest

from recomp_fixture import OPS, rom
from kvlrecomp import decode
from kvlrecomp.load import Image


def table_text(drop=None, extra=""):
    """The repository's table text, less the line of opcode drop, plus extra."""
    with open(decode.OP_TABLE_PATH, encoding="utf-8") as fh:
        lines = fh.read().splitlines()
    if drop is not None:
        lines = [l for l in lines if not l.startswith("KVL_OP816(0x%02X," % drop)]
    return "\n".join(lines) + "\n" + extra


class OpTable(unittest.TestCase):
    def test_the_shared_table_gives_every_opcode_its_facts(self):
        self.assertEqual(len(OPS.opcodes), 256)
        cases = [(0xA9, "LDA", "immm", 2), (0x20, "JSR", "abs", 6), (0x22, "JSL", "long", 8),
                 (0x54, "MVN", "blk", 7), (0x7C, "JMP", "absxi", 6), (0xB7, "LDA", "dply", 6),
                 (0x40, "RTI", "imp", 6), (0xEA, "NOP", "imp", 2)]
        for op, mn, mode, cycles in cases:
            with self.subTest(op=op):
                self.assertEqual(OPS.opcodes[op], (mn, mode))
                self.assertEqual(OPS.cycles[op], cycles)

    def test_lengths_follow_the_mode_and_the_register_widths(self):
        cases = [("imp", 1, 1, 1), ("dp", 1, 1, 2), ("abs", 1, 1, 3), ("long", 1, 1, 4),
                 ("immm", 1, 0, 2), ("immm", 0, 1, 3), ("immx", 0, 1, 2), ("immx", 1, 0, 3),
                 ("imm8", 0, 0, 2), ("blk", 0, 0, 3)]
        for mode, m, x, n in cases:
            with self.subTest(mode=mode, m=m, x=x):
                self.assertEqual(decode.inst_len(OPS, mode, m, x), n)

    def test_a_faulty_table_is_refused_with_its_line(self):
        path = "op816_table.def"
        cases = [
            ("missing opcode", table_text(drop=0x42), "1 opcodes are missing, the first 0x42"),
            ("opcode twice", table_text(extra="KVL_OP816(0xEA, NOP, imp, 2, 0, 0, 0)\n"),
             "opcode 0xEA is listed twice"),
            ("unknown mode", table_text(drop=0xEA, extra="KVL_OP816(0xEA, NOP, impl, 2, 0, 0, 0)\n"),
             "unknown addressing mode 'impl'"),
            ("two lengths", table_text(extra="KVL_MODE816(abs, 2)\n"), "mode 'abs' is given two lengths"),
            ("stray line", table_text(extra="#define X 1\n"), "neither a KVL_OP816 nor a KVL_MODE816 line"),
            ("length out of range", table_text(extra="KVL_MODE816(imp, 9)\n"), "has length 9"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                with self.assertRaises(decode.OpTableError) as cm:
                    decode.parse_op_table(text, path)
                self.assertIn(message, str(cm.exception))
                self.assertTrue(str(cm.exception).startswith(path))
        no_len = "\n".join(l for l in table_text().splitlines() if not l.startswith("KVL_MODE816(rell,"))
        with self.assertRaises(decode.OpTableError) as cm:
            decode.parse_op_table(no_len, path)
        self.assertRegex(str(cm.exception), r"^op816_table.def:\d+: mode 'rell' has no KVL_MODE816 length")

    def test_a_missing_table_file_is_a_clear_error(self):
        with tempfile.TemporaryDirectory() as d:
            with self.assertRaises(decode.OpTableError) as cm:
                decode.load_op_table(os.path.join(d, "none.def"))
        self.assertIn("cannot read the opcode table", str(cm.exception))


def decoded(code, m=1, x=1, unresolved=False):
    return decode.decode(OPS, Image(rom({0x8000: code})), 0x008000, m, x, (), unresolved)


class Instructions(unittest.TestCase):
    def test_immediates_take_the_tracked_width(self):
        wide, _ = decoded([0xA9, 0x34, 0x12], m=0)
        narrow, _ = decoded([0xA9, 0x34, 0x12], m=1)
        self.assertEqual((wide.length, wide.operand), (3, 0x1234))
        self.assertEqual((narrow.length, narrow.operand), (2, 0x34))

    def test_faults_are_messages_and_unresolved_sites_decode_anyway(self):
        ins, msg = decoded([0x00])
        self.assertIsNone(ins)
        self.assertEqual(msg, "undecodable byte $00 (BRK) at $00:8000")
        ins, msg = decoded([0x00], unresolved=True)
        self.assertEqual((ins.mn, msg), ("BRK", None))
        ins, msg = decode.decode(OPS, Image(rom({})), 0x007000, 1, 1, ())
        self.assertEqual(msg, "code at $00:7000 lies outside the image's ROM")
        ins, msg = decode.decode(OPS, Image(rom({0xFFFF: [0xAD]})), 0x00FFFF, 1, 1, ())
        self.assertEqual(msg, "instruction at $00:FFFF runs past the image")

    def test_cycles_add_the_16_bit_costs(self):
        cases = [([0xA9, 0, 0], 0, 1, 3),        # LDA #imm16
                 ([0xBD, 0, 0], 0, 0, 6),        # LDA abs,X: 16-bit A and 16-bit index read
                 ([0x06, 0], 0, 1, 7),           # ASL dp, 16-bit
                 ([0x0A], 0, 1, 2),              # ASL A costs no more
                 ([0xDA], 1, 0, 4),              # PHX, 16-bit
                 ([0x40], 1, 1, 7)]              # RTI in native mode
        for code, m, x, n in cases:
            with self.subTest(code=code, m=m, x=x):
                ins, _ = decoded(code, m, x)
                self.assertEqual(decode.inst_cycles(OPS, ins), n)

    def test_the_comment_writes_the_instruction_as_assembled(self):
        cases = [([0xA5, 0x12], 1, "// 00:8000 LDA $12"),
                 ([0xA9, 0x34, 0x12], 0, "// 00:8000 LDA #$1234"),
                 ([0xA9, 0x34], 1, "// 00:8000 LDA #$34"),
                 ([0xB7, 0x12], 1, "// 00:8000 LDA [$12],Y"),
                 ([0xB3, 0x03], 1, "// 00:8000 LDA ($03,S),Y"),
                 ([0xD0, 0xFE], 1, "// 00:8000 BNE $8000"),
                 ([0x82, 0x00, 0x10], 1, "// 00:8000 BRL $9003"),
                 ([0x54, 0x7F, 0x7E], 1, "// 00:8000 MVN $7E,$7F"),
                 ([0x7C, 0x9A, 0xA0], 1, "// 00:8000 JMP ($A09A,X)"),
                 ([0x22, 0xC5, 0x9E, 0x00], 1, "// 00:8000 JSL $009EC5"),
                 ([0x0A], 1, "// 00:8000 ASL A"),
                 ([0xF4, 0x34, 0x12], 1, "// 00:8000 PEA $1234"),
                 ([0x60], 1, "// 00:8000 RTS")]
        for code, m, text in cases:
            with self.subTest(text):
                ins, _ = decoded(code, m)
                self.assertEqual(decode.inst_comment(ins), text)


if __name__ == "__main__":
    unittest.main()
