// Frame clock: paces guest frames against wall time (simulation and presentation deadlines).
#include "host/host_clock.h"

#include <cmath>

#include "platform/platform.h"

static inline bool IsPositiveRate(double hz) { return std::isfinite(hz) && hz > 0.0; }

SnesHostClock *snes_host_clock_reset(SnesHostClock *clock, double now,
                                     double simulation_hz, double presentation_hz) {
  clock->next_simulation_deadline = now;
  clock->next_presentation_deadline = now;
  clock->simulation_hz = IsPositiveRate(simulation_hz) ? simulation_hz : kSnesDefaultSimulationHz;
  clock->presentation_hz =
      IsPositiveRate(presentation_hz) ? presentation_hz : kSnesDefaultPresentationHz;
  clock->frames_simulated = 0;
  clock->presentations = 0;
  clock->skipped_presentations = 0;
  return clock;
}

bool snes_host_clock_simulation_due(const SnesHostClock *clock, double now) {
  return now >= clock->next_simulation_deadline;
}

void snes_host_clock_simulation_done(SnesHostClock *clock, double now, bool on_time,
                                     double periods) {
  // A frame always lasts at least some time; a broken period count would
  // otherwise leave a NaN deadline that is never due again.
  if (!std::isfinite(periods) || periods <= 0.0) periods = 1.0;
  double period = 1.0 / clock->simulation_hz;
  double next = clock->next_simulation_deadline + periods / clock->simulation_hz;
  if (!on_time && next < now) next = now + period;
  clock->next_simulation_deadline = next;
  clock->frames_simulated++;
}

bool snes_host_clock_presentation_due(const SnesHostClock *clock, double now) {
  return now >= clock->next_presentation_deadline;
}

double snes_host_clock_presentation_done(SnesHostClock *clock, double now) {
  double period = 1.0 / clock->presentation_hz;
  double late = now - clock->next_presentation_deadline;
  double k = 0.0;
  if (late > 0.0) k = std::floor(late / period);
  if (!std::isfinite(k) || k < 0.0) k = 0.0;
  // Keeps the counter conversion defined for absurd gaps.
  if (k > 9.0e18) k = 9.0e18;
  clock->presentations++;
  clock->skipped_presentations += (uint64_t)k;
  clock->next_presentation_deadline += (k + 1.0) * period;
  return clock->next_presentation_deadline;
}

double snes_host_clock_alpha(const SnesHostClock *clock, double now) {
  double a = 1.0 - (clock->next_simulation_deadline - now) * clock->simulation_hz;
  if (!(a > 0.0)) return 0.0;  // also NaN
  if (a > 1.0) return 1.0;
  return a;
}

double snes_host_clock_next_deadline(const SnesHostClock *clock) {
  return clock->next_presentation_deadline < clock->next_simulation_deadline
             ? clock->next_presentation_deadline
             : clock->next_simulation_deadline;
}

static bool IsFixedRate(unsigned hz) {
  switch (hz) {
    case 60: case 90: case 120: case 144: case 165: case 240: case 360:
      return true;
    default:
      return false;
  }
}

bool snes_host_valid_fps(unsigned requested) { return requested == 0 || IsFixedRate(requested); }

double snes_host_presentation_hz(unsigned requested, double display_hz) {
  if (IsFixedRate(requested)) return (double)requested;
  if (std::isfinite(display_hz) && display_hz >= 1.0) return display_hz > 360.0 ? 360.0 : display_hz;
  return 60.0;
}

double snes_host_now_seconds(void *) { return (double)platform_now_ns() * 1e-9; }

void snes_host_sleep_ms(void *, uint32_t ms) { platform_sleep_ms((double)ms); }

double snes_host_clock_wait_until(double deadline, double now, SnesHostNowFn now_fn,
                                  SnesHostSleepFn sleep_fn, void *ctx) {
  while (deadline > now) {
    double remaining_ms = (deadline - now) * 1000.0;
    uint32_t ms = 0;
    if (remaining_ms > 1.5) {
      double want = remaining_ms - 0.5;
      ms = want >= 4294967295.0 ? 4294967295u : (uint32_t)want;
    }
    sleep_fn(ctx, ms);
    now = now_fn(ctx);
  }
  return now;
}
