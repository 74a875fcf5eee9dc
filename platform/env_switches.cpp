// The program's environment switches: one table, each value read once and then answered from it.
#include "platform/env_switches.h"

#include <cstdlib>
#include <string>

namespace {

const EnvSwitchInfo kSwitches[kEnvSwitchCount] = {
    {"TARVEX_DMA_DEBUG", kEnvKindSet, "off", "snes/dma.cpp"},
    {"TARVEX_SPC_TRACE", kEnvKindSet, "off", "snes/spc.cpp"},
    {"TARVEX_CX4_ROM", kEnvKindText, "none (the default places)", "snes/cx4_data.cpp"},
    {"TARVEX_REG_TRACE", kEnvKindOn, "off", "snes/snes.cpp"},
    {"TARVEX_WS_OBJ_EDGE_CLIP", kEnvKindText, "on (off when it starts with 0)", "snes/video/ppu_draw.cpp"},
    {"TARVEX_LAYER_MASK", kEnvKindText, "0xFF (every layer)", "snes/video/ppu_draw.cpp"},
    {"TARVEX_FRAME_BMP", kEnvKindText, "none", "snes/video/frame_present.cpp"},
    {"TARVEX_FRAME_BMP_FRAME", kEnvKindText, "-1", "snes/video/frame_present.cpp"},
    {"TARVEX_FRAME_BMP_DIR", kEnvKindText, "none", "snes/video/frame_present.cpp"},
    {"TARVEX_FRAME_BMP_START", kEnvKindText, "0", "snes/video/frame_present.cpp"},
    {"TARVEX_FRAME_BMP_END", kEnvKindText, "INT_MAX", "snes/video/frame_present.cpp"},
    {"TARVEX_FRAME_BMP_STEP", kEnvKindText, "kDefaultDirStep", "snes/video/frame_present.cpp"},
    {"TARVEX_INTERP_NOAPU", kEnvKindSet, "off", "runtime/interp_bridge.cpp"},
    {"TARVEX_REGWRITE_DIAG", kEnvKindSet, "off", "runtime/interp_bridge.cpp"},
    {"TARVEX_APU_PORT_DIAG", kEnvKindSet, "off", "runtime/interp_bridge.cpp"},
    {"TARVEX_INTERP_STEP_CAP", kEnvKindText, "kDefaultStepCap (at least 1000)", "runtime/interp_bridge.cpp"},
    {"TARVEX_LLE_APU_FLUSH_THRESH", kEnvKindText, "1024", "runtime/interp_bridge.cpp"},
    {"TARVEX_NO_D9FF", kEnvKindOn, "off", "runtime/interp_bridge.cpp"},
    {"TARVEX_NO_POLLGATE", kEnvKindOn, "off", "runtime/interp_bridge.cpp"},
    {"TARVEX_NO_VBLANK_FF", kEnvKindOn, "off", "runtime/interp_bridge.cpp"},
    {"TARVEX_LLE_BOUNCE", kEnvKindText, "on (off when it starts with 0)", "runtime/interp_bridge.cpp"},
    {"TARVEX_LLE_INTERP_TARGET", kEnvKindText, "none", "runtime/interp_bridge.cpp"},
    {"TARVEX_TRAP_YIELD", kEnvKindText, "none", "runtime/interp_bridge.cpp"},
    {"TARVEX_STACK_CAP_ABORT", kEnvKindSet, "off", "runtime/common_cpu_infra.cpp"},
    {"TARVEX_TRAP_ANCESTOR", kEnvKindText, "none", "runtime/common_cpu_infra.cpp"},
    {"TARVEX_TRAP_ANCESTOR_FRAMES", kEnvKindText, "every frame", "runtime/common_cpu_infra.cpp"},
    {"TARVEX_PACELOG", kEnvKindSet, "off", "runtime/cpu_state.cpp"},
    {"TARVEX_WLOG", kEnvKindText, "none", "runtime/cpu_state.cpp"},
    {"TARVEX_WLOG_MAXCALLS", kEnvKindText, "built-in scope count", "runtime/cpu_state.cpp"},
    {"TARVEX_WLOG_FUNC_PREFIX", kEnvKindText, "vram_payload_handler_M", "runtime/cpu_state.cpp"},
    {"TARVEX_WLOG_ADDR", kEnvKindText, "none", "runtime/cpu_state.cpp"},
    {"TARVEX_WLOG_ADDR_CAP", kEnvKindText, "no cap", "runtime/cpu_state.cpp"},
    {"TARVEX_WLOG_ADDR_HALT", kEnvKindText, "none", "runtime/cpu_state.cpp"},
    {"TARVEX_WLOG_STATE", kEnvKindSet, "off", "runtime/cpu_state.cpp, runtime/interp_bridge.cpp"},
    {"TARVEX_WLOG_INTERP_TARGET", kEnvKindText, "0xBB8CB5", "runtime/interp_tier.cpp"},
    {"TARVEX_PHASE_MS", kEnvKindSet, "off", "snes/interp816.cpp, services/common_rtl.cpp"},
    {"TARVEX_INTERP_OPCODE_HIST", kEnvKindOn, "off", "snes/interp816.cpp"},
    {"TARVEX_EXECUTION_MODE", kEnvKindText, "the build default", "runtime/execution_mode.cpp"},
    {"TARVEX_FORCE_FLOOR", kEnvKindOn, "off", "runtime/execution_mode.cpp"},
    {"TARVEX_LLE_INTERP_TARGET_FILE", kEnvKindText, "none", "runtime/interp_bridge_history.cpp"},
    {"TARVEX_INTERP_TRACE", kEnvKindSet, "off", "runtime/interp_bridge_history.cpp"},
    {"TARVEX_INTERP_DTRACE", kEnvKindSet, "off", "runtime/interp_bridge_history.cpp"},
    {"TARVEX_XCE_TRACE", kEnvKindSet, "off", "runtime/interp_bridge_history.cpp"},
    {"TARVEX_C2WATCH", kEnvKindSet, "off", "runtime/interp_bridge_history.cpp"},
    {"TARVEX_TRAP_BADPB", kEnvKindSet, "off", "runtime/interp_bridge_history.cpp"},
    {"TARVEX_VFF_LOG", kEnvKindOn, "off", "runtime/interp_bridge_history.cpp"},
    {"TARVEX_YIELD_DIAG", kEnvKindSet, "off", "runtime/interp_bridge_history.cpp"},
    {"TARVEX_INTERP_PCTRACE", kEnvKindText, "0 (no interval)", "runtime/interp_bridge_history.cpp"},
    {"TARVEX_CYC_WATCH", kEnvKindText, "none", "runtime/interp_bridge_history.cpp"},
    {"TARVEX_IBRWATCH", kEnvKindText, "none", "runtime/interp_bridge_history.cpp"},
    {"TARVEX_IBRWATCH_FRAME", kEnvKindText, "-1 (every frame)", "runtime/interp_bridge_history.cpp"},
    {"TARVEX_DEADLINE_DIAG", kEnvKindSet, "off", "runtime/interp_bridge_history.cpp"},
    {"TARVEX_YIELD_STACK_DIAG", kEnvKindSet, "off", "runtime/interp_bridge.cpp"},
    {"TARVEX_TIER2_CAPTURE", kEnvKindText, "none", "runtime/tier2_capture.cpp"},
    {"TARVEX_TIER2", kEnvKindText, "none", "runtime/tier2_capture.cpp"},
    {"TARVEX_TIER2_JOURNAL", kEnvKindText, "off", "runtime/tier2_capture.cpp"},
    {"TARVEX_TIER2_MANIFEST", kEnvKindText, "under the coverage directory", "runtime/tier2_capture.cpp"},
    {"TARVEX_COVERAGE_DIR", kEnvKindText, "LOCALAPPDATA/tarvex-coverage", "runtime/tier2_capture.cpp"},
    {"LOCALAPPDATA", kEnvKindText, ".", "runtime/tier2_capture.cpp"},
    {"TARVEX_TIER2_VERBOSE", kEnvKindOn, "off", "runtime/tier2_capture.cpp"},
    {"TARVEX_CRASH_TEST", kEnvKindText, "none", "services/host_report.cpp"},
    {"TARVEX_APU_TOUCH_CYCLES", kEnvKindText, "256 (scale 1)", "services/apu_pacing.cpp"},
    {"TARVEX_WRAM_TRACE_FILE", kEnvKindText, "none", "services/common_rtl.cpp"},
    {"TARVEX_APURAM_TRACE_FILE", kEnvKindText, "none", "services/common_rtl.cpp"},
    {"TARVEX_DSPREG_TRACE_FILE", kEnvKindText, "none", "services/common_rtl.cpp"},
    {"TARVEX_DSPOUT", kEnvKindText, "none", "services/common_rtl.cpp"},
    {"TARVEX_FPS", kEnvKindSet, "off", "services/common_rtl.cpp"},
    {"SNES_MULTITAP", kEnvKindText, "none", "services/common_rtl.cpp"},
    {"TARVEX_OFFRAILS_STDERR", kEnvKindOn, "off", "services/io_dispatch.cpp"},
    {"TARVEX_SDD1_DEBUG", kEnvKindSet, "off", "snes/sdd1.cpp"},
    {"TARVEX_MMC_MAP", kEnvKindOn, "off", "snes/sdd1.cpp"},
    {"TARVEX_DSP1_ROM", kEnvKindText, "none", "snes/dsp1.cpp"},
    {"TARVEX_DSP1_TIMING_TRACE", kEnvKindText, "off (on when it begins with 1)", "snes/dsp1.cpp"},
    {"TARVEX_FRAMEDUMP_START", kEnvKindText, "0", "services/framedump.cpp"},
    {"TARVEX_FRAMEDUMP_END", kEnvKindText, "none", "services/framedump.cpp"},
    {"TARVEX_FRAMEDUMP_PIXELS", kEnvKindText, "off (on when 1)", "services/framedump.cpp"},
    {"TARVEX_FRAMEDUMP_VIDEO", kEnvKindText, "off (on when 1); read at every dump", "services/framedump.cpp"},
    {"TARVEX_DUMP_DIR", kEnvKindText, "working directory", "host/test_script.cpp, host/run_record.cpp"},
    {"TARVEX_DEBUG_PORT", kEnvKindText, "off", "host/host_main.cpp"},
    {"TARVEX_NO_LAUNCHER", kEnvKindText, "off", "host/host_main.cpp"},
    {"KVL_CHEATS_FROM", kEnvKindText, "none", "title/korvalen_extras.cpp"},
    {"KVL_CHEATS", kEnvKindText, "none", "title/korvalen_extras.cpp"},
    {"KVL_RAM_TRACE_BYTES", kEnvKindText, "none", "title/korvalen_extras.cpp"},
    {"KVL_RAM_TRACE", kEnvKindText, "none", "title/korvalen_extras.cpp"},
    {"KVL_NO_EXCLUSIONS", kEnvKindSet, "off", "title/game_rtl.cpp"},
    {"KVL_EXCLUDE", kEnvKindText, "none", "title/game_rtl.cpp"},
    {"FRAME_TIMING", kEnvKindHost, "none", "host/host_main_loop.cpp, host/sdl_presenter.cpp"},
    {"HOST_PROFILE", kEnvKindHost, "none", "host/host_main_loop.cpp, host/sdl_presenter.cpp"},
    {"HOST_PROFILE_START_FRAME", kEnvKindHost, "none", "host/host_main_loop.cpp"},
    {"KEYMAP_DUMP", kEnvKindHost, "none", "host/host_main.cpp"},
    {"OVERLAY_SELFTEST_PAD", kEnvKindHost, "none", "host/host_main.cpp"},
    {"RUN_FRAMES", kEnvKindHost, "none", "host/host_main.cpp"},
    {"STATE_TRACE", kEnvKindHost, "none", "host/host_main.cpp"},
    {"PRESENT_DUMP", kEnvKindHost, "none", "host/sdl_presenter.cpp"},
    {"PRESENT_DUMP_FRAME", kEnvKindHost, "none", "host/sdl_presenter.cpp"},
    {"PRESENT_LOG", kEnvKindHost, "none", "host/sdl_presenter.cpp"},
    {"RUNTIME_MENU_PRESENT_DUMP", kEnvKindHost, "none", "host/sdl_presenter.cpp"},
    {"SCREENSHOT", kEnvKindHost, "none", "host/sdl_presenter.cpp"},
    {"SCREENSHOT_DIR", kEnvKindHost, "none", "host/sdl_presenter.cpp"},
    {"SCREENSHOT_FRAME", kEnvKindHost, "none", "host/sdl_presenter.cpp"},
    {"SCREENSHOT_FROM", kEnvKindHost, "none", "host/sdl_presenter.cpp"},
    {"SCREENSHOT_TO", kEnvKindHost, "none", "host/sdl_presenter.cpp"},
    {"OVERLAY_DUMP", kEnvKindHost, "none", "host/sdl_presenter.cpp"},
    {"REWIND_DUMP", kEnvKindHost, "none", "host/sdl_presenter.cpp"},
    {"TARVEX_SCREEN", kEnvKindText, "raw (no style)", "snes/video/color_lut.cpp"},
    {"TARVEX_WS_EXTRA", kEnvKindText, "none (-1)", "snes/video/ppu_widescreen.cpp"},
    {"TARVEX_WS_YLOG", kEnvKindText, "off (on when it starts with 1)", "snes/video/ws_shadow.cpp"},
    // host/run_record.cpp: ROM patch, trace and replay writers, replay check.
    {"TARVEX_ROM_PATCH", kEnvKindText, "none (no patch)", "host/run_record.cpp"},
    {"TARVEX_TRACE_NAME", kEnvKindText, "none (no trace)", "host/run_record.cpp"},
    {"TARVEX_TRACE_SEGMENT_BYTES", kEnvKindText, "67108864", "host/run_record.cpp"},
    {"TARVEX_TRACE_SEGMENTS", kEnvKindText, "8", "host/run_record.cpp"},
    {"TARVEX_REPLAY_NAME", kEnvKindText, "none (no replay)", "host/run_record.cpp"},
    {"TARVEX_REPLAY_CHECK", kEnvKindText, "none (no check)", "host/run_record.cpp"},
    // Audio periphery: MSU-1, the shadow mixer and the audio trace.
    {"TARVEX_MSU1", kEnvKindText, "off", "snes/msu1.cpp"},
    {"TARVEX_AUDIO_SHADOW", kEnvKindText, "off (armed unless exactly 0)", "snes/dsp_shadow.cpp"},
    {"TARVEX_AUDIO_STATS", kEnvKindText, "off", "snes/audio_trace.cpp"},
    // services/netplay.cpp: the netplay settings (no engine reads them).
    {"SNES_NETPLAY", kEnvKindOn, "0 (disabled)", "services/netplay.cpp"},
    {"SNES_NET_SLOT", kEnvKindText, "0", "services/netplay.cpp"},
    {"SNES_NET_SLOTS", kEnvKindText, "2", "services/netplay.cpp"},
    {"SNES_NET_INPUT_PLAYER", kEnvKindText, "-1", "services/netplay.cpp"},
    {"SNES_NET_DELAY", kEnvKindText, "2", "services/netplay.cpp"},
    {"SNES_RB_PREDICTION", kEnvKindText, "0", "services/netplay.cpp"},
    {"SNES_NET_MODE", kEnvKindText, "rollback", "services/netplay.cpp"},
    {"SNES_NET_SESSION_ID", kEnvKindText, "1", "services/netplay.cpp"},
    {"SNES_NET_BIND", kEnvKindText, "0.0.0.0:7777", "services/netplay.cpp"},
    {"SNES_NET_PEER", kEnvKindText, "127.0.0.1:7778", "services/netplay.cpp"},
    {"SNES_NET_TRANSPORT", kEnvKindText, "none (0)", "services/netplay.cpp"},
    // host/savestate_modal.cpp, host/host_main.cpp: the save-state browser
    // drills and the start-up FPS counter.
    {"OVERLAY_SELFTEST", kEnvKindHost, "none", "host/savestate_modal.cpp"},
    {"OVERLAY_SELFTEST_SAVEONLY", kEnvKindHost, "off", "host/savestate_modal.cpp"},
    {"OVERLAY_SELFTEST_SAVELOAD", kEnvKindHost, "off", "host/savestate_modal.cpp"},
    {"OVERLAY_SELFTEST_LOADAT", kEnvKindHost, "none", "host/savestate_modal.cpp"},
    {"OVERLAY_SELFTEST_HOLD", kEnvKindHost, "none", "host/savestate_modal.cpp"},
    {"OSD_FPS", kEnvKindHost, "0 (counter hidden)", "host/host_main.cpp"},
    // Rewind ring and run-ahead.
    {"TARVEX_REWIND", kEnvKindText, "on (off when it starts with 0)", "services/rewind.cpp"},
    {"TARVEX_REWIND_DEPTH", kEnvKindText, "configured depth (4..240)", "services/rewind.cpp"},
    {"TARVEX_REWIND_INTERVAL", kEnvKindText, "configured interval (1..60)", "services/rewind.cpp"},
    {"TARVEX_RUNAHEAD", kEnvKindText, "configured depth (0..4)", "services/run_ahead.cpp"},
    // host/runtime_menu_loop.cpp: the in-game menu's unattended drill.
    {"RUNTIME_MENU_DUMP", kEnvKindHost, "none (no dump)", "host/runtime_menu_loop.cpp"},
    {"RUNTIME_MENU_SCRIPT", kEnvKindHost, "none (no script)", "host/runtime_menu_loop.cpp"},
    {"RUNTIME_MENU_SELFTEST", kEnvKindHost, "none (the menu does not open or close itself)",
     "host/runtime_menu_loop.cpp, host/runtime_menu_loop.cpp main-loop step"},
    // host/codegen_host.cpp: read by name each time (the configuration may
    // name other variables), never from this table's cache.
    {"TARVEX_PROJECT_ROOT", kEnvKindText, "none (the tree the program was built from)", "host/codegen_host.cpp"},
    {"TARVEX_BUILD_DIR", kEnvKindText, "the program's own build directory", "host/codegen_host.cpp"},
    {"TARVEX_FORCE_SETUP", kEnvKindOn, "off", "host/codegen_host.cpp"},
    {"TARVEX_TOOLCHAIN_SERVER", kEnvKindText, "none (no toolchain download)", "host/codegen_host.cpp"},
    {"TARVEX_TOOLCHAIN_REPO", kEnvKindText, "none (no toolchain download)", "host/codegen_host.cpp"},
};

std::string s_text[kEnvSwitchCount];

void store(EnvSwitchId id, const char *value) {
  EnvSwitchValue &v = g_env_switches[id];
  v.read = 1;
  if (!value) {
    v.text = nullptr;
    v.on = 0;
    return;
  }
  s_text[id] = value;
  v.text = s_text[id].c_str();
  switch (kSwitches[id].kind) {
    case kEnvKindSet: v.on = 1; break;
    case kEnvKindOn: v.on = value[0] && value[0] != '0'; break;
    default: v.on = value[0] != 0; break;
  }
}

}  // namespace

EnvSwitchValue g_env_switches[kEnvSwitchCount];
uint32_t g_env_switch_generation = 1;

const EnvSwitchInfo &env_switch_info(EnvSwitchId id) { return kSwitches[id]; }

void env_switch_read(EnvSwitchId id) {
  // Host switches keep their prefix rule in HostGetenv; the table holds them
  // as unset so that nothing reads them twice by different rules.
  store(id, kSwitches[id].kind == kEnvKindHost ? nullptr : getenv(kSwitches[id].name));
}

void env_switches_read_all() {
  for (int i = 0; i < kEnvSwitchCount; i++)
    if (!g_env_switches[i].read) env_switch_read((EnvSwitchId)i);
}

void env_switch_set(EnvSwitchId id, const char *value) {
  store(id, value);
  g_env_switch_generation++;
}

void env_switch_forget(EnvSwitchId id) {
  g_env_switches[id] = EnvSwitchValue{};
  g_env_switch_generation++;
}

void env_switches_reset() {
  for (EnvSwitchValue &v : g_env_switches) v = EnvSwitchValue{};
  g_env_switch_generation++;
}
