// The generated routines of bank 01 $CAAE-$CBCA on the reconstructed image:
// the cursor placement on the first non-blank entry of a line ($CAAE, and
// $CAB3 entered with the line and height in A), standing on the multiply
// $D314 and the cell test $D082 of bank 01 $D000-$DFFF, and the two-row
// expansion of any map of bank $7E ($CBA8, and its expansion step $CBCA
// entered with 16-bit A).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bank01_chain_util.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"

uint32_t fn_01_CAAE_M1X0(CpuState *cpu);
void fn_01_CAAE(CpuState *cpu);
uint32_t bank_01_CAB3_M1X0(CpuState *cpu);
void bank_01_CAB3(CpuState *cpu);
uint32_t fn_01_CBA8_M1X0(CpuState *cpu);
void fn_01_CBA8(CpuState *cpu);
uint32_t fn_01_CBCA_M0X0(CpuState *cpu);
void fn_01_CBCA(CpuState *cpu);

namespace gamecode::range_01CAAE {
namespace {

class Range01CAAE : public ShutdownClearingDeadline {};

constexpr uint16_t kDp = 0x0C00;  // the menu record's direct page

// The values written to NMITIMEN during a run, in order.
std::vector<uint8_t> NmitimenWrites(const RunResult &r) {
  std::vector<uint8_t> out;
  for (const RegWrite &w : r.writes)
    if (w.addr == 0x4200) out.push_back(w.value);
  return out;
}

TEST_F(Range01CAAE, EveryEntryHasItsRowWrapperAndAlias) {
  ExpectRowsAndAliases({
      {0x01CAAE, 2, fn_01_CAAE_M1X0, fn_01_CAAE},
      {0x01CAB3, 2, bank_01_CAB3_M1X0, bank_01_CAB3},
      {0x01CBA8, 2, fn_01_CBA8_M1X0, fn_01_CBA8},
      {0x01CBCA, 0, fn_01_CBCA_M0X0, fn_01_CBCA},
  });
  EXPECT_EQ(DispatchRowsIn(0x01CAAE, 0x01CAE9), 2u);
  EXPECT_EQ(DispatchRowsIn(0x01CBA8, 0x01CC00), 2u);
  EXPECT_EQ(DispatchRow(0x01CAB6), nullptr);
}

// ---------------------------------------------------------------------------
// The cursor placement.

// The offset in a map of the entry under the pixel position (x, y).
constexpr uint16_t Cell(uint8_t x, uint8_t y) { return (uint16_t)(y * 8 + (x >> 2)); }

struct Blank {
  uint16_t at;     // bank-$7E address of the entry
  uint16_t entry;  // what it holds
};

struct Placement {
  const char *what;
  bool cab3;      // entered at $CAB3 with A, else at $CAAE with [$10]
  uint16_t a;     // $CAB3: line in B, height in the low byte
  uint8_t line;   // $CAAE: the byte at direct page $10
  uint8_t x52, y53;
  uint16_t word03;  // 6: the cell test reads the map at $7E:5800
  std::vector<Blank> map;
  uint8_t x_first;  // x of the first non-blank entry
  uint8_t y_line;   // y of the line scanned
};

GuestState PlacementState(const Placement &c) {
  GuestState st = Utility();
  st.a = c.a;
  st.ram[kDp + 0x10] = c.line;
  st.ram[kDp + 0x52] = c.x52;
  st.ram[kDp + 0x53] = c.y53;
  PutWord(&st, kDp + 0x03, c.word03);
  for (const Blank &b : c.map) PutWord(&st, b.at, b.entry);
  return st;
}

TEST_F(Range01CAAE, PlacementStopsAtTheFirstNonBlankEntryOfTheLine) {
  const Placement cases[] = {
      // Line 1 of 32 pixels: y = $17 + $20 + 1; x = $10 and $18 blank (the
      // attribute and flip bits do not count), $20 not.
      {"line 1, two blanks",
       false, 0, 1, 0x0C, 0x17, 0x0000,
       {{(uint16_t)(0x5000 + Cell(0x10, 0x38)), 0x20EF}, {(uint16_t)(0x5000 + Cell(0x18, 0x38)), 0xC0FF}},
       0x20, 0x38},
      // (8 x $20) AND $FF = 0: line 8 lies on line 0.
      {"line 8 wraps onto line 0", false, 0, 8, 0x30, 0x17, 0x0000, {}, 0x34, 0x18},
      // Non-blank at the first test: [$52] + 4 - $14 = [$52] - $10 mod 256.
      {"first test non-blank, x below $10", false, 0, 0, 0x05, 0x40, 0x0000, {}, 0x09, 0x41},
      // Line 3 of 24 pixels: [$53] + $48 + 1.
      {"$CAB3 line 3 of 24", true, 0x0318, 0, 0x1C, 0x10, 0x0000,
       {{(uint16_t)(0x5000 + Cell(0x20, 0x59)), 0x00EF}}, 0x28, 0x59},
      // Word $03 = 6: the blanks of the map at $7E:5800 are $022F and $02FF;
      // $00EF there is none, and the first map is not read.
      {"second map", false, 0, 2, 0x3C, 0x00, 0x0006,
       {{(uint16_t)(0x5800 + Cell(0x40, 0x41)), 0x222F},
        {(uint16_t)(0x5800 + Cell(0x48, 0x41)), 0x02FF},
        {(uint16_t)(0x5800 + Cell(0x50, 0x41)), 0x00EF},
        {(uint16_t)(0x5000 + Cell(0x50, 0x41)), 0x00EF}},
       0x50, 0x41},
      // The blanks of the first map count as entries in the second.
      {"second map, first map's blanks", false, 0, 2, 0x3C, 0x00, 0x0006,
       {{(uint16_t)(0x5800 + Cell(0x40, 0x41)), 0x00FF}}, 0x40, 0x41},
      // x wraps at 256 on the way right.
      {"x wraps", false, 0, 0, 0xEC, 0x00, 0x0000,
       {{(uint16_t)(0x5000 + Cell(0xF0, 0x01)), 0x00EF}, {(uint16_t)(0x5000 + Cell(0xF8, 0x01)), 0x00FF}},
       0x00, 0x01},
  };
  for (const Placement &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = PlacementState(c);
    RunResult r = c.cab3 ? RunNative(0x01CAB3, bank_01_CAB3_M1X0, st) : RunNative(0x01CAAE, fn_01_CAAE_M1X0, st);
    ExpectReturned(r);
    EXPECT_EQ(r.ram[0x0110], (uint8_t)(c.x_first - 0x14));
    EXPECT_EQ(r.ram[0x0111], (uint8_t)(c.y_line - 1));
    EXPECT_EQ(r.ram[0x0047], 0x80);
    EXPECT_EQ((uint8_t)r.a, 0x80);
    EXPECT_EQ(r.n, 1);
    EXPECT_EQ(r.x, Cell(c.x_first, c.y_line));
    EXPECT_EQ(r.y, 0x0001);
    // The cell test's last position and column.
    EXPECT_EQ(r.ram[kDp + 0x54], c.x_first);
    EXPECT_EQ(r.ram[kDp + 0x55], c.y_line);
    EXPECT_EQ(Word(r, 0x00D0), (uint16_t)(c.x_first >> 2));
    Shutdown();
  }
}

// The multiply's traces: the product in $0C7E-$0C7F, and NMITIMEN written 0
// and $81 around it only while the byte $0046 is zero.
TEST_F(Range01CAAE, PlacementLeavesTheProductAndGuardsTheMultiply) {
  struct Case {
    uint8_t guard;
    std::vector<uint8_t> nmitimen;
  } cases[] = {{0x00, {0x00, 0x81}}, {0x01, {}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(+c.guard);
    GuestState st = Utility();
    st.ram[kDp + 0x10] = 0x07;
    st.ram[0x0046] = c.guard;
    RunResult r = RunNative(0x01CAAE, fn_01_CAAE_M1X0, st);
    ExpectReturned(r);
    EXPECT_EQ(Word(r, 0x0C7E), 0x00E0);  // 7 x $20
    EXPECT_EQ(NmitimenWrites(r), c.nmitimen);
    // The whole log: the line 7 by $20 on the guarded multiply.
    WriteLog w;
    w.bank = st.db;
    GuardedMultiplyWrites(st, 0x20, 0x07, &w);
    EXPECT_EQ(r.writes, w.writes);
    EXPECT_EQ(r.ram[0x0111], 0xE0);
    Shutdown();
  }
}

// A deadline inside the scan yields at the cell test's call $CAC8, both
// before the first test and after a step right.
TEST_F(Range01CAAE, DeadlineInTheScanResumesAtTheCellTest) {
  for (uint32_t nth : {1u, 3u}) {
    SCOPED_TRACE(nth);
    GuestState st = Utility();
    st.ram[kDp + 0x10] = 0x01;
    st.ram[kDp + 0x52] = 0x0C;
    st.ram[kDp + 0x53] = 0x17;
    PutWord(&st, 0x5000 + Cell(0x10, 0x38), 0x00EF);
    // JSR $CAAE from bank $01's view of low work RAM, then a spin.
    EXPECT_EQ(RunCallerWithDeadlineAtStore(st, 0x011800, {0x20, 0xAE, 0xCA, 0x80, 0xFE}, 0x0110, nullptr, nth), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01CAC8u);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The two-row expansion of a map of bank $7E.

struct Expansion {
  const char *what;
  uint16_t w;
  uint16_t upper, lower;  // lower 0: the entry and the one below stay
  uint16_t t;             // the scratch word $0C76 afterwards
};

TEST_F(Range01CAAE, ExpansionDoublesTheRowPartWithTheBase60) {
  const Expansion cases[] = {
      {"$0041", 0x0041, 0x00E1, 0x00F1, 0x0001},
      {"$04FF rewritten to $04EF", 0x04FF, 0x062F, 0x063F, 0x040F},
      {"$C0FF: the flips dropped", 0xC0FF, 0x022F, 0x023F, 0x000F},
      {"$FCFF rewritten to $3CEF", 0xFCFF, 0x3E2F, 0x3E3F, 0x3C0F},
      {"$FFFF: no rewrite", 0xFFFF, 0x444F, 0x445F, 0x3C0F},
      {"$222F left", 0x222F, 0, 0, 0x5A5A},
      {"$022F left", 0x022F, 0, 0, 0x5A5A},
      {"$C3F0: flips dropped, no rewrite", 0xC3F0, 0x0840, 0x0850, 0x0000},
  };
  for (const Expansion &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = Utility();
    st.x = 0x5994;
    st.y = 0x0001;
    PutWord(&st, 0x0C76, 0x5A5A);
    PutWord(&st, 0x5994, c.w);
    PutWord(&st, 0x59D4, 0x1234);
    RunResult r = RunNative(0x01CBA8, fn_01_CBA8_M1X0, st);
    ExpectReturned(r);
    EXPECT_EQ(Word(r, 0x5994), c.lower ? c.upper : c.w);
    EXPECT_EQ(Word(r, 0x59D4), c.lower ? c.lower : 0x1234);
    EXPECT_EQ(Word(r, 0x0C76), c.t);
    EXPECT_EQ(r.x, 0x5996);
    EXPECT_EQ(r.y, 0x0000);
    Shutdown();
  }
}

// The whole map at $7E:5800: every other row a source row, the row below it
// written, and X past the last row pair.
TEST_F(Range01CAAE, ExpansionOfAWholeMapPassesOverTheRowsBelow) {
  GuestState st = Utility();
  st.x = 0x5800;
  st.y = 0x0200;
  for (uint32_t row = 0; row < 32; row += 2)
    for (uint32_t k = 0; k < 32; ++k) PutWord(&st, 0x5800 + row * 0x40 + 2 * k, (uint16_t)(row << 4 | k));
  RunResult r = RunNative(0x01CBA8, fn_01_CBA8_M1X0, st);
  ExpectReturned(r);
  EXPECT_EQ(r.x, 0x6000);
  EXPECT_EQ(r.y, 0x0000);
  for (uint32_t row = 0; row < 32; row += 2)
    for (uint32_t k = 0; k < 32; ++k) {
      uint16_t w = (uint16_t)(row << 4 | k);
      if ((w & 0x03FF) == 0x00FF) w = (uint16_t)((w & 0x3C00) + 0x00EF);  // row 14's last entry
      const uint16_t upper = (uint16_t)(2 * (w & 0x03F0) + 0x0060 + (w & 0x3C0F));
      EXPECT_EQ(Word(r, 0x5800 + row * 0x40 + 2 * k), upper) << row << " " << k;
      EXPECT_EQ(Word(r, 0x5840 + row * 0x40 + 2 * k), (uint16_t)(upper + 0x10)) << row << " " << k;
    }
  EXPECT_EQ(Word(r, 0x6000), 0x0000);
}

// The last entry of bank $7E: the entry below it lies in bank $7F, X wraps
// to $0000 and, a multiple of $40, passes on to $0040. Then a run of 12 in
// the middle of a row.
TEST_F(Range01CAAE, ExpansionIntoBank7FAndOfPartOfARow) {
  GuestState st = Utility();
  st.x = 0xFFFE;
  st.y = 0x0001;
  PutWord(&st, 0xFFFE, 0x0041);
  RunResult r = RunNative(0x01CBA8, fn_01_CBA8_M1X0, st);
  ExpectReturned(r);
  EXPECT_EQ(Word(r, 0xFFFE), 0x00E1);
  EXPECT_EQ(Word(r, 0x1003E), 0x00F1);  // $7F:003E
  EXPECT_EQ(Word(r, 0x003E), 0x0000);
  EXPECT_EQ(r.x, 0x0040);
  Shutdown();

  GuestState row = Utility();
  row.x = 0x5994;
  row.y = 12;
  for (uint16_t k = 0; k < 12; ++k) PutWord(&row, 0x5994 + 2 * k, (uint16_t)(0x0100 + k));
  PutWord(&row, 0x5994 + 24, 0x0100);
  r = RunNative(0x01CBA8, fn_01_CBA8_M1X0, row);
  ExpectReturned(r);
  EXPECT_EQ(r.x, 0x59AC);
  for (uint16_t k = 0; k < 12; ++k) {
    EXPECT_EQ(Word(r, 0x5994 + 2 * k), (uint16_t)(0x0260 + k)) << k;
    EXPECT_EQ(Word(r, 0x59D4 + 2 * k), (uint16_t)(0x0270 + k)) << k;
  }
  EXPECT_EQ(Word(r, 0x5994 + 24), 0x0100);  // the 13th entry untouched
}

// $CBCA starts at the expansion step: the entry at $7E:X is expanded
// whatever its code ($222F too), then the loop goes on with its tests.
TEST_F(Range01CAAE, SixteenBitEntryExpandsTheFirstEntryUntested) {
  struct Case {
    const char *what;
    uint16_t first, second;
    uint16_t upper0, lower0, upper1, lower1;
  } cases[] = {
      {"$222F then $00FF", 0x222F, 0x00FF, 0x24AF, 0x24BF, 0x022F, 0x023F},
      {"$00FF then $022F", 0x00FF, 0x022F, 0x024F, 0x025F, 0x022F, 0x0000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = Utility();
    st.m = 0;
    st.x = 0x6000;
    st.y = 0x0002;
    PutWord(&st, 0x6000, c.first);
    PutWord(&st, 0x6002, c.second);
    RunResult r = RunNative(0x01CBCA, fn_01_CBCA_M0X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.m, 1);  // returns with 8-bit A
    EXPECT_EQ(r.x, 0x6004);
    EXPECT_EQ(r.y, 0x0000);
    EXPECT_EQ(Word(r, 0x6000), c.upper0);
    EXPECT_EQ(Word(r, 0x6040), c.lower0);
    EXPECT_EQ(Word(r, 0x6002), c.upper1);
    EXPECT_EQ(Word(r, 0x6042), c.lower1);
    Shutdown();
  }
}

// The alias of the 16-bit entry runs natively only with M = 0 and X = 0.
TEST_F(Range01CAAE, SixteenBitAliasRunsNativelyOnlyInItsFlagState) {
  const FlagCase cases[] = {{0, 0, true}, {0, 1, false}};
  for (const FlagCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "M" << +c.m << "X" << +c.xf);
    GuestState st = Utility();
    st.m = c.m;
    st.xf = c.xf;
    st.x = 0x0060;
    st.y = 0x0001;
    PutWord(&st, 0x0060, 0x0041);  // $7E:0060, also with 8-bit X
    EXPECT_EQ(RunAlias(st, 0x01, fn_01_CBCA) == 0, c.native);
    EXPECT_EQ((uint16_t)(g_ram[0x0060] | g_ram[0x0061] << 8), 0x00E1);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The register stores of each entry's first case line against the values
// the routine descriptions give: the placement's multiply through $01:D314
// (WRMPYA the low byte of A, WRMPYB the high byte, NMITIMEN 0 and $81 around
// them while $0046 is clear), through DB; $CAAE multiplies the line height
// $20 by the line number at direct page $10, $CAB3 the height in A's low
// byte by the line in its high byte. The expansions keep to work RAM.
TEST(Range01CAAEWrites, PlacementMultipliesTheLineByItsHeight) {
  CheckFirstCaseWrites({
      {0x01CAAE,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         GuardedMultiplyWrites(st, 0x20, st.ram[(uint16_t)(st.d + 0x10)], w);
       }},
      {0x01CAB3,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         GuardedMultiplyWrites(st, (uint8_t)st.a, (uint8_t)(st.a >> 8), w);
       }},
      {0x01CBA8, nullptr},
      {0x01CBCA, nullptr, "M0X0"},
  });
}

}  // namespace
}  // namespace gamecode::range_01CAAE
