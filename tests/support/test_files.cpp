#include "support/test_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

template <typename Out>
Out read_whole(const std::string &path) {
  Out out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
    out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

bool write_whole(const std::string &path, const void *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

}  // namespace

std::string read_text_file(const std::string &path) { return read_whole<std::string>(path); }

std::vector<uint8_t> read_file_bytes(const std::string &path) { return read_whole<std::vector<uint8_t>>(path); }

bool write_text_file(const std::string &path, const std::string &text) {
  return write_whole(path, text.data(), text.size());
}

bool write_file_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  return write_whole(path, bytes.data(), bytes.size());
}

bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> temp_files_left(const std::string &target) {
  namespace fs = std::filesystem;
  const fs::path t(target);
  const fs::path dir = t.has_parent_path() ? t.parent_path() : fs::path(".");
  const std::string head = t.filename().string() + ".tmp";
  std::vector<std::string> left;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, head.size(), head) == 0) left.push_back(it->path().string());
  }
  return left;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
    n++;
  return n;
}

TempDir::TempDir(const char *tag) {
  std::string tmpl = std::string("/tmp/kvl_") + tag + "_XXXXXX";
  if (mkdtemp(tmpl.data()))
    path = tmpl;
}

TempDir::~TempDir() {
  if (path.empty())
    return;
  std::error_code ec;
  // Restore write permission first so that read-only parts can go.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  for (auto &e : std::filesystem::recursive_directory_iterator(path, ec))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
  std::filesystem::remove_all(path, ec);
}

CwdGuard::CwdGuard() : saved(current_dir()) {}

CwdGuard::~CwdGuard() {
  if (!saved.empty() && chdir(saved.c_str()) != 0)
    perror("chdir");
}

std::string current_dir() {
  char buf[4096];
  return getcwd(buf, sizeof(buf)) ? std::string(buf) : std::string();
}

void ScopedEnv::Set(const char *name, const char *value) {
  const char *old = getenv(name);
  saved_.push_back({name, old != nullptr, old ? old : ""});
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->had)
      setenv(it->name.c_str(), it->value.c_str(), 1);
    else
      unsetenv(it->name.c_str());
  }
}
