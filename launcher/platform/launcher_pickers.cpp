// File pickers over a desktop dialog helper, with the open dialog's
// extension check and the picker self-test.
#include "launcher/platform/launcher_pickers.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/platform.h"
#include "services/message_box.h"

namespace {

const char kNotAllowed[] =
    "That file type is not allowed for this picker.\nPlease choose a file matching the filter (for PlayStation "
    "discs, select the .cue sheet).";

// The installed helper, zenity first.
std::string find_helper() {
  std::string path;
  if (platform_find_program("zenity", &path))
    return "zenity";
  if (platform_find_program("kdialog", &path))
    return "kdialog";
  return "";
}

void copy_cut(char *buffer, size_t size, const std::string &text) {
  snprintf(buffer, size, "%s", text.c_str());
}

// Runs the dialog: 1 with the chosen path, 0 when the player cancelled, -1
// when the helper could not start or ended with an error. Both helpers exit
// 0 with the answer and 1 on cancel; zenity gives 5 on a timeout (never
// asked for here) and -1 (255) on an error, kdialog other codes on errors.
int run_dialog(const std::string &helper, LauncherPickerKind kind, const char *title, const char *const *patterns,
               int count, const char *description, std::string *chosen) {
  std::string out;
  int rc = platform_run_capture(launcher_picker_argv(helper, kind, title, patterns, count, description), &out);
  if (rc != 0 && rc != 1)
    return -1;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  if (rc != 0 || out.empty())
    return 0;
  *chosen = out;
  return 1;
}

// On standard error, and in a box over the launcher's window where one may
// open (services/message_box.h): never without that window, as in a test.
void warn_not_allowed(const char *title) {
  const char *t = (title && *title) ? title : "Select file";
  fprintf(stderr, "launcher: %s: %s\n", t, kNotAllowed);
  fflush(stderr);
  message_box_show(MessageBoxKind::kWarning, t, kNotAllowed);
}

int try_pick(LauncherPickerKind kind, const char *title, const char *const *patterns, int count,
             const char *description, char *buffer, size_t size) {
  if (!buffer || size == 0)
    return -1;
  buffer[0] = '\0';
  std::string helper = find_helper();
  if (helper.empty())
    return -1;
  if (count < 0)
    count = 0;
  std::string chosen;
  const int ran = run_dialog(helper, kind, title, patterns, count, description, &chosen);
  if (ran != 1)
    return ran;
  if (kind == LauncherPickerKind::open_file && count > 0 &&
      !launcher_picker_extension_ok(chosen.c_str(), patterns, count)) {
    warn_not_allowed(title);
    buffer[0] = '\0';
    return 0;
  }
  copy_cut(buffer, size, chosen);
  return 1;
}

}  // namespace

std::vector<std::string> launcher_picker_argv(const std::string &helper, LauncherPickerKind kind,
                                              const char *title, const char *const *patterns, int count,
                                              const char *description) {
  const char *fallback = kind == LauncherPickerKind::open_file   ? "Select file"
                         : kind == LauncherPickerKind::save_file ? "Save file"
                                                                 : "Select folder";
  std::string t = (title && *title) ? title : fallback;
  std::string globs;
  for (int i = 0; kind != LauncherPickerKind::folder && i < count; ++i) {
    if (!patterns || !patterns[i] || !*patterns[i])
      continue;
    if (!globs.empty())
      globs += ' ';
    globs += patterns[i];
  }
  std::string desc = description ? description : "";
  std::vector<std::string> argv;
  if (helper == "zenity") {
    argv = {"zenity", "--file-selection", "--title=" + t};
    if (kind == LauncherPickerKind::save_file)
      argv.insert(argv.end(), {"--save", "--confirm-overwrite"});
    if (kind == LauncherPickerKind::folder)
      argv.push_back("--directory");
    if (!globs.empty())
      argv.push_back("--file-filter=" + (desc.empty() ? globs : desc) + " | " + globs);
  } else if (helper == "kdialog") {
    argv = {"kdialog", "--title", t};
    if (kind == LauncherPickerKind::folder) {
      argv.insert(argv.end(), {"--getexistingdirectory", "."});
    } else {
      argv.push_back(kind == LauncherPickerKind::save_file ? "--getsavefilename" : "--getopenfilename");
      argv.push_back(".");
      if (!globs.empty())
        argv.push_back(desc.empty() ? globs : globs + "|" + desc);
    }
  }
  return argv;
}

bool launcher_picker_extension_ok(const char *path, const char *const *patterns, int count) {
  if (!path)
    return false;
  const char *slash = strrchr(path, '/'), *back = strrchr(path, '\\');
  const char *name = slash && back ? (slash > back ? slash : back) + 1 : slash ? slash + 1 : back ? back + 1 : path;
  const char *ext = strrchr(name, '.');
  for (int i = 0; patterns && i < count; ++i) {
    const char *p = patterns[i];
    if (!p || !*p)
      continue;
    if (strcmp(p, "*") == 0 || strcmp(p, "*.*") == 0)
      return true;
    if (p[0] == '*' && p[1] == '.' && p[2] != '\0' && ext && strlen(p + 1) == strlen(ext) &&
        strcasecmp(p + 1, ext) == 0)
      return true;
  }
  return false;
}

int launcher_try_pick_file(const char *title, const char *const *patterns, int count, const char *description,
                           char *buffer, size_t size) {
  return try_pick(LauncherPickerKind::open_file, title, patterns, count, description, buffer, size);
}

int launcher_try_pick_save_file(const char *title, const char *const *patterns, int count,
                                const char *description, char *buffer, size_t size) {
  return try_pick(LauncherPickerKind::save_file, title, patterns, count, description, buffer, size);
}

int launcher_try_pick_folder(const char *title, char *buffer, size_t size) {
  return try_pick(LauncherPickerKind::folder, title, nullptr, 0, nullptr, buffer, size);
}

int launcher_pick_file(const char *title, const char *const *patterns, int count, const char *description,
                       char *buffer, size_t size) {
  return launcher_try_pick_file(title, patterns, count, description, buffer, size) == 1;
}

int launcher_pick_save_file(const char *title, const char *const *patterns, int count, const char *description,
                            char *buffer, size_t size) {
  return launcher_try_pick_save_file(title, patterns, count, description, buffer, size) == 1;
}

int launcher_pick_folder(const char *title, char *buffer, size_t size) {
  return launcher_try_pick_folder(title, buffer, size) == 1;
}

int launcher_pick_rom(char *buffer, size_t size) {
  return launcher_try_pick_file("Select game file", nullptr, 0, nullptr, buffer, size) == 1;
}

int launcher_native_file_picker_available() { return find_helper().empty() ? 0 : 1; }

int launcher_file_picker_selftest() {
  const char *v = platform_getenv("RECOMP_UI_PICKER_SELFTEST");
  if (!v || !*v || strcmp(v, "0") == 0 || strcmp(v, "false") == 0)
    return 0;
  int available = launcher_native_file_picker_available();
  printf("[picker-selftest] native_available=%d\n", available);
  char path[4096];
  int r = available ? launcher_pick_rom(path, sizeof path) : 0;
  if (!r)
    path[0] = '\0';
  printf("[picker-selftest] result=%d path=[%s]\n", r, path);
  printf("[picker-selftest] builtin_fallback=%s\n", available ? "no" : "yes");
  fflush(stdout);
  return 1;
}
