// The APU record: reset timing, the I/O registers and timers, the boot ROM
// protocol as the CPU sees it, the timestamped port queue, the handshakes
// and the snapshot block.
//
// Sections, in file order: reset and clock; boot ROM seen from the CPU side;
// I/O registers; timers; clocks taken together; port queue; upload
// handshakes; snapshot.
#include <cstring>
#include <vector>

#include "apu_fixture.h"
#include "platform/state_stream.h"

// ---- reset and clock ------------------------------------------------------

TEST_F(ApuTest, FirstInstructionRunsAtTheEighthClockAtFFC0) {
  EXPECT_EQ(spc->pc, 0xFFC0);
  cycles(7);
  EXPECT_EQ(spc->pc, 0xFFC0) << "no instruction before the eighth clock";
  EXPECT_EQ(spc->x, 0);
  cycles(1);
  // $FFC0 is MOV X,#$EF.
  EXPECT_EQ(spc->pc, 0xFFC2);
  EXPECT_EQ(spc->x, 0xEF);
}

TEST_F(ApuTest, FirstDspFrameComesAtTheFirstClockThenEvery32) {
  EXPECT_EQ(dsp_output_ring_write(dsp), 0u);
  cycles(1);
  EXPECT_EQ(dsp_output_ring_write(dsp), 1u);
  cycles(31);
  EXPECT_EQ(dsp_output_ring_write(dsp), 1u);
  cycles(1);
  EXPECT_EQ(dsp_output_ring_write(dsp), 2u);
}

TEST_F(ApuTest, ResetClearsRamPortsAndQueue) {
  apu->audioRam[0x1234] = 0x55;
  apu->portToCpu[2] = 9;
  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 1, 100));
  cycles(50);
  apu_reset(apu);
  EXPECT_EQ(apu->audioRam[0x1234], 0);
  EXPECT_EQ(apu->portToCpu[2], 0);
  EXPECT_EQ(apu_portQueueDepth(apu), 0u);
  EXPECT_FALSE(apu->anchored);
  EXPECT_EQ(apu->apuCycle, 0u);
  EXPECT_EQ(apu->opcodeWait, 7);
  EXPECT_TRUE(apu->iplMapped);
}

// ---- boot ROM seen from the CPU side ----------------------------------------

TEST_F(ApuTest, BootRomAnnouncesReadyWithAABB) {
  const int n = runToReady();
  EXPECT_EQ(apu->portToCpu[0], 0xAA);
  EXPECT_EQ(apu->portToCpu[1], 0xBB);
  // The zero-page clear loop takes about 240 x 6 clocks; the pattern comes
  // soon after, and stays while the CPU says nothing.
  EXPECT_GT(n, 1000);
  EXPECT_LT(n, 4000);
  cycles(5000);
  EXPECT_EQ(apu->portToCpu[0], 0xAA);
  EXPECT_EQ(apu->portToCpu[1], 0xBB);
  EXPECT_EQ(spc->sp, 0xEF);
}

TEST_F(ApuTest, KickCCWithZeroCommandEchoesAndJumpsToPorts23) {
  runToReady();
  // At $0280: MOV $F5,#$77 ; BRA * (the entry writes a marker to port 1).
  poke(0x0280, {0x8F, 0x77, 0xF5, 0x2F, 0xFE});
  apu_writePortNow(apu, 2, 0x80);
  apu_writePortNow(apu, 3, 0x02);
  apu_writePortNow(apu, 1, 0x00);
  apu_writePortNow(apu, 0, 0xCC);
  int n = 0;
  while (apu->portToCpu[0] != 0xCC && n < 1000) {
    apu_cycle(apu);
    n++;
  }
  EXPECT_EQ(apu->portToCpu[0], 0xCC) << "the kick is echoed on port 0";
  cycles(200);
  EXPECT_EQ(apu->portToCpu[1], 0x77);
  EXPECT_GE(spc->pc, 0x0283);
  EXPECT_LE(spc->pc, 0x0284);
}

// The CPU side of the console's upload protocol, run the way the runtime
// drives it: writes queued with the guest time of the CPU, reads preceded by
// a run of the APU up to that time.
struct CpuSide {
  Apu *apu;
  uint64_t guest = 1000;

  void write(uint8_t port, uint8_t value) {
    while (!apu_schedulePortWrite(apu, port, value, guest)) apu_cycle(apu);
    guest += 6;
  }
  uint8_t read(uint8_t port) {
    if (apu->anchored) {
      EXPECT_TRUE(apu_runToGuestCycle(apu, guest, 1 << 20));
    } else {
      for (int i = 0; i < 6; i++) apu_cycle(apu);  // the plain catch-up road
    }
    guest += 6;
    return apu->portToCpu[port];
  }
  bool waitPort0(uint8_t value, int tries = 100000) {
    while (tries-- > 0)
      if (read(0) == value) return true;
    return false;
  }
  bool upload(uint16_t dest, const std::vector<uint8_t> &data, uint8_t &kick) {
    write(2, static_cast<uint8_t>(dest));
    write(3, static_cast<uint8_t>(dest >> 8));
    write(1, 1);
    write(0, kick);
    if (!waitPort0(kick)) return false;
    size_t i = 0;
    for (; i < data.size(); i++) {
      write(1, data[i]);
      write(0, static_cast<uint8_t>(i));
      if (!waitPort0(static_cast<uint8_t>(i))) return false;
    }
    kick = static_cast<uint8_t>(((i + 2) & 0xFF) | 1);
    return true;
  }
};

TEST_F(ApuTest, ProgramUploadedThroughTheBootProtocolReportsOnPort0) {
  CpuSide cpu{apu};
  // Wait for $BBAA at $2140/$2141.
  int tries = 0;
  while (!(cpu.read(0) == 0xAA && cpu.read(1) == 0xBB) && tries++ < 10000) {
  }
  ASSERT_LT(tries, 10000);

  // Sums eight bytes at $0400 and reports the sum on port 0, $5A on port 1:
  //   MOV X,#0; MOV A,#0; CLRC; loop: ADC A,!$0400+X; INC X; CMP X,#8;
  //   BNE loop; MOV $F4,A; MOV $F5,#$5A; BRA *
  const std::vector<uint8_t> code = {0xCD, 0x00, 0xE8, 0x00, 0x60, 0x95, 0x00, 0x04,
                                     0x3D, 0xC8, 0x08, 0xD0, 0xF8, 0xC4, 0xF4, 0x8F,
                                     0x5A, 0xF5, 0x2F, 0xFE};
  const std::vector<uint8_t> table = {0x11, 0x22, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  uint8_t kick = 0xCC;
  ASSERT_TRUE(cpu.upload(0x0300, code, kick));
  ASSERT_TRUE(cpu.upload(0x0400, table, kick));
  EXPECT_EQ(std::memcmp(apu->audioRam + 0x0300, code.data(), code.size()), 0);
  EXPECT_EQ(std::memcmp(apu->audioRam + 0x0400, table.data(), table.size()), 0);

  // Start at $0300: entry address in ports 2-3, command 0, then the kick.
  cpu.write(2, 0x00);
  cpu.write(3, 0x03);
  cpu.write(1, 0x00);
  cpu.write(0, kick);
  int polls = 0;
  uint8_t result = 0;
  while (polls++ < 10000 && cpu.read(1) != 0x5A) {
  }
  result = cpu.read(0);
  EXPECT_EQ(cpu.read(1), 0x5A);
  EXPECT_EQ(result, 0x54);
}

// ---- I/O registers ------------------------------------------------------------

TEST_F(ApuTest, RegisterWritesAlsoStoreTheRamByteButReadsNeverSeeIt) {
  struct Case {
    uint16_t adr;
    uint8_t value;
    uint8_t readBack;
  };
  // $F0/$F1/$FA-$FC read 0; $F2 reads dspSelect; $F8/$F9 read back.
  const Case cases[] = {{0xF0, 0x0A, 0x00}, {0xFA, 0x10, 0x00}, {0xFC, 0x20, 0x00},
                        {0xF2, 0x4C, 0x4C}, {0xF8, 0x99, 0x99}, {0xF9, 0x42, 0x42}};
  for (const Case &c : cases) {
    apu_cpuWrite(apu, c.adr, c.value);
    EXPECT_EQ(apu->audioRam[c.adr], c.value) << std::hex << c.adr;
    EXPECT_EQ(apu_cpuRead(apu, c.adr), c.readBack) << std::hex << c.adr;
  }
}

TEST_F(ApuTest, DspDataWithSelectAbove7FOnlyReachesRam) {
  apu_cpuWrite(apu, 0xF2, 0x0C);  // MVOL L
  apu_cpuWrite(apu, 0xF3, 0x40);
  EXPECT_EQ(dsp->regs[0x0C], 0x40);
  apu_cpuWrite(apu, 0xF2, 0x8C);
  apu_cpuWrite(apu, 0xF3, 0x11);
  EXPECT_EQ(dsp->regs[0x0C], 0x40) << "a write through $8C must not reach the S-DSP";
  EXPECT_EQ(dsp->mainVolL, 0x40);
  EXPECT_EQ(apu->audioRam[0xF3], 0x11);
  EXPECT_EQ(apu_cpuRead(apu, 0xF3), 0x40) << "reads use dspSelect & $7F";
}

TEST_F(ApuTest, CpuPortsAreReadAtF4AndWrittenToTheCpuSide) {
  apu_writePortNow(apu, 6, 0x31);  // port 6 is port 2
  EXPECT_EQ(apu->portFromCpu[2], 0x31);
  EXPECT_EQ(apu_cpuRead(apu, 0xF6), 0x31);
  apu_cpuWrite(apu, 0xF7, 0x66);
  EXPECT_EQ(apu->portToCpu[3], 0x66);
  EXPECT_EQ(apu->portFromCpu[3], 0) << "the two directions are separate latches";
}

TEST_F(ApuTest, ControlBits4And5ClearInputPortPairs) {
  for (int p = 0; p < 4; p++) apu_writePortNow(apu, p, 0x10 + p);
  apu_cpuWrite(apu, 0xF1, 0x10 | 0x80);
  EXPECT_EQ(apu->portFromCpu[0], 0);
  EXPECT_EQ(apu->portFromCpu[1], 0);
  EXPECT_EQ(apu->portFromCpu[2], 0x12);
  apu_cpuWrite(apu, 0xF1, 0x20 | 0x80);
  EXPECT_EQ(apu->portFromCpu[2], 0);
  EXPECT_EQ(apu->portFromCpu[3], 0);
}

TEST_F(ApuTest, ControlBit7MapsTheBootRom) {
  apu->audioRam[0xFFC0] = 0x12;
  EXPECT_EQ(apu_cpuRead(apu, 0xFFC0), bootRom[0]);
  apu_cpuWrite(apu, 0xF1, 0x00);
  EXPECT_EQ(apu_cpuRead(apu, 0xFFC0), 0x12);
  apu_cpuWrite(apu, 0xF1, 0x80);
  EXPECT_EQ(apu_cpuRead(apu, 0xFFC0), bootRom[0]);
  // Writes under the ROM always go to RAM.
  apu_cpuWrite(apu, 0xFFC1, 0x77);
  EXPECT_EQ(apu_cpuRead(apu, 0xFFC1), bootRom[1]);
  EXPECT_EQ(apu->audioRam[0xFFC1], 0x77);
}

// ---- timers --------------------------------------------------------------------

struct TimerCase {
  int timer;
  uint8_t target;
  int steps;  // steps to the first output count
};

class ApuTimerTest : public ApuTest, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(ApuTimerTest, OutputCountsAfterTargetSteps) {
  const TimerCase c = GetParam();
  spc->halted = 1;  // keep the boot program out of the registers
  const int period = c.timer == 2 ? 16 : 128;
  apu_cpuWrite(apu, static_cast<uint16_t>(0xFA + c.timer), c.target);
  apu_cpuWrite(apu, 0xF1, static_cast<uint8_t>(0x80 | (1 << c.timer)));
  // The prescaler is 0 after reset, so step k happens at clock k * period.
  cycles(period * (c.steps - 1));
  EXPECT_EQ(apu->timers[c.timer].output, 0) << "one step short";
  cycles(1);
  EXPECT_EQ(apu->timers[c.timer].output, 1);
  const uint16_t out = static_cast<uint16_t>(0xFD + c.timer);
  EXPECT_EQ(apu_cpuRead(apu, out), 1);
  EXPECT_EQ(apu_cpuRead(apu, out), 0) << "reading clears the output";
}

INSTANTIATE_TEST_SUITE_P(Targets, ApuTimerTest,
                         ::testing::Values(TimerCase{2, 1, 1}, TimerCase{2, 3, 3},
                                           TimerCase{2, 255, 255}, TimerCase{2, 0, 256},
                                           TimerCase{0, 2, 2}, TimerCase{1, 0, 256}));

TEST_F(ApuTest, TimerOutputWrapsAtSixteen) {
  spc->halted = 1;
  apu_cpuWrite(apu, 0xFC, 1);
  apu_cpuWrite(apu, 0xF1, 0x84);
  cycles(16 * 17);  // 17 steps
  EXPECT_EQ(apu->timers[2].output, 1);
}

TEST_F(ApuTest, RewritingAnEnabledTimerBitKeepsItsCount) {
  spc->halted = 1;
  apu_cpuWrite(apu, 0xFC, 2);
  apu_cpuWrite(apu, 0xF1, 0x84);
  cycles(16 * 5 + 1);  // 6 steps: output 3, stage 0
  cycles(16);          // 7 steps: stage 1
  ASSERT_EQ(apu->timers[2].output, 3);
  ASSERT_EQ(apu->timers[2].stage, 1);
  apu_cpuWrite(apu, 0xF1, 0x84);
  EXPECT_EQ(apu->timers[2].output, 3);
  EXPECT_EQ(apu->timers[2].stage, 1);
  // Disabling and enabling again clears both.
  apu_cpuWrite(apu, 0xF1, 0x80);
  apu_cpuWrite(apu, 0xF1, 0x84);
  EXPECT_EQ(apu->timers[2].output, 0);
  EXPECT_EQ(apu->timers[2].stage, 0);
}

TEST_F(ApuTest, PrescalerRunsWhileTheTimerIsDisabled) {
  spc->halted = 1;
  cycles(5);
  EXPECT_EQ(apu->timers[2].prescaler, 11);
  EXPECT_EQ(apu->timers[0].prescaler, 123);
  EXPECT_EQ(apu->timers[2].stage, 0);
}

// ---- clocks taken together ------------------------------------------------------

// A unit running a program that reads all three timers and CPU port 0, adds
// them, answers on port 1 and logs every sum to $0300-$03FF, with CPU port
// writes queued at uneven clocks: its state tells when each instruction ran
// relative to the timer steps, the S-DSP frames and the writes.
static Apu *timer_logger() {
  Apu *apu = apu_init();
  if (!apu) return nullptr;
  apu_reset(apu);
  const uint8_t code[] = {
      0x8F, 0x03, 0xFA,  // MOV $FA,#3
      0x8F, 0x02, 0xFB,  // MOV $FB,#2
      0x8F, 0x05, 0xFC,  // MOV $FC,#5
      0x8F, 0x07, 0xF1,  // MOV $F1,#7: all three timers on
      0xCD, 0x00,        // MOV X,#0
      0xE4, 0xFD,        // loop: MOV A,$FD
      0x84, 0xFE,        // ADC A,$FE
      0x84, 0xFF,        // ADC A,$FF
      0x84, 0xF4,        // ADC A,$F4
      0xC4, 0xF5,        // MOV $F5,A
      0xD5, 0x00, 0x03,  // MOV $0300+X,A
      0x3D,              // INC X
      0x2F, 0xF0,        // BRA loop
  };
  memcpy(apu->audioRam + 0x200, code, sizeof(code));
  apu->spc->pc = 0x200;
  uint64_t guest = 0;
  for (int i = 0; i < 1000; i++) {
    guest += 1 + (uint64_t)(i * 37 % 11);
    EXPECT_TRUE(apu_schedulePortWrite(apu, 0, (uint8_t)(i * 13), guest));
  }
  return apu;
}

// A unit whose program rewrites the timers while they run: a new target for
// timer 0 from X each pass, timer 1 (target 1) on for eight passes and off
// for eight (switching it on clears it), timer 2's target from the output of
// timer 0, and the sum of the outputs of timers 1 and 2 logged at
// $0400-$04FF and on port 1.
static Apu *timer_rewriter() {
  Apu *apu = apu_init();
  if (!apu) return nullptr;
  apu_reset(apu);
  const uint8_t code[] = {
      0x8F, 0x01, 0xFB,  // MOV $FB,#1
      0x8F, 0x07, 0xF1,  // MOV $F1,#7
      0xCD, 0x00,        // MOV X,#0
      0xD8, 0xFA,        // loop: MOV $FA,X
      0xE4, 0xFD,        // MOV A,$FD
      0xC4, 0xFC,        // MOV $FC,A
      0x7D,              // MOV A,X
      0x5C,              // LSR A
      0x5C,              // LSR A
      0x28, 0x02,        // AND A,#2
      0x08, 0x05,        // OR A,#5: timer 1 on while X & 8
      0xC4, 0xF1,        // MOV $F1,A
      0xE4, 0xFE,        // MOV A,$FE
      0x84, 0xFF,        // ADC A,$FF
      0xD5, 0x00, 0x04,  // MOV $0400+X,A
      0xC4, 0xF5,        // MOV $F5,A
      0x3D,              // INC X
      0x2F, 0xE5,        // BRA loop
  };
  memcpy(apu->audioRam + 0x200, code, sizeof(code));
  apu->spc->pc = 0x200;
  return apu;
}

// A unit that logs one byte and parks on BRA to itself, with the queued
// port writes of the logger arriving meanwhile.
static Apu *parked_program() {
  Apu *apu = timer_logger();
  if (!apu) return nullptr;
  const uint8_t code[] = {
      0xE8, 0x5A,        // MOV A,#$5A
      0xC5, 0x00, 0x03,  // MOV $0300,A
      0x2F, 0xFE,        // BRA to itself
  };
  memcpy(apu->audioRam + 0x200, code, sizeof(code));
  return apu;
}

// A unit parked on BRA to itself inside the echo buffer with echo writes on:
// about 64 S-DSP frames on, the echo write that reaches $0600 turns the
// branch into NOPs, and the program runs on into a counting loop, whose
// count tells the clock at which the branch was left.
static Apu *echo_overwritten_park() {
  Apu *apu = apu_init();
  if (!apu) return nullptr;
  apu_reset(apu);
  const uint8_t setup[] = {
      0x8F, 0x6D, 0xF2, 0x8F, 0x05, 0xF3,  // ESA = $05: the buffer at $0500
      0x8F, 0x7D, 0xF2, 0x8F, 0x01, 0xF3,  // EDL = 1: 2048 bytes
      0x8F, 0x6C, 0xF2, 0x8F, 0x00, 0xF3,  // FLG = 0: echo writes on
      0x5F, 0x00, 0x06,                    // JMP $0600
  };
  const uint8_t park[] = {
      0x2F, 0xFE,        // $0600: BRA to itself
      0x2F, 0xFC,        // $0602: BRA $0600
      0x5F, 0x00, 0x20,  // $0604: JMP $2000, run before its own echo write
  };
  const uint8_t count[] = {
      0xAB, 0x10,  // $2000: INC $10
      0x2F, 0xFC,  // BRA $2000
  };
  memcpy(apu->audioRam + 0x200, setup, sizeof(setup));
  memcpy(apu->audioRam + 0x600, park, sizeof(park));
  memcpy(apu->audioRam + 0x2000, count, sizeof(count));
  apu->spc->pc = 0x200;
  return apu;
}

// A unit that copies port 0 into $0300-$033F with timer 2 running and then
// halts (SLEEP), while the logger's queued port writes keep arriving and the
// timer and the S-DSP run on without it.
static Apu *halting_program() {
  Apu *apu = timer_logger();
  if (!apu) return nullptr;
  const uint8_t code[] = {
      0x8F, 0x05, 0xFC,  // MOV $FC,#5
      0x8F, 0x04, 0xF1,  // MOV $F1,#4: timer 2 on
      0xCD, 0x40,        // MOV X,#$40
      0xE4, 0xF4,        // loop: MOV A,$F4
      0xD5, 0x00, 0x03,  // MOV $0300+X,A
      0x1D,              // DEC X
      0xD0, 0xF8,        // BNE loop
      0xEF,              // SLEEP
  };
  memcpy(apu->audioRam + 0x200, code, sizeof(code));
  return apu;
}

static std::vector<uint8_t> unit_state(Apu *apu) {
  std::vector<uint8_t> buf(65576 + 33664 + 15);
  RtlStateStream w = rtl_stream_memory_writer(buf.data(), buf.size());
  apu_saveload(apu, &w);
  EXPECT_FALSE(w.failed);
  return buf;
}

class ApuClocks : public ::testing::TestWithParam<Apu *(*)()> {};

TEST_P(ApuClocks, ManyClocksAtOnceEndAsOneAtATime) {
  Apu *one = GetParam()();
  Apu *many = GetParam()();
  ASSERT_TRUE(one && many);
  // Pieces shorter and longer than an instruction, an S-DSP frame (32), a
  // wrap of the wait (256) and the gaps between queued writes.
  const uint64_t pieces[] = {1, 2, 3, 5, 8, 13, 31, 32, 33, 64, 255, 256, 257, 1000, 4099};
  uint64_t clock = 0;
  for (int round = 0; round < 3; round++) {
    for (uint64_t n : pieces) {
      for (uint64_t i = 0; i < n; i++) apu_cycle(one);
      apu_cycles(many, n);
      clock += n;
      ASSERT_EQ(many->apuCycle, clock);
      ASSERT_EQ(many->queueHead, one->queueHead) << "at clock " << clock;
      ASSERT_EQ(unit_state(many), unit_state(one)) << "at clock " << clock;
    }
  }
  EXPECT_EQ(one->queueHead, one->queueTail) << "every queued write was taken";
  EXPECT_EQ(many->spc->opCycles, one->spc->opCycles);
  uint32_t logged = one->audioRam[0x10];
  for (int i = 0x0300; i < 0x0500; i++) logged += one->audioRam[i];
  EXPECT_NE(logged, 0u) << "the program ran and logged";
  apu_free(one);
  apu_free(many);
}

INSTANTIATE_TEST_SUITE_P(Programs, ApuClocks,
                         ::testing::Values(timer_logger, timer_rewriter, parked_program, echo_overwritten_park,
                                           halting_program));

// Halted, the SPC700 takes a one-clock instruction at every clock, so the
// wait is back at 0 after each run, however long.
TEST_F(ApuTest, AHaltedSpcLeavesTheWaitAt0AfterEveryRun) {
  program(0x200, {0xEF});  // SLEEP: 3 clocks
  apu->opcodeWait = 0;
  apu_cycles(apu, 3);
  ASSERT_TRUE(spc->halted);
  ASSERT_EQ(apu->opcodeWait, 0);
  for (uint64_t n : {1, 2, 5, 31, 32, 33, 100, 300}) {
    apu_cycles(apu, n);
    EXPECT_EQ(apu->opcodeWait, 0) << n << " clocks";
    EXPECT_EQ(spc->opCycles, 0) << n << " clocks";
  }
  EXPECT_EQ(spc->pc, 0x201);
}

// ---- port queue ---------------------------------------------------------------

TEST_F(ApuTest, QueueRefusesThe1025thWriteAndLeavesTheRecordAsItWas) {
  for (int i = 0; i < 1024; i++)
    ASSERT_TRUE(apu_schedulePortWrite(apu, i & 3, static_cast<uint8_t>(i), 500 + i)) << i;
  EXPECT_EQ(apu_portQueueDepth(apu), 1024u);
  const uint64_t lastGuest = apu->lastGuest;
  const uint64_t lastDue = apu->lastDue;
  EXPECT_FALSE(apu_schedulePortWrite(apu, 1, 0xEE, 5000));
  EXPECT_EQ(apu_portQueueDepth(apu), 1024u);
  EXPECT_EQ(apu->lastGuest, lastGuest);
  EXPECT_EQ(apu->lastDue, lastDue);
  // The first entries were due at once (anchor at clock 0, spacing 1):
  // one clock applies entry 0 and frees its slot.
  apu_cycle(apu);
  EXPECT_EQ(apu_portQueueDepth(apu), 1023u);
  EXPECT_EQ(apu->portFromCpu[0], 0);
  apu_cycle(apu);
  EXPECT_EQ(apu_portQueueDepth(apu), 1022u);
  EXPECT_EQ(apu->portFromCpu[1], 1);
  EXPECT_TRUE(apu_schedulePortWrite(apu, 1, 0xEE, 5000));
}

TEST_F(ApuTest, OneClockAppliesEveryEntryDueByThen) {
  cycles(10);
  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 0xA1, 2000));  // anchor: due 10
  ASSERT_TRUE(apu_schedulePortWrite(apu, 1, 0xB2, 2000));  // due 10
  ASSERT_TRUE(apu_schedulePortWrite(apu, 2, 0xC3, 2003));  // due 13
  apu_cycle(apu);
  EXPECT_EQ(apu->portFromCpu[0], 0xA1);
  EXPECT_EQ(apu->portFromCpu[1], 0xB2);
  EXPECT_EQ(apu->portFromCpu[2], 0);
  EXPECT_EQ(apu_portQueueDepth(apu), 1u);
  cycles(2);
  EXPECT_EQ(apu->portFromCpu[2], 0);
  cycles(1);
  EXPECT_EQ(apu->portFromCpu[2], 0xC3);
  EXPECT_EQ(apu_portQueueDepth(apu), 0u);
}

TEST_F(ApuTest, ScheduleMapsGuestTimesThroughTheAnchor) {
  struct Step {
    uint64_t runTo;   // apuCycle before the write
    uint64_t guest;   // guest time of the write
    uint64_t due;     // expected due clock
    uint64_t anchorGuest;
    uint64_t anchorApu;
  };
  const Step steps[] = {
      {5, 1000, 5, 1000, 5},     // first write anchors at the present
      {5, 1100, 105, 1000, 5},   // same spacing as the guest times
      {5, 1150, 155, 1000, 5},
      {300, 1200, 300, 1200, 300},  // would fall in the APU's past: re-anchor
      {300, 900, 300, 900, 300},    // guest time went back: re-anchor, never before the last due
      {300, 950, 350, 900, 300},
  };
  for (const Step &s : steps) {
    while (apu->apuCycle < s.runTo) apu_cycle(apu);
    ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 1, s.guest));
    const ApuPortWrite &e = apu->portQueue[(apu->queueTail - 1) % 1024];
    EXPECT_EQ(e.dueCycle, s.due) << "guest " << s.guest;
    EXPECT_EQ(apu->anchorGuest, s.anchorGuest) << "guest " << s.guest;
    EXPECT_EQ(apu->anchorApu, s.anchorApu) << "guest " << s.guest;
  }
}

TEST_F(ApuTest, GuestTimeGoingBackIsNeverDueBeforeThePreviousWrite) {
  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 1, 1000));  // due 0
  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 2, 1400));  // due 400
  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 3, 700));   // back: re-anchor at 0, raised to 400
  EXPECT_EQ(apu->anchorGuest, 700u);
  EXPECT_EQ(apu->anchorApu, 0u);
  EXPECT_EQ(apu->portQueue[2].dueCycle, 400u);
  // Entries are applied in order: 2 and then 3 at clock 400.
  cycles(401);
  EXPECT_EQ(apu->portFromCpu[0], 3);
}

TEST_F(ApuTest, RunToGuestCycleWithoutAnchorRunsNothing) {
  EXPECT_TRUE(apu_runToGuestCycle(apu, 123456, 1000));
  EXPECT_EQ(apu->apuCycle, 0u);
}

TEST_F(ApuTest, RunToGuestCycleStopsAtTheMappedClock) {
  cycles(20);
  ASSERT_TRUE(apu_schedulePortWrite(apu, 3, 0x44, 5000));  // anchor 5000 -> clock 20
  EXPECT_TRUE(apu_runToGuestCycle(apu, 4000, 1000)) << "before the anchor: nothing runs";
  EXPECT_EQ(apu->apuCycle, 20u);
  EXPECT_TRUE(apu_runToGuestCycle(apu, 5050, 1000));
  EXPECT_EQ(apu->apuCycle, 70u);
  EXPECT_EQ(apu->portFromCpu[3], 0x44);
  // A read after a write always sees it: the target is raised to the last
  // due clock (120), and an entry due at the target is applied first.
  ASSERT_TRUE(apu_schedulePortWrite(apu, 3, 0x55, 5100));
  EXPECT_TRUE(apu_runToGuestCycle(apu, 5060, 1000));
  EXPECT_EQ(apu->portFromCpu[3], 0x55);
  EXPECT_EQ(apu->apuCycle, 121u);
}

// With no write queued a run to a guest time takes the clocks up to its
// clock in one piece, as far as the budget goes: a budget that ends first
// (or none at all) is a failure with the budget's clocks run, a clock
// already reached or a time before the anchor runs nothing, and the last
// write's due clock raises the target.
TEST_F(ApuTest, RunToGuestCycleWithNothingQueuedRunsAsFarAsTheBudget) {
  struct Case {
    const char *name;
    uint64_t guest;
    int budget;
    uint64_t lastDue;
    bool ok;
    uint64_t ran;
  };
  // Anchored at guest 5000 = clock 20, the write there taken at clock 20:
  // the clock is 21 and guest 5100 maps to clock 120.
  const Case cases[] = {
      {"budget beyond the distance", 5100, 1000, 20, true, 99},
      {"budget of the distance", 5100, 99, 20, true, 99},
      {"budget one short", 5100, 98, 20, false, 98},
      {"no budget", 5100, 0, 20, false, 0},
      {"budget below 0", 5100, -5, 20, false, 0},
      {"clock reached, no budget", 5001, 0, 20, true, 0},
      {"clock passed", 5000, 10, 20, true, 0},
      {"before the anchor", 4000, 10, 20, true, 0},
      {"raised to the last due clock", 5100, 1000, 200, true, 179},
      {"raised beyond the budget", 5100, 150, 200, false, 150},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    apu_reset(apu);
    cycles(20);
    ASSERT_TRUE(apu_schedulePortWrite(apu, 3, 0x44, 5000));
    ASSERT_TRUE(apu_runToGuestCycle(apu, 5000, 1000));
    ASSERT_EQ(apu_portQueueDepth(apu), 0u);
    ASSERT_EQ(apu->apuCycle, 21u);
    apu->lastDue = c.lastDue;
    EXPECT_EQ(apu_runToGuestCycle(apu, c.guest, c.budget), c.ok);
    EXPECT_EQ(apu->apuCycle - 21, c.ran);
    EXPECT_EQ(apu->timerLag, 0u) << "the timers have counted every clock";
  }
}

TEST_F(ApuTest, RunFunctionsKeepTheClocksRunWhenTheBudgetEnds) {
  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 1, 0));
  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 2, 500));
  EXPECT_FALSE(apu_runToGuestCycle(apu, 1000, 100));
  EXPECT_EQ(apu->apuCycle, 100u);
  EXPECT_FALSE(apu_runUntilPortQueueEmpty(apu, 100));
  EXPECT_EQ(apu->apuCycle, 200u);
  EXPECT_TRUE(apu_runUntilPortQueueEmpty(apu, 1000));
  EXPECT_EQ(apu->apuCycle, 501u);
  EXPECT_EQ(apu_portQueueDepth(apu), 0u);
}

TEST_F(ApuTest, ClearPortQueueDropsEntriesAndAnchorButKeepsTheClock) {
  cycles(33);
  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 9, 100000));
  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 9, 100900));
  apu_clearPortQueue(apu);
  EXPECT_EQ(apu_portQueueDepth(apu), 0u);
  EXPECT_FALSE(apu->anchored);
  EXPECT_EQ(apu->lastDue, 0u);
  EXPECT_EQ(apu->apuCycle, 33u);
  cycles(1000);
  EXPECT_EQ(apu->portFromCpu[0], 0);
}

TEST_F(ApuTest, PortScheduleSurvivesSaveAndRestore) {
  cycles(7);
  for (int i = 0; i < 5; i++) ASSERT_TRUE(apu_schedulePortWrite(apu, i, i + 1, 300 + 10 * i));
  ApuPortSchedule saved;
  apu_port_sched_save(apu, &saved);
  EXPECT_EQ(saved.queueTail - saved.queueHead, 5u);
  EXPECT_EQ(saved.apuCycle, 7u);
  EXPECT_EQ(saved.entries[1].port, 1);
  EXPECT_EQ(saved.entries[1].dueCycle, 17u);
  cycles(100);
  EXPECT_EQ(apu_portQueueDepth(apu), 0u);
  EXPECT_TRUE(apu_port_sched_restore(apu, &saved));
  EXPECT_EQ(apu_portQueueDepth(apu), 5u);
  EXPECT_EQ(apu->apuCycle, 7u);
  EXPECT_EQ(apu->anchorGuest, 300u);
  EXPECT_TRUE(apu->anchored);
  // Null arguments do nothing.
  apu_port_sched_save(apu, nullptr);
  apu_port_sched_save(nullptr, &saved);
  EXPECT_FALSE(apu_port_sched_restore(nullptr, &saved));
  EXPECT_FALSE(apu_port_sched_restore(apu, nullptr));
}

TEST_F(ApuTest, PortScheduleRestoreRefusesOutOfRangeCopies) {
  ApuPortSchedule good;
  ASSERT_TRUE(apu_schedulePortWrite(apu, 2, 7, 50));
  apu_port_sched_save(apu, &good);
  struct Case {
    const char *what;
    void (*damage)(ApuPortSchedule &);
  };
  const Case cases[] = {
      {"more than 1024 entries", [](ApuPortSchedule &s) { s.queueTail = s.queueHead + 1025; }},
      {"tail behind head", [](ApuPortSchedule &s) { s.queueHead = s.queueTail + 1; }},
      {"port beyond 3", [](ApuPortSchedule &s) { s.entries[s.queueHead % 1024].port = 4; }},
  };
  for (const Case &c : cases) {
    ApuPortSchedule bad = good;
    c.damage(bad);
    cycles(3);
    const uint64_t clock = apu->apuCycle;
    EXPECT_FALSE(apu_port_sched_restore(apu, &bad)) << c.what;
    EXPECT_EQ(apu->apuCycle, clock) << c.what;
  }
}

// ---- upload handshakes --------------------------------------------------------------

TEST_F(ApuTest, WaitForTransferReadyHoldsThePortValueUntilTheBootRomIsReady) {
  EXPECT_TRUE(apu_waitForTransferReady(apu, 1, 0x00, 1 << 20));
  EXPECT_EQ(apu->portToCpu[0], 0xAA);
  EXPECT_EQ(apu->portToCpu[1], 0xBB);
  const uint64_t clock = apu->apuCycle;
  EXPECT_TRUE(apu_waitForTransferReady(apu, 1, 0x00, 0)) << "already ready: true at once";
  EXPECT_EQ(apu->apuCycle, clock);
}

TEST_F(ApuTest, WaitForTransferReadyFailsWhenTheBudgetEnds) {
  EXPECT_FALSE(apu_waitForTransferReady(apu, 5, 0x42, 100));
  EXPECT_EQ(apu->portFromCpu[1], 0x42);
  EXPECT_EQ(apu->apuCycle, 100u);
}

TEST_F(ApuTest, FinishHleTransferStartsTheUploadedProgram) {
  ASSERT_TRUE(apu_waitForTransferReady(apu, 1, 0, 1 << 20));
  // At $0500: MOV $F6,#$E1 ; BRA *
  poke(0x0500, {0x8F, 0xE1, 0xF6, 0x2F, 0xFE});
  EXPECT_TRUE(apu_finishHleTransfer(apu, 0x0500, 1 << 20));
  for (int p = 0; p < 4; p++) EXPECT_EQ(apu->portFromCpu[p], 0) << p;
  cycles(100);
  EXPECT_EQ(apu->portToCpu[2], 0xE1);
}

TEST_F(ApuTest, FinishHleTransferWithAHaltedSpcTimesOut) {
  spc->halted = 1;
  EXPECT_FALSE(apu_finishHleTransfer(apu, 0x0500, 5000));
  EXPECT_EQ(apu->apuCycle, 5000u);
  EXPECT_EQ(apu->portFromCpu[0], 0xCC);
  EXPECT_EQ(apu->portFromCpu[2], 0x00);
  EXPECT_EQ(apu->portFromCpu[3], 0x05);
}

// ---- snapshot ----------------------------------------------------------------------

TEST_F(ApuTest, SnapshotSectionIsApuThenDspThenSpcBlocks) {
  RtlStateStream counter = rtl_stream_counter();
  apu_saveload(apu, &counter);
  EXPECT_EQ(counter.position, 65576u + 33664u + 15u);
}

TEST_F(ApuTest, SnapshotRoundTripRestoresTheWholeUnit) {
  runToReady();
  cycles(777);
  apu->auxRegs[1] = 0x5C;
  std::vector<uint8_t> buf(65576 + 33664 + 15);
  RtlStateStream w = rtl_stream_memory_writer(buf.data(), buf.size());
  apu_saveload(apu, &w);
  ASSERT_FALSE(w.failed);
  const uint16_t pc = spc->pc;
  const uint32_t clockLow = apu->clockLow;
  const uint32_t ringWrite = dsp->ringWrite;

  // The block starts with audio RAM; the fill bytes are carried as they are.
  EXPECT_EQ(buf[0xF5], apu->audioRam[0xF5]);
  EXPECT_EQ(buf[65536], 1) << "iplMapped";
  EXPECT_EQ(buf[65549], 0x5C) << "auxRegs[1]";

  cycles(5000);
  apu->auxRegs[1] = 0;
  RtlStateStream r = rtl_stream_memory_reader(buf.data(), buf.size());
  apu_saveload(apu, &r);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(spc->pc, pc);
  EXPECT_EQ(apu->clockLow, clockLow);
  EXPECT_EQ(dsp->ringWrite, ringWrite);
  EXPECT_EQ(apu->auxRegs[1], 0x5C);
  EXPECT_EQ(apu->portToCpu[0], 0xAA);
}

TEST_F(ApuTest, SnapshotLoadRefusesOutOfRangeTimersAndKeepsTheLiveState) {
  std::vector<uint8_t> buf(65576 + 33664 + 15);
  RtlStateStream w = rtl_stream_memory_writer(buf.data(), buf.size());
  apu_saveload(apu, &w);
  struct Case {
    size_t offset;
    uint8_t value;
  };
  // Timer records start at 65554: prescaler, stage, target, output, enabled.
  const Case cases[] = {{65554, 128}, {65554 + 10, 16}, {65554 + 3, 16}, {65554 + 8, 200}};
  for (const Case &c : cases) {
    std::vector<uint8_t> bad = buf;
    bad[c.offset] = c.value;
    apu->audioRam[0x2000] = 0x3C;
    RtlStateStream r = rtl_stream_memory_reader(bad.data(), bad.size());
    apu_saveload(apu, &r);
    EXPECT_TRUE(r.failed) << c.offset;
    EXPECT_EQ(apu->audioRam[0x2000], 0x3C) << "the live block stays";
  }
}

TEST_F(ApuTest, SnapshotLoadOfAShortStreamFails) {
  std::vector<uint8_t> buf(1000, 0);
  apu->audioRam[0] = 0x77;
  RtlStateStream r = rtl_stream_memory_reader(buf.data(), buf.size());
  apu_saveload(apu, &r);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(apu->audioRam[0], 0x77);
}
