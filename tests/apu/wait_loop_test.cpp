// Loops that wait on the CPU ports: the clock loop counts the passes of such
// a loop many at a time. Each program here runs once a clock at a time and
// once in pieces of many clocks, with the same CPU port writes arriving; both
// must leave the same unit and the same port-read counts and events.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/state_stream.h"
#include "snes/apu.h"
#include "snes/audio_trace.h"
#include "snes/spc.h"

namespace {

// Port writes every 600 clocks, a port at a time, with values the programs
// wait for ($33, $CC, 0, an odd bit 0) among others.
Apu *with_port_writes(Apu *apu) {
  static const uint8_t kValues[8] = {0x33, 0x00, 0xCC, 0x01, 0x33, 0x80, 0x00, 0xFF};
  for (int i = 0; i < 48; i++) {
    const uint64_t guest = 300 + static_cast<uint64_t>(i) * 600;
    EXPECT_TRUE(apu_schedulePortWrite(apu, static_cast<uint8_t>(i & 3), kValues[(i / 4) % 8], guest));
  }
  return apu;
}

Apu *wait_unit_with(const std::vector<uint8_t> &code) {
  Apu *apu = apu_init();
  if (!apu) return nullptr;
  apu_reset(apu);
  memcpy(apu->audioRam + 0x200, code.data(), code.size());
  apu->spc->pc = 0x200;
  return with_port_writes(apu);
}

// The boot program's own waits: for $CC on port 0, then the transfer's.
Apu *boot_rom() {
  Apu *apu = apu_init();
  if (!apu) return nullptr;
  apu_reset(apu);
  return with_port_writes(apu);
}

// Three instructions on port 0, left for a pass that writes.
Apu *load_compare_branch() {
  return wait_unit_with({
      0xE4, 0xF4,  // $0200: MOV A,$F4
      0x68, 0x33,  // CMP A,#$33
      0xD0, 0xFA,  // BNE $0200
      0xC4, 0xF5,  // MOV $F5,A
      0x3D,        // INC X
      0xD8, 0xF6,  // MOV $F6,X
      0x2F, 0xF3,  // BRA $0200
  });
}

// Two ports in one read and a bit test of a third.
Apu *word_and_bit_test() {
  return wait_unit_with({
      0xBA, 0xF4,        // $0200: MOVW YA,$F4
      0x13, 0xF6, 0xFB,  // BBC $F6.0,$0200
      0xC4, 0xF7,        // MOV $F7,A
      0x2F, 0xF7,        // BRA $0200
  });
}

// With the direct page at $0100, d = $F5 is plain RAM (the port is read by
// its absolute address); the registers settle only on the second pass,
// longer than a pass may be tested.
Apu *settling_in_page_one() {
  Apu *apu = wait_unit_with({
      0x40,              // $0200: SETP
      0x7D,              // $0201: MOV A,X
      0xFD,              // MOV Y,A
      0xCD, 0x05,        // MOV X,#5
      0xE5, 0xF4, 0x00,  // MOV A,!$00F4
      0x7E, 0xF5,        // CMP Y,$F5 ($01F5)
      0xD0, 0xF5,        // BNE $0201
      0xEF,              // SLEEP
  });
  if (apu) apu->audioRam[0x1F5] = 7;
  return apu;
}

// A wait on timer 2's output: the timer read keeps it from being counted at
// once; between timer steps a port compare.
Apu *timer_wait() {
  return wait_unit_with({
      0x8F, 0x02, 0xFC,  // $0200: MOV $FC,#2
      0x8F, 0x04, 0xF1,  // MOV $F1,#4: timer 2 on
      0xE4, 0xFF,        // $0206: MOV A,$FF
      0xF0, 0xFC,        // BEQ $0206
      0xE4, 0xF4,        // MOV A,$F4
      0x64, 0xF5,        // CMP A,$F5
      0xD0, 0xF6,        // BNE $0206
      0x2F, 0xF4,        // BRA $0206
  });
}

// One-instruction, two-instruction and four-instruction waits, with an
// absolute port read and a jump.
Apu *compare_branch_forms() {
  return wait_unit_with({
      0xE8, 0x00,        // $0200: MOV A,#0
      0x2E, 0xF4, 0xFD,  // $0202: CBNE $F4,$0202
      0x78, 0xCC, 0xF5,  // CMP $F5,#$CC
      0xD0, 0xF8,        // BNE $0202
      0xEC, 0xF6, 0x00,  // MOV Y,!$00F6
      0x5F, 0x02, 0x02,  // JMP $0202
  });
}

std::vector<uint8_t> wait_unit_image(Apu *apu) {
  std::vector<uint8_t> buf(65576 + 33664 + 15);
  RtlStateStream w = rtl_stream_memory_writer(buf.data(), buf.size());
  apu_saveload(apu, &w);
  EXPECT_FALSE(w.failed);
  buf.push_back(apu->spc->opCycles);
  return buf;
}

// What the port hooks count, and the port events they logged.
struct WaitPortTrace {
  uint64_t reads, logged, writes, overwrites[4];
  std::vector<uint8_t> events;  // kind, port, value of each
  bool operator==(const WaitPortTrace &) const = default;
};

WaitPortTrace wait_port_trace() {
  AudioTraceStats st;
  audio_trace_get_stats(&st);
  WaitPortTrace t{st.spc_port_reads, st.spc_port_reads_logged, st.spc_port_writes,
              {st.port_overwrites[0], st.port_overwrites[1], st.port_overwrites[2],
               st.port_overwrites[3]},
              {}};
  std::vector<AudioTracePortEvent> ev(4096);
  uint64_t oldest = 0, total = 0;
  const uint32_t n = audio_trace_copy_port_events(0, 4096, ev.data(), &oldest, &total);
  for (uint32_t i = 0; i < n; i++) t.events.insert(t.events.end(), {ev[i].kind, ev[i].port, ev[i].value});
  return t;
}

struct WaitCheckpoint {
  std::vector<uint8_t> state;
  WaitPortTrace trace;
};

class WaitLoops : public ::testing::TestWithParam<Apu *(*)()> {};

TEST_P(WaitLoops, PassesCountedTogetherEndAsOneClockAtATime) {
  // Pieces shorter than a pass, up to an S-DSP frame and past it, and long
  // runs across several port writes.
  const uint64_t pieces[] = {1, 3, 7, 9, 31, 32, 33, 100, 255, 997, 1500, 4099, 9000};
  std::vector<WaitCheckpoint> reference;
  audio_trace_reset();
  Apu *one = GetParam()();
  ASSERT_NE(one, nullptr);
  for (int round = 0; round < 2; round++)
    for (uint64_t n : pieces) {
      for (uint64_t i = 0; i < n; i++) apu_cycle(one);
      reference.push_back({wait_unit_image(one), wait_port_trace()});
    }
  EXPECT_EQ(one->queueHead, one->queueTail) << "every port write arrived";
  EXPECT_GT(reference.back().trace.reads, 200u) << "the program waited on the ports";
  apu_free(one);

  audio_trace_reset();
  Apu *many = GetParam()();
  ASSERT_NE(many, nullptr);
  size_t k = 0;
  uint64_t clock = 0;
  for (int round = 0; round < 2; round++)
    for (uint64_t n : pieces) {
      apu_cycles(many, n);
      clock += n;
      const WaitCheckpoint &ref = reference[k++];
      ASSERT_EQ(wait_unit_image(many), ref.state) << "at clock " << clock;
      const WaitPortTrace t = wait_port_trace();
      ASSERT_EQ(t.reads, ref.trace.reads) << "at clock " << clock;
      ASSERT_TRUE(t == ref.trace) << "at clock " << clock;
    }
  apu_free(many);
  audio_trace_reset();
}

INSTANTIATE_TEST_SUITE_P(Programs, WaitLoops,
                         ::testing::Values(boot_rom, load_compare_branch, word_and_bit_test,
                                           settling_in_page_one, timer_wait, compare_branch_forms));

}  // namespace
