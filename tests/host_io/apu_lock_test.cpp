// The APU lock: per-thread depth, the producer wait on the outermost release
// (with a second thread draining the ring), and the give-up after 0.25 s.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "snes/apu_lock.h"

namespace {

std::atomic<int> s_queue{0};
std::atomic<int> s_probe_calls{0};
std::atomic<int> s_sleeps{0};
std::atomic<bool> s_waiting{false};
double s_fake_now = 0.0;
bool s_fake_clock_advances = true;

int Queue() {
  s_probe_calls++;
  return s_queue.load();
}
double Now() { return s_fake_now; }
void Sleep(int ms) {
  s_sleeps++;
  s_waiting = true;
  if (s_fake_clock_advances)
    s_fake_now += ms / 1000.0;
  std::this_thread::yield();
}

// Yields until cond holds; false when it still does not after a bound far
// beyond any normal wait, so that a lock that never waits (or never lets go)
// fails the test instead of hanging it.
template <class Cond>
bool YieldUntil(Cond cond) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > limit)
      return false;
    std::this_thread::yield();
  }
  return true;
}

class ApuLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_queue = 0;
    s_probe_calls = 0;
    s_sleeps = 0;
    s_waiting = false;
    s_fake_now = 100.0;
    s_fake_clock_advances = true;
    static const ApuThrottleHooks hooks = {Queue, Now, Sleep};
    ApuThrottleSetHooks(&hooks);
    RtlAudioHandOffReset();
    RtlApuProducerStatsReset();
  }
  void TearDown() override {
    RtlAudioHandOffReset();
    ApuThrottleSetHooks(nullptr);
    EXPECT_EQ(RtlApuLockDepth(), 0);
  }
};

// The hand-off is the calling thread's: armed here, another thread's stays
// disarmed and its release never waits; a give-up's stall stays until the
// reset clears the whole record.
TEST_F(ApuLockTest, TheHandOffIsSetPerThreadAndResetWhole) {
  s_queue = 5000;  // nobody drains it
  RtlApuSetProducerActive(true);
  EXPECT_EQ(RtlAudioHandOff().g_audio_producer_active, 1);
  int other_armed = -1, other_sleeps = -1;
  std::thread other([&] {
    other_armed = RtlAudioHandOff().g_audio_producer_active;
    RtlApuLock();
    RtlApuUnlock();
    other_sleeps = s_sleeps.load();
  });
  other.join();
  EXPECT_EQ(other_armed, 0);
  EXPECT_EQ(other_sleeps, 0);
  RtlApuLock();
  RtlApuUnlock();  // gives up after a quarter second on the fake clock
  EXPECT_EQ(RtlAudioHandOff().g_audio_consumer_stalled, 1);
  EXPECT_EQ(RtlAudioHandOff().g_audio_producer_active, 0);
  RtlApuSetProducerActive(true);
  EXPECT_EQ(RtlAudioHandOff().g_audio_consumer_stalled, 1) << "arming leaves the stall to the callback";
  RtlAudioHandOffReset();
  EXPECT_EQ(RtlAudioHandOff().g_audio_producer_active, 0);
  EXPECT_EQ(RtlAudioHandOff().g_audio_consumer_stalled, 0);
  EXPECT_EQ(RtlAudioHandOff().g_audio_stalled_callback, 0u);
}

TEST_F(ApuLockTest, DepthCountsNestedHoldsOfTheCallingThread) {
  EXPECT_EQ(RtlApuLockDepth(), 0);
  RtlApuLock();
  RtlApuLock();
  RtlApuLock();
  EXPECT_EQ(RtlApuLockDepth(), 3);
  int other = -1;
  std::thread t([&] { other = RtlApuLockDepth(); });
  t.join();
  EXPECT_EQ(other, 0) << "the depth is per thread";
  RtlApuUnlock();
  EXPECT_EQ(RtlApuLockDepth(), 2);
  RtlApuUnlock();
  RtlApuUnlock();
  EXPECT_EQ(RtlApuLockDepth(), 0);
}

TEST_F(ApuLockTest, UnbalancedReleaseIsIgnoredAndTheLockStaysUsable) {
  RtlApuUnlock();
  EXPECT_EQ(RtlApuLockDepth(), 0);
  // Another thread can still take and release the mutex: it was not
  // unlocked beneath its owner.
  bool took = false;
  std::thread t([&] {
    RtlApuLock();
    took = RtlApuLockDepth() == 1;
    RtlApuUnlock();
  });
  t.join();
  EXPECT_TRUE(took);
}

TEST_F(ApuLockTest, OnlyTheOutermostReleaseThrottles) {
  s_queue = 5000;
  s_fake_clock_advances = false;  // never gives up on its own
  RtlApuSetProducerActive(true);
  RtlApuLock();
  RtlApuLock();
  RtlApuUnlock();
  EXPECT_EQ(s_probe_calls.load(), 0) << "an inner release must not look at the ring";
  EXPECT_EQ(s_sleeps.load(), 0);
  // The outermost release waits until the ring drains; drain it from the
  // probe's side after a few sleeps.
  bool slept = false;
  std::thread drain([&slept] {
    slept = YieldUntil([] { return s_sleeps.load() >= 3; });
    s_queue = 4096;
  });
  RtlApuUnlock();
  drain.join();
  EXPECT_TRUE(slept) << "the outermost release never waited";
  EXPECT_GE(s_sleeps.load(), 3);
  EXPECT_EQ(s_queue.load(), 4096);
  EXPECT_EQ(RtlAudioHandOff().g_audio_consumer_stalled, 0);
  EXPECT_EQ(RtlAudioHandOff().g_audio_producer_active, 1);
}

struct NoWaitCase {
  const char *name;
  int queued;
  uint8_t producer;
};

TEST_F(ApuLockTest, NoWaitAtOrBelowTheLimitOrWhenNotProducing) {
  const NoWaitCase cases[] = {
      {"empty ring", 0, 1},
      {"exactly 4096 frames", 4096, 1},
      {"full ring, thread not producing", 8000, 0},
  };
  for (const auto &c : cases) {
    s_queue = c.queued;
    s_sleeps = 0;
    RtlApuSetProducerActive(c.producer);
    RtlApuLock();
    RtlApuUnlock();
    EXPECT_EQ(s_sleeps.load(), 0) << c.name;
    EXPECT_EQ(RtlAudioHandOff().g_audio_consumer_stalled, 0) << c.name;
  }
}

TEST_F(ApuLockTest, TwoThreadsTheProducerWaitsWithTheMutexReleasedUntilTheConsumerDrains) {
  // Real mutex, real second thread: the consumer can only drain when the
  // waiting producer has let go of the mutex.
  s_queue = 6000;
  s_fake_clock_advances = false;
  std::atomic<bool> consumer_ran{false};
  bool saw_wait = false;
  std::thread consumer([&] {
    saw_wait = YieldUntil([] { return s_waiting.load(); });
    RtlApuMutexLock();  // as the audio callback does
    g_audio_callback_count++;
    s_queue = 2000;  // rendered blocks consume the ring
    consumer_ran = true;
    RtlApuMutexUnlock();
  });
  RtlApuSetProducerActive(true);
  RtlApuLock();
  RtlApuUnlock();
  consumer.join();
  EXPECT_TRUE(saw_wait) << "the producer never waited";
  EXPECT_TRUE(consumer_ran.load());
  EXPECT_LE(s_queue.load(), 4096);
  EXPECT_EQ(RtlAudioHandOff().g_audio_consumer_stalled, 0);
  EXPECT_EQ(RtlAudioHandOff().g_audio_producer_active, 1) << "a wait that ended normally keeps the producer armed";
  ApuProducerStats st = RtlApuProducerStats();
  EXPECT_EQ(st.waits, 1u);
  EXPECT_EQ(st.stalls, 0u);
  EXPECT_EQ(st.peak_queued, 6000);
  EXPECT_EQ(st.peak_after_wait, 2000);
}

TEST_F(ApuLockTest, GivesUpAfterAQuarterSecondThenWaitsAgainOnlyAfterTheCallbackMoved) {
  s_queue = 5000;  // nobody drains it
  RtlApuSetProducerActive(true);
  RtlApuLock();
  RtlApuUnlock();
  // 1 ms per sleep on the injected clock: 250 steps make a quarter second.
  EXPECT_GE(s_sleeps.load(), 250);
  EXPECT_LE(s_sleeps.load(), 251);
  EXPECT_EQ(RtlAudioHandOff().g_audio_consumer_stalled, 1);
  EXPECT_EQ(RtlAudioHandOff().g_audio_stalled_callback, g_audio_callback_count);
  EXPECT_EQ(RtlAudioHandOff().g_audio_producer_active, 0) << "no further waits until the main loop re-arms";
  EXPECT_EQ(RtlApuProducerStats().stalls, 1u);
  EXPECT_EQ(RtlApuProducerStats().peak_after_wait, 0) << "a give-up is not a drained ring";

  // Re-armed by the main loop, but the audio thread has not run: no wait.
  int before = s_sleeps.load();
  RtlApuSetProducerActive(true);
  RtlApuLock();
  RtlApuUnlock();
  EXPECT_EQ(s_sleeps.load(), before);
  EXPECT_EQ(RtlAudioHandOff().g_audio_consumer_stalled, 1);

  // The callback ran once: the stall is forgotten and the wait happens again.
  RtlApuMutexLock();
  g_audio_callback_count++;
  RtlApuMutexUnlock();
  RtlApuLock();
  RtlApuUnlock();
  EXPECT_GT(s_sleeps.load(), before);
}

}  // namespace
