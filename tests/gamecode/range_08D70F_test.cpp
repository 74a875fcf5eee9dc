// The generated string writers of bank 08 at $D70F and $D840 on the
// reconstructed image, run natively with D = $0600 and DB = $08.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"

uint32_t fn_08_D70F_M1X0(CpuState *cpu);
uint32_t fn_08_D840_M1X0(CpuState *cpu);
void fn_08_D70F(CpuState *cpu);

namespace gamecode::range_08D70F {
namespace {

using namespace bank08;

constexpr uint16_t k600 = 0x0600;

class Range08D70F : public ShutdownAfterEach {};

TEST_F(Range08D70F, RowAndAlias) {
  EXPECT_TRUE(RowHoldsOnly(0x08D70F, 2, fn_08_D70F_M1X0));
  EXPECT_NE(&fn_08_D70F, nullptr);
}

// The image's string at $A8E9 is $41-$45.
TEST_F(Range08D70F, FixedStringAndItsLastByte) {
  GuestState st = PlainState();
  st.d = k600;
  st.db = 0x08;
  RunResult r = RunNative(0x08D70F, fn_08_D70F_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Word(r.ram, 0x5696 + 2 * i), 0x3041 + i) << i;
  EXPECT_EQ(r.ram[0x569E], 0x45);
  EXPECT_EQ(r.ram[0x569F], 0x22);  // over the fifth entry's high byte
  EXPECT_EQ(r.ram[k600 + 0x77], 0x30);
  EXPECT_EQ(r.x, 0x5696 + 10);
  EXPECT_EQ(r.y, 0xA8EE);
  EXPECT_EQ(r.a & 0xFF, 0x22);
  EXPECT_EQ(r.m, 1);
}

// Each byte b gives D+$77:b at $7E:X and D+$79:b + $10 at $7E:X+$40; a
// byte from $F0 carries into the high byte, and an X above $FFBF puts the
// second entry into bank $7F.
TEST_F(Range08D70F, StringWriterEntries) {
  struct Case {
    const char *what;
    std::vector<uint8_t> text;
    uint16_t x;
    uint32_t second_at;  // work-RAM offset of the first byte's second entry
  } cases[] = {
      {"two bytes", {0x41, 0x42}, 0x5000, 0x5040},
      {"$F0 carries", {0xF0, 0xF5}, 0x5000, 0x5040},
      {"into bank $7F", {0x31, 0xF0}, 0xFFC0, 0x10000},
      {"empty", {}, 0x5000, 0x5040},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = k600;
    st.db = 0x08;
    st.call_size = 3;
    st.x = c.x;
    st.y = 0x1800;
    for (size_t i = 0; i < c.text.size(); ++i) st.ram[0x1800 + i] = c.text[i];
    st.ram[k600 + 0x77] = 0x24;
    st.ram[k600 + 0x79] = 0x28;
    RunResult r = RunNative(0x08D840, fn_08_D840_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    for (size_t i = 0; i < c.text.size(); ++i) {
      uint8_t b = c.text[i];
      EXPECT_EQ(Word(r.ram, (uint16_t)(c.x + 2 * i)), 0x2400 | b) << c.what << " " << i;
      EXPECT_EQ(Word(r.ram, c.second_at + 2 * i), (uint16_t)((0x2800 | b) + 0x10)) << c.what << " " << i;
    }
    EXPECT_EQ(r.x, (uint16_t)(c.x + 2 * c.text.size())) << c.what;
    EXPECT_EQ(r.y, 0x1800 + c.text.size()) << c.what;
    EXPECT_EQ(r.z, 1) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
    if (c.text.empty()) {
      EXPECT_EQ(Word(r.ram, 0x5000), 0x0000);
    }
  }
}

}  // namespace
}  // namespace gamecode::range_08D70F
