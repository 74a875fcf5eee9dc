// The machine's snapshot sections: order and sizes, older layouts, and the
// range checks that keep a damaged snapshot from putting the beam, the DMA
// tables or the work-RAM port out of range.
#include <cstring>
#include <vector>

#include "platform/state_stream.h"
#include "snes/apu.h"
#include "snes/cart.h"
#include "snes/dma.h"
#include "snes/joypad.h"
#include "snes/video/ppu.h"
#include "tests/machine/machine_doubles.h"

namespace {

class SnapshotTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    std::vector<uint8_t> rom(0x8000, 0xEA);
    ASSERT_TRUE(cart_load(snes_->cart, kCartLoRom, rom.data(), (uint32_t)rom.size(), 8192));
  }
  void TearDown() override {
    snes_saveload_set_version(0);
    MachineTest::TearDown();
  }
  uint64_t apu_size() {
    RtlStateStream c = rtl_stream_counter();
    apu_saveload(snes_->apu, &c);
    return c.position;
  }
  std::vector<uint8_t> save(int version) {
    snes_saveload_set_version(version);
    RtlStateStream c = rtl_stream_counter();
    snes_saveload(snes_, &c);
    std::vector<uint8_t> buf(c.position);
    RtlStateStream w = rtl_stream_memory_writer(buf.data(), buf.size());
    snes_saveload(snes_, &w);
    EXPECT_FALSE(w.failed);
    EXPECT_EQ(w.position, buf.size());
    return buf;
  }
  bool load(const std::vector<uint8_t> &buf, int version) {
    snes_saveload_set_version(version);
    RtlStateStream r = rtl_stream_memory_reader(buf.data(), buf.size());
    snes_saveload(snes_, &r);
    return !r.failed && r.position == buf.size();
  }
  size_t machine_block_at() { return 24 + apu_size() + 222 + kPpuSnapshotBlockSize + 8192; }
};

TEST_F(SnapshotTest, VersionTenSectionsInOrder) {
  const std::vector<uint8_t> buf = save(10);
  const size_t apu = apu_size();
  EXPECT_EQ(buf.size(), 24 + apu + 222 + kPpuSnapshotBlockSize + 8192 + 96 + 131072 + 4 + 7 + 58 + 1);
  EXPECT_EQ(memcmp(buf.data() + 24 + apu + 222, "PPU0", 4), 0);
  EXPECT_EQ(snes_saveload_get_version(), 10);
}

TEST_F(SnapshotTest, VersionZeroSelectsTen) {
  snes_saveload_set_version(0);
  EXPECT_EQ(snes_saveload_get_version(), 10);
}

TEST_F(SnapshotTest, SavingClearsTheEmulationFlag) {
  snes_->cpuRegs->e = 1;
  save(10);
  EXPECT_EQ(snes_->cpuRegs->e, 0);
}

TEST_F(SnapshotTest, RoundTripRestoresTheMachine) {
  snes_->cpuRegs->A = 0x1234;
  snes_->cpuRegs->PB = 0x80;
  snes_->beamLine = 200;
  snes_->beamClock = 1000;
  snes_->apuOwed = 12.5;
  snes_->htime = 0x155;
  snes_->mulResult = 0xBEEF;
  snes_->nmiFlag = 1;
  snes_->padStrobe = 1;
  snes_->padLatch[1] = 0x0ABC;
  snes_->wramPortAddress = 0x1ABCD;
  wram_[0x1FFFF] = 0x77;
  snes_->cart->sram[100] = 0x66;
  dma_write(snes_->dma, 0x4352, 0x34);
  joypad_set_multitap(1, true);
  const std::vector<uint8_t> buf = save(10);

  snes_reset(snes_, true);
  joypad_set_multitap(1, false);
  snes_->cart->sram[100] = 0;
  ASSERT_TRUE(load(buf, 10));
  EXPECT_EQ(snes_->cpuRegs->A, 0x1234);
  EXPECT_EQ(snes_->cpuRegs->PB, 0x80);
  EXPECT_EQ(snes_->beamLine, 200);
  EXPECT_EQ(snes_->beamClock, 1000);
  EXPECT_DOUBLE_EQ(snes_->apuOwed, 12.5);
  EXPECT_EQ(snes_->htime, 0x155);
  EXPECT_EQ(snes_->mulResult, 0xBEEF);
  EXPECT_EQ(snes_->nmiFlag, 1);
  EXPECT_EQ(snes_->padStrobe, 1);
  EXPECT_EQ(snes_->padLatch[1], 0x0ABC);
  EXPECT_EQ(snes_->wramPortAddress, 0x1ABCDu);
  EXPECT_EQ(wram_[0x1FFFF], 0x77);
  EXPECT_EQ(snes_->cart->sram[100], 0x66);
  EXPECT_EQ(dma_read(snes_->dma, 0x4352), 0x34);
  EXPECT_EQ(joypad_get_multitap(1), 1);  // the multitap travels with the snapshot
  joypad_set_multitap(1, false);
}

TEST_F(SnapshotTest, VersionSixHasNoJoypadFields) {
  const std::vector<uint8_t> buf = save(6);
  EXPECT_EQ(buf.size(), 24 + apu_size() + 222 + kPpuSnapshotBlockSize + 8192 + 96 + 131072 + 4);
  snes_->padStrobe = 1;
  snes_->padReadCount[0] = 5;
  snes_->padLatch[0] = 0x0123;
  snes_->nmiFlag = 1;
  ASSERT_TRUE(load(buf, 6));
  EXPECT_EQ(snes_->padStrobe, 0);
  EXPECT_EQ(snes_->padReadCount[0], 0);
  EXPECT_EQ(snes_->padLatch[0], 0);
  EXPECT_EQ(snes_->nmiFlag, 0);
}

TEST_F(SnapshotTest, VersionSevenWithTheOlderDmaAndMachineBlocks) {
  // Assemble a version-7 stream: the current CPU, APU and PPU blocks around
  // a 216-byte DMA block and a 40-byte machine block.
  const std::vector<uint8_t> current = save(10);
  const size_t apu = apu_size();
  std::vector<uint8_t> buf(current.begin(), current.begin() + 24 + apu);
  std::vector<uint8_t> dma(216, 0);
  dma[26 * 2 + 0] = 0x18;  // channel 2 bAdr
  dma[26 * 2 + 16] = 1;    // channel 2 mode
  dma[212] = 0;
  buf.insert(buf.end(), dma.begin(), dma.end());
  const uint8_t *ppu = current.data() + 24 + apu + 222;
  buf.insert(buf.end(), ppu, ppu + kPpuSnapshotBlockSize + 8192);  // PPU block and save RAM
  std::vector<uint8_t> machine(40, 0);
  machine[0] = 0x10;  // beamClock 16
  machine[2] = 0x05;  // beamLine 5
  machine[26] = 7;    // vblankFlag: nonzero loads as 1
  machine[32] = 0x21;
  machine[33] = 0x43;  // mulResult
  buf.insert(buf.end(), machine.begin(), machine.end());
  const uint8_t *rest = current.data() + machine_block_at() + 96;
  buf.insert(buf.end(), rest, rest + 131072 + 4 + 7);

  snes_->dma->hdmaPendingInit = 0x0F;
  snes_->mulA = 0x12;
  snes_->irqFiredCount = 3;
  snes_->nmiFlag = 1;
  ASSERT_TRUE(load(buf, 7));
  EXPECT_EQ(snes_->dma->hdmaPendingInit, 0);
  EXPECT_EQ(snes_->dma->channels[2].bAdr, 0x18);
  EXPECT_EQ(snes_->dma->channels[2].mode, 1);
  EXPECT_EQ(snes_->beamClock, 16);
  EXPECT_EQ(snes_->beamLine, 5);
  EXPECT_EQ(snes_->vblankFlag, 1);
  EXPECT_EQ(snes_->mulResult, 0x4321);
  EXPECT_EQ(snes_->mulA, 0);
  EXPECT_EQ(snes_->irqFiredCount, 0u);
  EXPECT_EQ(snes_->nmiFlag, 0);
}

TEST_F(SnapshotTest, DmaBlockFormDependsOnWhatFollows) {
  std::vector<uint8_t> buf(216 + 8, 0);
  memcpy(buf.data() + 216, "PPU0", 4);
  const uint32_t payload = kPpuSnapshotPayloadSize;
  memcpy(buf.data() + 220, &payload, 4);
  RtlStateStream r = rtl_stream_memory_reader(buf.data(), buf.size());
  EXPECT_TRUE(dma_stream_holds_old_block(&r));
  buf[220] ^= 1;
  r = rtl_stream_memory_reader(buf.data(), buf.size());
  EXPECT_FALSE(dma_stream_holds_old_block(&r));
  uint8_t out[256];
  RtlStateStream w = rtl_stream_memory_writer(out, sizeof(out));
  EXPECT_FALSE(dma_stream_holds_old_block(&w));
}

struct DamageCase {
  const char *what;
  int section;  // 0 machine block, 1 DMA block, 2 port address
  size_t offset;
  std::vector<uint8_t> bytes;
};

class DamageTable : public SnapshotTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamageTable, OutOfRangeValuesFailTheLoad) {
  const DamageCase c = GetParam();
  std::vector<uint8_t> buf = save(10);
  size_t base = c.section == 0   ? machine_block_at()
                : c.section == 1 ? 24 + apu_size()
                                 : machine_block_at() + 96 + 131072;
  memcpy(buf.data() + base + c.offset, c.bytes.data(), c.bytes.size());
  EXPECT_FALSE(load(buf, 10)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamageTable,
    ::testing::Values(DamageCase{"beam clock", 0, 0, {0x54, 0x05}},       // 1364
                      DamageCase{"beam line", 0, 2, {0x06, 0x01}},        // 262
                      DamageCase{"owed NaN", 0, 8, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}},
                      DamageCase{"owed negative", 0, 8, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF}},
                      DamageCase{"dma mode", 1, 26 * 3 + 16, {8}},
                      DamageCase{"dma unit index", 1, 26 * 0 + 24, {4}},
                      DamageCase{"dma wait counter", 1, 210, {0xFF, 0xFF, 0xFF, 0xFF}},
                      DamageCase{"port address", 2, 0, {0x00, 0x00, 0x02, 0x00}}));

TEST_F(SnapshotTest, JoypadBlockIsFiftyEightBytes) {
  RtlStateStream c = rtl_stream_counter();
  joypad_saveload(&c);
  EXPECT_EQ(c.position, 58u);
  joypad_saveload(nullptr);
}

TEST_F(SnapshotTest, CpuBlockLayout) {
  SnesCpu *cpu = snes_->cpuRegs;
  cpu->A = 0x0102;
  cpu->PC = 0x0A0B;
  cpu->DB = 0x7E;
  cpu->m = 1;
  cpu->e = 0;
  uint8_t b[24];
  RtlStateStream w = rtl_stream_memory_writer(b, sizeof(b));
  cpu_saveload(cpu, &w);
  EXPECT_EQ(b[0], 0x02);
  EXPECT_EQ(b[1], 0x01);
  EXPECT_EQ(b[8], 0x0B);
  EXPECT_EQ(b[13], 0x7E);
  EXPECT_EQ(b[21], 1);
  EXPECT_EQ(b[22], 0);
}

TEST(CpuFlags, PackAndUnpack) {
  SnesCpu *cpu = cpu_init();
  cpu_reset(cpu);
  EXPECT_EQ(cpu_getFlags(cpu), 0x34);  // I, X, M
  cpu->e = 0;
  cpu->X = 0x1234;
  cpu->Y = 0x5678;
  cpu->S = 0x1FF0;
  cpu_setFlags(cpu, 0xC3);  // N V Z C, 16-bit X
  EXPECT_EQ(cpu_getFlags(cpu), 0xC3);
  EXPECT_EQ(cpu->X, 0x1234);
  cpu_setFlags(cpu, 0x10);  // 8-bit index registers
  EXPECT_EQ(cpu->X, 0x34);
  EXPECT_EQ(cpu->Y, 0x78);
  cpu->e = 1;
  cpu->X = 0x1234;
  cpu_setFlags(cpu, 0x00);
  EXPECT_EQ(cpu->S, 0x01F0);
  EXPECT_EQ(cpu->x, 1);
  EXPECT_EQ(cpu->m, 1);
  EXPECT_EQ(cpu->X, 0x34);
  cpu_free(cpu);
}

}  // namespace
