// Loading a ROM image (copier header stripped) and checking its identity,
// and the resolvers that pick the ROM to run from the command line, rom.cfg
// or the file picker.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sha256.h"  // rom_digest_hex

struct RomImage {
  uint8_t *base;        // the whole file, owned; release with one free()
  const uint8_t *data;  // the ROM bytes within it (after a 512-byte copier header)
  uint64_t length;      // number of ROM bytes
};

// Largest image accepted: 16 MiB of ROM plus a copier header.
constexpr uint64_t kRomImageMaxFileSize = 16ull * 1024 * 1024 + 512;

int rom_image_load(const char *path, RomImage *out);
void rom_image_free(RomImage *image);

int tarvex_rom_is_readable(const char *path);
// Whether the machine's ROM loader takes the file as start-up hands it over
// (the whole file; the loader finds a copier header itself): 1, or 0 with
// the loader's reason, one line without a newline, in why. Loads nothing
// into a machine and prints nothing.
int tarvex_rom_loader_check(const char *path, char *why, size_t why_size);
// The save RAM size in bytes that loader gives the file's cartridge (0: it
// has none): 1, or 0 with the loader's reason in why, as above.
int tarvex_rom_loader_sram_size(const char *path, uint32_t *size, char *why, size_t why_size);
// 1 when expected is 0 (the file is not opened) or matches. A mismatch is
// told on standard error, then in the "Wrong ROM" box where
// services/message_box.h lets one open (a desktop run; never a scripted or
// headless one).
int tarvex_rom_verify_crc32(const char *path, uint32_t expected);
// 1 when expected is null or matches all 32 bytes; a mismatch is told as
// above.
int tarvex_rom_verify_sha256(const char *path, const uint8_t *expected);
// The SHA-256 check alone, saying nothing: 1 on a mismatch, with the Wrong
// ROM text in text; 0 when expected is null or matches; -1 when the image
// cannot be loaded (the loader has said why). text is emptied first.
int tarvex_rom_sha256_mismatch(const char *path, const uint8_t *expected, char *text, size_t text_size);
// Tells a mismatch that tarvex_resolve_rom_for_startup handed back once the
// ROM has loaded: the warning "[Launcher] Warning: SHA-256 mismatch for '%s'
// - continuing anyway" on standard error unless another line has said it
// (`line_already_told`), then the Wrong ROM box with `text` where one may
// open. Nothing for an empty text.
void tarvex_rom_tell_wrong_rom(const char *path, const char *text, bool line_already_told);
// Index of the first matching digest, or -1.
int tarvex_rom_match_sha256(const char *path, const uint8_t (*digests)[32], int count);

// Resolvers: 1 with the chosen ROM's path in dest, or 0 with dest empty.
// argv[1..] is scanned for the first entry that is not empty and does not
// begin with "-": the ROM named on the command line.
int tarvex_launcher_resolve_rom(int argc, char **argv, char *dest, size_t size, uint32_t expected_crc32);
int tarvex_launcher_resolve_rom_sha256(int argc, char **argv, char *dest, size_t size,
                                       const uint8_t *expected_sha256);
int tarvex_launcher_resolve_rom_sha256_multi(int argc, char **argv, char *dest, size_t size,
                                             const uint8_t (*digests)[32], int count);

// The start-up's resolution without the launcher: resolves candidate (the
// command-line ROM or default candidate; null or empty for none) against the
// expected digest, as tarvex_launcher_resolve_rom_sha256 does, but leaves
// rom.cfg alone: start-up caches the path only once the ROM has loaded.
// *verified (when given) tells whether the ROM passed the check. With
// wrong_rom given, a candidate that fails the check is neither printed nor
// shown here: its Wrong ROM text comes back in wrong_rom (empty when it
// passed, or could not be loaded) for tarvex_rom_tell_wrong_rom once the ROM
// has loaded, so that the mismatch is told once, with the line that says
// the ROM runs interpreter-only. On failure prints the usage text and
// "\nYou must legally own a copy of %s.\n" and returns the exit code 1;
// returns 0 on success.
int tarvex_resolve_rom_for_startup(const char *program, const char *candidate,
                                   const uint8_t *expected_sha256, const char *display_name,
                                   char *dest, size_t size, bool *verified = nullptr, char *wrong_rom = nullptr,
                                   size_t wrong_rom_size = 0);
