// Shader presets on disk: the scan of a preset folder, the names the
// launcher lists them under, whether a configured path names a listed file,
// and the path stored when the player picks one. Pure file-system code; the
// front end's shader row supplies the folder under the program's own.
#pragma once

#include <string>
#include <vector>

struct ShaderPresetEntry {
  std::string name;  // display name
  std::string path;  // full path in generic form ('/' between components)
};

// Every ".glsl" and ".glslp" file (extension compared case-blind) under
// `root`, recursively, without those whose relative path has a component
// starting with '_' or '.', sorted by display name (plain byte order). A
// missing root gives an empty list; a walk error keeps what was found.
std::vector<ShaderPresetEntry> shader_presets_scan(const std::string &root);

// The display name of a preset from its path relative to the folder:
// extension removed, '-', '/' and '_' as spaces, the first character of
// every word upper-cased ("crt/crt-geom.glslp" is "Crt Crt Geom").
std::string shader_preset_display_name(const std::string &relative);

// True when `configured` names the same existing file as `entry`, read as
// given (relative to the working directory) or under `base` (the program's
// folder). Empty paths and file-system errors give false.
bool shader_path_matches_under(const std::string &base, const std::string &entry, const std::string &configured);

// The path stored for a chosen preset: for "SUPER NINTENDO", "assets/shaders"
// joined with the preset's path relative to `root`; for other systems, the
// preset's path relative to `cwd`. The full path when no relative path can
// be made; generic form either way.
std::string shader_preset_store_path(const char *system_name, const std::string &root, const std::string &cwd,
                                     const std::string &preset);
