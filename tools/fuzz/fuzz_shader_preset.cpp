// Shader presets with their pass files, read as the presenter reads them
// before it touches OpenGL: the preset's keys, pass paths held inside its
// directory, and every pass file with its includes and parameter lines.
//
// The input is a small bundle of files: each line "@@ NAME" starts the file
// NAME (a relative path of plain components) in a fresh directory, and the
// first file named is the one opened as the preset (a one-pass shader when
// its name ends in ".glsl"). Bytes before the first such line are ignored.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "host/shader_preset.h"
#include "platform/platform.h"

namespace {

constexpr int kMaxFiles = 12;
constexpr int kMaxComponents = 3;

// A bundle name as a relative path inside the bundle's directory, or "".
std::string bundle_name(const std::string &name) {
  if (name.find('\0') != std::string::npos) return "";
  std::string out;
  int components = 0;
  size_t at = 0;
  while (at <= name.size()) {
    size_t slash = name.find('/', at);
    if (slash == std::string::npos) slash = name.size();
    const std::string part = name.substr(at, slash - at);
    if (!platform_path_component_ok(part.c_str()) || ++components > kMaxComponents) return "";
    out += (out.empty() ? "" : "/") + part;
    at = slash + 1;
  }
  return out;
}

// Where the next "@@ " line at or after the line start `from` begins.
size_t next_header(const std::string &text, size_t from) {
  if (text.compare(from, 3, "@@ ") == 0) return from;
  const size_t at = text.find("\n@@ ", from);
  return at == std::string::npos ? at : at + 1;
}

// Writes one file of the bundle; false when its place is taken (a name
// used as a file and then as a folder).
bool put_file(const std::string &path, const char *data, size_t size) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string dir = fuzz_scratch_dir() + "/shader";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  const std::string text((const char *)data, size);
  std::string top;
  int files = 0;
  for (size_t at = next_header(text, 0); at != std::string::npos && files < kMaxFiles;) {
    size_t name_end = text.find('\n', at);
    if (name_end == std::string::npos) name_end = text.size();
    std::string name = text.substr(at + 3, name_end - at - 3);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    name = bundle_name(name);
    const size_t body = std::min(name_end + 1, text.size());
    const size_t next = next_header(text, body);
    const size_t body_end = next == std::string::npos ? text.size() : next;
    if (!name.empty() && put_file(dir + "/" + name, text.data() + body, body_end - body)) {
      if (top.empty()) top = dir + "/" + name;
      files++;
    }
    at = next;
  }
  if (top.empty()) return 0;
  GlslShader *shader = GlslShader_ParsePreset(top.c_str());
  if (!shader) return 0;
  for (int i = 1; i <= shader->pass_count; i++) {
    std::string pass;
    GlslShader_ReadShaderFile(shader, shader->passes[(size_t)i].path, &pass);
  }
  GlslShader_Destroy(shader);
  return 0;
}
