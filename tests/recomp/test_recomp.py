"""The generator's checks and command line, on tiny images built here."""

import atexit
import hashlib
import json
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.environ.get("KVL_RECOMP_SCRIPT",
                        os.path.join(HERE, "..", "..", "tools", "recomp", "recomp.py"))
sys.path.insert(0, os.path.dirname(SCRIPT))
import recomp  # noqa: E402
from kvlrecomp.generate import comparable_text  # noqa: E402


def image(code, size=0x8000):
    """A LoROM image with code at $00:8000 (the rest BRK)."""
    data = bytearray(size)
    for addr, b in code.items():
        data[(addr >> 16) * 0x8000 + (addr & 0xFFFF) - 0x8000] = b
    return bytes(data)


def at(addr, *bs):
    return {addr + i: b for i, b in enumerate(bs)}


HEAD = 'bank = 0x00\nstart = 0x8000\nend = 0xFFFF\n'


def entry(addr, variants='["M1X0"]', extra=""):
    return '[[entry]]\naddr = 0x%06X\nprefix = "fn"\nvariants = %s\n%s\n' % (addr, variants, extra)


class Run:
    def __init__(self, img, config, *args):
        d = tempfile.mkdtemp(prefix="recomp_test_")
        atexit.register(shutil.rmtree, d, True)
        self.rom = os.path.join(d, "img.sfc")
        with open(self.rom, "wb") as fh:
            fh.write(img)
        os.mkdir(os.path.join(d, "config"))
        for name, text in config.items():
            with open(os.path.join(d, "config", name), "w") as fh:
                fh.write(text)
        self.out = os.path.join(d, "out")
        err, out = io.StringIO(), io.StringIO()
        with redirect_stderr(err), redirect_stdout(out):
            self.rc = recomp.main(["--rom", self.rom, "--config", os.path.join(d, "config"),
                                   "--out", self.out, "--quiet"] + list(args))
        self.err, self.stdout = err.getvalue(), out.getvalue()

    def text(self, name):
        with open(os.path.join(self.out, name)) as fh:
            return fh.read()


RTS_ONLY = image(at(0x8000, 0x60))
# $8000 BNE $8003 / $8002 LDA #$EAEA (M0; LDA #$EA / NOP with M1) / $8005 RTS:
# the branch lands on the operand's first byte, an EA (NOP).
OPERAND_JUMP = image(at(0x8000, 0xD0, 0x01, 0xA9, 0xEA, 0xEA, 0x60))
# BNE $8004, LDA #$01, RTS: blocks at $8000, $8002 (after the branch) and $8004.
BRANCH_OVER = image(at(0x8000, 0xD0, 0x02, 0xA9, 0x01, 0x60))


# BNE $8005, REP #$20, NOP, RTS: $8005 starts a block with M=1 (the branch)
# and is run into with M=0 (the fall-through after REP).
JOIN_WITH_OTHER_WIDTHS = image(at(0x8000, 0xD0, 0x03, 0xC2, 0x20, 0xEA, 0x60))


class GeneratorChecks(unittest.TestCase):
    def test_a_clean_run_writes_every_file_of_the_tree(self):
        r = Run(RTS_ONLY, {"a.toml": HEAD + entry(0x8000)})
        self.assertEqual(r.rc, 0, r.err)
        names = set(os.listdir(r.out))
        for bank in ("00", "01", "08", "0d", "0e"):
            for p in range(16):
                self.assertIn("bank%s_part%02x_v2.cpp" % (bank, p), names)
        for n in ("dispatch_v2", "module_v2", "unresolved_stubs_v2"):
            self.assertIn(n + ".cpp", names)
        self.assertIn("fn_00_8000_M1X0", r.text("bank00_part00_v2.cpp"))
        self.assertIn(hashlib.sha256(RTS_ONLY).hexdigest(), r.text("module_v2.cpp"))

    def test_listed_groups_that_are_the_block_starts_pass(self):
        r = Run(BRANCH_OVER, {"a.toml": HEAD + entry(0x8000, extra="groups = [0x008000, 0x008002, 0x008004]")})
        self.assertEqual(r.rc, 0, r.err)
        text = r.text("bank00_part00_v2.cpp")
        for a in ("0x8000", "0x8002", "0x8004"):
            self.assertIn("KVL_BLOCK(%s," % a, text)

    def test_a_listed_group_starts_a_block_under_every_flag_state(self):
        # Listed in starts, $8005 is a block under both widths, so the
        # group check passes and both blocks are cut there.
        r = Run(JOIN_WITH_OTHER_WIDTHS, {"a.toml": HEAD + entry(
            0x8000, extra="groups = [0x008000, 0x008002, 0x008005]\nstarts = [0x008005]")})
        self.assertEqual(r.rc, 0, r.err)
        self.assertEqual(r.text("bank00_part00_v2.cpp").count("KVL_BLOCK(0x8005,"), 2)

    def test_shared_variants_whose_blocks_differ_only_in_their_flags_share_a_body(self):
        # LDA $12; BNE over; NOP; RTS: no byte depends on the index width, so
        # M1X0 and M1X1 give one body although their labels name other flags.
        code = image(at(0x8000, 0xA5, 0x12, 0xD0, 0x01, 0xEA, 0x60))
        r = Run(code, {"a.toml": HEAD + entry(0x8000, '["M1X0", "M1X1"]', 'shared = [["M1X0", "M1X1"]]')})
        self.assertEqual(r.rc, 0, r.err)
        text = r.text("bank00_part00_v2.cpp")
        self.assertIn("fn_00_8000_M1X0_part0", text)
        self.assertNotIn("fn_00_8000_M1X1_part0", text)
        self.assertIn("KVL_NATIVE_WRAPPER(fn_00_8000_M1X1, 0x8000, fn_00_8000_M1X0_part0)", text)
        self.assertEqual(comparable_text(["L_00_8005_m1x1:", "  goto L_00_8005_m1x1;", "goto L_00_8004_m1x1;"]),
                         ["L0:", "  goto L0;", "goto L1;"])

    def test_failures_are_reported_and_fail_the_run(self):
        cases = [
            ("undecodable byte", image(at(0x8000, 0xEA)),  # NOP, then BRK
             HEAD + entry(0x8000), "undecodable byte $00 (BRK) at $00:8001"),
            ("named address inside an instruction", image(at(0x8000, 0xA9, 0x12, 0x60)),
             HEAD + "named = [0x008001]\n" + entry(0x8000), "lies inside the instruction at $00:8000"),
            ("named address never traced", RTS_ONLY,
             HEAD + "named = [0x008100]\n" + entry(0x8000), "not the start of a traced instruction"),
            ("unreached outside item", RTS_ONLY,
             HEAD + entry(0x8000, extra="outside = [0x008123]"), "outside item $00:8123 is reached by no code"),
            ("unreached jump table", RTS_ONLY,
             HEAD + entry(0x8000, extra="[[entry.jump_table]]\nsite = 0x008010\ncount = 2"),
             "jump_table item $00:8010 is reached by no code"),
            ("unreached external", RTS_ONLY,
             HEAD + "external = [0x009000]\n" + entry(0x8000), "external $00:9000 is reached by no code"),
            ("unreached exit flags", RTS_ONLY,
             HEAD + "exit_flags = [{ addr = 0x009000, m = 0 }]\n" + entry(0x8000),
             "exit flags of $00:9000: no call reaches them"),
            ("unknown call target", image(at(0x8000, 0x20, 0x00, 0x90, 0x60)),
             HEAD + entry(0x8000), "neither an entry nor external"),
            ("indirect jump without a table", image(at(0x8000, 0x6C, 0x00, 0x90)),
             HEAD + entry(0x8000), "list it as a jump table or unresolved"),
            ("untracked PLP", image(at(0x8000, 0x28, 0x60)),
             HEAD + entry(0x8000), "PLP at $00:8000"),
            ("shared variants that differ", image(at(0x8000, 0xA5, 0x12, 0x60)),
             HEAD + entry(0x8000, '["M0X0", "M1X0"]', 'shared = [["M0X0", "M1X0"]]'),
             "translate differently"),
            ("entry outside its range", RTS_ONLY,
             "bank = 0x00\nstart = 0x9000\nend = 0x9FFF\n" + entry(0x8000), "outside the range"),
            ("bank outside the tree", RTS_ONLY,
             "bank = 0x02\nstart = 0x8000\nend = 0xFFFF\n", "not a bank of the tree"),
            ("code past the image", image(at(0xFFFF, 0xEA)),
             HEAD + entry(0xFFFF), "outside the image's ROM"),
            ("listed group that starts no block", image(at(0x8000, 0xA9, 0x12, 0x60)),
             HEAD + entry(0x8000, extra="groups = [0x008000, 0x008002]"),
             "group $00:8002 is no block start of its M1X0 body"),
            ("block start missing from the groups", BRANCH_OVER,
             HEAD + entry(0x8000, extra="groups = [0x008000, 0x008004]"),
             "starts a block at $00:8002, which is no listed group"),
            ("listed group that one path runs into", JOIN_WITH_OTHER_WIDTHS,
             HEAD + entry(0x8000, extra="groups = [0x008000, 0x008002, 0x008005]"),
             "group $00:8005 is no block start of its M1X0 body where it is reached with M=0 X=0"),
            ("groups of an entry without variants", RTS_ONLY,
             HEAD + entry(0x8000, "[]", "groups = [0x008000]"), "its 'groups' are never cut"),
            # $8000 BNE $8003, into the operand of $8002 LDA #$EAEA
            ("branch into an operand", OPERAND_JUMP, HEAD + entry(0x8000, '["M0X0"]'),
             "the instruction at $00:8002 (entry $00:8000) overlaps the one at $00:8003 (entry $00:8000)"),
            ("entry inside another's instruction", OPERAND_JUMP,
             HEAD + entry(0x8002, '["M0X0"]') + entry(0x8003, '["M0X0"]'),
             "overlaps the one at $00:8003 (entry $00:8003)"),
            ("declared overlap reached by no code", RTS_ONLY,
             HEAD + entry(0x8000, extra="overlap = [0x008001]"), "overlap item $00:8001 is reached by no code"),
        ]
        for name, img, cfg, message in cases:
            with self.subTest(name):
                r = Run(img, {"a.toml": cfg})
                self.assertEqual(r.rc, 1)
                self.assertIn(message, r.err)
                self.assertFalse(os.path.exists(r.out), "nothing is written on failure")

    def test_a_declared_overlap_passes(self):
        # The same bytes read with the other accumulator width are no overlap;
        # an entry that means to run an operand lists where it lands.
        r = Run(OPERAND_JUMP, {"a.toml": HEAD + entry(0x8002, '["M0X0", "M1X0"]')})
        self.assertEqual(r.rc, 0, r.err)
        r = Run(OPERAND_JUMP, {"a.toml": HEAD + entry(0x8000, '["M0X0"]', "overlap = [0x008003, 0x008004]")})
        self.assertEqual(r.rc, 0, r.err)

    def test_malformed_configuration_is_refused(self):
        cases = [
            ("TOML syntax", HEAD + "[[entry]\n", "a.toml"),
            ("unknown key", HEAD + entry(0x8000, extra="colour = 1"), "unknown entry key 'colour'"),
            ("unknown variant", HEAD + entry(0x8000, '["M2X0"]'), "unknown variant 'M2X0'"),
            ("inline as a string", HEAD + entry(0x8000, extra='inline = "M1X0"'), "'inline' must be a list"),
            ("jump table as a table", HEAD + entry(0x8000, extra="[entry.jump_table]\nsite = 1\ncount = 2"),
             "'jump_table' must be a list"),
            ("flag as a number", HEAD + entry(0x8000, extra="sched_yield = 1"), "must be true or false"),
            ("address too wide", HEAD + entry(0x8000, extra="outside = [0x1000000]"), "24-bit addresses"),
            ("alias off with variants", HEAD + entry(0x8000, extra="alias = false"), "without alias"),
            ("missing prefix", HEAD + "[[entry]]\naddr = 0x008000\nvariants = []\n", "without 'prefix'"),
        ]
        for name, cfg, message in cases:
            with self.subTest(name):
                r = Run(RTS_ONLY, {"a.toml": cfg})
                self.assertEqual(r.rc, 1)
                self.assertIn(message, r.err)

    def test_a_copier_header_is_dropped_before_the_image(self):
        # The same tree, module digest and size included, as from the bare image.
        cfg = {"a.toml": HEAD + entry(0x8000)}
        bare = Run(RTS_ONLY, cfg)
        headed = Run(b"\x5A" * 0x200 + RTS_ONLY, cfg, "--expect-size", "0x8000")
        self.assertEqual((bare.rc, headed.rc), (0, 0), headed.err)
        names = sorted(os.listdir(bare.out))
        self.assertEqual(sorted(os.listdir(headed.out)), names)
        for name in names:
            with self.subTest(name):
                self.assertEqual(headed.text(name), bare.text(name))

    def test_the_same_entry_in_two_files_fails(self):
        r = Run(RTS_ONLY, {"a.toml": HEAD + entry(0x8000), "b.toml": HEAD + entry(0x8000)})
        self.assertEqual(r.rc, 1)
        self.assertIn("configured twice", r.err)

    def test_bad_images_are_refused(self):
        r = Run(bytes(0x1234), {"a.toml": HEAD})
        self.assertEqual(r.rc, 1)
        self.assertIn("no LoROM image", r.err)
        r = Run(RTS_ONLY, {"a.toml": HEAD}, "--expect-size", "0x200000")
        self.assertEqual(r.rc, 1)
        self.assertIn("expected 2097152", r.err)

    def test_an_image_too_small_for_the_configured_code_is_refused_in_one_line(self):
        # Another game's 32 KiB cartridge against ranges of bank 0D: one line,
        # before any tracing, with or without --expect-size.
        cfg = {"d.toml": "bank = 0x0D\nstart = 0x8000\nend = 0xFFFF\n" + entry(0x0D8000) + entry(0x0D9000)}
        for args in ([], ["--json-progress"]):
            with self.subTest(args=args):
                r = Run(RTS_ONLY, cfg, *args)
                self.assertEqual(r.rc, 1)
                self.assertEqual(len(r.err.splitlines()), 1, r.err)
                self.assertIn("has 32768 bytes, too few for the configured code: entry 0D9000", r.err)
                self.assertIn("(2 entries do)", r.err)
                self.assertFalse(os.path.exists(r.out))
        r = Run(RTS_ONLY, cfg, "--json-progress")
        phases = [json.loads(l).get("phase") for l in r.stdout.splitlines()]
        self.assertNotIn("translate", phases)

    def test_a_run_with_many_errors_stops_and_counts_the_rest(self):
        # 300 entries on BRK bytes: each one an error. The run stops at the
        # limit; 20 errors are printed and one line counts the rest.
        from kvlrecomp.generate import ERROR_LIMIT
        cfg = {"a.toml": HEAD + "".join(entry(0x8000 + 4 * i) for i in range(300))}
        r = Run(image({}), cfg)
        self.assertEqual(r.rc, 1)
        lines = r.err.splitlines()
        self.assertEqual(len(lines), recomp.ERRORS_SHOWN + 1, r.err)
        self.assertTrue(all("undecodable byte $00" in l for l in lines[:-1]))
        self.assertEqual(lines[-1], "recomp: error: %d more errors; the run stopped at %d errors (the limit is %d),"
                         " %d entries untranslated" % (ERROR_LIMIT - recomp.ERRORS_SHOWN, ERROR_LIMIT, ERROR_LIMIT,
                                                       300 - ERROR_LIMIT))
        # Below the limit every error is counted, none untranslated.
        cfg = {"a.toml": HEAD + "".join(entry(0x8000 + 4 * i) for i in range(25))}
        r = Run(image({}), cfg)
        lines = r.err.splitlines()
        self.assertEqual(len(lines), recomp.ERRORS_SHOWN + 1)
        self.assertEqual(lines[-1], "recomp: error: 5 more errors")


class Translation(unittest.TestCase):
    def gen(self, code, cfg):
        r = Run(image(code), {"a.toml": HEAD + cfg})
        self.assertEqual(r.rc, 0, r.err)
        return r.text("bank00_part00_v2.cpp")

    def test_blocks_start_at_branch_targets_fallthroughs_and_return_points(self):
        # $8000 LDX #0 / $8003 INX / $8004 CPX #4 / $8007 BCC $8003 / $8009 JSR $8010 / $800C RTS
        code = at(0x8000, 0xA2, 0x00, 0x00, 0xE8, 0xE0, 0x04, 0x00, 0x90, 0xFA,
                  0x20, 0x10, 0x80, 0x60)
        code.update(at(0x8010, 0x60))
        t = self.gen(code, entry(0x8000) + entry(0x8010))
        self.assertIn("KVL_BLOCK(0x8000, 3);", t)   # LDX #imm16
        self.assertIn("KVL_BLOCK(0x8003, 7);", t)   # INX 2 + CPX #imm16 3 + BCC 2
        self.assertIn("KVL_BLOCK(0x8009, 6);", t)   # JSR
        self.assertIn("KVL_BLOCK(0x800C, 6);", t)   # return point
        self.assertIn("native_branch_taken(cpu);", t)
        self.assertIn("KVL_CALL(native_jsr(cpu, 0x008009, 0x8010, kv_00_8010));", t)

    def test_tail_transfers_follow_the_tracked_flags(self):
        # $8000 JMP $8010 (M1X0 target: native) ; $8020 REP #$20 / JMP $8010 (no M0X0: interpreter)
        code = at(0x8000, 0x4C, 0x10, 0x80)
        code.update(at(0x8010, 0x60))
        code.update(at(0x8020, 0xC2, 0x20, 0x4C, 0x10, 0x80))
        t = self.gen(code, entry(0x8000) + entry(0x8010) + entry(0x8020))
        self.assertIn("return native_tail_call_to(cpu, &f, fn_00_8010_M1X0, "
                      "(uint32_t)cpu->PB << 16 | 0x8010, 0x008000);", t)
        self.assertIn("return native_tail_dispatch(cpu, &f, (uint32_t)cpu->PB << 16 | 0x8010, 0x008020);", t)

    def test_a_branch_through_a_listed_jump_is_the_tail_call(self):
        # $8000 BPL $8004 / LDA #$0E / $8004 JMP $8010: the taken branch pays
        # its cycle and the jump's three, then calls $8010 at once; the
        # fall-through path keeps the jump in its own block.
        code = at(0x8000, 0x10, 0x02, 0xA9, 0x0E, 0x4C, 0x10, 0x80)
        code.update(at(0x8010, 0x60))
        t = self.gen(code, entry(0x8000, extra="through = [0x008004]") + entry(0x8010))
        self.assertNotIn("KVL_BLOCK(0x8004", t)
        self.assertIn("KVL_BLOCK(0x8002, 5);", t)   # LDA #imm 2 + JMP 3
        self.assertIn("    native_branch_taken(cpu);\n    native_extra_cycle(cpu);\n"
                      "    native_extra_cycle(cpu);\n    native_extra_cycle(cpu);\n"
                      "    return native_tail_call_to(cpu, &f, fn_00_8010_M1X0, 0x008010, 0x008000);", t)
        r = Run(image(at(0x8000, 0x10, 0x02, 0xA9, 0x0E, 0xEA, 0x60), 0x8000),
                {"a.toml": HEAD + entry(0x8000, extra="through = [0x008004]")})
        self.assertNotEqual(r.rc, 0)
        self.assertIn("through item $00:8004 is no JMP abs or BRA in the body", r.err)
        # A BRA there ($8004 BRA $8010) is taken the same way.
        code = at(0x8000, 0x10, 0x02, 0xA9, 0x0E, 0x80, 0x0A)
        code.update(at(0x8010, 0x60))
        t = self.gen(code, entry(0x8000, extra="through = [0x008004]") + entry(0x8010))
        self.assertNotIn("KVL_BLOCK(0x8004", t)
        self.assertIn("    native_extra_cycle(cpu);\n"
                      "    return native_tail_call_to(cpu, &f, fn_00_8010_M1X0, 0x008010, 0x008000);", t)

    def test_a_jml_sets_pb_only_for_a_native_tail_call(self):
        code = at(0x8000, 0x5C, 0x00, 0x80, 0x01)   # JML $01:8000
        code.update(at(0x8010, 0x5C, 0x10, 0x80, 0x01))  # JML $01:8010 (external)
        code.update(at(0x018000, 0x6B))
        r = Run(image(code, 0x10000),
                {"a.toml": HEAD + "external = [0x018010]\n" + entry(0x8000) + entry(0x8010),
                 "b.toml": "bank = 0x01\nstart = 0x8000\nend = 0x8000\n" + entry(0x018000)})
        self.assertEqual(r.rc, 0, r.err)
        t = r.text("bank00_part00_v2.cpp")
        self.assertIn("cpu->PB = 0x01;\n  return native_tail_call_to(cpu, &f, fn_01_8000_M1X0, 0x018000, 0x008000);", t)
        self.assertIn("KVL_BLOCK(0x8010, 4);\n  return native_tail_dispatch(cpu, &f, 0x018010, 0x008010);", t)
        self.assertIn("return native_rtl(cpu, &f, 0x018000);", r.text("bank01_part00_v2.cpp"))

    def test_outside_unresolved_follow_and_cycle_items(self):
        # $8000 BEQ $8005 / JMP ($9000) ; $8005 runs on into $8006, an entry it follows
        code = at(0x8000, 0xF0, 0x03, 0x6C, 0x00, 0x90, 0xEA, 0x4C, 0x10, 0x80)
        code.update(at(0x8010, 0x60))
        cfg = entry(0x8000, extra="unresolved = [0x008002]\nfollow = [0x008010]\n"
                    "[[entry.cycles]]\nblock = 0x008005\nn = 99") + entry(0x8010)
        t = self.gen(code, cfg)
        self.assertIn("return native_unresolved(cpu, &f, 0x008002);", t)
        self.assertIn("KVL_BLOCK(0x8005, 99);", t)
        self.assertIn("KVL_BLOCK(0x8010, 6);", t)  # followed into the body
        t2 = self.gen(at(0x8000, 0xEA, 0xEA), entry(0x8000, extra="outside = [0x008001]"))
        self.assertIn("return native_goto_balanced(cpu, &f, 0x008001);", t2)

    def test_an_untracked_plp_only_before_a_return(self):
        # $8000 MVN / PLB / PLP / RTL: the P pulled is the caller's.
        t = self.gen(at(0x8000, 0x54, 0x00, 0x00, 0xAB, 0x28, 0x6B),
                     entry(0x8000, '["M0X0"]', "untracked_plp = [0x008004]"))
        self.assertIn("cpu->P = native_pull8(cpu); cpu_p_to_mirrors(cpu);", t)
        self.assertIn("native_rtl(cpu, &f, 0x008005)", t)
        # Listed, but not followed by a return: still refused.
        r = Run(image(at(0x8000, 0x28, 0xEA, 0x60)),
                {"a.toml": HEAD + entry(0x8000, extra="untracked_plp = [0x008000]")})
        self.assertEqual(r.rc, 1)
        self.assertIn("PLP at $00:8000 pulls flags that cannot be tracked", r.err)

    def test_bodies_reaching_a_shared_tail_call_it_instead_of_a_copy(self):
        # $8000 INY / JMP $8020 ; $8010 BEQ $8020 / INX / NOPs running on into $8020 ;
        # $8020 LDA $0000,Y / JMP ($8030,X) with a table of two words ($8000, $8010).
        code = at(0x8000, 0xC8, 0x4C, 0x20, 0x80)
        code.update(at(0x8010, 0xF0, 0x0E, 0xE8, *([0xEA] * 13)))
        code.update(at(0x8020, 0xB9, 0x00, 0x00, 0x7C, 0x30, 0x80))
        code.update(at(0x8030, 0x00, 0x80, 0x10, 0x80))
        tail = ("[[shared_tail]]\naddr = 0x008020\nvariant = \"M1X0\"\n"
                "jump_table = [{ site = 0x008023, count = 2 }]\n")
        t = self.gen(code, tail + entry(0x8000) + entry(0x8010))
        # One copy of the tail's code, with its table, in the tail's own function.
        self.assertEqual(t.count("00:8020 LDA $0000,Y"), 1)
        self.assertEqual(t.count("switch (cpu->X >> 1)"), 1)
        self.assertIn("uint32_t tail_00_8020_M1X0(CpuState *cpu, const NativeFrame &f) {\n"
                      "  KVL_BLOCK(0x8020, 11);", t)
        self.assertIn("native_jump_table_case(cpu, &f, 0x8010, 0x008023, kv_00_8010)", t)
        # A jump, a taken branch and a fall-through all hand over the body's frame.
        self.assertEqual(t.count("return tail_00_8020_M1X0(cpu, f);"), 3)
        self.assertNotIn("goto L_00_8020", t)
        # No row, wrapper or alias of its own.
        r = Run(image(code), {"a.toml": HEAD + tail + entry(0x8000) + entry(0x8010)})
        self.assertNotIn("0x008020", r.text("dispatch_v2.cpp"))

    def test_a_shared_tail_serves_only_its_widths(self):
        # $8000 REP #$20 / JMP $8020: 16-bit A, so the body holds its own copy.
        code = at(0x8000, 0xC2, 0x20, 0x4C, 0x20, 0x80)
        code.update(at(0x8010, 0x4C, 0x20, 0x80))
        code.update(at(0x8020, 0xEA, 0x60))
        tail = "[[shared_tail]]\naddr = 0x008020\nvariant = \"M1X0\"\n"
        t = self.gen(code, tail + entry(0x8000) + entry(0x8010))
        self.assertEqual(t.count("KVL_BLOCK(0x8020, 8);"), 2)  # the tail and the copy
        self.assertEqual(t.count("return tail_00_8020_M1X0(cpu, f);"), 1)
        self.assertIn("return native_rts(cpu, &f, 0x008021);", t)

    def test_shared_tail_faults(self):
        code = at(0x8000, 0x08, 0x4C, 0x20, 0x80)  # PHP / JMP $8020
        code.update(at(0x8010, 0x60))
        code.update(at(0x8020, 0x60))
        tail = "[[shared_tail]]\naddr = 0x%06X\nvariant = \"M1X0\"\n"
        cases = [
            ("pending PHP", tail % 0x8020 + entry(0x8000), "reaches the shared tail $00:8020 with a pending PHP"),
            ("reached by nothing", tail % 0x8020 + entry(0x8010), "shared tail $00:8020 is reached by no body"),
            ("an entry", tail % 0x8010 + entry(0x8010), "shared tail $00:8010 is an entry"),
            ("no variant", "[[shared_tail]]\naddr = 0x008020\n" + entry(0x8010), "a shared tail needs a 'variant'"),
            ("unknown key", tail % 0x8020 + "prefix = \"fn\"\n" + entry(0x8010), "unknown shared tail key 'prefix'"),
        ]
        for name, cfg, message in cases:
            with self.subTest(name):
                r = Run(image(code), {"a.toml": HEAD + cfg})
                self.assertNotEqual(r.rc, 0)
                self.assertIn(message, r.err)

    def test_a_listed_start_cuts_a_block_where_two_paths_join(self):
        # $8000 BEQ $8004 / INX / $8003 INY falls into $8004 / $8004 INX / RTS:
        # $8004 is a branch target; $8005 is listed, so a block starts there.
        code = at(0x8000, 0xF0, 0x02, 0xE8, 0xC8, 0xE8, 0xE8, 0x60)
        t = self.gen(code, entry(0x8000, extra="starts = [0x008005]"))
        self.assertIn("KVL_BLOCK(0x8004, 2);", t)   # INX alone
        self.assertIn("KVL_BLOCK(0x8005, 8);", t)   # INX + RTS
        r = Run(image(code), {"a.toml": HEAD + entry(0x8000, extra="starts = [0x008009]")})
        self.assertEqual(r.rc, 1)
        self.assertIn("starts item $00:8009 is reached by no code", r.err)

    def test_a_listed_start_can_name_the_variants_whose_bodies_it_cuts(self):
        # $8000 INX / $8001 INX / $8002 RTS: only the M0X0 body starts a block
        # at $8001.
        code = at(0x8000, 0xE8, 0xE8, 0x60)
        item = 'starts = [{ addr = 0x008001, variants = ["M0X0"] }]'
        t = self.gen(code, entry(0x8000, '["M1X0", "M0X0"]', item))
        wide = t[t.index("fn_00_8000_M0X0_part0("):]
        wide = wide[:wide.index("\n}\n")]
        narrow = t[t.index("fn_00_8000_M1X0_part0("):]
        narrow = narrow[:narrow.index("\n}\n")]
        self.assertIn("KVL_BLOCK(0x8001, 8);", wide)    # INX + RTS
        self.assertIn("KVL_BLOCK(0x8000, 10);", narrow)  # one block
        self.assertNotIn("KVL_BLOCK(0x8001", narrow)
        for bad in ('starts = [{ addr = 0x008001, variants = ["M1X1"] }]',
                    'starts = [{ addr = 0x008001 }]', 'starts = [{ addr = 0x008001, variants = [] }]'):
            with self.subTest(bad):
                r = Run(image(code), {"a.toml": HEAD + entry(0x8000, '["M1X0", "M0X0"]', bad)})
                self.assertEqual(r.rc, 1)
                self.assertIn("a 'starts' item is a 24-bit address or { addr, variants }", r.err)

    def test_wrapper_kinds(self):
        t = self.gen(at(0x8000, 0x60), entry(0x8000, '["M1X0"]', "sched_yield = true\ninterrupt = true")
                     + '[[entry]]\naddr = 0x008100\nprefix = "bank"\nvariants = []\n')
        self.assertIn("KVL_NATIVE_WRAPPER_SCHED_YIELD(fn_00_8000_M1X0, 0x8000, fn_00_8000_M1X0_part0)", t)
        self.assertIn('native_void_alias_interrupt(cpu, "fn_00_8000", 0x008000, kv_00_8000)', t)
        self.assertIn('void bank_00_8100(CpuState *cpu) { native_void_alias(cpu, "bank_00_8100", 0x008100, nullptr); }', t)

    def test_rows_whose_paths_all_end_in_the_interrupt_return_are_interrupt_time(self):
        # $8000 BEQ $8010 / JMP $8020; $8010 RTI; $8020 JSR $8030 / BRA $8010;
        # $8030 RTS; $8040 REP #$20 / JMP $8010 (no M0X0 variant: the
        # interpreter); $8050 JMP $8060 / $8060 JMP $8050 (tail transfers in
        # a cycle); $8070 BEQ $8074 / RTS / $8074 RTI; $8080 JMP ($8090,X)
        # with the cases $8010 and $8000.
        code = at(0x8000, 0xF0, 0x0E, 0x4C, 0x20, 0x80)
        code.update(at(0x8010, 0x40))
        code.update(at(0x8020, 0x20, 0x30, 0x80, 0x80, 0xEB))
        code.update(at(0x8030, 0x60))
        code.update(at(0x8040, 0xC2, 0x20, 0x4C, 0x10, 0x80))
        code.update(at(0x8050, 0x4C, 0x60, 0x80))
        code.update(at(0x8060, 0x4C, 0x50, 0x80))
        code.update(at(0x8070, 0xF0, 0x02, 0x60, 0xEA, 0x40))
        code.update(at(0x8080, 0x7C, 0x90, 0x80))
        code.update(at(0x8090, 0x10, 0x80, 0x00, 0x80))
        table = "[[entry.jump_table]]\nsite = 0x008080\ncount = 2\n"
        cfg = "".join(entry(a) for a in (0x8000, 0x8010, 0x8020, 0x8030, 0x8040, 0x8050, 0x8060, 0x8070))
        r = Run(image(code), {"a.toml": HEAD + cfg + entry(0x8080, '["M1X0"]', table)})
        self.assertEqual(r.rc, 0, r.err)
        rows = {int(l.split("u,")[0].strip()[1:], 16): l.split(",")[1].strip()
                for l in r.text("dispatch_v2.cpp").splitlines() if l.startswith("    {0x")}
        flagged = {a & 0xFFFF for a, f in rows.items() if f == "kDispatchInterruptTime"}
        self.assertEqual(flagged, {0x8000, 0x8010, 0x8020, 0x8050, 0x8060, 0x8080})
        self.assertEqual(set(rows[a] for a in (0x008030, 0x008040, 0x008070)), {"0"})


class CommandLine(unittest.TestCase):
    def test_outside_the_build_and_stats(self):
        img = RTS_ONLY
        r = Run(img, {"a.toml": HEAD + entry(0x8000) + entry(0x8001, "[]")})
        self.assertEqual(r.rc, 0, r.err)
        proc = subprocess.run([sys.executable, SCRIPT, "--stats", "--out", r.out],
                              capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("bank 00: 2 rows", proc.stdout)
        self.assertIn("M1X0: 1", proc.stdout)
        self.assertIn("none: 1", proc.stdout)
        self.assertIn("bank 00 M1X0: 1", proc.stdout)
        self.assertIn("bank 00 none: 1", proc.stdout)
        self.assertIn("total: 2 rows", proc.stdout)

    def test_another_image_gives_a_module_with_its_digest(self):
        a = Run(RTS_ONLY, {"a.toml": HEAD + entry(0x8000)})
        other = bytearray(RTS_ONLY)
        other[0x100] = 0x42
        b = Run(bytes(other), {"a.toml": HEAD + entry(0x8000)})
        self.assertEqual(a.rc, 0)
        self.assertEqual(b.rc, 0)
        self.assertIn(hashlib.sha256(bytes(other)).hexdigest(), b.text("module_v2.cpp"))
        self.assertNotEqual(a.text("module_v2.cpp"), b.text("module_v2.cpp"))
        self.assertEqual(a.text("bank00_part00_v2.cpp"), b.text("bank00_part00_v2.cpp"))

    def test_the_projects_configuration_regenerates_from_the_command_line(self):
        config = os.path.join(HERE, "..", "..", "generated", "config")
        with tempfile.TemporaryDirectory() as d:
            rom = os.path.join(d, "frame.sfc")
            with open(rom, "wb") as fh:
                fh.write(bytes(0x200000))
            proc = subprocess.run([sys.executable, SCRIPT, "--rom", rom, "--config", config,
                                   "--out", os.path.join(d, "out")], capture_output=True, text=True)
            # The project's ranges need their reconstructed code: over an empty
            # image the run either succeeds (no range yet) or reports the code.
            if proc.returncode == 0:
                with open(os.path.join(d, "out", "module_v2.cpp")) as fh:
                    self.assertIn(hashlib.sha256(bytes(0x200000)).hexdigest(), fh.read())
            else:
                self.assertIn("recomp: error:", proc.stderr)

    def test_the_script_runs_by_itself(self):
        self.assertTrue(os.access(SCRIPT, os.X_OK))
        proc = subprocess.run([SCRIPT, "--help"], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("--config", proc.stdout)

    def test_json_progress_records(self):
        with tempfile.TemporaryDirectory() as d:
            rom = os.path.join(d, "img.sfc")
            with open(rom, "wb") as fh:
                fh.write(RTS_ONLY)
            cfg = os.path.join(d, "cfg")
            os.makedirs(cfg)
            with open(os.path.join(cfg, "a.toml"), "w") as fh:
                fh.write(HEAD + entry(0x8000))
            proc = subprocess.run([sys.executable, SCRIPT, "--rom", rom, "--config", cfg, "--out",
                                   os.path.join(d, "out"), "--json-progress"], capture_output=True, text=True)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            recs = [json.loads(l) for l in proc.stdout.splitlines()]
            self.assertTrue(recs)
            self.assertTrue(all(r["event"] == "phase" for r in recs))
            pcts = [r["pct"] for r in recs]
            self.assertEqual(pcts, sorted(pcts))
            self.assertEqual(pcts[-1], 1.0)
            self.assertIn(hashlib.sha256(RTS_ONLY).hexdigest(), recs[-1]["message"])
            # A failure is an error record too, besides its line on standard error.
            proc = subprocess.run([sys.executable, SCRIPT, "--rom", rom, "--config", cfg, "--out",
                                   os.path.join(d, "out"), "--expect-size", "0x10000", "--json-progress"],
                                  capture_output=True, text=True)
            self.assertEqual(proc.returncode, 1)
            recs = [json.loads(l) for l in proc.stdout.splitlines()]
            self.assertEqual(recs[-1]["event"], "error")
            self.assertIn("expected 65536", recs[-1]["message"])
            self.assertIn("recomp: error:", proc.stderr)
            # Without the flag nothing of the kind is printed.
            proc = subprocess.run([sys.executable, SCRIPT, "--rom", rom, "--config", cfg, "--out",
                                   os.path.join(d, "out")], capture_output=True, text=True)
            self.assertNotIn("{", proc.stdout)

    def test_bad_command_lines(self):
        proc = subprocess.run([sys.executable, SCRIPT, "--rom", "x.sfc"], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 2)
        proc = subprocess.run([sys.executable, SCRIPT, "--stats", "--out", "/nonexistent/dir"],
                              capture_output=True, text=True)
        self.assertEqual(proc.returncode, 1)


if __name__ == "__main__":
    unittest.main()
