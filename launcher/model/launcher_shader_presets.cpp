// Shader presets on disk for the launcher's shader row: the folder scan, the
// display names, path matching and the path a chosen preset is stored as.
#include "launcher/model/launcher_shader_presets.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool preset_extension(const fs::path &p) {
  std::string ext = p.extension().string();
  for (char &c : ext) c = (char)tolower((unsigned char)c);
  return ext == ".glsl" || ext == ".glslp";
}

// A folder or file whose name starts with '_' or '.' is kept out of the list
// (pass files of a preset, work in progress, hidden folders).
bool hidden_component(const fs::path &relative) {
  for (const fs::path &part : relative) {
    const std::string s = part.string();
    if (!s.empty() && (s[0] == '_' || s[0] == '.')) return true;
  }
  return false;
}

bool regular_file(const fs::directory_entry &e) {
  std::error_code ec;
  const fs::file_status cached = e.symlink_status(ec);
  if (ec) return false;
  if (cached.type() == fs::file_type::unknown || cached.type() == fs::file_type::symlink ||
      cached.type() == fs::file_type::none)
    return fs::is_regular_file(e.path(), ec) && !ec;
  return cached.type() == fs::file_type::regular;
}

}  // namespace

std::string shader_preset_display_name(const std::string &relative) {
  fs::path p(relative);
  std::string s = p.replace_extension().generic_string();
  for (char &c : s)
    if (c == '-' || c == '/' || c == '_') c = ' ';
  bool word_start = true;
  for (char &c : s) {
    if (c == ' ') {
      word_start = true;
    } else {
      if (word_start) c = (char)toupper((unsigned char)c);
      word_start = false;
    }
  }
  return s;
}

std::vector<ShaderPresetEntry> shader_presets_scan(const std::string &root) {
  std::vector<ShaderPresetEntry> out;
  std::error_code ec;
  const fs::path base(root);
  if (root.empty() || !fs::exists(base, ec) || ec) return out;
  fs::recursive_directory_iterator it(base, ec), end;
  // Any iteration error ends the walk; what was found so far is kept.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry &e = *it;
    if (!regular_file(e) || !preset_extension(e.path())) continue;
    const fs::path rel = e.path().lexically_relative(base);
    if (rel.empty() || hidden_component(rel)) continue;
    out.push_back({shader_preset_display_name(rel.generic_string()), e.path().generic_string()});
  }
  std::sort(out.begin(), out.end(),
            [](const ShaderPresetEntry &a, const ShaderPresetEntry &b) { return a.name < b.name; });
  return out;
}

bool shader_path_matches_under(const std::string &base, const std::string &entry, const std::string &configured) {
  if (configured.empty() || entry.empty()) return false;
  std::error_code ec;
  if (fs::equivalent(fs::path(entry), fs::path(configured), ec) && !ec) return true;
  ec.clear();
  const fs::path under = fs::path(base) / fs::path(configured);
  return fs::equivalent(fs::path(entry), under, ec) && !ec;
}

std::string shader_preset_store_path(const char *system_name, const std::string &root, const std::string &cwd,
                                     const std::string &preset) {
  const bool snes = system_name && strcmp(system_name, "SUPER NINTENDO") == 0;
  std::error_code ec;
  const fs::path rel = fs::relative(fs::path(preset), fs::path(snes ? root : cwd), ec);
  if (ec || rel.empty()) return fs::path(preset).generic_string();
  return snes ? (fs::path("assets/shaders") / rel).generic_string() : rel.generic_string();
}
