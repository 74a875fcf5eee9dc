// DMA channels, general DMA inside the $420B write, and HDMA tables (direct,
// indirect, repeat), the first-line prime and mid-frame enables.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/env_switches.h"
#include "platform/platform.h"
#include "runtime/rtl_io.h"
#include "snes/cart.h"
#include "snes/dma.h"
#include "snes/video/ppu.h"
#include "support/test_files.h"
#include "tests/machine/machine_doubles.h"

namespace {

class DmaTest : public MachineTest {
 protected:
  Dma *dma() { return snes_->dma; }
  void setup(int ch, uint8_t ctrl, uint8_t b_adr, uint32_t src, uint16_t size) {
    const uint16_t base = (uint16_t)(0x4300 + ch * 16);
    dma_write(dma(), base + 0, ctrl);
    dma_write(dma(), base + 1, b_adr);
    dma_write(dma(), base + 2, (uint8_t)src);
    dma_write(dma(), base + 3, (uint8_t)(src >> 8));
    dma_write(dma(), base + 4, (uint8_t)(src >> 16));
    dma_write(dma(), base + 5, (uint8_t)size);
    dma_write(dma(), base + 6, (uint8_t)(size >> 8));
  }
  // Addresses written to the APU ports, as offsets from $2140.
  std::vector<int> port_offsets() {
    std::vector<int> v;
    for (auto &w : g_test_apu_writes) v.push_back(w.addr - 0x2140);
    return v;
  }
  std::vector<int> values() {
    std::vector<int> v;
    for (auto &w : g_test_apu_writes) v.push_back(w.value);
    return v;
  }
  // One HDMA line; returns the values written on it.
  std::vector<int> hdma_line() {
    g_test_apu_writes.clear();
    dma_doHdma(dma());
    return values();
  }
};

TEST_F(DmaTest, ModeOneToTheVramPortAlternatesLowAndHigh) {
  snes_writeBBus(snes_, 0x15, 0x80);  // step after the high byte
  snes_writeBBus(snes_, 0x16, 0x00);
  snes_writeBBus(snes_, 0x17, 0x00);
  const uint8_t data[4] = {0x11, 0x22, 0x33, 0x44};
  memcpy(wram_ + 0x0200, data, 4);
  setup(0, 0x01, 0x18, 0x7E0200, 4);
  snes_writeReg(snes_, 0x420B, 0x01);
  EXPECT_EQ(snes_->ppu->vram[0], 0x2211);
  EXPECT_EQ(snes_->ppu->vram[1], 0x4433);
  EXPECT_EQ(snes_->ppu->vramAddr, 2);
  EXPECT_EQ(dma()->channels[0].size, 0);
  EXPECT_EQ(dma()->channels[0].aAdr, 0x0204);
  EXPECT_EQ(dma()->busy, 0);
  EXPECT_EQ(dma()->channels[0].dmaArmed, 0);
}

// The whole transfer at once leaves what stepping it leaves: work RAM, VRAM
// and CGRAM with their addresses, the WRAM port, every channel and the
// counters. Four channels at once (to VRAM, from the WRAM port, a
// decrementing source to CGRAM, a fixed one to the WRAM port), from no wait
// and from an odd one left over.
TEST_F(DmaTest, WholeTransferLeavesWhatSteppingLeaves) {
  struct After {
    std::vector<uint8_t> wram;
    std::vector<uint16_t> vram, cgram;
    uint16_t vram_addr;
    uint8_t cgram_addr;
    uint32_t port;
    std::vector<uint8_t> channels;
    uint32_t wait;
    uint8_t busy;
  };
  auto transfer = [&](uint32_t wait, bool stepping) {
    for (int i = 0; i < 0x20000; i++) wram_[i] = (uint8_t)(i * 7 + (i >> 8));
    memset(snes_->ppu->vram, 0, sizeof(snes_->ppu->vram));
    memset(snes_->ppu->cgram, 0, sizeof(snes_->ppu->cgram));
    snes_writeBBus(snes_, 0x15, 0x80);
    snes_writeBBus(snes_, 0x16, 0x40);
    snes_writeBBus(snes_, 0x17, 0x01);
    snes_writeBBus(snes_, 0x21, 0x10);
    snes_writeBBus(snes_, 0x81, 0x00);
    snes_writeBBus(snes_, 0x82, 0x30);
    snes_writeBBus(snes_, 0x83, 0x01);
    setup(0, 0x01, 0x18, 0x7E0200, 6);
    setup(2, 0x80, 0x80, 0x7E1000, 5);
    setup(5, 0x10, 0x22, 0x7E0305, 4);
    setup(7, 0x08, 0x80, 0x7E0400, 3);
    dma()->waitCounter = wait;
    dma_startDma(dma(), 0xA5, false);
    if (stepping) {
      while (dma_cycle(dma())) {
      }
    } else {
      dma_run(dma());
    }
    After a;
    a.wram.assign(wram_, wram_ + 0x20000);
    a.vram.assign(snes_->ppu->vram, snes_->ppu->vram + 32768);
    a.cgram.assign(snes_->ppu->cgram, snes_->ppu->cgram + 256);
    a.vram_addr = snes_->ppu->vramAddr;
    a.cgram_addr = snes_->ppu->cgramAddr;
    a.port = snes_->wramPortAddress;
    a.channels.assign((const uint8_t *)dma()->channels, (const uint8_t *)(dma()->channels + 8));
    a.wait = dma()->waitCounter;
    a.busy = dma()->busy;
    return a;
  };
  for (uint32_t wait : {0u, 7u}) {
    SCOPED_TRACE(testing::Message() << "wait left " << wait);
    const After stepped = transfer(wait, true);
    const After whole = transfer(wait, false);
    EXPECT_TRUE(whole.wram == stepped.wram);
    EXPECT_TRUE(whole.vram == stepped.vram);
    EXPECT_TRUE(whole.cgram == stepped.cgram);
    EXPECT_EQ(whole.vram_addr, stepped.vram_addr);
    EXPECT_EQ(whole.cgram_addr, stepped.cgram_addr);
    EXPECT_EQ(whole.port, stepped.port);
    EXPECT_TRUE(whole.channels == stepped.channels);
    EXPECT_EQ(whole.wait, stepped.wait);
    EXPECT_EQ(whole.busy, 0);
    EXPECT_EQ(stepped.busy, 0);
    // The transfer moved what it was given.
    EXPECT_EQ(stepped.vram_addr, 0x0143);
    EXPECT_EQ(stepped.port, 0x13008u);
  }
}

struct RunCase {
  const char *name;
  uint8_t ctrl;  // direction, pattern, fixed and decrement bits
  uint8_t b_adr;
  uint32_t dst;
  uint16_t size;
};

class RunTable : public DmaTest, public ::testing::WithParamInterface<RunCase> {};

// The whole transfer at once leaves what stepping it leaves: from the B bus
// into cartridge space that ignores the bytes, work RAM and save RAM, over
// ports that a read changes, and where the A-bus address runs from memory
// into the I/O registers, the channel's own among them.
TEST_P(RunTable, WholeTransferLeavesWhatSteppingLeaves) {
  const RunCase c = GetParam();
  std::vector<uint8_t> rom(0x40000);
  for (size_t i = 0; i < rom.size(); i++) rom[i] = (uint8_t)(i * 13 + 1);
  ASSERT_TRUE(cart_load(snes_->cart, kCartLoRom, rom.data(), (uint32_t)rom.size(), 8192));
  struct After {
    std::vector<uint8_t> wram, sram, rom, channels;
    uint32_t port;
    uint8_t wlog_src;
  };
  auto transfer = [&](bool stepping) {
    for (int i = 0; i < 0x20000; i++) wram_[i] = (uint8_t)(i * 7 + (i >> 8) + 1);
    for (uint32_t i = 0; i < snes_->cart->sramSize; i++) snes_->cart->sram[i] = (uint8_t)(i | 1);
    snes_writeBBus(snes_, 0x81, 0x00);
    snes_writeBBus(snes_, 0x82, 0x10);
    snes_writeBBus(snes_, 0x83, 0x00);
    setup(3, c.ctrl, c.b_adr, c.dst, c.size);
    dma()->waitCounter = 0;
    dma_startDma(dma(), 0x08, false);
    if (stepping) {
      while (dma_cycle(dma())) {
      }
    } else {
      dma_run(dma());
    }
    After a;
    a.wram.assign(wram_, wram_ + 0x20000);
    a.sram.assign(snes_->cart->sram, snes_->cart->sram + snes_->cart->sramSize);
    a.rom.assign(snes_->cart->rom, snes_->cart->rom + snes_->cart->romSize);
    a.channels.assign((const uint8_t *)dma()->channels, (const uint8_t *)(dma()->channels + 8));
    a.port = snes_->wramPortAddress;
    a.wlog_src = g_ppu_wlog_src;
    return a;
  };
  const After stepped = transfer(true);
  const After whole = transfer(false);
  EXPECT_TRUE(whole.wram == stepped.wram) << c.name;
  EXPECT_TRUE(whole.sram == stepped.sram) << c.name;
  EXPECT_TRUE(whole.rom == stepped.rom) << c.name;
  EXPECT_TRUE(whole.channels == stepped.channels) << c.name;
  EXPECT_EQ(whole.port, stepped.port) << c.name;
  EXPECT_EQ(whole.wlog_src, stepped.wlog_src) << c.name;
  EXPECT_EQ(dma()->channels[3].dmaArmed, 0) << c.name;
  EXPECT_EQ(dma()->busy, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunTable,
    ::testing::Values(RunCase{"ROM bank, one address", 0x80, 0xFF, 0x401000, 0x0300},
                      RunCase{"ROM bank, whole 64 KiB from count 0", 0x83, 0x90, 0xC5FFF0, 0x0000},
                      RunCase{"I/O bank high half into the work-RAM mirror", 0x81, 0xFE, 0x00FF80, 0x0100},
                      RunCase{"I/O bank high half down past $8000", 0x91, 0xC0, 0x808010, 0x0040},
                      RunCase{"I/O bank high half, fixed", 0x88, 0xA0, 0x009000, 0x0123},
                      RunCase{"save-RAM bank", 0x81, 0xFE, 0x707F00, 0x0200},
                      RunCase{"work RAM", 0x80, 0xC0, 0x7E0100, 0x0080},
                      RunCase{"work RAM from the work-RAM port over the bytes it reads", 0x80, 0x80, 0x7E0FF0, 0x0100},
                      RunCase{"work RAM $7F down through $0000, from the VRAM ports", 0x91, 0x39, 0x7F0008, 0x0040},
                      RunCase{"ROM bank from the VRAM ports", 0x81, 0x39, 0xC08000, 0x0100},
                      RunCase{"I/O bank high half from the CGRAM port", 0x80, 0x3B, 0x80C000, 0x0020},
                      RunCase{"pattern past $FF onto the PPU", 0x84, 0xFE, 0x410000, 0x0010},
                      RunCase{"pattern over the work-RAM port", 0x84, 0x7F, 0x420000, 0x0100},
                      RunCase{"into its own registers", 0x80, 0xC0, 0x004328, 0x0010},
                      RunCase{"work-RAM mirror into the registers, to the port", 0x00, 0x80, 0x001FF8, 0x0010},
                      RunCase{"work-RAM mirror down, to the port", 0x10, 0x80, 0x000008, 0x0010},
                      RunCase{"ROM to the port", 0x00, 0x80, 0xC0FFF8, 0x0010}));

struct PatternCase {
  uint8_t mode;
  std::vector<int> offsets;
};

class PatternTable : public DmaTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(PatternTable, GeneralDmaFollowsTheModePattern) {
  const PatternCase c = GetParam();
  for (int i = 0; i < 8; i++) wram_[0x300 + i] = (uint8_t)(0xA0 + i);
  setup(2, c.mode, 0x40, 0x7E0300, 8);
  snes_writeReg(snes_, 0x420B, 0x04);
  std::vector<int> expect = c.offsets;
  expect.insert(expect.end(), c.offsets.begin(), c.offsets.end());
  EXPECT_EQ(port_offsets(), expect);
  EXPECT_EQ(values(), (std::vector<int>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
}

INSTANTIATE_TEST_SUITE_P(Modes, PatternTable,
                         ::testing::Values(PatternCase{0, {0, 0, 0, 0}}, PatternCase{1, {0, 1, 0, 1}},
                                           PatternCase{2, {0, 0, 0, 0}}, PatternCase{3, {0, 0, 1, 1}},
                                           PatternCase{4, {0, 1, 2, 3}}, PatternCase{5, {0, 1, 0, 1}},
                                           PatternCase{6, {0, 0, 0, 0}}, PatternCase{7, {0, 0, 1, 1}}));

TEST_F(DmaTest, CountZeroMoves65536BytesAndLeavesZero) {
  setup(0, 0x00, 0x40, 0x7E0000, 0);
  snes_writeReg(snes_, 0x420B, 0x01);
  EXPECT_EQ(g_test_apu_writes.size(), 65536u);
  EXPECT_EQ(dma()->channels[0].size, 0);
  EXPECT_EQ(dma()->channels[0].aAdr, 0x0000);  // wrapped, bank unchanged
  EXPECT_EQ(dma()->channels[0].srcBank, 0x7E);
}

TEST_F(DmaTest, FixedAndDecrementingSources) {
  for (int i = 0; i < 32; i++) wram_[0x100 + i] = (uint8_t)i;
  setup(0, 0x08, 0x40, 0x7E0110, 16);  // fixed
  snes_writeReg(snes_, 0x420B, 0x01);
  EXPECT_EQ(values(), std::vector<int>(16, 0x10));
  EXPECT_EQ(dma()->channels[0].aAdr, 0x0110);
  g_test_apu_writes.clear();
  setup(0, 0x10, 0x40, 0x7E0110, 3);  // decrement
  snes_writeReg(snes_, 0x420B, 0x01);
  EXPECT_EQ(values(), (std::vector<int>{0x10, 0x0F, 0x0E}));
  EXPECT_EQ(dma()->channels[0].aAdr, 0x010D);
}

TEST_F(DmaTest, ChannelsRunInNumberOrder) {
  wram_[0x10] = 0x01;
  wram_[0x20] = 0x02;
  wram_[0x30] = 0x03;
  setup(5, 0x00, 0x40, 0x7E0030, 1);
  setup(1, 0x00, 0x40, 0x7E0010, 1);
  setup(3, 0x00, 0x40, 0x7E0020, 1);
  snes_writeReg(snes_, 0x420B, 0x2A);
  EXPECT_EQ(values(), (std::vector<int>{1, 2, 3}));
}

TEST_F(DmaTest, BToAReadsTheBBusAndWritesTheABus) {
  for (int i = 0; i < 4; i++) wram_[0x1100 + i] = (uint8_t)(0x50 + i);
  snes_writeBBus(snes_, 0x81, 0x00);
  snes_writeBBus(snes_, 0x82, 0x11);
  snes_writeBBus(snes_, 0x83, 0x00);
  setup(0, 0x80, 0x80, 0x7E2000, 4);
  snes_writeReg(snes_, 0x420B, 0x01);
  EXPECT_EQ(memcmp(wram_ + 0x2000, wram_ + 0x1100, 4), 0);
  EXPECT_EQ(snes_->wramPortAddress, 0x1104u);
}

TEST_F(DmaTest, ATransferAimedAtMdmaenCannotStartAnother) {
  // B-to-A from WMDATA ($01 bytes) into $00:420B, fixed: each byte would
  // start the same channel again from inside its own transfer.
  for (int i = 0; i < 3; i++) wram_[0x400 + i] = 0x01;
  snes_writeBBus(snes_, 0x81, 0x00);
  snes_writeBBus(snes_, 0x82, 0x04);
  snes_writeBBus(snes_, 0x83, 0x00);
  setup(0, 0x88, 0x80, 0x00420B, 3);
  snes_writeReg(snes_, 0x420B, 0x01);
  EXPECT_EQ(dma()->channels[0].size, 0);
  EXPECT_EQ(dma()->busy, 0);
  EXPECT_EQ(snes_->wramPortAddress, 0x403u);
  EXPECT_EQ(g_test_dma_records.size(), 1u);  // one start, not one per byte
}

TEST_F(DmaTest, TransferBytesAreTaggedForTheWriteLog) {
  wram_[0x500] = 0x0F;
  setup(0, 0x00, 0x00, 0x7E0500, 1);  // INIDISP
  snes_writeReg(snes_, 0x420B, 0x01);
  EXPECT_EQ(g_ppu_wlog_src, 0);
  static PpuWriteLogEntry entries[65536];
  bool lost = false;
  uint32_t n = ppu_wlog_collect((uint32_t)snes_frame_counter, entries, 65536, &lost);
  bool found = false;
  for (uint32_t i = 0; i < n; i++)
    if (entries[i].addr == 0x2100 && entries[i].value == 0x0F) {
      EXPECT_EQ(entries[i].source, kPpuSrcDma);
      found = true;
    }
  EXPECT_TRUE(found);
}

TEST_F(DmaTest, RegistersReadBack) {
  EXPECT_EQ(dma_read(dma(), 0x4300), 0xFF);  // after reset
  EXPECT_EQ(dma_read(dma(), 0x4375), 0xFF);
  struct {
    uint16_t addr;
    uint8_t value;
  } rows[] = {{0x4340, 0x5A}, {0x4341, 0x18}, {0x4342, 0x34}, {0x4343, 0x12}, {0x4344, 0x7E},
              {0x4345, 0x78}, {0x4346, 0x56}, {0x4347, 0x9A}, {0x4348, 0xBC}, {0x4349, 0xDE},
              {0x434A, 0x83}, {0x434B, 0x66}};
  for (auto &r : rows) dma_write(dma(), r.addr, r.value);
  for (auto &r : rows) EXPECT_EQ(dma_read(dma(), r.addr), r.value) << std::hex << r.addr;
  const DmaChannel &ch = dma()->channels[4];
  EXPECT_EQ(ch.mode, 2);
  EXPECT_EQ(ch.fixed, 1);
  EXPECT_EQ(ch.dec, 1);
  EXPECT_EQ(ch.bit5, 0);
  EXPECT_EQ(ch.indirectMode, 1);
  EXPECT_EQ(ch.fromB, 0);
  EXPECT_EQ(ch.aAdr, 0x1234);
  EXPECT_EQ(ch.size, 0x5678);
  EXPECT_EQ(ch.tableAddress, 0xDEBC);
  // $43xF is $43xB; $43xC-$43xE read 0 and ignore writes.
  EXPECT_EQ(dma_read(dma(), 0x434F), 0x66);
  dma_write(dma(), 0x434F, 0x77);
  EXPECT_EQ(dma_read(dma(), 0x434B), 0x77);
  for (uint16_t a : {0x434C, 0x434D, 0x434E}) {
    dma_write(dma(), a, 0x99);
    EXPECT_EQ(dma_read(dma(), a), 0);
  }
  EXPECT_EQ(dma_read(dma(), 0x434B), 0x77);
}

TEST_F(DmaTest, VramNotifyHookSeesTransfersToThePort) {
  static struct {
    int calls;
    uint8_t bank;
    uint16_t addr, vram, size;
  } seen;
  seen = {};
  dma_set_vram_notify_hook([](uint8_t bank, uint16_t addr, uint16_t vram, uint16_t size) {
    seen.calls++;
    seen.bank = bank;
    seen.addr = addr;
    seen.vram = vram;
    seen.size = size;
  });
  snes_writeBBus(snes_, 0x16, 0x00);
  snes_writeBBus(snes_, 0x17, 0x30);
  setup(0, 0x01, 0x18, 0x7E1000, 2);
  setup(1, 0x00, 0x40, 0x7E1000, 2);
  snes_writeReg(snes_, 0x420B, 0x03);
  dma_set_vram_notify_hook(nullptr);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.bank, 0x7E);
  EXPECT_EQ(seen.addr, 0x1000);
  EXPECT_EQ(seen.vram, 0x3000);
  EXPECT_EQ(seen.size, 2);
}

// ---------------------------------------------------------------------------
// HDMA.

class HdmaTest : public DmaTest {
 protected:
  void table(uint16_t at, std::vector<uint8_t> bytes) { memcpy(wram_ + at, bytes.data(), bytes.size()); }
  void start(int ch, uint8_t ctrl, uint8_t b_adr, uint16_t table_at) {
    setup(ch, ctrl, b_adr, 0x7E0000u | table_at, 0);
    dma_write(dma(), (uint16_t)(0x4307 + ch * 16), 0x7E);
    snes_writeReg(snes_, 0x420C, (uint8_t)(1 << ch));
  }
  void TearDown() override {
    g_dma_hdma_midframe_inert = 0;
    DmaTest::TearDown();
  }
};

TEST_F(HdmaTest, DirectTableLineSchedule) {
  table(0x800, {0x03, 0x11, 0x02, 0x22, 0x00});
  start(0, 0x00, 0x40, 0x800);
  dma_initHdma(dma());
  EXPECT_EQ(dma_hdma_pending_init_get(dma()), 0);
  const std::vector<std::vector<int>> lines = {{0x11}, {}, {}, {0x22}, {}, {}, {}};
  for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(hdma_line(), lines[i]) << "line " << i + 1;
  EXPECT_EQ(dma()->channels[0].hdmaTerminated, 1);
  EXPECT_EQ(dma()->channels[0].tableAddress, 0x805);
}

TEST_F(HdmaTest, RepeatEntryWritesOnEveryLine) {
  table(0x800, {0x83, 0xA1, 0xA2, 0xA3, 0x01, 0xB1, 0x00});
  start(0, 0x00, 0x40, 0x800);
  dma_initHdma(dma());
  const std::vector<std::vector<int>> lines = {{0xA1}, {0xA2}, {0xA3}, {0xB1}, {}};
  for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(hdma_line(), lines[i]) << "line " << i + 1;
}

TEST_F(HdmaTest, IndirectEntriesReadTheirAddressThenData) {
  table(0x800, {0x02, 0x00, 0x0A, 0x81, 0x10, 0x0A, 0x00});
  table(0xA00, {0xC1, 0xC2});
  table(0xA10, {0xD1, 0xD2});
  start(0, 0x41, 0x40, 0x800);  // mode 1, indirect
  dma_initHdma(dma());
  EXPECT_EQ(dma()->channels[0].size, 0x0A00);
  EXPECT_EQ(dma()->channels[0].tableAddress, 0x803);
  g_test_apu_writes.clear();
  dma_doHdma(dma());
  EXPECT_EQ(port_offsets(), (std::vector<int>{0, 1}));
  EXPECT_EQ(values(), (std::vector<int>{0xC1, 0xC2}));
  EXPECT_EQ(hdma_line(), std::vector<int>{});
  EXPECT_EQ(dma()->channels[0].size, 0x0A10);  // second entry loaded
  EXPECT_EQ(hdma_line(), (std::vector<int>{0xD1, 0xD2}));
  EXPECT_EQ(hdma_line(), std::vector<int>{});
  EXPECT_EQ(dma()->channels[0].hdmaTerminated, 1);
}

TEST_F(HdmaTest, AlwaysMovesAToBWhateverTheDirectionBit) {
  table(0x800, {0x01, 0x5C, 0x00});
  start(0, 0x80, 0x40, 0x800);
  dma_initHdma(dma());
  EXPECT_EQ(hdma_line(), std::vector<int>{0x5C});
}

TEST_F(HdmaTest, PrimeSendsTheFirstLineAndRestoresTheChannel) {
  table(0x800, {0x02, 0x31, 0x32, 0x00});
  start(0, 0x01, 0x40, 0x800);
  dma_initHdma(dma());
  const DmaChannel before = dma()->channels[0];
  g_test_apu_writes.clear();
  dma_primeHdmaFirstLine(dma());
  EXPECT_EQ(values(), (std::vector<int>{0x31, 0x32}));
  EXPECT_EQ(memcmp(&before, &dma()->channels[0], sizeof(DmaChannel)), 0);
  EXPECT_EQ(hdma_line(), (std::vector<int>{0x31, 0x32}));  // and again at its line
}

TEST_F(HdmaTest, DisabledAndTerminatedChannelsAreNotPrimed) {
  table(0x800, {0x00});
  start(0, 0x00, 0x40, 0x800);
  dma_initHdma(dma());
  g_test_apu_writes.clear();
  dma_primeHdmaFirstLine(dma());
  EXPECT_TRUE(g_test_apu_writes.empty());
}

struct MidframeCase {
  int inert;
  std::vector<std::vector<int>> lines;  // values written on the lines after the enable
};

class MidframeTable : public HdmaTest, public ::testing::WithParamInterface<MidframeCase> {};

TEST_P(MidframeTable, EnableAfterTheFrameStart) {
  const MidframeCase c = GetParam();
  g_dma_hdma_midframe_inert = c.inert;
  table(0x800, {0x81, 0x71, 0x81, 0x72, 0x00});
  setup(0, 0x00, 0x40, 0x7E0800, 0);
  dma_initHdma(dma());  // frame start with the channel off
  // State the channel holds when it is switched on: one repeat line of $7F.
  DmaChannel &ch = dma()->channels[0];
  ch.tableAddress = 0x0900;
  wram_[0x900] = 0x7F;
  ch.lineCounter = 0x81;
  ch.hdmaDoTransfer = 1;
  ch.hdmaTerminated = 0;
  snes_writeReg(snes_, 0x420C, 0x01);
  EXPECT_EQ(dma_hdma_pending_init_get(dma()), 0x01);
  for (size_t i = 0; i < c.lines.size(); i++) EXPECT_EQ(hdma_line(), c.lines[i]) << "line " << i + 1;
  EXPECT_EQ(dma_hdma_pending_init_get(dma()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MidframeTable,
    ::testing::Values(
        // 0: the first entry is loaded on the enable line, its transfer comes on the next.
        MidframeCase{0, {{}, {0x71}, {0x72}, {}}},
        // 1: silent for the rest of the frame.
        MidframeCase{1, {{}, {}, {}, {}}},
        // 2: carries on from the state it holds.
        MidframeCase{2, {{0x7F}, {}}}));

TEST_F(HdmaTest, InertTwoClearsDisabledChannelsAtFrameStart) {
  g_dma_hdma_midframe_inert = 2;
  dma()->channels[3].hdmaDoTransfer = 1;
  dma()->channels[3].hdmaTerminated = 1;
  dma_initHdma(dma());
  EXPECT_EQ(dma()->channels[3].hdmaDoTransfer, 0);
  EXPECT_EQ(dma()->channels[3].hdmaTerminated, 0);
}

TEST_F(HdmaTest, DisablingClearsThePendingBit) {
  snes_writeReg(snes_, 0x420C, 0x03);
  EXPECT_EQ(dma_hdma_pending_init_get(dma()), 0x03);
  snes_writeReg(snes_, 0x420C, 0x03);  // already on: nothing new pending
  EXPECT_EQ(dma_hdma_pending_init_get(dma()), 0x03);
  snes_writeReg(snes_, 0x420C, 0x02);
  EXPECT_EQ(dma_hdma_pending_init_get(dma()), 0x02);
  EXPECT_EQ(dma()->channels[0].hdmaEnabled, 0);
  dma_hdma_pending_init_set(dma(), 0x80);
  EXPECT_EQ(dma_hdma_pending_init_get(dma()), 0x80);
  EXPECT_EQ(dma_hdma_pending_init_get(nullptr), 0);
}

TEST_F(HdmaTest, FrameTimeEstimate) {
  EXPECT_EQ(dma_hdmaMasterEstimate(dma()), 0u);
  setup(0, 0x01, 0x40, 0x7E0000, 0);
  setup(1, 0x43, 0x40, 0x7E0000, 0);
  snes_writeReg(snes_, 0x420C, 0x03);
  EXPECT_EQ(dma_hdmaMasterEstimate(dma()), 224u * ((8 * 2 + 8) + (8 * 4 + 8 + 16)) + 4160);
}

TEST(DmaOffmap, Classification) {
  struct {
    uint8_t type;
    int from_b;
    uint8_t bank;
    uint16_t addr;
    int expect;
  } rows[] = {{kCartLoRom, 0, 0x80, 0x1000, 1}, {kCartDsp1, 0, 0xFF, 0x7FFF, 1}, {kCartLoRom, 1, 0x80, 0x1000, 0},
              {kCartLoRom, 0, 0x7F, 0x1000, 0}, {kCartLoRom, 0, 0x80, 0x8000, 0}, {kCartHiRom, 0, 0x80, 0x1000, 0}};
  for (auto &r : rows) EXPECT_EQ(dma_source_is_offmap(r.type, r.from_b, r.bank, r.addr), r.expect);
}

// The debug switch and the once-only unmapped-source report, from a fresh
// switch setting and fresh report budgets.
TEST(DmaDiagnostics, LinesOnStandardError) {
  env_switch_set(kEnvDmaDebug, "");  // set, with any value
  dma_diagnostics_reset();
  static uint8_t wram[0x20000];
  Snes *snes = snes_init(wram);
  ASSERT_NE(snes, nullptr);
  std::vector<uint8_t> rom(0x8000, 0xEA);
  cart_load(snes->cart, kCartLoRom, rom.data(), (uint32_t)rom.size(), 0);
  snes_reset(snes, true);
  Dma *dma = snes->dma;
  testing::internal::CaptureStderr();
  dma_write(dma, 0x4300, 0x00);
  dma_write(dma, 0x4301, 0x22);
  dma_write(dma, 0x4302, 0x00);
  dma_write(dma, 0x4303, 0x10);
  dma_write(dma, 0x4304, 0x80);
  dma_write(dma, 0x4305, 0x02);
  dma_write(dma, 0x4306, 0x00);
  snes_writeReg(snes, 0x420B, 0x01);
  dma_write(dma, 0x4305, 0x02);
  snes_writeReg(snes, 0x420B, 0x01);
  const std::string out = testing::internal::GetCapturedStderr();
  snes_free(snes);
  env_switches_reset();
  EXPECT_EQ(count_of(out, "[dma] channel 0 armed from $80:1000, which is not ROM on this cartridge (2 bytes to $2122)\n"), 1)
      << out;
  EXPECT_EQ(count_of(out, "[DMA_CFG] ch0 $432(aAdr_lo)=$00 -> aAdr=$FF00\n"), 1) << out;
  EXPECT_EQ(count_of(out, "[DMA_CFG] ch0 $433(aAdr_hi)=$10 -> aAdr=$1000\n"), 1) << out;
  EXPECT_EQ(count_of(out, "[DMA_CFG] ch0 $434(bank)=$80 (was $FF) src=$80:1000\n"), 1) << out;
  EXPECT_EQ(count_of(out, "[DMA_CH0] mode=0 bAdr=$22 src=80:1000 size=$0002 vmadd=$0000 fixed=0 dec=0 fromB=0\n"), 1)
      << out;
  EXPECT_EQ(count_of(out, "[DMA_CH0] mode=0 bAdr=$22 src=80:1002 size=$0002 vmadd=$0000 fixed=0 dec=0 fromB=0\n"), 1)
      << out;
  EXPECT_EQ(count_of(out, "[DMA_CGRAM] ch0 bAdr=$22 val=$00 src=80:1000 fullAddr=801000\n"), 1) << out;
  EXPECT_EQ(count_of(out, "[DMA_CGRAM]"), 4) << out;
}

}  // namespace
