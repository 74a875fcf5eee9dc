// The theme pick by the short system id and the shared metrics.
#include <gtest/gtest.h>

#include "launcher/ui/launcher_theme.h"

namespace {

// Letter case does not matter, and a missing or unknown id gets the default theme. "PS2" and plain
// "ps" share the theme of "psx", but "p" is too short. "gbx" falls back to the "gb" theme because
// it is neither "gbc" nor "gba", while "n6" and "n65" do not count as "n64".
TEST(LauncherTheme, PickBySystemId) {
  const struct {
    const char *id;
    LauncherThemeKind kind;
  } kCases[] = {
      {nullptr, kThemeDefault}, {"", kThemeDefault},   {"snes", kThemeDefault}, {"psx", kThemePsx},
      {"PS2", kThemePsx},       {"ps", kThemePsx},     {"p", kThemeDefault},    {"gb", kThemeGb},
      {"gbc", kThemeGbc},       {"GBA", kThemeGba},    {"gbx", kThemeGb},       {"genesis", kThemeGenesis},
      {"gx", kThemeDefault},    {"n64", kThemeN64},    {"N64", kThemeN64},      {"n6", kThemeDefault},
      {"n65", kThemeDefault},   {"nds", kThemeNds},    {"nes", kThemeNes},      {"nx", kThemeDefault},
  };
  for (const auto &c : kCases) EXPECT_EQ(launcher_theme_kind(c.id), c.kind) << (c.id ? c.id : "(null)");
}

// One theme object is filled three times, so each call has to overwrite what the last one left:
// crt_background goes from 1 to 0 and back to 1. The float comparison allows only rounding error,
// so 10/255 would not pass for 0.039.
TEST(LauncherTheme, ColoursMetricsAndFlag) {
  LauncherTheme t;
  launcher_theme_for_system(&t, "snes");
  EXPECT_FLOAT_EQ(t.window_bg.r, 0.039f);
  EXPECT_FLOAT_EQ(t.accent.g, 0.361f);
  EXPECT_FLOAT_EQ(t.focus_ring.b, 0.902f);
  EXPECT_FLOAT_EQ(t.text_muted.a, 1.0f);
  EXPECT_FLOAT_EQ(t.font_size, 18.0f);
  EXPECT_FLOAT_EQ(t.corner_rounding, 6.0f);
  EXPECT_FLOAT_EQ(t.focus_ring_width, 2.5f);
  EXPECT_FLOAT_EQ(t.backdrop_alpha, 0.18f);
  EXPECT_FLOAT_EQ(t.gap_small, 4.0f);
  EXPECT_FLOAT_EQ(t.window_rounding, 14.0f);
  EXPECT_FLOAT_EQ(t.font_size_small, 13.0f);
  EXPECT_EQ(t.crt_background, 1);
  launcher_theme_for_system(&t, "gb");
  EXPECT_FLOAT_EQ(t.on_accent.r, 0.043f);  // dark text on the Game Boy's green button
  EXPECT_FLOAT_EQ(t.ok.g, 0.890f);
  EXPECT_EQ(t.crt_background, 0);
  launcher_theme_for_system(&t, "nes");
  EXPECT_EQ(t.crt_background, 1);
}

}  // namespace
