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

namespace gamecode {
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
      {"code 8 with $05: plus $11", 0x08D75C, fn_08_D75C_M1X0, {0x08, 0x05}, 0x2225, 0x2236, 0x1802},
      {"code 8 with $BE: plus $10", 0x08D75C, fn_08_D75C_M1X0, {0x08, 0xBE}, 0x238E, 0x239E, 0x1802},
  };
  // The handlers clear the carry before their adds: a carry left set by the
  // reader changes nothing.
  for (uint8_t carry : {0, 1}) {
    for (const Case &c : cases) {
      GuestState st = Handler(c.text);
      st.c = carry;
      RunResult r = RunNative(c.addr, c.fn, st);
      EXPECT_EQ(r.result, 0u) << c.what << " carry " << +carry;
      EXPECT_EQ(Word(r.ram, 0x5000), c.upper) << c.what << " carry " << +carry;
      EXPECT_EQ(Word(r.ram, 0x5040), c.lower) << c.what << " carry " << +carry;
      EXPECT_EQ(r.x, 0x5002) << c.what;
      EXPECT_EQ(r.y, c.y_after) << c.what;
      EXPECT_EQ(r.a, c.lower) << c.what;
      EXPECT_EQ(r.m, 0) << c.what;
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
  for (uint8_t carry : {0, 1}) {
    for (const Case &c : cases) {
      GuestState st = Handler(c.text);
      st.c = carry;
      PutWord(st.ram, k600 + 0x72, 0x6200);
      RunResult r = RunNative(c.addr, c.fn, st);
      EXPECT_EQ(r.result, 0u) << c.what;
      EXPECT_EQ(r.x, c.x_after) << c.what << " carry " << +carry;
      EXPECT_EQ(r.y, c.y_after) << c.what;
      EXPECT_EQ(r.a, c.x_after) << c.what;
      EXPECT_EQ(r.m, 0) << c.what;
      bool line = c.addr == 0x08D7A8 || c.addr == 0x08D7B4;
      EXPECT_EQ(Word(r.ram, k600 + 0x72), line ? c.x_after : 0x6200) << c.what;
    }
  }
}

}  // namespace
}  // namespace gamecode

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own
