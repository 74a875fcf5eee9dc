// Content identity: the one operation through which the model takes a game
// file, with its labels, header skip, CRC-32/SHA-256/SHA-1 verdicts, disc
// slots, disc identity and the MSU-1 patch offer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "launcher/model/launcher_checksums.h"
#include "launcher/model/launcher_files.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_text.h"
#include "platform/platform.h"

namespace {

bool is_sbi(const char *path) {
  const size_t n = strlen(path);
  return n >= 4 && path[n - 4] == '.' && lps_streq_ci(path + n - 3, "sbi");
}

int hex_nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool sha1_entry_matches(const char *entry, const char *hex) {
  for (int i = 0; i < 40; i++) {
    const int a = hex_nibble(entry[i]);
    if (a < 0 || a != hex_nibble(hex[i])) return false;
  }
  return entry[40] == 0;
}

// Hashes the image (header skipped) and sets the three verdicts.
void identify(LauncherModel *m, const uint8_t *data, uint64_t size) {
  uint64_t skip = 0;
  if (size > 16 && data[0] == 'N' && data[1] == 'E' && data[2] == 'S' && data[3] == 0x1A)
    skip = 16;
  else if (size > 16 && size % 1024 == 512)
    skip = 512;
  const uint8_t *body = data + skip;
  const uint64_t len = size - skip;
  // Only the digests the host declares are computed: each costs a pass
  // over megabytes before the first frame.
  if (m->crc32_declared) m->crc32_matched = recompui_crc32_compute(body, len) == m->host.expected_crc32;
  if (m->sha256_list && m->sha256_count) {
    uint8_t sha256[32];
    recompui_sha256_compute(body, len, sha256);
    for (uint64_t i = 0; i < m->sha256_count; i++)
      if (!memcmp(m->sha256_list[i], sha256, 32)) m->sha256_matched = 1;
  }
  if (m->sha1_count && m->host.sha1_list) {
    uint8_t sha1[20];
    recompui_sha1_compute(body, len, sha1);
    recompui_sha1_hex(sha1, m->rom_sha1);
    for (uint64_t i = 0; i < m->sha1_count; i++)
      if (m->host.sha1_list[i] && sha1_entry_matches(m->host.sha1_list[i], m->rom_sha1)) m->sha1_matched = 1;
  }
}

void measure_and_identify(LauncherModel *m) {
  uint64_t size = 0;
  const int fd = platform_open_regular(m->rom_path, &size);
  if (fd < 0) return;
  close(fd);
  if (size == 0) return;
  const bool disc = m->profile && m->profile->media_kind == 1;
  // A cartridge above the identity cap is never read: no size, no verdict.
  if (!disc && size > kLauncherIdentityMaxBytes) return;
  snprintf(m->rom_size_label, sizeof m->rom_size_label, "%.2f MB (%ld Mbit)", (double)size / 1048576.0,
           (long)(size >> 17));
  if (disc) return;
  uint8_t *data = nullptr;
  uint64_t got = 0;
  if (!lm_read_whole_file(m->rom_path, &data, &got, kLauncherIdentityMaxBytes)) return;
  if (got == size) identify(m, data, size);
  free(data);
}

void update_disc_slots(LauncherModel *m) {
  if (m->disc_count <= 0) {
    m->disc_selected = -1;
    return;
  }
  if (m->disc_selected < 0 || m->disc_selected >= m->disc_count) m->disc_selected = 0;
  bool matched = false;
  if (m->rom_path[0] && m->disc_table) {
    char rom_stem[128];
    lm_path_stem(m->rom_path, rom_stem);
    for (int i = 0; i < m->disc_count && !matched; i++) {
      const char *cand = m->disc_paths[i][0] ? m->disc_paths[i] : m->disc_table[i].default_path;
      if (!cand || !cand[0]) continue;
      char stem[128];
      lm_path_stem(cand, stem);
      if (!strcmp(cand, m->rom_path) || (rom_stem[0] && stem[0] && !strcmp(stem, rom_stem))) {
        m->disc_selected = i;
        matched = true;
      }
    }
  }
  if (!matched && m->rom_loaded) lm_copy(m->disc_paths[m->disc_selected], kLauncherTextSize, m->rom_path);
  if (m->disc_table) {
    const int n = m->disc_table[m->disc_selected].number;
    m->disc_number = n >= 1 ? n : m->disc_selected + 1;
  } else {
    m->disc_number = 0;
  }
}

void identify_disc(LauncherModel *m) {
  memset(&m->disc, 0, sizeof m->disc);
  if (m->disc_identify && m->rom_loaded) {
    LauncherDiscIdentity id{};
    if (m->disc_identify(m->rom_path, &id)) {
      lm_copy_n(m->disc.serial, sizeof m->disc.serial, id.serial, 15);
      lm_copy_n(m->disc.region, sizeof m->disc.region, id.region, 7);
      m->disc.header_matches = id.header_matches != 0;
      m->disc.verdict = id.verdict;
      m->disc.track_count = id.track_count;
      m->disc.tracks_ok = id.tracks_ok;
      lm_copy_n(m->disc.identity, sizeof m->disc.identity, id.identity, 64);
      lm_copy_n(m->disc.note, sizeof m->disc.note, id.note, 159);
      m->disc.sbi_state = id.sbi_state;
      return;
    }
  }
  if (m->profile && m->profile->disc_identify && m->profile->disc_identify(m, &m->disc)) return;
  if (!m->rom_loaded) return;
  lm_copy(m->disc.serial, sizeof m->disc.serial, "SLUS-00001");
  lm_copy_n(m->disc.region, sizeof m->disc.region, m->subtitle && m->subtitle[0] ? m->subtitle : "NTSC-U", 7);
  m->disc.header_matches = 1;
  m->disc.verdict = 1;
}

}  // namespace

bool lm_generate_accepts(LauncherModel *m) {
  if (!m) return false;
  m->generate_refused = 0;
  m->generate_refusal[0] = 0;
  // Only a cartridge the loader takes is put to the generator.
  if (!m->rom_loaded || m->rom_refused || !m->host.generate_check || (m->profile && m->profile->media_kind == 1))
    return true;
  if (m->host.generate_check(m->rom_path, m->generate_refusal, sizeof m->generate_refusal)) {
    m->generate_refusal[0] = 0;
    return true;
  }
  m->generate_refused = 1;
  if (!m->generate_refusal[0])
    lm_copy(m->generate_refusal, sizeof m->generate_refusal, "The generator cannot take this file.");
  return false;
}

void launcher_model_set_rom(LauncherModel *m, const char *path) {
  if (!m) return;
  if (path && is_sbi(path)) {
    m->error_text[0] = 0;
    if (m->rom_loaded && m->host.sbi_resolve) {
      char out[512] = {};
      if (m->host.sbi_resolve(m->rom_path, path, out, sizeof out, m->error_text, sizeof m->error_text) && out[0] &&
          !is_sbi(out))
        launcher_model_set_rom(m, out);
      return;
    }
    lm_copy(m->error_text, sizeof m->error_text, "Select a supported disc first, then select its matching SBI file.");
    return;
  }
  m->error_text[0] = 0;
  // A cut path would name another file: a path that does not fit loads nothing.
  const bool too_long = path && strlen(path) >= sizeof m->rom_path;
  if (too_long) path = nullptr;
  m->rom_loaded = path && path[0];
  lm_copy(m->rom_path, sizeof m->rom_path, m->rom_loaded ? path : "");
  m->rom_sha1[0] = 0;
  m->prepared_rom[0] = 0;
  m->prepared_sha1[0] = 0;
  m->rom_patch_status[0] = 0;
  lm_copy(m->rom_file_name, sizeof m->rom_file_name, m->rom_loaded ? lm_file_part(m->rom_path) : "(none)");
  m->rom_size_label[0] = 0;
  m->crc32_matched = m->sha256_matched = m->sha1_matched = 0;
  m->rom_refused = 0;
  m->rom_refusal[0] = 0;
  if (m->rom_loaded) measure_and_identify(m);
  // A cartridge the host's loader would not take is named with its reason.
  if (m->rom_loaded && m->host.rom_check && !(m->profile && m->profile->media_kind == 1) &&
      !m->host.rom_check(m->rom_path, m->rom_refusal, sizeof m->rom_refusal)) {
    m->rom_refused = 1;
    if (!m->rom_refusal[0]) lm_copy(m->rom_refusal, sizeof m->rom_refusal, "unable to load rom");
  }
  // The rebuild's own check, so the card can say why before any job starts.
  lm_generate_accepts(m);
  if (!m->rom_size_label[0]) lm_copy(m->rom_size_label, sizeof m->rom_size_label, "--");
  update_disc_slots(m);
  if (m->profile && m->profile->media_kind == 1) identify_disc(m);
  m->msu1_offer = m->offers_msu1 && m->host.msu1_patch_file && m->host.msu1_patch_file[0] && m->rom_loaded &&
                  m->crc32_matched && !m->msu1_offer_handled;
  if (m->uses_bios && (m->host.bios_check || m->host.bios_check_full)) launcher_model_refresh_bios_status(m);
  if (too_long) lm_copy(m->error_text, sizeof m->error_text, "That file's path is too long to load.");
}
