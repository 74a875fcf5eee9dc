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
#define KVL_RANGE_ROWS(X) \
  X(D00F, fn) X(D01B, bank) X(D030, bank) X(D03E, fn) X(D066, fn) X(D082, fn) X(D0BC, fn) \
  X(D0EF, fn) X(D14C, fn) X(D191, bank) X(D314, fn) X(D354, fn) X(D36D, fn) X(D384, fn)

// Every entry of $F800-$FFFF built so far.
#define KVL_SPRITE_ROWS(X) X(FB90, fn) X(FBC2, fn) X(FBD9, fn) X(FBF5, fn) X(FC93, fn) X(FD2C, fn)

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
// Map-buffer cell offsets and cell tests.

TEST_F(Range01D000, CellOffsetsFromThePositionAndTheBufferSelector) {
  struct Case {
    uint8_t col, row, buffer;
    bool with_buffer;  // through $D03E
    uint16_t x, d0;
  } cases[] = {
      {0x13, 0x02, 0, false, 0x0014, 0x0004}, {0xFF, 0xFF, 0, false, 0x0837, 0x003F},
      {0x13, 0x02, 0, true, 0x0014, 0x0004},  {0x13, 0x02, 1, true, 0x0814, 0x0800},
      {0x13, 0x02, 2, true, 0x1014, 0x1000},  {0x13, 0x02, 0xFF, true, 0x1014, 0x1000},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x54] = c.col;
    st.ram[0x55] = c.row;
    st.ram[0x1F] = c.buffer;
    st.ram[0x20] = 0x01;  // the selector is the low byte of a word
    RunResult r = c.with_buffer ? RunNative(0x01D03E, fn_01_D03E_M1X0, st) : RunNative(0x01D066, fn_01_D066_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.col << " " << (int)c.row << " " << (int)c.buffer);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.a, c.x);
    EXPECT_EQ(Word(r, 0x00D0), c.d0);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.z, 0);
    EXPECT_EQ(r.n, 0);
    if (!c.with_buffer) {
      EXPECT_EQ(r.c, 0);
    }
  }
}

TEST_F(Range01D000, CellTestOfTheStoredPositionByState) {
  struct Case {
    uint16_t state;
    uint32_t cell;  // $7E offset of the cell at position $0213
    uint16_t value;
    uint8_t result;
  } cases[] = {
      {0x0006, 0x5814, 0x2E2F, 0}, {0x0006, 0x5814, 0x02FF, 0}, {0x0006, 0x5814, 0x022E, 1},
      {0x0006, 0x5014, 0x00EF, 1},  // the first buffer is not looked at
      {0x0106, 0x5014, 0x00EF, 0}, {0x0106, 0x5814, 0x022F, 1}, {0x0000, 0x5014, 0x10FF, 0},
      {0x0000, 0x5014, 0x0100, 1},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    PutWord(&st, 0x0110, 0x0213);
    PutWord(&st, 0x03, c.state);
    PutWord(&st, c.cell, c.value);
    RunResult r = RunNative(0x01D082, fn_01_D082_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << c.state << " " << c.value);
    EXPECT_EQ(r.a & 0xFF, c.result);
    EXPECT_EQ(r.y, c.result);
    EXPECT_EQ(r.z, c.result == 0);
    EXPECT_EQ(r.x, 0x0014);
    EXPECT_EQ(Word(r, 0x54), 0x0213);
    EXPECT_EQ(r.m, 1);
  }
}

TEST_F(Range01D000, CellTestOfThePositionWordAtDirectPage10) {
  struct Case {
    uint16_t position;
    uint8_t buffer;
    uint16_t value;
    uint8_t result;
    uint16_t x;
  } cases[] = {
      {0x9F38, 0, 0x022E, 0, 0x0506},  // not $022F: X stays the cell offset
      {0x9F38, 0, 0x2E2F, 0, 0x9F38},  // one of the two positions
      {0x9F58, 0, 0x022F, 0, 0x9F58},
      {0x9F3C, 0, 0x022F, 1, 0x9F3C},
      {0x9F38, 2, 0x022F, 1, 0x1506},  // buffer 2 passes whatever the position
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    PutWord(&st, 0x10, c.position);
    st.ram[0x1F] = c.buffer;
    // The cell at +$0A of the position's offset in the chosen buffer.
    uint16_t offset = (uint16_t)(8 * (c.position >> 8) + ((c.position & 0xFF) >> 2) + (c.buffer ? 0x1000 : 0));
    PutWord(&st, 0x580A + offset, c.value);
    RunResult r = RunNative(0x01D0BC, fn_01_D0BC_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << c.position << " " << c.value);
    EXPECT_EQ(r.a & 0xFF, c.result);
    EXPECT_EQ(r.y, c.result);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(Word(r, 0x54), c.position);
  }
}

// ---------------------------------------------------------------------------
// The eight-byte row between $0618 and save RAM.

TEST_F(Range01D000, RowBytesFromTheEightCells) {
  GuestState st = PlainState();
  const uint16_t cells[] = {0x03C1, 0x2FC1, 0x0165, 0x0005, 0x0060, 0x03FF, 0x1234, 0x0070};
  const uint8_t bytes[] = {0xF0, 0xF0, 0x85, 0xD5, 0x00, 0xD7, 0xEC, 0x08};
  for (uint32_t i = 0; i < 8; ++i) PutWord(&st, 0x58AA + 2 * i, cells[i]);
  RunResult r = RunNative(0x01D14C, fn_01_D14C_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r.ram[0x0618 + i], bytes[i]) << i;
  EXPECT_EQ(Word(r, 0x00D8), 0x0010);
  EXPECT_EQ(r.y, 8);
  EXPECT_EQ(r.x, 14);
  EXPECT_EQ(r.a & 0xFF, 0x08);
  EXPECT_EQ(r.m, 1);
}

TEST_F(Range01D000, RowGoesIntoTheFirstFreeRecord) {
  struct Case {
    std::vector<uint8_t> use;  // $70:0006 on
    uint8_t n;
  } cases[] = {{{1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 2}, {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
               {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0x41}, 10}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    std::vector<uint8_t> dir = {0x01, 0x00, 0x00, 0x00, 0x00, 0x03};
    dir.insert(dir.end(), c.use.begin(), c.use.end());
    st.sram_pokes.push_back({0x0000, dir});
    for (uint32_t i = 0; i < 8; ++i) st.ram[0x0618 + i] = (uint8_t)(0xA0 + i);
    RunResult r = RunNative(0x01D0EF, fn_01_D0EF_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE((int)c.n);
    uint32_t rec = 0x0100 + 0x80 * c.n;
    EXPECT_EQ(r.ram[0x0608], c.n);
    EXPECT_EQ(r.ram[0x07E4], c.n);
    EXPECT_EQ(r.sram[0x0005], 0x04);
    EXPECT_EQ(r.sram[0x0006 + c.n], (uint8_t)(c.n < 10 ? 1 : 0x42));
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r.sram[rec + 8 + i], 0xA0 + i) << i;
    EXPECT_EQ(r.sram[rec], 0x01);      // the record's header
    EXPECT_EQ(r.sram[rec + 3], 0x00);  // the marker of the set-up cleared again
    EXPECT_EQ(r.sram[0x0003], 0x00);
    EXPECT_EQ(Word(r, 0x0609), 0x0000);
    EXPECT_EQ(r.x, 0);
  }
}

TEST_F(Range01D000, RowReadBackFromTheKeptRecord) {
  GuestState st = PlainState();
  st.ram[0x07E4] = 3;
  st.sram_pokes.push_back({0x0288, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}});
  RunResult r = RunNative(0x01D191, bank_01_D191_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r.ram[0x0618 + i], 0x11 * (i + 1)) << i;
  EXPECT_EQ(r.ram[0x0608], 3);
  EXPECT_EQ(Word(r, 0x00D2), 0x0280);
  EXPECT_EQ(r.x, 0x0278);
  EXPECT_EQ(r.y, 0xFFFF);
  EXPECT_EQ(r.a & 0xFF, 0x11);
  EXPECT_EQ(r.n, 1);
  EXPECT_EQ(r.z, 0);
}

// ---------------------------------------------------------------------------
// The word fill $D354 and the buffer clears $D36D and $D384.

constexpr uint32_t kBank7E = 0x0000;  // work-RAM offset of $7E:0000

TEST_F(Range01D000, WordFillCoversTwoKilobytesAndOneByte) {
  GuestState st = PlainState();
  st.x = 0x6000;
  st.y = 0x00EF;
  st.db = 0x12;
  for (uint32_t a = 0x5FF0; a < 0x6810; ++a) st.ram[kBank7E + a] = 0x55;
  RunResult r = RunNative(0x01D354, fn_01_D354_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  for (uint32_t a = 0x6000; a < 0x6800; a += 2) {
    ASSERT_EQ(r.ram[kBank7E + a], 0xEF) << std::hex << a;
    ASSERT_EQ(r.ram[kBank7E + a + 1], 0x00) << std::hex << a;
  }
  EXPECT_EQ(r.ram[kBank7E + 0x6800], 0xEF);  // the extra byte
  EXPECT_EQ(r.ram[kBank7E + 0x6801], 0x55);
  EXPECT_EQ(r.ram[kBank7E + 0x5FFF], 0x55);
  EXPECT_EQ(r.a, 0xFFFF);
  EXPECT_EQ(r.x, 0x67FF);
  EXPECT_EQ(r.y, 0x6801);
  EXPECT_EQ(r.db, 0x12);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.z, 0);
  EXPECT_EQ(r.s, kStackTop);
}

TEST_F(Range01D000, BufferClearsFillBothMapBuffers) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint16_t second;
  } cases[] = {{0x01D36D, fn_01_D36D_M1X0, 0x022F}, {0x01D384, fn_01_D384_M1X0, 0x00EF}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x0040] = 0xC3;
    RunResult r = RunNative(c.entry, c.fn, st);
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << c.entry);
    EXPECT_EQ(r.ram[0x0040], 0x08);
    EXPECT_EQ(Word(r, kBank7E + 0x5000), 0x0064);
    EXPECT_EQ(Word(r, kBank7E + 0x57FE), 0x0064);
    EXPECT_EQ(Word(r, kBank7E + 0x5800), c.second);  // over the first fill's extra byte
    EXPECT_EQ(Word(r, kBank7E + 0x5FFE), c.second);
    EXPECT_EQ(r.ram[kBank7E + 0x6000], (uint8_t)c.second);
    EXPECT_EQ(r.ram[kBank7E + 0x6001], 0x00);
    EXPECT_EQ(r.x, 0x5FFF);
    EXPECT_EQ(r.y, 0x6001);
    EXPECT_EQ(r.a, 0xFFFF);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.stack_depth, 0);
    EXPECT_EQ(r.tier_calls, 0);
  }
}

TEST_F(Range01D000, DeadlineInsideTheFillResumesAtTheBlockMove) {
  GuestState st = PlainState();
  st.x = 0x5000;
  st.y = 0x1234;
  // The 17th store to $7E:5010 onward lands inside the move.
  EXPECT_EQ(RunWithDeadlineAtStore(0x01D354, st, kBank7E + 0x5010), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01D366u);
  EXPECT_EQ(g_cpu.DB, 0x7E);
  EXPECT_EQ(g_cpu.X, 0x500F);
  EXPECT_EQ(g_cpu.Y, 0x5011);
  EXPECT_EQ(g_cpu.A, 0x07FE - 0x0F);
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

// ---------------------------------------------------------------------------
// The row writers: the OAM image at $0180 (entry 32 on) and the high table
// at $0308, with D = $0900 and DB = 0.

struct Row {
  uint16_t y;       // [$F4]w for large rows, [$E4]w for small ones
  uint8_t count;    // [$F0]: entries minus 1
  uint8_t e6, e8;   // entries so far and the unfinished group
  uint16_t x_pos;   // [$F2]w
  uint16_t step;    // [$EC]w or [$EE]w
  uint16_t offset;  // X: the first entry's offset from $0180
};

RunResult RunRow(bool large, const Row &row) {
  GuestState st = PlainState();
  st.d = kDp;
  st.x = row.offset;
  st.y = 0x4321;
  PutWord(&st, kDp + (large ? 0xF4 : 0xE4), row.y);
  st.ram[kDp + 0xF0] = row.count;
  st.ram[kDp + 0xE6] = row.e6;
  st.ram[kDp + 0xE8] = row.e8;
  PutWord(&st, kDp + 0xF2, row.x_pos);
  PutWord(&st, kDp + (large ? 0xEC : 0xEE), row.step);
  for (uint32_t a = 0x0180; a < 0x0300; ++a) st.ram[a] = 0x55;
  for (uint32_t a = 0x0308; a < 0x0320; ++a) st.ram[a] = 0x77;
  return large ? RunNative(0x01FBF5, fn_01_FBF5_M1X0, st) : RunNative(0x01FC93, fn_01_FC93_M1X0, st);
}

TEST_F(Range01D000, RowsAreVisibleInsideTheirBandOnly) {
  struct Case {
    bool large;
    uint16_t y;
    bool visible;
  } cases[] = {
      {true, 0x00DF, true},  {true, 0x00E0, false}, {true, 0xFFF1, true}, {true, 0xFFF0, false},
      {true, 0x0000, true},  {false, 0xFFF9, true}, {false, 0xFFF8, false}, {false, 0x00DF, true},
      {false, 0x00E0, false}, {false, 0x0000, true},
  };
  for (const Case &c : cases) {
    RunResult r = RunRow(c.large, {c.y, 1, 0, 0, 0x0030, 0x0010, 0x0000});
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << c.large << " " << std::hex << c.y);
    for (uint32_t e = 0; e < 2; ++e) {
      EXPECT_EQ(r.ram[0x0181 + 4 * e], c.visible ? (uint8_t)c.y : 0xE0);
      EXPECT_EQ(r.ram[0x0180 + 4 * e], c.visible ? 0x30 + 0x10 * e : 0x55);
    }
    EXPECT_EQ(r.ram[0x0184 + 4], 0x55);  // the strip ends after two entries
    EXPECT_EQ(r.x, 8);
    EXPECT_EQ(r.y, 0x4321);
    EXPECT_EQ(r.ram[kDp + 0xE6], 2);
    // The unfinished group: fields 10 (large) or 00 (small) when visible,
    // 00 when hidden.
    EXPECT_EQ(r.ram[kDp + 0xE8], c.visible && c.large ? 0xA0 : 0x00);
    if (c.large) {
      EXPECT_EQ(Word(r, kDp + 0xF4), (uint16_t)(c.y + 0x10));  // hidden rows too
      EXPECT_EQ(Word(r, kDp + 0xE1), c.y);
    } else {
      EXPECT_EQ(Word(r, kDp + 0xE4), c.y);
    }
    EXPECT_EQ(Word(r, kDp + 0xF2), c.visible ? 0x0040 : 0x0030);
    EXPECT_EQ(r.ram[kDp + 0xF0], c.visible ? 0xFF : 0x01);
  }
}

TEST_F(Range01D000, HiddenRowsAccountForTheirFieldsInTheHighTable) {
  struct Case {
    uint8_t e6, count, e8;
    uint8_t e8_after;
    int stored_at;  // high-table offset written, or -1
  } cases[] = {
      {0x04, 2, 0x24, 0x24, -1},     // a group start: nothing stored, [$E8] kept
      {0x08, 15, 0x24, 0x24, -1},    // whole groups: none written
      {0x01, 0, 0xE4, 0x39, -1},     // n = 1 < 3: shifted by 2
      {0x01, 1, 0xE4, 0x0E, -1},     // n = 2 < 3: shifted by 4
      {0x01, 2, 0xE4, 0x03, 0x0308},  // n = 3: the group completed
      {0x02, 9, 0xE4, 0x0E, 0x0308},  // n = 10: one byte, later groups left
      {0x07, 0, 0xFC, 0x3F, 0x0309},  // p = 3, n = 1
  };
  for (const Case &c : cases) {
    RunResult r = RunRow(true, {0x00E0, c.count, c.e6, c.e8, 0x0030, 0x0010, 0x0010});
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.e6 << " " << (int)c.count);
    EXPECT_EQ(r.ram[kDp + 0xE8], c.e8_after);
    EXPECT_EQ(r.ram[kDp + 0xE6], (uint8_t)(c.e6 + c.count + 1));
    for (uint32_t a = 0x0308; a < 0x0320; ++a)
      EXPECT_EQ(r.ram[a], (int)a == c.stored_at ? c.e8_after : 0x77) << std::hex << a;
    EXPECT_EQ(r.x, 0x0010 + 4 * (c.count + 1));
    EXPECT_EQ(r.y, 0x4321);
  }
}

TEST_F(Range01D000, VisibleRowsStepAndPackEachEntrysField) {
  // The packing example: one large entry at X = $0120 after three entries.
  RunResult r = RunRow(true, {0x0040, 0, 3, 0xE4, 0x0120, 0x0010, 0x000C});
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x018C], 0x20);
  EXPECT_EQ(r.ram[0x018D], 0x40);
  EXPECT_EQ(r.ram[kDp + 0xE8], 0xF9);
  EXPECT_EQ(r.ram[kDp + 0xE6], 4);
  EXPECT_EQ(r.ram[0x0308], 0xF9);
  EXPECT_EQ(Word(r, kDp + 0xF2), 0x0120);  // one entry: no step

  // Small entries stepping left across bit 8 of X: $0108, $0100, $00F8,
  // $00F0, $00E8 from entry 2 on, the group of entries 0-3 completed.
  r = RunRow(false, {0x0050, 4, 2, 0x50, 0x0108, 0xFFF8, 0x0008});
  ASSERT_EQ(r.result, 0u);
  const uint8_t xs[] = {0x08, 0x00, 0xF8, 0xF0, 0xE8};
  for (uint32_t e = 0; e < 5; ++e) {
    EXPECT_EQ(r.ram[0x0188 + 4 * e], xs[e]) << e;
    EXPECT_EQ(r.ram[0x0189 + 4 * e], 0x50) << e;
  }
  // Fields 01, 01 complete the group over $50 >> 4; then 00, 00, 00 shift
  // in above what is left of it ($55 >> 6).
  EXPECT_EQ(r.ram[0x0308], 0x55);
  EXPECT_EQ(r.ram[0x0309], 0x77);
  EXPECT_EQ(r.ram[kDp + 0xE8], 0x01);
  EXPECT_EQ(r.ram[kDp + 0xE6], 7);
  EXPECT_EQ(Word(r, kDp + 0xF2), 0x00E8);
  EXPECT_EQ(Word(r, kDp + 0xE4), 0x0050);  // small rows leave it
  EXPECT_EQ(r.x, 0x001C);
  EXPECT_EQ(r.y, 0x4321);
}

// The large column: [$F0] + 1 entries from Y = [$F4]w down at X = [$F2]w.
RunResult RunColumn(const Row &col) {
  GuestState st = PlainState();
  st.d = kDp;
  st.x = col.offset;
  st.y = 0x4321;
  PutWord(&st, kDp + 0xF4, col.y);
  st.ram[kDp + 0xF0] = col.count;
  st.ram[kDp + 0xE6] = col.e6;
  st.ram[kDp + 0xE8] = col.e8;
  PutWord(&st, kDp + 0xF2, col.x_pos);
  for (uint32_t a = 0x0180; a < 0x0300; ++a) st.ram[a] = 0x55;
  for (uint32_t a = 0x0308; a < 0x0320; ++a) st.ram[a] = 0x77;
  return RunNative(0x01FD2C, fn_01_FD2C_M1X0, st);
}

TEST_F(Range01D000, LargeColumnsFlushAtTheirFirstGroupBoundary) {
  struct Case {
    uint8_t e6, count, e8;
    uint16_t x_pos;
    uint8_t f0_after, e8_after;
    std::vector<std::pair<uint16_t, uint8_t>> table;  // high-table bytes written
  } cases[] = {
      // The flush example: two fields 10 complete the group at $0308,
      // five entries after it, one whole group of $AA.
      {2, 6, 0xE4, 0x0040, 5, 0xAA, {{0x0308, 0xA0 | (0xE4 >> 4)}, {0x0309, 0xAA}}},
      // X bit 8 set: fields 11 and fill $FF; three entries after the
      // boundary make no whole group.
      {3, 3, 0x40, 0x0140, 3, 0xFF, {{0x0308, 0xC0 | (0x40 >> 2)}}},
      // No boundary: [$F0] kept, two fields 10 above ($3C >> 4).
      {5, 1, 0x3C, 0x0020, 1, 0xA3, {}},
      // From a group start, 16 entries: the boundary at the 4th, three
      // whole groups after it.
      {0, 15, 0x00, 0x0180, 12, 0xFF, {{0x0308, 0xFF}, {0x0309, 0xFF}, {0x030A, 0xFF}, {0x030B, 0xFF}}},
  };
  for (const Case &c : cases) {
    RunResult r = RunColumn({0x0010, c.count, c.e6, c.e8, c.x_pos, 0, (uint16_t)(4 * c.e6)});
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.e6 << " " << (int)c.count);
    int n = c.count + 1;
    EXPECT_EQ(r.ram[kDp + 0xE6], (uint8_t)(c.e6 + n));
    EXPECT_EQ(r.ram[kDp + 0xF0], c.f0_after);
    EXPECT_EQ(r.ram[kDp + 0xE8], c.e8_after);
    for (uint32_t a = 0x0308; a < 0x0320; ++a) {
      uint8_t want = 0x77;
      for (auto &t : c.table)
        if (t.first == a) want = t.second;
      EXPECT_EQ(r.ram[a], want) << std::hex << a;
    }
    for (int k = 0; k < n; ++k) {
      uint32_t e = 0x0180 + 4 * (c.e6 + k);
      uint16_t y = (uint16_t)(0x10 + 16 * k);
      bool visible = y < 0xE0;  // from $00E0 on the entries are parked
      EXPECT_EQ(r.ram[e], visible ? (uint8_t)c.x_pos : 0xE0) << k;
      EXPECT_EQ(r.ram[e + 1], visible ? (uint8_t)y : 0xE0) << k;
    }
    EXPECT_EQ(r.ram[0x0180 + 4 * (c.e6 + n)], 0x55);
    EXPECT_EQ(Word(r, kDp + 0xF4), (uint16_t)(0x0010 + 16 * n));
    EXPECT_EQ(Word(r, kDp + 0xE1), (uint16_t)(0x0010 + 16 * (n - 1)));
    EXPECT_EQ(r.ram[kDp + 0xE0], (uint8_t)c.x_pos);
    EXPECT_EQ(r.x, 4 * (c.e6 + n));
    EXPECT_EQ(Word(r, kDp + 0xFC), r.x);
    EXPECT_EQ(r.y, 0x4321);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.xf, 0);
  }
}

TEST_F(Range01D000, LargeColumnEntriesOutsideTheBandAreParkedButKeepTheirField) {
  // From Y = $00C0 down: $00C0 and $00D0 visible, $00E0 and $00F0 hidden.
  RunResult r = RunColumn({0x00C0, 3, 0, 0x00, 0x0030, 0, 0});
  ASSERT_EQ(r.result, 0u);
  const uint8_t y1[] = {0xC0, 0xD0, 0xE0, 0xE0};
  const uint8_t x0[] = {0x30, 0x30, 0xE0, 0xE0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r.ram[0x0180 + 4 * k], x0[k]) << k;
    EXPECT_EQ(r.ram[0x0181 + 4 * k], y1[k]) << k;
  }
  EXPECT_EQ(r.ram[0x0308], 0xAA);  // four fields 10, hidden entries too
  // Above the top: $FFF1 is visible, $FFF0 hidden.
  r = RunColumn({0xFFF0, 1, 0, 0x00, 0x0030, 0, 0});
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x0180], 0xE0);
  EXPECT_EQ(r.ram[0x0181], 0xE0);
  EXPECT_EQ(r.ram[0x0184], 0x30);
  EXPECT_EQ(r.ram[0x0185], 0x00);
  r = RunColumn({0xFFF1, 0, 0, 0x00, 0x0030, 0, 0});
  EXPECT_EQ(r.ram[0x0181], 0xF1);
}

}  // namespace
}  // namespace gamecode
