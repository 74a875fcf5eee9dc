// The built-in file browser: its state, the start folder, the listing with
// matching and sorting, the finish rules (open, save with overwrite
// confirmation, folder) and its drawing with the launcher's widgets.
#include "launcher/ui/launcher_browser.h"

#include <imgui.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/ui/launcher_widgets.h"

namespace fs = std::filesystem;

BuiltinPickerState g_picker;

namespace {

void put(char *dst, size_t cap, const char *src) { snprintf(dst, cap, "%s", src ? src : ""); }
template <size_t N>
void put(char (&dst)[N], const std::string &src) {
  put(dst, N, src.c_str());
}

std::string lowered(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return s;
}

bool is_dir(const std::string &p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}
bool is_regular(const std::string &p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}
bool exists_any(const std::string &p) {
  std::error_code ec;
  return !p.empty() && fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

std::string cwd() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  return ec ? std::string(".") : p.string();
}

std::string file_name(const std::string &path) { return fs::path(path).filename().string(); }

// The first start candidate that applies. A file is only named by the
// request itself (the ROM picker names the ROM): any other request starts
// in the ROM's folder with an empty name, so that an import or a patch
// never starts with the ROM chosen.
std::string start_candidate(LauncherModel *model, const std::string &start) {
  if (!start.empty() && (is_regular(start) || is_dir(start))) return start;
  if (model) {
    const char *rom = launcher_model_rom_path(model);
    if (rom && *rom && is_regular(rom)) {
      const std::string parent = fs::path(rom).parent_path().string();
      if (parent.empty()) return cwd();
      if (is_dir(parent)) return parent;
    }
  }
  if (const char *app = getenv("RECOMP_APPIMAGE_PATH")) {
    const std::string parent = fs::path(app).parent_path().string();
    if (is_dir(parent)) return parent;
  }
  if (const char *home = getenv("HOME")) return home;
  return cwd();
}

void clear_selection() {
  g_picker.selected[0] = 0;
  g_picker.error[0] = 0;
}

void go_to(const std::string &folder) {
  put(g_picker.folder, folder);
  clear_selection();
}

void aligned_label(const char *text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(T(text));
  ImGui::SameLine();
}

}  // namespace

void open_builtin_picker(LauncherModel *model, PickRequest request) {
  g_picker = BuiltinPickerState{};  // a replaced completion is dropped uncalled
  g_picker.open = true;
  g_picker.kind = request.kind;
  g_picker.embed = request.embed;
  g_picker.patterns = std::move(request.patterns);
  g_picker.filter_label = std::move(request.filter_label);
  g_picker.done = std::move(request.done);
  const char *title = !request.title.empty() ? request.title.c_str()
                      : request.kind == kPickFolder ? "Select folder"
                      : request.kind == kPickSave   ? "Save file"
                                                    : "Select file";
  put(g_picker.title, sizeof g_picker.title, title);
  const std::string cand = start_candidate(model, request.start_path);
  if (is_regular(cand)) {
    if (request.kind != kPickFolder) put(g_picker.selected, cand);
    const std::string parent = fs::path(cand).parent_path().string();
    put(g_picker.folder, !parent.empty() && is_dir(parent) ? parent : cwd());
  } else if (is_dir(cand)) {
    put(g_picker.folder, cand);
  } else {
    put(g_picker.folder, cwd());
  }
  g_picker.focus_name = true;
}

void builtin_picker_finish(const char *answer) {
  std::function<void(const char *)> done = std::move(g_picker.done);
  g_picker = BuiltinPickerState{};
  if (done) done(answer);
}

bool builtin_picker_matches(const std::string &path) {
  if (g_picker.patterns.empty()) return true;
  const std::string name = lowered(file_name(path));
  for (const std::string &raw : g_picker.patterns) {
    const std::string p = lowered(raw);
    if (p.empty() || p == "*" || p == "*.*") return true;
    if (p[0] == '*') {
      const std::string tail = p.substr(1);
      if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) return true;
    } else if (p == name) {
      return true;
    }
  }
  return false;
}

bool builtin_picker_entry_less(const PickerEntry &a, const PickerEntry &b) {
  if (a.is_folder != b.is_folder) return a.is_folder;
  const std::string x = lowered(file_name(a.path)), y = lowered(file_name(b.path));
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                      [](char p, char q) { return (unsigned char)p < (unsigned char)q; });
}

std::vector<PickerEntry> builtin_picker_list() {
  std::vector<PickerEntry> out;
  std::error_code ec;
  fs::directory_iterator it(fs::path(g_picker.folder), fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    if (!g_picker.error[0]) put(g_picker.error, sizeof g_picker.error, "Unable to open this folder.");
    return out;
  }
  const bool folders_only = g_picker.kind == kPickFolder;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;  // a read error part-way keeps what was read
    std::error_code tec;
    fs::file_type type = it->symlink_status(tec).type();
    if (tec || type == fs::file_type::none || type == fs::file_type::unknown || type == fs::file_type::symlink) {
      std::error_code sec;
      const fs::file_status st = fs::status(it->path(), sec);
      if (sec || !fs::exists(st)) continue;  // a broken link or an entry without a type
      type = st.type();
    }
    const std::string path = it->path().string();
    const bool folder = type == fs::file_type::directory;
    if (folders_only && !folder) continue;
    if (!folder && !builtin_picker_matches(path)) continue;
    out.push_back({path, folder});
  }
  std::sort(out.begin(), out.end(), builtin_picker_entry_less);
  return out;
}

void builtin_picker_folder_entered() {
  if (is_dir(g_picker.folder)) g_picker.error[0] = 0;
  else put(g_picker.error, sizeof g_picker.error, "That folder does not exist or cannot be opened.");
}

void builtin_picker_up() {
  const std::string parent = fs::path(g_picker.folder).parent_path().string();
  if (!parent.empty()) go_to(parent);
}

void builtin_picker_home() {
  if (const char *home = getenv("HOME")) go_to(home);
}

void builtin_picker_click(const PickerEntry &e) {
  if (e.is_folder) {
    go_to(e.path);
  } else {
    put(g_picker.selected, e.path);
    g_picker.error[0] = 0;
  }
}

void builtin_picker_name_edited() { g_picker.confirm_overwrite = false; }

const char *builtin_picker_finish_label() {
  if (g_picker.kind == kPickFolder) return "Use this folder";
  if (g_picker.kind == kPickSave) return g_picker.confirm_overwrite ? "Overwrite" : "Save here";
  return "Use selected file";
}

void builtin_picker_press_finish(bool in_modal) {
  auto answer = [in_modal](const std::string &text) {
    if (in_modal) ImGui::CloseCurrentPopup();
    builtin_picker_finish(text.c_str());
  };
  if (g_picker.kind == kPickFolder) {
    if (!is_dir(g_picker.folder)) {
      put(g_picker.error, sizeof g_picker.error, "Open an existing folder first.");
      return;
    }
    answer(g_picker.folder);
    return;
  }
  if (g_picker.kind == kPickSave) {
    const fs::path name(g_picker.selected);
    if (!g_picker.selected[0] || name.filename().empty()) {
      put(g_picker.error, sizeof g_picker.error, "Type a file name to save as.");
      return;
    }
    const fs::path target = name.is_absolute() ? name : fs::path(g_picker.folder) / name;
    const std::string parent = target.has_parent_path() ? target.parent_path().string() : g_picker.folder;
    if (!is_dir(parent)) {
      put(g_picker.error, sizeof g_picker.error, "That folder does not exist.");
      return;
    }
    if (exists_any(target.string()) && !g_picker.confirm_overwrite) {
      g_picker.confirm_overwrite = true;
      put(g_picker.error, sizeof g_picker.error, "That file already exists. Press Overwrite to replace it.");
      return;
    }
    answer(target.string());
    return;
  }
  // A typed name is the shown folder's, as in Save mode.
  std::string chosen = g_picker.selected;
  if (!chosen.empty() && !fs::path(chosen).is_absolute()) chosen = (fs::path(g_picker.folder) / chosen).string();
  if (!is_regular(chosen) || !builtin_picker_matches(chosen)) {
    if (!g_picker.filter_label.empty())
      snprintf(g_picker.error, sizeof g_picker.error, "Select an existing file matching: %s",
               g_picker.filter_label.c_str());
    else
      put(g_picker.error, sizeof g_picker.error, "Select an existing file of the right type.");
    return;
  }
  answer(chosen);
}

void draw_builtin_rom_picker_contents(LauncherModel *, const LauncherTheme &t, bool in_modal) {
  // The list is as tall as the window leaves room for (at most 300): the
  // rest of the browser took `s_rest_h` last frame, and its modal, or the
  // setup wizard around it, is at most as high as the window (the wizard
  // 92% of it) less the safe area, with its title bar and padding above
  // the browser (`top`) and its padding below.
  static float s_rest_h = 300;
  const ImGuiStyle &style = ImGui::GetStyle();
  const float top = ImGui::GetCursorPosY();
  const float limit = ImGui::GetMainViewport()->WorkSize.y * (g_picker.embed ? 0.92f : 1.0f) -
                      2 * style.DisplaySafeAreaPadding.y - top - style.WindowPadding.y;
  const float list_h = std::clamp(limit - s_rest_h, 120.0f, 300.0f);
  ImGui::TextColored(theme_colour(t.accent), "%s", g_picker.title);
  ImGui::TextColored(theme_colour(t.text_muted), "%s", "Built-in browser (no desktop file-picker service required)");
  if (!g_picker.filter_label.empty())
    ImGui::TextColored(theme_colour(t.text_muted), "Showing: %s", g_picker.filter_label.c_str());
  ImGui::Dummy(ImVec2(0, 6));
  aligned_label("Folder");
  ImGui::SetNextItemWidth(500);
  if (ImGui::InputText("##builtin_picker_directory", g_picker.folder, sizeof g_picker.folder,
                       ImGuiInputTextFlags_EnterReturnsTrue))
    builtin_picker_folder_entered();
  if (ImGui::Button("Up", ImVec2(82, 30))) builtin_picker_up();
  ImGui::SameLine();
  if (ImGui::Button("Home", ImVec2(82, 30))) builtin_picker_home();
  if (ImGui::BeginChild("##builtin_picker_entries", ImVec2(0, list_h), true)) {
    const std::vector<PickerEntry> entries = builtin_picker_list();
    for (const PickerEntry &e : entries) {
      const std::string name = file_name(e.path);
      const std::string label = (e.is_folder ? "[Folder] " + name : name) + "##" + e.path;
      const bool highlighted = !e.is_folder && e.path == g_picker.selected;
      if (ImGui::Selectable(label.c_str(), highlighted, ImGuiSelectableFlags_AllowDoubleClick)) {
        builtin_picker_click(e);
        if (e.is_folder) break;  // the new folder lists from the next frame
      }
    }
  }
  ImGui::EndChild();
  if (g_picker.kind != kPickFolder) {
    aligned_label(g_picker.kind == kPickSave ? "Save as" : "File");
    if (g_picker.focus_name) {
      ImGui::SetKeyboardFocusHere();
      g_picker.focus_name = false;
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    // Return in the field acts as the finish button does.
    const bool entered = ImGui::InputText("##builtin_picker_selected", g_picker.selected, sizeof g_picker.selected,
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::IsItemEdited()) builtin_picker_name_edited();
    if (entered) {
      builtin_picker_press_finish(in_modal);
      return;
    }
  }
  if (g_picker.error[0]) ImGui::TextColored(theme_colour(t.warn), "%s", g_picker.error);
  ImGui::Dummy(ImVec2(0, 6));
  const bool finish = ImGui::Button(builtin_picker_finish_label(), ImVec2(180, 34));
  ui_item_mark("browser/finish");
  s_rest_h = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY() - top - list_h;
  if (finish) {
    builtin_picker_press_finish(in_modal);
    return;
  }
  ImGui::SameLine();
  if (ImGui::Button(T("Cancel"), ImVec2(110, 34))) {
    if (in_modal) ImGui::CloseCurrentPopup();
    builtin_picker_finish(nullptr);
  }
}

void draw_builtin_picker_modal(LauncherModel *model, const LauncherTheme &theme) {
  if (!g_picker.open || g_picker.embed) return;
  const char *id = "##builtin_picker_modal";
  if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // 1.86's auto-resize would also fit the width: the constraint keeps 720.
  ImGui::SetNextWindowSize(ImVec2(720, 0), ImGuiCond_Always);
  ImGui::SetNextWindowSizeConstraints(ImVec2(720, 0), ImVec2(720, FLT_MAX));
  if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) {
    draw_builtin_rom_picker_contents(model, theme, true);
    ImGui::EndPopup();
  }
}
