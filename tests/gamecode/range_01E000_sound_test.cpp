// Bank 01's sound interface $01:EC00 on the reconstructed image: the
// hand-back messages of the sound-processor boot ($01:F029 to $01:F07E)
// with the port-0 byte's top bits set, and the source pointer of a block
// streamed in chunks whose budget is no decimal number.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"
#include "snes/snes.h"

uint32_t fn_01_EC00_M1X0(CpuState *cpu);

namespace gamecode::range_01E000_port0 {
namespace {

class Range01E000Port0 : public ShutdownClearingDeadline {};
using Range01E000Stream = Range01E000Port0;

std::vector<uint8_t> *s_port0;
void NotePort0(uint8_t, uint16_t addr, uint16_t value, int) {
  if (s_port0 && addr == 0x2140) s_port0->push_back((uint8_t)value);
}

// Zeroed work RAM (or KEEP's), entered by JSL with M=1, X=0 and the D flag
// clear, as the game calls $01:EC00; the echo program answers.
uint32_t CallInterface(const std::vector<uint8_t> *keep, uint16_t line,
                       std::initializer_list<std::pair<uint16_t, uint8_t>> pokes) {
  GuestState st;
  if (keep) st.ram = *keep;
  else st.ram.assign(sizeof(g_ram), 0);
  st.call_size = 3;
  st.apu = kApuEcho;
  st.dec = 0;
  for (const auto &p : pokes) st.ram[p.first] = p.second;
  BootNative();
  EnterState(st);
  g_cpu.PB = 0x01;
  g_snes->beamLine = line;
  g_snes->beamClock = 0;
  interp_tier_reset_hit_count();
  uint32_t r = 1;
  CallUnderBound(fn_01_EC00_M1X0, &r);
  return r;
}
uint16_t RamWord(uint16_t at) { return (uint16_t)(g_ram[at] | g_ram[at + 1] << 8); }

// $01:EC00 with the boot request $81 and a running sound program (the echo
// program answers every port-0 value), port-0 byte P: APUIO0 gets
// (P OR $30) XOR $80, then that AND $EF XOR $80, then that AND $C7 XOR $C0.
TEST_F(Range01E000Port0, HandBackMessagesKeepThePortBytesTopBits) {
  for (uint8_t p : {0x80, 0xC7, 0x48}) {
    SCOPED_TRACE((int)p);
    GuestState st;
    st.ram.assign(sizeof(g_ram), 0);
    st.call_size = 3;
    st.apu = kApuEcho;
    st.ram[0x320] = 0x81;
    st.ram[0x330] = p;
    BootNative();
    EnterState(st);
    g_cpu.PB = 0x01;
    interp_tier_reset_hit_count();
    std::vector<uint8_t> port0;
    s_port0 = &port0;
    cpu_set_reg_write_observer(NotePort0);
    uint32_t r = 1;
    CallUnderBound(fn_01_EC00_M1X0, &r);
    cpu_set_reg_write_observer(nullptr);
    s_port0 = nullptr;
    EXPECT_EQ(r, 0u);
    // Each poll writes its value once; runs of one value count once.
    std::vector<uint8_t> seq;
    for (uint8_t b : port0)
      if (seq.empty() || seq.back() != b) seq.push_back(b);
    const uint8_t first = (uint8_t)((p | 0x30) ^ 0x80);
    const uint8_t second = (uint8_t)((first & 0xEF) ^ 0x80);
    ASSERT_GE(seq.size(), 3u);
    EXPECT_EQ(seq[0], first);
    EXPECT_EQ(seq[1], second);
    EXPECT_EQ(seq[2], (uint8_t)((second & 0xC7) ^ 0xC0));
    Shutdown();
  }
}

}  // namespace
}  // namespace gamecode::range_01E000_port0

namespace gamecode::range_01E000_port0 {
namespace {

// Queued item 1 (300 bytes at $02:9301) at line $20 with the rate $69: the
// budget is 47 ($2F) bytes a call. Each chunk moves the source pointer $0341
// (the address less 1) on by the budget, a 16-bit ADC in binary (the caller's
// D flag, clear), and takes the budget off the length left at $0343: after
// the first call (a new block) $9300 + 47, after the second (a block in
// progress) $9300 + 94.
TEST_F(Range01E000Stream, ChunksMoveTheSourcePointerByTheBudget) {
  ASSERT_EQ(CallInterface(nullptr, 0x20, {{0x320, 0x01}, {0x321, 0x00}, {0x326, 0x00}, {0x327, 0x00},
                                          {0x001, 0x00}, {0x70E, 0x01}, {0x328, 0x81}, {0x329, 0x00},
                                          {0x337, 0x00}, {0x338, 0x00}}),
            0u);
  EXPECT_EQ(g_ram[0x328], 0x01) << "in progress";
  EXPECT_EQ(g_ram[0x337], 47);
  EXPECT_EQ(RamWord(0x341), 0x9300 + 47);
  EXPECT_EQ(RamWord(0x343), 300 - 47);
  const std::vector<uint8_t> after(g_ram, g_ram + sizeof(g_ram));
  Shutdown();
  ASSERT_EQ(CallInterface(&after, 0x20, {}), 0u);
  EXPECT_EQ(g_ram[0x337], 47);
  EXPECT_EQ(RamWord(0x341), 0x9300 + 94);
  EXPECT_EQ(RamWord(0x343), 300 - 94);
}

}  // namespace
}  // namespace gamecode::range_01E000_port0
