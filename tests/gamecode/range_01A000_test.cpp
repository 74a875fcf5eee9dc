// The generated routines of bank 01 $A000-$AFFF on the reconstructed image:
// their dispatch rows and names, the table-entry copy and row helpers, the
// steps of the state machine with their shared exits, the word writers, and
// the save-RAM routines (check values, checks, seals, area checks and
// copies, the format, record offsets, the early-return test, the index
// additions, the ranked lists and the best values), run natively.
//
// Sections, in file order: Rows, wrappers and aliases; Table copy and fill
// helpers; Index additions and the check-value store; Save-RAM record check
// value; Save-RAM area check and area copies; Save-RAM format and default
// records; Record offsets and the early-return test; Six-digit decimal sums;
// Row slots; Direct-page clear loops, multiply and decimal split; Threshold
// table search and step; Word-row writers and the six-byte count; Short step
// routines; Jump-table steps that end with PLB and RTL; Seven-row step and
// row builder; Steps $A1A3 and $A1BF with their helpers; Steps $A2EC and
// $A31E; Countdown step pairs; Ranked lists in save RAM; Best values and the
// position summary; Steps with shared exits, and $A5F7; Word writers into
// bank $7E; Void aliases; The register stores of each entry's first case
// line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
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
#define KVL_RANGE_ROWS(X)                                                                  \
  X(A001, fn) X(A077, bank) X(A08A, fn) X(A09C, fn) X(AB1E, fn) X(AB7C, fn) X(AB7F, bank) \
  X(AB94, fn) X(ABAD, fn) X(ACB7, fn) X(ACCA, bank) X(ACD5, fn) X(ACFB, fn) X(AD08, fn)   \
  X(AD3A, fn) X(AD52, bank) X(AD69, fn) X(AD85, fn) X(AD8A, fn) X(AD99, fn) X(ADAB, fn)   \
  X(ADAE, fn) X(A96E, bank) X(A993, fn) X(AA49, fn) X(AA55, fn) X(AA82, fn) X(AA91, fn)    \
  X(AAA0, fn) X(AAB5, fn) X(AAB6, fn) X(A6EA, bank) X(A6F0, bank) X(A6F6, fn) X(A724, bank)   \
  X(A75A, fn) X(AAC2, fn) X(AAD9, fn) X(A808, bank) X(A81D, fn) X(A836, bank) X(A859, fn)  \
  X(A517, bank) X(A529, fn) X(A54F, fn) X(A632, fn) X(A635, fn) X(A644, fn) X(A0B0, fn)    \
  X(A0E7, fn) X(A1A3, bank) X(A1BF, bank) X(A210, bank) X(A27E, fn) X(A2EC, fn)              \
  X(A31E, bank) X(A476, bank) X(A495, bank) X(A4B8, fn) X(A4E0, fn) X(A4EF, fn) X(A509, fn)  \
  X(A554, fn) X(A56F, fn) X(A589, fn) X(A5BE, bank) X(A5F7, fn) X(A65C, bank) X(A6B5, bank)  \
  X(A6CC, bank) X(A7A6, fn) X(ADF7, bank) X(AE0C, bank) X(AE2A, fn) X(AE5B, fn) X(AE7C, bank) \
  X(AF23, fn) X(AF64, fn) X(AFB9, fn) X(AFDA, bank)

#define KVL_DECLARE(a, p) KVL_DECLARE_ENTRY(p, 01, a, M1X0)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE
// The step of state $1A (bank 01 $9800-$9FFF), whose finishing code lies here.
uint32_t fn_01_9F9A_M1X0(CpuState *cpu);

namespace gamecode::range_01A000 {
namespace {

class Range01A000 : public ShutdownClearingDeadline {};

uint16_t Word(uint32_t off) { return (uint16_t)(g_ram[off] | g_ram[off + 1] << 8); }

// Boots, enters the state (PB = $01), runs `before` (save RAM and the like),
// then fn.
uint32_t Call(RecompFn fn, const GuestState &st, const std::function<void()> &before = {}) {
  BootNative();
  EnterState(st);
  g_cpu.PB = 0x01;
  if (before) before();
  interp_tier_reset_hit_count();
  uint32_t result = 0;
  CallUnderBound(fn, &result);
  return result;
}

uint8_t Sram(uint16_t addr) { return cpu_read8(&g_cpu, 0x70, addr); }
void SetSram(uint16_t addr, uint8_t v) { cpu_write8(&g_cpu, 0x70, addr, v); }
// A save-RAM byte by its long address $70:0000 + off (bank $71 past $FFFF).
uint8_t SramAt(uint32_t off) { return cpu_read8(&g_cpu, (uint8_t)(0x70 + (off >> 16)), (uint16_t)off); }

// The check value of the record at r by its closed form: the 16-bit sum of
// the bytes +4 to +127 and of (r + k) AND $0FFF for k = 1 to 123, its low
// byte inverted.
uint16_t CheckValue(uint16_t r) {
  uint32_t sum = 0;
  for (uint32_t i = 4; i < 128; ++i) sum += SramAt(r + i);
  for (int k = 1; k <= 123; ++k) sum += (uint32_t)((r + k) & 0x0FFF);
  return (uint16_t)((sum & 0xFF00) | (~sum & 0xFF));
}
uint16_t StoredCheck(uint16_t r) { return (uint16_t)(Sram((uint16_t)(r + 1)) | Sram((uint16_t)(r + 2)) << 8); }
void SealRecord(uint16_t r) {
  SetSram(r, 0x01);
  SetSram((uint16_t)(r + 3), 0x00);
  uint16_t v = CheckValue(r);
  SetSram((uint16_t)(r + 1), (uint8_t)v);
  SetSram((uint16_t)(r + 2), (uint8_t)(v >> 8));
}
void ClearSram() {
  for (uint32_t i = 0; i < 0x2000; ++i) SetSram((uint16_t)i, 0);
}

// The step routines' setting: D = $0C00, DB = $01 (the bank of their
// constants), M1X0, decimal clear.
GuestState DirectPageState() {
  GuestState st = PlainState();
  st.d = 0x0C00;
  st.db = 0x01;
  return st;
}

// The save-RAM routines' setting: D = 0, DB = 0, M1X0, decimal clear.
GuestState SaveState() {
  GuestState st = PlainState();
  st.d = 0;
  st.db = 0;
  return st;
}

// ---------------------------------------------------------------------------
// Rows, wrappers and aliases.

TEST_F(Range01A000, EveryEntryHasItsRowWrapperAndAlias) {
  const size_t rows = ExpectRowsAndAliases({
#define KVL_ROW(a, p) {0x01##a, 2, p##_01_##a##_M1X0, p##_01_##a},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
  EXPECT_EQ(DispatchRowsIn(0x01A000, 0x01AFFF), rows);
}

// ---------------------------------------------------------------------------
// Table copy and fill helpers.

TEST_F(Range01A000, EntryCopyTakesTheEightBytesEndingAtX) {
  const std::vector<uint8_t> &rom = GuestImage();
  GuestState st = PlainState();
  st.db = 0x01;
  st.x = 0x0007;
  ASSERT_EQ(Call(fn_01_A001_M1X0, st), 0u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(cpu_read8(&g_cpu, 0x01, (uint16_t)(0x0380 + i)), rom[0x8000 + 0x2017 + i]) << i;
  EXPECT_EQ(cpu_read8(&g_cpu, 0x01, 0x037D), 0x80);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x01, 0x037F), 0x80);
  EXPECT_EQ(g_cpu.X, 0xFFFF);
  EXPECT_EQ(g_cpu.Y, 0x0000);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x80);
  EXPECT_EQ(g_cpu.n_flag, 1);
  EXPECT_EQ(g_cpu.z_flag, 0);
  // Past $FFFF the entry is read from bank DB+1: X = $6000 reads $7F:0010-$0017.
  GuestState wrap = PlainState();
  wrap.db = 0x7E;
  wrap.x = 0x6000;
  for (int i = 0; i < 8; ++i) wrap.ram[0x10010 + i] = (uint8_t)(0xC0 + i);
  ASSERT_EQ(Call(fn_01_A001_M1X0, wrap), 0u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g_ram[0x0380 + i], 0xC0 + i) << i;
  EXPECT_EQ(g_cpu.X, 0x5FF8);
}

TEST_F(Range01A000, RowMarkSetsEverySecondByteOfTheRow) {
  GuestState st = PlainState();
  st.a = 0x0003;
  st.y = 30;
  ASSERT_EQ(Call(bank_01_A077_M1X0, st), 0u);
  for (uint32_t a = 0x5240; a < 0x5290; ++a) {
    bool marked = a >= 0x5243 && a <= 0x527D && (a & 1);
    EXPECT_EQ(g_ram[a], marked ? 0x34 : 0x00) << std::hex << a;
  }
  EXPECT_EQ(g_cpu.X, 0x00C0 + 60);
  EXPECT_EQ(g_cpu.Y, 0);
  EXPECT_EQ(g_cpu.A, 0x0034);  // B = the high byte of $40 x 3
}

TEST_F(Range01A000, HighestNonzeroByteOfTheField) {
  struct Case {
    uint8_t field[4];  // the bytes b+1 .. b+4
    uint16_t x;
    uint8_t a, pos, z;
  } cases[] = {{{0, 0, 0, 0}, 0x2000, 0x00, 0, 1},
               {{7, 0, 0, 0}, 0x2001, 0x07, 1, 0},
               {{1, 2, 0, 0}, 0x2002, 0x02, 2, 0},
               {{0, 0, 0, 9}, 0x2004, 0x09, 4, 0}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x7E;
    st.x = 0x2000;
    for (int i = 0; i < 4; ++i) st.ram[0x2001 + i] = c.field[i];
    ASSERT_EQ(Call(fn_01_A08A_M1X0, st), 0u);
    EXPECT_EQ(g_cpu.X, c.x);
    EXPECT_EQ(g_cpu.A & 0xFF, c.a);
    EXPECT_EQ(g_cpu.z_flag, c.z);
    EXPECT_EQ(g_ram[0x0009], c.pos);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x7E, 0x00D8), 0x04);  // the addend of $ADAB
    EXPECT_EQ(cpu_read8(&g_cpu, 0x7E, 0x00D9), 0x00);
  }
}

TEST_F(Range01A000, WordFillWritesThirtyWords) {
  GuestState st = PlainState();
  st.x = 0x5342;
  ASSERT_EQ(Call(fn_01_A09C_M1X0, st), 0u);
  for (uint32_t a = 0x5340; a < 0x5380; ++a) {
    uint8_t want = a < 0x5342 || a > 0x537D ? 0x00 : (a & 1) ? 0x38 : 0x2E;
    EXPECT_EQ(g_ram[a], want) << std::hex << a;
  }
  EXPECT_EQ(g_cpu.X, 0x537E);
  EXPECT_EQ(g_cpu.Y, 0);
  EXPECT_EQ(g_cpu.m_flag, 1);
  EXPECT_EQ(g_cpu.A, 0x382E);
  // The fill and the width switches leave the carry as it came, either way.
  for (uint8_t c : {0, 1}) {
    st.c = c;
    ASSERT_EQ(Call(fn_01_A09C_M1X0, st), 0u);
    EXPECT_EQ(g_cpu.c_flag, c);
  }
}

// ---------------------------------------------------------------------------
// Index additions and the check-value store.

TEST_F(Range01A000, IndexAdditions) {
  struct Case {
    bool wide;      // $ADAE (the high byte of the addend at $00D9)
    uint8_t a, d9;  // the addend
    uint16_t x, sum;
    uint8_t c, z, n, v, d9_after;  // the flags of the 16-bit ADC and TAX
  } cases[] = {{false, 0x00, 0x55, 0x1234, 0x1234, 0, 0, 0, 0, 0x00}, {false, 0x00, 0x55, 0x0000, 0x0000, 0, 1, 0, 0, 0x00},
               {false, 0x20, 0x00, 0xFFF0, 0x0010, 1, 0, 0, 0, 0x00}, {true, 0x10, 0x02, 0x0100, 0x0310, 0, 0, 0, 0, 0x02},
               {true, 0x00, 0x01, 0xFF00, 0x0000, 1, 1, 0, 0, 0x01}, {false, 0x20, 0x55, 0x7FF0, 0x8010, 0, 0, 1, 1, 0x00}};
  for (const Case &c : cases) {
    GuestState st = SaveState();
    st.a = c.a;
    st.x = c.x;
    st.ram[0x00D9] = c.d9;
    ASSERT_EQ(Call(c.wide ? fn_01_ADAE_M1X0 : fn_01_ADAB_M1X0, st), 0u);
    EXPECT_EQ(g_cpu.X, c.sum) << c.wide << " " << c.x;
    EXPECT_EQ(g_cpu.A, c.sum);
    EXPECT_EQ(g_cpu.c_flag, c.c);
    EXPECT_EQ(g_cpu.z_flag, c.z);
    EXPECT_EQ(g_cpu.n_flag, c.n);
    EXPECT_EQ(g_cpu.v_flag, c.v);
    EXPECT_EQ(g_cpu.m_flag, 1);
    EXPECT_EQ(g_ram[0x00D8], c.a);
    EXPECT_EQ(g_ram[0x00D9], c.d9_after);
  }
}

TEST_F(Range01A000, CheckValueStoreCarriesIntoBank71) {
  GuestState st = SaveState();
  PutWord(&st, 0x00D2, 0xFFFF);
  PutWord(&st, 0x00D4, 0xA55A);
  ASSERT_EQ(Call(fn_01_AD99_M1X0, st), 0u);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x71, 0x0000), 0x5A);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x71, 0x0001), 0xA5);
  EXPECT_EQ(g_cpu.X, 0xFFFF);
  EXPECT_EQ(g_cpu.A & 0xFF, 0xA5);
  EXPECT_EQ(g_cpu.n_flag, 1);
}

// ---------------------------------------------------------------------------
// Save-RAM record check value.

TEST_F(Range01A000, CheckValueOfZeroedRecords) {
  struct Case {
    uint16_t r, value;
  } cases[] = {{0x0000, 0x1D35}, {0x0080, 0x5BB5}, {0x0100, 0x9835}, {0x1000, 0x1D35}};
  for (const Case &c : cases) {
    GuestState st = SaveState();
    st.x = c.r;
    ASSERT_EQ(Call(fn_01_ACFB_M1X0, st, ClearSram), 0u);
    EXPECT_EQ(Word(0x00D4), c.value) << std::hex << c.r;
    EXPECT_EQ(g_cpu.X, (uint16_t)(c.r + 0x80));
    EXPECT_EQ(g_cpu.Y, 0);
    EXPECT_EQ(Word(0x00D6), (uint16_t)(c.r + 123));
    EXPECT_EQ(Word(0x00D8), 0x0005);
  }
}

TEST_F(Range01A000, CheckValueFollowsTheClosedForm) {
  // Contents that carry in both sums, and a record whose last reads land in
  // bank $71.
  for (uint16_t r : {0x0300, 0x1F80, 0xFF80}) {
    GuestState st = SaveState();
    st.x = r;
    uint16_t want = 0;
    ASSERT_EQ(Call(fn_01_ACFB_M1X0, st,
                   [&] {
                     for (uint32_t i = 0; i < 128; ++i) cpu_write8(&g_cpu, 0x70 + ((r + i) >> 16), (uint16_t)(r + i), (uint8_t)(0xF7 - i * 3));
                     want = CheckValue(r);
                   }),
              0u);
    EXPECT_EQ(Word(0x00D4), want) << std::hex << r;
  }
}

TEST_F(Range01A000, RecordCheckAfterASeal) {
  struct Case {
    int changed;  // the record byte changed after the seal, or -1
    uint8_t result;
  } cases[] = {{-1, 0}, {4, 1}, {0x50, 1}, {127, 1}, {0, 0}, {3, 0}};
  for (const Case &c : cases) {
    GuestState st = SaveState();
    st.x = 0x0200;
    PutWord(&st, 0x00D2, 0x0200);
    ASSERT_EQ(Call(fn_01_AD8A_M1X0, st,
                   [] {
                     for (uint16_t i = 0; i < 128; ++i) SetSram((uint16_t)(0x0200 + i), (uint8_t)(i * 5 + 1));
                   }),
              0u);
    EXPECT_EQ(Sram(0x0200), 0x01);
    EXPECT_EQ(Sram(0x0203), 0x00);
    EXPECT_EQ(StoredCheck(0x0200), CheckValue(0x0200));
    if (c.changed >= 0) SetSram((uint16_t)(0x0200 + c.changed), (uint8_t)(Sram((uint16_t)(0x0200 + c.changed)) + 0x11));
    g_cpu.X = 0x0200;
    g_cpu.D = 0;
    ASSERT_EQ(fn_01_AD69_M1X0(&g_cpu), 0u);
    EXPECT_EQ(g_cpu.A & 0xFF, c.result) << c.changed;
    EXPECT_EQ(g_cpu.z_flag, c.result == 0);
    EXPECT_EQ(g_cpu.X, 0x0280);
    EXPECT_EQ(g_ram[0x00DA] | g_ram[0x00DB] << 8, StoredCheck(0x0200));
  }
}

TEST_F(Range01A000, SealWritesTheCheckValueIntoTheRecordAtD2) {
  GuestState st = SaveState();
  st.x = 0x0100;
  PutWord(&st, 0x00D2, 0x0400);
  ASSERT_EQ(Call(fn_01_AD8A_M1X0, st, [] {
              ClearSram();
              SetSram(0x0103, 0x05);
            }),
            0u);
  EXPECT_EQ(Sram(0x0100), 0x01);
  EXPECT_EQ(Sram(0x0103), 0x00);
  EXPECT_EQ(StoredCheck(0x0100), 0x0000);
  EXPECT_EQ(StoredCheck(0x0400), 0x9835);  // the check value of the record at $0100
  EXPECT_EQ(g_cpu.X, 0x0400);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x98);
}

TEST_F(Range01A000, MarkerGoesToByteThree) {
  GuestState st = SaveState();
  st.a = 0x0003;
  st.x = 0x0180;
  ASSERT_EQ(Call(fn_01_AD85_M1X0, st), 0u);
  EXPECT_EQ(Sram(0x0183), 0x03);
  EXPECT_EQ(g_cpu.A, 0x0003);
  EXPECT_EQ(g_cpu.X, 0x0180);
}

TEST_F(Range01A000, LoopHeadWithNoPassesLeftRuns65536Passes) {
  GuestState st = SaveState();
  st.x = 0x0000;
  st.y = 0x0000;
  ASSERT_EQ(Call(fn_01_AD08_M1X0, st), 0u);
  EXPECT_EQ(g_cpu.X, 0x0005);  // 65536 steps of 1, then 5
  EXPECT_EQ(g_cpu.Y, 0x0000);
  EXPECT_EQ(Word(0x00D6), 0x0000);
}

// ---------------------------------------------------------------------------
// Save-RAM area check and area copies.

// Lays out both areas with contents and every record sealed.
void SealedAreas() {
  for (uint32_t i = 0; i < 0x2000; ++i) SetSram((uint16_t)i, (uint8_t)(i * 13 + 7));
  for (uint32_t r = 0; r < 0x2000; r += 0x80) SealRecord((uint16_t)r);
}

TEST_F(Range01A000, AreaCheckResults) {
  struct Case {
    uint16_t start;
    uint16_t damaged;  // a record whose check value no longer agrees, or 0
    uint16_t marked;   // a record with a nonzero marker, or 0
    uint8_t d0;        // $00D0 before the scan
    uint8_t a;
    uint16_t x;
  } cases[] = {
      {0x0000, 0, 0, 0, 0, 0x0E80},       {0x1000, 0, 0, 0, 0, 0x1E80},
      {0x0000, 0x0080, 0, 0, 0, 0x0E80},  // the mismatch at $0080 is tolerated
      {0x1000, 0x1080, 0, 0, 0, 0x1E80},  {0x0000, 0x0100, 0, 0, 1, 0x0180},
      {0x0000, 0x0E80, 0, 0, 0, 0x0E80},  // the last three records are not examined
      {0x0000, 0x0F80, 0, 0, 0, 0x0E80},  {0x0000, 0, 0x0200, 0, 1, 0x0200},
      {0x0000, 0x0080, 0x0200, 0, 1, 0x0200},  // the next call cleared $00D0 again
      {0x0000, 0, 0x0000, 0xFF, 0, 0x0000},  // $FF + 1: the area counts as sound
  };
  for (const Case &c : cases) {
    GuestState st = SaveState();
    st.x = c.start;
    st.ram[0x00D0] = c.d0;
    ASSERT_EQ(Call(fn_01_ACD5_M1X0, st,
                   [&] {
                     SealedAreas();
                     if (c.damaged) SetSram((uint16_t)(c.damaged + 0x40), (uint8_t)(Sram((uint16_t)(c.damaged + 0x40)) ^ 0x01));
                     if (c.marked || c.d0) SetSram((uint16_t)(c.marked + 3), 0x02);
                   }),
              0u);
    EXPECT_EQ(g_cpu.A & 0xFF, c.a) << std::hex << c.start << " " << c.damaged << " " << c.marked;
    EXPECT_EQ(g_cpu.X, c.x) << std::hex << c.start << " " << c.damaged << " " << c.marked;
    EXPECT_EQ(g_cpu.z_flag, c.a == 0);
  }
}

TEST_F(Range01A000, AreaCopiesBothWays) {
  GuestState st = SaveState();
  std::vector<uint8_t> primary;
  ASSERT_EQ(Call(fn_01_ACB7_M1X0, st,
                 [&] {
                   SealedAreas();
                   for (uint16_t i = 0; i < 0x1000; ++i) primary.push_back(Sram(i));
                 }),
            0u);
  EXPECT_EQ(g_cpu.X, 0x1000);
  EXPECT_EQ(g_cpu.Y, 0x2000);
  EXPECT_EQ(g_cpu.A, 0xFFFF);
  EXPECT_EQ(g_cpu.DB, 0x00);
  EXPECT_EQ(g_cpu.m_flag, 1);
  // The backup over the primary, on the same machine.
  for (uint16_t i = 0; i < 0x1000; i += 0x101) SetSram(i, 0xEE);
  g_cpu.S = kStackTop;
  g_cpu.S -= 2;
  g_cpu.host_return_valid = 2;
  g_ram[kStackTop] = (uint8_t)((kReturn16 - 1) >> 8);
  g_ram[kStackTop - 1] = (uint8_t)(kReturn16 - 1);
  ASSERT_EQ(bank_01_ACCA_M1X0(&g_cpu), 0u);
  for (uint16_t i = 0; i < 0x1000; ++i) {
    ASSERT_EQ(Sram(i), primary[i]) << i;
    ASSERT_EQ(Sram((uint16_t)(0x1000 + i)), primary[i]) << i;
  }
  EXPECT_EQ(g_cpu.X, 0x2000);
  EXPECT_EQ(g_cpu.Y, 0x1000);
  EXPECT_EQ(g_cpu.DB, 0x00);
}

// The copies switch only the width (REP #$20, SEP #$20): the carry comes
// back as it went in, either way.
TEST_F(Range01A000, AreaCopiesKeepTheCarry) {
  for (RecompFn fn : {fn_01_ACB7_M1X0, bank_01_ACCA_M1X0})
    for (uint8_t carry : {0, 1}) {
      GuestState st = SaveState();
      st.c = carry;
      ASSERT_EQ(Call(fn, st), 0u);
      EXPECT_EQ(g_cpu.c_flag, carry);
      EXPECT_EQ(g_cpu.m_flag, 1);
    }
}

TEST_F(Range01A000, DeadlineInsideTheAreaCopyResumesAtTheMove) {
  // The PHB store is the last work-RAM store before the move: the move
  // copies its first byte, then yields before the second.
  GuestState st = SaveState();
  EXPECT_EQ(RunWithDeadlineAtStore(0x01ACB7, st, kStackTop - 3), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01ACC3u);
}

// ---------------------------------------------------------------------------
// Save-RAM format and default records.

// The pattern the format's test leaves at $70:X.
uint8_t Pattern(uint32_t x) { return (uint8_t)(x - (x >> 8)); }

TEST_F(Range01A000, FormatWritesExactlyTheInitialRecords) {
  const std::vector<uint8_t> &rom = GuestImage();
  GuestState st = SaveState();
  PutWord(&st, 0x07E9, 0x0000);
  ASSERT_EQ(Call(fn_01_ABAD_M1X0, st, [] {
              for (uint32_t i = 0; i < 0x2000; ++i) SetSram((uint16_t)i, 0xA5);
            }),
            0u);
  EXPECT_EQ(Word(0x07E9), 0x0000);
  EXPECT_EQ(g_cpu.X, 0x1000);
  // Every byte of the primary area as the initial records give it.
  std::vector<uint8_t> want(0x1000, 0x00);
  want[0x0010] = 0x80;
  for (uint32_t r = 0x0100; r < 0x0600; r += 0x80) {
    want[r + 6] = 0x45, want[r + 7] = 0x63, want[r + 8] = 0x80;
    for (int k = 0; k < 16; ++k) want[r + 0x18 + 5 * k] = 0xFF;
  }
  uint32_t table = 0x0E * 0x8000 + (0xF5FB - 0x8000);
  for (uint32_t r = 0x0600; r < 0x1000; r += 0x80) {
    for (int k = 0; k < 11; ++k) want[r + 5 + k] = (uint8_t)(0x10 + 8 * k);
    for (int e = 0; e < 11; ++e)
      for (int b = 0; b < 7; ++b) want[r + 0x11 + 8 * e + b] = rom[table++];
  }
  for (uint32_t i = 0; i < 0x1000; ++i) {
    if ((i & 0x7F) == 1 || (i & 0x7F) == 2) continue;
    ASSERT_EQ(Sram((uint16_t)i), want[i]) << std::hex << i;
  }
  for (uint32_t r = 0; r < 0x1000; r += 0x80) EXPECT_EQ(StoredCheck((uint16_t)r), CheckValue((uint16_t)r)) << std::hex << r;
  struct Known {
    uint16_t r, value;
  } known[] = {{0x0000, 0x1EB5}, {0x0080, 0x5BB5}, {0x0100, 0xA91D}, {0x0180, 0xE79D}, {0x0580, 0xD39D}};
  for (const Known &k : known) EXPECT_EQ(StoredCheck(k.r), k.value) << std::hex << k.r;
  // One byte past the area is cleared; the rest of the backup keeps the pattern.
  EXPECT_EQ(Sram(0x1000), 0x00);
  for (uint32_t i = 0x1001; i < 0x2000; ++i) ASSERT_EQ(Sram((uint16_t)i), Pattern(i)) << std::hex << i;
  EXPECT_EQ(Sram(0x1FFF), Pattern(0x1FFF));
}

TEST_F(Range01A000, DefaultRecordsFillOnlyTheirRun) {
  GuestState st = SaveState();
  st.x = 0x0100;
  PutWord(&st, 0x00DE, 0x0180);
  ASSERT_EQ(Call(bank_01_AB7F_M1X0, st, [] {
              for (uint32_t i = 0; i < 0x2000; ++i) SetSram((uint16_t)i, 0x5A);
            }),
            0u);
  for (uint32_t i = 0x0080; i < 0x0200; ++i) {
    uint32_t o = i - 0x0100;
    uint8_t want = 0x5A;
    if (i >= 0x0100 && i < 0x0180) {
      if (o == 6) want = 0x45;
      if (o == 7) want = 0x63;
      if (o == 8) want = 0x80;
      if (o >= 0x18 && o <= 0x63 && (o - 0x18) % 5 == 0) want = 0xFF;
    }
    EXPECT_EQ(Sram((uint16_t)i), want) << std::hex << i;
  }
  EXPECT_EQ(g_cpu.X, 0x0180);
  EXPECT_EQ(g_cpu.Y, 0);
}

// The default-record loops nest no tail transfer of their own: each entry
// keeps both loops (sixteen bytes a record, then the next record) in its
// body. Called at the nesting bound, as from deep in a chain of tail
// transfers, a run of records still runs natively; as tail transfers each
// pass took one more level, and past the bound the rest ran in the
// interpreter.
TEST_F(Range01A000, DefaultRecordLoopsNestNoTailTransfers) {
  struct Case {
    const char *what;
    uint32_t entry;
    RecompFn fn;
    uint16_t x, y, end;
  } cases[] = {
      {"$AB7C", 0x01AB7C, fn_01_AB7C_M1X0, 0x0000, 0x0000, 0x0300},
      {"$AB7F", 0x01AB7F, bank_01_AB7F_M1X0, 0x0400, 0x0000, 0x0600},
      {"$AB94", 0x01AB94, fn_01_AB94_M1X0, 0x0400, 0x0010, 0x0600},
  };
  for (const Case &c : cases) {
    GuestState st = SaveState();
    st.x = c.x;
    st.y = c.y;
    PutWord(&st, 0x00DE, c.end);
    const RunResult in = RunInterpreted(c.entry, st);
    const RunResult r = RunNative(c.entry, c.fn, st, [] { native_tail_depth_set(kNativeTailDepthMax); });
    native_tail_depth_set(0);
    EXPECT_EQ(r.tier_calls, 0) << c.what;
    EXPECT_EQ(r.x, c.end) << c.what;
    EXPECT_EQ(r.x, in.x) << c.what;
    EXPECT_EQ(r.sram, in.sram) << c.what;
    ASSERT_GE(r.sram.size(), (size_t)c.end) << c.what;
    // The last record is filled as the first.
    const uint16_t last = (uint16_t)(c.end - 0x80);
    EXPECT_EQ(r.sram[last + 6], 0x45) << c.what;
    EXPECT_EQ(r.sram[last + 8], 0x80) << c.what;
    EXPECT_EQ(r.sram[last + 0x18 + 5 * 15], 0xFF) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Record offsets and the early-return test.

TEST_F(Range01A000, RecordOffsetOfTheChosenRecord) {
  struct Case {
    uint8_t record;
    uint16_t x, d6;
  } cases[] = {{0x00, 0x0100, 0x4321}, {0x01, 0x0180, 0x0000}, {0x09, 0x0580, 0x0000}, {0xFF, 0x8080, 0x0000}};
  for (const Case &c : cases) {
    GuestState st = SaveState();
    st.ram[0x0608] = c.record;
    PutWord(&st, 0x00D6, 0x4321);
    ASSERT_EQ(Call(fn_01_AD3A_M1X0, st), 0u);
    EXPECT_EQ(g_cpu.X, c.x) << (int)c.record;
    EXPECT_EQ(g_cpu.A, c.x);
    EXPECT_EQ(Word(0x00D6), c.d6);
    EXPECT_EQ(g_ram[0x00D8], 0x00);
    EXPECT_EQ(g_ram[0x00D9], 0x01);
  }
}

TEST_F(Range01A000, RecordOffsetFromTheBase) {
  // C is the carry out of the addition.
  struct Case {
    uint16_t a, base, x;
    uint8_t c;
  } cases[] = {{0x0000, 0x4000, 0x4000, 0}, {0x0002, 0x1000, 0x1100, 0}, {0x3412, 0x0000, 0x0900, 0},
               {0x0012, 0x0000, 0x0900, 0}, {0x0002, 0xFF80, 0x0080, 1}};
  for (const Case &c : cases) {
    GuestState st = SaveState();
    st.a = c.a;
    st.c = 1 - c.c;
    PutWord(&st, 0x00D6, c.base);
    ASSERT_EQ(Call(bank_01_AD52_M1X0, st), 0u);
    EXPECT_EQ(g_cpu.X, c.x) << std::hex << c.a;
    EXPECT_EQ(g_cpu.c_flag, c.c) << std::hex << c.a << " " << c.base;
    EXPECT_EQ(g_cpu.m_flag, 1);
    EXPECT_EQ(interp_tier_hit_count(), 0);  // the multiply runs natively
  }
}

TEST_F(Range01A000, EarlyReturnTestWithAClearByteReturnsNormally) {
  GuestState st = SaveState();
  st.x = 0x1234;
  st.y = 0x5678;
  st.db = 0x7E;
  ASSERT_EQ(Call(fn_01_AB1E_M1X0, st), 0u);
  EXPECT_EQ(g_cpu.X, 0x1234);
  EXPECT_EQ(g_cpu.Y, 0x5678);
  EXPECT_EQ(g_cpu.DB, 0x7E);
  EXPECT_EQ(g_cpu.S, kStackTop);
  EXPECT_EQ(g_cpu.z_flag, 1);
}

// ---------------------------------------------------------------------------
// Six-digit decimal sums.

TEST_F(Range01A000, SixDigitSums) {
  struct Case {
    const char *what;
    uint8_t x[6], y[6];
    uint16_t dest;  // the word at $00D2
    uint8_t sum[6];
    uint8_t carry;
  } cases[] = {
      {"999999 + 000001", {9, 9, 9, 9, 9, 9}, {1, 0, 0, 0, 0, 0}, 0x2040, {0, 0, 0, 0, 0, 0}, 1},
      {"000000 + 000000", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0x2040, {0, 0, 0, 0, 0, 0}, 0},
      {"carries through", {5, 4, 3, 2, 1, 8}, {5, 6, 7, 8, 9, 2}, 0x2040, {0, 1, 1, 1, 1, 1}, 1},
      {"bytes above 9", {0x30, 0, 0, 0, 0, 0}, {0x05, 0, 0, 0, 0, 0}, 0x2040, {0x2B, 1, 0, 0, 0, 0}, 0},
      {"a byte sum past 255", {0xC8, 0, 0, 0, 0, 0}, {0x40, 0, 0, 0, 0, 0}, 0x2040, {0x08, 0, 0, 0, 0, 0}, 0},
      {"page end", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}, 0x20FC, {2, 3, 4, 5, 6, 7}, 0},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x7E;
    st.dec = 0;
    st.x = 0x2000;
    st.y = 0x2010;
    for (int i = 0; i < 6; ++i) st.ram[0x2000 + i] = c.x[i], st.ram[0x2010 + i] = c.y[i];
    PutWord(&st, 0x00D2, c.dest);
    ASSERT_EQ(Call(fn_01_AA55_M1X0, st), 0u);
    for (int i = 0; i < 6; ++i) {
      // Only the low byte of the destination advances: past $20FF it wraps to $2000.
      uint32_t at = (c.dest & 0xFF00) | ((c.dest + i) & 0xFF);
      EXPECT_EQ(g_ram[at], c.sum[i]) << c.what << " " << i;
    }
    EXPECT_EQ(g_cpu.c_flag, c.carry) << c.what;
    EXPECT_EQ(g_cpu.X, 0x2006);
    EXPECT_EQ(g_cpu.Y, 0x2016);
    EXPECT_EQ(cpu_read16(&g_cpu, 0x7E, 0x00D0), 0x2005);
    EXPECT_EQ(g_ram[0x00D4], 0);
  }
  // The sum may overlap its first addend: each digit is read before it is stored.
  GuestState st = PlainState();
  st.db = 0x7E;
  st.x = 0x2000;
  st.y = 0x2010;
  for (int i = 0; i < 6; ++i) st.ram[0x2000 + i] = 9, st.ram[0x2010 + i] = (uint8_t)(i == 0);
  PutWord(&st, 0x00D2, 0x2000);
  ASSERT_EQ(Call(fn_01_AA55_M1X0, st), 0u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(g_ram[0x2000 + i], 0) << i;
}

TEST_F(Range01A000, RecordChoiceBySelector) {
  struct Case {
    uint8_t sel;
    uint16_t x;
    uint8_t a;
  } cases[] = {{0, 0xB0BC, 1}, {1, 0xB0C2, 2}, {2, 0xB0C8, 3}, {3, 0xB0CE, 4}, {0xFF, 0xB0CE, 4}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x0601] = c.sel;
    ASSERT_EQ(Call(bank_01_A96E_M1X0, st), 0u);
    EXPECT_EQ(g_cpu.X, c.x) << (int)c.sel;
    EXPECT_EQ(g_cpu.A & 0xFF, c.a);
    EXPECT_EQ(g_cpu.n_flag, 0);
    EXPECT_EQ(g_cpu.z_flag, 0);
  }
}

TEST_F(Range01A000, SevenSumsEndWithTheCopyTheStateChooses) {
  struct Case {
    uint8_t state, s0603;
    uint8_t from;  // the direct-page group copied to $0611-$0616
  } cases[] = {{0x02, 0x00, 0x61}, {0x02, 0x01, 0x51}, {0x04, 0x00, 0x31}, {0x00, 0x01, 0x31}};
  for (const Case &c : cases) {
    GuestState st = DirectPageState();  // DB: the bank of the constants at $B086 and $B0AA
    st.ram[0x0C00] = c.state;
    st.ram[0x0603] = c.s0603;
    for (int i = 0; i < 7; ++i) st.ram[0x0610 + i] = (uint8_t)(i + 1);
    st.ram[0x0617] = 0x77;  // past the six bytes of the copy
    for (int i = 0; i < 6; ++i) st.ram[0x0B33 + i] = 9, st.ram[0x0B45 + i] = 1, st.ram[0x0C68 + i] = (uint8_t)i;
    ASSERT_EQ(Call(fn_01_A993_M1X0, st), 0u) << (int)c.state;
    EXPECT_EQ(g_ram[0x0617], 0x77) << (int)c.state;
    // The first sum: $0B33 + $0610, digit by digit with the carry.
    uint8_t carry = 0;
    for (int i = 0; i < 6; ++i) {
      int v = 9 + (i + 1) + carry;
      carry = v >= 10;
      EXPECT_EQ(g_ram[0x0C30 + i], v % 10) << i;
    }
    // The copy; $0610 is never written by it.
    EXPECT_EQ(g_ram[0x0610], 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g_ram[0x0611 + i], g_ram[0x0C00 + c.from + i]) << (int)c.state << " " << i;
    EXPECT_EQ(g_cpu.X, 0);
  }
}

// The first step clears D+$10 to D+$6F: what the later steps write there
// are digits, so no byte of that span keeps the $5A laid before.
TEST_F(Range01A000, SevenSumsStartFromAClearedDirectPage) {
  GuestState st = DirectPageState();
  st.ram[0x0C00] = 0x02;
  for (uint16_t a = 0x0C10; a < 0x0C70; ++a) st.ram[a] = 0x5A;
  ASSERT_EQ(Call(fn_01_A993_M1X0, st), 0u);
  for (uint16_t a = 0x0C10; a < 0x0C70; ++a) EXPECT_LT(g_ram[a], 10) << std::hex << a;
}

// ---------------------------------------------------------------------------
// Row slots.

TEST_F(Range01A000, RowSlotsSetBitsTenToTwelveUnderTheirTests) {
  struct Case {
    const char *what;
    RecompFn fn;
    uint8_t s0600, dp10;
    uint16_t first;   // the first word rewritten, or 0
    uint16_t count;
    uint16_t pattern;
  } cases[] = {
      {"$AA82", fn_01_AA82_M1X0, 0x00, 0x00, 0x55B2, 6, 0x0C00},
      {"$AA91", fn_01_AA91_M1X0, 0x00, 0x00, 0x5066, 7, 0x0400},
      {"$AAA0 acting", fn_01_AAA0_M1X0, 0x07, 0x01, 0x55B2, 6, 0x0400},
      {"$AAA0, $0600 = 2", fn_01_AAA0_M1X0, 0x02, 0x01, 0, 0, 0},
      {"$AAA0, bit 0 of $10 clear", fn_01_AAA0_M1X0, 0x03, 0x02, 0, 0, 0},
      {"$AAB6 acting", fn_01_AAB6_M1X0, 0x00, 0x02, 0x5066, 7, 0x0C00},
      {"$AAB6, bit 1 clear", fn_01_AAB6_M1X0, 0x03, 0x01, 0, 0, 0},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.ram[0x0600] = c.s0600;
    st.ram[0x0C10] = c.dp10;
    PutWord(&st, 0x00D0, 0x1234);
    for (uint32_t a = 0x5000; a < 0x5680; a += 2) PutWord(&st, a, 0xFFFF);
    ASSERT_EQ(Call(c.fn, st), 0u) << c.what;
    for (uint32_t a = 0x5000; a < 0x5680; a += 2) {
      uint32_t row = a >= 0x5000 + 0x40 && c.first && a >= c.first + 0x40u ? a - 0x40 : a;
      bool hit = c.first && row >= c.first && row < c.first + 2u * c.count;
      // 111 in bits 10-12 becomes the pattern's bits; the others stay.
      EXPECT_EQ(Word(a), hit ? (0xE3FF | c.pattern) : 0xFFFF) << c.what << " " << std::hex << a;
    }
    EXPECT_EQ(Word(0x00D0), c.first ? c.pattern : 0x1234) << c.what;
  }
}

TEST_F(Range01A000, LoneReturnLeavesEverything) {
  GuestState st = PlainState();
  st.a = 0x1357;
  st.x = 0x2468;
  st.y = 0x9ABC;
  ASSERT_EQ(Call(fn_01_AAB5_M1X0, st), 0u);
  EXPECT_EQ(g_cpu.A, 0x1357);
  EXPECT_EQ(g_cpu.X, 0x2468);
  EXPECT_EQ(g_cpu.Y, 0x9ABC);
  EXPECT_EQ(g_cpu.S, kStackTop);
}

// ---------------------------------------------------------------------------
// Direct-page clear loops, multiply and decimal split.

TEST_F(Range01A000, ClearLoopsClearFromXDown) {
  struct Case {
    RecompFn fn;
    uint16_t base, x;
    uint16_t cleared;  // bytes cleared from the base up
    uint16_t x_after;
  } cases[] = {{bank_01_A6EA_M1X0, 0x10, 0x0000, 1, 0xFFFF},
               {bank_01_A6EA_M1X0, 0x10, 0x005F, 0x60, 0xFFFF},
               {bank_01_A6F0_M1X0, 0x80, 0x000F, 0x10, 0xFFFF}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.x = c.x;
    for (uint32_t a = 0x0C00; a < 0x0D00; ++a) st.ram[a] = 0xAA;
    ASSERT_EQ(Call(c.fn, st), 0u);
    for (uint32_t a = 0x0C00; a < 0x0D00; ++a) {
      bool hit = a >= 0x0C00u + c.base && a < 0x0C00u + c.base + c.cleared;
      EXPECT_EQ(g_ram[a], hit ? 0x00 : 0xAA) << std::hex << a;
    }
    EXPECT_EQ(g_cpu.X, c.x_after);
    EXPECT_EQ(g_cpu.n_flag, 1);
  }
  // X above $8000: one byte (here in ROM), then the loop ends, as X - 1
  // still has bit 15 set.
  GuestState wide = PlainState();
  wide.d = 0x0000;
  wide.x = 0x9000;
  ASSERT_EQ(Call(bank_01_A6EA_M1X0, wide), 0u);
  EXPECT_EQ(g_cpu.X, 0x8FFF);
}

TEST_F(Range01A000, ProductOfWordAndByte) {
  struct Case {
    uint16_t word;
    uint8_t byte;
    uint32_t product;
  } cases[] = {{0x01FF, 0xFF, 0x01FD01}, {0xFFFF, 0xFF, 0xFEFF01}, {0x1234, 0x00, 0}, {0x0100, 0x02, 0x0200}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x01;  // the multiplier registers and low work RAM, as the callers have it
    st.dec = 0;
    st.x = 0x0200;
    st.y = 0x0210;
    PutWord(&st, 0x0200, c.word);
    st.ram[0x0210] = c.byte;
    ASSERT_EQ(Call(fn_01_A6F6_M1X0, st), 0u);
    EXPECT_EQ((uint32_t)(g_ram[0x00D0] | g_ram[0x00D1] << 8 | g_ram[0x00D2] << 16), c.product) << std::hex << c.word;
    EXPECT_EQ(g_cpu.X, 0x0201);
    EXPECT_EQ(g_cpu.Y, 0x0210);
  }
}

TEST_F(Range01A000, SplitCountsByTheFourConstants) {
  // The image's constants at $B086: 10, 100, 1000, 10000.
  struct Case {
    uint32_t value;  // $00D0-$00D2
    uint8_t counts[4];  // the bytes D+$30+X .. D+$33+X (words overlap)
    uint8_t rest;
    bool done;
  } cases[] = {{9876, {7, 8, 9, 0}, 6, true},   {0x0007, {0, 0, 0, 0}, 7, true},
               {65535, {3, 5, 5, 6}, 5, true},  {0x011234, {0, 0, 0, 0}, 0, false}};
  for (const Case &c : cases) {
    GuestState st = DirectPageState();
    st.x = 0x0004;
    st.ram[0x00D0] = (uint8_t)c.value, st.ram[0x00D1] = (uint8_t)(c.value >> 8), st.ram[0x00D2] = (uint8_t)(c.value >> 16);
    ASSERT_EQ(Call(bank_01_A724_M1X0, st), 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_ram[0x0C34 + i], c.counts[i]) << c.value << " " << i;
    if (c.done) {
      EXPECT_EQ(g_ram[0x0C14], c.rest) << c.value;
      EXPECT_EQ(g_cpu.X, 0x0004);
      EXPECT_EQ(g_cpu.Y, 0x0000);
      EXPECT_EQ(g_ram[0x00D1], 0);
      EXPECT_EQ(g_ram[0x00D2], 0);
      EXPECT_EQ(g_cpu.c_flag, 0);  // each digit's loop ends on a borrow
    } else {
      EXPECT_EQ(g_cpu.X, 0x0007);
      EXPECT_EQ(g_cpu.Y, 0x0006);
      EXPECT_EQ(g_ram[0x00D2], 0x01);
    }
    EXPECT_EQ(g_cpu.m_flag, 1);
  }
  // Counts are added, never cleared: a count above $FF carries upward.
  GuestState st = DirectPageState();
  st.x = 0x0000;
  st.ram[0x0C30] = 0xFF;
  st.ram[0x00D0] = 10;
  ASSERT_EQ(Call(bank_01_A724_M1X0, st), 0u);
  EXPECT_EQ(g_ram[0x0C30], 0x00);
  EXPECT_EQ(g_ram[0x0C31], 0x01);
}

TEST_F(Range01A000, WeightedSumEndsInTheFourDigitAdd) {
  GuestState st = DirectPageState();
  // 1 x 10 + 2 x 100 + 3 x 1000 = 3210, times 2 = 6420.
  st.ram[0x0995] = 1, st.ram[0x0996] = 2, st.ram[0x0997] = 3;
  st.ram[0x0B9F] = 2;
  uint8_t a[4] = {5, 9, 1, 2}, b[4] = {6, 0, 9, 9};
  for (int i = 0; i < 4; ++i) st.ram[0x0C48 + i] = a[i], st.ram[0x0C4C + i] = b[i];
  ASSERT_EQ(Call(fn_01_A75A_M1X0, st), 0u);
  // The split adds its counts at D+$30+$1C, that is to the digits at $0C4C:
  // 6420 gives 2 tens, 4 hundreds, 6 thousands, so {6, 0, 9, 9} becomes
  // {8, 4, 15, 9}; then $0C48-$0C4B is added digit by digit, the carry out
  // of the fourth digit dropped.
  uint8_t sum[4] = {3, 4, 7, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_ram[0x0C4C + i], sum[i]) << i;
  EXPECT_EQ(g_cpu.c_flag, 1);
  EXPECT_EQ(g_ram[0x0C2C], 0);  // the units, at D+$10+$1C
  EXPECT_EQ(g_ram[0x0C50], 0);  // four digits only
  // All factors zero: no counts, the digits are still added.
  GuestState zero = DirectPageState();
  for (int i = 0; i < 4; ++i) zero.ram[0x0C48 + i] = a[i], zero.ram[0x0C4C + i] = b[i];
  ASSERT_EQ(Call(fn_01_A75A_M1X0, zero), 0u);
  uint8_t plain[4] = {1, 0, 1, 2};  // 2195 + 9906 = 12101
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_ram[0x0C4C + i], plain[i]) << i;
  // A carry set on entry changes nothing: every add of the weights clears it.
  st.c = 1;
  ASSERT_EQ(Call(fn_01_A75A_M1X0, st), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_ram[0x0C4C + i], sum[i]) << "carry in, " << i;
  EXPECT_EQ(g_ram[0x0C2C], 0);  // 6420 still: no unit added
}

// ---------------------------------------------------------------------------
// Threshold table search and step.

TEST_F(Range01A000, ThresholdSearchStopsAtTheFirstEntryAbove) {
  // The image's table at $B0E2: $0010, $0020, $0030, $0100, $1000, $8000, $FFFF.
  struct Case {
    uint16_t value, offset;
  } cases[] = {{0x0005, 0}, {0x0010, 2}, {0x0035, 6}, {0x0100, 8}, {0xFFFE, 12}};
  for (const Case &c : cases) {
    GuestState st = DirectPageState();
    PutWord(&st, 0x0614, c.value);
    ASSERT_EQ(Call(fn_01_AAC2_M1X0, st), 0u);
    EXPECT_EQ(Word(0x0C7B), c.offset) << c.value;
    EXPECT_EQ(g_cpu.X, c.offset);
    EXPECT_EQ(g_cpu.c_flag, 0);
    EXPECT_EQ(g_cpu.m_flag, 1);
  }
}

TEST_F(Range01A000, ThresholdStepDoesNothingWhile0607IsSet) {
  GuestState st = DirectPageState();
  st.ram[0x0607] = 0x03;
  PutWord(&st, 0x0614, 0x5000);
  ASSERT_EQ(Call(fn_01_AAD9_M1X0, st), 0u);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x03);
  EXPECT_EQ(Word(0x0C7B), 0);
  EXPECT_EQ(g_ram[0x0606], 0);
  EXPECT_EQ(interp_tier_hit_count(), 0);  // $DA16 not called
  EXPECT_EQ(g_cpu.S, kStackTop);
}

// ---------------------------------------------------------------------------
// Word-row writers and the six-byte count.

TEST_F(Range01A000, StringWriters) {
  struct Case {
    const char *what;
    RecompFn fn;
    uint16_t a;                  // B: the high byte; A: n (n + 1 bytes)
    std::vector<uint8_t> bytes;  // from $7E:2000 up
    std::vector<uint16_t> row;   // the words from $7E:5100 on afterwards ($AAAA untouched)
    uint16_t x;
  } cases[] = {
      {"leading zeros skipped", fn_01_A81D_M1X0, 0x2405, {3, 2, 1, 0, 0, 0},
       {0xAAAA, 0xAAAA, 0xAAAA, 0x2401, 0x2402, 0x2403}, 0x510C},
      {"zeros below the first nonzero byte written", fn_01_A81D_M1X0, 0x2403, {0, 5, 0, 7},
       {0x2407, 0x2400, 0x2405, 0x2400}, 0x5108},
      {"all zeros", fn_01_A81D_M1X0, 0x2403, {0, 0, 0, 0}, {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA}, 0x5108},
      {"first byte with bit 7 set", fn_01_A81D_M1X0, 0x2403, {1, 2, 0x80, 0}, {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA},
       0x5102},
  };
  // No instruction of the writer touches the carry: it comes back as it went in.
  for (const Case &c : cases)
    for (uint8_t carry : {0, 1}) {
      GuestState st = PlainState();
      st.db = 0x7E;
      st.a = c.a;
      st.y = 0x2000;
      st.x = 0x5100;
      st.c = carry;
      for (size_t i = 0; i < c.bytes.size(); ++i) st.ram[0x2000 + i] = c.bytes[i];
      for (uint32_t w = 0x5100; w < 0x5180; w += 2) PutWord(&st, w, 0xAAAA);
      ASSERT_EQ(Call(c.fn, st), 0u) << c.what;
      for (size_t i = 0; i < c.row.size(); ++i) EXPECT_EQ(Word(0x5100 + 2 * i), c.row[i]) << c.what << " " << i;
      EXPECT_EQ(g_cpu.X, c.x) << c.what;
      EXPECT_EQ(g_cpu.c_flag, carry) << c.what;
    }
  // Two rows: B = $FF and a byte of $BB wraps the first word, its carry goes
  // into the second. The carry on entry is cleared before each first add;
  // the second add of the last digit leaves it clear.
  for (uint8_t carry : {0, 1}) {
    GuestState st = PlainState();
    st.db = 0x7E;
    st.dec = 0;
    st.c = carry;
    st.a = 0xFF01;  // two bytes; the top one (bit 7 clear) is written first
    st.y = 0x2000;
    st.x = 0x5100;
    st.ram[0x2000] = 0xBB;
    st.ram[0x2001] = 0x01;
    ASSERT_EQ(Call(bank_01_A836_M1X0, st), 0u);
    EXPECT_EQ(Word(0x5100), 0xFF46) << (int)carry;
    EXPECT_EQ(Word(0x5140), 0xFF56) << (int)carry;
    EXPECT_EQ(Word(0x5102), 0x0000) << (int)carry;
    EXPECT_EQ(Word(0x5142), 0x0011) << (int)carry;
    EXPECT_EQ(g_ram[0x0C70], 0xFF) << (int)carry;
    EXPECT_EQ(g_cpu.c_flag, 0) << (int)carry;
  }
}

TEST_F(Range01A000, SkipWithNZeroExaminesOneByteAt256) {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.a = 0x0000;
  st.y = 0x2000;
  st.x = 0x5100;
  st.ram[0x2100] = 0x07;
  ASSERT_EQ(Call(bank_01_A808_M1X0, st), 0u);
  EXPECT_EQ(g_cpu.Y, 0x2100);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x07);
  EXPECT_EQ(g_ram[0x0C70], 0x00);
  EXPECT_EQ(g_cpu.X, 0x5100);
}

TEST_F(Range01A000, FlagByteCount) {
  struct Case {
    uint8_t bytes[6];  // $0095, $0097, ..., $009F
    uint8_t count, v;
  } cases[] = {{{0, 0, 0, 0, 0, 0}, 0, 0}, {{0x80, 0, 1, 0, 0x81, 0}, 3, 1}, {{1, 2, 3, 4, 5, 6}, 6, 0}};
  // The SEP #$40 sets V alone: the carry comes back as it went in.
  for (const Case &c : cases)
    for (uint8_t carry : {0, 1}) {
      GuestState st = PlainState();
      st.c = carry;
      for (int i = 0; i < 6; ++i) st.ram[0x0095 + 2 * i] = c.bytes[i];
      ASSERT_EQ(Call(fn_01_A859_M1X0, st), 0u);
      EXPECT_EQ(g_cpu.c_flag, carry);
      EXPECT_EQ(g_cpu.A & 0xFF, c.count);
      EXPECT_EQ(g_cpu.Y, c.count);
      EXPECT_EQ(g_cpu.z_flag, c.count == 0);
      EXPECT_EQ(g_cpu.v_flag, c.v);
      EXPECT_EQ(g_cpu.X, 0xFFFE);
      for (int i = 0; i < 6; ++i) EXPECT_EQ(g_ram[0x0095 + 2 * i], c.bytes[i] & 0x7F) << i;
    }
}

// ---------------------------------------------------------------------------
// Short step routines.

TEST_F(Range01A000, StepSetUp) {
  GuestState st = PlainState();
  st.d = 0x0C00;
  for (uint32_t a = 0x0C00; a < 0x0C80; ++a) st.ram[a] = 0x5A;
  ASSERT_EQ(Call(bank_01_A517_M1X0, st), 0u);
  for (uint32_t a = 0x0C10; a <= 0x0C30; ++a) EXPECT_EQ(g_ram[a], 0x00) << std::hex << a;
  EXPECT_EQ(g_ram[0x0C31], 0x5A);
  EXPECT_EQ(g_ram[0x0C0D], 0x08);
  EXPECT_EQ(g_ram[0x0C0E], 0x00);  // the high byte of the word store
  EXPECT_EQ(g_ram[0x0C0F], 0x00);
  EXPECT_EQ(g_ram[0x0C79], 0x01);
  EXPECT_EQ(g_cpu.X, 0x0008);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x01);
}

TEST_F(Range01A000, FieldTestMovesTheStepOnOrEndsTheSequence) {
  struct Case {
    uint8_t field1;  // the byte at $0B34 (the others zero)
    uint8_t sub, outer_after, sub_after, a;
  } cases[] = {{0x00, 0x06, 0x5A, 0x00, 0x0E}, {0x03, 0x06, 0x5A, 0x08, 0x01}, {0x03, 0xFF, 0x5A, 0x01, 0x01}};
  for (const Case &c : cases) {
    GuestState st = DirectPageState();
    st.ram[0x0B34] = c.field1;
    st.ram[0x0C01] = 0x5A;
    st.ram[0x0C03] = c.sub;
    st.ram[0x0C04] = 0x77;
    ASSERT_EQ(Call(fn_01_A529_M1X0, st), 0u);
    EXPECT_EQ(g_ram[0x0C01], c.field1 ? c.outer_after : 0x0E) << (int)c.field1;
    EXPECT_EQ(g_ram[0x0C03], c.sub_after) << (int)c.field1 << " " << (int)c.sub;
    EXPECT_EQ(g_ram[0x0C04], 0x77);  // no carry into the high byte
    EXPECT_EQ(g_ram[0x53B3], 0x38);  // on both paths
    EXPECT_EQ(g_cpu.A & 0xFF, c.a);
  }
}

// ---------------------------------------------------------------------------
// Jump-table steps that end with PLB and RTL.

// A step as the step dispatchers enter it: D = $0C00, DB = $01, the
// caller's data bank $7E pushed above the far return.
GuestState StepState() {
  GuestState st = DirectPageState();
  st.call_size = 3;
  st.push_bytes = {0x7E};
  return st;
}

TEST_F(Range01A000, WaitStepCountsDownOrGoesBack) {
  struct Case {
    uint8_t event, delay;
    uint8_t delay_after, sub_after;
  } cases[] = {{0x00, 0x05, 0x04, 0x06}, {0x00, 0x80, 0x7F, 0x06}, {0x00, 0x00, 0xFF, 0x04}, {0x81, 0x05, 0x05, 0x04}};
  for (const Case &c : cases) {
    GuestState st = StepState();
    st.ram[0x0099] = c.event;
    st.ram[0x0C78] = c.delay;
    st.ram[0x0C03] = 0x06;
    RunResult r = RunNative(0x01A635, fn_01_A635_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0C78], c.delay_after) << (int)c.event << " " << (int)c.delay;
    EXPECT_EQ(r.ram[0x0C03], c.sub_after) << (int)c.event << " " << (int)c.delay;
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.s, kStackTop);
  }
}

TEST_F(Range01A000, CountdownStepReachesZeroOrMovesOn) {
  for (uint8_t d : {0x02, 0x01}) {
    GuestState st = StepState();
    st.ram[0x0C0D] = d;
    st.ram[0x0C01] = 0x10;
    st.ram[0x0C79] = 0x03;
    RunResult r = RunNative(0x01A644, fn_01_A644_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.s, kStackTop);
    if (d == 2) {  // zero: the set-up of $A517 and the end through $A3FD
      EXPECT_EQ(r.ram[0x0C78], 0x40);
      EXPECT_EQ(r.ram[0x0C0D], 0x08);
      EXPECT_EQ(r.ram[0x0C79], 0x01);
      EXPECT_EQ(r.ram[0x0C01], 0x12);
      EXPECT_EQ(r.ram[0x037D], 0x80);  // $A001 ran
    } else {  // $FF: the step index 2 and $79 one on
      EXPECT_EQ(r.ram[0x0C0D], 0xFF);
      EXPECT_EQ(r.ram[0x0C03], 0x02);
      EXPECT_EQ(r.ram[0x0C79], 0x04);
      EXPECT_EQ(r.ram[0x0C01], 0x10);
    }
  }
}

// ---------------------------------------------------------------------------
// Seven-row step and row builder.

TEST_F(Range01A000, SevenRowStepBuildsARowOrCompletes) {
  struct Case {
    uint8_t count;
    uint8_t report, count_after, outer_step;  // $78, $0B, $01 rise
  } cases[] = {{0, 0x08, 1, 0}, {5, 0x08, 6, 0}, {6, 0x20, 7, 2}};
  for (const Case &c : cases) {
    GuestState st = StepState();
    st.ram[0x0C0B] = c.count;
    PutWord(&st, 0x0C07, 0x5000);
    st.ram[0x0C01] = 0x10;
    st.ram[0x0C03] = 0x02;
    st.ram[0x0994] = 0xFF;  // no row marks
    Put(&st, 0x0C4C, {4, 3, 2, 1});
    RunResult r = RunNative(0x01A0B0, fn_01_A0B0_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.ram[0x0C78], c.report) << (int)c.count;
    EXPECT_EQ(r.ram[0x0C0B], c.count_after);
    EXPECT_EQ(r.ram[0x0C03], 0x04);
    EXPECT_EQ(r.ram[0x0C01], 0x10 + c.outer_step);
    EXPECT_EQ(Word(r, 0x0C07), 0x5040);
    EXPECT_EQ(r.ram[0x501C], 0x00);
    EXPECT_EQ(r.ram[0x501D], 0x38);
    if (c.count == 6) {
      // The short row: the string from $0C4C, highest byte first, at $7E:5334.
      for (int k = 0; k < 4; ++k) EXPECT_EQ(Word(r, 0x5334 + 2 * k), 0x3801 + k) << k;
      EXPECT_EQ(r.ram[0x5012], 0x00);
      EXPECT_EQ(Word(r, 0x5342), 0x382E);  // the completing fill
      EXPECT_EQ(Word(r, 0x537C), 0x382E);
      EXPECT_EQ(r.ram[0x0C0D], 0x08);  // the set-up of $A517
    } else {
      EXPECT_EQ(r.ram[0x5012], 0x54);
      EXPECT_EQ(r.ram[0x5011], 0x24);
      EXPECT_EQ(Word(r, 0x5342), 0x0000);
    }
  }
}

TEST_F(Range01A000, RowBuilderEdges) {
  struct Case {
    uint8_t count, string_off, marks;
    uint16_t row;
    uint16_t row_after;
    uint8_t off_after;
    bool marked;
  } cases[] = {{3, 0x00, 0x00, 0x5000, 0x5040, 0x04, true},
               {3, 0x00, 0x08, 0x5000, 0x5040, 0x04, false},
               {1, 0xFE, 0x02, 0xFFF0, 0x0030, 0x02, false}};
  for (const Case &c : cases) {
    GuestState st = DirectPageState();
    st.ram[0x0C0B] = c.count;
    st.ram[0x0C05] = c.string_off;
    PutWord(&st, 0x0C07, c.row);
    st.ram[0x0994] = c.marks;
    st.ram[0x0D51] = 0x07;  // the highest byte of the string at $0C50 + $FE
    ASSERT_EQ(Call(fn_01_A0E7_M1X0, st), 0u);
    EXPECT_EQ(Word(0x0C07), c.row_after);
    EXPECT_EQ(g_ram[0x0C05], c.off_after);
    uint32_t mark = 0x5183 + 0x40 * c.count;
    for (int k = 0; k < 30; ++k) EXPECT_EQ(g_ram[mark + 2 * k], c.marked ? 0x34 : 0x00) << k;
    EXPECT_EQ(g_ram[mark + 60], 0x00);  // 30 words, not more
    // The carry comes from the add of $40 to the row offset.
    EXPECT_EQ(g_cpu.c_flag, c.row >= 0xFFC0 ? 1 : 0) << std::hex << c.row;
    if (c.row == 0xFFF0) {
      // The fixed bytes from +$10 land in bank $7F.
      const uint8_t want[] = {0x00, 0x24, 0x54, 0x38};
      for (int i = 0; i < 4; ++i) EXPECT_EQ(g_ram[0x10000 + i], want[i]) << i;
      EXPECT_EQ(g_ram[0x1000C], 0x00);
      EXPECT_EQ(g_ram[0x1000D], 0x38);
      EXPECT_EQ(g_ram[0xFFFA], 0x07);  // the string at $0C50 + $FE from +$0A
      EXPECT_EQ(g_ram[0xFFFB], 0x24);
    }
  }
}

// A number of the digit helpers as $A81D draws it: digits at `at` .. `at`
// + n - 1 (the highest last), a word attr:d per digit from $7E:dest on.
void ExpectRowWords(const RunResult &r, uint32_t dest, uint8_t attr, const std::vector<uint8_t> &digits,
                    const char *what) {
  for (size_t i = 0; i < digits.size(); ++i)
    EXPECT_EQ(Word(r, dest + 2 * (uint32_t)i), attr << 8 | digits[digits.size() - 1 - i]) << what << " " << i;
}
// The same as $A836 draws it: attr:($45 + d) at $7E:dest, attr:($55 + d) $40 on.
void ExpectTwoRowWords(const RunResult &r, uint32_t dest, uint8_t attr, const std::vector<uint8_t> &digits,
                       const char *what) {
  for (size_t i = 0; i < digits.size(); ++i) {
    uint8_t d = digits[digits.size() - 1 - i];
    EXPECT_EQ(Word(r, dest + 2 * (uint32_t)i), attr << 8 | (0x45 + d)) << what << " " << i;
    EXPECT_EQ(Word(r, dest + 0x40 + 2 * (uint32_t)i), attr << 8 | (0x55 + d)) << what << " " << i;
  }
}

// The row builder's state for a count other than 6 and the string offset
// `off`: D = $0C00, DB = $01, the row at $7E:5000.
GuestState RowBuilderState(uint8_t off) {
  GuestState st = DirectPageState();
  st.ram[0x0C0B] = 3;
  st.ram[0x0C05] = off;
  PutWord(&st, 0x0C07, 0x5000);
  st.ram[0x0994] = 0xFF;
  return st;
}

// The whole row of a count other than 6, over a row filled with $EE: the
// fixed bytes, then the strings as $A81D draws them (four digits, the highest
// first, leading zeros left as they were): $B08E + [$05] (the bank-01 table)
// at +$00 with $38, $0C50 + [$05] at +$0A with $24 (whose leading zero keeps
// the fixed $2D/$38 there) and $0C30 + [$05] at +$14 with $38.
TEST_F(Range01A000, RowBuilderWritesTheFixedBytesAndThreeStrings) {
  for (uint8_t off : {0x00, 0x04}) {
    GuestState st = RowBuilderState(off);
    for (uint32_t a = 0x5000; a < 0x5020; ++a) st.ram[a] = 0xEE;
    const std::vector<uint8_t> s50 = {0x00, 0x00, 0x07, 0x00}, s30 = {0x04, 0x03, 0x02, 0x01};
    Put(&st, 0x0C50 + off, s50);
    Put(&st, 0x0C30 + off, s30);
    std::vector<uint8_t> rom(4);
    for (int k = 0; k < 4; ++k) rom[k] = ImageByteAt(0x01B08E + off + k);
    std::vector<uint8_t> want(0x20, 0xEE);
    const std::pair<uint8_t, uint8_t> fixed[] = {{0x1C, 0x00}, {0x1D, 0x38}, {0x08, 0x00}, {0x10, 0x00},
                                                 {0x12, 0x54}, {0x0A, 0x2D}, {0x09, 0x38}, {0x0B, 0x38},
                                                 {0x13, 0x38}, {0x11, 0x24}};
    for (const auto &f : fixed) want[f.first] = f.second;
    auto draw = [&](uint8_t at, uint8_t attr, const std::vector<uint8_t> &digits) {
      int k = 3;
      while (k >= 0 && digits[k] == 0) --k, at += 2;  // leading zeros skipped
      for (; k >= 0; --k, at += 2) {
        want[at] = digits[k];
        want[at + 1] = attr;
      }
    };
    draw(0x00, 0x38, rom);
    draw(0x0A, 0x24, s50);
    draw(0x14, 0x38, s30);
    RunResult r = RunNative(0x01A0E7, fn_01_A0E7_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    for (uint32_t i = 0; i < 0x20; ++i)
      EXPECT_EQ(r.ram[0x5000 + i], want[i]) << "off " << (int)off << " +" << std::hex << i;
  }
}

// A row other than the seventh: the string $0C50 + [$05] at +$0A with $24,
// the string $0C30 + [$05] at +$14 with $38.
TEST_F(Range01A000, RowBuilderDrawsTheStringsOfItsOffset) {
  for (uint8_t off : {0x00, 0x04}) {
    GuestState st = RowBuilderState(off);
    Put(&st, 0x0C50 + off, {5, 6, 7, 8});
    Put(&st, 0x0C30 + off, {4, 3, 2, 1});
    RunResult r = RunNative(0x01A0E7, fn_01_A0E7_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    ExpectRowWords(r, 0x500A, 0x24, {5, 6, 7, 8}, "$0C50");
    ExpectRowWords(r, 0x5014, 0x38, {4, 3, 2, 1}, "$0C30");
  }
}

// ---------------------------------------------------------------------------
// Steps $A1A3 and $A1BF with their helpers.

TEST_F(Range01A000, IndexOfTheBlockAndOffset) {
  struct Case {
    uint8_t block, off, want;
  } cases[] = {{2, 0x17, 0x17}, {0, 0x17, 0xB7}, {1, 0x17, 0x67}, {3, 0x17, 0xC7}, {0, 0x60, 0x00}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x01;
    st.ram[0x089D] = c.block;
    st.ram[0x089F] = c.off;
    ASSERT_EQ(Call(fn_01_A27E_M1X0, st), 0u);
    EXPECT_EQ(g_ram[0x00D0], c.want) << (int)c.block << " " << (int)c.off;
    EXPECT_EQ(g_cpu.A & 0xFF, c.want);
  }
}

TEST_F(Range01A000, IndexStepKeepsTheIndexAndEnds) {
  GuestState st = StepState();
  st.ram[0x089D] = 1;
  st.ram[0x089F] = 0x05;
  st.ram[0x00D1] = 0x66;
  for (uint32_t a = 0x0C80; a <= 0x0C98; ++a) st.ram[a] = 0x5A;
  RunResult r = RunNative(0x01A1A3, bank_01_A1A3_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Word(r, 0x0C05), 0x6655);  // the word at $00D0
  for (uint32_t a = 0x0C80; a <= 0x0C97; ++a) EXPECT_EQ(r.ram[a], 0x00) << std::hex << a;
  EXPECT_EQ(r.ram[0x0C98], 0x5A);
  EXPECT_EQ(r.ram[0x5433], 0x38);
  EXPECT_EQ(r.ram[0x0C03], 0x02);
  EXPECT_EQ(r.db, 0x7E);
  EXPECT_EQ(r.s, kStackTop);
}

TEST_F(Range01A000, RowsStepEndsOrStoresTheOffset) {
  struct Case {
    uint8_t index;
    uint8_t offset, report;
    bool ended;
  } cases[] = {{0x02, 0x00, 0x20, true}, {0x03, 0x00, 0x20, true}, {0x52, 0x50, 0x01, false},
               {0xA4, 0x02, 0x01, false}, {0x53, 0x01, 0x01, false}, {0x00, 0x5E, 0x01, false},
               {0x01, 0x5F, 0x01, false}, {0x30, 0x2E, 0x01, false},
               // Index $F1: the offset $51 is stored as it is (only $50 is replaced).
               {0xF3, 0x51, 0x01, false}};
  for (const Case &c : cases) {
    GuestState st = StepState();
    st.ram[0x0C05] = c.index;
    st.ram[0x0C01] = 0x10;
    st.ram[0x0C03] = 0x02;
    RunResult r = RunNative(0x01A1BF, bank_01_A1BF_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0C05], (uint8_t)(c.index - 2));
    EXPECT_EQ(r.ram[0x089F], c.offset) << std::hex << (int)c.index;
    EXPECT_EQ(r.ram[0x0B12], 0x84);
    EXPECT_EQ(r.ram[0x0C78], c.report);
    EXPECT_EQ(r.ram[0x0C01], c.ended ? 0x12 : 0x10);
    EXPECT_EQ(r.ram[0x0C03], c.ended ? 0x02 : 0x04);
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.s, kStackTop);
  }
}

TEST_F(Range01A000, RowsOfTheThreeSumsSkipTheThirdWhile0607IsSet) {
  for (uint8_t flag : {0x00, 0x01}) {
    GuestState st = DirectPageState();
    st.x = 0xB0B0;
    st.ram[0x0607] = flag;
    Put(&st, 0x0C30, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(Call(bank_01_A210_M1X0, st), 0u);
    int written = 0;
    for (uint32_t a = 0x55B0; a < 0x55C0; ++a) written += g_ram[a] != 0;
    if (flag) {
      EXPECT_EQ(written, 0);
    } else {
      EXPECT_GT(written, 0);
    }
    EXPECT_EQ(g_ram[0x037D], 0x80);  // the transfer of $A001
  }
}

// The first sum goes to $0C70; only $0C71-$0C76 move on to $0C81-$0C86,
// and the row of $0C80 is drawn at $7E:5430 with the attribute $24.
TEST_F(Range01A000, RowsOfTheThreeSumsCopySixDigitsAndDrawTheFirstAt5430) {
  GuestState st = DirectPageState();
  st.x = 0x0BA0;
  st.ram[0x0607] = 0x01;
  Put(&st, 0x0BA0, {1, 2, 3, 4, 5, 6});
  st.ram[0x0C76] = 7;
  st.ram[0x0C77] = 9;
  st.ram[0x0C87] = 0x5A;
  ASSERT_EQ(Call(bank_01_A210_M1X0, st), 0u);
  // (The digit writers keep their count at $0C70 afterwards.)
  for (int i = 1; i < 6; ++i) EXPECT_EQ(g_ram[0x0C70 + i], i + 1) << i;
  const uint8_t want[] = {0, 2, 3, 4, 5, 6, 7};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(g_ram[0x0C80 + i], want[i]) << i;
  EXPECT_EQ(g_ram[0x0C87], 0x5A);  // the seventh byte is not copied
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Word(0x5430 + 2 * i), 0x2400 | want[6 - i]) << i;
}

// ---------------------------------------------------------------------------
// Steps $A2EC and $A31E.

TEST_F(Range01A000, CheckStepFailsOnAnyCheck) {
  struct Case {
    uint8_t flags, count, busy;
    bool full;
  } cases[] = {{0x02, 1, 0, false}, {0x07, 0, 0, false}, {0x03, 4, 1, false}, {0x03, 4, 0, true}};
  for (const Case &c : cases) {
    GuestState st = StepState();
    st.ram[0x0600] = c.flags;
    st.ram[0x0606] = c.count;
    st.ram[0x0607] = c.busy;
    Put(&st, 0x0611, {1, 2, 3, 4, 5, 6});
    st.ram[0x0617] = 0x99;  // past the six bytes of the copy
    st.ram[0x0C01] = 0x10;
    st.ram[0x0C03] = 0x02;
    for (uint32_t a = 0x0C10; a < 0x0C50; ++a) st.ram[a] = 0x5A;
    RunResult r = RunNative(0x01A2EC, fn_01_A2EC_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.s, kStackTop);
    if (!c.full) {
      EXPECT_EQ(r.ram[0x0C01], 0x14);
      EXPECT_EQ(r.ram[0x0C03], 0x02);
      for (uint32_t a = 0x0C10; a < 0x0C50; ++a) EXPECT_EQ(r.ram[a], 0x5A) << std::hex << a;
      continue;
    }
    EXPECT_EQ(r.ram[0x0C01], 0x10);
    EXPECT_EQ(r.ram[0x0C03], 0x04);
    EXPECT_EQ(r.ram[0x0C78], 0x10);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.ram[0x0C31 + i], i + 1) << i;
    EXPECT_EQ(r.ram[0x0C30], 0x00);
    EXPECT_EQ(r.ram[0x0C37], 0x00);  // cleared, not copied
    EXPECT_EQ(r.ram[0x0C4F], 0x00);
  }
}

TEST_F(Range01A000, CountDownStepCompletesAtZero) {
  struct Case {
    uint8_t count, tile;
    uint8_t count_after, report;
    bool done;
  } cases[] = {{1, 0x45, 0, 0x20, true}, {0, 0x45, 0xFF, 0x10, false}, {5, 0x00, 4, 0x10, false}};
  for (const Case &c : cases) {
    GuestState st = StepState();
    st.ram[0x0606] = c.count;
    st.ram[0x567C] = c.tile;
    Put(&st, 0x0C41, {9, 8, 7, 6, 5, 4});
    Put(&st, 0x0611, {1, 1, 1, 1, 1, 1});
    // The bytes after the six: only $41-$46 are copied.
    st.ram[0x0C47] = 0xAA;
    st.ram[0x0C37] = 0x55;
    st.ram[0x0617] = 0x66;
    st.ram[0x0C01] = 0x10;
    st.ram[0x0C03] = 0x02;
    RunResult r = RunNative(0x01A31E, bank_01_A31E_M1X0, st);
    EXPECT_EQ(r.ram[0x0C37], 0x55);
    EXPECT_EQ(r.ram[0x0617], 0x66);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0606], c.count_after);
    EXPECT_EQ(r.ram[0x0C78], c.report);
    EXPECT_EQ(r.ram[0x567C], (uint8_t)(c.tile - 1));
    EXPECT_EQ(r.ram[0x56BC], (uint8_t)(c.tile + 0x0F));
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(r.ram[0x0C31 + i], r.ram[0x0C41 + i]) << i;
      EXPECT_EQ(r.ram[0x0611 + i], c.done ? r.ram[0x0C41 + i] : 1) << i;
    }
    EXPECT_EQ(r.ram[0x0C01], c.done ? 0x12 : 0x10);
    EXPECT_EQ(r.ram[0x0C03], c.done ? 0x02 : 0x04);
    EXPECT_EQ(r.db, 0x7E);
  }
}

// ---------------------------------------------------------------------------
// Countdown step pairs.

TEST_F(Range01A000, CountdownPairs) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint8_t outer, flag10, step, inner;
    uint16_t inner_index;
    uint8_t outer_after, step_after, inner_after;
    uint16_t inner_index_after;
    bool transfer;  // $A001 ran
  } cases[] = {
      {0x01A4B8, fn_01_A4B8_M1X0, 1, 0, 0x02, 3, 0x0000, 0x20, 0x04, 2, 0x0000, true},
      {0x01A4B8, fn_01_A4B8_M1X0, 0, 0, 0x02, 3, 0x0000, 0xFF, 0x02, 2, 0x0000, false},
      {0x01A4B8, fn_01_A4B8_M1X0, 1, 5, 0xFF, 3, 0x0000, 0x20, 0x01, 2, 0x0000, true},
      {0x01A4E0, fn_01_A4E0_M1X0, 1, 0, 0x01, 5, 0x0002, 0x20, 0xFF, 4, 0x0002, true},
      {0x01A4E0, fn_01_A4E0_M1X0, 7, 0, 0x04, 1, 0x0000, 0x06, 0x04, 4, 0x0002, true},
      {0x01A4EF, fn_01_A4EF_M1X0, 9, 0, 0x04, 1, 0x0000, 0x09, 0x04, 4, 0x0002, true},
      {0x01A509, fn_01_A509_M1X0, 9, 0, 0x04, 1, 0x7702, 0x09, 0x04, 4, 0x7700, true},
      {0x01A509, fn_01_A509_M1X0, 9, 0, 0x04, 2, 0x0002, 0x09, 0x04, 1, 0x0002, false},
  };
  for (const Case &c : cases) {
    GuestState st = StepState();
    st.ram[0x0C78] = c.outer;
    st.ram[0x0C10] = c.flag10;
    st.ram[0x0C03] = c.step;
    st.ram[0x0C04] = 0x77;
    st.ram[0x0C79] = c.inner;
    PutWord(&st, 0x0C05, c.inner_index);
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0C78], c.outer_after) << std::hex << c.entry << " " << (int)c.outer;
    EXPECT_EQ(r.ram[0x0C03], c.step_after) << std::hex << c.entry;
    EXPECT_EQ(r.ram[0x0C04], 0x77);  // no carry into the high byte
    EXPECT_EQ(r.ram[0x0C79], c.inner_after) << std::hex << c.entry;
    EXPECT_EQ(Word(r, 0x0C05), c.inner_index_after) << std::hex << c.entry;
    EXPECT_EQ(r.ram[0x037D], c.transfer ? 0x80 : 0x00) << std::hex << c.entry;
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// ---------------------------------------------------------------------------
// Ranked lists in save RAM.


// The list's offsets by position 1..11.
std::vector<uint8_t> Positions(const RunResult &r, uint16_t rec) {
  return std::vector<uint8_t>(r.sram.begin() + rec + 5, r.sram.begin() + rec + 16);
}

TEST_F(Range01A000, WalkPassesWhatItMayAndCountsWithoutMoving) {
  struct Case {
    bool six;
    uint8_t top;  // the most significant byte of the walked value
    uint8_t ties, counting;
    uint8_t position;
  } cases[] = {{false, 0x00, 0x00, 0x00, 1},  {false, 0x05, 0x00, 0x00, 6},  {false, 0x05, 0x80, 0x00, 5},
               {false, 0x20, 0x00, 0x00, 11}, {false, 0x05, 0x80, 0x80, 5},  {true, 0x0C, 0x00, 0x00, 1},
               {true, 0x05, 0x00, 0x00, 8},   {true, 0x05, 0x80, 0x00, 7},   {true, 0x00, 0x00, 0x00, 11}};
  const uint16_t rec = 0x0100;
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x01;
    LayList(&st, rec, c.six);
    uint8_t last = (uint8_t)(0x10 + (c.six ? 8 : 7) * 10);
    PutWord(&st, 0x00D2, rec);
    PutWord(&st, 0x00D4, rec + 0x0B);
    PutWord(&st, 0x00D6, rec + last);
    st.ram[0x00DA] = 0x0B;
    st.ram[0x0C00] = c.counting;
    st.ram[0x0C74] = c.ties;
    if (c.six)
      st.ram[0x0615] = c.top;
    else
      st.ram[0x0B2A] = c.top;
    RunResult r = c.six ? RunNative(0x01AFDA, bank_01_AFDA_M1X0, st) : RunNative(0x01AE7C, bank_01_AE7C_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x00DA], c.position) << c.six << " " << (int)c.top << " " << (int)c.ties;
    EXPECT_EQ(r.ram[0x00D4], (uint8_t)(rec + c.position - 1));
    std::vector<uint8_t> pos = Positions(r, rec);
    if (c.counting) {
      EXPECT_EQ(pos[c.position - 1], 0x10 + 7 * (c.position - 1));  // nothing moved
      EXPECT_EQ(pos[10], last);
      continue;
    }
    // The walked item stands at its position; the ones it passed one lower.
    EXPECT_EQ(pos[c.position - 1], last);
    for (int k = c.position; k < 11; ++k) EXPECT_EQ(pos[k], 0x10 + (c.six ? 8 : 7) * (k - 1)) << k;
    EXPECT_EQ(r.sram[rec + 4], 0x00);  // position 0 never written
  }
}

// The walked item's offset goes into the list with bit 7 of its low byte
// cleared and its other bits as they are.
TEST_F(Range01A000, WalkWritesTheItemOffsetWithBitSevenClear) {
  const uint16_t rec = 0x0100;
  for (bool six : {false, true}) {
    GuestState st = PlainState();
    st.db = 0x01;
    LayList(&st, rec, six);
    PutWord(&st, 0x00D2, rec);
    PutWord(&st, 0x00D4, rec + 0x0B);
    PutWord(&st, 0x00D6, rec + 0xD7);
    st.ram[0x00DA] = 0x0B;
    if (six)
      st.ram[0x0615] = 0x0C;  // above every listed value
    else
      st.ram[0x0B2A] = 0x00;  // below every listed value
    RunResult r = six ? RunNative(0x01AFDA, bank_01_AFDA_M1X0, st) : RunNative(0x01AE7C, bank_01_AE7C_M1X0, st);
    EXPECT_EQ(r.ram[0x00DA], 1) << six;
    EXPECT_EQ(Positions(r, rec)[0], 0x57) << six;
  }
}

TEST_F(Range01A000, ItemIsEnteredAtTheLastPositionThenWalks) {
  for (bool six : {false, true}) {
    const uint16_t rec = 0x0200;
    GuestState st = PlainState();
    st.db = 0x01;
    st.x = rec;
    LayList(&st, rec, six);
    PutWord(&st, 0x00D2, rec);
    st.ram[0x0608] = 0x42;
    // The value and, after it, a byte that must not be copied.
    const std::vector<uint8_t> value = six ? std::vector<uint8_t>{1, 2, 3, 4, 5, 0x20, 0x77}
                                           : std::vector<uint8_t>{1, 2, 3, 4, 0x00, 0x77};
    for (size_t k = 0; k < value.size(); ++k) st.ram[(six ? 0x0610 : 0x0B26) + k] = value[k];
    RunResult r = six ? RunNative(0x01AFB9, fn_01_AFB9_M1X0, st) : RunNative(0x01AE5B, fn_01_AE5B_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    uint16_t item = (uint16_t)(rec + 0x10 + (six ? 8 : 7) * 10);
    EXPECT_EQ(r.sram[item], 0x01);
    EXPECT_EQ(r.sram[item + 1], 0x42);
    for (size_t k = 0; k + 1 < value.size(); ++k) EXPECT_EQ(r.sram[item + 2 + k], value[k]) << six << " " << k;
    EXPECT_NE(r.sram[item + 1 + value.size()], 0x77) << six;
    EXPECT_EQ(r.ram[0x00DA], 1) << six;  // passed all ten
    EXPECT_EQ(Positions(r, rec)[0], (uint8_t)(item - rec));
  }
}

TEST_F(Range01A000, WalkSetUpAndStep) {
  GuestState st = PlainState();
  st.db = 0x01;
  st.x = 0x1F80;
  PutWord(&st, 0x00D2, 0x1F80);
  st.sram_pokes.push_back({0x1F8F, {0xF0}});
  RunResult r = RunNative(0x01ADF7, bank_01_ADF7_M1X0, st);
  EXPECT_EQ(r.ram[0x00DA], 0x0B);
  EXPECT_EQ(Word(r, 0x00D4), 0x1F8B);
  EXPECT_EQ(Word(r, 0x00D6), 0x2070);
  EXPECT_EQ(r.x, 0x2070);
  for (uint8_t counting : {0x00, 0x80}) {
    GuestState s2 = PlainState();
    s2.db = 0x01;
    s2.sram_pokes.push_back({0x0104, {0x11, 0x22}});
    PutWord(&s2, 0x00D4, 0x0100);
    PutWord(&s2, 0x00D6, 0x01D5);
    s2.ram[0x00DA] = 1;
    s2.ram[0x0C00] = counting;
    RunResult q = RunNative(0x01AE0C, bank_01_AE0C_M1X0, s2);
    EXPECT_EQ(q.sram[0x0104], counting ? 0x11 : 0xD5);
    EXPECT_EQ(q.sram[0x0105], counting ? 0x22 : 0x11);
    EXPECT_EQ(q.ram[0x00DA], 0);
    EXPECT_EQ(Word(q, 0x00D4), 0x01FF);  // the low byte alone
    EXPECT_EQ(q.a & 0xFF, 0x7F);
    EXPECT_EQ(q.z, 0);
  }
}

// ---------------------------------------------------------------------------
// Best values and the position summary.

TEST_F(Range01A000, LowerFiveByteValueIsKept) {
  struct Case {
    std::vector<uint8_t> stored, value;
    uint8_t carry;
    std::vector<uint8_t> after;
  } cases[] = {{{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 1, {1, 2, 3, 4, 5}},
               {{1, 2, 3, 4, 5}, {0, 0, 0, 0, 6}, 1, {1, 2, 3, 4, 5}},
               {{2, 2, 3, 4, 5}, {1, 9, 9, 9, 5}, 1, {2, 2, 3, 4, 5}},
               {{2, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 0, {1, 2, 3, 4, 5}},
               {{9, 9, 9, 9, 5}, {1, 2, 3, 4, 4}, 0, {1, 2, 3, 4, 4}}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x01;
    PutWord(&st, 0x00D2, 0x0100);
    st.ram[0x0600] = 2;
    Put(&st, 0x0B26, c.value);
    st.sram_pokes.push_back({0x0100 + 0x14 + 10, c.stored});
    RunResult r = RunNative(0x01AE2A, fn_01_AE2A_M1X0, st);
    EXPECT_EQ(r.c, c.carry);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.sram[0x011E + i], c.after[i]) << i;
    // The record offset is added with the carry cleared: a set carry on
    // entry (which the multiply leaves alone) changes nothing.
    st.c = 1;
    RunResult rc = RunNative(0x01AE2A, fn_01_AE2A_M1X0, st);
    EXPECT_EQ(rc.c, c.carry);
    EXPECT_EQ(rc.sram, r.sram);
    EXPECT_EQ(rc.x, r.x);
  }
}

TEST_F(Range01A000, PackedByteAndHigherSixByteValue) {
  struct Case {
    uint8_t stored, high, low;
    uint8_t packed;
    std::vector<uint8_t> best, value;
    uint8_t carry;
  } cases[] = {{0x00, 3, 0, 0x30, {1, 2, 3, 4, 5, 7}, {1, 2, 3, 4, 5, 6}, 1},
               {0x24, 3, 5, 0x24, {0, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 0},
               {0x00, 0x0F, 0x12, 0x02, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 1},
               {0x29, 0x0F, 0x12, 0x29, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 1},
               {0x27, 1, 7, 0x17, {9, 9, 9, 9, 9, 1}, {0, 0, 0, 0, 0, 2}, 0},
               {0x82, 3, 5, 0x82, {1, 2, 3, 4, 5, 7}, {1, 2, 3, 4, 5, 6}, 1}};  // only the low nibble compares
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x01;
    PutWord(&st, 0x00D2, 0x0100);
    st.ram[0x0601] = 1;
    st.ram[0x0604] = c.high;
    st.ram[0x0605] = c.low;
    Put(&st, 0x0610, c.value);
    st.sram_pokes.push_back({0x0111, {c.stored}});
    st.sram_pokes.push_back({0x016A, c.best});
    RunResult r = RunNative(0x01AF64, fn_01_AF64_M1X0, st);
    EXPECT_EQ(r.sram[0x0111], c.packed) << std::hex << (int)c.stored << " " << (int)c.low;
    EXPECT_EQ(r.c, c.carry);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.sram[0x016A + i], c.carry ? c.best[i] : c.value[i]) << i;
  }
}

TEST_F(Range01A000, PositionSummaryEntry) {
  struct Case {
    uint8_t index, top;
    uint32_t entry;
    uint8_t position;
  } cases[] = {{0, 0x04, 0x0620, 5}, {1, 0x20, 0x0628, 0x80}, {5, 0x00, 0x0628, 1}};
  for (const Case &c : cases) {
    GuestState st = StepState();
    st.d = 0x0000;
    st.ram[0x0600] = c.index;
    Put(&st, 0x0B26, {1, 2, 3, 4, c.top});
    LayList(&st, (uint16_t)(0x0600 + 0x80 * c.index), false);
    st.ram[c.entry + 7] = 0x5A;
    RunResult r = RunNative(0x01AF23, fn_01_AF23_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[c.entry], c.index);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.ram[c.entry + 1 + i], i + 1) << i;
    EXPECT_EQ(r.ram[c.entry + 5], c.top);
    EXPECT_EQ(r.ram[c.entry + 6], c.position) << (int)c.index;
    EXPECT_EQ(r.ram[c.entry + 7], 0x5A);  // byte 7 not written
    EXPECT_EQ(r.ram[0x0C00], 0x00);
    EXPECT_EQ(r.ram[0x0C74], 0x00);
    EXPECT_EQ(r.db, 0x7E);
    EXPECT_EQ(r.s, kStackTop);
  }
}

TEST_F(Range01A000, RankedListCallsRunAtDirectPageZeroAndRestoreD) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint32_t index_at;
    uint16_t base;
    bool six;
    uint8_t position;
  } cases[] = {{0x01A476, bank_01_A476_M1X0, 0x0601, 0x0E00, true, 8},
               {0x01A495, bank_01_A495_M1X0, 0x0600, 0x0600, false, 6}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = 0x1234;
    st.db = 0x01;
    st.a = 0xFF00;  // the high byte plays no part in the record offset
    st.ram[c.index_at] = 1;
    uint16_t rec = (uint16_t)(c.base + 0x80);
    LayList(&st, rec, c.six);
    st.ram[c.six ? 0x0615 : 0x0B2A] = 5;
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.d, 0x1234);
    EXPECT_EQ(Word(r, 0x00D2), rec);
    EXPECT_EQ(r.ram[0x00DA], c.position) << std::hex << c.entry;
    EXPECT_EQ(r.ram[0x1234 + 0xDA], 0x00);  // nothing through the caller's D
    EXPECT_EQ(Positions(r, rec)[c.position - 1], 0x10 + (c.six ? 8 : 7) * 10);
  }
}

// ---------------------------------------------------------------------------
// Steps with shared exits, and $A5F7.

TEST_F(Range01A000, StepsLeaveByTheirExits) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint8_t counter, place, last, field, flag0603, flag0607;
    uint8_t outer_after, step_after, report;
    bool transfer;  // $A001 ran (also at the end of every list copy)
  } cases[] = {
      // The field step: an empty field runs $A8D7 (outer index on, step 0).
      {0x01A554, fn_01_A554_M1X0, 0, 0, 0, 0x00, 0, 0, 0x12, 0x00, 0x20, true},
      {0x01A554, fn_01_A554_M1X0, 0, 0, 0, 0x03, 0, 0, 0x10, 0x06, 0x00, true},
      // The step of $0603: clear (exit C), set (the code at $A91C, exit B).
      {0x01A56F, fn_01_A56F_M1X0, 0, 0, 0, 0, 0, 0, 0x10, 0x06, 0x00, true},
      {0x01A56F, fn_01_A56F_M1X0, 0, 0, 0, 0, 1, 1, 0x12, 0x00, 0x20, true},
      // The counter steps: below ten (exit A), a place below the last
      // (exit C), the last (their shared code).
      {0x01A589, fn_01_A589_M1X0, 3, 2, 4, 0, 0, 0, 0x10, 0x06, 0x02, true},
      {0x01A589, fn_01_A589_M1X0, 9, 2, 4, 0, 0, 0, 0x10, 0x08, 0x02, false},
      {0x01A589, fn_01_A589_M1X0, 9, 4, 4, 0, 0, 1, 0x0C, 0x06, 0x20, true},
      {0x01A5BE, bank_01_A5BE_M1X0, 3, 2, 4, 0, 0, 0, 0x10, 0x06, 0x02, true},
      {0x01A5BE, bank_01_A5BE_M1X0, 9, 2, 4, 0, 0, 0, 0x10, 0x08, 0x02, false},
      {0x01A5BE, bank_01_A5BE_M1X0, 9, 4, 4, 0, 0, 1, 0x12, 0x00, 0x20, true},
      {0x01A5F7, fn_01_A5F7_M1X0, 3, 2, 4, 0, 0, 0, 0x10, 0x06, 0x02, true},
      {0x01A5F7, fn_01_A5F7_M1X0, 9, 2, 4, 0, 0, 0, 0x10, 0x08, 0x02, false},
      {0x01A5F7, fn_01_A5F7_M1X0, 9, 4, 4, 0, 0, 1, 0x12, 0x00, 0x20, true},
  };
  // Each case with the carry clear and set on entry: the sums clear it first.
  for (const Case &c : cases)
    for (uint8_t carry : {0, 1}) {
      GuestState st = StepState();
      st.c = carry;
      st.ram[0x0C01] = 0x10;
      st.ram[0x0C03] = 0x04;
      PutWord(&st, 0x0C0D, 0x2000);
      st.ram[0x0C0F] = c.counter;
      PutWord(&st, 0x0C79, c.place);
      PutWord(&st, 0x0C09, c.last);
      st.ram[0x0B48] = c.field;
      st.ram[0x0603] = c.flag0603;
      st.ram[0x0607] = c.flag0607;
      st.ram[0x0606] = 0x33;
      Put(&st, 0x0B33, {0x11, 0x12, 0x13, 0x14, 0x15});
      if (c.entry == 0x01A5BE) Put(&st, 0x0B45, {0x21, 0x22, 0x23, 0x24, 0x25});
      RunResult r = RunNative(c.entry, c.fn, st);
      EXPECT_EQ(r.result, 0u);
      EXPECT_EQ(r.db, 0x7E);
      EXPECT_EQ(r.s, kStackTop);
      EXPECT_EQ(r.ram[0x0C01], c.outer_after) << std::hex << c.entry << " " << (int)c.counter << " " << (int)c.place;
      EXPECT_EQ(r.ram[0x0C03], c.step_after) << std::hex << c.entry << " " << (int)c.counter << " " << (int)c.place;
      EXPECT_EQ(r.ram[0x0C78], c.report) << std::hex << c.entry;
      EXPECT_EQ(r.ram[0x037D], c.transfer ? 0x80 : 0x00) << std::hex << c.entry;
      if (c.entry == 0x01A554) {
        EXPECT_EQ(r.ram[0x5473], 0x38) << (int)c.field;
      }
      if (c.entry == 0x01A56F) {
        if (c.flag0603) {
          EXPECT_EQ(r.ram[0x0C7D], 0x33);
          EXPECT_EQ(r.ram[0x0323], 0xF8);  // the request posted through $DA0F
          EXPECT_EQ(r.ram[0x54B3], 0x38);
        } else {
          EXPECT_EQ(r.ram[0x0C09], 0x04);
          EXPECT_EQ(r.ram[0x54B3], 0x38);
        }
      }
      // The first row index of $A65C: $0D, $0D + $00C0 or $0D + $0100.
      if (c.counter) {
        const uint16_t first = c.entry == 0x01A589 ? 0x2000 : c.entry == 0x01A5BE ? 0x20C0 : 0x2100;
        EXPECT_EQ(Word(r, 0x0C0B), first) << std::hex << c.entry << " carry " << (int)carry;
      }
      if (c.counter == 9) {
        // The word stores take the table byte at the counter's place and $24.
        uint32_t row = c.entry == 0x01A589 ? 0x53B2 : c.entry == 0x01A5BE ? 0x5472 : 0x54B2;
        uint8_t low = c.entry == 0x01A589   ? (uint8_t)(0x11 + c.place)
                      : c.entry == 0x01A5BE ? (uint8_t)(0x21 + c.place)
                                            : GuestImage()[0x8000 + 0x30AA + c.place];
        EXPECT_EQ(Word(r, row + 0x2000), 0x2400 | low) << std::hex << c.entry;
      }
    }
}

// The shared code at $A8D7 (from the field step with an empty field, whose
// number at $7E:5472 is all blank): the six-digit $0C48 at $7E:5532 with
// $24 on two rows and, while $0607 is clear, the seven-digit $0C50 at
// $7E:55B0 with $2C.
TEST_F(Range01A000, FieldStepFinishesWithItsThreeNumbers) {
  for (uint8_t flag : {0x00, 0x01}) {
    GuestState st = StepState();
    st.ram[0x0C01] = 0x10;
    st.ram[0x0C03] = 0x04;
    st.ram[0x0607] = flag;
    Put(&st, 0x0C48, {6, 5, 4, 3, 2, 1});
    Put(&st, 0x0C50, {1, 1, 2, 3, 5, 8, 2});
    RunResult r = RunNative(0x01A554, fn_01_A554_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    ExpectTwoRowWords(r, 0x5532, 0x24, {6, 5, 4, 3, 2, 1}, "$0C48");
    if (flag) {
      for (uint32_t a = 0x55B0; a < 0x55C0; ++a) EXPECT_EQ(r.ram[a], 0x00) << std::hex << a;
    } else {
      ExpectTwoRowWords(r, 0x55B0, 0x2C, {1, 1, 2, 3, 5, 8, 2}, "$0C50");
    }
  }
}

// On an event, state $1A finishes with the five digits of $B0AA at
// $7E:54B2, the six-digit $0C58 at $7E:5532 and the seven-digit $0C60 at
// $7E:55B0 ($0603 and $0607 clear).
TEST_F(Range01A000, StateOneAFinishesWithItsThreeNumbers) {
  GuestState st = StepState();
  st.ram[0x0C01] = 0x1A;
  st.ram[0x0095] = 0x81;
  Put(&st, 0x0C58, {1, 2, 3, 4, 5, 6});
  Put(&st, 0x0C60, {7, 6, 5, 4, 3, 2, 1});
  RunResult r = RunNative(0x019F9A, fn_01_9F9A_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  std::vector<uint8_t> rom;
  for (int i = 0; i < 6; ++i) rom.push_back(ImageByteAt(0x01B0AA + i));  // test data
  ASSERT_NE(rom[5], 0) << "a leading zero would be left blank";
  ExpectRowWords(r, 0x54B2, 0x24, rom, "$B0AA");
  ExpectTwoRowWords(r, 0x5532, 0x24, {1, 2, 3, 4, 5, 6}, "$0C58");
  ExpectTwoRowWords(r, 0x55B0, 0x2C, {7, 6, 5, 4, 3, 2, 1}, "$0C60");
}

// ---------------------------------------------------------------------------
// Word writers into bank $7E.

// $A6B5 and $A6CC clear the carry before their first add, whatever it was,
// and return the carry of their second.
TEST_F(Range01A000, RowHelpersClearTheCarryAndReturnTheSecondAdds) {
  struct Case {
    uint16_t a;
    uint16_t first, second;
    uint8_t c;
  } cases[] = {{0x2411, 0x2456, 0x2466, 0}, {0xFFC0, 0x0005, 0x0016, 0}, {0xFFA0, 0xFFE5, 0xFFF5, 0},
               {0xFFB0, 0xFFF5, 0x0005, 1}};
  for (const Case &c : cases)
    for (uint8_t carry : {0, 1}) {
      GuestState st = DirectPageState();
      st.c = carry;
      st.a = c.a;
      PutWord(&st, 0x0C0D, 0x2000);
      PutWord(&st, 0x0C79, 0x0003);
      RunResult r = RunNative(0x01A6B5, bank_01_A6B5_M1X0, st);
      EXPECT_EQ(r.result, 0u);
      EXPECT_EQ(Word(r, 0x5532 + 0x2000), c.first) << std::hex << c.a << " " << (int)carry;
      EXPECT_EQ(Word(r, 0x5572 + 0x2000), c.second) << std::hex << c.a << " " << (int)carry;
      EXPECT_EQ(r.c, c.c) << std::hex << c.a << " " << (int)carry;
      EXPECT_EQ(r.x, 0x0003);
      EXPECT_EQ(r.m, 1);
    }
  // $A6CC with $0607 zero: the low byte of A plus $2C45, then plus $0010.
  for (uint8_t carry : {0, 1}) {
    GuestState st = DirectPageState();
    st.c = carry;
    st.a = 0x7711;
    PutWord(&st, 0x0C0D, 0x2000);
    PutWord(&st, 0x0C79, 0x0003);
    RunResult r = RunNative(0x01A6CC, bank_01_A6CC_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r, 0x55B2 + 0x2000), 0x2C56) << (int)carry;
    EXPECT_EQ(Word(r, 0x55F2 + 0x2000), 0x2C66) << (int)carry;
    EXPECT_EQ(r.c, 0) << (int)carry;
    EXPECT_EQ(r.x, 0x0003);
  }
}

TEST_F(Range01A000, CounterRows) {
  struct Case {
    uint8_t counter;
    uint16_t flag;  // the word at $0607
    uint8_t counter_after, z;
    bool extra;     // the rows at $55B2 and $55F2
  } cases[] = {{9, 0x0000, 0, 1, true}, {0x0A, 0x0000, 0x0B, 0, true}, {3, 0xFF00, 4, 0, true}, {3, 0x0001, 4, 0, false}};
  // The carry on entry does not count: the adds clear it first.
  for (const Case &c : cases)
    for (uint8_t carry : {0, 1}) {
      GuestState st = DirectPageState();
      st.c = carry;
      PutWord(&st, 0x0C0B, 0x1000);
      PutWord(&st, 0x0C0D, 0x2000);
      PutWord(&st, 0x0C79, 0x0003);
      st.ram[0x0C0F] = c.counter;
      st.ram[0x0C03] = 0x04;
      PutWord(&st, 0x0607, c.flag);
      RunResult r = RunNative(0x01A65C, bank_01_A65C_M1X0, st);
      EXPECT_EQ(r.result, 0u);
      uint16_t v = (uint16_t)(0x2400 | c.counter);
      EXPECT_EQ(Word(r, 0x53B2 + 0x1000), v);
      EXPECT_EQ(Word(r, 0x5532 + 0x2000), v + 0x45);
      EXPECT_EQ(Word(r, 0x5572 + 0x2000), v + 0x55);
      EXPECT_EQ(Word(r, 0x55F2 + 0x2000), c.extra ? v + 0x855 : 0);
      EXPECT_EQ(Word(r, 0x55B2 + 0x2000), c.extra ? v + 0x845 : 0);
      EXPECT_EQ(r.ram[0x0C0F], c.counter_after);
      EXPECT_EQ(r.ram[0x0C03], 0x06);
      EXPECT_EQ(r.ram[0x0C78], 0x02);
      EXPECT_EQ(r.ram[0x0323], 0xF8);  // the request posted through $DA0F
      EXPECT_EQ(r.z, c.z);
      EXPECT_EQ(r.x, c.z ? 0x0003 : 0x2000);
      if (c.z) {
        EXPECT_EQ(r.a, 0x2400);
      }
    }
}

TEST_F(Range01A000, PairWriters) {
  GuestState st = PlainState();
  st.d = 0x0C00;
  st.a = 0xFFC0;
  PutWord(&st, 0x0C0D, 0x2000);
  PutWord(&st, 0x0C79, 0x0005);
  RunResult r = RunNative(0x01A6B5, bank_01_A6B5_M1X0, st);
  EXPECT_EQ(Word(r, 0x7532), 0x0005);
  EXPECT_EQ(Word(r, 0x7572), 0x0016);  // plus $10 and the carry
  EXPECT_EQ(r.x, 0x0005);
  for (uint8_t flag : {0x00, 0x01}) {
    GuestState s2 = st;
    s2.a = 0x12F0;  // the high byte plays no part
    s2.ram[0x0607] = flag;
    RunResult q = RunNative(0x01A6CC, bank_01_A6CC_M1X0, s2);
    EXPECT_EQ(Word(q, 0x75B2), flag ? 0x0000 : 0x2D35);
    EXPECT_EQ(Word(q, 0x75F2), flag ? 0x0000 : 0x2D45);
    EXPECT_EQ(q.x, 0x0005);
  }
}

TEST_F(Range01A000, ListCopyWritesEveryLowByteAsAWord) {
  // An empty list: nothing written, then the transfer.
  GuestState st = DirectPageState();
  st.a = 0x0030;
  RunResult r = RunNative(0x01A7A6, fn_01_A7A6_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Word(r, 0x00D0), 0x0000);
  EXPECT_EQ(r.ram[0x037D], 0x80);
  // The transfer is entry 7 of $A001: DB:$A017 .. $A01E to $0380 .. $0387.
  for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(r.ram[0x0380 + k], ImageByteAt(0x01A017 + k)) << k;
  // Two records, the second with a zero low byte.
  PutWord(&st, 0x0030, 0x0100);
  Put(&st, 0x0100, {0x00, 0x50, 0x24, 0x03, 0x01, 0x02, 0x03, 0x40, 0x51, 0x00, 0x02, 0x00, 0xBB, 0x00, 0x00});
  r = RunNative(0x01A7A6, fn_01_A7A6_M1X0, st);
  EXPECT_EQ(Word(r, 0x5000), 0x2401);
  EXPECT_EQ(Word(r, 0x5004), 0x2403);
  EXPECT_EQ(Word(r, 0x5006), 0x0000);
  EXPECT_EQ(Word(r, 0x5140), 0x0000);
  EXPECT_EQ(Word(r, 0x5142), 0x00BB);
  EXPECT_EQ(Word(r, 0x00D0), 0x010D);  // at the closing $0000
  EXPECT_EQ(Word(r, 0x00D2), 0x5144);
  // The carry is cleared before the table offset is added: a set carry on
  // entry reads the same list.
  st.c = 1;
  RunResult rc = RunNative(0x01A7A6, fn_01_A7A6_M1X0, st);
  EXPECT_EQ(Word(rc, 0x5000), 0x2401);
  EXPECT_EQ(Word(rc, 0x5142), 0x00BB);
  EXPECT_EQ(Word(rc, 0x00D0), 0x010D);
  st.c = 0;
  // A count of 0 copies 256 bytes; an odd offset reads across two entries.
  GuestState big = DirectPageState();
  big.a = 0x0031;
  PutWord(&big, 0x0031, 0x0200);  // the high byte of $0030 and the low of $0032
  Put(&big, 0x0200, {0x00, 0x60, 0x38, 0x00});
  for (int i = 0; i < 256; ++i) big.ram[0x0204 + i] = (uint8_t)(i + 1);
  r = RunNative(0x01A7A6, fn_01_A7A6_M1X0, big);
  EXPECT_EQ(Word(r, 0x6000), 0x3801);
  EXPECT_EQ(Word(r, 0x61FE), 0x3800);
  EXPECT_EQ(Word(r, 0x6200), 0x0000);
}

// The list copy's record loop: the head $A7BD and the read $A7BF start
// blocks on the first pass (entered from the table look-up with 16-bit A)
// as on every later one, so each record, and the closing $0000 word, is
// read in a block of its own.
std::vector<uint32_t> *s_list_blocks;
void NoteListBlock(uint32_t block24, uint32_t) {
  if (s_list_blocks) s_list_blocks->push_back(block24 & 0xFFFF);
}
void NoListEntry(uint32_t) {}
const NativeProbe kListBlockProbe = {NoListEntry, NoteListBlock};

TEST_F(Range01A000, ListCopyStartsTheRecordLoopAtItsHeadAndItsReadOnEveryPass) {
  struct Case {
    const char *what;
    std::vector<uint8_t> list;  // at $0100, the pointer at $0030
    int records;
  } cases[] = {
      {"empty list", {0x00, 0x00}, 0},
      {"two records", {0x00, 0x50, 0x24, 0x01, 0x01, 0x40, 0x51, 0x00, 0x02, 0x00, 0xBB, 0x00, 0x00}, 2},
  };
  for (const Case &c : cases) {
    GuestState st = DirectPageState();
    st.a = 0x0030;
    PutWord(&st, 0x0030, 0x0100);
    for (size_t i = 0; i < c.list.size(); ++i) st.ram[0x0100 + i] = c.list[i];
    std::vector<uint32_t> blocks;
    s_list_blocks = &blocks;
    native_probe_set(&kListBlockProbe);
    RunResult r = RunNative(0x01A7A6, fn_01_A7A6_M1X0, st);
    native_probe_set(nullptr);
    s_list_blocks = nullptr;
    EXPECT_EQ(r.result, 0u) << c.what;
    const std::vector<uint32_t> head(blocks.begin(), blocks.begin() + std::min<size_t>(3, blocks.size()));
    EXPECT_EQ(head, (std::vector<uint32_t>{0xA7A6, 0xA7BD, 0xA7BF})) << c.what;
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), 0xA7BDu), c.records + 1) << c.what;
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), 0xA7BFu), c.records + 1) << c.what;
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), 0xA800u), 1) << c.what;
  }
}

// The counter steps compare the whole word $09/$0A with the place, add
// $00C0 to $0D in 16 bits (the carry out dropped) and store their words at
// the 24-bit sum $7E53B2 + X, in bank $7F from X = $AC4E on.
TEST_F(Range01A000, CounterStepsWholeWordsAndLongSums) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint16_t row, place, last;
    uint8_t step_after;
  } cases[] = {{0x01A589, fn_01_A589_M1X0, 0x2000, 0x0104, 0x0004, 0x08},
               {0x01A5F7, fn_01_A5F7_M1X0, 0x2000, 0x0104, 0x0004, 0x08},
               {0x01A5BE, bank_01_A5BE_M1X0, 0xFFF0, 0x0002, 0x0004, 0x08},
               {0x01A589, fn_01_A589_M1X0, 0xAC4E, 0x0002, 0x0002, 0x06}};
  for (const Case &c : cases) {
    GuestState st = StepState();
    st.ram[0x0C03] = 0x04;
    PutWord(&st, 0x0C0D, c.row);
    st.ram[0x0C0F] = 9;
    PutWord(&st, 0x0C79, c.place);
    PutWord(&st, 0x0C09, c.last);
    st.ram[0x0607] = 1;
    Put(&st, 0x0B33, {0x11, 0x12, 0x13});
    RunResult r = RunNative(c.entry, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0C03], c.step_after) << std::hex << c.entry << " " << c.row;
    if (c.entry == 0x01A5BE) {
      EXPECT_EQ(Word(r, 0x0C0B), 0x00B0);
    }
    if (c.row == 0xAC4E) {
      EXPECT_EQ(r.ram[0x10000], 0x13);  // $7F:0000, from $0B33 + 2
      EXPECT_EQ(r.ram[0x10001], 0x24);
      EXPECT_EQ(r.ram[0x0C01], 0x0C);  // the shared code at $A8B6
    }
  }
}

// The field test of $A529 runs the list $16 on both paths and the list $14
// only when the field is empty.
TEST_F(Range01A000, FieldTestRunsTheSecondListOnlyOnItsZeroPath) {
  for (uint8_t field : {0x00, 0x02}) {
    GuestState st = DirectPageState();
    PutWord(&st, 0x0014, 0x0100);
    PutWord(&st, 0x0016, 0x0110);
    Put(&st, 0x0100, {0x00, 0x60, 0x24, 0x01, 0x14, 0x00, 0x00});
    Put(&st, 0x0110, {0x02, 0x60, 0x24, 0x01, 0x16, 0x00, 0x00});
    st.ram[0x0B35] = field;
    ASSERT_EQ(Call(fn_01_A529_M1X0, st), 0u);
    EXPECT_EQ(Word(0x6002), 0x2416);
    EXPECT_EQ(Word(0x6000), field ? 0x0000 : 0x2414);
  }
}

// ---------------------------------------------------------------------------
// Void aliases.

// The aliases run their variant only with M = 1 and X = 0; otherwise the
// interpreter runs the routine from its own address in bank $01, whatever
// PB holds. $ADAB adds A to X in every width; $AA91 is one of the aliases
// that call their wrapper.
TEST_F(Range01A000, AliasesRunTheVariantOnlyInItsFlagState) {
  const AliasFlagCase cases[] = {{fn_01_ADAB, 1, 0, true}, {fn_01_ADAB, 0, 0, false}, {fn_01_ADAB, 1, 1, false},
                                 {fn_01_AA91, 1, 0, true}, {bank_01_AE0C, 1, 1, false}};
  for (const AliasFlagCase &c : cases) {
    GuestState st = PlainState();
    st.m = c.m;
    st.xf = c.xf;
    st.a = 0x0005;
    st.x = 0x0010;
    BootNative();
    EnterState(st);
    g_cpu.PB = 0x7E;
    g_cpu.host_return_valid = 0;
    interp_tier_reset_hit_count();
    uint64_t cycles = g_cpu.cycles;
    CallAliasUnderBound(c.alias);
    EXPECT_GT(g_cpu.cycles, cycles);
    if (c.alias == fn_01_ADAB) {
      EXPECT_EQ(interp_tier_hit_count() == 0, c.native) << "M" << +c.m << "X" << +c.xf;
      EXPECT_EQ(g_cpu.X, 0x0015) << "M" << +c.m << "X" << +c.xf;
    } else if (c.alias == fn_01_AA91) {
      // The wrapper ran: the slot's pattern $0400 at $00D0 and its row
      // index, before the tail call of $CC01.
      EXPECT_EQ(g_ram[0x00D0], 0x00);
      EXPECT_EQ(g_ram[0x00D1], 0x04);
    } else {
      EXPECT_GT(interp_tier_hit_count(), 0);
    }
    Shutdown();
  }
}

// An alias has no native caller to hand a yield to: called from a store hook
// of a run under the scheduler once the deadline has come, its entry yields
// and the alias reports the leak and ends the process.
void CallAliasAtTheDeadline(uint32_t, uint32_t) {
  interp_bridge_set_master_deadline(g_cpu.master_clock);
  CallAliasUnderBound(fn_01_ADAB);
}

void RunAliasAtTheDeadline() {
  // SEP #$20; REP #$10; LDX #0; JSL $01:A001; BRA *: the table-entry copy's
  // first store to $0380, made natively, calls the alias in M1X0.
  static const uint8_t code[] = {0xE2, 0x20, 0xC2, 0x10, 0xA2, 0x00, 0x00,
                                 0x22, 0x01, 0xA0, 0x01, 0x80, 0xFE};
  BootNative();
  EnterState(PlainState());
  memcpy(g_ram + 0x1800, code, sizeof code);
  g_cpu.S = kStackTop;
  g_cpu.host_return_valid = 0;
  static const CpuStageWindow window = {0x0380, 8, 0};
  cpu_set_stage_window(&window);
  cpu_set_stage_window_store_hook(CallAliasAtTheDeadline);
  interp_bridge_run_until_quiescent(&g_cpu, 0x001800);
}

TEST(Range01A000Death, AnAliasMeetingTheDeadlineAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(RunAliasAtTheDeadline(),
               "\\[recomp\\] non-local-return SKIP_1073741824 leaked past void alias fn_01_ADAB\n");
}

// ---------------------------------------------------------------------------
// The register stores of each entry's first case line against the values
// the routines' descriptions give (a wrong immediate in the image runs the
// same in both engines of the differential runs): the row offset of $A077
// ($40 times the row in A), the index of $A27E ($50 times ([$089D] XOR 3)
// minus 1, also under $A1A3) and the offset of the entry $0600 selects under
// $A495 ($80 times it), each through $D314.

void IndexWrites(const GuestState &st, WriteLog *w) {
  w->bank = st.db;
  BlockIndexWrites(st, w);
}

TEST(Range01A000Writes, RowOffsetsAndRecordOffsets) {
  CheckFirstCaseWrites({
      {0x01A077, [](const GuestState &st, WriteLog *w) { GuardedMultiplyWrites(st, 0x40, (uint8_t)st.a, w); }},
      {0x01A27E, IndexWrites},
      {0x01A1A3, IndexWrites},
      {0x01A495,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         GuardedMultiplyWrites(st, 0x80, st.ram[0x0600], w);
       }},
  });
}


// The steps and helpers whose stores are multiplies (DB = $01 throughout):
// the row builder's mark of row [$0B] under $A0B0 (a count of 2, so the
// sequence goes on) and alone; $A210's run into $A27E, also under $A1BF
// (an index of 2 ends the sequence after that one call); $A6F6 of the word
// at X by the byte at Y; $A75A's weighted sum; $A993's index, then the byte
// it leaves at $00D0 ($A27E: the product's low byte plus [$089F]) times $1E;
// and the record entries of $AE2A (5 times [$0600]) and $AF64 (6 times
// [$0601]).

void InDataBank(const GuestState &st, WriteLog *w) { w->bank = st.db; }

TEST(Range01A000Writes, StepsAndHelpersMultiply) {
  CheckFirstCaseWrites({
      {0x01A0B0,
       [](const GuestState &st, WriteLog *w) {
         InDataBank(st, w);
         ASSERT_NE(st.ram[(uint16_t)(st.d + 0x0B)], 6) << "a count of 6 would complete the sequence";
         RowMarkWrites(st, st.d, w);
       }},
      {0x01A0E7,
       [](const GuestState &st, WriteLog *w) {
         InDataBank(st, w);
         RowMarkWrites(st, st.d, w);
       }},
      {0x01A1BF, IndexWrites},
      {0x01A210, IndexWrites},
      {0x01A6F6,
       [](const GuestState &st, WriteLog *w) {
         InDataBank(st, w);
         WordTimesByteWrites(st, (uint16_t)(st.ram[st.x] | st.ram[st.x + 1] << 8), st.ram[st.y], w);
       }},
      {0x01A75A,
       [](const GuestState &st, WriteLog *w) {
         InDataBank(st, w);
         WeightedSumWrites(st, w);
       }},
      {0x01A993,
       [](const GuestState &st, WriteLog *w) {
         IndexWrites(st, w);
         const uint8_t m = (uint8_t)((st.ram[0x089D] ^ 3) - 1);
         GuardedMultiplyWrites(st, 0x1E, (uint8_t)(0x50 * m + st.ram[0x089F]), w);
       }},
      {0x01AE2A,
       [](const GuestState &st, WriteLog *w) {
         InDataBank(st, w);
         GuardedMultiplyWrites(st, 0x05, st.ram[0x0600], w);
       }},
      {0x01AF64,
       [](const GuestState &st, WriteLog *w) {
         InDataBank(st, w);
         GuardedMultiplyWrites(st, 0x06, st.ram[0x0601], w);
       }},
  });
}

// The row step $A210 (through $A1BF) and the count step $A31E hand their
// near calls the registers and the word $00D2 their steps give, A with its
// high byte where they build it by XBA, on their case lines.
TEST(Range01A000Calls, RowStepsHandTheirNearCallsTheirRegisters) {
  using call_watch::Ab;
  using call_watch::kAny;
  using call_watch::Listed;
  for (const GuestState &st : CaseStates(0x01A210, "M1X0")) {
    std::vector<Listed> calls = {
        {0x01AA55, 0xA219, 2, kAny, st.x, 0x0C80, {{0x00D2, 0x0C70}}},
        {0x01AA55, 0xA232, 2, kAny, 0x0B33, 0x0C80, {{0x00D2, 0x0C88}}},
        {0x01AA55, 0xA241, 2, kAny, 0x0C30, 0x0C80, {{0x00D2, 0x0C90}}},
        {0x01A81D, 0xA24F, 2, Ab(0x24, 0x06), 0x5430, 0x0C80},
        {0x01A836, 0xA25D, 2, Ab(0x24, 0x06), 0x5530, 0x0C88},
    };
    if (st.ram[0x0607] == 0) calls.push_back({0x01A836, 0xA270, 2, Ab(0x2C, 0x06), 0x55B0, 0x0C90});
    calls.push_back({0x01A001, 0xA276, 2, kAny, 0x0007});
    calls.push_back({0x01DA0F, 0xA27B, 2, 0xF8});
    calls.push_back({0x01D314, 0xA287, 2, Ab((uint8_t)((st.ram[0x089D] ^ 3) - 1), 0x50)});
    call_watch::ExpectCalls(0x01A210, st, calls);
  }
  // The list copy ends in entry 7 of $A001 (a tail jump); the counter step's
  // shared code at $A8B6 draws the seven digits of $0C30 at $7E:55B0 with $2C.
  call_watch::ExpectSiteCalls({0x01A589}, {0x01A836, 0xA8C6, 2, Ab(0x2C, 0x06), 0x55B0, 0x0C30});
  // $A56F with $0603 set runs the code at $A91C: block $10.
  call_watch::ExpectSiteCalls({0x01A56F}, {0x01A7A6, 0xA923, 2, 0x10});
  // $AF23 marks $0C00 and $0C74 with $80 while $A495 runs.
  int marked = 0;
  for (const GuestState &st : CaseStates(0x01AF23, "M1X0")) {
    RunResult r;
    for (const call_watch::Call &c :
         call_watch::CallsFrom(0x01AF23, st, 0x01A495, 0xAF2B, 2, &r, {0x0C00, 0x0C74})) {
      ASSERT_EQ(c.words.size(), 2u);
      EXPECT_EQ(c.words[0] & 0xFF, 0x80);
      EXPECT_EQ(c.words[1] & 0xFF, 0x80);
      ++marked;
    }
  }
  EXPECT_GT(marked, 0);
  // $A495 stores $0B at $00DA before its first call ($AD52).
  int seen = 0;
  for (const GuestState &st : CaseStates(0x01A495, "M1X0")) {
    RunResult r;
    for (const call_watch::Call &c : call_watch::CallsFrom(0x01A495, st, 0x01AD52, 0xA4A8, 2, &r, {0x00DA})) {
      ASSERT_EQ(c.words.size(), 1u);
      EXPECT_EQ(c.words[0] & 0xFF, 0x0B);
      ++seen;
    }
  }
  EXPECT_GT(seen, 0);
  // The exits at $A3FD ($A56F, $A5F7) and $A501 (the countdown pairs) copy
  // entry 7 through $A001.
  call_watch::ExpectSiteCalls({0x01A56F, 0x01A5F7}, {0x01A001, 0xA400, 2, kAny, 0x0007});
  call_watch::ExpectSiteCalls({0x01A4B8, 0x01A4E0, 0x01A4EF}, {0x01A001, 0xA504, 2, kAny, 0x0007});
  // The step $A1BF hands $A210 the string $B0B0, and $B0B6 on its second
  // call (index 1).
  call_watch::ExpectSiteCalls({0x01A1BF}, {0x01A210, 0xA1C2, 2, kAny, 0xB0B0});
  call_watch::ExpectSiteCalls({0x01A1BF}, {0x01A210, 0xA1D4, 2, kAny, 0xB0B6});
  // The step $A1A3: the product through $A27E, the fill of $0017 + 1 words
  // from the word it leaves at $00D0 (also in D+$05), block $12.
  for (const GuestState &st : CaseStates(0x01A1A3, "M1X0"))
    call_watch::ExpectCalls(0x01A1A3, st,
                            {
                                {0x01A27E, 0xA1A3, 2},
                                {0x01A6F0, 0xA1AE, 2, kAny, 0x0017},
                                {0x01A7A6, 0xA1B3, 2, 0x12},
                            });
  // $A5F7 when the walk ends at position 4: D+$78 = 1 and the row from
  // $0C58 drawn at $7E:5532 with A = $2405.
  for (const GuestState &st : CaseStates(0x01A5F7, "M1X0")) {
    RunResult r;
    for (const call_watch::Call &c : call_watch::CallsFrom(0x01A5F7, st, 0x01A836, 0xA947, 2, &r, {0x0C78})) {
      ASSERT_EQ(c.words.size(), 1u);
      EXPECT_EQ(c.words[0] & 0xFF, 0x01);
      EXPECT_EQ(c.a, 0x2405);
      EXPECT_EQ(c.x, 0x5532);
      EXPECT_EQ(c.y, 0x0C58);
    }
  }
  // The shared code at $A8D7 that $A554 reaches: the request $F8, block
  // $0E, the rows from $0B45 and $0C48.
  call_watch::ExpectSiteCalls({0x01A554}, {0x01DA0F, 0xA8D9, 2, 0xF8});
  call_watch::ExpectSiteCalls({0x01A554}, {0x01A7A6, 0xA8DE, 2, 0x0E});
  call_watch::ExpectSiteCalls({0x01A554}, {0x01A81D, 0xA8F2, 2, Ab(0x24, 0x05), 0x5472, 0x0B45});
  call_watch::ExpectSiteCalls({0x01A554}, {0x01A836, 0xA8FD, 2, 0x05, 0x5532, 0x0C48});
  // From $A5BE the same call takes $24 as A's high byte from its own XBA, and
  // its step hands $A7A6 the block $0E; the exit at $A592 copies entry 7.
  call_watch::ExpectSiteCalls({0x01A5BE}, {0x01A836, 0xA8FD, 2, Ab(0x24, 0x05), 0x5532, 0x0C48});
  call_watch::ExpectSiteCalls({0x01A554}, {0x01A7A6, 0xA55C, 2, 0x0E});
  call_watch::ExpectSiteCalls({0x01A554, 0x01A589, 0x01A5BE}, {0x01A001, 0xA595, 2, kAny, 0x0007});
  // $A56F with $0603 clear: block $10.
  for (const GuestState &st : CaseStates(0x01A56F, "M1X0"))
    if (st.ram[0x0603] == 0) call_watch::ExpectCalls(0x01A56F, st, {{0x01A7A6, 0xA57D, 2, 0x10}});
  // The summary step $A993: the clear, the product of $00D0 and 30, the
  // conversion and the seven sums with their destinations.
  for (const GuestState &st : CaseStates(0x01A993, "M1X0"))
    call_watch::ExpectCalls(0x01A993, st,
                            {
                                {0x01A6EA, 0xA996, 2, kAny, 0x005F},
                                {0x01A27E, 0xA999, 2},
                                {0x01D314, 0xA9A2, 2, 0x1E},
                                {0x01A724, 0xA9B2, 2, kAny, 0x0000},
                                {0x01AA55, 0xA9C9, 2, kAny, 0x0B33, 0x0610, {{0x00D2, 0x0C30}}},
                                {0x01AA55, 0xA9D8, 2, kAny, 0x0C68, 0x0B33, {{0x00D2, 0x0C38}}},
                                {0x01AA55, 0xA9E7, 2, kAny, 0x0C38, 0x0610, {{0x00D2, 0x0C40}}},
                                {0x01AA55, 0xA9F6, 2, kAny, 0x0C38, 0x0B45, {{0x00D2, 0x0C48}}},
                                {0x01AA55, 0xAA05, 2, kAny, 0x0C48, 0x0610, {{0x00D2, 0x0C50}}},
                                {0x01AA55, 0xAA14, 2, kAny, 0x0C48, 0xB0AA, {{0x00D2, 0x0C58}}},
                                {0x01AA55, 0xAA23, 2, kAny, 0x0C58, 0x0610, {{0x00D2, 0x0C60}}},
                            });
  // The countdown pair $A4B8/$A4E0: when D+$78 runs out, the block ($26 or
  // $22 by D+$10, or $24) and the request with X = 7.
  for (uint32_t entry : {0x01A4B8u, 0x01A4E0u})
    for (const GuestState &st : CaseStates(entry, "M1X0")) {
      std::vector<Listed> calls;
      if (st.ram[0x0C78] == 1) {
        const bool first = entry == 0x01A4B8;
        calls.push_back({0x01A7A6, (uint16_t)(first ? 0xA4C6 : 0xA4E6), 2, first ? (st.ram[0x0C10] ? 0x26 : 0x22) : 0x24});
        calls.push_back({0x01A001, 0xA4D4, 2, kAny, 0x0007});
      }
      call_watch::ExpectCalls(entry, st, calls);
    }
  // The threshold step $AAD9 on its case lines that go on to the steps after
  // it: each pass that finds the value at $0614 past the next threshold
  // posts the sound request $F5 through $DA16 and sets D+$78 = $20.
  for (const GuestState &st : CaseStates(0x01AAD9, "M1X0")) {
    if (st.ram[0x0607] != 0 || st.call_size != 3) continue;  // the steps that go on past the request
    RunResult r;
    const std::vector<call_watch::Call> requests = call_watch::CallsFrom(0x01AAD9, st, 0x01DA16, 0xAB0A, 2, &r);
    EXPECT_FALSE(requests.empty());
    for (const call_watch::Call &c : requests) EXPECT_EQ(c.a & 0xFF, 0xF5);
    EXPECT_EQ(r.ram[0x0C78], 0x20);
    // $7E:56BC is the new $7E:567C plus $10; the continuation by D+$01: $0E
    // stores $20 there, any other value adds 2 and copies $0606 to D+$7D.
    EXPECT_EQ(Word(r, 0x56BC), (uint16_t)(Word(r, 0x567C) + 0x10));
    const uint8_t b01 = st.ram[0x0C01];
    EXPECT_EQ(r.ram[0x0C01], b01 == 0x0E ? 0x20 : (uint8_t)(b01 + 2)) << std::hex << (int)b01;
    if (b01 != 0x0E) {
      EXPECT_EQ(r.ram[0x0C7D], r.ram[0x0606]);
    }
  }
  for (const GuestState &st : CaseStates(0x01A31E, "M1X0"))
    call_watch::ExpectCalls(0x01A31E, st,
                            {
                                {0x01A96E, 0xA327, 2, kAny, 0x0C40, kAny, {{0x00D2, 0x0C40}}},
                                {0x01AA55, 0xA32D, 2, kAny, kAny, 0x0C30},
                                {0x01A836, 0xA33B, 2, Ab(0x2C, 0x06), 0x55B0, 0x0C40},
                                {0x01A001, 0xA351, 2, kAny, 0x0007},
                                {0x01DA0F, 0xA356, 2, 0xF8},
                            });
}

}  // namespace
}  // namespace gamecode::range_01A000

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own
