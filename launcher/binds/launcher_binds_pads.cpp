// The PlayStation and N64 pad-profile operations of the binding facade.
#include "launcher/binds/launcher_binds_pads.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/binds/launcher_binds.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/binds/launcher_store_pad.h"
#include "launcher/binds/launcher_store_psx.h"
#include "launcher/model/launcher_text.h"

namespace {

// Ties the model's gamepad players to stored pad profiles, which are looked up by the pad's GUID.
// The sync and launch calls give a player without a GUID a pad, then settle its name from the
// store, the connected device or a made-up fallback. The save, rename and delete calls check the
// profile and the 1-based player number, then share helpers that take a 0-based index and a flag
// choosing the PlayStation or N64 store. Store paths are rebuilt into these static buffers, so a
// returned pointer shows whatever the latest call wrote.
char s_psx_pad_path[1024];
char s_n64_pad_path[1024];

bool is(const LauncherModel *m, const char *id) { return m && launcher_profile_is(m, id); }

// "Gamepad" counts as no name at all, so a stored, device or fallback name may replace it.
bool usable(const char *name) { return name && name[0] && strcmp(name, "Gamepad"); }

bool gamepad(const LauncherModel *m, int p) { return m->settings.player_source[p] == 2; }

// Another gamepad player (of all 8) holds the GUID.
bool held_by_other(const LauncherModel *m, int p, const char *guid) {
  // Players beyond the visible ones count too. Test for an empty GUID before calling, because two
  // gamepad players without a pad would compare equal.
  for (int q = 0; q < kLauncherPlayers; q++)
    if (q != p && gamepad(m, q) && !strcmp(m->settings.pad_guid[q], guid)) return true;
  return false;
}

const char *binding_file() {
  const char *k = launcher_binds_keybinds_path();
  return k && k[0] ? k : "keybinds.ini";
}

}  // namespace

const char *launcher_binds_psx_pad_path() {
  rui_pad_binds_sibling_path(binding_file(), "input.ini", s_psx_pad_path, sizeof s_psx_pad_path);
  return s_psx_pad_path;
}

const char *launcher_binds_n64_pad_path() {
  const char *k = launcher_binds_keybinds_path();
  rui_n64_pad_binds_path(k && k[0] ? k : "input.cfg", s_n64_pad_path, sizeof s_n64_pad_path);
  return s_n64_pad_path;
}

// For a GUID of 12 characters, "12345678ABCD", the copy starts at offset 4 and gives "Controller
// …5678ABCD". A null GUID is treated like an empty one.
void launcher_binds_fallback_pad_name(const char *guid, char *out, size_t size) {
  if (!out || !size) return;
  const size_t n = guid ? strlen(guid) : 0;
  if (n == 0)
    snprintf(out, size, "Controller");
  else if (n < 8)
    snprintf(out, size, "Controller %s", guid);
  else
    snprintf(out, size, "Controller …%s", guid + n - 8);
}

// Fills in only names that are missing or generic, for all players including hidden ones; the
// store's name is tried before the fallback.
void launcher_binds_hydrate_psx_pad_names(LauncherModel *m) {
  if (!is(m, "psx")) return;
  for (int p = 0; p < kLauncherPlayers; p++) {
    const char *guid = m->settings.pad_guid[p];
    if (!gamepad(m, p) || !guid[0] || usable(m->pad_name[p])) continue;
    char name[64];
    rui_psx_pad_binds_name(launcher_binds_psx_pad_path(), guid, name, sizeof name);
    if (!usable(name)) launcher_binds_fallback_pad_name(guid, name, sizeof name);
    lm_copy(m->pad_name[p], sizeof m->pad_name[p], name);
  }
}

// Works in two steps for each visible gamepad player: first find a GUID if there is none, then
// bring the device id and name in line with that GUID.
void launcher_binds_sync_psx_pad_sources(LauncherModel *m, const LauncherPadInfo *pads, int count) {
  if (!is(m, "psx")) return;
  const bool present = pads && count >= 1;
  const char *store = launcher_binds_psx_pad_path();
  const int visible = std::min(launcher_model_visible_player_count(m), kLauncherPlayers);
  for (int p = 0; p < visible; p++) {
    if (!gamepad(m, p)) continue;
    if (!m->settings.pad_guid[p][0]) {
      if (present) {
        // Stays 0 when every pad is held or has no GUID, so the first pad is then shared. With one
        // pad and two gamepad players, both get it.
        int pick = 0;
        for (int i = 0; i < count; i++)
          if (pads[i].guid[0] && !held_by_other(m, p, pads[i].guid)) {
            pick = i;
            break;
          }
        // Copies: the model's setter may clear fields the records alias.
        const LauncherPadInfo pad = pads[pick];
        launcher_model_set_source(m, p, 2, (int)pad.id, pad.name, pad.guid);
      } else {
        // With nothing connected, takes the first remembered pad that no other player holds. Here
        // nothing is shared: if all are held, the player stays without a pad.
        const int known = rui_psx_pad_binds_known_count(store);
        for (int k = 0; k < known; k++) {
          char guid[40] = "", name[64] = "";
          if (!rui_psx_pad_binds_known_at(store, k, guid, sizeof guid, name, sizeof name)) continue;
          if (guid[0] && held_by_other(m, p, guid)) continue;
          if (!usable(name)) launcher_binds_fallback_pad_name(guid, name, sizeof name);
          launcher_model_set_source(m, p, 2, 0, name, guid);
          break;
        }
      }
    }
    // Read again because the assignment above may just have set it; it can still be empty.
    const char *guid = m->settings.pad_guid[p];
    if (!guid[0]) continue;
    const LauncherPadInfo *found = nullptr;
    for (int i = 0; present && i < count && !found; i++)
      if (!strcmp(pads[i].guid, guid)) found = &pads[i];
    char stored[64];
    rui_psx_pad_binds_name(store, guid, stored, sizeof stored);
    if (found) {
      m->pad_device[p] = (int)found->id;
      // A name the user chose wins over the one the device reports.
      if (rui_psx_pad_binds_name_is_custom(store, guid)) {
        if (stored[0]) lm_copy(m->pad_name[p], sizeof m->pad_name[p], stored);
      } else if (usable(found->name)) {
        // Must be compared before the copy below overwrites the old name. The store is then
        // written only on a change, not on each sync.
        const bool differs = strncmp(m->pad_name[p], found->name, 63) != 0;
        lm_copy_n(m->pad_name[p], sizeof m->pad_name[p], found->name, 63);
        if (differs) rui_psx_pad_binds_remember(store, guid, m->pad_name[p], -1);
      }
    } else {
      // For an absent pad the stored name comes first, then the name already in the model, then
      // the fallback. Device id 0 marks it as not connected.
      if (usable(stored))
        lm_copy(m->pad_name[p], sizeof m->pad_name[p], stored);
      else if (!usable(m->pad_name[p]))
        launcher_binds_fallback_pad_name(guid, m->pad_name[p], sizeof m->pad_name[p]);
      m->pad_device[p] = 0;
    }
  }
}

// Loads the stored name and dead zone of the player's pad into the model. A generic stored name
// leaves the current one in place.
void launcher_binds_apply_psx_pad_profile(LauncherModel *m, int index) {
  if (!is(m, "psx")) return;
  const int p = std::clamp(index, 0, kLauncherPlayers - 1);
  const char *guid = m->settings.pad_guid[p];
  if (!gamepad(m, p) || !guid[0]) return;
  const char *store = launcher_binds_psx_pad_path();
  char name[64];
  rui_psx_pad_binds_name(store, guid, name, sizeof name);
  if (usable(name)) lm_copy(m->pad_name[p], sizeof m->pad_name[p], name);
  m->settings.player_deadzone[p] = rui_psx_pad_binds_deadzone(store, guid);
  // The reload counts players from 1, so index 2 reloads player 3.
  launcher_binds_reload_player(m, p + 1);
}

namespace {

bool player_ok(const LauncherModel *m, const char *id, int player) {
  return is(m, id) && player >= 1 && player <= kLauncherPlayers;
}

// Writes the model's name and dead zone to the chosen store. The custom-name flag is read from the
// store and passed back, so saving doesn't turn a device name into a chosen one or the reverse.
void save_gamepad(LauncherModel *m, int p, bool psx) {
  const char *guid = m->settings.pad_guid[p];
  if (!gamepad(m, p) || !guid[0]) return;
  char name[64];
  if (usable(m->pad_name[p]))
    lm_copy(name, sizeof name, m->pad_name[p]);
  else
    launcher_binds_fallback_pad_name(guid, name, sizeof name);
  // Limits only the stored value: 130 is saved as 100 while the model keeps 130.
  const int deadzone = std::clamp((int)m->settings.player_deadzone[p], 0, 100);
  if (psx) {
    const char *store = launcher_binds_psx_pad_path();
    rui_psx_pad_binds_save_profile(store, guid, name, rui_psx_pad_binds_name_is_custom(store, guid), deadzone);
  } else {
    const char *store = launcher_binds_n64_pad_path();
    rui_n64_pad_binds_save_profile(store, guid, name, rui_n64_pad_binds_name_is_custom(store, guid), deadzone);
  }
  lm_copy(m->pad_name[p], sizeof m->pad_name[p], name);
  // The PlayStation path reloads just this player's rows, the N64 path those of all players.
  if (psx)
    launcher_binds_reload_player(m, p + 1);
  else
    launcher_binds_refresh(m);
}

void rename_gamepad(LauncherModel *m, int p, const char *name, bool psx) {
  const char *guid = m->settings.pad_guid[p];
  if (!name || !name[0] || !guid[0]) return;
  if (psx)
    rui_psx_pad_binds_rename(launcher_binds_psx_pad_path(), guid, name);
  else
    rui_n64_pad_binds_rename(launcher_binds_n64_pad_path(), guid, name);
  lm_copy_n(m->pad_name[p], sizeof m->pad_name[p], name, 63);
}

void delete_gamepad(LauncherModel *m, int p, bool psx) {
  if (!m->settings.pad_guid[p][0]) return;
  char guid[40];
  // Copied first because moving a player to another source may clear the model's GUID, and the
  // loop below still has to compare the remaining players with it.
  lm_copy(guid, sizeof guid, m->settings.pad_guid[p]);
  if (psx)
    rui_psx_pad_binds_delete(launcher_binds_psx_pad_path(), guid);
  else
    rui_n64_pad_binds_delete(launcher_binds_n64_pad_path(), guid);
  // Each player using the deleted pad is moved to source 1, not just the one named in the call.
  for (int q = 0; q < kLauncherPlayers; q++)
    if (gamepad(m, q) && !strcmp(m->settings.pad_guid[q], guid)) launcher_model_set_source(m, q, 1, 0, nullptr, nullptr);
  launcher_binds_refresh(m);
}

}  // namespace

void launcher_binds_save_psx_gamepad(LauncherModel *m, int player) {
  if (player_ok(m, "psx", player)) save_gamepad(m, player - 1, true);
}

void launcher_binds_rename_psx_gamepad(LauncherModel *m, int player, const char *name) {
  if (player_ok(m, "psx", player)) rename_gamepad(m, player - 1, name, true);
}

void launcher_binds_delete_psx_gamepad(LauncherModel *m, int player) {
  if (player_ok(m, "psx", player)) delete_gamepad(m, player - 1, true);
}

void launcher_binds_save_n64_gamepad(LauncherModel *m, int player) {
  if (player_ok(m, "n64", player)) save_gamepad(m, player - 1, false);
}

void launcher_binds_rename_n64_gamepad(LauncherModel *m, int player, const char *name) {
  if (player_ok(m, "n64", player)) rename_gamepad(m, player - 1, name, false);
}

void launcher_binds_delete_n64_gamepad(LauncherModel *m, int player) {
  if (player_ok(m, "n64", player)) delete_gamepad(m, player - 1, false);
}

// Saves the keyboard store as a whole; `player` only selects the rows reloaded afterwards.
void launcher_binds_save_psx_keyboard(LauncherModel *m, int player) {
  if (!player_ok(m, "psx", player)) return;
  rui_psx_binds_save(binding_file());
  launcher_binds_reload_player(m, player);
}

// Unlike the sync, this covers hidden players too, never draws on remembered pads for a missing
// GUID, and saves a profile for every gamepad player that ends up with a GUID.
void launcher_binds_prepare_psx_launch(LauncherModel *m, const LauncherPadInfo *pads, int count) {
  if (!is(m, "psx")) return;
  const bool present = pads && count >= 1;
  const char *store = launcher_binds_psx_pad_path();
  for (int p = 0; p < kLauncherPlayers; p++) {
    if (!gamepad(m, p)) continue;
    if (!m->settings.pad_guid[p][0] && present) {
      int pick = 0;
      // Only lower-numbered players are checked, so player 0 takes the first pad outright. With
      // two different pads and no GUIDs set, player 0 gets pads[0] and player 1 skips it for
      // pads[1]. If all are held, `pick` stays 0 and the first pad is shared.
      if (p > 0)
        for (int i = 0; i < count; i++) {
          bool held = false;
          for (int q = 0; q < p && !held; q++)
            held = gamepad(m, q) && m->settings.pad_guid[q][0] && !strcmp(m->settings.pad_guid[q], pads[i].guid);
          if (!held) {
            pick = i;
            break;
          }
        }
      const LauncherPadInfo pad = pads[pick];
      launcher_model_set_source(m, p, 2, (int)pad.id, pad.name, pad.guid);
    }
    const char *guid = m->settings.pad_guid[p];
    if (!guid[0]) continue;
    // Decides where the name comes from and is saved back unchanged below, so a chosen name stays
    // marked as chosen.
    const int custom = rui_psx_pad_binds_name_is_custom(store, guid);
    char name[64];
    if (custom) {
      rui_psx_pad_binds_name(store, guid, name, sizeof name);
      if (!name[0]) launcher_binds_fallback_pad_name(guid, name, sizeof name);
    } else {
      if (usable(m->pad_name[p]))
        lm_copy(name, sizeof name, m->pad_name[p]);
      else
        launcher_binds_fallback_pad_name(guid, name, sizeof name);
      // A connected pad's own name overrides the one picked above. When several pads report the
      // same GUID, the first named one is used.
      for (int i = 0; present && i < count; i++)
        if (!strcmp(pads[i].guid, guid) && pads[i].name[0]) {
          lm_copy_n(name, sizeof name, pads[i].name, 63);
          lm_copy(m->pad_name[p], sizeof m->pad_name[p], name);
          m->pad_device[p] = (int)pads[i].id;
          break;
        }
    }
    rui_psx_pad_binds_save_profile(store, guid, name, custom, std::clamp((int)m->settings.player_deadzone[p], 0, 100));
  }
}

int launcher_binds_psx_known_count() { return rui_psx_pad_binds_known_count(launcher_binds_psx_pad_path()); }

int launcher_binds_psx_known_at(int index, char *guid_out, int guid_size, char *name_out, int name_size) {
  return rui_psx_pad_binds_known_at(launcher_binds_psx_pad_path(), index, guid_out, guid_size, name_out, name_size);
}

// A null or empty GUID answers 0 without asking the store.
int launcher_binds_psx_name_is_custom(const char *guid) {
  if (!guid || !guid[0]) return 0;
  return rui_psx_pad_binds_name_is_custom(launcher_binds_psx_pad_path(), guid);
}
