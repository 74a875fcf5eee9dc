// The generated routines of bank 01 $D802-$DFFF on the reconstructed image:
// their dispatch rows and names, the pending-flag scan and the request posts,
// the uploads from the staging buffer, the mask slots with their packed
// save-RAM form, the handlers of the root states 6 and 8 of the state machine
// at $B0F0, the state machine behind slot $8015 and the record page set-up,
// run natively. Their callees of ranges not built yet are the image's
// stand-ins.
//
// Sections, in file order: Rows, wrappers and aliases; The pending-flag scan
// $D8F7 and the request posts; The uploads from the staging buffer; The mask
// slots; The root states 6 and 8; The state machine of slot $8015; The record
// page set-up $DDD8 and its second entry $DDE4; The position and selection
// step $DFB4; The register stores of each entry's first case line.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "bank01_call_watch.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"

// Every entry of the range: address and name prefix.
#define KVL_RANGE_ROWS(X)                                                                                    \
  X(D802, bank) X(D83A, bank) X(D890, bank) X(D8A2, bank) X(D8CA, bank) X(D8F7, fn) X(D972, fn) X(D9AD, fn) \
  X(D9D2, fn) X(DA0F, fn) X(DA16, fn) X(DA26, fn) X(DA31, fn) X(DA39, fn) X(DA44, fn) X(DA68, fn)           \
  X(DA7C, bank) X(DA87, bank) X(DAB7, bank) X(DAC4, bank) X(DB43, bank) X(DB4C, bank) X(DB67, bank)         \
  X(DB72, bank) X(DBE4, bank) X(DC19, fn) X(DC42, fn) X(DC4B, fn) X(DCC0, fn) X(DDD8, fn) X(DDE4, fn) X(DFB4, fn)

#define KVL_DECLARE(a, p) KVL_DECLARE_ENTRY(p, 01, a, M1X0)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE
uint32_t fn_01_A7A6_M1X0(CpuState *cpu);

namespace gamecode::range_01D802 {
namespace {

class Range01D802 : public ShutdownClearingDeadline {};

using Cells = std::vector<std::pair<uint16_t, uint8_t>>;

constexpr uint16_t kDp = 0x0C00;    // D as the state machines set it
constexpr uint8_t kSavedDb = 0x7E;  // the data bank the chain's head saved

// A subroutine's state: M1X0, zeroed work RAM but the cells given, DB = 0
// (absolute operands in low work RAM and the registers), D = 0.
GuestState Sub(const Cells &cells = {}) {
  GuestState st = PlainState();
  for (const auto &c : cells) st.ram[c.first] = c.second;
  return st;
}

// A handler entered as the chain of tail jumps from $B0F0 leaves it: after
// the far call's JSL, the caller's DB pushed above it, D = $0C00, DB = $01.
GuestState Step(const Cells &cells = {}) {
  GuestState st = Sub(cells);
  st.call_size = 3;
  st.db = 0x01;
  st.d = kDp;
  st.push_bytes = {kSavedDb};
  return st;
}

// The handler ended the far call: the caller's DB back, the stack balanced.
void ExpectFarReturn(const RunResult &r, const char *what) {
  EXPECT_EQ(r.result, 0u) << what;
  EXPECT_EQ(r.db, kSavedDb) << what;
  EXPECT_EQ(r.s, kStackTop) << what;
  EXPECT_EQ(r.stack_depth, 0) << what;
}

// Work RAM as the state had it, but for the stack page the call used.
bool SameBesideTheStack(const RunResult &r, const GuestState &st) {
  for (size_t i = 0; i < st.ram.size(); ++i)
    if ((i < 0x1F00 || i > 0x1FFF) && r.ram[i] != st.ram[i]) return false;
  return true;
}

// The register stores of a run at one address, in order.
std::vector<uint8_t> StoresAt(const RunResult &r, uint16_t addr) {
  std::vector<uint8_t> out;
  for (const RegWrite &w : r.writes)
    if (w.addr == addr) out.push_back(w.value);
  return out;
}

// ---------------------------------------------------------------------------
// Rows, wrappers and aliases.

TEST_F(Range01D802, EveryEntryHasItsRowWrapperAndAlias) {
  const size_t rows = ExpectRowsAndAliases({
#define KVL_ROW(a, p) {0x01##a, 2, p##_01_##a##_M1X0, p##_01_##a},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
  EXPECT_EQ(DispatchRowsIn(0x01D802, 0x01DFFF), (uint32_t)rows);
}

// The aliases choose by the live flags: M1X0 runs the native body, any other
// state the interpreter from the entry address.
TEST_F(Range01D802, AliasRunsTheVariantOnlyInItsFlagState) {
  void (*aliases[])(CpuState *) = {fn_01_DA0F, fn_01_D8F7, bank_01_D8CA, fn_01_DA68};
  for (auto *const &alias : aliases) {
    for (const FlagCase &c : kM1X0Only) {
      SCOPED_TRACE(testing::Message() << "alias " << (&alias - aliases) << " M" << +c.m << "X" << +c.xf);
      GuestState st = Sub();
      st.m = c.m;
      st.xf = c.xf;
      EXPECT_EQ(RunAlias(st, 0x01, alias) == 0, c.native);
      Shutdown();
    }
  }
}

// ---------------------------------------------------------------------------
// The pending-flag scan $D8F7 and the request posts.

constexpr uint16_t kFlagCells[9] = {0x0095, 0x0097, 0x0099, 0x009B, 0x009D, 0x009F, 0x00A3, 0x00A1, 0x0093};

TEST_F(Range01D802, ScanTakesTheFirstPendingFlagInItsOrder) {
  struct Case {
    const char *what;
    Cells cells;
    uint8_t index;
    uint16_t cleared;
    uint8_t after;
  } cases[] = {
      {"several pending", {{0x0097, 0x81}, {0x00A3, 0x80}, {0x0093, 0x80}}, 2, 0x0097, 0x01},
      {"$0093 alone is the last", {{0x0093, 0x80}}, 9, 0x0093, 0x00},
      {"$00A3 before $00A1", {{0x00A1, 0xC0}, {0x00A3, 0xFF}}, 7, 0x00A3, 0x7F},
      {"the first", {{0x0095, 0x80}, {0x0097, 0x80}}, 1, 0x0095, 0x00},
      {"bit 7 alone counts", {{0x0095, 0x7F}, {0x0099, 0x7F}, {0x009F, 0x90}}, 6, 0x009F, 0x10},
      {"$00A1 keeps its low bits", {{0x00A1, 0x83}}, 8, 0x00A1, 0x03},
      {"$0093 keeps its low bits", {{0x0093, 0x85}}, 9, 0x0093, 0x05},
      {"$0095 keeps its low bits", {{0x0095, 0x81}, {0x0097, 0x80}}, 1, 0x0095, 0x01},
      {"$0099 keeps its low bits", {{0x0099, 0xFF}}, 3, 0x0099, 0x7F},
      {"$009B keeps its low bits", {{0x009B, 0x83}, {0x00A1, 0x80}}, 4, 0x009B, 0x03},
      {"$009D keeps its low bits", {{0x009D, 0xC1}}, 5, 0x009D, 0x41},
      {"$009F keeps its low bits", {{0x009F, 0x91}}, 6, 0x009F, 0x11},
  };
  for (const Case &c : cases) {
    GuestState st = Sub(c.cells);
    st.a = 0x5500;
    RunResult r = RunNative(0x01D8F7, fn_01_D8F7_M1X0, st);
    ASSERT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.a, 0x5500 | c.index) << c.what;  // B kept
    EXPECT_EQ(r.x, c.index) << c.what;
    EXPECT_EQ(r.n, 0) << c.what;
    EXPECT_EQ(r.z, 0) << c.what;
    EXPECT_EQ(r.ram[c.cleared], c.after) << c.what;
    for (uint16_t cell : kFlagCells)
      if (cell != c.cleared) { EXPECT_EQ(r.ram[cell], st.ram[cell]) << c.what << " $" << std::hex << cell; }
  }
}

TEST_F(Range01D802, ScanReportsEachPendingFlagOnceInTurn) {
  GuestState st = Sub({{0x0093, 0x80}, {0x009D, 0x80}, {0x0097, 0xA0}});
  std::vector<uint8_t> got;
  for (int i = 0; i < 4; ++i) {
    RunResult r = RunNative(0x01D8F7, fn_01_D8F7_M1X0, st);
    got.push_back((uint8_t)r.a);
    st.ram = r.ram;
  }
  EXPECT_EQ(got, (std::vector<uint8_t>{2, 5, 9, 0}));
  EXPECT_EQ(st.ram[0x0097], 0x20);
}

TEST_F(Range01D802, ScanWithNoFlagPendingGivesZeroAndWritesNothing) {
  Cells cells;
  for (uint16_t cell : kFlagCells) cells.push_back({cell, 0x7F});
  GuestState st = Sub(cells);
  st.a = 0x12FF;
  st.x = 0x4321;
  RunResult r = RunNative(0x01D8F7, fn_01_D8F7_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.a, 0x1200);
  EXPECT_EQ(r.x, 0x0000);
  EXPECT_EQ(r.z, 1);
  EXPECT_EQ(r.n, 0);
  EXPECT_TRUE(SameBesideTheStack(r, st));
}

// A deadline after the flag's clear yields inside the count, which the
// interpreter finishes from that increment.
TEST_F(Range01D802, DeadlineInTheCountResumesAtItsIncrement) {
  struct Case {
    uint16_t cell;
    uint32_t resume;
  } cases[] = {{0x0095, 0x01D96F}, {0x009B, 0x01D96C}, {0x00A1, 0x01D968}};
  for (const Case &c : cases) {
    GuestState st = Sub({{c.cell, 0x80}});
    EXPECT_EQ(RunWithDeadlineAtStore(0x01D8F7, st, c.cell), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), c.resume) << std::hex << c.cell;
    EXPECT_EQ(g_cpu.X, 0x0000) << std::hex << c.cell;
    EXPECT_EQ(g_ram[c.cell], 0x00) << std::hex << c.cell;
    interp_bridge_set_master_deadline(0);
    Shutdown();
  }
}

TEST_F(Range01D802, RequestPostsStoreTheValueAndSetTheirBit) {
  struct Case {
    const char *what;
    uint32_t entry;
    RecompFn fn;
    uint8_t a, bits_before;
    uint16_t cell;
    uint8_t value, bits_after, a_after, n, z;
  } cases[] = {
      {"$DA0F, bit clear", 0x01DA0F, fn_01_DA0F_M1X0, 0xE3, 0x00, 0x0323, 0xE3, 0x40, 0x40, 0, 1},
      {"$DA0F, bit set", 0x01DA0F, fn_01_DA0F_M1X0, 0xE5, 0x41, 0x0323, 0xE5, 0x41, 0x40, 0, 0},
      {"$DA16, bit clear", 0x01DA16, fn_01_DA16_M1X0, 0xE2, 0xDF, 0x0324, 0xE2, 0xFF, 0x20, 0, 1},
      {"$DA16, bit set", 0x01DA16, fn_01_DA16_M1X0, 0xE4, 0x20, 0x0324, 0xE4, 0x20, 0x20, 0, 0},
      {"$DA26", 0x01DA26, fn_01_DA26_M1X0, 0x11, 0x00, 0x0322, 0x6D, 0x80, 0x80, 1, 1},
      {"$DA31, the tail of $DA26 with $80", 0x01DA31, fn_01_DA31_M1X0, 0x11, 0x80, 0x0322, 0x80, 0x80, 0x80, 1,
       0},
  };
  for (const Case &c : cases) {
    GuestState st = Sub({{0x0326, c.bits_before}, {c.cell, 0x5A}, {0x0078, 0x00}});
    st.a = c.a;
    st.x = 0x1357;
    st.y = 0x2468;
    RunResult r = RunNative(c.entry, c.fn, st);
    ASSERT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.ram[c.cell], c.value) << c.what;
    EXPECT_EQ(r.ram[0x0326], c.bits_after) << c.what;
    EXPECT_EQ((uint8_t)r.a, c.a_after) << c.what;
    EXPECT_EQ(r.n, c.n) << c.what;
    EXPECT_EQ(r.z, c.z) << c.what;
    EXPECT_EQ(r.x, 0x1357) << c.what;
    EXPECT_EQ(r.y, 0x2468) << c.what;
    EXPECT_EQ(r.ram[0x0078], c.entry == 0x01DA31 ? 0x18 : 0x00) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The uploads from the staging buffer.

TEST_F(Range01D802, TransferSetsOnlySourceCountAndStart) {
  GuestState st = Sub();
  st.x = 0x0123;
  RunResult r = RunNative(0x01DA68, fn_01_DA68_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  WriteLog w;
  w.Word(0x4302, 0x8000);
  w.Byte(0x4304, 0x7F);
  w.Word(0x4305, 0x0123);
  w.Byte(0x420B, 0x01);
  EXPECT_EQ(r.writes, w.writes);
  EXPECT_EQ(r.x, 0x0123);
  EXPECT_EQ(r.y, 0x8000);
  EXPECT_EQ((uint8_t)r.a, 0x01);
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(r.z, 0);
}

// The first transfer always moves $0600 bytes to VRAM $3000; the second as
// many as the second expansion returned, which X still holds.
TEST_F(Range01D802, TwoBlockUploadSendsAFixedFirstCountThenTheSecondLength) {
  const GuestState st = Sub();
  RunResult r = RunNative(0x01DA44, fn_01_DA44_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  // The whole log, the second count being the second expansion's.
  WriteLog w;
  w.bank = st.db;
  TileBlocksUploaded(st, &w);
  EXPECT_EQ(r.writes, w.writes);
  EXPECT_EQ(StoresAt(r, 0x4300), std::vector<uint8_t>{0x01});
  EXPECT_EQ(StoresAt(r, 0x4301), std::vector<uint8_t>{0x18});
  EXPECT_EQ(StoresAt(r, 0x2116), std::vector<uint8_t>{0x00});
  EXPECT_EQ(StoresAt(r, 0x2117), std::vector<uint8_t>{0x30});
  EXPECT_EQ(StoresAt(r, 0x4305), (std::vector<uint8_t>{0x00, (uint8_t)r.x}));
  EXPECT_EQ(StoresAt(r, 0x4306), (std::vector<uint8_t>{0x06, (uint8_t)(r.x >> 8)}));
  EXPECT_EQ(StoresAt(r, 0x420B), (std::vector<uint8_t>{0x01, 0x01}));
  EXPECT_EQ(r.y, 0x8000);
  EXPECT_EQ(r.s, kStackTop);
}

// $DA39 selects the build from $7E:2800 by direct page $90 and goes on into
// the upload of $D7AC by a tail call.
TEST_F(Range01D802, ThirdBufferUploadSelectsTheBuildFrom2800) {
  GuestState st = Sub();
  st.d = kDp;
  RunResult r = RunNative(0x01DA39, fn_01_DA39_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(Word(r, kDp + 0x98), 0x1505);  // the build's word for $7E:2800
  EXPECT_EQ(r.d, kDp);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.stack_depth, 0);
}

// ---------------------------------------------------------------------------
// The mask slots.

constexpr uint16_t kMasks[7] = {0x0010, 0x0020, 0x0040, 0x0080, 0x4000, 0x8000, 0x0000};

TEST_F(Range01D802, MaskOfACode) {
  for (uint8_t code = 0; code < 12; ++code) {
    GuestState st = Sub();
    st.a = code;
    st.z = code == 0;
    st.y = 0x7777;
    RunResult r = RunNative(0x01D9D2, fn_01_D9D2_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.y, code < 7 ? kMasks[code] : 0x7777) << (int)code;
  }
}

TEST_F(Range01D802, CodeOfAMask) {
  struct Case {
    uint16_t mask;
    uint8_t code, z;
  } cases[] = {{0x0010, 0, 1}, {0x0020, 1, 0}, {0x0040, 2, 0}, {0x0080, 3, 0}, {0x4000, 4, 0},
               {0x8000, 5, 0}, {0x0000, 6, 0}, {0xFFFF, 7, 0}, {0x0100, 7, 0}, {0x0011, 7, 0}};
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.y = c.mask;
    RunResult r = RunNative(0x01D8CA, bank_01_D8CA_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ((uint8_t)r.a, c.code) << std::hex << c.mask;
    EXPECT_EQ(r.z, c.z) << std::hex << c.mask;
    EXPECT_EQ(r.y, c.mask);
  }
}

TEST_F(Range01D802, PackedByteIntoASlotPair) {
  struct Case {
    uint8_t byte;
    uint16_t x, y_in;
    uint16_t low, high;
  } cases[] = {
      {0x54, 0, 0x1111, 0x4000, 0x8000},
      {0x06, 4, 0x1111, 0x0000, 0x0010},
      {0xF0, 0, 0x1111, 0x0010, 0x0010},  // nibble 15: the low nibble's mask again
      {0x90, 0, 0x1111, 0x0010, 0x0010},  // nibble 9 is no code 1: all four bits count
      {0x7A, 4, 0x1234, 0x1234, 0x1234},  // both out of range: the caller's Y twice
      {0x23, 0, 0x1111, 0x0080, 0x0040},
  };
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.a = c.byte;
    st.x = c.x;
    st.y = c.y_in;
    RunResult r = RunNative(0x01D9AD, fn_01_D9AD_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x00D0], c.byte);
    EXPECT_EQ(Word(r, 0x0640 + c.x), c.low) << std::hex << (int)c.byte;
    EXPECT_EQ(Word(r, 0x0642 + c.x), c.high) << std::hex << (int)c.byte;
    EXPECT_EQ(Word(r, 0x0644 - c.x), 0x0000);  // the other pair untouched
    EXPECT_EQ(r.m, 1);
  }
}

TEST_F(Range01D802, SlotPairPackedIntoTheRecordAtD2) {
  struct Case {
    uint16_t x, first, second;
    uint8_t byte;
  } cases[] = {{0, 0xFFFF, 0x0020, 0x17}, {4, 0x0000, 0x8000, 0x56}, {0, 0x0010, 0x0010, 0x00}};
  for (const Case &c : cases) {
    GuestState st = Sub();
    PutWord(&st, 0x0640 + c.x, c.first);
    PutWord(&st, 0x0642 + c.x, c.second);
    PutWord(&st, 0x00D2, 0x0280);
    st.x = c.x;
    RunResult r = RunNative(0x01D8A2, bank_01_D8A2_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.sram[0x0286], c.byte) << std::hex << c.first << " " << c.second;
    EXPECT_EQ((uint8_t)r.a, c.byte);
    EXPECT_EQ(r.x, 0x0280);
    EXPECT_EQ(r.ram[0x00D0], c.byte & 0x0F);
    EXPECT_EQ(r.sram[0x0287], 0x00);
  }
}

// Unpacking and packing again give the byte back for every pair of codes
// 0-6.
TEST_F(Range01D802, UnpackThenPackGivesTheByteBack) {
  for (uint8_t hi = 0; hi < 7; ++hi) {
    for (uint8_t lo = 0; lo < 7; ++lo) {
      uint8_t byte = (uint8_t)(hi << 4 | lo);
      GuestState st = Sub();
      st.a = byte;
      RunResult u = RunNative(0x01D9AD, fn_01_D9AD_M1X0, st);
      GuestState back = Sub();
      back.ram = u.ram;
      PutWord(&back, 0x00D2, 0x0100);
      RunResult p = RunNative(0x01D8A2, bank_01_D8A2_M1X0, back);
      EXPECT_EQ(p.sram[0x0106], byte);
    }
  }
}

TEST_F(Range01D802, SymbolBlockOfAMask) {
  struct Case {
    uint16_t mask;
    uint8_t value;  // 0: nothing drawn
  } cases[] = {{0x0010, 0xA6}, {0x0020, 0xA8}, {0x0040, 0xCE}, {0x0080, 0xA0}, {0x4000, 0xA4},
               {0x8000, 0xA2}, {0xFFFF, 0x6C}, {0x0000, 0x00}};
  for (const Case &c : cases) {
    GuestState st = Sub();
    for (uint32_t a = 0x5000; a < 0x5100; ++a) st.ram[a] = 0x55;
    st.y = c.mask;
    st.x = 0x0044;
    RunResult r = RunNative(0x01D83A, bank_01_D83A_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    if (!c.value) {
      EXPECT_TRUE(SameBesideTheStack(r, st));
      continue;
    }
    const uint16_t v = (uint16_t)(0x2300 | c.value);
    EXPECT_EQ(Word(r, 0x5044), v) << std::hex << c.mask;
    EXPECT_EQ(Word(r, 0x5046), v + 1) << std::hex << c.mask;
    EXPECT_EQ(Word(r, 0x5084), v + 0x10) << std::hex << c.mask;
    EXPECT_EQ(Word(r, 0x5086), v + 0x11) << std::hex << c.mask;
    EXPECT_EQ(Word(r, 0x5048), 0x5555);
    EXPECT_EQ(Word(r, 0x5042), 0x5555);
    EXPECT_EQ(r.m, 1);
  }
}

TEST_F(Range01D802, AssignmentTakesTheMaskFromEveryOtherSlot) {
  struct Case {
    const char *what;
    uint8_t slot;
    uint16_t mask;
    uint16_t before[4], after[4];
    uint16_t d6;
    uint8_t carry;  // on entry: the sum for $00D6 does not take it
    uint8_t next = 0x81;  // the byte after $07E8
  } cases[] = {
      {"held by 1 and 3, to 3", 3, 0x0040, {0x0010, 0x0040, 0x0080, 0x0040}, {0x0010, 0xFFFF, 0x0080, 0x0040}, 0x0C72,
       0},
      {"to 2", 2, 0x8000, {0x8000, 0x4000, 0x0020, 0x0010}, {0xFFFF, 0x4000, 0x8000, 0x0010}, 0x0BB2, 0},
      {"held by none, to 0", 0, 0x0080, {0x0010, 0x0020, 0x0040, 0x4000}, {0x0080, 0x0020, 0x0040, 0x4000}, 0x0A32, 0},
      {"to 1, the carry set", 1, 0x0020, {0x0010, 0x0020, 0x0040, 0x4000}, {0x0010, 0x0020, 0x0040, 0x4000}, 0x0AF2, 1},
      // Every bit of the slot byte counts: slot $80 lies past the four.
      {"to $80", 0x80, 0x0080, {0x0010, 0x0020, 0x0040, 0x4000}, {0x0010, 0x0020, 0x0040, 0x4000}, 0x6A32, 0},
      // Slot $7F with every bit of the byte after set: the store's index
      // takes the seven low bits and none of the byte after.
      {"to $7F", 0x7F, 0x0080, {0x0010, 0x0020, 0x0040, 0x4000}, {0x0010, 0x0020, 0x0040, 0x4000}, 0x6972, 0, 0xFF},
  };
  for (const Case &c : cases) {
    // The byte after $07E8 is no part of the slot number.
    GuestState st = Sub({{0x07E8, c.slot}, {0x07E9, c.next}, {0x0046, 0x01}});
    for (int i = 0; i < 4; ++i) PutWord(&st, 0x0640 + 2 * i, c.before[i]);
    st.y = c.mask;
    st.c = c.carry;
    RunResult r = RunNative(0x01D802, bank_01_D802_M1X0, st);
    ASSERT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(Word(r, 0x0640 + 2 * c.slot), c.mask) << c.what;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Word(r, 0x0640 + 2 * i), c.after[i]) << c.what << " slot " << i;
    EXPECT_EQ(Word(r, 0x00D6), c.d6) << c.what;
    EXPECT_EQ(Word(r, 0x00D8), c.mask) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
  }
}

// Deadlines in the assignment: after the mask's store the loop's head
// yields with the first slot index; after an emptied slot the index step.
TEST_F(Range01D802, DeadlinesInTheAssignmentLoopResumeAtItsGroups) {
  struct Case {
    uint32_t cell;
    uint32_t resume;
    uint8_t slot3_low;
  } cases[] = {{0x00D8, 0x01D819, 0x20}, {0x0646, 0x01D827, 0xFF}};
  for (const Case &c : cases) {
    GuestState st = Sub({{0x07E8, 0x01}, {0x0046, 0x01}});
    PutWord(&st, 0x0646, 0x0020);
    st.y = 0x0020;
    EXPECT_EQ(RunWithDeadlineAtStore(0x01D802, st, c.cell), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), c.resume);
    EXPECT_EQ(g_cpu.X, 0x0006);
    EXPECT_EQ(g_ram[0x0646], c.slot3_low);
    interp_bridge_set_master_deadline(0);
    Shutdown();
  }
}

TEST_F(Range01D802, SlotsFromTheRecordOrTheFixedSet) {
  struct Case {
    uint8_t record, fixed;
    uint8_t b6, b7;
    uint16_t slots[4];
  } cases[] = {
      {2, 0, 0x54, 0x31, {0x4000, 0x8000, 0x0020, 0x0080}},
      {0, 0, 0x06, 0x00, {0x0000, 0x0010, 0x0010, 0x0010}},
      {1, 1, 0x54, 0x31, {0x8000, 0x4000, 0x0080, 0x0000}},
  };
  for (const Case &c : cases) {
    GuestState st = Sub({{0x0608, c.record}, {0x07E9, c.fixed}});
    const uint16_t rec = (uint16_t)(0x0100 + 0x80 * c.record);
    st.sram_pokes = {{(uint16_t)(rec + 6), {c.b6, c.b7}}};
    RunResult r = RunNative(0x01D972, fn_01_D972_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Word(r, 0x0640 + 2 * i), c.slots[i]) << (int)c.record << " slot " << i;
    EXPECT_EQ(Word(r, 0x00D2), rec);
  }
}

TEST_F(Range01D802, SlotsPackedIntoTheRecord) {
  GuestState st = Sub({{0x0608, 0x03}});
  const uint16_t slots[4] = {0x0020, 0xFFFF, 0x0000, 0x4000};
  for (int i = 0; i < 4; ++i) PutWord(&st, 0x0640 + 2 * i, slots[i]);
  RunResult r = RunNative(0x01D890, bank_01_D890_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.sram[0x0286], 0x71);
  EXPECT_EQ(r.sram[0x0287], 0x46);
  EXPECT_EQ(Word(r, 0x00D2), 0x0281);  // the low byte stepped
  EXPECT_EQ(r.x, 0x0281);
}

// ---------------------------------------------------------------------------
// The root states 6 and 8: dispatchers and handlers.

uint16_t Tile(const RunResult &r, uint16_t addr) { return Word(r, addr); }  // bank $7E

// Each even selector reaches its handler natively; each handler moves the
// selectors as its table row says.
TEST_F(Range01D802, DispatchersReachTheirHandlersBySelector) {
  struct Case {
    const char *what;
    uint32_t entry;
    RecompFn fn;
    uint8_t w01, w03;
    uint8_t w01_after, w03_after;
    uint16_t tile_at, tile;  // a word only that handler writes
  } cases[] = {
      {"$DA7C 0: $DA87", 0x01DA7C, bank_01_DA7C_M1X0, 0x00, 0x04, 0x02, 0x06, 0x40C0, 0xB846},
      {"$DA7C 2: $DAC4", 0x01DA7C, bank_01_DA7C_M1X0, 0x02, 0x04, 0x04, 0x04, 0x40B2, 0x2C25},
      {"$DA7C 4: $DB43", 0x01DA7C, bank_01_DA7C_M1X0, 0x04, 0x04, 0x02, 0x04, 0x4042, 0x022F},
      {"$DB67 0: $DAB7", 0x01DB67, bank_01_DB67_M1X0, 0x06, 0x00, 0x06, 0x02, 0x4042, 0x0000},
      // (the empty entry as the expansion $CBA8 of that row leaves it)
      {"$DB67 2: $DB72", 0x01DB67, bank_01_DB67_M1X0, 0x06, 0x02, 0x06, 0x04, 0x45C0, ExpandedUpper(0x0000)},
      {"$DB67 4: $DBE4", 0x01DB67, bank_01_DB67_M1X0, 0x06, 0x04, 0x06, 0x02, 0x4500, 0x022F},
  };
  for (const Case &c : cases) {
    GuestState st = Step({{kDp + 0x01, c.w01}, {kDp + 0x03, c.w03}, {kDp + 0x0E, 0x00}, {kDp + 0x0F, 0x02}});
    RunResult r = RunNative(c.entry, c.fn, st);
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.ram[kDp + 0x01], c.w01_after) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x03], c.w03_after) << c.what;
    EXPECT_EQ(Tile(r, c.tile_at), c.tile) << c.what;
  }
}

TEST_F(Range01D802, FrameRowsAreTwoRowsFrom4042) {
  GuestState st = Sub();
  st.db = 0x01;
  RunResult r = RunNative(0x01DB4C, bank_01_DB4C_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  for (uint16_t a = 0x4042; a < 0x40C2; a += 2) EXPECT_EQ(Tile(r, a), 0x022F) << std::hex << a;
  EXPECT_EQ(Tile(r, 0x4040), 0x0000);
  EXPECT_EQ(Tile(r, 0x40C2), 0x0000);
  EXPECT_EQ(Word(r, 0x00D4), 0x0000);
  EXPECT_EQ(Word(r, 0x00D6), 0x022F);
  EXPECT_EQ(r.y, 0x0000);  // the fill's count, run down
}

TEST_F(Range01D802, PictureRowsWriteBothWordsAndResetTheLine) {
  RunResult r = RunNative(0x01DA87, bank_01_DA87_M1X0, Step({{kDp + 0x0C, 0x33}, {kDp + 0x0E, 0x44}}));
  ExpectFarReturn(r, "$DA87");
  for (uint16_t a = 0x40C0; a < 0x4100; a += 2) EXPECT_EQ(Tile(r, a), 0xB846) << std::hex << a;
  for (uint16_t a = 0x44C0; a < 0x4500; a += 2) EXPECT_EQ(Tile(r, a), 0x3846) << std::hex << a;
  EXPECT_EQ(Tile(r, 0x4100), 0x0000);
  EXPECT_EQ(Tile(r, 0x4500), 0x0000);
  EXPECT_EQ(Tile(r, 0x44BE), 0x0000);  // the second run starts at $44C0
  EXPECT_EQ(Tile(r, 0x40BE), 0x022F);  // the frame rows first
  EXPECT_EQ(Word(r, kDp + 0x0C), 0x0000);
  EXPECT_EQ(Word(r, kDp + 0x0E), 0x0086);
}

// The title: the cell lists $64 and 2 * $0600 + $66, the mark for record 7,
// the record's line or its empty form. The line is entry $0600 of record
// $0608 as the row writer $D52B draws it: the entry's bytes 6, 5, 4, 3 and 2
// (save RAM $70:R + 5 * $0600 + $14 on, R = $0100 + $80 * $0608) in the
// cells at +$00, +$04, +$06, +$0A and +$0C, with attribute $2C, and the
// fixed $B1/$2D and $E1 that $DAC4 then covers with $25 and $28.
TEST_F(Range01D802, TitleByRecordAndItsEmptyForm) {
  struct Case {
    uint8_t s0600, s0608;
    bool mark, empty;
  } cases[] = {{0x07, 0x80, true, true}, {0x07, 0x01, true, false}, {0x03, 0x00, false, false},
               {0x02, 0xFF, false, true}};
  for (const Case &c : cases) {
    GuestState st = Step({{0x0600, c.s0600}, {0x0608, c.s0608}});
    const uint16_t entry = (uint16_t)(0x0100 + 0x80 * c.s0608 + 5 * c.s0600 + 0x12);
    if (!c.empty) st.sram_pokes.push_back({(uint16_t)(entry + 2), {0x11, 0x12, 0x13, 0x14, 0x15}});
    RunResult r = RunNative(0x01DAC4, bank_01_DAC4_M1X0, st, WatchCellLists);
    ExpectFarReturn(r, "$DAC4");
    EXPECT_EQ(CellListOffsets(), (std::vector<uint8_t>{0x64, (uint8_t)(2 * c.s0600 + 0x66)}));
    // The mark's $DF over the frame's $022F, then the row expanded by
    // $CBA8 (which leaves a $022F alone).
    EXPECT_TRUE(HoldsExpansion(r, 0x4046, c.mark ? 0x02DF : 0x022F)) << (int)c.s0600;
    const uint8_t empty[12] = {0x03, 0x2C, 0x25, 0x2C, 0x00, 0x2C, 0x00, 0x2C, 0x28, 0x2C, 0x00, 0x2C};
    const uint8_t line[14] = {0x15, 0x2C, 0x25, 0x2C, 0x14, 0x2C, 0x13, 0x2C, 0x28, 0x2C, 0x12, 0x2C, 0x11, 0x2C};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(r.ram[0x40B0 + i], c.empty ? empty[i] : line[i]) << (int)c.s0608 << " " << i;
    if (!c.empty) {
      EXPECT_EQ(r.ram[0x40BC], line[12]);
      EXPECT_EQ(r.ram[0x40BD], line[13]);
    }
    EXPECT_EQ(Word(r, 0x00DA), c.empty ? 0x0000 : 0x40B0);
    EXPECT_EQ(r.ram[kDp + 0x01], 0x02);
  }
}

// One line per call: the end at $20, the name row at $1F, the extra text
// for $0F from 5 to $11.
TEST_F(Range01D802, ListLineStepsByDirectPage0F) {
  struct Case {
    const char *what;
    uint8_t f, e, s0608;
    uint8_t f_after, e_after, w03_after;
    std::vector<uint8_t> lists;  // the cell lists drawn
  } cases[] = {
      {"$0F $20: the end", 0x20, 0x10, 0x00, 0x20, 0x10, 0x02, {}},
      {"$0F $FF: the end", 0xFF, 0x10, 0x00, 0xFF, 0x10, 0x02, {}},
      {"$0F 4: no text", 0x04, 0x10, 0x00, 0x05, 0x10, 0x04, {}},
      {"$0F 5: the text", 0x05, 0x90, 0x00, 0x06, 0x92, 0x04, {0x90}},
      {"$0F $11: the text", 0x11, 0x30, 0x00, 0x12, 0x32, 0x04, {0x30}},
      {"$0F $12: no text", 0x12, 0x30, 0x00, 0x13, 0x30, 0x04, {}},
      {"$0F $1F: the name row", 0x1F, 0x30, 0x02, 0x25, 0x00, 0x04, {}},
      {"$0F $1F: its mark", 0x1F, 0x30, 0x81, 0x25, 0x00, 0x04, {0xA0}},
  };
  for (const Case &c : cases) {
    GuestState st =
        Step({{kDp + 0x0E, c.e}, {kDp + 0x0F, c.f}, {kDp + 0x03, 0x02}, {0x0608, c.s0608}, {0x037D, 0x55}});
    // The name of record $0608 (save RAM $70:R + 8, R = $0100 + $80 * $0608),
    // its last character the $F0 that $D47F draws as $B1 in attribute + 1.
    const uint8_t name[8] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0xF0};
    const bool name_row = c.f == 0x1F && !(c.s0608 & 0x80);
    if (name_row) st.sram_pokes.push_back({(uint16_t)(0x0108 + 0x80 * c.s0608), {name, name + 8}});
    RunResult r = RunNative(0x01DB72, bank_01_DB72_M1X0, st, WatchCellLists);
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.ram[kDp + 0x0F], c.f_after) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x0E], c.e_after) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x03], c.w03_after) << c.what;
    EXPECT_EQ(CellListOffsets(), c.lists) << c.what;
    EXPECT_EQ(r.ram[0x037D], c.f >= 0x20 ? 0x55 : 0x00) << c.what;
    if (name_row) {
      // The row writer's cursor past its eight cells, in attribute $24 (the
      // $0F of the word $2400 just stored in $0E).
      EXPECT_EQ(Word(r, 0x00DA), 0x45E8) << c.what;
      // Each cell then expanded by $CBA8 with its row.
      for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(HoldsExpansion(r, 0x45D8 + 2 * i, i < 7 ? (uint16_t)(0x2400 | name[i]) : 0x25B1)) << i;
    } else if (c.f == 0x1F) {
      // The mark: cell list $A0 (empty in this image), then $25 at $45D9.
      EXPECT_EQ(Word(r, 0x00DA), 0x45D8) << c.what;
      // (then expanded by $CBA8 with its row)
      EXPECT_TRUE(HoldsExpansion(r, 0x45D8, 0x2500)) << c.what;
      EXPECT_TRUE(HoldsExpansion(r, 0x45DA, 0x0000)) << c.what;
    }
  }
}

// The rows under a line by the table byte at $DD5A + $0C (test data: zero at
// 0, nonzero at 2).
TEST_F(Range01D802, RowsUnderTheLineByTheTableByte) {
  struct Case {
    uint8_t index;
    uint16_t start;
    int rows;
  } cases[] = {{0x00, 0x4500, 5}, {0x02, 0x45C0, 2}};
  for (const Case &c : cases) {
    RunResult r = RunNative(0x01DBE4, bank_01_DBE4_M1X0, Step({{kDp + 0x0C, c.index}, {kDp + 0x03, 0x04}}));
    ExpectFarReturn(r, "$DBE4");
    for (int row = 0; row < c.rows; ++row) {
      EXPECT_EQ(Tile(r, (uint16_t)(c.start + 0x40 * row)), 0x022F) << (int)c.index << " row " << row;
      EXPECT_EQ(Tile(r, (uint16_t)(c.start + 0x40 * row + 0x3E)), 0x022F) << (int)c.index << " row " << row;
    }
    EXPECT_EQ(Tile(r, (uint16_t)(c.start + 0x40 * c.rows)), 0x0000) << (int)c.index;
    EXPECT_EQ(Tile(r, (uint16_t)(c.start - 2)), 0x0000) << (int)c.index;
    EXPECT_EQ(r.ram[kDp + 0x0C], c.index + 1);
    EXPECT_EQ(r.ram[kDp + 0x03], 0x02);
  }
}

// ---------------------------------------------------------------------------
// The state machine of slot $8015.

// The far call from bank 0: the caller's DB $7E, D elsewhere.
GuestState FarCall(const Cells &cells) {
  GuestState st = Sub(cells);
  st.call_size = 3;
  st.db = 0x7E;
  st.d = 0x1234;
  return st;
}

TEST_F(Range01D802, StateMachineBehindSlot8015) {
  struct Case {
    const char *what;
    uint8_t state, sub, flags76, abandon;
    uint8_t state_after, sub_after;
    bool frame;
  } cases[] = {
      {"idle", 0x00, 0x02, 0x00, 0, 0x00, 0x02, false},
      {"restart to idle", 0x80, 0x02, 0x00, 0, 0x00, 0x00, false},
      {"restart into the frame", 0x82, 0x02, 0x00, 0, 0x02, 0x02, true},
      {"the frame", 0x02, 0x00, 0x00, 0, 0x02, 0x02, true},
      {"the page waits", 0x02, 0x02, 0x7F, 0, 0x02, 0x02, false},
      {"the page runs", 0x02, 0x02, 0x80, 0, 0x00, 0x02, false},
      {"abandoned while $005B is set", 0x82, 0x02, 0x00, 1, 0x82, 0x02, false},
  };
  for (const Case &c : cases) {
    GuestState st = FarCall({{kDp + 0x70, c.state}, {kDp + 0x71, c.sub}, {kDp + 0x76, c.flags76},
                             {0x005B, c.abandon}});
    RunResult r = RunNative(0x01DC19, fn_01_DC19_M1X0, st);
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.d, kDp) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x70], c.state_after) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x71], c.sub_after) << c.what;
    EXPECT_EQ(Tile(r, 0x5902), c.frame ? 0x2C38 : 0x0000) << c.what;
  }
}

TEST_F(Range01D802, FrameOfTheSecondMapBuffer) {
  RunResult r = RunNative(0x01DC4B, fn_01_DC4B_M1X0, Step({{kDp + 0x76, 0x80}}));
  ExpectFarReturn(r, "$DC4B");
  EXPECT_EQ(Tile(r, 0x5902), 0x2C38);
  for (uint16_t a = 0x5904; a <= 0x593A; a += 2) EXPECT_EQ(Tile(r, a), 0x2C37) << std::hex << a;
  EXPECT_EQ(Tile(r, 0x593C), 0x2C39);
  for (uint16_t a = 0x5942; a <= 0x5D42; a += 0x40) EXPECT_EQ(Tile(r, a), 0x2C3C) << std::hex << a;
  for (uint16_t a = 0x597C; a <= 0x5D7C; a += 0x40) EXPECT_EQ(Tile(r, a), 0x2C3D) << std::hex << a;
  EXPECT_EQ(Tile(r, 0x5D82), 0x2C3A);
  for (uint16_t a = 0x5D84; a <= 0x5DBA; a += 2) EXPECT_EQ(Tile(r, a), 0x2C36) << std::hex << a;
  EXPECT_EQ(Tile(r, 0x5DBC), 0x2C3B);
  EXPECT_EQ(Tile(r, 0x5944), 0x022F);  // the inside keeps the clear
  // and the outside: each run stops at its corner.
  for (uint16_t a : {0x5DBE, 0x5DC2, 0x5DFC}) EXPECT_EQ(Tile(r, a), 0x022F) << std::hex << a;
  EXPECT_EQ(r.ram[kDp + 0x76], 0x00);
  EXPECT_EQ(r.ram[kDp + 0x71], 0x02);
  // The fill's parameters as the last run set them: word, step, end.
  EXPECT_EQ(Word(r, 0x00D0), 0x2C3D);
  EXPECT_EQ(Word(r, 0x00D2), 0x0040);
  EXPECT_EQ(Word(r, 0x00DE), 0x5DBC);
}

TEST_F(Range01D802, RecordPageByItsSaveByteAndNameMark) {
  struct Case {
    const char *what;
    uint8_t flags76, s0608, count;
    bool page, mark;
  } cases[] = {
      {"waiting", 0x7F, 0x00, 0x02, false, false},
      {"count 2", 0x80, 0x00, 0x02, true, true},
      {"count 1", 0xC0, 0x00, 0x01, true, false},
      {"count 0", 0x80, 0x00, 0x00, true, false},
  };
  for (const Case &c : cases) {
    GuestState st = Step({{kDp + 0x76, c.flags76}, {kDp + 0x70, 0x02}, {0x0608, c.s0608}, {0x0609, 0x05}});
    st.sram_pokes = {{0x017F, {c.count}}};
    RunResult r = RunNative(0x01DCC0, fn_01_DCC0_M1X0, st);
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.ram[kDp + 0x70], c.page ? 0x00 : 0x02) << c.what;
    if (!c.page) { EXPECT_EQ(r.ram[kDp + 0x76], c.flags76) << c.what; }  // (a run's tile passes use $0C76)
    // The mark's two entries (on a page then expanded by $CBA8 with its row).
    const uint16_t mark[2] = {0x219C, 0x219D};
    for (int i = 0; i < 2; ++i) {
      const uint16_t w = c.mark ? mark[i] : 0x0000;
      if (c.page) {
        EXPECT_TRUE(HoldsExpansion(r, 0x5AB8 + 2 * i, w)) << c.what << " " << i;
      } else {
        EXPECT_EQ(Word(r, 0x5AB8 + 2 * i), w) << c.what << " " << i;
      }
    }
    if (c.page) {
      EXPECT_EQ(Word(r, kDp + 0x0E), 0x3000) << c.what;
      EXPECT_EQ(Word(r, 0x00DA), 0x5920) << c.what;  // its low byte the attribute $20
      EXPECT_EQ(Word(r, 0x00D6), 0x01F6) << c.what;
    }
  }
}

TEST_F(Range01D802, RecordPageWithTheRecordMarkSet) {
  RunResult r = RunNative(0x01DCC0, fn_01_DCC0_M1X0, Step({{kDp + 0x76, 0x80}, {0x0608, 0x80}}));
  ExpectFarReturn(r, "mark");
  // $31 over the empty entry, then expanded by $CBA8 with its row.
  EXPECT_TRUE(HoldsExpansion(r, 0x59EC, 0x3100));
  EXPECT_EQ(r.ram[kDp + 0x70], 0x00);
}

// ---------------------------------------------------------------------------
// The record page set-up $DDD8 and its second entry $DDE4.

TEST_F(Range01D802, SetUpFromEitherEntry) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint16_t w0090;
    bool first;  // $0090 one of the three values of the first buffer
  } cases[] = {{0x01DDD8, fn_01_DDD8_M1X0, 0x00C0, true},
               {0x01DDE4, fn_01_DDE4_M1X0, 0x10C0, true},
               {0x01DDE4, fn_01_DDE4_M1X0, 0x1040, true},
               {0x01DDE4, fn_01_DDE4_M1X0, 0x0000, false}};
  for (const Case &c : cases) {
    GuestState st = Step({{kDp + 0x05, 0x00}, {kDp + 0x5A, 0x07}, {kDp + 0x1F, 0x07}});
    PutWord(&st, 0x0090, c.w0090);
    PutWord(&st, 0x6000, 0x1234);
    PutWord(&st, 0x7622, 0x5A5A);  // where a fourth pass of the loop would store
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(Word(r, 0x7622), 0x5A5A) << "three passes, no fourth";
    ExpectFarReturn(r, "set-up");
    // $7E:6000 refilled only from the first entry; the three buffers then
    // expanded by $CBA8 from $7E:5800 on (every even row a source row).
    EXPECT_TRUE(HoldsExpansion(r, 0x6000, c.entry == 0x01DDD8 ? 0x00EF : 0x1234)) << std::hex << c.entry;
    EXPECT_TRUE(HoldsExpansion(r, 0x6800, 0x00EF));
    EXPECT_EQ(r.ram[0x7000], 0xEF);  // the one byte past $7E:6FFF that fill covers
    // The loop's twelve bytes in the three buffers (the attribute $24 over
    // the low byte of the $00EF that the refilled buffers hold there, or
    // over $00).
    for (uint32_t b : {0x0000u, 0x0800u, 0x1000u}) {
      EXPECT_TRUE(HoldsExpansion(r, 0x5E22 + b, 0x2DB2)) << b;
      EXPECT_TRUE(HoldsExpansion(r, 0x5E26 + b, 0x2DB3)) << b;
      EXPECT_TRUE(HoldsExpansion(r, 0x588E + b, 0x24EF) || HoldsExpansion(r, 0x588E + b, 0x2400)) << b;
    }
    EXPECT_EQ(r.ram[kDp + 0x5A], c.first ? 0x01 : 0x00) << std::hex << c.w0090;
    EXPECT_EQ(r.ram[kDp + 0x1F], c.first ? 0x00 : 0x02) << std::hex << c.w0090;
    EXPECT_EQ(r.ram[kDp + 0x05], 0x02);  // the next dispatch takes entry 1
    EXPECT_EQ(Word(r, 0x0100), 0x2F28);
    EXPECT_EQ(Word(r, 0x0104), 0x17A8);
    EXPECT_EQ(Word(r, 0x0106), 0x20B2);
    EXPECT_EQ(Word(r, 0x0108), 0x3728);
    EXPECT_EQ(Word(r, kDp + 0x10), 0x2F28);
    EXPECT_EQ(Word(r, kDp + 0x16), 0xC828);
    EXPECT_EQ(Word(r, kDp + 0x18), 0xBF2F);
    EXPECT_EQ(Word(r, kDp + 0x1C), 0xEF10);
    EXPECT_EQ(r.ram[kDp + 0x1E], 0x01);
    EXPECT_EQ(r.ram[0x0040], 0x02);
    EXPECT_EQ(r.ram[0x0760], 0x17);
    EXPECT_EQ(r.ram[0x0047], 0x80);
    EXPECT_EQ((uint8_t)r.a, 0x81);
    bool armed = false;
    for (const auto &e : ResponderLog()) armed |= e.first == 0x49 && e.second == 0x81;
    EXPECT_TRUE(armed);
    // The font upload to VRAM $6000 over channel 0.
    EXPECT_EQ(StoresAt(r, 0x2116).front(), 0x00);
    EXPECT_EQ(StoresAt(r, 0x2117).front(), 0x60);
  }
}

// The offsets from $7E:5800 of the words $CFB6 writes from offset x with its
// counter at c: 4 bytes apart, and a further $6C after every fifth count
// while words remain (a row of five words spans $80 bytes).
std::vector<uint16_t> RunCells(uint16_t x, int count, int c) {
  std::vector<uint16_t> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(x);
    x = (uint16_t)(x + 4);
    if (++c == 5 && i + 1 < count) {
      c = 0;
      x = (uint16_t)(x + 0x6C);
    }
  }
  return out;
}

TEST_F(Range01D802, SetUpWritesItsTwelveTileRuns) {
  // Offset, words, first word and run counter of each run; the runs given
  // by their low byte keep the high byte $2C, which no run before them
  // carries out of.
  struct Run {
    uint16_t x, count, first;
    int counter;
  } runs[] = {
      {0x018C, 0x24, 0x2C3E, 0}, {0x051C, 0x09, 0x2C63, 4}, {0x01A2, 0x19, 0x2C9A, 0},
      {0x0422, 0x09, 0x2CCC, 0}, {0x098C, 0x24, 0x2C6C, 0}, {0x0D1C, 0x09, 0x2C91, 4},
      {0x09A2, 0x19, 0x2CB3, 0}, {0x0C22, 0x09, 0x2CD5, 0}, {0x118C, 0x1A, 0x2C0A, 0},
      {0x11A2, 0x19, 0x2C24, 0}, {0x148C, 0x05, 0x2C00, 0}, {0x14A2, 0x05, 0x2C05, 0},
  };
  for (auto entry : {std::make_pair(0x01DDD8u, fn_01_DDD8_M1X0), std::make_pair(0x01DDE4u, fn_01_DDE4_M1X0)}) {
    GuestState st = Step({{kDp + 0x05, 0x00}});
    PutWord(&st, 0x0090, 0x00C0);
    RunResult r = RunNative(entry.first, entry.second, st);
    ExpectFarReturn(r, "set-up");
    for (const Run &run : runs) {
      SCOPED_TRACE(::testing::Message() << std::hex << entry.first << " run at " << run.x);
      // Every word, then expanded by $CBA8 with its row; the place of one
      // word more does not hold it.
      std::vector<uint16_t> cells = RunCells(run.x, run.count + 1, run.counter);
      for (int k = 0; k < run.count; ++k)
        EXPECT_TRUE(HoldsExpansion(r, 0x5800 + cells[k], (uint16_t)(run.first + k))) << k;
      EXPECT_FALSE(HoldsExpansion(r, 0x5800 + cells[run.count], (uint16_t)(run.first + run.count)));
    }
  }
}

// The list line copies the list of $A7A6 at offset 2 x $0F + $30, or $6E
// for the name row at $0F = $1F: the list's end and the place after its
// last word as $A7A6 leaves them run on its own with that offset. Low work
// RAM holds the word $1A00 + k at every even k from $30 to $70 (a pointer
// table in bank $0D's low mirror, as the image's table word at $0D:8020
// places it, then gives every offset its own empty list at $1A00 + k).
TEST_F(Range01D802, ListLineCopiesTheListOfItsLine) {
  struct Case {
    uint8_t f, s0608, offset;
  } cases[] = {{0x00, 0x00, 0x30}, {0x07, 0x00, 0x3E}, {0x1E, 0x00, 0x6C}, {0x1F, 0x02, 0x6E}, {0x1F, 0x81, 0x6E}};
  Cells table;
  for (uint16_t k = 0x30; k <= 0x70; k += 2) table.insert(table.end(), {{k, (uint8_t)k}, {(uint16_t)(k + 1), 0x1A}});
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.f << " " << (int)c.s0608);
    GuestState alone = Sub(table);
    alone.db = 0x01;
    alone.a = c.offset;
    RunResult want = RunNative(0x01A7A6, fn_01_A7A6_M1X0, alone);
    ASSERT_EQ(want.result, 0u);
    Cells cells = table;
    cells.insert(cells.end(), {{kDp + 0x0E, 0x10}, {kDp + 0x0F, c.f}, {kDp + 0x03, 0x02}, {0x0608, c.s0608}});
    RunResult r = RunNative(0x01DB72, bank_01_DB72_M1X0, Step(cells));
    ExpectFarReturn(r, "$DB72");
    EXPECT_EQ(Word(r, 0x00D0), Word(want, 0x00D0));
    EXPECT_EQ(Word(r, 0x00D2), Word(want, 0x00D2));
  }
}

// With D set the line's sums are decimal on digits past 9: the offset
// 2 x $0F + $30 carries a digit A or above ($0D: $1A + $30 = $50, $0F: $1E +
// $30 = $54), and the row tests $0F - 5 and $0F - $12 still decide the text
// (drawn: $0E two on). Each offset k finds its own empty list at $1A00 + k
// (the table above), so $00D0 names the offset the copy took; the
// interpreter ends the same.
TEST_F(Range01D802, ListLineInDecimalModeTakesTheDecimalOffset) {
  struct Case {
    uint8_t dec, f, offset;
    bool text;
  } cases[] = {{0, 0x0D, 0x4A, true}, {1, 0x0D, 0x50, true},  {1, 0x07, 0x44, true},
               {1, 0x0F, 0x54, true}, {1, 0x04, 0x38, false}, {1, 0x12, 0x54, false}};
  Cells table;
  for (uint16_t k = 0x30; k <= 0x70; k += 2) table.insert(table.end(), {{k, (uint8_t)k}, {(uint16_t)(k + 1), 0x1A}});
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "D" << (int)c.dec << " $0F $" << std::hex << (int)c.f);
    Cells cells = table;
    cells.insert(cells.end(), {{kDp + 0x0E, 0x1A}, {kDp + 0x0F, c.f}, {kDp + 0x03, 0x02}, {0x0608, 0x00}});
    GuestState st = Step(cells);
    st.dec = c.dec;
    const RunResult r = RunNative(0x01DB72, bank_01_DB72_M1X0, st);
    const RunResult in = RunInterpreted(0x01DB72, st);
    for (const RunResult *run : {&r, &in}) {
      ExpectFarReturn(*run, "$DB72");
      EXPECT_EQ(Word(*run, 0x00D0), 0x1A00 + c.offset);
      EXPECT_EQ(run->ram[kDp + 0x0E], c.text ? 0x1C : 0x1A);
      EXPECT_EQ(run->ram[kDp + 0x0F], c.f + 1);
      EXPECT_EQ(run->dec, c.dec);
    }
    EXPECT_TRUE(in.ram == r.ram);
  }
}

// ---------------------------------------------------------------------------
// The position and selection step $DFB4.

// The step's state: the position W at $10, the grid's ends at $16-$19, the
// countdown at 1, selector S, direction $0092 and request byte $0093, the
// selector steps allowed ($5A = 1), no flag pending but the one given.
GuestState Position(uint16_t w, uint8_t s, uint8_t dir, uint8_t b93, uint16_t flag = 0) {
  GuestState st = Step({{kDp + 0x16, 0x28}, {kDp + 0x17, 0xC8}, {kDp + 0x18, 0xBF}, {kDp + 0x19, 0x2F},
                        {kDp + 0x1E, 0x01}, {kDp + 0x1F, s}, {kDp + 0x5A, 0x01}, {kDp + 0x1A, 0x04},
                        {0x0092, dir}, {0x0093, b93}});
  PutWord(&st, kDp + 0x10, w);
  if (flag) st.ram[flag] = 0x80;
  return st;
}

TEST_F(Range01D802, PositionStepActsOnlyWhenTheCountdownRunsOut) {
  struct Case {
    uint8_t count, after;
    bool acts;
  } cases[] = {{1, 8, true}, {2, 1, false}, {0, 0xFF, false}};
  for (const Case &c : cases) {
    GuestState st = Position(0x2FC0, 0, 8, 0x80);
    st.ram[kDp + 0x1E] = c.count;
    RunResult r = RunNative(0x01DFB4, fn_01_DFB4_M1X0, st);
    ExpectFarReturn(r, "countdown");
    EXPECT_EQ(r.ram[kDp + 0x1E], c.after) << (int)c.count;
    EXPECT_EQ(Word(r, kDp + 0x10), c.acts ? 0xBFB0 : 0x2FC0) << (int)c.count;
  }
}

// No request ($0093 = 0): a set direct page $46 is cleared and reloads the
// countdown with 8, else the countdown is 1.
TEST_F(Range01D802, PositionStepWithoutARequestReloadsByTheByteAt46) {
  for (uint8_t b46 : {0x00, 0x01}) {
    GuestState st = Position(0x2FC0, 0, 8, 0x00);
    st.ram[kDp + 0x46] = b46;
    RunResult r = RunNative(0x01DFB4, fn_01_DFB4_M1X0, st);
    ExpectFarReturn(r, "no request");
    EXPECT_EQ(r.ram[kDp + 0x1E], b46 ? 8 : 1) << (int)b46;
    EXPECT_EQ(r.ram[kDp + 0x46], 0x00) << (int)b46;
  }
}

TEST_F(Range01D802, PositionStepDirectionRequestsAndFixedMoves) {
  struct Case {
    const char *what;
    uint16_t w;
    uint8_t s, dir, b93;
    uint16_t w_after;
    bool written;  // the write-out ran
    uint8_t count, b93_after;
  } cases[] = {
      {"up from $2FC0", 0x2FC0, 0, 8, 0x80, 0xBFB0, true, 8, 0x00},
      {"up from $2FC0, only bit 7 cleared", 0x2FC0, 0, 8, 0x81, 0xBFB0, true, 8, 0x01},
      {"up from $2FC0, bits 0-6 kept", 0x2FC0, 0, 8, 0xFF, 0xBFB0, true, 8, 0x7F},
      {"up from $BFB0, repeated", 0xBFB0, 1, 8, 0x05, 0xAFA0, true, 5, 0x05},
      {"down, S 2, $8FB0", 0x8FB0, 2, 4, 0x80, 0xAFA0, true, 8, 0x00},
      {"down, S 0, $9FC0", 0x9FC0, 0, 4, 0x80, 0xAFA0, true, 8, 0x00},
      {"down, S 0, $AFA0", 0xAFA0, 0, 4, 0x80, 0xBFB0, true, 8, 0x00},
      {"left, S 2, $BF80: the low byte", 0xBF80, 2, 2, 0x80, 0xBFB0, true, 8, 0x00},
      {"left, S 2, $AFA0: kept", 0xAFA0, 2, 2, 0x80, 0xAFA0, false, 8, 0x00},
      {"left, S 1, $BF28", 0xBF28, 1, 2, 0x80, 0xBFB0, true, 8, 0x00},
      {"right, S 2, $BFB0: the low byte", 0xBFB0, 2, 1, 0x80, 0xBF80, true, 8, 0x00},
      {"right, S 2, $AFA0: kept", 0xAFA0, 2, 1, 0x80, 0xAFA0, false, 8, 0x00},
      {"right, S 0, $AFA0", 0xAFA0, 0, 1, 0x80, 0xAF28, true, 8, 0x00},
      {"direction 3: nothing", 0x2FC0, 0, 3, 0x80, 0x2FC0, false, 8, 0x00},
  };
  for (const Case &c : cases) {
    GuestState st = Position(c.w, c.s, c.dir, c.b93, 0x0095);
    RunResult r = RunNative(0x01DFB4, fn_01_DFB4_M1X0, st);
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(Word(r, kDp + 0x10), c.w_after) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x1E], c.count) << c.what;
    EXPECT_EQ(r.ram[0x0093], c.b93_after) << c.what;
    EXPECT_EQ(r.ram[0x0095], 0x80) << c.what;  // no flag taken
    EXPECT_EQ(Word(r, 0x0100), c.written ? c.w_after : 0x0000) << c.what;
    EXPECT_EQ(r.ram[0x0108], c.written ? (uint8_t)c.w_after : 0x00) << c.what;
    EXPECT_EQ(r.ram[0x0109], c.written ? (uint8_t)((c.w_after >> 8) + 8) : 0x00) << c.what;
    EXPECT_EQ(r.ram[0x0047], c.written ? 0x80 : 0x00) << c.what;
    const bool posted = c.dir != 3;
    EXPECT_EQ(r.ram[0x0323], posted ? 0xE6 : 0x00) << c.what;
  }
}

// The stepping loops: the byte stepped past its end takes the other end;
// a cell of $022F under the candidate is skipped.
TEST_F(Range01D802, PositionStepLoopsStepAndSkipTheEmptyCells) {
  struct Case {
    const char *what;
    uint16_t w;
    uint8_t s, dir;
    uint16_t skip_cell;  // 0: none
    uint16_t w_after;
  } cases[] = {
      {"up by $10", 0x3FC0, 0, 8, 0, 0x2FC0},
      {"up from the top end", 0xBF40, 0, 8, 0, 0x2F40},
      {"down from the bottom end", 0x2F40, 0, 4, 0, 0xBF40},
      {"left from the left end", 0x3F28, 0, 2, 0, 0x3FC8},
      {"right by 8", 0x3F30, 0, 1, 0, 0x3F38},
      {"left, one cell skipped", 0x3F38, 2, 2, 0x6A0E, 0x3F28},  // $3F30's cell in the third buffer
  };
  for (const Case &c : cases) {
    GuestState st = Position(c.w, c.s, c.dir, 0x80);
    if (c.skip_cell) PutWord(&st, c.skip_cell, 0x022F);
    RunResult r = RunNative(0x01DFB4, fn_01_DFB4_M1X0, st);
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(Word(r, kDp + 0x10), c.w_after) << c.what;
    EXPECT_EQ(Word(r, 0x0100), c.w_after) << c.what;
  }
}

TEST_F(Range01D802, PositionStepRequestCodes) {
  struct Case {
    const char *what;
    uint16_t flag, w;
    uint8_t s, dp1a, dp5a;
    uint8_t s_after, dp1a_after, b323, b324;
  } cases[] = {
      {"code 2 from cell 0", 0x0097, 0x2F30, 0, 0x00, 1, 0, 0x0E, 0x00, 0xE4},
      {"code 2 from cell 1", 0x0097, 0x2F30, 0, 0x01, 1, 0, 0x0E, 0x00, 0xE4},
      {"code 2 from cell $0E", 0x0097, 0x2F30, 0, 0x0E, 1, 0, 0x0C, 0x00, 0xE4},
      {"code 5 from 0", 0x009D, 0x2F30, 0, 0x04, 1, 2, 0x04, 0xE5, 0x00},
      {"code 5 from 2", 0x009D, 0x2F30, 2, 0x04, 1, 1, 0x04, 0xE5, 0x00},
      {"code 6 from 2", 0x009F, 0x2F30, 2, 0x04, 1, 0, 0x04, 0xE5, 0x00},
      {"code 6 with $5A clear", 0x009F, 0x2F30, 2, 0x04, 0, 2, 0x04, 0x00, 0x00},
      {"code 5 with $5A clear", 0x009D, 0x2F30, 0, 0x04, 0, 0, 0x04, 0x00, 0x00},
      {"code 1 at $BF90", 0x0095, 0xBF90, 0, 0x04, 1, 0, 0x06, 0xE3, 0x00},
      {"code 1 at $BF80", 0x0095, 0xBF80, 0, 0x04, 1, 0, 0x04, 0xE3, 0x00},
      {"code 3: nothing", 0x0099, 0x2F30, 0, 0x04, 1, 0, 0x04, 0x00, 0x00},
  };
  for (const Case &c : cases) {
    GuestState st = Position(c.w, c.s, 0, 0x00, c.flag);
    st.ram[kDp + 0x1A] = c.dp1a;
    st.ram[kDp + 0x5A] = c.dp5a;
    RunResult r = RunNative(0x01DFB4, fn_01_DFB4_M1X0, st);
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.ram[c.flag], 0x00) << c.what;  // taken
    EXPECT_EQ(r.ram[kDp + 0x1E], 0x01) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x1F], c.s_after) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x1A], c.dp1a_after) << c.what;
    EXPECT_EQ(r.ram[0x0323], c.b323) << c.what;
    EXPECT_EQ(r.ram[0x0324], c.b324) << c.what;
  }
}

// Selector 2 over a cell of $022F: the row byte becomes $8F and the
// position is written out with it.
TEST_F(Range01D802, SelectorTwoOverAnEmptyCellLiftsTheRow) {
  GuestState st = Position(0x2F30, 1, 0, 0x00, 0x009F);
  PutWord(&st, 0x698E, 0x022F);  // the third buffer's cell of $2F30, at +$0A
  RunResult r = RunNative(0x01DFB4, fn_01_DFB4_M1X0, st);
  ExpectFarReturn(r, "lift");
  EXPECT_EQ(r.ram[kDp + 0x1F], 2);
  EXPECT_EQ(r.ram[kDp + 0x11], 0x8F);
  EXPECT_EQ(Word(r, 0x0100), 0x8F30);
  EXPECT_EQ(r.ram[0x0109], 0x97);
}

TEST_F(Range01D802, SearchComparesTheRowWithTheRecords) {
  struct Case {
    const char *what;
    std::vector<uint8_t> row;     // the eight cells' bytes (tile $60 + byte; none: $0237, byte $EF)
    int match;                    // the record holding the row, -1 none
    uint16_t d0;
    uint8_t w05, w07;
  } cases[] = {
      {"all empty", {}, -1, 0x0007, 0x00, 0x00},  // $00D0 only the row's scratch
      {"the fourth record", {0, 1, 2, 3, 4, 5, 6, 7}, 3, 0x0280, 0x00, 0x02},
      {"none", {0, 1, 2, 3, 4, 5, 6, 7}, -1, 0x0500, 0x02, 0x00},
  };
  for (const Case &c : cases) {
    GuestState st = Position(0x2F30, 0, 0, 0x00, 0x00A1);
    for (int i = 0; i < 8; ++i)
      PutWord(&st, 0x58AA + 2 * i, c.row.empty() ? 0x0237 : (uint16_t)(0x0060 + c.row[i]));
    if (c.match >= 0) {
      std::vector<uint8_t> rec(c.row.begin(), c.row.end());
      st.sram_pokes = {{(uint16_t)(0x0108 + 0x80 * c.match), rec}};
    }
    RunResult r = RunNative(0x01DFB4, fn_01_DFB4_M1X0, st);
    ExpectFarReturn(r, c.what);
    EXPECT_EQ(r.ram[0x0324], 0xE2) << c.what;
    EXPECT_EQ(Word(r, 0x00D0), c.d0) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x05], c.w05) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x07], c.w07) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x78], c.match >= 0 ? 0x05 : 0x00) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The register stores of each entry's first case line against the values
// the routines' descriptions give (a wrong immediate in the image runs the
// same in both engines of the differential runs): the look-up $AD3A's
// multiply of the record number at $0608 by $80, the slot's multiply of
// $C0 by the number at $07E8 through $D314, and the uploads over channel 0.

void LookUpRecord0608(const GuestState &st, WriteLog *w) { RecordLookUp(st, st.ram[0x0608], w); }

TEST(Range01D802Writes, MultipliesAndUploads) {
  CheckFirstCaseWrites({
      {0x01D972, LookUpRecord0608},
      {0x01D890, LookUpRecord0608},
      {0x01D802, [](const GuestState &st, WriteLog *w) { GuardedMultiplyWrites(st, 0xC0, st.ram[0x07E8], w); }},
      {0x01DA68,
       [](const GuestState &st, WriteLog *w) {
         w->Word(0x4302, 0x8000);
         w->Byte(0x4304, 0x7F);
         w->Word(0x4305, st.x);
         w->Byte(0x420B, 0x01);
       }},
      // The set-up of $0D:8043 stores to no register; then the upload $D7AC.
      {0x01DA39, [](const GuestState &, WriteLog *w) { VramUploadWrites(w, 0x2800, 0x5400); }},
      // The frame drawn into $7E:5800 goes up through $D79C (DB = $01).
      {0x01DC42,
       [](const GuestState &, WriteLog *w) {
         w->bank = 0x01;
         VramUploadWrites(w, 0x5800, 0x5800);
       }},
      {0x01DC4B,
       [](const GuestState &, WriteLog *w) {
         w->bank = 0x01;
         VramUploadWrites(w, 0x5800, 0x5800);
       }},
  });
}

// The set-up $DDD8 (first case line: the word at DB:$0090 is $00C0): the
// staged transfer to VRAM $6000 over $1801 through $DA68, then $7E:5800 and
// $7E:5000 through $D79C and $D774. The byte count is the one the
// expansion of its step 4 returns, which this description leaves to that
// routine: it is taken from the run.
TEST(Range01D802Writes, SetUpStagesItsTransferThenUploadsBothHalves) {
  const GuestState st = CaseStates(0x01DDD8, "M1X0").at(0);
  RunResult r;
  ASSERT_TRUE(RunThroughRow(0x01DDD8, st, &r));
  ASSERT_GT(r.writes.size(), 8u);
  WriteLog w;
  w.bank = 0x01;
  w.Word(0x2116, 0x6000);
  w.Word(0x4300, 0x1801);
  w.Word(0x4302, 0x8000);
  w.Byte(0x4304, 0x7F);
  w.Byte(0x4305, r.writes[7].value);
  w.Byte(0x4306, r.writes[8].value);
  w.Byte(0x420B, 0x01);
  VramUploadWrites(&w, 0x5800, 0x5800);
  VramUploadWrites(&w, 0x5000, 0x5000);
  EXPECT_EQ(r.writes, w.writes);
  Shutdown();
}


// A transfer of $01:DA68: count bytes from $7F:8000 over channel 0.
void StagedTransferWrites(uint16_t count, WriteLog *w) {
  w->Word(0x4302, 0x8000);
  w->Byte(0x4304, 0x7F);
  w->Word(0x4305, count);
  w->Byte(0x420B, 0x01);
}

// The count an unpacker slot reports for the block at bank:entry, run on its
// own with the caller's D, DB, decimal flag and work RAM (not its stack: the
// slot returns by RTL to the harness).
uint16_t CountOnItsOwn(uint8_t bank, uint16_t entry, uint32_t slot, const GuestState &st) {
  GuestState base = PlainState();
  base.ram = st.ram;
  return UnpackedCount(bank, entry, st.d, st.db, st.dec, slot, &base);
}

// $DA44: mode $1801 and VMADD $3000, $0600 bytes of the first block, then
// as many of the second (bank $0F, header at $8000) as the slot $97FD
// reports for it on its own. $DDE4 (its first case has $1040 at $0090):
// VMADD $6000 and mode $1801, the count the slot $8006 reports for the set
// at $0E:8000, then $7E:5800 or, for another word at $0090, $7E:6800 to
// VRAM $5800, and $7E:5000 to $5000.
TEST(Range01D802Writes, StagedTransfersTakeTheUnpackedCounts) {
  CheckFirstCaseWrites({
      {0x01DA44,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         w->Word(0x4300, 0x1801);
         w->Word(0x2116, 0x3000);
         StagedTransferWrites(0x0600, w);
         StagedTransferWrites(CountOnItsOwn(0x0F, 0x8000, 0x0197FD, st), w);
       }},
      {0x01DDE4,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         w->Word(0x2116, 0x6000);
         w->Word(0x4300, 0x1801);
         StagedTransferWrites(CountOnItsOwn(0x0E, 0x8000, 0x018006, st), w);
         const uint16_t sel = (uint16_t)(st.ram[0x0090] | st.ram[0x0091] << 8);
         const bool near_half = sel == 0x00C0 || sel == 0x10C0 || sel == 0x1040;
         VramUploadWrites(w, near_half ? 0x5800 : 0x6800, 0x5800);
         VramUploadWrites(w, 0x5000, 0x5000);
       }},
  });
}

// The record page step $DCC0 (bit 7 of D+$76 set) hands its calls the
// blocks $70 and $72 (D+$76 without its bit 7 by then), the name row at
// $59EC (the mark $A2 through $D1FC while bit 7 of $0608 is set, else the
// record line of $D47F), the record lines with their parameter words, the
// three buffer spans and the request X = $005F; the frame step of $DC19
// hands $CD09 its four runs with their words. On their case lines (the
// lists of $A7A6 may overwrite $0608 there, so the name row's call is
// either), and the mark's call on a state that keeps $0608.
TEST(Range01D802Calls, PageStepsHandTheirCallsTheirArguments) {
  using call_watch::kAny;
  using call_watch::Listed;
  for (const GuestState &st : CaseStates(0x01DCC0, "M1X0")) {
    std::vector<Listed> calls;
    if (st.ram[0x0C76] & 0x80) {
      const uint16_t go = (uint16_t)((st.ram[0x0C76] & 0x7F) | st.ram[0x0C77] << 8);
      calls = {
          {0x01A7A6, 0xDCCC, 2, 0x70, kAny, kAny, {{0x0C76, go}}},
          {0x01A7A6, 0xDCD1, 2, 0x72},
          {0x01AD3A, 0xDCD7, 2},
          {0x01CF29, 0xDD26, 2, kAny, kAny, kAny, {{0x00D6, 0x01E8}}},
          {0x01CF29, 0xDD32, 2, kAny, kAny, kAny, {{0x00D6, 0x01F6}}},
          {0x01CBA8, 0xDD3B, 2, kAny, 0x5956, 0x0008},
          {0x01CBA8, 0xDD44, 2, kAny, 0x59D2, 0x0015},
          {0x01CBA8, 0xDD4D, 2, kAny, 0x5A9E, 0x000F},
          {0x01A001, 0xDD53, 2, kAny, 0x005F},
      };
    }
    RunResult r = call_watch::ExpectCalls(0x01DCC0, st, calls);
    if (st.ram[0x0C76] & 0x80) {
      EXPECT_EQ(r.ram[0x00DA], 0x20);
      std::vector<call_watch::Call> name = call_watch::CallsFrom(0x01DCC0, st, 0x01D1FC, 0xDD0A, 2, &r, {0x00DA});
      for (const call_watch::Call &c : call_watch::CallsFrom(0x01DCC0, st, 0x01D47F, 0xDD15, 2, &r, {0x00DA}))
        name.push_back(c);
      ASSERT_EQ(name.size(), 1u);
      EXPECT_EQ(name[0].words, std::vector<uint16_t>{0x59EC});
      if (name[0].callee == 0x01D1FC) { EXPECT_EQ(name[0].a & 0xFF, 0xA2); }
    }
  }
  GuestState mark = Step({{kDp + 0x76, 0x80}, {0x0608, 0x80}});
  call_watch::ExpectCalls(0x01DCC0, mark,
                          {{0x01D1FC, 0xDD0A, 2, 0xA2, kAny, kAny, {{0x00DA, 0x59EC}}},
                           {0x01A001, 0xDD53, 2, kAny, 0x005F}});
  // The set-up $DDD8/$DDE4: the strided fill from offset $0020 (Y = 0), and
  // the direct-page words of its cursor block as the upload of $D79C finds
  // them where the set-up reaches it ($0C1A = 0, $0C16 = $C828).
  call_watch::ExpectSiteCalls({0x01DDD8, 0x01DDE4}, {0x01CF6E, 0xDF1D, 2, kAny, 0x0020, 0x0000});
  for (uint32_t e : {0x01DDD8u, 0x01DDE4u})
    for (const GuestState &st : CaseStates(e, "M1X0")) {
      RunResult r;
      for (const call_watch::Call &c : call_watch::CallsFrom(e, st, 0x01D79C, 0xDF91, 2, &r, {0x0C1A, 0x0C16}))
        EXPECT_EQ(c.words, (std::vector<uint16_t>{0x0000, 0xC828})) << std::hex << e;
    }
  // The two blocks $01:DA44 expands: bank $07 from $8004, then bank $0F
  // from $8000.
  call_watch::ExpectSiteCalls({0x01DA44}, {0x0197FD, 0xDA49, 3, 0x07, 0x8004});
  call_watch::ExpectSiteCalls({0x01DA44}, {0x0197FD, 0xDA64, 3, 0x0F, 0x8000});
  // $DA39 hands $0D:8043 A = $80, stored at D+$90 just before.
  int builds = 0;
  for (const GuestState &st : CaseStates(0x01DA39, "M1X0")) {
    RunResult r;
    for (const call_watch::Call &c :
         call_watch::CallsFrom(0x01DA39, st, 0x0D8043, 0xDA3D, 3, &r, {(uint16_t)(st.d + 0x90)})) {
      ++builds;
      EXPECT_EQ(c.a & 0xFF, 0x80);
      EXPECT_EQ(c.words[0] & 0xFF, 0x80);
    }
  }
  EXPECT_GT(builds, 0);
  // The title step $DAC4 expands the 16 cells of its row at $4042.
  call_watch::ExpectSiteCalls({0x01DAC4}, {0x01CBA8, 0xDAE9, 2, kAny, 0x4042, 0x0010});
  for (const GuestState &st : CaseStates(0x01DC19, "M1X0")) {
    RunResult r;
    std::vector<call_watch::Call> runs;
    for (uint16_t site : {0xDC63, 0xDC72, 0xDC89, 0xDC98}) {
      const std::vector<call_watch::Call> c = call_watch::CallsFrom(0x01DC19, st, 0x01CD09, site, 2, &r);
      runs.insert(runs.end(), c.begin(), c.end());
    }
    if (runs.empty()) continue;  // a state that does not draw the frame
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].x, 0x5902);
    EXPECT_EQ(runs[1].x, 0x5D82);
    EXPECT_EQ(runs[2].x, 0x5902);
    EXPECT_EQ(runs[3].x, 0x593C);
  }
}

// The line step $DB72 (direct page $0F below $20) expands the two rows of
// 32 cells at $4500 (while the byte DB:$DD59 + [$0C] is zero) and at $45C0
// through $CBA8.
TEST(Range01D802Calls, LineStepExpandsItsTwoRows) {
  int lines = 0;
  for (const GuestState &st : CaseStates(0x01DB72, "M1X0")) {
    const uint16_t d = st.d;
    if (st.ram[(uint16_t)(d + 0x0F)] >= 0x20 || (st.db & 0x7F) != 0x01) continue;
    const uint16_t x = (uint16_t)(st.ram[(uint16_t)(d + 0x0C)] | st.ram[(uint16_t)(d + 0x0D)] << 8);
    std::vector<call_watch::Listed> calls;
    if (ImageByteAt(0x010000u | (uint16_t)(0xDD59 + x)) == 0)
      calls.push_back({0x01CBA8, 0xDB98, 2, call_watch::kAny, 0x4500, 0x0020});
    calls.push_back({0x01CBA8, 0xDBA1, 2, call_watch::kAny, 0x45C0, 0x0020});
    call_watch::ExpectCalls(0x01DB72, st, calls);
    ++lines;
  }
  EXPECT_GT(lines, 0);
}

// The set-up $DDD8/$DDE4 hands its calls what its steps set: A = $0E and X
// = $8000 to the far slot $01:8006, the list offset $2A to $A7A6, and the
// $0600 cells of the buffer at $5800 to $CBA8; its group of variables
// stores 0 at DB:$0300.
TEST(Range01D802Calls, SetUpHandsItsCallsTheSetTheListAndTheBuffer) {
  int lines = 0;
  for (uint32_t entry : {0x01DDD8u, 0x01DDE4u}) {
    for (const GuestState &st : CaseStates(entry, "M1X0")) {
      const RunResult r = call_watch::ExpectCalls(entry, st,
                                                  {
                                                      {0x018006, 0xDDF9, 3, 0x0E, 0x8000},
                                                      {0x01A7A6, 0xDF22, 2, 0x2A},
                                                      {0x01CBA8, 0xDF3C, 2, call_watch::kAny, 0x5800, 0x0600},
                                                  });
      EXPECT_EQ(r.ram[0x0300], 0x00) << std::hex << entry;
      ++lines;
    }
  }
  EXPECT_GT(lines, 1);
}

}  // namespace
}  // namespace gamecode::range_01D802

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own
