// The generated sound interface of bank 01 $E000-$F7FF on the reconstructed
// image, run natively against the machine's sound unit: the boot ROM and the
// image's loader and sound program answer on the ports.
//
// Sections, in file order: Boot; The time-out step and the reset; Request
// dispatch and staging, with the boot ROM on port 0; The exchange; Data sets;
// The register stores of each entry's first case line.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "snes/apu.h"
#include "snes/bus_globals.h"
#include "snes/snes.h"

uint32_t fn_01_EC00_M1X0(CpuState *cpu);
uint32_t fn_01_EC60_M1X1(CpuState *cpu);
uint32_t fn_01_ECBF_M1X1(CpuState *cpu);
uint32_t fn_01_ECE2_M1X1(CpuState *cpu);
uint32_t fn_01_F083_M0X0(CpuState *cpu);
uint32_t fn_01_F153_M0X0(CpuState *cpu);
uint32_t fn_01_F153_M1X1(CpuState *cpu);
uint32_t fn_01_F16B_M0X0(CpuState *cpu);
void fn_01_EC00(CpuState *cpu);
void fn_01_EC60(CpuState *cpu);
void fn_01_ECBF(CpuState *cpu);
void fn_01_ECE2(CpuState *cpu);
void fn_01_F083(CpuState *cpu);
void fn_01_F153(CpuState *cpu);
void fn_01_F16B(CpuState *cpu);

namespace gamecode::range_01E000 {
namespace {

class Range01E000 : public ShutdownClearingDeadline {};

// Zeroed work RAM, entered by JSL with M=1, X=0 (the interface's callers).
GuestState Jsl() {
  GuestState st;
  st.ram.assign(sizeof(g_ram), 0);
  st.call_size = 3;
  return st;
}

using Cells = std::vector<std::pair<uint16_t, uint8_t>>;
void Poke(GuestState *st, const Cells &cells) {
  for (auto &cell : cells) st->ram[cell.first] = cell.second;
}
uint16_t Word(uint32_t off) { return (uint16_t)(g_ram[off] | g_ram[off + 1] << 8); }

std::vector<RegWrite> *s_writes;
std::vector<uint8_t> s_status;  // the boot status $0347 at each noted write
void NoteWrite(uint8_t bank, uint16_t addr, uint16_t value, int width) {
  if (!s_writes) return;
  s_status.push_back(g_ram[0x347]);
  if (width == 2) s_status.push_back(g_ram[0x347]);
  s_writes->push_back({bank, addr, (uint8_t)value});
  if (width == 2) s_writes->push_back({bank, (uint16_t)(addr + 1), (uint8_t)(value >> 8)});
}

// Boots, enters the state, runs `before`, then fn; the port writes of the
// run go to *writes when given.
uint32_t Call(RecompFn fn, const GuestState &st, const std::function<void()> &before = {},
              std::vector<RegWrite> *writes = nullptr) {
  BootNative();
  EnterState(st);
  g_cpu.PB = 0x01;
  if (before) before();
  interp_tier_reset_hit_count();
  s_writes = writes;
  s_status.clear();
  if (writes) cpu_set_reg_write_observer(NoteWrite);
  uint32_t r = 0;
  CallUnderBound(fn, &r);
  cpu_set_reg_write_observer(nullptr);
  s_writes = nullptr;
  return r;
}

Apu *Sound() { return g_snes->apu; }

// The messages the sound program logged: ports 0-3 of each.
struct Message {
  uint8_t p0, p1, p2, p3;
};
std::vector<Message> SoundLog() {
  const uint8_t *ram = Sound()->audioRam;
  uint16_t end = (uint16_t)(ram[0x10] | ram[0x11] << 8);
  std::vector<Message> out;
  for (uint32_t a = kSoundLogStart; a + 3 < end; a += 4) out.push_back({ram[a], ram[a + 1], ram[a + 2], ram[a + 3]});
  return out;
}

// Values written to APUIO0, in order.
std::vector<uint8_t> Port0Writes(const std::vector<RegWrite> &w) {
  std::vector<uint8_t> out;
  for (const RegWrite &r : w)
    if (r.addr == 0x2140) out.push_back(r.value);
  return out;
}


// Byte offset of a LoROM address in the image.
size_t Rom(uint32_t addr24) { return (addr24 >> 16) * 0x8000 + (addr24 & 0x7FFF); }

// Port-0 values in order, each run of equal values (a poll that writes on
// every pass) counted once.
std::vector<uint8_t> Announced(const std::vector<uint8_t> &v) {
  std::vector<uint8_t> out;
  for (uint8_t b : v)
    if (out.empty() || out.back() != b) out.push_back(b);
  return out;
}

TEST_F(Range01E000, EveryEntryHasItsRowWrapperAndAlias) {
  struct Expect {
    uint32_t addr;
    RecompFn fn[4];
  } rows[] = {
      {0x01EC00, {nullptr, nullptr, fn_01_EC00_M1X0, nullptr}},
      {0x01EC60, {nullptr, nullptr, nullptr, fn_01_EC60_M1X1}},
      {0x01ECBF, {nullptr, nullptr, nullptr, fn_01_ECBF_M1X1}},
      {0x01ECE2, {nullptr, nullptr, nullptr, fn_01_ECE2_M1X1}},
      {0x01F083, {fn_01_F083_M0X0, nullptr, nullptr, nullptr}},
      {0x01F153, {fn_01_F153_M0X0, nullptr, nullptr, fn_01_F153_M1X1}},
      {0x01F16B, {fn_01_F16B_M0X0, nullptr, nullptr, nullptr}},
  };
  // The sound code from $EC00 on (the menu steps below it have their own test).
  EXPECT_EQ(DispatchRowsIn(0x01EC00, 0x01F7FF), 7u);
  for (const Expect &e : rows) {
    const DispatchEntry *row = nullptr;
    for (uint32_t i = 0; i < g_dispatch_table_count; ++i)
      if (g_dispatch_table[i].addr == e.addr) row = &g_dispatch_table[i];
    ASSERT_NE(row, nullptr) << std::hex << e.addr;
    for (int v = 0; v < 4; ++v) EXPECT_EQ(row->fn[v], e.fn[v]) << std::hex << e.addr << " slot " << v;
    EXPECT_EQ(row->inline_arg_bytes, 0) << std::hex << e.addr;
  }
  void (*aliases[])(CpuState *) = {fn_01_EC00, fn_01_EC60, fn_01_ECBF, fn_01_ECE2,
                                   fn_01_F083, fn_01_F153, fn_01_F16B};
  for (auto *a : aliases) EXPECT_NE(a, nullptr);
}

// ---------------------------------------------------------------------------
// Boot: the IPL upload of the loader, the stream to it, data set 15.

// What every finished boot leaves: the loader and the block in the sound
// processor's RAM, the loader's last counter, the interface cleared, data
// set 15 sent, and the caller's frame back.
void ExpectBooted(const std::vector<RegWrite> &w) {
  const std::vector<uint8_t> &img = GuestImage();
  const uint8_t *aram = Sound()->audioRam;
  EXPECT_EQ(memcmp(aram + 0x1400, img.data() + Rom(0x01F582), 0x200), 0) << "loader";
  EXPECT_EQ(memcmp(aram + 0x0200, img.data() + Rom(0x028000), 0x1100), 0) << "streamed block";
  EXPECT_EQ(aram[0x04], 0xAB) << "the loader's last counter";
  EXPECT_EQ(g_ram[0x347], 0x00);
  EXPECT_EQ(g_ram[0x320], 0x0F);
  EXPECT_EQ(g_cpu.S, kStackTop);
  EXPECT_EQ(g_cpu.D, 0x0000);
  EXPECT_EQ(g_cpu.DB, 0x00);

  // The IPL handshake: $CC, the byte index $00-$FF twice, the kick $04 with
  // port 1 = 0; then the stream's counters 0 to 1451 modulo 256 and $40.
  std::vector<uint8_t> p0 = Port0Writes(w);
  std::vector<uint8_t> seq = Announced(p0);
  size_t cc = 0;
  while (cc < seq.size() && seq[cc] != 0xCC) ++cc;
  ASSERT_LT(cc + 514, seq.size());
  for (int i = 0; i < 512; ++i) ASSERT_EQ(seq[cc + 1 + i], (uint8_t)i) << "IPL byte " << i;
  EXPECT_EQ(seq[cc + 513], 0x04);
  size_t first = cc + 514, n = 0;
  while (first + n < seq.size() && seq[first + n] == (uint8_t)n) ++n;
  EXPECT_EQ(n, 1452u) << "stream messages";
  ASSERT_LT(first + n, seq.size());
  EXPECT_EQ(seq[first + n - 1], 0xAB);
  EXPECT_EQ(seq[first + n], 0x40);
  bool kick_port1_zero = false;
  for (size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i].addr == 0x2140 && w[i].value == 0x04 && w[i + 1].addr == 0x2141 && w[i + 1].value == 0)
      kick_port1_zero = true;
  EXPECT_TRUE(kick_port1_zero);

  // Data set 15 (catalogue item 0: 5 bytes, one unit, pad 124) as the
  // started sound program saw it: $40, the preamble, the headers.
  std::vector<Message> log = SoundLog();
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[0].p0, 0x40);
  EXPECT_EQ(log[1].p0, 0xF0);
  EXPECT_EQ(log[1].p1, 0xFD);
  EXPECT_EQ(log[2].p0, 0x40);
  EXPECT_EQ(log[2].p1, 0x00);
  EXPECT_EQ(log[3].p1, 0x80);
  EXPECT_EQ(log[3].p2, 0x01);
  EXPECT_EQ(log[3].p3, 124);
  EXPECT_EQ(log[4].p1 | log[4].p2 << 8, 0x3000 - 124);
  EXPECT_EQ(log[4].p3, 124 % 3);
}

TEST_F(Range01E000, BootWithTheIplWaitingUploadsAndLoadsSet15) {
  GuestState st = Jsl();
  st.apu = kApuIpl;
  Poke(&st, {{0x320, 0x81}});
  std::vector<RegWrite> w;
  ASSERT_EQ(Call(fn_01_EC00_M1X0, st, {}, &w), 0u);
  ExpectBooted(w);
  // The boot ROM already waited: no message to a running program, the
  // loader's address on APUIO2-3 first.
  ASSERT_GE(w.size(), 3u);
  EXPECT_EQ(w[0], (RegWrite{0x01, 0x2142, 0x00}));
  EXPECT_EQ(w[1], (RegWrite{0x01, 0x2143, 0x14}));
  EXPECT_EQ(w[2], (RegWrite{0x01, 0x2140, 0xCC}));
  EXPECT_EQ(w[3], (RegWrite{0x01, 0x2141, 0xDD}));  // the high byte of the $DDCC
  // Every port write goes through DB $01 or, for the stream to the loader,
  // the bank $02 its LDA #$02; PHA; PLB sets.
  for (const RegWrite &x : w) EXPECT_TRUE(x.bank == 0x01 || x.bank == 0x02) << std::hex << (int)x.bank;
  // The boot status while it goes: 1 until the loader answers, then $10 from
  // the first byte of the upload on.
  ASSERT_EQ(s_status.size(), w.size());
  EXPECT_EQ(s_status[0], 0x01);
  EXPECT_EQ(s_status[2], 0x01);
  size_t first_byte = 4;  // after the 16-bit $DDCC to APUIO0-1
  while (first_byte < w.size() && w[first_byte].addr != 0x2141) ++first_byte;
  ASSERT_LT(first_byte, w.size());
  EXPECT_EQ(s_status[first_byte], 0x10);
}

TEST_F(Range01E000, BootWithARunningProgramHandsItBackFirst) {
  // APUIO2 = $80, APUIO1 = $80, APUIO3 = $FE, then (P | $30) ^ $80, then
  // APUIO1 = $80 with (that & $EF) ^ $80, then (that & $C7) ^ $C0, from
  // the port-0 byte P; its bits 0-2 go through all three.
  struct Case {
    uint8_t p, first, second, third;
  } cases[] = {{0x00, 0xB0, 0x20, 0xC0}, {0x07, 0xB7, 0x27, 0xC7}};
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.p);
    GuestState st = Jsl();
    st.apu = kApuEcho;
    Poke(&st, {{0x320, 0x81}, {0x330, c.p}});
    std::vector<RegWrite> w;
    ASSERT_EQ(Call(fn_01_EC00_M1X0, st, {}, &w), 0u);
    ExpectBooted(w);
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w[0], (RegWrite{0x01, 0x2142, 0x80}));
    EXPECT_EQ(w[1], (RegWrite{0x01, 0x2141, 0x80}));
    EXPECT_EQ(w[2], (RegWrite{0x01, 0x2143, 0xFE}));
    EXPECT_EQ(w[3], (RegWrite{0x01, 0x2140, c.first}));
    // Boot status 2 while the running program is sent back.
    ASSERT_EQ(s_status.size(), w.size());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s_status[i], 0x02) << i;
    // APUIO1 = $80 again with the second message.
    std::vector<uint8_t> port1;
    for (const RegWrite &x : w)
      if (x.addr == 0x2141) port1.push_back(x.value);
    ASSERT_GE(port1.size(), 2u);
    EXPECT_EQ(port1[0], 0x80);
    EXPECT_EQ(port1[1], 0x80);
    std::vector<uint8_t> seq = Announced(Port0Writes(w));
    ASSERT_GE(seq.size(), 4u);
    EXPECT_EQ(seq[1], c.second);
    EXPECT_EQ(seq[2], c.third);
    EXPECT_EQ(seq[3], 0xCC);
    Shutdown();
  }
}

// The three polls with a time-out give up on the 512th call of $F153.
TEST_F(Range01E000, BootTimesOutAfter512WaitSteps) {
  struct Case {
    const char *what;
    uint16_t spin_at;  // where the sound program stops answering
  } cases[] = {{"no acknowledgement of the hand-back message", 0x040D},
               {"acknowledged, but the boot ROM never answers $BBAA", 0x0473}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = Jsl();
    st.apu = kApuEcho;
    st.apu_pokes = {{c.spin_at, {0x2F, 0xFE}}};
    Poke(&st, {{0x320, 0x81}, {0x330, 0x00}});
    ASSERT_EQ(Call(fn_01_EC00_M1X0, st), 0u);
    EXPECT_EQ(g_ram[0x347], 0xFF);
    EXPECT_EQ(Word(0x345), 0x0200);
    EXPECT_EQ(g_ram[0x320], 0x01) << "the request stays accepted";
    EXPECT_EQ(g_cpu.S, kStackTop);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The time-out step and the reset.

TEST_F(Range01E000, WaitStepCountsAndReportsTheLimitInTheCarry) {
  struct Case {
    RecompFn fn;
    uint8_t m, x;
    uint16_t before, after, y;
    uint8_t carry;
  } cases[] = {
      {fn_01_F153_M0X0, 0, 0, 0x01FF, 0x0200, 0x0200, 1},
      {fn_01_F153_M0X0, 0, 0, 0xFFFF, 0x0000, 0x0000, 0},
      {fn_01_F153_M0X0, 0, 0, 0x0005, 0x0006, 0x0006, 0},
      {fn_01_F153_M1X1, 1, 1, 0x01FF, 0x0200, 0x0000, 1},
      {fn_01_F153_M1X1, 1, 1, 0x1000, 0x1001, 0x0001, 1},
      {fn_01_F153_M1X1, 1, 1, 0x0005, 0x0006, 0x0006, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.before);
    GuestState st = Jsl();
    st.call_size = 2;
    st.m = c.m;
    st.xf = c.x;
    st.d = 0x0300;
    st.a = 0x1234;
    st.x = 0x0056;
    st.c = !c.carry;
    st.ram[0x345] = (uint8_t)c.before;
    st.ram[0x346] = (uint8_t)(c.before >> 8);
    ASSERT_EQ(Call(c.fn, st), 0u);
    EXPECT_EQ(Word(0x345), c.after);
    EXPECT_EQ(g_cpu.c_flag, c.carry);
    EXPECT_EQ(g_cpu.Y, c.y);
    EXPECT_EQ(g_cpu.m_flag, c.m);
    EXPECT_EQ(g_cpu.x_flag, c.x);
    EXPECT_EQ(g_cpu.A, 0x1234);
    EXPECT_EQ(g_cpu.X, 0x0056);
    EXPECT_EQ(g_cpu.S, kStackTop);
    Shutdown();
  }
}

// The reset's state: called by JSR with 16-bit registers, D = $0300, DB =
// $01.
GuestState ResetState() {
  GuestState st = Jsl();
  st.call_size = 2;
  st.m = 0;
  st.xf = 0;
  st.d = 0x0300;
  st.db = 0x01;
  return st;
}

TEST_F(Range01E000, ResetClearsTheExchangeStateAndPorts1To3) {
  GuestState st = ResetState();
  for (int a = 0x320; a < 0x350; ++a) st.ram[a] = 0xAA;
  std::vector<RegWrite> w;
  ASSERT_EQ(Call(fn_01_F16B_M0X0, st, {}, &w), 0u);
  const int cleared[] = {0x321, 0x322, 0x324, 0x325, 0x326, 0x327, 0x328, 0x329, 0x32A, 0x32B, 0x331,
                         0x332, 0x333, 0x334, 0x335, 0x336, 0x337, 0x338, 0x347, 0x34F};
  const int kept[] = {0x320, 0x323, 0x330, 0x339, 0x340, 0x345, 0x346, 0x348};
  for (int a : cleared) EXPECT_EQ(g_ram[a], 0x00) << std::hex << a;
  for (int a : kept) EXPECT_EQ(g_ram[a], 0xAA) << std::hex << a;
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0], (RegWrite{0x01, 0x2142, 0x00}));
  EXPECT_EQ(w[1], (RegWrite{0x01, 0x2143, 0x00}));
  EXPECT_EQ(w[2], (RegWrite{0x01, 0x2141, 0x00}));
  EXPECT_EQ(g_cpu.m_flag, 1);
  EXPECT_EQ(g_cpu.x_flag, 1);
}

// The reset leaves the flags other than M and X as they were: the carry
// among them.
TEST_F(Range01E000, ResetKeepsTheCarry) {
  for (uint8_t carry : {0, 1}) {
    SCOPED_TRACE((int)carry);
    GuestState st = ResetState();
    st.c = carry;
    ASSERT_EQ(Call(fn_01_F16B_M0X0, st), 0u);
    EXPECT_EQ(g_cpu.c_flag, carry);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// Request dispatch and staging, with the boot ROM on port 0 ($AA, never the
// port-0 byte $00 here), so the exchange only writes the finishing value.

GuestState Unanswered(const Cells &cells) {
  GuestState st = Jsl();
  st.apu = kApuIpl;
  Poke(&st, cells);
  return st;
}

TEST_F(Range01E000, RequestBytesChooseThePath) {
  struct Case {
    const char *what;
    Cells before, after;
  } cases[] = {
      {"request 0 resets the interface", {{0x320, 0x80}, {0x321, 0x85}, {0x328, 5}, {0x32B, 5}},
       {{0x320, 0x00}, {0x321, 0x00}, {0x328, 0}, {0x32B, 0}, {0x331, 0xFC}, {0x332, 0x80},
        {0x333, 0x80}, {0x334, 0x80}, {0x34F, 0xFF}}},
      {"command $85", {{0x320, 0x01}, {0x321, 0x85}}, {{0x321, 0x05}, {0x331, 0xF7}}},
      {"command $80", {{0x320, 0x01}, {0x321, 0x80}, {0x331, 0x12}}, {{0x321, 0x00}, {0x331, 0xFC}}},
      {"command 5 stays", {{0x320, 0x01}, {0x321, 0x05}, {0x331, 0x12}}, {{0x321, 0x05}, {0x331, 0x12}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RegWrite> w;
    ASSERT_EQ(Call(fn_01_EC00_M1X0, Unanswered(c.before), {}, &w), 0u);
    for (auto &cell : c.after) EXPECT_EQ(g_ram[cell.first], cell.second) << std::hex << cell.first;
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], (RegWrite{0x01, 0x2140, 0xC0})) << "the finish only";
    EXPECT_EQ(g_ram[0x330], 0xC0);
    Shutdown();
  }
}

TEST_F(Range01E000, NoRequestEverMadeReturnsAtOnce) {
  GuestState st = Unanswered({{0x320, 0x00}, {0x321, 0x85}});
  st.d = 0x1234;
  st.db = 0x7E;
  std::vector<RegWrite> w;
  ASSERT_EQ(Call(fn_01_EC00_M1X0, st, {}, &w), 0u);
  EXPECT_TRUE(w.empty());
  EXPECT_EQ(g_cpu.A, 0x0300);
  EXPECT_EQ(g_cpu.D, 0x1234);
  EXPECT_EQ(g_cpu.DB, 0x7E);
  EXPECT_EQ(g_ram[0x321], 0x85);
  EXPECT_EQ(g_cpu.S, kStackTop);
}

TEST_F(Range01E000, StagingCopiesMaskedBytesBelowFC) {
  struct Case {
    const char *what;
    Cells before, after;
  } cases[] = {
      {"empty mask", {{0x326, 0x00}, {0x322, 0x11}, {0x331, 0x77}, {0x334, 0x77}},
       {{0x331, 0x77}, {0x334, 0x77}}},
      {"every byte", {{0x326, 0xF0}, {0x322, 0x11}, {0x323, 0x22}, {0x324, 0x33}, {0x325, 0x44}},
       {{0x334, 0x11}, {0x331, 0x22}, {0x332, 0x33}, {0x333, 0x44}, {0x326, 0x00}}},
      {"the last command and $FC-$FF stay out",
       {{0x326, 0xF0}, {0x322, 0x05}, {0x339, 0x05}, {0x323, 0xFC}, {0x324, 0xFF}, {0x325, 0xFE},
        {0x331, 0x77}, {0x332, 0x77}, {0x333, 0x77}, {0x334, 0x77}},
       {{0x331, 0x77}, {0x332, 0x77}, {0x333, 0x77}, {0x334, 0x77}, {0x326, 0x00}}},
      {"bit 0 of $0327", {{0x327, 0x03}, {0x326, 0x00}}, {{0x327, 0x02}, {0x335, 0x02}}},
      {"$FC as the first byte stays out", {{0x326, 0x80}, {0x322, 0xFC}, {0x339, 0x05}, {0x334, 0x77}},
       {{0x334, 0x77}}},
      {"$FC as the third and fourth bytes stays out",
       {{0x326, 0x30}, {0x324, 0xFC}, {0x325, 0xFC}, {0x332, 0x77}, {0x333, 0x77}}, {{0x332, 0x77}, {0x333, 0x77}}},
      {"$FB as the first byte goes in", {{0x326, 0x80}, {0x322, 0xFB}, {0x339, 0x05}, {0x334, 0x77}},
       {{0x334, 0xFB}}},
      {"bytes $80-$FB go in", {{0x326, 0xF0}, {0x322, 0x81}, {0x339, 0x05}, {0x323, 0x99}, {0x324, 0xA9}, {0x325, 0xB9}},
       {{0x334, 0x81}, {0x331, 0x99}, {0x332, 0xA9}, {0x333, 0xB9}, {0x326, 0x00}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GuestState st = Unanswered(c.before);
    st.m = st.xf = 1;
    st.d = 0x0300;
    st.db = 0x01;
    st.push_bytes = {0x20, 0x00, 0x00, 0x00};
    ASSERT_EQ(Call(fn_01_EC60_M1X1, st), 0u);
    for (auto &cell : c.after) EXPECT_EQ(g_ram[cell.first], cell.second) << std::hex << cell.first;
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// The exchange: budgets by the latched scanline, the packets, the stream.

// A queued item 2 (137 bytes) with rate $8C; the sound program answers.
struct Exchange {
  int chunk = -1;       // bytes of the chunk sent (-1: none)
  bool packets = false; // the two command packets went out
};
Exchange RunExchange(uint16_t line, uint8_t window, uint8_t rate) {
  GuestState st = Jsl();
  st.apu = kApuEcho;
  Poke(&st, {{0x320, 0x01}, {0x321, 0x00}, {0x326, 0x00}, {0x327, 0x00}, {0x001, window},
             {0x70E, rate}, {0x328, 0x82}, {0x329, 0}, {0x337, 0}, {0x338, 0}});
  std::vector<RegWrite> w;
  uint32_t r = Call(fn_01_EC00_M1X0, st, [&] {
    g_snes->beamLine = line;
    g_snes->beamClock = 0;
  }, &w);
  EXPECT_EQ(r, 0u);
  Exchange e;
  for (const RegWrite &x : w) e.packets |= x.addr == 0x2141;
  if (g_ram[0x328] != 0x82) e.chunk = g_ram[0x337];
  return e;
}

TEST_F(Range01E000, ScanlineGivesThePacketBudget) {
  struct Case {
    uint16_t line;
    uint8_t window, rate;
    bool packets;
    int chunk;
  } cases[] = {
      {0x040, 0, 0, true, -1},   // budget 0: packets, no data
      {0x041, 0, 0, false, -1},  // idle packet
      {0x0A0, 0, 0, false, -1},  // line 160, below $E0: idle
      {0x020, 0, 0, true, 63},   // budget $20: n = 29, 116 x 140 / 256
      {0x020, 0, 1, true, 47},   // rate $69: 116 x 105 / 256
      {0x0E0, 0, 1, true, 103},  // rate $69, n = 63: 252 x 105 / 256
      {0x0E0, 0, 0, true, 137},  // budget $66: n = 63, the whole item
      {0x105, 0, 0, true, 135},  // line 261: budget $41, n = 62
      {0x103, 0, 0, true, 137},  // line 259: budget $43, n = 64 held to 63
      {0x0D2, 1, 0, true, -1},   // window: budget 0
      {0x0D3, 1, 0, false, -1},  // window: idle
      {0x010, 1, 0, true, 137},  // window: budget $C2
      {0x100, 1, 0, false, -1},  // window, line 256: idle
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "line " << c.line << " window " << (int)c.window);
    Exchange e = RunExchange(c.line, c.window, c.rate);
    EXPECT_EQ(g_ram[0x348], (uint8_t)c.line);
    EXPECT_EQ(e.packets, c.packets);
    EXPECT_EQ(e.chunk, c.chunk);
    Shutdown();
  }
}

// Request 0 clears the queue and then exchanges as every call does: at line
// $20 the budget $20 leaves n = 29 for the multiplier (4 n = $74) with the
// rate $8C; with the D flag set on entry the budget's SBC and ADC work in
// decimal, as the CPU does: $20 + $FC + 1 gives $83, held to $3F (4 x $3F = $FC).
TEST_F(Range01E000, RequestZeroHandsTheMultiplierItsBudget) {
  for (uint8_t dec : {0, 1}) {
    SCOPED_TRACE((int)dec);
    GuestState st = Jsl();
    st.apu = kApuEcho;
    st.dec = dec;
    Poke(&st, {{0x320, 0x80}, {0x001, 0x00}, {0x70E, 0x00}});
    std::vector<RegWrite> w;
    ASSERT_EQ(Call(fn_01_EC00_M1X0, st, [] {
      g_snes->beamLine = 0x20;
      g_snes->beamClock = 0;
    }, &w), 0u);
    std::vector<uint8_t> wrmpya, wrmpyb;
    for (const RegWrite &x : w) {
      if (x.addr == 0x4202) wrmpya.push_back(x.value);
      if (x.addr == 0x4203) wrmpyb.push_back(x.value);
    }
    EXPECT_EQ(wrmpya, std::vector<uint8_t>{(uint8_t)(dec ? 0xFC : 0x74)});
    EXPECT_EQ(wrmpyb, std::vector<uint8_t>{0x8C});
    EXPECT_EQ(g_ram[0x328], 0x00);  // the queue cleared
    Shutdown();
  }
}

TEST_F(Range01E000, StreamedBlockTravelsInChunksAndMovesTheQueue) {
  // Item 1: 300 bytes at $02:9301 for the sound processor's $3100, budget
  // 137 a call: 137, 137, 26.
  const std::vector<uint8_t> &img = GuestImage();
  GuestState st = Jsl();
  st.apu = kApuEcho;
  Poke(&st, {{0x320, 0x01}, {0x321, 0x00}, {0x326, 0x00}, {0x327, 0x00}, {0x001, 0},
             {0x70E, 0}, {0x328, 0x81}, {0x329, 0x83}, {0x32A, 0}, {0x337, 0}, {0x338, 0}});
  ASSERT_EQ(Call(fn_01_EC00_M1X0, st, [] { g_snes->beamLine = 0xE0; }), 0u);
  EXPECT_EQ(g_ram[0x328], 0x01) << "in progress";
  EXPECT_EQ(g_ram[0x337], 137);
  EXPECT_EQ(Word(0x343), 300 - 137);
  EXPECT_EQ(Word(0x341), 0x9301 - 1 + 137);
  // The start packet: count, length; then the destination with the last
  // byte of the chunk; the data in falling address order.
  std::vector<Message> log = SoundLog();
  ASSERT_GE(log.size(), 4u);
  const Message &start = log[log.size() - 48];
  EXPECT_EQ(start.p1, 137);
  EXPECT_EQ(start.p2 | start.p3 << 8, 300);
  const Message &first = log[log.size() - 47];
  EXPECT_EQ(first.p1 | first.p2 << 8, 0x3100);
  EXPECT_EQ(first.p3, img[Rom(0x029301) + 136]);
  // Two more calls finish it; the queue moves up.
  for (int call = 0; call < 2; ++call) {
    GuestState next = Jsl();
    next.apu = kApuEcho;
    next.ram.assign(g_ram, g_ram + sizeof(g_ram));
    ASSERT_EQ(Call(fn_01_EC00_M1X0, next, [] { g_snes->beamLine = 0xE0; }), 0u);
  }
  EXPECT_EQ(g_ram[0x328], 0x83);
  EXPECT_EQ(g_ram[0x329], 0x00);
  EXPECT_EQ(g_ram[0x337], 300 - 2 * 137);
  EXPECT_EQ(Word(0x343), 0);
}

TEST_F(Range01E000, StreamedBlockShorterThanTheBudgetEndsInItsFirstCall) {
  // Items 3 and 5 of the image's catalogue (1 and 103 bytes) against the
  // budget 137: one chunk of the whole length, the head cleared, the queue
  // not moved, nothing left.
  struct Case {
    uint8_t item;
    uint8_t length;
  } cases[] = {{3, 1}, {5, 103}};
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.item);
    GuestState st = Jsl();
    st.apu = kApuEcho;
    Poke(&st, {{0x320, 0x01}, {0x321, 0x00}, {0x326, 0x00}, {0x327, 0x00}, {0x001, 0}, {0x70E, 0},
               {0x328, (uint8_t)(0x80 | c.item)}, {0x329, 0x83}, {0x32A, 0}, {0x337, 0}, {0x338, 0},
               {0x343, 0x55}, {0x344, 0x00}});
    ASSERT_EQ(Call(fn_01_EC00_M1X0, st, [] { g_snes->beamLine = 0xE0; }), 0u);
    EXPECT_EQ(g_ram[0x328], 0x00);
    EXPECT_EQ(g_ram[0x329], 0x83);
    EXPECT_EQ(g_ram[0x337], c.length);
    EXPECT_EQ(Word(0x343), 0);
    // The start packet: the count and the length.
    std::vector<Message> log = SoundLog();
    bool start = false;
    for (const Message &m : log) start |= m.p1 == c.length && (m.p2 | m.p3 << 8) == c.length;
    EXPECT_TRUE(start);
    Shutdown();
  }
}

// The port-0 handshake of a streamed chunk: the start packet toggles bits
// 7 and 0 of the port-0 byte, every later packet (the end of the chunk
// included) bit 7 alone, from the start's byte with bit 0 cleared.
TEST_F(Range01E000, StreamedChunkTogglesPortZeroPerPacket) {
  GuestState st = Jsl();
  st.apu = kApuEcho;
  Poke(&st, {{0x320, 0x01}, {0x321, 0x00}, {0x326, 0x00}, {0x327, 0x00}, {0x001, 0}, {0x70E, 0},
             {0x328, 0x85}, {0x329, 0x83}, {0x32A, 0}, {0x337, 0}, {0x338, 0}});
  std::vector<RegWrite> w;
  ASSERT_EQ(Call(fn_01_EC00_M1X0, st, [] { g_snes->beamLine = 0xE0; }, &w), 0u);
  // The command packets ($B0, $30), the start, the data packets and the end
  // of the chunk, then the finish ((P & $C7) ^ $C0).
  std::vector<uint8_t> seq = Announced(Port0Writes(w));
  ASSERT_GE(seq.size(), 6u);
  EXPECT_EQ(seq[0], 0xB0);
  EXPECT_EQ(seq[1], 0x30);
  EXPECT_EQ(seq[2], seq[1] ^ 0x81) << "the start";
  EXPECT_EQ(seq[3], (seq[2] & 0xFE) ^ 0x80) << "the first data packet";
  for (size_t i = 4; i + 1 < seq.size(); ++i) EXPECT_EQ(seq[i], seq[i - 1] ^ 0x80) << i;
  EXPECT_EQ(seq.back(), (seq[seq.size() - 2] & 0xC7) ^ 0xC0) << "the finish";
  EXPECT_EQ(g_ram[0x330], seq.back());
}

TEST_F(Range01E000, FinishTogglesBits6And7AndClearsBits3To5) {
  // APUIO0 (the boot ROM's $AA) differs from the port-0 byte P: the exchange
  // only finishes, with (P & $C7) ^ $C0.
  struct Case {
    uint8_t p, after;
  } cases[] = {{0x07, 0xC7}, {0x3D, 0xC5}, {0xC1, 0x01}};
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.p);
    GuestState st = Jsl();
    st.apu = kApuIpl;
    Poke(&st, {{0x320, 0x01}, {0x330, c.p}});
    std::vector<RegWrite> w;
    ASSERT_EQ(Call(fn_01_EC00_M1X0, st, {}, &w), 0u);
    EXPECT_EQ(Port0Writes(w), std::vector<uint8_t>{c.after});
    EXPECT_EQ(g_ram[0x330], c.after);
    Shutdown();
  }
}

// ---------------------------------------------------------------------------
// Data sets: the headers of each block as the sound program saw them.

std::vector<Message> RunSet(uint8_t n) {
  GuestState st = Jsl();
  st.apu = kApuEcho;
  Poke(&st, {{0x320, (uint8_t)(0x80 | n)}});
  EXPECT_EQ(Call(fn_01_EC00_M1X0, st), 0u);
  EXPECT_EQ(g_ram[0x320], n);
  return SoundLog();
}

// The idle packet of $01:ECBF (scanline 256 or later, or past $D2):
// APUIO0 = ($0330 OR $20) XOR $80, then the plain finish ($EE16) without a
// wait: (that AND $C7) XOR $C0; both kept in $0330. On its case lines.
TEST_F(Range01E000, IdlePacketAndPlainFinishSetTheirPortBits) {
  int idle = 0;
  for (const GuestState &st : CaseStates(0x01ECBF, "M1X1")) {
    if (!(st.a & 1) && st.ram[0x348] <= 0xD2) continue;
    ++idle;
    RunResult r;
    ASSERT_TRUE(RunThroughRow(0x01ECBF, st, &r));
    const std::vector<uint8_t> p0 = Port0Writes(r.writes);
    const uint8_t first = (uint8_t)((st.ram[0x330] | 0x20) ^ 0x80);
    const uint8_t last = (uint8_t)((first & 0xC7) ^ 0xC0);
    EXPECT_EQ(p0, (std::vector<uint8_t>{first, last}));
    EXPECT_EQ(r.ram[0x330], last);
    Shutdown();
  }
  EXPECT_GE(idle, 2);
}

// The two command packets of $01:ECE2, on its case lines: APUIO0 = ($0330
// OR $30) XOR $80 for packet A, then that XOR $80 for packet B, each
// written and kept in $0330 before the next.
TEST_F(Range01E000, CommandPacketsSetTheirPortBits) {
  int lines = 0;
  for (const GuestState &st : CaseStates(0x01ECE2, "M1X1")) {
    ++lines;
    RunResult r;
    ASSERT_TRUE(RunThroughRow(0x01ECE2, st, &r));
    const std::vector<uint8_t> p0 = Port0Writes(r.writes);
    const uint8_t a = (uint8_t)((st.ram[0x330] | 0x30) ^ 0x80);
    ASSERT_GE(p0.size(), 2u);
    EXPECT_EQ(p0[0], a);
    EXPECT_EQ(p0[1], (uint8_t)(a ^ 0x80));
    Shutdown();
  }
  EXPECT_GE(lines, 4);
}

// At an exchange without a new command ($0334 = 0) the last command $0339
// is cleared when APUIO3 reads $FF and kept when it reads anything else.
uint8_t s_port3;
void Port3Answers() { g_snes->apu->portToCpu[3] = s_port3; }
TEST_F(Range01E000, LastCommandClearedOnlyByAnFFOnPortThree) {
  std::vector<GuestState> lines = CaseStates(0x01ECE2, "M1X1");
  ASSERT_FALSE(lines.empty());
  for (uint8_t port3 : {0xFF, 0xFE, 0x7F, 0x00}) {
    GuestState st = lines.front();
    st.ram[0x0334] = 0x00;
    st.ram[0x0339] = 0x5A;
    s_port3 = port3;
    RunResult r = RunNative(0x01ECE2, fn_01_ECE2_M1X1, st, Port3Answers);
    EXPECT_EQ(r.ram[0x0339], port3 == 0xFF ? 0x00 : 0x5A) << std::hex << (int)port3;
    Shutdown();
  }
}

// The register writes of $01:EC00 sending data set SET to the sound unit
// (request $80 | SET); false when the call does not return 0.
bool SendDataSet(uint8_t set, std::vector<RegWrite> *w) {
  GuestState st = Jsl();
  st.apu = kApuEcho;
  Poke(&st, {{0x320, (uint8_t)(0x80 | set)}});
  return Call(fn_01_EC00_M1X0, st, {}, w) == 0u;
}

// Each entry of a data set has its length divided by 129 (WRDIVB $81) for
// its unit count, catalogue items and direct entries alike, and its pad
// count by 3 after that.
TEST_F(Range01E000, DataSetEntriesDivideTheirLengthsBy129) {
  for (uint8_t set : {4, 6, 7}) {
    SCOPED_TRACE((int)set);
    std::vector<RegWrite> w;
    ASSERT_TRUE(SendDataSet(set, &w));
    std::vector<uint8_t> divisors;
    for (const RegWrite &x : w)
      if (x.addr == 0x4206) divisors.push_back(x.value);
    // Each entry's length by 129, then (for the entries with a pad) its pad
    // count by 3.
    ASSERT_FALSE(divisors.empty());
    EXPECT_EQ(divisors[0], 0x81);
    for (size_t i = 1; i < divisors.size(); ++i)
      EXPECT_TRUE(divisors[i] == 0x81 || (divisors[i] == 0x03 && divisors[i - 1] == 0x81)) << i;
    Shutdown();
  }
}

// Each entry's block goes out through its source bank ($02 for every item of
// the catalogue), starting at the port that the remainder it sent on APUIO3
// names (0: APUIO1, 1: APUIO2, 2: APUIO3); the code around the blocks runs
// with DB = $01.
TEST_F(Range01E000, DataSetBlocksStartAtThePortTheirRemainderNames) {
  for (uint8_t set : {2, 4, 6, 7}) {
    SCOPED_TRACE((int)set);
    std::vector<RegWrite> w;
    ASSERT_TRUE(SendDataSet(set, &w));
    int blocks = 0, remainder = -1;
    uint8_t bank = 0x01;
    for (const RegWrite &x : w) {
      EXPECT_TRUE(x.bank == 0x01 || x.bank == 0x02) << std::hex << (int)x.bank << " " << x.addr;
      if (x.bank == 0x01 && x.addr == 0x2143) remainder = x.value;
      if (x.bank == 0x02 && bank == 0x01) {
        ASSERT_GE(remainder, 0);
        ASSERT_LE(remainder, 2);
        EXPECT_EQ(x.addr, 0x2141 + remainder) << blocks;
        ++blocks;
      }
      bank = x.bank;
    }
    EXPECT_GT(blocks, 0);
    Shutdown();
  }
}

TEST_F(Range01E000, DataSetHeadersCarryUnitsPadAndDestination) {
  struct Case {
    uint8_t set;
    uint8_t code, units, pad;
    uint16_t dest;
    size_t messages;  // preamble, headers, data and the end
  } cases[] = {
      {4, 0x02, 1, 128, 0x3A00 - 128, 2 + 2 + 1 + 1},  // one byte, to APUIO3
      {6, 0x02, 2, 0, 0x3B00, 2 + 2 + 86 + 1},        // two whole units
      {5, 0x02, 1, 128, (uint16_t)(0x0010 - 128), 2 + 2 + 1 + 1}, // below the pad: wraps, next entry early
      {7, 0x83, 1, 128, 0x3300 - 128, 2 + 2 + 1 + 1}, // catalogue item 3
  };
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.set);
    std::vector<Message> log = RunSet(c.set);
    ASSERT_EQ(log.size(), c.messages);
    EXPECT_EQ(log[0].p1, 0xFD);
    EXPECT_EQ(log[1].p1, 0x00);
    EXPECT_EQ(log[2].p1, c.code);
    EXPECT_EQ(log[2].p2, c.units);
    EXPECT_EQ(log[2].p3, c.pad);
    EXPECT_EQ((uint16_t)(log[3].p1 | log[3].p2 << 8), c.dest);
    EXPECT_EQ(log[3].p3, c.pad % 3);
    EXPECT_EQ(log.back().p1, 0x00) << "end of the list";
    // From the first header to the end every message toggles bit 7 of the
    // port-0 byte alone; after the end, bits 3-5 cleared and bit 6 toggled,
    // without a wait.
    for (size_t i = 2; i < log.size(); ++i) EXPECT_EQ(log[i].p0, log[i - 1].p0 ^ 0x80) << i;
    EXPECT_EQ(g_ram[0x330], (log.back().p0 & 0xC7) ^ 0x40);
    EXPECT_EQ(g_ram[0x347], 0x00);
    Shutdown();
  }
  // An empty list: the preamble and the end only.
  EXPECT_EQ(RunSet(3).size(), 3u);
}

std::vector<uint8_t> g_staged_31;
void NoteStaged31(uint32_t off) {
  if (off == 0x0331) g_staged_31.push_back(g_ram[0x0331]);
}
void WatchStaged31() { WatchStores(0x0331, 1, NoteStaged31); }

// The data set's port-0 bytes keep bit 0 of the acknowledged value: the
// preamble's ($0330 OR $30) XOR $80, its second message's (that AND $C7)
// XOR $80, the end's AND $C7 and XOR $40. The preamble stages $FD without
// bit 7, $7D, in $0331 (cleared again by $01:F16B at the end).
TEST_F(Range01E000, DataSetPortBytesKeepBitZeroAndThePreambleStages7D) {
  GuestState st = Jsl();
  st.apu = kApuEcho;
  Poke(&st, {{0x320, 0x84}, {0x330, 0x01}});
  g_staged_31.clear();
  EXPECT_EQ(Call(fn_01_EC00_M1X0, st, WatchStaged31), 0u);
  std::vector<Message> log = SoundLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0].p0, 0xB1);
  EXPECT_EQ(log[1].p0, 0x01);
  EXPECT_EQ(log.back().p0 & 0x01, 0x01);
  EXPECT_EQ(g_ram[0x330], (log.back().p0 & 0xC7) ^ 0x40);
  ASSERT_FALSE(g_staged_31.empty());
  EXPECT_EQ(g_staged_31.front(), 0x7D);
  Shutdown();
}

// ---------------------------------------------------------------------------
// The register stores of each entry's first case line against the values
// the routines' descriptions give (a wrong immediate in the image runs the
// same in both engines of the differential runs), DB = $01: the sequence
// start $E2BF reads record [$07E4] back through $D191, whose look-up $AD3A
// multiplies the number by $80; the page set-ups upload the map buffer's
// halves through $D774 and $D79C.

TEST(Range01E000Writes, RecordReadBackAndPageUploads) {
  CheckFirstCaseWrites({
      {0x01E2BF,
       [](const GuestState &st, WriteLog *w) {
         w->bank = 0x01;
         if (st.ram[0x07E4] != 0) GuardedMultiplyWrites(st, 0x80, st.ram[0x07E4], w);
       }},
      {0x01E595, BothHalvesUploaded},
      {0x01E69B, BothHalvesUploaded},
  });
}

}  // namespace
}  // namespace gamecode::range_01E000
