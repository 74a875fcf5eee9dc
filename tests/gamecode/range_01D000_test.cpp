// The generated routines of bank 01 $D000-$DFFF and $F800-$FFFF on the
// reconstructed image: their dispatch rows and names, the guarded multiply
// with its NMITIMEN writes and the step counter at direct page $1A, the
// cell lists of bank $0D, the composers, VRAM uploads, text-row writers,
// record lookups, fills and block copies, and the sprite list's readers and
// row writers, run natively.
//
// Sections, in file order: Rows, wrappers and aliases; The guarded multiply
// $D314; The step counter at direct page $1A and the row $0104; Map-buffer
// cell offsets and cell tests; The eight-byte row between $0618 and save RAM;
// The word fill $D354 and the buffer clears $D36D and $D384; The cell lists
// of bank $0D and the slot page; The composers $D28C and $D39B; The VRAM
// uploads over DMA channel 0; The text-row writers; Save-RAM record lookups
// and row composers; The map-buffer fills; The work-RAM block copies; The
// sprite list's offset readers; The row writers; The register stores of each
// entry's first case line.

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "bank01_call_watch.h"
#include "harness.h"
#include "range_checks.h"
#include "runtime/beam_frame_driver.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

// Every entry of $D000-$DFFF built so far: address and name prefix.
#define KVL_RANGE_ROWS(X)                                                                          \
  X(D00F, fn) X(D01B, bank) X(D030, bank) X(D03E, fn) X(D066, fn) X(D082, fn) X(D0BC, fn)           \
  X(D0EF, fn) X(D14C, fn) X(D191, bank) X(D1AC, bank) X(D1FC, fn) X(D28C, bank) X(D314, fn)         \
  X(D354, fn) X(D36D, fn) X(D384, fn) X(D39B, fn) X(D3DD, fn) X(D3F8, bank) X(D47F, bank)           \
  X(D4D1, bank) X(D513, fn) X(D52B, bank) X(D54A, fn) X(D558, bank) X(D5C8, bank) X(D641, fn)       \
  X(D656, bank) X(D6FA, fn) X(D70C, fn) X(D72E, bank) X(D75E, bank) X(D774, fn) X(D77D, fn)         \
  X(D79C, fn) X(D7A7, fn) X(D7AC, bank) X(D7B7, fn) X(D7BC, bank) X(D7E2, bank)

// Every entry of $F800-$FFFF built so far.
#define KVL_SPRITE_ROWS(X) X(FB90, fn) X(FBC2, fn) X(FBD9, fn) X(FBF5, fn) X(FC93, fn) X(FD2C, fn)

#define KVL_DECLARE(a, p) KVL_DECLARE_ENTRY(p, 01, a, M1X0)
KVL_RANGE_ROWS(KVL_DECLARE)
KVL_SPRITE_ROWS(KVL_DECLARE)
#undef KVL_DECLARE

namespace gamecode::range_01D000 {
namespace {

class Range01D000 : public ShutdownClearingDeadline {};

// The values written to NMITIMEN during a run, in order.
std::vector<uint8_t> NmitimenWrites(const RunResult &r) {
  std::vector<uint8_t> out;
  for (const RegWrite &w : r.writes)
    if (w.addr == 0x4200) out.push_back(w.value);
  return out;
}

// ---------------------------------------------------------------------------
// Rows, wrappers and aliases.

TEST_F(Range01D000, EveryEntryHasItsRowWrapperAndAlias) {
  ExpectRowsAndAliases({
#define KVL_ROW(a, p) {0x01##a, 2, p##_01_##a##_M1X0, p##_01_##a},
      KVL_RANGE_ROWS(KVL_ROW) KVL_SPRITE_ROWS(KVL_ROW)
#undef KVL_ROW
  });
  // $D000-$D7FF holds its 41 routines and no other row.
  EXPECT_EQ(DispatchRowsIn(0x01D000, 0x01D7FF), 41u);
}

// ---------------------------------------------------------------------------
// The guarded multiply $D314.

TEST_F(Range01D000, MultiplyGivesTheProductInBothHalvesAndItsScratch) {
  struct Case {
    uint8_t a, b;
    uint16_t product;
    uint8_t n, z;
  } cases[] = {
      {0xFF, 0xFF, 0xFE01, 0, 0}, {0x00, 0x37, 0x0000, 0, 1}, {0x37, 0x00, 0x0000, 0, 1},
      {0x10, 0x10, 0x0100, 0, 1}, {0x0C, 0x0B, 0x0084, 1, 0}, {0x01, 0x9A, 0x009A, 1, 0},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.a = (uint16_t)(c.b << 8 | c.a);
    st.c = 1;
    st.v = 1;
    st.x = 0x1234;
    st.y = 0x5678;
    st.ram[0x0046] = 1;
    RunResult r = RunNative(0x01D314, fn_01_D314_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.a, c.product) << std::hex << (int)c.a << " " << (int)c.b;
    EXPECT_EQ(r.ram[0x0C7E], (uint8_t)c.product);
    EXPECT_EQ(r.ram[0x0C7F], (uint8_t)(c.product >> 8));
    EXPECT_EQ(r.n, c.n);
    EXPECT_EQ(r.z, c.z);
    EXPECT_EQ(r.c, 1);
    EXPECT_EQ(r.v, 1);
    EXPECT_EQ(r.x, 0x1234);
    EXPECT_EQ(r.y, 0x5678);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.s, kStackTop);
  }
}

TEST_F(Range01D000, MultiplyWritesNmitimenOnlyWhileTheGuardByteIsClear) {
  struct Case {
    uint8_t guard;
    std::vector<uint8_t> writes;
  } cases[] = {{0x00, {0x00, 0x81}}, {0x01, {}}, {0x80, {}}, {0xFF, {}}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.a = 0x0302;
    st.ram[0x0046] = c.guard;
    RunResult r = RunNative(0x01D314, fn_01_D314_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.a, 0x0006);
    EXPECT_EQ(NmitimenWrites(r), c.writes) << (int)c.guard;
    // The whole log: the two operands ($02 by $03), between the NMITIMEN
    // stores while the guard is clear.
    WriteLog w;
    w.bank = st.db;
    GuardedMultiplyWrites(st, 0x02, 0x03, &w);
    EXPECT_EQ(r.writes, w.writes) << (int)c.guard;
  }
}

TEST_F(Range01D000, DeadlineAfterTheProductResumesAtTheNmiWriteWithTheProductStored) {
  GuestState st = PlainState();
  st.a = 0xFFFF;
  // The second store to $0C7E is the product's low byte; the next group
  // start, the write of $81, yields.
  EXPECT_EQ(RunWithDeadlineAtStore(0x01D314, st, 0x0C7E, 2), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01D347u);
  EXPECT_EQ(g_ram[0x0C7E], 0x01);
  EXPECT_EQ(g_ram[0x0C7F], 0xFE);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x00);  // $0046 loaded: the NMI write still to come
}

// A main loop that multiplies through $D314 and nothing else, under the
// beam frame driver: every frame takes its NMI, also one that starts inside
// the window in which the multiply has the NMI off (its $81 store, with
// RDNMI still set, raises the NMI at once). The loop lies in work RAM's
// mirror in bank 01, so that its JSR reaches the routine; the NMI handler
// in work RAM counts and reads RDNMI. Interpreted, and natively, where the
// routine stops at its block starts.
TEST_F(Range01D000, MultiplyLoopUnderTheBeamDriverTakesEveryFramesNmi) {
  constexpr int kFrames = 60;
  for (const bool native : {false, true}) {
    SCOPED_TRACE(native ? "native" : "interpreted");
    if (native) {
      BootNative();
    } else {
      BootInterpreter();
    }
    GuestState st = PlainState();
    st.m = 1;
    st.xf = 0;
    st.i = 1;
    st.db = 0x01;
    EnterState(st);
    // $0100: LDA #$07; XBA; LDA #$05; JSR $D314; BRA $0100.
    const uint8_t loop[] = {0xA9, 0x07, 0xEB, 0xA9, 0x05, 0x20, 0x14, 0xD3, 0x80, 0xF6};
    memcpy(g_ram + 0x0100, loop, sizeof(loop));
    // $0180: PHA; INC $0060; LDA $4210; PLA; RTI.
    const uint8_t nmi[] = {0x48, 0xEE, 0x60, 0x00, 0xAD, 0x10, 0x42, 0x68, 0x40};
    memcpy(g_ram + 0x0180, nmi, sizeof(nmi));
    ASSERT_TRUE(PatchImage(0x00FFEA, {0x80, 0x01}));
    g_cpu.S = kStackTop;
    snes_beam_frame_driver_rb_set(0x010100, 0);
    const uint64_t bounces = g_interp_bridge.g_interp_bridge_bounces;
    for (int f = 0; f < kFrames; f++) snes_beam_frame_driver_run_frame();
    EXPECT_EQ(g_interp_bridge.g_interp_bridge_bounces > bounces, native) << "the routine ran natively";
    // The first frame begins before the loop has turned the NMI on.
    EXPECT_EQ(g_ram[0x0060], kFrames - 1);
    snes_beam_frame_driver_reset();
  }
}

// ---------------------------------------------------------------------------
// The step counter at direct page $1A and the row $0104.

TEST_F(Range01D000, CounterStepsWrapAndGiveTheRow) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint8_t in, out, row, carry;
  } cases[] = {
      {0x01D00F, fn_01_D00F_M1X0, 0x0E, 0x00, 0xA8, 0},   // wraps to 0
      {0x01D00F, fn_01_D00F_M1X0, 0x00, 0x02, 0xB0, 0},
      {0x01D00F, fn_01_D00F_M1X0, 0x0A, 0x0C, 0xD8, 0},
      {0x01D00F, fn_01_D00F_M1X0, 0x0F, 0x11, 0xE8, 0},   // odd: passes $10
      {0x01D030, bank_01_D030_M1X0, 0x00, 0x0E, 0xE0, 0},  // wraps to $0E
      {0x01D030, bank_01_D030_M1X0, 0x01, 0x0E, 0xE0, 0},  // $FF, then $0E
      {0x01D030, bank_01_D030_M1X0, 0x08, 0x06, 0xC0, 0},
      {0x01D030, bank_01_D030_M1X0, 0x0E, 0x0C, 0xD8, 0},
      {0x01D01B, bank_01_D01B_M1X0, 0x02, 0x02, 0xB0, 0},
      {0x01D01B, bank_01_D01B_M1X0, 0x04, 0x04, 0xB8, 0},
      {0x01D01B, bank_01_D01B_M1X0, 0x06, 0x06, 0xC0, 0},
      {0x01D01B, bank_01_D01B_M1X0, 0x08, 0x08, 0xC8, 0},
      {0x01D01B, bank_01_D01B_M1X0, 0x0C, 0x0C, 0xD8, 0},
      {0x01D01B, bank_01_D01B_M1X0, 0x16, 0x16, 0x00, 1},  // product $58: no borrow
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x1A] = c.in;
    st.ram[0x0046] = 1;
    RunResult r = RunNative(c.entry, c.fn, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.ram[0x1A], c.out) << std::hex << c.entry << " " << (int)c.in;
    EXPECT_EQ(r.ram[0x0104], c.row) << std::hex << c.entry << " " << (int)c.in;
    EXPECT_EQ(r.ram[0x0047], 0x80);
    EXPECT_EQ(r.a & 0xFF, 0x80);
    EXPECT_EQ(r.a >> 8, 0x00);
    EXPECT_EQ(r.n, 1);
    EXPECT_EQ(r.z, 0);
    EXPECT_EQ(r.c, c.carry);
    ExpectNativeReturn(r);
  }
}

TEST_F(Range01D000, DeadlinesInTheDownStepYieldAtTheWrapOrAtTheRowEntry) {
  struct Case {
    uint8_t in;
    uint32_t resume;
  } cases[] = {{0x06, 0x01D01Bu}, {0x00, 0x01D038u}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x1A] = c.in;
    st.ram[0x0046] = 1;
    // The second decrement stores $1A; the next group start yields: the
    // tail call's entry, or the wrap store.
    EXPECT_EQ(RunWithDeadlineAtStore(0x01D030, st, 0x001A, 2), 1u);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), c.resume) << (int)c.in;
    EXPECT_EQ(g_ram[0x1A], (uint8_t)(c.in - 2));  // stepped, not yet wrapped
    EXPECT_EQ(g_ram[0x0104], 0x00);                // the row not yet written
  }
}

// ---------------------------------------------------------------------------
// Map-buffer cell offsets and cell tests.

TEST_F(Range01D000, CellOffsetsFromThePositionAndTheBufferSelector) {
  struct Case {
    uint8_t col, row, buffer;
    bool with_buffer;  // through $D03E
    uint16_t x, d0;
  } cases[] = {
      {0x13, 0x02, 0, false, 0x0014, 0x0004}, {0xFF, 0xFF, 0, false, 0x0837, 0x003F},
      {0x13, 0x02, 0, true, 0x0014, 0x0004},  {0x13, 0x02, 1, true, 0x0814, 0x0800},
      {0x13, 0x02, 2, true, 0x1014, 0x1000},  {0x13, 0x02, 0xFF, true, 0x1014, 0x1000},
      {0x13, 0x02, 0x80, true, 0x1014, 0x1000}, {0x13, 0x02, 0x81, true, 0x1014, 0x1000},  // all eight bits count
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x54] = c.col;
    st.ram[0x55] = c.row;
    st.ram[0x1F] = c.buffer;
    st.ram[0x20] = 0x81;  // the selector is the low byte of a word
    st.ram[0x56] = 0x81;  // and the row the low byte of the word at $55
    RunResult r = c.with_buffer ? RunNative(0x01D03E, fn_01_D03E_M1X0, st) : RunNative(0x01D066, fn_01_D066_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.col << " " << (int)c.row << " " << (int)c.buffer);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.a, c.x);
    EXPECT_EQ(Word(r, 0x00D0), c.d0);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.z, 0);
    EXPECT_EQ(r.n, 0);
    if (!c.with_buffer) {
      EXPECT_EQ(r.c, 0);
    }
  }
}

TEST_F(Range01D000, CellTestOfTheStoredPositionByState) {
  struct Case {
    uint16_t state;
    uint32_t cell;  // $7E offset of the cell at position $0213
    uint16_t value;
    uint8_t result;
  } cases[] = {
      {0x0006, 0x5814, 0x2E2F, 0}, {0x0006, 0x5814, 0x02FF, 0}, {0x0006, 0x5814, 0x022E, 1},
      {0x0006, 0x5014, 0x00EF, 1},  // the first buffer is not looked at
      {0x0106, 0x5014, 0x00EF, 0}, {0x0106, 0x5814, 0x022F, 1}, {0x0000, 0x5014, 0x10FF, 0},
      {0x0000, 0x5014, 0x0100, 1},
      // Bits 8, 9 and 15 of the cell: the tile number is its low 10 bits.
      {0x0006, 0x5814, 0x832F, 1}, {0x0006, 0x5814, 0x822F, 0}, {0x0000, 0x5014, 0x01EF, 1},
      {0x0000, 0x5014, 0x80FF, 0},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    PutWord(&st, 0x0110, 0x0213);
    PutWord(&st, 0x03, c.state);
    PutWord(&st, c.cell, c.value);
    RunResult r = RunNative(0x01D082, fn_01_D082_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << c.state << " " << c.value);
    EXPECT_EQ(r.a & 0xFF, c.result);
    EXPECT_EQ(r.y, c.result);
    EXPECT_EQ(r.z, c.result == 0);
    EXPECT_EQ(r.x, 0x0014);
    EXPECT_EQ(Word(r, 0x54), 0x0213);
    EXPECT_EQ(r.m, 1);
  }
}

TEST_F(Range01D000, CellTestOfThePositionWordAtDirectPage10) {
  struct Case {
    uint16_t position;
    uint8_t buffer;
    uint16_t value;
    uint8_t result;
    uint16_t x;
  } cases[] = {
      {0x9F38, 0, 0x022E, 0, 0x0506},  // not $022F: X stays the cell offset
      {0x9F38, 0, 0x2E2F, 0, 0x9F38},  // one of the two positions
      {0x9F58, 0, 0x022F, 0, 0x9F58},
      {0x9F3C, 0, 0x022F, 1, 0x9F3C},
      {0x9F38, 2, 0x022F, 1, 0x1506},  // buffer 2 passes whatever the position
      {0x9F38, 3, 0x022F, 0, 0x9F38},  // buffer 3 (offset $1000) is no buffer 2: the position decides
      {0x9F38, 0x82, 0x022F, 0, 0x9F38},  // nor is $82: all eight bits count
      // The tile number is the cell's low 10 bits, all of them.
      {0x9F3C, 0, 0x02AF, 0, 0x0507}, {0x9F3C, 0, 0x032F, 0, 0x0507}, {0x9F3C, 0, 0x822F, 1, 0x9F3C},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    PutWord(&st, 0x10, c.position);
    st.ram[0x1F] = c.buffer;
    st.ram[0x20] = 0x81;  // the selector is the low byte of a word
    // The cell at +$0A of the position's offset in the chosen buffer.
    uint16_t offset = (uint16_t)(8 * (c.position >> 8) + ((c.position & 0xFF) >> 2) + (c.buffer ? 0x1000 : 0));
    PutWord(&st, 0x580A + offset, c.value);
    RunResult r = RunNative(0x01D0BC, fn_01_D0BC_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << c.position << " " << c.value);
    EXPECT_EQ(r.a & 0xFF, c.result);
    EXPECT_EQ(r.y, c.result);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(Word(r, 0x54), c.position);
  }
}

// ---------------------------------------------------------------------------
// The eight-byte row between $0618 and save RAM.

TEST_F(Range01D000, RowBytesFromTheEightCells) {
  GuestState st = PlainState();
  const uint16_t cells[] = {0x03C1, 0x2FC1, 0x0165, 0x0005, 0x0060, 0x03FF, 0x1234, 0x0070};
  const uint8_t bytes[] = {0xF0, 0xF0, 0x85, 0xD5, 0x00, 0xD7, 0xEC, 0x08};
  for (uint32_t i = 0; i < 8; ++i) PutWord(&st, 0x58AA + 2 * i, cells[i]);
  RunResult r = RunNative(0x01D14C, fn_01_D14C_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r.ram[0x0618 + i], bytes[i]) << i;
  EXPECT_EQ(Word(r, 0x00D8), 0x0010);
  EXPECT_EQ(r.y, 8);
  EXPECT_EQ(r.x, 14);
  EXPECT_EQ(r.a & 0xFF, 0x08);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(Word(r, 0x00D0), 0x0000);  // the last cell's low four bits

  // Bits 10-15 of a cell play no part, bit 8 of the tile number does.
  const uint16_t high[] = {0x83C1, 0x8165, 0xFC70, 0x0123, 0x0123, 0x0123, 0x0123, 0x0123};
  const uint8_t high_bytes[] = {0xF0, 0x85, 0x08, 0x63, 0x63, 0x63, 0x63, 0x63};
  for (uint32_t i = 0; i < 8; ++i) PutWord(&st, 0x58AA + 2 * i, high[i]);
  r = RunNative(0x01D14C, fn_01_D14C_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r.ram[0x0618 + i], high_bytes[i]) << i;
  EXPECT_EQ(Word(r, 0x00D0), 0x0003);
}

TEST_F(Range01D000, RowGoesIntoTheFirstFreeRecord) {
  struct Case {
    std::vector<uint8_t> use;  // $70:0006 on
    uint8_t n;
  } cases[] = {{{1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 2}, {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
               {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0x41}, 10}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    std::vector<uint8_t> dir = {0x01, 0x00, 0x00, 0x00, 0x00, 0x03};
    dir.insert(dir.end(), c.use.begin(), c.use.end());
    st.sram_pokes.push_back({0x0000, dir});
    for (uint32_t i = 0; i < 8; ++i) st.ram[0x0618 + i] = (uint8_t)(0xA0 + i);
    RunResult r = RunNative(0x01D0EF, fn_01_D0EF_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE((int)c.n);
    uint32_t rec = 0x0100 + 0x80 * c.n;
    EXPECT_EQ(r.ram[0x0608], c.n);
    EXPECT_EQ(r.ram[0x07E4], c.n);
    EXPECT_EQ(r.sram[0x0005], 0x04);
    EXPECT_EQ(r.sram[0x0006 + c.n], (uint8_t)(c.n < 10 ? 1 : 0x42));
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r.sram[rec + 8 + i], 0xA0 + i) << i;
    EXPECT_EQ(r.sram[rec], 0x01);      // the record's header
    EXPECT_EQ(r.sram[rec + 3], 0x00);  // the marker of the set-up cleared again
    EXPECT_EQ(r.sram[0x0003], 0x00);
    EXPECT_EQ(Word(r, 0x0609), 0x0000);
    EXPECT_EQ(r.x, 0);
  }
}

TEST_F(Range01D000, RowReadBackFromTheKeptRecord) {
  GuestState st = PlainState();
  st.ram[0x07E4] = 3;
  st.sram_pokes.push_back({0x0288, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}});
  RunResult r = RunNative(0x01D191, bank_01_D191_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r.ram[0x0618 + i], 0x11 * (i + 1)) << i;
  EXPECT_EQ(r.ram[0x0608], 3);
  EXPECT_EQ(Word(r, 0x00D2), 0x0280);
  EXPECT_EQ(r.x, 0x0278);
  EXPECT_EQ(r.y, 0xFFFF);
  EXPECT_EQ(r.a & 0xFF, 0x11);
  EXPECT_EQ(r.n, 1);
  EXPECT_EQ(r.z, 0);
}

// ---------------------------------------------------------------------------
// The word fill $D354 and the buffer clears $D36D and $D384.

constexpr uint32_t kBank7E = 0x0000;  // work-RAM offset of $7E:0000

TEST_F(Range01D000, WordFillCoversTwoKilobytesAndOneByte) {
  GuestState st = PlainState();
  st.x = 0x6000;
  st.y = 0x00EF;
  st.db = 0x12;
  for (uint32_t a = 0x5FF0; a < 0x6810; ++a) st.ram[kBank7E + a] = 0x55;
  RunResult r = RunNative(0x01D354, fn_01_D354_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  for (uint32_t a = 0x6000; a < 0x6800; a += 2) {
    ASSERT_EQ(r.ram[kBank7E + a], 0xEF) << std::hex << a;
    ASSERT_EQ(r.ram[kBank7E + a + 1], 0x00) << std::hex << a;
  }
  EXPECT_EQ(r.ram[kBank7E + 0x6800], 0xEF);  // the extra byte
  EXPECT_EQ(r.ram[kBank7E + 0x6801], 0x55);
  EXPECT_EQ(r.ram[kBank7E + 0x5FFF], 0x55);
  EXPECT_EQ(r.a, 0xFFFF);
  EXPECT_EQ(r.x, 0x67FF);
  EXPECT_EQ(r.y, 0x6801);
  EXPECT_EQ(r.db, 0x12);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.z, 0);
  EXPECT_EQ(r.s, kStackTop);
}

TEST_F(Range01D000, BufferClearsFillBothMapBuffers) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint16_t second;
  } cases[] = {{0x01D36D, fn_01_D36D_M1X0, 0x022F}, {0x01D384, fn_01_D384_M1X0, 0x00EF}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x0040] = 0xC3;
    RunResult r = RunNative(c.entry, c.fn, st);
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << c.entry);
    EXPECT_EQ(r.ram[0x0040], 0x08);
    EXPECT_EQ(Word(r, kBank7E + 0x5000), 0x0064);
    EXPECT_EQ(Word(r, kBank7E + 0x57FE), 0x0064);
    EXPECT_EQ(Word(r, kBank7E + 0x5800), c.second);  // over the first fill's extra byte
    EXPECT_EQ(Word(r, kBank7E + 0x5FFE), c.second);
    EXPECT_EQ(r.ram[kBank7E + 0x6000], (uint8_t)c.second);
    EXPECT_EQ(r.ram[kBank7E + 0x6001], 0x00);
    EXPECT_EQ(r.x, 0x5FFF);
    EXPECT_EQ(r.y, 0x6001);
    EXPECT_EQ(r.a, 0xFFFF);
    ExpectNativeReturn(r);
  }
}

TEST_F(Range01D000, DeadlineInsideTheFillResumesAtTheBlockMove) {
  GuestState st = PlainState();
  st.x = 0x5000;
  st.y = 0x1234;
  // The 17th store to $7E:5010 onward lands inside the move.
  EXPECT_EQ(RunWithDeadlineAtStore(0x01D354, st, kBank7E + 0x5010), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01D366u);
  EXPECT_EQ(g_cpu.DB, 0x7E);
  EXPECT_EQ(g_cpu.X, 0x500F);
  EXPECT_EQ(g_cpu.Y, 0x5011);
  EXPECT_EQ(g_cpu.A, 0x07FE - 0x0F);
}

// ---------------------------------------------------------------------------
// The cell lists of bank $0D and the slot page (the image's test lists at
// $0D:9000 on: list 1 two strings at $7E:5100 and $7E:5180, list 2 a
// column of tiles and the 256 tiles at $7E:6000, lists 0, 4, 5 and 9 that
// column, list $1F the slot page's, the others empty).

// A byte of the image at a LoROM address.
uint8_t ImageByte(uint32_t addr24) {
  return GuestImage()[(addr24 >> 16 & 0x7F) * 0x8000 + (addr24 & 0x7FFF)];
}

void Fill(GuestState *st, uint32_t first, uint32_t last, uint8_t value) {
  for (uint32_t a = first; a <= last; ++a) st->ram[a] = value;
}

TEST_F(Range01D000, CellListsWriteTheirStringsAndLeaveTileFFCells) {
  struct Case {
    const char *what;
    uint16_t a;
    uint16_t end;  // the list's closing zero byte
    std::vector<std::pair<uint32_t, uint16_t>> cells;
  } cases[] = {
      {"two strings", 0x0002, 0x9988,
       {{0x5100, 0x2410}, {0x5102, 0x2411}, {0x5104, 0x2412}, {0x5106, 0x5555},
        {0x5180, 0x2C20}, {0x5182, 0x5555}, {0x5184, 0x2C22}, {0x5186, 0x2C23}, {0x5188, 0x5555}}},
      // The high byte of A plays no part; the odd offset 3 reads the high
      // byte of list 1's word and the low byte of list 2's: $9C99.
      {"odd offset", 0xFF03, 0x9C99, {{0x5100, 0x5555}, {0x6000, 0x5555}}},
      {"empty list", 0x0006, 0x989B, {{0x5100, 0x5555}, {0x6000, 0x5555}}},
      // All eight bits of the offset count: $82 is not list 1 at $82 - $80.
      {"offset past $7F", 0x0082, 0x9899, {{0x5100, 0x5555}, {0x6000, 0x5555}}},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    Fill(&st, 0x5000, 0x6FFF, 0x55);
    st.a = c.a;
    st.c = 1;
    PutWord(&st, 0x00D0, 0x1234);
    RunResult r = RunNative(0x01D1FC, fn_01_D1FC_M1X0, st);
    ASSERT_EQ(r.result, 0u) << c.what;
    // The carry of the last list-address sum (the table word plus the
    // offset, or the entry address plus 4), which carries nothing out here;
    // the switches to 8 bits keep it.
    EXPECT_EQ(r.c, 0) << c.what;
    for (const auto &cell : c.cells) EXPECT_EQ(Word(r, cell.first), cell.second) << c.what << std::hex << " " << cell.first;
    EXPECT_EQ(Word(r, 0x00D4), c.end) << c.what;
    EXPECT_EQ(r.x, c.end) << c.what;
    EXPECT_EQ(r.a & 0xFF, 0) << c.what;
    EXPECT_EQ(r.z, 1) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    if (c.a == 0x0002) {
      EXPECT_EQ(Word(r, 0x00D0), 0x5188);  // past the last cell of the second string
      EXPECT_EQ(Word(r, 0x00D2), 0x9315);  // past its last tile byte
      EXPECT_EQ(Word(r, 0x00D6), 0x0004);  // 2 x string 2
      EXPECT_EQ(r.ram[0x70], 0x00);
    } else {
      EXPECT_EQ(Word(r, 0x00D0), 0x1234) << c.what;  // no entry: no destination
    }
  }
}

TEST_F(Range01D000, CountZeroStringRuns256Tiles) {
  GuestState st = PlainState();
  Fill(&st, 0x5FF0, 0x6210, 0x55);
  st.a = 0x0004;
  RunResult r = RunNative(0x01D1FC, fn_01_D1FC_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  int skipped = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t tile = ImageByte(0x0D9401 + i);
    uint16_t want = tile == 0xFF ? 0x5555 : (uint16_t)(0x3000 | tile);
    skipped += tile == 0xFF;
    ASSERT_EQ(Word(r, 0x6000 + 2 * i), want) << i;
  }
  EXPECT_EQ(skipped, 1);  // the test string holds one $FF
  EXPECT_EQ(Word(r, 0x6200), 0x5555);
  EXPECT_EQ(Word(r, 0x5FFE), 0x5555);
  EXPECT_EQ(Word(r, 0x00D0), 0x6200);
  EXPECT_EQ(Word(r, 0x00D2), 0x9501);
  // The list's end: the image's list 2 draws the cursor column first.
  EXPECT_EQ(Word(r, 0x00D4), 0x9D20);
  EXPECT_EQ(r.ram[0x70], 0x00);
}

TEST_F(Range01D000, DeadlineInTheTileLoopYieldsAtItsHeadWithTheCursorsStored) {
  GuestState st = PlainState();
  st.a = 0x0002;
  // The second store to $00D0 is the cursor step after the first tile.
  EXPECT_EQ(RunWithDeadlineAtStore(0x01D1FC, st, 0x00D0, 2), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01D24Du);
  EXPECT_EQ(g_ram[0x00D0] | g_ram[0x00D1] << 8, 0x5102);
  EXPECT_EQ(g_ram[0x00D2] | g_ram[0x00D3] << 8, 0x9302);
  EXPECT_EQ(g_ram[0x00D4] | g_ram[0x00D5] << 8, 0x9980);
  EXPECT_EQ(g_ram[0x70], 2);
  EXPECT_EQ(g_ram[0x5100] | g_ram[0x5101] << 8, 0x2410);
}

TEST_F(Range01D000, SlotPageFillsTheBlockWritesItsListAndTheSlotBytes) {
  struct Case {
    uint8_t e1;
    uint8_t slot2;
    uint16_t end;  // the closing byte of the list written
  } cases[] = {
      {0x00, 3, 0x9EAA},  // list $1F
      {0x03, 0, 0x989A},  // list $22
      {0x06, 1, 0x989D},  // list $25
      {0x61, 2, 0x9E1D},  // ($C2 + $3E) mod 256 = 0: list 0, the image's cursor column
      {0x83, 0, 0x989A},  // list $22 again; bit 7 plays no part in the slot byte
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x01;
    st.ram[0x07E1] = c.e1;
    st.ram[0x07E5] = 0x5A;
    Fill(&st, 0x5300, 0x5500, 0x55);
    RunResult r = RunNative(0x01D1AC, bank_01_D1AC_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.e1);
    EXPECT_EQ(r.ram[0x0600], c.e1);
    EXPECT_EQ(r.ram[0x0601], 0x5A);
    EXPECT_EQ(r.ram[0x0602], c.slot2);
    EXPECT_EQ(Word(r, 0x00D4), c.end);
    // The block: rows $40 apart, ten cells each. The real $CB57 converts
    // the two written rows 0 and 2 in place (c -> ((c - 5) AND $03F0) x 2 +
    // the word $74 (0 here) + ((c - 5) AND $3C0F)) and puts each converted
    // cell plus $10 into the row below it.
    auto converted = [](uint16_t c) {
      const uint16_t d = (uint16_t)(c - 5);
      return (uint16_t)(((d & 0x03F0) << 1) + (d & 0x3C0F));
    };
    for (uint32_t row = 0; row < 4; ++row) {
      for (uint32_t col = 0; col < 10; ++col) {
        uint32_t at = 0x53A6 + 0x40 * row + 2 * col;
        uint16_t written = 0x0064;
        const uint32_t top = row & ~1u;
        if (c.e1 == 0 && top == 0 && col >= 1 && col <= 3) written = (uint16_t)(0x2810 + col - 1);
        if (c.e1 == 0 && top == 2 && col >= 1) written = (uint16_t)(0x2030 + col - 1);
        const uint16_t want = (uint16_t)(converted(written) + (row & 1 ? 0x10 : 0));
        EXPECT_EQ(Word(r, at), want) << row << " " << col;
      }
      EXPECT_EQ(Word(r, 0x53A4 + 0x40 * row), 0x5555) << row;
      if (!(c.e1 == 0 && row == 2)) { EXPECT_EQ(Word(r, 0x53BA + 0x40 * row), 0x5555) << row; }
    }
    if (c.e1 == 0) { EXPECT_EQ(Word(r, 0x543A), 0x2039); }  // the tenth tile, past the block
    // Request entry 1 of the table at $A017 ($A01F-$A026 into $0380-$0387).
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r.ram[0x0380 + i], ImageByte(0x01A01F + i)) << i;
    EXPECT_EQ(r.ram[0x037D], 0x80);
    EXPECT_EQ(r.ram[0x037F], 0x80);
    EXPECT_EQ(r.x, 0x0007);
    EXPECT_EQ(r.y, 0x0000);
    EXPECT_EQ(r.a & 0xFF, 0x80);
    EXPECT_EQ(r.s, kStackTop);
    EXPECT_EQ(r.stack_depth, 0);
  }
}

// ---------------------------------------------------------------------------
// The composers $D28C and $D39B.

TEST_F(Range01D000, MarkingPassesRunEightTimesUnderTheirDirectPage) {
  struct Case {
    const char *what;
    int differs;  // the pass whose rows differ, or -1
  } cases[] = {{"no difference", -1}, {"first pass", 0}, {"third pass", 2}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = 0x0C00;
    st.db = 0x01;
    PutWord(&st, 0x5606, 0xFFFF);
    PutWord(&st, 0x5646, 0x0123);
    PutWord(&st, 0x561A, 0x1C00);
    if (c.differs >= 0) st.ram[0x5212 + 0x80 * c.differs + 0x0C] = 0x01;  // the last of the seven
    RunResult r = RunNative(0x01D28C, bank_01_D28C_M1X0, st);
    ASSERT_EQ(r.result, 0u) << c.what;
    // Pass k compares the row at $5192 + $80k with the row two rows down,
    // which pass k + 1 compares again as its upper row: a changed byte there
    // makes two passes differ. After a pass that differs the base is the
    // pass count so far.
    int base = 1, differing = 0;
    for (int pass = 0; pass < 8; ++pass) {
      EXPECT_EQ(r.ram[0x518C + 0x80 * pass], 0x60 + base) << c.what << " " << pass;
      EXPECT_EQ(r.ram[0x51CC + 0x80 * pass], 0x70 + base) << c.what << " " << pass;
      bool differs = false;
      for (int i = 0; i < 7; ++i)
        differs |= st.ram[0x5192 + 0x80 * pass + 2 * i] != st.ram[0x5212 + 0x80 * pass + 2 * i];
      differing += differs;
      if (differs) base = pass + 2;
    }
    EXPECT_EQ(differing, c.differs < 0 ? 0 : 2) << c.what;
    EXPECT_EQ(r.ram[0x0C70], c.differs < 0 ? 1 : c.differs + 3) << c.what;
    EXPECT_EQ(r.ram[0x0C71], 9) << c.what;
    EXPECT_EQ(Word(r, 0x0C72), 0x0400) << c.what;
    // No ninth pass: the entry as the whole-map expansion $CBA8 left it.
    EXPECT_EQ(Word(r, 0x518C + 0x400), ExpandedUpper(0x0000)) << c.what;
    // The palette runs, then expanded with the whole map (the rows below
    // them, the second row of each run, get the expansion's lower entries).
    EXPECT_TRUE(HoldsExpansion(r, 0x5606, 0xF3FF)) << c.what;
    EXPECT_TRUE(HoldsExpansion(r, 0x561A, 0x1400)) << c.what;
    EXPECT_EQ(Word(r, 0x00D0), 0x1400) << c.what;
    EXPECT_EQ(r.a & 0xFF, 9) << c.what;
    EXPECT_EQ(r.z, 1) << c.what;
    EXPECT_EQ(r.c, 1) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
  }
}

TEST_F(Range01D000, RecordHeadWritesTheColumnTheTextAndKeepsDirectPage0F) {
  // The far routine serves the request $86 in $0670 (it builds a map and
  // sends it to VRAM, and leaves $06) unless $005B is set.
  struct Case {
    const char *what;
    uint8_t dp07, busy;
    uint8_t request_after;
  } cases[] = {{"no far call", 0x01, 0x00, 0x86}, {"far call", 0x00, 0x00, 0x06}, {"far routine idle", 0x00, 0x01, 0x86}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x01;
    st.ram[0x07] = c.dp07;
    st.ram[0x005B] = c.busy;
    st.ram[0x0670] = 0x86;
    st.ram[0x0601] = 0x01;
    st.ram[0x0F] = 0x35;
    st.ram[0x0608] = 0x01;
    PutWord(&st, 0x0028, 0x9898);  // list $28 of $A7A6: an empty list
    st.ram[0x037D] = 0x80;
    st.sram_pokes = {{0x0188, {0x41, 0x42, 0xF0, 0x43, 0x44, 0x45, 0x46, 0x47}}};
    RunResult r = RunNative(0x01D39B, fn_01_D39B_M1X0, st);
    ASSERT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.tier_calls, 0) << c.what;  // the far call and the four calls native
    EXPECT_EQ(r.d, 0x0000) << c.what;
    EXPECT_EQ(r.db, 0x01) << c.what;
    EXPECT_EQ(r.ram[0x0670], c.request_after) << c.what;
    bool dma = false;
    for (const RegWrite &w : r.writes) dma |= w.addr == 0x420B;
    EXPECT_EQ(dma, c.request_after == 0x06) << c.what;
    EXPECT_EQ(r.ram[0x0F], 0x35) << c.what;
    EXPECT_EQ(r.ram[0x71], 0x35) << c.what;
    EXPECT_EQ(r.ram[0x037D], 0x00) << c.what;
    // The eight columns from $7E:518C, $80 apart.
    for (uint32_t k = 0; k < 8; ++k) {
      EXPECT_EQ(Word(r, 0x518C + 0x80 * k), 0x2C01 + k) << c.what << " " << k;
      EXPECT_EQ(Word(r, 0x51CC + 0x80 * k), 0x2C11 + k) << c.what << " " << k;
      EXPECT_EQ(Word(r, 0x518E + 0x80 * k), 0x2CDF) << c.what << " " << k;
    }
    EXPECT_EQ(Word(r, 0x518C + 0x80 * 8), 0x0000) << c.what;  // eight columns, no ninth
    // The text field of record 1 in attribute $2C.
    const uint16_t text[] = {0x2C41, 0x2C42, 0x2DB1, 0x2C43, 0x2C44, 0x2C45, 0x2C46, 0x2C47};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Word(r, 0x562A + 2 * i), text[i]) << c.what << " " << i;
    EXPECT_EQ(Word(r, 0x00DA), 0x563A) << c.what;
    // A: the high byte the row writer left (that of the record offset
    // $0180), B cleared.
    EXPECT_EQ(r.a, 0x0001) << c.what;
    EXPECT_EQ(r.m, 1) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The VRAM uploads over DMA channel 0.

// Channel 0's set-up and start after the source store of a fixed entry.
std::vector<RegWrite> UploadWrites(int source, uint16_t vram) {
  WriteLog w;
  VramUploadWrites(&w, source, vram);
  return w.writes;
}

// The 2 KiB source blocks, each word naming its place.
GuestState UploadState() {
  GuestState st = PlainState();
  for (uint32_t a = 0x2800; a < 0x7000; a += 2) PutWord(&st, a, (uint16_t)(a ^ 0xA5A5));
  return st;
}

void ExpectUploaded(const RunResult &r, uint16_t source, uint16_t vram, const char *what) {
  const uint16_t *v = g_snes->ppu->vram;
  for (uint32_t i = 0; i < 0x400; i += 0x3F)
    EXPECT_EQ(v[(uint16_t)(vram + i) & 0x7FFF], (uint16_t)((source + 2 * i) ^ 0xA5A5)) << what << " " << i;
  EXPECT_EQ(r.x, 0x1801) << what;
  EXPECT_EQ(r.y, 0x0800) << what;
  EXPECT_EQ(r.a & 0xFF, 0x01) << what;
  EXPECT_EQ(r.n, 0) << what;
  EXPECT_EQ(r.z, 0) << what;
  EXPECT_EQ(r.s, kStackTop) << what;
  EXPECT_EQ(r.stack_depth, 0) << what;
  EXPECT_EQ(r.tier_calls, 0) << what;
}

TEST_F(Range01D000, UploadsSendTheirBlockToTheirVramAddress) {
  struct Case {
    const char *what;
    uint32_t entry;
    RecompFn fn;
    uint16_t source, vram;
  } cases[] = {
      {"$D774", 0x01D774, fn_01_D774_M1X0, 0x5000, 0x5000}, {"$D79C", 0x01D79C, fn_01_D79C_M1X0, 0x5800, 0x5800},
      {"$D7A7", 0x01D7A7, fn_01_D7A7_M1X0, 0x5000, 0x5800}, {"$D7AC", 0x01D7AC, bank_01_D7AC_M1X0, 0x2800, 0x5400},
      {"$D7B7", 0x01D7B7, fn_01_D7B7_M1X0, 0x6800, 0x5800},
  };
  for (const Case &c : cases) {
    RunResult r = RunNative(c.entry, c.fn, UploadState());
    ASSERT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.writes, UploadWrites(c.source, c.vram)) << c.what;
    ExpectUploaded(r, c.source, c.vram, c.what);
    Shutdown();
  }
}

TEST_F(Range01D000, CommonTailUploadsFromWhateverSourceChannel0Holds) {
  GuestState st = UploadState();
  st.x = 0x1200;
  RunResult r = RunNative(0x01D77D, fn_01_D77D_M1X0, st, [] {
    cpu_write8(&g_cpu, 0x00, 0x4302, 0x00);
    cpu_write8(&g_cpu, 0x00, 0x4303, 0x30);
  });
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.writes, UploadWrites(-1, 0x1200));
  ExpectUploaded(r, 0x3000, 0x1200, "$D77D");
}

TEST_F(Range01D000, UploadsWithTheDataBankInWorkRamStoreThereAndStartNothing) {
  GuestState st = UploadState();
  st.db = 0x7E;
  RunResult r = RunNative(0x01D7B7, fn_01_D7B7_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_TRUE(r.writes.empty());
  EXPECT_EQ(Word(r, 0x4302), 0x6800);
  EXPECT_EQ(Word(r, 0x2116), 0x5800);
  EXPECT_EQ(r.ram[0x2115], 0x80);
  EXPECT_EQ(Word(r, 0x4300), 0x1801);
  EXPECT_EQ(r.ram[0x4304], 0x7E);
  EXPECT_EQ(Word(r, 0x4305), 0x0800);
  EXPECT_EQ(r.ram[0x420B], 0x01);
}

// ---------------------------------------------------------------------------
// The text-row writers.

TEST_F(Range01D000, TextFieldEntriesWithTheBlankAndThePageWrap) {
  struct Case {
    const char *what;
    uint16_t cursor;
    uint8_t attr;
    std::vector<uint8_t> text;
    std::vector<uint16_t> entries;
    uint16_t cursor_after, x_after;
  } cases[] = {
      {"plain and blank", 0x5840, 0x2C, {0x41, 0x42, 0xF0, 0x43, 0x44, 0x45, 0x46, 0x47},
       {0x2C41, 0x2C42, 0x2DB1, 0x2C43, 0x2C44, 0x2C45, 0x2C46, 0x2C47}, 0x5850, 0x584E},
      // The attribute $FF: the blank's wraps to $00; the cursor's low byte
      // wraps from $F8, so the last four entries start the same page.
      {"page end", 0x58F8, 0xFF, {0xF0, 0x10, 0xF0, 0x11, 0x12, 0xF0, 0x13, 0x14},
       {0x00B1, 0xFF10, 0x00B1, 0xFF11, 0xFF12, 0x00B1, 0xFF13, 0xFF14}, 0x5808, 0x5806},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.a = 0x0001;  // record 1: save-RAM offset $0180
    st.ram[0x0608] = 0x07;
    st.ram[0x0F] = c.attr;
    PutWord(&st, 0x00DA, c.cursor);
    st.sram_pokes = {{0x0188, c.text}};
    RunResult r = RunNative(0x01D47F, bank_01_D47F_M1X0, st);
    ASSERT_EQ(r.result, 0u) << c.what;
    for (uint32_t i = 0; i < 8; ++i) {
      uint16_t at = (uint16_t)((c.cursor & 0xFF00) | ((c.cursor + 2 * i) & 0xFF));
      EXPECT_EQ(Word(r, at), c.entries[i]) << c.what << " " << i;
    }
    EXPECT_EQ(Word(r, 0x00DA), c.cursor_after) << c.what;
    EXPECT_EQ(Word(r, 0x00D8), 0x0188) << c.what;
    EXPECT_EQ(r.x, c.x_after) << c.what;
    EXPECT_EQ(r.y, 0) << c.what;
    EXPECT_EQ(r.ram[0x0608], 0x07) << c.what;
    EXPECT_EQ(r.ram[0x00D0], 0x07) << c.what;
    EXPECT_EQ(r.a & 0xFF, 0x07) << c.what;
    if (c.cursor == 0x58F8) { EXPECT_EQ(Word(r, 0x5908), 0x0000) << c.what; }  // nothing past the page
  }
}

TEST_F(Range01D000, CharacterEntryDropsBit7AndEndsFourteenBytesOn) {
  struct Case {
    uint8_t a, code;
  } cases[] = {{0x05, 0x05}, {0x85, 0x05}, {0x00, 0x00}, {0x80, 0x00}, {0x7F, 0x7F}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.a = (uint16_t)(0x3300 | c.a);
    st.ram[0x0F] = 0x31;
    PutWord(&st, 0x00DA, 0x5840);
    RunResult r = RunNative(0x01D4D1, bank_01_D4D1_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.a);
    EXPECT_EQ(Word(r, 0x5840), 0x2DAA);
    for (uint32_t j = 0; j < 7; ++j) {
      EXPECT_EQ(r.ram[0x5842 + 2 * j], ImageByte(0x0EFBFF + 8 * c.code + j)) << j;
      EXPECT_EQ(r.ram[0x5843 + 2 * j], 0x31) << j;
    }
    EXPECT_EQ(Word(r, 0x5850), 0x0000);
    EXPECT_EQ(Word(r, 0x00DA), 0x584E);
    EXPECT_EQ(Word(r, 0x00D8), 8 * c.code + 7);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.c, 0);  // from the last shift of a code below $80
    EXPECT_EQ(r.m, 1);
  }
}

TEST_F(Range01D000, RowEndBytesBeforeTheOffsetAndBelowIt) {
  // From $00DE = 4 on the four bytes lie in bank $7E; at 2 the first two
  // fall on $7D:FFFE-$7D:FFFF (ROM) and only two land at $7E:0000.
  struct Case {
    uint16_t de;
    uint32_t first;  // work-RAM offset of the first byte that lands
    int count;
  } cases[] = {{0x5C40, 0x5C3C, 4}, {0x0004, 0x0000, 4}, {0x0002, 0x0000, 2}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    PutWord(&st, 0x00DE, c.de);
    Fill(&st, 0x1FFF0, 0x1FFFF, 0x77);
    RunResult r = RunNative(0x01D513, fn_01_D513_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    const uint8_t bytes[] = {0xE3, 0x2C, 0xE3, 0x2C};
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(r.ram[c.first + i], bytes[4 - c.count + i]) << c.de << " " << i;
    EXPECT_EQ(r.ram[0x1FFFF], 0x77);
    EXPECT_EQ(r.x, c.de);
    EXPECT_EQ(r.a & 0xFF, 0x2C);
  }
}

TEST_F(Range01D000, EntryLineTakesItsFirstByteFromXAndTheOthersFromDC) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
  } cases[] = {{0x01D558, bank_01_D558_M1X0}, {0x01D54A, fn_01_D54A_M1X0}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.x = 0x0180;
    PutWord(&st, 0x00DC, 0x0200);
    if (c.entry == 0x01D558) PutWord(&st, 0x00DA, 0x5C40);
    PutWord(&st, 0x00DE, 0x5C52);  // $D54A: $12 bytes before it
    st.sram_pokes = {{0x0182, {0xA2, 0xA3, 0xA4, 0xA5, 0xA6}}, {0x0202, {0xB2, 0xB3, 0xB4, 0xB5, 0xB6}}};
    RunResult r = RunNative(c.entry, c.fn, st);
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << c.entry);
    const uint16_t row[] = {0x2CB6, 0x2DB1, 0x2CB5, 0x2CB4, 0x2CE1, 0x2CB3, 0x2CA2};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(Word(r, 0x5C40 + 2 * i), row[i]) << i;
    EXPECT_EQ(Word(r, 0x5C4E), 0x0000);
    EXPECT_EQ(Word(r, 0x00DA), 0x5C40);
    EXPECT_EQ(r.x, 0x5C40);
    EXPECT_EQ(r.a & 0xFF, 0x2C);
  }
}

TEST_F(Range01D000, RowStepMovesTheOffsetUpARowAndCountsDown) {
  struct Case {
    uint16_t de;
    uint8_t d1;
    uint16_t de_after;
    uint8_t d1_after, z, n;
  } cases[] = {{0x4000, 0x01, 0x3F80, 0x00, 1, 0}, {0x0040, 0x00, 0xFFC0, 0xFF, 0, 1}, {0x5CC0, 0x05, 0x5C40, 0x04, 0, 0}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    PutWord(&st, 0x00DE, c.de);
    st.ram[0x00D1] = c.d1;
    RunResult r = RunNative(0x01D6FA, fn_01_D6FA_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r, 0x00DE), c.de_after) << c.de;
    EXPECT_EQ(r.ram[0x00D1], c.d1_after) << c.de;
    EXPECT_EQ(r.a, c.de_after) << c.de;
    EXPECT_EQ(r.z, c.z) << c.de;
    EXPECT_EQ(r.n, c.n) << c.de;
    EXPECT_EQ(r.c, c.de >= 0x0080 ? 1 : 0) << c.de;  // the subtraction's borrow, kept by the switch to 8 bits
    EXPECT_EQ(r.m, 1) << c.de;
  }
}

// The digit line under D = $0C00, where direct page $30-$36 are the digits
// $0C30-$0C36 that $A81D writes from Y = $0C30, highest first.
TEST_F(Range01D000, DigitLineWritesFromTheHighestNonzeroDigit) {
  struct Case {
    int set;  // the digit set to 9, or -1
  } cases[] = {{-1}, {0}, {3}, {6}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = 0x0C00;
    PutWord(&st, 0x00DE, 0x5C52);
    st.ram[0x0C37] = 0x05;  // past the seven
    st.ram[0x0C2F] = 0x05;
    if (c.set >= 0) st.ram[0x0C30 + c.set] = 0x09;
    RunResult r = RunNative(0x01D7E2, bank_01_D7E2_M1X0, st);
    ASSERT_EQ(r.result, 0u) << c.set;
    EXPECT_EQ(r.s, kStackTop) << c.set;
    EXPECT_EQ(r.stack_depth, 0) << c.set;
    EXPECT_EQ(r.tier_calls, 0) << c.set;
    EXPECT_EQ(Word(r, 0x00DE), 0x5C52) << c.set;
    if (c.set < 0) {
      EXPECT_EQ(r.x, 0xFFFF);
      EXPECT_EQ(r.a & 0xFF, 0x00);
      EXPECT_EQ(r.n, 1);
    }
    // Entry k of the row at $5C40 holds digit 6 - k from the first nonzero
    // one on.
    for (int k = 0; k < 7; ++k) {
      int digit = 6 - k;
      uint16_t want = c.set >= 0 && digit <= c.set ? (uint16_t)(0x2C00 | (digit == c.set ? 9 : 0)) : 0x0000;
      EXPECT_EQ(Word(r, 0x5C40 + 2 * k), want) << c.set << " " << k;
    }
    EXPECT_EQ(Word(r, 0x5C4E), 0x0000) << c.set;
  }
}

// ---------------------------------------------------------------------------
// Save-RAM record lookups and row composers.

TEST_F(Range01D000, EntryLookupAddsTheStepFoundInTheRecord) {
  struct Case {
    uint8_t d1;
    uint16_t d2, x;
  } cases[] = {{0x03, 0x0100, 0x0110}, {0x00, 0x0200, 0x0290}, {0x10, 0xFFF8, 0x0018}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x00D1] = c.d1;
    PutWord(&st, 0x00D2, c.d2);
    st.sram_pokes = {{0x0107, {0x10}}, {0x0204, {0x90}}, {0x000C, {0x20}}, {0x0110, {0x77}}, {0x0290, {0x80}},
                     {0x0018, {0x00}}};
    RunResult r = RunNative(0x01D3DD, fn_01_D3DD_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(r.x, c.x) << c.d2;
    EXPECT_EQ(Word(r, 0x00DC), c.x) << c.d2;
    uint8_t found = r.sram[c.x];
    EXPECT_EQ(r.a & 0xFF, found) << c.d2;
    EXPECT_EQ(r.n, found >> 7) << c.d2;
    EXPECT_EQ(r.z, found == 0) << c.d2;
  }
}

// Record 2 ($70:0200): its entries of five bytes from $70:0214 on.
GuestState RecordEntryState(uint8_t entry) {
  GuestState st = PlainState();
  st.ram[0x0608] = 0x02;
  st.ram[0x0600] = entry;
  st.ram[0x0046] = 1;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 0x40; ++i) bytes.push_back((uint8_t)(0xC0 + i));
  st.sram_pokes = {{0x0214, bytes}};
  return st;
}

TEST_F(Range01D000, EntryLinesAddOnlyTheLowByteOfFiveTimesTheEntry) {
  struct Case {
    uint8_t entry;
    uint16_t offset;  // of the entry's first byte
  } cases[] = {{0, 0x0214}, {3, 0x0223}, {51, 0x0213 + 0xFF + 1}, {52, 0x0218}, {0xFF, 0x0214 + 0xFB}};
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.entry);
    GuestState st = RecordEntryState(c.entry);
    PutWord(&st, 0x00DA, 0x5C40);
    RunResult r = RunNative(0x01D52B, bank_01_D52B_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r, 0x00D2), 0x0200);
    EXPECT_EQ(Word(r, 0x00DC), c.offset - 2);
    auto b = [&](int k) { return (uint16_t)(0x2C00 | r.sram[c.offset + k]); };
    const uint16_t row[] = {b(4), 0x2DB1, b(3), b(2), 0x2CE1, b(1), b(0)};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(Word(r, 0x5C40 + 2 * i), row[i]) << i;
    EXPECT_EQ(r.x, 0x5C40);
    EXPECT_EQ(r.stack_depth, 0);
    Shutdown();
    RunResult s = RunNative(0x01D5C8, bank_01_D5C8_M1X0, RecordEntryState(c.entry));
    ASSERT_EQ(s.result, 0u);
    EXPECT_EQ(Word(s, 0x00DC), c.offset - 0x14);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(s.ram[0x0B26 + i], s.sram[c.offset + i]) << i;
    EXPECT_EQ(s.ram[0x0B2B], 0x00);  // five bytes and no more
    Shutdown();
  }
}

TEST_F(Range01D000, SlotLinesShowTheCountAsADigitPair) {
  // $A495 counts down from 11 once for every value of the ranked list of
  // block 0 ($70:0600: slots $0605-$060E from the top, values of five
  // bytes ending at $70:0606 + slot) above the entry's (record 0's entry 0,
  // $70:0114, top byte $50); the slot values $10, $20 and $30 point at
  // values with top byte $60, $40 at one with $40.
  struct Case {
    const char *what;
    std::vector<uint8_t> slots;  // $70:0605 on
    uint8_t count;
    uint8_t d96, dd6, d97;
  } cases[] = {
      {"three above", {0, 0, 0, 0, 0, 0, 0x40, 0x30, 0x20, 0x10}, 8, 0x68, 0x78, 0x34},
      {"all ten above", std::vector<uint8_t>(10, 0x10), 1, 0x61, 0x71, 0x34},
      {"none above", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}, 11, 0x24, 0x34, 0x36},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x0046] = 1;
    st.ram[0x74] = 0x5A;
    st.sram_pokes = {{0x0114, {0x00, 0x00, 0x00, 0x00, 0x50}}, {0x0605, c.slots},
                     {0x0612, {0x00, 0x00, 0x00, 0x00, 0x60}}, {0x0622, {0x00, 0x00, 0x00, 0x00, 0x60}},
                     {0x0632, {0x00, 0x00, 0x00, 0x00, 0x60}}, {0x0642, {0x00, 0x00, 0x00, 0x00, 0x40}}};
    RunResult r = RunNative(0x01D5C8, bank_01_D5C8_M1X0, st);
    ASSERT_EQ(r.result, 0u) << c.what;
    EXPECT_EQ(r.ram[0x00DA], c.count) << c.what;
    EXPECT_EQ(r.ram[0x5D96], c.d96) << c.what;
    EXPECT_EQ(r.ram[0x5DD6], c.dd6) << c.what;
    EXPECT_EQ(r.ram[0x5D97], c.d97) << c.what;
    EXPECT_EQ(r.ram[0x5DD7], c.d97) << c.what;
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(r.ram[0x0B26 + i], i == 4 ? 0x50 : 0x00) << c.what;
    EXPECT_EQ(r.ram[0x74], 0x5A) << c.what;  // restored from $70
    EXPECT_EQ(r.ram[0x70], 0x5A) << c.what;
    EXPECT_EQ(r.a & 0xFF, 0x5A) << c.what;
    EXPECT_EQ(Word(r, 0x00DC), 0x0100) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    Shutdown();
  }
}

TEST_F(Range01D000, DeadlineAfterTheSlotLinesCountCallLeavesTheMarkerByte) {
  GuestState st = PlainState();
  st.ram[0x0046] = 1;
  st.ram[0x74] = 0x5A;
  // The store of $80 to $74 ends the group before the call of $A495, whose
  // wrapper then yields with its own address.
  EXPECT_EQ(RunWithDeadlineAtStore(0x01D5C8, st, 0x0074), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x01A495u);
  EXPECT_EQ(g_ram[0x74], 0x80);
  EXPECT_EQ(g_ram[0x70], 0x5A);
}

TEST_F(Range01D000, RecordValueIsZeroAfterASaveRamError) {
  struct Case {
    uint8_t e9, byte4;
    uint8_t a, c;
    uint16_t d2;
  } cases[] = {{0x01, 0xFE, 0x00, 0, 0xBEEF}, {0x80, 0x00, 0x00, 0, 0xBEEF}, {0x00, 0xFE, 0x3F, 1, 0x0180},
               {0x00, 0x03, 0x00, 1, 0x0180}, {0x00, 0x08, 0x02, 0, 0x0180}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x07E9] = c.e9;
    st.ram[0x0608] = 0x01;
    st.ram[0x00D9] = 0x44;
    st.ram[0x0046] = 1;
    PutWord(&st, 0x00D2, 0xBEEF);
    st.sram_pokes = {{0x0184, {c.byte4}}};
    RunResult r = RunNative(0x01D641, fn_01_D641_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << (int)c.e9 << " " << (int)c.byte4);
    EXPECT_EQ(r.a & 0xFF, c.a);
    EXPECT_EQ(r.z, c.a == 0);
    EXPECT_EQ(r.n, 0);
    EXPECT_EQ(Word(r, 0x00D2), c.d2);
    // $AD3A (which sets $00D9 to 1) runs only without the error.
    EXPECT_EQ(r.ram[0x00D9], c.e9 ? 0x44 : 0x01);
    if (!c.e9) {
      EXPECT_EQ(r.c, c.c);
      EXPECT_EQ(r.x, 0x0180);
    }
  }
}

TEST_F(Range01D000, SlotTitleRowsFromTheBlockAndItsTextOrCharacter) {
  struct Case {
    const char *what;
    uint8_t step;   // $70:0705: added to the block offset $0100
    uint8_t title;  // the byte $70:0601 + X
    uint16_t cursor_after;
  } cases[] = {{"text field", 0x04, 0x04, 0x5CFC}, {"character", 0x84, 0x83, 0x5CFA}, {"character $FF", 0x84, 0xFF, 0x5CFA}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x07E1] = 0x02;
    st.ram[0x0608] = 0x09;
    st.ram[0x0F] = 0x3A;
    st.ram[0x0046] = 1;
    Fill(&st, 0x5CD0, 0x5D00, 0x55);
    const uint16_t x = (uint16_t)(0x0100 + c.step);
    st.sram_pokes = {{0x0705, {c.step}},
                     {(uint16_t)(0x0602 + x), {0xD2, 0xD3, 0xD4, 0xD5, 0xD6}},
                     {(uint16_t)(0x0601 + x), {c.title}},
                     {0x0308, {0x41, 0x42, 0xF0, 0x43, 0x44, 0x45, 0x46, 0x47}}};
    if (c.step == 0x04) st.sram_pokes.erase(st.sram_pokes.begin() + 2);  // the title byte is the step itself
    RunResult r = RunNative(0x01D656, bank_01_D656_M1X0, st);
    ASSERT_EQ(r.result, 0u) << c.what;
    // The first row, its eighth entry as it was, and the text after it,
    // each entry then expanded by $CBA8 into its row and the row below.
    const uint16_t row[] = {0x2CD6, 0x2DB1, 0x2CD5, 0x2CD4, 0x2CE1, 0x2CD3, 0x2CD2, 0x5555};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_TRUE(HoldsExpansion(r, 0x5CDC + 2 * i, row[i])) << c.what << " " << i;
    if (c.title < 0x80) {
      const uint16_t text[] = {0x2C41, 0x2C42, 0x2DB1, 0x2C43, 0x2C44, 0x2C45, 0x2C46, 0x2C47};
      for (uint32_t i = 0; i < 8; ++i) EXPECT_TRUE(HoldsExpansion(r, 0x5CEC + 2 * i, text[i])) << c.what << " " << i;
    } else {
      EXPECT_TRUE(HoldsExpansion(r, 0x5CEC, 0x2DAA)) << c.what;
      uint8_t code = c.title & 0x7F;
      for (uint32_t j = 0; j < 7; ++j)
        EXPECT_TRUE(HoldsExpansion(r, 0x5CEE + 2 * j, 0x2C00 | ImageByte(0x0EFBFF + 8 * code + j))) << c.what << " " << j;
      EXPECT_EQ(Word(r, 0x5CFC), 0x5555) << c.what;
    }
    EXPECT_EQ(Word(r, 0x00DA), c.cursor_after) << c.what;
    // The block offset, whose low byte the text writer $D47F uses to keep
    // the record number $0608 (9).
    EXPECT_EQ(Word(r, 0x00D0), c.title < 0x80 ? (x & 0xFF00) | 0x09 : x) << c.what;
    EXPECT_EQ(r.ram[0x0608], 0x09) << c.what;
    EXPECT_EQ(r.ram[0x0F], 0x3A) << c.what;
    EXPECT_EQ(r.ram[0x00DC], 0x3A) << c.what;
    EXPECT_EQ(r.s, kStackTop) << c.what;
    EXPECT_EQ(r.stack_depth, 0) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The map-buffer fills.

TEST_F(Range01D000, RecordLinesWriteTheRecordsInUseAndStepEveryCursor) {
  GuestState st = PlainState();
  // The data bank of the chain: the frames of $CDB8 read their corner sets
  // from the table at $01:DD7A.
  st.db = 0x01;
  st.ram[0x30] = 0x00;
  PutWord(&st, 0x32, 0x0086);
  PutWord(&st, 0x3A, 0x0000);
  st.sram_pokes = {{0x0100, {0x01}}, {0x0108, {0x41, 0x42, 0xF0, 0x43, 0x44, 0x45, 0x46, 0x47}},
                   {0x0180, {0x00}}, {0x0188, {0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58}},
                   {0x0200, {0x07}}, {0x0208, std::vector<uint8_t>(8, 0xF0)},
                   {0x0280, {0x00}}};
  // The entry after a row's eight, and the one below it, are no part of
  // the row: neither written nor expanded.
  const uint32_t past[] = {0x5886 + 16, 0x5886 + 16 + 0x40, 0x5886 + 0x280 + 16, 0x5886 + 0x280 + 16 + 0x40};
  for (uint32_t at : past) PutWord(&st, at, 0x1357);
  RunResult r = RunNative(0x01D3F8, bank_01_D3F8_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  for (uint32_t at : past) EXPECT_EQ(Word(r, at), 0x1357) << std::hex << at;
  const uint16_t first[] = {0x2C41, 0x2C42, 0x2DB1, 0x2C43, 0x2C44, 0x2C45, 0x2C46, 0x2C47};
  for (uint32_t i = 0; i < 8; ++i) {
    // Each written row expanded by $CBA8 into its row and the row below.
    EXPECT_TRUE(HoldsExpansion(r, 0x5886 + 2 * i, first[i])) << i;
    EXPECT_TRUE(HoldsExpansion(r, 0x5886 + 0x280 + 2 * i, 0x2DB1)) << i;  // record 3: all blanks
    EXPECT_EQ(Word(r, 0x5886 + 0x140 + 2 * i), 0x0000) << i;  // records 2 and 4 free
    EXPECT_EQ(Word(r, 0x5886 + 0x3C0 + 2 * i), 0x0000) << i;
  }
  // The attribute bytes two entries before each written row and below.
  EXPECT_EQ(r.ram[0x5883], 0x2C);
  EXPECT_EQ(r.ram[0x58C3], 0x2C);
  EXPECT_EQ(r.ram[0x5B03], 0x2C);
  EXPECT_EQ(r.ram[0x59C3], 0x00);
  EXPECT_EQ(r.ram[0x34], 0x00);
  EXPECT_EQ(r.ram[0x30], 0x20);
  EXPECT_EQ(Word(r, 0x3A), 0x0200);
  EXPECT_EQ(Word(r, 0x32), 0x0586);
  EXPECT_EQ(r.c, 0);  // from the last row step
  EXPECT_EQ(r.z, 1);  // the record count at 0
  EXPECT_EQ(r.m, 1);
  // The frame $CDB8 and the expansion $CBA8 both run natively, for the two
  // records in use only.
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(Word(r, 0x00D6), 0x51C8) << "the frame of the second record in use: corner set $10";
  EXPECT_EQ(Word(r, 0x00D4), 0x1400);
}

// The frame of a record in use comes from the table entry [$30] names, 8
// further on per record before it: the second record's is entry 1.
TEST_F(Range01D000, RecordLinesStepTheFrameEntryByEightPerRecord) {
  GuestState st = PlainState();
  st.db = 0x01;
  PutWord(&st, 0x32, 0x0086);
  st.sram_pokes = {{0x0100, {0x00}}, {0x0180, {0x01}}, {0x0188, std::vector<uint8_t>(8, 0x41)},
                   {0x0200, {0x00}}, {0x0280, {0x00}}};
  RunResult r = RunNative(0x01D3F8, bank_01_D3F8_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  for (uint32_t i = 0; i < 4; ++i) {
    const uint16_t want = (uint16_t)(ImageByte(0x01DD82 + 2 * i) | ImageByte(0x01DD83 + 2 * i) << 8);
    EXPECT_EQ(Word(r, 0x00D6 + 2 * i), want) << i;
  }
  EXPECT_EQ(r.ram[0x30], 0x20);
}

TEST_F(Range01D000, RecordLinesCarryTheRecordOffsetIntoTheRowOffset) {
  GuestState st = PlainState();
  st.ram[0x30] = 0xF0;
  PutWord(&st, 0x32, 0xC000);
  PutWord(&st, 0x3A, 0xFF80);
  st.sram_pokes = {{0x0080, {0x00}}, {0x0100, {0x00}}, {0x0180, {0x00}}, {0x0200, {0x00}}};
  RunResult r = RunNative(0x01D3F8, bank_01_D3F8_M1X0, st);
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(Word(r, 0x3A), 0x0180);
  EXPECT_EQ(Word(r, 0x32), 0xC501);  // $0141 for the record whose offset carried
  EXPECT_EQ(r.ram[0x30], 0x10);       // 8-bit: $F0 + 32
  EXPECT_EQ(r.c, 0);
  EXPECT_EQ(r.tier_calls, 0);         // no record in use: no frame, no conversion
}

TEST_F(Range01D000, CornerPairsAtXAndAtY) {
  struct Case {
    uint16_t x, y;
  } cases[] = {{0x0086, 0x009E}, {0x0100, 0x0100}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.x = c.x;
    st.y = c.y;
    st.c = 1;
    RunResult r = RunNative(0x01D70C, fn_01_D70C_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r, 0x5800 + c.y), 0x63CD) << c.x;
    EXPECT_EQ(Word(r, 0x5840 + c.y), 0x63DD) << c.x;
    if (c.x != c.y) {
      EXPECT_EQ(Word(r, 0x5800 + c.x), 0x23CD);
      EXPECT_EQ(Word(r, 0x5840 + c.x), 0x23DD);
    }
    EXPECT_EQ(r.x, c.y);
    EXPECT_EQ(r.a, 0x63DD);
    EXPECT_EQ(r.c, 0);
    EXPECT_EQ(r.m, 1);
  }
}

TEST_F(Range01D000, ColumnsStepXAndTheRunningEntry) {
  // 256 columns (count 0) two rows apart from the entry $20FE: the byte
  // beside each column is the high byte after its step. The entry below is
  // the entry plus $10 with the carry cleared first, whatever the caller's.
  for (uint8_t carry : {0, 1}) {
    SCOPED_TRACE(carry);
    GuestState st = PlainState();
    st.a = 0x00FE;
    st.x = 0x0000;
    st.c = carry;
    Put(&st, 0x71, {0x20, 0x00, 0x80, 0x00});
    RunResult r = RunNative(0x01D72E, bank_01_D72E_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    for (uint32_t k = 0; k < 256; ++k) {
      uint16_t entry = (uint16_t)(0x20FE + k);
      ASSERT_EQ(Word(r, 0x5000 + 0x80 * k), entry) << k;
      ASSERT_EQ(Word(r, 0x5040 + 0x80 * k), (uint16_t)(entry + 0x10)) << k;
      ASSERT_EQ(r.ram[0x5002 + 0x80 * k], 0xDF) << k;
      ASSERT_EQ(r.ram[0x5003 + 0x80 * k], (uint8_t)((entry + 1) >> 8)) << k;
    }
    EXPECT_EQ(r.ram[0x5083], 0x21);  // $20FF stepped to $2100
    EXPECT_EQ(r.ram[0x72], 0x00);
    EXPECT_EQ(Word(r, 0x70), 0x21FE);
    EXPECT_EQ(r.x, 0x8000);
    EXPECT_EQ(r.ram[0x00D8], 0x80);
    EXPECT_EQ(r.ram[0x00D9], 0x00);
  }
}

// ---------------------------------------------------------------------------
// The work-RAM block copies.

TEST_F(Range01D000, BlockCopyRunsUpwardByteByByte) {
  struct Case {
    const char *what;
    uint16_t x, y;
    uint8_t db;
  } cases[] = {{"apart", 0x0200, 0x0400, 0x00}, {"one behind", 0x0200, 0x0201, 0x00}, {"wrapping X", 0xFFF0, 0x5000, 0x7E}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.x = c.x;
    st.y = c.y;
    st.db = c.db;
    // Bank $00 low RAM and bank $7E share these work-RAM offsets.
    for (uint32_t i = 0; i < 32; ++i) st.ram[(uint16_t)(c.x + i)] = (uint8_t)(0xA0 + i);
    RunResult r = RunNative(0x01D75E, bank_01_D75E_M1X0, st);
    ASSERT_EQ(r.result, 0u) << c.what;
    for (uint32_t i = 0; i < 32; ++i) {
      uint8_t want = c.y == c.x + 1 ? 0xA0 : (uint8_t)(0xA0 + i);
      EXPECT_EQ(r.ram[(uint16_t)(c.y + i)], want) << c.what << " " << i;
    }
    EXPECT_EQ(r.x, (uint16_t)(c.x + 32)) << c.what;
    EXPECT_EQ(r.y, (uint16_t)(c.y + 32)) << c.what;
    EXPECT_EQ(r.ram[0x78], 0x00) << c.what;
    EXPECT_EQ(r.ram[0x0048], 0x81) << c.what;
    EXPECT_EQ(r.a & 0xFF, 0x81) << c.what;
    EXPECT_EQ(r.n, 1) << c.what;
    EXPECT_EQ(r.z, 0) << c.what;
  }
}

TEST_F(Range01D000, RequestCopyReadsItsGroupDownwardIntoTheNextBank) {
  for (uint16_t x : {0x0007, 0x000F, 0x0003}) {
    GuestState st = PlainState();
    st.x = x;
    st.db = 0x01;
    RunResult r = RunNative(0x01D7BC, bank_01_D7BC_M1X0, st);
    ASSERT_EQ(r.result, 0u);
    for (uint32_t i = 1; i <= 8; ++i)
      EXPECT_EQ(r.ram[0x0387 + i], ImageByte(0x01D7D2 + (uint16_t)(x - 8 + i))) << x << " " << i;
    EXPECT_EQ(r.ram[0x037D], 0x80);
    EXPECT_EQ(r.ram[0x0387], 0x80);
    EXPECT_EQ(r.x, (uint16_t)(x - 8));
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.a & 0xFF, 0x80);
  }
}

// ---------------------------------------------------------------------------
// The sprite list's offset readers, under D = $0900 with the list at
// $7E:2000.

constexpr uint32_t kDp = 0x0900;

GuestState SpriteState(uint16_t base_x, uint16_t base_y, uint8_t mask, uint8_t add_large, uint8_t add_small,
                       const std::vector<uint8_t> &list) {
  GuestState st = PlainState();
  st.d = kDp;
  st.db = 0x7E;
  st.y = 0x2000;
  PutWord(&st, kDp + 0x88, base_x);
  PutWord(&st, kDp + 0x8A, base_y);
  Put(&st, kDp + 0xE9, {mask, add_large, add_small});
  Put(&st, 0x2000, list);
  return st;
}

TEST_F(Range01D000, OffsetReadersAddTheSignedBytesToTheBases) {
  struct Case {
    uint32_t entry;
    RecompFn fn;
    uint16_t base_x, base_y;
    uint8_t mask, add_large, add_small;
    std::vector<uint8_t> list;
    uint32_t out;  // the result's direct-page offset
    uint16_t value;
    uint16_t y_after;
  } cases[] = {
      {0x01FBD9, fn_01_FBD9_M1X0, 0x0040, 0, 0x00, 0x00, 0x00, {0xF8}, 0xF2, 0x0038, 0x2001},
      {0x01FBD9, fn_01_FBD9_M1X0, 0x0100, 0, 0xFF, 0xF1, 0xF9, {0x00}, 0xF2, 0x00F0, 0x2001},
      {0x01FBD9, fn_01_FBD9_M1X0, 0x0100, 0, 0xFF, 0xF1, 0xF9, {0x10}, 0xF2, 0x00E0, 0x2001},
      {0x01FBD9, fn_01_FBD9_M1X0, 0xFFF0, 0, 0x00, 0x00, 0x00, {0x7F}, 0xF2, 0x006F, 0x2001},  // past $FFFF
      {0x01FBD9, fn_01_FBD9_M1X0, 0x0008, 0, 0x00, 0x00, 0x00, {0xF0}, 0xF2, 0xFFF8, 0x2001},  // below 0
      {0x01FBC2, fn_01_FBC2_M1X0, 0, 0x0020, 0xFF, 0xF1, 0xF9, {0xF0}, 0xF4, 0x0010, 0x2001},  // no mask
      {0x01FBC2, fn_01_FBC2_M1X0, 0, 0xFFF8, 0x00, 0x00, 0x00, {0x10}, 0xF4, 0x0008, 0x2001},
      {0x01FB90, fn_01_FB90_M1X0, 0x0050, 0x0030, 0x00, 0x00, 0x00, {0x10, 0x08, 0xAA}, 0xF2, 0x0060, 0x2002},
      {0x01FB90, fn_01_FB90_M1X0, 0x0050, 0x0030, 0x00, 0x00, 0x00, {0x10, 0x08, 0xAA}, 0xE4, 0x0038, 0x2002},
      {0x01FB90, fn_01_FB90_M1X0, 0x0050, 0x0030, 0xFF, 0xF1, 0xF9, {0x10, 0xF8, 0x01}, 0xF2, 0x0038, 0x2002},
      {0x01FB90, fn_01_FB90_M1X0, 0x0050, 0x0030, 0xFF, 0xF1, 0xF9, {0x10, 0xF8, 0x01}, 0xE4, 0x0028, 0x2002},
  };
  for (const Case &c : cases) {
    GuestState st = SpriteState(c.base_x, c.base_y, c.mask, c.add_large, c.add_small, c.list);
    st.x = 0x0024;
    RunResult r = RunNative(c.entry, c.fn, st);
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(Word(r, kDp + c.out), c.value) << std::hex << c.entry << " " << (int)c.list[0];
    EXPECT_EQ(r.y, c.y_after);
    EXPECT_EQ(r.x, 0x0024);
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.xf, 0);
    EXPECT_EQ(r.s, kStackTop);
  }
}

// ---------------------------------------------------------------------------
// The row writers: the OAM image at $0180 (entry 32 on) and the high table
// at $0308, with D = $0900 and DB = 0.

struct Row {
  uint16_t y;       // [$F4]w for large rows, [$E4]w for small ones
  uint8_t count;    // [$F0]: entries minus 1
  uint8_t e6, e8;   // entries so far and the unfinished group
  uint16_t x_pos;   // [$F2]w
  uint16_t step;    // [$EC]w or [$EE]w
  uint16_t offset;  // X: the first entry's offset from $0180
};

RunResult RunRow(bool large, const Row &row) {
  GuestState st = OamStripState(kDp, row.offset, row.count, row.e6, row.e8, row.x_pos);
  PutWord(&st, kDp + (large ? 0xF4 : 0xE4), row.y);
  PutWord(&st, kDp + (large ? 0xEC : 0xEE), row.step);
  return large ? RunNative(0x01FBF5, fn_01_FBF5_M1X0, st) : RunNative(0x01FC93, fn_01_FC93_M1X0, st);
}

TEST_F(Range01D000, RowsAreVisibleInsideTheirBandOnly) {
  struct Case {
    bool large;
    uint16_t y;
    bool visible;
  } cases[] = {
      {true, 0x00DF, true},  {true, 0x00E0, false}, {true, 0xFFF1, true}, {true, 0xFFF0, false},
      {true, 0x0000, true},  {false, 0xFFF9, true}, {false, 0xFFF8, false}, {false, 0x00DF, true},
      {false, 0x00E0, false}, {false, 0x0000, true},
  };
  for (const Case &c : cases) {
    RunResult r = RunRow(c.large, {c.y, 1, 0, 0, 0x0030, 0x0010, 0x0000});
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << c.large << " " << std::hex << c.y);
    for (uint32_t e = 0; e < 2; ++e) {
      EXPECT_EQ(r.ram[0x0181 + 4 * e], c.visible ? (uint8_t)c.y : 0xE0);
      EXPECT_EQ(r.ram[0x0180 + 4 * e], c.visible ? 0x30 + 0x10 * e : 0x55);
    }
    EXPECT_EQ(r.ram[0x0184 + 4], 0x55);  // the strip ends after two entries
    EXPECT_EQ(r.x, 8);
    EXPECT_EQ(r.y, 0x4321);
    EXPECT_EQ(r.ram[kDp + 0xE6], 2);
    // The unfinished group: fields 10 (large) or 00 (small) when visible,
    // 00 when hidden.
    EXPECT_EQ(r.ram[kDp + 0xE8], c.visible && c.large ? 0xA0 : 0x00);
    if (c.large) {
      EXPECT_EQ(Word(r, kDp + 0xF4), (uint16_t)(c.y + 0x10));  // hidden rows too
      EXPECT_EQ(Word(r, kDp + 0xE1), c.y);
    } else {
      EXPECT_EQ(Word(r, kDp + 0xE4), c.y);
    }
    EXPECT_EQ(Word(r, kDp + 0xF2), c.visible ? 0x0040 : 0x0030);
    EXPECT_EQ(r.ram[kDp + 0xF0], c.visible ? 0xFF : 0x01);
  }
}

TEST_F(Range01D000, HiddenRowsAccountForTheirFieldsInTheHighTable) {
  struct Case {
    uint8_t e6, count, e8;
    uint8_t e8_after;
    int stored_at;  // high-table offset written, or -1
  } cases[] = {
      {0x04, 2, 0x24, 0x24, -1},     // a group start: nothing stored, [$E8] kept
      {0x08, 15, 0x24, 0x24, -1},    // whole groups: none written
      {0x01, 0, 0xE4, 0x39, -1},     // n = 1 < 3: shifted by 2
      {0x01, 1, 0xE4, 0x0E, -1},     // n = 2 < 3: shifted by 4
      {0x01, 2, 0xE4, 0x03, 0x0308},  // n = 3: the group completed
      {0x02, 9, 0xE4, 0x0E, 0x0308},  // n = 10: one byte, later groups left
      {0x07, 0, 0xFC, 0x3F, 0x0309},  // p = 3, n = 1
  };
  for (const Case &c : cases) {
    RunResult r = RunRow(true, {0x00E0, c.count, c.e6, c.e8, 0x0030, 0x0010, 0x0010});
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.e6 << " " << (int)c.count);
    EXPECT_EQ(r.ram[kDp + 0xE8], c.e8_after);
    EXPECT_EQ(r.ram[kDp + 0xE6], (uint8_t)(c.e6 + c.count + 1));
    for (uint32_t a = 0x0308; a < 0x0320; ++a)
      EXPECT_EQ(r.ram[a], (int)a == c.stored_at ? c.e8_after : 0x77) << std::hex << a;
    EXPECT_EQ(r.x, 0x0010 + 4 * (c.count + 1));
    EXPECT_EQ(r.y, 0x4321);
  }
}

TEST_F(Range01D000, VisibleRowsStepAndPackEachEntrysField) {
  // The packing example: one large entry at X = $0120 after three entries.
  RunResult r = RunRow(true, {0x0040, 0, 3, 0xE4, 0x0120, 0x0010, 0x000C});
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x018C], 0x20);
  EXPECT_EQ(r.ram[0x018D], 0x40);
  EXPECT_EQ(r.ram[kDp + 0xE8], 0xF9);
  EXPECT_EQ(r.ram[kDp + 0xE6], 4);
  EXPECT_EQ(r.ram[0x0308], 0xF9);
  EXPECT_EQ(Word(r, kDp + 0xF2), 0x0120);  // one entry: no step

  // Small entries stepping left across bit 8 of X: $0108, $0100, $00F8,
  // $00F0, $00E8 from entry 2 on, the group of entries 0-3 completed.
  r = RunRow(false, {0x0050, 4, 2, 0x50, 0x0108, 0xFFF8, 0x0008});
  ASSERT_EQ(r.result, 0u);
  const uint8_t xs[] = {0x08, 0x00, 0xF8, 0xF0, 0xE8};
  for (uint32_t e = 0; e < 5; ++e) {
    EXPECT_EQ(r.ram[0x0188 + 4 * e], xs[e]) << e;
    EXPECT_EQ(r.ram[0x0189 + 4 * e], 0x50) << e;
  }
  // Fields 01, 01 complete the group over $50 >> 4; then 00, 00, 00 shift
  // in above what is left of it ($55 >> 6).
  EXPECT_EQ(r.ram[0x0308], 0x55);
  EXPECT_EQ(r.ram[0x0309], 0x77);
  EXPECT_EQ(r.ram[kDp + 0xE8], 0x01);
  EXPECT_EQ(r.ram[kDp + 0xE6], 7);
  EXPECT_EQ(Word(r, kDp + 0xF2), 0x00E8);
  EXPECT_EQ(Word(r, kDp + 0xE4), 0x0050);  // small rows leave it
  EXPECT_EQ(r.x, 0x001C);
  EXPECT_EQ(r.y, 0x4321);
}

// The large column: [$F0] + 1 entries from Y = [$F4]w down at X = [$F2]w.
RunResult RunColumn(const Row &col) {
  GuestState st = OamStripState(kDp, col.offset, col.count, col.e6, col.e8, col.x_pos);
  PutWord(&st, kDp + 0xF4, col.y);
  return RunNative(0x01FD2C, fn_01_FD2C_M1X0, st);
}

TEST_F(Range01D000, LargeColumnsFlushAtTheirFirstGroupBoundary) {
  const ColumnCase cases[] = {
      // The flush example: two fields 10 complete the group at $0308,
      // five entries after it, one whole group of $AA.
      {2, 6, 0xE4, 0x0040, 5, 0xAA, {{0x0308, 0xA0 | (0xE4 >> 4)}, {0x0309, 0xAA}}},
      // X bit 8 set: fields 11 and fill $FF; three entries after the
      // boundary make no whole group.
      {3, 3, 0x40, 0x0140, 3, 0xFF, {{0x0308, 0xC0 | (0x40 >> 2)}}},
      // No boundary: [$F0] kept, two fields 10 above ($3C >> 4).
      {5, 1, 0x3C, 0x0020, 1, 0xA3, {}},
      // From a group start, 16 entries: the boundary at the 4th, three
      // whole groups after it.
      {0, 15, 0x00, 0x0180, 12, 0xFF, {{0x0308, 0xFF}, {0x0309, 0xFF}, {0x030A, 0xFF}, {0x030B, 0xFF}}},
  };
  for (const ColumnCase &c : cases) {
    RunResult r = RunColumn({0x0010, c.count, c.e6, c.e8, c.x_pos, 0, (uint16_t)(4 * c.e6)});
    ASSERT_EQ(r.result, 0u);
    SCOPED_TRACE(::testing::Message() << std::hex << (int)c.e6 << " " << (int)c.count);
    ExpectColumnBookkeeping(r, c, kDp);
    const int n = c.count + 1;
    for (int k = 0; k < n; ++k) {
      uint32_t e = 0x0180 + 4 * (c.e6 + k);
      uint16_t y = (uint16_t)(0x10 + 16 * k);
      bool visible = y < 0xE0;  // from $00E0 on the entries are parked
      EXPECT_EQ(r.ram[e], visible ? (uint8_t)c.x_pos : 0xE0) << k;
      EXPECT_EQ(r.ram[e + 1], visible ? (uint8_t)y : 0xE0) << k;
    }
    EXPECT_EQ(Word(r, kDp + 0xF4), (uint16_t)(0x0010 + 16 * n));
    EXPECT_EQ(Word(r, kDp + 0xE1), (uint16_t)(0x0010 + 16 * (n - 1)));
    EXPECT_EQ(r.ram[kDp + 0xE0], (uint8_t)c.x_pos);
  }
}

TEST_F(Range01D000, LargeColumnEntriesOutsideTheBandAreParkedButKeepTheirField) {
  // From Y = $00C0 down: $00C0 and $00D0 visible, $00E0 and $00F0 hidden.
  RunResult r = RunColumn({0x00C0, 3, 0, 0x00, 0x0030, 0, 0});
  ASSERT_EQ(r.result, 0u);
  const uint8_t y1[] = {0xC0, 0xD0, 0xE0, 0xE0};
  const uint8_t x0[] = {0x30, 0x30, 0xE0, 0xE0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r.ram[0x0180 + 4 * k], x0[k]) << k;
    EXPECT_EQ(r.ram[0x0181 + 4 * k], y1[k]) << k;
  }
  EXPECT_EQ(r.ram[0x0308], 0xAA);  // four fields 10, hidden entries too
  // Above the top: $FFF1 is visible, $FFF0 hidden.
  r = RunColumn({0xFFF0, 1, 0, 0x00, 0x0030, 0, 0});
  ASSERT_EQ(r.result, 0u);
  EXPECT_EQ(r.ram[0x0180], 0xE0);
  EXPECT_EQ(r.ram[0x0181], 0xE0);
  EXPECT_EQ(r.ram[0x0184], 0x30);
  EXPECT_EQ(r.ram[0x0185], 0x00);
  r = RunColumn({0xFFF1, 0, 0, 0x00, 0x0030, 0, 0});
  EXPECT_EQ(r.ram[0x0181], 0xF1);
}

// ---------------------------------------------------------------------------
// The register stores of each entry's first case line against the values
// the routines' descriptions give (a wrong immediate in the image runs the
// same in both engines of the differential runs): the multiplies through
// $D314 and the uploads over channel 0.

// The step counter at D + $1A stepped as $D00F ($D030 with down) does it,
// then 8 times the half of it.
void StepWrites(const GuestState &st, int step, WriteLog *w) {
  uint8_t c = (uint8_t)(st.ram[0x1A] + step);
  if (step > 0 && c == 0x10) c = 0;
  if (step < 0 && (c & 0x80)) c = 0x0E;
  GuardedMultiplyWrites(st, 0x08, (uint8_t)(c >> 1), w);
}

void UploadLog(const GuestState &st, int source, uint16_t vram, WriteLog *w) {
  w->bank = st.db;
  VramUploadWrites(w, source, vram);
}

TEST(Range01D000Writes, MultipliesAndUploads) {
  CheckFirstCaseWrites({
      {0x01D314, [](const GuestState &st, WriteLog *w) { GuardedMultiplyWrites(st, (uint8_t)st.a, (uint8_t)(st.a >> 8), w); }},
      {0x01D00F, [](const GuestState &st, WriteLog *w) { StepWrites(st, 2, w); }},
      {0x01D01B, [](const GuestState &st, WriteLog *w) { StepWrites(st, 0, w); }},
      {0x01D030, [](const GuestState &st, WriteLog *w) { StepWrites(st, -2, w); }},
      {0x01D191, [](const GuestState &st, WriteLog *w) { RecordLookUp(st, st.ram[0x07E4], w); }},
      {0x01D47F, [](const GuestState &st, WriteLog *w) { RecordLookUp(st, (uint8_t)st.a, w); }},
      {0x01D52B,
       [](const GuestState &st, WriteLog *w) {
         RecordLookUp(st, st.ram[0x0608], w);
         GuardedMultiplyWrites(st, 0x05, st.ram[0x0600], w);
       }},
      // $D656: the record row of entry [$07E1] (X = 128 times it plus the
      // byte at $70:0605 + X), then the text field of the record that the
      // byte at $70:0601 + X names, through $D47F's look-up.
      {0x01D656,
       [](const GuestState &st, WriteLog *w) {
         GuardedMultiplyWrites(st, 0x80, st.ram[0x07E1], w);
         uint16_t x = (uint16_t)(0x80 * st.ram[0x07E1]);
         x = (uint16_t)(x + SramByte(st, (uint16_t)(0x0605 + x)));
         const uint8_t a = SramByte(st, (uint16_t)(0x0601 + x));
         if (!(a & 0x80)) RecordLookUp(st, a, w);
       }},
      {0x01D774, [](const GuestState &st, WriteLog *w) { UploadLog(st, 0x5000, 0x5000, w); }},
      {0x01D77D, [](const GuestState &st, WriteLog *w) { UploadLog(st, -1, st.x, w); }},
      {0x01D79C, [](const GuestState &st, WriteLog *w) { UploadLog(st, 0x5800, 0x5800, w); }},
      {0x01D7A7, [](const GuestState &st, WriteLog *w) { UploadLog(st, 0x5000, 0x5800, w); }},
      {0x01D7AC, [](const GuestState &st, WriteLog *w) { UploadLog(st, 0x2800, 0x5400, w); }},
      {0x01D7B7, [](const GuestState &st, WriteLog *w) { UploadLog(st, 0x6800, 0x5800, w); }},
      {0x01D066, nullptr},
      {0x01D1FC, nullptr},
      {0x01D354, nullptr},
      {0x01D3F8, nullptr},
      {0x01D7BC, nullptr},
  });
}


// The record entries' look-ups: $D0EF takes the first free record n (the
// first zero use byte from $70:0006, 10 when none is) and looks up its
// offset through $AD3A, then $D972 looks the same record up again; $D39B
// (its byte at D+$07 nonzero: no far call) reaches the look-up through
// $D47F with the record at $0608; $D5C8 looks up the record at $0608,
// multiplies 5 by the entry at $0600 and lets $A495 find that entry's
// offset through $AD52 ($80 times it, no multiply for entry 0).
TEST(Range01D000Writes, RecordLookUps) {
  CheckFirstCaseWrites({
      {0x01D0EF,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         uint8_t n = 0;
         while (n < 10 && SramByte(st, (uint16_t)(0x0006 + n)) != 0) ++n;
         RecordLookUp(st, n, w);
         RecordLookUp(st, n, w);
       }},
      {0x01D39B,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         ASSERT_NE(st.ram[(uint16_t)(st.d + 0x07)], 0) << "the far routine's stores are its own";
         RecordLookUp(st, st.ram[0x0608], w);
       }},
      {0x01D5C8,
       [](const GuestState &st, WriteLog *w) {
         w->bank = st.db;
         RecordLookUp(st, st.ram[0x0608], w);
         GuardedMultiplyWrites(st, 0x05, st.ram[0x0600], w);
         RecordLookUp(st, st.ram[0x0600], w);
       }},
  });
}

// The composer $D28C hands its three calls their spans: nine cells from
// $7E:5606 with the palette $1000, sixteen from $7E:561A with $1400, and
// the 512 cells of map buffer 0, on its case lines.
TEST(Range01D000Calls, ComposerHandsItsCallsTheirSpans) {
  using call_watch::kAny;
  for (const GuestState &st : CaseStates(0x01D28C, "M1X0"))
    call_watch::ExpectCalls(0x01D28C, st,
                            {
                                {0x01CC01, 0xD298, 2, kAny, 0x0606, 0x0009, {{0x00D0, 0x1000}}},
                                {0x01CC01, 0xD2A7, 2, kAny, 0x061A, 0x0010, {{0x00D0, 0x1400}}},
                                {0x01CBA8, 0xD2B0, 2, kAny, 0x5000, 0x0200},
                            });
}

// The record head $D39B hands its calls what its steps set: A = 1 and X =
// $018C to the column $D72E, the list offset $28 to $A7A6, and the record
// byte $0608 to $D47F.
TEST(Range01D000Calls, RecordHeadHandsItsCallsTheColumnTheListAndTheRecord) {
  int lines = 0;
  for (const GuestState &st : CaseStates(0x01D39B, "M1X0")) {
    call_watch::ExpectCalls(0x01D39B, st,
                            {
                                {0x01D72E, 0xD3B6, 2, 0x01, 0x018C},
                                {0x01A7A6, 0xD3BB, 2, 0x28},
                                {0x01D47F, 0xD3D2, 2, st.ram[0x0608], 0x562A},
                            });
    ++lines;
  }
  EXPECT_GT(lines, 0);
}

// The slot page $D1AC hands its calls what its steps set: the block of four
// rows of ten cells of $0064 from $7E:53A6 (words $00D0-$00D6) to $CEE4, the
// list offset 2 x $07E1 + $3E to $D1FC, and the two rows of ten cells at
// $03A6 and $0426 to $CB57.
TEST(Range01D000Calls, SlotPageHandsItsCallsTheBlockTheListAndTheRows) {
  using call_watch::kAny;
  int lines = 0;
  for (const GuestState &st : CaseStates(0x01D1AC, "M1X0")) {
    // $07E1 read through a data bank that maps low work RAM; the sum in
    // binary mode.
    if (st.dec || (st.db & 0x7F) >= 0x40) continue;
    call_watch::ExpectCalls(0x01D1AC, st,
                            {
                                {0x01CEE4, 0xD1C4, 2, kAny, kAny, kAny,
                                 {{0x00D0, 0x53A6}, {0x00D2, 0x000A}, {0x00D4, 0x0004}, {0x00D6, 0x0064}}},
                                {0x01D1FC, 0xD1CE, 2, (uint8_t)(2 * st.ram[0x07E1] + 0x3E)},
                                {0x01CB57, 0xD1D7, 2, kAny, 0x03A6, 0x000A},
                                {0x01CB57, 0xD1E0, 2, kAny, 0x0426, 0x000A},
                            });
    ++lines;
  }
  EXPECT_GT(lines, 0);
}

// The record entry $D0EF first marks the directory header as changed: it
// hands $AD85 the marker $06 for the header at X = 0 (the seal $AD8A
// replaces that byte later in the same call, so only the call shows it).
TEST(Range01D000Calls, RecordEntryMarksTheHeaderWithSix) {
  call_watch::ExpectSiteCalls({0x01D0EF}, {0x01AD85, 0xD0F7, 2, 0x06, 0x0000});
}

}  // namespace
}  // namespace gamecode::range_01D000

#undef KVL_RANGE_ROWS  // the next file of a unity build defines its own

#undef KVL_SPRITE_ROWS
