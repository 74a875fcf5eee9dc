// Peripherals and extras of the launcher model: memory cards, multitap,
// virtual stylus, transfer paks, audio device, save RAM, MSU-1, solar
// sensor, display extras, light gun and the game password record.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/binds/launcher_binds.h"
#include "launcher/model/launcher_files.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_text.h"
#include "launcher/model/memcard_format.h"
#include "services/save_slots.h"
#include "platform/platform.h"

namespace {

// Reload compares all eight bytes, the closing zero included, and commit writes the same eight, so
// a change here makes records already saved unreadable.
const uint8_t kLmZqlPassMagic[8] = {'Z', 'Q', 'L', 'P', 'A', 'S', 'S', 0};
// Layout of the record: magic at bytes 0 to 7, the value 1 at byte 8, twelve digits at bytes 9 to
// 20 and the check byte at 21, which makes 22 bytes. Reload and commit both use these offsets as
// plain numbers and must change together.
constexpr int kPasswordRecordSize = 22;


// Fills the card's scan results from the host's inspection. With no inspection hook, an empty path
// or a failed call it returns without touching them, so the caller has to reset them beforehand,
// as store_card_path does.
void inspect_card(LauncherModel *m, int card) {
  const char *path = m->settings.memcard_path[card];
  if (!m->host.memcard_inspect || !path[0]) return;
  LauncherMemcardInfo info{};
  if (!m->host.memcard_inspect(path, &info)) return;
  uint16_t mask = 0;
  // Bit i stands for block i, so used blocks 0 and 3 give 0x0009; fifteen blocks leave the top bit
  // clear.
  for (int i = 0; i < 15; i++)
    if (info.block_used[i]) mask |= (uint16_t)(1u << i);
  m->memcard_in_use[card] = mask;
  // Marks that the mask came from a real inspection. It is set even when the card is reported as
  // not ok; that result is kept apart in memcard_ok.
  m->memcard_scanned[card] = 1;
  m->memcard_ok[card] = info.ok != 0;
}

// Common end of choosing a card and creating one. The caller has checked the card index and the
// path.
void store_card_path(LauncherModel *m, int card, const char *path) {
  lm_copy(m->settings.memcard_path[card], kLauncherTextSize, path);
  // Reset before the inspection, which may return early; otherwise the results of the previous
  // card would be shown for the new path.
  m->memcard_fresh[card] = m->memcard_scanned[card] = m->memcard_ok[card] = 0;
  m->memcard_in_use[card] = 0;
  inspect_card(m, card);
}

// Number of players the current settings allow, from 1 to 8. A psx profile with four players gives
// 2 while the multitap is off and 4 once it is on; other profiles ignore the multitap setting.
int player_limit(const LauncherModel *m) {
  int n = lm_clamp(m->player_count, 1, 8);
  if (launcher_profile_is(m, "psx") && n > 2 && !m->settings.multitap) n = 2;
  return n;
}

// Copies src without the spaces and tabs at its ends; those inside stay, so "  12 34\t" becomes
// "12 34". A null src gives an empty string, and a string of blanks ends with length 0.
void trim_copy(char *dst, size_t cap, const char *src) {
  if (!src) {
    dst[0] = 0;
    return;
  }
  while (*src == ' ' || *src == '\t') src++;
  size_t n = strlen(src);
  while (n && (src[n - 1] == ' ' || src[n - 1] == '\t')) n--;
  // The length is passed on because src still has its trailing blanks and no terminator at the
  // trimmed end.
  lm_copy_n(dst, cap, src, n);
}

// Check byte over twelve digit values (1 to 8, not characters), kept to eight bits at each step.
// The position of a digit counts: a start of 1, 2 gives 0x9B, then 155 * 33 = 5115, which is 0xFB
// in eight bits, and 0xFB ^ 2 = 0xF9; a start of 2, 1 gives 0x99.
uint8_t password_check(const uint8_t digits[12]) {
  uint8_t h = digits[0] ^ 0x9A;
  for (int i = 1; i < 12; i++) h = (uint8_t)((h * 33) ^ digits[i]);
  return h;
}

}  // namespace

// Memory cards.

unsigned launcher_model_memcard_blocks_used(LauncherModel *m, int card) {
  // The result is a bit mask of used blocks, not a number of blocks. A finished scan comes first.
  if (!m || card < 0 || card > 1) return 0;
  if (m->memcard_scanned[card]) return m->memcard_in_use[card];
  // A freshly formatted card counts as empty. So does one the host could inspect but has no scan
  // for, so the profile's counter is asked only when the host has no inspection hook.
  if (m->memcard_fresh[card] || m->host.memcard_inspect) return 0;
  if (m->profile && m->profile->memcard_counter) {
    uint16_t mask = 0;
    if (m->profile->memcard_counter(m, card, &mask)) return mask;
  }
  return card == 0 ? 37 : 9;
}

void launcher_model_set_memcard_path(LauncherModel *m, int card, const char *path) {
  // A refused path leaves the stored path and its scan results as they were.
  if (!m || card < 0 || card > 1 || !lm_path_fits(m, path)) return;
  store_card_path(m, card, path);
}

void launcher_model_toggle_memcard(LauncherModel *m, int card) {
  if (!m || card < 0 || card > 1) return;
  m->settings.memcard_enabled[card] = m->settings.memcard_enabled[card] ? 0 : 1;
}

// Formats the file first and stores its path only when that reports 0, so a failed format leaves
// the card slot on its former path.
void launcher_model_new_memcard(LauncherModel *m, int card, const char *path) {
  if (!m || card < 0 || card > 1 || !path || !lm_path_fits(m, path)) return;
  if (recompui_memcard_format_file(path) != 0) return;
  store_card_path(m, card, path);
  // Has to follow store_card_path, which clears this flag.
  m->memcard_fresh[card] = 1;
}

// Multitap and player counts.

int launcher_model_multitap_available(const LauncherModel *m) { return m && m->player_count > 2 && launcher_profile_is(m, "psx"); }

// The setting alone does not count: one left on from another game reads as off when this profile
// has no multitap or at most two players.
int launcher_model_multitap_enabled(const LauncherModel *m) {
  return launcher_model_multitap_available(m) && m->settings.multitap;
}

void launcher_model_toggle_multitap(LauncherModel *m) {
  if (!m || m->player_count < 3 || !launcher_profile_is(m, "psx")) return;
  m->settings.multitap = m->settings.multitap ? 0 : 1;
  // The number of player tabs after the switch: up to 8 with the multitap, 2 without.
  const int limit = m->settings.multitap ? (m->player_count > 8 ? 8 : m->player_count) : 2;
  // Tabs count from 0. Switching off while tab 3 is open gives limit 2 and moves to tab 1, so no
  // tab of a vanished player stays selected.
  if (m->config_tab >= limit) m->config_tab = limit - 1;
}

int launcher_model_multitap_analog_available(const LauncherModel *m) {
  return m && m->player_count > 2 && launcher_profile_is(m, "psx") &&
         (m->analog_offered || m->default_pad_mode != 2);  // the host's default, not the profile's
}

int launcher_model_multitap_analog_enabled(const LauncherModel *m) {
  return launcher_model_multitap_analog_available(m) && m->settings.multitap_analog;
}

void launcher_model_toggle_multitap_analog(LauncherModel *m) {
  if (launcher_model_multitap_analog_available(m)) m->settings.multitap_analog = m->settings.multitap_analog ? 0 : 1;
}

int launcher_model_visible_player_count(const LauncherModel *m) { return m ? player_limit(m) : 1; }

// The result is between 2 and 8 on every path, also for a null model or a single-player game.
int launcher_model_netplay_room_max_players(const LauncherModel *m, int flag) {
  if (!m) return 2;
  if (m->netplay_enabled && m->host.netplay && m->host.netplay->slots[116]) {
    // The slot is an untyped entry in the host's table, so this cast must match the signature of
    // the function the host puts at index 116; the language does not check it.
    auto fn = reinterpret_cast<int (*)(void *, int)>(m->host.netplay->slots[116]);
    const int n = fn(m->host.netplay->user_data, flag != 0);
    // An answer of 1 or less is not taken as a room size; the game's own player count decides
    // instead.
    if (n > 1) return n > 8 ? 8 : n;
  }
  return m->player_count <= 1 ? 2 : (m->player_count > 8 ? 8 : m->player_count);
}

// Ports that can take a pak: the visible players, cut to the accessory limit unless the profile
// opens every port. Four players with a limit of 1 give 1 port. The last clamp turns a negative
// limit into 0 and keeps the result within four ports.
int launcher_model_pak_ports(const LauncherModel *m) {
  if (!m) return 0;
  int n = player_limit(m);
  if (!(m->profile && m->profile->paks_on_every_port) && n > m->accessory_port_limit) n = m->accessory_port_limit;
  return lm_clamp(n, 0, 4);
}

// Virtual stylus.

int launcher_model_virtual_stylus_available(const LauncherModel *m) { return m && m->offers_virtual_stylus; }

// Zero and above mean on and a negative value means off, so a setting still at 0 counts as on
// where the stylus is offered.
int launcher_model_virtual_stylus_enabled(const LauncherModel *m) {
  return launcher_model_virtual_stylus_available(m) && m->settings.virtual_stylus >= 0;
}

void launcher_model_toggle_virtual_stylus(LauncherModel *m) {
  if (!launcher_model_virtual_stylus_available(m)) return;
  // The first toggle from 0 therefore goes to -1. Both results are non-zero, which keeps an
  // explicit choice apart from an untouched setting.
  m->settings.virtual_stylus = m->settings.virtual_stylus >= 0 ? -1 : 1;
}

// Transfer paks.

namespace {
// Guards the functions that change a port. The upper bound follows the current player count and
// settings, so a port accepted once can be refused later.
bool pak_port_ok(const LauncherModel *m, int port) {
  return m && port >= 0 && port < launcher_model_pak_ports(m);
}
}  // namespace

void launcher_model_set_tpak_rom(LauncherModel *m, int port, const char *path) {
  if (!pak_port_ok(m, port) || !lm_path_fits(m, path)) return;
  lm_copy(m->settings.tpak_rom_path[port], kLauncherTextSize, path);
  // Choosing a ROM switches the pak on even if it had been switched off by hand. An empty path
  // leaves the switch as it is.
  if (m->settings.tpak_rom_path[port][0]) m->settings.tpak_port[port] = 1;
  // Comes last, so that the inspection sees the new path and switch.
  lm_inspect_tpak(m, port);
}

void launcher_model_set_tpak_save(LauncherModel *m, int port, const char *path) {
  if (!pak_port_ok(m, port) || !lm_path_fits(m, path)) return;
  lm_copy(m->settings.tpak_save_path[port], kLauncherTextSize, path);
  lm_inspect_tpak(m, port);
}

void launcher_model_clear_tpak(LauncherModel *m, int port) {
  if (!pak_port_ok(m, port)) return;
  m->settings.tpak_rom_path[port][0] = 0;
  m->settings.tpak_save_path[port][0] = 0;
  // Back to 0, the state that follows the ROM path, and not to -1; with the path now empty it
  // reads as off.
  m->settings.tpak_port[port] = 0;
  lm_inspect_tpak(m, port);
}

// The switch has three states: positive is on, negative is off, and 0 is on exactly when a ROM
// path is set. Only the range 0 to 3 is checked here, so ports beyond the current player count can
// be asked about too.
int launcher_model_tpak_enabled(const LauncherModel *m, int port) {
  if (!m || port < 0 || port > 3) return 0;
  const int s = m->settings.tpak_port[port];
  if (s > 0) return 1;
  if (s == 0) return m->settings.tpak_rom_path[port][0] != 0;
  return 0;
}

void launcher_model_toggle_tpak(LauncherModel *m, int port) {
  if (!pak_port_ok(m, port)) return;
  // Flips what the user sees, not the raw value: a port at 0 with a ROM set reads as on, so it
  // becomes -1.
  m->settings.tpak_port[port] = launcher_model_tpak_enabled(m, port) ? -1 : 1;
}

// Audio device.

void launcher_model_set_audio_device(LauncherModel *m, const char *name) {
  if (m) lm_copy(m->settings.audio_device, sizeof m->settings.audio_device, name);
}

const char *launcher_model_audio_device_label(const LauncherModel *m) {
  // An empty name stands for the system's default device, so storing an empty name is the way back
  // to it.
  if (!m || !m->settings.audio_device[0]) return "(system default)";
  return m->settings.audio_device;
}

// Save RAM: an import must be an image of the cartridge's save RAM size;
// the old save is only replaced or removed once its .bak copy was read back
// equal, and only while this instance may write the saves folder; the
// import lands through a temporary file and a rename. A save path that is a
// symbolic link is written through: the file it names is replaced (or
// removed), its .bak lies beside that file, and the link stays.

namespace {

namespace fs = std::filesystem;

// Upper limit of 256 MiB for reading an existing save. A save that cannot be read within it is
// neither replaced nor removed, since no backup can be made of it.
constexpr size_t kSaveReadCap = 256u << 20;

void refuse(LauncherModel *m, const char *text) { lm_copy(m->error_text, sizeof m->error_text, text); }

// The file the save path names: the path itself, or where its links lead
// (the last one may name a file not made yet), as the game's own writes
// follow them. Empty when the links go round or run too long.
std::string file_behind_links(const char *path) {
  std::string target;
  // An empty result is the failure signal. Callers must test it before adding a suffix, or ".bak"
  // alone would name a file in the working directory.
  return platform_write_target(path, &target) ? target : std::string();
}

// Keeps the save's bytes as "<save>.bak" and reads the copy back; true only
// when the backup holds the same bytes.
bool backup_verified(LauncherModel *m, const std::string &save, const std::vector<uint8_t> &original) {
  const std::string bak = save + ".bak";
  std::vector<uint8_t> copy;
  // The steps run in this order and the first failure ends them. There is one backup name per
  // save, so each new backup replaces the one before. The read limit leaves one byte to spare, so
  // a copy that is one byte too long can still be read and then fails the comparison.
  if (!platform_atomic_write(bak, original.data(), original.size()) ||
      !platform_read_file(bak, &copy, original.size() + 1) || copy != original) {
    refuse(m, "The save file could not be backed up; it was kept unchanged.");
    return false;
  }
  return true;
}

// Whether this instance may write the saves folder (the host takes it for
// this run when it is free); false with the refusal in error_text.
bool save_folder_ours(LauncherModel *m, const char *action, const char *kept) {
  // A host without this hook sets no restriction.
  if (!m->host.save_dir_claim) return true;
  // Starts empty, so a host that gives no reason leads to the general wording below, for example
  // "Import refused: another instance owns the saves folder. The current save was kept."
  char why[160] = "";
  if (m->host.save_dir_claim(why, sizeof why)) return true;
  snprintf(m->error_text, sizeof m->error_text, "%s refused: %s. %s", action,
           why[0] ? why : "another instance owns the saves folder", kept);
  return false;
}

// The save RAM size of the cartridge whose ROM the card shows; false with
// the refusal in error_text (no ROM, a ROM the loader refuses, no save RAM).
bool cartridge_sram_size(LauncherModel *m, size_t *size) {
  const char *rom = launcher_model_effective_rom_path(m);
  if (!m->rom_loaded || !rom[0]) {
    refuse(m, "Import refused: no ROM is loaded, so the cartridge's save RAM size is not known. The current save "
              "was kept.");
    return false;
  }
  // Without the host's answer there is no size to compare with, so the import stops here and does
  // not accept a file of unknown fit.
  if (!m->host.sram_size) {
    refuse(m, "Import refused: the cartridge's save RAM size is not known. The current save was kept.");
    return false;
  }
  uint32_t n = 0;
  char why[160] = "";
  if (!m->host.sram_size(rom, &n, why, sizeof why)) {
    snprintf(m->error_text, sizeof m->error_text, "Import refused: %s. The current save was kept.",
             why[0] ? why : "the ROM loader refuses this ROM");
    return false;
  }
  // A size of 0 is a successful answer and needs its own refusal: an empty file would otherwise
  // match it and pass the size check.
  if (n == 0) {
    refuse(m, "Import refused: this ROM's cartridge has no save RAM. The current save was kept.");
    return false;
  }
  *size = n;
  return true;
}

}  // namespace

// Checks the chosen file fully before claiming the saves folder, then backs up the old save and
// only then writes. Returns 1 when the chosen bytes are the current save at the end, also if they
// were before. A missing save path or chosen path returns 0 without touching error_text.
int launcher_model_import_sram(LauncherModel *m, const char *path) {
  if (!m || !m->host.save_path || !m->host.save_path[0] || !path || !path[0]) return 0;
  m->error_text[0] = 0;
  size_t want = 0;
  if (!cartridge_sram_size(m, &want)) return 0;
  std::vector<uint8_t> chosen;
  if (!platform_read_file(path, &chosen, want)) {
    // errno is taken at once, because the calls that follow may change it.
    const bool too_big = errno == EFBIG;  // more than the save RAM holds
    std::error_code ec;
    const uintmax_t got = fs::file_size(path, ec);
    // If the size cannot be determined, the message falls back to the general one about a file
    // that could not be read.
    if (too_big && !ec) {
      snprintf(m->error_text, sizeof m->error_text,
               "Import refused: the chosen file holds %ju bytes, but this cartridge's save RAM is %zu bytes. The "
               "current save was kept.",
               got, want);
    } else {
      refuse(m, "The chosen save could not be read; the current save was kept.");
    }
    return 0;
  }
  // Larger files have already failed in the read, so this catches shorter ones: 8000 bytes for a
  // save RAM of 8192 are refused and not padded.
  if (chosen.size() != want) {
    snprintf(m->error_text, sizeof m->error_text,
             "Import refused: the chosen file holds %zu bytes, but this cartridge's save RAM is %zu bytes. The "
             "current save was kept.",
             chosen.size(), want);
    return 0;
  }
  if (!save_folder_ours(m, "Import", "The current save was kept.")) return 0;
  const std::string save = file_behind_links(m->host.save_path);
  if (save.empty()) {
    refuse(m, "The save path's links cannot be followed; nothing was imported.");
    return 0;
  }
  std::vector<uint8_t> current;
  if (platform_read_file(save, &current, kSaveReadCap)) {
    if (current == chosen) return 1;  // already the current save: nothing changes, the .bak included
    // Nothing has been written to the save itself up to here, so a failed backup leaves it
    // untouched.
    if (!backup_verified(m, save, current)) return 0;
  } else if (errno != ENOENT && errno != ENOTDIR) {  // a missing save (or folder) is no save yet
    refuse(m, "The save file could not be read; nothing was changed.");
    return 0;
  }
  // Before the game's first run its save folder may not exist yet.
  if (!lm_make_parent_dirs(save.c_str()) || !platform_atomic_write(save, chosen.data(), chosen.size())) {
    refuse(m, "The chosen save could not be imported; the old save was kept.");
    return 0;
  }
  std::error_code ec;
  // Takes away the mark of an earlier clear, which would label this save as removed on purpose. It
  // happens after the write, so a failed import keeps the mark. A missing mark is no error, and a
  // failure to delete it does not change the result.
  fs::remove(save + kRtlSramClearedSuffix, ec);  // a save is there again
  return 1;
}

// Returns 1 once no save is there, including when there was none to begin with.
int launcher_model_clear_sram(LauncherModel *m) {
  if (!m || !m->host.save_path || !m->host.save_path[0]) return 0;
  m->error_text[0] = 0;
  const std::string save = file_behind_links(m->host.save_path);
  if (save.empty()) {
    refuse(m, "The save path's links cannot be followed; the save was kept.");
    return 0;
  }
  std::error_code ec;
  // Checked before the folder is claimed: with no save there is nothing to back up and no mark to
  // make. Only a definite "not found" ends here; any other status problem goes on to the read
  // below, which reports it.
  if (fs::symlink_status(save, ec).type() == fs::file_type::not_found) return 1;
  if (!save_folder_ours(m, "Clear", "The save was kept.")) return 0;
  std::vector<uint8_t> current;
  if (!platform_read_file(save, &current, kSaveReadCap)) {
    refuse(m, "The save file could not be read; nothing was changed.");
    return 0;
  }
  if (!backup_verified(m, save, current)) return 0;
  // The mark tells the game's start that the save went on purpose, so that
  // it does not take the ".bak" back as a lost save's; it is made first, so
  // a save that is gone always has it.
  const std::string mark = save + kRtlSramClearedSuffix;
  static const char kMarkText[] = "Cleared in the launcher; the last save is in the .bak beside this file.\n";
  // The length leaves out the string's closing zero, so the mark is a plain text file.
  if (!platform_atomic_write(mark, kMarkText, sizeof kMarkText - 1)) {
    refuse(m, "The save could not be cleared (no room for its mark); it was kept.");
    return 0;
  }
  if (!fs::remove(save, ec) || ec) {
    // The save was not removed, so its mark must not stay behind and describe it as cleared.
    fs::remove(mark, ec);
    refuse(m, "The save file could not be removed; it was kept.");
    return 0;
  }
  return 1;
}

// MSU-1.

void launcher_model_toggle_msu1(LauncherModel *m) {
  if (m && m->offers_msu1) m->settings.msu1_enabled = m->settings.msu1_enabled ? 0 : 1;
}

void launcher_model_set_msu1_dir(LauncherModel *m, const char *dir) {
  // Unlike the toggle, this stores the folder whether or not MSU-1 is offered.
  if (m && lm_path_fits(m, dir)) lm_copy(m->settings.msu1_dir, sizeof m->settings.msu1_dir, dir);
}

// Solar sensor.

void launcher_model_set_solar_zip(LauncherModel *m, const char *text) {
  if (m && m->offers_solar) trim_copy(m->settings.solar_zip, sizeof m->settings.solar_zip, text);
}

void launcher_model_set_solar_country(LauncherModel *m, const char *text) {
  if (m && m->offers_solar) trim_copy(m->settings.solar_country, sizeof m->settings.solar_country, text);
}

void launcher_model_set_solar_source(LauncherModel *m, int source) {
  // Any non-zero source is stored as 1.
  if (m && m->offers_solar) m->settings.solar_source = source != 0;
}

void launcher_model_set_solar_manual_step(LauncherModel *m, int step) {
  if (m && m->offers_solar) m->settings.solar_manual_step = lm_clamp(step, 0, 8);
}

void launcher_model_set_solar_full_sun(LauncherModel *m, int value) {
  // Values outside the range move to the nearest end: 250 becomes 300 and 5000 becomes 1200.
  if (m && m->offers_solar) m->settings.solar_full_sun = lm_clamp(value, 300, 1200);
}

// Display extras.

void launcher_model_toggle_integer_scale(LauncherModel *m) {
  if (m && m->offers_integer_scale) m->settings.integer_scale = m->settings.integer_scale ? 0 : 1;
}

void launcher_model_toggle_hdpack(LauncherModel *m) {
  if (m && m->offers_hd_pack) m->settings.hd_pack = m->settings.hd_pack ? 0 : 1;
}

void launcher_model_set_hdpack_dir(LauncherModel *m, const char *dir) {
  if (m && lm_path_fits(m, dir)) lm_copy(m->settings.hd_pack_dir, sizeof m->settings.hd_pack_dir, dir);
}

// Light gun.

namespace {
// Passes on a light gun switch that the caller has already flipped. If the host does not own the
// inputs, both current values go to the binds and the mouse argument plays no part. Otherwise only
// the changed one is stored as an override, 1 for on and -1 for off, and the other override stays
// as it was.
void zapper_changed(LauncherModel *m, bool mouse) {
  if (!m->host_owns_inputs) {
    launcher_binds_set_zapper(m->zapper_mouse, m->zapper_crosshair);
    return;
  }
  if (mouse)
    m->settings.zapper_mouse_override = m->zapper_mouse ? 1 : -1;
  else
    m->settings.zapper_crosshair_override = m->zapper_crosshair ? 1 : -1;
}
}  // namespace

void launcher_model_toggle_zapper_mouse(LauncherModel *m) {
  if (!m || !m->zapper_enabled) return;
  // Must come before zapper_changed, which reads the new value from the model.
  m->zapper_mouse = !m->zapper_mouse;
  zapper_changed(m, true);
}

void launcher_model_toggle_zapper_crosshair(LauncherModel *m) {
  if (!m || !m->zapper_enabled) return;
  m->zapper_crosshair = !m->zapper_crosshair;
  zapper_changed(m, false);
}

// Game password.

void launcher_model_password_reload(LauncherModel *m) {
  if (!m) return;
  // Cleared first, so each early return below leaves an empty text and no password from an earlier
  // load.
  m->password_text[0] = 0;
  // A configured save record wins over the text file. If its record is missing or invalid the text
  // stays empty; the text file is not tried.
  if (m->host.password_save && m->host.password_save[0]) {
    FILE *f = platform_fopen_regular(m->host.password_save);
    if (!f) return;
    uint8_t rec[kPasswordRecordSize];
    // An offset of 0 or less reads from the start of the file, matching the offset commit uses.
    const bool seek_ok = m->host.password_offset <= 0 || fseek(f, m->host.password_offset, SEEK_SET) == 0;
    const bool got = seek_ok && fread(rec, 1, sizeof rec, f) == sizeof rec;
    fclose(f);
    // A short read, another magic or a byte 8 other than 1 means there is no record to show.
    if (!got || memcmp(rec, kLmZqlPassMagic, 8) || rec[8] != 1) return;
    for (int i = 0; i < 12; i++)
      if (rec[9 + i] < 1 || rec[9 + i] > 8) return;
    // The digits are in range here, but a changed digit can still be in range; the check byte is
    // there to catch that.
    if (password_check(rec + 9) != rec[21]) return;
    const uint8_t *d = rec + 9;
    // The stored values are printed as three groups of four, such as "1234-5678-1234". Commit
    // skips the dashes, so this text can be entered again as it is.
    snprintf(m->password_text, sizeof m->password_text, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3], d[4],
             d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
    return;
  }
  if (m->host.password_file && m->host.password_file[0]) {
    FILE *f = platform_fopen_bounded(m->host.password_file, 1 << 16);
    if (!f) return;
    char line[128];
    // Only the first line counts, and at most 127 characters of it.
    if (fgets(line, sizeof line, f)) {
      size_t n = strlen(line);
      while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
      lm_copy(m->password_text, sizeof m->password_text, line);
    }
    fclose(f);
  }
}

void launcher_model_password_commit(LauncherModel *m, const char *text) {
  if (!m) return;
  if (m->host.password_save && m->host.password_save[0]) {
    uint8_t digits[12];
    int n = 0;
    for (const char *p = text ? text : ""; *p; p++) {
      const char c = *p;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '-') continue;
      // Anything other than a separator or a digit from 1 to 8, or a thirteenth digit, refuses the
      // whole entry before a file is touched.
      if (c < '1' || c > '8' || n == 12) return;
      digits[n++] = (uint8_t)(c - '0');
    }
    // Too few digits are refused as well. Null or empty text ends here with n at 0, so it does not
    // erase a stored password.
    if (n != 12) return;
    const long offset = m->host.password_offset < 0 ? 0 : m->host.password_offset;
    long target = m->host.password_save_size > 0 ? m->host.password_save_size : 2048;
    // The file must hold the whole record: offset 2040 with the default size of 2048 needs 2040 +
    // 22 = 2062 bytes, so the target grows to 2062.
    if (offset + kPasswordRecordSize > target) target = offset + kPasswordRecordSize;
    std::vector<uint8_t> bytes;
    // A missing file starts as empty bytes. One that exists but cannot be read ends the commit,
    // because rewriting it would replace its other contents with zeros.
    if (platform_file_exists(m->host.password_save) && !platform_read_file(m->host.password_save, &bytes, 64u << 20)) return;
    // Only ever grows the image; a longer file keeps its length and its tail.
    if ((long)bytes.size() < target) bytes.resize((size_t)target, 0);
    // Taken after the resize, which may move the buffer.
    uint8_t *rec = bytes.data() + offset;
    memcpy(rec, kLmZqlPassMagic, 8);
    rec[8] = 1;
    memcpy(rec + 9, digits, 12);
    rec[21] = password_check(digits);
    // The whole file is written again, with the bytes around the record carried over from the
    // read.
    if (!lm_make_parent_dirs(m->host.password_save) ||
        !platform_atomic_write(m->host.password_save, bytes.data(), bytes.size()))
      return;
    // Reads the record back from disk, so the text shown is what was stored. After a refusal or a
    // failed write the old text stays.
    launcher_model_password_reload(m);
    return;
  }
  if (m->host.password_file && m->host.password_file[0]) {
    // This form takes the text without checking digits. Null text writes a bare line end, which
    // reload turns into an empty password.
    std::string line = text ? text : "";
    line += '\n';
    if (lm_make_parent_dirs(m->host.password_file) && platform_atomic_write(m->host.password_file, line.data(), line.size()))
      launcher_model_password_reload(m);
  }
}
