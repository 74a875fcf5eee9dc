// Register semantics of the PPU: the register block, scroll and mode 7
// latches, the VRAM, CGRAM and OAM ports, and the read-only registers.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <memory>
#include <vector>

#include "ppu_test_util.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

namespace {

// Every test gets its own fixture object, and with it a new PPU from ppu_init. The machine pointer
// and the VRAM write hook are process-wide, so they are cleared around each test; the PPU itself
// is freed through PpuDeleter when the fixture is destroyed, after TearDown.
class PpuRegs : public ::testing::Test {
 protected:
  void SetUp() override {
    g_snes = nullptr;
    p.reset(ppu_init());
    // A fatal assertion in SetUp makes gtest skip the test body, so the tests can use p without
    // checking it again.
    ASSERT_NE(p, nullptr);
  }
  void TearDown() override {
    // The hook outlives the PPU. If a test left it installed, VRAM writes in later tests would
    // still reach record_hook.
    ppu_set_vram_write_log_hook(nullptr);
    g_snes = nullptr;
  }
  std::unique_ptr<Ppu, PpuDeleter> p;
};

TEST_F(PpuRegs, InitGivesZeroRecordWithHistoryOn) {
  EXPECT_EQ(p->historyOn, 1);
  // -1 lies outside the drawn lines and marks that no line has been seen yet. It is one of the two
  // fields checked here that do not start at zero.
  EXPECT_EQ(p->lastLine, -1);
  EXPECT_EQ(p->inidisp, 0);
  EXPECT_EQ(p->vramAddr, 0);
  EXPECT_EQ(p->vramWriteCount, 0u);
  for (int i = 0; i < 32768; i++) ASSERT_EQ(p->vram[i], 0) << i;
}

// Each plainly stored register lands at its offset of the 64-byte image.
struct StoreCase {
  // Register number as the low byte of its $21xx address. The offset is its place in the image
  // made by ppu_regs_pack, which does not follow register order throughout: $30 is at 63, after
  // $31 at 62.
  uint8_t reg;
  int offset;
};
// gtest finds PrintTo through the namespace of the argument type and uses it in failure messages
// instead of dumping raw bytes. The casts to int matter because a uint8_t would be streamed as a
// character.
void PrintTo(const StoreCase &c, std::ostream *os) {
  *os << "reg $" << std::hex << (int)c.reg << " -> offset " << std::dec << c.offset;
}
class PpuRegStore : public PpuRegs, public ::testing::WithParamInterface<StoreCase> {};

// Packs the image before and after one write and compares all 64 bytes. This catches a value that
// lands in the wrong place as well as a write that also disturbs a neighbour.
TEST_P(PpuRegStore, StoresIntoItsBlockOffset) {
  const StoreCase c = GetParam();
  uint8_t before[64], after[64];
  ppu_regs_pack(p.get(), before);
  ppu_write(p.get(), c.reg, 0xA5);
  ppu_regs_pack(p.get(), after);
  for (int i = 0; i < 64; i++) {
    if (i == c.offset) {
      EXPECT_EQ(after[i], 0xA5) << "offset " << i;
    } else {
      EXPECT_EQ(after[i], before[i]) << "offset " << i;
    }
  }
}

// Only registers that own one whole byte of the image are listed. The data ports, the write-twice
// scroll and mode 7 registers and the fixed colour have tests of their own, and offset 51 belongs
// to no register.
INSTANTIATE_TEST_SUITE_P(
    Block, PpuRegStore,
    ::testing::Values(StoreCase{0x00, 0}, StoreCase{0x01, 1}, StoreCase{0x02, 2},
                      StoreCase{0x03, 3}, StoreCase{0x05, 4}, StoreCase{0x06, 5},
                      StoreCase{0x07, 6}, StoreCase{0x08, 7}, StoreCase{0x09, 8},
                      StoreCase{0x0A, 9}, StoreCase{0x0B, 10}, StoreCase{0x0C, 11},
                      StoreCase{0x1A, 12}, StoreCase{0x33, 13}, StoreCase{0x23, 48},
                      StoreCase{0x24, 49}, StoreCase{0x25, 50}, StoreCase{0x26, 52},
                      StoreCase{0x27, 53}, StoreCase{0x28, 54}, StoreCase{0x29, 55},
                      StoreCase{0x2A, 56}, StoreCase{0x2B, 57}, StoreCase{0x2C, 58},
                      StoreCase{0x2D, 59}, StoreCase{0x2E, 60}, StoreCase{0x2F, 61},
                      StoreCase{0x31, 62}, StoreCase{0x30, 63}));

TEST_F(PpuRegs, WritesFrom34UpChangeNothing) {
  // The copy covers the raw bytes of the whole record, so a change to a latch or a counter would
  // show up too, not just one to a visible register.
  std::vector<uint8_t> before((uint8_t *)p.get(), (uint8_t *)p.get() + sizeof(Ppu));
  // The counter is an int because a uint8_t is always <= 0xFF and the loop would not end.
  for (int reg = 0x34; reg <= 0xFF; reg++) ppu_write(p.get(), (uint8_t)reg, 0xFF);
  EXPECT_EQ(memcmp(before.data(), p.get(), sizeof(Ppu)), 0);
}

TEST_F(PpuRegs, ReadsBelow34GiveZero) {
  // Two registers are given non-zero values first, so that a read which returned the stored byte
  // would be told apart from one which returns the fixed zero.
  ppu_write(p.get(), 0x00, 0x8F);
  ppu_write(p.get(), 0x2C, 0x1F);
  for (int reg = 0x00; reg < 0x34; reg++) EXPECT_EQ(ppu_read(p.get(), (uint8_t)reg), 0) << reg;
  EXPECT_EQ(ppu_read(p.get(), 0x40), 0);
  EXPECT_EQ(ppu_read(p.get(), 0xFF), 0);
}

// --- Scroll and mode 7 latches ---------------------------------------------

TEST_F(PpuRegs, Bg1HofsFeedsBothMode7AndBackgroundWidths) {
  // One pair of writes to $0D, low byte first, updates two fields with different widths. 0x1234
  // fits the 13 bits of m7hofs but loses its upper bits in the 10-bit bgHofs[0].
  ppu_write_seq(p.get(), 0x0D, {0x34, 0x12});
  EXPECT_EQ(p->m7hofs, 0x1234);
  // (0x12 << 8 | 0x34 & 0xF8 | 0x34 & 7) & 0x3FF
  EXPECT_EQ(p->bgHofs[0], 0x234);
  ppu_write_seq(p.get(), 0x0D, {0xFF, 0xFF});
  EXPECT_EQ(p->m7hofs, 0x1FFF);  // 13 bits
  EXPECT_EQ(p->bgHofs[0], 0x3FF);  // 10 bits
}

TEST_F(PpuRegs, Bg1VofsFeedsBothMode7AndBackground) {
  // 0xABCD is wider than both fields: the 13-bit mask leaves 0x0BCD and the 10-bit mask leaves
  // 0x3CD.
  ppu_write_seq(p.get(), 0x0E, {0xCD, 0xAB});
  EXPECT_EQ(p->m7vofs, 0xABCD & 0x1FFF);
  EXPECT_EQ(p->bgVofs[0], 0xABCD & 0x3FF);
}

// The horizontal scroll takes bits 3-7 from the last scroll byte of any kind
// and bits 0-2 from the last horizontal byte.
struct ScrollCase {
  const char *name;
  std::vector<std::pair<uint8_t, uint8_t>> writes;  // (reg, value)
  // Index into bgHofs and bgVofs, counted from zero, so BG2 is 1. Both scrolls of that layer are
  // checked, including the one a case leaves at zero.
  int layer;
  uint16_t hofs, vofs;
};
void PrintTo(const ScrollCase &c, std::ostream *os) { *os << c.name; }

class PpuScroll : public PpuRegs, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(PpuScroll, SharedLatchRule) {
  const ScrollCase &c = GetParam();
  // The order of the writes is the point of the test, since each byte combines with what earlier
  // writes left in the shared latches.
  for (auto &w : c.writes) ppu_write(p.get(), w.first, w.second);
  EXPECT_EQ(p->bgHofs[c.layer], c.hofs) << c.name;
  EXPECT_EQ(p->bgVofs[c.layer], c.vofs) << c.name;
}

// In the last case HOFS takes 0x12 as its high byte over empty latches, giving 0x1200 & 0x3FF =
// 0x200. The VOFS write of 0x02 then uses that 0x12 as its low byte and gives 0x212.
INSTANTIATE_TEST_SUITE_P(
    Latches, PpuScroll,
    ::testing::Values(
        ScrollCase{"bg2 pair", {{0x0F, 0x45}, {0x0F, 0x01}}, 1, 0x145, 0},
        // VOFS low byte 0xAB sets the shared latch; HOFS high 0x01 then takes
        // bits 3-7 of 0xAB and bits 0-2 of the previous HOFS byte (0x06).
        ScrollCase{"bg3 mixed", {{0x11, 0x06}, {0x12, 0xAB}, {0x11, 0x01}}, 2,
                   (uint16_t)(0x100 | 0xA8 | 0x06), (uint16_t)(0xAB06 & 0x3FF)},
        ScrollCase{"bg4 vofs", {{0x14, 0x78}, {0x14, 0x03}}, 3, 0, 0x378},
        ScrollCase{"bg2 vofs over hofs latch", {{0x0F, 0x12}, {0x10, 0x02}}, 1, 0x12 << 8 & 0x3FF,
                   (uint16_t)((0x02 << 8 | 0x12) & 0x3FF)}),
    [](const ::testing::TestParamInfo<ScrollCase> &i) {
      // gtest accepts only letters, digits and underscores in a parameter name, so "bg2 pair"
      // becomes "bg2_pair". Names must still differ after this replacement.
      std::string n = i.param.name;
      for (char &ch : n)
        if (!isalnum((unsigned char)ch)) ch = '_';
      return n;
    });

// The four matrix entries are signed 16-bit values, so 0xFFFE reads back as -2. The centre is cut
// to 13 bits and kept without sign extension: 0xFFFF gives 0x1FFF, and 0x3000 loses bit 13 and
// gives 0x1000.
TEST_F(PpuRegs, Mode7MatrixIsSixteenBitsAndPositionsThirteen) {
  ppu_write_seq(p.get(), 0x1B, {0xFE, 0xFF});
  ppu_write_seq(p.get(), 0x1C, {0x00, 0x80});
  ppu_write_seq(p.get(), 0x1D, {0x34, 0x12});
  ppu_write_seq(p.get(), 0x1E, {0x01, 0x7F});
  ppu_write_seq(p.get(), 0x1F, {0xFF, 0xFF});
  ppu_write_seq(p.get(), 0x20, {0x00, 0x30});
  EXPECT_EQ(p->m7a, -2);
  EXPECT_EQ(p->m7b, (int16_t)0x8000);
  EXPECT_EQ(p->m7c, 0x1234);
  EXPECT_EQ(p->m7d, 0x7F01);
  EXPECT_EQ(p->m7x, 0x1FFF);
  EXPECT_EQ(p->m7y, 0x1000);
}

// m7a is the full 16-bit factor and m7b_high the signed 8-bit one. l, m and h are the bytes of the
// 24-bit product, lowest first, as read from $34 to $36.
struct MpyCase {
  uint16_t m7a;
  uint8_t m7b_high;
  uint8_t l, m, h;
};
void PrintTo(const MpyCase &c, std::ostream *os) {
  *os << "m7a $" << std::hex << c.m7a << " x $" << (int)c.m7b_high;
}
class PpuMpy : public PpuRegs, public ::testing::WithParamInterface<MpyCase> {};

TEST_P(PpuMpy, SignedProductOfM7aAndM7bHigh) {
  const MpyCase c = GetParam();
  ppu_write_seq(p.get(), 0x1B, {(uint8_t)c.m7a, (uint8_t)(c.m7a >> 8)});
  // The low byte of M7B is set to 0x55 so that a product using the full 16-bit M7B would not
  // match; only its high byte is a factor.
  ppu_write_seq(p.get(), 0x1C, {0x55, c.m7b_high});
  EXPECT_EQ(ppu_read(p.get(), 0x34), c.l);
  EXPECT_EQ(ppu_read(p.get(), 0x35), c.m);
  EXPECT_EQ(ppu_read(p.get(), 0x36), c.h);
}

// Worked example: -2 * 3 = -6, which is 0xFFFFFA in 24 bits, so the reads give FA, FF, FF. 32767 *
// -128 = -4194176 is 0xC00080 and gives 80, 00, C0.
INSTANTIATE_TEST_SUITE_P(Products, PpuMpy,
                         ::testing::Values(MpyCase{0xFFFE, 0x03, 0xFA, 0xFF, 0xFF},  // -2 * 3
                                           MpyCase{0x7FFF, 0x80, 0x80, 0x00, 0xC0},  // 32767 * -128
                                           MpyCase{0x0100, 0x7F, 0x00, 0x7F, 0x00},
                                           MpyCase{0x8000, 0x80, 0x00, 0x00, 0x40},  // -32768 * -128
                                           MpyCase{0x1234, 0x00, 0x00, 0x00, 0x00}));

struct ColdataCase {
  uint8_t value;
  uint16_t start, expect;
};
void PrintTo(const ColdataCase &c, std::ostream *os) {
  *os << "COLDATA $" << std::hex << (int)c.value << " over $" << c.start;
}
class PpuColdata : public PpuRegs, public ::testing::WithParamInterface<ColdataCase> {};

// Bits 5, 6 and 7 select red, green and blue, and the low five bits are the level given to each
// selected channel. Channels that are not selected keep their old level.
TEST_P(PpuColdata, SelectsChannelsByBits5To7) {
  const ColdataCase c = GetParam();
  // The start colour is set directly, so a case can show which channels survive the write.
  p->fixedColor = c.start;
  ppu_write(p.get(), 0x32, c.value);
  EXPECT_EQ(p->fixedColor, c.expect);
}

// With all three bits set, 0xE5 puts level 5 in each channel: 5 << 10 | 5 << 5 | 5 = 0x14A5. 0x80
// selects blue at level 0, which turns 0x7FFF into 0x03FF.
INSTANTIATE_TEST_SUITE_P(
    Channels, PpuColdata,
    ::testing::Values(ColdataCase{0x9F, 0x0000, 0x7C00},   // blue 31
                      ColdataCase{0x5F, 0x0000, 0x03E0},   // green 31
                      ColdataCase{0x3F, 0x0000, 0x001F},   // red 31
                      ColdataCase{0xE5, 0x7FFF, 0x14A5},   // all three = 5
                      ColdataCase{0x1F, 0x1234, 0x1234},   // no channel selected
                      ColdataCase{0x80, 0x7FFF, 0x03FF})); // blue cleared, others kept

// --- CGRAM -------------------------------------------------------------------

TEST_F(PpuRegs, CgramPairStoresSixteenBitsAndReadsClearBit7OfHigh) {
  ppu_write(p.get(), 0x21, 0x10);
  ppu_write_seq(p.get(), 0x22, {0xFF, 0xFF, 0x34, 0x92});
  EXPECT_EQ(p->cgram[0x10], 0xFFFF);  // bit 15 kept as written
  EXPECT_EQ(p->cgram[0x11], 0x9234);
  EXPECT_EQ(p->cgramAddr, 0x12);
  // Setting the address again starts the reads at the low half of the first word. The address then
  // steps once per two reads and ends at 0x12, as it did after the writes.
  ppu_write(p.get(), 0x21, 0x10);
  EXPECT_EQ(ppu_read(p.get(), 0x3B), 0xFF);
  EXPECT_EQ(ppu_read(p.get(), 0x3B), 0x7F);
  EXPECT_EQ(ppu_read(p.get(), 0x3B), 0x34);
  EXPECT_EQ(ppu_read(p.get(), 0x3B), 0x12);
  EXPECT_EQ(p->cgramAddr, 0x12);
  EXPECT_EQ(p->cgramWriteCount, 2u);  // one per stored word; reads never count
}

TEST_F(PpuRegs, CgramAddressWrapsAt256AndCgaddResetsTheHalf) {
  ppu_write(p.get(), 0x21, 0xFF);
  // The first two bytes fill the last word and wrap the address to 0. The third is only held as a
  // low half, so cgram[0] stays zero until a high byte arrives.
  ppu_write_seq(p.get(), 0x22, {0x01, 0x02, 0x03});
  EXPECT_EQ(p->cgram[0xFF], 0x0201);
  EXPECT_EQ(p->cgramAddr, 0x00);
  EXPECT_EQ(p->cgramSecond, 1);
  ppu_write(p.get(), 0x21, 0x05);  // drops the pending low byte
  // Had the half not been reset, 0x0A would be taken as the high byte for the held 0x03, and the
  // word would not come out as 0x0B0A.
  ppu_write_seq(p.get(), 0x22, {0x0A, 0x0B});
  EXPECT_EQ(p->cgram[0x05], 0x0B0A);
  EXPECT_EQ(p->cgram[0x00], 0x0000);
}

// --- OAM ---------------------------------------------------------------------

TEST_F(PpuRegs, Oam512WritesFillLowTableThen512RepeatHighTable) {
  ppu_write(p.get(), 0x02, 0x00);
  ppu_write(p.get(), 0x03, 0x00);
  // Low-table bytes are stored in pairs. Word 200 gets bytes 400 and 401, cut to 0x90 and 0x91,
  // and so holds 0x9190.
  for (int i = 0; i < 512; i++) ppu_write(p.get(), 0x04, (uint8_t)i);
  for (int w = 0; w < 256; w++)
    ASSERT_EQ(p->oam[w], (uint16_t)(((2 * w + 1) & 0xFF) << 8 | ((2 * w) & 0xFF))) << w;
  EXPECT_EQ(p->oamInHigh, 1);
  EXPECT_EQ(p->oamAddr, 0);
  // The low table counts one write per stored word, so 512 bytes make 256. The high table stores
  // and counts every byte, which is why the next 512 bytes add 512.
  EXPECT_EQ(p->oamWriteCount, 256u);

  // 512 more bytes go to the 32-byte high table, 16 times over; the last
  // pass wins.
  for (int i = 0; i < 512; i++) ppu_write(p.get(), 0x04, (uint8_t)(0x80 + (i / 32)));
  for (int b = 0; b < 32; b++) EXPECT_EQ(p->highOam[b], 0x80 + 15) << b;
  EXPECT_EQ(p->oamWriteCount, 256u + 512u);
  EXPECT_EQ(p->oamInHigh, 0);
  EXPECT_EQ(p->oamAddr, 0);

  // The 1025th byte lands in the low table at address 0 again (as the low
  // half of a pair).
  ppu_write(p.get(), 0x04, 0xEE);
  EXPECT_EQ(p->oamLatch, 0xEE);
  // The first byte waits in oamLatch, and the second one commits both as a word and steps the
  // address.
  ppu_write(p.get(), 0x04, 0xDD);
  EXPECT_EQ(p->oam[0], 0xDDEE);
  EXPECT_EQ(p->oamAddr, 1);
}

TEST_F(PpuRegs, OamHighTableAddressedDirectly) {
  ppu_write(p.get(), 0x02, 0x03);
  ppu_write(p.get(), 0x03, 0x01);  // high table, word 3
  EXPECT_EQ(p->oamInHigh, 1);
  EXPECT_EQ(p->oamAddr, 3);
  // Word 3 of the high table starts at byte 6. Each byte is stored at once without waiting for a
  // partner, so the odd third byte is already in highOam[8] while the address stands halfway
  // through word 4.
  ppu_write_seq(p.get(), 0x04, {0x11, 0x22, 0x33});
  EXPECT_EQ(p->highOam[6], 0x11);
  EXPECT_EQ(p->highOam[7], 0x22);
  EXPECT_EQ(p->highOam[8], 0x33);
  EXPECT_EQ(p->oamAddr, 4);
  EXPECT_EQ(p->oamSecond, 1);
}

TEST_F(PpuRegs, OamAddressWritesReloadTheLatches) {
  ppu_write(p.get(), 0x03, 0x01);
  ppu_write(p.get(), 0x02, 0x40);
  EXPECT_EQ(p->oamAddr, 0x40);
  EXPECT_EQ(p->oamInHigh, 1);  // OAMADDL keeps the high-table bit
  // A single byte leaves the port on its second half, so the next address write has something to
  // reset.
  ppu_write(p.get(), 0x04, 0x99);
  EXPECT_EQ(p->oamSecond, 1);
  // 0x80 has bit 0 clear, which selects the low table. The address comes back from the value last
  // written to $02, and the half-word state is dropped.
  ppu_write(p.get(), 0x03, 0x80);
  EXPECT_EQ(p->oamAddr, 0x40);
  EXPECT_EQ(p->oamInHigh, 0);
  EXPECT_EQ(p->oamSecond, 0);
}

TEST_F(PpuRegs, OamReadsStepLikeWrites) {
  ppu_write_seq(p.get(), 0x04, {0x01, 0x02, 0x03, 0x04});
  // Rewinds to word 0. Three reads then stop in the middle of word 1, so the address is 1 and not
  // 2.
  ppu_write(p.get(), 0x02, 0x00);
  EXPECT_EQ(ppu_read(p.get(), 0x38), 0x01);
  EXPECT_EQ(ppu_read(p.get(), 0x38), 0x02);
  EXPECT_EQ(ppu_read(p.get(), 0x38), 0x03);
  EXPECT_EQ(p->oamAddr, 1);
  // The last low-table word: the address wraps into the high table.
  p->oam[255] = 0xBEEF;
  // Table contents set directly do not pass through the port, so the write count stays at the two
  // words written at the start.
  p->highOam[0] = 0x5A;
  ppu_write(p.get(), 0x02, 0xFF);
  EXPECT_EQ(ppu_read(p.get(), 0x38), 0xEF);
  EXPECT_EQ(ppu_read(p.get(), 0x38), 0xBE);
  EXPECT_EQ(p->oamInHigh, 1);
  EXPECT_EQ(ppu_read(p.get(), 0x38), 0x5A);
  EXPECT_EQ(p->oamWriteCount, 2u);  // reads never count
}

TEST_F(PpuRegs, VblankReloadsOamAddressUnlessForcedBlank) {
  ppu_write(p.get(), 0x02, 0x20);
  ppu_write(p.get(), 0x03, 0x01);
  // Three bytes move the port away from the address that was set, to word 0x21, second half. A
  // reload is thus easy to tell from no reload.
  ppu_write_seq(p.get(), 0x04, {1, 2, 3});
  // 0x05 sets bits 0 and 2 of $33. With it both ppu_handleVblank and ppu_checkOverscan return 1,
  // and both return 0 once the register is cleared at the end.
  ppu_write(p.get(), 0x33, 0x05);
  ppu_write(p.get(), 0x00, 0x8F);  // forced blank
  EXPECT_EQ(ppu_handleVblank(p.get()), 1);
  EXPECT_EQ(p->oamAddr, 0x21);
  EXPECT_EQ(p->oamSecond, 1);
  // With bit 7 of $00 clear, the next vblank puts back the written address 0x20, keeps the high
  // table selected and returns to the first half.
  ppu_write(p.get(), 0x00, 0x0F);
  EXPECT_EQ(ppu_handleVblank(p.get()), 1);
  EXPECT_EQ(p->oamAddr, 0x20);
  EXPECT_EQ(p->oamInHigh, 1);
  EXPECT_EQ(p->oamSecond, 0);
  EXPECT_EQ(ppu_checkOverscan(p.get()), 1);
  EXPECT_EQ(p->overscanLatch, 1);
  ppu_write(p.get(), 0x33, 0x00);
  EXPECT_EQ(ppu_checkOverscan(p.get()), 0);
  EXPECT_EQ(ppu_handleVblank(p.get()), 0);
}

// --- VRAM --------------------------------------------------------------------

struct VmainCase {
  uint8_t vmain;
  uint16_t after_low, after_high;  // vramAddr after each half, from $1000
};
void PrintTo(const VmainCase &c, std::ostream *os) {
  *os << "VMAIN $" << std::hex << (int)c.vmain;
}
class PpuVmain : public PpuRegs, public ::testing::WithParamInterface<VmainCase> {};

// Bit 7 of VMAIN chooses which half moves the address, and the low two bits choose the step: 1,
// 32, 128 or 128 words.
TEST_P(PpuVmain, AdvancesAfterTheSelectedHalf) {
  const VmainCase c = GetParam();
  ppu_write(p.get(), 0x15, c.vmain);
  ppu_set_vram_addr(p.get(), 0x1000);
  ppu_write(p.get(), 0x18, 0x34);
  EXPECT_EQ(p->vramAddr, c.after_low);
  ppu_write(p.get(), 0x19, 0x12);
  EXPECT_EQ(p->vramAddr, c.after_high);
  // If the low half steps, the high byte goes to the next word, so word 0x1000 holds only 0x0034.
  // If the high half steps, both bytes meet there as 0x1234.
  EXPECT_EQ(p->vram[0x1000], 0x1234 & ((c.vmain & 0x80) ? 0xFFFF : 0x00FF));
  EXPECT_EQ(p->vramWriteCount, 2u);
}

INSTANTIATE_TEST_SUITE_P(Steps, PpuVmain,
                         ::testing::Values(VmainCase{0x80, 0x1000, 0x1001},
                                           VmainCase{0x81, 0x1000, 0x1020},
                                           VmainCase{0x82, 0x1000, 0x1080},
                                           VmainCase{0x83, 0x1000, 0x1080},
                                           VmainCase{0x00, 0x1001, 0x1001},
                                           VmainCase{0x01, 0x1020, 0x1020}));

// The step is an exception to the zeroed state. With a step of 0 the VRAM address would stand
// still until VMAIN was first written.
TEST_F(PpuRegs, VmainResetStepIsOne) {
  ppu_reset(p.get());
  EXPECT_EQ(p->vramStep, 1);
}

struct RemapCase {
  uint8_t mode;
  uint16_t addr, remapped;
};
void PrintTo(const RemapCase &c, std::ostream *os) {
  *os << "mode " << (int)c.mode << " $" << std::hex << c.addr << " -> $" << c.remapped;
}
class PpuRemap : public PpuRegs, public ::testing::WithParamInterface<RemapCase> {};

// The remap rotates the low 8, 9 or 10 bits of the word address left by three for modes 1, 2 and
// 3, and leaves the bits above them alone. The helper and the data port are checked against the
// same expected word.
TEST_P(PpuRemap, DataPortUsesRemappedWord) {
  const RemapCase c = GetParam();
  EXPECT_EQ(ppu_vram_remap(c.mode, c.addr), c.remapped);
  // Bit 7 makes the high byte do the step, so both halves land in the same word. The mode goes
  // into bits 2 and 3.
  ppu_write(p.get(), 0x15, (uint8_t)(0x80 | (c.mode << 2)));
  ppu_set_vram_addr(p.get(), c.addr);
  ppu_write_seq(p.get(), 0x18, {0xCD});
  ppu_write_seq(p.get(), 0x19, {0xAB});
  EXPECT_EQ(p->vram[c.remapped], 0xABCD);
  // The address itself advances unremapped.
  EXPECT_EQ(p->vramAddr, (uint16_t)(c.addr + 1));
}

// In mode 1, 0x1234 rotates only 0x34: shifted left by three it gives 0xA0, its top three bits
// come back as 1, and the result is 0x12A1.
INSTANTIATE_TEST_SUITE_P(Modes, PpuRemap,
                         ::testing::Values(RemapCase{0, 0x1234, 0x1234},
                                           RemapCase{0, 0xFFFF, 0x7FFF},  // 15 bits
                                           RemapCase{1, 0x0001, 0x0008},
                                           RemapCase{1, 0x0020, 0x0001},
                                           RemapCase{1, 0x1234, 0x12A1},
                                           RemapCase{2, 0x1234, 0x13A0},
                                           RemapCase{2, 0x0040, 0x0001},
                                           RemapCase{3, 0x1234, 0x11A4},
                                           RemapCase{3, 0x0080, 0x0001},
                                           RemapCase{3, 0xFFFF, 0x7FFF}));

TEST_F(PpuRegs, AddressWritePrefetchesTheReadBuffer) {
  // Every word has a distinct low and high byte, so each value read tells which word the buffer
  // held. The words must be in place before the address is set, because that is when the buffer is
  // filled.
  p->vram[0x2000] = 0x1100;
  p->vram[0x2001] = 0x2201;
  p->vram[0x2002] = 0x3302;
  p->vram[0x2003] = 0x4403;
  // Step after the low byte: each low read hands out the buffer, then
  // refills it from the current address and steps.
  ppu_write(p.get(), 0x15, 0x00);
  ppu_set_vram_addr(p.get(), 0x2000);
  EXPECT_EQ(p->vramReadBuf, 0x1100);
  struct Read {
    uint8_t reg, value;
    uint16_t addr_after;
  };
  const Read low_steps[] = {
      {0x39, 0x00, 0x2001},  // the word at the address just set
      {0x3A, 0x11, 0x2001},
      {0x39, 0x00, 0x2002},  // refilled from $2000 before the step
      {0x39, 0x01, 0x2003},
      {0x3A, 0x33, 0x2003},
  };
  // Checks the value and the address after every read, because the buffer runs one word behind:
  // after the first low read the address is 0x2001 but the buffer still holds word 0x2000.
  for (const Read &r : low_steps) {
    EXPECT_EQ(ppu_read(p.get(), r.reg), r.value) << std::hex << r.addr_after;
    EXPECT_EQ(p->vramAddr, r.addr_after);
  }

  // Step after the high byte: the high read refills and steps.
  ppu_write(p.get(), 0x15, 0x80);
  ppu_set_vram_addr(p.get(), 0x2002);
  const Read high_steps[] = {
      {0x39, 0x02, 0x2002},
      {0x3A, 0x33, 0x2003},
      {0x3A, 0x33, 0x2004},  // refilled from $2002 before the step
      {0x39, 0x03, 0x2004},
  };
  for (const Read &r : high_steps) {
    EXPECT_EQ(ppu_read(p.get(), r.reg), r.value) << std::hex << r.addr_after;
    EXPECT_EQ(p->vramAddr, r.addr_after);
  }
}

TEST_F(PpuRegs, DataWriteDoesNotRefreshTheReadBuffer) {
  p->vram[0x0100] = 0x4321;
  ppu_write(p.get(), 0x15, 0x80);
  ppu_set_vram_addr(p.get(), 0x0100);
  ppu_write(p.get(), 0x18, 0xFF);
  ppu_write(p.get(), 0x19, 0xEE);
  EXPECT_EQ(p->vram[0x0100], 0xEEFF);
  // The buffer still holds the word fetched when the address was set, so a read at this point
  // would return the old data and not 0xEEFF.
  EXPECT_EQ(p->vramReadBuf, 0x4321);
}

// The hook is a plain function without a context argument, so it can only record into a static.
// The vector outlives a test and must be cleared before use.
static std::vector<std::pair<uint16_t, uint8_t>> s_hook_calls;
static void record_hook(uint16_t byte_addr, uint8_t v) { s_hook_calls.push_back({byte_addr, v}); }

TEST_F(PpuRegs, VramHookSeesByteAddressesOfTheRemappedWord) {
  s_hook_calls.clear();
  ppu_set_vram_write_log_hook(record_hook);
  ppu_write(p.get(), 0x15, 0x84);  // remap mode 1, step after high
  // Word 1 covers bytes 2 and 3, so the low half is reported at 0x0002 and the high half at
  // 0x0003.
  ppu_set_vram_addr(p.get(), 0x0020);  // remaps to word 1
  ppu_write(p.get(), 0x18, 0x11);
  ppu_write(p.get(), 0x19, 0x22);
  ppu_set_vram_addr(p.get(), 0x7FFF);
  ppu_write(p.get(), 0x15, 0x80);
  // The high half of the last word is byte 2 * 0x7FFF + 1 = 0xFFFF, the largest address the 16-bit
  // argument can carry.
  ppu_write(p.get(), 0x19, 0x33);
  // Fatal on purpose: indexing the vector below with too few entries would be undefined behaviour.
  ASSERT_EQ(s_hook_calls.size(), 3u);
  EXPECT_EQ(s_hook_calls[0], (std::pair<uint16_t, uint8_t>{0x0002, 0x11}));
  EXPECT_EQ(s_hook_calls[1], (std::pair<uint16_t, uint8_t>{0x0003, 0x22}));
  EXPECT_EQ(s_hook_calls[2], (std::pair<uint16_t, uint8_t>{0xFFFF, 0x33}));
  ppu_set_vram_write_log_hook(nullptr);
  ppu_write(p.get(), 0x18, 0x44);
  EXPECT_EQ(s_hook_calls.size(), 3u);
}

// --- Read-only registers -----------------------------------------------------

struct CounterCase {
  uint16_t line, clock;
  uint8_t h_low, h_high, v_low, v_high;
};
void PrintTo(const CounterCase &c, std::ostream *os) {
  *os << "line " << c.line << " clock " << c.clock;
}
class PpuCounters : public PpuRegs, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(PpuCounters, SlhvLatchesTheBeamAndStat78ReportsItOnce) {
  const CounterCase c = GetParam();
  // The machine lives on the stack and only borrows the fixture's PPU. g_snes must not point at it
  // once the body ends, hence the reset on the last line.
  Snes machine{};
  machine.ppu = p.get();
  machine.beamLine = c.line;
  machine.beamClock = c.clock;
  g_snes = &machine;
  EXPECT_EQ(ppu_read(p.get(), 0x37), 0);
  EXPECT_EQ(ppu_read(p.get(), 0x3C), c.h_low);
  EXPECT_EQ(ppu_read(p.get(), 0x3C), c.h_high);
  EXPECT_EQ(ppu_read(p.get(), 0x3D), c.v_low);
  EXPECT_EQ(ppu_read(p.get(), 0x3D), c.v_high);
  // Bit 6 tells that the counters were latched. Reading the register clears it, so the second read
  // returns it as zero.
  EXPECT_EQ(ppu_read(p.get(), 0x3F) & 0x40, 0x40);
  EXPECT_EQ(ppu_read(p.get(), 0x3F) & 0x40, 0x00);
  // STAT78 also resets the counters' byte order.
  EXPECT_EQ(ppu_read(p.get(), 0x3C), c.h_low);
  // One byte of the horizontal counter has been read, so the next would be the high one. This read
  // turns the order back to low first, while the latched position itself is kept.
  ppu_read(p.get(), 0x3F);
  EXPECT_EQ(ppu_read(p.get(), 0x3C), c.h_low);
  EXPECT_EQ(ppu_read(p.get(), 0x3C), c.h_high);
  g_snes = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Beam, PpuCounters,
                         ::testing::Values(CounterCase{100, 400, 100, 0, 100, 0},
                                           CounterCase{261, 1363, 0x54, 1, 0x05, 1},
                                           CounterCase{0, 0, 0, 0, 0, 0}));

// Each flag is added to a fixed low part, 0x01 for $3E and 0x03 for $3F. Time over is bit 7 and
// range over bit 6, so both together give 0xC1; the field flag is bit 7 of $3F.
TEST_F(PpuRegs, Stat77AndStat78Flags) {
  EXPECT_EQ(ppu_read(p.get(), 0x3E), 0x01);
  p->timeOver = 1;
  EXPECT_EQ(ppu_read(p.get(), 0x3E), 0x81);
  p->rangeOver = 1;
  EXPECT_EQ(ppu_read(p.get(), 0x3E), 0xC1);
  EXPECT_EQ(ppu_read(p.get(), 0x3F), 0x03);
  p->fieldFlag = 1;
  EXPECT_EQ(ppu_read(p.get(), 0x3F), 0x83);
}

TEST_F(PpuRegs, MosaicWriteClearsStartLine) {
  // Starts from a non-zero value so that the clearing can be seen.
  p->mosaicStartLine = 1;
  ppu_write(p.get(), 0x06, 0x31);
  EXPECT_EQ(p->mosaic, 0x31);
  EXPECT_EQ(p->mosaicStartLine, 0);
}

}  // namespace
