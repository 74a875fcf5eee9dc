// What the title hands the desktop host and the runtime: its game
// descriptor, its RtlGameInfo, its in-game menu rows with their callbacks,
// the per-frame glue around the beam frame driver and the cheats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/desktop_api.h"
#include "host/runtime_ui_rows.h"
#include "runtime/program_module.h"

// ---- The title's constant data ----

constexpr size_t kKvlMenuItemCount = 19;
constexpr size_t kKvlLauncherItemCount = 13;

extern const DesktopGameDescriptor kGameHost;
extern const RtlGameInfo kGameInfo;
extern const RecompRuntimeUiItem kKvlMenuItems[kKvlMenuItemCount];
extern const GameMenuCallbacks kKvlMenuCallbacks;
extern const char kKvlAboutText[];
extern const RecompRuntimeUiPicture kSignature;
// The maker's support page behind "Leave a Tip" (the last menu row), a
// build setting; empty when none was set, and then the row and the
// launcher's button are left out.
extern const char kKvlTipUrl[];

// Expected identity of the supported ROM (64 and 8 lower-case hexadecimal
// digits), configure-time settings; empty when the build was not told, and
// then every ROM counts as unverified rather than wrong.
extern const char kKvlRomSha256[];
extern const char kKvlRomCrc32[];
// 1 when the build carries the expected identity above.
int kvl_rom_identity_known();

// Default addresses that stay interpreted even where a native variant
// exists.
constexpr int kKvlInterpTargetCount = 4;
extern const uint32_t kInterpTargets[kKvlInterpTargetCount];

// The guest waits the interpreter bridge shortcuts in this game (the flag
// wait at $C0:84B2, the vertical-blank waits, the joypad wait), registered
// on the first frame.
struct InterpBridgeTitleWaits;
extern const InterpBridgeTitleWaits kKvlBridgeWaits;
struct CpuStageWindow;
extern const CpuStageWindow kKvlStageWindow;

// ---- Frame glue (RtlGameInfo slots) ----

void GameRunOneFrame();
void GameDrawPpuFrame();
void GameSessionReset();

// ---- Cheats ----

// hearts, stars ("meter"), nohit ("hit"), skip, rest, start fight (0 off,
// 1-4 within its group), start group (0-3).
enum : int {
  kKvlCheatHearts = 0,
  kKvlCheatStars = 1,
  kKvlCheatNoHit = 2,
  kKvlCheatSkip = 3,
  kKvlCheatRest = 4,
  kKvlCheatStartFight = 5,
  kKvlCheatStartGroup = 6,
};
extern uint8_t g_kvl_cheats[7];

void KvlCheatsApplyAfterFrame();
// The four group keywords of "start=" and the sixteen opponents in fight
// order (four groups of four).
extern const char *const kKvlGroupNames[4];
extern const char *const kKvlStartLabels[17];

// ---- Options ("korvalen.ini" in the working directory) ----

// Reads the options file; 0 (options untouched) when it does not open.
int KvlUiLoad();
// Writes the options file in full through an atomic replace; false when the
// write failed (the previous file is then untouched).
bool KvlUiSave();
int kvl_get_value(void *user, const RecompRuntimeUiItem *row, int32_t *out);
int kvl_set_value(void *user, const RecompRuntimeUiItem *row, int32_t value);
int kvl_run_action(void *user, const RecompRuntimeUiItem *row);
void kvl_save_cb(void *user);
// The "start" option value 0-16.
int kvl_start_option();

// Clears the launcher descriptor's mod provider.
void ConfigureLauncher(RecompLauncherCConfig *config);

// Forgets the one-time set-ups (exclusions, the runtime's title data, cheat
// tokens, RAM trace) and clears the cheat state, so that tests can drive them
// again.
void kvl_title_reset_for_tests();
void kvl_cheats_reset_for_tests();
