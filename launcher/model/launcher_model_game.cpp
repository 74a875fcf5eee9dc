// The game card's model operations: the ROM patch options, PLAY's
// preparation of the patched game file in the host's cache folder, and the
// MSU-1 offer with its IPS patch applied to a copy.
#include "launcher/model/launcher_model_game.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/ips_patch.h"
#include "launcher/model/launcher_checksums.h"
#include "launcher/model/launcher_files.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_text.h"
#include "platform/platform.h"

namespace {

void drop_prepared(LauncherModel *m) {
  m->prepared_rom[0] = 0;
  m->prepared_sha1[0] = 0;
}

int refuse(LauncherModel *m, const char *why) {
  lm_copy(m->rom_patch_status, sizeof m->rom_patch_status, why);
  return 0;
}

std::string sha1_text(const uint8_t *data, size_t size) {
  uint8_t digest[20];
  char hex[41];
  recompui_sha1_compute(data, size, digest);
  recompui_sha1_hex(digest, hex);
  return hex;
}

// The source file name's own extension when it is shorter than 13
// characters, else ".rom" (also for a name without one).
std::string cache_extension(const std::string &source) {
  const size_t slash = source.find_last_of("/\\");
  const size_t dot = source.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ".rom";
  const std::string ext = source.substr(dot);
  return ext.size() < 13 ? ext : ".rom";
}

}  // namespace

std::string launcher_patched_rom_cache_name(const char *dir, const char *source_sha1, const char *patch_sha1,
                                            const char *source_path) {
  if (!dir || !*dir) return "";
  const size_t dl = strlen(dir);
  const bool ends_sep = dir[dl - 1] == '/' || dir[dl - 1] == '\\';
  return std::string(dir) + (ends_sep ? "" : "/") + (source_sha1 ? source_sha1 : "") + "-" +
         (patch_sha1 ? patch_sha1 : "") + cache_extension(source_path ? source_path : "");
}

void launcher_model_set_rom_patch(LauncherModel *m, const char *path) {
  if (!m || !m->rom_patch_offered || !lm_path_fits(m, path)) return;
  lm_copy(m->settings.rom_patch_path, sizeof m->settings.rom_patch_path, path ? path : "");
  m->settings.rom_patch_enabled = m->settings.rom_patch_path[0] ? 1 : 0;
  drop_prepared(m);
  m->rom_patch_status[0] = 0;
}

void launcher_model_clear_rom_patch(LauncherModel *m) {
  if (!m) return;
  m->settings.rom_patch_enabled = 0;
  m->settings.rom_patch_path[0] = 0;
  m->settings.source_rom_path[0] = 0;
  m->settings.patched_sha1[0] = 0;
  m->settings.patched_crc32[0] = 0;
  drop_prepared(m);
  m->rom_patch_status[0] = 0;
}

void launcher_model_toggle_rom_patch(LauncherModel *m) {
  if (!m || !m->rom_patch_offered) return;
  if (!m->settings.rom_patch_path[0]) {
    m->settings.rom_patch_enabled = 0;
    lm_copy(m->rom_patch_status, sizeof m->rom_patch_status, "Select a patch file first.");
    return;
  }
  m->settings.rom_patch_enabled = m->settings.rom_patch_enabled ? 0 : 1;
  drop_prepared(m);
}

int launcher_model_prepare_rom_patch(LauncherModel *m) {
  if (!m) return 1;
  const std::string source = m->rom_path;
  if (!m->rom_patch_offered || !m->settings.rom_patch_enabled) {
    drop_prepared(m);
    lm_copy(m->settings.source_rom_path, sizeof m->settings.source_rom_path, source.c_str());
    m->settings.patched_sha1[0] = 0;
    m->settings.patched_crc32[0] = 0;
    return 1;
  }
  if (!launcher_model_rom_verified(m) || !m->rom_sha1[0])
    return refuse(m, "The source ROM must verify before applying a patch.");
  const char *dir = m->host.rom_patch_cache_dir;
  if (!m->settings.rom_patch_path[0] || !dir || !*dir)
    return refuse(m, "Patch file or cache directory is unavailable.");
  // A patch is never larger than the result it may build; the source is
  // read within the identity cap.
  std::vector<uint8_t> rom, patch;
  if (!platform_read_file(source, &rom, (size_t)kLauncherIdentityMaxBytes) ||
      !platform_read_file(m->settings.rom_patch_path, &patch, (size_t)kLauncherPatchMaxOutput * 2))
    return refuse(m, "Could not read the source ROM or patch file.");
  uint8_t *out = nullptr;
  size_t out_len = 0;
  if (!rom_patch_apply(rom.data(), rom.size(), patch.data(), patch.size(), &out, &out_len))
    return refuse(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
  const std::unique_ptr<uint8_t, decltype(&free)> patched(out, &free);
  const std::string patch_sha1 = sha1_text(patch.data(), patch.size());
  const std::string patched_sha1 = sha1_text(out, out_len);
  // Hex digits compare without regard to case: a host may write its
  // expected digest in upper case.
  const char *expected = m->host.rom_patch_expected_sha1;
  if (expected && *expected && strcasecmp(expected, patched_sha1.c_str()) != 0)
    return refuse(m, "This executable was built for a different patch release.");
  char crc[9];
  snprintf(crc, sizeof crc, "%08x", recompui_crc32_compute(out, out_len));
  const std::string name = launcher_patched_rom_cache_name(dir, m->rom_sha1, patch_sha1.c_str(), source.c_str());
  if (name.size() > 511) return refuse(m, "The patched-ROM cache path is too long.");
  // Written under a temporary name and renamed over the name: a failure leaves
  // the earlier cache file as it was and no partial file behind.
  switch (platform_atomic_write_steps(name, out, out_len)) {
    case kAtomicWriteDone: break;
    case kAtomicWritePublish: return refuse(m, "Could not publish the patched-ROM cache.");
    default: return refuse(m, "Could not write the patched-ROM cache.");
  }
  lm_copy(m->prepared_rom, sizeof m->prepared_rom, name.c_str());
  lm_copy(m->prepared_sha1, sizeof m->prepared_sha1, patched_sha1.c_str());
  lm_copy(m->settings.patched_sha1, sizeof m->settings.patched_sha1, patched_sha1.c_str());
  lm_copy(m->settings.patched_crc32, sizeof m->settings.patched_crc32, crc);
  lm_copy(m->settings.source_rom_path, sizeof m->settings.source_rom_path, source.c_str());
  lm_copy(m->rom_patch_status, sizeof m->rom_patch_status, "Patch prepared and checksum-verified.");
  return 1;
}

void launcher_model_skip_msu1_patch(LauncherModel *m) {
  if (!m || !m->msu1_offer) return;
  m->msu1_offer = 0;
  m->msu1_offer_handled = 1;  // not offered again for this launcher run
}

std::string launcher_msu1_patched_name(const char *rom_path) {
  const std::string path = rom_path ? rom_path : "";
  const size_t slash = path.find_last_of("/\\");
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < name_at) return path + ".msu1";
  return path.substr(0, dot) + ".msu1" + path.substr(dot);
}

void launcher_model_apply_msu1_patch(LauncherModel *m) {
  if (!m || !m->msu1_offer || !m->rom_loaded || !m->host.msu1_patch_file || !*m->host.msu1_patch_file) return;
  std::vector<uint8_t> rom, patch;
  if (!platform_read_file(m->rom_path, &rom, (size_t)kLauncherIdentityMaxBytes)) return;
  if (!platform_read_file(m->host.msu1_patch_file, &patch, (size_t)kLauncherPatchMaxOutput * 2)) return;
  uint8_t *out = nullptr;
  size_t out_len = 0;
  if (!ips_apply(rom.data(), rom.size(), patch.data(), patch.size(), &out, &out_len)) {
    fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->host.msu1_patch_file);
    return;
  }
  const std::unique_ptr<uint8_t, decltype(&free)> patched(out, &free);
  const std::string target = launcher_msu1_patched_name(m->rom_path);
  // A name the model's path cannot hold would load another file.
  if (target.size() > 599 || target.size() >= sizeof m->rom_path) {
    fprintf(stderr, "launcher: cannot write %s\n", target.c_str());
    return;
  }
  const PlatformAtomicWriteResult written = platform_atomic_write_steps(target, out, out_len);
  if (written != kAtomicWriteDone) {
    fprintf(stderr, written == kAtomicWriteShort ? "launcher: short write to %s\n" : "launcher: cannot write %s\n",
            target.c_str());
    return;
  }
  fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", target.c_str());
  m->msu1_offer_handled = 1;
  launcher_model_set_rom(m, target.c_str());
}
