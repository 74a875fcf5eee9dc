// Manifest reader benchmark: writes manifests of many features (and as many
// options, each of one feature) into a scratch folder and times reading each
// with the mod runtime's manifest reader, so the reader's cost per feature
// shows whether it stays linear. Prints, per size, the file's bytes, the
// median seconds of the reads and whether the read was accepted (or the
// reader's refusal).
//   manifest_bench [runs] [sizes...]   (defaults: 3 runs; 20000 60000 65536 120000)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/mod_runtime.h"
#include "platform/platform.h"

namespace {

std::string manifest_with(long features, bool options) {
  std::string text =
      "format_version = 1\nid = \"bench.pack\"\nversion = \"1.0.0\"\nname = \"Bench\"\n"
      "[[target]]\ngame_id = \"korvalen-usa\"\nrom_sha256 = \"" +
      std::string(64, 'a') + "\"\n";
  text.reserve((size_t)features * (options ? 110 : 40));
  for (long i = 0; i < features; i++)
    text += "[[feature]]\nid = \"f" + std::to_string(i) + "\"\nname = \"F\"\n";
  if (options)
    for (long i = 0; i < features; i++)
      text += "[[option]]\nfeature = \"f" + std::to_string(i) + "\"\nid = \"o\"\nlabel = \"O\"\n";
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? atoi(argv[1]) : 3;
  if (runs < 1) runs = 1;
  std::vector<long> sizes;
  for (int i = 2; i < argc; i++) sizes.push_back(atol(argv[i]));
  if (sizes.empty()) sizes = {20000, 60000, 65536, 120000};
  char dir_template[] = "/tmp/kvl_manifest_bench_XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  const std::string dir = dir_template;
  printf("%-8s %-8s %10s %10s  %s\n", "features", "options", "bytes", "median s", "result");
  for (const bool options : {false, true}) {
    for (long n : sizes) {
      const std::string path = dir + "/manifest.toml";
      const std::string text = manifest_with(n, options);
      if (!platform_atomic_write(path, text.data(), text.size())) return 1;
      std::vector<double> times;
      std::string result;
      for (int r = 0; r < runs; r++) {
        Tarvex::Package pkg;
        std::string error;
        const uint64_t t0 = platform_now_ns();
        const bool ok = Tarvex::read_manifest(path, pkg, &error);
        times.push_back((double)(platform_now_ns() - t0) / 1e9);
        result = ok ? "read, " + std::to_string(pkg.features.size()) + " features" : "refused: " + error;
      }
      std::sort(times.begin(), times.end());
      printf("%-8ld %-8s %10zu %10.3f  %s\n", n, options ? "as many" : "none", text.size(), times[times.size() / 2],
             result.c_str());
      fflush(stdout);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
