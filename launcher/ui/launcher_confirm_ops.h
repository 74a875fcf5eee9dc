// The model operations behind the page shell's BIOS and FMV confirmation
// modals (the launcher thread only; each ignores a null model).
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
void launcher_model_pgo_confirm_accept(LauncherModel *model);
void launcher_model_pgo_confirm_cancel(LauncherModel *model);
void launcher_model_fmv_timing_confirm_accept(LauncherModel *model);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel *model);
