// File pick requests: the desktop dialog first, the built-in browser when
// the platform has none or a dialog call fails to run.
#include "launcher/ui/launcher_pick.h"

#include <utility>

#include "launcher/platform/launcher_pickers.h"
#include "launcher/ui/launcher_browser.h"

// Runs a pick request through the desktop dialog and gives the answer to its callback, or passes
// the whole request to the built-in browser when there is no dialog or the call does not complete.
// The dialog calls sit behind a replaceable table, so the same path runs over fakes. The two short
// forms only fill a PickRequest and go through ui_pick.
bool g_native_picker_failed = false;
namespace {
// Shared by all desktop picks: the path given to a callback points in here, so a callback must
// copy what it keeps before the next pick.
char g_pick_buf[512];
}  // namespace

namespace {

const PickerPlatform kPlatformPickers = {launcher_native_file_picker_available, launcher_try_pick_file,
                                         launcher_try_pick_save_file, launcher_try_pick_folder};
const PickerPlatform *g_platform = &kPlatformPickers;

const char *or_null(const std::string &s) { return s.empty() ? nullptr : s.c_str(); }

}  // namespace

void ui_pick_set_platform(const PickerPlatform *platform) { g_platform = platform ? platform : &kPlatformPickers; }

bool ui_pick_native_available() { return g_platform->available() != 0; }

void ui_pick(LauncherModel *model, PickRequest request) {
  if (!ui_pick_native_available()) {
    open_builtin_picker(model, std::move(request));
    return;
  }
  // These pointers borrow from request.patterns, so the request may be moved on only after the
  // dialog has returned.
  std::vector<const char *> patterns;
  for (const std::string &p : request.patterns) patterns.push_back(p.c_str());
  const char *const *list = patterns.empty() ? nullptr : patterns.data();
  const int count = (int)patterns.size();
  const char *title = or_null(request.title), *label = or_null(request.filter_label);
  // Stays -1 for an unknown kind, which then takes the built-in browser.
  int result = -1;
  g_pick_buf[0] = 0;
  switch (request.kind) {
    case kPickOpen: result = g_platform->pick_file(title, list, count, label, g_pick_buf, sizeof g_pick_buf); break;
    case kPickSave: result = g_platform->pick_save(title, list, count, label, g_pick_buf, sizeof g_pick_buf); break;
    case kPickFolder: result = g_platform->pick_folder(title, g_pick_buf, sizeof g_pick_buf); break;
    default: break;  // no dialog serves other kinds
  }
  // 1 is a chosen path and 0 a cancel, which must not open a second picker.
  if (result == 1 || result == 0) {
    g_pick_buf[sizeof g_pick_buf - 1] = 0;
    if (request.done) request.done(result == 1 ? g_pick_buf : nullptr);
    return;
  }
  g_native_picker_failed = true;
  open_builtin_picker(model, std::move(request));
}

void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns,
                  const char *filter_label, std::function<void(const char *)> done) {
  PickRequest r;
  r.kind = kPickOpen;
  r.title = title ? title : "";
  r.patterns = std::move(patterns);
  r.filter_label = filter_label ? filter_label : "";
  r.done = std::move(done);
  ui_pick(model, std::move(r));
}

void ui_pick_folder(LauncherModel *model, const char *title, std::function<void(const char *)> done) {
  PickRequest r;
  r.kind = kPickFolder;
  r.title = title ? title : "";
  r.done = std::move(done);
  ui_pick(model, std::move(r));
}
