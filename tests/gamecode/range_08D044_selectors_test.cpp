// The builders $D162/$D17C of bank 08 read their record and their first
// string through the word tables $BB3D (by 2 x D+$00) and $A95B (by 2 x
// D+$01), the doubling done in 8 bits: selectors from $40 up index the
// upper half of each table, which the image fills with the same four words
// as the lower half. A table base read other than as given would take
// words past the tables there.

#include <gtest/gtest.h>

#include <cstdint>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"

KVL_DECLARE_ENTRY(fn, 08, D162, M1X0)

namespace gamecode::range_08D044_selectors {
namespace {

class Range08D044Selectors : public ShutdownAfterEach {};

constexpr uint16_t kDp = 0x0600;  // D as $D044 sets it

// Record R = the word at DB:$BB3D + 2 x D+$00: its start column c1 = R+1
// places the block of five words from $14A3 at X = $61C2 + 2 x c1 (8-bit
// doubling), with the same words plus $10 a row ($40 bytes) below. The first
// string (the word at $A95B + 2 x D+$01) is drawn from $7E:6086 in blocks of
// four bytes a character, and the string at DB:$A952 follows it: its
// characters' six-byte blocks from $A978 go into the cells X, X+2, X+$40,
// X+$42, X+$80 and X+$82.
TEST_F(Range08D044Selectors, UpperSelectorsTakeTheirTablesWords) {
  const uint32_t cells[6] = {0x00, 0x02, 0x40, 0x42, 0x80, 0x82};
  const struct {
    uint8_t d00, d01;
  } cases[] = {{0x40, 0x40}, {0x41, 0x42}, {0x43, 0x41}};
  for (const auto &c : cases) {
    GuestState st = PlainState();
    st.d = kDp;
    st.db = 0x08;
    st.ram[kDp + 0x00] = c.d00;
    st.ram[kDp + 0x01] = c.d01;
    st.ram[kDp + 0x71] = 0x06;
    RunResult r = RunNative(0x08D162, fn_08_D162_M1X0, st);
    ASSERT_EQ(r.result, 0u);

    const uint16_t rec = ImageWordAt(0x08BB3D + (uint8_t)(2 * c.d00));
    ASSERT_GE(rec, 0x8000);  // a record in the bank's ROM
    const uint16_t at = (uint16_t)(0x61C2 + (uint8_t)(2 * ImageByteAt(0x080000u | (uint16_t)(rec + 1))));
    for (int k = 0; k < 2; k++) {
      EXPECT_EQ(Word(r, at + 2 * k), 0x14A3 + k) << "D+$00 " << +c.d00;
      EXPECT_EQ(Word(r, at + 0x40 + 2 * k), 0x14B3 + k) << "D+$00 " << +c.d00;
    }

    const uint16_t first = ImageWordAt(0x08A95B + (uint8_t)(2 * c.d01));
    ASSERT_GE(first, 0x8000);
    uint32_t x = 0x6086;
    for (uint32_t p = 0x080000u | first; ImageByteAt(p) != 0; p++) x += 4;
    int blocks = 0;
    for (uint32_t p = 0x08A952; ImageByteAt(p) != 0; p++, x += 4, blocks++) {
      ASSERT_LT(ImageByteAt(p), 0x80);
      for (int k = 0; k < 6; k++)
        EXPECT_EQ(r.ram[x + cells[k]], ImageByteAt(0x08A978 + ImageByteAt(p) + k))
            << "D+$01 " << +c.d01 << " cell " << k;
    }
    EXPECT_GT(blocks, 0);
  }
}

}  // namespace
}  // namespace gamecode::range_08D044_selectors
