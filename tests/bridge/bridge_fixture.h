// A machine built by SnesInit around a synthetic LoROM cartridge, with the
// guest code each test places in it, a test dispatch table of native
// routines, and the bridge's process-wide state put back to rest.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/common_cpu_infra.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "runtime/recomp_hw.h"
#include "runtime/rtl_io.h"
#include "support/asm816.h"
#include "support/rom_builder.h"

// Work-RAM bytes the test programs write as markers.
constexpr uint16_t kMarkA = 0x0100;
constexpr uint16_t kMarkB = 0x0102;
constexpr uint16_t kMarkC = 0x0104;

// The stack the tests start from.
constexpr uint16_t kStackTop = 0x1FF0;

class BridgeTest : public ::testing::Test {
 public:
  // Guest code, placed before boot().
  void place(Asm816 &code);
  void place_bytes(uint32_t addr24, const std::vector<uint8_t> &bytes);
  // Builds the machine and selects the dispatch table (sorted by address).
  void boot(const std::vector<DispatchEntry> &table = {});

  // Pushes a JSR-style return address (the guest will return to ret24's
  // 16-bit part) or a JSL-style one.
  void push_return(uint16_t ret16);
  void push_return_long(uint32_t ret24);
  // Pushes the native-mode interrupt frame (PB, PC, P) for a return to pc24.
  void push_interrupt_frame(uint32_t pc24, uint8_t p);

  uint8_t ram(uint32_t offset) const { return g_ram[offset & 0x1FFFF]; }

 protected:
  void SetUp() override;
  void TearDown() override;

  // A case run one way and the other, {run(true), run(false)}, each on a
  // machine set up afresh, after two runs of run(true) that leave what the
  // process keeps from run to run (the history rings, the last step-cap PC,
  // the APU pacing) as both compared runs find it: two, since a run's entry
  // edge may fall out of the edge ring's merge window behind the first
  // one's edges.
  template <class Run>
  auto warmed_pair(Run run) -> std::pair<decltype(run(true)), decltype(run(true))> {
    for (int warm = 0; warm < 2; warm++) {
      run(true);
      TearDown();
      SetUp();
    }
    auto first = run(true);
    TearDown();
    SetUp();
    auto second = run(false);
    TearDown();
    SetUp();
    return {std::move(first), std::move(second)};
  }

  TestRomImage rom_;
  std::vector<DispatchEntry> table_;
};

// Pushes a JSR-style return address for a return to ret16 onto cpu's stack
// (the guest's RTS adds 1 to what it pulls).
void push_return16(CpuState *cpu, uint16_t ret16);

// One dispatch row with the M1X0 variant (8-bit A, 16-bit index) only.
DispatchEntry row_m1x0(uint32_t addr24, RecompFn fn, uint8_t inline_args = 0);
DispatchEntry row_all(uint32_t addr24, RecompFn fn);

// Captures standard error while it lives.
class StderrCapture {
 public:
  StderrCapture() { testing::internal::CaptureStderr(); }
  std::string take() { return testing::internal::GetCapturedStderr(); }
};
