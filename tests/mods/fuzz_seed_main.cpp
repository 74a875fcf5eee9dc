// Runs a fuzz entry point once over every file of the seed directories named
// on its command line, so the seed corpora stay inputs the targets handle
// cleanly (under the test build's sanitizers) without a fuzzing build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "support/test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
  size_t runs = 0;
  for (int i = 1; i < argc; i++) {
    std::vector<std::filesystem::path> files;
    for (const auto &e : std::filesystem::directory_iterator(argv[i]))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto &f : files) {
      const std::vector<uint8_t> bytes = read_file_bytes(f.string());
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      runs++;
    }
  }
  printf("%zu seed inputs ran\n", runs);
  return runs ? 0 : 1;
}
