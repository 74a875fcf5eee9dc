// The leftovers of writers that no longer run, found by their name and
// removed by name from an open folder.
#include "platform/stale_temps.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

constexpr char kTempMark[] = ".tmp-";
// The most names the summary line spells out.
constexpr size_t kNamesShown = 8;
// The longest chain of links followed from one player's file.
constexpr int kLinkHops = 8;

// A number as the writer prints it: decimal digits, no leading zero.
bool plain_number(const std::string &text, size_t from, size_t to) {
  if (to <= from || to - from > 10 || text[from] == '0') return false;
  for (size_t i = from; i < to; i++)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

std::string joined(const std::string &dir, const std::string &name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The folder part of a path ("." for a bare name).
std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The names in a folder, sorted.
void names_in(DIR *d, std::vector<std::string> *names) {
  while (const dirent *e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    names->emplace_back(e->d_name);
  }
  std::sort(names->begin(), names->end());
}

}  // namespace

long platform_temp_name_pid(const std::string &name, const std::string &file) {
  const size_t at = name.rfind(kTempMark);
  if (at == std::string::npos || at == 0) return 0;
  if (!file.empty() && name.compare(0, at, file) != 0 && name.compare(0, at, file + ".bak") != 0) return 0;
  const size_t from = at + sizeof kTempMark - 1;
  const size_t dash = name.find('-', from);
  if (dash == std::string::npos || !plain_number(name, from, dash) || !plain_number(name, dash + 1, name.size()))
    return 0;
  const long long pid = strtoll(name.c_str() + from, nullptr, 10);
  return pid > 0 && pid <= INT_MAX ? (long)pid : 0;
}

bool platform_process_runs(long pid) {
  if (pid <= 0 || pid > INT_MAX) return true;  // no process's id: nothing to say it ended
  return kill((pid_t)pid, 0) == 0 || errno != ESRCH;
}

void platform_remove_stale_temps(const std::string &dir, PlatformStaleTemps *out, const std::string &file) {
  DIR *d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  const int dfd = dirfd(d);
  std::vector<std::string> names;
  names_in(d, &names);
  for (const std::string &name : names) {
    const long pid = platform_temp_name_pid(name, file);
    if (pid == 0) continue;
    // By name within the open folder, never through a link: only a regular
    // file of that name goes.
    struct stat st;
    if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (platform_process_runs(pid)) continue;
    if (unlinkat(dfd, name.c_str(), 0) == 0)
      out->removed.push_back(joined(dir, name));
    else if (errno != ENOENT)  // another start took it first
      out->failed.push_back(joined(dir, name) + ": " + strerror(errno));
  }
  closedir(d);
}

void platform_remove_stale_temps_in(const std::vector<std::string> &dirs, PlatformStaleTemps *out) {
  std::set<std::string> swept;  // (folder, file) pairs already swept for a link
  for (const std::string &dir : dirs) platform_remove_stale_temps(dir, out);
  for (const std::string &dir : dirs) {
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) continue;
    const int dfd = dirfd(d);
    std::vector<std::string> names;
    names_in(d, &names);
    for (const std::string &name : names) {
      struct stat st;
      // A link that has a writer's temporary name is nobody's file.
      if (platform_temp_name_pid(name) != 0 || fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISLNK(st.st_mode))
        continue;
      std::string at = joined(dir, name);
      for (int hop = 0; hop < kLinkHops; hop++) {
        char buf[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), buf, sizeof buf - 1);
        if (n <= 0) break;
        std::string target(buf, (size_t)n);
        if (target[0] != '/') target = joined(folder_of(at), target);
        const size_t slash = target.rfind('/');
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        if (base.empty() || base == "." || base == "..") break;
        struct stat named;
        const bool there = lstat(target.c_str(), &named) == 0;
        if (there && S_ISDIR(named.st_mode)) break;  // a folder is no file a writer replaces
        const std::string folder = folder_of(target);
        if (swept.insert(folder + '\0' + base).second) platform_remove_stale_temps(folder, out, base);
        if (!there || !S_ISLNK(named.st_mode)) break;
        at = target;
      }
    }
    closedir(d);
  }
}

std::string platform_stale_temps_summary(const PlatformStaleTemps &sweep) {
  std::string line;
  auto list = [&](const std::vector<std::string> &paths) {
    for (size_t i = 0; i < paths.size() && i < kNamesShown; i++) line += (i ? ", " : "") + paths[i];
    if (paths.size() > kNamesShown) line += " and " + std::to_string(paths.size() - kNamesShown) + " more";
  };
  if (!sweep.removed.empty()) {
    const size_t n = sweep.removed.size();
    line = "[files] removed " + std::to_string(n) + (n == 1 ? " temporary file" : " temporary files") +
           " left by writers that no longer run: ";
    list(sweep.removed);
  }
  if (!sweep.failed.empty()) {
    line += line.empty() ? "[files] " : "; ";
    line += "could not remove the temporary files of writers that no longer run: ";
    list(sweep.failed);
  }
  return line;
}
