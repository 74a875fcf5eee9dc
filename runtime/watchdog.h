// The frame watchdog and the DRAM refresh charge. Native code calls
// WatchdogCheck at every block start: it charges the CPU clock with the time
// the console's DRAM refresh steals (40 master clocks per 1364-clock line)
// and, every 10000 calls, abandons a frame that has run for more than five
// seconds of wall time by long-jumping back into the frame runner.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "runtime/cpu_state.h"
#include "runtime/rtl_io.h"

struct Snes;

constexpr uint32_t kRefreshClocksPerLine = 40;
constexpr uint64_t kRefreshMaxGap = 5588307;  // 4097 lines less one clock
constexpr uint32_t kWatchdogPeriod = 10000;
constexpr double kWatchdogFrameLimitSeconds = 5.0;

// The watchdog and refresh state, one record; WatchdogCheck and native code
// read it inline on every block start.
struct WatchdogState {
  uint8_t g_watchdog_enabled;
  // Set when the watchdog abandoned the frame, cleared by WatchdogFrameStart.
  uint8_t g_watchdog_tripped;
  uint32_t g_watchdog_counter;
  // Refresh state: master clock charged up to (0 = never), and the master
  // clock at which the current line began, so that the clocks of the line
  // already elapsed but not yet charged (the phase) are the charged clock
  // less it, and a charge's gap is its clock less it (modular: a phase set
  // with no charged clock puts the line's start before 0).
  uint64_t g_refresh_charged_upto;
  uint64_t g_refresh_line_start;
};
extern WatchdogState g_watchdog;

// The jump buffer the frame runner sets with setjmp right before it runs the
// title's frame; watchdog_trip long-jumps to it.
jmp_buf &watchdog_jump_buffer();
// The watchdog clock (ms) at the frame start.
uint64_t watchdog_frame_start_clock();

// The watchdog's wall clock in milliseconds (monotonic); tests inject one.
typedef uint64_t (*WatchdogClockFn)();
void watchdog_set_clock(WatchdogClockFn fn);  // null restores the default

void WatchdogFrameStart();
void watchdog_trip();  // report and long-jump; never returns

// The charge up to master clock t: returns the clock with the lines it
// crossed charged. A clock of 0 charged (never) or one past t (the clock was
// set back) starts the count afresh at t with the phase kept: both are
// c - 1 >= t.
inline uint64_t snes_refresh_charged(uint64_t t) {
  const uint64_t c = g_watchdog.g_refresh_charged_upto;
  g_watchdog.g_refresh_charged_upto = t;
  if (c - 1 >= t) {
    g_watchdog.g_refresh_line_start += t - c;
    return t;
  }
  const uint64_t gap = t - g_watchdog.g_refresh_line_start;
  // Within the line first: nearly every charge is, and then only the
  // charged clock moves.
  if (gap < 1364) return t;
  if (gap > kRefreshMaxGap) {
    g_watchdog.g_refresh_line_start = t;
    return t;
  }
  t += (gap / 1364) * kRefreshClocksPerLine;
  g_watchdog.g_refresh_charged_upto = t;
  g_watchdog.g_refresh_line_start = t - gap % 1364;
  return t;
}

inline void snes_refresh_charge() { g_cpu.master_clock = snes_refresh_charged(g_cpu.master_clock); }

void watchdog_period_elapsed();

// Whether WatchdogCheck counts its calls (the watchdog is on, in a frame).
inline bool watchdog_counting() { return g_watchdog.g_watchdog_enabled && snes_frame_counter != 0; }

// WatchdogCheck's count, after its refresh charge.
inline void watchdog_count() {
  if (!watchdog_counting())
    return;
  if (++g_watchdog.g_watchdog_counter < kWatchdogPeriod)
    return;
  watchdog_period_elapsed();
}

inline void WatchdogCheck() {
  snes_refresh_charge();
  watchdog_count();
}

void snes_refresh_exempt();
void snes_refresh_state_get(uint64_t *phase, uint64_t *charged_upto);
void snes_refresh_state_set(uint64_t phase, uint64_t charged_upto);

// Installed as the machine's master-clock charge hook: the machine's own work
// (DMA and the like) costs the CPU's clock.
uint64_t rtl_snes_charge_master_cycles(Snes *snes, uint64_t clocks);

// Checks counted in the current frame so far, in whole periods (the
// report's calls figure).
uint64_t watchdog_frame_checks();
