// Command interpreter A of bank 00 ($D050, its dispatch step through the
// tables at $D979 and $D983, the end sequence and the handlers of
// $D0D3-$D7FD), run natively on the reconstructed image.
//
// Sections, in file order: Rows, wrappers and aliases; The entry routine
// $D050; The dispatch step; Handlers, entered as the dispatch step leaves
// them; Chains, deadlines and the bound of nested native transfers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "harness.h"
#include "interp_a_util.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"

uint32_t fn_00_D050_M0X1(CpuState *cpu);
uint32_t fn_00_D050_M1X1(CpuState *cpu);
uint32_t fn_00_D0D3_M1X0(CpuState *cpu);
uint32_t fn_00_D0D6_M1X0(CpuState *cpu);
uint32_t fn_00_D0DE_M1X0(CpuState *cpu);
uint32_t fn_00_D0E6_M1X0(CpuState *cpu);
uint32_t fn_00_D0EC_M1X0(CpuState *cpu);
uint32_t bank_00_D100_M1X0(CpuState *cpu);
uint32_t fn_00_D108_M1X0(CpuState *cpu);
uint32_t bank_00_D110_M1X0(CpuState *cpu);
uint32_t fn_00_D11C_M1X0(CpuState *cpu);
uint32_t fn_00_D127_M1X0(CpuState *cpu);
uint32_t fn_00_D12E_M1X0(CpuState *cpu);
uint32_t fn_00_D143_M1X0(CpuState *cpu);
uint32_t fn_00_D14A_M1X0(CpuState *cpu);
uint32_t fn_00_D152_M1X0(CpuState *cpu);
uint32_t fn_00_D15B_M1X0(CpuState *cpu);
uint32_t fn_00_D164_M1X0(CpuState *cpu);
uint32_t fn_00_D171_M1X0(CpuState *cpu);
uint32_t fn_00_D17A_M1X0(CpuState *cpu);
uint32_t fn_00_D191_M1X0(CpuState *cpu);
uint32_t bank_00_D19C_M1X0(CpuState *cpu);
uint32_t fn_00_D1B7_M1X0(CpuState *cpu);
uint32_t bank_00_D1C2_M1X0(CpuState *cpu);
uint32_t bank_00_D1CD_M1X0(CpuState *cpu);
uint32_t fn_00_D1D8_M1X0(CpuState *cpu);
uint32_t fn_00_D1E1_M1X0(CpuState *cpu);
uint32_t fn_00_D1EA_M1X0(CpuState *cpu);
uint32_t bank_00_D207_M1X0(CpuState *cpu);
uint32_t bank_00_D234_M1X0(CpuState *cpu);
uint32_t bank_00_D244_M1X0(CpuState *cpu);
uint32_t bank_00_D257_M1X0(CpuState *cpu);
uint32_t bank_00_D267_M1X0(CpuState *cpu);
uint32_t fn_00_D278_M1X0(CpuState *cpu);
uint32_t bank_00_D28E_M1X0(CpuState *cpu);
uint32_t bank_00_D29F_M1X0(CpuState *cpu);
uint32_t bank_00_D2A5_M1X0(CpuState *cpu);
uint32_t bank_00_D2B6_M1X0(CpuState *cpu);
uint32_t bank_00_D2DA_M1X0(CpuState *cpu);
uint32_t bank_00_D2EF_M1X0(CpuState *cpu);
uint32_t bank_00_D32F_M1X0(CpuState *cpu);
uint32_t bank_00_D398_M1X0(CpuState *cpu);
uint32_t fn_00_D3AE_M1X0(CpuState *cpu);
uint32_t bank_00_D3CF_M1X0(CpuState *cpu);
uint32_t fn_00_D423_M1X0(CpuState *cpu);
uint32_t fn_00_D4D2_M1X0(CpuState *cpu);
uint32_t bank_00_D500_M1X0(CpuState *cpu);
uint32_t bank_00_D521_M1X0(CpuState *cpu);
uint32_t fn_00_D543_M1X0(CpuState *cpu);
uint32_t fn_00_D54D_M1X0(CpuState *cpu);
uint32_t fn_00_D564_M1X0(CpuState *cpu);
uint32_t fn_00_D570_M1X0(CpuState *cpu);
uint32_t fn_00_D5B9_M1X0(CpuState *cpu);
uint32_t bank_00_D610_M1X0(CpuState *cpu);
uint32_t fn_00_D648_M1X0(CpuState *cpu);
uint32_t bank_00_D652_M1X0(CpuState *cpu);
uint32_t bank_00_D679_M1X0(CpuState *cpu);
uint32_t fn_00_D680_M1X0(CpuState *cpu);
uint32_t fn_00_D68F_M1X0(CpuState *cpu);
uint32_t bank_00_D69E_M1X0(CpuState *cpu);
uint32_t bank_00_D6AA_M1X0(CpuState *cpu);
uint32_t fn_00_D6B4_M1X0(CpuState *cpu);
uint32_t bank_00_D6C5_M1X0(CpuState *cpu);
uint32_t fn_00_D6DB_M1X0(CpuState *cpu);
uint32_t bank_00_D71E_M1X0(CpuState *cpu);
uint32_t bank_00_D793_M1X0(CpuState *cpu);
uint32_t fn_00_D7A6_M1X0(CpuState *cpu);
uint32_t bank_00_D7BB_M1X0(CpuState *cpu);
uint32_t bank_00_D7DC_M1X0(CpuState *cpu);
uint32_t fn_00_D7F6_M1X0(CpuState *cpu);
uint32_t bank_00_D7FD_M1X0(CpuState *cpu);
void fn_00_D050(CpuState *cpu);
void fn_00_D0D6(CpuState *cpu);

namespace gamecode::range_D050 {
namespace {

class RangeD050 : public ShutdownClearingDeadlineAndHook {};

using Bytes = std::vector<uint8_t>;
using Cells = std::vector<std::pair<uint32_t, uint8_t>>;

constexpr uint16_t kStream = kInterpAStream;
constexpr uint16_t kD = kInterpAD;


// $D050 called to resume the stream at `at` (no request, count 1), the
// streams in bank $7E.
GuestState Resume(const Bytes &stream, uint16_t d = kD, uint16_t at = kStream) {
  GuestState st = PlainState();
  st.m = 1;
  st.xf = 1;
  st.d = d;
  st.ram[(uint16_t)(d + 0x90)] = 0x7E;
  st.ram[(uint16_t)(d + 0x00)] = 0x05;
  st.ram[(uint16_t)(d + 0x01)] = 0x01;
  PutWord(&st, (uint16_t)(d + 0x02), at);
  Put(&st, at, stream);
  return st;
}

RunResult RunD050(const GuestState &st) { return RunNative(0x00D050, fn_00_D050_M1X1, st); }



// ---------------------------------------------------------------------------
// Rows, wrappers and aliases.

TEST_F(RangeD050, EveryEntryHasItsRowAndVariant) {
  EXPECT_EQ(DispatchRowsIn(0x00D050, 0x00D7FD), 70u);
  struct Row {
    uint32_t addr;
    RecompFn fn;
  } rows[] = {
      {0x00D0D3, fn_00_D0D3_M1X0}, {0x00D0D6, fn_00_D0D6_M1X0}, {0x00D0DE, fn_00_D0DE_M1X0},
      {0x00D0E6, fn_00_D0E6_M1X0}, {0x00D0EC, fn_00_D0EC_M1X0}, {0x00D100, bank_00_D100_M1X0},
      {0x00D108, fn_00_D108_M1X0}, {0x00D110, bank_00_D110_M1X0}, {0x00D11C, fn_00_D11C_M1X0},
      {0x00D127, fn_00_D127_M1X0}, {0x00D12E, fn_00_D12E_M1X0}, {0x00D143, fn_00_D143_M1X0},
      {0x00D14A, fn_00_D14A_M1X0}, {0x00D152, fn_00_D152_M1X0}, {0x00D15B, fn_00_D15B_M1X0},
      {0x00D164, fn_00_D164_M1X0}, {0x00D171, fn_00_D171_M1X0}, {0x00D17A, fn_00_D17A_M1X0},
      {0x00D191, fn_00_D191_M1X0}, {0x00D19C, bank_00_D19C_M1X0}, {0x00D1B7, fn_00_D1B7_M1X0},
      {0x00D1C2, bank_00_D1C2_M1X0}, {0x00D1CD, bank_00_D1CD_M1X0}, {0x00D1D8, fn_00_D1D8_M1X0},
      {0x00D1E1, fn_00_D1E1_M1X0}, {0x00D1EA, fn_00_D1EA_M1X0}, {0x00D207, bank_00_D207_M1X0},
      {0x00D234, bank_00_D234_M1X0}, {0x00D244, bank_00_D244_M1X0}, {0x00D257, bank_00_D257_M1X0},
      {0x00D267, bank_00_D267_M1X0}, {0x00D278, fn_00_D278_M1X0}, {0x00D28E, bank_00_D28E_M1X0},
      {0x00D29F, bank_00_D29F_M1X0}, {0x00D2A5, bank_00_D2A5_M1X0}, {0x00D2B6, bank_00_D2B6_M1X0},
      {0x00D2DA, bank_00_D2DA_M1X0}, {0x00D2EF, bank_00_D2EF_M1X0}, {0x00D32F, bank_00_D32F_M1X0},
      {0x00D398, bank_00_D398_M1X0}, {0x00D3AE, fn_00_D3AE_M1X0}, {0x00D3CF, bank_00_D3CF_M1X0},
      {0x00D423, fn_00_D423_M1X0}, {0x00D4D2, fn_00_D4D2_M1X0}, {0x00D500, bank_00_D500_M1X0},
      {0x00D521, bank_00_D521_M1X0}, {0x00D543, fn_00_D543_M1X0}, {0x00D54D, fn_00_D54D_M1X0},
      {0x00D564, fn_00_D564_M1X0}, {0x00D570, fn_00_D570_M1X0}, {0x00D5B9, fn_00_D5B9_M1X0},
      {0x00D610, bank_00_D610_M1X0}, {0x00D648, fn_00_D648_M1X0}, {0x00D652, bank_00_D652_M1X0},
      {0x00D679, bank_00_D679_M1X0}, {0x00D680, fn_00_D680_M1X0}, {0x00D68F, fn_00_D68F_M1X0},
      {0x00D69E, bank_00_D69E_M1X0}, {0x00D6AA, bank_00_D6AA_M1X0}, {0x00D6B4, fn_00_D6B4_M1X0},
      {0x00D6C5, bank_00_D6C5_M1X0}, {0x00D6DB, fn_00_D6DB_M1X0}, {0x00D71E, bank_00_D71E_M1X0},
      {0x00D793, bank_00_D793_M1X0}, {0x00D7A6, fn_00_D7A6_M1X0}, {0x00D7BB, bank_00_D7BB_M1X0},
      {0x00D7DC, bank_00_D7DC_M1X0}, {0x00D7F6, fn_00_D7F6_M1X0}, {0x00D7FD, bank_00_D7FD_M1X0},
  };
  EXPECT_EQ(sizeof rows / sizeof rows[0], 69u);
  for (const Row &row : rows) EXPECT_TRUE(RowHoldsOnly(row.addr, 2, row.fn)) << std::hex << row.addr;
  const DispatchEntry *d050 = DispatchRow(0x00D050);
  ASSERT_NE(d050, nullptr);
  EXPECT_EQ(d050->fn[0], nullptr);
  EXPECT_EQ(d050->fn[1], fn_00_D050_M0X1);
  EXPECT_EQ(d050->fn[2], nullptr);
  EXPECT_EQ(d050->fn[3], fn_00_D050_M1X1);
  EXPECT_EQ(d050->inline_arg_bytes, 0);
}

TEST_F(RangeD050, TheEntryAliasRunsNativelyOnlyWithAnEightBitIndex) {
  const FlagCase cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, false}, {1, 1, true}};
  for (const FlagCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "M" << +c.m << "X" << +c.xf);
    GuestState st = Resume({0x00});
    st.m = c.m;
    st.xf = c.xf;
    EXPECT_EQ(RunAlias(st, 0x00, fn_00_D050, AliasCaller::kHost) == 0, c.native);
    // Either way the stream's end saved the position after its byte $00.
    EXPECT_EQ(g_ram[kD + 2] | g_ram[kD + 3] << 8, kStream + 1);
    Shutdown();
  }
}

// A variant entered when the deadline has come yields at once, its resume
// address in the program bank it runs in: $D0DE's store arms the deadline,
// and its branch enters $D0E6's wrapper, with PB $00 or $80 (the mirror).
TEST_F(RangeD050, AVariantAtTheDeadlineResumesAtItsEntryInTheCurrentBank) {
  struct Case {
    uint8_t pb;
    uint32_t resume;
  } cases[] = {{0x00, 0x00D0E6}, {0x80, 0x80D0E6}};
  for (const Case &c : cases) {
    GuestState st = Resume({0x82, 0x10, 0x20});
    st.ram[kD + 4] = 3;
    st.ram[0x2010] = 0x00;
    // SEP #$30; JSR $D050; BRA *
    const Bytes code = {0xE2, 0x30, 0x20, 0x50, 0xD0, 0x80, 0xFE};
    EXPECT_EQ(RunCallerWithDeadlineAtStore(st, (uint32_t)c.pb << 16 | 0x1800, code, kD + 0x04), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), c.resume);
    EXPECT_EQ(g_ram[kD + 0x04], 2) << "the counter was stepped before";
    EXPECT_EQ(g_cpu.Y, kStream + 1);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    EXPECT_EQ(native_tail_depth(), 0u);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The entry routine $D050.

TEST_F(RangeD050, TheEntryReturnsCountsDownResumesOrStartsAStream) {
  struct Case {
    const char *what;
    uint8_t f, req, count;
    uint8_t e00, e01;
    bool ran;  // the stream at $7E:2000 (a single $00) ran
  } cases[] = {
      {"$0F non-zero", 0x01, 0x85, 0x01, 0x85, 0x01, false},
      {"count 3", 0x00, 0x05, 0x03, 0x05, 0x02, false},
      {"count 0 wraps", 0x00, 0x05, 0x00, 0x05, 0xFF, false},
      {"count 1 resumes", 0x00, 0x05, 0x01, 0x05, 0x00, true},
      {"request $82", 0x00, 0x82, 0x09, 0x02, 0x00, true},
      {"request $80", 0x00, 0x80, 0x09, 0x00, 0x00, true},
      {"request $FF", 0x00, 0xFF, 0x09, 0x7F, 0x00, true},
  };
  for (const Case &c : cases) {
    GuestState st = Resume({0x00});
    st.ram[kD + 0x0F] = c.f;
    st.ram[kD + 0x00] = c.req;
    st.ram[kD + 0x01] = c.count;
    // The stream table at $7E:3000: every stream begins at $7E:2000.
    PutWord(&st, 0x800A, 0x3000);
    for (int n = 0; n < 0x80; ++n) PutWord(&st, 0x3000 + 2 * n, kStream);
    RunResult r = RunD050(st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.db, 0x7E) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
    EXPECT_EQ(r.xf, 0) << c.what;
    EXPECT_EQ(r.ram[kD + 0x00], c.e00) << c.what;
    EXPECT_EQ(r.ram[kD + 0x01], c.e01) << c.what;
    EXPECT_EQ(Word(r, kD + 2), c.ran ? kStream + 1 : kStream) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what;
  }
}

TEST_F(RangeD050, AStreamStartClearsItsCells) {
  struct Case {
    const char *what;
    uint8_t b097f, req, e00;
    uint16_t first;  // where the stream started
    uint8_t b20, e20, e2c;
  } cases[] = {
      {"stream 1, $097F zero", 0x00, 0x81, 0x01, 0x2100, 0x00, 0x00, 0x55},
      {"stream 1 becomes $10", 0x01, 0x81, 0x10, 0x2200, 0x00, 0x00, 0x55},
      {"$20 non-zero", 0x00, 0x83, 0x03, 0x2300, 0x44, 0x80, 0x00},
  };
  for (const Case &c : cases) {
    GuestState st = Resume({});
    st.ram[kD + 0x00] = c.req;
    st.ram[0x097F] = c.b097f;
    PutWord(&st, 0x800A, 0x3000);
    PutWord(&st, 0x3002, 0x2100);
    PutWord(&st, 0x3006, 0x2300);
    PutWord(&st, 0x3020, 0x2200);
    for (uint16_t at : {0x2100, 0x2200, 0x2300}) st.ram[at] = 0x00;
    for (int k : {0x04, 0x05, 0x06, 0x5B, 0x77, 0x7E, 0x2C, 0x92, 0x95}) st.ram[kD + k] = 0x55;
    st.ram[kD + 0x60] = 0xFF;
    st.ram[kD + 0x78] = 0xFF;
    st.ram[kD + 0x20] = c.b20;
    RunResult r = RunD050(st);
    EXPECT_EQ(r.ram[kD + 0x00], c.e00) << c.what;
    ExpectEnd(r, c.first + 1, c.what);
    for (int k : {0x04, 0x05, 0x06, 0x5B, 0x77, 0x7E}) EXPECT_EQ(r.ram[kD + k], 0x00) << c.what << k;
    EXPECT_EQ(r.ram[kD + 0x60], 0x7F) << c.what;
    EXPECT_EQ(r.ram[kD + 0x78], 0x05) << c.what;
    EXPECT_EQ(r.ram[kD + 0x20], c.e20) << c.what;
    for (int k : {0x2C, 0x92, 0x95}) EXPECT_EQ(r.ram[kD + k], c.e2c) << c.what << k;
  }
}

TEST_F(RangeD050, EveryBitOfTheStreamNumberAndNoHighByteOfAPicksTheStart) {
  // The table word read is the one at table + 2n for each bit of n alone,
  // whatever high byte A comes in with; every stream starts elsewhere.
  struct Case {
    uint8_t req;
    uint16_t a;
  } cases[] = {
      {0x82, 0xFF00}, {0x84, 0xFF00}, {0x88, 0xFF00}, {0x90, 0xFF00},
      {0xA0, 0xFF00}, {0xC0, 0xFF00}, {0xFF, 0xFF00}, {0x84, 0x5500}, {0x88, 0xAA00},
  };
  for (const Case &c : cases) {
    GuestState st = Resume({});
    st.a = c.a;
    st.ram[kD + 0x00] = c.req;
    PutWord(&st, 0x800A, 0x3000);
    for (int n = 0; n < 0x80; ++n) {
      PutWord(&st, 0x3000 + 2 * n, (uint16_t)(0x2000 + 2 * n));
      st.ram[0x2000 + 2 * n] = 0x00;
    }
    RunResult r = RunD050(st);
    const std::string what = "request " + std::to_string(c.req) + " A " + std::to_string(c.a);
    EXPECT_EQ(r.ram[kD + 0x00], c.req & 0x7F) << what;
    ExpectEnd(r, (uint16_t)(0x2000 + 2 * (c.req & 0x7F) + 1), what.c_str());
  }
}

// ---------------------------------------------------------------------------
// The dispatch step.

TEST_F(RangeD050, TheStepCostsAndTheRegistersItLeaves) {
  // The resume path of $D050 costs 40 cycles (45 with D's low byte set).
  struct Case {
    const char *what;
    uint16_t d;
    Bytes stream;
    uint64_t cycles;
    uint16_t saved;
    uint16_t count_at;  // where the nibble went (D + $01)
    uint8_t count;
  } cases[] = {
      {"$00, D = 0: 40 + 40 + 10", 0x0000, {0x00}, 40 + 40 + 10, kStream + 1, 0x0001, 0x00},
      {"$0C", 0x0000, {0x0C}, 40 + 40 + 10, kStream + 1, 0x0001, 0x0C},
      {"$00, D = $00FF: 45 + 41 + 11", 0x00FF, {0x00}, 45 + 41 + 11, kStream + 1, 0x0100, 0x00},
      // $80: 25, then $D0E6 (11) jumps to $2010, whose $00 ends the run.
      {"$80", 0x0000, {0x80, 0x10, 0x20}, 40 + 25 + 11 + 40 + 10, 0x2011, 0x0001, 0x00},
      // $37, D = $0100: $D12E (18 + 1) ends through $D0D2 (12).
      {"$37", 0x0100, {0x37, 0x55}, 40 + 40 + 19 + 12, kStream + 2, 0x0101, 0x07},
  };
  for (const Case &c : cases) {
    GuestState st = Resume(c.stream, c.d);
    st.ram[0x2010] = 0x00;
    st.ram[(uint16_t)(c.d + 1)] = 0x01;
    RunResult r = RunD050(st);
    ExpectEnd(r, c.saved, c.what, c.d);
    EXPECT_EQ(r.cycles, c.cycles) << c.what;
    EXPECT_EQ(r.ram[c.count_at], c.count) << c.what;
  }
  // After $37: X = 6 and C = bit 2 of the byte, as $D12E found them.
  GuestState st = Resume({0x37, 0x55}, 0x0100);
  RunResult r = RunD050(st);
  EXPECT_EQ(r.x, 6);
  EXPECT_EQ(r.c, 1);
  EXPECT_EQ(r.ram[0x0181], 0x55);
  EXPECT_EQ(r.ram[0x0180], 0x81);
}

TEST_F(RangeD050, EveryTableWordSelectsItsHandler) {
  // Each byte's handler leaves a mark that no other leaves; all end in $00.
  struct Case {
    const char *what;
    Bytes stream;
    uint32_t cell;
    uint8_t value;
  } cases[] = {
      {"$81", {0x81, 0x5A, 0x00}, kD + 0x04, 0x5A},
      {"$63: the same handler", {0x63, 0x5A, 0x00}, kD + 0x04, 0x5A},
      {"$91", {0x91, 0x5A, 0x00}, kD + 0x8C, 0x5A},
      {"$A9", {0xA9, 0x5A, 0x00}, kD + 0x5C, 0x5A},
      {"$AB", {0xAB, 0x5A, 0x00}, kD + 0x75, 0x5A},
      {"$95", {0x95, 0x5A, 0x00}, kD + 0x69, 0x5A},
      {"$96", {0x96, 0x5A, 0x00}, kD + 0x6B, 0x5A},
      {"$97", {0x97, 0x5A, 0x00}, kD + 0x6A, 0x5A},
      {"$98", {0x98, 0x5A, 0x00}, kD + 0x69, 0x5A},
      {"$93", {0x93, 0x5A, 0x00}, kD + 0x72, 0x5A},
      {"$B4", {0xB4, 0x5A, 0x6B, 0x00}, 0x0329, 0x6B},
      {"$B1", {0xB1, 0x5A, 0x00}, 0x0328, 0x5A},
      {"$AC", {0xAC, 0x5A, 0x00}, 0x0323, 0x5A},
      {"$AD", {0xAD, 0x5A, 0x00}, 0x0325, 0x5A},
      {"$B5", {0xB5, 0x00}, kD + 0xEE, 0x01},
      {"$BD", {0xBD, 0x00}, kD + 0x5B, 0x01},
      {"$83", {0x83, 0x00}, kD + 0x8A, 0x94},
      {"$94", {0x94, 0x12, 0x34, 0x00}, kD + 0x61, 0x34},
  };
  for (const Case &c : cases) {
    GuestState st = Resume(c.stream);
    RunResult r = RunD050(st);
    ExpectEnd(r, kStream + (uint16_t)c.stream.size(), c.what);
    EXPECT_EQ(r.ram[c.cell], c.value) << c.what;
  }
}

// A = $12FF on arrival: the step clears the high byte first, so $81 gives
// X = 2 (entry 1) and not $1202.
TEST_F(RangeD050, TheStepClearsTheHighByteOfA) {
  GuestState st = AtHandler({0x10, 0x20});
  st.a = 0x12FF;
  Put(&st, 0x2010, {0x81, 0x5A, 0x00});
  RunResult r = RunNative(0x00D0E6, fn_00_D0E6_M1X0, st);
  ExpectEnd(r, 0x2013, "$81 after $D0E6");
  EXPECT_EQ(r.ram[kD + 0x04], 0x5A);
}

// Y = $FFFF: the byte at DB:$FFFF is dispatched and $94 reads its operands
// from DB:$0000 on, in the same bank.
TEST_F(RangeD050, YWrapsWithinTheScriptBank) {
  GuestState st = AtHandler({0xFF, 0xFF});
  st.ram[0xFFFF] = 0x94;
  Put(&st, 0x0000, {0x12, 0x34, 0x00});
  RunResult r = RunNative(0x00D0E6, fn_00_D0E6_M1X0, st);
  ExpectEnd(r, 0x0003, "$94 at $FFFF");
  EXPECT_EQ(r.ram[kD + 0x60], 0x12);
  EXPECT_EQ(r.ram[kD + 0x61], 0x34);
  EXPECT_EQ(r.ram[kD + 0x7E], 0x80);
}

// Bytes $C8 and beyond: $C8, the last handler of the table, runs natively
// with its three operand bytes; $C9 and $FF read the words after the table,
// the image's bytes at $DA15 and $DA81.
int s_visited;
uint32_t s_visit_pc;
int NoteVisit(CpuState *, uint32_t pc) {
  if (!s_visited) s_visit_pc = pc;
  s_visited++;
  return 0;
}
// The words lead into the code of interpreter C; the run is led on from
// there to the end sequence at $00:1E00.
constexpr uint16_t kEndSequence = 0x1E00;
int NoteVisitAndLeadOn(CpuState *cpu, uint32_t pc) {
  NoteVisit(cpu, pc);
  interp_bridge_pre_opcode_redirect(kEndSequence);
  return 0;
}

TEST_F(RangeD050, BytesPastTheOwnHandlersGoToTheInterpreter) {
  GuestState st = Resume({0xC8, 0x05, 0x34, 0x12, 0x00});
  RunResult r = RunD050(st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(Word(r, kD + 2), kStream + 5);

  const std::vector<uint8_t> &img = GuestImage();
  struct Case {
    uint8_t byte;
    uint16_t word_at;
  } cases[] = {{0xC9, 0xDA15}, {0xFF, 0xDA81}};
  for (const Case &c : cases) {
    uint16_t target = (uint16_t)(img[c.word_at - 0x8000] | img[c.word_at + 1 - 0x8000] << 8);
    GuestState s2 = Resume({c.byte});
    // The end sequence (INY; STY $02; RTS) in work RAM.
    Put(&s2, kEndSequence, {0xC8, 0x84, 0x02, 0x60});
    s_visited = 0;
    BootNative();
    EnterState(s2);
    g_cpu.PB = 0x00;
    interp_bridge_add_pre_opcode_hook(target, NoteVisitAndLeadOn);
    interp_tier_reset_hit_count();
    uint32_t res = fn_00_D050_M1X1(&g_cpu);
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    EXPECT_EQ(res, 0u) << int(c.byte);
    EXPECT_EQ(s_visited, 1) << int(c.byte);
    EXPECT_EQ(s_visit_pc & 0xFFFF, target) << int(c.byte);
    EXPECT_EQ(g_cpu.X, 2 * (c.byte - 0x80)) << int(c.byte);
    EXPECT_EQ(g_ram[kD + 2] | g_ram[kD + 3] << 8, kStream + 2) << int(c.byte);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    Shutdown();
  }
}

// With 8-bit index registers the step's INY wraps within $00-$FF and the
// handler, which has no variant for them, runs in the interpreter.
TEST_F(RangeD050, WithAnEightBitIndexTheStepHandsTheHandlerToTheInterpreter) {
  GuestState st = AtHandler({});
  st.xf = 1;
  st.y = 0x00FF;
  st.ram[0x00FF] = 0x85;  // $7E:00FF
  st.ram[0x0000] = 0x00;
  st.ram[kD + 0x75] = 0x01;
  RunResult r = RunNative(0x00D1D8, fn_00_D1D8_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_GE(r.tier_calls, 1);
  EXPECT_EQ(r.ram[kD + 0x75], 0x81) << "$D143 ran";
  EXPECT_EQ(r.ram[kD + 0x60] & 0x80, 0x80) << "$D1D8 ran first";
  EXPECT_EQ(r.ram[kD + 0x02], 0x01) << "Y wrapped to $00 after the $85";
  EXPECT_EQ(r.s, kStackTop);
}

// The nibble path reads the byte twice: at the WRAM data port the second
// read is the next byte, $05 then $C5, so the count is 5 but the handler is
// word 12, $D14A, which takes its count from DB:Y (the next port address).
void PointDataPort() {
  cpu_write8(&g_cpu, 0x00, 0x2181, 0x00);
  cpu_write8(&g_cpu, 0x00, 0x2182, 0x30);
  cpu_write8(&g_cpu, 0x00, 0x2183, 0x00);
}

TEST_F(RangeD050, TheSecondReadOfANibbleByteDecides) {
  GuestState st = Resume({}, kD, 0x2180);
  st.ram[kD + 0x90] = 0x00;
  Put(&st, 0x3000, {0x05, 0xC5});
  RunResult r = RunNative(0x00D050, fn_00_D050_M1X1, st, PointDataPort);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.tier_calls, 0);
  // Word 0 ($D0D3, from the first read) would have saved $2181.
  EXPECT_EQ(Word(r, kD + 2), 0x2182) << "$D14A consumed an operand";
  EXPECT_EQ(r.x, 0x18);
  EXPECT_EQ(r.c, 1);
  EXPECT_EQ(r.db, 0x00);
}

// ---------------------------------------------------------------------------
// Handlers, entered as the dispatch step leaves them (DB = $7E, Y at the
// first operand); every stream goes on to a $00 that ends the run.

struct HandlerCase {
  const char *what;
  RecompFn fn;
  uint32_t entry;
  Bytes stream;  // at Y
  Cells before;  // work-RAM bytes set first
  Cells after;   // work-RAM bytes expected
  uint16_t saved;  // the position the end sequence saved
  uint16_t y = kStream;
  uint16_t d = kD;
  uint8_t c = 0;       // the carry on entry (the dispatch step leaves its shift's)
  int8_t end_c = -1;   // the carry expected at the end (-1: not checked)
};

void RunCases(const std::vector<HandlerCase> &cases) {
  for (const HandlerCase &c : cases) {
    GuestState st = AtHandler(c.stream, c.d, c.y);
    st.ram[0x2010] = 0x00;
    st.ram[0x2014] = 0x00;
    for (auto &cell : c.before) st.ram[cell.first] = cell.second;
    st.c = c.c;
    RunResult r = RunNative(c.entry, c.fn, st);
    ExpectEnd(r, c.saved, c.what, c.d);
    if (c.end_c >= 0) { EXPECT_EQ(r.c, c.end_c) << c.what; }
    for (auto &cell : c.after) EXPECT_EQ(r.ram[cell.first], cell.second) << c.what << " at " << std::hex << cell.first;
  }
}

// Costs of a handler and the step after it, through the end of the run.
TEST_F(RangeD050, HandlerCostsWithAndWithoutTheDirectPagePenalty) {
  struct Case {
    const char *what;
    RecompFn fn;
    uint32_t entry;
    Bytes stream;
    uint16_t d;
    uint64_t cycles;
  } cases[] = {
      {"$D0D3", fn_00_D0D3_M1X0, 0x00D0D3, {}, 0x0000, 10},
      {"$D0D3, D = $00FF", fn_00_D0D3_M1X0, 0x00D0D3, {}, 0x00FF, 11},
      {"$D14A", fn_00_D14A_M1X0, 0x00D14A, {0x03}, 0x0000, 23},
      {"$D14A, D = $00FF", fn_00_D14A_M1X0, 0x00D14A, {0x03}, 0x00FF, 25},
      {"$D0D6 + step + end", fn_00_D0D6_M1X0, 0x00D0D6, {0x5A, 0x00}, 0x0000, 13 + 40 + 10},
      {"$D108, D = $0001", fn_00_D108_M1X0, 0x00D108, {0x5A, 0x00}, 0x0001, 14 + 41 + 11},
      {"$D0EC", fn_00_D0EC_M1X0, 0x00D0EC, {0x00}, 0x0000, 30 + 40 + 10},
      {"$D0EC, D = $0001", fn_00_D0EC_M1X0, 0x00D0EC, {0x00}, 0x0001, 35 + 41 + 11},
      {"$D17A", fn_00_D17A_M1X0, 0x00D17A, {0x01, 0x02, 0x00}, 0x0000, 34 + 40 + 10},
      {"$D17A, D = $0001", fn_00_D17A_M1X0, 0x00D17A, {0x01, 0x02, 0x00}, 0x0001, 39 + 41 + 11},
      {"$D1C2", bank_00_D1C2_M1X0, 0x00D1C2, {0x5A, 0x00}, 0x0000, 16 + 40 + 10},
      {"$D191, D = $0001", fn_00_D191_M1X0, 0x00D191, {0x5A, 0x00}, 0x0001, 18 + 41 + 11},
      {"$D680", fn_00_D680_M1X0, 0x00D680, {0x5A, 0x00}, 0x0000, 22 + 40 + 10},
      {"$D6AA", bank_00_D6AA_M1X0, 0x00D6AA, {0x5A, 0x00}, 0x0000, 14 + 40 + 10},
      {"$D54D, non-zero", fn_00_D54D_M1X0, 0x00D54D, {0x01, 0x00}, 0x0000, 20 + 40 + 10},
      {"$D54D, zero", fn_00_D54D_M1X0, 0x00D54D, {0x00, 0x00}, 0x0000, 21 + 40 + 10},
      {"$D152", fn_00_D152_M1X0, 0x00D152, {0x5A, 0x00}, 0x0000, 15 + 40 + 10},
      {"$D152, D = $0001", fn_00_D152_M1X0, 0x00D152, {0x5A, 0x00}, 0x0001, 16 + 41 + 11},
      {"$D19C, zero mask", bank_00_D19C_M1X0, 0x00D19C, {0x00, 0x00}, 0x0000, 16 + 40 + 10},
      {"$D19C, mask, D = $0001", bank_00_D19C_M1X0, 0x00D19C, {0x01, 0x00}, 0x0001, 36 + 41 + 11},
      {"$D543", fn_00_D543_M1X0, 0x00D543, {0x00}, 0x0000, 16 + 40 + 10},
      {"$D1D8, D = $0001", fn_00_D1D8_M1X0, 0x00D1D8, {0x00}, 0x0001, 15 + 41 + 11},
      // $D570 ends the run itself: its totals include the end sequence.
      {"$D570, S = $FFF0", fn_00_D570_M1X0, 0x00D570, {0xF0, 0xFF}, 0x0000, 51},
      {"$D570, S = $FF00", fn_00_D570_M1X0, 0x00D570, {0x00, 0xFF}, 0x0000, 100},
  };
  for (const Case &c : cases) {
    GuestState st = AtHandler(c.stream, c.d, kStream);
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.cycles, c.cycles) << c.what;
    EXPECT_EQ(r.master_clocks, 8 * c.cycles) << c.what;
  }
}

TEST_F(RangeD050, EndHandlersSaveThePositionAndTheCount) {
  RunCases({
      {"$00 at $2000: the position after it", fn_00_D0D3_M1X0, 0x00D0D3, {}, {{kD + 1, 0x0C}}, {{kD + 1, 0x0C}}, 0x2001, 0x2001},
      {"$87 $03", fn_00_D14A_M1X0, 0x00D14A, {0x03}, {}, {{kD + 1, 0x03}}, 0x2002, 0x2001},
      {"$87 at $FFFF: Y wraps to $0000", fn_00_D14A_M1X0, 0x00D14A, {}, {{0xFFFF, 0x04}}, {{kD + 1, 0x04}}, 0x0000, 0xFFFF},
      {"D = $00FF", fn_00_D14A_M1X0, 0x00D14A, {0x06}, {}, {{0x0100, 0x06}, {0x0101, 0x02}, {0x0102, 0x20}}, 0x2002, 0x2001, 0x00FF},
  });
}

TEST_F(RangeD050, DirectPageSetUpAndStoreHandlers) {
  RunCases({
      {"$83", fn_00_D0EC_M1X0, 0x00D0EC, {0x00}, {{kD + 0x80, 0x01}, {kD + 5, 9}, {kD + 6, 9}},
       {{kD + 0x88, 0x7C}, {kD + 0x89, 0}, {kD + 0x8A, 0x94}, {kD + 0x8B, 0}, {kD + 0x80, 0x83}, {kD + 5, 0}, {kD + 6, 0}}, 0x2001},
      {"$83, D+$80 clear: bits 7 and 1 alone", fn_00_D0EC_M1X0, 0x00D0EC, {0x00}, {{kD + 0x80, 0x00}}, {{kD + 0x80, 0x82}},
       0x2001},
      {"$94", fn_00_D17A_M1X0, 0x00D17A, {0x12, 0x34, 0x00}, {{kD + 0x62, 9}, {kD + 0x63, 9}},
       {{kD + 0x7E, 0x80}, {kD + 0x60, 0x12}, {kD + 0x61, 0x34}, {kD + 0x62, 0}, {kD + 0x63, 0}}, 0x2003},
      {"$81, D = 0", fn_00_D0D6_M1X0, 0x00D0D6, {0x5A, 0x00}, {}, {{0x0004, 0x5A}}, 0x2002, kStream, 0x0000},
      {"$A9, D = 1", fn_00_D108_M1X0, 0x00D108, {0x80, 0x00}, {}, {{0x005D, 0x80}}, 0x2002, kStream, 0x0001},
      {"$91", fn_00_D171_M1X0, 0x00D171, {0x5A, 0x00}, {}, {{kD + 0x8C, 0x5A}}, 0x2002},
      {"$AB", fn_00_D1E1_M1X0, 0x00D1E1, {0x5A, 0x00}, {}, {{kD + 0x75, 0x5A}}, 0x2002},
      {"$95", fn_00_D191_M1X0, 0x00D191, {0x5A, 0x00}, {}, {{kD + 0x68, 0x5A}, {kD + 0x69, 0x5A}}, 0x2002},
      {"$96", fn_00_D1B7_M1X0, 0x00D1B7, {0x5A, 0x00}, {}, {{kD + 0x6A, 0x5A}, {kD + 0x6B, 0x5A}}, 0x2002},
      {"$97", bank_00_D1C2_M1X0, 0x00D1C2, {0x5A, 0x00}, {}, {{kD + 0x68, 0x5A}, {kD + 0x6A, 0x5A}}, 0x2002},
      {"$98", bank_00_D1CD_M1X0, 0x00D1CD, {0x80, 0x00}, {}, {{kD + 0x69, 0x80}, {kD + 0x6B, 0x80}}, 0x2002},
      {"$95, D = 1", fn_00_D191_M1X0, 0x00D191, {0x5A, 0x00}, {}, {{0x0069, 0x5A}, {0x006A, 0x5A}}, 0x2002, kStream, 0x0001},
      {"$93", bank_00_D110_M1X0, 0x00D110, {0x5A, 0x00}, {{kD + 0x73, 9}, {kD + 0x74, 9}},
       {{kD + 0x72, 0x5A}, {kD + 0x73, 0}, {kD + 0x74, 0}}, 0x2002},
      {"$B4", fn_00_D6B4_M1X0, 0x00D6B4, {0x12, 0x34, 0x00}, {}, {{0x0328, 0x12}, {0x0329, 0x34}}, 0x2003},
  });
}

// D = $FFA0: direct-page addresses wrap within bank 0.
TEST_F(RangeD050, DirectPageAddressesWrapInBankZero) {
  struct Case {
    RecompFn fn;
    uint32_t entry;
    std::vector<uint16_t> cells;
  } cases[] = {{fn_00_D171_M1X0, 0x00D171, {0x002C}},
               {fn_00_D1E1_M1X0, 0x00D1E1, {0x0015}},
               {bank_00_D1CD_M1X0, 0x00D1CD, {0x0009, 0x000B}}};
  for (const Case &c : cases) {
    GuestState st = AtHandler({0x5A, 0x00}, 0xFFA0);
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.y, 0x2002);
    for (uint16_t a : c.cells) EXPECT_EQ(r.ram[a], 0x5A) << std::hex << a;
  }
}

TEST_F(RangeD050, ConditionalJumpsTakeTheOperandAddressOrStepPastIt) {
  // The operand $2010 holds $00; past it, $2002 holds $00 too.
  const Bytes s = {0x10, 0x20, 0x00};
  RunCases({
      {"$8A, D+$71 zero", bank_00_D234_M1X0, 0x00D234, s, {{kD + 0x71, 0}}, {}, 0x2003},
      {"$8A, D+$71 set", bank_00_D234_M1X0, 0x00D234, s, {{kD + 0x71, 1}}, {}, 0x2011},
      {"$8D, $0714 = $57", bank_00_D244_M1X0, 0x00D244, s, {{0x0714, 0x57}}, {}, 0x2003},
      {"$8D, $0714 = $58", bank_00_D244_M1X0, 0x00D244, s, {{0x0714, 0x58}}, {}, 0x2011},
      {"$8F, D+$74 zero", bank_00_D257_M1X0, 0x00D257, s, {{kD + 0x74, 0}}, {}, 0x2003},
      {"$8F, D+$74 set", bank_00_D257_M1X0, 0x00D257, s, {{kD + 0x74, 0x80}}, {}, 0x2011},
      {"$92, $097F set", bank_00_D267_M1X0, 0x00D267, s, {{0x097F, 1}}, {}, 0x2003},
      {"$92, $097F zero", bank_00_D267_M1X0, 0x00D267, s, {{0x097F, 0}}, {}, 0x2011},
      {"$AA, $0BC0 set", bank_00_D28E_M1X0, 0x00D28E, s, {{0x0BC0, 1}}, {}, 0x2003},
      {"$AA, $0BC0 zero", bank_00_D28E_M1X0, 0x00D28E, s, {{0x0BC0, 0}}, {}, 0x2011},
      {"$A6, equal", bank_00_D2DA_M1X0, 0x00D2DA, {0x55, 0x10, 0x20, 0x00}, {{0x0BC2, 0x55}}, {}, 0x2011},
      {"$A6, different", bank_00_D2DA_M1X0, 0x00D2DA, {0x54, 0x10, 0x20, 0x00}, {{0x0BC2, 0x55}}, {}, 0x2004},
      {"$80", fn_00_D0E6_M1X0, 0x00D0E6, s, {}, {}, 0x2011},
      {"$82, count 2: jumps", fn_00_D0DE_M1X0, 0x00D0DE, s, {{kD + 4, 2}}, {{kD + 4, 1}}, 0x2011},
      {"$82, count 1: past it", fn_00_D0DE_M1X0, 0x00D0DE, s, {{kD + 4, 1}}, {{kD + 4, 0}}, 0x2003},
      {"$82, count 0: $FF, jumps", fn_00_D0DE_M1X0, 0x00D0DE, s, {{kD + 4, 0}}, {{kD + 4, 0xFF}}, 0x2011},
      {"$B7, bit 5 clear", bank_00_D521_M1X0, 0x00D521, s, {{kD + 0x63, 0}}, {}, 0x2003},
      {"$B7, $77 zero", bank_00_D521_M1X0, 0x00D521, s, {{kD + 0x63, 0x20}, {kD + 0x77, 0}}, {}, 0x2011},
      {"$B7, bit 0 alone", bank_00_D521_M1X0, 0x00D521, s, {{kD + 0x63, 0x01}, {kD + 0x77, 0}}, {}, 0x2003},
      {"$B7, bit 5 clear, the rest set", bank_00_D521_M1X0, 0x00D521, s, {{kD + 0x63, 0xDF}, {kD + 0x77, 0}}, {}, 0x2003},
      {"$B7, $77 set, $0977 clear", bank_00_D521_M1X0, 0x00D521, s, {{kD + 0x63, 0x20}, {kD + 0x77, 5}, {0x0977, 0x00}},
       {{kD + 0x77, 0}, {0x0977, 0x81}}, 0x2003},
      {"$B7, $77 set", bank_00_D521_M1X0, 0x00D521, s, {{kD + 0x63, 0x20}, {kD + 0x77, 5}, {0x0977, 0x02}},
       {{kD + 0x77, 0}, {0x0977, 0x83}}, 0x2003},
      {"$AE, $0607 set", bank_00_D6C5_M1X0, 0x00D6C5, s, {{0x0607, 1}}, {}, 0x2003},
      {"$AE, both zero", bank_00_D6C5_M1X0, 0x00D6C5, s, {{0x0607, 0}, {0x0602, 0}}, {}, 0x2011},
      {"$A2, $8A limited", bank_00_D652_M1X0, 0x00D652, s, {{kD + 0x8A, 0x00}, {kD + 0x8B, 0x02}},
       {{kD + 0x8A, 0x04}, {kD + 0x8B, 0x01}}, 0x2011},
      {"$A2, $8A = $0103 kept", bank_00_D652_M1X0, 0x00D652, s, {{kD + 0x8A, 0x03}, {kD + 0x8B, 0x01}},
       {{kD + 0x8A, 0x03}, {kD + 0x8B, 0x01}}, 0x2011},
      {"$A2, below $CD, $73 counted", bank_00_D652_M1X0, 0x00D652, s,
       {{kD + 0x8A, 0x50}, {kD + 0x8B, 0}, {kD + 0x74, 1}, {kD + 0x73, 0}}, {{kD + 0x73, 0xFF}}, 0x2003},
  });
}

TEST_F(RangeD050, SelectorsPickOneOfSeveralTargets) {
  // Three words $2010, $2014, $2018 (each holds $00), then $00 at $2006.
  const Bytes s = {0x10, 0x20, 0x14, 0x20, 0x18, 0x20, 0x00};
  std::vector<HandlerCase> cases;
  struct Sel {
    uint8_t v;
    uint16_t saved;
  } sels[] = {{0x80, 0x2007}, {0x01, 0x2011}, {0x02, 0x2015}, {0x7F, 0x2019}, {0x04, 0x2019},
              {0x08, 0x2019}, {0x10, 0x2019}, {0x20, 0x2019}, {0x40, 0x2019}};
  for (const Sel &sel : sels)
    cases.push_back({"$86", bank_00_D207_M1X0, 0x00D207, s, {{kD + 0x70, sel.v}, {0x2018, 0}}, {}, sel.saved});
  // Entered from the step, C is set (the ASL of $86): the skip is still six.
  cases.push_back({"$86, selector 0, carry set", bank_00_D207_M1X0, 0x00D207, s, {{kD + 0x70, 0x80}, {0x2007, 0}}, {},
                   0x2007, kStream, kD, 1});
  // $B6 on bits 6, 7 and 0 of D+$63: W1, past both, W0, past both.
  struct Bits {
    uint8_t v;
    uint16_t saved;
  } bits[] = {{0x40, 0x2015}, {0x80, 0x2005}, {0x01, 0x2011}, {0x00, 0x2005}, {0x3E, 0x2005}, {0x3F, 0x2011}};
  for (const Bits &b : bits)
    cases.push_back({"$B6", bank_00_D2B6_M1X0, 0x00D2B6, {0x10, 0x20, 0x14, 0x20, 0x00}, {{kD + 0x63, b.v}}, {}, b.saved});
  // $B9: T only with bit 7 of D+$63 set and bit 6 clear, whatever the rest.
  struct Tb {
    uint8_t v;
    uint16_t saved;
  } tbs[] = {{0x80, 0x2011}, {0xBF, 0x2011}, {0xC0, 0x2003}, {0x7F, 0x2003}, {0x00, 0x2003}};
  for (const Tb &t : tbs)
    cases.push_back({"$B9", fn_00_D278_M1X0, 0x00D278, {0x10, 0x20, 0x00}, {{kD + 0x63, t.v}}, {}, t.saved});
  // $9E: T only with bits 7 and 6 of D+$63 clear and bit 0 set.
  for (const Tb &t : {Tb{0x3F, 0x2011}, Tb{0x01, 0x2011}, Tb{0x41, 0x2003}, Tb{0x81, 0x2003}, Tb{0x3E, 0x2003}})
    cases.push_back({"$9E", bank_00_D29F_M1X0, 0x00D29F, {0x10, 0x20, 0x00}, {{kD + 0x63, t.v}}, {}, t.saved});
  // $BB: past both without D+$7C; else W0 or W1 by bit 2 of D+$78, toggled.
  cases.push_back({"$BB, D+$7C zero", bank_00_D7BB_M1X0, 0x00D7BB, {0x10, 0x20, 0x14, 0x20, 0x00}, {{kD + 0x7C, 0}}, {}, 0x2005});
  cases.push_back({"$BB, bit 2 clear", bank_00_D7BB_M1X0, 0x00D7BB, {0x10, 0x20, 0x14, 0x20},
                   {{kD + 0x7C, 1}, {kD + 0x78, 0x00}}, {{kD + 0x78, 0x04}}, 0x2011});
  cases.push_back({"$BB, bit 2 set", bank_00_D7BB_M1X0, 0x00D7BB, {0x10, 0x20, 0x14, 0x20},
                   {{kD + 0x7C, 1}, {kD + 0x78, 0x0C}}, {{kD + 0x78, 0x08}}, 0x2015});
  // $A4: W0-W3 at $2010, $2014, $2018, $201C by D+$9D and D+$DF; $30-$7F
  // steps past all four.
  const Bytes four = {0x10, 0x20, 0x14, 0x20, 0x18, 0x20, 0x1C, 0x20, 0x00};
  struct Df {
    const char *what;
    uint8_t b9d, bdf;
    uint16_t saved;
  } dfs[] = {{"$9D = 3", 3, 0x20, 0x201D}, {"$DF zero", 0, 0x00, 0x2019}, {"$DF $90", 0, 0x90, 0x201D},
             {"$DF $F5", 0, 0xF5, 0x2019}, {"$DF $40", 0, 0x40, 0x2009}, {"$DF $20", 0, 0x20, 0x2011},
             {"$DF $05", 0, 0x05, 0x2015}};
  for (const Df &df : dfs)
    cases.push_back({df.what, bank_00_D2EF_M1X0, 0x00D2EF, four,
                     {{kD + 0x9D, df.b9d}, {kD + 0xDF, df.bdf}, {0x2018, 0}, {0x201C, 0}}, {}, df.saved});
  RunCases(cases);
}

TEST_F(RangeD050, SignedStepsOfThePositionWords) {
  RunCases({
      {"$2n: +5, -5", bank_00_D610_M1X0, 0x00D610, {0x05, 0xFB},
       {{kD + 0x88, 0x00}, {kD + 0x89, 0x10}, {kD + 0x8A, 0x00}, {kD + 0x8B, 0x20}, {kD + 0x80, 0x01}},
       {{kD + 0x88, 0x05}, {kD + 0x89, 0x10}, {kD + 0x8A, 0xFB}, {kD + 0x8B, 0x1F}, {kD + 0x80, 0x82}}, 0x2002},
      {"$2n: -128, +127, marker kept", bank_00_D610_M1X0, 0x00D610, {0x80, 0x7F},
       {{kD + 0x88, 0x00}, {kD + 0x89, 0x10}, {kD + 0x8A, 0x00}, {kD + 0x8B, 0x20}, {kD + 0x80, 0x81}},
       {{kD + 0x88, 0x80}, {kD + 0x89, 0x0F}, {kD + 0x8A, 0x7F}, {kD + 0x8B, 0x20}, {kD + 0x80, 0x83}}, 0x2002},
      {"$4n: c, then the steps", fn_00_D648_M1X0, 0x00D648, {0x07, 0x01, 0xFF},
       {{kD + 0x88, 0xFF}, {kD + 0x89, 0x00}, {kD + 0x8A, 0x00}, {kD + 0x8B, 0x00}},
       {{kD + 0x81, 0x07}, {kD + 0x80, 0x81}, {kD + 0x88, 0x00}, {kD + 0x89, 0x01}, {kD + 0x8A, 0xFF}, {kD + 0x8B, 0xFF}},
       0x2003},
      // The opcode byte at $2000 before the operand: its low nibble is read again.
      {"$10 $35: +5 and +3, goes on", fn_00_D5B9_M1X0, 0x00D5B9, {0x35, 0x00},
       {{0x2000, 0x10}, {kD + 0x88, 0x10}, {kD + 0x89, 0}, {kD + 0x8A, 0x10}, {kD + 0x8B, 0}, {kD + 0x80, 0x00}},
       {{kD + 0x88, 0x13}, {kD + 0x8A, 0x15}, {kD + 0x80, 0x82}}, 0x2003, 0x2001},
      {"$13 $F9: -7 and -1, ends", fn_00_D5B9_M1X0, 0x00D5B9, {0xF9},
       {{0x2000, 0x13}, {kD + 0x88, 0x10}, {kD + 0x89, 0}, {kD + 0x8A, 0x10}, {kD + 0x8B, 0}, {kD + 0x80, 0x80}, {kD + 1, 3}},
       {{kD + 0x88, 0x0F}, {kD + 0x8A, 0x09}, {kD + 0x80, 0x82}, {kD + 1, 3}}, 0x2002, 0x2001},
      // Bit 3 of the operand is the last bit the four shifts push out: the
      // high nibble's sum still has no carry in. Opcode $11 ends the run.
      {"$11 $28: -8 and +2, ends", fn_00_D5B9_M1X0, 0x00D5B9, {0x28},
       {{0x2000, 0x11}, {kD + 0x88, 0x10}, {kD + 0x89, 0}, {kD + 0x8A, 0x10}, {kD + 0x8B, 0}, {kD + 0x80, 0x00}, {kD + 1, 1}},
       {{kD + 0x88, 0x12}, {kD + 0x89, 0}, {kD + 0x8A, 0x08}, {kD + 0x8B, 0}, {kD + 0x80, 0x82}, {kD + 1, 1}}, 0x2002,
       0x2001},
      // The run ends with the carry of the last ADC: $0010 + 2 leaves it clear.
      {"$11 $28 from carry set: ends with the carry of its addition", fn_00_D5B9_M1X0, 0x00D5B9, {0x28},
       {{0x2000, 0x11}, {kD + 0x88, 0x10}, {kD + 0x89, 0}, {kD + 0x8A, 0x10}, {kD + 0x8B, 0}, {kD + 0x80, 0x00}, {kD + 1, 1}},
       {{kD + 0x88, 0x12}, {kD + 0x89, 0}}, 0x2002, 0x2001, kD, 1, 0},
      {"$8E: small sum", fn_00_D570_M1X0, 0x00D570, {0x10, 0x00},
       {{kD + 5, 0}, {kD + 6, 0}, {kD + 0x8A, 0x40}, {kD + 0x80, 0x00}},
       {{kD + 5, 0x10}, {kD + 6, 0}, {kD + 0x8A, 0x40}, {kD + 0x80, 0x00}}, 0x2002},
      {"$8E: carry into $8A", fn_00_D570_M1X0, 0x00D570, {0x50, 0x02},
       {{kD + 5, 0x10}, {kD + 6, 0}, {kD + 0x8A, 0x40}, {kD + 0x8B, 0}, {kD + 0x80, 0x00}},
       {{kD + 5, 0x60}, {kD + 6, 0}, {kD + 0x8A, 0x42}, {kD + 0x80, 0x82}}, 0x2002},
      {"$8E: borrow from $8A", fn_00_D570_M1X0, 0x00D570, {0x00, 0xFF},
       {{kD + 5, 0}, {kD + 6, 0}, {kD + 0x8A, 0x40}, {kD + 0x8B, 0}, {kD + 0x80, 0x80}},
       {{kD + 5, 0}, {kD + 6, 0}, {kD + 7, 1}, {kD + 8, 0}, {kD + 0x8A, 0x3F}, {kD + 0x80, 0x82}}, 0x2002},
      // Sums with every bit of both bytes but the sign: only the high byte moves.
      {"$8E: $7F7E", fn_00_D570_M1X0, 0x00D570, {0x00, 0x7F},
       {{kD + 5, 0x7E}, {kD + 6, 0}, {kD + 0x8A, 0x40}, {kD + 0x8B, 0}, {kD + 0x80, 0x00}},
       {{kD + 5, 0x7E}, {kD + 6, 0}, {kD + 0x8A, 0xBF}, {kD + 0x8B, 0}, {kD + 0x80, 0x82}}, 0x2002},
      {"$8E: $8081", fn_00_D570_M1X0, 0x00D570, {0x81, 0x80},
       {{kD + 5, 0}, {kD + 6, 0}, {kD + 7, 0}, {kD + 8, 0}, {kD + 0x8A, 0x00}, {kD + 0x8B, 0x01}, {kD + 0x80, 0x00}},
       {{kD + 5, 0x81}, {kD + 6, 0xFF}, {kD + 7, 0x7F}, {kD + 8, 0}, {kD + 0x8A, 0x81}, {kD + 0x8B, 0}, {kD + 0x80, 0x82}},
       0x2002},
      {"$8E: small negative sum", fn_00_D570_M1X0, 0x00D570, {0xF0, 0xFF},
       {{kD + 5, 0}, {kD + 6, 0}, {kD + 0x8A, 0x40}, {kD + 0x80, 0x00}},
       {{kD + 5, 0xF0}, {kD + 6, 0xFF}, {kD + 0x8A, 0x40}, {kD + 0x80, 0x00}}, 0x2002},
      // The subtraction borrows ($0001 - 2): the run ends with its carry, clear.
      {"$8E: borrow past zero", fn_00_D570_M1X0, 0x00D570, {0x00, 0xFE},
       {{kD + 5, 0}, {kD + 6, 0}, {kD + 0x8A, 0x01}, {kD + 0x8B, 0}, {kD + 0x80, 0x00}},
       {{kD + 5, 0}, {kD + 6, 0}, {kD + 7, 2}, {kD + 8, 0}, {kD + 0x8A, 0xFF}, {kD + 0x8B, 0xFF}, {kD + 0x80, 0x82}}, 0x2002,
       kStream, kD, 1, 0},
      {"$8E: small negative odd sum", fn_00_D570_M1X0, 0x00D570, {0xF1, 0xFF},
       {{kD + 5, 0}, {kD + 6, 0}, {kD + 7, 0}, {kD + 8, 0}, {kD + 0x8A, 0x40}, {kD + 0x80, 0x00}},
       {{kD + 5, 0xF1}, {kD + 6, 0xFF}, {kD + 7, 0}, {kD + 8, 0}, {kD + 0x8A, 0x40}, {kD + 0x80, 0x00}}, 0x2002},
      // A zero low nibble leaves the count 1 for a next command that keeps it.
      {"$10 $35, then $B0 holding: count 1", fn_00_D5B9_M1X0, 0x00D5B9, {0x35, 0xB0},
       {{0x2000, 0x10}, {0x0328, 1}, {kD + 1, 0}}, {{kD + 1, 0x01}}, 0x2002, 0x2001},
  });
}

TEST_F(RangeD050, CountSelectingHandlersEndTheRun) {
  const Bytes six = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  struct Sel {
    const char *what;
    uint8_t b63, b938, count;
  } sels[] = {{"bit 7, $0938 set", 0x80, 0x80, 2}, {"bit 7, $0938 clear", 0x80, 0x00, 1},
              {"bit 6", 0x40, 0, 3}, {"bit 0", 0x01, 0, 4}, {"bit 1", 0x02, 0, 5},
              {"bit 2", 0x04, 0, 5}, {"none", 0x00, 0, 6}, {"bits 3 to 5", 0x38, 0, 6},
              {"bits 0 to 5", 0x3F, 0, 4}, {"bits 1 to 5", 0x3E, 0, 5}};
  std::vector<HandlerCase> cases;
  for (const Sel &s : sels)
    cases.push_back({s.what, bank_00_D3CF_M1X0, 0x00D3CF, six, {{kD + 0x63, s.b63}, {0x0938, s.b938}},
                     {{kD + 1, s.count}}, 0x2006});
  // $A1: operand 1 with D+$7C or $0938 set, else operand 0; zero goes on.
  cases.push_back({"$A1, D+$7C", fn_00_D3AE_M1X0, 0x00D3AE, {0x03, 0x04}, {{kD + 0x7C, 1}}, {{kD + 1, 4}}, 0x2002});
  cases.push_back({"$A1, operand 0", fn_00_D3AE_M1X0, 0x00D3AE, {0x03, 0x04}, {{kD + 0x7C, 0}, {0x0938, 0}},
                   {{kD + 1, 3}}, 0x2002});
  cases.push_back({"$A1, zero goes on", fn_00_D3AE_M1X0, 0x00D3AE, {0x00, 0x04, 0x00}, {{kD + 0x7C, 0}, {0x0938, 0}},
                   {}, 0x2003});
  // $30-$3F: a zero nibble sets the count 1 and goes on.
  cases.push_back({"$30: goes on", fn_00_D12E_M1X0, 0x00D12E, {0x33, 0x00}, {{kD + 1, 0}},
                   {{kD + 0x81, 0x33}, {kD + 0x80, 0x81}}, 0x2002});
  cases.push_back({"$37", fn_00_D12E_M1X0, 0x00D12E, {0x33}, {{kD + 1, 7}}, {{kD + 1, 7}}, 0x2001});
  // The count 1 stays for a next command that keeps it ($B0 holding).
  cases.push_back({"$30, then $B0 holding: count 1", fn_00_D12E_M1X0, 0x00D12E, {0x33, 0xB0}, {{kD + 1, 0}, {0x0328, 1}},
                   {{kD + 1, 0x01}}, 0x2001});
  RunCases(cases);
}

TEST_F(RangeD050, FlagBitHandlers) {
  RunCases({
      {"$88", fn_00_D152_M1X0, 0x00D152, {0x5A, 0x00}, {{kD + 0x76, 0x81}}, {{kD + 0x76, 0xDB}}, 0x2002},
      {"$89", fn_00_D15B_M1X0, 0x00D15B, {0x5A, 0x00}, {{kD + 0x76, 0xFF}}, {{kD + 0x76, 0xA5}}, 0x2002},
      {"$9A, mask", bank_00_D19C_M1X0, 0x00D19C, {0x03, 0x00},
       {{kD + 0x7F, 0x10}, {0x0B21, 0xFF}, {0x0B41, 0x20}, {kD + 0x7C, 9}},
       {{kD + 0x7F, 0x13}, {0x0B21, 0xDF}, {0x0B41, 0x00}, {kD + 0x7C, 0}}, 0x2002},
      {"$9A, zero", bank_00_D19C_M1X0, 0x00D19C, {0x00, 0x00}, {{kD + 0x7F, 0x10}, {0x0B21, 0xFF}},
       {{kD + 0x7F, 0x00}, {0x0B21, 0xFF}}, 0x2002},
      {"$99", fn_00_D543_M1X0, 0x00D543, {0x00}, {{kD + 0x63, 0x01}, {0x0963, 0x20}},
       {{kD + 0x63, 0x21}, {0x0963, 0x20}}, 0x2001},
      {"$9C", fn_00_D1D8_M1X0, 0x00D1D8, {0x00}, {{kD + 0x60, 0x01}, {kD + 0x63, 0x55}},
       {{kD + 0x60, 0x81}, {kD + 0x63, 0x00}}, 0x2001},
      {"$AC", fn_00_D680_M1X0, 0x00D680, {0x5A, 0x00}, {{0x0326, 0x01}}, {{0x0323, 0x5A}, {0x0326, 0x41}}, 0x2002},
      {"$AC, $0326 clear", fn_00_D680_M1X0, 0x00D680, {0x5A, 0x00}, {{0x0326, 0x00}}, {{0x0323, 0x5A}, {0x0326, 0x40}},
       0x2002},
      {"$AD", fn_00_D68F_M1X0, 0x00D68F, {0x5A, 0x00}, {{0x0326, 0x10}}, {{0x0325, 0x5A}, {0x0326, 0x10}}, 0x2002},
      {"$AD, $0326 clear", fn_00_D68F_M1X0, 0x00D68F, {0x5A, 0x00}, {{0x0326, 0x00}}, {{0x0325, 0x5A}, {0x0326, 0x10}},
       0x2002},
      {"$B1", bank_00_D6AA_M1X0, 0x00D6AA, {0x5A, 0x00}, {}, {{0x0328, 0x5A}}, 0x2002},
      {"$A8, non-zero", fn_00_D54D_M1X0, 0x00D54D, {0x01, 0x00}, {{0x0BA8, 0}, {0x0BA9, 0}},
       {{0x0BA8, 0}, {0x0BA9, 0x80}}, 0x2002},
      {"$A8, zero", fn_00_D54D_M1X0, 0x00D54D, {0x00, 0x00}, {{0x0BA8, 0}, {0x0BA9, 0}},
       {{0x0BA8, 0x80}, {0x0BA9, 0}}, 0x2002},
      {"$85", fn_00_D143_M1X0, 0x00D143, {0x00}, {{kD + 0x75, 0x01}}, {{kD + 0x75, 0x81}}, 0x2001},
      {"$9F, D+$7B zero", fn_00_D11C_M1X0, 0x00D11C, {0x00}, {{kD + 0x7B, 0}, {0x0761, 0xFF}}, {{0x0761, 0xFE}}, 0x2001},
      {"$9F, D+$7B set", fn_00_D11C_M1X0, 0x00D11C, {0x00}, {{kD + 0x7B, 1}, {0x0761, 0xFF}}, {{0x0761, 0xFF}}, 0x2001},
      {"$A0", fn_00_D127_M1X0, 0x00D127, {0x00}, {{0x0761, 0x10}}, {{0x0761, 0x11}}, 0x2001},
      {"$A0, $0761 clear", fn_00_D127_M1X0, 0x00D127, {0x00}, {{0x0761, 0x00}}, {{0x0761, 0x01}}, 0x2001},
      {"$90, zero", fn_00_D164_M1X0, 0x00D164, {0x00, 0x00}, {{kD + 0x71, 9}}, {{kD + 0x70, 0}, {kD + 0x71, 0}}, 0x2002},
      {"$90, non-zero", fn_00_D164_M1X0, 0x00D164, {0x5A, 0x00}, {{kD + 0x71, 9}}, {{kD + 0x70, 0x5A}, {kD + 0x71, 9}}, 0x2002},
      {"$B5", bank_00_D679_M1X0, 0x00D679, {0x00}, {}, {{kD + 0xEE, 1}}, 0x2001},
      {"$BD", fn_00_D7F6_M1X0, 0x00D7F6, {0x00}, {}, {{kD + 0x5B, 1}}, 0x2001},
  });
}

TEST_F(RangeD050, TogglesOfD78) {
  RunCases({
      {"$B8 $05", fn_00_D7A6_M1X0, 0x00D7A6, {0x05, 0x00}, {{kD + 0x78, 0x0C}}, {{kD + 0x78, 0x09}}, 0x2002},
      {"$B8 $00", fn_00_D7A6_M1X0, 0x00D7A6, {0x00, 0x00}, {{kD + 0x78, 0xFF}}, {{kD + 0x78, 0x01}}, 0x2002},
      {"$BC, gate $C0", bank_00_D7DC_M1X0, 0x00D7DC, {0x00}, {{0x0938, 0xC0}, {kD + 0x78, 0}, {kD + 0xEC, 9}},
       {{kD + 0x78, 0}, {kD + 0xEC, 9}}, 0x2001},
      {"$BC, set", bank_00_D7DC_M1X0, 0x00D7DC, {0x00}, {{0x0938, 0x80}, {kD + 0x78, 0x01}, {kD + 0xEC, 9}},
       {{kD + 0x78, 0x09}, {kD + 0xEC, 0}}, 0x2001},
      {"$BC, cleared", bank_00_D7DC_M1X0, 0x00D7DC, {0x00}, {{0x0938, 0x00}, {kD + 0x78, 0xFF}, {kD + 0xEC, 9}},
       {{kD + 0x78, 0xF7}, {kD + 0xEC, 9}}, 0x2001},
  });
}

// A hold saves the position of the command's own byte (Y - 1), so the same
// command runs again on the next call.
TEST_F(RangeD050, HoldsSaveTheirOwnPosition) {
  const uint16_t op = 0x2001;  // Y after the opcode byte at $2000
  RunCases({
      {"$A3 holds", fn_00_D564_M1X0, 0x00D564, {}, {{0x097F, 1}}, {}, 0x2000, op},
      {"$A3 goes on", fn_00_D564_M1X0, 0x00D564, {0x00}, {{0x097F, 0}}, {}, 0x2002, op},
      {"$B0 holds", bank_00_D69E_M1X0, 0x00D69E, {}, {{0x0328, 1}}, {}, 0x2000, op},
      {"$B3 holds", bank_00_D793_M1X0, 0x00D793, {}, {{0x097F, 1}, {0x0BC2, 2}}, {}, 0x2000, op},
      {"$B3, $0BC2 = 1", bank_00_D793_M1X0, 0x00D793, {0x00}, {{0x097F, 1}, {0x0BC2, 1}}, {}, 0x2002, op},
      {"$9D, bit 6 clear: holds", fn_00_D1EA_M1X0, 0x00D1EA, {0x01}, {{kD + 0x60, 0x00}}, {{kD + 0x60, 0x40}}, 0x2000, op},
      {"$9D, bit 6 clear with bit 0 set: holds", fn_00_D1EA_M1X0, 0x00D1EA, {0x01}, {{kD + 0x60, 0x01}},
       {{kD + 0x60, 0x41}}, 0x2000, op},
      {"$9D, bit 6 clear with the other bits set: holds", fn_00_D1EA_M1X0, 0x00D1EA, {0x01}, {{kD + 0x60, 0xBF}},
       {{kD + 0x60, 0xFF}}, 0x2000, op},
      {"$9D, bit 6 set", fn_00_D1EA_M1X0, 0x00D1EA, {0x01, 0x00}, {{kD + 0x60, 0xC1}, {kD + 0x7E, 9}},
       {{kD + 0x60, 0x01}, {kD + 0x7E, 0}}, 0x2003, op},
      {"$9D, every bit of $60 set", fn_00_D1EA_M1X0, 0x00D1EA, {0x01, 0x00}, {{kD + 0x60, 0xFF}, {kD + 0x7E, 9}},
       {{kD + 0x60, 0x3F}, {kD + 0x7E, 0}}, 0x2003, op},
      {"$8B, $77 zero", fn_00_D4D2_M1X0, 0x00D4D2, {}, {{kD + 0x63, 0x20}, {kD + 0x77, 0}, {0x0977, 0}},
       {{kD + 0x77, 0x80}, {0x0977, 0x01}}, 0x2000, op},
      {"$8B, bit 5 clear, the rest set", fn_00_D4D2_M1X0, 0x00D4D2, {0x00}, {{kD + 0x63, 0xDF}, {kD + 0x77, 0}, {0x0977, 0}},
       {{kD + 0x77, 0}, {0x0977, 0}}, 0x2002, op},
      {"$8C, bit 5 clear, the rest set", bank_00_D500_M1X0, 0x00D500, {0x00},
       {{kD + 0x63, 0xDF}, {kD + 0x77, 0}, {0x0977, 0x02}}, {{kD + 0x77, 0}, {0x0977, 0x02}}, 0x2002, op},
      {"$8B, $77 = $81", fn_00_D4D2_M1X0, 0x00D4D2, {0x00}, {{kD + 0x63, 0x20}, {kD + 0x77, 0x81}}, {{kD + 0x77, 0}}, 0x2002, op},
      {"$8C, $77 zero", bank_00_D500_M1X0, 0x00D500, {0x00}, {{kD + 0x63, 0x20}, {kD + 0x77, 0}, {0x0977, 0x02}},
       {{0x0977, 0x81}}, 0x2002, op},
      {"$AF, count 5", fn_00_D6DB_M1X0, 0x00D6DB, {0x03}, {{kD + 0x75, 0}, {kD + 4, 5}}, {{kD + 4, 4}}, 0x2000, op},
      {"$AF, count 1 runs out", fn_00_D6DB_M1X0, 0x00D6DB, {0x03, 0x00}, {{kD + 0x75, 0}, {kD + 4, 1}}, {{kD + 4, 0}}, 0x2003, op},
      {"$AF, count loaded", fn_00_D6DB_M1X0, 0x00D6DB, {0x03}, {{kD + 0x75, 0x81}, {kD + 4, 0}},
       {{kD + 4, 3}, {kD + 0x75, 0x01}, {kD + 0x81, 0x02}, {kD + 0x80, 0x81}, {kD + 0x6A, 0xA0}, {kD + 0x68, 0xA1}}, 0x2000, op},
      {"$AF, request $80 alone", fn_00_D6DB_M1X0, 0x00D6DB, {0x03}, {{kD + 0x75, 0x80}, {kD + 4, 0}, {kD + 0x81, 9}},
       {{kD + 4, 3}, {kD + 0x75, 0x00}, {kD + 0x81, 0x00}, {kD + 0x80, 0x81}, {kD + 0x68, 0xA0}, {kD + 0x69, 0xA0},
        {kD + 0x6A, 0xA1}, {kD + 0x6B, 0xA0}},
       0x2000, op},
      {"$B2, $097F zero", bank_00_D71E_M1X0, 0x00D71E, {0x00}, {{0x097F, 0}, {kD + 4, 0x80}, {kD + 0x74, 1}},
       {{kD + 4, 0x80}, {kD + 0x74, 1}}, 0x2002, op},
      {"$B2, $04 at $80 with $74 set", bank_00_D71E_M1X0, 0x00D71E, {},
       {{0x097F, 1}, {kD + 4, 0x80}, {kD + 0x74, 1}, {kD + 6, 0}, {kD + 0x81, 0}, {kD + 0x80, 0}},
       {{kD + 0x81, 0x36}, {kD + 0x80, 0x81}, {kD + 5, 0x07}, {kD + 0x74, 0}, {kD + 4, 0x10}, {kD + 6, 1}}, 0x2000, op},
      {"$B2, $05 runs out: $8A to $CC", bank_00_D71E_M1X0, 0x00D71E, {},
       {{0x097F, 1}, {kD + 4, 0x05}, {kD + 0x74, 0}, {kD + 5, 1}, {kD + 0x8A, 0x00}, {kD + 0x80, 0x01}},
       {{kD + 4, 0x04}, {kD + 5, 0x08}, {kD + 0x8A, 0xCC}, {kD + 0x80, 0x83}}, 0x2000, op},
      {"$B2, $05 runs out: $CC to $CA", bank_00_D71E_M1X0, 0x00D71E, {},
       {{0x097F, 1}, {kD + 4, 0x05}, {kD + 0x74, 0}, {kD + 5, 1}, {kD + 0x8A, 0xCC}, {kD + 0x80, 0x00}},
       {{kD + 4, 0x04}, {kD + 5, 0x08}, {kD + 0x8A, 0xCA}, {kD + 0x80, 0x82}}, 0x2000, op},
      {"$B2, $04 runs out: reloaded $80, $81 = 2, $8A = $CC", bank_00_D71E_M1X0, 0x00D71E, {},
       {{0x097F, 1}, {kD + 4, 0x01}, {kD + 0x74, 0}, {kD + 0x81, 0}, {kD + 0x8A, 0}, {kD + 0x80, 0}},
       {{kD + 4, 0x80}, {kD + 0x81, 0x02}, {kD + 0x8A, 0xCC}, {kD + 0x80, 0x81}}, 0x2000, op},
      {"$B2, $74 set, $06 to 2", bank_00_D71E_M1X0, 0x00D71E, {},
       {{0x097F, 1}, {kD + 4, 0x80}, {kD + 0x74, 1}, {kD + 6, 1}, {kD + 0x9F, 0x10}},
       {{kD + 6, 2}, {kD + 0x9F, 0x10}}, 0x2000, op},
      {"$B2, $74 set, $06 to 3 with $9F at $50", bank_00_D71E_M1X0, 0x00D71E, {},
       {{0x097F, 1}, {kD + 4, 0x80}, {kD + 0x74, 1}, {kD + 6, 2}, {kD + 0x9F, 0x50}},
       {{kD + 6, 0}, {kD + 0x9F, 0x50}}, 0x2000, op},
      {"$B2, $74 set, $06 to 3 with $9F at $4F", bank_00_D71E_M1X0, 0x00D71E, {},
       {{0x097F, 1}, {kD + 4, 0x80}, {kD + 0x74, 1}, {kD + 6, 2}, {kD + 0x9F, 0x4F}},
       {{kD + 6, 0}, {kD + 0x9F, 0x50}}, 0x2000, op},
      {"$8C, $63 bit 0 alone: nothing", bank_00_D500_M1X0, 0x00D500, {0x00},
       {{kD + 0x63, 0x01}, {kD + 0x77, 0}, {0x0977, 0x02}}, {{0x0977, 0x02}}, 0x2002, op},
      {"$8B, $63 bit 0 alone: nothing", fn_00_D4D2_M1X0, 0x00D4D2, {0x00},
       {{kD + 0x63, 0x01}, {kD + 0x77, 0x01}, {0x0977, 0x00}}, {{kD + 0x77, 0x01}, {0x0977, 0x00}}, 0x2002, op},
      {"$8B, $77 = 1", fn_00_D4D2_M1X0, 0x00D4D2, {0x00}, {{kD + 0x63, 0x20}, {kD + 0x77, 0x01}, {0x0977, 0x00}},
       {{kD + 0x77, 0}, {0x0977, 0x01}}, 0x2002, op},
      {"$8C, $77 = 1", bank_00_D500_M1X0, 0x00D500, {0x00}, {{kD + 0x63, 0x20}, {kD + 0x77, 0x01}, {0x0977, 0x00}},
       {{kD + 0x77, 0}, {0x0977, 0x01}}, 0x2002, op},
  });
}

// $BA picks one of fourteen operands, the row by $7C and the column by $63,
// $0900 (3 when $34 <= $0900 < $38) and $0938; a nonzero pick lands in $01
// and ends the run with Y past all fourteen.
TEST_F(RangeD050, RowAndColumnPickOfBA) {
  const Bytes ops = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D};
  const RecompFn f = fn_00_D423_M1X0;
  const uint32_t e = 0x00D423;
  const uint16_t past = kStream + 14;
  RunCases({
      {"$0900 = $33: column 0", f, e, ops, {{kD + 0x63, 0x80}, {0x0900, 0x33}}, {{kD + 0x01, 0x10}}, past},
      {"$0900 = $34: column 3", f, e, ops, {{kD + 0x63, 0x80}, {0x0900, 0x34}}, {{kD + 0x01, 0x13}}, past},
      {"$0900 = $37: column 3", f, e, ops, {{kD + 0x63, 0x80}, {0x0900, 0x37}}, {{kD + 0x01, 0x13}}, past},
      {"$0900 = $38: column 0", f, e, ops, {{kD + 0x63, 0x80}, {0x0900, 0x38}}, {{kD + 0x01, 0x10}}, past},
      {"$0938 = $80: column 1", f, e, ops, {{kD + 0x63, 0x80}, {0x0900, 0x38}, {0x0938, 0x80}},
       {{kD + 0x01, 0x11}}, past},
      {"$0938 = $C0: column 2", f, e, ops, {{kD + 0x63, 0x80}, {0x0938, 0xC0}}, {{kD + 0x01, 0x12}}, past},
      {"$63 bit 0: column 4", f, e, ops, {{kD + 0x63, 0x01}}, {{kD + 0x01, 0x14}}, past},
      {"$63 bit 2: column 5", f, e, ops, {{kD + 0x63, 0x04}}, {{kD + 0x01, 0x15}}, past},
      {"$63 zero: column 6", f, e, ops, {{kD + 0x63, 0x00}}, {{kD + 0x01, 0x16}}, past},
      {"second row, $0900 = $38: column 0", f, e, ops, {{kD + 0x7C, 1}, {kD + 0x63, 0x80}, {0x0900, 0x38}},
       {{kD + 0x01, 0x17}}, past},
      {"second row, $0900 = $33: column 0", f, e, ops, {{kD + 0x7C, 1}, {kD + 0x63, 0x80}, {0x0900, 0x33}},
       {{kD + 0x01, 0x17}}, past},
      {"second row, $0900 = $34: column 3", f, e, ops, {{kD + 0x7C, 1}, {kD + 0x63, 0x80}, {0x0900, 0x34}},
       {{kD + 0x01, 0x1A}}, past},
      {"second row, $0900 = $37: column 3", f, e, ops, {{kD + 0x7C, 1}, {kD + 0x63, 0x80}, {0x0900, 0x37}},
       {{kD + 0x01, 0x1A}}, past},
      {"second row, $63 zero: column 6", f, e, ops, {{kD + 0x7C, 1}}, {{kD + 0x01, 0x1D}}, past},
      // Entered from the step, C is set (the ASL of $BA); the addition has no
      // carry in and leaves its own carry, clear.
      {"carry set, $63 zero: column 6", f, e, ops, {{kD + 0x63, 0x00}}, {{kD + 0x01, 0x16}}, past, kStream, kD, 1, 0},
  });
  // A zero pick goes on past all fourteen, whatever carry the bit tests left.
  Bytes zero4 = ops;
  zero4[4] = 0x00;
  zero4.push_back(0x00);
  zero4.push_back(0x00);
  RunCases({{"$63 bit 0, zero pick: goes on", f, e, zero4, {{kD + 0x63, 0x01}}, {}, (uint16_t)(past + 1)}});
}

TEST_F(RangeD050, BoundedValuesOfD9F) {
  RunCases({
      {"$A7 +5", bank_00_D398_M1X0, 0x00D398, {0x05, 0x00}, {{kD + 0x9F, 0x10}}, {{kD + 0x9F, 0x15}}, 0x2002},
      {"$A7 to $4F", bank_00_D398_M1X0, 0x00D398, {0x05, 0x00}, {{kD + 0x9F, 0x4A}}, {{kD + 0x9F, 0x4F}}, 0x2002},
      {"$A7 to $50", bank_00_D398_M1X0, 0x00D398, {0x05, 0x00}, {{kD + 0x9F, 0x4E}}, {{kD + 0x9F, 0x50}}, 0x2002},
      {"$A7 to zero: kept", bank_00_D398_M1X0, 0x00D398, {0xFB, 0x00}, {{kD + 0x9F, 0x05}}, {{kD + 0x9F, 0x05}}, 0x2002},
      {"$A7 negative: kept", bank_00_D398_M1X0, 0x00D398, {0xFB, 0x00}, {{kD + 0x9F, 0x02}}, {{kD + 0x9F, 0x02}}, 0x2002},
      {"$A5, no change: only the lower bound", bank_00_D32F_M1X0, 0x00D32F, {0x01, 0x00, 0x00},
       {{0x0BC2, 1}, {kD + 0xDF, 0x60}, {kD + 0xDC, 9}}, {{kD + 0x9F, 0x60}, {kD + 0xDC, 0}, {kD + 0xDD, 0}}, 0x2003},
      {"$A5, no change, $DF low", bank_00_D32F_M1X0, 0x00D32F, {0x01, 0x00, 0x00},
       {{0x0BC2, 1}, {kD + 0xDF, 0x01}}, {{kD + 0x9F, 0x03}}, 0x2003},
      {"$A5, no change, $DF = 2", bank_00_D32F_M1X0, 0x00D32F, {0x01, 0x00, 0x00},
       {{0x0BC2, 1}, {kD + 0xDF, 0x02}}, {{kD + 0x9F, 0x03}}, 0x2003},
      {"$A5, no change, $DF = 4", bank_00_D32F_M1X0, 0x00D32F, {0x01, 0x00, 0x00},
       {{0x0BC2, 1}, {kD + 0xDF, 0x04}}, {{kD + 0x9F, 0x04}}, 0x2003},
      {"$A5, negative d", bank_00_D32F_M1X0, 0x00D32F, {0x01, 0x00, 0x00},
       {{0x0BC2, 5}, {kD + 0xDF, 0x90}}, {{kD + 0x9F, 0x03}, {kD + 0xDF, 0x90}}, 0x2003},
  });
  // d = 2, b1 = 1: $DF steps by the table byte 9 (test data at $D370).
  const std::vector<uint8_t> &img = GuestImage();
  int8_t step = (int8_t)img[0xD370 + 9 - 0x8000];
  RunCases({{"$A5, d = 2", bank_00_D32F_M1X0, 0x00D32F, {0x03, 0x01, 0x00}, {{0x0BC2, 1}, {kD + 0xDF, 0x20}},
             {{kD + 0xDF, (uint8_t)(0x20 + step)}, {kD + 0x9F, (uint8_t)(0x20 + step)}}, 0x2003}});
  // A new $DF of $48, below the upper bound, is stored as it is.
  RunCases({{"$A5, d = 2, to $48", bank_00_D32F_M1X0, 0x00D32F, {0x03, 0x01, 0x00},
             {{0x0BC2, 1}, {kD + 0xDF, (uint8_t)(0x48 - step)}}, {{kD + 0xDF, 0x48}, {kD + 0x9F, 0x48}}, 0x2003}});
  // From $60 the step stays above $50: $9F takes the upper bound.
  ASSERT_GT(0x60 + step, 0x50);
  ASSERT_LT(0x60 + step, 0x80);
  RunCases({{"$A5, d = 2, above $50", bank_00_D32F_M1X0, 0x00D32F, {0x03, 0x01, 0x00}, {{0x0BC2, 1}, {kD + 0xDF, 0x60}},
             {{kD + 0xDF, (uint8_t)(0x60 + step)}, {kD + 0x9F, 0x50}}, 0x2003}});
}

// The nibbles are sign-extended from their own four bits alone: neither the
// other bits of the operand nor the high byte A comes in with reach the words.
TEST_F(RangeD050, NibbleStepsTakeNoOtherBits) {
  struct Case {
    uint8_t op;
    uint16_t a, e8a, e88;
  } cases[] = {
      {0x77, 0x0000, 0x0107, 0x0107}, {0x77, 0xFF00, 0x0107, 0x0107}, {0x88, 0x0000, 0x00F8, 0x00F8},
      {0x88, 0xFF00, 0x00F8, 0x00F8}, {0x87, 0x0000, 0x0107, 0x00F8}, {0x78, 0xFF00, 0x00F8, 0x0107},
  };
  // The high byte of the new $8A word stays in A for the second nibble.
  {
    GuestState st = AtHandler({0x77, 0x00}, kD, 0x2001);
    st.ram[0x2000] = 0x10;
    PutWord(&st, kD + 0x8A, 0x7F00);
    PutWord(&st, kD + 0x88, 0x0100);
    RunResult r = RunNative(0x00D5B9, fn_00_D5B9_M1X0, st);
    ExpectEnd(r, 0x2003, "$8A $7F00");
    EXPECT_EQ(Word(r, kD + 0x8A), 0x7F07);
    EXPECT_EQ(Word(r, kD + 0x88), 0x0107);
  }
  // Any nonzero low nibble of the opcode, read again, ends the run.
  for (uint8_t op : {0x12, 0x14, 0x18, 0x1F}) {
    GuestState st = AtHandler({0x00, 0x00}, kD, 0x2001);
    st.ram[0x2000] = op;
    RunResult r = RunNative(0x00D5B9, fn_00_D5B9_M1X0, st);
    ExpectEnd(r, 0x2002, std::to_string(op).c_str());
  }
  for (const Case &c : cases) {
    GuestState st = AtHandler({c.op, 0x00}, kD, 0x2001);
    st.a = c.a;
    st.ram[0x2000] = 0x10;
    PutWord(&st, kD + 0x8A, 0x0100);
    PutWord(&st, kD + 0x88, 0x0100);
    st.ram[kD + 0x80] = 0x00;
    RunResult r = RunNative(0x00D5B9, fn_00_D5B9_M1X0, st);
    const std::string what = "operand " + std::to_string(c.op) + " A " + std::to_string(c.a);
    ExpectEnd(r, 0x2003, what.c_str());
    EXPECT_EQ(Word(r, kD + 0x8A), c.e8a) << what;
    EXPECT_EQ(Word(r, kD + 0x88), c.e88) << what;
    EXPECT_EQ(r.ram[kD + 0x80], 0x82) << what;
  }
}

// The $2n steps: each operand byte alone, sign-extended, whatever high byte
// A comes in with and whatever the other byte holds.
TEST_F(RangeD050, SignedPairStepsTakeNoOtherBits) {
  struct Case {
    uint8_t b0, b1;
    uint16_t a, e88, e8a;
  } cases[] = {
      {0x7F, 0x80, 0xFF00, 0x107F, 0x1F80}, {0x00, 0x80, 0xFF00, 0x1000, 0x1F80}, {0x7F, 0x00, 0xFF00, 0x107F, 0x2000},
      {0x7F, 0x80, 0x0000, 0x107F, 0x1F80}, {0x80, 0x7F, 0xFF00, 0x0F80, 0x207F}, {0xFF, 0x00, 0x0000, 0x0FFF, 0x2000},
  };
  for (const Case &c : cases) {
    GuestState st = AtHandler({c.b0, c.b1});
    st.a = c.a;
    PutWord(&st, kD + 0x88, 0x1000);
    PutWord(&st, kD + 0x8A, 0x2000);
    st.ram[kD + 0x80] = 0x01;
    RunResult r = RunNative(0x00D610, bank_00_D610_M1X0, st);
    const std::string what = "operands " + std::to_string(c.b0) + " " + std::to_string(c.b1) + " A " + std::to_string(c.a);
    ExpectEnd(r, 0x2002, what.c_str());
    EXPECT_EQ(Word(r, kD + 0x88), c.e88) << what;
    EXPECT_EQ(Word(r, kD + 0x8A), c.e8a) << what;
    EXPECT_EQ(r.ram[kD + 0x80], 0x82) << what;
  }
}

// A bound reached exactly takes the road of the values past it: the same
// bounded value and the same cycles (the compare's carry is set at the bound).
TEST_F(RangeD050, ABoundReachedExactlyTakesTheRoadPastIt) {
  const std::vector<uint8_t> &img = GuestImage();
  const int8_t step = (int8_t)img[0xD370 + 9 - 0x8000];  // $A5 with d = 2, b1 = 1
  struct Side {
    Bytes stream;
    Cells before;
  };
  struct Case {
    const char *what;
    RecompFn fn;
    uint32_t entry;
    Side at, past;
    Cells after;
  } cases[] = {
      {"$A7, s = $50", bank_00_D398_M1X0, 0x00D398, {{0x05, 0x00}, {{kD + 0x9F, 0x4B}}}, {{0x05, 0x00}, {{kD + 0x9F, 0x4C}}},
       {{kD + 0x9F, 0x50}}},
      {"$A5, $DF = $50", bank_00_D32F_M1X0, 0x00D32F, {{0x03, 0x01, 0x00}, {{0x0BC2, 1}, {kD + 0xDF, (uint8_t)(0x50 - step)}}},
       {{0x03, 0x01, 0x00}, {{0x0BC2, 1}, {kD + 0xDF, (uint8_t)(0x51 - step)}}}, {{kD + 0x9F, 0x50}}},
      {"$A2, $8A = $0104", bank_00_D652_M1X0, 0x00D652, {{0x10, 0x20, 0x00}, {{kD + 0x8A, 0x04}, {kD + 0x8B, 0x01}}},
       {{0x10, 0x20, 0x00}, {{kD + 0x8A, 0x05}, {kD + 0x8B, 0x01}}}, {{kD + 0x8A, 0x04}, {kD + 0x8B, 0x01}}},
  };
  for (const Case &c : cases) {
    RunResult r[2];
    const Side *sides[2] = {&c.at, &c.past};
    for (int k = 0; k < 2; ++k) {
      GuestState st = AtHandler(sides[k]->stream);
      st.ram[0x2010] = 0x00;
      for (auto &cell : sides[k]->before) st.ram[cell.first] = cell.second;
      r[k] = RunNative(c.entry, c.fn, st);
      EXPECT_EQ(r[k].result, 0u) << c.what << k;
      for (auto &cell : c.after) EXPECT_EQ(r[k].ram[cell.first], cell.second) << c.what << k << " at " << std::hex << cell.first;
    }
    EXPECT_EQ(r[0].y, r[1].y) << c.what;
    EXPECT_EQ(r[0].cycles, r[1].cycles) << c.what;
  }
}

TEST_F(RangeD050, TheHandlerOfBE) {
  RunCases({
      {"$20 set, odd", bank_00_D7FD_M1X0, 0x00D7FD, {0x03, 0x00}, {{kD + 0x20, 0x85}},
       {{kD + 0x21, 0x05}, {kD + 0x20, 0x03}, {kD + 0x95, 0x00}, {kD + 0x92, 0x06}}, 0x2002},
      {"$20 clear, $7C set, even", bank_00_D7FD_M1X0, 0x00D7FD, {0x04, 0x00}, {{kD + 0x20, 0}, {kD + 0x7C, 1}},
       {{kD + 0x21, 0x00}, {kD + 0x20, 0x04}, {kD + 0x95, 0x06}, {kD + 0x92, 0x00}}, 0x2002},
      {"$80", bank_00_D7FD_M1X0, 0x00D7FD, {0x80, 0x00}, {{kD + 0x20, 0}, {kD + 0x7C, 1}, {kD + 0x92, 9}, {kD + 0x95, 9}},
       {{kD + 0x20, 0x80}, {kD + 0x92, 0}, {kD + 0x95, 0}}, 0x2002},
      {"both clear, $80", bank_00_D7FD_M1X0, 0x00D7FD, {0x80, 0x00}, {{kD + 0x20, 0}, {kD + 0x7C, 0}},
       {{kD + 0x2C, 0x81}, {kD + 0x20, 0}}, 0x2002},
  });
}

// $84: a new request tested at once, in the same call.
TEST_F(RangeD050, ANewRequestStartsAStreamInTheSameCall) {
  GuestState st = AtHandler({0x83});
  PutWord(&st, 0x800A, 0x3000);
  PutWord(&st, 0x3006, 0x2100);
  st.ram[0x2100] = 0x00;
  RunResult r = RunNative(0x00D100, bank_00_D100_M1X0, st);
  ExpectEnd(r, 0x2101, "$84 $83");
  EXPECT_EQ(r.ram[kD + 0], 0x03);
  EXPECT_EQ(r.ram[kD + 1], 0x00);  // 1 at the start, then the end byte's nibble
  // Operand $05 with the count 3: the interpreter's call returns, count 2.
  GuestState s2 = AtHandler({0x05});
  s2.ram[kD + 1] = 3;
  RunResult r2 = RunNative(0x00D100, bank_00_D100_M1X0, s2);
  EXPECT_EQ(r2.result, 0u);
  EXPECT_EQ(r2.tier_calls, 0);
  EXPECT_EQ(r2.ram[kD + 1], 2);
  EXPECT_EQ(r2.y, kStream);
  // Operand $01 is no request, whatever $097F holds: the wait path runs.
  GuestState s3 = AtHandler({0x01});
  s3.ram[0x097F] = 1;
  s3.ram[kD + 1] = 5;
  RunResult r3 = RunNative(0x00D100, bank_00_D100_M1X0, s3);
  EXPECT_EQ(r3.result, 0u);
  EXPECT_EQ(r3.ram[kD + 0], 0x01);
  EXPECT_EQ(r3.ram[kD + 1], 4);
  // Operand $00 with the count 1: the stream goes on at the word in $02-$03.
  GuestState s4 = AtHandler({0x00});
  s4.ram[kD + 1] = 1;
  PutWord(&s4, kD + 2, 0x2100);
  s4.ram[0x2100] = 0x00;
  RunResult r4 = RunNative(0x00D100, bank_00_D100_M1X0, s4);
  ExpectEnd(r4, 0x2101, "$84 $00, count 1");
}

// Byte $75: the step leaves 5 in D+$01 and $D0DE loops as for $82.
TEST_F(RangeD050, ANibbleLoopLeavesItsCount) {
  GuestState st = Resume({0x75, 0x10, 0x20});
  st.ram[kD + 4] = 2;
  st.ram[0x2010] = 0x81;  // $81 $5A, then $00
  st.ram[0x2011] = 0x5A;
  st.ram[0x2012] = 0x00;
  RunResult r = RunD050(st);
  ExpectEnd(r, 0x2013, "$75");
  EXPECT_EQ(r.ram[kD + 4], 0x5A);  // counted to 1, then $81's store
  // Byte $53 and byte $80 reach the same jump.
  for (uint8_t b : {0x53, 0x80}) {
    GuestState s2 = Resume({b, 0x10, 0x20});
    s2.ram[kD + 1] = 0x01;
    s2.ram[0x2010] = 0x87;  // the count from the operand ends the run
    s2.ram[0x2011] = 0x09;
    RunResult r2 = RunD050(s2);
    ExpectEnd(r2, 0x2012, b == 0x53 ? "$53" : "$80");
    EXPECT_EQ(r2.ram[kD + 1], 0x09);
  }
}

// ---------------------------------------------------------------------------
// Chains, deadlines and the bound of nested native transfers.

// A stream of 1500 commands nests past the bound of 1024 native transfers:
// the rest runs in the interpreter, and the end is the interpreter's alone.
TEST_F(RangeD050, ALongStreamGoesOnInTheInterpreterWithTheSameResult) {
  Bytes stream;
  for (int i = 0; i < 1500; ++i) {
    stream.push_back(0x81);
    stream.push_back((uint8_t)i);
  }
  stream.push_back(0x00);
  GuestState st = Resume(stream);
  RunResult n = RunD050(st);
  RunResult in = RunInterpreted(0x00D050, st);
  EXPECT_EQ(n.result, 0u);
  EXPECT_GE(n.tier_calls, 1);
  EXPECT_EQ(native_tail_depth(), 0u);
  EXPECT_EQ(n.stack_depth, 0);
  EXPECT_EQ(Word(n, kD + 2), kStream + 3001);
  EXPECT_EQ(n.ram[kD + 4], (uint8_t)1499);
  EXPECT_EQ(n.ram, in.ram);
  EXPECT_EQ(n.s, in.s);
  EXPECT_EQ(n.y, in.y);
  EXPECT_EQ(n.cycles, in.cycles);
}

// A deadline that comes at the step after a handler's store: the yield
// unwinds the whole chain and resumes at $D0B3, the handler's work done.
TEST_F(RangeD050, ADeadlineAtTheStepResumesThereWithTheCommandDone) {
  GuestState st = Resume({0x95, 0x11, 0x81, 0x5A, 0x00});
  // SEP #$30; JSR $D050; BRA *
  const Bytes code = {0xE2, 0x30, 0x20, 0x50, 0xD0, 0x80, 0xFE};
  EXPECT_EQ(RunCallerWithDeadlineAtStore(st, 0x001800, code, kD + 0x04), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x00D0B3u);
  EXPECT_EQ(g_cpu.Y, kStream + 4);
  EXPECT_EQ(g_ram[kD + 0x04], 0x5A);
  EXPECT_EQ(g_ram[kD + 0x68], 0x11);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_EQ(native_tail_depth(), 0u);
}

// Deadlines at every master clock from the call on: each yield resumes at
// the start of a group, with what the groups before it did.
using Yield = StreamYield;

std::vector<Yield> YieldsAlong(const GuestState &st, int clocks) { return StreamYieldsAlong(st, clocks, 2, false); }

TEST_F(RangeD050, DeadlinesInTheStepResumeAtItsGroups) {
  // A command byte: $D0CC comes 12 + 1 cycles after $D0B3 (the taken
  // branch counted), with A holding the byte and Y still on it.
  std::vector<Yield> cmd = YieldsAlong(Resume({0x81, 0x5A, 0x00}), 8 * 120);
  const Yield *b3 = FirstAt(cmd, 0x00D0B3), *cc = FirstAt(cmd, 0x00D0CC);
  ASSERT_NE(b3, nullptr);
  ASSERT_NE(cc, nullptr);
  EXPECT_EQ(cc->cycles - b3->cycles, 13u);
  EXPECT_EQ(cc->a, 0x0081);
  EXPECT_EQ(cc->y, kStream);
  // A nibble byte: $D0BB comes 12 cycles after $D0B3, the byte in A.
  std::vector<Yield> nib = YieldsAlong(Resume({0x63, 0x5A, 0x00}), 8 * 120);
  const Yield *b3n = FirstAt(nib, 0x00D0B3), *bb = FirstAt(nib, 0x00D0BB);
  ASSERT_NE(b3n, nullptr);
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(bb->cycles - b3n->cycles, 12u);
  EXPECT_EQ(bb->a, 0x0063);
  EXPECT_EQ(bb->y, kStream);
  EXPECT_EQ(FirstAt(nib, 0x00D0CC), nullptr);
  // The handler's entry comes next: 28 cycles and the penalty of the STA $01
  // (D's low byte is $20).
  const Yield *h = FirstAt(nib, 0x00D0D6);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->cycles - bb->cycles, 29u);
  EXPECT_EQ(h->y, kStream + 1);
}

// An alias has no native caller to hand a yield to: called from a store
// hook of a run under the scheduler once the deadline has come (here at the
// store of $81's operand), its entry yields, and the alias reports the leak
// and ends the process.
void CallAliasAtTheDeadline(uint32_t, uint32_t) {
  interp_bridge_set_master_deadline(g_cpu.master_clock);
  CallAliasUnderBound(fn_00_D0D6);
}

void RunAliasAtTheDeadline() {
  GuestState st = Resume({0x81, 0x5A, 0x00});
  static const uint8_t code[] = {0xE2, 0x30, 0x20, 0x50, 0xD0, 0x80, 0xFE};
  BootNative();
  EnterState(st);
  memcpy(g_ram + 0x1800, code, sizeof code);
  g_cpu.S = kStackTop;
  g_cpu.host_return_valid = 0;
  static const CpuStageWindow window = {kD + 0x04, 1, 0};
  cpu_set_stage_window(&window);
  cpu_set_stage_window_store_hook(CallAliasAtTheDeadline);
  interp_bridge_run_until_quiescent(&g_cpu, 0x001800);
}

TEST(RangeD050Death, AnAliasMeetingTheDeadlineAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(RunAliasAtTheDeadline(),
               "\\[recomp\\] non-local-return SKIP_1073741824 leaked past void alias fn_00_D0D6\n");
}

}  // namespace
}  // namespace gamecode::range_D050
