// The Super FX on its own: hand-encoded GSU programs in a ROM the test owns,
// run through the CPU register window and the clock; ALU results and flags,
// memory instructions, the pipeline, the plot unit, the sync rules, the IRQ
// bit, the bus-ownership vectors, the cache, the job log and the snapshot
// block with its range checks.
//
// Sections, in file order: Plot unit; Sync, STOP, CPU window; Snapshot block;
// Binding interface; Replays.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/state_stream.h"
#include "snes/superfx.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A tiny GSU assembler.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes iwt(int r, uint16_t v) { return {(uint8_t)(0xF0 | r), (uint8_t)v, (uint8_t)(v >> 8)}; }
Bytes ibt(int r, uint8_t v) { return {(uint8_t)(0xA0 | r), v}; }
Bytes with(int r) { return {(uint8_t)(0x20 | r)}; }
Bytes to(int r) { return {(uint8_t)(0x10 | r)}; }
Bytes from(int r) { return {(uint8_t)(0xB0 | r)}; }
const Bytes kAlt1 = {0x3D}, kAlt2 = {0x3E}, kAlt3 = {0x3F}, kStop = {0x00}, kNop = {0x01};
Bytes op(uint8_t o) { return {o}; }

constexpr uint32_t kRomSize = 0x10000;
constexpr uint32_t kRamSize = 0x10000;
constexpr uint16_t kOrigin = 0x8000;  // bank 0, ROM offset 0
constexpr uint32_t kGuard = 256;

class SuperFxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    superfx_job_log_clear();
    rom_.assign(kRomSize, 0x01);
    ram_.assign(kRamSize + kGuard, 0xA5);
    std::fill(ram_.begin(), ram_.begin() + kRamSize, 0);
    fx_ = superfx_create(rom_.data(), kRomSize, ram_.data(), kRamSize);
    ASSERT_NE(fx_, nullptr);
  }
  void TearDown() override {
    superfx_destroy(fx_);
    superfx_job_log_clear();
  }
  void load(const Bytes &program, uint32_t at = 0) { std::copy(program.begin(), program.end(), rom_.begin() + at); }
  void start(uint16_t pc = kOrigin) {
    superfx_cpu_write_io(fx_, 0x301E, (uint8_t)pc);
    superfx_cpu_write_io(fx_, 0x301F, (uint8_t)(pc >> 8));
  }
  // Runs until STOP; false when the chip is still running after many syncs.
  bool run(int syncs = 200) {
    for (int i = 0; i < syncs && (fx_->sfr & kSfrG); i++) {
      now_ += 10000;
      superfx_sync(fx_, now_);
    }
    return !(fx_->sfr & kSfrG);
  }
  bool run_program(const Bytes &program) {
    load(cat({program, kStop, kNop}));
    start();
    return run();
  }
  uint16_t reg(int n) const { return fx_->r[n].value; }
  bool guard_intact() const {
    for (uint32_t i = 0; i < kGuard; i++)
      if (ram_[kRamSize + i] != 0xA5) return false;
    return true;
  }

  Bytes rom_, ram_;
  SuperFx *fx_ = nullptr;
  uint64_t now_ = 0;
};

constexpr uint16_t Z = kSfrZ, C = kSfrCy, S = kSfrS, V = kSfrOv;

struct AluCase {
  const char *name;
  Bytes program;
  int reg;
  uint16_t value;
  uint16_t flags;  // expected Z, CY, S, OV
};

// Sets CY: $FFFF + 1 into R0.
Bytes set_carry() { return cat({iwt(9, 0xFFFF), iwt(10, 1), from(9), op(0x5A)}); }
// Clears CY: 0 - 1 into R0.
Bytes clear_carry() { return cat({iwt(9, 0), iwt(10, 1), from(9), op(0x6A)}); }

class SuperFxAlu : public SuperFxTest, public ::testing::WithParamInterface<AluCase> {};

TEST_P(SuperFxAlu, ResultAndFlags) {
  const AluCase &c = GetParam();
  ASSERT_TRUE(run_program(c.program));
  EXPECT_EQ(reg(c.reg), c.value);
  EXPECT_EQ(fx_->sfr & (Z | C | S | V), c.flags);
  EXPECT_EQ(fx_->sfr & (kSfrAlt1 | kSfrAlt2 | kSfrB), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SuperFxAlu,
    ::testing::Values(
        AluCase{"add_overflow", cat({iwt(1, 0x7FFF), iwt(2, 1), from(1), to(3), op(0x52)}), 3, 0x8000, S | V},
        AluCase{"add_carry_zero", cat({iwt(1, 0xFFFF), iwt(2, 1), from(1), to(3), op(0x52)}), 3, 0, Z | C},
        AluCase{"add_immediate", cat({iwt(1, 10), from(1), to(3), kAlt2, op(0x57)}), 3, 17, 0},
        AluCase{"adc_with_carry", cat({set_carry(), iwt(1, 1), iwt(2, 1), from(1), to(3), kAlt1, op(0x52)}), 3, 3,
                0},
        AluCase{"adc_immediate", cat({set_carry(), iwt(1, 1), from(1), to(3), kAlt3, op(0x52)}), 3, 4, 0},
        AluCase{"sub_borrow", cat({iwt(1, 5), iwt(2, 7), from(1), to(3), op(0x62)}), 3, 0xFFFE, S},
        AluCase{"sub_overflow", cat({iwt(1, 0x8000), iwt(2, 1), from(1), to(3), op(0x62)}), 3, 0x7FFF, C | V},
        AluCase{"sub_immediate", cat({iwt(1, 9), from(1), to(3), kAlt2, op(0x69)}), 3, 0, Z | C},
        AluCase{"sbc_without_carry", cat({clear_carry(), iwt(1, 5), iwt(2, 3), from(1), to(3), kAlt1, op(0x62)}), 3,
                1, C},
        AluCase{"sbc_with_carry", cat({set_carry(), iwt(1, 5), iwt(2, 3), from(1), to(3), kAlt1, op(0x62)}), 3, 2,
                C},
        AluCase{"cmp_does_not_store", cat({iwt(3, 0x1234), iwt(1, 3), iwt(2, 3), from(1), to(3), kAlt3, op(0x62)}),
                3, 0x1234, Z | C},
        AluCase{"merge_high_nibbles", cat({iwt(7, 0x0000), iwt(8, 0x1000), to(3), op(0x70)}), 3, 0x0010, Z},
        AluCase{"merge_zero", cat({iwt(7, 0), iwt(8, 0), to(3), op(0x70)}), 3, 0, 0},
        AluCase{"merge_all_flags", cat({iwt(7, 0x8000), iwt(8, 0x0000), to(3), op(0x70)}), 3, 0x8000, Z | C | S | V},
        AluCase{"and", cat({iwt(1, 0xF0F0), iwt(2, 0x3C3C), from(1), to(3), op(0x72)}), 3, 0x3030, 0},
        AluCase{"bic", cat({iwt(1, 0xF0F0), iwt(2, 0x3C3C), from(1), to(3), kAlt1, op(0x72)}), 3, 0xC0C0, S},
        AluCase{"and_immediate", cat({iwt(1, 0x00F5), from(1), to(3), kAlt2, op(0x7A)}), 3, 0x0000, Z},
        AluCase{"bic_immediate", cat({iwt(1, 0x000F), from(1), to(3), kAlt3, op(0x73)}), 3, 0x000C, 0},
        AluCase{"or", cat({iwt(1, 0x0F00), iwt(2, 0x00F0), from(1), to(3), op(0xC2)}), 3, 0x0FF0, 0},
        AluCase{"xor", cat({iwt(1, 0xFF00), iwt(2, 0x0FF0), from(1), to(3), kAlt1, op(0xC2)}), 3, 0xF0F0, S},
        AluCase{"or_immediate", cat({iwt(1, 0x8000), from(1), to(3), kAlt2, op(0xC5)}), 3, 0x8005, S},
        AluCase{"xor_immediate", cat({iwt(1, 0x0007), from(1), to(3), kAlt3, op(0xC7)}), 3, 0, Z},
        AluCase{"not", cat({iwt(1, 0x00FF), from(1), to(3), op(0x4F)}), 3, 0xFF00, S},
        AluCase{"lsr", cat({iwt(1, 0x8001), from(1), to(3), op(0x03)}), 3, 0x4000, C},
        AluCase{"asr", cat({iwt(1, 0xFFFF), from(1), to(3), op(0x96)}), 3, 0xFFFF, C | S},
        AluCase{"div2_minus_one", cat({iwt(1, 0xFFFF), from(1), to(3), kAlt1, op(0x96)}), 3, 0, Z | C},
        AluCase{"div2_other", cat({iwt(1, 0xFFFC), from(1), to(3), kAlt1, op(0x96)}), 3, 0xFFFE, S},
        AluCase{"rol_carry_in", cat({set_carry(), iwt(1, 0x8000), from(1), to(3), op(0x04)}), 3, 0x0001, C},
        AluCase{"ror_carry_in", cat({set_carry(), iwt(1, 0x0002), from(1), to(3), op(0x97)}), 3, 0x8001, S},
        AluCase{"swap", cat({iwt(1, 0x1234), from(1), to(3), op(0x4D)}), 3, 0x3412, 0},
        AluCase{"sex", cat({iwt(1, 0x0080), from(1), to(3), op(0x95)}), 3, 0xFF80, S},
        AluCase{"lob", cat({iwt(1, 0x12F0), from(1), to(3), op(0x9E)}), 3, 0x00F0, S},
        AluCase{"hib", cat({iwt(1, 0x0012), from(1), to(3), op(0xC0)}), 3, 0x0000, Z},
        AluCase{"mult_signed", cat({iwt(1, 0x00FE), iwt(2, 3), from(1), to(3), op(0x82)}), 3, 0xFFFA, S},
        AluCase{"umult", cat({iwt(1, 0x00FE), iwt(2, 3), from(1), to(3), kAlt1, op(0x82)}), 3, 0x02FA, 0},
        AluCase{"mult_immediate", cat({iwt(1, 0x0005), from(1), to(3), kAlt2, op(0x8F)}), 3, 75, 0},
        AluCase{"fmult", cat({iwt(6, 0x4000), iwt(1, 0x4000), from(1), to(3), op(0x9F)}), 3, 0x1000, 0},
        AluCase{"fmult_negative", cat({iwt(6, 3), iwt(1, 0xFFFE), from(1), to(3), op(0x9F)}), 3, 0xFFFF, S | C},
        AluCase{"lmult_low_word", cat({iwt(6, 0x0100), iwt(1, 0x1234), from(1), to(3), kAlt1, op(0x9F)}), 4, 0x3400,
                0},
        AluCase{"lmult_high_word", cat({iwt(6, 0x0100), iwt(1, 0x1234), from(1), to(3), kAlt1, op(0x9F)}), 3,
                0x0012, 0},
        AluCase{"inc_wraps", cat({iwt(5, 0xFFFF), op(0xD5)}), 5, 0, Z},
        AluCase{"dec_wraps", cat({iwt(5, 0), op(0xE5)}), 5, 0xFFFF, S},
        AluCase{"ibt_sign_extends", ibt(1, 0x80), 1, 0xFF80, 0},
        AluCase{"move", cat({iwt(1, 0xBEEF), with(1), to(3)}), 3, 0xBEEF, 0},
        AluCase{"moves_flags", cat({iwt(1, 0x0080), with(3), from(1)}), 3, 0x0080, V},
        AluCase{"with_sets_both", cat({iwt(4, 0x0001), with(4), op(0x54)}), 4, 0x0002, 0}),
    [](const ::testing::TestParamInfo<AluCase> &i) { return std::string(i.param.name); });

TEST_F(SuperFxTest, MemoryInstructionsReachTheRamBank) {
  const Bytes program = cat({
      iwt(1, 0xBEEF), kAlt2, iwt(1, 0x0100),  // SM ($0100), R1
      kAlt1, iwt(2, 0x0100),                  // LM R2, ($0100)
      iwt(3, 0x0200), from(1), kAlt1, op(0x33),  // STB (R3)
      kAlt1, to(4), op(0x43),                 // LDB (R3) into R4
      iwt(5, 0x0300), from(2), op(0x35),      // STW (R5)
      to(6), op(0x45),                        // LDW (R5) into R6
      iwt(7, 0x1357), kAlt2, ibt(7, 0x20),    // SMS ($0040), R7
      kAlt1, ibt(8, 0x20),                    // LMS R8, ($0040)
      iwt(9, 0x4242), from(9), op(0x90),      // SBK: back to $0040
  });
  ASSERT_TRUE(run_program(program));
  EXPECT_EQ(ram_[0x100], 0xEF);
  EXPECT_EQ(ram_[0x101], 0xBE);
  EXPECT_EQ(reg(2), 0xBEEF);
  EXPECT_EQ(ram_[0x200], 0xEF);
  EXPECT_EQ(ram_[0x201], 0x00);
  EXPECT_EQ(reg(4), 0x00EF);
  EXPECT_EQ(reg(6), 0xBEEF);
  EXPECT_EQ(reg(8), 0x1357);
  EXPECT_EQ(ram_[0x40], 0x42);
  EXPECT_EQ(ram_[0x41], 0x42);
}

TEST_F(SuperFxTest, RambSelectsTheSecondBankAndRombTheRomBuffer) {
  std::vector<uint8_t> big(0x20000, 0);
  SuperFx *fx = superfx_create(rom_.data(), kRomSize, big.data(), (uint32_t)big.size());
  ASSERT_NE(fx, nullptr);
  superfx_destroy(fx_);
  fx_ = fx;
  rom_[0x1234] = 0x99;          // bank 0, $9234
  rom_[0x8000 + 0x0010] = 0x77;  // bank 1, $8010
  const Bytes program = cat({
      iwt(1, 1), from(1), kAlt2, op(0xDF),  // RAMB
      iwt(2, 0xCAFE), kAlt2, iwt(2, 0x0010),  // SM ($0010), R2 in bank $71
      iwt(14, 0x9234), to(3), op(0xEF),     // GETB
      iwt(4, 1), from(4), kAlt3, op(0xDF),  // ROMB 1
      iwt(14, 0x8010), to(5), kAlt3, op(0xEF),  // GETBS from bank 1
  });
  ASSERT_TRUE(run_program(program));
  EXPECT_EQ(big[0x10010], 0xFE);
  EXPECT_EQ(big[0x10011], 0xCA);
  EXPECT_EQ(big[0x0010], 0);
  EXPECT_EQ(reg(3), 0x0099);
  EXPECT_EQ(reg(5), 0x0077);
  EXPECT_EQ(fx_->rambr, 1);
  EXPECT_EQ(fx_->rombr, 1);
}

TEST_F(SuperFxTest, BranchesRunTheByteAfterThemFirst) {
  // BRA +2; INC R1 (runs); INC R2 (skipped); INC R3 (target).
  ASSERT_TRUE(run_program(Bytes{0x05, 0x02, 0xD1, 0xD2, 0xD3}));
  EXPECT_EQ(reg(1), 1);
  EXPECT_EQ(reg(2), 0);
  EXPECT_EQ(reg(3), 1);
}

TEST_F(SuperFxTest, ConditionalBranchesFollowTheFlags) {
  // DEC to 0 sets Z: BNE falls through to INC R3; DEC to 0 again: BEQ jumps
  // over INC R2 to INC R4.
  const Bytes program = cat({iwt(1, 1), op(0xE1), Bytes{0x08, 0x02, 0x01, 0xD3, 0xD6}, iwt(5, 1), op(0xE5),
                             Bytes{0x09, 0x02, 0x01, 0xD2, 0xD4}});
  ASSERT_TRUE(run_program(program));
  EXPECT_EQ(reg(3), 1);  // BNE fell through to INC R3
  EXPECT_EQ(reg(2), 0);  // BEQ skipped INC R2
  EXPECT_EQ(reg(4), 1);
}

TEST_F(SuperFxTest, LoopRepeatsUntilR12Reaches0) {
  const uint16_t body = kOrigin + 6;
  const Bytes program = cat({iwt(12, 5), iwt(13, body), op(0xD1), op(0x3C), kNop});
  ASSERT_TRUE(run_program(program));
  EXPECT_EQ(reg(1), 5);
  EXPECT_EQ(reg(12), 0);
}

TEST_F(SuperFxTest, LinkAndJumpReturnPastTheDelaySlot) {
  // LINK #4; IWT R15, sub; NOP (delay); INC R2 (return point); STOP; NOP.
  // sub: INC R1; JMP R11; NOP.
  const uint16_t sub = kOrigin + 0x20;
  load(cat({op(0x94), iwt(15, sub), kNop, op(0xD2), kStop, kNop}));
  load(Bytes{0xD1, 0x9B, 0x01}, 0x20);
  start();
  ASSERT_TRUE(run());
  EXPECT_EQ(reg(1), 1);
  EXPECT_EQ(reg(2), 1);
}

TEST_F(SuperFxTest, LjmpChangesBankAndCacheBase) {
  // Bank 1, $8000 is ROM offset $8000.
  load(cat({iwt(8, 1), iwt(2, 0x8004), from(2), kAlt1, op(0x98), kNop}));
  load(Bytes{0x01, 0x01, 0x01, 0x01, 0xD5, 0x00, 0x01}, 0x8000);
  start();
  ASSERT_TRUE(run());
  EXPECT_EQ(fx_->pbr, 1);
  EXPECT_EQ(fx_->cbr, 0x8000);
  EXPECT_EQ(reg(5), 1);
}

// ---- Plot unit ----

struct PlotCase {
  const char *name;
  uint8_t md, por, colr;
  uint8_t x, y;
  uint16_t rpix;  // read back over RAM filled with ones
};

class SuperFxPlot : public SuperFxTest, public ::testing::WithParamInterface<PlotCase> {};

TEST_P(SuperFxPlot, TransparencyAndDither) {
  const PlotCase &c = GetParam();
  std::fill(ram_.begin(), ram_.begin() + kRamSize, 0xFF);
  superfx_cpu_write_io(fx_, 0x303A, c.md);
  const Bytes program = cat({iwt(0, c.colr), op(0x4E), iwt(0, c.por), kAlt1, op(0x4E), iwt(1, c.x), iwt(2, c.y),
                             op(0x4C), iwt(1, c.x), to(3), kAlt1, op(0x4C)});
  ASSERT_TRUE(run_program(program));
  EXPECT_EQ(reg(3), c.rpix);
  EXPECT_EQ(fx_->r[1].value, c.x);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SuperFxPlot,
    ::testing::Values(PlotCase{"md0_high_nibble_transparent", 0, 0x00, 0x10, 3, 2, 3},
                      PlotCase{"md0_forced_opaque", 0, 0x01, 0x10, 3, 2, 0},
                      PlotCase{"md0_colour", 0, 0x00, 0x02, 9, 5, 2},
                      PlotCase{"md1_colour", 1, 0x00, 0x0A, 100, 60, 0x0A},
                      PlotCase{"md1_zero_transparent", 1, 0x00, 0x00, 7, 7, 0x0F},
                      PlotCase{"md3_full_colour", 3, 0x00, 0xA5, 17, 3, 0xA5},
                      PlotCase{"md3_high_only_opaque", 3, 0x00, 0x10, 0, 0, 0x10},
                      PlotCase{"md3_freeze_high_transparent", 3, 0x08, 0x10, 0, 0, 0xFF},
                      PlotCase{"md1_dither_even", 1, 0x02, 0x31, 4, 2, 0x01},
                      PlotCase{"md1_dither_odd", 1, 0x02, 0x31, 5, 2, 0x03},
                      PlotCase{"md3_ignores_dither", 3, 0x02, 0x31, 5, 2, 0x31}),
    [](const ::testing::TestParamInfo<PlotCase> &i) { return std::string(i.param.name); });

TEST_F(SuperFxTest, PlotAdvancesXAndFillsABitplaneRow) {
  // 2 bpp: eight pixels colour 1 in row 0 give plane 0 = $FF, plane 1 = 0.
  const Bytes program = cat({iwt(0, 1), op(0x4E), iwt(1, 0), iwt(2, 0), iwt(12, 8), iwt(13, kOrigin + 16), op(0x4C),
                             op(0x3C), kNop, kAlt1, op(0x4C)});
  ASSERT_TRUE(run_program(program));
  EXPECT_EQ(ram_[0], 0xFF);
  EXPECT_EQ(ram_[1], 0x00);
  EXPECT_EQ(reg(1), 8);
}

TEST_F(SuperFxTest, ColourFromTheRomBufferAndNibbleModes) {
  rom_[0x100] = 0xAB;
  // POR bit 2: high nibble of the byte into the low nibble of COLR.
  const Bytes program = cat({iwt(0, 0x50), op(0x4E), iwt(0, 0x04), kAlt1, op(0x4E), iwt(14, kOrigin + 0x100),
                             op(0xDF)});
  ASSERT_TRUE(run_program(program));
  EXPECT_EQ(fx_->colr, 0x5A);
}

TEST_F(SuperFxTest, PlotsFarOutsideTheScreenStayInsideTheRam) {
  // The largest screen base with OBJ addressing reaches past bank $71.
  superfx_cpu_write_io(fx_, 0x3038, 0xFF);
  superfx_cpu_write_io(fx_, 0x303A, 0x03);
  const Bytes program = cat({iwt(0, 0xFF), op(0x4E), iwt(0, 0x10), kAlt1, op(0x4E), iwt(1, 0xFFF8), iwt(2, 0xFFFF),
                             iwt(12, 16), iwt(13, kOrigin + 21), op(0x4C), op(0x3C), kNop, kAlt1, op(0x4C)});
  ASSERT_TRUE(run_program(program));
  EXPECT_TRUE(guard_intact());
  for (uint32_t i = 0; i < kRamSize; i++) ASSERT_EQ(ram_[i], 0) << i;
  EXPECT_EQ(reg(1), 0x0008);
}

TEST_F(SuperFxTest, ScreenHeightsPlaceTileColumns) {
  struct Case {
    uint8_t scmr;
    uint32_t offset;  // byte of pixel (8, 0) plane 0
  };
  // 2 bpp: the tile at column 1 is tile 16, 20 or 24 (16 bytes each).
  for (const Case &c : {Case{0x00, 16 * 16}, Case{0x04, 20 * 16}, Case{0x20, 24 * 16}, Case{0x24, 1 * 16}}) {
    SCOPED_TRACE(c.scmr);
    std::fill(ram_.begin(), ram_.begin() + kRamSize, 0);
    superfx_cpu_write_io(fx_, 0x303A, c.scmr);
    ASSERT_TRUE(run_program(cat({iwt(0, 1), op(0x4E), iwt(1, 8), iwt(2, 0), op(0x4C), kAlt1, op(0x4C)})));
    EXPECT_EQ(ram_[c.offset], 0x80);
  }
}

// ---- Sync, STOP, CPU window ----

TEST_F(SuperFxTest, SyncBackwardsOrByFiveClocksRunsNothing) {
  struct Case {
    const char *name;
    int64_t delta;
    bool runs;
  };
  load(cat({Bytes(64, 0x01), kStop}));
  for (const Case &c : {Case{"backwards", -500, false}, Case{"plus_five", 5, false}, Case{"plus_one", 1, false},
                        Case{"plus_six", 6, true}, Case{"plus_hundred", 100, true}}) {
    SCOPED_TRACE(c.name);
    superfx_reset(fx_);
    superfx_sync(fx_, 10000);
    fx_->budget = 0;
    start();
    const uint64_t count = fx_->instructionCount;
    superfx_sync(fx_, (uint64_t)(10000 + c.delta));
    EXPECT_EQ(fx_->instructionCount > count, c.runs);
    EXPECT_EQ(fx_->clock, (uint64_t)(10000 + c.delta));
    if (c.delta < 0) { EXPECT_EQ(fx_->budget, 0); }
  }
}

TEST_F(SuperFxTest, StopRaisesIrqOnceUnlessMasked) {
  struct Case {
    uint8_t cfgr;
    uint8_t first, second;
    int line;
  };
  for (const Case &c : {Case{0x00, 0x80, 0x00, 1}, Case{0x80, 0x00, 0x00, 0}, Case{0x20, 0x80, 0x00, 1}}) {
    SCOPED_TRACE(c.cfgr);
    superfx_reset(fx_);
    superfx_cpu_write_io(fx_, 0x3037, c.cfgr);
    ASSERT_TRUE(run_program({}));
    EXPECT_EQ(superfx_irq_line(fx_), c.line);
    EXPECT_EQ(superfx_cpu_read_io(fx_, 0x3031) & 0x80, c.first);
    EXPECT_EQ(superfx_irq_line(fx_), 0);
    EXPECT_EQ(superfx_cpu_read_io(fx_, 0x3031) & 0x80, c.second);
    EXPECT_EQ(superfx_cpu_read_io(fx_, 0x3030) & kSfrG, 0);
  }
}

TEST_F(SuperFxTest, RonAnswersTheVectorTableAndRanHidesTheRam) {
  struct Case {
    bool running;
    uint8_t scmr;
    bool vectors, ram_hidden;
  };
  for (uint32_t i = 0; i < 16; i++) rom_[i] = (uint8_t)(0xE0 + i);
  ram_[5] = 0x5A;
  load(Bytes{0x05, 0xFE, 0x01}, 0x100);  // BRA to itself: never stops
  const uint8_t want[16] = {0, 1, 0, 1, 4, 1, 0, 1, 0, 1, 8, 1, 0, 1, 12, 1};
  for (const Case &c : {Case{true, 0x10, true, false}, Case{true, 0x08, false, true}, Case{true, 0x18, true, true},
                        Case{false, 0x18, false, false}, Case{true, 0x00, false, false}}) {
    SCOPED_TRACE(c.scmr);
    superfx_reset(fx_);
    superfx_cpu_write_io(fx_, 0x303A, c.scmr);
    if (c.running) start(kOrigin + 0x100);
    for (uint32_t off = 0; off < 32; off++)
      EXPECT_EQ(superfx_cpu_read_rom(fx_, off, 0), c.vectors ? want[off & 15] : rom_[off]) << off;
    EXPECT_EQ(superfx_cpu_read_ram(fx_, 5, 0x33), c.ram_hidden ? 0x33 : 0x5A);
    superfx_cpu_write_ram(fx_, 6, 0x66);  // writes always land
    EXPECT_EQ(ram_[6], 0x66);
  }
}

TEST_F(SuperFxTest, RegisterWindow) {
  superfx_cpu_write_io(fx_, 0x3004, 0x34);
  superfx_cpu_write_io(fx_, 0x3005, 0x12);
  EXPECT_EQ(reg(2), 0x1234);
  EXPECT_EQ(superfx_cpu_read_io(fx_, 0x3004), 0x34);
  EXPECT_EQ(superfx_cpu_read_io(fx_, 0x3405), 0x12);  // only the low 10 bits count
  superfx_cpu_write_io(fx_, 0x3034, 0xFF);
  EXPECT_EQ(superfx_cpu_read_io(fx_, 0x3034), 0x7F);
  superfx_cpu_write_io(fx_, 0x3037, 0xFF);
  EXPECT_EQ(fx_->cfgr, 0xA0);
  superfx_cpu_write_io(fx_, 0x303A, 0xFF);
  EXPECT_EQ(fx_->scmr, 0x3F);
  superfx_cpu_write_io(fx_, 0x3039, 0xFF);
  EXPECT_EQ(fx_->clsr, 1);
  superfx_cpu_write_io(fx_, 0x3033, 0xFF);
  EXPECT_EQ(fx_->bramr, 1);
  EXPECT_EQ(superfx_cpu_read_io(fx_, 0x303B), 4);
  EXPECT_EQ(superfx_cpu_read_io(fx_, 0x3037), 0);
  EXPECT_EQ(superfx_cpu_read_io(fx_, 0x3040), 0);
  superfx_cpu_write_io(fx_, 0x301C, 0x00);
  EXPECT_TRUE(fx_->sfr & kSfrR);  // R14 starts a ROM buffer read
}

TEST_F(SuperFxTest, ClearingGoStopsTheChipAndDropsTheCache) {
  load(Bytes{0x02, 0x05, 0xFE, 0x01});  // CACHE; BRA to itself
  start();
  EXPECT_FALSE(run(3));
  EXPECT_EQ(fx_->cbr, kOrigin);
  superfx_cpu_write_io(fx_, 0x3030, 0x00);
  EXPECT_EQ(fx_->cbr, 0);
  for (int i = 0; i < 32; i++) EXPECT_EQ(fx_->cacheValid[i], 0);
  const uint64_t count = fx_->instructionCount;
  superfx_sync(fx_, now_ + 10000);
  EXPECT_EQ(fx_->instructionCount, count);
}

TEST_F(SuperFxTest, CacheWriteOfTheLastByteMarksTheLine) {
  struct Case {
    const char *name;
    int bytes;      // bytes written through $3100
    int64_t after;  // budget after one step paid for 6 clocks
  };
  for (const Case &c : {Case{"whole_line", 16, 6 - 1}, Case{"fifteen_bytes", 15, 6 - 16 * 5}}) {
    SCOPED_TRACE(c.name);
    superfx_reset(fx_);
    superfx_cpu_write_io(fx_, 0x3039, 1);  // fast clock: cache 1, memory 5
    for (int i = 0; i < c.bytes; i++) superfx_cpu_write_io(fx_, (uint16_t)(0x3100 + i), 0x01);
    EXPECT_EQ(fx_->cacheValid[0], c.bytes == 16 ? 1 : 0);
    EXPECT_EQ(superfx_cpu_read_io(fx_, 0x3100), 0x01);
    superfx_sync(fx_, 1000);
    fx_->budget = 0;
    start(0x0000);
    superfx_sync(fx_, 1006);
    EXPECT_EQ(fx_->instructionCount, 1u);
    EXPECT_EQ(fx_->budget, c.after);
  }
}

TEST_F(SuperFxTest, NeverStoppingProgramIsBoundedPerSync) {
  load(Bytes{0x05, 0xFE, 0x01});
  superfx_cpu_write_io(fx_, 0x3039, 1);
  start();
  superfx_sync(fx_, 1ull << 40);
  EXPECT_EQ(fx_->instructionCount, kSuperFxStepsPerSync);
  EXPECT_TRUE(superfx_is_running(fx_));
  EXPECT_GT(fx_->budget, 0);  // the rest waits for the next call
}

TEST_F(SuperFxTest, JobLogRecordsStartAndStop) {
  superfx_cpu_write_io(fx_, 0x301E, 0x00);
  SuperFxJobRecord jobs[4];
  EXPECT_EQ(superfx_job_log(jobs, 4), 0);
  EXPECT_FALSE(superfx_is_running(fx_));
  load(cat({Bytes(8, 0x01), kStop, kNop}));
  superfx_sync(fx_, 5000);
  start();
  ASSERT_EQ(superfx_job_log(jobs, 4), 1);
  EXPECT_EQ(jobs[0].start_master, 5000u);
  EXPECT_EQ(jobs[0].stop_master, 0u);
  EXPECT_EQ(jobs[0].pc24, kOrigin);
  now_ = 5000;
  ASSERT_TRUE(run());
  ASSERT_EQ(superfx_job_log(jobs, 4), 1);
  EXPECT_GT(jobs[0].stop_master, 5000u);
  EXPECT_LE(jobs[0].stop_master, now_);
}

TEST_F(SuperFxTest, JobLogKeepsTheNewest4096) {
  for (uint32_t i = 0; i < 5000; i++) {
    superfx_cpu_write_io(fx_, 0x301E, (uint8_t)i);
    superfx_cpu_write_io(fx_, 0x301F, (uint8_t)(i >> 8));
  }
  struct Case {
    int max;
    int count;
  };
  std::vector<SuperFxJobRecord> out(10000);
  for (const Case &c : {Case{10000, 4096}, Case{10, 10}, Case{0, 0}, Case{-3, 0}}) {
    SCOPED_TRACE(c.max);
    ASSERT_EQ(superfx_job_log(out.data(), c.max), c.count);
    for (int i = 0; i < c.count; i++) ASSERT_EQ(out[i].pc24, (uint32_t)(5000 - c.count + i));
  }
}

TEST_F(SuperFxTest, RandomProgramsStayInsideTheirMemory) {
  // Whatever the bytes, a program neither reaches past the RAM nor runs
  // more than the step cap in one sync.
  std::mt19937 rng(0x5F0C);
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    for (auto &b : rom_) b = (uint8_t)rng();
    superfx_reset(fx_);
    superfx_cpu_write_io(fx_, 0x3034, (uint8_t)(round < 30 ? 0 : rng()));
    superfx_cpu_write_io(fx_, 0x3038, (uint8_t)rng());
    superfx_cpu_write_io(fx_, 0x303A, (uint8_t)rng());
    superfx_cpu_write_io(fx_, 0x3037, (uint8_t)rng());
    superfx_cpu_write_io(fx_, 0x3039, (uint8_t)rng());
    for (int r = 0; r < 15; r++) {
      superfx_cpu_write_io(fx_, (uint16_t)(0x3000 + 2 * r), (uint8_t)rng());
      superfx_cpu_write_io(fx_, (uint16_t)(0x3001 + 2 * r), (uint8_t)rng());
    }
    start((uint16_t)(0x8000 | rng()));
    uint64_t t = 0;
    for (int i = 0; i < 20 && superfx_is_running(fx_); i++) {
      const uint64_t before = fx_->instructionCount;
      t += 200000;
      superfx_sync(fx_, t);
      ASSERT_LE(fx_->instructionCount - before, kSuperFxStepsPerSync);
      // The CPU restarts a stopped chip now and then.
      if (!superfx_is_running(fx_) && (rng() & 1)) start((uint16_t)(0x8000 | rng()));
    }
    ASSERT_TRUE(guard_intact());
  }
}

// ---- Snapshot block ----

std::vector<uint8_t> save_block(SuperFx *fx) {
  std::vector<uint8_t> buf(kSuperFxSnapshotSize + 8);
  RtlStateStream w = rtl_stream_memory_writer(buf.data(), buf.size());
  superfx_saveload(fx, &w);
  EXPECT_FALSE(w.failed);
  EXPECT_EQ(w.position, kSuperFxSnapshotSize);
  buf.resize(w.position);
  return buf;
}

bool load_block(SuperFx *fx, const std::vector<uint8_t> &buf) {
  RtlStateStream r = rtl_stream_memory_reader(buf.data(), buf.size());
  superfx_saveload(fx, &r);
  return !r.failed;
}

TEST_F(SuperFxTest, SnapshotBlockLayout) {
  superfx_cpu_write_io(fx_, 0x3002, 0x34);
  superfx_cpu_write_io(fx_, 0x3003, 0x12);
  superfx_cpu_write_io(fx_, 0x3038, 0x09);
  superfx_cpu_write_io(fx_, 0x303A, 0x21);
  superfx_sync(fx_, 0x123456789ull);
  const std::vector<uint8_t> b = save_block(fx_);
  EXPECT_EQ(b[4], 0x34);
  EXPECT_EQ(b[5], 0x12);
  EXPECT_EQ(b[6], 1);  // modified
  EXPECT_EQ(b[72], 0x09);
  EXPECT_EQ(b[73], 0x21);
  EXPECT_EQ(b[77], 4);
  EXPECT_EQ(b[80], 0x01);
  EXPECT_EQ(b[648], 0xFF);
  EXPECT_EQ(b[649], 0xFF);
  EXPECT_EQ(b[672], 0x89);
  EXPECT_EQ(b[676], 0x01);
}

TEST_F(SuperFxTest, SnapshotOutOfRangeValuesFailTheLoad) {
  struct Case {
    const char *name;
    size_t at;
    uint8_t value;
  };
  superfx_cpu_write_io(fx_, 0x3004, 0x77);
  const std::vector<uint8_t> good = save_block(fx_);
  for (const Case &c :
       {Case{"cbr_not_line_aligned", 70, 0x08}, Case{"rom_countdown", 88, 7}, Case{"ram_countdown", 96, 200},
        Case{"pixel_offset", 649, 0x20}, Case{"sreg", 84, 16}, Case{"dreg", 85, 0xFF}, Case{"pbr", 66, 0x80},
        Case{"rambr", 68, 2}, Case{"scmr", 73, 0x40}, Case{"por", 75, 0x20}, Case{"vcr", 77, 3},
        Case{"cache_flag", 620, 2}, Case{"irq_line", 688, 9}, Case{"cfgr", 78, 0x01},
        Case{"budget_far_below_zero", 687, 0xFF}, Case{"budget_far_ahead", 686, 0x02}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    bad[c.at] = c.value;
    bad[4] = 0x11;  // a change that would show if the block were taken
    EXPECT_FALSE(load_block(fx_, bad));
    EXPECT_EQ(reg(2), 0x0077);
    EXPECT_EQ(save_block(fx_), good);
  }
  std::vector<uint8_t> shorter(good.begin(), good.begin() + 100);
  EXPECT_FALSE(load_block(fx_, shorter));
  EXPECT_EQ(save_block(fx_), good);
}

TEST_F(SuperFxTest, SaveLoadSaveOfARunningChipContinuesIdentically) {
  // A job that plots and stores for a while, saved in the middle.
  const Bytes program = cat({iwt(0, 3), op(0x4E), iwt(1, 0), iwt(2, 0), iwt(12, 200), iwt(13, kOrigin + 19),
                             iwt(3, 0x2000), op(0x4C), from(1), op(0x33), op(0xD3), op(0x3C), kNop, kAlt1, op(0x4C),
                             kStop, kNop});
  load(program);
  start();
  superfx_sync(fx_, 3001);
  ASSERT_TRUE(superfx_is_running(fx_));
  const std::vector<uint8_t> snap = save_block(fx_);
  const std::vector<uint8_t> ram_at = ram_;

  now_ = 3001;
  ASSERT_TRUE(run());
  const std::vector<uint8_t> ram_end = ram_;
  const std::vector<uint8_t> block_end = save_block(fx_);

  ram_ = ram_at;
  superfx_reset(fx_);
  ASSERT_TRUE(load_block(fx_, snap));
  EXPECT_EQ(save_block(fx_), snap);
  EXPECT_EQ(fx_->currentAddr, (uint32_t)(fx_->r[15].value - 1));
  now_ = 3001;
  ASSERT_TRUE(run());
  EXPECT_EQ(ram_, ram_end);
  EXPECT_EQ(save_block(fx_), block_end);
}

// ---- Binding interface ----

void skip_hook(SuperFx *fx, uint32_t, void *user) {
  ++*static_cast<int *>(user);
  superfx_hook_redirect(fx, kOrigin + 4);
}

TEST_F(SuperFxTest, PcHookRedirectsPastAnInstruction) {
  // INC R1 at +0 is hooked and skipped; INC R2 at +4 runs.
  load(cat({op(0xD1), kNop, kNop, kNop, op(0xD2), kStop, kNop}));
  int calls = 0;
  ASSERT_EQ(superfx_set_pc_hook(fx_, kOrigin, skip_hook, &calls), 1);
  start();
  ASSERT_TRUE(run());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(reg(1), 0);
  EXPECT_EQ(reg(2), 1);
  EXPECT_EQ(superfx_set_pc_hook(fx_, kOrigin, nullptr, nullptr), 1);
  EXPECT_EQ(fx_->hookCount, 0);
  for (uint32_t a = 0; a < 20; a++) ASSERT_EQ(superfx_set_pc_hook(fx_, a, skip_hook, &calls), 1);
  EXPECT_EQ(fx_->hookCount, 20);
  EXPECT_GE(fx_->hookCapacity, 20);
  superfx_clear_pc_hooks(fx_);
  EXPECT_EQ(fx_->hookCount, 0);
  EXPECT_EQ(superfx_set_pc_hook(nullptr, 0, skip_hook, nullptr), 0);
}

// ---- Replays ----

struct ReplayLog {
  int captures = 0, completions = 0;
  bool keep = true;
  SuperFxPresentationReplay *last = nullptr;
  std::vector<uint8_t> ram_at_capture;
  uint32_t ram_size = 0;
};

bool on_capture(void *user, SuperFx *, uint8_t *ram_copy) {
  ReplayLog *log = static_cast<ReplayLog *>(user);
  log->captures++;
  log->ram_at_capture.assign(ram_copy, ram_copy + log->ram_size);
  return log->keep;
}

void on_complete(void *user, SuperFxPresentationReplay *replay) {
  ReplayLog *log = static_cast<ReplayLog *>(user);
  log->completions++;
  log->last = replay;
}

// R1 = word at $0000 + 1, stored back; STOP.
Bytes increment_program() { return cat({kAlt1, iwt(1, 0x0000), op(0xD1), kAlt2, iwt(1, 0x0000), kStop, kNop}); }

TEST_F(SuperFxTest, PresentationReplayRerunsTheJobOnItsCopy) {
  struct Case {
    const char *name;
    uint32_t mode;
    uint16_t trigger;
    bool keep;
    int captures, completions;
  };
  load(increment_program());
  for (const Case &c : {Case{"replayed", 2, kOrigin, true, 1, 1}, Case{"capture_declines", 2, kOrigin, false, 1, 0},
                        Case{"other_trigger", 2, kOrigin + 1, true, 0, 0}, Case{"mode_0", 0, kOrigin, true, 0, 0}}) {
    SCOPED_TRACE(c.name);
    superfx_set_enhancement_mode(fx_, 2);
    ReplayLog log;
    log.keep = c.keep;
    log.ram_size = kRamSize;
    ASSERT_EQ(superfx_set_presentation_replay(fx_, 0, c.trigger, on_capture, on_complete, &log), 1);
    superfx_set_enhancement_mode(fx_, c.mode);
    ram_[0] = 41;
    ram_[1] = 0;
    start();
    ASSERT_TRUE(run());
    EXPECT_EQ(ram_[0], 42);
    EXPECT_EQ(log.captures, c.captures);
    EXPECT_EQ(log.completions, c.completions);
    if (c.completions) {
      ASSERT_NE(log.last, nullptr);
      EXPECT_EQ(log.ram_at_capture[0], 41);
      EXPECT_EQ(log.last->ramCopy[0], 42);  // the copy ran the job again on its own RAM
      EXPECT_FALSE(log.last->copy.sfr & kSfrG);
      EXPECT_EQ(log.last->copy.ram, log.last->ramCopy);
    }
    superfx_set_enhancement_mode(fx_, 0);
  }
  EXPECT_EQ(superfx_set_presentation_replay(fx_, 0, kOrigin, on_capture, on_complete, nullptr), 0);
  superfx_set_enhancement_mode(fx_, 7);
  EXPECT_EQ(superfx_get_enhancement_mode(fx_), 0u);
}

void count_hook(SuperFx *, uint32_t, void *user) { ++*static_cast<int *>(user); }

TEST_F(SuperFxTest, ReplaySnapshotRunsACopyOverAnotherRam) {
  load(cat({increment_program(), Bytes(8, 0x01)}));
  load(Bytes{0x05, 0xFE, 0x01}, 0x100);  // BRA to itself
  superfx_set_enhancement_mode(fx_, 2);
  ram_[0] = 7;
  start();
  std::vector<uint8_t> other(kRamSize, 0);
  other[0] = 100;
  SuperFx out;
  int calls = 0;
  const SuperFxPcHook hook{0x01008004u, count_hook, &calls};  // cut to 24 bits: $00:8004, after LM
  ASSERT_EQ(superfx_replay_snapshot_with_hooks(fx_, other.data(), &out, &hook, 1), 1);
  EXPECT_EQ(other[0], 101);
  EXPECT_EQ(ram_[0], 7);  // the live chip has not run
  EXPECT_TRUE(superfx_is_running(fx_));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(out.hookCount, 0);
  EXPECT_EQ(out.hooks, nullptr);

  struct Refusal {
    const char *name;
    uint8_t *ram;
    SuperFx *out;
    const SuperFxPcHook *hooks;
    uint32_t count;
  };
  const SuperFxPcHook null_fn{0x8000, nullptr, nullptr};
  for (const Refusal &r : {Refusal{"no_ram", nullptr, &out, nullptr, 0}, Refusal{"own_ram", ram_.data(), &out, nullptr, 0},
                           Refusal{"no_out", other.data(), nullptr, nullptr, 0},
                           Refusal{"out_is_chip", other.data(), fx_, nullptr, 0},
                           Refusal{"count_without_hooks", other.data(), &out, nullptr, 1},
                           Refusal{"too_many", other.data(), &out, &hook, 65536},
                           Refusal{"hook_without_callback", other.data(), &out, &null_fn, 1}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(superfx_replay_snapshot_with_hooks(fx_, r.ram, r.out, r.hooks, r.count), 0);
  }
  superfx_set_enhancement_mode(fx_, 0);
  EXPECT_EQ(superfx_replay_snapshot(fx_, other.data(), &out), 0);
}

TEST_F(SuperFxTest, ReplayOfAJobThatNeverStopsGivesUp) {
  load(Bytes{0x05, 0xFE, 0x01});
  superfx_cpu_write_io(fx_, 0x3039, 1);
  superfx_set_enhancement_mode(fx_, 2);
  start();
  std::vector<uint8_t> other(kRamSize, 0);
  SuperFx out;
  EXPECT_EQ(superfx_replay_snapshot(fx_, other.data(), &out), 0);
  EXPECT_TRUE(out.sfr & kSfrG);
}

TEST_F(SuperFxTest, WidescreenReplayDrawsTheJobIntoAWiderFrame) {
  // Rows 0-6: a span from the word at $100 to the word at $102 in the colour
  // at $104. The replay gets left + 16 and right + 32 as its bounds.
  const Bytes program = cat({kAlt1, iwt(3, 0x100), kAlt1, iwt(4, 0x102), kAlt1, iwt(0, 0x104), op(0x4E), iwt(2, 0),
                             iwt(13, kOrigin + 25), with(3), to(1), from(4), to(12), op(0x63), op(0xDC), op(0x4C),
                             op(0x3C), kNop, op(0xD2), iwt(5, 7), from(2), kAlt3, op(0x65), Bytes{0x08, 0xEE}, kNop,
                             kAlt1, op(0x4C), kStop, kNop});
  load(program);
  struct Case {
    const char *name;
    uint32_t zero_words;
    uint8_t span_colour;
  };
  const uint16_t zero = 0x104;
  for (const Case &c : {Case{"plain", 0, 3}, Case{"colour_word_cleared", 1, 0}}) {
    SCOPED_TRACE(c.name);
    superfx_reset(fx_);
    std::fill(ram_.begin(), ram_.begin() + kRamSize, 0);
    ram_[0x102] = 63;
    ram_[0x104] = 3;
    ram_[14] = 0xFF;  // row 7, x 0-7: colour 1 on the screen before the job
    superfx_cpu_write_io(fx_, 0x303A, 0x01);
    superfx_set_enhancement_mode(fx_, 1);
    superfx_set_widescreen(fx_, 16, 0, kOrigin, 0x100, 0x102, 8);
    superfx_set_widescreen_replay_zero_words(fx_, &zero, c.zero_words);
    EXPECT_EQ(superfx_get_widescreen_frame(fx_, nullptr, nullptr, nullptr, nullptr), 0);
    start();
    EXPECT_TRUE(fx_->wide.captured);
    ASSERT_TRUE(run());
    EXPECT_EQ(ram_[0], 0xFF);  // the live job drew its narrow span
    EXPECT_EQ(ram_[1], 0xFF);
    superfx_latch_widescreen_frame(fx_);
    const uint8_t *colour = nullptr, *coverage = nullptr;
    uint32_t width = 0, rows = 0;
    ASSERT_EQ(superfx_get_widescreen_frame(fx_, &colour, &coverage, &width, &rows), 1);
    ASSERT_EQ(width, 63u + 2 * 16 + 1);
    ASSERT_EQ(rows, 8u);
    int wrong = 0;
    for (uint32_t y = 0; y < rows; y++)
      for (uint32_t x = 0; x < width; x++) {
        uint8_t want_c = 0, want_v = 0;
        if (y < 7 && x >= 16 && x <= 95) want_c = c.span_colour, want_v = c.span_colour ? 1 : 0;
        if (y == 7 && x >= 16 && x < 24) want_c = 1;  // the captured screen, not plotted
        const size_t i = y * width + x;
        if ((colour[i] != want_c || coverage[i] != want_v) && wrong++ < 5)
          ADD_FAILURE() << "(" << x << ", " << y << "): " << (int)colour[i] << "/" << (int)coverage[i];
      }
    EXPECT_EQ(wrong, 0);
    superfx_set_enhancement_mode(fx_, 0);
    EXPECT_EQ(superfx_get_widescreen_frame(fx_, nullptr, nullptr, nullptr, nullptr), 0);
  }
  superfx_set_widescreen(fx_, 16, 0, kOrigin, 0x100, 0x102, 8);
  EXPECT_EQ(fx_->wide.extra, 0);  // mode 0 switches it off
}

TEST_F(SuperFxTest, WidescreenCaptureNeedsSaneBounds) {
  struct Case {
    const char *name;
    uint16_t left, right;
    uint16_t right_offset;
    bool captured;
  };
  load(cat({kStop, kNop}));
  superfx_set_enhancement_mode(fx_, 1);
  for (const Case &c : {Case{"ok", 0, 255, 0x102, true}, Case{"right_below_left", 10, 9, 0x102, false},
                        Case{"too_wide", 0, 800, 0x102, false}, Case{"offset_past_ram", 0, 10, 0xFFFF, false}}) {
    SCOPED_TRACE(c.name);
    superfx_set_widescreen(fx_, 200, 0, kOrigin, 0x100, c.right_offset, 250);
    EXPECT_EQ(fx_->wide.rows, 192);
    ram_[0x100] = (uint8_t)c.left;
    ram_[0x101] = (uint8_t)(c.left >> 8);
    ram_[0x102] = (uint8_t)c.right;
    ram_[0x103] = (uint8_t)(c.right >> 8);
    fx_->wide.captured = 0;
    start();
    EXPECT_EQ(fx_->wide.captured, c.captured ? 1 : 0);
    ASSERT_TRUE(run());
  }
  superfx_set_widescreen(fx_, 1000, 0, kOrigin, 0x100, 0x102, 8);
  EXPECT_EQ(fx_->wide.extra, 288);
}

TEST_F(SuperFxTest, NullChipIsAccepted) {
  superfx_sync(nullptr, 100);
  superfx_reset(nullptr);
  superfx_destroy(nullptr);
  superfx_cpu_write_io(nullptr, 0x301F, 1);
  EXPECT_EQ(superfx_cpu_read_io(nullptr, 0x3030), 0);
  EXPECT_EQ(superfx_irq_line(nullptr), 0);
  EXPECT_EQ(superfx_is_running(nullptr), 0);
}

TEST_F(SuperFxTest, RamPeekSeesAPendingWrite) {
  ram_[0x10] = 0x11;
  fx_->ramCountdown = 3;
  fx_->ramBufAddr = 0x10;
  fx_->ramBufData = 0x99;
  EXPECT_EQ(superfx_ram_peek(fx_, 0x10), 0x99);
  EXPECT_EQ(superfx_ram_peek(fx_, 0x11), 0x00);
  superfx_set_reg(fx_, 3, 0x4567);
  EXPECT_EQ(superfx_reg(fx_, 3), 0x4567);
  EXPECT_EQ(fx_->r[3].modified, 0);
}

}  // namespace
