// The frame watchdog (abandons a runaway frame) and the DRAM refresh charge of the CPU clock.
#include "runtime/watchdog.h"

#include <cstdio>

#include "platform/platform.h"
#include "runtime/common_cpu_infra.h"
#include "snes/snes.h"

static jmp_buf g_watchdog_jmp;
WatchdogState g_watchdog;
static uint64_t g_frame_start_clock = 0;

static WatchdogClockFn s_clock = platform_now_ms;
static uint64_t s_periods = 0;

void watchdog_set_clock(WatchdogClockFn fn) { s_clock = fn ? fn : platform_now_ms; }

uint64_t watchdog_frame_checks() { return s_periods * kWatchdogPeriod; }

jmp_buf &watchdog_jump_buffer() { return g_watchdog_jmp; }

uint64_t watchdog_frame_start_clock() { return g_frame_start_clock; }

void WatchdogFrameStart() {
  // recomp_stack_reset also drops a pending tail-call context and zeroes the
  // interrupt depth, so an abandoned frame leaves no stale frames behind.
  recomp_stack_reset();
  g_frame_start_clock = s_clock();
  g_watchdog.g_watchdog_enabled = 1;
  g_watchdog.g_watchdog_tripped = 0;
  g_watchdog.g_watchdog_counter = 0;
  s_periods = 0;
}

void watchdog_period_elapsed() {
  g_watchdog.g_watchdog_counter = 0;
  ++s_periods;
  uint64_t now = s_clock();
  if (snes_frame_counter == 0)
    return;
  double elapsed = (double)(now - g_frame_start_clock) / 1000.0;
  if (elapsed <= kWatchdogFrameLimitSeconds)
    return;
  fprintf(stderr,
          "\n=== WATCHDOG: Frame %d exceeded %.1fs ===\nGame mode: %d | WatchdogCheck calls: %d\n"
          "Call stack (most recent first):\n",
          snes_frame_counter, elapsed, g_cpu.ram ? g_cpu.ram[0x100] : 0,
          (int)watchdog_frame_checks());
  if (g_native_call.g_recomp_stack_top > 0) {
    for (int i = g_native_call.g_recomp_stack_top - 1, n = 0; i >= 0; --i, ++n)
      fprintf(stderr, "  [%d] %s\n", n, g_native_call.g_recomp_stack[i] ? g_native_call.g_recomp_stack[i] : "?");
  } else {
    fprintf(stderr, "  (empty \u2014 last was %s)\n", g_native_call.g_last_recomp_func ? g_native_call.g_last_recomp_func : "(none)");
  }
  fprintf(stderr, "\n");
  RecompStackBalDumpStderr();
  fflush(stderr);
  watchdog_trip();
}

void watchdog_trip() {
  g_watchdog.g_watchdog_tripped = 1;
  g_watchdog.g_watchdog_enabled = 0;
  longjmp(g_watchdog_jmp, 1);
}

// The phase is kept: the line's start moves with the charged clock.
void snes_refresh_exempt() {
  const uint64_t t = g_cpu.master_clock;
  g_watchdog.g_refresh_line_start += t - g_watchdog.g_refresh_charged_upto;
  g_watchdog.g_refresh_charged_upto = t;
}

void snes_refresh_state_get(uint64_t *phase, uint64_t *charged_upto) {
  if (phase)
    *phase = g_watchdog.g_refresh_charged_upto - g_watchdog.g_refresh_line_start;
  if (charged_upto)
    *charged_upto = g_watchdog.g_refresh_charged_upto;
}

void snes_refresh_state_set(uint64_t phase, uint64_t charged_upto) {
  g_watchdog.g_refresh_line_start = charged_upto - phase;
  g_watchdog.g_refresh_charged_upto = charged_upto;
}

uint64_t rtl_snes_charge_master_cycles(Snes *snes, uint64_t clocks) {
  g_cpu.master_clock += clocks;
  snes_sync_master_clock(snes, g_cpu.master_clock);
  return clocks;
}
