// The Settings page's hotkeys panel: a grid of the game's keyboard
// shortcuts, each with a button that shows its key combination and, when
// clicked, waits for a new one (the capture routing binds it).
#pragma once

#include <cstdint>
#include <vector>

#include "launcher/ui/pages/launcher_settings_display.h"

struct LauncherModel;
struct LauncherTheme;

// The hotkeys the panel lists (bit i: hotkey i): the profile's mask (0x7FF
// without a profile), the solar keys when offered, "Open launcher" when
// offered.
uint32_t hotkeys_shown_mask(const LauncherModel *model);
// Grid columns for an available width: width / 280, 1 to 3.
int hotkeys_columns(float width);
// The hotkey buttons of the last drawn panel: the hotkey's English name,
// where its button was drawn and the text it showed.
// The panel's draw function in the panel registry.
void panel_hotkeys_draw(LauncherModel *model, const LauncherTheme *theme);
