// The window-size file and the netplay launch record's files.
#include "launcher/launcher_entry_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ini_lines.h"
#include "platform/platform.h"

namespace {
// Finds, reads and writes the small files around a launcher run. The window-size file is located
// from the configuration path, scanned line by line and rewritten whole at close. The launch
// record is loaded in one piece under a size cap, and its outcome goes to a status file beside it.
// Reading and writing a window size share the same limits, so a size that is accepted for writing
// is also accepted when read back.
constexpr long kMinDimension = 200, kMaxDimension = 16384;
constexpr long kMaxLaunchRecord = 4194304;
}  // namespace

int launcher_window_dimension(const char *text) {
  if (!text)
    return 0;
  errno = 0;
  char *end = nullptr;
  long v = strtol(text, &end, 10);
  // end equal to text means no digits were found, and ERANGE marks a number too big for a long.
  // "abc", "199" and "16385" all give 0.
  if (end == text || errno == ERANGE || v < kMinDimension || v > kMaxDimension)
    return 0;
  // "900 \r\n" gives 900, while "900px" gives 0.
  for (; *end; ++end)
    if (!strchr(" \t\r\n", *end))
      return 0;
  return (int)v;
}

std::string launcher_window_file_path(const char *config_path) {
  if (!config_path || !*config_path)
    return "";
  std::string c = config_path;
  size_t cut = c.find_last_of("/\\");
  // The separator stays in the directory part, so "cfg/config.ini" leads to
  // "cfg/launcher-window.ini".
  std::string dir = cut == std::string::npos ? "" : c.substr(0, cut + 1);
  if (dir.size() + 21 > 1024)
    return "";
  return dir + "launcher-window.ini";
}

void launcher_window_file_read(const std::string &path, int *width, int *height) {
  *width = kLauncherDefaultWidth;
  *height = kLauncherDefaultHeight;
  if (path.empty())
    return;
  std::vector<uint8_t> bytes;
  if (!platform_read_file(path, &bytes, 1 << 20))
    return;
  int w = 0, h = 0;
  // Lines as a 256-byte line buffer reads them, each read as a C string.
  IniRules rules;
  rules.line_cap = 256;
  rules.nul_ends_line = true;
  ini_scan(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), rules,
           [&](const IniLine &, std::string_view raw, std::string_view) {
             // The view need not end in a zero byte, which the number parser relies on, so the
             // line is copied. 14 and 15 are the prefix lengths. When a key occurs twice, the
             // later line decides, even if its value is invalid.
             const std::string line(raw);
             if (line.compare(0, 14, "logical_width=") == 0)
               w = launcher_window_dimension(line.c_str() + 14);
             else if (line.compare(0, 15, "logical_height=") == 0)
               h = launcher_window_dimension(line.c_str() + 15);
           });
  // Both or neither: a valid width of 900 without a valid height leaves 1100x880.
  if (w && h) {
    *width = w;
    *height = h;
  }
}

bool launcher_window_file_write(const std::string &path, int width, int height) {
  if (path.empty() || width < kMinDimension || width > kMaxDimension || height < kMinDimension ||
      height > kMaxDimension)
    return false;
  char text[128];
  int n = snprintf(text, sizeof text, "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n",
                   width, height);
  return platform_atomic_write(path, text, (size_t)n);
}

bool launcher_read_launch_record(const std::string &path, std::string *text, std::string *message) {
  uint64_t size = 0;
  FILE *f = platform_fopen_regular(path.c_str(), &size);
  if (!f) {
    *message = "cannot read the launch record " + path;
    return false;
  }
  // Checked before the string is sized, so the reported length cannot cause a large allocation.
  if (size == 0 || size > (uint64_t)kMaxLaunchRecord) {
    fclose(f);
    *message = "the launch record " + path + " is empty or too large";
    return false;
  }
  text->assign((size_t)size, '\0');
  // A file that yields fewer bytes than its reported size counts as a failure rather than as a
  // shorter record.
  bool ok = fread(text->data(), 1, (size_t)size, f) == (size_t)size;
  fclose(f);
  if (!ok) {
    *message = "cannot read the launch record " + path;
    return false;
  }
  return true;
}

std::string launcher_netplay_status_line(bool ok, const std::string &message) {
  if (ok)
    return "{\"ok\":true}\n";
  std::string s = "{\"ok\":false,\"why\":\"";
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for control bytes and
  // pass through unchanged.
  for (unsigned char c : message) {
    if (c < 0x20)
      c = ' ';
    if (c == '"' || c == '\\')
      s += '\\';
    s += (char)c;
  }
  return s + "\"}\n";
}

void launcher_netplay_status_write(const std::string &record_path, bool ok, const std::string &message) {
  // Replaced whole, so the host never reads half a line.
  const std::string line = launcher_netplay_status_line(ok, message);
  platform_atomic_write(record_path + ".status", line.data(), line.size());
}
