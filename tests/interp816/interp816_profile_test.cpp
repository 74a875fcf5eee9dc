// The sampled PC profile switched on by "TARVEX_PHASE_MS" set to "0" (the
// switch only asks for presence), and the opcode histogram left off by
// "TARVEX_INTERP_OPCODE_HIST" set to "0". Each case sets the switches and has
// the core read them again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "flat_bus.h"
#include "platform/env_switches.h"
#include "snes/interp816.h"

namespace {

class Interp816Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    env_switch_set(kEnvPhaseMs, "0");
    env_switch_set(kEnvInterpOpcodeHist, "0");
    interp816_switches_reload();
  }
  void TearDown() override {
    env_switches_reset();
    interp816_switches_reload();
  }
};

std::string perf_dump_text() {
  testing::internal::CaptureStderr();
  interp816_perf_dump();
  return testing::internal::GetCapturedStderr();
}

TEST_F(Interp816Profile, EveryEighthStepIsSampledIncludingIdleSteps) {
  perf_dump_text();  // start from cleared tables

  CoreOnBus loop;
  loop.native(0x8000);
  loop.core.PB = 0x12;
  loop.bus.put(0x128000, {0x80, 0xFE});  // BRA to itself
  for (int i = 0; i < 80; i++)
    loop.step();

  CoreOnBus idle;
  idle.native(0x9000);
  idle.core.PB = 0x34;
  idle.core.stopped = 1;
  for (int i = 0; i < 16; i++)
    idle.step();

  EXPECT_EQ(perf_dump_text(),
            "[phase] top interp PCs (sampled 12):\n"
            "  $128000  10 (83.3%)\n"
            "  $349000  2 (16.7%)\n");
  // The dump cleared what it printed.
  EXPECT_EQ(perf_dump_text(), "[phase] top interp PCs (sampled 0):\n");
}

TEST_F(Interp816Profile, HistogramSwitchZeroLeavesItOff) {
  // Start from cleared tables: an earlier case of this process may have left a sample.
  testing::internal::CaptureStderr();
  interp816_opcode_hist_dump();
  testing::internal::GetCapturedStderr();

  CoreOnBus t;
  t.native(0x8000);
  t.bus.put(0x008000, {0x80, 0xFE});
  for (int i = 0; i < 200; i++)
    t.step();
  testing::internal::CaptureStderr();
  interp816_opcode_hist_dump();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[opcode_hist] samples=0 totalhost_ns=0\n");
}

}  // namespace
