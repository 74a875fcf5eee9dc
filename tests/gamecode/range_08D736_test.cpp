// The generated command handlers of bank 08 at $D736-$D7B4 on the
// reconstructed image (the character writers, blank cells and runs and the
// new lines of the text reader $D7C0 and the text loop $D80A), run
// natively with D = $0600 and DB = $08 as the text writers run.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"

#define KVL_RANGE_ROWS(X) X(D736, fn) X(D75C, fn) X(D786, fn) X(D796, bank) X(D7A8, bank) X(D7B4, fn)

#define KVL_DECLARE(a, p) KVL_DECLARE_ENTRY(p, 08, a, M1X0)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE

namespace gamecode::range_08D736 {
namespace {

using namespace bank08;

constexpr uint16_t k600 = 0x0600;

class Range08D736 : public ShutdownAfterEach {};

// A handler entered as the text loop calls it: A the code byte, Y on it.
GuestState Handler(std::vector<uint8_t> text, uint16_t x = 0x5000, uint8_t attr = 0x20) {
  GuestState st = PlainState();
  st.d = k600;
  st.db = 0x08;
  st.x = x;
  st.y = 0x1800;
  st.a = text[0];
  for (size_t i = 0; i < text.size(); ++i) st.ram[0x1800 + i] = text[i];
  st.ram[k600 + 0x77] = attr;
  return st;
}

TEST_F(Range08D736, RowsAndAliases) {
  ExpectRowsAndAliases({
#define KVL_ROW(a, p) {0x08##a, 2, p##_08_##a##_M1X0, p##_08_##a},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
}

TEST_F(Range08D736, CharacterEntries) {
  struct Case {
    const char *what;
    uint32_t addr;
    RecompFn fn;
    std::vector<uint8_t> text;
    uint16_t upper, lower;
    uint16_t y_after;
  } cases[] = {
      {"$41", 0x08D736, fn_08_D736_M1X0, {0x41}, 0x20C1, 0x20D1, 0x1801},
      {"$10 is a character", 0x08D736, fn_08_D736_M1X0, {0x10}, 0x2060, 0x2070, 0x1801},
      {"$60 sets a high bit", 0x08D736, fn_08_D736_M1X0, {0x65}, 0x2105, 0x2115, 0x1801},
      {"$85: bit 7 of the byte stays out of the low nibble", 0x08D736, fn_08_D736_M1X0, {0x85}, 0x2145, 0x2155, 0x1801},
      {"$FF", 0x08D736, fn_08_D736_M1X0, {0xFF}, 0x222F, 0x223F, 0x1801},
      {"code 8 with $05: plus $11", 0x08D75C, fn_08_D75C_M1X0, {0x08, 0x05}, 0x2225, 0x2236, 0x1802},
      {"code 8 with $BE: plus $10", 0x08D75C, fn_08_D75C_M1X0, {0x08, 0xBE}, 0x238E, 0x239E, 0x1802},
  };
  // The handlers clear the carry before their adds: a carry left set by the
  // reader changes nothing; nor does the high byte of A, which only the code
  // byte's low byte selects.
  for (uint16_t high : {0x0000, 0xFF00}) {
    for (uint8_t carry : {0, 1}) {
      for (const Case &c : cases) {
        GuestState st = Handler(c.text);
        st.a |= high;
        st.c = carry;
        RunResult r = RunNative(c.addr, c.fn, st);
        SCOPED_TRACE(testing::Message() << c.what << " carry " << +carry << " high " << std::hex << high);
        EXPECT_EQ(r.result, 0u);
        EXPECT_EQ(Word(r.ram, 0x5000), c.upper);
        EXPECT_EQ(Word(r.ram, 0x5040), c.lower);
        EXPECT_EQ(r.x, 0x5002);
        EXPECT_EQ(r.y, c.y_after);
        EXPECT_EQ(r.a, c.lower);
        EXPECT_EQ(r.m, 0);
      }
    }
  }
}

// With the D flag set the subtraction and the additions work in decimal and
// the doubling does not: $41 gives $0030 doubled to $0060, plus $60 is
// $0120; a byte below $10 gives $9990, doubled to $3320 (the carry out
// dropped), plus $60 is $3380 with the carry clear. D stays set, and the
// high byte of A on entry still changes nothing.
TEST_F(Range08D736, CharacterEntriesInDecimalMode) {
  struct Case {
    const char *what;
    uint32_t addr;
    RecompFn fn;
    std::vector<uint8_t> text;
    uint16_t upper, lower;
  } cases[] = {
      {"$41", 0x08D736, fn_08_D736_M1X0, {0x41}, 0x2121, 0x2131},
      {"$05", 0x08D736, fn_08_D736_M1X0, {0x05}, 0x3385, 0x3395},
      {"code 8 with $45", 0x08D75C, fn_08_D75C_M1X0, {0x08, 0x45}, 0x2305, 0x2315},
      {"code 8 with $05", 0x08D75C, fn_08_D75C_M1X0, {0x08, 0x05}, 0x3565, 0x3575},
  };
  for (uint16_t high : {0x0000, 0xFF00}) {
    for (const Case &c : cases) {
      GuestState st = Handler(c.text);
      st.a |= high;
      st.dec = 1;
      RunResult r = RunNative(c.addr, c.fn, st);
      SCOPED_TRACE(testing::Message() << c.what << " high " << std::hex << high);
      EXPECT_EQ(r.result, 0u);
      EXPECT_EQ(Word(r.ram, 0x5000), c.upper);
      EXPECT_EQ(Word(r.ram, 0x5040), c.lower);
      EXPECT_EQ(r.dec, 1);
    }
  }
}

TEST_F(Range08D736, PositionMoves) {
  struct Case {
    const char *what;
    uint32_t addr;
    RecompFn fn;
    std::vector<uint8_t> text;
    uint16_t x_after, y_after;
  } cases[] = {
      {"three blanks", 0x08D786, fn_08_D786_M1X0, {0x03}, 0x5006, 0x1801},
      {"six blanks", 0x08D786, fn_08_D786_M1X0, {0x06}, 0x500C, 0x1801},
      {"a run of $45", 0x08D796, bank_08_D796_M1X0, {0x07, 0x45}, 0x508A, 0x1802},
      {"a run of $80 moves nothing", 0x08D796, bank_08_D796_M1X0, {0x07, 0x80}, 0x5000, 0x1802},
      {"a run of $C1 moves $82", 0x08D796, bank_08_D796_M1X0, {0x07, 0xC1}, 0x5082, 0x1802},
      {"new line", 0x08D7A8, bank_08_D7A8_M1X0, {0x09}, 0x6240, 0x1801},
      {"new line, a row skipped", 0x08D7B4, fn_08_D7B4_M1X0, {0x0A}, 0x6280, 0x1801},
  };
  // Neither the carry nor the high byte of A on entry moves the position.
  for (uint16_t high : {0x0000, 0xFF00}) {
    for (uint8_t carry : {0, 1}) {
      for (const Case &c : cases) {
        GuestState st = Handler(c.text);
        st.a |= high;
        st.c = carry;
        PutWord(st.ram, k600 + 0x72, 0x6200);
        RunResult r = RunNative(c.addr, c.fn, st);
        SCOPED_TRACE(testing::Message() << c.what << " carry " << +carry << " high " << std::hex << high);
        EXPECT_EQ(r.result, 0u);
        EXPECT_EQ(r.x, c.x_after);
        EXPECT_EQ(r.y, c.y_after);
        EXPECT_EQ(r.a, c.x_after);
        EXPECT_EQ(r.m, 0);
        bool line = c.addr == 0x08D7A8 || c.addr == 0x08D7B4;
        EXPECT_EQ(Word(r.ram, k600 + 0x72), line ? c.x_after : 0x6200);
      }
    }
  }
}

}  // namespace
}  // namespace gamecode::range_08D736

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own
