// The fill-byte unpacker slots $8049-$8055 of bank 0D entered with the
// decimal flag set. The set-up code's REP #$30 and the loop's REP #$21 leave
// D as the caller had it, so the output offset steps by a decimal 8 ($0000,
// $0008, $0016, $0024, ...), the group boundaries fall where the low byte of
// that offset meets the mask, and the byte count the bank $7F copy returns
// is a decimal difference. The caller's P, D set, comes back with the RTL.

#include <gtest/gtest.h>

#include <vector>

#include "harness.h"
#include "range_checks.h"

#define KVL_0D_DECIMAL_SLOTS(X) X(8049) X(804C) X(804F) X(8052) X(8055)
#define KVL_DECLARE_0D_DECIMAL_SLOT(a) KVL_DECLARE_ENTRY(bank, 0D, a, M1X0)
KVL_0D_DECIMAL_SLOTS(KVL_DECLARE_0D_DECIMAL_SLOT)
#undef KVL_DECLARE_0D_DECIMAL_SLOT
#undef KVL_0D_DECIMAL_SLOTS

namespace gamecode::range_0D8000_decimal {
namespace {

using Range0D8000DecimalUnpack = ShutdownAfterEach;

struct DecimalSlotCase {
  const char *name;
  uint32_t slot;
  RecompFn fn;
  bool record;          // record at DB:$1000 (S = $0100), else header at DB:$8000
  uint16_t out;         // output start: the caller's Y for $804C
  bool bank7e;          // output in bank $7E ($804F), the stream in bank $7F
  uint16_t blocks[5];   // the output offsets of the control blocks, in order
  int count;            // control blocks unpacked before the first boundary
  uint16_t x_after;     // X (and A) on return
  uint16_t y_after;     // the stream position on return
};

// One group, mask $0F: fill byte $AA, control $80 (literal $11 first), $01
// (literal $22 last), then control bytes $00 (eight fill bytes each).
const std::vector<uint8_t> kGroup = {0xAA, 0x80, 0x11, 0x01, 0x22, 0x00, 0x00, 0x00};

GuestState DecimalSlotState(const DecimalSlotCase &c) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.dec = 1;
  st.db = 0x5A;
  st.d = 0x1234;
  uint8_t bank = c.bank7e ? 0x7F : 0x7E;
  st.a = (uint16_t)(0x3300 | bank);
  uint32_t at = (uint32_t)(bank & 1) << 16;
  if (c.record) {
    st.x = 0x1000;
    st.y = c.out;
    PutWord(&st, at + 0x1000, 0x0100);  // S
    PutWord(&st, at + 0x1002, 0x0102);  // E: met by the first group
    st.ram[at + 0x8100] = 0x02;         // P: mask $0F
    for (size_t i = 0; i < kGroup.size(); ++i) st.ram[at + 0x8101 + i] = kGroup[i];
  } else {
    st.x = 0x4321;
    st.y = 0x8765;
    PutWord(&st, at + 0x8000, 0x0004);  // E: met by the first group
    st.ram[at + 0x8002] = 0x0F;
    for (size_t i = 0; i < kGroup.size(); ++i) st.ram[at + 0x8003 + i] = kGroup[i];
  }
  return st;
}

TEST_F(Range0D8000DecimalUnpack, SlotsStepTheOutputOffsetInDecimal) {
  const DecimalSlotCase cases[] = {
      {"$8052", 0x0D8052, bank_0D_8052_M1X0, false, 0x0000, false,
       {0x0000, 0x0008, 0x0016, 0x0024, 0x0032}, 5, 0x0040, 0x000B},
      {"$8055", 0x0D8055, bank_0D_8055_M1X0, false, 0x8000, false,
       {0x8000, 0x8008, 0x8016, 0x8024, 0x8032}, 5, 0x0040, 0x000B},
      {"$804F", 0x0D804F, bank_0D_804F_M1X0, false, 0x8000, true,
       {0x8000, 0x8008, 0x8016, 0x8024, 0x8032}, 5, 0x8040, 0x000B},
      {"$8049", 0x0D8049, bank_0D_8049_M1X0, true, 0x8000, false,
       {0x8000, 0x8008, 0x8016, 0x8024, 0x8032}, 5, 0x0040, 0x0109},
      // From $1008 the boundary $1040 comes after four blocks, and the count
      // $1040 - $1008 borrows in its low digit: $0032.
      {"$804C", 0x0D804C, bank_0D_804C_M1X0, true, 0x1008, false,
       {0x1008, 0x1016, 0x1024, 0x1032, 0}, 4, 0x0032, 0x0108},
  };
  for (const DecimalSlotCase &c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunNative(c.slot, c.fn, DecimalSlotState(c));
    ASSERT_EQ(r.result, 0u);
    uint32_t base = c.bank7e ? 0x00000u : 0x10000u;
    std::vector<int> written(0x10000, -1);
    for (int b = 0; b < c.count; ++b)
      for (int i = 0; i < 8; ++i) {
        uint8_t want = 0xAA;
        if (b == 0 && i == 0) want = 0x11;
        if (b == 1 && i == 7) want = 0x22;
        written[(uint16_t)(c.blocks[b] + i)] = want;
      }
    // The blocks at their decimal offsets, and the bytes between them and
    // past the last one untouched.
    for (uint32_t off = c.out; off < (uint32_t)c.out + 0x48; ++off) {
      int want = written[off & 0xFFFF];
      ASSERT_EQ(r.ram[base + (off & 0xFFFF)], want < 0 ? 0x00 : want) << std::hex << off;
    }
    EXPECT_EQ(r.x, c.x_after);
    EXPECT_EQ(r.a, c.x_after);
    EXPECT_EQ(r.y, c.y_after);
    EXPECT_EQ(r.dec, 1);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.xf, 0);
    EXPECT_EQ(r.db, 0x5A);
    EXPECT_EQ(r.d, 0x1234);
    ExpectNativeReturn(r);
  }
}

}  // namespace
}  // namespace gamecode::range_0D8000_decimal
