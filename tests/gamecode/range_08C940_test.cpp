// The generated routines of bank 08 from $C940 to $CCBA on the reconstructed
// image: the word fill $C940, the step dispatchers of the slot $8035's
// states with their steps and the common ending $CD0E, the VRAM uploads over
// DMA channel 0 ($CB2A and its callers), the list copy $CBA3, the record
// table builders $CC54, $CB77 and $CB3E and the table set-ups $CB06 and
// $CC31, run natively with D = $0C00 and DB = $08 as the slot sets them.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"
#include "snes/video/ppu.h"

// Entry, prefix, variant, slot.
#define KVL_RANGE_ROWS(X)                                                                            \
  X(C940, M0X0, 0) X(C96C, M1X0, 2) X(C979, M1X0, 2) X(C9B6, M1X0, 2) X(C9D7, M1X0, 2)                \
  X(CA3C, M1X0, 2) X(CA4B, M1X0, 2) X(CA5A, M1X0, 2) X(CA69, M1X0, 2) X(CA89, M1X0, 2)                \
  X(CB06, M1X0, 2) X(CB2A, M1X0, 2) X(CB3E, M0X0, 0) X(CB77, M0X0, 0) X(CBA3, M1X0, 2)                \
  X(CBC8, M1X0, 2) X(CBE4, M1X0, 2) X(CBF0, M1X0, 2) X(CC25, M1X0, 2) X(CC31, M1X0, 2)                \
  X(CC54, M1X0, 2) X(CCBA, M1X0, 2)

#define KVL_DECLARE(a, v, s) KVL_DECLARE_ENTRY(fn, 08, a, v)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE

namespace gamecode::range_08C940 {
namespace {

using namespace bank08;

constexpr uint16_t kC00 = 0x0C00;

class Range08C940 : public ShutdownAfterEach {};

// A step as the slot $8035 enters it: JSL, with the slot's DB and D pushed
// above the return address.
GuestState Step() {
  GuestState st = Far(kC00, 0x08);
  st.push_bytes = {0x00, 0x43, 0x21};
  return st;
}

TEST_F(Range08C940, EveryEntryHasItsRowAndAlias) {
  ExpectRowsAndAliases({
#define KVL_ROW(a, v, s) {0x08##a, s, fn_08_##a##_##v, fn_08_##a},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
}

// ---------------------------------------------------------------------------
// The DMA start and the uploads.

void UploadRegisters() {
  cpu_write8(&g_cpu, 0x00, 0x4300, 0x01);
  cpu_write8(&g_cpu, 0x00, 0x4301, 0x18);
  cpu_write8(&g_cpu, 0x00, 0x2115, 0x80);
  cpu_write8(&g_cpu, 0x00, 0x2116, 0x00);
  cpu_write8(&g_cpu, 0x00, 0x2117, 0x60);
}

TEST_F(Range08C940, DmaStartWritesTheCountFromXInOrder) {
  struct Case {
    uint16_t count;
    uint16_t last_word;  // VRAM word written last: $6000 + count / 2 - 1, wrapping
  } cases[] = {{0x0040, 0x601F}, {0x0000, 0x5FFF}};
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.x = c.count;
    for (uint32_t i = 0; i < 0x10000; ++i) st.ram[0x10000 + i] = (uint8_t)(i ^ (i >> 8));
    RunResult r = RunNative(0x08CB2A, fn_08_CB2A_M1X0, st, UploadRegisters);
    EXPECT_EQ(r.result, 0u);
    StoreList want;
    AddWord(want, 0x4302, 0x8000);
    want.push_back({0x4304, 0x7F});
    AddWord(want, 0x4305, c.count);
    want.push_back({0x420B, 0x01});
    EXPECT_EQ(Stores(r), want) << c.count;
    EXPECT_EQ(r.y, 0x8000);
    EXPECT_EQ(r.a & 0xFF, 0x01);
    // The last word moved came from the last two source bytes: a count of 0
    // moves 65536 bytes, the source wrapping within bank $7F.
    uint16_t src = (uint16_t)(0x8000 + (uint16_t)(c.count - 2));
    uint8_t lo = (uint8_t)(src ^ (src >> 8)), hi = (uint8_t)((src + 1) ^ ((src + 1) >> 8));
    EXPECT_EQ(g_snes->ppu->vram[c.last_word], (uint16_t)(hi << 8 | lo)) << c.count;
  }
}

// The uploads of states 4 and 2: the record of D+$EE to $01:8006, the
// block to VRAM $6000, then the next stream of D+$E6 to $01:F800; the
// pointers move by 3, 1 and 2.
TEST_F(Range08C940, UploadStepsAdvanceTheirPointers) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint16_t ec;
  } cases[] = {{0x08CA4B, fn_08_CA4B_M1X0, 0x0078}, {0x08CA69, fn_08_CA69_M1X0, 0x0080}};
  for (const Case &c : cases) {
    GuestState st = Step();
    PutWord(st.ram, kC00 + 0xEE, 0xA770);
    PutWord(st.ram, kC00 + 0xE8, 0xA76D);
    PutWord(st.ram, kC00 + 0xE6, 0xA779);
    st.ram[kC00 + 0xE2] = 0x00;
    RunResult r = RunNative(c.addr, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.d, 0x4321);
    EXPECT_EQ(r.db, 0x00);
    EXPECT_EQ(Word(r.ram, kC00 + 0xEE), 0xA773);
    EXPECT_EQ(Word(r.ram, kC00 + 0xE8), 0xA76E);
    EXPECT_EQ(Word(r.ram, kC00 + 0xE6), 0xA77B);
    EXPECT_EQ(Word(r.ram, kC00 + 0xEC), c.ec);
    EXPECT_EQ(Word(r.ram, 0x098A), c.ec);
    EXPECT_EQ(Word(r.ram, 0x0988), 0x0080);
    EXPECT_EQ(r.ram[0x0984], 0x5C);
    EXPECT_EQ(r.ram[0x0985], 0x00);
    EXPECT_EQ(r.ram[kC00 + 0xE4], 0x40);
    EXPECT_EQ(r.ram[kC00 + 0xE2], 0x02);
    EXPECT_EQ(r.ram[0x0040], 0x02);
    EXPECT_EQ(r.ram[0x0047], 0x80);
    EXPECT_EQ(r.ram[0x0048], 0x80);
    EXPECT_EQ(r.ram[0x070C], 0x10);
    StoreList dma;
    for (const auto &w : Stores(r))
      if ((w.first >= 0x4300 && w.first <= 0x4306) || w.first == 0x420B || w.first == 0x2116 || w.first == 0x2117)
        dma.push_back(w);
    ASSERT_EQ(dma.size(), 10u);
    StoreList head(dma.begin(), dma.begin() + 7);
    StoreList want;
    AddWord(want, 0x4300, 0x1801);
    AddWord(want, 0x2116, 0x6000);
    AddWord(want, 0x4302, 0x8000);
    want.push_back({0x4304, 0x7F});
    EXPECT_EQ(head, want);
    // DAS0 holds the count $01:8006 left in X.
    EXPECT_EQ(dma[7].first, 0x4305);
    EXPECT_EQ(dma[9], (std::pair<uint16_t, uint8_t>{0x420B, 0x01}));
  }
}

// ---------------------------------------------------------------------------
// The dispatchers, the shared steps and the common ending.

TEST_F(Range08C940, SharedStepsAndTheCommonEnding) {
  struct Case {
    const char *what;
    uint32_t addr;
    RecompFn fn;
    uint8_t delay;
    uint16_t cell;
    uint8_t value;
  } cases[] = {
      {"$CA89", 0x08CA89, fn_08_CA89_M1X0, 0x38, 0x0324, 0xEB},
      {"$CC25", 0x08CC25, fn_08_CC25_M1X0, 0x0C, 0x0045, 0x8F},
      {"$CBF0", 0x08CBF0, fn_08_CBF0_M1X0, 0x0C, 0x0047, 0x80},
  };
  for (const Case &c : cases) {
    GuestState st = Step();
    PutWord(st.ram, kC00 + 0xE2, 0x33FE);  // the low byte wraps, no carry
    PutWord(st.ram, kC00 + 0xE6, 0xA779);
    PutWord(st.ram, kC00 + 0xEC, 0x0091);
    st.ram[0x0323] = 0x10;
    RunResult r = RunNative(c.addr, c.fn, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.d, 0x4321) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(Word(r.ram, kC00 + 0xE2), 0x3300) << c.what;
    EXPECT_EQ(r.ram[kC00 + 0xE4], c.delay) << c.what;
    EXPECT_EQ(r.ram[c.cell], c.value) << c.what;
    if (c.addr == 0x08CA89) { EXPECT_EQ(r.ram[0x0326], st.ram[0x0326] | 0x20) << c.what; }  // bit 5 alone
    if (c.addr == 0x08CBF0) {
      EXPECT_EQ(Word(r.ram, kC00 + 0xE6), 0xA77B);
      EXPECT_EQ(Word(r.ram, 0x098A), 0x0091);
      EXPECT_EQ(Word(r.ram, 0x0988), 0x0080);
      EXPECT_EQ(r.ram[0x0323], 0x0F);
      EXPECT_EQ(r.ram[0x0326], 0x40);
    }
  }
  GuestState st = Step();
  RunResult r = RunNative(0x08CBE4, fn_08_CBE4_M1X0, st);
  EXPECT_EQ(r.ram[kC00 + 0xE4], 0x01);
  bool stored = false;
  for (const auto &w : ResponderLog()) stored |= w.first == 0x49 && w.second == 0x82;
  EXPECT_TRUE(stored);
}

TEST_F(Range08C940, LastStepWaitsOrStartsTheNextState) {
  for (uint8_t pending : {0x01, 0x00}) {
    GuestState st = Step();
    st.ram[0x0049] = pending;
    PutWord(st.ram, kC00 + 0xE0, 0x0004);
    PutWord(st.ram, kC00 + 0xE2, 0x0008);
    st.ram[kC00 + 0xE4] = 0x05;
    st.ram[0x070C] = 0x11;
    PutWord(st.ram, 0x070D, 0x2222);
    RunResult r = RunNative(0x08CBC8, fn_08_CBC8_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.d, 0x4321);
    EXPECT_EQ(r.ram[kC00 + 0xE4], 0x06) << +pending;
    EXPECT_EQ(Word(r.ram, kC00 + 0xE0), pending ? 0x0004 : 0x0006) << +pending;
    EXPECT_EQ(Word(r.ram, kC00 + 0xE2), pending ? 0x0008 : 0x0000) << +pending;
    EXPECT_EQ(r.ram[0x070C], pending ? 0x11 : 0x00) << +pending;
    EXPECT_EQ(Word(r.ram, 0x070D), pending ? 0x2222 : 0x0000) << +pending;
    StoreList want;
    if (!pending) AddWord(want, 0x420B, 0x0000);  // MDMAEN and HDMAEN by one word store
    EXPECT_EQ(Stores(r), want) << +pending;
  }
}

TEST_F(Range08C940, DispatchersTakeTheirTables) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
  } cases[] = {{0x08C96C, fn_08_C96C_M1X0}, {0x08CA3C, fn_08_CA3C_M1X0}, {0x08CA5A, fn_08_CA5A_M1X0}};
  for (const Case &c : cases) {
    GuestState st = Step();
    st.ram[kC00 + 0xE2] = 0x02;  // $CC25 in every table
    RunResult r = RunNative(c.addr, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.tier_calls, 0);
    EXPECT_EQ(r.ram[0x0045], 0x8F);
    EXPECT_EQ(r.ram[kC00 + 0xE2], 0x04);
  }
  // $E2 = 8 in $C96C: the interpreter runs the word read at $C979, the
  // first word after the table (the bytes of LDA #$04 there: $04A9, in
  // the work-RAM mirror; code placed there stores a mark and returns).
  GuestState st = Step();
  st.ram[kC00 + 0xE2] = 0x08;
  PutBytes(st.ram, 0x04A9, {0xA9, 0x5A, 0x8D, 0x00, 0x1F, 0x2B, 0xAB, 0x6B});
  RunResult r = RunNative(0x08C96C, fn_08_C96C_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_GT(r.tier_calls, 0);
  EXPECT_EQ(r.ram[0x1F00], 0x5A);
  EXPECT_EQ(r.d, 0x4321);
  EXPECT_EQ(r.s, kStackTop);
}

// ---------------------------------------------------------------------------
// The steps of state 6 and the list copy.

TEST_F(Range08C940, LevelStepRisesThenResets) {
  GuestState st = Step();
  st.ram[kC00 + 0xE6] = 0xFF;
  PutWord(st.ram, kC00 + 0xE0, 0x0006);
  PutWord(st.ram, kC00 + 0xE2, 0x0006);
  const uint8_t levels[] = {0x03, 0x07, 0x0B, 0x0F, 0x13, 0x17, 0x1B};
  for (uint8_t level : levels) {
    st.ram[0x0770] = 0x00;
    RunResult r = RunNative(0x08C979, fn_08_C979_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x0770], 0x80);
    EXPECT_EQ(r.ram[kC00 + 0xE6], level);
    EXPECT_EQ(r.ram[0x0771], 0x20 + level);
    EXPECT_EQ(r.ram[0x0772], 0x40 + level);
    EXPECT_EQ(r.ram[0x0773], 0x80 + level);
    EXPECT_EQ(r.ram[kC00 + 0xE4], 0x04);
    EXPECT_EQ(Word(r.ram, kC00 + 0xE2), 0x0006);
    st.ram = r.ram;
  }
  RunResult r = RunNative(0x08C979, fn_08_C979_M1X0, st);
  EXPECT_EQ(r.ram[kC00 + 0xE6], 0x1B);
  EXPECT_EQ(Word(r.ram, kC00 + 0xE0), 0x0000);
  EXPECT_EQ(Word(r.ram, kC00 + 0xE2), 0x0000);
  EXPECT_EQ(r.ram[kC00 + 0xE4], 0x00);
  EXPECT_EQ(r.ram[0x0324], 0x24);
  EXPECT_EQ(r.ram[0x0326], st.ram[0x0326] | 0x20);
}

// The edge of the level: a raised level of $1E still steps, $1F resets.
TEST_F(Range08C940, LevelStepStepsUpToOneBelowThirtyOne) {
  for (uint8_t level : {0x1A, 0x1B}) {
    GuestState st = Step();
    st.ram[kC00 + 0xE6] = level;
    PutWord(st.ram, kC00 + 0xE2, 0x0006);
    RunResult r = RunNative(0x08C979, fn_08_C979_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    const bool steps = level + 4 < 0x1F;
    EXPECT_EQ(r.ram[kC00 + 0xE6], steps ? level + 4 : level) << +level;
    EXPECT_EQ(r.ram[0x0771], steps ? 0x20 + level + 4 : st.ram[0x0771]) << +level;
    EXPECT_EQ(Word(r.ram, kC00 + 0xE2), steps ? 0x0006 : 0x0000) << +level;
  }
}

// The image's list at $A7CD: counts 3, 30 and 1, then 0.
TEST_F(Range08C940, ListCopyCountsAndEnd) {
  struct Case {
    uint16_t at, next;
    int words;
    uint16_t first;
  } cases[] = {{0xA7CD, 0xA7D3, 2, 0x7001}, {0xA7D3, 0xA7F5, 16, 0x7100}, {0xA7F5, 0xA7F9, 1, 0x7201}};
  for (const Case &c : cases) {
    GuestState st = Sub();
    PutWord(st.ram, kC00 + 0xE6, c.at);
    for (int i = 0; i < 16; ++i) PutWord(st.ram, 0x0580 + 2 * i, 0xEEEE);
    // No step adds or compares, and REP #$20 / SEP #$20 change only M: the
    // carry comes back as it went in (set on the odd rows).
    st.c = (uint8_t)((&c - cases) % 2);
    RunResult r = RunNative(0x08CBA3, fn_08_CBA3_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.z, 0);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.c, st.c) << std::hex << c.at;
    EXPECT_EQ(Word(r.ram, kC00 + 0xE6), c.next) << std::hex << c.at;
    for (int i = 0; i < 16; ++i) {
      uint16_t want = i < c.words ? (uint16_t)(c.first + (c.words == 16 ? i : i)) : 0xEEEE;
      EXPECT_EQ(Word(r.ram, 0x059E - 2 * i), want) << std::hex << c.at << " " << i;
    }
  }
  GuestState st = Sub();
  PutWord(st.ram, kC00 + 0xE6, 0xA7F9);
  st.x = 0x4444;
  st.c = 1;
  RunResult r = RunNative(0x08CBA3, fn_08_CBA3_M1X0, st);
  EXPECT_EQ(r.z, 1);
  EXPECT_EQ(r.c, 1);
  EXPECT_EQ(Word(r.ram, kC00 + 0xE6), 0xA7F9);
  EXPECT_EQ(r.x, 0x4444);
  EXPECT_EQ(r.y, 0xA7F9);
  EXPECT_EQ(r.a & 0xFF, 0x00);
}

TEST_F(Range08C940, RecordCopyStepEndsWithTheList) {
  GuestState st = Step();
  PutWord(st.ram, kC00 + 0xE6, 0xA7F5);
  st.ram[kC00 + 0xE2] = 0x04;
  RunResult r = RunNative(0x08C9B6, fn_08_C9B6_M1X0, st);
  EXPECT_EQ(r.ram[kC00 + 0xE4], 0x08);
  EXPECT_EQ(r.ram[kC00 + 0xE2], 0x04);
  EXPECT_EQ(r.ram[0x0048], 0x80);
  st.ram = r.ram;
  st.ram[0x0327] = 0x44;  // the test-and-set adds bits 0 and 5 alone
  r = RunNative(0x08C9B6, fn_08_C9B6_M1X0, st);
  EXPECT_EQ(r.ram[kC00 + 0xE6], 0xFF);
  EXPECT_EQ(r.ram[kC00 + 0xE7], 0xA7);
  EXPECT_EQ(r.ram[kC00 + 0xE4], 0x01);
  EXPECT_EQ(r.ram[kC00 + 0xE2], 0x06);
  EXPECT_EQ(r.ram[0x0327], 0x65);
  EXPECT_EQ(r.d, 0x4321);
}

// ---------------------------------------------------------------------------
// The record table builders.

TEST_F(Range08C940, RecordTableAt0100) {
  GuestState st = Sub();
  RunResult r = RunNative(0x08CC54, fn_08_CC54_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.m, 0);
  EXPECT_EQ(r.x, 0x00D0);
  EXPECT_EQ(r.y, 0x0000);
  int list = 0;  // the image's words at $A785: $1100 + $0103 i
  for (int rec = 0; rec < 36; ++rec) {
    int k = rec < 20 ? rec / 4 : (rec - 20) / 8, j = rec < 20 ? rec % 4 : (rec - 20) % 8;
    uint16_t base = rec < 20 ? 0x0040 : 0xA000;
    uint16_t first = rec == 32 ? 0xE0E0 : (uint16_t)(base + 0x2000 * k + 0x20 * j);
    EXPECT_EQ(Word(r.ram, 0x0100 + 4 * rec), first) << rec;
    EXPECT_EQ(Word(r.ram, 0x0102 + 4 * rec), (uint16_t)(0x1100 + 0x0103 * list++)) << rec;
  }
  for (int rec = 36; rec < 52; ++rec) {
    int k = (rec - 36) / 4, j = (rec - 36) % 4;
    EXPECT_EQ(Word(r.ram, 0x0100 + 4 * rec), 0xC080 + 0x0800 * k + 8 * j) << rec;
    EXPECT_EQ(Word(r.ram, 0x0102 + 4 * rec), 0x0900 + 4 * k + j) << rec;
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.ram[0x0300 + i], 0xAA) << i;
  EXPECT_EQ(r.ram[0x0308], 0xA8);
  for (int i = 9; i < 14; ++i) EXPECT_EQ(r.ram[0x0300 + i], 0x00) << i;
  EXPECT_EQ(Word(r.ram, kC00 + 0xE8), 0x0910);
  EXPECT_EQ(Word(r.ram, kC00 + 0xEC), 0xE080);
  EXPECT_EQ(Word(r.ram, kC00 + 0xE4), 0x0000);
}

// ---------------------------------------------------------------------------
// The fills and table set-ups.

TEST_F(Range08C940, WordFillAndTableSetUps) {
  {
    GuestState st = Sub();
    st.m = 0;
    st.a = 0x1FFF;
    st.x = 0x6000;
    st.y = 0x0001;
    RunResult r = RunNative(0x08C940, fn_08_C940_M0X0, st);
    EXPECT_EQ(r.ram[0x6000], 0xFF);
    EXPECT_EQ(r.ram[0x6001], 0x1F);
    EXPECT_EQ(r.ram[0x6002], 0x00);
    EXPECT_EQ(r.x, 0x6002);
    EXPECT_EQ(r.y, 0x0000);
    EXPECT_EQ(r.a, 0x1FFF);
  }
  for (uint16_t junk : {0x0000, 0xFFFF}) {
    GuestState st = Sub();
    st.a = junk;
    st.x = junk;
    st.y = junk;
    RunResult r = RunNative(0x08CB06, fn_08_CB06_M1X0, st);
    EXPECT_EQ(r.ram[0x0D00], 0x28);
    EXPECT_EQ(r.ram[0x0D01], 0xFF);
    EXPECT_EQ(r.ram[0x0D02], 0xA0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(r.ram[0x0D03 + i], 0xFF - i) << i;
    EXPECT_EQ(r.ram[0x0D23], 0x00);
    EXPECT_EQ(r.a & 0xFF, 0xDF);
    EXPECT_EQ(r.x, 0x0D23);
    EXPECT_EQ(r.y, 0x0000);
  }
  // The clear and the copy neither add nor compare: the carry comes back as
  // it went in.
  for (uint8_t carry : {0, 1}) {
    SCOPED_TRACE(+carry);
    GuestState st = Sub();
    for (int i = 0; i < 0x40; ++i) st.ram[0x0580 + i] = 0x77;
    st.c = carry;
    RunResult r = RunNative(0x08CC31, fn_08_CC31_M1X0, st);
    EXPECT_EQ(r.c, carry);
    for (int i = 0; i < 0x20; ++i) EXPECT_EQ(r.ram[0x0580 + i], 0x00) << i;
    EXPECT_EQ(Word(r.ram, 0x05A0), 0x6601);  // the image's list at $A887
    EXPECT_EQ(Word(r.ram, 0x05A2), 0x6602);
    EXPECT_EQ(Word(r.ram, 0x05A4), 0x6603);
    EXPECT_EQ(r.ram[0x05A6], 0x77);
    EXPECT_EQ(r.x, 0xA88D);
    EXPECT_EQ(r.y, 0x00A6);
    EXPECT_EQ(r.m, 1);
  }
}

// The register stores of each entry's first case: the set-up of the first
// step of the sequence at $C971, the two upload steps and their shared tail,
// and the transfer start alone.
TEST(Range08C940Writes, UploadStepsOnTheirFirstCase) {
  CheckFirstCaseStores({
      {0x08C9D7, "M1X0",
       [](const GuestState &st, WriteLog *w) {
         w->bank = 0x08;
         w->Byte(0x2101, 0x23);  // OBSEL: object tiles from VRAM $6000
         BlockUpload(w, UnpackedCount(0x10, 0x8012, kC00, 0x08, st.dec));
       }},
      // The record pointer $EE stands at $A770 and $A773 in these cases.
      {0x08CA4B, "M1X0",
       [](const GuestState &st, WriteLog *w) {
         w->bank = 0x08;
         BlockUpload(w, RecordCount(0xA770, st.dec));
       }},
      {0x08CA69, "M1X0",
       [](const GuestState &st, WriteLog *w) {
         w->bank = 0x08;
         BlockUpload(w, RecordCount(0xA773, st.dec));
       }},
      // Entered past the record fetch: the count is the X it is given.
      {0x08CCBA, "M1X0", [](const GuestState &st, WriteLog *w) { w->bank = 0x08; BlockUpload(w, st.x); }},
      {0x08CB2A, "M1X0",
       [](const GuestState &st, WriteLog *w) {
         w->bank = 0x08;
         w->Word(0x4302, 0x8000);
         w->Byte(0x4304, 0x7F);
         w->Word(0x4305, st.x);
         w->Byte(0x420B, 0x01);
       }},
  });
}

// The first step of the sequence at $C971 on its first case: the bytes and
// words it sets before and after its upload.
TEST(Range08C940Writes, FirstSequenceStepSetsItsVariables) {
  const std::vector<GuestState> states = CaseStates(0x08C9D7, "M1X0");
  ASSERT_FALSE(states.empty());
  GuestState st = states[0];
  st.ram[0x0326] = 0x00;  // so every bit the step sets shows
  RunResult r;
  ASSERT_TRUE(RunThroughRow(0x08C9D7, st, &r));
  EXPECT_EQ(r.ram[0x0040], 0x02);
  EXPECT_EQ(r.ram[0x0323], 0xEA);
  EXPECT_EQ(r.ram[0x0326], 0x40);
  EXPECT_EQ(Word(r.ram, 0x0762), 0x3000);
  EXPECT_EQ(r.ram[0x0770], 0x80);
  EXPECT_EQ(r.ram[0x0771], 0x20);
  EXPECT_EQ(r.ram[0x0772], 0x40);
  EXPECT_EQ(r.ram[0x0773], 0x80);
  EXPECT_EQ(r.ram[0x0047], 0x80);
  EXPECT_EQ(r.ram[0x0048], 0x80);
  EXPECT_EQ(r.ram[(uint16_t)(st.d + 0xE4)], 0x40);  // the delay before the next step
  // The first record of the image's list at $A7CD (count 3: two words) is in
  // the buffer from the top down, and the pointer stands at the next one.
  EXPECT_EQ(Word(r.ram, (uint16_t)(st.d + 0xE6)), 0xA7D3);
  EXPECT_EQ(Word(r.ram, 0x059E), 0x7001);
  EXPECT_EQ(Word(r.ram, 0x059C), 0x7002);
  // The block it has $01:8006 unpack to $7F:8000 is the one of the set
  // $10:$8012, as that slot unpacks it on its own.
  GuestState unpack = PlainState();
  unpack.a = 0x10;
  unpack.x = 0x8012;
  unpack.d = kC00;
  unpack.db = 0x08;
  unpack.dec = st.dec;
  unpack.call_size = 3;
  const DispatchEntry *row = DispatchRow(0x018006);
  ASSERT_TRUE(row && row->fn[2]);
  const RunResult u = RunNative(0x018006, row->fn[2], unpack);
  ASSERT_GT(u.x, 0);
  for (uint32_t i = 0; i < u.x; ++i) ASSERT_EQ(r.ram[0x18000 + i], u.ram[0x18000 + i]) << i;
  Shutdown();
}

}  // namespace
}  // namespace gamecode::range_08C940

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own
