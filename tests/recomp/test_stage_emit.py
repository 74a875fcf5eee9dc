"""Emitting stage: the emitter table covers the opcode table, and a body is
rendered with one comment per instruction and no goto to the next line."""

import os
import tempfile
import unittest

from recomp_fixture import OPS, make_run, routine
from kvlrecomp import decode, emit
from kvlrecomp.generate import load_emittable_op_table
from kvlrecomp.trace import Body, trace


def rendered(code, toml, entry, annotate=True):
    run = make_run(code, toml)
    body = Body(run, run.config.entries[entry], "M1X0")
    trace(body)
    items = emit.emit_body(body)
    assert run.errors == [], run.errors
    return emit.render_body(items, annotate)


# $8000 LDX #$0000 / $8003 INX / JSR $8010 / $8007 NOP / CPX #$0004 / BNE $8003 / $800D RTS
LOOP = {0x8000: [0xA2, 0x00, 0x00, 0xE8, 0x20, 0x10, 0x80, 0xEA, 0xE0, 0x04, 0x00, 0xD0, 0xF6, 0x60],
        0x8010: [0x60],
        0x8020: [0xEA, 0x80, 0xFD]}  # $8020 NOP / BRA $8020
LOOP_TOML = routine(0x8000) + routine(0x8010) + routine(0x8020)


class Rendering(unittest.TestCase):
    def test_each_instruction_is_commented_and_falls_through_without_goto(self):
        self.assertEqual(rendered(LOOP, LOOP_TOML, 0x8000), [
            "  KVL_BLOCK(0x8000, 3);",
            "  { uint16_t v = 0x0000; native_set_x(cpu, v); native_nz16_p(cpu, v); }  // 00:8000 LDX #$0000",
            "L_00_8003_m1x0:",
            "  KVL_BLOCK(0x8003, 8);",
            "  { uint16_t v = (uint16_t)(cpu->X + 1); native_set_x(cpu, v); native_nz16(cpu, v); }"
            "  // 00:8003 INX",
            "  KVL_CALL(native_jsr(cpu, 0x008004, 0x8010, kv_00_8010));  // 00:8004 JSR $8010",
            "  KVL_BLOCK(0x8007, 7);",
            "  // 00:8007 NOP",
            "  native_cmp16(cpu, (uint16_t)cpu->X, 0x0004);  // 00:8008 CPX #$0004",
            "  if (!cpu->z_flag) {",
            "    native_branch_taken(cpu);",
            "    goto L_00_8003_m1x0;",
            "  }  // 00:800B BNE $8003",
            "  KVL_BLOCK(0x800D, 6);",
            "  return native_rts(cpu, &f, 0x00800D);  // 00:800D RTS",
        ])

    def test_a_goto_to_a_label_further_away_stays(self):
        self.assertEqual(rendered(LOOP, LOOP_TOML, 0x8020), [
            "L_00_8020_m1x0:",
            "  KVL_BLOCK(0x8020, 5);",
            "  // 00:8020 NOP",
            "  goto L_00_8020_m1x0;  // 00:8021 BRA $8020",
        ])

    def test_a_reread_call_tests_the_live_widths_at_its_return_point(self):
        code = {0x8000: [0xC2, 0x20, 0x20, 0x10, 0x80, 0xA9, 0x34, 0x0A, 0x60], 0x8010: [0x60]}
        toml = routine(0x8000, extra='reread = [{ call = 0x008010, m = 1, x = 0 }]\n') + routine(0x8010)
        lines = rendered(code, toml, 0x8000)
        at = lines.index("  KVL_CALL(native_jsr(cpu, 0x008002, 0x8010, kv_00_8010));")
        self.assertEqual(lines[at + 1],
                         "  if (cpu->m_flag == 1 && cpu->x_flag == 0) goto L_00_8005_m1x0;  // 00:8002 JSR $8010")
        self.assertIn("L_00_8005_m1x0:", lines)
        self.assertIn("  native_set_a(cpu, native_asl8(cpu, (uint8_t)cpu->A));  // 00:8007 ASL A", lines)

    def test_the_plain_text_keeps_every_goto_and_no_comment(self):
        plain = rendered(LOOP, LOOP_TOML, 0x8000, annotate=False)
        self.assertEqual([l for l in plain if "goto" in l or l.endswith(":")],
                         ["  goto L_00_8003_m1x0;", "L_00_8003_m1x0:", "  goto L_00_8007_m1x0;",
                          "L_00_8007_m1x0:", "    goto L_00_8003_m1x0;", "  goto L_00_800D_m1x0;",
                          "L_00_800D_m1x0:"])
        self.assertFalse(any("//" in l for l in plain))


class EmitterTable(unittest.TestCase):
    def test_every_decodable_opcode_has_an_emitter_named_after_its_rule(self):
        for op, (mn, mode) in sorted(OPS.opcodes.items()):
            if mn in decode.UNDECODABLE:
                continue
            with self.subTest(op="%02X" % op, mn=mn):
                cls = emit.CLASS_OF[mn]
                self.assertTrue(emit.EMITTERS[cls].__name__.startswith("emit_"))
        self.assertEqual(set(emit.INSTRUCTION_CLASSES) | {"indexed_jump", "unresolved"}, set(emit.EMITTERS))

    def test_a_table_mnemonic_without_an_emitter_is_refused(self):
        with open(decode.OP_TABLE_PATH, encoding="utf-8") as fh:
            text = fh.read().replace("KVL_OP816(0xEA, NOP, imp, 2, 0, 0, 0)", "KVL_OP816(0xEA, NOX, imp, 2, 0, 0, 0)")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "op816_table.def")
            with open(path, "w", encoding="utf-8") as fh:
                fh.write(text)
            with self.assertRaises(decode.OpTableError) as cm:
                load_emittable_op_table(path)
        self.assertIn("opcode 0xEA: no emitter for mnemonic NOX", str(cm.exception))


if __name__ == "__main__":
    unittest.main()
