// RtlRunFrame, RtlReset and the pads, driven with a title table the test
// controls, on the real machine.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frame_fixture.h"
#include "platform/platform.h"
#include "runtime/apu_pacing.h"
#include "runtime/beam_frame_driver.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/rtl_io.h"
#include "runtime/watchdog.h"
#include "services/common_rtl.h"
#include "snes/apu.h"
#include "snes/dsp.h"
#include "snes/joypad.h"
#include "snes/snes.h"
#include "support/switch_guard.h"

namespace {

// What the test title saw and how it behaves.
struct TitleLog {
  int run_calls = 0;
  int end_calls = 0;
  int filter_calls = 0;
  bool filter_result = true;
  uint32_t filter_rewrite = 0xFFFFFFFF;  // word the filter writes, unless all ones
  uint16_t pad[2] = {0, 0};
  uint16_t latch[2] = {0, 0};
  uint64_t advance = 0;  // master clocks the frame takes
  bool write_port = false;
  // Watchdog state inside the frame.
  uint8_t wd_enabled = 0, wd_tripped = 1;
  uint64_t wd_start = 0;
  // Abandon the frame through the watchdog.
  bool runaway = false;
  bool after_runaway = false;
};
TitleLog s_log;
uint64_t s_clock_ms = 0;

uint64_t fake_clock() { return s_clock_ms; }

void title_run() {
  s_log.run_calls++;
  s_log.pad[0] = joypad_get_pad(0);
  s_log.pad[1] = joypad_get_pad(1);
  s_log.latch[0] = g_snes->padInput[0];
  s_log.latch[1] = g_snes->padInput[1];
  s_log.wd_enabled = g_watchdog.g_watchdog_enabled;
  s_log.wd_tripped = g_watchdog.g_watchdog_tripped;
  s_log.wd_start = watchdog_frame_start_clock();
  if (s_log.write_port) RtlApuWrite(0x2140, 0x11);
  g_cpu.master_clock += s_log.advance;
  if (s_log.runaway) {
    interp_bridge_set_master_deadline(g_cpu.master_clock + 1000);
    s_clock_ms += 6000;  // more than five seconds into the frame
    for (int i = 0; i < 3 * (int)kWatchdogPeriod; i++) WatchdogCheck();
    s_log.after_runaway = true;  // never reached
  }
}

void title_end() { s_log.end_calls++; }

bool title_filter(uint32_t *word) {
  s_log.filter_calls++;
  if (s_log.filter_rewrite != 0xFFFFFFFF) *word = s_log.filter_rewrite;
  return s_log.filter_result;
}

void title_session_reset() { snes_beam_frame_driver_reset(); }

RtlGameInfo make_info(bool with_filter) {
  RtlGameInfo info = {};
  info.title = "frame-test";
  info.run_frame = title_run;
  info.end_of_frame = title_end;
  info.session_reset = title_session_reset;
  if (with_filter) info.input_filter = title_filter;
  return info;
}

RtlGameInfo s_info = make_info(false);
RtlGameInfo s_filtered = make_info(true);

class FrameApiTest : public FrameTest {
 protected:
  void SetUp() override {
    s_log = TitleLog();
    frame_boot(frame_halt_image(1));
    RtlRegisterGame(&s_info);
    RtlReset(1);
  }
  // One frame that writes an APU port, so that the APU's clock is anchored
  // and later frame boundaries move it.
  void AnchorApu() {
    s_log.write_port = true;
    RtlRunFrame(0);
    s_log.write_port = false;
  }
  uint64_t ApuCycle() const { return g_snes->apu->apuCycle; }
};

TEST_F(FrameApiTest, CountsEveryFrameOnceAndRunsTheTitleOnce) {
  for (int i = 1; i <= 3; i++) {
    EXPECT_EQ(RtlRunFrame(0), 0);
    EXPECT_EQ(snes_frame_counter, i);
    EXPECT_EQ(s_log.run_calls, i);
    EXPECT_EQ(s_log.end_calls, i);
  }
}

struct DirectionCase {
  uint32_t word;
  uint16_t pad1, pad2;
};

TEST_F(FrameApiTest, OppositeDirectionsCancelPerPad) {
  const DirectionCase cases[] = {
      {0x00000030, 0x000, 0x000},  // Up + Down
      {0x00000010, 0x010, 0x000},  // Up alone
      {0x00000020, 0x020, 0x000},  // Down alone
      {0x000000C0, 0x000, 0x000},  // Left + Right
      {0x00000040, 0x040, 0x000},  // Left alone
      {0x000000F0, 0x000, 0x000},  // all four
      {0x00000931, 0x901, 0x000},  // B, A, R kept
      {0x00030000, 0x000, 0x000},  // pad 2 Up + Down
      {0x00010000, 0x000, 0x010},  // pad 2 Up
      {0x000C0000, 0x000, 0x000},  // pad 2 Left + Right
      {0x00040030, 0x000, 0x040},  // pad 1 cancelled, pad 2 Left kept
      {0x000300C0 | 0x80000, 0x000, 0x080},  // pad 2 Right survives its own Up+Down
      {0xFF000001, 0x001, 0x000},  // bits 24-31 never reach the pads
  };
  for (const DirectionCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << c.word);
    RtlRunFrame(c.word);
    EXPECT_EQ(s_log.pad[0], c.pad1);
    EXPECT_EQ(s_log.pad[1], c.pad2);
    EXPECT_EQ(s_log.latch[0], c.pad1);
    EXPECT_EQ(s_log.latch[1], c.pad2);
  }
}

TEST_F(FrameApiTest, RefusingFilterSkipsTheWholeFrame) {
  RtlRegisterGame(&s_filtered);
  AnchorApu();
  const std::string trace = frame_temp_path("wram_trace");
  ScopedEnv env("TARVEX_WRAM_TRACE_FILE", trace.c_str());
  rtl_frame_api_reload_switches();
  const int32_t counter = snes_frame_counter;
  const uint64_t apu = ApuCycle();
  const int runs = s_log.run_calls;
  s_log.filter_result = false;
  EXPECT_EQ(RtlRunFrame(0x30), 0);
  EXPECT_EQ(s_log.filter_calls, 2);
  EXPECT_EQ(snes_frame_counter, counter);
  EXPECT_EQ(s_log.run_calls, runs);
  EXPECT_EQ(s_log.end_calls, runs);
  EXPECT_EQ(ApuCycle(), apu);
  EXPECT_FALSE(platform_file_exists(trace));
}

TEST_F(FrameApiTest, FilterMayRewriteTheWord) {
  RtlRegisterGame(&s_filtered);
  // The rewritten word is the one whose opposites cancel.
  s_log.filter_rewrite = 0x0C0;
  RtlRunFrame(0x1);
  EXPECT_EQ(s_log.pad[0], 0);
  s_log.filter_rewrite = 0x080;
  RtlRunFrame(0x1);
  EXPECT_EQ(s_log.pad[0], 0x080);
}

TEST_F(FrameApiTest, WatchdogIsArmedAroundTheTitlesFrame) {
  watchdog_set_clock(fake_clock);
  s_clock_ms = 424242;
  RtlRunFrame(0);
  EXPECT_EQ(s_log.wd_enabled, 1);
  EXPECT_EQ(s_log.wd_tripped, 0);
  EXPECT_EQ(s_log.wd_start, 424242u);
}

TEST_F(FrameApiTest, FrameAbandonedByTheWatchdogStillCompletes) {
  watchdog_set_clock(fake_clock);
  s_clock_ms = 1000;
  AnchorApu();  // the watchdog never abandons frame 0
  const uint64_t apu = ApuCycle();
  const int32_t counter = snes_frame_counter;
  s_log.runaway = true;
  testing::internal::CaptureStderr();
  RtlRunFrame(0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("=== WATCHDOG"), std::string::npos);
  EXPECT_FALSE(s_log.after_runaway);
  EXPECT_EQ(g_watchdog.g_watchdog_tripped, 1);
  EXPECT_EQ(snes_frame_counter, counter + 1);
  EXPECT_EQ(s_log.end_calls, s_log.run_calls);
  EXPECT_GT(ApuCycle(), apu);
  // The abandoned slice's deadline does not leak into the next frame.
  EXPECT_EQ(interp_bridge_master_deadline(), 0u);
  s_log.runaway = false;
  RtlRunFrame(0);
  EXPECT_EQ(g_watchdog.g_watchdog_tripped, 0);
  EXPECT_EQ(snes_frame_counter, counter + 2);
}

TEST_F(FrameApiTest, SpeculativeFrameCountsButLeavesTheApu) {
  AnchorApu();
  const std::string trace = frame_temp_path("spec_trace");
  ScopedEnv env("TARVEX_WRAM_TRACE_FILE", trace.c_str());
  rtl_frame_api_reload_switches();
  const uint64_t apu = ApuCycle();
  const int32_t counter = snes_frame_counter;
  RtlSetSpeculativeFrame(1);
  EXPECT_EQ(RtlSpeculativeFrame(), 1);
  RtlRunFrame(0);
  EXPECT_EQ(snes_frame_counter, counter + 1);
  EXPECT_EQ(ApuCycle(), apu);
  RtlSetSpeculativeFrame(0);
  RtlRunFrame(0);
  EXPECT_GT(ApuCycle(), apu);
  rtl_frame_api_reload_switches();  // closes the trace
  // Both frames were traced: the speculative one primed it.
  const std::string text = read_text_file(trace);
  unlink(trace.c_str());
  EXPECT_NE(text.find("{\"f\":1,\"adr\":\"0x00000\",\"old\":\"0x00\""), std::string::npos);
}

struct BoundaryCase {
  uint64_t frame_clocks;
  uint64_t advance;
  double periods;
};

TEST_F(FrameApiTest, ExtendedTimingAdvancesTheBoundaryByTheFrameLength) {
  RtlEnableExtendedFrameTiming();
  AnchorApu();
  const BoundaryCase cases[] = {
      {2 * 357368, 34176, 2.0},
      {300000, 17088, 1.0},  // a short frame still counts as one
      {357368, 17088, 1.0},
      {3 * 357368 + 178684, 3 * 17088 + 8544, 3.5},
  };
  for (const BoundaryCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame_clocks << " master clocks");
    const uint64_t before = g_apu_pacing.g_apu_frame_clock[2];
    s_log.advance = c.frame_clocks;
    RtlRunFrame(0);
    EXPECT_EQ(g_apu_pacing.g_apu_frame_clock[2] - before, c.advance);
    EXPECT_EQ(g_apu_pacing.g_apu_frame_clock[3], c.advance);
    EXPECT_DOUBLE_EQ(RtlLastFramePeriods(), c.periods);
  }
}

TEST_F(FrameApiTest, NormalTimingTargetsFrameIndexTimesFrameClocks) {
  AnchorApu();
  s_log.advance = 2 * 357368;
  RtlRunFrame(0);
  EXPECT_EQ(rtl_apu_frame_boundary_target(), (uint64_t)snes_frame_counter * 17088);
  EXPECT_DOUBLE_EQ(RtlLastFramePeriods(), 1.0);
}

struct MultitapCase {
  const char *value;
  const char *message;  // "" for none
  int seats;
};

TEST_F(FrameApiTest, MultitapSettingIsReadOnTheFirstFrameOnly) {
  const MultitapCase cases[] = {
      {"8", "tarvex: multitap port1=1 port2=1 (8 seats)\n", 8},
      {"both", "tarvex: multitap port1=1 port2=1 (8 seats)\n", 8},
      {"port1", "tarvex: multitap port1=1 port2=0 (5 seats)\n", 5},
      {"2", "tarvex: multitap port1=0 port2=1 (5 seats)\n", 5},
      {"off", "tarvex: multitap port1=0 port2=0 (2 seats)\n", 2},
      {"3",
       "SNES_MULTITAP=3 not understood (expected port1, port2, both, or off) \xE2\x80\x94 ignoring\n",
       2},
      {"", "", 2},
  };
  for (const MultitapCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "SNES_MULTITAP='" << c.value << "'");
    joypad_set_multitap(0, false);
    joypad_set_multitap(1, false);
    rtl_frame_api_reload_switches();
    ScopedEnv env("SNES_MULTITAP", c.value);
    testing::internal::CaptureStderr();
    RtlRunFrame(0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(RtlPlayerCount(), c.seats);
    // Not read again.
    ScopedEnv later("SNES_MULTITAP", "both");
    testing::internal::CaptureStderr();
    RtlRunFrame(0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_EQ(RtlPlayerCount(), c.seats);
  }
}

TEST_F(FrameApiTest, WorkRamTracePrimesThenWritesOnlyChanges) {
  const std::string trace = frame_temp_path("wram_diff");
  ScopedEnv env("TARVEX_WRAM_TRACE_FILE", trace.c_str());
  rtl_frame_api_reload_switches();
  g_ram[0x1234] = 0x00;
  RtlRunFrame(0);  // primes: one line per byte
  RtlRunFrame(0);  // nothing changed
  g_ram[0x1234] = 0x5A;
  g_ram[0x2000] = 0x77;  // outside the traced 8 KiB
  RtlRunFrame(0);
  rtl_frame_api_reload_switches();
  const std::string text = read_text_file(trace);
  unlink(trace.c_str());
  ASSERT_EQ(count_of(text, "\n"), 8192u + 1u);
  EXPECT_EQ(text.rfind("{\"f\":1,", 0), 0u);
  // The priming lines all say "old":"0x00".
  EXPECT_EQ(count_of(text, "\"old\":\"0x00\""), 8192u + 1u);
  const std::string last = text.substr(text.rfind('{'));
  EXPECT_EQ(last, "{\"f\":3,\"adr\":\"0x01234\",\"old\":\"0x00\",\"val\":\"0x5a\"}\n");
}

TEST_F(FrameApiTest, TraceThatCannotOpenTurnsItselfOff) {
  ScopedEnv env("TARVEX_WRAM_TRACE_FILE", "no_such_directory/x/trace.jsonl");
  rtl_frame_api_reload_switches();
  RtlRunFrame(0);
  RtlRunFrame(0);
  EXPECT_EQ(snes_frame_counter, 2);
}

// A trace file that cannot be made is said once, with the reason, not
// left for the player to wonder at an empty trace.
TEST_F(FrameApiTest, ATraceFileThatCannotOpenSaysWhyOnce) {
  ScopedEnv env("TARVEX_WRAM_TRACE_FILE", "no_such_directory/x/trace.jsonl");
  rtl_frame_api_reload_switches();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; i++) RtlRunFrame(0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("[trace] TARVEX_WRAM_TRACE_FILE=no_such_directory/x/trace.jsonl cannot be opened: ") +
                strerror(ENOENT) + "; nothing is written to it\n");
  rtl_frame_api_reload_switches();
}

TEST_F(FrameApiTest, FramedumpObserverSeesTheCounterBeforeItAdvances) {
  static uint32_t seen = 0xFFFFFFFF;
  static const uint8_t *ram = nullptr;
  g_framedump_callback = [](uint32_t frame, const uint8_t *wram) {
    seen = frame;
    ram = wram;
  };
  RtlRunFrame(0);
  RtlRunFrame(0);
  EXPECT_EQ(seen, 1u);
  EXPECT_EQ(ram, g_ram);
}

struct ResetCase {
  int flags;
  uint8_t sram_after;
};

TEST_F(FrameApiTest, ResetKeepsOrClearsSaveRamAndAdvancesTheGenerationOnce) {
  ASSERT_GT(g_sram_size, 0);
  const ResetCase cases[] = {{1, 0xAB}, {0, 0x00}, {3, 0xAB}, {2, 0x00}};
  for (const ResetCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    memset(g_sram, 0xAB, (size_t)g_sram_size);
    RtlRunFrame(0);
    const uint64_t gen = RtlStateGeneration();
    RtlReset(c.flags);
    EXPECT_EQ(RtlStateGeneration(), gen + 1);
    EXPECT_EQ(g_sram[0], c.sram_after);
    EXPECT_EQ(g_sram[g_sram_size - 1], c.sram_after);
    EXPECT_EQ(snes_frame_counter, 0);
    EXPECT_EQ(g_apu_pacing.g_apu_frame_time_valid, 0);
    EXPECT_EQ(g_apu_pacing.g_apu_frame_start_master, g_cpu.master_clock);
    EXPECT_EQ(g_main_cpu_cycles_estimate, 0u);
  }
}

TEST_F(FrameApiTest, ResetPutsTheCpuBackToItsPowerOnRegisters) {
  g_cpu.e_flag = 0;
  g_cpu.m_flag = 0;
  g_cpu.x_flag = 0;
  g_cpu.S = 0x1234;
  const uint64_t clock = g_cpu.master_clock = 5000000;
  RtlReset(1);
  EXPECT_EQ(g_cpu.e_flag, 1);
  EXPECT_EQ(g_cpu.m_flag, 1);
  EXPECT_EQ(g_cpu.x_flag, 1);
  EXPECT_EQ(g_cpu.S, 0x01FF);
  EXPECT_EQ(g_cpu.master_clock, clock);
}

TEST_F(FrameApiTest, StateLoadNoticeAdvancesTheGeneration) {
  const uint64_t gen = RtlStateGeneration();
  rtl_note_state_loaded();
  EXPECT_EQ(RtlStateGeneration(), gen + 1);
}

struct PadCase {
  int pad;
  uint16_t bits;
  uint16_t stored;
};

TEST_F(FrameApiTest, SetPadStateCancelsOppositesAndFeedsTheLatch) {
  const PadCase cases[] = {
      {0, 0x031, 0x001}, {1, 0x0C0, 0x000}, {1, 0x940, 0x940}, {5, 0x030, 0x000}, {7, 0xFFF, 0xF0F},
  };
  for (const PadCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "pad " << c.pad);
    RtlSetPadState(c.pad, c.bits);
    EXPECT_EQ(RtlGetPadState(c.pad), c.stored);
    if (c.pad < 2) {
      EXPECT_EQ(g_snes->padInput[c.pad], c.stored);
    }
  }
  RtlSetPadState(8, 0x1);   // out of range: ignored
  RtlSetPadState(-1, 0x1);
  EXPECT_EQ(RtlGetPadState(0), 0x001);
}

}  // namespace

namespace {

// The title's frame loop on the beam driver over the interrupt cartridge.
RtlGameInfo beam_info() {
  RtlGameInfo info = {};
  info.title = "frame-test-beam";
  info.run_frame = snes_beam_frame_driver_run_frame;
  info.draw_ppu_frame = snes_beam_frame_driver_draw_ppu_frame;
  info.session_reset = snes_beam_frame_driver_reset;
  return info;
}
const RtlGameInfo s_beam = beam_info();

TEST_F(FrameTest, ResetRestartsTheProgramFromItsResetVector) {
  frame_boot(read_file_bytes(test_rom_path("frame_irq")));
  RtlRegisterGame(&s_beam);
  for (int i = 0; i < 6; i++) RtlRunFrame(0);
  ASSERT_EQ(memcmp(g_ram, "FIRQ", 4), 0);
  ASSERT_EQ(g_ram[0x10], 5);  // NMI entries
  RtlReset(1);
  EXPECT_EQ(g_ram[0x10], 0);  // the hard reset cleared work RAM
  RtlRunFrame(0);
  // The set-up ran again (signature back, no NMI yet), instead of the main
  // loop running on over the cleared machine.
  EXPECT_EQ(memcmp(g_ram, "FIRQ", 4), 0);
  EXPECT_EQ(g_ram[0x10], 0);
  RtlRunFrame(0);
  EXPECT_EQ(g_ram[0x10], 1);
}

}  // namespace

namespace {

class FrameDiagnosticsTest : public FrameTest {
 protected:
  void SetUp() override {
    frame_boot(frame_halt_image());
    RtlRegisterGame(&s_info);
    s_log = TitleLog();
  }
};

TEST_F(FrameDiagnosticsTest, DspRegisterTracePrimesThenFollowsChanges) {
  const std::string trace = frame_temp_path("dspreg");
  ScopedEnv env("TARVEX_DSPREG_TRACE_FILE", trace.c_str());
  rtl_frame_api_reload_switches();
  Dsp *dsp = g_snes->apu->dsp;
  dsp->regs[0x05] = 0x00;
  RtlRunFrame(0);
  dsp->regs[0x05] = 0x8F;
  RtlRunFrame(0);
  RtlRunFrame(0);
  rtl_frame_api_reload_switches();
  const std::string text = read_text_file(trace);
  unlink(trace.c_str());
  EXPECT_EQ(count_of(text, "\n"), 128u + 1u);
  EXPECT_EQ(text.substr(text.rfind('{')), "{\"f\":2,\"adr\":\"0x00005\",\"old\":\"0x00\",\"val\":\"0x8f\"}\n");
}

TEST_F(FrameDiagnosticsTest, DspOutputDumpWritesEveryNewRingFrame) {
  const std::string dump = frame_temp_path("dspout");
  ScopedEnv env("TARVEX_DSPOUT", dump.c_str());
  rtl_frame_api_reload_switches();
  Dsp *dsp = g_snes->apu->dsp;
  auto produce = [&](int16_t l, int16_t r) {
    dsp->ring[dsp->ringWrite % kDspRingFrames][0] = l;
    dsp->ring[dsp->ringWrite % kDspRingFrames][1] = r;
    dsp->ringWrite++;
  };
  produce(1, 2);
  RtlRunFrame(0);  // only notes where the ring stands
  produce(0x1234, -2);
  produce(-32768, 32767);
  RtlRunFrame(0);
  RtlRunFrame(0);  // nothing new
  rtl_frame_api_reload_switches();
  const std::string data = read_text_file(dump);
  unlink(dump.c_str());
  const uint8_t want[] = {0x34, 0x12, 0xFE, 0xFF, 0x00, 0x80, 0xFF, 0x7F};
  ASSERT_EQ(data.size(), sizeof want);
  EXPECT_EQ(memcmp(data.data(), want, sizeof want), 0);
}

TEST_F(FrameDiagnosticsTest, PhaseTimerCountsBoundarySyncsOnlyWhenAsked) {
  uint64_t ns = 0, calls0 = 0, calls1 = 0;
  rtl_apu_perf_snapshot(&ns, &calls0);
  RtlRunFrame(0);
  rtl_apu_perf_snapshot(nullptr, &calls1);
  EXPECT_EQ(calls1, calls0);
  ScopedSwitch sw(kEnvPhaseMs, "");  // present: on, whatever the value
  RtlRunFrame(0);
  RtlRunFrame(0);
  rtl_apu_perf_snapshot(&ns, &calls1);
  EXPECT_EQ(calls1, calls0 + 2);
  RtlSetSpeculativeFrame(1);  // no boundary sync, nothing to time
  RtlRunFrame(0);
  rtl_apu_perf_snapshot(nullptr, &calls1);
  EXPECT_EQ(calls1, calls0 + 2);
}

}  // namespace
