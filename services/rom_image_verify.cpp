// Loading a ROM image and checking its identity; choosing the ROM to run.
#include "services/rom_image_verify.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/crc32.h"
#include "platform/platform.h"
#include "platform/printable.h"
#include "platform/sha256.h"
#include "services/host_args.h"
#include "services/host_paths.h"
#include "services/launcher_picker.h"
#include "services/message_box.h"
#include "snes/rom_loader.h"

namespace {

// The mismatch, already on standard error, also in a box where one may open
// (services/message_box.h): on a desktop run, with or without a window of
// the program's own; never in a scripted or headless one.
void wrong_rom_box(const char *text) { message_box_show(MessageBoxKind::kWarning, "Wrong ROM", text); }

// Both the resolvers and tarvex_rom_tell_wrong_rom pass this straight to fprintf as the format,
// with the escaped path as the one argument, so an edit must keep exactly one %s.
const char kShaMismatchWarning[] = "[Launcher] Warning: SHA-256 mismatch for '%s' - continuing anyway\n";

// The first argument after argument 0 that is not empty and not an option.
const char *command_line_rom(int argc, char **argv) {
  // Starts at 1 to pass over the program name. With { "tarvex", "", "-x", "game.sfc" } the empty
  // entry and the option are passed over and "game.sfc" is returned. A null argv gives null, as if
  // no ROM had been named.
  for (int i = 1; argv && i < argc; i++) {
    const char *a = argv[i];
    if (a && a[0] && a[0] != '-')
      return a;
  }
  return nullptr;
}

// The path is made absolute where possible; if that fails the text goes in as typed, cut to fit
// size.
void take_command_line_rom(const char *rom, char *dest, size_t size) {
  if (!tarvex_abspath(rom, dest, size))
    snprintf(dest, size, "%s", rom);
}

// Shared last step of the resolvers, run only once dest holds the final choice. The flush gets the
// line out at once even when standard output is a pipe or a file and so fully buffered.
void settle(const char *path, bool cache) {
  if (cache)
    tarvex_rom_cache_write(path);
  printf("[Launcher] ROM: %s\n", printable(path).c_str());
  fflush(stdout);
}

// expected is untyped so that one resolver serves both digests. The pointer must fit the function
// it is paired with: a uint32_t for check_crc, 32 bytes or null for check_sha.
typedef int (*RomCheck)(const char *path, const void *expected);

// Dereferences expected unconditionally, so unlike check_sha it cannot be given null; a CRC of 0
// is how a caller asks for no check.
int check_crc(const char *path, const void *expected) {
  return tarvex_rom_verify_crc32(path, *(const uint32_t *)expected);
}

int check_sha(const char *path, const void *expected) {
  return tarvex_rom_verify_sha256(path, (const uint8_t *)expected);
}

// Where the command-line ROM's mismatch goes when the caller tells it
// itself: its Wrong ROM text, nothing printed or shown here.
struct QuietMismatch {
  // Null means there is nothing to compare, and the ROM counts as passed.
  const uint8_t *expected_sha256;
  char *text;
  size_t size;
};

// With `cache` off the settled path is not written to rom.cfg; *verified
// (when given) tells whether it passed the check. With `quiet` the
// command-line ROM is checked against its SHA-256 without a word: a
// mismatch leaves its text in quiet->text for the caller.
int resolve_checked(int argc, char **argv, char *dest, size_t size, RomCheck check,
                    const void *expected, const char *mismatch_warning, bool cache = true,
                    bool *verified = nullptr, const QuietMismatch *quiet = nullptr) {
  // Stays false on one successful path only: a command-line ROM that failed its check. Cached and
  // picked ROMs get through only by passing.
  bool passed = false;
  if (verified)
    *verified = false;
  // Emptied before the first return, so the caller never reads stale text, even when dest is
  // unusable.
  if (quiet && quiet->size)
    quiet->text[0] = 0;
  if (!dest || size == 0)
    return 0;
  dest[0] = 0;
  // A ROM named on the command line wins over rom.cfg and the picker, and it is kept even when it
  // fails the check: the function still returns 1, and only *verified tells the difference.
  if (const char *rom = command_line_rom(argc, argv)) {
    take_command_line_rom(rom, dest, size);
    if (quiet) {
      // The comparison gives 1 for a mismatch and -1 for an image that cannot be loaded. Both
      // count as not passed, but only the mismatch leaves text, so a caller can see *verified
      // false together with an empty text.
      passed = !quiet->expected_sha256 ||
               tarvex_rom_sha256_mismatch(dest, quiet->expected_sha256, quiet->text, quiet->size) == 0;
    } else {
      // The check itself reports expected and found values; the warning after it adds that the run
      // goes on regardless.
      passed = check(dest, expected) != 0;
      if (!passed)
        fprintf(stderr, mismatch_warning, printable(dest).c_str());
    }
  } else if (tarvex_rom_cache_read(dest, size) && check(dest, expected)) {
    passed = true;
  } else {
    // dest may still hold a cached path that has just failed its check.
    dest[0] = 0;
    // Left only by a pick that passes or by cancelling the picker. A failed pick is cleared and
    // asked for again, so no unchecked path leaves this loop.
    for (;;) {
      if (!tarvex_pick_rom_file(dest, size)) {
        fprintf(stderr, "[Launcher] No ROM selected - exiting.\n");
        dest[0] = 0;
        return 0;
      }
      if (check(dest, expected)) {
        passed = true;
        break;
      }
      dest[0] = 0;
    }
  }
  if (verified)
    *verified = passed;
  settle(dest, cache);
  return 1;
}

}  // namespace

// Only base is freed, since data points into the same block. Clearing the fields makes a second
// call harmless.
void rom_image_free(RomImage *image) {
  if (!image)
    return;
  free(image->base);
  image->base = nullptr;
  image->data = nullptr;
  image->length = 0;
}

int rom_image_load(const char *path, RomImage *out) {
  if (!out)
    return 0;
  // Cleared before anything can fail, so rom_image_free may be called on the result even after a
  // refused load.
  out->base = nullptr;
  out->data = nullptr;
  out->length = 0;
  // Only a regular file is a ROM: a directory, pipe or device is refused
  // before anything reads from it.
  FILE *f = platform_fopen_regular(path);
  if (!f) {
    // A path from rom.cfg may hold any bytes: they are shown escaped.
    fprintf(stderr, "[Launcher] Cannot open '%s'\n", path ? printable(path).c_str() : "(null)");
    return 0;
  }
  // Stays -1 when the seek fails, and ftell also reports failure as -1, so the one test below
  // catches both along with empty files.
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0)
    size = ftell(f);
  if (size <= 0 || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return 0;
  }
  // The cast is sound because size is known to be positive here. The limit is checked before the
  // allocation, so an oversized file costs no memory.
  if ((uint64_t)size > kRomImageMaxFileSize) {
    fprintf(stderr, "[Launcher] '%s' is too large for a ROM image\n", printable(path).c_str());
    fclose(f);
    return 0;
  }
  uint8_t *buf = (uint8_t *)malloc((size_t)size);
  if (!buf) {
    fclose(f);
    return 0;
  }
  if (fread(buf, 1, (size_t)size, f) != (size_t)size) {
    free(buf);
    fclose(f);
    return 0;
  }
  fclose(f);
  out->base = buf;
  // ROM data comes in whole kilobytes, so 512 bytes left over mark a copier header. A file of
  // 1049088 bytes leaves 512: data starts at buf + 512 and length is 1048576. A file of 1048576
  // bytes leaves 0 and is used whole.
  if (size % 1024 == 512) {
    out->data = buf + 512;
    out->length = (uint64_t)size - 512;
  } else {
    out->data = buf;
    out->length = (uint64_t)size;
  }
  return 1;
}

namespace {

// The whole file as start-up hands it to the loader, or false with the
// reason in why.
bool read_for_loader(const char *path, std::vector<uint8_t> *bytes, char *why, size_t why_size) {
  // Only the part after the last slash goes into the message, which keeps the reason short.
  const char *name = path ? path : "(null)";
  if (const char *slash = strrchr(name, '/'))
    name = slash + 1;
  // One byte over the largest image is enough to refuse it as too large.
  if (!path || !path[0] || !platform_read_file(path, bytes, (size_t)kRomImageMaxFileSize + 1)) {
    // errno is consulted only when the path was not empty, that is, when a read was really tried;
    // otherwise it could be left over from an earlier call.
    if (path && path[0] && errno == EFBIG)
      snprintf(why, why_size, "Failed to load rom: rom too large (more than %llu bytes)",
               (unsigned long long)kRomImageMaxFileSize);
    else
      snprintf(why, why_size, "Cannot open '%s'", name);
    return false;
  }
  return true;
}

}  // namespace

int tarvex_rom_loader_check(const char *path, char *why, size_t why_size) {
  // Stands in when the caller wants no reason, so the code below can write to why unconditionally.
  char own[160];
  if (!why || why_size == 0) {
    why = own;
    why_size = sizeof own;
  }
  why[0] = 0;
  std::vector<uint8_t> bytes;
  if (!read_for_loader(path, &bytes, why, why_size)) return 0;
  // The refusal function returns nonzero when it rejects the image, hence the inversion.
  return snes_rom_refusal(bytes.data(), bytes.size(), why, why_size) ? 0 : 1;
}

int tarvex_rom_loader_sram_size(const char *path, uint32_t *size, char *why, size_t why_size) {
  char own[160];
  if (!why || why_size == 0) {
    why = own;
    why_size = sizeof own;
  }
  why[0] = 0;
  // Set first, so a file that cannot be read leaves 0 rather than an old value.
  if (size) *size = 0;
  std::vector<uint8_t> bytes;
  if (!read_for_loader(path, &bytes, why, why_size)) return 0;
  return snes_rom_sram_size(bytes.data(), bytes.size(), size, why, why_size) ? 1 : 0;
}

int tarvex_rom_is_readable(const char *path) {
  if (!path)
    return 0;
  FILE *f = platform_fopen_regular(path);
  if (!f)
    return 0;
  fclose(f);
  return 1;
}

int tarvex_rom_verify_crc32(const char *path, uint32_t expected) {
  if (expected == 0)
    return 1;
  RomImage img;
  // An image that cannot be loaded fails the check without opening the Wrong ROM box.
  if (!rom_image_load(path, &img))
    return 0;
  uint32_t got = crc32_compute(img.data, (size_t)img.length);
  rom_image_free(&img);
  if (got == expected)
    return 1;
  char msg[256];
  snprintf(msg, sizeof(msg),
           "ROM CRC32 mismatch.\n\nExpected: %08X\nGot:      %08X\n\nPlease select the correct ROM file.",
           expected, got);
  fprintf(stderr, "[Launcher] %s\n", msg);
  wrong_rom_box(msg);
  return 0;
}

// SHA-256 of the ROM bytes of an image file (copier header skipped).
static bool rom_file_sha256(const char *path, uint8_t out[32]) {
  RomImage img;
  if (!rom_image_load(path, &img))
    return false;
  sha256_compute(img.data, (size_t)img.length, out);
  rom_image_free(&img);
  return true;
}

int tarvex_rom_sha256_mismatch(const char *path, const uint8_t *expected, char *text, size_t text_size) {
  if (text && text_size)
    text[0] = 0;
  if (!expected)
    return 0;
  uint8_t got[32];
  // Nothing was hashed, so got is not filled in and must not be compared.
  if (!rom_file_sha256(path, got))
    return -1;
  if (memcmp(got, expected, 32) == 0)
    return 0;
  // 32 bytes make 64 hex digits, plus the terminator.
  char want_hex[65], got_hex[65];
  rom_digest_hex(expected, want_hex);
  rom_digest_hex(got, got_hex);
  if (text && text_size)
    snprintf(text, text_size,
             "ROM SHA-256 mismatch.\n\nExpected:\n%s\n\nGot:\n%s\n\nPlease select the correct ROM file.",
             want_hex, got_hex);
  return 1;
}

int tarvex_rom_verify_sha256(const char *path, const uint8_t *expected) {
  char msg[512];
  const int r = tarvex_rom_sha256_mismatch(path, expected, msg, sizeof msg);
  // 0 (match or nothing expected) becomes 1, and -1 (not loadable) becomes 0 without a box. Only a
  // true mismatch, the case that filled msg, goes on.
  if (r <= 0)
    return r == 0 ? 1 : 0;
  fprintf(stderr, "[Launcher] %s\n", msg);
  wrong_rom_box(msg);
  return 0;
}

void tarvex_rom_tell_wrong_rom(const char *path, const char *text, bool line_already_told) {
  if (!text || !text[0])
    return;
  if (!line_already_told)
    fprintf(stderr, kShaMismatchWarning, printable(path ? path : "").c_str());
  fflush(stderr);  // standard error has it before the box opens
  wrong_rom_box(text);
}

int tarvex_rom_match_sha256(const char *path, const uint8_t (*digests)[32], int count) {
  uint8_t got[32];
  if (!rom_file_sha256(path, got))
    return -1;
  // Null digests skip the loop and end as no match. With duplicate entries the lowest index is
  // returned.
  for (int i = 0; digests && i < count; i++)
    if (memcmp(got, digests[i], 32) == 0)
      return i;
  char hex[65];
  rom_digest_hex(got, hex);
  fprintf(stderr, "[Launcher] ROM SHA-256 %s matches no known hash.\n", hex);
  return -1;
}

int tarvex_launcher_resolve_rom(int argc, char **argv, char *dest, size_t size, uint32_t expected_crc32) {
  return resolve_checked(argc, argv, dest, size, check_crc, &expected_crc32,
                         "[Launcher] Warning: CRC mismatch for '%s' - continuing anyway\n");
}

int tarvex_launcher_resolve_rom_sha256(int argc, char **argv, char *dest, size_t size,
                                       const uint8_t *expected_sha256) {
  return resolve_checked(argc, argv, dest, size, check_sha, expected_sha256, kShaMismatchWarning);
}

// Unlike resolve_checked, this does not insist on a match: a cached or picked file need only be
// readable, and an unknown hash brings a warning, not another pick.
int tarvex_launcher_resolve_rom_sha256_multi(int argc, char **argv, char *dest, size_t size,
                                             const uint8_t (*digests)[32], int count) {
  if (!dest || size == 0)
    return 0;
  dest[0] = 0;
  if (const char *rom = command_line_rom(argc, argv)) {
    take_command_line_rom(rom, dest, size);
  } else {
    // True while dest holds a path still to be tried. An unreadable cached path sets it false,
    // which sends the next round to the picker.
    bool have = tarvex_rom_cache_read(dest, size) != 0;
    for (;;) {
      if (!have) {
        if (!tarvex_pick_rom_file(dest, size)) {
          fprintf(stderr, "[Launcher] No ROM selected - exiting.\n");
          dest[0] = 0;
          return 0;
        }
      }
      if (tarvex_rom_is_readable(dest))
        break;
      fprintf(stderr, "[Launcher] '%s' is not readable - pick again.\n", printable(dest).c_str());
      dest[0] = 0;
      have = false;
    }
  }
  // A count of 0 means no list to hold the ROM against, so the file is not hashed.
  if (count > 0 && tarvex_rom_match_sha256(dest, digests, count) < 0)
    fprintf(stderr,
            "[Launcher] Warning: '%s' is not a recognized ROM for this build - loading anyway; the "
            "game may misbehave.\n",
            printable(dest).c_str());
  settle(dest, true);
  return 1;
}

int tarvex_resolve_rom_for_startup(const char *program, const char *candidate,
                                   const uint8_t *expected_sha256, const char *display_name,
                                   char *dest, size_t size, bool *verified, char *wrong_rom,
                                   size_t wrong_rom_size) {
  // Builds a small argument list so that the candidate passes through the same scan as a real
  // command line. A candidate beginning with "-" is therefore taken for an option, and rom.cfg or
  // the picker decides instead.
  char *argv[3];
  argv[0] = const_cast<char *>(program && program[0] ? program : "tarvex");
  argv[1] = const_cast<char *>(candidate ? candidate : "");
  argv[2] = nullptr;
  int argc = candidate && candidate[0] ? 2 : 1;
  const QuietMismatch quiet{expected_sha256, wrong_rom, wrong_rom_size};
  // The sense flips here: resolve_checked returns 1 on success, while this function returns a
  // process exit code, 0 for success.
  if (resolve_checked(argc, argv, dest, size, check_sha, expected_sha256, kShaMismatchWarning, false, verified,
                      wrong_rom ? &quiet : nullptr))
    return 0;
  tarvex_host_args_usage(program, nullptr);
  fprintf(stderr, "\nYou must legally own a copy of %s.\n", display_name ? display_name : "this game");
  return 1;
}
