// The run's optional recordings, switched on by environment settings and
// stopped at shut-down: a ROM patch applied at load, a CSV trace of every
// frame through the trace writer, a replay of the run's input and frame
// hashes through the replay writer, and the check of a run against an
// earlier replay (which also plays the recorded input back). File names are
// single path components inside the dump directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A setting's file name as one component inside dir: false (with a reason)
// when it is empty, holds a separator, is "." or "..", or makes a path of
// max_path characters or more.
bool run_record_path(const char *dir, const char *name, size_t max_path, std::string *path, std::string *why);

// True when the replay writer, given replay_path, would write over the
// file at check_path (the recording a check reads): the same name, or a name
// of the same file, for the replay or one of its side files.
bool run_record_replay_overwrites(const std::string &replay_path, const std::string &check_path);

// Applies the patch file named by TARVEX_ROM_PATCH to the ROM file's bytes
// (a 512-byte copier header is dropped first). On success *rom (released
// with free) and *size hold the patched image; on any failure they are left
// as loaded and one line on standard error says why. Returns the status of
// the patch, or -1 when no patch is set.
int run_record_patch_rom(uint8_t **rom, size_t *size);

// Opens the writers and the check that the settings ask for.
void run_record_start(const char *rom_digest_hex, const char *config_path);
// The input word for the frame about to run: the recorded one while a check
// plays a replay back, else the live one.
uint32_t run_record_input(uint32_t frame, uint32_t live_word);
// After a frame ran with that word: its trace row, its replay lines, its check.
void run_record_frame(uint32_t frame, uint32_t word);
// Ends the replay, drains and closes both writers (nothing queued is lost),
// reports the check. Returns 1 when a check found a difference, else 0.
int run_record_stop();
