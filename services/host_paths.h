// The executable's path and directory, anchoring the working directory to it,
// absolute paths and the ROM path cache rom.cfg.
#pragma once

#include <cstddef>

// Writes the absolute form of path (a relative one joined to the working
// directory, however long that is). 0 (destination untouched) for a missing
// or empty path, a missing destination, size 0, a working directory that
// cannot be had, or a result that does not fit or is longer than 1023 bytes.
int tarvex_abspath(const char *path, char *dest, size_t size);
// The length of that absolute form without any limit; 0 for a missing or
// empty path or a working directory that cannot be had.
size_t tarvex_abspath_length(const char *path);

// The executable's full path; 1 when it fits (destination emptied first).
int tarvex_exe_path(char *dest, size_t size);

// The executable's file name without directory and without a trailing ".exe"
// in any case (when the name is longer than 4 characters).
int tarvex_exe_basename(char *dest, size_t size);

// The executable's directory (ending in its separator) followed by name.
int tarvex_exe_dir_path(const char *name, char *dest, size_t size);

// Makes the executable's directory the working directory when it is writable.
int tarvex_anchor_to_exe_dir(void);

// Pins the module file name the operations above use (null goes back to the
// running executable); for tests and tools that act for another program.
void tarvex_exe_path_override(const char *path);

// The run's directory: every file of a run (config.ini unless --config names
// another, config.local.ini, keybinds.ini, rom.cfg, saves/, the report) lives
// there. Start-up pins it once it has settled the working directory; until
// then (and with null or "") it is the executable's directory.
void tarvex_run_dir_set(const char *dir);
// The run's directory followed by "/" and name; 0 when it is unknown or the
// result does not fit (destination emptied).
int tarvex_run_file_path(const char *name, char *dest, size_t size);

// rom.cfg: first line = absolute path of the last ROM used. 0 (dest
// emptied) when there is none or the line does not fit in size.
int tarvex_rom_cache_read(char *dest, size_t size);
int tarvex_rom_cache_write(const char *path);
// Where rom.cfg lives: in the run's directory when that path fits in 512
// bytes, else "rom.cfg" in the working directory.
void tarvex_rom_cache_path(char *dest, size_t size);
