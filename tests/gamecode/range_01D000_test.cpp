// The generated routines of bank 01 $D000-$DFFF and $F800-$FFFF on the
// reconstructed image: their dispatch rows and names, the guarded multiply
// with its NMITIMEN writes and the step counter at direct page $1A, run
// natively.

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "harness.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"

// Every entry of $D000-$DFFF built so far: address and name prefix.
#define KVL_RANGE_ROWS(X) X(D00F, fn) X(D01B, bank) X(D030, bank) X(D314, fn)

// Every entry of $F800-$FFFF built so far.
#define KVL_SPRITE_ROWS(X) X(FB90, fn) X(FBC2, fn) X(FBD9, fn)

#define KVL_DECLARE(a, p)                   \
  uint32_t p##_01_##a##_M1X0(CpuState *cpu); \
  void p##_01_##a(CpuState *cpu);
KVL_RANGE_ROWS(KVL_DECLARE)
KVL_SPRITE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE

namespace gamecode {
namespace {

class Range01D000 : public ::testing::Test {
 protected:
  void TearDown() override {
    interp_bridge_set_master_deadline(0);
    Shutdown();
  }
};

// The values written to NMITIMEN during a run, in order.
std::vector<uint8_t> NmitimenWrites(const RunResult &r) {
  std::vector<uint8_t> out;
  for (const RegWrite &w : r.writes)
    if (w.addr == 0x4200) out.push_back(w.value);
  return out;
}

// ---------------------------------------------------------------------------
// Rows, wrappers and aliases.

TEST_F(Range01D000, EveryEntryHasItsRowWrapperAndAlias) {
  struct Expect {
    uint32_t addr;
    RecompFn m1x0;
  } rows[] = {
#define KVL_ROW(a, p) {0x01##a, p##_01_##a##_M1X0},
      KVL_RANGE_ROWS(KVL_ROW) KVL_SPRITE_ROWS(KVL_ROW)
#undef KVL_ROW
  };
  for (const Expect &e : rows) EXPECT_TRUE(RowHoldsOnly(e.addr, 2, e.m1x0));
  void (*aliases[])(CpuState *) = {
#define KVL_ALIAS(a, p) p##_01_##a,
      KVL_RANGE_ROWS(KVL_ALIAS) KVL_SPRITE_ROWS(KVL_ALIAS)
#undef KVL_ALIAS
  };
  for (auto *a : aliases) EXPECT_NE(a, nullptr);
}

// ---------------------------------------------------------------------------
// The guarded multiply $D314.

TEST_F(Range01D000, MultiplyGivesTheProductInBothHalvesAndItsScratch) {
  struct Case {
    uint8_t a, b;
    uint16_t product;
    uint8_t n, z;
  } cases[] = {
      {0xFF, 0xFF, 0xFE01, 0, 0}, {0x00, 0x37, 0x0000, 0, 1}, {0x37, 0x00, 0x0000, 0, 1},
      {0x10, 0x10, 0x0100, 0, 1}, {0x0C, 0x0B, 0x0084, 1, 0}, {0x01, 0x9A, 0x009A, 1, 0},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.a = (uint16_t)(c.b << 8 | c.a);
    st.c = 1;
    st.v = 1;
    st.x = 0x1234;
    st.y = 0x5678;
    st.ram[0x0046] = 1;
    RunResult r = RunNative(0x01D314, fn_01_D314_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.a, c.product) << std::hex << (int)c.a << " " << (int)c.b;
    EXPECT_EQ(r.ram[0x0C7E], (uint8_t)c.product);
    EXPECT_EQ(r.ram[0x0C7F], (uint8_t)(c.product >> 8));
    EXPECT_EQ(r.n, c.n);
    EXPECT_EQ(r.z, c.z);
    EXPECT_EQ(r.c, 1);
    EXPECT_EQ(r.v, 1);
    EXPECT_EQ(r.x, 0x1234);
    EXPECT_EQ(r.y, 0x5678);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.s, kStackTop);
  }
}

TEST_F(Range01D000, MultiplyWritesNmitimenOnlyWhileTheGuardByteIsClear) {
  struct Case {
    uint8_t guard;
    std::vector<uint8_t> writes;
  } cases[] = {{0x00, {0x00, 0x81}}, {0x01, {}}, {0x80, {}}, {0xFF, {}}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.a = 0x0302;
    st.ram[0x0046] = c.guard;
    RunResult r = RunNative(0x01D314, fn_01_D314_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.a, 0x0006);
    EXPECT_EQ(NmitimenWrites(r), c.writes) << (int)c.guard;
  }
}

TEST_F(Range01D000, DeadlineAfterTheProductResumesAtTheNmiWriteWithTheProductStored) {
  GuestState st = PlainState();
  st.a = 0xFFFF;
  // The second store to $0C7E is the product's low byte; the next group
  // start, the write of $81, yields.
  EXPECT_EQ(RunWithDeadlineAtStore(0x01D314, st, 0x0C7E, 2), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01D347u);
  EXPECT_EQ(g_ram[0x0C7E], 0x01);
  EXPECT_EQ(g_ram[0x0C7F], 0xFE);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x00);  // $0046 loaded: the NMI write still to come
}

// ---------------------------------------------------------------------------
// The step counter at direct page $1A and the row $0104.

TEST_F(Range01D000, CounterStepsWrapAndGiveTheRow) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint8_t in, out, row, carry;
  } cases[] = {
      {0x01D00F, fn_01_D00F_M1X0, 0x0E, 0x00, 0xA8, 0},   // wraps to 0
      {0x01D00F, fn_01_D00F_M1X0, 0x00, 0x02, 0xB0, 0},
      {0x01D00F, fn_01_D00F_M1X0, 0x0A, 0x0C, 0xD8, 0},
      {0x01D00F, fn_01_D00F_M1X0, 0x0F, 0x11, 0xE8, 0},   // odd: passes $10
      {0x01D030, bank_01_D030_M1X0, 0x00, 0x0E, 0xE0, 0},  // wraps to $0E
      {0x01D030, bank_01_D030_M1X0, 0x01, 0x0E, 0xE0, 0},  // $FF, then $0E
      {0x01D030, bank_01_D030_M1X0, 0x08, 0x06, 0xC0, 0},
      {0x01D030, bank_01_D030_M1X0, 0x0E, 0x0C, 0xD8, 0},
      {0x01D01B, bank_01_D01B_M1X0, 0x02, 0x02, 0xB0, 0},
      {0x01D01B, bank_01_D01B_M1X0, 0x04, 0x04, 0xB8, 0},
      {0x01D01B, bank_01_D01B_M1X0, 0x06, 0x06, 0xC0, 0},
      {0x01D01B, bank_01_D01B_M1X0, 0x08, 0x08, 0xC8, 0},
      {0x01D01B, bank_01_D01B_M1X0, 0x0C, 0x0C, 0xD8, 0},
      {0x01D01B, bank_01_D01B_M1X0, 0x16, 0x16, 0x00, 1},  // product $58: no borrow
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x1A] = c.in;
    st.ram[0x0046] = 1;
    RunResult r = RunNative(c.entry, c.fn, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x1A], c.out) << std::hex << c.entry << " " << (int)c.in;
    EXPECT_EQ(r.ram[0x0104], c.row) << std::hex << c.entry << " " << (int)c.in;
    EXPECT_EQ(r.ram[0x0047], 0x80);
    EXPECT_EQ(r.a & 0xFF, 0x80);
    EXPECT_EQ(r.a >> 8, 0x00);
    EXPECT_EQ(r.n, 1);
    EXPECT_EQ(r.z, 0);
    EXPECT_EQ(r.c, c.carry);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.stack_depth, 0);
    EXPECT_EQ(r.tier_calls, 0);
  }
}

TEST_F(Range01D000, DeadlinesInTheDownStepYieldAtTheWrapOrAtTheRowEntry) {
  struct Case {
    uint8_t in;
    uint32_t resume;
  } cases[] = {{0x06, 0x01D01Bu}, {0x00, 0x01D038u}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x1A] = c.in;
    st.ram[0x0046] = 1;
    // The second decrement stores $1A; the next group start yields: the
    // tail call's entry, or the wrap store.
    EXPECT_EQ(RunWithDeadlineAtStore(0x01D030, st, 0x001A, 2), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), c.resume) << (int)c.in;
    EXPECT_EQ(g_ram[0x1A], (uint8_t)(c.in - 2));  // stepped, not yet wrapped
    EXPECT_EQ(g_ram[0x0104], 0x00);                // the row not yet written
  }
}

// ---------------------------------------------------------------------------
// The sprite list's offset readers, under D = $0900 with the list at
// $7E:2000.

constexpr uint32_t kDp = 0x0900;

GuestState SpriteState(uint16_t base_x, uint16_t base_y, uint8_t mask, uint8_t add_large, uint8_t add_small,
                       const std::vector<uint8_t> &list) {
  GuestState st = PlainState();
  st.d = kDp;
  st.db = 0x7E;
  st.y = 0x2000;
  PutWord(&st, kDp + 0x88, base_x);
  PutWord(&st, kDp + 0x8A, base_y);
  Put(&st, kDp + 0xE9, {mask, add_large, add_small});
  Put(&st, 0x2000, list);
  return st;
}

TEST_F(Range01D000, OffsetReadersAddTheSignedBytesToTheBases) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint16_t base_x, base_y;
    uint8_t mask, add_large, add_small;
    std::vector<uint8_t> list;
    uint32_t out;  // the result's direct-page offset
    uint16_t value;
    uint16_t y_after;
  } cases[] = {
      {0x01FBD9, fn_01_FBD9_M1X0, 0x0040, 0, 0x00, 0x00, 0x00, {0xF8}, 0xF2, 0x0038, 0x2001},
      {0x01FBD9, fn_01_FBD9_M1X0, 0x0100, 0, 0xFF, 0xF1, 0xF9, {0x00}, 0xF2, 0x00F0, 0x2001},
      {0x01FBD9, fn_01_FBD9_M1X0, 0x0100, 0, 0xFF, 0xF1, 0xF9, {0x10}, 0xF2, 0x00E0, 0x2001},
      {0x01FBD9, fn_01_FBD9_M1X0, 0xFFF0, 0, 0x00, 0x00, 0x00, {0x7F}, 0xF2, 0x006F, 0x2001},  // past $FFFF
      {0x01FBD9, fn_01_FBD9_M1X0, 0x0008, 0, 0x00, 0x00, 0x00, {0xF0}, 0xF2, 0xFFF8, 0x2001},  // below 0
      {0x01FBC2, fn_01_FBC2_M1X0, 0, 0x0020, 0xFF, 0xF1, 0xF9, {0xF0}, 0xF4, 0x0010, 0x2001},  // no mask
      {0x01FBC2, fn_01_FBC2_M1X0, 0, 0xFFF8, 0x00, 0x00, 0x00, {0x10}, 0xF4, 0x0008, 0x2001},
      {0x01FB90, fn_01_FB90_M1X0, 0x0050, 0x0030, 0x00, 0x00, 0x00, {0x10, 0x08, 0xAA}, 0xF2, 0x0060, 0x2002},
      {0x01FB90, fn_01_FB90_M1X0, 0x0050, 0x0030, 0x00, 0x00, 0x00, {0x10, 0x08, 0xAA}, 0xE4, 0x0038, 0x2002},
      {0x01FB90, fn_01_FB90_M1X0, 0x0050, 0x0030, 0xFF, 0xF1, 0xF9, {0x10, 0xF8, 0x01}, 0xF2, 0x0038, 0x2002},
      {0x01FB90, fn_01_FB90_M1X0, 0x0050, 0x0030, 0xFF, 0xF1, 0xF9, {0x10, 0xF8, 0x01}, 0xE4, 0x0028, 0x2002},
  };
  for (const Case &c : cases) {
    GuestState st = SpriteState(c.base_x, c.base_y, c.mask, c.add_large, c.add_small, c.list);
    st.x = 0x0024;
    RunResult r = RunNative(c.entry, c.fn, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r, kDp + c.out), c.value) << std::hex << c.entry << " " << (int)c.list[0];
    EXPECT_EQ(r.y, c.y_after);
    EXPECT_EQ(r.x, 0x0024);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.xf, 0);
    EXPECT_EQ(r.s, kStackTop);
  }
}

}  // namespace
}  // namespace gamecode
