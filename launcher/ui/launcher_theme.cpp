// The launcher theme: the colour tables of each console and the pick by the
// short system id.
#include "launcher/ui/launcher_theme.h"

namespace {

// Turns a console's short system id into a complete launcher theme. The id's first letters are
// matched to a LauncherThemeKind, whose numeric value then picks a row of the colour table and an
// entry of the background flags. The last three colours and the metrics are the same for each
// console. Nothing is kept between calls: the tables are constant and the result goes into the
// caller's struct.
struct Rgb {
  float r, g, b;
};

// Colours 0 to 12 of each theme (13 to 15 are shared).
const Rgb kColours[9][13] = {
    {{0.039f, 0.051f, 0.086f}, {0.071f, 0.090f, 0.145f}, {0.078f, 0.102f, 0.157f}, {0.125f, 0.165f, 0.243f},
     {0.106f, 0.137f, 0.208f}, {0.145f, 0.188f, 0.278f}, {0.169f, 0.208f, 0.314f}, {0.604f, 0.361f, 1.000f},
     {0.431f, 0.247f, 0.812f}, {1.000f, 1.000f, 1.000f}, {0.604f, 0.361f, 1.000f}, {0.925f, 0.933f, 0.965f},
     {0.529f, 0.565f, 0.659f}},
    {{0.039f, 0.047f, 0.078f}, {0.063f, 0.078f, 0.122f}, {0.071f, 0.094f, 0.149f}, {0.110f, 0.153f, 0.251f},
     {0.086f, 0.114f, 0.180f}, {0.129f, 0.176f, 0.271f}, {0.157f, 0.196f, 0.282f}, {0.180f, 0.490f, 1.000f},
     {0.102f, 0.353f, 0.839f}, {1.000f, 1.000f, 1.000f}, {0.180f, 0.490f, 1.000f}, {0.910f, 0.925f, 0.961f},
     {0.494f, 0.541f, 0.639f}},
    {{0.075f, 0.078f, 0.086f}, {0.106f, 0.110f, 0.122f}, {0.098f, 0.102f, 0.114f}, {0.145f, 0.153f, 0.169f},
     {0.125f, 0.129f, 0.145f}, {0.176f, 0.184f, 0.204f}, {0.204f, 0.212f, 0.235f}, {0.878f, 0.227f, 0.184f},
     {0.686f, 0.145f, 0.114f}, {1.000f, 1.000f, 1.000f}, {0.204f, 0.451f, 0.878f}, {0.929f, 0.933f, 0.945f},
     {0.541f, 0.557f, 0.596f}},
    {{0.051f, 0.055f, 0.063f}, {0.086f, 0.094f, 0.106f}, {0.098f, 0.106f, 0.118f}, {0.149f, 0.161f, 0.180f},
     {0.125f, 0.137f, 0.153f}, {0.173f, 0.188f, 0.212f}, {0.200f, 0.216f, 0.239f}, {0.898f, 0.196f, 0.153f},
     {0.659f, 0.118f, 0.090f}, {1.000f, 1.000f, 1.000f}, {0.898f, 0.196f, 0.153f}, {0.925f, 0.925f, 0.933f},
     {0.541f, 0.557f, 0.588f}},
    {{0.035f, 0.047f, 0.075f}, {0.059f, 0.082f, 0.129f}, {0.067f, 0.094f, 0.149f}, {0.106f, 0.153f, 0.235f},
     {0.082f, 0.114f, 0.176f}, {0.122f, 0.173f, 0.263f}, {0.149f, 0.204f, 0.298f}, {0.090f, 0.635f, 0.902f},
     {0.055f, 0.451f, 0.702f}, {1.000f, 1.000f, 1.000f}, {0.090f, 0.635f, 0.902f}, {0.914f, 0.929f, 0.961f},
     {0.498f, 0.545f, 0.643f}},
    {{0.043f, 0.055f, 0.031f}, {0.071f, 0.090f, 0.051f}, {0.082f, 0.102f, 0.059f}, {0.122f, 0.153f, 0.086f},
     {0.098f, 0.125f, 0.071f}, {0.141f, 0.176f, 0.098f}, {0.180f, 0.220f, 0.125f}, {0.545f, 0.675f, 0.059f},
     {0.376f, 0.510f, 0.098f}, {0.043f, 0.055f, 0.031f}, {0.604f, 0.361f, 1.000f}, {0.914f, 0.929f, 0.878f},
     {0.545f, 0.573f, 0.475f}},
    {{0.055f, 0.039f, 0.063f}, {0.090f, 0.063f, 0.102f}, {0.102f, 0.071f, 0.114f}, {0.157f, 0.106f, 0.176f},
     {0.129f, 0.090f, 0.145f}, {0.180f, 0.125f, 0.204f}, {0.235f, 0.161f, 0.263f}, {0.859f, 0.239f, 0.616f},
     {0.643f, 0.157f, 0.451f}, {1.000f, 1.000f, 1.000f}, {0.604f, 0.361f, 1.000f}, {0.937f, 0.918f, 0.945f},
     {0.596f, 0.541f, 0.620f}},
    {{0.047f, 0.043f, 0.090f}, {0.082f, 0.075f, 0.145f}, {0.094f, 0.086f, 0.165f}, {0.145f, 0.133f, 0.247f},
     {0.118f, 0.110f, 0.200f}, {0.161f, 0.149f, 0.271f}, {0.204f, 0.188f, 0.325f}, {0.463f, 0.427f, 0.945f},
     {0.325f, 0.290f, 0.741f}, {1.000f, 1.000f, 1.000f}, {0.463f, 0.427f, 0.945f}, {0.922f, 0.918f, 0.957f},
     {0.525f, 0.510f, 0.647f}},
    {{0.035f, 0.043f, 0.055f}, {0.059f, 0.071f, 0.086f}, {0.075f, 0.086f, 0.102f}, {0.114f, 0.133f, 0.157f},
     {0.094f, 0.110f, 0.129f}, {0.133f, 0.165f, 0.192f}, {0.204f, 0.235f, 0.267f}, {0.078f, 0.788f, 0.886f},
     {0.047f, 0.553f, 0.667f}, {0.020f, 0.043f, 0.055f}, {0.329f, 0.573f, 0.929f}, {0.925f, 0.941f, 0.957f},
     {0.557f, 0.596f, 0.639f}},
};
// Indexed by LauncherThemeKind, like the rows of kColours, so a new or moved enum value needs the
// same change in both tables. The ones fall on the default, NES and Genesis kinds.
const int32_t kCrtBackground[9] = {1, 0, 0, 1, 1, 0, 0, 0, 0};
// In field order: ok, warn, focus_ring.
const Rgb kShared[3] = {{0.275f, 0.890f, 0.608f}, {0.961f, 0.698f, 0.235f}, {0.220f, 0.882f, 0.902f}};
// The order is that of the struct: three for metric_reserved, then the twelve that kMetricFields
// names, from backdrop_alpha (0.18) to focus_ring_width (2.5).
const float kMetrics[15] = {0, 0, 0, 0.18f, 4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};

// Folds ASCII letters only, whatever the locale; a terminating zero comes back as zero, which the
// id matching relies on.
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

}  // namespace

LauncherThemeKind launcher_theme_kind(const char *id) {
  if (!id || !id[0]) return kThemeDefault;
  // Reads no further than the terminator: id[1] exists because id[0] is not zero, and id[2] is
  // read only when b is not zero. Later characters are ignored, so "NES" and "nes2" pick the same
  // theme.
  const char a = lower(id[0]), b = lower(id[1]), c = b ? lower(id[2]) : 0;
  // Two letters are enough here: "psx" and "ps1" both match.
  if (a == 'p') return b == 's' ? kThemePsx : kThemeDefault;
  if (a == 'g') {
    // Any third letter other than a or c, or none at all, falls back to the Game Boy theme: "gb"
    // gives kThemeGb, "gbc" kThemeGbc.
    if (b == 'b') return c == 'a' ? kThemeGba : c == 'c' ? kThemeGbc : kThemeGb;
    return b == 'e' ? kThemeGenesis : kThemeDefault;
  }
  // These ids need all three characters; "n6" drops through to the default.
  if (a == 'n') {
    if (b == 'd' && c == 's') return kThemeNds;
    if (b == '6' && c == '4') return kThemeN64;
    if (b == 'e' && c == 's') return kThemeNes;
  }
  return kThemeDefault;
}

void launcher_theme_for_system(LauncherTheme *out, const char *id) {
  if (!out) return;
  // Position i here is the colour's column in the tables, so reordering this list without them
  // would put colours in the wrong fields.
  static constexpr LauncherColor LauncherTheme::*kColourFields[16] = {
      &LauncherTheme::window_bg,   &LauncherTheme::window_bg_mid, &LauncherTheme::surface,
      &LauncherTheme::card,        &LauncherTheme::control,       &LauncherTheme::control_hover,
      &LauncherTheme::border,      &LauncherTheme::accent,        &LauncherTheme::accent_deep,
      &LauncherTheme::on_accent,   &LauncherTheme::heading,       &LauncherTheme::text,
      &LauncherTheme::text_muted,  &LauncherTheme::ok,            &LauncherTheme::warn,
      &LauncherTheme::focus_ring};
  // metric_reserved is missing because a pointer to a float member cannot name an array element;
  // it gets its own loop below.
  static constexpr float LauncherTheme::*kMetricFields[12] = {
      &LauncherTheme::backdrop_alpha,  &LauncherTheme::gap_small,     &LauncherTheme::item_spacing,
      &LauncherTheme::label_gap,       &LauncherTheme::gap_wide,      &LauncherTheme::corner_rounding,
      &LauncherTheme::window_rounding, &LauncherTheme::control_height, &LauncherTheme::font_size,
      &LauncherTheme::row_height,      &LauncherTheme::font_size_small, &LauncherTheme::focus_ring_width};
  const int k = launcher_theme_kind(id);
  for (int i = 0; i < 16; i++) {
    // Columns 0 to 12 come from the console's row, the rest from the shared table: i = 13 reads
    // kShared[0], for ok.
    const Rgb &c = i < 13 ? kColours[k][i] : kShared[i - 13];
    out->*kColourFields[i] = {c.r, c.g, c.b, 1.0f};
  }
  for (int i = 0; i < 3; i++) out->metric_reserved[i] = kMetrics[i];
  // Skips the three reserved values: i = 0 reads kMetrics[3], i = 11 the last, kMetrics[14].
  for (int i = 0; i < 12; i++) out->*kMetricFields[i] = kMetrics[3 + i];
  // With this the whole struct is written (64 colour floats, 15 metrics, one flag), so the caller
  // need not initialise it.
  out->crt_background = kCrtBackground[k];
}
