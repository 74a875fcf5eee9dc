// The game panel: the dashboard's first card with the box art or a drawn
// cartridge, the game file's state from content identity, the browse
// buttons, notices, the MSU-1 offer, the build section and the save row;
// the disc verdict block, the ROM patch section and the game-file pickers.
#pragma once

#include <imgui.h>

#include "launcher/ui/launcher_pick.h"

struct LauncherModel;
struct LauncherTheme;

PickRequest rom_pick_request(LauncherModel *model, const char *title, const char *const *patterns, int count,
                             const char *filter_label, bool in_wizard);
void request_rom_picker(LauncherModel *model, const char *title, const char *const *patterns, int count,
                        const char *filter_label, bool in_wizard);
// A chosen game file: verified by the model and, when verified, remembered
// in rom.cfg. A null path (cancel) changes nothing.
void game_file_chosen(LauncherModel *model, const char *path);

// The file state line: "%s verified", "%s not recognized" (with ": plays
// without native code or mods" when the host plays it all the same), the
// loader's reason for a file it refuses, or "No %s loaded".
struct GameFileState {
  char text[160];
  bool ok;
};
GameFileState game_file_state(const LauncherModel *model);

void panel_game_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_game_panel(LauncherModel *model, const LauncherTheme &theme, bool fill);
void draw_verdict_block(LauncherModel *model, const LauncherTheme &theme, float width);
void draw_rom_patch(LauncherModel *model, const LauncherTheme &theme);

// What the last frame showed (read by tests and scripts): the file state
// line is the item registry's "game/state".
// The picker notice under the browse button, or null when none was shown.
extern const char *g_picker_notice;
// The ROM patch section's note and status lines and the section itself are
// the item registry's "game/patch/note", "game/patch/status" and
// "game/patch/section"; none is there when the section was not drawn.
