// Rewind: a ring of machine snapshots with thumbnails, and stepping back through it.
#include "services/rewind.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env_switches.h"
#include "services/audio_output.h"
#include "services/common_rtl.h"
#include "services/rewind_strip.h"
#include "services/rollback.h"

namespace {

// A slot holds a rollback blob rather than a bare snapshot: with the frame
// timing that a snapshot leaves out, the game replays from a rewind exactly
// as it first ran.
struct Slot {
  uint8_t *blob;
  uint64_t length;
  uint64_t capacity;
  uint32_t thumbnail[kRewindThumbWidth * kRewindThumbHeight];
  uint32_t has_thumbnail;
  uint32_t valid;
};

struct Config {
  int host_enabled = -1;
  int host_depth = 0;
  int host_interval = 0;
  int depth = kRewindDefaultDepth;
  int interval = kRewindDefaultInterval;
  int enabled = 1;
  bool configured = false;
};

struct Ring {
  Slot *slots = nullptr;
  int head = 0;
  int count = 0;
  int tick = 0;
  size_t snapshot_size = 0;
  int selection = 0;
  bool open = false;
  uint32_t live_thumbnail[kRewindThumbWidth * kRewindThumbHeight];
  bool live_has_picture = false;
  uint32_t strip[kRewindStripWidth * kRewindStripHeight];
};

Config s_cfg;
Ring s_ring;

int clamp(long long v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : (int)v; }

// A configured or environment value, clamped: an unbounded depth would make
// the ring's memory unbounded too.
int setting(int configured, int fallback, EnvSwitchId id, int lo, int hi) {
  long long v = configured > 0 ? configured : fallback;
  const char *env = env_switch_text(id);
  if (env && *env) v = strtoll(env, nullptr, 10);
  return clamp(v, lo, hi);
}

bool collecting() { return s_cfg.enabled && s_ring.slots && !s_ring.open; }

// The room a slot's blob is given for a snapshot of n bytes: a little more,
// so that a snapshot that grows a little still fits.
uint64_t blob_capacity_for(size_t n) { return (uint64_t)n + n / 8 + 4096; }

// What one slot takes in memory once it holds a snapshot of n bytes: its
// record (the thumbnail and the bookkeeping) and its blob's room.
uint64_t slot_bytes_for(size_t n) { return sizeof(Slot) + blob_capacity_for(n); }

int modulo(int a, int m) {
  const int r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

void snes_rewind_set_defaults(int enabled, int depth, int interval) {
  s_cfg.host_enabled = enabled ? -1 : 0;
  if (depth > 0) s_cfg.host_depth = depth;
  if (interval > 0) s_cfg.host_interval = interval;
}

void snes_rewind_configure() {
  if (s_cfg.configured) return;
  s_cfg.configured = true;
  if (s_cfg.host_enabled == 0) {
    s_cfg.enabled = 0;
    return;
  }
  const char *env = env_switch_text(kEnvRewind);
  if (env && env[0] == '0') {
    s_cfg.enabled = 0;
    return;
  }
  s_cfg.depth = setting(s_cfg.host_depth, kRewindDefaultDepth, kEnvRewindDepth, kRewindMinDepth, kRewindMaxDepth);
  s_cfg.interval =
      setting(s_cfg.host_interval, kRewindDefaultInterval, kEnvRewindInterval, kRewindMinInterval, kRewindMaxInterval);
  s_ring.slots = static_cast<Slot *>(calloc((size_t)s_cfg.depth, sizeof(Slot)));
  if (!s_ring.slots) {
    fprintf(stderr, "[snes_rewind] could not allocate %d slots; disabled\n", s_cfg.depth);
    s_cfg.enabled = 0;
    return;
  }
  fprintf(stderr, "[snes_rewind] %d snapshots every %d frames (%.1fs of history)\n", s_cfg.depth, s_cfg.interval,
          s_cfg.depth * s_cfg.interval / 60.0);
}

void snes_rewind_shutdown() {
  if (s_ring.slots) {
    for (int i = 0; i < s_cfg.depth; i++) free(s_ring.slots[i].blob);
    free(s_ring.slots);
  }
  s_ring.slots = nullptr;
  s_ring.head = s_ring.count = s_ring.tick = s_ring.selection = 0;
  s_ring.snapshot_size = 0;
  s_ring.live_has_picture = false;
  s_ring.open = false;
  s_cfg.enabled = 1;
  s_cfg.configured = false;
}

int snes_rewind_enabled() { return s_cfg.enabled && s_ring.slots ? 1 : 0; }

void snes_rewind_note_framebuffer(const uint32_t *pixels, int width, int height) {
  if (!collecting() || !pixels || width <= 0 || height <= 0) return;
  for (int y = 0; y < kRewindThumbHeight; y++) {
    const uint32_t *row = pixels + (size_t)((int64_t)y * height / kRewindThumbHeight) * (size_t)width;
    for (int x = 0; x < kRewindThumbWidth; x++)
      s_ring.live_thumbnail[y * kRewindThumbWidth + x] = row[(int64_t)x * width / kRewindThumbWidth] | 0xFF000000u;
  }
  s_ring.live_has_picture = true;
}

void snes_rewind_note_frame() {
  if (!collecting()) return;
  if (++s_ring.tick < s_cfg.interval) return;
  s_ring.tick = 0;
  if (s_ring.snapshot_size == 0) {
    uint8_t *probe = static_cast<uint8_t *>(malloc(kRewindProbeBytes));
    const size_t n = probe ? RtlRollbackSaveToMemory(probe, kRewindProbeBytes) : 0;
    free(probe);
    if (n == 0) return;
    s_ring.snapshot_size = n;
    const uint64_t slot = slot_bytes_for(n);
    fprintf(stderr,
            "[snes_rewind] snapshot is %zu bytes; a slot takes %.1f KiB (%llu bytes: snapshot room %llu, thumbnail "
            "and record %zu); ring is %.1f MiB\n",
            n, (double)slot / 1024.0, (unsigned long long)slot, (unsigned long long)blob_capacity_for(n),
            sizeof(Slot), (double)s_cfg.depth * (double)slot / (1024.0 * 1024.0));
  }
  Slot &slot = s_ring.slots[s_ring.head];
  if (slot.capacity == 0) {
    const uint64_t want = blob_capacity_for(s_ring.snapshot_size);
    slot.blob = static_cast<uint8_t *>(malloc((size_t)want));
    if (!slot.blob) return;
    slot.capacity = want;
  }
  const size_t n = RtlRollbackSaveToMemory(slot.blob, (size_t)slot.capacity);
  if (n == 0) {
    slot.valid = 0;
    return;
  }
  slot.length = n;
  slot.valid = 1;
  slot.has_thumbnail = s_ring.live_has_picture ? 1 : 0;
  if (slot.has_thumbnail) memcpy(slot.thumbnail, s_ring.live_thumbnail, sizeof slot.thumbnail);
  s_ring.head = (s_ring.head + 1) % s_cfg.depth;
  if (s_ring.count < s_cfg.depth) s_ring.count++;
}

int snes_rewind_open() {
  if (!s_cfg.enabled || !s_ring.slots || s_ring.count < 2) return 0;
  s_ring.open = true;
  s_ring.selection = 0;
  return 1;
}

int snes_rewind_is_open() { return s_ring.open ? 1 : 0; }

void snes_rewind_step(int direction) {
  if (!s_ring.open) return;
  const int next = s_ring.selection + (direction < 0 ? 1 : -1);
  if (next >= 0 && next < s_ring.count) s_ring.selection = next;
}

float snes_rewind_selected_seconds() { return (float)s_ring.selection * (float)s_cfg.interval / 60.0f; }

int snes_rewind_slot_of(int selection) {
  if (!s_ring.slots || selection < 0 || selection >= s_ring.count) return -1;
  return modulo(s_ring.head - 1 - selection, s_cfg.depth);
}

void snes_rewind_commit() {
  const int selection = s_ring.selection;
  const int index = snes_rewind_slot_of(selection);
  s_ring.open = false;
  if (index < 0) return;
  Slot &slot = s_ring.slots[index];
  if (!slot.valid) return;
  if (!RtlRollbackLoadFromMemory(slot.blob, (size_t)slot.length)) {
    fprintf(stderr, "[snes_rewind] snapshot %d refused; staying put\n", selection);
    return;
  }
  // The game jumped back: the output fades in again and the host sees a new
  // state (it takes it as current when the strip closes).
  rtl_audio_output_restart();
  rtl_note_state_loaded();
  s_ring.count -= selection;
  s_ring.head = modulo(s_ring.head - selection, s_cfg.depth);
  s_ring.selection = 0;
  s_ring.tick = 0;
}

void snes_rewind_close() {
  s_ring.open = false;
  s_ring.selection = 0;
}

void snes_rewind_time_label(int selection, int interval, char *out, size_t size) {
  const float t = (float)selection * (float)interval / 60.0f;
  int whole = (int)t;
  int tenths = (int)((t - (float)whole) * 10.0f + 0.5f);
  if (tenths >= 10) {
    tenths = 0;
    whole++;
  }
  snprintf(out, size, "-%d.%dS", whole, tenths);
}

int snes_rewind_overlay_image(const uint32_t **pixels, int *width, int *height) {
  if (!s_ring.open) {
    if (pixels) *pixels = nullptr;
    if (width) *width = 0;
    if (height) *height = 0;
    return 0;
  }
  RewindStripInput in = {};
  in.selection = s_ring.selection;
  in.count = s_ring.count;
  in.interval = s_cfg.interval;
  in.thumbnail_of = [](int selection) -> const uint32_t * {
    const int index = snes_rewind_slot_of(selection);
    if (index < 0 || !s_ring.slots[index].has_thumbnail) return nullptr;
    return s_ring.slots[index].thumbnail;
  };
  rewind_strip_draw(&in, s_ring.strip);
  if (pixels) *pixels = s_ring.strip;
  if (width) *width = kRewindStripWidth;
  if (height) *height = kRewindStripHeight;
  return 1;
}

RewindView snes_rewind_view() {
  // The ring's allocations as they were made: the slot records and every
  // blob given room so far.
  uint64_t allocated = 0;
  if (s_ring.slots) {
    allocated = (uint64_t)s_cfg.depth * sizeof(Slot);
    for (int i = 0; i < s_cfg.depth; i++) allocated += s_ring.slots[i].capacity;
  }
  return RewindView{s_cfg.depth,
                    s_cfg.interval,
                    s_cfg.enabled,
                    s_ring.count,
                    s_ring.head,
                    s_ring.selection,
                    s_ring.tick,
                    s_ring.snapshot_size,
                    s_ring.snapshot_size ? (size_t)slot_bytes_for(s_ring.snapshot_size) : 0,
                    (size_t)allocated};
}
