// The generated routines of bank 08 behind slots $8023, $8026 and $803B on
// the reconstructed image: the script stepper $BE78 with its driver $BDBF
// and store command $BEE9, the routine $C533 with the script steppers $C593
// and $C608 and their commands, the request server $D044 with its
// dispatcher $D061,
// the buffer builders $D094, $D105, $D162/$D17C and $D20C, the state
// dispatcher $D309 with the paced text step $D355, the block pattern fill
// $D6C9/$D6D2 and the command reader $D7C0, run natively, with their callees
// in the bank's first half.
//
// Sections, in file order: Rows, variants and aliases; The typical call; The
// request server and its dispatcher; The builders $D094 and $D105;
// $D162/$D17C and $D20C; The state dispatcher and the paced text step; The
// block pattern fill; The command reader; $C533 and the script steppers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "bank08_util.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

// Entry, prefix, variant, slot index of the variant.
#define KVL_RANGE_ROWS(X)                                                                       \
  X(8023, fn, M1X0, 2) X(8026, fn, M1X0, 2) X(803B, fn, M1X0, 2) X(BDBF, fn, M1X0, 2)           \
  X(BE78, fn, M1X0, 2) X(BEE9, fn, M1X0, 2) X(C533, fn, M1X0, 2)                                \
  X(C554, fn, M1X0, 2) X(C593, fn, M1X0, 2) X(C5E8, fn, M1X0, 2) X(C5F3, fn, M1X0, 2)           \
  X(C608, fn, M1X0, 2) X(C63C, bank, M1X0, 2) X(C648, bank, M1X0, 2) X(C654, bank, M1X0, 2)     \
  X(C660, fn, M1X0, 2) X(C679, fn, M1X0, 2) X(C685, fn, M1X0, 2) X(D044, fn, M1X0, 2)           \
  X(D061, fn, M1X0, 2)                                                                          \
  X(D094, bank, M1X0, 2) X(D105, fn, M1X0, 2) X(D162, fn, M1X0, 2) X(D17C, fn, M0X0, 0)         \
  X(D20C, fn, M1X0, 2) X(D309, fn, M1X0, 2) X(D355, fn, M1X0, 2) X(D6C9, fn, M0X0, 0)           \
  X(D6D2, fn, M0X0, 0) X(D7C0, fn, M1X0, 2)

#define KVL_DECLARE(a, p, v, s) KVL_DECLARE_ENTRY(p, 08, a, v)
KVL_RANGE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE
// A far caller of slot $8023 in bank 00.
uint32_t fn_00_C045_M1X0(CpuState *cpu);

namespace gamecode::range_088020 {
namespace {

using namespace bank08;

class Range088020 : public ShutdownAfterEach {};
// The tests of the slots' routines go by the ranges that hold them: $D044
// with the request server, the builders and the text steps; $C533 with
// $C593, $C608 and their commands; $BDBF with $BE78 and $BEE9.
using Range08D044Chains = Range088020;
using Range08C533 = Range088020;
using Range08BDBF = Range088020;

constexpr uint16_t kDp = 0x0600;  // D as $D044 sets it

// A builder's state: M1X0, zeroed work RAM, D = $0600, DB = $08.
GuestState Sub() {
  GuestState st = PlainState();
  st.d = kDp;
  st.db = 0x08;
  return st;
}
// Channel 0 set-up and one transfer of count bytes from $7E:src to VRAM
// word address vaddr, as the builders store them.
const StoreList kSetUp = {{0x2115, 0x80}, {0x4300, 0x01}, {0x4301, 0x18}, {0x4304, 0x7E}};
StoreList Transfer(uint16_t vaddr, uint16_t src, uint16_t count) {
  return {{0x2116, (uint8_t)vaddr}, {0x2117, (uint8_t)(vaddr >> 8)}, {0x4302, (uint8_t)src},
          {0x4303, (uint8_t)(src >> 8)},  {0x4305, (uint8_t)count},       {0x4306, (uint8_t)(count >> 8)},
          {0x420B, 0x01}};
}
StoreList Concat(std::initializer_list<StoreList> parts) {
  StoreList out;
  for (const StoreList &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The stores of $D0E9's set-up and of $D2E9's upload, and nothing else: the
// frame drawing $D405 writes work RAM only.
const StoreList kUpload = Concat({kSetUp, Transfer(0x5000, 0x6000, 0x1000)});
const StoreList kBothUploads =
    Concat({kSetUp, Transfer(0x5800, 0x5000, 0x0800), Transfer(0x5000, 0x6000, 0x1000)});

// ---------------------------------------------------------------------------
// Rows, variants and aliases.

TEST_F(Range088020, EveryEntryHasItsRowVariantAndAlias) {
  struct Expect {
    uint32_t addr;
    int slot;
    RecompFn fn;
  } rows[] = {
#define KVL_ROW(a, p, v, s) {0x08##a, s, p##_08_##a##_##v},
      KVL_RANGE_ROWS(KVL_ROW)
#undef KVL_ROW
  };
  EXPECT_EQ(DispatchRowsIn(0x088020, 0x08803B), 10u);  // all ten slots
  EXPECT_EQ(DispatchRowsIn(0x08C533, 0x08C685), 17u);  // with $C553-$C605
  EXPECT_EQ(DispatchRowsIn(0x08BDBF, 0x08BEE9), 5u);  // with $BDCA and $BEE6
  EXPECT_EQ(DispatchRowsIn(0x08D044, 0x08D7C0), 40u);  // with $D08C-$D7B4 and $D7EF
  for (const Expect &e : rows) EXPECT_TRUE(RowHoldsOnly(e.addr, e.slot, e.fn));
  void (*aliases[])(CpuState *) = {
#define KVL_ALIAS(a, p, v, s) p##_08_##a,
      KVL_RANGE_ROWS(KVL_ALIAS)
#undef KVL_ALIAS
  };
  for (auto *a : aliases) EXPECT_NE(a, nullptr);
}

// The alias runs its variant only in that flag state; every other state
// (the emulation-mode M1X1 included) goes to the interpreter.
TEST_F(Range088020, AliasRunsTheVariantOnlyInItsFlagState) {
  const AliasFlagCase cases[] = {{fn_08_D7C0, 1, 0, true},
                                 {fn_08_D7C0, 0, 0, false},
                                 {fn_08_D7C0, 1, 1, false},
                                 {fn_08_D7C0, 0, 1, false}};
  for (const AliasFlagCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "M" << +c.m << "X" << +c.xf);
    GuestState st = Sub();
    st.m = c.m;
    st.xf = c.xf;
    st.y = 0x1000;  // an end byte: the reader returns at once
    st.call_size = c.alias == fn_08_D7C0 ? 3 : 2;  // RTL or RTS
    EXPECT_EQ(RunAlias(st, 0x08, c.alias) == 0, c.native);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The typical call: JSL $08:8023 with 8-bit A serves request $86 ($D094):
// the map at $7E:6000 is built and DMA channel 0 copies $1000 bytes of it to
// VRAM word address $5000; the RTL returns 0 to the far caller.
TEST_F(Range08D044Chains, SlotCallBuildsTheMapAndUploadsIt) {
  GuestState st = Far();
  st.ram[0x0670] = 0x86;
  st.ram[kDp + 0x01] = 0x01;
  RunResult r = RunNative(0x088023, fn_08_8023_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.stack_depth, 0);
  EXPECT_EQ(r.tier_calls, 0);  // the first half's routines run natively too
  EXPECT_EQ(r.d, 0x0000);       // D and DB restored
  EXPECT_EQ(r.db, 0x00);
  EXPECT_EQ(r.ram[0x0670], 0x06);  // served
  EXPECT_EQ(Stores(r), kUpload);
  // The four words and the pattern block at $7E:6800, in VRAM.
  const uint16_t *vram = g_snes->ppu->vram;
  EXPECT_EQ(Word(r.ram, 0x605A), 0x503D);
  EXPECT_EQ(vram[0x5000 + 0x05A / 2], 0x503D);
  EXPECT_EQ(vram[0x5000 + 0x09A / 2], 0x503C);
  EXPECT_EQ(vram[0x5000 + 0x0DA / 2], 0x503C);
  EXPECT_EQ(vram[0x5000 + 0x11A / 2], 0xD03D);
  EXPECT_EQ(vram[0x5400], 0x0800);
  EXPECT_EQ(vram[0x5400 + 8 + 7], 0x0847);  // block 5 ($7E:6810), row 0, column 7
  EXPECT_EQ(Word(r.ram, kDp + 0x7C), 0x0080);
  // $D575 ran after the dispatch: D+$7E = $0000 + $0080.
  EXPECT_EQ(Word(r.ram, kDp + 0x7E), 0x0080);
  EXPECT_EQ(r.ram[0x070F] & 0x02, 0x02);
}

// The guest call stack at the first store of the request byte (its dispatcher
// taking bit 7 off): the slot's frame sits below its target's.
std::vector<std::string> g_frames_at_request;
void NoteFramesAtRequest(uint32_t) {
  if (!g_frames_at_request.empty()) return;
  for (int i = 0; i < g_native_call.g_recomp_stack_top; ++i) g_frames_at_request.push_back(g_native_call.g_recomp_stack[i]);
}
void WatchRequestByte() { WatchStores(0x0670, 1, NoteFramesAtRequest); }

// How many times the stores of part appear, in order and back to back, in
// the stores of a run.
size_t Occurrences(const StoreList &all, const StoreList &part) {
  size_t n = 0;
  for (size_t i = 0; i + part.size() <= all.size(); ++i)
    n += std::equal(part.begin(), part.end(), all.begin() + i);
  return n;
}

// The typical call entered from a real far caller too: the palette set-up
// $00:C045 of bank 00 (its generated code) runs the process of $01:802D
// frame by frame and calls the slot in each frame; the first call serves
// request $86 exactly as the slot called directly does.
TEST_F(Range08D044Chains, TypicalCallFromItsCallersBuildsTheMapAndUploadsIt) {
  struct Case {
    const char *what;
    uint32_t entry;
    RecompFn fn;
    bool far;  // entered by JSL (the slot) or by JSR (the bank 00 routine)
    std::vector<std::string> frames;
  } cases[] = {
      {"slot $8023", 0x088023, fn_08_8023_M1X0, true, {"fn_08_8023_M1X0", "fn_08_D044_M1X0", "fn_08_D061_M1X0"}},
      {"$00:C045", 0x00C045, fn_00_C045_M1X0, false,
       {"fn_00_C045_M1X0", "fn_08_8023_M1X0", "fn_08_D044_M1X0", "fn_08_D061_M1X0"}},
  };
  for (const Case &c : cases) {
    GuestState st = c.far ? Far() : PlainState();
    st.db = c.far ? 0x00 : 0x80;  // $C045's register stores go through a system bank
    st.ram[0x0670] = 0x86;
    st.ram[kDp + 0x01] = 0x01;
    // $C045 builds its display and runs the process; by $0C10 = $80 the
    // process's choice state $01:C6E7 takes the way to its last states, which
    // leaves the request byte to the upload.
    st.ram[0x0C10] = c.far ? 0x01 : 0x80;
    g_frames_at_request.clear();
    RunResult r = RunNative(c.entry, c.fn, st, WatchRequestByte);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.stack_depth, 0) << c.what;
    EXPECT_EQ(r.d, 0x0000) << c.what;
    EXPECT_EQ(g_frames_at_request, c.frames) << c.what;
    EXPECT_EQ(r.ram[0x0670], 0x06) << c.what;  // served once; $06 runs $D093 afterwards
    EXPECT_EQ(Occurrences(Stores(r), kUpload), 1u) << c.what;
    const uint16_t *vram = g_snes->ppu->vram;
    EXPECT_EQ(Word(r.ram, 0x605A), 0x503D) << c.what;
    EXPECT_EQ(vram[0x5000 + 0x05A / 2], 0x503D) << c.what;
    EXPECT_EQ(vram[0x5000 + 0x09A / 2], 0x503C) << c.what;
    EXPECT_EQ(vram[0x5000 + 0x0DA / 2], 0x503C) << c.what;
    EXPECT_EQ(vram[0x5000 + 0x11A / 2], 0xD03D) << c.what;
    EXPECT_EQ(vram[0x5400], 0x0800) << c.what;
    EXPECT_EQ(vram[0x5400 + 8 + 7], 0x0847) << c.what;
    EXPECT_EQ(Word(r.ram, kDp + 0x7C), 0x0080) << c.what;
  }
}

// A plain slot gives what its target gives, three cycles (the JMP) more.
TEST_F(Range088020, SlotRunsItsTargetWithTheJumpsCycles) {
  struct Case {
    uint32_t slot, target;
    RecompFn slot_fn, target_fn;
  } cases[] = {{0x088023, 0x08D044, fn_08_8023_M1X0, fn_08_D044_M1X0},
               {0x088026, 0x08D7C0, fn_08_8026_M1X0, fn_08_D7C0_M1X0}};
  for (const Case &c : cases) {
    GuestState st = Far();
    st.d = kDp;
    st.y = 0x1000;
    st.x = 0x6100;
    PutBytes(st.ram, 0x1000, {0x41, 0x00});
    st.ram[0x0670] = 0x94;
    RunResult via = RunNative(c.slot, c.slot_fn, st);
    RunResult direct = RunNative(c.target, c.target_fn, st);
    EXPECT_EQ(via.result, 0u);
    EXPECT_EQ(via.ram, direct.ram);
    EXPECT_EQ(via.a, direct.a);
    EXPECT_EQ(via.x, direct.x);
    EXPECT_EQ(via.y, direct.y);
    EXPECT_EQ(via.s, direct.s);
    EXPECT_EQ(via.cycles, direct.cycles + 3);
  }
}

// ---------------------------------------------------------------------------
// The request server and its dispatcher.

TEST_F(Range08D044Chains, RequestServerGateAndRequestByte) {
  struct Case {
    uint8_t gate, request;
    uint8_t a_after;
  } cases[] = {{0x01, 0x86, 0x01}, {0x80, 0x00, 0x80}, {0x00, 0x00, 0x00}};
  for (const Case &c : cases) {
    GuestState st = Far();
    st.ram[0x005B] = c.gate;
    st.ram[0x0670] = c.request;
    RunResult r = RunNative(0x08D044, fn_08_D044_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ((uint8_t)r.a, c.a_after);
    EXPECT_EQ(r.z, c.a_after == 0);
    EXPECT_EQ(r.tier_calls, 0);
    EXPECT_TRUE(r.writes.empty());
    EXPECT_EQ(r.ram[0x0670], c.request);
    // Nothing pushed or written below the caller's return address.
    EXPECT_TRUE(std::equal(st.ram.begin(), st.ram.begin() + 0x1F00, r.ram.begin()));
    EXPECT_TRUE(std::equal(st.ram.begin() + 0x2000, st.ram.end(), r.ram.begin() + 0x2000));
  }
}

// Each request byte: what it leaves and which routine ran. Offsets whose
// table word is no compiled entry continue in the interpreter at that word,
// where the case puts a routine that marks $0700.
TEST_F(Range08D044Chains, RequestByteSelectsItsRoutine) {
  struct Case {
    const char *what;
    uint8_t request;
    uint32_t mark_at;  // 0: no interpreter target to mark
    uint8_t after;
    uint8_t dp71_after;
    bool built;  // $D162 ran: both maps filled, D+$71 reset
  } cases[] = {
      {"$80: the table holds $0000", 0x80, 0x080000, 0x00, 0x33, false},
      {"$82: $D162 once", 0x82, 0, 0x02, 0x00, true},
      {"$02: served, $D309 (state $D312 counts down)", 0x02, 0, 0x02, 0x33, false},
      {"$90: $D093 returns", 0x90, 0, 0x10, 0x33, false},
      {"$96: $D093 returns", 0x96, 0, 0x16, 0x33, false},
      {"$98: past the first table, the word at $D08C", 0x98, 0x088B20, 0x18, 0x33, false},
      {"$03: odd, the word at $D083", 0x03, 0x0893D3, 0x03, 0x33, false},
      {"$0C: past the second table, the word at $D08C", 0x0C, 0x088B20, 0x0C, 0x33, false},
      {"$83: odd, the word at $D077, stored as $03", 0x83, 0x0805D1, 0x03, 0x33, false},
  };
  for (const Case &c : cases) {
    GuestState st = Far();
    st.ram[0x0670] = c.request;
    st.ram[0x0671] = 0x33;  // a state offset no table word reaches in these cases
    st.ram[kDp + 0x74] = 0x05;
    if (c.request == 0x02) st.ram[0x0671] = 0x00;
    BootNative();
    EnterState(st);
    g_cpu.PB = 0x08;
    // LDA #$5A, STA $0700, RTS where the interpreter continues.
    if (c.mark_at && (c.mark_at & 0xFFFF) < 0x2000)  // work RAM through DB = $08
      memcpy(g_ram + (c.mark_at & 0xFFFF), "\xA9\x5A\x8D\x00\x07\x60", 6);
    else if (c.mark_at)
      PatchRom(c.mark_at, {0xA9, 0x5A, 0x8D, 0x00, 0x07, 0x60});
    interp_tier_reset_hit_count();
    uint32_t res = fn_08_D044_M1X0(&g_cpu);
    EXPECT_EQ(res, 0u) << c.what;
    EXPECT_EQ(g_cpu.S, kStackTop) << c.what;
    EXPECT_EQ(g_ram[0x0670], c.after) << c.what;
    EXPECT_EQ(g_ram[0x0700], c.mark_at ? 0x5A : 0x00) << c.what;
    if (c.request == 0x02) {
      EXPECT_EQ(g_ram[kDp + 0x74], 0x04) << c.what;  // the stand-in $D312 counted down
    } else {
      EXPECT_EQ(g_ram[0x0671], c.dp71_after) << c.what;
    }
    EXPECT_EQ((g_ram[0x6000] | g_ram[0x6001] << 8) == 0x0CFF, c.built)
        << c.what;
    EXPECT_EQ(g_ram[0x070F] & 0x02, 0x02) << c.what << ": $D575 runs after every dispatch";
    if ((c.mark_at & 0xFFFF) >= 0x2000) PatchRom(c.mark_at, {0, 0, 0, 0, 0, 0});
    Shutdown();
  }
}

// $82 runs $D162 once; the byte stays $02, so the next call runs $D309.
TEST_F(Range08D044Chains, NewRequestIsServedOnceThenTheStateMachineRuns) {
  GuestState st = Far();
  st.ram[0x0670] = 0x82;
  RunResult first = RunNative(0x08D044, fn_08_D044_M1X0, st);
  EXPECT_EQ(first.ram[0x0670], 0x02);
  EXPECT_EQ(first.ram[0x0671], 0x00);
  EXPECT_EQ(first.ram[kDp + 0x74], 0x40);
  GuestState again = Far();
  again.ram = first.ram;
  RunResult second = RunNative(0x08D044, fn_08_D044_M1X0, again);
  EXPECT_EQ(second.result, 0u);
  EXPECT_EQ(second.ram[kDp + 0x74], 0x3F);  // state $D312 counts down
  EXPECT_TRUE(second.writes.empty());
}

// ---------------------------------------------------------------------------
// The builders $D094 and $D105.

TEST_F(Range08D044Chains, BuildersWriteTheirWordsAndUploadUnlessHeld) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint8_t hold;
    uint16_t first;  // offset of the $503D word
    // What $D5A6 leaves in D+$7A: its long layout (DB:$0C80 clear) starts
    // $D60C at $412C, six groups of +$10, then $D65C adds four groups of
    // +$10 and twelve records of +$0800, whatever the builder gave it.
    uint16_t dp7a;
  } cases[] = {{0x08D094, bank_08_D094_M1X0, 0x00, 0x605A, 0xA1CC},
               {0x08D094, bank_08_D094_M1X0, 0x40, 0x605A, 0xA1CC},
               {0x08D105, fn_08_D105_M1X0, 0x00, 0x6058, 0xA1CC},
               {0x08D105, fn_08_D105_M1X0, 0x01, 0x6058, 0xA1CC}};
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.ram[0x0046] = c.hold;
    PutWord(st.ram, kDp + 0x7A, 0x7777);
    RunResult r = RunNative(c.addr, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    uint32_t at = c.first;  // bank $7E: work-RAM offset = address
    EXPECT_EQ(Word(r.ram, at), 0x503D);
    EXPECT_EQ(Word(r.ram, at + 0x40), 0x503C);
    EXPECT_EQ(Word(r.ram, at + 0x80), 0x503C);
    EXPECT_EQ(Word(r.ram, at + 0xC0), 0xD03D);
    // The checkerboard $D6C9 fills from the tile word $0800: the first
    // block's first cell, the second block's (from $0840) beside it.
    EXPECT_EQ(Word(r.ram, 0x6800), 0x0800);
    EXPECT_EQ(Word(r.ram, 0x6810), 0x0840);
    EXPECT_EQ(Word(r.ram, kDp + 0x7A), c.dp7a);
    EXPECT_EQ(Word(r.ram, kDp + 0x7C), 0x0080);
    EXPECT_EQ(Word(r.ram, kDp + 0x7E), 0x0000);
    // The frame drawing $D405 leaves the third frame's parameters: the
    // row address after its sides, its base word's high byte $0C.
    EXPECT_EQ(Word(r.ram, kDp + 0x76), 0x6684);
    EXPECT_EQ(r.ram[kDp + 0x79], 0x0C);
    EXPECT_EQ(r.m, 1);
    if (c.hold) {
      EXPECT_TRUE(r.writes.empty());
      EXPECT_EQ((uint8_t)r.a, c.hold);
    } else {
      EXPECT_EQ(Stores(r), kUpload);
      EXPECT_EQ((uint8_t)r.a, 0x01);
      EXPECT_EQ(r.x, 0x6000);
      EXPECT_EQ(r.y, 0x1000);
    }
  }
}

// ---------------------------------------------------------------------------
// $D162/$D17C and $D20C.

// Which block each path draws, from the record D+$00 selects: the loop's
// five-word block at $61C2 + 2*c1 (and the string after it), or $D20C's 2x2
// block at $61C2 + 2*c.
TEST_F(Range08D044Chains, ScreenBuilderDrawsTheRecordsBlock) {
  struct Case {
    const char *what;
    RecompFn fn;
    uint8_t sel, dp02;
    uint16_t at;        // first word of the block
    uint16_t words[4];  // at, at+2, at+$40, at+$42
  } cases[] = {
      {"c1 = 3", fn_08_D162_M1X0, 0x00, 0x00, 0x61C8, {0x14A3, 0x14A4, 0x14B3, 0x14B4}},
      {"D+$00 = $80 uses entry 0", fn_08_D162_M1X0, 0x80, 0x00, 0x61C8, {0x14A3, 0x14A4, 0x14B3, 0x14B4}},
      {"c1 = $85 wraps", fn_08_D162_M1X0, 0x01, 0x00, 0x61CC, {0x14A3, 0x14A4, 0x14B3, 0x14B4}},
      {"direct $D17C", nullptr, 0x02, 0x00, 0x61C4, {0x14A3, 0x14A4, 0x14B3, 0x14B4}},
      {"D+$02 set: $D20C at c = 3", fn_08_D162_M1X0, 0x00, 0x05, 0x61C8, {0x1440, 0x1445, 0x1450, 0x1455}},
      {"c = $85 places as $05", fn_08_D162_M1X0, 0x01, 0x07, 0x61CC, {0x1440, 0x1447, 0x1450, 0x1457}},
      {"D+$02 = $C2 takes $15", fn_08_D162_M1X0, 0x00, 0xC2, 0x61C8, {0x1540, 0x1502, 0x1550, 0x1512}},
  };
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.ram[kDp + 0x00] = c.sel;
    st.ram[kDp + 0x02] = c.dp02;
    st.ram[kDp + 0x71] = 0x06;
    st.ram[0x5000] = 0x77;  // a byte only $D162's fill replaces
    RunResult r = c.fn ? RunNative(0x08D162, c.fn, st)
                       : [&] {
                           GuestState s16 = st;
                           s16.m = 0;
                           return RunNative(0x08D17C, fn_08_D17C_M0X0, s16);
                         }();
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    uint32_t at = c.at;
    EXPECT_EQ(Word(r.ram, at), c.words[0]) << c.what;
    EXPECT_EQ(Word(r.ram, at + 2), c.words[1]) << c.what;
    EXPECT_EQ(Word(r.ram, at + 0x40), c.words[2]) << c.what;
    EXPECT_EQ(Word(r.ram, at + 0x42), c.words[3]) << c.what;
    {
      // The block writer $D88D from $7E:6086: the first selector s of the
      // string at the word $A95B + 2 x D+$01 (8-bit; D+$01 is 0 here) puts
      // the six bytes at $A978 + s into the cells X, X+2, X+$40, X+$42,
      // X+$80 and X+$82.
      const uint16_t str = ImageWordAt(0x08A95B);
      const uint8_t sel = ImageByteAt(0x080000u | str);
      ASSERT_TRUE(sel != 0 && sel < 0x80) << c.what;
      const uint16_t cells[6] = {0x00, 0x02, 0x40, 0x42, 0x80, 0x82};
      for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.ram[0x6086 + cells[i]], ImageByteAt(0x080000u | (uint16_t)(0xA978 + sel + i))) << c.what << " " << i;
    }
    {
      // The record's string: record R at $BB3D + 2 x D+$00 (8-bit), the
      // string from R+3 drawn by $D840 with $10 in D+$77 and D+$79; on the
      // loop path 2 x [R+2] bytes past the five-word block, on $D20C's one
      // cell past its 2x2 block.
      const uint16_t rec = ImageWordAt(0x080000u | (uint16_t)(0xBB3D + (uint8_t)(c.sel << 1)));
      const uint8_t c2 = ImageByteAt(0x080000u | (uint16_t)(rec + 2));
      const uint8_t b = ImageByteAt(0x080000u | (uint16_t)(rec + 3));
      ASSERT_NE(b, 0x00) << c.what;
      const uint32_t x = c.dp02 ? (uint32_t)(at + 6) : (uint32_t)(at + 10 + 2 * c2);
      EXPECT_EQ(Word(r.ram, x), 0x1000 | b) << c.what;
      EXPECT_EQ(Word(r.ram, x + 0x40), (uint16_t)(0x1000 + b + 0x10)) << c.what;
    }
    EXPECT_EQ(Word(r.ram, 0x5000), c.fn ? 0x12F0 : 0x0077) << c.what;
    // Both paths end in the same two uploads and reset the state machine.
    EXPECT_EQ(Stores(r), kBothUploads) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x71], 0x00) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x74], 0x40) << c.what;
    EXPECT_EQ(Word(r.ram, kDp + 0x7C), 0x0080) << c.what;
    EXPECT_EQ(Word(r.ram, kDp + 0x7E), 0x0000) << c.what;
    EXPECT_EQ(r.ram[0x0C80], 0x81) << c.what;
    // $D5A6 in its short layout ($0C80 = $81) runs $D65C from the $38A8
    // given in D+$7A: four groups of +$10, twelve records of +$0800.
    EXPECT_EQ(Word(r.ram, kDp + 0x7A), 0x38A8 + 0x6040) << c.what;
    EXPECT_EQ((uint8_t)r.a, 0x01) << c.what;
    EXPECT_EQ(r.x, 0x6000) << c.what;
    EXPECT_EQ(r.y, 0x1000) << c.what;
    // The texts: the first ($41 at $ABCB's $6246 with attribute $24 ...);
    // the line start D+$72 the texts left is the outer counter of $D65C,
    // which $D5A6 runs after them and leaves at 0.
    EXPECT_EQ(Word(r.ram, 0x6246), 0x24C1) << c.what;
    EXPECT_EQ(Word(r.ram, 0x6288), 0x24D2) << c.what;  // $42's lower tile
    // The second and third texts ($AD8B at $ABCD's position, the entry of
    // $AC24 at $ABCF's) with attribute $28.
    for (uint32_t pos : {0x08ABCDu, 0x08ABCFu}) {
      const uint16_t x = (uint16_t)(ImageByte(pos) | ImageByte(pos + 1) << 8);
      EXPECT_EQ(r.ram[x + 1], 0x28) << c.what << " " << std::hex << pos;
      EXPECT_EQ(r.ram[x + 0x41], 0x28) << c.what << " " << std::hex << pos;
    }
    EXPECT_EQ(Word(r.ram, kDp + 0x72), 0x0000) << c.what;
  }
}

// The selector D+$01 doubles within 8 bits: $80 picks entry 0 of $A95B, so
// the buffers come out as with $00 (and $81 as with $01).
TEST_F(Range08D044Chains, ScreenBuilderTextSelectorWraps) {
  for (uint8_t low : {0x00, 0x01}) {
    RunResult r[2];
    for (int high = 0; high < 2; ++high) {
      GuestState st = Sub();
      st.ram[kDp + 0x01] = (uint8_t)(low | high << 7);
      st.ram[kDp + 0x71] = 0x06;
      r[high] = RunNative(0x08D162, fn_08_D162_M1X0, st);
      ASSERT_EQ(r[high].result, 0u) << +low << " " << high;
    }
    size_t differ = 0;
    for (uint32_t at = 0x5000; at < 0x7000; ++at) differ += r[0].ram[at] != r[1].ram[at];
    EXPECT_EQ(differ, 0u) << +low;
  }
}

// $D20C on its own: the accumulator's high byte moves the block by 256 bytes
// per unit and its carry adds 1 to the tile numbers.
TEST_F(Range08D044Chains, BlockPositionTakesTheAccumulatorsHighByte) {
  struct Case {
    uint16_t a;
    uint16_t at;
    uint16_t right;
  } cases[] = {{0x0003, 0x61C8, 0x1443}, {0x0103, 0x62C8, 0x1443}, {0xA003, 0x01C8, 0x1444}};
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.a = c.a;
    st.y = 0xBA00;  // c = 3
    st.ram[kDp + 0x02] = 0x03;
    RunResult r = RunNative(0x08D20C, fn_08_D20C_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    uint32_t at = c.at;
    EXPECT_EQ(Word(r.ram, at + 2), c.right) << std::hex << c.a;
    EXPECT_EQ(Word(r.ram, at), (uint16_t)((c.right & 0xFF00) | 0x40)) << std::hex << c.a;
  }
}

// ---------------------------------------------------------------------------
// The state dispatcher and the paced text step.

TEST_F(Range08D044Chains, StateDispatcherSelectsByOffset) {
  struct Case {
    uint8_t state;
    uint8_t dp70_after, dp71_after;
    bool interpreter_mark;
  } cases[] = {{0x08, 0x00, 0x08, false},   // $D3FD ends the request
               {0x06, 0x8E, 0x08, false},   // $D3A9 moves on
               {0x0A, 0x8E, 0x0A, true}};   // the word $00A9 read past the table
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.ram[kDp + 0x70] = 0x8E;
    st.ram[kDp + 0x71] = c.state;
    st.ram[0x0095] = 0x80;  // a pending flag: the test $C285 answers zero
    PutBytes(st.ram, 0x00A9, {0xA9, 0x5A, 0x8D, 0x00, 0x07, 0x60});
    RunResult r = RunNative(0x08D309, fn_08_D309_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.ram[kDp + 0x70], c.dp70_after) << +c.state;
    EXPECT_EQ(r.ram[kDp + 0x71], c.dp71_after) << +c.state;
    EXPECT_EQ(r.ram[0x0700], c.interpreter_mark ? 0x5A : 0x00) << +c.state;
    EXPECT_EQ(r.x, c.state);
  }
}

// $D355: the countdown, one command per period, the end of the text and the
// running timer (the rest at once, D+$78 and D+$7A left as they were).
TEST_F(Range08D044Chains, PacedTextStep) {
  struct Case {
    const char *what;
    uint8_t count, timer;
    std::vector<uint8_t> text;
    uint8_t count_after, state_after;
    uint16_t x_after, y_after;  // D+$78, D+$7A
    bool posted;
  } cases[] = {
      {"countdown 2: early return", 0x02, 0, {0x41, 0x00}, 0x01, 0x02, 0x6246, 0x1000, false},
      {"countdown 0 wraps", 0x00, 0, {0x41, 0x00}, 0xFF, 0x02, 0x6246, 0x1000, false},
      {"countdown 1: one command", 0x01, 0, {0x41, 0x42, 0x00}, 0x02, 0x02, 0x6248, 0x1001, true},
      {"text ended", 0x01, 0, {0x00}, 0x10, 0x04, 0x6246, 0x1000, true},
      {"timer running: all at once", 0x07, 3, {0x41, 0x42, 0x00}, 0x10, 0x04, 0x6246, 0x1000, true},
  };
  for (const Case &c : cases) {
    GuestState st = Sub();
    st.ram[kDp + 0x71] = 0x02;
    st.ram[kDp + 0x74] = c.count;
    st.ram[kDp + 0x77] = 0x2C;
    PutWord(st.ram, kDp + 0x72, 0x6246);
    PutWord(st.ram, kDp + 0x78, 0x6246);
    PutWord(st.ram, kDp + 0x7A, 0x1000);
    st.ram[0x0099] = c.timer;
    for (size_t i = 0; i < c.text.size(); ++i) st.ram[0x1000 + i] = c.text[i];
    RunResult r = RunNative(0x08D355, fn_08_D355_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x74], c.count_after) << c.what;
    EXPECT_EQ(r.ram[kDp + 0x71], c.state_after) << c.what;
    EXPECT_EQ(Word(r.ram, kDp + 0x78), c.x_after) << c.what;
    EXPECT_EQ(Word(r.ram, kDp + 0x7A), c.y_after) << c.what;
    if (c.posted) {
      EXPECT_EQ(r.ram[0x037D], 0x80) << c.what;
      EXPECT_EQ(r.ram[0x037F], 0x80) << c.what;
      EXPECT_EQ(Word(r.ram, 0x0380), 0x5C00) << c.what;
      EXPECT_EQ(Word(r.ram, 0x0382), 0x5000) << c.what;
      EXPECT_EQ(r.ram[0x0384], 0x7E) << c.what;
      EXPECT_EQ(Word(r.ram, 0x0385), 0x02C0) << c.what;
      EXPECT_EQ(r.ram[0x0387], 0x7F) << c.what;
      EXPECT_EQ((uint8_t)r.a, 0x80) << c.what;
      EXPECT_EQ(r.x, 0xABCB) << c.what;
      EXPECT_EQ(r.y, 0x02C0) << c.what;
    } else {
      // Only the countdown changes (the stack page aside).
      std::vector<uint8_t> want = st.ram;
      want[kDp + 0x74] = c.count_after;
      EXPECT_TRUE(std::equal(want.begin(), want.begin() + 0x1F00, r.ram.begin())) << c.what;
      EXPECT_TRUE(std::equal(want.begin() + 0x2000, want.end(), r.ram.begin() + 0x2000)) << c.what;
    }
    if (c.text[0] == 0x41 && c.posted) {
      EXPECT_EQ(Word(r.ram, 0x6246), 0x2CC1) << c.what;
    }
    if (c.timer) {
      EXPECT_EQ(Word(r.ram, 0x6248), 0x2CC2) << c.what;
    }
  }
}

// ---------------------------------------------------------------------------
// The block pattern fill.

uint16_t BlockCell(const std::vector<uint8_t> &ram, int block_row, int block_col, int r, int k) {
  return Word(ram, 0x6800 + (8 * block_row + r) * 0x40 + (8 * block_col + k) * 2);
}

TEST_F(Range08D044Chains, BlockPatternFillIsACheckerboardCopiedDown) {
  struct Case {
    uint32_t addr;
    RecompFn fn;
    uint16_t base;
  } cases[] = {{0x08D6C9, fn_08_D6C9_M0X0, 0x0800},
               {0x08D6C9, fn_08_D6C9_M0X0, 0xFFC1},
               {0x08D6D2, fn_08_D6D2_M0X0, 0x0800}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.m = 0;
    st.a = c.base;
    st.db = 0x3C;
    for (int i = 0; i < 0x800; ++i) st.ram[0x6800 + i] = 0xEE;
    RunResult r = RunNative(c.addr, c.fn, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.db, 0x3C);
    EXPECT_EQ(r.a, 0xFFFF);
    EXPECT_EQ(r.x, 0x6C00);
    EXPECT_EQ(r.y, 0x7000);
    for (int br = 0; br < 2; ++br)
      for (int bc = 0; bc < 4; ++bc) {
        bool first = br == 0 && bc == 0;
        uint16_t base = (uint16_t)(c.base + ((br + bc) % 2 ? 0x40 : 0));
        for (int rr = 0; rr < 8; ++rr)
          for (int k = 0; k < 8; ++k) {
            uint16_t want = (first && c.addr == 0x08D6D2) ? 0xEEEE : (uint16_t)(base + 8 * rr + k);
            ASSERT_EQ(BlockCell(r.ram, br, bc, rr, k), want) << std::hex << c.base << " block " << br << bc;
            ASSERT_EQ(BlockCell(r.ram, br + 2, bc, rr, k), want) << "lower half";
          }
      }
  }
}

// A deadline in the middle of the move: the yield leaves DB = $7E with the
// caller's bank on the stack, and the interpreter completes the move.
TEST_F(Range08D044Chains, BlockMoveYieldsAndTheInterpreterFinishesIt) {
  GuestState st = PlainState();
  st.db = 0x3C;
  // At $08:1000 (work RAM): REP #$20, LDA #$0800, JSR $D6C9, then WAI,
  // where the interpreter's run stops.
  const std::vector<uint8_t> caller = {0xC2, 0x20, 0xA9, 0x00, 0x08, 0x20, 0xC9, 0xD6, 0xCB};
  EXPECT_EQ(RunCallerWithDeadlineAtStore(st, 0x081000, caller, 0x6C00), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x08D70Au);
  EXPECT_EQ(g_cpu.DB, 0x7E);
  EXPECT_EQ(g_cpu.S, kStackTop - 3);  // the JSR's return address and the caller's bank
  EXPECT_EQ(g_ram[kStackTop - 2], 0x3C);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_NE(memcmp(g_ram + 0x6800, g_ram + 0x6C00, 0x400), 0);
  // The interpreter continues the move from A, X and Y, pulls the bank and
  // returns to the caller.
  interp_bridge_run_until_quiescent(&g_cpu, 0x08D70A);
  EXPECT_EQ(g_cpu.DB, 0x3C);
  EXPECT_EQ(g_cpu.S, kStackTop);
  EXPECT_EQ(memcmp(g_ram + 0x6800, g_ram + 0x6C00, 0x400), 0);
  EXPECT_EQ(g_ram[0x6C00] | g_ram[0x6C01] << 8, 0x0800);
}

// ---------------------------------------------------------------------------
// The command reader.

TEST_F(Range08D044Chains, CommandReaderHandsEachByteToItsHandler) {
  struct Case {
    std::vector<uint8_t> text;
    uint16_t x_in;
    uint16_t x_after, y_after;
    uint8_t m_after, z_after;
    uint16_t upper;  // tile word at X (0: none drawn)
  } cases[] = {
      {{0x00}, 0x6100, 0x6100, 0x1000, 1, 1, 0},
      {{0x10}, 0x6100, 0x6102, 0x1001, 0, 0, 0x2C60},
      {{0xFF}, 0x6100, 0x6102, 0x1001, 0, 0, 0x2E2F},
      {{0x01}, 0x6100, 0x6102, 0x1001, 0, 0, 0},
      {{0x06}, 0x6100, 0x610C, 0x1001, 0, 0, 0},
      {{0x07, 0x03}, 0x6100, 0x6106, 0x1002, 0, 0, 0},
      {{0x07, 0x80}, 0x6100, 0x6100, 0x1002, 0, 0, 0},
      {{0x07, 0x90}, 0x6100, 0x6120, 0x1002, 0, 0, 0},
      {{0x08, 0x16}, 0x6100, 0x6102, 0x1002, 0, 0, 0x2E46},
      {{0x09}, 0x6100, 0x6240, 0x1001, 0, 0, 0},
      {{0x0A}, 0x6100, 0x6280, 0x1001, 0, 0, 0},
      {{0x0F}, 0x6100, 0x6280, 0x1001, 0, 0, 0},
      {{0x41}, 0xFFFE, 0x0000, 0x1001, 0, 1, 0x2CC1},
  };
  for (const Case &c : cases) {
    GuestState st = Far();
    st.d = kDp;
    st.x = c.x_in;
    st.y = 0x1000;
    st.ram[kDp + 0x77] = 0x2C;
    PutWord(st.ram, kDp + 0x72, 0x6200);
    for (size_t i = 0; i < c.text.size(); ++i) st.ram[0x1000 + i] = c.text[i];
    RunResult r = RunNative(0x08D7C0, fn_08_D7C0_M1X0, st);
    EXPECT_EQ(r.result, 0u) << std::hex << +c.text[0];
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.x, c.x_after) << std::hex << +c.text[0];
    EXPECT_EQ(r.y, c.y_after) << std::hex << +c.text[0];
    EXPECT_EQ(r.m, c.m_after) << std::hex << +c.text[0];
    EXPECT_EQ(r.z, c.z_after) << std::hex << +c.text[0];
    if (c.text[0] == 0x00) {
      EXPECT_EQ((uint8_t)r.a, 0x00);
    }
    if (c.upper) {
      EXPECT_EQ(Word(r.ram, c.x_in), c.upper) << std::hex << +c.text[0];
    }
    // The lower tile one map row on; past $7E:FFBF it lies in bank $7F.
    uint32_t lower = c.x_in > 0xFFBF ? 0x10000 + (uint16_t)(c.x_in + 0x40) : c.x_in + 0x40;
    if (c.upper) {
      EXPECT_EQ(Word(r.ram, lower), c.upper + 0x10) << std::hex << +c.text[0];
    }
  }
}

// ---------------------------------------------------------------------------
// $C533 and the script steppers (D = $0C00, DB = $08).

constexpr uint16_t kScriptDp = 0x0C00;

GuestState Script() {
  GuestState st = Sub();
  st.d = kScriptDp;
  return st;
}

// The gate returns with A = the gate byte and nothing run; otherwise the
// five routines run in order, each with D = $0C00 and DB = $08: the mode
// start $84 of $C728 clears the control byte of $C6EB (which then stays
// idle, its value D+$22 untouched) and starts $C694, which toggles to phase
// 1 in the same call and writes the transfer record of $C6C1.
TEST_F(Range088020, SlotRoutineGateAndCallOrder) {
  for (uint8_t gate : {0x00, 0x07}) {
    GuestState st = Far();
    st.db = 0x20;
    st.d = 0x1234;
    st.ram[0x005B] = gate;
    st.ram[kScriptDp + 0x10] = 0x84;  // $C728: the start of mode 4
    st.ram[kScriptDp + 0x20] = 0x82;
    st.ram[kScriptDp + 0x22] = 0x05;
    st.ram[kScriptDp + 0x40] = 0x81;
    st.ram[kScriptDp + 0x30] = 0x80;
    RunResult r = RunNative(0x08803B, fn_08_803B_M1X0, st);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.d, 0x1234);
    EXPECT_EQ(r.db, 0x20);
    EXPECT_EQ(r.stack_depth, 0);
    EXPECT_EQ(r.ram[kScriptDp + 0x10], gate ? 0x84 : 0x04) << +gate;
    EXPECT_EQ(r.ram[kScriptDp + 0x20], gate ? 0x82 : 0x00) << +gate;
    EXPECT_EQ(r.ram[kScriptDp + 0x22], 0x05) << +gate;
    EXPECT_EQ(r.ram[kScriptDp + 0x60], gate ? 0x00 : 0x02) << +gate;
    EXPECT_EQ(r.ram[kScriptDp + 0x62], gate ? 0x00 : 0x01) << +gate;
    EXPECT_EQ(Word(r.ram, 0x0382), gate ? 0x0000 : 0x5700) << +gate;
    EXPECT_EQ(r.ram[0x037D], gate ? 0x00 : 0x80) << +gate;
    // The mode start also clears the script bytes D+$30 and D+$40, so the
    // steppers $C608 and $C593 that run after it find them idle.
    EXPECT_EQ(r.ram[kScriptDp + 0x40], gate ? 0x81 : 0x00);
    EXPECT_EQ(r.ram[kScriptDp + 0x30], gate ? 0x80 : 0x00);
    if (gate) {
      EXPECT_EQ((uint8_t)r.a, gate);
    }
  }
}

// The stepper $C593 (the start script at $08:D914: word $1234, byte $56,
// delay 1, then wait, arm, delay 0, stop); other scripts at $1000.
TEST_F(Range08C533, ScriptStepperC593) {
  struct Case {
    const char *what;
    uint8_t state, delay, flag;
    std::vector<uint8_t> script;  // at $1000, the pointer there
    uint8_t state_after, delay_after, flag_after;
    uint16_t pointer_after, word_after;
    uint8_t byte_after;
  } cases[] = {
      {"idle", 0x00, 0x03, 0x11, {0x81}, 0x00, 0x03, 0x11, 0x1000, 0x0000, 0x00},
      {"counting", 0x01, 0x03, 0x11, {0x81}, 0x01, 0x02, 0x11, 0x1000, 0x0000, 0x00},
      {"start", 0x81, 0x09, 0x00, {}, 0x01, 0x01, 0x00, 0xD91A, 0x1234, 0x56},
      {"start with bit 7 only", 0x80, 0x09, 0x00, {}, 0x00, 0x01, 0x00, 0xD91A, 0x1234, 0x56},
      {"a chain of $02 and $04", 0x01, 0x01, 0x11, {0x02, 0xCD, 0xAB, 0x04, 0x03, 0x02, 0x01, 0x02, 0x85},
       0x01, 0x05, 0x00, 0x1009, 0x0201, 0x03},
      {"delay 0", 0x01, 0x01, 0x11, {0x80}, 0x01, 0x00, 0x00, 0x1001, 0x0000, 0x00},
      {"wait held", 0x01, 0x01, 0x11, {0x06}, 0x01, 0x01, 0x11, 0x1000, 0x0000, 0x00},
      {"wait over", 0x01, 0x01, 0x00, {0x06}, 0x01, 0x01, 0x00, 0x1001, 0x0000, 0x00},
      {"arm", 0x01, 0x01, 0x00, {0x08}, 0x01, 0x01, 0x82, 0x1001, 0x0000, 0x00},
      {"stop", 0x01, 0x01, 0x11, {0x00}, 0x00, 0x00, 0x11, 0x1000, 0x0000, 0x00},
  };
  for (const Case &c : cases) {
    GuestState st = Script();
    st.ram[kScriptDp + 0x40] = c.state;
    st.ram[kScriptDp + 0x41] = c.delay;
    st.ram[kScriptDp + 0x50] = c.flag;
    PutWord(st.ram, kScriptDp + 0x42, 0x1000);
    for (size_t i = 0; i < c.script.size(); ++i) st.ram[0x1000 + i] = c.script[i];
    RunResult r = RunNative(0x08C593, fn_08_C593_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.stack_depth, 0) << c.what;
    EXPECT_EQ(r.ram[kScriptDp + 0x40], c.state_after) << c.what;
    EXPECT_EQ(r.ram[kScriptDp + 0x41], c.delay_after) << c.what;
    EXPECT_EQ(r.ram[kScriptDp + 0x50], c.flag_after) << c.what;
    EXPECT_EQ(Word(r.ram, kScriptDp + 0x42), c.pointer_after) << c.what;
    EXPECT_EQ(Word(r.ram, kScriptDp + 0x51), c.word_after) << c.what;
    EXPECT_EQ(Word(r.ram, kScriptDp + 0x53), c.word_after) << c.what;
    EXPECT_EQ(r.ram[kScriptDp + 0x55], c.byte_after) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
  }
}

// Entered by JSL with the caller's D and DB = 0 (the gate byte $005B), the
// routine runs its steppers on the direct page $0C00 and the data bank $08
// and gives both back: the start of the script at $08:D914 lands there.
TEST_F(Range08C533, EntryRunsTheSteppersOnPage0C00) {
  GuestState st = Far(0x1234, 0x00);
  st.ram[0x005B] = 0x00;
  st.ram[kScriptDp + 0x40] = 0x81;
  st.ram[kScriptDp + 0x41] = 0x09;
  RunResult r = RunNative(0x08C533, fn_08_C533_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.d, 0x1234);
  EXPECT_EQ(r.db, 0x00);
  EXPECT_EQ(r.ram[kScriptDp + 0x40], 0x01);
  EXPECT_EQ(r.ram[kScriptDp + 0x41], 0x01);
  EXPECT_EQ(Word(r.ram, kScriptDp + 0x42), 0xD91A);
}

// The start reads its script at DB:$D914: with DB = $7E that is work RAM,
// where a wait command holds the armed flag $82 of the start.
TEST_F(Range08C533, ScriptStepperC593StartArmsTheFlag) {
  GuestState st = Script();
  st.db = 0x7E;
  st.ram[kScriptDp + 0x40] = 0x81;
  st.ram[kScriptDp + 0x41] = 0x09;
  st.ram[0xD914] = 0x06;  // wait while D+$50 is set
  RunResult r = RunNative(0x08C593, fn_08_C593_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[kScriptDp + 0x40], 0x01);
  EXPECT_EQ(r.ram[kScriptDp + 0x41], 0x01);
  EXPECT_EQ(Word(r.ram, kScriptDp + 0x42), 0xD914);
  EXPECT_EQ(r.ram[kScriptDp + 0x50], 0x82);
  EXPECT_EQ(r.db, 0x7E);
}

// The stepper $C608 and its store commands.
TEST_F(Range08C533, ScriptStepperC608StoresItsBytes) {
  struct Case {
    const char *what;
    uint8_t state, delay;
    std::vector<uint8_t> script;
    uint8_t state_after, delay_after;
    uint16_t pointer_after;
    uint8_t targets[6];  // DB:$0760-$0765 after (they start $5A)
  } cases[] = {
      {"idle", 0x00, 0x05, {0x00}, 0x00, 0x05, 0x1000, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
      {"start runs at once, delay kept", 0x81, 0x05, {0x02, 0x11, 0x00}, 0x00, 0x05, 0x1002,
       {0x11, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
      {"start with bit 7 only", 0x80, 0x05, {0x84}, 0x00, 0x04, 0x1001, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
      {"start keeps the low bits", 0x83, 0x05, {0x84}, 0x03, 0x04, 0x1001, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
      {"counting", 0x01, 0x05, {0x02, 0x11, 0x00}, 0x01, 0x04, 0x1000, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
      {"every store in one call", 0x01, 0x01,
       {0x02, 0x11, 0x04, 0x22, 0x06, 0x33, 0x08, 0x44, 0x0A, 0xF0, 0x03, 0x0C, 0x55, 0x85}, 0x01, 0x05, 0x100E,
       {0x11, 0x22, 0x55, 0x53, 0x33, 0x44}},
  };
  for (const Case &c : cases) {
    GuestState st = Script();
    st.ram[kScriptDp + 0x30] = c.state;
    st.ram[kScriptDp + 0x31] = c.delay;
    PutWord(st.ram, kScriptDp + 0x32, 0x1000);
    for (int i = 0; i < 6; ++i) st.ram[0x0760 + i] = 0x5A;
    for (size_t i = 0; i < c.script.size(); ++i) st.ram[0x1000 + i] = c.script[i];
    RunResult r = RunNative(0x08C608, fn_08_C608_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.stack_depth, 0) << c.what;
    EXPECT_EQ(r.ram[kScriptDp + 0x30], c.state_after) << c.what;
    EXPECT_EQ(r.ram[kScriptDp + 0x31], c.delay_after) << c.what;
    EXPECT_EQ(Word(r.ram, kScriptDp + 0x32), c.pointer_after) << c.what;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.ram[0x0760 + i], c.targets[i]) << c.what << " $076" << i;
  }
}

// Each store command entered through its row, Y on its command byte: it
// stores, moves the pointer past its operands and runs the next byte (a
// delay here) in the same call.
TEST_F(Range08C533, StoreCommandsEachStoreTheirTarget) {
  struct Case {
    RecompFn fn;
    uint32_t addr;
    std::vector<uint8_t> cmd;
    uint16_t target;
    uint8_t value;
  } cases[] = {{fn_08_C685_M1X0, 0x08C685, {0x02, 0x9C}, 0x0760, 0x9C},
               {fn_08_C679_M1X0, 0x08C679, {0x04, 0x9C}, 0x0761, 0x9C},
               {bank_08_C63C_M1X0, 0x08C63C, {0x0C, 0x9C}, 0x0762, 0x9C},
               {fn_08_C660_M1X0, 0x08C660, {0x0A, 0xF0, 0x03}, 0x0763, 0x53},
               {bank_08_C654_M1X0, 0x08C654, {0x06, 0x9C}, 0x0764, 0x9C},
               {bank_08_C648_M1X0, 0x08C648, {0x08, 0x9C}, 0x0765, 0x9C}};
  for (const Case &c : cases) {
    GuestState st = Script();
    st.y = 0x1000;
    st.ram[kScriptDp + 0x30] = 0x01;
    st.ram[c.target] = 0x5A;
    for (size_t i = 0; i < c.cmd.size(); ++i) st.ram[0x1000 + i] = c.cmd[i];
    st.ram[0x1000 + c.cmd.size()] = 0x83;
    RunResult r = RunNative(c.addr, c.fn, st);
    EXPECT_EQ(r.result, 0u) << std::hex << c.addr;
    EXPECT_EQ(r.s, kStackTop) << std::hex << c.addr;
    EXPECT_EQ(r.ram[c.target], c.value) << std::hex << c.addr;
    EXPECT_EQ(Word(r.ram, kScriptDp + 0x32), 0x1000 + c.cmd.size() + 1) << std::hex << c.addr;
    EXPECT_EQ(r.ram[kScriptDp + 0x31], 0x03) << std::hex << c.addr;
  }
}

// A delay byte $80 sets the counter to 0: the next 255 calls only count it
// down and the 256th runs the next byte (a word store for $C593, a store of
// $BE78 through its driver $BDBF), with the machine kept from call to call.
TEST_F(Range088020, DelayOfZeroWaits256Calls) {
  struct Case {
    const char *what;
    RecompFn fn;
    uint8_t state_at, delay_at, pointer_at;  // direct-page offsets
    std::vector<uint8_t> script;
    uint16_t cell;  // the store the byte after the delay makes
    uint8_t value;
  } cases[] = {
      {"$C593", fn_08_C593_M1X0, 0x40, 0x41, 0x42, {0x80, 0x02, 0x34, 0x12, 0x81}, kScriptDp + 0x51, 0x34},
      {"$BDBF/$BE78", fn_08_BDBF_M1X0, 0x50, 0x51, 0x53, {0x80, 0x02, 0x05, 0x77, 0x81}, kScriptDp + 0x65, 0x77},
  };
  for (const Case &c : cases) {
    GuestState st = Script();
    st.ram[kScriptDp + c.state_at] = 0x01;
    st.ram[kScriptDp + c.delay_at] = 0x01;
    PutWord(st.ram, kScriptDp + c.pointer_at, 0x1000);
    for (size_t i = 0; i < c.script.size(); ++i) st.ram[0x1000 + i] = c.script[i];
    BootNative();
    EnterState(st);
    for (int call = 0; call <= 256; ++call) {
      g_cpu.S = kStackTop - 2;  // the harness's return address stays below
      g_cpu.host_return_valid = 2;
      g_cpu.PB = 0x08;
      ASSERT_EQ(c.fn(&g_cpu), 0u) << c.what << " call " << call;
      const uint8_t delay = g_ram[kScriptDp + c.delay_at];
      if (call < 256) {
        ASSERT_EQ(delay, (uint8_t)(256 - call) & 0xFF) << c.what << " call " << call;
        ASSERT_NE(g_ram[c.cell], c.value) << c.what << " call " << call;
      } else {
        EXPECT_EQ(g_ram[c.cell], c.value) << c.what;
        EXPECT_EQ(delay, 0x01) << c.what;  // the next delay byte
      }
    }
    Shutdown();
  }
}

// The store commands' two stores in step order: the pointer D+$32 first,
// except for $0C, which stores its operand first, and $0A, whose two
// stores of $0763 come before the pointer's. The delay byte after each
// stores the pointer once more.
std::vector<uint32_t> g_store_order;
void NoteStore(uint32_t off) {
  if ((off >= 0x0760 && off <= 0x0765) || off == kScriptDp + 0x32) g_store_order.push_back(off);
}
void WatchStoreOrder() { WatchStores(0x0760, kScriptDp + 0x34 - 0x0760, NoteStore); }

TEST_F(Range08C533, StoreCommandsStoreInTheirOrder) {
  constexpr uint32_t kPtr = kScriptDp + 0x32;
  struct Case {
    RecompFn fn;
    uint32_t addr;
    std::vector<uint8_t> cmd;
    std::vector<uint32_t> order;
  } cases[] = {{fn_08_C685_M1X0, 0x08C685, {0x02, 0x9C}, {kPtr, 0x0760, kPtr}},
               {fn_08_C679_M1X0, 0x08C679, {0x04, 0x9C}, {kPtr, 0x0761, kPtr}},
               {bank_08_C654_M1X0, 0x08C654, {0x06, 0x9C}, {kPtr, 0x0764, kPtr}},
               {bank_08_C648_M1X0, 0x08C648, {0x08, 0x9C}, {kPtr, 0x0765, kPtr}},
               {bank_08_C63C_M1X0, 0x08C63C, {0x0C, 0x9C}, {0x0762, kPtr, kPtr}},
               {fn_08_C660_M1X0, 0x08C660, {0x0A, 0xF0, 0x03}, {0x0763, 0x0763, kPtr, kPtr}}};
  for (const Case &c : cases) {
    GuestState st = Script();
    st.y = 0x1000;
    st.ram[kScriptDp + 0x30] = 0x01;
    for (size_t i = 0; i < c.cmd.size(); ++i) st.ram[0x1000 + i] = c.cmd[i];
    st.ram[0x1000 + c.cmd.size()] = 0x83;
    g_store_order.clear();
    RunResult r = RunNative(c.addr, c.fn, st, WatchStoreOrder);
    EXPECT_EQ(r.result, 0u) << std::hex << c.addr;
    EXPECT_EQ(g_store_order, c.order) << std::hex << c.addr;
  }
}

// Commands $02 and $04 of $C593 entered through their rows chain into the
// next byte within the same call.
TEST_F(Range08C533, StepperCommandsChain) {
  struct Case {
    RecompFn fn;
    uint32_t addr;
    std::vector<uint8_t> script;
    uint16_t word;
    uint8_t byte;
    uint16_t pointer;
  } cases[] = {{fn_08_C5F3_M1X0, 0x08C5F3, {0x02, 0x34, 0x12, 0x04, 0xAA, 0x81}, 0x1234, 0xAA, 0x1006},
               {fn_08_C5E8_M1X0, 0x08C5E8, {0x04, 0x77, 0x02, 0x00, 0x00, 0x9F}, 0x0000, 0x77, 0x1006}};
  for (const Case &c : cases) {
    GuestState st = Script();
    st.y = 0x1000;
    st.ram[kScriptDp + 0x40] = 0x01;
    PutWord(st.ram, kScriptDp + 0x51, 0x7777);
    for (size_t i = 0; i < c.script.size(); ++i) st.ram[0x1000 + i] = c.script[i];
    RunResult r = RunNative(c.addr, c.fn, st);
    EXPECT_EQ(r.result, 0u) << std::hex << c.addr;
    EXPECT_EQ(r.s, kStackTop) << std::hex << c.addr;
    EXPECT_EQ(Word(r.ram, kScriptDp + 0x51), c.word) << std::hex << c.addr;
    EXPECT_EQ(r.ram[kScriptDp + 0x55], c.byte) << std::hex << c.addr;
    EXPECT_EQ(Word(r.ram, kScriptDp + 0x42), c.pointer) << std::hex << c.addr;
  }
}

// The stepper $BE78 through its driver $BDBF. The start's script at $08:D8E1
// stores $AA at D+$65 and $BB at D+$150, then delays 3 (D+$53 on $D8E8).
// The stepper's start on its own: the request's low bits stay in D+$50, and
// the channel-4 image names the buffer $0C90 and sets bit 4 of $070C alone.
TEST_F(Range08BDBF, ScriptStepperStartOnItsOwn) {
  GuestState st = Script();
  st.ram[kScriptDp + 0x50] = 0x83;
  st.a = 0x83;
  st.n = 1;
  st.ram[0x070C] = 0x00;
  RunResult r = RunNative(0x08BE78, fn_08_BE78_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[kScriptDp + 0x50], 0x03);
  EXPECT_EQ(Word(r.ram, 0x0746), 0x0C90);
  EXPECT_EQ(r.ram[0x070C], 0x10);
}

TEST_F(Range08BDBF, ScriptStepperBE78) {
  struct Case {
    const char *what;
    uint8_t state, delay;
    std::vector<uint8_t> script;  // at $1000, D+$53 there
    uint8_t state_after, delay_after;
    uint16_t pointer_after;
    bool started, ran;  // the start's loads; the stepper and $BDCA ran
  } cases[] = {
      {"idle", 0x00, 0x05, {0x02, 0x00, 0x11, 0x81}, 0x00, 0x05, 0x1000, false, false},
      {"start, then idle", 0x80, 0x05, {}, 0x00, 0x03, 0xD8E8, true, true},
      {"start, running", 0x82, 0x05, {}, 0x02, 0x03, 0xD8E8, true, true},
      {"counting", 0x01, 0x05, {0x02, 0x00, 0x11, 0x81}, 0x01, 0x04, 0x1000, false, true},
      {"stores past D+$FF, then delay 0", 0x01, 0x01, {0x02, 0xA0, 0x11, 0x02, 0x00, 0x22, 0x80}, 0x01, 0x00,
       0x1007, false, true},
      {"stop keeps the pointer", 0x01, 0x01, {0x02, 0x00, 0x11, 0x00}, 0x00, 0x00, 0x1000, false, true},
  };
  for (const Case &c : cases) {
    GuestState st = Script();
    st.ram[kScriptDp + 0x50] = c.state;
    st.ram[kScriptDp + 0x51] = c.delay;
    st.ram[kScriptDp + 0x52] = 0x44;
    PutWord(st.ram, kScriptDp + 0x53, 0x1000);
    for (int i = 0x60; i <= 0x89; ++i) st.ram[kScriptDp + i] = 0xEE;
    // The clearing move's source is $7E:0C60, not these bytes at $7E:8C60.
    for (int i = 0x60; i <= 0x89; ++i) st.ram[0x8C00 + i] = 0x5A;
    for (size_t i = 0; i < c.script.size(); ++i) st.ram[0x1000 + i] = c.script[i];
    RunResult r = RunNative(0x08BDBF, fn_08_BDBF_M1X0, st);
    EXPECT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.db, 0x08) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what << ": $BDCA runs natively";
    EXPECT_EQ(r.ram[kScriptDp + 0x50], c.state_after) << c.what;
    EXPECT_EQ(r.ram[kScriptDp + 0x51], c.delay_after) << c.what;
    EXPECT_EQ(Word(r.ram, kScriptDp + 0x53), c.pointer_after) << c.what;
    // The start clears the buffer selector D+$52; $BDCA, when it runs,
    // flips its bit 0 after choosing its buffer.
    EXPECT_EQ(r.ram[kScriptDp + 0x52], c.started ? 0x01 : c.ran ? 0x45 : 0x44) << c.what;
    if (c.started) {
      for (int i = 0x60; i <= 0x88; ++i) {
        uint8_t want = i == 0x65 ? 0xAA : 0x00;
        EXPECT_EQ(r.ram[kScriptDp + i], want) << c.what << " D+$" << std::hex << i;
      }
      EXPECT_EQ(r.ram[kScriptDp + 0x89], 0xEE) << c.what << ": the clearing move ends at D+$88";
      EXPECT_EQ(r.ram[kScriptDp + 0x150], 0xBB) << c.what;
      // $BDCA then writes the five (idle, zero) outputs into the buffer at
      // $0CB0 (words at +4, +7, ..., +16) and names it at $0746.
      auto in_buffer = [](int off) { return off >= 0xB4 && off <= 0xC1 && (off - 0xB4) % 3 != 2; };
      for (int k = 0; k < 22; ++k) {
        EXPECT_EQ(r.ram[kScriptDp + 0xA5 - k], 0x30 + k) << c.what << " " << k;
        EXPECT_EQ(r.ram[kScriptDp + 0xC5 - k], in_buffer(0xC5 - k) ? 0x00 : 0x30 + k) << c.what << " " << k;
      }
      EXPECT_EQ(r.ram[0x0744], 0x02) << c.what;
      EXPECT_EQ(r.ram[0x0745], 0x11) << c.what;
      EXPECT_EQ(Word(r.ram, 0x0746), 0x0CB0) << c.what;
      EXPECT_EQ(Word(r.ram, 0x0748), 0x0000) << c.what;
      EXPECT_EQ(r.ram[0x070C] & 0x10, 0x10) << c.what;
    }
    if (c.script.size() == 7) {
      EXPECT_EQ(r.ram[kScriptDp + 0x100], 0x11) << c.what;  // index $A0: D+$100
      // The store to D+$60 makes slot 0 of $BDCA run: with its bytes $EE it
      // falls below $FF00 in this call, is held there and goes idle.
      EXPECT_EQ(r.ram[kScriptDp + 0x60], 0x00) << c.what;
      EXPECT_EQ(Word(r.ram, kScriptDp + 0x66), 0xFF00) << c.what;
    }
  }
}

// The store command entered through its row, Y past the command byte.
TEST_F(Range08BDBF, StoreCommandBEE9ChainsIntoTheNextByte) {
  GuestState st = Script();
  st.y = 0x1001;
  PutBytes(st.ram, 0x1000, {0x02, 0xFF, 0x55, 0x02, 0x01, 0x66, 0x84});
  RunResult r = RunNative(0x08BEE9, fn_08_BEE9_M1X0, st);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.ram[kScriptDp + 0x15F], 0x55);
  EXPECT_EQ(r.ram[kScriptDp + 0x61], 0x66);
  EXPECT_EQ(r.ram[kScriptDp + 0x51], 0x04);
  EXPECT_EQ(Word(r.ram, kScriptDp + 0x53), 0x1007);
}

// The slot $8038 on its first case: the code of $C8AB runs on into $C8C3,
// whose two buffer uploads are its only register stores.
TEST(Range088020Writes, SlotRoutineUploadsOnTheFirstCase) {
  CheckFirstCaseStores({
      {0x088038, "M1X0",
       [](const GuestState &, WriteLog *w) { BufferPairUploads(w); }},
  });
}

}  // namespace
}  // namespace gamecode::range_088020

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own
