// The binding stores' in-place INI key writer: sets one key of one section
// and keeps every other line of the file as the player wrote it.
#pragma once

// Rewrites (or adds) "key = value" in [section]; section and key compare
// case-blind. The file is replaced atomically; a file that exists but cannot
// be read is left alone. True when the file was written.
bool launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value);
