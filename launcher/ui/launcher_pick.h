// File pick requests: every page that asks the player for a file or a
// folder states its question as one PickRequest and hands it to ui_pick,
// which tries the desktop dialog first and falls back to the built-in
// browser. The answer comes through the request's completion.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct LauncherModel;

// PickRequest kinds.
enum { kPickOpen = 0, kPickSave = 1, kPickFolder = 2 };

struct PickRequest {
  int kind = kPickOpen;                   // other values fail the desktop road
  std::string title;                      // empty: the dialog's default title
  std::vector<std::string> patterns;      // empty: all files (not for folders)
  std::string filter_label;
  std::string start_path;                 // used only by the built-in browser
  bool embed = false;                     // draw the browser inside the setup wizard
  std::function<void(const char *path)> done;  // null path: cancelled
};

// The desktop dialog calls ui_pick uses; the platform layer's by default.
struct PickerPlatform {
  int (*available)();
  int (*pick_file)(const char *title, const char *const *patterns, int count, const char *label, char *out,
                   size_t size);
  int (*pick_save)(const char *title, const char *const *patterns, int count, const char *label, char *out,
                   size_t size);
  int (*pick_folder)(const char *title, char *out, size_t size);
};
// Null restores the platform layer's (tests hand in fakes).
void ui_pick_set_platform(const PickerPlatform *platform);

// Set once a desktop dialog failed to run; never cleared in a launcher run.
extern bool g_native_picker_failed;

void ui_pick(LauncherModel *model, PickRequest request);
void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns,
                  const char *filter_label, std::function<void(const char *)> done);
void ui_pick_folder(LauncherModel *model, const char *title, std::function<void(const char *)> done);
// Whether the platform offers desktop dialogs (through the installed hooks).
bool ui_pick_native_available();
