// Save files: numbered save-state slots, the quick slot and the cartridge's save RAM.
#include "services/save_slots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/env_switches.h"
#include "platform/file_lock.h"
#include "platform/platform.h"
#include "runtime/program_module.h"
#include "runtime/rtl_io.h"
#include "services/host_report.h"
#include "services/snapshot.h"

namespace {

constexpr size_t kRootSize = kRtlSaveRootMax + 1;
constexpr size_t kPathSize = kRtlSavePathMax + 1;
constexpr size_t kLegacyPathSize = 64;
// A save-RAM file (current or legacy) larger than this is not a save-RAM
// image: it is neither read nor copied, and never overwritten.
constexpr size_t kSramFileCap = 16u * 1024 * 1024;
// Copies kept of a save file of the wrong size: "<file>.orig", then
// "<file>.orig2" up to this number.
constexpr int kSramOrigCopies = 99;

char s_save_root[kRootSize] = "saves";
char s_quick_root[kRootSize] = "";
// Set when save RAM's file (or its ".bak") existed at start-up but could not
// be read: writing would replace the player's save with whatever is in
// memory, so it is never overwritten.
bool s_sram_file_unreadable = false;
// Set when a save RAM file of the wrong size was read but no copy of it as
// it was could be kept: the next write would rotate it away, so none is made.
bool s_sram_copy_missing = false;

// The saves folder this instance owns for its whole run (RtlClaimSaveDir).
// While another instance holds it, nothing of this run is written there.
struct SaveDirClaim {
  PlatformFileLock lock;
  bool foreign = false;  // another instance holds the folder
  char notice[kRootSize + 96] = "";
  char screen[kRootSize + 40] = "";  // the same, short enough for one on-screen line
};
SaveDirClaim s_claim;

// The write-back while the game runs (RtlSramFlushTick).
struct SramFlush {
  const uint8_t *buffer = nullptr;  // the save RAM the images were taken of
  std::vector<uint8_t> seen;        // save RAM as the last tick saw it
  std::vector<uint8_t> written;     // what the file holds: read at start-up or last written
  bool dirty = false;               // seen differs from written (or did since the last write)
  bool busy = false;                // the last write was made while save RAM kept changing
  bool wrote = false;
  uint64_t dirty_since = 0, last_change = 0, last_write = 0, retry_at = 0;
  unsigned count = 0;
};
SramFlush s_flush;

// Starts the write-back from save RAM as it is now.
void flush_take_image() {
  s_flush = SramFlush{};
  if (!g_sram || g_sram_size <= 0) return;
  s_flush.buffer = g_sram;
  s_flush.seen.assign(g_sram, g_sram + g_sram_size);
  s_flush.written = s_flush.seen;
}

// The path formats take the prefix and title as they are; an empty text
// counts as none.
const char *save_prefix() {
  const RtlGameInfo *g = g_rtl_game_info;
  return g && g->save_prefix && g->save_prefix[0] ? g->save_prefix : nullptr;
}

const char *title() {
  const RtlGameInfo *g = g_rtl_game_info;
  return g && g->title && g->title[0] ? g->title : nullptr;
}

// Copies a root, dropping trailing separators (never the first character).
int set_root(char *root, const char *path, const char *fallback) {
  if (!path || !path[0]) {
    snprintf(root, kRootSize, "%s", fallback);
    return 1;
  }
  const size_t n = strlen(path);
  if (n > kRtlSaveRootMax) {
    fprintf(stderr, "[saves] directory name too long (%zu characters, at most %zu): %s\n", n,
            kRtlSaveRootMax, path);
    return 0;
  }
  memcpy(root, path, n + 1);
  for (size_t i = n; i > 1 && (root[i - 1] == '/' || root[i - 1] == '\\'); i--) root[i - 1] = 0;
  return 1;
}

bool under_saves(const char *root) {
  return strncmp(root, "saves/", 6) == 0 || strncmp(root, "saves\\", 6) == 0;
}

int make_dir(const char *path) {
  if (mkdir(path, 0755) == 0 || errno == EEXIST) return 0;
  return -1;
}

bool path_exists(const char *path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// Builds a path with bounded formatting; false when it would not fit.
template <typename... Args>
bool format_path(char *out, size_t size, const char *fmt, Args... args) {
  const int n = snprintf(out, size, fmt, args...);
  return n >= 0 && (size_t)n < size;
}

bool sram_paths(char *p, char *b) {
  char raw[kPathSize];
  if (RtlSramFilePath(raw, sizeof(raw)) >= (int)sizeof(raw)) return false;
  return format_path(p, kPathSize, "%s", raw) && format_path(b, kPathSize, "%s.bak", raw);
}

void sync_directory_of(const char *path) {
  std::string dir = ".";
  const char *slash = strrchr(path, '/');
  if (slash) dir = slash == path ? std::string("/") : std::string(path, (size_t)(slash - path));
  FILE *d = fopen(dir.c_str(), "r");
  if (d) {
    fsync(fileno(d));
    fclose(d);
  }
}

// Writes the whole buffer to a fresh file of this write's own and commits
// it to disk.
bool write_committed(const char *path, const uint8_t *data, size_t size) {
  FILE *f = fopen(path, "wbx");  // exclusive: never follow a name planted there
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  ok = fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  if (!ok) {
    const int why = errno;  // the caller names it
    remove(path);
    errno = why;
  }
  return ok;
}

// Keeps the file as it is under "<path>.orig" (or "<path>.origN" when that
// name holds something else) before the write rotation can drop it. A copy
// with the same bytes already there counts. Returns the copy's name, or ""
// when none could be kept.
std::string keep_original(const char *path, const std::vector<uint8_t> &bytes) {
  for (int n = 1; n <= kSramOrigCopies; n++) {
    char name[kPathSize];
    const bool fits = n == 1 ? format_path(name, sizeof(name), "%s.orig", path)
                             : format_path(name, sizeof(name), "%s.orig%d", path, n);
    if (!fits) return "";
    if (path_exists(name)) {
      std::vector<uint8_t> there;
      if (platform_read_file(name, &there, kSramFileCap) && there == bytes) return name;
      continue;
    }
    if (platform_write_new_file(name, bytes.data(), bytes.size())) return name;
    if (errno != EEXIST) return "";
  }
  return "";
}

enum class SramRead { kMissing, kLoaded, kFailed };

SramRead read_sram_file(const char *path) {
  // Only a regular file is read (a pipe there would block the start), and
  // only one of a size a save-RAM image can have.
  std::vector<uint8_t> bytes;
  if (!platform_read_file(path, &bytes, kSramFileCap)) {
    if (errno == ENOENT) return SramRead::kMissing;
    // A file the system could not read must survive until the player can
    // look at it.
    fprintf(stderr, "Error reading %s\n", path);
    return SramRead::kFailed;
  }
  const size_t want = (size_t)g_sram_size;
  const size_t got = bytes.size() < want ? bytes.size() : want;
  if (got) memcpy(g_sram, bytes.data(), got);
  if (bytes.size() == want) return SramRead::kLoaded;
  // A file of the wrong size loads as far as it fits (a short one keeps the
  // bytes it had); the file itself is kept as it was beside the new one,
  // since the writes that follow rotate it away.
  if (bytes.size() < want) fprintf(stderr, "Error reading %s\n", path);
  if (!RtlSaveDirWritable()) return SramRead::kLoaded;  // nothing is written there this run
  const std::string kept = keep_original(path, bytes);
  if (kept.empty()) {
    fprintf(stderr,
            "[saves] %s holds %zu bytes, the cartridge's save RAM %zu; no copy of it could be kept, so "
            "save RAM is not written back\n",
            path, bytes.size(), want);
    s_sram_copy_missing = true;
  } else {
    fprintf(stderr,
            "[saves] %s holds %zu bytes, the cartridge's save RAM %zu; loaded the first %zu and kept the "
            "file as it was in %s\n",
            path, bytes.size(), want, got, kept.c_str());
  }
  return SramRead::kLoaded;
}

}  // namespace

int RtlSetSaveRoot(const char *path) { return set_root(s_save_root, path, "saves"); }

const char *RtlSaveRoot() { return s_save_root; }

int RtlSetQuickSaveRoot(const char *path) { return set_root(s_quick_root, path, ""); }

const char *RtlQuickSaveRoot() { return s_quick_root; }

int RtlEnsureSaveDir() {
  if (under_saves(s_save_root)) make_dir("saves");
  int result = make_dir(s_save_root);
  if (s_quick_root[0] && strcmp(s_quick_root, s_save_root) != 0) {
    if (under_saves(s_quick_root)) make_dir("saves");
    result = make_dir(s_quick_root);
  }
  return result;
}

int RtlSaveSlotPath(int slot, char *buffer, size_t capacity) {
  const char *prefix = save_prefix();
  const char *name = title();
  char scratch[1];
  if (!buffer || capacity == 0) {
    buffer = scratch;
    capacity = 1;
  }
  if (slot == kRtlQuickSlot) {
    const char *root = s_quick_root[0] ? s_quick_root : s_save_root;
    if (prefix) return snprintf(buffer, capacity, "%s/%squick.sav", root, prefix);
    if (name) return snprintf(buffer, capacity, "%s/%s_quick.sav", root, name);
    return snprintf(buffer, capacity, "%s/quick.sav", root);
  }
  if (prefix) return snprintf(buffer, capacity, "%s/%s%d.sav", s_save_root, prefix, slot);
  if (name) return snprintf(buffer, capacity, "%s/%s_save%d.sav", s_save_root, name, slot);
  return snprintf(buffer, capacity, "%s/save%d.sav", s_save_root, slot);
}

int RtlSramFilePath(char *buffer, size_t capacity) {
  char scratch[1];
  if (!buffer || capacity == 0) {
    buffer = scratch;
    capacity = 1;
  }
  return snprintf(buffer, capacity, "%s/save.srm", s_save_root);
}

namespace {

// The lock on the save root that the in-game launcher's restart handed to
// this process (TARVEX_SAVES_LOCK_FD, set in this process's environment
// alone): held from before this process started, so no other start could
// take the folder in between. Taken over only when it is a descriptor of
// the save root itself that holds the lock.
bool adopt_handed_lock() {
  const char *text = env_switch_text(kEnvSavesLockFd);
  if (!text) return false;
  char number[24];
  snprintf(number, sizeof number, "%s", text);
  // The number goes with this process: a program it starts gets none.
  platform_setenv(env_switch_info(kEnvSavesLockFd).name, nullptr);
  env_switch_forget(kEnvSavesLockFd);
  char *end = nullptr;
  errno = 0;
  const long fd = strtol(number, &end, 10);
  if (errno || end == number || *end || fd <= 2 || fd > 1 << 20) return false;
  const PlatformLockResult r =
      platform_lock_adopt((int)fd, s_save_root, PlatformLockMode::kExclusive, &s_claim.lock);
  if (r == PlatformLockResult::kTaken) {
    host_report_breadcrumb("%s/ taken over from the restart that started this run", s_save_root);
    return true;
  }
  fprintf(stderr, "[saves] the restart handed on no lock held on %s/; claiming it anew\n", s_save_root);
  return false;
}

}  // namespace

int RtlClaimSaveDir() {
  if (platform_lock_held(s_claim.lock)) return 1;
  s_claim.foreign = false;
  s_claim.notice[0] = 0;
  s_claim.screen[0] = 0;
  RtlEnsureSaveDir();
  if (adopt_handed_lock()) return 1;
  const PlatformLockResult r =
      platform_lock(s_save_root, PlatformLockMode::kExclusive, kLockTryOnce, &s_claim.lock);
  if (r == PlatformLockResult::kTaken) return 1;
  if (r == PlatformLockResult::kFailed) {
    // No lock to be had (a folder that cannot be made or locked): the
    // writes say for themselves whether they can reach it.
    fprintf(stderr, "[saves] %s/ cannot be locked (%s); another instance would not be noticed\n", s_save_root,
            strerror(errno));
    return 1;
  }
  s_claim.foreign = true;
  snprintf(s_claim.notice, sizeof s_claim.notice,
           "another instance is using %s/; this run's battery saves and save states are not written", s_save_root);
  snprintf(s_claim.screen, sizeof s_claim.screen, "No saves: another instance uses %s/", s_save_root);
  fprintf(stderr, "%s\n", s_claim.notice);
  host_report_breadcrumb("%s/ held by another instance: no save RAM or save state written there", s_save_root);
  return 0;
}

int RtlSaveDirWritable() { return s_claim.foreign ? 0 : 1; }

int RtlSaveDirLockFd() { return platform_lock_held(s_claim.lock) ? s_claim.lock.fd : -1; }

const char *RtlSaveDirNotice() { return s_claim.notice; }

const char *RtlSaveDirScreenNotice() { return s_claim.screen; }

void RtlReleaseSaveDir() {
  platform_unlock(&s_claim.lock);
  s_claim.foreign = false;
  s_claim.notice[0] = 0;
  s_claim.screen[0] = 0;
}

int RtlSaveLoad(int operation, int slot) {
  const bool save = operation == 1;
  if (save && !RtlSaveDirWritable()) {
    fprintf(stderr, "[saves] slot %d not saved: %s\n", slot, s_claim.notice);
    return 0;
  }
  RtlEnsureSaveDir();
  char path[kPathSize];
  const int n = RtlSaveSlotPath(slot, path, sizeof(path));
  if (n < 0 || (size_t)n >= sizeof(path)) {
    fprintf(stderr, "[saves] slot %d: file name too long (%d characters, at most %zu)\n", slot, n,
            kRtlSavePathMax);
    return 0;
  }
  printf("*** %s slot %d: %s\n", save ? "Saving" : "Loading", slot, path);
  host_report_breadcrumb("savestate %s: %s", save ? "save" : "load", path);
  return save ? RtlSaveSnapshot(path) : RtlLoadSnapshot(path);
}

int RtlMigrateLegacySram(const char *name) {
  if (!name || !name[0] || strcmp(s_save_root, "saves") != 0 || !RtlSaveDirWritable()) return 0;
  char p[kPathSize], b[kPathSize];
  if (!sram_paths(p, b)) return 0;
  // Any save RAM file of the current name, even one that cannot be read, or
  // its previous copy, is newer than the legacy file (which is never deleted).
  if (path_exists(p) || path_exists(b)) return 0;
  char old[kLegacyPathSize];
  if (!format_path(old, sizeof(old), "saves/%s.srm", name)) return 0;
  if (strcmp(old, p) == 0) return 0;
  std::vector<uint8_t> bytes;
  if (!platform_read_file(old, &bytes, kSramFileCap)) return 0;
  RtlEnsureSaveDir();
  if (!platform_atomic_write(p, bytes.data(), bytes.size())) return 0;
  fprintf(stderr, "[saves] migrated legacy %s -> %s\n", old, p);
  return 1;
}

void RtlReadSram() {
  if (!g_sram || g_sram_size <= 0) return;
  RtlMigrateLegacySram(title());
  char p[kPathSize], b[kPathSize];
  if (!sram_paths(p, b)) {
    fprintf(stderr, "[saves] save RAM file name too long under %s\n", s_save_root);
    return;
  }
  s_sram_copy_missing = false;
  SramRead r = read_sram_file(p);
  if (r == SramRead::kMissing) {
    // Only a ".bak" is left when the file itself was lost (removed by hand,
    // or by a writer of an older version cut short between its renames).
    r = read_sram_file(b);
    if (r == SramRead::kLoaded) fprintf(stderr, "[saves] %s is missing; read %s\n", p, b);
  }
  s_sram_file_unreadable = r == SramRead::kFailed;
  flush_take_image();
}

// The write: a temporary file of this write's own, committed to disk; the
// image the file held linked (or copied) aside; one rename over the file;
// then that image replaces the ".bak" in one rename. So a whole save.srm is there at every instant, the ".bak"
// holds the image before the last change written, and nothing but the
// write's own temporary file and the ".bak" is ever removed or replaced.
int RtlWriteSram() {
  if (!g_sram || g_sram_size <= 0) return 1;
  char p[kPathSize], b[kPathSize];
  if (!sram_paths(p, b)) {
    fprintf(stderr, "[saves] save RAM file name too long under %s\n", s_save_root);
    return 0;
  }
  if (!RtlSaveDirWritable()) {
    fprintf(stderr, "[saves] %s not written: %s\n", p, s_claim.notice);
    return 0;
  }
  if (s_sram_file_unreadable) {
    fprintf(stderr, "[saves] %s could not be read at start-up; it is not overwritten\n", p);
    return 0;
  }
  if (s_sram_copy_missing) {
    fprintf(stderr, "[saves] %s has the wrong size and no copy of it was kept; it is not overwritten\n", p);
    return 0;
  }
  RtlEnsureSaveDir();
  const std::string t = platform_temp_path_for(p);
  if (!platform_write_step_allowed(PlatformWriteStep::kCreate, p, "") ||
      !write_committed(t.c_str(), g_sram, (size_t)g_sram_size)) {
    fprintf(stderr, "Unable to write %s: %s\n", t.c_str(), strerror(errno));
    return 0;
  }
  std::string old_image;
  if (!platform_write_step_allowed(PlatformWriteStep::kBackup, p, t) || !platform_backup_stage(p, &old_image)) {
    fprintf(stderr, "Unable to rotate %s to %s\n", p, b);
    remove(t.c_str());
    return 0;
  }
  if (!platform_write_step_allowed(PlatformWriteStep::kPublish, p, t) || rename(t.c_str(), p) != 0) {
    fprintf(stderr, "Unable to publish %s\n", p);
    platform_backup_drop(old_image);
    remove(t.c_str());
    return 0;
  }
  platform_backup_commit(p, old_image);
  sync_directory_of(p);
  // What the file holds now, for the write-back and for shut-down.
  if (s_flush.buffer == g_sram && s_flush.written.size() == (size_t)g_sram_size)
    memcpy(s_flush.written.data(), g_sram, (size_t)g_sram_size);
  return 1;
}

int RtlTryWriteSram() { return RtlWriteSram(); }

int RtlWriteSramChanges() {
  if (!g_sram || g_sram_size <= 0) return 1;
  const size_t size = (size_t)g_sram_size;
  const SramFlush &f = s_flush;
  // Without an image read at start-up there is nothing to compare with.
  if (f.buffer == g_sram && f.written.size() == size && memcmp(f.written.data(), g_sram, size) == 0) return 1;
  return RtlWriteSram();
}

int RtlSramFlushTick(uint64_t now) {
  if (!g_sram || g_sram_size <= 0) return 0;
  SramFlush &f = s_flush;
  const size_t size = (size_t)g_sram_size;
  if (f.buffer != g_sram || f.seen.size() != size) {
    // Not read at start-up (or another cartridge since): nothing to compare with.
    flush_take_image();
    return 0;
  }
  if (memcmp(f.seen.data(), g_sram, size) != 0) {
    memcpy(f.seen.data(), g_sram, size);
    f.last_change = now;
    if (!f.dirty) f.dirty_since = now;
    f.dirty = true;
  }
  // A file that must not be overwritten, or a folder another instance
  // owns, is left to shut-down, which says why.
  if (!f.dirty || s_sram_file_unreadable || s_sram_copy_missing || s_claim.foreign || now < f.retry_at) return 0;
  const bool settled = now - f.last_change >= kRtlSramQuietMs && (!f.wrote || now - f.last_write >= kRtlSramGapMs);
  const bool overdue = now - f.dirty_since >= kRtlSramGapMs;
  if (!settled && !overdue) return 0;
  if (memcmp(f.written.data(), g_sram, size) == 0) {
    f.dirty = false;  // changed back to what the file holds
    return 0;
  }
  const uint64_t t0 = platform_now_ns();
  if (!RtlWriteSram()) {
    f.retry_at = now + kRtlSramRetryMs;
    host_report_breadcrumb("save RAM write during play FAILED; next try in %u s", (unsigned)(kRtlSramRetryMs / 1000));
    return 0;
  }
  f.dirty = false;
  f.wrote = true;
  f.last_write = now;
  f.count++;
  // One breadcrumb per settled write, and one when a run of writes begins
  // while it keeps changing, so a game that writes every frame does not
  // fill the report.
  const double write_ms = (double)(platform_now_ns() - t0) / 1e6;
  if (settled)
    host_report_breadcrumb("save RAM written during play: on disk %.1f ms after its last change (write %u)",
                           (double)(now - f.last_change) + write_ms, f.count);
  else if (!f.busy)
    host_report_breadcrumb("save RAM keeps changing: written every %u s while it does (write %u)",
                           (unsigned)(kRtlSramGapMs / 1000), f.count);
  f.busy = !settled;
  return 1;
}

unsigned RtlSramFlushCount() { return s_flush.count; }

void rtl_save_slots_reset_state() {
  RtlReleaseSaveDir();
  s_sram_file_unreadable = false;
  s_sram_copy_missing = false;
  s_flush = SramFlush{};
}
