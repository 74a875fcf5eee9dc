// The report a conformance cartridge of tests/roms/ leaves, read from the
// work RAM and the screen that tools/headless_run saved: "OK" at $01F0 when
// it finished, the number of cases at $01F2 and of passed ones at $01F3, a
// verdict per case at $0200 + i ($01 passed, $FF failed), the eight bytes
// the case observed at $0300 + 8 i, and a cell per case on the screen,
// green when passed, red when failed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct ConformPixel {
  int x, y;
};

struct ConformLayout {
  // The pixel inside case i's cell.
  std::function<ConformPixel(size_t i)> cell;
  // A pixel the cells leave black.
  ConformPixel gap;
};

// Checks what every report holds and hands each case, under a trace that
// names it with the bytes it observed, to `expect` (the case's own
// expectation of its verdict and bytes).
inline void check_conform_report(const std::vector<uint8_t> &ram, const std::vector<uint8_t> &bmp, size_t cases,
                                 const std::function<const char *(size_t i)> &name, const ConformLayout &layout,
                                 const std::function<void(size_t i, uint8_t verdict, const uint8_t *seen)> &expect) {
  ASSERT_EQ(ram.size(), 131072u);
  ASSERT_EQ(std::string((const char *)&ram[0x1F0], 2), "OK") << "the cartridge did not finish";
  ASSERT_EQ(ram[0x1F2], cases) << "cases run";
  ASSERT_GE(bmp.size(), 54u + 256u * 224u * 4u);
  const uint32_t off = (uint32_t)bmp[10] | (uint32_t)bmp[11] << 8 | (uint32_t)bmp[12] << 16 | (uint32_t)bmp[13] << 24;
  ASSERT_LE(off + 256u * 224u * 4u, bmp.size());
  auto pixel = [&](ConformPixel p) { return &bmp[off + ((size_t)p.y * 256 + p.x) * 4]; };
  size_t passed = 0;
  for (size_t i = 0; i < cases; i++) {
    const uint8_t *seen = &ram[0x300 + 8 * i];
    std::string bytes;
    char hex[4];
    for (int k = 0; k < 8; k++) {
      snprintf(hex, sizeof hex, " %02X", seen[k]);
      bytes += hex;
    }
    SCOPED_TRACE(testing::Message() << "case " << i << ", " << name(i) << ": observed" << bytes);
    const uint8_t verdict = ram[0x200 + i];
    ASSERT_TRUE(verdict == 0x01 || verdict == 0xFF) << "no verdict";
    expect(i, verdict, seen);
    passed += verdict == 0x01;
    const uint8_t *p = pixel(layout.cell(i));
    if (verdict == 0x01) {
      EXPECT_TRUE(p[1] > 0x80 && p[2] < 0x10) << "cell not green";
    } else {
      EXPECT_TRUE(p[2] > 0x80 && p[1] < 0x10) << "cell not red";
    }
  }
  EXPECT_EQ(ram[0x1F3], passed) << "the cartridge's own count";
  const uint8_t *gap = pixel(layout.gap);
  EXPECT_EQ(gap[0] | gap[1] | gap[2], 0);
}
