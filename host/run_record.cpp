// The run's optional recordings: ROM patch at load, frame trace, replay and replay check.
#include "host/run_record.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/crc32.h"
#include "platform/env_switches.h"
#include "platform/platform.h"
#include "runtime/cpu_state.h"
#include "services/host_report.h"
#include "services/replay_check.h"
#include "services/replay_writer.h"
#include "services/rom_image_verify.h"
#include "services/rom_patch.h"
#include "services/trace_writer.h"
#include "snes/bus_globals.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

namespace {

constexpr uint64_t kPatchFileCap = 32ull << 20;
constexpr size_t kPatchResultLimit = 16u << 20;
constexpr uint64_t kDefaultSegmentBytes = 64ull << 20;
constexpr int32_t kDefaultSegments = 8;
const char kTraceHeader[] = "frame,input,wram_crc32,a,x,y,s,d,db,pb,p\n";

SnesTraceWriter *s_trace;
SnesReplayWriter *s_replay;
ReplayRecording s_check;
bool s_checking;
uint32_t s_checked, s_matched, s_first_difference;
bool s_differs;

const char *dump_dir() {
  const char *dir = env_switch_text(kEnvDumpDir);
  return dir && *dir ? dir : ".";
}

uint64_t number_setting(EnvSwitchId id, uint64_t fallback, uint64_t low, uint64_t high) {
  const char *v = env_switch_text(id);
  if (!v || !*v) return fallback;
  char *end = nullptr;
  unsigned long long n = strtoull(v, &end, 0);
  if (*end || n < low || n > high) {
    fprintf(stderr, "[trace] %s=%s is out of range; using %llu\n", env_switch_info(id).name, v,
            (unsigned long long)fallback);
    return fallback;
  }
  return n;
}

// The four parts a frame is known by: work RAM, VRAM, CGRAM with both OAM
// tables, and the CPU's registers.
struct FrameParts {
  uint8_t video[512 + 512 + 32];
  uint8_t cpu[16];
};

void frame_parts(FrameParts *f, const void **vram, size_t *vram_size) {
  memset(f, 0, sizeof *f);
  *vram = nullptr;
  *vram_size = 0;
  if (g_snes && g_snes->ppu) {
    const Ppu *ppu = g_snes->ppu;
    *vram = ppu->vram;
    *vram_size = sizeof ppu->vram;
    for (int i = 0; i < 256; ++i) {
      f->video[2 * i] = (uint8_t)ppu->cgram[i];
      f->video[2 * i + 1] = (uint8_t)(ppu->cgram[i] >> 8);
      f->video[512 + 2 * i] = (uint8_t)ppu->oam[i];
      f->video[512 + 2 * i + 1] = (uint8_t)(ppu->oam[i] >> 8);
    }
    memcpy(f->video + 1024, ppu->highOam, 32);
  }
  const uint16_t words[5] = {g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S, g_cpu.D};
  for (int i = 0; i < 5; ++i) {
    f->cpu[2 * i] = (uint8_t)words[i];
    f->cpu[2 * i + 1] = (uint8_t)(words[i] >> 8);
  }
  f->cpu[10] = g_cpu.DB;
  f->cpu[11] = g_cpu.PB;
  f->cpu[12] = g_cpu.P;
}

}  // namespace

bool run_record_path(const char *dir, const char *name, size_t max_path, std::string *path, std::string *why) {
  if (!name || !*name) {
    *why = "the file name is empty";
    return false;
  }
  if (strchr(name, '/') || strchr(name, '\\') || !strcmp(name, ".") || !strcmp(name, "..")) {
    *why = std::string("'") + name + "' is not a single file name";
    return false;
  }
  std::string p = std::string(dir && *dir ? dir : ".") + "/" + name;
  if (p.size() >= max_path) {
    *why = "the path is too long";
    return false;
  }
  *path = p;
  return true;
}

bool run_record_replay_overwrites(const std::string &replay_path, const std::string &check_path) {
  // The writer makes the replay and its side files.
  static const char *const kWritten[] = {"", ".sav", ".config.ini", ".mods.toml", ".mods.txt"};
  struct stat check;
  const bool check_there = stat(check_path.c_str(), &check) == 0;
  for (const char *suffix : kWritten) {
    const std::string written = replay_path + suffix;
    if (written == check_path) return true;
    // Another name for the same file: a link, or the same directory reached otherwise.
    struct stat st;
    if (check_there && stat(written.c_str(), &st) == 0 && st.st_dev == check.st_dev && st.st_ino == check.st_ino)
      return true;
  }
  return false;
}

int run_record_patch_rom(uint8_t **rom, size_t *size) {
  const char *patch_path = env_switch_text(kEnvRomPatch);
  if (!patch_path || !*patch_path) return -1;
  std::vector<uint8_t> patch;
  if (!platform_read_file(patch_path, &patch, kPatchFileCap)) {
    fprintf(stderr, "[rom] patch %s: cannot be read; the ROM runs unpatched\n", patch_path);
    host_report_breadcrumb("rom patch unreadable: %s", patch_path);
    return kRomPatchInvalid;
  }
  const size_t header = (*size % 1024 == 512) ? 512 : 0;
  uint8_t *patched = nullptr;
  size_t patched_size = 0;
  int status = snes_rom_patch_apply(*rom + header, *size - header, patch.data(), patch.size(), kPatchResultLimit,
                                    &patched, &patched_size);
  if (status != kRomPatchOk) {
    fprintf(stderr, "[rom] patch %s: %s; the ROM runs unpatched\n", patch_path, snes_rom_patch_status_text(status));
    host_report_breadcrumb("rom patch refused: %s", snes_rom_patch_status_text(status));
    return status;
  }
  free(*rom);
  *rom = patched;
  *size = patched_size;
  fprintf(stderr, "[rom] patch %s applied: %zu bytes\n", patch_path, patched_size);
  host_report_breadcrumb("rom patch applied: %zu bytes", patched_size);
  return status;
}

void run_record_start(const char *rom_digest_hex, const char *config_path) {
  std::string path, why;
  if (const char *name = env_switch_text(kEnvTraceName)) {
    if (!run_record_path(dump_dir(), name, kTraceBasePathMax, &path, &why)) {
      fprintf(stderr, "[trace] %s: %s; no trace\n", env_switch_info(kEnvTraceName).name, why.c_str());
    } else {
      uint64_t bytes = number_setting(kEnvTraceSegmentBytes, kDefaultSegmentBytes, 1, 1ull << 40);
      int32_t count = (int32_t)number_setting(kEnvTraceSegments, kDefaultSegments, 1, 100000);
      s_trace = SnesTraceWriterOpen(path.c_str(), kTraceHeader, bytes, count);
      if (!s_trace) fprintf(stderr, "[trace] cannot start the trace writer for %s\n", path.c_str());
    }
  }
  // The recording a check plays back must never be the file this run writes.
  std::string check_path, check_why;
  const char *check_name = env_switch_text(kEnvReplayCheck);
  const bool check_named = check_name && run_record_path(dump_dir(), check_name, 4096, &check_path, &check_why);
  if (const char *name = env_switch_text(kEnvReplayName)) {
    if (!run_record_path(dump_dir(), name, kReplayPathField, &path, &why)) {
      fprintf(stderr, "[replay] %s: %s; no replay\n", env_switch_info(kEnvReplayName).name, why.c_str());
    } else if (check_named && run_record_replay_overwrites(path, check_path)) {
      fprintf(stderr, "[replay] %s and %s name the same file %s; no replay, the recording is only checked\n",
              env_switch_info(kEnvReplayName).name, env_switch_info(kEnvReplayCheck).name, check_path.c_str());
    } else if (!(s_replay = SnesReplayWriterCreate())) {
      fprintf(stderr, "[replay] cannot start the replay writer\n");
    } else {
      char header[kReplayHeaderField];
      snprintf(header, sizeof header, "KORVALEN-REPLAY 1\nrom %s\n", rom_digest_hex ? rom_digest_hex : "");
      const char *config = config_path && strlen(config_path) < kReplayConfigField ? config_path : "";
      if (!SnesReplayWriterBegin(s_replay, path.c_str(), header, config, "", ""))
        fprintf(stderr, "[replay] %s\n", SnesReplayWriterError(s_replay));
    }
  }
  if (check_name) {
    if (!check_named) {
      fprintf(stderr, "[replay] %s: %s; no check\n", env_switch_info(kEnvReplayCheck).name, check_why.c_str());
    } else if (!replay_recording_read(check_path.c_str(), &s_check, &why)) {
      fprintf(stderr, "[replay] %s: %s; no check\n", check_path.c_str(), why.c_str());
    } else {
      s_checking = true;
      s_checked = s_matched = s_first_difference = 0;
      s_differs = false;
    }
  }
}

uint32_t run_record_input(uint32_t frame, uint32_t live_word) {
  if (!s_checking) return live_word;
  const ReplayFrameRecord *r = replay_recording_find(s_check, frame);
  return r && r->has_input ? r->input : live_word;
}

void run_record_frame(uint32_t frame, uint32_t word) {
  if (!s_trace && !s_replay && !s_checking) return;
  if (s_trace) {
    char row[160];
    int n = snprintf(row, sizeof row, "%u,%08x,%08x,%04x,%04x,%04x,%04x,%04x,%02x,%02x,%02x\n", frame, word,
                     crc32_compute(g_ram, sizeof g_ram), g_cpu.A, g_cpu.X, g_cpu.Y, g_cpu.S, g_cpu.D, g_cpu.DB,
                     g_cpu.PB, g_cpu.P);
    SnesTraceWriterWrite(s_trace, row, (size_t)n);
  }
  FrameParts parts;
  const void *vram;
  size_t vram_size;
  frame_parts(&parts, &vram, &vram_size);
  if (s_replay) {
    char line[64];
    snprintf(line, sizeof line, "I %u %08x\n", frame, word);
    SnesReplayWriterLine(s_replay, line);
    SnesReplayWriterFrame(s_replay, frame, g_ram, sizeof g_ram, vram, vram_size, parts.video, sizeof parts.video,
                          parts.cpu, sizeof parts.cpu);
  }
  if (s_checking) {
    const ReplayFrameRecord *r = replay_recording_find(s_check, frame);
    if (r && r->has_hashes) {
      const uint32_t got[4] = {snes_replay_fnv1a(g_ram, sizeof g_ram), snes_replay_fnv1a(vram, vram_size),
                               snes_replay_fnv1a(parts.video, sizeof parts.video),
                               snes_replay_fnv1a(parts.cpu, sizeof parts.cpu)};
      ++s_checked;
      if (memcmp(got, r->hashes, sizeof got) == 0) {
        ++s_matched;
      } else if (!s_differs) {
        s_differs = true;
        s_first_difference = frame;
        fprintf(stderr, "[replay] frame %u differs from the recording (%08x %08x %08x %08x)\n", frame, got[0],
                got[1], got[2], got[3]);
      }
    }
  }
}

int run_record_stop() {
  if (s_trace) {
    if (const char *err = SnesTraceWriterClose(s_trace)) fprintf(stderr, "[trace] %s\n", err);
    s_trace = nullptr;
  }
  if (s_replay) {
    SnesReplayWriterEnd(s_replay);
    if (const char *err = SnesReplayWriterDestroy(s_replay)) fprintf(stderr, "[replay] %s\n", err);
    s_replay = nullptr;
  }
  int failed = 0;
  if (s_checking) {
    if (s_differs)
      fprintf(stderr, "[replay] check: %u of %u frames match; first difference at frame %u\n", s_matched, s_checked,
              s_first_difference);
    else
      fprintf(stderr, "[replay] check: %u of %u frames match\n", s_matched, s_checked);
    failed = s_differs ? 1 : 0;
    s_checking = false;
    s_check.frames.clear();
  }
  return failed;
}
