// The generated page steps of bank 01 $E595-$E9EF on the reconstructed image:
// the page set-up steps $E595 and $E69B, the button-assignment input step
// $E7A7, the item drawing $E5AE, the save-record lines $E5C5 and the button
// labels $E94E and $E96D, run natively. Their callees in other ranges are the
// image's stand-ins; where a case needs a callee to answer otherwise, the
// test patches the stand-in in the machine's copy of the image.
//
// Sections, in file order: Rows, wrappers and aliases; The labels; The
// button-assignment page set-up step; The input step; The page set-up step
// $E595 and the item drawing; The save-record lines, read from save RAM
// through the bus; Deadlines.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "bank01_call_watch.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/snes.h"

#define KVL_RANGE_ROWS(X) \
  X(E595, bank) X(E5AE, fn) X(E5C5, fn) X(E69B, bank) X(E7A7, bank) X(E94E, bank) X(E96D, bank)

#define KVL_DECLARE(a, p) KVL_DECLARE_ENTRY(p, 01, a, M1X0)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE

namespace gamecode::range_01E595 {
namespace {

class Range01E000Pages : public ShutdownClearingDeadline {};

constexpr uint16_t kDp = 0x0C00;  // D as the menu chain sets it
constexpr uint8_t kSavedDb = 0x5A;  // the DB byte the chain pushed

// A subroutine's state: M1X0, zeroed work RAM, D = $0C00, DB = $01, entered
// by JSR.
GuestState Sub() {
  GuestState st = PlainState();
  st.d = kDp;
  st.db = 0x01;
  return st;
}
// A page step's state: as the chain's dispatcher leaves it, its saved DB on
// top of the JSL return.
GuestState Chain() {
  GuestState st = Sub();
  st.call_size = 3;
  st.push_bytes = {kSavedDb};
  return st;
}

uint16_t Word(uint32_t off) { return (uint16_t)(g_ram[off] | g_ram[off + 1] << 8); }
// A word of the tilemap buffer in bank $7E.
uint16_t Tile(uint16_t addr) { return Word(addr); }

// The code of a mask slot's word and the word $D83A draws for it at the
// label's first entry (the row below holds it plus $10); the empty mask
// $0000 draws nothing.
uint8_t MaskCode(uint16_t mask) {
  const uint16_t kMasks[7] = {0x0010, 0x0020, 0x0040, 0x0080, 0x4000, 0x8000, 0x0000};
  for (uint8_t c = 0; c < 7; ++c)
    if (kMasks[c] == mask) return c;
  return 7;
}
uint16_t Symbol(uint16_t mask) {
  const uint8_t kValues[8] = {0xA6, 0xA8, 0xCE, 0xA0, 0xA4, 0xA2, 0x00, 0x6C};
  return (uint16_t)(0x2300 | kValues[MaskCode(mask)]);
}

uint8_t Sram(uint16_t addr) { return cpu_read8(&g_cpu, 0x70, addr); }
void SetSram(uint16_t addr, uint8_t v) { cpu_write8(&g_cpu, 0x70, addr, v); }

// Replaces code of a stand-in in the machine's copy of the image.
void PatchRom(uint32_t addr24, std::initializer_list<uint8_t> bytes) { ASSERT_TRUE(PatchImage(addr24, bytes)); }

// Boots, enters the state, runs `before` (save RAM, patches), then fn as the
// chain's tail jump or a JSR would enter it.
uint32_t Call(RecompFn fn, const GuestState &st, const std::function<void()> &before = {}) {
  BootNative();
  EnterState(st);
  g_cpu.PB = 0x01;
  if (before) before();
  if (!st.push_bytes.empty())
    cpu_tailcall_inherit_return_context((uint16_t)(g_cpu.S + st.push_bytes.size()), st.call_size);
  interp_tier_reset_hit_count();
  uint32_t result = 0;
  CallUnderBound(fn, &result);
  return result;
}

// The values the closing sequence stored in $0049 (the harness's responder
// clears the byte after each store).
std::vector<uint8_t> Stores0049() {
  std::vector<uint8_t> out;
  for (const auto &e : ResponderLog())
    if (e.first == 0x49) out.push_back(e.second);
  return out;
}

// ---------------------------------------------------------------------------
// Rows, wrappers and aliases.

TEST_F(Range01E000Pages, EveryEntryHasItsRowWrapperAndAlias) {
  EXPECT_EQ(DispatchRowsIn(0x01E595, 0x01E9EF), 7u);
  ExpectRowsAndAliases({
#define KVL_ROW(a, p) {0x01##a, 2, p##_01_##a##_M1X0, p##_01_##a},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
}

// The alias runs the variant only for M=1, X=0 and hands other flags to the
// interpreter (the record lines with the flag set: no call either way).
TEST_F(Range01E000Pages, AliasRunsTheVariantOnlyInItsFlagState) {
  for (const FlagCase &c : kM1X0Only) {
    SCOPED_TRACE(testing::Message() << "M" << +c.m << "X" << +c.xf);
    GuestState st = Sub();
    st.m = c.m;
    st.xf = c.xf;
    st.ram[0x07E9] = 0x01;
    EXPECT_EQ(RunAlias(st, 0x01, fn_01_E5C5) == 0, c.native);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The labels.

// The fourth item: blank when off, its label when on; the row of item 6 in
// $1800 while some item has no button, and direct page $26 raised by one (not
// set), or in $0800 with $26 cleared.
TEST_F(Range01E000Pages, FourthLabelAndTheWarningRow) {
  struct Case {
    const char *what;
    uint16_t table[4];
    uint16_t attr;
    uint8_t dp26;
    bool off;
  } cases[] = {
      {"off, every item with a button", {0x0080, 0x4000, 0x0010, 0x0000}, 0x0800, 0x00, true},
      {"on with a button", {0x0080, 0x4000, 0x0010, 0x0020}, 0x0800, 0x00, false},
      {"on without a button", {0x0080, 0x4000, 0x0010, 0xFFFF}, 0x1800, 0x06, false},
      {"first without a button", {0xFFFF, 0x4000, 0x0010, 0x0000}, 0x1800, 0x06, true},
      {"second and third without", {0x0080, 0xFFFF, 0xFFFF, 0x0020}, 0x1800, 0x06, false},
      {"second alone without", {0x0080, 0xFFFF, 0x0010, 0x0020}, 0x1800, 0x06, false},
      {"third alone without", {0x0080, 0x4000, 0xFFFF, 0x0020}, 0x1800, 0x06, false},
  };
  for (const Case &c : cases) {
    GuestState st = Sub();
    for (int i = 0; i < 4; ++i) PutWord(&st, 0x0640 + 2 * i, c.table[i]);
    st.ram[kDp + 0x26] = 0x05;
    uint32_t r = Call(bank_01_E96D_M1X0, st);
    EXPECT_EQ(r, 0u) << c.what;
    EXPECT_EQ(g_cpu.S, kStackTop) << c.what;
    // The text drawn: the end of the list that $D1FC walked ($60 selects
    // the image's empty list at $9898, $62 the one at $9899).
    EXPECT_EQ(Word(0x00D4), c.off ? 0x9898 : 0x9899) << c.what;
    // The expansion $CBA8 of the entries from $7E:5C22, 4 when off and 8 when
    // on: the empty ones before the label become $0060 over $0070, and its
    // scratch $0C76 keeps the column and attribute bits of the last, 0.
    for (uint16_t a = 0x5C22; a < 0x5C28; a += 2) {
      EXPECT_EQ(Tile(a), ExpandedUpper(0x0000)) << c.what << " at $" << std::hex << a;
      EXPECT_EQ(Tile(a + 0x40), ExpandedUpper(0x0000) + 0x10) << c.what << " at $" << std::hex << a;
    }
    EXPECT_EQ(Word(0x0C76), 0x0000) << c.what;
    if (c.off) {
      for (uint16_t a = 0x5C2A; a < 0x5C38; a += 2) {
        uint16_t want = (a == 0x5C2E || a == 0x5C30) ? 0x3A2F : 0x022F;
        EXPECT_EQ(Tile(a), want) << c.what << " at $" << std::hex << a;
        EXPECT_EQ(Tile(a + 0x40), want) << c.what << " at $" << std::hex << a + 0x40;
      }
      EXPECT_EQ(Tile(0x5C28), ExpandedUpper(0x0000)) << c.what;  // the fourth expanded
      EXPECT_EQ(Tile(0x5C38), 0x0000) << c.what;
      EXPECT_EQ(Tile(0x5C32), 0x022F) << c.what;
    } else {
      EXPECT_EQ(Tile(0x5C32), Symbol(c.table[3])) << c.what;  // the label at $0C32
      EXPECT_EQ(Tile(0x5C72), Symbol(c.table[3]) + 0x10) << c.what;
      EXPECT_EQ(Tile(0x5C2A), ExpandedUpper(0x0000)) << c.what;  // the fifth of eight expanded
      EXPECT_EQ(g_ram[0x5C2F], 0x3A) << c.what;
      EXPECT_EQ(g_ram[0x5C71], 0x3A) << c.what;
    }
    EXPECT_EQ(Word(0x00D0), c.attr) << c.what;
    EXPECT_EQ(g_ram[kDp + 0x26], c.dp26) << c.what;
    // The tail call's recolouring: three entries from $7E:5E4A and the row below.
    for (uint16_t a = 0x5E4A; a < 0x5E50; a += 2) {
      EXPECT_EQ(Tile(a), c.attr) << c.what;
      EXPECT_EQ(Tile(a + 0x40), c.attr) << c.what;
    }
    EXPECT_EQ(Tile(0x5E50), 0x0000) << c.what;
    Shutdown();
  }
}

TEST_F(Range01E000Pages, FirstThreeLabelsThenTheFourth) {
  GuestState st = Sub();
  PutWord(&st, 0x0640, 0x8000);
  PutWord(&st, 0x0642, 0x4000);
  PutWord(&st, 0x0644, 0x0080);
  PutWord(&st, 0x0646, 0x0010);
  EXPECT_EQ(Call(bank_01_E94E_M1X0, st), 0u);
  EXPECT_EQ(g_cpu.S, kStackTop);
  // Each label is the symbol block of its mask.
  EXPECT_EQ(Tile(0x59F2), 0x23A2);
  EXPECT_EQ(Tile(0x5A32), 0x23B2);
  EXPECT_EQ(Tile(0x5AB2), 0x23A4);
  EXPECT_EQ(Tile(0x5B72), 0x23A0);
  EXPECT_EQ(Tile(0x5C32), 0x23A6);
  EXPECT_EQ(Word(0x00D0), 0x0800);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

// ---------------------------------------------------------------------------
// The button-assignment page set-up step.

TEST_F(Range01E000Pages, SetUpStepBuildsThePageAndAdvancesTheSubState) {
  struct Case {
    uint16_t w646;
    uint16_t dp56;
    uint8_t index, index_hi;
    uint8_t index_after;
  } cases[] = {{0x0000, 0xFFFF, 0x00, 0x00, 0x02},
               {0x0040, 0x0000, 0x00, 0x00, 0x02},
               {0xFFFF, 0x0000, 0xFE, 0x06, 0x00}};
  for (const Case &c : cases) {
    GuestState st = Chain();
    PutWord(&st, 0x0646, c.w646);
    st.ram[0x07E8] = 0x05;
    st.ram[kDp + 0x05] = c.index;
    st.ram[kDp + 0x06] = c.index_hi;
    st.ram[kDp + 0x26] = 0x07;
    uint32_t r = Call(bank_01_E69B_M1X0, st);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(g_cpu.S, kStackTop);  // the saved DB and the JSL return pulled
    EXPECT_EQ(g_cpu.DB, kSavedDb);
    EXPECT_EQ((uint8_t)g_cpu.A, 0x81);
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    EXPECT_EQ(Word(kDp + 0x56), c.dp56) << std::hex << c.w646;
    EXPECT_EQ(Word(0x0646), c.w646);
    EXPECT_EQ(g_ram[kDp + 0x05], c.index_after);
    EXPECT_EQ(g_ram[kDp + 0x06], c.index_hi);
    EXPECT_EQ(g_ram[0x07E8], 0x00);
    EXPECT_EQ(Stores0049(), std::vector<uint8_t>{0x81});
    // Cursor parameters over the defaults of $CA71.
    EXPECT_EQ(Word(kDp + 0x14), 0x0006);
    EXPECT_EQ(Word(kDp + 0x47), 0x09CA);
    EXPECT_EQ(Word(kDp + 0x40), 0x0008);
    EXPECT_EQ(Word(kDp + 0x74), 0x0060);
    EXPECT_EQ(Word(kDp + 0x49), 0x00C0);
    EXPECT_EQ(Word(kDp + 0x0C), 0x0800);
    EXPECT_EQ(Word(kDp + 0x0E), 0x1000);
    EXPECT_EQ(Word(kDp + 0x12), 0x0000);
    EXPECT_EQ(g_ram[kDp + 0x26], 0x00);
    EXPECT_EQ(Word(0x0110), 0x3714);
    EXPECT_EQ(Word(kDp + 0x52), 0x3714);
    EXPECT_EQ(g_ram[0x0040], 0x02);
    EXPECT_EQ(g_ram[0x0047], 0x80);
    EXPECT_EQ(g_ram[0x0760], 0x17);
    // The attribute bytes, the filled row and item 0 in the current palette.
    EXPECT_EQ(g_ram[0x5C1D], 0x3B);
    EXPECT_EQ(g_ram[0x5C5F], 0x3B);
    for (uint16_t a = 0x5C8A; a < 0x5CB6; a += 2) EXPECT_EQ(Tile(a), 0x282E) << std::hex << a;
    // Cells over the clear of $D36D ($022F in the buffer at $7E:5800).
    EXPECT_EQ(Tile(0x5CB6), 0x022F);
    EXPECT_EQ(Tile(0x5A20), 0x3A2F);
    EXPECT_EQ(Tile(0x5BA6 + 10), 0x3A2F);
    EXPECT_EQ(Tile(0x5BA6 + 14), 0x022F);
    EXPECT_EQ(Tile(0x59CA), 0x122F);
    EXPECT_EQ(Tile(0x59DE), 0x122F);
    EXPECT_EQ(Tile(0x5A1E), 0x122F);
    EXPECT_EQ(Tile(0x59E0), 0x022F);
    EXPECT_EQ(Word(0x00D0), 0x1000);
    // The labels: the empty mask of item 0 draws nothing over the clear.
    EXPECT_EQ(Tile(0x59F2), 0x022F);
    // The seven two-row passes of $CBA8 leave the clear: every entry they
    // cover and the one below keep the tile number $22F (their palette bits
    // set later by the runs of $CC01; the entries under the attribute bytes
    // $3B and the filled row apart).
    const std::pair<uint16_t, int> passes[] = {{0x59CA, 0x14}, {0x5A8A, 0x14}, {0x5B4A, 0x14}, {0x5C0A, 0x0C},
                                               {0x5CCA, 0x10}, {0x5D8A, 0x06}, {0x5E4A, 0x04}};
    for (const auto &p : passes)
      for (int i = 0; i < p.second; ++i)
        for (uint16_t below : {0, 0x40}) {
          const uint16_t a = (uint16_t)(p.first + 2 * i + below);
          const bool attribute = (a & ~0x0042) == 0x5C1C;  // $5C1C, $5C1E, $5C5C, $5C5E
          if (!attribute && (a < 0x5C8A || a >= 0x5CB6)) { EXPECT_EQ(Tile(a) & 0x03FF, 0x022F) << std::hex << a; }
        }
    Shutdown();
  }
}

// A callee that comes back with M=0 sends the next calls to the interpreter
// with the return address of their own site, and the step still ends as it
// should. Every callee of the step is compiled, so the test stands in for
// such a callee: the M flag is cleared at the step's own store to
// $7E:5C1D, after the seven expansions, and the next call, the palette run
// $CC01, runs in the interpreter (which leaves M set again).
void ClearTheMFlag(uint32_t) {
  g_cpu.m_flag = 0;
  g_cpu.P = (uint8_t)(g_cpu.P & ~0x20);
}

TEST_F(Range01E000Pages, SetUpStepCallsTheInterpreterWhenTheFlagsDiffer) {
  GuestState st = Chain();
  PutWord(&st, 0x0640, 0x8000);
  // The step as it is, for the number of interpreter runs it starts.
  ASSERT_EQ(Call(bank_01_E69B_M1X0, st), 0u);
  const int plain_runs = interp_tier_hit_count();
  Shutdown();
  uint32_t r = Call(bank_01_E69B_M1X0, st, [] { WatchStores(0x5C1D, 1, ClearTheMFlag); });
  EXPECT_EQ(r, 0u);
  EXPECT_GT(interp_tier_hit_count(), plain_runs);
  EXPECT_EQ(g_cpu.S, kStackTop);
  EXPECT_EQ(g_cpu.DB, kSavedDb);
  EXPECT_EQ(g_ram[kDp + 0x05], 0x02);
  EXPECT_EQ(Tile(0x59F2), Symbol(0x8000));  // the labels drawn
  EXPECT_EQ(Word(0x0110), 0x3714);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

// ---------------------------------------------------------------------------
// The input step.

// Event bytes of $D8F7 by code (1-9).
constexpr uint16_t kEventByte[10] = {0, 0x95, 0x97, 0x99, 0x9B, 0x9D, 0x9F, 0xA3, 0xA1, 0x93};

GuestState Input(int code, uint8_t item) {
  GuestState st = Chain();
  if (code > 0) st.ram[kEventByte[code]] = 0x80;
  st.ram[0x07E8] = item;
  PutWord(&st, 0x0640, 0x8000);
  PutWord(&st, 0x0642, 0x4000);
  PutWord(&st, 0x0644, 0x0080);
  PutWord(&st, 0x0646, 0x0040);
  PutWord(&st, kDp + 0x56, 0x1234);
  st.ram[0x0326] = 0x01;
  st.ram[kDp + 0x05] = 0x04;  // the input step's index in the chain
  return st;
}

void ExpectStaysOpen(uint32_t r, const char *what) {
  EXPECT_EQ(r, 0u) << what;
  EXPECT_EQ(g_cpu.S, kStackTop) << what;
  EXPECT_EQ(g_cpu.DB, kSavedDb) << what;
  EXPECT_EQ(g_ram[kDp + 0x05], 0x04) << what;  // the index untouched
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0) << what;
  EXPECT_TRUE(Stores0049().empty()) << what;
}

// Events that leave everything as it was: none, code 7, any code from 10 up,
// a button on items 4-6, code 8 off item 6.
TEST_F(Range01E000Pages, InputEventsWithoutEffect) {
  struct Case {
    const char *what;
    int code;
    uint8_t item;
    uint8_t patched_code;  // nonzero: $D8F7 answers this
    uint8_t dec;
  } cases[] = {{"no event", 0, 0, 0, 0},          {"code 7", 7, 0, 0, 0},
               {"code 10", 0, 0, 0x0A, 0},        {"code $FF", 0, 2, 0xFF, 0},
               {"code 2 on item 4", 2, 4, 0, 0},  {"code 3 on item 5", 3, 5, 0, 0},
               {"code 6 on item 6", 6, 6, 0, 0},  {"code 2 on item 4, decimal", 2, 4, 0, 1},
               {"code 8 on item 0", 8, 0, 0, 0},  {"code 8 on item 5", 8, 5, 0, 0}};
  for (const Case &c : cases) {
    GuestState st = Input(c.code, c.item);
    st.dec = c.dec;
    uint8_t patched = c.patched_code;
    uint32_t r = Call(bank_01_E7A7_M1X0, st, [patched] {
      if (patched) PatchRom(0x01D8F7, {0xA9, patched, 0x60});
    });
    ExpectStaysOpen(r, c.what);
    EXPECT_EQ(Word(0x0640), 0x8000) << c.what;
    EXPECT_EQ(Word(0x0642), 0x4000) << c.what;
    EXPECT_EQ(Word(0x0644), 0x0080) << c.what;
    EXPECT_EQ(Word(0x0646), 0x0040) << c.what;
    EXPECT_EQ(g_ram[0x0324], 0x00) << c.what;  // no sound request
    EXPECT_EQ(g_ram[0x0326], 0x01) << c.what;
    EXPECT_EQ(Tile(0x59F2), 0x0000) << c.what;  // no redraw
    EXPECT_EQ(Word(0x0380), 0x0000) << c.what;
    Shutdown();
  }
}

// A button on items 0-3: the request $E3, the mask to the item and away from
// the item that had it, every label redrawn. Code 1 on item 3 assigns A even
// while the fourth item is off.
TEST_F(Range01E000Pages, InputAssignsButtonsToTheFirstFourItems) {
  struct Case {
    const char *what;
    int code;
    uint8_t item;
    uint16_t w646;
    uint16_t table[4];
    uint8_t dec;
  } cases[] = {
      {"code 2 (B) on item 1", 2, 1, 0x0040, {0xFFFF, 0x8000, 0x0080, 0x0040}, 0},
      {"code 3 (X) on item 0", 3, 0, 0x0040, {0x0040, 0x4000, 0x0080, 0xFFFF}, 0},
      {"code 4 (Y) on item 2", 4, 2, 0x0040, {0x8000, 0xFFFF, 0x4000, 0x0040}, 0},
      {"code 5 (L) on item 3", 5, 3, 0x0040, {0x8000, 0x4000, 0x0080, 0x0020}, 0},
      {"code 6 (R) on item 0", 6, 0, 0x0040, {0x0010, 0x4000, 0x0080, 0x0040}, 0},
      {"code 1 (A) on item 3, fourth off", 1, 3, 0x0000, {0x8000, 0x4000, 0xFFFF, 0x0080}, 0},
      {"code 2 (B) on item 3, decimal", 2, 3, 0x0040, {0xFFFF, 0x4000, 0x0080, 0x8000}, 1},
  };
  for (const Case &c : cases) {
    GuestState st = Input(c.code, c.item);
    PutWord(&st, 0x0646, c.w646);
    st.dec = c.dec;
    ExpectStaysOpen(Call(bank_01_E7A7_M1X0, st), c.what);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Word(0x0640 + 2 * i), c.table[i]) << c.what << " item " << i;
    EXPECT_EQ(g_ram[0x0324], 0xE3) << c.what;
    EXPECT_EQ(g_ram[0x0326], 0x21) << c.what;
    EXPECT_EQ(Tile(0x59F2), Symbol(c.table[0])) << c.what;  // the labels redrawn
    EXPECT_EQ(Tile(0x5B72), Symbol(c.table[2])) << c.what;
    EXPECT_EQ(Tile(0x5C32), Symbol(c.table[3])) << c.what;
    // The recolouring's end queues the block at X = $005F through $01:A001:
    // DB:$A06F-$A076 in request slot 0, the pending flag raised.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g_ram[0x0380 + i], ImageByte(0x01A06F + i)) << c.what << " byte " << i;
    EXPECT_EQ(g_ram[0x037D], 0x80) << c.what;
    Shutdown();
  }
}

// Code 1 on item 4: the fixed assignment, with the fourth item off and $56
// set for switching it on without a button.
TEST_F(Range01E000Pages, InputRestoresTheFixedAssignment) {
  GuestState st = Input(1, 4);
  PutWord(&st, 0x0640, 0x0010);
  PutWord(&st, 0x0642, 0x0020);
  PutWord(&st, 0x0644, 0xFFFF);
  ExpectStaysOpen(Call(bank_01_E7A7_M1X0, st), "item 4");
  EXPECT_EQ(Word(0x0640), 0x8000);
  EXPECT_EQ(Word(0x0642), 0x4000);
  EXPECT_EQ(Word(0x0644), 0x0080);
  EXPECT_EQ(Word(0x0646), 0x0000);
  EXPECT_EQ(Word(kDp + 0x56), 0xFFFF);
  EXPECT_EQ(g_ram[0x0324], 0xE7);
  EXPECT_EQ(g_ram[0x0326], 0x21);
  EXPECT_EQ(Tile(0x59F2), Symbol(0x8000));
  EXPECT_EQ(Tile(0x5C2A), 0x022F);  // the fourth field blank
}

// Leaving: code 1 on item 6, code 8 on item 6, code 1 on item 5 (after the
// saved assignment is reloaded). The table goes into the current save record
// in bank $70 ($70:0100 for the image's record select), the record is sealed,
// $0049 becomes $82 and the index rises by 2.
TEST_F(Range01E000Pages, LeavingStoresTheAssignmentInTheSaveRecord) {
  struct Case {
    const char *what;
    int code;
    uint8_t item;
    uint16_t saved;     // the record's bytes 6-7 before
    uint16_t w640;      // the first item afterwards
    uint8_t packed6, packed7;  // the record's bytes 6-7 after: two codes each
  } cases[] = {{"code 1 on item 6", 1, 6, 0x1111, 0x8000, 0x45, 0x23},
               {"code 8 on item 6", 8, 6, 0x2222, 0x8000, 0x45, 0x23},
               // Reloaded from the codes 0, 2 / 0, 0: $0010, $0040, $0010, $0010.
               {"code 1 on item 5", 1, 5, 0x0020, 0x0010, 0x20, 0x00}};
  for (const Case &c : cases) {
    GuestState st = Input(c.code, c.item);
    st.ram[kDp + 0x05] = 0xFE;
    uint16_t saved = c.saved;
    uint32_t r = Call(bank_01_E7A7_M1X0, st, [saved] {
      for (uint16_t a = 0x0100; a < 0x0110; ++a) SetSram(a, 0x77);
      SetSram(0x0106, (uint8_t)saved);
      SetSram(0x0107, (uint8_t)(saved >> 8));
    });
    EXPECT_EQ(r, 0u) << c.what;
    EXPECT_EQ(g_cpu.S, kStackTop) << c.what;
    EXPECT_EQ(g_cpu.DB, kSavedDb) << c.what;
    EXPECT_EQ(g_ram[kDp + 0x05], 0x00) << c.what;  // $FE + 2, no carry
    EXPECT_EQ(g_ram[kDp + 0x06], 0x00) << c.what;
    EXPECT_EQ(Stores0049(), std::vector<uint8_t>{0x82}) << c.what;
    EXPECT_EQ(Word(0x0640), c.w640) << c.what;
    EXPECT_EQ(Word(0x00D2), 0x0100) << c.what;
    // The seal's check value of the record, also stored in it.
    EXPECT_EQ(Word(0x00D4), Sram(0x0101) | Sram(0x0102) << 8) << c.what;
    // Bytes 6-7 packed from the table (the codes of items 1 and 0, 3 and 2
    // in the nibbles), the record sealed (byte 0, marker 3).
    EXPECT_EQ(Sram(0x0106), c.packed6) << c.what;
    EXPECT_EQ(Sram(0x0107), c.packed7) << c.what;
    EXPECT_EQ(Sram(0x0100), 0x01) << c.what;
    EXPECT_EQ(Sram(0x0103), 0x00) << c.what;
    EXPECT_EQ(Sram(0x0108), 0x77) << c.what;
    EXPECT_EQ(g_ram[0x0324], 0xE2) << c.what;
    EXPECT_EQ(g_ram[0x0326], 0x21) << c.what;
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0) << c.what;
    Shutdown();
  }
}

// The cursor: the item handed to $CA16 and back into $07E8, its number to
// $CAB3 in B, and the recolouring by item: the current item in $1000, the
// neighbours in $0800.
TEST_F(Range01E000Pages, CursorRecoloursByItem) {
  struct Case {
    uint8_t item;
    std::vector<std::pair<uint16_t, uint16_t>> blocks;  // first entry, attribute
  } cases[] = {
      {0, {{0x59DA, 0x1000}, {0x5A9A, 0x0800}}},
      {1, {{0x5A9A, 0x1000}, {0x59DA, 0x0800}, {0x5B5A, 0x0800}, {0x5CDA, 0x0800}}},
      {2, {{0x5B5A, 0x1000}, {0x5A9A, 0x0800}}},
      {3, {{0x5B5A, 0x0800}, {0x5CDA, 0x0800}}},
      {4, {{0x5CDA, 0x1000}}},
      {5, {{0x59DA, 0x0800}, {0x5B5A, 0x0800}, {0x5CDA, 0x0800}}},
      {6, {{0x59DA, 0x0800}, {0x5B5A, 0x0800}, {0x5CDA, 0x0800}}},
  };
  for (const Case &c : cases) {
    GuestState st = Input(9, c.item);
    st.ram[0x0092] = 0x00;  // no switching, and no step of the cursor ($08 and $04 step it)
    ExpectStaysOpen(Call(bank_01_E7A7_M1X0, st), "cursor");
    EXPECT_EQ(g_ram[0x07E8], c.item);
    EXPECT_EQ(g_ram[kDp + 0x10], c.item);
    // $CAB3 with the item in B and the height 24: the line's y less one
    // ([$53] = 0), and [$52] + 4 - $14 (the zeroed map's first entry is no
    // blank).
    EXPECT_EQ(g_ram[0x0111], (uint8_t)(c.item * 0x18));
    EXPECT_EQ(g_ram[0x0110], 0xF0);
    int painted = 0;
    for (uint16_t a = 0x5900; a < 0x5E00; a += 2) painted += Tile(a) != 0;
    size_t want = 0;
    for (const auto &b : c.blocks) {
      EXPECT_EQ(Tile(b.first), b.second) << "item " << int(c.item) << " at $" << std::hex << b.first;
      EXPECT_EQ(Tile(b.first + 0x40), b.second) << "item " << int(c.item);
    }
    for (const auto &b : c.blocks) {
      uint16_t n = b.first == 0x59DA ? 3 : b.first == 0x5A9A ? 2 : b.first == 0x5B5A ? 6 : 8;
      want += 2 * n;
    }
    EXPECT_EQ((size_t)painted, want) << "item " << int(c.item);
    EXPECT_EQ(g_ram[0x0324], 0x00);
    EXPECT_EQ(Word(0x0646), 0x0040);
    Shutdown();
  }
}

// Item 3 with $0092 = 1 or 2 switches the fourth item: off to on takes $56,
// on to off stores 0 and leaves $FFFF in $56; any other $0092 only recolours.
TEST_F(Range01E000Pages, CursorOnItemThreeSwitchesTheFourthItem) {
  struct Case {
    uint8_t b0092;
    uint16_t w646, dp56;
    uint16_t w646_after, dp56_after;
    bool switched;
  } cases[] = {{0x01, 0x0000, 0x1234, 0x1234, 0x1234, true},
               {0x02, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF, true},
               {0x02, 0x0040, 0x1234, 0x0000, 0xFFFF, true},
               {0x01, 0xFFFF, 0x0000, 0x0000, 0xFFFF, true},
               {0x00, 0x0040, 0x1234, 0x0040, 0x1234, false},
               {0x03, 0x0000, 0x1234, 0x0000, 0x1234, false}};
  for (const Case &c : cases) {
    GuestState st = Input(9, 3);
    st.ram[0x0092] = c.b0092;
    PutWord(&st, 0x0646, c.w646);
    PutWord(&st, kDp + 0x56, c.dp56);
    ExpectStaysOpen(Call(bank_01_E7A7_M1X0, st), "item 3");
    EXPECT_EQ(Word(0x0646), c.w646_after) << int(c.b0092) << " " << c.w646;
    EXPECT_EQ(Word(kDp + 0x56), c.dp56_after) << int(c.b0092) << " " << c.w646;
    EXPECT_EQ(g_ram[0x0324], c.switched ? 0xE5 : 0x00);
    if (c.switched) {
      // The fourth label redrawn: blank when off, the new word when on.
      if (c.w646_after == 0) {
        EXPECT_EQ(Tile(0x5C2A), 0x022F);
      } else {
        EXPECT_EQ(Tile(0x5C32), Symbol(c.w646_after));
      }
    } else {
      EXPECT_EQ(Tile(0x5C2A), 0x0000);
      EXPECT_EQ(Tile(0x5C32), 0x0000);
    }
    // Both neighbours of item 3 in the plain attribute.
    EXPECT_EQ(Tile(0x5B5A), 0x0800);
    EXPECT_EQ(Tile(0x5CDA), 0x0800);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The page set-up step $E595 and the item drawing.

TEST_F(Range01E000Pages, PageSetUpStepClearsTheSpritesAndLeaves) {
  GuestState st = Chain();
  for (int i = 0x0100; i < 0x0300; ++i) st.ram[i] = 0x11;
  st.ram[kDp + 0x05] = 0x0A;
  EXPECT_EQ(Call(bank_01_E595_M1X0, st), 0u);
  EXPECT_EQ(g_cpu.S, kStackTop);
  EXPECT_EQ(g_cpu.DB, kSavedDb);
  EXPECT_EQ((uint8_t)g_cpu.A, 0x81);
  EXPECT_EQ(Word(kDp + 0x0E), 0x0800);
  EXPECT_EQ(Word(0x00D4), 0x0800);  // the builder's copy of $0E
  // The row of 18 entries from $7E:588E that the run list 6 of $CCB5 writes
  // ($2C41 to $2C52, test data) and $CBA8 then expands; its scratch $0C76
  // keeps the column and attribute bits of the last.
  for (uint16_t k = 0; k < 18; ++k) {
    const uint16_t upper = ExpandedUpper((uint16_t)(0x2C41 + k));
    EXPECT_EQ(Tile(0x588E + 2 * k), upper) << k;
    EXPECT_EQ(Tile(0x58CE + 2 * k), upper + 0x10) << k;
  }
  EXPECT_EQ(Word(0x0C76), 0x2C02);
  EXPECT_EQ(g_ram[0x0760], 0x07);
  EXPECT_EQ(g_ram[0x0040], 0x02);
  for (int i = 0x0100; i < 0x0300; ++i) ASSERT_EQ(g_ram[i], 0xE0) << std::hex << i;
  EXPECT_EQ(g_ram[0x0300], 0x00);
  EXPECT_EQ(g_ram[kDp + 0x05], 0x0C);
  EXPECT_EQ(Stores0049(), std::vector<uint8_t>{0x81});
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

TEST_F(Range01E000Pages, ItemDrawingEndsInItsTailCall) {
  GuestState st = Sub();
  EXPECT_EQ(Call(fn_01_E5AE_M1X0, st), 0u);
  EXPECT_EQ(g_cpu.S, kStackTop);
  // The two runs of the run list 4 of $CCB5 (test data: nine words from
  // $2C61 at $7E:5E4E, six from $2C70 at $7E:5E64), which $CBA8 then
  // expands, the later run first; the two entries between them left, and
  // the scratch $0C76 with the column and attribute bits of $2C69.
  for (uint16_t k = 0; k < 9; ++k) {
    EXPECT_EQ(Tile(0x5E4E + 2 * k), ExpandedUpper((uint16_t)(0x2C61 + k))) << k;
    EXPECT_EQ(Tile(0x5E8E + 2 * k), ExpandedUpper((uint16_t)(0x2C61 + k)) + 0x10) << k;
  }
  for (uint16_t k = 0; k < 6; ++k) {
    EXPECT_EQ(Tile(0x5E64 + 2 * k), ExpandedUpper((uint16_t)(0x2C70 + k))) << k;
    EXPECT_EQ(Tile(0x5EA4 + 2 * k), ExpandedUpper((uint16_t)(0x2C70 + k)) + 0x10) << k;
  }
  EXPECT_EQ(Tile(0x5E60), 0x0000);
  EXPECT_EQ(Tile(0x5E62), 0x0000);
  EXPECT_EQ(Word(0x0C76), 0x2C09);
  EXPECT_EQ(g_cpu.Y, 0x0000);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

// ---------------------------------------------------------------------------
// The save-record lines, read from save RAM through the bus.

struct Line {
  uint8_t lo[10], hi[10];  // bytes of the ten entries; hi 0 = not written
};
constexpr uint16_t kLineEntries[10] = {0x5AAA, 0x5AAC, 0x5AAE, 0x5AB0, 0x5AB4,
                                       0x5AB6, 0x5AB8, 0x5ABA, 0x5ABC, 0x5ABE};
Line Expected(uint8_t v) {
  uint8_t d = v & 0x0F;
  uint8_t pal = d == 0 ? 0x28 : 0x3C, pal2 = (uint8_t)(pal + 1);
  Line l = {{(uint8_t)(v >> 4), 0x9E, 0x9F, 0x80, d, 0x99, 0x9A, 0x9B, 0x9C, 0x9D},
            {pal, pal2, pal2, pal2, pal, pal2, pal2, pal2, pal2, pal2}};
  if (d < 2) l.lo[8] = l.lo[9] = 0xEF;
  if (d == 0) l.hi[8] = l.hi[9] = 0x55;  // left as they were
  if (d == 1) l.hi[8] = l.hi[9] = 0x3C;
  return l;
}

TEST_F(Range01E000Pages, RecordLinesDrawOneLinePerByteUntilAZero) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    int lines;
    uint16_t y;
  } cases[] = {{"an empty record", {0x00, 0x12}, 0, 4},
               {"one line", {0x3A, 0x00, 0x45}, 1, 3},
               {"low digits 0 and 1", {0x20, 0x91, 0x00}, 2, 2},
               {"four lines, the fifth byte not read", {0x12, 0x01, 0xFF, 0x0A, 0x33}, 4, 0}};
  for (const Case &c : cases) {
    GuestState st = Sub();
    for (uint32_t a = 0x5A00; a < 0x5F00; ++a) st.ram[a] = 0x55;
    st.ram[0x07E9] = 0x00;
    std::vector<uint8_t> bytes = c.bytes;
    uint32_t r = Call(fn_01_E5C5_M1X0, st, [bytes] {
      for (size_t i = 0; i < bytes.size(); ++i) SetSram((uint16_t)(0x0110 + i), bytes[i]);
    });
    EXPECT_EQ(r, 0u) << c.what;
    EXPECT_EQ(g_cpu.S, kStackTop) << c.what;
    EXPECT_EQ(g_cpu.Y, c.y) << c.what;
    EXPECT_EQ(Word(0x00D0), 0x0100 * c.lines) << c.what;
    EXPECT_EQ(Word(0x00D2), 0x0100 + (c.lines < 4 ? c.lines : 4)) << c.what;
    for (int n = 0; n < 4; ++n) {
      uint16_t o = (uint16_t)(0x0100 * n);
      if (n < c.lines) {
        Line l = Expected(bytes[n]);
        for (int e = 0; e < 10; ++e) {
          EXPECT_EQ(g_ram[kLineEntries[e] + o], l.lo[e]) << c.what << " line " << n << " entry " << e;
          EXPECT_EQ(g_ram[kLineEntries[e] + o + 1], l.hi[e]) << c.what << " line " << n << " entry " << e;
        }
        EXPECT_EQ(Tile(0x5AB2 + o), 0x5555) << c.what;  // the gap entry
      } else {
        EXPECT_EQ(Tile(0x5AAA + o), 0x5555) << c.what << " line " << n;
      }
    }
    EXPECT_EQ(Tile(0x5EAA), 0x5555) << c.what;  // never a fifth line
    EXPECT_EQ(Tile(0x5EB4), 0x5555) << c.what;
    Shutdown();
  }
}

TEST_F(Range01E000Pages, RecordLinesDrawNothingWhileTheFlagIsSet) {
  GuestState st = Sub();
  st.ram[0x07E9] = 0x01;
  PutWord(&st, 0x00D0, 0xAAAA);
  PutWord(&st, 0x00D2, 0xBBBB);
  EXPECT_EQ(Call(fn_01_E5C5_M1X0, st, [] { SetSram(0x0110, 0x12); }), 0u);
  EXPECT_EQ(interp_tier_hit_count(), 0);  // $AD3A not called
  EXPECT_EQ(Word(0x00D0), 0xAAAA);
  EXPECT_EQ(Word(0x00D2), 0xBBBB);
  EXPECT_EQ(Tile(0x5AAA), 0x0000);
  EXPECT_EQ(g_cpu.S, kStackTop);
}

// The record select chooses the record by $0608 ($0200 for record 2): the
// lines come from $70:0210 on, the next line's source one byte further
// ($00D2 advances in its low byte).
TEST_F(Range01E000Pages, RecordLineSourceFollowsTheChosenRecord) {
  GuestState st = Sub();
  st.ram[0x0608] = 0x02;
  uint32_t r = Call(fn_01_E5C5_M1X0, st, [] {
    SetSram(0x0210, 0x42);
    SetSram(0x0211, 0x00);
    SetSram(0x0110, 0x99);  // the record $0608 = 0 would choose
  });
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(Word(0x00D2), 0x0201);
  EXPECT_EQ(Word(0x00D0), 0x0100);
  EXPECT_EQ(g_cpu.Y, 3);
  EXPECT_EQ(g_ram[0x5AAA], 0x04);
  EXPECT_EQ(g_ram[0x5AB4], 0x02);
  EXPECT_EQ(g_ram[0x5BAA], 0x00);  // no second line
}

// ---------------------------------------------------------------------------
// Deadlines.

// Runs a page step from an interpreted caller (JSL from $7F:0000, then a
// spin) under the frame scheduler; the first store to cell sets the
// deadline. 1 when the run yielded. The yields tested here come before the
// step's PLB and RTL, so the frame of the chain above the return address is
// not needed.
uint32_t RunStepWithDeadlineAtStore(uint16_t entry, const GuestState &st, uint16_t cell) {
  return RunWithDeadlineAtStore(0x010000 | entry, st, cell);
}

TEST_F(Range01E000Pages, DeadlineYieldsAtTheNextGroupStart) {
  // The button page's set-up: the store to $07E8, then the group the test of
  // $0646 chooses.
  struct Case {
    uint16_t w646;
    uint32_t resume;
  } setups[] = {{0x0040, 0x01E6AB}, {0x0000, 0x01E6A6}};
  for (const Case &c : setups) {
    GuestState st = Sub();
    st.ram[0x07E8] = 0x04;
    PutWord(&st, 0x0646, c.w646);
    EXPECT_EQ(RunStepWithDeadlineAtStore(0xE69B, st, 0x07E8), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), c.resume);
    EXPECT_EQ(g_ram[0x07E8], 0x00);
    EXPECT_EQ(Word(kDp + 0x56), 0x0000);  // not yet stored
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
    Shutdown();
  }
  // The other set-up step: the store to $0049 of the closing sequence, then
  // the index not yet raised. The page build $B3CD that it calls runs the
  // item drawing $E5AE, which ends in a tail jump to the expansion $CBA8;
  // that runs natively, and so does the rest of the step, which yields at
  // the next group start after the store, $C76B of the arming exit.
  GuestState page = Sub();
  page.ram[kDp + 0x05] = 0x0A;
  EXPECT_EQ(RunStepWithDeadlineAtStore(0xE595, page, 0x0049), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01C76Bu);
  EXPECT_EQ(g_ram[0x0049], 0x81);
  EXPECT_EQ(g_ram[0x0040], 0x02);
  EXPECT_EQ(g_ram[kDp + 0x05], 0x0A);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  Shutdown();
  // The input step: switching the fourth item off, the store to $56, then
  // the group at $E8A7 before the store to $0646.
  GuestState in = Sub();
  in.ram[0x0093] = 0x80;
  in.ram[0x07E8] = 0x03;
  in.ram[0x0092] = 0x01;
  in.ram[kDp + 0x05] = 0x04;
  PutWord(&in, 0x0646, 0x0040);
  EXPECT_EQ(RunStepWithDeadlineAtStore(0xE7A7, in, kDp + 0x56), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01E8A7u);
  EXPECT_EQ(Word(kDp + 0x56), 0xFFFF);
  EXPECT_EQ(Word(0x0646), 0x0040);
  EXPECT_EQ(g_ram[0x0324], 0xE5);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

// The page set-up $E595 and the item drawing $E5AE hand their callees the
// block-list codes and the buffer spans their calls table gives, in order.
TEST(Range01E000PagesCalls, PageStepsHandTheirCalleesTheListedArguments) {
  using call_watch::kAny;
  for (const GuestState &st : CaseStates(0x01E595, "M1X0"))
    call_watch::ExpectCalls(0x01E595, st,
                            {
                                {0x01B3CD, 0xE59A, 2, kAny, kAny, kAny, {{0x0C0E, 0x0800}}},
                                {0x01CCB5, 0xE59F, 2, 0x06},
                                {0x01CBA8, 0xE5A8, 2, kAny, 0x588E, 0x0012},
                                {0x00FFA3, 0xB3BB, 3},
                                {0x01D774, 0xB3BF, 2},
                                {0x01D79C, 0xB3C2, 2},
                            });
  // The button-assignment page set-up $E69B: its text, the seven buffer
  // spans converted, the palette spans, the $282E fill, the labels, the
  // cursor parameters with item 0's palette span and the two uploads.
  for (const GuestState &st : CaseStates(0x01E69B, "M1X0"))
    call_watch::ExpectCalls(0x01E69B, st,
                            {
                                {0x01D36D, 0xE69B, 2},
                                {0x01D1FC, 0xE6B2, 2, 0x5E},
                                {0x01CB3F, 0xE6B5, 2},
                                {0x01CBA8, 0xE6BE, 2, kAny, 0x59CA, 0x0014},
                                {0x01CBA8, 0xE6C7, 2, kAny, 0x5A8A, 0x0014},
                                {0x01CBA8, 0xE6D0, 2, kAny, 0x5B4A, 0x0014},
                                {0x01CBA8, 0xE6D9, 2, kAny, 0x5C0A, 0x000C},
                                {0x01CBA8, 0xE6E2, 2, kAny, 0x5CCA, 0x0010},
                                {0x01CBA8, 0xE6EB, 2, kAny, 0x5D8A, 0x0006},
                                {0x01CBA8, 0xE6F4, 2, kAny, 0x5E4A, 0x0004},
                                {0x01CC01, 0xE715, 2, kAny, 0x0A20, 0x0009, {{0x00D0, 0x3800}}},
                                {0x01CC01, 0xE71E, 2, kAny, 0x0ADE, 0x000A, {{0x00D0, 0x3800}}},
                                {0x01CC01, 0xE727, 2, kAny, 0x0BA6, 0x0007, {{0x00D0, 0x3800}}},
                                {0x01CD09, 0xE73F, 2, kAny, 0x5C8A, kAny, {{0x00D0, 0x282E}, {0x00D2, 0x0002}, {0x00DE, 0x5CB6}}},
                                {0x01E94E, 0xE742, 2},
                                {0x01CA71, 0xE745, 2},
                                {0x01CC01, 0xE781, 2, kAny, 0x09CA, 0x000B,
                                 {{0x00D0, 0x1000}, {0x0C14, 0x0006}, {0x0C47, 0x09CA}, {0x0C40, 0x0008}, {0x0C74, 0x0060},
                                  {0x0C49, 0x00C0}, {0x0C0C, 0x0800}, {0x0C0E, 0x1000}, {0x0C20, 0x0000}, {0x0C22, 0x0000},
                                  {0x0C24, 0x0000}}},
                                {0x01CA9D, 0xE784, 2},
                                {0x01D774, 0xE799, 2, kAny, kAny, kAny, {{0x0110, 0x3714}, {0x0C52, 0x3714}}},
                                {0x01D79C, 0xE79C, 2},
                            });
  for (const GuestState &st : CaseStates(0x01E5AE, "M1X0"))
    call_watch::ExpectCalls(0x01E5AE, st,
                            {
                                {0x01CCB5, 0xE5B0, 2, 0x04},
                                {0x01CBA8, 0xE5B9, 2, kAny, 0x5E64, 0x0006},
                                {0x01CBA8, 0xE5C2, 0, kAny, 0x5E4E, 0x0009},
                            });
}

// The fourth label hands its callees the texts $60 (off) and $62 (on): the
// image's two lists end alike, so only the call shows the text chosen.
TEST(Range01E000PagesCalls, FourthLabelHandsItsCalleesTheListedArguments) {
  using call_watch::kAny;
  struct Case {
    uint16_t fourth;  // the word $0646: 0 = off
    std::vector<call_watch::Listed> calls;
  } cases[] = {
      {0x0000,
       {{0x01D1FC, 0xE974, 2, 0x60},
        {0x01CBA8, 0xE9A3, 2, kAny, 0x5C22, 0x0004},
        {0x01CC01, 0xE9ED, 0, kAny, 0x0E4A, 0x0003, {{0x00D0, 0x0800}}}}},
      {0x0020,
       {{0x01D83A, 0xE995, 2, kAny, 0x0C32, 0x0020},
        {0x01D1FC, 0xE99A, 2, 0x62},
        {0x01CBA8, 0xE9A3, 2, kAny, 0x5C22, 0x0008},
        {0x01CC01, 0xE9ED, 0, kAny, 0x0E4A, 0x0003, {{0x00D0, 0x0800}}}}},
  };
  for (const Case &c : cases) {
    GuestState st = Sub();
    const uint16_t table[4] = {0x0080, 0x4000, 0x0010, c.fourth};
    for (int i = 0; i < 4; ++i) PutWord(&st, 0x0640 + 2 * i, table[i]);
    call_watch::ExpectCalls(0x01E96D, st, c.calls);
  }
}

}  // namespace
}  // namespace gamecode::range_01E595

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own
