// The game card's model operations: ROM patch path and switch, disc
// selection, and the MSU-1 offer with its IPS patch applied to a copy.
#include "launcher/launcher_model_game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher_checksums.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_text.h"
#include "platform/platform.h"
#include "services/rom_patch.h"

namespace {

// Turns the player's choice of patch or disc into the game file a launch will use. A ROM patch is
// applied to a verified source and stored in a cache directory, and the model's prepared fields
// then describe that file. Choosing or clearing a patch empties those fields, so
// launcher_model_prepare_rom_patch has to run again before a launch. The MSU-1 patch instead
// writes its copy beside the ROM and makes that copy the model's ROM. Failures leave a sentence in
// the model for the player.
constexpr uint64_t kPatchOutputCap = 16ull << 20;

// The four fields describe one prepared launch, so they are cleared together and none can outlive
// the file it belongs to.
void drop_prepared(LauncherModel *m) {
  m->prepared_rom[0] = 0;
  m->settings.source_rom_path[0] = 0;
  m->settings.patched_sha1[0] = 0;
  m->settings.patched_crc32[0] = 0;
}

// Returns the 0 that launcher_model_prepare_rom_patch reports as failure, so a refusal there is a
// single return statement.
int refuse(LauncherModel *m, const char *why) {
  lm_copy(m->rom_patch_status, sizeof m->rom_patch_status, why);
  return 0;
}

// The source file name's own extension when it is shorter than 13
// characters, else ".rom" (also for a name without one).
std::string cache_extension(const std::string &source) {
  const size_t slash = source.find_last_of("/\\");
  const size_t dot = source.find_last_of('.');
  // A dot before the last separator belongs to a folder: "set.v2/game" gives ".rom", while
  // "set.v2/game.sfc" gives ".sfc".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ".rom";
  const std::string ext = source.substr(dot);
  return ext.size() < 13 ? ext : ".rom";
}

}  // namespace

void launcher_model_set_rom_patch(LauncherModel *m, const char *path) {
  if (!m) return;
  lm_copy(m->settings.rom_patch_path, sizeof m->settings.rom_patch_path, path);
  // Choosing a patch also switches it on. An empty path leaves the switch where it was.
  if (path && *path) m->settings.rom_patch_enabled = 1;
  drop_prepared(m);
}

void launcher_model_clear_rom_patch(LauncherModel *m) {
  if (!m) return;
  m->settings.rom_patch_path[0] = 0;
  m->rom_patch_status[0] = 0;
  drop_prepared(m);
}

void launcher_model_toggle_rom_patch(LauncherModel *m) {
  if (m && m->settings.rom_patch_path[0]) m->settings.rom_patch_enabled = m->settings.rom_patch_enabled ? 0 : 1;
}

// A result of 1 means the launch may go on, either with the plain ROM or with a patched file that
// is ready; 0 means a refusal with its reason in rom_patch_status. The cache is written only after
// every check has passed.
int launcher_model_prepare_rom_patch(LauncherModel *m) {
  if (!m) return 1;
  const std::string source = m->rom_path;
  if (!m->rom_patch_offered || !m->settings.rom_patch_enabled) {
    drop_prepared(m);
    // drop_prepared has just emptied this field, so the source path is set after it.
    lm_copy(m->settings.source_rom_path, sizeof m->settings.source_rom_path, source.c_str());
    return 1;
  }
  // The ROM's hash becomes part of the cache file name below, so an empty one is refused along
  // with an unverified ROM.
  if (!launcher_model_rom_verified(m) || !m->rom_sha1[0])
    return refuse(m, "The source ROM must verify before applying a patch.");
  const char *dir = m->rom_patch_cache_dir;
  if (!m->settings.rom_patch_path[0] || !dir || !*dir)
    return refuse(m, "Patch file or cache directory is unavailable.");
  std::vector<uint8_t> rom, patch;
  if (!platform_read_file(source, &rom, (size_t)kLauncherIdentityMaxBytes) ||
      !platform_read_file(m->settings.rom_patch_path, &patch, (size_t)kPatchOutputCap))
    return refuse(m, "Could not read the source ROM or patch file.");
  uint8_t *out = nullptr;
  size_t out_len = 0;
  if (snes_rom_patch_apply(rom.data(), rom.size(), patch.data(), patch.size(), (size_t)kPatchOutputCap, &out,
                           &out_len) != kRomPatchOk)
    return refuse(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
  // Copied into a vector so that the buffer can be freed at once and the refusals below have
  // nothing to release.
  std::vector<uint8_t> patched(out, out + out_len);
  free(out);
  uint8_t digest[20];
  char patch_sha1[41], patched_sha1[41];
  recompui_sha1_compute(patch.data(), patch.size(), digest);
  recompui_sha1_hex(digest, patch_sha1);
  recompui_sha1_compute(patched.data(), patched.size(), digest);
  recompui_sha1_hex(digest, patched_sha1);
  const char *expected = m->rom_patch_expected_sha1;
  // Without an expected hash any successfully patched result is accepted.
  if (expected && *expected && strcmp(expected, patched_sha1) != 0)
    return refuse(m, "This executable was built for a different patch release.");
  char crc[9];
  snprintf(crc, sizeof crc, "%08x", recompui_crc32_compute(patched.data(), patched.size()));
  const size_t dl = strlen(dir);
  // dir is known not to be empty here, so dl - 1 is a valid index.
  const bool ends_sep = dir[dl - 1] == '/' || dir[dl - 1] == '\\';
  // The name joins the hashes of source and patch. A different ROM or patch gets its own file, and
  // preparing the same pair again replaces the same one.
  const std::string name =
      std::string(dir) + (ends_sep ? "" : "/") + m->rom_sha1 + "-" + patch_sha1 + cache_extension(source);
  if (name.size() > 511) return refuse(m, "The patched-ROM cache path is too long.");
  // Written under a temporary name and renamed: a failure leaves the
  // earlier cache file as it was.
  if (!platform_atomic_write(name, patched.data(), patched.size()))
    return refuse(m, "Could not write the patched-ROM cache.");
  // Filled in only after the write succeeded, so a failed write does not put its path into
  // prepared_rom.
  lm_copy(m->prepared_rom, sizeof m->prepared_rom, name.c_str());
  lm_copy(m->settings.patched_sha1, sizeof m->settings.patched_sha1, patched_sha1);
  lm_copy(m->settings.patched_crc32, sizeof m->settings.patched_crc32, crc);
  lm_copy(m->settings.source_rom_path, sizeof m->settings.source_rom_path, source.c_str());
  lm_copy(m->rom_patch_status, sizeof m->rom_patch_status, "Patch prepared and checksum-verified.");
  return 1;
}

void launcher_model_select_disc(LauncherModel *m, int i) {
  if (!m || i < 0 || i >= launcher_model_disc_count(m)) return;
  // The selection moves even when the disc has no path; the ROM is then set to null.
  m->disc_selected = i;
  const char *path = launcher_model_disc_path(m, i);
  launcher_model_set_rom(m, path && *path ? path : nullptr);
}

void launcher_model_skip_msu1_patch(LauncherModel *m) {
  if (!m) return;
  m->msu1_offer = 0;
  m->msu1_offer_handled = 1;  // declined for this game file
}

// Applies IPS records to a copy of data. Each has a 3-byte offset and a 2-byte size, high byte
// first, followed by that many bytes; at is the next unread position in the patch. A false return
// can leave out partly patched, so it is usable only after true.
bool launcher_ips_apply(const std::vector<uint8_t> &data, const std::vector<uint8_t> &patch,
                        std::vector<uint8_t> *out) {
  // Eight bytes are the shortest possible patch: the 5-byte "PATCH" and the 3-byte end mark.
  if (patch.size() < 8 || memcmp(patch.data(), "PATCH", 5) != 0) return false;
  *out = data;
  size_t at = 5;
  auto need = [&](size_t n) { return (uint64_t)at + n <= patch.size(); };
  for (;;) {
    if (!need(3)) return false;
    const uint64_t offset = (uint64_t)patch[at] << 16 | (uint64_t)patch[at + 1] << 8 | patch[at + 2];
    // The end mark is also a possible offset. It therefore ends the patch only when nothing, or
    // exactly a 3-byte length, follows it; otherwise it is read as an ordinary record.
    if (offset == 0x454F46 && at + 3 == patch.size()) return true;  // "EOF"
    if (offset == 0x454F46 && at + 6 == patch.size()) {
      // The optional length sets the final size, cutting or extending the output: 00 80 00 makes
      // it 32768 bytes.
      const uint64_t size = (uint64_t)patch[at + 3] << 16 | (uint64_t)patch[at + 4] << 8 | patch[at + 5];
      if (size > kPatchOutputCap) return false;
      out->resize((size_t)size);
      return true;
    }
    at += 3;
    if (!need(2)) return false;
    uint64_t size = (uint64_t)patch[at] << 8 | patch[at + 1];
    at += 2;
    bool rle = false;
    uint8_t fill = 0;
    // Size zero marks a run: a 2-byte count and one fill byte follow. 00 00 01 00 FF writes 256
    // bytes of FF.
    if (size == 0) {
      if (!need(3)) return false;
      size = (uint64_t)patch[at] << 8 | patch[at + 1];
      fill = patch[at + 2];
      at += 3;
      rle = true;
    } else if (!need((size_t)size)) {
      return false;
    }
    if (offset + size > kPatchOutputCap) return false;  // capped before growing
    // A record may lie past the current end. Offset 0x100 with size 0x10 needs 0x110 bytes, and
    // resize fills any gap with zeros.
    if (out->size() < offset + size) out->resize((size_t)(offset + size));
    if (rle) {
      memset(out->data() + offset, fill, (size_t)size);
    } else {
      memcpy(out->data() + offset, patch.data() + at, (size_t)size);
      at += (size_t)size;
    }
  }
}

void launcher_model_apply_msu1_patch(LauncherModel *m) {
  if (!m || !m->msu1_offer || !m->msu1_patch_file || !*m->msu1_patch_file || !m->rom_loaded) return;
  std::vector<uint8_t> rom, patch, out;
  if (!platform_read_file(m->rom_path, &rom, (size_t)kLauncherIdentityMaxBytes) ||
      !platform_read_file(m->msu1_patch_file, &patch, (size_t)kPatchOutputCap)) {
    lm_copy(m->error_text, sizeof m->error_text, "The MSU-1 patch could not be read.");
    return;
  }
  if (!launcher_ips_apply(rom, patch, &out)) {
    lm_copy(m->error_text, sizeof m->error_text, "The MSU-1 patch does not apply to this ROM.");
    return;
  }
  const std::string path = m->rom_path;
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // A name whose only dot comes right after the separator has no extension. "roms/game.sfc"
  // becomes "roms/game.msu1.sfc", and "roms/game" becomes "roms/game.msu1".
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string target = has_ext ? path.substr(0, dot) + ".msu1" + path.substr(dot) : path + ".msu1";
  // The length is tested first, so a path that would not fit rom_path with its zero byte leaves no
  // file behind.
  if (target.size() >= sizeof m->rom_path || !platform_atomic_write(target, out.data(), out.size())) {
    lm_copy(m->error_text, sizeof m->error_text, "The patched copy could not be written beside the ROM.");
    return;
  }
  // The handled mark is set before the new ROM is loaded and the offer is cleared after it, so the
  // offer ends up withdrawn whatever the load does to it.
  m->msu1_offer_handled = 1;
  launcher_model_set_rom(m, target.c_str());
  m->msu1_offer = 0;
}
