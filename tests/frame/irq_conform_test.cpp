// The interrupt and beam timing conformance cartridge (tests/roms/
// irq_conform.s) run whole through tools/headless_run on the title's frame
// driver: one expectation per case, named by the case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/rom_builder.h"
#include "support/test_files.h"

namespace {

struct IrqCase {
  const char *what;
  // Null: the case passes. Otherwise a known departure, the rule of this
  // machine it follows instead, and the range [lo, hi] that observed byte
  // `at` of the case lies in under that rule.
  const char *departure;
  int at, lo, hi;
};

const IrqCase kIrqCases[] = {
    {"V-IRQ at line 0, from WAI", nullptr, 0, 0, 0},
    {"V-IRQ at line 0, from a busy loop", nullptr, 0, 0, 0},
    {"V-IRQ at line 224, from WAI", nullptr, 0, 0, 0},
    {"V-IRQ at line 224, from a busy loop", nullptr, 0, 0, 0},
    {"V-IRQ at line 261, from WAI", nullptr, 0, 0, 0},
    {"V-IRQ at line 261, from a busy loop", nullptr, 0, 0, 0},
    {"H-IRQ at dot 0, from WAI", nullptr, 0, 0, 0},
    {"H-IRQ at dot 0, from a busy loop", nullptr, 0, 0, 0},
    {"H-IRQ at dot 1, from WAI", nullptr, 0, 0, 0},
    {"H-IRQ at dot 1, from a busy loop", nullptr, 0, 0, 0},
    {"H-IRQ at dot 339, from WAI", nullptr, 0, 0, 0},
    {"H-IRQ at dot 339, from a busy loop", nullptr, 0, 0, 0},
    {"H+V IRQ at line 0 dot 0, from WAI", nullptr, 0, 0, 0},
    {"H+V IRQ at line 0 dot 0, from a busy loop", nullptr, 0, 0, 0},
    {"H+V IRQ at line 0 dot 1, from WAI", nullptr, 0, 0, 0},
    {"H+V IRQ at line 0 dot 1, from a busy loop", nullptr, 0, 0, 0},
    {"H+V IRQ at line 0 dot 339, from WAI", nullptr, 0, 0, 0},
    {"H+V IRQ at line 0 dot 339, from a busy loop", nullptr, 0, 0, 0},
    {"H+V IRQ at line 224 dot 0, from WAI", nullptr, 0, 0, 0},
    {"H+V IRQ at line 224 dot 0, from a busy loop", nullptr, 0, 0, 0},
    {"H+V IRQ at line 224 dot 1, from WAI", nullptr, 0, 0, 0},
    {"H+V IRQ at line 224 dot 1, from a busy loop", nullptr, 0, 0, 0},
    {"H+V IRQ at line 224 dot 339, from WAI", nullptr, 0, 0, 0},
    {"H+V IRQ at line 224 dot 339, from a busy loop", nullptr, 0, 0, 0},
    {"H+V IRQ at line 261 dot 0, from WAI", nullptr, 0, 0, 0},
    {"H+V IRQ at line 261 dot 0, from a busy loop", nullptr, 0, 0, 0},
    {"H+V IRQ at line 261 dot 1, from WAI", nullptr, 0, 0, 0},
    {"H+V IRQ at line 261 dot 1, from a busy loop", nullptr, 0, 0, 0},
    {"H+V IRQ at line 261 dot 339, from WAI", nullptr, 0, 0, 0},
    {"H+V IRQ at line 261 dot 339, from a busy loop", nullptr, 0, 0, 0},
    {"TIMEUP set by the IRQ, cleared by its read", nullptr, 0, 0, 0},
    {"an acknowledged H-IRQ comes back on the next line only", nullptr, 0, 0, 0},
    {"NMI at the start of V-blank, from WAI", nullptr, 0, 0, 0},
    {"NMI at the start of V-blank, from a busy loop", nullptr, 0, 0, 0},
    {"RDNMI set in the NMI handler, cleared by its read", nullptr, 0, 0, 0},
    {"RDNMI set at V-blank with NMI off, cleared by its read", nullptr, 0, 0, 0},
    // The console takes the NMI as soon as NMITIMEN enables it while RDNMI
    // is set. This machine enters the NMI only at the start of a frame, when
    // its beam frame driver begins the next one (the beam at line 225), so
    // an NMI enabled at line 230 waits for the next V-blank: the handler
    // latches line 225.
    {"NMI enabled in V-blank while RDNMI is set is taken at once",
     "the beam frame driver enters the NMI at the start of a frame only", 2, 225, 225},
    {"HVBJOY V-blank bit across the start and end of V-blank", nullptr, 0, 0, 0},
    // The console sets HVBJOY's H-blank bit at dot 274. This machine's
    // HVBJOY reads H-blank as the beam past clock 1023 (dot 256): the last
    // read seen clear (bytes 1-2) lies just before dot 256.
    {"HVBJOY H-blank bit sets at dot 274",
     "HVBJOY bit 6 is the beam past clock 1023 of the line", 1, 244, 255},
    {"HVBJOY H-blank bit clears at dot 1", nullptr, 0, 0, 0},
    {"HVBJOY auto-joypad busy bit across lines 223-229", nullptr, 0, 0, 0},
    {"HTIME written mid-line moves the next IRQ", nullptr, 0, 0, 0},
    {"VTIME written moves the next IRQ", nullptr, 0, 0, 0},
    {"IRQ held while I is set, taken after CLI", nullptr, 0, 0, 0},
    // The console starts the auto-joypad read at dot 32.5 to 95.5 of line
    // 225. This machine's beam starts it at clock 0 of line 225, so the
    // busy bit is seen (and latched) before dot 44.
    {"auto-joypad read starts early in line 225 and lasts 4224 clocks",
     "the beam starts the auto-joypad read at clock 0 of line 225", 1, 0, 43},
};

std::string irq_scratch(const std::string &name) { return "irq_conform_" + std::to_string(getpid()) + "_" + name; }

uint32_t irq_le32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

TEST(HeadlessRun, InterruptTimingConformanceCartridge) {
  const std::string wram = irq_scratch("wram.bin");
  const std::string bmp = irq_scratch("screen.bmp");
  std::string out;
  ASSERT_EQ(platform_run_capture({KVL_HEADLESS_RUN, test_rom_path("irq_conform"), "--frames", "60", "--wram", wram,
                                  "--bmp", bmp},
                                 &out),
            0)
      << out;
  const std::vector<uint8_t> ram = read_file_bytes(wram);
  ASSERT_EQ(ram.size(), 131072u);
  ASSERT_EQ(std::string((const char *)&ram[0x1F0], 2), "OK") << "the cartridge did not finish";
  const size_t n = sizeof(kIrqCases) / sizeof(kIrqCases[0]);
  ASSERT_EQ(ram[0x1F2], n) << "cases run";
  const std::vector<uint8_t> f = read_file_bytes(bmp);
  ASSERT_GE(f.size(), 54u + 256u * 224u * 4u);
  const uint32_t off = irq_le32(&f[10]);
  size_t passed = 0;
  for (size_t i = 0; i < n; i++) {
    const IrqCase &c = kIrqCases[i];
    const uint8_t *seen = &ram[0x300 + 8 * i];
    std::string bytes;
    char hex[4];
    for (int k = 0; k < 8; k++) {
      snprintf(hex, sizeof hex, " %02X", seen[k]);
      bytes += hex;
    }
    SCOPED_TRACE(testing::Message() << "case " << i << ", " << c.what << ": observed" << bytes);
    const uint8_t verdict = ram[0x200 + i];
    ASSERT_TRUE(verdict == 0x01 || verdict == 0xFF) << "no verdict";
    if (!c.departure) {
      EXPECT_EQ(verdict, 0x01) << "failed";
    } else {
      EXPECT_EQ(verdict, 0xFF) << "a known departure that now passes (" << c.departure << ")";
      EXPECT_GE(seen[c.at], c.lo) << c.departure;
      EXPECT_LE(seen[c.at], c.hi) << c.departure;
    }
    passed += verdict == 0x01;
    // The case's line: its cell (two tiles after the number and the
    // measured value) green when passed, red when failed.
    const int x = (7 + 16 * (int)(i / 23)) * 8 + 4, y = (3 + (int)(i % 23)) * 8 + 4;
    const uint8_t *p = &f[off + ((size_t)y * 256 + x) * 4];
    if (verdict == 0x01) {
      EXPECT_TRUE(p[1] > 0x80 && p[2] < 0x10) << "cell not green";
    } else {
      EXPECT_TRUE(p[2] > 0x80 && p[1] < 0x10) << "cell not red";
    }
  }
  EXPECT_EQ(ram[0x1F3], passed) << "the cartridge's own count";
  // Left of the first column the screen stays black.
  const uint8_t *gap = &f[off + ((size_t)30 * 256 + 2) * 4];
  EXPECT_EQ(gap[0] | gap[1] | gap[2], 0);
  unlink(wram.c_str());
  unlink(bmp.c_str());
}

}  // namespace
