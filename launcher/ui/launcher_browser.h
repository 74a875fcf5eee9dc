// The built-in file browser: answers one PickRequest at a time from inside
// the launcher's frames (open a file, choose a save name, choose a folder)
// for platforms without desktop dialogs or whose dialog failed to run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "launcher/ui/launcher_pick.h"
#include "launcher/ui/launcher_items.h"  // its finish button is "browser/finish"

struct LauncherModel;
struct LauncherTheme;

struct BuiltinPickerState {
  bool open = false;
  bool embed = false;
  bool focus_name = false;
  int kind = kPickOpen;           // other values behave as an open
  char title[96] = "Select file";
  char folder[1024] = "";
  char selected[1024] = "";
  char error[256] = "";
  bool confirm_overwrite = false;
  std::vector<std::string> patterns;
  std::string filter_label;
  std::function<void(const char *)> done;
};
extern BuiltinPickerState g_picker;

struct PickerEntry {
  std::string path;
  bool is_folder;
};

void open_builtin_picker(LauncherModel *model, PickRequest request);
void draw_builtin_rom_picker_contents(LauncherModel *model, const LauncherTheme &theme, bool in_modal);
// Ends the browser, then hands the answer (null for Cancel) to the completion.
void builtin_picker_finish(const char *answer);
bool builtin_picker_matches(const std::string &path);
// The page shell's host of the browser: its modal, while open and not embedded.
void draw_builtin_picker_modal(LauncherModel *model, const LauncherTheme &theme);

// The browser's actions, as its buttons and fields carry them out.
// The folder's entries, filtered and sorted; sets the message when the
// folder cannot be opened.
std::vector<PickerEntry> builtin_picker_list();
// Folders first, then by name with ASCII capitals lowered.
bool builtin_picker_entry_less(const PickerEntry &a, const PickerEntry &b);
void builtin_picker_folder_entered();   // Enter in the folder field
void builtin_picker_up();
void builtin_picker_home();
void builtin_picker_click(const PickerEntry &entry);
void builtin_picker_name_edited();
// The finish button; closes the current popup first when in_modal.
void builtin_picker_press_finish(bool in_modal);
// The finish button's rectangle in the last frame (read by tests and scripts).
// The finish button's label for the state.
const char *builtin_picker_finish_label();
