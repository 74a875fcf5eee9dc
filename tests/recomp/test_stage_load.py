"""Loading stage: the image's LoROM mapping and checks, and the range files
read into one configuration."""

import os
import tempfile
import unittest

from recomp_fixture import RANGE, config, rom, routine
from kvlrecomp.load import Image, load_image


class ImageLoading(unittest.TestCase):
    def test_image_files_are_checked(self):
        image = bytes(range(256)) * 0x100
        cases = [("good", bytes(0x10000), None, None),
                 ("copier header", b"\xAA" * 0x200 + image, None, image),
                 ("copier header, expected size", b"\xAA" * 0x200 + image, 0x10000, image),
                 ("copier header, too large", bytes(0x400200 + 0x8000), None, "is no LoROM image"),
                 ("odd size", bytes(0x1234), None, "is no LoROM image (size 4660)"),
                 ("empty", b"", None, "is no LoROM image (size 0)"),
                 ("too large", bytes(0x408000), None, "is no LoROM image"),
                 ("wrong size", bytes(0x8000), 0x10000, "has 32768 bytes, expected 65536")]
        with tempfile.TemporaryDirectory() as d:
            for name, data, expect, message in cases:
                with self.subTest(name):
                    path = os.path.join(d, "img.sfc")
                    with open(path, "wb") as fh:
                        fh.write(data)
                    got, msg = load_image(path, expect)
                    if message is None:
                        self.assertEqual((got, msg), (data, None))
                    elif isinstance(message, bytes):  # the image without its header
                        self.assertEqual((got, msg), (message, None))
                    else:
                        self.assertIsNone(got)
                        self.assertIn(message, msg)
            got, msg = load_image(os.path.join(d, "none.sfc"))
            self.assertIsNone(got)
            self.assertIn("cannot read", msg)

    def test_lorom_mapping(self):
        img = Image(rom({0x008000: [0x11], 0x00FFFF: [0x22], 0x018000: [0x33]}, 0x10000))
        cases = [(0x008000, 0x11), (0x00FFFF, 0x22), (0x018000, 0x33), (0x808000, 0x11),
                 (0x007FFF, None), (0x7E8000, None), (0x028000, None)]
        for addr, value in cases:
            with self.subTest(addr="%06X" % addr):
                self.assertEqual(img.byte(addr), value)
        # A run of bytes wraps inside its bank, as the program counter does.
        self.assertIsNone(img.bytes(0x00FFFF, 2))
        self.assertEqual(img.bytes(0x00FFFF, 1), [0x22])


class Configuration(unittest.TestCase):
    def test_ranges_combine_and_a_configured_external_is_the_entry(self):
        a = RANGE + "external = [0x018000, 0x019000]\nnamed = [0x008001]\n" + routine(0x8000)
        b = "bank = 0x01\nstart = 0x8000\nend = 0x8FFF\n" + routine(0x018000, ("M0X0", "M1X0"))
        c = config({"a.toml": a, "b.toml": b})
        self.assertEqual(sorted(c.entries), [0x008000, 0x018000])
        self.assertEqual(list(c.external), [0x019000])
        self.assertEqual([a for _, a in c.named], [0x008001])
        e = c.entries[0x018000]
        self.assertEqual((e.base(), e.wrapper("M0X0")), ("fn_01_8000", "fn_01_8000_M0X0"))

    def test_shared_groups_run_one_body_in_variant_order(self):
        c = config({"a.toml": RANGE + routine(0x8000, ("M1X1", "M0X0", "M1X0"),
                                              'shared = [["M1X0", "M0X0"]]')})
        self.assertEqual(c.entries[0x8000].body_groups(), [["M1X1"], ["M0X0", "M1X0"]])


if __name__ == "__main__":
    unittest.main()
