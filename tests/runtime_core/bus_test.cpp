// Guest bus accessors: address decode per board, word splits, register
// window accounting, save-RAM windows, open bus, access speed and pacing.
//
// Sections, in file order:
//   fixture: a machine on a chosen board, the stage window
//   work RAM: power-on values, work RAM and its low mirror, word splits
//   register window: accesses of the I/O window and the estimates they advance
//   save RAM and coprocessor windows: open bus, save RAM per board, chips
//   ROM: ROM words, a ROM without an image
//   access speed: the speed of each region, the paced accessors
//   the machine behind the bus: internal registers, no machine at all
//   stage-window store hook: the stores a staged window reports

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/cpu_state.h"
#include "runtime/rtl_io.h"
#include "snes/cart.h"
#include "snes/snes.h"
#include "support/doubles/doubles.h"

extern uint32_t g_interp816_cur_pc;

namespace {

// ---- fixture --------------------------------------------------------------

// The window of the stage-window hook tests: $1E72-$1E79, word stores at
// $1E74 and $1E78 reported by their high byte.
constexpr CpuStageWindow kStageWindow = {0x1E72, 8, 1u << 2 | 1u << 6};

class RuntimeBus : public ::testing::Test {
 protected:
  Snes snes{};
  Cart cart{};
  std::vector<uint8_t> sram;

  void SetUp() override {
    dbl_reset();
    memset(g_ram, 0, sizeof(g_ram));
    cpu_state_init(&g_cpu, g_ram);
    snes.cart = &cart;
    cart.snes = &snes;
    g_snes = &snes;
    board(kCartLoRom, 0);
    g_main_cpu_cycles_estimate = 0;
    g_apu_pace_cycles_estimate = 0;
    g_memsel = 0;
    cpu_set_stage_window_store_hook(nullptr);
    cpu_set_stage_window(&kStageWindow);
  }
  void TearDown() override {
    g_snes = nullptr;
    g_sram = nullptr;
    g_sram_size = 0;
    g_memsel = 0;
    cpu_set_stage_window_store_hook(nullptr);
    cpu_set_stage_window(nullptr);
    dbl_reset();
  }
  void board(CartType type, int sram_bytes) {
    cart.type = type;
    sram.assign((size_t)sram_bytes, 0);
    g_sram = sram_bytes ? sram.data() : nullptr;
    g_sram_size = sram_bytes;
    cart.sram = g_sram;
    cart.sramSize = (uint32_t)sram_bytes;
  }
  // A 64 KiB LoROM image whose bytes are easy to tell apart.
  std::vector<uint8_t> load_rom(bool hirom = false, size_t size = 0x10000) {
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; i++) image[i] = (uint8_t)(i * 7 + (i >> 8) + 3);
    dbl_rom_load(image, hirom);
    return image;
  }
  uint32_t bus_address() const { return cart.cpuBusAddress; }
};

// ---- work RAM -------------------------------------------------------------

TEST_F(RuntimeBus, PowerOnValues) {
  memset(&g_cpu, 0xA5, sizeof(g_cpu));
  cpu_state_init(&g_cpu, g_ram);
  EXPECT_EQ(g_cpu.A, 0);
  EXPECT_EQ(g_cpu.X, 0);
  EXPECT_EQ(g_cpu.Y, 0);
  EXPECT_EQ(g_cpu.S, 0x01FF);
  EXPECT_EQ(g_cpu.D, 0);
  EXPECT_EQ(g_cpu.DB, 0);
  EXPECT_EQ(g_cpu.PB, 0);
  EXPECT_EQ(g_cpu.host_return_valid, 0);
  EXPECT_EQ(g_cpu.P, 0x34);
  EXPECT_EQ(g_cpu.m_flag, 1);
  EXPECT_EQ(g_cpu.x_flag, 1);
  EXPECT_EQ(g_cpu.e_flag, 1);
  EXPECT_EQ(g_cpu.i_flag, 1);
  EXPECT_EQ(g_cpu.n_flag | g_cpu.v_flag | g_cpu.z_flag | g_cpu.c_flag | g_cpu.d_flag, 0);
  EXPECT_EQ(g_cpu.open_bus, 0);
  EXPECT_EQ(g_cpu.ram, g_ram);
  EXPECT_EQ(g_cpu.cycles, 0u);
  EXPECT_EQ(g_cpu.master_clock, 0u);
  EXPECT_EQ(g_cpu.block_master_clock, 0u);
  EXPECT_EQ(sizeof(CpuState), 56u);
}

struct WramCase {
  uint8_t bank;
  uint16_t addr;
  uint32_t offset;
};

TEST_F(RuntimeBus, WorkRamAndLowMirrorDecode) {
  const WramCase cases[] = {
      {0x7E, 0x0000, 0x00000}, {0x7E, 0xFFFE, 0x0FFFE}, {0x7F, 0x0000, 0x10000},
      {0x7F, 0x1234, 0x11234}, {0x00, 0x0000, 0x00000}, {0x00, 0x1FFE, 0x01FFE},
      {0x3F, 0x1234, 0x01234}, {0x80, 0x0100, 0x00100}, {0xBF, 0x1FFE, 0x01FFE},
  };
  for (const WramCase &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "bank " << (int)c.bank << " addr " << c.addr);
    dbl_reset();
    uint8_t v = (uint8_t)(c.offset * 3 + 1);
    cpu_write8(&g_cpu, c.bank, c.addr, v);
    EXPECT_EQ(g_ram[c.offset], v);
    EXPECT_EQ(bus_address(), (uint32_t)c.bank << 16 | c.addr);
    g_cpu.open_bus = 0;
    EXPECT_EQ(cpu_read8(&g_cpu, c.bank, c.addr), v);
    EXPECT_EQ(g_cpu.open_bus, v);
    uint16_t w = (uint16_t)(0x8000 | c.offset);
    cpu_write16(&g_cpu, c.bank, c.addr, w);
    EXPECT_EQ(g_ram[c.offset] | g_ram[c.offset + 1] << 8, w);
    EXPECT_EQ(cpu_read16(&g_cpu, c.bank, c.addr), w);
    EXPECT_EQ(g_cpu.open_bus, (uint8_t)(w >> 8));
    EXPECT_TRUE(dbl_calls().empty()) << "work RAM must not reach any neighbour";
  }
}

TEST_F(RuntimeBus, BanksWithBit6AreNotTheLowMirror) {
  load_rom();
  const uint8_t banks[] = {0x40, 0x5F, 0x7D, 0xC0, 0xFF};
  for (uint8_t bank : banks) {
    SCOPED_TRACE((int)bank);
    dbl_calls().clear();
    cpu_write8(&g_cpu, bank, 0x0100, 0x99);
    EXPECT_EQ(g_ram[0x0100], 0);
    cpu_read8(&g_cpu, bank, 0x0100);
    EXPECT_EQ(dbl_count(DoubleCall::kRomPtr), 1u);
  }
}

TEST_F(RuntimeBus, WordReadAt1FFFTakesHighByteFromRegister2000) {
  for (uint8_t bank : {0x00, 0x80}) {
    SCOPED_TRACE((int)bank);
    dbl_reset();
    g_main_cpu_cycles_estimate = 0;
    g_ram[0x1FFF] = 0x34;
    dbl_set_reg(0x2000, 0x12);
    EXPECT_EQ(cpu_read16(&g_cpu, bank, 0x1FFF), 0x1234);
    ASSERT_EQ(dbl_calls().size(), 1u);
    EXPECT_EQ(dbl_calls()[0].kind, DoubleCall::kRegRead);
    EXPECT_EQ(dbl_calls()[0].addr, 0x2000);
    EXPECT_EQ(dbl_calls()[0].open_bus, 0x34);  // the low byte is on the bus
    EXPECT_EQ(g_main_cpu_cycles_estimate, 256u);
    EXPECT_EQ(g_apu_pace_cycles_estimate, 0u);
    EXPECT_EQ(bus_address(), (uint32_t)bank << 16 | 0x2000);
    EXPECT_EQ(g_cpu.open_bus, 0x12);
  }
}

TEST_F(RuntimeBus, WordWriteAt1FFFSplitsIntoRamAndRegister) {
  cpu_write16(&g_cpu, 0x00, 0x1FFF, 0xBEEF);
  EXPECT_EQ(g_ram[0x1FFF], 0xEF);
  EXPECT_EQ(g_ram[0x2000], 0);
  ASSERT_EQ(dbl_calls().size(), 1u);
  EXPECT_EQ(dbl_calls()[0].kind, DoubleCall::kRegWrite);
  EXPECT_EQ(dbl_calls()[0].addr, 0x2000);
  EXPECT_EQ(dbl_calls()[0].value, 0xBE);
  EXPECT_EQ(g_cpu.open_bus, 0xBE);
}

TEST_F(RuntimeBus, WordAtBankEndWrapsWithinTheBank) {
  struct Case {
    uint8_t bank;
    uint32_t lo_off, hi_off, untouched;
  } cases[] = {{0x7E, 0x0FFFF, 0x00000, 0x10000}, {0x7F, 0x1FFFF, 0x10000, 0x00000}};
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.bank);
    memset(g_ram, 0, sizeof(g_ram));
    g_ram[c.lo_off] = 0xAA;
    g_ram[c.hi_off] = 0xBB;
    g_ram[c.untouched] = 0xCC;
    EXPECT_EQ(cpu_read16(&g_cpu, c.bank, 0xFFFF), 0xBBAA);
    EXPECT_EQ(g_cpu.open_bus, 0xBB);
    cpu_write16(&g_cpu, c.bank, 0xFFFF, 0x1122);
    EXPECT_EQ(g_ram[c.lo_off], 0x22);
    EXPECT_EQ(g_ram[c.hi_off], 0x11);
    EXPECT_EQ(g_ram[c.untouched], 0xCC);
    EXPECT_EQ(g_cpu.open_bus, 0x11);
  }
  EXPECT_TRUE(dbl_calls().empty());
}

// ---- register window ------------------------------------------------------

TEST_F(RuntimeBus, ApuPortWordReadIsOneAccessOnEveryIoBank) {
  const uint8_t banks[] = {0x00, 0x3F, 0x80, 0xBF};
  const uint16_t addrs[] = {0x2140, 0x2141, 0x217F};
  for (uint8_t bank : banks) {
    for (uint16_t addr : addrs) {
      SCOPED_TRACE(testing::Message() << std::hex << (int)bank << ":" << addr);
      dbl_reset();
      g_main_cpu_cycles_estimate = 0;
      g_apu_pace_cycles_estimate = 0;
      dbl_set_reg_word(addr, 0xBEEF);
      EXPECT_EQ(cpu_read16(&g_cpu, bank, addr), 0xBEEF);
      ASSERT_EQ(dbl_calls().size(), 1u);
      EXPECT_EQ(dbl_calls()[0].kind, DoubleCall::kRegReadWord);
      EXPECT_EQ(dbl_calls()[0].addr, addr);
      EXPECT_EQ(g_main_cpu_cycles_estimate, 256u);
      EXPECT_EQ(g_apu_pace_cycles_estimate, 256u);
      EXPECT_EQ(g_cpu.open_bus, 0xBE);
    }
  }
}

TEST_F(RuntimeBus, OtherRegisterPairsAreTwoByteReads) {
  g_cpu.open_bus = 0x5A;
  dbl_set_reg(0x4214, 0x34);
  dbl_set_reg(0x4215, 0x12);
  EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x4214), 0x1234);
  ASSERT_EQ(dbl_calls().size(), 2u);
  EXPECT_EQ(dbl_calls()[0].addr, 0x4214);
  EXPECT_EQ(dbl_calls()[0].open_bus, 0x5A);
  EXPECT_EQ(dbl_calls()[1].addr, 0x4215);
  EXPECT_EQ(dbl_calls()[1].open_bus, 0x34);
  EXPECT_EQ(g_main_cpu_cycles_estimate, 256u);
  EXPECT_EQ(g_apu_pace_cycles_estimate, 0u);
}

TEST_F(RuntimeBus, RegisterByteAccessesAdvanceTheEstimates) {
  struct Case {
    uint16_t addr;
    bool apu;
  } cases[] = {{0x2000, false}, {0x2100, false}, {0x213F, false}, {0x2140, true},
               {0x217F, true},  {0x2180, false}, {0x4200, false}, {0x5FFF, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.addr);
    dbl_reset();
    g_main_cpu_cycles_estimate = 0;
    g_apu_pace_cycles_estimate = 0;
    g_cpu.open_bus = 0x77;
    EXPECT_EQ(cpu_read8(&g_cpu, 0x80, c.addr), 0x77);  // unprogrammed: open bus
    cpu_write8(&g_cpu, 0x00, c.addr, 0x42);
    ASSERT_EQ(dbl_calls().size(), 2u);
    EXPECT_EQ(dbl_calls()[0].kind, DoubleCall::kRegRead);
    EXPECT_EQ(dbl_calls()[1].kind, DoubleCall::kRegWrite);
    EXPECT_EQ(dbl_calls()[1].value, 0x42);
    EXPECT_EQ(g_main_cpu_cycles_estimate, 512u);
    EXPECT_EQ(g_apu_pace_cycles_estimate, c.apu ? 512u : 0u);
  }
}

TEST_F(RuntimeBus, RegisterWordWriteIsOnePairWrite) {
  for (uint16_t addr : {0x2140, 0x2118, 0x4202}) {
    SCOPED_TRACE(addr);
    dbl_reset();
    g_main_cpu_cycles_estimate = 0;
    g_apu_pace_cycles_estimate = 0;
    cpu_write16(&g_cpu, 0x00, addr, 0xA1B2);
    ASSERT_EQ(dbl_calls().size(), 1u);
    EXPECT_EQ(dbl_calls()[0].kind, DoubleCall::kRegWriteWord);
    EXPECT_EQ(dbl_calls()[0].value, 0xA1B2);
    EXPECT_EQ(g_main_cpu_cycles_estimate, 256u);
    EXPECT_EQ(g_apu_pace_cycles_estimate, addr == 0x2140 ? 256u : 0u);
    EXPECT_EQ(g_cpu.open_bus, 0xA1);
  }
}

// ---- save RAM and coprocessor windows -------------------------------------

TEST_F(RuntimeBus, LoRomHoleWithoutSaveRamIsOpenBus) {
  std::vector<uint8_t> image = load_rom();
  struct Case {
    uint8_t bank;
    uint16_t addr;
  } cases[] = {{0x00, 0x6000}, {0x00, 0x7FFE}, {0x3F, 0x6123}, {0x80, 0x7000}, {0xBF, 0x7FFE},
               {0x9F, 0x6000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << (int)c.bank << ":" << c.addr);
    dbl_calls().clear();
    g_ram[0x10] = 0x5A;
    cpu_read8(&g_cpu, 0x00, 0x0010);  // puts $5A on the bus
    EXPECT_EQ(cpu_read8(&g_cpu, c.bank, c.addr), 0x5A);
    EXPECT_EQ(cpu_read16(&g_cpu, c.bank, c.addr), 0x5A5A);
    EXPECT_EQ(g_cpu.open_bus, 0x5A);
    cpu_write8(&g_cpu, c.bank, c.addr, 0x77);
    cpu_write16(&g_cpu, c.bank, c.addr, 0x7788);
    EXPECT_TRUE(dbl_calls().empty());
    // a dropped write still drives the bus
    EXPECT_EQ(g_cpu.open_bus, 0x77);
  }
  // The word at $7FFF takes its high byte from ROM at $8000.
  g_cpu.open_bus = 0x5A;
  EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x7FFF), (uint16_t)(image[0] << 8 | 0x5A));
}

struct SramCase {
  uint8_t bank;
  uint16_t addr;
  uint32_t offset;  // 0xFFFFFFFF: not save RAM
};

TEST_F(RuntimeBus, SaveRamOffsetsPerBoard) {
  struct BoardCase {
    CartType type;
    int size;
    std::vector<SramCase> cases;
  };
  const uint32_t no = 0xFFFFFFFFu;
  const BoardCase boards[] = {
      {kCartLoRom, 0x2000,
       {{0x70, 0x0000, 0x0000}, {0x70, 0x2000, 0x0000}, {0x70, 0x1FFF, 0x1FFF},
        {0x70, 0x7FFF, 0x1FFF}, {0x7D, 0x0005, 0x0005}, {0xF0, 0x0123, 0x0123},
        {0xFF, 0x6000, 0x0000}, {0x70, 0x8000, no},     {0x6F, 0x0000, no},
        {0x7E, 0x0000, no},     {0x00, 0x6000, no}}},
      {kCartLoRom, 0x8000,
       {{0x70, 0x7FFF, 0x7FFF}, {0x71, 0x0000, 0x0000}, {0x71, 0x2000, 0x2000}}},
      {kCartLoRom, 0x20000, {{0x71, 0x0010, 0x8010}, {0x73, 0x7FFF, 0x1FFFF}, {0x74, 0x0000, 0}}},
      {kCartHiRom, 0x2000,
       {{0x20, 0x6000, 0x0000}, {0x20, 0x7FFF, 0x1FFF}, {0x00, 0x6000, 0x0000},
        {0xA0, 0x6001, 0x0001}, {0x40, 0x6000, no},     {0x20, 0x8000, no},
        {0x20, 0x5FFF, no}}},
      {kCartHiRom, 0x8000,
       {{0x01, 0x6000, 0x2000}, {0x03, 0x7FFF, 0x7FFF}, {0x04, 0x6000, 0x0000},
        {0x80, 0x6000, 0x0000}}},
      {kCartDsp1, 0x800,
       {{0x20, 0x6000, 0x000}, {0x20, 0x67FF, 0x7FF}, {0x30, 0x6800, 0x000},
        {0xA0, 0x6000, 0x000}, {0x00, 0x6000, no},  {0x40, 0x6000, no},
        {0x60, 0x6000, no}}},
      {kCartDsp1HiRom, 0x800, {{0x20, 0x7001, 0x001}, {0x00, 0x7001, no}}},
      {kCartCx4, 0x2000, {{0x70, 0x0000, no}, {0x20, 0x6000, no}}},
      {kCartSuperFx, 0x2000, {{0x70, 0x0000, no}}},
  };
  for (const BoardCase &b : boards) {
    board(b.type, b.size);
    for (const SramCase &c : b.cases) {
      SCOPED_TRACE(testing::Message() << "type " << (int)b.type << " size " << b.size << std::hex
                                      << " at " << (int)c.bank << ":" << c.addr);
      EXPECT_EQ(cpu_sram_offset(c.bank, c.addr), c.offset);
    }
  }
}

TEST_F(RuntimeBus, NoSaveRamWithoutBufferSizeOrMachine) {
  board(kCartLoRom, 0x2000);
  EXPECT_EQ(cpu_sram_offset(0x70, 0x0000), 0u);
  g_sram_size = 0;
  EXPECT_EQ(cpu_sram_offset(0x70, 0x0000), 0xFFFFFFFFu);
  g_sram_size = 0x2000;
  g_sram = nullptr;
  EXPECT_EQ(cpu_sram_offset(0x70, 0x0000), 0xFFFFFFFFu);
  g_sram = sram.data();
  snes.cart = nullptr;
  EXPECT_EQ(cpu_sram_offset(0x70, 0x0000), 0xFFFFFFFFu);
  g_snes = nullptr;
  EXPECT_EQ(cpu_sram_offset(0x70, 0x0000), 0xFFFFFFFFu);
}

TEST_F(RuntimeBus, LoRomSaveRamMirrorsReachTheSameByte) {
  board(kCartLoRom, 0x2000);
  cpu_write8(&g_cpu, 0x70, 0x0000, 0x42);
  EXPECT_EQ(sram[0], 0x42);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x2000), 0x42);
  EXPECT_EQ(cpu_read8(&g_cpu, 0xF0, 0x6000), 0x42);
  cpu_write16(&g_cpu, 0x70, 0x3FFF, 0x2211);  // $1FFF and, mirrored, $0000
  EXPECT_EQ(sram[0x1FFF], 0x11);
  EXPECT_EQ(sram[0x0000], 0x22);
  EXPECT_EQ(cpu_read16(&g_cpu, 0x70, 0x1FFF), 0x2211);
  EXPECT_TRUE(dbl_calls().empty());
}

TEST_F(RuntimeBus, HiRomWordWriteAt7FFFSendsHighByteToRom) {
  board(kCartHiRom, 0x2000);
  load_rom(true);
  cpu_write16(&g_cpu, 0x20, 0x7FFF, 0xABCD);
  EXPECT_EQ(sram[0x1FFF], 0xCD);
  for (size_t i = 0; i < 0x1FFF; i++) ASSERT_EQ(sram[i], 0) << i;
  EXPECT_EQ(bus_address(), 0x208000u);  // the high byte went through the byte path
  EXPECT_EQ(g_cpu.open_bus, 0xAB);
  EXPECT_TRUE(dbl_calls().empty());  // ROM writes are dropped
}

TEST_F(RuntimeBus, HiRomWordReadAt7FFFTakesHighByteFromRom) {
  board(kCartHiRom, 0x2000);
  std::vector<uint8_t> image = load_rom(true);
  sram[0x1FFF] = 0x3C;
  uint16_t w = cpu_read16(&g_cpu, 0x20, 0x7FFF);
  EXPECT_EQ(w, (uint16_t)(image[0x208000 % image.size()] << 8 | 0x3C));
  EXPECT_EQ(dbl_count(DoubleCall::kRomPtr), 1u);
}

struct CoprocCase {
  CartType type;
  uint8_t bank;
  uint16_t addr;
  bool cart;
};

TEST_F(RuntimeBus, CoprocessorWindowsGoToTheCartridge) {
  const CoprocCase cases[] = {
      {kCartSuperFx, 0x00, 0x8000, true}, {kCartSuperFx, 0x40, 0x0000, true},
      {kCartSuperFx, 0x70, 0x0000, true}, {kCartSuperFx, 0x00, 0x6000, true},
      {kCartSa1, 0xC0, 0x1234, true},     {kCartSa1, 0x00, 0x7FFE, true},
      {kCartSa1, 0x7E, 0x0000, false},    {kCartSa1, 0x00, 0x2100, false},
      {kCartCx4, 0x00, 0x6000, true},     {kCartCx4, 0xBF, 0x7FFE, true},
      {kCartCx4, 0x40, 0x6000, false},    {kCartCx4, 0x00, 0x8000, false},
      {kCartDsp1, 0x00, 0x6000, true},    {kCartDsp1, 0x9F, 0x7FFE, true},
      {kCartDsp1, 0x20, 0x6000, false},   {kCartDsp1HiRom, 0x80, 0x6000, true},
      {kCartDsp1HiRom, 0xC0, 0x6000, false}, {kCartLoRom, 0x00, 0x8000, false},
      {kCartHiRom, 0xC0, 0x0000, false},
      // S-DD1: the decompressor may answer reads of its windows' upper halves.
      {kCartSdd1, 0xC0, 0x8000, true},    {kCartSdd1, 0xFF, 0xFFFE, true},
      {kCartSdd1, 0xC0, 0x7FFE, false},   {kCartSdd1, 0x80, 0x8000, false},
  };
  load_rom();
  for (const CoprocCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << (int)c.type << std::hex << " at "
                                    << (int)c.bank << ":" << c.addr);
    board(c.type, 0);
    dbl_calls().clear();
    dbl_set_cart(c.bank, c.addr, 0x11);
    dbl_set_cart(c.bank, (uint16_t)(c.addr + 1), 0x22);
    uint8_t b = cpu_read8(&g_cpu, c.bank, c.addr);
    uint16_t w = cpu_read16(&g_cpu, c.bank, c.addr);
    cpu_write8(&g_cpu, c.bank, c.addr, 0x33);
    cpu_write16(&g_cpu, c.bank, c.addr, 0x5544);
    if (c.cart) {
      EXPECT_EQ(b, 0x11);
      EXPECT_EQ(w, 0x2211);
      EXPECT_EQ(dbl_count(DoubleCall::kCartRead), 3u);
      ASSERT_EQ(dbl_count(DoubleCall::kCartWrite), 3u);
      const std::vector<DoubleCall> &calls = dbl_calls();
      EXPECT_EQ(calls[calls.size() - 2].value, 0x44);
      EXPECT_EQ(calls[calls.size() - 1].value, 0x55);
      EXPECT_EQ(calls[calls.size() - 1].addr, (uint16_t)(c.addr + 1));
    } else {
      EXPECT_EQ(dbl_count(DoubleCall::kCartRead), 0u);
      EXPECT_EQ(dbl_count(DoubleCall::kCartWrite), 0u);
    }
  }
}

TEST_F(RuntimeBus, WindowWordAt7FFFTakesHighByteFromTheFullPath) {
  std::vector<uint8_t> image = load_rom();
  for (CartType type : {kCartCx4, kCartDsp1}) {
    SCOPED_TRACE((int)type);
    board(type, 0);
    dbl_calls().clear();
    dbl_set_cart(0x00, 0x7FFF, 0x11);
    EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x7FFF), (uint16_t)(image[0] << 8 | 0x11));
    EXPECT_EQ(dbl_count(DoubleCall::kCartRead), 1u);
    EXPECT_EQ(dbl_count(DoubleCall::kRomPtr), 1u);
    EXPECT_EQ(bus_address(), 0x008000u);
    cpu_write16(&g_cpu, 0x00, 0x7FFF, 0x2233);
    EXPECT_EQ(dbl_count(DoubleCall::kCartWrite), 1u);  // the $8000 half is a dropped ROM write
  }
  // Whole-bus boards send both halves to the cartridge.
  board(kCartSuperFx, 0);
  dbl_calls().clear();
  cpu_read16(&g_cpu, 0x00, 0x7FFF);
  cpu_write16(&g_cpu, 0x00, 0x7FFF, 0x2233);
  EXPECT_EQ(dbl_count(DoubleCall::kCartRead), 2u);
  EXPECT_EQ(dbl_count(DoubleCall::kCartWrite), 2u);
  EXPECT_EQ(dbl_count(DoubleCall::kRomPtr), 0u);
}

// A page that becomes save RAM (or stops being it) when the board, its type
// or its buffer moves is read by its new mapping at once, by byte and by
// word: nothing of the decode made for the reads before the move may stay.
TEST_F(RuntimeBus, ReadsFollowTheSaveRamMappingWhenItMoves) {
  std::vector<uint8_t> image = load_rom();
  struct Case {
    CartType type;
    uint8_t bank;
    uint16_t addr;
    uint32_t sram_offset;
  } cases[] = {
      {kCartLoRom, 0x70, 0x0000, 0x0000},
      {kCartLoRom, 0xF1, 0x1234, 0x1234},
      {kCartHiRom, 0xA0, 0x6000, 0x0000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << (int)c.bank << ":" << c.addr);
    // No save RAM: the image's byte.
    board(c.type, 0);
    dbl_calls().clear();
    const uint8_t rom_byte = cpu_read8(&g_cpu, c.bank, c.addr);
    EXPECT_EQ(rom_byte, *RomPtr((uint32_t)c.bank << 16 | c.addr));
    EXPECT_EQ(dbl_count(DoubleCall::kRomPtr), 2u);  // the read's and the expectation's
    // Save RAM given to the same board: the same page now reads save RAM.
    board(c.type, 0x2000);
    sram[c.sram_offset] = (uint8_t)(rom_byte ^ 0x5A);
    sram[c.sram_offset + 1] = 0xC3;
    dbl_calls().clear();
    EXPECT_EQ(cpu_read8(&g_cpu, c.bank, c.addr), (uint8_t)(rom_byte ^ 0x5A));
    EXPECT_EQ(cpu_read16(&g_cpu, c.bank, c.addr), (uint16_t)(0xC300 | (uint8_t)(rom_byte ^ 0x5A)));
    EXPECT_EQ(dbl_count(DoubleCall::kRomPtr), 0u);
    // Its buffer gone again: the image once more.
    g_sram = nullptr;
    EXPECT_EQ(cpu_read8(&g_cpu, c.bank, c.addr), rom_byte);
    EXPECT_EQ(dbl_count(DoubleCall::kRomPtr), 1u);
  }
  // A type without save RAM at the address: a HiROM page read as ROM, then
  // the same board as LoROM, whose $70 bank is save RAM.
  board(kCartHiRom, 0x2000);
  dbl_calls().clear();
  cpu_read8(&g_cpu, 0x70, 0x0000);
  EXPECT_EQ(dbl_count(DoubleCall::kRomPtr), 1u);
  cart.type = kCartLoRom;
  sram[0] = 0x77;
  EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x0000), 0x77);
  EXPECT_EQ(dbl_count(DoubleCall::kRomPtr), 1u);
}

// ---- ROM ------------------------------------------------------------------

TEST_F(RuntimeBus, RomWordIsOneLoadOfAdjacentImageBytes) {
  std::vector<uint8_t> image = load_rom();
  struct Case {
    uint8_t bank;
    uint16_t addr;
    size_t offset;
  } cases[] = {
      {0x00, 0x8000, 0x0000}, {0x00, 0xFFFF, 0x7FFF},  // end of a bank half: next is $01:8000
      {0x80, 0xABCD, 0x2BCD}, {0x01, 0xFFFF, 0xFFFF},  // last byte of the image
      {0x40, 0x0000, 0x0000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << (int)c.bank << ":" << c.addr);
    dbl_calls().clear();
    uint8_t hi = image[(c.offset + 1) % image.size()];
    EXPECT_EQ(cpu_read16(&g_cpu, c.bank, c.addr), (uint16_t)(hi << 8 | image[c.offset]));
    EXPECT_EQ(dbl_count(DoubleCall::kRomPtr), 1u);
    EXPECT_EQ(g_cpu.open_bus, hi);
    EXPECT_EQ(cpu_read8(&g_cpu, c.bank, c.addr), image[c.offset]);
    cpu_write16(&g_cpu, c.bank, c.addr, 0);
    EXPECT_EQ(cpu_read8(&g_cpu, c.bank, c.addr), image[c.offset]);  // writes are dropped
  }
}

// cpu_plain_rom_page on each board it answers for, with save RAM and
// without: a page it calls plain reads through the bus the image bytes it
// points at one after another (save RAM holds other bytes, so a save-RAM
// page taken for ROM shows); work RAM and the I/O banks' registers are
// never plain, and the ROM at $80:8000 always is.
TEST_F(RuntimeBus, PlainRomPagesReadAsTheirImageBytes) {
  struct Board {
    CartType type;
    bool hirom;
    int sram;
  } boards[] = {{kCartLoRom, false, 0},     {kCartLoRom, false, 0x8000}, {kCartHiRom, true, 0},
                {kCartHiRom, true, 0x2000}, {kCartCx4, false, 0x2000},   {kCartDsp1, false, 0x800},
                {kCartDsp1HiRom, true, 0x800}};
  for (const Board &b : boards) {
    SCOPED_TRACE(testing::Message() << "board " << (int)b.type << " save RAM " << b.sram);
    board(b.type, b.sram);
    load_rom(b.hirom, 0x40000);
    for (size_t i = 0; i < sram.size(); i++) sram[i] = (uint8_t)(i * 13 + 0xA5);
    int plain = 0;
    for (uint32_t bank = 0; bank < 0x100; bank++) {
      dbl_calls().clear();  // the double logs every RomPtr call
      for (uint32_t first = 0; first < 0x10000; first += 0x1000) {
        const uint8_t *page = cpu_plain_rom_page((uint8_t)bank, (uint16_t)first);
        const bool io_low = !(bank & 0x40) && first < 0x6000;
        if ((uint8_t)(bank - 0x7E) < 2 || io_low) {
          ASSERT_EQ(page, nullptr) << std::hex << bank << ":" << first;
          continue;
        }
        if (!page) continue;
        plain++;
        // Every 273rd byte from the first to the last: save RAM's bytes
        // differ from the image's at most of them.
        for (uint32_t i = 0; i <= 0xFFF; i += 0x111)
          ASSERT_EQ(cpu_read8(&g_cpu, (uint8_t)bank, (uint16_t)(first + i)), page[i])
              << std::hex << bank << ":" << first + i;
      }
    }
    EXPECT_NE(cpu_plain_rom_page(0x80, 0x8000), nullptr);
    EXPECT_GT(plain, 0);
  }
  EXPECT_EQ(cpu_plain_rom_page(0x80, 0x8001), nullptr);
}

TEST_F(RuntimeBus, RomWithoutImageReadsZeroPage) {
  EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x8000), 0);
  EXPECT_EQ(cpu_read8(&g_cpu, 0xC0, 0xFFFF), 0);
}

// ---- access speed ---------------------------------------------------------

TEST_F(RuntimeBus, AccessSpeed) {
  struct Case {
    uint32_t addr;
    uint32_t slow, fast;  // MEMSEL clear, MEMSEL set
  } cases[] = {
      {0x000000, 8, 8},   {0x001FFF, 8, 8},   {0x002000, 6, 6},   {0x003FFF, 6, 6},
      {0x004000, 12, 12}, {0x0041FF, 12, 12}, {0x004200, 6, 6},   {0x005FFF, 6, 6},
      {0x006000, 8, 8},   {0x007FFF, 8, 8},   {0x008000, 8, 8},   {0x3FFFFF, 8, 8},
      {0x808000, 8, 6},   {0xBFFFFF, 8, 6},   {0x80FFFF, 8, 6},   {0x804000, 12, 12},
      {0x802100, 6, 6},   {0x400000, 8, 8},   {0x7EFFFF, 8, 8},   {0x7F0000, 8, 8},
      {0xC00000, 8, 6},   {0xFFFFFF, 8, 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr);
    g_memsel = 0;
    EXPECT_EQ(cpu_region_speed(c.addr), c.slow);
    g_memsel = 1;
    EXPECT_EQ(cpu_region_speed(c.addr), c.fast);
  }
}

// The page rule agrees with the region rule at every address outside the I/O
// banks' low halves, with MEMSEL clear and set.
TEST_F(RuntimeBus, PageSpeedOutsideIoIsTheRegionSpeedOfEveryAddress) {
  int mismatches = 0, checked = 0;
  for (uint8_t memsel = 0; memsel < 2; memsel++) {
    g_memsel = memsel;
    for (uint32_t addr = 0; addr < 0x1000000; addr++) {
      if (!(addr & 0x400000) && (uint16_t)addr < 0x8000) continue;
      checked++;
      if (cpu_page_speed_outside_io(addr) != cpu_region_speed(addr)) mismatches++;
    }
  }
  g_memsel = 0;
  EXPECT_EQ(checked, 2 * (0x1000000 - 128 * 0x8000));
  EXPECT_EQ(mismatches, 0);
  // Inside the I/O halves the rules part: a view never lies there.
  g_memsel = 1;
  EXPECT_NE(cpu_page_speed_outside_io(0x804000), cpu_region_speed(0x804000));
  g_memsel = 0;
}

TEST_F(RuntimeBus, PacedAccessorsChargeBeforeAccessing) {
  struct Case {
    int kind;  // 0 r8, 1 r16, 2 w8, 3 w16
    uint8_t bank;
    uint16_t addr;
    uint8_t memsel;
    uint64_t clocks;
  } cases[] = {
      {0, 0x00, 0x8000, 0, 8}, {0, 0x80, 0x8000, 1, 6},  {1, 0x00, 0x1FFF, 0, 14},
      {1, 0x00, 0x41FF, 0, 18}, {2, 0x7E, 0x0000, 1, 8}, {3, 0x80, 0xFFFF, 1, 14},
      {3, 0xC0, 0x1000, 1, 12}, {1, 0x00, 0x0100, 0, 16},
  };
  load_rom();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << std::hex << " " << (int)c.bank << ":" << c.addr);
    g_memsel = c.memsel;
    g_cpu.master_clock = 1000;
    switch (c.kind) {
      case 0: cpu_read8_paced(&g_cpu, c.bank, c.addr); break;
      case 1: cpu_read16_paced(&g_cpu, c.bank, c.addr); break;
      case 2: cpu_write8_paced(&g_cpu, c.bank, c.addr, 1); break;
      default: cpu_write16_paced(&g_cpu, c.bank, c.addr, 1); break;
    }
    EXPECT_EQ(g_cpu.master_clock, 1000 + c.clocks);
  }
  g_ram[0x0100] = 0x42;
  g_ram[0x0101] = 0x43;
  EXPECT_EQ(cpu_read16_paced(&g_cpu, 0x00, 0x0100), 0x4342);
  cpu_write8_paced(&g_cpu, 0x7F, 0x0001, 0x99);
  EXPECT_EQ(g_ram[0x10001], 0x99);
}

// ---- the machine behind the bus -------------------------------------------

TEST_F(RuntimeBus, InternalRegistersForwardToTheMachine) {
  dbl_set_snes_reg(0x4212, 0x80);
  EXPECT_EQ(recomp_read_internal_reg(0x4212), 0x80);
  recomp_write_internal_reg(0x4200, 0x81);
  ASSERT_EQ(dbl_calls().size(), 2u);
  EXPECT_EQ(dbl_calls()[0].kind, DoubleCall::kSnesReadReg);
  EXPECT_EQ(dbl_calls()[1].kind, DoubleCall::kSnesWriteReg);
  EXPECT_EQ(dbl_calls()[1].addr, 0x4200);
  EXPECT_EQ(dbl_calls()[1].value, 0x81);
  // Without a machine: nothing to forward to.
  g_snes = nullptr;
  dbl_calls().clear();
  g_cpu.open_bus = 0x3E;
  EXPECT_EQ(recomp_read_internal_reg(0x4212), 0x3E);
  recomp_write_internal_reg(0x4200, 0x81);
  EXPECT_TRUE(dbl_calls().empty());
}

TEST_F(RuntimeBus, AccessesWithoutAMachineStillWork) {
  g_snes = nullptr;
  load_rom();
  cpu_write8(&g_cpu, 0x7E, 0x0010, 0x12);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x0010), 0x12);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x0000), cpu_read8(&g_cpu, 0x70, 0x0000));
  EXPECT_EQ(dbl_count(DoubleCall::kRomPtr), 2u);  // no board: no save RAM, ROM
}

static std::vector<std::pair<uint32_t, uint32_t>> s_hook_calls;
static void record_hook(uint32_t off, uint32_t pc) { s_hook_calls.push_back({off, pc}); }

// ---- stage-window store hook ----------------------------------------------

TEST_F(RuntimeBus, StoreHookSeesTheStageWindow) {
  cpu_set_stage_window_store_hook(record_hook);
  g_interp816_cur_pc = 0x01ABCD;
  struct Case {
    int width;
    uint8_t bank;
    uint16_t addr;
    int64_t hook_offset;  // -1: no call
  } cases[] = {
      {1, 0x7E, 0x1E71, -1},     {1, 0x7E, 0x1E72, 0x1E72}, {1, 0x00, 0x1E79, 0x1E79},
      {1, 0x7E, 0x1E7A, -1},     {1, 0x7F, 0x1E72, -1},     {2, 0x7E, 0x1E70, -1},
      {2, 0x7E, 0x1E71, 0x1E71}, {2, 0x80, 0x1E74, 0x1E75}, {2, 0x7E, 0x1E78, 0x1E79},
      {2, 0x7E, 0x1E79, 0x1E79}, {2, 0x7E, 0x1E7A, -1},     {2, 0x7F, 0x1E74, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "w" << c.width << std::hex << " " << (int)c.bank << ":"
                                    << c.addr);
    s_hook_calls.clear();
    if (c.width == 1)
      cpu_write8(&g_cpu, c.bank, c.addr, 1);
    else
      cpu_write16(&g_cpu, c.bank, c.addr, 1);
    if (c.hook_offset < 0) {
      EXPECT_TRUE(s_hook_calls.empty());
    } else {
      ASSERT_EQ(s_hook_calls.size(), 1u);
      EXPECT_EQ(s_hook_calls[0].first, (uint32_t)c.hook_offset);
      EXPECT_EQ(s_hook_calls[0].second, 0x01ABCDu);
    }
  }
}

TEST_F(RuntimeBus, StoreHookSeesOnlyTheWindowItIsGiven) {
  cpu_set_stage_window_store_hook(record_hook);
  g_interp816_cur_pc = 0x01ABCD;
  // A window elsewhere: the old offsets are quiet, the new ones report.
  const CpuStageWindow other = {0x0200, 4, 1u << 1};
  cpu_set_stage_window(&other);
  struct Case {
    int width;
    uint16_t addr;
    int64_t hook_offset;  // -1: no call
  } cases[] = {
      {1, 0x1E72, -1},     {2, 0x1E74, -1},     {1, 0x01FF, -1},     {1, 0x0200, 0x0200},
      {1, 0x0203, 0x0203}, {1, 0x0204, -1},     {2, 0x01FF, 0x01FF}, {2, 0x0201, 0x0202},
      {2, 0x0202, 0x0202}, {2, 0x0203, 0x0203}, {2, 0x0204, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "w" << c.width << std::hex << " " << c.addr);
    s_hook_calls.clear();
    if (c.width == 1)
      cpu_write8(&g_cpu, 0x7E, c.addr, 1);
    else
      cpu_write16(&g_cpu, 0x7E, c.addr, 1);
    if (c.hook_offset < 0) {
      EXPECT_TRUE(s_hook_calls.empty());
    } else {
      ASSERT_EQ(s_hook_calls.size(), 1u);
      EXPECT_EQ(s_hook_calls[0].first, (uint32_t)c.hook_offset);
    }
  }
  // No window: an installed hook sees nothing.
  cpu_set_stage_window(nullptr);
  s_hook_calls.clear();
  cpu_write8(&g_cpu, 0x7E, 0x0200, 1);
  cpu_write16(&g_cpu, 0x7E, 0x0201, 1);
  cpu_write8(&g_cpu, 0x7E, 0x1E72, 1);
  EXPECT_TRUE(s_hook_calls.empty());
}

}  // namespace
