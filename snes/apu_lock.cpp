// The APU lock: a recursive mutex shared by the emulation thread and the audio callback.
#include "snes/apu_lock.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "snes/apu_record.h"
#include "snes/dsp_ring.h"
#include "snes/snes.h"

// A statically initialised recursive mutex: the owning thread may lock it
// again, and it exists before start-up gets to the audio stream.
static std::recursive_mutex s_apu_mutex;

// How deeply this thread holds the APU lock (the lock is recursive).
static thread_local int32_t s_apu_lock_depth = 0;
static thread_local AudioHandOffState g_audio_hand_off = {};

const AudioHandOffState &RtlAudioHandOff() { return g_audio_hand_off; }
void RtlApuSetProducerActive(bool armed) { g_audio_hand_off.g_audio_producer_active = armed ? 1 : 0; }
void RtlAudioHandOffReset() { g_audio_hand_off = AudioHandOffState{}; }
uint64_t g_audio_callback_count = 0;

static int DefaultQueuedFrames() {
  if (!g_snes || !g_snes->apu || !g_snes->apu->dsp)
    return 0;
  return dsp_available(g_snes->apu->dsp);
}

static double SteadyNowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static void SteadySleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

static double (*s_default_now)() = SteadyNowSeconds;
static void (*s_default_sleep)(int) = SteadySleepMs;
static double DefaultNowSeconds() { return s_default_now(); }
static void DefaultSleepMs(int ms) { s_default_sleep(ms); }

static ApuProducerStats s_stats;

ApuProducerStats RtlApuProducerStats() {
  s_apu_mutex.lock();
  ApuProducerStats st = s_stats;
  s_apu_mutex.unlock();
  return st;
}

void RtlApuProducerStatsReset() {
  s_apu_mutex.lock();
  s_stats = ApuProducerStats{};
  s_apu_mutex.unlock();
}

static ApuThrottleHooks s_hooks = {DefaultQueuedFrames, DefaultNowSeconds, DefaultSleepMs};

void ApuThrottleSetHooks(const ApuThrottleHooks *hooks) {
  s_hooks.queued_frames = hooks && hooks->queued_frames ? hooks->queued_frames : DefaultQueuedFrames;
  s_hooks.now_seconds = hooks && hooks->now_seconds ? hooks->now_seconds : DefaultNowSeconds;
  s_hooks.sleep_ms = hooks && hooks->sleep_ms ? hooks->sleep_ms : DefaultSleepMs;
}

void ApuThrottleSetDefaultClock(double (*now_seconds)(), void (*sleep_ms)(int ms)) {
  s_default_now = now_seconds ? now_seconds : SteadyNowSeconds;
  s_default_sleep = sleep_ms ? sleep_ms : SteadySleepMs;
}

void RtlApuMutexLock() { s_apu_mutex.lock(); }
void RtlApuMutexUnlock() { s_apu_mutex.unlock(); }

void RtlApuLock() {
  s_apu_mutex.lock();
  ++s_apu_lock_depth;
}

// Runs with the mutex held once by this thread (the outermost release).
static void ProducerWait() {
  if (g_audio_hand_off.g_audio_consumer_stalled) {
    // After a wait that gave up, wait again only once the audio thread has
    // shown signs of life.
    if (g_audio_callback_count == g_audio_hand_off.g_audio_stalled_callback)
      return;
    g_audio_hand_off.g_audio_consumer_stalled = 0;
  }
  int queued = s_hooks.queued_frames();
  if (queued > s_stats.peak_queued)
    s_stats.peak_queued = queued;
  if (queued > kApuProducerMaxQueuedFrames) {
    s_stats.waits++;
    double start = s_hooks.now_seconds();
    while ((queued = s_hooks.queued_frames()) > kApuProducerMaxQueuedFrames) {
      s_apu_mutex.unlock();
      s_hooks.sleep_ms(1);
      s_apu_mutex.lock();
      if (s_hooks.now_seconds() >= start + kApuProducerMaxWaitSeconds) {
        g_audio_hand_off.g_audio_consumer_stalled = 1;
        g_audio_hand_off.g_audio_stalled_callback = g_audio_callback_count;
        g_audio_hand_off.g_audio_producer_active = 0;
        s_stats.stalls++;
        return;
      }
    }
  }
  if (queued > s_stats.peak_after_wait)
    s_stats.peak_after_wait = queued;
}

void RtlApuUnlock() {
  // An unbalanced release would unlock a mutex this thread does not hold.
  if (s_apu_lock_depth <= 0)
    return;
  if (--s_apu_lock_depth == 0 && g_audio_hand_off.g_audio_producer_active)
    ProducerWait();
  s_apu_mutex.unlock();
}

int RtlApuLockDepth() { return s_apu_lock_depth; }
