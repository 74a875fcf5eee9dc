// On-screen display: status line, timed message and volume popup, each rendered into its own image.
#include "services/osd.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "services/overlay_draw.h"

namespace {

constexpr int kTextBytes = 64;
constexpr int kMessageDefaultMs = 2000;
constexpr int kVolumeShowMs = 1500;

uint32_t SdlTicks() { return SDL_GetTicks(); }
uint64_t SdlCounter() { return SDL_GetPerformanceCounter(); }
uint64_t SdlFrequency() { return SDL_GetPerformanceFrequency(); }

struct OsdState {
  // Frames per second.
  bool fps_visible;
  uint64_t last_time;
  float history[kOsdFpsHistory];
  int pos;
  bool filled;
  float average;
  bool turbo;
  // Status line and message.
  char status[kTextBytes];
  bool status_active;
  char message[kTextBytes];
  bool message_active;
  uint32_t message_expiry;
  // Volume popup.
  int volume_percent;
  bool volume_active;
  uint32_t volume_expiry;
  bool volume_dirty;
  uint32_t volume_pixels[kOsdVolumeWidth * kOsdVolumeHeight];
  // Status-and-message image.
  uint32_t image[kOsdImageMaxWidth * kOsdImageMaxHeight];
  int image_w, image_h;
  bool image_dirty;
  bool needs_clear;
  int columns;  // snes_osd_set_columns; 0 no limit
  // SDL drawing path.
  SDL_Texture *texture;
  int texture_w, texture_h;
  SDL_Renderer *texture_renderer;
};

OsdState s;
uint32_t (*s_ticks)() = SdlTicks;
uint64_t (*s_counter)() = SdlCounter;
uint64_t (*s_frequency)() = SdlFrequency;

void InitState() {
  memset(&s, 0, sizeof s);  // plain data; too big for a temporary on the stack
  s.volume_percent = -1;
  s.image_dirty = true;
}

struct Init {
  Init() { InitState(); }
} s_init;

// Time over, in wrapping 32-bit milliseconds.
bool Passed(uint32_t expiry) { return static_cast<int32_t>(s_ticks() - expiry) >= 0; }

void ClearHistory() {
  for (float &h : s.history) h = 0.0f;
  s.pos = 0;
  s.filled = false;
  s.average = 0.0f;
  s.last_time = 0;
}

int DisplayedRate() {
  if (s.filled) return static_cast<int>(s.average + 0.5f);
  if (s.pos == 0) return 0;
  return static_cast<int>(static_cast<float>(kOsdFpsHistory) * s.average / s.pos + 0.5f);
}

void RebuildStatus() {
  char text[kTextBytes];
  if (s.fps_visible)
    snprintf(text, sizeof text, s.turbo ? "%d FPS  TURBO" : "%d FPS", DisplayedRate());
  else
    snprintf(text, sizeof text, "%s", s.turbo ? "TURBO" : "");
  if (strcmp(text, s.status) == 0) return;
  const bool was_active = s.status_active;
  memcpy(s.status, text, sizeof text);
  s.status_active = text[0] != 0;
  if (was_active && !s.status_active) s.needs_clear = true;
  s.image_dirty = true;
}

void ExpireMessage() {
  if (s.message_active && Passed(s.message_expiry)) {
    s.message_active = false;
    s.message[0] = 0;
    s.needs_clear = true;
    s.image_dirty = true;
  }
}

// Hides a popup whose time is over; true while it is still shown.
bool VolumeShown() {
  if (!s.volume_active) return false;
  if (Passed(s.volume_expiry)) {
    s.volume_active = false;
    s.needs_clear = true;
    return false;
  }
  return true;
}

// The display font at 2 x 2 per set bit, 16 pixels per character, at most
// 64 characters; pixels outside the image are skipped.
void DrawText2x(uint32_t *px, int w, int h, int x, int y, const char *text, uint32_t colour) {
  for (int i = 0; i < kTextBytes && text[i]; ++i) {
    int c = static_cast<unsigned char>(text[i]);
    if (c < kOvlFontFirst || c >= kOvlFontFirst + kOvlFont8x8Count) c = '?';
    const uint8_t *glyph = FONT8X8[c - kOvlFontFirst];
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        if (glyph[r] & (1u << b))
          snes_ovl_fill_rect(px, w, h, x + i * 16 + b * 2, y + r * 2, 2, 2, colour);
  }
}

// The message as the image's lines: whole, or broken at the last space that
// fits the line (cut there without one), the rest cut to the line.
void SplitMessage(char first[kTextBytes], char second[kTextBytes]) {
  const size_t n = strnlen(s.message, kTextBytes - 1);
  const size_t cols = s.columns > 0 ? (size_t)s.columns : n;
  second[0] = 0;
  if (n <= cols) {
    snprintf(first, kTextBytes, "%.*s", (int)n, s.message);
    return;
  }
  size_t cut = cols, rest = cols;
  for (size_t i = cols; i > 0; i--)
    if (s.message[i] == ' ') {
      cut = i;
      rest = i + 1;
      break;
    }
  snprintf(first, kTextBytes, "%.*s", (int)cut, s.message);
  snprintf(second, kTextBytes, "%.*s", (int)std::min(n - rest, cols), s.message + rest);
}

void RebuildImage() {
  char first[kTextBytes] = "", second[kTextBytes] = "";
  if (s.message_active) SplitMessage(first, second);
  const int lines = (s.status_active ? 1 : 0) + (s.message_active ? 1 : 0) + (second[0] ? 1 : 0);
  size_t longest = 0;
  if (s.status_active) longest = strnlen(s.status, kTextBytes);
  for (const char *line : {first, second}) longest = std::max(longest, strnlen(line, kTextBytes));
  s.image_w = static_cast<int>(16 * longest + 8);
  s.image_h = 6 + 18 * lines;  // 24, 42 or 60
  snes_ovl_fill_rect(s.image, s.image_w, s.image_h, 0, 0, s.image_w, s.image_h, 0xFF202020u);
  if (s.status_active) DrawText2x(s.image, s.image_w, s.image_h, 4, 4, s.status, 0xFFFFFFFFu);
  if (s.message_active) {
    const int y = s.status_active ? 22 : 4;
    DrawText2x(s.image, s.image_w, s.image_h, 4, y, first, 0xFFFFFFFFu);
    if (second[0]) DrawText2x(s.image, s.image_w, s.image_h, 4, y + 18, second, 0xFFFFFFFFu);
  }
  s.image_dirty = false;
}

void RebuildVolume() {
  uint32_t *px = s.volume_pixels;
  const int W = kOsdVolumeWidth, H = kOsdVolumeHeight;
  snes_ovl_fill_rect(px, W, H, 0, 0, W, H, 0xC0202020u);
  snes_ovl_fill_rect(px, W, H, 22, 4, 16, 128, 0xFF505050u);
  const int t = (s.volume_percent * 64 + 50) / 100;
  snes_ovl_fill_rect(px, W, H, 22, 132 - 2 * t, 16, 2 * t, 0xFFFFFFFFu);
  for (int row : {36, 68, 100}) {
    snes_ovl_fill_rect(px, W, H, 20, row, 2, 2, 0xFFC0C0C0u);
    snes_ovl_fill_rect(px, W, H, 38, row, 2, 2, 0xFFC0C0C0u);
  }
  char text[8];
  const int len = snprintf(text, sizeof text, "%d%%", s.volume_percent);
  DrawText2x(px, W, H, 2 * ((30 - 8 * len) >> 1), 138, text, 0xFFFFFFFFu);
  s.volume_dirty = false;
}

void PushFormatted(const char *format, int n) {
  char text[kTextBytes];
  snprintf(text, sizeof text, format, n);
  snes_osd_push(text, kMessageDefaultMs);
}

template <typename T>
void Out(T *p, T v) {
  if (p) *p = v;
}

}  // namespace

void snes_osd_toggle_fps() {
  s.fps_visible = !s.fps_visible;
  if (s.fps_visible) ClearHistory();
  RebuildStatus();
}

void snes_osd_set_fps_visible(int visible) {
  const bool v = visible != 0;
  if (v == s.fps_visible) return;
  s.fps_visible = v;
  if (v) ClearHistory();
  RebuildStatus();
}

int snes_osd_fps_visible() { return s.fps_visible ? 1 : 0; }
int snes_osd_turbo() { return s.turbo ? 1 : 0; }

float snes_osd_fps() {
  if (s.filled) return s.average;
  if (s.pos == 0) return 0.0f;
  return static_cast<float>(kOsdFpsHistory) * s.average / s.pos;
}

void snes_osd_note_frame() {
  const uint64_t now = s_counter();
  const uint64_t freq = s_frequency();
  if (freq != 0 && s.last_time != 0 && now != s.last_time) {
    const float rate = static_cast<float>(static_cast<double>(freq) / static_cast<double>(now - s.last_time));
    const float replaced = s.history[s.pos];
    s.history[s.pos] = rate;
    s.average += (rate - replaced) / kOsdFpsHistory;
    s.pos = (s.pos + 1) % kOsdFpsHistory;
    if (s.pos == 0) s.filled = true;
    if (s.fps_visible) RebuildStatus();
  }
  s.last_time = now;
}

void snes_osd_set_turbo(int on) {
  const bool v = on != 0;
  if (v == s.turbo) return;
  s.turbo = v;
  RebuildStatus();
}

void snes_osd_push(const char *text, int duration_ms) {
  if (!text || !text[0]) return;
  snprintf(s.message, sizeof s.message, "%s", text);
  s.message_active = true;
  s.message_expiry = s_ticks() + static_cast<uint32_t>(duration_ms > 0 ? duration_ms : kMessageDefaultMs);
  s.needs_clear = false;
  s.image_dirty = true;
}

void snes_osd_set_columns(int columns) {
  columns = std::max(columns, 0);
  if (columns == s.columns) return;
  s.columns = columns;
  s.image_dirty = true;
}

void snes_osd_push_slot_saved(int n) { PushFormatted("Slot %d saved", n); }
void snes_osd_push_slot_loaded(int n) { PushFormatted("Slot %d loaded", n); }
void snes_osd_push_slot_empty(int n) { PushFormatted("Slot %d empty", n); }

void snes_osd_note_volume(int percent) {
  const int p = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  if (p != s.volume_percent) {
    s.volume_percent = p;
    s.volume_dirty = true;
  }
  s.volume_active = true;
  s.volume_expiry = s_ticks() + kVolumeShowMs;
}

int snes_osd_volume_image(const uint32_t **pixels, int *width, int *height) {
  if (!VolumeShown()) {
    Out<const uint32_t *>(pixels, nullptr);
    Out(width, 0);
    Out(height, 0);
    return 0;
  }
  if (s.volume_dirty) RebuildVolume();
  Out<const uint32_t *>(pixels, s.volume_pixels);
  Out(width, kOsdVolumeWidth);
  Out(height, kOsdVolumeHeight);
  return 1;
}

int snes_osd_image(const uint32_t **pixels, int *width, int *height) {
  ExpireMessage();
  if (!s.status_active && !s.message_active) {
    Out<const uint32_t *>(pixels, nullptr);
    Out(width, 0);
    Out(height, 0);
    return 0;
  }
  if (s.image_dirty) RebuildImage();
  Out<const uint32_t *>(pixels, s.image);
  Out(width, s.image_w);
  Out(height, s.image_h);
  return 1;
}

int snes_osd_needs_present() {
  ExpireMessage();
  if (s.message_active) return 1;
  if (s.status_active) return 1;
  if (!s.volume_active) return s.needs_clear ? 1 : 0;
  VolumeShown();
  return 1;
}

void snes_osd_present_done() { s.needs_clear = false; }

void snes_osd_draw_sdl(SDL_Renderer *renderer) {
  if (!renderer) return;
  ExpireMessage();
  if (!s.status_active && !s.message_active) {
    s.needs_clear = false;
    return;
  }
  if (s.image_dirty) RebuildImage();
  if (!s.texture || s.texture_w != s.image_w || s.texture_h != s.image_h || s.texture_renderer != renderer) {
    if (s.texture && s.texture_renderer == renderer) SDL_DestroyTexture(s.texture);
    s.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, s.image_w,
                                  s.image_h);
    s.texture_w = s.texture ? s.image_w : 0;
    s.texture_h = s.texture ? s.image_h : 0;
    s.texture_renderer = s.texture ? renderer : nullptr;
    if (s.texture) SDL_SetTextureBlendMode(s.texture, SDL_BLENDMODE_BLEND);
  }
  if (s.texture) {
    SDL_UpdateTexture(s.texture, nullptr, s.image, s.image_w * 4);
    SDL_Rect dst = {8, 8, s.image_w, s.image_h};
    SDL_RenderCopy(renderer, s.texture, nullptr, &dst);
  }
  s.needs_clear = false;
}

const char *snes_osd_status_text() { return s.status; }
const char *snes_osd_message_text() { return s.message; }

void snes_osd_set_clock(uint32_t (*ticks_ms)(), uint64_t (*counter)(), uint64_t (*frequency)()) {
  s_ticks = ticks_ms ? ticks_ms : SdlTicks;
  s_counter = counter ? counter : SdlCounter;
  s_frequency = frequency ? frequency : SdlFrequency;
}

void snes_osd_reset() { InitState(); }
