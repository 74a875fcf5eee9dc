// The generated routines of bank 01 $A000-$AFFF on the reconstructed image:
// their dispatch rows and names, the table-entry copy and row helpers, and
// the save-RAM routines (check values, checks, seals, area checks and
// copies, the format, record offsets, the early-return test and the index
// additions), run natively.

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "harness.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"

// Every entry of the range built so far: address and name prefix.
#define KVL_RANGE_ROWS(X)                                                                  \
  X(A001, fn) X(A077, bank) X(A08A, fn) X(A09C, fn) X(AB1E, fn) X(AB7C, fn) X(AB7F, bank) \
  X(AB94, fn) X(ABAD, fn) X(ACB7, fn) X(ACCA, bank) X(ACD5, fn) X(ACFB, fn) X(AD08, fn)   \
  X(AD3A, fn) X(AD52, bank) X(AD69, fn) X(AD85, fn) X(AD8A, fn) X(AD99, fn) X(ADAB, fn)   \
  X(ADAE, fn) X(A96E, bank) X(A993, fn) X(AA49, fn) X(AA55, fn) X(AA82, fn) X(AA91, fn)    \
  X(AAA0, fn) X(AAB5, fn) X(AAB6, fn) X(A6EA, bank) X(A6F0, bank) X(A6F6, fn) X(A724, bank)   \
  X(A75A, fn) X(AAC2, fn) X(AAD9, fn) X(A808, bank) X(A81D, fn) X(A836, bank) X(A859, fn)  \
  X(A517, bank) X(A529, fn) X(A54F, fn) X(A632, fn) X(A635, fn) X(A644, fn)

#define KVL_DECLARE(a, p)                   \
  uint32_t p##_01_##a##_M1X0(CpuState *cpu); \
  void p##_01_##a(CpuState *cpu);
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE

namespace gamecode {
namespace {

class Range01A000 : public ::testing::Test {
 protected:
  void TearDown() override {
    interp_bridge_set_master_deadline(0);
    Shutdown();
  }
};

uint16_t Word(uint32_t off) { return (uint16_t)(g_ram[off] | g_ram[off + 1] << 8); }

// Boots, enters the state (PB = $01), runs `before` (save RAM and the like),
// then fn.
uint32_t Call(RecompFn fn, const GuestState &st, const std::function<void()> &before = {}) {
  BootNative();
  EnterState(st);
  g_cpu.PB = 0x01;
  if (before) before();
  interp_tier_reset_hit_count();
  return fn(&g_cpu);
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
  struct Expect {
    uint32_t addr;
    RecompFn m1x0;
  } rows[] = {
#define KVL_ROW(a, p) {0x01##a, p##_01_##a##_M1X0},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  };
  EXPECT_EQ(DispatchRowsIn(0x01A000, 0x01AFFF), sizeof rows / sizeof rows[0]);
  for (const Expect &e : rows) EXPECT_TRUE(RowHoldsOnly(e.addr, 2, e.m1x0));
  void (*aliases[])(CpuState *) = {
#define KVL_ALIAS(a, p) p##_01_##a,
      KVL_RANGE_ROWS(KVL_ALIAS)
#undef KVL_ALIAS
  };
  for (auto *a : aliases) EXPECT_NE(a, nullptr);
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
}

// ---------------------------------------------------------------------------
// Index additions and the check-value store.

TEST_F(Range01A000, IndexAdditions) {
  struct Case {
    bool wide;      // $ADAE (the high byte of the addend at $00D9)
    uint8_t a, d9;  // the addend
    uint16_t x, sum;
    uint8_t c, z, d9_after;
  } cases[] = {{false, 0x00, 0x55, 0x1234, 0x1234, 0, 0, 0x00}, {false, 0x00, 0x55, 0x0000, 0x0000, 0, 1, 0x00},
               {false, 0x20, 0x00, 0xFFF0, 0x0010, 1, 0, 0x00}, {true, 0x10, 0x02, 0x0100, 0x0310, 0, 0, 0x02},
               {true, 0x00, 0x01, 0xFF00, 0x0000, 1, 1, 0x01}};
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
  for (uint32_t i = 0x1001; i < 0x2000; i += 0x33) EXPECT_EQ(Sram((uint16_t)i), Pattern(i)) << std::hex << i;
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
  struct Case {
    uint16_t a, base, x;
  } cases[] = {{0x0000, 0x4000, 0x4000}, {0x0002, 0x1000, 0x1100}, {0x3412, 0x0000, 0x0900}, {0x0012, 0x0000, 0x0900}};
  for (const Case &c : cases) {
    GuestState st = SaveState();
    st.a = c.a;
    PutWord(&st, 0x00D6, c.base);
    ASSERT_EQ(Call(bank_01_AD52_M1X0, st), 0u);
    EXPECT_EQ(g_cpu.X, c.x) << std::hex << c.a;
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
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.db = 0x01;  // the bank of the constants at $B086 and $B0AA
    st.dec = 0;
    st.ram[0x0C00] = c.state;
    st.ram[0x0603] = c.s0603;
    for (int i = 0; i < 7; ++i) st.ram[0x0610 + i] = (uint8_t)(i + 1);
    for (int i = 0; i < 6; ++i) st.ram[0x0B33 + i] = 9, st.ram[0x0B45 + i] = 1, st.ram[0x0C68 + i] = (uint8_t)i;
    ASSERT_EQ(Call(fn_01_A993_M1X0, st), 0u) << (int)c.state;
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
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.db = 0x01;
    st.dec = 0;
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
    } else {
      EXPECT_EQ(g_cpu.X, 0x0007);
      EXPECT_EQ(g_cpu.Y, 0x0006);
      EXPECT_EQ(g_ram[0x00D2], 0x01);
    }
    EXPECT_EQ(g_cpu.m_flag, 1);
  }
  // Counts are added, never cleared: a count above $FF carries upward.
  GuestState st = PlainState();
  st.d = 0x0C00;
  st.db = 0x01;
  st.dec = 0;
  st.x = 0x0000;
  st.ram[0x0C30] = 0xFF;
  st.ram[0x00D0] = 10;
  ASSERT_EQ(Call(bank_01_A724_M1X0, st), 0u);
  EXPECT_EQ(g_ram[0x0C30], 0x00);
  EXPECT_EQ(g_ram[0x0C31], 0x01);
}

TEST_F(Range01A000, WeightedSumEndsInTheFourDigitAdd) {
  GuestState st = PlainState();
  st.d = 0x0C00;
  st.db = 0x01;
  st.dec = 0;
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
  GuestState zero = PlainState();
  zero.d = 0x0C00;
  zero.db = 0x01;
  zero.dec = 0;
  for (int i = 0; i < 4; ++i) zero.ram[0x0C48 + i] = a[i], zero.ram[0x0C4C + i] = b[i];
  ASSERT_EQ(Call(fn_01_A75A_M1X0, zero), 0u);
  uint8_t plain[4] = {1, 0, 1, 2};  // 2195 + 9906 = 12101
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_ram[0x0C4C + i], plain[i]) << i;
}

// ---------------------------------------------------------------------------
// Threshold table search and step.

TEST_F(Range01A000, ThresholdSearchStopsAtTheFirstEntryAbove) {
  // The image's table at $B0E2: $0010, $0020, $0030, $0100, $1000, $8000, $FFFF.
  struct Case {
    uint16_t value, offset;
  } cases[] = {{0x0005, 0}, {0x0010, 2}, {0x0035, 6}, {0x0100, 8}, {0xFFFE, 12}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.db = 0x01;
    st.dec = 0;
    PutWord(&st, 0x0614, c.value);
    ASSERT_EQ(Call(fn_01_AAC2_M1X0, st), 0u);
    EXPECT_EQ(Word(0x0C7B), c.offset) << c.value;
    EXPECT_EQ(g_cpu.X, c.offset);
    EXPECT_EQ(g_cpu.c_flag, 0);
    EXPECT_EQ(g_cpu.m_flag, 1);
  }
}

TEST_F(Range01A000, ThresholdStepDoesNothingWhile0607IsSet) {
  GuestState st = PlainState();
  st.d = 0x0C00;
  st.db = 0x01;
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
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x7E;
    st.a = c.a;
    st.y = 0x2000;
    st.x = 0x5100;
    for (size_t i = 0; i < c.bytes.size(); ++i) st.ram[0x2000 + i] = c.bytes[i];
    for (uint32_t w = 0x5100; w < 0x5180; w += 2) PutWord(&st, w, 0xAAAA);
    ASSERT_EQ(Call(c.fn, st), 0u) << c.what;
    for (size_t i = 0; i < c.row.size(); ++i) EXPECT_EQ(Word(0x5100 + 2 * i), c.row[i]) << c.what << " " << i;
    EXPECT_EQ(g_cpu.X, c.x) << c.what;
  }
  // Two rows: B = $FF and a byte of $BB wraps the first word, its carry goes
  // into the second.
  GuestState st = PlainState();
  st.db = 0x7E;
  st.dec = 0;
  st.a = 0xFF01;  // two bytes; the top one (bit 7 clear) is written first
  st.y = 0x2000;
  st.x = 0x5100;
  st.ram[0x2000] = 0xBB;
  st.ram[0x2001] = 0x01;
  ASSERT_EQ(Call(bank_01_A836_M1X0, st), 0u);
  EXPECT_EQ(Word(0x5100), 0xFF46);
  EXPECT_EQ(Word(0x5140), 0xFF56);
  EXPECT_EQ(Word(0x5102), 0x0000);
  EXPECT_EQ(Word(0x5142), 0x0011);
  EXPECT_EQ(g_ram[0x0C70], 0xFF);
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
  for (const Case &c : cases) {
    GuestState st = PlainState();
    for (int i = 0; i < 6; ++i) st.ram[0x0095 + 2 * i] = c.bytes[i];
    ASSERT_EQ(Call(fn_01_A859_M1X0, st), 0u);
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
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.db = 0x01;
    st.dec = 0;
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
  GuestState st = PlainState();
  st.d = 0x0C00;
  st.db = 0x01;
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

}  // namespace
}  // namespace gamecode
