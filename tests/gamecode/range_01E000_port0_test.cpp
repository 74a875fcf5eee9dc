// The hand-back messages of bank 01's sound-processor boot ($01:F029 to
// $01:F07E), with the port-0 byte's top bits set: each message is the
// stored port-0 byte put through its own mask and toggle, so bits 6 and 7
// of the byte reach the third message, ($0330 AND $C7) XOR $C0.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "harness.h"
#include "range_checks.h"
#include "runtime/common_cpu_infra.h"
#include "runtime/interp_tier.h"
#include "snes/bus_globals.h"

uint32_t fn_01_EC00_M1X0(CpuState *cpu);

namespace gamecode::range_01E000_port0 {
namespace {

class Range01E000Port0 : public ShutdownClearingDeadline {};

std::vector<uint8_t> *s_port0;
void NotePort0(uint8_t, uint16_t addr, uint16_t value, int) {
  if (s_port0 && addr == 0x2140) s_port0->push_back((uint8_t)value);
}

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
