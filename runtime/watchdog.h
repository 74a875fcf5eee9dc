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

// Jump buffer the frame runner sets right before it runs the title's frame.
extern jmp_buf g_watchdog_jmp;
extern uint8_t g_watchdog_enabled;
extern uint8_t g_watchdog_tripped;
extern uint32_t g_watchdog_counter;
extern uint64_t g_frame_start_clock;  // watchdog clock (ms) at the frame start

// Refresh state: master clock charged up to (0 = never), and the clocks of
// the current line already elapsed but not yet charged.
extern uint64_t g_refresh_charged_upto;
extern uint64_t s_refresh_phase;

// The watchdog's wall clock in milliseconds (monotonic); tests inject one.
typedef uint64_t (*WatchdogClockFn)();
void watchdog_set_clock(WatchdogClockFn fn);  // null restores the default

void WatchdogFrameStart();
void watchdog_trip();  // report and long-jump; never returns

inline void snes_refresh_charge() {
  uint64_t t = g_cpu.master_clock;
  uint64_t c = g_refresh_charged_upto;
  if (c == 0 || c > t) {
    g_refresh_charged_upto = t;
    return;
  }
  uint64_t gap = s_refresh_phase + (t - c);
  // Within the line first: nearly every charge is.
  if (gap < 1364) {
    s_refresh_phase = gap;
  } else if (gap > kRefreshMaxGap) {
    s_refresh_phase = 0;
  } else {
    s_refresh_phase = gap % 1364;
    g_cpu.master_clock += (gap / 1364) * kRefreshClocksPerLine;
  }
  g_refresh_charged_upto = g_cpu.master_clock;
}

void watchdog_period_elapsed();

inline void WatchdogCheck() {
  snes_refresh_charge();
  if (!g_watchdog_enabled || snes_frame_counter == 0)
    return;
  if (++g_watchdog_counter < kWatchdogPeriod)
    return;
  watchdog_period_elapsed();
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
