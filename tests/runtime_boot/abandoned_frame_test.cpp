// A frame that the watchdog abandons deep inside native code: the frame
// runner long-jumps out of a runaway native routine that the interpreter
// bridge bounced into, and the next frame must start with no bridge nesting,
// no guest call-stack frames, no tail-call context and no interrupt depth.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/common_cpu_infra.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_bridge.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "runtime/watchdog.h"
#include "services/common_rtl.h"
#include "support/asm816.h"
#include "support/rom_builder.h"

namespace {

constexpr uint16_t kStack = 0x1FF0;
constexpr uint16_t kMarker = 0x0100;

uint64_t s_ms = 0;
uint64_t fake_ms() { return s_ms; }

uint32_t s_runaway_checks = 0;

// Never returns: every pass is a loop back edge with its watchdog check, and
// each check lets one millisecond of wall time pass.
uint32_t runaway_00_9000(CpuState *cpu) {
  RecompStackPush("runaway_00_9000_M1X0");
  cpu_interrupt_context_enter();
  cpu_tailcall_inherit_return_context(cpu->S, 2);
  for (;;) {
    s_ms++;
    s_runaway_checks++;
    WatchdogCheck();
  }
}

const DispatchEntry kRows[] = {
    {0x009000, 0, {runaway_00_9000, runaway_00_9000, runaway_00_9000, runaway_00_9000}, 0},
};

// What the second frame found when it started.
struct FrameEntry {
  int recomp_top;
  uint32_t recomp_overflow;
  int bridge_depth;
  int sched_depth;
  int bounce_owner;
  int unwind_active;
  int tailcall_pending;
  int interrupt_active;
  int watchdog_enabled;
  int watchdog_tripped;
  uint64_t deadline;
};

enum class FrameKind { kIdle, kRunaway, kPlain };
FrameKind s_kind = FrameKind::kIdle;
FrameEntry s_entry;
uint32_t s_plain_result = 0;

void set_guest_state(uint16_t ret16) {
  g_cpu.e_flag = 0;
  g_cpu.m_flag = 1;
  g_cpu.x_flag = 0;
  g_cpu.S = kStack;
  g_cpu.PB = 0;
  g_cpu.DB = 0;
  g_cpu.D = 0;
  g_cpu.host_return_valid = 0;
  // The return address the routine's RTS leaves by (JSR style, minus one).
  uint16_t v = (uint16_t)(ret16 - 1);
  g_ram[g_cpu.S--] = (uint8_t)(v >> 8);
  g_ram[g_cpu.S--] = (uint8_t)v;
}

// The title's frame: nothing here may own a destructor, since the watchdog
// may long-jump across it.
void run_frame() {
  switch (s_kind) {
    case FrameKind::kIdle:
      break;
    case FrameKind::kRunaway:
      set_guest_state(0x8F00);
      interp_bridge_run(&g_cpu, 0x008000);
      break;
    case FrameKind::kPlain: {
      int valid = -1;
      interp_bridge_owner(&valid, nullptr, nullptr);
      s_entry.recomp_top = g_native_call.g_recomp_stack_top;
      s_entry.recomp_overflow = recomp_stack_overflow();
      s_entry.bridge_depth = interp_bridge_depth();
      s_entry.sched_depth = interp_bridge_sched_depth();
      s_entry.bounce_owner = interp_bridge_bounce_owner_depth();
      s_entry.unwind_active = interp_bridge_lle_unwind_active();
      s_entry.tailcall_pending = g_native_call.g_tailcall_context_valid;
      s_entry.interrupt_active = cpu_interrupt_context_active();
      s_entry.watchdog_enabled = g_watchdog.g_watchdog_enabled;
      s_entry.watchdog_tripped = g_watchdog.g_watchdog_tripped;
      s_entry.deadline = interp_bridge_master_deadline();
      set_guest_state(0x8F00);
      s_plain_result = interp_bridge_run(&g_cpu, 0x008100);
      break;
    }
  }
}

const RtlGameInfo kInfo = [] {
  RtlGameInfo info = {};
  info.title = "abandoned-frame-test";
  info.run_frame = run_frame;
  return info;
}();

TEST(AbandonedFrame, NextFrameStartsWithCleanBridgeAndStack) {
  // $00:8000 calls the runaway routine; $00:8100 marks work RAM and returns.
  TestRomImage rom = build_rom(RomSpec());
  Asm816 runaway_caller(0x008000);
  runaway_caller.jsr_abs(0x9000).rts();
  rom.put(runaway_caller.origin(), runaway_caller.finish());
  Asm816 plain(0x008100);
  plain.lda8(0x5A).sta_abs(kMarker).rts();
  rom.put(plain.origin(), plain.finish());
  rom.finish();

  RtlRegisterGame(&kInfo);
  testing::internal::CaptureStderr();
  ASSERT_NE(SnesInit(rom.bytes.data(), rom.bytes.size()), nullptr);
  testing::internal::GetCapturedStderr();
  cpu_select_program(kRows, 1, nullptr, 0);
  watchdog_set_clock(fake_ms);

  // The first frame is never watched; the runaway comes in the second.
  s_kind = FrameKind::kIdle;
  RtlRunFrame(0);
  ASSERT_EQ(snes_frame_counter, 1);

  s_kind = FrameKind::kRunaway;
  testing::internal::CaptureStderr();
  RtlRunFrame(0);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s_runaway_checks, 10000u) << "abandoned at the first period past 5 s";
  EXPECT_EQ(g_watchdog.g_watchdog_tripped, 1);
  EXPECT_EQ(snes_frame_counter, 2) << "the abandoned frame still counts";
  EXPECT_NE(report.find("\n=== WATCHDOG: Frame 1 exceeded 10.0s ===\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  [0] runaway_00_9000_M1X0\n"), std::string::npos) << report;
  // What the long jump left behind until the next frame starts.
  ASSERT_GE(g_native_call.g_recomp_stack_top, 1);
  EXPECT_STREQ(g_native_call.g_recomp_stack[g_native_call.g_recomp_stack_top - 1], "runaway_00_9000_M1X0");
  EXPECT_EQ(interp_bridge_depth(), 1);
  EXPECT_EQ(cpu_interrupt_context_active(), 1);
  EXPECT_EQ(g_native_call.g_tailcall_context_valid, 1);

  g_ram[kMarker] = 0;
  s_kind = FrameKind::kPlain;
  RtlRunFrame(0);
  EXPECT_EQ(s_entry.recomp_top, 0);
  EXPECT_EQ(s_entry.recomp_overflow, 0u);
  EXPECT_EQ(s_entry.bridge_depth, 0);
  EXPECT_EQ(s_entry.sched_depth, 0);
  EXPECT_EQ(s_entry.bounce_owner, 0);
  EXPECT_EQ(s_entry.unwind_active, 0);
  EXPECT_EQ(s_entry.tailcall_pending, 0);
  EXPECT_EQ(s_entry.interrupt_active, 0);
  EXPECT_EQ(s_entry.watchdog_enabled, 1);
  EXPECT_EQ(s_entry.watchdog_tripped, 0);
  EXPECT_EQ(s_entry.deadline, 0u);
  // And guest code runs normally in it.
  EXPECT_EQ(s_plain_result, 1u);
  EXPECT_EQ(g_ram[kMarker], 0x5A);
  EXPECT_EQ(g_native_call.g_recomp_stack_top, 0);
  EXPECT_EQ(interp_bridge_depth(), 0);

  watchdog_set_clock(nullptr);
  cpu_select_program(nullptr, 0, nullptr, 0);
  RtlRegisterGame(nullptr);
}

}  // namespace
