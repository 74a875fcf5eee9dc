// The game rebuild host's pack download: the latest release's data, the pack
// fetched over https and kept only when it matches its published SHA-256.
// The digest comes with the address in the same release data, so it proves
// that the download is the file that data names, not who wrote the data.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/codegen_host_internal.h"
#include "host/text_scan.h"
#include "platform/platform.h"
#include "platform/sha256.h"

namespace fs = std::filesystem;

namespace codegen {
namespace {

// A curl command held to https, for the request and every redirect it
// follows.
std::vector<std::string> curl_https() { return {"curl", "-fsSL", "--proto", "=https", "--proto-redir", "=https"}; }

bool hex_digest(const std::string &text, uint8_t out[32]) {
  return text.size() == 64 && DecodeHexBytes(text.c_str(), 32, out);
}

}  // namespace

// The string value of a key in a JSON text, blanks allowed around the colon.
bool json_value_after(const std::string &text, size_t from, const char *key, std::string *out, size_t *at_out) {
  const std::string k = std::string("\"") + key + "\"";
  for (size_t at = text.find(k, from); at != std::string::npos; at = text.find(k, at + 1)) {
    size_t p = at + k.size();
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r')) p++;
    if (p >= text.size() || text[p] != ':') continue;
    p++;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r')) p++;
    if (p >= text.size() || text[p] != '"') continue;
    std::string v;
    for (p++; p < text.size() && text[p] != '"'; p++) {
      if (text[p] == '\\' && p + 1 < text.size()) p++;
      v += text[p];
    }
    *out = v;
    if (at_out) *at_out = p;
    return true;
  }
  return false;
}

// Where the release data comes from: both settings given, the server over
// https. Without them nothing is downloaded.
bool release_api(std::string *url) {
  const char *server = env_text("TARVEX_TOOLCHAIN_SERVER");
  const char *repo = env_text("TARVEX_TOOLCHAIN_REPO");
  if (!server || !repo || strncmp(server, "https://", 8) != 0) return false;
  std::string s = server;
  while (!s.empty() && s.back() == '/') s.pop_back();
  *url = s + "/repos/" + repo + "/releases/latest";
  return true;
}

bool read_small(const std::string &path, size_t cap, std::string *out) {
  std::vector<uint8_t> b;
  if (!platform_read_file(path, &b, SIZE_MAX)) return false;
  if (b.size() > cap) b.resize(cap);
  out->assign(b.begin(), b.end());
  return true;
}

// Fetches the latest release's data into dl/ under a name of this fetch's
// own (another process may be fetching or installing beside it), read and
// removed again; empty on failure.
std::string fetch_release(const std::string &dl, bool quick) {
  std::string api;
  if (!release_api(&api)) return "";
  const std::string file = platform_temp_path_for(join_s(dl, "latest.json"));
  std::vector<std::string> argv = curl_https();
  if (quick) argv.insert(argv.end(), {"--connect-timeout", "5", "--max-time", "15"});
  argv.insert(argv.end(), {"-o", file, api});
  std::string text;
  const bool ok = run_quiet(argv) == 0 && read_small(file, 8191, &text);
  std::error_code ec;
  fs::remove(file, ec);
  return ok ? text : "";
}

bool download_pack(const std::string &base, int mode, PackSwap *swap, char *err, size_t cap, LauncherProgressFn cb,
                   void *user) {
  progress_to(cb, user, 0.05f,
              mode == 2 ? "Downloading toolchain update…"
                        : "Downloading portable cmake/clang (this is large; one time per machine)…");
  const std::string dl = join_s(base, "dl");
  std::error_code ec;
  fs::create_directories(dl, ec);
  const std::string release = fetch_release(dl, false);
  // The asset's address and its published digest, from the release data.
  std::string url, digest, name;
  size_t at = 0;
  while (json_value_after(release, at, "name", &name, &at)) {
    if (name != kPackAsset) continue;
    std::string u, d;
    size_t end = release.find('}', at);
    if (json_value_after(release, at, "browser_download_url", &u, nullptr) &&
        release.find("\"browser_download_url\"", at) < end)
      url = u;
    if (json_value_after(release, at, "digest", &d, nullptr) && release.find("\"digest\"", at) < end) digest = d;
    break;
  }
  uint8_t want[32];
  if (url.compare(0, 8, "https://") != 0 || digest.compare(0, 7, "sha256:") != 0 ||
      !hex_digest(digest.substr(7), want)) {
    fail_text(err, cap, "Toolchain release data has no %s with a SHA-256 digest; nothing was downloaded.",
              kPackAsset);
    return false;
  }
  // A name of this download's own, which only it removes.
  const std::string zip = platform_temp_path_for(join_s(dl, kPackAsset));
  std::vector<std::string> argv = curl_https();
  argv.insert(argv.end(), {"--retry", "3", "--retry-delay", "2", "-o", zip, url});
  const int rc = run_quiet(argv);
  if (rc != 0) {
    fs::remove(zip, ec);  // what curl wrote before it stopped
    fail_text(err, cap,
              "Toolchain download failed (curl exit %lu). Check your network, or pick a cmake-clang-v1 zip you "
              "downloaded.",
              (unsigned long)(rc < 0 ? 1 : rc));
    return false;
  }
  if (!is_file(zip)) {
    copy_out(err, cap, "");
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t got[32];
  const bool read = platform_read_file(zip, &bytes, SIZE_MAX);
  if (read) sha256_compute(bytes.data(), bytes.size(), got);
  if (!read || memcmp(got, want, 32) != 0) {
    fs::remove(zip, ec);
    fail_text(err, cap, "The toolchain download did not match its published SHA-256 digest; it was deleted.");
    return false;
  }
  progress_to(cb, user, 0.70f, "Unpacking toolchain…");
  const bool ok = extract_zip(zip, join_s(base, "latest"), swap, err, cap);
  fs::remove(zip, ec);
  return ok;
}

}  // namespace codegen
