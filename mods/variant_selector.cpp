// The in-game variant selector: input filter, banner and pending switch.
#include "mods/variant_selector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "mods/content_variant.h"
#include "services/overlay_draw.h"

namespace {

const SnesVariant *s_group[kVariantMax];
int s_group_count = 0;
int s_highlight = 0;
int s_profile = 1;
int s_visible = 0;
int s_prev = 0;
int s_guard = 0;
// Calls of the filter (drives the blinking); unsigned, so a long session
// wraps it instead of overflowing.
uint32_t s_frame = 0;
int s_switch_pending = 0;
const SnesVariant *s_switch_variant = nullptr;
int s_switch_profile = 1;

// The active variant's group, sorted by selector order; equal orders keep
// registry order (a stable insertion).
void build_group() {
  s_group_count = 0;
  const SnesVariant *active = snes_variant_active();
  if (!active) return;
  const uint32_t n = snes_variant_count();
  for (uint32_t i = 0; i < n && s_group_count < (int)kVariantMax; i++) {
    const SnesVariant *v = snes_variant_at(i);
    if (!v || strcmp(v->selector_group, active->selector_group) != 0) continue;
    int at = s_group_count;
    while (at > 0 && s_group[at - 1]->selector_order > v->selector_order) {
      s_group[at] = s_group[at - 1];
      at--;
    }
    s_group[at] = v;
    s_group_count++;
  }
}

int index_of(const SnesVariant *v) {
  for (int i = 0; i < s_group_count; i++)
    if (s_group[i] == v) return i;
  return -1;
}

bool selector_open(const uint8_t *wram) {
  const SnesVariant *active = snes_variant_active();
  return s_group_count > 1 && active && active->selector_wram_check && wram &&
         active->selector_wram_address <= 0x1FFFF &&
         wram[active->selector_wram_address] == active->selector_wram_value;
}

std::string upper(const char *text, size_t limit) {
  std::string s(text, strnlen(text, limit));
  for (char &ch : s)
    if (ch >= 'a' && ch <= 'z') ch = (char)(ch - 'a' + 'A');
  return s;
}

}  // namespace

uint32_t snes_variant_selector_filter_input(uint32_t input, const uint8_t *wram) {
  s_frame++;
  build_group();
  const int held = (int)(input & kSelPadBits);
  s_guard &= held;
  const int pressed = held & ~s_prev;
  s_prev = held;

  const SnesVariant *active = snes_variant_active();
  if (!selector_open(wram)) {
    s_visible = 0;
    const int at = index_of(active);
    if (at >= 0) s_highlight = at;
    return input & ~(uint32_t)s_guard;
  }
  s_visible = 1;
  if (s_highlight >= s_group_count) s_highlight = 0;
  const int active_index = index_of(active);
  const int count = s_group_count;
  auto moved = [&](int button) {
    s_profile = s_highlight == active_index ? snes_variant_active_profile() : 1;
    s_guard |= button;
  };
  if (pressed & kSelLeft) {
    s_highlight = (s_highlight + count - 1) % count;
    moved(kSelLeft);
  } else if (pressed & kSelRight) {
    s_highlight = (s_highlight + 1) % count;
    moved(kSelRight);
  } else if (s_highlight == active_index) {
    // Profiles change only with another variant highlighted.
  } else if (pressed & kSelUp) {
    s_profile = s_profile <= 1 ? 3 : s_profile - 1;
    s_guard |= kSelUp;
  } else if (pressed & kSelDown) {
    s_profile = s_profile >= 3 ? 1 : s_profile + 1;
    s_guard |= kSelDown;
  } else if (pressed & (kSelStart | kSelA)) {
    const SnesVariant *v = s_group[s_highlight];
    if (v->available) {
      s_switch_pending = 1;
      s_switch_variant = v;
      s_switch_profile = s_profile;
    }
    s_guard |= pressed & (int)(kSelStart | kSelA);
  } else if (pressed & (kSelB | kSelY | kSelX)) {
    if (active_index >= 0) {
      s_highlight = active_index;
      s_profile = snes_variant_active_profile();
    }
    s_guard |= pressed & (int)(kSelB | kSelY | kSelX);
  }
  uint32_t out = input & ~(uint32_t)s_guard;
  if (s_highlight != active_index) out &= ~kSelOwnButtons;
  return out;
}

void snes_variant_selector_draw(uint32_t *pixels, int pitch_bytes, int width, int height) {
  if (!s_visible || !pixels || width <= 0 || height <= 0 || s_highlight < 0 || s_highlight >= s_group_count)
    return;
  const int s = width < 512 ? 1 : 2;
  const int row = pitch_bytes / 4;
  const SnesVariant *v = s_group[s_highlight];
  const SnesVariant *active = snes_variant_active();
  const bool on_active = v == active;
  const std::string title = upper(v->display_name, 95);
  char status_text[kVariantStatusSize + 40];
  if (on_active)
    snprintf(status_text, sizeof status_text, "PLAYING  PROFILE %d", snes_variant_active_profile());
  else if (v->available)
    snprintf(status_text, sizeof status_text, "PROFILE %d/%d  A: PLAY  B: BACK", s_profile, 3);
  else
    snprintf(status_text, sizeof status_text, "%s", v->status);
  const std::string status = upper(status_text, sizeof status_text);

  snes_ovl_fill_rect(pixels, row, height, 0, 4 * s, width, 26 * s, 0xC0101018u);
  const int title_w = 8 * s * (int)title.size();
  const int title_x = (width - title_w) / 2;
  snes_ovl_draw_text(pixels, row, height, title_x, 7 * s, title.c_str(), on_active ? 0xFF6BE06Bu : 0xFFF0F0F0u, s);

  uint32_t status_colour = on_active ? 0xFF8A8A96u : v->available ? 0xFFF0F0F0u : 0xFFFF8A6Bu;
  if (s_group_count > 1) {
    if ((s_frame & 16u) || !on_active) {
      snes_ovl_draw_text(pixels, row, height, title_x - 16 * s, 7 * s, "<", 0xFFFFD24Du, s);
      snes_ovl_draw_text(pixels, row, height, title_x + title_w + 8 * s, 7 * s, ">", 0xFFFFD24Du, s);
    } else {
      status_colour = 0xFF8A8A96u;  // the arrows blink off on the playing variant
    }
  }
  const int status_x = std::max(0, (width - 8 * s * (int)status.size()) / 2);
  snes_ovl_draw_text(pixels, row, height, status_x, 17 * s, status.c_str(), status_colour, s);

  const int dots_x = (width - 6 * s * s_group_count) / 2;
  for (int i = 0; i < s_group_count; i++)
    snes_ovl_fill_rect(pixels, row, height, dots_x + 6 * s * i, 27 * s, 4 * s, 2 * s,
                       i == s_highlight ? 0xFFFFD24Du : 0xFF8A8A96u);
}

int snes_variant_selector_take_switch(const SnesVariant **variant_out, int *profile_out) {
  if (!s_switch_pending) return 0;
  s_switch_pending = 0;
  if (variant_out) *variant_out = s_switch_variant;
  if (profile_out) *profile_out = s_switch_profile;
  s_switch_variant = nullptr;
  return 1;
}

void snes_variant_selector_sync() {
  build_group();
  const int at = index_of(snes_variant_active());
  s_highlight = at >= 0 ? at : 0;
  s_profile = snes_variant_active_profile();
  s_switch_pending = 0;
  s_switch_variant = nullptr;
  s_guard = 0;
}

int snes_variant_selector_visible() { return s_visible; }
int snes_variant_selector_highlight_index() { return s_highlight; }
int snes_variant_selector_highlight_profile() { return s_profile; }
