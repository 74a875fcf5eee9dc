// The generated routines of bank 00 $87A7-$9762 on the reconstructed image:
// their dispatch rows and names, and the edge cases of their mechanics, run
// natively.
//
// Sections, in file order: Rows, wrappers and aliases; Counts, the frame loop
// and the upload routine; The sprite set-up; The selectors; Deadlines and the
// interpreter-only alias; The process loop and its continuation; The register
// stores and state cells of the display set-ups; The unpacked sets in VRAM.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bank01_call_watch.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"
#include "snes/video/ppu.h"

uint32_t fn_00_8DCD_M1X0(CpuState *cpu);
uint32_t fn_00_8DE7_M1X0(CpuState *cpu);
uint32_t fn_00_8E05_M1X0(CpuState *cpu);
uint32_t fn_00_8ECB_M1X0(CpuState *cpu);
uint32_t fn_00_8EE4_M1X0(CpuState *cpu);
uint32_t bank_00_913B_M1X0(CpuState *cpu);
uint32_t bank_00_9205_M1X0(CpuState *cpu);
uint32_t bank_00_9266_M1X0(CpuState *cpu);
uint32_t bank_00_92B6_M1X0(CpuState *cpu);
uint32_t fn_00_9359_M1X0(CpuState *cpu);
uint32_t fn_00_9386_M1X0(CpuState *cpu);
uint32_t fn_00_945C_M1X0(CpuState *cpu);
uint32_t fn_00_94CF_M1X0(CpuState *cpu);
uint32_t fn_00_94F4_M1X0(CpuState *cpu);
uint32_t fn_00_9519_M1X0(CpuState *cpu);
uint32_t fn_00_9528_M1X0(CpuState *cpu);
uint32_t fn_00_9595_M1X0(CpuState *cpu);
uint32_t fn_00_9762_M1X0(CpuState *cpu);
void fn_00_87A7(CpuState *cpu);
void fn_00_87B5(CpuState *cpu);
void fn_00_87FE(CpuState *cpu);
void fn_00_881D(CpuState *cpu);
void fn_00_888E(CpuState *cpu);
void fn_00_8DCD(CpuState *cpu);
void fn_00_8DE7(CpuState *cpu);
void fn_00_8E05(CpuState *cpu);
void fn_00_8ECB(CpuState *cpu);
void fn_00_8EE4(CpuState *cpu);
void fn_00_8F9B(CpuState *cpu);
void fn_00_8FD7(CpuState *cpu);
void fn_00_9058(CpuState *cpu);
void fn_00_90D7(CpuState *cpu);
void bank_00_913B(CpuState *cpu);
void bank_00_9205(CpuState *cpu);
void bank_00_9266(CpuState *cpu);
void bank_00_92B6(CpuState *cpu);
void fn_00_9359(CpuState *cpu);
void fn_00_9386(CpuState *cpu);
void fn_00_944F(CpuState *cpu);
void fn_00_945C(CpuState *cpu);
void fn_00_94CF(CpuState *cpu);
void fn_00_94F4(CpuState *cpu);
void fn_00_950C(CpuState *cpu);
void fn_00_9519(CpuState *cpu);
void fn_00_9528(CpuState *cpu);
void fn_00_9595(CpuState *cpu);
void fn_00_9762(CpuState *cpu);

namespace gamecode::range_87A7 {
namespace {

class Range87A7 : public ShutdownAfterEach {};

// ---- Rows, wrappers and aliases ----

TEST_F(Range87A7, EveryEntryHasItsRowWrapperAndAlias) {
  // A null function: the entry is left to the interpreter.
  const size_t rows = ExpectRowsAndAliases({
      {0x0087A7, 2, nullptr, fn_00_87A7},           {0x0087B5, 2, nullptr, fn_00_87B5},
      {0x0087FE, 2, nullptr, fn_00_87FE},           {0x00881D, 2, nullptr, fn_00_881D},
      {0x00888E, 2, nullptr, fn_00_888E},           {0x008DCD, 2, fn_00_8DCD_M1X0, fn_00_8DCD},
      {0x008DE7, 2, fn_00_8DE7_M1X0, fn_00_8DE7},   {0x008E05, 2, fn_00_8E05_M1X0, fn_00_8E05},
      {0x008ECB, 2, fn_00_8ECB_M1X0, fn_00_8ECB},   {0x008EE4, 2, fn_00_8EE4_M1X0, fn_00_8EE4},
      {0x008F9B, 2, nullptr, fn_00_8F9B},           {0x008FD7, 2, nullptr, fn_00_8FD7},
      {0x009058, 2, nullptr, fn_00_9058},           {0x0090D7, 2, nullptr, fn_00_90D7},
      {0x00913B, 2, bank_00_913B_M1X0, bank_00_913B},
      {0x009205, 2, bank_00_9205_M1X0, bank_00_9205}, {0x009266, 2, bank_00_9266_M1X0, bank_00_9266},
      {0x0092B6, 2, bank_00_92B6_M1X0, bank_00_92B6},
      {0x009359, 2, fn_00_9359_M1X0, fn_00_9359},   {0x009386, 2, fn_00_9386_M1X0, fn_00_9386},
      {0x00944F, 2, nullptr, fn_00_944F},           {0x00945C, 2, fn_00_945C_M1X0, fn_00_945C},
      {0x0094CF, 2, fn_00_94CF_M1X0, fn_00_94CF},   {0x0094F4, 2, fn_00_94F4_M1X0, fn_00_94F4},
      {0x00950C, 2, nullptr, fn_00_950C},
      {0x009519, 2, fn_00_9519_M1X0, fn_00_9519},   {0x009528, 2, fn_00_9528_M1X0, fn_00_9528},
      {0x009595, 2, fn_00_9595_M1X0, fn_00_9595},   {0x009762, 2, fn_00_9762_M1X0, fn_00_9762},
  });
  EXPECT_EQ(DispatchRowsIn(0x0087A7, 0x009762), rows);
  // Rows are sorted by entry.
  for (uint32_t i = 1; i < g_dispatch_table_count; ++i)
    EXPECT_LT(g_dispatch_table[i - 1].addr, g_dispatch_table[i].addr);
}

// ---- Counts, the frame loop and the upload routine ----

// $8DCD clears bit 7 of the bytes $95, $97, ..., $A3 and returns their count;
// $A5, the next one of the row, stays as it is.
TEST_F(Range87A7, BitSevenClearCountsTheBytesItChanged) {
  struct Case {
    uint8_t fill;       // every one of the eight bytes
    uint8_t odd_fill;   // the bytes in between
    uint16_t count;
  } cases[] = {{0x7F, 0xFF, 0}, {0xFF, 0xFF, 8}, {0x80, 0x00, 8}, {0x00, 0x80, 0}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    for (int i = 0; i < 16; ++i) st.ram[0x95 + i] = (i & 1) ? c.odd_fill : c.fill;
    st.ram[0xA5] = 0xFF;
    st.d = 0x1234;  // the caller's D comes back
    RunResult r = RunNative(0x008DCD, fn_00_8DCD_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.x, c.count);
    EXPECT_EQ(r.y, c.count);
    EXPECT_EQ(r.d, 0x1234);
    EXPECT_EQ(r.s, kStackTop);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(r.ram[0x95 + i], (i & 1) ? c.odd_fill : (uint8_t)(c.fill & 0x7F)) << i;
    EXPECT_EQ(r.ram[0xA5], 0xFF);
    EXPECT_TRUE(r.writes.empty());
  }
}

// $8ECB with $5B already 0: one frame wait of its own, then the jump to
// $9CB6 (which posts $82 at $0049 and waits twice more).
TEST_F(Range87A7, FrameLoopEndsAfterOneWaitWhenTheFlagIsClear) {
  GuestState st = PlainState();
  st.sram_pokes.push_back({0x000F, {0x55}});
  RunResult r = RunNative(0x008ECB, fn_00_8ECB_M1X0, st);
  ASSERT_GT(r.sram.size(), 0x0Fu);
  EXPECT_EQ(r.sram[0x0F], 0x00);  // save-RAM byte $70:000F cleared
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.stack_depth, 0);
  std::vector<std::pair<uint32_t, uint8_t>> expect = {
      {0x44, 0x0E}, {0x44, 0x01}, {0x49, 0x82}, {0x44, 0x01}, {0x44, 0x01}};
  EXPECT_EQ(ResponderLog(), expect);
  EXPECT_EQ(r.ram[0x40], 0x02);
}

// $8EE4 goes on at $8FD7 (after its two stores) when DB:$0000 is $7E, else at
// $8F9B; the word at DB:$0000 is 0 either way.
TEST_F(Range87A7, UploadRoutineExitsByTheByteAtZero) {
  struct Case {
    uint8_t at0;
    uint8_t mark;  // left by the interpreter-only entry it reached
    bool stores;
  } cases[] = {{0x7E, 0xD7, true}, {0x7D, 0x9B, false}, {0x00, 0x9B, false}, {0xFE, 0x9B, false}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x0000] = c.at0;
    st.ram[0x0001] = 0x55;
    st.ram[0x0C10] = 0x11;
    st.ram[0x0048] = 0x22;
    RunResult r = RunNative(0x008EE4, fn_00_8EE4_M1X0, st);
    EXPECT_EQ(r.result, 0u) << (int)c.at0;
    EXPECT_EQ(r.ram[0x1F00], c.mark) << (int)c.at0;
    EXPECT_EQ(r.ram[0x0000], 0);
    EXPECT_EQ(r.ram[0x0001], 0);
    EXPECT_EQ(r.ram[0x0C10], c.stores ? 0x84 : 0x11);
    EXPECT_EQ(r.ram[0x0048], c.stores ? 0x80 : 0x22);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.d, 0x2100);
    EXPECT_EQ(r.stack_depth, 0);
  }
}

// $9266 with Y = 1 writes the 16 bytes at direct page X and nothing else but
// its two parameters.
TEST_F(Range87A7, OneGroupWritesExactlySixteenBytes) {
  GuestState st = PlainState();
  for (size_t i = 0; i < 0x1F00; ++i) st.ram[i] = 0x5A;
  st.ram[0xD0] = 0x10;
  st.ram[0xD1] = 0x20;
  st.ram[0xD2] = 0x30;
  st.ram[0xD3] = 0x40;
  st.x = 0x0140;
  st.y = 1;
  st.c = 1;  // CLC comes first
  RunResult r = RunNative(0x009266, bank_00_9266_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  const uint8_t expect[16] = {0x10, 0x20, 0x30, 0x40, 0x20, 0x20, 0x32, 0x40,
                              0x10, 0x30, 0x34, 0x40, 0x20, 0x30, 0x36, 0x40};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.ram[0x140 + i], expect[i]) << i;
  EXPECT_EQ(r.ram[0xD0], 0x38);  // advanced by $28
  EXPECT_EQ(r.ram[0xD2], 0x48);  // by 8, then $10 more: bit 4 of $38 is set
  EXPECT_EQ(r.x, 0x0150);
  EXPECT_EQ(r.y, 0);
  for (size_t i = 0; i < 0x1F00; ++i) {
    if ((i >= 0x140 && i < 0x150) || i == 0xD0 || i == 0xD2) continue;
    EXPECT_EQ(r.ram[i], st.ram[i]) << std::hex << i;
  }
}

// ---- The sprite set-up ----

// $9205 fills the high table $0300-$0311 with $AA and stops there.
TEST_F(Range87A7, SpriteSetUpFillsEighteenHighTableBytes) {
  GuestState st = PlainState();
  for (size_t i = 0x2F0; i < 0x330; ++i) st.ram[i] = 0x77;
  RunResult r = RunNative(0x009205, bank_00_9205_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  for (int i = 0; i < 0x12; ++i) EXPECT_EQ(r.ram[0x300 + i], 0xAA) << i;
  EXPECT_EQ(r.ram[0x312], 0x77);
  EXPECT_EQ(r.ram[0x2FF], 0x77);
  EXPECT_EQ(r.x, 0xFFFF);
  EXPECT_EQ(r.d, 0);
  EXPECT_EQ(r.db, 0);
}

// An 8-bit ADC as the processor does it: binary, or digit by digit when
// decimal (digits above 9 too); *carry in and out.
uint8_t SpriteAdc(uint8_t a, uint8_t b, bool *carry, bool decimal) {
  if (!decimal) {
    const unsigned t = a + b + (*carry ? 1u : 0u);
    *carry = t > 0xFF;
    return (uint8_t)t;
  }
  unsigned c = *carry ? 1u : 0u, r = 0;
  for (int shift = 0; shift < 8; shift += 4) {
    unsigned t = (a >> shift & 0xF) + (b >> shift & 0xF) + c;
    c = t > 9;
    if (c) t += 6;
    r |= (t & 0xF) << shift;
  }
  *carry = c != 0;
  return (uint8_t)r;
}

// What $9205 leaves, from the parameters its description gives: four calls
// of $9266 with $54 → $D0 (from $D8), $24 → $D1 (advanced by $28 plus the
// carry after each), 0 → $D2, $01 → $D3, 4 groups each from X = $0100; then
// $14, $60, 0, $06 into $D0-$D3, $04 → $D4 and one group at X = $0200;
// then $683C and $04E8 at direct page X + $10 and X + $12. Each group of
// $9266 writes four 4-byte records (see OneGroupWritesExactlySixteenBytes).
struct SpriteSetUpModel {
  std::vector<std::pair<uint16_t, uint8_t>> stores;  // direct-page offset (D + ...), value
  bool carry = false;  // as the last addition left it: nothing after it touches the carry
  void Put(uint16_t d, uint16_t off, uint8_t v) { stores.push_back({(uint16_t)(d + off), v}); }
};
void SpriteGroups(uint16_t d, uint8_t *dp, uint16_t *x, int groups, bool *carry, bool dec,
                  SpriteSetUpModel *m) {
  *carry = false;  // CLC
  for (int g = 0; g < groups; ++g) {
    const uint16_t at = *x;
    const uint8_t d0 = dp[0], d1 = dp[1], d3 = dp[3];
    m->Put(d, (uint16_t)(at + 0x00), d0);
    m->Put(d, (uint16_t)(at + 0x08), d0);
    const uint8_t d0b = SpriteAdc(d0, 0x10, carry, dec);
    m->Put(d, (uint16_t)(at + 0x04), d0b);
    m->Put(d, (uint16_t)(at + 0x0C), d0b);
    m->Put(d, (uint16_t)(at + 0x01), d1);
    m->Put(d, (uint16_t)(at + 0x05), d1);
    const uint8_t d1b = SpriteAdc(d1, 0x10, carry, dec);
    m->Put(d, (uint16_t)(at + 0x09), d1b);
    m->Put(d, (uint16_t)(at + 0x0D), d1b);
    for (int k = 0; k < 4; ++k) m->Put(d, (uint16_t)(at + 3 + 4 * k), d3);
    uint8_t t = dp[2];
    for (int k = 0; k < 4; ++k) {
      m->Put(d, (uint16_t)(at + 2 + 4 * k), t);
      t = SpriteAdc(t, 0x02, carry, dec);
    }
    if (t & 0x10) t = SpriteAdc(t, 0x10, carry, dec);
    dp[2] = t;
    dp[0] = SpriteAdc(dp[0], 0x28, carry, dec);
    // X + $10 + carry, 16 bits wide.
    const unsigned nx = at + 0x10 + (*carry ? 1u : 0u);
    if (!dec) {
      *carry = nx > 0xFFFF;
      *x = (uint16_t)nx;
    } else {
      bool c16 = *carry;
      const uint8_t lo = SpriteAdc((uint8_t)at, 0x10, &c16, true);
      const uint8_t hi = SpriteAdc((uint8_t)(at >> 8), 0x00, &c16, true);
      *carry = c16;
      *x = (uint16_t)(lo | hi << 8);
    }
  }
}
SpriteSetUpModel SpriteSetUp(const GuestState &st, uint8_t *params /* $D0-$D4, $D8 */) {
  SpriteSetUpModel m;
  const uint16_t d = st.d;
  const bool dec = st.dec;
  uint8_t dp[5] = {0, 0x24, 0x00, 0x01, 0x04};
  uint16_t x = 0x0100;
  bool carry = false;
  for (int row = 0; row < 4; ++row) {
    dp[0] = 0x54;  // $D8
    SpriteGroups(d, dp, &x, 4, &carry, dec, &m);
    dp[1] = SpriteAdc(dp[1], 0x28, &carry, dec);
    --dp[4];
  }
  dp[0] = 0x14;
  dp[1] = 0x60;
  dp[2] = 0x00;
  dp[3] = 0x06;
  dp[4] = 0x04;
  x = 0x0200;
  SpriteGroups(d, dp, &x, 1, &carry, dec, &m);
  m.Put(d, (uint16_t)(x + 0x10), 0x3C);
  m.Put(d, (uint16_t)(x + 0x11), 0x68);
  m.Put(d, (uint16_t)(x + 0x12), 0xE8);
  m.Put(d, (uint16_t)(x + 0x13), 0x04);
  m.carry = carry;
  memcpy(params, dp, 5);
  params[5] = 0x54;
  return m;
}

// Low work RAM after a run holds the modelled stores (want[a] >= 0) and
// the start state elsewhere; the bytes just below the stack top, where the
// calls' return addresses lie, are not compared unless modelled.
void ExpectLowRamAsModelled(const RunResult &r, const GuestState &st, const std::vector<int> &want) {
  int bad = 0;
  for (uint32_t a = 0; a < 0x2000 && bad < 8; ++a) {
    if (a + 0x10 >= st.stack_top && a <= (uint32_t)st.stack_top + 2u && want[a] < 0) continue;
    const int expect = want[a] >= 0 ? want[a] : st.ram[a];
    if (r.ram[a] != expect) {
      ADD_FAILURE() << "$" << std::hex << a << ": " << (int)r.ram[a] << ", want " << expect;
      ++bad;
    }
  }
}

// $9205 on each of its case lines and on a plain state: the records, the
// parameter bytes it leaves at $D0-$D4 and $D8, the high table $0300-$0311
// of $AA, and the carry of the last group's X sum (the SEP #$20 before the
// fill keeps it).
TEST_F(Range87A7, SpriteSetUpWritesTheRecordsItsParametersGive) {
  std::vector<GuestState> states = CaseStates(0x009205, "M1X0");
  states.push_back(PlainState());
  for (size_t i = 0; i < states.size(); ++i) {
    const GuestState &st = states[i];
    SCOPED_TRACE(::testing::Message() << "state " << i << " d=" << std::hex << st.d << " dec=" << (int)st.dec);
    uint8_t params[6];
    const SpriteSetUpModel m = SpriteSetUp(st, params);
    std::vector<int> want(0x10000, -1);
    for (const auto &p : m.stores) want[p.first] = p.second;
    const uint16_t d = st.d;
    const uint8_t offs[6] = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD8};
    for (int k = 0; k < 6; ++k) want[(uint16_t)(d + offs[k])] = params[k];
    for (uint16_t a = 0x0300; a < 0x0312; ++a) want[a] = 0xAA;
    RunResult r;
    ASSERT_TRUE(RunThroughRow(0x009205, st, &r));
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.c, m.carry);
    ExpectLowRamAsModelled(r, st, want);
    Shutdown();
  }
}

// $9266 on each of its case lines: Y groups from X on, with the parameters
// the line leaves at $D0-$D3 (any $D2, so both sides of the bit-4 test on
// $D2 + 8), $D0 and $D2 stored back, X past the last group and the carry
// of its X sum.
TEST_F(Range87A7, GroupsWriteTheRecordsTheirParametersGive) {
  const std::vector<GuestState> states = CaseStates(0x009266, "M1X0");
  for (size_t i = 0; i < states.size(); ++i) {
    const GuestState &st = states[i];
    SCOPED_TRACE(::testing::Message() << "state " << i << std::hex << " x=" << st.x << " y=" << st.y
                                      << " dec=" << (int)st.dec);
    const uint16_t d = st.d;
    uint8_t dp[5];
    for (int k = 0; k < 5; ++k) dp[k] = st.ram[(uint16_t)(d + 0xD0 + k)];
    SpriteSetUpModel m;
    uint16_t x = st.x;
    bool carry = false;
    SpriteGroups(d, dp, &x, st.y, &carry, st.dec, &m);
    std::vector<int> want(0x10000, -1);
    for (const auto &p : m.stores) want[p.first] = p.second;
    want[(uint16_t)(d + 0xD0)] = dp[0];
    want[(uint16_t)(d + 0xD2)] = dp[2];
    RunResult r;
    ASSERT_TRUE(RunThroughRow(0x009266, st, &r));
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.c, carry);
    ExpectLowRamAsModelled(r, st, want);
    Shutdown();
  }
}

// $94CF and $94F4 skip each far call whose flag byte is 0 and always send
// sound command $82 through $01:EC00 (native: it takes the request, leaving
// $02 in $0320); DB ends as PB. The far calls reach bank 0D's unpacker
// natively with the flag byte ($0D) as the stream's bank: $01:800C unpacks
// the header stream at $0D:8000 to $7E:8000, $01:800F to $7F:0000.
int FarCallsMade() {
  const uint8_t want[8] = {0xD2, 0xD1, 0xD1, 0xD1, 0xD1, 0xD1, 0xD1, 0xD3};
  return (memcmp(&g_ram[0x08000], want, 8) == 0) + (memcmp(&g_ram[0x10000], want, 8) == 0);
}

// Runs a selector natively from st and checks what every selector run
// leaves: no interpreter entry, $02 in $0320, DB back at 0 and the stack
// level; answers how many far calls it made.
int RunSelector(RecompFn fn, const GuestState &st) {
  BootNative();
  EnterState(st);
  interp_tier_reset_hit_count();
  EXPECT_EQ(fn(&g_cpu), 0u);
  EXPECT_EQ(interp_tier_hit_count(), 0);
  EXPECT_EQ(g_ram[0x0320], 0x02);
  EXPECT_EQ(g_cpu.DB, 0x00);
  EXPECT_EQ(g_cpu.S, kStackTop);
  return FarCallsMade();
}

// ---- The selectors ----

TEST_F(Range87A7, SelectorCallsOnlyTheFlaggedFarCalls) {
  struct Case {
    uint8_t selector;  // $0600: record of the table at $00:9F57
    int far_calls;     // $01:800C and $01:800F taken
  } cases[] = {{3, 0}, {4, 0}, {0, 1}, {1, 1}, {5, 1}, {6, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "selector " << +c.selector);
    GuestState st = PlainState();
    st.ram[0x0600] = c.selector;
    st.a = 0;
    EXPECT_EQ(RunSelector(fn_00_94CF_M1X0, st), c.far_calls);
    EXPECT_EQ(g_ram[0x0890], 0x08);
    EXPECT_EQ(g_ram[0x0990], 0x0D);
    EXPECT_EQ(g_ram[0x0991], c.selector);
    EXPECT_EQ(g_ram[0x0992], 0x00);
    Shutdown();
  }
}

// $94F4 entered by itself: the same test on DB:$801E + the word at $0991.
TEST_F(Range87A7, SelectorTailCallsOnlyWhenItsFlagIsSet) {
  struct Case {
    uint16_t record;  // the word at $0991
    int far_calls;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {5, 1}, {6, 1}, {7, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "record " << c.record);
    GuestState st = PlainState();
    st.db = 0x0D;
    st.ram[0x0991] = (uint8_t)c.record;
    st.ram[0x0992] = (uint8_t)(c.record >> 8);
    EXPECT_EQ(RunSelector(fn_00_94F4_M1X0, st), c.far_calls);
    Shutdown();
  }
}

// A deadline met inside either block move of $8E05 yields at the move with
// its registers already advanced by the bytes moved.

// ---- Deadlines and the interpreter-only alias ----

TEST_F(Range87A7, DeadlineInABlockMoveResumesAtTheMove) {
  struct Case {
    uint16_t dest;
    uint32_t resume;
    uint16_t a, x, y;
  } cases[] = {{0x0100, 0x008E22, 0x003E, 0x8E8B, 0x0101}, {0x0500, 0x008E2E, 0x0010, 0x9F35, 0x0501}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = 0x2100;
    EXPECT_EQ(RunWithDeadlineAtStore(0x008E05, st, c.dest), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), c.resume);
    EXPECT_EQ(g_cpu.A, c.a);
    EXPECT_EQ(g_cpu.X, c.x);
    EXPECT_EQ(g_cpu.Y, c.y);
    EXPECT_EQ(g_cpu.DB, 0x00);
    const std::vector<uint8_t> &img = GuestImage();
    EXPECT_EQ(g_ram[c.dest], img[c.x - 1 - 0x8000]);
    EXPECT_EQ(g_ram[c.dest + 1], 0);  // not moved yet
    Shutdown();
  }
}

// An entry without a compiled variant goes to the interpreter whatever the
// flags; its test code only returns.
TEST_F(Range87A7, InterpreterOnlyAliasRunsTheInterpreter) {
  for (void (*alias)(CpuState *) : {fn_00_944F, fn_00_9058, fn_00_90D7, fn_00_950C}) {
    SCOPED_TRACE(testing::Message() << (void *)alias);
    EXPECT_EQ(RunAlias(PlainState(), 0x00, alias, AliasCaller::kHost), 1);
    EXPECT_EQ(g_cpu.S, kStackTop);
    Shutdown();
  }
}

// $92B6 with a process that finishes in its loop's second pass (the request
// byte $00A1 switches the process of $0D:8061 to its main state 4, which
// ends it): two frame waits and two runs of the process in its loop,
// between the two request waits.
std::vector<uint8_t> s_fade_stores;
void NoteFadeStore(uint32_t offset) { s_fade_stores.push_back(g_ram[offset]); }
void WatchFadeStores() {
  s_fade_stores.clear();
  WatchStores(0x0C10, 1, NoteFadeStore);
}

// ---- The process loop and its continuation ----

TEST_F(Range87A7, ProcessLoopEndsAfterTwoPasses) {
  GuestState st = PlainState();
  st.db = 0x00;
  st.ram[0x00A1] = 0x80;
  RunResult r = RunNative(0x0092B6, bank_00_92B6_M1X0, st, WatchFadeStores);
  EXPECT_EQ(r.result, 0u);
  // The state byte's start request $82 is $92B6's own first store to it.
  ASSERT_FALSE(s_fade_stores.empty());
  EXPECT_EQ(s_fade_stores[0], 0x82);
  std::vector<std::pair<uint32_t, uint8_t>> expect = {{0x49, 0x81}, {0x44, 0x01}, {0x44, 0x01}, {0x44, 0x01},
                                                      {0x44, 0x01}, {0x49, 0x82}, {0x44, 0x01}, {0x44, 0x01}};
  EXPECT_EQ(ResponderLog(), expect);
  EXPECT_EQ(r.ram[0x0C10], 0x00);
  EXPECT_EQ(r.ram[0x0040], 0x00);
  EXPECT_EQ(r.ram[0x0760], 0x14);  // the process's start stores $1414 over $92B6's $15
  EXPECT_EQ(r.ram[0x0320], 0x80);  // its main state 4
  EXPECT_EQ(r.ram[0x0047], 0x80);
  EXPECT_EQ(r.ram[0x0048], 0x80);
  EXPECT_EQ(r.d, 0x0000);
  EXPECT_EQ(r.db, 0x00);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.stack_depth, 0);
}

// $9386 sends the unpacked bytes twice with the count it found in X, a
// count of 0 unchanged, to VRAM words $0000 and $6000.
TEST_F(Range87A7, ContinuationSendsTheSameBytesTwice) {
  for (uint16_t count : {0x0000, 0x0123}) {
    GuestState st = PlainState();
    st.d = 0x2100;
    st.x = count;
    RunResult r = RunNative(0x009386, fn_00_9386_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    std::vector<uint16_t> counts, vram;
    for (size_t i = 0; i + 1 < r.writes.size(); ++i) {
      const RegWrite &w = r.writes[i], &h = r.writes[i + 1];
      if (w.addr == 0x4305 && h.addr == 0x4306) counts.push_back((uint16_t)(w.value | h.value << 8));
      if (w.addr == 0x2116 && h.addr == 0x2117) vram.push_back((uint16_t)(w.value | h.value << 8));
    }
    ASSERT_GE(counts.size(), 2u);
    EXPECT_EQ(counts[0], count);
    EXPECT_EQ(counts[1], count);
    ASSERT_GE(vram.size(), 2u);
    EXPECT_EQ(vram[0], 0x0000);
    EXPECT_EQ(vram[1], 0x6000);
    // $00C0 keeps the count only until the unpacker calls that follow store
    // their output start ($7F:8000) there.
    EXPECT_EQ(r.ram[0x00C0] | r.ram[0x00C1] << 8, 0x8000);
    EXPECT_EQ(r.db, 0x00);
    EXPECT_EQ(r.s, kStackTop);
    Shutdown();
  }
}

// $9595 pulls the pushed $2100 into D (so its first stores reach the PPU),
// picks the records of selector 0, and returns through the address under
// the pulled word.
TEST_F(Range87A7, ContinuationPullsItsDirectPageFromTheStack) {
  GuestState st = PlainState();
  st.db = 0x08;
  st.ram[0x0890] = 0x08;
  // The byte after the 36 of the copy loop: other than the byte that
  // follows them at $00:9F9B.
  st.ram[0x0300] = (uint8_t)~ImageByteAt(0x009F9B);
  st.push_bytes = {0x21, 0x00};
  RunResult r = RunNative(0x009595, fn_00_9595_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  ASSERT_GE(r.writes.size(), 2u);
  EXPECT_EQ(r.writes[0].addr, 0x2116);  // VMADDL through D = $2100
  EXPECT_EQ(r.writes[0].value, 0x00);
  EXPECT_EQ(r.writes[1].addr, 0x2117);
  EXPECT_EQ(r.writes[1].value, 0x58);
  const std::vector<uint8_t> &img = GuestImage();
  auto rom = [&](uint16_t a) { return img[a - 0x8000]; };
  EXPECT_EQ(r.ram[0x0B68] | r.ram[0x0B69] << 8, rom(0xF5B4) | rom(0xF5B5) << 8);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.ram[0x0B70 + i], rom(0xF5B6 + i)) << i;
  EXPECT_EQ(r.ram[0x0B43], rom(0xF5A4));
  EXPECT_EQ(r.ram[0x0B4C], rom(0xF5A5));
  EXPECT_EQ(r.ram[0x0B48] | r.ram[0x0B49] << 8, rom(0xF5A6) | rom(0xF5A7) << 8);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(r.ram[0x02DC + i], rom(0x9F77 + i)) << i;
  EXPECT_EQ(r.ram[0x0300], st.ram[0x0300]);
  EXPECT_EQ(r.ram[0x0800], 0xA1);
  EXPECT_EQ(r.ram[0x0900], 0x80);
  EXPECT_EQ(r.db, 0x00);
  EXPECT_EQ(r.s, kStackTop);
}

// ---- The register stores and state cells of the display set-ups against
// the values their descriptions give, on the first seed of every case line
// (a wrong immediate in the image runs the same in both engines of the
// differential runs). The counts of the unpacked sets are the
// decompressor's, run on its own for the set the description names; other
// stores may lie between the listed ones ----

// Whether want's stores appear in got in this order.
::testing::AssertionResult StoresInOrder(const std::vector<RegWrite> &got, const std::vector<RegWrite> &want) {
  size_t i = 0;
  for (const RegWrite &w : got)
    if (i < want.size() && w == want[i]) ++i;
  if (i == want.size()) return ::testing::AssertionSuccess();
  char text[16];
  snprintf(text, sizeof text, "$%02X:%04X=%02X", want[i].bank, want[i].addr, want[i].value);
  return ::testing::AssertionFailure() << "store " << i << " of " << want.size() << " (" << text
                                       << ") not found in order";
}

void ChannelZeroStart(WriteLog *w, uint16_t src, uint8_t bank, uint16_t count) {
  w->Word(0x4302, src);
  w->Byte(0x4304, bank);
  w->Word(0x4305, count);
  w->Byte(0x420B, 0x01);
}

// The decimal flag of the case line whose stores are being listed: the
// unpacker's sums follow it, and so does its count.
uint8_t s_case_dec = 0;

// Channel 0 from $7F:8000 after an unpack of bank:entry.
void UploadFromBuffer(WriteLog *w, uint8_t bank, uint16_t entry, uint16_t d = 0x2100, uint8_t db = 0x00) {
  ChannelZeroStart(w, 0x8000, 0x7F, UnpackedCount(bank, entry, d, db, s_case_dec));
}
// The same without the count, for the set $10:8014 of $8DE7, whose count
// in the set-up differs from the slot's run on its own.
void UploadFromBufferAnyCount(WriteLog *w) {
  w->Word(0x4302, 0x8000);
  w->Byte(0x4304, 0x7F);
  w->Byte(0x420B, 0x01);
}

// Image bytes of bank $00, and a word of any bank.
const uint8_t *ImageAt(uint16_t addr) { return &GuestImage()[addr - 0x8000u]; }
uint16_t Rom16(uint8_t bank, uint16_t addr) {
  const uint8_t *p = &GuestImage()[(size_t)bank * 0x8000 + (addr - 0x8000u)];
  return (uint16_t)(p[0] | p[1] << 8);
}

// The run left at $00:at the count bytes of bank 00's ROM from rom16 on.
void ExpectBlock(const RunResult &r, uint16_t at, uint16_t rom16, int count) {
  int bad = 0;
  for (int i = 0; i < count && bad < 4; ++i) {
    const uint8_t want = ImageAt((uint16_t)(rom16 + i))[0];
    if (r.ram[(uint16_t)(at + i)] != want) {
      ADD_FAILURE() << "$" << std::hex << at + i << ": $" << (int)r.ram[(uint16_t)(at + i)] << ", want $" << (int)want
                    << " from $00:" << rom16 + i;
      ++bad;
    }
  }
}

// The block $8E4E clears bit 7 of direct page $B3 and $B1 (D = 0 after
// the pull), the other bits as they were.
void ExpectBitSevenCleared(const GuestState &st, const RunResult &r) {
  EXPECT_EQ(r.ram[0x00B3], st.ram[0x00B3] & 0x7F);
  EXPECT_EQ(r.ram[0x00B1], st.ram[0x00B1] & 0x7F);
}

// The stores of the block $8E4E: $0100 bytes from $00:89EE to $7E:1000.
void Block8E4E(WriteLog *w) {
  w->Word(0x4302, 0x89EE);
  w->Word(0x4305, 0x0100);
  w->Word(0x2181, 0x1000);
  w->Word(0x4300, 0x8000);
  w->Byte(0x4304, 0x00);
  w->Byte(0x2183, 0x7E);
  w->Byte(0x420B, 0x01);
}
// What $8E05 leaves after the block: $80 in $0047 and $0048, $0001 clear,
// bit 7 of $B3 and $B1 cleared and byte $0F of save RAM clear.
void ExpectAfterBlock8E4E(const GuestState &st, const RunResult &r) {
  EXPECT_EQ(r.ram[0x0047], 0x80);
  EXPECT_EQ(r.ram[0x0048], 0x80);
  EXPECT_EQ(r.ram[0x0001], 0x00);
  ExpectBitSevenCleared(st, r);
  ASSERT_GT(r.sram.size(), 0x0Fu);
  EXPECT_EQ(r.sram[0x0F], 0x00);
}

// The record cells $9595's code clears: $0B4D, and the words $0B4E and
// $0B46 from X = $0000.
void ExpectRecordCells(const RunResult &r) {
  EXPECT_EQ(r.ram[0x0B4D], 0x00);
  EXPECT_EQ(Word(r, 0x0B4E), 0x0000);
  EXPECT_EQ(Word(r, 0x0B46), 0x0000);
}

struct SetUpCase {
  uint32_t entry;
  void (*expect)(const GuestState &st, WriteLog *w);
  void (*cells)(const GuestState &st, const RunResult &r);
  bool exact_counts = true;  // false where the listed stores leave a count out
};

// The values stored to the layer mask byte $0760 in the run, in order (the
// routines the set-ups call store their own).
std::vector<uint8_t> s_layer_mask_stores;
void WatchLayerMask() {
  s_layer_mask_stores.clear();
  WatchStores(0x0760, 1, [](uint32_t offset) { s_layer_mask_stores.push_back(g_ram[offset]); });
}

// The byte counts stored to DAS0L/DAS0H ($4305-$4306), in order.
std::vector<uint16_t> ChannelZeroCounts(const std::vector<RegWrite> &writes) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i + 1 < writes.size(); ++i)
    if (writes[i].addr == 0x4305 && writes[i + 1].addr == 0x4306)
      out.push_back((uint16_t)(writes[i].value | writes[i + 1].value << 8));
  return out;
}

void CheckSetUps(std::initializer_list<SetUpCase> cases) {
  for (const SetUpCase &c : cases) {
    int line = 0;
    for (const GuestState &st : CaseStates(c.entry, "M1X0")) {
      ++line;
      SCOPED_TRACE(::testing::Message() << std::hex << c.entry << std::dec << ", case " << line);
      const DispatchEntry *row = DispatchRow(c.entry);
      ASSERT_TRUE(row && row->fn[2]);
      const RunResult r = RunNative(c.entry, row->fn[2], st, WatchLayerMask);
      WriteLog w;
      s_case_dec = st.dec;
      c.expect(st, &w);
      s_case_dec = 0;
      EXPECT_TRUE(StoresInOrder(r.writes, w.writes));
      // The counts are exact in their order, as far as the listed stores go
      // (the in-order match above could pass a wrong count on to a later
      // store of the same value).
      if (c.exact_counts) {
        std::vector<uint16_t> got = ChannelZeroCounts(r.writes);
        const std::vector<uint16_t> want = ChannelZeroCounts(w.writes);
        if (got.size() > want.size()) got.resize(want.size());
        EXPECT_EQ(got, want);
      }
      c.cells(st, r);
      Shutdown();
    }
  }
}

// The uploads of $9386 (and of $9359 after its unpack): the set unpacked
// before (count bytes) to VRAM $0000 and again to $6000, the sets of
// $11:8016, $07:8004 and $0F:8000 to $2000, $3000 and $3300, and 16 zero
// words at $1EF0.
void TileSetUploads(const GuestState &st, uint16_t count, WriteLog *w) {
  w->Byte(0x2115, 0x80);
  w->Word(0x2116, 0x0000);
  w->Word(0x4300, 0x1801);
  ChannelZeroStart(w, 0x8000, 0x7F, count);
  w->Word(0x2116, 0x6000);
  ChannelZeroStart(w, 0x8000, 0x7F, count);
  w->Word(0x2116, 0x2000);
  UploadFromBuffer(w, 0x11, 0x8016, 0x2100, st.db);
  w->Word(0x2116, 0x1EF0);
  for (int i = 0; i < 16; ++i) w->Word(0x2118, 0x0000);
  w->Word(0x2116, 0x3000);
  UploadFromBuffer(w, 0x07, 0x8004, 0x2100, st.db);
  w->Word(0x2116, 0x3300);
  UploadFromBuffer(w, 0x0F, 0x8000, 0x2100, st.db);
}

TEST(Range87A7Writes, DisplayAndWindowSetUps) {
  CheckSetUps({
      {0x008DE7,
       [](const GuestState &, WriteLog *w) {
         PpuRecordWrites(0x2100, ImageAt(0x9C9C), w);
         // The body of $8E05 from here on.
         w->Byte(0x2115, 0x80);
         w->Word(0x4300, 0x1801);
         w->Word(0x2116, 0x6000);
         UploadFromBufferAnyCount(w);
         Block8E4E(w);
       },
       [](const GuestState &st, const RunResult &r) {
         ASSERT_GE(s_layer_mask_stores.size(), 2u);
         EXPECT_EQ(s_layer_mask_stores[1], 0x10);
         EXPECT_EQ(r.ram[0x0040], 0x00);
         ExpectAfterBlock8E4E(st, r);
       },
       false},
      // $8E05 entered on its own with D = $2100: X = $1801 is the mode and
      // the count of the upload to VRAM $6000; after the pull of D = 0 the
      // block $8E4E.
      {0x008E05,
       [](const GuestState &, WriteLog *w) {
         w->Byte(0x2115, 0x80);
         w->Word(0x4300, 0x1801);
         w->Word(0x2116, 0x6000);
         ChannelZeroStart(w, 0x8000, 0x7F, 0x1801);
         Block8E4E(w);
       },
       [](const GuestState &st, const RunResult &r) { ExpectAfterBlock8E4E(st, r); }},
      {0x008EE4,
       [](const GuestState &, WriteLog *w) {
         // The VRAM address and mode through D = $2100, the channel through
         // DB = $08 up to the block moves.
         w->Byte(0x2115, 0x80);
         w->Word(0x2116, 0x0000);
         w->bank = 0x08;
         w->Word(0x4300, 0x1801);
         UploadFromBuffer(w, 0x0F, 0x800A, 0x2100, 0x08);
         w->bank = 0x00;
         w->Word(0x2116, 0x0C00);
         w->bank = 0x08;
         UploadFromBuffer(w, 0x07, 0x8006, 0x2100, 0x08);
         UploadFromBuffer(w, 0x0E, 0x8002, 0x2100, 0x08);
         UploadFromBuffer(w, 0x07, 0x8000, 0x2100, 0x08);
         UploadFromBuffer(w, 0x07, 0x8004, 0x2100, 0x08);
         w->bank = 0x00;
         w->Word(0x2116, 0x5000);
         w->bank = 0x08;
         ChannelZeroStart(w, 0x2000, 0x7E, 0x1000);
         w->bank = 0x00;
         PpuRecordWrites(0x2100, ImageAt(0x9C9C), w);
       },
       [](const GuestState &st, const RunResult &r) {
         EXPECT_EQ(Word(r, 0x0000), 0x0000);
         if (st.ram[0x0000] == 0x7E) {
           EXPECT_EQ(r.ram[0x0C10], 0x84);
           EXPECT_EQ(r.ram[0x0048], 0x80);
         }
         // The block moves: $60 bytes of $00:84E7 to $08:0400 (the work RAM
         // of $0400), then $A0 bytes of bank $08 from the word at $08:8018
         // on to $00:0460, where the first move left Y.
         ExpectBlock(r, 0x0400, 0x84E7, 0x60);
         const uint16_t from = Rom16(0x08, 0x8018);
         for (int i = 0; i < 0xA0; ++i)
           EXPECT_EQ(r.ram[0x0460 + i], ImageByteAt(0x080000 | (uint16_t)(from + i))) << "$" << std::hex << 0x460 + i;
       }},
      {0x00913B,
       [](const GuestState &, WriteLog *w) {
         PpuRecordWrites(0x2100, ImageAt(0x9F9C), w);
         w->Word(0x2116, 0x6A00);
         w->Word(0x4300, 0x1801);
         UploadFromBuffer(w, 0x07, 0x8002);
         // Through DB = $0D; the VRAM address through D = $2100.
         w->bank = 0x0D;
         w->Byte(0x4304, 0x0D);
         w->Word(0x4302, Rom16(0x0D, 0x8010));
         w->Word(0x4305, 0x0100);
         w->bank = 0x00;
         w->Word(0x2116, 0x6000);
         w->bank = 0x0D;
         w->Byte(0x420B, 0x01);
         w->Word(0x4305, 0x0100);
         w->bank = 0x00;
         w->Word(0x2116, 0x6100);
         w->bank = 0x0D;
         w->Byte(0x420B, 0x01);
       },
       [](const GuestState &st, const RunResult &r) {
         // The first store of the task index goes through the entry D.
         if (st.d) {
           EXPECT_EQ(r.ram[(uint16_t)(st.d + 0x40)], 0x02);
         }
         EXPECT_EQ(r.ram[0x0040], 0x02);
         // After the record loader's store of the record's own word.
         ASSERT_GE(s_layer_mask_stores.size(), 2u);
         EXPECT_EQ(s_layer_mask_stores[1], 0x10);
         EXPECT_EQ(r.ram[0x0608], 0x00);
         EXPECT_EQ(Word(r, 0x0604), 0x0000);
         EXPECT_EQ(Word(r, 0x0609), 0x0000);
         EXPECT_EQ(Word(r, 0x0400), 0x1463);
         EXPECT_EQ(Word(r, 0x054E), 0x1463);
         EXPECT_EQ(Word(r, 0x0550), 0x1463);
         EXPECT_EQ(r.ram[0x0047], 0x81);
         // The 64-byte colour block at $08:([$08:8010] + $60) in $0540-$057F
         // (but for the two words stored over it) and $00:8787-$87A6 in
         // $0500-$051F.
         const uint16_t colours = (uint16_t)(Rom16(0x08, 0x8010) + 0x60);
         for (int i = 0; i < 0x40; ++i) {
           if (i >= 0x0E && i < 0x12) continue;
           EXPECT_EQ(r.ram[0x0540 + i], ImageByteAt(0x080000 | (uint16_t)(colours + i))) << "$" << std::hex << 0x540 + i;
         }
         ExpectBlock(r, 0x0500, 0x8787, 0x20);
       },
       false},  // the tile block loader's transfers before these are not listed
      {0x0092B6,
       [](const GuestState &, WriteLog *w) {
         PpuRecordWrites(0x2100, ImageAt(0x9FB6), w);
         w->Byte(0x2115, 0x80);
         w->Word(0x2116, 0x6000);
         w->Word(0x4300, 0x1801);
         UploadFromBuffer(w, 0x0E, 0x8000);
         w->Word(0x2116, 0x3000);
         UploadFromBuffer(w, 0x07, 0x8004);
         w->Word(0x2116, 0x3300);
         UploadFromBuffer(w, 0x0F, 0x8000);
       },
       [](const GuestState &, const RunResult &r) {
         // After the record loader's store of the record's own word.
         ASSERT_GE(s_layer_mask_stores.size(), 2u);
         EXPECT_EQ(s_layer_mask_stores[1], 0x15);
         EXPECT_EQ(r.ram[0x0047], 0x80);
         EXPECT_EQ(r.ram[0x0048], 0x80);
         EXPECT_EQ(r.ram[0x0040], 0x00);
         EXPECT_EQ(r.ram[0x0001], 0x00);
         EXPECT_EQ(r.ram[0x0C10], 0x00);
         // The block moves: $00:8395 to $0400-$04FF, $00:84D5 to $0502-$0513.
         ExpectBlock(r, 0x0400, 0x8395, 0x100);
         ExpectBlock(r, 0x0502, 0x84D5, 0x12);
       }},
      {0x009386, [](const GuestState &st, WriteLog *w) { TileSetUploads(st, st.x, w); },
       [](const GuestState &, const RunResult &r) {
         // The count in $00C0 is overwritten by the later unpacker calls'
         // output start.
         EXPECT_EQ(Word(r, 0x00C0), 0x8000);
         EXPECT_EQ(r.ram[0x0047], 0x80);
         EXPECT_EQ(r.ram[0x0048], 0x80);
         EXPECT_EQ(r.ram[0x0040], 0x02);
         EXPECT_EQ(r.ram[0x0000], 0x00);
         EXPECT_EQ(r.ram[0x0001], 0x00);
         EXPECT_EQ(r.ram[0x0670], 0x00);
         // The block moves: $00:8395 to $0400-$04FF; $8495 (64 bytes),
         // $83D5 and $8455 (32 each) one after the other to $1D80-$1DFF;
         // $00:84D5 to $0502-$0513.
         ExpectBlock(r, 0x0400, 0x8395, 0x100);
         ExpectBlock(r, 0x1D80, 0x8495, 0x40);
         ExpectBlock(r, 0x1DC0, 0x83D5, 0x20);
         ExpectBlock(r, 0x1DE0, 0x8455, 0x20);
         ExpectBlock(r, 0x0502, 0x84D5, 0x12);
       }},
      // $9359: the PPU record at $9FB6 and the unpack of $0E:8000 before the
      // code of $9386.
      {0x009359,
       [](const GuestState &st, WriteLog *w) {
         PpuRecordWrites(0x2100, ImageAt(0x9FB6), w);
         TileSetUploads(st, UnpackedCount(0x0E, 0x8000, 0x2100, st.db, st.dec), w);
       },
       [](const GuestState &, const RunResult &r) {
         // After the record loader's store of the record's own word.
         ASSERT_GE(s_layer_mask_stores.size(), 2u);
         EXPECT_EQ(s_layer_mask_stores[1], 0x15);
         EXPECT_EQ(r.ram[0x0761], 0x00);
         EXPECT_EQ(Word(r, 0x0762), 0x0000);
         EXPECT_EQ(r.ram[0x0040], 0x02);
       }},
      // $9528 loads its register record DB:$9FD0 with DB = $7E, from work
      // RAM: the bytes the case line leaves at $7E:9FD0.
      {0x009528, [](const GuestState &st, WriteLog *w) { PpuRecordWrites(0x2100, &st.ram[0x9FD0], w); },
       [](const GuestState &st, const RunResult &r) {
         // 7 bytes of DB:$9F50 (DB = $00) to $7E:4F00-$4F06, not one more;
         // $3F and $00 to $7E:4F10 and $4F11.
         ExpectBlock(r, 0x4F00, 0x9F50, 7);
         EXPECT_EQ(r.ram[0x4F07], st.ram[0x4F07]);
         EXPECT_EQ(r.ram[0x4F10], 0x3F);
         EXPECT_EQ(r.ram[0x4F11], 0x00);
         ExpectRecordCells(r);
       },
       false},
      {0x00945C,
       [](const GuestState &, WriteLog *w) {
         // HDMA channel 5 on the window registers from $00:9F46; at the
         // end the DMA enables from X = $0000 in one 16-bit store.
         w->Word(0x4350, 0x2601);
         w->Word(0x4352, 0x9F46);
         w->Byte(0x4354, 0x00);
         w->Word(0x420B, 0x0000);
       },
       [](const GuestState &, const RunResult &r) {
         const auto &answered = ResponderLog();
         EXPECT_NE(std::find(answered.begin(), answered.end(), std::make_pair(0x49u, (uint8_t)0x81)),
                   answered.end())
             << "the request $81 posted at $49";
         EXPECT_EQ(r.ram[0x0040], 0x02);
         EXPECT_EQ(Word(r, 0x070C), 0x0000);
         EXPECT_EQ(r.ram[0x070E], 0x00);
       }},
      {0x009595,
       [](const GuestState &st, WriteLog *w) {
         // D = $2100 pulled; the channel registers through DB = $08 up to
         // the return to DB = $00.
         const uint8_t m = st.ram[0x0601];
         const uint8_t src_bank = st.ram[0x0890];
         w->Word(0x2116, 0x5800);
         w->bank = 0x08;
         w->Word(0x4300, 0x1809);
         ChannelZeroStart(w, 0x9F9B, 0x00, 0x1000);
         w->bank = 0x00;
         w->Word(0x2116, 0x0C00);
         w->bank = 0x08;
         w->Word(0x4300, 0x1801);
         UploadFromBuffer(w, 0x07, 0x8006, 0x2100, 0x08);
         w->bank = 0x00;
         w->Word(0x2116, 0x3DA0);
         w->bank = 0x08;
         UploadFromBuffer(w, 0x07, 0x8000, 0x2100, 0x08);
         w->bank = 0x00;
         w->Word(0x2116, 0x5000);
         w->bank = 0x08;
         ChannelZeroStart(w, 0x2000, 0x7E, 0x1000);
         w->bank = 0x00;
         w->Word(0x2116, 0x7A00);
         w->bank = 0x08;
         UploadFromBuffer(w, 0x07, 0x8002, 0x2100, 0x08);
         // The work-RAM port through D, the channel through DB.
         w->Word(0x4300, 0x8000);
         w->bank = 0x00;
         w->Word(0x2181, 0x0400);
         w->Byte(0x2183, 0x7E);
         w->bank = 0x08;
         ChannelZeroStart(w, Rom16(0x08, 0x8010), src_bank, 0x0060);
         w->Word(0x4305, 0x0040);
         w->bank = 0x00;
         w->Word(0x2181, 0x0500);
         w->bank = 0x08;
         w->Byte(0x420B, 0x01);
         w->Byte(0x4202, m);
         w->Byte(0x4203, 0xA0);
         w->Word(0x4300, 0x8000);
         w->Word(0x4302, (uint16_t)(Rom16(0x08, 0x8018) + 160 * m));
         w->Byte(0x4304, src_bank);
         w->Word(0x4305, 0x00A0);
         w->bank = 0x00;
         w->Word(0x2181, 0x0460);
         w->Byte(0x2183, 0x7E);
         w->bank = 0x08;
         w->Byte(0x420B, 0x01);
         w->bank = 0x00;
         w->Word(0x4300, 0x1801);
         w->Word(0x2116, 0x3200);
         UploadFromBuffer(w, 0x0E, (uint16_t)(0x8000 + ((2 * (m + 1)) & 0xFF)));
         if (st.ram[0x004C] == 1) {
           w->Word(0x2116, 0x79F0);
           for (int i = 0; i < 16; ++i) {
             const uint8_t *p = ImageAt((uint16_t)(0x9F14 + 2 * i));
             w->Word(0x2118, (uint16_t)(p[0] | p[1] << 8));
           }
         }
       },
       [](const GuestState &st, const RunResult &r) {
         EXPECT_EQ(Word(r, 0x0FA1), 0x0000);
         EXPECT_EQ(Word(r, 0x0FA9), 0x0800);
         EXPECT_EQ(r.ram[0x0884], 0x08);
         EXPECT_EQ(r.ram[0x0885], 0x20);
         EXPECT_EQ(r.ram[0x0892], 0x00);
         EXPECT_EQ(r.ram[0x0895], 0x00);
         EXPECT_EQ(r.ram[0x0893], 0x20);
         EXPECT_EQ(r.ram[0x0896], 0x20);
         EXPECT_EQ(r.ram[0x031D], 0x80);
         EXPECT_EQ(Word(r, 0x031E), 0xAAAA);
         EXPECT_EQ(r.ram[0x0900], 0x80);
         EXPECT_EQ(r.ram[0x0800], 0xA1);
         EXPECT_EQ(r.ram[0x089F], 0x50);
         EXPECT_EQ(r.ram[0x099F], 0x50);
         EXPECT_EQ(r.ram[0x089C], 0x00);
         ExpectRecordCells(r);
         if (st.ram[0x004C] == 1) {
           EXPECT_EQ(r.ram[0x0178], 0x00);
           EXPECT_EQ(r.ram[0x017D], 0x04);
           EXPECT_EQ(r.ram[0x017A], 0x9F);
           EXPECT_EQ(r.ram[0x017B], 0x2F);
           EXPECT_EQ(r.ram[0x017F], 0x2D);
           EXPECT_EQ(Word(r, 0x05CE), 0x7FFF);
           EXPECT_EQ(Word(r, 0x05EE), 0x001F);
           // Exactly the 16 words from VRAM word $79F0 on, before the next
           // store elsewhere.
           size_t from = r.writes.size();
           for (size_t i = 0; i + 1 < r.writes.size(); ++i)
             if (r.writes[i].addr == 0x2116 && r.writes[i].value == 0xF0 && r.writes[i + 1].value == 0x79) from = i + 2;
           int words = 0;
           for (size_t i = from; i < r.writes.size() && (r.writes[i].addr & 0xFFFE) == 0x2118; ++i)
             words += r.writes[i].addr == 0x2118;
           EXPECT_EQ(words, 16);
         }
       }},
  });
}

// ---- The unpacked sets in VRAM ----

// $8DE7 unpacks the set at $10:8014 (A = $10, X = $8014) into $7F:8000 and
// sends it to VRAM from word $6000: its buffer and VRAM hold the bytes the
// far-call slot $01:8006 unpacks for that set on its own (as far as both
// runs wrote).
TEST(Range87A7Sets, DisplaySetUpUnpacksTheSetOfBankSixteen) {
  for (const GuestState &st : CaseStates(0x008DE7, "M1X0")) {
    const std::vector<uint8_t> set = UnpackedBytes(0x10, 0x8014, 0x2100, st.db, st.dec);
    ASSERT_GE(set.size(), 16u);
    RunResult r;
    if (!RunThroughRow(0x008DE7, st, &r)) break;
    for (size_t i = 0; i < set.size(); ++i) ASSERT_EQ(r.ram[0x18000 + i], set[i]) << i;
    ExpectVramHoldsBytes(0x6000, set, 64);
    Shutdown();
  }
}

// The display set-ups send each unpacked set to the VRAM word address
// their descriptions give: VRAM there holds the first bytes the far-call
// slot $01:8006 unpacks for that table entry on its own (D = $2100, DB as
// at that call), as far as the run sent them.
TEST(Range87A7Sets, SetUpsSendEachSetToItsVramAddress) {
  struct SetAt {
    uint32_t entry;
    uint8_t bank;
    uint16_t table_entry;
    uint8_t db;  // at the call of $01:8006
    uint16_t vram_word;
  };
  const SetAt table[] = {
      {0x008EE4, 0x0F, 0x800A, 0x08, 0x0000},  // first of $8EE4's sets
      {0x0092B6, 0x0E, 0x8000, 0x00, 0x6000},  // first of $92B6's sets
      {0x00913B, 0x07, 0x8002, 0x00, 0x6A00},
  };
  for (const SetAt &t : table) {
    SCOPED_TRACE(::testing::Message() << std::hex << t.entry);
    for (const GuestState &st : CaseStates(t.entry, "M1X0")) {
      const std::vector<uint8_t> set = UnpackedBytes(t.bank, t.table_entry, 0x2100, t.db, st.dec);
      ASSERT_GE(set.size(), 16u);
      RunResult r;
      if (!RunThroughRow(t.entry, st, &r)) break;
      ExpectVramHoldsBytes(t.vram_word, set, 64);
      Shutdown();
    }
  }
}

// ---- The values handed to the callees ----

using call_watch::Ab;
using call_watch::kAny;
using call_watch::Listed;
constexpr int kJsr = 2, kJsl = 3;

// Every call from each listed site, over the case lines of the entries that
// reach it, gets the A and X its description sets before it: the tables the
// far-call slot $01:8006 unpacks, the sound commands of $01:EC00, the frame
// count of $CC3C and the requests of $C76D.
TEST(Range87A7Calls, EachSiteHandsItsCalleeTheStatedRegisters) {
  struct Site {
    std::initializer_list<uint32_t> entries;
    Listed call;
  };
  const Site sites[] = {
      // $8EE4: five sets, then sound command $83.
      {{0x008EE4}, {0x018006, 0x8EFB, kJsl, 0x0F, 0x800A}},
      {{0x008EE4}, {0x018006, 0x8F16, kJsl, 0x07, 0x8006}},
      {{0x008EE4}, {0x018006, 0x8F27, kJsl, 0x0E, 0x8002}},
      {{0x008EE4}, {0x018006, 0x8F33, kJsl, 0x07, 0x8000}},
      {{0x008EE4}, {0x018006, 0x8F3F, kJsl, 0x07, 0x8004}},
      {{0x008EE4}, {0x01EC00, 0x8F7E, kJsl, 0x83}},
      // $913B: 64 frames, sound command $84.
      {{0x00913B}, {0x00CC3C, 0x914F, kJsr, 0x40}},
      {{0x00913B}, {0x01EC00, 0x91E7, kJsl, 0x84}},
      // $92B6's three sets.
      {{0x0092B6}, {0x018006, 0x92D6, kJsl, 0x0E, 0x8000}},
      {{0x0092B6}, {0x018006, 0x92F1, kJsl, 0x07, 0x8004}},
      {{0x0092B6}, {0x018006, 0x9302, kJsl, 0x0F, 0x8000}},
      // $9359's first set, and the sets and sound command $84 of the code
      // it shares with $9386.
      {{0x009359}, {0x018006, 0x9382, kJsl, 0x0E, 0x8000}},
      {{0x009359, 0x009386}, {0x018006, 0x93AB, kJsl, 0x11, 0x8016}},
      {{0x009359, 0x009386}, {0x018006, 0x93C2, kJsl, 0x07, 0x8004}},
      {{0x009359, 0x009386}, {0x018006, 0x93D3, kJsl, 0x0F, 0x8000}},
      {{0x009359, 0x009386}, {0x01EC00, 0x941E, kJsl, 0x84}},
      // The request $21 of $945C and $9519.
      {{0x00945C}, {0x00C76D, 0x94AC, kJsr, 0x21}},
      {{0x009519}, {0x00C76D, 0x9522, kJsr, 0x21}},
      // The set of the table at $0E:8000 by the selector, A = $800E after
      // the XBA.
      {{0x009528, 0x009595}, {0x018006, 0x96BD, kJsl, Ab(0x80, 0x0E)}},
  };
  for (const Site &site : sites) {
    SCOPED_TRACE(::testing::Message() << std::hex << "site $" << site.call.site);
    call_watch::ExpectSiteCalls(site.entries, site.call);
  }
}

// The bytes each listed call finds in work RAM, over the case lines of its
// entry: the interrupt task index $02 at $0040, the requests at $0047 and
// $0000 and the window byte $070E before the waits and calls that follow
// their stores.
TEST(Range87A7Calls, EachSiteFindsTheBytesStoredBeforeIt) {
  struct Site {
    uint32_t entry;
    uint32_t callee;
    uint16_t site;
    int size;
    std::vector<std::pair<uint16_t, uint8_t>> bytes;
  };
  const Site sites[] = {
      {0x008DE7, 0x009CBA, 0x8E40, kJsr, {{0x0040, 0x02}, {0x0047, 0x80}, {0x0048, 0x80}}},
      {0x008E05, 0x009CBA, 0x8E40, kJsr, {{0x0040, 0x02}, {0x0047, 0x80}, {0x0048, 0x80}}},
      {0x00913B, 0x009CBA, 0x91F5, kJsr, {{0x0040, 0x02}, {0x0047, 0x81}, {0x0000, 0x81}}},
      {0x0092B6, 0x009CBA, 0x9344, kJsr, {{0x0040, 0x02}, {0x0047, 0x80}, {0x0048, 0x80}}},
      {0x00945C, 0x0094CF, 0x9484, kJsr, {{0x070E, 0x20}}},
      {0x009519, 0x00C76D, 0x9522, kJsr, {{0x0040, 0x02}}},
  };
  for (const Site &t : sites) {
    SCOPED_TRACE(::testing::Message() << std::hex << "$" << t.entry << " site $" << t.site);
    std::vector<uint16_t> at;
    for (const auto &b : t.bytes) at.push_back(b.first);
    int seen = 0;
    for (const GuestState &st : CaseStates(t.entry, "M1X0")) {
      RunResult r;
      for (const call_watch::Call &c : call_watch::CallsFrom(t.entry, st, t.callee, t.site, t.size, &r, at)) {
        ++seen;
        ASSERT_EQ(c.words.size(), t.bytes.size());
        for (size_t i = 0; i < t.bytes.size(); ++i)
          EXPECT_EQ(c.words[i] & 0xFF, t.bytes[i].second) << "$" << t.bytes[i].first;
      }
    }
    EXPECT_GT(seen, 0);
  }
}

// The carry at the start of a block against the carry the next call of the
// callee finds: between them only REP #$20 and SEP #$20 (and moves, loads
// and stores), which leave the carry alone.
struct CarryWatch {
  uint32_t block, callee;
  int at_block = -1, at_call = -1;
};
CarryWatch s_carry;
void NoteCarryEntry(uint32_t entry24) {
  if (s_carry.at_block >= 0 && s_carry.at_call < 0 && entry24 == s_carry.callee) s_carry.at_call = g_cpu.c_flag != 0;
}
void NoteCarryBlock(uint32_t block24, uint32_t) {
  if (s_carry.at_block < 0 && block24 == s_carry.block) s_carry.at_block = g_cpu.c_flag != 0;
}
const NativeProbe kCarryProbe = {NoteCarryEntry, NoteCarryBlock};

TEST(Range87A7Calls, FlagWidthChangesKeepTheCarry) {
  struct Case {
    uint32_t entry, block, callee;
  } cases[] = {
      {0x008DE7, 0x008E17, 0x009CBA},  // around the two moves of $8E05's code
      {0x008E05, 0x008E17, 0x009CBA},
      {0x008EE4, 0x008F5A, 0x009CCA},  // around the two moves of $8EE4
      {0x0092B6, 0x00930E, 0x0D8061},  // around the two moves of $92B6
      {0x009359, 0x0093DF, 0x01EC00},  // around the five moves of $9386's code
      {0x009386, 0x0093DF, 0x01EC00},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "$" << c.entry << " block $" << c.block);
    std::vector<GuestState> states = CaseStates(c.entry, "M1X0");
    // The same lines with the other carry at entry.
    const size_t lines = states.size();
    for (size_t i = 0; i < lines; ++i) {
      states.push_back(states[i]);
      states.back().c ^= 1;
    }
    for (const GuestState &st : states) {
      s_carry = {c.block, c.callee};
      native_probe_set(&kCarryProbe);
      RunResult r;
      const bool ran = RunThroughRow(c.entry, st, &r);
      native_probe_set(nullptr);
      Shutdown();
      if (!ran) break;
      ASSERT_GE(s_carry.at_block, 0);
      ASSERT_GE(s_carry.at_call, 0);
      EXPECT_EQ(s_carry.at_call, s_carry.at_block);
    }
  }
}

// $945C hands $AA07 the byte of the table at $00:94BF that $0600 indexes,
// with X = $0600 (high byte $00) and the high byte of A $00.
TEST(Range87A7Calls, WindowSetUpIndexesItsByteTableBySelector) {
  int seen = 0;
  for (const GuestState &st : CaseStates(0x00945C, "M1X0")) {
    const uint8_t m = st.ram[0x0600];
    RunResult r;
    for (const call_watch::Call &c : call_watch::CallsFrom(0x00945C, st, 0x00AA07, 0x9491, kJsr, &r)) {
      ++seen;
      EXPECT_EQ(c.x, m);
      EXPECT_EQ(c.a, ImageByteAt((uint32_t)(0x0094BF + m)));
    }
  }
  EXPECT_GT(seen, 0);
}

// $92B6 and $9359 set D = $0000 before their first store of the task
// index: it lands at $0040 (and not at $0041), as $00.
std::vector<std::pair<uint32_t, uint8_t>> s_index_stores;
void NoteIndexStore(uint32_t offset) { s_index_stores.push_back({offset, g_ram[offset]}); }
void WatchIndexStores() {
  s_index_stores.clear();
  WatchStores(0x0040, 2, NoteIndexStore);
}

TEST(Range87A7Calls, FirstTaskIndexStoreGoesThroughDirectPageZero) {
  for (uint32_t entry : {0x0092B6u, 0x009359u}) {
    for (const GuestState &st : CaseStates(entry, "M1X0")) {
      SCOPED_TRACE(::testing::Message() << std::hex << "$" << entry);
      const DispatchEntry *row = DispatchRow(entry);
      ASSERT_TRUE(row && row->fn[2]);
      RunNative(entry, row->fn[2], st, WatchIndexStores);
      ASSERT_FALSE(s_index_stores.empty());
      EXPECT_EQ(s_index_stores[0], std::make_pair(0x0040u, (uint8_t)0x00));
      Shutdown();
    }
  }
}

// The continuation $9595 sends three sets of bank $07 to VRAM, each as the
// far-call slot $01:8006 unpacks it on its own: $07:8006 to word $0C00,
// $07:8000 to word $3DA0 and $07:8002 to word $7A00 (D = $2100 after its PLD).
TEST(Range87A7Sets, ContinuationSendsItsSetsToVram) {
  struct Set {
    uint16_t entry, vram;
  } sets[] = {{0x8006, 0x0C00}, {0x8000, 0x3DA0}, {0x8002, 0x7A00}};
  int checked = 0;
  for (const GuestState &st : CaseStates(0x009595, "M1X0")) {
    if (st.dec || (st.db & 0x7F) >= 0x40) continue;
    std::vector<std::vector<uint8_t>> bytes;
    for (const Set &s : sets) bytes.push_back(UnpackedBytes(0x07, s.entry, 0x2100, st.db, 0));
    RunResult r;
    ASSERT_TRUE(RunThroughRow(0x009595, st, &r));
    for (size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(::testing::Message() << "set " << k);
      ASSERT_GE(bytes[k].size(), 2u);
      ExpectVramHoldsBytes(sets[k].vram, bytes[k], 64);
    }
    ++checked;
    Shutdown();
  }
  EXPECT_GE(checked, 1);
}

// $9762 sends its first block from bank $0D: the first DMA source bank it
// stores to A1B0 is $0D itself.
TEST(Range87A7Sets, BlockUploadNamesBankThirteen) {
  const std::vector<GuestState> states = CaseStates(0x009762, "M1X0");
  ASSERT_FALSE(states.empty());
  RunResult r;
  ASSERT_TRUE(RunThroughRow(0x009762, states[0], &r));
  const auto first = std::find_if(r.writes.begin(), r.writes.end(), [](const RegWrite &w) { return w.addr == 0x4304; });
  ASSERT_NE(first, r.writes.end());
  EXPECT_EQ(first->value, 0x0D);
}

// $9528's loops of 16-bit and 8-bit stores fill the table at $7E:4F00 and
// nothing past it: the tilemap buffer from $7E:5000 and the bytes $7E:CF00-
// $7E:CFFF (where an index loop whose count went negative would store once)
// keep what they held, in both engines, on every case line of the entry.
TEST(Range87A7Tables, TableLoopsStoreOnlyInsideTheTable) {
  const std::vector<GuestState> states = CaseStates(0x009528, "M1X0", true);
  ASSERT_FALSE(states.empty());
  constexpr uint8_t kMark = 0xA5;
  for (size_t k = 0; k < states.size(); ++k) {
    SCOPED_TRACE(::testing::Message() << "state " << k);
    GuestState st = states[k];
    std::fill(st.ram.begin() + 0x5000, st.ram.begin() + 0x5100, kMark);
    std::fill(st.ram.begin() + 0xCF00, st.ram.begin() + 0xD000, kMark);
    RunResult native;
    ASSERT_TRUE(RunThroughRow(0x009528, st, &native));
    const RunResult interpreted = RunInterpreted(0x009528, st);
    for (const RunResult *r : {static_cast<const RunResult *>(&native), &interpreted})
      for (uint32_t at : {0x5000u, 0xCF00u})
        for (uint32_t i = at; i < at + 0x100; ++i)
          ASSERT_EQ(r->ram[i], kMark) << (r == &native ? "native" : "interpreted") << ", $7E:" << std::hex << i;
    Shutdown();
  }
}

}  // namespace
}  // namespace gamecode::range_87A7
