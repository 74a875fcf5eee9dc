// The title's binding to the runtime and the desktop host: its descriptor,
// its RtlGameInfo, the frame glue around the beam frame driver and the
// bounce exclusions installed on the first frame.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/env_switches.h"
#include "platform/platform.h"
#include "runtime/beam_frame_driver.h"
#include "runtime/cpu_state.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_tier.h"
#include "runtime/resume_record.h"
#include "snes/dma.h"
#include "title/host_contract.h"

#ifndef KVL_ROM_SHA256
#define KVL_ROM_SHA256 ""
#endif
#ifndef KVL_ROM_CRC32
#define KVL_ROM_CRC32 ""
#endif

const char kKvlRomSha256[] = KVL_ROM_SHA256;
const char kKvlRomCrc32[] = KVL_ROM_CRC32;

static bool all_hex(const char *s, size_t n) {
  if (strlen(s) != n) return false;
  for (size_t i = 0; i < n; i++) {
    const char c = s[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

int kvl_rom_identity_known() { return all_hex(kKvlRomSha256, 64) && all_hex(kKvlRomCrc32, 8) ? 1 : 0; }

const uint32_t kInterpTargets[kKvlInterpTargetCount] = {0x00F440, 0x00FFA3, 0x018006, 0x088035};

// LDA $4212 / BPL or BMI back, each listed at its LDA and at its branch.
static const uint32_t kVblankWaitPcs[] = {
    0xC0849E, 0xC084A1, 0xC084A3, 0xC084A6, 0xC20B51, 0xC20B57, 0xC20B82, 0xC20B87,
    0xC2DB39, 0xC2DB3E, 0xC618D1, 0xC618D6, 0xC8F40F, 0xC8F414, 0xC8F425, 0xC8F42A,
    0xCA6D13, 0xCA6D18, 0xCC0538, 0xCC053D, 0xCC054E, 0xCC0553,
};

// LDA $4218 / BNE +5 / LDA $4219, then the BEQ back to it.
static const uint8_t kJoypadWait[] = {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42};

// The routine the per-routine write log brackets when it is interpreted.
constexpr uint32_t kKvlWlogInterpTarget = 0xBB8CB5;

// Work RAM the stage-window store hook watches, should one be installed.
const CpuStageWindow kKvlStageWindow = {0x1E72, 8, 1u << 2 | 1u << 6};

const InterpBridgeTitleWaits kKvlBridgeWaits = {
    .flag_wait_pc24 = 0xC084B2,  // LDA $D9 / BEQ back, under the V-IRQ of line 216
    .flag_wait_dp = 0xD9,
    .flag_wait_vtime = 216,
    .vblank_wait_pcs = kVblankWaitPcs,
    .vblank_wait_count = (int)(sizeof(kVblankWaitPcs) / sizeof(kVblankWaitPcs[0])),
    .joypad_wait = kJoypadWait,
    .joypad_wait_len = (int)sizeof(kJoypadWait),
};

const RtlGameInfo kGameInfo = {
    "korvalen",           // title
    nullptr,              // init_hook
    GameRunOneFrame,      // run_frame
    GameDrawPpuFrame,     // draw_ppu_frame
    nullptr,              // reserved
    "save",               // save_prefix
    // Snapshots carry where the frame driver resumes and the CPU registers.
    rtl_resume_record_save,  // save_extra
    rtl_resume_record_load,  // load_extra
    nullptr,              // after_load
    GameSessionReset,     // session_reset
    nullptr,              // after_reset
    0,                    // coverage_default
    0,                    // min_snapshot_version
    nullptr,              // rollback_extra_size
    nullptr,              // rollback_extra_save
    nullptr,              // rollback_extra_load
    nullptr,              // snapshot_identity
    nullptr,              // load_accept
    nullptr,              // save_load_precheck
    nullptr,              // input_filter
    nullptr,              // end_of_frame
};

static void kvl_ui_load_hook() { KvlUiLoad(); }

// Without a configured identity every ROM is unverified, never wrong.
#define KVL_IDENTITY_TEXT(s) (sizeof(s) > 1 ? (s) : nullptr)
#ifndef KVL_SUPPORT_URL
#define KVL_SUPPORT_URL ""
#endif
// The support row is the last one: without a support page it is left out.
constexpr size_t kKvlShownMenuItems = sizeof(KVL_SUPPORT_URL) > 1 ? kKvlMenuItemCount : kKvlMenuItemCount - 1;

const DesktopGameDescriptor kGameHost = {
    .display_name = "Korvalen",
    .window_title = "Korvalen",
    .region = "USA",
    .rom_file_name = "Korvalen (USA).sfc",
    .rom_sha256 = KVL_IDENTITY_TEXT(KVL_ROM_SHA256),
    .rom_crc32 = KVL_IDENTITY_TEXT(KVL_ROM_CRC32),
    .game_id = "korvalen-usa",
    .version = "0.1.4",
    .save_path = "saves/save.srm",
    .game_info = &kGameInfo,
    .players = 1,
    // No widescreen: the frame is the game's 256 x 224 picture whatever
    // [Graphics] Widescreen says.
    .ui_load_hook = kvl_ui_load_hook,
    // The [Rewind] keys of config.ini set the ring.
    .rewind = 1,
    .menu_items = kKvlMenuItems,
    .menu_item_count = kKvlShownMenuItems,
    .launcher_item_count = kKvlLauncherItemCount,
    .menu_callbacks = &kKvlMenuCallbacks,
    .about_text = kKvlAboutText,
    .about_image = "brisel-signature.png",
    .tip_url = KVL_IDENTITY_TEXT(KVL_SUPPORT_URL),
    .tip_label = "Leave a Tip",
    .launcher_hook = ConfigureLauncher,
};

// ---- Frame glue ----

static bool s_exclusions_installed = false;
static bool s_runtime_data_installed = false;

// Up to 64 hexadecimal addresses, each followed by any number of commas.
static int parse_exclusions(const char *text, uint32_t *out) {
  int n = 0;
  const char *p = text;
  while (*p && n < 64) {
    char *end = nullptr;
    const unsigned long v = strtoul(p, &end, 16);
    out[n++] = (uint32_t)v;
    p = end;
    while (*p == ',') p++;
  }
  return n;
}

static void install_exclusions() {
  if (s_exclusions_installed || env_switch_text(kEnvNoExclusions)) return;
  const char *list = env_switch_text(kEnvExclude);
  if (list && list[0]) {
    uint32_t addrs[64];
    const int n = parse_exclusions(list, addrs);
    interp_bridge_set_lle_bounce_exclusions(addrs, n);
  } else {
    interp_bridge_set_lle_bounce_exclusions(kInterpTargets, kKvlInterpTargetCount);
  }
  s_exclusions_installed = true;
}

// The addresses and patterns the generic runtime takes from the title.
static void install_runtime_data() {
  if (s_runtime_data_installed) return;
  interp_bridge_set_title_waits(&kKvlBridgeWaits);
  cpu_set_stage_window(&kKvlStageWindow);
  interp_tier_set_wlog_target(kKvlWlogInterpTarget);
  s_runtime_data_installed = true;
}

void kvl_title_reset_for_tests() {
  // The title's switches are read again from the environment.
  for (EnvSwitchId id : {kEnvCheatsFrom, kEnvCheats, kEnvRamTraceBytes, kEnvRamTrace, kEnvNoExclusions,
                         kEnvExclude})
    env_switch_forget(id);
  s_exclusions_installed = false;
  s_runtime_data_installed = false;
  kvl_cheats_reset_for_tests();
}

void GameRunOneFrame() {
  g_dma_hdma_midframe_inert = 2;
  install_exclusions();
  install_runtime_data();
  snes_beam_frame_driver_run_frame();
  KvlCheatsApplyAfterFrame();
}

void GameDrawPpuFrame() { snes_beam_frame_driver_draw_ppu_frame(); }

void GameSessionReset() { snes_beam_frame_driver_reset(); }
