// The launcher's look: sixteen RGBA colours, fifteen metrics and one flag,
// chosen per console from the descriptor's short system id.
#pragma once

#include <cstdint>

struct LauncherColor {
  float r, g, b, a;
};

struct LauncherTheme {
  LauncherColor window_bg;      // also the colour the window is cleared to
  LauncherColor window_bg_mid;  // the six surface tones
  LauncherColor surface;
  LauncherColor card;
  LauncherColor control;
  LauncherColor control_hover;
  LauncherColor border;
  LauncherColor accent;         // call-to-action gradient, first colour
  LauncherColor accent_deep;    // and second
  LauncherColor on_accent;      // text on the call-to-action button
  LauncherColor heading;        // second accent
  LauncherColor text;
  LauncherColor text_muted;
  LauncherColor ok;
  LauncherColor warn;
  LauncherColor focus_ring;
  float metric_reserved[3];
  float backdrop_alpha;
  float gap_small;
  float item_spacing;
  float label_gap;
  float gap_wide;
  float corner_rounding;        // the call-to-action button's shape
  float window_rounding;
  float control_height;
  float font_size;              // pixel size the fonts are loaded at
  float row_height;
  float font_size_small;
  float focus_ring_width;
  int32_t crt_background;       // the page background has the CRT effect
};
static_assert(sizeof(LauncherTheme) == 80 * 4, "the theme is 80 32-bit values");

enum LauncherThemeKind {
  kThemeDefault, kThemePsx, kThemeN64, kThemeNes, kThemeGenesis, kThemeGb, kThemeGbc, kThemeGba, kThemeNds,
};

// Which theme a short system id picks (null: the default).
LauncherThemeKind launcher_theme_kind(const char *system_id);
// Fills the theme for the id.
void launcher_theme_for_system(LauncherTheme *out, const char *system_id);
