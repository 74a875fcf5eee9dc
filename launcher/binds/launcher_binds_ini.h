// The binding stores' names for the one INI line scanner and writer
// (platform/ini_lines.h): each store keeps its own file and format and
// writes single keys in place through it.
#pragma once

#include <string>
#include <vector>

#include "platform/ini_lines.h"

// Rewrites (or adds) "key = value" in [section] (ini_write_key).
inline bool launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value) {
  return ini_write_key(path, section, key, value);
}

// The lines of every section named `section` of a configuration file, as the
// binding stores read them (ini_section_lines): each line trimmed, empty
// lines and those beginning with '#' (and ';' when `skip_semicolon`) left out.
inline std::vector<std::string> launcher_ini_section_lines(const char *path, const char *section,
                                                           bool skip_semicolon) {
  return ini_section_lines(path, section, IniRules{skip_semicolon, false});
}
// Trims blanks and tabs (and CRs) on both sides.
inline std::string launcher_ini_trim(const std::string &text) { return std::string(ini_trim(text)); }
