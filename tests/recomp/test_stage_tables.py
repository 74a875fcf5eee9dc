"""Tables and statistics stage: file placement, the dispatch table, the
module record and the stats text."""

import hashlib
import unittest

from recomp_fixture import OPS, RANGE, Run, config, make_run, rom, routine
from kvlrecomp.load import Image
from kvlrecomp import tables


def sorted_entries(run):
    return sorted(run.config.entries.values(), key=lambda e: e.addr)


class Placement(unittest.TestCase):
    def test_an_entry_lives_in_the_file_of_its_address(self):
        cases = [(0x008000, "bank00_part00_v2"), (0x0087FF, "bank00_part00_v2"),
                 (0x008800, "bank00_part01_v2"), (0x01FFFF, "bank01_part0f_v2"),
                 (0x088000, "bank08_part00_v2"), (0x08C433, "bank08_part08_v2"),
                 (0x0D8000, "bank0d_part00_v2"), (0x0DFFFF, "bank0d_part0f_v2"),
                 (0x0EC000, "bank0e_part08_v2")]
        for addr, name in cases:
            with self.subTest(addr="%06X" % addr):
                self.assertEqual(tables.file_of(addr), name)
                self.assertIn(name, tables.tree_files())
        self.assertEqual(len(tables.tree_files()), 80)


TOML = (routine(0x8000, ("M1X0",)) + routine(0x8001, ("M0X0", "M1X1")) + routine(0x8002, ()) +
        routine(0x8003, ("M1X0",)))


class Tables(unittest.TestCase):
    def test_dispatch_rows_are_sorted_with_wrappers_by_variant_index(self):
        run = make_run({}, TOML)
        text = tables.dispatch_file(run, sorted_entries(run))
        rows = [l.strip() for l in text.splitlines() if l.startswith("    {0x")]
        self.assertEqual(rows, [
            "{0x008000u, 0, {nullptr, nullptr, fn_00_8000_M1X0, nullptr}, 0},",
            "{0x008001u, 0, {fn_00_8001_M0X0, nullptr, nullptr, fn_00_8001_M1X1}, 0},",
            "{0x008002u, 0, {nullptr, nullptr, nullptr, nullptr}, 0},",
            "{0x008003u, 0, {nullptr, nullptr, fn_00_8003_M1X0, nullptr}, 0},"])
        self.assertIn("const uint32_t g_dispatch_table_count = 4;", text)
        self.assertIn("g_ram_routine_guards[1] = {{0xFFFFFFFFu, 0, 0}};", text)
        self.assertNotIn("namespace", text)

    def test_the_module_record_names_the_image_and_a_test_tree_its_namespace(self):
        run = make_run({}, TOML)
        text = tables.module_file(run, "a" * 64, "b" * 64)
        digest = hashlib.sha256(run.image.data).digest()
        self.assertIn("{%s}" % ", ".join("0x%02X" % b for b in digest), text)
        self.assertIn('"main", "", g_dispatch_table, 0, g_ram_routine_guards, 0, 0x8000,', text)
        self.assertIn('"%s",\n    "%s",' % ("a" * 64, "b" * 64), text)
        self.assertIn("cpu_set_builtin_program", text)
        run.namespace = "edge"
        text = tables.module_file(run, "a" * 64, "b" * 64)
        self.assertIn('"edge", "", g_dispatch_table', text)
        self.assertIn("namespace edge {", text)
        self.assertNotIn("cpu_set_builtin_program", text)

    def test_stats_count_rows_per_bank_and_variant_set(self):
        run = make_run({}, TOML)
        self.assertEqual(tables.stats_text(sorted_entries(run)), "\n".join([
            "bank 00: 4 rows", "bank 01: 0 rows", "bank 08: 0 rows", "bank 0D: 0 rows",
            "bank 0E: 0 rows", "M1X0: 2", "M0X0+M1X1: 1", "none: 1", "bank 00 M1X0: 2",
            "bank 00 M0X0+M1X1: 1", "bank 00 none: 1", "total: 4 rows"]) + "\n")

    def test_stats_give_each_banks_variant_sets(self):
        files = {"a.toml": RANGE + routine(0x8000, ("M1X0",)) + routine(0x8001, ()),
                 "b.toml": "bank = 0x08\nstart = 0x8000\nend = 0xFFFF\n" +
                 routine(0x088000, ("M1X0",)) + routine(0x088001, ("M1X0",)) +
                 routine(0x088002, ("M0X0", "M1X0"))}
        run = Run(Image(rom({})), config(files), OPS)
        lines = tables.stats_text(sorted_entries(run)).splitlines()
        self.assertEqual(lines[5:], ["M1X0: 3", "M0X0+M1X0: 1", "none: 1", "bank 00 M1X0: 1",
                                     "bank 00 none: 1", "bank 08 M1X0: 2", "bank 08 M0X0+M1X0: 1",
                                     "total: 5 rows"])
        self.assertEqual(lines[2], "bank 08: 3 rows")


if __name__ == "__main__":
    unittest.main()
