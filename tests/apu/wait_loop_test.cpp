// Loops that wait on the CPU ports: the clock loop counts the passes of such
// a loop many at a time. Each program here runs once a clock at a time and
// once in pieces of many clocks, with the same CPU port writes arriving; both
// must leave the same unit and the same port-read counts and events.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/state_stream.h"
#include "snes/apu.h"
#include "snes/audio_trace.h"
#include "snes/dsp.h"
#include "snes/spc.h"

namespace {

// Port writes every 600 clocks, a port at a time, with values the programs
// wait for ($33, $CC, 0, an odd bit 0) among others.
Apu *with_port_writes(Apu *apu, int writes = 48) {
  static const uint8_t kValues[8] = {0x33, 0x00, 0xCC, 0x01, 0x33, 0x80, 0x00, 0xFF};
  for (int i = 0; i < writes; i++) {
    const uint64_t guest = 300 + static_cast<uint64_t>(i) * 600;
    EXPECT_TRUE(apu_schedulePortWrite(apu, static_cast<uint8_t>(i & 3), kValues[(i / 4) % 8], guest));
  }
  return apu;
}

// The port writes the programs get: all 48, or (for the runs that break a
// kept loop) the first 7, the last at 3900 clocks.
int g_port_writes = 48;

Apu *wait_unit_with(const std::vector<uint8_t> &code) {
  Apu *apu = apu_init();
  if (!apu) return nullptr;
  apu_reset(apu);
  memcpy(apu->audioRam + 0x200, code.data(), code.size());
  apu->spc->pc = 0x200;
  return with_port_writes(apu, g_port_writes);
}

// The boot program's own waits: for $CC on port 0, then the transfer's.
Apu *boot_rom() {
  Apu *apu = apu_init();
  if (!apu) return nullptr;
  apu_reset(apu);
  return with_port_writes(apu, g_port_writes);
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

// A wait entered in the middle: the branch runs first with the flags of
// reset, so the first pass the probe sees does not come back to where it
// began.
Apu *entered_at_the_branch() {
  return wait_unit_with({
      0x2F, 0x04,        // $0200: BRA $0206
      0xE4, 0xF4,        // $0202: MOV A,$F4
      0x68, 0x33,        // CMP A,#$33
      0xD0, 0xFA,        // $0206: BNE $0202
      0xC4, 0xF5,        // MOV $F5,A
      0x3D,              // INC X
      0x2F, 0xF4,        // BRA $0202
  });
}

// A wait that ends parked on a branch to itself (port 0 is $33 from the
// first write on, 0 from the fifth).
Apu *parked_after_wait() {
  return wait_unit_with({
      0xE4, 0xF4,  // $0200: MOV A,$F4
      0x68, 0x00,  // CMP A,#0
      0xD0, 0xFA,  // BNE $0200
      0x2F, 0xFE,  // $0206: BRA $0206
  });
}

// A wait for port 1 to change, which then parks: port 1 holds 0 through
// the first seven writes.
Apu *parked_on_change() {
  return wait_unit_with({
      0xE4, 0xF5,        // $0200: MOV A,$F5
      0x2E, 0xF5, 0x02,  // $0202: CBNE $F5,$0207
      0x2F, 0xFB,        // BRA $0202
      0x2F, 0xFE,        // $0207: BRA $0207
  });
}

// The unit's saved state, then the cycles of its instruction in progress.
// The buffer has room for both from the start: a byte appended to it would
// copy the whole image again, a hundred thousand bytes for every piece of
// every run.
std::vector<uint8_t> wait_unit_image(Apu *apu) {
  constexpr size_t kStateBytes = 65576 + 33664 + 15;
  std::vector<uint8_t> buf(kStateBytes + 1);
  RtlStateStream w = rtl_stream_memory_writer(buf.data(), kStateBytes);
  apu_saveload(apu, &w);
  EXPECT_FALSE(w.failed);
  buf[kStateBytes] = apu->spc->opCycles;
  return buf;
}

// What the port hooks count, and the port events they logged.
struct WaitPortTrace {
  uint64_t reads, logged, writes, overwrites[4];
  std::vector<uint8_t> events;  // kind, port, value, frames before it (16 bits) of each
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
  // The S-DSP frames produced before each event place it among them.
  for (uint32_t i = 0; i < n; i++)
    t.events.insert(t.events.end(), {ev[i].kind, ev[i].port, ev[i].value,
                                     static_cast<uint8_t>(ev[i].sample),
                                     static_cast<uint8_t>(ev[i].sample >> 8)});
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
                                           settling_in_page_one, timer_wait, compare_branch_forms,
                                           entered_at_the_branch, parked_after_wait));

// ---- what a kept wait loop rests on, changed between two short runs ----------

// What happens to the unit between two runs, alike on both sides. The
// snapshots are each side's own, saved at the same clocks.
enum class Break {
  kPortNewValue,   // a CPU port write of another value
  kPortSameValue,  // a CPU port write of the value the port holds
  kPort1NewValue,  // the same as kPortNewValue on port 1
  kEchoOverLoop,   // S-DSP echo writes that land on the loop's code
  kEchoElsewhere,  // echo writes far from it
  kLoadEarlier,    // a snapshot from before the loop
  kLoadMidPass,    // a snapshot from a few clocks before, inside the loop
  kLoadOtherCode,  // the same registers with the loop's operand byte changed
  kReset,
};

struct BreakCase {
  const char *name;
  Apu *(*make)();
  Break what;
};

struct SideSnapshots {
  std::vector<uint8_t> earlier, midPass;
};

std::vector<uint8_t> save_unit(Apu *apu) {
  std::vector<uint8_t> buf(65576 + 33664 + 15);
  RtlStateStream w = rtl_stream_memory_writer(buf.data(), buf.size());
  apu_saveload(apu, &w);
  EXPECT_FALSE(w.failed);
  return buf;
}

void load_unit(Apu *apu, const std::vector<uint8_t> &buf) {
  RtlStateStream r = rtl_stream_memory_reader(buf.data(), buf.size());
  apu_saveload(apu, &r);
  EXPECT_FALSE(r.failed);
}

void apply_break(Apu *apu, Break what, const SideSnapshots &snaps) {
  switch (what) {
    case Break::kPortNewValue: apu_writePortNow(apu, 0, apu->portFromCpu[0] ^ 0x5A); break;
    case Break::kPortSameValue: apu_writePortNow(apu, 0, apu->portFromCpu[0]); break;
    case Break::kPort1NewValue: apu_writePortNow(apu, 1, apu->portFromCpu[1] ^ 0x5A); break;
    case Break::kEchoOverLoop:
    case Break::kEchoElsewhere:
      // One 4-byte frame at the page of the SPC700's pc, or 2 KiB at $8000.
      dsp_write(apu->dsp, 0x6D, what == Break::kEchoOverLoop ? apu->spc->pc >> 8 : 0x80);
      dsp_write(apu->dsp, 0x7D, what == Break::kEchoOverLoop ? 0 : 1);
      dsp_write(apu->dsp, 0x6C, 0x00);  // echo writes on
      break;
    case Break::kLoadEarlier: load_unit(apu, snaps.earlier); break;
    case Break::kLoadMidPass: load_unit(apu, snaps.midPass); break;
    case Break::kLoadOtherCode: {
      std::vector<uint8_t> buf = save_unit(apu);
      const uint16_t pc = apu->spc->pc;
      buf[static_cast<uint16_t>(pc + 1)] ^= 0x01;
      if (pc >= 0xFFC0) buf[65536] = 0;  // the boot ROM's code read from RAM
      load_unit(apu, buf);
      break;
    }
    case Break::kReset: apu_reset(apu); break;
  }
}

// FNV-1a over 8-byte words, the tail zero-filled.
// The whole words are read at a constant size (one load, where a variable
// size is a library call a word in the sanitizer build), and unchecked: the
// hash reads only the vector's own bytes, a hundred thousand of them for
// every piece of every run.
__attribute__((no_sanitize("address"))) uint64_t fnv1a(const std::vector<uint8_t> &bytes,
                                                         uint64_t h = 1469598103934665603ull) {
  const uint8_t *const p = bytes.data();
  const size_t n = bytes.size(), whole = n / 8 * 8;
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t w;
    memcpy(&w, p + i, 8);
    h = (h ^ w) * 1099511628211ull;
  }
  if (whole < n) {
    uint64_t w = 0;
    memcpy(&w, p + whole, n - whole);
    h = (h ^ w) * 1099511628211ull;
  }
  return h;
}

// The unit's image and the port trace, as one digest.
uint64_t unit_digest(Apu *apu) {
  const WaitPortTrace t = wait_port_trace();
  std::vector<uint8_t> counts(sizeof(uint64_t) * 7);
  const uint64_t v[7] = {t.reads,         t.logged,        t.writes,       t.overwrites[0],
                         t.overwrites[1], t.overwrites[2], t.overwrites[3]};
  memcpy(counts.data(), v, sizeof(v));
  return fnv1a(t.events, fnv1a(counts, fnv1a(wait_unit_image(apu))));
}

// Short pieces, 1-13 clocks.
constexpr uint64_t kShortPieces[] = {5, 7, 3, 9, 6, 1, 13, 4, 6, 2, 8};
constexpr uint64_t kBreakRunClocks = 6000;

// Runs the case's unit in short pieces, a clock at a time or each piece in
// one call, and returns the digest after every piece. The snapshots are
// taken at the first piece ending at or after 1000 clocks and 20 clocks
// before the break, which comes at 4000, inside the programs' port waits.
std::vector<uint64_t> run_with_break(const BreakCase &bc, bool clockwise, bool *kept) {
  audio_trace_reset();
  Apu *apu = bc.make();
  EXPECT_NE(apu, nullptr);
  if (!apu) return {};
  SideSnapshots snaps;
  std::vector<uint64_t> digests;
  bool broken = false;
  uint64_t clock = 0;
  for (size_t i = 0; clock < kBreakRunClocks; i++) {
    const uint64_t n = kShortPieces[i % (sizeof(kShortPieces) / sizeof(kShortPieces[0]))];
    if (clockwise) {
      for (uint64_t c = 0; c < n; c++) apu_cycle(apu);
    } else {
      apu_cycles(apu, n);
    }
    clock += n;
    if (snaps.earlier.empty() && clock >= 1000) snaps.earlier = save_unit(apu);
    if (snaps.midPass.empty() && clock >= 3980) snaps.midPass = save_unit(apu);
    if (!broken && clock >= 4000) {
      if (kept) *kept = apu->waitLoop.steps != 0;
      apply_break(apu, bc.what, snaps);
      broken = true;
    }
    digests.push_back(unit_digest(apu));
  }
  apu_free(apu);
  audio_trace_reset();
  return digests;
}

// With the writes ending before the break, the runs after it have nothing
// queued (the loop's own path); with all of them, every run has a write
// queued (the batches'). Each case runs both ways.
class KeptLoopBreaks : public ::testing::TestWithParam<std::tuple<BreakCase, bool>> {};

TEST_P(KeptLoopBreaks, ShortRunsEndAsOneClockAtATime) {
  const BreakCase &bc = std::get<0>(GetParam());
  g_port_writes = std::get<1>(GetParam()) ? 48 : 7;
  const std::vector<uint64_t> reference = run_with_break(bc, true, nullptr);
  bool kept = false;
  const std::vector<uint64_t> pieces = run_with_break(bc, false, &kept);
  g_port_writes = 48;
  EXPECT_TRUE(kept) << "a wait loop was kept before the break";
  ASSERT_EQ(pieces.size(), reference.size());
  uint64_t clock = 0;
  for (size_t i = 0; i < reference.size(); i++) {
    clock += kShortPieces[i % (sizeof(kShortPieces) / sizeof(kShortPieces[0]))];
    ASSERT_EQ(pieces[i], reference[i]) << "first difference at clock " << clock;
  }
}

constexpr BreakCase kBreakCases[] = {
    {"PortNewValueRom", boot_rom, Break::kPortNewValue},
    {"PortNewValueRam", load_compare_branch, Break::kPortNewValue},
    {"PortSameValueRom", boot_rom, Break::kPortSameValue},
    {"PortSameValueRam", load_compare_branch, Break::kPortSameValue},
    {"EchoOverLoop", load_compare_branch, Break::kEchoOverLoop},
    {"EchoElsewhere", load_compare_branch, Break::kEchoElsewhere},
    {"LoadEarlierRom", boot_rom, Break::kLoadEarlier},
    {"LoadEarlierRam", word_and_bit_test, Break::kLoadEarlier},
    {"LoadMidPassRom", boot_rom, Break::kLoadMidPass},
    {"LoadMidPassRam", compare_branch_forms, Break::kLoadMidPass},
    {"LoadOtherCodeRom", boot_rom, Break::kLoadOtherCode},
    {"LoadOtherCodeRam", load_compare_branch, Break::kLoadOtherCode},
    {"ResetRom", boot_rom, Break::kReset},
    {"ResetRam", load_compare_branch, Break::kReset},
    {"ParkedLoadEarlier", parked_after_wait, Break::kLoadEarlier},
    {"ParkedEchoOverLoop", parked_after_wait, Break::kEchoOverLoop},
    {"ParkedReset", parked_after_wait, Break::kReset},
    {"ParksOnPortWrite", parked_on_change, Break::kPort1NewValue},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptLoopBreaks, ::testing::Combine(::testing::ValuesIn(kBreakCases), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<BreakCase, bool>> &info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "Queued" : "Idle");
    });

}  // namespace

// Parked on its branch with the wait and clocks of the instruction that got
// there (a taken CBNE: 7): runs of each length end as clock-at-a-time ones.
TEST(ParkedRuns, EndAsOneClockAtATime) {
  for (uint8_t wait : {0, 1, 3, 6}) {
    for (uint64_t n : {1, 2, 3, 4, 5, 9, 33, 300}) {
      Apu *units[2] = {apu_init(), apu_init()};
      ASSERT_NE(units[0], nullptr);
      ASSERT_NE(units[1], nullptr);
      for (Apu *apu : units) {
        apu_reset(apu);
        apu->audioRam[0x300] = 0x2F;  // BRA $0300
        apu->audioRam[0x301] = 0xFE;
        apu->spc->pc = 0x300;
        apu->spc->opCycles = 7;
        apu->opcodeWait = wait;
        apu->clockLow = 29;  // an S-DSP frame 3 clocks on
      }
      for (uint64_t i = 0; i < n; i++) apu_cycle(units[0]);
      apu_cycles(units[1], n);
      EXPECT_EQ(wait_unit_image(units[1]), wait_unit_image(units[0]))
          << "wait " << int(wait) << ", " << n << " clocks";
      for (Apu *apu : units) apu_free(apu);
    }
  }
}

// ---- probes that back off ------------------------------------------------------

namespace {

// Passes from $0200 that write while port 1's bit 0 is set (each probe from
// there is dropped), and a pure wait on port 0 while it is clear.
std::vector<uint8_t> writes_then_waits_code() {
  return {
      0xE4, 0xF4,        // $0200: MOV A,$F4
      0x13, 0xF5, 0xFB,  // BBC $F5.0,$0200
      0x3D,              // INC X
      0xD8, 0xF6,        // MOV $F6,X
      0x2F, 0xF6,        // BRA $0200
  };
}

// A handshake answered within a few passes: the SPC700 waits for port 0 to
// reach its count, echoes it and counts on.
std::vector<uint8_t> short_waits_code() {
  return {
      0x64, 0xF4,  // $0200: CMP A,$F4
      0xD0, 0xFC,  // BNE $0200
      0xC4, 0xF4,  // MOV $F4,A
      0xBC,        // INC A
      0x2F, 0xF7,  // BRA $0200
  };
}

struct PortWrite {
  uint64_t at;
  uint8_t port, value;
};

struct BackOffCase {
  const char *name;
  std::vector<uint8_t> (*code)();
  std::vector<PortWrite> (*writes)();
  uint64_t clocks;
  // The back-off must have put this many strikes on $0200 at some point,
  // and a loop from $0200 must be kept after clock keptAfter (0: no check).
  int strikes;
  uint64_t keptAfter;
};

Apu *back_off_unit(const BackOffCase &bc) {
  Apu *apu = apu_init();
  if (!apu) return nullptr;
  apu_reset(apu);
  const std::vector<uint8_t> code = bc.code();
  memcpy(apu->audioRam + 0x200, code.data(), code.size());
  apu->spc->pc = 0x200;
  for (const PortWrite &w : bc.writes()) EXPECT_TRUE(apu_schedulePortWrite(apu, w.port, w.value, w.at));
  return apu;
}

int strikes_at(const Apu *apu, uint16_t pc) {
  for (const ApuProbeHead &h : apu->probeHeads)
    if (h.pc == pc) return h.strikes;
  return 0;
}

class ProbeBackOff : public ::testing::TestWithParam<BackOffCase> {};

TEST_P(ProbeBackOff, EndsAsOneClockAtATime) {
  const BackOffCase &bc = GetParam();
  constexpr uint64_t kPiece = 37;  // runs across S-DSP frames and port writes
  std::vector<WaitCheckpoint> reference;
  audio_trace_reset();
  Apu *one = back_off_unit(bc);
  ASSERT_NE(one, nullptr);
  for (uint64_t clock = 0; clock < bc.clocks; clock += kPiece) {
    for (uint64_t i = 0; i < kPiece; i++) apu_cycle(one);
    reference.push_back({wait_unit_image(one), wait_port_trace()});
  }
  EXPECT_EQ(one->queueHead, one->queueTail) << "every port write arrived";
  apu_free(one);

  audio_trace_reset();
  Apu *many = back_off_unit(bc);
  ASSERT_NE(many, nullptr);
  int most_strikes = 0;
  uint64_t first_kept = 0;
  size_t k = 0;
  for (uint64_t clock = 0; clock < bc.clocks; clock += kPiece) {
    apu_cycles(many, kPiece);
    const WaitCheckpoint &ref = reference[k++];
    ASSERT_EQ(wait_unit_image(many), ref.state) << "at clock " << clock + kPiece;
    ASSERT_TRUE(wait_port_trace() == ref.trace) << "at clock " << clock + kPiece;
    if (strikes_at(many, 0x200) > most_strikes) most_strikes = strikes_at(many, 0x200);
    // The wait's own loop, with X counted up by the writing passes.
    const ApuWaitLoop &l = many->waitLoop;
    if (bc.keptAfter && !first_kept && clock > bc.keptAfter && l.steps != 0 && l.head == 0x200 &&
        l.step[0].state[1] != 0)
      first_kept = clock + kPiece;
  }
  EXPECT_GE(most_strikes, bc.strikes) << "the probes from $0200 backed off";
  if (bc.keptAfter) {
    // With the most strikes, 63 probe starts (passes of 10 clocks) pass first.
    EXPECT_NE(first_kept, 0u) << "the wait from $0200 was kept after the back-off";
    EXPECT_GT(first_kept, bc.keptAfter + 300) << "the probes let the first passes go";
  }
  apu_free(many);
  audio_trace_reset();
}

// The first write (at 0, of the value port 2 holds) anchors the schedule at
// clock 0. Port 1 has bit 0 set from clock 900 to 3300: 130-odd writing
// passes strike $0200 to the most strikes, after which the wait is kept
// again; a port 0 write at 7000 leaves it for a new one.
std::vector<PortWrite> bit_set_then_clear() {
  return {{0, 2, 0x00}, {900, 1, 0x33}, {3300, 1, 0x00}, {7000, 0, 0x5A}};
}

// Port 0 counts up every 40 clocks from 0: each wait is left within a few
// passes, before its kept loop pays, until the count stops at 199.
std::vector<PortWrite> count_every_40() {
  std::vector<PortWrite> w;
  for (int i = 0; i < 200; i++) w.push_back({static_cast<uint64_t>(40 * i), 0, static_cast<uint8_t>(i)});
  return w;
}

const BackOffCase kBackOffCases[] = {
    {"WritingPassesThenWait", writes_then_waits_code, bit_set_then_clear, 9000, 6, 3300},
    {"ShortWaits", short_waits_code, count_every_40, 9000, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProbeBackOff, ::testing::ValuesIn(kBackOffCases),
                         [](const ::testing::TestParamInfo<BackOffCase> &info) { return std::string(info.param.name); });

}  // namespace
