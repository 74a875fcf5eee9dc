// File pickers: the desktop's own open, save and folder dialogs, through a
// dialog helper program (zenity or kdialog) started with an argument vector.
// With no helper installed the pickers are unavailable and the "try"
// functions answer -1, so the front end's built-in browser serves.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// 1 a path was chosen and copied, 0 cancelled or refused, -1 no buffer, a
// buffer size of 0, no dialog helper, or a helper that could not start or
// ended with an error (the built-in browser serves then).
int launcher_try_pick_file(const char *title, const char *const *patterns, int pattern_count,
                           const char *filter_description, char *buffer, size_t size);
int launcher_try_pick_save_file(const char *title, const char *const *patterns, int pattern_count,
                                const char *filter_description, char *buffer, size_t size);
int launcher_try_pick_folder(const char *title, char *buffer, size_t size);
// 1 chosen, else 0.
int launcher_pick_file(const char *title, const char *const *patterns, int pattern_count,
                       const char *filter_description, char *buffer, size_t size);
int launcher_pick_save_file(const char *title, const char *const *patterns, int pattern_count,
                            const char *filter_description, char *buffer, size_t size);
int launcher_pick_folder(const char *title, char *buffer, size_t size);
int launcher_pick_rom(char *buffer, size_t size);

// 1 when a dialog helper is installed.
int launcher_native_file_picker_available();
// Runs the self-test when RECOMP_UI_PICKER_SELFTEST asks for it: 1 when it ran.
int launcher_file_picker_selftest();

// The extension check after an open dialog: true when a pattern accepts the
// file ("*", "*.*", or "*.ext" against the file name's last extension,
// case-blind).
bool launcher_picker_extension_ok(const char *path, const char *const *patterns, int pattern_count);

enum class LauncherPickerKind { open_file, save_file, folder };
// The helper's argument vector for a dialog (empty when `helper` is neither
// "zenity" nor "kdialog").
std::vector<std::string> launcher_picker_argv(const std::string &helper, LauncherPickerKind kind,
                                              const char *title, const char *const *patterns, int pattern_count,
                                              const char *filter_description);
