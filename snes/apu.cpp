// The sound unit: audio RAM, I/O registers, timers, ports and the
// timestamped queue of CPU port writes. See apu.h.
//
// The clock loop takes the clocks between events in one piece (a halted
// SPC700 idles to the next one, a parked branch waits out the run) and runs
// the SPC700's instructions between two S-DSP frames back to back, inline. A
// wait loop (a pass that writes nothing, reads only plain memory and the CPU
// ports and comes back to the same registers), recorded instruction by
// instruction across runs from the instruction after a jump back (where a
// loop's first instruction is reached once a pass), is kept in the record
// with the state, clocks and port reads of each instruction, and a batch or a
// short run with nothing queued that starts inside it follows it without
// interpreting, once the registers, the RAM bytes it reads, the port values
// and the boot ROM mapping check out. Probes back off per loop head (a
// dropped probe, or a kept loop the SPC700 left within 64 clocks, doubles the
// probe starts its head lets pass, up to 63, and one that pays clears them),
// and none starts where the kept loop just stopped holding. A short run with
// nothing queued and the SPC700 parked is its S-DSP frames; apu_cycle
// interprets every instruction.
//
// Sections, in file order: Layout and the boot ROM; Life cycle; Timers and
// due port writes; The clock loop (ApuRunClocks, run_cycles, the kept wait
// loop, the parked SPC700, apu_cycles) and apu_cycle; CPU-side registers;
// The port queue and the runs to a guest time; The HLE transfer; Snapshot
// block and port schedule.
#include "snes/apu.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/env_switches.h"
#include "platform/state_stream.h"
#include "snes/audio_trace.h"
#include "snes/dsp.h"
#include "snes/spc.h"
#include "snes/spc_exec.h"

static_assert(offsetof(Apu, iplMapped) - offsetof(Apu, audioRam) == 65536, "Apu layout");
static_assert(offsetof(Apu, clockLow) - offsetof(Apu, audioRam) == 65540, "Apu layout");
static_assert(offsetof(Apu, portFromCpu) - offsetof(Apu, audioRam) == 65544, "Apu layout");
static_assert(offsetof(Apu, auxRegs) - offsetof(Apu, audioRam) == 65548, "Apu layout");
static_assert(offsetof(Apu, portToCpu) - offsetof(Apu, audioRam) == 65550, "Apu layout");
static_assert(offsetof(Apu, timers) - offsetof(Apu, audioRam) == 65554, "Apu layout");
static_assert(offsetof(Apu, opcodeWait) - offsetof(Apu, audioRam) == 65569, "Apu layout");
static_assert(offsetof(Apu, portQueue) - offsetof(Apu, audioRam) == kApuSnapshotBlockSize,
              "Apu layout");
static_assert(sizeof(ApuPortWrite) == 16, "ApuPortWrite layout");

// The console's IPL boot program, as the hardware documentation lists it.
const uint8_t bootRom[64] = {
    0xCD, 0xEF, 0xBD, 0xE8, 0x00, 0xC6, 0x1D, 0xD0, 0xFC, 0x8F, 0xAA, 0xF4, 0x8F,
    0xBB, 0xF5, 0x78, 0xCC, 0xF4, 0xD0, 0xFB, 0x2F, 0x19, 0xEB, 0xF4, 0xD0, 0xFC,
    0x7E, 0xF4, 0xD0, 0x0B, 0xE4, 0xF5, 0xCB, 0xF4, 0xD7, 0x00, 0xFC, 0xD0, 0xF3,
    0xAB, 0x01, 0x10, 0xEF, 0x7E, 0xF4, 0x10, 0xEB, 0xBA, 0xF6, 0xDA, 0x00, 0xBA,
    0xF4, 0xC4, 0xF4, 0xDD, 0x5D, 0xD0, 0xDB, 0x1F, 0x00, 0x00, 0xC0, 0xFF,
};

// Prescaler reloads: timers 0 and 1 step every 128 clocks, timer 2 every 16.
static constexpr uint8_t kTimerReload[3] = {127, 127, 15};

Apu *apu_init() {
  Apu *apu = static_cast<Apu *>(calloc(1, sizeof(Apu)));
  if (!apu) return nullptr;
  apu->spc = spc_init(apu);
  apu->dsp = dsp_init(apu->audioRam);
  if (!apu->spc || !apu->dsp) {
    apu_free(apu);
    return nullptr;
  }
  return apu;
}

void apu_free(Apu *apu) {
  if (!apu) return;
  spc_free(apu->spc);
  dsp_free(apu->dsp);
  free(apu);
}

void apu_reset(Apu *apu) {
  apu->iplMapped = 1;
  spc_reset(apu->spc);  // reads the reset vector from the boot ROM
  dsp_reset(apu->dsp);
  memset(apu->audioRam, 0, sizeof(apu->audioRam));
  apu->dspSelect = 0;
  apu->auxRegs[0] = apu->auxRegs[1] = 0;
  apu->clockLow = 0;
  memset(apu->portFromCpu, 0, sizeof(apu->portFromCpu));
  memset(apu->portToCpu, 0, sizeof(apu->portToCpu));
  memset(apu->timers, 0, sizeof(apu->timers));
  apu->opcodeWait = 7;  // the first instruction runs at the eighth clock
  apu_clearPortQueue(apu);
  apu->apuCycle = 0;
  apu->timerLag = 0;
}

static inline void apply_due_writes(Apu *apu) {
  while (apu->queueHead != apu->queueTail) {
    const ApuPortWrite &e = apu->portQueue[apu->queueHead % kApuPortQueueSize];
    if (e.dueCycle > apu->apuCycle) break;
    apu_writePortNow(apu, e.port, e.value);
    apu->queueHead++;
  }
}

// Runs timer t for n clocks. Each clock counts the prescaler down; a clock
// that finds it at 0 reloads it and steps the timer, so the steps fall at the
// clock the prescaler names and every reload + 1 clocks after it.
template <uint32_t reload>
static inline void advance_timer(ApuTimer &t, uint64_t n) {
  const uint32_t p = t.prescaler;
  if (n <= p) {
    t.prescaler = static_cast<uint8_t>(p - n);
    return;
  }
  constexpr uint32_t period = reload + 1u;
  const uint64_t rest = n - p - 1;
  t.prescaler = static_cast<uint8_t>(reload - rest % period);
  if (!t.enabled) return;
  for (uint64_t steps = 1 + rest / period; steps > 0; steps--) {
    t.stage = static_cast<uint8_t>(t.stage + 1);
    if (t.stage == t.target) {
      t.stage = 0;
      t.output = (t.output + 1) & 15;
    }
  }
}

// One clock of timer t: advance_timer for n = 1.
template <uint32_t reload>
static inline void step_timer(ApuTimer &t) {
  if (t.prescaler != 0) {
    t.prescaler--;
    return;
  }
  t.prescaler = static_cast<uint8_t>(reload);
  if (!t.enabled) return;
  t.stage = static_cast<uint8_t>(t.stage + 1);
  if (t.stage == t.target) {
    t.stage = 0;
    t.output = (t.output + 1) & 15;
  }
}

// Counting n clocks at once ends as counting them one at a time, so the
// timers may lag behind the clock until something looks at them.
static inline __attribute__((always_inline)) void sync_timers(Apu *apu) {
  const uint64_t n = apu->timerLag;
  if (n == 0) return;
  apu->timerLag = 0;
  advance_timer<kTimerReload[0]>(apu->timers[0], n);
  advance_timer<kTimerReload[1]>(apu->timers[1], n);
  advance_timer<kTimerReload[2]>(apu->timers[2], n);
}

// An SPC700 parked on BRA to itself (2F FE) in plain RAM changes nothing but
// its wait: k such branches are one wait of 4k clocks, whose end state, at
// any clock, is the one the k branches leave. The wait covers the clocks
// left in the run (at most 63 branches, so it fits the counter). While echo
// writes could replace the branch's bytes at any S-DSP frame, and while the
// instruction trace records each instruction, it is one branch at a time.
// Returns 0 when the instruction at pc is something else.
static inline uint32_t parked_wait(const Apu *apu, uint64_t n) {
  if (!spc_parked(apu->spc, apu->audioRam) || env_switch_on(kEnvSpcTrace)) return 0;
  uint64_t k = (n + 3) / 4;
  if (k > 63) k = 63;
  if (apu->dsp->echoWrites) k = 1;
  return static_cast<uint32_t>(4 * k);
}

// The clock counters of a run, kept in registers between the calls that
// read the record. The timers' lag stays in the record, where the SPC700's
// timer accesses find it.
struct ApuRunClocks {
  uint64_t cycle;
  uint32_t clock;
  uint8_t wait;
};

// Runs up to n clocks and returns how many it ran. With kQueued it stops
// early, at the clock after the one that emptied the queue: nothing in a run
// queues a write, so the rest needs no queue tests. The SPC700's instructions
// run in batches that end before the next S-DSP frame and the next write
// due.
template <bool kQueued>
static inline __attribute__((always_inline)) uint64_t run_clocks(Apu *apu, ApuRunClocks &c,
                                                                 uint64_t n) {
  Spc *const spc = apu->spc;
  uint64_t left = n;
  while (left > 0) {
    if (kQueued) {
      apu->apuCycle = c.cycle;
      apply_due_writes(apu);
    }
    // A halted SPC700 takes an instruction of one clock at every clock and
    // does nothing in it but clear opCycles: the clocks up to the next other
    // event pass in one piece, and the wait is 0 again after each of them.
    bool idle = false;
    if (c.wait == 0 && spc->halted) {
      spc->opCycles = 0;
      idle = true;
    } else if (c.wait == 0) {
      c.wait = static_cast<uint8_t>(parked_wait(apu, left));
      if (c.wait != 0) {
        spc->opCycles = 4;
      } else {
        // No S-DSP frame starts before the next 0 phase and no write falls
        // due before the next one queued, so the instructions up to there
        // run back to back, the clocks between them going by without
        // another look. At a 0 phase the S-DSP frame comes after this
        // clock's instruction: that one runs alone.
        uint32_t limit = 32 - (c.clock & 31);
        if (left < limit) limit = static_cast<uint32_t>(left);
        if (kQueued && apu->queueHead != apu->queueTail) {
          // Later than this clock: the writes due by now were taken above.
          const uint64_t due = apu->portQueue[apu->queueHead % kApuPortQueueSize].dueCycle;
          if (due - c.cycle < limit) limit = static_cast<uint32_t>(due - c.cycle);
        }
        if ((c.clock & 31) == 0) limit = 1;
        const spc_exec::SpcBatch b = env_switch_on(kEnvSpcTrace)
                                         ? spc_exec::run_batch<true>(spc, limit)
                                         : spc_exec::run_batch<false>(spc, limit);
        c.wait = static_cast<uint8_t>(b.lastClocks);
        c.clock += b.lastStart;
        c.cycle += b.lastStart;
        left -= b.lastStart;
      }
    }
    const uint32_t phase = c.clock & 31;
    if (phase == 0) dsp_cycle(apu->dsp);
    // The wait counts down by one per clock and wraps below 0, so a wait of w
    // starts the next instruction w clocks on (256 for 0).
    uint32_t w = 32 - phase;
    if (!idle) {
      const uint32_t to_opcode = c.wait ? c.wait : 256;
      if (to_opcode < w) w = to_opcode;
    }
    if (left < w) w = static_cast<uint32_t>(left);
    bool emptied = false;
    if (kQueued) {
      if (apu->queueHead != apu->queueTail) {
        // Later than this clock: the writes due by now were taken above.
        const uint64_t due = apu->portQueue[apu->queueHead % kApuPortQueueSize].dueCycle;
        if (due - c.cycle < w) w = static_cast<uint32_t>(due - c.cycle);
      } else {
        emptied = true;
      }
    }
    if (!idle) c.wait = static_cast<uint8_t>(c.wait - w);
    apu->timerLag += w;
    c.clock += w;
    c.cycle += w;
    left -= w;
    if (kQueued && emptied) break;
  }
  return n - left;
}

// The S-DSP frames, one every 32 clocks from clock first on, that start
// before clock n.
static inline uint32_t frames_from(uint64_t first, uint64_t n) {
  return first < n ? static_cast<uint32_t>((n - 1 - first) / 32 + 1) : 0;
}

// The S-DSP frames that start in the n clocks from clock on.
static inline uint32_t frames_within(uint32_t clock, uint64_t n) { return frames_from((0u - clock) & 31, n); }

// A run with no write queued that starts at step start of the kept wait
// loop, which holds there (spc_exec::wait_loop_at), follows the loop to its
// end: in it the SPC700 changes nothing but its registers and memory holds
// still but for the S-DSP's echo writes, so what the loop rests on, checked
// at the start, holds for the whole run unless an echo write could reach a
// RAM byte it reads (false then, and with the trace on). At each clock as in
// run_clocks the instruction comes before the S-DSP frame, and the port
// reads go to the trace hook until a pass's worth has (every port the loop
// reads then was read at its value since the CPU last wrote it), the rest
// being counted.
static inline __attribute__((always_inline)) bool run_wait_loop(Apu *apu, ApuRunClocks &c,
                                                                uint64_t n, int start) {
  ApuWaitLoop &l = apu->waitLoop;
  Dsp *const dsp = apu->dsp;
  if ((l.bytes != 0 && dsp->echoWrites) || env_switch_on(kEnvSpcTrace)) return false;
  uint32_t j = static_cast<uint32_t>(start);
  uint32_t hooked = l.passReads;
  uint64_t repeated = 0;
  // Clocks from now to the next instruction and to the next S-DSP frame (0:
  // this clock's).
  uint64_t next = c.wait;
  uint64_t frame = (0u - c.clock) & 31;
  uint32_t k = 0;
  // While port reads still go to the hook, the samples they see as produced
  // are the frames before them: instructions and frames go in clock order.
  while (hooked != 0) {
    if (next < n && next <= frame) {
      const ApuWaitStep &st = l.step[j];
      for (uint32_t r = 0; r < st.reads; r++) {
        if (hooked != 0) {
          hooked--;
          audio_trace_on_spc_port_read(st.port[r], apu->portFromCpu[st.port[r]]);
        } else {
          repeated++;
        }
      }
      k = st.clocks;
      next += k;
      j = st.next;
    } else if (frame < n) {
      dsp_cycle(dsp);
      frame += 32;
    } else {
      break;
    }
  }
  // After that the loop's steps and the frames touch nothing the other
  // reads: the frames go first, all in one dsp_run, then the steps.
  dsp_run(dsp, frames_from(frame, n));
  // Every pass from step j comes back to it after the same clocks and
  // reads (the steps go round in order, each once): the whole passes that
  // end before the run's last clock go at once, the rest step by step, so
  // that the last step is known.
  if (next < n && l.passClocks != 0) {
    const uint64_t whole = (n - 1 - next) / l.passClocks;
    next += whole * l.passClocks;
    repeated += whole * l.passReads;
  }
  while (next < n) {
    const ApuWaitStep &st = l.step[j];
    repeated += st.reads;
    k = st.clocks;
    next += k;
    j = st.next;
  }
  if (repeated) audio_trace_on_spc_port_reads_repeated(repeated);
  if (k != 0) {
    Spc *const spc = apu->spc;
    memcpy(&spc->a, l.step[j].state, sizeof(l.step[j].state));
    spc->opCycles = static_cast<uint8_t>(k);
    l.hint = static_cast<uint8_t>(j);
  }
  c.wait = static_cast<uint8_t>(next - n);
  c.clock += static_cast<uint32_t>(n);
  c.cycle += n;
  return true;
}

// A clock that starts an instruction, runs the S-DSP or takes a queued write
// does that first; the clocks up to the next such clock only count down the
// instruction's wait and the timers, so they are taken in one piece.
static __attribute__((noinline)) void run_cycles(Apu *apu, uint64_t n) {
  // The counters live in locals; the record holds them again before the
  // calls that read it (the queue, and the timers through the SPC700).
  ApuRunClocks c = {apu->apuCycle, apu->clockLow, apu->opcodeWait};
  if (apu->queueHead != apu->queueTail) n -= run_clocks<true>(apu, c, n);
  run_clocks<false>(apu, c, n);
  apu->apuCycle = c.cycle;
  apu->clockLow = c.clock;
  apu->opcodeWait = c.wait;
  sync_timers(apu);
}

// A run with nothing queued that starts at the kept wait loop's step hint.
// The run's n clocks go to the timers with their lag at once.
static __attribute__((noinline)) void run_kept_loop(Apu *apu, uint64_t n) {
  ApuRunClocks c = {apu->apuCycle, apu->clockLow, apu->opcodeWait};
  if (!spc_exec::wait_loop_holds(apu) || !run_wait_loop(apu, c, n, apu->waitLoop.hint)) {
    run_cycles(apu, n);
    return;
  }
  apu->apuCycle = c.cycle;
  apu->clockLow = c.clock;
  apu->opcodeWait = c.wait;
  apu->keptClocks += n;
  const uint64_t lag = apu->timerLag + n;
  apu->timerLag = 0;
  advance_timer<kTimerReload[0]>(apu->timers[0], lag);
  advance_timer<kTimerReload[1]>(apu->timers[1], lag);
  advance_timer<kTimerReload[2]>(apu->timers[2], lag);
}

// A run with nothing queued that starts with the SPC700 parked (spc_parked)
// while no echo write can replace its branch and the trace is off: the
// branches fall every 4 clocks from the next instruction clock on and change
// nothing but the wait, so the run is its S-DSP frames, and it ends with the
// wait and opCycles that parked_wait's waits leave.
static __attribute__((noinline)) void run_parked(Apu *apu, uint64_t n) {
  if (env_switch_on(kEnvSpcTrace)) {
    run_cycles(apu, n);
    return;
  }
  const uint32_t clock = apu->clockLow;
  dsp_run(apu->dsp, frames_within(clock, n));
  const uint64_t wait = apu->opcodeWait;
  if (n <= wait) {
    apu->opcodeWait = static_cast<uint8_t>(wait - n);
  } else {
    apu->opcodeWait = static_cast<uint8_t>((0u - (n - wait)) & 3);
    apu->spc->opCycles = 4;
  }
  apu->clockLow = clock + static_cast<uint32_t>(n);
  apu->apuCycle += n;
  apu->timerLag += n;
  sync_timers(apu);
}

void apu_cycles(Apu *apu, uint64_t n) {
  // The short runs inside the kept wait loop, or parked, take their own
  // paths, clear of the clock loop's set-up; the registers at the step the
  // last one ended at pick out the first.
  if (apu->queueHead == apu->queueTail && n != 0) {
    const ApuWaitLoop &l = apu->waitLoop;
    if (l.steps != 0 &&
        memcmp(l.step[l.hint].state, &apu->spc->a, sizeof(l.step[0].state)) == 0) {
      run_kept_loop(apu, n);
      return;
    }
    if (spc_parked(apu->spc, apu->audioRam) && !apu->dsp->echoWrites) {
      run_parked(apu, n);
      return;
    }
  }
  run_cycles(apu, n);
}

// One clock as apu_cycles(apu, 1) takes it, without the run's set-up: the
// callers that step the unit a clock at a time (the upload handshakes, a
// full queue, the tests' port-driven sound unit) call it millions of times.
// It interprets every instruction, the kept wait loop aside.
void apu_cycle(Apu *apu) {
  apply_due_writes(apu);
  Spc *const spc = apu->spc;
  uint32_t wait = apu->opcodeWait;
  if (wait == 0) {
    if (spc->halted) {
      spc->opCycles = 0;
      wait = 1;
    } else if ((wait = parked_wait(apu, 1)) != 0) {
      spc->opCycles = 4;
    } else {
      wait = static_cast<uint32_t>(spc_runOpcode(spc));
    }
  }
  apu->opcodeWait = static_cast<uint8_t>(wait - 1);
  const uint32_t clock = apu->clockLow;
  if ((clock & 31) == 0) dsp_cycle(apu->dsp);
  apu->clockLow = clock + 1;
  apu->apuCycle++;
  if (apu->timerLag == 0) {
    step_timer<kTimerReload[0]>(apu->timers[0]);
    step_timer<kTimerReload[1]>(apu->timers[1]);
    step_timer<kTimerReload[2]>(apu->timers[2]);
  } else {
    apu->timerLag++;
    sync_timers(apu);
  }
}

// Reading a timer's output clears it.
uint8_t apu_timerRead(Apu *apu, int t) {
  sync_timers(apu);
  ApuTimer &timer = apu->timers[t];
  const uint8_t v = timer.output;
  timer.output = 0;
  return v;
}

uint8_t apu_cpuRead(Apu *apu, uint16_t adr) {
  if ((adr & 0xFFF0) == 0x00F0) {
    switch (adr) {
      case 0xF2:
        return apu->dspSelect;
      case 0xF3:
        return dsp_read(apu->dsp, apu->dspSelect & 0x7F);
      case 0xF4:
      case 0xF5:
      case 0xF6:
      case 0xF7:
        return apu_portRead(apu, static_cast<uint8_t>(adr - 0xF4));
      case 0xF8:
      case 0xF9:
        return apu->auxRegs[adr - 0xF8];
      case 0xFD:
      case 0xFE:
      case 0xFF:
        return apu_timerRead(apu, adr - 0xFD);
      default:  // $F0, $F1, $FA-$FC are write-only
        return 0;
    }
  }
  if (adr >= 0xFFC0 && apu->iplMapped) return bootRom[adr - 0xFFC0];
  return apu->audioRam[adr];
}

void apu_cpuWrite(Apu *apu, uint16_t adr, uint8_t val) {
  if ((adr & 0xFFF0) == 0x00F0) {
    switch (adr) {
      case 0xF1:
        sync_timers(apu);
        for (int i = 0; i < 3; i++) {
          const uint8_t on = (val >> i) & 1;
          if (on && !apu->timers[i].enabled) {
            apu->timers[i].stage = 0;
            apu->timers[i].output = 0;
          }
          apu->timers[i].enabled = on;
        }
        if (val & 0x10) apu->portFromCpu[0] = apu->portFromCpu[1] = 0;
        if (val & 0x20) apu->portFromCpu[2] = apu->portFromCpu[3] = 0;
        apu->iplMapped = (val >> 7) & 1;
        break;
      case 0xF2:
        apu->dspSelect = val;
        break;
      case 0xF3:
        if (!(apu->dspSelect & 0x80)) dsp_write(apu->dsp, apu->dspSelect, val);
        break;
      case 0xF4:
      case 0xF5:
      case 0xF6:
      case 0xF7:
        audio_trace_on_spc_port_write(adr - 0xF4, val);
        apu->portToCpu[adr - 0xF4] = val;
        break;
      case 0xF8:
      case 0xF9:
        apu->auxRegs[adr - 0xF8] = val;
        break;
      case 0xFA:
      case 0xFB:
      case 0xFC:
        sync_timers(apu);
        apu->timers[adr - 0xFA].target = val;
        break;
      default:  // $F0 and $FD-$FF: only the RAM byte
        break;
    }
  }
  // The RAM under the registers and under the boot ROM always takes the byte.
  apu->audioRam[adr] = val;
}

bool apu_schedulePortWrite(Apu *apu, uint8_t port, uint8_t value, uint64_t guestTime) {
  if (apu->queueTail - apu->queueHead >= kApuPortQueueSize) return false;
  uint64_t due;
  if (apu->anchored && guestTime >= apu->lastGuest) {
    due = guestTime + apu->anchorApu - apu->anchorGuest;
    if (due < apu->apuCycle) {
      // The APU already ran past this time: anchor again at its present.
      apu->anchorGuest = guestTime;
      apu->anchorApu = apu->apuCycle;
      due = apu->apuCycle;
    }
  } else {
    apu->anchorGuest = guestTime;
    apu->anchorApu = apu->apuCycle;
    apu->anchored = 1;
    due = apu->apuCycle;
  }
  if (due < apu->lastDue) due = apu->lastDue;
  ApuPortWrite &e = apu->portQueue[apu->queueTail % kApuPortQueueSize];
  e.dueCycle = due;
  e.port = port & 3;
  e.value = value;
  memset(e.fill, 0, sizeof(e.fill));
  apu->queueTail++;
  apu->lastGuest = guestTime;
  apu->lastDue = due;
  return true;
}

void apu_writePortNow(Apu *apu, uint8_t port, uint8_t value) {
  port &= 3;
  apu->portFromCpu[port] = value;
  audio_trace_on_cpu_port_apply(port, value);
}

// The run to a target with writes queued, or past the budget.
static __attribute__((noinline)) bool run_to_target(Apu *apu, uint64_t target, int budget) {
  for (;;) {
    if (apu->apuCycle >= target &&
        (apu->queueHead == apu->queueTail ||
         apu->portQueue[apu->queueHead % kApuPortQueueSize].dueCycle > target))
      return true;
    if (budget <= 0) return false;
    // Before the target the test above cannot pass; after it, a clock takes
    // the writes due by then.
    uint64_t n = apu->apuCycle < target ? target - apu->apuCycle : 1;
    if (n > static_cast<uint64_t>(budget)) n = static_cast<uint64_t>(budget);
    // A single clock (most often the one that takes a write) skips the
    // run's set-up.
    if (n == 1)
      apu_cycle(apu);
    else
      apu_cycles(apu, n);
    budget -= static_cast<int>(n);
  }
}

bool apu_runToGuestCycle(Apu *apu, uint64_t guestTime, int budget) {
  if (!apu->anchored || guestTime < apu->anchorGuest) return true;
  uint64_t target = guestTime + apu->anchorApu - apu->anchorGuest;
  if (target < apu->lastDue) target = apu->lastDue;
  // With no write queued, the clocks up to the target within the budget are
  // the whole run: they run in one piece and queue nothing.
  if (apu->queueHead == apu->queueTail) [[likely]] {
    const uint64_t cycle = apu->apuCycle;
    if (cycle >= target) return true;
    if (budget > 0 && target - cycle <= static_cast<uint64_t>(budget)) {
      apu_cycles(apu, target - cycle);
      return true;
    }
  }
  return run_to_target(apu, target, budget);
}

bool apu_runUntilPortQueueEmpty(Apu *apu, int budget) {
  while (apu->queueHead != apu->queueTail) {
    if (budget <= 0) return false;
    apu_cycle(apu);
    budget--;
  }
  return true;
}

void apu_clearPortQueue(Apu *apu) {
  apu->queueHead = 0;
  apu->queueTail = 0;
  apu->anchorGuest = 0;
  apu->anchorApu = 0;
  apu->lastGuest = 0;
  apu->lastDue = 0;
  apu->anchored = 0;
}

bool apu_waitForTransferReady(Apu *apu, uint8_t port, uint8_t value, int budget) {
  port &= 3;
  while (apu->portToCpu[0] != 0xAA || apu->portToCpu[1] != 0xBB) {
    if (apu->portFromCpu[port] != value) apu_writePortNow(apu, port, value);
    if (budget <= 0) return false;
    apu_cycle(apu);
    budget--;
  }
  return true;
}

bool apu_finishHleTransfer(Apu *apu, uint16_t startAddress, int budget) {
  static const uint8_t kOrder[4] = {2, 3, 1, 0};
  const uint8_t values[4] = {static_cast<uint8_t>(startAddress & 0xFF),
                             static_cast<uint8_t>(startAddress >> 8), 0, 0xCC};
  for (int i = 0; i < 4; i++) apu_writePortNow(apu, kOrder[i], values[i]);
  while (apu->portToCpu[0] != 0xCC) {
    if (budget <= 0) return false;
    apu_cycle(apu);
    budget--;
  }
  memset(apu->portFromCpu, 0, sizeof(apu->portFromCpu));
  return true;
}

uint32_t apu_portQueueDepth(const Apu *apu) { return apu->queueTail - apu->queueHead; }

// A loaded block is taken only when its counters are in their ranges.
static bool apu_block_valid(const uint8_t *block) {
  const size_t timers = offsetof(Apu, timers) - offsetof(Apu, audioRam);
  for (int i = 0; i < 3; i++) {
    ApuTimer t;
    memcpy(&t, block + timers + i * sizeof(ApuTimer), sizeof(t));
    if (t.prescaler > kTimerReload[i] || t.output > 15) return false;
  }
  return true;
}

void apu_saveload(Apu *apu, RtlStateStream *stream) {
  if (!rtl_stream_loading(stream)) {
    stream->transfer(stream, apu->audioRam, kApuSnapshotBlockSize);
  } else {
    // Judged where it lies in a memory stream, else in a staging copy kept
    // between loads; only the blocks that differ reach the live record
    // (rollback loads come a frame apart and change little).
    static uint8_t s_block[kApuSnapshotBlockSize];
    const uint8_t *block = rtl_stream_take_in_place(stream, kApuSnapshotBlockSize);
    if (!block) {
      stream->transfer(stream, s_block, kApuSnapshotBlockSize);
      block = s_block;
    }
    if (!stream->failed) {
      if (apu_block_valid(block))
        rtl_copy_changed(apu->audioRam, block, kApuSnapshotBlockSize);
      else
        RtlStateStreamFail(stream);
    }
  }
  dsp_saveload(apu->dsp, stream);
  spc_saveload(apu->spc, stream);
}

namespace {

// changed_only: dst holds a schedule already (its queue is compared block
// by block); otherwise dst may hold anything.
void sched_save(const Apu *apu, uint8_t *dst, bool changed_only) {
  if (!apu || !dst) return;
  uint8_t *entries = dst + offsetof(ApuPortSchedule, entries);
  if (changed_only)
    rtl_copy_changed(entries, apu->portQueue, sizeof(apu->portQueue));
  else
    memcpy(entries, apu->portQueue, sizeof(apu->portQueue));
  host_put(dst, offsetof(ApuPortSchedule, queueHead), apu->queueHead);
  host_put(dst, offsetof(ApuPortSchedule, queueTail), apu->queueTail);
  host_put(dst, offsetof(ApuPortSchedule, apuCycle), apu->apuCycle);
  host_put(dst, offsetof(ApuPortSchedule, anchorGuest), apu->anchorGuest);
  host_put(dst, offsetof(ApuPortSchedule, anchorApu), apu->anchorApu);
  host_put(dst, offsetof(ApuPortSchedule, lastGuest), apu->lastGuest);
  host_put(dst, offsetof(ApuPortSchedule, lastDue), apu->lastDue);
  host_put(dst, offsetof(ApuPortSchedule, anchored), apu->anchored);
}

}  // namespace

void apu_port_sched_save_bytes(const Apu *apu, uint8_t *dst) { sched_save(apu, dst, true); }

bool apu_port_sched_valid_bytes(const uint8_t *src) {
  if (!src) return false;
  const uint32_t head = host_get<uint32_t>(src, offsetof(ApuPortSchedule, queueHead));
  const uint32_t tail = host_get<uint32_t>(src, offsetof(ApuPortSchedule, queueTail));
  if (tail - head > kApuPortQueueSize) return false;
  for (uint32_t i = head; i != tail; i++)
    if (src[offsetof(ApuPortSchedule, entries) + (i % kApuPortQueueSize) * sizeof(ApuPortWrite) +
            offsetof(ApuPortWrite, port)] > 3)
      return false;
  return true;
}

bool apu_port_sched_restore_bytes(Apu *apu, const uint8_t *src) {
  if (!apu || !apu_port_sched_valid_bytes(src)) return false;
  rtl_copy_changed(apu->portQueue, src + offsetof(ApuPortSchedule, entries), sizeof(apu->portQueue));
  apu->queueHead = host_get<uint32_t>(src, offsetof(ApuPortSchedule, queueHead));
  apu->queueTail = host_get<uint32_t>(src, offsetof(ApuPortSchedule, queueTail));
  apu->apuCycle = host_get<uint64_t>(src, offsetof(ApuPortSchedule, apuCycle));
  apu->anchorGuest = host_get<uint64_t>(src, offsetof(ApuPortSchedule, anchorGuest));
  apu->anchorApu = host_get<uint64_t>(src, offsetof(ApuPortSchedule, anchorApu));
  apu->lastGuest = host_get<uint64_t>(src, offsetof(ApuPortSchedule, lastGuest));
  apu->lastDue = host_get<uint64_t>(src, offsetof(ApuPortSchedule, lastDue));
  apu->anchored = src[offsetof(ApuPortSchedule, anchored)] ? 1 : 0;
  return true;
}

void apu_port_sched_save(const Apu *apu, ApuPortSchedule *dst) {
  sched_save(apu, reinterpret_cast<uint8_t *>(dst), false);
}

bool apu_port_sched_valid(const ApuPortSchedule *src) {
  return apu_port_sched_valid_bytes(reinterpret_cast<const uint8_t *>(src));
}

bool apu_port_sched_restore(Apu *apu, const ApuPortSchedule *src) {
  return apu_port_sched_restore_bytes(apu, reinterpret_cast<const uint8_t *>(src));
}
