// Command interpreter C of bank 01 ($9812, $986B, the dispatch step through
// the table at $98A3 and its handlers) and the sprite list builder $9B9D,
// run natively on the reconstructed image.
//
// Sections, in file order: The dispatch step and its table; The stream entry
// and the records' pass; Waits, stop, flags and adds; The flag byte $0980 and
// its subroutines; Jumps; The record word, the frame wait and the second
// stream; Memory operations and setters; The sprite list builder; The gateway
// slot $8009; The step's transfers to the interpreter, with their sites; The
// void aliases of the stream entry and of the wait; The sprite list builder's
// addresses and the high table; Deadlines inside the handlers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "runtime/tier2_capture.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/snes.h"

uint32_t fn_01_9812_M1X0(CpuState *cpu);
uint32_t fn_01_986B_M1X0(CpuState *cpu);
uint32_t fn_01_986B_M0X0(CpuState *cpu);
uint32_t bank_01_994F_M1X0(CpuState *cpu);
uint32_t bank_01_9A1F_M1X0(CpuState *cpu);
uint32_t bank_01_9AA3_M1X0(CpuState *cpu);
uint32_t bank_01_9906_M1X0(CpuState *cpu);
uint32_t bank_01_9942_M1X0(CpuState *cpu);
uint32_t bank_01_9A88_M1X0(CpuState *cpu);
uint32_t fn_01_9B9D_M1X0(CpuState *cpu);
uint32_t fn_01_9B9D_M0X0(CpuState *cpu);
uint32_t bank_01_9D1D_M1X0(CpuState *cpu);
uint32_t bank_01_8009_M1X0(CpuState *cpu);
void fn_01_986B(CpuState *cpu);
void bank_01_98FD(CpuState *cpu);

namespace gamecode::range_019812 {
namespace {

class Range019800Interpreter : public ShutdownClearingDeadline {};

using Cells = std::vector<std::pair<uint32_t, uint8_t>>;
using Bytes = std::vector<uint8_t>;

// Streams and tables lie in bank $7E above the first 8 KiB (DB = $7E).
constexpr uint16_t kStream = 0x2000;
constexpr uint16_t kRecord = 0x0A20;


// The record at d resumes its stream at $7E:2000 on this call (running,
// counter 1); near-called with DB = $7E and A = $FFFF.
GuestState Resume(const Bytes &stream, const Cells &cells = {}, uint16_t d = kRecord) {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.d = d;
  st.a = 0xFFFF;
  Put(&st, d, {0x05, 0x01, kStream & 0xFF, kStream >> 8});
  Put(&st, kStream, stream);
  for (auto &c : cells) st.ram[c.first] = c.second;
  return st;
}

RunResult RunStream(GuestState st, int m = 1) {
  st.m = (uint8_t)m;
  return RunNative(0x01986B, m ? fn_01_986B_M1X0 : fn_01_986B_M0X0, st);
}


// The run came back to the caller of $986B with the stack as it was.
void ExpectNearReturn(const RunResult &r, const char *what) {
  EXPECT_EQ(r.result, 0u) << what;
  EXPECT_EQ(r.s, kStackTop) << what;
  EXPECT_EQ(r.pb, 0x01) << what;
  EXPECT_EQ(r.stack_depth, 0) << what;
}

// The run ended in a wait command at offset `end` of the stream: the saved
// pointer addresses the byte after it, and nothing went to the interpreter.
void ExpectWaitAt(const RunResult &r, uint16_t end, const char *what, uint16_t d = kRecord) {
  ExpectNearReturn(r, what);
  EXPECT_EQ(r.tier_calls, 0) << what;
  EXPECT_EQ(Word(r, d + 2u), kStream + end + 1) << what;
}

// Work RAM as it was, apart from the stack page the calls used.
void ExpectSameRam(const RunResult &r, const GuestState &st) {
  for (uint32_t a = 0; a < r.ram.size(); ++a)
    if (a < 0x1F00 || a >= 0x2000) {
      ASSERT_EQ(r.ram[a], st.ram[a]) << std::hex << a;
    }
}

// ---------------------------------------------------------------------------
// The dispatch step and its table.

TEST_F(Range019800Interpreter, EvenBytesUpToTheTableEndSelectTheirHandlersNatively) {
  for (int c = 0; c <= 0x1E; c += 2) {
    RunResult r = RunStream(Resume({(uint8_t)c}));
    ExpectWaitAt(r, 0, "wait");
    EXPECT_EQ(r.ram[kRecord + 1], c / 2 + 1) << c;
    EXPECT_EQ(r.a, c / 2 + 1) << c;  // the step cleared the high byte of A
    EXPECT_EQ(r.x, c) << c;
    EXPECT_EQ(r.ram[kRecord], 0x05) << c;  // the record keeps running
  }
  struct Case {
    const char *what;
    Bytes stream;  // ends in a wait
    std::function<void(const GuestState &, const RunResult &)> check;
  } cases[] = {
      {"$20", {0x20, 0x44, 0x00}, [](auto &, auto &r) { EXPECT_EQ(r.ram[kRecord + 0x11], 0x44); }},
      {"$22", {0x22, 0x45, 0x00}, [](auto &, auto &r) { EXPECT_EQ(r.ram[kRecord + 0x11], 0x45); }},
      {"$26",
       {0x26, 0x01, 0x02, 0x00},
       [](auto &st, auto &r) {
         EXPECT_EQ(r.ram[kRecord + 0x16], (uint8_t)(st.ram[kRecord + 0x16] + 1));
         EXPECT_EQ(r.ram[kRecord + 0x17], (uint8_t)(st.ram[kRecord + 0x17] + 2));
       }},
      {"$28",
       {0x28, 0x03, 0x04, 0x00},
       [](auto &st, auto &r) { EXPECT_EQ(r.ram[kRecord + 0x17], (uint8_t)(st.ram[kRecord + 0x17] + 4)); }},
      {"$58", {0x58, 0x00, 0x30, 0x05, 0x00}, [](auto &, auto &r) { EXPECT_EQ(r.ram[0x3000], 0x05); }},
  };
  for (const Case &c : cases) {
    GuestState st = Resume(c.stream, {{kRecord + 0x16, 0x10}, {kRecord + 0x17, 0x20}});
    RunResult r = RunStream(st);
    ExpectWaitAt(r, (uint16_t)(c.stream.size() - 1), c.what);
    c.check(st, r);
  }
}

TEST_F(Range019800Interpreter, OddAndHighBytesRunTheWordTheGuestReadsInTheInterpreter) {
  struct Case {
    uint8_t command;
    uint16_t word;  // at $01:98A3 + the byte
  } cases[] = {{0x21, 0x0699}, {0x23, 0x1B99}, {0x5B, 0x1A4A}};
  for (const Case &c : cases) {
    const Bytes &image = GuestImage();
    EXPECT_EQ(image[0x98A3 + c.command] | image[0x98A4 + c.command] << 8, c.word);
    // The interpreter finds PLP and RTS there, which end the run.
    GuestState st = Resume({c.command}, {{c.word, 0x28}, {c.word + 1u, 0x60}});
    RunResult r = RunStream(st);
    ExpectNearReturn(r, "odd");
    EXPECT_EQ(r.tier_calls, 1) << std::hex << (int)c.command;
    EXPECT_EQ(r.y, kStream + 1) << std::hex << (int)c.command;
    EXPECT_EQ(r.x, c.command) << std::hex << (int)c.command;
    EXPECT_EQ(r.ram[kRecord + 1], 0x00) << std::hex << (int)c.command;  // no wait written
  }
}

TEST_F(Range019800Interpreter, ALongRunReturnsThroughEveryTailCallWithTheLastResult) {
  // A loop of three passes of "add 1 to $3000", then a chain of setters,
  // jumps over waits and a stop.
  Bytes s = {0x2A, 0x03, 0x58, 0x00, 0x30, 0x01, 0x2C, 0x02, 0x20};  // $2002: the loop body
  for (int b : {0x2E, 0x3E, 0x05, 0x42, 0x44, 0x4C, 0x07}) s.push_back((uint8_t)b);
  uint16_t over = (uint16_t)(kStream + s.size() + 6 + 2);
  for (int b : {0x48, 0x01, 0x00, 0x30, over & 0xFF, over >> 8, 0x00, 0x00}) s.push_back((uint8_t)b);
  s.push_back(0x30);
  RunResult r = RunStream(Resume(s));
  ExpectNearReturn(r, "long run");
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(r.ram[0x3000], 3);
  EXPECT_EQ(r.ram[kRecord], 0x00);  // stopped
  EXPECT_EQ(r.ram[kRecord + 0x10], 0x80);
  EXPECT_EQ(r.ram[0x0981], 0x05);
  EXPECT_EQ(r.ram[0x0980], 0x81);
  EXPECT_EQ(r.ram[kRecord + 0x18], 0x07);
  EXPECT_EQ(r.y, kStream + s.size());
}

// ---------------------------------------------------------------------------
// The stream entry and the records' pass.

TEST_F(Range019800Interpreter, StreamEntryIdlesWaitsResumesAndStarts) {
  for (int m : {1, 0}) {
    // Idle: only the low byte of A changes.
    GuestState idle = Resume({}, {{kRecord, 0x00}});
    idle.a = 0x1234;
    RunResult r = RunStream(idle, m);
    ExpectNearReturn(r, "idle");
    EXPECT_EQ(r.a, 0x1200);
    EXPECT_EQ(r.m, m);
    ExpectSameRam(r, idle);
    // Waiting: a counter of 0 becomes $FF and nothing runs.
    r = RunStream(Resume({0x20, 0x01, 0x00}, {{kRecord + 1, 0x00}}), m);
    ExpectNearReturn(r, "waiting");
    EXPECT_EQ(r.ram[kRecord + 1], 0xFF);
    EXPECT_EQ(r.ram[kRecord + 0x11], 0x00);
    EXPECT_EQ(r.m, m);
    // A counter of 1 resumes at once.
    r = RunStream(Resume({0x20, 0x01, 0x02}), m);
    ExpectWaitAt(r, 2, "resumed");
    EXPECT_EQ(r.ram[kRecord + 0x11], 0x01);
    EXPECT_EQ(r.m, m);  // the handler pulled the P byte the entry pushed
  }
  // A start request for stream 0 reads DB:(B - 2), B from DB:$8012 + [$0991];
  // the counter keeps its value.
  GuestState st = Resume({0x20, 0x09, 0x00}, {{kRecord, 0x80}, {kRecord + 1, 0x33}, {0x0991, 0x04}});
  Put(&st, 0x8016, {0x00, 0x40});
  Put(&st, 0x3FFE, {kStream & 0xFF, kStream >> 8});
  Put(&st, kRecord + 2, {0x00, 0x00});
  RunResult r = RunStream(st);
  ExpectNearReturn(r, "start");
  EXPECT_EQ(r.ram[kRecord], 0x00);       // the number without bit 7: idle next time
  EXPECT_EQ(r.ram[kRecord + 0x11], 0x09);  // the first command ran in this call
  EXPECT_EQ(r.ram[kRecord + 1], 0x01);     // written by the wait, not by the start
  EXPECT_EQ(Word(r, kRecord + 8), 0x0000);
}

// The eight records: record 0 runs a stream that ends with a wait, record 3
// builds sprites; the others idle.
GuestState Pass(const Bytes &stream0) {
  GuestState st = Resume(stream0, {}, 0x0A00);
  st.d = 0x4321;
  Put(&st, 0x0A60, {0x09, 0x03});  // record 3 waits
  return st;
}

TEST_F(Range019800Interpreter, PassServicesEveryRecordAndLeavesTheDirectPageAt0900) {
  GuestState st = Pass({0x20, 0x11, 0x00});
  RunResult r = RunNative(0x019812, fn_01_9812_M1X0, st);
  ExpectNearReturn(r, "pass");
  EXPECT_EQ(r.d, 0x0900);
  EXPECT_EQ(r.a, 0x0900);
  EXPECT_EQ(r.m, 1);
  EXPECT_EQ(r.ram[0x0A11], 0x11);
  EXPECT_EQ(r.ram[0x0A61], 0x02);  // record 3 counted down
  // Record 0's request from command $20: its sprite builder ran (an empty
  // list: the pointer table of selection 0 is all zero here).
  EXPECT_EQ(r.ram[0x0A10], 0x01);
  EXPECT_EQ(r.ram[0x0047], 0x81);
}

// The pass services the blocks $0A00 + $20 k, k = 0 to 7, in turn: with
// every first stream waiting, each block's own count goes down by one and
// no other byte changes.
TEST_F(Range019800Interpreter, PassCountsDownTheWaitOfEachOfTheEightBlocks) {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.d = 0x4321;
  for (int k = 0; k < 8; ++k) Put(&st, 0x0A00 + 0x20 * k, {0x09, (uint8_t)(0x03 + k)});
  RunResult r = RunNative(0x019812, fn_01_9812_M1X0, st);
  ExpectNearReturn(r, "pass");
  EXPECT_EQ(r.d, 0x0900);
  GuestState want = st;
  for (int k = 0; k < 8; ++k) want.ram[0x0A01 + 0x20 * k] = (uint8_t)(0x02 + k);
  ExpectSameRam(r, want);
}

TEST_F(Range019800Interpreter, PassReadsOnWithAnEightBitAccumulatorWhenARunComesBackWithMSet) {
  // Command $32 puts $20 over the P byte that $986B pushed (at $1FEB), so the
  // closing wait pulls M = 1: the block loads read as LDA #lo; ASL A; TCD.
  GuestState st = Pass({0x32, 0x20, 0xEB, 0x1F, 0x00});
  for (uint32_t a = 0; a < 0x100; ++a) st.ram[a] = 0;
  RunResult r = RunNative(0x019812, fn_01_9812_M1X0, st);
  ExpectNearReturn(r, "reread");
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(r.a & 0xFF, 0x5B);
  EXPECT_EQ(r.d, 0x00C0);
  EXPECT_EQ(r.ram[0x0A61], 0x03);  // record 3 was never reached
  // The interpreter reads it the same way.
  RunResult ref = RunInterpreted(0x019812, st);
  EXPECT_EQ(ref.d, r.d);
  EXPECT_EQ(ref.a, r.a);
  EXPECT_EQ(ref.ram, r.ram);
}

// ---------------------------------------------------------------------------
// Waits, stop, flags and adds.

TEST_F(Range019800Interpreter, WaitAndStopPullTheEntrysFlags) {
  GuestState st = Resume({0x1E});
  st.c = 1;
  st.n = 1;
  RunResult r = RunStream(st);
  EXPECT_EQ(r.ram[kRecord + 1], 0x10);
  EXPECT_EQ(r.c, 1);
  EXPECT_EQ(r.n, 1);
  EXPECT_EQ(r.z, 0);
  r = RunStream(Resume({0x30}));
  ExpectNearReturn(r, "stop");
  EXPECT_EQ(r.ram[kRecord], 0x00);
  EXPECT_EQ(r.ram[kRecord + 1], 0x00);  // as the resume left it
  EXPECT_EQ(r.a, 0x0030);                 // the step's A, untouched
}

TEST_F(Range019800Interpreter, MarkCommandsSetBitSevenAndTheirBit) {
  struct Case {
    Bytes stream;
    uint8_t before, after;
  } cases[] = {
      {{0x20, 0x00, 0x00}, 0x00, 0x81}, {{0x24, 0x00, 0x00}, 0x00, 0x82},
      {{0x24, 0x00, 0x00}, 0x81, 0x83}, {{0x20, 0x00, 0x00}, 0x7F, 0x81},
      {{0x22, 0x00, 0x00}, 0x90, 0x91}, {{0x28, 0x00, 0x00, 0x00}, 0x05, 0x82},
  };
  for (const Case &c : cases) {
    RunResult r = RunStream(Resume(c.stream, {{kRecord + 0x10, c.before}}));
    EXPECT_EQ(r.ram[kRecord + 0x10], c.after) << std::hex << (int)c.stream[0] << " " << (int)c.before;
  }
  // Binary adds wrap; the carry out of D+$16 does not reach D+$17.
  RunResult r = RunStream(Resume({0x24, 0x20, 0x00}, {{kRecord + 0x17, 0xF0}}));
  EXPECT_EQ(r.ram[kRecord + 0x17], 0x10);
  r = RunStream(Resume({0x26, 0x01, 0x02, 0x00}, {{kRecord + 0x16, 0xFF}, {kRecord + 0x17, 0x40}}));
  EXPECT_EQ(r.ram[kRecord + 0x16], 0x00);
  EXPECT_EQ(r.ram[kRecord + 0x17], 0x42);
}

TEST_F(Range019800Interpreter, FifteenWordCopiesFillFromTheirOffset) {
  Bytes s = {0x3A, 0xF0};
  for (int i = 0; i < 30; ++i) s.push_back((uint8_t)(0xA0 + i));
  s.push_back(0x00);
  RunResult r = RunStream(Resume(s, {{0x0048, 0x00}, {0x0610, 0x77}}));
  ExpectWaitAt(r, 32, "$3A");
  for (int i = 0; i < 30; ++i) EXPECT_EQ(r.ram[0x05F0 + i], 0xA0 + i) << i;
  EXPECT_EQ(r.ram[0x0610], 0x77);  // past the 30 bytes
  EXPECT_EQ(r.ram[0x0048], 0x80);
  EXPECT_EQ(Word(r, kRecord + 8), 0x0000);
  // $3C: from $0D:q + $44, q the word at $0D:(word $0D:8032) + $0C.
  const Bytes &image = GuestImage();
  auto rom = [&](uint32_t a) { return image[((a >> 16) & 0x7F) * 0x8000 + (a & 0x7FFF)]; };
  uint16_t p = (uint16_t)(rom(0x0D8032) | rom(0x0D8033) << 8);
  ASSERT_LT(p + 0x0Cu, 0x2000u);  // p + $0C in work RAM: q is ours to choose
  r = RunStream(Resume({0x3C, 0x10, 0x00}, {{p + 0x0Cu, 0x00}, {p + 0x0Du, 0x90}}));
  ExpectWaitAt(r, 2, "$3C");
  for (int i = 0; i < 30; ++i) EXPECT_EQ(r.ram[0x0510 + i], rom(0x0D9044 + i)) << i;
  EXPECT_EQ(r.ram[0x0048], 0x80);
}

// ---------------------------------------------------------------------------
// The flag byte $0980 and its subroutines.

TEST_F(Range019800Interpreter, FlagByteSubroutinesMarkBitSevenAndTheirBit) {
  // $9A1F and $9AA3 mark the byte DB:$0980; the subroutines of commands $22
  // ($9906, bit 0) and $24-$28 ($9942, bit 1) the byte 0:D+$10.
  struct Case {
    RecompFn fn;
    uint32_t addr;
    uint8_t before, after;
  } cases[] = {
      {bank_01_9A1F_M1X0, 0x019A1F, 0x00, 0x81}, {bank_01_9A1F_M1X0, 0x019A1F, 0x05, 0x81},
      {bank_01_9A1F_M1X0, 0x019A1F, 0x84, 0x85}, {bank_01_9A1F_M1X0, 0x019A1F, 0x81, 0x81},
      {bank_01_9AA3_M1X0, 0x019AA3, 0x00, 0x82}, {bank_01_9AA3_M1X0, 0x019AA3, 0x81, 0x83},
      {bank_01_9AA3_M1X0, 0x019AA3, 0x05, 0x82}, {bank_01_9AA3_M1X0, 0x019AA3, 0x84, 0x86},
      {bank_01_9906_M1X0, 0x019906, 0x00, 0x81}, {bank_01_9906_M1X0, 0x019906, 0x82, 0x83},
      {bank_01_9942_M1X0, 0x019942, 0x00, 0x82}, {bank_01_9942_M1X0, 0x019942, 0x80, 0x82},
      {bank_01_9942_M1X0, 0x019942, 0x81, 0x83}, {bank_01_9942_M1X0, 0x019942, 0x05, 0x82},
  };
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.d = 0x0A20;
    const uint16_t at = c.addr == 0x019906 || c.addr == 0x019942 ? 0x0A30 : 0x0980;
    st.ram[at] = c.before;
    RunResult r = RunNative(c.addr, c.fn, st);
    ExpectNearReturn(r, "flag");
    EXPECT_EQ(r.ram[at], c.after) << std::hex << c.addr << " " << (int)c.before;
  }
}

TEST_F(Range019800Interpreter, SignedStepAddsToTheWord098A) {
  struct Case {
    uint8_t step;
    uint16_t before, after;
    uint8_t dec;
  } cases[] = {{0xFF, 0x0000, 0xFFFF, 0}, {0x7F, 0xFFF0, 0x006F, 0}, {0x80, 0x0000, 0xFF80, 0}, {0x01, 0x0999, 0x1000, 1}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.ram[0x090D] = c.step;
    Put(&st, 0x098A, {(uint8_t)c.before, (uint8_t)(c.before >> 8)});
    st.dec = c.dec;
    RunResult r = RunNative(0x019A88, bank_01_9A88_M1X0, st);
    EXPECT_EQ(Word(r, 0x098A), c.after) << std::hex << (int)c.step;
    EXPECT_EQ(r.m, 1);
    EXPECT_EQ(r.a >> 8, c.after >> 8);
  }
  // Command $46 keeps its operand and marks bit 1.
  RunResult r = RunStream(Resume({0x46, 0xFF, 0x00}, {{0x0980, 0x05}}));
  ExpectWaitAt(r, 2, "$46");
  EXPECT_EQ(r.ram[0x090D], 0xFF);
  EXPECT_EQ(Word(r, 0x098A), 0xFFFF);
  EXPECT_EQ(r.ram[0x0980], 0x82);
  // $42 and $44 call the bit-0 mark whatever bit 6 of $0985 held.
  r = RunStream(Resume({0x42, 0x44, 0x00}, {{0x0985, 0x40}, {0x0980, 0x84}}));
  ExpectWaitAt(r, 2, "$42 $44");
  EXPECT_EQ(r.ram[0x0985], 0x00);
  EXPECT_EQ(r.ram[0x0980], 0x85);
  // $44 clears bit 6 alone: the other bits of $0985 stay.
  r = RunStream(Resume({0x44, 0x00}, {{0x0985, 0x61}}));
  ExpectWaitAt(r, 1, "$44");
  EXPECT_EQ(r.ram[0x0985], 0x21);
}

// ---------------------------------------------------------------------------
// Jumps.

TEST_F(Range019800Interpreter, ConditionalJumpsTakeExactlyOneOfTheTwoWays) {
  struct Case {
    uint8_t command, value, mask_or_value;
    bool jumps;
  } cases[] = {
      {0x40, 0x55, 0x55, true},  {0x40, 0x55, 0x54, false}, {0x52, 0x55, 0x55, false},
      {0x52, 0x55, 0x54, true},  {0x48, 0x01, 0x00, false}, {0x48, 0xFF, 0x00, false},
      {0x48, 0x01, 0xFF, true},  {0x48, 0x7F, 0x80, false}, {0x48, 0x80, 0x80, true},
  };
  for (const Case &c : cases) {
    // byte at $3000 = value; operand = mask_or_value; target $2010 holds a
    // wait, the fall-through at $2006 another.
    Bytes s = {c.command, c.mask_or_value, 0x00, 0x30, 0x10, 0x20, 0x00};
    GuestState st = Resume(s, {{0x3000, c.value}, {0x3001, 0xEE}, {0x2010, 0x00}});
    RunResult r = RunStream(st);
    ExpectWaitAt(r, c.jumps ? 0x10 : 6, "jump");
  }
  // Loop: count n runs the body n times, 0 runs it 256 times.
  for (int n : {1, 3, 255, 0}) {
    RunResult r = RunStream(Resume({0x2A, (uint8_t)n, 0x58, 0x00, 0x30, 0x01, 0x2C, 0x02, 0x20, 0x00}));
    ExpectWaitAt(r, 9, "loop");
    EXPECT_EQ(r.ram[0x3000], (uint8_t)n) << n;
  }
  // $50: only bit 7 of $0A18 and $0A38 is cleared, and only when it jumps.
  RunResult r = RunStream(Resume({0x50, 0x10, 0x20, 0x00}, {{0x0A1B, 0x00}, {0x0A3B, 0x80}, {0x0A18, 0xFF}, {0x0A38, 0x81}, {0x2010, 0x00}}));
  ExpectWaitAt(r, 0x10, "$50 jumps");
  EXPECT_EQ(r.ram[0x0A18], 0x7F);
  EXPECT_EQ(r.ram[0x0A38], 0x01);
  r = RunStream(Resume({0x50, 0x10, 0x20, 0x00}, {{0x0A1B, 0x7F}, {0x0A3B, 0x7F}, {0x0A18, 0xFF}}));
  ExpectWaitAt(r, 3, "$50 skips");
  EXPECT_EQ(r.ram[0x0A18], 0xFF);
}

// ---------------------------------------------------------------------------
// The record word, the frame wait and the second stream.

TEST_F(Range019800Interpreter, RecordWordAndFrameWaitLookAtTheLowByteOfD) {
  struct Case {
    uint16_t d;
    uint8_t lo;
  } words[] = {{0x0A00, 0x93}, {0x0100, 0x93}, {0x0A20, 0x13}};
  for (const Case &c : words) {
    RunResult r = RunStream(Resume({0x4A, 0x93, 0x05, 0x00}, {}, c.d));
    ExpectWaitAt(r, 3, "$4A", c.d);
    EXPECT_EQ(r.ram[c.d + 0x19u], c.lo) << std::hex << c.d;
    EXPECT_EQ(r.ram[c.d + 0x1Au], 0x05) << std::hex << c.d;
  }
  // Another record: waits one call and goes on after the command.
  RunResult r = RunStream(Resume({0x4E}));
  ExpectNearReturn(r, "$4E");
  EXPECT_EQ(r.ram[kRecord + 1], 0x01);
  EXPECT_EQ(Word(r, kRecord + 2), kStream + 1);
  // The record at a page start: the first time it waits with the command
  // repeated and bit 6 set; the repeat clears bits 7 and 6 and goes on.
  r = RunStream(Resume({0x4E, 0x00}, {{0x0A18, 0x81}, {0x0A38, 0xC3}}, 0x0A00));
  EXPECT_EQ(r.ram[0x0A18], 0xC1);
  EXPECT_EQ(Word(r, 0x0A02), kStream);
  // The OR sets bit 6 alone.
  r = RunStream(Resume({0x4E, 0x00}, {{0x0A18, 0x80}}, 0x0A00));
  EXPECT_EQ(r.ram[0x0A18], 0xC0);
  r = RunStream(Resume({0x4E, 0x00}, {{0x0A18, 0xC1}, {0x0A38, 0xC3}}, 0x0A00));
  ExpectWaitAt(r, 1, "$4E again", 0x0A00);
  EXPECT_EQ(r.ram[0x0A18], 0x01);
  EXPECT_EQ(r.ram[0x0A38], 0x03);
}

TEST_F(Range019800Interpreter, SecondStreamCommandsFollowItsPointer) {
  // $54 writes the pointer only while $093D is nonzero.
  for (uint8_t on : {0x00, 0x01}) {
    RunResult r = RunStream(Resume({0x54, 0x34, 0x12, 0x00}, {{0x093D, on}, {0x0951, 0x00}, {0x0952, 0x30}}));
    ExpectWaitAt(r, 3, "$54");
    EXPECT_EQ(Word(r, 0x0951), on ? 0x1234 : 0x3000);
  }
  struct Case {
    uint8_t on;
    uint16_t pointer, operand;
    bool waits;
  } cases[] = {{0x00, 0x3000, 0x4000, false}, {0x01, 0x3000, 0x3000, false}, {0x01, 0x3034, 0x5634, true}};
  for (const Case &c : cases) {
    // The second stream at $7E:3000 stops at once (command $00 of $8103).
    GuestState st = Resume({0x56, (uint8_t)c.operand, (uint8_t)(c.operand >> 8), 0x00},
                           {{0x093D, c.on}, {0x0951, (uint8_t)c.pointer}, {0x0952, (uint8_t)(c.pointer >> 8)}});
    st.x = 0x4444;
    RunResult r = RunStream(st);
    ExpectNearReturn(r, "$56");
    if (c.waits) {
      EXPECT_EQ(r.ram[kRecord + 1], 0x01);
      EXPECT_EQ(Word(r, kRecord + 2), kStream);  // the command byte itself
      EXPECT_EQ(r.d, kRecord);
      EXPECT_EQ(r.x, 0x0056);
      EXPECT_EQ(r.a >> 8, kRecord >> 8);
      // The second stream ran on the page $0900: its end command stored
      // the pointer, past the command byte, back at $0951.
      EXPECT_EQ(Word(r, 0x0951), c.pointer + 1);
    } else {
      EXPECT_EQ(Word(r, kRecord + 2), kStream + 4);
    }
  }
}

// ---------------------------------------------------------------------------
// Memory operations and setters.

TEST_F(Range019800Interpreter, MemoryCommandsRewriteTheByteAtTheirAddress) {
  struct Case {
    Bytes stream;
    uint8_t before, after, dec;
  } cases[] = {
      {{0x32, 0xAB, 0x00, 0x30, 0x00}, 0x12, 0xAB, 0}, {{0x34, 0x0F, 0x00, 0x30, 0x00}, 0x50, 0x5F, 0},
      {{0x34, 0x00, 0x00, 0x30, 0x00}, 0x50, 0x50, 0}, {{0x36, 0xF0, 0x00, 0x30, 0x00}, 0x5A, 0x50, 0},
      {{0x36, 0xFF, 0x00, 0x30, 0x00}, 0x5A, 0x5A, 0}, {{0x58, 0x00, 0x30, 0x20, 0x00}, 0xF0, 0x10, 0},
      {{0x58, 0x00, 0x30, 0x01, 0x00}, 0x19, 0x20, 1},
  };
  for (const Case &c : cases) {
    GuestState st = Resume(c.stream, {{0x3000, c.before}});
    st.dec = c.dec;
    RunResult r = RunStream(st);
    ExpectWaitAt(r, 4, "memory");
    EXPECT_EQ(r.ram[0x3000], c.after) << std::hex << (int)c.stream[0];
  }
  // $2E takes no operand; $4C clears D+$1B.
  RunResult r = RunStream(Resume({0x2E, 0x4C, 0x66, 0x00}, {{kRecord + 0x1B, 0x99}}));
  ExpectWaitAt(r, 3, "setters");
  EXPECT_EQ(r.ram[kRecord + 0x10], 0x80);
  EXPECT_EQ(r.ram[kRecord + 0x18], 0x66);
  EXPECT_EQ(r.ram[kRecord + 0x1B], 0x00);
}

// ---------------------------------------------------------------------------
// The sprite list builder.

// The record at $0A20 asks for an update with request byte `req`; its
// entries start at $7E:3100; list 2 of the pointer table at $7E:5000 is at
// $7E:6000.
GuestState Sprites(uint8_t req, uint8_t owned, const Bytes &list) {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.d = kRecord;
  Put(&st, kRecord + 0x10, {req, 0x02, 0x00, 0x31, owned, 0x30, 0x20, 0x40});
  Put(&st, 0x8016, {0x00, 0x50});
  Put(&st, 0x5002, {0x00, 0x60});
  Put(&st, 0x6000, list);
  for (uint32_t a = 0x3100; a < 0x3500; ++a) st.ram[a] = 0x11;
  return st;
}

RunResult RunSprites(const GuestState &st, int m = 1) {
  GuestState s = st;
  s.m = (uint8_t)m;
  return RunNative(0x019B9D, m ? fn_01_9B9D_M1X0 : fn_01_9B9D_M0X0, s);
}

TEST_F(Range019800Interpreter, HideWritesE0IntoEveryOwnedEntry) {
  struct Case {
    uint8_t owned;
    int hidden;
  } cases[] = {{0x00, 0}, {0x01, 1}, {0x03, 3}, {0x80, 0x80}, {0x81, 0}, {0xFF, 0}};
  for (const Case &c : cases) {
    RunResult r = RunSprites(Sprites(0x80, c.owned, {}));
    ExpectNearReturn(r, "hide");
    for (int i = 0; i < 0x100; ++i)
      ASSERT_EQ(r.ram[0x3101 + 4 * i], i < c.hidden ? 0xE0 : 0x11) << (int)c.owned << " entry " << i;
    EXPECT_EQ(r.ram[kRecord + 0x14], 0x00);
    EXPECT_EQ(r.ram[kRecord + 0x10], 0x00);
    EXPECT_EQ(r.ram[0x0047], 0x81);
  }
  // Bit 7 clear: nothing changes, P comes back.
  for (int m : {1, 0}) {
    GuestState st = Sprites(0x05, 3, {});
    RunResult r = RunSprites(st, m);
    ExpectSameRam(r, st);
    EXPECT_EQ(r.m, m);
  }
}

TEST_F(Range019800Interpreter, BuildWritesTheListsEntriesAndHidesTheRest) {
  // $03: 4 tiles; $40 attribute; $21 from tile $0E (steps to $20); $30 from
  // $20 (count 1); $32 from $20 down (3 entries: $20, $0E, $0C); $41 +5, -5;
  // $88 no move; $8F -$38; $F0 +$38 in Y; then one tile.
  Bytes list = {0x03, 0x11, 0x12, 0x13, 0x14, 0x40, 0x31, 0x21, 0x0E, 0x30, 0x20, 0x32, 0x20,
                0x41, 0x05, 0xFB, 0x88, 0x8F, 0xF0, 0x10, 0x99, 0x00};
  for (int m : {1, 0}) {
    RunResult r = RunSprites(Sprites(0x81, 14, list), m);
    ExpectNearReturn(r, "build");
    EXPECT_EQ(r.m, m);
    struct Entry {
      uint8_t x, y, tile, attr;
    } want[] = {{0x20, 0x40, 0x11, 0x30}, {0x30, 0x40, 0x12, 0x30}, {0x40, 0x40, 0x13, 0x30},
                {0x50, 0x40, 0x14, 0x30}, {0x60, 0x40, 0x0E, 0x31}, {0x70, 0x40, 0x20, 0x31},
                {0x80, 0x40, 0x20, 0x31}, {0x90, 0x40, 0x20, 0x31}, {0xA0, 0x40, 0x0E, 0x31},
                {0xB0, 0x40, 0x0C, 0x31}, {0x8D, 0x73, 0x99, 0x31}};
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(r.ram[0x3100 + 4 * i], want[i].x) << "entry " << i;
      EXPECT_EQ(r.ram[0x3101 + 4 * i], want[i].y) << "entry " << i;
      EXPECT_EQ(r.ram[0x3102 + 4 * i], want[i].tile) << "entry " << i;
      EXPECT_EQ(r.ram[0x3103 + 4 * i], want[i].attr) << "entry " << i;
    }
    // Owned entries 11-13 hidden; the count stays at 14.
    for (int i = 11; i < 14; ++i) EXPECT_EQ(r.ram[0x3101 + 4 * i], 0xE0) << i;
    EXPECT_EQ(r.ram[0x3101 + 4 * 14], 0x11);
    EXPECT_EQ(r.ram[kRecord + 0x14], 14);
    EXPECT_EQ(r.ram[kRecord + 0x0A], 14);
    // Entries 0-10 of the buffer at $3100 (entry index $40 + i): high-table
    // bytes $0300 + ((offset >> 4) & $0F) get the bit of i & 3.
    const Bytes &image = GuestImage();
    uint8_t high[16] = {};
    for (int i = 0; i < 11; ++i) high[((0x3100 + 4 * i) >> 4) & 0x0F] |= image[0x9D45 + (i & 3)];
    for (int g = 0; g < 16; ++g) EXPECT_EQ(r.ram[0x0300 + g], high[g]) << g;
  }
  // More entries than owned raise the count.
  RunResult r = RunSprites(Sprites(0x81, 2, list));
  EXPECT_EQ(r.ram[kRecord + 0x14], 11);
}

TEST_F(Range019800Interpreter, CountsAndTileStepsOfTheListCommands) {
  struct Case {
    Bytes list;
    int entries;
    uint8_t last_tile;
  } cases[] = {
      {{0x10, 0x42, 0x00}, 1, 0x42},        {{0x20, 0x0E, 0x00}, 1, 0x0E},  {{0x30, 0x20, 0x00}, 1, 0x20},
      {{0x2F, 0x00, 0x00}, 16, 0x2E}, {{0x1F, 0x00}, 0, 0},
  };
  for (const Case &c : cases) {
    Bytes list = c.list;
    if (c.list[0] == 0x1F)
      for (int i = 0; i < 16; ++i) list.insert(list.end() - 1, (uint8_t)i);
    RunResult r = RunSprites(Sprites(0x81, 0, list));
    int n = c.list[0] == 0x1F ? 16 : c.entries;
    EXPECT_EQ(r.ram[kRecord + 0x14], n) << std::hex << (int)c.list[0];
    if (c.list[0] != 0x1F) {
      EXPECT_EQ(r.ram[0x3102 + 4 * (n - 1)], c.last_tile) << std::hex << (int)c.list[0];
    }
  }
}

// The list number D+$11 is the byte offset into the pointer table, odd
// numbers too: list 3 is the word at $7E:5003.
TEST_F(Range019800Interpreter, BuildTakesItsListByTheWholeLowByteOf11) {
  GuestState st = Sprites(0x81, 0, {});
  st.ram[kRecord + 0x11] = 0x03;
  Put(&st, 0x5003, {0x00, 0x61});
  Put(&st, 0x6100, {0x10, 0x42, 0x00});
  RunResult r = RunSprites(st);
  ExpectNearReturn(r, "list 3");
  EXPECT_EQ(r.ram[kRecord + 0x14], 1);
  EXPECT_EQ(r.ram[0x3102], 0x42);
}

// ---------------------------------------------------------------------------
// The gateway slot $8009 (JMP $9801, whose JML $0D804C the slot carries):
// a deadline that falls after the slot's entry yields at the group of $9801.

TEST_F(Range019800Interpreter, GatewaySlot8009YieldsAtItsJumpTo0D) {
  bool yielded_at_9801 = false;
  for (uint64_t delta = 0; delta < 400 && !yielded_at_9801; delta += 2) {
    // The slot's target is bank 0D's unpacker: a stream record at $7E:1234
    // (start $0040, end $0042), its stream at $7E:8040 one group of one block.
    GuestState st = PlainState();
    st.a = 0x007E;
    st.x = 0x1234;
    Put(&st, 0x1234, {0x40, 0x00, 0x42, 0x00});
    Put(&st, 0x8040, {0x01, 0x33, 0x00});
    BootNative();
    EnterState(st);
    // Caller in work RAM at $7F:0000: JSL $018009, then spin.
    static const uint8_t host[] = {0x22, 0x09, 0x80, 0x01, 0x80, 0xFE};
    memcpy(g_ram + 0x10000, host, sizeof host);
    g_cpu.S = kStackTop;
    g_cpu.host_return_valid = 0;
    interp_bridge_set_master_deadline(g_cpu.master_clock + delta);
    uint32_t r = interp_bridge_run_until_quiescent(&g_cpu, 0x7F0000);
    interp_bridge_set_master_deadline(0);
    uint32_t pc = interp_bridge_lle_resume_pc();
    if (r == 1 && pc == 0x019801) {
      yielded_at_9801 = true;
      EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
      EXPECT_EQ(g_cpu.X, 0x1234);
      EXPECT_EQ(g_cpu.S, kStackTop - 3);  // the far return address of the JSL
    }
    Shutdown();
  }
  EXPECT_TRUE(yielded_at_9801);
}

// ---------------------------------------------------------------------------
// The step's transfers to the interpreter, with their sites.

// Replaces bytes of the machine's copy of the image (the next boot puts the
// image back).
void PatchRom(uint32_t addr24, std::initializer_list<uint8_t> bytes) { ASSERT_TRUE(PatchImage(addr24, bytes)); }

// One interpreter run that native code started: the transfer's site and
// the address the interpreter began at.
struct TierRun {
  uint32_t site, target;
  bool operator<(const TierRun &o) const { return site != o.site ? site < o.site : target < o.target; }
  bool operator==(const TierRun &o) const { return site == o.site && target == o.target; }
};

void (*s_capture_prep)() = nullptr;

// RunNative with the runtime's fallback capture on for the run, and the
// interpreter runs it recorded. The capture is shut down first (empty
// tables, files closed, nothing more written), so it records into memory
// alone; the reset afterwards leaves it as the boot had it.
RunResult RunCapturingTierRuns(uint32_t entry24, RecompFn fn, const GuestState &st, void (*prep)(),
                               std::set<TierRun> *runs) {
  s_capture_prep = prep;
  RunResult r = RunNative(entry24, fn, st, [] {
    if (s_capture_prep) s_capture_prep();
    Tier2CoverageShutdown();
    g_tier2_capture_active = 1;
  });
  g_tier2_capture_active = 0;
  const Tier2Tables &t = tier2_capture_tables();
  for (uint32_t i = 0; i < t.count; ++i) runs->insert({t.records[i].site_pc, t.records[i].target_pc});
  Tier2CoverageReset();
  return r;
}

constexpr uint32_t kStepSite = 0x0198A0;

TEST_F(Range019800Interpreter, LastAndHighCommandBytesLeaveTheStepAtItsSite) {
  // Each word is read from the image at $98A3 + the byte when the step runs:
  // $59 takes the table's last byte and $98FD's first; $5A $98FD and $98FE
  // (the code of $98FD, here patched so that the word aims into ROM); $FF
  // the word at $99A2 (patched the same way). $8A9B holds PLP, RTS.
  struct Case {
    uint8_t command;
    uint16_t word_at;
    void (*patch)();
  } cases[] = {
      {0x59, 0x98FC, [] { PatchRom(0x018A9B, {0x28, 0x60}); }},
      {0x5A, 0x98FD, [] { PatchRom(0x0198FD, {0x9B, 0x8A}); PatchRom(0x018A9B, {0x28, 0x60}); }},
      {0xFF, 0x99A2, [] { PatchRom(0x0199A2, {0x9B, 0x8A}); PatchRom(0x018A9B, {0x28, 0x60}); }},
  };
  const Bytes &image = GuestImage();
  EXPECT_EQ(image[0x98FC] | image[0x98FD] << 8, 0x8A9B);  // unpatched: a ROM word already
  for (const Case &c : cases) {
    EXPECT_EQ(0x98A3 + c.command, c.word_at);
    GuestState st = Resume({c.command});
    st.m = 1;
    std::set<TierRun> runs;
    RunResult r = RunCapturingTierRuns(0x01986B, fn_01_986B_M1X0, st, c.patch, &runs);
    ExpectNearReturn(r, "high");
    EXPECT_EQ(r.tier_calls, 1) << std::hex << (int)c.command;
    EXPECT_EQ(runs, (std::set<TierRun>{{kStepSite, 0x018A9B}})) << std::hex << (int)c.command;
    EXPECT_EQ(r.x, c.command);
    EXPECT_EQ(r.y, kStream + 1);
  }
}

// A carrier entered as the dispatch step leaves it: near-called with the P
// byte of $986B pushed, Y at its first operand.
GuestState Carrier(const Bytes &stream, uint16_t y = kStream) {
  GuestState st = PlainState();
  st.db = 0x7E;
  st.d = kRecord;
  st.y = y;
  st.push_bytes = {0x20};
  for (size_t i = 0; i < stream.size(); ++i) st.ram[(uint16_t)(y + i)] = stream[i];
  return st;
}

TEST_F(Range019800Interpreter, EvenBytesGoToTheInterpreterWithoutTheVariantsFlags) {
  // $994F with command $2A's operand, then the wait $00 (entry 0, $98FD),
  // in low work RAM so that 8-bit index registers reach it too.
  struct Case {
    uint8_t m, xf;
  } cases[] = {{0, 0}, {1, 1}, {0, 1}};
  for (const Case &c : cases) {
    GuestState st = Carrier({0x05, 0x00}, 0x0040);
    st.m = c.m;
    st.xf = c.xf;
    std::set<TierRun> runs;
    RunResult r = RunCapturingTierRuns(0x01994F, bank_01_994F_M1X0, st, nullptr, &runs);
    // The interpreter ran the wait with the carrier's entry S and return
    // size: its PLP and RTS end at the caller of $986B.
    ExpectNearReturn(r, "flags");
    EXPECT_EQ(r.tier_calls, 1) << (int)c.m << (int)c.xf;
    EXPECT_EQ(runs, (std::set<TierRun>{{kStepSite, 0x0198FD}})) << (int)c.m << (int)c.xf;
    EXPECT_EQ(r.ram[kRecord + 4], 0x05) << (int)c.m << (int)c.xf;
    EXPECT_EQ(Word(r, kRecord + 2), 0x0042) << (int)c.m << (int)c.xf;  // Y past the wait's byte
  }
}

TEST_F(Range019800Interpreter, StepAtTheLastByteOfTheBankReadsItAndWrapsY) {
  // Command $2A's operand at $7E:FFFE, the wait $00 at $7E:FFFF.
  GuestState st = Carrier({0x05, 0x00}, 0xFFFE);
  RunResult r = RunNative(0x01994F, bank_01_994F_M1X0, st);
  ExpectNearReturn(r, "bank end");
  EXPECT_EQ(r.tier_calls, 0);
  EXPECT_EQ(Word(r, kRecord + 2), 0x0000);  // Y wrapped to 0 past the byte
  EXPECT_EQ(r.ram[kRecord + 1], 0x01);
  EXPECT_EQ(r.ram[kRecord + 4], 0x05);
}

// The frames of three callers above the carrier (entered one JSR below
// another, S = $1FEE, $1FEC, $1FEA, $1FE8), as native callers would have
// recorded them.
void PushOuterFrames() {
  static const char *const kNames[] = {"outer_0", "outer_1", "outer_2", "outer_3"};
  for (int i = 0; i < 4; ++i) {
    g_cpu.S = (uint16_t)(0x1FEE - 2 * i);
    g_cpu.host_return_valid = 2;
    RecompStackPush(kNames[i]);
  }
  g_cpu.S = 0x1FE6;
  g_cpu.host_return_valid = 2;
}

TEST_F(Range019800Interpreter, CarrierReturnsItsTargetsSkipCountUnchanged) {
  // Command $21 runs the word at $98C4, $0699, in the interpreter: eight
  // bytes pulled and an RTS to the caller of the outermost frame, which
  // the runtime resolves as a return three callers up.
  GuestState st = Carrier({0x05, 0x21});
  st.push_bytes.clear();
  st.pushes = {0x1111, 0x2222, 0x3333, 0x4444};
  Put(&st, 0x0699, {0xFA, 0xFA, 0xFA, 0xFA, 0x60});
  RunResult r = RunNative(0x01994F, bank_01_994F_M1X0, st, PushOuterFrames);
  EXPECT_EQ(r.result, 3u);
  EXPECT_EQ(r.s, kStackTop);
  EXPECT_EQ(r.stack_depth, 4);  // the outer frames, which the callers would pop
  EXPECT_EQ(r.tier_calls, 1);
}

TEST_F(Range019800Interpreter, PassReturnsAtOnceOnACalleesSkipCountOfOne) {
  // Record 0: command $2A, then $21, whose interpreted word at $0699 pulls
  // the P byte and the return address of $986B and the P byte of $9812,
  // and returns for $9812.
  GuestState st = Pass({0x05, 0x21});
  st.ram[kStream - 1] = 0x2A;
  Put(&st, 0x0A02, {(uint8_t)(kStream - 1), (uint8_t)((kStream - 1) >> 8)});
  Put(&st, 0x0699, {0x68, 0xFA, 0x68, 0x60});
  RunResult r = RunNative(0x019812, fn_01_9812_M1X0, st);
  ExpectNearReturn(r, "skip");
  EXPECT_EQ(r.tier_calls, 1);
  EXPECT_EQ(r.d, 0x0A00);            // the block being serviced, not $0900
  EXPECT_EQ(r.ram[0x0A61], 0x03);    // record 3 was never reached
  EXPECT_EQ(r.ram[0x0A04], 0x05);
}

// ---------------------------------------------------------------------------
// The void aliases of the stream entry and of the wait.

std::string g_name_at_store;
void NoteName(uint32_t, uint32_t) {
  if (g_name_at_store.empty()) g_name_at_store = g_native_call.g_last_recomp_func ? g_native_call.g_last_recomp_func : "";
}

TEST_F(Range019800Interpreter, AliasesRunTheirVariantOrTheInterpreterAndPrintNothing) {
  struct Case {
    const char *what;
    void (*alias)(CpuState *);
    uint8_t m, xf;
    bool handler;      // entered as the dispatch step leaves it
    const char *name;  // in force at the store to D+$01; null: interpreted
  } cases[] = {
      {"fn_01_986B M0X0", fn_01_986B, 0, 0, false, "fn_01_986B_M0X0"},
      {"fn_01_986B M1X0", fn_01_986B, 1, 0, false, "fn_01_986B_M1X0"},
      {"fn_01_986B M1X1", fn_01_986B, 1, 1, false, nullptr},
      {"bank_01_98FD M1X0", bank_01_98FD, 1, 0, true, "bank_01_98FD_M1X0"},
      {"bank_01_98FD M0X0", bank_01_98FD, 0, 0, true, nullptr},
  };
  for (const Case &c : cases) {
    // The entry: a record waiting 3 more calls (D+$01 becomes 2). The wait:
    // command $04 in X (D+$01 becomes 3), Y = $0040.
    GuestState st = c.handler ? Carrier({}, 0x0040) : Resume({}, {{kRecord + 1, 0x03}});
    st.m = c.m;
    st.xf = c.xf;
    st.x = 0x0004;
    BootNative();
    EnterState(st);
    g_cpu.PB = 0x01;
    if (c.handler) cpu_tailcall_inherit_return_context((uint16_t)(g_cpu.S + 1), 2);
    static const CpuStageWindow kDelay = {kRecord + 1, 1, 0};
    cpu_set_stage_window(&kDelay);
    cpu_set_stage_window_store_hook(NoteName);
    g_name_at_store.clear();
    interp_tier_reset_hit_count();
    ::testing::internal::CaptureStderr();
    CallAliasUnderBound(c.alias);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.what;
    EXPECT_EQ(interp_tier_hit_count(), c.name ? 0 : 1) << c.what;
    if (c.name) {
      EXPECT_EQ(g_name_at_store, c.name) << c.what;
    }
    EXPECT_EQ(g_ram[kRecord + 1], c.handler ? 0x03 : 0x02) << c.what;
    EXPECT_EQ(g_cpu.S, kStackTop) << c.what;
    EXPECT_EQ(g_native_call.g_recomp_stack_top, 0) << c.what;
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The sprite list builder's addresses and the high table.

TEST_F(Range019800Interpreter, ListAddressesCarryIntoTheNextBank) {
  // The indexed read of the pointer table's address at DB:$8016 + X, and
  // the list address read at DB:(table + selector): both sums carry into
  // bank $7F, as indexed and (dp),Y addresses do on the processor. The
  // words in bank $7E that a wrap inside the bank would read aim at a list
  // with tile $66 instead of $77.
  struct Case {
    const char *what;
    uint16_t index;  // word $0991
    uint16_t table;  // the word at $7E:8016 (X = 0)
  } cases[] = {{"$8016 + $8000", 0x8000, 0x5000}, {"$FFFF + 2", 0x0000, 0xFFFF}};
  for (const Case &c : cases) {
    GuestState st = Sprites(0x81, 0, {0x10, 0x77, 0x00});
    Put(&st, 0x0991, {(uint8_t)c.index, (uint8_t)(c.index >> 8)});
    Put(&st, 0x8016, {(uint8_t)c.table, (uint8_t)(c.table >> 8)});
    Put(&st, 0x10016, {0x00, 0x50});  // $7F:0016: the table at $5000
    Put(&st, 0x0016, {0x00, 0x51});   // $7E:0016: a table at $5100
    Put(&st, 0x5102, {0x00, 0x61});
    Put(&st, 0x10001, {0x00, 0x60});  // $7F:0001: the list at $6000
    Put(&st, 0x0001, {0x00, 0x61});   // $7E:0001: the list at $6100
    Put(&st, 0x6100, {0x10, 0x66, 0x00});
    RunResult r = RunSprites(st);
    ExpectNearReturn(r, c.what);
    EXPECT_EQ(r.ram[0x3102], 0x77) << c.what;
    EXPECT_EQ(r.ram[kRecord + 0x14], 1) << c.what;
  }
}

TEST_F(Range019800Interpreter, EntriesSixtyFourApartShareAHighTableByte) {
  struct Case {
    uint16_t x;  // just past the entry
    uint16_t byte;
    uint8_t bit;
  } cases[] = {{0x3104, 0x0300, 0x02}, {0x3204, 0x0300, 0x02}, {0x3304, 0x0300, 0x02},
               {0x3208, 0x0300, 0x08}, {0x3214, 0x0301, 0x02}, {0x32FC, 0x030F, 0x20},
               {0x3200, 0x030F, 0x80}, {0x3106, 0x0300, 0x02}};
  for (const Case &c : cases) {
    GuestState st = PlainState();
    st.db = 0x7E;
    st.x = c.x;
    st.y = 0x4321;
    RunResult r = RunNative(0x019D1D, bank_01_9D1D_M1X0, st);
    ExpectNearReturn(r, "high table");
    for (uint16_t a = 0x0300; a < 0x0310; ++a)
      EXPECT_EQ(r.ram[a], a == c.byte ? c.bit : 0) << std::hex << c.x << " byte " << a;
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, 0x4321);
    // C is bit 1 of the entry's offset X - 4, from the shift that forms the index.
    EXPECT_EQ(r.c, (c.x - 4) >> 1 & 1) << std::hex << c.x;
  }
}

// ---------------------------------------------------------------------------
// Deadlines inside the handlers.

// Runs `caller` from $01:1000 (work RAM through bank 01) under the frame
// scheduler with deadlines further and further on (a step of one cycle's
// master clocks, less than any group's charge); for every address a yield
// resumed at, the cycles charged before the first such yield. Stops once
// every address of stop_when_found has been met.
std::map<uint32_t, uint64_t> YieldPoints(const GuestState &st, const Bytes &caller, uint64_t max_delta,
                                         const std::vector<uint32_t> &stop_when_found) {
  std::map<uint32_t, uint64_t> points;
  for (uint64_t delta = 8; delta < max_delta; delta += 8) {
    BootNative();
    EnterState(st);
    memcpy(g_ram + 0x1000, caller.data(), caller.size());
    g_cpu.S = kStackTop;
    g_cpu.host_return_valid = 0;
    uint64_t c0 = g_cpu.cycles;
    interp_bridge_set_master_deadline(g_cpu.master_clock + delta);
    uint32_t r = interp_bridge_run_until_quiescent(&g_cpu, 0x011000);
    interp_bridge_set_master_deadline(0);
    if (r == 1) {
      EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
      points.insert({interp_bridge_lle_resume_pc(), g_cpu.cycles - c0});
    }
    Shutdown();
    bool all = !stop_when_found.empty();
    for (uint32_t pc : stop_when_found) all &= points.count(pc) != 0;
    if (all) break;
  }
  return points;
}

const Bytes kCallStream = {0x20, 0x6B, 0x98, 0x80, 0xFE};  // JSR $986B, then a spin

TEST_F(Range019800Interpreter, TakenBranchesChargeTheirCycleBeforeTheNextGroupsDeadlineTest) {
  struct Case {
    const char *what;
    GuestState st;
    Bytes caller;
    uint32_t group, next;  // the group with the branch, the group it leads to
    uint64_t charge;       // the group's cycles, and 1 when the branch is taken
  } cases[] = {
      {"$9A1F, bit 7 clear", Resume({}, {{0x0980, 0x05}}), {0x20, 0x1F, 0x9A, 0x80, 0xFE}, 0x019A1F, 0x019A28,
       6 + 1},
      {"$9A1F, bit 7 set: not taken", Resume({}, {{0x0980, 0x85}}), {0x20, 0x1F, 0x9A, 0x80, 0xFE}, 0x019A1F,
       0x019A24, 6},
      {"$40, equal", Resume({0x40, 0x55, 0x00, 0x30, 0x10, 0x20, 0x00}, {{0x3000, 0x55}, {0x2010, 0x00}}),
       kCallStream, 0x019A2E, 0x019A41, 24 + 1},
      {"$40, different: not taken",
       Resume({0x40, 0x55, 0x00, 0x30, 0x10, 0x20, 0x00}, {{0x3000, 0x54}, {0x2010, 0x00}}), kCallStream, 0x019A2E,
       0x019A3C, 24},
      {"$52, different", Resume({0x52, 0x55, 0x00, 0x30, 0x10, 0x20, 0x00}, {{0x3000, 0x54}, {0x2010, 0x00}}),
       kCallStream, 0x019A48, 0x019A5B, 24 + 1},
      {"$48, a bit set", Resume({0x48, 0x01, 0x00, 0x30, 0x10, 0x20, 0x00}, {{0x3000, 0xFF}, {0x2010, 0x00}}),
       kCallStream, 0x019AB2, 0x019AC5, 24 + 1},
      {"$4A off a page start", Resume({0x4A, 0x93, 0x05, 0x00}), kCallStream, 0x019ACC, 0x019ADB, 6 + 1},
      {"$4E off a page start", Resume({0x4E}), kCallStream, 0x019AF7, 0x019B09, 6 + 1},
      {"$54, $093D clear", Resume({0x54, 0x34, 0x12, 0x00}, {{0x093D, 0x00}}), kCallStream, 0x019B49, 0x019B54,
       6 + 1},
      {"$56, the pointer at its operand",
       Resume({0x56, 0x00, 0x30, 0x00}, {{0x093D, 0x01}, {0x0951, 0x00}, {0x0952, 0x30}}), kCallStream, 0x019B5E,
       0x019B86, 16 + 1},
  };
  for (const Case &c : cases) {
    std::map<uint32_t, uint64_t> points = YieldPoints(c.st, c.caller, 4000, {c.group, c.next});
    ASSERT_TRUE(points.count(c.group) && points.count(c.next)) << c.what;
    EXPECT_EQ(points[c.next] - points[c.group], c.charge) << c.what;
  }
}

TEST_F(Range019800Interpreter, SelfTargetingJumpsYieldAtTheirGroups) {
  // Each command's target is its own command byte at $7E:2000, so the
  // stream runs it again and again; a deadline still ends the run at a
  // group start of the loop.
  struct Case {
    const char *what;
    GuestState st;
    std::set<uint32_t> groups;
  } cases[] = {
      {"$40", Resume({0x40, 0x55, 0x00, 0x30, 0x00, 0x20}, {{0x3000, 0x55}}), {0x019898, 0x019A2E, 0x019A41}},
      {"$52", Resume({0x52, 0x55, 0x00, 0x30, 0x00, 0x20}, {{0x3000, 0x54}}), {0x019898, 0x019A48, 0x019A5B}},
      {"$48", Resume({0x48, 0x80, 0x00, 0x30, 0x00, 0x20}, {{0x3000, 0x80}}), {0x019898, 0x019AB2, 0x019AC5}},
  };
  for (const Case &c : cases) {
    std::set<uint32_t> seen;
    for (uint64_t delta = 1500; delta < 1500 + 2 * 450; delta += 6) {
      BootNative();
      EnterState(c.st);
      memcpy(g_ram + 0x1000, kCallStream.data(), kCallStream.size());
      g_cpu.S = kStackTop;
      g_cpu.host_return_valid = 0;
      interp_bridge_set_master_deadline(g_cpu.master_clock + delta);
      uint32_t r = interp_bridge_run_until_quiescent(&g_cpu, 0x011000);
      interp_bridge_set_master_deadline(0);
      EXPECT_EQ(r, 1u) << c.what << " " << delta;
      uint32_t pc = interp_bridge_lle_resume_pc();
      EXPECT_TRUE(c.groups.count(pc)) << c.what << std::hex << " resumed at " << pc;
      EXPECT_EQ(g_native_call.g_recomp_stack_top, 0) << c.what;
      seen.insert(pc);
      Shutdown();
    }
    EXPECT_EQ(seen, c.groups) << c.what;
  }
}

}  // namespace
}  // namespace gamecode::range_019812
