// The generated routines of bank 08 at $CE78-$D030 on the reconstructed
// image that the slot $8029's code calls: the stream selection $CE78, the
// transfer list writer $CF79 and the row fillers $CFE9, $CFFF, $D013 and
// $D030 (16-bit A), run natively with D = $1000 and DB = $08 as the slot
// sets them.

#include <gtest/gtest.h>

#include <cstdint>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"

// Entry, variant, slot index of the variant.
#define KVL_RANGE_ROWS(X) \
  X(CE78, M1X0, 2) X(CF79, M1X0, 2) X(CFE9, M0X0, 0) X(CFFF, M0X0, 0) X(D013, M0X0, 0) X(D030, M0X0, 0)

#define KVL_DECLARE(a, v, s) KVL_DECLARE_ENTRY(bank, 08, a, v)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE

namespace gamecode::range_08CE78 {
namespace {

using namespace bank08;

constexpr uint16_t kDp = 0x1000;

class Range08CE78 : public ShutdownAfterEach {};
// The row fillers' tests go by the range that holds them.
using Range08CFE9 = Range08CE78;

TEST_F(Range08CE78, RowsAndAliases) {
  ExpectRowsAndAliases({
#define KVL_ROW(a, v, s) {0x08##a, s, bank_08_##a##_##v, bank_08_##a},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
  EXPECT_EQ(DispatchRowsIn(0x088020, 0x08D88D), 170u);  // the whole bank 08 entry table
}

// $CE78 through the image's tables: even $0600 entries lead to the stream
// words at $E000, odd ones to those at $E002, and the words run through
// the work-RAM streams $17FF, $183F, $187F, $18BF by 2 * D+$02. Bit 7 of
// both indexes is dropped.
TEST_F(Range08CE78, StreamSelection) {
  struct Case {
    uint8_t first, second;
    uint16_t stream;
  } cases[] = {{0x00, 0x00, 0x17FF}, {0x80, 0x00, 0x17FF}, {0x00, 0x01, 0x183F},
               {0x00, 0x81, 0x183F}, {0x01, 0x00, 0x183F}, {0x01, 0x82, 0x18BF}};
  for (const Case &c : cases) {
    GuestState st = Sub(kDp);
    st.ram[0x0600] = c.first;
    st.ram[kDp + 0x02] = c.second;
    st.ram[kDp + 0x03] = 0x77;
    st.ram[kDp + 0x0C] = 0x55;
    st.ram[c.stream] = 0x2A;
    RunResult r = RunNative(0x08CE78, bank_08_CE78_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[kDp + 0x02], 0x2A) << +c.first << " " << +c.second;  // the stream's first byte
    EXPECT_EQ(Word(r.ram, kDp + 0x04), c.stream + 1) << +c.first << " " << +c.second;
    EXPECT_EQ(r.ram[kDp + 0x03], 0x00);
    EXPECT_EQ(r.ram[kDp + 0x0C], 0x00);
    EXPECT_EQ(r.x, c.stream + 1);
    EXPECT_EQ(r.a & 0xFF, 0x2A);
    EXPECT_EQ(r.a >> 8, c.stream >> 8);  // B: the stream address's high byte
    EXPECT_EQ(r.m, 1);
  }
}

// $CF79 with one entry: VMAIN $80, VRAM D+$07, source D+$09 in bank D+$0B,
// the byte count D+$10; the end byte after it; D+$07 $20 on, D+$09 D+$05 on.
TEST_F(Range08CE78, OneListEntry) {
  GuestState st = Sub(kDp);
  st.ram[kDp + 0x02] = 1;
  PutWord(st.ram, kDp + 0x05, 0x0040);
  PutWord(st.ram, kDp + 0x07, 0x4CB3);
  PutWord(st.ram, kDp + 0x09, 0x5166);
  st.ram[kDp + 0x0B] = 0x7E;
  st.ram[kDp + 0x10] = 0x16;
  RunResult r = RunNative(0x08CF79, bank_08_CF79_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  const uint8_t want[] = {0x80, 0xB3, 0x4C, 0x66, 0x51, 0x7E, 0x16, 0x00, 0x7F};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.ram[0x037F + i], want[i]) << i;
  EXPECT_EQ(Word(r.ram, kDp + 0x07), 0x4CD3);
  EXPECT_EQ(Word(r.ram, kDp + 0x09), 0x51A6);
  EXPECT_EQ(r.ram[kDp + 0x0D], 0x00);
  EXPECT_EQ(r.x, 0x0020);
  EXPECT_EQ(r.y, 0x0008);
  EXPECT_EQ(r.m, 1);
}

// A count of 0: the pass counter wraps and 256 entries go out, their byte
// counts from the rows 32 bytes apart, before the end byte at $0B7F.
TEST_F(Range08CE78, CountOfZeroWritesTwoHundredFiftySixEntries) {
  GuestState st = Sub(kDp);
  st.ram[kDp + 0x02] = 0;
  PutWord(st.ram, kDp + 0x05, 0x0020);
  PutWord(st.ram, kDp + 0x07, 0x4000);
  PutWord(st.ram, kDp + 0x09, 0x1011);
  st.ram[kDp + 0x10] = 0x04;
  st.ram[kDp + 0x30] = 0x06;
  RunResult r = RunNative(0x08CF79, bank_08_CF79_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(Word(r.ram, 0x0385), 0x0004);
  EXPECT_EQ(Word(r.ram, 0x038D), 0x0006);
  EXPECT_EQ(Word(r.ram, 0x0388), 0x4020);
  EXPECT_EQ(Word(r.ram, 0x037F + 8 * 255 + 1), 0x4000 + 255 * 0x20);
  EXPECT_EQ(r.ram[0x037F + 8 * 255], 0x80);
  EXPECT_EQ(r.ram[0x0B7F], 0x7F);
  EXPECT_EQ(Word(r.ram, kDp + 0x07), 0x6000);  // 256 steps of $20
  EXPECT_EQ(r.y, 0x0800);
}

// $CFE9: A, ten words A + 1, then A with bit 14 set; X 22 on, Y 0.
TEST_F(Range08CFE9, RowOfAWord) {
  struct Case {
    uint16_t a, middle, last;
  } cases[] = {{0x3C10, 0x3C11, 0x7C10}, {0x7C10, 0x7C11, 0x7C10}, {0xFFFF, 0x0000, 0xFFFF}};
  for (const Case &c : cases) {
    GuestState st = Sub(kDp);
    st.m = 0;
    st.a = c.a;
    st.x = 0x0051;
    st.ram[kDp + 0x50] = 0xEE;
    st.ram[kDp + 0x51 + 24] = 0xEE;
    RunResult r = RunNative(0x08CFE9, bank_08_CFE9_M0X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r.ram, kDp + 0x51), c.a) << std::hex << c.a;
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(Word(r.ram, kDp + 0x51 + 2 * i), c.middle) << std::hex << c.a;
    EXPECT_EQ(Word(r.ram, kDp + 0x51 + 22), c.last) << std::hex << c.a;
    EXPECT_EQ(r.a, c.last);
    EXPECT_EQ(r.x, 0x0051 + 22);
    EXPECT_EQ(r.y, 0x0000);
    EXPECT_EQ(r.m, 0);
    EXPECT_EQ(r.ram[kDp + 0x50], 0xEE);  // nothing before the row or after it
    EXPECT_EQ(r.ram[kDp + 0x51 + 24], 0xEE);
  }
}

// $CFFF and $D030 from X = 0: ten words $28FF from D+2 and X = $1F, eleven
// from D+1 and X = $20; A = X.
TEST_F(Range08CFE9, BlankRows) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint16_t first, words, x_after;
  } cases[] = {{0x08CFFF, bank_08_CFFF_M0X0, 2, 10, 0x001F}, {0x08D030, bank_08_D030_M0X0, 1, 11, 0x0020}};
  for (const Case &c : cases) {
    GuestState st = Sub(kDp);
    st.m = 0;
    st.x = 0x0000;
    RunResult r = RunNative(c.addr, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    for (uint16_t i = 0; i < c.words; ++i) EXPECT_EQ(Word(r.ram, kDp + c.first + 2 * i), 0x28FF) << i;
    EXPECT_EQ(Changed(r, st), 2u * c.words);
    EXPECT_EQ(r.x, c.x_after);
    EXPECT_EQ(r.a, c.x_after);
    EXPECT_EQ(r.y, 0x0000);
    EXPECT_EQ(r.m, 0);
  }
}

// $D013: D+$02 rows 32 bytes apart, each the byte $18, $2CA4, ten words
// $28FF (through $CFFF) and $6CA4, the row's last seven bytes left; no row
// for a count of 0, which returns through $D012 with D+$06 = 0.
TEST_F(Range08CFE9, FramedRows) {
  for (uint16_t rows : {0, 1, 2}) {
    GuestState st = Sub(kDp);
    st.m = 0;
    st.x = 0x0100;
    PutWord(st.ram, kDp + 0x02, rows);
    PutWord(st.ram, kDp + 0x06, 0x7777);
    for (uint32_t i = 0x100; i < 0x160; ++i) st.ram[kDp + i] = 0xEE;
    RunResult r = RunNative(0x08D013, bank_08_D013_M0X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.x, 0x0100 + 0x20 * rows) << rows;
    EXPECT_EQ(Word(r.ram, kDp + 0x06), 0x0000) << rows;
    for (uint16_t k = 0; k < rows; ++k) {
      const uint32_t row = kDp + 0x100 + 0x20 * k;
      EXPECT_EQ(r.ram[row], 0x18) << rows << " " << k;
      EXPECT_EQ(Word(r.ram, row + 1), 0x2CA4) << rows << " " << k;
      for (int i = 0; i < 10; ++i) EXPECT_EQ(Word(r.ram, row + 3 + 2 * i), 0x28FF) << rows << " " << k;
      EXPECT_EQ(Word(r.ram, row + 23), 0x6CA4) << rows << " " << k;
      EXPECT_EQ(r.ram[row + 25], 0xEE) << rows << " " << k;
      EXPECT_EQ(r.ram[row + 31], 0xEE) << rows << " " << k;
    }
    EXPECT_EQ(r.ram[kDp + 0x100 + 0x20 * rows], 0xEE) << rows;
    EXPECT_EQ(r.m, 0);
  }
}

}  // namespace
}  // namespace gamecode::range_08CE78

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own
