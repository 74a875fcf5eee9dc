// The game rebuild host's generator step: checks the ROM, runs tools/recomp
// over it and turns the generator's output into progress, log lines and errors.
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/codegen_host.h"
#include "host/codegen_host_internal.h"
#include "host/text_scan.h"
#include "platform/crc32.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "services/host_paths.h"
#include "services/rom_image_verify.h"

namespace fs = std::filesystem;

namespace codegen {
namespace {

// Keeps the newest kErrRing lines in a ring: the slot index wraps, so a new line overwrites the
// oldest. After seven lines the seventh sits in slot 0, the next slot is 1 and the count stays at
// 6. A line longer than 199 characters is cut.
void remember_error(const char *line) {
  RebuildHost &st = host_state_to_change();
  snprintf(st.g_step_errs[st.g_step_err_at], kErrLine, "%s", line);
  st.g_step_err_at = (st.g_step_err_at + 1) % kErrRing;
  if (st.g_step_err_n < kErrRing) st.g_step_err_n++;
}

// The k-th newest remembered line (0 the newest).
const char *error_line(int k) {
  // The index can fall below zero and % keeps the sign in C++, so kErrRing is added before the
  // second %. With the next slot at 1 and k = 2, -2 % 6 is -2, and adding 6 gives slot 4. k must
  // stay below g_step_err_n, or the slot holds no line of this run.
  return host_state().g_step_errs[((host_state().g_step_err_at - 1 - k) % kErrRing + kErrRing) % kErrRing];
}

void step_log_line(const char *line) {
  RebuildHost &st = host_state_to_change();
  fprintf(stderr, "  %s\n", line);
  if (st.g_step_log) {
    fprintf(st.g_step_log, "%s\n", line);
    fflush(st.g_step_log);
  }
  // The first match sets the hint; it stays until host_prepare_generate clears it.
  if (st.g_step_hint.empty() && strstr(line, "still dirty after 100 tries")) st.g_step_hint = kDirtyHint;
  static const char *const kMarks[] = {"error", "Error", "ERROR", "FAILED", "undefined reference",
                                       "fatal", "No such file", "ninja: build stopped"};
  // The marks are case-sensitive substrings. The break stores a line once: "fatal error" matches
  // two marks and would otherwise take two slots of the ring.
  for (const char *m : kMarks) {
    if (strstr(line, m)) {
      remember_error(line);
      break;
    }
  }
}

// Reads the number after "pct" in a record; -1 means none was found. The colon must follow the key
// directly, blanks may follow the colon, and the value is not range-checked.
float json_pct(const char *record) {
  const char *k = strstr(record, "\"pct\"");
  if (!k) return -1.0f;
  const char *p = k + 5;
  if (*p != ':') return -1.0f;
  p++;
  while (*p == ' ' || *p == '\t') p++;
  char *end = nullptr;
  const double v = strtod(p, &end);
  return end == p ? -1.0f : (float)v;
}

// The identity check the generator would do, on the image read already.
bool rom_matches_expected(const RomImage &img) {
  const RebuildHost &st = host_state();
  bool ok = true;
  if (!st.g_cfg.crc32.empty()) {
    char hex[9];
    // %08x keeps leading zeros, so a CRC of 0x1A2B becomes "00001a2b" and can match the 8-digit
    // text.
    snprintf(hex, sizeof hex, "%08x", crc32_compute(img.data, (size_t)img.length));
    ok = strcasecmp(hex, st.g_cfg.crc32.c_str()) == 0;
  }
  if (ok && !st.g_cfg.sha256.empty()) {
    uint8_t d[32];
    char hex[65];
    sha256_compute(img.data, (size_t)img.length, d);
    rom_digest_hex(d, hex);
    ok = strcasecmp(hex, st.g_cfg.sha256.c_str()) == 0;
  }
  return ok;
}

// An absolute directory is used as it stands; a relative one goes under the build directory, or
// the project root when there is none. False when the path does not fit.
bool output_dir(char *dst, size_t cap) {
  const RebuildHost &st = host_state();
  if (st.g_out_dir[0] == '/') {
    copy_out(dst, cap, st.g_out_dir);
    return strlen(st.g_out_dir) < cap;
  }
  return join(dst, cap, st.g_build_dir[0] ? st.g_build_dir : st.g_project_root, st.g_out_dir);
}

bool run_generate(const char *rom, char *err, size_t cap, LauncherProgressFn cb, void *user) {
  const RebuildHost &st = host_state();
  char out[1400];
  if (!output_dir(out, sizeof out)) {
    fail_text(err, cap, "Failed to spawn %s.", kStepName);
    return false;
  }
  std::vector<std::string> argv{st.g_python, st.g_cli_path, "--rom", rom, "--config", st.g_cfg_dir, "--out", out};
  if (st.g_cfg.expected_size) {
    argv.push_back("--expect-size");
    argv.push_back(std::to_string(st.g_cfg.expected_size));
  }
  argv.push_back("--json-progress");
  PlatformSpawnOptions o;
  // A relative path in the arguments is looked up from the project root, which is why
  // host_prepare_generate resolves the ROM path first.
  o.cwd = st.g_project_root;
  int fd = -1;
  o.stdout_fd = &fd;
  fflush(stderr);
  const long pid = platform_spawn_with(argv, o);
  if (pid < 0) {
    fail_text(err, cap, "Failed to spawn %s.", kStepName);
    return false;
  }
  std::string line;
  auto finish_line = [&]() {
    if (!line.empty()) {
      if (line[0] == '{') {
        if (cb) codegen_handle_output_line(line.c_str(), cb, user);
      } else {
        step_log_line(line.c_str());
      }
    }
    line.clear();
  };
  char buf[512];
  // A read can end in the middle of a line, so the unfinished part stays in line for the next
  // read; a newline or the end of the output completes it.
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; i++) {
      const char c = buf[i];
      if (c == '\r') continue;
      if (c == '\n') {
        finish_line();
        continue;
      }
      if (line.size() < 1023) line += c;  // the rest of a long line is dropped
    }
  }
  finish_line();
  close(fd);
  // Waited for only after the output is drained: a child blocked on a full pipe would never exit.
  const int code = platform_wait(pid);
  if (code == 0) return true;
  if (code == 3) {
    copy_out(err, cap, "ROM verification failed (wrong dump).");
    return false;
  }
  std::string text;
  {
    char head[96];
    snprintf(head, sizeof head, "%s failed (exit %d).", kStepName, code);
    text = head;
  }
  if (!st.g_step_hint.empty() && text.size() + 8 < cap) text += "\n" + st.g_step_hint;
  // At most the two newest error lines, newest first, each cut to 120 characters; nothing more is
  // added once the message has nearly filled cap.
  for (int k = 0; k < 2 && k < st.g_step_err_n; k++) {
    if (text.size() + 8 >= cap) break;
    char l[128];
    snprintf(l, sizeof l, "\n%.120s", error_line(k));
    text += l;
  }
  if (st.g_step_log_path[0] && text.size() + 12 < cap) text += std::string("\nLog: ") + st.g_step_log_path;
  copy_out(err, cap, text.c_str());
  fprintf(stderr, "tarvex-codegen: %s failed (exit %d)\n", kStepName, code);
  if (!st.g_step_hint.empty()) fprintf(stderr, "tarvex-codegen: %s\n", st.g_step_hint.c_str());
  // Here the order is oldest to newest, as the lines were printed.
  for (int k = st.g_step_err_n - 1; k >= 0; k--) fprintf(stderr, "tarvex-codegen:   %s\n", error_line(k));
  if (st.g_step_log_path[0]) fprintf(stderr, "tarvex-codegen: full log: %s\n", st.g_step_log_path);
  return false;
}

}  // namespace

}  // namespace codegen

using namespace codegen;

int host_generate_check(const char *rom, char *why, size_t cap) {
  const RebuildHost &st = host_state();
  copy_out(why, cap, "");
  if (!rom || !*rom) {
    fail_text(why, cap, "No ROM selected.");
    return 0;
  }
  // The size the build's generation step expects and the digests the
  // configuration declares; with neither the generator judges the file.
  if (!st.g_cfg.expected_size && st.g_cfg.crc32.empty() && st.g_cfg.sha256.empty()) return 1;
  char abs_rom[1100];
  if (!tarvex_abspath(rom, abs_rom, sizeof abs_rom)) copy_to(abs_rom, rom);
  RomImage img;
  if (!rom_image_load(abs_rom, &img)) {
    fail_text(why, cap, "Cannot read %s.", abs_rom);
    return 0;
  }
  int ok = 1;
  // The size goes first: it needs no hashing, and its message gives both numbers.
  if (st.g_cfg.expected_size && img.length != st.g_cfg.expected_size) {
    fail_text(why, cap, "Wrong ROM: %llu bytes, expected %llu (not this game's ROM).",
              (unsigned long long)img.length, (unsigned long long)st.g_cfg.expected_size);
    ok = 0;
  } else if (!rom_matches_expected(img)) {
    copy_out(why, cap, "ROM verification failed (wrong dump).");
    ok = 0;
  }
  rom_image_free(&img);
  return ok;
}

// The order of the steps matters: resolve_tools finds the Python that run_generate starts, and the
// log has to be open before the first generator line arrives.
int host_prepare_generate(const char *rom, char *rom_out, size_t rom_out_cap, char *err, size_t cap,
                          LauncherProgressFn cb, void *user) {
  RebuildHost &st = host_state_to_change();
  if (!st.g_ready) {
    fail_text(err, cap, "Local codegen tools are not available.");
    return 0;
  }
  if (!rom || !*rom) {
    fail_text(err, cap, "No ROM selected.");
    return 0;
  }
  char tools_err[kToolsErrCap];
  if (!resolve_tools(tools_err, sizeof tools_err)) {
    copy_out(err, cap, tools_err);
    return 0;
  }
  st.g_step_hint.clear();
  st.g_step_err_n = st.g_step_err_at = 0;
  // The log is opened once and stays open, so a later run appends under a new heading; without a
  // build directory there is none.
  if (!st.g_step_log && st.g_build_dir[0]) {
    std::error_code ec;
    fs::create_directories(st.g_build_dir, ec);
    if (join(st.g_step_log_path, sizeof st.g_step_log_path, st.g_build_dir, kLogName))
      st.g_step_log = platform_fopen_append(st.g_step_log_path);
    // An empty path keeps the failure messages from naming a log that was not opened.
    if (!st.g_step_log) st.g_step_log_path[0] = 0;
  }
  if (st.g_step_log) {
    fprintf(st.g_step_log, "\n==== %s ====\n", kStepName);
    fflush(st.g_step_log);
  }
  fprintf(stderr, "tarvex-codegen: ==== %s ====\n", kStepName);
  progress_to(cb, user, 0.02f, "Starting tarvex generate…");
  char abs_rom[1100];
  if (!tarvex_abspath(rom, abs_rom, sizeof abs_rom)) copy_to(abs_rom, rom);
  // A file the generator would refuse is refused at once, in one line.
  if (!host_generate_check(abs_rom, err, cap)) {
    if (err && cap && err[0]) fprintf(stderr, "tarvex-codegen: %s\n", err);
    return 0;
  }
  if (!run_generate(abs_rom, err, cap, cb, user)) return 0;
  // Set only after success: the rebuild script hands this ROM to CMake, and it must be the one the
  // tree was generated from. The caller gets the path back as it gave it.
  copy_to(st.g_last_rom, abs_rom);
  copy_out(rom_out, rom_out_cap, rom);
  progress_to(cb, user, 1.0f, "Generate complete");
  return 1;
}

// The colon and the opening quote must follow the key without blanks, unlike in json_value_after.
// An empty value still returns true, and a value without a closing quote runs to the end of the
// text.
bool codegen_json_string(const char *record, const char *key, char *out, size_t cap) {
  if (!record || !key || !out || !cap) return false;
  const std::string k = std::string("\"") + key + "\":\"";
  const char *p = strstr(record, k.c_str());
  if (!p) return false;
  p += k.size();
  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < cap) out[n++] = c;
  };
  while (*p && *p != '"') {
    if (*p != '\\') {
      put(*p++);
      continue;
    }
    p++;
    const char e = *p;
    // A backslash at the very end stops here, before the pointer can pass the terminator.
    if (!e) break;
    p++;
    switch (e) {
      case 'b': put('\b'); break;
      case 'f': put('\f'); break;
      case 'n': put('\n'); break;
      case 'r': put('\r'); break;
      case 't': put('\t'); break;
      case 'u': {
        int v = 0, digits = 0;
        while (digits < 4 && HexDigitValue(*p) >= 0) v = v * 16 + HexDigitValue(*p++), digits++;
        put(digits == 4 && v >= 0x20 && v <= 0x7E ? (char)v : '?');
        break;
      }
      default: put(e); break;
    }
  }
  out[n] = 0;
  return true;
}

// A record without an event is ignored, and so is an event other than phase, log or error.
void codegen_handle_output_line(const char *line, LauncherProgressFn cb, void *user) {
  if (!line || !*line) return;
  if (line[0] != '{') {
    step_log_line(line);
    return;
  }
  char event[32], message[4096], phase[64];
  if (!codegen_json_string(line, "event", event, sizeof event)) return;
  if (!codegen_json_string(line, "message", message, sizeof message)) message[0] = 0;
  if (!strcmp(event, "phase")) {
    if (!codegen_json_string(line, "phase", phase, sizeof phase)) phase[0] = 0;
    const char *text = message[0] ? message : (phase[0] ? phase : nullptr);
    progress_to(cb, user, json_pct(line), text);
  } else if ((!strcmp(event, "log") || !strcmp(event, "error")) && message[0]) {
    step_log_line(message);
    progress_to(cb, user, -1.0f, message);
  }
}
