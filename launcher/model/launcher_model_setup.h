// BIOS confirmation and setup wizard: the model operations behind the BIOS
// questions, the setup chain and the gates for finishing setup, PLAY and
// netplay (launcher thread only; each ignores a null model, each query
// answers 0 for one).
#pragma once

struct LauncherModel;

// Checks a new BIOS file through the host and takes it, refuses it with the
// reason in bios_note, or asks for confirmation when it must be compiled
// into the build first. An empty path selects the built-in BIOS; one that
// does not fit a path field (lm_path_fits) is refused before any of that.
void launcher_model_request_bios_path(LauncherModel *model, const char *path);
void launcher_model_bios_confirm_accept(LauncherModel *model);
void launcher_model_bios_confirm_cancel(LauncherModel *model);
// The question PLAY asks when the selected BIOS is not ready.
void launcher_model_bios_play_prompt(LauncherModel *model);
void launcher_model_bios_play_cancel(LauncherModel *model);
void launcher_model_bios_play_use_openbios(LauncherModel *model);
void launcher_model_bios_play_generate(LauncherModel *model);
// Whether the host offers a BIOS preparation, and its texts.
int launcher_model_bios_prepare_available(const LauncherModel *model);
const char *launcher_model_bios_prepare_title(const LauncherModel *model);
const char *launcher_model_bios_prepare_note(const LauncherModel *model);
const char *launcher_model_bios_prepare_button(const LauncherModel *model);
// The wizard's regeneration of a BIOS that is not in the build yet: only
// when it is needed and nothing blocks it (the reason, or null).
void launcher_model_setup_start_bios_regen(LauncherModel *model);
int launcher_model_setup_media_confirm_only(const LauncherModel *model);
int launcher_model_setup_needs_bios_regen(const LauncherModel *model);
const char *launcher_model_setup_bios_regen_blocker(const LauncherModel *model);
int launcher_model_can_start_bios_regen(const LauncherModel *model);
// Gates: PLAY opens the PLAY BIOS question instead of starting when the BIOS
// blocks it; setup finishes (writing the setup cache files and closing the
// wizard) only when its checks hold.
int launcher_model_bios_blocks_play(const LauncherModel *model);
int launcher_model_can_finish_setup(const LauncherModel *model);
void launcher_model_finish_setup(LauncherModel *model);
int launcher_model_can_launch(const LauncherModel *model);
int launcher_model_netplay_disc_ok(const LauncherModel *model);
