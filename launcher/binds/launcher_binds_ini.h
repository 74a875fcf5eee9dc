// The binding stores' in-place INI key writer, which sets one key of one
// section and keeps every other line of the file as the player wrote it,
// and the light-gun setter that writes through it.
#pragma once

#include <string>
#include <vector>

// Rewrites (or adds) "key = value" in [section]; section and key compare
// case-blind. The file is replaced atomically; a file that exists but cannot
// be read is left alone, and a section, key or value holding a line break
// is refused. True when the file was written.
bool launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value);

// Rewrites "mouse" and "crosshair" of [zapper] in the binds file to "true"
// or "false", one key at a time.
void launcher_binds_set_zapper(int mouse_on, int crosshair_on);
// The binds file launcher_binds_set_zapper writes ("keybinds.ini" when
// none or empty); the binding facade sets it when it loads.
void launcher_binds_set_file(const char *path);

// The lines of every section named `section` (case-blind, every such
// section in file order) of a configuration file, as the binding stores
// read them: split at LF, empty fragments skipped, each line without
// leading blanks and tabs and trailing tabs, CRs and blanks; empty lines and
// those beginning with '#' (and ';' when `skip_semicolon`) left out. A
// missing or unreadable file gives no lines.
std::vector<std::string> launcher_ini_section_lines(const char *path, const char *section, bool skip_semicolon);
// Trims blanks and tabs (and CRs) on both sides.
std::string launcher_ini_trim(const std::string &text);
