// The model operations behind the page shell's BIOS confirmation modals:
// asking for a BIOS path, the BIOS confirmation and the PLAY BIOS question,
// and the BIOS preparation texts.
#include "launcher/ui/launcher_confirm_ops.h"

#include <strings.h>

#include <filesystem>
#include <string>

#include "launcher/launcher_files.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_text.h"

namespace {

// The full path of a non-empty path (at most 511 characters), else empty.
std::string full_path(const char *path) {
  if (!path || !*path) return "";
  std::error_code ec;
  std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec || full.size() > 511) full = path;
  return full.substr(0, 511);
}

void settle(LauncherModel *m) {
  m->bios_confirm_path[0] = 0;
  m->bios_swap_pending = 0;
  m->bios_previous_path[0] = 0;
  launcher_model_refresh_bios_status(m);
  lm_persist_setup_sidecars(m);
}

void store_bios(LauncherModel *m, const std::string &path) {
  lm_copy(m->bios_path, sizeof m->bios_path, path.c_str());
  lm_copy(m->settings.bios_path, sizeof m->settings.bios_path, path.c_str());
}

void undo_swap(LauncherModel *m) {
  if (!m->bios_swap_pending) return;
  store_bios(m, m->bios_previous_path);
  settle(m);
}

// What the setup chain can do without starting a preparation job: close
// the BIOS questions, give a pending swap back and open the wizard on its
// media step. The job steps belong to the preparation jobs.
void setup_chain(LauncherModel *m) {
  m->setup_open = 0;
  m->bios_confirm_open = 0;
  m->bios_play_prompt_open = 0;
  undo_swap(m);
  m->setup_step = 1;
  m->setup_open = 1;
  m->bios_regen_from_wizard = 0;
}

}  // namespace

void launcher_model_request_bios_path(LauncherModel *m, const char *path) {
  if (!m) return;
  const std::string cand = full_path(path);
  if (cand.empty() && !m->bios_path[0]) return;
  if (!cand.empty() && m->bios_path[0] && strcasecmp(cand.c_str(), m->bios_path) == 0) return;
  LauncherBiosCheck check{};
  int ran;
  if (m->bios_check_full) {
    ran = m->bios_check_full(m->bios_check_user, cand.c_str(), m->rom_loaded ? m->rom_path : "", &check);
  } else if (m->bios_check) {
    ran = m->bios_check(cand.c_str(), &check, 0);
  } else {
    store_bios(m, cand);
    settle(m);
    return;
  }
  check.status[sizeof check.status - 1] = 0;
  if (!ran && !cand.empty()) {
    check.usable = 0;
    check.needs_regeneration = 1;
    lm_copy(check.status, sizeof check.status, "BIOS verification failed.");
  }
  if (cand.empty() || (check.usable && !check.needs_regeneration)) {
    store_bios(m, cand);
    settle(m);
    return;
  }
  if (!check.needs_regeneration) {
    lm_copy(m->bios_note, sizeof m->bios_note, check.status[0] ? check.status : "That file is not a usable BIOS.");
    m->bios_note_warn = 1;
    return;
  }
  lm_copy(m->bios_confirm_path, sizeof m->bios_confirm_path, cand.c_str());
  const char *why = check.status[0] ? check.status
                                    : "This retail BIOS is not compiled into the current build. Generate & rebuild "
                                      "to add it (or Use OpenBIOS).";
  lm_copy(m->bios_note, sizeof m->bios_note, why);
  if (m->setup_open) {
    if (!m->bios_swap_pending) lm_copy(m->bios_previous_path, sizeof m->bios_previous_path, m->bios_path);
    store_bios(m, cand);
    m->bios_swap_pending = 1;
    launcher_model_refresh_bios_status(m);
    if (!m->bios_note[0]) lm_copy(m->bios_note, sizeof m->bios_note, why);
  } else {
    m->bios_confirm_open = 1;
  }
}

void launcher_model_bios_confirm_accept(LauncherModel *m) {
  if (!m || m->job_running) return;
  m->bios_confirm_open = 0;
  lm_copy(m->bios_previous_path, sizeof m->bios_previous_path, m->bios_path);
  store_bios(m, m->bios_confirm_path);
  m->bios_swap_pending = 1;
  launcher_model_refresh_bios_status(m);
  if (m->setup_enabled) {
    setup_chain(m);
  } else {
    undo_swap(m);
    m->bios_regen_from_wizard = 0;
  }
}

void launcher_model_bios_confirm_cancel(LauncherModel *m) {
  if (!m) return;
  m->bios_confirm_open = 0;
  m->bios_confirm_path[0] = 0;
  if (m->bios_regen_from_wizard) {
    m->bios_regen_from_wizard = 0;
    m->setup_open = 1;
  }
  launcher_model_refresh_bios_status(m);
}

void launcher_model_bios_play_prompt(LauncherModel *m) {
  if (m) m->bios_play_prompt_open = 1;
}

void launcher_model_bios_play_cancel(LauncherModel *m) {
  if (m) m->bios_play_prompt_open = 0;
}

void launcher_model_bios_play_use_openbios(LauncherModel *m) {
  if (!m) return;
  m->bios_play_prompt_open = 0;
  launcher_model_request_bios_path(m, "");
}

void launcher_model_bios_play_generate(LauncherModel *m) {
  if (!m || m->job_running) return;
  m->bios_play_prompt_open = 0;
  if (m->setup_enabled) setup_chain(m);
  else undo_swap(m);
}

int launcher_model_bios_prepare_available(const LauncherModel *m) {
  return m && m->setup_enabled && m->bios_prepare ? 1 : 0;
}

const char *launcher_model_bios_prepare_title(const LauncherModel *m) {
  return m && m->bios_prepare_title && *m->bios_prepare_title ? m->bios_prepare_title : "Prepare this BIOS";
}

const char *launcher_model_bios_prepare_note(const LauncherModel *m) {
  return m && m->bios_prepare_note && *m->bios_prepare_note
             ? m->bios_prepare_note
             : "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this "
               "machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.";
}

const char *launcher_model_bios_prepare_button(const LauncherModel *m) {
  return m && m->bios_prepare_button && *m->bios_prepare_button ? m->bios_prepare_button : "Prepare BIOS";
}
