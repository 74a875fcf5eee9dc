// APU pacing: the APU runs only when the CPU touches a port or a frame ends;
// this module decides how far, from the CPU's master clock inside the frame.
#include "runtime/apu_pacing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env_switches.h"
#include "runtime/apu_hand_over.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/rtl_io.h"
#include "runtime/watchdog.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/audio_trace.h"
#include "snes/dsp.h"
#include "snes/snes.h"
#include "snes/spc.h"

ApuPacingState g_apu_pacing;
static uint64_t s_apu_boundary_calls = 0;
static uint64_t s_apu_boundary_ns = 0;

static double s_touch_scale = -1.0;
static uint32_t s_consumer_read_seen = 0;
static uint64_t s_consumer_moved_ms = 0;
static uint64_t s_prev_catchup_ms = 0;
static bool s_have_prev_catchup = false;
static uint64_t (*s_wall_clock)() = nullptr;
static RtlRunaheadActiveFn s_runahead_active = nullptr;
static RtlPacingResetHook s_reset_hook = nullptr;

static ApuPortObserverFn s_apu_port_observers[kApuObserverMax];
static int s_apu_port_observer_count = 0;
static ApuPortReadObserverFn s_apu_read_observers[kApuObserverMax];
static int s_apu_read_observer_count = 0;

void rtl_apu_pacing_set_wall_clock(uint64_t (*fn)()) { s_wall_clock = fn; }
void rtl_apu_pacing_set_runahead_probe(RtlRunaheadActiveFn probe) { s_runahead_active = probe; }
void rtl_apu_pacing_set_reset_hook(RtlPacingResetHook hook) { s_reset_hook = hook; }

void rtl_apu_pacing_reload_switches() {
  env_switch_forget(kEnvApuTouchCycles);  // read again from the environment
  s_touch_scale = -1.0;
  s_consumer_read_seen = 0;
  s_consumer_moved_ms = 0;
  s_prev_catchup_ms = 0;
  s_have_prev_catchup = false;
}

static uint64_t wall_ms() {
  if (s_wall_clock) return s_wall_clock();
  return audio_trace_wall_ms();
}

// ---- Frame timeline ----

static inline uint64_t target_for_master(uint64_t master) {
  if (g_apu_pacing.g_extended_frame_timing) {
    uint64_t elapsed = master >= g_apu_pacing.g_apu_frame_clock[0] ? master - g_apu_pacing.g_apu_frame_clock[0] : 0;
    return g_apu_pacing.g_apu_frame_clock[1] + elapsed * kApuClocksPerGuestFrame / kMasterClocksPerGuestFrame;
  }
  uint64_t elapsed = master - g_apu_pacing.g_apu_frame_start_master;
  if (elapsed > kMasterClocksPerGuestFrame - 1) elapsed = kMasterClocksPerGuestFrame - 1;
  return (uint64_t)(uint32_t)snes_frame_counter * kApuClocksPerGuestFrame +
         elapsed * kApuClocksPerGuestFrame / kMasterClocksPerGuestFrame;
}

uint64_t rtl_apu_target_for_master(uint64_t master) { return target_for_master(master); }

bool rtl_apu_master_for_cycle(const Apu *apu, uint64_t cycle, uint64_t *master) {
  if (!apu || !apu->anchored || !g_apu_pacing.g_apu_frame_time_valid) return false;
  const int64_t target = (int64_t)(cycle - apu->anchorApu + apu->anchorGuest);
  int64_t base_target, base_master;
  if (g_apu_pacing.g_extended_frame_timing) {
    // A timeline that never moves (no frame start) maps no clock back.
    if (g_apu_pacing.g_apu_frame_clock[0] == UINT64_MAX) return false;
    base_target = (int64_t)g_apu_pacing.g_apu_frame_clock[1];
    base_master = (int64_t)g_apu_pacing.g_apu_frame_clock[0];
  } else {
    base_target = (int64_t)((uint64_t)(uint32_t)snes_frame_counter * kApuClocksPerGuestFrame);
    base_master = (int64_t)g_apu_pacing.g_apu_frame_start_master;
  }
  *master = (uint64_t)(base_master + (target - base_target) * (int64_t)kMasterClocksPerGuestFrame /
                                         (int64_t)kApuClocksPerGuestFrame);
  return true;
}

uint64_t rtl_apu_frame_boundary_target() {
  if (!g_apu_pacing.g_extended_frame_timing)
    return (uint64_t)(uint32_t)snes_frame_counter * kApuClocksPerGuestFrame;
  const uint64_t prev = g_apu_pacing.g_apu_frame_clock[1];
  uint64_t target = target_for_master(g_cpu.master_clock);
  if (target < prev + kApuClocksPerGuestFrame) target = prev + kApuClocksPerGuestFrame;
  g_apu_pacing.g_apu_frame_clock[2] = target;
  g_apu_pacing.g_apu_frame_clock[3] = target - prev;
  return target;
}

void RtlEnableExtendedFrameTiming() { g_apu_pacing.g_extended_frame_timing = 1; }

double RtlLastFramePeriods() {
  if (g_apu_pacing.g_extended_frame_timing && g_apu_pacing.g_apu_frame_clock[3] != 0)
    return (double)g_apu_pacing.g_apu_frame_clock[3] / (double)kApuClocksPerGuestFrame;
  return 1.0;
}

void rtl_apu_frame_open(uint64_t master) {
  g_apu_pacing.g_apu_frame_time_valid = 1;
  g_apu_pacing.g_apu_frame_start_master = master;
  g_apu_pacing.g_apu_frame_clock[0] = master;
  g_apu_pacing.g_apu_frame_clock[1] = g_apu_pacing.g_apu_frame_clock[2];
}

ApuPacingSaved rtl_apu_pacing_saved() {
  ApuPacingSaved s;
  s.last_sync_cycles = g_apu_pacing.g_apu_last_sync_cycles;
  s.last_sync_master = g_apu_pacing.g_apu_last_sync_master;
  s.frame_start_master = g_apu_pacing.g_apu_frame_start_master;
  memcpy(s.frame_clock, g_apu_pacing.g_apu_frame_clock, sizeof s.frame_clock);
  s.frame_time_valid = g_apu_pacing.g_apu_frame_time_valid ? 1 : 0;
  return s;
}

void rtl_apu_pacing_load(const ApuPacingSaved &saved) {
  g_apu_pacing.g_apu_last_sync_cycles = saved.last_sync_cycles;
  g_apu_pacing.g_apu_last_sync_master = saved.last_sync_master;
  g_apu_pacing.g_apu_frame_start_master = saved.frame_start_master;
  memcpy(g_apu_pacing.g_apu_frame_clock, saved.frame_clock, sizeof saved.frame_clock);
  g_apu_pacing.g_apu_frame_time_valid = saved.frame_time_valid ? 1 : 0;
}

void rtl_apu_snapshot_pacing(uint64_t *start_master, uint8_t *valid) {
  if (start_master) *start_master = g_apu_pacing.g_apu_frame_start_master;
  if (valid) *valid = g_apu_pacing.g_apu_frame_time_valid;
}

void rtl_apu_restore_pacing(uint64_t start_master, uint8_t valid) {
  g_apu_pacing.g_apu_frame_start_master = start_master;
  g_apu_pacing.g_apu_frame_time_valid = valid ? 1 : 0;
}

void rtl_apu_perf_note_boundary(uint64_t ns) {
  s_apu_boundary_calls++;
  s_apu_boundary_ns += ns;
}

void rtl_apu_perf_snapshot(uint64_t *ns, uint64_t *calls) {
  if (ns) *ns = s_apu_boundary_ns;
  if (calls) *calls = s_apu_boundary_calls;
}

// ---- Catch-up estimate (no frame timeline) ----

static void catchup_estimate_step(Snes *snes) {
  uint64_t delta = g_apu_pace_cycles_estimate - g_apu_pacing.g_apu_last_sync_cycles;
  g_apu_pacing.g_apu_last_sync_cycles = g_apu_pace_cycles_estimate;
  if (s_touch_scale < 0.0) {
    const char *v = env_switch_text(kEnvApuTouchCycles);
    double scale = (v && v[0]) ? atof(v) * 0.00390625 : 1.0;
    s_touch_scale = scale > 0.0 ? scale : 1.0;
  }
  uint64_t touched = (uint64_t)((double)delta * s_touch_scale);
  snes->apuOwed += (double)touched * 2.0 / 7.0;
  g_apu_pacing.g_apu_last_sync_master = g_cpu.master_clock;

  const uint64_t now = wall_ms();
  if (s_runahead_active && s_runahead_active()) {
    s_prev_catchup_ms = now;
    s_have_prev_catchup = true;
    audio_trace_on_pace(1, 0);
    return;
  }
  bool active = false;
  const uint32_t read = snes->apu && snes->apu->dsp ? snes->apu->dsp->ringRead : 0;
  if (read != s_consumer_read_seen) {
    s_consumer_read_seen = read;
    s_consumer_moved_ms = now;
    active = now != 0;
  } else if (s_consumer_moved_ms != 0 && now >= s_consumer_moved_ms &&
             now - s_consumer_moved_ms <= 249) {
    active = true;
  }
  uint64_t bonus = 0;
  if (!active && s_have_prev_catchup) {
    uint64_t gap = now >= s_prev_catchup_ms ? now - s_prev_catchup_ms : 0;
    if (gap > 32) gap = 32;
    // Nothing drains the ring: keep the APU near 1.024 MHz of wall time.
    bonus = gap * 1024;
    snes->apuOwed += (double)bonus;
  }
  s_prev_catchup_ms = now;
  s_have_prev_catchup = true;
  audio_trace_on_pace(active ? 1 : 0, bonus);
}

void rtl_accumulate_apu_catchup() {
  if (!g_snes || g_interp_apu_driving) return;
  catchup_estimate_step(g_snes);
}

// Without a frame timeline the APU runs on the catch-up estimate, except
// while the interpreter drives it: then the interpreter hands over its time.
void rtl_apu_catch_up_untimed(Snes *snes) {
  if (!g_interp_apu_driving) catchup_estimate_step(snes);
  snes_catchup_owed(snes);
}

// ---- Syncs and writes ----

static inline void sync_anchored_to(Apu *apu, uint64_t master) {
  audio_trace_set_producer(1);
  const uint64_t before = apu->apuCycle;
  const bool ok = apu_runToGuestCycle(apu, target_for_master(master), 0x100000);
  // The count of clocks run reads neither the producer mark nor the stream:
  // it comes last, so that nothing is left to do after it.
  audio_trace_set_producer(0);
  if (!ok) [[unlikely]] {
    g_apu_pacing.g_apu_sync_timeouts++;
    fprintf(stderr, "[apu] CPU-port guest-clock sync timed out\n");
  }
  audio_trace_on_guest_sync(0, apu->apuCycle - before);
}

void rtl_apu_sync_anchored(Apu *apu) { sync_anchored_to(apu, g_cpu.master_clock); }
void rtl_apu_sync_anchored_to(Apu *apu, uint64_t master) { sync_anchored_to(apu, master); }

void rtl_sync_apu_to_cpu_locked() {
  bridge_apu_settle_locked();
  Snes *snes = g_snes;
  if (snes) rtl_apu_sync_machine_locked(snes);
}

void rtl_apu_hand_over_owed_locked(Snes *snes, uint64_t pending_master, uint64_t master_clock) {
  rtl_apu_owe_master(snes, pending_master);
  g_apu_pacing.g_apu_last_sync_master = master_clock;
  snes_catchup_owed(snes);
  rtl_apu_sync_machine_locked(snes);
}

void rtl_apu_pace_check() {
  if (snes_frame_counter <= 0 || !g_snes) return;
  if (g_cpu.master_clock - g_apu_pacing.g_apu_last_sync_master <= 1023) return;
  g_apu_pacing.g_apu_last_sync_master = g_cpu.master_clock;
  RtlApuLock();
  rtl_sync_apu_to_cpu_locked();
  RtlApuUnlock();
}

int RtlApuWrite(uint16_t addr, uint8_t value) {
  bridge_apu_settle();
  if (rtl_apu_port_observers_filter(addr, value)) return 1;
  Snes *snes = g_snes;
  if (!snes || !snes->apu) return 0;
  Apu *apu = snes->apu;
  const uint8_t port = addr & 3;
  RtlApuLock();
  if (!g_apu_pacing.g_apu_frame_time_valid) rtl_apu_catch_up_untimed(snes);
  audio_trace_on_cpu_port_write(port, value);
  if (g_apu_pacing.g_apu_frame_time_valid) {
    const uint64_t target = target_for_master(g_cpu.master_clock);
    // A full queue never drops a write: the APU steps until it fits.
    while (!apu_schedulePortWrite(apu, port, value, target)) apu_cycle(apu);
  } else {
    apu_writePortNow(apu, port, value);
  }
  RtlApuUnlock();
  return 0;
}

// ---- Observers ----

template <typename Fn>
static int observer_add(Fn *list, int *count, Fn fn) {
  if (!fn) return 0;
  for (int i = 0; i < *count; i++)
    if (list[i] == fn) return 1;
  if (*count >= kApuObserverMax) return 0;
  list[(*count)++] = fn;
  return 1;
}

template <typename Fn>
static void observer_remove(Fn *list, int *count, Fn fn) {
  for (int i = 0; i < *count; i++) {
    if (list[i] != fn) continue;
    for (int j = i + 1; j < *count; j++) list[j - 1] = list[j];
    list[--(*count)] = nullptr;
    return;
  }
}

int RtlAddApuPortObserver(ApuPortObserverFn fn) {
  return observer_add(s_apu_port_observers, &s_apu_port_observer_count, fn);
}
void RtlRemoveApuPortObserver(ApuPortObserverFn fn) {
  observer_remove(s_apu_port_observers, &s_apu_port_observer_count, fn);
}
int RtlAddApuPortReadObserver(ApuPortReadObserverFn fn) {
  return observer_add(s_apu_read_observers, &s_apu_read_observer_count, fn);
}
void RtlRemoveApuPortReadObserver(ApuPortReadObserverFn fn) {
  observer_remove(s_apu_read_observers, &s_apu_read_observer_count, fn);
}

uint8_t rtl_apu_port_observers_read(uint16_t addr, uint8_t value) {
  for (int i = 0; i < s_apu_read_observer_count; i++)
    if (s_apu_read_observers[i] && s_apu_read_observers[i](addr, &value)) break;
  return value;
}

int rtl_apu_port_observers_filter(uint16_t addr, uint8_t value) {
  int consumed = 0;
  for (int i = 0; i < s_apu_port_observer_count; i++)
    if (s_apu_port_observers[i] && s_apu_port_observers[i](addr, value)) consumed = 1;
  return consumed;
}

// ---- High-level upload ----

// A byte cursor that never leaves the buffer the image pointer lies in (the
// loaded ROM image or work RAM).
struct UploadCursor {
  const uint8_t *p;
  const uint8_t *end;
};

static bool cursor_take(UploadCursor *c, uint8_t *out, size_t n) {
  if ((size_t)(c->end - c->p) < n) return false;
  memcpy(out, c->p, n);
  c->p += n;
  return true;
}

static UploadCursor upload_cursor(const uint8_t *p) {
  const uint8_t *end = GuestBufferEnd(p);
  return {p, end ? end : p};
}

static int upload_fail_unlocked(const char *msg) {
  RtlApuUnlock();
  fputs(msg, stderr);
  return 0;
}

int RtlUploadSpcImageFromDpInternal(CpuState *cpu, int finish, int live) {
  Snes *snes = g_snes;
  if (!snes || !snes->apu) return 0;
  Apu *apu = snes->apu;
  const uint16_t d = cpu->D;
  const uint32_t image = (uint32_t)g_ram[d] | (uint32_t)g_ram[(uint16_t)(d + 1)] << 8 |
                         (uint32_t)g_ram[(uint16_t)(d + 2)] << 16;
  UploadCursor cur = upload_cursor(RomPtr(image));

  RtlApuLock();
  const bool boot_rom = apu->iplMapped != 0;
  if (!apu_runUntilPortQueueEmpty(apu, 0x400000))
    return upload_fail_unlocked("[apu] queued port events did not reach upload boundary\n");
  if (!boot_rom && live && !apu_waitForTransferReady(apu, 1, apu->portFromCpu[1], 0x100000)) {
    fprintf(stderr,
            "[apu] SPC transfer-ready timeout pc=%04x stopped=%d in=%02x%02x out=%02x%02x "
            "edge=%02x%02x buf=%02x%02x\n",
            apu->spc->pc, apu->spc->halted, apu->portFromCpu[0], apu->portFromCpu[1],
            apu->portToCpu[0], apu->portToCpu[1], apu->audioRam[0x00], apu->audioRam[0x01],
            apu->audioRam[0x04], apu->audioRam[0x05]);
    RtlApuUnlock();
    return 0;
  }
  apu_clearPortQueue(apu);

  char bad[64];
  snprintf(bad, sizeof bad, "[apu] bad SPC upload stream at %02X:%04X\n", (image >> 16) & 0xFF,
           image & 0xFFFF);
  uint16_t entry = 0;
  for (int blocks = 0;; blocks++) {
    uint8_t hdr[4];
    if (!cursor_take(&cur, hdr, 4)) return upload_fail_unlocked(bad);
    const uint16_t len = (uint16_t)(hdr[0] | hdr[1] << 8);
    const uint16_t dst = (uint16_t)(hdr[2] | hdr[3] << 8);
    if (len == 0) {
      entry = dst;
      break;
    }
    if (blocks == 513 || (size_t)(cur.end - cur.p) < len) return upload_fail_unlocked(bad);
    for (uint32_t i = 0; i < len; i++) apu->audioRam[(uint16_t)(dst + i)] = cur.p[i];
    cur.p += len;
  }

  if (boot_rom) {
    audio_trace_on_spc_port_read(1, apu->portFromCpu[1]);
    memset(apu->portFromCpu, 0, sizeof apu->portFromCpu);
    memset(apu->portToCpu, 0, sizeof apu->portToCpu);
    apu->iplMapped = 0;
    snes->apuOwed = 0;
    apu->opcodeWait = 0;
    if (entry != 0) {
      Spc *spc = apu->spc;
      spc->a = spc->x = spc->y = 0;
      if (spc->sp == 0) spc->sp = 0xEF;
      spc->pc = entry;
    }
  } else if (!live) {
    memset(apu->portFromCpu, 0, sizeof apu->portFromCpu);
    memset(apu->portToCpu, 0, sizeof apu->portToCpu);
  } else if (!apu_finishHleTransfer(apu, entry, 0x100000)) {
    return upload_fail_unlocked("[apu] SPC transfer terminator timed out\n");
  }
  g_apu_pacing.g_apu_last_sync_cycles = g_apu_pace_cycles_estimate;
  g_apu_pacing.g_apu_last_sync_master = cpu->master_clock;
  RtlApuUnlock();

  if (finish) {
    cpu->A &= 0xFF00;
    cpu->X = 0;
    cpu->Y = 0;
    cpu->n_flag = 0;
    cpu->z_flag = 1;
    cpu->P = (uint8_t)((cpu->P & ~0x80) | 0x02);
  }
  return 1;
}

int RtlUploadSpcImageFromDp(CpuState *cpu) { return RtlUploadSpcImageFromDpInternal(cpu, 0, 0); }
int RtlUploadSpcImageFromDpLive(CpuState *cpu) { return RtlUploadSpcImageFromDpInternal(cpu, 0, 1); }
int RtlHandleSpcUpload(CpuState *cpu) { return RtlUploadSpcImageFromDpInternal(cpu, 1, 0); }

// The pacing part of a reset: the frame timeline and the counters start
// again at the CPU's master clock.
void rtl_reset_host_pacing() {
  for (uint64_t &v : g_apu_pacing.g_apu_frame_clock) v = 0;
  snes_frame_counter = 0;
  g_apu_pacing.g_apu_frame_start_master = g_cpu.master_clock;
  g_apu_pacing.g_apu_last_sync_master = g_cpu.master_clock;
  g_apu_pacing.g_apu_frame_time_valid = 0;
  g_main_cpu_cycles_estimate = 0;
  g_apu_pace_cycles_estimate = 0;
  g_apu_pacing.g_apu_last_sync_cycles = 0;
  if (s_reset_hook) s_reset_hook();
  snes_refresh_state_set(0, g_cpu.master_clock);
}
