// Frame dumps: one set of files per emulated frame in the chosen range.
// Files that cannot be created are skipped; the first failure of a start of
// the dumps is said once, with the system's reason.
#include "services/framedump.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include <initializer_list>
#include <vector>

#include "platform/byte_order.h"
#include "platform/crc32.h"
#include "platform/env_switches.h"
#include "services/common_rtl.h"
#include "snes/video/frame_present.h"
#include "snes/video/ppu.h"

namespace {

constexpr size_t kDirMax = 511;
constexpr uint32_t kWramSize = 131072;

bool s_active = false;
bool s_pixels = false;
char s_dir[kDirMax + 1];
uint32_t s_first = 0;
uint32_t s_last = 0xFFFFFFFFu;
bool s_told = false;  // "cannot write" was said for this start of the dumps

void cannot_write(int why) {
  if (s_told) return;
  s_told = true;
  fprintf(stderr, "framedump: cannot write to '%s': %s\n", s_dir, strerror(why ? why : EIO));
}

// An unsigned number in C notation; an unset or empty variable, or one that
// is not a number, keeps the default.
uint32_t env_unsigned(EnvSwitchId name, uint32_t fallback) {
  const char *v = env_switch_text(name);
  if (!v || !*v) return fallback;
  char *end = nullptr;
  errno = 0;
  unsigned long long n = strtoull(v, &end, 0);
  if (end == v || errno == ERANGE || n > 0xFFFFFFFFull) return fallback;
  return (uint32_t)n;
}

bool env_is_one(EnvSwitchId name) {
  const char *v = env_switch_text(name);
  return v && strcmp(v, "1") == 0;
}

bool in_range(uint32_t frame) { return s_active && frame >= s_first && frame <= s_last; }

// "<dir>/frame_<frame><suffix>"; false when it would not fit.
bool frame_path(char *out, size_t size, uint32_t frame, const char *suffix) {
  int n = snprintf(out, size, "%s/frame_%06u%s", s_dir, frame, suffix);
  return n > 0 && (size_t)n < size;
}

bool write_file(const char *path, const void *data, size_t size) {
  FILE *f = fopen(path, "wb");
  if (!f) {
    cannot_write(errno);
    return false;
  }
  bool ok = fwrite(data, 1, size, f) == size;
  if (fclose(f) != 0) ok = false;
  if (!ok) cannot_write(errno);
  return ok;
}

// A text file of the dumps, or null (said once).
FILE *open_text(const char *path) {
  FILE *f = fopen(path, "w");
  if (!f) cannot_write(errno);
  return f;
}

}  // namespace

void FrameDump_Init(const char *directory) {
  // Each start of the dumps reads its switches from the environment again.
  for (EnvSwitchId id : {kEnvFramedumpPixels, kEnvFramedumpStart, kEnvFramedumpEnd})
    env_switch_forget(id);
  s_pixels = env_is_one(kEnvFramedumpPixels);
  s_first = env_unsigned(kEnvFramedumpStart, 0);
  s_last = env_unsigned(kEnvFramedumpEnd, 0xFFFFFFFFu);
  const char *dir = directory ? directory : "";
  if (strlen(dir) > kDirMax) {
    // A cut directory would put the files somewhere else: no dumps instead.
    fprintf(stderr, "framedump: directory name too long, frame dumps off\n");
    s_active = false;
    return;
  }
  memcpy(s_dir, dir, strlen(dir) + 1);
  s_told = false;
  const int made = mkdir(s_dir, 0777);  // one level; an existing directory is fine
  const int why = made == 0 || errno == EEXIST ? 0 : errno;
  s_active = true;
  g_framedump_callback = framedump_callback;
  fprintf(stderr, "framedump: writing to '%s' frames %u..%u\n", s_dir, s_first, s_last);
  struct stat st;
  if (why) cannot_write(why);
  else if (stat(s_dir, &st) != 0) cannot_write(errno);
  else if (!S_ISDIR(st.st_mode)) cannot_write(ENOTDIR);
}

bool FrameDump_Active() { return s_active; }

void framedump_callback(uint32_t frame, const uint8_t *wram) {
  if (!wram || !in_range(frame)) return;
  char path[600];
  if (frame_path(path, sizeof path, frame, ".json")) {
    if (FILE *f = open_text(path)) {
      fprintf(f, "{\n  \"frame\": %u,\n  \"wram_size\": %u,\n  \"crc32_wram\": \"0x%08X\"\n}\n", frame,
              kWramSize, crc32_compute(wram, kWramSize));
      fclose(f);
    }
  }
  if (frame_path(path, sizeof path, frame, "_wram.bin")) write_file(path, wram, kWramSize);
}

void FrameDump_Present(uint32_t frame, const uint32_t *pixels, int pitch, int width, int height) {
  if (!s_pixels || !pixels || width < 1 || width > 16384 || height < 1 || height > 16384) return;
  if ((int64_t)pitch < (int64_t)width * 4 || !in_range(frame)) return;
  char path[600];
  if (!frame_path(path, sizeof path, frame, ".bmp")) return;
  const size_t row = (size_t)width * 4;
  if ((size_t)pitch == row) {
    RtlWriteFrameBmp(path, pixels, width, height);
    return;
  }
  // The BMP writer takes packed rows.
  std::vector<uint32_t> packed((size_t)width * (size_t)height);
  for (int y = 0; y < height; y++)
    memcpy(&packed[(size_t)y * (size_t)width], (const uint8_t *)pixels + (size_t)y * (size_t)pitch, row);
  RtlWriteFrameBmp(path, packed.data(), width, height);
}

void FrameDump_Ppu(uint32_t frame, const Ppu *ppu) {
  if (!ppu || !s_pixels || !in_range(frame)) return;
  env_switch_read(kEnvFramedumpVideo);  // the one switch read again at every dump
  if (!env_is_one(kEnvFramedumpVideo)) return;
  char path[600];
  uint8_t *bytes = (uint8_t *)malloc(65536);
  if (bytes) {
    for (int i = 0; i < 32768; i++) le_put16(bytes + 2 * i, ppu->vram[i]);
    if (frame_path(path, sizeof path, frame, "_vram.bin")) write_file(path, bytes, 65536);
    for (int i = 0; i < 256; i++) le_put16(bytes + 2 * i, ppu->cgram[i]);
    if (frame_path(path, sizeof path, frame, "_cgram.bin")) write_file(path, bytes, 512);
    free(bytes);
  }
  if (!frame_path(path, sizeof path, frame, "_ppu.json")) return;
  FILE *f = open_text(path);
  if (!f) return;
  const unsigned tile_base = ppu->bg12nba | (unsigned)ppu->bg34nba << 8;
  const unsigned windowsel =
      ppu->wsel[0] | (unsigned)ppu->wsel[1] << 8 | (unsigned)ppu->wsel[2] << 16 | (unsigned)ppu->wselPad << 24;
  fprintf(f,
          "{\"frame\":%u,\"bgmode\":%u,\"bg_tile_address\":%u,\"bg_maps\":[%u,%u,%u,%u],"
          "\"hscroll\":[%u,%u,%u,%u],\"vscroll\":[%u,%u,%u,%u],\"screen_enabled\":[%u,%u],"
          "\"screen_windowed\":[%u,%u],\"cgadsub\":%u,\"cgwsel\":%u,\"fixed_color\":%u,"
          "\"windowsel\":%u,\"window_positions\":[%u,%u,%u,%u]}\n",
          frame, ppu->bgmode, tile_base, ppu->bgsc[0], ppu->bgsc[1], ppu->bgsc[2], ppu->bgsc[3],
          ppu->bgHofs[0], ppu->bgHofs[1], ppu->bgHofs[2], ppu->bgHofs[3], ppu->bgVofs[0], ppu->bgVofs[1],
          ppu->bgVofs[2], ppu->bgVofs[3], ppu->tm, ppu->ts, ppu->tmw, ppu->tsw, ppu->cgadsub, ppu->cgwsel,
          ppu->fixedColor, windowsel, ppu->wh[0], ppu->wh[1], ppu->wh[2], ppu->wh[3]);
  fclose(f);
}
