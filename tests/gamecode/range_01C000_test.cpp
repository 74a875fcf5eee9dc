// The generated state handlers and tile-map utilities of bank 01
// $C000-$CFFF on the reconstructed image: the event, wait, countdown, blink
// and transition states with the state-advance exits they end in, the
// dispatchers, set-ups and cursor states of the 4 x 4 menus and the
// record-list build. The routines of bank 01 $D000-$DFFF they call are the
// image's stand-ins.
//
// Sections, in file order: Wait routines and state-advance exits; The blink
// states and the two-mode countdown; The priority blink on events; Tile-map
// utilities, called by JSR with the caller's D and DB; The routine frame;
// State-word transition handlers and the mode-0 exit states; The 4 x 4 menus
// of modes 1 and 2; The record-list build of state 0 of the record-list mode;
// The grid of numbered cells and the two-row block; The register stores of
// each entry's first case line.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "bank01_call_watch.h"
#include "bank01_chain_util.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"
#include "snes/snes.h"

#define KVL_RANGE_FN_ROWS(X) \
  X(C739) X(C758) X(C7AA) X(C8E9) X(C905) X(C946) X(C9BB) X(CA71) X(CA8B) X(CA9D) X(CB25) X(CC01) X(CC79) X(CD09) X(CD20) X(CDAA) X(CF6E) X(CFB6) X(CFED)
#define KVL_RANGE_BANK_ROWS(X) \
  X(C036) X(C06F) X(C07E) X(C116) X(C12B) X(C2A0) X(C2F5) X(C2FD) X(C303) X(C31A) X(C329) X(C350) \
  X(C363) X(C3B7) X(C3BD) X(C3CC) X(C867) X(C6CE) X(C771) X(C790) X(C799) X(C7A1) X(C7B3) X(C7BC) X(C89B) X(C91C) X(C94F) X(C957) X(C989) X(C98D) X(C9CA) X(C9EA) \
  X(CA53) X(CA62) X(CEC7) X(CEDA) X(CEE4)

uint32_t fn_01_CFB8_M0X0(CpuState *cpu);
void fn_01_CFB8(CpuState *cpu);

#define KVL_DECLARE_FN(a) KVL_DECLARE_ENTRY(fn, 01, a, M1X0)
#define KVL_DECLARE_BANK(a) KVL_DECLARE_ENTRY(bank, 01, a, M1X0)
KVL_RANGE_FN_ROWS(KVL_DECLARE_FN)
KVL_RANGE_BANK_ROWS(KVL_DECLARE_BANK)
#undef KVL_DECLARE_FN
#undef KVL_DECLARE_BANK

namespace gamecode::range_01C000 {
namespace {

class Range01C000 : public ShutdownClearingDeadline {};

constexpr uint16_t kDp = 0x0C00;    // the direct page of the dispatch chain

// The wait byte stored once with value (the harness's frame responder
// answers the store and clears it again), or not at all for 0.
void ExpectWaitArmed(uint8_t value) {
  std::vector<std::pair<uint32_t, uint8_t>> want;
  if (value) want.push_back({0x49, value});
  std::vector<std::pair<uint32_t, uint8_t>> got;
  for (const auto &e : ResponderLog())
    if (e.first == 0x49) got.push_back(e);
  EXPECT_EQ(got, want);
}

struct Entry {
  uint32_t addr;
  RecompFn fn;
};
constexpr Entry kC739{0x01C739, fn_01_C739_M1X0}, kC758{0x01C758, fn_01_C758_M1X0},
    kC771{0x01C771, bank_01_C771_M1X0}, kC790{0x01C790, bank_01_C790_M1X0},
    kC799{0x01C799, bank_01_C799_M1X0}, kC7A1{0x01C7A1, bank_01_C7A1_M1X0},
    kC7AA{0x01C7AA, fn_01_C7AA_M1X0}, kC7B3{0x01C7B3, bank_01_C7B3_M1X0},
    kC7BC{0x01C7BC, bank_01_C7BC_M1X0}, kC89B{0x01C89B, bank_01_C89B_M1X0},
    kCA53{0x01CA53, bank_01_CA53_M1X0}, kCA62{0x01CA62, bank_01_CA62_M1X0},
    kCA71{0x01CA71, fn_01_CA71_M1X0}, kCA8B{0x01CA8B, fn_01_CA8B_M1X0},
    kCA9D{0x01CA9D, fn_01_CA9D_M1X0}, kCB25{0x01CB25, fn_01_CB25_M1X0}, kCC01{0x01CC01, fn_01_CC01_M1X0},
    kCC79{0x01CC79, fn_01_CC79_M1X0}, kCD09{0x01CD09, fn_01_CD09_M1X0},
    kCD20{0x01CD20, fn_01_CD20_M1X0}, kCDAA{0x01CDAA, fn_01_CDAA_M1X0},
    kCEC7{0x01CEC7, bank_01_CEC7_M1X0}, kCEDA{0x01CEDA, bank_01_CEDA_M1X0},
    kCEE4{0x01CEE4, bank_01_CEE4_M1X0}, kCF6E{0x01CF6E, fn_01_CF6E_M1X0};
constexpr Entry kC036{0x01C036, bank_01_C036_M1X0}, kC8E9{0x01C8E9, fn_01_C8E9_M1X0},
    kC905{0x01C905, fn_01_C905_M1X0}, kC91C{0x01C91C, bank_01_C91C_M1X0},
    kC946{0x01C946, fn_01_C946_M1X0}, kC94F{0x01C94F, bank_01_C94F_M1X0},
    kC957{0x01C957, bank_01_C957_M1X0}, kC989{0x01C989, bank_01_C989_M1X0}, kC98D{0x01C98D, bank_01_C98D_M1X0},
    kC9BB{0x01C9BB, fn_01_C9BB_M1X0}, kC9CA{0x01C9CA, bank_01_C9CA_M1X0},
    kC3BD{0x01C3BD, bank_01_C3BD_M1X0}, kC6CE{0x01C6CE, bank_01_C6CE_M1X0},
    kC9EA{0x01C9EA, bank_01_C9EA_M1X0}, kCFB6{0x01CFB6, fn_01_CFB6_M1X0},
    kCFED{0x01CFED, fn_01_CFED_M1X0};
constexpr Entry kC06F{0x01C06F, bank_01_C06F_M1X0}, kC07E{0x01C07E, bank_01_C07E_M1X0},
    kC116{0x01C116, bank_01_C116_M1X0}, kC12B{0x01C12B, bank_01_C12B_M1X0},
    kC2A0{0x01C2A0, bank_01_C2A0_M1X0}, kC2F5{0x01C2F5, bank_01_C2F5_M1X0},
    kC2FD{0x01C2FD, bank_01_C2FD_M1X0}, kC303{0x01C303, bank_01_C303_M1X0},
    kC31A{0x01C31A, bank_01_C31A_M1X0}, kC329{0x01C329, bank_01_C329_M1X0},
    kC350{0x01C350, bank_01_C350_M1X0}, kC363{0x01C363, bank_01_C363_M1X0},
    kC3B7{0x01C3B7, bank_01_C3B7_M1X0}, kC867{0x01C867, bank_01_C867_M1X0},
    kC3CC{0x01C3CC, bank_01_C3CC_M1X0};

RunResult RunEntry(const Entry &e, const GuestState &st) { return RunNative(e.addr, e.fn, st); }

// Bytes of the run's work RAM that differ from the state's, outside the
// stack page the call used.
std::vector<uint32_t> Changed(const GuestState &st, const RunResult &r) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < st.ram.size(); ++i) {
    if (i >= 0x1F00 && i < 0x2000) continue;
    if (st.ram[i] != r.ram[i]) out.push_back(i);
  }
  return out;
}

TEST_F(Range01C000, EveryEntryHasItsRowWrapperAndAlias) {
  const size_t rows = ExpectRowsAndAliases({
#define KVL_ROW_FN(a) {0x01##a, 2, fn_01_##a##_M1X0, fn_01_##a},
#define KVL_ROW_BANK(a) {0x01##a, 2, bank_01_##a##_M1X0, bank_01_##a},
      KVL_RANGE_FN_ROWS(KVL_ROW_FN) KVL_RANGE_BANK_ROWS(KVL_ROW_BANK)
#undef KVL_ROW_FN
#undef KVL_ROW_BANK
      // The loop of the grid of cells, compiled for 16-bit A only.
      {0x01CFB8, 0, fn_01_CFB8_M0X0, fn_01_CFB8},
  });
  // The 15 rows of $C6D8-$CF29 that range_01C6D8_test.cpp checks, the 4 of
  // $CAAE-$CBCA that range_01CAAE_test.cpp checks and the 2 of $CCB5 and
  // $CDB8 that range_01CCB5_test.cpp checks.
  EXPECT_EQ(DispatchRowsIn(0x01C000, 0x01CFFF), rows + 15 + 4 + 2);
  EXPECT_EQ(DispatchRow(0x01C73A), nullptr);
}

// ---------------------------------------------------------------------------
// Wait routines and state-advance exits.

TEST_F(Range01C000, WaitRoutinesHoldWhileTheWaitByteIsSetAndAdvanceOnceClear) {
  struct Case {
    Entry e;
    uint8_t level;  // direct-page offset of the state word
    uint8_t wait;
    uint16_t word, after;
  } cases[] = {
      {kC739, 0x03, 0x81, 0x0004, 0x0004}, {kC739, 0x03, 0x00, 0x0004, 0x0006},
      {kC758, 0x05, 0x01, 0x0002, 0x0002}, {kC758, 0x05, 0x00, 0x0002, 0x0004},
      {kC771, 0x07, 0xFF, 0x0006, 0x0006}, {kC771, 0x07, 0x00, 0x0006, 0x0008},
      // The advance is two 8-bit increments of the low byte.
      {kC739, 0x03, 0x00, 0x00FE, 0x0000}, {kC758, 0x05, 0x00, 0x01FE, 0x0100},
      {kC771, 0x07, 0x00, 0x02FF, 0x0201},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.e.addr << " wait " << +c.wait << " word "
                                    << c.word);
    GuestState st = Handler();
    st.ram[0x49] = c.wait;
    for (uint8_t lv = 0x01; lv <= 0x09; lv += 2) PutWord(&st, kDp + lv, 0x4242);
    PutWord(&st, kDp + c.level, c.word);
    RunResult r = RunEntry(c.e, st);
    ExpectChainExit(r);
    EXPECT_EQ(Word(r, kDp + c.level), c.after);
    EXPECT_EQ(r.ram[0x49], c.wait) << "nothing here clears the wait byte";
    for (uint8_t lv = 0x01; lv <= 0x09; lv += 2)
      if (lv != c.level) {
        EXPECT_EQ(Word(r, kDp + lv), 0x4242) << +lv;
      }
    Shutdown();
  }
}

TEST_F(Range01C000, CountdownRoutinesAdvanceOnTheCallThatReachesZero) {
  struct Case {
    Entry e;
    uint8_t count;
    uint8_t level;
    uint8_t wait_after;  // stored in $0049 ($00: no store)
    bool advanced;
  } cases[] = {
      {kC7A1, 0x05, 0x09, 0x00, false}, {kC7A1, 0x01, 0x09, 0x00, true},
      {kC7A1, 0x00, 0x09, 0x00, false}, {kC7AA, 0x02, 0x03, 0x00, false},
      {kC7AA, 0x01, 0x03, 0x82, true},  {kC7AA, 0x00, 0x03, 0x00, false},
      {kC7B3, 0x09, 0x05, 0x00, false}, {kC7B3, 0x01, 0x05, 0x82, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.e.addr << " count " << +c.count);
    GuestState st = Handler();
    st.ram[kDp + 0x78] = c.count;
    PutWord(&st, kDp + c.level, 0x0010);
    RunResult r = RunEntry(c.e, st);
    ExpectChainExit(r);
    EXPECT_EQ(r.ram[kDp + 0x78], (uint8_t)(c.count - 1));
    EXPECT_EQ(Word(r, kDp + c.level), c.advanced ? 0x0012 : 0x0010);
    ExpectWaitArmed(c.wait_after);
    std::vector<uint32_t> changed = Changed(st, r);
    EXPECT_EQ(changed.size(), 1u + (c.advanced ? 1u : 0u));
    Shutdown();
  }
}

// A count entered at $00 wraps to $FF and takes 255 further calls.
TEST_F(Range01C000, CountdownFromZeroNeedsTwoHundredFiftyFiveMoreCalls) {
  GuestState st = Handler();
  st.ram[kDp + 0x78] = 0x00;
  int calls = 0;
  while (st.ram[kDp + 0x09] == 0 && calls < 300) {
    RunResult r = RunEntry(kC7A1, st);
    ExpectChainExit(r);
    st.ram = r.ram;
    ++calls;
    Shutdown();
  }
  EXPECT_EQ(calls, 256);
  EXPECT_EQ(st.ram[kDp + 0x09], 0x02);
}

// ---------------------------------------------------------------------------
// The blink states and the two-mode countdown.

// The 64 attribute bytes from $7E:5001 + offset, every other byte.
std::vector<uint8_t> Attributes(const std::vector<uint8_t> &ram, uint16_t offset) {
  std::vector<uint8_t> out;
  for (uint32_t k = 0; k < 64; ++k) out.push_back(ram[0x5001 + offset + 2 * k]);
  return out;
}

GuestState BlinkState(uint8_t wait, uint8_t count, uint16_t offset) {
  GuestState st = Handler();
  st.ram[0x49] = wait;
  st.ram[kDp + 0x78] = count;
  PutWord(&st, kDp + 0x13, offset);
  PutWord(&st, kDp + 0x05, 0x000C);
  for (uint32_t i = 0; i < 0x10000; ++i) st.ram[0x5000 + i] = (uint8_t)(i * 13 + 5);
  return st;
}

TEST_F(Range01C000, BlinkTogglesThePriorityBitsWhenTheCountRunsOut) {
  struct Case {
    Entry e;
    uint8_t wait, count;
    uint16_t offset;
    uint16_t word_after;
    uint8_t count_after;
    bool toggled;
  } cases[] = {
      {kC799, 0x00, 0x05, 0x0000, 0x000E, 0x05, false},
      {kC799, 0x81, 0x05, 0x0000, 0x000C, 0x04, false},
      {kC799, 0x81, 0x01, 0x0000, 0x000C, 0x08, true},
      {kC799, 0x82, 0x01, 0x0040, 0x000C, 0x08, true},
      // $C790 first moves the level on by one state.
      {kC790, 0x00, 0x05, 0x0000, 0x0010, 0x05, false},
      {kC790, 0x81, 0x01, 0x0040, 0x000E, 0x08, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.e.addr << " wait " << +c.wait << " count "
                                    << +c.count);
    GuestState st = BlinkState(c.wait, c.count, c.offset);
    RunResult r = RunEntry(c.e, st);
    ExpectChainExit(r);
    EXPECT_EQ(Word(r, kDp + 0x05), c.word_after);
    EXPECT_EQ(r.ram[kDp + 0x78], c.count_after);
    EXPECT_EQ(r.ram[0x47], c.e.addr == 0x01C790 ? 0x80 : 0x00);
    std::vector<uint8_t> before = Attributes(st.ram, c.offset), after = Attributes(r.ram, c.offset);
    for (int k = 0; k < 64; ++k)
      EXPECT_EQ(after[k], c.toggled ? (uint8_t)(before[k] ^ 0x20) : before[k]) << k;
    // The tile numbers and the entries on either side stay.
    EXPECT_EQ(r.ram[0x5000 + c.offset], st.ram[0x5000 + c.offset]);
    EXPECT_EQ(r.ram[0x5000 + c.offset + 0x81], st.ram[0x5000 + c.offset + 0x81]);
    if (c.offset) {
      EXPECT_EQ(r.ram[0x5000 + c.offset - 1], st.ram[0x5000 + c.offset - 1]);
    }
    if (c.toggled) {
      // $A001 with X = $0017: the request block $A027-$A02E into $0380.
      EXPECT_EQ(r.ram[0x37D], 0x80);
      EXPECT_EQ(r.ram[0x37F], 0x80);
    }
    Shutdown();
  }
}

// An offset of $AFC0 carries the long indexed address into bank $7F.
TEST_F(Range01C000, BlinkCarriesIntoBank7F) {
  GuestState st = BlinkState(0x81, 0x01, 0xAFC0);
  RunResult r = RunEntry(kC799, st);
  ExpectChainExit(r);
  for (uint32_t k = 0; k < 64; ++k) {
    uint32_t off = 0xFFC1 + 2 * k;  // $7E:FFC1 ... $7E:FFFF, then $7F:0001 ...
    EXPECT_EQ(r.ram[off], (uint8_t)(st.ram[off] ^ 0x20)) << std::hex << off;
  }
  EXPECT_EQ(r.ram[0x10001], (uint8_t)(st.ram[0x10001] ^ 0x20));
  EXPECT_EQ(r.ram[0x1003F], (uint8_t)(st.ram[0x1003F] ^ 0x20));
  EXPECT_EQ(r.ram[0x10041], st.ram[0x10041]);
}

TEST_F(Range01C000, TwoModeCountdownFollowsItsTableByModeAndCount) {
  struct Case {
    uint8_t mode, count;
    uint8_t count_after;
    uint8_t r0775, r0774, r0670, mode_after;
    bool advanced;
  } cases[] = {
      {0x00, 0x01, 0x00, 0x00, 0x80, 0x88, 0x00, true},   // close
      {0x00, 0x05, 0x04, 0x11, 0x22, 0x33, 0x00, false},  // $FF9C, mode still 0
      {0x00, 0x00, 0xFF, 0x11, 0x22, 0x33, 0x00, false},
      {0x00, 0x09, 0x08, 0x11, 0x22, 0x33, 0x00, false},
      {0x01, 0x02, 0x00, 0x00, 0x80, 0x88, 0x00, true},   // $FF9C, close
      {0x01, 0x04, 0x02, 0x32, 0x80, 0x33, 0x01, false},  // $FFA6
      {0x01, 0x01, 0xFF, 0x62, 0x80, 0x33, 0x01, false},  // $FF90
      {0x01, 0x07, 0x05, 0x62, 0x80, 0x33, 0x01, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << +c.mode << " count " << +c.count);
    GuestState st = Handler();
    st.ram[kDp + 0x4F] = c.mode;
    st.ram[kDp + 0x78] = c.count;
    st.ram[0x0775] = 0x11;
    st.ram[0x0774] = 0x22;
    st.ram[0x0670] = 0x33;
    st.ram[0x0600] = 0x07;
    PutWord(&st, kDp + 0x09, 0x0004);
    RunResult r = RunEntry(kC7BC, st);
    ExpectChainExit(r);
    EXPECT_EQ(r.ram[kDp + 0x78], c.count_after);
    EXPECT_EQ(r.ram[0x0775], c.r0775);
    EXPECT_EQ(r.ram[0x0774], c.r0774);
    EXPECT_EQ(r.ram[0x0670], c.r0670);
    EXPECT_EQ(r.ram[kDp + 0x4F], c.mode_after);
    EXPECT_EQ(Word(r, kDp + 0x09), c.advanced ? 0x0006 : 0x0004);
    EXPECT_EQ(r.ram[0x0600], 0x07) << "restored after $FFA6";
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The priority blink on events.

TEST_F(Range01C000, EventBlinkEndsOnEventEightOrOne) {
  struct Case {
    uint8_t event_cell;  // event byte raised ($00: none)
    uint8_t count;
    uint16_t offset;
    uint8_t count_after;
    int attr;  // 0 unchanged, 1 toggled, 2 all set
  } cases[] = {
      {0x00, 0x01, 0x0000, 0x08, 1}, {0x00, 0x05, 0x0000, 0x04, 0},
      {0x00, 0x00, 0x0000, 0xFF, 0}, {0x97, 0x01, 0x0040, 0x08, 1},  // event 2
      {0x95, 0x01, 0x0040, 0x01, 2},                                  // event 1
      {0xA1, 0x05, 0x0000, 0x05, 2},                                  // event 8
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "event cell " << +c.event_cell << " count "
                                    << +c.count);
    GuestState st = BlinkState(0x00, c.count, c.offset);
    if (c.event_cell) st.ram[c.event_cell] = 0x80;
    RunResult r = RunEntry(kC89B, st);
    ExpectChainExit(r);
    EXPECT_EQ(r.ram[kDp + 0x78], c.count_after);
    EXPECT_EQ(Word(r, kDp + 0x05), c.attr == 2 ? 0x000E : 0x000C);
    ExpectWaitArmed(c.attr == 2 ? 0x82 : 0x00);
    std::vector<uint8_t> before = Attributes(st.ram, c.offset), after = Attributes(r.ram, c.offset);
    for (int k = 0; k < 64; ++k) {
      uint8_t want = c.attr == 0 ? before[k] : c.attr == 1 ? before[k] ^ 0x20 : before[k] | 0x20;
      EXPECT_EQ(after[k], want) << k;
    }
    EXPECT_EQ(r.ram[0x5000 + c.offset + 0x81], st.ram[0x5000 + c.offset + 0x81]) << "entry 64 is left alone";
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// Tile-map utilities, called by JSR with the caller's D and DB (here the
// menu record at $0C00 and DB = $01, so the scratch words $00D0-$00DF are
// the work-RAM bytes there).

// A normal RTS with 8-bit A and 16-bit index registers.
uint16_t Tile(const RunResult &r, uint32_t off) { return Word(r, off); }

TEST_F(Range01C000, FieldStepsSplitTheByteAndStepItsTwoLowBits) {
  struct Case {
    Entry e;
    uint8_t b;
    uint8_t upper, a;
    uint8_t n, z;
    uint8_t stepped;  // the caller's (A AND 3) + upper bits
  } cases[] = {
      {kCA53, 0xFF, 0xFC, 0x04, 0, 0, 0xFC}, {kCA62, 0xFF, 0xFC, 0x02, 0, 0, 0xFE},
      {kCA62, 0x00, 0x00, 0xFF, 1, 0, 0x03}, {kCA53, 0x03, 0x00, 0x04, 0, 0, 0x00},
      {kCA62, 0x01, 0x00, 0x00, 0, 1, 0x00}, {kCA53, 0xA6, 0xA4, 0x03, 0, 0, 0xA7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.e.addr << " " << +c.b);
    GuestState st = Utility();
    st.ram[0xD0] = 0x5A;
    st.ram[0xD1] = c.b;
    st.a = 0x7700;
    st.x = 0x1234;
    st.y = 0x4321;
    RunResult r = RunEntry(c.e, st);
    ExpectReturned(r);
    EXPECT_EQ(r.ram[0xD0], c.upper);
    EXPECT_EQ(r.ram[0xD1], c.b);
    EXPECT_EQ(r.a, 0x7700 | c.a) << "B kept";
    EXPECT_EQ(r.n, c.n);
    EXPECT_EQ(r.z, c.z);
    EXPECT_EQ(r.x, 0x1234);
    EXPECT_EQ(r.y, 0x4321);
    EXPECT_EQ((uint8_t)((r.a & 3) + r.ram[0xD0]), c.stepped);
  }
}

TEST_F(Range01C000, FixedSetUpsStoreTheirValues) {
  for (uint16_t d : {0x0C00, 0x0100}) {
    GuestState st = Utility();
    st.d = d;
    RunResult r = RunEntry(kCA71, st);
    ExpectReturned(r);
    EXPECT_EQ(Word(r, d + 0x12), 0x0000);
    EXPECT_EQ(Word(r, d + 0x74), 0x0040);
    EXPECT_EQ(Word(r, d + 0x49), 0x0100);
    EXPECT_EQ(Word(r, d + 0x0C), 0x1400);
    EXPECT_EQ(Word(r, d + 0x0E), 0x0C00);
    EXPECT_EQ(r.x, 0x0C00);
    EXPECT_EQ(Changed(st, r).size(), 4u) << "one nonzero byte in four of the words";
    Shutdown();
  }
  GuestState st = Utility();
  RunResult r = RunEntry(kCA8B, st);
  ExpectReturned(r);
  EXPECT_EQ(Word(r, 0x0102), 0x20B0);
  EXPECT_EQ(Word(r, 0x010A), 0x20B1);
  EXPECT_EQ(r.x, 0x20B1);
  EXPECT_EQ(r.a & 0xFF, 0x00);
  EXPECT_EQ(r.z, 1);
  Shutdown();
  st.ram[0x0300] = 0x55;
  r = RunEntry(kCA8B, st);
  EXPECT_EQ(r.ram[0x0300], 0x00);
  Shutdown();
  r = RunEntry(kCA9D, st);
  ExpectReturned(r);
  EXPECT_EQ(Word(r, 0x0112), 0x20E0);
  EXPECT_EQ(r.ram[0x0301], 0x0A);
  EXPECT_EQ(r.ram[0x0047], 0x80);
  EXPECT_EQ(r.x, 0x20E0);
  EXPECT_EQ(r.n, 1);
}

TEST_F(Range01C000, EntryOffsetIsTheBasePlusIndexTimesStep) {
  struct Case {
    uint8_t index;
    uint16_t base, step, x;
  } cases[] = {
      {0, 0x0356, 0x0100, 0x0356},
      {3, 0x0356, 0x0100, 0x0656},
      {1, 0x1234, 0x0040, 0x1274},
      // The carry of one addition enters the next: $FFFF + $FFFF gives
      // $FFFE with the carry set, and $FFFE + $0100 + 1 = $00FF.
      {2, 0x0100, 0xFFFF, 0x00FF},
  };
  // The REP #$21 clears a carry set on entry before the first addition;
  // the SEP #$20 of the return keeps the last addition's carry (the path of
  // index 0 adds nothing and keeps the caller's).
  for (const Case &c : cases)
    for (uint8_t carry : {0, 1}) {
      SCOPED_TRACE(testing::Message() << +c.index << " carry " << +carry);
      GuestState st = Utility();
      st.c = carry;
      st.ram[kDp + 0x70] = c.index;
      st.ram[kDp + 0x71] = 0x77;
      PutWord(&st, kDp + 0x47, c.base);
      PutWord(&st, kDp + 0x49, c.step);
      RunResult r = RunEntry(kCB25, st);
      ExpectReturned(r);
      EXPECT_EQ(r.x, c.x);
      EXPECT_EQ(Word(r, kDp + 0x70), 0x0000);
      uint32_t sum = 0;
      for (int k = 0; k < c.index; ++k) sum = (sum & 0xFFFF) + c.step + (sum >> 16);
      sum = (sum & 0xFFFF) + c.base + (sum >> 16);
      EXPECT_EQ(r.c, c.index ? sum >> 16 : carry);
      Shutdown();
    }
}

TEST_F(Range01C000, StripPaletteKeepsAllButThePaletteField) {
  struct Case {
    uint16_t x, y, bits;
  } cases[] = {
      {0x0100, 1, 0x0014},     // exactly two entries
      {0x0000, 0x20, 0x1C00},  // one row pair
      {0x0800, 0x80, 0x0800},  // four rows of the second map
      {0x0040, 3, 0x8004},     // bits outside the palette field set too
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.x << " " << c.y);
    GuestState st = Utility();
    // Entries with bit 8 (the character's ninth bit) both set and clear.
    for (uint32_t i = 0; i < 0x1000; ++i) st.ram[0x5000 + i] = (uint8_t)((i * 29 + 7) ^ (i >> 1));
    st.x = c.x;
    st.y = c.y;
    st.c = 1;
    PutWord(&st, 0xD0, c.bits);
    RunResult r = RunEntry(kCC01, st);
    ExpectReturned(r);
    EXPECT_EQ(r.x, (uint16_t)(c.x + 2 * c.y));
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.c, 0) << "cleared by the REP #$21, kept by the SEP #$20";
    std::set<uint32_t> touched;
    for (uint32_t k = 0; k < c.y; ++k) {
      touched.insert(0x5000 + c.x + 2 * k);
      touched.insert(0x5040 + c.x + 2 * k);
    }
    for (uint32_t off = 0x5000; off < 0x6000; off += 2) {
      uint16_t before = (uint16_t)(st.ram[off] | st.ram[off + 1] << 8);
      uint16_t want = touched.count(off) ? (uint16_t)((before & 0xE3FF) | c.bits) : before;
      EXPECT_EQ(Tile(r, off), want) << std::hex << off;
    }
  }
}

TEST_F(Range01C000, RepaintVisitsEntriesZeroToLastAndSkipsUnselectable) {
  struct Case {
    uint8_t last;
    std::vector<uint8_t> state;
  } cases[] = {{3, {0, 1, 0, 0}}, {0, {0}}, {2, {1, 1, 1}}};
  // Two fills: attribute bytes with bit 0 (the character's bit 8) clear and
  // set; entered with the carry clear and set (the REP #$21 clears it before
  // every addition). Two palettes: one with bits 2 and 4 of the field, one
  // with bit 3, so that each bit the mask clears is shown cleared.
  for (const Case &c : cases)
    for (uint8_t fill : {3, 4})
      for (uint8_t palette : {0x14, 0x08}) {
        SCOPED_TRACE(testing::Message() << +c.last << " fill " << +fill << " palette " << +palette);
        GuestState st = Utility();
        for (uint32_t i = 0; i < 0x800; ++i) st.ram[0x5000 + i] = (uint8_t)(i * 31 + fill);
        st.c = fill & 1;
        PutWord(&st, 0xD0, 0x0040);
        PutWord(&st, 0xD2, 0x5555);
        PutWord(&st, kDp + 0x49, 0x0080);
        st.ram[kDp + 0x14] = c.last;
        st.ram[kDp + 0x0D] = palette;
        for (size_t n = 0; n < c.state.size(); ++n) st.ram[kDp + 0x20 + n] = c.state[n];
        RunResult r = RunEntry(kCC79, st);
        ExpectReturned(r);
        EXPECT_EQ(Word(r, 0xD0), 0x0040 + (c.last + 1) * 0x80);
        EXPECT_EQ(Word(r, 0xD2), c.last + 1);
        EXPECT_EQ(r.a & 0xFF, c.last);
        EXPECT_EQ(r.z, 1);
        EXPECT_EQ(r.c, 1) << "the last CMP found the counter equal";
        for (uint32_t off = 0x5000; off < 0x5800; ++off) {
          uint32_t entry = (off - 0x5040) / 0x80;
          bool painted = off >= 0x5040 && entry <= c.last && c.state[entry] == 0 && (off & 1);
          uint8_t want = painted ? (uint8_t)((st.ram[off] & 0xE3) | palette) : st.ram[off];
          EXPECT_EQ(r.ram[off], want) << std::hex << off;
        }
        Shutdown();
      }
}

TEST_F(Range01C000, StridedFillStoresUpToTheEndOffset) {
  struct Case {
    uint16_t x, step, end;
    int count;
  } cases[] = {{0x5040, 2, 0x507C, 30}, {0x5040, 2, 0x5042, 1}, {0x5040, 0x40, 0x5680, 25}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.x << " " << c.step << " " << c.end);
    GuestState st = Utility();
    st.x = c.x;
    PutWord(&st, 0xD0, 0x0C3B);
    PutWord(&st, 0xD2, c.step);
    PutWord(&st, 0xDE, c.end);
    RunResult r = RunEntry(kCD09, st);
    ExpectReturned(r);
    EXPECT_EQ(r.x, c.end);
    int stored = 0;
    for (uint32_t off = 0x5000; off < 0x6000; off += 2)
      if (Tile(r, off) == 0x0C3B) {
        ++stored;
        EXPECT_EQ((off - c.x) % c.step, 0u) << std::hex << off;
      }
    EXPECT_EQ(stored, c.count);
    EXPECT_EQ(Tile(r, c.end), 0x0000) << "the end offset itself is not written";
  }
}

TEST_F(Range01C000, TileWordIgnoresTheHighByteOfA) {
  GuestState st = Utility();
  st.a = 0xFF3B;
  PutWord(&st, 0xD4, 0x0C00);
  RunResult r = RunEntry(kCDAA, st);
  ExpectReturned(r);
  EXPECT_EQ(Word(r, 0xD0), 0x0C3B);
}

// The addition starts with the carry cleared (REP #$21) and the return's SEP
// #$20 only narrows A: the carry is the addition's own.
TEST_F(Range01C000, TileWordLeavesTheCarryOfItsAddition) {
  const struct {
    uint16_t a, base, word;
    uint8_t carry;
  } cases[] = {{0x003B, 0x0C00, 0x0C3B, 0}, {0x00FF, 0xFF01, 0x0000, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.base);
    GuestState st = Utility();
    st.a = c.a;
    st.c = 1;
    PutWord(&st, 0xD4, c.base);
    RunResult r = RunEntry(kCDAA, st);
    ExpectReturned(r);
    EXPECT_EQ(Word(r, 0xD0), c.word);
    EXPECT_EQ(r.c, c.carry);
    Shutdown();
  }
}

// The scatter's two lists lie at the image's words $0D:8024 (values) and
// $0D:8026 (offsets) plus Y; bank $0D's $0000-$1FFF is low work RAM, where
// the tests lay them (in the test image the two lists overlap). Offset i is
// $1100 + 2i, so entry i goes to $7E:6100 + 2i; a value byte outside the
// offset list is $A0 + its place. The values are read back from the state.
// From entry FAR on, offset i is $B000 + 2i instead: $7F:0000 + 2i, past the
// tile maps, where the set-ups' other calls write nothing.
struct ScatterLists {
  std::vector<uint32_t> at;     // work-RAM address of each entry
  std::vector<uint16_t> value;  // and its word
};
ScatterLists LayScatterLists(GuestState *st, uint16_t y, int entries, int far = -1) {
  ScatterLists out;
  const uint16_t values = (uint16_t)(ImageWordAt(0x0D8024) + y), offsets = (uint16_t)(ImageWordAt(0x0D8026) + y);
  EXPECT_GE(values, y) << "no carry between the two additions";
  EXPECT_LE(std::max(values, offsets) + 2 * entries, 0x2000);
  const auto offset = [far](int i) { return (uint16_t)((far >= 0 && i >= far ? 0xB000 : 0x1100) + 2 * i); };
  for (int k = 0; k < 2 * entries; ++k) st->ram[values + k] = (uint8_t)(0xA0 + k);
  for (int i = 0; i < entries; ++i) PutWord(st, offsets + 2 * i, offset(i));
  for (int i = 0; i < entries; ++i) {
    out.at.push_back(0x5000u + offset(i));
    out.value.push_back((uint16_t)(st->ram[values + 2 * i] | st->ram[values + 2 * i + 1] << 8));
  }
  return out;
}

// REP #$21 clears the carry before the first addition, so a carry set on
// entry moves neither list.
TEST_F(Range01C000, ScatterStartsItsListsAtYWithTheCarrySet) {
  GuestState st = Utility();
  st.c = 1;
  st.x = 0x0001;
  st.y = 0x0200;
  const ScatterLists lists = LayScatterLists(&st, 0x0200, 3);
  RunResult r = RunEntry(kCF6E, st);
  ExpectReturned(r);
  // The loop and the SEP #$20 keep the carry of the offset list's addition.
  EXPECT_EQ(r.c, ImageWordAt(0x0D8026) + 0x0200 > 0xFFFF ? 1 : 0);
  EXPECT_EQ(Word(r, lists.at[0]), lists.value[0]);
  EXPECT_EQ(Word(r, lists.at[1]), lists.value[1]);
  EXPECT_NE(Word(r, lists.at[2]), lists.value[2]) << "X + 1 entries";
}

// The rectangle fill: rows $40 bytes apart whatever the width; the SEP #$20
// of the return keeps the carry of the last row step ($00D0 + $40), the
// caller's carry being cleared before each.
TEST_F(Range01C000, RectangleFillStepsItsRowsAndKeepsTheLastStepsCarry) {
  const struct {
    uint16_t start, width, height;
    uint8_t carry_in, carry;
  } cases[] = {{0x5000, 32, 2, 1, 0}, {0x5104, 3, 4, 1, 0}, {0xFFC0, 1, 1, 0, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.start << " " << c.width << " x " << c.height);
    GuestState st = Utility();
    st.c = c.carry_in;
    PutWord(&st, 0xD0, c.start);
    PutWord(&st, 0xD2, c.width);
    PutWord(&st, 0xD4, c.height);
    PutWord(&st, 0xD6, 0x1234);
    RunResult r = RunEntry(kCEE4, st);
    ExpectReturned(r);
    std::set<uint32_t> filled;
    for (uint32_t row = 0; row < c.height; ++row)
      for (uint32_t w = 0; w < c.width; ++w) {
        const uint16_t at = (uint16_t)(c.start + row * 0x40 + w * 2);
        EXPECT_EQ(Word(r, at), 0x1234) << std::hex << at;
        filled.insert(at);
        filled.insert((uint16_t)(at + 1));
      }
    for (uint32_t a : Changed(st, r))
      if (a < 0x00D0 || a > 0x00D7) {
        EXPECT_TRUE(filled.count(a)) << std::hex << a;
      }
    EXPECT_EQ(Word(r, 0xD0), (uint16_t)(c.start + 0x40 * c.height));
    EXPECT_EQ(Word(r, 0xD4), 0x0000);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.x, (uint16_t)(c.start + 0x40 * (c.height - 1) + 2 * c.width));
    EXPECT_EQ(r.c, c.carry);
    Shutdown();
  }
}

TEST_F(Range01C000, OutlineDrawsCornersEdgesAndTheirFlips) {
  struct Case {
    uint16_t base;
    uint16_t corner_tl, top, left, right;  // words drawn
  } cases[] = {
      {0x0C00, 0x0C3A, 0x0C3B, 0x0C3C, 0x4C3C},
      // Bit 14 set: the 8-bit addition of $40 clears it and carries into
      // bit 15 of the right column's word.
      {0x4C00, 0x4C3A, 0x4C3B, 0x4C3C, 0x8C3C},
      // Bit 0 of the base word set: the top-right corner keeps it.
      {0x0C01, 0x0C3B, 0x0C3C, 0x0C3D, 0x4C3D},
      // Bits 7 and 8 of the base word set: every word, the top-right corner
      // too, keeps them.
      {0x0D80, 0x0DBA, 0x0DBB, 0x0DBC, 0x4DBC},
      // Bits 0-13 of the corner word set: the bottom-right corner is $FFFF
      // and the top-right one keeps all of it but bit 15.
      {0x3FC5, 0x3FFF, 0x4000, 0x4001, 0x8001},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.base);
    GuestState st = Utility();
    st.c = 1;
    const uint16_t tl = 0x5040, bl = 0x5680, tr = 0x507C, br = 0x56BC;
    PutWord(&st, 0xD4, c.base);
    PutWord(&st, 0xD6, tl);
    PutWord(&st, 0xD8, bl);
    PutWord(&st, 0xDA, tr);
    PutWord(&st, 0xDC, br);
    RunResult r = RunEntry(kCD20, st);
    ExpectReturned(r);
    uint16_t corner = c.corner_tl;
    EXPECT_EQ(Tile(r, tl), corner);
    EXPECT_EQ(Tile(r, bl), (uint16_t)(corner + 0x8000));
    EXPECT_EQ(Tile(r, br), (uint16_t)(corner + 0xC000));
    EXPECT_EQ(Tile(r, tr), (uint16_t)((corner + 0xC000) & 0x7FFF));
    for (uint16_t o = tl + 2; o < tr; o += 2) {
      EXPECT_EQ(Tile(r, o), c.top) << std::hex << o;
      EXPECT_EQ(Tile(r, o + (bl - tl)), (uint16_t)(c.top ^ 0x8000)) << std::hex << o;
    }
    for (uint16_t o = tl + 0x40; o < bl; o += 0x40) {
      EXPECT_EQ(Tile(r, o), c.left) << std::hex << o;
      EXPECT_EQ(Tile(r, o + (tr - tl)), c.right) << std::hex << o;
    }
    EXPECT_EQ(Tile(r, tl + 0x42), 0x0000) << "the inside stays";
    EXPECT_EQ(Tile(r, tr + 2), 0x0000) << "column 31 stays";
    EXPECT_EQ(r.x, tr);
    EXPECT_EQ(r.y, br);
    EXPECT_EQ(Word(r, 0xD2), 0x0040);
    EXPECT_EQ(Word(r, 0xDE), br);
    EXPECT_EQ(Word(r, 0xD0), c.right);
    // The SEP #$20 of the return keeps the carry of the last corner's
    // addition, bottom-left + $4000.
    EXPECT_EQ(r.c, (uint16_t)(corner + 0x8000) + 0x4000 > 0xFFFF ? 1 : 0);
  }
}

TEST_F(Range01C000, BlockMovesCopyTheirBlockAndKeepTheCallersDataBank) {
  struct Case {
    Entry e;
    uint16_t source, dest;
  } cases[] = {{kCEC7, 0x51D2, 0x21D2}, {kCEDA, 0x6000, 0x71D2}, {kCEDA, 0xFE00, 0x71D2}};
  // REP #$20 and SEP #$20 leave the caller's carry, which nothing between
  // them touches.
  for (const Case &c : cases)
    for (uint8_t carry : {0, 1}) {
      SCOPED_TRACE(testing::Message() << std::hex << c.e.addr << " " << c.source << " carry " << +carry);
      GuestState st = Utility();
      st.db = 0x01;
      st.c = carry;
      for (uint32_t i = 0; i < 0x10000; ++i) st.ram[i] = (uint8_t)(i * 11 + 9);
      for (uint32_t i = 0x1F00; i < 0x2000; ++i) st.ram[i] = 0;
      PutWord(&st, kDp + 0x30, c.source);
      RunResult r = RunEntry(c.e, st);
      ExpectReturned(r);
      EXPECT_EQ(r.db, 0x01);
      for (uint32_t i = 0; i < 0x3DD; ++i)
        EXPECT_EQ(r.ram[c.dest + i], st.ram[(uint16_t)(c.source + i)]) << std::hex << i;
      EXPECT_EQ(r.ram[c.dest + 0x3DD], st.ram[c.dest + 0x3DD]);
      EXPECT_EQ(r.ram[c.dest - 1], st.ram[c.dest - 1]);
      EXPECT_EQ(r.x, (uint16_t)(c.source + 0x3DD));
      EXPECT_EQ(r.y, c.dest + 0x3DD);
      EXPECT_EQ(r.a, 0xFFFF);
      EXPECT_EQ(r.c, carry);
      Shutdown();
    }
}

// The destination above an overlapping source: the bytes already written
// are read again, as MVN moves them one by one upward.
TEST_F(Range01C000, OverlappingMoveRereadsTheBytesItWrote) {
  GuestState st = Utility();
  for (uint32_t i = 0; i < 0x400; ++i) st.ram[0x71D0 + i] = (uint8_t)(i + 1);
  PutWord(&st, kDp + 0x30, 0x71D0);
  RunResult r = RunEntry(kCEDA, st);
  ExpectReturned(r);
  for (uint32_t i = 0; i < 0x3DD; ++i) EXPECT_EQ(r.ram[0x71D2 + i], (uint8_t)(1 + i % 2)) << i;
}

// A deadline between two bytes of the move: the yield resumes at the MVN
// itself with the registers of the bytes still to move, and the
// interpreter's finish leaves what an uninterrupted move leaves. The caller
// is work-RAM code seen as bank $01:1000 (JSR $CEC7, then WAI, where the
// interpreter stops).
TEST_F(Range01C000, MoveYieldsAtTheBlockMoveAndTheInterpreterFinishesIt) {
  for (const Entry &e : {kCEC7, kCEDA}) {
    SCOPED_TRACE(testing::Message() << std::hex << e.addr);
    GuestState st = Utility();
    for (uint32_t i = 0x2000; i < 0x10000; ++i) st.ram[i] = (uint8_t)(i * 11 + 9);
    PutWord(&st, kDp + 0x30, 0x51D2);
    const uint16_t dest = e.addr == 0x01CEC7 ? 0x21D2 : 0x71D2;
    const std::vector<uint8_t> caller = {0x20, (uint8_t)e.addr, (uint8_t)(e.addr >> 8), 0xCB};
    ASSERT_EQ(RunCallerWithDeadlineAtStore(st, 0x011000, caller, dest + 100), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01CED3u);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    EXPECT_EQ(g_cpu.DB, 0x7E) << "the move's data bank";
    EXPECT_EQ(g_cpu.A, 0x03DC - 101);
    EXPECT_EQ(g_cpu.X, 0x51D2 + 101);
    EXPECT_EQ(g_cpu.Y, dest + 101);
    EXPECT_EQ(g_ram[dest + 101], st.ram[dest + 101]) << "not moved yet";
    interp_bridge_run_until_quiescent(&g_cpu, 0x01CED3);
    for (uint32_t i = 0; i < 0x3DD; ++i) EXPECT_EQ(g_ram[dest + i], st.ram[0x51D2 + i]) << i;
    EXPECT_EQ(g_ram[dest + 0x3DD], st.ram[dest + 0x3DD]);
    EXPECT_EQ(g_cpu.DB, 0x01);
    EXPECT_EQ(g_cpu.A, 0xFFFF);
    EXPECT_EQ(g_cpu.X, 0x51D2 + 0x3DD);
    EXPECT_EQ(g_cpu.S, kStackTop);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The routine frame.

// A deadline inside a state: the yield resumes at the next group, also
// inside an exit sequence compiled into the body.
void PlaceSpinAt7F01() {
  g_ram[0x17F01] = 0x80;
  g_ram[0x17F02] = 0xFE;
}
uint32_t RunHandlerWithDeadlineAtStore(uint32_t entry24, const GuestState &st, uint16_t cell, uint32_t nth = 1) {
  return RunCallerWithDeadlineAtStore(
      st, 0x7F0000,
      {0xA9, 0x7F, 0x48, 0x22, (uint8_t)entry24, (uint8_t)(entry24 >> 8), (uint8_t)(entry24 >> 16)}, cell,
      PlaceSpinAt7F01, nth);
}

TEST_F(Range01C000, DeadlineInsideAStateResumesAtTheNextGroup) {
  struct Case {
    uint32_t entry;
    uint8_t count;
    uint16_t cell;
    uint32_t resume;
  } cases[] = {
      // The countdown's store, then its branch to the exit: the next group
      // is the JMP at $C7A7 or the PLB.
      {0x01C7A1, 0x01, 0x0C78, 0x01C7A7},
      {0x01C7A1, 0x05, 0x0C78, 0x01C7A5},
      {0x01C7AA, 0x01, 0x0C78, 0x01C7B0},
      // The blink's count: on to the toggle or to the chain exit.
      {0x01C799, 0x01, 0x0C78, 0x01C8AC},
      {0x01C799, 0x05, 0x0C78, 0x01C8AA},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << c.resume);
    GuestState st = Handler();
    st.ram[0x49] = 0x81;
    st.ram[kDp + 0x78] = c.count;
    EXPECT_EQ(RunHandlerWithDeadlineAtStore(c.entry, st, c.cell), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), c.resume);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// State-word transition handlers and the mode-0 exit states. The state words
// start at $01 = 8, $03 = 4, $05 = 8, $07 = 2 (state number times 2).

constexpr uint16_t kLevels[4] = {0x01, 0x03, 0x05, 0x07};

GuestState Transition(const std::vector<std::pair<uint16_t, uint8_t>> &cells) {
  GuestState st = Handler();
  const uint16_t start[4] = {0x0008, 0x0004, 0x0008, 0x0002};
  for (int k = 0; k < 4; ++k) PutWord(&st, kDp + kLevels[k], start[k]);
  st.ram[0x0607] = 0x09;
  st.ram[0x07E5] = 0x33;
  for (const auto &c : cells) st.ram[c.first] = c.second;
  return st;
}

void ExpectLevels(const RunResult &r, const std::array<uint16_t, 4> &want) {
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Word(r, kDp + kLevels[k]), want[k]) << "level " << +kLevels[k];
}

TEST_F(Range01C000, TransitionHandlersSelectTheNextStates) {
  struct Case {
    const char *what;
    Entry e;
    std::vector<std::pair<uint16_t, uint8_t>> cells;
    std::array<uint16_t, 4> levels;  // $01, $03, $05, $07 afterwards
    int b0607, b07E5, b0047;  // -1: not checked
  } cases[] = {
      {"$C8E9 $07E0 0", kC8E9, {{0x07E0, 0x00}}, {0x08, 0x0A, 0x00, 0x02}, 0x09, 0x00, 0x00},
      {"$C8E9 $07E0 1", kC8E9, {{0x07E0, 0x01}}, {0x08, 0x0C, 0x00, 0x02}, 0x09, 0x33, 0x00},
      {"$C8E9 $07E0 2", kC8E9, {{0x07E0, 0x02}}, {0x08, 0x0E, 0x00, 0x02}, 0x09, 0x33, 0x00},
      {"$C8E9 $07E0 $FF", kC8E9, {{0x07E0, 0xFF}}, {0x08, 0x0E, 0x00, 0x02}, 0x09, 0x33, 0x00},
      {"$C905 $07E3 0", kC905, {{0x07E3, 0x00}}, {0x0A, 0x00, 0x00, 0x02}, 0x00, 0x33, 0x00},
      {"$C905 $07E3 1", kC905, {{0x07E3, 0x01}}, {0x08, 0x06, 0x00, 0x02}, 0x01, 0x33, 0x00},
      {"$C905 $07E3 2", kC905, {{0x07E3, 0x02}}, {0x08, 0x04, 0x00, 0x00}, 0x09, 0x33, 0x00},
      {"$C905 $07E3 3", kC905, {{0x07E3, 0x03}}, {0x08, 0x06, 0x00, 0x00}, 0x09, 0x33, 0x00},
      {"$C905 $07E3 $FF", kC905, {{0x07E3, 0xFF}}, {0x08, 0x06, 0x00, 0x00}, 0x09, 0x33, 0x00},
      {"$C905 leave, $07E9 0", kC905, {{kDp + 0x44, 0x01}, {0x07E3, 0x01}}, {0x00, 0x0C, 0x00, 0x00}, 0x09,
       0x33, 0x00},
      // The restart at $B84C: all four cleared, then $B12D runs in the same
      // call; with $03 at 0 that is the set-up of $B14D, which advances $03
      // and writes the page's own bytes ($07E5 and $0047 not checked here).
      {"$C905 leave, $07E9 1", kC905, {{kDp + 0x44, 0x01}, {0x07E9, 0x01}}, {0x00, 0x02, 0x00, 0x00}, 0x09,
       -1, -1},
      {"$C91C", kC91C, {}, {0x0A, 0x00, 0x00, 0x02}, 0x00, 0x33, 0x00},
      {"$C946", kC946, {}, {0x02, 0x00, 0x00, 0x00}, 0x09, 0x33, 0x80},
      {"$C94F", kC94F, {}, {0x08, 0x00, 0x00, 0x00}, 0x09, 0x33, 0x00},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = Transition(c.cells);
    RunResult r = RunEntry(c.e, st);
    ExpectChainExit(r);
    ExpectLevels(r, c.levels);
    EXPECT_EQ(r.ram[0x0607], c.b0607);
    if (c.b07E5 >= 0) {
      EXPECT_EQ(r.ram[0x07E5], c.b07E5);
    }
    if (c.b0047 >= 0) {
      EXPECT_EQ(r.ram[0x0047], c.b0047);
    }
    EXPECT_EQ(r.ram[kDp + 0x44], st.ram[kDp + 0x44]) << "the leave-request counter is only read";
    EXPECT_EQ(r.ram[kDp + 0x00], 0x00);
    Shutdown();
  }
}

TEST_F(Range01C000, ChoiceZeroIsTheMoveOfC91CAndTheModeByteClearWritesOnlyItself) {
  GuestState st = Transition({{0x07E3, 0x00}});
  RunResult via = RunEntry(kC905, st);
  Shutdown();
  RunResult direct = RunEntry(kC91C, st);
  EXPECT_EQ(Changed(st, via), Changed(st, direct));
  EXPECT_EQ(via.ram, direct.ram);
  Shutdown();

  st = Transition({{kDp + 0x00, 0x05}});
  RunResult r = RunEntry(kC989, st);
  ExpectChainExit(r);
  EXPECT_EQ(Changed(st, r), std::vector<uint32_t>{kDp + 0x00u});
  EXPECT_EQ(r.ram[kDp], 0x00);
}

TEST_F(Range01C000, ModeZeroEventStateTakesOneEvent) {
  struct Case {
    const char *what;
    uint8_t cell;  // event byte raised ($00: none)
    bool advanced;
    uint8_t leave;              // D+$44 afterwards
    uint8_t b0323, b0324, bit;  // sound request bytes and the bit of $0326
  } cases[] = {
      {"none", 0x00, false, 0, 0x00, 0x00, 0x00},    {"event 9", 0x93, false, 0, 0x00, 0x00, 0x00},
      {"event 1", 0x95, true, 0, 0x00, 0xE2, 0x20},  {"event 2", 0x97, true, 1, 0xE8, 0x00, 0x40},
      {"event 8", 0xA1, true, 0, 0x00, 0xE2, 0x20},  {"event 3", 0x99, false, 0, 0x00, 0x00, 0x00},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = Handler();
    PutWord(&st, kDp + 0x07, 0x0004);
    st.ram[0x07E6] = 0x03;
    if (c.cell) st.ram[c.cell] = 0x80;
    RunResult r = RunEntry(kC036, st);
    ExpectChainExit(r);
    EXPECT_EQ(Word(r, kDp + 0x07), c.advanced ? 0x0006 : 0x0004);
    ExpectWaitArmed(c.advanced ? 0x82 : 0x00);
    EXPECT_EQ(r.ram[kDp + 0x44], c.leave);
    EXPECT_EQ(r.ram[0x0323], c.b0323);
    EXPECT_EQ(r.ram[0x0324], c.b0324);
    EXPECT_EQ(r.ram[0x0326], c.bit);
    // The cursor's index goes through D+$10 and back ($CA16 keeps it here).
    EXPECT_EQ(r.ram[0x07E6], 0x03);
    EXPECT_EQ(r.ram[kDp + 0x10], c.cell == 0x93 ? 0x03 : 0x00);
    Shutdown();
  }
}

TEST_F(Range01C000, ModeZeroStateFourChoosesTheModeOrLeaves) {
  struct Case {
    uint8_t leave, cursor;
    std::array<uint16_t, 4> levels;
  } cases[] = {
      {0, 0x00, {0x08, 0x04, 0x0A, 0x00}}, {0, 0x01, {0x08, 0x04, 0x0C, 0x00}},
      {0, 0x02, {0x08, 0x04, 0x0E, 0x00}}, {0, 0xFF, {0x08, 0x04, 0x0E, 0x00}},
      {1, 0x01, {0x08, 0x00, 0x00, 0x00}}, {3, 0x00, {0x08, 0x00, 0x00, 0x00}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "leave " << +c.leave << " cursor " << +c.cursor);
    GuestState st = Transition({{kDp + 0x44, c.leave}, {0x07E6, c.cursor}});
    RunResult r = RunEntry(kC9CA, st);
    ExpectChainExit(r);
    ExpectLevels(r, c.levels);
    EXPECT_EQ(r.ram[kDp + 0x44], c.leave) << "$C9CA keeps the leave request";
    Shutdown();
  }
}

TEST_F(Range01C000, RecordPagesEndStopsDmaAndWindowsThenLeavesOrStops) {
  for (uint8_t leave : {0, 2}) {
    SCOPED_TRACE(testing::Message() << "leave " << +leave);
    // The TSB sets bit 4 of $070D and keeps the others.
    const uint8_t flags = leave ? 0xA2 : 0x01;
    GuestState st = Transition({{kDp + 0x44, leave}, {kDp + 0x00, 0x05}, {0x070D, flags}, {0x0764, 0x07}});
    RunResult r = RunEntry(kC98D, st);
    ExpectChainExit(r);
    std::vector<std::pair<uint16_t, uint8_t>> regs;
    for (const RegWrite &w : r.writes)
      if (w.addr >= 0x2100 && w.addr < 0x4400) regs.push_back({w.addr, w.value});
    const std::vector<std::pair<uint16_t, uint8_t>> want = {{0x420B, 0x00}, {0x420C, 0x00}, {0x212A, 0x00},
                                                             {0x212B, 0x00}, {0x2123, 0x00}, {0x2125, 0x00}};
    EXPECT_EQ(regs, want) << "W34SEL ($2124) is not touched";
    EXPECT_EQ(r.ram[0x070D], flags | 0x10);
    EXPECT_EQ(r.ram[0x0764], 0x00);
    EXPECT_EQ(r.ram[0x0047], 0x80);
    if (leave) {
      ExpectLevels(r, {0x02, 0x00, 0x00, 0x00});
      EXPECT_EQ(r.ram[kDp + 0x44], 0x00);
      EXPECT_EQ(r.ram[kDp + 0x00], 0x05);
    } else {
      ExpectLevels(r, {0x08, 0x04, 0x08, 0x02});
      EXPECT_EQ(r.ram[kDp + 0x00], 0x00);
    }
    Shutdown();
    // $C9BB alone does the same ending without the stores before it.
    RunResult tail = RunEntry(kC9BB, st);
    ExpectChainExit(tail);
    EXPECT_TRUE(tail.writes.empty());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Word(tail, kDp + kLevels[k]), Word(r, kDp + kLevels[k]));
    EXPECT_EQ(tail.ram[kDp + 0x44], r.ram[kDp + 0x44]);
    EXPECT_EQ(tail.ram[kDp + 0x00], r.ram[kDp + 0x00]);
    EXPECT_EQ(tail.ram[0x0047], 0x00);
    Shutdown();
  }
}

TEST_F(Range01C000, SaveRamResetStateActsOnItsChoiceOnce) {
  struct Case {
    uint8_t choice;
    bool formats;
    std::array<uint16_t, 3> levels;  // $01, $03, $05 afterwards
    uint8_t b07E0, b07E4;
    uint16_t w74;
  } cases[] = {
      {0x00, false, {0x0E, 0x0E, 0x0A}, 0x05, 0x06, 0x1234},
      {0x02, false, {0x00, 0x00, 0x00}, 0x00, 0x06, 0x0000},
      {0x80, false, {0x00, 0x0E, 0x00}, 0x05, 0x06, 0x0000},
      {0x01, true, {0x00, 0x00, 0x00}, 0x00, 0x00, 0x0000},
      {0x03, true, {0x00, 0x00, 0x00}, 0x00, 0x00, 0x0000},
      {0x7F, true, {0x00, 0x00, 0x00}, 0x00, 0x00, 0x0000},
      {0x81, true, {0x00, 0x00, 0x00}, 0x00, 0x00, 0x0000},
      {0xFF, true, {0x00, 0x00, 0x00}, 0x00, 0x00, 0x0000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "choice " << +c.choice);
    GuestState st = Handler();
    st.ram[0x07E2] = c.choice;
    st.ram[0x07E0] = 0x05;
    st.ram[0x07E4] = 0x06;
    PutWord(&st, kDp + 0x01, 0x000E);
    PutWord(&st, kDp + 0x03, 0x000E);
    PutWord(&st, kDp + 0x05, 0x0008);
    PutWord(&st, kDp + 0x74, 0x1234);
    // A marked second half, so the copy shows.
    st.sram_pokes.push_back({0x1000, std::vector<uint8_t>(16, 0xA5)});
    RunResult r = RunEntry(kC957, st);
    ExpectChainExit(r);
    EXPECT_EQ(Word(r, kDp + 0x01), c.levels[0]);
    EXPECT_EQ(Word(r, kDp + 0x03), c.levels[1]);
    EXPECT_EQ(Word(r, kDp + 0x05), c.levels[2]);
    EXPECT_EQ(r.ram[0x07E2], 0x00) << "the choice is consumed";
    EXPECT_EQ(r.ram[0x07E0], c.b07E0);
    EXPECT_EQ(r.ram[0x07E4], c.b07E4);
    EXPECT_EQ(Word(r, kDp + 0x74), c.choice == 0x00 ? 0x0040 : 0x1234);
    ASSERT_GE(r.sram.size(), 0x2000u);
    if (c.formats) {
      EXPECT_TRUE(std::equal(r.sram.begin(), r.sram.begin() + 0x1000, r.sram.begin() + 0x1000))
          << "the second 4 KiB equal the first";
      EXPECT_NE(r.sram[0x1000], 0xA5);
    } else {
      for (int k = 0; k < 16; ++k) EXPECT_EQ(r.sram[0x1000 + k], 0xA5) << "save RAM not touched";
      std::vector<uint32_t> changed = Changed(st, r);
      for (uint32_t a : changed)
        EXPECT_TRUE(a == 0x07E0 || a == 0x07E2 || (a >= kDp + 0x01 && a <= kDp + 0x05) || a == kDp + 0x74 ||
                    a == kDp + 0x75)
            << std::hex << a;
    }
    Shutdown();
  }
}

// The record-list mode (state 0, the record-list build, here builds the
// screen of an empty record and ends as every state-0 set-up does: $81 in
// the wait byte and the word $07 advanced).
TEST_F(Range01C000, RecordListModeRunsItsStatesByTheWordAt07) {
  struct Case {
    uint16_t word, after;
    uint8_t wait;  // stored in $0049 ($00: no store)
    uint16_t w05;  // direct page $05 afterwards
  } cases[] = {
      {0x0000, 0x0002, 0x81, 0x0106}, {0x0002, 0x0004, 0x00, 0x0106},
      {0x0004, 0x0006, 0x82, 0x0106}, {0x0006, 0x0008, 0x00, 0x0106},
      {0x0008, 0x0000, 0x00, 0x0100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "word " << c.word);
    GuestState st = Handler();
    PutWord(&st, kDp + 0x05, 0x0106);
    PutWord(&st, kDp + 0x07, c.word);
    st.ram[0x0097] = 0x80;
    RunResult r = RunEntry(kC3BD, st);
    ExpectChainExit(r);
    EXPECT_EQ(Word(r, kDp + 0x07), c.after);
    EXPECT_EQ(Word(r, kDp + 0x05), c.w05);
    ExpectWaitArmed(c.wait);
    Shutdown();
  }
}

TEST_F(Range01C000, LeaveTriggerWaitTakesBitSevenOnly) {
  struct Case {
    uint8_t trigger;
    uint16_t word, after;
    uint8_t trigger_after, leave_after;
  } cases[] = {
      {0x7F, 0x0004, 0x0004, 0x7F, 0x02}, {0x80, 0x0004, 0x0006, 0x00, 0x03},
      {0xFF, 0x0004, 0x0006, 0x7F, 0x03},
      // Byte increments: the low byte wraps without a carry into $08.
      {0x80, 0x02FF, 0x0201, 0x00, 0x03},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "trigger " << +c.trigger << " word " << c.word);
    GuestState st = Handler();
    st.ram[0x0097] = c.trigger;
    st.ram[kDp + 0x44] = 0x02;
    PutWord(&st, kDp + 0x07, c.word);
    RunResult r = RunEntry(kC6CE, st);
    ExpectChainExit(r);
    EXPECT_EQ(Word(r, kDp + 0x07), c.after);
    EXPECT_EQ(r.ram[0x0097], c.trigger_after);
    EXPECT_EQ(r.ram[kDp + 0x44], c.leave_after);
    bool taken = c.after != c.word;
    ExpectWaitArmed(taken ? 0x82 : 0x00);
    EXPECT_EQ(r.ram[0x0323], taken ? 0xE8 : 0x00);
    EXPECT_EQ(r.ram[0x0326], taken ? 0x40 : 0x00);
    if (!taken) {
      EXPECT_TRUE(Changed(st, r).empty());
    }
    Shutdown();
  }
}

TEST_F(Range01C000, LastStateClearsItsWordsButNot0712AndReturnsToModeZero) {
  GuestState st = Handler();
  for (uint16_t a = 0x0710; a < 0x071A; ++a) st.ram[a] = (uint8_t)(0xA0 + a - 0x0710);
  st.ram[0x0670] = 0x44;
  PutWord(&st, kDp + 0x05, 0x0306);
  PutWord(&st, kDp + 0x07, 0x0408);
  RunResult r = RunEntry(kC9EA, st);
  ExpectChainExit(r);
  for (uint16_t a = 0x0710; a < 0x071A; ++a) {
    uint8_t want = (a == 0x0712 || a == 0x0713) ? st.ram[a] : 0x00;
    EXPECT_EQ(r.ram[a], want) << std::hex << a;
  }
  EXPECT_EQ(r.ram[0x070F], 0x07);
  EXPECT_EQ(r.ram[0x0670], 0x00);
  EXPECT_EQ(Word(r, kDp + 0x05), 0x0300) << "the high byte at $06 is kept";
  EXPECT_EQ(Word(r, kDp + 0x07), 0x0400) << "the high byte at $08 is kept";
}

// ---------------------------------------------------------------------------
// The 4 x 4 menus of modes 1 and 2: dispatchers, set-ups, cursor states and
// the short states of their cycles.

// The 16-bit word of bank 01 at addr, as the image holds it.
uint16_t ImageWord01(uint16_t addr) {
  const std::vector<uint8_t> &img = GuestImage();
  const uint32_t at = 0x8000u + (uint32_t)(addr - 0x8000);
  return (uint16_t)(img[at] | img[at + 1] << 8);
}

// Each state word reaches its handler as a direct run of the handler does:
// the same end state and the same interpreter runs (those of the
// handler's own calls).
TEST_F(Range01C000, MenuDispatchersReachTheirStatesNatively) {
  struct Case {
    const char *what;
    Entry e, handler;
    std::vector<std::pair<uint16_t, uint8_t>> pokes;
    uint16_t at;  // a byte the reached state leaves
    uint8_t want;
  } cases[] = {
      {"$C06F state 1 waits", kC06F, kC771, {{kDp + 0x07, 0x02}, {0x49, 0x81}}, kDp + 0x07, 0x02},
      {"$C06F state 3 advances", kC06F, kC771, {{kDp + 0x07, 0x06}}, kDp + 0x07, 0x08},
      {"$C06F state 2 counts down", kC06F, kC7A1, {{kDp + 0x07, 0x04}, {kDp + 0x09, 0x0A}, {kDp + 0x78, 0x05}}, kDp + 0x78, 0x04},
      {"$C06F state 4 closes", kC06F, kC9EA, {{kDp + 0x07, 0x08}, {kDp + 0x05, 0x02}}, kDp + 0x05, 0x00},
      {"$C116 state 0, no trigger", kC116, kC12B, {{kDp + 0x09, 0x00}, {0x0600, 0x07}}, 0x0600, 0x07},
      {"$C116 state 2", kC116, kC2A0, {{kDp + 0x09, 0x04}}, kDp + 0x78, 0x06},
      {"$C116 state 3", kC116, kC7BC, {{kDp + 0x09, 0x06}, {kDp + 0x78, 0x03}}, kDp + 0x78, 0x02},
      {"$C116 state 4", kC116, kC2F5, {{kDp + 0x09, 0x08}}, 0x0760, 0x17},
      {"$C116 state 5", kC116, kC7A1, {{kDp + 0x09, 0x0A}, {kDp + 0x78, 0x02}}, kDp + 0x78, 0x01},
      {"$C116 state 6", kC116, kC2FD, {{kDp + 0x09, 0x0C}}, kDp + 0x09, 0x0E},
      {"$C116 state 7", kC116, kC303, {{kDp + 0x09, 0x0E}}, kDp + 0x1E, 0x10},
      {"$C31A state 1 waits", kC31A, kC771, {{kDp + 0x07, 0x02}, {0x49, 0x01}}, kDp + 0x07, 0x02},
      {"$C31A state 2", kC31A, kC7A1, {{kDp + 0x07, 0x04}, {kDp + 0x09, 0x02}, {kDp + 0x78, 0x02}}, kDp + 0x78, 0x01},
      {"$C31A state 4 closes", kC31A, kC9EA, {{kDp + 0x07, 0x08}, {kDp + 0x05, 0x04}}, kDp + 0x07, 0x00},
      {"$C350 state 0, no trigger", kC350, kC363, {{kDp + 0x09, 0x00}, {0x0600, 0x05}}, 0x0600, 0x05},
      {"$C350 state 1", kC350, kC7A1, {{kDp + 0x09, 0x02}, {kDp + 0x78, 0x01}}, kDp + 0x09, 0x04},
      {"$C350 state 2", kC350, kC2A0, {{kDp + 0x09, 0x04}, {kDp + 0x05, 0x04}}, kDp + 0x78, 0x06},
      {"$C350 state 3", kC350, kC867, {{kDp + 0x09, 0x06}, {kDp + 0x78, 0x08}}, kDp + 0x78, 0x07},
      {"$C350 state 4", kC350, kC2F5, {{kDp + 0x09, 0x08}}, kDp + 0x78, 0x09},
      {"$C350 state 5", kC350, kC7A1, {{kDp + 0x09, 0x0A}, {kDp + 0x78, 0x01}}, kDp + 0x09, 0x0C},
      {"$C350 state 6", kC350, kC3B7, {{kDp + 0x09, 0x0C}}, kDp + 0x1F, 0x01},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = Handler();
    for (const auto &p : c.pokes) st.ram[p.first] = p.second;
    RunResult direct = RunEntry(c.handler, st);
    Shutdown();
    RunResult r = RunEntry(c.e, st);
    ExpectChainExit(r);
    EXPECT_EQ(r.ram[c.at], c.want);
    EXPECT_EQ(r.tier_calls, direct.tier_calls);
    EXPECT_TRUE(r.ram == direct.ram);
    Shutdown();
  }
}

// A state word past a table's bound (its high byte counts) runs the word the
// guest jump reads at the table plus the word: here low work RAM, where a
// chain exit stands.
TEST_F(Range01C000, MenuDispatchersHandWordsPastTheirTablesToTheInterpreter) {
  struct Case {
    Entry e;
    uint8_t level;
    uint16_t table, word;
  } cases[] = {
      {kC06F, 0x07, 0xC074, 0x0100}, {kC116, 0x09, 0xC11B, 0x0010},
      {kC31A, 0x07, 0xC31F, 0x0074}, {kC350, 0x09, 0xC355, 0x000E},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.e.addr << " word " << c.word);
    const uint16_t target = ImageWord01((uint16_t)(c.table + c.word));
    if (target >= 0x1F00 || (target >= 0x0C00 && target < 0x0D00)) {
      ADD_FAILURE() << "the word read is no free low work-RAM address: " << std::hex << target;
      continue;
    }
    GuestState st = Handler();
    PutWord(&st, kDp + c.level, c.word);
    st.ram[target] = 0xAB;      // plb
    st.ram[target + 1] = 0x6B;  // rtl
    RunResult r = RunEntry(c.e, st);
    ExpectChainExit(r);
    EXPECT_EQ(r.tier_calls, 1);
    Shutdown();
  }
  // The words read past the bounds of $C06F, $C116 and $C31A.
  EXPECT_EQ(ImageWord01(0xC074 + 0x0100), 0x0EF0);
  EXPECT_EQ(ImageWord01(0xC11B + 0x0010), 0x1EA5);
  EXPECT_EQ(ImageWord01(0xC31F + 0x0074), 0x0369) << "ADC #$03 of $C393";
}

// Mode 1's and mode 2's set-up: the menu slots, the entries after the
// record's count marked, the counters armed, the word $07 advanced.
TEST_F(Range01C000, MenuSetUpsMarkTheEntriesAfterTheRecordsCount) {
  struct Case {
    Entry e;
    uint8_t record, count;
    uint16_t word, after;
  } cases[] = {
      {kC07E, 0x00, 0x0F, 0x0000, 0x0002}, {kC07E, 0x01, 0x0E, 0x0001, 0x0003},
      {kC07E, 0x00, 0x00, 0x0000, 0x0002}, {kC329, 0x02, 0x0E, 0x0000, 0x0002},
      {kC329, 0x00, 0x05, 0x0300, 0x0302},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.e.addr << " count " << +c.count);
    GuestState st = Handler();
    st.ram[0x0608] = c.record;
    const uint16_t r0 = (uint16_t)(0x0100 + c.record * 0x80);
    st.sram_pokes.push_back({(uint16_t)(r0 + 5), {c.count}});
    for (uint16_t a = kDp + 0x20; a < kDp + 0x31; ++a) st.ram[a] = 0x77;
    st.ram[kDp + 0x44] = 0x05;
    st.ram[kDp + 0x1F] = 0x03;
    PutWord(&st, kDp + 0x07, c.word);
    RunResult r = RunEntry(c.e, st);
    ExpectChainExit(r);
    for (int e = 0; e < 16; ++e) EXPECT_EQ(r.ram[kDp + 0x20 + e], e > c.count ? 0x01 : 0x00) << e;
    // The marks end at entry 15 (under $C329 its own set-up calls write
    // the byte after them before the marks).
    if (c.e.addr == kC07E.addr) {
      EXPECT_EQ(r.ram[kDp + 0x30], 0x77) << "the marks end at entry 15";
    }
    EXPECT_EQ(Word(r, kDp + 0x12), 0x0000);
    EXPECT_EQ(Word(r, kDp + 0x14), 0x0003);
    EXPECT_EQ(Word(r, kDp + 0x16), 0x0000);
    EXPECT_EQ(Word(r, kDp + 0x18), 0x000C);
    EXPECT_EQ(Word(r, 0x0600), 0x0000);
    EXPECT_EQ(Word(r, 0x0760), 0x0017);
    EXPECT_EQ(Word(r, 0x0762), 0x5200);
    EXPECT_EQ(Word(r, 0x00D2), r0) << "the record's save-RAM offset";
    EXPECT_EQ(r.ram[kDp + 0x44], 0x00);
    EXPECT_EQ(r.ram[kDp + 0x78], 0x01);
    EXPECT_EQ(r.ram[kDp + 0x1E], 0x10);
    EXPECT_EQ(r.ram[kDp + 0x1F], 0x00);
    EXPECT_EQ(r.ram[0x0040], 0x02);
    EXPECT_EQ(Word(r, kDp + 0x07), c.after) << "only the low byte is incremented";
    ExpectWaitArmed(0x81);
    Shutdown();
  }
}

std::vector<uint8_t> g_cursor_bytes;
void NoteCursorByte(uint32_t off) {
  if (off == 0x0600) g_cursor_bytes.push_back(g_ram[0x0600]);
}
void WatchCursorByte() { WatchStores(0x0600, 1, NoteCursorByte); }

// The three calls of $00:FFA6 come with the cursor byte counted 1, 2, 3; it
// is 0 again afterwards.
TEST_F(Range01C000, MenuSetUpsCountTheCursorByteAroundTheirSlotCalls) {
  for (const Entry &e : {kC07E, kC329}) {
    SCOPED_TRACE(testing::Message() << std::hex << e.addr);
    GuestState st = Handler();
    st.sram_pokes.push_back({0x0105, {0x0F}});
    st.ram[0x0600] = 0x09;
    g_cursor_bytes.clear();
    RunResult r = RunNative(e.addr, e.fn, st, WatchCursorByte);
    ExpectChainExit(r);
    // The word store of the first step, the clear before the marks, the
    // three counts and the clear after them.
    EXPECT_EQ(g_cursor_bytes, (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x02, 0x03, 0x00}));
    Shutdown();
  }
}

std::vector<uint32_t> g_setup_stores;
void NoteSetUpStore(uint32_t off) {
  // $00D6 is the scatter's scratch word too: only $BA92's record base $0E00.
  const bool record_base = off == 0x00D6 && g_ram[0x00D6] == 0x00 && g_ram[0x00D7] == 0x0E;
  if (off == 0x0760 || off == 0x0670 || off == 0x5000 || record_base || off == kDp + 0x12)
    g_setup_stores.push_back(off);
}
void WatchSetUpStores() { WatchStores(0x00D6, 0x5002 - 0x00D6, NoteSetUpStore); }

// Mode 2's set-up: its fixed words before every call; $BA7E (its $0670),
// the scatter (its zero list words store at $7E:5000) and $BA92 (its $0E00
// in $00D6) in that order, all before the menu slots of $C0A5.
TEST_F(Range01C000, ModeTwoSetUpCallsItsOwnSetUpsBeforeTheSharedCode) {
  GuestState st = Handler();
  st.sram_pokes.push_back({0x0105, {0x0F}});
  g_setup_stores.clear();
  RunResult r = RunNative(kC329.addr, kC329.fn, st, WatchSetUpStores);
  ExpectChainExit(r);
  auto first = [](uint32_t off) {
    return std::find(g_setup_stores.begin(), g_setup_stores.end(), off) - g_setup_stores.begin();
  };
  ASSERT_FALSE(g_setup_stores.empty());
  EXPECT_EQ(g_setup_stores.front(), 0x0760u);
  // $01:C711 (called before $BA7E) fills $7E:5000 with $00EF too: the
  // scatter's store is the first one of $7E:5000 after $BA7E's $0670.
  const long c711_fill = first(0x5000);
  const long scatter = std::find(g_setup_stores.begin() + first(0x0670), g_setup_stores.end(), 0x5000u) -
                       g_setup_stores.begin();
  EXPECT_LT(c711_fill, first(0x0670));
  EXPECT_LT(first(0x0670), scatter);
  EXPECT_LT(scatter, (long)g_setup_stores.size());
  EXPECT_LT(scatter, first(0x00D6));
  EXPECT_LT(first(0x00D6), first(kDp + 0x12));
  EXPECT_LT(first(kDp + 0x12), (long)g_setup_stores.size());
}

// The set-ups and the record-list build with the byte of the lists they
// start from and the entries they scatter.
struct ScatterCase {
  Entry e;
  uint16_t y;
  int entries;
};
const ScatterCase kScatterCases[] = {{kC07E, 0x0092, 16}, {kC329, 0x0092, 8}, {kC3CC, 0x007A, 12}};

// The set-ups and the record-list build scatter X + 1 entries from byte Y of
// the lists: $01:C07E X = $000F, Y = $0092; $01:C329 X = $0007, Y = $0092;
// $01:C3CC X = $000B, Y = $007A (their first case lines, the lists laid over
// the zero words those pin).
TEST_F(Range01C000, SetUpsScatterTheirListEntries) {
  for (const ScatterCase &c : kScatterCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.e.addr);
    GuestState st = CaseStates(c.e.addr, "M1X0").at(0);
    const ScatterLists lists = LayScatterLists(&st, c.y, c.entries + 1);
    RunResult r = RunEntry(c.e, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    for (int i = 0; i < c.entries; ++i) EXPECT_EQ(Word(r, lists.at[i]), lists.value[i]) << i;
    EXPECT_NE(Word(r, lists.at[c.entries]), lists.value[c.entries]) << "one entry past the count";
    Shutdown();
  }
}

// The entries past the count, aimed where nothing else of the set-ups
// writes, stay unwritten: the count is the set-up's own, not one that only
// a later drawing of the map hides.
TEST_F(Range01C000, SetUpsScatterNoEntryPastTheirCount) {
  for (const ScatterCase &c : kScatterCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.e.addr);
    GuestState st = CaseStates(c.e.addr, "M1X0").at(0);
    const ScatterLists lists = LayScatterLists(&st, c.y, c.entries + 8, c.entries);
    RunResult r = RunEntry(c.e, st);
    EXPECT_EQ(r.result, 0u);
    for (int i = 0; i < c.entries; ++i) EXPECT_EQ(Word(r, lists.at[i]), lists.value[i]) << i;
    for (int i = c.entries; i < c.entries + 8; ++i) {
      ASSERT_NE(lists.value[i], 0) << i;
      EXPECT_EQ(Word(r, lists.at[i]), (uint16_t)(st.ram[lists.at[i]] | st.ram[lists.at[i] + 1] << 8)) << i;
    }
    Shutdown();
  }
}

// The cursor of a 4 x 4 menu: the grid of rows $00-$0C (row starts in $16
// and $18), the entry-state bytes at $20 + e all free but those blocked. A
// case with a last row start of $FC moves in a menu of 64 rows, where the
// cursor's bits 4-7 are part of its row.
struct MenuCursorCase {
  const char *what;
  uint8_t delay, redraw, dir, trigger, leave, cursor, e6;
  std::vector<uint8_t> blocked;
  uint8_t cursor_after;
  bool advanced;         // the word $09 went up by 2
  uint8_t sound;         // the code $DA0F sent ($00: none)
  uint8_t dir_after, trigger_after, delay_after, rows_after;  // $0092, $0093, $1E, $4F
  uint8_t last_row = 0x0C;                                    // $18
};

GuestState MenuCursor(const MenuCursorCase &c) {
  GuestState st = Handler();
  st.ram[kDp + 0x1E] = c.delay;
  st.ram[kDp + 0x1F] = c.redraw;
  st.ram[0x0092] = c.dir;
  st.ram[0x0093] = c.trigger;
  st.ram[0x0097] = c.leave;
  st.ram[0x0600] = c.cursor;
  st.ram[0x07E6] = c.e6;
  st.ram[kDp + 0x18] = c.last_row;
  st.ram[kDp + 0x4F] = 0x02;
  for (uint8_t e : c.blocked) st.ram[kDp + 0x20 + e] = 0x01;
  PutWord(&st, kDp + 0x07, 0x0004);
  PutWord(&st, kDp + 0x09, 0x0000);
  return st;
}

void ExpectMenuCursor(const MenuCursorCase &c, const GuestState &st, const RunResult &r) {
  ExpectChainExit(r);
  EXPECT_EQ(r.ram[0x0600], c.cursor_after);
  EXPECT_EQ(Word(r, kDp + 0x09), c.advanced ? 0x0002 : 0x0000);
  EXPECT_EQ(r.ram[0x0323], c.sound);
  EXPECT_EQ(r.ram[0x0092], c.dir_after);
  EXPECT_EQ(r.ram[0x0093], c.trigger_after);
  EXPECT_EQ(r.ram[kDp + 0x1E], c.delay_after);
  EXPECT_EQ(r.ram[kDp + 0x4F], c.rows_after);
  EXPECT_EQ(Word(r, kDp + 0x07), 0x0004) << "the level above kept";
  if (c.advanced) {
    EXPECT_EQ(r.ram[0x0601], c.cursor_after >> 2);
    EXPECT_EQ(r.ram[kDp + 0x78], 0x0A);
    for (uint32_t row = 0; row < 16; ++row)
      for (uint32_t w = 0; w < 32; ++w) ASSERT_EQ(Word(r, 0x5180 + row * 0x40 + w * 2), 0x022F) << row << " " << w;
    EXPECT_EQ(Word(r, 0x5180 + 16 * 0x40), 0x0000) << "16 rows of 32 words";
    for (uint32_t row = 0; row < 2; ++row)
      for (uint32_t w = 0; w < 7; ++w) EXPECT_EQ(Word(r, 0x561A + row * 0x40 + w * 2), 0x022F);
    EXPECT_EQ(Word(r, 0x561A + 14), 0x0000);
    EXPECT_EQ(Word(r, 0x561A + 2 * 0x40), 0x0000) << "2 rows of 7 words";
  } else {
    EXPECT_EQ(r.ram[0x0601], st.ram[0x0601]);
    EXPECT_EQ(Word(r, 0x5180), 0x0000) << "no fill";
  }
}

TEST_F(Range01C000, ModeOneCursorMovesSkipsBlockedEntriesAndWraps) {
  const MenuCursorCase cases[] = {
      {"no new trigger, no delay", 0, 0, 0x08, 0x04, 0, 0x05, 0, {}, 0x05, false, 0x00, 0x08, 0x04, 0, 2},
      {"the delay running", 5, 0, 0x08, 0x04, 0, 0x05, 0, {}, 0x01, true, 0xE5, 0x08, 0x04, 4, 3},
      {"a new trigger", 0, 0, 0x08, 0x88, 0, 0x05, 0, {}, 0x01, true, 0xE5, 0x08, 0x08, 0, 3},
      {"taking a trigger clears bit 7 only", 0, 0, 0x08, 0x81, 0, 0x05, 0, {}, 0x01, true, 0xE5, 0x08, 0x01, 0, 3},
      {"taking a trigger keeps bits 0-6", 0, 0, 0x08, 0xFF, 0, 0x05, 0, {}, 0x01, true, 0xE5, 0x08, 0x7F, 0, 3},
      {"previous row wraps to the last", 0, 0, 0x08, 0x80, 0, 0x01, 0, {}, 0x0D, true, 0xE5, 0x08, 0x00, 0, 3},
      {"next row wraps to the first", 0, 0, 0x04, 0x80, 0, 0x0E, 0, {}, 0x02, true, 0xE5, 0x04, 0x00, 0, 3},
      {"next column wraps", 0, 0, 0x01, 0x80, 0, 0x03, 0, {}, 0x00, true, 0xE6, 0x01, 0x00, 0, 2},
      {"previous column wraps", 0, 0, 0x02, 0x80, 0, 0x04, 0, {}, 0x07, true, 0xE6, 0x02, 0x00, 0, 2},
      {"next column skips a blocked entry", 0, 0, 0x01, 0x80, 0, 0x08, 0, {9}, 0x0A, true, 0xE6, 0x01, 0x00, 0, 2},
      // Entry 1 blocked, column 0 of row 0 free: on to the previous column.
      {"row move falls back to a column", 0, 0, 0x08, 0x80, 0, 0x05, 0, {1}, 0x00, true, 0xE5, 0x02, 0x00, 0, 3},
      // Entry 9 blocked, column 0 of row 2 free: the column test reads the
      // row start, not the cursor's column.
      {"next row falls back to a column", 0, 0, 0x04, 0x80, 0, 0x05, 0, {9}, 0x08, true, 0xE5, 0x02, 0x00, 0, 3},
      // $07E6 set: the search goes on through the rows back to its own.
      {"row search back to its own row", 0, 0, 0x08, 0x80, 0, 0x05, 1, {1, 9, 13}, 0x05, false, 0xE5, 0x08, 0x00, 0, 0},
      {"a row search past blocked rows", 0, 0, 0x04, 0x80, 0, 0x05, 1, {9}, 0x0D, true, 0xE5, 0x04, 0x00, 0, 3},
      {"no direction", 0, 0, 0x10, 0x80, 0, 0x05, 0, {}, 0x05, false, 0x00, 0x10, 0x00, 0, 2},
      // 64 rows: the column and the row start the row moves take keep every
      // bit of the cursor, and the column-0 test reads the row start's entry.
      {"previous row in a tall menu", 0, 0, 0x08, 0x80, 0, 0xF3, 0, {}, 0xEF, true, 0xE5, 0x08, 0x00, 0, 3, 0xFC},
      {"next row in a tall menu", 0, 0, 0x04, 0x80, 0, 0xF3, 0, {}, 0xF7, true, 0xE5, 0x04, 0x00, 0, 3, 0xFC},
      // $ED blocked, column 0 ($EC) free: on to the previous column; the
      // entry $6C, the row start without bit 7, is blocked.
      {"previous row falls back in a tall menu", 0, 0, 0x08, 0x80, 0, 0xF1, 0, {0xED, 0x6C}, 0xEC, true, 0xE5, 0x02,
       0x00, 0, 3, 0xFC},
      // Up from $FB to $FF, blocked; column 0 of the last row ($FC) free: the
      // column moves go through $FE and $FD to $FC. Every entry whose index
      // is $FF with one bit of the row start's mask changed is blocked.
      {"next row falls back from the last row's column 3", 0, 0, 0x04, 0x80, 0, 0xFB, 0,
       {0xFF, 0xFE, 0xFD, 0xF8, 0xF4, 0xEC, 0xDC, 0xBC, 0x7C}, 0xFC, true, 0xE5, 0x02, 0x00, 0, 3, 0xFC},
  };
  for (const MenuCursorCase &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = MenuCursor(c);
    RunResult r = RunEntry(kC12B, st);
    ExpectMenuCursor(c, st, r);
    EXPECT_EQ(r.ram[kDp + 0x51], c.trigger == 0x04 && c.delay == 0 ? 0x00 : c.cursor) << "the cursor as the move started";
    if (std::string(c.what) == "no new trigger, no delay") {
      EXPECT_TRUE(Changed(st, r).empty());
    }
    Shutdown();
  }
}

TEST_F(Range01C000, ModeTwoCursorMovesFromColumnThreeByRowsOnly) {
  const MenuCursorCase cases[] = {
      {"no new trigger, no delay", 0, 0, 0x08, 0x05, 0, 0x05, 0, {}, 0x05, false, 0x00, 0x08, 0x05, 0, 2},
      {"the delay running", 3, 0, 0x08, 0x05, 0, 0x05, 0, {}, 0x03, true, 0xE5, 0x08, 0x05, 2, 3},
      {"a new trigger", 0, 0, 0x04, 0x85, 0, 0x05, 0, {}, 0x0B, true, 0xE5, 0x04, 0x05, 0, 3},
      {"taking a trigger keeps bits 0-6", 0, 0, 0x04, 0xFF, 0, 0x05, 0, {}, 0x0B, true, 0xE5, 0x04, 0x7F, 0, 3},
      {"the delay and a new trigger", 2, 0, 0x04, 0x85, 0, 0x0C, 0, {}, 0x03, true, 0xE5, 0x04, 0x05, 1, 3},
      {"a column code only sets column 3", 0, 0, 0x02, 0x80, 0, 0x09, 0, {}, 0x0B, false, 0x00, 0x02, 0x00, 0, 2},
      // Entry 3 blocked and $07E6 clear, column 0 free: the previous column
      // (from 3 to 2) follows in the same call.
      {"row move falls back to a column", 0, 0, 0x08, 0x80, 0, 0x06, 0, {3}, 0x02, true, 0xE5, 0x02, 0x00, 0, 3},
      // 64 rows: column 3 of the row $F0 keeps the row's bits 4-7.
      {"previous row in a tall menu", 0, 0, 0x08, 0x80, 0, 0xF1, 0, {}, 0xEF, true, 0xE5, 0x08, 0x00, 0, 3, 0xFC},
  };
  for (const MenuCursorCase &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = MenuCursor(c);
    RunResult r = RunEntry(kC363, st);
    ExpectMenuCursor(c, st, r);
    const bool started = c.trigger & 0x80 || (c.delay && c.trigger);
    EXPECT_EQ(r.ram[kDp + 0x51], started ? (uint8_t)((c.cursor & 0xFC) | 3) : 0x00);
    if (!started) {
      EXPECT_TRUE(Changed(st, r).empty());
    }
    Shutdown();
  }
}

// The leave trigger and the redraw request of both cursor states.
TEST_F(Range01C000, MenuCursorsTakeTheLeaveTriggerAndTheRedrawRequest) {
  for (const Entry &e : {kC12B, kC363}) {
    SCOPED_TRACE(testing::Message() << std::hex << e.addr);
    GuestState st = Handler();
    st.ram[0x0097] = 0x80;
    st.ram[0x0600] = 0x06;
    st.ram[kDp + 0x1F] = 0x01;
    st.ram[kDp + 0x44] = 0x04;
    PutWord(&st, kDp + 0x07, 0x0004);
    RunResult r = RunEntry(e, st);
    ExpectChainExit(r);
    EXPECT_EQ(r.ram[0x0097], 0x00);
    EXPECT_EQ(r.ram[kDp + 0x44], 0x05);
    EXPECT_EQ(Word(r, kDp + 0x07), 0x0006);
    EXPECT_EQ(r.ram[0x0323], 0xE8);
    EXPECT_EQ(r.ram[0x0600], 0x06) << "the cursor is not touched";
    EXPECT_EQ(r.ram[kDp + 0x1F], 0x01) << "the redraw waits";
    ExpectWaitArmed(0x82);
    Shutdown();

    st.ram[0x0097] = 0x00;
    r = RunEntry(e, st);
    ExpectChainExit(r);
    EXPECT_EQ(r.ram[kDp + 0x1F], 0x00);
    EXPECT_EQ(r.ram[kDp + 0x1E], 0x10);
    EXPECT_EQ(Word(r, kDp + 0x07), 0x0004);
    EXPECT_EQ(r.ram[0x0323], 0x00);
    ExpectWaitArmed(0x00);
    Shutdown();
  }
}

// A deadline inside a row search (here after the cursor's first store, on
// the blocked entry 1) yields at the next group of the loop with the
// search's step made; the interpreter goes on from there.
TEST_F(Range01C000, DeadlineInsideTheRowSearchResumesAtItsNextGroup) {
  for (const Entry &e : {kC12B, kC363}) {
    SCOPED_TRACE(testing::Message() << std::hex << e.addr);
    const MenuCursorCase c{"", 0, 0, 0x08, 0x80, 0, 0x05, 1, {1, 3, 9, 11, 13, 15}, 0, false, 0, 0, 0, 0, 0};
    GuestState st = MenuCursor(c);
    // $C363 first stores the cursor in column 3 ($07), then searches.
    const uint32_t nth = e.addr == kC363.addr ? 2 : 1;
    EXPECT_EQ(RunWithDeadlineAtStore(e.addr, st, 0x0600, nth), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01C1CEu) << "the test of $07E6";
    EXPECT_EQ(g_ram[0x0600], e.addr == kC363.addr ? 0x03 : 0x01);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    interp_bridge_set_master_deadline(0);
    Shutdown();
  }
}

// The record-list build runs the code at $C02E and the arming exit at $C778
// in its own body: a deadline at the store of $02 to $0040 there (its second
// store, after $D36D's $08) yields at the exit's guest address.
TEST_F(Range01C000, DeadlineInTheBuildsClosingCodeResumesAtTheExit) {
  GuestState st = Handler();
  EXPECT_EQ(RunHandlerWithDeadlineAtStore(kC3CC.addr, st, 0x0040, 2), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01C778u);
  EXPECT_EQ(g_ram[0x0040], 0x02);
  EXPECT_EQ(g_ram[kDp + 0x07], 0x00) << "the advance still to come";
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  interp_bridge_set_master_deadline(0);
}

// State 2 of both cursor levels: the pair after a row move, the two marks
// but under mode 2, the rectangle of 15 x 2 words from $7E:609C.
TEST_F(Range01C000, StateTwoFillsTheRectangleAndMarksOutsideModeTwo) {
  struct Case {
    uint8_t rows, level05;
    bool pair, marks;
  } cases[] = {{0x01, 0x02, true, true}, {0x00, 0x02, false, true}, {0x03, 0x04, true, false},
               {0x00, 0x04, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "$4F " << +c.rows << " $05 " << +c.level05);
    GuestState st = Handler();
    st.ram[kDp + 0x4F] = c.rows;
    st.ram[kDp + 0x05] = c.level05;
    PutWord(&st, kDp + 0x09, 0x0304);
    RunResult r = RunEntry(kC2A0, st);
    ExpectChainExit(r);
    EXPECT_EQ(r.ram[kDp + 0x78], 0x06);
    EXPECT_EQ(r.ram[0x0760], 0x07);
    EXPECT_EQ(Word(r, kDp + 0x09), 0x0306);
    EXPECT_EQ(r.ram[0x0775], c.pair ? 0x32 : 0x00);
    EXPECT_EQ(r.ram[0x0774], c.pair ? 0x80 : 0x00);
    EXPECT_EQ(Word(r, 0x609A), c.marks ? 0x0CFF : 0x0000);
    EXPECT_EQ(Word(r, 0x60DA), c.marks ? 0x0CFF : 0x0000);
    for (uint32_t row = 0; row < 2; ++row)
      for (uint32_t w = 0; w < 15; ++w) EXPECT_EQ(Word(r, 0x609C + row * 0x40 + w * 2), 0x0CFF);
    EXPECT_EQ(Word(r, 0x609C + 30), 0x0000);
    EXPECT_EQ(Word(r, 0x609C + 0x80), 0x0000);
    Shutdown();
  }
}

// States 4 and 6 of mode 1's cursor and the closing states of both levels.
TEST_F(Range01C000, ShortStatesAdvanceOrCloseTheCursorCycle) {
  struct Case {
    Entry e;
    uint16_t word, after;
  } cases[] = {{kC2F5, 0x0108, 0x010A}, {kC2FD, 0x020C, 0x020E}, {kC303, 0x010E, 0x0100},
               {kC3B7, 0x030C, 0x0300}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.e.addr);
    GuestState st = Handler();
    PutWord(&st, kDp + 0x09, c.word);
    PutWord(&st, kDp + 0x12, 0x4455);
    PutWord(&st, kDp + 0x14, 0x6677);
    st.ram[kDp + 0x1F] = 0x04;
    st.ram[kDp + 0x1E] = 0x02;
    RunResult r = RunEntry(c.e, st);
    ExpectChainExit(r);
    EXPECT_EQ(Word(r, kDp + 0x09), c.after) << "the high byte is kept";
    const bool closing = (c.after & 0xFF) == 0;
    if (closing) {
      EXPECT_EQ(Word(r, kDp + 0x12), 0x0000);
      EXPECT_EQ(Word(r, kDp + 0x14), 0x0003);
      EXPECT_EQ(r.ram[kDp + 0x1F], 0x05);
      EXPECT_EQ(r.ram[kDp + 0x1E], 0x10);
    } else {
      EXPECT_EQ(r.ram[kDp + 0x1F], 0x04);
      EXPECT_EQ(r.ram[kDp + 0x1E], 0x02);
    }
    if (c.e.addr == kC2F5.addr) {
      EXPECT_EQ(r.ram[kDp + 0x78], 0x09);
      EXPECT_EQ(r.ram[0x0760], 0x17);
    }
    Shutdown();
  }
}

// The countdown of mode 2's cursor: the count after the decrement decides.
TEST_F(Range01C000, ModeTwoCountdownRunsItsSlotsAtFixedCounts) {
  struct Case {
    uint8_t count, after;
    bool slot;      // a gateway slot ran ($0048 = $81)
    uint8_t steps;  // direct page $50 afterwards (from 2)
    uint8_t b0775, b0774, b0670;
    uint16_t word;
  } cases[] = {
      {0x07, 0x06, false, 2, 0x11, 0x22, 0x33, 0x0006}, {0x06, 0x05, true, 3, 0x11, 0x22, 0x33, 0x0006},
      {0x05, 0x04, true, 3, 0x11, 0x22, 0x33, 0x0006},  {0x04, 0x03, true, 3, 0x11, 0x22, 0x33, 0x0006},
      {0x03, 0x02, true, 2, 0x32, 0x80, 0x33, 0x0006},  {0x02, 0x01, true, 2, 0x00, 0x80, 0x8A, 0x0008},
      {0x01, 0x00, false, 2, 0x11, 0x22, 0x33, 0x0006}, {0x00, 0xFF, false, 2, 0x11, 0x22, 0x33, 0x0006},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << +c.count);
    GuestState st = Handler();
    st.ram[kDp + 0x78] = c.count;
    st.ram[kDp + 0x50] = 0x02;
    st.ram[kDp + 0x4F] = 0x05;
    st.ram[0x0775] = 0x11;
    st.ram[0x0774] = 0x22;
    st.ram[0x0670] = 0x33;
    PutWord(&st, kDp + 0x09, 0x0006);
    RunResult r = RunEntry(kC867, st);
    ExpectChainExit(r);
    EXPECT_EQ(r.ram[kDp + 0x78], c.after);
    EXPECT_EQ(r.ram[0x0048], c.slot ? 0x81 : 0x00);
    EXPECT_EQ(r.ram[kDp + 0x50], c.steps);
    EXPECT_EQ(r.ram[0x0775], c.b0775);
    EXPECT_EQ(r.ram[0x0774], c.b0774);
    EXPECT_EQ(r.ram[0x0670], c.b0670);
    EXPECT_EQ(r.ram[kDp + 0x4F], c.word == 0x0008 ? 0x00 : 0x05);
    EXPECT_EQ(Word(r, kDp + 0x09), c.word);
    if (!c.slot) {
      std::vector<uint32_t> changed = Changed(st, r);
      EXPECT_EQ(changed, std::vector<uint32_t>{kDp + 0x78});
    }
    Shutdown();
  }
}

// A wrapper entered with the deadline reached yields before its body runs,
// with the resume address PB:AAAA (the mirror bank $81 kept).
TEST_F(Range01C000, MenuEntriesYieldAtEntryWithTheirBank) {
  for (uint32_t entry : {0x01C06Fu, 0x81C06Fu, 0x01C3CCu, 0x81C867u}) {
    SCOPED_TRACE(testing::Message() << std::hex << entry);
    GuestState st = Utility();  // nothing pushed: the far call's stack only
    FarYield y = CallFarWithDeadline(entry, st, 1);
    EXPECT_EQ(y.result, 1u);
    EXPECT_EQ(y.resume, entry);
    EXPECT_EQ(y.depth, 0);
    EXPECT_EQ(g_cpu.PB, entry >> 16);
    EXPECT_TRUE(OnlyTheCallTouchedRam(st));
    Shutdown();
  }
}

// The alias of the countdown $C867 runs the native body with M=1, X=0 and
// the interpreter with X=1 (whose reading of the code is the same).
TEST_F(Range01C000, CountdownAliasRunsNativelyOnlyInItsFlagState) {
  for (uint8_t xf : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "X" << +xf);
    GuestState st = Handler();
    st.xf = xf;
    st.ram[kDp + 0x78] = 0x07;
    const int interpreted = RunAlias(st, 0x01, bank_01_C867, AliasCaller::kHost);
    EXPECT_EQ(g_ram[kDp + 0x78], 0x06);
    EXPECT_EQ(interpreted == 0, xf == 0);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The record-list build of state 0 of the record-list mode.

// The record $0608 = 1 (save RAM $0180): its codes +4 and +5, the entries of
// its first list (5 bytes from +$14, the top byte last) and of its second
// (6 bytes from +$64); the ranked lists the record walks read (five-byte
// ones at $0600 + $80 i, six-byte ones at $0E00 + $80 j), so an entry's top
// byte t walks to position t + 1 (first list) or 12 - t (second list).
struct RecordListCase {
  const char *what;
  uint8_t code, count;
  std::vector<uint8_t> first_tops, second_tops;
  std::vector<uint8_t> first_tiles, second_tiles;  // the rows' position tiles
  std::vector<uint8_t> texts;                      // the list offsets passed to $D1FC
};

constexpr uint16_t kRecord = 0x0180;

GuestState RecordList(const RecordListCase &c) {
  GuestState st = Handler();
  st.ram[0x0608] = 0x01;
  st.sram_pokes.push_back({kRecord + 4, {c.code, c.count}});
  for (size_t i = 0; i < c.first_tops.size(); ++i) {
    st.sram_pokes.push_back({(uint16_t)(kRecord + 0x14 + 5 * i), {0x01, 0x02, 0x03, 0x04, c.first_tops[i]}});
    LayList(&st, (uint16_t)(0x0600 + 0x80 * i), false);
  }
  for (size_t j = 0; j < c.second_tops.size(); ++j) {
    st.sram_pokes.push_back({(uint16_t)(kRecord + 0x64 + 6 * j), {0x01, 0x00, 0x00, 0x00, 0x00, c.second_tops[j]}});
    LayList(&st, (uint16_t)(0x0E00 + 0x80 * j), true);
  }
  return st;
}

// The byte at addr of a drawn row as the build leaves it: an attribute byte
// (odd address) takes the palette of the last recolouring call that covers
// it (each call: Y words from $7E:5000 + X and from $40 further), unless the
// attribute column rewrites it afterwards.
uint8_t AsLeft(const RunResult &r, uint32_t addr, uint8_t drawn, bool second_list) {
  if (!(addr & 1)) return drawn;
  const uint32_t k = (addr - 0x5977) / 0x40, col = (addr - 0x5977) % 0x40;
  if (addr >= 0x5977 && k < 21 && col <= 4 && r.ram[0x5976 + 0x40 * k] != 0x2F) return col == 4 ? 0x6C : 0x2C;
  struct Call {
    uint32_t x, words;
    uint8_t palette;
  } calls[] = {{0x5946, 0x80, 0x08}, {0x5A46, 0x80, 0x00}, {0x5B46, 0x80, 0x04}, {0x5C46, 0x80, 0x1C},
               {0x5D84, 0x19, 0x08}, {0x5DC4, 0x19, 0x00}, {0x5E04, 0x19, 0x04}, {0x5E44, 0x19, 0x1C}};
  uint8_t v = drawn;
  for (int n = 0; n < (second_list ? 8 : 4); ++n)
    for (uint32_t row : {0u, 0x40u})
      if (addr >= calls[n].x + row && addr < calls[n].x + row + 2 * calls[n].words)
        v = (uint8_t)((v & 0xE3) | calls[n].palette);
  return v;
}

void ExpectFirstListRow(const RunResult &r, uint32_t x, uint8_t tile, bool second_list) {
  const std::pair<int, uint8_t> bytes[] = {
      {0x10, tile}, {-0x02, 0x2E}, {-0x04, 0x2E}, {-0x06, 0x2E}, {0x0E, 0x44}, {0x12, 0x44},
      {0x13, 0x6C}, {0x02, 0x25},  {0x08, 0x28},  {-0x05, 0x2C}, {-0x03, 0x2C}, {-0x01, 0x2C},
      {0x0F, 0x2C}, {0x03, 0x2C},  {0x09, 0x2C},  {0x11, 0x2C}};
  for (const auto &b : bytes)
    EXPECT_EQ(r.ram[x + b.first], AsLeft(r, x + b.first, b.second, second_list)) << std::hex << x << " " << b.first;
}

// The entry's six bytes, copied to the digit bytes $0C30-$0C35 under the
// zero at $0C36, are drawn by $D7E2 as the seven-digit number ending at
// X - $06 in attribute $2C: the leading zero $0C36 leaves X - $12 as the
// $2E fill, then the entry's top byte and four zeros (the list's entries
// are 01 00 00 00 00 top, with top nonzero), whose last digit at X - $06
// the row's $00 replaces.
void ExpectSecondListRow(const RunResult &r, uint32_t x, uint8_t tile, uint8_t top) {
  ASSERT_NE(top, 0) << "a zero top byte would be a leading zero";
  const std::pair<int, uint8_t> bytes[] = {
      {-0x02, tile}, {-0x06, 0x00}, {0x00, 0x44},  {-0x04, 0x44}, {0x01, 0x6C},  {-0x05, 0x2C},
      {-0x0F, 0x2C}, {-0x11, 0x2C}, {-0x13, 0x2C}, {-0x15, 0x2C}, {-0x17, 0x2C}, {-0x03, 0x2C},
      {-0x01, 0x2C}, {-0x10, top},  {-0x0E, 0x00}, {-0x0C, 0x00}, {-0x0A, 0x00}, {-0x08, 0x00},
      {-0x0D, 0x2C}, {-0x0B, 0x2C}, {-0x09, 0x2C}, {-0x07, 0x2C}, {-0x12, 0x2E}, {-0x14, 0x2E},
      {-0x16, 0x2E}, {-0x18, 0x2E}};
  for (const auto &b : bytes)
    EXPECT_EQ(r.ram[x + b.first], AsLeft(r, x + b.first, b.second, true)) << std::hex << x << " " << b.first;
}

TEST_F(Range01C000, RecordListBuildDrawsBothListsWithTheirPositions) {
  const RecordListCase cases[] = {
      // Positions 8 and 1 are drawn as their tiles, 9 as $2C.
      {"both lists", 0x08, 0x02, {7, 9, 0}, {4, 3}, {0x08, 0x2C, 0x01}, {0x08, 0x2C}, {0x3A, 0x30}},
      {"no second list", 0x00, 0x00, {5}, {}, {0x06}, {}, {0x34}},
      // The first decrement of a count of $81 leaves bit 7 set.
      {"count $81: one row", 0x00, 0x81, {2}, {}, {0x03}, {}, {0x32}},
  };
  for (const RecordListCase &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = RecordList(c);
    RunResult r = RunNative(kC3CC.addr, kC3CC.fn, st, WatchCellLists);
    ExpectChainExit(r);
    EXPECT_EQ(CellListOffsets(), c.texts);
    const size_t rows = c.first_tiles.size();
    const bool second = !c.second_tops.empty();
    for (size_t i = 0; i < rows; ++i) ExpectFirstListRow(r, 0x5968 + 0x40 * i, c.first_tiles[i], second);
    EXPECT_EQ(r.ram[0x5968 + 0x40 * rows + 0x02], 0x2F) << "no row after the last";
    // The last first-list entry's copy for its walk.
    EXPECT_EQ(r.ram[0x0B2A], c.first_tops.back());
    // The strip from $7E:58A4 takes the palette and priority bits $3400 in
    // its eight columns, both rows, and the ninth column keeps its own.
    for (uint32_t col = 0; col < 9; ++col) {
      for (uint32_t row : {0u, 0x40u}) {
        const uint16_t w = Word(r, 0x58A4 + row + 2 * col);
        if (col < 8) {
          EXPECT_EQ(w & 0x3C00, 0x3400) << col << " " << row;
        } else {
          EXPECT_EQ(w & 0x3C00, 0x0000) << "the ninth column " << row;
        }
      }
    }
    for (size_t j = 0; j < c.second_tiles.size(); ++j)
      ExpectSecondListRow(r, 0x5DBA + 0x40 * j, c.second_tiles[j], c.second_tops[j]);
    EXPECT_EQ(r.ram[0x5DBA + 0x40 * c.second_tiles.size()], 0x2F) << "no row after the last";
    // $7E:5E84 is recoloured by the second list's last call only.
    if (!second) {
      EXPECT_EQ(Word(r, 0x5E84), 0x022F) << "the second list's recolouring skipped";
    } else {
      EXPECT_EQ(Word(r, 0x5E84), 0x1E2F);
      for (int y = 0; y < 6; ++y) {
        const uint8_t want = y == 5 ? c.second_tops.back() : y == 0 ? 0x01 : 0x00;
        EXPECT_EQ(r.ram[0x0C30 + y], want) << y;
        EXPECT_EQ(r.ram[0x0610 + y], want) << y;
      }
      EXPECT_EQ(r.ram[0x0C36], 0x00);
    }
    // The attribute column: the rows of the first list (their tile at $0E
    // is no fill byte) get $2C, $2C, $6C; the others keep the fill's
    // attribute $02 as recoloured.
    for (uint32_t k = 0; k < 21; ++k) {
      const uint32_t x = 0x5976 + 0x40 * k;
      const bool listed = k < rows || (second && x >= 0x5DB6 && x < 0x5DB6 + 0x40 * c.second_tops.size());
      EXPECT_EQ(r.ram[x] != 0x2F, listed) << k;
      for (uint32_t o : {1u, 3u, 5u})
        EXPECT_EQ(r.ram[x + o], listed ? (o == 5 ? 0x6C : 0x2C) : AsLeft(r, x + o, 0x02, second)) << k << " " << o;
    }
    EXPECT_EQ(Word(r, kDp + 0x07), 0x0002);
    EXPECT_EQ(r.ram[0x0040], 0x02);
    EXPECT_EQ(r.ram[0x0760], 0x07);
    EXPECT_EQ(Word(r, 0x0710), 0x03FB);
    EXPECT_EQ(Word(r, 0x0718), 0x03FB);
    EXPECT_EQ(r.ram[0x070F], 0x05);
    ExpectWaitArmed(0x81);
    Shutdown();
  }
}

// A second-list code of 1 to 3: the text block $2E, and the count shifted to
// 0 runs the loop, which decrements before it tests, 256 times.
TEST_F(Range01C000, RecordListBuildWithASecondListCodeBelowFourDraws256Rows) {
  const RecordListCase c{"code 2", 0x02, 0x00, {5}, {}, {0x06}, {}, {0x2E, 0x34}};
  GuestState st = RecordList(c);
  RunResult r = RunNative(kC3CC.addr, kC3CC.fn, st, WatchCellLists);
  ExpectChainExit(r);
  EXPECT_EQ(CellListOffsets(), c.texts);
  for (uint32_t j : {0u, 1u, 128u, 255u}) {
    EXPECT_EQ(r.ram[0x5DBA + 0x40 * j], 0x44) << j;
    EXPECT_EQ(r.ram[0x5DBA + 0x40 * j - 0x10], 0x2E) << j;
  }
  // Past the attribute column and the recolouring the rows keep their own
  // attribute bytes.
  for (uint32_t j : {128u, 255u}) {
    EXPECT_EQ(r.ram[0x5DBA + 0x40 * j + 0x01], 0x6C) << j;
    EXPECT_EQ(r.ram[0x5DBA + 0x40 * j - 0x05], 0x2C) << j;
  }
  EXPECT_NE(r.ram[0x5DBA + 0x40 * 256], 0x44);
  EXPECT_EQ(r.ram[0x0601], 0xFF) << "the last entry's index";
  EXPECT_EQ(Word(r, kDp + 0x07), 0x0002);
}

// The entry pointer $00DC steps in its low byte only: with 23 first-list
// entries of the record at $0180 (from $0194) the last one is read from
// $0102, not $0202.
TEST_F(Range01C000, RecordListBuildStepsTheEntryPointerWithinItsPage) {
  const RecordListCase c{"23 entries", 0x00, 0x16, {}, {}, {}, {}, {}};
  GuestState st = RecordList(c);
  const uint16_t last = (uint16_t)(0x0100 | ((0x92 + 5 * 22) & 0xFF));
  st.sram_pokes.push_back({(uint16_t)(last + 2), {0x11, 0x22, 0x33, 0x44, 0x55}});
  st.sram_pokes.push_back({(uint16_t)(last + 0x102), {0x66, 0x77, 0x88, 0x99, 0xAA}});
  st.sram_pokes.push_back({(uint16_t)(last + 7), {0x5A}});  // the byte after them
  RunResult r = RunEntry(kC3CC, st);
  ExpectChainExit(r);
  EXPECT_EQ(last, 0x0100);
  EXPECT_EQ(std::vector<uint8_t>(r.ram.begin() + 0x0B26, r.ram.begin() + 0x0B2B),
            (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(r.ram[0x0B2B], st.ram[0x0B2B]) << "five bytes copied";
  EXPECT_EQ(r.ram[0x5968 + 0x40 * 22 + 0x02], 0x25) << "the 23rd row";
  // Rows 22 and 23 lie below the 21 rows of the attribute column: their
  // attribute bytes are the row's own.
  for (uint32_t i : {21u, 22u}) {
    EXPECT_EQ(r.ram[0x5968 + 0x40 * i + 0x13], 0x6C) << i;
    EXPECT_EQ(r.ram[0x5968 + 0x40 * i + 0x0F], 0x2C) << i;
  }
  EXPECT_EQ(r.ram[0x5968 + 0x40 * 23 + 0x02], 0x2F) << "no 24th";
}

// The attribute column covers 21 rows from $7E:5976: a word the scatter
// puts at the tile of the 21st row (no list row reaches it without a
// second list) gets $2C, $2C, $6C; one at the 22nd row's keeps its own.
TEST_F(Range01C000, RecordListBuildAttributeColumnCoversTwentyOneRows) {
  const RecordListCase c{"no second list", 0x00, 0x00, {5}, {}, {0x06}, {}, {0x34}};
  GuestState st = RecordList(c);
  // The build scatters 12 entries from Y = $7A. All of them go to the two
  // tiles, the last two (whose values lie past the overlapping offset list)
  // with the word $0001.
  const uint16_t values = (uint16_t)(ImageWordAt(0x0D8024) + 0x7A), offsets = (uint16_t)(ImageWordAt(0x0D8026) + 0x7A);
  const uint16_t rows[] = {0x0976 + 0x40 * 20, 0x0976 + 0x40 * 21};
  for (int i = 0; i < 12; ++i) PutWord(&st, (uint16_t)(offsets + 2 * i), rows[i & 1]);
  ASSERT_TRUE(values + 20 >= offsets + 24 || values + 24 <= offsets);
  PutWord(&st, (uint16_t)(values + 20), 0x0001);
  PutWord(&st, (uint16_t)(values + 22), 0x0001);
  RunResult r = RunEntry(kC3CC, st);
  ExpectChainExit(r);
  const uint32_t last = 0x5000 + rows[0], below = 0x5000 + rows[1];
  EXPECT_EQ(r.ram[last], 0x01);
  EXPECT_EQ(r.ram[last + 1], 0x2C);
  EXPECT_EQ(r.ram[last + 3], 0x2C);
  EXPECT_EQ(r.ram[last + 5], 0x6C);
  EXPECT_EQ(r.ram[below], 0x01);
  EXPECT_EQ(r.ram[below + 1], 0x00);
  EXPECT_EQ(r.ram[below + 3], 0x02) << "the second map's fill";
  EXPECT_EQ(r.ram[below + 5], 0x02);
}

// ---------------------------------------------------------------------------
// The grid of numbered cells and the two-row block in the maps at $7E:5800.

TEST_F(Range01C000, GridOfCellsFillsFiveToARowTwoMapRowsApart) {
  struct Case {
    const char *what;
    bool loop_entry;  // $CFB8 entered with 16-bit A
    uint16_t a, x, y, column;
    std::vector<std::pair<uint16_t, uint16_t>> cells;  // offset from $5800, word
    uint16_t column_after;
    int carry = -1;  // on entry and on return (-1: clear, not checked)
  } cases[] = {
      {"seven from column 0", false, 0x2C40, 0x0000, 7, 0,
       {{0x00, 0x2C40}, {0x04, 0x2C41}, {0x08, 0x2C42}, {0x0C, 0x2C43}, {0x10, 0x2C44}, {0x80, 0x2C45},
        {0x84, 0x2C46}},
       2},
      // From column 3 the third cell is $74 bytes after the first.
      {"from column 3", false, 0x1240, 0x0102, 4, 3,
       {{0x102, 0x1240}, {0x106, 0x1241}, {0x176, 0x1242}, {0x17A, 0x1243}},
       2},
      // No reset after the last cell.
      {"one full row", false, 0x0001, 0x0000, 5, 0,
       {{0x00, 0x0001}, {0x04, 0x0002}, {0x08, 0x0003}, {0x0C, 0x0004}, {0x10, 0x0005}},
       5},
      {"the loop entry", true, 0x2C40, 0x0010, 2, 4, {{0x10, 0x2C40}, {0x80, 0x2C41}}, 1},
      // One cell: no row check compares, and the REP #$20 and SEP #$20
      // leave the caller's carry.
      {"one cell", false, 0x2C40, 0x0020, 1, 0, {{0x20, 0x2C40}}, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = Utility();
    st.a = c.a;
    st.x = c.x;
    st.y = c.y;
    if (c.loop_entry) st.m = 0;
    st.c = c.carry == 1;
    PutWord(&st, 0x00D0, c.column);
    RunResult r = c.loop_entry ? RunNative(0x01CFB8, fn_01_CFB8_M0X0, st) : RunEntry(kCFB6, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.m, 1) << "8-bit A on return";
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.a, (uint16_t)(c.a + c.y));
    EXPECT_EQ(r.x, (uint16_t)(c.cells.back().first + 4));
    EXPECT_EQ(Word(r, 0x00D0), c.column_after);
    if (c.carry >= 0) {
      EXPECT_EQ(r.c, c.carry);
    }
    std::set<uint32_t> written;
    for (const auto &cell : c.cells) {
      EXPECT_EQ(Word(r, 0x5800u + cell.first), cell.second) << std::hex << cell.first;
      written.insert(0x5800u + cell.first);
      written.insert(0x5801u + cell.first);
    }
    for (uint32_t a : Changed(st, r))
      if (a < 0x00D0 || a > 0x00D5) {
        EXPECT_TRUE(written.count(a)) << std::hex << a;
      }
    Shutdown();
  }
}

TEST_F(Range01C000, TwoRowBlockWritesThreeMapsAndKeepsTheHighByteOfA) {
  struct Case {
    uint16_t a, offset;
    uint8_t dec;
    uint16_t lower;
    uint8_t carry = 0;  // on entry: the REP #$21 clears it
  } cases[] = {
      {0x1040, 0x0000, 0, 0x1050},
      {0x1099, 0x0040, 1, 0x1109},  // decimal addition
      {0x1040, 0x0080, 0, 0x1050, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a << " carry " << +c.carry);
    GuestState st = Utility();
    st.a = c.a;
    st.dec = c.dec;
    st.c = c.carry;
    PutWord(&st, kDp + 0x1A, c.offset);
    RunResult r = RunEntry(kCFED, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.x, c.offset);
    EXPECT_EQ(r.a, c.lower);
    for (uint32_t map : {0x58AAu, 0x60AAu, 0x68AAu}) {
      EXPECT_EQ(Word(r, map + c.offset), c.a) << std::hex << map;
      EXPECT_EQ(Word(r, map + 0x40 + c.offset), c.lower) << std::hex << map;
    }
    EXPECT_EQ(Changed(st, r).size(), 12u);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The register stores of each entry's first case line against the values the
// routines' descriptions give (a wrong immediate in the image runs the same in
// both engines of the differential runs). Stores go through DB ($01).

// The handlers and utilities whose first case reaches no routine that stores
// to a register: waits, countdowns, blinks, transitions and tile-map work.
TEST(Range01C000Writes, StatesAndUtilitiesStoreNoRegister) {
  CheckFirstCaseWrites({
      {0x01C06F, nullptr}, {0x01C116, nullptr}, {0x01C12B, nullptr}, {0x01C2A0, nullptr},
      {0x01C2F5, nullptr}, {0x01C31A, nullptr}, {0x01C350, nullptr}, {0x01C363, nullptr},
      {0x01C867, nullptr}, {0x01C6CE, nullptr}, {0x01C739, nullptr}, {0x01C758, nullptr},
      {0x01C771, nullptr}, {0x01C790, nullptr}, {0x01C799, nullptr}, {0x01C7A1, nullptr},
      {0x01C7AA, nullptr}, {0x01C7B3, nullptr}, {0x01C7BC, nullptr}, {0x01C89B, nullptr},
      {0x01C8E9, nullptr}, {0x01C905, nullptr}, {0x01C91C, nullptr}, {0x01C946, nullptr},
      {0x01C94F, nullptr}, {0x01C957, nullptr}, {0x01C989, nullptr}, {0x01C9EA, nullptr},
      {0x01CA53, nullptr}, {0x01CA62, nullptr}, {0x01CA71, nullptr}, {0x01CA8B, nullptr},
      {0x01CA9D, nullptr}, {0x01CB25, nullptr}, {0x01CC01, nullptr}, {0x01CC79, nullptr},
      {0x01CD09, nullptr}, {0x01CD20, nullptr}, {0x01CDAA, nullptr}, {0x01CEC7, nullptr},
      {0x01CEDA, nullptr}, {0x01CEE4, nullptr}, {0x01CF6E, nullptr}, {0x01CFB6, nullptr},
      {0x01CFB8, nullptr, "M0X0"}, {0x01CFED, nullptr},
  });
}

// $01:BA92 on the record at $0E00 + $80 x [$0601]: the composer, the record
// through $01:AD52, ($11 - 1) x $80 for the byte at direct page $11, the
// eight passes, $01:AD3A, $06 x [$0601], and the record through $01:AD52.
void SecondPassWrites(const GuestState &st, WriteLog *w) {
  const uint8_t m = st.ram[0x0601];
  ComposerWrites(st, w);
  RecordLookUp(st, m, w);
  GuardedMultiplyWrites(st, 0x80, (uint8_t)(st.ram[(uint16_t)(st.d + 0x11)] - 1), w);
  RowPassWrites(st, (uint16_t)(0x0E00 + 0x80 * m), w);
  RecordLookUp(st, st.ram[0x0608], w);
  GuardedMultiplyWrites(st, 0x06, m, w);
  RecordLookUp(st, m, w);
}

TEST(Range01C000Writes, RecordPassStatesMultiply) {
  CheckFirstCaseWrites({
      {0x01C2FD,
       [](const GuestState &st, WriteLog *w) {
         w->bank = 0x01;
         RecordPassBA06Writes(st, w);
       }},
      {0x01C303,
       [](const GuestState &st, WriteLog *w) {
         w->bank = 0x01;
         RecordPassBA60Writes(st, w);
       }},
      {0x01C3B7,
       [](const GuestState &st, WriteLog *w) {
         w->bank = 0x01;
         SecondPassWrites(st, w);
       }},
  });
}

// The code from $01:C0A5 that both set-ups run: $01:AD3A looks up the record
// at $0608, and $01:D7A7 sends the map at $7E:5000 to VRAM $5800.
void MenuTailWrites(const GuestState &st, WriteLog *w) {
  RecordLookUp(st, st.ram[0x0608], w);
  VramUploadWrites(w, 0x5000, 0x5800);
}
// The set-ups' state when they make their calls: the word $0600 cleared.
GuestState CursorCleared(const GuestState &st) {
  GuestState at = st;
  at.ram[0x0600] = at.ram[0x0601] = 0;
  return at;
}

TEST(Range01C000Writes, MenuSetUpsSendTheirGraphicsAndTheMap) {
  CheckFirstCaseWrites({
      // $01:C711, $01:B9F2 (the set loader $00:9B4F of slot $00:FF93),
      // $01:BA06, $01:BA60, then the shared code.
      {0x01C07E,
       [](const GuestState &st, WriteLog *w) {
         const GuestState at = CursorCleared(st);
         w->bank = 0x01;
         ScreenSetUpWrites(at, w);
         GraphicsSetLoaderWrites(0x009B4F, at, w);
         RecordPassBA06Writes(at, w);
         RecordPassBA60Writes(at, w);
         MenuTailWrites(at, w);
       }},
      // $01:C711, $01:BA7E (slot $00:FF99), $01:BA92, then the shared code.
      {0x01C329,
       [](const GuestState &st, WriteLog *w) {
         const GuestState at = CursorCleared(st);
         w->bank = 0x01;
         ScreenSetUpWrites(at, w);
         SlotFF99Writes(at, w);
         SecondPassWrites(at, w);
         MenuTailWrites(at, w);
       }},
  });
}

// The record-list build $01:C3CC for the record R0 = $0100 + $80 x [$0608]:
// $01:AD3A and $01:D47F look it up, $01:D314 multiplies [$0608] by $80;
// each first-list entry i (n + 1 of them for n = [$70:R0 + 5] up to $80, one
// above) looks up record i through $01:A495, each second-list entry j
// ([$70:R0 + 4] >> 2 of them, 256 for 0, none when the byte is 0) record j
// through $01:A476; then both maps go to VRAM through $01:D774 and $01:D79C.
void RecordListBuildWrites(const GuestState &st, WriteLog *w) {
  const uint8_t record = st.ram[0x0608];
  const uint16_t r0 = (uint16_t)(0x0100 + 0x80 * record);
  w->bank = 0x01;
  RecordLookUp(st, record, w);
  RecordLookUp(st, record, w);
  GuardedMultiplyWrites(st, 0x80, record, w);
  const uint8_t n = SramByte(st, (uint16_t)(r0 + 5));
  for (int i = 0; i < (n <= 0x80 ? n + 1 : 1); ++i) RecordLookUp(st, (uint8_t)i, w);
  const uint8_t code = SramByte(st, (uint16_t)(r0 + 4));
  if (code != 0) {
    const int rows = (code >> 2) ? (code >> 2) : 256;
    for (int j = 0; j < rows; ++j) RecordLookUp(st, (uint8_t)j, w);
  }
  VramUploadWrites(w, 0x5000, 0x5000);
  VramUploadWrites(w, 0x5800, 0x5800);
}

TEST(Range01C000Writes, RecordListBuildMultipliesAndSendsBothMaps) {
  CheckFirstCaseWrites({
      {0x01C3CC, RecordListBuildWrites},
      // State word 0: the build.
      {0x01C3BD,
       [](const GuestState &st, WriteLog *w) {
         ASSERT_EQ(st.ram[0x0C07] | st.ram[0x0C08], 0);
         RecordListBuildWrites(st, w);
       }},
  });
}

// Copies and spans the states hand their calls, on every case line that
// reaches them: the slot copy of the set-up state, the first run of the
// record-list build, and the restores of the closing and last states.
TEST(Range01C000Calls, StatesHandTheirCallsTheirSpans) {
  using call_watch::kAny;
  call_watch::ExpectSiteCalls({0x01C07E, 0x01C06F}, {0x01D75E, 0xC106, 2, kAny, 0x1DA0, 0x04C0});
  call_watch::ExpectSiteCalls({0x01C3BD, 0x01C3CC}, {0x01CB57, 0xC40C, 2, kAny, 0x0082, 0x0010});
  call_watch::ExpectSiteCalls({0x01C9EA}, {0x01D75E, 0xC9F3, 2, kAny, 0x1DC0, 0x0440});
  call_watch::ExpectSiteCalls({0x01C9EA}, {0x01D75E, 0xC9FC, 2, kAny, 0x1DE0, 0x04C0});
  call_watch::ExpectSiteCalls({0x01C98D}, {0x01D75E, 0xC993, 2, kAny, 0x1DC0, 0x0440});
  call_watch::ExpectSiteCalls({0x01C98D}, {0x01D75E, 0xC99C, 2, kAny, 0x1DE0, 0x04C0});
  call_watch::ExpectSiteCalls({0x01C116}, {0x01A001, 0xC2EF, 2, kAny, 0x0057});
  call_watch::ExpectSiteCalls({0x01C3BD, 0x01C3CC}, {0x01CC01, 0xC481, 2, kAny, 0x08A4, 0x0008, {{0x00D0, 0x3400}}});
  // The redraw request of both menu cursors, the move's redraw, and the
  // blink's and the event blink's redraws: $A001 with X = $0017.
  call_watch::ExpectSiteCalls({0x01C12B, 0x01C363}, {0x01A001, 0xC14B, 2, kAny, 0x0017});
  call_watch::ExpectSiteCalls({0x01C12B, 0x01C363}, {0x01A001, 0xC29A, 2, kAny, 0x0017});
  call_watch::ExpectSiteCalls({0x01C790, 0x01C799, 0x01C89B}, {0x01A001, 0xC8C7, 2, kAny, 0x0017});
  call_watch::ExpectSiteCalls({0x01C89B}, {0x01A001, 0xC8E3, 2, kAny, 0x0017});
}

// The two-mode countdown $C7BC on its case lines: with D+$4F = 0 the count
// D+$78 goes down by one and the slot $00:FF9C runs at 4; otherwise by two,
// with $00:FF9C at 0, $00:FFA6 at 2 and $00:FF90 at any other count.
TEST(Range01C000Calls, TwoModeCountdownCallsItsSlotAtTheStatedCounts) {
  for (const GuestState &st : CaseStates(0x01C7BC, "M1X0")) {
    const uint8_t m = st.ram[0x0C4F], c = (uint8_t)(st.ram[0x0C78] - (m ? 2 : 1));
    SCOPED_TRACE(testing::Message() << "m " << +m << " count " << +c);
    RunResult r;
    const size_t at4 = call_watch::CallsFrom(0x01C7BC, st, 0x00FF9C, 0xC7F1, 3, &r).size();
    EXPECT_EQ(r.ram[0x0C78], c);
    const size_t at0 = call_watch::CallsFrom(0x01C7BC, st, 0x00FF9C, 0xC7DA, 3, &r).size();
    const std::vector<call_watch::Call> calls2 = call_watch::CallsFrom(0x01C7BC, st, 0x00FFA6, 0xC80F, 3, &r, {0x0600});
    const size_t at2 = calls2.size();
    for (const call_watch::Call &call : calls2) EXPECT_EQ(call.words.at(0) & 0xFF, st.ram[0x0600] & 0xFC) << "$0600 AND $FC";
    const size_t other = call_watch::CallsFrom(0x01C7BC, st, 0x00FF90, 0xC81C, 3, &r).size();
    EXPECT_EQ(at4, m == 0 && c == 4 ? 1u : 0u);
    EXPECT_EQ(at0, m != 0 && c == 0 ? 1u : 0u);
    EXPECT_EQ(at2, m != 0 && c == 2 ? 1u : 0u);
    EXPECT_EQ(other, m != 0 && c != 0 && c != 2 ? 1u : 0u);
  }
}

// The record-list build on its second case line (record 1: second-list
// code 8, count 2, so three first-list and two second-list entries, R0 =
// $0180): every call with its registers and parameter words, in order.
TEST(Range01C000Calls, RecordListBuildHandsItsCalleesTheListedArguments) {
  using call_watch::Ab;
  using call_watch::kAny;
  constexpr int kJsr = 2;
  std::vector<call_watch::Listed> calls = {
      {0x01D36D, 0xC3CC, kJsr},
      {0x01CB3F, 0xC3CF, kJsr},
      {0x01AD3A, 0xC3D7, kJsr},
      {0x01D1FC, 0xC3F1, kJsr, 0x3A},  // ((8 >> 2) - 1 XOR 3) x 2 + $36
      {0x01D1FC, 0xC403, kJsr, 0x30},  // (2 XOR $0F) x 2 + $16
      {0x01CB57, 0xC40C, kJsr, kAny, 0x0082, 0x0010, {{0x0C74, 0x0040}}},
      {0x01CF0A, 0xC40F, kJsr},
      {0x01CD20, 0xC430, kJsr, kAny, kAny, kAny,
       {{0x00D4, 0x0C00}, {0x00D6, 0x5040}, {0x00D8, 0x5680}, {0x00DA, 0x507C}, {0x00DC, 0x56BC}}},
      {0x01CD09, 0xC448, kJsr, kAny, 0x5100, kAny, {{0x00D0, 0x0C3B}, {0x00D2, 0x0002}, {0x00DE, 0x513C}}},
      {0x01CD09, 0xC454, kJsr, kAny, 0x5540, kAny, {{0x00D0, 0x0C3B}, {0x00D2, 0x0002}, {0x00DE, 0x557C}}},
      {0x01CF6E, 0xC45D, kJsr, kAny, 0x000B, 0x007A},
      {0x01D47F, 0xC469, kJsr, 0x01, kAny, kAny, {{0x00DA, 0x58A4}}},
      {0x01CBA8, 0xC472, kJsr, kAny, 0x58A4, 0x0008},
      {0x01CC01, 0xC481, kJsr, kAny, 0x08A4, 0x0008, {{0x00D0, 0x3400}}},
      {0x01D314, 0xC492, kJsr, Ab(0x01, 0x80), kAny, kAny, {{0x00DA, 0x5968}}},
      {0x01ADAE, 0xC49D, kJsr, kAny, 0x0112},
  };
  for (uint16_t i = 0; i < 3; ++i) {
    calls.push_back({0x01D558, 0xC4A8, kJsr, kAny, 0x0192 + 5 * i});
    calls.push_back({0x01A495, 0xC4CD, kJsr});
  }
  const std::pair<uint16_t, uint16_t> recolour[] = {{0x0800, 0x0946}, {0x0000, 0x0A46}, {0x0400, 0x0B46}, {0x1C00, 0x0C46}};
  const uint16_t recolour_sites[] = {0xC55A, 0xC569, 0xC578, 0xC587};
  for (int k = 0; k < 4; ++k)
    calls.push_back({0x01CC01, recolour_sites[k], kJsr, kAny, recolour[k].second, 0x0080, {{0x00D0, recolour[k].first}}});
  calls.push_back({0x01ADAB, 0xC58E, kJsr, 0x57, 0x0192});
  for (int j = 0; j < 2; ++j) {
    calls.push_back({0x01D7E2, 0xC5D6, kJsr});
    calls.push_back({0x01A476, 0xC5E2, kJsr});
  }
  const std::pair<uint16_t, uint16_t> recolour2[] = {{0x0800, 0x0D84}, {0x0000, 0x0DC4}, {0x0400, 0x0E04}, {0x1C00, 0x0E44}};
  const uint16_t recolour2_sites[] = {0xC65D, 0xC66C, 0xC67B, 0xC68A};
  for (int k = 0; k < 4; ++k)
    calls.push_back({0x01CC01, recolour2_sites[k], kJsr, kAny, recolour2[k].second, 0x0019, {{0x00D0, recolour2[k].first}}});
  calls.push_back({0x01D774, 0xC028, kJsr});
  calls.push_back({0x01D79C, 0xC02B, kJsr});
  const GuestState st = CaseStates(0x01C3CC, "M1X0").at(1);
  ASSERT_EQ(st.ram[0x0608], 0x01);
  call_watch::ExpectCalls(0x01C3CC, st, calls);
  // The record walks of both lists get the byte $80 at direct page $74 (its
  // high byte still 0 from the word $0040).
  call_watch::ExpectSiteCalls({0x01C3BD, 0x01C3CC}, {0x01A495, 0xC4CD, 2, kAny, kAny, kAny, {{0x0C74, 0x0080}}});
  call_watch::ExpectSiteCalls({0x01C3CC}, {0x01A476, 0xC5E2, 2, kAny, kAny, kAny, {{0x0C74, 0x0080}}});
}

// Mode 0 at the count 4: after the call of $00:FF9C the mode byte is read
// again, and a nonzero one (here set while the slot runs) stores the pair
// $62, $80.
void SetModeOnSlotEntry(uint32_t entry24) {
  if (entry24 == 0x00FF9C) g_ram[0x0C4F] = 0x01;
}
void NoBlock(uint32_t, uint32_t) {}
const NativeProbe kModeSetter = {SetModeOnSlotEntry, NoBlock};

TEST(Range01C000Calls, TwoModeCountdownReadsTheModeAgainAfterItsSlot) {
  GuestState st = Handler();
  st.ram[kDp + 0x4F] = 0x00;
  st.ram[kDp + 0x78] = 0x05;
  st.ram[0x0775] = 0x11;
  st.ram[0x0774] = 0x22;
  PutWord(&st, kDp + 0x09, 0x0004);
  native_probe_set(&kModeSetter);
  RunResult r;
  const bool ran = RunThroughRow(0x01C7BC, st, &r);
  native_probe_set(nullptr);
  ASSERT_TRUE(ran);
  EXPECT_EQ(r.ram[kDp + 0x78], 0x04);
  EXPECT_EQ(r.ram[kDp + 0x4F], 0x01) << "the slot's mode byte";
  EXPECT_EQ(r.ram[0x0775], 0x62);
  EXPECT_EQ(r.ram[0x0774], 0x80);
  EXPECT_EQ(Word(r, kDp + 0x09), 0x0004);
  Shutdown();
}

}  // namespace
}  // namespace gamecode::range_01C000

#undef KVL_RANGE_BANK_ROWS
#undef KVL_RANGE_FN_ROWS
