// The interrupt and beam timing conformance cartridge (tests/roms/
// irq_conform.s) run whole through tools/headless_run on the title's frame
// driver: one expectation per case, named by the case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "conform_report.h"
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
    {"NMI enabled in V-blank while RDNMI is set is taken at once", nullptr, 0, 0, 0},
    {"HVBJOY V-blank bit across the start and end of V-blank", nullptr, 0, 0, 0},
    // The console sets HVBJOY's H-blank bit at dot 274. This machine's
    // HVBJOY reads H-blank as the beam past clock 1023 (dot 256): the last
    // read seen clear (bytes 1-2) lies just before dot 256.
    {"HVBJOY H-blank bit sets at dot 274",
     "HVBJOY bit 6 is the beam past clock 1023 of the line", 1, 244, 255},
    // The console clears HVBJOY's H-blank bit at dot 1 of the next line.
    // This machine clears it with the beam's clock back at 0 (dot 0): the
    // last read seen set (bytes 1-2) lies before dot 340, line-relative.
    {"HVBJOY H-blank bit clears at dot 1",
     "HVBJOY bit 6 is the beam past clock 1023 of the line", 1, 0x50, 0x53},
    {"HVBJOY auto-joypad busy bit across lines 223-229", nullptr, 0, 0, 0},
    {"HTIME written mid-line moves the next IRQ", nullptr, 0, 0, 0},
    {"VTIME written moves the next IRQ", nullptr, 0, 0, 0},
    {"IRQ held while I is set, taken after CLI", nullptr, 0, 0, 0},
    // The console starts the auto-joypad read at dot 32.5 to 95.5 of line
    // 225. This machine's beam starts it at clock 0 of line 225, so the
    // busy bit is seen (and latched) before dot 44.
    {"auto-joypad read starts early in line 225 and lasts 4224 clocks",
     "the beam starts the auto-joypad read at clock 0 of line 225", 1, 0, 43},
    {"NMI enabled at line 226 while RDNMI is set is taken at once", nullptr, 0, 0, 0},
    {"NMI left on and stored again in V-blank raises no second NMI", nullptr, 0, 0, 0},
    {"V-IRQ due inside the NMI handler with CLI, at its own position", nullptr, 0, 0, 0},
    {"V-IRQ due inside the NMI handler without CLI, after its RTI", nullptr, 0, 0, 0},
    {"V-IRQ due inside the IRQ handler with CLI, at its own position", nullptr, 0, 0, 0},
    {"V-IRQ due inside the IRQ handler without CLI, after its RTI", nullptr, 0, 0, 0},
    {"WAI with I set and the timer flag raised ends at once", nullptr, 0, 0, 0},
};

std::string irq_scratch(const std::string &name) { return "irq_conform_" + std::to_string(getpid()) + "_" + name; }

TEST(HeadlessRun, InterruptTimingConformanceCartridge) {
  const std::string wram = irq_scratch("wram.bin");
  const std::string bmp = irq_scratch("screen.bmp");
  std::string out;
  ASSERT_EQ(platform_run_capture({KVL_HEADLESS_RUN, test_rom_path("irq_conform"), "--frames", "60", "--wram", wram,
                                  "--bmp", bmp},
                                 &out),
            0)
      << out;
  const ConformLayout layout = {
      // The case's line: its cell two tiles after the number and the
      // measured value.
      [](size_t i) { return ConformPixel{(7 + 10 * (int)(i / 23)) * 8 + 4, (3 + (int)(i % 23)) * 8 + 4}; },
      // Left of the first column the screen stays black.
      {2, 30}};
  check_conform_report(
      read_file_bytes(wram), read_file_bytes(bmp), sizeof(kIrqCases) / sizeof(kIrqCases[0]),
      [](size_t i) { return kIrqCases[i].what; }, layout, [](size_t i, uint8_t verdict, const uint8_t *seen) {
        const IrqCase &c = kIrqCases[i];
        if (!c.departure) {
          EXPECT_EQ(verdict, 0x01) << "failed";
        } else {
          EXPECT_EQ(verdict, 0xFF) << "a known departure that now passes (" << c.departure << ")";
          EXPECT_GE(seen[c.at], c.lo) << c.departure;
          EXPECT_LE(seen[c.at], c.hi) << c.departure;
        }
      });
  unlink(wram.c_str());
  unlink(bmp.c_str());
}

}  // namespace
