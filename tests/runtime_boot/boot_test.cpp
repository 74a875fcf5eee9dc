// Machine bring-up: SnesInit with and without a ROM, module selection by ROM
// digest, title registration and the small pointer helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sha256.h"
#include "runtime/apu_pacing.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "runtime/tier2_capture.h"
#include "snes/apu.h"
#include "snes/audio_trace.h"
#include "snes/cart.h"
#include "snes/cpu.h"
#include "snes/snes.h"
#include "support/rom_builder.h"

namespace {

uint32_t native_stub(CpuState *) { return 0; }
const DispatchEntry kRows[] = {{0x008000, 0, {native_stub, native_stub, native_stub, native_stub}, 0}};

TEST(SnesInit, WithoutARomGivesTwoKilobytesOfSaveRam) {
  Snes *snes = SnesInit(nullptr, 0);
  ASSERT_NE(snes, nullptr);
  EXPECT_EQ(g_snes, snes);
  EXPECT_EQ(g_sram_size, 2048);
  ASSERT_NE(g_sram, nullptr);
  for (int i = 0; i < 2048; ++i)
    ASSERT_EQ(g_sram[i], 0);
  EXPECT_EQ(snes->cart->rom, nullptr);
  EXPECT_EQ(g_cpu.ram, g_ram);
  EXPECT_EQ(g_cpu.S, 0x01FF);
  EXPECT_EQ(g_snes_cpu, snes->cpuRegs);
}

TEST(SnesInit, LoadsTheRomAndPublishesTheMachine) {
  RomSpec romspec;
  romspec.cart_type = 0x02;
  romspec.sram_size_byte = 3;  // 8 KiB
  TestRomImage rom = build_rom(romspec);
  Snes *snes = SnesInit(rom.bytes.data(), rom.bytes.size());
  ASSERT_NE(snes, nullptr);
  EXPECT_EQ(g_rom, snes->cart->rom);
  EXPECT_EQ(g_sram, snes->cart->sram);
  EXPECT_EQ(g_sram_size, 8192);
  EXPECT_EQ(snes->masterClock, g_cpu.master_clock);
  // The machine's register record is in native mode.
  EXPECT_EQ(snes->cpuRegs->e, 0);
  EXPECT_EQ(snes->cpuRegs->S, 0x01FF);
  EXPECT_EQ(snes->cpuRegs->m, 0);
  EXPECT_EQ(snes->cpuRegs->x, 0);
  EXPECT_EQ(snes->cpuRegs->i, 1);
  // The coverage identity is the ROM digest in lower-case hex.
  uint8_t d[32];
  sha256_compute(rom.bytes.data(), rom.bytes.size(), d);
  char hex[65];
  for (int i = 0; i < 32; ++i)
    snprintf(hex + 2 * i, 3, "%02x", d[i]);
  EXPECT_STREQ(tier2_capture_rom_identity(), hex);
  EXPECT_STREQ(tier2_capture_mapper_identity(), "lorom");
}

TEST(SnesInit, RefusesARomThatDoesNotLoad) {
  std::vector<uint8_t> tiny(100, 0);
  EXPECT_EQ(SnesInit(tiny.data(), tiny.size()), nullptr);
}

TEST(SnesInit, SelectsAModuleOnlyWhenTheRomDigestMatches) {
  TestRomImage rom = build_rom(RomSpec());
  static SnesProgramModule good = {"synthetic-good", "", kRows, 1, nullptr, 0, 0, {}, "", ""};
  sha256_compute(rom.bytes.data(), rom.bytes.size(), good.rom_digest);
  snes_program_module_select(&good);
  testing::internal::CaptureStderr();
  ASSERT_NE(SnesInit(rom.bytes.data(), rom.bytes.size()), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("interpreter-only"), std::string::npos);
  EXPECT_EQ(snes_program_module_active(), &good);
  EXPECT_EQ(snes_program_module_left_out(), nullptr);
  g_cpu.m_flag = g_cpu.x_flag = 1;
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x008000), 1);
  EXPECT_STREQ(tier2_capture_module_identity(), "synthetic-good");

  // A module generated from another ROM: nothing runs natively.
  static SnesProgramModule other = {"synthetic-other", "", kRows, 1, nullptr, 0, 0, {0xAA}, "", ""};
  snes_program_module_select(&other);
  testing::internal::CaptureStderr();
  ASSERT_NE(SnesInit(rom.bytes.data(), rom.bytes.size()), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "[program-module] ROM does not match module 'synthetic-other' (SHA-256 differs); running "
            "interpreter-only\n");
  EXPECT_EQ(snes_program_module_active(), nullptr);
  // The host reads which module the line was about.
  EXPECT_EQ(snes_program_module_left_out(), &other);
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x008000), 0);
  // A machine brought up again without a ROM has left nothing out.
  ASSERT_NE(SnesInit(nullptr, 0), nullptr);
  EXPECT_EQ(snes_program_module_left_out(), nullptr);
  snes_program_module_select(nullptr);
}

TEST(SnesInit, ModuleWithAnySizeMatchesByDigest) {
  TestRomImage rom = build_rom(RomSpec());
  SnesProgramModule m = {"any-size", "", kRows, 1, nullptr, 0, 0, {}, "", ""};
  sha256_compute(rom.bytes.data(), rom.bytes.size(), m.rom_digest);
  EXPECT_EQ(snes_program_module_rom_matches(&m, rom.bytes.data(), rom.bytes.size()), 1);
  m.rom_size = 0x200000;
  EXPECT_EQ(snes_program_module_rom_matches(&m, rom.bytes.data(), rom.bytes.size()), 0);
  EXPECT_EQ(snes_program_module_rom_matches(nullptr, rom.bytes.data(), rom.bytes.size()), 0);
  EXPECT_EQ(snes_program_module_rom_matches(&m, nullptr, 10), 0);
}

int s_init_hook_calls = 0;
void init_hook() { ++s_init_hook_calls; }

TEST(RtlRegisterGame, StoresTheTableAndNamesTheTitle) {
  EXPECT_STREQ(rtl_game_title(), "unknown");
  RtlGameInfo info = {};
  info.title = "korvalen-test";
  info.init_hook = init_hook;
  RtlRegisterGame(&info);
  EXPECT_EQ(g_rtl_game_info, &info);
  EXPECT_STREQ(rtl_game_title(), "korvalen-test");
  SnesInit(nullptr, 0);
  EXPECT_EQ(s_init_hook_calls, 1);
  RtlRegisterGame(nullptr);
  EXPECT_STREQ(rtl_game_title(), "unknown");
}

TEST(IndirPtrDB, LowPointersReachTheFirstEightKilobytes) {
  ASSERT_NE(SnesInit(nullptr, 0), nullptr);
  g_snes->cpuRegs->DB = 0x01;
  g_ram[0x10] = 0x34;
  g_ram[0x11] = 0x12;
  EXPECT_EQ(IndirPtrDB(0x10, 0x0002), g_ram + 0x1236);
  g_snes->cpuRegs->DB = 0x7F;
  EXPECT_EQ(IndirPtrDB(0x10, 0x0000), g_ram + 0x11234);
}

// The port log's beam is where the access was made: a CPU access at the
// CPU's master clock, the sound unit's at the clock its deferred run
// stands for on the frame timeline (here half a frame in), each counted
// from the machine's beam (line 0, clock 0 at master clock F), not where
// the machine stands when the run is flushed.
TEST(BeamProbe, PortEventsCarryTheAccessesOwnBeam) {
  ASSERT_NE(SnesInit(nullptr, 0), nullptr);
  constexpr uint64_t kF = 10 * kSnesClocksPerFrame;
  g_snes->masterClock = kF;
  g_snes->beamLine = 0;
  g_snes->beamClock = 0;
  g_cpu.master_clock = kF + 3 * kSnesClocksPerLine + 10;
  const ApuPacingState saved_pacing = g_apu_pacing;
  const int32_t saved_frame = snes_frame_counter;
  snes_frame_counter = 7;
  g_apu_pacing.g_apu_frame_time_valid = 1;
  g_apu_pacing.g_extended_frame_timing = 0;
  g_apu_pacing.g_apu_frame_start_master = kF;
  Apu *apu = g_snes->apu;
  apu->anchored = 1;
  apu->anchorGuest = apu->anchorApu = 0;
  apu->apuCycle = 7 * kApuClocksPerGuestFrame + kApuClocksPerGuestFrame / 2;
  struct Case {
    const char *name;
    void (*report)();
    int line, clock;
  };
  const Case cases[] = {
      {"CPU write", [] { audio_trace_on_cpu_port_write(0, 0x11); }, 3, 10},
      {"CPU read", [] { audio_trace_on_cpu_port_read(0, 0x12); }, 3, 10},
      {"sound unit's write", [] { audio_trace_on_spc_port_write(0, 0x13); }, 131, 0},
      {"sound unit's read", [] { audio_trace_on_spc_port_read(0, 0x14); }, 131, 0},
      {"CPU write taking effect", [] { audio_trace_on_cpu_port_apply(0, 0x15); }, 131, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t oldest = 0, total = 0;
    AudioTracePortEvent e;
    audio_trace_copy_port_events(0, 1, &e, &oldest, &total);
    c.report();
    uint64_t after = 0;
    ASSERT_EQ(audio_trace_copy_port_events(total, 1, &e, &oldest, &after), 1u);
    EXPECT_EQ(e.line, c.line);
    EXPECT_EQ(e.clock, c.clock);
  }
  g_apu_pacing = saved_pacing;
  snes_frame_counter = saved_frame;
  g_cpu.master_clock = 0;
}

TEST(BeamProbe, ReportsLineAndClock) {
  uint16_t line = 1, clock = 1;
  Snes *saved = g_snes;
  g_snes = nullptr;
  EXPECT_EQ(snes_beam_probe_for_audio_trace(&line, &clock), 0);
  EXPECT_EQ(line, 0);
  g_snes = saved;
  ASSERT_NE(SnesInit(nullptr, 0), nullptr);
  g_snes->beamLine = 100;
  g_snes->beamClock = 200;
  EXPECT_EQ(snes_beam_probe_for_audio_trace(&line, &clock), 200);
  EXPECT_EQ(line, 100);
  EXPECT_EQ(clock, 200);
}

}  // namespace
