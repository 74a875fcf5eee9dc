// The register dispatcher, the guest-pointer resolvers and the simplified
// HDMA, on the real machine.
#include <cstring>
#include <vector>

#include "frame_fixture.h"
#include "runtime/apu_pacing.h"
#include "runtime/cpu_state.h"
#include "runtime/rtl_io.h"
#include "snes/apu.h"
#include "snes/cart.h"
#include "snes/dma.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"
#include "support/switch_guard.h"

namespace {

class IoDispatchTest : public FrameTest {
 protected:
  void SetUp() override {
    frame_boot(frame_halt_image());
    ppu = g_snes->ppu;
  }
  Ppu *ppu = nullptr;
};

struct OpenBusCase {
  uint16_t addr;
  uint8_t open_bus;
};

TEST_F(IoDispatchTest, UnroutedReadsGiveTheOpenBusByte) {
  const OpenBusCase cases[] = {{0x5000, 0x5A}, {0x5FFF, 0xC3}, {0x2000, 0x11}, {0x2190, 0x22},
                               {0x3000, 0x33}, {0x4000, 0x44}, {0x4800, 0x48}, {0x2200, 0x77}};
  for (const OpenBusCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "$" << std::hex << c.addr);
    EXPECT_EQ(ReadRegOpenBus(c.addr, c.open_bus), c.open_bus);
    g_cpu.open_bus = (uint8_t)~c.open_bus;
    EXPECT_EQ(ReadReg(c.addr), (uint8_t)~c.open_bus);
  }
}

TEST_F(IoDispatchTest, ReadingTheCounterLatchSyncsTheBeamFirst) {
  g_cpu.master_clock = g_snes->masterClock + 1364 * 50 + 400;
  ReadRegOpenBus(0x213F, 0);  // not a latch: no sync
  EXPECT_LT(g_snes->masterClock, g_cpu.master_clock);
  ReadRegOpenBus(0x2137, 0);
  EXPECT_EQ(g_snes->masterClock, g_cpu.master_clock);
  EXPECT_EQ(ppu->vCounterLatch, 50);
  EXPECT_EQ(ppu->hCounterLatch, 100);
}

TEST_F(IoDispatchTest, ApuPortPairIsWrittenHighByteFirst) {
  static std::vector<uint16_t> order;
  order.clear();
  auto watch = [](uint16_t addr, uint8_t) -> int {
    order.push_back(addr);
    return 0;
  };
  ASSERT_EQ(RtlAddApuPortObserver(watch), 1);
  WriteRegWord(0x2140, 0xBBAA);
  RtlRemoveApuPortObserver(watch);
  EXPECT_EQ(order, (std::vector<uint16_t>{0x2141, 0x2140}));
  EXPECT_EQ(g_snes->apu->portFromCpu[0], 0xAA);
  EXPECT_EQ(g_snes->apu->portFromCpu[1], 0xBB);
}

TEST_F(IoDispatchTest, OtherPairsAreWrittenLowByteFirst) {
  WriteRegWord(0x2100, 0x628F);
  EXPECT_EQ(ppu->inidisp, 0x8F);
  EXPECT_EQ(ppu->obsel, 0x62);
  // The register write log keeps the order: $2100, then $2101.
  static PpuWriteLogEntry log[256];
  bool lost = false;
  const uint32_t n = ppu_wlog_collect((uint32_t)snes_frame_counter, log, 256, &lost);
  ASSERT_GE(n, 2u);
  EXPECT_EQ(log[n - 2].addr, 0x2100);
  EXPECT_EQ(log[n - 2].value, 0x8F);
  EXPECT_EQ(log[n - 1].addr, 0x2101);
  EXPECT_EQ(log[n - 1].value, 0x62);
  // VMADDL then VMADDH.
  WriteRegWord(0x2116, 0x1234);
  EXPECT_EQ(ppu->vramAddr, 0x1234);
}

uint64_t still_wall() { return 5000; }

TEST_F(IoDispatchTest, ApuPortWordReadTakesBothPortsAtOnce) {
  // No frame timeline and no time passing: the read runs the APU for nothing.
  rtl_apu_pacing_set_wall_clock(still_wall);
  g_snes->apu->portToCpu[2] = 0x34;
  g_snes->apu->portToCpu[3] = 0x12;
  EXPECT_EQ(ReadRegWord(0x2142), 0x1234);
  EXPECT_EQ(g_cpu.open_bus, 0x12);
  // The pair wraps within the four ports.
  g_snes->apu->portToCpu[0] = 0x56;
  EXPECT_EQ(ReadRegWord(0x2143), 0x5612);
}

struct VramWordCase {
  uint8_t vmain;
  uint16_t addr;
  uint16_t value;
  // Expected VRAM words and the address afterwards.
  uint16_t word_at;
  uint16_t word;
  uint16_t high_at;  // where the high byte lands when it is apart (else 0xFFFF)
  uint16_t addr_after;
};

TEST_F(IoDispatchTest, VramWordWriteFollowsTheAddressMode) {
  const VramWordCase cases[] = {
      // Step after the high byte: one word store.
      {0x80, 0x1000, 0xBEEF, 0x1000, 0xBEEF, 0xFFFF, 0x1001},
      {0x81, 0x0040, 0x1234, 0x0040, 0x1234, 0xFFFF, 0x0060},   // step 32
      {0x81, 0xFFFF, 0xCAFE, 0x7FFF, 0xCAFE, 0xFFFF, 0x001F},   // wraps
      {0x82, 0x2000, 0x5555, 0x2000, 0x5555, 0xFFFF, 0x2080},   // step 128
      // Step after the low byte: the high byte goes to the stepped address.
      {0x00, 0x3000, 0xA1B2, 0x3000, 0x00B2, 0x3001, 0x3001},
      {0x01, 0x3000, 0xA1B2, 0x3000, 0x00B2, 0x3020, 0x3020},
      // Remapped address (mode 1: 8-bit rotation of the low bits).
      {0x84, 0x0001, 0x7777, ppu_vram_remap(1, 0x0001), 0x7777, 0xFFFF, 0x0002},
  };
  for (const VramWordCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "VMAIN $" << std::hex << (int)c.vmain << " address $" << c.addr);
    memset(ppu->vram, 0, sizeof ppu->vram);
    WriteReg(0x2115, c.vmain);
    ppu->vramAddr = c.addr;
    const uint32_t writes = ppu->vramWriteCount;
    WriteRegWord(0x2118, c.value);
    EXPECT_EQ(ppu->vram[c.word_at], c.word);
    if (c.high_at != 0xFFFF) {
      EXPECT_EQ(ppu->vram[c.high_at], (uint16_t)(c.value & 0xFF00));
    }
    EXPECT_EQ(ppu->vramAddr, c.addr_after);
    EXPECT_GT(ppu->vramWriteCount, writes);
  }
}

TEST_F(IoDispatchTest, InternalRegisterWritesKeepMemselAndHdmaen) {
  WriteReg(0x420D, 0x01);
  EXPECT_EQ(g_memsel, 1);
  WriteReg(0x420D, 0xFE);
  EXPECT_EQ(g_memsel, 0);
  WriteReg(0x420C, 0x06);
  EXPECT_EQ(g_tarvex_last_hdmaen, 0x06);
  WriteReg(0x420C, 0x00);
}

TEST_F(IoDispatchTest, DmaAndWramPortsAreRouted) {
  WriteReg(0x4312, 0x34);
  EXPECT_EQ(g_snes->dma->channels[1].aAdr & 0xFF, 0x34);
  EXPECT_EQ(ReadRegOpenBus(0x4312, 0), 0x34);
  WriteReg(0x2181, 0x00);
  WriteReg(0x2182, 0x50);
  WriteReg(0x2183, 0x00);
  WriteReg(0x2180, 0x99);
  EXPECT_EQ(g_ram[0x5000], 0x99);
  WriteReg(0x2181, 0x00);
  EXPECT_EQ(ReadRegOpenBus(0x2180, 0), 0x99);
}

TEST_F(IoDispatchTest, RomPtrOfWorkRamBanksIsTheWorkRamByte) {
  rtl_offrails_reset();
  ScopedSwitch sw(kEnvOffrailsStderr, "1");
  testing::internal::CaptureStderr();
  EXPECT_EQ(RomPtr(0x7E1234), g_ram + 0x1234);
  EXPECT_EQ(RomPtr(0x7FFFFF), g_ram + 0x1FFFF);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(rtl_offrails_met(), 0);
}

TEST_F(IoDispatchTest, OffRailsRequestReportsOnceAndGivesTheRomBase) {
  rtl_offrails_reset();
  ScopedSwitch sw(kEnvOffrailsStderr, "1");
  testing::internal::CaptureStderr();
  uint8_t *p = RomPtr(0x004300);  // the register window is not cartridge space
  uint8_t *q = RomPtr(0x000123);  // nor is low RAM
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p, g_snes->cart->rom);
  EXPECT_EQ(q, g_snes->cart->rom);
  EXPECT_EQ(err.rfind("[off-rails-romptr] addr=$004300 PB=$", 0), 0u) << err;
  EXPECT_EQ(err.find("[off-rails-romptr]", 1), std::string::npos) << "reported twice: " << err;
  EXPECT_EQ(rtl_offrails_met(), 1);
  // Mapped ROM resolves to its byte.
  EXPECT_EQ(RomPtr(0x00FFC0), g_snes->cart->rom + 0x7FC0);
}

TEST_F(IoDispatchTest, OffRailsReportNeedsTheSwitch) {
  const char *values[] = {nullptr, "", "0", "0yes"};
  for (const char *v : values) {
    rtl_offrails_reset();
    ScopedSwitch sw(kEnvOffrailsStderr, v);
    testing::internal::CaptureStderr();
    RomPtr(0x004300);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(rtl_offrails_met(), 1);
  }
}

struct IndirCase {
  uint32_t pointer;
  uint16_t offset;
  long ram_offset;  // -1: not work RAM
};

TEST_F(IoDispatchTest, IndirectPointerResolvesTheLowRamWindow) {
  rtl_offrails_reset();
  const IndirCase cases[] = {
      {0x00FFF0, 0x0020, 0x0010},   // carries into bank $01, which mirrors low RAM
      {0x7E1000, 0x0005, 0x1005},
      {0x7EFFF0, 0x0020, 0x10010},  // carries from $7E into $7F
      {0x7F0000, 0x0123, 0x10123},
      {0x801FFF, 0x0000, 0x1FFF},
      {0x3F0100, 0x0000, 0x0100},
      {0x401000, 0x0000, -1},       // bank $40 has no low-RAM window
      {0x008000, 0x0010, -1},       // ROM
  };
  for (const IndirCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "$" << std::hex << c.pointer << " + $" << c.offset);
    const uint8_t ptr[3] = {(uint8_t)c.pointer, (uint8_t)(c.pointer >> 8), (uint8_t)(c.pointer >> 16)};
    uint8_t *r = IndirPtr_Slow(ptr, c.offset);
    if (c.ram_offset >= 0) {
      EXPECT_EQ(r, g_ram + c.ram_offset);
    } else {
      EXPECT_TRUE(r < g_ram || r >= g_ram + sizeof g_ram);
    }
  }
  const uint8_t rom_ptr[3] = {0x00, 0x80, 0x00};
  EXPECT_EQ(IndirPtr_Slow(rom_ptr, 0x10), g_snes->cart->rom + 0x10);
}

TEST_F(IoDispatchTest, MemCpyAndUnreachable) {
  uint8_t a[4] = {1, 2, 3, 4}, b[4] = {9, 9, 9, 9};
  EXPECT_EQ(MemCpy(b, a, 3), b);
  EXPECT_EQ(b[2], 3);
  EXPECT_EQ(b[3], 9);
  memset(b, 9, 4);
  MemCpy(b, a, -1);
  EXPECT_EQ(b[0], 9);
  g_ram[0x1FFFF] = 0;
  testing::internal::CaptureStdout();
  Unreachable();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unreachable!\n");
  EXPECT_EQ(g_ram[0x1FFFF], 1);
}

// ---- Simplified HDMA ----

class SimpleHdmaTest : public IoDispatchTest {
 protected:
  // Channel 0 aimed at WH0 ($2126), mode 0, table at a CPU address.
  DmaChannel Channel(uint8_t bank, uint16_t addr, uint8_t mode = 0, bool indirect = false) {
    DmaChannel ch = {};
    ch.hdmaEnabled = 1;
    ch.srcBank = bank;
    ch.aAdr = addr;
    ch.bAdr = 0x26;
    ch.mode = mode;
    ch.indirectMode = indirect;
    ch.indirectBank = 0x7E;
    return ch;
  }
  // WH0 after each of n lines (0xFFFF when the line wrote nothing).
  std::vector<int> Lines(SimpleHdma *s, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; i++) {
      ppu->wh[0] = 0xEE;
      SimpleHdma_DoLine(s);
      out.push_back(ppu->wh[0] == 0xEE ? -1 : ppu->wh[0]);
    }
    return out;
  }
};

TEST_F(SimpleHdmaTest, LineCountsRepeatAndEnd) {
  // $03: one write then two quiet lines; $82: writes on both lines; $80:
  // writes once; then the end.
  const uint8_t table[] = {0x03, 0x10, 0x82, 0x20, 0x21, 0x80, 0x30, 0x00};
  memcpy(g_ram + 0x0300, table, sizeof table);
  DmaChannel ch = Channel(0x7E, 0x0300);
  SimpleHdma s;
  SimpleHdma_Init(&s, &ch);
  const std::vector<int> got = Lines(&s, 8);
  const std::vector<int> want = {0x10, -1, -1, 0x20, 0x21, 0x30, -1, -1};
  EXPECT_EQ(got, want);
  // $80 counts 127 quiet lines before the next entry: the end byte is read
  // only then.
  EXPECT_NE(s.table, nullptr);
  for (int i = 0; i < 130; i++) SimpleHdma_DoLine(&s);
  EXPECT_EQ(s.table, nullptr);
}

TEST_F(SimpleHdmaTest, IndirectEntriesReadTheirDataAddress) {
  const uint8_t table[] = {0x02, 0x00, 0x05, 0x00};  // 2 lines, data at $7E:0500
  memcpy(g_ram + 0x0400, table, sizeof table);
  g_ram[0x0500] = 0x41;
  DmaChannel ch = Channel(0x00, 0x0400, 0, true);  // bank $00 low RAM
  SimpleHdma s;
  SimpleHdma_Init(&s, &ch);
  EXPECT_EQ(Lines(&s, 3), (std::vector<int>{0x41, -1, -1}));
}

TEST_F(SimpleHdmaTest, DisabledChannelHasNoTable) {
  DmaChannel ch = Channel(0x7E, 0x0300);
  ch.hdmaEnabled = 0;
  SimpleHdma s;
  s.table = g_ram;
  SimpleHdma_Init(&s, &ch);
  EXPECT_EQ(s.table, nullptr);
  SimpleHdma_DoLine(&s);  // nothing
}

TEST_F(SimpleHdmaTest, TableEndingAtTheLastRomByteStopsThere) {
  Cart *cart = g_snes->cart;
  // The last two bytes of the ROM image: a line count and one data byte of a
  // 4-byte mode; the rest of the unit would lie past the image.
  cart->rom[cart->romSize - 2] = 0x01;
  cart->rom[cart->romSize - 1] = 0x55;
  DmaChannel ch = Channel(0x00, 0xFFFE, 4);
  SimpleHdma s;
  SimpleHdma_Init(&s, &ch);
  SimpleHdma_DoLine(&s);
  EXPECT_EQ(ppu->wh[0], 0x55);
  EXPECT_EQ(s.table, nullptr);
  // A line count that is the very last byte ends the channel at the next entry.
  cart->rom[cart->romSize - 1] = 0x01;
  DmaChannel last = Channel(0x00, 0xFFFF, 0);
  SimpleHdma_Init(&s, &last);
  SimpleHdma_DoLine(&s);
  EXPECT_EQ(s.table, nullptr);
}

}  // namespace
