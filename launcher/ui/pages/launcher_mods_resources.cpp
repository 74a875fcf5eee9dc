// Mod feature resources on the Mods page: the "Files" section, resource
// picks through the launcher's pick requests, the prompt chain for missing
// required resources, and folder URLs for the platform's opener.
// Hosts: hosts that hand a mod provider (this title only once its mod runtime started for a recognised ROM).
#include "launcher/ui/pages/launcher_mods_resources.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <imgui.h>

#include "launcher/model/launcher_model.h"
#include "launcher/ui/launcher_theme.h"
#include "launcher/platform/launcher_url_open.h"
#include "launcher/ui/pages/launcher_mods_page.h"
#include "launcher/ui/launcher_pick.h"
#include "launcher/ui/launcher_widgets.h"
#include "mods/mod_provider.h"

namespace fs = std::filesystem;

namespace {

// Draws a feature's resource rows and turns the user's picks into provider calls. Each record is
// fetched by index into zeroed storage and its text fields are terminated, so the rest of the code
// can treat them as C strings. Picks are answered through a callback, so the handlers own copies
// of the ids and label, and the prompt chain goes on from that callback with the next index.
// Results and errors end up in the model's mod_error line. The URL functions turn an existing
// folder into an address for the system's opener.
template <size_t N>
void term(char (&field)[N]) {
  field[N - 1] = 0;
}
void terminate(RecompLauncherCModResource &r) {
  term(r.id), term(r.label), term(r.description), term(r.path), term(r.status), term(r.patterns);
  term(r.file_description), term(r.format);
}

// Zeroes the record first, so a provider that fills just some fields leaves the others empty. On
// false the callers skip the index.
bool fetch(const RecompLauncherCModProvider *mp, const char *pkg, const char *feat, int i,
           RecompLauncherCModResource *out) {
  *out = RecompLauncherCModResource{};
  if (!mp->feature_resource_get(mp->user, pkg, feat, i, out)) return false;
  terminate(*out);
  return true;
}

// The set-path slot is demanded too, although listing alone does not call it: the rows offer
// picking and clearing, which do.
bool has_resource_slots(const RecompLauncherCModProvider *mp) {
  return mp && mp->feature_resource_count && mp->feature_resource_get && mp->feature_resource_set_path;
}

void text_in(const LauncherColor &c, const char *text) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(c));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

void message(LauncherModel *m, const char *format, const char *text) {
  snprintf(m->mod_error, sizeof m->mod_error, format, text);
}

// Both separators count on any platform: "C:\Packs/hd" gives "hd". A path that ends in a separator
// gives an empty name.
const char *file_name_part(const char *path) {
  const char *cut = path;
  for (const char *p = path; *p; ++p)
    if (*p == '/' || *p == '\\') cut = p + 1;
  return cut;
}

void open_folder(LauncherModel *m, const RecompLauncherCModResource &r) {
  std::string url, error;
  if (!launcher_directory_url(r.path, &url, &error)) {
    if (!error.empty()) message(m, "Could not open folder: %s", error.c_str());
    return;
  }
  if (launcher_open_url(url.c_str(), &error)) {
    message(m, "%s opened.", r.label);
    return;
  }
  message(m, "Could not open folder: %s", error.empty() ? "The system folder opener failed." : error.c_str());
}

}  // namespace

// The end of the string is handled as one more comma, so the last piece is stored by the same
// branch before the loop stops. "*.png,, *.dds" gives "*.png" and " *.dds"; null gives an empty
// list.
std::vector<std::string> mod_resource_patterns(const char *patterns) {
  std::vector<std::string> out;
  std::string piece;
  for (const char *p = patterns ? patterns : "";; ++p) {
    if (*p == ',' || !*p) {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
      if (!*p) break;
    } else {
      piece.push_back(*p);
    }
  }
  return out;
}

bool mod_resource_is_folder(const RecompLauncherCModResource &r) {
  return strcmp(r.format, "directory") == 0 || strcmp(r.format, "folder") == 0;
}

void draw_mod_feature_resources(LauncherModel *m, const LauncherTheme *t, const char *pkg, const char *feat) {
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  if (!has_resource_slots(mp)) return;
  const int n = mp->feature_resource_count(mp->user, pkg, feat);
  if (n <= 0) return;
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  text_in(t->accent, T("Files"));
  auto r = std::make_unique<RecompLauncherCModResource>();
  for (int i = 0; i < n; ++i) {
    if (!fetch(mp, pkg, feat, i, r.get())) continue;
    const bool folder = mod_resource_is_folder(*r), has_path = r->path[0] != 0;
    // Scopes the row by the resource id, since the rows repeat the same button captions. The PopID
    // at the end of the row matches it; a refused fetch leaves the pass before this push.
    mod_push_text_id(r->id);
    char name[160];
    if (r->required) snprintf(name, sizeof name, "%s", r->label);
    else snprintf(name, sizeof name, "%s %s", r->label, T("(optional)"));
    ImGui::TextUnformatted(name);
    if (r->description[0]) {
      ImGui::PushTextWrapPos(0);
      ImGui::TextUnformatted(r->description);
      ImGui::PopTextWrapPos();
    }
    // Valid wins over the rest. Otherwise a required resource, or one with a path that is not
    // valid, warns, and an optional one without a path stays muted.
    const LauncherColor &c = r->valid ? t->heading : (r->required || has_path) ? t->warn : t->text_muted;
    text_in(c, r->status[0] ? r->status : T("Not selected"));
    if (has_path) {
      text_in(t->text_muted, file_name_part(r->path));
      if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(r->path);
        ImGui::EndTooltip();
      }
    }
    const char *pick = folder ? (has_path ? "Change folder" : "Select folder") : (has_path ? "Change file" : "Select file");
    if (ImGui::Button(T(pick))) pick_mod_feature_resource(m, pkg, feat, *r, nullptr);
    if (!r->required && has_path) {
      ImGui::SameLine();
      if (ImGui::Button(T("Clear selection"))) {
        if (mp->feature_resource_set_path(mp->user, pkg, feat, r->id, ""))
          message(m, "%s selection cleared. Changes apply on PLAY.", r->label);
        else
          mod_set_provider_error(m);
      }
    }
    if (folder && has_path) {
      ImGui::SameLine();
      if (ImGui::Button(T("Open folder"))) open_folder(m, *r);
    }
    ImGui::Spacing();
    ImGui::PopID();
  }
}

void pick_mod_feature_resource(LauncherModel *m, const char *pkg, const char *feat, const RecompLauncherCModResource &r,
                               std::function<void(const char *, bool)> done) {
  if (!m || !m->host.mod_provider || !m->host.mod_provider->feature_resource_set_path) return;
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  std::vector<std::string> patterns = mod_resource_patterns(r.patterns);
  // Copies, because the handler may run after the caller's strings and record are gone. It still
  // keeps the raw model and provider pointers, so both must outlive an open picker.
  const std::string package_id = pkg ? pkg : "", feature_id = feat ? feat : "", id = r.id, label = r.label;
  auto handler = [m, mp, package_id, feature_id, id, label, done](const char *path) {
    bool ok = false;
    if (path) {
      ok = mp->feature_resource_set_path(mp->user, package_id.c_str(), feature_id.c_str(), id.c_str(), path) != 0;
      if (ok) message(m, "%s verified. Changes apply on PLAY.", label.c_str());
      else mod_set_provider_error(m);
    }
    if (done) done(path, ok);
  };
  if (mod_resource_is_folder(r)) ui_pick_folder(m, r.label, handler);
  else ui_pick_file(m, r.label, std::move(patterns), r.file_description[0] ? r.file_description : nullptr, handler);
}

void prompt_missing_mod_resources(LauncherModel *m, const char *pkg, const char *feat, int start) {
  if (!m || !has_resource_slots(m->host.mod_provider) || !pkg || !feat) return;
  const RecompLauncherCModProvider *mp = m->host.mod_provider;
  const int n = mp->feature_resource_count(mp->user, pkg, feat);
  auto r = std::make_unique<RecompLauncherCModResource>();
  for (int i = start < 0 ? 0 : start; i < n; ++i) {
    // Takes the first index that still needs a path, opens one picker and returns; the callback
    // resumes at i + 1. If 0 has a path and 1 and 2 are missing, start 0 asks for 1, and an
    // accepted pick then asks for 2.
    if (!fetch(mp, pkg, feat, i, r.get()) || !r->required || r->path[0]) continue;
    const std::string package_id = pkg, feature_id = feat, label = r->label;
    pick_mod_feature_resource(m, pkg, feat, *r, [m, package_id, feature_id, label, i](const char *path, bool ok) {
      // A refused pick matches neither branch, as pick_mod_feature_resource has already set the
      // provider's error. A cancel has no message yet, so it gets one here.
      if (ok) prompt_missing_mod_resources(m, package_id.c_str(), feature_id.c_str(), i + 1);
      else if (!path) message(m, "%s not selected. Select it under Files before PLAY.", label.c_str());
    });
    return;
  }
}

bool launcher_directory_url(const char *path, std::string *url, std::string *error) {
  url->clear();
  error->clear();
  if (!path || !*path) {
    *error = "No folder selected.";
    return false;
  }
  fs::path p;
  try {
    p = fs::path(std::string(path));  // the native narrow form is UTF-8 here
  } catch (const std::exception &e) {
    *error = std::string("Invalid folder path: ") + e.what();
    return false;
  }
  std::error_code ec;
  const fs::path abs = fs::absolute(p, ec);
  if (ec) {
    *error = ec.message();
    return false;
  }
  const bool dir = fs::is_directory(fs::status(abs, ec));
  if (dir && !ec) {
    *url = launcher_directory_path_url(abs.string());
    return true;
  }
  *error = ec && ec != std::errc::no_such_file_or_directory ? ec.message() : "The selected folder does not exist.";
  return false;
}

std::string launcher_directory_path_url(const std::string &raw) {
  static const char hex[] = "0123456789ABCDEF";
  // Noted before normalising, because lexically_normal can reduce the two leading slashes of a
  // share path to one. The block below restores them: "/server/mods" becomes "//server/mods"
  // again.
  const bool network = raw.size() >= 2 && (raw[0] == '/' || raw[0] == '\\') && (raw[1] == '/' || raw[1] == '\\');
  std::string n = fs::path(raw).lexically_normal().string();
  for (char &c : n)
    if (c == '\\') c = '/';
  if (network) {
    if (n.empty()) n = "//";
    else if (n.rfind("//", 0) == 0) {
    } else if (n[0] == '/') n = "/" + n;
    else n = "//" + n;
  }
  std::string out = n.rfind("//", 0) == 0 ? "file:" : !n.empty() && n[0] == '/' ? "file://" : "file:///";
  for (size_t i = 0; i < n.size(); ++i) {
    const unsigned char c = (unsigned char)n[i];
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    // A colon stays plain just in second place before a slash, as in "C:/Mods"; elsewhere it
    // becomes %3A. A space, 0x20, becomes %20 through the two hex digits below.
    const bool drive_colon = c == ':' && i == 1 && n.size() > 2 && n[2] == '/';
    if (plain || drive_colon) {
      out.push_back((char)c);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}
