// BIOS confirmation and setup wizard: asking for a BIOS path, the BIOS
// confirmation and the PLAY BIOS question, the setup chain that strings the
// preparation steps together, and the gates for finishing setup, PLAY and
// netplay.
#include "launcher/model/launcher_model_setup.h"

#include <cstring>

#include <strings.h>

#include <filesystem>
#include <string>

#include "launcher/model/launcher_files.h"
#include "launcher/model/launcher_jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_text.h"

namespace {

// The full path of a non-empty path when it fits a path field, else the path
// as given (which the caller checks in turn); empty for an empty path.
std::string full_path(const char *path) {
  // Null and empty are treated alike; an empty path means that no BIOS file is chosen.
  if (!path || !*path) return "";
  std::error_code ec;
  // Relative paths are taken from the working directory, and "." and ".." are resolved as text
  // without looking at the disk: "bios/../a.bin" in /games becomes "/games/a.bin".
  std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
  // A length equal to the field size is too long as well, because the terminator needs a place.
  if (ec || full.size() >= (size_t)kLauncherTextSize) full = path;
  return full;
}

// Ends a BIOS change and makes the path now in the model the settled one. The caller stores that
// path first, since the status refresh and the sidecars come after it and the previous path is
// erased here.
void settle(LauncherModel *m) {
  m->bios_confirm_path[0] = 0;
  m->bios_swap_pending = 0;
  m->bios_previous_path[0] = 0;
  launcher_model_refresh_bios_status(m);
  lm_persist_setup_sidecars(m);
}

// The path is held twice, in the model and in its settings. Changing it through this function
// keeps the two equal.
void store_bios(LauncherModel *m, const std::string &path) {
  lm_copy(m->bios_path, sizeof m->bios_path, path.c_str());
  lm_copy(m->settings.bios_path, sizeof m->settings.bios_path, path.c_str());
}

// Puts back the BIOS from before an unfinished swap; without one it does nothing, so it can be
// called on any way out. The old path is stored before settle, which clears it.
void undo_swap(LauncherModel *m) {
  if (!m->bios_swap_pending) return;
  store_bios(m, m->bios_previous_path);
  settle(m);
}

bool disc_media(const LauncherModel *m) { return m->profile && m->profile->media_kind == 1; }

// A disc whose identity check refused it or did not recognise it.
bool disc_refused(const LauncherModel *m) { return disc_media(m) && (m->disc.verdict == 0 || m->disc.verdict == 3); }

bool has_prepare(const LauncherModel *m) { return m->host.prepare || m->host.generate; }

// A label of "--" stands for an unknown size, so a loaded ROM alone is not enough.
bool size_known(const LauncherModel *m) { return m->rom_loaded && strcmp(m->rom_size_label, "--") != 0; }

bool set_incomplete(const LauncherModel *m) {
  return m->disc_count > 1 && launcher_model_discs_ready_count(m) < m->disc_count;
}

// Shared by accepting the confirmation, the wizard's regeneration and the
// PLAY question: the next preparation step, or the wizard's media step.
void setup_chain(LauncherModel *m) {
  // Tries the steps in a fixed order: the host's BIOS preparation, the toolchain, preparing the
  // loaded ROM, and last the wizard's media step. The first one that applies ends the function.
  if (!m->setup_enabled) return;
  m->setup_open = 0;
  m->bios_confirm_open = 0;
  m->bios_play_prompt_open = 0;
  // This step needs no ROM, so it comes before the toolchain and disc steps. A pending swap stays
  // pending on this way out.
  if (m->host.bios_prepare && m->bios_path[0]) {
    launcher_model_begin_bios_prepare(m);
    return;
  }
  if (m->toolchain_step) {
    // The host is asked on each pass, but a positive answer is kept in toolchain_step_done.
    if (m->host.toolchain_ready && m->host.toolchain_ready()) m->toolchain_step_done = 1;
    if (!m->toolchain_step_done) {
      if (m->bios_regen_from_wizard || m->preparation_required) {
        m->setup_open = 1;
        // Without a toolchain the wizard opens at step 0. The regeneration flag is dropped, as the
        // wizard is open again.
        m->setup_step = 0;
        m->bios_regen_from_wizard = 0;
      } else if (!m->setup_open && m->bios_swap_pending) {
        undo_swap(m);
      }
      return;
    }
  }
  if (m->rom_loaded && m->rom_path[0] && has_prepare(m)) {
    // A file the generator refuses starts no job and changes no cache file.
    if (lm_generate_accepts(m)) lm_persist_setup_sidecars(m);
    launcher_model_start_prepare_disc(m, m->rom_path);
    return;
  }
  // Nothing can prepare the new BIOS at this point, so a pending swap is given back before the
  // wizard asks for media at step 1.
  undo_swap(m);
  if (m->bios_regen_from_wizard || m->preparation_required) {
    m->setup_open = 1;
    m->setup_step = 1;
    m->bios_regen_from_wizard = 0;
  } else if (!m->setup_open) {
    m->setup_open = 1;
    m->setup_step = 1;
  }
}

}  // namespace

void launcher_model_request_bios_path(LauncherModel *m, const char *path) {
  if (!m) return;
  const std::string cand = full_path(path);
  // Refused whole: the confirmation would otherwise offer, and its accept
  // store, a cut path naming another file.
  if (!lm_path_fits(m, cand.c_str())) return;
  // Nothing is set and nothing is asked for, so no check runs and no sidecar is written.
  if (cand.empty() && !m->bios_path[0]) return;
  // The same path again, ignoring upper and lower case, leaves notes and a pending swap alone.
  if (!cand.empty() && m->bios_path[0] && strcasecmp(cand.c_str(), m->bios_path) == 0) return;
  LauncherBiosCheck check{};
  int ran;
  // The fuller check is preferred when the host has both. It also gets the ROM path, empty when no
  // ROM is loaded.
  if (m->host.bios_check_full) {
    ran = m->host.bios_check_full(m->host.bios_check_user, cand.c_str(), m->rom_loaded ? m->rom_path : "", &check);
  } else if (m->host.bios_check) {
    ran = m->host.bios_check(cand.c_str(), &check, 0);
  } else {
    // A host without any check accepts the path as it is.
    store_bios(m, cand);
    settle(m);
    return;
  }
  // The host filled this buffer; the forced terminator keeps the string reads below inside it.
  check.status[sizeof check.status - 1] = 0;
  // A check that could not run is treated as a BIOS that needs regeneration, so the user is asked
  // to confirm and the path is not refused outright.
  if (!ran && !cand.empty()) {
    check.usable = 0;
    check.needs_regeneration = 1;
    lm_copy(check.status, sizeof check.status, "BIOS verification failed.");
  }
  // An empty path is the switch back to OpenBIOS and is stored whatever the check said.
  if (cand.empty() || (check.usable && !check.needs_regeneration)) {
    store_bios(m, cand);
    settle(m);
    return;
  }
  if (!check.needs_regeneration) {
    // Refused: the BIOS path stays as it was.
    lm_copy(m->bios_note, sizeof m->bios_note, check.status[0] ? check.status : "That file is not a usable BIOS.");
    m->bios_note_warn = 1;
    m->bios_error = 1;
    return;
  }
  lm_copy(m->bios_confirm_path, sizeof m->bios_confirm_path, cand.c_str());
  const char *why = check.status[0] ? check.status
                                    : "This retail BIOS is not compiled into the current build. Generate & rebuild "
                                      "to add it (or Use OpenBIOS).";
  lm_copy(m->bios_note, sizeof m->bios_note, why);
  if (m->setup_open) {
    // Repeated picks keep the first settled path: with A settled, picking B and then C still
    // leaves A as the one to return to.
    if (!m->bios_swap_pending) lm_copy(m->bios_previous_path, sizeof m->bios_previous_path, m->bios_path);
    store_bios(m, cand);
    m->bios_swap_pending = 1;
    launcher_model_refresh_bios_status(m);
    // The refresh may have emptied the note, and the reason should still be readable in the
    // wizard.
    if (!m->bios_note[0]) lm_copy(m->bios_note, sizeof m->bios_note, why);
  } else {
    // Outside the wizard the path is only offered; bios_path stays unchanged until the
    // confirmation is accepted.
    m->bios_confirm_open = 1;
  }
}

void launcher_model_bios_confirm_accept(LauncherModel *m) {
  if (!m || m->job_running) return;
  m->bios_confirm_open = 0;
  // Saved before store_bios overwrites it, or undo_swap would have nothing to go back to.
  lm_copy(m->bios_previous_path, sizeof m->bios_previous_path, m->bios_path);
  store_bios(m, m->bios_confirm_path);
  m->bios_swap_pending = 1;
  launcher_model_refresh_bios_status(m);
  if (m->setup_enabled) {
    setup_chain(m);
  } else {
    // Nothing can prepare it here: give the swap back.
    undo_swap(m);
    m->bios_regen_from_wizard = 0;
  }
}

void launcher_model_bios_confirm_cancel(LauncherModel *m) {
  if (!m) return;
  m->bios_confirm_open = 0;
  // The offered path had not been stored, so forgetting it is enough and no swap is undone.
  m->bios_confirm_path[0] = 0;
  // The confirmation belonged to a regeneration begun in the wizard, so cancelling leads back
  // there.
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
  // Goes through the normal request with an empty path, which stores and settles at once when a
  // BIOS was set.
  launcher_model_request_bios_path(m, "");
}

void launcher_model_bios_play_generate(LauncherModel *m) {
  if (!m || m->job_running) return;
  m->bios_play_prompt_open = 0;
  if (m->setup_enabled) setup_chain(m);
  else undo_swap(m);
}

void launcher_model_setup_start_bios_regen(LauncherModel *m) {
  if (!launcher_model_can_start_bios_regen(m)) return;
  // Remembers where the regeneration began, because setup_chain closes the wizard before it
  // decides where to go next.
  if (m->setup_open) m->bios_regen_from_wizard = 1;
  if (!m->job_running) setup_chain(m);
}

int launcher_model_setup_media_confirm_only(const LauncherModel *m) {
  return m && m->setup_enabled && !m->preparation_required && has_prepare(m) ? 1 : 0;
}

int launcher_model_setup_needs_bios_regen(const LauncherModel *m) {
  return m && m->setup_enabled && m->uses_bios && m->bios_path[0] && m->bios_needs_rebuild ? 1 : 0;
}

// Gives the first reason that applies, or null. Null also means that no regeneration is needed, so
// can_start_bios_regen asks both questions.
const char *launcher_model_setup_bios_regen_blocker(const LauncherModel *m) {
  if (!launcher_model_setup_needs_bios_regen(m)) return nullptr;
  if (m->job_running) return "Wait for the current job to finish";
  // The host can prepare the BIOS by itself, so the generator and disc conditions below do not
  // apply.
  if (m->host.bios_prepare) return nullptr;
  if (!has_prepare(m)) return "Generate is unavailable (project/SDK not found)";
  if (!size_known(m)) return "Select a disc image first";
  if (set_incomplete(m)) return "Locate every disc of the set first";
  if (disc_refused(m)) return "Disc image not accepted";
  return nullptr;
}

int launcher_model_can_start_bios_regen(const LauncherModel *m) {
  return launcher_model_setup_needs_bios_regen(m) && !launcher_model_setup_bios_regen_blocker(m) ? 1 : 0;
}

int launcher_model_bios_blocks_play(const LauncherModel *m) {
  // These cases do not count as a BIOS problem: an unknown size, a running job or a refused disc
  // stops PLAY in launcher_model_can_launch. An empty BIOS path is not held against PLAY here
  // either.
  if (!m || !m->uses_bios || m->job_running || !size_known(m) || disc_refused(m) || !m->bios_path[0]) return 0;
  // With a host that names the BIOS, only the need for a rebuild counts and bios_ok is not looked
  // at; otherwise bios_ok decides.
  if (m->host.bios_name || m->bios_needs_rebuild) return m->bios_needs_rebuild ? 1 : 0;
  return m->bios_ok ? 0 : 1;
}

int launcher_model_can_finish_setup(const LauncherModel *m) {
  if (!m || m->job_running || !m->rom_loaded || !m->rom_path[0]) return 0;
  if (m->uses_bios && !m->bios_ok) return 0;
  if (set_incomplete(m)) return 0;
  if (m->preparation_required && !m->prepared) return 0;
  // Bad tracks hold back setup only when netplay is enabled; a refused disc does so in any case.
  if (disc_media(m) && (disc_refused(m) || (m->netplay_enabled && !m->disc.tracks_ok))) return 0;
  return 1;
}

void launcher_model_finish_setup(LauncherModel *m) {
  if (!launcher_model_can_finish_setup(m)) return;
  // Written before the wizard closes; messages left from the setup steps are cleared afterwards.
  lm_persist_setup_sidecars(m);
  m->setup_open = 0;
  m->status_text[0] = 0;
  m->error_text[0] = 0;
}

int launcher_model_can_launch(const LauncherModel *m) {
  if (!m || !size_known(m) || m->job_running || m->rom_refused) return 0;
  // A patch that is switched on without a file blocks PLAY; switching it off or choosing a file
  // lifts this.
  if (m->rom_patch_offered && m->settings.rom_patch_enabled && !m->settings.rom_patch_path[0]) return 0;
  if (disc_media(m)) {
    if (disc_refused(m)) return 0;
  } else {
    // The checks the host asked for: every declared identity must match,
    // unless the host plays a file it does not recognize (without its
    // native code or mods).
    const bool asked = m->crc32_declared || m->sha256_count || m->sha1_count;
    if (asked && !launcher_model_rom_verified(m) && !m->host.unrecognized_rom_plays) return 0;
  }
  if (m->uses_bios && !m->bios_ok) return 0;
  return 1;
}

int launcher_model_netplay_disc_ok(const LauncherModel *m) {
  if (!m || !m->netplay_enabled) return 0;
  if (!disc_media(m)) return 1;
  // Stricter than PLAY, which turns away only verdicts 0 and 3: netplay needs verdict 1, good
  // tracks and a known identity.
  return m->rom_loaded && m->disc.verdict == 1 && m->disc.tracks_ok && m->disc.identity[0] ? 1 : 0;
}

int launcher_model_bios_prepare_available(const LauncherModel *m) {
  return m && m->setup_enabled && m->host.bios_prepare ? 1 : 0;
}

const char *launcher_model_bios_prepare_title(const LauncherModel *m) {
  // A null or empty host text falls back to the built-in wording, so the result is never null; the
  // note and the button work the same way.
  return m && m->host.bios_prepare_title && *m->host.bios_prepare_title ? m->host.bios_prepare_title : "Prepare this BIOS";
}

const char *launcher_model_bios_prepare_note(const LauncherModel *m) {
  return m && m->host.bios_prepare_note && *m->host.bios_prepare_note
             ? m->host.bios_prepare_note
             : "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this "
               "machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.";
}

const char *launcher_model_bios_prepare_button(const LauncherModel *m) {
  return m && m->host.bios_prepare_button && *m->host.bios_prepare_button ? m->host.bios_prepare_button : "Prepare BIOS";
}
