/*
 * Builds and tears down the machine that the bridge tests run guest code on. SetUp starts a ROM
 * image, the place calls fill it, and boot finishes it, replaces any earlier machine and selects
 * the sorted dispatch table. The push helpers write at the current stack pointer, so they follow
 * boot, which resets the CPU.
 */
#include "bridge_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "snes/snes.h"
#include "support/bridge_reset.h"
#include "title/host_contract.h"

void BridgeTest::SetUp() {
  // A small step cap keeps runaway programs short.
  setenv("TARVEX_INTERP_STEP_CAP", "1000", 1);
  interp_bridge_reload_switches();
  // The game's waits, as its first frame registers them.
  interp_bridge_set_title_waits(&kKvlBridgeWaits);
  RomSpec romspec;
  romspec.size = 0x10000;
  rom_ = build_rom(romspec);
}

void BridgeTest::TearDown() {
  interp_bridge_set_master_deadline(0);
  interp_bridge_set_lle_bounce_exclusions(nullptr, 0);
  interp_bridge_set_scheduler_aot_policy(-1);
  interp_bridge_set_title_waits(nullptr);
  interp_bridge_frame_reset();
  recomp_stack_reset();
  // Deselects the table, since the selection was given a pointer into table_, which dies with the
  // fixture.
  cpu_select_program(nullptr, 0, nullptr, 0);
  if (g_snes) {
    snes_free(g_snes);
    g_snes = nullptr;
  }
  unsetenv("TARVEX_INTERP_STEP_CAP");
  unsetenv("TARVEX_INTERP_NOAPU");
  interp_bridge_reload_switches();
}

void BridgeTest::place(Asm816 &code) { rom_.put(code.origin(), code.finish()); }

void BridgeTest::place_bytes(uint32_t addr24, const std::vector<uint8_t> &bytes) {
  rom_.put(addr24, bytes);
}

void BridgeTest::boot(const std::vector<DispatchEntry> &table) {
  rom_.finish();
  if (g_snes) {
    snes_free(g_snes);
    g_snes = nullptr;
  }
  ASSERT_NE(SnesInit(rom_.bytes.data(), rom_.bytes.size()), nullptr);
  table_ = table;
  std::sort(table_.begin(), table_.end(),
            [](const DispatchEntry &a, const DispatchEntry &b) { return a.addr < b.addr; });
  // An empty vector's data() may be null, so an empty table is passed as a valid pointer with a
  // count of 0.
  static const DispatchEntry kNoRows[1] = {};
  cpu_select_program(table_.empty() ? kNoRows : table_.data(), (uint32_t)table_.size(), nullptr, 0);

  testsupport::ResetBridgeRunState();
  testsupport::ResetCpuForTest(kStackTop);
}

void push_return16(CpuState *cpu, uint16_t ret16) {
  // For ret16 $9000 this stores $8F at S and $FF below it; $0000 wraps to $FFFF.
  uint16_t v = (uint16_t)(ret16 - 1);
  g_ram[cpu->S] = (uint8_t)(v >> 8);
  cpu->S--;
  g_ram[cpu->S] = (uint8_t)v;
  cpu->S--;
}

void BridgeTest::push_return(uint16_t ret16) { push_return16(&g_cpu, ret16); }

// The bank goes first, as RTL pulls it last; the decrement never borrows from it.
void BridgeTest::push_return_long(uint32_t ret24) {
  g_ram[g_cpu.S] = (uint8_t)(ret24 >> 16);
  g_cpu.S--;
  push_return((uint16_t)ret24);
}

// RTI resumes at the pulled PC itself, so nothing is subtracted here.
void BridgeTest::push_interrupt_frame(uint32_t pc24, uint8_t p) {
  g_ram[g_cpu.S--] = (uint8_t)(pc24 >> 16);
  g_ram[g_cpu.S--] = (uint8_t)(pc24 >> 8);
  g_ram[g_cpu.S--] = (uint8_t)pc24;
  g_ram[g_cpu.S--] = p;
}

DispatchEntry row_m1x0(uint32_t addr24, RecompFn fn, uint8_t inline_args) {
  DispatchEntry e = {};
  e.addr = addr24;
  e.fn[2] = fn;
  e.inline_arg_bytes = inline_args;
  return e;
}

DispatchEntry row_all(uint32_t addr24, RecompFn fn) {
  DispatchEntry e = {};
  e.addr = addr24;
  for (RecompFn &f : e.fn) f = fn;
  return e;
}
