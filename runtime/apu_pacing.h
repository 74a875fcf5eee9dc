// APU pacing: maps the main CPU's position in the current guest frame (its
// master clock) onto the APU's clock, runs the APU to that clock before the
// CPU reads a port, stamps CPU port writes with the matching APU clock, and
// falls back to a catch-up estimate (port touches and wall time) while no
// frame timeline exists. Also the port observer lists, the high-level upload
// of a sound-program image and the frame-boundary sync's cost counters.
//
// Everything here runs on the emulation thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct CpuState;

constexpr uint64_t kApuClocksPerGuestFrame = 17088;
constexpr uint64_t kMasterClocksPerGuestFrame = 357368;  // 1364 x 262

// APU pacing, one record.
struct ApuPacingState {
  // Frame timeline, opened by RtlRunFrame at frame start, cleared by reset.
  // It and extended timing are each 0 or 1, side by side, so that a test of
  // both is one compare (rtl_apu_timeline_extended).
  uint8_t g_apu_frame_time_valid;
  uint8_t g_extended_frame_timing;
  uint64_t g_apu_frame_start_master;
  // [0] master clock at this frame's start; [1] APU target of the previous
  // frame boundary; [2] APU target of this frame boundary; [3] APU clocks of
  // the last frame. [1]..[3] matter only with extended timing.
  uint64_t g_apu_frame_clock[4];
  // Catch-up estimate state.
  uint64_t g_apu_last_sync_cycles;
  uint64_t g_apu_last_sync_master;
  // Runs to the CPU's position that gave up with their budget spent: one
  // that did not leaves the APU where a second run to the same clock would.
  uint64_t g_apu_sync_timeouts;
};
// The record: written by this module's functions below and, inline, by the
// interpreter's APU hand-over (runtime/apu_hand_over.h, the bridge's bus
// side); every other reader takes the const view.
extern ApuPacingState g_apu_pacing;
inline const ApuPacingState &apu_pacing() { return g_apu_pacing; }

// A guest frame opened at the CPU's master clock `master` (RtlRunFrame): the
// frame timeline valid from there, and the boundary the last frame ended at
// becomes the previous one.
void rtl_apu_frame_open(uint64_t master);

// What a rollback state carries of the record, and its load: every field
// but extended timing, which is the title's setting, and the timeouts count.
struct ApuPacingSaved {
  uint64_t last_sync_cycles;
  uint64_t last_sync_master;
  uint64_t frame_start_master;
  uint64_t frame_clock[4];
  uint8_t frame_time_valid;  // 0 or 1
};
ApuPacingSaved rtl_apu_pacing_saved();
void rtl_apu_pacing_load(const ApuPacingSaved &saved);

// APU target (APU clocks) for a CPU master clock inside the current frame.
uint64_t rtl_apu_target_for_master(uint64_t master);
// The master clock an anchored APU's clock stands for on the open frame
// timeline (the inverse of the target and the anchor); false without both.
struct Apu;
bool rtl_apu_master_for_cycle(const Apu *apu, uint64_t cycle, uint64_t *master);
// APU target of the frame boundary after snes_frame_counter was advanced:
// updates g_apu_pacing.g_apu_frame_clock[2] and [3] under extended timing.
uint64_t rtl_apu_frame_boundary_target();

// A CPU write to an APU port ($2140-$217F). Returns 1 when a write observer
// consumed it (nothing else happens then), else 0.
int RtlApuWrite(uint16_t addr, uint8_t value);
// Runs the APU to the CPU's current position; the caller holds the APU lock.
void rtl_sync_apu_to_cpu_locked();
// The catch-up estimate step, skipped while the interpreter drives the APU.
void rtl_accumulate_apu_catchup();
void rtl_apu_pace_check();

// Inline: the interpreter's APU hand-over asks both on every flush.
inline bool rtl_apu_frame_timeline_active() { return g_apu_pacing.g_apu_frame_time_valid != 0; }
inline bool rtl_apu_extended_frame_timing() { return g_apu_pacing.g_extended_frame_timing != 0; }
// An open frame timeline under extended timing.
inline bool rtl_apu_timeline_extended() {
  static_assert(offsetof(ApuPacingState, g_extended_frame_timing) == offsetof(ApuPacingState, g_apu_frame_time_valid) + 1);
  uint16_t both;
  memcpy(&both, &g_apu_pacing.g_apu_frame_time_valid, 2);
  return both == 0x0101;
}
void RtlEnableExtendedFrameTiming();
// Frame periods the last guest frame took: [3] / 17088 with extended timing
// and a non-zero [3], else 1.0.
double RtlLastFramePeriods();

void rtl_apu_snapshot_pacing(uint64_t *start_master, uint8_t *valid);
void rtl_apu_restore_pacing(uint64_t start_master, uint8_t valid);
// Frame-boundary sync cost: RtlRunFrame notes each timed sync (with
// TARVEX_PHASE_MS) and its host time; the snapshot reads the totals.
void rtl_apu_perf_note_boundary(uint64_t ns);
void rtl_apu_perf_snapshot(uint64_t *ns, uint64_t *calls);

// Observers of CPU-side port traffic, at most 8 of each. A write observer
// returns non-zero to consume the write; a read observer may rewrite the
// byte and returns non-zero to end the chain.
typedef int (*ApuPortObserverFn)(uint16_t addr, uint8_t value);
typedef int (*ApuPortReadObserverFn)(uint16_t addr, uint8_t *value);
constexpr int kApuObserverMax = 8;
int RtlAddApuPortObserver(ApuPortObserverFn fn);
void RtlRemoveApuPortObserver(ApuPortObserverFn fn);
int RtlAddApuPortReadObserver(ApuPortReadObserverFn fn);
void RtlRemoveApuPortReadObserver(ApuPortReadObserverFn fn);
uint8_t rtl_apu_port_observers_read(uint16_t addr, uint8_t value);
int rtl_apu_port_observers_filter(uint16_t addr, uint8_t value);

// High-level upload of the block stream whose 24-bit pointer is at the
// direct page (D, D+1, D+2). finish: leave the CPU state as the guest's
// upload routine would; live: hand over to a running sound program.
int RtlUploadSpcImageFromDpInternal(CpuState *cpu, int finish, int live);
int RtlUploadSpcImageFromDp(CpuState *cpu);
int RtlUploadSpcImageFromDpLive(CpuState *cpu);
int RtlHandleSpcUpload(CpuState *cpu);

// The wall clock of the consumer watch, in ms (null: the default).
void rtl_apu_pacing_set_wall_clock(uint64_t (*fn)());
// Forgets the cached touch scale and consumer watch (tests).
void rtl_apu_pacing_reload_switches();

// Hooks of the services above (null: nobody listens). Run-ahead's probe
// says whether frames are being run ahead (their host audio is dropped, so
// the consumer watch stands still); the reset hook runs at the end of the
// pacing part of each reset (mod audio stops its voices there).
typedef bool (*RtlRunaheadActiveFn)();
void rtl_apu_pacing_set_runahead_probe(RtlRunaheadActiveFn probe);
typedef void (*RtlPacingResetHook)();
void rtl_apu_pacing_set_reset_hook(RtlPacingResetHook hook);

// The pacing part of a reset, without touching the machine.
void rtl_reset_host_pacing();
