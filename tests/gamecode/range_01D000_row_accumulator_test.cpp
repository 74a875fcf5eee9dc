// The accumulator that the row builder $01:D14C leaves: the row byte is the
// low byte of a 16-bit value v worked out with a 16-bit accumulator, and the
// switch back to an 8-bit accumulator keeps v's high byte, so the whole
// accumulator at the return is the last cell's v.

#include <gtest/gtest.h>

#include "harness.h"
#include "range_checks.h"

KVL_DECLARE_ENTRY(fn, 01, D14C, M1X0)

namespace gamecode::range_01D000_row_accumulator {
namespace {

class Range01D000RowAccumulator : public ShutdownClearingDeadline {};

TEST_F(Range01D000RowAccumulator, ReturnsTheLastCellsWholeValue) {
  struct Case {
    uint16_t last;  // the eighth cell
    uint16_t a;     // v of that cell
  } cases[] = {
      {0x0070, 0x0008},  // ($70 - $60) / 2
      {0x8123, 0x0063},  // bits 10-15 of the cell play no part
      {0x03C1, 0x00F0},  // the empty cell's fixed value
      {0x0005, 0x7FD5},  // the subtraction borrows: ($0000 - $60) / 2 + 5
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.last);
    GuestState st = PlainState();
    for (uint32_t i = 0; i < 7; ++i) PutWord(&st, 0x58AA + 2 * i, 0x0123);
    PutWord(&st, 0x58AA + 14, c.last);
    RunResult r = RunNative(0x01D14C, fn_01_D14C_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.a, c.a);
    EXPECT_EQ(r.ram[0x061F], (uint8_t)c.a);
  }
}

}  // namespace
}  // namespace gamecode::range_01D000_row_accumulator
