// The desktop opener over platform_spawn_with: xdg-open runs detached with
// its output silenced, and a small thread reaps it so no zombie is left.
#include "launcher/platform/launcher_url_open.h"

#include <cctype>
#include <cstring>
#include <thread>

#include "platform/platform.h"

namespace {

bool spawn_opener(const std::vector<std::string> &argv, std::string *error) {
  PlatformSpawnOptions options;
  options.quiet = true;
  options.new_session = true;
  const long pid = platform_spawn_with(argv, options);
  if (pid < 0) {
    if (error) *error = argv.empty() ? "" : argv[0] + " could not be started";
    return false;
  }
  std::thread([pid] { platform_wait(pid); }).detach();
  return true;
}

LauncherOpenerFn g_opener = spawn_opener;

bool starts_blind(const char *s, const char *prefix) {
  for (; *prefix; ++s, ++prefix)
    if (std::tolower((unsigned char)*s) != *prefix) return false;
  return true;
}

}  // namespace

void launcher_set_url_opener(LauncherOpenerFn fn) { g_opener = fn ? fn : spawn_opener; }

bool launcher_link_openable(const char *url) {
  if (!url) return false;
  size_t head = 0;
  if (starts_blind(url, "https://")) head = 8;
  else if (starts_blind(url, "http://")) head = 7;
  else return false;
  if (!url[head]) return false;
  for (const char *p = url; *p; ++p)
    if ((unsigned char)*p <= 0x20 || (unsigned char)*p == 0x7F) return false;
  return true;
}

bool launcher_open_url(const char *url, std::string *error) {
  if (error) error->clear();
  if (!url || !*url) return false;
  return g_opener({"xdg-open", url}, error);
}

bool launcher_open_link(const char *url) { return launcher_link_openable(url) && launcher_open_url(url, nullptr); }
