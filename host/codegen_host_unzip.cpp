// The game rebuild host's pack installer: checks every member and link of a
// toolchain zip against its local headers before unpacking it, unpacks it
// into a hidden sibling of its place, checks what was written, and only then
// puts it in place, so nothing lands outside the pack and a failed install
// changes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "host/codegen_host.h"
#include "host/codegen_host_internal.h"
#include "platform/file_lock.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace codegen {
namespace {

uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

uint32_t le32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// A longer chain of links than this is refused rather than followed.
constexpr int kMaxLinkHops = 40;

std::vector<std::string> parts_of(const std::string &path) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) out.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string> &parts) {
  std::string out;
  for (const std::string &p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// A member name as it lands in the pack: without "." parts, empty parts or
// the trailing slash of a folder.
std::string normal_name(const std::string &name) {
  std::vector<std::string> kept;
  for (const std::string &p : parts_of(name))
    if (p != ".") kept.push_back(p);
  return joined(kept);
}

// The link target of a pack-relative path, when that path is a link.
using LinkOf = std::function<bool(const std::string &rel, std::string *target)>;

// Follows a pack-relative path part by part as the file system would, each
// link replaced by its target read from its own folder; false when the path
// climbs above the pack root, a link is absolute, or the chain is too long.
// Parts that do not exist are taken as written, so a dangling link is judged
// by where it would lead.
bool resolves_inside(const std::string &rel, const LinkOf &link_of) {
  std::deque<std::string> todo;
  for (const std::string &p : parts_of(rel)) todo.push_back(p);
  std::vector<std::string> done;
  int hops = 0;
  while (!todo.empty()) {
    const std::string part = todo.front();
    todo.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (done.empty()) return false;
      done.pop_back();
      continue;
    }
    done.push_back(part);
    std::string target;
    if (!link_of(joined(done), &target)) continue;
    if (++hops > kMaxLinkHops || target.empty() || target[0] == '/' || target.find('\\') != std::string::npos)
      return false;
    done.pop_back();
    const std::vector<std::string> more = parts_of(target);
    todo.insert(todo.begin(), more.begin(), more.end());
  }
  return true;
}

// The Info-ZIP Unicode path field, which the unpacker may take as the name
// in place of the header's: when present it must say the same name.
bool unicode_name_agrees(const uint8_t *extra, size_t len, const std::string &name) {
  size_t at = 0;
  while (at + 4 <= len) {
    const uint16_t id = le16(extra + at), size = le16(extra + at + 2);
    if (at + 4 + size > len) return false;
    if (id == 0x7075 && (size < 5 || std::string((const char *)extra + at + 9, size - 5) != name)) return false;
    at += 4 + (size_t)size;
  }
  return true;
}

struct Member {
  std::string name, link_target;
  bool link = false;
  bool folder = false;
  uint64_t size = 0;  // unpacked
};

// Reads the zip's end record and central directory, checks each entry
// against its local header and every name and link before anything is
// unpacked: the directory fills exactly the room its end record gives it,
// with as many entries as it says; each local header names its entry; names
// are relative, without "..", and given once; a member marked as a link
// (whatever system made it: the unpacker makes links for several) is stored
// plainly and leads inside the pack, and nothing is written through a link.
// The end record of the archive z: its place, the member count and the
// directory's offset; false with the reason in *bad when it is missing,
// zip64, or does not close the file right after the directory.
bool find_zip_directory(const std::vector<uint8_t> &z, std::string *bad, size_t *eocd_out, uint32_t *count_out,
                        uint64_t *dir_at_out) {
  if (z.size() < 22) {
    *bad = "(no zip directory)";
    return false;
  }
  size_t eocd = std::string::npos;
  const size_t lowest = z.size() > 22 + 65535 ? z.size() - 22 - 65535 : 0;
  for (size_t i = z.size() - 22 + 1; i-- > lowest;) {
    if (le32(&z[i]) == 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd == std::string::npos) {
    *bad = "(no zip directory)";
    return false;
  }
  const uint32_t count = le16(&z[eocd + 10]);
  const uint64_t dir_size = le32(&z[eocd + 12]), dir_at = le32(&z[eocd + 16]);
  if (count == 0xFFFF || dir_size == 0xFFFFFFFFu || dir_at == 0xFFFFFFFFu ||
      (eocd >= 20 && le32(&z[eocd - 20]) == 0x07064b50)) {
    *bad = "(zip64 archive)";
    return false;
  }
  // One disk, the end record closing the file, the directory right before
  // it: an unpacker that finds bytes in between shifts every offset it reads.
  if (le16(&z[eocd + 4]) != 0 || le16(&z[eocd + 6]) != 0 || le16(&z[eocd + 8]) != count ||
      eocd + 22 + (uint64_t)le16(&z[eocd + 20]) != z.size() || dir_at + dir_size != eocd) {
    *bad = "(damaged zip directory)";
    return false;
  }
  *eocd_out = eocd;
  *count_out = count;
  *dir_at_out = dir_at;
  return true;
}

// The directory record at *at as a member, checked against its local
// header; *at moves past it. False with the reason in *bad.
bool read_member(const std::vector<uint8_t> &z, size_t eocd, uint64_t dir_at, uint64_t *at_io, Member *out,
                 std::string *bad) {
  const uint64_t at = *at_io;
  if (at + 46 > eocd || le32(&z[at]) != 0x02014b50) {
    *bad = "(entry count disagrees with the zip directory)";
    return false;
  }
  const uint16_t made_by = le16(&z[at + 4]), flags = le16(&z[at + 8]), method = le16(&z[at + 10]);
  const uint32_t csize = le32(&z[at + 20]);
  const uint16_t nlen = le16(&z[at + 28]), xlen = le16(&z[at + 30]), clen = le16(&z[at + 32]);
  const uint32_t attrs = le32(&z[at + 38]);
  const uint64_t local = le32(&z[at + 42]);
  if (at + 46 + nlen + xlen + clen > eocd) {
    *bad = "(damaged zip directory)";
    return false;
  }
  const std::string name((const char *)&z[at + 46], nlen);
  if (name.find('\0') != std::string::npos || !codegen_member_name_ok(name.c_str()) ||
      !unicode_name_agrees(&z[at + 46 + nlen], xlen, name)) {
    *bad = name;
    return false;
  }
  // The unpacker writes what the local header says.
  bool local_ok = local + 30 <= dir_at && le32(&z[local]) == 0x04034b50;
  uint64_t data = 0;
  if (local_ok) {
    const uint16_t lnlen = le16(&z[local + 26]), lxlen = le16(&z[local + 28]);
    data = local + 30 + lnlen + lxlen;
    local_ok = data <= dir_at && std::string((const char *)&z[local + 30], lnlen) == name &&
               unicode_name_agrees(&z[local + 30 + lnlen], lxlen, name);
  }
  if (!local_ok) {
    *bad = name + " (its local header names another file)";
    return false;
  }
  if (flags & 1) {
    *bad = name + " (encrypted)";
    return false;
  }
  // A Unix mode the unpacker gives the member at the end: a folder its
  // owner cannot read and search, or a file its owner cannot read, locks
  // the pack against the checks and the removal that follow.
  const uint32_t mode = attrs >> 16;
  const bool folder = (mode & 0170000) == 0040000, plain = (mode & 0170000) == 0100000;
  if ((made_by >> 8) == 3 && ((folder && (mode & 0500) != 0500) || (plain && !(mode & 0400)))) {
    char why[96];
    snprintf(why, sizeof why, " (a %s of mode %03o, which could not be read back)", folder ? "folder" : "file",
             (unsigned)(mode & 0777));
    *bad = name + why;
    return false;
  }
  Member m;
  m.name = normal_name(name);
  m.folder = name.back() == '/' || folder;
  m.size = le32(&z[at + 24]);
  if (m.name.empty()) {
    *bad = name;
    return false;
  }
  if (((attrs >> 16) & 0170000) == 0120000) {
    // A link's target is its stored data.
    if (method != 0 || data + csize > dir_at) {
      *bad = name;
      return false;
    }
    m.link = true;
    m.link_target.assign((const char *)&z[data], csize);
  }
  *out = m;
  *at_io = at + 46 + (uint64_t)nlen + xlen + clen;
  return true;
}

// No member lies below a link, and every link resolves inside the pack.
bool links_stay_inside(const std::vector<Member> &members, std::string *bad) {
  std::map<std::string, std::string> links;
  for (const Member &m : members)
    if (m.link) links[m.name] = m.link_target;
  const LinkOf link_of = [&links](const std::string &rel, std::string *target) {
    const auto it = links.find(rel);
    if (it == links.end()) return false;
    *target = it->second;
    return true;
  };
  for (const Member &m : members) {
    const std::vector<std::string> parts = parts_of(m.name);
    bool through_link = false;
    for (size_t n = 1; n < parts.size() && !through_link; n++)
      through_link = links.count(joined(std::vector<std::string>(parts.begin(), parts.begin() + (long)n))) != 0;
    if (through_link || (m.link && !resolves_inside(m.name, link_of))) {
      *bad = m.name;
      return false;
    }
  }
  return true;
}

bool check_zip_members(const std::string &zip, std::string *bad, std::vector<Member> *listed = nullptr) {
  std::vector<uint8_t> z;
  if (!platform_read_file(zip, &z, (size_t)4 << 30)) {
    *bad = "(unreadable)";
    return false;
  }
  size_t eocd = 0;
  uint32_t count = 0;
  uint64_t dir_at = 0;
  if (!find_zip_directory(z, bad, &eocd, &count, &dir_at)) return false;
  std::vector<Member> members;
  std::set<std::string> names;
  uint64_t at = dir_at;
  for (uint32_t k = 0; k < count; k++) {
    Member m;
    const uint64_t record = at;
    if (!read_member(z, eocd, dir_at, &at, &m, bad)) return false;
    if (!names.insert(m.name).second) {
      *bad = std::string((const char *)&z[record + 46], le16(&z[record + 28]));
      return false;
    }
    members.push_back(m);
  }
  if (at != eocd) {
    *bad = "(entry count disagrees with the zip directory)";
    return false;
  }
  if (listed) *listed = members;
  return links_stay_inside(members, bad);
}

// Removes a tree this installer unpacked whatever modes its members were
// given: each folder is made its owner's to read, search and write before it
// is emptied. Links are removed, never followed. True when nothing is left.
bool remove_unpacked(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  if ((st.st_mode & 0700) != 0700) chmod(path.c_str(), (st.st_mode & 07777) | 0700);
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) names.push_back(it->path().string());
  bool ok = !ec;
  for (const std::string &n : names) ok = remove_unpacked(n) && ok;
  return rmdir(path.c_str()) == 0 && ok;
}

PackStepHook g_pack_step_hook = nullptr;
int g_pack_lock_wait_ms = kPackLockWaitMs;

// This process's install: the lock on its pack's folder, held from the
// start of extract_zip to the end of settle_pack, and the target of its
// open swap (the new pack in place and being checked).
struct PackInstall {
  PlatformFileLock lock;
  std::string folder;  // the locked folder, while the lock is held
  std::string open_swap;
};
PackInstall g_install;

void end_install() {
  platform_unlock(&g_install.lock);
  g_install.folder.clear();
  g_install.open_swap.clear();
}

// Takes the folder's lock, waiting a while for another holder (a repair
// holds it a moment); false with the reason when it stays held (another
// install under way) or cannot be taken.
bool begin_install(const std::string &target, char *err, size_t cap) {
  end_install();
  const std::string folder = pack_lock_path(target);
  const PlatformLockResult got =
      platform_lock(folder, PlatformLockMode::kExclusive, g_pack_lock_wait_ms, &g_install.lock);
  if (got == PlatformLockResult::kTaken) {
    g_install.folder = folder;
    return true;
  }
  if (got == PlatformLockResult::kBusy)
    fail_text(err, cap,
              "Another toolchain install is under way in %s; nothing was changed. Try again once it has finished.",
              folder.c_str());
  else
    fail_text(err, cap, "Cannot lock the toolchain folder %s for the install: %s", folder.c_str(), strerror(errno));
  return false;
}

// Announces a step that changes the cache; false when a test's hook makes it
// fail (as a full disk or a lost permission would).
bool step_goes_on(PackStep s, const std::string &path) {
  if (g_pack_step_hook && !g_pack_step_hook(s, path)) {
    errno = EIO;
    return false;
  }
  return true;
}

bool stepped_rename(PackStep s, const std::string &from, const std::string &to) {
  return step_goes_on(s, from) && platform_rename(from, to);
}

bool stepped_remove(PackStep s, const std::string &path) { return step_goes_on(s, path) && remove_unpacked(path); }

bool missing(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

// A hidden sibling of a pack's folder: ".unpacking", where it is unpacked,
// and ".replaced", where the pack it replaces waits.
std::string hidden_sibling(const std::string &target, const char *suffix) {
  const fs::path t(target);
  return (t.parent_path() / ("." + t.filename().string() + suffix)).string();
}

// The last steps of putting a pack back in place of a new one that is
// dropped: the new one steps aside (".unpacking", which every install
// clears), the old one returns, the mark goes, the new one is removed.
void roll_back_swap(const std::string &target, const std::string &old, const std::string &mark) {
  const std::string discarded = hidden_sibling(target, ".unpacking");
  // Removed where it stands when it cannot step aside: only what can go goes.
  if (!missing(target) && !stepped_rename(PackStep::kMoveNewAside, target, discarded) &&
      !stepped_remove(PackStep::kRemoveNew, target))
    return;
  if (!missing(old) && !stepped_rename(PackStep::kPutOldBack, old, target)) return;
  stepped_remove(PackStep::kClearMark, mark);
  stepped_remove(PackStep::kRemoveNew, discarded);
}

std::string pack_lock_path(const std::string &target) {
  const std::string folder = fs::path(target).parent_path().string();
  return folder.empty() ? "." : folder;
}

// What a swap cut short left: a pack set aside whose place is empty goes
// back; one set aside beside a new pack that was never proven usable (its
// mark still there) comes back in place of the new one. So the next start
// finds the pack again, and no later install takes it for a leftover. The
// caller holds the folder's lock.
static void mend_pack_swap(const std::string &target) {
  const std::string old = hidden_sibling(target, ".replaced"), mark = hidden_sibling(target, ".unproven");
  if (is_dir(old) && (missing(target) || !missing(mark)))
    roll_back_swap(target, old, mark);
  else if (!missing(mark) && missing(old))
    stepped_remove(PackStep::kClearMark, mark);
}

// Every pack search comes here, so it never waits: a swap whose folder
// another process holds belongs to an install under way (the same hidden
// names, a moment before it settles), and is left to it. A process leaves
// its own open swap alone too: it is checking that new pack.
void recover_pack_swap(const std::string &target) {
  if (target == g_install.open_swap) return;
  if (missing(hidden_sibling(target, ".replaced")) && missing(hidden_sibling(target, ".unproven"))) return;
  const std::string folder = pack_lock_path(target);
  if (platform_lock_held(g_install.lock) && folder == g_install.folder) {
    mend_pack_swap(target);  // this process's install holds the folder
    return;
  }
  PlatformFileLock lock;
  const PlatformLockResult got = platform_lock(folder, PlatformLockMode::kExclusive, kLockTryOnce, &lock);
  if (got == PlatformLockResult::kTaken) {
    mend_pack_swap(target);
  } else if (got == PlatformLockResult::kFailed) {
    fprintf(stderr, "tarvex-codegen: the interrupted toolchain install at %s was left as it is: cannot lock %s: %s\n",
            target.c_str(), folder.c_str(), strerror(errno));
  }
}

void set_pack_step_hook(PackStepHook hook) { g_pack_step_hook = hook; }

void set_pack_lock_wait_ms(int ms) { g_pack_lock_wait_ms = ms; }

// After unpacking, walked without following links: only folders, files and
// links that lead inside the pack, judged by where they would lead even when
// their target is missing.
bool tree_links_inside(const std::string &root) {
  const LinkOf link_of = [&root](const std::string &rel, std::string *target) {
    const std::string p = join_s(root, rel.c_str());
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    std::vector<char> buf((size_t)PATH_MAX + 1);
    const ssize_t n = readlink(p.c_str(), buf.data(), buf.size());
    // An unreadable or overlong target counts as leading out.
    target->assign(n > 0 && (size_t)n < buf.size() ? std::string(buf.data(), (size_t)n) : std::string("/"));
    return true;
  };
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(root).generic_string();
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
      if (!resolves_inside(rel, link_of)) return false;
    } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      return false;
    }
  }
  return !ec;
}

int run_quiet(const std::vector<std::string> &argv) {
  PlatformSpawnOptions o;
  o.quiet = true;
  const long pid = platform_spawn_with(argv, o);
  return pid < 0 ? -1 : platform_wait(pid);
}

// Unpacks zip into staged with unzip and checks what came out: every file
// member whole, no link out of the pack, a pack in it. False with the
// reason in err (naming the first member missing or short after the
// unpacker stopped: a full disk, a folder it could not write into).
static bool unpack_checked(const std::string &unzip, const std::string &zip, const std::string &staged,
                           const std::vector<Member> &members, char *err, size_t cap) {
  // unzip alone: GNU tar cannot read a zip but unpacks any tar header it
  // finds inside one, which the checks above never saw. The path is made
  // absolute so that no name is read as an option.
  std::error_code ec;
  const std::string zip_abs = fs::absolute(zip, ec).string();
  if (ec || run_quiet({unzip, "-q", zip_abs, "-d", staged}) != 0) {
    const Member *lost = nullptr;
    for (const Member &m : members) {
      struct stat st;
      if (m.folder || m.link) continue;
      if (lstat(join_s(staged, m.name.c_str()).c_str(), &st) != 0 || (uint64_t)st.st_size != m.size) {
        lost = &m;
        break;
      }
    }
    if (lost)
      fail_text(err, cap, "Failed to extract the toolchain zip (tar/unzip): %s could not be written.", lost->name.c_str());
    else
      fail_text(err, cap, "Failed to extract the toolchain zip (tar/unzip).");
    return false;
  }
  if (!tree_links_inside(staged)) {
    fail_text(err, cap, "The toolchain zip holds a link that leads out of the pack; nothing was installed.");
    return false;
  }
  if (!pack_has_cmake(staged) && resolve_pack_under(staged).empty()) {
    fail_text(err, cap, "The zip did not contain a cmake-clang-v1 pack (no bin/cmake).");
    return false;
  }
  return true;
}

// extract_zip's steps once the folder's lock is held.
static bool extract_locked(const std::string &unzip, const std::vector<Member> &members, const std::string &zip,
                           const std::string &target, PackSwap *swap, char *err, size_t cap);

bool extract_zip(const std::string &zip, const std::string &target, PackSwap *swap, char *err, size_t cap) {
  *swap = PackSwap{};
  if (!is_file(zip)) {
    fail_text(err, cap, "Toolchain zip not found: %s", zip.c_str());
    return false;
  }
  // Without the unpacker every member would seem lost: name the tool.
  std::string unzip;
  if (!platform_find_program("unzip", &unzip)) {
    fail_text(err, cap, "Failed to extract the toolchain zip: the unzip program was not found on the PATH.");
    return false;
  }
  std::string bad;
  std::vector<Member> members;
  if (!check_zip_members(zip, &bad, &members)) {
    fail_text(err, cap, "The toolchain zip holds an unsafe member: %s", bad.c_str());
    return false;
  }
  // From here on the cache changes: the lock is held until settle_pack.
  if (!begin_install(target, err, cap)) return false;
  if (extract_locked(unzip, members, zip, target, swap, err, cap)) return true;
  end_install();
  return false;
}

static bool extract_locked(const std::string &unzip, const std::vector<Member> &members, const std::string &zip,
                           const std::string &target, PackSwap *swap, char *err, size_t cap) {
  // Both hidden folders are this installer's own, left by an install that
  // was cut short; the pack search skips names that start with ".". A pack
  // set aside whose place is empty is the only pack: it goes back first, and
  // only a set-aside pack whose place is filled is a leftover.
  const std::string staged = hidden_sibling(target, ".unpacking"), old = hidden_sibling(target, ".replaced");
  std::error_code ec;
  mend_pack_swap(target);
  if (!stepped_remove(PackStep::kRemoveLeftover, staged) ||
      (!missing(old) && (missing(target) || !stepped_remove(PackStep::kRemoveLeftover, old)))) {
    fail_text(err, cap, "A folder left by an earlier toolchain install cannot be removed: %s",
              fs::exists(fs::symlink_status(staged, ec)) ? staged.c_str() : old.c_str());
    return false;
  }
  if (!fs::create_directories(staged, ec)) {
    fail_text(err, cap, "Failed to create the unpacking folder %s: %s", staged.c_str(), ec.message().c_str());
    return false;
  }
  if (!unpack_checked(unzip, zip, staged, members, err, cap)) {
    remove_unpacked(staged);
    return false;
  }
  // The old pack steps aside only now, and is removed once the new one has
  // proved usable (settle_pack).
  swap->target = target;
  swap->old = old;
  swap->had_old = fs::symlink_status(target, ec).type() != fs::file_type::not_found;
  // Over an old pack, a mark says the new one is not proven yet until the
  // install settles.
  const std::string mark = hidden_sibling(target, ".unproven");
  if ((swap->had_old && (!step_goes_on(PackStep::kMark, mark) || !platform_atomic_write(mark, "", 0) ||
                         !stepped_rename(PackStep::kMoveOldAside, target, old))) ||
      !stepped_rename(PackStep::kPlaceNew, staged, target)) {
    if (swap->had_old && missing(target)) stepped_rename(PackStep::kPutOldBack, old, target);
    if (swap->had_old && !missing(target)) stepped_remove(PackStep::kClearMark, mark);
    remove_unpacked(staged);
    fail_text(err, cap, "Failed to put the unpacked toolchain in place: %s", target.c_str());
    *swap = PackSwap{};
    return false;
  }
  g_install.open_swap = target;
  return true;
}

// Each step is one rename or the removal of a file or folder no pack search
// looks at, so a stop anywhere leaves a whole pack in place, or one aside
// that the next search puts back.
void settle_pack(const PackSwap &swap, bool keep_new) {
  if (swap.target.empty()) return;
  g_install.open_swap.clear();
  const std::string mark = hidden_sibling(swap.target, ".unproven");
  if (!keep_new)
    roll_back_swap(swap.target, swap.old, mark);
  else if (swap.had_old && stepped_remove(PackStep::kClearMark, mark))
    stepped_remove(PackStep::kRemoveOld, swap.old);  // proven: the old pack is a leftover from here on
  end_install();
}

}  // namespace codegen

using namespace codegen;

bool codegen_member_name_ok(const char *name) {
  if (!name || !*name || name[0] == '/' || strchr(name, '\\')) return false;
  if (((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z') && name[1] == ':') return false;
  for (const char *p = name; *p; p++)
    if ((unsigned char)*p < 0x20) return false;
  const char *at = name;
  while (*at) {
    const char *end = strchr(at, '/');
    const size_t len = end ? (size_t)(end - at) : strlen(at);
    if (len == 2 && at[0] == '.' && at[1] == '.') return false;
    at += len;
    if (*at == '/') at++;
  }
  return true;
}
