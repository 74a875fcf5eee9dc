// The generated routines of banks 0D and 0E on the reconstructed image: the
// bank 0D rows of the slots $8046 and $8058, the interpreter-only $A158 and
// $AB33 and the two fill-byte loop entries $F8F7 and $F9C3 (round trips of
// streams this test encodes, the FastROM mirror bank $8D), and the sixteen
// bank 0E entries (state dispatch, slide step, layout, tiles and colours).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "harness.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"

#define KVL_0D_ROWS(X)                                                                    \
  X(801A, fn) X(8058, fn) X(A17E, fn) X(A1A3, fn) X(A240, fn) X(F362, fn) X(F370, bank) X(F8F7, fn) \
  X(F9C3, fn)
#define KVL_0E_ROWS(X)                                                                         \
  X(F3DD) X(F3E0) X(F404) X(F46B) X(F46D) X(F482) X(F491) X(F4AC) X(F4BF) X(F4D5) X(F4DD) \
  X(F4ED) X(F50C) X(F564) X(F598) X(F5CD)

#define KVL_DECLARE_0D(a, p)                \
  uint32_t p##_0D_##a##_M1X0(CpuState *cpu); \
  void p##_0D_##a(CpuState *cpu);
#define KVL_DECLARE_0E(a)                     \
  uint32_t bank_0E_##a##_M1X0(CpuState *cpu); \
  void bank_0E_##a(CpuState *cpu);
KVL_0D_ROWS(KVL_DECLARE_0D)
KVL_0E_ROWS(KVL_DECLARE_0E)
#undef KVL_DECLARE_0D
#undef KVL_DECLARE_0E
void fn_0D_8046(CpuState *cpu);
void fn_0D_A158(CpuState *cpu);

namespace gamecode {
namespace {

class Range0D8000 : public ::testing::Test {
 protected:
  void TearDown() override {
    g_memsel = 0;
    interp_bridge_set_master_deadline(0);
    Shutdown();
  }
};

uint16_t Word(const std::vector<uint8_t> &ram, uint32_t off) {
  return (uint16_t)(ram[off] | ram[off + 1] << 8);
}

// ---------------------------------------------------------------------------
// Rows, wrappers and aliases.

TEST_F(Range0D8000, EveryEntryHasItsRowWrapperAndAlias) {
  EXPECT_EQ(DispatchRowsIn(0x0D8000, 0x0DFFFF), 12u);
  EXPECT_EQ(DispatchRowsIn(0x0E8000, 0x0EFFFF), 16u);
  struct Expect {
    uint32_t addr;
    RecompFn m1x0;
  } rows[] = {
#define KVL_ROW_0D(a, p) {0x0D##a, p##_0D_##a##_M1X0},
#define KVL_ROW_0E(a) {0x0E##a, bank_0E_##a##_M1X0},
      KVL_0D_ROWS(KVL_ROW_0D) KVL_0E_ROWS(KVL_ROW_0E)
#undef KVL_ROW_0D
#undef KVL_ROW_0E
  };
  for (const Expect &e : rows) EXPECT_TRUE(RowHoldsOnly(e.addr, 2, e.m1x0)) << std::hex << e.addr;
  // The rows without a native function.
  for (uint32_t addr : {0x0D8046u, 0x0DA158u, 0x0DAB33u}) {
    const DispatchEntry *row = DispatchRow(addr);
    ASSERT_NE(row, nullptr) << std::hex << addr;
    for (int vi = 0; vi < 4; ++vi) EXPECT_EQ(row->fn[vi], nullptr) << std::hex << addr;
  }
  // Bank 0E's rows close the table, right after the row of $0D:F9C3.
  ASSERT_GE(g_dispatch_table_count, 17u);
  EXPECT_EQ(g_dispatch_table[g_dispatch_table_count - 17].addr, 0x0DF9C3u);
  EXPECT_EQ(g_dispatch_table[g_dispatch_table_count - 16].addr, 0x0EF3DDu);
  EXPECT_EQ(g_dispatch_table[g_dispatch_table_count - 1].addr, 0x0EF5CDu);
  void (*aliases[])(CpuState *) = {
#define KVL_ALIAS_0D(a, p) p##_0D_##a,
#define KVL_ALIAS_0E(a) bank_0E_##a,
      KVL_0D_ROWS(KVL_ALIAS_0D) KVL_0E_ROWS(KVL_ALIAS_0E) fn_0D_8046, fn_0D_A158};
#undef KVL_ALIAS_0D
#undef KVL_ALIAS_0E
  for (auto *a : aliases) EXPECT_NE(a, nullptr);
}

// No flag state finds a native variant of the interpreter-only rows.
TEST_F(Range0D8000, InterpreterOnlyRowsOfferNoVariantUnderAnyFlags) {
  BootNative();
  EnterState(PlainState());
  for (int vi = 0; vi < 4; ++vi) {
    g_cpu.m_flag = (uint8_t)(vi >> 1);
    g_cpu.x_flag = (uint8_t)(vi & 1);
    for (uint32_t addr : {0x0D8046u, 0x0DA158u, 0x0DAB33u})
      EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, addr), 0) << std::hex << addr << " " << VariantName(vi);
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x0DF8F7), vi == 2 ? 1 : 0) << VariantName(vi);
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x0EF3E0), vi == 2 ? 1 : 0) << VariantName(vi);
  }
}

// The interpreter-only aliases and the slot $8058 end in the interpreter,
// which runs the image's stand-ins (each marks its own byte).
TEST_F(Range0D8000, InterpreterOnlyEntriesRunTheirGuestCodeInTheInterpreter) {
  struct Case {
    void (*alias)(CpuState *);
    uint8_t m, x;
    uint16_t mark;
    uint8_t value;
  } cases[] = {{fn_0D_8046, 1, 0, 0x1F46, 0x46}, {fn_0D_8046, 0, 1, 0x1F46, 0x46},
               {fn_0D_A158, 1, 0, 0x1F58, 0xA1}, {fn_0D_A158, 0, 0, 0x1F58, 0xA1},
               {fn_0D_8058, 1, 0, 0x1F58, 0xA1}, {fn_0D_8058, 1, 1, 0x1F58, 0xA1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PlainState();
    st.call_size = 3;
    st.m = c.m;
    st.xf = c.x;
    BootNative();
    EnterState(st);
    g_cpu.PB = 0x0D;
    interp_tier_reset_hit_count();
    c.alias(&g_cpu);
    EXPECT_EQ(interp_tier_hit_count(), 1);
    EXPECT_EQ(g_ram[c.mark], c.value);
    EXPECT_EQ(g_cpu.S, kStackTop);
    Shutdown();
  }
  // The slot's wrapper: its jump is the interpreter's tail dispatch.
  GuestState st = PlainState();
  st.call_size = 3;
  RunResult r = RunNative(0x0D8058, fn_0D_8058_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.tier_calls, 1);
  EXPECT_EQ(r.ram[0x1F58], 0xA1);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.stack_depth, 0);
}

// ---------------------------------------------------------------------------
// Fill-byte loops $F8F7 (bank $7F) and $F9C3 (bank $7E).

// A stream of groups for the output bytes, the groups aligned to the
// absolute output offset x0 by the refresh mask: each group's fill byte is
// its most frequent byte (a byte the group lacks when none repeats), every
// other byte a literal. *last gets the stream index of the last fill byte.
std::vector<uint8_t> Encode(const std::vector<uint8_t> &out, uint16_t x0, uint8_t mask,
                            size_t *last = nullptr) {
  std::vector<uint8_t> s;
  size_t i = 0;
  while (i < out.size()) {
    size_t end = i;  // the group: control blocks up to the next boundary
    do end += 8;
    while (((x0 + end) & mask) != 0 && end < out.size());
    int count[256] = {};
    for (size_t k = i; k < end; ++k) ++count[out[k]];
    uint8_t fill = 0;
    for (int b = 0; b < 256; ++b)
      if (count[b] > count[fill]) fill = (uint8_t)b;
    if (count[fill] <= 1)
      while (count[fill]) ++fill;
    if (last) *last = s.size();
    s.push_back(fill);
    for (size_t blk = i; blk < end; blk += 8) {
      uint8_t ctrl = 0;
      std::vector<uint8_t> lits;
      for (int bit = 0; bit < 8; ++bit)
        if (out[blk + bit] != fill) {
          ctrl |= (uint8_t)(0x80 >> bit);
          lits.push_back(out[blk + bit]);
        }
      s.push_back(ctrl);
      s.insert(s.end(), lits.begin(), lits.end());
    }
    i = end;
  }
  return s;
}

// The state the set-up code of the slots leaves: D = 0, DB the stream's bank
// with the stream at DB:$8000 + y, the caller's P, DB and D over a JSL return.
GuestState LoopState(uint8_t db, uint16_t x, uint16_t y, uint16_t end, uint8_t mask, uint8_t dec,
                     const std::vector<uint8_t> &stream) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.db = db;
  st.x = x;
  st.y = y;
  st.dec = dec;
  st.push_bytes = {(uint8_t)(0x20 | (dec ? 0x08 : 0)), 0x5A, 0x00, 0x00};
  PutWord(&st, 0xC0, x);
  PutWord(&st, 0xC4, end);
  st.ram[0xC7] = mask;
  uint32_t at = (uint32_t)(db & 1) << 16 | (uint32_t)(0x8000 + y);
  for (size_t i = 0; i < stream.size(); ++i) st.ram[(at + i) & 0x1FFFF] = stream[i];
  return st;
}

std::vector<uint8_t> Pattern(size_t n, int kind) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0: v[i] = (uint8_t)(i % 3 == 0 ? 0x40 + i : 0x11); break;  // mixed
      case 1: v[i] = (uint8_t)(0x80 + i); break;                      // control bytes $FF
      default: v[i] = 0x5C; break;                                     // control bytes $00
    }
  }
  return v;
}

TEST_F(Range0D8000, LoopsRoundTripEncodedStreamsIntoBothBanks) {
  struct Case {
    uint8_t mask;
    uint16_t x;
    size_t bytes;
    int kind;
  } cases[] = {{0x07, 0x2000, 64, 0}, {0x0F, 0x2000, 64, 1}, {0x1F, 0x1010, 112, 0},
               {0x3F, 0x2000, 128, 2}, {0x7F, 0x2000, 256, 0}, {0xFF, 0x2000, 512, 0},
               {0xFF, 0x2000, 256, 2}, {0x1F, 0x2000, 96, 1}};
  for (const Case &c : cases) {
    for (int bank7e = 0; bank7e < 2; ++bank7e) {
      SCOPED_TRACE(testing::Message() << "mask " << +c.mask << " x " << c.x << " kind " << c.kind
                                      << (bank7e ? " $F9C3" : " $F8F7"));
      std::vector<uint8_t> out = Pattern(c.bytes, c.kind);
      size_t last = 0;
      std::vector<uint8_t> stream = Encode(out, c.x, c.mask, &last);
      uint8_t db = bank7e ? 0x7F : 0x7E;  // the stream in the other bank
      // E one past the last group's fill byte: the end is met inside it.
      GuestState st = LoopState(db, c.x, 0x0010, (uint16_t)(0x0010 + last + 1), c.mask, 0, stream);
      RunResult r = bank7e ? RunNative(0x0DF9C3, fn_0D_F9C3_M1X0, st) : RunNative(0x0DF8F7, fn_0D_F8F7_M1X0, st);
      ASSERT_EQ(r.result, 0u);
      uint32_t base = bank7e ? 0x00000u : 0x10000u;
      for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(r.ram[base + c.x + i], out[i]) << "byte " << i;
      EXPECT_EQ(r.ram[base + c.x + out.size()], 0x00);  // nothing past the last group
      EXPECT_EQ(r.x, bank7e ? c.x + out.size() : out.size());
      EXPECT_EQ(r.a, r.x);
      EXPECT_EQ(r.y, 0x0010 + stream.size());
      EXPECT_EQ(r.ram[0xC8], stream[last]);  // the last group's fill byte
      // P, DB and D as the set-up code pushed them; the JSL frame is gone.
      EXPECT_EQ(r.db, 0x5A);
      EXPECT_EQ(r.d, 0x0000);
      EXPECT_EQ(r.m, 1);
      EXPECT_EQ(r.xf, 0);
      EXPECT_EQ(r.s, kStackTop);
      EXPECT_EQ(r.stack_depth, 0);
      EXPECT_EQ(r.tier_calls, 0);
    }
  }
}

// Three control blocks from $2000, and a stream already at its end: one
// whole group is unpacked before the end is tested, in decimal mode too,
// where the ADC of the offset and the exit's SBC are decimal.
TEST_F(Range0D8000, LoopsFinishAGroupBeforeTestingTheEnd) {
  struct Case {
    int bank7e;
    uint8_t dec;
    uint8_t mask;
    uint16_t end;
    uint16_t x_after;
  } cases[] = {{0, 0, 0x1F, 0x0000, 0x0020}, {1, 0, 0x1F, 0x0000, 0x2020}, {0, 1, 0x07, 0x0000, 0x0008},
               {1, 1, 0x07, 0x0000, 0x2008}, {0, 0, 0x07, 0x0016, 0x0018}, {1, 0, 0x07, 0x0016, 0x2018}};
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    // Groups of one fill byte and control bytes $00 (eight fill bytes each).
    std::vector<uint8_t> stream = {0x31, 0x00, 0x32, 0x00, 0x33, 0x00, 0x34, 0x00};
    if (c.mask == 0x1F) stream = {0x31, 0x00, 0x00, 0x00, 0x00};
    GuestState st = LoopState(c.bank7e ? 0x7F : 0x7E, 0x2000, 0x0010, c.end, c.mask, c.dec, stream);
    RunResult r = c.bank7e ? RunNative(0x0DF9C3, fn_0D_F9C3_M1X0, st) : RunNative(0x0DF8F7, fn_0D_F8F7_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.x, c.x_after);
    uint32_t base = (c.bank7e ? 0x00000u : 0x10000u) + 0x2000;
    for (uint16_t i = 0; i < (uint16_t)(c.x_after & 0xFF); ++i)
      ASSERT_EQ(r.ram[base + i], c.mask == 0x1F ? 0x31 : 0x31 + i / 8) << i;
    EXPECT_EQ(r.ram[base + (c.x_after & 0xFF)], 0x00);
    EXPECT_EQ(r.dec, c.dec);
  }
}

// The stream is read at the 24-bit sum DB:$8000 + Y, which carries into the
// next bank; the output bank stays the loop's own whatever DB is.
TEST_F(Range0D8000, StreamReadsCarryIntoTheNextBank) {
  std::vector<uint8_t> stream = {0x77, 0xC0, 0x51, 0x52};  // at $7E:FFFE-$7F:0001
  GuestState st = LoopState(0x7E, 0x0100, 0x7FFE, 0x8000, 0x07, 0, stream);
  RunResult r = RunNative(0x0DF8F7, fn_0D_F8F7_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  const uint8_t want[8] = {0x51, 0x52, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.ram[0x10100 + i], want[i]) << i;
  EXPECT_EQ(r.y, 0x8002);
}

// ---------------------------------------------------------------------------
// The state dispatcher $A17E on DP $74 and its handlers $A1A3 and $A240.
// The image's other handlers are stand-ins that leave their table entry
// number in A; every handler ends with PLB; RTL.

constexpr uint8_t kHandlerDb = 0x5A;

GuestState HandlerState(uint16_t state, uint8_t count) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.push_bytes = {kHandlerDb};
  st.ram[0x74] = (uint8_t)state;
  st.ram[0x75] = (uint8_t)(state >> 8);
  st.ram[0x78] = count;
  return st;
}

TEST_F(Range0D8000, DispatcherSelectsTheHandlerOfItsTableEntry) {
  struct Case {
    uint16_t state;
    uint8_t a;        // the handler's mark ($A1A3: $04; $A240: the count's low bit)
    int tier_calls;   // 0: a handler built here ($A1A3: its three record writer calls)
    uint16_t state_after;
  } cases[] = {
      {0x0000, 0x04, 3, 0x0002},  // entry 0: $A1A3
      {0x0004, 0x02, 1, 0x0004}, {0x0008, 0x04, 1, 0x0008}, {0x000C, 0x06, 1, 0x000C},
      {0x0010, 0x04, 1, 0x0010}, {0x0014, 0x0A, 1, 0x0014}, {0x0018, 0x0C, 1, 0x0018},
      {0x001C, 0x0E, 1, 0x001C},
      {0x0002, 0x01, 1, 0x0002}, {0x001A, 0x01, 1, 0x001A},  // entries 1 and 13: $A2B5
      {0x001E, 0x00, 0, 0x001E},  // entry 15: $A240, count 3 -> 2
      // Past the bound: the interpreter goes on at the word read at $A183 + X.
      {0x0100, 0x01, 1, 0x0100}, {0x0102, 0x00, 1, 0x0102},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.state);
    RunResult r = RunNative(0x0DA17E, fn_0D_A17E_M1X0, HandlerState(c.state, 3));
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.a & 0xFF, c.a);
    EXPECT_EQ(r.tier_calls, c.tier_calls);
    EXPECT_EQ(Word(r.ram, 0x74), c.state_after);
    EXPECT_EQ(r.db, kHandlerDb);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.stack_depth, 0);
  }
}

// The fixed record layout of $A1A3: records 0 and 1, three runs of the record
// writer, the words $AAAA at $0300-$030F and the upload request; the two INC
// of DP $74 do not carry into DP $75.
TEST_F(Range0D8000, RecordLayoutHandlerWritesItsRecordsAndAdvancesTheState) {
  for (uint8_t state : {0x00, 0xFF}) {
    SCOPED_TRACE(+state);
    GuestState st = HandlerState(state, 0x11);
    st.ram[0x75] = 0x00;
    st.ram[0x77] = 0x99;
    st.y = 0x7777;
    RunResult r = RunNative(0x0DA1A3, fn_0D_A1A3_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    const uint8_t rec01[8] = {0x90, 0x70, 0x00, 0x20, 0xA0, 0x70, 0x02, 0x20};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.ram[0x0100 + i], rec01[i]) << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r.ram[0x0300 + i], 0xAA) << i;
    EXPECT_EQ(r.ram[0x0310], 0x00);
    EXPECT_EQ(r.ram[0x0047], 0x80);
    EXPECT_EQ(r.ram[0x78], 0x04);
    EXPECT_EQ(r.ram[0x77], 0x00);
    EXPECT_EQ(r.ram[0x74], (uint8_t)(state + 2));
    EXPECT_EQ(r.ram[0x75], 0x00);
    // The writer's three runs: 12, 13 and 13 records from $0108, the second
    // byte $80, $90 and $A0.
    EXPECT_EQ(Word(r.ram, 0x00D0), 0xA040);
    EXPECT_EQ(r.ram[0x0108 + 1], 0x80);
    EXPECT_EQ(r.ram[0x0108 + 4 * 12 + 1], 0x90);
    EXPECT_EQ(r.ram[0x0108 + 4 * 25 + 1], 0xA0);
    EXPECT_EQ(r.ram[0x0108 + 4 * 38], 0x00);
    EXPECT_EQ(r.a & 0xFF, 0x04);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.x, 0xFFFE);
    EXPECT_EQ(r.y, 0x0000);
    EXPECT_EQ(r.db, kHandlerDb);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// $A240 counts DP $78 down: at 0 it clears DP $73 and calls nothing; an odd
// count shifts byte 0 of the 56 records by $FF (the record adder, a call
// into the interpreter); an even one only returns. DP $74 stays.
TEST_F(Range0D8000, CountDownHandlerShiftsTheRecordsOnOddCounts) {
  struct Case {
    uint8_t count;
    uint8_t count_after;
    bool shifted;
    bool cleared;
  } cases[] = {{1, 0, false, true}, {0, 0xFF, true, false}, {2, 1, true, false}, {3, 2, false, false},
               {4, 3, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(+c.count);
    GuestState st = HandlerState(0x001E, c.count);
    st.ram[0x73] = 0x66;
    for (int rec = 0; rec < 57; ++rec) st.ram[0x0100 + 4 * rec] = (uint8_t)(0x10 + rec);
    RunResult r = RunNative(0x0DA240, fn_0D_A240_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x78], c.count_after);
    EXPECT_EQ(r.ram[0x73], c.cleared ? 0x00 : 0x66);
    for (int rec = 0; rec < 56; ++rec)
      ASSERT_EQ(r.ram[0x0100 + 4 * rec], (uint8_t)(0x10 + rec - (c.shifted ? 1 : 0))) << rec;
    EXPECT_EQ(r.ram[0x0100 + 4 * 56], 0x10 + 56);
    EXPECT_EQ(r.tier_calls, c.shifted ? 1 : 0);
    EXPECT_EQ(Word(r.ram, 0x74), 0x001E);
    EXPECT_EQ(r.db, kHandlerDb);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// ---------------------------------------------------------------------------
// The dispatcher on DP $1A at $F362 (through the slot $801A and on its own)
// and $F370. The tables' targets other than $F370 are stand-ins that end the
// JSL frame with their table entry's mark in A.

TEST_F(Range0D8000, SelectorDispatcherReachesEachTableEntry) {
  struct Case {
    uint8_t selector;
    uint8_t a;  // the target's mark (0 for the selector 0: nothing to do)
    int tier_calls;
  } cases[] = {{0x00, 0x00, 0}, {0x01, 0x06, 1}, {0x02, 0x07, 1}, {0x03, 0x06, 1}, {0x04, 0x09, 1},
               {0x80, 0x00, 1}, {0x81, 0x01, 1}, {0x82, 0x02, 1}, {0x83, 0x03, 1}, {0x84, 0x04, 1},
               {0x86, 0x06, 1}, {0x87, 0x07, 1}, {0x88, 0x06, 1}, {0x89, 0x09, 1}};
  for (int slot = 0; slot < 2; ++slot) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << (slot ? "$801A " : "$F362 ") << std::hex << +c.selector);
      GuestState st = PlainState();
      st.call_size = 3;
      st.a = 0x7733;
      st.x = 0x1234;
      st.y = 0x5678;
      st.ram[0x1A] = c.selector;
      RunResult r = slot ? RunNative(0x0D801A, fn_0D_801A_M1X0, st) : RunNative(0x0DF362, fn_0D_F362_M1X0, st);
      ASSERT_EQ(r.result, 0u);
      EXPECT_EQ(r.a & 0xFF, c.a);
      EXPECT_EQ(r.a >> 8, 0x00);  // B cleared on every path
      EXPECT_EQ(r.tier_calls, c.tier_calls);
      if (c.selector == 0) {
        EXPECT_EQ(r.z, 1);
        EXPECT_EQ(r.x, 0x1234);
      }
      EXPECT_EQ(r.y, 0x5678);
      EXPECT_EQ(r.s, kStackTop);
      EXPECT_EQ(r.stack_depth, 0);
    }
  }
}

// $85 reaches $F370 with A = $0A, beyond its table: the interpreter goes on
// at the word read at PB:$F4BF, here code placed in low work RAM.
TEST_F(Range0D8000, SelectorPastTheSecondTableRunsTheWordReadThere) {
  uint16_t target = (uint16_t)(GuestImage()[0x0D * 0x8000 + 0x74BF] | GuestImage()[0x0D * 0x8000 + 0x74C0] << 8);
  ASSERT_LT(target, 0x1F00);  // the image's word there lies in low work RAM
  GuestState st = PlainState();
  st.call_size = 3;
  st.ram[0x1A] = 0x85;
  const uint8_t code[] = {0xA9, 0x55, 0x6B};  // LDA #$55; RTL
  if (target == 0x001A) GTEST_SKIP() << "the word names DP $1A";
  memcpy(&st.ram[target], code, sizeof code);
  RunResult r = RunNative(0x0DF362, fn_0D_F362_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.a & 0xFF, 0x55);
  EXPECT_EQ(r.x, 0x0014);
  EXPECT_EQ(r.tier_calls, 1);
  EXPECT_EQ(r.s, kStackTop);
}

// Entry 0 of $F4AB is $F370 itself: with A = 0 and B = 0 it jumps to itself
// for ever. Natively each pass (ASL, TAX, JMP: 10 cycles) is a nested tail
// transfer; past the bound of 1024 the continuation goes to the interpreter's
// tail dispatch, which under the frame runner yields at $F370 long before
// the deadline, leaving no native frames behind.
TEST_F(Range0D8000, SelfDispatchingTableStaysWithinTheNestingBound) {
  GuestState st = PlainState();
  BootNative();
  EnterState(st);
  // Caller in work RAM at $7F:0000: LDA #$00, XBA, JSL $0DF370, then spin.
  static const uint8_t host[] = {0xA9, 0x00, 0xEB, 0x22, 0x70, 0xF3, 0x0D, 0x80, 0xFE};
  memcpy(g_ram + 0x10000, host, sizeof host);
  g_cpu.S = kStackTop;
  g_cpu.host_return_valid = 0;
  interp_bridge_set_master_deadline(g_cpu.master_clock + 8 * 150000);  // some 15000 passes
  uint64_t c0 = g_cpu.cycles;
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x7F0000), 1u);
  interp_bridge_set_master_deadline(0);
  uint64_t passes = (g_cpu.cycles - c0) / 10;
  EXPECT_GE(passes, kNativeTailDepthMax);
  EXPECT_LT(passes, 2 * kNativeTailDepthMax);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x0DF370u);
  EXPECT_EQ(g_native_tail_depth, 0u);
  EXPECT_EQ(g_recomp_stack_top, 0);
  EXPECT_EQ(g_cpu.S, kStackTop - 3);  // the JSL's return address only
}

// The slot's alias with 16-bit A or 8-bit index registers runs the slot and
// its target in the interpreter; with M = 1 and X = 0 natively.
TEST_F(Range0D8000, SlotAliasRunsNativeOnlyWithItsVariantsFlags) {
  struct Case {
    uint8_t m, x;
    int tier_calls;
  } cases[] = {{1, 0, 0}, {0, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << +c.m << +c.x);
    GuestState st = PlainState();
    st.call_size = 3;
    st.m = c.m;
    st.xf = c.x;
    BootNative();
    EnterState(st);
    g_cpu.PB = 0x0D;
    interp_tier_reset_hit_count();
    fn_0D_801A(&g_cpu);
    EXPECT_EQ(interp_tier_hit_count(), c.tier_calls);
    EXPECT_EQ(g_cpu.S, kStackTop);
    Shutdown();
  }
}

// A look-up in the FastROM mirror $8D finds the $0D row, and code running
// there with MEMSEL set is charged 6 master clocks per cycle, else 8.
TEST_F(Range0D8000, MirrorBankFindsTheRowAndRunsAtSixClocksPerCycle) {
  std::vector<uint8_t> stream = Encode(Pattern(64, 0), 0x2000, 0x07);
  GuestState st = LoopState(0x7E, 0x2000, 0x0010, 0x0011, 0x07, 0, stream);
  uint64_t cycles[2] = {}, clocks[2] = {};
  for (int memsel = 0; memsel < 2; ++memsel) {
    BootNative();
    EnterState(st);
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x8DF8F7), 1);
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x8DF9C3), 1);
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x8D8046), 0);
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x8DF370), 1);
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x8DA17E), 1);
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x8D801A), 1);
    g_cpu.PB = 0x8D;
    g_memsel = (uint8_t)memsel;
    cpu_tailcall_inherit_return_context((uint16_t)(g_cpu.S + st.push_bytes.size()), 3);
    uint64_t c0 = g_cpu.cycles, m0 = g_cpu.master_clock;
    ASSERT_EQ(DispatchRow(0x0DF8F7)->fn[2](&g_cpu), 0u);
    cycles[memsel] = g_cpu.cycles - c0;
    clocks[memsel] = g_cpu.master_clock - m0;
    EXPECT_EQ(g_ram[0x12000 + 0], 0x40);
    g_memsel = 0;
    Shutdown();
  }
  EXPECT_EQ(cycles[0], cycles[1]);
  for (int memsel = 0; memsel < 2; ++memsel) {
    uint64_t base = cycles[memsel] * (memsel ? 6 : 8);
    EXPECT_GE(clocks[memsel], base) << memsel;
    EXPECT_LE(clocks[memsel], base + base * 40 / 1324 + 40) << memsel;
  }
}

// ---------------------------------------------------------------------------
// Bank 0E.

constexpr uint8_t kSavedDb = 0x5A;

// A state-table routine's state: the caller's DB over the JSL return, DB $0E.
GuestState Chain0E() {
  GuestState st = PlainState();
  st.call_size = 3;
  st.push_bytes = {kSavedDb};
  st.db = 0x0E;
  return st;
}

// The X of a group's right column (record offset from $0130).
uint8_t GroupX(const std::vector<uint8_t> &ram, uint16_t group) { return ram[0x013C + group]; }

// The records of the image's layout table at $0E:F53C (test data).
const uint16_t kRecords[4][4] = {
    {0x00, 0x10, 0x20, 0x30}, {0x10, 0x20, 0x30, 0x00}, {0x20, 0x30, 0x00, 0x10}, {0x30, 0x00, 0x10, 0x20}};

TEST_F(Range0D8000, StateDispatchRunsTheRoutineOfEachState) {
  enum Effect { kNothing, kSlide, kRefresh, kStartUp, kStartDown, kStandIn, kRamCode };
  struct Case {
    uint8_t state, stored;
    Effect effect;
    uint8_t lead, lead_after;  // record 0's leading group (the step is +4; the refresh moves none)
  } cases[] = {{0x00, 0x00, kNothing, 0x40, 0x40},   {0x02, 0x02, kSlide, 0x40, 0x44},
               {0x04, 0x04, kSlide, 0x40, 0x44},     {0x06, 0x86, kRefresh, 0x40, 0x40},
               {0x08, 0x08, kStartUp, 0x40, 0x48},   {0x0A, 0x0A, kStartDown, 0xD0, 0xC8},
               {0x80, 0x86, kRefresh, 0x40, 0x40},   {0x82, 0x02, kStartUp, 0x40, 0x48},
               {0x84, 0x04, kStartDown, 0xD0, 0xC8}, {0x86, 0x06, kStandIn, 0x40, 0x40},
               {0x0C, 0x0C, kStandIn, 0x40, 0x40},   {0x03, 0x03, kRamCode, 0x40, 0x40}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << std::hex << +c.state);
    GuestState st = PlainState();
    st.call_size = 3;
    st.db = 0x33;
    st.ram[0x0C80] = c.state;
    PutWord(&st, 0x0C82, 0x0400);  // the current step: +4
    st.ram[0x013C] = c.lead;
    st.ram[0x04F4] = 0xAB;         // PLB; RTL where the odd index leads
    st.ram[0x04F5] = 0x6B;
    RunResult r = RunNative(0x0EF3E0, bank_0E_F3E0_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.db, 0x33);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.stack_depth, 0);
    EXPECT_EQ(r.ram[0x0C80], c.stored);
    bool upload = c.effect == kSlide || c.effect == kRefresh || c.effect == kStartUp || c.effect == kStartDown;
    EXPECT_EQ(r.ram[0x0047], upload ? 0x80 : 0x00);
    EXPECT_EQ(r.ram[0x0048], c.effect == kRefresh ? 0x80 : 0x00);
    EXPECT_EQ(r.tier_calls, c.effect == kStandIn || c.effect == kRamCode ? 1 : 0);
    EXPECT_EQ(r.ram[0x1F0E], c.effect == kStandIn ? 1 : 0);
    EXPECT_EQ(GroupX(r.ram, 0), c.lead_after);
    if (c.effect == kStartUp || c.effect == kStartDown)
      EXPECT_EQ(Word(r.ram, 0x0C82), c.effect == kStartUp ? 0x0800 : 0xF800);
  }
}

// One slide step with record 0 (leading group at $013C): the groups move by
// the step's whole part, and a slide that reaches $C0 is held there and ends.
TEST_F(Range0D8000, SlideStepMovesTheGroupsAndHoldsTheLeaderAtC0) {
  struct Case {
    uint16_t step;
    uint8_t lead, lead_after, state_after;
    bool carry;  // the add carried: record word 3 at P - $48, else P + $48
  } cases[] = {{0x0800, 0xB8, 0xC0, 0x86, false}, {0x0800, 0xB0, 0xB8, 0x02, false},
               {0xF800, 0xC8, 0xC0, 0x02, true},  {0xF800, 0x04, 0xC0, 0x86, false},
               {0x0800, 0xF8, 0xC0, 0x86, true},  {0xF800, 0x40, 0xC0, 0x86, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.step << " " << +c.lead);
    GuestState st = Chain0E();
    st.ram[0x0C80] = 0x02;
    PutWord(&st, 0x0C82, c.step);
    PutWord(&st, 0x0C84, 0x0055);
    st.ram[0x013C] = c.lead;
    RunResult r = RunNative(0x0EF404, bank_0E_F404_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    uint8_t p = c.lead_after;
    EXPECT_EQ(GroupX(r.ram, 0x00), p);
    EXPECT_EQ(r.ram[0x0130], (uint8_t)(p - 0x10));  // the left column
    EXPECT_EQ(GroupX(r.ram, 0x10), (uint8_t)(p + 0x24));
    EXPECT_EQ(GroupX(r.ram, 0x20), (uint8_t)(p - 0x24));
    EXPECT_EQ(GroupX(r.ram, 0x30), (uint8_t)(c.carry ? p - 0x48 : p + 0x48));
    EXPECT_EQ(r.ram[0x0C80], c.state_after);
    EXPECT_EQ(r.ram[0x0C86], (uint8_t)(c.step >> 8));
    EXPECT_EQ(r.ram[0x0047], 0x80);
    EXPECT_EQ(r.db, kSavedDb);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// $F404 clears only the whole part: a fraction carries into the next step.
TEST_F(Range0D8000, SlideFractionCarriesIntoTheNextStep) {
  GuestState st = Chain0E();
  PutWord(&st, 0x0C82, 0x0880);
  st.ram[0x013C] = 0x10;
  RunResult r = RunNative(0x0EF404, bank_0E_F404_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(GroupX(r.ram, 0), 0x18);
  EXPECT_EQ(r.ram[0x0C84], 0x80);
  st.ram = r.ram;
  r = RunNative(0x0EF404, bank_0E_F404_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(GroupX(r.ram, 0), 0x21);  // 8 + the carried fraction
  EXPECT_EQ(r.ram[0x0C84], 0x00);
}

TEST_F(Range0D8000, GroupPlacementWritesTheSquareAndReturnsTheInputLessSixteen) {
  struct Case {
    uint8_t a;
    uint16_t x;
    uint8_t a_after, c_after;
  } cases[] = {{0x08, 0x30, 0xF8, 0}, {0x80, 0x00, 0x70, 1}, {0x10, 0x10, 0x00, 1}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x0E;
    st.a = c.a;
    st.x = c.x;
    RunResult r = RunNative(0x0EF4DD, bank_0E_F4DD_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x013C + c.x], c.a);
    EXPECT_EQ(r.ram[0x0134 + c.x], c.a);
    EXPECT_EQ(r.ram[0x0130 + c.x], c.a_after);
    EXPECT_EQ(r.ram[0x0138 + c.x], c.a_after);
    EXPECT_EQ(r.a & 0xFF, c.a_after);
    EXPECT_EQ(r.c, c.c_after);
    EXPECT_EQ(r.x, c.x);
  }
}

// The set-up: entries 12-27 laid out by the selector's record, tile base and
// colour set, both uploads requested, the caller's DB back.
TEST_F(Range0D8000, SetUpLaysOutTheEntriesTilesAndColours) {
  struct Case {
    uint8_t selector;
    uint8_t tile_base;
    uint16_t colours;
    int record;
  } cases[] = {{0x0D, 0xC0, 0x1F80, 1}, {0x00, 0x00, 0x1E00, 0}, {0x06, 0x40, 0x1E80, 2}, {0x0B, 0x80, 0x1F00, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(+c.selector);
    GuestState st = PlainState();
    st.call_size = 3;
    st.db = 0x44;
    st.stack_top = 0x1CF0;  // below the colour sets
    st.ram[0x07E1] = c.selector;
    for (int i = 0; i < 0x200; ++i) st.ram[0x1E00 + i] = (uint8_t)(i * 7 + 1);
    for (int i = 0; i < 4; ++i) st.ram[0x0303 + i] = 0x12;
    RunResult r = RunNative(0x0EF3DD, bank_0E_F3DD_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.db, 0x44);
    EXPECT_EQ(r.s, 0x1CF0);
    for (int e = 0; e < 16; ++e) {
      uint8_t tile = (uint8_t)(c.tile_base + (e < 8 ? 2 * e : 0x20 + 2 * (e - 8)));
      EXPECT_EQ(r.ram[0x0132 + 4 * e], tile) << e;
      EXPECT_EQ(r.ram[0x0133 + 4 * e], 0x09 + 2 * (e / 4)) << e;
      EXPECT_EQ(r.ram[0x0131 + 4 * e], (e & 2) ? 0x57 : 0x47) << e;
    }
    const uint8_t rest[4] = {0xC0, 0xE4, 0x9C, 0x08};
    for (int g = 0; g < 4; ++g) {
      EXPECT_EQ(GroupX(r.ram, kRecords[c.record][g]), rest[g]) << g;
      EXPECT_EQ(r.ram[0x0130 + kRecords[c.record][g]], (uint8_t)(rest[g] - 0x10)) << g;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ram[0x0303 + i], 0xAA);
    for (int i = 0; i < 0x80; ++i) ASSERT_EQ(r.ram[0x0580 + i], st.ram[c.colours + i]) << i;
    EXPECT_EQ(r.ram[0x0047], 0x80);
    EXPECT_EQ(r.ram[0x0048], 0x80);
    EXPECT_EQ(Word(r.ram, 0x0C80), 0x0000);
    EXPECT_EQ(r.ram[0x0C82], 0x00);
    EXPECT_EQ(r.ram[0x0C83], c.tile_base);
    // Right after the set-up the dispatch does nothing.
    GuestState again = st;
    again.ram = r.ram;
    again.ram[0x0047] = again.ram[0x0048] = 0;
    RunResult d = RunNative(0x0EF3E0, bank_0E_F3E0_M1X0, again);
    EXPECT_EQ(d.result, 0u);
    EXPECT_TRUE(std::equal(d.ram.begin(), d.ram.begin() + 0x1C00, again.ram.begin()));
  }
}

// With 16-bit A the alias finds no variant: the interpreter runs $F3E0,
// its table jump included (state 0 decodes to the same path).
TEST_F(Range0D8000, DispatchAliasWithSixteenBitAccumulatorRunsTheInterpreter) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.m = 0;
  st.db = 0x21;
  BootNative();
  EnterState(st);
  g_cpu.PB = 0x0E;
  g_last_recomp_func = nullptr;
  interp_tier_reset_hit_count();
  bank_0E_F3E0(&g_cpu);
  EXPECT_EQ(interp_tier_hit_count(), 1);
  EXPECT_TRUE(g_last_recomp_func == nullptr || strcmp(g_last_recomp_func, "bank_0E_F3E0_M1X0") != 0);
  EXPECT_EQ(g_cpu.DB, 0x21);
  EXPECT_EQ(g_cpu.S, kStackTop);
}

// A deadline met inside the colour copy yields at the block move with the
// counts advanced and the bytes before it copied once.
TEST_F(Range0D8000, DeadlineInsideTheColourCopyYieldsAtTheMove) {
  GuestState st = PlainState();
  st.ram[0x07E1] = 0x04;  // colour source $1E80
  for (int i = 0; i < 0x80; ++i) st.ram[0x1E80 + i] = (uint8_t)(0xA0 + i);
  st.ram[0x0586] = 0xEE;
  EXPECT_EQ(RunWithDeadlineAtStore(0x0EF3DD, st, 0x0585), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x0EF506u);
  EXPECT_EQ(g_ram[0x0585], 0xA5);
  EXPECT_EQ(g_ram[0x0586], 0xEE);  // not moved yet
  EXPECT_EQ(g_cpu.A, 0x0079);
  EXPECT_EQ(g_cpu.X, 0x1E86);
  EXPECT_EQ(g_cpu.Y, 0x0586);
  EXPECT_EQ(g_cpu.DB, 0x01);
  EXPECT_EQ(g_recomp_stack_top, 0);
}

}  // namespace
}  // namespace gamecode
