// The interpreter's hand-over of interpreted time to the APU, and the sync
// of the APU to the CPU that ends it, with their cheap cases inline: the
// interpreter hands time over every few guest instructions, mostly a few
// APU clocks at a time. The owed clocks of an open timeline without an
// anchor, the common case of a title that has not written a port yet, are
// inline, their catch-up's bookkeeping before its run so that nothing has to
// outlive the run's call; the general owed-clock path, the catch-up estimate
// and the run to an anchored timeline are out of line in apu_pacing.cpp,
// each the last call of a hand-over, so no case keeps a frame.
#pragma once

#include <cstdint>

#include "runtime/apu_pacing.h"
#include "snes/apu.h"
#include "snes/apu_catchup.h"
#include "snes/audio_trace.h"
#include "snes/snes.h"

// Without a frame timeline: the catch-up estimate (unless the interpreter
// drives the APU), then the catch-up.
void rtl_apu_catch_up_untimed(Snes *snes);
// With a frame timeline and its anchor: runs the APU to the CPU's position,
// or to where the CPU's master clock stood at master.
void rtl_apu_sync_anchored(Apu *apu);
void rtl_apu_sync_anchored_to(Apu *apu, uint64_t master);

// rtl_sync_apu_to_cpu_locked on a given machine (the caller holds the lock).
inline void rtl_apu_sync_machine_locked(Snes *snes) {
  Apu *const apu = snes->apu;
  if (!apu) return;
  if (!g_apu_pacing.g_apu_frame_time_valid) {
    rtl_apu_catch_up_untimed(snes);
    return;
  }
  if (!apu->anchored) {
    // Without an anchor the run takes no clock whatever the target: no
    // clock to count either, and the producer mark ends cleared.
    audio_trace_set_producer(0);
    return;
  }
  rtl_apu_sync_anchored(apu);
}

// Owes the APU the clocks of pending_master master clocks: 17088 per 357368
// of one frame, in double precision and in this order of operations (their
// rounding decides when clocks run).
inline void rtl_apu_owe_master(Snes *snes, uint64_t pending_master) {
  snes->apuOwed += (double)pending_master * 17088.0 / 357368.0;
}

// The hand-over when the frame timeline does not take the time: it becomes
// owed APU clocks (rtl_apu_owe_master), the whole ones run, the last sync
// becomes master_clock, then the APU is synced to the CPU.
void rtl_apu_hand_over_owed_locked(Snes *snes, uint64_t pending_master, uint64_t master_clock);

// Hands pending_master interpreted master clocks over (the caller holds the
// lock). The frame timeline takes them when it is open and either the board
// is an SA-1 one with its SA-1 present (sa1_present(), asked only when the
// answer matters) or, under extended frame timing, the APU's timeline is
// anchored: then only the last sync becomes master_clock and the APU is
// synced to the CPU.
//
// Each case ends in at most one call that nothing follows but the producer
// mark: the anchored run and the general owed-clock path out of line, and,
// inline, the owed clocks on an open timeline without an anchor, whose sync
// after the catch-up runs no clock and only clears the producer mark, which
// the catch-up has just cleared.
template <typename Sa1Present>
inline void rtl_apu_hand_over_locked(Snes *snes, uint64_t pending_master, uint64_t master_clock,
                                     Sa1Present sa1_present) {
  Apu *const apu = snes->apu;
  if (g_apu_pacing.g_apu_frame_time_valid) [[likely]] {
    const bool anchored = apu && apu->anchored;
    if (anchored ? g_apu_pacing.g_extended_frame_timing || sa1_present() : sa1_present()) {
      g_apu_pacing.g_apu_last_sync_master = master_clock;
      rtl_apu_sync_machine_locked(snes);
      return;
    }
    if (apu && !anchored) [[likely]] {
      rtl_apu_owe_master(snes, pending_master);
      g_apu_pacing.g_apu_last_sync_master = master_clock;
      snes_catchup_run(apu, snes_catchup_take(snes));
      return;
    }
  }
  rtl_apu_hand_over_owed_locked(snes, pending_master, master_clock);
}
