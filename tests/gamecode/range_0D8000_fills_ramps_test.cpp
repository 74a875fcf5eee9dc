// Bank 0D's tile map fill behind the slot $8043 and its pair-column pattern
// $ED04, drawn whole from a model of the pattern's walk; the start of mode 1
// $F211 with the direct page above its clear and the flags it hands back;
// the tile row $F2B7 with attribute bytes whose top bits show, and the
// uncounted ramp step $F463 at the edge of its rising limit.
//
// Sections, in file order: The tile map fill and its pattern; The start of
// mode 1 and the tile row; The uncounted ramp step.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "harness.h"
#include "range_checks.h"

#define KVL_0D_FILL_ROWS(X) \
  X(fn, 8043, M1X0) X(bank, ED04, M0X0) X(fn, F211, M1X0) X(fn, F2B7, M1X0) X(bank, F463, M1X0)
#define KVL_DECLARE_0D_FILL(p, a, v) KVL_DECLARE_ENTRY(p, 0D, a, v)
KVL_0D_FILL_ROWS(KVL_DECLARE_0D_FILL)
#undef KVL_DECLARE_0D_FILL

namespace gamecode::range_0D8000_fills_ramps {
namespace {

class Range0D8000Fills : public ShutdownClearingDeadline {};

uint16_t Word(const std::vector<uint8_t> &ram, uint32_t off) {
  return (uint16_t)(ram[off] | ram[off + 1] << 8);
}

// ---------------------------------------------------------------------------
// The tile map fill and its pattern.

// The words $ED04 writes, in the order it writes them (offset, word): three
// calls of $ED3F from $5956, each two phases of eight pairs (a pair is two
// words side by side, the next pair two rows down); a phase-1 column of X
// pairs gives way to one two cells right of the last (D+$92), whose phase-2
// counterpart D+$94 lies a row below it; the phase-2 start D+$96 moves a row
// down in each call and $C4 on between the calls, where X, less one, is also
// the first phase-2 column's length; then the run of eleven words down from
// $5966.
std::vector<std::pair<uint16_t, uint16_t>> PatternWords() {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  uint16_t a = 0x0800, y = 0x5956, x = 6, d92 = 0x5956, d94 = 0, d96 = 0x5956, d9c = 6;
  auto pair = [&] {
    out.push_back({y, a});
    out.push_back({(uint16_t)(y + 2), (uint16_t)(a + 1)});
    a = (uint16_t)(a + 2);
    y = (uint16_t)(y + 0x80);
  };
  for (int call = 0; call < 3; ++call) {
    if (call) {
      d9c = --x;
      d96 = (uint16_t)(d96 + 0xC4);
      y = d96;
    }
    for (int left = 8;;) {
      pair();
      if (--left == 0) break;
      if (--x == 0) {
        x = 6;
        d92 = (uint16_t)(d92 + 4);
        y = d92;
        d94 = (uint16_t)(d92 + 0x40);
      }
    }
    d96 = (uint16_t)(d96 + 0x40);
    y = d96;
    x = d9c;
    for (int left = 8;;) {
      pair();
      if (--left == 0) break;
      if (--x == 0) {
        x = 6;
        y = d94;
      }
    }
  }
  for (int i = 0; i < 11; ++i) out.push_back({(uint16_t)(0x5966 + 0x40 * i), (uint16_t)(a + i)});
  return out;
}

GuestState FillState() {
  GuestState st = PlainState();
  st.m = 0;
  st.d = 0x0C00;
  st.db = 0x7E;
  return st;
}

// Work RAM from $7E:2000 on (past the direct page and the stack) against
// the words expected there, zero elsewhere.
void ExpectWorkRamFromTwoThousand(const RunResult &r, const std::vector<uint8_t> &want) {
  ASSERT_EQ(r.ram.size(), want.size());
  for (size_t at = 0x2000; at < want.size(); ++at) ASSERT_EQ(r.ram[at], want[at]) << std::hex << at;
}

void PutWordAt(std::vector<uint8_t> *ram, uint32_t at, uint16_t w) {
  (*ram)[at] = (uint8_t)w;
  (*ram)[at + 1] = (uint8_t)(w >> 8);
}

// $ED04 on its own over a cleared bank: the pattern and the run, nothing
// else (the second and third calls' columns as well as the first's).
TEST_F(Range0D8000Fills, PairColumnPatternDrawsEveryPairWhereItsWalkLeads) {
  RunResult r = RunNative(0x0DED04, bank_0D_ED04_M0X0, FillState());
  ASSERT_EQ(r.result, 0u);
  std::vector<uint8_t> want(r.ram.size(), 0);
  for (const auto &[at, w] : PatternWords()) PutWordAt(&want, at, w);
  ExpectWorkRamFromTwoThousand(r, want);
  ExpectNativeReturn(r);
}

// The slot $8043 over a cleared bank: the strip of eight blocks of 4 x 4
// words counting up from $1C70 (DP $90 zero) or $1505 (nonzero) at $5000
// or $2800, repeated every $100 bytes over $5000-$5FFF or $2800-$2FFF by
// the doubling copy, and in the first layout $ED04's pattern over them.
TEST_F(Range0D8000Fills, TileMapFillSlotCoversItsWholeBlock) {
  for (uint8_t layout : {0x00, 0x01}) {
    SCOPED_TRACE(+layout);
    GuestState st = PlainState();
    st.call_size = 3;
    st.ram[0x0C90] = layout;
    RunResult r = RunNative(0x0D8043, fn_0D_8043_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    const uint32_t base = layout ? 0x2800 : 0x5000, size = layout ? 0x800 : 0x1000;
    const uint16_t first = layout ? 0x1505 : 0x1C70;
    std::vector<uint8_t> want(r.ram.size(), 0);
    for (uint32_t off = 0; off < size; off += 2) {
      const uint32_t row = off / 0x40 % 4, col = off / 2 % 4;
      PutWordAt(&want, base + off, (uint16_t)(first + 4 * row + col));
    }
    if (!layout)
      for (const auto &[at, w] : PatternWords()) PutWordAt(&want, at, w);
    ExpectWorkRamFromTwoThousand(r, want);
    ExpectNativeReturn(r);
  }
}

// ---------------------------------------------------------------------------
// The start of mode 1 and the tile row.

// The start of mode 1 (D = $0C00, DB = $0D, the row all blanks): its clear
// ends at DP $6F, the bytes above keep what they held. The interrupt-disable
// and decimal flags leave as they came, through its width switches, both
// ways each; V is the overflow of the row's last addition (binary, the
// blank's lower tile $3D1: none), which nothing after it changes.
TEST_F(Range0D8000Fills, StartOfModeOneKeepsTheUpperDirectPageAndTheFlags) {
  for (int run = 0; run < 4; ++run) {
    const uint8_t irq_off = (uint8_t)(run & 1), dec = (uint8_t)(run >> 1);
    SCOPED_TRACE(testing::Message() << "I " << +irq_off << " D " << +dec);
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.db = 0x0D;
    st.i = irq_off;
    st.dec = dec;
    st.v = 1;
    for (int i = 0x70; i < 0x100; ++i) st.ram[0x0C00 + i] = (uint8_t)(0xA5 ^ i);
    for (int i = 0; i < 8; ++i) st.ram[0x0618 + i] = 0xF0;
    RunResult r = RunNative(0x0DF211, fn_0D_F211_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    for (int i = 0x70; i < 0x100; ++i) ASSERT_EQ(r.ram[0x0C00 + i], (uint8_t)(0xA5 ^ i)) << std::hex << i;
    EXPECT_EQ(r.i, irq_off);
    EXPECT_EQ(r.dec, dec);
    if (!dec) {
      EXPECT_EQ(r.v, 0);
    }
    ExpectNativeReturn(r);
  }
}

// The row from its entry byte leftwards (decimal flag clear): a byte other
// than $F0 gives ((v AND $F0) << 1) + $60, OR the attribute byte DP $15 in
// the high byte and the low nibble, whatever the accumulator's high byte
// held; a blank gives $3C1 OR the high byte of the entry before it (its
// bits 0 and 1 cleared after a blank), the attribute's top bits included.
// Every lower entry is its upper entry + $10.
TEST_F(Range0D8000Fills, TileRowKeepsTheWholeAttributeByte) {
  struct Case {
    std::vector<uint8_t> row;
    uint8_t attr, high;  // DP $15, and the accumulator's high byte at the entry
    std::vector<uint16_t> upper;  // from the entry byte leftwards
  } cases[] = {
      {{0xF0, 0xF0, 0x0F}, 0xA0, 0x00, {0xA06F, 0xA3C1, 0xA3C1}},
      {{0xF0, 0x0F}, 0x80, 0x00, {0x806F, 0x83C1}},
      {{0x12, 0x0F}, 0x40, 0x00, {0x406F, 0x4082}},
      {{0x0F}, 0x00, 0xFF, {0x006F}},
      {{0x0F}, 0x00, 0x40, {0x006F}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PlainState();
    const uint16_t x = 0x6010;
    st.x = x;
    st.y = (uint16_t)(c.row.size() - 1);
    st.a = (uint16_t)(c.high << 8 | c.row.back());
    st.ram[0x15] = c.attr;
    for (size_t i = 0; i < c.row.size(); ++i) st.ram[0x0618 + i] = c.row[i];
    RunResult r = RunNative(0x0DF2B7, fn_0D_F2B7_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    for (size_t i = 0; i < c.upper.size(); ++i) {
      const uint32_t at = x - 2 * i;
      EXPECT_EQ(Word(r.ram, at), c.upper[i]) << i;
      EXPECT_EQ(Word(r.ram, at + 0x40), (uint16_t)(c.upper[i] + 0x10)) << i;
    }
    EXPECT_EQ(Word(r.ram, x - 2 * c.upper.size()), 0x0000);
  }
}

// ---------------------------------------------------------------------------
// The uncounted ramp step (D = 0, DB = 0, bit 7 of DP $00 clear).

// A rising sum of $B001 or more is the limit: the level $B000, DP $1A and
// $1B cleared; $B000 itself stays and the ramp goes on.
TEST_F(Range0D8000Fills, UncountedStepClampsEverySumAboveItsRisingLimit) {
  struct Case {
    uint16_t level, sum;
  } cases[] = {{0xA001, 0xB001}, {0xA080, 0xB080}, {0xA0FF, 0xB0FF}, {0xA100, 0xB100}, {0xA000, 0xB000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.sum);
    GuestState st = PlainState();
    st.call_size = 3;
    st.ram[0x1A] = 0x04;
    st.ram[0x1B] = 0x09;
    PutWord(&st, 0x1C, 0x1000);
    PutWord(&st, 0x1E, c.level);
    RunResult r = RunNative(0x0DF463, bank_0D_F463_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    const bool limit = c.sum >= 0xB001;
    EXPECT_EQ(Word(r.ram, 0x1E), limit ? 0xB000 : c.sum);
    EXPECT_EQ(r.ram[0x0714], 0xB0);
    EXPECT_EQ(r.ram[0x1A], limit ? 0x00 : 0x04);
    EXPECT_EQ(r.ram[0x1B], limit ? 0x00 : 0x09);
    EXPECT_EQ(Word(r.ram, 0x1C), 0x1000);
    EXPECT_EQ(r.ram[0x070F], 0x02);
    ExpectNativeReturn(r);
  }
}

}  // namespace
}  // namespace gamecode::range_0D8000_fills_ramps

#undef KVL_0D_FILL_ROWS
