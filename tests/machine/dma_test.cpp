// DMA channels, general DMA inside the $420B write, and HDMA tables (direct,
// indirect, repeat), the first-line prime and mid-frame enables.
//
// Sections, in file order:
//   fixture: a channel's set-up, the APU-port write log, one HDMA line
//   whole transfers: a transfer taken at once leaves what stepping leaves
//   general DMA: mode patterns, counts, sources, order, registers, hooks
//   HDMA: tables, repeat and indirect entries, prime, mid-frame enables
//   HDMA paths: the PPU ports see what the bus path sends
//   classification and diagnostics: off-map sources, standard error lines
#include <unistd.h>

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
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

// ---- fixture --------------------------------------------------------------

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

// ---- whole transfers ------------------------------------------------------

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

// A transfer that the whole run takes through a port's own run or reads
// once: a board, B-bus writes that set the port up, the channel (its unit
// position as a snapshot may leave it), and how many steps run one by one
// before the rest goes at once.
struct PortRunCase {
  const char *name;
  CartType board;
  std::vector<std::pair<uint8_t, uint8_t>> port_setup;  // (B-bus address, value)
  uint8_t ctrl;
  uint8_t b_adr;
  uint32_t src;
  uint16_t size;
  uint8_t unit = 0;
  int steps_first = 0;
};

void PrintTo(const PortRunCase &c, std::ostream *os) { *os << c.name; }

// Every byte and store the watchers see, in order.
struct WatchLog {
  std::vector<uint32_t> vram, wram;  // address << 8 | value
  int xlate = 0;
};
WatchLog g_watch;

// Who watches the transfer: nobody, the text layer's hook alone (which only
// marks VRAM changed, so a run calls it once), or every watcher.
enum PortRunWatch { kNoWatcher, kTextHookOnly, kEveryWatcher };

class PortRunTable : public DmaTest, public ::testing::WithParamInterface<std::tuple<PortRunCase, int>> {
 protected:
  void TearDown() override {
    ppu_set_vram_write_log_hook(nullptr);
    snes_set_wram_write_log_hook(nullptr);
    ppu_set_text_xlate_hook(nullptr);
    DmaTest::TearDown();
  }
};

// The whole transfer at once leaves what stepping it byte by byte leaves:
// work RAM, save RAM, the whole PPU record (VRAM, CGRAM, OAM, their
// addresses, latches and write counts), the work-RAM port, every channel,
// and, with the watchers on, each VRAM and work-RAM store in the same order.
TEST_P(PortRunTable, WholeTransferLeavesWhatSteppingLeaves) {
  const PortRunCase c = std::get<0>(GetParam());
  const int watch = std::get<1>(GetParam());
  const bool watched = watch == kEveryWatcher;
  std::vector<uint8_t> rom(0x40000);
  for (size_t i = 0; i < rom.size(); i++) rom[i] = (uint8_t)(i * 29 + (i >> 9) + 3);
  ASSERT_TRUE(cart_load(snes_->cart, c.board, rom.data(), (uint32_t)rom.size(), 8192));
  if (watched) {
    ppu_set_vram_write_log_hook([](uint16_t a, uint8_t v) { g_watch.vram.push_back((uint32_t)a << 8 | v); });
    snes_set_wram_write_log_hook(
        [](uint32_t off, uint8_t v, const char *) { g_watch.wram.push_back(off << 8 | v); });
  }
  if (watch != kNoWatcher) ppu_set_text_xlate_hook([] { g_watch.xlate++; });
  struct After {
    std::vector<uint8_t> wram, sram, ppu, channels;
    uint32_t port;
    uint8_t wlog_src;
    WatchLog watch;
  };
  auto transfer = [&](bool stepping) {
    for (int i = 0; i < 0x20000; i++) wram_[i] = (uint8_t)(i * 11 + (i >> 8) + 5);
    for (uint32_t i = 0; i < snes_->cart->sramSize; i++) snes_->cart->sram[i] = (uint8_t)(i * 3);
    Ppu *p = snes_->ppu;
    ppu_reset(p);
    for (size_t i = 0; i < 0x8000; i++) p->vram[i] = (uint16_t)(i * 0x9E37 + 1);
    for (size_t i = 0; i < 256; i++) p->cgram[i] = (uint16_t)(i * 0x0101 ^ 0x5555);
    for (size_t i = 0; i < 256; i++) p->oam[i] = (uint16_t)(i * 0x0203);
    memset(p->highOam, 0xA5, sizeof(p->highOam));
    snes_writeBBus(snes_, 0x81, 0x00);
    snes_writeBBus(snes_, 0x82, 0x50);
    snes_writeBBus(snes_, 0x83, 0x00);
    for (const auto &[b, v] : c.port_setup) snes_writeBBus(snes_, b, v);
    setup(2, c.ctrl, c.b_adr, c.src, c.size);
    dma()->channels[2].unitIndex = c.unit;
    dma()->waitCounter = 0;
    g_watch = {};
    dma_startDma(dma(), 0x04, false);
    int steps = stepping ? INT32_MAX : c.steps_first;
    while (steps-- > 0 && dma_cycle(dma())) {
    }
    if (!stepping) dma_run(dma());
    After a;
    a.wram.assign(wram_, wram_ + 0x20000);
    a.sram.assign(snes_->cart->sram, snes_->cart->sram + snes_->cart->sramSize);
    a.ppu.assign((const uint8_t *)p, (const uint8_t *)p + sizeof(Ppu));
    a.channels.assign((const uint8_t *)dma()->channels, (const uint8_t *)(dma()->channels + 8));
    a.port = snes_->wramPortAddress;
    a.wlog_src = g_ppu_wlog_src;
    a.watch = g_watch;
    return a;
  };
  const After stepped = transfer(true);
  const After whole = transfer(false);
  EXPECT_TRUE(whole.wram == stepped.wram);
  EXPECT_TRUE(whole.sram == stepped.sram);
  EXPECT_TRUE(whole.ppu == stepped.ppu);
  EXPECT_TRUE(whole.channels == stepped.channels);
  EXPECT_EQ(whole.port, stepped.port);
  EXPECT_EQ(whole.wlog_src, stepped.wlog_src);
  EXPECT_TRUE(whole.watch.vram == stepped.watch.vram);
  EXPECT_TRUE(whole.watch.wram == stepped.watch.wram);
  if (watch == kTextHookOnly) {
    // Told at least once when the transfer wrote VRAM, never when not.
    EXPECT_EQ(whole.watch.xlate > 0, stepped.watch.xlate > 0);
  } else {
    EXPECT_EQ(whole.watch.xlate, stepped.watch.xlate);
  }
  EXPECT_EQ(dma()->channels[2].dmaArmed, 0);
  EXPECT_EQ(dma()->busy, 0);
}

const PortRunCase kPortRunCases[] = {
    // VRAM ($2118/$2119), step after the high byte: whole words.
    {"VRAM words from work RAM", kCartLoRom, {{0x15, 0x80}, {0x16, 0x00}, {0x17, 0x20}}, 0x01, 0x18, 0x7E1234,
     0x0800},
    {"VRAM words, odd count, remap 1, step 32", kCartLoRom, {{0x15, 0x85}, {0x16, 0x10}, {0x17, 0x7F}}, 0x01, 0x18,
     0x7F0100, 0x0123},
    {"VRAM words, remap 2, step 128", kCartLoRom, {{0x15, 0x8A}, {0x16, 0x33}}, 0x01, 0x18, 0x7E0000, 0x0400},
    {"VRAM words, remap 3, step 128", kCartLoRom, {{0x15, 0x8F}, {0x17, 0x41}}, 0x01, 0x18, 0x7E0000, 0x0400},
    {"VRAM, step after the low byte", kCartLoRom, {{0x15, 0x00}, {0x16, 0xF0}, {0x17, 0x7F}}, 0x01, 0x18,
     0x7E2000, 0x0101},
    {"VRAM high bytes only", kCartLoRom, {{0x15, 0x80}}, 0x00, 0x19, 0x7E2000, 0x0080},
    {"VRAM low bytes only, step after the low byte", kCartLoRom, {{0x15, 0x01}}, 0x00, 0x18, 0x7E2000, 0x0080},
    {"VRAM two low then two high", kCartLoRom, {{0x15, 0x80}}, 0x03, 0x18, 0x7E2000, 0x0102},
    {"VRAM from the high byte of a unit", kCartLoRom, {{0x15, 0x80}}, 0x01, 0x18, 0x7E3001, 0x0021, 1},
    {"VRAM, fixed source", kCartLoRom, {{0x15, 0x80}}, 0x09, 0x18, 0x7E0040, 0x0101},
    {"VRAM, decrementing through the bank start", kCartLoRom, {{0x15, 0x80}}, 0x11, 0x18, 0x7F0010, 0x0041},
    {"VRAM, count 0 moves the whole bank and wraps", kCartLoRom, {{0x15, 0x80}}, 0x01, 0x18, 0x7F8000, 0x0000},
    {"VRAM from LoROM pages, off the bank's end into the mirror", kCartLoRom, {{0x15, 0x80}}, 0x01, 0x18,
     0x80FF30, 0x0100},
    {"VRAM from LoROM, down from ROM into the I/O area", kCartLoRom, {{0x15, 0x80}}, 0x11, 0x18, 0x018105,
     0x0200},
    {"VRAM from LoROM save-RAM banks above $8000", kCartLoRom, {{0x15, 0x80}}, 0x01, 0x18, 0x707FF0, 0x0040},
    {"VRAM from the HiROM bank, count 0", kCartHiRom, {{0x15, 0x80}}, 0x01, 0x18, 0xC10000, 0x0000},
    {"VRAM from HiROM, off an I/O bank's end into the mirror", kCartHiRom, {{0x15, 0x80}}, 0x01, 0x18, 0x20FFF0,
     0x0040},
    {"VRAM from LoROM, down into the save-RAM window", kCartLoRom, {{0x15, 0x80}}, 0x11, 0x18, 0xF08010, 0x0030},
    {"VRAM from the work-RAM mirror into the registers", kCartLoRom, {{0x15, 0x80}}, 0x01, 0x18, 0x001FF0,
     0x0040},
    {"VRAM, part stepped first", kCartLoRom, {{0x15, 0x80}}, 0x01, 0x18, 0x7E1000, 0x0200, 0, 41},
    // CGRAM ($2122).
    {"CGRAM from LoROM", kCartLoRom, {{0x21, 0x00}}, 0x00, 0x22, 0x008000, 0x0200},
    {"CGRAM after a lone low byte, wrapping", kCartLoRom, {{0x21, 0x80}, {0x22, 0x12}}, 0x02, 0x22, 0x7E3000,
     0x0101},
    // OAM ($2104).
    {"OAM through the high table and round", kCartLoRom, {{0x02, 0xF8}, {0x03, 0x00}}, 0x00, 0x04, 0x000200,
     0x0260},
    {"OAM from the high table", kCartLoRom, {{0x02, 0x05}, {0x03, 0x01}}, 0x00, 0x04, 0x7E0200, 0x0040},
    {"OAM, part stepped first", kCartLoRom, {{0x02, 0x00}, {0x03, 0x00}}, 0x00, 0x04, 0x000400, 0x0220, 0, 17},
    {"OAM after a lone low byte, twice round", kCartLoRom, {{0x02, 0x10}, {0x03, 0x00}, {0x04, 0x5A}}, 0x00, 0x04,
     0x7E0100, 0x0461},
    {"OAM, odd count ending on a latched byte", kCartLoRom, {{0x02, 0xFE}, {0x03, 0x00}}, 0x00, 0x04, 0x7E0101,
     0x0007},
    {"OAM, fixed source", kCartLoRom, {{0x02, 0x40}, {0x03, 0x00}}, 0x08, 0x04, 0x7E0055, 0x0101},
    {"OAM, decrementing through the bank start", kCartLoRom, {{0x02, 0x00}, {0x03, 0x00}}, 0x10, 0x04, 0x7F0010,
     0x0041},
    // The work-RAM port ($2180).
    {"work-RAM port from LoROM", kCartLoRom, {{0x82, 0x40}, {0x83, 0x01}}, 0x00, 0x80, 0x0D8000, 0x0130},
    {"work-RAM port over its own source", kCartLoRom, {{0x81, 0x10}, {0x82, 0x40}}, 0x00, 0x80, 0x7E4000, 0x0040},
    {"work-RAM port, fixed source under the port", kCartLoRom, {{0x81, 0x10}, {0x82, 0x40}}, 0x08, 0x80,
     0x7E4010, 0x0010},
    {"work-RAM port past $1FFFF, from the mirror", kCartLoRom, {{0x81, 0xF8}, {0x82, 0xFF}, {0x83, 0x01}}, 0x02,
     0x80, 0x800100, 0x0020},
    // Ports a run does not take: byte by byte.
    {"CGRAM address and data alternately", kCartLoRom, {}, 0x01, 0x21, 0x7E0100, 0x0040},
    {"VRAM and the mode 7 registers", kCartLoRom, {{0x15, 0x80}}, 0x04, 0x18, 0x7E0100, 0x0040},
    // B to A from registers that read the same byte every time.
    {"unwritten registers into ROM, fixed, count 0", kCartLoRom, {}, 0xFF, 0xFF, 0xFFFFFF, 0x0000},
    {"unwritten registers into ROM, incrementing", kCartLoRom, {}, 0x87, 0xFF, 0x408000, 0x0123},
    {"multiplication into work RAM, fixed", kCartLoRom, {{0x1B, 0x34}, {0x1B, 0x12}, {0x1C, 0x78}, {0x1C, 0x9A}}, 0x8F, 0x34, 0x7F8000, 0x0043},
    {"multiplication into work RAM, incrementing", kCartLoRom, {{0x1B, 0x34}, {0x1B, 0x12}, {0x1C, 0x78}, {0x1C, 0x9A}}, 0x87, 0x33, 0x7E6000, 0x0050},
    {"multiplication into save RAM, fixed", kCartLoRom, {{0x1B, 0x34}, {0x1B, 0x12}, {0x1C, 0x78}, {0x1C, 0x9A}}, 0x88, 0x35, 0x700010, 0x0021},
    {"multiplication into the mirror and up into the registers", kCartLoRom, {{0x1B, 0x34}, {0x1B, 0x12}, {0x1C, 0x78}, {0x1C, 0x9A}}, 0x80, 0x34, 0x001FF8, 0x0010},
};

INSTANTIATE_TEST_SUITE_P(Cases, PortRunTable,
                         ::testing::Combine(::testing::ValuesIn(kPortRunCases),
                                            ::testing::Values(kNoWatcher, kTextHookOnly, kEveryWatcher)));

// ---- general DMA ----------------------------------------------------------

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

// The A bus reaches neither the B-bus registers nor the unit's own and the
// two start registers: those reads give 0 and those writes do nothing, so
// no transfer rewrites its own count or starts another.
TEST_F(DmaTest, TheABusReachesNeitherTheBBusNorTheUnitsRegisters) {
  auto port_at = [&](uint32_t a) {
    snes_writeBBus(snes_, 0x81, (uint8_t)a);
    snes_writeBBus(snes_, 0x82, (uint8_t)(a >> 8));
    snes_writeBBus(snes_, 0x83, (uint8_t)(a >> 16));
  };
  {
    SCOPED_TRACE("from the work-RAM port over the whole register block of its own channel");
    for (int i = 0; i < 16; i++) wram_[0x1100 + i] = 0xFF;
    port_at(0x1100);
    setup(0, 0x80, 0x80, 0x004300, 16);
    snes_writeReg(snes_, 0x420B, 0x01);
    const DmaChannel &ch = dma()->channels[0];
    EXPECT_EQ(dma()->busy, 0);
    EXPECT_EQ(ch.size, 0);
    EXPECT_EQ(ch.aAdr, 0x4310);
    EXPECT_EQ(ch.srcBank, 0x00);
    EXPECT_EQ(ch.bAdr, 0x80);
    EXPECT_EQ(dma_read(dma(), 0x4300), 0x80);
    EXPECT_EQ(snes_->wramPortAddress, 0x1110u);
  }
  {
    SCOPED_TRACE("into $420C and the APU ports over the A bus");
    wram_[0x1200] = 0xFF;
    wram_[0x1201] = 0x5A;
    port_at(0x1200);
    setup(1, 0x88, 0x80, 0x00420C, 1);
    setup(2, 0x80, 0x80, 0x002140, 1);
    g_test_apu_writes.clear();
    snes_writeReg(snes_, 0x420B, 0x06);
    for (const DmaChannel &ch : dma()->channels) EXPECT_EQ(ch.hdmaEnabled, 0);
    EXPECT_TRUE(g_test_apu_writes.empty());
    EXPECT_EQ(snes_->wramPortAddress, 0x1202u);
  }
  {
    SCOPED_TRACE("from its own registers and the work-RAM port over the A bus, to the APU port");
    wram_[0x1300] = 0x77;
    port_at(0x1300);
    setup(3, 0x00, 0x40, 0x004332, 2);
    setup(4, 0x08, 0x40, 0x002180, 2);
    g_test_apu_writes.clear();
    snes_writeReg(snes_, 0x420B, 0x18);
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(snes_->wramPortAddress, 0x1300u);
  }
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

// ---- HDMA -----------------------------------------------------------------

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

// Where the A bus reaches nothing (the B-bus registers, the unit's own, the
// start registers), general DMA and HDMA's table and indirect reads give
// the machine's open-bus byte, 0 while none is kept.
TEST_F(HdmaTest, BlockedAddressesReadTheOpenBusByte) {
  struct Case {
    const char *name;
    bool kept;
    std::vector<int> dma, hdma;
  };
  const Case cases[] = {
      {"open-bus byte kept", true, {0x43, 0x43}, {0x43, 0x43}},
      {"none kept", false, {0, 0}, {}},
  };
  static const uint8_t kBus = 0x43;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    snes_set_open_bus_cell(c.kept ? &kBus : nullptr);
    // A general transfer from the unit's own registers to the APU port.
    setup(3, 0x00, 0x40, 0x004332, 2);
    g_test_apu_writes.clear();
    snes_writeReg(snes_, 0x420B, 0x08);
    EXPECT_EQ(values(), c.dma) << "general DMA";
    // HDMA with its table in the B-bus registers ($00:2150): the line
    // count, the indirect address ($4343) and, at that address (the unit's
    // own registers), the data are all open bus.
    setup(1, 0x41, 0x40, 0x002150, 0);
    dma_write(dma(), 0x4317, 0x00);
    snes_writeReg(snes_, 0x420C, 0x02);
    dma_initHdma(dma());
    g_test_apu_writes.clear();
    dma_doHdma(dma());
    EXPECT_EQ(values(), c.hdma) << "HDMA";
    EXPECT_EQ(dma()->channels[1].lineCounter & 0x7F, c.kept ? 0x43 - 1 : 0);
    snes_writeReg(snes_, 0x420C, 0x00);
  }
  snes_set_open_bus_cell(nullptr);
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

// ---- HDMA paths -----------------------------------------------------------

// HDMA to the PPU's ports, which a unit from straight memory reaches
// without the byte-by-byte bus, against the same channel aimed at the APU
// ports, which always takes the bus: a table (direct or indirect) in work
// RAM, its low mirror or LoROM ROM, some of it across a page or bank edge.
struct HdmaPathCase {
  const char *name;
  CartType board;
  uint32_t table;  // bank << 16 | address
  uint32_t data;   // indirect data, bank << 16 | address
};

void PrintTo(const HdmaPathCase &c, std::ostream *os) { *os << c.name; }

class HdmaPathTable : public HdmaTest,
                      public ::testing::WithParamInterface<std::tuple<HdmaPathCase, int, bool>> {
 protected:
  void poke(uint32_t addr24, uint8_t v) {
    const uint8_t bank = (uint8_t)(addr24 >> 16);
    const uint16_t a = (uint16_t)addr24;
    if ((uint8_t)(bank - 0x7E) < 2)
      wram_[(uint32_t)(bank - 0x7E) << 16 | a] = v;
    else if ((bank & 0x40) == 0 && a < 0x2000)
      wram_[a] = v;
    else
      snes_->cart->rom[((uint32_t)(bank & 0x7F) << 15 | (a & 0x7FFF)) & (snes_->cart->romSize - 1)] = v;
  }
  // One written byte: offset from the channel's B address, value, write-log tag.
  struct Written {
    int offset, value, source;
    bool operator==(const Written &) const = default;
  };
};

TEST_P(HdmaPathTable, PpuPortsSeeWhatTheBusPathSends) {
  // Named references rather than a structured binding: the lambdas below
  // capture them, which clang 14 refuses for a binding.
  const HdmaPathCase &c = std::get<0>(GetParam());
  const int mode = std::get<1>(GetParam());
  const bool indirect = std::get<2>(GetParam());
  std::vector<uint8_t> rom(0x40000);
  for (size_t i = 0; i < rom.size(); i++) rom[i] = (uint8_t)(i * 13 + (i >> 8) + 1);
  if (c.board != kCartNone) {
    ASSERT_TRUE(cart_load(snes_->cart, c.board, rom.data(), (uint32_t)rom.size(), 0));
  }
  for (int i = 0; i < 0x20000; i++) wram_[i] = (uint8_t)(i * 7 + (i >> 9) + 3);
  // Entries: one line, a repeat of two lines, two lines sending once, a
  // repeat of one line, the end; indirect entries point into the data area.
  const int len = (int)transferLength[mode];
  const uint8_t counts[4] = {0x01, 0x82, 0x02, 0x81};
  const uint16_t data_at[4] = {0, 16, 40, 3};
  uint32_t at = c.table;
  auto put = [&](uint8_t v) {
    poke(at, v);
    at = (at & 0xFF0000) | (uint16_t)(at + 1);
  };
  for (int e = 0; e < 4; e++) {
    put(counts[e]);
    if (indirect) {
      const uint16_t d = (uint16_t)(c.data + data_at[e]);
      put((uint8_t)d);
      put((uint8_t)(d >> 8));
    } else {
      for (int u = 0; u < (counts[e] & 0x80 ? counts[e] & 0x7F : 1) * len; u++) put((uint8_t)(0x40 + e * 16 + u));
    }
  }
  put(0x00);

  struct Run {
    std::vector<std::vector<Written>> lines;
    std::vector<std::vector<uint8_t>> channel;  // the channel after each line, its B address set aside
    std::vector<uint8_t> ppu;
    uint8_t wlog_src;
  };
  auto run = [&](uint8_t b_adr) {
    ppu_reset(snes_->ppu);
    setup(1, (uint8_t)(mode | (indirect ? 0x40 : 0)), b_adr, c.table, 0);
    dma_write(dma(), 0x4317, (uint8_t)(c.data >> 16));
    snes_writeReg(snes_, 0x420C, 0x02);
    dma_initHdma(dma());
    Run r;
    std::vector<PpuWriteLogEntry> log(4096);
    int32_t frame = 0;
    ppu_wlog_position(&frame, nullptr);
    for (int line = 0; line < 9; line++) {
      g_test_apu_writes.clear();
      const uint32_t before = ppu_wlog_collect((uint32_t)frame, log.data(), (uint32_t)log.size(), nullptr);
      dma_doHdma(dma());
      const uint32_t after = ppu_wlog_collect((uint32_t)frame, log.data(), (uint32_t)log.size(), nullptr);
      std::vector<Written> w;
      for (const ApuPortWriteRecord &a : g_test_apu_writes) w.push_back({a.addr - 0x2140, a.value, kPpuSrcHdma});
      for (uint32_t i = before; i < after; i++)
        w.push_back({log[i].addr - 0x2100 - b_adr, log[i].value, log[i].source});
      r.lines.push_back(w);
      DmaChannel ch = dma()->channels[1];
      ch.bAdr = 0;
      r.channel.emplace_back((const uint8_t *)&ch, (const uint8_t *)(&ch + 1));
    }
    const Ppu *p = snes_->ppu;
    r.ppu.assign((const uint8_t *)p, (const uint8_t *)p + sizeof(Ppu));
    r.wlog_src = g_ppu_wlog_src;
    return r;
  };
  const Run bus = run(0x40);    // APU ports
  const Run ppu = run(0x0D);    // BG1HOFS on: scroll registers the write log shows
  EXPECT_TRUE(ppu.lines == bus.lines);
  EXPECT_TRUE(ppu.channel == bus.channel);
  EXPECT_EQ(ppu.wlog_src, kPpuSrcCpu);
  size_t sent = 0;
  for (const auto &l : bus.lines) sent += l.size();
  EXPECT_GT(sent, 0u);
  // The VRAM ports and what follows them: the PPU record as the bus path's
  // bytes, written one by one, leave it.
  const Run vram = run(0x18);
  ppu_reset(snes_->ppu);
  for (const auto &l : bus.lines)
    for (const Written &w : l) snes_writeBBus(snes_, (uint8_t)(0x18 + w.offset), (uint8_t)w.value);
  const Ppu *p = snes_->ppu;
  EXPECT_TRUE(vram.ppu == std::vector<uint8_t>((const uint8_t *)p, (const uint8_t *)p + sizeof(Ppu)));
  EXPECT_TRUE(vram.channel == bus.channel);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, HdmaPathTable,
    ::testing::Combine(
        ::testing::Values(HdmaPathCase{"work RAM", kCartNone, 0x7E0800, 0x7E0A00},
                          HdmaPathCase{"low work-RAM mirror", kCartNone, 0x000800, 0x001F00},
                          HdmaPathCase{"LoROM", kCartLoRom, 0x808100, 0x819000},
                          HdmaPathCase{"LoROM across page edges", kCartLoRom, 0x8080F9, 0x8081FB},
                          HdmaPathCase{"work RAM across the bank's end", kCartNone, 0x7FFFF3, 0x7EFFF9}),
        ::testing::Range(0, 8), ::testing::Bool()));

// ---- classification and diagnostics ---------------------------------------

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
