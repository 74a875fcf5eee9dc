// Bank 00 $D800-$E7FF: the handlers of command interpreter A for the bytes
// $BF-$C8 ($D839-$D962), run natively on the reconstructed image. Each is
// entered as the dispatch step leaves it, Y one past its command byte, and
// every stream ends with a byte $00, whose handler saves Y and returns.
//
// Sections, in file order: Rows and aliases; $BF, $C0, $C1; $C2 and $C3; $C4;
// $C5; $C6, $C7, $C8; Deadlines; Command interpreter C; The request byte and
// the word-set alternation; The alternating word set $DD98; The two timed
// slots $DE27 and their step $DE9C; The record writers $DF28 and $DFA3; The
// word-run decoder $E0A3; The strip buffer $E271 and the state dispatcher
// $E33D; The sprite-group step $E399 and the write-out $E456; The row
// decoder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "interp_a_util.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"

uint32_t bank_00_D839_M1X0(CpuState *cpu);
uint32_t bank_00_D858_M1X0(CpuState *cpu);
uint32_t bank_00_D87C_M1X0(CpuState *cpu);
uint32_t bank_00_D885_M1X0(CpuState *cpu);
uint32_t bank_00_D8A6_M1X0(CpuState *cpu);
uint32_t bank_00_D8B3_M1X0(CpuState *cpu);
uint32_t fn_00_D927_M1X0(CpuState *cpu);
uint32_t bank_00_D92C_M1X0(CpuState *cpu);
uint32_t bank_00_D93E_M1X0(CpuState *cpu);
uint32_t bank_00_D962_M1X0(CpuState *cpu);
uint32_t fn_00_DA15_M1X0(CpuState *cpu);
uint32_t fn_00_DA4E_M1X0(CpuState *cpu);
uint32_t fn_00_DA55_M1X0(CpuState *cpu);
uint32_t fn_00_DA68_M1X0(CpuState *cpu);
uint32_t fn_00_DA9A_M1X0(CpuState *cpu);
uint32_t fn_00_DABE_M1X0(CpuState *cpu);
uint32_t fn_00_DC9A_M1X0(CpuState *cpu);
uint32_t fn_00_DCB3_M1X0(CpuState *cpu);
uint32_t bank_00_DD43_M1X1(CpuState *cpu);
uint32_t bank_00_DD63_M1X1(CpuState *cpu);
uint32_t bank_00_DD7F_M1X1(CpuState *cpu);
uint32_t fn_00_DD98_M1X0(CpuState *cpu);
uint32_t fn_00_DD98_M1X1(CpuState *cpu);
uint32_t fn_00_DE27_M1X0(CpuState *cpu);
uint32_t fn_00_DE27_M1X1(CpuState *cpu);
uint32_t bank_00_DE9C_M1X0(CpuState *cpu);
uint32_t bank_00_DE9C_M1X1(CpuState *cpu);
uint32_t fn_00_DF28_M1X0(CpuState *cpu);
uint32_t fn_00_DFA3_M1X0(CpuState *cpu);
uint32_t fn_00_E097_M0X0(CpuState *cpu);
uint32_t fn_00_E0A3_M1X0(CpuState *cpu);
uint32_t fn_00_E117_M1X0(CpuState *cpu);
uint32_t fn_00_E271_M1X0(CpuState *cpu);
uint32_t bank_00_E2AA_M0X0(CpuState *cpu);
uint32_t bank_00_E2B5_M0X0(CpuState *cpu);
uint32_t bank_00_E304_M0X0(CpuState *cpu);
uint32_t fn_00_E33D_M1X0(CpuState *cpu);
uint32_t fn_00_E399_M1X0(CpuState *cpu);
uint32_t fn_00_E456_M1X0(CpuState *cpu);
uint32_t bank_00_E4A6_M1X0(CpuState *cpu);
uint32_t bank_00_E5A3_M1X0(CpuState *cpu);
uint32_t fn_00_A493_M1X0(CpuState *cpu);
uint32_t bank_00_E6A3_M1X0(CpuState *cpu);
uint32_t bank_00_E6AE_M1X0(CpuState *cpu);
uint32_t bank_00_E6B9_M1X0(CpuState *cpu);
uint32_t bank_00_E6C4_M1X0(CpuState *cpu);
uint32_t bank_00_E6CF_M1X0(CpuState *cpu);
uint32_t bank_00_E709_M1X0(CpuState *cpu);
uint32_t bank_00_E74F_M1X0(CpuState *cpu);
uint32_t bank_00_E753_M1X0(CpuState *cpu);
uint32_t bank_00_E797_M1X0(CpuState *cpu);
uint32_t bank_00_E79B_M1X0(CpuState *cpu);
uint32_t bank_00_E7DD_M1X0(CpuState *cpu);
uint32_t bank_00_E7E1_M1X0(CpuState *cpu);
void bank_00_D839(CpuState *cpu);
void fn_00_DEBB(CpuState *cpu);
void fn_00_DEF5(CpuState *cpu);
void fn_00_E097(CpuState *cpu);

namespace gamecode::range_D839 {
namespace {

class RangeD839 : public ShutdownClearingDeadlineAndHook {};

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kStream = kInterpAStream;
constexpr uint16_t kD = kInterpAD;



// The run came back through the end handler, all natively, with the
// widths the handlers run in.
void ExpectEndIn8BitA(const RunResult &r, uint16_t saved, const char *what, uint16_t d = kD) {
  ExpectEnd(r, saved, what, d);
  EXPECT_EQ(r.m, 1) << what;
  EXPECT_EQ(r.xf, 0) << what;
}

// ---------------------------------------------------------------------------
// Rows and aliases.

TEST_F(RangeD839, EachHandlerHasItsM1X0RowOnly) {
  struct Row {
    uint32_t addr;
    RecompFn fn;
  } rows[] = {
      {0x00D839, bank_00_D839_M1X0}, {0x00D858, bank_00_D858_M1X0}, {0x00D87C, bank_00_D87C_M1X0},
      {0x00D885, bank_00_D885_M1X0}, {0x00D8A6, bank_00_D8A6_M1X0}, {0x00D8B3, bank_00_D8B3_M1X0},
      {0x00D927, fn_00_D927_M1X0},   {0x00D92C, bank_00_D92C_M1X0}, {0x00D93E, bank_00_D93E_M1X0},
      {0x00D962, bank_00_D962_M1X0}, {0x00DA15, fn_00_DA15_M1X0},   {0x00DA4E, fn_00_DA4E_M1X0},
      {0x00DA55, fn_00_DA55_M1X0},   {0x00DA68, fn_00_DA68_M1X0},   {0x00DA9A, fn_00_DA9A_M1X0},
      {0x00DABE, fn_00_DABE_M1X0},
  };
  for (const Row &row : rows) EXPECT_TRUE(RowHoldsOnly(row.addr, 2, row.fn)) << std::hex << row.addr;
  EXPECT_EQ(DispatchRowsIn(0x00D839, 0x00D978), 10u);
  EXPECT_EQ(DispatchRowsIn(0x00DA15, 0x00DC99), 6u);
}

// The alias runs the handler natively only under M1X0 (with an 8-bit index
// the interpreter runs it); the store is made either way.
TEST_F(RangeD839, TheAliasRunsNativelyOnlyWithM1X0) {
  const FlagCase cases[] = {{1, 0, true}, {1, 1, false}};
  for (const FlagCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "M" << +c.m << "X" << +c.xf);
    // Low in bank $7E, where an 8-bit Y can reach it.
    GuestState st = AtHandler({0x00}, kD, 0x0020);
    st.m = c.m;
    st.xf = c.xf;
    st.ram[kD + 0x9D] = 1;
    EXPECT_EQ(RunAlias(st, 0x00, bank_00_D839, AliasCaller::kHost) == 0, c.native);
    EXPECT_EQ(g_ram[0x0328], 0xA8);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// $BF, $C0, $C1.

TEST_F(RangeD839, BfAndC0PickTheirConstantByDp9D) {
  struct Case {
    uint8_t dp9d, e0328, e0323;
  } cases[] = {{0x00, 0xA6, 0x26}, {0x01, 0xA8, 0x28}, {0x02, 0xA9, 0x29}, {0xFF, 0xA9, 0x29}};
  for (const Case &c : cases) {
    GuestState st = AtHandler({0x00});
    st.ram[kD + 0x9D] = c.dp9d;
    RunResult bf = RunNative(0x00D839, bank_00_D839_M1X0, st);
    ExpectEndIn8BitA(bf, kStream + 1, "$BF");
    EXPECT_EQ(bf.ram[0x0328], c.e0328) << int(c.dp9d);
    EXPECT_EQ(bf.ram[0x0323], 0x00) << int(c.dp9d);
    RunResult c0 = RunNative(0x00D858, bank_00_D858_M1X0, st);
    ExpectEndIn8BitA(c0, kStream + 1, "$C0");
    EXPECT_EQ(c0.ram[0x0323], c.e0323) << int(c.dp9d);
    EXPECT_EQ(c0.ram[0x0328], 0x00) << int(c.dp9d);
    EXPECT_EQ(c0.ram[0x0326], 0x40) << int(c.dp9d);
  }
}

TEST_F(RangeD839, C0SetsBit6OfDb0326AndKeepsTheRest) {
  struct Case {
    uint8_t before, after;
  } cases[] = {{0xBF, 0xFF}, {0x40, 0x40}, {0x41, 0x41}, {0x00, 0x40}};
  for (const Case &c : cases) {
    GuestState st = AtHandler({0x00});
    st.ram[0x0326] = c.before;
    RunResult r = RunNative(0x00D858, bank_00_D858_M1X0, st);
    ExpectEndIn8BitA(r, kStream + 1, "$C0");
    EXPECT_EQ(r.ram[0x0326], c.after) << int(c.before);
  }
}

// D = $0100: the handlers use the direct page wherever it lies.
TEST_F(RangeD839, TheDirectPageFollowsD) {
  GuestState st = AtHandler({0x00}, 0x0100);
  st.ram[0x019D] = 0x01;
  RunResult bf = RunNative(0x00D839, bank_00_D839_M1X0, st);
  ExpectEndIn8BitA(bf, kStream + 1, "$BF", 0x0100);
  EXPECT_EQ(bf.ram[0x0328], 0xA8);
  RunResult c1 = RunNative(0x00D87C, bank_00_D87C_M1X0, st);
  ExpectEndIn8BitA(c1, kStream + 1, "$C1", 0x0100);
  EXPECT_EQ(c1.ram[0x0120], 0x80);
  EXPECT_EQ(c1.ram[0x0110], 0x80);
}

// A stream $BF, $C1, $00: both handlers, then the end with D+$01 = 0.
TEST_F(RangeD839, AStreamOfBfC1AndTheEnd) {
  GuestState st = AtHandler({0xC1, 0x00});
  st.ram[kStream - 1] = 0xBF;
  st.ram[kD + 0x01] = 0x07;
  st.ram[kD + 0x9D] = 0x00;
  RunResult r = RunNative(0x00D839, bank_00_D839_M1X0, st);
  ExpectEndIn8BitA(r, kStream + 2, "$BF $C1 $00");
  EXPECT_EQ(r.ram[0x0328], 0xA6);
  EXPECT_EQ(r.ram[kD + 0x20], 0x80);
  EXPECT_EQ(r.ram[kD + 0x10], 0x80);
  EXPECT_EQ(r.ram[kD + 0x01], 0x00);
}

// ---------------------------------------------------------------------------
// $C2 and $C3.

TEST_F(RangeD839, C2SkipsItsOperandOnlyInsideTheTwoBands) {
  struct Case {
    uint8_t b0900;
    bool skip;
  } cases[] = {{0x1C, true},  {0x1F, true},  {0x78, true},  {0x7B, true},  {0x00, false},
               {0x1B, false}, {0x20, false}, {0x77, false}, {0x7C, false}, {0xFF, false}};
  for (const Case &c : cases) {
    GuestState st = AtHandler({0x34, 0x12, 0x00});
    st.ram[0x0900] = c.b0900;
    st.ram[0x1234] = 0x00;
    RunResult r = RunNative(0x00D885, bank_00_D885_M1X0, st);
    ExpectEndIn8BitA(r, c.skip ? kStream + 3 : 0x1235, "$C2");
  }
}

TEST_F(RangeD839, C3OrsItsWholeOperandIntoTheHighNibbleOfDp60) {
  struct Case {
    uint8_t dp60, operand, after;
  } cases[] = {{0xA5, 0x03, 0xA3}, {0xA5, 0x1C, 0xBC}, {0xA5, 0xF0, 0xF0}, {0x0F, 0x00, 0x00}};
  for (const Case &c : cases) {
    GuestState st = AtHandler({c.operand, 0x00});
    st.ram[kD + 0x60] = c.dp60;
    RunResult r = RunNative(0x00D8A6, bank_00_D8A6_M1X0, st);
    ExpectEndIn8BitA(r, kStream + 2, "$C3");
    EXPECT_EQ(r.ram[kD + 0x60], c.after) << int(c.operand);
  }
}

// ---------------------------------------------------------------------------
// $C4: the byte at $7E:2000, Y one past it, a $00 after it.

struct C4Case {
  const char *what;
  uint8_t d04, d05, d06, d73, d74, d9f, d8c;
  // after
  uint8_t e04, e05, e06, e73, e9f, e8c, e80;
  uint16_t e8a;
  bool stops;  // the stream stopped at the $C4 byte
  uint8_t e0900;
};

TEST_F(RangeD839, C4CountsItsRunsAndStopsTheStream) {
  // D+$80 starts at $01, D+$8A-$8B at $5555, DB:$0900 at $11.
  const C4Case cases[] = {
      {"arming", 0x80, 0x33, 0x44, 0x00, 0x00, 0x05, 0x00,  //
       0x0A, 0x10, 0x00, 0x00, 0x05, 0x00, 0x01, 0x5555, true, 0x11},
      {"last period ends", 0x01, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00,  //
       0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x01, 0x5555, false, 0x11},
      {"not armed wraps", 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00,  //
       0xFF, 0x10, 0x00, 0x00, 0x04, 0x00, 0x83, 0x0094, true, 0x11},
      {"early finish", 0x05, 0x07, 0x02, 0x0A, 0x01, 0x05, 0x00,  //
       0x05, 0x07, 0x03, 0x00, 0x05, 0x00, 0x01, 0x5555, false, 0xCA},
      {"D+$73 below 10", 0x05, 0x07, 0x02, 0x09, 0x01, 0x05, 0x00,  //
       0x05, 0x06, 0x03, 0x09, 0x05, 0x00, 0x01, 0x5555, true, 0x11},
      {"step 8, D+$9F 5", 0x05, 0x09, 0x00, 0x00, 0x00, 0x05, 0x00,  //
       0x05, 0x08, 0x00, 0x00, 0x04, 0x00, 0x83, 0x0098, true, 0x11},
      {"step 8, D+$9F 2", 0x05, 0x09, 0x00, 0x00, 0x00, 0x02, 0x00,  //
       0x05, 0x08, 0x00, 0x00, 0x02, 0x00, 0x83, 0x0098, true, 0x11},
      {"step 8, D+$9F 0", 0x05, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00,  //
       0x05, 0x08, 0x00, 0x00, 0x00, 0x00, 0x83, 0x0098, true, 0x11},
      {"step 8, D+$9F $FF", 0x05, 0x09, 0x00, 0x00, 0x00, 0xFF, 0x00,  //
       0x05, 0x08, 0x00, 0x00, 0xFE, 0x00, 0x83, 0x0098, true, 0x11},
      {"step 8 flips too", 0x05, 0x09, 0x01, 0x00, 0x00, 0x03, 0x01,  //
       0x05, 0x08, 0x00, 0x00, 0x02, 0x00, 0x83, 0x0098, true, 0x11},
      {"step 4 flips", 0x05, 0x05, 0x02, 0x00, 0x00, 0x05, 0x00,  //
       0x05, 0x04, 0x00, 0x00, 0x05, 0x01, 0x83, 0x5555, true, 0x11},
      {"step 4 without a count", 0x05, 0x05, 0x00, 0x00, 0x00, 0x05, 0x00,  //
       0x05, 0x04, 0x00, 0x00, 0x05, 0x00, 0x01, 0x5555, true, 0x11},
      {"step 6", 0x05, 0x07, 0x02, 0x00, 0x00, 0x05, 0x00,  //
       0x05, 0x06, 0x02, 0x00, 0x05, 0x00, 0x01, 0x5555, true, 0x11},
      {"step 5, no multiple of 4", 0x05, 0x06, 0x02, 0x00, 0x00, 0x05, 0x00,  //
       0x05, 0x05, 0x02, 0x00, 0x05, 0x00, 0x01, 0x5555, true, 0x11},
  };
  for (const C4Case &c : cases) {
    GuestState st = AtHandler({0x00}, kD, kStream + 1);
    st.ram[kStream] = 0xC4;
    st.ram[kD + 0x04] = c.d04;
    st.ram[kD + 0x05] = c.d05;
    st.ram[kD + 0x06] = c.d06;
    st.ram[kD + 0x73] = c.d73;
    st.ram[kD + 0x74] = c.d74;
    st.ram[kD + 0x9F] = c.d9f;
    st.ram[kD + 0x8C] = c.d8c;
    st.ram[kD + 0x80] = 0x01;
    PutWord(&st, kD + 0x8A, 0x5555);
    st.ram[0x0900] = 0x11;
    RunResult r = RunNative(0x00D8B3, bank_00_D8B3_M1X0, st);
    ExpectEndIn8BitA(r, c.stops ? kStream : kStream + 2, c.what);
    EXPECT_EQ(r.ram[kD + 0x04], c.e04) << c.what;
    EXPECT_EQ(r.ram[kD + 0x05], c.e05) << c.what;
    EXPECT_EQ(r.ram[kD + 0x06], c.e06) << c.what;
    EXPECT_EQ(r.ram[kD + 0x73], c.e73) << c.what;
    EXPECT_EQ(r.ram[kD + 0x9F], c.e9f) << c.what;
    EXPECT_EQ(r.ram[kD + 0x8C], c.e8c) << c.what;
    EXPECT_EQ(r.ram[kD + 0x80], c.e80) << c.what;
    EXPECT_EQ(Word(r, kD + 0x8A), c.e8a) << c.what;
    EXPECT_EQ(r.ram[0x0900], c.e0900) << c.what;
  }
}

// Each write of D+$8A-$8B and each flip of D+$8C ORs exactly bits 7 and 1
// into D+$80 (the rows above start it at $01, which hides bit 0).
TEST_F(RangeD839, C4OrsOnlyBits7And1IntoDp80) {
  struct Case {
    const char *what;
    uint8_t d05, d06, d80, e80;
  } cases[] = {
      {"period reload", 0x01, 0x00, 0x00, 0x82},
      {"step 8", 0x09, 0x00, 0x00, 0x82},
      {"flip at step 4", 0x05, 0x02, 0x00, 0x82},
      {"flip, other bits kept", 0x05, 0x02, 0x44, 0xC6},
  };
  for (const Case &c : cases) {
    GuestState st = AtHandler({0x00}, kD, kStream + 1);
    st.ram[kStream] = 0xC4;
    st.ram[kD + 0x04] = 0x05;
    st.ram[kD + 0x05] = c.d05;
    st.ram[kD + 0x06] = c.d06;
    st.ram[kD + 0x74] = 0x00;
    st.ram[kD + 0x80] = c.d80;
    RunResult r = RunNative(0x00D8B3, bank_00_D8B3_M1X0, st);
    ExpectEndIn8BitA(r, kStream, c.what);
    EXPECT_EQ(r.ram[kD + 0x80], c.e80) << c.what;
  }
}

// Armed once, the command stops the stream on 160 runs and finishes on the
// 161st, each run entered again at the saved $C4 byte.
TEST_F(RangeD839, C4FinishesOnItsHundredAndSixtyFirstRun) {
  GuestState st = AtHandler({0x00}, kD, kStream + 1);
  st.ram[kStream] = 0xC4;
  st.ram[kD + 0x04] = 0x80;
  int runs = 0;
  for (; runs < 200; ++runs) {
    RunResult r = RunNative(0x00D8B3, bank_00_D8B3_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    st.ram = r.ram;
    if (Word(r, kD + 2) != kStream) break;
  }
  EXPECT_EQ(runs + 1, 161);
  EXPECT_EQ(st.ram[kD + 0x04], 0x00);
  EXPECT_EQ(st.ram[kD + 0x05], 0x00);
}

// ---------------------------------------------------------------------------
// $C5: the stream table at $7E:3000; stream 1 begins at $2100, stream $10
// at $2200.

TEST_F(RangeD839, C5StartsStreamOneOrStream10) {
  struct Case {
    const char *what;
    uint8_t b097f, d20;
    uint8_t e00, e20, e2c;
    uint16_t first;
  } cases[] = {
      {"$097F zero", 0x00, 0x00, 0x01, 0x00, 0x55, 0x2100},
      {"$097F $05", 0x05, 0x00, 0x10, 0x00, 0x55, 0x2200},
      {"D+$20 $07", 0x00, 0x07, 0x01, 0x80, 0x00, 0x2100},
  };
  for (const Case &c : cases) {
    GuestState st = AtHandler({});
    st.ram[0x097F] = c.b097f;
    PutWord(&st, 0x800A, 0x3000);
    PutWord(&st, 0x3002, 0x2100);
    PutWord(&st, 0x3020, 0x2200);
    st.ram[0x2100] = 0x00;
    st.ram[0x2200] = 0x00;
    st.ram[kD + 0x20] = c.d20;
    for (uint8_t off : {0x2C, 0x92, 0x95, 0x04, 0x05, 0x06, 0x5B, 0x77, 0x7E, 0x60, 0x78})
      st.ram[kD + off] = off == 0x2C || off == 0x92 || off == 0x95 ? 0x55 : 0xFF;
    RunResult r = RunNative(0x00D927, fn_00_D927_M1X0, st);
    // The stream in bank $7E: its saved position is a bank-$7E offset.
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what;
    EXPECT_EQ(r.stack_depth, 0) << c.what;
    EXPECT_EQ(Word(r, kD + 2), c.first + 1) << c.what;
    EXPECT_EQ(r.ram[kD + 0x00], c.e00) << c.what;
    EXPECT_EQ(r.ram[kD + 0x01], 0x00) << c.what << " (the end byte's nibble)";
    EXPECT_EQ(r.ram[kD + 0x20], c.e20) << c.what;
    EXPECT_EQ(r.ram[kD + 0x2C], c.e2c) << c.what;
    EXPECT_EQ(r.ram[kD + 0x92], c.e2c) << c.what;
    EXPECT_EQ(r.ram[kD + 0x95], c.e2c) << c.what;
    for (uint8_t off : {0x04, 0x05, 0x06, 0x5B, 0x77, 0x7E}) EXPECT_EQ(r.ram[kD + off], 0) << c.what << int(off);
    EXPECT_EQ(r.ram[kD + 0x60], 0x7F) << c.what;
    EXPECT_EQ(r.ram[kD + 0x78], 0x05) << c.what;
  }
}

// A table address of $FFFE: stream 1's word is read at DB:$0000.
TEST_F(RangeD839, C5TableAddressWrapsWithinTheBank) {
  GuestState st = AtHandler({});
  PutWord(&st, 0x800A, 0xFFFE);
  PutWord(&st, 0x0000, 0x2300);
  st.ram[0x2300] = 0x00;
  RunResult r = RunNative(0x00D927, fn_00_D927_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(Word(r, kD + 2), 0x2301);
}

// ---------------------------------------------------------------------------
// $C6, $C7, $C8.

TEST_F(RangeD839, C6SetsDp31OrDp30ByDp8C) {
  struct Case {
    uint8_t d8c, e30, e31;
  } cases[] = {{0x00, 0x11, 0x81}, {0x01, 0x81, 0x22}, {0x80, 0x81, 0x22}};
  for (const Case &c : cases) {
    GuestState st = AtHandler({0x00});
    st.ram[kD + 0x8C] = c.d8c;
    st.ram[kD + 0x30] = 0x11;
    st.ram[kD + 0x31] = 0x22;
    RunResult r = RunNative(0x00D92C, bank_00_D92C_M1X0, st);
    ExpectEndIn8BitA(r, kStream + 1, "$C6");
    EXPECT_EQ(r.ram[kD + 0x30], c.e30) << int(c.d8c);
    EXPECT_EQ(r.ram[kD + 0x31], c.e31) << int(c.d8c);
  }
}

TEST_F(RangeD839, C7JumpsByTheWordAt0990AndBit0Of0961) {
  struct Case {
    uint16_t w0990;
    uint8_t b0961;
    uint16_t saved;
  } cases[] = {
      {0x200B, 0x01, kStream + 5}, {0x200B, 0x00, kStream + 5}, {0x200C, 0xFE, 0x2011},
      {0x200C, 0x01, 0x2015},      {0x210C, 0x01, kStream + 5}, {0x200D, 0x00, kStream + 5},
  };
  for (const Case &c : cases) {
    GuestState st = AtHandler({0x10, 0x20, 0x14, 0x20, 0x00});
    PutWord(&st, 0x0990, c.w0990);
    st.ram[0x0961] = c.b0961;
    st.ram[0x2010] = 0x00;
    st.ram[0x2014] = 0x00;
    RunResult r = RunNative(0x00D93E, bank_00_D93E_M1X0, st);
    ExpectEndIn8BitA(r, c.saved, "$C7");
  }
}

TEST_F(RangeD839, C8WritesItsOperandsTo091A) {
  GuestState st = AtHandler({0x05, 0x34, 0x12, 0x00});
  RunResult r = RunNative(0x00D962, bank_00_D962_M1X0, st);
  ExpectEndIn8BitA(r, kStream + 4, "$C8");
  EXPECT_EQ(r.ram[0x091A], 0x82);
  EXPECT_EQ(r.ram[0x091B], 0x05);
  EXPECT_EQ(r.ram[0x091C], 0x34);
  EXPECT_EQ(r.ram[0x091D], 0x12);
}

// A second $C8 right after the first runs the same handler one level deeper.
TEST_F(RangeD839, C8AfterC8) {
  GuestState st = AtHandler({0x01, 0x02, 0x03, 0xC8, 0x04, 0x05, 0x06, 0x00});
  RunResult r = RunNative(0x00D962, bank_00_D962_M1X0, st);
  ExpectEndIn8BitA(r, kStream + 8, "$C8 $C8");
  EXPECT_EQ(r.ram[0x091B], 0x04);
  EXPECT_EQ(Word(r, 0x091C), 0x0605);
}

// ---------------------------------------------------------------------------
// Deadlines: a stream started through $D050 (resume, count 1) with the
// deadline at every sixth master clock (no group is shorter than one
// cycle of 6); each yield resumes at a group.

using Yield = StreamYield;

std::vector<Yield> YieldsAlong(const GuestState &st, int clocks) { return StreamYieldsAlong(st, clocks, 6, true); }

// $D050 resuming the stream at $7E:2000.
GuestState Resume(const Bytes &stream) {
  GuestState st = PlainState();
  st.m = 1;
  st.xf = 1;
  st.d = kD;
  st.ram[kD + 0x90] = 0x7E;
  st.ram[kD + 0x00] = 0x05;
  st.ram[kD + 0x01] = 0x01;
  PutWord(&st, kD + 0x02, kStream);
  Put(&st, 0x0000 + kStream, stream);
  return st;
}

TEST_F(RangeD839, DeadlinesResumeAtTheHandlersGroups) {
  {
    // $BF with D+$9D = 2: at $D83D A holds D+$9D and nothing is stored yet.
    GuestState st = Resume({0xBF, 0x00});
    st.ram[kD + 0x9D] = 0x02;
    std::vector<Yield> ys = YieldsAlong(st, 8 * 200);
    for (uint32_t pc : {0x00D839u, 0x00D83Du, 0x00D840u}) EXPECT_NE(FirstAt(ys, pc), nullptr) << std::hex << pc;
    const Yield *at = FirstAt(ys, 0x00D83D);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->a & 0xFF, 0x02);
    EXPECT_EQ(at->ram[0x0328], 0x00);
    EXPECT_EQ(at->y, kStream + 1);
  }
  {
    // $C5: at $D103 A is $81 and D+$00 not yet written.
    GuestState st = Resume({0xC5});
    PutWord(&st, 0x800A, 0x3000);
    PutWord(&st, 0x3002, 0x2100);
    st.ram[0x2100] = 0x00;
    std::vector<Yield> ys = YieldsAlong(st, 8 * 260);
    const Yield *at = FirstAt(ys, 0x00D103);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->a & 0xFF, 0x81);
    EXPECT_EQ(at->ram[kD + 0x00], 0x05);
    for (uint32_t pc : {0x00D927u, 0x00D05Cu, 0x00D069u, 0x00D071u, 0x00D07Cu, 0x00D07Eu, 0x00D0B0u})
      EXPECT_NE(FirstAt(ys, pc), nullptr) << std::hex << pc;
  }
  {
    // $C7 taking its second word: at $D954 Y is still at the first operand.
    GuestState st = Resume({0xC7, 0x10, 0x20, 0x14, 0x20});
    PutWord(&st, 0x0990, 0x200C);
    st.ram[0x0961] = 0x01;
    st.ram[0x2014] = 0x00;
    std::vector<Yield> ys = YieldsAlong(st, 8 * 230);
    const Yield *at = FirstAt(ys, 0x00D954);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->y, kStream + 1);
  }
}

// ---------------------------------------------------------------------------
// Command interpreter C: D = $0A20; streams and records in bank 00. The
// stream table's offset 0 names the stream at $00:1000.

constexpr uint16_t kSeq = 0x1000;
int s_c_visited;
// Record 0 placed, record 4 moved by 3 and -2 and given tile $5A and
// attributes $C1, a wait of 2, record 1 moved by 1 and 2, the end.
const Bytes kSeqBytes = {0x10, 0x24, 0x03, 0xFE, 0x5A, 0xC1, 0x02, 0x31, 0x01, 0x02, 0x40};

GuestState InterpC(uint8_t state, uint8_t wait, uint16_t at = kSeq) {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.d = kD;
  st.a = 0x4455;
  st.ram[kD + 0x5C] = state;
  st.ram[kD + 0x5D] = wait;
  PutWord(&st, kD + 0x5E, at);
  st.ram[kD + 0x88] = 0x70;
  st.ram[kD + 0x8A] = 0x60;
  Put(&st, kSeq, kSeqBytes);
  for (uint16_t a = 0x0120; a < 0x0160; ++a) st.ram[a] = 0x11;
  return st;
}

RunResult RunC(const GuestState &st) {
  RunResult r = RunNative(0x00DA15, fn_00_DA15_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.stack_depth, 0);
  EXPECT_EQ(r.db, 0x00);
  return r;
}

TEST_F(RangeD839, InterpreterCHoldsWhileDp0FIsSet) {
  GuestState st = InterpC(0x80, 0x00);
  st.ram[kD + 0x0F] = 0x07;
  RunResult r = RunC(st);
  EXPECT_EQ(r.a, 0x0007);
  EXPECT_EQ(r.ram[kD + 0x5C], 0x80);
  EXPECT_EQ(r.ram[0x0302], 0x00);
  EXPECT_EQ(r.ram[0x0120], 0x11);
  EXPECT_EQ(r.tier_calls, 0);
}

// A start request runs the stream's commands up to its wait in the call.
TEST_F(RangeD839, InterpreterCStartRunsTheFirstCommandsAtOnce) {
  RunResult r = RunC(InterpC(0x80, 0x09));
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(r.ram[0x0302], 0xAA);
  EXPECT_EQ(r.ram[kD + 0x5C], 0x00);
  EXPECT_EQ(r.ram[kD + 0x5D], 0x02);
  EXPECT_EQ(Word(r, kD + 0x5E), kSeq + 7);
  EXPECT_EQ(r.ram[0x0120], 0x70);
  EXPECT_EQ(r.ram[0x0121], 0x60);
  EXPECT_EQ(r.ram[0x0124], 0x14);
  EXPECT_EQ(r.ram[0x0125], 0x0F);
  EXPECT_EQ(r.ram[0x0126], 0x5A);
  EXPECT_EQ(r.ram[0x0127], 0xC1);
  EXPECT_EQ(r.ram[0x0047], 0x80);
}

// A start request clears only the request bit: the offset, odd ones too,
// stays in the state (the odd offsets name the stream at $DBDB, an RTS the
// interpreter runs).
TEST_F(RangeD839, InterpreterCStartKeepsItsOffsetInTheState) {
  for (uint8_t req : {0x81, 0xFF}) {
    GuestState st = InterpC(req, 0x09);
    RunResult r = RunNative(0x00DA15, fn_00_DA15_M1X0, st);
    EXPECT_EQ(r.result, 0u) << int(req);
    EXPECT_EQ(r.ram[kD + 0x5C], req & 0x7F) << int(req);
    EXPECT_EQ(r.ram[0x0302], 0xAA) << int(req);
    EXPECT_EQ(r.ram[0x0120], 0x11) << int(req);
  }
}

// A wait of n lets the next command run at the n-th following call; 0
// acts like 1.
TEST_F(RangeD839, InterpreterCWaitsItsCount) {
  struct Case {
    uint8_t wait;
    int calls;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}};
  for (const Case &c : cases) {
    GuestState st = InterpC(0x01, c.wait, kSeq + 7);
    int calls = 0;
    for (; calls < 10; ++calls) {
      RunResult r = RunC(st);
      st.ram = r.ram;
      if (r.ram[kD + 0x5C] == 0) break;
    }
    EXPECT_EQ(calls + 1, c.calls) << int(c.wait);
    EXPECT_EQ(st.ram[0x0125], 0xE0) << int(c.wait);
    EXPECT_EQ(st.ram[0x0122], 0x11 + 2) << int(c.wait);
    EXPECT_EQ(st.ram[kD + 0x5E] | st.ram[kD + 0x5F] << 8, kSeq + 11) << int(c.wait);
  }
}

// The handlers as the step leaves them: X = A = twice the kind, Y at the
// command byte, DB $00.
RunResult RunKind(uint32_t entry, RecompFn fn, const Bytes &cmd, uint8_t kind) {
  GuestState st = InterpC(0x01, 0x00);
  st.db = 0x00;
  st.a = st.x = (uint16_t)(2 * kind);
  st.y = 0x1100;
  Put(&st, 0x1100, cmd);
  return RunNative(entry, fn, st);
}

TEST_F(RangeD839, InterpreterCKindsTwoAndThreeAddBytewise) {
  struct Case {
    const char *what;
    uint8_t b0, b1, a, b, dec;
    uint8_t e0, e1;
  } cases[] = {
      {"plain", 0x10, 0x20, 0x05, 0x06, 0, 0x15, 0x26},
      {"wraps, no carry on", 0xFF, 0x00, 0x02, 0x00, 0, 0x01, 0x00},
      {"decimal", 0x19, 0x99, 0x01, 0x01, 1, 0x20, 0x00},
  };
  for (const Case &c : cases) {
    for (int kind : {2, 3}) {
      Bytes cmd = {(uint8_t)(kind << 4 | 0x0C), c.a, c.b};
      if (kind == 2) cmd.insert(cmd.end(), {0x77, 0x88});
      cmd.push_back(0x40);
      GuestState st = InterpC(0x01, 0x00);
      st.db = 0x00;
      st.a = st.x = (uint16_t)(2 * kind);
      st.y = 0x1100;
      st.dec = c.dec;
      st.ram[0x012C] = c.b0;
      st.ram[0x012D] = c.b1;
      Put(&st, 0x1100, cmd);
      RunResult r = kind == 2 ? RunNative(0x00DA68, fn_00_DA68_M1X0, st) : RunNative(0x00DA9A, fn_00_DA9A_M1X0, st);
      EXPECT_EQ(r.result, 0u) << c.what << kind;
      EXPECT_EQ(r.tier_calls, 0) << c.what << kind;
      EXPECT_EQ(r.ram[0x012C], c.e0) << c.what << kind;
      EXPECT_EQ(r.ram[0x012D], c.e1) << c.what << kind;
      EXPECT_EQ(r.ram[0x012E], kind == 2 ? 0x77 : 0x11) << c.what << kind;
      EXPECT_EQ(r.ram[0x012F], kind == 2 ? 0x88 : 0x11) << c.what << kind;
      EXPECT_EQ(r.ram[0x0047], 0x80) << c.what << kind;
      EXPECT_EQ(Word(r, kD + 0x5E), 0x1100 + cmd.size()) << c.what << kind;
    }
  }
}

// Kinds 2 and 3 raise the upload request themselves (a wait follows, so no
// end command stores it after them).
TEST_F(RangeD839, InterpreterCKindsTwoAndThreeRaiseTheUploadRequest) {
  for (int kind : {2, 3}) {
    Bytes cmd = {(uint8_t)(kind << 4 | 0x04), 0x01, 0x01};
    if (kind == 2) cmd.insert(cmd.end(), {0x77, 0x88});
    cmd.push_back(0x03);
    RunResult r = kind == 2 ? RunKind(0x00DA68, fn_00_DA68_M1X0, cmd, 2) : RunKind(0x00DA9A, fn_00_DA9A_M1X0, cmd, 3);
    EXPECT_EQ(r.result, 0u) << kind;
    EXPECT_EQ(r.tier_calls, 0) << kind;
    EXPECT_EQ(r.ram[0x0047], 0x80) << kind;
    EXPECT_EQ(r.ram[0x0124], 0x12) << kind;
    EXPECT_EQ(r.ram[kD + 0x5D], 0x03) << kind;
    EXPECT_EQ(Word(r, kD + 0x5E), 0x1100 + cmd.size()) << kind;
  }
}

TEST_F(RangeD839, InterpreterCKindOneAndKindFour) {
  // Kind 1 writes bytes 0 and 1 only and leaves the upload request.
  RunResult r1 = RunKind(0x00DA55, fn_00_DA55_M1X0, {0x17, 0x00}, 1);
  EXPECT_EQ(r1.result, 0u);
  EXPECT_EQ(r1.ram[0x0127], 0x70);
  EXPECT_EQ(r1.ram[0x0128], 0x60);
  EXPECT_EQ(r1.ram[0x0129], 0x11);
  EXPECT_EQ(r1.ram[0x0047], 0x00);
  EXPECT_EQ(r1.ram[kD + 0x5D], 0x00);
  EXPECT_EQ(Word(r1, kD + 0x5E), 0x1102);
  // Kind 4 whatever its low nibble.
  for (uint8_t cmd : {0x40, 0x4F}) {
    RunResult r4 = RunKind(0x00DABE, fn_00_DABE_M1X0, {cmd}, 4);
    EXPECT_EQ(r4.result, 0u);
    for (uint16_t a : {0x0121, 0x0125, 0x0129}) EXPECT_EQ(r4.ram[a], 0xE0) << int(cmd) << a;
    EXPECT_EQ(r4.ram[0x012D], 0x11);
    EXPECT_EQ(r4.ram[0x0047], 0x80);
    EXPECT_EQ(r4.ram[kD + 0x5C], 0x00);
    EXPECT_EQ(Word(r4, kD + 0x5E), 0x1101);
  }
  // Kind 0: the wait is the command byte.
  RunResult r0 = RunKind(0x00DA4E, fn_00_DA4E_M1X0, {0x0B}, 0);
  EXPECT_EQ(r0.ram[kD + 0x5D], 0x0B);
  EXPECT_EQ(Word(r0, kD + 0x5E), 0x1101);
}

// A command byte $5x or above: the interpreter runs the code its word names
// (kind 5: the stream table's first word, $1000, where an RTS lies here).
TEST_F(RangeD839, InterpreterCKindsPastTheTableGoToTheInterpreter) {
  GuestState st = InterpC(0x01, 0x00, 0x1100);
  st.ram[0x1100] = 0x5F;
  st.ram[kSeq] = 0x60;
  s_c_visited = 0;
  RunResult r = RunNative(0x00DA15, fn_00_DA15_M1X0, st, [] {
    interp_bridge_add_pre_opcode_hook(0x001000, [](CpuState *, uint32_t) {
      s_c_visited++;
      return 0;
    });
  });
  EXPECT_EQ(r.result, 0u);
  EXPECT_GE(r.tier_calls, 1);
  EXPECT_EQ(s_c_visited, 1);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(Word(r, kD + 0x5E), 0x1100);
}

// ---------------------------------------------------------------------------
// The request byte and the word-set alternation (DB = 0, D = $0A20).

TEST_F(RangeD839, TheRequestByteIsTakenAtOnceOrWhenDp00HoldsOne) {
  struct Case {
    uint8_t req, dp00;
    uint8_t e7b, e0761;
  } cases[] = {{0x85, 0x00, 0x05, 0xFF}, {0x85, 0x01, 0x05, 0xFF}, {0x80, 0x01, 0x00, 0xFE},
               {0x80, 0x02, 0x80, 0xFF}, {0x80, 0x00, 0x80, 0xFF}, {0x01, 0x01, 0x01, 0xFF},
               {0x7F, 0x01, 0x7F, 0xFF}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = kD;
    st.ram[kD + 0x7B] = c.req;
    st.ram[kD + 0x00] = c.dp00;
    st.ram[0x0761] = 0xFF;
    RunResult r = RunNative(0x00DC9A, fn_00_DC9A_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.tier_calls, 0);
    EXPECT_EQ(r.ram[kD + 0x7B], c.e7b) << int(c.req) << int(c.dp00);
    EXPECT_EQ(r.ram[0x0761], c.e0761) << int(c.req) << int(c.dp00);
    EXPECT_EQ(r.xf, 0);
  }
}

const uint16_t kFixedSet[4] = {0x0187, 0x0267, 0x272C, 0x47F4};
const uint16_t kSavedSet[4] = {0x1111, 0x2222, 0x3333, 0x4444};
const uint16_t kActive[4] = {0x0AAA, 0x0BBB, 0x0CCC, 0x0DDD};

GuestState WordSets(uint8_t mode, uint8_t control) {
  GuestState st = PlainState();
  st.d = kD;
  st.ram[kD + 0x10] = mode;
  st.ram[kD + 0x7C] = control;
  for (int i = 0; i < 4; ++i) {
    PutWord(&st, kD + 0x14 + 2 * i, kSavedSet[i]);
    PutWord(&st, 0x0518 + 2 * i, kActive[i]);
  }
  return st;
}

// Which set the active words show: 'F' fixed, 'S' saved, 'A' as they were.
char Showing(const std::vector<uint8_t> &ram) {
  auto is = [&](const uint16_t *set) {
    for (int i = 0; i < 4; ++i)
      if ((ram[0x0518 + 2 * i] | ram[0x0519 + 2 * i] << 8) != set[i]) return false;
    return true;
  };
  return is(kFixedSet) ? 'F' : is(kSavedSet) ? 'S' : is(kActive) ? 'A' : '?';
}

TEST_F(RangeD839, ModeZeroWritesNothing) {
  GuestState st = WordSets(0x00, 0x05);
  RunResult r = RunNative(0x00DCB3, fn_00_DCB3_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.a & 0xFF, 0x00);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.xf, 0);
  // Everything but the stack page the call itself uses.
  EXPECT_TRUE(std::equal(r.ram.begin(), r.ram.begin() + 0x1F00, st.ram.begin()));
  EXPECT_TRUE(std::equal(r.ram.begin() + 0x2000, r.ram.end(), st.ram.begin() + 0x2000));
}

// Mode 0 goes straight to the closing REP #$10, which leaves the carry as
// the caller had it.
TEST_F(RangeD839, ModeZeroKeepsTheCarry) {
  for (uint8_t c : {0, 1}) {
    GuestState st = WordSets(0x00, 0x05);
    st.c = c;
    RunResult r = RunNative(0x00DCB3, fn_00_DCB3_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.c, c);
    EXPECT_EQ(r.xf, 0);
  }
}

// A start request saves and reloads the words; with a control other than 0
// and 3 the two sets then take turns, three calls each.
TEST_F(RangeD839, AStartRequestThenTheSetsTakeTurns) {
  GuestState st = WordSets(0x81, 0x05);
  RunResult r = RunNative(0x00DCB3, fn_00_DCB3_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(Showing(r.ram), 'A');
  EXPECT_EQ(r.ram[0x0048], 0x80);
  EXPECT_EQ(r.ram[kD + 0x10], 0x01);
  EXPECT_EQ(r.ram[kD + 0x11], 0x03);
  EXPECT_EQ(r.ram[kD + 0x13], 0x00);
  EXPECT_EQ(r.xf, 0);
  std::string seen;
  st.ram = r.ram;
  for (int call = 0; call < 9; ++call) {
    RunResult n = RunNative(0x00DCB3, fn_00_DCB3_M1X0, st);
    ASSERT_EQ(n.result, 0u);
    st.ram = n.ram;
    seen += Showing(n.ram);
  }
  EXPECT_EQ(seen, "AAFFFAAAF");
}

// Control 3 in mode 1 loads the first table entry in the same call
// (period 4, count 3: odd, the fixed set); control 0 stops.
TEST_F(RangeD839, ModeOneControls) {
  RunResult t = RunNative(0x00DCB3, fn_00_DCB3_M1X0, WordSets(0x01, 0x03));
  EXPECT_EQ(t.ram[kD + 0x10], 0x02);
  EXPECT_EQ(t.ram[kD + 0x11], 0x04);
  EXPECT_EQ(t.ram[kD + 0x12], 0x00);
  EXPECT_EQ(t.ram[kD + 0x13], 0x03);
  EXPECT_EQ(Showing(t.ram), 'F');
  RunResult s0 = RunNative(0x00DCB3, fn_00_DCB3_M1X0, WordSets(0x01, 0x00));
  EXPECT_EQ(s0.ram[kD + 0x10], 0x00);
  EXPECT_EQ(Showing(s0.ram), 'S');
  EXPECT_EQ(s0.xf, 0);
}

// The table-driven mode: every mode 2-$7F alike; the last entry before the
// end mark repeats.
TEST_F(RangeD839, TheTableDrivenModeRepeatsItsLastEntry) {
  for (uint8_t mode : {0x02, 0x40, 0x7F}) {
    GuestState st = WordSets(mode, 0x05);
    st.ram[kD + 0x11] = 0x01;
    st.ram[kD + 0x12] = 0x02;
    st.ram[kD + 0x13] = 0x01;
    RunResult r = RunNative(0x00DCB3, fn_00_DCB3_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[kD + 0x10], mode);
    EXPECT_EQ(r.ram[kD + 0x12], 0x02) << int(mode);
    EXPECT_EQ(r.ram[kD + 0x11], 0x02) << int(mode);
    EXPECT_EQ(r.ram[kD + 0x13], 0x05) << int(mode);
    EXPECT_EQ(Showing(r.ram), 'F') << int(mode);
  }
}

TEST_F(RangeD839, AStopRequest) {
  GuestState shown = WordSets(0x80, 0x05);
  for (int i = 0; i < 4; ++i) PutWord(&shown, 0x0518 + 2 * i, kFixedSet[i]);
  RunResult a = RunNative(0x00DCB3, fn_00_DCB3_M1X0, shown);
  EXPECT_EQ(a.ram[kD + 0x10], 0x00);
  EXPECT_EQ(Showing(a.ram), 'S');
  EXPECT_EQ(a.xf, 0);
  // Not showing: the mode is cleared and the index registers stay 8-bit.
  RunResult b = RunNative(0x00DCB3, fn_00_DCB3_M1X0, WordSets(0x80, 0x05));
  EXPECT_EQ(b.result, 0u);
  EXPECT_EQ(b.ram[kD + 0x10], 0x00);
  EXPECT_EQ(Showing(b.ram), 'A');
  EXPECT_EQ(b.ram[0x0048], 0x00);
  EXPECT_EQ(b.xf, 1);
}

// The two loads change only X in P (REP #$10): the carry comes back as it
// came.
TEST_F(RangeD839, TheSetLoadsKeepTheCarry) {
  struct Load {
    uint32_t addr;
    RecompFn fn;
  } loads[] = {{0x00DD43, bank_00_DD43_M1X1}, {0x00DD63, bank_00_DD63_M1X1}};
  for (uint8_t c : {0, 1}) {
    GuestState st = WordSets(0x00, 0x00);
    st.xf = 1;
    st.c = c;
    for (const Load &l : loads) {
      SCOPED_TRACE(testing::Message() << std::hex << l.addr << " carry " << +c);
      RunResult r = RunNative(l.addr, l.fn, st);
      EXPECT_EQ(r.result, 0u);
      EXPECT_EQ(r.c, c);
      EXPECT_EQ(r.xf, 0);
    }
  }
}

// The helpers: the two loads request the upload even when nothing changes.
TEST_F(RangeD839, TheSetHelpers) {
  GuestState st = WordSets(0x00, 0x00);
  st.xf = 1;
  for (int i = 0; i < 4; ++i) PutWord(&st, 0x0518 + 2 * i, kFixedSet[i]);
  RunResult f = RunNative(0x00DD43, bank_00_DD43_M1X1, st);
  EXPECT_EQ(Showing(f.ram), 'F');
  EXPECT_EQ(f.ram[0x0048], 0x80);
  EXPECT_EQ(f.xf, 0);
  EXPECT_EQ(f.x, 0x47F4);
  for (int i = 0; i < 4; ++i) PutWord(&st, 0x0518 + 2 * i, kSavedSet[i]);
  RunResult s = RunNative(0x00DD63, bank_00_DD63_M1X1, st);
  EXPECT_EQ(Showing(s.ram), 'S');
  EXPECT_EQ(s.ram[0x0048], 0x80);
  EXPECT_EQ(s.xf, 0);
  GuestState sv = WordSets(0x00, 0x00);
  sv.xf = 1;
  RunResult k = RunNative(0x00DD7F, bank_00_DD7F_M1X1, sv);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Word(k, kD + 0x14 + 2 * i), kActive[i]);
  EXPECT_EQ(k.ram[0x0048], 0x00);
  EXPECT_EQ(k.xf, 1);
  EXPECT_EQ(k.tier_calls, 0);
}

// ---------------------------------------------------------------------------
// The alternating word set $DD98 (DB = 0, D = $0A20): active words at
// $0578-$057F, the saved set at D+$22-$29, the saved $056E at D+$2A.

const uint16_t kFixed578[4] = {0x7DA8, 0x7E88, 0x7F4D, 0x7FF5};

GuestState Alternation(uint8_t req, uint8_t count, uint16_t saved56e, bool x8 = false) {
  GuestState st = PlainState();
  st.d = kD;
  st.xf = x8 ? 1 : 0;
  st.ram[kD + 0x20] = req;
  st.ram[kD + 0x21] = count;
  PutWord(&st, kD + 0x2A, saved56e);
  for (int i = 0; i < 4; ++i) {
    PutWord(&st, kD + 0x22 + 2 * i, kSavedSet[i]);
    PutWord(&st, 0x0578 + 2 * i, kActive[i]);
  }
  PutWord(&st, 0x056E, 0x1357);
  return st;
}

char Showing578(const RunResult &r, bool bytes = false) {
  auto is = [&](const uint16_t *set) {
    for (int i = 0; i < 4; ++i) {
      uint16_t w = Word(r, 0x0578 + 2 * i);
      if (bytes ? (w & 0xFF) != (set[i] & 0xFF) : w != set[i]) return false;
    }
    return true;
  };
  return is(kFixed578) ? 'F' : is(kSavedSet) ? 'S' : is(kActive) ? 'A' : '?';
}

TEST_F(RangeD839, TheAlternatingWordSetWithSixteenBitIndex) {
  struct Case {
    const char *what;
    uint8_t req, count;
    uint16_t saved;
    uint8_t e20, e21;
    char shows;
    uint16_t e56e;
    uint8_t e48;
  } cases[] = {
      {"idle", 0x00, 0x03, 0x2468, 0x00, 0x03, 'A', 0x1357, 0x00},
      {"stop, not cycling", 0x80, 0x00, 0x2468, 0x00, 0x00, 'A', 0x1357, 0x00},
      {"stop, no saved word", 0x80, 0x03, 0x0000, 0x00, 0x03, 'A', 0x1357, 0x00},
      {"stop", 0x80, 0x03, 0x2468, 0x00, 0x00, 'S', 0x2468, 0x80},
      {"start, saving", 0x81, 0x00, 0x2468, 0x01, 0x04, 'F', 0x7FFF, 0x80},
      {"start while cycling", 0x81, 0x03, 0x2468, 0x01, 0x04, 'F', 0x1357, 0x80},
      {"running from 0", 0x01, 0x00, 0x2468, 0x01, 0xFF, 'A', 0x1357, 0x00},
      {"running to 2", 0x01, 0x03, 0x2468, 0x01, 0x02, 'S', 0x1357, 0x80},
      {"running to 3", 0x01, 0x04, 0x2468, 0x01, 0x03, 'A', 0x1357, 0x00},
      {"running to 0", 0x01, 0x01, 0x2468, 0x01, 0x04, 'F', 0x1357, 0x80},
  };
  for (const Case &c : cases) {
    RunResult r = RunNative(0x00DD98, fn_00_DD98_M1X0, Alternation(c.req, c.count, c.saved));
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what;
    EXPECT_EQ(r.ram[kD + 0x20], c.e20) << c.what;
    EXPECT_EQ(r.ram[kD + 0x21], c.e21) << c.what;
    EXPECT_EQ(Showing578(r), c.shows) << c.what;
    EXPECT_EQ(Word(r, 0x056E), c.e56e) << c.what;
    EXPECT_EQ(r.ram[0x0048], c.e48) << c.what;
    if (c.req == 0x80 && c.e21 == 0 && c.count) {
      EXPECT_EQ(r.ram[kD + 0x80], 0x81) << c.what;
    }
  }
  // Starting while idle saves the active words and $056E.
  RunResult s = RunNative(0x00DD98, fn_00_DD98_M1X0, Alternation(0x81, 0x00, 0x2468));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Word(s, kD + 0x22 + 2 * i), kActive[i]);
  EXPECT_EQ(Word(s, kD + 0x2A), 0x1357);
}

// With 8-bit index registers the saved set moves as single bytes, and the
// fixed-set path reads as other instructions up to $DDBE, where the
// interpreter takes over (led on here to an RTS in work RAM).
int s_ddbe_visits;
TEST_F(RangeD839, TheAlternatingWordSetWithEightBitIndex) {
  RunResult two = RunNative(0x00DD98, fn_00_DD98_M1X1, Alternation(0x01, 0x03, 0x2468, true));
  EXPECT_EQ(two.result, 0u);
  EXPECT_EQ(two.tier_calls, 0);
  EXPECT_EQ(two.ram[kD + 0x21], 0x02);
  EXPECT_EQ(Showing578(two, true), 'S');
  for (int i = 0; i < 4; ++i) EXPECT_EQ(two.ram[0x0579 + 2 * i], kActive[i] >> 8) << i;
  EXPECT_EQ(two.ram[0x0048], 0x80);

  GuestState st = Alternation(0x01, 0x01, 0x2468, true);
  st.db = 0x7E;
  st.y = 0x0010;
  st.ram[0x7B36] = 0x02;
  st.ram[0x1E00] = 0x60;
  s_ddbe_visits = 0;
  RunResult fix = RunNative(0x00DD98, fn_00_DD98_M1X1, st, [] {
    interp_bridge_add_pre_opcode_hook(0x00DDBE, [](CpuState *, uint32_t) {
      s_ddbe_visits++;
      interp_bridge_pre_opcode_redirect(0x001E00);
      return 0;
    });
  });
  EXPECT_EQ(fix.result, 0u);
  EXPECT_EQ(s_ddbe_visits, 1);
  EXPECT_EQ(fix.ram[kD + 0x21], 0x04);
  EXPECT_EQ(fix.y, 0x000F);
  EXPECT_EQ(fix.ram[0x7B36] & 0x7F, 0x01);
  EXPECT_EQ(fix.ram[0x0048], 0x00);
  EXPECT_EQ(Showing578(fix), 'A');
  EXPECT_EQ(fix.s, kStackTop);
}

// ---------------------------------------------------------------------------
// The two timed slots $DE27 and their step $DE9C (DB = 0, D = $0A20); both
// index widths give the same results.

TEST_F(RangeD839, TheSlotStepCountsAndAnswers) {
  struct Case {
    uint8_t count, e34, e80, a;
  } cases[] = {{0x01, 0x0C, 0x81, 10}, {0x00, 0xFF, 0x00, 0x90}, {0x05, 0x04, 0x81, 14},
               {0x06, 0x05, 0x00, 12}, {0x09, 0x08, 0x81, 12}, {0x0A, 0x09, 0x00, 10},
               {0x0D, 0x0C, 0x81, 10}, {0x02, 0x01, 0x00, 14}};
  for (const Case &c : cases) {
    for (int x8 = 0; x8 < 2; ++x8) {
      GuestState st = PlainState();
      st.d = kD;
      st.xf = (uint8_t)x8;
      st.ram[kD + 0x34] = c.count;
      RunResult r = x8 ? RunNative(0x00DE9C, bank_00_DE9C_M1X1, st) : RunNative(0x00DE9C, bank_00_DE9C_M1X0, st);
      EXPECT_EQ(r.result, 0u);
      EXPECT_EQ(r.ram[kD + 0x34], c.e34) << int(c.count) << x8;
      EXPECT_EQ(r.ram[kD + 0x80], c.e80) << int(c.count) << x8;
      EXPECT_EQ(r.a & 0xFF, c.a) << int(c.count) << x8;
      EXPECT_EQ(r.ram[kD + 0x07], c.a) << int(c.count) << x8;
    }
  }
}

TEST_F(RangeD839, TheTwoTimedSlots) {
  struct Case {
    const char *what;
    uint8_t s30, s31, l32, l33, cancel, v0b2d, d92;
    uint8_t e30, e31, e32, e33, e34, e92, e95, e80;
  } cases[] = {
      {"idle", 0x00, 0x00, 0x50, 0x50, 0, 0x20, 0x33, 0x00, 0x00, 0x50, 0x50, 0x05, 0x33, 0x44, 0x00},
      {"both arming", 0x80, 0x80, 0x50, 0x50, 0, 0x20, 0x33, 0x01, 0x80, 0x2A, 0x50, 0x0C, 0x0A, 0x0A, 0x81},
      {"arming, cancelled", 0x80, 0x00, 0x50, 0x50, 1, 0x20, 0x33, 0x00, 0x00, 0x2A, 0x50, 0x0D, 0x00, 0x00, 0x00},
      {"both running", 0x01, 0x01, 0x50, 0x50, 0, 0x20, 0x33, 0x01, 0x01, 0x50, 0x50, 0x04, 0x0E, 0x0E, 0x81},
      {"slot 0 at its limit", 0x01, 0x01, 0x10, 0x50, 0, 0x20, 0x33, 0x00, 0x01, 0x10, 0x50, 0x04, 0x00, 0x0E, 0x81},
      {"slot 1 at its limit", 0x00, 0x01, 0x50, 0x20, 0, 0x20, 0x33, 0x00, 0x00, 0x50, 0x20, 0x05, 0x33, 0x00, 0x81},
      {"slot 0 at its limit alone", 0x01, 0x00, 0x10, 0x50, 0, 0x20, 0x33, 0x00, 0x00, 0x10, 0x50, 0x05, 0x00, 0x44, 0x81},
  };
  for (const Case &c : cases) {
    for (int x8 = 0; x8 < 2; ++x8) {
      GuestState st = PlainState();
      st.d = kD;
      st.xf = (uint8_t)x8;
      st.ram[kD + 0x30] = c.s30;
      st.ram[kD + 0x31] = c.s31;
      st.ram[kD + 0x32] = c.l32;
      st.ram[kD + 0x33] = c.l33;
      st.ram[kD + 0x34] = 0x05;
      st.ram[kD + 0x7F] = c.cancel;
      st.ram[kD + 0x92] = c.d92;
      st.ram[kD + 0x95] = 0x44;
      st.ram[0x0B2D] = c.v0b2d;
      RunResult r = x8 ? RunNative(0x00DE27, fn_00_DE27_M1X1, st) : RunNative(0x00DE27, fn_00_DE27_M1X0, st);
      EXPECT_EQ(r.result, 0u) << c.what;
      EXPECT_EQ(r.tier_calls, 0) << c.what;
      EXPECT_EQ(r.s, kStackTop) << c.what;
      EXPECT_EQ(r.xf, x8) << c.what;
      EXPECT_EQ(r.ram[kD + 0x30], c.e30) << c.what << x8;
      EXPECT_EQ(r.ram[kD + 0x31], c.e31) << c.what << x8;
      EXPECT_EQ(r.ram[kD + 0x32], c.e32) << c.what << x8;
      EXPECT_EQ(r.ram[kD + 0x33], c.e33) << c.what << x8;
      EXPECT_EQ(r.ram[kD + 0x34], c.e34) << c.what << x8;
      EXPECT_EQ(r.ram[kD + 0x92], c.e92) << c.what << x8;
      EXPECT_EQ(r.ram[kD + 0x95], c.e95) << c.what << x8;
      EXPECT_EQ(r.ram[kD + 0x80], c.e80) << c.what << x8;
    }
  }
}

// ---------------------------------------------------------------------------
// The record writers $DF28 and $DFA3 (DB = $7E, D = $0A20, the four records
// at $7E:2100), the shift routine $E097 and the two entries the interpreter
// alone runs.

constexpr uint16_t kRecords = 0x2100;

TEST_F(RangeD839, TheRecordWritersAndTheInterpreterOnlyEntriesHaveTheirRows) {
  EXPECT_TRUE(RowHoldsOnly(0x00DF28, 2, fn_00_DF28_M1X0));
  EXPECT_TRUE(RowHoldsOnly(0x00DFA3, 2, fn_00_DFA3_M1X0));
  EXPECT_TRUE(RowHoldsOnly(0x00E097, 0, fn_00_E097_M0X0));
  for (uint32_t addr : {0x00DEBBu, 0x00DEF5u}) {
    const DispatchEntry *row = DispatchRow(addr);
    ASSERT_NE(row, nullptr) << std::hex << addr;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(row->fn[i], nullptr) << std::hex << addr << " " << i;
  }
  EXPECT_EQ(DispatchRowsIn(0x00DEBB, 0x00E097), 5u);
}

// The aliases of $DEBB and $DEF5 always hand the entry to the interpreter
// (their test code marks $7E:1F00); $E097's runs natively only with M0X0
// (with M0X1 its bytes decode the same in the interpreter).
TEST_F(RangeD839, InterpreterOnlyEntriesAndTheShiftAliasUnderOtherFlags) {
  struct Case {
    void (*alias)(CpuState *);
    uint8_t m, x;
    bool native;
    uint8_t mark;
  } cases[] = {{fn_00_DEBB, 1, 0, false, 0xBB}, {fn_00_DEBB, 0, 1, false, 0xBB},
               {fn_00_DEF5, 1, 0, false, 0xF5}, {fn_00_DEF5, 0, 0, false, 0xF5},
               {fn_00_E097, 0, 0, true, 0x00},  {fn_00_E097, 0, 1, false, 0x00}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.m = c.m;
    st.xf = c.x;
    st.a = 0x1234;
    st.n = 1;
    EXPECT_EQ(RunAlias(st, 0x00, c.alias, AliasCaller::kHost) == 0, c.native)
        << int(c.m) << int(c.x) << " " << int(c.mark);
    EXPECT_EQ(g_ram[0x1F00], c.mark) << int(c.m) << int(c.x);
    if (c.mark == 0) {
      EXPECT_EQ(g_cpu.A, 0xFF12) << int(c.x);
    }
    Shutdown();
  }
}

TEST_F(RangeD839, TheShiftRoutineExtendsTheHighByteWithTheEntrySign) {
  struct Case {
    uint16_t a;
    uint8_t n;
    uint16_t result;
    uint8_t en, ez;
  } cases[] = {{0x1234, 1, 0xFF12, 1, 0}, {0xFF80, 0, 0x00FF, 0, 0}, {0x00FF, 0, 0x0000, 0, 1},
               {0x0080, 1, 0xFF00, 1, 0}, {0x8000, 0, 0x0080, 0, 0}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.m = 0;
    st.xf = 0;
    st.a = c.a;
    st.n = c.n;
    RunResult r = RunNative(0x00E097, fn_00_E097_M0X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.a, c.result) << std::hex << c.a << " " << int(c.n);
    EXPECT_EQ(r.n, c.en) << std::hex << c.a;
    EXPECT_EQ(r.z, c.ez) << std::hex << c.a;
    EXPECT_EQ(r.m, 0);
  }
}

GuestState Records() {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.d = kD;
  st.y = kRecords - 0x0100;
  for (int i = 0; i < 16; ++i) st.ram[kRecords + i] = (uint8_t)(0xA0 + i);
  return st;
}

TEST_F(RangeD839, TheRecordPositionWriter) {
  struct Case {
    const char *what;
    uint8_t f6, f7;
    uint16_t w8a, w88;
    uint8_t b8c;
    bool in_range;
    uint8_t y01, y23, x02, x13, f1;  // f1 from $00
    uint16_t h;                        // the left column's word at D+$F3
  } cases[] = {
      {"v $00DF, mirrored", 0x05, 0x5F, 0x0080, 0x0100, 0x01, true, 0xDF, 0xEF, 0xDB, 0xEB, 0x00, 0x00DB},
      {"v $00E0", 0x05, 0x60, 0x0080, 0x0100, 0x01, false, 0, 0, 0, 0, 0, 0},
      {"v $FFE0", 0xF8, 0xE0, 0x0000, 0x0010, 0x00, true, 0xE0, 0xF0, 0x08, 0x18, 0x00, 0x0008},
      {"v $FFDF", 0xF8, 0xDF, 0x0000, 0x0010, 0x00, false, 0, 0, 0, 0, 0, 0},
      {"right column past $FF", 0x78, 0x10, 0x0000, 0x0080, 0x00, true, 0x10, 0x20, 0xF8, 0x08, 0x44, 0x00F8},
      {"negative left column", 0xF0, 0x10, 0x0000, 0x0000, 0x02, true, 0x10, 0x20, 0xF0, 0x00, 0x11, 0xFFF0},
  };
  for (const Case &c : cases) {
    GuestState st = Records();
    st.x = 0x0004;
    st.ram[kD + 0xF5] = 0x77;
    st.ram[kD + 0xF6] = c.f6;
    st.ram[kD + 0xF7] = c.f7;
    PutWord(&st, kD + 0x8A, c.w8a);
    PutWord(&st, kD + 0x88, c.w88);
    st.ram[kD + 0x8C] = c.b8c;
    st.ram[kD + 0xF1] = 0x00;
    PutWord(&st, kD + 0x05, 0x3000);  // the pointer at D+$01+X
    PutWord(&st, 0x3000, 0x0105);
    RunResult r = RunNative(0x00DF28, fn_00_DF28_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    if (c.in_range) {
      EXPECT_EQ(r.m, 1) << c.what;
      const uint8_t y[4] = {c.y01, c.y01, c.y23, c.y23}, x[4] = {c.x02, c.x13, c.x02, c.x13};
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r.ram[kRecords + 4 * k], x[k]) << c.what << " record " << k;
        EXPECT_EQ(r.ram[kRecords + 4 * k + 1], y[k]) << c.what << " record " << k;
        EXPECT_EQ(r.ram[kRecords + 4 * k + 2], 0xA2 + 4 * k) << c.what << " record " << k;
      }
      EXPECT_EQ(r.ram[kD + 0xF1], c.f1) << c.what;
      EXPECT_EQ(Word(r, kD + 0xF3), c.h) << c.what;
    } else {
      // 16-bit stores of $99E0 | $0105 from byte 1 of record 1 on.
      EXPECT_EQ(r.m, 0) << c.what;
      EXPECT_EQ(r.a, 0x99E5) << c.what;
      for (int k = 1; k < 4; ++k) EXPECT_EQ(Word(r, kRecords + 4 * k + 1), 0x99E5) << c.what << k;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ram[kRecords + i], 0xA0 + i) << c.what << " record 0";
      EXPECT_EQ(r.ram[kD + 0xF1], 0x00) << c.what;
    }
  }
}

struct ValueRun {
  uint8_t a, z, b8c, t, d0, d1;
};

RunResult RunValueWriter(const ValueRun &v) {
  GuestState st = Records();
  st.a = v.a;
  st.z = v.z;
  st.ram[kD + 0x8C] = v.b8c;
  st.ram[kD + 0xF0] = v.t;
  st.ram[0x00D0] = v.d0;
  st.ram[0x00D1] = v.d1;
  st.ram[0x00D2] = 0x5A;
  return RunNative(0x00DFA3, fn_00_DFA3_M1X0, st);
}

TEST_F(RangeD839, TheRecordValueWriter) {
  struct Case {
    const char *what;
    ValueRun in;
    uint8_t tile[4];  // byte 2 of records 0-3
    uint8_t attr, d0, d1, d2;
  } cases[] = {
      {"in order", {0x01, 0, 0x00, 0x20, 0x31, 0x44}, {0x20, 0x22, 0x24, 0x26}, 0x31, 0x31, 0x44, 0x5A},
      {"columns swapped, bytes exchanged", {0x80, 0, 0x00, 0x20, 0x11, 0x22}, {0x22, 0x20, 0x26, 0x24}, 0x51, 0x22, 0x11, 0x11},
      {"rows swapped, bytes exchanged", {0xC0, 0, 0x05, 0x20, 0x11, 0x22}, {0x24, 0x26, 0x20, 0x22}, 0xA2, 0x22, 0x11, 0x11},
      {"both swapped", {0x40, 0, 0x05, 0x20, 0x11, 0x22}, {0x26, 0x24, 0x22, 0x20}, 0xE2, 0x11, 0x22, 0x5A},
      {"columns swapped by D+$8C", {0x00, 0, 0x05, 0x20, 0x11, 0x22}, {0x22, 0x20, 0x26, 0x24}, 0x62, 0x11, 0x22, 0x5A},
      {"t = $FE", {0x01, 0, 0x00, 0xFE, 0x31, 0x44}, {0xFE, 0x00, 0x02, 0x04}, 0x31, 0x31, 0x44, 0x5A},
      // Only bits 6 and 7 of A choose: the bits below them change nothing.
      {"in order, bits 0-5 set", {0x3F, 0, 0x00, 0x20, 0x31, 0x44}, {0x20, 0x22, 0x24, 0x26}, 0x31, 0x31, 0x44, 0x5A},
      {"both swapped, bits 0-5 set", {0x7F, 0, 0x05, 0x20, 0x11, 0x22}, {0x26, 0x24, 0x22, 0x20}, 0xE2, 0x11, 0x22, 0x5A},
  };
  for (const Case &c : cases) {
    RunResult r = RunValueWriter(c.in);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(r.ram[kRecords + 4 * k + 2], c.tile[k]) << c.what << " record " << k;
      EXPECT_EQ(r.ram[kRecords + 4 * k + 3], c.attr) << c.what << " record " << k;
      EXPECT_EQ(r.ram[kRecords + 4 * k], 0xA0 + 4 * k) << c.what << " record " << k;
      EXPECT_EQ(r.ram[kRecords + 4 * k + 1], 0xA1 + 4 * k) << c.what << " record " << k;
    }
    EXPECT_EQ(r.a & 0xFF, c.attr) << c.what;
    EXPECT_EQ(r.ram[0x00D0], c.d0) << c.what;
    EXPECT_EQ(r.ram[0x00D1], c.d1) << c.what;
    EXPECT_EQ(r.ram[0x00D2], c.d2) << c.what;
  }
}

// Z set at entry, whatever A holds: $E0 into byte 1 of every record only.
TEST_F(RangeD839, TheRecordValueWriterWithZSetHidesTheRecords) {
  for (uint8_t a : {0x00, 0x01, 0xC0}) {
    RunResult r = RunValueWriter({a, 1, 0x05, 0x20, 0x11, 0x22});
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.a & 0xFF, 0xE0) << int(a);
    EXPECT_EQ(r.m, 1);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(r.ram[kRecords + 4 * k + 1], 0xE0) << int(a) << " record " << k;
      for (int b : {0, 2, 3}) EXPECT_EQ(r.ram[kRecords + 4 * k + b], 0xA0 + 4 * k + b) << int(a) << k << b;
    }
    EXPECT_EQ(r.ram[0x00D0], 0x11);
    EXPECT_EQ(r.ram[0x00D1], 0x22);
    EXPECT_EQ(r.ram[0x00D2], 0x5A);
  }
}

// Two calls with bit 7 set put the common bytes back as they were.
TEST_F(RangeD839, TwoExchangesRestoreTheCommonBytes) {
  GuestState st = Records();
  st.a = 0x80;
  st.ram[0x00D0] = 0x11;
  st.ram[0x00D1] = 0x22;
  RunResult once = RunNative(0x00DFA3, fn_00_DFA3_M1X0, st);
  st.ram = once.ram;
  st.a = 0x80;
  RunResult twice = RunNative(0x00DFA3, fn_00_DFA3_M1X0, st);
  EXPECT_EQ(twice.ram[0x00D0], 0x11);
  EXPECT_EQ(twice.ram[0x00D1], 0x22);
  EXPECT_EQ(twice.ram[0x00D2], 0x22);
}

// ---------------------------------------------------------------------------
// The word-run decoder $E0A3 (DB = $7E, D = $0A20, the stream at $7E:2000):
// words go to bank 0 at D+X, falling from $051A or rising from $0500.

constexpr uint16_t kRunStream = 0x2000;

GuestState Decoder(uint8_t mode, uint8_t h84, uint8_t h85, const Bytes &stream, uint16_t at = kRunStream) {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.d = kD;
  st.y = at;
  st.ram[kD + 0x8C] = mode;
  st.ram[kD + 0x84] = h84;
  st.ram[kD + 0x85] = h85;
  PutWord(&st, kD + 0xF5, 0x7856);
  for (size_t i = 0; i < stream.size(); ++i) st.ram[(uint16_t)(at + i)] = stream[i];
  return st;
}

// The words of a run: count words from D+first, each step apart, starting
// at value and moving by delta.
struct WordRun {
  uint16_t first;
  int step, count;
  uint16_t value;
  int delta;
};

// Every word of the runs is where they say, and the output area holds no
// other nonzero byte.
void ExpectWords(const RunResult &r, const std::vector<WordRun> &runs, const char *what) {
  std::vector<uint8_t> expect(0x1000, 0);
  for (const WordRun &w : runs) {
    for (int k = 0; k < w.count; ++k) {
      uint16_t at = (uint16_t)(w.first + w.step * k), v = (uint16_t)(w.value + w.delta * k);
      expect[at] = (uint8_t)v;
      expect[at + 1] = (uint8_t)(v >> 8);
    }
  }
  int shown = 0;
  for (uint16_t at = 0x0100; at < 0x0800 && shown < 4; ++at) {
    if (r.ram[kD + at] == expect[at]) continue;
    ++shown;
    ADD_FAILURE() << what << ": D+$" << std::hex << at << " holds " << int(r.ram[kD + at]) << ", not "
                  << int(expect[at]);
  }
}

struct DecoderCase {
  const char *what;
  uint8_t h84;
  Bytes stream;
  std::vector<WordRun> words;
  uint16_t end_pointer;  // D+$F7 at the end
  uint16_t consumed;     // stream bytes read
  int f5;                // D+$F5-$F6 at the end, or -1 for its start $7856
};

void RunDecoderTable(uint8_t mode, const std::vector<DecoderCase> &cases) {
  for (const DecoderCase &c : cases) {
    RunResult r = RunNative(0x00E0A3, fn_00_E0A3_M1X0, Decoder(mode, c.h84, 0x00, c.stream));
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.stack_depth, 0) << c.what;
    ExpectWords(r, c.words, c.what);
    EXPECT_EQ(Word(r, kD + 0xF7), c.end_pointer) << c.what;
    EXPECT_EQ(r.y, kRunStream + c.consumed) << c.what;
    EXPECT_EQ(Word(r, kD + 0xF5), c.f5 < 0 ? 0x7856 : c.f5) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
    EXPECT_EQ(r.xf, 0) << c.what;
  }
}

TEST_F(RangeD839, TheWordRunDecoderEntriesHaveTheirRows) {
  struct Row {
    uint32_t addr;
    const char *what;
  } rows[] = {{0x00E0A3, "entry"}, {0x00E0F4, "0"}, {0x00E0F6, "end"}, {0x00E106, "1"}, {0x00E117, "2"},
              {0x00E139, "5"},     {0x00E14E, "6"}, {0x00E169, "3"},   {0x00E186, "4"}, {0x00E1E5, "0"},
              {0x00E1E7, "end"},   {0x00E1F7, "1"}, {0x00E208, "2"},   {0x00E210, "5"}, {0x00E224, "6"},
              {0x00E23F, "3"},     {0x00E25C, "4"}};
  for (const Row &row : rows) {
    const DispatchEntry *e = DispatchRow(row.addr);
    ASSERT_NE(e, nullptr) << std::hex << row.addr;
    EXPECT_TRUE(RowHoldsOnly(row.addr, 2, e->fn[2])) << std::hex << row.addr << " " << row.what;
  }
  EXPECT_EQ(DispatchRowsIn(0x00E0A3, 0x00E270), 17u);
}

// The mode, the set-up cells and the ending bytes, in both modes.
TEST_F(RangeD839, TheWordRunDecoderSetsUpItsModeAndEnds) {
  struct Case {
    const char *what;
    uint8_t mode, h84, h85, end;
    uint16_t pointer;
    uint8_t h0;
    uint16_t a, x;
  } cases[] = {
      {"falling, $00", 0x01, 0x00, 0x00, 0x00, 0x051A, 0x40, 0x00, 0x0000},
      {"falling with $80 in D+$8C", 0x80, 0x03, 0x10, 0x00, 0x051A, 0x53, 0x00, 0x0000},
      {"rising, bit 6 from D+$84", 0x00, 0x41, 0x02, 0x00, 0x0500, 0x43, 0x00, 0x0000},
      {"falling, $8F", 0x01, 0x00, 0x00, 0x8F, 0x051A, 0x40, 0x0F, 0x0010},
      {"rising, $7A", 0x00, 0x00, 0x00, 0x7A, 0x0500, 0x00, 0x0A, 0x000E},
      {"rising, $FF", 0x00, 0x01, 0x00, 0xFF, 0x0500, 0x01, 0x0F, 0x001E},
  };
  for (const Case &c : cases) {
    RunResult r = RunNative(0x00E0A3, fn_00_E0A3_M1X0, Decoder(c.mode, c.h84, c.h85, {c.end}));
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    ExpectWords(r, {}, c.what);
    for (int cell : {0xF2, 0xF4, 0x83}) EXPECT_EQ(r.ram[kD + cell], c.h0) << c.what << " " << cell;
    EXPECT_EQ(r.ram[kD + 0xF3], 0x00) << c.what;
    EXPECT_EQ(Word(r, kD + 0xF7), c.pointer) << c.what;
    EXPECT_EQ(r.ram[kD + 0xF0], c.a) << c.what;
    EXPECT_EQ(r.a, c.a) << c.what;
    EXPECT_EQ(r.x, c.x) << c.what;
    EXPECT_EQ(r.z, c.a == 0) << c.what;
    EXPECT_EQ(r.y, kRunStream + 1) << c.what;
  }
  // A command byte at DB:$FFFF: the next one is read at DB:$0000.
  GuestState st = Decoder(0x00, 0x00, 0x00, {0x11, 0x00}, 0xFFFF);
  RunResult w = RunNative(0x00E0A3, fn_00_E0A3_M1X0, st);
  EXPECT_EQ(w.result, 0u);
  EXPECT_EQ(w.y, 0x0001);
  ExpectWords(w, {{0x0500, 2, 1, 0x0000, 0}}, "wrapping stream");
  EXPECT_EQ(Word(w, kD + 0xF7), 0x0502);
}

// H0 is $40 in falling mode (D+$84 = D+$85 = 0) unless a case sets D+$84;
// the runs first toggle H0 = $52 to $12.
TEST_F(RangeD839, FallingWordRuns) {
  RunDecoderTable(0x01, {
      {"fill $1E, then $20", 0x00, {0x1E, 0x20, 0x00}, {{0x051A, -2, 14, 0x4000, 0}}, 0x0536, 3, -1},
      {"fill $10", 0x00, {0x10, 0x00}, {{0x051A, -2, 256, 0x4000, 0}}, 0x031A, 2, -1},
      {"literal $52", 0x20, {0x52, 0x41, 0x42, 0x00}, {{0x051A, -2, 2, 0x6041, 1}}, 0x0516, 4, -1},
      {"literal $50", 0x00, [] { Bytes b{0x50}; for (int i = 0; i < 256; ++i) b.push_back((uint8_t)i); b.push_back(0); return b; }(),
       {{0x051A, -2, 256, 0x4000, 1}}, 0x031A, 258, -1},
      {"rising runs $32, $42", 0x12, {0x01, 0x32, 0xFF, 0x42, 0x00},
       {{0x051A, -2, 2, 0x12FF, 1}, {0x0516, -2, 2, 0x1301, 1}}, 0x0512, 5, 0x1303},
      {"falling run $62", 0x12, {0x01, 0x62, 0x00, 0x00}, {{0x051A, -2, 2, 0x1200, -1}}, 0x0516, 4, 0x1256},
      {"toggle twice", 0x05, {0x01, 0x01, 0x00}, {}, 0x051A, 3, 0x4556},
  });
  RunResult t = RunNative(0x00E0A3, fn_00_E0A3_M1X0, Decoder(0x01, 0x05, 0x00, {0x01, 0x01, 0x00}));
  for (int cell : {0x83, 0xF2, 0xF6}) EXPECT_EQ(t.ram[kD + cell], 0x45) << cell;
}

TEST_F(RangeD839, RisingWordRuns) {
  RunDecoderTable(0x00, {
      {"fill $1E, then $20", 0x00, {0x1E, 0x20, 0x00}, {{0x0500, 2, 14, 0x0000, 0}}, 0x051C, 3, -1},
      {"fill $22", 0x40, {0x22, 0x00}, {{0x0500, 2, 2, 0x4000, 0}}, 0x0504, 2, -1},
      {"fill $12", 0x40, {0x12, 0x00}, {{0x0500, 2, 2, 0x4000, 0}}, 0x0504, 2, -1},
      {"fill $10", 0x40, {0x10, 0x00}, {{0x0500, 2, 256, 0x4000, 0}}, 0x0700, 2, -1},
      {"literal $52", 0x60, {0x52, 0x41, 0x42, 0x00}, {{0x0500, 2, 2, 0x6041, 1}}, 0x0504, 4, -1},
      {"literal $50", 0x01, [] { Bytes b{0x50}; for (int i = 0; i < 256; ++i) b.push_back((uint8_t)i); b.push_back(0); return b; }(),
       {{0x0500, 2, 256, 0x0100, 1}}, 0x0700, 258, -1},
      {"rising runs $32, $42", 0x12, {0x32, 0xFF, 0x42, 0x00},
       {{0x0500, 2, 2, 0x12FF, 1}, {0x0504, 2, 2, 0x1301, 1}}, 0x0508, 4, 0x1303},
      {"falling run $62", 0x12, {0x62, 0x00, 0x00}, {{0x0500, 2, 2, 0x1200, -1}}, 0x0504, 3, -1},
      {"toggle", 0x12, {0x01, 0x00}, {}, 0x0500, 2, 0x5256},
  });
}

// Opcode 2 of the falling mode steps the pointer by $38 in decimal when the
// D flag is set.
TEST_F(RangeD839, TheFallingFillStepAddsInDecimal) {
  for (uint8_t dec : {0, 1}) {
    GuestState st = Decoder(0x01, 0x00, 0x00, {0x00});
    st.x = 0x0004;
    st.a = 0x0000;
    st.dec = dec;
    PutWord(&st, kD + 0xF7, 0x0512);
    RunResult r = RunNative(0x00E117, fn_00_E117_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r, kD + 0xF7), dec ? 0x0550 : 0x054A) << int(dec);
    EXPECT_EQ(r.dec, dec);
  }
}

// ---------------------------------------------------------------------------
// The strip buffer $E271 (D = $0A20, DB = 0) and the state dispatcher $E33D.

TEST_F(RangeD839, TheStripBufferAndDispatcherEntriesHaveTheirRows) {
  EXPECT_TRUE(RowHoldsOnly(0x00E271, 2, fn_00_E271_M1X0));
  EXPECT_TRUE(RowHoldsOnly(0x00E2AA, 0, bank_00_E2AA_M0X0));
  EXPECT_TRUE(RowHoldsOnly(0x00E2B5, 0, bank_00_E2B5_M0X0));
  EXPECT_TRUE(RowHoldsOnly(0x00E304, 0, bank_00_E304_M0X0));
  EXPECT_TRUE(RowHoldsOnly(0x00E33D, 2, fn_00_E33D_M1X0));
  EXPECT_TRUE(RowHoldsOnly(0x00E399, 2, fn_00_E399_M1X0));
  EXPECT_TRUE(RowHoldsOnly(0x00E456, 2, fn_00_E456_M1X0));
  EXPECT_TRUE(RowHoldsOnly(0x00E4A6, 2, bank_00_E4A6_M1X0));
  EXPECT_TRUE(RowHoldsOnly(0x00E5A3, 2, bank_00_E5A3_M1X0));
}

constexpr uint16_t kRow1 = 0x515A, kRow2 = 0x519A;

uint8_t RomByte(uint16_t addr) { return GuestImage()[addr - 0x8000]; }

GuestState StripRequest(uint8_t dd, uint8_t b5b = 0, uint8_t b37d = 0) {
  GuestState st = PlainState();
  st.d = kD;
  st.ram[kD + 0xDD] = dd;
  st.a = 0xFF00;  // the caller's high byte of A: the table index is the request's low seven bits alone
  st.ram[0x005B] = b5b;
  st.ram[0x037D] = b37d;
  // The rows and the bytes past them up to $7E:52B9, which no path writes.
  for (int i = 0; i < 0x160; ++i) st.ram[kRow1 + i] = (uint8_t)(0x40 + i);
  return st;
}

TEST_F(RangeD839, TheStripBufferServesItsRequest) {
  struct Case {
    const char *what;
    uint8_t dd, b5b, b37d;
    char rows;  // '-' untouched, 'B' blanked, 'AB' rows A and B, 'C' row C into row 2
    bool queued;
  } cases[] = {
      {"no request", 0x00, 0, 0, '-', false}, {"$005B set", 0x05, 1, 0, '-', false},
      {"list pending", 0x05, 0, 0x80, '-', false}, {"blank", 0x05, 0, 0, 'B', true},
      {"rows A and B", 0x82, 0, 0, 'A', true},   {"row C", 0x84, 0, 0, 'C', true},
  };
  for (const Case &c : cases) {
    GuestState st = StripRequest(c.dd, c.b5b, c.b37d);
    RunResult r = RunNative(0x00E271, fn_00_E271_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.d, kD) << c.what;
    EXPECT_EQ(r.db, 0x00) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
    for (int i = 0; i < 0x160; ++i) {
      uint8_t before = st.ram[kRow1 + i], want = before;
      if (c.rows == 'B' && i % 2 == 0 && i <= 0x4A) want = 0xFF;
      if (c.rows == 'A' && i < 12) want = RomByte((uint16_t)(0xE319 + i));
      if ((c.rows == 'A' || c.rows == 'C') && i >= 0x40 && i < 0x4C)
        want = RomByte((uint16_t)((c.rows == 'A' ? 0xE325 : 0xE331) + i - 0x40));
      EXPECT_EQ(r.ram[kRow1 + i], want) << c.what << " $" << std::hex << kRow1 + i;
    }
    EXPECT_EQ(r.ram[kD + 0xDD], c.queued ? 0x00 : c.dd) << c.what;
    if (!c.queued) {
      EXPECT_EQ(r.ram[0x037D], c.b37d) << c.what;
      EXPECT_EQ(r.ram[0x037F], 0x00) << c.what;
      continue;
    }
    const uint8_t list[17] = {0x80, 0xAD, 0x4C, 0x5A, 0x51, 0x7E, 0x0C, 0x00, 0x80,
                              0xCD, 0x4C, 0x9A, 0x51, 0x7E, 0x0C, 0x00, 0x7F};
    for (int i = 0; i < 17; ++i) EXPECT_EQ(r.ram[0x037F + i], list[i]) << c.what << " list byte " << i;
    EXPECT_EQ(r.ram[0x037D], 0x80) << c.what;
    EXPECT_EQ(r.a & 0xFF, 0x80) << c.what;
    EXPECT_EQ(r.x, 0x000C) << c.what;
  }
}

// No path between the entry and the return touches the carry (the REP #$20
// of the copy path and the SEP #$20 before the list change only M): the
// caller gets its own back.
TEST_F(RangeD839, TheStripBufferKeepsTheCarry) {
  for (uint8_t dd : {0x05, 0x82, 0x84}) {
    for (uint8_t c : {0, 1}) {
      GuestState st = StripRequest(dd);
      st.c = c;
      RunResult r = RunNative(0x00E271, fn_00_E271_M1X0, st);
      EXPECT_EQ(r.result, 0u) << int(dd);
      EXPECT_EQ(r.ram[0x037D], 0x80) << int(dd);
      EXPECT_EQ(r.c, c) << int(dd);
    }
  }
}

// Index 0 runs the word at $E2A4 in the interpreter (test data: the exit's
// own pulls), so nothing of the list is written.
TEST_F(RangeD839, TheStripBufferIndexZeroGoesToTheInterpreter) {
  RunResult r = RunNative(0x00E271, fn_00_E271_M1X0, StripRequest(0x80));
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.tier_calls, 1);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.d, kD);
  EXPECT_EQ(r.m, 0);
  EXPECT_EQ(r.ram[kD + 0xDD], 0x00);
  EXPECT_EQ(r.ram[0x037D], 0x00);
  EXPECT_EQ(r.ram[kRow1], 0x40);
}

// An index above 5 keeps its low bit: request $87 runs the word at
// $E2A4 + 7 (not the one at $E2A4 + 6) in the interpreter and leaves dp $DD
// at $07. Both words are sent on to the exit's pulls at $E301.
int s_index7_visits, s_index6_visits;
uint16_t s_index7_target, s_index6_target;

TEST_F(RangeD839, TheStripBufferIndexSevenKeepsItsLowBit) {
  s_index7_target = (uint16_t)(RomByte(0xE2AB) | RomByte(0xE2AC) << 8);
  s_index6_target = (uint16_t)(RomByte(0xE2AA) | RomByte(0xE2AB) << 8);
  ASSERT_NE(s_index7_target, s_index6_target);
  s_index7_visits = s_index6_visits = 0;
  RunResult r = RunNative(0x00E271, fn_00_E271_M1X0, StripRequest(0x87), [] {
    interp_bridge_add_pre_opcode_hook(s_index7_target, [](CpuState *, uint32_t) {
      s_index7_visits++;
      interp_bridge_pre_opcode_redirect(0x00E301);
      return 0;
    });
    interp_bridge_add_pre_opcode_hook(s_index6_target, [](CpuState *, uint32_t) {
      s_index6_visits++;
      interp_bridge_pre_opcode_redirect(0x00E301);
      return 0;
    });
  });
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(s_index7_visits, 1);
  EXPECT_EQ(s_index6_visits, 0);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.d, kD);
  EXPECT_EQ(r.ram[kD + 0xDD], 0x07);
  EXPECT_EQ(r.ram[0x037D], 0x00);
}

TEST_F(RangeD839, TheSixWordCopyAdvancesBothPointers) {
  GuestState st = PlainState();
  st.m = 0;
  st.xf = 0;
  st.db = 0x7E;
  st.d = kD;
  st.x = 0x5000;
  st.y = 0x3000;
  for (int i = 0; i < 14; ++i) st.ram[0x3000 + i] = (uint8_t)(0xA0 + i);
  RunResult r = RunNative(0x00E304, bank_00_E304_M0X0, st);
  EXPECT_EQ(r.result, 0u);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(r.ram[0x5000 + i], i < 12 ? 0xA0 + i : 0x00) << i;
  EXPECT_EQ(r.x, 0x500C);
  EXPECT_EQ(r.y, 0x300C);
  EXPECT_EQ(Word(r, kD + 0xDE), 0x0000);
  EXPECT_EQ(r.a, 0xABAA);
}

GuestState Dispatch(uint8_t state, uint8_t b5b = 0, uint8_t b37d = 0) {
  GuestState st = PlainState();
  st.d = kD;
  st.db = 0x00;
  st.ram[kD + 0xD0] = state;
  st.ram[kD + 0xD6] = 0x77;
  st.ram[0x005B] = b5b;
  st.ram[0x037D] = b37d;
  return st;
}

TEST_F(RangeD839, TheStateDispatcherHoldsOrPicksItsHandler) {
  struct Case {
    const char *what;
    uint8_t state, b5b, b37d;
    bool dispatched;
    int tier_calls;
    bool queued;  // a handler of the table at $E365 ran: the list queued, the state 0
  } cases[] = {
      {"idle", 0x00, 0, 0, false, 0, false},
      {"$005B set", 0x01, 1, 0, false, 0, false},
      {"list pending", 0x01, 0, 0x80, false, 0, false},
      {"state $01", 0x01, 0, 0, true, 0, true},
      {"state $02", 0x02, 0, 0, true, 0, true},
      {"state $03", 0x03, 0, 0, true, 0, true},
      {"state $04, past the table", 0x04, 0, 0, true, 1, false},
      {"state $0C, past the table", 0x0C, 0, 0, true, 1, false},
  };
  for (const Case &c : cases) {
    RunResult r = RunNative(0x00E33D, fn_00_E33D_M1X0, Dispatch(c.state, c.b5b, c.b37d));
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.tier_calls, c.tier_calls) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.db, 0x00) << c.what << ": the handler pulled the saved DB";
    EXPECT_EQ(r.stack_depth, 0) << c.what;
    EXPECT_EQ(r.ram[kD + 0xD6], c.dispatched ? 0x00 : 0x77) << c.what;
    EXPECT_EQ(r.ram[kD + 0xD0], c.queued ? 0x00 : c.state) << c.what;
    EXPECT_EQ(r.ram[0x037D], c.queued ? 0x80 : c.b37d) << c.what;
    if (c.queued) {
      EXPECT_EQ(r.ram[0x0387], 0x7F) << c.what << ": one record and the end mark";
    }
  }
}

// State $80 gives index $FE: the word at $E47D, read from the image at run
// time, runs in the interpreter. Inside the write-out it is code; here it
// is patched to $E3A9 (the pull of DB and return) so the run ends.
TEST_F(RangeD839, StateEightyTakesTheWordPastTheTable) {
  static bool patched = false;
  RunResult r = RunNative(0x00E33D, fn_00_E33D_M1X0, Dispatch(0x80),
                          [] { patched = PatchImage(0x00E47D, {0xA9, 0xE3}); });
  ASSERT_TRUE(patched);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.tier_calls, 1);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.db, 0x00);
  EXPECT_EQ(r.stack_depth, 0);
  EXPECT_EQ(r.x, 0x00FE);
  EXPECT_EQ(r.ram[kD + 0xD6], 0x00);
  EXPECT_EQ(r.ram[kD + 0xD0], 0x80);
}

// State $8E enters $D2A5 with X = $001A, so Z is clear and it skips two
// bytes before its copy of interpreter A's step. That step's store of the
// low nibble to D+$01 sets the deadline, so the run yields before the end
// command's RTS (which would take the pushed DB as part of its address).
// The caller at $00:1800: JSR $E33D, then a spin.
TEST_F(RangeD839, StateEightyEEntersTheInterpreterAHandler) {
  GuestState st = Dispatch(0x8E);
  st.y = 0x2000;
  st.ram[0x2002] = 0x03;
  uint32_t r = RunCallerWithDeadlineAtStore(st, 0x001800, {0x20, 0x3D, 0xE3, 0x80, 0xFE}, kD + 0x01);
  ASSERT_EQ(r, 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x00D0D3u) << "the end command's group";
  EXPECT_EQ(g_cpu.Y, 0x2003) << "past the two skipped bytes and the command";
  EXPECT_EQ(g_cpu.DB, 0x7E);
  EXPECT_EQ(g_cpu.S, kStackTop - 3) << "the JSR's return address and the saved DB";
  EXPECT_EQ(g_ram[kStackTop - 2], 0x00) << "the saved DB";
  EXPECT_EQ(g_ram[kD + 0x01], 0x03);
  EXPECT_EQ(g_ram[kD + 0xD6], 0x00);
  Shutdown();
}

// Without the deadline that end command's RTS pulls the pushed DB and the
// low byte of the return address, so it returns to $00:0F01 with S one past
// the return address's first byte. The processor goes on there, and so do
// the native run and the interpreter alone: the test code there marks
// $0E00, takes S back by one and returns to the caller, a return past the
// routine's own frame that both report as result 1.
TEST_F(RangeD839, StateEightyEsStrayReturnGoesOnAtThePoppedAddressInBothRuns) {
  GuestState st = Dispatch(0x8E);
  st.y = 0x2000;
  st.ram[0x2002] = 0x03;
  Put(&st, 0x0F01, {0xA9, 0x5A, 0x8F, 0x00, 0x0E, 0x00, 0x3B, 0x3A, 0x1B, 0x60});
  const RunResult runs[2] = {RunInterpreted(0x00E33D, st), RunNative(0x00E33D, fn_00_E33D_M1X0, st)};
  for (const RunResult &r : runs) {
    EXPECT_EQ(r.ram[0x0E00], 0x5A) << "the code at the popped address ran";
    EXPECT_EQ(r.s, kStackTop) << "its RTS took the caller's return address";
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.y, 0x2003);
    EXPECT_EQ(r.db, 0x7E);
  }
}

// The frame routine $A493 reaches the dispatcher at $A504 and the strip
// buffer at $A507, and the whole run stays native.
TEST_F(RangeD839, TheFrameRoutinesDispatchRunStaysNative) {
  GuestState st = PlainState();
  st.ram[0x0000] = 0x05;
  st.ram[0x0BA3] = 0x01;
  st.ram[0x0C00] = 0x00;
  st.ram[0x0B00 + 0xD0] = 0x03;
  st.ram[0x0B00 + 0xDD] = 0x05;
  RunResult r = RunNative(0x00A493, fn_00_A493_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(r.s, r.s_at_entry + 2);
  EXPECT_EQ(r.stack_depth, 0);
  EXPECT_EQ(r.ram[0x0B00 + 0xD0], 0x00) << "the handler at $E930 ran";
  EXPECT_EQ(r.ram[0x037D], 0x80);
  EXPECT_EQ(r.ram[0x0B00 + 0xDD], 0x05) << "the strip request waits while the list is pending";
}

// ---------------------------------------------------------------------------
// The sprite-group step $E399 and the write-out $E456 (DB = $7E, D = $0A20,
// the dispatcher's DB $00 pushed).

struct Groups {
  uint8_t d2, da;
  uint16_t a, b, c;
};

GuestState SpriteGroups(const Groups &g) {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.d = kD;
  st.push_bytes = {0x00};
  st.ram[kD + 0xD0] = 0x0C;
  st.ram[kD + 0xD2] = g.d2;
  st.ram[kD + 0xDA] = g.da;
  PutWord(&st, kD + 0xD3, g.a);
  PutWord(&st, kD + 0xD5, g.b);
  PutWord(&st, kD + 0xD7, g.c);
  for (int i = 0; i < 0x48; ++i) st.ram[0x0120 + i] = 0x11;
  st.ram[0x0306] = 0x30;
  return st;
}

// The coordinates the write-out gives: X of groups A and C, Y of group B.
void ExpectWriteOut(const RunResult &r, uint8_t a, uint8_t b, uint8_t c, const char *what) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(r.ram[0x0124 + 8 * k], a) << what << " group A right " << k;
    EXPECT_EQ(r.ram[0x0120 + 8 * k], (uint8_t)(a - 0x10)) << what << " group A left " << k;
    EXPECT_EQ(r.ram[0x0154 + 8 * k], c) << what << " group C right " << k;
    EXPECT_EQ(r.ram[0x0150 + 8 * k], (uint8_t)(c - 0x10)) << what << " group C left " << k;
  }
  uint8_t rows[3] = {b, (uint8_t)(b + 0x10), (uint8_t)(b + 0x20 + (b >= 0xF0))};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(r.ram[0x0139 + 8 * k], rows[k]) << what << " group B row " << k;
    EXPECT_EQ(r.ram[0x013D + 8 * k], rows[k]) << what << " group B row " << k;
  }
  EXPECT_EQ(r.ram[0x0047], 0x80) << what;
}

TEST_F(RangeD839, TheWriteOutPlacesTheThreeGroups) {
  struct Case {
    uint16_t a, b, c;
  } cases[] = {{0x0080, 0x0060, 0x0080}, {0x0008, 0x00F8, 0x0090}, {0x0010, 0x00F0, 0x0005}};
  for (const Case &c : cases) {
    RunResult r = RunNative(0x00E456, fn_00_E456_M1X0, SpriteGroups({0, 0, c.a, c.b, c.c}));
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.db, 0x00);
    ExpectWriteOut(r, (uint8_t)c.a, (uint8_t)c.b, (uint8_t)c.c, "write-out");
    EXPECT_EQ(r.a & 0xFF, (uint8_t)(c.c - 0x10));
    EXPECT_EQ(r.c, (c.c & 0xFF) >= 0x10);
  }
}

TEST_F(RangeD839, TheSpriteGroupStepPhases) {
  struct Case {
    const char *what;
    Groups in;
    uint8_t e_da, e_d2;
    uint16_t ea, eb, ec;
    char oam;  // '-' nothing written, 'W' write-out, 'H' hidden
    uint8_t e302;  // 0: not written
    uint8_t e0d0;
  } cases[] = {
      {"first phase", {0, 0xFF, 0x0080, 0x0060, 0x0080}, 0x00, 0, 0x0078, 0x0060, 0x0088, 'W', 0, 0x0C},
      {"second phase ends", {0, 0x50, 0x0080, 0x0060, 0x0080}, 0x51, 1, 0x0080, 0x0060, 0x0080, '-', 0, 0x0C},
      {"second phase", {0, 0x10, 0x0080, 0x0060, 0x0080}, 0x11, 0, 0x0080, 0x0060, 0x0080, '-', 0, 0x0C},
      {"the end", {1, 0x51, 0x0020, 0x00E8, 0x00E0}, 0x51, 1, 0x0020, 0x00D0, 0x00E0, 'H', 0, 0x00},
      {"group A at zero", {1, 0x51, 0x0018, 0x0060, 0x00E8}, 0x51, 1, 0x0000, 0x0048, 0x0100, 'W', 0xBB, 0x0C},
      {"group A negative", {1, 0x51, 0x0010, 0x0060, 0x00E8}, 0x51, 1, 0xFFF8, 0x0048, 0x0100, 'W', 0xFF, 0x0C},
      {"group A positive", {1, 0x51, 0x0090, 0x0060, 0x0020}, 0x51, 1, 0x0078, 0x0048, 0x0038, 'W', 0, 0x0C},
  };
  for (const Case &c : cases) {
    GuestState st = SpriteGroups(c.in);
    RunResult r = RunNative(0x00E399, fn_00_E399_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.db, 0x00) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
    EXPECT_EQ(r.ram[kD + 0xDA], c.e_da) << c.what;
    EXPECT_EQ(r.ram[kD + 0xD2], c.e_d2) << c.what;
    EXPECT_EQ(Word(r, kD + 0xD3), c.ea) << c.what;
    EXPECT_EQ(Word(r, kD + 0xD5), c.eb) << c.what;
    EXPECT_EQ(Word(r, kD + 0xD7), c.ec) << c.what;
    EXPECT_EQ(r.ram[kD + 0xD0], c.e0d0) << c.what;
    if (c.oam == '-') {
      for (int i = 0; i < 0x48; ++i) EXPECT_EQ(r.ram[0x0120 + i], 0x11) << c.what << " " << i;
      EXPECT_EQ(r.ram[0x0047], 0x00) << c.what;
    } else if (c.oam == 'H') {
      for (int n = 0; n < 18; ++n) EXPECT_EQ(r.ram[0x0121 + 4 * n], 0xE0) << c.what << " entry " << n + 8;
      EXPECT_EQ(r.ram[0x0120], 0x11) << c.what;
      EXPECT_EQ(r.ram[0x0047], 0x80) << c.what;
    } else {
      ExpectWriteOut(r, (uint8_t)c.ea, (uint8_t)c.eb, (uint8_t)c.ec, c.what);
    }
    if (c.e302 == 0xBB) {
      EXPECT_EQ(r.ram[0x0302], 0xBB) << c.what;
      EXPECT_EQ(r.ram[0x0303], 0xAB) << c.what;
      EXPECT_EQ(r.ram[0x0305], 0xEE) << c.what;
      EXPECT_EQ(r.ram[0x0306], 0x3E) << c.what;
    } else if (c.e302 == 0xFF) {
      EXPECT_EQ(r.ram[0x0302], 0xFF) << c.what;
      EXPECT_EQ(r.ram[0x0303], 0xAF) << c.what;
      EXPECT_EQ(r.ram[0x0305], 0xFF) << c.what;
      EXPECT_EQ(r.ram[0x0306], 0x3F) << c.what;
    } else {
      EXPECT_EQ(r.ram[0x0302], 0x00) << c.what;
      EXPECT_EQ(r.ram[0x0306], 0x30) << c.what;
    }
  }
}

// From $0060, with the dispatcher clearing D+$D6 before every call, group
// B ends on the sixth third-phase call.
TEST_F(RangeD839, GroupBReachesTheEndOnTheSixthCall) {
  GuestState st = SpriteGroups({1, 0x51, 0x0100, 0x0060, 0x0100});
  const uint16_t seen[6] = {0x0048, 0x0030, 0x0018, 0x0000, 0xFFE8, 0x00D0};
  for (int call = 0; call < 6; ++call) {
    st.ram[kD + 0xD6] = 0x00;
    RunResult r = RunNative(0x00E399, fn_00_E399_M1X0, st);
    EXPECT_EQ(Word(r, kD + 0xD5), seen[call]) << call;
    EXPECT_EQ(r.ram[kD + 0xD0], call == 5 ? 0x00 : 0x0C) << call;
    st.ram = r.ram;
  }
}

// The two set-ups: the tile and attribute of each of entries 8-25.
struct SpriteSet {
  uint8_t d0, da;
  uint8_t tile[18], attr[18];
};
constexpr SpriteSet kSetE4A6 = {
    0x0C,
    0xFC,
    {0xC0, 0xC0, 0xC2, 0xC2, 0xC4, 0xC4, 0xC6, 0xC8, 0xCA, 0xCC, 0xC6, 0xC8, 0xCE, 0xCE, 0xE0, 0xE0, 0xCE, 0xCE},
    {0x37, 0x77, 0x37, 0x77, 0x37, 0x77, 0x37, 0x37, 0x37, 0x37, 0xB7, 0xB7, 0x37, 0x77, 0x37, 0x77, 0xB7, 0xF7}};
constexpr SpriteSet kSetE5A3 = {
    0x0D,
    0xFE,
    {0xC6, 0xC8, 0xCA, 0xCC, 0xC6, 0xC8, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xCE, 0xCE, 0xE0, 0xE0, 0xCE, 0xCE},
    {0x37, 0x37, 0x37, 0x37, 0xB7, 0xB7, 0x37, 0x37, 0x37, 0x37, 0x37, 0x37, 0x37, 0x77, 0x37, 0x77, 0xB7, 0xF7}};

// Everything a set-up leaves in the direct page at d and in the shadow
// table, the write-out of $E456 included.
void ExpectSetUp(const RunResult &r, const SpriteSet &set, uint16_t d, const char *what) {
  EXPECT_EQ(r.ram[d + 0xD0], set.d0) << what;
  EXPECT_EQ(r.ram[d + 0xDA], set.da) << what;
  EXPECT_EQ(r.ram[d + 0xD2], 0x00) << what;
  EXPECT_EQ(Word(r, d + 0xD3), 0x0080) << what;
  EXPECT_EQ(Word(r, d + 0xD5), 0x0060) << what;
  EXPECT_EQ(Word(r, d + 0xD7), 0x0080) << what;
  const uint8_t rows[6] = {0x60, 0x60, 0x70, 0x70, 0x80, 0x80};
  for (int n = 0; n < 18; ++n) {
    const uint16_t e = (uint16_t)(0x0120 + 4 * n);
    const int k = n % 6;
    const uint8_t x = (k % 2) ? 0x80 : 0x70;
    EXPECT_EQ(r.ram[e], x) << what << " X of entry " << n + 8;
    EXPECT_EQ(r.ram[e + 1], rows[k]) << what << " Y of entry " << n + 8;
    EXPECT_EQ(r.ram[e + 2], set.tile[n]) << what << " tile of entry " << n + 8;
    EXPECT_EQ(r.ram[e + 3], set.attr[n]) << what << " attributes of entry " << n + 8;
  }
  for (uint16_t at = 0x0302; at <= 0x0305; ++at) EXPECT_EQ(r.ram[at], 0xAA) << what << " $" << std::hex << at;
  EXPECT_EQ(r.ram[0x0047], 0x80) << what;
}

TEST_F(RangeD839, TheSetUpsPlaceTheThreeGroups) {
  struct Case {
    const char *what;
    RecompFn fn;
    uint32_t entry;
    const SpriteSet *set;
    uint16_t d;
    uint8_t before306, after306;
  } cases[] = {
      {"$E4A6", bank_00_E4A6_M1X0, 0x00E4A6, &kSetE4A6, 0x0000, 0xF3, 0xFA},
      {"$E4A6, $0306 clear", bank_00_E4A6_M1X0, 0x00E4A6, &kSetE4A6, kD, 0x00, 0x0A},
      {"$E4A6, $0306 low bits set", bank_00_E4A6_M1X0, 0x00E4A6, &kSetE4A6, kD, 0x05, 0x0A},
      {"$E5A3", bank_00_E5A3_M1X0, 0x00E5A3, &kSetE5A3, 0x0000, 0xF3, 0xCA},
      {"$E5A3, $0306 clear", bank_00_E5A3_M1X0, 0x00E5A3, &kSetE5A3, kD, 0x00, 0xCA},
      {"$E5A3, $0306 set", bank_00_E5A3_M1X0, 0x00E5A3, &kSetE5A3, kD, 0xFF, 0xCA},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x7E;
    st.d = c.d;
    st.push_bytes = {0x00};
    for (int i = 0; i < 0x48; ++i) st.ram[0x0120 + i] = 0x11;
    st.ram[0x0168] = 0x11;
    st.ram[0x0306] = c.before306;
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.db, 0x00) << c.what << ": the write-out pulled the saved DB";
    EXPECT_EQ(r.stack_depth, 0) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
    EXPECT_EQ(r.xf, 0) << c.what;
    EXPECT_EQ(r.x, 0xAAAA) << c.what;
    EXPECT_EQ(r.a & 0xFF, 0x70) << c.what << ": pos C - $10 from the write-out";
    ExpectSetUp(r, *c.set, c.d, c.what);
    EXPECT_EQ(r.ram[0x0306], c.after306) << c.what;
    EXPECT_EQ(r.ram[0x0168], 0x11) << c.what << ": entry 26 is not touched";
  }
}

// The dispatcher reaches both set-ups natively with states $8C and $8D;
// the state they store moves it on to the table at $E365.
TEST_F(RangeD839, TheDispatcherSetsTheGroupsUpNatively) {
  struct Case {
    uint8_t state;
    const SpriteSet *set;
  } cases[] = {{0x8C, &kSetE4A6}, {0x8D, &kSetE5A3}};
  for (const Case &c : cases) {
    GuestState st = Dispatch(c.state);
    RunResult r = RunNative(0x00E33D, fn_00_E33D_M1X0, st);
    EXPECT_EQ(r.result, 0u) << std::hex << int(c.state);
    EXPECT_EQ(r.tier_calls, 0) << std::hex << int(c.state);
    EXPECT_EQ(r.s, kStackTop) << std::hex << int(c.state);
    EXPECT_EQ(r.db, 0x00) << std::hex << int(c.state);
    EXPECT_EQ(r.stack_depth, 0) << std::hex << int(c.state);
    ExpectSetUp(r, *c.set, kD, "dispatched");
  }
}

// A deadline set by the set-up's first store yields at $E456 with all the
// set-up's writes done and the write-out not yet run. The caller at
// $00:1800: JSR $E33D, then a spin.
TEST_F(RangeD839, ADeadlineInASetUpResumesAtTheWriteOut) {
  for (uint8_t state : {0x8C, 0x8D}) {
    GuestState st = Dispatch(state);
    uint32_t r = RunCallerWithDeadlineAtStore(st, 0x001800, {0x20, 0x3D, 0xE3, 0x80, 0xFE}, kD + 0xD0);
    ASSERT_EQ(r, 1u) << std::hex << int(state);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x00E456u) << std::hex << int(state);
    EXPECT_EQ(g_ram[kD + 0xD0], state & 0x0F) << std::hex << int(state);
    EXPECT_EQ(g_ram[0x0305], 0xAA) << std::hex << int(state);
    EXPECT_EQ(g_ram[0x0166], 0xCE) << std::hex << int(state) << ": the last tile";
    EXPECT_EQ(g_ram[0x0124], 0x00) << std::hex << int(state) << ": no position written yet";
    EXPECT_EQ(g_ram[0x0047], 0x00) << std::hex << int(state);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The row decoder (D = 0, DB = $7E, the dispatcher's DB $00 pushed). The
// word at $08:8016 is 0 in the image, so the stream table lies in bank $08's
// mirror of low work RAM at $0000; streams lie at $0C00.

constexpr uint16_t kRowStream = 0x0C00;
constexpr uint16_t kRowOut = 0x5258;

GuestState RowDecoder(const Bytes &stream, uint16_t at = kRowStream) {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.push_bytes = {0x00};
  for (int i = 0; i < 11; ++i) PutWord(&st, (uint32_t)(2 * i), at);
  st.ram[0xD6] = 0x00;
  for (size_t i = 0; i < stream.size(); ++i) st.ram[(uint16_t)(at + i)] = stream[i];
  return st;
}

// The end handler's list: $0300 bytes from $7E:5240 to VRAM $4D20.
void ExpectRowList(const RunResult &r, const char *what) {
  const uint8_t list[9] = {0x80, 0x20, 0x4D, 0x40, 0x52, 0x7E, 0x00, 0x03, 0x7F};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.ram[0x037F + i], list[i]) << what << " list byte " << i;
  EXPECT_EQ(r.ram[0x037D], 0x80) << what;
}

TEST_F(RangeD839, TheRowDecoderEntriesHaveTheirRows) {
  const RecompFn fns[12] = {bank_00_E6A3_M1X0, bank_00_E6AE_M1X0, bank_00_E6B9_M1X0, bank_00_E6C4_M1X0,
                            bank_00_E6CF_M1X0, bank_00_E709_M1X0, bank_00_E74F_M1X0, bank_00_E753_M1X0,
                            bank_00_E797_M1X0, bank_00_E79B_M1X0, bank_00_E7DD_M1X0, bank_00_E7E1_M1X0};
  const uint32_t addrs[12] = {0x00E6A3, 0x00E6AE, 0x00E6B9, 0x00E6C4, 0x00E6CF, 0x00E709,
                              0x00E74F, 0x00E753, 0x00E797, 0x00E79B, 0x00E7DD, 0x00E7E1};
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(RowHoldsOnly(addrs[i], 2, fns[i])) << std::hex << addrs[i];
  EXPECT_EQ(DispatchRowsIn(0x00E6A3, 0x00E7FF), 12u);
}

// Each start: its attribute and first output address, the state byte
// cleared, the stream from the table word at its X; a stream that ends at
// once stores no word, queues the list and pulls the dispatcher's DB.
TEST_F(RangeD839, EachStreamStartSetsUpItsRows) {
  struct Case {
    RecompFn fn;
    uint16_t x;
    uint8_t attr;
    uint16_t out;
  } cases[] = {{bank_00_E6A3_M1X0, 0x0004, 0x24, 0x5258}, {bank_00_E6AE_M1X0, 0x0008, 0x28, 0x5258},
               {bank_00_E6B9_M1X0, 0x000C, 0x34, 0x5258}, {bank_00_E6C4_M1X0, 0x0012, 0x34, 0x5250},
               {bank_00_E6CF_M1X0, 0x0014, 0x34, 0x538E}};
  for (const Case &c : cases) {
    GuestState st = RowDecoder({0x00});
    PutWord(&st, c.x, 0x0C40);
    st.ram[0x0C40] = 0x00;
    st.ram[0x0C00] = 0x31;  // not the stream: its table word points elsewhere
    st.x = c.x;
    st.ram[0xD0] = 0x81;
    RunResult r = RunNative(0x00E6A3, c.fn, st);
    EXPECT_EQ(r.result, 0u) << std::hex << c.x;
    EXPECT_EQ(r.tier_calls, 0) << std::hex << c.x;
    EXPECT_EQ(r.s, kStackTop) << std::hex << c.x;
    EXPECT_EQ(r.db, 0x00) << std::hex << c.x;
    EXPECT_EQ(r.ram[0xDA], c.attr) << std::hex << c.x;
    EXPECT_EQ(r.ram[0xDC], c.attr) << std::hex << c.x;
    EXPECT_EQ(Word(r, 0xD3), c.out) << std::hex << c.x;
    EXPECT_EQ(r.y, c.out) << std::hex << c.x;
    EXPECT_EQ(r.ram[0xD0], 0x00) << std::hex << c.x;
    EXPECT_EQ(Word(r, 0xD7), 0x0C41) << std::hex << c.x;
    EXPECT_EQ(Word(r, c.out), 0x0000) << std::hex << c.x;
    ExpectRowList(r, "start");
  }
}

// The dispatcher reaches the starts natively with its states $81-$8B.
TEST_F(RangeD839, TheDispatcherStartsAStreamNatively) {
  GuestState st = RowDecoder({0x53, 0x10, 0x00});
  st.push_bytes.clear();
  st.db = 0x00;
  st.ram[0xD0] = 0x8B;
  st.ram[0xD6] = 0x55;
  RunResult r = RunNative(0x00E33D, fn_00_E33D_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.db, 0x00);
  EXPECT_EQ(r.ram[0xD0], 0x00);
  EXPECT_EQ(r.ram[0xD6], 0x00);
  EXPECT_EQ(Word(r, 0x538E), 0x3410);
  EXPECT_EQ(Word(r, 0x5392), 0x340E);
  ExpectRowList(r, "$8B");
}

// The step hands each command's count and stream pointer on: $5A runs the
// falling run with ten words, $FF the handler of bank 00 $E800-$FFFF with
// fifteen equal words; a stream pointer of $FFFF reads there and wraps.
TEST_F(RangeD839, TheRowStepPicksTheHandlerFromTheHighNibble) {
  GuestState st = RowDecoder({0x5A, 0x30, 0xFF, 0x41, 0x00});
  st.ram[0xDA] = st.ram[0xDC] = 0x24;
  RunResult r = RunNative(0x00E6A3, bank_00_E6A3_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.tier_calls, 0);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(Word(r, kRowOut + 2 * k), 0x2430 - k) << k;
  for (int k = 0; k < 15; ++k) EXPECT_EQ(Word(r, kRowOut + 20 + 2 * k), 0x2441) << k;
  EXPECT_EQ(Word(r, kRowOut + 50), 0x0000);
  EXPECT_EQ(r.ram[0xD5], 0x00);
  EXPECT_EQ(Word(r, 0xD7), kRowStream + 5);
  EXPECT_EQ(r.a & 0xFF, 0x80);
  // A falling run whose operand is the byte at $08:FFFE: the next command
  // byte is read at $08:FFFF (0 in the image) and the pointer wraps.
  GuestState w = RowDecoder({});
  w.a = w.x = 0x000A;
  w.y = kRowOut;
  w.ram[0xD5] = 0x01;
  PutWord(&w, 0xD7, 0xFFFE);
  w.ram[0xDA] = w.ram[0xDC] = 0x24;
  RunResult rw = RunNative(0x00E7DD, bank_00_E7DD_M1X0, w);
  EXPECT_EQ(rw.result, 0u);
  EXPECT_EQ(Word(rw, 0xD7), 0x0000);
  EXPECT_EQ(Word(rw, kRowOut), 0x2400);
  ExpectRowList(rw, "wrapped");
}

TEST_F(RangeD839, TheRowRunHandlers) {
  struct Case {
    const char *what;
    RecompFn fn;
    uint8_t opcode, n;
    Bytes operands;
    std::vector<uint16_t> words;
  } cases[] = {
      {"$53 $10", bank_00_E7DD_M1X0, 5, 3, {0x10}, {0x2410, 0x240F, 0x240E}},
      {"$63 $08 $10", bank_00_E7E1_M1X0, 6, 3, {0x08, 0x10}, {0x2C10, 0x2C0F, 0x2C0E}},
      {"$D2 $10", bank_00_E74F_M1X0, 13, 2, {0x10}, {0x2410, 0x240F, 0x246F, 0x240E}},
      {"$E2 $08 $10", bank_00_E753_M1X0, 14, 2, {0x08, 0x10}, {0x2C10, 0x2C0F, 0x2C6F, 0x2C0E}},
      {"$B2 $10", bank_00_E797_M1X0, 11, 2, {0x10}, {0x2410, 0x246F, 0x2411, 0x2412}},
      {"$C1 $08 $FF", bank_00_E79B_M1X0, 12, 1, {0x08, 0xFF}, {0x2CFF, 0x2C6F, 0x2D00}},
      {"$D2 $01", bank_00_E74F_M1X0, 13, 2, {0x01}, {0x2401, 0x2400, 0x236F, 0x23FF}},
      {"$B1 $FF", bank_00_E797_M1X0, 11, 1, {0xFF}, {0x24FF, 0x246F, 0x2500}},
  };
  for (const Case &c : cases) {
    Bytes stream = c.operands;
    stream.push_back(0x00);
    GuestState st = RowDecoder(stream, kRowStream + 1);
    st.a = st.x = (uint16_t)(2 * c.opcode);
    st.y = kRowOut;
    st.ram[0xD5] = c.n;
    PutWord(&st, 0xD7, kRowStream + 1);
    st.ram[0xDA] = st.ram[0xDC] = 0x24;
    RunResult r = RunNative(0x00E7DD, c.fn, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    for (size_t k = 0; k < c.words.size(); ++k)
      EXPECT_EQ(Word(r, kRowOut + 2 * (uint16_t)k), c.words[k]) << c.what << " word " << k;
    EXPECT_EQ(Word(r, kRowOut + 2 * (uint16_t)c.words.size()), 0x0000) << c.what;
    EXPECT_EQ(r.y, kRowOut + 2 * c.words.size()) << c.what;
    EXPECT_EQ(r.ram[0xDA], 0x24) << c.what;
    EXPECT_EQ(Word(r, 0xD7), kRowStream + 1 + stream.size()) << c.what;
    ExpectRowList(r, c.what);
  }
}

// $50: a count of 0, so the first decrement leaves $FFFF and 65536 words
// would follow (over the whole bank, the stack with it). Started through
// the dispatcher (state $81) from interpreted code at $00:1800, a deadline
// met by the 1001st word's store yields at the loop's next pass, with the
// count run down from $10000.
TEST_F(RangeD839, TheRowRunOfCountZeroWrapsItsCount) {
  GuestState st = RowDecoder({0x50, 0x10, 0x00});
  st.push_bytes.clear();
  st.db = 0x00;
  st.ram[0xD0] = 0x81;
  st.ram[0xD6] = 0x55;
  const std::vector<uint8_t> caller = {0x20, 0x3D, 0xE3, 0x80, 0xFE};  // JSR $E33D; BRA *
  ASSERT_EQ(RunCallerWithDeadlineAtStore(st, 0x001800, caller, kRowOut + 2 * 1000), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x00E7F9u);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_EQ(g_cpu.X, 0x10000 - 1001);
  EXPECT_EQ(g_cpu.Y, kRowOut + 2 * 1001);
  EXPECT_EQ(g_cpu.A, 0x2410 - 1001);
  for (uint32_t k = 0; k <= 1000; ++k)
    ASSERT_EQ(g_ram[kRowOut + 2 * k] | g_ram[kRowOut + 2 * k + 1] << 8, 0x2410 - k) << k;
  EXPECT_EQ(g_ram[kRowOut + 2 * 1001], 0x00);  // the next word not yet
  EXPECT_EQ(g_ram[0xD6], 0x00) << "the dispatcher cleared the count's high byte";
  Shutdown();
}

// A deadline anywhere in a word-run stream yields at one of the chain's
// groups: the step before a command byte is read, a fill loop's pass, the
// group after it; the output written so far is the guest's at that point.
TEST_F(RangeD839, WordRunDeadlinesYieldAtTheChainsGroups) {
  GuestState st = Decoder(0x01, 0x00, 0x00, {0x13, 0x00});
  // REP #$10; SEP #$20; JSR $E0A3; BRA *
  static const uint8_t code[] = {0xC2, 0x10, 0xE2, 0x20, 0x20, 0xA3, 0xE0, 0x80, 0xFE};
  std::vector<uint32_t> seen;
  for (int k = 0; k < 8 * 300; k += 6) {
    BootNative();
    EnterState(st);
    memcpy(g_ram + 0x1800, code, sizeof code);
    g_cpu.S = kStackTop;
    g_cpu.host_return_valid = 0;
    interp_bridge_set_master_deadline(g_cpu.master_clock + (uint64_t)k);
    uint32_t r = interp_bridge_run_until_quiescent(&g_cpu, 0x001800);
    interp_bridge_set_master_deadline(0);
    if (r == 1) {
      uint32_t pc = interp_bridge_lle_resume_pc();
      if (std::find(seen.begin(), seen.end(), pc) == seen.end()) seen.push_back(pc);
      // Words at D+$051A down: as many as the loop passes before the yield.
      int words = 0;
      while (words < 3 && g_ram[kD + 0x051A - 2 * words + 1] == 0x40) ++words;
      if (pc == 0x00E0BE && words == 0) {
        EXPECT_EQ(g_cpu.Y, kRunStream) << "before the first command";
      }
      if (pc == 0x00E113) {
        EXPECT_EQ(words, 3);
      }
      if (pc == 0x00E10C) {
        EXPECT_LT(words, 3);
      }
    }
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    EXPECT_EQ(native_tail_depth(), 0u);
    Shutdown();
  }
  std::string all;
  for (uint32_t pc : seen) all += " " + std::to_string(pc);
  for (uint32_t pc : {0x00E0A3u, 0x00E0AAu, 0x00E106u, 0x00E10Cu, 0x00E113u, 0x00E0F4u})
    EXPECT_NE(std::find(seen.begin(), seen.end(), pc), seen.end()) << pc << " among" << all;
}

}  // namespace
}  // namespace gamecode::range_D839
