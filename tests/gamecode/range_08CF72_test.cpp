// The generated routines of bank 08 at $CF72 and $CFC3 on the reconstructed
// image: the end command of the command interpreter $CEA0 and the run
// writer two of its handlers call, run natively with D = $1000 and DB = $08
// as the slot $8029 sets them.

#include <gtest/gtest.h>

#include <cstdint>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"

uint32_t bank_08_CF72_M1X0(CpuState *cpu);
uint32_t bank_08_CFC3_M1X0(CpuState *cpu);
void bank_08_CF72(CpuState *cpu);
void bank_08_CFC3(CpuState *cpu);

namespace gamecode::range_08CF72 {
namespace {

using namespace bank08;

constexpr uint16_t kD1000 = 0x1000;

class Range08CF72 : public ShutdownAfterEach {};

GuestState Sub() {
  GuestState st = PlainState();
  st.d = kD1000;
  st.db = 0x08;
  return st;
}

TEST_F(Range08CF72, RowsAndAliases) {
  EXPECT_TRUE(RowHoldsOnly(0x08CF72, 2, bank_08_CF72_M1X0));
  EXPECT_TRUE(RowHoldsOnly(0x08CFC3, 2, bank_08_CFC3_M1X0));
  EXPECT_NE(&bank_08_CF72, nullptr);
  EXPECT_NE(&bank_08_CFC3, nullptr);
}

TEST_F(Range08CF72, EndCommandSetsTheStreamWord) {
  GuestState st = Sub();
  PutWord(st.ram, kD1000 + 0x03, 0x5678);
  st.x = 0x0000;
  st.a = 0x00FF;
  RunResult r = RunNative(0x08CF72, bank_08_CF72_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Word(r.ram, kD1000 + 0x03), 0x0001);
  EXPECT_EQ(r.a & 0xFF, 0x01);
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(r.z, 0);
  EXPECT_EQ(r.x, 0x0000);
  EXPECT_EQ(r.m, 1);
}

TEST_F(Range08CF72, RunWriterCells) {
  struct Case {
    uint8_t count, byte, high;
    uint16_t y;
  } cases[] = {{3, 0x40, 0x12, 0x1100}, {1, 0xFF, 0x28, 0x1200}};
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.y = c.y;
    PutWord(st.ram, kD1000 + 0x03, 0x1800);
    st.ram[0x1800] = c.byte;
    st.ram[kD1000 + 0x08] = c.high;
    st.ram[kD1000 + 0x09] = c.count;
    PutWord(st.ram, kD1000 + 0x0B, 0x00FF);
    RunResult r = RunNative(0x08CFC3, bank_08_CFC3_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    uint16_t w = (uint16_t)(c.high << 8 | c.byte);
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(Word(r.ram, c.y + 2 * i), (uint16_t)(w + 2 * i)) << i;
      EXPECT_EQ(Word(r.ram, c.y + 0x20 + 2 * i), (uint16_t)(w + 2 * i + 1)) << i;
    }
    EXPECT_EQ(Word(r.ram, c.y + 2 * c.count), 0x0000);
    EXPECT_EQ(r.y, c.y + 2 * c.count);
    EXPECT_EQ(Word(r.ram, kD1000 + 0x0B), 0x00FF + c.count);  // a 16-bit count
    EXPECT_EQ(Word(r.ram, kD1000 + 0x03), 0x1801);
    EXPECT_EQ(r.x, 0x1801);
    EXPECT_EQ(r.a, (uint16_t)(w + 2 * c.count));
    EXPECT_EQ(r.m, 0);
  }
}

}  // namespace
}  // namespace gamecode::range_08CF72
