// Save files: numbered save-state slots, the quick slot and the cartridge's save RAM.
//
// Sections, in file order: State (the saves folder's claim, the save-RAM
// jobs, flush and writer records); Paths and the save-RAM file's read and
// write; The writer thread; Slot and save-RAM paths; The saves folder's
// claim; Slot loads and saves; Save RAM: migration, read, write and the
// timed flush; Test reset.
#include "services/save_slots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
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
  std::string folder;                // why the save root is no folder, as last found ("" when it is one)
};
SaveDirClaim s_claim;

// One write of save RAM's file, handed from the tick to the writer thread:
// what it writes and where, what the tick knew when it handed it over (for
// the bookkeeping once it is done), and how it went.
struct SramJob {
  std::string path;  // the save RAM file
  std::string root;  // the save root, whose folders the write makes
  std::vector<uint8_t> image;
  uint64_t epoch = 0;  // the image run it belongs to (flush_take_image)
  uint64_t id = 0;
  uint64_t handed_ms = 0, last_change = 0, dirty_since = 0;  // the tick's clock
  bool settled = false;     // handed over once save RAM had stopped changing
  bool first_busy = false;  // the first of a run of writes while it keeps changing
  uint64_t handed_ns = 0, done_ns = 0;
  bool ok = false;
};

// The write-back while the game runs (RtlSramFlushTick). Main thread only:
// the writer thread sees only the jobs handed to it.
struct SramFlush {
  const uint8_t *buffer = nullptr;  // the save RAM the images were taken of
  std::vector<uint8_t> seen;        // save RAM as the last tick saw it
  std::vector<uint8_t> written;     // what the file holds: read at start-up or last written
  std::vector<uint8_t> handed;      // the newest image handed to the writer, while it is not done
  bool in_flight = false;           // `handed` is valid
  uint64_t handed_id = 0, last_id = 0;
  bool dirty = false;               // seen differs from written (or did since the last write)
  bool busy = false;                // the last write was handed over while save RAM kept changing
  bool wrote = false;
  uint64_t dirty_since = 0, last_change = 0, last_write = 0, retry_at = 0;
  unsigned count = 0;
};
SramFlush s_flush;
// Counts the image runs, so that a write of an earlier cartridge's (or an
// earlier read's) image that ends later changes nothing of this one.
uint64_t s_flush_epoch = 0;

// The writer thread: one job written at a time, the newest waiting job
// replacing an older one not yet started (only the latest image matters).
// Everything here is under `lock`, which is constant-initialised.
struct SramWriter {
  std::mutex lock;
  std::condition_variable wake;  // a job waits, or the thread is to stop
  std::condition_variable idle;  // a job is done
  std::thread thread;
  long owner = 0;  // the process that started it
  bool stop = false;
  bool waiting = false;  // `next` holds a job not yet started
  bool writing = false;  // the thread is writing a job
  SramJob next;
  std::vector<SramJob> done;  // written (or failed), for the tick to take
  ~SramWriter();
};
SramWriter s_writer;

// Starts the write-back from save RAM as it is now.
void flush_take_image() {
  s_flush = SramFlush{};
  s_flush_epoch++;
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

// Keeps the file as it is under "<path>.orig" (or "<path>.origN" when that
// name holds something else) before the write rotation can drop it. A copy
// with the same bytes already there counts. Returns the copy's name, or ""
// when none could be kept.
std::string keep_original(const std::string &path, const std::vector<uint8_t> &bytes) {
  for (int n = 1; n <= kSramOrigCopies; n++) {
    const std::string name = path + ".orig" + (n == 1 ? std::string() : std::to_string(n));
    if (path_exists(name.c_str())) {
      std::vector<uint8_t> there;
      if (platform_read_file(name, &there, kSramFileCap) && there == bytes) return name;
      continue;
    }
    if (platform_write_new_file(name, bytes.data(), bytes.size())) return name;
    if (errno != EEXIST) return "";
  }
  return "";
}

// The file a name stands for: the file a symbolic link there names (its
// copies and its ".bak" lie beside that file), else the name itself.
std::string file_named(const char *path) {
  std::string target;
  return platform_write_target(path, &target) ? target : std::string(path);
}

enum class SramRead { kMissing, kLoaded, kFailed };

SramRead read_sram_file(const char *path) {
  // Only a regular file is read (a pipe there would block the start), and
  // only one of a size a save-RAM image can have.
  std::vector<uint8_t> bytes;
  if (!platform_read_file(path, &bytes, kSramFileCap)) {
    // ENOTDIR: a folder of the path is no folder, so no file is there.
    if (errno == ENOENT || errno == ENOTDIR) return SramRead::kMissing;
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
  const std::string kept = keep_original(file_named(path), bytes);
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

// Why a folder is no folder a save can be written into: "" when it is one
// or is not there yet (the write makes it).
std::string not_a_folder(const std::string &dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "";
    return dir + " is not a folder (" + (S_ISREG(st.st_mode) ? "a file" : "something else") +
           " of that name is there)";
  }
  if (errno == ENOENT && lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char to[512];
    const ssize_t n = readlink(dir.c_str(), to, sizeof to - 1);
    to[n > 0 ? n : 0] = 0;
    return dir + " is not a folder (it is a link to " + (n > 0 ? std::string(to) : std::string("?")) +
           ", which does not exist)";
  }
  return "";
}

// Why nothing can be written under the save root (the root itself, or
// "saves" above a root beneath it, is no folder), with what that means for
// the player; "" when it can be.
std::string save_root_problem(const std::string &root) {
  std::string why;
  if (under_saves(root.c_str())) why = not_a_folder("saves");
  if (why.empty()) why = not_a_folder(root);
  if (why.empty()) return "";
  return why + "; battery saves and save states cannot be written there";
}

// The file part of a save RAM write, on whichever thread writes: the save
// root's folders, then the one writer of a player's file (a temporary file
// of its own, the old image kept as ".bak", one rename; a linked save.srm
// written where the link points, keeping its mode), and the messages that
// say why a write failed. Touches nothing of this module's state.
bool write_sram_file(const std::string &path, const std::string &root, const uint8_t *data, size_t size) {
  const std::string problem = save_root_problem(root);
  if (!problem.empty()) {
    fprintf(stderr, "[saves] %s not written: %s\n", path.c_str(), problem.c_str());
    return false;
  }
  if (under_saves(root.c_str())) make_dir("saves");
  make_dir(root.c_str());
  PlatformAtomicWriteInfo info;
  const PlatformAtomicWriteResult r = platform_atomic_write_steps(path, data, size, true, &info);
  const char *why = strerror(errno);
  const std::string &target = info.target.empty() ? path : info.target;
  switch (r) {
    case kAtomicWriteDone:
      // A save is there again: a Clear's mark has done its work.
      unlink((target + kRtlSramClearedSuffix).c_str());
      return true;
    case kAtomicWriteCreate:
    case kAtomicWriteShort:
      fprintf(stderr, "Unable to write %s: %s\n", (info.temp.empty() ? target : info.temp).c_str(), why);
      break;
    case kAtomicWriteBackup:
      fprintf(stderr, "Unable to rotate %s to %s.bak: %s\n", target.c_str(), target.c_str(), why);
      break;
    case kAtomicWritePublish:
      fprintf(stderr, "Unable to publish %s: %s\n", target.c_str(), why);
      break;
  }
  return false;
}

// ---- the writer thread ----

void writer_main() {
  std::unique_lock<std::mutex> hold(s_writer.lock);
  for (;;) {
    s_writer.wake.wait(hold, [] { return s_writer.waiting || s_writer.stop; });
    if (!s_writer.waiting) return;  // asked to stop, and nothing is left
    SramJob job = std::move(s_writer.next);
    s_writer.waiting = false;
    s_writer.writing = true;
    hold.unlock();
    job.ok = write_sram_file(job.path, job.root, job.image.data(), job.image.size());
    job.done_ns = platform_now_ns();
    hold.lock();
    s_writer.writing = false;
    s_writer.done.push_back(std::move(job));
    s_writer.idle.notify_all();
  }
}

// At the end of the process the thread writes what still waits, then ends.
SramWriter::~SramWriter() {
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  wake.notify_all();
  if (!thread.joinable()) return;
  if (owner == platform_process_id())
    thread.join();
  else
    thread.detach();  // a forked child has the record but not the thread
}

// Hands a job to the writer thread, started on first use; false when no
// thread can be had (the caller writes it itself).
bool hand_to_writer(SramJob &&job) {
  std::unique_lock<std::mutex> hold(s_writer.lock);
  if (!s_writer.thread.joinable()) {
    try {
      s_writer.thread = std::thread(writer_main);
      s_writer.owner = platform_process_id();
    } catch (const std::system_error &) {
      return false;
    }
  }
  if (s_writer.waiting) {
    // The job it replaces never started: what that one's breadcrumbs would
    // have said goes with this one.
    job.first_busy = job.first_busy || s_writer.next.first_busy;
    job.dirty_since = std::min(job.dirty_since, s_writer.next.dirty_since);
  }
  s_writer.next = std::move(job);
  s_writer.waiting = true;
  hold.unlock();
  s_writer.wake.notify_one();
  return true;
}

// Waits until the writer has nothing waiting or being written; with
// `drop_waiting` a job not yet started is dropped first.
void wait_writer_idle(bool drop_waiting) {
  std::unique_lock<std::mutex> hold(s_writer.lock);
  if (drop_waiting && s_writer.waiting) {
    s_writer.waiting = false;
    s_writer.next = SramJob{};
  }
  s_writer.idle.wait(hold, [] { return !s_writer.waiting && !s_writer.writing; });
}

// The bookkeeping of a finished write: what the file holds, the retry after
// a failure, the count and the breadcrumbs.
void finish_write(SramJob &job) {
  SramFlush &f = s_flush;
  if (job.epoch != s_flush_epoch) return;  // an image of an earlier read
  if (f.in_flight && job.id == f.handed_id) {
    f.in_flight = false;
    f.handed.clear();
  }
  if (!job.ok) {
    // Tried again once the retry time has passed, from the first change
    // that is still not on disk.
    f.retry_at = job.handed_ms + kRtlSramRetryMs;
    f.dirty_since = f.dirty ? std::min(f.dirty_since, job.dirty_since) : job.dirty_since;
    f.dirty = true;
    host_report_breadcrumb("save RAM write during play FAILED; next try in %u s", (unsigned)(kRtlSramRetryMs / 1000));
    return;
  }
  if (f.written.size() == job.image.size()) f.written = std::move(job.image);
  f.count++;
  // One breadcrumb per settled write, and one when a run of writes begins
  // while it keeps changing, so a game that writes every frame does not
  // fill the report.
  const double write_ms = (double)(job.done_ns - job.handed_ns) / 1e6;
  if (job.settled)
    host_report_breadcrumb("save RAM written during play: on disk %.1f ms after its last change (write %u)",
                           (double)(job.handed_ms - job.last_change) + write_ms, f.count);
  else if (job.first_busy)
    host_report_breadcrumb("save RAM keeps changing: written every %u s while it does (write %u)",
                           (unsigned)(kRtlSramGapMs / 1000), f.count);
}

// Takes the writes the thread has finished into the bookkeeping.
void take_finished_writes() {
  std::vector<SramJob> finished;
  {
    std::lock_guard<std::mutex> hold(s_writer.lock);
    finished.swap(s_writer.done);
  }
  for (SramJob &job : finished) finish_write(job);
}

// Every write handed over is done and taken into the bookkeeping.
void settle_writes() {
  wait_writer_idle(false);
  take_finished_writes();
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
  // A file (or a link to nothing) where the folder should be: said once
  // here, and again by every write that cannot be made there.
  s_claim.folder = save_root_problem(s_save_root);
  if (!s_claim.folder.empty()) {
    fprintf(stderr, "[saves] %s\n", s_claim.folder.c_str());
    snprintf(s_claim.screen, sizeof s_claim.screen, "No saves: %s/ is not a folder", s_save_root);
    return 1;
  }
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

int RtlSaveDirWritable() {
  if (s_claim.foreign) return 0;
  s_claim.folder = save_root_problem(s_save_root);
  return s_claim.folder.empty() ? 1 : 0;
}

int RtlSaveDirLockFd() { return platform_lock_held(s_claim.lock) ? s_claim.lock.fd : -1; }

const char *RtlSaveDirNotice() { return s_claim.foreign ? s_claim.notice : s_claim.folder.c_str(); }

const char *RtlSaveDirScreenNotice() { return s_claim.screen; }

void RtlReleaseSaveDir() {
  // The last write the write-back handed over is on disk before another
  // instance may take the folder.
  settle_writes();
  platform_unlock(&s_claim.lock);
  s_claim.foreign = false;
  s_claim.notice[0] = 0;
  s_claim.screen[0] = 0;
  s_claim.folder.clear();
}

int RtlSaveLoad(int operation, int slot) {
  const bool save = operation == 1;
  if (save && !RtlSaveDirWritable()) {
    fprintf(stderr, "[saves] slot %d not saved: %s\n", slot, RtlSaveDirNotice());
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
  // Any save RAM file of the current name, even one that cannot be read (or
  // a link to one not there yet), or its previous copy, is newer than the
  // legacy file (which is never deleted).
  if (path_exists(p) || path_exists(b) || path_exists((file_named(p) + ".bak").c_str())) return 0;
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
  // What the file holds once the writes already handed over are done.
  settle_writes();
  RtlMigrateLegacySram(title());
  char p[kPathSize], b[kPathSize];
  if (!sram_paths(p, b)) {
    fprintf(stderr, "[saves] save RAM file name too long under %s\n", s_save_root);
    return;
  }
  s_sram_copy_missing = false;
  SramRead r = read_sram_file(p);
  const std::string file = file_named(p);
  struct stat mark;
  if (r == SramRead::kMissing && lstat((file + kRtlSramClearedSuffix).c_str(), &mark) == 0 && S_ISREG(mark.st_mode)) {
    // The launcher's Clear removed it: the game starts without a save, and
    // the ".bak" stays for a player who wants the old one back.
    fprintf(stderr, "[saves] %s was cleared in the launcher; the game starts without a save (the last one is in %s.bak)\n",
            p, file.c_str());
  } else if (r == SramRead::kMissing) {
    // Only a ".bak" is left when the file itself was lost (removed by hand,
    // or by a writer of an older version cut short between its renames). A
    // save.srm that is a link keeps its ".bak" beside the file it names.
    const std::string bak = file + ".bak";
    r = read_sram_file(bak.c_str());
    if (r == SramRead::kLoaded) fprintf(stderr, "[saves] %s is missing; read %s\n", p, bak.c_str());
  }
  s_sram_file_unreadable = r == SramRead::kFailed;
  flush_take_image();
}

// The write (write_sram_file): a temporary file of this write's own,
// committed to disk; the image the file held linked (or copied) aside; one
// rename over the file; then that image replaces the ".bak" in one rename.
// So a whole save.srm is there at every instant, the ".bak" holds the image
// before the last change written, and nothing but the write's own temporary
// file and the ".bak" is ever removed or replaced. The write-back's writes
// handed over before it are done first, so the newest image lands last.
int RtlWriteSram() {
  if (!g_sram || g_sram_size <= 0) return 1;
  char p[kPathSize], b[kPathSize];
  if (!sram_paths(p, b)) {
    fprintf(stderr, "[saves] save RAM file name too long under %s\n", s_save_root);
    return 0;
  }
  if (!RtlSaveDirWritable()) {
    fprintf(stderr, "[saves] %s not written: %s\n", p, RtlSaveDirNotice());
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
  settle_writes();
  RtlEnsureSaveDir();
  if (!write_sram_file(p, s_save_root, g_sram, (size_t)g_sram_size)) return 0;
  // What the file holds now, for the write-back and for shut-down.
  if (s_flush.buffer == g_sram && s_flush.written.size() == (size_t)g_sram_size)
    memcpy(s_flush.written.data(), g_sram, (size_t)g_sram_size);
  return 1;
}

int RtlTryWriteSram() { return RtlWriteSram(); }

int RtlWriteSramChanges() {
  if (!g_sram || g_sram_size <= 0) return 1;
  // The write-back's last write first: then the comparison is with what
  // the file holds.
  settle_writes();
  const size_t size = (size_t)g_sram_size;
  const SramFlush &f = s_flush;
  // Without an image read at start-up there is nothing to compare with.
  if (f.buffer == g_sram && f.written.size() == size && memcmp(f.written.data(), g_sram, size) == 0) return 1;
  return RtlWriteSram();
}

// The tick decides and hands a copy of save RAM to the writer thread, which
// does the file work; its result is taken in a later tick (or by a wait),
// so a write never holds up the frame it is handed over in.
int RtlSramFlushTick(uint64_t now) {
  if (!g_sram || g_sram_size <= 0) return 0;
  take_finished_writes();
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
  // What the file holds once the write under way (if any) is done.
  const std::vector<uint8_t> &aim = f.in_flight ? f.handed : f.written;
  if (memcmp(aim.data(), g_sram, size) == 0) {
    f.dirty = false;  // changed back to what the file holds (or will)
    return 0;
  }
  char p[kPathSize], b[kPathSize];
  if (!sram_paths(p, b)) {
    fprintf(stderr, "[saves] save RAM file name too long under %s\n", s_save_root);
    f.retry_at = now + kRtlSramRetryMs;
    host_report_breadcrumb("save RAM write during play FAILED; next try in %u s", (unsigned)(kRtlSramRetryMs / 1000));
    return 0;
  }
  SramJob job;
  job.path = p;
  job.root = s_save_root;
  job.image.assign(g_sram, g_sram + size);
  job.epoch = s_flush_epoch;
  job.id = ++f.last_id;
  job.handed_ms = now;
  job.last_change = f.last_change;
  job.dirty_since = f.dirty_since;
  job.settled = settled;
  job.first_busy = !settled && !f.busy;
  job.handed_ns = platform_now_ns();
  f.handed = job.image;
  f.in_flight = true;
  f.handed_id = job.id;
  f.dirty = false;
  f.wrote = true;
  f.last_write = now;
  f.busy = !settled;
  if (!hand_to_writer(std::move(job))) {
    // No thread to be had: the write is made here, as it is.
    job.ok = write_sram_file(job.path, job.root, job.image.data(), job.image.size());
    job.done_ns = platform_now_ns();
    finish_write(job);
  }
  return 1;
}

void RtlSramFlushWait() { settle_writes(); }

unsigned RtlSramFlushCount() {
  take_finished_writes();
  return s_flush.count;
}

void rtl_save_slots_reset_state() {
  // A write not yet started is dropped; one under way ends first, and
  // neither changes what the next read starts from.
  wait_writer_idle(true);
  {
    std::lock_guard<std::mutex> hold(s_writer.lock);
    s_writer.done.clear();
  }
  RtlReleaseSaveDir();
  s_sram_file_unreadable = false;
  s_sram_copy_missing = false;
  s_flush = SramFlush{};
  s_flush_epoch++;
}
