// The APU lock: one recursive mutex shared by the emulation thread and the
// audio callback thread, with a per-thread depth count that marks the
// outermost release. On the emulation thread, while the main loop has armed
// the producer flag, the outermost release waits (in 1 ms steps, the mutex
// released) until the S-DSP output ring holds at most 4096 frames, so the
// emulation never runs far ahead of what is being heard.
#pragma once

#include <cstdint>

void RtlApuLock();
void RtlApuUnlock();

// Depth of the calling thread's hold (0 when it does not hold the lock).
int RtlApuLockDepth();

// The mutex itself, without the depth count or the producer wait (the audio
// callback takes it this way).
void RtlApuMutexLock();
void RtlApuMutexUnlock();

// Producer wait limits.
constexpr int kApuProducerMaxQueuedFrames = 4096;
constexpr double kApuProducerMaxWaitSeconds = 0.25;

// The audio hand-off's per-thread state, one thread-local record owned by
// apu_lock.cpp: the main loop arms and disarms it, the producer wait sets
// and clears the stall, everyone else reads the const view.
struct AudioHandOffState {
  uint8_t g_audio_producer_active;   // armed by the main loop around a frame
  uint8_t g_audio_consumer_stalled;  // a wait gave up
  uint64_t g_audio_stalled_callback;
};
// The calling thread's hand-off, read-only.
const AudioHandOffState &RtlAudioHandOff();
// The hand-off set: armed, the calling thread's outermost release waits for
// the consumer (the main loop arms it around a frame that paces on audio).
void RtlApuSetProducerActive(bool armed);
// Clears the calling thread's hand-off: disarmed and no stall (tests).
void RtlAudioHandOffReset();
// +1 per audio callback (under the mutex).
extern uint64_t g_audio_callback_count;

// What the producer wait saw on the emulation thread: outermost producing
// releases that had to wait, waits that gave up, and the largest ring
// occupancy at such a release before and after its wait (give-ups left out
// of the latter).
struct ApuProducerStats {
  uint64_t waits;
  uint64_t stalls;
  int peak_queued;
  int peak_after_wait;
};
ApuProducerStats RtlApuProducerStats();
void RtlApuProducerStatsReset();

// The throttle's view of the world; tests replace it. Null fields (or a null
// table) mean the defaults: frames queued in the machine's S-DSP output ring,
// and a clock and sleep that the host sets at start-up (the SDL performance
// counter and SDL_Delay); before that the standard library's steady clock
// and sleep.
struct ApuThrottleHooks {
  int (*queued_frames)();
  double (*now_seconds)();
  void (*sleep_ms)(int ms);
};
void ApuThrottleSetHooks(const ApuThrottleHooks *hooks);
// Replaces the default clock and sleep (null fields keep the standard
// library's) and re-applies the current hooks' null fields to them.
void ApuThrottleSetDefaultClock(double (*now_seconds)(), void (*sleep_ms)(int ms));
