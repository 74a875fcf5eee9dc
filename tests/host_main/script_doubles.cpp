// Stand-ins for what the test script calls in other modules (input, the
// presenter's pixel buffer, the frame API, save slots, the snapshot layer's
// refusal and the on-screen message); weak, so the real definitions take
// over wherever they are linked. The recorded calls let the tests see what a
// step did.
#include <cstdio>
#include <cstring>

#include "script_doubles.h"
#include "services/snapshot.h"

ScriptDoubleLog g_script_double_log;

__attribute__((weak)) uint8_t g_turbo = 0;
__attribute__((weak)) uint32_t g_my_pixels[800 * 240];

__attribute__((weak)) void RtlReset(int flags) { g_script_double_log.resets.push_back(flags); }

// Slot 9 holds a state of another game: its load is refused, and the
// snapshot layer says why.
static const char *s_refusal = nullptr;

__attribute__((weak)) int RtlSaveLoad(int operation, int slot) {
  g_script_double_log.save_loads.push_back({operation, slot});
  s_refusal = slot == 9 ? kRtlSnapshotOtherGame : nullptr;
  return s_refusal ? 0 : 1;
}

__attribute__((weak)) const char *rtl_snapshot_load_refusal() { return s_refusal; }

__attribute__((weak)) void snes_osd_push(const char *text, int) { g_script_double_log.osd.push_back(text); }

// The button names of the script language, with the pad-2 prefix and the
// separators.
static uint32_t one_button(const char *name) {
  static const struct {
    const char *name;
    uint32_t bit;
  } kNames[] = {{"b", 0x1},     {"y", 0x2},      {"select", 0x4}, {"start", 0x8}, {"up", 0x10},  {"down", 0x20},
                {"left", 0x40}, {"right", 0x80}, {"a", 0x100},    {"x", 0x200},   {"l", 0x400}, {"r", 0x800}};
  int shift = 0;
  if (!strncmp(name, "p1:", 3)) {
    name += 3;
  } else if (!strncmp(name, "p2:", 3)) {
    name += 3;
    shift = 12;
  }
  for (const auto &n : kNames)
    if (!strcmp(n.name, name)) return n.bit << shift;
  fprintf(stderr, "script: unknown button '%s'\n", name);
  return 0;
}

__attribute__((weak)) uint32_t ParseButtonMask(const char *text) {
  if (!strpbrk(text, "+,|")) return one_button(text);
  uint32_t bits = 0;
  const char *p = text;
  while (*p) {
    size_t n = strcspn(p, "+,|");
    if (n == 0 || n > 31) return 0;
    char token[32];
    memcpy(token, p, n);
    token[n] = 0;
    bits |= one_button(token);
    p += n;
    if (!*p) break;
    p++;
  }
  return bits;
}
