// BIOS status: the host's check (full or simple) or the file alone decides
// whether the chosen BIOS, or OpenBIOS, can be used.
#include <filesystem>
#include <string>

#include "launcher/model/launcher_files.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_text.h"

int launcher_model_bios_applies(const LauncherModel *m) { return m && m->uses_bios && !m->bios_satisfied; }

// A null model gives 0 here too, because the applies test fails before bios_ok is read.
int launcher_model_bios_missing(const LauncherModel *m) { return launcher_model_bios_applies(m) && !m->bios_ok; }

void launcher_model_refresh_bios_status(LauncherModel *m) {
  if (!m) return;
  // Every result is cleared first because the early returns below set only some of them; a failed
  // check leaves bios_ok at 0.
  m->bios_ok = m->bios_note_warn = m->bios_needs_rebuild = 0;
  m->bios_note[0] = 0;
  m->bios_satisfied = m->bios_error = 0;
  if (!m->uses_bios) {
    m->bios_ok = 1;
    return;
  }
  // Zeroed so that a field the host leaves unwritten reads as 0 or an empty status.
  LauncherBiosCheck check{};
  int ran;
  if (m->host.bios_check_full)
    ran = m->host.bios_check_full(m->host.bios_check_user, m->bios_path, m->rom_loaded ? m->rom_path : "", &check);
  else if (m->host.bios_check)
    ran = m->host.bios_check(m->bios_path, &check, 0);
  else {
    if (!m->bios_path[0]) {
      m->bios_ok = 1;
      lm_copy(m->bios_note, sizeof m->bios_note, "Using OpenBIOS.");
    } else if (lm_file_opens(m->bios_path)) {
      m->bios_ok = 1;
    } else {
      lm_copy(m->bios_note, sizeof m->bios_note, "BIOS file not found.");
    }
    return;
  }
  if (!ran) {
    lm_copy(m->bios_note, sizeof m->bios_note, "BIOS verification failed.");
    return;
  }
  m->bios_satisfied = check.already_satisfied != 0;
  // With usable 0 and already_satisfied 1, bios_ok becomes 1 and launcher_model_bios_applies
  // returns 0.
  m->bios_ok = check.usable || check.already_satisfied;
  m->bios_note_warn = check.warning != 0;
  // The host fills this array, so it is terminated here before being read as a string.
  check.status[sizeof check.status - 1] = 0;
  if (m->bios_path[0]) {
    // With no path chosen the flag keeps its reset value of 0, whatever the check reports.
    m->bios_needs_rebuild = check.needs_regeneration != 0;
    lm_copy(m->bios_note, sizeof m->bios_note, check.status);
  } else if (check.status[0]) {
    lm_copy(m->bios_note, sizeof m->bios_note, check.status);
  } else if (m->bios_ok && !m->host.bios_name) {
    lm_copy(m->bios_note, sizeof m->bios_note, "Using OpenBIOS.");
  }
}

void launcher_model_set_bios_path(LauncherModel *m, const char *path) {
  if (!m) return;
  if (path && path[0]) {
    std::error_code ec;
    std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
    // A path whose absolute form fails or reaches 260 characters is kept as given, so a short
    // relative path can still fit.
    if (ec || full.size() >= 260) full = path;
    // Leaving here keeps the old path, settings and pending swap, and nothing is saved.
    if (!lm_path_fits(m, full.c_str())) return;
    lm_copy(m->bios_path, sizeof m->bios_path, full.c_str());
  } else {
    m->bios_path[0] = 0;
  }
  lm_copy(m->settings.bios_path, sizeof m->settings.bios_path, m->bios_path);
  m->bios_confirm_path[0] = 0;
  m->bios_swap_pending = 0;
  m->bios_previous_path[0] = 0;
  // Runs after bios_path changes, since the check reads it.
  launcher_model_refresh_bios_status(m);
  lm_persist_setup_sidecars(m);
}
