// The generated step sequences of bank 01 $E000-$EBFF on the reconstructed
// image: the common drawing routine $E30C, the step tables, and the step
// handlers that end each step with PLB and RTL on the sequence's stack. The
// drawing routines they call (bank 01 $A000-$DFFF) are the image's
// stand-ins; the records are the image's test records at $0D:D000.
//
// Sections, in file order: The step tables; The common routine $E30C; The
// wait step and the stepping handlers; The block-list handlers; Sequence
// starts, the request step and the jump steps; Deadlines.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

#include "bank01_call_watch.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"
#include "snes/snes.h"

#define KVL_RANGE_ROWS(X)                                                                        \
  X(E27B) X(E2BF) X(E303) X(E30C) X(E39D) X(E3AF) X(E3C5) X(E3D1) X(E3E6) X(E406) X(E422)       \
  X(E437) X(E467) X(E47B) X(E494) X(E4AD) X(E4C1) X(E4CC) X(E4E0) X(E4F1) X(E505) X(E51B)       \
  X(E531) X(E556) X(E561) X(E575) X(E580) X(EA26)

#define KVL_DECLARE(a) KVL_DECLARE_ENTRY(bank, 01, a, M1X0)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE
uint32_t fn_01_CCB5_M1X0(CpuState *cpu);

namespace gamecode::range_01E30C {
namespace {

class Range01E000Steps : public ShutdownClearingDeadline {};

constexpr uint16_t kDp = 0x0C00;        // the direct page of the menu chain
constexpr uint16_t kRecordBase = 0xD000;  // the word at $0D:8018 in the image
constexpr uint16_t kSavedDb = 0x5A;     // the DB byte the dispatcher saved

uint16_t Word(const std::vector<uint8_t> &ram, uint32_t off) {
  return (uint16_t)(ram[off] | ram[off + 1] << 8);
}

// Byte offset of a LoROM address in the image.
size_t Rom(uint32_t addr24) { return (addr24 >> 16) * 0x8000 + (addr24 & 0x7FFF); }
uint16_t RomWord(uint32_t addr24) {
  const std::vector<uint8_t> &img = GuestImage();
  return (uint16_t)(img[Rom(addr24)] | img[Rom(addr24) + 1] << 8);
}

// The chain's state: D = $0C00, DB = $01, the work RAM zero but for a
// pattern in the two source buffers of the copies, record offset and step
// index as given, source buffer $59D2.
GuestState Chain(uint16_t offset, uint8_t step) {
  GuestState st = PlainState();
  st.d = kDp;
  st.db = 0x01;
  PutWord(&st, kDp + 0x32, offset);
  PutWord(&st, kDp + 0x30, 0x59D2);
  st.ram[kDp + 0x07] = step;
  st.ram[kDp + 0x08] = 0xA5;  // the index's high byte, never touched
  for (uint32_t i = 0; i < 0x3DD; ++i) {
    st.ram[0x51D2 + i] = (uint8_t)(i * 7 + 1);
    st.ram[0x59D2 + i] = (uint8_t)(i * 5 + 3);
  }
  return st;
}
// A step handler's entry: the JSL that started the sequence, the saved DB
// on top of its return address.
GuestState Step(uint16_t offset, uint8_t step) {
  GuestState st = Chain(offset, step);
  st.call_size = 3;
  st.push_bytes = {(uint8_t)kSavedDb};
  return st;
}

// What every handler leaves on the stack side: the saved DB pulled, the
// JSL's return taken, a normal result and no native frame left.
void ExpectStepEnded(const RunResult &r) {
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.db, kSavedDb);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.stack_depth, 0);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.xf, 0);
}

// The 20-byte record of the image at the record offset.
struct Record {
  uint16_t w[10];
};
Record RecordAt(uint16_t offset) {
  Record r;
  uint16_t addr = (uint16_t)(kRecordBase + offset);
  for (int i = 0; i < 10; ++i) r.w[i] = RomWord(0x0D0000 + addr + 2 * i);
  return r;
}

// Every word of a rectangle of bank $7E holds v, but for the words in skip
// (drawn over later).
void ExpectFilled(const std::vector<uint8_t> &ram, uint16_t start, uint16_t words, uint16_t rows,
                  uint16_t v, const std::set<uint16_t> &skip = {}) {
  for (uint16_t row = 0; row < rows; ++row)
    for (uint16_t i = 0; i < words; ++i) {
      uint32_t off = (uint16_t)(start + row * 0x40 + 2 * i);
      if (skip.count((uint16_t)off)) continue;
      EXPECT_EQ(Word(ram, off), v) << std::hex << "$7E:" << (off & 0xFFFF);
    }
}

// The words of the outline that $CD20 draws for the record's box (corners
// +0 top-left, +2 bottom-left, +4 top-right, +6 bottom-right).
std::set<uint16_t> BoxWords(const uint16_t corner[4]) {
  std::set<uint16_t> out;
  for (uint16_t o = corner[0]; o <= corner[2]; o += 2) out.insert(o), out.insert((uint16_t)(o + corner[1] - corner[0]));
  for (uint16_t o = corner[0]; o <= corner[1]; o += 0x40) out.insert(o), out.insert((uint16_t)(o + corner[2] - corner[0]));
  return out;
}

// The outline with the base word $0C00: corners $3A, rows $3B, columns $3C,
// flipped into the other edges and corners.
void ExpectBox(const std::vector<uint8_t> &ram, const uint16_t c[4]) {
  EXPECT_EQ(Word(ram, c[0]), 0x0C3A);
  EXPECT_EQ(Word(ram, c[1]), 0x8C3A);
  EXPECT_EQ(Word(ram, c[2]), 0x4C3A);
  EXPECT_EQ(Word(ram, c[3]), 0xCC3A);
  EXPECT_EQ(Word(ram, c[0] + 2u), 0x0C3B);
  EXPECT_EQ(Word(ram, c[1] + 2u), 0x8C3B);
  EXPECT_EQ(Word(ram, c[0] + 0x40u), 0x0C3C);
  EXPECT_EQ(Word(ram, c[2] + 0x40u), 0x4C3C);
}

TEST_F(Range01E000Steps, EveryEntryHasItsRowWrapperAndAlias) {
  EXPECT_EQ(DispatchRowsIn(0x01E000, 0x01E594), 27u);
  ExpectRowsAndAliases({
#define KVL_ROW(a) {0x01##a, 2, bank_01_##a##_M1X0, bank_01_##a},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
}

// ---------------------------------------------------------------------------
// The step tables.

TEST_F(Range01E000Steps, StepTablesHoldTheHandlersOfEveryStep) {
  // Handler of each entry, by handler and entry numbers.
  struct Uses {
    uint16_t handler;
    std::vector<int> entries;
  };
  auto build = [](int n, std::initializer_list<Uses> uses) {
    std::vector<uint16_t> t((size_t)n, 0);
    for (const Uses &u : uses)
      for (int i : u.entries) {
        EXPECT_EQ(t[(size_t)i], 0) << "entry " << i << " listed twice";
        t[(size_t)i] = u.handler;
      }
    for (int i = 0; i < n; ++i) EXPECT_NE(t[(size_t)i], 0) << "entry " << i << " not listed";
    return t;
  };
  std::vector<uint16_t> e9f0 = build(
      27, {{0xDFB4, {0}}, {0xE27B, {1}}, {0xE39D, {2, 4, 6, 8}},
           {0xE303, {3, 5, 7, 9, 11, 15, 17, 19, 21, 23, 25}}, {0xE3AF, {10, 16}}, {0xE3C5, {12}},
           {0xB279, {13}}, {0xB28E, {14}}, {0xE3D1, {18, 20, 22, 24}}, {0xB321, {26}}});
  std::vector<uint16_t> ea2f = build(
      117, {{0xB666, {0}}, {0xE2BF, {1, 84}}, {0xE39D, {2, 4, 6, 8, 85, 87, 89, 91}},
            {0xE303, {3,  5,  7,  9,  11, 13, 15, 19, 21, 23, 25, 27,  29,  31,  34,  36,  38,
                      40, 42, 44, 48, 50, 52, 54, 56, 58, 60, 62, 64,  66,  69,  73,  75,  77,
                      79, 81, 86, 88, 90, 92, 94, 96, 98, 102, 104, 106, 108, 110, 112, 114}},
            {0xE47B, {10, 22}}, {0xE494, {12, 20}}, {0xE4AD, {14, 18}}, {0xE4C1, {16}},
            {0xB2DB, {17, 46}},
            {0xE3D1, {24, 28, 30, 59, 63, 65, 74, 76, 78, 80, 107, 109, 111, 113}},
            {0xE3E6, {26}}, {0xB361, {32}}, {0xE4CC, {33, 57}}, {0xE4E0, {35, 55}},
            {0xE4F1, {37, 53}}, {0xE505, {39, 51}}, {0xE51B, {41, 49}}, {0xE531, {43, 47}},
            {0xE556, {45}}, {0xE580, {61}}, {0xB321, {67, 116}}, {0xE561, {68, 72}}, {0xE575, {70}},
            {0xB279, {71}}, {0xB379, {82}}, {0xB6AE, {83}}, {0xE406, {93, 105}},
            {0xE422, {95, 103}}, {0xE437, {97, 101}}, {0xE467, {99}}, {0xB6E3, {100}},
            {0xEA26, {115}}});
  std::vector<uint16_t> ead5 = build(
      34, {{0xB6AE, {0}}, {0xE2BF, {1}}, {0xE39D, {2, 4, 6, 8}},
           {0xE303, {3, 5, 7, 9, 11, 13, 15, 19, 21, 23, 25, 27, 29, 31}}, {0xE406, {10, 22}},
           {0xE422, {12, 20}}, {0xE437, {14, 18}}, {0xE467, {16}}, {0xB6E3, {17}},
           {0xE3D1, {24, 26, 28, 30}}, {0xEA26, {32}}, {0xB321, {33}}});
  struct Table {
    uint32_t addr;
    const std::vector<uint16_t> *want;
  } tables[] = {{0x01E9F0, &e9f0}, {0x01EA2F, &ea2f}, {0x01EAD5, &ead5}};
  for (const Table &t : tables)
    for (size_t i = 0; i < t.want->size(); ++i)
      EXPECT_EQ(RomWord(t.addr + 2 * (uint32_t)i), (*t.want)[i]) << std::hex << t.addr << " entry " << std::dec << i;
  // $EAD5 is the tail of $EA2F; $EA26 lies between the first two tables.
  EXPECT_EQ(0x01EA2Fu + 83 * 2, 0x01EAD5u);
  EXPECT_EQ(0x01E9F0u + 27 * 2, 0x01EA26u);
  // Every handler of this range that a table names has its native step.
  for (const Table &t : tables)
    for (uint16_t h : *t.want)
      if (h >= 0xE000) {
        const DispatchEntry *row = DispatchRow(0x010000u | h);
        ASSERT_NE(row, nullptr) << std::hex << h;
        EXPECT_NE(row->fn[2], nullptr) << std::hex << h;
      }
  // A two-visit handler's test value is the index $E30C leaves on its later
  // entry: both of its entries are in the table, the later one at n/2 - 1.
  struct TwoVisit {
    uint16_t handler;
    const std::vector<uint16_t> *table;
    uint8_t n;
  } two[] = {{0xE3AF, &e9f0, 0x22}, {0xE406, &ead5, 0x2E}, {0xE422, &ead5, 0x2A},
             {0xE437, &ead5, 0x26}, {0xE47B, &ea2f, 0x2E}, {0xE494, &ea2f, 0x2A},
             {0xE4AD, &ea2f, 0x26}, {0xE4CC, &ea2f, 0x74}, {0xE4E0, &ea2f, 0x70},
             {0xE4F1, &ea2f, 0x6C}, {0xE505, &ea2f, 0x68}, {0xE51B, &ea2f, 0x64},
             {0xE531, &ea2f, 0x60}, {0xE561, &ea2f, 0x92}};
  for (const TwoVisit &v : two) EXPECT_EQ((*v.table)[v.n / 2 - 1], v.handler) << std::hex << v.handler;
}

// ---------------------------------------------------------------------------
// The common routine $E30C.

TEST_F(Range01E000Steps, CommonRoutineDrawsTheRecordAndAdvancesTheStepIndex) {
  struct Case {
    uint16_t offset;
    uint8_t step, step_after;
  } cases[] = {{0x0000, 0x10, 0x12}, {0x0014, 0xFE, 0x00}, {0x012C, 0xFF, 0x01}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    GuestState st = Chain(c.offset, c.step);
    RunResult r = RunNative(0x01E30C, bank_01_E30C_M1X0, st);
    Record rec = RecordAt(c.offset);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(Word(r.ram, kDp + 0x3E), kRecordBase + c.offset);
    EXPECT_EQ(r.ram[kDp + 0x07], c.step_after);
    EXPECT_EQ(r.ram[kDp + 0x08], 0xA5);
    // The box: attribute $0C00 and the corners (the border routine keeps
    // them); the second fill's parameters are the last in $00D0-$00D6.
    EXPECT_EQ(Word(r.ram, 0xD8), rec.w[1]);
    EXPECT_EQ(Word(r.ram, 0xDA), rec.w[2]);
    EXPECT_EQ(Word(r.ram, 0xDC), rec.w[3]);
    EXPECT_EQ(Word(r.ram, 0xD6), 0x022F);
    EXPECT_EQ(Word(r.ram, 0xD2), rec.w[5]);
    // The copy to $7E:21D2 runs before the first fill and the outline (both
    // drawn over it), the copy from the buffer at $30 before the second.
    std::set<uint16_t> box = BoxWords(rec.w);
    for (uint32_t i = 0; i < 0x3DD; ++i) {
      uint16_t at = (uint16_t)((0x21D2 + i) & ~1u);
      const unsigned off = (unsigned)(at - rec.w[7]);
      bool filled = at >= rec.w[7] && off % 0x40 < 2u * rec.w[8] && off / 0x40 < rec.w[9];
      if (box.count(at) || filled) continue;
      EXPECT_EQ(r.ram[0x21D2 + i], st.ram[0x51D2 + i]) << std::hex << 0x21D2 + i;
    }
    EXPECT_EQ(r.ram[0x71D2], st.ram[0x59D2]);
    EXPECT_EQ(r.ram[0x75AE], st.ram[0x59D2 + 0x3DC]);
    ExpectFilled(r.ram, rec.w[7], rec.w[8], rec.w[9], 0x00EF, box);
    ExpectFilled(r.ram, rec.w[4], rec.w[5], rec.w[6], 0x022F);
    ExpectBox(r.ram, rec.w);
    // Request slot 1 from $D7D2-$D7D9, pending flag raised.
    const std::vector<uint8_t> &img = GuestImage();
    EXPECT_EQ(memcmp(&r.ram[0x388], &img[Rom(0x01D7D2)], 8), 0);
    // Slot 0 from $A05F-$A065 before it (its eighth byte, at $0387, is
    // slot 1's first, overwritten by the second copy).
    EXPECT_EQ(memcmp(&r.ram[0x380], &img[Rom(0x01A05F)], 7), 0);
    EXPECT_EQ(r.ram[0x37F], 0x80);
    EXPECT_EQ(r.ram[0x37D], 0x80);
    // What $D7BC leaves.
    EXPECT_EQ(r.a & 0xFF, 0x80);
    EXPECT_EQ(r.x, 0xFFFF);
    EXPECT_EQ(r.y, 0x0000);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.xf, 0);
    Shutdown();
  }
}

TEST_F(Range01E000Steps, RecordOffsetIsUsedUncheckedAndReadsCarryIntoTheNextBank) {
  // Off the record grid, and past the top of the 16-bit sum: offset $3007
  // gives the record address $0007, whose bank-$0D bytes are low work RAM
  // (a rectangle and box the outline and fills can draw).
  {
    GuestState st = Chain(0x3007, 0);
    const uint16_t record[10] = {0x2104, 0x2204, 0x2114, 0x2214, 0x7290,
                                 3,      2,      0x2290, 4,      1};
    for (int i = 0; i < 10; ++i) PutWord(&st, 7 + 2 * (uint32_t)i, record[i]);
    RunResult r = RunNative(0x01E30C, bank_01_E30C_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r.ram, kDp + 0x3E), 0x0007);
    EXPECT_EQ(Word(r.ram, 0xD8), 0x2204);
    EXPECT_EQ(Word(r.ram, 0xDA), 0x2114);
    EXPECT_EQ(Word(r.ram, 0xDC), 0x2214);
    ExpectFilled(r.ram, 0x2290, 4, 1, 0x00EF);
    ExpectFilled(r.ram, 0x7290, 3, 2, 0x022F);
    Shutdown();
  }
  // The record at $0D:FFF8: the corners from the end of bank $0D, both
  // rectangles from $0E:0000-$000B, which is low work RAM.
  GuestState st = Chain((uint16_t)(0xFFF8 - kRecordBase), 0x40);
  const uint16_t rects[6] = {0x7400, 2, 1, 0x2400, 3, 2};  // second, then first
  for (int i = 0; i < 6; ++i) PutWord(&st, 2 * (uint32_t)i, rects[i]);
  RunResult r = RunNative(0x01E30C, bank_01_E30C_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Word(r.ram, kDp + 0x3E), 0xFFF8);
  EXPECT_EQ(Word(r.ram, 0xD8), RomWord(0x0DFFFA));
  EXPECT_EQ(Word(r.ram, 0xDA), RomWord(0x0DFFFC));
  EXPECT_EQ(Word(r.ram, 0xDC), RomWord(0x0DFFFE));
  EXPECT_NE(RomWord(0x0DFFFA), 0);
  ExpectFilled(r.ram, 0x2400, 3, 2, 0x00EF);
  ExpectFilled(r.ram, 0x7400, 2, 1, 0x022F);
  EXPECT_EQ(Word(r.ram, 0x7404), st.ram[0x59D2 + 0x7404 - 0x71D2] |
                                                st.ram[0x59D2 + 0x7405 - 0x71D2] << 8)
      << "only two words of that row";
  EXPECT_EQ(r.ram[kDp + 0x07], 0x42);
}

// ---------------------------------------------------------------------------
// The wait step and the stepping handlers.

// Runs handler fn once per call on one machine, each call a new step of the
// sequence (the dispatcher's JSL return and saved DB pushed again).
struct Sequence {
  explicit Sequence(const GuestState &st) {
    BootNative();
    EnterState(st);
  }
  uint32_t Call(RecompFn fn, uint32_t entry24) {
    g_cpu.S = kStackTop;
    g_ram[g_cpu.S--] = 0x00;
    g_ram[g_cpu.S--] = (uint8_t)((kReturn16 - 1) >> 8);
    g_ram[g_cpu.S--] = (uint8_t)(kReturn16 - 1);
    g_ram[g_cpu.S--] = (uint8_t)kSavedDb;
    g_cpu.DB = 0x01;
    g_cpu.PB = (uint8_t)(entry24 >> 16);
    g_cpu.host_return_valid = 3;
    cpu_tailcall_inherit_return_context((uint16_t)(g_cpu.S + 1), 3);
    uint32_t r = fn(&g_cpu);
    EXPECT_EQ(g_cpu.S, kStackTop);
    EXPECT_EQ(g_cpu.DB, kSavedDb);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    return r;
  }
};

TEST_F(Range01E000Steps, WaitStepAdvancesOnTheCallThatCountsToZero) {
  struct Case {
    uint8_t count;
    int calls;  // calls until the step index moves
  } cases[] = {{5, 5}, {3, 3}, {1, 1}, {0, 256}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count);
    GuestState st = Chain(0x0028, 0x06);
    st.ram[kDp + 0x78] = c.count;
    Sequence seq(st);
    for (int i = 1; i < c.calls; ++i) {
      ASSERT_EQ(seq.Call(bank_01_E303_M1X0, 0x01E303), 0u);
      ASSERT_EQ(g_ram[kDp + 0x07], 0x06) << "call " << i;
      ASSERT_EQ(g_ram[kDp + 0x78], (uint8_t)(c.count - i));
    }
    ASSERT_EQ(seq.Call(bank_01_E303_M1X0, 0x01E303), 0u);
    EXPECT_EQ(g_ram[kDp + 0x07], 0x08);
    EXPECT_EQ(g_ram[kDp + 0x78], 0x00);
    EXPECT_EQ(g_ram[kDp + 0x08], 0xA5);
    EXPECT_EQ(g_ram[kDp + 0x32] | g_ram[kDp + 0x33] << 8, 0x0028);
    Shutdown();
  }
  // The advance tail wraps the index byte.
  GuestState st = Chain(0, 0xFE);
  st.ram[kDp + 0x78] = 1;
  Sequence seq(st);
  ASSERT_EQ(seq.Call(bank_01_E303_M1X0, 0x01E303), 0u);
  EXPECT_EQ(g_ram[kDp + 0x07], 0x00);
  EXPECT_EQ(g_ram[kDp + 0x08], 0xA5);
}

TEST_F(Range01E000Steps, ForwardAndBackwardStepsMoveOneRecordWithWaitFive) {
  struct Case {
    RecompFn fn;
    uint32_t entry;
    uint16_t offset, offset_after;
  } cases[] = {
      {bank_01_E39D_M1X0, 0x01E39D, 0x0000, 0x0014},
      {bank_01_E39D_M1X0, 0x01E39D, 0x0028, 0x003C},
      {bank_01_E39D_M1X0, 0x01E39D, 0xFFEC, 0x0000},
      {bank_01_E3D1_M1X0, 0x01E3D1, 0x0028, 0x0014},
      {bank_01_E3D1_M1X0, 0x01E3D1, 0x0000, 0xFFEC},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    RunResult r = RunNative(c.entry, c.fn, Step(c.offset, 0x04));
    ExpectStepEnded(r);
    EXPECT_EQ(Word(r.ram, kDp + 0x32), c.offset_after);
    EXPECT_EQ(r.ram[kDp + 0x78], 0x05);
    EXPECT_EQ(r.ram[kDp + 0x07], 0x06) << "exactly one entry, by $E30C";
    EXPECT_EQ(Word(r.ram, kDp + 0x3E), (uint16_t)(kRecordBase + c.offset)) << "the record drawn";
    if (c.entry == 0x01E39D) {
      EXPECT_EQ(r.x, c.offset_after) << "the sum of $ADAB";
    }
    Shutdown();
  }
}

// A step entered with a 16-bit accumulator: the live flags at its JSR $E30C
// select no variant, so $E30C runs in the interpreter as a called frame
// (with the same effect, as it sets its own widths) and the step goes on
// natively from the return.
TEST_F(Range01E000Steps, JsrWithOtherFlagsRunsTheCommonRoutineInTheInterpreter) {
  RunResult plain = RunNative(0x01E39D, bank_01_E39D_M1X0, Step(0x0028, 0x04));
  Shutdown();
  GuestState st = Step(0x0028, 0x04);
  st.m = 0;
  RunResult wide = RunNative(0x01E39D, bank_01_E39D_M1X0, st);
  ExpectStepEnded(plain);
  ExpectStepEnded(wide);
  EXPECT_EQ(Word(wide.ram, kDp + 0x32), 0x003C);
  EXPECT_EQ(wide.ram[kDp + 0x07], 0x06);
  EXPECT_TRUE(wide.ram == plain.ram) << "the same drawing and step";
  // Natively $E30C makes all seven of its calls natively (the copies,
  // fills, outline, the request copy $D7BC and $A001, as does the step's
  // $ADAB); interpreted, $E30C is one call with its callees inside.
  EXPECT_EQ(plain.tier_calls, 0);
  EXPECT_EQ(wide.tier_calls, 1);
}

// The void alias runs the variant when the flags select it.
TEST_F(Range01E000Steps, VoidAliasRunsTheStepWithMatchingFlags) {
  GuestState st = Step(0x0000, 0x06);
  st.ram[kDp + 0x78] = 0x01;
  BootNative();
  EnterState(st);
  g_cpu.PB = 0x01;
  cpu_tailcall_inherit_return_context((uint16_t)(g_cpu.S + 1), 3);
  CallAliasUnderBound(bank_01_E303);
  EXPECT_EQ(g_ram[kDp + 0x07], 0x08);
  EXPECT_EQ(g_cpu.S, kStackTop);
  EXPECT_EQ(g_cpu.DB, kSavedDb);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

// ---------------------------------------------------------------------------
// The block-list handlers.

TEST_F(Range01E000Steps, BlockListStepsGoForwardOnTheEarlierVisitAndBackOnTheLater) {
  struct Case {
    RecompFn fn;
    uint32_t entry;
    uint8_t step;      // the dispatcher's index
    int dir;           // +1 forward, -1 back
    int screen;        // $0760 after, -1 untouched
    bool sprites;      // $0047 = $80 from the store sequence at $E46F
  } cases[] = {
      {bank_01_E3AF_M1X0, 0x01E3AF, 0x14, +1, -1, false},
      {bank_01_E3AF_M1X0, 0x01E3AF, 0x20, -1, -1, false},
      {bank_01_E3C5_M1X0, 0x01E3C5, 0x18, -1, -1, false},
      {bank_01_E3C5_M1X0, 0x01E3C5, 0x50, -1, -1, false},
      {bank_01_E406_M1X0, 0x01E406, 0x14, +1, 0x07, false},
      {bank_01_E406_M1X0, 0x01E406, 0x2C, -1, 0x07, false},
      {bank_01_E406_M1X0, 0x01E406, 0xBA, +1, 0x07, false},  // through $EA2F: always on
      {bank_01_E406_M1X0, 0x01E406, 0xD0, +1, 0x07, false},
      {bank_01_E422_M1X0, 0x01E422, 0x18, +1, 0x07, false},
      {bank_01_E422_M1X0, 0x01E422, 0x28, -1, 0x07, false},
      {bank_01_E422_M1X0, 0x01E422, 0xCE, +1, 0x07, false},
      {bank_01_E437_M1X0, 0x01E437, 0x1C, +1, 0x07, false},
      {bank_01_E437_M1X0, 0x01E437, 0x24, -1, 0x07, false},
      {bank_01_E437_M1X0, 0x01E437, 0xCA, +1, 0x07, false},
      {bank_01_E467_M1X0, 0x01E467, 0x20, -1, 0x17, true},
      {bank_01_E467_M1X0, 0x01E467, 0xC6, -1, 0x17, true},
      {bank_01_E47B_M1X0, 0x01E47B, 0x14, +1, 0x07, false},
      {bank_01_E47B_M1X0, 0x01E47B, 0x2C, -1, 0x07, false},
      {bank_01_E494_M1X0, 0x01E494, 0x18, +1, 0x07, false},
      {bank_01_E494_M1X0, 0x01E494, 0x28, -1, 0x07, false},
      {bank_01_E4AD_M1X0, 0x01E4AD, 0x1C, +1, -1, false},
      {bank_01_E4AD_M1X0, 0x01E4AD, 0x24, -1, -1, false},
      {bank_01_E4C1_M1X0, 0x01E4C1, 0x20, -1, 0x17, true},
      {bank_01_E4CC_M1X0, 0x01E4CC, 0x42, +1, -1, false},
      {bank_01_E4CC_M1X0, 0x01E4CC, 0x72, -1, -1, false},
      {bank_01_E4E0_M1X0, 0x01E4E0, 0x46, +1, -1, false},
      {bank_01_E4E0_M1X0, 0x01E4E0, 0x6E, -1, -1, false},  // through $E4CC's JMP $E41E
      {bank_01_E4F1_M1X0, 0x01E4F1, 0x4A, +1, -1, false},
      {bank_01_E4F1_M1X0, 0x01E4F1, 0x6A, -1, -1, false},
      {bank_01_E505_M1X0, 0x01E505, 0x4E, +1, 0x07, false},
      {bank_01_E505_M1X0, 0x01E505, 0x66, -1, 0x07, false},  // through $E4F1's
      {bank_01_E51B_M1X0, 0x01E51B, 0x52, +1, 0x07, false},
      {bank_01_E51B_M1X0, 0x01E51B, 0x62, -1, 0x07, false},  // through $E4F1's
      {bank_01_E531_M1X0, 0x01E531, 0x56, +1, -1, false},
      {bank_01_E531_M1X0, 0x01E531, 0x5E, -1, -1, false},  // $0100 differs from $16
      {bank_01_E556_M1X0, 0x01E556, 0x5A, -1, 0x17, true},
      {bank_01_E561_M1X0, 0x01E561, 0x88, +1, -1, false},
      {bank_01_E561_M1X0, 0x01E561, 0x90, -1, -1, false},
      {bank_01_E575_M1X0, 0x01E575, 0x8C, -1, -1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry << " from step " << (int)c.step);
    const uint16_t offset = 0x0050;
    GuestState st = Step(offset, c.step);
    st.ram[0x760] = 0x33;
    st.ram[0x7E2] = 0x44;
    st.ram[0x100] = 0x12;  // sprite 0 away from the compare X
    st.ram[kDp + 0x16] = 0x58;
    RunResult r = RunNative(c.entry, c.fn, st);
    ExpectStepEnded(r);
    EXPECT_EQ(r.ram[kDp + 0x07], (uint8_t)(c.step + 2));
    EXPECT_EQ(r.ram[kDp + 0x08], 0xA5);
    EXPECT_EQ(r.ram[kDp + 0x78], 0x03);
    EXPECT_EQ(Word(r.ram, kDp + 0x32), (uint16_t)(offset + c.dir * 0x14));
    EXPECT_EQ(Word(r.ram, kDp + 0x3E), kRecordBase + offset);
    EXPECT_EQ(r.ram[0x760], c.screen < 0 ? 0x33 : c.screen);
    EXPECT_EQ(r.ram[0x47], c.sprites ? 0x80 : 0x00);
    EXPECT_EQ(r.ram[0x7E2], 0x44);
    if (c.dir > 0) {
      EXPECT_EQ(r.x, offset + 0x14) << "the forward tail's sum";
    }
    Shutdown();
  }
}

// Each handler hands its block-list code to $CCB5: its run leaves the list's
// end in $00D0 and the place after the list's last word in $00D2 as $CCB5
// run on its own with that code leaves them.
TEST_F(Range01E000Steps, BlockListStepsCopyTheListOfTheirCode) {
  struct Case {
    RecompFn fn;
    uint32_t entry;
    uint8_t step, code;
  } cases[] = {
      {bank_01_E3AF_M1X0, 0x01E3AF, 0x14, 0x02}, {bank_01_E3C5_M1X0, 0x01E3C5, 0x18, 0x00},
      {bank_01_E406_M1X0, 0x01E406, 0x14, 0x22}, {bank_01_E422_M1X0, 0x01E422, 0x18, 0x0C},
      {bank_01_E467_M1X0, 0x01E467, 0x20, 0x08}, {bank_01_E47B_M1X0, 0x01E47B, 0x14, 0x24},
      {bank_01_E494_M1X0, 0x01E494, 0x18, 0x12}, {bank_01_E4AD_M1X0, 0x01E4AD, 0x1C, 0x10},
      {bank_01_E4CC_M1X0, 0x01E4CC, 0x42, 0x28}, {bank_01_E4E0_M1X0, 0x01E4E0, 0x46, 0x26},
      {bank_01_E4F1_M1X0, 0x01E4F1, 0x4A, 0x1C}, {bank_01_E505_M1X0, 0x01E505, 0x4E, 0x1A},
      {bank_01_E51B_M1X0, 0x01E51B, 0x52, 0x18}, {bank_01_E531_M1X0, 0x01E531, 0x56, 0x16},
      {bank_01_E561_M1X0, 0x01E561, 0x88, 0x20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry);
    GuestState alone = Chain(0x0050, c.step);
    alone.a = c.code;
    RunResult want = RunNative(0x01CCB5, fn_01_CCB5_M1X0, alone);
    ASSERT_EQ(want.result, 0u);
    GuestState st = Step(0x0050, c.step);
    st.ram[0x100] = 0x12;  // sprite 0 away from the compare X
    st.ram[kDp + 0x16] = 0x58;
    RunResult r = RunNative(c.entry, c.fn, st);
    ExpectStepEnded(r);
    EXPECT_EQ(Word(r.ram, 0x00D0), Word(want.ram, 0x00D0));
    EXPECT_EQ(Word(r.ram, 0x00D2), Word(want.ram, 0x00D2));
    Shutdown();
  }
}

TEST_F(Range01E000Steps, BlockListStepE437BlanksEightWordsOnEveryVisit) {
  for (uint8_t step : {0x1C, 0x24, 0xC2}) {
    SCOPED_TRACE((int)step);
    GuestState st = Step(0x0028, step);  // record 2: its rectangles lie away from row $72C0
    PutWord(&st, kDp + 0x30, 0x59D2);
    RunResult r = RunNative(0x01E437, bank_01_E437_M1X0, st);
    ExpectStepEnded(r);
    ExpectFilled(r.ram, 0x72D4, 8, 1, 0x022F);
    // Before that, the block list of code $0A: every byte $CCB5 alone
    // writes with that code (its scratch $00D0-$00D3 aside) is the step's.
    {
      Shutdown();
      GuestState alone = Chain(0x0028, step);
      alone.a = 0x0A;
      RunResult want = RunNative(0x01CCB5, fn_01_CCB5_M1X0, alone);
      ASSERT_EQ(want.result, 0u);
      size_t written = 0;
      for (uint32_t i = 0x0200; i < 0x10000; ++i) {
        if (i >= 0x1F00 && i < 0x2000) continue;  // the stack page
        if (want.ram[i] == alone.ram[i]) continue;
        ++written;
        EXPECT_EQ(r.ram[i], want.ram[i]) << std::hex << i;
      }
      EXPECT_GT(written, 0u);
    }
    // The words beside it are the copied buffer's.
    EXPECT_EQ(Word(r.ram, 0x72D2), Word(st.ram, 0x59D2 + 0x72D2 - 0x71D2));
    EXPECT_EQ(Word(r.ram, 0x72E4), Word(st.ram, 0x59D2 + 0x72E4 - 0x71D2));
    EXPECT_EQ(Word(r.ram, 0xD0), 0x72D4 + 0x40);
    EXPECT_EQ(Word(r.ram, 0xD2), 0x0008);
    EXPECT_EQ(Word(r.ram, 0xD6), 0x022F);
    Shutdown();
  }
}

TEST_F(Range01E000Steps, BlockListStepE531MarksTheMatchOnlyOnItsLaterVisit) {
  struct Case {
    uint8_t step, sprite_x;
    bool marked;
    int dir;
  } cases[] = {{0x5E, 0x58, true, -1}, {0x5E, 0x59, false, -1}, {0x56, 0x58, false, +1}};
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.step);
    GuestState st = Step(0x0028, c.step);
    st.ram[0x100] = c.sprite_x;
    st.ram[kDp + 0x16] = 0x58;
    st.ram[0x760] = 0x33;
    st.ram[0x7E2] = 0x44;
    RunResult r = RunNative(0x01E531, bank_01_E531_M1X0, st);
    ExpectStepEnded(r);
    EXPECT_EQ(r.ram[0x760], c.marked ? 0x07 : 0x33);
    EXPECT_EQ(r.ram[0x7E2], c.marked ? 0x02 : 0x44);
    EXPECT_EQ(Word(r.ram, kDp + 0x32), (uint16_t)(0x0028 + c.dir * 0x14));
    EXPECT_EQ(r.ram[kDp + 0x78], 0x03);
    Shutdown();
  }
}

TEST_F(Range01E000Steps, ShortTailsWrapTheRecordOffset) {
  // Forward from $FFEC gives $0000; back from $0000 gives $FFEC with C
  // clear (the subtraction borrows). The records drawn first are the
  // image's test records at $0D:CFEC and $0D:D000.
  RunResult f = RunNative(0x01E47B, bank_01_E47B_M1X0, Step(0xFFEC, 0x14));
  ExpectStepEnded(f);
  EXPECT_EQ(Word(f.ram, kDp + 0x32), 0x0000);
  Shutdown();
  RunResult b = RunNative(0x01E47B, bank_01_E47B_M1X0, Step(0x0000, 0x2C));
  ExpectStepEnded(b);
  EXPECT_EQ(Word(b.ram, kDp + 0x32), 0xFFEC);
  EXPECT_EQ(b.c, 0);
  Shutdown();
  RunResult b2 = RunNative(0x01E575, bank_01_E575_M1X0, Step(0x0028, 0x8C));
  ExpectStepEnded(b2);
  EXPECT_EQ(Word(b2.ram, kDp + 0x32), 0x0014);
  EXPECT_EQ(b2.c, 1);
}

// ---------------------------------------------------------------------------
// Sequence starts, the request step and the jump steps.

TEST_F(Range01E000Steps, SequenceStartOfE9F0PicksTheSourceBufferAndHidesTheSprites) {
  struct Case {
    uint8_t variant;
    uint16_t source;
  } cases[] = {{0, 0x59D2}, {1, 0x61D2}, {2, 0x69D2}, {0xFF, 0x69D2}};
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.variant);
    GuestState st = Step(0x1234, 0x02);
    st.ram[kDp + 0x1F] = c.variant;
    st.ram[0x101] = 0x31;
    st.ram[0x109] = 0x42;
    st.ram[kDp + 0x78] = 0x99;
    RunResult r = RunNative(0x01E27B, bank_01_E27B_M1X0, st);
    ExpectStepEnded(r);
    EXPECT_EQ(Word(r.ram, kDp + 0x30), c.source);
    EXPECT_EQ(r.ram[kDp + 0x20], 0x31) << "sprite 0's Y before the call";
    EXPECT_EQ(r.ram[kDp + 0x21], 0x42) << "sprite 2's Y before the call";
    EXPECT_EQ(r.ram[0x101], 0xEF);
    EXPECT_EQ(r.ram[0x109], 0xEF);
    EXPECT_EQ(Word(r.ram, 0x102), 0x20B0);
    EXPECT_EQ(Word(r.ram, 0x10A), 0x20B1);
    EXPECT_EQ(Word(r.ram, kDp + 0x32), 0x0000);
    EXPECT_EQ(r.ram[kDp + 0x78], 0x05);
    EXPECT_EQ(r.ram[0x47], 0x80);
    EXPECT_EQ(r.ram[kDp + 0x07], 0x04);
    EXPECT_EQ(r.ram[kDp + 0x08], 0xA5);
    Shutdown();
  }
}

TEST_F(Range01E000Steps, SequenceStartOfEA2FPlacesTheSpritesAfterClearingTheTable) {
  GuestState st = Step(0x1234, 0x02);
  for (uint32_t a = 0x100; a < 0x320; ++a) st.ram[a] = 0x77;
  RunResult r = RunNative(0x01E2BF, bank_01_E2BF_M1X0, st);
  ExpectStepEnded(r);
  const uint8_t sprites[12] = {0x80, 0x87, 0xB0, 0x20, 0xE0, 0xEF, 0xE0, 0xE0, 0x80, 0x8F, 0xB1, 0x20};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r.ram[0x100 + i], sprites[i]) << "byte " << i;
  for (uint32_t a = 0x10C; a < 0x300; ++a) ASSERT_EQ(r.ram[a], 0xE0) << std::hex << a;
  EXPECT_EQ(r.ram[0x300], 0x00);
  EXPECT_EQ(r.ram[0x301], 0x77) << "past the sprite fill";
  EXPECT_EQ(Word(r.ram, kDp + 0x30), 0x59D2);
  EXPECT_EQ(Word(r.ram, kDp + 0x16), 0x8058);
  EXPECT_EQ(Word(r.ram, kDp + 0x32), 0x0000);
  EXPECT_EQ(r.ram[kDp + 0x45], 0x28);
  EXPECT_EQ(r.ram[kDp + 0x78], 0x05);
  EXPECT_EQ(r.ram[kDp + 0x07], 0x04);
}

TEST_F(Range01E000Steps, RequestStepQueuesSlotOneAndAdvances) {
  RunResult r = RunNative(0x01EA26, bank_01_EA26_M1X0, Step(0x0000, 0xE6));
  ExpectStepEnded(r);
  const std::vector<uint8_t> &img = GuestImage();
  EXPECT_EQ(memcmp(&r.ram[0x388], &img[Rom(0x01D7DA)], 8), 0);
  EXPECT_EQ(r.ram[0x37D], 0x80);
  EXPECT_EQ(r.ram[kDp + 0x07], 0xE8);
  EXPECT_EQ(r.x, 0x0007);
}

TEST_F(Range01E000Steps, JumpStepsMoveTheSequenceWhenSpriteZeroIsAtTheCompareX) {
  struct Case {
    RecompFn fn;
    uint32_t entry;
    uint8_t step, jump_to;
    bool moves_sprites;
  } cases[] = {{bank_01_E3E6_M1X0, 0x01E3E6, 0x34, 0x42, true},
               {bank_01_E580_M1X0, 0x01E580, 0x7A, 0x88, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry);
    for (bool equal : {true, false}) {
      SCOPED_TRACE(equal);
      GuestState st = Step(0x003C, c.step);
      st.ram[0x100] = equal ? 0x80 : 0x7F;
      st.ram[0x101] = 0x87;
      st.ram[0x108] = 0x80;
      st.ram[0x109] = 0x8F;
      st.ram[kDp + 0x16] = 0x80;
      st.ram[kDp + 0x78] = 0x09;
      PutWord(&st, kDp + 0x3E, 0x1111);
      RunResult r = RunNative(c.entry, c.fn, st);
      ExpectStepEnded(r);
      EXPECT_EQ(r.ram[kDp + 0x08], 0xA5);
      if (equal) {
        EXPECT_EQ(r.ram[kDp + 0x07], c.jump_to);
        EXPECT_EQ(Word(r.ram, kDp + 0x32), 0x0050);
        EXPECT_EQ(r.ram[kDp + 0x78], 0x09) << "no wait";
        EXPECT_EQ(Word(r.ram, kDp + 0x3E), 0x1111) << "nothing drawn";
        EXPECT_EQ(r.ram[0x37D], 0x00);
        EXPECT_EQ(r.x, c.moves_sprites ? 0xA780 : 0x0050);
        EXPECT_EQ(Word(r.ram, 0x100), c.moves_sprites ? 0x9F80 : 0x8780);
        EXPECT_EQ(Word(r.ram, 0x108), c.moves_sprites ? 0xA780 : 0x8F80);
        if (!c.moves_sprites) {
          EXPECT_EQ(r.a & 0xFF, 0x88);
        }
      } else {
        // The backward step $E3D1.
        EXPECT_EQ(r.ram[kDp + 0x07], (uint8_t)(c.step + 2));
        EXPECT_EQ(Word(r.ram, kDp + 0x32), 0x0028);
        EXPECT_EQ(r.ram[kDp + 0x78], 0x05);
        EXPECT_EQ(Word(r.ram, kDp + 0x3E), kRecordBase + 0x3C);
        EXPECT_EQ(r.ram[0x37D], 0x80);
        EXPECT_EQ(Word(r.ram, 0x100), 0x877F);
      }
      Shutdown();
    }
  }
}

// ---------------------------------------------------------------------------
// Deadlines.

// Runs entry24 as a step under the frame scheduler, called from interpreted
// code with the deadline set by the first store to cell; 1 when the run
// yielded. The caller at $7F:0000 pushes one byte and calls the step by
// JSL, so the step's PLB takes the return address's low byte and its RTL
// goes to $7F:7F01 (high byte $00, $7F, then the pushed $7F), a spin.
void PlaceSpinAt7F01() {
  g_ram[0x17F01] = 0x80;
  g_ram[0x17F02] = 0xFE;
}
uint32_t RunStepWithDeadlineAtStore(uint32_t entry24, const GuestState &st, uint16_t cell) {
  return RunCallerWithDeadlineAtStore(
      st, 0x7F0000,
      {0xA9, 0x7F, 0x48, 0x22, (uint8_t)entry24, (uint8_t)(entry24 >> 8), (uint8_t)(entry24 >> 16)}, cell,
      PlaceSpinAt7F01);
}

TEST_F(Range01E000Steps, DeadlineInsideAStepResumesAtTheNextGroup) {
  struct Case {
    uint32_t entry;
    uint8_t step, wait;
    uint16_t cell;
    uint32_t resume;
  } cases[] = {
      // The wait step: still counting, and the last count (its jump to the
      // advance tail).
      {0x01E303, 0x06, 0x05, 0x0C78, 0x01E307},
      {0x01E303, 0x06, 0x01, 0x0C78, 0x01E309},
      // The screen store of $E406 before its test: on to the forward or the
      // backward short tail.
      {0x01E406, 0x14, 0x00, 0x0760, 0x01E419},
      {0x01E406, 0x2C, 0x00, 0x0760, 0x01E41E},
      // $E467's store sequence ends in its branch to the backward tail.
      {0x01E467, 0x20, 0x00, 0x0760, 0x01E41E},
      // Inside $E30C: the record address stored in its first group, so the
      // wrapper of the native copy $CEC7 yields with its own address; the
      // last byte store of the native request copy $D7BC, after which its
      // flag stores at $D7C9 are next.
      {0x01E3D1, 0x02, 0x00, 0x0C3E, 0x01CEC7},
      {0x01E3D1, 0x02, 0x00, 0x0388, 0x01D7C9},
      // The sequence start's source store: its next group is the advance
      // tail at $C784, compiled into its body.
      {0x01E27B, 0x02, 0x00, 0x0C30, 0x01C784},
      // The other start's store right before its JSL: the wrapper of the
      // native callee $00:FFA3 yields with its own address.
      {0x01E2BF, 0x02, 0x00, 0x0C30, 0x00FFA3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << c.resume);
    GuestState st = Chain(0x0028, c.step);
    st.ram[kDp + 0x78] = c.wait;
    st.ram[0x100] = 0x80;
    st.ram[kDp + 0x16] = 0x80;
    uint32_t r = RunStepWithDeadlineAtStore(c.entry, st, c.cell);
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), c.resume);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    if (c.entry == 0x01E3D1) {
      EXPECT_EQ(g_ram[kDp + 0x3E] | g_ram[kDp + 0x3F] << 8, kRecordBase + 0x28);
      EXPECT_EQ(g_ram[0x21D2], c.resume == 0x01CEC7 ? 0 : st.ram[0x51D2]) << "the first copy";
      EXPECT_EQ(g_ram[kDp + 0x07], c.step) << "the index is not advanced yet";
      // Raised by $A001 before the request copy, not yet by the copy.
      EXPECT_EQ(g_ram[0x37D], c.cell == 0x0388 ? 0x80 : 0x00);
      EXPECT_EQ(g_ram[kDp + 0x78], c.wait);
    }
    if (c.entry == 0x01E27B) {
      EXPECT_EQ(g_ram[kDp + 0x07], c.step) << "the advance tail has not run";
      EXPECT_EQ(g_ram[0x47], 0x80);
    }
    if (c.entry == 0x01E2BF) {
      EXPECT_EQ(g_cpu.PB, 0x01) << "PB back after the JSL";
    }
    if (c.entry == 0x01E406) {
      EXPECT_EQ(g_ram[kDp + 0x07], (uint8_t)(c.step + 2)) << "drawn before the yield";
      EXPECT_EQ(g_ram[0x760], 0x07);
      EXPECT_EQ(g_ram[kDp + 0x32] | g_ram[kDp + 0x33] << 8, 0x0028) << "the tail has not run";
    }
    Shutdown();
  }
}

// Each step handler of the family draws the record through $01:E30C and
// hands $01:CCB5 its block-list code in A, on every case line.
TEST(Range01E000StepsCalls, StepHandlersHandCcb5TheirBlockListCodes) {
  const struct {
    uint32_t handler;
    int code;
  } rows[] = {{0x01E47B, 0x24}, {0x01E494, 0x12}, {0x01E4AD, 0x10}, {0x01E4C1, 0x0E}, {0x01E4CC, 0x28},
              {0x01E4E0, 0x26}, {0x01E4F1, 0x1C}, {0x01E505, 0x1A}, {0x01E51B, 0x18}, {0x01E531, 0x16},
              {0x01E556, 0x14}, {0x01E561, 0x20}, {0x01E575, 0x1E}};
  for (const auto &row : rows) {
    const uint16_t h = (uint16_t)row.handler;
    for (const GuestState &st : CaseStates(row.handler, "M1X0"))
      call_watch::ExpectCalls(row.handler, st,
                              {{0x01E30C, h, 2}, {0x01CCB5, (uint16_t)(h + 5), 2, row.code}});
  }
}

}  // namespace
}  // namespace gamecode::range_01E30C

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own
