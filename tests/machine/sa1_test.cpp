// The SA-1: the test cartridge run by both CPUs over the machine bus, the
// arithmetic unit, write protection, start and interrupts, character
// conversion, DMA stalls, the bit reader, the timer, both CPUs' register
// views, the snapshot block and its checks, and odd cartridge images.
//
// Sections, in file order: A chip over a synthetic ROM; Arithmetic;
// Protection; Start and interrupts; Character conversion; DMA; Bit reader;
// Instruction hook; Timer; Page views; The idle loop; Snapshot; Observer;
// Sizes and null records; The test cartridge on the machine.
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/state_stream.h"
#include "snes/cart.h"
#include "snes/interp816.h"
#include "snes/sa1.h"
#include "support/asm816.h"
#include "support/rom_builder.h"
#include "tests/machine/machine_doubles.h"

namespace {

// ---- A chip over a synthetic ROM ----

class Sa1Chip : public ::testing::Test {
 protected:
  void SetUp() override { make(0x10000, 0x2000); }
  void TearDown() override { sa1_destroy(s_); }
  void make(uint32_t rom_size, uint32_t bw_size) {
    sa1_destroy(s_);
    rom_.assign(rom_size, 0xEA);
    bw_.assign(bw_size, 0);
    s_ = sa1_create(rom_.data(), rom_size, bw_size ? bw_.data() : nullptr, bw_size);
    ASSERT_NE(s_, nullptr);
  }
  // Places an SA-1 program at its origin (bank $00, $8000 up).
  void program(Asm816 &a) {
    const std::vector<uint8_t> &b = a.finish();
    const uint32_t off = a.origin() & 0x7FFF;
    ASSERT_LE(off + b.size(), rom_.size());
    memcpy(&rom_[off], b.data(), b.size());
  }
  void w(uint16_t addr, uint8_t v) { sa1_bus_write(s_, addr, v); }  // the SA-1's side
  uint8_t r(uint16_t addr) { return sa1_bus_read(s_, addr); }
  void main_w(uint16_t addr, uint8_t v, uint8_t bank = 0) { sa1_cpu_write(s_, bank, addr, v); }
  uint8_t main_r(uint16_t addr, uint8_t bank = 0, uint8_t open_bus = 0x5C) {
    return sa1_cpu_read(s_, bank, addr, open_bus);
  }
  void start(uint16_t entry) {
    main_w(0x2203, (uint8_t)entry);
    main_w(0x2204, (uint8_t)(entry >> 8));
    main_w(0x2200, 0x00);
  }
  // One SA-1 step: the loop runs while its clock is below the target.
  uint64_t step() {
    uint64_t before = s_->clock;
    sa1_sync(s_, s_->clock + 1);
    return s_->clock - before;
  }
  void steps(int n) {
    for (int i = 0; i < n; i++) step();
  }
  std::vector<uint8_t> snapshot() {
    RtlStateStream c = rtl_stream_counter();
    sa1_saveload(s_, &c);
    std::vector<uint8_t> buf(c.position);
    RtlStateStream ws = rtl_stream_memory_writer(buf.data(), buf.size());
    sa1_saveload(s_, &ws);
    EXPECT_FALSE(ws.failed);
    return buf;
  }
  bool restore(const std::vector<uint8_t> &buf) {
    RtlStateStream rs = rtl_stream_memory_reader(buf.data(), buf.size());
    sa1_saveload(s_, &rs);
    return !rs.failed && rs.position == buf.size();
  }

  std::vector<uint8_t> rom_, bw_;
  Sa1 *s_ = nullptr;
};

// ---- Arithmetic ----

struct ArithCase {
  const char *name;
  uint8_t mode;  // $2250
  uint16_t m, v;
  uint8_t bytes[5];
  uint8_t overflow;
};

class Sa1Arith : public Sa1Chip, public ::testing::WithParamInterface<ArithCase> {};

TEST_P(Sa1Arith, ResultBytes) {
  const ArithCase &c = GetParam();
  w(0x2250, c.mode);
  w(0x2251, (uint8_t)c.m);
  w(0x2252, (uint8_t)(c.m >> 8));
  w(0x2253, (uint8_t)c.v);
  w(0x2254, (uint8_t)(c.v >> 8));
  for (int i = 0; i < 5; i++) EXPECT_EQ(r((uint16_t)(0x2306 + i)), c.bytes[i]) << "byte " << i;
  EXPECT_EQ(r(0x230B), c.overflow << 7);
  EXPECT_EQ(s_->reg[kSa1RegMultiplier] | s_->reg[kSa1RegMultiplier + 1], 0) << "the multiplier is consumed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Sa1Arith,
    ::testing::Values(
        ArithCase{"div_neg7_by_2", 1, 0xFFF9, 2, {0xFC, 0xFF, 0x01, 0x00, 0x00}, 0},
        ArithCase{"div_7_by_2", 1, 7, 2, {0x03, 0x00, 0x01, 0x00, 0x00}, 0},
        ArithCase{"div_by_zero", 1, 1234, 0, {0, 0, 0, 0, 0}, 0},
        ArithCase{"div_min_by_ffff", 1, 0x8000, 0xFFFF, {0xFF, 0xFF, 0xFF, 0x7F, 0x00}, 0},
        ArithCase{"mul_neg1_by_1", 0, 0xFFFF, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 0},
        ArithCase{"mul_min_by_min", 0, 0x8000, 0x8000, {0x00, 0x00, 0x00, 0x40, 0x00}, 0},
        ArithCase{"mul_neg3_by_7", 0, 0xFFFD, 7, {0xEB, 0xFF, 0xFF, 0xFF, 0x00}, 0},
        ArithCase{"sum_from_zero_positive", 2, 300, 400, {0xC0, 0xD4, 0x01, 0x00, 0x00}, 0},
        ArithCase{"sum_from_zero_negative_wraps", 2, 2, 0xFFFF, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF}, 1}),
    [](const ::testing::TestParamInfo<ArithCase> &i) { return std::string(i.param.name); });

TEST_F(Sa1Chip, DivideConsumesBothOperands) {
  w(0x2250, 1);
  w(0x2251, 0xF9);
  w(0x2252, 0xFF);
  w(0x2253, 2);
  w(0x2254, 0);
  EXPECT_EQ(s_->reg[kSa1RegMultiplicand] | s_->reg[kSa1RegMultiplicand + 1], 0);
  // A second divide without a new dividend divides 0.
  w(0x2253, 3);
  w(0x2254, 0);
  EXPECT_EQ(r(0x2306) | r(0x2307) | r(0x2308), 0);
}

TEST_F(Sa1Chip, CumulativeSumAddsUpAndTheModeWriteClears) {
  w(0x2250, 2);
  for (uint16_t k : {100, 300}) {
    w(0x2251, (uint8_t)k);
    w(0x2252, (uint8_t)(k >> 8));
    w(0x2253, (uint8_t)(2 * k));
    w(0x2254, (uint8_t)((2 * k) >> 8));
  }
  // 100 x 200 + 300 x 600 = 200000
  EXPECT_EQ(r(0x2306) | r(0x2307) << 8 | r(0x2308) << 16, 200000);
  w(0x2250, 2);
  EXPECT_EQ(r(0x2306) | r(0x2307) | r(0x2308), 0);
}

// ---- Protection ----

TEST_F(Sa1Chip, BwramWritesDroppedUntilAnEnableAllows) {
  main_w(0x6000, 0x11);
  main_w(0x0005, 0x12, 0x40);
  w(0x6001, 0x13);  // the SA-1's window
  sa1_bus_write(s_, 0x400002, 0x14);
  EXPECT_EQ(bw_[0] | bw_[5] | bw_[1] | bw_[2], 0) << "protected-area code 15 covers everything";

  main_w(0x2226, 0x80);
  main_w(0x6000, 0x21);
  main_w(0x0005, 0x22, 0x40);
  EXPECT_EQ(bw_[0], 0x21);
  EXPECT_EQ(bw_[5], 0x22);
  main_w(0x2226, 0x00);
  main_w(0x6000, 0x31);
  EXPECT_EQ(bw_[0], 0x21) << "enable withdrawn";

  w(0x2227, 0x80);  // the SA-1's enable opens writes for both
  w(0x6001, 0x41);
  main_w(0x6002, 0x42);
  EXPECT_EQ(bw_[1], 0x41);
  EXPECT_EQ(bw_[2], 0x42);
  w(0x2227, 0x00);

  main_w(0x2228, 0x00);  // only the first 256 bytes protected
  main_w(0x60FF, 0x51);
  main_w(0x6100, 0x52);
  EXPECT_EQ(bw_[0xFF], 0);
  EXPECT_EQ(bw_[0x100], 0x52);
}

TEST_F(Sa1Chip, IramWriteEnablesArePerPage) {
  main_w(0x3000, 0x11);
  EXPECT_EQ(s_->iram[0], 0);
  main_w(0x2229, 0x01);
  main_w(0x3000, 0x12);
  main_w(0x3100, 0x13);
  EXPECT_EQ(s_->iram[0], 0x12);
  EXPECT_EQ(s_->iram[0x100], 0) << "page 1 still closed";
  w(0x0100, 0x14);
  EXPECT_EQ(s_->iram[0x100], 0) << "the SA-1's own enables are separate";
  w(0x222A, 0x02);
  w(0x0100, 0x15);
  EXPECT_EQ(s_->iram[0x100], 0x15);
  EXPECT_EQ(main_r(0x3100), 0x15);
  EXPECT_EQ(main_r(0x0100), 0x5C) << "the main CPU never sees I-RAM at $0000";
}

// ---- Start and interrupts ----

TEST_F(Sa1Chip, StartAtTheResetVectorRegister) {
  Asm816 a(0x00A000);
  a.label("top").inx().bra("top");
  program(a);
  w(0x222A, 0xFF);  // set while held; the start clears it
  EXPECT_EQ(s_->reg[kSa1RegSa1IramWrite], 0xFF);
  sa1_sync(s_, 1000);
  EXPECT_EQ(s_->instructions, 0u) << "held in reset";
  EXPECT_GE(s_->clock, 1000u);
  start(0xA000);
  EXPECT_EQ(s_->core->PC, 0xA000);
  EXPECT_EQ(s_->core->e_flag, 1);
  EXPECT_EQ(s_->core->i_flag, 1);
  EXPECT_EQ(s_->reg[kSa1RegSa1IramWrite], 0);
  steps(10);
  EXPECT_EQ(s_->instructions, 10u);
  EXPECT_EQ(s_->core->X, 5);
  main_w(0x2200, 0x40);  // wait: paused, not reset
  steps(4);
  EXPECT_EQ(s_->instructions, 10u);
  main_w(0x2200, 0x00);
  steps(2);
  EXPECT_EQ(s_->core->X, 6);
}

TEST_F(Sa1Chip, NmiFromMainIsTakenOnce) {
  Asm816 a(0x008000);
  a.lda8(0xFF).sta_abs(0x222A).lda8(0x10).sta_abs(0x220A);  // NMI from main on
  a.label("idle").bra("idle");
  a.label("nmi").op16(0xEE, 0x0010);  // INC $0010
  a.nop().nop().nop().nop();           // the pending bit still set here
  a.lda8(0x10).sta_abs(0x220B).rti();
  program(a);
  main_w(0x2205, (uint8_t)a.addr("nmi"));
  main_w(0x2206, (uint8_t)(a.addr("nmi") >> 8));
  start(0x8000);
  steps(20);
  main_w(0x2200, 0x10);
  steps(40);
  EXPECT_EQ(s_->iram[0x10], 1);
  EXPECT_EQ(s_->reg[kSa1RegNmiFromMainPending], 0);
  main_w(0x2200, 0x10);
  steps(40);
  EXPECT_EQ(s_->iram[0x10], 2);
  EXPECT_EQ(s_->core->PC, (uint16_t)a.addr("idle")) << "back in the idle loop";
}

TEST_F(Sa1Chip, IrqFromMainClearedUnderIStillTakenOnce) {
  Asm816 a(0x008000);
  a.lda8(0xFF).sta_abs(0x222A).lda8(0x80).sta_abs(0x220A);  // IRQ from main on, I = 1
  a.label("poll").lda_abs(0x2301).bpl("poll");
  a.lda8(0x80).sta_abs(0x220B);  // clear the pending bit before allowing IRQs
  a.cli();
  a.label("idle").bra("idle");
  a.label("irq").op16(0xEE, 0x0020).rti();
  program(a);
  main_w(0x2207, (uint8_t)a.addr("irq"));
  main_w(0x2208, (uint8_t)(a.addr("irq") >> 8));
  start(0x8000);
  steps(10);
  main_w(0x2200, 0x80);
  steps(40);
  EXPECT_EQ(s_->iram[0x20], 1);
}

TEST_F(Sa1Chip, IrqToMainLineAndVectorSelects) {
  EXPECT_EQ(sa1_cpu_irq_pending(s_), 0);
  w(0x2209, 0x80);
  EXPECT_EQ(sa1_cpu_irq_pending(s_), 0) << "not enabled";
  main_w(0x2201, 0x80);
  EXPECT_NE(sa1_cpu_irq_pending(s_), 0);
  EXPECT_EQ(main_r(0x2300) & 0x80, 0x80);
  main_w(0x2202, 0x80);
  EXPECT_EQ(sa1_cpu_irq_pending(s_), 0);

  rom_[0x7FEA] = 0x01;
  rom_[0x7FEB] = 0x02;
  rom_[0x7FEC] = 0x03;
  w(0x220C, 0x34);
  w(0x220D, 0x12);
  w(0x2209, 0x10);
  EXPECT_EQ(main_r(0xFFEA), 0x34);
  EXPECT_EQ(main_r(0xFFEB), 0x12);
  EXPECT_EQ(main_r(0xFFEC), 0x03);
  EXPECT_EQ(main_r(0xFFEA, 0x80), 0x34);
  EXPECT_EQ(sa1_cpu_memory_ptr(s_, 0x00, 0xFFEA), nullptr) << "no pointer past the substitution";
  EXPECT_EQ(sa1_cpu_memory_ptr(s_, 0x00, 0xFFEC), &rom_[0x7FEC]);
  w(0x2209, 0x00);
  EXPECT_EQ(main_r(0xFFEA), 0x01);
}

TEST_F(Sa1Chip, StatusRegistersSeenOnlyFromTheirSide) {
  EXPECT_EQ(r(0x2300), 0xFF);
  EXPECT_EQ(main_r(0x2301, 0, 0x77), 0x77);
  main_w(0x2200, 0x2B);  // still in reset, message 11
  EXPECT_EQ(r(0x2301) & 0x0F, 0x0B);
  w(0x2209, 0x06);
  EXPECT_EQ(main_r(0x2300) & 0x0F, 0x06);
}

// ---- Character conversion ----

struct Conv2Case {
  const char *name;
  uint8_t depth;  // $2231 bits 0-1
  uint16_t dest;
  int rows;        // rows converted; the last one is checked
  uint16_t first;  // I-RAM offset of plane 0 of that row
};

class Sa1Conv2 : public Sa1Chip, public ::testing::WithParamInterface<Conv2Case> {};

TEST_P(Sa1Conv2, RowPlacement) {
  const Conv2Case &c = GetParam();
  w(0x2230, 0xA0);  // DMA on, conversion, type 2
  w(0x2231, c.depth);
  w(0x2235, (uint8_t)c.dest);
  w(0x2236, (uint8_t)(c.dest >> 8));
  const unsigned planes = 8u >> c.depth;
  // Pixel k = k + 1 in every row: plane j has bit 7 - k set when bit j of k + 1 is.
  for (int row = 0; row < c.rows; row++) {
    const uint16_t base = row & 1 ? 0x2248 : 0x2240;
    for (int k = 0; k < 8; k++) w((uint16_t)(base + k), (uint8_t)(k + 1));
  }
  for (unsigned j = 0; j < planes; j++) {
    uint8_t want = 0;
    for (int k = 0; k < 8; k++)
      if ((k + 1) >> j & 1) want |= (uint8_t)(0x80 >> k);
    EXPECT_EQ(s_->iram[(c.first + (j & 1) + (j >> 1) * 16) & 0x7FF], want) << "plane " << j;
  }
  EXPECT_EQ(s_->rowCounter, c.rows & 15);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Sa1Conv2,
    ::testing::Values(Conv2Case{"bpp2_row0", 2, 0x3000, 1, 0x000}, Conv2Case{"bpp2_row8", 2, 0x3000, 9, 0x010},
                      Conv2Case{"bpp2_row3", 2, 0x3000, 4, 0x006}, Conv2Case{"bpp4_row8", 1, 0x3100, 9, 0x120},
                      Conv2Case{"bpp8_row9", 0, 0x3200, 10, 0x242},
                      Conv2Case{"bpp2_unaligned_dest", 2, 0x3013, 9, 0x010}),
    [](const ::testing::TestParamInfo<Conv2Case> &i) { return std::string(i.param.name); });

TEST_F(Sa1Chip, ConversionOneTurnsBitmapIntoTiles) {
  // 2 bits per pixel, 8 pixels per row: two bytes per row, pixel k at bits 2k.
  w(0x2227, 0x80);
  for (int row = 0; row < 8; row++) {
    bw_[row * 16 + 0] = 0x1B;  // pixels 3, 2, 1, 0
    bw_[row * 16 + 1] = (uint8_t)row;
  }
  main_w(0x2231, 0x02 | 3 << 2);  // 2 bpp, width code 3: line pitch 16 bytes
  main_w(0x2232, 0x00);
  main_w(0x2233, 0x00);
  main_w(0x2234, 0x00);
  w(0x2230, 0xB0);  // DMA on, conversion, type 1
  main_w(0x2235, 0x00);
  main_w(0x2236, 0x30);
  EXPECT_EQ(s_->conv1Active, 1);
  EXPECT_EQ(main_r(0x2300) & 0x20, 0x20) << "conversion IRQ pending";
  const uint8_t p0 = main_r(0x6000);  // converts the tile
  // Pixels 3,2,1,0: plane 0 = 1,0,1,0 then row bits; plane 1 = 1,1,0,0.
  EXPECT_EQ(p0, 0xA0);
  EXPECT_EQ(main_r(0x6001), 0xC0);
  EXPECT_EQ(s_->iram[2 * 5], 0xAC) << "row 5: pixels 4 and 5 are 1 (second byte 00 00 01 01)";
  main_w(0x2231, 0x80);
  EXPECT_EQ(s_->conv1Active, 0);
  EXPECT_EQ(main_r(0x6000), 0x1B) << "plain BW-RAM again";
}

// ---- DMA ----

struct DmaCase {
  const char *name;
  uint8_t control;  // $2230
  uint16_t length;
  uint32_t stall;
};

class Sa1Dma : public Sa1Chip, public ::testing::WithParamInterface<DmaCase> {};

TEST_P(Sa1Dma, StallsTheWritingInstruction) {
  const DmaCase &c = GetParam();
  for (int i = 0; i < 16; i++) {
    rom_[0x4000 + i] = (uint8_t)(0x80 + i);
    bw_[0x100 + i] = (uint8_t)(0x40 + i);
  }
  const bool from_rom = (c.control & 3) == 0;
  Asm816 a(0x008000);
  a.lda8(0x80).sta_abs(0x2227);  // BW-RAM writes on for a BW-RAM destination
  a.lda8(c.control).sta_abs(0x2230);
  a.lda8(from_rom ? 0x00 : 0x00).sta_abs(0x2232);
  a.lda8(from_rom ? 0xC0 : 0x01).sta_abs(0x2233);
  a.lda8(0x00).sta_abs(0x2234);
  a.lda8((uint8_t)c.length).sta_abs(0x2238);
  a.lda8((uint8_t)(c.length >> 8)).sta_abs(0x2239);
  a.lda8(0x00).sta_abs(0x2235);
  a.lda8(0x02).label("kick").sta_abs(0x2236);
  a.label("idle").bra("idle");
  program(a);
  start(0x8000);
  while (s_->core->PC != (uint16_t)a.addr("kick")) {
    step();
    ASSERT_LT(s_->instructions, 100u);
  }
  const uint64_t clocks = step();
  EXPECT_EQ(clocks, 2 * (4 + c.stall)) << "STA abs is 4 cycles";
  EXPECT_EQ(s_->reg[kSa1RegDmaIrqPending], 1);
  EXPECT_EQ(s_->reg[kSa1RegDmaLength] | s_->reg[kSa1RegDmaLength + 1], 0);
  if (c.length != 0) {
    EXPECT_EQ(s_->iram[0x200], from_rom ? 0x80 : 0x40);
    EXPECT_EQ(s_->iram[0x20F], from_rom ? 0x8F : 0x4F);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Sa1Dma,
                         ::testing::Values(DmaCase{"rom_to_iram", 0x80, 16, 16},
                                           DmaCase{"bwram_to_iram", 0x81, 16, 32},
                                           DmaCase{"rom_to_iram_length_0", 0x80, 0, 65536}),
                         [](const ::testing::TestParamInfo<DmaCase> &i) { return std::string(i.param.name); });

TEST_F(Sa1Chip, DmaToBwramRunsOnTheBankByteAndRespectsProtection) {
  for (int i = 0; i < 4; i++) s_->iram[0x40 + i] = (uint8_t)(0x60 + i);
  w(0x2230, 0x86);  // DMA on, I-RAM to BW-RAM
  w(0x2232, 0x40);
  w(0x2233, 0x00);
  w(0x2234, 0x00);
  w(0x2238, 4);
  w(0x2239, 0);
  w(0x2235, 0x00);
  w(0x2236, 0x10);
  EXPECT_EQ(s_->reg[kSa1RegDmaIrqPending], 0) << "a BW-RAM destination waits for $2237";
  w(0x2237, 0x00);
  EXPECT_EQ(s_->reg[kSa1RegDmaIrqPending], 1);
  EXPECT_EQ(bw_[0x1000], 0) << "protected";
  w(0x2227, 0x80);
  w(0x2238, 4);
  w(0x2237, 0x00);
  EXPECT_EQ(bw_[0x1000], 0x60);
  EXPECT_EQ(bw_[0x1003], 0x63);
  EXPECT_EQ(s_->stallCount, 2 * 4 * 2u) << "two cycles per byte over both runs";
}

// ---- Bit reader ----

TEST_F(Sa1Chip, BitReaderStepsWithAutoAdvance) {
  rom_[0x1000] = 0x21;
  rom_[0x1001] = 0x43;
  rom_[0x1002] = 0x65;
  rom_[0x1003] = 0x87;
  rom_[0x1004] = 0xA9;
  w(0x2259, 0x00);
  w(0x225A, 0x90);
  w(0x225B, 0x00);  // $00:9000 = ROM $1000
  w(0x2258, 0x84);
  struct Step {
    uint8_t low, high;
    uint8_t offset;
    uint32_t addr;
  };
  const Step want[] = {{0x21, 0x43, 4, 0x9000}, {0x32, 0x54, 0, 0x9001}, {0x43, 0x65, 4, 0x9001},
                       {0x54, 0x76, 0, 0x9002}};
  for (const Step &st : want) {
    EXPECT_EQ(r(0x230C), st.low);
    EXPECT_EQ(r(0x230D), st.high);
    EXPECT_EQ(s_->reg[kSa1RegVbrOffset], st.offset);
    EXPECT_EQ(s_->reg[kSa1RegVbrAddr] | s_->reg[kSa1RegVbrAddr + 1] << 8, st.addr);
  }
  w(0x2258, 0x0C);  // fixed mode: one step of 12 now
  EXPECT_EQ(s_->reg[kSa1RegVbrOffset], 4);
  EXPECT_EQ(s_->reg[kSa1RegVbrAddr], 0x03);
  EXPECT_EQ(r(0x230C), 0x98);
  EXPECT_EQ(r(0x230D), 0xAA);
  EXPECT_EQ(r(0x230D), 0xAA) << "no advance without auto";
}

// ---- Instruction hook ----

struct HookCall {
  uint32_t pc24;
  uint8_t mx, emulation;
  uint32_t cycles;
};
std::vector<HookCall> s_hook_calls;
void record_hook(uint32_t pc24, uint8_t mx, uint8_t emulation, uint32_t cycles) {
  s_hook_calls.push_back({pc24, mx, emulation, cycles});
}

// A gated hook hears every instruction while its gate holds non-zero and
// none while it holds 0; without a gate it hears them all.
TEST_F(Sa1Chip, InstructionHookHearsWhatItsGateLetsThrough) {
  start(0x8000);
  int gate = 0;
  s_hook_calls.clear();
  sa1_set_instruction_hook(record_hook, &gate);
  steps(3);
  EXPECT_TRUE(s_hook_calls.empty());
  gate = 1;
  const uint32_t pc = (uint32_t)s_->core->PB << 16 | s_->core->PC;
  steps(2);
  ASSERT_EQ(s_hook_calls.size(), 2u);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(s_hook_calls[i].pc24, pc + (uint32_t)i);
    EXPECT_EQ(s_hook_calls[i].mx, 3) << "emulation mode: 8-bit A and index registers";
    EXPECT_EQ(s_hook_calls[i].emulation, 1);
    EXPECT_EQ(s_hook_calls[i].cycles, 2u) << "NOP";
  }
  gate = 0;
  sa1_set_instruction_hook(record_hook);
  steps(1);
  EXPECT_EQ(s_hook_calls.size(), 3u);
  sa1_set_instruction_hook(nullptr);
  steps(1);
  EXPECT_EQ(s_hook_calls.size(), 3u);
}

// ---- Timer ----

TEST_F(Sa1Chip, HTimerIrqAtFourTimesTheCompare) {
  w(0x2210, 0x01);
  w(0x2212, 100);
  w(0x2213, 0);
  sa1_sync(s_, 398);
  EXPECT_EQ(s_->reg[kSa1RegTimerIrqPending], 0);
  sa1_sync(s_, 400);
  EXPECT_EQ(s_->reg[kSa1RegTimerIrqPending], 1);
  EXPECT_EQ(r(0x2301) & 0x40, 0x40);
  w(0x220B, 0x40);
  EXPECT_EQ(s_->reg[kSa1RegTimerIrqPending], 0);
}

TEST_F(Sa1Chip, VCounterWrapsByMode) {
  struct Mode {
    uint8_t control;
    uint32_t line;
    uint16_t last;
  };
  for (const Mode &m : {Mode{0x80, 2048, 511}, Mode{0x00, 1364, 261}}) {
    make(0x10000, 0x2000);
    w(0x2210, m.control);
    sa1_sync(s_, (uint64_t)m.line * m.last);
    r(0x2302);
    EXPECT_EQ(r(0x2304) | r(0x2305) << 8, m.last);
    sa1_sync(s_, (uint64_t)m.line * (m.last + 1));
    EXPECT_EQ(r(0x2302), 0);
    EXPECT_EQ(r(0x2304) | r(0x2305) << 8, 0) << "wrapped";
  }
}

// A per-clock model of the H/V counters and the timer IRQ, the oracle for
// the chip's runs of clocks.
struct TimerModel {
  uint32_t h;
  uint16_t v;
  bool pending;
  void tick(const uint8_t *reg, uint64_t clocks) {
    const uint32_t line = reg[kSa1RegTimerLinear] ? 2048 : 1364;
    const uint32_t h_at = 4u * (reg[kSa1RegHCompare] | reg[kSa1RegHCompare + 1] << 8);
    const uint16_t v_at = (uint16_t)(reg[kSa1RegVCompare] | reg[kSa1RegVCompare + 1] << 8);
    const bool h_en = reg[kSa1RegHTimerEnable], v_en = reg[kSa1RegVTimerEnable];
    for (uint64_t i = 0; i < clocks; i++) {
      if (++h >= line) {
        h = 0;
        v = reg[kSa1RegTimerLinear] ? (uint16_t)((v + 1) & 511) : (uint16_t)(v + 1 >= 262 ? 0 : v + 1);
      }
      if (h_en && v_en ? h == h_at && v == v_at : h_en ? h == h_at : v_en && h == 0 && v == v_at)
        pending = true;
    }
  }
};

// Timer control ($2210), H compare, V compare; the program's steps take 4 to
// 16 clocks, so runs end on either side of every compare and line end.
struct TimerCase {
  uint8_t control;
  uint16_t h_compare;
  uint16_t v_compare;
};

class Sa1Timer : public Sa1Chip, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(Sa1Timer, RunsOfClocksMatchTheClockByClockCounters) {
  const TimerCase &t = GetParam();
  Asm816 a(0x008000);
  a.label("loop").nop().lda_long(0x400010).sta_long(0x400011).inx().bra("loop");
  program(a);
  w(0x2210, t.control);
  w(0x2212, (uint8_t)t.h_compare);
  w(0x2213, (uint8_t)(t.h_compare >> 8));
  w(0x2214, (uint8_t)t.v_compare);
  w(0x2215, (uint8_t)(t.v_compare >> 8));
  start(0x8000);
  TimerModel m{s_->hCounter, s_->vCounter, false};
  int raised = 0;
  // Past the compare line, and past a whole frame of either mode.
  while (s_->clock < 2048ull * 600) {
    const uint64_t before = s_->clock;
    s_->reg[kSa1RegTimerIrqPending] = 0;
    s_->reg[kSa1RegTimerIrqEnable] = 0;  // no interrupt entry: the counters alone
    m.pending = false;
    sa1_sync(s_, before + 1);
    m.tick(s_->reg, s_->clock - before);
    ASSERT_EQ(s_->hCounter, m.h) << "at clock " << s_->clock;
    ASSERT_EQ(s_->vCounter, m.v) << "at clock " << s_->clock;
    ASSERT_EQ(s_->reg[kSa1RegTimerIrqPending] != 0, m.pending) << "at clock " << s_->clock;
    raised += m.pending;
  }
  EXPECT_GT(raised, 0) << "the compare was reached";
}

INSTANTIATE_TEST_SUITE_P(Modes, Sa1Timer,
                         ::testing::Values(TimerCase{0x01, 100, 0}, TimerCase{0x01, 0, 0},
                                           TimerCase{0x01, 340, 0}, TimerCase{0x02, 0, 3},
                                           TimerCase{0x03, 150, 2}, TimerCase{0x03, 0, 261},
                                           TimerCase{0x81, 511, 0}, TimerCase{0x83, 7, 300},
                                           TimerCase{0x82, 0, 511}));

// ---- Page views ----

// The core reads plain ROM and BW-RAM through page views; a chip whose core
// has none reads everything through the callbacks. Both run the same
// program over the same memories and must agree after every step: clock
// (with the stalls), open bus, registers and BW-RAM.
struct ViewCase {
  const char *name;
  uint32_t main_bus;  // where the main CPU's bus stands (ROM stalls the SA-1 there)
  bool remap;         // the main CPU moves the $C0 megabyte part way
};

class Sa1Views : public ::testing::TestWithParam<ViewCase> {};

TEST_P(Sa1Views, ReadsThroughViewsMatchTheCallbacks) {
  const ViewCase &vc = GetParam();
  std::vector<uint8_t> rom(0x200000), bw[2];
  for (size_t i = 0; i < rom.size(); i++) rom[i] = (uint8_t)(i * 7 + (i >> 12));
  // From $00:8FF0, so that instructions cross into the next page: ROM and
  // BW-RAM loads and stores, then the same from code in BW-RAM.
  Asm816 a(0x008FF0);
  a.label("loop").native16().lda_long(0xC00010).sta_long(0x400020).lda_long(0x400020);
  a.lda_abs(0x8005).op16(0xBD, 0x9FF8).inx().op24(0x5C, 0x400100);  // LDA abs,X; JML $40:0100
  const std::vector<uint8_t> &code = a.finish();
  memcpy(&rom[0x0FF0], code.data(), code.size());
  Asm816 b(0x400100);
  b.lda_long(0x400020).inc_a().sta_long(0x400021).lda_long(0x401FFF).op24(0x5C, 0x008FF0);
  const std::vector<uint8_t> &bw_code = b.finish();
  Sa1 *chip[2];
  for (int k = 0; k < 2; k++) {
    bw[k].assign(0x2000, 0x5A);
    memcpy(&bw[k][0x100], bw_code.data(), bw_code.size());
    chip[k] = sa1_create(rom.data(), (uint32_t)rom.size(), bw[k].data(), (uint32_t)bw[k].size());
    ASSERT_NE(chip[k], nullptr);
  }
  chip[1]->core->view_page = nullptr;
  for (Sa1 *c : chip) {
    sa1_cpu_write(c, 0, 0x2203, 0xF0);
    sa1_cpu_write(c, 0, 0x2204, 0x8F);
    sa1_cpu_write(c, 0, 0x2200, 0x00);
    sa1_bus_write(c, 0x2227, 0x80);  // SA-1 BW-RAM writes on
    sa1_set_cpu_bus_address(c, vc.main_bus);
  }
  for (int n = 0; n < 400; n++) {
    if (vc.remap && n == 150)
      for (Sa1 *c : chip) sa1_cpu_write(c, 0, 0x2222, 0x03);  // $E0-$EF
    if (vc.remap && n == 200)
      for (Sa1 *c : chip) sa1_cpu_write(c, 0, 0x2220, 0x01);  // $C0-$CF: megabyte 1
    for (Sa1 *c : chip) sa1_sync(c, c->clock + 1);
    const Interp816 &x = *chip[0]->core, &y = *chip[1]->core;
    ASSERT_EQ(chip[0]->clock, chip[1]->clock) << "step " << n;
    ASSERT_EQ(chip[0]->openBus, chip[1]->openBus) << "step " << n;
    ASSERT_EQ(chip[0]->stallCount, chip[1]->stallCount) << "step " << n;
    ASSERT_EQ(x.A, y.A) << "step " << n;
    ASSERT_EQ(x.X, y.X) << "step " << n;
    ASSERT_EQ((uint32_t)x.PB << 16 | x.PC, (uint32_t)y.PB << 16 | y.PC) << "step " << n;
    ASSERT_EQ(interp816_getFlags(&x), interp816_getFlags(&y)) << "step " << n;
  }
  EXPECT_EQ(bw[0], bw[1]);
  EXPECT_NE(chip[0]->core->code_view_end, 0u) << "the chip with views used them";
  EXPECT_EQ(chip[1]->core->code_view_end, 0u);
  for (Sa1 *c : chip) sa1_destroy(c);
}

INSTANTIATE_TEST_SUITE_P(Buses, Sa1Views,
                         ::testing::Values(ViewCase{"MainOnRom", 0x008000, false},
                                           ViewCase{"MainInWorkRam", 0x7E0000, false},
                                           ViewCase{"MainOnHighRom", 0xC01234, true},
                                           ViewCase{"RemapMainInWorkRam", 0x7E0000, true}),
                         [](const ::testing::TestParamInfo<ViewCase> &i) { return std::string(i.param.name); });

// ---- The idle loop ----

// A chip that idles in a branch to itself catches up a long stretch at once
// exactly as it would one instruction at a time (a chip with an observer,
// which sees every instruction, takes them so): clock (with the stalls
// while the main CPU is on ROM), instruction count, the timer's counters
// and pending bit, open bus and the core's state. The branch sits at $80FE,
// so each pass in emulation mode crosses into the next page (one cycle
// more); a timer whose interrupt is enabled must be stepped through.
struct IdleCase {
  const char *name;
  uint32_t main_bus;
  uint8_t timer_control;  // $2210
  uint8_t irq_enables;    // $220A
};

class Sa1IdleLoop : public ::testing::TestWithParam<IdleCase> {};

TEST_P(Sa1IdleLoop, LongCatchUpMatchesSingleSteps) {
  const IdleCase &ic = GetParam();
  std::vector<uint8_t> rom(0x10000, 0xEA);
  rom[0x00FE] = 0x80;  // $00:80FE BRA $80FE
  rom[0x00FF] = 0xFE;
  Sa1 *chip[2];
  for (int k = 0; k < 2; k++) {
    chip[k] = sa1_create(rom.data(), (uint32_t)rom.size(), nullptr, 0);
    ASSERT_NE(chip[k], nullptr);
    Sa1 *c = chip[k];
    sa1_cpu_write(c, 0, 0x2203, 0xF9);  // start at $80F9: five NOPs, then the loop
    sa1_cpu_write(c, 0, 0x2204, 0x80);
    sa1_cpu_write(c, 0, 0x2200, 0x00);
    sa1_bus_write(c, 0x2212, 100);  // H compare (x 4 master clocks)
    sa1_bus_write(c, 0x2214, 3);    // V compare
    sa1_bus_write(c, 0x2210, ic.timer_control);
    sa1_bus_write(c, 0x220A, ic.irq_enables);
    sa1_set_cpu_bus_address(c, ic.main_bus);
  }
  // An address the program never reaches: the observer is never called.
  const uint32_t unreached = 0x00FFF0;
  ASSERT_EQ(sa1_set_observer(chip[1], &unreached, 1, [](void *, const Sa1ObserverRecord *) { FAIL(); }, nullptr), 1);
  for (uint64_t target = 5000; target <= 400000; target += 39999) {
    for (Sa1 *c : chip) sa1_sync(c, target);
    const Sa1 &x = *chip[0], &y = *chip[1];
    ASSERT_EQ(x.clock, y.clock) << "target " << target;
    ASSERT_EQ(x.instructions, y.instructions) << "target " << target;
    ASSERT_EQ(x.hCounter, y.hCounter) << "target " << target;
    ASSERT_EQ(x.vCounter, y.vCounter) << "target " << target;
    ASSERT_EQ(x.reg[kSa1RegTimerIrqPending], y.reg[kSa1RegTimerIrqPending]) << "target " << target;
    ASSERT_EQ(x.openBus, y.openBus) << "target " << target;
    ASSERT_EQ(x.stallCount, y.stallCount) << "target " << target;
    ASSERT_EQ(x.core->PC, y.core->PC) << "target " << target;
    ASSERT_EQ(x.core->irq_line, y.core->irq_line) << "target " << target;
  }
  EXPECT_EQ(chip[0]->core->PC, 0x80FE) << "the chip ended in its idle loop";
  for (Sa1 *c : chip) sa1_destroy(c);
}

INSTANTIATE_TEST_SUITE_P(Timers, Sa1IdleLoop,
                         ::testing::Values(IdleCase{"MainOnRom", 0x008000, 0x00, 0x00},
                                           IdleCase{"MainInWorkRam", 0x7E0000, 0x00, 0x00},
                                           IdleCase{"HTimerWithoutIrq", 0x008000, 0x01, 0x00},
                                           IdleCase{"HVTimerWithIrq", 0x008000, 0x03, 0x40},
                                           IdleCase{"LinearVTimerWithIrq", 0x7E0000, 0x82, 0x40}),
                         [](const ::testing::TestParamInfo<IdleCase> &i) { return std::string(i.param.name); });

// ---- Snapshot ----

class Sa1Running : public Sa1Chip {
 protected:
  void SetUp() override {
    Sa1Chip::SetUp();
    // A loop that keeps the arithmetic unit, I-RAM and BW-RAM busy.
    Asm816 a(0x008000);
    a.lda8(0xFF).sta_abs(0x222A).lda8(0x80).sta_abs(0x2227);
    a.label("loop").inx().txa().sta_abs(0x2251).sta_abs(0x2253).stz_abs(0x2254);
    a.lda_abs(0x2306).sta_abs(0x0300).sta_abs(0x6004).op16(0xEE, 0x0301);
    a.bra("loop");
    program(a);
    start(0x8000);
    steps(37);
  }
};

TEST_F(Sa1Running, SaveLoadSaveIsIdenticalAndContinuesIdentically) {
  const std::vector<uint8_t> first = snapshot();
  ASSERT_EQ(first.size(), kSa1StateSize);
  const std::vector<uint8_t> bw_at_save = bw_;
  steps(100);
  const std::vector<uint8_t> later = snapshot();
  const std::vector<uint8_t> bw_later = bw_;
  ASSERT_TRUE(restore(first));
  bw_ = bw_at_save;  // BW-RAM travels with the cartridge's save RAM
  EXPECT_EQ(snapshot(), first);
  steps(100);
  EXPECT_EQ(snapshot(), later);
  EXPECT_EQ(bw_, bw_later);
}

TEST_F(Sa1Running, LoadFarFromTheMachineClockResumesThere) {
  const std::vector<uint8_t> saved = snapshot();
  const uint64_t at_save = s_->clock;
  struct Case {
    uint64_t now;
    uint64_t want;
  };
  const uint64_t frame = 1364ull * 262;
  for (const Case &c : {Case{at_save + 10 * frame, at_save + 10 * frame}, Case{at_save + 1000, at_save},
                        Case{at_save + 2 * (255 + 2 * 65536ull), at_save}}) {
    ASSERT_TRUE(restore(saved));
    sa1_resume_at(s_, c.now);
    EXPECT_EQ(s_->clock, c.want);
  }
  // A chip far ahead of the machine comes back to it too.
  s_->clock = at_save + 3 * frame;
  sa1_resume_at(s_, at_save);
  EXPECT_EQ(s_->clock, at_save);
  // Resumed ten frames later, the next sync runs only the time asked for.
  ASSERT_TRUE(restore(saved));
  sa1_resume_at(s_, at_save + 10 * frame);
  const uint64_t before = s_->instructions;
  sa1_sync(s_, at_save + 10 * frame + 200);
  EXPECT_LE(s_->instructions - before, 100u);
}

struct Damage {
  const char *name;
  size_t at;
  uint8_t value;
};

class Sa1Damaged : public Sa1Running, public ::testing::WithParamInterface<Damage> {};

TEST_P(Sa1Damaged, LoadFailsAndKeepsTheChip) {
  const Damage &d = GetParam();
  const std::vector<uint8_t> live = snapshot();
  std::vector<uint8_t> bad = live;
  bad[d.at] = d.value;
  RtlStateStream rs = rtl_stream_memory_reader(bad.data(), bad.size());
  sa1_saveload(s_, &rs);
  EXPECT_TRUE(rs.failed);
  EXPECT_EQ(snapshot(), live);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Sa1Damaged,
    ::testing::Values(Damage{"core_flag", 14, 2}, Damage{"depth_code", 28 + kSa1RegConvDepth, 3},
                      Damage{"width_code", 28 + kSa1RegConvWidth, 6},
                      Damage{"bit_offset", 28 + kSa1RegVbrOffset, 8},
                      Damage{"bit_length", 28 + kSa1RegVbrLength, 0},
                      Damage{"bank_number", 28 + kSa1RegBankNumber + 2, 8},
                      Damage{"protect_code", 28 + kSa1RegBwProtect, 16},
                      Damage{"dma_source", 28 + kSa1RegDmaSource, 4},
                      Damage{"unused_byte", 28 + 127, 1}, Damage{"h_counter", 2221, 0x08},
                      Damage{"v_counter", 2225, 0x02}, Damage{"row_counter", 2226, 16},
                      Damage{"conv1_active", 2227, 2}, Damage{"vector_override", 2229, 3},
                      Damage{"bus_address", 2237, 1}),
    [](const ::testing::TestParamInfo<Damage> &i) { return std::string(i.param.name); });

TEST_F(Sa1Running, ShortBlockFailsAndKeepsTheChip) {
  const std::vector<uint8_t> live = snapshot();
  std::vector<uint8_t> cut(live.begin(), live.begin() + 2000);
  RtlStateStream rs = rtl_stream_memory_reader(cut.data(), cut.size());
  sa1_saveload(s_, &rs);
  EXPECT_TRUE(rs.failed);
  EXPECT_EQ(snapshot(), live);
}

// ---- Observer ----

struct ObserverLog {
  std::vector<uint32_t> pcs;
  std::vector<uint16_t> xs;
};

void note_step(void *user, const Sa1ObserverRecord *rec) {
  auto *log = static_cast<ObserverLog *>(user);
  log->pcs.push_back(rec->pc24);
  log->xs.push_back(rec->x);
  EXPECT_EQ(rec->iramSize, kSa1IramSize);
}

TEST_F(Sa1Chip, ObserverArgumentsAndCalls) {
  const uint32_t addrs[5] = {0x8001, 0x8003, 0x1000000, 0, 0};
  ObserverLog log;
  EXPECT_EQ(sa1_set_observer(nullptr, addrs, 1, note_step, &log), 0);
  EXPECT_EQ(sa1_set_observer(s_, addrs, 5, note_step, &log), 0) << "more than four";
  EXPECT_EQ(sa1_set_observer(s_, nullptr, 1, note_step, &log), 0);
  EXPECT_EQ(sa1_set_observer(s_, addrs, 0, note_step, &log), 0);
  EXPECT_EQ(sa1_set_observer(s_, addrs, 3, note_step, &log), 0) << "an address past 24 bits";
  ASSERT_EQ(sa1_set_observer(s_, addrs, 2, note_step, &log), 1);
  Asm816 a(0x008000);
  a.inx().inx().inx().label("idle").bra("idle");  // INX at $8000, $8001, $8002
  program(a);
  start(0x8000);
  steps(6);
  // $8001 once, then the idle loop at $8003 on each of its three passes.
  ASSERT_EQ(log.pcs.size(), 4u);
  EXPECT_EQ(log.pcs[0], 0x8001u);
  EXPECT_EQ(log.xs[0], 1) << "X before the observed instruction";
  EXPECT_EQ(log.pcs[3], 0x8003u);
  EXPECT_EQ(log.xs[3], 3);
  EXPECT_EQ(sa1_set_observer(s_, nullptr, 0, nullptr, nullptr), 1);
  EXPECT_EQ(s_->observerCount, 0u);
}

// ---- Sizes and null records ----

TEST_F(Sa1Chip, OddRomSizeAndMissingMemoryStayInBounds) {
  make(0x8001, 0);  // not a power of two, no BW-RAM
  for (uint32_t bank = 0; bank < 256; bank++)
    for (uint32_t a : {0x0000u, 0x6000u, 0x7FFFu, 0x8000u, 0xFFFFu}) {
      sa1_cpu_read(s_, (uint8_t)bank, (uint16_t)a, 0);
      sa1_bus_read(s_, bank << 16 | a);
      uint8_t *p = sa1_cpu_memory_ptr(s_, (uint8_t)bank, (uint16_t)a);
      if (!p) continue;
      const bool in_iram = p >= s_->iram && p < s_->iram + kSa1IramSize;
      const bool in_rom = p >= rom_.data() && p < rom_.data() + rom_.size();
      EXPECT_TRUE(in_iram || in_rom) << std::hex << bank << ":" << a;
    }
  EXPECT_EQ(sa1_cpu_read(s_, 0x00, 0x6000, 0x3D), 0x3D) << "no BW-RAM: open bus";
  EXPECT_EQ(sa1_cpu_read(s_, 0xC0, 0x8000, 0), rom_[0x8000 % 0x8001]);
  EXPECT_EQ(sa1_cpu_memory_ptr(s_, 0x40, 0x0000), nullptr);

  sa1_destroy(nullptr);
  sa1_reset(nullptr);
  sa1_sync(nullptr, 100);
  EXPECT_EQ(sa1_cpu_read(nullptr, 0, 0x2300, 0x42), 0x42);
  EXPECT_EQ(sa1_cpu_irq_pending(nullptr), 0);
  EXPECT_EQ(sa1_cpu_memory_ptr(nullptr, 0, 0x8000), nullptr);
  EXPECT_EQ(sa1_instructions_executed(nullptr), 0u);
}

TEST_F(Sa1Chip, RomBankRegistersMapMegabytes) {
  make(0x400000, 0x2000);
  rom_[0x100000] = 0x11;
  rom_[0x300000] = 0x33;
  EXPECT_EQ(main_r(0x0000, 0xC0), rom_[0]);
  main_w(0x2220, 0x03);  // block 0 of $C0-$FF: megabyte 3
  EXPECT_EQ(main_r(0x0000, 0xC0), 0x33);
  EXPECT_EQ(main_r(0x8000, 0x00), rom_[0]) << "LoROM banks follow only with the mapping bit";
  main_w(0x2220, 0x81);
  EXPECT_EQ(main_r(0x8000, 0x00), 0x11);
  EXPECT_EQ(sa1_cpu_memory_ptr(s_, 0x00, 0x8000), &rom_[0x100000]);
}

// ---- The test cartridge on the machine ----

class Sa1Cart : public MachineTest {
 protected:
  static uint8_t rd(void *u, uint32_t a) { return snes_read(static_cast<Snes *>(u), a); }
  static void wr(void *u, uint32_t a, uint8_t v) { snes_write(static_cast<Snes *>(u), a, v); }
  void SetUp() override {
    MachineTest::SetUp();
    std::vector<uint8_t> rom;
    ASSERT_TRUE(platform_read_file(test_rom_path("sa1_cart"), &rom, 1 << 20));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(snes_loadRom(snes_, rom.data(), rom.size()));
    testing::internal::GetCapturedStdout();
    snes_reset(snes_, true);
    ASSERT_EQ(snes_->cart->type, kCartSa1);
    ASSERT_NE(snes_->cart->sa1, nullptr);
    core_ = interp816_init(snes_, rd, wr);
    ASSERT_NE(core_, nullptr);
    interp816_reset(core_);
  }
  void TearDown() override {
    interp816_free(core_);
    MachineTest::TearDown();
  }
  // The main CPU at 8 master clocks per cycle; the SA-1 catches up on every
  // cartridge access.
  void run_main(int n) {
    for (int i = 0; i < n; i++) snes_->masterClock += 8 * (uint64_t)interp816_runOpcode(core_);
  }
  bool run_until_done(int limit) {
    for (int i = 0; i < limit && wram_[0x80] != 0x5A; i++) run_main(1);
    return wram_[0x80] == 0x5A;
  }
  std::vector<uint8_t> machine_state() {
    RtlStateStream c = rtl_stream_counter();
    snes_saveload(snes_, &c);
    interp816_saveload(core_, &c);
    std::vector<uint8_t> buf(c.position + 8);
    RtlStateStream ws = rtl_stream_memory_writer(buf.data(), buf.size());
    rtl_sl(&ws, snes_->masterClock);
    snes_saveload(snes_, &ws);
    interp816_saveload(core_, &ws);
    EXPECT_FALSE(ws.failed);
    return buf;
  }
  bool load_machine(const std::vector<uint8_t> &buf) {
    // The machine clock first, as the runtime has it back before the chips.
    RtlStateStream rs = rtl_stream_memory_reader(buf.data(), buf.size());
    rtl_sl(&rs, snes_->masterClock);
    snes_saveload(snes_, &rs);
    interp816_saveload(core_, &rs);
    return !rs.failed && rs.position == buf.size();
  }
  Interp816 *core_ = nullptr;
};

// Headers that select the SA-1 with an odd image length or a BW-RAM size
// past the cap: the board loads padded and capped, and every access of
// either CPU stays inside the buffers (ASan watches).
struct Sa1HeaderCase {
  const char *name;
  uint32_t length;
  uint8_t ram_byte;
  uint32_t rom_size, bw_size;
};

class Sa1Header : public MachineTest, public ::testing::WithParamInterface<Sa1HeaderCase> {};

TEST_P(Sa1Header, LoadsPaddedAndCapped) {
  const Sa1HeaderCase &c = GetParam();
  RomSpec spec;
  spec.size = 0x10000;
  spec.cart_type = 0x35;
  spec.sram_size_byte = c.ram_byte;
  std::vector<uint8_t> img = build_rom(spec).bytes;
  img.resize(c.length, 0x5A);
  testing::internal::CaptureStdout();
  const bool ok = snes_loadRom(snes_, img.data(), img.size());
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok);
  Cart *cart = snes_->cart;
  ASSERT_EQ(cart->type, kCartSa1);
  ASSERT_NE(cart->sa1, nullptr);
  EXPECT_EQ(cart->romSize, c.rom_size);
  EXPECT_EQ(cart->sa1->romSize, c.rom_size);
  EXPECT_EQ(cart->sramSize, c.bw_size);
  EXPECT_EQ(cart->sa1->bwramSize, c.bw_size);
  sa1_cpu_write(cart->sa1, 0, 0x2226, 0x80);
  sa1_cpu_write(cart->sa1, 0x4F, 0xFFFF, 0x77);  // 1 MiB - 1, reduced by the size
  if (c.bw_size) {
    EXPECT_EQ(cart->sram[0xFFFFFu % c.bw_size], 0x77);
  }
  for (uint32_t bank = 0; bank < 256; bank += 3)
    for (uint32_t a : {0x6000u, 0x7FFFu, 0x8000u, 0xFFFFu}) {
      cart_read(cart, (uint8_t)bank, (uint16_t)a);
      sa1_bus_read(cart->sa1, bank << 16 | a);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Sa1Header,
    ::testing::Values(Sa1HeaderCase{"odd_length", 0x10001, 3, 0x20000, 8192},
                      Sa1HeaderCase{"bwram_byte_past_cap", 0x10000, 0x0C, 0x10000, kCartSa1BwramMax},
                      Sa1HeaderCase{"bwram_byte_wraps_shift", 0x18003, 0x21, 0x20000, 2048}),
    [](const ::testing::TestParamInfo<Sa1HeaderCase> &i) { return std::string(i.param.name); });

TEST_F(Sa1Cart, BothCpusComputeAndTheMainCpuReadsTheResults) {
  ASSERT_TRUE(run_until_done(200000)) << "the cartridge never finished";
  const uint8_t *got = &wram_[0x100];
  const uint8_t mul[] = {0xEB, 0xFF, 0xFF, 0xFF};
  const uint8_t div[] = {0xFC, 0xFF, 0x01, 0x00};
  const uint8_t sum[] = {0xE0, 0x22, 0x02, 0x00, 0x00};  // 140000
  EXPECT_EQ(memcmp(got, mul, 4), 0);
  EXPECT_EQ(memcmp(got + 4, div, 4), 0);
  EXPECT_EQ(memcmp(got + 8, sum, 5), 0);
  // vbr_data A5 3C F0 0F: window at offset 0, 4, 8 (next byte), then 8 more.
  const uint8_t bits[] = {0xA5, 0x3C, 0xCA, 0x03, 0x3C, 0xF0};
  EXPECT_EQ(memcmp(got + 13, bits, 6), 0);
  EXPECT_EQ(got[0x13], 0x42) << "the main CPU's BW-RAM byte read by the SA-1 through bank $40";
  EXPECT_EQ(got[0x14], 0xC3);
  EXPECT_EQ(got[0x15], 0x3C);
  EXPECT_EQ(got[0x16], 0x05) << "message from the SA-1";
  EXPECT_GT(sa1_instructions_executed(snes_->cart->sa1), 60u);
}

TEST_F(Sa1Cart, SnapshotOfTheRunningMachineReloadsAndContinues) {
  // Mid-run: the SA-1 has started but not finished.
  for (int i = 0; i < 200000 && sa1_instructions_executed(snes_->cart->sa1) < 30; i++) run_main(1);
  ASSERT_GE(sa1_instructions_executed(snes_->cart->sa1), 30u);
  ASSERT_NE(wram_[0x80], 0x5A);
  const std::vector<uint8_t> first = machine_state();
  ASSERT_TRUE(run_until_done(200000));
  run_main(50);
  const std::vector<uint8_t> later = machine_state();
  ASSERT_TRUE(load_machine(first));
  EXPECT_EQ(machine_state(), first);
  ASSERT_TRUE(run_until_done(200000));
  run_main(50);
  EXPECT_EQ(machine_state(), later);
}

TEST_F(Sa1Cart, LoadWithTheMachineClockFarAheadDoesNotReplayTheGap) {
  for (int i = 0; i < 200000 && sa1_instructions_executed(snes_->cart->sa1) < 30; i++) run_main(1);
  const std::vector<uint8_t> first = machine_state();
  const uint64_t sa1_insns = sa1_instructions_executed(snes_->cart->sa1);
  // A later session: the machine clock has run on by minutes.
  RtlStateStream rs = rtl_stream_memory_reader(first.data() + 8, first.size() - 8);
  snes_->masterClock += 1000ull * 1364 * 262;
  snes_saveload(snes_, &rs);
  ASSERT_FALSE(rs.failed);
  EXPECT_EQ(sa1_master_clock(snes_->cart->sa1), snes_->masterClock);
  cart_read(snes_->cart, 0x00, 0x3100);  // a sync at the current time
  EXPECT_LT(sa1_instructions_executed(snes_->cart->sa1) - sa1_insns, 10u);
}

}  // namespace
