// The generated routines of banks 0D and 0E on the reconstructed image. Bank
// 0D: the slots $801A, $802D (the per-call step $EDB1 with its word-block,
// string and paced steps), $8040 (the line table builder $F4B5), $8043,
// $8046, $8058, $805B, $805E and $8061 (with the request dispatcher $E998
// and its four handlers), the
// interpreter-only $A158 and $AB33, the state dispatcher $A17E with its
// states and record routines, the callees $E262 and $E267, the states and
// sub-state dispatchers $E63B-$E852 of the sequencer behind the slot $8061,
// the digit writers $E870 and $EED4, the tile map fills $ECAF-$EDB0, the
// step states $EE51-$EE70 and the exit $EDCC, the byte-stream step $F058
// with its commands, the mode and state dispatchers $F0EB and $F10A with
// the states $F127-$F210, the start of mode 1 $F211, the tile row upload $F2B7, the word fill $F358,
// the dispatcher on DP $1A with its ramp handlers, the double word store
// $F580, the fill-byte unpacker's slots $8049-$8055 and its two loop entries
// $F8F7 and $F9C3 (round trips of streams this test encodes, the image's
// stream tables, the FastROM mirror bank $8D). Bank 0E: the
// sixteen entries (state dispatch, slide step, layout, tiles and colours).
//
// Sections, in file order: Rows, wrappers and aliases; Fill-byte loops $F8F7
// and $F9C3; The unpacker slots $8049-$8055; The state dispatcher $A17E on DP
// $74 and its handlers $A1A3 and $A240; The dispatcher on DP $1A at $F362 and
// $F370, from a zero direct page; The ramp handlers; The states of the
// sequencer behind the slot $8061; The digit writers $E870 and $EED4 and the
// switch $E8BC; The word fill $F358 and the tile row upload $F2B7; The tile
// map fills of the slot $8043's code; The states of $EDD6's table; The
// byte-stream step $F058 with its command $F08C; The mode dispatcher $F0EB;
// The states of $F10A's step sequence; The stream handlers $F0A1 and $F0A7
// and the double word store $F580; Bank 0E; The per-call step $EDB1 behind
// the slot $802D and its parts; The line table builder $F4B5 behind the slot
// $8040.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bank01_call_watch.h"
#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"

#define KVL_0D_ROWS(X)                                                                              \
  X(801A, fn) X(8043, fn) X(8049, bank) X(804C, bank) X(804F, bank) X(8052, bank) X(8055, bank) \
  X(8058, fn) X(805B, fn) X(805E, fn) X(8061, bank) X(A17E, fn) X(A1A3, fn) \
  X(A208, fn) X(A212, fn) X(A223, fn) X(A227, fn) X(A22B, fn) X(A22F, fn) X(A240, fn) X(A25D, fn)   \
  X(A29B, fn) X(A2B5, fn) X(E267, fn) X(E63B, bank) X(E645, bank) X(E652, bank) X(E6DF, bank)       \
  X(E713, bank) X(E73A, bank) X(E748, bank) X(E75B, bank) X(E7E3, bank) X(E7F5, bank) X(E817, bank) \
  X(E830, bank) X(E849, bank) X(E852, bank) X(E870, bank) X(E8BC, bank) X(E998, fn) X(E9B5, fn)     \
  X(E9F4, fn) X(EA45, fn) X(EA72, fn) X(EDCC, bank) X(EE51, fn) X(EE58, fn) X(EE66, fn) X(EE70, fn) X(EED4, fn) \
  X(EF01, bank) X(EF1B, fn) X(F058, fn) X(F08C, fn) X(F0A1, fn) X(F0A7, fn) X(F0EB, fn) X(F10A, fn) \
  X(F127, fn) X(F12A, fn) X(F132, fn) X(F150, fn) X(F157, fn) X(F160, fn) X(F16D, fn) X(F17B, fn)   \
  X(F189, fn) X(F1EB, fn) X(F1F7, fn) X(F203, fn) X(F211, fn) X(F2B7, fn) X(F362, fn) X(F370, bank) \
  X(F376, fn) X(F3B1, fn) X(F3F1, fn) X(F3FC, fn) X(F429, bank) X(F42C, fn) X(F458, bank)           \
  X(F463, bank) X(F580, fn) X(F8F7, fn) X(F9C3, fn) X(802D, fn) X(8040, fn) X(EDB1, fn) X(EDCF, fn)  \
  X(EDD6, fn) X(EE7D, fn) X(EF1C, fn) X(EF27, fn) X(F4B5, fn)
// The rows of 16-bit A and index registers.
#define KVL_0D_ROWS_M0X0(X)                                                                         \
  X(E262, fn) X(ECAF, fn) X(ECB4, fn) X(ECCE, fn) X(ECE1, fn) X(ED04, bank) X(ED3F, bank)           \
  X(ED86, bank) X(ED99, bank) X(F358, bank) X(F3C8, fn) X(F413, fn)
#define KVL_0E_ROWS(X)                                                                         \
  X(F3DD) X(F3E0) X(F404) X(F46B) X(F46D) X(F482) X(F491) X(F4AC) X(F4BF) X(F4D5) X(F4DD) \
  X(F4ED) X(F50C) X(F564) X(F598) X(F5CD)

#define KVL_DECLARE_0D(a, p) KVL_DECLARE_ENTRY(p, 0D, a, M1X0)
#define KVL_DECLARE_0E(a) KVL_DECLARE_ENTRY(bank, 0E, a, M1X0)
#define KVL_DECLARE_0D_M0X0(a, p) KVL_DECLARE_ENTRY(p, 0D, a, M0X0)
KVL_0D_ROWS(KVL_DECLARE_0D)
KVL_0D_ROWS_M0X0(KVL_DECLARE_0D_M0X0)
KVL_0E_ROWS(KVL_DECLARE_0E)
#undef KVL_DECLARE_0D_M0X0
#undef KVL_DECLARE_0D
#undef KVL_DECLARE_0E
void fn_0D_8046(CpuState *cpu);
void fn_0D_A158(CpuState *cpu);

namespace gamecode::range_0D8000 {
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
  EXPECT_EQ(DispatchRowsIn(0x0D8000, 0x0DFFFF), 110u);
  EXPECT_EQ(DispatchRowsIn(0x0E8000, 0x0EFFFF), 16u);
  ExpectRowsAndAliases({
#define KVL_ROW_0D(a, p) {0x0D##a, 2, p##_0D_##a##_M1X0, p##_0D_##a},
#define KVL_ROW_0E(a) {0x0E##a, 2, bank_0E_##a##_M1X0, bank_0E_##a},
#define KVL_ROW_0D_M0X0(a, p) {0x0D##a, 0, p##_0D_##a##_M0X0, p##_0D_##a},
      KVL_0D_ROWS(KVL_ROW_0D) KVL_0E_ROWS(KVL_ROW_0E) KVL_0D_ROWS_M0X0(KVL_ROW_0D_M0X0)
#undef KVL_ROW_0D
#undef KVL_ROW_0E
#undef KVL_ROW_0D_M0X0
  });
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
  EXPECT_NE(&fn_0D_8046, nullptr);
  EXPECT_NE(&fn_0D_A158, nullptr);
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
    EXPECT_EQ(RunAlias(st, 0x0D, c.alias, AliasCaller::kHost), 1);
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

// What a loop leaves once it unpacked out from offset x into its bank ($7E
// or $7F): the bytes and nothing past them, X the bytes written (in bank $7E
// the offset after the last) and A the same; the caller's P, DB $5A and D
// back, the JSL frame gone and no interpreter entry.
void ExpectUnpacked(const RunResult &r, const std::vector<uint8_t> &out, uint16_t x, bool bank7e, uint16_t d) {
  uint32_t base = bank7e ? 0x00000u : 0x10000u;
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(r.ram[base + x + i], out[i]) << "byte " << i;
  EXPECT_EQ(r.ram[base + x + out.size()], 0x00);  // nothing past the last group
  EXPECT_EQ(r.x, bank7e ? x + out.size() : out.size());
  EXPECT_EQ(r.a, r.x);
  EXPECT_EQ(r.db, 0x5A);
  EXPECT_EQ(r.d, d);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.xf, 0);
  ExpectNativeReturn(r);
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
      // P, DB and D as the set-up code pushed them.
      ASSERT_NO_FATAL_FAILURE(ExpectUnpacked(r, out, c.x, bank7e, 0x0000));
      EXPECT_EQ(r.y, 0x0010 + stream.size());
      EXPECT_EQ(r.ram[0xC8], stream[last]);  // the last group's fill byte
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
// The unpacker slots $8049-$8055: record form (DB:X gives the start S, where
// the parameter byte sits, and the end E) and header form (E and the mask at
// DB:$8000), each running its set-up code into one of the two loops.

struct SlotCase {
  uint32_t slot;
  RecompFn fn;
  bool record;    // record at DB:X, else header at DB:$8000
  uint16_t out;   // output start: the caller's Y for $804C
  bool bank7e;    // output in bank $7E ($804F)
  uint8_t param;  // the parameter byte (record form) or the mask (header)
  uint8_t mask;   // the mask the parameter byte gives
  size_t bytes;
  int kind;
};

// The caller's DB $5A and D $1234; the stream in the bank the output is not
// written to, the record at DB:$1000 with S = $0100.
GuestState SlotState(const SlotCase &c, const std::vector<uint8_t> &stream, uint16_t end) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.db = 0x5A;
  st.d = 0x1234;
  uint8_t bank = c.bank7e ? 0x7F : 0x7E;
  st.a = (uint16_t)(0x3300 | bank);
  uint32_t at = (uint32_t)(bank & 1) << 16;
  if (c.record) {
    st.x = 0x1000;
    st.y = c.out;
    PutWord(&st, at + 0x1000, 0x0100);
    PutWord(&st, at + 0x1002, end);
    st.ram[at + 0x8100] = c.param;
    for (size_t i = 0; i < stream.size(); ++i) st.ram[at + 0x8101 + i] = stream[i];
  } else {
    st.x = 0x4321;
    st.y = 0x8765;
    PutWord(&st, at + 0x8000, end);
    st.ram[at + 0x8002] = c.param;
    for (size_t i = 0; i < stream.size(); ++i) st.ram[at + 0x8003 + i] = stream[i];
  }
  return st;
}

TEST_F(Range0D8000, SlotsUnpackRecordAndHeaderStreams) {
  const SlotCase cases[] = {
      // The parameter byte's lowest set bit gives the mask.
      {0x0D8049, bank_0D_8049_M1X0, true, 0x8000, false, 0x01, 0x07, 64, 0},
      {0x0D8049, bank_0D_8049_M1X0, true, 0x8000, false, 0x06, 0x0F, 64, 1},
      {0x0D8049, bank_0D_8049_M1X0, true, 0x8000, false, 0x0C, 0x1F, 96, 2},
      {0x0D8049, bank_0D_8049_M1X0, true, 0x8000, false, 0x08, 0x3F, 128, 0},
      {0x0D8049, bank_0D_8049_M1X0, true, 0x8000, false, 0x90, 0x7F, 256, 0},
      {0x0D8049, bank_0D_8049_M1X0, true, 0x8000, false, 0x20, 0xFF, 256, 2},
      {0x0D8049, bank_0D_8049_M1X0, true, 0x8000, false, 0xC0, 0xFF, 512, 0},
      {0x0D8049, bank_0D_8049_M1X0, true, 0x8000, false, 0x80, 0xFF, 256, 0},
      // Groups aligned to the absolute offset: from $1010 the first group
      // holds two control blocks, the next ones four.
      {0x0D804C, bank_0D_804C_M1X0, true, 0x1010, false, 0x04, 0x1F, 112, 0},
      {0x0D804C, bank_0D_804C_M1X0, true, 0x0000, false, 0x02, 0x0F, 64, 1},
      {0x0D8052, bank_0D_8052_M1X0, false, 0x0000, false, 0x07, 0x07, 64, 0},
      {0x0D8052, bank_0D_8052_M1X0, false, 0x0000, false, 0xFF, 0xFF, 512, 2},
      {0x0D8055, bank_0D_8055_M1X0, false, 0x8000, false, 0x3F, 0x3F, 128, 1},
      {0x0D804F, bank_0D_804F_M1X0, false, 0x8000, true, 0x0F, 0x0F, 64, 0},
      {0x0D804F, bank_0D_804F_M1X0, false, 0x8000, true, 0xFF, 0xFF, 256, 0},
  };
  for (const SlotCase &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.slot << " mask " << +c.mask << " kind " << c.kind);
    std::vector<uint8_t> out = Pattern(c.bytes, c.kind);
    size_t last = 0;
    std::vector<uint8_t> stream = Encode(out, c.out, c.mask, &last);
    uint16_t first = c.record ? 0x0101 : 0x0003;  // stream position of the first group
    // E one past the last group's fill byte: the end is met inside it.
    GuestState st = SlotState(c, stream, (uint16_t)(first + last + 1));
    RunResult r = RunNative(c.slot, c.fn, st);
    ASSERT_EQ(r.result, 0u);
    // P, DB and D are the caller's again.
    ASSERT_NO_FATAL_FAILURE(ExpectUnpacked(r, out, c.out, c.bank7e, 0x1234));
    EXPECT_EQ(r.y, first + stream.size());
    EXPECT_EQ(Word(r.ram, 0xC4), first + last + 1);
    EXPECT_EQ(r.ram[0xC7], c.mask);
    if (!c.bank7e) {
      EXPECT_EQ(Word(r.ram, 0xC0), c.out);
    }
  }
}

// Control bytes $FF (eight literals) and $00 (eight fill bytes, no literal)
// through the header slot $8052 with mask $FF: one fill byte serves 32
// control blocks, and X counts 8 per block.
TEST_F(Range0D8000, SlotControlBytesFFAndZeroAndTheByteCount) {
  const std::vector<uint8_t> stream = {0x9C, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0x00};
  SlotCase c = {0x0D8052, nullptr, false, 0x0000, false, 0xFF, 0xFF, 0, 0};
  GuestState st = SlotState(c, stream, 0x0004);
  // The blocks past the stream read the zero bytes after it: control $00.
  RunResult r = RunNative(0x0D8052, bank_0D_8052_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.ram[0x10000 + i], i + 1) << i;
  for (int i = 8; i < 256; ++i) ASSERT_EQ(r.ram[0x10000 + i], 0x9C) << i;
  EXPECT_EQ(r.ram[0x10100], 0x00);
  EXPECT_EQ(r.x, 0x0100);
  EXPECT_EQ(r.y, 0x0003 + 1 + 9 + 31);
}

// The record form's stream is read at DB:$8000 + Y, carrying from DB:$FFFF
// into DB + 1; the output at $7F0000 + X wraps with the 16-bit X from
// $7F:FFF8 to $7F:0000, and the count is the 16-bit difference.
TEST_F(Range0D8000, SlotStreamReadsCarryAndTheOutputOffsetWraps) {
  {
    GuestState st = PlainState();
    st.call_size = 3;
    st.a = 0x007E;
    st.x = 0x1000;
    st.y = 0x0200;
    PutWord(&st, 0x1000, 0x7FFD);  // P at $7E:FFFD
    PutWord(&st, 0x1002, 0x8000);
    const uint8_t bytes[] = {0x01, 0x77, 0xC0, 0x51, 0x52};  // $7E:FFFD-$7F:0001
    for (int i = 0; i < 5; ++i) st.ram[(0xFFFD + i) & 0x1FFFF] = bytes[i];
    RunResult r = RunNative(0x0D804C, bank_0D_804C_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    const uint8_t want[8] = {0x51, 0x52, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.ram[0x10200 + i], want[i]) << i;
    EXPECT_EQ(r.y, 0x8002);
    EXPECT_EQ(r.x, 0x0008);
  }
  {
    GuestState st = PlainState();
    st.call_size = 3;
    st.a = 0x007E;
    st.x = 0x1000;
    st.y = 0xFFF0;
    PutWord(&st, 0x1000, 0x0010);
    PutWord(&st, 0x1002, 0x0017);
    // Mask $07: three groups of one block, the last with one literal.
    Put(&st, 0x8010, {0x01, 0x61, 0x00, 0x62, 0x00, 0x63, 0x01, 0x64});
    RunResult r = RunNative(0x0D804C, bank_0D_804C_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(r.ram[0x1FFF0 + i], 0x61) << i;
      EXPECT_EQ(r.ram[0x1FFF8 + i], 0x62) << i;
      EXPECT_EQ(r.ram[0x10000 + i], i == 7 ? 0x64 : 0x63) << i;
    }
    EXPECT_EQ(r.ram[0x10008], 0x00);
    EXPECT_EQ(r.x, 0x0018);  // $0008 - $FFF0
    EXPECT_EQ(r.y, 0x0018);
  }
}

// The image's stream tables (test data in banks $07, $0E, $0F, $10, $11 and
// $12), which other ranges' loaders read: the record at $8000 + 2k leads to
// stream k, 40 bytes of five groups of one control block.
TEST_F(Range0D8000, SlotUnpacksTheStreamTablesOfTheImage) {
  for (uint8_t bank : {0x07, 0x0E, 0x0F, 0x10, 0x11, 0x12}) {
    for (uint8_t k : {0, 5, 127}) {
      SCOPED_TRACE(testing::Message() << std::hex << +bank << " stream " << +k);
      GuestState st = PlainState();
      st.call_size = 3;
      st.a = bank;
      st.x = (uint16_t)(0x8000 + 2 * k);
      RunResult r = RunNative(0x0D8049, bank_0D_8049_M1X0, st);
      ASSERT_FALSE(HasFailure());  // a run the harness had to stop ends the table here
      ASSERT_EQ(r.result, 0u);
      std::vector<uint8_t> want = {bank, k, k, k, k, k, k, 0x5A};
      for (int i = 0; i < 8; ++i) want.push_back(0x20);
      want.insert(want.end(), {0x31, 0x32, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30});
      want.insert(want.end(), {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x41});
      for (int i = 0; i < 8; ++i) want.push_back(0x50);
      std::vector<uint8_t> got(r.ram.begin() + 0x18000, r.ram.begin() + 0x18000 + 41);
      want.push_back(0x00);
      EXPECT_EQ(got, want);
      EXPECT_EQ(r.x, 0x0028);
      EXPECT_EQ(r.y, 0x0600 + 16 * (k + 1));
      EXPECT_EQ(r.ram[0xC7], 0x07);
    }
  }
}

// The slots' aliases run the slot natively only with M = 1 and X = 0; under
// other flags the interpreter runs it (the $804F header stream: one group).
TEST_F(Range0D8000, UnpackerSlotAliasesRunNativeOnlyWithTheirVariantsFlags) {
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
    st.a = 0x007F;
    Put(&st, 0x18000, {0x03, 0x00, 0x07, 0x6E, 0x80, 0x6F});
    EXPECT_EQ(RunAlias(st, 0x0D, bank_0D_804F, AliasCaller::kHost), c.tier_calls);
    EXPECT_EQ(g_ram[0x8000], 0x6F);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(g_ram[0x8000 + i], 0x6E) << i;
    // The caller's P comes back: with 8-bit index registers X keeps $08.
    EXPECT_EQ(g_cpu.X, c.x ? 0x0008 : 0x8008);
    EXPECT_EQ(g_cpu.S, kStackTop);
    Shutdown();
  }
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
    uint8_t a;  // what the state leaves in A
    int tier_calls;
    uint16_t state_after;
    uint8_t count_after;  // DP $78, 3 before
  } cases[] = {
      {0x0000, 0x04, 0, 0x0002, 0x04},  // entry 0: $A1A3
      {0x0004, 0x04, 0, 0x0006, 0x04}, {0x0008, 0x04, 0, 0x000A, 0x04},  // step states $A208, $A223
      {0x000C, 0x04, 0, 0x000E, 0x04}, {0x0010, 0x04, 0, 0x0012, 0x04},  // $A212, $A223
      {0x0014, 0x04, 0, 0x0016, 0x04}, {0x0018, 0x04, 0, 0x001A, 0x04},  // $A227, $A22B
      {0x001C, 0x40, 0, 0x001E, 0x40},                                   // $A22F, DP $77 = $80
      {0x0002, 0x00, 0, 0x0002, 0x02}, {0x001A, 0x00, 0, 0x001A, 0x02},  // entries 1 and 13: $A2B5
      {0x001E, 0x00, 0, 0x001E, 0x02},                                   // entry 15: $A240
      // Past the bound: the interpreter goes on at the word read at $A183 + X.
      {0x0200, 0x00, 1, 0x0200, 0x02}, {0x0202, 0x00, 1, 0x0202, 0x02},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.state);
    GuestState st = HandlerState(c.state, 3);
    st.ram[0x77] = 0x80;
    RunResult r = RunNative(0x0DA17E, fn_0D_A17E_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.a & 0xFF, c.a);
    EXPECT_EQ(r.tier_calls, c.tier_calls);
    EXPECT_EQ(Word(r.ram, 0x74), c.state_after);
    EXPECT_EQ(r.ram[0x78], c.count_after);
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
    // byte $80, $90 and $A0; the last run leaves DB:$00D0 at $40 + 13 * $10.
    EXPECT_EQ(Word(r.ram, 0x00D0), 0xA010);
    EXPECT_EQ(r.ram[0x0108 + 1], 0x80);
    EXPECT_EQ(r.ram[0x0108 + 4 * 12 + 1], 0x90);
    EXPECT_EQ(r.ram[0x0108 + 4 * 25 + 1], 0xA0);
    EXPECT_EQ(r.ram[0x0108 + 4 * 38], 0x00);
    // Every record of the three runs: byte 0 from $40 up by $10 within its
    // run, byte 1 the run's.
    for (int k = 0; k < 38; ++k) {
      const int run = k < 12 ? 0 : k < 25 ? 1 : 2, in_run = k - (run == 0 ? 0 : run == 1 ? 12 : 25);
      EXPECT_EQ(r.ram[0x0108 + 4 * k], (uint8_t)(0x40 + 0x10 * in_run)) << k;
      EXPECT_EQ(r.ram[0x0108 + 4 * k + 1], 0x80 + 0x10 * run) << k;
    }
    // Byte 2 from $04 on through all three runs, up by 2 and by $10 more
    // where its low nibble becomes 0; byte 3 the constant $20.
    uint8_t b2 = 0x04;
    for (int k = 0; k < 38; ++k) {
      EXPECT_EQ(r.ram[0x0108 + 4 * k + 2], b2) << k;
      EXPECT_EQ(r.ram[0x0108 + 4 * k + 3], 0x20) << k;
      b2 = (uint8_t)(b2 + 2);
      if ((b2 & 0x0F) == 0) b2 = (uint8_t)(b2 + 0x10);
    }
    EXPECT_EQ(r.ram[0x00D2], b2);
    // The last addition to DB:$00D0 ($00 + $10) leaves the carry clear, and
    // nothing after it (the fill, SEP #$20, the INCs) changes it.
    EXPECT_EQ(r.c, 0);
    EXPECT_EQ(r.a & 0xFF, 0x04);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.x, 0xFFFE);
    EXPECT_EQ(r.y, 0x0000);
    EXPECT_EQ(r.db, kHandlerDb);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// $A240 counts DP $78 down: at 0 it clears DP $73 and calls nothing; an odd
// count shifts byte 0 of the 56 records by $FF (the record stepper); an
// even one only returns. DP $74 stays.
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
    EXPECT_EQ(r.tier_calls, 0);
    EXPECT_EQ(r.ram[0x0047], c.shifted ? 0x80 : 0x00);
    EXPECT_EQ(Word(r.ram, 0x74), 0x001E);
    EXPECT_EQ(r.db, kHandlerDb);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// The states of the table on their own: the step states store their step
// byte, step byte 1 of the 56 records and wait 4 calls; $A22F waits for
// bit 7 of DP $77, $A2B5 for DP $78 to reach 0. The two INC of the common
// tail wrap DP $74 without carrying into DP $75.
TEST_F(Range0D8000, StatesStepTheRecordsOrWaitAndAdvanceTheStateByte) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint8_t state, count, request;
    uint8_t state_after, count_after, request_after;
    int8_t step;  // added to byte 1 of every record (0: none)
  } cases[] = {
      {0x0DA208, fn_0D_A208_M1X0, 0x04, 0x09, 0x11, 0x06, 0x04, 0x11, 3},
      {0x0DA208, fn_0D_A208_M1X0, 0x04, 0x09, 0x11, 0x06, 0x04, 0x11, 3},
      {0x0DA212, fn_0D_A212_M1X0, 0xFE, 0x09, 0x11, 0x00, 0x04, 0x11, 3},
      {0x0DA223, fn_0D_A223_M1X0, 0x08, 0x09, 0x11, 0x0A, 0x04, 0x11, -3},
      {0x0DA227, fn_0D_A227_M1X0, 0x14, 0x09, 0x11, 0x16, 0x04, 0x11, 2},
      {0x0DA22B, fn_0D_A22B_M1X0, 0x18, 0x09, 0x11, 0x1A, 0x04, 0x11, -2},
      {0x0DA22F, fn_0D_A22F_M1X0, 0x1C, 0x09, 0x80, 0x1E, 0x40, 0x00, 0},
      {0x0DA22F, fn_0D_A22F_M1X0, 0xFE, 0x09, 0xC5, 0x00, 0x40, 0x45, 0},
      {0x0DA22F, fn_0D_A22F_M1X0, 0x1C, 0x09, 0x7F, 0x1C, 0x09, 0x7F, 0},
      {0x0DA22F, fn_0D_A22F_M1X0, 0x1C, 0x09, 0x00, 0x1C, 0x09, 0x00, 0},
      {0x0DA2B5, fn_0D_A2B5_M1X0, 0x02, 0x01, 0x11, 0x04, 0x00, 0x11, 0},
      {0x0DA2B5, fn_0D_A2B5_M1X0, 0x06, 0x00, 0x11, 0x06, 0xFF, 0x11, 0},
      {0x0DA2B5, fn_0D_A2B5_M1X0, 0x06, 0x05, 0x11, 0x06, 0x04, 0x11, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr << " " << +c.state << " " << +c.request);
    GuestState st = HandlerState(c.state, c.count);
    st.ram[0x75] = 0x37;
    st.ram[0x77] = c.request;
    // The request byte's other bits, bit 0 set (even rows) and clear (odd
    // rows, $A208's second among them): the TSB sets bit 5 only.
    const uint8_t request_bits = (&c - cases) % 2 == 0 ? 0x41 : 0x8A;
    st.ram[0x0326] = request_bits;
    for (int i = 0; i < 57 * 4; ++i) st.ram[0x0100 + i] = (uint8_t)(0x30 + i);
    RunResult r = RunNative(c.addr, c.fn, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x74], c.state_after);
    EXPECT_EQ(r.ram[0x75], 0x37);
    EXPECT_EQ(r.ram[0x78], c.count_after);
    EXPECT_EQ(r.ram[0x77], c.request_after);
    for (int i = 0; i < 57 * 4; ++i) {
      bool stepped = c.step != 0 && i % 4 == 1 && i < 56 * 4;
      ASSERT_EQ(r.ram[0x0100 + i], (uint8_t)(0x30 + i + (stepped ? c.step : 0))) << i;
    }
    if (c.step != 0) {
      EXPECT_EQ(r.ram[0x00D0], (uint8_t)c.step);
      EXPECT_EQ(r.ram[0x0047], 0x80);
      EXPECT_EQ(r.a & 0xFF, 0x04);
      EXPECT_EQ(r.x, 0x00E1);
      EXPECT_EQ(r.y, 0x0000);
    }
    // Only $A208 sets up the request bytes.
    EXPECT_EQ(r.ram[0x0324], c.addr == 0x0DA208 ? 0x5F : 0x00);
    EXPECT_EQ(r.ram[0x0326], c.addr == 0x0DA208 ? (request_bits | 0x20) : request_bits);
    EXPECT_EQ(r.tier_calls, 0);
    EXPECT_EQ(r.db, kHandlerDb);
    EXPECT_EQ(r.z, 0);  // after the PLB of $5A
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.stack_depth, 0);
  }
}

// Calls fn 256 times, each on the work RAM the last call left: the count at
// `count` falls from 0 by one a call, and the state byte at `state` holds
// `during` until the 256th call sets it to `after`.
void CountDownFromZero(uint32_t entry24, RecompFn fn, GuestState st, uint32_t count, uint32_t state,
                       uint8_t during, uint8_t after) {
  for (int call = 1; call <= 256; ++call) {
    RunResult r = RunNative(entry24, fn, st);
    ASSERT_EQ(r.result, 0u);
    ASSERT_EQ(r.ram[count], (uint8_t)(256 - call)) << call;
    ASSERT_EQ(r.ram[state], call == 256 ? after : during) << call;
    st.ram = r.ram;
  }
}

// $A2B5 from a count of 0 waits 256 calls: the first gives $FF, the 256th
// advances the state.
TEST_F(Range0D8000, WaitingStateFromZeroAdvancesOnTheTwoHundredFiftySixthCall) {
  GuestState st = HandlerState(0x0006, 0x00);
  CountDownFromZero(0x0DA2B5, fn_0D_A2B5_M1X0, st, 0x78, 0x74, 0x06, 0x08);
}

// The record writer: Y records of DB:$00D0, $00D1, $00D2 and $20 from
// DB:$0100 + X, DB:$00D2 by 2 (and $10 more at a zero low nibble: $0E gives
// $20, not $10), DB:$00D0 by $10 (decimal with the D flag, while the INC of
// DB:$00D2 stays binary); X above $FEFF writes into bank DB + 1.
TEST_F(Range0D8000, RecordWriterWritesItsRunAndSkipsZeroLowNibbles) {
  struct Case {
    uint8_t db, dec;
    uint16_t x, y;
    uint8_t b0, b1, b2;
    std::vector<uint8_t> want;  // the records' bytes from DB:$0100 + X
    uint8_t b0_after, b2_after;
  } cases[] = {
      {0x00, 0, 0x0008, 3, 0x40, 0x80, 0x0E,
       {0x40, 0x80, 0x0E, 0x20, 0x50, 0x80, 0x20, 0x20, 0x60, 0x80, 0x22, 0x20}, 0x70, 0x24},
      {0x00, 1, 0x0008, 2, 0x85, 0x90, 0x08,
       {0x85, 0x90, 0x08, 0x20, 0x95, 0x90, 0x0A, 0x20}, 0x05, 0x0C},
      {0x7E, 0, 0xFEFC, 2, 0xF0, 0x11, 0xFE,
       {0xF0, 0x11, 0xFE, 0x20, 0x00, 0x11, 0x10, 0x20}, 0x10, 0x12},
      // An odd byte 2: its low nibble never becomes 0, so only the INCs count.
      {0x00, 0, 0x0008, 2, 0x40, 0x80, 0x0F,
       {0x40, 0x80, 0x0F, 0x20, 0x50, 0x80, 0x11, 0x20}, 0x60, 0x13},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PlainState();
    st.db = c.db;
    st.dec = c.dec;
    st.x = c.x;
    st.y = c.y;
    st.ram[0x00D0] = c.b0;
    st.ram[0x00D1] = c.b1;
    st.ram[0x00D2] = c.b2;
    RunResult r = RunNative(0x0DA25D, fn_0D_A25D_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    uint32_t base = 0x0100u + c.x;  // bank $7E runs on into $7F
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(r.ram[base + i], c.want[i]) << i;
    EXPECT_EQ(r.ram[0x00D0], c.b0_after);
    EXPECT_EQ(r.ram[0x00D2], c.b2_after);
    EXPECT_EQ(r.x, (uint16_t)(c.x + 4 * c.y));
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// Y = 0 runs the writer 65536 times: X wraps within 16 bits and comes back.
TEST_F(Range0D8000, RecordWriterWithNoCountRunsSixtyFiveThousandRecords) {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.x = 0x0000;
  st.y = 0x0000;
  st.stack_top = 0x00F0;  // the records cover $7E:0100-$7F:00FF
  st.ram[0x00D0] = 0x07;
  st.ram[0x00D1] = 0x99;
  RunResult r = RunNative(0x0DA25D, fn_0D_A25D_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.x, 0x0000);
  EXPECT_EQ(r.y, 0x0000);
  // 65536 additions of $10 bring DB:$00D0 back to its start byte.
  EXPECT_EQ(r.ram[0x00D0], 0x07);
  // The last of the four passes over X: records at $7E:0100 and $7F:00FC.
  EXPECT_EQ(r.ram[0x0101], 0x99);
  EXPECT_EQ(r.ram[0x0103], 0x20);
  EXPECT_EQ(r.ram[0x100FD], 0x99);
  EXPECT_EQ(r.ram[0x100FF], 0x20);
  EXPECT_EQ(r.ram[0x10100], 0x00);
}

// The record stepper: DB:$00D0 added to byte X of 56 records (-3 modulo 256
// for $FD, decimal with the D flag), then DB:$0047 = $80; past $FEFF the
// bytes lie in bank DB + 1.
TEST_F(Range0D8000, RecordStepperAddsItsStepToFiftySixRecords) {
  struct Case {
    uint8_t db, dec;
    uint16_t x;
    uint8_t step, before, after;
  } cases[] = {{0x00, 0, 0x0001, 0xFD, 0x02, 0xFF}, {0x00, 0, 0x0000, 0x03, 0xFE, 0x01},
               {0x00, 1, 0x0001, 0x09, 0x15, 0x24}, {0x7E, 0, 0xFF00, 0x01, 0x10, 0x11}};
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PlainState();
    st.db = c.db;
    st.dec = c.dec;
    st.x = c.x;
    st.ram[0x00D0] = c.step;
    uint32_t base = 0x0100u + c.x;
    for (int rec = 0; rec < 57; ++rec) st.ram[base + 4 * rec] = c.before;
    RunResult r = RunNative(0x0DA29B, fn_0D_A29B_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    for (int rec = 0; rec < 56; ++rec) ASSERT_EQ(r.ram[base + 4 * rec], c.after) << rec;
    EXPECT_EQ(r.ram[base + 4 * 56], c.before);
    EXPECT_EQ(r.ram[0x0047], 0x80);
    EXPECT_EQ(r.x, (uint16_t)(c.x + 0xE0));
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.a & 0xFF, 0x80);
  }
}

// $E262: A - 9 with SEC (decimal with the D flag); $E267: the bytes $08 and
// $A1 below the list index X in the direct page while DB:$0609 is below 2.
TEST_F(Range0D8000, SubtractNineSetsTheFlagsOfTheSubtraction) {
  struct Case {
    uint16_t a;
    uint8_t dec;
    uint16_t want;
    uint8_t z, c, n, v;
  } cases[] = {{0x0009, 0, 0x0000, 1, 1, 0, 0}, {0x0008, 0, 0xFFFF, 0, 0, 1, 0},
               {0x8000, 0, 0x7FF7, 0, 1, 0, 1}, {0x0010, 1, 0x0001, 0, 1, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PlainState();
    st.m = 0;
    st.a = c.a;
    st.dec = c.dec;
    RunResult r = RunNative(0x0DE262, fn_0D_E262_M0X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.a, c.want);
    EXPECT_EQ(r.z, c.z);
    EXPECT_EQ(r.c, c.c);
    EXPECT_EQ(r.n, c.n);
    EXPECT_EQ(r.v, c.v);
    EXPECT_EQ(r.s, kStackTop);
  }
}

TEST_F(Range0D8000, ListBytesAreWrittenOnlyBelowTwo) {
  struct Case {
    uint8_t flag;
    uint16_t d, x;
    bool stored;
  } cases[] = {{0x01, 0x0000, 0x0030, true}, {0x00, 0x0000, 0x0030, true}, {0x02, 0x0000, 0x0030, false},
               {0xFF, 0x0000, 0x0030, false}, {0x00, 0x0000, 0x0001, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PlainState();
    st.d = c.d;
    st.x = c.x;
    st.ram[0x0609] = c.flag;
    uint16_t lo = (uint16_t)(c.d + 0x50 + c.x - 2), hi = (uint16_t)(lo + 1);
    st.ram[lo] = 0x33;
    st.ram[hi] = 0x44;
    RunResult r = RunNative(0x0DE267, fn_0D_E267_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[lo], c.stored ? 0x08 : 0x33);
    EXPECT_EQ(r.ram[hi], c.stored ? 0xA1 : 0x44);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.c, c.stored ? 0 : 1);
    EXPECT_EQ(r.a & 0xFF, c.stored ? 0xA1 : c.flag);
  }
}

// ---------------------------------------------------------------------------
// The dispatcher on DP $1A at $F362 (through the slot $801A and on its own)
// and $F370, from a zero direct page: each table entry's handler leaves its
// own command byte, count and published level.

TEST_F(Range0D8000, SelectorDispatcherReachesEachTableEntry) {
  struct Case {
    uint8_t selector;
    uint8_t a;
    uint8_t selector_after;  // DP $1A
    uint8_t count_after;     // DP $1B
    uint8_t level;           // DB:$0714
  } cases[] = {
      {0x00, 0x00, 0x00, 0x00, 0x00},                                   // nothing to do
      {0x01, 0x02, 0x01, 0xFF, 0x00}, {0x03, 0x02, 0x03, 0xFF, 0x00},   // $F3B1, counted step 0
      {0x02, 0x02, 0x02, 0xFF, 0x00},                                   // $F3FC
      {0x04, 0x02, 0x04, 0x00, 0x00},                                   // $F463, uncounted step 0
      {0x80, 0x00, 0x00, 0x00, 0x00},                                   // $F429, the stop
      {0x81, 0x00, 0x01, 0x00, 0x00},                                   // $F376 at its target
      {0x82, 0x02, 0x02, 0xFF, 0x00},                                   // $F3F1
      {0x83, 0x02, 0x03, 0x07, 0x01},                                   // $F42C from $00: 8 steps up
      {0x84, 0x02, 0x04, 0x00, 0x00},                                   // $F458
      {0x86, 0x02, 0x86, 0xFF, 0x00}, {0x88, 0x02, 0x88, 0xFF, 0x00},   // $F3B1
      {0x87, 0x02, 0x87, 0xFF, 0x00}, {0x89, 0x02, 0x89, 0x00, 0x00}};  // $F3FC, $F463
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
      EXPECT_EQ(r.ram[0x1A], c.selector_after);
      EXPECT_EQ(r.ram[0x1B], c.count_after);
      EXPECT_EQ(r.ram[0x0714], c.level);
      EXPECT_EQ(r.ram[0x070F], c.selector == 0x00 || c.selector == 0x80 || c.selector == 0x81 ? 0x00 : 0x02);
      EXPECT_EQ(r.tier_calls, 0);
      EXPECT_EQ(r.m, 1);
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
// at the word read at PB:$F4BF, two bytes of the line table builder's code
// (PLB, LDA #), where the image holds LDA #$55; RTL.
TEST_F(Range0D8000, SelectorPastTheSecondTableRunsTheWordReadThere) {
  uint16_t target = (uint16_t)(GuestImage()[0x0D * 0x8000 + 0x74BF] | GuestImage()[0x0D * 0x8000 + 0x74C0] << 8);
  ASSERT_EQ(target, 0xA9AB);
  GuestState st = PlainState();
  st.call_size = 3;
  st.ram[0x1A] = 0x85;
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
  EXPECT_EQ(native_tail_depth(), 0u);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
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
    EXPECT_EQ(RunAlias(st, 0x0D, fn_0D_801A, AliasCaller::kHost), c.tier_calls);
    EXPECT_EQ(g_cpu.S, kStackTop);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The ramp handlers (D = 0, DB = 0): DP $1A the command byte, $1B the count,
// $1C-$1D the signed 8.8 step, $1E-$1F the level, DB:$0714 its integer part.

struct Ramp {
  uint8_t selector, count;
  uint16_t step, level;
  uint8_t published;
};

GuestState RampState(const Ramp &p) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.ram[0x1A] = p.selector;
  st.ram[0x1B] = p.count;
  PutWord(&st, 0x1C, p.step);
  PutWord(&st, 0x1E, p.level);
  st.ram[0x0714] = p.published;
  return st;
}

void ExpectRamp(const RunResult &r, const Ramp &want) {
  EXPECT_EQ(r.ram[0x1A], want.selector);
  EXPECT_EQ(r.ram[0x1B], want.count);
  EXPECT_EQ(Word(r.ram, 0x1C), want.step);
  EXPECT_EQ(Word(r.ram, 0x1E), want.level);
  EXPECT_EQ(r.ram[0x0714], want.published);
}

// The start $F376: the step is the distance (times 256) over DP $1B from
// the divider, negated for a falling ramp, which goes on in $F3C8; the
// first step is made at once, a rise clamped at $B000.
TEST_F(Range0D8000, RampStartDividesTheDistanceAndMakesTheFirstStep) {
  struct Case {
    uint8_t target, count, from, dec;
    Ramp want;
    bool stepped;
  } cases[] = {
      {0x55, 0x05, 0x55, 0, {0x01, 0x05, 0x0055, 0x3344, 0x55}, false},  // at its target
      {0x80, 0x04, 0x40, 0, {0x01, 0x03, 0x1000, 0x5000, 0x50}, true},
      {0xC0, 0x01, 0xA0, 0, {0x00, 0x01, 0x2000, 0xB000, 0xB0}, true},   // clamped: the last step
      {0x40, 0x03, 0x90, 0, {0x01, 0x02, 0xE556, 0x7556, 0x75}, true},   // falling, 3 steps of -$1AAA
      {0x20, 0x00, 0x10, 0, {0x01, 0xFF, 0xFFFF, 0x0FFF, 0x0F}, true},   // no steps: the divider's $FFFF
      {0x30, 0x02, 0x19, 1, {0x01, 0x01, 0x0880, 0x2780, 0x27}, true},   // decimal: $30 - $19 = $11
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = RampState({0x81, c.count, c.target, 0x3344, c.from});
    st.dec = c.dec;
    RunResult r = RunNative(0x0DF376, fn_0D_F376_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    ExpectRamp(r, c.want);
    EXPECT_EQ(r.ram[0x070F], c.stepped ? 0x02 : 0x00);
    EXPECT_EQ(r.m, 1);
    ExpectNativeReturn(r);
  }
}

// One step of each handler: the counted family ($F3B1 and $F3FC with their
// falling halves $F3C8 and $F413, limits $B000 and $0000 or $0100; a limit
// sets the count to 1 and so ends the ramp) and the uncounted $F463 (a
// limit clears DP $1A and $1B, bit 7 of DP $00 stops it first).
TEST_F(Range0D8000, RampStepsStopAtTheirLimits) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint8_t m, carry, dec, dp00;
    Ramp in, want;
  } cases[] = {
      {0x0DF3B1, fn_0D_F3B1_M1X0, 1, 0, 0, 0, {0x01, 0x03, 0x0000, 0x3412, 0x00}, {0x01, 0x02, 0x0000, 0x3412, 0x34}},
      {0x0DF3B1, fn_0D_F3B1_M1X0, 1, 0, 0, 0, {0x01, 0x03, 0x1000, 0xA000, 0x00}, {0x01, 0x02, 0x1000, 0xB000, 0xB0}},
      {0x0DF3B1, fn_0D_F3B1_M1X0, 1, 0, 0, 0, {0x05, 0x03, 0x1000, 0xA001, 0x00}, {0x00, 0x05, 0x1000, 0xB000, 0xB0}},
      {0x0DF3B1, fn_0D_F3B1_M1X0, 1, 0, 0, 0, {0x01, 0x03, 0x2000, 0xF000, 0x00}, {0x01, 0x02, 0x2000, 0x1000, 0x10}},
      {0x0DF3B1, fn_0D_F3B1_M1X0, 1, 0, 0, 0, {0x01, 0x00, 0x0010, 0x2000, 0x00}, {0x01, 0xFF, 0x0010, 0x2010, 0x20}},
      {0x0DF3B1, fn_0D_F3B1_M1X0, 1, 0, 1, 0, {0x01, 0x03, 0x0150, 0x2860, 0x00}, {0x01, 0x02, 0x0150, 0x3010, 0x30}},
      {0x0DF3B1, fn_0D_F3B1_M1X0, 1, 0, 0, 0, {0x01, 0x03, 0xFF00, 0x0100, 0x00}, {0x01, 0x02, 0xFF00, 0x0000, 0x00}},
      {0x0DF3C8, fn_0D_F3C8_M0X0, 0, 0, 0, 0, {0x07, 0x03, 0xFF00, 0x0080, 0x00}, {0x00, 0x07, 0xFF00, 0x0000, 0x00}},
      {0x0DF3C8, fn_0D_F3C8_M0X0, 0, 1, 0, 0, {0x01, 0x03, 0xFF00, 0x0100, 0x00}, {0x01, 0x02, 0xFF00, 0x0001, 0x00}},
      {0x0DF3C8, fn_0D_F3C8_M0X0, 0, 0, 0, 0, {0x01, 0x03, 0xFF00, 0xF100, 0x00}, {0x00, 0x01, 0xFF00, 0x0000, 0x00}},
      {0x0DF3FC, fn_0D_F3FC_M1X0, 1, 0, 0, 0, {0x02, 0x03, 0xFF00, 0x0200, 0x00}, {0x02, 0x02, 0xFF00, 0x0100, 0x01}},
      {0x0DF3FC, fn_0D_F3FC_M1X0, 1, 0, 0, 0, {0x02, 0x03, 0xFF00, 0x01FF, 0x00}, {0x00, 0x02, 0xFF00, 0x0100, 0x01}},
      {0x0DF413, fn_0D_F413_M0X0, 0, 1, 0, 0, {0x02, 0x03, 0xFF00, 0x0200, 0x00}, {0x02, 0x02, 0xFF00, 0x0101, 0x01}},
      {0x0DF413, fn_0D_F413_M0X0, 0, 0, 0, 0, {0x02, 0x03, 0xF000, 0x0F00, 0x00}, {0x00, 0x02, 0xF000, 0x0100, 0x01}},
      {0x0DF3FC, fn_0D_F3FC_M1X0, 1, 0, 0, 0, {0x02, 0x03, 0x1000, 0xA001, 0x00}, {0x00, 0x02, 0x1000, 0xB000, 0xB0}},
      {0x0DF463, bank_0D_F463_M1X0, 1, 0, 0, 0x00, {0x04, 0x09, 0x1000, 0xA800, 0x00}, {0x00, 0x00, 0x1000, 0xB000, 0xB0}},
      {0x0DF463, bank_0D_F463_M1X0, 1, 0, 0, 0x00, {0x04, 0x09, 0x0100, 0x2000, 0x00}, {0x04, 0x09, 0x0100, 0x2100, 0x21}},
      {0x0DF463, bank_0D_F463_M1X0, 1, 0, 0, 0x7F, {0x04, 0x09, 0xFF00, 0x0180, 0x00}, {0x00, 0x00, 0xFF00, 0x0100, 0x01}},
      {0x0DF463, bank_0D_F463_M1X0, 1, 0, 0, 0x80, {0x04, 0x09, 0x1000, 0x2000, 0x77}, {0x00, 0x04, 0x1000, 0x2000, 0x77}},
      // The limits' edges: a rising sum of $B000 and a falling one of $EFFF
      // or $0100 stay; a falling sum of $F000 is a limit.
      {0x0DF3FC, fn_0D_F3FC_M1X0, 1, 0, 0, 0, {0x02, 0x03, 0x1000, 0xA000, 0x00}, {0x02, 0x02, 0x1000, 0xB000, 0xB0}},
      {0x0DF463, bank_0D_F463_M1X0, 1, 0, 0, 0x00, {0x04, 0x09, 0x1000, 0xA000, 0x00}, {0x04, 0x09, 0x1000, 0xB000, 0xB0}},
      {0x0DF463, bank_0D_F463_M1X0, 1, 0, 0, 0x00, {0x04, 0x09, 0xFF00, 0xF100, 0x00}, {0x00, 0x00, 0xFF00, 0x0100, 0x01}},
      {0x0DF463, bank_0D_F463_M1X0, 1, 0, 0, 0x00, {0x04, 0x09, 0xFF00, 0xF0FF, 0x00}, {0x04, 0x09, 0xFF00, 0xEFFF, 0xEF}},
      {0x0DF463, bank_0D_F463_M1X0, 1, 0, 0, 0x00, {0x04, 0x09, 0xFF00, 0x0200, 0x00}, {0x04, 0x09, 0xFF00, 0x0100, 0x01}},
      {0x0DF3C8, fn_0D_F3C8_M0X0, 0, 0, 0, 0, {0x01, 0x03, 0xFF00, 0xF0FF, 0x00}, {0x01, 0x02, 0xFF00, 0xEFFF, 0xEF}},
      {0x0DF413, fn_0D_F413_M0X0, 0, 0, 0, 0, {0x02, 0x03, 0xFF00, 0xF0FF, 0x00}, {0x02, 0x02, 0xFF00, 0xEFFF, 0xEF}},
      {0x0DF413, fn_0D_F413_M0X0, 0, 0, 0, 0, {0x02, 0x03, 0xFF00, 0xF100, 0x00}, {0x00, 0x02, 0xFF00, 0x0100, 0x01}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << &c - cases << " " << std::hex << c.addr);
    GuestState st = RampState(c.in);
    st.m = c.m;
    st.c = c.carry;
    st.dec = c.dec;
    if (!c.m) st.a = c.in.step;
    st.ram[0x00] = c.dp00;
    RunResult r = RunNative(c.addr, c.fn, st);
    ASSERT_EQ(r.result, 0u);
    ExpectRamp(r, c.want);
    bool stopped = c.dp00 & 0x80;
    bool ended = c.want.selector == 0 && c.addr != 0x0DF463;  // the count ran out
    EXPECT_EQ(r.ram[0x070F], stopped ? 0x00 : 0x02);
    EXPECT_EQ(r.a & 0xFF, stopped || ended ? c.in.selector : 0x02);
    if (!stopped) {
      EXPECT_EQ(r.a >> 8, c.want.level & 0xFF);
    }
    if (c.addr == 0x0DF463 && !stopped) {
      // The carry of the last compare, which the closing SEP #$20 keeps:
      // rising, the sum against $B001; falling, against $0100 and $F000.
      const uint16_t sum = (uint16_t)(c.in.level + c.in.step);
      EXPECT_EQ(r.c, c.in.step < 0x8000 ? sum >= 0xB001 : sum >= 0xF000);
    }
    EXPECT_EQ(r.m, 1);
    ExpectNativeReturn(r);
  }
}

// The starts: $F3F1 and $F458 restart the level from DB:$0714 and clear
// bit 7 of the command byte; $F42C sets 8 steps of +$0100 from $00, of
// -$0100 from $B0 (neither calls $00:FFA0) and otherwise as bit 7 of the
// next byte of $00:FFA0's sequence says.
TEST_F(Range0D8000, RampStartsRestartTheLevelFromThePublishedByte) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint8_t dp00;
    Ramp in, want;
  } cases[] = {
      {0x0DF3F1, fn_0D_F3F1_M1X0, 0, {0x82, 0x04, 0xF000, 0x1234, 0x60}, {0x02, 0x03, 0xF000, 0x5000, 0x50}},
      {0x0DF3F1, fn_0D_F3F1_M1X0, 0, {0x82, 0x04, 0x1000, 0x1234, 0xA8}, {0x00, 0x02, 0x1000, 0xB000, 0xB0}},
      {0x0DF458, bank_0D_F458_M1X0, 0, {0x84, 0x04, 0x1000, 0x1234, 0x50}, {0x04, 0x04, 0x1000, 0x6000, 0x60}},
      // Entered through their rows with bit 0 of the command set: the TRB
      // clears bit 7 only.
      {0x0DF3F1, fn_0D_F3F1_M1X0, 0, {0x83, 0x04, 0xF000, 0x1234, 0x60}, {0x03, 0x03, 0xF000, 0x5000, 0x50}},
      {0x0DF458, bank_0D_F458_M1X0, 0, {0x85, 0x04, 0x1000, 0x1234, 0x50}, {0x05, 0x04, 0x1000, 0x6000, 0x60}},
      {0x0DF458, bank_0D_F458_M1X0, 0x80, {0x84, 0x04, 0x1000, 0x1234, 0x50}, {0x00, 0x04, 0x1000, 0x5000, 0x50}},
      {0x0DF42C, fn_0D_F42C_M1X0, 0, {0x83, 0x00, 0x1234, 0x1234, 0x00}, {0x03, 0x07, 0x0100, 0x0100, 0x01}},
      {0x0DF42C, fn_0D_F42C_M1X0, 0, {0x83, 0x00, 0x1234, 0x1234, 0xB0}, {0x03, 0x07, 0xFF00, 0xAF00, 0xAF}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << &c - cases << " " << std::hex << c.addr);
    GuestState st = RampState(c.in);
    st.ram[0x00] = c.dp00;
    RunResult r = RunNative(c.addr, c.fn, st);
    ASSERT_EQ(r.result, 0u);
    ExpectRamp(r, c.want);
    ExpectNativeReturn(r);
  }
}

// $F42C calls $00:FFA0 (JSL at $F435) only for a level between the ends:
// at $00 and at $B0 the direction is fixed without it.
TEST_F(Range0D8000, RampStartAtEitherEndCallsNoSequence) {
  for (uint8_t level : {0x00, 0xB0, 0x40}) {
    SCOPED_TRACE(+level);
    RunResult r;
    const auto calls =
        call_watch::CallsFrom(0x0DF42C, RampState({0x83, 0x00, 0x1234, 0x1234, level}), 0x00FFA0, 0xF435, 3, &r);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(calls.size(), level == 0x40 ? 1u : 0u);
    if (level != 0x40) { EXPECT_EQ(Word(r.ram, 0x1C), level ? 0xFF00 : 0x0100); }
  }
}

// $F42C from a level between: the direction is bit 7 of the byte $00:FFA0
// returns, which the interpreter's run of the same start must agree with;
// either way 8 steps of $0100 begin and the count shows the first.
TEST_F(Range0D8000, RampStartBetweenTheEndsTakesItsDirectionFromTheSequence) {
  GuestState st = RampState({0x83, 0x00, 0x1234, 0x1234, 0x40});
  RunResult n = RunNative(0x0DF42C, fn_0D_F42C_M1X0, st);
  RunResult i = RunInterpreted(0x0DF42C, st);
  ASSERT_EQ(n.result, 0u);
  uint16_t step = Word(n.ram, 0x1C);
  EXPECT_EQ(Word(i.ram, 0x1C), step);
  ASSERT_TRUE(step == 0x0100 || step == 0xFF00) << std::hex << step;
  EXPECT_EQ(Word(n.ram, 0x1E), step == 0x0100 ? 0x4100 : 0x3F00);
  EXPECT_EQ(n.ram[0x0714], step == 0x0100 ? 0x41 : 0x3F);
  EXPECT_EQ(n.ram[0x1B], 0x07);
  EXPECT_EQ(n.ram[0x1A], 0x03);
  EXPECT_EQ(n.s, kStackTop);
}

// ---------------------------------------------------------------------------
// The states of the sequencer behind the slot $8061 (D = $0C00, DB = $0D,
// the caller's DB and D over the JSL return, pulled by every exit).

GuestState SequencerState(const std::vector<std::pair<uint16_t, uint8_t>> &bytes) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.push_bytes = {0x5A, 0x12, 0x34};  // DB $5A, D $1234
  st.d = 0x0C00;
  st.db = 0x0D;
  for (const auto &b : bytes) st.ram[b.first] = b.second;
  return st;
}

TEST_F(Range0D8000, SequencerStatesWriteTheirBytesAndAdvanceTheSubState) {
  using Bytes = std::vector<std::pair<uint16_t, uint8_t>>;
  struct Case {
    uint32_t addr;
    RecompFn fn;
    Bytes in, want;
  } cases[] = {
      // Main state 4.
      {0x0DE63B, bank_0D_E63B_M1X0, {{0x0C10, 0x05}}, {{0x0C10, 0x00}, {0x0320, 0x80}}},
      // The pair look-up of main state 2: a new first byte ($52 of the pair at
      // $E905, index $81 wrapping to 2) sets the request bytes.
      {0x0DE6DF, bank_0D_E6DF_M1X0, {{0x0C13, 0x02}, {0x0C17, 0x81}, {0x0C19, 0x00}},
       {{0x0C13, 0x04}, {0x0C15, 0x04}, {0x0C19, 0x52}, {0x0328, 0xD2}, {0x0323, 0x80}, {0x0324, 0x80},
        {0x0325, 0x80}, {0x0326, 0x70}, {0x0327, 0x00}}},
      // The same first byte: only the count and the sub-state (wrapping at $FE).
      {0x0DE6DF, bank_0D_E6DF_M1X0, {{0x0C13, 0xFE}, {0x0C14, 0x66}, {0x0C17, 0x01}, {0x0C19, 0x52}},
       {{0x0C13, 0x00}, {0x0C14, 0x66}, {0x0C15, 0x04}, {0x0328, 0x00}, {0x0323, 0x00}}},
      // The cyclic copy: held while DB:$0328 is set; index 2 goes back to 0.
      {0x0DE713, bank_0D_E713_M1X0, {{0x0C13, 0x04}, {0x0C1C, 0x01}, {0x0328, 0x01}},
       {{0x0C13, 0x04}, {0x0C1C, 0x01}, {0x0326, 0x00}}},
      // Index 1 steps to 2 (below 3), the bytes of the tables' index 1.
      {0x0DE713, bank_0D_E713_M1X0, {{0x0C13, 0x04}, {0x0C1C, 0x01}, {0x0C19, 0x97}},
       {{0x0C13, 0x06}, {0x0C1C, 0x02}, {0x0324, 0x97}, {0x0326, ImageByte(0x0DE743)},
        {0x0327, ImageByte(0x0DE746)}}},
      {0x0DE713, bank_0D_E713_M1X0, {{0x0C13, 0x04}, {0x0C1C, 0x02}, {0x0C19, 0x99}},
       {{0x0C13, 0x06}, {0x0C1C, 0x00}, {0x0325, 0x99}, {0x0326, 0x33}, {0x0327, 0x43}}},
      {0x0DE713, bank_0D_E713_M1X0, {{0x0C13, 0x04}, {0x0C1C, 0x00}, {0x0C19, 0x98}},
       {{0x0C13, 0x06}, {0x0C1C, 0x01}, {0x0323, 0x98}, {0x0326, 0x31}, {0x0327, 0x41}}},
      // The counter of sub-state 6.
      {0x0DE73A, bank_0D_E73A_M1X0, {{0x0C13, 0x06}, {0x0C15, 0x01}}, {{0x0C13, 0x00}, {0x0C15, 0x00}}},
      {0x0DE73A, bank_0D_E73A_M1X0, {{0x0C13, 0x06}, {0x0C15, 0x00}}, {{0x0C13, 0x06}, {0x0C15, 0xFF}}},
      // Main state 0: the pair look-up (index $80 gives X = 0: the pair $11, $21).
      {0x0DE7E3, bank_0D_E7E3_M1X0, {{0x0C13, 0x02}, {0x0C16, 0x80}, {0x0C18, 0x00}, {0x0C1A, 0x77}},
       {{0x0C13, 0x04}, {0x0C15, 0x01}, {0x0C18, 0x11}, {0x0C1A, 0x00}, {0x0C1B, 0x00}, {0x0322, 0x80},
        {0x0326, 0x80}}},
      {0x0DE7E3, bank_0D_E7E3_M1X0, {{0x0C13, 0x02}, {0x0C16, 0x01}, {0x0C18, 0x12}},
       {{0x0C13, 0x06}, {0x0C15, 0x05}, {0x0C18, 0x12}, {0x0C1A, 0x02}, {0x0322, 0x80}, {0x0326, 0x80}}},
      {0x0DE7F5, bank_0D_E7F5_M1X0, {{0x0C13, 0x08}},
       {{0x0C13, 0x0A}, {0x0C15, 0x01}, {0x0322, 0x80}, {0x0326, 0x80}}},
      // The sound call with a zero argument byte.
      {0x0DE817, bank_0D_E817_M1X0, {{0x0C13, 0x04}, {0x0C15, 0x01}, {0x0C18, 0x00}, {0x0040, 0x66}},
       {{0x0C13, 0x06}, {0x0C15, 0x01}, {0x0320, 0x00}, {0x0040, 0x02}}},
      {0x0DE817, bank_0D_E817_M1X0, {{0x0C13, 0x04}, {0x0C15, 0x00}, {0x0040, 0x66}},
       {{0x0C13, 0x04}, {0x0C15, 0xFF}, {0x0040, 0x66}}},
      // Pair byte 1 of the saved offset 2: $22.
      {0x0DE830, bank_0D_E830_M1X0, {{0x0C13, 0x06}, {0x0C15, 0x01}, {0x0C1A, 0x02}},
       {{0x0C13, 0x0A}, {0x0C15, 0x01}, {0x0322, 0x22}, {0x0326, 0x80}}},
      {0x0DE830, bank_0D_E830_M1X0, {{0x0C13, 0x06}, {0x0C15, 0x00}, {0x0C1A, 0x02}},
       {{0x0C13, 0x06}, {0x0C15, 0xFF}, {0x0322, 0x00}}},
      {0x0DE849, bank_0D_E849_M1X0, {{0x0C13, 0x0A}, {0x0C15, 0x01}}, {{0x0C13, 0x00}, {0x0C15, 0x00}}},
      {0x0DE849, bank_0D_E849_M1X0, {{0x0C13, 0x0A}, {0x0C15, 0x00}}, {{0x0C13, 0x0A}, {0x0C15, 0xFF}}},
      // The end of main state 0: on to main state 2.
      {0x0DE852, bank_0D_E852_M1X0, {{0x0C13, 0x0C}, {0x0C15, 0x01}, {0x0093, 0xFF}, {0x0C1C, 0x09}},
       {{0x0C13, 0x00}, {0x0C11, 0x02}, {0x0C1C, 0x00}, {0x0093, 0x7F}, {0x0101, 0x78}, {0x0047, 0x80}}},
      {0x0DE852, bank_0D_E852_M1X0, {{0x0C13, 0x0C}, {0x0C15, 0x00}, {0x0093, 0xFF}},
       {{0x0C13, 0x0C}, {0x0C15, 0xFF}, {0x0093, 0xFF}, {0x0101, 0x00}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << &c - cases << " " << std::hex << c.addr);
    RunResult r = RunNative(c.addr, c.fn, SequencerState(c.in));
    ASSERT_EQ(r.result, 0u);
    for (const auto &w : c.want) EXPECT_EQ(r.ram[w.first], w.second) << std::hex << w.first;
    EXPECT_EQ(r.d, 0x1234);
    EXPECT_EQ(r.db, 0x5A);
    EXPECT_EQ(r.z, 0);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.stack_depth, 0);
  }
}

// The slot $805E and its request dispatcher $E998 (DB = $0D, D = $0C00 set
// by the routine): no request returns with A = 0; entry 0 ($EA72) clears the
// buffer $7E:4000-$47FF, runs its stream, uploads it to VRAM $5400 and
// clears the request.
TEST_F(Range0D8000, RequestSlotDispatchesOrReturns) {
  for (uint8_t request : {0x00, 0x80}) {
    SCOPED_TRACE(+request);
    GuestState st = PlainState();
    st.call_size = 3;
    st.d = 0x4321;
    st.db = 0x7E;
    st.a = 0x5555;
    st.ram[0x0C20] = request;
    for (int i = 0; i < 0x802; ++i) st.ram[0x4000 + i] = 0x99;  // the word past the buffer too
    RunResult r = RunNative(0x0D805E, fn_0D_805E_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.d, 0x4321);
    EXPECT_EQ(r.db, 0x7E);
    ExpectNativeReturn(r);
    if (!request) {
      EXPECT_EQ(r.a, 0x0000);
      EXPECT_EQ(r.ram[0x4000], 0x99);
      continue;
    }
    for (int i = 0; i < 0x800; ++i) ASSERT_EQ(r.ram[0x4000 + i], 0x00) << i;
    EXPECT_EQ(Word(r.ram, 0x4800), 0x9999);  // $0400 words: the fill stops at $47FF
    EXPECT_EQ(r.ram[0x0C20], 0x00);
    EXPECT_EQ(Word(r.ram, 0x0C22), 0x0030);
    EXPECT_EQ(Word(r.ram, 0x0C24), 0x0000);
    EXPECT_EQ(Word(r.ram, 0x0714), 0x000C);
    EXPECT_EQ(r.ram[0x070F], 0x02);
    std::vector<std::pair<uint16_t, uint8_t>> io;
    for (const RegWrite &w : r.writes)
      if (w.addr == 0x420B || w.addr == 0x2116 || w.addr == 0x2117 || (w.addr >= 0x4300 && w.addr <= 0x4306))
        io.push_back({w.addr, w.value});
    const std::vector<std::pair<uint16_t, uint8_t>> want = {
        {0x4300, 0x01}, {0x4301, 0x18}, {0x4302, 0x00}, {0x4303, 0x40}, {0x2116, 0x00}, {0x2117, 0x54},
        {0x4304, 0x7E}, {0x4305, 0x00}, {0x4306, 0x08}, {0x420B, 0x01}};
    ASSERT_GE(io.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), io.end() - (long)want.size()));
  }
}

// An odd index: DP $20 = $85 indexes the table at $E9AD with X = 5, which
// leaves the native switch; the interpreter continues at the word read at
// $E9AD + 5 (here patched to PLD; PLB; RTL), so no handler runs natively.
void PatchOddRequestTarget() {
  bank08::PatchRom(0x0D0000u | ImageWordAt(0x0DE9AD + 5), {0x2B, 0xAB, 0x6B});
}

TEST_F(Range0D8000, RequestWithAnOddIndexLeavesThroughTheTableWord) {
  const uint32_t target = 0x0D0000u | ImageWordAt(0x0DE9AD + 5);
  ASSERT_GE(target & 0xFFFF, 0x8000u) << "the word leads into the bank's ROM";
  GuestState st = PlainState();
  st.call_size = 3;
  st.d = 0x4321;
  st.db = 0x7E;
  st.ram[0x0C20] = 0x85;
  RunResult r = RunNative(0x0DE998, fn_0D_E998_M1X0, st, PatchOddRequestTarget);
  bank08::PatchRom(target, {ImageByte(target), ImageByte(target + 1), ImageByte(target + 2)});
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.tier_calls, 1);
  EXPECT_EQ(r.ram[0x0C20], 0x85);  // no handler cleared the request
  EXPECT_EQ(r.ram[0x037D], 0x00);
  EXPECT_EQ(r.d, 0x4321);
  EXPECT_EQ(r.db, 0x7E);
  EXPECT_EQ(r.s, kStackTop);
}

// $E9B5 runs its command stream at $E1DE (three words $0821 from $7E:45D2)
// and $E9F4 one of its two strings (by DB:$060A below 6 or not) through
// $08:8032, upper words at $7E:4088 and lower ones $40 on; each queues its
// upload record and clears the request.
TEST_F(Range0D8000, RequestHandlersDrawTheirStreamsAndQueueTheUpload) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint8_t choice;
    uint16_t at;
    std::vector<uint16_t> upper, lower;
    uint16_t vram, count;
  } cases[] = {
      {0x0DE9B5, fn_0D_E9B5_M1X0, 0x00, 0x45D2, {0x0821, 0x0821, 0x0821}, {}, 0x56E9, 0x00C0},
      {0x0DE9F4, fn_0D_E9F4_M1X0, 0x05, 0x4088, {0x1841, 0x1842}, {0x1C51, 0x1C52}, 0x5444, 0x0080},
      {0x0DE9F4, fn_0D_E9F4_M1X0, 0x06, 0x4088, {0x1851}, {0x1C61}, 0x5444, 0x0080},
      {0x0DE9F4, fn_0D_E9F4_M1X0, 0xFF, 0x4088, {0x1851}, {0x1C61}, 0x5444, 0x0080},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr << " " << +c.choice);
    RunResult r = RunNative(c.addr, c.fn, SequencerState({{0x0C20, 0x86}, {0x060A, c.choice}}));
    ASSERT_EQ(r.result, 0u);
    for (size_t i = 0; i < c.upper.size(); ++i) EXPECT_EQ(Word(r.ram, c.at + 2 * i), c.upper[i]) << i;
    EXPECT_EQ(Word(r.ram, c.at + 2 * c.upper.size()), 0x0000);
    for (size_t i = 0; i < c.lower.size(); ++i) EXPECT_EQ(Word(r.ram, c.at + 0x40 + 2 * i), c.lower[i]) << i;
    EXPECT_EQ(r.ram[0x037F], 0x80);
    EXPECT_EQ(Word(r.ram, 0x0380), c.vram);
    EXPECT_EQ(Word(r.ram, 0x0382), c.at);
    EXPECT_EQ(r.ram[0x0384], 0x7E);
    EXPECT_EQ(Word(r.ram, 0x0385), c.count);
    EXPECT_EQ(r.ram[0x0387], 0x7F);
    EXPECT_EQ(r.ram[0x037D], 0x80);
    if (c.addr == 0x0DE9F4) {
      // The string's high bytes are set on the direct page $0600.
      EXPECT_EQ(r.ram[0x0677], 0x18);
      EXPECT_EQ(r.ram[0x0679], 0x1C);
    }
    EXPECT_EQ(r.ram[0x0C20], 0x00);
    EXPECT_EQ(r.d, 0x1234);
    EXPECT_EQ(r.db, 0x5A);
    EXPECT_EQ(r.tier_calls, 0);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// $EA45 over the DB and D that $E998 pushed: the step DP $22 added to the
// fraction DP $24 (its high byte cleared first), the whole part taken into
// the count DP $26 and out of the level DB:$0714, bit 1 of DB:$070F set,
// and the request DP $20 cleared when the count equals 12.
TEST_F(Range0D8000, FractionalStepCarriesIntoTheCountAndTheLevel) {
  struct Case {
    uint16_t step;
    uint8_t fraction, count, level, dec;
    uint8_t fraction_after, whole, count_after, level_after, request_after;
    uint8_t c;  // of the closing compare of the count with 12
  } cases[] = {
      {0x0080, 0x80, 0x05, 0x10, 0, 0x00, 0x01, 0x06, 0x0F, 0x82, 0},
      {0x0250, 0x60, 0x05, 0x10, 1, 0x10, 0x03, 0x08, 0x07, 0x82, 0},
      {0x0140, 0x00, 0x0B, 0x10, 0, 0x40, 0x01, 0x0C, 0x0F, 0x00, 1},
      {0x0240, 0x00, 0x0B, 0x10, 0, 0x40, 0x02, 0x0D, 0x0E, 0x82, 1},
      {0x0300, 0x00, 0x00, 0x01, 0, 0x00, 0x03, 0x03, 0xFE, 0x82, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = SequencerState({{0x0C20, 0x82}, {0x0C22, (uint8_t)c.step}, {0x0C23, (uint8_t)(c.step >> 8)},
                                    {0x0C24, c.fraction}, {0x0C25, 0x77}, {0x0C26, c.count},
                                    {0x0714, c.level}, {0x070F, 0x41}});
    st.dec = c.dec;
    // Odd rows: the carry set at entry (the REP #$21 clears it before the
    // addition) and bit 0 of DB:$070F clear (the TSB sets bit 1 only).
    const bool odd = (&c - cases) % 2 == 1;
    st.c = odd ? 1 : 0;
    if (odd) st.ram[0x070F] = 0x40;
    RunResult r = RunNative(0x0DEA45, fn_0D_EA45_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0C24], c.fraction_after);
    EXPECT_EQ(r.ram[0x0C25], c.whole);
    EXPECT_EQ(r.ram[0x0C26], c.count_after);
    EXPECT_EQ(r.ram[0x0714], c.level_after);
    EXPECT_EQ(r.ram[0x070F], odd ? 0x42 : 0x43);
    EXPECT_EQ(r.ram[0x0C20], c.request_after);
    EXPECT_EQ(Word(r.ram, 0x0C22), c.step);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.c, c.c);
    EXPECT_EQ(r.d, 0x1234);
    EXPECT_EQ(r.db, 0x5A);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// The slot $805B and its state-byte routine $EAD4 (DB = $0D, D = $0C00 set
// by the routine): idle does nothing; the start clears the map $7E:5000,
// runs the stream at $E172 (two words $1005 from $7E:5144), uploads the map
// and arms the counter; 64 steps of $60 count 24 whole units, DB:$0710
// from $18 down to 0, and the last clears the state.
TEST_F(Range0D8000, StateByteSlotStartsAndCountsItsSteps) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.d = 0x4321;
  st.db = 0x7E;
  RunResult idle = RunNative(0x0D805B, fn_0D_805B_M1X0, st);
  ASSERT_EQ(idle.result, 0u);
  EXPECT_EQ(idle.ram[0x070F], 0x00);
  EXPECT_EQ(idle.ram[0x0C11], 0x00);
  EXPECT_EQ(idle.d, 0x4321);
  EXPECT_EQ(idle.db, 0x7E);

  st.ram[0x0C10] = 0x85;
  for (int i = 0; i < 0x802; ++i) st.ram[0x5000 + i] = 0x99;  // the word past the map too
  RunResult start = RunNative(0x0D805B, fn_0D_805B_M1X0, st);
  ASSERT_EQ(start.result, 0u);
  EXPECT_EQ(start.ram[0x0C10], 0x00);
  EXPECT_EQ(Word(start.ram, 0x5000), 0x0000);
  EXPECT_EQ(Word(start.ram, 0x57FE), 0x0000);
  EXPECT_EQ(Word(start.ram, 0x5800), 0x9999);  // $0400 words: the fill stops at $57FF
  EXPECT_EQ(Word(start.ram, 0x5144), 0x1005);
  EXPECT_EQ(Word(start.ram, 0x5146), 0x1005);
  EXPECT_EQ(Word(start.ram, 0x5148), 0x0000);
  EXPECT_EQ(Word(start.ram, 0x0C11), 0x0060);
  EXPECT_EQ(Word(start.ram, 0x0C13), 0x0000);
  EXPECT_EQ(start.ram[0x0C15], 0x00);
  EXPECT_EQ(Word(start.ram, 0x0710), 0x0018);
  EXPECT_EQ(start.ram[0x070F], 0x01);
  bool started = false;
  for (const RegWrite &w : start.writes) started |= w.addr == 0x420B && w.value == 0x01;
  EXPECT_TRUE(started);
  EXPECT_EQ(start.d, 0x4321);
  EXPECT_EQ(start.s, kStackTop);

  GuestState step = st;
  step.ram = start.ram;
  step.ram[0x0C10] = 0x01;
  step.c = 1;  // the step's REP #$21 clears the carry before its addition
  for (int call = 1; call <= 64; ++call) {
    step.ram[0x070F] = 0x00;
    RunResult r = RunNative(0x0D805B, fn_0D_805B_M1X0, step);
    ASSERT_EQ(r.result, 0u);
    ASSERT_EQ(r.ram[0x0C15], call * 0x60 / 0x100) << call;
    ASSERT_EQ(r.ram[0x0710], 0x18 - call * 0x60 / 0x100) << call;
    ASSERT_EQ(r.ram[0x070F], 0x01) << call;
    ASSERT_EQ(r.ram[0x0C10], call == 64 ? 0x00 : 0x01) << call;
    step.ram = r.ram;
  }
}

// The slot $8061 and its state machine $E595 on DP $10 (D = $0C00 and
// DB = $0D set by the routine, the caller's restored): idle, the start
// request, and main state 4 through the table.
TEST_F(Range0D8000, StateMachineSlotStartsRunsOrIdles) {
  struct Case {
    uint8_t state, main;
    uint8_t state_after;
  } cases[] = {{0x00, 0x02, 0x00}, {0x81, 0x02, 0x01}, {0x01, 0x04, 0x00}};
  for (const Case &c : cases) {
    SCOPED_TRACE(+c.state);
    GuestState st = PlainState();
    st.call_size = 3;
    st.d = 0x4321;
    st.db = 0x7E;
    st.ram[0x0C10] = c.state;
    st.ram[0x0C11] = c.main;
    st.ram[0x0C13] = 0x06;
    st.ram[0x0C16] = 0x09;
    st.ram[0x0677] = 0x55;  // the text writers' attribute and line start under D = $0600
    PutWord(&st, 0x0672, 0x1111);
    PutWord(&st, 0x5800, 0xABCD);  // the word past the fill's $0400
    RunResult r = RunNative(0x0D8061, bank_0D_8061_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0C10], c.state_after);
    EXPECT_EQ(r.d, 0x4321);
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.stack_depth, 0);
    bool start = c.state & 0x80;
    // The start: the state words cleared, the tile map filled with $422F and
    // the two strings drawn into it, the request record (flag last), the
    // first four-byte record.
    EXPECT_EQ(Word(r.ram, 0x0C11), start ? 0x0000 : c.main);
    EXPECT_EQ(r.ram[0x0C13], start ? 0x00 : 0x06);
    EXPECT_EQ(r.ram[0x0C16], start ? 0x00 : 0x09);
    EXPECT_EQ(Word(r.ram, 0x5000), start ? 0x422F : 0x0000);
    EXPECT_EQ(Word(r.ram, 0x57FE), start ? 0x422F : 0x0000);
    EXPECT_EQ(Word(r.ram, 0x5800), 0xABCD);
    if (start) {
      EXPECT_NE(Word(r.ram, 0x5316), 0x422F);
      EXPECT_NE(Word(r.ram, 0x518E), 0x422F);
      EXPECT_EQ(Word(r.ram, 0x5318 + 2), 0x422F);  // two characters only
    }
    const uint8_t record[9] = {0x80, 0x00, 0x58, 0x00, 0x50, 0x7E, 0x00, 0x08, 0x7F};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(r.ram[0x037F + i], start ? record[i] : 0x00) << i;
    EXPECT_EQ(r.ram[0x037D], start ? 0x80 : 0x00);
    EXPECT_EQ(Word(r.ram, 0x0100), start ? 0x6044 : 0x0000);
    EXPECT_EQ(Word(r.ram, 0x0102), start ? 0x20E0 : 0x0000);
    EXPECT_EQ(Word(r.ram, 0x0760), start ? 0x1414 : 0x0000);
    EXPECT_EQ(r.ram[0x0300], start ? 0x02 : 0x00);
    EXPECT_EQ(r.ram[0x0047], start ? 0x80 : 0x00);
    EXPECT_EQ(r.ram[0x0320], c.main == 0x04 ? 0x80 : 0x00);  // main state 4
    // The second string's attribute and line start stay in the direct page $0600.
    EXPECT_EQ(r.ram[0x0677], start ? 0x00 : 0x55);
    EXPECT_EQ(Word(r.ram, 0x0672), start ? 0x518E : 0x1111);
  }
}

// The slot's alias runs it natively only with 8-bit A and 16-bit index.
TEST_F(Range0D8000, StateMachineAliasWithSixteenBitAccumulatorRunsTheInterpreter) {
  for (uint8_t m : {1, 0}) {
    SCOPED_TRACE(+m);
    GuestState st = PlainState();
    st.call_size = 3;
    st.m = m;
    st.ram[0x0C10] = 0x01;
    st.ram[0x0C11] = 0x04;
    EXPECT_EQ(RunAlias(st, 0x0D, bank_0D_8061, AliasCaller::kHost), m ? 0 : 1);
    if (m) {  // with 16-bit A the guest reads its immediates at another width
      EXPECT_EQ(g_ram[0x0C10], 0x00);
      EXPECT_EQ(g_ram[0x0320], 0x80);
    }
    EXPECT_EQ(g_cpu.S, kStackTop);
    Shutdown();
  }
}

// Sub-state 0 of main states 2 ($E652: DP $17 in 0-54, digits at $7E:53E6)
// and 0 ($E75B: DP $16 in 0-29, digits at $7E:5326): one request per call,
// in the order DB:$00A1, DB:$0097 ($E75B only), DB:$0093 with its code
// (8 or 4 first, then 1 and 2), DB:$0095.
TEST_F(Range0D8000, SubStateZeroServesOneRequestPerCall) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint8_t a1, b97, b93, b92, b95, value;
    uint8_t b93_after, b97_after, b95_after, value_after;
    uint8_t state_after, sub_after;  // DP $11 (1 before), DP $13 (0 before)
    int shown;                       // the number written as digits (0: none)
  } cases[] = {
      // $E652
      {0x0DE652, bank_0D_E652_M1X0, 0x85, 0, 0x80, 0, 0x80, 9, 0x05, 0, 0x80, 9, 0x04, 0x00, 0},
      {0x0DE652, bank_0D_E652_M1X0, 0, 0, 0x81, 8, 0, 9, 0x01, 0, 0, 9, 0x00, 0x00, 0},
      {0x0DE652, bank_0D_E652_M1X0, 0, 0, 0x80, 1, 0, 0x36, 0x00, 0, 0, 0x00, 0x01, 0x00, 1},
      {0x0DE652, bank_0D_E652_M1X0, 0, 0, 0x80, 2, 0, 0x00, 0x00, 0, 0, 0x36, 0x01, 0x00, 55},
      {0x0DE652, bank_0D_E652_M1X0, 0, 0, 0x80, 1, 0, 0x35, 0x00, 0, 0, 0x36, 0x01, 0x00, 55},
      {0x0DE652, bank_0D_E652_M1X0, 0, 0, 0x80, 5, 0x81, 9, 0x00, 0, 0x01, 9, 0x01, 0x02, 0},
      {0x0DE652, bank_0D_E652_M1X0, 0, 0, 0x00, 0, 0x80, 9, 0x00, 0, 0x00, 9, 0x01, 0x02, 0},
      // $E75B
      {0x0DE75B, bank_0D_E75B_M1X0, 0x81, 0x80, 0x80, 4, 0x80, 9, 0x01, 0x80, 0x80, 9, 0x04, 0x00, 0},
      {0x0DE75B, bank_0D_E75B_M1X0, 0, 0x80, 0x80, 1, 0x80, 9, 0x80, 0x00, 0x80, 9, 0x01, 0x08, 0},
      {0x0DE75B, bank_0D_E75B_M1X0, 0, 0, 0x80, 4, 0x80, 9, 0x80, 0, 0x80, 9, 0x01, 0x0C, 0},
      {0x0DE75B, bank_0D_E75B_M1X0, 0, 0, 0x80, 1, 0, 0x1D, 0x00, 0, 0, 0x00, 0x01, 0x00, 1},
      {0x0DE75B, bank_0D_E75B_M1X0, 0, 0, 0x80, 2, 0, 0x00, 0x00, 0, 0, 0x1D, 0x01, 0x00, 30},
      {0x0DE75B, bank_0D_E75B_M1X0, 0, 0, 0x80, 1, 0, 0x1C, 0x00, 0, 0, 0x1D, 0x01, 0x00, 30},
      {0x0DE75B, bank_0D_E75B_M1X0, 0, 0, 0x80, 7, 0x80, 9, 0x00, 0, 0x00, 9, 0x01, 0x02, 0},
      {0x0DE75B, bank_0D_E75B_M1X0, 0, 0, 0x00, 0, 0x81, 9, 0x00, 0, 0x01, 9, 0x01, 0x02, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << &c - cases << " " << std::hex << c.addr);
    bool first = c.addr == 0x0DE652;
    uint16_t value_at = first ? 0x0C17 : 0x0C16, cells = first ? 0x53E6 : 0x5326;
    GuestState st = SequencerState({{0x00A1, c.a1}, {0x0097, c.b97}, {0x0093, c.b93}, {0x0092, c.b92},
                                    {0x0095, c.b95}, {value_at, c.value}, {0x0C11, 0x01}});
    for (uint16_t at : {0x0C15, 0x0C18, 0x0C19, 0x0101, 0x0322, 0x0323, 0x0324, 0x0325, 0x0326}) st.ram[at] = 0x77;
    RunResult r = RunNative(c.addr, c.fn, st);
    ASSERT_EQ(r.result, 0u);
    // The code paths' own stores: code 8 of $E652 and code 4 of $E75B.
    const bool code8 = first && !(c.a1 & 0x80) && (c.b93 & 0x80) && c.b92 == 8;
    const bool code4 = !first && !(c.a1 & 0x80) && !(c.b97 & 0x80) && (c.b93 & 0x80) && c.b92 == 4;
    EXPECT_EQ(r.ram[0x0101], code8 ? 0x60 : 0x77);
    EXPECT_EQ(r.ram[0x0326], code8 ? 0x70 : code4 ? 0x80 : 0x77);
    for (uint16_t at : {0x0323, 0x0324, 0x0325}) EXPECT_EQ(r.ram[at], code8 ? 0x80 : 0x77) << std::hex << at;
    EXPECT_EQ(r.ram[0x0C18], code8 ? 0x00 : 0x77);
    EXPECT_EQ(r.ram[0x0322], code4 ? 0x80 : 0x77);
    EXPECT_EQ(r.ram[0x0C15], code4 ? 0x01 : 0x77);
    EXPECT_EQ(r.ram[0x0C19], code4 ? 0x00 : 0x77);
    EXPECT_EQ(r.ram[0x00A1], c.a1);
    EXPECT_EQ(r.ram[0x0093], c.b93_after);
    EXPECT_EQ(r.ram[0x0097], c.b97_after);
    EXPECT_EQ(r.ram[0x0095], c.b95_after);
    EXPECT_EQ(r.ram[value_at], c.value_after);
    EXPECT_EQ(r.ram[0x0C11], c.state_after);
    EXPECT_EQ(r.ram[0x0C13], c.sub_after);
    EXPECT_EQ(r.ram[0x037D], c.shown ? 0x80 : 0x00);
    if (c.shown) {
      EXPECT_EQ(r.ram[cells], 0x60 + c.shown / 10);
      EXPECT_EQ(r.ram[cells + 2], 0x60 + c.shown % 10);
      EXPECT_EQ(r.ram[cells + 0x40], 0x70 + c.shown / 10);
      EXPECT_EQ(r.ram[cells + 0x42], 0x70 + c.shown % 10);
    } else {
      EXPECT_EQ(r.ram[cells], 0x00);
    }
    EXPECT_EQ(r.d, 0x1234);
    EXPECT_EQ(r.db, 0x5A);
    EXPECT_EQ(r.tier_calls, 0);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// The dispatchers of main states 2 and 0 reach the sub-state of DP $13.
TEST_F(Range0D8000, SubStateDispatchersReachEveryEntry) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint8_t sub, counter;
    uint8_t sub_after, counter_after;
  } cases[] = {
      {0x0DE645, bank_0D_E645_M1X0, 0x00, 0x05, 0x00, 0x05},  // $E652, no request
      {0x0DE645, bank_0D_E645_M1X0, 0x02, 0x05, 0x04, 0x03},  // $E6DF: pair 0 ($51, $03)
      {0x0DE645, bank_0D_E645_M1X0, 0x04, 0x05, 0x06, 0x05},  // $E713
      {0x0DE645, bank_0D_E645_M1X0, 0x06, 0x05, 0x06, 0x04},  // $E73A
      {0x0DE748, bank_0D_E748_M1X0, 0x00, 0x05, 0x00, 0x05},  // $E75B, no request
      {0x0DE748, bank_0D_E748_M1X0, 0x02, 0x05, 0x06, 0x05},  // $E7E3, the same pair
      {0x0DE748, bank_0D_E748_M1X0, 0x04, 0x05, 0x04, 0x04},  // $E817
      {0x0DE748, bank_0D_E748_M1X0, 0x06, 0x05, 0x06, 0x04},  // $E830
      {0x0DE748, bank_0D_E748_M1X0, 0x08, 0x05, 0x0A, 0x01},  // $E7F5
      {0x0DE748, bank_0D_E748_M1X0, 0x0A, 0x01, 0x00, 0x00},  // $E849
      {0x0DE748, bank_0D_E748_M1X0, 0x0C, 0x02, 0x0C, 0x01},  // $E852
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr << " " << +c.sub);
    RunResult r = RunNative(c.addr, c.fn, SequencerState({{0x0C13, c.sub}, {0x0C15, c.counter}, {0x0C18, 0x11}}));
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0C13], c.sub_after);
    EXPECT_EQ(r.ram[0x0C15], c.counter_after);
    EXPECT_EQ(r.d, 0x1234);
    EXPECT_EQ(r.tier_calls, 0);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// $E713 from the index $FF: Y = $00FF, the index back to 0, and the tables
// read $FF bytes on, in the image's code after them.
TEST_F(Range0D8000, CyclicCopyFromIndexFFReadsPastItsTables) {
  RunResult r = RunNative(0x0DE713, bank_0D_E713_M1X0, SequencerState({{0x0C13, 0x04}, {0x0C1C, 0xFF}, {0x0C19, 0x97}}));
  ASSERT_EQ(r.result, 0u);
  const std::vector<uint8_t> &img = GuestImage();
  EXPECT_EQ(r.y, 0x00FF);
  EXPECT_EQ(r.ram[0x0C1C], 0x00);
  EXPECT_EQ(r.ram[0x0323 + 0xFF], 0x97);
  EXPECT_EQ(r.ram[0x0326], img[0x0D * 0x8000 + (0xE742 + 0xFF - 0x8000)]);
  EXPECT_EQ(r.ram[0x0327], img[0x0D * 0x8000 + (0xE745 + 0xFF - 0x8000)]);
}

// The counter of sub-state 6 from 0 holds for 255 calls and resets the
// sub-state on the 256th.
TEST_F(Range0D8000, SubStateCounterFromZeroResetsOnTheTwoHundredFiftySixthCall) {
  GuestState st = SequencerState({{0x0C13, 0x06}, {0x0C15, 0x00}});
  CountDownFromZero(0x0DE73A, bank_0D_E73A_M1X0, st, 0x0C15, 0x0C13, 0x06, 0x00);
}

// ---------------------------------------------------------------------------
// The digit writers $E870 and $EED4 (with its divider step $EF01) and the
// switch $E8BC.

// $E870 writes the number A + 1 as two digits: $60 + tens at $7E:X, $70 +
// tens at X + $40, $60 and $70 + ones at X + 2 and X + $42.
TEST_F(Range0D8000, TwoDigitWriterSplitsTheNumberWithTheDivider) {
  struct Case {
    uint8_t a, dec;
    uint16_t x;
    uint8_t tens, ones;
    bool divided;
  } cases[] = {{0x08, 0, 0x53E6, 0x60, 0x69, false}, {0x09, 0, 0x53E6, 0x61, 0x60, true},
               {0x62, 0, 0x5326, 0x69, 0x69, true},  {0xFE, 0, 0x5326, 0x79, 0x65, true},
               {0xFF, 0, 0x5326, 0x60, 0x60, false}, {0x09, 1, 0x53E6, 0x61, 0x60, true},
               {0x30, 0, 0xFFC0, 0x64, 0x69, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PlainState();
    st.a = c.a;
    st.x = c.x;
    st.dec = c.dec;
    st.ram[0x1F] = 0x5A;
    RunResult r = RunNative(0x0DE870, bank_0D_E870_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    uint32_t at = c.x, below = at + 0x40;  // past $7E:FFFF: bank $7F
    EXPECT_EQ(r.ram[at], c.tens);
    EXPECT_EQ(r.ram[below], c.tens + 0x10);
    EXPECT_EQ(r.ram[at + 2], c.ones);
    EXPECT_EQ(r.ram[below + 2], c.ones + 0x10);
    EXPECT_EQ(r.ram[0x1F], c.divided ? 0x5A : (uint8_t)(c.a + 1));
    EXPECT_EQ(r.a & 0xFF, c.ones + 0x10);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.s, kStackTop);
  }
}

TEST_F(Range0D8000, SwitchToMainStateFourClearsTheSubStateWord) {
  GuestState st = PlainState();
  st.d = 0x0C00;
  for (int i = 0x10; i < 0x16; ++i) st.ram[0x0C00 + i] = 0x77;
  RunResult r = RunNative(0x0DE8BC, bank_0D_E8BC_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  const uint8_t want[6] = {0x77, 0x04, 0x77, 0x00, 0x00, 0x77};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.ram[0x0C10 + i], want[i]) << i;
  EXPECT_EQ(r.a & 0xFF, 0x04);
}

// $EED4: values below 100 get no leading zero, from 100 on always three
// digits (a zero tens digit from its own store); the divider step clears
// the dividend's high byte first, so what WRDIVH held does not count.
TEST_F(Range0D8000, DecimalDigitWriterAppendsOneToThreeCodes) {
  struct Case {
    uint8_t v;
    std::vector<uint8_t> codes;
  } cases[] = {{0, {0x10}},
               {9, {0x19}},
               {10, {0x11, 0x10}},
               {99, {0x19, 0x19}},
               {100, {0x11, 0x10, 0x10}},
               {105, {0x11, 0x10, 0x15}},
               {110, {0x11, 0x11, 0x10}},
               {255, {0x12, 0x15, 0x15}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(+c.v);
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.x = 0x0005;
    st.a = c.v;
    for (int i = 0; i < 8; ++i) st.ram[0x0C55 + i] = 0xEE;
    RunResult r = RunNative(0x0DEED4, fn_0D_EED4_M1X0, st, [] {
      // A stale dividend high byte the divider step must clear.
      uint8_t hi = 0x7F;
      cpu_write8(&g_cpu, 0x00, 0x4205, hi);
    });
    ASSERT_EQ(r.result, 0u);
    for (size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(r.ram[0x0C55 + i], c.codes[i]) << i;
    EXPECT_EQ(r.ram[0x0C55 + c.codes.size()], 0xEE);
    EXPECT_EQ(r.x, 0x0005 + c.codes.size());
    EXPECT_EQ(r.a & 0xFF, c.codes.back());
    EXPECT_EQ(r.tier_calls, 0);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// ---------------------------------------------------------------------------
// The word fill $F358 and the tile row upload $F2B7.

TEST_F(Range0D8000, WordFillWritesItsRunInBankSevenE) {
  struct Case {
    uint16_t x, y;
  } cases[] = {{0x5000, 1}, {0x6000, 4}, {0xFFFC, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PlainState();
    st.m = 0;
    st.a = 0x1234;
    st.x = c.x;
    st.y = c.y;
    RunResult r = RunNative(0x0DF358, bank_0D_F358_M0X0, st);
    ASSERT_EQ(r.result, 0u);
    for (uint16_t i = 0; i < c.y; ++i) EXPECT_EQ(Word(r.ram, (uint16_t)(c.x + 2 * i)), 0x1234) << i;
    EXPECT_EQ(Word(r.ram, (uint16_t)(c.x + 2 * c.y)), 0x0000);
    EXPECT_EQ(Word(r.ram, (uint16_t)(c.x - 2)), 0x0000);
    EXPECT_EQ(r.ram[0x10000], 0x00);  // the run wraps within bank $7E
    EXPECT_EQ(r.a, 0x1234);
    EXPECT_EQ(r.x, (uint16_t)(c.x + 2 * c.y));
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.z, 1);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// A row of code bytes at DB:$0618, converted from index Y down to 0 into
// entry pairs from $7E:X leftwards; only bytes the loop reaches are tested
// for the blank $F0, so the entry byte never is.
TEST_F(Range0D8000, TileRowBecomesEntryPairsWithBlanksAfterTheEntryByte) {
  struct Case {
    std::vector<uint8_t> row;
    uint8_t attr, dec;
    uint16_t x;
    std::vector<uint16_t> upper;  // from the entry byte leftwards
  } cases[] = {
      {{0x0F}, 0x20, 0, 0x6000, {0x206F}},
      {{0xE5}, 0x20, 0, 0x6000, {0x2225}},
      {{0xF0}, 0x20, 0, 0x6000, {0x2240}},
      {{0xF0, 0xF0, 0x0F}, 0x20, 0, 0x6004, {0x206F, 0x23C1, 0x23C1}},
      {{0x12, 0xF0, 0xE5}, 0x00, 0, 0x5010, {0x0225, 0x03C1, 0x0082}},
      {{0x45}, 0x00, 1, 0x6000, {0x0145}},  // decimal: $80 + $60 = $140, OR 5
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PlainState();
    st.x = c.x;
    st.y = (uint16_t)(c.row.size() - 1);
    st.a = c.row.back();
    st.dec = c.dec;
    st.ram[0x15] = c.attr;
    for (size_t i = 0; i < c.row.size(); ++i) st.ram[0x0618 + i] = c.row[i];
    RunResult r = RunNative(0x0DF2B7, fn_0D_F2B7_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    for (size_t i = 0; i < c.upper.size(); ++i) {
      uint32_t at = (uint16_t)(c.x - 2 * i);
      EXPECT_EQ(Word(r.ram, at), c.upper[i]) << i;
      uint16_t lower = c.dec ? 0 : (uint16_t)(c.upper[i] + 0x10);
      if (!c.dec) {
        EXPECT_EQ(Word(r.ram, at + 0x40), lower) << i;
      }
    }
    EXPECT_EQ(Word(r.ram, (uint16_t)(c.x - 2 * c.upper.size())), 0x0000);
    // The end: the row's variables reset, the upload requested (the request
    // byte $0049 reads back 0 from the frame responder, which logs the store).
    const auto &stores = ResponderLog();
    EXPECT_TRUE(std::find(stores.begin(), stores.end(), std::make_pair(0x0049u, (uint8_t)0x81)) != stores.end());
    EXPECT_EQ(Word(r.ram, 0x0712), 0x001F);
    EXPECT_EQ(r.ram[0x070F], 0x01);
    EXPECT_EQ(r.ram[0x0322], 0x7E);
    EXPECT_EQ(r.ram[0x0326], 0x80);
    EXPECT_EQ(r.ram[0x0040], 0x02);
    EXPECT_EQ(r.a & 0xFF, 0x02);
    EXPECT_EQ(r.x, 0x001F);
    EXPECT_EQ(r.y, 0x0800);
    EXPECT_EQ(r.d, 0x0000);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.stack_depth, 0);
  }
}

// The two uploads of channel 0: $1000 bytes of $7E:6000 to VRAM $5000, then
// $0800 bytes of $7E:5000 to $5800, each started by MDMAEN = 1; the direct
// page bytes of the row are cleared after them, D as it came in.
TEST_F(Range0D8000, TileRowUploadSendsBothBuffersOverChannelZero) {
  GuestState st = PlainState();
  st.x = 0x6000;
  st.y = 0x8001;  // negative after the first decrement: the entry byte only
  st.a = 0x27;
  st.d = 0x0100;
  for (uint8_t dp : {0x11, 0x20, 0x21, 0x22, 0x30, 0x40, 0x44}) st.ram[0x0100 + dp] = 0x5A;
  RunResult r = RunNative(0x0DF2B7, fn_0D_F2B7_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  // DB:$0618 + $8001 lies in the ROM of bank $00 ($00:8619).
  uint8_t v = GuestImage()[0x0619];
  EXPECT_EQ(Word(r.ram, 0x6000), (uint16_t)((((v << 1) & 0x1E0) + 0x60) | 0x07));
  EXPECT_EQ(Word(r.ram, 0x5FFE), 0x0000);
  for (uint8_t dp : {0x11, 0x20, 0x21, 0x22, 0x30, 0x40, 0x44}) EXPECT_EQ(r.ram[0x0100 + dp], 0x00) << +dp;
  EXPECT_EQ(r.d, 0x0100);
  EXPECT_EQ(r.y, 0x0800);
  std::vector<std::pair<uint16_t, uint8_t>> io;
  for (const RegWrite &w : r.writes)
    if (w.addr == 0x420B || w.addr == 0x2116 || w.addr == 0x2117 || (w.addr >= 0x4300 && w.addr <= 0x4306))
      io.push_back({w.addr, w.value});
  const std::vector<std::pair<uint16_t, uint8_t>> want = {
      {0x4300, 0x01}, {0x4301, 0x18}, {0x4302, 0x00}, {0x4303, 0x60}, {0x2116, 0x00}, {0x2117, 0x50},
      {0x4304, 0x7E}, {0x4305, 0x00}, {0x4306, 0x10}, {0x420B, 0x01}, {0x4302, 0x00}, {0x4303, 0x50},
      {0x2116, 0x00}, {0x2117, 0x58}, {0x4305, 0x00}, {0x4306, 0x08}, {0x420B, 0x01}};
  // The call of $08:802C may write registers of its own before the uploads.
  ASSERT_GE(io.size(), want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), io.end() - (long)want.size()));
}

// An upper entry above $FFBF: its lower entry lies in bank $7F.
TEST_F(Range0D8000, TileRowLowerEntryCarriesIntoBankSevenF) {
  GuestState st = PlainState();
  st.x = 0xFFD0;
  st.y = 0;
  st.a = 0x0F;
  st.ram[0x15] = 0x20;
  st.ram[0x0618] = 0x0F;
  RunResult r = RunNative(0x0DF2B7, fn_0D_F2B7_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(Word(r.ram, 0xFFD0), 0x206F);
  EXPECT_EQ(Word(r.ram, 0x10010), 0x207F);
  EXPECT_EQ(Word(r.ram, 0x0010), 0x0000);
}

// ---------------------------------------------------------------------------
// The tile map fills of the slot $8043's code (16-bit A and index, DB = $7E,
// D = $0C00): $ECAF, $ECB4, $ECCE with $ECE1, and $ED04 with $ED3F, $ED86
// and $ED99.

GuestState FillState() {
  GuestState st = PlainState();
  st.m = 0;
  st.d = 0x0C00;
  st.db = 0x7E;
  return st;
}

// The slot $8043 and its tile map fill $EC4F: DP $90 zero builds the block
// $7E:5000-$5FFF from the strip of $1C70 and draws the pattern of $ED04;
// nonzero builds $7E:2800-$2FFF from the strip of $1505, without $ED04.
TEST_F(Range0D8000, TileMapFillSlotBuildsTheBlockOfItsLayout) {
  for (uint8_t layout : {0x00, 0x01}) {
    SCOPED_TRACE(+layout);
    GuestState st = PlainState();
    st.call_size = 3;
    st.d = 0x4321;
    st.db = 0x22;
    st.ram[0x0C90] = layout;
    RunResult r = RunNative(0x0D8043, fn_0D_8043_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    uint32_t base = layout ? 0x2800 : 0x5000, size = layout ? 0x800 : 0x1000;
    uint16_t first = layout ? 0x1505 : 0x1C70;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Word(r.ram, base + 2 * i), first + i) << i;
      EXPECT_EQ(Word(r.ram, base + 8 + 2 * i), first + i) << i;
    }
    EXPECT_EQ(Word(r.ram, base + 0x40), first + 4);
    // Every $100 bytes repeat the strip, except where $ED04 drew ($5956 on).
    for (uint32_t off = 0x100; off < size; ++off) {
      uint32_t at = base + off;
      if (!layout && at >= 0x5900) break;
      ASSERT_EQ(r.ram[at], r.ram[base + (off & 0xFF)]) << std::hex << at;
    }
    EXPECT_EQ(Word(r.ram, base + size), 0x0000);
    EXPECT_EQ(Word(r.ram, 0x5956), layout ? 0x0000 : 0x0800);  // $ED04's first word
    // The last addition (the pass length doubled, or the run's Y + $40)
    // carries nothing out, and the closing SEP #$20 keeps the carry.
    EXPECT_EQ(r.c, 0);
    EXPECT_EQ(r.d, 0x4321);
    EXPECT_EQ(r.db, 0x22);
    EXPECT_EQ(r.m, 1);
    ExpectNativeReturn(r);
  }
}

// Three passes of $0100, $0200 and $0400 bytes from $7E:2800 fill
// $7E:2800-$2FFF with copies of its first $0100 bytes.
TEST_F(Range0D8000, DoublingCopyReplicatesTheFirstBlockOverThePasses) {
  GuestState st = FillState();
  st.db = 0x00;
  st.y = 0x2900;
  PutWord(&st, 0x0C90, 0x2900);
  PutWord(&st, 0x0C92, 0x0100);
  PutWord(&st, 0x0C94, 3);
  PutWord(&st, 0x0C96, 0x2800);
  for (int i = 0; i < 0x100; ++i) st.ram[0x2800 + i] = (uint8_t)(i * 7 + 1);
  RunResult r = RunNative(0x0DECB4, fn_0D_ECB4_M0X0, st);
  ASSERT_EQ(r.result, 0u);
  for (int i = 0; i < 0x800; ++i) ASSERT_EQ(r.ram[0x2800 + i], (uint8_t)((i & 0xFF) * 7 + 1)) << i;
  EXPECT_EQ(r.ram[0x3000], 0x00);
  EXPECT_EQ(Word(r.ram, 0x0C90), 0x3000);
  EXPECT_EQ(Word(r.ram, 0x0C92), 0x0800);
  EXPECT_EQ(Word(r.ram, 0x0C94), 0x0000);
  EXPECT_EQ(r.db, 0x7E);  // set by the move
  EXPECT_EQ(r.y, 0x3000);
  EXPECT_EQ(r.x, 0x2800 + 0x400);
  EXPECT_EQ(r.a, 0x0800);
  EXPECT_EQ(r.s, kStackTop);
}

// Eight equal blocks of the sixteen tile words from D+$98, each 4 x 4
// cells, side by side: Y ends $40 past its entry value.
TEST_F(Range0D8000, BlockFillDrawsEightEqualBlocksSideBySide) {
  GuestState st = FillState();
  st.y = 0x2800;
  PutWord(&st, 0x0C98, 0x1505);
  RunResult r = RunNative(0x0DECCE, fn_0D_ECCE_M0X0, st);
  ASSERT_EQ(r.result, 0u);
  for (int block = 0; block < 8; ++block)
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col)
        ASSERT_EQ(Word(r.ram, 0x2800 + 8 * block + 0x40 * row + 2 * col), 0x1505 + 4 * row + col)
            << block << " " << row << " " << col;
  EXPECT_EQ(Word(r.ram, 0x2800 + 0x40 * 4), 0x0000);
  EXPECT_EQ(r.a, 0x2840);
  EXPECT_EQ(r.y, 0x2840);
  EXPECT_EQ(r.x, 0x0000);
  EXPECT_EQ(Word(r.ram, 0x0C94), 0x0000);
  EXPECT_EQ(Word(r.ram, 0x0C90), 0x1515);
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(r.s, kStackTop);
}

// The exits $ECAF (from 16-bit A) and $EDCC pull D and DB and return by RTL.
TEST_F(Range0D8000, ExitsPullDAndTheDataBank) {
  for (int run = 0; run < 4; ++run) {
    const int exit = run % 2;
    const uint8_t carry = (uint8_t)(run / 2);  // kept: only M changes before the pulls
    SCOPED_TRACE(run);
    GuestState st = PlainState();
    st.c = carry;
    st.m = exit == 0 ? 0 : 1;
    st.call_size = 3;
    st.push_bytes = {0x7E, 0x0C, 0x00};  // DB, then D = $0C00
    RunResult r = exit == 0 ? RunNative(0x0DECAF, fn_0D_ECAF_M0X0, st) : RunNative(0x0DEDCC, bank_0D_EDCC_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.d, 0x0C00);
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.n, 0);
    EXPECT_EQ(r.z, 0);
    EXPECT_EQ(r.c, carry);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// The pattern $ED04: its first call of $ED3F draws six pairs down the column
// at $5956, two down the column two cells right, then six at $5996 and two
// at $599A (tile words $0800-$081F); the whole pattern ends with the run of
// eleven words $0860-$086A down from $5966.
TEST_F(Range0D8000, PairColumnPatternDrawsItsColumnsAndTheRun) {
  GuestState st = FillState();
  st.a = 0x0800;
  st.x = 6;
  st.y = 0x5956;
  PutWord(&st, 0x0C92, 0x5956);
  PutWord(&st, 0x0C96, 0x5956);
  PutWord(&st, 0x0C98, 8);
  PutWord(&st, 0x0C9C, 6);
  RunResult one = RunNative(0x0DED3F, bank_0D_ED3F_M0X0, st);
  ASSERT_EQ(one.result, 0u);
  struct Column {
    uint16_t at;
    int pairs;
  } columns[] = {{0x5956, 6}, {0x595A, 2}, {0x5996, 6}, {0x599A, 2}};
  uint16_t word = 0x0800;
  for (const Column &c : columns)
    for (int p = 0; p < c.pairs; ++p, word = (uint16_t)(word + 2)) {
      EXPECT_EQ(Word(one.ram, c.at + 0x80 * p), word) << std::hex << c.at << " " << p;
      EXPECT_EQ(Word(one.ram, c.at + 0x80 * p + 2), word + 1) << std::hex << c.at << " " << p;
    }
  EXPECT_EQ(one.a, 0x0820);
  EXPECT_EQ(one.x, 5);
  EXPECT_EQ(Word(one.ram, 0x0C96), 0x5996);
  EXPECT_EQ(one.tier_calls, 0);

  // Short first columns: every new column of either phase gets six pairs,
  // the phase-2 ones all at D+$94 (one below the last phase-1 column).
  for (uint16_t first : {1, 2}) {
    GuestState s2 = FillState();
    s2.a = 0x0800;
    s2.x = first;
    s2.y = 0x5956;
    PutWord(&s2, 0x0C92, 0x5956);
    PutWord(&s2, 0x0C96, 0x5956);
    PutWord(&s2, 0x0C98, 8);
    PutWord(&s2, 0x0C9C, first);
    RunResult r = RunNative(0x0DED3F, bank_0D_ED3F_M0X0, s2);
    ASSERT_EQ(r.result, 0u);
    GuestState want = s2;
    uint16_t a = 0x0800, y = 0x5956, x = first, d92 = 0x5956, d94 = 0, d96 = 0x5956;
    auto pair = [&] {
      PutWord(&want, y, a);
      PutWord(&want, (uint16_t)(y + 2), (uint16_t)(a + 1));
      a = (uint16_t)(a + 2);
      y = (uint16_t)(y + 0x80);
    };
    for (int left = 8; left > 0;) {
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
    x = first;
    for (int left = 8; left > 0;) {
      pair();
      if (--left == 0) break;
      if (--x == 0) {
        x = 6;
        y = d94;
      }
    }
    for (uint32_t at = 0x5900; at < 0x5C00; ++at) ASSERT_EQ(r.ram[at], want.ram[at]) << first << " $" << std::hex << at;
    EXPECT_EQ(r.a, a) << first;
    EXPECT_EQ(r.x, x) << first;
    EXPECT_EQ(Word(r.ram, 0x0C94), d94) << first;
  }

  RunResult all = RunNative(0x0DED04, bank_0D_ED04_M0X0, FillState());
  ASSERT_EQ(all.result, 0u);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(Word(all.ram, 0x5966 + 0x40 * i), 0x0860 + i) << i;
  // The first call's columns from X = 6: six pairs at $5956, the seventh
  // and eighth at $595A.
  EXPECT_EQ(Word(all.ram, 0x5956 + 0x80 * 5), 0x080A);
  EXPECT_EQ(Word(all.ram, 0x595A), 0x080C);
  EXPECT_EQ(Word(all.ram, 0x595A + 0x80), 0x080E);
  EXPECT_EQ(Word(all.ram, 0x5956), 0x0800);
  EXPECT_EQ(all.a, 0x086B);
  EXPECT_EQ(all.x, 0x0000);
  EXPECT_EQ(all.y, 0x5C26);
  // The phase-2 start D+$96: a map row ($40) down in each of the three calls
  // of $ED3F and $C4 on between them.
  EXPECT_EQ(Word(all.ram, 0x0C96), 0x5956 + 3 * 0x40 + 2 * 0xC4);
  EXPECT_EQ(all.tier_calls, 0);
  EXPECT_EQ(all.s, kStackTop);
}

// One pair at $7E:FFFE: its second word lies at the start of bank $7F.
TEST_F(Range0D8000, PairAtTheEndOfTheBankCarriesIntoTheNext) {
  GuestState st = FillState();
  st.a = 0x0810;
  st.y = 0xFFFE;
  RunResult r = RunNative(0x0DED86, bank_0D_ED86_M0X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(Word(r.ram, 0xFFFE), 0x0810);
  EXPECT_EQ(Word(r.ram, 0x10000), 0x0811);
  EXPECT_EQ(r.a, 0x0812);
  EXPECT_EQ(r.y, 0x007E);
  EXPECT_EQ(Word(r.ram, 0x0C90), 0x0812);
}

// ---------------------------------------------------------------------------
// The states of $EDD6's table (D = $0C00): $EE70 and $EE58 start a phase
// (DP $44 = $82, $46 = 1), $EE66 and $EE51 wait for DP $44 to be 0, $EE58
// counts DP $43 down; a finished state adds 2 to DP $41 without a carry.

TEST_F(Range0D8000, SequenceStatesStartWaitAndCount) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint8_t state, count, flag;
    uint8_t state_after, count_after, flag_after, phase_after, active_after;
  } cases[] = {
      {0x0DEE70, fn_0D_EE70_M1X0, 0x00, 0x33, 0x00, 0x02, 0x33, 0x82, 0x01, 0x01},
      {0x0DEE70, fn_0D_EE70_M1X0, 0xFF, 0x33, 0x00, 0x01, 0x33, 0x82, 0x01, 0x01},
      {0x0DEE66, fn_0D_EE66_M1X0, 0x02, 0x33, 0x00, 0x04, 0x01, 0x00, 0x00, 0x01},
      {0x0DEE66, fn_0D_EE66_M1X0, 0x02, 0x33, 0x80, 0x02, 0x33, 0x80, 0x00, 0x01},
      {0x0DEE58, fn_0D_EE58_M1X0, 0x04, 0x01, 0x00, 0x06, 0x00, 0x82, 0x01, 0x01},
      {0x0DEE58, fn_0D_EE58_M1X0, 0x04, 0x00, 0x00, 0x04, 0xFF, 0x00, 0x00, 0x01},
      {0x0DEE51, fn_0D_EE51_M1X0, 0x06, 0x33, 0x00, 0x06, 0x33, 0x00, 0x00, 0x00},
      {0x0DEE51, fn_0D_EE51_M1X0, 0x06, 0x33, 0xFF, 0x06, 0x33, 0xFF, 0x00, 0x01},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr << " " << +c.state << " " << +c.flag);
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.ram[0x0C40] = 0x01;
    st.ram[0x0C41] = c.state;
    st.ram[0x0C42] = 0x5A;
    st.ram[0x0C43] = c.count;
    st.ram[0x0C44] = c.flag;
    RunResult r = RunNative(c.addr, c.fn, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0C41], c.state_after);
    EXPECT_EQ(r.ram[0x0C42], 0x5A);
    EXPECT_EQ(r.ram[0x0C43], c.count_after);
    EXPECT_EQ(r.ram[0x0C44], c.flag_after);
    EXPECT_EQ(r.ram[0x0C46], c.phase_after);
    EXPECT_EQ(r.ram[0x0C40], c.active_after);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// From a count of 0 the second phase starts on the 256th call of $EE58.
TEST_F(Range0D8000, CountingStateFromZeroStartsOnTheTwoHundredFiftySixthCall) {
  GuestState st = PlainState();
  st.d = 0x0C00;
  st.ram[0x0C41] = 0x04;
  CountDownFromZero(0x0DEE58, fn_0D_EE58_M1X0, st, 0x0C43, 0x0C44, 0x00, 0x82);
}

// ---------------------------------------------------------------------------
// The byte-stream step $F058 with its command $F08C (D = $0C00, DB = $0D:
// the image's stream at $F0AA, or a stream in low work RAM).

TEST_F(Range0D8000, ByteStreamStepReadsUntilAWaitOrTheStop) {
  struct Case {
    uint8_t control, delay;
    uint16_t pointer;
    std::vector<uint8_t> stream;  // at $1000
    uint8_t dec;
    uint8_t control_after, delay_after;
    uint16_t pointer_after;
    uint8_t sum_after, flag_after;  // DB:$0712 ($38 before), DB:$070F
  } cases[] = {
      {0x00, 0x03, 0x1000, {0x04, 0x05, 0x00}, 0, 0x00, 0x03, 0x1000, 0x38, 0x00},  // idle
      {0x81, 0x03, 0x1000, {}, 0, 0x01, 0x06, 0xF0AE, 0x48, 0x01},   // start: $85, add $10, wait
      {0x80, 0x03, 0x1000, {}, 0, 0x00, 0x06, 0xF0AE, 0x48, 0x01},   // start leaving DP $20 at 0
      {0x01, 0x03, 0x1000, {0x04, 0x05, 0x00}, 0, 0x01, 0x02, 0x1000, 0x38, 0x00},  // still delayed
      {0x01, 0x01, 0x1000, {0x04, 0x05, 0x04, 0x07, 0x02}, 0, 0x01, 0x01, 0x1005, 0x44, 0x01},
      {0x01, 0x01, 0x1000, {0x04, 0x05, 0x04, 0x07, 0x02}, 1, 0x01, 0x01, 0x1005, 0x50, 0x01},
      {0x01, 0x01, 0x1000, {0xFF, 0x02}, 0, 0x01, 0x80, 0x1002, 0x38, 0x00},  // a wait after $FF: 128 calls
      {0x01, 0x01, 0x1000, {0x84, 0x00}, 0, 0x00, 0x04, 0x1001, 0x38, 0x00},  // the stop keeps the pointer
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.db = 0x0D;
    st.dec = c.dec;
    st.ram[0x0C20] = c.control;
    PutWord(&st, 0x0C21, c.pointer);
    st.ram[0x0C23] = c.delay;
    st.ram[0x0712] = 0x38;
    for (size_t i = 0; i < c.stream.size(); ++i) st.ram[0x1000 + i] = c.stream[i];
    RunResult r = RunNative(0x0DF058, fn_0D_F058_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0C20], c.control_after);
    EXPECT_EQ(r.ram[0x0C23], c.delay_after);
    EXPECT_EQ(Word(r.ram, 0x0C21), c.pointer_after);
    EXPECT_EQ(r.ram[0x0712], c.sum_after);
    EXPECT_EQ(r.ram[0x070F], c.flag_after);
    ExpectNativeReturn(r);
  }
}

// Command 4 on its own (Y at its command byte), followed by a second one,
// then the stop.
TEST_F(Range0D8000, StreamCommandAddsItsOperandAndReadsOn) {
  GuestState st = PlainState();
  st.d = 0x0C00;
  st.db = 0x0D;
  st.y = 0x1000;
  st.ram[0x0C20] = 0x01;
  st.ram[0x0712] = 0x10;
  const uint8_t stream[] = {0x04, 0x05, 0x04, 0x06, 0x00};
  memcpy(&st.ram[0x1000], stream, sizeof stream);
  RunResult r = RunNative(0x0DF08C, fn_0D_F08C_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x0712], 0x1B);
  EXPECT_EQ(r.ram[0x070F], 0x01);
  EXPECT_EQ(Word(r.ram, 0x0C21), 0x1004);
  EXPECT_EQ(r.ram[0x0C20], 0x00);
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(r.s, kStackTop);
}

// ---------------------------------------------------------------------------
// The mode dispatcher $F0EB, the state dispatcher $F10A and state 3 $F189
// (D = $0C00, DB = $0D).

TEST_F(Range0D8000, ModeDispatcherTakesTheStartOrTheStepTable) {
  struct Case {
    uint8_t mode, state, count;
    bool jsl;  // the exit $EDCC ends a JSL frame over the caller's DB and D
    uint8_t mode_after, count_after;
    int tier_calls;
  } cases[] = {
      {0x82, 0x00, 0x03, false, 0x02, 0x00, 0},  // the start of mode 1 clears DP $12 on
      {0x02, 0x16, 0x03, false, 0x00, 0x03, 0},  // the step of mode 1: state 11 clears DP $10
      {0x88, 0x10, 0x03, false, 0x08, 0x02, 0},  // the start table's entry 4: state 8 counts
      {0x04, 0x00, 0x03, false, 0x04, 0x03, 1},  // no entry point: the word at $F108
      {0x80, 0x00, 0x03, false, 0x00, 0x03, 1},
      {0x84, 0x00, 0x03, false, 0x04, 0x03, 1},
      {0x8A, 0x00, 0x03, false, 0x0A, 0x03, 1},
      {0x86, 0x00, 0x03, true, 0x06, 0x03, 0},   // $EDCC from the start table
      {0x00, 0x00, 0x03, true, 0x00, 0x03, 0},   // and from the step table
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << +c.mode);
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.db = 0x0D;
    st.ram[0x0C10] = c.mode;
    st.ram[0x0C11] = c.state;
    st.ram[0x0C13] = c.count;
    if (c.jsl) {
      st.call_size = 3;
      st.push_bytes = {0x5A, 0x12, 0x34};
    }
    RunResult r = RunNative(0x0DF0EB, fn_0D_F0EB_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0C10], c.mode_after);
    EXPECT_EQ(r.ram[0x0C13], c.count_after);
    EXPECT_EQ(r.tier_calls, c.tier_calls);
    EXPECT_EQ(r.d, c.jsl ? 0x1234 : 0x0C00);
    EXPECT_EQ(r.db, c.jsl ? 0x5A : 0x0D);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.stack_depth, 0);
  }
}

// The start of mode 1: DP $12-$6F cleared, the three buffers filled (with
// $08:802F's two streams drawn into them), then the row of eight bytes at
// DB:$0618: all blanks give the pair $3C1/$3D1 eight times and the routine's
// own end; a first byte other than $F0 leaves the row to $F2B7 at once.
TEST_F(Range0D8000, StartOfModeOneFillsItsBuffersAndWritesTheRow) {
  for (bool blanks : {true, false}) {
    SCOPED_TRACE(blanks);
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.db = 0x0D;
    for (int i = 0x12; i < 0x70; ++i) st.ram[0x0C00 + i] = 0x5A;
    for (int i = 0; i < 8; ++i) st.ram[0x0618 + i] = 0xF0;
    if (!blanks) st.ram[0x061F] = 0x27;
    st.ram[0x0677] = 0x5A;
    RunResult r = RunNative(0x0DF211, fn_0D_F211_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0677], 0x00);  // cleared before the call of $08:802C
    for (int i = 0x12; i < 0x70; ++i)
      if (i != 0x20 && i != 0x21 && i != 0x22 && i != 0x30 && i != 0x40 && i != 0x44 && (blanks || i != 0x14)) {
        ASSERT_EQ(r.ram[0x0C00 + i], 0x00) << std::hex << i;  // ($F2B7 keeps a nibble at DP $14)
      }
    EXPECT_EQ(Word(r.ram, 0x6000), 0x0825);
    EXPECT_EQ(Word(r.ram, 0x6006), 0x0844);  // the stream at $E161
    EXPECT_EQ(Word(r.ram, 0x6800), 0x2400);
    EXPECT_EQ(Word(r.ram, 0x69A2), 0x2433);  // the stream at $E133
    EXPECT_EQ(Word(r.ram, 0x57FE), 0x120F);
    const uint8_t bytes[] = {0x02, 0x64, 0x03, 0x00};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ram[0x0760 + (i + 2) % 4], bytes[i]) << i;
    EXPECT_EQ(r.ram[0x0771], 0x20);
    EXPECT_EQ(r.ram[0x0772], 0x40);
    EXPECT_EQ(r.ram[0x0773], 0x80);
    if (blanks) {
      for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Word(r.ram, 0x5288 + 2 * i) & 0x03FF, 0x03C1) << i;
        EXPECT_EQ(Word(r.ram, 0x52C8 + 2 * i) & 0x03FF, 0x03D1) << i;
      }
    } else {
      EXPECT_EQ(Word(r.ram, 0x5296), 0x00A7);  // $F2B7's entry for $27
      EXPECT_EQ(Word(r.ram, 0x5294) & 0x03FF, 0x03C1);
    }
    EXPECT_EQ(r.ram[0x0040], 0x02);
    EXPECT_EQ(Word(r.ram, 0x0712), 0x001F);
    EXPECT_EQ(r.ram[0x0326], 0x80);
    // The row's last addition (the tile below, + $10, binary) carries
    // nothing out, and nothing after it changes the carry: the SEP #$20,
    // the text at $E22C, which ends at its first byte, and the stores.
    EXPECT_EQ(r.c, 0);
    ExpectNativeReturn(r);
  }
}

// The calls of the start paths with what each is handed, in the order their
// descriptions list them:
// - entry 0 ($E998): the word fill of the buffer $7E:4000, then the stream at
//   $E2AB through $08:802F with X = DP $00-$01 = $42C0, DP $03 = $0C and
//   DP $06 = 0;
// - the state byte's start ($805B): the word fill of the map $7E:5000, then
//   the stream at $E172 through $08:802F with X = DP $00-$01 = $5144, DP $03
//   = $10 and DP $06 = 0;
// - the state machine's start ($8061): the word fill of the tile map, then
//   the text writer $08:802C under D = $0600 twice, the first text with the
//   attribute byte $08 in A and DP $77, the second after DP $77 is cleared;
// - the start of mode 1 ($F211): the three word fills, the two streams of
//   $08:802F with their arguments in DP $00-$05, and the stream of $08:802C
//   entered with the direct page $0600 that the 16-bit accumulator carries
//   into it (the stream at $E22C draws nothing in this image, so the page it
//   runs under shows nowhere else); the page is pulled back after the call.
TEST_F(Range0D8000, StartPathsHandTheirCallsTheirArguments) {
  using call_watch::Ab;
  using call_watch::kAny;
  using Bytes = std::vector<std::pair<uint16_t, uint8_t>>;
  struct Case {
    const char *what;
    uint32_t entry;
    uint16_t d;
    uint8_t db, call_size;
    Bytes ram;
    std::vector<call_watch::Listed> calls;
    Bytes ram_after;
    int d_after;  // kAny: not stated
  } cases[] = {
      {"entry 0", 0x0DE998, 0x4321, 0x7E, 3,
       {{0x0C20, 0x80}, {0x0C03, 0x55}, {0x0C06, 0x55}},
       {
           {0x0DF358, 0xEA7D, 2, Ab(0x00, 0x00), 0x4000, 0x0400},
           {0x08802F, 0xEA9D, 3, 0x00, 0x42C0, 0xE2AB, {{0x0C00, 0x42C0}, {0x0C03, 0x000C}, {0x0C06, 0x0000}}},
       },
       {}, kAny},
      {"state byte start", 0x0D805B, 0x4321, 0x7E, 3,
       {{0x0C10, 0x85}, {0x0C03, 0x55}, {0x0C06, 0x55}},
       {
           {0x0DF358, 0xEAF1, 2, Ab(0x00, 0x00), 0x5000, 0x0400},
           {0x08802F, 0xEB11, 3, 0x00, 0x5144, 0xE172, {{0x0C00, 0x5144}, {0x0C03, 0x0010}, {0x0C06, 0x0000}}},
       },
       {}, kAny},
      {"state machine start", 0x0D8061, 0x4321, 0x7E, 3,
       // $0678 is the byte above DP $77, so that the word shows it
       {{0x0C10, 0x81}, {0x0677, 0x55}, {0x0678, 0x00}},
       {
           {0x0DF358, 0xE5C8, 2, Ab(0x42, 0x2F), 0x5000, 0x0400},
           {0x08802C, 0xE5DE, 3, 0x08, 0x5316, 0xE971, {{0x0672, 0x5316}, {0x0677, 0x0008}}},
           {0x08802C, 0xE5EC, 3, kAny, 0x518E, 0xE985, {{0x0672, 0x518E}}},
       },
       {{0x0677, 0x00}}, kAny},
      {"start of mode 1", 0x0DF211, 0x0C00, 0x0D, 2,
       // the bytes above DP $03 and $05 are zero, so that words show them
       {{0x0618, 0xF0}, {0x0619, 0xF0}, {0x061A, 0xF0}, {0x061B, 0xF0}, {0x061C, 0xF0}, {0x061D, 0xF0},
        {0x061E, 0xF0}, {0x061F, 0xF0}, {0x0C04, 0x00}, {0x0C06, 0x00}},
       {
           {0x0DF358, 0xF251, 2, Ab(0x08, 0x25), 0x6000, 0x0400},
           {0x0DF358, 0xF25D, 2, Ab(0x24, 0x00), 0x6800, 0x0400},
           {0x0DF358, 0xF269, 2, Ab(0x12, 0x0F), 0x5000, 0x0400},
           {0x08802F, 0xF27C, 3, 0x08, 0x6006, 0xE161, {{0x0C00, 0x6006}, {0x0C03, 0x0008}, {0x0C05, 0x0000}}},
           {0x08802F, 0xF28E, 3, 0x24, 0x69A2, 0xE133, {{0x0C00, 0x69A2}}},
           {0x08802C, 0xF2EE, 3, Ab(0x06, 0x00), 0x5348, 0xE22C, {{0x0672, 0x5348}}},
       },
       {}, 0x0C00},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = PlainState();
    st.call_size = c.call_size;
    st.d = c.d;
    st.db = c.db;
    for (const auto &b : c.ram) st.ram[b.first] = b.second;
    const RunResult r = call_watch::ExpectCalls(c.entry, st, c.calls);
    EXPECT_EQ(r.result, 0u);
    for (const auto &b : c.ram_after) EXPECT_EQ(r.ram[b.first], b.second) << std::hex << b.first;
    if (c.d_after != kAny) {
      EXPECT_EQ(r.d, c.d_after);
    }
  }
}

// State 3 after its count: the 4 x 6 words $2400 from $7E:69A2, the stream
// at $E118 (three words $2411 from $7E:6A22) through $08:802F, the upload
// request, the count 32 and the next state.
TEST_F(Range0D8000, StateThreeFillsItsBlockRunsTheStreamAndRequestsTheUpload) {
  for (uint8_t count : {0x01, 0x00, 0x05}) {
    SCOPED_TRACE(+count);
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.db = 0x0D;
    st.ram[0x0C11] = 0x06;
    st.ram[0x0C13] = count;
    RunResult r = RunNative(0x0DF10A, fn_0D_F10A_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    if (count != 1) {
      EXPECT_EQ(r.ram[0x0C13], (uint8_t)(count - 1));
      EXPECT_EQ(r.ram[0x0C11], 0x06);
      EXPECT_EQ(Word(r.ram, 0x69A2), 0x0000);
      EXPECT_EQ(r.ram[0x037F], 0x00);
      continue;
    }
    for (int row = 0; row < 4; ++row)
      for (int w = 0; w < 6; ++w) {
        uint16_t at = (uint16_t)(0x69A2 + 0x40 * row + 2 * w);
        EXPECT_EQ(Word(r.ram, at), row == 2 && w < 3 ? 0x2411 : 0x2400) << row << " " << w;
      }
    EXPECT_EQ(Word(r.ram, 0x69A2 + 12), 0x0000);
    EXPECT_EQ(Word(r.ram, 0x0C00), 0x6A22);
    EXPECT_EQ(r.ram[0x0C03], 0x24);
    const uint8_t record[9] = {0x80, 0x00, 0x54, 0x00, 0x68, 0x7E, 0x00, 0x08, 0x7F};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(r.ram[0x037F + i], record[i]) << i;
    EXPECT_EQ(r.ram[0x037D], 0x80);
    EXPECT_EQ(r.ram[0x0C13], 0x20);
    EXPECT_EQ(r.ram[0x0C11], 0x08);
    EXPECT_EQ(r.tier_calls, 0);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// ---------------------------------------------------------------------------
// The states of $F10A's step sequence (D = $0C00, DB = 0). A state that
// advances adds 2 to DP $11 (without a carry into DP $12) and sets the next
// count in DP $13.

TEST_F(Range0D8000, StepSequenceStatesCountWaitAndAdvance) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint8_t state, count, request, dp40, b95, ba1;
    uint8_t state_after, count_after;
    uint16_t marked;  // the byte an advance sets (0: none)
    uint8_t mark;
  } cases[] = {
      {0x0DF203, fn_0D_F203_M1X0, 0x00, 0x11, 0x00, 0, 0, 0, 0x02, 0x30, 0, 0},
      {0x0DF203, fn_0D_F203_M1X0, 0xFE, 0x11, 0x00, 0, 0, 0, 0x00, 0x30, 0, 0},
      {0x0DF203, fn_0D_F203_M1X0, 0x00, 0x11, 0x80, 0, 0, 0, 0x00, 0x11, 0, 0},
      {0x0DF1F7, fn_0D_F1F7_M1X0, 0x02, 0x01, 0x00, 0, 0, 0, 0x04, 0x5D, 0x0C30, 0x82},
      {0x0DF1F7, fn_0D_F1F7_M1X0, 0x02, 0x02, 0x00, 0, 0, 0, 0x02, 0x01, 0, 0},
      {0x0DF1EB, fn_0D_F1EB_M1X0, 0x04, 0x01, 0x00, 0, 0, 0, 0x06, 0x08, 0x0C20, 0x82},
      {0x0DF17B, fn_0D_F17B_M1X0, 0x08, 0x01, 0x00, 0, 0, 0, 0x0A, 0x08, 0x0761, 0x04},
      {0x0DF17B, fn_0D_F17B_M1X0, 0x08, 0x09, 0x00, 0, 0, 0, 0x08, 0x08, 0, 0},
      {0x0DF16D, fn_0D_F16D_M1X0, 0x0A, 0x01, 0x00, 0, 0, 0, 0x0C, 0x28, 0x0760, 0x07},
      {0x0DF160, fn_0D_F160_M1X0, 0x0C, 0x01, 0x00, 0, 0, 0, 0x0E, 0x80, 0x0C40, 0x82},
      {0x0DF157, fn_0D_F157_M1X0, 0x0E, 0x11, 0x00, 0x00, 0, 0, 0x10, 0x80, 0, 0},
      {0x0DF157, fn_0D_F157_M1X0, 0x0E, 0x11, 0x00, 0x82, 0, 0, 0x0E, 0x11, 0, 0},
      {0x0DF150, fn_0D_F150_M1X0, 0x10, 0x01, 0x00, 0, 0, 0, 0x12, 0x00, 0, 0},
      {0x0DF150, fn_0D_F150_M1X0, 0x10, 0x05, 0x00, 0, 0, 0, 0x10, 0x04, 0, 0},
      {0x0DF132, fn_0D_F132_M1X0, 0x12, 0x11, 0x00, 0, 0xC1, 0x80, 0x14, 0x11, 0x0049, 0x82},
      {0x0DF132, fn_0D_F132_M1X0, 0x12, 0x11, 0x00, 0, 0x41, 0x93, 0x14, 0x11, 0x0049, 0x82},
      {0x0DF132, fn_0D_F132_M1X0, 0x12, 0x11, 0x00, 0, 0x41, 0x13, 0x12, 0x11, 0, 0},
      {0x0DF12A, fn_0D_F12A_M1X0, 0x14, 0x11, 0x00, 0, 0, 0, 0x16, 0x11, 0, 0},
      {0x0DF12A, fn_0D_F12A_M1X0, 0x14, 0x11, 0x01, 0, 0, 0, 0x14, 0x11, 0, 0},
      {0x0DF127, fn_0D_F127_M1X0, 0x16, 0x11, 0x00, 0, 0, 0, 0x16, 0x11, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr << " " << +c.count << " " << +c.request);
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.x = c.state;
    st.y = 0x4321;
    st.ram[0x0C10] = 0x77;
    st.ram[0x0C11] = c.state;
    st.ram[0x0C12] = 0x5A;
    st.ram[0x0C13] = c.count;
    st.ram[0x0C40] = c.dp40;
    st.ram[0x0049] = c.request;
    st.ram[0x0095] = c.b95;
    st.ram[0x00A1] = c.ba1;
    RunResult r = RunNative(c.addr, c.fn, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0C11], c.state_after);
    EXPECT_EQ(r.ram[0x0C12], 0x5A);
    EXPECT_EQ(r.ram[0x0C13], c.count_after);
    EXPECT_EQ(r.ram[0x0C10], c.addr == 0x0DF127 ? 0x00 : 0x77);
    // The request state clears bit 7 of DB:$0095 first, else of DB:$00A1;
    // its store of $82 to DB:$0049 reads back 0 from the frame responder.
    if (c.addr == 0x0DF132) {
      bool first = c.b95 & 0x80;
      EXPECT_EQ(r.ram[0x0095], first ? (uint8_t)(c.b95 & 0x7F) : c.b95);
      EXPECT_EQ(r.ram[0x00A1], !first && (c.ba1 & 0x80) ? (uint8_t)(c.ba1 & 0x7F) : c.ba1);
    }
    if (c.marked == 0x0049) {
      const auto &stores = ResponderLog();
      EXPECT_TRUE(std::find(stores.begin(), stores.end(), std::make_pair(0x0049u, c.mark)) != stores.end());
    } else if (c.marked) {
      EXPECT_EQ(r.ram[c.marked], c.mark);
    }
    for (uint16_t b : {0x0C20, 0x0C30, 0x0760, 0x0761})
      if (b != c.marked) {
        EXPECT_EQ(r.ram[b], 0x00) << std::hex << b;
      }
    EXPECT_EQ(r.x, c.state);
    EXPECT_EQ(r.y, 0x4321);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// A counting state from 0 advances on its 256th call.
TEST_F(Range0D8000, StepSequenceCountFromZeroAdvancesOnTheTwoHundredFiftySixthCall) {
  GuestState st = PlainState();
  st.d = 0x0C00;
  st.ram[0x0C11] = 0x04;
  for (int call = 1; call <= 256; ++call) {
    RunResult r = RunNative(0x0DF1EB, fn_0D_F1EB_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    ASSERT_EQ(r.ram[0x0C11], call == 256 ? 0x06 : 0x04) << call;
    ASSERT_EQ(r.ram[0x0C13], call == 256 ? 0x08 : (uint8_t)(256 - call)) << call;
    st.ram = r.ram;
  }
}

// ---------------------------------------------------------------------------
// The stream handlers $F0A1 and $F0A7 and the double word store $F580.

TEST_F(Range0D8000, StreamStepPassesTheCommandByteAndCountsIt) {
  struct Case {
    uint16_t y;
    uint8_t count;
    uint16_t y_after;
    uint8_t count_after, z;
  } cases[] = {{0x9123, 0x05, 0x9124, 0x06, 0}, {0xFFFF, 0xFF, 0x0000, 0x00, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.y = c.y;
    st.ram[0x0C23] = c.count;
    RunResult r = RunNative(0x0DF0A1, fn_0D_F0A1_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.y, c.y_after);
    EXPECT_EQ(Word(r.ram, 0x0C21), c.y_after);
    EXPECT_EQ(r.ram[0x0C23], c.count_after);
    EXPECT_EQ(r.z, c.z);
  }
  GuestState st = PlainState();
  st.d = 0x0C00;
  st.ram[0x0C20] = 0x81;
  st.ram[0x0C21] = 0x44;
  RunResult r = RunNative(0x0DF0A7, fn_0D_F0A7_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x0C20], 0x00);
  EXPECT_EQ(r.ram[0x0C21], 0x44);
}

TEST_F(Range0D8000, DoubleWordStoreWritesBothPlacesAndCountsDown) {
  struct Case {
    uint16_t y;
    uint8_t pointer, count;
    uint8_t pointer_after, count_after, z, n;
  } cases[] = {{0x7000, 0x20, 0x03, 0x22, 0x02, 0, 0},
               {0x0001, 0xFE, 0x01, 0x00, 0x00, 1, 0},
               {0x7000, 0x40, 0x00, 0x42, 0xFF, 0, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.db = 0x7E;
    st.y = c.y;
    st.ram[0x0CD2] = c.count;
    st.ram[0x0CD4] = c.pointer;
    st.ram[0x0CD5] = 0x73;
    PutWord(&st, 0x0CD6, 0xEFBE);
    st.c = 1;  // cleared by the REP #$21
    RunResult r = RunNative(0x0DF580, fn_0D_F580_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r.ram, c.y), 0xEFBE);
    EXPECT_EQ(Word(r.ram, 0x7300 | c.pointer), 0xEFBE);
    EXPECT_EQ(r.y, (uint16_t)(c.y - 2));
    EXPECT_EQ(r.ram[0x0CD4], c.pointer_after);
    EXPECT_EQ(r.ram[0x0CD5], 0x73);
    EXPECT_EQ(r.ram[0x0CD2], c.count_after);
    EXPECT_EQ(r.z, c.z);
    EXPECT_EQ(r.n, c.n);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.a, 0xEFBE);  // 8-bit A the low byte, B the high byte
    EXPECT_EQ(r.c, 0);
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
    if (c.effect == kStartUp || c.effect == kStartDown) {
      EXPECT_EQ(Word(r.ram, 0x0C82), c.effect == kStartUp ? 0x0800 : 0xF800);
      // The accumulator starts from zero: after the first step it holds the step.
      EXPECT_EQ(Word(r.ram, 0x0C84), c.effect == kStartUp ? 0x0800 : 0xF800);
    }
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
    // Two halves of eight entries: nothing past entry 27.
    for (int i = 0x0170; i < 0x0180; ++i) EXPECT_EQ(r.ram[i], 0x00) << std::hex << i;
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
  g_native_call.g_last_recomp_func = nullptr;
  interp_tier_reset_hit_count();
  CallAliasUnderBound(bank_0E_F3E0);
  EXPECT_EQ(interp_tier_hit_count(), 1);
  EXPECT_TRUE(g_native_call.g_last_recomp_func == nullptr || strcmp(g_native_call.g_last_recomp_func, "bank_0E_F3E0_M1X0") != 0);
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
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

}  // namespace
}  // namespace gamecode::range_0D8000

namespace gamecode::range_0D8000 {
namespace {

// ---------------------------------------------------------------------------
// The per-call step $EDB1 behind the slot $802D and its parts.

GuestState PerCallState(const std::vector<std::pair<uint16_t, uint8_t>> &bytes) {
  GuestState st = PlainState();
  st.d = 0x0C00;
  st.db = 0x0D;
  for (const auto &b : bytes) st.ram[b.first] = b.second;
  return st;
}

// With DB:$005B set (read in the caller's data bank) the step returns at
// once; with every part idle it only passes through them.
TEST_F(Range0D8000, PerCallStepDoesNothingWhileItsFlagIsSet) {
  for (int flag = 0; flag < 2; ++flag) {
    SCOPED_TRACE(flag);
    GuestState st = PlainState();
    st.call_size = 3;
    st.d = 0x2100;
    st.db = 0x7E;
    st.ram[0x005B] = flag ? 0x40 : 0x00;
    for (uint16_t at : {0x0C20, 0x0C30, 0x0C40, 0x0C44}) st.ram[at] = 0x00;
    // Mode 1 in its waiting state (DB:$0049 still set).
    st.ram[0x0C10] = 0x02;
    PutWord(&st, 0x0C11, 0x0014);
    st.ram[0x0049] = 0x01;
    st.ram[0x0C33] = 0x05;
    RunResult r = RunNative(0x0D802D, fn_0D_802D_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.d, 0x2100);
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.ram[0x0C33], 0x05);
    EXPECT_EQ(r.tier_calls, 0);
    EXPECT_EQ(r.ram[0x0049], 0x01);
  }
}

// The word-block step: a start copies the first block at once (the stored
// control keeps only the low seven bits), a running step waits for its
// delay, a short last block writes only the words before its zero word, and
// a zero word ends the step without touching the pointer or DB:$0048.
TEST_F(Range0D8000, WordBlockStepCopiesFifteenWordsInReverse) {
  struct Case {
    uint8_t control;
    uint16_t pointer;
    uint8_t delay;
    uint16_t first;  // first word written at DB:$043E, or 0 for none
    int words;
    uint8_t control_after, delay_after, flag_after;
    uint16_t pointer_after;
  } cases[] = {
      {0x81, 0x0000, 0x00, 0x1100, 15, 0x01, 0x0C, 0x80, 0xEF84},
      {0x80, 0x0000, 0x00, 0x1100, 15, 0x00, 0x0C, 0x80, 0xEF84},
      {0x01, 0xEF84, 0x05, 0x0000, 0, 0x01, 0x04, 0x11, 0xEF84},
      {0x01, 0xEF84, 0x01, 0x2200, 15, 0x01, 0x0C, 0x80, 0xEFA2},
      {0x01, 0xEFA2, 0x01, 0x3300, 3, 0x00, 0x00, 0x11, 0xEFA2},
      {0x01, 0xEFA8, 0x01, 0x0000, 0, 0x00, 0x00, 0x11, 0xEFA8},
      {0x00, 0xEF84, 0x01, 0x0000, 0, 0x00, 0x01, 0x11, 0xEF84},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PerCallState({{0x0C30, c.control}, {0x0C33, c.delay}, {0x0048, 0x11}});
    PutWord(&st, 0x0C31, c.pointer);
    for (int i = 0; i < 0x20; ++i) st.ram[0x0420 + i] = 0xEE;
    // No step adds or compares, and REP #$20 / SEP #$20 change only M: the
    // carry comes back as it went in (set on the odd rows).
    st.c = (uint8_t)((&c - cases) % 2);
    RunResult r = RunNative(0x0DEF27, fn_0D_EF27_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    for (int i = 0; i < 15; ++i) {
      uint16_t want = i < c.words ? (uint16_t)(c.first + i) : 0xEEEE;
      EXPECT_EQ(Word(r.ram, 0x043E - 2 * i), want) << i;
    }
    EXPECT_EQ(Word(r.ram, 0x0420), 0xEEEE);
    EXPECT_EQ(r.ram[0x0C30], c.control_after);
    EXPECT_EQ(r.ram[0x0C33], c.delay_after);
    EXPECT_EQ(r.ram[0x0048], c.flag_after);
    EXPECT_EQ(Word(r.ram, 0x0C31), c.pointer_after);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.c, st.c);
  }
}

// The string builder: the buffer at DP $50 for the three strings of $E248
// (21 22 23 / 31 32 33 34 / 41 42) and the two numbers, the offset from its
// length stored with the buffer's address for the paced step, and the
// state-0 handler run in the same call.
TEST_F(Range0D8000, StringBuilderLaysOutItsBufferAndCentresIt) {
  struct Case {
    uint8_t control, first, second;
    std::vector<uint8_t> buffer;
    uint16_t offset;
    uint8_t control_after;
  } cases[] = {
      // n = 13: 32 - 4 = 28; string 2 rewritten for 0.
      {0x80, 0, 5, {0x21, 0x22, 0x23, 0, 0x10, 0x31, 0x32, 0x08, 0xA1, 0x01, 0x15, 0x41, 0x42, 0}, 0x55DC, 0x00},
      // n = 14: 32 - 5 = 27, rounded up to 28; rewritten for 1.
      {0x81, 1, 10, {0x21, 0x22, 0x23, 0, 0x11, 0x31, 0x32, 0x08, 0xA1, 0x01, 0x11, 0x10, 0x41, 0x42, 0}, 0x55DC,
       0x01},
      // n = 17: three digits each, with a zero tens digit; no rewrite for 101.
      {0x81, 101, 200,
       {0x21, 0x22, 0x23, 0, 0x11, 0x10, 0x11, 0x31, 0x32, 0x33, 0x34, 0x01, 0x12, 0x10, 0x10, 0x41, 0x42, 0},
       0x55D8, 0x01},
      {0x80, 2, 9, {0x21, 0x22, 0x23, 0, 0x12, 0x31, 0x32, 0x33, 0x34, 0x01, 0x19, 0x41, 0x42, 0}, 0x55DC, 0x00},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PerCallState({{0x0C40, c.control}, {0x0609, c.first}, {0x060A, c.second}});
    PutWord(&st, 0x0C41, 0x0006);
    RunResult r = RunNative(0x0DEDD6, fn_0D_EDD6_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    for (size_t i = 0; i < c.buffer.size(); ++i) EXPECT_EQ(r.ram[0x0C50 + i], c.buffer[i]) << i;
    EXPECT_EQ(Word(r.ram, 0x0678), c.offset);
    EXPECT_EQ(Word(r.ram, 0x067A), 0x0C50);
    EXPECT_EQ(r.ram[0x0677], 0x24);
    EXPECT_EQ(r.ram[0x0C40], c.control_after);
    // The state-0 handler $EE70: the paced step started, the index at 2.
    EXPECT_EQ(Word(r.ram, 0x0C41), 0x0002);
    EXPECT_EQ(r.ram[0x0C44], 0x82);
    EXPECT_EQ(r.ram[0x0C46], 0x01);
    // The offset's addition of $55C0 carries nothing out; the SEP #$20 and
    // $EE70 (loads, stores, INC) keep the carry to the return.
    EXPECT_EQ(r.c, 0);
    EXPECT_EQ(r.tier_calls, 0);
  }
}

// Idle, the builder returns without a write; running, it goes through the
// state table (state 3, $EE51, ends the sequence once DP $44 is 0).
TEST_F(Range0D8000, StringBuilderIdleOrRunningTouchesNoBuffer) {
  for (uint8_t control : {0x00, 0x01}) {
    SCOPED_TRACE(+control);
    GuestState st = PerCallState({{0x0C40, control}, {0x0C44, 0x00}, {0x0C50, 0x99}});
    PutWord(&st, 0x0C41, 0x0006);
    PutWord(&st, 0x0678, 0x1234);
    st.a = 0x5555;
    RunResult r = RunNative(0x0DEDD6, fn_0D_EDD6_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    // Idle: B cleared first, then A = DP $40 = 0.
    if (control == 0) { EXPECT_EQ(r.a, 0x0000); }
    EXPECT_EQ(r.ram[0x0C50], 0x99);
    EXPECT_EQ(Word(r.ram, 0x0678), 0x1234);
    EXPECT_EQ(Word(r.ram, 0x0C41), 0x0006);
    EXPECT_EQ(r.ram[0x0C40], 0x00);
  }
}

// The copy loop stops on the zero byte (not copied), Y on it; an empty
// string copies nothing.
TEST_F(Range0D8000, CopyLoopStopsOnTheZeroByte) {
  struct Case {
    uint8_t db;
    uint16_t y, x;
    std::vector<uint8_t> text;
    uint16_t y_after, x_after;
  } cases[] = {{0x0D, 0xE248, 0x0000, {0x21, 0x22, 0x23}, 0xE24B, 0x0003},
               {0x00, 0x1000, 0x0004, {}, 0x1000, 0x0004}};
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PerCallState({{0x1000, 0x00}});
    st.db = c.db;
    st.y = c.y;
    st.x = c.x;
    for (int i = 0; i < 8; ++i) st.ram[0x0C50 + i] = 0x99;
    RunResult r = RunNative(0x0DEF1C, fn_0D_EF1C_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    for (size_t i = 0; i < c.text.size(); ++i) EXPECT_EQ(r.ram[0x0C50 + c.x + i], c.text[i]) << i;
    EXPECT_EQ(r.ram[0x0C50 + c.x_after], 0x99);
    EXPECT_EQ(r.y, c.y_after);
    EXPECT_EQ(r.x, c.x_after);
    EXPECT_EQ(r.a & 0xFF, 0);
    EXPECT_EQ(r.z, 1);
  }
}

// The paced step: a start ($82 keeps it running, $80 runs one step) draws
// at once without counting; a running step counts DP $45 down and draws at
// 0, reloading it from DP $46; the end of the text clears DP $44 and steps
// past the zero byte; every step posts the upload record.
TEST_F(Range0D8000, PacedStepDrawsOneCommandAndPostsTheRecord) {
  struct Case {
    uint8_t control, count, reload;
    uint16_t y;
    bool draws;
    uint8_t control_after, count_after;
    uint16_t x_after, y_after;
  } cases[] = {
      {0x82, 0x07, 0x05, 0x0C50, true, 0x02, 0x05, 0x55C2, 0x0C51},
      {0x80, 0x07, 0x00, 0x0C50, true, 0x00, 0x00, 0x55C2, 0x0C51},
      // Only bit 7 of the start is cleared: $81 keeps running as $01.
      {0x81, 0x07, 0x05, 0x0C50, true, 0x01, 0x05, 0x55C2, 0x0C51},
      {0x02, 0x03, 0x05, 0x0C50, false, 0x02, 0x02, 0x55C0, 0x0C50},
      {0x02, 0x01, 0x04, 0x0C51, true, 0x02, 0x04, 0x55C2, 0x0C52},
      {0x02, 0x01, 0x04, 0x0C52, true, 0x00, 0x04, 0x55C0, 0x0C53},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    GuestState st = PerCallState({{0x0C44, c.control}, {0x0C45, c.count}, {0x0C46, c.reload},
                                  {0x0C50, 0x41}, {0x0C51, 0x42}, {0x0C52, 0x00}, {0x037D, 0x00},
                                  {0x037F, 0x00}});
    PutWord(&st, 0x0678, 0x55C0);
    PutWord(&st, 0x067A, c.y);
    st.ram[0x0677] = 0x24;
    PutWord(&st, 0x55C0, 0xEEEE);
    RunResult r = RunNative(0x0DEE7D, fn_0D_EE7D_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0C44], c.control_after);
    EXPECT_EQ(r.ram[0x0C45], c.count_after);
    EXPECT_EQ(Word(r.ram, 0x0678), c.x_after);
    EXPECT_EQ(Word(r.ram, 0x067A), c.y_after);
    EXPECT_EQ(r.d, 0x0C00);
    if (c.draws) {
      uint8_t ch = st.ram[c.y];
      if (ch) {
        EXPECT_EQ(Word(r.ram, 0x55C0), (uint16_t)(0x2400 | (((ch >> 4) * 0x20 + 0x40) | (ch & 0x0F))));
      }
      EXPECT_EQ(r.ram[0x037F], 0x80);
      EXPECT_EQ(Word(r.ram, 0x0380), 0x5AE0);
      EXPECT_EQ(Word(r.ram, 0x0382), 0x55C0);
      EXPECT_EQ(r.ram[0x0384], 0x7E);
      EXPECT_EQ(Word(r.ram, 0x0385), 0x0080);
      EXPECT_EQ(r.ram[0x037D], 0x80);
    } else {
      EXPECT_EQ(Word(r.ram, 0x55C0), 0xEEEE);
      EXPECT_EQ(r.ram[0x037D], 0x00);
    }
  }
}

// ---------------------------------------------------------------------------
// The line table builder $F4B5 behind the slot $8040.

// The word a value byte gives: 0 is $00FF, others v | $80 over its inverse.
uint16_t ValueWord(uint8_t v) {
  if (v == 0) return 0x00FF;
  uint8_t hi = (uint8_t)(v | 0x80);
  return (uint16_t)(hi << 8 | (uint8_t)(hi ^ 0xFF));
}

// The image's stream: table 0 mixes every record type (the $807F word of a
// run becomes $00FF, a single value keeps it), table 1 is one stepped run
// from $FF00, tables 2-47 a run of their own number; each table is mirrored
// about its middle and closed by the markers, its last 8 bytes untouched.
TEST_F(Range0D8000, LineTableBuilderWritesFortyEightMirroredTables) {
  std::vector<uint16_t> t0;
  for (int i = 0; i < 20; ++i) t0.push_back(0x00FF);
  for (uint16_t w : {0x807F, 0x906F, 0x00FF, 0x906F}) t0.push_back(w);
  for (int i = 0; i < 5; ++i) t0.push_back(0x8F70);
  for (int i = 1; i <= 6; ++i) t0.push_back((uint16_t)((0x8F - i) << 8 | (0x70 + i)));
  for (int i = 0; i < 25; ++i) t0.push_back(0xFF00);
  GuestState st = PlainState();
  st.call_size = 3;
  st.stack_top = 0x0FF0;  // below the tables, which cover $7E:1000-$3FFF
  st.d = 0x2100;
  st.db = 0x00;
  for (uint32_t i = 0x1000; i < 0x4000; ++i) st.ram[i] = 0xEE;
  RunResult r = RunNative(0x0D8040, fn_0D_8040_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.d, 0x2100);
  EXPECT_EQ(r.db, 0x00);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.s, 0x0FF0);
  EXPECT_EQ(r.y, 0x3F00);
  EXPECT_EQ(r.a, 0x0000);
  EXPECT_EQ(r.tier_calls, 0);
  for (int k = 0; k < 48; ++k) {
    SCOPED_TRACE(k);
    uint32_t t = 0x1000u + 0x100u * k;
    EXPECT_EQ(Word(r.ram, t + 0x00), 0xFF18);
    EXPECT_EQ(Word(r.ram, t + 0x02), 0xF800);
    EXPECT_EQ(Word(r.ram, t + 0xF4), 0xFF01);
    EXPECT_EQ(Word(r.ram, t + 0xF6), 0x0000);
    for (uint32_t i = 0xF8; i < 0x100; ++i) EXPECT_EQ(r.ram[t + i], 0xEE) << i;
    for (int i = 0; i < 60; ++i) {
      uint16_t want = k == 0 ? t0[i] : k == 1 ? (uint16_t)((0xFF - (i + 1)) << 8 | (i + 1)) : ValueWord((uint8_t)k);
      ASSERT_EQ(Word(r.ram, t + 0x7A - 2 * i), want) << i;
      ASSERT_EQ(Word(r.ram, t + 0x7C + 2 * i), want) << i;
    }
  }
}

// A deadline met at the first word of the first table yields at the run
// loop with DB = $7E and D = $0C00, the caller's P, DB and D still pushed
// over the JSL's return address.
TEST_F(Range0D8000, DeadlineInsideTheLineTableBuilderKeepsThePushedState) {
  // The deadline comes with the builder's first store to $7E:107A. A plain
  // native run shows the store and the return first, so a builder that
  // never stores there fails here, before the deadline run waits for it
  // up to its own bound.
  {
    GuestState plain = PlainState();
    plain.call_size = 3;
    plain.stack_top = 0x0FF0;  // below the tables
    const RunResult r = RunNative(0x0D8040, fn_0D_8040_M1X0, plain);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(r.result, 0u);
    ASSERT_EQ(Word(r.ram, 0x107A), 0x00FF);
  }
  GuestState st = PlainState();  // the stack at $1FF0: the first table lies far below it
  st.d = 0x2100;
  st.db = 0x00;
  EXPECT_EQ(RunWithDeadlineAtStore(0x0DF4B5, st, 0x107A), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x0DF500u);
  EXPECT_EQ(g_ram[0x107A] | g_ram[0x107B] << 8, 0x00FF);
  EXPECT_EQ(g_cpu.DB, 0x7E);
  EXPECT_EQ(g_cpu.D, 0x0C00);
  EXPECT_EQ(g_cpu.S, kStackTop - 7);       // P, DB and D over the return address
  EXPECT_EQ(g_ram[kStackTop - 4], 0x00);  // DB
  EXPECT_EQ(g_ram[kStackTop - 5], 0x21);  // D, high byte
  EXPECT_EQ(g_ram[kStackTop - 6], 0x00);
  EXPECT_EQ(g_ram[kStackTop - 3] & 0x30, 0x20);  // P: 8-bit A, 16-bit index
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

// The register stores of the bank's entries on their first cases: the
// divider starts of the ramp and the digit writer, and the VRAM uploads of
// the request set-up, the start of mode 1 and the tile-row upload.
void StartOfModeOneUploads(WriteLog *w) {
  w->Word(0x4300, 0x1801);
  w->Word(0x4302, 0x6000);
  w->Word(0x2116, 0x5000);
  w->Byte(0x4304, 0x7E);
  w->Word(0x4305, 0x1000);
  w->Byte(0x420B, 0x01);
  w->Word(0x4302, 0x5000);
  w->Word(0x2116, 0x5800);
  w->Word(0x4305, 0x0800);
  w->Byte(0x420B, 0x01);
}

TEST(Range0D8000Writes, DividerAndUploadStoresOnTheFirstCase) {
  CheckFirstCaseStores({
      {0x0DF376, "M1X0",
       [](const GuestState &st, WriteLog *w) {
         // The distance from DB:$0714 to the target DP $1C, over DP $1B steps.
         const uint8_t target = st.ram[st.d + 0x1C], now = st.ram[0x0714];
         w->bank = st.db;
         w->Byte(0x4205, (uint8_t)(target >= now ? target - now : now - target));
         w->Byte(0x4204, 0x00);
         w->Byte(0x4206, st.ram[st.d + 0x1B]);
       }},
      {0x0DEA72, "M1X0",
       [](const GuestState &, WriteLog *w) {
         w->bank = 0x0D;
         w->Word(0x4300, 0x1801);
         w->Word(0x4302, 0x4000);
         w->Word(0x2116, 0x5400);
         w->Byte(0x4304, 0x7E);
         w->Word(0x4305, 0x0800);
         w->Byte(0x420B, 0x01);
       }},
      {0x0DEF01, "M1X0",
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         w->Byte(0x4205, 0x00);
         w->Byte(0x4206, (uint8_t)st.a);  // the divisor
       }},
      // The mode byte $82 starts mode 1 at $F211.
      {0x0DF0EB, "M1X0",
       [](const GuestState &, WriteLog *w) {
         w->bank = 0x0D;
         w->Byte(0x2132, 0xE0);
         StartOfModeOneUploads(w);
       }},
      {0x0DF211, "M1X0",
       [](const GuestState &, WriteLog *w) {
         w->bank = 0x0D;
         w->Byte(0x2132, 0xE0);
         StartOfModeOneUploads(w);
       }},
      {0x0DF2B7, "M1X0",
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         StartOfModeOneUploads(w);
       }},
  });
}

// The start request of the slot $805B (its second case, state $80): the
// upload of the cleared and drawn tile map, $7E:5000 to VRAM $5000.
TEST(Range0D8000Writes, StateByteSlotStartUploadsTheTileMap) {
  const std::vector<GuestState> states = CaseStates(0x0D805B, "M1X0");
  ASSERT_GE(states.size(), 2u);
  ASSERT_EQ(states[1].ram[0x0C10], 0x80);
  RunResult r;
  ASSERT_TRUE(RunThroughRow(0x0D805B, states[1], &r));
  WriteLog w;
  w.bank = 0x0D;
  w.Word(0x4300, 0x1801);
  w.Word(0x4302, 0x5000);
  w.Word(0x2116, 0x5000);
  w.Byte(0x4304, 0x7E);
  w.Word(0x4305, 0x0800);
  w.Byte(0x420B, 0x01);
  EXPECT_EQ(r.writes, w.writes);
  EXPECT_EQ(Word(r.ram, 0x0C11), 0x0060);
  EXPECT_EQ(r.ram[0x0C10], 0x00);
  Shutdown();
}

// A start request with an odd index ($81): the request's low bits are
// stored as they are ($01) and the odd X reads its target from the table's
// word at $F3FF, where the interpreter continues (a PLB, RTL put there).
TEST(Range0E8000, OddStartRequestStoresItsIndexAndLeavesThroughTheTable) {
  GuestState st = PlainState();
  st.call_size = 3;
  st.db = 0x33;
  st.ram[0x0C80] = 0x81;
  BootNative();
  EnterState(st);
  g_cpu.PB = 0x0E;
  const uint32_t target = 0x0E0000u | ImageByte(0x0EF3FF) | ImageByte(0x0EF400) << 8;
  bank08::PatchRom(target, {0xAB, 0x6B});
  interp_tier_reset_hit_count();
  EXPECT_EQ(bank_0E_F3E0_M1X0(&g_cpu), 0u);
  EXPECT_EQ(g_ram[0x0C80], 0x01);
  EXPECT_EQ(interp_tier_hit_count(), 1);
  EXPECT_EQ(g_cpu.DB, 0x33);
  bank08::PatchRom(target, {0x00, 0x00});
  Shutdown();
}

}  // namespace
}  // namespace gamecode::range_0D8000

#undef KVL_0D_ROWS
#undef KVL_0D_ROWS_M0X0
#undef KVL_0E_ROWS
