// DRAM refresh charge and the frame watchdog.
#include <gtest/gtest.h>

#include "runtime/common_cpu_infra.h"
#include "runtime/cpu_state.h"
#include "runtime/rtl_io.h"
#include "runtime/watchdog.h"

namespace {

struct RefreshStep {
  uint64_t advance;  // master clocks the CPU moves before the charge
  uint64_t charged;  // clocks the charge adds
  uint64_t phase;    // phase afterwards
};

class Refresh : public ::testing::Test {
 protected:
  void SetUp() override {
    g_cpu.master_clock = 1000;
    snes_refresh_state_set(0, 0);
    snes_refresh_charge();  // first charge only records the clock
  }
  void run(const std::vector<RefreshStep> &steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      g_cpu.master_clock += steps[i].advance;
      uint64_t before = g_cpu.master_clock;
      snes_refresh_charge();
      uint64_t phase;
      snes_refresh_state_get(&phase, nullptr);
      EXPECT_EQ(g_cpu.master_clock - before, steps[i].charged) << "step " << i;
      EXPECT_EQ(phase, steps[i].phase) << "step " << i;
    }
  }
};

TEST_F(Refresh, ChargesFortyClocksPerWholeLine) {
  run({{1363, 0, 1363}, {1, 40, 0}});
  run({{2728, 80, 0}});
  run({{5588308, 0, 0}});  // one clock over the limit: nothing
  run({{5588307, 4097 * 40 - 40 + 0, 5588307 % 1364}});
}

TEST_F(Refresh, ChargedTimeIsNotChargedAgain) {
  run({{1364, 40, 0}, {0, 0, 0}, {1363, 0, 1363}});
}

TEST_F(Refresh, ExemptCountsFromTheRecordedClock) {
  run({{1000, 0, 1000}});
  g_cpu.master_clock += 5000;
  snes_refresh_exempt();
  // The 5000 clocks are exempt; only the phase carried before them remains.
  run({{364, 40, 0}});
}

TEST_F(Refresh, PhaseSetWithNoChargedClockIsKeptByTheFirstCharge) {
  // A restored state may carry a phase with nothing charged yet: the first
  // charge only records the clock and keeps the phase, which the next line
  // completes.
  snes_refresh_state_set(1000, 0);
  g_cpu.master_clock = 7;
  snes_refresh_charge();
  uint64_t phase, upto;
  snes_refresh_state_get(&phase, &upto);
  EXPECT_EQ(phase, 1000u);
  EXPECT_EQ(upto, 7u);
  run({{363, 0, 1363}, {1, 40, 0}});
}

TEST_F(Refresh, ClockSetBackKeepsThePhase) {
  run({{700, 0, 700}});
  g_cpu.master_clock -= 500;
  snes_refresh_charge();
  uint64_t phase;
  snes_refresh_state_get(&phase, nullptr);
  EXPECT_EQ(phase, 700u);
  run({{664, 40, 0}});
}

TEST_F(Refresh, ClockBehindTheChargedMarkResets) {
  g_cpu.master_clock = 10;
  snes_refresh_charge();
  uint64_t upto;
  snes_refresh_state_get(nullptr, &upto);
  EXPECT_EQ(upto, 10u);
}

uint64_t s_fake_ms = 0;
uint64_t fake_clock() { return s_fake_ms; }

class Watchdog : public ::testing::Test {
 protected:
  void SetUp() override {
    watchdog_set_clock(fake_clock);
    s_fake_ms = 100000;
    snes_frame_counter = 7;
    g_cpu.ram = g_ram;
  }
  void TearDown() override {
    watchdog_set_clock(nullptr);
    snes_frame_counter = 0;
  }
  // Runs checks until the watchdog jumps or the count runs out; returns the
  // number of checks made before the jump, or -1.
  long run_checks(long max, uint64_t ms_at_start) {
    volatile long n = 0;
    if (setjmp(watchdog_jump_buffer()) != 0)
      return n;
    WatchdogFrameStart();
    s_fake_ms += ms_at_start;
    while (n < max) {
      WatchdogCheck();
      n = n + 1;
    }
    return -1;
  }
};

TEST_F(Watchdog, AbandonsALongFrameAtThe10000thCheck) {
  g_ram[0x100] = 9;
  testing::internal::CaptureStderr();
  long n = run_checks(30000, 5001);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(n, 9999);  // the 10000th call jumps
  EXPECT_TRUE(g_watchdog.g_watchdog_tripped);
  EXPECT_FALSE(g_watchdog.g_watchdog_enabled);
  EXPECT_NE(err.find("\n=== WATCHDOG: Frame 7 exceeded 5.0s ===\nGame mode: 9 | WatchdogCheck calls: 10000\n"
                     "Call stack (most recent first):\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("  (empty \u2014 last was "), std::string::npos) << err;
}

TEST_F(Watchdog, PrintsTheGuestCallStack) {
  testing::internal::CaptureStderr();
  volatile bool jumped = false;
  if (setjmp(watchdog_jump_buffer()) == 0) {
    WatchdogFrameStart();
    RecompStackPush("fn_00_8000");
    RecompStackPush("fn_00_9000");
    s_fake_ms += 6000;
    for (int i = 0; i < 10000; ++i)
      WatchdogCheck();
  } else {
    jumped = true;
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(jumped);
  EXPECT_NE(err.find("  [0] fn_00_9000\n  [1] fn_00_8000\n"), std::string::npos) << err;
  WatchdogFrameStart();
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
}

TEST_F(Watchdog, ExactlyFiveSecondsIsNotAbandoned) {
  EXPECT_EQ(run_checks(25000, 5000), -1);
  EXPECT_FALSE(g_watchdog.g_watchdog_tripped);
}

TEST_F(Watchdog, FirstFrameIsNeverAbandoned) {
  snes_frame_counter = 0;
  EXPECT_EQ(run_checks(25000, 60000), -1);
}

TEST_F(Watchdog, LateFrameTripsAtTheNextMultipleOf10000) {
  volatile long n = 0;
  if (setjmp(watchdog_jump_buffer()) == 0) {
    WatchdogFrameStart();
    while (n < 40000) {
      if (n == 15000)
        s_fake_ms += 5500;
      WatchdogCheck();
      n = n + 1;
    }
  }
  EXPECT_EQ(n, 19999);
}

}  // namespace
