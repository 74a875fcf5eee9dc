// The launcher's cache files and file helpers: the one-line rom.cfg,
// disc.cfg and bios.cfg in the working and executable directories, whole
// file reads, safe copies, file-name comparison and path stems.
#include "launcher/model/launcher_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_text.h"
#include "platform/platform.h"
#include "services/host_paths.h"

namespace {

// The folder part of a path up to its last '/' or '\\' (exclusive), or "".
std::string folder_of(const char *path) {
  const char *file = lm_file_part(path);
  if (file == path) return "";
  // The extra 1 drops the separator: "games/a.sfc" gives "games".
  return std::string(path, (size_t)(file - path - 1));
}

// Set by lm_set_program_dir; while it is empty, the folder is worked out again on each call.
std::string g_program_dir;

// A null or empty value removes that file, so a cleared choice does not come back from an older
// cache.
void write_three(const char *folder, const char *game, const char *disc, const char *bios) {
  lm_write_sidecar_in_dir(folder, "rom.cfg", game);
  lm_write_sidecar_in_dir(folder, "disc.cfg", disc);
  lm_write_sidecar_in_dir(folder, "bios.cfg", bios);
}

const char *effective_disc_path(const LauncherModel *m, int i) { return launcher_model_disc_path(m, i); }

}  // namespace

void lm_set_program_dir(const char *dir) { g_program_dir = dir ? dir : ""; }

// The run's directory, where the host itself reads rom.cfg: the
// executable's unless start-up pinned another.
std::string lm_program_dir() {
  if (!g_program_dir.empty()) return g_program_dir;
  char path[1100];
  if (!tarvex_run_file_path("rom.cfg", path, sizeof path)) return "";
  return folder_of(path);
}

int lm_file_opens(const char *path) {
  if (!path || !path[0]) return 0;
  // Opening is the whole test, so the answer holds only for the moment of the call.
  FILE *f = platform_fopen_regular(path);
  if (!f) return 0;
  fclose(f);
  return 1;
}

int lm_cache_candidate_path(const char *folder, const char *name, char *buf, size_t size) {
  if (!name || !name[0] || !buf || !size) return 0;
  const size_t len = strlen(name);
  // A name that already holds a separator or a drive prefix such as "C:" is used as it stands, and
  // the folder is ignored.
  const bool is_path = strchr(name, '/') || strchr(name, '\\') || (len > 2 && name[1] == ':');
  int n;
  if (is_path || !folder || !folder[0])
    n = snprintf(buf, size, "%s", name);
  else
    n = snprintf(buf, size, "%s/%s", folder, name);
  // A path that did not fit is emptied and refused, since a cut-off path could name a different
  // file.
  if (n < 1 || (size_t)n >= size) {
    buf[0] = 0;
    return 0;
  }
  return 1;
}

bool lm_write_sidecar_in_dir(const char *folder, const char *name, const char *value) {
  if (!name || !name[0]) return false;
  char path[1100];
  int n;
  // Only the file part of the name is kept, so the file lands in the given folder, or in the
  // working directory without one.
  if (folder && folder[0]) {
    const size_t fl = strlen(folder);
    const bool sep = folder[fl - 1] == '/' || folder[fl - 1] == '\\';
    n = snprintf(path, sizeof path, "%s%s%s", folder, sep ? "" : "/", lm_file_part(name));
  } else {
    n = snprintf(path, sizeof path, "%s", lm_file_part(name));
  }
  if (n < 1 || (size_t)n >= sizeof path) return false;
  // Nothing to store means that the file is removed. One that does not exist counts as success,
  // because remove reports no error for it.
  if (!value || !value[0]) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return !ec;
  }
  std::string text = value;
  text += '\n';
  return platform_atomic_write(path, text.data(), text.size());
}

int lm_try_cached_rom_name(const char *cache_name, char *out, size_t out_size) {
  if (!cache_name || !cache_name[0] || !out || out_size < 2) return 0;
  const std::string exe_dir = lm_program_dir();
  // The null entry is the working directory, which is tried before the program folder.
  const char *folders[2] = {nullptr, exe_dir.c_str()};
  for (int i = 0; i < 2; i++) {
    if (i == 1 && exe_dir.empty()) break;
    char candidate[1100];
    if (!lm_cache_candidate_path(folders[i], cache_name, candidate, sizeof candidate)) continue;
    FILE *f = platform_fopen_bounded(candidate, 1 << 16);
    if (!f) continue;
    char line[1024];
    const bool got = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    if (!got) continue;
    size_t len = strlen(line);
    while (len && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
    // Only the first line counts, so a disc list yields its first disc. A name that is empty, too
    // long for the caller or no longer opens sends the search to the next folder.
    if (!len || len >= out_size || !lm_file_opens(line)) continue;
    memcpy(out, line, len + 1);
    return 1;
  }
  return 0;
}

int lm_persist_setup_sidecars(LauncherModel *m) {
  const std::string exe_dir = lm_program_dir();
  // A null model stands for no setup at all: all three files are removed from both folders.
  if (!m) {
    write_three(nullptr, nullptr, nullptr, nullptr);
    if (!exe_dir.empty()) write_three(exe_dir.c_str(), nullptr, nullptr, nullptr);
    return 0;
  }
  const char *game = m->rom_path[0] ? m->rom_path : nullptr;
  const char *bios = m->uses_bios && m->bios_path[0] ? m->bios_path : nullptr;
  std::string disc = game ? game : "";
  // Several discs are stored one path per line. If the list is too long or none of the discs
  // opens, disc.cfg gets the game path alone, as it does for a single disc.
  if (m->disc_count > 1) {
    std::string joined;
    bool any_opens = false;
    for (int i = 0; i < m->disc_count; i++) {
      if (i) joined += '\n';
      const char *p = effective_disc_path(m, i);
      joined += p;
      any_opens = any_opens || lm_file_opens(p);
    }
    if (joined.size() <= 4158 && any_opens) disc = joined;
  }
  // A game file the host's loader refused is never cached: rom.cfg and
  // disc.cfg keep naming what they named, and only the BIOS choice is kept.
  const bool refused = m->rom_loaded && m->rom_refused;
  if (!m->host_keeps_setup_paths) {
    auto write = [&](const char *folder) {
      if (refused) lm_write_sidecar_in_dir(folder, "bios.cfg", bios);
      else write_three(folder, game, disc.c_str(), bios);
    };
    write(nullptr);
    if (!exe_dir.empty()) write(exe_dir.c_str());
    // A prepared game file gets the same files in its own folder as well, unless that folder's
    // path is empty or longer than 1023 characters.
    if (m->prepared_output[0]) {
      const std::string out_dir = folder_of(m->prepared_output);
      if (!out_dir.empty() && out_dir.size() <= 1023) write(out_dir.c_str());
    }
  }
  // The host's own store is not told about a refused game either.
  if (refused) return 0;
  if (m->disc_count > 1 && m->host.disc_set_persist) {
    const char *paths[8];
    // Limited to the size of `paths`, so the host receives at most 8 discs although the joined
    // text may list more.
    const int n = m->disc_count < 8 ? m->disc_count : 8;
    for (int i = 0; i < n; i++) paths[i] = effective_disc_path(m, i);
    // A host that takes disc sets is called here instead of setup_persist, never both, and its
    // answer becomes the result.
    return m->host.disc_set_persist(m->host.persist_user, paths, n, bios ? bios : "");
  }
  if (m->host.setup_persist) return m->host.setup_persist(m->host.persist_user, game ? game : "", bios ? bios : "");
  return 0;
}

void lm_persist_cart_rom(LauncherModel *m) {
  // Covers single cartridge games only; setups and disc sets are stored by
  // lm_persist_setup_sidecars.
  if (!m || m->setup_enabled || m->disc_count > 1) return;
  if (m->profile && m->profile->media_kind == 1) return;
  if (!m->rom_path[0] || m->rom_refused || !lm_file_opens(m->rom_path)) return;
  const bool any = m->crc32_declared || m->sha256_count || m->sha1_count;
  // When checksums are declared, only a verified file is remembered. With none declared, opening
  // is enough.
  if (any && !launcher_model_rom_verified(m)) return;
  std::error_code ec;
  // Stored as an absolute path so that it still resolves when a later run starts in another
  // working directory.
  const std::string full = std::filesystem::absolute(m->rom_path, ec).lexically_normal().string();
  // 1023 characters is the longest line that lm_try_cached_rom_name can read back whole.
  if (ec || full.empty() || full.size() > 1023) return;
  const char *name = m->host.rom_cache_name && m->host.rom_cache_name[0] ? m->host.rom_cache_name : "rom.cfg";
  const bool is_path = strchr(name, '/') || strchr(name, '\\');
  // A cache name holding a folder is written exactly there. The program folder then gets a copy
  // under the bare file name.
  if (is_path) {
    std::string text = full + "\n";
    platform_atomic_write(name, text.data(), text.size());
  } else {
    lm_write_sidecar_in_dir(nullptr, name, full.c_str());
  }
  const std::string exe_dir = lm_program_dir();
  if (!exe_dir.empty()) lm_write_sidecar_in_dir(exe_dir.c_str(), name, full.c_str());
}

int lm_read_whole_file(const char *path, uint8_t **out, uint64_t *out_size, uint64_t max_size) {
  if (!out || !out_size) return 0;
  *out = nullptr;
  *out_size = 0;
  if (!path || !path[0]) return 0;
  std::vector<uint8_t> bytes;
  if (!platform_read_file(path, &bytes, (size_t)max_size)) return 0;
  // At least one byte is allocated, so an empty file succeeds with a non-null buffer and size 0.
  // The caller releases it with free.
  uint8_t *buf = static_cast<uint8_t *>(malloc(bytes.empty() ? 1 : bytes.size()));
  if (!buf) return 0;
  if (!bytes.empty()) memcpy(buf, bytes.data(), bytes.size());
  *out = buf;
  *out_size = bytes.size();
  return 1;
}

bool lm_copy_file(const char *source, const char *destination) {
  if (!source || !source[0] || !destination || !destination[0]) return false;
  std::vector<uint8_t> bytes;
  // The source is read whole, up to 256 MiB, before the destination is touched, so a failed read
  // leaves an existing destination as it was.
  if (!platform_read_file(source, &bytes, (size_t)(256u << 20))) return false;
  return platform_atomic_write(destination, bytes.data(), bytes.size());
}

bool lm_make_parent_dirs(const char *path) {
  if (!path || !path[0]) return false;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return true;  // a bare name lands in the working folder
  std::filesystem::path prefix;
  for (const std::filesystem::path &part : parent) {
    // Works from the outermost folder inwards: for "a/b/c.cfg" it makes "a", then "a/b". Folders
    // made before a failure stay.
    prefix /= part;
    if (!platform_is_directory(prefix.string()) && !platform_make_dir(prefix.string())) return false;
  }
  return true;
}

int lm_same_cache_name(const char *a, const char *b) {
  if (!a || !a[0] || !b || !b[0]) return 0;
  // Folders and letter case are ignored, so "x/ROM.cfg" and "rom.cfg" count as the same name.
  return lps_streq_ci(lm_file_part(a), lm_file_part(b));
}

int lm_path_stem(const char *path, char out[128]) {
  out[0] = 0;
  const char *name = lm_file_part(path);
  if (!name[0]) return 0;
  size_t len = strlen(name);
  const char *dot = strrchr(name, '.');
  // Only the last extension goes, and a leading dot is not one: "Game.v1.SFC" gives "game.v1",
  // while ".cfg" stays whole.
  if (dot && dot != name) len = (size_t)(dot - name);
  if (len > 127) len = 127;
  for (size_t i = 0; i < len; i++) {
    // Only A to Z change; the bytes of other characters are copied as they are.
    const char c = name[i];
    out[i] = c >= 'A' && c <= 'Z' ? (char)(c + 32) : c;
  }
  out[len] = 0;
  return (int)len;
}

void lm_inspect_tpak(LauncherModel *m, int port) {
  if (!m || port < 0 || port > 3) return;
  // Cleared before the early returns, so an emptied path or a failed inspection does not leave the
  // previous cartridge's data on show.
  memset(&m->tpak[port], 0, sizeof m->tpak[port]);
  const char *rom = m->settings.tpak_rom_path[port];
  if (!m->host.tpak_inspect || !rom[0]) return;
  LauncherTpakInfo info{};
  const char *save = m->settings.tpak_save_path[port][0] ? m->settings.tpak_save_path[port] : nullptr;
  // The result goes through a local record and is stored only on success, so `valid` is never set
  // beside partly filled data.
  if (m->host.tpak_inspect(rom, save, &info, m)) {
    m->tpak[port].info = info;
    m->tpak[port].valid = 1;
  }
}
