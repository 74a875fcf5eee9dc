// The game options page (view 10): the title's own option rows from the
// host's row table, each value read and written through the host's get and
// set callbacks; action rows are not shown.
#pragma once

#include <vector>

#include <imgui.h>

struct LauncherModel;
struct LauncherTheme;
struct RecompRuntimeUiItem;

// One shown row as the page lays it out.
struct GamePageRow {
  int index;            // in the host's table
  const char *heading;  // the section heading drawn above it, or null
  int control;          // 0 checkbox, 2 combo, 1 plain label
  int selected;         // combo: the matching choice, -1 none
  int value;            // as the host reported it
};
std::vector<GamePageRow> game_page_rows(const LauncherModel *model);
// A choice row's value at index k: its value table's entry, else minimum + k.
int game_option_choice_value(const RecompRuntimeUiItem &row, int k);

void draw_game_page(LauncherModel *model, const LauncherTheme *theme);
// In the item registry: each shown row's control in the last frame
// ("game/controls"), the open combo's choices in order ("game/choices").
