// The frame API: one guest frame per call, reset, pads, and the per-frame
// diagnostics the environment switches on.
//
// RtlRunFrame runs the title's frame under the watchdog's jump buffer: the
// watchdog may long-jump back into it from deep inside native code, so
// nothing in that stretch owns an object with a destructor and the APU lock
// is never held there. State that must survive the jump lives in statics.
#include "services/common_rtl.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "platform/env_switches.h"
#include "platform/platform.h"
#include "platform/printable.h"
#include "runtime/apu_pacing.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "runtime/tier2_capture.h"
#include "runtime/watchdog.h"
#include "services/audio_output.h"
#include "services/state_dump.h"
#include "snes/apu.h"
#include "snes/apu_lock.h"
#include "snes/audio_trace.h"
#include "snes/dsp.h"
#include "snes/joypad.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"


uint8_t g_rtl_speculative_frame = 0;
void (*g_framedump_callback)(uint32_t frame, const uint8_t *wram) = nullptr;

static void (*s_frame_tick_hook)() = nullptr;
static uint8_t s_keepable_frame = 0;
static int (*s_frame_keep_veto)() = nullptr;

void RtlSetFrameTickHook(void (*tick)()) { s_frame_tick_hook = tick; }

static uint64_t s_state_generation = 0;
static bool s_multitap_applied = false;
// The input word as the filter left it; a static so that it is never a live
// local across the watchdog's jump.
static uint32_t s_frame_input = 0;

// ---- Difference traces ----

struct DiffTrace {
  EnvSwitchId env;
  uint32_t size;
  int8_t enabled;  // -1 not yet read, 0 off, 1 on
  bool primed;
  FILE *file;
  uint32_t frame;
  uint8_t *copy;
};

static uint8_t s_wram_copy[8192];
static uint8_t s_apuram_copy[65536];
static uint8_t s_dspreg_copy[128];
static DiffTrace s_wram_trace = {kEnvWramTraceFile, 8192, -1, false, nullptr, 0, s_wram_copy};
static DiffTrace s_apuram_trace = {kEnvApuramTraceFile, 65536, -1, false, nullptr, 0,
                                   s_apuram_copy};
static DiffTrace s_dspreg_trace = {kEnvDspregTraceFile, 128, -1, false, nullptr, 0,
                                   s_dspreg_copy};

// A dump switch names its output file: 1 with the file open, 0 when the
// variable is unset or empty or the file does not open (which is said,
// once: the switch is then off for the run).
static int8_t open_switch_file(EnvSwitchId env, const char *mode, FILE **file) {
  const char *path = env_switch_text(env);
  if (!path || !path[0]) return 0;
  *file = fopen(path, mode);
  if (*file) return 1;
  fprintf(stderr, "[trace] %s=%s cannot be opened: %s; nothing is written to it\n", env_switch_info(env).name,
          printable(path).c_str(), strerror(errno));
  return 0;
}

static void trace_line(FILE *f, uint32_t frame, uint32_t adr, uint8_t old, uint8_t val) {
  fprintf(f, "{\"f\":%u,\"adr\":\"0x%05x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n", frame, adr, old, val);
}

static void diff_trace_frame(DiffTrace *t, const uint8_t *mem) {
  if (t->enabled < 0) t->enabled = open_switch_file(t->env, "a", &t->file);
  if (t->enabled != 1) return;
  t->frame++;
  if (!t->primed) {
    for (uint32_t i = 0; i < t->size; i++) trace_line(t->file, t->frame, i, 0, mem[i]);
    memcpy(t->copy, mem, t->size);
    t->primed = true;
    return;
  }
  for (uint32_t i = 0; i < t->size; i++) {
    if (mem[i] == t->copy[i]) continue;
    trace_line(t->file, t->frame, i, t->copy[i], mem[i]);
    t->copy[i] = mem[i];
  }
  if (t->frame % 30 == 0) fflush(t->file);
}

// Raw S-DSP output dump.
static int8_t s_dspout_enabled = -1;
static FILE *s_dspout_file = nullptr;
static bool s_dspout_primed = false;
static uint32_t s_dspout_last = 0;

static void dspout_frame(const Dsp *dsp) {
  if (s_dspout_enabled < 0) s_dspout_enabled = open_switch_file(kEnvDspOut, "wb", &s_dspout_file);
  if (s_dspout_enabled != 1 || !dsp) return;
  const uint32_t now = dsp->ringWrite;
  if (!s_dspout_primed) {
    s_dspout_last = now;
    s_dspout_primed = true;
    return;
  }
  uint32_t from = s_dspout_last;
  // A ring rewound behind the dump restarts it there; frames older than the
  // ring's depth are gone.
  if ((int32_t)(now - from) < 0) from = now;
  if (now - from > kDspRingFrames) from = now - kDspRingFrames;
  uint8_t buf[4 * 256];
  size_t n = 0;
  for (uint32_t c = from; c != now; c++) {
    const int16_t *s = dsp->ring[c % kDspRingFrames];
    for (int ch = 0; ch < 2; ch++) {
      const uint16_t v = (uint16_t)s[ch];
      buf[n++] = (uint8_t)v;
      buf[n++] = (uint8_t)(v >> 8);
    }
    if (n == sizeof buf) {
      fwrite(buf, 1, n, s_dspout_file);
      n = 0;
    }
  }
  if (n) fwrite(buf, 1, n, s_dspout_file);
  s_dspout_last = now;
}

static void run_diagnostic_dumps() {
  diff_trace_frame(&s_wram_trace, g_ram);
  Snes *snes = g_snes;
  Apu *apu = snes ? snes->apu : nullptr;
  Dsp *dsp = apu ? apu->dsp : nullptr;
  if (apu) diff_trace_frame(&s_apuram_trace, apu->audioRam);
  if (dsp) diff_trace_frame(&s_dspreg_trace, dsp->regs);
  if (dsp) dspout_frame(dsp);
}

// Frame rate line.
static int8_t s_fps_enabled = -1;
static bool s_fps_have_second = false;
static time_t s_fps_second = 0;
static int s_fps_count = 0;

static void fps_frame() {
  if (s_fps_enabled < 0) s_fps_enabled = env_switch_text(kEnvFps) ? 1 : 0;
  if (!s_fps_enabled) return;
  const time_t now = time(nullptr);
  s_fps_count++;
  if (!s_fps_have_second) {
    s_fps_second = now;
    s_fps_have_second = true;
    return;
  }
  if (now != s_fps_second) {
    fprintf(stderr, "[fps] %d fps (frame=%d)\n", s_fps_count, snes_frame_counter);
    s_fps_count = 0;
    s_fps_second = now;
  }
}

void rtl_frame_api_reload_switches() {
  // Read again from the environment.
  for (EnvSwitchId id : {kEnvWramTraceFile, kEnvApuramTraceFile, kEnvDspregTraceFile, kEnvDspOut,
                         kEnvFps, kEnvSnesMultitap, kEnvPhaseMs})
    env_switch_forget(id);
  s_multitap_applied = false;
  DiffTrace *traces[] = {&s_wram_trace, &s_apuram_trace, &s_dspreg_trace};
  for (DiffTrace *t : traces) {
    if (t->file) fclose(t->file);
    t->file = nullptr;
    t->enabled = -1;
    t->primed = false;
    t->frame = 0;
  }
  if (s_dspout_file) fclose(s_dspout_file);
  s_dspout_file = nullptr;
  s_dspout_enabled = -1;
  s_dspout_primed = false;
  s_fps_enabled = -1;
  s_fps_have_second = false;
  s_fps_count = 0;
}

// ---- Multitap ----

static void apply_multitap_setting() {
  const char *v = env_switch_text(kEnvSnesMultitap);
  if (!v || !v[0]) return;
  struct Choice {
    const char *value;
    int port1, port2;
  };
  static const Choice kChoices[] = {
      {"off", 0, 0}, {"none", 0, 0}, {"0", 0, 0},   {"port1", 1, 0}, {"1", 1, 0},
      {"port2", 0, 1}, {"2", 0, 1},  {"both", 1, 1}, {"8", 1, 1},
  };
  for (const Choice &c : kChoices) {
    if (strcmp(v, c.value) != 0) continue;
    joypad_set_multitap(0, c.port1 != 0);
    joypad_set_multitap(1, c.port2 != 0);
    fprintf(stderr, "tarvex: multitap port1=%d port2=%d (%d seats)\n", joypad_get_multitap(0),
            joypad_get_multitap(1), joypad_player_count());
    return;
  }
  fprintf(stderr, "SNES_MULTITAP=%s not understood (expected port1, port2, both, or off) \xE2\x80\x94 ignoring\n",
          v);
}

// ---- The frame ----

uint32_t rtl_cancel_opposite_directions(uint32_t w) {
  // Pad 1's pairs, then pad 2's (12 bits up).
  for (uint32_t pair : {kRtlUpDown, kRtlLeftRight, kRtlUpDown << 12, kRtlLeftRight << 12})
    if ((w & pair) == pair) w &= ~pair;
  return w;
}

static void frame_boundary_sync() {
  Snes *snes = g_snes;
  if (!snes || !snes->apu) return;
  const bool phase = env_switch_text(kEnvPhaseMs) != nullptr;
  const uint64_t t0 = phase ? platform_now_ns() : 0;
  Apu *apu = snes->apu;
  RtlApuLock();
  audio_trace_set_producer(1);
  const uint64_t target = rtl_apu_frame_boundary_target();
  const uint64_t before = apu->apuCycle;
  const bool ok = apu_runToGuestCycle(apu, target, 0x100000);
  audio_trace_on_guest_sync(1, apu->apuCycle - before);
  audio_trace_set_producer(0);
  if (!ok) fprintf(stderr, "[apu] frame-boundary guest-clock sync timed out\n");
  RtlApuUnlock();
  if (phase) rtl_apu_perf_note_boundary(platform_now_ns() - t0);
}

int RtlRunFrame(uint32_t input) {
  s_frame_input = input;
  if (g_rtl_game_info && g_rtl_game_info->input_filter && !g_rtl_game_info->input_filter(&s_frame_input))
    return 0;
  s_frame_input = rtl_cancel_opposite_directions(s_frame_input);
  if (!s_multitap_applied) {
    s_multitap_applied = true;
    apply_multitap_setting();
  }
  const uint16_t pad1 = (uint16_t)(s_frame_input & 0xFFF);
  const uint16_t pad2 = (uint16_t)((s_frame_input >> 12) & 0xFFF);
  if (g_snes) {
    g_snes->padInput[0] = pad1;
    g_snes->padInput[1] = pad2;
  }
  joypad_set_pad(0, pad1);
  joypad_set_pad(1, pad2);

  rtl_apu_frame_open(g_cpu.master_clock);

  // A frame the watchdog abandoned left the bridge's nesting behind.
  interp_bridge_frame_reset();
  WatchdogFrameStart();
  if (setjmp(watchdog_jump_buffer()) == 0) {
    if (g_rtl_game_info && g_rtl_game_info->run_frame) g_rtl_game_info->run_frame();
  } else {
    // Abandoned: no slice is running any more, so no deadline either.
    interp_bridge_set_master_deadline(0);
  }

  if (g_framedump_callback) g_framedump_callback((uint32_t)snes_frame_counter, g_ram);
  ppudma_frame_snapshot((uint32_t)snes_frame_counter);
  run_diagnostic_dumps();
  snes_frame_counter++;
  Tier2CoverageTick();
  if (!g_rtl_speculative_frame || s_keepable_frame) frame_boundary_sync();
  if (!g_rtl_speculative_frame && s_frame_tick_hook) s_frame_tick_hook();
  fps_frame();
  if (g_rtl_game_info && g_rtl_game_info->end_of_frame) g_rtl_game_info->end_of_frame();
  return 0;
}

// ---- Reset ----


// The CPU's registers as they are at power-on; the clocks keep running.
static void cpu_registers_to_power_on() {
  const uint64_t cycles = g_cpu.cycles;
  const uint64_t master = g_cpu.master_clock;
  const uint64_t block = g_cpu.block_master_clock;
  cpu_state_init(&g_cpu, g_ram);
  g_cpu.cycles = cycles;
  g_cpu.master_clock = master;
  g_cpu.block_master_clock = block;
}

void RtlReset(int flags) {
  rtl_reset_host_pacing();
  s_state_generation++;
  Snes *snes = g_snes;
  if (snes) {
    snes_reset(snes, true);
    snes->masterClock = g_cpu.master_clock;
    SnesEnterNativeMode();
    ppu_reset(snes->ppu);
  }
  // A console reset restarts the program: the CPU comes out of reset in
  // emulation mode and the title's frame loop starts again at the reset
  // vector, instead of running on over the cleared machine.
  cpu_registers_to_power_on();
  if (g_rtl_game_info && g_rtl_game_info->session_reset) g_rtl_game_info->session_reset();
  if (!(flags & 1) && g_sram && g_sram_size > 0) memset(g_sram, 0, (size_t)g_sram_size);
  rtl_audio_output_reset();  // takes the APU lock itself
  if (g_rtl_game_info && g_rtl_game_info->after_reset) g_rtl_game_info->after_reset();
}

uint64_t RtlStateGeneration() { return s_state_generation; }
void rtl_note_state_loaded() { s_state_generation++; }

// ---- Pads ----

void RtlSetPadState(int pad, uint16_t bits) {
  if (pad < 0 || pad > 7) return;
  const uint16_t w = (uint16_t)(rtl_cancel_opposite_directions(bits) & 0xFFF);
  joypad_set_pad(pad, w);
  if (pad < 2 && g_snes) g_snes->padInput[pad] = w;
}

uint16_t RtlGetPadState(int pad) { return joypad_get_pad(pad); }
void RtlSetPadConnected(int pad, int connected) { joypad_set_connected(pad, connected != 0); }
int RtlGetPadConnected(int pad) { return joypad_get_connected(pad); }
void RtlSetMultitap(int port, int on) { joypad_set_multitap(port, on != 0); }
int RtlGetMultitap(int port) { return joypad_get_multitap(port); }
int RtlPlayerCount() { return joypad_player_count(); }

void RtlSetSpeculativeFrame(int on) { g_rtl_speculative_frame = on ? 1 : 0; }
int RtlSpeculativeFrame() { return g_rtl_speculative_frame; }
void RtlSetKeepableFrame(int on) { s_keepable_frame = on ? 1 : 0; }

void RtlRunFrameTick() {
  if (s_frame_tick_hook) s_frame_tick_hook();
}

void RtlSetFrameKeepVeto(int (*veto)()) { s_frame_keep_veto = veto; }

int RtlFrameKeepable() {
  const RtlGameInfo *g = g_rtl_game_info;
  if (g && (g->input_filter || g->end_of_frame)) return 0;
  if (g_framedump_callback || g_tier2_capture_active) return 0;
  // Switches not read yet count as on.
  for (const DiffTrace *t : {&s_wram_trace, &s_apuram_trace, &s_dspreg_trace})
    if (t->enabled != 0) return 0;
  if (s_dspout_enabled != 0) return 0;
  return s_frame_keep_veto && s_frame_keep_veto() ? 0 : 1;
}
