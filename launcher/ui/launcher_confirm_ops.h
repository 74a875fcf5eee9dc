// The model operations behind the page shell's BIOS confirmation modals (the
// launcher thread only; each ignores a null model); the FMV questions' are the preparation jobs'.
#pragma once

struct LauncherModel;

// Checks a new BIOS file through the host and takes it, refuses it with the
// reason in bios_note, or asks for confirmation when it must be compiled
// into the build first. An empty path selects the built-in BIOS.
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
